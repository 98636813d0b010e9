// Underlines and underscores: the free horizontal rules are attached to the text line they
// underline or become blocks of their own; thin wide boxes and rules under no text are read as
// underscores (the fill-in lines of forms) and cut into character-sized pieces; free vertical rules
// become rule blocks.
#include "zn_merge.h"

#include "zn_codes.h"
#include "zn_lines.h"

namespace {

constexpr int RULE_STEP = 8;          // the bottom limit rises by this much for each rule at or below it
constexpr int UNDERSCORE_LENGTH = 48; // a box wider than this many units and lower than 8 is an underscore

bool is_free(const tbar& t) { return t.table == -1; }

// The line a horizontal rule [a, b] at row p underlines, or -1. `underscore` uses the search of
// the underscore step (rule top within a block's rows plus u4, and the line must stand out).
int line_under_rule(const BlockList& blocks, const LineList& lines, const tbar& r, bool underscore, int t, int u4)
{
    const int a = r.start, b = r.end, p = r.position;
    auto faces = [&](int x0, int x1) { return ((a + b) / 2 >= x0 && (a + b) / 2 <= x1) || (2 * a <= x0 + x1 && x0 + x1 <= 2 * b); };
    for (int k = blocks.first; blocks.live(k); k = blocks.next(k)) {
        const stt_block& K = blocks[k];
        if (K.flags & zn::KB_TABLE)
            continue;
        const bool rows = underscore ? (K.y0 <= r.low && r.low <= K.y1 + u4) : (K.y0 <= p && p <= K.y1);
        if (!rows || !faces(K.x0, K.x1))
            continue;
        int found = -1;
        for (int l : zn_chain_lines(K.first_child, lines)) {
            const line& L = lines[l];
            if (3 * L.rect.y0 + L.rect.y1 <= 4 * p)
                found = l;
            else
                break;
        }
        if (found < 0)
            continue;
        const line& L = lines[found];
        if (!faces(L.rect.x0, L.rect.x1))
            continue;
        if (underscore && !(L.rect.x0 + t < a || b < L.rect.x1 - t || b - a < 4 * t + L.rect.x1 - L.rect.x0))
            continue;
        return found;
    }
    return -1;
}

// Marks the boxes of the line whose middle lies inside the rule; true when one was marked.
bool mark_underlined(const LineList& lines, CBoxList& boxes, int l, const tbar& r, bool skip_underscores)
{
    int widest = -1;
    for (int b : zn_chain_boxes(lines[l].first_box, boxes)) {
        stt_cbox& B = boxes[b];
        if (B.kind == zn::KIND_MARK || (skip_underscores && B.kind == zn::KIND_UNDERSCORE))
            continue;
        if (2 * r.start < B.x0 + B.x1 && B.x0 + B.x1 < 2 * r.end) {
            B.kind = zn::KIND_CARRIER;
            B.y1_moved = r.high;
            if (widest < 0 || B.x1 > boxes[widest].x1)
                widest = b;
        }
    }
    if (widest >= 0)
        boxes[widest].kind = zn::KIND_UNDERLINE_END;
    return widest >= 0;
}

int rule_block(const VekError* e, BlockList& blocks, int x0, int x1, int y0, int y1, int npix, int inverted)
{
    const int k = blocks.insert(-2);
    if (k < 0)
        return zn::no_memory(e, zn::CODE_NO_ELEMENT);
    stt_block& K = blocks[k];
    K = stt_block{};
    K.x0 = zn::s16(x0), K.x1 = zn::s16(x1), K.y0 = zn::s16(y0), K.y1 = zn::s16(y1);
    K.flags = zn::BK_RULE;
    K.first_child = K.last_child = K.parent = K.next_member = K.first_square = -1;
    K.child_count = 0;
    K.npix = K.crossings = npix;
    K.inverted = int16_t(inverted);
    return k;
}

} // namespace

