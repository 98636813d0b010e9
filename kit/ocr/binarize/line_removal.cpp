// Removal of long horizontal and vertical rules while the strokes crossing them survive.
#include "cleanup.h"

#include "alloc/alloc_hooks.h"
#include "graphics.h"
#include "image/page_checks.h"

#include <cstring>
#include <new>
#include <vector>

bool vek_lrm_context_fits(const stt_lrm* r)
{
    constexpr int SETTING_LIMIT = 0xFFFF;
    if (!r || !r->pixels || !common::bitonal_fits(r->height, r->width, r->bytes_per_row))
        return false;
    if (r->zone_x0 < 0 || r->zone_x0 > r->zone_x1 || r->zone_x1 > r->width || r->zone_y0 < 0 || r->zone_y0 > r->zone_y1
        || r->zone_y1 > r->height)
        return false;
    for (int v : { r->horz_min_length, r->horz_max_thickness, r->horz_max_gap, r->horz_dilate, r->horz_clean_x,
             r->horz_clean_y, r->vert_min_length, r->vert_max_thickness, r->vert_max_gap, r->vert_dilate,
             r->vert_clean_x, r->vert_clean_y })
        if (v < 0 || v > SETTING_LIMIT)
            return false;
    return true;
}

stt_lrm* vek_lrm_init_mem(void* pixels, unsigned height, unsigned width, unsigned bytes_per_row)
{
    if (!pixels || bytes_per_row < (width + 7) / 8 || width > 65535 || bytes_per_row > 65535)
        return nullptr;
    auto* r = static_cast<stt_lrm*>(malloc_with_hook(sizeof(stt_lrm)));
    if (!r)
        return nullptr;
    const int h = int(height & 0xFFFF);
    *r = stt_lrm{static_cast<uint8_t*>(pixels), h, int(width), int(bytes_per_row), 0, int(width), 0, h,
                 128, 16, 2, 1, 1, 1, 128, 16, 2, 1, 1, 1};
    return r;
}

int vek_lrm_set_zone(stt_lrm* r, unsigned x0, unsigned x1, unsigned y0, unsigned y1)
{
    x0 &= 0xFFFF, x1 &= 0xFFFF, y0 &= 0xFFFF, y1 &= 0xFFFF;
    if (!r || x1 <= x0 || int(x1) > r->width || y1 <= y0 || int(y1) > r->height)
        return -1;
    r->zone_x0 = int(x0), r->zone_x1 = int(x1), r->zone_y0 = int(y0), r->zone_y1 = int(y1);
    return 0;
}

#define LRM_SETTER(field)                                                                                       \
    int vek_lrm_set_##field(stt_lrm* r, unsigned v)                                                            \
    {                                                                                                          \
        if (!r)                                                                                                \
            return -1;                                                                                         \
        r->field = int(v & 0xFFFF);                                                                            \
        return 0;                                                                                              \
    }
LRM_SETTER(horz_min_length)
LRM_SETTER(horz_max_thickness)
LRM_SETTER(horz_max_gap)
LRM_SETTER(horz_dilate)
LRM_SETTER(horz_clean_x)
LRM_SETTER(horz_clean_y)
LRM_SETTER(vert_min_length)
LRM_SETTER(vert_max_thickness)
LRM_SETTER(vert_max_gap)
LRM_SETTER(vert_dilate)
LRM_SETTER(vert_clean_x)
LRM_SETTER(vert_clean_y)
#undef LRM_SETTER

namespace {

using Member = int (*)(VekError*, int, uint8_t*, int, int, int, int, int);

int remove_rules(stt_lrm* r, bool horizontal)
{
    if (!r)
        return -1;
    const int H = r->height, bpl = r->bytes_per_row;
    const size_t size = size_t(H) * bpl;
    if (size == 0)
        return 0; // a page of no rows holds no rules
    std::vector<uint8_t> work;
    try {
        work.resize(2 * size);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    uint8_t* A = work.data();
    uint8_t* B = A + size;
    std::memcpy(A, r->pixels, size);
    std::memcpy(B, r->pixels, size);
    auto on = [&](Member m, uint8_t* bits, int n) { return m(nullptr, n, bits, bpl, r->zone_x0, r->zone_x1, r->zone_y0, r->zone_y1); };
    // Along the rule and across it.
    const Member close_along = horizontal ? vek_gr_closing_x : vek_gr_closing_y;
    const Member open_along = horizontal ? vek_gr_opening_x : vek_gr_opening_y;
    const Member dilate_along = horizontal ? vek_gr_dilating_x : vek_gr_dilating_y;
    const Member dilate_across = horizontal ? vek_gr_dilating_y : vek_gr_dilating_x;
    const Member open_across = horizontal ? vek_gr_opening_y : vek_gr_opening_x;
    const int gap = horizontal ? r->horz_max_gap : r->vert_max_gap;
    const int thicken = horizontal ? r->horz_dilate : r->vert_dilate;
    const int length = horizontal ? r->horz_min_length : r->vert_min_length;
    const int thickness = horizontal ? r->horz_max_thickness : r->vert_max_thickness;
    if (on(close_along, A, gap) || on(dilate_across, A, thicken) || on(open_along, A, length))
        return -1;
    if (horizontal) {
        vek_gr_and(A, r->pixels, H, bpl);
        if (on(dilate_across, A, r->horz_clean_y) || on(dilate_along, A, r->horz_clean_x))
            return -1;
    } else if (on(dilate_across, A, r->vert_clean_x) || on(dilate_along, A, r->vert_clean_y)) {
        return -1;
    }
    vek_gr_and_not(r->pixels, A, H, bpl);
    if (on(open_across, B, thickness))
        return -1;
    vek_gr_or(r->pixels, B, H, bpl);
    return 0;
}

} // namespace

int vek_lrm_do_horz(stt_lrm* r) { return remove_rules(r, true); }
int vek_lrm_do_vert(stt_lrm* r) { return remove_rules(r, false); }

int vek_lrm_exit(stt_lrm* r)
{
    if (!r)
        return -1;
    free_with_hook(r);
    return 0;
}
