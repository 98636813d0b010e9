#include "modules.h"

#include "internal.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <mutex>
#include <vector>

namespace Qune::detail {

namespace {

std::mutex g_mutex;
std::shared_ptr<Modules> g_held;   // the framework's own hold, dropped by Unload
std::weak_ptr<Modules> g_live;     // the set while anything holds it
std::string g_moduleFolder;
std::string g_resourceFolder;

// The folder of this library: the modules are built and installed beside it.
std::string ownFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && path.front() == '/')
            return path.substr(0, slash);
    }
    return {};
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

template <class F>
bool bind(void* module, const char* name, F& slot, std::string& missing)
{
    slot = reinterpret_cast<F>(module ? dlsym(module, name) : nullptr);
    if (!slot && module)
        missing += (missing.empty() ? "" : ", ") + std::string(name);
    return slot != nullptr;
}

std::vector<std::string> resourceFolders()
{
    std::vector<std::string> folders;
    {
        std::lock_guard lock(g_mutex);
        if (!g_resourceFolder.empty())
            folders.push_back(g_resourceFolder);
    }
#ifdef QUNE15_BUILD_RESOURCE_DIR
    if (isFolder(QUNE15_BUILD_RESOURCE_DIR))
        folders.push_back(QUNE15_BUILD_RESOURCE_DIR);
#endif
#ifdef QUNE15_INSTALLED_DATA_DIR
    folders.push_back(QUNE15_INSTALLED_DATA_DIR);
#endif
    return folders;
}

} // namespace

Modules::Module Modules::open(const std::string& file)
{
    Module m;
    if (folder_.empty() || folder_.front() != '/') {
        m.error = "no module folder is known";
        return m;
    }
    const std::string path = folder_ + "/" + file;
    m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m.handle) {
        const char* why = dlerror();
        m.error = path + ": " + (why ? why : "cannot be opened");
    }
    return m;
}

