// The Asian and Arabic recognition paths. The Asian library lies outside this module: the
// path reaches it only through the library wrapper that its loader attached, and without
// one reports the sub-engine missing. The Arabic path reads through the recurrent-network
// clone of the environment.
#include "alloc/alloc_hooks.h"
#include "vek_driver_steps.h"
#include "vek_env.h"
#include "vek_stages.h"

#include <cstdio>

int do_binarize(stt_infos* env);
int vek_despeckle_and_prepro(stt_infos* env, stt_param* param, stt_image* first, stt_image* second);
int vek_cleanup(stt_infos* env);

namespace {

template <class L>
bool ensure(std::shared_ptr<L>& list)
{
    return vek_ensure_list(list);
}

bool all_lists(stt_infos* env, bool boxes)
{
    return ensure(env->cells) && ensure(env->squares) && ensure(env->lines) && (!boxes || ensure(env->boxes)) &&
           ensure(env->words) && ensure(env->blobs) && ensure(env->barcodes);
}

int drop(stt_infos* env, int code, const char* text, int result)
{
    vek_reset_entries(env);
    if (text)
        vek_fail(env, code, text);
    else if (code)
        errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, code);
    return result;
}

bool make_output(stt_infos* env) { return vek_make_output(env); }
void release_output(stt_infos* env) { vek_release_output(env); }

} // namespace

int vek_prepare_subengine_page(stt_infos* env, stt_param* param, stt_image* first, stt_image* second, int lockCode,
                               bool boxes)
{
    const auto& st = vek_stages();
    vek_reset_entries(env);
    if (vek_lock_layouts(env) != 0)
        return drop(env, lockCode, nullptr, VEK_FAILURE);
    if (!st.vek_zn_zones_ext2in ||
        st.vek_zn_zones_ext2in(env->err(), env->zones.get(), env->sides.get(), env->resolution, env->input_resolution) != 0)
        return drop(env, vek_error::RUN_ZONES_FROM_INPUT_RESOLUTION,
            "Internal: Fail to convert the polygons of the zones from original resolution.", VEK_FAILURE);
    if (vek_despeckle_and_prepro(env, param, first, second) != 0)
        return drop(env, vek_error::ALREADY_REPORTED, nullptr, VEK_FAILURE);
    if (!all_lists(env, boxes))
        return drop(env, vek_error::RUN_NO_MEMORY_FOR_OBJECTS,
            "Cannot allocate memory. Fail to setup internal objects.", VEK_FAILURE);
    return 0;
}

// The page language the Asian engine reports; -3 when no Asian engine is attached.
int vek_asian_get_lang(stt_infos* env)
{
    const auto& st = vek_stages();
    if (!env->asian_library || !env->asian_engine || !st.vek_asian_language) {
        vek_fail(env, vek_error::ASIAN_NO_ENVIRONMENT, "asianocr environment is missing.");
        return VEK_REFUSED;
    }
    int language = st.vek_asian_language(env->asian_library, env->asian_engine);
    if (language < 0) {
        vek_fail(env, vek_error::ASIAN_ATTRIBUTES, "Fail to get critical attributes from Asian OCR environment.");
        return VEK_FAILURE;
    }
    return language;
}

int do_asianocr(stt_infos* env)
{
    const auto& st = vek_stages();
    vek_info(env, "Start Asian OCR processing.");
    if (!env->bitmap && !env->row_reader)
        return drop(env, vek_error::RUN_NO_INPUT_IMAGE, "Input image is missing.", VEK_REFUSED);
    if (env->script == VEK_SCRIPT_ASIAN) {
        int language = vek_asian_get_lang(env);
        if (language < 0)
            return drop(env, vek_error::ASIAN_NO_LANGUAGE, "Cannot retrieve the asian language from the resource.",
                VEK_REFUSED);
        env->asian_language = int16_t(language);
    }
    if (!env->output)
        return drop(env, vek_error::RUN_NO_OUTPUT_FUNCTION, "Output function is missing.", VEK_FAILURE);
    int status = vek_binarize_for_run(env);
    if (status != 0)
        return status;
    if (env->classifier1 && (!st.nn_chset || st.nn_chset(env->err(), env->classifier1, env->allowed.data()) != 0))
        return drop(env, vek_error::RUN_CHARACTER_SET,
            "Internal: Fail to enter the character set into the OCR environment.", VEK_FAILURE);

    stt_segocr context;
    vek_fill_segocr_common(env, context);
    if (env->script == VEK_SCRIPT_ASIAN_RNN)
        context.roviv_engine = env->roviv;
    else {
        context.asian_library = env->asian_library;
        context.asian_v2 = env->asian_library ? 1 : -1;
        context.asian_engine = env->asian_engine;
    }
    stt_segmset settings;
    vek_set_param_segmentation(env, &settings);
    if (settings.graphics_filter == 2)
        settings.graphics_filter = 1;
    settings.large_scale = int16_t((env->resolution * 128 + 299) / 300);
    settings.text_direction
        = env->text_direction ? env->text_direction : int16_t(env->script == VEK_SCRIPT_ASIAN_RNN ? 1 : 0);
    stt_advance progress{env->status, env->status_context, 1, 0, 0};
    stt_param param{&context, &settings, &progress, env->tuning};

    stt_image first, second;
    if (vek_prepare_subengine_page(env, &param, &first, &second, vek_error::RUN_LAYOUT_LOCK, false) != 0)
        return VEK_FAILURE;
    status = st.vek_sg_asianocr ? st.vek_sg_asianocr(env->err(), &param, &second, &first, env->crop, env->zones.get(),
                                                     env->sides.get(), env->cells.get(), env->squares.get(),
                                                     env->lines.get(), env->words.get(), env->blobs.get(),
                                                     env->barcodes.get())
                                : -1;
    if (status > 0)
        return drop(env, vek_error::ALREADY_REPORTED, nullptr, VEK_STOPPED);
    if (status < 0)
        return drop(env, vek_error::ASIAN_RECOGNITION, "Internal: Fail to perform Asian OCR.", VEK_FAILURE);
    if (!ensure(env->cleanups))
        return drop(env, vek_error::RUN_NO_MEMORY_FOR_OBJECTS,
            "Cannot allocate memory. Fail to setup internal objects.", VEK_FAILURE);
    if (!make_output(env))
        return drop(env, vek_error::NO_MEMORY, "Cannot allocate memory.", VEK_FAILURE);
    if (!st.vek_sg_add_links || st.vek_sg_add_links(env->err(), &param, env->zones.get(), env->cells.get(),
                                                    env->lines.get(), env->words.get(), env->blobs.get(), 1) < 0) {
        release_output(env);
        return drop(
            env, vek_error::RUN_LINKING, "Internal: Fail to link properly lines, words and blobs.", VEK_FAILURE);
    }
    if (env->blob_cleanup && vek_cleanup(env) != 0) {
        release_output(env);
        return drop(env, vek_error::RUN_BLOB_CLEANUP, nullptr, VEK_FAILURE);
    }
    vek_info(env, "Finish Asian OCR processing.");
    return 0;
}

