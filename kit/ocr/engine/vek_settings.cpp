// The environment's options. Integer arguments arrive as 64-bit values and are compared as
// unsigned, so a negative value counts as too large; a refused value changes nothing.
#include "quneocr.h"
#include "vek_env.h"
#include "vek_export.h"
#include "vek_stages.h"

#include <cstring>

namespace {

int refuse(const stt_infos* env, const char* text = "Invalid parameters.")
{
    vek_fail(env, vek::CODE_INVALID_PARAMETERS, text);
    return -3;
}

bool is_barcode_bit(uint64_t bit)
{
    static constexpr uint64_t BITS[] = {0x2,    0x4,    0x20,    0x40,    0x80,    0x100,    0x200,    0x400,
                                        0x1000, 0x2000, 0x4000,  0x8000,  0x10000, 0x20000,  0x400000, 0x800000};
    for (uint64_t b : BITS)
        if (b == bit)
            return true;
    return false;
}

// Stores a value of at most `max` into its field; refuses a larger one with `text`.
template <class T>
int store(stt_infos* env, T stt_infos::*field, uint64_t value, uint64_t max, const char* text = "Invalid parameters.")
{
    if (!env)
        return -3;
    if (value > max)
        return refuse(env, text);
    env->*field = T(value);
    return 0;
}

// Thread counts: from 1 to the largest 32-bit count.
int store_threads(stt_infos* env, int32_t stt_infos::*field, int64_t count)
{
    if (!env)
        return -3;
    if (count <= 0 || count > 0x7FFFFFFF)
        return refuse(env);
    env->*field = int32_t(count);
    return 0;
}

// The spacing setters: a mode 0, 1 or 2, and with mode 0 a value below `limit`.
int store_spacing(stt_infos* env, uint64_t mode, uint64_t value, uint64_t limit, const char* modeText,
                  const char* valueText, int16_t width)
{
    if (!env)
        return -3;
    if (mode > 2)
        return refuse(env, modeText);
    if (mode == 0 && value >= limit)
        return refuse(env, valueText);
    env->spacing_mode = int16_t(mode);
    env->spacing = mode == 0 ? width : int16_t(0);
    return 0;
}

} // namespace

#define ENV_OR_3 \
    if (!env)    \
        return -3;

// Binarization
VEK_EXPORT int vek_set_adjust_img(stt_infos* env, uint64_t mode, uint64_t value)
{
    ENV_OR_3
    if (uint8_t(mode) > 1)
        return refuse(env, "Invalid parameters: adjust.");
    env->adjust_mode = uint8_t(mode);
    env->adjust_value = uint8_t(value);
    return 0;
}
VEK_EXPORT int vek_set_smoothing(stt_infos* env, uint64_t flag)
{
    return store(env, &stt_infos::smoothing, uint8_t(flag), 1);
}
VEK_EXPORT int vek_set_smooth_value(stt_infos* env, uint64_t value)
{
    ENV_OR_3
    env->smooth_value = uint8_t(value);
    return 0;
}
VEK_EXPORT int vek_set_undithering(stt_infos* env, uint64_t flag)
{
    return store(env, &stt_infos::undithering, uint8_t(flag), 1);
}
VEK_EXPORT int vek_set_contrast(stt_infos* env, uint64_t value)
{
    ENV_OR_3
    env->contrast = uint8_t(value);
    env->contrast_derived = env->contrast >= 8 ? uint8_t(env->contrast - 8) : 0;
    return 0;
}
VEK_EXPORT int vek_set_brightness(stt_infos* env, uint64_t value)
{
    ENV_OR_3
    env->brightness = uint8_t(value);
    env->brightness_derived = uint8_t(env->brightness * 96 / 128);
    return 0;
}
VEK_EXPORT int vek_set_zelkpen(stt_infos* env, uint64_t flag)
{
    ENV_OR_3
    env->smooth_value = 248;
    vek_set_contrast(env, 40);
    vek_set_brightness(env, flag ? 64 : 128);
    env->pen_mode = int16_t(flag ? 1 : 0);
    env->pen = int16_t(flag);
    return 0;
}
VEK_EXPORT int vek_set_dropout(stt_infos* env, vek_dropout_t callback, void* context)
{
    ENV_OR_3
    env->dropout = callback;
    env->dropout_context = context;
    return 0;
}
VEK_EXPORT int vek_set_nb_threads_in_binarization(stt_infos* env, uint64_t count)
{
    ENV_OR_3
    if (count == 0 || count > 0x7FFFFFFF)
        return refuse(env);
    if (env->gradient_normalization) {
        if (!env->error)
            return -3;
        return refuse(env, "Invalid parameters: multi-threads is not compatible with normalize gradient magnitude.");
    }
    env->binarization_threads = int32_t(count);
    return 0;
}
VEK_EXPORT int vek_set_normalize_gradient_magnitude(stt_infos* env, uint64_t option, uint64_t smoothing)
{
    ENV_OR_3
    uint8_t o = uint8_t(option), s = uint8_t(smoothing);
    if (o > 2)
        return refuse(env, "Invalid parameters: unknown option for gradient magnitude normalization.");
    if (o == 0 && s != 0)
        return refuse(env, "Invalid parameters: internal smoothing cannot be enabled without gradient magnitude normalization.");
    if (env->binarization_threads > 1) {
        if (!env->error)
            return -3;
        return refuse(env, "Invalid parameters: normalize gradient magnitude is not compatible with multi-threads.");
    }
    env->gradient_normalization = o;
    env->gradient_smoothing = s;
    return 0;
}
int vek_set_web_banner(stt_infos* env, uint64_t flag)
{
    ENV_OR_3
    if (flag > 1)
        return refuse(env);
    env->web_banner = uint8_t(flag);
    return 0;
}

