// Table detection on a zone's reduced mask.
#include "tables.h"

#include "gr_internal.h"
#include "nontext.h"
#include "vek_stages.h"
#include "zones.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Settings for component searches that must refuse no box for its size.
struct NeutralParam {
    stt_segmset settings;
    stt_param param;
    NeutralParam()
    {
        settings.box_height_limit = 32767;
        settings.line_height_limit = 32767;
        param.settings = &settings;
    }
};

// The crossing count of a candidate rides on its underline link, which candidates never use.
int& count_of(stt_cbox& b) { return b.ulink; }

bool inside(const stt_cbox& outer, const stt_cbox& b)
{
    return outer.x0 <= b.x0 && b.x1 <= outer.x1 && outer.y0 <= b.y0 && b.y1 <= outer.y1;
}

bool touch(const stt_cbox& h, const stt_cbox& w)
{
    return h.x1 >= w.x0 && w.x1 >= h.x0 && h.y1 >= w.y0 && w.y1 >= h.y0;
}

// A pixel outside the image counts as white.
bool black_at(const stt_image* im, int x, int y)
{
    if (!im || x < 0 || y < 0 || y >= im->height || x >= 8 * im->bytes_per_row)
        return false;
    return gr::pixel(im->data + size_t(y) * im->bytes_per_row, x);
}

// Clears the mask cells [x0 / R, x1 / R) x [y0 / R, y1 / R), ends truncated.
void clear_cells_truncated(int R, const stt_block& b, stt_image* im)
{
    const int c0 = std::max(0, b.x0 / R), c1 = std::min(8 * int(im->bytes_per_row), b.x1 / R);
    const int r0 = std::max(0, b.y0 / R), r1 = std::min(int(im->height), b.y1 / R);
    for (int y = r0; y < r1; ++y)
        gr::fill_span(im->data + size_t(y) * im->bytes_per_row, c0, c1, false);
}

// Keeps only the pixels of [x0, x1) x [y0, y1): the rule images hold the rules of the zone and
// nothing of the mask around it.
void keep_rect(stt_image* im, int x0, int x1, int y0, int y1)
{
    const int w = 8 * im->bytes_per_row;
    for (int y = 0; y < im->height; ++y) {
        uint8_t* row = im->data + size_t(y) * im->bytes_per_row;
        if (y < y0 || y >= y1) {
            std::memset(row, 0, im->bytes_per_row);
            continue;
        }
        gr::fill_span(row, 0, std::max(0, x0), false);
        gr::fill_span(row, std::min(w, x1), w, false);
    }
}

int components(VekError* e, stt_param* param, const stt_image* im, const stt_cbox& r, CBoxList& out)
{
    return vek_gr_components(e, param, im->data, im->bytes_per_row, r.x0, r.x1, r.y0, r.y1, out);
}

template <class F>
void each(CBoxList& list, F f)
{
    int guard = list.slots();
    for (int i = list.first; list.live(i) && guard-- > 0;) {
        const int next = list.next(i);
        f(i);
        i = next;
    }
}

stt_cbox rect_box(int x0, int x1, int y0, int y1)
{
    stt_cbox b;
    b.x0 = int16_t(x0), b.x1 = int16_t(x1), b.y0 = int16_t(y0), b.y1 = int16_t(y1);
    return b;
}

struct Ctx {
    VekError* e;
    stt_param* param;
    int R, L;
    int x0, x1, y0, y1; // zone, page pixels
    stt_image* mask;
    stt_image* hr;
    stt_image* vr;
};

