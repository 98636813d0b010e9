// The line services: boxes into and out of lines, one line poured into another, sorts, the robust
// mean height of a line, and the chains of lines of a block.
#include "zn_lines.h"

#include "graphics.h"
#include "masks.h"
#include "zn_codes.h"

namespace {

constexpr int16_t EMPTY_LOW = 32767, EMPTY_HIGH = -32767;
constexpr int EMPTIED_HIGH = 0;       // the bounds of a line left without boxes
constexpr int ORDERED_INSERT_LIMIT = 256; // pours below this many box pairs insert box by box

void grow(line& l, const stt_cbox& b)
{
    l.rect.x0 = std::min(l.rect.x0, b.x0), l.rect.x1 = std::max(l.rect.x1, b.x1);
    l.rect.y0 = std::min(l.rect.y0, b.y0), l.rect.y1 = std::max(l.rect.y1, b.y1);
}

void add_stats(line& l, const stt_cbox& b, int sign)
{
    l.stats[0] += sign * b.nruns, l.stats[1] += sign * b.nforks, l.stats[2] += sign * b.npix;
    l.stats[3] += sign * b.perimeter;
}

} // namespace

std::vector<int> zn_chain_boxes(int first, const CBoxList& boxes)
{
    std::vector<int> out;
    int guard = boxes.slots();
    for (int b = first; boxes.live(b) && guard-- > 0; b = boxes[b].next_in_block)
        out.push_back(b);
    return out;
}

std::vector<int> zn_chain_lines(int first, const LineList& lines)
{
    std::vector<int> out;
    int guard = lines.slots();
    for (int l = first; lines.live(l) && guard-- > 0; l = lines[l].next_in_parent)
        out.push_back(l);
    return out;
}

void zn_drop_zone_lines(stt_zone& zone, CellList& cells, LineList& lines, const std::function<bool(const line&)>& empty)
{
    auto prune = [&](int32_t& first, int32_t* last, int32_t& count) {
        for (int l : zn_chain_lines(first, lines)) {
            if (!empty(lines[l]))
                continue;
            const int p = lines[l].prev_in_parent, n = lines[l].next_in_parent;
            if (lines.live(p))
                lines[p].next_in_parent = n;
            else
                first = n;
            if (lines.live(n))
                lines[n].prev_in_parent = p;
            else if (last)
                *last = p;
            lines.remove(l);
            --count;
        }
    };
    if (zone.type == ZONE_TEXT) {
        prune(zone.first_child, nullptr, zone.nb_lines);
    } else if (zone.type == ZONE_TABLE) {
        int guard = cells.slots();
        for (int c = zone.first_child; cells.live(c) && guard-- > 0; c = cells[c].right_in_zone)
            prune(cells[c].first_line, &cells[c].last_line, cells[c].nb_lines);
    }
}

void zn_relink_block_lines(BlockList& blocks, int block, LineList& lines, const std::vector<int>& chain)
{
    stt_block& K = blocks[block];
    for (size_t i = 0; i < chain.size(); ++i) {
        line& L = lines[chain[i]];
        L.prev_in_parent = i ? chain[i - 1] : -1;
        L.next_in_parent = i + 1 < chain.size() ? chain[i + 1] : -1;
        L.parent = block;
    }
    K.first_child = chain.empty() ? -1 : chain.front();
    K.last_child = chain.empty() ? -1 : chain.back();
    K.child_count = int32_t(chain.size());
}

int zn_new_line(const VekError* e, LineList& lines, int owner)
{
    const int l = lines.insert(-2);
    if (l < 0)
        return zn::no_memory(e, zn::CODE_NO_ELEMENT);
    line& L = lines[l];
    L = line{};
    L.rect = vek_rect{EMPTY_LOW, EMPTY_HIGH, EMPTY_LOW, EMPTY_HIGH};
    L.parent = owner;
    return l;
}

int vek_zn_add_box_in_line(LineList& lines, CBoxList& boxes, int l, int b)
{
    line& L = lines[l];
    stt_cbox& B = boxes[b];
    int previous = -1, guard = boxes.slots();
    int at = L.first_box;
    while (boxes.live(at) && guard-- > 0 && boxes[at].x0 <= B.x0) {
        previous = at;
        at = boxes[at].next_in_block;
    }
    B.next_in_block = boxes.live(at) ? at : -1;
    if (previous == -1)
        L.first_box = b;
    else
        boxes[previous].next_in_block = b;
    if (B.next_in_block == -1)
        L.last_box = b;
    grow(L, B);
    add_stats(L, B, +1);
    L.max_box_height = std::max<int16_t>(L.max_box_height, zn::s16(B.y1 - B.y0));
    B.block = l;
    ++L.nb_items;
    return 0;
}

