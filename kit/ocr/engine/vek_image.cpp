// Page input: the caller's bitmap, or grey and colour rows read through a row reader, and
// the binarization that makes the engine's own black-and-white page from them.
#include "alloc/alloc_hooks.h"
#include "image/row_bands.h"
#include "quneocr.h"
#include "vek_driver_steps.h"
#include "vek_env.h"
#include "vek_export.h"
#include "vek_stages.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t MAX_AREA = VEK_MAX_AREA;
constexpr int64_t MAX_ENLARGED_AREA = 34806377;

void invalid(const stt_infos* env, const char* text) { vek_fail(env, vek::CODE_INVALID_PARAMETERS, text); }

void new_page(stt_infos* env, uint8_t* bitmap, vek_row_reader_t reader, void* context, int kind, uint64_t width,
              uint64_t height, uint64_t bytesPerRow)
{
    vek_release_page(env);
    env->bitmap = bitmap;
    env->row_reader = reader;
    env->row_reader_context = context;
    if (kind)
        env->input_kind = int16_t(kind);
    env->width = uint16_t(width);
    env->height = uint16_t(height);
    if (bitmap)
        env->bytes_per_row = uint16_t(bytesPerRow);
    env->crop = nullptr;
    env->resolution = env->input_resolution;
    vek_reset_entries(env);
}

// A refused page also lets go of the one before it: the caller asked for another page, so the
// engine must neither read the old one behind its back (its rows may be gone) nor recognize it.
void refuse_page(stt_infos* env, const char* text)
{
    invalid(env, text);
    new_page(env, nullptr, nullptr, nullptr, 0, 0, 0, 0);
}

int set_rows(stt_infos* env, vek_row_reader_t reader, void* context, uint64_t width, uint64_t height, int kind)
{
    if (!env)
        return -3;
    if (width > 32767 || height > 32767 || width * height > MAX_AREA) {
        refuse_page(env, "Invalid parameters: beyond the maximum.");
        return -3;
    }
    new_page(env, nullptr, reader, context, kind, width, height, 0);
    return 0;
}

int add_rows(stt_infos* env, vek_row_reader_t reader, void* context, int kind)
{
    if (!env)
        return -3;
    if (!env->bitmap) {
        vek_fail(env, 0x414, "Image data is missing in the VEK environment.");
        return -1;
    }
    env->row_reader = reader;
    env->row_reader_context = context;
    env->input_kind = int16_t(kind);
    return 0;
}

// A stage that this module does not have is an internal failure, never a call through null.
template <class F>
bool have(const stt_infos* env, F f, const char* name, const char* function)
{
    if (f)
        return true;
    char text[160];
    std::snprintf(text, sizeof text, "Internal: the %s stage (%s) is not available.", name, function);
    errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, 1, text);
    return false;
}

} // namespace

VEK_EXPORT int vek_set_image(stt_infos* env, uint8_t* bitmap, uint64_t width, uint64_t height, uint64_t bytesPerRow)
{
    if (!env)
        return -3;
    if (width > 32767 || height > 32767 || bytesPerRow > 32767 || width * height > MAX_AREA) {
        refuse_page(env, "Invalid parameters: beyond the maximum.");
        return -3;
    }
    if (bytesPerRow % 4 != 0 || bytesPerRow < 4 * ((width + 31) / 32)) {
        refuse_page(env, "Invalid parameters: byte width.");
        return -3;
    }
    new_page(env, bitmap, nullptr, nullptr, 0, width, height, bytesPerRow);
    return 0;
}

VEK_EXPORT int vek_set_image_grey(stt_infos* env, vek_row_reader_t reader, void* context, uint64_t width, uint64_t height)
{
    return set_rows(env, reader, context, width, height, 1);
}

VEK_EXPORT int vek_set_image_color(stt_infos* env, vek_row_reader_t reader, void* context, uint64_t width, uint64_t height)
{
    return set_rows(env, reader, context, width, height, 3);
}