// Step 3: rule structures dense in rules and sparse in other ink stay candidates.
int grid_test(const Ctx& c, CBoxList& cand)
{
    const int rows = c.mask->height, bpl = c.mask->bytes_per_row;
    int status = 0;
    each(cand, [&](int i) {
        if (status)
            return;
        stt_cbox& C = cand[i];
        const long v = std::max(0, vek_gr_nb_black_rect(c.mask->data, rows, bpl, C.x0, C.x1, C.y0, C.y1));
        CBoxList H, V;
        if (components(c.e, nullptr, c.hr, C, H) < 0 || components(c.e, nullptr, c.vr, C, V) < 0) {
            status = gr::fail(c.e, 530);
            return;
        }
        int n = 0;
        int gh = H.slots();
        for (int h = H.first; H.live(h) && gh-- > 0; h = H.next(h)) {
            int gv = V.slots();
            for (int w = V.first; V.live(w) && gv-- > 0; w = V.next(w))
                n += touch(H[h], V[w]);
        }
        const long p = C.npix;
        if (24 * v < p || (n > 17 && 8 * v < p && (22 - n / 10) * v < p))
            count_of(C) = n;
        else
            cand.remove(i);
    });
    return status;
}

// Step 4: nested rule structures.
void nesting(CBoxList& cand)
{
    int ga = cand.slots();
    for (int a = cand.last; cand.live(a) && ga-- > 0; a = cand.prev(a)) {
        int gb = cand.slots();
        for (int b = cand.last; cand.live(b) && gb-- > 0; b = cand.prev(b))
            if (a != b && inside(cand[a], cand[b]) && count_of(cand[b]) > 3)
                count_of(cand[a]) -= count_of(cand[b]);
    }
    for (int pass = 0; pass < 2; ++pass) {
        int gv = cand.slots();
        for (int v = cand.first; cand.live(v) && gv-- > 0; v = cand.next(v)) {
            each(cand, [&](int w) {
                if (w == v || !cand.live(v))
                    return;
                const bool drop = pass == 0 ? inside(cand[w], cand[v]) && count_of(cand[w]) <= 4
                                            : inside(cand[v], cand[w]);
                if (drop)
                    cand.remove(w);
            });
        }
    }
}

// Step 5.1: thin flat boxes lying on a rule of H become part of it.
void absorb_flat_boxes(const Ctx& c, CBoxList& H, CBoxList& boxes)
{
    if (H.count == 0)
        return;
    const int R = c.R, flat = vek_gr_u(c.param, 8), near = vek_gr_u(c.param, 2);
    const int limit = R * H[H.first].y1;
    int start = -1;
    {
        int g = boxes.slots();
        for (int b = boxes.first; boxes.live(b) && g-- > 0; b = boxes.next(b))
            if (boxes[b].y0 < limit) {
                start = b;
                break;
            }
    }
    for (bool changed = true; changed && start != -1;) {
        changed = false;
        int g = boxes.slots();
        for (int b = start; boxes.live(b) && g-- > 0;) {
            const int next = boxes.next(b);
            const stt_cbox& B = boxes[b];
            const int bw = B.x1 - B.x0, bh = B.y1 - B.y0;
            if (B.kind != BOX_UNDERLINE && B.kind != BOX_CUT_TEXT && bh < flat && bw > 4 * bh) {
                int gh = H.slots();
                for (int h = H.first; H.live(h) && gh-- > 0; h = H.next(h)) {
                    stt_cbox& r = H[h];
                    if (R * r.y1 < B.y0)
                        break;
                    if (R * r.y0 >= B.y1)
                        continue;
                    int gap = r.x0 - B.x1 / R;
                    if (gap < 0)
                        gap = B.x0 / R - r.x1;
                    gap = std::max(gap, 0);
                    if (gap < near) {
                        r.x0 = int16_t(std::min<int>(r.x0, B.x0 / R));
                        r.x1 = int16_t(std::max<int>(r.x1, B.x1 / R));
                        if (start == b)
                            start = next;
                        boxes.remove(b);
                        changed = true;
                        break;
                    }
                }
            }
            b = next;
        }
    }
}

// Step 5.3: a reverse-video box inside T forbids the table.
bool holds_reverse_box(int R, const stt_cbox& T, const CBoxList& boxes)
{
    int g = boxes.slots();
    for (int b = boxes.first; boxes.live(b) && g-- > 0; b = boxes.next(b)) {
        const stt_cbox& B = boxes[b];
        if (B.y1 / R < T.y0)
            break;
        if (B.kind == BOX_REVERSE && T.x0 <= B.x0 / R && B.x1 / R <= T.x1 && T.y0 <= B.y0 / R && B.y1 / R <= T.y1)
            return true;
    }
    return false;
}