int vek_zn_remove_box_from_line(LineList& lines, CBoxList& boxes, int l, int previous, int b)
{
    line& L = lines[l];
    stt_cbox& B = boxes[b];
    if (boxes.live(previous))
        boxes[previous].next_in_block = B.next_in_block;
    else
        L.first_box = B.next_in_block;
    if (L.last_box == b)
        L.last_box = boxes.live(previous) ? previous : -1;
    B.next_in_block = -1;
    --L.nb_items;
    add_stats(L, B, -1);
    L.rect = vek_rect{EMPTY_LOW, EMPTY_LOW, EMPTY_LOW, EMPTY_LOW};
    bool any = false;
    for (int k : zn_chain_boxes(L.first_box, boxes)) {
        const stt_cbox& K = boxes[k];
        if (!any)
            L.rect = vek_rect{K.x0, K.x1, K.y0, K.y1};
        else
            grow(L, K);
        any = true;
        L.max_box_height = std::max<int16_t>(L.max_box_height, zn::s16(K.y1 - K.y0));
    }
    if (!any)
        L.rect = vek_rect{EMPTY_LOW, EMPTIED_HIGH, EMPTY_LOW, EMPTIED_HIGH};
    // The band stays inside the new rows.
    int top = L.band_top, bottom = L.band_bottom;
    const int y0 = L.rect.y0, y1 = L.rect.y1;
    if (top < y0)
        top = y0;
    else if (top > y1)
        top = y1;
    if (bottom > y1)
        bottom = y1;
    else if (bottom < y0)
        bottom = y0;
    if (top == bottom) {
        if (top < y1)
            bottom = top + 1;
        else if (y0 < top)
            top = top - 1;
    }
    zn_set_band(L, top, bottom);
    return 0;
}

int vek_zn_add_line_in_line(const VekError* e, LineList& lines, CBoxList& boxes, int target, int source)
{
    const std::vector<int> moved = zn_chain_boxes(lines[source].first_box, boxes);
    if (long(lines[target].nb_items) * lines[source].nb_items < ORDERED_INSERT_LIMIT) {
        for (int b : moved)
            vek_zn_add_box_in_line(lines, boxes, target, b);
        return 0;
    }
    line& T = lines[target];
    for (int b : moved) {
        boxes[b].block = target;
        grow(T, boxes[b]);
        add_stats(T, boxes[b], +1);
        T.max_box_height = std::max<int16_t>(T.max_box_height, zn::s16(boxes[b].y1 - boxes[b].y0));
    }
    if (!moved.empty()) {
        if (boxes.live(T.last_box))
            boxes[T.last_box].next_in_block = moved.front();
        else
            T.first_box = moved.front();
        T.last_box = moved.back();
    }
    T.nb_items += int32_t(moved.size());
    return vek_zn_sort_x0(e, T, boxes);
}

