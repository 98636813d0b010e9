// Despeckle, rule-line removal, underline extraction and the scaling exports. The despeckle, the
// line-removal context and the resamplers are the engine's operations under the module's names;
// linerm_h and linerm_v are the one-call removal built here from the engine's 1-bit morphology.
// Every export checks the caller's geometry before it forwards.
#include "cleanup.h"
#include "graphics.h"
#include "prepro.h"
#include "resample.h"
#include "rule_lines.h"

#include <algorithm>
#include <cstring>
#include <vector>

using prepro::guarded;
using prepro::kRefused;

QUNE_EXPORT int despeckl_mem(uint8_t* bitmap, int height, int width, int bpl, int limit)
{
    if (!common::despeckle_page_fits(bitmap, height, width, bpl))
        return kRefused;
    return guarded(kRefused, [&] { return vek_despeckl_mem(bitmap, height, width, bpl, limit); });
}

QUNE_EXPORT int despeckl_cb_mem(uint8_t* bitmap, int height, int width, int bpl, SpeckleTest test, void* context)
{
    if (!common::despeckle_page_fits(bitmap, height, width, bpl) || !test)
        return kRefused;
    return guarded(kRefused, [&] { return vek_despeckl_cb_mem(bitmap, height, width, bpl, test, context); });
}

QUNE_EXPORT int despeckl_c_mem(uint8_t* bitmap, int height, int width, int bpl, int limit, int distance)
{
    if (!common::despeckle_page_fits(bitmap, height, width, bpl) || distance < 0)
        return kRefused;
    return guarded(kRefused, [&] { return vek_despeckl_c_mem(bitmap, height, width, bpl, limit, distance); });
}

QUNE_EXPORT int despeckl_ccb_mem(uint8_t* bitmap, int height, int width, int bpl, SpeckleTest test, void* context,
                                 int distance)
{
    if (!common::despeckle_page_fits(bitmap, height, width, bpl) || !test || distance < 0)
        return kRefused;
    return guarded(kRefused,
                   [&] { return vek_despeckl_ccb_mem(bitmap, height, width, bpl, test, context, distance); });
}

namespace {

// The speckled-region detector marks a window when its transitions pass density / 150 per pixel;
// no window has two per pixel, so any density from 300 on marks nothing, as 300 does.
constexpr int kDensityMarkingNothing = 300;

} // namespace

QUNE_EXPORT int despeckl_selective(uint8_t* bitmap, int height, int width, int bpl, int resolution, int limit,
                                   int density)
{
    if (!common::despeckle_page_fits(bitmap, height, width, bpl) || resolution <= 0 || density < 0)
        return kRefused;
    const int bounded = std::min(density, kDensityMarkingNothing);
    return guarded(kRefused,
                   [&] { return vek_despeckl_selective(bitmap, height, width, bpl, resolution, limit, bounded); });
}

// ---- Line removal ------------------------------------------------------------------------------

QUNE_EXPORT stt_lrm* lrm_init_mem(void* pixels, unsigned height, unsigned width, unsigned bpl)
{
    if (!pixels || !prepro::bitonal_fits(int64_t(height & 0xFFFF), width, bpl))
        return nullptr;
    return guarded(static_cast<stt_lrm*>(nullptr), [&] { return vek_lrm_init_mem(pixels, height, width, bpl); });
}

QUNE_EXPORT int lrm_set_zone(stt_lrm* r, unsigned x0, unsigned x1, unsigned y0, unsigned y1)
{
    return vek_lrm_set_zone(r, x0, x1, y0, y1);
}

#define QUNE_LRM_SETTER(name)                                                                                          \
    QUNE_EXPORT int lrm_set_##name(stt_lrm* r, unsigned v) { return vek_lrm_set_##name(r, v); }
