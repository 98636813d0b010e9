// Block analysis of one zone: its boxes straightened, tables and reverse-video areas found, the
// boxes clustered into blocks and graphic blocks filtered out, the lines built, and everything put
// back into skewed page coordinates. Also the block-list services: all boxes into one block,
// clustering, sorting and deleting blocks, and the passage of the zone's boxes into the page's box
// list.
#include "zn_blocks.h"

#include "graphic_blocks.h"
#include "graphics.h"
#include "reverse_video.h"
#include "tables.h"
#include "zn_boxes.h"
#include "zn_codes.h"
#include "zn_lines.h"
#include "zn_segment.h"
#include "zn_tables.h"

#include <unordered_map>

namespace {

constexpr int MAX_COORDINATE = 32767;
constexpr int TABLE_MERGE_FACTOR = 4; // the second merge distance of a table zone under script 1

struct Frame {
    int rows, bpl;
};

// The rows and bytes per row of the page turned into the orientation.
Frame working_frame(const stt_image* page, int orientation)
{
    if (orientation == 1 || orientation == 3)
        return {page->width, (page->height + 31) / 32 * 4};
    return {page->height, page->bytes_per_row};
}

} // namespace

int vek_zn_blocks_sort(const VekError* e, BlockList& blocks)
{
    if (blocks.count == 0)
        return 0;
    std::vector<std::array<int, 2>> keys;
    if (!zn::collect_keys<2>(blocks, keys, [&](int k) { return std::array<int, 2>{blocks[k].y0, 0}; }))
        return zn::no_memory(e);
    zn::relink_by_keys(blocks, keys);
    return 0;
}

int vek_zn_blocks_inone(BlockList& blocks, CBoxList& boxes)
{
    if (blocks.count == 0)
        return 0;
    zn::Rect u{32767, -32768, 32767, -32768};
    for (int k : zn::members(blocks)) {
        u.grow(blocks[k]);
        if ((blocks[k].flags & zn::KB_TABLE) && blocks[k].parent == -1)
            blocks.remove(k);
        else
            blocks[k].parent = blocks[k].next_member = -1;
    }
    if (blocks.count == 0)
        return -1;
    const int t = blocks.first;
    for (int k : zn::members(blocks)) {
        if (k == t)
            continue;
        for (int b : zn_chain_boxes(blocks[k].first_child, boxes)) {
            stt_block& T = blocks[t];
            boxes[b].block = t;
            boxes[b].next_in_block = -1;
            if (boxes.live(T.last_child))
                boxes[T.last_child].next_in_block = b;
            else
                T.first_child = b;
            T.last_child = b;
            ++T.child_count;
            zn::add_box_stats(T, boxes[b]);
        }
        blocks[t].flags = int16_t(blocks[t].flags & blocks[k].flags);
        blocks.remove(k);
    }
    stt_block& T = blocks[t];
    T.x0 = zn::s16(u.x0), T.x1 = zn::s16(u.x1), T.y0 = zn::s16(u.y0), T.y1 = zn::s16(u.y1);
    return 0;
}

int vek_zn_blocks_cluster(const VekError* e, stt_param* param, BlockList& blocks, CBoxList& boxes, int x0, int x1,
                          int y0, int y1, int h, int num, int den)
{
    if (zn::settings(param).asian) {
        if (zn::stopped(param))
            return 1;
        int done = 0;
        if (vek_zn_ch_cluster(e, param, blocks, boxes, x0, x1, y0, y1, h, &done) < 0)
            return zn::fail(e, zn::CODE_CH_CLUSTER);
        if (zn::stopped(param))
            return 1;
        if (done)
            return 0;
    }
    if (zn::stopped(param))
        return 1;
    LineList lines;
    if (vek_zn_horiz(e, param, lines, boxes, x0, x1, y0, y1, h, num, den) < 0)
        return zn::fail(e, zn::CODE_HORIZ);
    if (zn::stopped(param))
        return 1;
    if (vek_zn_hori2(e, param, h, lines, boxes) < 0)
        return zn::fail(e, zn::CODE_HORI2);
    std::vector<ZnGutterCut> cuts;
    if (zn_cut_at_gutters(e, param, h, lines, boxes, cuts) < 0)
        return zn::fail(e, zn::CODE_HORIZ_SORT);
    if (zn::stopped(param))
        return 1;
    if (vek_zn_verti(e, param, h, x0, x1, y0, y1, blocks, lines, boxes, cuts) < 0)
        return zn::fail(e, zn::CODE_VERTI);
    return zn::stopped(param) ? 1 : 0;
}

