// Block analysis of a single known zone, for recognition of zones set by the caller or kept from
// an earlier page analysis: its lines with their boxes (and for a table zone its cells and grid
// squares), in one of three raw-segmentation modes; and one line made of all the boxes of a zone.
#include "zn_blocks.h"

#include "underline_cut.h"
#include "zn_boxes.h"
#include "zn_codes.h"
#include "zn_lines.h"
#include "zn_merge.h"
#include "zn_segment.h"

namespace {

constexpr int RAW_LINES = 1, RAW_ONE_BLOCK = 2;
constexpr int TABLE_STATISTIC = 0x7FFFF;

void merge_for_scripts(stt_param* param, CBoxList& boxes)
{
    const int type = param && param->context ? param->context->text_type : 0;
    if (type == 1 || type == 15)
        vek_zn_boxes_merge(boxes, zn::U(param, 4), zn::U(param, 4));
    if (zn::settings(param).asian) {
        vek_zn_boxes_merge(boxes, zn::U(param, 2), zn::U(param, 1));
        vek_zn_boxes_merge(boxes, zn::U(param, 2), zn::U(param, 1));
    }
}

int commit(const VekError* e, const std::vector<int>& firsts, LineList& lines, CBoxList& from, BoxList& to)
{
    return zn_commit_boxes(e, firsts, lines, from, to);
}

// Mode 1: lines straight from the boxes.
int raw_lines(const VekError* e, stt_param* param, int inverted, stt_image* page, stt_image* cleaned,
              stt_zone* zone, SideList& sides, LineList& lines, BoxList& boxes)
{
    int skew = 0, orientation = 0, alphabet = 0;
    CBoxList own;
    boost::shared_ptr<stt_image> mask;
    const int r = vek_zn_blocks_boxes(e, param, inverted, inverted, 0, page, cleaned, nullptr, zone, sides, &skew,
                                      &orientation, &alphabet, own, mask);
    if (r != 0)
        return r;
    int x0, x1, y0, y1;
    vek_sg_deskew_zone(skew, page->height, page->bytes_per_row, zone->rect.x0, zone->rect.x1, zone->rect.y0,
                       zone->rect.y1, &x0, &x1, &y0, &y1);
    vek_sg_deskew_boxes(skew, page->height, page->bytes_per_row, own);
    if (zn::settings(param).asian) {
        vek_zn_boxes_merge(own, zn::U(param, 2), zn::U(param, 1));
        vek_zn_boxes_merge(own, zn::U(param, 2), zn::U(param, 1));
    }
    int h = 0;
    vek_zn_hmean(e, param, own, x0, x1, y0, y1, &h);
    LineList local;
    if (vek_zn_horiz(e, param, local, own, x0, x1, y0, y1, h, 1, 2) < 0)
        return zn::fail(e, zn::CODE_HORIZ);
    if (vek_zn_hori2_rawseg(e, param, h, local, own) < 0)
        return zn::fail(e, zn::CODE_HORI2);
    vek_sg_reskew_boxes(skew, page->height, page->width, page->bytes_per_row, own);
    int previous = -1, count = 0;
    std::vector<int> copies;
    for (int l : zn::members(local)) {
        const int n = lines.insert(-2);
        if (n < 0)
            return zn::no_memory(e, zn::CODE_NO_ELEMENT);
        lines[n] = local[l];
        line& L = lines[n];
        for (int b : zn_chain_boxes(L.first_box, own))
            own[b].block = n;
        if (vek_zn_sort_x0(e, L, own) < 0)
            return -1;
        L.max_box_height = 0, L.pitch = 0, L.inverted = 0, L.fixed_pitch = 0, L.in_cell = 0;
        L.parent = 0;
        L.next_in_parent = -1;
        L.prev_in_parent = previous;
        if (previous == -1)
            zone->first_child = n;
        previous = n;
        copies.push_back(n);
        ++count;
    }
    for (size_t i = 0; i < copies.size(); ++i)
        lines[copies[i]].next_in_parent = i + 1 < copies.size() ? copies[i + 1] : -1;
    zone->type = ZONE_TEXT, zone->inverted = 0, zone->nb_lines = count, zone->skew = zn::s16(skew);
    if (copies.empty())
        zone->first_child = -1;
    return commit(e, {zone->first_child}, lines, own, boxes);
}

// Orders the lines by their central bands, then by x0.
void sort_lines_by_band(const VekError* e, LineList& lines, std::vector<int>& order)
{
    try {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const line &A = lines[a], &B = lines[b];
            if (A.band_bottom <= B.band_top)
                return true;
            if (B.band_bottom <= A.band_top)
                return false;
            return A.rect.x0 < B.rect.x0;
        });
    } catch (const std::bad_alloc&) {
        zn::no_memory(e);
    }
}

