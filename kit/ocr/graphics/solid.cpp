// Solid graphics: the zone's reduced cells that are entirely black, grown over the nearby parts
// that belong to them, go into the graphics mask, and the boxes they touch leave the zone.
#include "graphic_blocks.h"

#include "gb_cells.h"
#include "nontext.h"
#include "tbars.h"
#include "vek_stages.h"
#include "zones.h"

#include <algorithm>
#include <new>

namespace
{

// p(n) on the page image's own resolution, applied to reduced images as it stands.
int p(const stt_image* page, int n) { return (page->resolution * n + 299) / 300; }

// An image of the mask's geometry; `rows` rows are allocated when more than the mask's height.
stt_image* like(VekError* e, const stt_image* m, boost::shared_ptr<stt_image>& out, int rows = 0)
{
    stt_image* i = vek_alloc_image(out, std::max<int>(rows, m->height), m->width, m->bytes_per_row, m->resolution);
    if (!i)
        gr::no_memory(e);
    else
        i->height = m->height;
    return i;
}

int seed_out(VekError* e, const uint8_t* seeds, stt_image* image)
{
    const auto seed = vek_stages().sp_boxes_seed;
    if (!seed)
        return gr::fail(e, 1025);
    return seed(e, 0, seeds, image) < 0 ? -1 : 0;
}

// I = T AND NOT I: the components of T that the seed step took out of I.
void kept_components(stt_image* I, const stt_image* T, const gb::Cells& r)
{
    for (int y = r.y0; y < r.y1; ++y) {
        uint8_t* d = gb::row(I, y);
        const uint8_t* t = gb::row(T, y);
        for (int k = r.x0 >> 3; k <= (r.x1 - 1) >> 3; ++k) {
            const uint8_t m = gr::span_mask(k, r.x0, r.x1);
            d[k] = uint8_t((d[k] & ~m) | (t[k] & ~d[k] & m));
        }
    }
}

} // namespace

int vek_gr_segment_dither(
    VekError* e, int b, int erosion, int m, int x0, int x1, int y0, int y1, const stt_image* seeds, stt_image* I)
{
    if (!I || !I->data)
        return -1;
    const gb::Cells r { std::max(0, x0), std::min<int>(x1, 8 * I->bytes_per_row), std::max(0, y0),
        std::min<int>(y1, I->height) };
    if (r.empty())
        return 0;
    boost::shared_ptr<stt_image> th, dh;
    stt_image* T = like(e, I, th);
    stt_image* D = T ? like(e, I, dh) : nullptr;
    if (!D)
        return -1;
    uint8_t* const i = I->data;
    const int bpl = I->bytes_per_row;
    // 1. C = (I closed along rows) AND (I closed along columns).
    if (vek_gr_close_both_ways(e, b, 0, i, D->data, bpl, r.x0, r.x1, r.y0, r.y1) < 0)
        return -1;
    // 2-3. The cores of C's thick parts.
    gb::apply(gb::Op::Copy, T, I, r);
    gb::apply(gb::Op::Copy, D, I, r);
    if (vek_gr_eroding_x(e, erosion, D->data, bpl, r.x0, r.x1, r.y0, r.y1) < 0)
        return gr::fail(e, 612);
    if (vek_gr_eroding_y(e, erosion, D->data, bpl, r.x0, r.x1, r.y0, r.y1) < 0)
        return gr::fail(e, 613);
    if (seeds)
        gb::apply(gb::Op::And, D, seeds, r);
    // 5-6. Keep the components of C that hold a seed.
    if (seed_out(e, D->data, I) < 0)
        return -1;
    kept_components(I, T, r);
    // 7. Two growth passes over gaps shorter than m.
    for (int pass = 0; pass < 2; ++pass) {
        gb::apply(gb::Op::Copy, D, I, r);
        if (vek_gr_close_rows_columns(e, m, m, D->data, bpl, r.x0, r.x1, r.y0, r.y1) < 0)
            return -1;
        gb::apply(gb::Op::Copy, I, T, r);
        gb::apply(gb::Op::Or, I, D, r);
        if (seed_out(e, D->data, I) < 0)
            return -1;
        kept_components(I, T, r);
    }
    return 0;
}

