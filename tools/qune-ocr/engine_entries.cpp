#include "engine_entries.h"

#include "failure.h"
#include "messages.h"
#include "resources.h"

#include "quneimp.h"
#include "quneocr.h"

#include <memory>

// The engine's script-and-orientation entries (exported by the module, declared here).
extern "C" {
struct stt_hqocrlib;
struct stt_rnn_alphabet_orientation;
stt_hqocrlib* load_roviv_library(const char*, const void*, VekLogger* logger);
int free_roviv_library(stt_hqocrlib* library);
stt_rnn_alphabet_orientation* load_rnn_alphabet_orientation_engine(stt_hqocrlib* library, const char* path);
int set_env_rnn_alphabet_orientation(stt_infos* env, int flag, stt_rnn_alphabet_orientation* handle);
int destroy_rnn_alphabet_orientation_engine(stt_rnn_alphabet_orientation* handle);
int vek_recognize_alphabet_and_orientation(stt_infos* env, road::OrientationRecord* result, int count);
}

namespace qune_ocr {

namespace {

int estimated_resolution(const uint8_t* grey, int width, int height)
{
    ImageCApi record{width, height, 0, 0, 1, 0, const_cast<unsigned char*>(grey)};
    void* corrector = corrector_create();
    if (!corrector)
        return 0;
    int dpi = 0;
    estimate_spatial_resolution(corrector, &record, &dpi);
    destroy_corrector(corrector);
    return dpi;
}

// The engine's messages of one question to it: its logger, made with the library and let go of
// after it, each question's errors its own.
struct Session {
    Messages messages;
    VekLogger* logger = nullptr;
    ~Session()
    {
        if (logger)
            vekE_logger_destroy(logger);
    }
};

road::OrientationEntries orientation_entries(bool verbose)
{
    auto session = std::make_shared<Session>();
    session->messages.verbose = verbose;
    road::OrientationEntries e;
    e.open_library = [session]() -> void* {
        session->messages.errors.clear();
        session->logger = vekE_logger_create(Messages::deliver, &session->messages);
        return session->logger ? load_roviv_library(nullptr, nullptr, session->logger) : nullptr;
    };
    e.close_library = [session](void* library) {
        free_roviv_library(static_cast<stt_hqocrlib*>(library));
        if (session->logger)
            vekE_logger_destroy(session->logger);
        session->logger = nullptr;
    };
    e.load_engine = [](void* library, const char* model) -> void* {
        return load_rnn_alphabet_orientation_engine(static_cast<stt_hqocrlib*>(library), model);
    };
    e.destroy_engine = [](void* engine) {
        destroy_rnn_alphabet_orientation_engine(static_cast<stt_rnn_alphabet_orientation*>(engine));
    };
    e.create_environment = [session] { return vekE_create_vek(session->logger); };
    e.destroy_environment = [](stt_infos* env) { vekD_destroy_vek(env); };
    e.set_image = [](stt_infos* env, uint8_t* bits, uint64_t w, uint64_t h, uint64_t bpr) {
        return vek_set_image(env, bits, w, h, bpr);
    };
    e.attach = [](stt_infos* env, void* engine) {
        return set_env_rnn_alphabet_orientation(env, 1, static_cast<stt_rnn_alphabet_orientation*>(engine));
    };
    e.recognize = [](stt_infos* env, road::OrientationRecord* records, int count) {
        return vek_recognize_alphabet_and_orientation(env, records, count);
    };
    e.last_message = [session] { return session->messages.last(); };
    return e;
}

} // namespace

road::EngineEntries engine_entries(const Options& o, const std::string& orientation_model)
{
    road::EngineEntries entries;
    entries.estimate_resolution = estimated_resolution;
    entries.orientation_model = orientation_model;
    entries.orientation = orientation_entries(o.verbose);
    return entries;
}

road::EngineEntries engine_entries(const Options& o)
{
    std::string model;
    try {
        model = (orientation_model(o) / "orientation.xml").string();
    } catch (const Failure&) {
        // Without the model the page is read as it lies.
    }
    return engine_entries(o, model);
}

} // namespace qune_ocr