// Page analysis and segmentation
#define VEK_FLAG(name, field, max)                                                                             \
    VEK_EXPORT int name(stt_infos* env, uint64_t value) { return store(env, &stt_infos::field, value, max); }
#define VEK_BYTE(name, field)                            \
    VEK_EXPORT int name(stt_infos* env, uint64_t value)  \
    {                                                    \
        ENV_OR_3                                         \
        env->field = uint8_t(value);                     \
        return 0;                                        \
    }

VEK_FLAG(vek_set_page_analysis_color, colour_analysis, 1)
VEK_BYTE(vek_set_detect_photos, detect_photos)
VEK_BYTE(vek_set_page_analysis_favors_images_over_text, favour_images)
VEK_FLAG(vek_set_force_one_text_zone, one_text_zone, 1)
VEK_FLAG(vek_set_rawseg, raw_segmentation, 2)
VEK_FLAG(vek_set_gr_filter, graphics_filter, 2)
VEK_FLAG(vek_set_adapt_to_isolated_pixels, isolated_pixels, 1)
VEK_FLAG(vek_set_halftone, halftone, 1)
VEK_FLAG(vek_set_interrupted_lines, interrupted_lines, 1)
VEK_FLAG(vek_set_camera_picture, camera_picture, 2)
VEK_FLAG(vek_set_soft_letters, soft_letters, 1)
VEK_FLAG(vek_set_small_text, small_text, 1)
VEK_BYTE(vek_set_debug_segmentation, debug_segmentation)

VEK_EXPORT int vek_set_underscore(stt_infos* env, uint64_t value)
{
    ENV_OR_3
    env->underscore = int16_t(value);
    return 0;
}
VEK_EXPORT int vek_set_box_hmax(stt_infos* env, uint64_t value)
{
    ENV_OR_3
    env->box_hmax = int16_t(value > 256 ? 256 : value);
    return 0;
}
VEK_EXPORT int vek_set_line_hmax(stt_infos* env, uint64_t value)
{
    ENV_OR_3
    env->line_hmax = int16_t(value > 324 ? 324 : value);
    return 0;
}

// Barcodes
VEK_EXPORT int vek_reset_barcode(stt_infos* env)
{
    ENV_OR_3
    env->barcode_masks[0] = env->barcode_masks[1] = env->barcode_masks[2] = 0;
    return 0;
}
VEK_EXPORT int vek_set_barcode(stt_infos* env, uint64_t mask)
{
    ENV_OR_3
    env->barcode_masks[0] = mask;
    env->barcode_masks[1] = env->barcode_masks[2] = mask & ~uint64_t(0x7FFFFF);
    return 0;
}
VEK_EXPORT int vek_add_barcode(stt_infos* env, uint64_t bit, uint64_t checksum, uint64_t checksum2)
{
    ENV_OR_3
    if (!is_barcode_bit(bit))
        return refuse(env, "Invalid parameters: barcode.");
    env->barcode_masks[0] |= bit;
    env->barcode_masks[1] = checksum ? env->barcode_masks[1] | bit : env->barcode_masks[1] & ~bit;
    env->barcode_masks[2] = checksum2 ? env->barcode_masks[2] | bit : env->barcode_masks[2] & ~bit;
    return 0;
}
VEK_EXPORT int vek_clear_barcode(stt_infos* env, uint64_t bit)
{
    ENV_OR_3
    if (!is_barcode_bit(bit))
        return refuse(env);
    env->barcode_masks[0] &= ~bit;
    return 0;
}
VEK_EXPORT int vek_set_barcode_framework_dir(stt_infos* env, const char* directory)
{
    ENV_OR_3
    env->barcode_directory = directory;
    return 0;
}

