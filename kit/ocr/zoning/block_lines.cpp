// The line stage of block analysis: table cells, borderless tables, text lines, block merges,
// underlines and underscores, character pitch and central bands, in a fixed order.
#include "zn_blocks.h"

#include "zn_codes.h"
#include "zn_lines.h"
#include "zn_merge.h"
#include "zn_tables.h"

namespace {

constexpr int MIN_TABLE_CELLS = 6;
constexpr int MAX_COLUMN_UNITS = 1024;

void dump(zn::TextLog& log, const BlockList& blocks)
{
    for (int k : zn::members(blocks))
        log.line(" block ", k, " of type ", blocks[k].flags, " at ", blocks[k].x0, "..", blocks[k].x1, " x ", blocks[k].y0,
                 "..", blocks[k].y1, ", ", blocks[k].child_count, " children, character height ",
                 zn::char_height(blocks[k]));
}

} // namespace

int vek_zn_blocks_lines(const VekError* e, stt_param* param, int h, int force_one, int rows, BlockList& blocks,
                        CellList& cells, SquareList& squares, LineList& lines, CBoxList& boxes, TbarList& hbars,
                        TbarList& vbars, BlockList* graphics, stt_image* mask, stt_image* table_image, int inverted)
{
    zn::TextLog log(param, "vek_zn_block_lines.log");
    const stt_segmset& s = zn::settings(param);
    if (vek_zn_blocks_sort(e, blocks) < 0)
        return zn::fail(e, zn::CODE_BLOCK_SORT);
    bool rotated = false;
    if (s.asian || s.arabic)
        for (int k : zn::members(blocks))
            rotated |= blocks[k].rotation != 0;
    if (zn::stopped(param))
        return 1;
    log.line("Initial blocks ");
    dump(log, blocks);
    const int max_width = zn::U(param, MAX_COLUMN_UNITS);
    auto table_cells = [&]() {
        return vek_zn_cells(e, param, MIN_TABLE_CELLS, max_width, blocks, hbars, vbars, cells, squares, lines, boxes) < 0
                   ? zn::fail(e, zn::CODE_CELLS)
                   : 0;
    };
    if (table_cells() < 0)
        return -1;
    if (zn::stopped(param))
        return 1;
    if (!rotated) {
        const int joined = vek_zn_join_cut_lines(blocks, boxes);
        log.line("Pieces of lines joined: ", joined);
        if (joined > 0 && vek_zn_blocks_sort(e, blocks) < 0)
            return zn::fail(e, zn::CODE_BLOCK_SORT);
    }
    if (rotated) {
        vek_zn_ch_rot_blocks_boxes(blocks, boxes);
    } else if (s.fixed1) {
        if (vek_zn_mergt(e, param, h, blocks, hbars, vbars, boxes) < 0)
            return zn::fail(e, zn::CODE_BORDERLESS);
        if (table_cells() < 0)
            return -1;
    }
    if (zn::stopped(param))
        return 1;
    log.line("After table processing ");
    dump(log, blocks);
    if (vek_zn_lines(e, param, blocks, lines, boxes, graphics, mask) < 0)
        return zn::fail(e, zn::CODE_LINES);
    log.line("After vek_zn_lines, nb lines = ", lines.count);
    if (!rotated && !force_one) {
        if (zn::stopped(param))
            return 1;
        if (vek_zn_mergh(e, param, h, blocks, lines, boxes, graphics, mask) < 0)
            return zn::fail(e, zn::CODE_MERGE_H);
        log.line("After the horizontal merge ");
        dump(log, blocks);
        if (zn::stopped(param))
            return 1;
        if (vek_zn_merge_double(e, param, h, blocks, lines, boxes, graphics, mask) < 0)
            return zn::fail(e, zn::CODE_MERGE_H);
        if (vek_zn_blocks_sort(e, blocks) < 0)
            return zn::fail(e, zn::CODE_BLOCK_SORT);
        if (zn::stopped(param))
            return 1;
        if (vek_zn_merge_treelike(e, param, h, blocks, lines, boxes, graphics, mask, table_image) < 0)
            return zn::fail(e, zn::CODE_MERGE_V);
        log.line("After the tree-like merge ");
        dump(log, blocks);
        if (zn::stopped(param))
            return 1;
        if (vek_zn_mergv(e, param, h, blocks, lines, boxes, graphics, mask) < 0)
            return zn::fail(e, zn::CODE_MERGE_V);
        log.line("After the vertical merge ");
        dump(log, blocks);
        if (vek_zn_merge_row_pieces(e, param, blocks, lines, boxes, graphics, mask) < 0)
            return zn::fail(e, zn::CODE_MERGE_H);
        log.line("After the rows' pieces joined ");
        dump(log, blocks);
        if (zn::stopped(param))
            return 1;
    }
    if (zn::stopped(param))
        return 1;
    if (!rotated && s.underscore) {
        if (vek_zn_underline_and_underscore(e, param, h, inverted, rows, hbars, blocks, lines, boxes) < 0)
            return zn::fail(e, zn::CODE_UNDERLINE);
        const int r = force_one ? vek_zn_merge_blocks_lines(e, param, blocks, lines, boxes)
                                : vek_zn_divide_block_row(e, h, blocks, lines);
        if (r < 0)
            return zn::fail(e, zn::CODE_UNDERLINE);
        vek_zn_block_rule_v(e, param, inverted, vbars, blocks);
    } else if (vek_zn_underline(e, hbars, blocks, lines, boxes) < 0) {
        return zn::fail(e, zn::CODE_UNDERLINE);
    }
    if (zn::stopped(param))
        return 1;
    if (vek_zn_pitch(e, param, blocks, cells, lines, boxes) < 0)
        return zn::fail(e, zn::CODE_PITCH);
    if (zn::stopped(param))
        return 1;
    if (s.graphics_filter == 2 && vek_zn_lines_ycentral(e, param, blocks, lines, boxes) < 0)
        return -1;
    if (rotated)
        vek_zn_ch_rot_blocks_lines_boxes(blocks, lines, boxes);
    if (zn::stopped(param))
        return 1;
    log.line("At end of function, nb lines = ", lines.count);
    return 0;
}
