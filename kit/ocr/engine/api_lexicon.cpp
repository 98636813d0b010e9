// The lexicon engine handle, lexicons loaded through the lexicon library, and the lexicon set
// of an environment (the decision stage's lexicon environment).
#include "quneocr.h"
#include "vek_env.h"
#include "vek_export.h"
#include "vek_handles.h"
#include "vek_stages.h"

#include "base/mapped_file.h"
#include "base/resource_check.h"

#include <sys/stat.h>

#include <new>
#include <string>


namespace {

void info(const stt_zelklex* h, const std::string& text)
{
    if (h && h->log)
        h->log->logging(vek::OWNER_API, vek::SEV_INFO, 0, text);
}

void lexicon_error(const stt_zelklex* h, int code, const std::string& path = {})
{
    const auto& st = vek_stages();
    const std::string why = st.lex_getLastError && st.lex_getLastError() ? st.lex_getLastError() : "";
    // The library's own words name its reader or writer; the user needs the file first.
    if (h && h->log)
        h->log->logging(vek::OWNER_API, vek::SEV_ERROR, code,
                        path.empty() ? why : "the lexicon " + path + " cannot be read: " + why);
}

constexpr int LEXICON_DAMAGED = 1107;
constexpr size_t LEXICON_LIMIT = size_t(1) << 30;

// The lexicon's bytes against its check file, before the library reads it: mapped, not copied
// (a lexicon is a megabyte and more, compared at every start). A file that cannot be opened is
// left to the library, which says so; an empty one has nothing to map and is compared all the same.
bool checked(const stt_zelklex* h, const std::string& path)
{
    std::string problem;
    const auto file = common::MappedFile::open(path, problem);
    static constexpr uint8_t nothing = 0;
    const uint8_t* bytes = file ? file->data() : &nothing;
    const size_t size = file ? file->size() : 0;
    if (!file) {
        struct stat st = {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)
            return true;
    }
    if (size > LEXICON_LIMIT)
        return true;
    const auto verdict = common::check_resource(path, bytes, size, problem);
    if (verdict != common::ResourceCheck::Damaged)
        return true; // without a check file (a host's own lexicon) there is nothing to compare
    if (h && h->log)
        h->log->logging(vek::OWNER_API, vek::SEV_ERROR, LEXICON_DAMAGED, problem);
    return false;
}

void* load(stt_zelklex* h, const std::string& path)
{
    const auto& st = vek_stages();
    if (!checked(h, path))
        return nullptr;
    void* lexicon = st.lex_load ? st.lex_load(path.c_str(), 0) : nullptr;
    if (!lexicon) {
        lexicon_error(h, 896, path);
        return nullptr;
    }
    info(h, "Finish to load lexicon into lexicon environment.");
    return lexicon;
}

} // namespace

VEK_EXPORT stt_zelklex* vekD_load_zelklex() { return new (std::nothrow) stt_zelklex; }

VEK_EXPORT stt_zelklex* vekE_load_zelklex(const char* path, void*, VekLogger* logger)
{
    if (!logger)
        return nullptr;
    try {
        auto handle = std::make_unique<stt_zelklex>();
        handle->error = make_error_from_logger(*logger);
        if (!handle->error) {
            logger->logging(vek::OWNER_API, vek::SEV_ERROR, 771, 1, "Fail to setup VekLogger.");
            return nullptr;
        }
        handle->log = handle->error.get();
        info(handle.get(), "Start to load zelklex library: ");
        info(handle.get(), path ? path : "");
        info(handle.get(), "Finish to load zelklex library.");
        return handle.release();
    } catch (...) {
        return nullptr;
    }
}

VEK_EXPORT int vekD_free_zelklex(stt_zelklex* handle)
{
    if (!handle)
        return 0;
    info(handle, "Start to unload zelklex library.");
    delete handle;
    return 0;
}