Modules::Modules(const std::string& folder) : folder_(folder)
{
    ocrModule_ = open("libquneocr.so");
    impModule_ = open("libquneimp.so");
    jbig2Module_ = open("libqunejbig2.so");

    std::string missing;
    void* m = ocrModule_.handle;
    bind(m, "vekD_create_vek", ocr_.create_vek, missing);
    bind(m, "vekD_destroy_vek", ocr_.destroy_vek, missing);
    bind(m, "vekD_load_ocr", ocr_.load_ocr, missing);
    bind(m, "vekD_destroy_ocr", ocr_.destroy_ocr, missing);
    bind(m, "vekD_set_env_ocr", ocr_.set_env_ocr, missing);
    bind(m, "vekD_load_zelklex", ocr_.load_zelklex, missing);
    bind(m, "vekD_free_zelklex", ocr_.free_zelklex, missing);
    bind(m, "vekD_load_lex", ocr_.load_lex, missing);
    bind(m, "vekD_destroy_lex", ocr_.destroy_lex, missing);
    bind(m, "vekD_set_env_lex", ocr_.set_env_lex, missing);
    bind(m, "vek_set_resolution", ocr_.set_resolution, missing);
    bind(m, "vek_set_image_grey", ocr_.set_image_grey, missing);
    bind(m, "vek_set_work_depth", ocr_.set_work_depth, missing);
    bind(m, "vek_set_spacing", ocr_.set_spacing, missing);
    bind(m, "vekZones", ocr_.zones, missing);
    bind(m, "vekZonesRect", ocr_.zones_rect, missing);
    bind(m, "vekOcr", ocr_.ocr, missing);
    bind(m, "vekFreeOutput", ocr_.free_output, missing);
    bind(m, "vek_get_zone_first", ocr_.zone_first, missing);
    bind(m, "vek_get_zone_next", ocr_.zone_next, missing);
    bind(m, "vek_get_zone_type", ocr_.zone_type, missing);
    bind(m, "vek_get_zone_order", ocr_.zone_order, missing);
    bind(m, "vek_get_zone_coordinates", ocr_.zone_coordinates, missing);
    bind(m, "vek_get_zone_first_child", ocr_.zone_first_child, missing);
    bind(m, "vek_get_zone_topleft_cell", ocr_.zone_topleft_cell, missing);
    bind(m, "vek_get_cell_next_in_zone", ocr_.cell_next_in_zone, missing);
    bind(m, "vek_get_cell_first_line", ocr_.cell_first_line, missing);
    bind(m, "vek_get_cell_rows", ocr_.cell_rows, missing);
    bind(m, "vek_get_cell_cols", ocr_.cell_cols, missing);
    bind(m, "vek_get_cell_coordinates", ocr_.cell_coordinates, missing);
    bind(m, "vek_get_line_next_in_parent", ocr_.line_next_in_parent, missing);
    bind(m, "vek_get_line_first_word", ocr_.line_first_word, missing);
    bind(m, "vek_get_line_coordinates", ocr_.line_coordinates, missing);
    bind(m, "vek_get_word_next_in_line", ocr_.word_next_in_line, missing);
    bind(m, "vek_get_word_coordinates", ocr_.word_coordinates, missing);
    bind(m, "vek_get_word_solution", ocr_.word_solution, missing);
    bind(m, "vek_set_limit_charset_langs", ocr_.limit_charset_langs, missing);
    bind(m, "vekD_add_env_lex", ocr_.add_env_lex, missing);
    std::string optional; // a module without the script-and-orientation engine still reads
    bind(m, "vekE_logger_create", ocr_.create_logger, optional);
    bind(m, "vekE_logger_destroy", ocr_.destroy_logger, optional);
    bind(m, "load_roviv_library", ocr_.rnn_library, optional);
    bind(m, "free_roviv_library", ocr_.free_rnn_library, optional);
    bind(m, "load_rnn_alphabet_orientation_engine", ocr_.load_orientation_engine, optional);
    bind(m, "set_env_rnn_alphabet_orientation", ocr_.attach_orientation_engine, optional);
    bind(m, "destroy_rnn_alphabet_orientation_engine", ocr_.destroy_orientation_engine, optional);
    bind(m, "vek_recognize_alphabet_and_orientation", ocr_.recognize_orientation, optional);
    bind(m, "vek_set_image", ocr_.set_image, optional);
    bind(m, "vek_set_image_add_grey", ocr_.set_image_add_grey, optional);
    bind(m, "roviv_create_engine", ocr_.create_rnn_engine, optional);
    bind(m, "roviv_close", ocr_.close_rnn_engine, optional);
    bind(m, "roviv_get_last_error", ocr_.rnn_last_error, optional);
    bind(m, "set_env_roviv", ocr_.attach_rnn_engine, optional);
    bind(m, "vek_set_receipt_roviv", ocr_.attach_receipt_engine, optional);
    bind(m, "vek_set_roviv_reprocessing", ocr_.set_rereading, optional);
    bind(m, "vek_set_camera_picture", ocr_.set_camera_picture, optional);
    bind(m, "vek_set_soft_letters", ocr_.set_soft_letters, optional);
    bind(m, "vek_set_page_analysis_color", ocr_.set_page_analysis_color, optional);
    bind(m, "roviv_set_lexicon_file", ocr_.rnn_set_lexicon_file, optional);
    bind(m, "roviv_set_languages", ocr_.rnn_set_languages, optional);
    bind(m, "roviv_set_character_set", ocr_.rnn_set_character_set, optional);
    bind(m, "roviv_set_page_alphabets", ocr_.rnn_set_page_alphabets, optional);
    bind(m, "roviv_set_camera_lines", ocr_.rnn_set_camera_lines, optional);
    bind(m, "vek_set_best_accuracy", ocr_.set_best_accuracy, optional);
    bind(m, "roviv_clone_engine", ocr_.rnn_clone_engine, optional);
    bind(m, "vek_may_be_line_picture", ocr_.may_be_line_picture, optional);
    bind(m, "vek_read_line_picture_first", ocr_.read_line_picture_first, optional);
    if (!m)
        ocrError_ = "The OCR engine module cannot be loaded (" + ocrModule_.error + ")";
    else if (!missing.empty())
        ocrError_ = "The OCR engine module lacks " + missing;

    missing.clear();
    m = impModule_.handle;
    bind(m, "create_corner_search_enginee", imp_.create_search, missing);
    bind(m, "perform_corner_searching", imp_.search, missing);
    bind(m, "destroy_corner_search_enginee", imp_.destroy_search, missing);
    bind(m, "obtain_output_image_dimension", imp_.output_size, missing);
    bind(m, "perform_projective_correction", imp_.correct, missing);
    bind(m, "corrector_create", imp_.corrector_create, missing);
    bind(m, "estimate_spatial_resolution", imp_.estimate_resolution, missing);
    bind(m, "destroy_corrector", imp_.destroy_corrector, missing);
    if (!m)
        impError_ = "The image-geometry module cannot be loaded (" + impModule_.error + ")";
    else if (!missing.empty())
        impError_ = "The image-geometry module lacks " + missing;

    missing.clear();
    m = jbig2Module_.handle;
    bind(m, "zelk_jbig2_enc_create", jbig2_.create, missing);
    bind(m, "zelk_jbig2_enc_destroy", jbig2_.destroy, missing);
    bind(m, "zelk_jbig2_enc_set_compression_mode", jbig2_.set_compression_mode, missing);
    bind(m, "zelk_jbig2_enc_set_output_mode", jbig2_.set_output_mode, missing);
    bind(m, "zelk_jbig2_enc_img_compress_bw", jbig2_.compress, missing);
    jbig2Ok_ = m && missing.empty();
}

