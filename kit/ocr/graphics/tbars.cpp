// Table bars and the ordered insertion of boxes.
#include "tbars.h"

#include "gr_internal.h"
#include "zones.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <tuple>
#include <vector>

int vek_gr_u(const stt_param* param, int n)
{
    const int res = param && param->settings ? param->settings->resolution : 300;
    return (res * n + 299) / 300;
}

namespace
{
const stt_segmset* settings_of(const stt_param* param) { return param ? param->settings : nullptr; }
// A size the builder never stores as zero: zero means a record not made by it.
int stored_or(int stored, const stt_param* param, int n) { return stored > 0 ? stored : vek_gr_u(param, n); }
} // namespace

int vek_gr_min_shape_size(const stt_param* param)
{
    const stt_segmset* s = settings_of(param);
    return stored_or(s ? s->large_scale : 0, param, s && s->asian ? 256 : 128);
}

int vek_gr_min_text_width(const stt_param* param)
{
    const stt_segmset* s = settings_of(param);
    return stored_or(s ? s->small_scale : 0, param, 12);
}

int vek_gr_min_block_pixels(const stt_param* param)
{
    const stt_segmset* s = settings_of(param);
    return stored_or(s ? s->medium_scale : 0, param, 32);
}

int vek_gr_merge_gap(const stt_param* param, int axis)
{
    const stt_segmset* s = settings_of(param);
    return stored_or(s ? s->scaled_sizes[axis == 0 ? 0 : 1] : 0, param, 4);
}

bool vek_gr_script_mode(const stt_param* param)
{
    const stt_segmset* s = settings_of(param);
    return s && s->right_to_left;
}

int vek_gr_graphics_method(const stt_param* param)
{
    const stt_segmset* s = settings_of(param);
    return s ? s->fixed1 : 1;
}

int vek_gr_tbar_add(TbarList& bars, int start, int end, int low, int high, int table, int npix)
{
    const int k = bars.insert(-2);
    if (k < 0)
        return -1;
    tbar& t = bars[k];
    t = tbar{};
    t.start = int16_t(start), t.end = int16_t(end), t.low = int16_t(low), t.high = int16_t(high);
    t.position = int16_t((low + high) / 2);
    t.table = table;
    t.npix = npix;
    return k;
}

