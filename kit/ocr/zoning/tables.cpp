// Tables and borders: table regions become ruled tables whose members are the text blocks inside
// them (tables that look like plain text are dissolved); reverse-video blocks collect their text,
// join the table they sit on and stacked tables join; the block structure is verified at the end.
#include "zn_tables.h"

#include "zn_blocks.h"
#include "zn_codes.h"
#include "zn_lines.h"
#include "zn_merge.h"
#include "zn_segment.h"

namespace {

constexpr int SMALL_STRUCTURE = 8, WEAK_STRUCTURE = 16; // structure counts of doubtful table regions
constexpr int TALL_TABLE = 9;                           // character heights of a real table
constexpr int DENSE_MEMBERS = 15;

bool inside(const stt_block& K, const zn::Rect& r) { return r.x0 <= K.x0 && K.x1 <= r.x1 && r.y0 <= K.y0 && K.y1 <= r.y1; }

int sort_rules(const VekError* e, TbarList& hbars, TbarList& vbars)
{
    if (vek_gr_tbars_sort(zn::mut(e), hbars) < 0 || vek_gr_tbars_sort(zn::mut(e), vbars) < 0)
        return zn::fail(e, zn::CODE_RULE_SORT);
    return 0;
}

void dissolve(BlockList& blocks, CBoxList& boxes, TbarList& hbars, TbarList& vbars, int t)
{
    for (int m : zn_table_members(blocks, t)) {
        for (int b : zn_chain_boxes(blocks[m].first_child, boxes))
            boxes[b].block = -1, boxes[b].next_in_block = -1;
        blocks.remove(m);
    }
    blocks.remove(t);
    vek_zn_clear_black_bars(t, hbars);
    vek_zn_clear_black_bars(t, vbars);
}

int add_frame_rule(const VekError* e, TbarList& bars, int start, int end, int position, int table)
{
    const int r = vek_gr_tbar_add(bars, start, end, position, position + 1, table, end - start);
    if (r < 0)
        return zn::no_memory(e, zn::CODE_NO_ELEMENT);
    bars[r].position = zn::s16(position);
    return 0;
}

} // namespace


int vek_zn_tables_sort(const VekError* e, stt_param*, int k, BlockList& blocks, CBoxList& boxes)
{
    stt_block& K = blocks[k];
    if (K.child_count == 0)
        return 0;
    std::vector<std::array<int, 2>> keys;
    long heights = 0;
    try {
        for (int b : zn_chain_boxes(K.first_child, boxes)) {
            keys.push_back({boxes[b].y0, b});
            heights += boxes[b].y1 - boxes[b].y0;
        }
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
    zn::char_height(K) = zn::s16(int(heights / K.child_count));
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size(); ++i)
        boxes[keys[i][1]].next_in_block = i + 1 < keys.size() ? keys[i + 1][1] : -1;
    K.first_child = keys.empty() ? -1 : keys.front()[1];
    K.last_child = keys.empty() ? -1 : keys.back()[1];
    return 0;
}

int vek_zn_clear_black_bars(int table, TbarList& rules)
{
    for (int r : zn::members(rules))
        if (rules[r].table == table)
            rules[r].table = -1;
    return 0;
}

