// The recognition and zoning drivers: they run the engine's stages in a fixed order through
// the stage seam, hand each its run records, and keep the results in the environment.
#include "alloc/alloc_hooks.h"
#include "base/basic_exception.h"
#include "cleanup.h"
#include "quneocr.h"
#include "text/Languages.h"
#include "text/ProgressMonitor.h"
#include "vek_driver_steps.h"
#include "vek_env.h"
#include "vek_export.h"
#include "vek_stages.h"
#include "zn_records.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

int do_binarize(stt_infos* env);
int vek_blackmax(stt_infos* env, uint8_t* first, uint8_t* second);
int do_asianocr(stt_infos* env);
int vek_asian_get_lang(stt_infos* env);
int do_arabicocr_rnn(stt_infos* env);

namespace {

int scaled(int n, int res) { return (n * res + 299) / 300; }

// Groups of text types by what the segmentation settings do for them.
constexpr std::array TEXT_TYPES_WITHOUT_SPACING = { 1, 10, 11, 12, 15 }; // spacing mode 0 in recognition
constexpr std::array TEXT_TYPES_GRAPHICS_FILTER_1 = { 10, 11, 12, 15 }; // graphics filter level 1
constexpr std::array TEXT_TYPES_OWN_REJECT_LEVELS = { 8, 9 }; // the environment's reject levels
// The best-accuracy settings: the best-accuracy pass over the lines; the zone road.
constexpr int BEST_ACCURACY_LINES = 1, BEST_ACCURACY_ZONES = 2;

template <size_t N> bool text_type_in(int type, const std::array<int, N>& types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool stage_missing(const stt_infos* env, const void* f, const char* name, const char* function)
{
    if (f)
        return false;
    char text[160];
    std::snprintf(text, sizeof text, "Internal: the %s stage (%s) is not available.", name, function);
    errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, vek_error::STAGE_MISSING, text);
    return true;
}

int master_language(const stt_infos* env)
{
    const auto& st = vek_stages();
    return env->lexicon_set && st.vek_lex_master_language ? st.vek_lex_master_language(env->lexicon_set) : -1;
}

// Every list a recognition fills; a failure leaves the environment as it was.
template <class L>
bool ensure(std::shared_ptr<L>& list)
{
    return vek_ensure_list(list);
}

void release_output(stt_infos* env) { vek_release_output(env); }

} // namespace

int vek_set_param_segmentation(stt_infos* env, stt_segmset* s)
{
    const int res = env->resolution;
    *s = stt_segmset{};
    s->asian = env->script == VEK_SCRIPT_ASIAN;
    s->arabic = env->script == VEK_SCRIPT_ARABIC;
    s->asian_rnn = env->script == VEK_SCRIPT_ASIAN_RNN;
    s->box_height_limit = int16_t(std::min(scaled(env->box_hmax, res), 400));
    s->line_height_limit = int16_t(std::min(scaled(env->line_hmax, res), 512));
    s->text_type_8_9 = text_type_in(env->text_type, TEXT_TYPES_OWN_REJECT_LEVELS);
    s->small_scale = int16_t(scaled(12, res));
    s->medium_scale = int16_t(scaled(32, res));
    s->large_scale = int16_t(env->script == VEK_SCRIPT_ARABIC ? scaled(1024, res)
            : env->script == VEK_SCRIPT_ASIAN                 ? scaled(256, res)
                                                              : scaled(128, res));
    s->graphics_filter = env->graphics_filter;
    bool special = text_type_in(env->text_type, TEXT_TYPES_GRAPHICS_FILTER_1);
    if ((env->graphics_filter != 2 && special)
        || (env->graphics_filter == 2 && (env->script == VEK_SCRIPT_ASIAN || env->script == VEK_SCRIPT_ARABIC)))
        s->graphics_filter = 1;
    int master = master_language(env);
    s->fixed8 = master == common::RUSSIAN || master == common::BYELORUSSIAN || master == common::BULGARIAN ? 6 : 8;
    s->right_to_left = env->script == VEK_SCRIPT_CLASSIC_RIGHT_TO_LEFT || env->script == VEK_SCRIPT_ARABIC;
    s->smoothing = env->smoothing == 1 ? env->smooth_value : 0;
    s->one_text_zone = env->one_text_zone;
    s->raw_segmentation = env->raw_segmentation;
    s->resolution = env->resolution;
    s->input_resolution = env->input_resolution;
    s->small_text = env->small_text;
    bool plain = env->script != VEK_SCRIPT_ASIAN && env->script != VEK_SCRIPT_ARABIC;
    s->underscore = plain ? env->underscore : 0;
    s->halftone = plain ? env->halftone : 0;
    s->interrupted_lines = plain ? env->interrupted_lines : 0;
    s->scaled_sizes[0] = uint8_t(scaled(4, res));
    s->scaled_sizes[1] = uint8_t(scaled(4, res));
    s->scaled_sizes[2] = uint8_t(scaled(2, res));
    s->scaled_sizes[3] = uint8_t(scaled(1, res));
    if (env->colour_analysis && env->grey) {
        uint8_t black = env->brightness, second = env->brightness_derived;
        vek_blackmax(env, &black, &second);
        s->photo_factor = 1000;
        if (env->detect_photos) {
            int contrast = std::min<int>(env->contrast_derived, 32);
            contrast = std::min(contrast, (black + 3) / 4);
            contrast = std::min(contrast, (259 - black) / 4);
            s->photo_contrast = int16_t(contrast);
            if (res > env->input_resolution)
                s->photo_factor = int16_t((res - env->input_resolution) * 3750 / res + 1000);
        }
    }
    s->barcode_directory = env->barcode_directory;
    for (int i = 0; i < 3; ++i)
        s->barcode_masks[i] = uint32_t(env->barcode_masks[i]);
    s->segmentation_debug = env->debug_segmentation;
    s->debug_directory = env->debug_directory.data();
    return 0;
}