// Step 6: the content of one table: boxes for zoning, extra vertical bars, and the frame.
int table_content(const Ctx& c, stt_param* priv, int t, BlockList& blocks, CBoxList& boxes, TbarList& vbars)
{
    const int R = c.R;
    const stt_block T = blocks[t];
    const stt_cbox Tm = rect_box(T.x0 / R, T.x1 / R, T.y0 / R, T.y1 / R);
    CBoxList K;
    if (components(c.e, priv, c.mask, Tm, K) < 0)
        return gr::fail(c.e, 257);
    const int small = vek_gr_u(c.param, 8) / R, mch = vek_gr_max_char_height(c.param) / R;
    const int tall = vek_gr_u(c.param, 32);
    int status = 0;
    each(K, [&](int k) {
        if (status)
            return;
        stt_cbox& Z = K[k];
        const int w = Z.x1 - Z.x0, h = Z.y1 - Z.y0;
        if ((w <= small && h <= small) || h > mch || (h > tall && 16 * w < h)) {
            K.remove(k);
            return;
        }
        const int cx = (Z.x0 + Z.x1) / 2;
        const bool above = black_at(c.hr, cx, Z.y0 - 1), below = black_at(c.hr, cx, Z.y1 + 1);
        if (2 * w < h && above && below) {
            bool under_bar = false;
            int g = vbars.slots();
            for (int v = vbars.first; vbars.live(v) && g-- > 0; v = vbars.next(v))
                if (vbars[v].table == t && vbars[v].position >= R * (Z.x0 - 1) && vbars[v].position <= R * (Z.x1 + 1)) {
                    under_bar = true;
                    break;
                }
            if (under_bar) {
                const int bx0 = std::max<int>(T.x0, R * Z.x0), bx1 = std::min<int>(T.x1, R * Z.x1);
                const int by0 = std::max<int>(T.y0, R * Z.y0), by1 = std::min<int>(T.y1, R * Z.y1);
                if (vek_gr_tbar_add(vbars, by0, by1, bx0, bx1, t, R * R * Z.npix) < 0) {
                    status = gr::no_memory(c.e, gr::LOC_ELEMENT);
                    return;
                }
                K.remove(k);
                return;
            }
        }
        const int cy = (Z.y0 + Z.y1) / 2;
        if (above || below || black_at(c.vr, Z.x0 - 1, cy) || black_at(c.vr, Z.x1 + 1, cy)) {
            Z.x0 = int16_t(std::max<int>(T.x0, R * (Z.x0 - 1) - R / 2));
            Z.x1 = int16_t(std::min<int>(T.x1, R * Z.x1 + R / 2));
            Z.y0 = int16_t(std::max<int>(T.y0, R * Z.y0 - R / 2));
            Z.y1 = int16_t(std::min<int>(T.y1, R * Z.y1 + R / 2));
            Z.y1_moved = Z.y1;
            Z.npix *= R * R;
            Z.perimeter *= R * R;
            return;
        }
        K.remove(k);
    });
    if (status)
        return status;
    if (vek_gr_insert_boxes(c.e, boxes, K) < 0)
        return gr::fail(c.e, 577);
    if (K.count == 0)
        return 0;
    boost::shared_ptr<stt_image> holder;
    stt_image* f = vek_gr_copy(c.e, c.mask, holder);
    if (!f)
        return -1; // the caller reports the content step
    const int rows = f->height, bpl = f->bytes_per_row;
    vek_gr_or(f->data, c.hr->data, rows, bpl);
    vek_gr_or(f->data, c.vr->data, rows, bpl);
    int g = K.slots();
    for (int k = K.first; K.live(k) && g-- > 0; k = K.next(k))
        vek_gr_clear_rect(R, K[k].x0, K[k].x1, K[k].y0, K[k].y1, f->data, rows, f->width, bpl);
    CBoxList frame;
    if (components(c.e, nullptr, f, Tm, frame) < 0)
        return gr::fail(c.e, 257);
    vek_gr_boxes_filter(R, c.L, frame);
    if (frame.count == 0)
        return 0;
    int fx0 = 32767, fx1 = -1, fy0 = 32767, fy1 = -1;
    g = frame.slots();
    for (int k = frame.first; frame.live(k) && g-- > 0; k = frame.next(k)) {
        fx0 = std::min<int>(fx0, frame[k].x0), fx1 = std::max<int>(fx1, frame[k].x1);
        fy0 = std::min<int>(fy0, frame[k].y0), fy1 = std::max<int>(fy1, frame[k].y1);
    }
    stt_block& b = blocks[t];
    b.corners[0] = {int16_t(R * fx0), int16_t(R * fy0)};
    b.corners[2] = {int16_t(R * fx1), int16_t(R * fy1)};
    return 0;
}