int vek_zn_tables(const VekError* e, stt_param* param, int h, BlockList& blocks, CBoxList& boxes, TbarList& hbars,
                  TbarList& vbars)
{
    const int m = zn::U(param, 4);
    for (int b : zn::members(blocks)) {
        if (!blocks.live(b) || blocks[b].flags != zn::BK_TABLE_REGION || blocks[b].parent != -1)
            continue;
        const zn::Rect grown{blocks[b].x0 - m, blocks[b].x1 + m, blocks[b].y0 - m, blocks[b].y1 + m};
        const int r = vek_zn_blocks_cluster(e, param, blocks, boxes, grown.x0, grown.x1, grown.y0, grown.y1, h, 1, 1);
        if (r < 0) {
            zn::fail(e, zn::CODE_CLUSTER);
            return r;
        }
        if (r == 1)
            return 1;
        stt_block& B = blocks[b];
        B.flags = int16_t(B.flags | zn::KB_TREE);
        B.first_child = B.last_child = -1;
        B.child_count = 0;
        zn::char_height(B) = 0;
        long count = 0, weighted = 0;
        for (int k : zn::members(blocks)) {
            const stt_block K = blocks[k];
            if (K.flags != zn::BK_TEXT || K.parent != -1 || !inside(K, grown))
                continue;
            stt_block& T = blocks[b];
            if (blocks.live(T.last_child))
                blocks[T.last_child].next_member = k;
            else
                T.first_child = k;
            T.last_child = k;
            ++T.child_count;
            blocks[k].next_member = -1;
            blocks[k].flags = zn::BK_BORDERLESS;
            blocks[k].parent = b;
            blocks[k].rotation = 0;
            T.x0 = std::min(T.x0, K.x0), T.x1 = std::max(T.x1, K.x1), T.y0 = std::min(T.y0, K.y0), T.y1 = std::max(T.y1, K.y1);
            count += K.child_count;
            weighted += long(zn::char_height(K)) * K.child_count;
            if (vek_zn_tables_sort(e, param, k, blocks, boxes) < 0)
                return zn::fail(e, zn::CODE_TABLES_SORT);
        }
        if (count > 0)
            zn::char_height(blocks[b]) = zn::s16(int(weighted / count));
    }
    const int t = (zn::resolution(param) * 11) / 300;
    for (int r : zn::members(blocks)) {
        if (!blocks.live(r) || blocks[r].flags != zn::BK_RULED || blocks[r].parent != -1)
            continue;
        const stt_block R = blocks[r];
        const int c = zn::char_height(R);
        const bool suspect = c < t || R.crossings < SMALL_STRUCTURE || (c == t && R.crossings < WEAK_STRUCTURE) ||
                             R.child_count == 0;
        if (!suspect)
            continue;
        int s1 = 0, s2 = 0, s3 = 0;
        if (vek_zn_mergt_score(e, blocks, r, &s1, &s2, &s3) < 0)
            return zn::fail(e, zn::CODE_TABLE_SCORE);
        const long H = R.y1 - R.y0, W = R.x1 - R.x0;
        if (H < TALL_TABLE * c || s2 < 8 * c || 19L * c * s1 < H * W || (R.child_count <= DENSE_MEMBERS && 17L * c * s1 < H * W))
            dissolve(blocks, boxes, hbars, vbars, r);
    }
    return sort_rules(e, hbars, vbars) < 0 ? -1 : 0;
}

int vek_zn_borders(const VekError* e, stt_param* param, BlockList& blocks, CBoxList& boxes, TbarList& hbars,
                   TbarList& vbars)
{
    // Reverse-video blocks collect the boxes of their polarity inside them.
    for (int v : zn::members(blocks)) {
        if (blocks[v].flags != zn::BK_RULE)
            continue;
        stt_block& V = blocks[v];
        zn::char_height(V) = 0;
        zn::set_stats(V, 0, 0, 0, 0);
        V.child_count = 0;
        V.first_child = V.last_child = -1;
        long heights = 0;
        for (int b : zn::members(boxes)) {
            if (!boxes.live(b) || boxes[b].block != -1)
                continue;
            const stt_cbox E = boxes[b];
            stt_block& V2 = blocks[v];
            const bool in = V2.x0 <= E.x0 && E.x1 <= V2.x1 && V2.y0 <= E.y0 && E.y1 <= V2.y1;
            if (in) {
                if (E.polarity == V2.inverted) {
                    if (boxes.live(V2.last_child))
                        boxes[V2.last_child].next_in_block = b;
                    else
                        V2.first_child = b;
                    V2.last_child = b;
                    zn::add_box_stats(V2, E);
                    ++V2.child_count;
                    heights += E.y1 - E.y0;
                    boxes[b].next_in_block = -1;
                    boxes[b].block = v;
                } else {
                    vek_sg_free_box(boxes, b);
                }
            } else if (E.polarity == V2.inverted && zn::gx(E, V2) <= 0 && zn::gy(E, V2) <= 0) {
                vek_sg_free_box(boxes, b);
            }
        }
        if (blocks[v].child_count > 0)
            zn::char_height(blocks[v]) = zn::s16(int(heights / blocks[v].child_count));
        if (vek_zn_tables_sort(e, param, v, blocks, boxes) < 0)
            return zn::fail(e, zn::CODE_TABLES_SORT);
    }
    for (int v : zn::members(blocks))
        if (blocks[v].flags == zn::BK_RULE && blocks[v].child_count == 0)
            blocks.remove(v);
    // Tables take the reverse-video blocks on their edges.
    const int g = zn::U(param, 8);
    for (int t : zn::members(blocks)) {
        if (!blocks.live(t) || blocks[t].flags != zn::BK_RULED || blocks[t].parent != -1)
            continue;
        for (int p : zn::members(blocks)) {
            if (!blocks.live(p) || blocks[p].flags != zn::BK_RULE)
                continue;
            stt_block &T = blocks[t], &P = blocks[p];
            if (!(zn::gy(P, T) < g && T.x0 < P.x0 + g && P.x1 - g < T.x1))
                continue;
            T.x0 = std::min(T.x0, P.x0), T.x1 = std::max(T.x1, P.x1), T.y0 = std::min(T.y0, P.y0), T.y1 = std::max(T.y1, P.y1);
            P.next_member = T.first_child;
            P.parent = t;
            P.flags = zn::BK_RULED;
            T.first_child = p;
            if (T.last_child == -1)
                T.last_child = p;
            ++T.child_count;
            const int x0 = P.x0, x1 = P.x1, y0 = P.y0, y1 = P.y1;
            if (add_frame_rule(e, hbars, x0, x1, y0, t) < 0 || add_frame_rule(e, hbars, x0, x1, y1, t) < 0 ||
                add_frame_rule(e, vbars, y0, y1, x0, t) < 0 || add_frame_rule(e, vbars, y0, y1, x1, t) < 0)
                return -1;
        }
    }
    // Stacked tables join.
    for (int t : zn::members(blocks)) {
        for (bool again = true; again;) {
            again = false;
            if (!blocks.live(t) || blocks[t].flags != zn::BK_RULED || blocks[t].parent != -1 || blocks[t].child_count < 1)
                break;
            for (int p : zn::members(blocks)) {
                if (p == t || !blocks.live(p) || blocks[p].flags != zn::BK_RULED || blocks[p].parent != -1 ||
                    blocks[p].child_count < 1)
                    continue;
                stt_block &T = blocks[t], &P = blocks[p];
                if (!(zn::gy(P, T) < g && T.x0 < P.x0 + g && P.x1 - g < T.x1))
                    continue;
                T.x0 = std::min(T.x0, P.x0), T.x1 = std::max(T.x1, P.x1), T.y0 = std::min(T.y0, P.y0), T.y1 = std::max(T.y1, P.y1);
                const std::vector<int> pm = zn_table_members(blocks, p);
                for (int m : pm) {
                    blocks[m].parent = t;
                    blocks[m].next_member = blocks[t].first_child;
                    blocks[t].first_child = m;
                }
                blocks[t].child_count += blocks[p].child_count;
                for (TbarList* bars : {&hbars, &vbars})
                    for (int r : zn::members(*bars))
                        if ((*bars)[r].table == p)
                            (*bars)[r].table = t;
                blocks.remove(p);
                again = true;
                break;
            }
        }
    }
    return sort_rules(e, hbars, vbars) < 0 ? -1 : 0;
}