VEK_EXPORT int vek_set_image_add_grey(stt_infos* env, vek_row_reader_t reader, void* context)
{
    return add_rows(env, reader, context, 1);
}

VEK_EXPORT int vek_set_image_add_color(stt_infos* env, vek_row_reader_t reader, void* context)
{
    return add_rows(env, reader, context, 3);
}

VEK_EXPORT int vek_set_grey_or_color_image_pointer(stt_infos* env, const unsigned char* pixels)
{
    if (!env)
        return -3;
    env->imagec = stt_imagec{env->height, env->width, env->input_resolution, env->input_kind, 0, pixels};
    return 0;
}

int vek_set_image_crop(stt_infos* env, const uint8_t* crop)
{
    if (!env)
        return -3;
    if (!env->bitmap && !env->row_reader) {
        vek_fail(env, 0x414, "Image data is missing in the VEK environment.");
        return -1;
    }
    env->crop = crop;
    return 0;
}

VEK_EXPORT int vek_set_resolution(stt_infos* env, uint64_t dpi)
{
    if (!env)
        return -3;
    if (dpi < 72 || dpi > 1200) {
        invalid(env, "Invalid parameters.");
        return -3;
    }
    env->input_resolution = uint16_t(dpi);
    env->resolution = uint16_t(dpi);
    return 0;
}

int vek_blackmax(stt_infos* env, uint8_t* first, uint8_t* second)
{
    const auto& st = vek_stages();
    if (!env->grey || !have(env, st.bi_blackmax, "black level", "bi_blackmax"))
        return -1;
    st.bi_blackmax(env->grey, env->height, env->width, first, second);
    return 0;
}

namespace {

// The kinds of rows a row reader gives.
constexpr int ROWS_BGR = 2, ROWS_RGB = 3;
// Pages read below this resolution are enlarged before they are binarized, to twice it at most.
constexpr int ENLARGED_RESOLUTION = 290;
// An enlarged page's black level must reach this: a darker page is binarized as it is.
constexpr int ENLARGEABLE_BLACK = 80;

void drop_grey(stt_infos* env)
{
    free_with_hook(env->grey);
    env->grey = nullptr;
}

void drop_own_bitmap(stt_infos* env)
{
    if (!env->bitmap_owned)
        return;
    free_with_hook(env->bitmap);
    env->bitmap = nullptr;
    env->bitmap_owned = 0;
}

// The caller's answer to the binarization's advance: a stop lets go of the grey page and of the
// bitmap the engine made.
bool stopped(stt_infos* env, stt_advance& progress)
{
    if (vek_advance(&progress) >= 0)
        return false;
    drop_grey(env);
    drop_own_bitmap(env);
    return true;
}

// The smoothing of the grey conversion: the caller's value, less at low resolutions.
int smoothing_level(const stt_infos* env)
{
    if (!env->smoothing)
        return 0;
    int s = env->smooth_value;
    const int res = env->resolution;
    if (res > 200 && res < 300)
        s -= (300 - res) / 50;
    else if (res <= 200)
        s -= (3200 - 16 * res) / 50 + 2;
    if (s < 0)
        s = 0;
    return s == 0 ? 0 : std::min(s + 2, 255);
}

int read_grey(stt_infos* env)
{
    const auto& st = vek_stages();
    if (!have(env, st.vek_bi_color2grey, "grey conversion", "vek_bi_color2grey"))
        return -1;
    uint8_t* grey = nullptr;
    if (st.vek_bi_color2grey(uint8_t(smoothing_level(env)), env->row_reader, env->row_reader_context, &env->imagec,
                             env->input_kind, env->width, env->resolution, 0, env->width, 0, env->height, &grey,
                             env->binarization_threads, env->undithering == 1) != 0 ||
        !grey)
        return -1;
    env->grey = grey;
    return 0;
}

// The resolution a page read at `input` dpi is enlarged to: `target`, unless that passes the
// largest coordinate of the page records (16 bits), told as a warning.
int capped_target(const stt_infos* env, int target, int input)
{
    const int longer = std::max<int>(env->height, env->width);
    if (longer <= 0 || int64_t(target) * longer / input <= VEK_MAX_COORDINATE)
        return target;
    const int capped = int(int64_t(VEK_MAX_COORDINATE) * input / longer);
    char text[160];
    std::snprintf(text, sizeof text,
                  "Enlargement capped at %d dpi instead of %d dpi: a page of %d x %d pixels would pass the "
                  "largest coordinate (%d).",
                  capped, target, env->width, env->height, VEK_MAX_COORDINATE);
    if (env->error)
        env->error->logging(vek::OWNER_API, vek::SEV_WARNING, 0, text);
    return capped;
}

// Whether the grey page's lines are large print, tall enough at the page's own resolution that
// enlarging them gives the binarization and the recognizers nothing (a title, a poster): the
// median band of inked rows is a third of an inch or more. The rows are counted in strips an inch
// wide, so that a page a few degrees askew does not run its lines together; a band over two
// inches is a picture or a dark margin, and such a page is enlarged as any other.
bool large_print(const uint8_t* grey, int width, int height, int res)
{
    constexpr int INK = 128, LEAST_ROWS = 3, LEAST_BANDS = 3;
    if (!grey || width <= 0 || height <= 0 || res <= 0)
        return false;
    const int strip = std::max(16, res);
    std::vector<int> bands, ink(static_cast<size_t>(height), 0);
    for (int x0 = 0; x0 < width; x0 += strip) {
        const int x1 = std::min(width, x0 + strip);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = grey + size_t(y) * size_t(width);
            int n = 0;
            for (int x = x0; x < x1; ++x)
                n += row[x] < INK;
            ink[size_t(y)] = n;
        }
        // A row is inked with a hundredth of the strip's pixels.
        const int floor = std::max(2, (x1 - x0) / 100);
        for (int y = 0; y < height;) {
            if (ink[size_t(y)] < floor) {
                ++y;
                continue;
            }
            const int end = common::inked_band_end(ink, y, floor);
            if (end - y > 2 * res)
                return false;
            if (end - y >= LEAST_ROWS)
                bands.push_back(end - y);
            y = end;
        }
    }
    if (bands.size() < size_t(LEAST_BANDS))
        return false;
    std::nth_element(bands.begin(), bands.begin() + bands.size() / 2, bands.end());
    return 3 * bands[bands.size() / 2] >= res;
}

