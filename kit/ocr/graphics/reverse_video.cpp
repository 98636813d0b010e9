// Reverse video: dark bands holding light characters.
#include "reverse_video.h"

#include "gr_internal.h"
#include "nontext.h"
#include "tbars.h"
#include "vek_stages.h"
#include "zones.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int LOC_BAND = 578, LOC_SEARCH = 257, LOC_INSERT = 577, LOC_COPY = 580, LOC_CLOSE_X = 593,
              LOC_CLOSE_Y = 594, LOC_HRULES = 531, LOC_VRULES = 532, LOC_REGIONS = 530, LOC_STAGE = 16;

struct Limits {
    int E, e, f, g;
    explicit Limits(const stt_param* param)
        : E(vek_gr_u(param, 26)), e(vek_gr_u(param, 32)), f(vek_gr_u(param, 48)), g(vek_gr_u(param, 256))
    {
    }
    // A band of length `along` and thickness `across`.
    bool band(int along, int across) const
    {
        return (E < across && 10 * across < along) || (e < across && 6 * across < along) ||
               (g < along && f < across);
    }
    // The shape test of a box for orientation o, and more than half of its rectangle black.
    bool dark_band(int o, const stt_cbox& b) const
    {
        const int64_t w = b.x1 - b.x0, h = b.y1 - b.y0;
        const bool shape = o == 0 ? band(int(w), int(h)) : band(int(h), int(w));
        return shape && w * h < 2 * int64_t(b.npix);
    }
};

bool inside(const stt_cbox& q, const stt_cbox& r)
{
    return q.x0 >= r.x0 && q.x1 <= r.x1 && q.y0 >= r.y0 && q.y1 <= r.y1;
}
int x_gap(const stt_cbox& a, const stt_cbox& b) { return std::max(a.x0 - b.x1, b.x0 - a.x1); }
int y_gap(const stt_cbox& a, const stt_cbox& b) { return std::max(a.y0 - b.y1, b.y0 - a.y1); }

// Q lies inside another box of `inner`; the list runs in decreasing y1.
bool inside_other_inner(const CBoxList& inner, int q)
{
    const stt_cbox& Q = inner[q];
    int guard = inner.slots();
    for (int k = inner.first; inner.live(k) && guard-- > 0; k = inner.next(k)) {
        if (inner[k].y1 < Q.y0)
            break;
        if (k != q && inside(Q, inner[k]))
            return true;
    }
    return false;
}

// Q lies inside a box of `list` other than b, searched from the boxes that can still reach it.
bool inside_other_box(const CBoxList& list, int b, const stt_cbox& Q, int maxh)
{
    int k = list.prev(b);
    if (k < 0) {
        k = list.next(b);
    } else {
        int guard = list.slots();
        while (list[k].y1 <= Q.y1 + maxh && list.prev(k) >= 0 && guard-- > 0)
            k = list.prev(k);
    }
    int guard = list.slots();
    for (; list.live(k) && guard-- > 0; k = list.next(k)) {
        if (list[k].y1 < Q.y0)
            break;
        if (k != b && inside(Q, list[k]))
            return true;
    }
    return false;
}

// Releases the boxes after `from` that lie inside one of the inner boxes.
int release_covered(VekError* e, CBoxList& boxes, int from, const CBoxList& inner)
{
    const auto free_box = vek_stages().vek_sg_free_box;
    if (!free_box)
        return gr::fail(e, LOC_STAGE);
    int gi = inner.slots();
    for (int q = inner.first; inner.live(q) && gi-- > 0; q = inner.next(q)) {
        const stt_cbox& Q = inner[q];
        int guard = boxes.slots();
        for (int k = boxes.next(from); boxes.live(k) && guard-- > 0;) {
            const int next = boxes.next(k);
            if (boxes[k].y1 <= Q.y0)
                break;
            if (inside(boxes[k], Q) && free_box(boxes, k) < 0)
                return -1;
            k = next;
        }
    }
    return 0;
}

} // namespace