// Step 8.4: a bar's position and ink from the untouched mask.
void measure_bars(int R, const stt_image* m, TbarList& bars, bool horizontal)
{
    int g = bars.slots();
    for (int i = bars.first; bars.live(i) && g-- > 0; i = bars.next(i)) {
        tbar& t = bars[i];
        // Rows and columns of the mask, across and along the bar.
        const int a0 = std::max(0, t.low / R), a1 = t.high / R;
        const int l0 = std::max(0, t.start / R), l1 = t.end / R;
        const int r0 = horizontal ? a0 : l0, r1 = std::min<int>(m->height, horizontal ? a1 : l1);
        const int c0 = horizontal ? l0 : a0, c1 = std::min<int>(8 * m->bytes_per_row, horizontal ? l1 : a1);
        if (r0 >= r1 || c0 >= c1)
            continue;
        long count = 0, sum = 0;
        for (int y = r0; y < r1; ++y) {
            const uint8_t* row = m->data + size_t(y) * m->bytes_per_row;
            for (int x = c0; x < c1; ++x)
                if (gr::pixel(row, x)) {
                    ++count;
                    sum += horizontal ? y : x;
                }
        }
        if (count > 0) {
            t.position = int16_t(std::min<long>(t.high, std::max<long>(t.low, sum * R / count)));
            t.npix = int32_t(count * R * R);
        }
    }
}

} // namespace

int vek_gr_components(VekError* e, stt_param* param, const uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1,
                      CBoxList& out, VekListT<stt_run>* runs)
{
    const auto boxes_rect = vek_stages().vek_zn_boxes_rect;
    if (!boxes_rect)
        return gr::fail(e, 257); // this module has no box builder
    NeutralParam neutral;
    if (x0 >= x1 || y0 >= y1)
        return 0;
    return boxes_rect(e, param ? param : &neutral.param, 0, 0, bitmap, bpl, x0, x1, y0, y1, out, runs) < 0 ? -1 : 0;
}