int vek_binarize_for_run(stt_infos* env)
{
    const int status = do_binarize(env);
    if (status != 0) {
        vek_reset_entries(env);
        if (status < 0)
            vek_fail(env, vek_error::RUN_BINARIZATION, "Binarization failure.");
    }
    return status;
}

int vek_stage_result(stt_infos* env, int status, int code, const char* text)
{
    if (status == 0)
        return 0;
    vek_reset_entries(env);
    if (status > 0)
        return VEK_STOPPED;
    vek_fail(env, code, text);
    return VEK_FAILURE;
}

bool vek_make_output(stt_infos* env)
{
    auto* block = static_cast<uint16_t*>(malloc_with_hook(6));
    if (!block)
        return false;
    block[0] = 0;
    block[1] = 1; // the first 32 bits hold 0x10000
    block[2] = 0;
    *env->output = block;
    return true;
}

void vek_release_output(stt_infos* env)
{
    if (env->output && *env->output) {
        free_with_hook(*env->output);
        *env->output = nullptr;
    }
}

int vek_despeckle_and_prepro(stt_infos* env, stt_param* param, stt_image* first, stt_image* second)
{
    for (stt_image* im : {first, second}) {
        im->height = env->height;
        im->width = env->width;
        im->bytes_per_row = env->bytes_per_row;
        im->resolution = env->resolution;
    }
    const size_t size = size_t(env->height) * env->bytes_per_row;
    if (env->processed) {
        first->data = env->processed;
        second->data = env->processed + size;
        return 0;
    }
    auto* copies = static_cast<uint8_t*>(calloc_with_hook(2 * size + 4, 1));
    if (!copies) {
        vek_fail(env, vek_error::NO_MEMORY, "Cannot allocate memory.");
        return VEK_FAILURE;
    }
    // The copies are kept for later runs only once both steps have filled them.
    first->data = copies;
    second->data = copies + size;
    auto failed = [&](int code, const char* text) {
        free_with_hook(copies);
        first->data = second->data = nullptr;
        vek_fail(env, code, text);
        return VEK_FAILURE;
    };
    const auto& st = vek_stages();
    if (env->isolated_pixels) {
        if (stage_missing(env, (const void*)st.vek_gr_despeckle, "despeckle", "vek_gr_despeckle") ||
            st.vek_gr_despeckle(env->bitmap, env->height, env->width, env->bytes_per_row, first->data) < 0)
            return failed(65, "Internal: Fail to remove isolated black pixels.");
    } else if (size) {
        std::memcpy(first->data, env->bitmap, size);
    }
    // Grain (specks far from any letter) is measured on the copy without single pixels and, on a
    // grainy page, erased from both copies the zoning and the lines read, with the specks beside
    // letters that the grey page shows much fainter than their ink.
    int grain = 0;
    const uint8_t* grey = env->grey; // the page thresholded into the bitmap, of its size
    if (env->isolated_pixels && (grain = sp_lone_specks(nullptr, first, false, grey)) < 0)
        return failed(vek_error::NO_MEMORY, "Cannot allocate memory.");
    stt_image page;
    page.data = env->bitmap;
    page.height = env->height;
    page.width = env->width;
    page.bytes_per_row = env->bytes_per_row;
    page.resolution = env->resolution;
    if (stage_missing(env, (const void*)st.vek_gr_prepro, "graphics pre-processing", "vek_gr_prepro") ||
        st.vek_gr_prepro(env->err(), param, &page, first, second) < 0)
        return failed(66, "Internal: Fail to close interrupted lines.");
    if (grain > 0 && sp_lone_specks(nullptr, second, true, grey) < 0)
        return failed(vek_error::NO_MEMORY, "Cannot allocate memory.");
    env->processed = copies;
    return 0;
}

namespace {

// Separation and division work on classic pages with shapes and a decision environment.
// 1: nothing to do on this script; 0: ready; -1: a resource is missing (reported).
int classic_blob_step(stt_infos* env)
{
    if (env->script == VEK_SCRIPT_ASIAN || env->script == VEK_SCRIPT_ARABIC)
        return 1;
    if (!env->shapes) {
        vek_fail(env, vek_error::RUN_NO_SHAPES, "Shape data structure is missing.");
        return VEK_FAILURE;
    }
    if (!env->lexicon_set) {
        vek_fail(env, vek_error::RUN_NO_DECISION_ENVIRONMENT, "Decision environment is missing.");
        return VEK_FAILURE;
    }
    return 0;
}

} // namespace

