// Rule lines by connected components, rule removal, and underline stroke extraction.
#include "rule_lines.h"

#include "gr_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int MAX_BARLINES = 100000;

// Page coordinates: a page may be taller or wider than 16 bits reach.
struct Run {
    int x0, x1, y;
};

struct Component {
    int x0, x1, y0, yend;
    int npix;
    std::vector<Run> runs; // the runs still kept
    int merged_into = -1;  // a component merged into another one
    bool open = true;
};

void runs_of(const uint8_t* row, int x0, int x1, int colour, std::vector<int>& out)
{
    out.clear();
    int x = x0;
    while (x < x1) {
        while (x < x1 && gr::pixel(row, x) != (colour == 0))
            ++x;
        if (x >= x1)
            break;
        const int s = x;
        while (x < x1 && gr::pixel(row, x) == (colour == 0))
            ++x;
        out.push_back(s);
        out.push_back(x);
    }
}

// The component a component was merged into, at the end of the chain. The walk halves the chain
// as it goes, so long chains of merges stay short.
int find(std::vector<Component>& comps, int c)
{
    while (comps[size_t(c)].merged_into >= 0) {
        const int up = comps[size_t(c)].merged_into;
        if (comps[size_t(up)].merged_into >= 0)
            comps[size_t(c)].merged_into = comps[size_t(up)].merged_into;
        c = up;
    }
    return c;
}

// Emission after row y (or y1 at the end); -1 when a barline cannot be listed.
int emit(VekError* e, std::vector<Component>& comps, std::vector<int>& order, int y, uint8_t* bitmap, int bpl,
         int colour, LiJudge judge, void* context, BarlineList& barlines, bool& full)
{
    std::vector<int> still;
    still.reserve(order.size());
    for (int c : order) {
        Component& k = comps[size_t(c)];
        if (k.merged_into >= 0 || !k.open)
            continue;
        if (y < k.yend) {
            if (judge(context, k.x0, k.x1, k.y0, k.yend, k.npix) == 0)
                std::vector<Run>().swap(k.runs); // a known rule: its runs are no longer needed
            still.push_back(c);
            continue;
        }
        for (const Run& r : k.runs)
            if (judge(context, k.x0, k.x1, k.y0, k.yend, k.npix) == 1)
                gr::fill_span(bitmap + size_t(r.y) * bpl, r.x0, r.x1, colour == 1);
        std::vector<Run>().swap(k.runs);
        // A rule beyond the list's 16-bit coordinates is left on the page unlisted.
        const bool listable = k.x1 <= INT16_MAX && k.yend <= INT16_MAX;
        if (!full && listable && judge(context, k.x0, k.x1, k.y0, k.yend, k.npix) == 0) {
            if (barlines.count >= MAX_BARLINES) {
                full = true; // treated as full: later rules are not listed
            } else {
                const int i = barlines.insert(-1);
                if (i < 0)
                    return gr::no_memory(e, gr::LOC_ELEMENT);
                barlines[i] = barline{int16_t(k.x0), int16_t(k.x1), int16_t(k.y0), int16_t(k.yend)};
            }
        }
        k.open = false;
    }
    order.swap(still);
    return 0;
}

} // namespace

int fnct_barline_h(void* length, int x0, int x1, int, int, int) { return x1 - x0 <= *static_cast<int*>(length) ? 1 : 0; }
int fnct_barline_v(void* length, int, int, int y0, int yend, int)
{
    return yend - y0 <= *static_cast<int*>(length) ? 1 : 0;
}

