// The recurrent-network sub-engines: the line reader (loaded once, cloned into each
// environment) and the script-and-orientation recogniser (shared by the environments), the
// Arabic engine's attachment, and the languages and Latin re-reading environment handed to a
// line reader. The engines themselves are reached through the stage table; a module without
// them reports them unavailable when they are loaded.
#include "base/basic_exception.h"
#include "vek_env.h"
#include "vek_export.h"
#include "vek_handles.h"
#include "vek_limits.h"
#include "vek_stages.h"

#include "base/system_dependent.h"
#include "image/neighbour_pieces.h"

#include <string>
#include <vector>

extern "C" int vek_set_script(stt_infos* env, uint64_t script);

namespace {

constexpr int OWNER = 6144;

void note(const VekError* log, int severity, int code, const std::string& text)
{
    if (log)
        log->logging(OWNER, severity, code, text);
}

// Folder part (up to and including the last separator; the executable's folder when empty)
// and file part of a description path; false when the parts cannot be had.
bool split(const char* path, std::string& folder, std::string& file)
{
    try {
        const std::string p = path;
        const size_t cut = p.find_last_of("/\\");
        folder = cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
        file = cut == std::string::npos ? p : p.substr(cut + 1);
        if (folder.empty())
            folder = system_dependent::get_exe_dir().string() + "/";
        return true;
    } catch (...) {
        return false;
    }
}

const VekError* log_of(stt_hqocrlib* library) { return library ? library->log : nullptr; }

// The common start of both loaders: the start lines, then the path split.
bool start_load(const VekError* log, const char* start, const char* path, std::string& folder, std::string& file)
{
    if (log) {
        note(log, vek::SEV_INFO, 0, start);
        note(log, vek::SEV_INFO, 0, path ? path : "");
    }
    if (path && split(path, folder, file))
        return true;
    note(log, vek::SEV_ERROR, 96, "Invalid parameters: path to engine. Cannot split filename.");
    return false;
}

} // namespace

// A script-and-orientation engine loaded from its model, shared with the environments.
struct stt_rnn_alphabet_orientation {
    std::shared_ptr<void> engine;
};

VEK_EXPORT stt_hqocrlib* load_roviv_library(const char*, const void*, VekLogger* logger)
{
    try {
        auto library = std::make_unique<stt_hqocrlib>();
        if (logger) {
            library->error = make_error_from_logger(*logger);
            if (!library->error) {
                logger->logging(OWNER, vek::SEV_ERROR, 771, 1, "Fail to setup VekLogger.");
                return nullptr;
            }
            library->log = library->error.get();
        }
        return library.release();
    } catch (...) {
        return nullptr;
    }
}

VEK_EXPORT int free_roviv_library(stt_hqocrlib* library)
{
    if (!library)
        return 0;
    note(library->log, vek::SEV_INFO, 0, "VEK: Start to unload HQ OCR library.");
    note(library->log, vek::SEV_INFO, 0, "VEK: Finish to unload HQ OCR library.");
    delete library;
    return 0;
}