namespace {

// Step 5: a candidate crossed by four rules or more, holding no reversed box, becomes a table
// block with its rows and columns; the flat boxes its horizontal rules cut are taken back first.
int make_tables(const Ctx& c, CBoxList& cand, CBoxList& boxes, BlockList& blocks, TbarList& hbars,
                TbarList& vbars)
{
    VekError* e = c.e;
    const int R = c.R;
    int guard = cand.slots();
    for (int i = cand.first; cand.live(i) && guard-- > 0; i = cand.next(i)) {
        const stt_cbox T = cand[i];
        CBoxList H, V;
        if (components(e, nullptr, c.hr, T, H) < 0)
            return gr::fail(e, 530);
        absorb_flat_boxes(c, H, boxes);
        if (components(e, nullptr, c.vr, T, V) < 0)
            return gr::fail(e, 530);
        if (count_of(cand[i]) < 4 || holds_reverse_box(R, T, boxes))
            continue;
        const int b = blocks.insert(-2);
        if (b < 0)
            return gr::no_memory(e, gr::LOC_ELEMENT);
        stt_block& k = blocks[b];
        k = stt_block{};
        k.x0 = int16_t(std::max(c.x0, R * T.x0)), k.x1 = int16_t(std::min(c.x1, R * T.x1));
        k.y0 = int16_t(std::max(c.y0, R * T.y0)), k.y1 = int16_t(std::min(c.y1, R * T.y1));
        k.flags = BLOCK_TABLE;
        k.crossings = count_of(cand[i]);
        const int bx0 = k.x0, bx1 = k.x1, by0 = k.y0, by1 = k.y1;
        int length = 0;
        if (vek_gr_table_rows(e, b, R, bx0, bx1, by0, by1, H, hbars, &length) < 0)
            return gr::fail(e, 533);
        blocks[b].hlength = length;
        if (vek_gr_table_cols(e, b, R, bx0, bx1, by0, by1, V, vbars, &length) < 0)
            return gr::fail(e, 534);
        blocks[b].vlength = length;
    }
    return 0;
}

// Step 6: what each table holds, read with letters no taller than the page's at the mask's
// reduction.
int fill_tables(const Ctx& c, BlockList& blocks, CBoxList& boxes, TbarList& vbars)
{
    if (blocks.count <= 0)
        return 0;
    stt_segmset settings = c.param && c.param->settings ? *c.param->settings : stt_segmset{};
    settings.box_height_limit = int16_t(vek_gr_max_char_height(c.param) / c.R);
    stt_param priv;
    priv.context = c.param ? c.param->context : nullptr;
    priv.settings = &settings;
    int g = blocks.slots();
    for (int t = blocks.first; blocks.live(t) && g-- > 0; t = blocks.next(t))
        if (table_content(c, &priv, t, blocks, boxes, vbars) < 0)
            return gr::fail(c.e, 535);
    return 0;
}

// Step 7: the table areas leave the mask; a table with a frame takes the frame as its rectangle.
void take_tables_out(int R, BlockList& blocks, stt_image* mask)
{
    int g = blocks.slots();
    for (int t = blocks.first; blocks.live(t) && g-- > 0; t = blocks.next(t))
        clear_cells_truncated(R, blocks[t], mask);
    g = blocks.slots();
    for (int t = blocks.first; blocks.live(t) && g-- > 0; t = blocks.next(t)) {
        stt_block& b = blocks[t];
        if (b.corners[0].x == 0)
            continue;
        b.x0 = b.corners[0].x, b.y0 = b.corners[0].y, b.x1 = b.corners[2].x, b.y1 = b.corners[2].y;
        b.corners[0] = b.corners[2] = vek_point{};
    }
}

// Step 8: the rules outside the tables (of the reduced zone) as bars of their own, then every
// bar sorted and merged, and where each lies measured on the untouched mask.
int free_rules_as_bars(const Ctx& c, const stt_cbox& zone, const BlockList& blocks, const stt_image* untouched,
                       TbarList& hbars, TbarList& vbars)
{
    VekError* e = c.e;
    const int R = c.R, rows = c.mask->height, bpl = c.mask->bytes_per_row;
    for (int pass = 0; pass < 2; ++pass) {
        stt_image* im = pass ? c.vr : c.hr;
        int g = blocks.slots();
        for (int t = blocks.first; blocks.live(t) && g-- > 0; t = blocks.next(t))
            vek_gr_clear_rect(R, blocks[t].x0, blocks[t].x1, blocks[t].y0, blocks[t].y1, im->data, rows, im->width,
                              bpl);
        CBoxList free_rules;
        if (components(e, nullptr, im, zone, free_rules) < 0)
            return gr::fail(e, 530);
        const int r = pass ? vek_gr_table_cols(e, -1, R, c.x0, c.x1, c.y0, c.y1, free_rules, vbars, nullptr)
                           : vek_gr_table_rows(e, -1, R, c.x0, c.x1, c.y0, c.y1, free_rules, hbars, nullptr);
        if (r < 0)
            return gr::fail(e, pass ? 534 : 533);
    }
    for (TbarList* bars : {&hbars, &vbars}) {
        if (vek_gr_tbars_sort(e, *bars) < 0)
            return gr::fail(e, 579);
        vek_gr_tbars_merge(c.param, *bars);
    }
    measure_bars(R, untouched, hbars, true);
    measure_bars(R, untouched, vbars, false);
    return 0;
}

} // namespace