int vek_zn_underline(const VekError* e, TbarList& hbars, BlockList& blocks, LineList& lines, CBoxList& boxes)
{
    for (int b : zn::members(boxes))
        boxes[b].y1_moved = boxes[b].y1;
    for (int r : zn::members(hbars)) {
        const tbar R = hbars[r];
        if (!is_free(R))
            break;
        const int l = line_under_rule(blocks, lines, R, false, 0, 0);
        if (l >= 0) {
            mark_underlined(lines, boxes, l, R, false);
            continue;
        }
        if (rule_block(e, blocks, R.start, R.end, R.low, R.high, R.npix, 0) < 0)
            return -1;
    }
    return 0;
}

int vek_zn_add_underscore_box(const VekError* e, CBoxList& boxes, int inverted, int x0, int x1, int y0, int y1,
                              int* box)
{
    const int b = boxes.insert(-2);
    if (b < 0)
        return zn::no_memory(e, zn::CODE_NO_ELEMENT);
    stt_cbox& B = boxes[b];
    B = stt_cbox{};
    B.x0 = zn::s16(x0), B.x1 = zn::s16(x1), B.y0 = zn::s16(y0), B.y1 = zn::s16(y1), B.y1_moved = B.y1;
    B.kind = zn::KIND_UNDERSCORE;
    B.polarity = uint8_t(inverted);
    *box = b;
    return 0;
}

namespace {

int underscore_line_and_block(const VekError* e, BlockList& blocks, LineList& lines, CBoxList& boxes, const tbar& R,
                              int box, int inverted, int bottom, int t)
{
    const int l = zn_new_line(e, lines, -1);
    if (l < 0)
        return -1;
    line& L = lines[l];
    L.rect = vek_rect{R.start, R.end, R.low, R.high};
    zn_set_band(L, R.low, R.high);
    L.mean_box_height = L.max_box_height = zn::s16(R.high - R.low);
    L.inverted = uint8_t(inverted);
    L.first_box = L.last_box = box;
    L.nb_items = 1;
    boxes[box].block = l;
    boxes[box].next_in_block = -1;
    const int k = blocks.insert(-2);
    if (k < 0)
        return zn::no_memory(e, zn::CODE_NO_ELEMENT);
    stt_block& K = blocks[k];
    K = stt_block{};
    const int thickness = R.end > R.start ? R.npix / (R.end - R.start) : 0;
    K.flags = (R.high >= bottom || thickness > t) ? zn::BK_RULE : zn::BK_TEXT;
    K.x0 = R.start, K.x1 = R.end, K.y0 = R.low, K.y1 = R.high;
    K.first_child = K.last_child = l;
    K.child_count = 1;
    zn::char_height(K) = lines[l].mean_box_height;
    K.parent = K.next_member = K.first_square = -1;
    K.inverted = int16_t(inverted);
    lines[l].parent = k;
    return k;
}

} // namespace

