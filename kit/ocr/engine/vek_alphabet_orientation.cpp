// The script-and-orientation step of the stage table over the recurrent-network engine: the
// page binarized in the classic environment, read by the engine attached to it, and its
// candidates written as the classic alphabet codes, best first. The environment keeps the best
// answer (its alphabet and orientation), which language detection then starts from.
#include "vek_alphabet_orientation.h"

#include "orientation_engine.h"
#include "vek_driver_steps.h"
#include "vek_env.h"
#include "vek_run_records.h"

#include "text/ProgressMonitor.h"

#include <cstring>
#include <vector>

int vek_despeckle_and_prepro(stt_infos* env, stt_param* param, stt_image* first, stt_image* second);

namespace {

// Progress through the environment's status callback; a negative answer stops the engine.
class StatusProgress : public common::ProgressMonitor {
public:
    explicit StatusProgress(stt_infos* env) : env_(env) {}
    void report_percent(double percent) override
    {
        stt_advance a{env_->status, env_->status_context, 1, int32_t(percent), 100};
        if (vek_advance(&a) < 0)
            throw common::ProgressMonitorStop();
    }

private:
    stt_infos* env_;
};

std::shared_ptr<void> load_engine(const std::string& model, const std::vector<std::string>& folders)
{
    std::vector<boost::filesystem::path> paths(folders.begin(), folders.end());
    return std::shared_ptr<ocr::AlphabetOrientationRecognizer>(ocr::AlphabetOrientationRecognizer::load(model, paths));
}

common::BasicImage page_of(const stt_infos* env, const stt_image& prepared)
{
    common::BasicImage page(common::ImageSize{env->width, env->height}, common::IMAGE_TYPE_BINARY, env->resolution,
                            env->resolution);
    page.set_all_pixels_to_white();
    // Both hold rows of bits, black 1, first pixel in the high bit: rows are copied whole, the
    // bits past the width cleared.
    const int bytes = (env->width + 7) / 8;
    const uint8_t last = uint8_t(0xFF00u >> (env->width - 8 * (bytes - 1)));
    for (int y = 0; y < env->height; ++y) {
        unsigned char* dst = page.get_nth_line(y);
        std::memcpy(dst, prepared.data + size_t(y) * prepared.bytes_per_row, size_t(bytes));
        dst[bytes - 1] &= last;
    }
    return page;
}

} // namespace

int vek_classic_alphabet_code(int alphabet)
{
    switch (alphabet) {
    case common::ARABIC_ALPHABET: return 9;
    case common::CHINESE_ALPHABET: return 6;
    case common::JAPANESE_ALPHABET: return 8;
    case common::KOREAN_ALPHABET: return 5;
    case common::LATIN_ALPHABET: return 1;
    case common::THAI_ALPHABET: return 7;
    case common::GREEK_ALPHABET: return 2;
    case common::CYRILLIC_ALPHABET: return 3;
    case common::HEBREW_ALPHABET: return 4;
    default: return 0;
    }
}

void vek_write_alphabet_orientation_records(const ocr::AlphabetAndOrientationResult& result,
                                            ALPHABET_ORIENATATION_RESULT* records, int count)
{
    if (!records || count <= 0)
        return;
    int id = result.get_best_result();
    int i = 0;
    for (; i < count && id != -1; ++i, id = result.get_next_best_result(id)) {
        const double confidence = result.get_confidence(id);
        records[i].first_confidence = records[i].second_confidence = confidence;
        records[i].alphabet = vek_classic_alphabet_code(result.get_alphabet(id));
        const int orientation = result.get_orientation(id);
        if (orientation >= 0 && orientation <= 3)
            records[i].orientation = orientation;
    }
    for (; i < count; ++i)
        records[i] = ALPHABET_ORIENATATION_RESULT{};
}

int vek_rnn_alphabet_and_orientation(stt_infos* env, ALPHABET_ORIENATATION_RESULT* records, int count)
{
    if (!env->bitmap && !env->row_reader) {
        vek_reset_entries(env);
        return -3;
    }
    const int binarized = vek_binarize_for_run(env);
    if (binarized != 0)
        return binarized;
    // The engine reads the page as the recognition does: despeckled and pre-processed with the
    // environment's segmentation settings.
    stt_segocr context;
    stt_segmset settings;
    vek_set_param_segmentation(env, &settings);
    stt_advance advance{env->status, env->status_context, 1, 0, 0};
    stt_param param{&context, &settings, &advance, env->tuning};
    stt_image despeckled, prepared;
    if (vek_despeckle_and_prepro(env, &param, &despeckled, &prepared) < 0) {
        vek_reset_entries(env);
        return -1;
    }
    if (!env->alphabet_engine) {
        if (env->error)
            env->error->logging(vek::OWNER_API, vek::SEV_INFO, 0,
                                "VEK: no script-and-orientation engine is attached: the alphabet and orientation "
                                "stay as set.");
        return 0;
    }
    if (!prepared.data || env->width == 0 || env->height == 0) {
        vek_reset_entries(env);
        return -1;
    }
    auto* engine = static_cast<ocr::AlphabetOrientationRecognizer*>(env->alphabet_engine.get());
    engine->set_nb_threads(env->threads_alphabet);
    StatusProgress progress(env);
    // The grey page binarization kept (none for a black-and-white input: an empty image), both
    // borrowed.
    const common::ImageSize size{env->width, env->height};
    const common::BasicImage grey = env->grey ? common::BasicImage(env->grey, size, common::IMAGE_TYPE_GREY,
                                                                   env->resolution, env->resolution)
                                              : common::BasicImage();
    const auto result = engine->recognize(grey, page_of(env, prepared), progress);
    vek_write_alphabet_orientation_records(*result, records, count);
    if (count > 0) {
        env->orientation = int16_t(records[0].orientation);
        env->alphabet = int16_t(records[0].alphabet);
    }
    return 0;
}

void vek_install_alphabet_orientation(VekStages& stages)
{
    stages.alphabet_orientation_init = load_engine;
    stages.recognize_alphabet_and_orientation = vek_rnn_alphabet_and_orientation;
}