// Debugging: the path is copied into the environment's 260-byte buffer, never past it.
VEK_EXPORT int vek_set_debug_directory(stt_infos* env, const char* path)
{
    ENV_OR_3
    size_t n = path ? strnlen(path, VEK_DEBUG_DIRECTORY) : 0;
    if (n >= size_t(VEK_DEBUG_DIRECTORY))
        return refuse(env);
    std::memcpy(env->debug_directory.data(), path ? path : "", n);
    env->debug_directory[n] = 0;
    return 0;
}

// Output and post-recognition steps
VEK_EXPORT int vek_set_output_retn(stt_infos* env, void** output)
{
    ENV_OR_3
    env->output = output;
    if (!output)
        return refuse(env);
    return 0;
}
int vek_get_output_retn(stt_infos* env, void** out)
{
    ENV_OR_3
    if (!env->output || !*env->output) {
        errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, 0x40F);
        return -1;
    }
    *out = *env->output;
    return 0;
}
VEK_FLAG(vek_set_separ, separation, 1)
VEK_FLAG(vek_set_blob_cleanup, blob_cleanup, 1)
VEK_FLAG(vek_set_format_keeptableaders, keep_tab_leaders, 1)
VEK_FLAG(vek_set_format_color, format_colour, 1)

// Recognition
VEK_EXPORT int vek_set_spacing(stt_infos* env, uint64_t mode, uint64_t pitch)
{
    return store_spacing(env, mode, pitch, 256, "Invalid parameters. spacing", "Invalid parameters. pitch",
                         int16_t(pitch && pitch < 256 ? 2400 / pitch : 0));
}
VEK_EXPORT int vek_set_spacing_w(stt_infos* env, uint64_t mode, uint64_t width)
{
    return store_spacing(env, mode, width, 4096, "Invalid parameters: spacing.", "Invalid parameters: pitch.",
                         int16_t(width < 4096 ? width * 8 : 0));
}
VEK_EXPORT int vek_set_text_type(stt_infos* env, uint64_t type)
{
    return store(env, &stt_infos::text_type, type, 255, "Invalid parameters: text type.");
}
VEK_EXPORT int vek_set_text_type2(stt_infos* env, uint64_t type)
{
    return store(env, &stt_infos::text_type2, type, 255, "Invalid parameters: text type.");
}
VEK_EXPORT int vek_set_deci_ctrl(stt_infos* env, uint64_t flag)
{
    return store(env, &stt_infos::decision_control, flag, 1, "Invalid parameters: rlearn.");
}
int vek_set_ocr_reject_level(stt_infos* env, uint64_t level, uint64_t dlevel)
{
    ENV_OR_3
    if (level >= 256)
        return refuse(env, "Invalid parameters: reject level.");
    if (dlevel >= 256)
        return refuse(env, "Invalid parameters: reject_dlevel.");
    env->reject_level = int16_t(level);
    env->reject_dlevel = int16_t(dlevel);
    return 0;
}
VEK_EXPORT int vek_set_interactive_verification(stt_infos* env, void* context, vek_verify_t callback)
{
    ENV_OR_3
    env->verify_context = context;
    env->verify = callback;
    return 0;
}
VEK_EXPORT int vek_set_reco_verify(stt_infos* env)
{
    ENV_OR_3
    env->verify = nullptr;
    return 0;
}
VEK_FLAG(vek_set_script, script, 4)
// The older name of the script setter, kept inside the module only.
extern "C" int vek_set_asian(stt_infos* env, uint64_t value) { return vek_set_script(env, value); }
VEK_EXPORT int vek_set_work_depth(stt_infos* env, uint64_t depth)
{
    ENV_OR_3
    if (depth > 100 && depth != 1000)
        return refuse(env);
    env->work_depth = int16_t(depth);
    return 0;
}
VEK_EXPORT int vek_set_best_accuracy(stt_infos* env, uint64_t mode)
{
    ENV_OR_3
    if (mode > 2)
        return refuse(env);
    if (mode == 1 && env->roviv_reprocessing)
        return refuse(env, "Can not set best accuracy and roviv at the same time.");
    env->best_accuracy = int16_t(mode);
    return 0;
}
VEK_EXPORT int vek_set_best_accuracy_callback(stt_infos* env, vek_best_accuracy_t callback, void* context)
{
    ENV_OR_3
    env->best_accuracy_callback = callback;
    env->best_accuracy_context = context;
    return 0;
}
VEK_EXPORT int vek_set_roviv_reprocessing(stt_infos* env, uint64_t flag)
{
    ENV_OR_3
    if (flag > 1)
        return refuse(env);
    if (flag == 1 && env->best_accuracy == 1)
        return refuse(env, "Can not set best accuracy and roviv at the same time.");
    env->roviv_reprocessing = int16_t(flag);
    return 0;
}

