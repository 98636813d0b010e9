// The script-and-orientation step as the classic environment runs it: the page binarized in the
// environment, handed to the stage table's step (the recurrent-network engine attached to the
// environment reads it, kit/rnn/orientation), and the step's stop or failure told here, once for
// every caller. The environment keeps the best answer (its alphabet and orientation), which
// language detection then starts from.
#include "vek_alphabet_orientation.h"

#include "vek_driver_steps.h"
#include "vek_env.h"
#include "vek_run_records.h"

#include "base/basic_exception.h"
#include "text/ProgressMonitor.h"

#include <string>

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

} // namespace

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
    // The page as prepared, and the grey page binarization kept (none for a black-and-white input).
    const VekBinaryPage page{prepared.data, env->width, env->height, int(prepared.bytes_per_row), env->resolution,
                             env->grey};
    std::string failure;
    try {
        StatusProgress progress(env);
        vek_stages().recognize_alphabet_and_orientation(env->alphabet_engine.get(), page, env->threads_alphabet,
                                                         progress, records, count);
    } catch (const common::ProgressMonitorStop&) { // a stop, as in binarization: no failure is told
        return VEK_STOPPED;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        vek_fail(env, vek_error::RUN_ALPHABET_ORIENTATION,
                 ("Internal: Fail to recognize alphabet and orientation: " + failure).c_str());
        return VEK_FAILURE;
    }
    if (count > 0) {
        env->orientation = int16_t(records[0].orientation);
        env->alphabet = int16_t(records[0].alphabet);
    }
    return VEK_OK;
}