int do_arabicocr_rnn(stt_infos* env)
{
    const auto& st = vek_stages();
    if (env->debug_roviv && env->roviv) {
        if (st.roviv_set_debug_log_directory)
            st.roviv_set_debug_log_directory(env->roviv, env->debug_directory.data());
        if (st.roviv_set_debug_mode)
            st.roviv_set_debug_mode(env->roviv, 1);
    }
    if (env->error)
        env->error->logging(vek::OWNER_API, vek::SEV_INFO, 0, "VEK: Start Arabic OCR processing.");
    if (!env->bitmap && !env->row_reader)
        return drop(env, vek_error::RUN_NO_INPUT_IMAGE, "Input image is missing.", VEK_REFUSED);
    if (!env->output)
        return drop(env, vek_error::RUN_NO_OUTPUT_FUNCTION, "Output function is missing.", VEK_REFUSED);
    int status = vek_binarize_for_run(env);
    if (status != 0)
        return status;
    for (stt_nn* classifier : {env->classifier1, env->classifier2})
        if (classifier && (!st.nn_chset || st.nn_chset(env->err(), classifier, env->allowed.data()) < 0))
            return drop(env, vek_error::RUN_CHARACTER_SET,
                "Internal: Fail to enter the character set into the OCR environment.", VEK_FAILURE);
    stt_segocr context;
    vek_fill_segocr_common(env, context);
    context.roviv_engine = env->roviv;
    stt_segmset settings;
    vek_set_param_segmentation(env, &settings);
    stt_advance progress{env->status, env->status_context, 1, 0, 0};
    stt_param param{&context, &settings, &progress, env->tuning};
    stt_image first, second;
    if (vek_prepare_subengine_page(env, &param, &first, &second, vek_error::RUN_LAYOUT_LOCK, true) != 0)
        return VEK_FAILURE;
    stt_imcolor grey;
    status = st.vek_sg_arabicocr ? st.vek_sg_arabicocr(env->err(), env, &param, &grey, &second, &first, env->crop,
                                                       env->zones.get(), env->sides.get(), env->cells.get(),
                                                       env->squares.get(), env->lines.get(), env->words.get(),
                                                       env->blobs.get(), env->barcodes.get())
                                 : -1;
    if (status != 0)
        return vek_stage_result(env, status, 130, "Internal: Fail to perform Arabic OCR.");
    if (!ensure(env->cleanups))
        return drop(env, vek_error::RUN_NO_MEMORY_FOR_OBJECTS,
            "Cannot allocate memory. Fail to setup internal objects.", VEK_FAILURE);
    if (!st.vek_sg_add_links || st.vek_sg_add_links(env->err(), &param, env->zones.get(), env->cells.get(),
                                                    env->lines.get(), env->words.get(), env->blobs.get(), 1) < 0)
        return drop(
            env, vek_error::RUN_LINKING, "Internal: Fail to link properly lines, words and blobs.", VEK_FAILURE);
    if (!make_output(env))
        return drop(env, vek_error::NO_MEMORY, "Cannot allocate memory.", VEK_FAILURE);
    if (env->blob_cleanup && vek_cleanup(env) != 0) {
        release_output(env);
        return drop(env, vek_error::RUN_BLOB_CLEANUP, nullptr, VEK_FAILURE);
    }
    if (env->error)
        env->error->logging(vek::OWNER_API, vek::SEV_INFO, 0, "VEK: Finish Arabic OCR Processing.");
    return 0;
}