int vek_zn_blocks_verify(BlockList& blocks, CBoxList& boxes)
{
    for (int b : zn::members(boxes)) {
        stt_cbox& C = boxes[b];
        if (C.kind != zn::KIND_CARRIER)
            continue;
        if (C.unext < -1)
            return -1;
        int previous = -1;
        for (int m = C.unext, guard = boxes.slots(); boxes.live(m) && guard-- > 0;) {
            const int next = boxes[m].unext;
            if (boxes[m].block == C.block) {
                previous = m;
            } else {
                if (previous == -1)
                    boxes[b].unext = next;
                else
                    boxes[previous].unext = next;
                boxes[m].ulink = -1;
            }
            m = next;
        }
    }
    for (int k : zn::members(blocks)) {
        if (!blocks.live(k))
            continue;
        stt_block& K = blocks[k];
        if ((K.flags & zn::KB_TABLE) && K.parent == -1)
            continue;
        int previous = -1, kept = 0;
        for (int b : zn_chain_boxes(K.first_child, boxes)) {
            if (boxes[b].kind == zn::KIND_MARK && boxes[b].ulink < 0) {
                const int next = boxes[b].next_in_block;
                if (previous == -1)
                    K.first_child = next;
                else
                    boxes[previous].next_in_block = next;
                if (K.last_child == b)
                    K.last_child = previous;
                --K.child_count;
                boxes.remove(b);
                continue;
            }
            previous = b;
            ++kept;
        }
        if (kept != K.child_count)
            return -1;
        if (kept == 0) {
            if (blocks.live(K.parent)) {
                stt_block& P = blocks[K.parent];
                int before = -1;
                for (int m : zn_table_members(blocks, K.parent)) {
                    if (m == k) {
                        if (before == -1)
                            P.first_child = K.next_member;
                        else
                            blocks[before].next_member = K.next_member;
                        if (P.last_child == k)
                            P.last_child = before;
                        --P.child_count;
                        break;
                    }
                    before = m;
                }
            }
            blocks.remove(k);
        }
    }
    for (int k : zn::members(blocks))
        if (blocks[k].child_count == 0)
            blocks.remove(k);
    return 0;
}