int vek_zn_underline_and_underscore(const VekError* e, stt_param* param, int t, int c, int d, TbarList& hbars,
                                    BlockList& blocks, LineList& lines, CBoxList& boxes)
{
    const int u4 = zn::U(param, 4), u8 = zn::U(param, 8), u48 = zn::U(param, UNDERSCORE_LENGTH);
    for (int b : zn::members(boxes))
        boxes[b].y1_moved = boxes[b].y1;
    // Underscore glyphs inside lines.
    for (int b : zn::members(boxes)) {
        stt_cbox& B = boxes[b];
        if (B.kind == zn::KIND_MARK || !(B.y1 - B.y0 < u8 && B.x1 - B.x0 > u48))
            continue;
        if (!lines.live(B.block))
            return -1;
        long v = 0;
        for (int o : zn_chain_boxes(lines[B.block].first_box, boxes))
            if (o != b && boxes[o].x1 > B.x0 && boxes[o].x0 < B.x1)
                v += std::min(boxes[o].x1, B.x1) - std::max(boxes[o].x0, B.x0);
        if (4 * v < B.x1 - B.x0)
            B.kind = zn::KIND_UNDERSCORE;
    }
    const int scale = zn::mask_scale(param);
    int bottom = d / scale * scale;
    for (int r : zn::members(hbars)) {
        if (!is_free(hbars[r]))
            break;
        if (hbars[r].high >= bottom)
            bottom -= RULE_STEP;
    }
    int made = 0;
    for (int r : zn::members(hbars)) {
        const tbar R = hbars[r];
        if (!is_free(R))
            break;
        const int l = line_under_rule(blocks, lines, R, true, t, u4);
        if (l >= 0 && lines[l].nb_items > 0 && mark_underlined(lines, boxes, l, R, true))
            continue;
        int box = -1;
        if (vek_zn_add_underscore_box(e, boxes, c, R.start, R.end, R.low, R.high, &box) < 0)
            return -1;
        if (l >= 0) {
            vek_zn_add_box_in_line(lines, boxes, l, box);
            continue;
        }
        if (underscore_line_and_block(e, blocks, lines, boxes, R, box, c, bottom, t) < 0)
            return -1;
        ++made;
    }
    if (made > 0) {
        if (vek_zn_mergh_underscore(e, param, t, blocks, lines, boxes) < 0)
            return zn::fail(e, zn::CODE_MERGE_H);
        for (int r : zn::members(hbars)) {
            const tbar R = hbars[r];
            if (!is_free(R))
                break;
            for (int k = blocks.last; blocks.live(k); k = blocks.prev(k)) {
                stt_block& K = blocks[k];
                if ((K.flags & zn::KB_TABLE) || K.x0 != R.start || K.x1 != R.end || K.y0 != R.low || K.y1 != R.high)
                    continue;
                for (int l : zn_chain_lines(K.first_child, lines))
                    zn_delete_line_and_boxes(lines, boxes, l);
                stt_block& K2 = blocks[k];
                K2.flags = zn::BK_RULE;
                K2.npix = K2.crossings = R.npix;
                K2.first_child = K2.last_child = -1;
                K2.child_count = 0;
                break;
            }
        }
        for (int pass = 0; pass < 2; ++pass)
            if (vek_zn_mergh_in_one_another(e, param, t, blocks, lines, boxes) < 0)
                return -1;
        vek_zn_mergh_delete_empty(blocks);
    }
    // Underscores are cut into character-sized pieces.
    for (int b : zn::members(boxes)) {
        if (!boxes.live(b) || boxes[b].kind != zn::KIND_UNDERSCORE)
            continue;
        const int l = boxes[b].block;
        if (!lines.live(l))
            return -1;
        const stt_cbox B = boxes[b];
        const int width = B.x1 - B.x0, cell = std::max<int>(lines[l].mean_box_height, t);
        const int n = cell > 0 ? width / cell : 0;
        if (n <= 0)
            continue;
        const int w = width / n;
        boxes[b].x1 = zn::s16(B.x0 + w);
        for (int i = 1; i < n; ++i) {
            int piece = -1;
            const int x1 = i == n - 1 ? B.x1 : B.x0 + (i + 1) * w;
            if (vek_zn_add_underscore_box(e, boxes, B.polarity, B.x0 + i * w, x1, B.y0, B.y1, &piece) < 0)
                return -1;
            vek_zn_add_box_in_line(lines, boxes, l, piece);
        }
    }
    return 0;
}

int vek_zn_block_rule_v(const VekError* e, stt_param*, int c, TbarList& vbars, BlockList& blocks)
{
    for (int r : zn::members(vbars)) {
        const tbar R = vbars[r];
        if (!is_free(R))
            break;
        if (rule_block(e, blocks, R.low, R.high, R.start, R.end, R.npix, c) < 0)
            return -1;
    }
    return 0;
}