int vek_li_boxes(VekError* e, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1, int colour, LiJudge judge,
                 void* context, BarlineList& barlines)
{
    if (!bitmap || !judge || bpl <= 0)
        return -1;
    x0 = std::max(0, x0), x1 = std::min(x1, 8 * bpl), y0 = std::max(0, y0);
    if (x0 >= x1 || y0 >= y1)
        return 0;
    try {
        std::vector<Component> comps;
        std::vector<int> order; // open components in creation order
        std::vector<int> prev, cur, prev_comp, cur_comp;
        bool full = false;
        for (int y = y0; y < y1; ++y) {
            runs_of(bitmap + size_t(y) * bpl, x0, x1, colour, cur);
            cur_comp.assign(cur.size() / 2, -1);
            // The runs of a row are in order and apart, so the runs above that touch one run
            // (diagonally too) are one stretch, and the stretches only move right: a row of many
            // runs is joined to the row above in one pass over both.
            size_t touching = 0;
            for (size_t i = 0; i + 1 < cur.size(); i += 2) {
                const int rx0 = cur[i], rx1 = cur[i + 1];
                while (touching + 1 < prev.size() && prev[touching + 1] < rx0)
                    touching += 2;
                int mine = -1;
                for (size_t j = touching; j + 1 < prev.size() && prev[j] <= rx1; j += 2) {
                    const int other = find(comps, prev_comp[j / 2]);
                    if (mine < 0) {
                        mine = other;
                        continue;
                    }
                    if (other == mine)
                        continue;
                    Component &m = comps[size_t(mine)], &o = comps[size_t(other)];
                    m.x0 = std::min(m.x0, o.x0), m.x1 = std::max(m.x1, o.x1);
                    m.y0 = std::min(m.y0, o.y0), m.yend = std::max(m.yend, o.yend);
                    m.npix += o.npix;
                    // The shorter list is copied onto the longer one: a large component met by
                    // many small ones is not copied again each time. The runs' order within a
                    // component means nothing (each is painted or judged alone).
                    if (m.runs.size() < o.runs.size())
                        m.runs.swap(o.runs);
                    m.runs.insert(m.runs.end(), o.runs.begin(), o.runs.end());
                    std::vector<Run>().swap(o.runs);
                    o.merged_into = mine;
                }
                if (mine < 0) {
                    comps.push_back(Component{rx0, rx1, y, y + 1, 0, {}, -1, true});
                    mine = int(comps.size() - 1);
                    order.push_back(mine);
                }
                Component& m = comps[size_t(mine)];
                m.x0 = std::min(m.x0, rx0), m.x1 = std::max(m.x1, rx1), m.yend = y + 1;
                m.npix += rx1 - rx0;
                m.runs.push_back(Run { rx0, rx1, y });
                cur_comp[i / 2] = mine;
            }
            prev.swap(cur);
            prev_comp.swap(cur_comp);
            if (emit(e, comps, order, y, bitmap, bpl, colour, judge, context, barlines, full) < 0)
                return gr::fail(e, 9);
        }
        if (emit(e, comps, order, y1, bitmap, bpl, colour, judge, context, barlines, full) < 0)
            return gr::fail(e, 9);
        return 0;
    } catch (const std::bad_alloc&) {
        gr::no_memory(e, gr::LOC_ELEMENT);
        return gr::fail(e, 16);
    }
}

int li_barline_add(VekError* e, BarlineList& dst, const BarlineList& src)
{
    int guard = src.slots();
    for (int i = src.first; src.live(i) && guard-- > 0; i = src.next(i)) {
        const int k = dst.insert(-2);
        if (k < 0)
            return gr::no_memory(e, gr::LOC_ELEMENT);
        dst[k] = src[i];
    }
    return 0;
}

int li_nb_barlines(const BarlineList& list, int* count)
{
    if (count)
        *count = list.count;
    return 0;
}

int li_get_barline(const BarlineList& list, int index, int* x0, int* x1, int* y0, int* y1)
{
    const barline* b = list.get(index);
    if (!b)
        return -1;
    *x0 = b->x0, *x1 = b->x1, *y0 = b->y0, *y1 = b->y1;
    return 0;
}

int li_tabs_v(const BarlineList& list, int max, int* count, unsigned short* positions)
{
    if (count)
        *count = 0;
    if (max <= 0 || !count || !positions)
        return -1;
    int guard = list.slots();
    for (int i = list.last; list.live(i) && guard-- > 0 && *count < max; i = list.prev(i))
        positions[(*count)++] = static_cast<unsigned short>((list[i].x0 + list[i].x1) / 2);
    return 0;
}