QUNE_LRM_SETTER(horz_min_length)
QUNE_LRM_SETTER(horz_max_thickness)
QUNE_LRM_SETTER(horz_max_gap)
QUNE_LRM_SETTER(horz_dilate)
QUNE_LRM_SETTER(horz_clean_x)
QUNE_LRM_SETTER(horz_clean_y)
QUNE_LRM_SETTER(vert_min_length)
QUNE_LRM_SETTER(vert_max_thickness)
QUNE_LRM_SETTER(vert_max_gap)
QUNE_LRM_SETTER(vert_dilate)
QUNE_LRM_SETTER(vert_clean_x)
QUNE_LRM_SETTER(vert_clean_y)
#undef QUNE_LRM_SETTER

QUNE_EXPORT int lrm_do_horz(stt_lrm* r)
{
    if (!vek_lrm_context_fits(r))
        return kRefused;
    return guarded(kRefused, [&] { return vek_lrm_do_horz(r); });
}

QUNE_EXPORT int lrm_do_vert(stt_lrm* r)
{
    if (!vek_lrm_context_fits(r))
        return kRefused;
    return guarded(kRefused, [&] { return vek_lrm_do_vert(r); });
}

QUNE_EXPORT int lrm_exit(stt_lrm* r)
{
    return guarded(kRefused, [&] { return vek_lrm_exit(r); });
}

namespace {

struct LinermSettings {
    int thickness, length, gap, clean_x, clean_y, dilate;
};

// One direction of the one-call rule removal; `along` runs the morphology along the rules, `across`
// across them. P is the caller's page, D the removal mask, E a working copy.
template <typename Along, typename Across>
int linerm(uint8_t* page, int height, int bpl, const LinermSettings& s, Along along, Across across)
{
    const size_t bytes = size_t(height) * bpl;
    std::vector<uint8_t> D(page, page + bytes), E(page, page + bytes);
    // Thick parts of the page: everything but the long thin strokes survives this.
    if (along.opening(s.clean_x, D.data()) || across.closing(s.clean_y, D.data()) ||
        across.opening(s.thickness, D.data()))
        return kRefused;
    vek_gr_xor(D.data(), page, height, bpl);
    if (along.closing(s.gap, D.data()) || along.opening(s.length, D.data()) || across.dilating(s.dilate, D.data()))
        return kRefused;
    if (across.opening(s.thickness, E.data()))
        return kRefused;
    vek_gr_xor(E.data(), page, height, bpl);
    vek_gr_and(D.data(), E.data(), height, bpl);
    std::memcpy(E.data(), page, bytes);
    vek_gr_and_not(page, D.data(), height, bpl);
    if (across.closing(s.thickness, page))
        return kRefused;
    vek_gr_and(page, E.data(), height, bpl);
    return 0;
}

// The one-axis run morphology over the whole page, along x or along y.
struct Axis {
    bool vertical;
    int width, height, bpl;
    int opening(int n, uint8_t* b) const
    {
        return vertical ? vek_gr_opening_y(nullptr, n, b, bpl, 0, width, 0, height)
                        : vek_gr_opening_x(nullptr, n, b, bpl, 0, width, 0, height);
    }
    int closing(int n, uint8_t* b) const
    {
        return vertical ? vek_gr_closing_y(nullptr, n, b, bpl, 0, width, 0, height)
                        : vek_gr_closing_x(nullptr, n, b, bpl, 0, width, 0, height);
    }
    int dilating(int n, uint8_t* b) const
    {
        return vertical ? vek_gr_dilating_y(nullptr, n, b, bpl, 0, width, 0, height)
                        : vek_gr_dilating_x(nullptr, n, b, bpl, 0, width, 0, height);
    }
};

int linerm_call(bool vertical_rules, uint8_t* page, int height, int width, int bpl, const LinermSettings& s)
{
    if (!page || !prepro::bitonal_fits(height, width, bpl) || s.thickness < 0 || s.length < 0 || s.gap < 0 ||
        s.clean_x < 0 || s.clean_y < 0 || s.dilate < 0)
        return kRefused;
    if (height == 0 || width == 0)
        return 0;
    const Axis x{false, width, height, bpl}, y{true, width, height, bpl};
    return guarded(kRefused, [&] {
        return vertical_rules ? linerm(page, height, bpl, s, y, x) : linerm(page, height, bpl, s, x, y);
    });
}

} // namespace