int vek_gr_tables(VekError* e, stt_param* param, stt_image* mask, int x0, int x1, int y0, int y1, CBoxList& boxes,
                  BlockList& blocks, TbarList& hbars, TbarList& vbars, boost::shared_ptr<stt_image>& rules,
                  boost::shared_ptr<stt_image>& hrules, boost::shared_ptr<stt_image>& vrules)
{
    if (!mask || !mask->data || mask->bytes_per_row <= 0)
        return -1;
    const int R = vek_gr_reduction(param);
    const int L = vek_gr_min_shape_size(param);
    const int rx0 = std::max(0, x0 / R), rx1 = std::min<int>(mask->width, (x1 + R - 1) / R);
    const int ry0 = std::max(0, y0 / R), ry1 = std::min<int>(mask->height, (y1 + R - 1) / R);
    const int rows = mask->height, bpl = mask->bytes_per_row;

    // 1. Rules, and the mask as it came.
    stt_image* hr = vek_gr_bar_h(e, R, L, vek_gr_u(param, 7), vek_gr_u(param, 40), vek_gr_u(param, 48), 1, mask, rx0,
                                 rx1, ry0, ry1, hrules);
    if (!hr)
        return gr::fail(e, 531);
    stt_image* vr = vek_gr_bar_v(e, R, L, vek_gr_u(param, 7), vek_gr_u(param, 40), vek_gr_u(param, 48), 1, mask, rx0,
                                 rx1, ry0, ry1, vrules);
    if (!vr)
        return gr::fail(e, 532);
    keep_rect(hr, rx0, rx1, ry0, ry1);
    keep_rect(vr, rx0, rx1, ry0, ry1);
    boost::shared_ptr<stt_image> untouched_holder;
    const stt_image* untouched = vek_gr_copy(e, mask, untouched_holder);
    if (!untouched)
        return gr::fail(e, 580);
    const Ctx c{e, param, R, L, x0, x1, y0, y1, mask, hr, vr};

    // 2. Candidates: the rule structures with what touches them.
    vek_gr_or(mask->data, hr->data, rows, bpl);
    vek_gr_or(mask->data, vr->data, rows, bpl);
    CBoxList cand;
    if (vek_gr_components(e, nullptr, mask->data, bpl, rx0, rx1, ry0, ry1, cand) < 0)
        return gr::fail(e, 530);
    vek_gr_boxes_filter(R, L, cand);
    vek_gr_and_not(mask->data, hr->data, rows, bpl);
    vek_gr_and_not(mask->data, vr->data, rows, bpl);

    // 3 and 4.
    if (grid_test(c, cand) < 0)
        return -1;
    nesting(cand);
    if (make_tables(c, cand, boxes, blocks, hbars, vbars) < 0 || fill_tables(c, blocks, boxes, vbars) < 0)
        return -1;
    take_tables_out(R, blocks, mask);
    // 8. All rules, the free rules as bars, and where every bar lies.
    if (!vek_gr_copy(e, hr, rules))
        return gr::fail(e, 580);
    vek_gr_or(rules->data, vr->data, rows, bpl);
    return free_rules_as_bars(c, rect_box(rx0, rx1, ry0, ry1), blocks, untouched, hbars, vbars);
}

int vek_gr_tables_undo(const stt_param* param, BlockList& blocks, stt_image* mask, stt_image* rules)
{
    const int R = vek_gr_reduction(param);
    int guard = blocks.slots();
    for (int t = blocks.first; blocks.live(t) && guard-- > 0;) {
        const int next = blocks.next(t);
        const stt_block& b = blocks[t];
        if ((b.flags & BLOCK_OWN_ZONE) && b.parent == -1 && b.child_count == 0) {
            if (rules && rules->data)
                vek_gr_clear_rect(R, b.x0, b.x1, b.y0, b.y1, rules->data, rules->height, rules->width,
                                  rules->bytes_per_row);
            if (mask && mask->data)
                vek_gr_fill_rect(R, b.x0, b.x1, b.y0, b.y1, mask->data, mask->height, mask->width,
                                 mask->bytes_per_row);
            blocks.remove(t);
        }
        t = next;
    }
    return 0;
}