namespace {

// Relinks a chain of boxes in the order of (key, index); -1 when the chain's length differs from
// the stored count.
template <class Key>
int sort_chain(int32_t& first, int32_t& last, int count, CBoxList& boxes, Key key)
{
    if (count == 0)
        return 0;
    std::vector<std::pair<int, int>> keys;
    try {
        for (int b : zn_chain_boxes(first, boxes))
            keys.emplace_back(key(boxes[b]), b);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (int(keys.size()) != count)
        return -1;
    std::sort(keys.begin(), keys.end());
    for (size_t k = 0; k < keys.size(); ++k)
        boxes[keys[k].second].next_in_block = k + 1 < keys.size() ? keys[k + 1].second : -1;
    first = keys.front().second;
    last = keys.back().second;
    return 0;
}

} // namespace

int vek_zn_sort_x0(const VekError*, line& l, CBoxList& boxes)
{
    return sort_chain(l.first_box, l.last_box, l.nb_items, boxes, [](const stt_cbox& b) { return int(b.x0); });
}

int vek_zn_sort_y0(const VekError*, stt_block& k, CBoxList& boxes)
{
    return sort_chain(k.first_child, k.last_child, k.child_count, boxes, [](const stt_cbox& b) { return int(b.y0); });
}

void vek_zn_line_hmean(const stt_param* param, line& l, const CBoxList& boxes)
{
    const std::vector<int> chain = zn_chain_boxes(l.first_box, boxes);
    if (chain.empty()) {
        l.mean_box_height = l.max_box_height = 0;
        return;
    }
    const int u8 = zn::U(param, 8);
    long sum = 0;
    int n = 0, tallest = 0;
    for (int b : chain) {
        const int h = boxes[b].y1 - boxes[b].y0;
        tallest = std::max(tallest, h);
        if (h > u8)
            sum += h, ++n;
    }
    int m = n ? int(sum / n) : tallest;
    sum = 0, n = 0;
    for (int b : chain) {
        const int h = boxes[b].y1 - boxes[b].y0;
        if (2 * h > m)
            sum += h, ++n;
    }
    if (n)
        m = int(sum / n);
    sum = 0, n = 0;
    for (int b : chain) {
        const int h = boxes[b].y1 - boxes[b].y0;
        if (h < 2 * m && m < 2 * h)
            sum += h, ++n;
    }
    l.mean_box_height = zn::s16(n ? int(sum / n) : m);
    l.max_box_height = zn::s16(tallest);
}

int vek_zn_lines_fill_box(stt_image* mask, int scale, int b, const CBoxList& boxes)
{
    if (!mask || !mask->data || !boxes.live(b))
        return -1;
    const stt_cbox& B = boxes[b];
    return vek_gr_fill_rect(scale, B.x0, B.x1, B.y0, B.y1, mask->data, mask->height,
                            std::min<int>(mask->width, 8 * mask->bytes_per_row), mask->bytes_per_row);
}

int vek_zn_copy_boxes_in_line(const VekError* e, LineList& lines, int l, CBoxList& boxes, CBoxList& out)
{
    line& L = lines[l];
    const std::vector<int> chain = zn_chain_boxes(L.first_box, boxes);
    L.first_box = L.last_box = -1;
    for (int b : chain) {
        const int c = out.insert(-2);
        if (c < 0)
            return zn::no_memory(e, zn::CODE_NO_ELEMENT);
        out[c] = boxes[b];
        stt_cbox& C = out[c];
        C.block = l, C.next_in_block = -1, C.first_run = -1, C.unext = -1, C.ulink = -1;
        if (out.live(L.last_box))
            out[L.last_box].next_in_block = c;
        else
            L.first_box = c;
        L.last_box = c;
    }
    return 0;
}

void zn_delete_line_and_boxes(LineList& lines, CBoxList& boxes, int l)
{
    for (int b : zn_chain_boxes(lines[l].first_box, boxes))
        boxes.remove(b);
    lines.remove(l);
}

void zn_line_refresh(const stt_param* param, line& l, const CBoxList& boxes)
{
    l.rect = vek_rect{EMPTY_LOW, EMPTY_HIGH, EMPTY_LOW, EMPTY_HIGH};
    l.stats[0] = l.stats[1] = l.stats[2] = l.stats[3] = 0;
    l.nb_items = 0;
    int last = -1;
    for (int b : zn_chain_boxes(l.first_box, boxes)) {
        grow(l, boxes[b]);
        add_stats(l, boxes[b], +1);
        ++l.nb_items;
        last = b;
    }
    l.last_box = last;
    vek_zn_line_hmean(param, l, boxes);
}

int zn_line_to_graphic(const VekError* e, stt_param* param, LineList& lines, CBoxList& boxes, int l,
                       BlockList* graphics, stt_image* mask)
{
    const line L = lines[l];
    const int scale = zn::mask_scale(param);
    for (int b : zn_chain_boxes(L.first_box, boxes)) {
        if (mask)
            vek_zn_lines_fill_box(mask, scale, b, boxes);
        boxes.remove(b);
    }
    lines.remove(l);
    if (graphics && vek_gr_blocks_new_one(zn::mut(e), *graphics, L.rect.x0, L.rect.x1, L.rect.y0, L.rect.y1) < 0)
        return -1;
    return 0;
}

int zn_chain_lines_to_graphics(const VekError* e, stt_param* param, LineList& lines, CBoxList& boxes,
                               std::vector<int>& chain, BlockList* graphics, stt_image* mask,
                               const std::function<bool(int)>& graphic)
{
    for (size_t i = 0; i < chain.size();) {
        const int l = chain[i];
        if (!graphic(l)) {
            ++i;
            continue;
        }
        chain.erase(chain.begin() + long(i));
        if (zn_line_to_graphic(e, param, lines, boxes, l, graphics, mask) < 0)
            return -1;
    }
    return 0;
}

bool zn_line_has_box_taller(const LineList& lines, const CBoxList& boxes, int l, int limit)
{
    for (int b : zn_chain_boxes(lines[l].first_box, boxes))
        if (boxes[b].dropcap == 0 && boxes[b].y1 - boxes[b].y0 > limit)
            return true;
    return false;
}

void zn_crossing_counts(const LineList& lines, CBoxList& boxes, const std::vector<int>& chain, bool plain_only)
{
    constexpr int MAX_COUNT = 255;
    for (size_t a = 0; a < chain.size(); ++a) {
        const std::vector<int> bx = zn_chain_boxes(lines[chain[a]].first_box, boxes);
        for (int b : bx)
            boxes[b].dropcap = 0;
        for (size_t n = a + 1; n < chain.size(); ++n) {
            const int c = lines[chain[n]].band_centre;
            if (c > lines[chain[a]].rect.y1)
                continue;
            for (int b : bx)
                if ((!plain_only || boxes[b].kind == zn::KIND_PLAIN) && boxes[b].y1 > c && boxes[b].dropcap < MAX_COUNT)
                    ++boxes[b].dropcap;
        }
    }
}