VEK_EXPORT void* vekD_load_lex(stt_zelklex* handle, const char* path)
{
    if (!handle || !path)
        return nullptr;
    try {
        info(handle, "Start to load lexicon into lexicon environment: ");
        info(handle, path);
        return load(handle, path);
    } catch (...) {
        return nullptr;
    }
}

VEK_EXPORT void* vekD_load_lex_lang(stt_zelklex* handle, const char* directory, int64_t language)
{
    if (!handle || !directory)
        return nullptr;
    try {
        info(handle, "Start to load lexicon into lexicon environment: ");
        const auto& st = vek_stages();
        const char* name = st.vek_lex_lang ? st.vek_lex_lang(int(language)) : nullptr;
        if (!name)
            return nullptr;
        // No separator is inserted: the directory text ends with one.
        std::string path = std::string(directory) + name;
        info(handle, path);
        return load(handle, path);
    } catch (...) {
        return nullptr;
    }
}

VEK_EXPORT void* vekD_load_userlex(stt_zelklex* handle, const char* path)
{
    if (!handle || !path)
        return nullptr;
    try {
        info(handle, "Start to load user lexicon into lexicon environment: ");
        info(handle, path);
        const auto& st = vek_stages();
        void* lexicon = st.lex_buildAndLoad ? st.lex_buildAndLoad(path, 0, nullptr, nullptr) : nullptr;
        if (!lexicon) {
            lexicon_error(handle, 897);
            return nullptr;
        }
        info(handle, "Finish to load user lexicon into lexicon environment.");
        return lexicon;
    } catch (...) {
        return nullptr;
    }
}

VEK_EXPORT int vekD_destroy_lex(stt_zelklex* handle, void* lexicon)
{
    if (!handle)
        return -1;
    try {
        info(handle, "Start to delete lexicon environment.");
        const auto& st = vek_stages();
        if (st.lex_close && lexicon)
            st.lex_close(lexicon);
        info(handle, "Finish to delete lexicon environment.");
        return 0;
    } catch (...) {
        return -1;
    }
}

VEK_EXPORT int vekD_set_env_lex(stt_infos* env, stt_zelklex* handle, void* lexicon)
{
    if (!env)
        return -3;
    vek_info(env, "Start to set lexicon environment into VEK environment.");
    if (!handle)
        return -3;
    const auto& st = vek_stages();
    if (env->lexicon_set && st.vek_lex_free_env)
        st.vek_lex_free_env(env->lexicon_set);
    env->lexicon_set = st.vek_lex_set_env ? st.vek_lex_set_env(env->err(), lexicon) : nullptr;
    if (!env->lexicon_set) {
        errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, 772);
        return -1;
    }
    vek_info(env, "Finish to set lexicon environment into VEK environment.");
    return 0;
}

VEK_EXPORT int vekD_add_env_lex(stt_infos* env, void* lexicon)
{
    if (!env)
        return -3;
    vek_info(env, "Start to add lexicon environment into VEK environment.");
    if (!env->lexicon_set) {
        vek_fail(env, 778, "Zelklex engine is missing in the VEK environment.");
        return -1;
    }
    const auto& st = vek_stages();
    if (!st.vek_lex_add_env || st.vek_lex_add_env(env->err(), env->lexicon_set, lexicon) != 0) {
        errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, 772);
        return -1;
    }
    vek_info(env, "Finish to add lexicon environment into VEK environment.");
    return 0;
}

VEK_EXPORT int vekD_reset_env_lex(stt_infos* env)
{
    if (!env)
        return -3;
    vek_info(env, "Start to remove lexicon environments into VEK environment.");
    const auto& st = vek_stages();
    if (env->lexicon_set && st.vek_lex_free_env)
        st.vek_lex_free_env(env->lexicon_set);
    env->lexicon_set = nullptr;
    vek_info(env, "Finish to remove lexicon environments into VEK environment.");
    return 0;
}
