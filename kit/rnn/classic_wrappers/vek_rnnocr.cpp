#include "vek_rnnocr.h"

#include "alloc/alloc_hooks.h"
#include "base/basic_exception.h"
#include "base/guarded.h"
#include "binarize.h"
#include "biparam.h"
#include "cleanup.h"
#include "image/page_checks.h"
#include "resample.h"
#include "sg_pools.h"
#include "text/AllFontMetrics.h"
#include "vek_stages.h"

#include <boost/shared_ptr.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>


namespace
{

constexpr int kRefused = -1;
constexpr int kTruncatedText = -10021;
constexpr int kDefaultResolution = 300;
using common::bitonal_fits;
using common::guarded;
using common::page_fits;
using common::zone_fits;

// ---- the injected pre-processing functions: the module's own code behind the checks the
// pre-processing module makes on a caller's geometry ------------------------------------------

int32_t gradl_do(stt_biparam* p, void* context, int32_t type, int32_t width, int32_t x0, int32_t x1, int32_t y0,
    int32_t y1, unsigned char* bitmap)
{
    if (!p || !bitmap || !zone_fits(width, x0, x1, y0, y1))
        return kRefused;
    return guarded(kRefused,
        [&] { return vek_bi_gradl_do(p, context, type, width, kDefaultResolution, x0, x1, y0, y1, bitmap); });
}

int32_t gradl_do_with_resolution(stt_biparam* p, void* context, int32_t type, int32_t height, int32_t width,
    int32_t resolution, unsigned char* bitmap)
{
    if (!p || !bitmap || !zone_fits(width, 0, width, 0, height))
        return kRefused;
    return guarded(
        kRefused, [&] { return vek_bi_gradl_do_with_resolution(p, context, type, height, width, resolution, bitmap); });
}

stt_biparam* bi_setup(prepro_row_callback reader)
{
    return guarded(static_cast<stt_biparam*>(nullptr), [&] { return vek_bi_setup(reader); });
}

int32_t bi_upset(stt_biparam* p)
{
    return p ? guarded(kRefused, [&] { return vek_bi_upset(p); }) : kRefused;
}

#define VEK_BI_SETTER(name, type)                                                                                      \
    int32_t bi_set_##name(stt_biparam* p, type v)                                                                      \
    {                                                                                                                  \
        return p ? guarded(kRefused, [&] { return vek_bi_set_##name(p, v); }) : kRefused;                              \
    }
VEK_BI_SETTER(thresh, uint8_t)
VEK_BI_SETTER(smooth, uint8_t)
VEK_BI_SETTER(contrast, uint8_t)
VEK_BI_SETTER(undithering, bool)
VEK_BI_SETTER(normalize_magnitude, uint8_t)
VEK_BI_SETTER(internal_gaussian_smoothing, bool)
#undef VEK_BI_SETTER

int32_t bi_set_debug_folder(stt_biparam* p, const char* folder)
{
    return p && folder ? guarded(kRefused, [&] { return vek_bi_set_debug_folder(p, folder); }) : kRefused;
}

int32_t despeckl_c_mem(unsigned char* bitmap, int32_t height, int32_t width, int32_t bpl, int32_t speck, int32_t d)
{
    if (!common::despeckle_page_fits(bitmap, height, width, bpl))
        return kRefused;
    return guarded(kRefused, [&] { return vek_despeckl_c_mem(bitmap, height, width, bpl, speck, d); });
}

int32_t despeckl_mem(unsigned char* bitmap, int32_t height, int32_t width, int32_t bpl, int32_t speck)
{
    if (!common::despeckle_page_fits(bitmap, height, width, bpl))
        return kRefused;
    return guarded(kRefused, [&] { return vek_despeckl_mem(bitmap, height, width, bpl, speck); });
}

int32_t despeckl_selective(unsigned char* bitmap, int32_t height, int32_t width, int32_t bpl, int32_t resolution,
    int32_t limit, int32_t density)
{
    if (!common::despeckle_page_fits(bitmap, height, width, bpl) || resolution <= 0 || density < 0)
        return kRefused;
    // No window has two transitions per pixel: densities from 300 on mark nothing, as 300 does.
    const int bounded = std::min(density, 300);
    return guarded(
        kRefused, [&] { return vek_despeckl_selective(bitmap, height, width, bpl, resolution, limit, bounded); });
}

// The context of the pre-processing table and the module's own record have the same fields.
static_assert(sizeof(stt_lrmcontext) == sizeof(stt_lrm));

stt_lrmcontext* lrm_init_mem(unsigned char* pixels, int32_t height, int32_t width, int32_t bpl)
{
    if (!pixels || height < 0 || !bitonal_fits(height, width, bpl))
        return nullptr;
    return guarded(static_cast<stt_lrmcontext*>(nullptr), [&] {
        return reinterpret_cast<stt_lrmcontext*>(
            vek_lrm_init_mem(pixels, unsigned(height), unsigned(width), unsigned(bpl)));
    });
}

int32_t lrm_do_horz(stt_lrmcontext* r)
{
    return vek_lrm_context_fits(reinterpret_cast<const stt_lrm*>(r))
        ? guarded(kRefused, [&] { return vek_lrm_do_horz(reinterpret_cast<stt_lrm*>(r)); })
        : kRefused;
}
int32_t lrm_do_vert(stt_lrmcontext* r)
{
    return vek_lrm_context_fits(reinterpret_cast<const stt_lrm*>(r))
        ? guarded(kRefused, [&] { return vek_lrm_do_vert(reinterpret_cast<stt_lrm*>(r)); })
        : kRefused;
}
int32_t lrm_exit(stt_lrmcontext* r)
{
    return r ? guarded(kRefused, [&] { return vek_lrm_exit(reinterpret_cast<stt_lrm*>(r)); }) : kRefused;
}

#define VEK_SCALING(name, kind)                                                                                        \
    int32_t name(unsigned char* src, int32_t src_h, int32_t src_w, int32_t src_bpl, unsigned char* dst, int32_t dst_h, \
        int32_t dst_w, int32_t dst_bpl)                                                                                \
    {                                                                                                                  \
        if (!common::scaling_fits(kind, src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl))                       \
            return kRefused;                                                                                           \
        return guarded(kRefused, [&] { return vek_##name(src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl); });  \
    }
VEK_SCALING(bilinear_bitonal, common::ScaledPixels::Bitonal)
VEK_SCALING(bicubic_bitonal, common::ScaledPixels::Bitonal)
VEK_SCALING(bilinear_grey, common::ScaledPixels::Grey)
VEK_SCALING(bicubic_grey, common::ScaledPixels::Grey)
VEK_SCALING(bilinear_rgb, common::ScaledPixels::Rgb)
VEK_SCALING(bicubic_rgb, common::ScaledPixels::Rgb)
#undef VEK_SCALING

// ---- progress ---------------------------------------------------------------------------------

// The classic monitor as the flat interface's callback: it takes the phase and current x 100 /
// end percent, and never asks to stop.
int progress_bridge(void* context, int phase, int current, int end)
{
    auto* monitor = static_cast<progress_monitor*>(context);
    if (monitor)
        vek_advance_backward_compatibility(monitor, phase, current, end);
    return 0;
}

// The integer rectangle as the flat interface's region, brought inside the page: the engine
// never sees a side outside it. False when nothing of the page is left inside it.
bool region_inside(int width, int height, int left, int right, int top, int bottom, roviv_box& box)
{
    if (width <= 0 || height <= 0)
        return false;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    if (left >= right || top >= bottom)
        return false;
    box = { double(left), double(right), double(top), double(bottom) };
    return true;
}

// Truncation toward zero into an int; a value outside the int range or not a number is refused.
bool to_int(double v, int& out)
{
    if (!std::isfinite(v) || v <= double(std::numeric_limits<int>::min()) - 1.0
        || v >= double(std::numeric_limits<int>::max()) + 1.0)
        return false;
    out = int(std::trunc(v));
    return true;
}

template <int (*Get)(roviv_ocr_result*, int, roviv_box*)>
int bbox(roviv_ocr_result* result, int id, int* left, int* right, int* top, int* bottom)
{
    if (!left || !right || !top || !bottom)
        return kRefused;
    roviv_box box {};
    const int status = Get(result, id, &box);
    if (status != 0)
        return status;
    int l = 0, r = 0, t = 0, b = 0;
    if (!to_int(box.left, l) || !to_int(box.right, r) || !to_int(box.top, t) || !to_int(box.bottom, b))
        return kRefused;
    *left = l, *right = r, *top = t, *bottom = b;
    return 0;
}

} // namespace

prepro_functions vek_rnnocr_prepro_table()
{
    prepro_functions t {};
    t.bi_setup = bi_setup;
    t.bi_set_thresh = bi_set_thresh;
    t.bi_set_smooth = bi_set_smooth;
    t.bi_set_contrast = bi_set_contrast;
    t.bi_set_undithering = bi_set_undithering;
    t.bi_set_normalize_magnitude = bi_set_normalize_magnitude;
    t.bi_set_internal_gaussian_smoothing = bi_set_internal_gaussian_smoothing;
    t.bi_set_debug_folder = bi_set_debug_folder;
    t.bi_gradl_do = gradl_do;
    t.bi_gradl_do_with_resolution = gradl_do_with_resolution;
    t.bi_upset = bi_upset;
    t.despeckl_c_mem = despeckl_c_mem;
    t.despeckl_mem = despeckl_mem;
    t.despeckl_selective = despeckl_selective;
    t.lrm_init_mem = lrm_init_mem;
    t.lrm_do_horz = lrm_do_horz;
    t.lrm_do_vert = lrm_do_vert;
    t.lrm_exit = lrm_exit;
    t.bilinear_bitonal = bilinear_bitonal;
    t.bicubic_bitonal = bicubic_bitonal;
    t.bilinear_grey = bilinear_grey;
    t.bicubic_grey = bicubic_grey;
    t.bilinear_rgb = bilinear_rgb;
    t.bicubic_rgb = bicubic_rgb;
    return t;
}

int vek_rnnocr_set_prepro()
{
    const prepro_functions table = vek_rnnocr_prepro_table();
    const int status = roviv_set_prepro(&table);
    return status < 0 ? status : 0;
}

int vek_rnnocr_load(roviv_engine** engine, const char* model, const char* const* first_path,
    const char* const* last_path, roviv_ressources_manager* manager)
{
    const int status = vek_rnnocr_set_prepro();
    if (status < 0) {
        if (engine)
            *engine = nullptr;
        return status;
    }
    return roviv_create_engine(engine, model, first_path, last_path, manager);
}

int vek_rnnocr_close(roviv_engine* engine)
{
    roviv_close(engine);
    return 0;
}

int vek_rnnocr_read(roviv_engine* engine, roviv_ocr_result* result, unsigned char* grey, unsigned char* binary,
    int width, int height, int binary_row_bytes, int x_res, int y_res, progress_monitor* monitor)
{
    const roviv_box region { 0.0, double(width), 0.0, double(height) };
    return roviv_read(engine, result, binary, grey, width, height, binary_row_bytes, 2, x_res, y_res, &region,
        monitor ? progress_bridge : nullptr, monitor, 0, 100);
}

int vek_rnnocr_read(roviv_engine* engine, roviv_ocr_result* result, unsigned char* page, int width, int height,
    int row_bytes, int type, int x_res, int y_res, int left, int right, int top, int bottom, progress_monitor* monitor)
{
    if (type < 1 || type > 3)
        return kRefused;
    roviv_box region {};
    if (!region_inside(width, height, left, right, top, bottom, region))
        return kRefused;
    const roviv_progress_callback callback = monitor ? progress_bridge : nullptr;
    if (type == 1)
        return roviv_read(engine, result, page, nullptr, width, height, row_bytes, 2, x_res, y_res, &region, callback,
            monitor, 0, 100);
    // The flat interface takes grey and colour rows packed: rows of another length are packed
    // here, and rows shorter than the width are refused rather than read past.
    const int64_t packed = int64_t(width) * (type == 3 ? 3 : 1);
    if (!page || row_bytes < packed || !page_fits(height, packed, row_bytes))
        return kRefused;
    std::vector<unsigned char> rows;
    if (row_bytes != packed) {
        try {
            rows.resize(size_t(packed) * size_t(height));
        } catch (...) {
            return kRefused;
        }
        for (int y = 0; y < height; ++y)
            std::memcpy(rows.data() + size_t(y) * size_t(packed), page + size_t(y) * size_t(row_bytes), size_t(packed));
        page = rows.data();
    }
    return roviv_read(engine, result, nullptr, page, width, height, int(packed), type, x_res, y_res, &region,
        callback, monitor, 0, 100);
}

int vek_rnnocr_read_one_line(roviv_engine* engine, roviv_ocr_result* result, unsigned char* binary,
    unsigned char* grey, int width, int height, int row_bytes, int x_res, int y_res, progress_monitor*)
{
    return roviv_read_one_line(
        engine, result, binary, grey, width, height, row_bytes, x_res, y_res, nullptr, nullptr, nullptr, 0, 100);
}

int vek_rnnocr_read_one_line_with_box(roviv_engine* engine, roviv_ocr_result* result, unsigned char* binary,
    unsigned char* grey, int width, int height, int row_bytes, int x_res, int y_res, int left, int right, int top,
    int bottom, progress_monitor* monitor)
{
    roviv_box region {};
    if (!region_inside(width, height, left, right, top, bottom, region))
        return kRefused;
    return roviv_read_one_line(engine, result, binary, grey, width, height, row_bytes, x_res, y_res, &region,
        monitor ? progress_bridge : nullptr, monitor, 0, 100);
}

int vek_rnnocr_get_bbox_line(roviv_ocr_result* result, int id, int* left, int* right, int* top, int* bottom)
{
    return bbox<roviv_get_bbox_line>(result, id, left, right, top, bottom);
}
int vek_rnnocr_get_bbox_word(roviv_ocr_result* result, int id, int* left, int* right, int* top, int* bottom)
{
    return bbox<roviv_get_bbox_word>(result, id, left, right, top, bottom);
}
int vek_rnnocr_get_bbox_blob(roviv_ocr_result* result, int id, int* left, int* right, int* top, int* bottom)
{
    return bbox<roviv_get_bbox_blob>(result, id, left, right, top, bottom);
}

int vek_rnnocr_is_this_language_set(roviv_engine* engine, int language)
{
    const int n = roviv_get_nb_languages(engine);
    for (int i = 0; i < n; ++i)
        if (roviv_get_nth_language(engine, i) == language)
            return 1;
    return 0;
}

int vek_rnnocr_set_languages(roviv_engine* engine, const int* languages, int count)
{
    return roviv_set_languages(engine, languages, count);
}

int vek_rnnocr_set_latin_reprocessing(roviv_engine* engine, int on)
{
    roviv_set_latin_reprocessing(engine, on);
    return 0;
}

int vek_rnnocr_set_vek_engine_for_reprocessing(roviv_engine* engine, stt_infos* env)
{
    // The engine copies the table.
    VEK_functions table {};
    vek_set_vek_functions(&table, nullptr);
    return roviv_set_vek_engine_reprocessing(engine, env, &table);
}

int vek_rnnocr_set_character_set(roviv_engine* engine, const char16_t* characters)
{
    try {
        std::wstring text;
        if (characters)
            for (const char16_t* c = characters; *c; ++c)
                text += wchar_t(*c);
        return roviv_set_character_set(engine, text.c_str());
    } catch (...) {
        return kRefused;
    }
}


int split_file_path(const char* path, char** directory, char** file_name)
{
    if (!path || !directory || !file_name)
        return kRefused;
    const char* cut = search_last_occurence(path, "/\\");
    const size_t length = std::strlen(path);
    const size_t head = cut ? size_t(cut - path) + 1 : 0;
    auto* dir = static_cast<char*>(malloc_with_hook(head + 1));
    if (!dir)
        return kRefused;
    auto* name = static_cast<char*>(malloc_with_hook(length - head + 1));
    if (!name) {
        free_with_hook(dir);
        return kRefused;
    }
    std::memcpy(dir, path, head);
    dir[head] = 0;
    std::memcpy(name, path + head, length - head);
    name[length - head] = 0;
    *directory = dir;
    *file_name = name;
    return 0;
}

const char* search_last_occurence(const char* text, const char* set)
{
    if (!text || !set)
        return nullptr;
    const char* found = nullptr;
    for (const char* p = text; *p; ++p)
        if (std::strchr(set, *p))
            found = p;
    return found;
}

int file_exists(const char* path)
{
    struct stat info {};
    return path && ::stat(path, &info) == 0 ? 1 : 0;
}

// ---- Arabic zones -----------------------------------------------------------------------------------

int vek_arabicocr_load(roviv_engine** engine, const char* model, const char* const* first_path,
    const char* const* last_path, roviv_ressources_manager* manager)
{
    const int status = vek_rnnocr_load(engine, model, first_path, last_path, manager);
    if (status == 0)
        return 0;
    const char* why = engine && *engine ? roviv_get_last_error(*engine) : nullptr;
    throw common::KitError(std::string("Couldn't load rnn engine.") + (why && *why ? std::string(" ") + why : std::string()));
}

int vek_arabicocr_do(roviv_engine* engine, unsigned char* bitmap, int height, int bytes_per_row, int left, int right,
    roviv_ocr_result* result)
{
    if (bytes_per_row <= 0 || bytes_per_row > (1 << 26))
        return kRefused;
    return vek_rnnocr_read(engine, result, bitmap, 8 * bytes_per_row, height, bytes_per_row, 1, kDefaultResolution,
        kDefaultResolution, left, right, 0, height - 1, nullptr);
}

int vek_arabicocr_score(roviv_ocr_result* result, int* count, int* sum)
{
    if (!count || !sum)
        return kRefused;
    *count = 0;
    *sum = 0;
    const int page = roviv_get_first_page(result);
    const int zone = page < 0 ? -1 : roviv_get_first_text_zone(result, page);
    // Bounded walks: a result's chains end, but the count must not run past the int range.
    int steps = 0;
    for (int l = zone < 0 ? -1 : roviv_get_first_line(result, zone); l >= 0 && steps < (1 << 24);
         l = roviv_get_next_line(result, l))
        for (int w = roviv_get_first_word(result, l); w >= 0 && steps < (1 << 24); w = roviv_get_next_word(result, w))
            for (int b = roviv_get_first_blob(result, w); b >= 0 && steps < (1 << 24);
                 b = roviv_get_next_blob(result, b), ++steps) {
                double p = 0;
                roviv_get_blob_local_proba(result, b, &p);
                p = std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0;
                *count += 1;
                *sum += int((1.0 - p) * 255.0);
            }
    return 0;
}

// ---- the stage table's entries ------------------------------------------------------------------

namespace
{

int stage_load(roviv_engine** engine, const std::string& description, const std::vector<std::string>& folders)
{
    std::vector<const char*> paths;
    paths.reserve(folders.size());
    for (const std::string& f : folders)
        paths.push_back(f.c_str());
    return vek_rnnocr_load(
        engine, description.c_str(), paths.data(), paths.data() + paths.size(), nullptr);
}

roviv_engine* stage_clone(roviv_engine* engine)
{
    roviv_engine* copy = nullptr;
    return roviv_clone_engine(engine, &copy) == 0 ? copy : nullptr;
}

void stage_close(roviv_engine* engine) { roviv_close(engine); }

int stage_font_metrics(roviv_engine* engine, std::shared_ptr<common::AllFontMetrics> metrics)
{
    try {
        // The engine keeps a share of the environment's metrics.
        const boost::shared_ptr<common::AllFontMetrics> shared(metrics.get(), [keep = metrics](auto*) {});
        return roviv_set_font_metrics(engine, &shared);
    } catch (...) {
        return kRefused;
    }
}

void stage_debug_mode(roviv_engine* engine, int on) { roviv_set_debug_mode(engine, on); }

auto* holder(void* result) { return static_cast<roviv_ocr_result*>(result); }

void* reader_create() { return roviv_create_ocr_result(); }
void reader_delete(void* result) { roviv_delete_ocr_result(holder(result)); }
int reader_read(roviv_engine* engine, void* result, const uint8_t* grey, const uint8_t* bitmap, int width, int height,
    int bytes_per_row, int xdpi, int ydpi)
{
    return vek_rnnocr_read(engine, holder(result), const_cast<uint8_t*>(grey), const_cast<uint8_t*>(bitmap), width,
        height, bytes_per_row, xdpi, ydpi, nullptr);
}
int reader_read_one_line(roviv_engine* engine, void* result, const uint8_t* bitmap, const uint8_t* grey, int width,
    int height, int bytes_per_row, int xdpi, int ydpi)
{
    return vek_rnnocr_read_one_line(engine, holder(result), const_cast<uint8_t*>(bitmap), const_cast<uint8_t*>(grey),
        width, height, bytes_per_row, xdpi, ydpi, nullptr);
}
int reader_set_line_regions(roviv_engine* engine, const vek_rect* regions, int count)
{
    if (count < 0 || (count > 0 && !regions))
        return kRefused;
    std::vector<roviv_box> boxes;
    for (int i = 0; i < count; ++i)
        boxes.push_back({ double(regions[i].x0), double(regions[i].x1), double(regions[i].y0), double(regions[i].y1) });
    return roviv_set_line_regions(engine, boxes.data(), count);
}
int reader_first_page(void* r) { return roviv_get_first_page(holder(r)); }
int reader_first_text_zone(void* r, int page) { return roviv_get_first_text_zone(holder(r), page); }
int reader_first_line(void* r, int zone) { return roviv_get_first_line(holder(r), zone); }
int reader_next_line(void* r, int line) { return roviv_get_next_line(holder(r), line); }
int reader_first_word(void* r, int line) { return roviv_get_first_word(holder(r), line); }
int reader_next_word(void* r, int word) { return roviv_get_next_word(holder(r), word); }
int reader_first_blob(void* r, int word) { return roviv_get_first_blob(holder(r), word); }
int reader_next_blob(void* r, int blob) { return roviv_get_next_blob(holder(r), blob); }
void reader_line_box(void* r, int line, int* x0, int* x1, int* y0, int* y1)
{
    vek_rnnocr_get_bbox_line(holder(r), line, x0, x1, y0, y1);
}
void reader_blob_box(void* r, int blob, int* x0, int* x1, int* y0, int* y1)
{
    vek_rnnocr_get_bbox_blob(holder(r), blob, x0, x1, y0, y1);
}
void reader_blob_value(void* r, int blob, wchar_t* text, int room)
{
    // A truncated text is still written; any other refusal leaves no text.
    const int status = roviv_get_blob_value(holder(r), blob, text, room);
    if (status != 0 && status != kTruncatedText && text && room > 0)
        text[0] = 0;
}
double reader_blob_probability(void* r, int blob)
{
    double p = 0.0;
    return roviv_get_blob_local_proba(holder(r), blob, &p) == 0 ? p : 0.0;
}
int reader_point_size(void* r, int blob) { return roviv_get_blob_point_size(holder(r), blob); }
int reader_stretching(void* r, int blob) { return roviv_get_blob_streching_factor(holder(r), blob); }
int reader_italic(void* r, int blob) { return roviv_is_blob_italic(holder(r), blob); }
int reader_underlined(void* r, int blob) { return roviv_is_blob_underlined(holder(r), blob); }
int reader_direction(void* r, int blob) { return roviv_get_blob_text_direction(holder(r), blob); }
void reader_word_box(void* r, int word, int* x0, int* x1, int* y0, int* y1)
{
    vek_rnnocr_get_bbox_word(holder(r), word, x0, x1, y0, y1);
}
int reader_word_in_dictionary(void* r, int word) { return roviv_is_word_in_dictionary(holder(r), word); }
int reader_bold(void* r, int blob) { return roviv_is_blob_bold(holder(r), blob); }
int reader_dropcap(void* r, int blob) { return roviv_is_blob_dropcap(holder(r), blob); }

} // namespace

void vek_rnnocr_install(VekStages& s)
{
    s.vek_rnnocr_load = stage_load;
    s.vek_rnnocr_clone = stage_clone;
    s.vek_rnnocr_close = stage_close;
    s.roviv_clone_engine = roviv_clone_engine;
    s.roviv_get_last_error = roviv_get_last_error;
    s.roviv_get_nth_language = roviv_get_nth_language;
    s.roviv_has_latin_reprocessing = roviv_has_latin_reprocessing;
    s.roviv_get_default_character_set = roviv_get_default_character_set;
    s.roviv_set_font_metrics = stage_font_metrics;
    s.roviv_set_debug_log_directory = roviv_set_debug_log_directory;
    s.roviv_set_debug_mode = stage_debug_mode;
    s.vek_rnnocr_set_character_set = vek_rnnocr_set_character_set;
    s.vek_rnnocr_set_languages = vek_rnnocr_set_languages;
    s.vek_rnnocr_set_vek_engine_for_reprocessing = vek_rnnocr_set_vek_engine_for_reprocessing;

    VekRecurrentReader& r = s.recurrent;
    r.create_result = reader_create;
    r.delete_result = reader_delete;
    r.read = reader_read;
    r.read_one_line = reader_read_one_line;
    r.first_page = reader_first_page;
    r.first_text_zone = reader_first_text_zone;
    r.first_line = reader_first_line;
    r.next_line = reader_next_line;
    r.first_word = reader_first_word;
    r.next_word = reader_next_word;
    r.first_blob = reader_first_blob;
    r.next_blob = reader_next_blob;
    r.line_box = reader_line_box;
    r.blob_box = reader_blob_box;
    r.blob_value = reader_blob_value;
    r.blob_probability = reader_blob_probability;
    r.blob_point_size = reader_point_size;
    r.blob_stretching = reader_stretching;
    r.blob_italic = reader_italic;
    r.blob_underlined = reader_underlined;
    r.blob_direction = reader_direction;
    r.word_box = reader_word_box;
    r.word_in_dictionary = reader_word_in_dictionary;
    r.blob_bold = reader_bold;
    r.blob_dropcap = reader_dropcap;
    r.set_line_regions = reader_set_line_regions;
}

// The stage table's defaults call this when the module holds the recurrent-network engine.
extern "C" void vek_install_recurrent_engine(VekStages* stages)
{
    if (stages)
        vek_rnnocr_install(*stages);
}