int vek_gr_revers_detect_box(VekError* e, stt_param* param, int p, int o, const uint8_t* page, int bpl,
                             CBoxList& list, int index, CBoxList& inner)
{
    inner.clear();
    stt_cbox* b = list.get(index);
    if (!b || !page || bpl <= 0)
        return -1;
    const Limits lim(param);
    if (!lim.dark_band(o, *b))
        return 0;
    int H = 0, I = 0;
    const int r = (o == 0 ? vek_gr_framh_hmean : vek_gr_framv_hmean)(e, p, page, bpl, b->x0, b->x1, b->y0, b->y1,
                                                                      &H, &I);
    if (r < 0)
        return gr::fail(e, LOC_BAND);
    const int64_t G = o == 0 ? b->x1 - b->x0 : b->y1 - b->y0, H2 = int64_t(H) * H, area = G * H;
    const bool regular = lim.band(int(G), H) && I < 400 && 64 * int64_t(I) < H2;
    const bool dark = 3 * area < 4 * int64_t(b->npix) || (I <= 3 && 2 * area < 3 * int64_t(b->npix));
    if (!regular || !dark)
        return 0;

    const auto boxes_rect = vek_stages().vek_zn_boxes_rect;
    if (!boxes_rect)
        return gr::fail(e, LOC_SEARCH);
    if (boxes_rect(e, param, 1 - p, 1, page, bpl, b->x0, b->x1, b->y0, b->y1, inner, nullptr) < 0)
        return gr::fail(e, LOC_SEARCH);
    b = &list[index];

    const int small = vek_gr_u(param, 8), maxh = vek_gr_max_char_height(param);
    int64_t N = 0, S = 0, F = 0, P = 0;
    int guard = inner.slots();
    for (int q = inner.first; inner.live(q) && guard-- > 0;) {
        const int next = inner.next(q);
        const stt_cbox& Q = inner[q];
        if (Q.npix <= small || inside_other_inner(inner, q) || inside_other_box(list, index, Q, maxh)) {
            inner.remove(q);
        } else {
            ++N, S += Q.npix, F += Q.nforks, P += Q.perimeter;
        }
        q = next;
    }
    const int g = lim.g;
    if (!(N > 3 && S >= g && S >= 4 * F && (S >= 16 * F || 5 * S >= 2 * P))) {
        b->kind = BOX_IMAGE;
        inner.clear();
        return 0;
    }
    b->kind = BOX_REVERSE;
    // A band that runs into another band of the same direction is a frame or a graphic.
    guard = list.slots();
    for (int k = list.next(index); list.live(k) && guard-- > 0; k = list.next(k)) {
        stt_cbox& K = list[k];
        if (K.y1 < b->y0)
            break;
        if (x_gap(K, *b) <= 0 && y_gap(K, *b) <= 0 && !inside(K, *b) && !inside(*b, K) && lim.dark_band(o, K)) {
            K.kind = BOX_IMAGE;
            b->kind = BOX_IMAGE;
            inner.clear();
            break;
        }
    }
    return 0;
}

int vek_gr_revers_detect(VekError* e, stt_param* param, int p, int o, stt_image* page, CBoxList& boxes)
{
    if (!page || !page->data)
        return -1;
    CBoxList inner;
    int guard = boxes.slots() + 1;
    for (int b = boxes.first; boxes.live(b) && guard-- > 0; b = boxes.next(b)) {
        if (boxes[b].kind != BOX_TEXT)
            continue;
        if (vek_gr_revers_detect_box(e, param, p, o, page->data, page->bytes_per_row, boxes, b, inner) < 0)
            return -1;
        if (boxes[b].kind != BOX_REVERSE)
            continue;
        if (release_covered(e, boxes, b, inner) < 0)
            return gr::fail(e, LOC_INSERT);
        if (vek_gr_insert_boxes(e, boxes, inner) < 0)
            return gr::fail(e, LOC_INSERT);
        guard += inner.count;
    }
    return 0;
}