int vek_separ(stt_infos* env)
{
    if (!env)
        return VEK_REFUSED;
    if (env->separation_done)
        return 0;
    const int ready = classic_blob_step(env);
    if (ready != 0)
        return ready > 0 ? 0 : -1;
    const auto& st = vek_stages();
    if (stage_missing(env, (const void*)st.vek_sg_separ, "character separation", "vek_sg_separ") ||
        st.vek_sg_separ(env->err(), env->shapes, env->words.get(), env->blobs.get(), env->separation) < 0)
        return VEK_FAILURE;
    env->separation_done = 1;
    return 0;
}

int vek_divide(stt_infos* env)
{
    if (!env)
        return VEK_REFUSED;
    const int ready = classic_blob_step(env);
    if (ready != 0)
        return ready > 0 ? 0 : -1;
    const auto& st = vek_stages();
    if (stage_missing(env, (const void*)st.vek_sg_divide, "division", "vek_sg_divide") ||
        st.vek_sg_divide(env->err(), env->shapes, env->processed, env->bytes_per_row, env->words.get(), env->blobs.get()) < 0)
        return VEK_FAILURE;
    return 0;
}

int vek_cleanup(stt_infos* env)
{
    if (!env)
        return VEK_REFUSED;
    const auto& st = vek_stages();
    if (stage_missing(env, (const void*)st.vek_sg_cleanup, "clean-up", "vek_sg_cleanup") ||
        st.vek_sg_cleanup(env->err(), env->processed, env->bytes_per_row, env->blobs.get(), env->cleanups.get()) < 0)
        return VEK_FAILURE;
    return 0;
}

void vek_fill_segocr_common(stt_infos* env, stt_segocr& c)
{
    // The spacing setting is scaled from 2400 dots an inch to the working resolution.
    constexpr int SPACING_DPI = 2400;
    c = stt_segocr{};
    c.environment = env;
    c.classifier = env->classifier1;
    c.lexicon_set = env->lexicon_set;
    c.shapes = env->shapes;
    c.allowed = env->allowed.data();
    c.resolution = env->resolution;
    c.pen_mode = env->pen_mode;
    c.spacing_mode = env->spacing_mode == 0 ? 0 : env->spacing_mode == 1 ? 1 : 2;
    c.spacing = env->spacing ? env->spacing * env->resolution / SPACING_DPI : 0;
    c.receipt_engine = env->receipt_roviv;
}

void vek_fill_segocr(stt_infos* env, stt_segocr& c, bool zoning)
{
    vek_fill_segocr_common(env, c);
    // Recognition reads the text types without spacing unspaced.
    if (!zoning && text_type_in(env->text_type, TEXT_TYPES_WITHOUT_SPACING))
        c.spacing_mode = 0;
    c.text_type = env->text_type;
    int master = master_language(env);
    c.czech_or_slovak = master == common::CZECH_REPUBLIC || master == common::SLOVAK;
    c.roviv_post_debug = env->debug_roviv_post;
    c.camera_picture = env->camera_picture;
    c.soft_letters = env->soft_letters;
    // The caller's own black and white page, not the one the engine binarized from grey.
    c.camera_cut_page = env->camera_picture == 1 && env->bitmap && !env->bitmap_owned && env->row_reader;
    c.threads_recognition = env->threads_ocr;
    c.threads_decision = env->threads_decision;
    c.favour_images = env->favour_images;
    if (zoning) {
        c.reject[0] = 0;
        c.asian_engine = env->asian_engine;
        c.roviv_engine = env->roviv;
        c.threads_reprocessing = 0;
        if (env->script == VEK_SCRIPT_ASIAN)
            c.asian_library = env->asian_library;
        return;
    }
    if (text_type_in(env->text_type, TEXT_TYPES_OWN_REJECT_LEVELS)) {
        c.reject[1] = env->reject_level;
        c.reject[2] = env->reject_dlevel;
    }
    c.classifier_again = env->classifier1;
    c.classifier2 = env->classifier2;
    c.text_type1 = env->text_type;
    c.text_type2 = env->text_type2;
    c.threads_reprocessing = env->threads_reprocessing;
    // The re-reading reads every line of a camera's picture again and keeps the classic reading
    // only where its own is refused: the cuts of blobs the classic search tries on a capture's
    // soft touching letters took most of its time, and the line model reads such letters whole.
    // Not without the re-reading (nor on the best-accuracy or zone roads), nor on a scan's faint
    // letters (setting 2).
    c.camera_lines_reread = env->camera_picture == 1 && env->roviv && env->roviv_reprocessing &&
                            env->work_depth > 0 && env->best_accuracy == 0;
}