// A page of low resolution enlarged, when it is light enough, not too large and not large print:
// 0, 1 when the caller stopped the run, -1 on a failure.
int enlarge_grey(stt_infos* env, stt_advance& progress)
{
    const auto& st = vek_stages();
    const int res = env->resolution;
    if (res >= ENLARGED_RESOLUTION)
        return 0;
    const int input = env->input_resolution ? env->input_resolution : res;
    const int target = capped_target(env, res < ENLARGED_RESOLUTION / 2 ? 2 * res : ENLARGED_RESOLUTION, input);
    const int64_t nh = int64_t(target) * env->height / input;
    const int64_t nw = int64_t(target) * env->width / input;
    uint8_t first = env->brightness, second = env->brightness_derived;
    if (!(target > res && nh * nw < MAX_ENLARGED_AREA && vek_blackmax(env, &first, &second) == 0 &&
          first >= ENLARGEABLE_BLACK) ||
        large_print(env->grey, env->width, env->height, res))
        return 0;
    if (!have(env, st.vek_bicubic_grey_with_threads, "bicubic resize", "vek_bicubic_grey_with_threads"))
        return -1;
    auto* resized = static_cast<uint8_t*>(malloc_with_hook(uint64_t(std::max<int64_t>(nh * nw, 1))));
    if (!resized) {
        drop_grey(env);
        vek_fail(env, vek_error::NO_MEMORY, "Cannot allocate memory.");
        return -1;
    }
    if (st.vek_bicubic_grey_with_threads(env->grey, env->height, env->width, env->width, resized, int(nh), int(nw),
                                         int(nw), env->binarization_threads) < 0) {
        free_with_hook(resized);
        return -1;
    }
    free_with_hook(env->grey);
    env->grey = resized;
    env->resolution = uint16_t(target);
    env->height = uint16_t(nh);
    env->width = uint16_t(nw);
    return stopped(env, progress) ? 1 : 0;
}