int vek_zn_blocks_delete_one(const VekError*, BlockList& blocks, int k, CellList& cells, SquareList& squares,
                             LineList& lines, BoxList& boxes)
{
    stt_block& K = blocks[k];
    auto drop_lines = [&](int first) {
        for (int l : zn_chain_lines(first, lines)) {
            int guard = boxes.slots();
            for (int b = lines[l].first_box; boxes.live(b) && guard-- > 0;) {
                const int next = boxes[b].next_in_line;
                boxes.remove(b);
                b = next;
            }
            lines.remove(l);
        }
    };
    if (K.flags & zn::KB_TABLE) {
        int guard = cells.slots();
        for (int c = K.first_child; cells.live(c) && guard-- > 0;) {
            const int next = cells[c].right_in_zone;
            drop_lines(cells[c].first_line);
            cells.remove(c);
            c = next;
        }
        guard = squares.slots();
        for (int q = K.first_square; squares.live(q) && guard-- > 0;) {
            const int next = squares[q].next_in_zone;
            squares.remove(q);
            q = next;
        }
    } else {
        drop_lines(K.first_child);
    }
    blocks.remove(k);
    return 0;
}

int vek_zn_blocks_blocks(const VekError* e, stt_param* param, int inverted, int drop_border, int halftone,
                         stt_image* page, stt_image* cleaned, const uint8_t* grey, stt_zone* zone, SideList& sides,
                         int* skew, int* orientation, int* alphabet, int* h, BlockList& blocks, CBoxList& boxes,
                         TbarList& hbars, TbarList& vbars, BlockList& graphics, ZnImages& images)
{
    VekError* me = zn::mut(e);
    zn::TextLog log(param, "vek_zn_blocks_blocks.log");
    int r = vek_zn_blocks_boxes(e, param, inverted, drop_border, halftone, page, cleaned, grey, zone, sides, skew,
                                orientation, alphabet, boxes, images.mask);
    if (r != 0)
        return r;
    log.line("Initial number of boxes : ", boxes.count);
    if (*orientation < 0 || *orientation > 3)
        return -1;
    const Frame f = working_frame(page, *orientation);
    int x0, x1, y0, y1;
    vek_sg_deskew_zone(*skew, f.rows, f.bpl, zone->rect.x0, zone->rect.x1, zone->rect.y0, zone->rect.y1, &x0, &x1, &y0,
                       &y1);
    if (x1 > MAX_COORDINATE || y1 > MAX_COORDINATE) {
        *skew = 0;
        x0 = zone->rect.x0, x1 = zone->rect.x1, y0 = zone->rect.y0, y1 = zone->rect.y1;
    }
    vek_sg_deskew_boxes(*skew, f.rows, f.bpl, boxes);
    if (zn_sg_brokenv(e, param, boxes) < 0)
        return zn::fail(e, zn::CODE_PHOTO);
    if (*skew != 0) {
        boost::shared_ptr<stt_image> straight;
        if (vek_gr_deskew(me, *skew, images.mask.get(), straight) < 0)
            return zn::fail(e, zn::CODE_DESKEW_MASK);
        images.mask = straight;
    }
    if (zn::stopped(param))
        return 1;
    if (vek_gr_tables(me, param, images.mask.get(), x0, x1, y0, y1, boxes, blocks, hbars, vbars, images.table,
                      images.hbars, images.vbars) < 0)
        return zn::fail(e, zn::CODE_TABLE_DETECTION);
    if (zn::stopped(param))
        return 1;
    if (vek_gr_revers_block(me, param, boxes, images.table.get(), x0, x1, y0, y1, blocks) < 0)
        return zn::fail(e, zn::CODE_REVERSE_BLOCKS);
    if (zn::stopped(param))
        return 1;
    const stt_segmset& s = zn::settings(param);
    if (s.asian) {
        const int u2 = zn::U(param, 2), u1 = zn::U(param, 1);
        vek_zn_boxes_merge(boxes, u2, u1);
        vek_zn_boxes_merge(boxes, u2, zone->type == ZONE_TABLE ? TABLE_MERGE_FACTOR * u1 : u1);
    }
    vek_zn_hmean(e, param, boxes, x0, x1, y0, y1, h);
    if (!s.asian) {
        if (vek_zn_vertical_delete(e, param, boxes, *h) < 0)
            return -1;
        log.line("Number of boxes after vek_zn_vertical_delete : ", boxes.count);
        if (zn::stopped(param))
            return 1;
    }
    r = vek_zn_tables(e, param, *h, blocks, boxes, hbars, vbars);
    if (r != 0)
        return r < 0 ? zn::fail(e, zn::CODE_TABLES) : r;
    if (zn::stopped(param))
        return 1;
    if (vek_zn_borders(e, param, blocks, boxes, hbars, vbars) < 0)
        return zn::fail(e, zn::CODE_BORDERS);
    vek_gr_tables_undo(param, blocks, images.mask.get(), images.table.get());
    r = vek_zn_blocks_cluster(e, param, blocks, boxes, x0, x1, y0, y1, *h, 1, 1);
    if (r != 0)
        return r < 0 ? zn::fail(e, zn::CODE_CLUSTER) : r;
    auto count_boxes = [&]() {
        long n = 0;
        for (int k : zn::members(blocks))
            n += blocks[k].child_count;
        return n;
    };
    log.line("After clustering boxes into blocks: nb blocks = ", blocks.count, " nb boxes = ", count_boxes());
    if (s.graphics_filter == 2) {
        if (vek_gr_filter_ocr(me, param, *orientation, *skew, images.mask.get(), page->data, page->height, page->width,
                              page->bytes_per_row, blocks, boxes) < 0)
            return zn::fail(e, zn::CODE_GRAPHICS_FILTER);
        if (zn::stopped(param))
            return 1;
    }
    log.line("After vek_gr_filter_ocr: nb blocks = ", blocks.count, " nb boxes = ", count_boxes());
    if (vek_gr_filter(me, param, images.mask.get(), images.hbars.get(), images.vbars.get(), x0, x1, y0, y1, blocks,
                      boxes, graphics) < 0)
        return zn::fail(e, zn::CODE_GRAPHICS_FILTER);
    if (zn::stopped(param))
        return 1;
    log.line("After vek_gr_filter: nb blocks = ", blocks.count, " nb boxes = ", count_boxes());
    if (vek_zn_blocks_verify(blocks, boxes) < 0)
        return zn::fail(e, zn::CODE_CLUSTER);
    return zn::stopped(param) ? 1 : 0;
}