namespace
{

// The inputs a recognition run needs: VEK_OK, or the refusal reported and VEK_REFUSED.
int refuse_missing_inputs(stt_infos* env)
{
    auto refuse = [&](int code, const char* text) {
        vek_reset_entries(env);
        vek_fail(env, code, text);
        return VEK_REFUSED;
    };
    if (!env->bitmap && !env->row_reader)
        return refuse(vek_error::RUN_NO_INPUT_IMAGE, "Input image is missing.");
    if (!env->classifier1)
        return refuse(vek_error::RUN_NO_OCR_ENVIRONMENT, "OCR environment is missing.");
    if (!env->lexicon_set)
        return refuse(vek_error::RUN_NO_DECISION_ENVIRONMENT, "Decision environment is missing.");
    if (!env->output)
        return refuse(vek_error::RUN_NO_OUTPUT_FUNCTION, "Output function is missing.");
    if (env->roviv_reprocessing && env->work_depth == 0)
        return refuse(vek_error::RUN_NO_OCR_ENVIRONMENT,
            "Can not enable roviv postprocessing and put work depth to 0 at the same time.");
    return VEK_OK;
}

// A failed step of a recognition run: the results dropped, the failure reported with its text
// (or by its number alone, or not at all when the step reported it), VEK_FAILURE.
int run_failure(stt_infos* env, int code, const char* text)
{
    vek_reset_entries(env);
    if (text)
        vek_fail(env, code, text);
    else if (code)
        errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, code);
    return VEK_FAILURE;
}

// The same after the run's output block was made: the block is taken back first.
int run_failure_released(stt_infos* env, int code, const char* text)
{
    release_output(env);
    return run_failure(env, code, text);
}

// The shape-matching context of a run: started by the classifier's alpginit, ended by its
// alpgquit when the run leaves the scope, on every path.
class ShapeMatching
{
public:
    ShapeMatching(stt_infos* env, stt_segocr& context)
        : env_(env)
        , context_(context)
    {
    }
    ShapeMatching(const ShapeMatching&) = delete;
    ShapeMatching& operator=(const ShapeMatching&) = delete;
    ~ShapeMatching()
    {
        const auto& st = vek_stages();
        if (started_ && st.alpgquit)
            st.alpgquit(env_->err(), &context_);
    }

    bool start()
    {
        const auto& st = vek_stages();
        started_ = !stage_missing(env_, (const void*)st.alpginit, "shape matching", "alpginit")
            && st.alpginit(env_->err(), &context_) >= 0;
        return started_;
    }

private:
    stt_infos* env_;
    stt_segocr& context_;
    bool started_ = false;
};

bool enter_character_set(stt_infos* env)
{
    const auto& st = vek_stages();
    return !stage_missing(env, (const void*)st.nn_chset, "character set", "nn_chset")
        && st.nn_chset(env->err(), env->classifier1, env->allowed.data()) == 0
        && !(env->classifier2 && st.nn_chset(env->err(), env->classifier2, env->allowed.data()) != 0);
}

// The segmentation settings of recognition's single pass.
void recognition_settings(stt_infos* env, stt_segmset& settings)
{
    vek_set_param_segmentation(env, &settings);
    settings.segmentation_pass = 0;
    settings.one_text_zone = 0;
    settings.graphics_filter = env->graphics_filter == 2 ? 1 : env->graphics_filter;
    settings.small_scale = int16_t((3 * env->resolution + 299) / 300);
}

// Zones to working pixels, the processed page copies, the result lists, segmentation and
// recognition of the page, and the run's output block.
int segment_and_recognise(stt_infos* env, stt_param& param, stt_imcolor& grey, stt_image& first, stt_image& second)
{
    const auto& st = vek_stages();
    if (vek_lock_layouts(env) != 0)
        return run_failure(env, vek_error::RUN_LAYOUT_LOCK, nullptr);
    if (stage_missing(env, (const void*)st.vek_zn_zones_ext2in, "zone conversion", "vek_zn_zones_ext2in") ||
        st.vek_zn_zones_ext2in(env->err(), env->zones.get(), env->sides.get(), env->resolution, env->input_resolution) != 0)
        return run_failure(env, vek_error::RUN_ZONES_FROM_INPUT_RESOLUTION,
            "Internal: Fail to convert the polygons of the zones from original resolution.");
    if (vek_user_lines_to_working(env) != 0)
        return run_failure(env, vek_error::RUN_ZONES_FROM_INPUT_RESOLUTION,
            "Internal: Fail to convert the caller's lines from original resolution.");
    if (vek_despeckle_and_prepro(env, &param, &first, &second) != 0)
        return run_failure(env, vek_error::ALREADY_REPORTED, nullptr);
    if (!ensure(env->cells) || !ensure(env->squares) || !ensure(env->lines) || !ensure(env->boxes) ||
        !ensure(env->words) || !ensure(env->blobs) || !ensure(env->barcodes))
        return run_failure(
            env, vek_error::RUN_NO_MEMORY_FOR_OBJECTS, "Cannot allocate memory. Fail to setup internal objects.");

    if (stage_missing(env, (const void*)st.vek_sg_ocr, "segmentation", "vek_sg_ocr"))
        return run_failure(env, vek_error::RUN_RECOGNITION, "Internal: Fail to perform OCR.");
    const int status = st.vek_sg_ocr(env->err(), env, &param, &grey, &second, &first, env->crop, env->zones.get(),
        env->sides.get(), env->cells.get(), env->squares.get(), env->lines.get(), env->boxes.get(), env->words.get(),
        env->blobs.get(), env->barcodes.get());
    if (status != 0)
        return vek_stage_result(env, status, vek_error::RUN_RECOGNITION, "Internal: Fail to perform OCR.");
    if (!ensure(env->cleanups))
        return run_failure(
            env, vek_error::RUN_NO_MEMORY_FOR_OBJECTS, "Cannot allocate memory. Fail to setup internal objects.");
    if (!vek_make_output(env))
        return run_failure(env, vek_error::NO_MEMORY, "Cannot allocate memory.");
    return VEK_OK;
}