int vek_gr_revers_add(VekError* e, stt_param* param, int p, int o, stt_image* page, stt_image* mask, int x0, int x1,
                      int y0, int y1, CBoxList& boxes)
{
    if (!page || !page->data || !mask || !mask->data)
        return -1;
    const VekStages& st = vek_stages();
    if (!st.vek_zn_boxes_rect)
        return gr::fail(e, LOC_SEARCH);
    const int R = vek_gr_reduction(param);
    const int mw = mask->width, mh = mask->height, mbpl = mask->bytes_per_row;
    const int rx0 = std::max(0, x0 / R), rx1 = std::min(mw, (x1 + R - 1) / R);
    const int ry0 = std::max(0, y0 / R), ry1 = std::min(mh, (y1 + R - 1) / R);
    const int r = vek_gr_u(param, 96) / R;

    // Dark areas solid along both directions.
    boost::shared_ptr<stt_image> ha, hb, hh, hv, hc;
    stt_image* A = vek_gr_copy(e, mask, ha);
    stt_image* B = A ? vek_gr_copy(e, mask, hb) : nullptr;
    if (!A || !B)
        return gr::fail(e, LOC_COPY);
    if (vek_gr_close_both_ways(e, r, 0, A->data, B->data, mbpl, rx0, rx1, ry0, ry1) < 0)
        return -1;

    const int L = param && param->settings ? param->settings->large_scale : 0;
    const int u8 = vek_gr_u(param, 8), u40 = vek_gr_u(param, 40), u32 = vek_gr_u(param, 32);
    stt_image* hr = vek_gr_bar_h(e, R, L, u8, u40, u32, 1, A, rx0, rx1, ry0, ry1, hh);
    if (!hr)
        return gr::fail(e, LOC_HRULES);
    stt_image* vr = vek_gr_bar_v(e, R, L, u8, u40, u32, 1, A, rx0, rx1, ry0, ry1, hv);
    if (!vr)
        return gr::fail(e, LOC_VRULES);
    vek_gr_or(hr->data, vr->data, mh, mbpl);

    // The regions: the dark parts of the mask that are not rules.
    stt_image* C = vek_gr_copy(e, mask, hc);
    if (!C)
        return gr::fail(e, LOC_COPY);
    vek_gr_and_not(C->data, hr->data, mh, mbpl);
    // Neutral settings: no box is refused for its size.
    stt_segmset neutral_settings{};
    neutral_settings.fixed4 = neutral_settings.fixed1 = neutral_settings.fixed8 = 0;
    neutral_settings.segmentation_pass = 0;
    neutral_settings.box_height_limit = neutral_settings.fixed32 = neutral_settings.line_height_limit = 32767;
    stt_param neutral{};
    neutral.settings = &neutral_settings;
    CBoxList regions;
    if (st.vek_zn_boxes_rect(e, &neutral, 0, 0, C->data, mbpl, rx0, rx1, ry0, ry1, regions, nullptr) < 0) {
        gr::fail(e, LOC_SEARCH);
        return gr::fail(e, LOC_REGIONS);
    }

    const int maxh = vek_gr_max_char_height(param);
    const int pw = page->width, ph = page->height;
    CBoxList found, inner;
    int gx = regions.slots();
    for (int x = regions.first; regions.live(x) && gx-- > 0; x = regions.next(x)) {
        const stt_cbox X = regions[x];
        const int w = X.x1 - X.x0, h = X.y1 - X.y0;
        const bool thin = o == 0 ? R * h < maxh : o == 1 ? R * w < maxh : false;
        if (!thin || h >= 6 * w)
            continue;
        const int px0 = R / 2 + R * X.x0, px1 = std::min(pw, R * X.x1 - R / 2);
        const int py0 = R / 2 + R * X.y0, py1 = std::min(ph, R * X.y1 - R / 2);
        found.clear();
        if (px0 < px1 && py0 < py1 &&
            st.vek_zn_boxes_rect(e, param, p, p, page->data, page->bytes_per_row, px0, px1, py0, py1, found,
                                 nullptr) < 0)
            return gr::fail(e, LOC_SEARCH);
        int gs = found.slots();
        for (int s = found.first; found.live(s) && gs-- > 0; s = found.next(s)) {
            if (vek_gr_revers_detect_box(e, param, p, o, page->data, page->bytes_per_row, found, s, inner) < 0)
                return -1;
            const stt_cbox S = found[s];
            if (S.kind != BOX_REVERSE)
                continue;
            bool met = false;
            int gz = boxes.slots();
            for (int z = boxes.first; boxes.live(z) && gz-- > 0; z = boxes.next(z)) {
                const stt_cbox& Z = boxes[z];
                if (Z.y0 >= S.y1)
                    continue;
                if (Z.y1 < S.y0)
                    break;
                if (Z.kind == BOX_REVERSE && x_gap(Z, S) <= 0) {
                    met = true;
                    break;
                }
            }
            if (met)
                continue;
            int at = -2;
            gz = boxes.slots();
            for (int z = boxes.first; boxes.live(z) && gz-- > 0; z = boxes.next(z))
                if (boxes[z].y1 < S.y1) {
                    at = z;
                    break;
                }
            const int k = boxes.insert(at);
            if (k < 0) {
                gr::no_memory(e, gr::LOC_ELEMENT);
                return gr::fail(e, LOC_INSERT);
            }
            boxes[k] = S;
            boxes[k].first_run = boxes[k].run_ref2 = boxes[k].run_ref3 = -1;
            boxes[k].run_total = 0;
            boxes[k].block = boxes[k].next_in_block = -1;
            if (release_covered(e, boxes, k, inner) < 0 || vek_gr_insert_boxes(e, boxes, inner) < 0)
                return gr::fail(e, LOC_INSERT);
            vek_gr_clear_rect(R, R * X.x0, R * X.x1, R * X.y0, R * X.y1, mask->data, mh, mw, mbpl);
            break;
        }
    }
    return 0;
}

int vek_gr_revers_block(VekError* e, stt_param* param, CBoxList& boxes, stt_image* rules, int x0, int x1, int y0,
                        int y1, BlockList& blocks)
{
    const int R = vek_gr_reduction(param);
    int guard = boxes.slots();
    for (int b = boxes.first; boxes.live(b) && guard-- > 0;) {
        const int next = boxes.next(b);
        const stt_cbox B = boxes[b];
        if (B.kind == BOX_REVERSE) {
            const int i = blocks.insert(-2);
            if (i < 0)
                return gr::no_memory(e, gr::LOC_ELEMENT);
            stt_block& k = blocks[i];
            k = stt_block{};
            k.x0 = int16_t(std::max(x0, B.x0 - B.x0 % R));
            k.x1 = int16_t(std::min(x1, (B.x1 + R - 1) / R * R));
            k.y0 = int16_t(std::max(y0, B.y0 - B.y0 % R));
            k.y1 = int16_t(std::min(y1, (B.y1 + R - 1) / R * R));
            k.flags = BLOCK_REVERSE;
            k.inverted = int16_t(1 - B.polarity);
            k.parent = k.next_member = -1;
            k.child_count = 0;
            k.first_square = -1;
            k.field16 = 0;
            if (rules && rules->data)
                vek_gr_fill_rect(R, B.x0, B.x1, B.y0, B.y1, rules->data, rules->height, rules->width,
                                 rules->bytes_per_row);
            boxes.remove(b);
        }
        b = next;
    }
    return 0;
}
