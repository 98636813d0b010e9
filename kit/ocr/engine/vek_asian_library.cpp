// The Asian OCR library is a separate bundle, not part of this module: the binding
// (vek_asian_binding.h) opens it by absolute path and binds one of its two interfaces; the
// engine's exported functions here load it, make its engine from resources, give every engine
// environment its own clone, and destroy them, each through the interface the library was
// loaded with.
#include "quneocr.h"
#include "vek_asian_binding.h"
#include "vek_env.h"
#include "vek_export.h"
#include "vek_stages.h"

#include <memory>
#include <mutex>
#include <string>

struct vek_asian_library {
    struct Free {
        void operator()(stt_asianlib_wrapper* w) const { vek_free_asian_library(w); }
    };
    std::unique_ptr<stt_asianlib_wrapper, Free> wrapper;
    std::shared_ptr<VekError> error;
    const VekError* log() const { return error.get(); }
    const stt_asianlib_v1* v1() const { return wrapper ? wrapper->v1() : nullptr; }
    const stt_asianlib* v2() const { return wrapper ? wrapper->v2() : nullptr; }
    void* bundle() const
    {
        if (auto* l = v1())
            return l->bundle;
        if (auto* l = v2())
            return l->bundle;
        return nullptr;
    }
};

namespace {

void progress(const vek_asian_library* h, const std::string& text)
{
    if (h && h->log())
        h->log()->logging(vek::OWNER_API, vek::SEV_INFO, 0, text);
}

void failure(const vek_asian_library* h, int code, const std::string& text)
{
    if (h && h->log())
        h->log()->logging(vek::OWNER_API, vek::SEV_ERROR, code, text);
}

vek_asian_library* load_d(int api, const char* name, const char* folder)
{
    try {
        auto h = std::make_unique<vek_asian_library>();
        h->wrapper.reset(vek_load_asian_library(api, name, folder, nullptr));
        return h->wrapper ? h.release() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

vek_asian_library* load_e(int api, const char* name, const char* folder, VekLogger* logger)
{
    if (!logger)
        return nullptr;
    try {
        auto h = std::make_unique<vek_asian_library>();
        h->error = make_error_from_logger(*logger);
        if (!h->error) {
            logger->logging(vek::OWNER_API, vek::SEV_ERROR, 0x303, 1, "Fail to setup VekLogger.");
            return nullptr;
        }
        const std::string v = api ? "(v2)" : "(v1)";
        progress(h.get(), "Start to load Asian OCR library " + v + " : ");
        progress(h.get(), name ? name : "");
        h->wrapper.reset(vek_load_asian_library(api, name, folder, h->log()));
        if (!h->wrapper) {
            failure(h.get(), api ? 107 : 106, "Fail to load Asian OCR library " + v + ".");
            return nullptr;
        }
        progress(h.get(), "Finish to load Asian OCR library " + v + ".");
        return h.release();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

VEK_EXPORT vek_asian_library* vekD_load_asian_library_v1(const char* name, const char* folder) { return load_d(0, name, folder); }
VEK_EXPORT vek_asian_library* vekD_load_asian_library_v2(const char* name, const char* folder) { return load_d(1, name, folder); }
VEK_EXPORT vek_asian_library* vekD_load_asian_library(const char* name, const char* folder) { return load_d(0, name, folder); }
VEK_EXPORT vek_asian_library* vekE_load_asian_library_v1(const char* name, const char* folder, VekLogger* logger)
{
    return load_e(0, name, folder, logger);
}
VEK_EXPORT vek_asian_library* vekE_load_asian_library_v2(const char* name, const char* folder, VekLogger* logger)
{
    return load_e(1, name, folder, logger);
}

VEK_EXPORT int vekD_free_asian_library(vek_asian_library* h)
{
    if (!h || !h->wrapper)
        return -1;
    progress(h, "Start to unload Asian OCR library.");
    h->wrapper.reset();
    progress(h, "Finish to unload Asian OCR library.");
    delete h;
    return 0;
}

VEK_EXPORT void* vekD_load_asian_ocr_v1(vek_asian_library* h, const char* path)
{
    if (!h || !h->wrapper)
        return nullptr;
    progress(h, "Start to load Asian OCR resources into Asian OCR environment (v1) : ");
    progress(h, path ? path : "");
    if (!path) {
        failure(h, 96, "Invalid parameters: path to engine.");
        return nullptr;
    }
    void* engine = vek_load_asianocr(h->v1(), path);
    if (!engine) {
        failure(h, 102, "Fail to load Asian OCR resources into Asian OCR environment (v1).");
        return nullptr;
    }
    progress(h, "Finish to load Asian OCR resources into Asian OCR environment (v1).");
    return engine;
}

VEK_EXPORT void* vekD_load_asian_ocr(vek_asian_library* h, const char* path) { return vekD_load_asian_ocr_v1(h, path); }

VEK_EXPORT void* vekD_load_asian_ocr_v2(vek_asian_library* h, const char* path)
{
    if (!h || !h->wrapper || !path)
        return nullptr;
    progress(h, "Start to load Asian OCR resources into Asian OCR environment (v2).");
    progress(h, path);
    std::string folder, file;
    try {
        const std::string p = path;
        const size_t cut = p.find_last_of("/\\");
        folder = cut == std::string::npos ? "" : p.substr(0, cut + 1);
        file = cut == std::string::npos ? p : p.substr(cut + 1);
    } catch (...) {
        failure(h, 103, "Fail to load Asian OCR resources into Asian OCR environment (v2).");
        return nullptr;
    }
    void* engine = nullptr;
    if (!h->v2() || vek_asianocr_load(h->v2(), &engine, path, folder.c_str(), file.c_str(), nullptr) != 0 || !engine) {
        failure(h, 103, "Fail to load Asian OCR resources into Asian OCR environment (v2).");
        return nullptr;
    }
    progress(h, "Finish to load Asian OCR resources into Asian OCR environment (v2).");
    return engine;
}

VEK_EXPORT int vekD_destroy_asian_ocr(vek_asian_library* h, void* engine)
{
    if (!h || !h->wrapper)
        return 0;
    if (!engine)
        return -1;
    progress(h, "Start to delete Asian OCR enviroment.");
    int status = -1;
    if (h->v1()) {
        status = vek_unload_asianocr(h->v1(), engine);
    } else if (h->v2()) {
        vek_asianocr_close(h->v2(), engine);
        status = 0;
    }
    if (status < 0)
        failure(h, 109, "Fail to delete Asian OCR enviroment.");
    else
        progress(h, "Finish to delete Asian OCR environment.");
    return status;
}

// The environment's Asian clone, through the kept wrapper's interface.
VEK_EXPORT int vekD_reset_env_asianocr(stt_infos* env)
{
    if (!env)
        return -3;
    vek_info(env, "Start to remove Asian OCR environment in VEK environment.");
    if (env->asian_engine && env->asian_library) {
        auto* library = static_cast<vek_asian_library*>(env->asian_library);
        if (library->v1())
            vek_free_clone_asianocr_v1(library->v1(), env->asian_engine);
        else if (library->v2())
            vek_free_clone_asianocr_v2(library->v2(), env->asian_engine);
    }
    env->asian_engine = nullptr;
    vek_info(env, "Finish to remove Asian OCR environment in VEK environment.");
    return 0;
}

VEK_EXPORT int vekD_set_env_asianocr(stt_infos* env, vek_asian_library* library, void* engine)
{
    if (!env)
        return -3;
    vek_info(env, "Start to set Asian OCR environment into VEK environment.");
    if (!library || !engine || !library->wrapper)
        return -3;
    env->asian_library = library;
    vekD_reset_env_asianocr(env);
    void* clone = nullptr;
    const int cloned = library->v1() ? vek_create_clone_asianocr_v1(library->v1(), engine, &clone)
                                     : vek_create_clone_asianocr_v2(library->v2(), engine, &clone);
    env->asian_engine = cloned == 0 ? clone : nullptr;
    if (!env->asian_engine) {
        errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, 774);
        return -1;
    }
    if (library->v2())
        vek_asian_install_reader();
    vek_info(env, "Finish to set Asian OCR environment into VEK environment.");
    return 0;
}

// The engine's page language, through the bundle: interface 1 tells its language type, interface
// 2 its first language.
int vek_asian_bundle_language(void* library, void* engine)
{
    auto* l = static_cast<vek_asian_library*>(library);
    if (!l)
        return -1;
    if (l->v1())
        return vek_asian_langid(vek_asian_lang(l->v1(), engine));
    if (l->v2() && vek_asianocr_nb_languages(l->v2(), engine) > 0)
        return vek_asianocr_get_nth_language(l->v2(), engine, 0);
    return -1;
}

namespace {

const stt_asianlib* v2_of(void* library)
{
    return library ? static_cast<vek_asian_library*>(library)->v2() : nullptr;
}

// The segmentation's readers over an interface-2 library.
void* reader_create_result(void* library) { return vek_asianocr_create_ocr_result(v2_of(library)); }
void reader_delete_result(void* library, void* result) { vek_asianocr_delete_ocr_result(v2_of(library), result); }
void reader_set_text_direction(void* library, void* engine, int direction)
{
    vek_asianocr_set_text_direction(v2_of(library), engine, direction);
}
int reader_read(void* library, void* engine, void* result, const uint8_t* bitmap, int width, int height,
                int bytesPerRow, int xdpi, int ydpi, int x0, int x1, int y0, int y1, stt_infos* clone)
{
    constexpr int kOneBit = 1;
    return vek_asianocr_read(v2_of(library), engine, result, bitmap, width, height, bytesPerRow, kOneBit, xdpi, ydpi,
                             x0, x1, y0, y1, clone, nullptr);
}
const char* reader_last_error(void* library, void* engine) { return vek_asianocr_get_last_error(v2_of(library), engine); }
int reader_first_page(void* library, void* result) { return vek_asianocr_get_first_page(v2_of(library), result); }
#define ASIAN_READER_WALK(name, wrapper)                                                                               \
    int name(void* library, void* result, int id) { return wrapper(v2_of(library), result, id); }
ASIAN_READER_WALK(reader_first_zone, vek_asianocr_get_first_zone)
ASIAN_READER_WALK(reader_first_line, vek_asianocr_get_first_line)
ASIAN_READER_WALK(reader_next_line, vek_asianocr_get_next_line)
ASIAN_READER_WALK(reader_first_word, vek_asianocr_get_first_word)
ASIAN_READER_WALK(reader_next_word, vek_asianocr_get_next_word)
ASIAN_READER_WALK(reader_first_blob, vek_asianocr_get_first_blob)
ASIAN_READER_WALK(reader_next_blob, vek_asianocr_get_next_blob)
ASIAN_READER_WALK(reader_next_alternate, vek_asianocr_get_next_blob_alternate)
ASIAN_READER_WALK(reader_blob_underline, vek_asianocr_is_blob_underline)
ASIAN_READER_WALK(reader_blob_italic, vek_asianocr_is_blob_italic)
ASIAN_READER_WALK(reader_blob_dropcap, vek_asianocr_is_blob_dropcap)
ASIAN_READER_WALK(reader_zone_direction, vek_asianocr_get_text_direction)
#undef ASIAN_READER_WALK
void reader_blob_box(void* library, void* result, int blob, int* x0, int* x1, int* y0, int* y1)
{
    vek_asianocr_get_bbox_blob(v2_of(library), result, blob, x0, x1, y0, y1);
}
double reader_blob_probability(void* library, void* result, int blob)
{
    return vek_asianocr_get_proba_blob(v2_of(library), result, blob);
}
int reader_blob_value(void* library, void* result, int blob, wchar_t* text, int room)
{
    return vek_asianocr_get_blob_value(v2_of(library), result, blob, text, room);
}

} // namespace

void vek_asian_install_reader()
{
    // Filled when an interface-2 engine is attached and the table has no readers (a table
    // installed later starts empty again); the entries do not depend on the library, which every
    // call names, and a host's own readers stay.
    static std::mutex filling;
    std::lock_guard lock(filling);
    {
        VekAsianReader& a = vek_stages().asian;
        if (a.read)
            return;
        a.create_result = reader_create_result;
        a.delete_result = reader_delete_result;
        a.set_text_direction = reader_set_text_direction;
        a.read = reader_read;
        a.last_error = reader_last_error;
        a.first_page = reader_first_page;
        a.first_zone = reader_first_zone;
        a.first_line = reader_first_line;
        a.next_line = reader_next_line;
        a.first_word = reader_first_word;
        a.next_word = reader_next_word;
        a.first_blob = reader_first_blob;
        a.next_blob = reader_next_blob;
        a.next_alternate = reader_next_alternate;
        a.blob_box = reader_blob_box;
        a.blob_probability = reader_blob_probability;
        a.blob_value = reader_blob_value;
        a.blob_underline = reader_blob_underline;
        a.blob_italic = reader_blob_italic;
        a.blob_dropcap = reader_blob_dropcap;
        a.zone_direction = reader_zone_direction;
    }
}

// The wrapper's loaded bundle, or none.
void* vek_asian_get_asianlib(void* library)
{
    return library ? static_cast<vek_asian_library*>(library)->bundle() : nullptr;
}

// The wrapper's interface version as the bridge gives it (1 for version 2), -1 for none.
int vek_asian_get_asian_ocr_v2(void* library)
{
    auto* l = static_cast<vek_asian_library*>(library);
    return l && l->wrapper ? (l->wrapper->api ? 1 : 0) : -1;
}

int vek_asian_set_character_set(void* library, void* engine, bool useDefault, const wchar_t* list)
{
    const stt_asianlib* l = v2_of(library);
    return l && engine ? vek_asianocr_set_character_set(l, engine, useDefault ? 1 : 0, list) : -1;
}

int vek_asian_default_character_set(void* library, void* engine, bool useDefault, wchar_t* buffer, int size)
{
    const stt_asianlib* l = v2_of(library);
    int flag = useDefault ? 1 : 0;
    return l && engine && buffer && size > 0 ? vek_asianocr_get_default_character_set(l, engine, &flag, buffer, size)
                                             : -1;
}

// The loaded bundle's own version texts; null when it does not give them.
VEK_EXPORT const char* vek_asian_get_version_number(vek_asian_library* library)
{
    return library ? vek_asianocr_get_version_number(library->v2()) : nullptr;
}
VEK_EXPORT const char* vek_asian_get_branch_name(vek_asian_library* library)
{
    return library ? vek_asianocr_get_branch_name(library->v2()) : nullptr;
}
VEK_EXPORT const char* vek_asian_get_sha(vek_asian_library* library)
{
    return library ? vek_asianocr_get_sha(library->v2()) : nullptr;
}