// Contextual decision on the recognised words, then the links of lines, words and blobs.
int decide_and_link(stt_infos* env, stt_param& param)
{
    const auto& st = vek_stages();
    vek_info(env, "Start Contextual Decision processing.");
    if (stage_missing(env, (const void*)st.vek_dec_text, "contextual decision", "vek_dec_text"))
        return run_failure(env, vek_error::RUN_DECISION, "Internal: Fail to perform Contextual Decision.");
    const int status = st.vek_dec_text(env->err(), &param, env->decision_control, env->verify_context, env->verify,
        env->zones.get(), env->cells.get(), env->lines.get(), env->words.get(), env->blobs.get());
    if (status != 0)
        return vek_stage_result(env, status, vek_error::RUN_DECISION, "Internal: Fail to perform Contextual Decision.");
    vek_info(env, "Finish Contextual Decision processing.");

    if (stage_missing(env, (const void*)st.vek_sg_add_links, "linking", "vek_sg_add_links") ||
        st.vek_sg_add_links(env->err(), &param, env->zones.get(), env->cells.get(), env->lines.get(), env->words.get(),
                            env->blobs.get(), 0) < 0)
        return run_failure(env, vek_error::RUN_LINKING, "Internal: Fail to link properly lines, words and blobs.");
    return VEK_OK;
}

// Best accuracy over the lines, their re-reading by the recurrent-network engine, or the zone
// road's choice between the line model's zones and the classic lines (then their re-reading).
int refine_lines(stt_infos* env, stt_param& param, const stt_segocr& context, stt_advance& progress, stt_imcolor& grey,
    stt_image& second)
{
    const auto& st = vek_stages();
    if (env->best_accuracy == BEST_ACCURACY_LINES) {
        vek_info(env, "Start Best accuracy processing.");
        const int status = stage_missing(env, (const void*)st.vek_dtw_lines, "best accuracy", "vek_dtw_lines")
            ? -1
            : st.vek_dtw_lines(env->err(), env->decision_control == 1 ? 0 : env->best_accuracy,
                env->best_accuracy_callback, env->best_accuracy_context, &param, second.data, second.bytes_per_row,
                env->zones.get(), env->cells.get(), env->lines.get(), env->words.get(), env->blobs.get());
        if (status != 0) {
            release_output(env);
            return vek_stage_result(env, status, vek_error::RUN_REREADING, "Internal: Fail to perform Best Accuracy.");
        }
        vek_info(env, "Finish Best accuracy processing.");
        return VEK_OK;
    }
    const bool zones = env->best_accuracy == BEST_ACCURACY_ZONES;
    const int depth = env->roviv_reprocessing ? int(env->work_depth) : 0;
    if (!zones && depth < 1)
        return VEK_OK;
    if (zones ? stage_missing(env, (const void*)st.vek_roviv_zones, "zone reading", "vek_roviv_zones")
              : stage_missing(env, (const void*)st.vek_roviv_lines, "re-reading", "vek_roviv_lines")) {
        release_output(env);
        vek_reset_entries(env);
        return VEK_FAILURE;
    }
    progress.phase = 5;
    std::string failure;
    bool stopped = false;
    try {
        common::VekProgressMonitor monitor(env->status, env->status_context, 0, 100, 5);
        if (zones) {
            st.vek_roviv_zones(env->err(), env->roviv, &param, &second, &grey, env->zones.get(), env->sides.get(),
                env->cells.get(), env->lines.get(), env->words.get(), env->blobs.get(), depth, &monitor,
                context.threads_reprocessing);
        } else {
            st.vek_roviv_lines(env->err(), env->roviv, &param, &second, &grey, env->zones.get(), env->cells.get(),
                env->lines.get(), env->words.get(), env->blobs.get(), depth, &monitor, context.threads_reprocessing);
        }
    } catch (const common::ProgressMonitorStop&) { // a stop, as in the stages before: no failure is told
        stopped = true;
    } catch (const common::KitError& e) { // the re-reading stage's own failures: no blank before their text
        failure = std::string("Internal: Fail to perform roviv reprocessing.") + e.what();
    } catch (const std::exception& e) {
        failure = std::string("Internal: Fail to perform roviv reprocessing. ") + e.what();
    } catch (...) {
        failure = "Internal: Fail to perform roviv reprocessing.";
    }
    if (!stopped && failure.empty())
        return VEK_OK;
    // The page is only part re-read: no result is left either way.
    if (!stopped)
        vek_fail(env, vek_error::RUN_REREADING, failure.c_str());
    release_output(env);
    vek_reset_entries(env);
    return stopped ? VEK_STOPPED : VEK_FAILURE;
}