int vek_gr_segment(VekError* e, stt_param* param, int inverted, const stt_image* page, stt_image* mask,
    const stt_zone* zone, const SideList& sides, CBoxList& boxes)
{
    if (inverted)
        return 0;
    if (!page || !page->data || !mask || !mask->data || !zone)
        return -1;
    const int R = vek_gr_reduction(param);
    // The zone's rows are read from the page and reduced into mask rows of the page's layout.
    if (mask->bytes_per_row != vek_gr_mask_bpl(R, page->bytes_per_row) || zone->rect.y0 < 0
        || zone->rect.y1 > page->height)
        return -1;
    // 1. Cells that are black on every zone pixel they hold. The mask may have been trimmed to the
    // whole cells of the page, so the solid image holds the zone's last partial cell row too; the
    // rows past the mask's height are never read.
    boost::shared_ptr<stt_image> sh, h1, h2;
    stt_image* solid = like(e, mask, sh, (zone->rect.y1 + R - 1) / R);
    if (!solid)
        return -1;
    if (vek_gr_scale0(e, R, 0, 0, page->data, page->bytes_per_row, zone, sides, solid->data) < 0
        || vek_gr_scale0(e, R, 0, 1, page->data, page->bytes_per_row, zone, sides, solid->data) < 0)
        return -1;
    // 2. Reverse video gives no solid cells: white text on a band is not a picture.
    int guard = boxes.slots();
    for (int i = boxes.first; boxes.live(i) && guard-- > 0; i = boxes.next(i))
        if (boxes[i].kind == BOX_REVERSE)
            gb::clear(solid, gb::cells_of(R, boxes[i].x0, boxes[i].x1, boxes[i].y0, boxes[i].y1, solid));
    // 3-7. Growth seeded inside the dither marks and growth seeded anywhere.
    const gb::Cells zr = gb::cells_of(R, zone->rect.x0, zone->rect.x1, zone->rect.y0, zone->rect.y1, mask);
    stt_image* I1 = like(e, mask, h1);
    stt_image* I2 = I1 ? like(e, mask, h2) : nullptr;
    if (!I2)
        return -1;
    const size_t size = size_t(mask->height) * mask->bytes_per_row;
    std::copy(solid->data, solid->data + size, I1->data);
    std::copy(solid->data, solid->data + size, I2->data);
    if (!zr.empty()) {
        if (vek_gr_segment_dither(e, p(page, 2), p(page, 6), p(page, 14), zr.x0, zr.x1, zr.y0, zr.y1, mask, I1) < 0)
            return -1;
        if (vek_gr_segment_dither(e, p(page, 2), p(page, 10), p(page, 14), zr.x0, zr.x1, zr.y0, zr.y1, nullptr, I2) < 0)
            return -1;
    }
    vek_gr_or(I1->data, I2->data, mask->height, mask->bytes_per_row);
    // 8. Boxes that reach a grown area leave the zone.
    const VekStages& st = vek_stages();
    const bool merge = param && param->context && (param->context->text_type == 1 || param->context->text_type == 15);
    guard = boxes.slots();
    for (int i = boxes.first; boxes.live(i) && guard-- > 0;) {
        const int next = boxes.next(i);
        const stt_cbox b = boxes[i];
        const gb::Cells c { b.x0 / R, std::min<int>(b.x1 / R, 8 * I1->bytes_per_row), b.y0 / R,
            std::min<int>(b.y1 / R, I1->height) };
        if (c.x0 < 0 || c.y0 < 0 || !gb::any_black(I1, c)) {
            i = next;
            continue;
        }
        if (!st.vek_zn_boxes_rect || !st.vek_sg_free_box || (merge && !st.vek_zn_boxes_merge))
            return gr::fail(e, 1025);
        CBoxList listed;
        RunList runs;
        if (st.vek_zn_boxes_rect(e, param, 0, 0, page->data, page->bytes_per_row, b.x0, b.x1, b.y0, b.y1, listed, &runs)
            < 0)
            return gr::fail(e, 257);
        if (merge)
            st.vek_zn_boxes_merge(listed, vek_gr_merge_gap(param, 0), vek_gr_merge_gap(param, 1));
        int same = -1, g2 = listed.slots();
        for (int j = listed.first; listed.live(j) && g2-- > 0; j = listed.next(j))
            if (listed[j].x0 == b.x0 && listed[j].x1 == b.x1 && listed[j].y0 == b.y0 && listed[j].y1 == b.y1) {
                same = j;
                break;
            }
        bool hit = false;
        int g3 = runs.slots();
        for (int k = same >= 0 ? listed[same].first_run : -1; !hit && runs.live(k) && g3-- > 0; k = runs[k].next) {
            const stt_run& run = runs[k];
            const int y = run.y / R;
            if (y >= 0 && y < I1->height)
                hit = gr::first_black(
                          gb::row(I1, y), std::max(0, run.x0 / R), std::min<int>(run.x1 / R, 8 * I1->bytes_per_row))
                    >= 0;
        }
        if (hit)
            st.vek_sg_free_box(boxes, i);
        i = next;
    }
    // 9-10. Only solid cells reach the mask; the growth's closings add nothing.
    vek_gr_and(I1->data, solid->data, mask->height, mask->bytes_per_row);
    vek_gr_or(mask->data, I1->data, mask->height, mask->bytes_per_row);
    return 0;
}