int vek_zn_blocks(const VekError* e, stt_param* param, int inverted, stt_image* page, stt_image* cleaned,
                  const uint8_t* grey, stt_zone* zone, SideList& sides, int* skew, int* orientation, int* alphabet,
                  int* h, BlockList& blocks, CellList& cells, SquareList& squares, LineList& lines, CBoxList& boxes,
                  BlockList& graphics, ZnImages& images)
{
    TbarList hbars, vbars;
    int r = vek_zn_blocks_blocks(e, param, inverted, inverted, zn::settings(param).halftone, page, cleaned, grey, zone,
                                 sides, skew, orientation, alphabet, h, blocks, boxes, hbars, vbars, graphics, images);
    if (r != 0)
        return r < 0 ? zn::fail(e, zn::CODE_BLOCK_STAGE) : r;
    const stt_segmset& s = zn::settings(param);
    if (s.one_text_zone && blocks.count > 0) {
        if (vek_zn_blocks_inone(blocks, boxes) < 0)
            return zn::fail(e, zn::CODE_ONE_BLOCK);
        blocks[blocks.first].flags = zn::BK_TEXT;
    }
    if (*orientation < 0 || *orientation > 3)
        return -1;
    const Frame f = working_frame(page, *orientation);
    r = vek_zn_blocks_lines(e, param, *h, s.one_text_zone, f.rows, blocks, cells, squares, lines, boxes, hbars, vbars,
                            &graphics, images.mask.get(), images.table.get(), inverted);
    if (r != 0)
        return r < 0 ? zn::fail(e, zn::CODE_LINE_STAGE) : r;
    const vek_rect z = zone->rect;
    if (vek_sg_reskew_blocks(*skew, f.rows, f.bpl, z.x0, z.x1, z.y0, z.y1, param, blocks, lines, boxes) < 0 ||
        vek_sg_reskew_tables(*skew, f.rows, f.bpl, z.x0, z.x1, z.y0, z.y1, param, blocks, cells, squares, lines, boxes) <
            0 ||
        vek_sg_reskew_graphics(*skew, f.rows, f.bpl, z.x0, z.x1, z.y0, z.y1, graphics) < 0)
        return -1;
    for (stt_image* image : {images.mask.get(), images.table.get(), images.hbars.get(), images.vbars.get()})
        if (image)
            vek_gr_reskew(*skew, image);
    const int scale = zn::mask_scale(param);
    const bool quarter = *orientation == 1 || *orientation == 3;
    for (stt_image* image : {images.mask.get(), images.table.get(), images.hbars.get(), images.vbars.get()})
        if (image) {
            image->height = uint16_t((quarter ? page->width : page->height) / scale);
            image->width = uint16_t((quarter ? page->height : page->width) / scale);
        }
    if (*orientation == 0 && !inverted &&
        vek_zn_joined_accents(page->data, page->bytes_per_row, page->height, page->width, blocks, lines, boxes) < 0)
        return zn::no_memory(e);
    if (s.graphics_filter == 2 &&
        vek_gr_filter_dropcap(zn::mut(e), param, *orientation, images.mask.get(), page->data, page->height,
                              page->width, page->bytes_per_row, blocks, lines, boxes, graphics) < 0)
        return -1;
    return zn::stopped(param) ? 1 : 0;
}