// After shape matching: blob division, separation and clean-up, and the objects' logs.
int finish_blobs(stt_infos* env, stt_param& param)
{
    const auto& st = vek_stages();
    if (env->blob_cleanup && vek_divide(env) != 0)
        return run_failure_released(env, vek_error::RUN_DIVISION, nullptr);
    env->separation_done = 0;
    if (vek_separ(env) != 0)
        return run_failure_released(
            env, vek_error::RUN_SEPARATION, "Internal: Fail to separate blobs into blobs with only one character.");
    if (env->blob_cleanup && vek_cleanup(env) != 0)
        return run_failure_released(env, vek_error::RUN_BLOB_CLEANUP, nullptr);

    if (st.vek_sg_log_objects)
        st.vek_sg_log_objects(&param, env->err(), env->bitmap, env->bytes_per_row, env->zones.get(), env->cells.get(),
                              env->lines.get(), env->words.get(), env->blobs.get());
    if (st.vek_al_log_prototypes)
        st.vek_al_log_prototypes(env->err(), env->shapes);
    return VEK_OK;
}

} // namespace

int do_ocr(stt_infos* env)
{
    if (!env)
        return VEK_REFUSED;
    if (env->script == VEK_SCRIPT_ASIAN || env->script == VEK_SCRIPT_ASIAN_RNN)
        return do_asianocr(env);
    if (env->script == VEK_SCRIPT_ARABIC)
        return do_arabicocr_rnn(env);
    vek_info(env, "Start OCR processing.");
    if (const int refused = refuse_missing_inputs(env))
        return refused;
    int status = vek_binarize_for_run(env);
    if (status != 0)
        return status < 0 ? VEK_FAILURE : VEK_STOPPED;
    if (!enter_character_set(env))
        return run_failure(
            env, vek_error::RUN_CHARACTER_SET, "Internal: Fail to enter character set to OCR environment.");

    stt_segocr context;
    vek_fill_segocr(env, context, false);
    stt_segmset settings;
    stt_advance progress { env->status, env->status_context, 1, 0, 0 };
    stt_param param { &context, &settings, &progress, env->tuning };
    {
        ShapeMatching matching(env, context);
        if (!matching.start())
            return run_failure(env, vek_error::RUN_SHAPE_MATCHING, "Fail to initialize the shape matching module.");
        recognition_settings(env, settings);
        stt_imcolor grey;
        if (env->grey)
            grey = stt_imcolor { env->grey, int16_t(env->height), int16_t(env->width), int16_t(env->width),
                int16_t(env->resolution), 1, 1, 0, nullptr, nullptr, nullptr };
        grey.context = &context;
        grey.settings = &settings;
        stt_image first, second;

        if ((status = segment_and_recognise(env, param, grey, first, second)) != VEK_OK)
            return status;
        // The zone road without its choice: the line model's reading, without the decision.
        if (env->best_accuracy == BEST_ACCURACY_ZONES && !vek_stages().vek_roviv_zones)
            return VEK_OK;
        if ((status = decide_and_link(env, param)) != VEK_OK)
            return status;
        if ((status = refine_lines(env, param, context, progress, grey, second)) != VEK_OK)
            return status;
    }
    if ((status = finish_blobs(env, param)) != VEK_OK)
        return status;
    vek_info(env, "Finish OCR processing.");
    return VEK_OK;
}

VEK_EXPORT int vekOcr(stt_infos* env, void** output)
{
    try {
        if (!env)
            return VEK_REFUSED;
        if (!output) {
            vek_fail(env, vek::CODE_INVALID_PARAMETERS, "Invalid parameters.");
            return VEK_FAILURE;
        }
        env->output = output;
        int status = do_ocr(env);
        if (status != 0)
            return status;
        return vek_lockinfos(env) ? 0 : -1;
    } catch (...) {
        return VEK_FAILURE;
    }
}

VEK_EXPORT int vekFreeOutput(stt_infos* env, void* block)
{
    if (env) {
        vek_reset_entries(env);
        if (env->output && *env->output == block)
            *env->output = nullptr;
    }
    free_with_hook(block);
    return 0;
}

VEK_EXPORT int vekFreeOnlyOutput(stt_infos* env, void* block)
{
    if (env && env->output && *env->output == block)
        *env->output = nullptr;
    free_with_hook(block);
    return 0;
}

// --- Zoning ---