int vek_gr_segment3(VekError* e, const stt_image* P)
{
    if (!P || !P->data)
        return -1;
    boost::shared_ptr<stt_image> ah, bh, sh;
    stt_image* A = vek_alloc_image(ah, P->height, P->width, P->bytes_per_row, P->resolution);
    stt_image* B = A ? vek_alloc_image(bh, P->height, P->width, P->bytes_per_row, P->resolution) : nullptr;
    if (!B)
        return gr::no_memory(e);
    const int rows = P->height, bpl = P->bytes_per_row, w = 8 * bpl;
    const size_t size = size_t(rows) * bpl;
    stt_image* s = vek_gr_do_scale(e, 4, P, sh);
    if (!s || vek_gr_do_unscale(4, s, A) < 0)
        return -1;
    for (bool along_rows : { true, false }) {
        std::copy(P->data, P->data + size, B->data);
        if ((along_rows ? vek_gr_closing_x : vek_gr_closing_y)(e, 128, B->data, bpl, 0, w, 0, rows) < 0)
            return gr::fail(e, 612);
        vek_gr_and(A->data, B->data, rows, bpl);
    }
    boost::shared_ptr<stt_image> rh;
    stt_image* reduced = vek_gr_do_scale2(e, 4, A, rh);
    if (!reduced)
        return -1;
    const int rw = 8 * reduced->bytes_per_row;
    if (vek_gr_eroding_x(e, 6, reduced->data, reduced->bytes_per_row, 0, rw, 0, reduced->height) < 0)
        return gr::fail(e, 612);
    if (vek_gr_eroding_y(e, 6, reduced->data, reduced->bytes_per_row, 0, rw, 0, reduced->height) < 0)
        return gr::fail(e, 613);
    std::fill(B->data, B->data + size, 0);
    if (vek_gr_do_unscale(4, reduced, B) < 0)
        return -1;
    if (seed_out(e, B->data, A) < 0)
        return -1;
    vek_gr_and(A->data, P->data, rows, bpl);
    return 0;
}

int vek_gr_segment_remove_bars(VekError* e, const stt_param* param, stt_image* I)
{
    if (!I || !I->data)
        return -1;
    const int R = vek_gr_reduction(param);
    const int L = 2 * vek_gr_min_shape_size(param);
    boost::shared_ptr<stt_image> hh, vh;
    stt_image* h
        = vek_gr_bar_h(e, R, L, 0, vek_gr_u(param, 20), vek_gr_u(param, 24), 1, I, 0, I->width, 0, I->height, hh);
    if (!h)
        return gr::fail(e, 531);
    stt_image* v
        = vek_gr_bar_v(e, R, L, 0, vek_gr_u(param, 20), vek_gr_u(param, 24), 1, I, 0, I->width, 0, I->height, vh);
    if (!v)
        return gr::fail(e, 532);
    vek_gr_and_not(I->data, h->data, I->height, I->bytes_per_row);
    vek_gr_and_not(I->data, v->data, I->height, I->bytes_per_row);
    return 0;
}