QUNE_EXPORT int linerm_h(uint8_t* page, int height, int width, int bpl, int thickness, int length, int gap,
                         int clean_x, int clean_y, int dilate)
{
    return linerm_call(false, page, height, width, bpl, {thickness, length, gap, clean_x, clean_y, dilate});
}

QUNE_EXPORT int linerm_v(uint8_t* page, int height, int width, int bpl, int thickness, int length, int gap,
                         int clean_x, int clean_y, int dilate)
{
    return linerm_call(true, page, height, width, bpl, {thickness, length, gap, clean_x, clean_y, dilate});
}

QUNE_EXPORT int extract_underline(int resolution, int direction, int decision, int opening, int thickness,
                                  int dilation, const uint8_t* source, uint8_t* destination, int height, int bpl,
                                  int search0, int search1)
{
    if (!source || !destination || height <= 0 || bpl <= 0 || !prepro::page_fits(height, bpl, bpl) || opening < 0 ||
        thickness < 0 || dilation < 0 || search0 < 0 || search0 > search1 || int64_t(search1) > int64_t(bpl) * 8)
        return kRefused;
    return guarded(kRefused, [&] {
        return vek_gr_extract_underline(nullptr, resolution, direction, decision, opening, thickness, dilation, source,
                                        destination, height, bpl, search0, search1);
    });
}

// ---- Scaling -----------------------------------------------------------------------------------

#define QUNE_SCALING(name, kind)                                                                                       \
    QUNE_EXPORT int name(                                                                                              \
        const uint8_t* src, int src_h, int src_w, int src_bpl, uint8_t* dst, int dst_h, int dst_w, int dst_bpl)        \
    {                                                                                                                  \
        if (!common::scaling_fits(kind, src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl))                       \
            return kRefused;                                                                                           \
        return guarded(kRefused, [&] { return vek_##name(src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl); });  \
    }
#define QUNE_SCALING_THREADS(name, kind)                                                                               \
    QUNE_EXPORT int name(const uint8_t* src, int src_h, int src_w, int src_bpl, uint8_t* dst, int dst_h, int dst_w,    \
        int dst_bpl, int threads)                                                                                      \
    {                                                                                                                  \
        if (!common::scaling_fits(kind, src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl) || threads < 1)        \
            return kRefused;                                                                                           \
        return guarded(kRefused, [&] {                                                                                 \
            return vek_##name(                                                                                         \
                src, src_h, src_w, src_bpl, dst, dst_h, dst_w, dst_bpl, std::min(threads, prepro::kMaxWorkers));       \
        });                                                                                                            \
    }
QUNE_SCALING(bilinear_grey, common::ScaledPixels::Grey)
QUNE_SCALING(bicubic_grey, common::ScaledPixels::Grey)
QUNE_SCALING_THREADS(bicubic_grey_with_threads, common::ScaledPixels::Grey)
QUNE_SCALING(bilinear_rgb, common::ScaledPixels::Rgb)
QUNE_SCALING(bicubic_rgb, common::ScaledPixels::Rgb)
QUNE_SCALING_THREADS(bicubic_rgb_with_threads, common::ScaledPixels::Rgb)
QUNE_SCALING(bicubic_rgb_o, common::ScaledPixels::Rgb)
QUNE_SCALING_THREADS(bicubic_rgb_o_with_threads, common::ScaledPixels::Rgb)
QUNE_SCALING(bilinear_bitonal, common::ScaledPixels::Bitonal)
QUNE_SCALING(bicubic_bitonal, common::ScaledPixels::Bitonal)
QUNE_SCALING_THREADS(bicubic_bitonal_with_threads, common::ScaledPixels::Bitonal)
#undef QUNE_SCALING
#undef QUNE_SCALING_THREADS