namespace {

bool logs_dumps(const stt_infos* env)
{
    return env->error && env->error->logger() && env->error->logger()->severityFilter() <= vek::SEV_DUMP;
}

void dump_line(const stt_infos* env, const char* text)
{
    if (env->error && env->error->logger())
        env->error->logger()->logging(0, vek::SEV_DUMP, 0, 1, text);
}

// The rectangle and the page checked, and what zoning will take told: 0, or VEK_REFUSED.
int check_zoning(stt_infos* env, uint16_t x0, uint16_t x1, uint16_t y0, uint16_t y1)
{
    if (!(x0 < x1 && y0 < y1 && x1 <= env->width && y1 <= env->height)) {
        vek_fail(env, vek_error::ZONING_INVALID_RECTANGLE, "Invalid coordinates of zone rectangle.");
        return VEK_REFUSED;
    }
    if (env->bitmap)
        vek_info(env, "Input image is binary.");
    else if (env->row_reader)
        vek_info(env, "Input image is grayscale or color.");
    else
        vek_fail(env, vek_error::ZONING_NO_INPUT_IMAGE, "Input image is missing.");
    if (env->auto_orientation)
        vek_info(env, "Auto-orientation is ON.");
    if (env->auto_alphabet)
        vek_info(env, "Auto-alphabet is ON.");
    // Orientation and alphabet detection, halftones and the graphics filter read characters: with a
    // classic script they need the OCR and decision environments.
    const bool classic = env->script == VEK_SCRIPT_CLASSIC || env->script == VEK_SCRIPT_CLASSIC_RIGHT_TO_LEFT ||
                         env->script > VEK_SCRIPT_ASIAN_RNN;
    if ((env->auto_orientation || env->auto_alphabet || env->halftone || env->graphics_filter == 2) && classic) {
        if (!env->classifier1) {
            vek_fail(env, vek_error::ZONING_NO_OCR_ENVIRONMENT, "OCR environment is missing.");
            return VEK_REFUSED;
        }
        if (!env->lexicon_set) {
            vek_fail(env, vek_error::ZONING_NO_DECISION_ENVIRONMENT, "Decision environment is missing.");
            return VEK_REFUSED;
        }
    }
    return 0;
}

// The segmentation settings of the zoning, the Asian language and the classic character set
// entered where the steps need them: 0, or the status to return.
int zoning_settings(stt_infos* env, stt_segmset& settings)
{
    const auto& st = vek_stages();
    if (env->script == VEK_SCRIPT_ASIAN) {
        int language = vek_asian_get_lang(env);
        if (language < 0) {
            vek_fail(env, vek_error::ZONING_ASIAN_LANGUAGE, "Cannot retrieve the asian language from the resource.");
            return VEK_REFUSED;
        }
        env->asian_language = int16_t(language);
    }
    vek_set_param_segmentation(env, &settings);
    settings.text_direction = env->text_direction;
    settings.auto_orientation = env->auto_orientation;
    settings.auto_alphabet = env->auto_alphabet;
    settings.inverted_text = env->inverted_text;
    if ((env->auto_orientation || env->auto_alphabet || settings.halftone || settings.graphics_filter == 2) &&
        !settings.asian && !settings.arabic && env->classifier1) {
        if (stage_missing(env, (const void*)st.nn_chset, "character set", "nn_chset") ||
            st.nn_chset(env->err(), env->classifier1, env->allowed.data()) != 0) {
            vek_fail(env, vek_error::ZONING_CHARACTER_SET,
                "Internal: Fail to enter the character set into the OCR environment");
            return VEK_FAILURE;
        }
    }
    return 0;
}

// The page analysis of the rectangle (in the binarized page's pixels) into the environment's
// zones, converted back to the input resolution and put in reading order: 0, or the status to
// return.
int analyse_page(stt_infos* env, stt_param& param, const stt_segmset& settings, int rx0, int rx1, int ry0, int ry1)
{
    const auto& st = vek_stages();
    if (vek_zn_sides_clear_all(env->zones.get(), env->sides.get(), env->cells.get(), env->squares.get(),
                               env->lines.get(), env->boxes.get()) != 0) {
        vek_fail(env, vek_error::ZONING_DELETE_ZONES, "Internal: Fail to delete the zones.");
        return VEK_FAILURE;
    }
    if (vek_zn_gshapes_clear(env->gshapes.get()) != 0) {
        vek_fail(env, vek_error::ZONING_DELETE_GSHAPES, "Internal: Fail to delete the graphical shapes (gshapes).");
        return VEK_FAILURE;
    }
    stt_image first, second;
    if (vek_despeckle_and_prepro(env, &param, &first, &second) != 0) {
        vek_reset_entries(env);
        return VEK_FAILURE;
    }
    if (!ensure(env->zones) || !ensure(env->sides) || !ensure(env->gshapes) || !ensure(env->cells) ||
        !ensure(env->squares) || !ensure(env->lines) || !ensure(env->boxes)) {
        vek_reset_entries(env);
        vek_fail(env, vek_error::NO_MEMORY, "Cannot allocate memory. Fail to setup internal objects.");
        return VEK_FAILURE;
    }
    int internal = 0, orientation = 0, alphabet = 0, status;
    if (stage_missing(env, (const void*)st.vek_zn_texts, "page analysis", "vek_zn_texts"))
        status = -1;
    else
        status = st.vek_zn_texts(env->err(), &param, &second, &first, env->colour_analysis ? env->grey : nullptr, rx0,
                                 rx1, ry0, ry1, env->zones.get(), env->sides.get(), env->gshapes.get(),
                                 env->cells.get(), env->squares.get(), env->lines.get(), env->boxes.get(), &internal,
                                 &orientation, &alphabet);
    if (status != 0) {
        vek_reset_entries(env);
        if (status < 0)
            vek_fail(env, vek_error::ZONING_PAGE_ANALYSIS, "Internal: Fail to perform Page Analysis.");
        return status;
    }
    env->orientation = int16_t(orientation);
    env->alphabet = int16_t(alphabet);
    if (stage_missing(env, (const void*)st.vek_zn_zones_in2ext, "zone conversion", "vek_zn_zones_in2ext") ||
        st.vek_zn_zones_in2ext(env->err(), env->zones.get(), env->sides.get(), env->cells.get(), env->squares.get(),
                               env->lines.get(), env->boxes.get(), env->resolution, env->input_resolution) != 0) {
        vek_reset_entries(env);
        vek_fail(env, vek_error::ZONING_ZONES_TO_INPUT_RESOLUTION,
            "Internal: Fail to convert the polygons of the zones into original resolution.");
        return VEK_FAILURE;
    }
    if (st.vek_zn_texts_order)
        st.vek_zn_texts_order(env->err(), settings.right_to_left, env->orientation, env->orientation, env->zones.get(),
                              env->sides.get(), env->gshapes.get(), second.data, second.height, second.width,
                              second.bytes_per_row, second.resolution);
    return 0;
}

} // namespace