// Mode 2 on a text zone: all lines in one block.
int one_block(const VekError* e, stt_param* param, int inverted, stt_image* page, stt_image* cleaned, int zone_index,
              stt_zone* zone, SideList& sides, LineList& lines, BoxList& boxes)
{
    zone->type = ZONE_TEXT;
    int skew = 0, orientation = 0, alphabet = 0, h = 0;
    BlockList blocks, graphics;
    CBoxList own;
    TbarList hbars, vbars;
    ZnImages images;
    int r = vek_zn_blocks_blocks(e, param, inverted, inverted, 0, page, cleaned, nullptr, zone, sides, &skew,
                                 &orientation, &alphabet, &h, blocks, own, hbars, vbars, graphics, images);
    if (r != 0)
        return r < 0 ? zn::fail(e, zn::CODE_BLOCK_STAGE) : r;
    if (blocks.count == 0 || own.count == 0)
        return 0;
    CellList cells;
    SquareList squares;
    LineList local;
    r = vek_zn_blocks_lines(e, param, h, 1, page->height, blocks, cells, squares, local, own, hbars, vbars, &graphics,
                            images.mask.get(), images.table.get(), inverted);
    if (r != 0)
        return r < 0 ? zn::fail(e, zn::CODE_LINE_STAGE) : r;
    blocks.clear();
    std::vector<int> order = zn::members(local);
    sort_lines_by_band(e, local, order);
    const int k = blocks.insert(-2);
    if (k < 0)
        return zn::no_memory(e, zn::CODE_NO_ELEMENT);
    blocks[k] = stt_block{};
    blocks[k].flags = zn::BK_TEXT;
    zn_relink_block_lines(blocks, k, local, order);
    vek_sg_reskew_blocks(skew, page->height, page->bytes_per_row, zone->rect.x0, zone->rect.x1, zone->rect.y0,
                         zone->rect.y1, param, blocks, local, own);
    // The block's lines move into the page's line list.
    std::vector<int> moved;
    for (int l : order) {
        const int n = lines.insert(-2);
        if (n < 0)
            return zn::no_memory(e, zn::CODE_NO_ELEMENT);
        lines[n] = local[l];
        for (int b : zn_chain_boxes(lines[n].first_box, own))
            own[b].block = n;
        moved.push_back(n);
    }
    for (size_t i = 0; i < moved.size(); ++i) {
        line& L = lines[moved[i]];
        L.parent = zone_index;
        L.prev_in_parent = i ? moved[i - 1] : -1;
        L.next_in_parent = i + 1 < moved.size() ? moved[i + 1] : -1;
    }
    zone->type = ZONE_TEXT, zone->inverted = 0, zone->skew = zn::s16(skew);
    zone->first_child = moved.empty() ? -1 : moved.front();
    zone->nb_lines = int32_t(moved.size());
    return commit(e, {zone->first_child}, lines, own, boxes);
}

