// The Asian OCR library is a separate bundle, not part of this module. It is opened by
// absolute path (the caller's folder, or the current folder made absolute), its entry
// points are bound by name, and when it or any needed entry point is missing every call
// reports the sub-engine unavailable; nothing is called through an unbound name.
#include "quneocr.h"
#include "vek_env.h"
#include "vek_export.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <map>
#include <memory>
#include <string>

namespace {

// The entry points this module calls, as it calls them.
using initialize_t = void* (*)(const char* path);
using exit_t = int (*)(void* engine);
using lang_type_t = int (*)(void* engine);
using clone_t = void* (*)(void* engine);
using free_clone_t = int (*)(void* clone);
using create_engine_t = int (*)(void** engine, const char* file, const char* folder);

constexpr std::array V1_NAMES = {"asian_ocr_initialize", "asian_ocr_linesegment", "asian_ocr_1line", "asian_ocr_post",
                                 "asian_ocr_post_last",  "asian_ocr_get_result",  "asian_ocr_exit", "asian_get_lang_type",
                                 "asian_ocr_create_clone", "asian_ocr_free_clone"};
constexpr std::array V2_NAMES = {"asian_create_engine"};
// Entries either interface may have; a bundle without one answers "unavailable" for it.
constexpr std::array OPTIONAL = {"asian_get_version_number", "asian_get_branch_name", "asian_get_sha",
                                 "asian_set_character_set", "asian_get_default_character_set"};
using version_text_t = const char* (*)();
using set_charset_t = int (*)(void* engine, int useDefault, const wchar_t* list);
using default_charset_t = int (*)(void* engine, int flag, wchar_t* buffer, int size);

} // namespace

// The bridge's record of a loaded bundle.
struct vek_asian_wrapper {
    int api = 0; // 0 for version 1, 1 for version 2
    void* bundle = nullptr;
    std::map<std::string, void*> functions;

    template <class F>
    F fn(const char* name) const
    {
        auto it = functions.find(name);
        return it == functions.end() ? nullptr : reinterpret_cast<F>(it->second);
    }
    // Unloads the bundle: 0, or negative when the loader refuses.
    int close()
    {
        void* b = bundle;
        bundle = nullptr;
        functions.clear();
        return b && dlclose(b) != 0 ? -1 : 0;
    }
    ~vek_asian_wrapper() { close(); }
};

struct vek_asian_library {
    std::unique_ptr<vek_asian_wrapper> wrapper;
    std::shared_ptr<VekError> error;
    const VekError* log() const { return error.get(); }
};