// The grey page thresholded into the engine's own bitmap: at the caller's global level, or by the
// gradient binarization.
int threshold_grey(stt_infos* env)
{
    const auto& st = vek_stages();
    const int bytesPerRow = (env->width + 31) / 32 * 4;
    auto* bitmap = static_cast<uint8_t*>(calloc_with_hook(uint64_t(bytesPerRow) * env->height + 4, 1));
    if (!bitmap) {
        drop_grey(env);
        vek_fail(env, vek_error::NO_MEMORY, "Cannot allocate memory.");
        return -1;
    }
    int status;
    if (env->adjust_mode) {
        status = have(env, st.bi_grey_do_global, "global threshold", "bi_grey_do_global")
                     ? st.bi_grey_do_global(env->adjust_value, env->grey, env->height, env->width, bitmap)
                     : -1;
    } else {
        const bool normalized = env->gradient_normalization != 0;
        status = have(env, st.vek_bi_canny, "gradient binarization", "vek_bi_canny")
                     ? st.vek_bi_canny(env->contrast, env->contrast_derived, env->brightness, env->brightness_derived,
                                       normalized ? env->gradient_smoothing : 0,
                                       normalized ? env->gradient_normalization : 0, env->grey, env->height,
                                       env->width, bitmap, env->binarization_threads, env->debug_directory.data())
                     : -1;
    }
    if (status < 0) {
        drop_grey(env);
        free_with_hook(bitmap);
        return -1;
    }
    env->bitmap = bitmap;
    env->bitmap_owned = 1;
    env->bytes_per_row = uint16_t(bytesPerRow);
    return 0;
}

// The caller's dropout colour taken out of a colour page's bitmap.
int drop_colour(stt_infos* env)
{
    const auto& st = vek_stages();
    if (have(env, st.bi_dropout, "colour dropout", "bi_dropout") &&
        st.bi_dropout(env->dropout, env->dropout_context, env->row_reader, env->row_reader_context, env->width, 0,
                      env->width, 0, env->height, env->bitmap) >= 0)
        return 0;
    drop_grey(env);
    drop_own_bitmap(env);
    return -1;
}

} // namespace

int do_binarize(stt_infos* env)
{
    stt_advance progress{env->status, env->status_context, 1, 0, 0};
    if (!env->grey && env->row_reader) {
        if (read_grey(env) < 0)
            return -1;
        if (stopped(env, progress))
            return 1;
    }
    if (env->bitmap)
        return 0;
    if (!env->grey)
        return -1;
    if (const int status = enlarge_grey(env, progress); status != 0)
        return status;
    if (threshold_grey(env) < 0)
        return -1;
    if (stopped(env, progress))
        return 1;
    const bool colour = env->input_kind == ROWS_BGR || env->input_kind == ROWS_RGB;
    if (env->row_reader && colour && env->dropout && env->dropout_context) {
        if (drop_colour(env) < 0)
            return -1;
        if (stopped(env, progress))
            return 1;
    }
    return 0;
}

VEK_EXPORT int vek_get_image(stt_infos* env, uint8_t** bitmap, uint64_t* width, uint64_t* height, uint64_t* bytesPerRow)
{
    if (!env)
        return -3;
    if (!bitmap || !width || !height || !bytesPerRow) {
        invalid(env, "Invalid parameters.");
        return -3;
    }
    if (!env->bitmap) {
        if (!env->row_reader) {
            vek_fail(env, 0x414, "Image data is missing in the VEK environment.");
            return -1;
        }
        if (do_binarize(env) != 0) {
            errorpath(env->err(), vek::OWNER_API, vek::SEV_ERROR, 0x428);
            return -1;
        }
    }
    *bitmap = env->bitmap;
    *width = env->width;
    *height = env->height;
    *bytesPerRow = env->bytes_per_row;
    return 0;
}