namespace {

// The morphology of one direction: `along` the rule and `across` it.
struct Axis {
    int (*dilate_across)(VekError*, int, uint8_t*, int, int, int, int, int);
    int (*dilate_along)(VekError*, int, uint8_t*, int, int, int, int, int);
    int (*open_along)(VekError*, int, uint8_t*, int, int, int, int, int);
    int (*open_across)(VekError*, int, uint8_t*, int, int, int, int, int);
    int (*close_across)(VekError*, int, uint8_t*, int, int, int, int, int);
};
// Vertical rules run along y.
constexpr Axis VERTICAL{vek_gr_dilating_x, vek_gr_dilating_y, vek_gr_opening_y, vek_gr_opening_x, vek_gr_closing_x};
constexpr Axis HORIZONTAL{vek_gr_dilating_y, vek_gr_dilating_x, vek_gr_opening_x, vek_gr_opening_y, vek_gr_closing_y};

int remove_line(bool vertical, VekError* e, uint8_t* bitmap, int rows, int width, int bpl, int min_length,
                int mask_length, int pre_dilation, int post_dilation, int restore_length, BarlineList& barlines)
{
    if (!bitmap || rows <= 0 || bpl <= 0)
        return -1;
    const Axis& ax = vertical ? VERTICAL : HORIZONTAL;
    const size_t size = size_t(rows) * bpl;
    std::vector<uint8_t> A, B;
    try {
        A.assign(bitmap, bitmap + size);
        B.resize(size);
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
    const int W = 8 * bpl;
    auto ok = [](int r) { return r >= 0; };
    // The ink on or next to long strokes of the direction.
    if (!ok(ax.dilate_across(e, pre_dilation, A.data(), bpl, 0, W, 0, rows)) ||
        !ok(ax.open_along(e, mask_length, A.data(), bpl, 0, W, 0, rows)) ||
        !ok(ax.dilate_across(e, post_dilation, A.data(), bpl, 0, W, 0, rows)) ||
        !ok(ax.dilate_along(e, mask_length / 2, A.data(), bpl, 0, W, 0, rows)))
        return -1;
    vek_gr_and(A.data(), bitmap, rows, bpl);
    int length = min_length;
    if (vek_li_boxes(e, A.data(), bpl, 0, std::min(width, W), 0, rows, 0, vertical ? fnct_barline_v : fnct_barline_h,
                     &length, barlines) < 0)
        return -1;
    // Removal; A keeps the input page, B the cleaned one.
    std::memcpy(B.data(), bitmap, size);
    vek_gr_and_not(bitmap, A.data(), rows, bpl);
    A.swap(B);
    std::memcpy(B.data(), bitmap, size);
    // Strokes crossing a removed rule get the rule pixels that bridge them back.
    if (!ok(ax.dilate_along(e, 8, B.data(), bpl, 0, W, 0, rows)) ||
        !ok(ax.close_across(e, restore_length, B.data(), bpl, 0, W, 0, rows)))
        return -1;
    vek_gr_and(B.data(), A.data(), rows, bpl);
    if (!ok(ax.open_across(e, restore_length - 1, B.data(), bpl, 0, W, 0, rows)))
        return -1;
    vek_gr_and(B.data(), A.data(), rows, bpl);
    vek_gr_or(bitmap, B.data(), rows, bpl);
    // Every remaining shape gets back the input ink within one pixel of it.
    const bool v = vertical;
    if (!ok((v ? vek_gr_dilating_y : vek_gr_dilating_x)(e, 1, bitmap, bpl, 0, W, 0, rows)) ||
        !ok((v ? vek_gr_dilating_x : vek_gr_dilating_y)(e, 1, bitmap, bpl, 0, W, 0, rows)))
        return -1;
    vek_gr_and(bitmap, A.data(), rows, bpl);
    return 0;
}

int extract(VekError* e, int colour, int vertical, int min_length, int open_length, int cross_length, int dilation,
            const uint8_t* src, uint8_t* dst, int rows, int bpl, int x0, int x1)
{
    if (!src || !dst || rows <= 0 || bpl <= 0)
        return -1;
    const int W = 8 * bpl;
    const size_t size = size_t(rows) * bpl;
    std::memcpy(dst, src, size);
    if (!vertical) {
        if (vek_gr_dilating_y(e, dilation, dst, bpl, 0, W, 0, rows) < 0)
            return gr::fail(e, 608);
        if (vek_gr_opening_x(e, open_length, dst, bpl, 0, W, 0, rows) < 0)
            return gr::fail(e, 597);
    } else {
        if (vek_gr_dilating_x(e, dilation, dst, bpl, 0, W, 0, rows) < 0)
            return gr::fail(e, 601);
        if (vek_gr_opening_y(e, open_length, dst, bpl, 0, W, 0, rows) < 0)
            return gr::fail(e, 598);
    }
    vek_gr_and(dst, src, rows, bpl);
    std::vector<uint8_t> T;
    try {
        T.assign(dst, dst + size);
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
    if (!vertical ? vek_gr_opening_y(e, cross_length, T.data(), bpl, 0, W, 0, rows) < 0
                  : vek_gr_opening_x(e, cross_length, T.data(), bpl, 0, W, 0, rows) < 0)
        return gr::fail(e, vertical ? 597 : 598);
    vek_gr_and_not(dst, T.data(), rows, bpl);
    BarlineList pieces;
    int length = min_length;
    if (vek_li_boxes(e, dst, bpl, x0, x1, 0, rows, colour, vertical ? fnct_barline_v : fnct_barline_h, &length,
                     pieces) < 0)
        return gr::fail(e, 257);
    std::vector<uint8_t> cover;
    try {
        cover.assign(vertical ? size_t((rows + 7) / 8) : size_t(bpl), 0);
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
    const int limit = int(cover.size()) * 8;
    int guard = pieces.slots();
    for (int i = pieces.first; pieces.live(i) && guard-- > 0; i = pieces.next(i)) {
        const barline& b = pieces[i];
        const int a = vertical ? b.y0 : b.x0, c = vertical ? b.y1 : b.x1;
        gr::fill_span(cover.data(), std::max(0, a), std::min(c, limit), true);
    }
    return vek_gr_nb_black(cover.data(), 1, int(cover.size()));
}

} // namespace

int remove_line_h(VekError* e, uint8_t* bitmap, int rows, int width, int bpl, int min_length, int mask_length,
                  int pre_dilation, int post_dilation, int restore_length, BarlineList& barlines)
{
    return remove_line(false, e, bitmap, rows, width, bpl, min_length, mask_length, pre_dilation, post_dilation,
                       restore_length, barlines);
}

int remove_line_v(VekError* e, uint8_t* bitmap, int rows, int width, int bpl, int min_length, int mask_length,
                  int pre_dilation, int post_dilation, int restore_length, BarlineList& barlines)
{
    return remove_line(true, e, bitmap, rows, width, bpl, min_length, mask_length, pre_dilation, post_dilation,
                       restore_length, barlines);
}

int vek_gr_extract_underline(VekError* e, int colour, int vertical, int min_length, int open_length, int cross_length,
                             int dilation, const uint8_t* src, uint8_t* dst, int rows, int bpl, int x0, int x1)
{
    return extract(e, colour, vertical, min_length, open_length, cross_length, dilation, src, dst, rows, bpl, x0, x1);
}

int vek_extract_underline(int colour, int vertical, int min_length, int open_length, int cross_length, int dilation,
                          const uint8_t* src, uint8_t* dst, int rows, int bpl, int x0, int x1)
{
    return extract(nullptr, colour, vertical, min_length, open_length, cross_length, dilation, src, dst, rows, bpl, x0,
                   x1);
}