// Mode 0: the full analysis.
int full(const VekError* e, stt_param* param, int inverted, stt_image* page, stt_image* cleaned, int zone_index,
         stt_zone* zone, SideList& sides, CellList& cells, SquareList& squares, LineList& lines, BoxList& boxes)
{
    int skew = 0, orientation = 0, alphabet = 0, h = 0;
    BlockList blocks, graphics;
    CBoxList own;
    TbarList hbars, vbars;
    {
        ZnImages images;
        const int r = vek_zn_blocks_blocks(e, param, inverted, inverted, zn::settings(param).halftone, page, cleaned,
                                           nullptr, zone, sides, &skew, &orientation, &alphabet, &h, blocks, own, hbars,
                                           vbars, graphics, images);
        if (r != 0)
            return r < 0 ? zn::fail(e, zn::CODE_BLOCK_STAGE) : r;
    }
    if (blocks.count == 0 || own.count == 0) {
        zone->type = ZONE_TEXT;
        return 0;
    }
    if (vek_zn_blocks_inone(blocks, own) < 0)
        return zn::fail(e, zn::CODE_ONE_BLOCK);
    const int B = blocks.first;
    h = zn::char_height(blocks[B]);
    if (zone->type == ZONE_TABLE) {
        const int T = blocks.insert(-2);
        if (T < 0)
            return zn::no_memory(e, zn::CODE_NO_ELEMENT);
        const int16_t former = blocks[B].flags;
        blocks[B].flags = int16_t(former | zn::KB_TABLE | zn::KB_TREE);
        blocks[B].parent = T, blocks[B].next_member = -1;
        stt_block t{};
        t.flags = int16_t(former | (zn::KB_TABLE | zn::KB_EXCLUDED | zn::KB_TREE));
        zn::set_stats(t, TABLE_STATISTIC, 0, 0, 0);
        t.npix = 0;
        t.first_child = t.last_child = B;
        t.child_count = 1;
        t.first_square = t.parent = t.next_member = -1;
        t.x0 = blocks[B].x0, t.x1 = blocks[B].x1, t.y0 = blocks[B].y0, t.y1 = blocks[B].y1;
        for (int r : zn::members(hbars))
            t.x0 = std::min(t.x0, hbars[r].start), t.x1 = std::max(t.x1, hbars[r].end),
            t.y0 = std::min(t.y0, hbars[r].low), t.y1 = std::max(t.y1, hbars[r].high), hbars[r].table = T;
        for (int r : zn::members(vbars))
            t.x0 = std::min(t.x0, vbars[r].low), t.x1 = std::max(t.x1, vbars[r].high),
            t.y0 = std::min(t.y0, vbars[r].start), t.y1 = std::max(t.y1, vbars[r].end), vbars[r].table = T;
        zn::char_height(t) = zn::char_height(blocks[B]);
        blocks[T] = t;
    } else if (zone->type == ZONE_TEXT && (blocks[B].flags & zn::KB_TABLE)) {
        blocks[B].flags = zn::BK_TEXT;
    }
    const int r = vek_zn_blocks_lines(e, param, h, 1, page->height, blocks, cells, squares, lines, own, hbars, vbars,
                                      nullptr, nullptr, nullptr, inverted);
    if (r != 0)
        return r < 0 ? zn::fail(e, zn::CODE_LINE_STAGE) : r;
    if (blocks.count > 0) {
        vek_sg_reskew_blocks(skew, page->height, page->bytes_per_row, zone->rect.x0, zone->rect.x1, zone->rect.y0,
                             zone->rect.y1, param, blocks, lines, own);
        vek_sg_reskew_tables(skew, page->height, page->bytes_per_row, zone->rect.x0, zone->rect.x1, zone->rect.y0,
                             zone->rect.y1, param, blocks, cells, squares, lines, own);
    }
    int chosen = -1;
    for (int k : zn::members(blocks))
        if (blocks[k].child_count > 0) {
            chosen = k;
            break;
        }
    zone->type = ZONE_TEXT;
    zone->inverted = int16_t(inverted);
    if (chosen < 0)
        return 0;
    const stt_block& K = blocks[chosen];
    zone->skew = zn::s16(skew);
    zone->first_child = K.first_child;
    zone->nb_lines = K.child_count;
    std::vector<int> firsts;
    if (K.flags & zn::KB_TABLE) {
        zone->type = ZONE_TABLE;
        int guard = cells.slots();
        for (int c = K.first_child; cells.live(c) && guard-- > 0; c = cells[c].right_in_zone) {
            cells[c].zone = zone_index;
            for (int16_t& colour : cells[c].border_colour)
                colour = int16_t(inverted);
            for (int l : zn_chain_lines(cells[c].first_line, lines))
                lines[l].parent = c;
            firsts.push_back(cells[c].first_line);
        }
        zone->first_square = K.first_square;
        guard = squares.slots();
        for (int q = K.first_square; squares.live(q) && guard-- > 0; q = squares[q].next_in_zone)
            squares[q].zone = zone_index;
    } else {
        if (K.flags & zn::KB_EXCLUDED)
            zone->inverted = int16_t(1 - inverted);
        for (int l : zn_chain_lines(K.first_child, lines))
            lines[l].parent = zone_index;
        firsts.push_back(K.first_child);
    }
    return commit(e, firsts, lines, own, boxes);
}

} // namespace

int vek_zn_blocks_one(const VekError* e, stt_param* param, int inverted, stt_image* page, stt_image* cleaned,
                      int zone_index, stt_zone* zone, SideList& sides, CellList& cells, SquareList& squares,
                      LineList& lines, BoxList& boxes)
{
    try {
        const int mode = zn::settings(param).raw_segmentation;
        if (mode == RAW_LINES)
            return raw_lines(e, param, inverted, page, cleaned, zone, sides, lines, boxes);
        if (mode == RAW_ONE_BLOCK && zone->type == ZONE_TEXT)
            return one_block(e, param, inverted, page, cleaned, zone_index, zone, sides, lines, boxes);
        return full(e, param, inverted, page, cleaned, zone_index, zone, sides, cells, squares, lines, boxes);
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
}

int vek_zn_blocks_oneline(const VekError* e, stt_param* param, int inverted, stt_image* page, stt_image* cleaned,
                          stt_zone* zone, SideList& sides, LineList& lines, BoxList& boxes)
{
    CBoxList own;
    if (vek_zn_boxes(e, param, inverted, inverted, page->data, page->bytes_per_row, nullptr, page->height, page->width,
                     zone, sides, nullptr, own, nullptr) < 0)
        return zn::fail(e, zn::CODE_BOXES);
    merge_for_scripts(param, own);
    if (own.count == 0)
        return 0;
    if (vek_gr_underline(zn::mut(e), param, inverted, 0, cleaned, own) < 0)
        return zn::fail(e, zn::CODE_UNDERLINE_DETECTION);
    const int l = zn_new_line(e, lines, 0);
    if (l < 0)
        return -1;
    lines[l].rect = vek_rect{32767, 0, 32767, 0};
    lines[l].inverted = uint8_t(inverted);
    zone->first_child = l;
    zone->nb_lines = 1;
    for (int b : zn::members(own))
        if (own[b].kind == zn::KIND_DROPPED)
            own.remove(b);
    for (int b : zn::members(own))
        vek_zn_add_box_in_line(lines, own, l, b);
    vek_zn_line_hmean(param, lines[l], own);
    if (vek_zn_pitch_oneline(e, param, lines[l], own) < 0)
        return -1;
    return commit(e, {l}, lines, own, boxes);
}
