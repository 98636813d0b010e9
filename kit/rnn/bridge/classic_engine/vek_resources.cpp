#include "vek_resources.h"

#include "base/Utf8.h"
#include "base/basic_exception.h"
#include "base/resource_paths.h"
#include "same_proba.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace boost_extended
{

std::string encode_utf8(const std::wstring& text)
{
    // The kit's encoding of each character, its NULs (of the low 16 bits) left out.
    std::string out;
    out.reserve(text.size());
    char scratch[4];
    for (wchar_t wc : text)
        if ((static_cast<unsigned>(wc) & 0xFFFFu) != 0) // a unit of 0 adds nothing
            out.append(scratch, size_t(common::encode_utf8(wc, scratch)));
    return out;
}

} // namespace boost_extended

namespace ocr
{

const char* const kVekModuleName = "quneocr";

namespace
{

constexpr int kEngineOwner = 6144;

// Anchor whose address tells which loaded object holds this code.
void module_anchor() { }

std::string real_path(const char* path)
{
    char buffer[PATH_MAX];
    return path && ::realpath(path, buffer) ? std::string(buffer) : std::string();
}

void* own_module_handle()
{
    static std::mutex mutex;
    static void* handle = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (handle)
        return handle;
    Dl_info info {};
    if (!::dladdr(reinterpret_cast<void*>(&module_anchor), &info) || !info.dli_fname)
        throw common::KitError("error while loading vek, the module holding the engine bridge cannot be identified");
    const std::string self = real_path(info.dli_fname);
    if (self.empty() || self == real_path("/proc/self/exe")) {
        // Linked into the program itself: the program's own handle.
        handle = ::dlopen(nullptr, RTLD_LAZY);
    } else {
        // Already loaded (it holds this code): NOLOAD never maps another file.
        handle = ::dlopen(self.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    }
    if (!handle) {
        const char* why = ::dlerror();
        throw common::KitError(std::string("error while loading vek, ") + (why ? why : "no handle for the module"));
    }
    return handle;
}

// Releases what a failed load took, in the reverse order of loading.
struct LoadGuard {
    const VEK_functions& f;
    stt_ocrenv* ocr = nullptr;
    void* lexicon = nullptr;
    vek_asian_library* asian_library = nullptr;
    void* asian_ocr = nullptr;
    stt_hqocrlib* roviv_library = nullptr;
    roviv_engine* roviv = nullptr;
    ~LoadGuard()
    {
        if (roviv && f.destroy_roviv)
            f.destroy_roviv(roviv_library, roviv);
        if (roviv_library && f.free_roviv_library)
            f.free_roviv_library(roviv_library);
        if (asian_ocr && f.vekD_destroy_asian_ocr)
            f.vekD_destroy_asian_ocr(asian_library, asian_ocr);
        if (asian_library && f.vekD_free_asian_library)
            f.vekD_free_asian_library(asian_library);
        if (lexicon && f.vekD_destroy_lex)
            f.vekD_destroy_lex(static_cast<stt_zelklex*>(common::VEKRessources::zelklex()), lexicon);
        if (ocr && f.vekD_destroy_ocr)
            f.vekD_destroy_ocr(ocr);
    }
};

} // namespace

void* open_for_vek(const char* path) { return path ? std::fopen(path, "rb") : nullptr; }

int close_for_vek(void* stream) { return stream ? std::fclose(static_cast<FILE*>(stream)) : -1; }

int read_for_vek(void* stream, void* buffer, int count)
{
    if (!stream || !buffer || count < 0)
        return -1;
    return int(std::fread(buffer, 1, size_t(count), static_cast<FILE*>(stream)));
}

int errfnct_for_vek(void* context, int owner, int severity, int code)
{
    if (!context)
        return 0;
    try {
        std::string& text = *static_cast<std::string*>(context);
        text.clear();
        if (owner == kEngineOwner) {
            switch (code) {
            case 256:
                text = " error in vek: Memory allocation problem";
                break;
            case 259:
                text = "error in vek: Memory re-allocation problem\n";
                break;
            case 288:
                text = "error in vek: File opening problem\n";
                break;
            case 289:
                text = "error in vek: File closing problem\n";
                break;
            case 290:
                text = "error in vek: File reading problem\n";
                break;
            case 291:
                text = "error in vek: File writing problem\n";
                break;
            case 292:
                text = "error in vek: File seek problem\n";
                break;
            case 293:
                text = "error in vek: File tell problem\n";
                break;
            default:
                // Every report is an error: an untranslated code still leaves a text behind.
                text = "error in vek: code " + std::to_string(code) + " severity " + std::to_string(severity) + "\n";
            }
        } else {
            text = "error in vek  owner =" + std::to_string(owner) + " severity =" + std::to_string(severity)
                + " code =" + std::to_string(code);
        }
    } catch (...) {
    }
    return 0;
}

int advance_for_vek(void*, int, int, int) { return 0; }

#define VEK_TABLE_NAMES(X)                                                                                             \
    X(vekD_destroy_lex)                                                                                                \
    X(vekD_free_zelklex) X(vekD_destroy_ocr) X(vekD_load_ocr) X(vekD_load_zelklex) X(vekD_load_lex) X(                 \
        vekD_create_vek) X(vekD_destroy_vek) X(vekD_set_env_ocr) X(vekD_set_env_lex) X(vek_set_image)                  \
        X(vek_set_image_grey) X(vek_set_image_add_grey) X(vek_set_image_color) X(vek_set_image_add_color) X(           \
            vek_set_clear_all_zones) X(vek_set_add_zone) X(vek_set_add_side) X(vek_set_add_line_in_zone)               \
            X(vek_set_add_box_in_line) X(vek_set_resolution) X(vekOcr) X(vekFreeOutput) X(vekFreeOnlyOutput) X(        \
                vekZones) X(vek_get_zone_first) X(vek_get_zone_type) X(vek_get_zone_next) X(vek_get_zone_first_child)  \
                X(vek_get_line_next) X(vek_get_line_next_in_parent) X(vek_get_line_first_word) X(                      \
                    vek_get_word_next_in_line) X(vek_get_word_first_blob) X(vek_get_cell_first_line)                   \
                    X(vek_get_cell_rows) X(vek_get_cell_cols) X(vek_get_table_nrows) X(vek_get_cell_next_in_zone) X(   \
                        vek_get_blob_nbr_alternatives) X(vek_get_blob_next_in_word) X(vek_get_blob_solution)           \
                        X(vek_read_alternative) X(vek_read_nbr_alternatives) X(vek_get_page_size) X(                   \
                            vek_get_zone_coordinates) X(vek_get_line_coordinates) X(vek_get_cell_coordinates)          \
                            X(vek_get_word_coordinates) X(vek_get_blob_coordinates) X(vek_get_blob_bold) X(            \
                                vek_get_blob_italic) X(vek_get_blob_supscript) X(vek_get_blob_subscript)               \
                                X(vek_get_blob_underline) X(vek_get_blob_dropcap) X(vek_get_zone_skew) X(              \
                                    vek_get_line_first_box) X(vek_get_box_next_in_line) X(vek_get_box_is_underline)    \
                                    X(vek_get_box_is_inverted) X(vek_get_box_is_dropcap) X(vek_get_box_coordinates) X( \
                                        vekD_create_vek_clone_for_subengines) X(vekD_clone_vek)                        \
                                        X(vek_get_charset_lang_size) X(vek_get_charset_lang) X(vek_set_limit_charset)  \
                                            X(vek_set_auto_orientation) X(vek_get_orientation)                         \
                                                X(vek_set_best_accuracy) X(vek_set_roviv_reprocessing)                 \
                                                    X(vek_set_work_depth) X(vek_set_debug_roviv_postprocessing)        \
                                                        X(vek_set_debug_roviv) X(vek_set_debug_directory)              \
                                                            X(vek_set_debug_segmentation) X(vek_set_script) X(         \
                                                                vekD_set_status_report) X(vek_set_force_one_text_zone) \
                                                                X(vek_set_gr_filter) X(vek_set_page_analysis_color)    \
                                                                    X(vek_set_page_analysis_favors_images_over_text)   \
                                                                        X(vek_set_inverted_text) X(set_env_roviv)      \
                                                                            X(load_roviv_library) X(load_roviv)        \
                                                                                X(free_roviv_library) X(destroy_roviv) \
                                                                                    X(vekD_set_env_asianocr) X(        \
                                                                                        vekD_load_asian_library_v2)    \
                                                                                        X(vekD_load_asian_ocr_v2) X(   \
                                                                                            vekD_free_asian_library)   \
                                                                                            X(vekD_destroy_asian_ocr)

VEK_functions bind_vek_functions(const VekSymbolResolver& resolve)
{
    VEK_functions table;
#define VEK_BIND_ONE(name) table.name = reinterpret_cast<decltype(table.name)>(resolve(#name));
    VEK_TABLE_NAMES(VEK_BIND_ONE)
#undef VEK_BIND_ONE
    return table;
}

VekSymbolResolver own_module_resolver()
{
    void* handle = own_module_handle();
    return [handle](const char* name) -> void* { return ::dlsym(handle, name); };
}

void require_vek_function(const void* entry, const char* name)
{
    if (!entry)
        throw common::KitError(
            std::string("error while loading vek, could not find function ") + name + " in " + kVekModuleName);
}

boost::filesystem::path find_resource(
    const boost::filesystem::path& file, const boost::filesystem::path* first, const boost::filesystem::path* last)
{
    std::vector<boost::filesystem::path> folders;
    if (first && last && first < last)
        folders.assign(first, last);
    return boost::filesystem::absolute(common::search_file(file, folders.begin(), folders.end(), nullptr));
}

boost::shared_ptr<common::VEKRessources> load_vek_resources(const VekSymbolResolver& resolve,
    const boost::filesystem::path* first, const boost::filesystem::path* last, const VekLoadRequest& request,
    bool english_slot)
{
    const VEK_functions f = bind_vek_functions(resolve);
    for (const char* name : request.required)
        require_vek_function(resolve(name), name);
    require_vek_function(reinterpret_cast<const void*>(f.vekD_load_ocr), "vekD_load_ocr");
    require_vek_function(reinterpret_cast<const void*>(f.vekD_load_zelklex), "vekD_load_zelklex");
    require_vek_function(reinterpret_cast<const void*>(f.vekD_load_lex), "vekD_load_lex");

    // Declared first so that it goes last: the guard's lexicon release needs the lexicon engine.
    boost::shared_ptr<common::VEKRessources> keep_zelklex;
    LoadGuard guard { f };

    // Latin dictionary.
    const std::string latin = common::path_to_utf8_string(find_resource("latin.ocr", first, last));
    std::string load_error;
    guard.ocr = f.vekD_load_ocr(latin.c_str(), open_for_vek, close_for_vek, read_for_vek, errfnct_for_vek, &load_error);
    if (!load_error.empty())
        throw common::KitError(load_error);
    if (!guard.ocr)
        throw common::KitError("error while loading the Latin dictionary : " + latin);

    // The process-wide lexicon engine: a counting holder keeps it alive while this load runs and
    // frees it if this load fails and nobody else holds it.
    stt_zelklex* zelklex = nullptr;
    bool created = false;
    {
        std::lock_guard<std::mutex> lock(common::VEKRessources::get_global_mutex());
        zelklex = static_cast<stt_zelklex*>(common::VEKRessources::zelklex());
        if (!zelklex) {
            zelklex = f.vekD_load_zelklex();
            if (zelklex) {
                common::VEKRessources::register_zelklex(zelklex);
                common::VEKRessources::increment_ref_count();
                created = true;
            }
        }
    }
    if (!zelklex)
        throw common::KitError("error while loading zelklex dll : dll was found here :zelklex.framework");
    keep_zelklex
        = boost::make_shared<common::VEKRessources>(nullptr, false, zelklex, nullptr, false, nullptr, false, f);
    if (created) {
        std::lock_guard<std::mutex> lock(common::VEKRessources::get_global_mutex());
        common::VEKRessources::decrement_ref_count();
    }

    // Lexicon.
    const std::string lexicon = common::path_to_utf8_string(find_resource(request.lexicon_file, first, last));
    guard.lexicon = f.vekD_load_lex(zelklex, lexicon.c_str());
    if (!guard.lexicon)
        throw common::KitError("error while loading lexcion file : " + lexicon);

    // The Asian bundle lies outside the kit: looked for only beside the Asian engine file the
    // caller names (an absolute folder), never in the working folder or the loader's path.
    if (request.load_asian_engine) {
        require_vek_function(reinterpret_cast<const void*>(f.vekD_load_asian_library_v2), "vekD_load_asian_library_v2");
        require_vek_function(reinterpret_cast<const void*>(f.vekD_load_asian_ocr_v2), "vekD_load_asian_ocr_v2");
        boost::filesystem::path engine_file;
        try {
            engine_file = find_resource(request.asian_engine, first, last);
        } catch (const common::BasicException&) {
            throw common::KitError(
                "error, could not load asian engine file : " + common::path_to_utf8_string(request.asian_engine));
        }
        const std::string folder = common::path_to_utf8_string(engine_file.parent_path());
        guard.asian_library = f.vekD_load_asian_library_v2("quneasian215.framework", folder.c_str());
        if (!guard.asian_library)
            throw common::KitError("error while loading asian lib : quneasian215.framework");
        const std::string path = common::path_to_utf8_string(engine_file);
        guard.asian_ocr = f.vekD_load_asian_ocr_v2(guard.asian_library, path.c_str());
        if (!guard.asian_ocr)
            throw common::KitError("error, could not load asian engine file : " + path);
    }

    if (request.load_roviv_engine) {
        require_vek_function(reinterpret_cast<const void*>(f.load_roviv_library), "load_roviv_library");
        require_vek_function(reinterpret_cast<const void*>(f.load_roviv), "load_roviv");
        guard.roviv_library = f.load_roviv_library("no_more_dll", nullptr, nullptr);
        if (!guard.roviv_library)
            throw common::KitError("Error while running load_latin_rnn_library");
        const std::string path = common::path_to_utf8_string(find_resource(request.roviv_engine, first, last));
        guard.roviv = f.load_roviv(guard.roviv_library, path.c_str());
        if (!guard.roviv)
            throw common::KitError("error, could not load roviv engine file : " + path);
    }

    auto holder
        = boost::make_shared<common::VEKRessources>(guard.ocr, true, zelklex, english_slot ? guard.lexicon : nullptr,
            english_slot, english_slot ? nullptr : guard.lexicon, !english_slot, guard.asian_library, guard.asian_ocr,
            request.load_asian_engine, guard.roviv_library, guard.roviv, request.load_roviv_engine, f);
    guard.ocr = nullptr;
    guard.lexicon = nullptr;
    guard.asian_library = nullptr;
    guard.asian_ocr = nullptr;
    guard.roviv_library = nullptr;
    guard.roviv = nullptr;
    return holder;
}

VEKRessourceManager::VEKRessourceManager(bool english, bool roviv, bool asian)
    : load_english_decision(english)
    , load_asian_engine(asian)
    , load_roviv_engine(roviv)
{
}

VEKRessourceManager::~VEKRessourceManager()
{
    same_proba.reset();
    resources.reset();
}

boost::shared_ptr<common::VEKRessources> VEKRessourceManager::get_or_create_resources(
    const boost::filesystem::path* first, const boost::filesystem::path* last,
    const boost::filesystem::path& asian_engine, const boost::filesystem::path& roviv_engine)
{
    if (!resources)
        init_vek_resources(first, last, asian_engine, roviv_engine);
    return resources;
}

void VEKRessourceManager::init_vek_resources(const boost::filesystem::path* first, const boost::filesystem::path* last,
    const boost::filesystem::path& asian_engine, const boost::filesystem::path& roviv_engine)
{
    VekLoadRequest request;
    request.lexicon_file = load_english_decision ? "eng.zlex" : "nop.zlex";
    request.load_asian_engine = load_asian_engine;
    request.load_roviv_engine = load_roviv_engine;
    request.asian_engine = asian_engine;
    request.roviv_engine = roviv_engine;
    request.required = { "vekD_create_vek_clone_for_subengines", "vekD_clone_vek" };
    const VekSymbolResolver resolve = resolver ? resolver : own_module_resolver();
    resources = load_vek_resources(resolve, first, last, request, load_english_decision);
}

boost::shared_ptr<SameProba> VEKRessourceManager::get_or_create_same_proba(const boost::filesystem::path& file)
{
    if (!same_proba) {
        auto table = boost::make_shared<SameProba>();
        table->load(file);
        same_proba = table; // kept only once it loaded
    }
    return same_proba;
}

void VEKRessourceManager::set_resources(const boost::shared_ptr<common::VEKRessources>& shared) { resources = shared; }

} // namespace ocr