// Character set
VEK_EXPORT int vek_set_limit_charset(stt_infos* env, const uint16_t* units)
{
    ENV_OR_3
    if (!units)
        return refuse(env);
    if (vek_set_char(env, reinterpret_cast<const char16_t*>(units)) != 0) {
        errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, 0x425);
        return -1;
    }
    return 0;
}
VEK_EXPORT int vek_set_full_charset(stt_infos* env)
{
    ENV_OR_3
    if (vek_set_char(env, nullptr) != 0) {
        errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, 0x425);
        return -1;
    }
    return 0;
}
int vek_add_char(stt_infos* env, const char16_t* list)
{
    if (!env || !list)
        return -1;
    for (; *list; ++list)
        if (*list < VEK_CHARSET_SIZE)
            env->allowed[*list] = 1;
    return 0;
}

// Threads and sub-engine switches
VEK_EXPORT int vek_set_nb_threads_in_ocr(stt_infos* env, uint64_t count)
{
    return store_threads(env, &stt_infos::threads_ocr, count > 0x7FFFFFFF ? -1 : int64_t(count));
}
VEK_EXPORT int vek_set_nb_threads_in_ocr_decision_module(stt_infos* env, uint64_t count)
{
    return store_threads(env, &stt_infos::threads_decision, count > 0x7FFFFFFF ? -1 : int64_t(count));
}
VEK_EXPORT int vek_set_nb_threads_in_roviv_reprocessing(stt_infos* env, int32_t count)
{
    return store_threads(env, &stt_infos::threads_reprocessing, count);
}
VEK_EXPORT int vek_set_nb_threads_in_alphabet_and_orientation(stt_infos* env, int32_t count)
{
    return store_threads(env, &stt_infos::threads_alphabet, count);
}
VEK_BYTE(vek_set_debug_roviv_postprocessing, debug_roviv_post)
VEK_BYTE(vek_set_debug_roviv, debug_roviv)

// Logging
VEK_EXPORT int vek_set_log(void* handle) { return handle ? 0 : -3; }
VEK_EXPORT int vek_set_logger(stt_infos* env, int64_t severity, int64_t flags, int64_t verbosity)
{
    ENV_OR_3
    if (!env->error || !env->error->logger())
        return -1;
    if (env->error->logger()->setFilter(int(severity), int(flags), int(verbosity)) != 1)
        return refuse(env);
    return 0;
}

// Layout options
VEK_EXPORT int vek_set_inverted_text(stt_infos* env, uint64_t value)
{
    ENV_OR_3
    if (value != 0 && value != 3)
        return refuse(env, "Invalid parameters");
    env->inverted_text = int16_t(value);
    return 0;
}
VEK_FLAG(vek_set_text_direction, text_direction, 2)
VEK_FLAG(vek_set_auto_orientation, auto_orientation, 1)
VEK_FLAG(vek_set_auto_alphabet, auto_alphabet, 1)
VEK_EXPORT int vek_get_orientation(stt_infos* env, int64_t* out)
{
    ENV_OR_3
    if (!out)
        return refuse(env);
    *out = env->orientation;
    return 0;
}
VEK_EXPORT int vek_set_orientation(stt_infos* env, uint64_t value)
{
    ENV_OR_3
    env->orientation = int16_t(uint16_t(value));
    return 0;
}
VEK_EXPORT int vek_get_alphabet(stt_infos* env, int64_t* out)
{
    ENV_OR_3
    if (!out)
        return refuse(env);
    *out = env->alphabet;
    return 0;
}
VEK_EXPORT int vek_set_alphabet(stt_infos* env, uint64_t value)
{
    ENV_OR_3
    env->alphabet = int16_t(uint16_t(value));
    return 0;
}