int vek_gr_tbars_sort(VekError* e, TbarList& bars)
{
    std::vector<std::tuple<int, int, int>> order;
    try {
        order.reserve(size_t(bars.count));
        int guard = bars.slots();
        for (int i = bars.first; bars.live(i) && guard-- > 0; i = bars.next(i))
            order.emplace_back(bars[i].table, bars[i].position, i);
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
    std::sort(order.begin(), order.end());
    bars.resetLinks();
    for (const auto& t : order)
        bars.setLink(std::get<2>(t));
    return 0;
}

int vek_gr_tables_clear_tbars(const stt_param* param, const BlockList& blocks, stt_image* himage, stt_image* vimage,
                              const TbarList& hbars, const TbarList& vbars)
{
    const int R = vek_gr_reduction(param);
    int guard = blocks.slots();
    for (int b = blocks.first; blocks.live(b) && guard-- > 0; b = blocks.next(b)) {
        if (blocks[b].flags != BLOCK_TABLE || blocks[b].parent != -1)
            continue;
        for (int pass = 0; pass < 2; ++pass) {
            const TbarList& bars = pass ? vbars : hbars;
            stt_image* image = pass ? vimage : himage;
            if (!image || !image->data)
                continue;
            int g = bars.slots();
            for (int i = bars.first; bars.live(i) && g-- > 0; i = bars.next(i)) {
                const tbar& t = bars[i];
                if (t.table != b)
                    continue;
                if (pass == 0)
                    vek_gr_clear_rect(R, t.start, t.end, t.low, t.high, image->data, image->height, image->width,
                                      image->bytes_per_row);
                else
                    vek_gr_clear_rect(R, t.low, t.high, t.start, t.end, image->data, image->height, image->width,
                                      image->bytes_per_row);
            }
        }
    }
    return 0;
}

int vek_gr_zone_nb_pixels(const stt_image* image, int x0, int x1, int y0, int y1)
{
    if (!image || !image->data)
        return 0;
    x0 = std::max(0, x0), y0 = std::max(0, y0);
    x1 = std::min<int>(x1, 8 * image->bytes_per_row), y1 = std::min<int>(y1, image->height);
    int n = 0;
    for (int y = y0; y < y1; ++y)
        n += gr::count_black(image->data + size_t(y) * image->bytes_per_row, x0, x1);
    return n;
}

namespace {

inline bool overlaps(int a0, int a1, int b0, int b1) { return (b0 >= a0 && b0 < a1) || (a0 >= b0 && a0 < b1); }
inline bool contains(const stt_cbox& a, const stt_cbox& b)
{
    return b.x0 >= a.x0 && b.x1 <= a.x1 && b.y0 >= a.y0 && b.y1 <= a.y1;
}

void remove_live(CBoxList& list, int i)
{
    if (list.live(i))
        list.remove(i);
}

int make_bars(VekError* e, bool rows, int table, int R, int x0, int x1, int y0, int y1, const CBoxList& components,
              TbarList& bars, int* total)
{
    if (total)
        *total = 0;
    int guard = components.slots();
    for (int i = components.first; components.live(i) && guard-- > 0; i = components.next(i)) {
        const stt_cbox& q = components[i];
        const int w = q.x1 - q.x0, h = q.y1 - q.y0;
        if (w <= 0 || h <= 0)
            continue;
        const int a0 = rows ? std::max(x0, R * q.x0) : std::max(y0, R * q.y0);
        const int a1 = rows ? std::min(x1, R * q.x1) : std::min(y1, R * q.y1);
        const int c0 = rows ? std::max(y0, R * q.y0) : std::max(x0, R * q.x0);
        const int c1 = rows ? std::min(y1, R * q.y1) : std::min(x1, R * q.x1);
        if (a0 >= a1 || c0 >= c1)
            continue;
        const bool straight = rows ? 6 * (h - q.npix / w) < w : 6 * (w - q.npix / h) < h;
        if (!straight)
            continue;
        if (vek_gr_tbar_add(bars, a0, a1, c0, c1, table, R * R * q.npix) < 0)
            return gr::no_memory(e, gr::LOC_ELEMENT);
        if (total)
            *total += a1 - a0;
    }
    return 0;
}

} // namespace

void vek_gr_boxes_filter(int R, int L, CBoxList& list)
{
    if (R <= 0)
        return;
    const int d = L / R;
    int guard = list.slots();
    for (int i = list.first; list.live(i) && guard-- > 0;) {
        const int next = list.next(i);
        if (list[i].x1 - list[i].x0 < d && list[i].y1 - list[i].y0 < d)
            remove_live(list, i);
        i = next;
    }
    guard = list.slots();
    for (int r = list.first; list.live(r) && guard-- > 0; r = list.next(r)) {
        int inner = list.slots();
        for (int p = list.first; list.live(p) && inner-- > 0;) {
            const int next = list.next(p);
            if (p != r && list.live(r)) {
                stt_cbox &a = list[r], &b = list[p];
                if (!contains(a, b) && !contains(b, a) && overlaps(a.x0, a.x1, b.x0, b.x1) &&
                    overlaps(a.y0, a.y1, b.y0, b.y1)) {
                    const long area_r = long(a.x1 - a.x0) * (a.y1 - a.y0), area_p = long(b.x1 - b.x0) * (b.y1 - b.y0);
                    const bool thin = a.y1 - a.y0 < d || a.x1 - a.x0 < d;
                    if (area_r < area_p && thin) {
                        a.x0 = std::min(a.x0, b.x0), a.x1 = std::max(a.x1, b.x1);
                        a.y0 = std::min(a.y0, b.y0), a.y1 = std::max(a.y1, b.y1);
                        a.npix += b.npix;
                        remove_live(list, p);
                    } else if (b.nruns < a.nruns) {
                        remove_live(list, p);
                    }
                }
            }
            p = next;
        }
    }
}

int vek_gr_table_rows(VekError* e, int table, int R, int x0, int x1, int y0, int y1, const CBoxList& components,
                      TbarList& bars, int* total)
{
    return make_bars(e, true, table, R, x0, x1, y0, y1, components, bars, total);
}

int vek_gr_table_cols(VekError* e, int table, int R, int x0, int x1, int y0, int y1, const CBoxList& components,
                      TbarList& bars, int* total)
{
    return make_bars(e, false, table, R, x0, x1, y0, y1, components, bars, total);
}

void vek_gr_tbars_merge(const stt_param* param, TbarList& bars)
{
    const int t = vek_gr_u(param, 2);
    for (bool merged = true; merged;) {
        merged = false;
        int guard = bars.slots();
        for (int q = bars.first; bars.live(q) && guard-- > 0; q = bars.next(q)) {
            if (bars[q].table != -1)
                continue;
            int inner = bars.slots();
            for (int p = bars.next(q); bars.live(p) && inner-- > 0;) {
                const int next = bars.next(p);
                tbar &a = bars[q], &b = bars[p];
                if (b.table == -1) {
                    int gap = b.start >= a.end ? b.start - a.end : a.start - b.end;
                    gap = std::max(gap, 0);
                    if (std::abs(a.position - b.position) < t && gap < t) {
                        a.start = std::min(a.start, b.start), a.end = std::max(a.end, b.end);
                        bars.remove(p);
                        merged = true;
                        break; // on with the bar after q
                    }
                }
                p = next;
            }
        }
    }
}

int vek_gr_insert_boxes(VekError* e, CBoxList& dst, const CBoxList& src)
{
    int guard = src.slots();
    for (int s = src.first; src.live(s) && guard-- > 0; s = src.next(s)) {
        const stt_cbox& b = src[s];
        int at = -2;
        int g = dst.slots();
        for (int d = dst.first; dst.live(d) && g-- > 0; d = dst.next(d))
            if (dst[d].y1 < b.y1) {
                at = d;
                break;
            }
        const int k = dst.insert(at);
        if (k < 0)
            return gr::no_memory(e, gr::LOC_ELEMENT);
        stt_cbox& n = dst[k];
        n = b;
        n.first_run = n.run_ref2 = n.run_ref3 = -1;
        n.run_total = 0;
        n.block = -1, n.next_in_block = -1;
    }
    return 0;
}