VEK_EXPORT roviv_engine* load_roviv(stt_hqocrlib* library, const char* path)
{
    if (!library)
        return nullptr;
    const VekError* log = log_of(library);
    try {
        std::string folder, file;
        if (!start_load(log, "VEK: Start to load HQ OCR resources.", path, folder, file))
            return nullptr;
        const auto& st = vek_stages();
        roviv_engine* engine = nullptr;
        const int status = st.vek_rnnocr_load ? st.vek_rnnocr_load(&engine, file, {folder}) : -1;
        if (status == 0 && engine) {
            note(log, vek::SEV_INFO, 0, "VEK: Finish to load HQ OCR resources into HQ OCR environment (v2).");
            return engine;
        }
        const char* last = !st.vek_rnnocr_load ? "The recurrent-network OCR engine is not available."
                           : engine && st.roviv_get_last_error ? st.roviv_get_last_error(engine)
                                                               : "";
        note(log, vek::SEV_ERROR, 101, last ? last : "");
        note(log, vek::SEV_ERROR, 103, "Fail to load HQ OCR resources into HQ OCR environment (v2).");
        if (engine && st.vek_rnnocr_close)
            st.vek_rnnocr_close(engine); // a half-made engine is not handed out
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

VEK_EXPORT int destroy_roviv(stt_hqocrlib* library, roviv_engine* engine)
{
    if (!engine) {
        note(log_of(library), vek::SEV_ERROR, 0, "trying to unload empty engine");
        return -1;
    }
    const auto& st = vek_stages();
    if (st.vek_rnnocr_close)
        st.vek_rnnocr_close(engine);
    return 0;
}

VEK_EXPORT int reset_env_roviv(stt_infos* env)
{
    if (!env)
        return -3;
    vek_info(env, "Start to remove ROVIV environment from VEK environment.");
    const auto& st = vek_stages();
    if (env->roviv && st.vek_rnnocr_close)
        st.vek_rnnocr_close(env->roviv);
    env->roviv = nullptr;
    vek_info(env, "Finish to remove ROVIV environment in VEK environment.");
    return 0;
}

VEK_EXPORT int set_env_roviv(stt_infos* env, int flag, roviv_engine* engine)
{
    if (!env)
        return -3;
    note(env->err(), vek::SEV_INFO, 0, "VEK: Start to set Latin RNN OCR environment into VEK environment.");
    if (!flag || !engine)
        return -3;
    const auto& st = vek_stages();
    if (env->roviv && st.vek_rnnocr_close)
        st.vek_rnnocr_close(env->roviv);
    env->roviv = nullptr;
    roviv_engine* clone = nullptr;
    const int status = st.roviv_clone_engine ? st.roviv_clone_engine(engine, &clone) : -1;
    if (status != 0) {
        note(env->err(), vek::SEV_ERROR, 0, "VEK: could not clone roviv engine. (out of memory ?)");
        return -3;
    }
    if (!clone) {
        errorpath(env->err(), OWNER, vek::SEV_ERROR, 774);
        return -1;
    }
    env->roviv = clone;
    env->roviv_language = int16_t(st.roviv_get_nth_language ? st.roviv_get_nth_language(engine, 0) : 0);
    note(env->err(), vek::SEV_INFO, 0, "VEK: Finish to set Latin RNN OCR environment into VEK environment.");
    return 0;
}

// The receipt print's line model beside the environment's recurrent engine (a clone of it is
// kept); a null engine takes the environment's away. The re-reading chooses between the two a
// page. 0, -3 for no environment, -1 when the engine cannot be cloned.
VEK_EXPORT int vek_set_receipt_roviv(stt_infos* env, roviv_engine* engine)
{
    if (!env)
        return -3;
    const auto& st = vek_stages();
    if (env->receipt_roviv && st.vek_rnnocr_close)
        st.vek_rnnocr_close(env->receipt_roviv);
    env->receipt_roviv = nullptr;
    if (!engine)
        return 0;
    roviv_engine* clone = nullptr;
    if (!st.roviv_clone_engine || st.roviv_clone_engine(engine, &clone) != 0 || !clone) {
        note(env->err(), vek::SEV_ERROR, 0, "VEK: could not clone the receipt model's engine. (out of memory ?)");
        if (clone && st.vek_rnnocr_close)
            st.vek_rnnocr_close(clone);
        return -1;
    }
    env->receipt_roviv = clone;
    return 0;
}

VEK_EXPORT int vek_read_line_picture_first(stt_infos* env, roviv_engine* engine, const unsigned char* grey,
                                           uint64_t width, uint64_t height, uint64_t resolution, wchar_t* text,
                                           int64_t capacity)
{
    if (!env)
        return -3;
    if (!engine || !grey || !text || capacity < 1 || width == 0 || height == 0 || width > VEK_MAX_COORDINATE ||
        height > VEK_MAX_COORDINATE || resolution > 0x7FFF)
        return -3;
    text[0] = 0;
    const auto& st = vek_stages();
    if (!st.vek_roviv_line_picture_first)
        return 0; // no re-reading in this module: the page road reads the picture
    try {
        // Read first as a caller's box is read: without the neighbouring lines' pieces at its
        // edges. The page road, if it reads the picture after all, reads it as it was given.
        std::vector<unsigned char> own(grey, grey + width * height);
        common::leave_out_neighbour_lines(own.data(), int(width), int(height));
        common::leave_out_neighbour_pieces(own.data(), int(width), int(height));
        std::u16string reading;
        if (st.vek_roviv_line_picture_first(env->err(), engine, env->lexicon_set, own.data(), int(width),
                                            int(height), int(resolution), reading) != 1)
            return 0;
        if (int64_t(reading.size()) >= capacity)
            return 0; // too long for the caller's buffer: read by the page road, which has no limit
        for (size_t i = 0; i < reading.size(); ++i)
            text[i] = wchar_t(reading[i]);
        text[reading.size()] = 0;
        return 1;
    } catch (...) {
        note(env->err(), vek::SEV_ERROR, 0, "VEK: the line picture could not be read whole.");
        return -1;
    }
}

// 0 when the picture cannot be one line read first (vek_read_line_picture_first then answers 0
// too), so that the caller need not make the engine to read it; 1 when it may be; -3 for bad
// arguments. A module whose step cannot tell says 1.
VEK_EXPORT int vek_may_be_line_picture(const unsigned char* grey, uint64_t width, uint64_t height)
{
    if (!grey || width == 0 || height == 0 || width > VEK_MAX_COORDINATE || height > VEK_MAX_COORDINATE)
        return -3;
    const auto& st = vek_stages();
    if (!st.vek_roviv_line_picture_first)
        return 0;
    if (!st.vek_roviv_may_be_line_picture)
        return 1;
    try {
        return st.vek_roviv_may_be_line_picture(grey, int(width), int(height)) ? 1 : 0;
    } catch (...) {
        return 1; // the reading itself then says what went wrong
    }
}

VEK_EXPORT int vek_read_line_picture_scored(roviv_engine* engine, const unsigned char* grey, uint64_t width,
                                            uint64_t height, uint64_t resolution, wchar_t* text, int64_t capacity,
                                            double* confidence)
{
    if (!engine || !grey || !text || capacity < 1 || width == 0 || height == 0 || width > VEK_MAX_COORDINATE ||
        height > VEK_MAX_COORDINATE || resolution > 0x7FFF)
        return -3;
    text[0] = 0;
    if (confidence)
        *confidence = 0;
    const auto& st = vek_stages();
    if (!st.vek_roviv_line_picture)
        return 0; // no recurrent reader's line preparation in this module: the caller reads it as it is
    try {
        // A caller's box cut with a few pixels around carries the feet and tops of the lines above
        // and below; large, they shrink the line to a few of the normalizer's rows. Cut with more,
        // it holds a neighbouring line whole, and the picture is then no one line at all.
        std::vector<unsigned char> own(grey, grey + width * height);
        common::leave_out_neighbour_lines(own.data(), int(width), int(height));
        common::leave_out_neighbour_pieces(own.data(), int(width), int(height));
        std::u16string reading;
        double mean = 0;
        if (st.vek_roviv_line_picture(engine, own.data(), int(width), int(height), int(resolution), reading, mean) != 1)
            return 0;
        if (int64_t(reading.size()) >= capacity)
            return -2;
        for (size_t i = 0; i < reading.size(); ++i)
            text[i] = wchar_t(reading[i]);
        text[reading.size()] = 0;
        if (confidence)
            *confidence = mean;
        return 1;
    } catch (...) {
        return -1;
    }
}

VEK_EXPORT int vek_read_line_picture(roviv_engine* engine, const unsigned char* grey, uint64_t width, uint64_t height,
                                     uint64_t resolution, wchar_t* text, int64_t capacity)
{
    return vek_read_line_picture_scored(engine, grey, width, height, resolution, text, capacity, nullptr);
}

VEK_EXPORT int set_roviv_font_resources(stt_infos* env, roviv_engine* engine)
{
    if (!env || !engine)
        return -3;
    const auto& st = vek_stages();
    return st.roviv_set_font_metrics ? st.roviv_set_font_metrics(engine, env->font_metrics) : -1;
}

VEK_EXPORT stt_rnn_alphabet_orientation* load_rnn_alphabet_orientation_engine(stt_hqocrlib* library, const char* path)
{
    if (!library)
        return nullptr;
    const VekError* log = log_of(library);
    try {
        std::string folder, file;
        if (!start_load(log, "VEK: Start to load HQ Alphabet-Orientation Recognition resources.", path, folder, file))
            return nullptr;
        const auto& st = vek_stages();
        if (!st.alphabet_orientation_init)
            throw common::KitError("The alphabet and orientation engine is not available.");
        auto handle = std::make_unique<stt_rnn_alphabet_orientation>();
        handle->engine = st.alphabet_orientation_init(path, {folder});
        if (!handle->engine)
            throw common::KitError("the model " + std::string(path) + " gave no engine");
        return handle.release();
    } catch (const std::exception& e) {
        // The engine's reason names the file and what is wrong with it.
        note(log, vek::SEV_ERROR, 96, std::string("Error loading alphabet and orientation rnn engine: ") + e.what());
        return nullptr;
    } catch (...) { // nothing crosses the C interface; the kit throws only std::exception's kind
        note(log, vek::SEV_ERROR, 96, "Error loading alphabet and orientation rnn engine: an unknown failure");
        return nullptr;
    }
}

VEK_EXPORT int set_env_rnn_alphabet_orientation(stt_infos* env, int flag, stt_rnn_alphabet_orientation* handle)
{
    if (!env)
        return -3;
    note(env->err(), vek::SEV_INFO, 0, "VEK: Start to set Alphabet-Orientation RNN environment into VEK environment.");
    if (!flag || !handle)
        return -3;
    env->alphabet_engine = handle->engine;
    note(env->err(), vek::SEV_INFO, 0, "VEK: Finish to set Alphabet-Orientation RNN environment into VEK environment.");
    return 0;
}

VEK_EXPORT int destroy_rnn_alphabet_orientation_engine(stt_rnn_alphabet_orientation* handle)
{
    if (!handle)
        return -1;
    delete handle;
    return 0;
}

// ---- The Arabic engine and the languages of a line reader -------------------------------------

VEK_EXPORT int vek_set_latin_engine_for_arabic_reprocessing(roviv_engine* engine, stt_infos* latin)
{
    const auto& st = vek_stages();
    if (!engine || !latin)
        return -3;
    return st.vek_rnnocr_set_vek_engine_for_reprocessing ? st.vek_rnnocr_set_vek_engine_for_reprocessing(engine, latin)
                                                         : -1;
}

VEK_EXPORT int vekE_set_env_arabicocr(stt_infos* env, int flag, roviv_engine* engine, uint64_t script, stt_infos* latin)
{
    try {
        int status = set_env_roviv(env, flag, engine);
        if (status != 0)
            return status;
        status = vek_set_script(env, script);
        if (status != 0)
            return status;
        // The environment's own clone reads the Arabic zones, so it is the one that re-reads
        // Latin text with the Latin environment.
        if (latin) {
            status = vek_set_latin_engine_for_arabic_reprocessing(env->roviv, latin);
            if (status != 0)
                return status;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

VEK_EXPORT int vek_set_languages_roviv(stt_infos* env, const int* languages, int count)
{
    if (!env || !env->roviv || !languages || count < 0)
        return -3;
    const auto& st = vek_stages();
    return st.vek_rnnocr_set_languages ? st.vek_rnnocr_set_languages(env->roviv, languages, count) : -1;
}