vek_asian_wrapper* vek_load_asian_library(int api, const char* name, const char* folder, const VekError* error)
{
    const char* v = api ? "V2" : "V1";
    auto fail = [&](const char* what) -> vek_asian_wrapper* {
        if (error)
            error->logging(vek::OWNER_ASIAN, vek::SEV_ERROR, 0, std::string("Fail to ") + what + " Asian OCR " + v + " library.");
        return nullptr;
    };
    if (!name || !*name)
        return fail("load");
    std::string dir;
    if (folder && *folder) {
        dir = folder;
    } else {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return fail("load");
        dir = cwd;
    }
    if (dir.empty() || dir[0] != '/')
        return fail("load"); // never through the search path
    std::string path = dir + (dir.back() == '/' ? "" : "/") + name;
    auto wrapper = std::make_unique<vek_asian_wrapper>();
    wrapper->api = api ? 1 : 0;
    wrapper->bundle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!wrapper->bundle)
        return fail("load");
    auto bind = [&](const char* n, bool needed) {
        void* f = dlsym(wrapper->bundle, n);
        if (f)
            wrapper->functions[n] = f;
        return f || !needed;
    };
    bool ok = true;
    if (api == 0)
        for (const char* n : V1_NAMES)
            ok = bind(n, true) && ok;
    else
        for (const char* n : V2_NAMES)
            ok = bind(n, true) && ok;
    for (const char* n : OPTIONAL)
        bind(n, false);
    if (!ok) {
        char text[96];
        std::snprintf(text, sizeof text, "Fail to get essential functions in Asian OCR %s library.", v);
        if (error)
            error->logging(vek::OWNER_ASIAN, vek::SEV_ERROR, 0, text);
        return nullptr;
    }
    return wrapper.release();
}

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
    const int status = h->wrapper->close();
    h->wrapper.reset();
    if (status < 0)
        failure(h, 108, "Fail to unload Asian OCR library.");
    else
        progress(h, "Finish to unload Asian OCR library.");
    delete h;
    return status;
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
    auto init = h->wrapper->fn<initialize_t>("asian_ocr_initialize");
    void* engine = init ? init(path) : nullptr;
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
    auto create = h->wrapper->fn<create_engine_t>("asian_create_engine");
    void* engine = nullptr;
    if (!create || create(&engine, file.c_str(), folder.c_str()) != 0 || !engine) {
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
    auto exit = h->wrapper->fn<exit_t>("asian_ocr_exit");
    int status = h->wrapper->api == 0 && exit ? exit(engine) : -1;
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
        auto* w = static_cast<vek_asian_library*>(env->asian_library)->wrapper.get();
        auto free_clone = w ? w->fn<free_clone_t>("asian_ocr_free_clone") : nullptr;
        if (free_clone)
            free_clone(env->asian_engine);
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
    auto clone = library->wrapper->fn<clone_t>("asian_ocr_create_clone");
    env->asian_engine = clone ? clone(engine) : nullptr;
    if (!env->asian_engine) {
        errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, 774);
        return -1;
    }
    vek_info(env, "Finish to set Asian OCR environment into VEK environment.");
    return 0;
}

// The engine's page language, through the bundle.
int vek_asian_bundle_language(void* library, void* engine)
{
    auto* w = static_cast<vek_asian_library*>(library)->wrapper.get();
    auto lang = w ? w->fn<lang_type_t>("asian_get_lang_type") : nullptr;
    return lang ? lang(engine) : -1;
}

namespace {
vek_asian_wrapper* wrapper_of(void* library)
{
    return library ? static_cast<vek_asian_library*>(library)->wrapper.get() : nullptr;
}
const char* version_text(vek_asian_library* library, const char* entry)
{
    auto* w = wrapper_of(library);
    auto f = w ? w->fn<version_text_t>(entry) : nullptr;
    return f ? f() : nullptr;
}
} // namespace


// The wrapper's loaded bundle, or none.
void* vek_asian_get_asianlib(void* library)
{
    auto* w = wrapper_of(library);
    return w ? w->bundle : nullptr;
}

// The wrapper's interface version as the bridge gives it (1 for version 2), -1 for none.
int vek_asian_get_asian_ocr_v2(void* library)
{
    auto* w = wrapper_of(library);
    return w ? w->api : -1;
}

int vek_asian_set_character_set(void* library, void* engine, bool useDefault, const wchar_t* list)
{
    auto* w = wrapper_of(library);
    auto f = w ? w->fn<set_charset_t>("asian_set_character_set") : nullptr;
    return f && engine ? f(engine, useDefault ? 1 : 0, list) : -1;
}

int vek_asian_default_character_set(void* library, void* engine, bool useDefault, wchar_t* buffer, int size)
{
    auto* w = wrapper_of(library);
    auto f = w ? w->fn<default_charset_t>("asian_get_default_character_set") : nullptr;
    return f && engine && buffer && size > 0 ? f(engine, useDefault ? 1 : 0, buffer, size) : -1;
}

// The loaded bundle's own version texts; null when it does not give them.
VEK_EXPORT const char* vek_asian_get_version_number(vek_asian_library* library)
{
    return version_text(library, "asian_get_version_number");
}
VEK_EXPORT const char* vek_asian_get_branch_name(vek_asian_library* library)
{
    return version_text(library, "asian_get_branch_name");
}
VEK_EXPORT const char* vek_asian_get_sha(vek_asian_library* library) { return version_text(library, "asian_get_sha"); }