int zn_commit_boxes(const VekError* e, const std::vector<int>& first_lines, LineList& lines, CBoxList& from,
                    BoxList& to)
{
    std::unordered_map<int, int> moved;
    std::vector<int> made;
    for (int first : first_lines)
        for (int l : zn_chain_lines(first, lines)) {
            line& L = lines[l];
            int last = -1;
            const std::vector<int> chain = zn_chain_boxes(L.first_box, from);
            L.first_box = L.last_box = -1;
            for (int c : chain) {
                const int b = to.insert(-2);
                if (b < 0)
                    return zn::no_memory(e, zn::CODE_NO_ELEMENT);
                const stt_cbox& C = from[c];
                stt_box B;
                B.rect = vek_rect{C.x0, C.x1, C.y0, C.y1};
                B.underline_bottom = C.y1_moved;
                B.stats[0] = C.nruns, B.stats[1] = C.nforks, B.stats[2] = C.npix, B.stats[3] = C.perimeter;
                B.kind = C.kind;
                B.dropcap = C.dropcap;
                B.inverted = C.polarity;
                B.underline = (C.kind == zn::KIND_CARRIER || C.kind == zn::KIND_UNDERLINE_END) ? 1 : 0;
                B.work_links[0] = C.unext, B.work_links[1] = C.ulink, B.work_links[2] = -1;
                B.line = l;
                B.next_in_line = -1;
                B.work = C.run_total;
                to[b] = B;
                moved[c] = b;
                made.push_back(b);
                if (last == -1)
                    L.first_box = b;
                else
                    to[last].next_in_line = b;
                last = b;
            }
            L.last_box = last;
            L.height = zn::s16(L.rect.y1 - L.rect.y0);
        }
    // Mark and carrier links follow the boxes.
    auto remap = [&](int32_t& link) {
        const auto it = moved.find(link);
        link = it == moved.end() ? -1 : it->second;
    };
    for (int b : made) {
        remap(to[b].work_links[0]);
        remap(to[b].work_links[1]);
    }
    return 0;
}