int do_zones_rect(stt_infos* env, uint16_t x0, uint16_t x1, uint16_t y0, uint16_t y1)
{
    if (!env)
        return VEK_REFUSED;
    if (env->error)
        env->error->logging(vek::OWNER_API, vek::SEV_INFO, 0, "Start Page Analysis.");
    if (logs_dumps(env))
        dump_line(env, "<ZONE_RECT Descrption=\"Logging DO_ZONES_RECT() result\">\n");
    if (check_zoning(env, x0, x1, y0, y1) != 0)
        return VEK_REFUSED;
    vek_reset_entries(env);
    vek_reset_layouts(env);
    if (vek_set_layouts(env) != 0) {
        vek_fail(env, vek_error::NO_MEMORY, "Cannot allocate memory. Fail to setup internal objects.");
        return VEK_FAILURE;
    }
    const int binarized = do_binarize(env);
    if (binarized < 0) {
        vek_fail(env, vek_error::ZONING_BINARIZATION, "Binarization failure.");
        return binarized;
    }
    if (binarized == VEK_STOPPED)
        return VEK_STOPPED;
    char text[64];
    std::snprintf(text, sizeof text, "Resolution = %d dpi.", env->resolution);
    vek_info(env, text);
    // The rectangle in the binarized page's pixels.
    const int input = env->input_resolution ? env->input_resolution : env->resolution;
    const int rx0 = x0 * env->resolution / input, rx1 = x1 * env->resolution / input;
    const int ry0 = y0 * env->resolution / input, ry1 = y1 * env->resolution / input;
    stt_segmset settings;
    if (const int status = zoning_settings(env, settings); status != 0)
        return status;
    stt_segocr context;
    vek_fill_segocr(env, context, true);
    stt_advance progress{env->status, env->status_context, 1, 0, 0};
    stt_param param{&context, &settings, &progress, env->tuning};
    if (const int status = analyse_page(env, param, settings, rx0, rx1, ry0, ry1); status != 0)
        return status;
    vek_info(env, "Finish Page Analysis.");
    if (logs_dumps(env))
        dump_line(env, "</ZONE_RECT>\n");
    return 0;
}

int do_zones(stt_infos* env)
{
    if (!env)
        return VEK_REFUSED;
    // The whole page in the caller's pixels, also after an enlargement by binarization.
    int input = env->input_resolution ? env->input_resolution : env->resolution;
    int w = env->bitmap_owned && env->resolution ? env->width * input / env->resolution : env->width;
    int h = env->bitmap_owned && env->resolution ? env->height * input / env->resolution : env->height;
    return do_zones_rect(env, 0, uint16_t(std::min<int>(w, env->width)), 0, uint16_t(std::min<int>(h, env->height)));
}

VEK_EXPORT int vekZones(stt_infos* env)
{
    try {
        int status = do_zones(env);
        if (status != 0)
            return status;
        return vek_lock_layouts(env) == 0 ? 0 : -1;
    } catch (...) {
        return VEK_FAILURE;
    }
}

VEK_EXPORT int vekZonesRect(stt_infos* env, uint64_t x0, uint64_t x1, uint64_t y0, uint64_t y1)
{
    try {
        if (!env)
            return VEK_REFUSED;
        if (x0 > 0xFFFF || x1 > 0xFFFF || y0 > 0xFFFF || y1 > 0xFFFF) {
            vek_fail(env, vek_error::ZONING_INVALID_RECTANGLE, "Invalid coordinates of zone rectangle.");
            return VEK_REFUSED;
        }
        int status = do_zones_rect(env, uint16_t(x0), uint16_t(x1), uint16_t(y0), uint16_t(y1));
        if (status < 0)
            return status;
        return vek_lock_layouts(env) == 0 ? 0 : -1;
    } catch (...) {
        return VEK_FAILURE;
    }
}