Modules::~Modules()
{
    recent_.clear(); // with the OCR module still open
    for (Module* m : {&ocrModule_, &impModule_, &jbig2Module_})
        if (m->handle)
            dlclose(m->handle);
}

std::shared_ptr<LoadedDictionary> Modules::recentDictionary(const std::string& path) const
{
    std::lock_guard lock(recentMutex_);
    const auto found = recent_.find(path);
    return found == recent_.end() ? nullptr : found->second;
}

void Modules::keepDictionary(const std::string& path, std::shared_ptr<LoadedDictionary> dictionary)
{
    std::shared_ptr<LoadedDictionary> former;
    std::lock_guard lock(recentMutex_);
    former = std::exchange(recent_[path], std::move(dictionary)); // released after the lock, by the last holder
}

const OcrFunctions& Modules::ocr() const
{
    if (!ocrError_.empty())
        fail(QUNE_ERR_MODULE, ocrError_);
    return ocr_;
}

const ImpFunctions& Modules::imp() const
{
    if (!impError_.empty())
        fail(QUNE_ERR_MODULE, impError_);
    return imp_;
}

std::shared_ptr<Modules> acquireModules()
{
    std::lock_guard lock(g_mutex);
    if (g_held)
        return g_held;
    if (auto live = g_live.lock())
        return g_held = live;
    const std::string folder = g_moduleFolder.empty() ? ownFolder() : g_moduleFolder;
    g_held = std::make_shared<Modules>(folder);
    g_live = g_held;
    return g_held;
}

void releaseFrameworkHold()
{
    std::shared_ptr<Modules> last;
    {
        std::lock_guard lock(g_mutex);
        last = std::move(g_held); // closed here, outside the lock, when nothing else holds it
    }
}

bool modulesLoaded()
{
    std::lock_guard lock(g_mutex);
    return !g_live.expired();
}

void setModuleFolder(const std::string& folder)
{
    std::lock_guard lock(g_mutex);
    g_moduleFolder = folder;
}

void setResourceFolder(const std::string& folder)
{
    std::lock_guard lock(g_mutex);
    g_resourceFolder = folder;
}

std::string findResource(const std::string& relative)
{
    for (const std::string& folder : resourceFolders()) {
        if (folder.empty() || folder.front() != '/')
            continue;
        const std::string path = folder + "/" + relative;
        if (isFile(path))
            return path;
    }
    return {};
}

std::string resourceFoldersText()
{
    std::string text;
    for (const std::string& folder : resourceFolders())
        text += (text.empty() ? "" : ", ") + folder;
    return text.empty() ? "no resource folder" : text;
}

} // namespace Qune::detail
