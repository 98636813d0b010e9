// Character clusters for pages that may be written in vertical columns: boxes are clustered by
// the distance between characters, each box learns how far its nearest neighbour is beside it and
// above or below it, and clusters whose boxes stack without side neighbours are vertical text;
// then the clusters become blocks (vertical ones with their rotation flag set). The rotated blocks
// are transposed for line building and back.
#include "zn_blocks.h"

#include "zn_codes.h"
#include "zn_lines.h"
#include "zn_segment.h"

namespace {

constexpr uint8_t NO_GAP = 255;
constexpr int FEW_BOXES = 33;
constexpr int MIN_STACK = 4;
constexpr int FACTOR = 4;

struct Allow {
    int f, u3;
    bool solid(const stt_cbox& b) const { return b.x1 - b.x0 > u3 && b.y1 - b.y0 > u3; }
    int height_term(const stt_cbox& b) const
    {
        const int h = b.y1 - b.y0;
        return solid(b) && h < f ? (f - h) / 4 : 0;
    }
    int width_term(const stt_cbox& b) const
    {
        const int w = b.x1 - b.x0;
        return solid(b) && w < f ? (f - w) / 4 : 0;
    }
    int va(const stt_cbox& b) const { return std::max(b.y1 - b.y0, f) + height_term(b); }
    int ha(const stt_cbox& b) const { return std::max(b.y1 - b.y0, f) + width_term(b); }
    // The pair allowances of B with a box O of a cluster.
    void pair(const stt_cbox& B, const stt_cbox& O, int& vertical, int& horizontal) const
    {
        const int h = B.y1 - B.y0, oh = O.y1 - O.y0, ow = O.x1 - O.x0;
        int V = oh < h ? oh : (oh > 0 ? h * h / oh : f);
        V = std::clamp(V, f, 3 * f / 2);
        vertical = V + height_term(B) + (solid(O) && oh < f ? (f - oh) / 4 : 0);
        horizontal = V + width_term(B) + (solid(O) && ow < f ? (f - ow) / 4 : 0);
    }
};

int new_cluster(BlockList& list, CBoxList& boxes, int b)
{
    const int k = list.insert(-2);
    if (k < 0)
        return -1;
    stt_block& K = list[k];
    K = stt_block{};
    const stt_cbox& B = boxes[b];
    K.x0 = B.x0, K.x1 = B.x1, K.y0 = B.y0, K.y1 = B.y1;
    zn::set_stats(K, B.nruns, B.nforks, B.npix, B.perimeter);
    K.flags = zn::BK_TEXT;
    K.child_count = 1;
    K.first_square = -1, K.parent = -1, K.next_member = -1;
    K.first_child = K.last_child = b;
    boxes[b].block = k, boxes[b].next_in_block = -1;
    return k;
}

void pour_boxes(BlockList& list, CBoxList& boxes, int into, int from)
{
    for (int b : zn_chain_boxes(list[from].first_child, boxes))
        vek_sg_add_box_in_block(list, into, boxes, b);
    list[from].first_child = list[from].last_child = -1;
    list[from].child_count = 0;
}

// Clusters (or sub-blocks) whose rectangles touch and where a box of one lies strictly inside
// the span of the near boxes of the other are merged; `members` lists the candidates.
void merge_touching(BlockList& list, CBoxList& boxes, std::vector<int>& members, int f)
{
    for (size_t gi = 0; gi < members.size(); ++gi) {
        const int g = members[gi];
        for (bool again = true; again && list.live(g);) {
            again = false;
            for (size_t vi = 0; vi < members.size(); ++vi) {
                const int v = members[vi];
                if (v == g || !list.live(v) || list[v].child_count == 0 || list[g].child_count == 0 ||
                    zn::gx(list[g], list[v]) >= 1 || zn::gy(list[g], list[v]) >= 1)
                    continue;
                bool inside = false;
                for (int i : zn_chain_boxes(list[v].first_child, boxes)) {
                    const stt_cbox& I = boxes[i];
                    int lo = 32767, hi = -32768;
                    for (int m : zn_chain_boxes(list[g].first_child, boxes)) {
                        const stt_cbox& M = boxes[m];
                        if (M.y0 > I.y1 + f)
                            break;
                        if (zn::gy(M, I) >= f)
                            continue;
                        lo = std::min<int>(lo, M.x0), hi = std::max<int>(hi, M.x1);
                        if (lo < I.x0 && I.x1 < hi) {
                            inside = true;
                            break;
                        }
                    }
                    if (inside)
                        break;
                }
                if (!inside)
                    continue;
                pour_boxes(list, boxes, g, v);
                list.remove(v);
                members.erase(members.begin() + long(vi));
                if (vi < gi)
                    --gi;
                again = true;
                break;
            }
        }
    }
}

struct Gaps {
    int j = 0, k = 0, n = 0;
    long SG = 0, TG = 0;
};

Gaps gaps_of(const BlockList& list, const CBoxList& boxes, int c)
{
    Gaps g;
    for (int b : zn_chain_boxes(list[c].first_child, boxes)) {
        ++g.n;
        if (boxes[b].side_gap != NO_GAP)
            ++g.j, g.SG += boxes[b].side_gap;
        if (boxes[b].stack_gap != NO_GAP)
            ++g.k, g.TG += boxes[b].stack_gap;
    }
    if (g.j)
        g.SG /= g.j;
    if (g.k)
        g.TG /= g.k;
    return g;
}

int blocks2(const VekError* e, const Allow& al, int cluster, BlockList& clusters, BlockList& blocks, CBoxList& boxes,
            const std::vector<int>& chain, int rotation, int hf, int vf, std::vector<int>& subs)
{
    for (int b : chain) {
        const stt_cbox B = boxes[b];
        const int VA = al.va(B), HA = al.ha(B);
        int target = -1;
        for (size_t si = 0; si < subs.size(); ++si) {
            const int s = subs[si];
            if (!blocks.live(s) || blocks[s].child_count == 0 || zn::gx(blocks[s], B) >= HA || zn::gy(blocks[s], B) >= VA)
                continue;
            bool near = false;
            for (int o : zn_chain_boxes(blocks[s].first_child, boxes)) {
                const stt_cbox& O = boxes[o];
                if (O.y0 > B.y1 + VA)
                    break;
                int Y, X;
                al.pair(B, O, Y, X);
                if (4 * zn::clamped(zn::gx(B, O)) < hf * X && 4 * zn::clamped(zn::gy(B, O)) < vf * Y) {
                    near = true;
                    break;
                }
            }
            if (!near)
                continue;
            if (target == -1) {
                target = s;
                vek_sg_add_box_in_block(blocks, s, boxes, b);
            } else {
                pour_boxes(blocks, boxes, target, s);
                blocks.remove(s);
                subs.erase(subs.begin() + long(si));
                --si;
            }
        }
        if (target != -1)
            continue;
        const int s = new_cluster(blocks, boxes, b);
        if (s < 0)
            return zn::no_memory(e, zn::CODE_NO_ELEMENT);
        zn::char_height(blocks[s]) = zn::s16(al.f);
        blocks[s].rotation = int16_t(rotation);
        blocks[s].inverted = 0;
        subs.push_back(s);
    }
    merge_touching(blocks, boxes, subs, al.f);
    stt_block& C = clusters[cluster];
    C.first_child = subs.empty() ? -1 : subs.front();
    C.last_child = subs.empty() ? -1 : subs.back();
    C.child_count = int32_t(subs.size());
    for (size_t i = 0; i < subs.size(); ++i) {
        blocks[subs[i]].next_member = i + 1 < subs.size() ? subs[i + 1] : -1;
        blocks[subs[i]].parent = -1;
    }
    return 0;
}

// The free boxes inside the rectangle, their gaps not yet measured; boxes too small to count are
// freed.
std::vector<int> boxes_to_cluster(const Allow& al, CBoxList& boxes, int x0, int x1, int y0, int y1)
{
    auto inside = [&](const stt_cbox& b) { return b.block == -1 && b.x0 >= x0 && b.x1 <= x1 && b.y0 >= y0 && b.y1 <= y1; };
    std::vector<int> taking;
    for (int b : zn::members(boxes)) {
        if (!inside(boxes[b]))
            continue;
        if (boxes[b].x1 - boxes[b].x0 <= al.u3 && boxes[b].y1 - boxes[b].y0 <= al.u3) {
            vek_sg_free_box(boxes, b);
            continue;
        }
        boxes[b].side_gap = boxes[b].stack_gap = NO_GAP;
        taking.push_back(b);
    }
    return taking;
}

// The boxes clustered by the distance between characters, each box learning its nearest gaps
// beside it and above or below it on the way; `live` gets the clusters that hold boxes, touching
// ones merged.
int cluster_boxes(const VekError* e, const Allow& al, CBoxList& boxes, const std::vector<int>& taking,
                  BlockList& clusters, std::vector<int>& live)
{
    std::vector<int> order;
    size_t start = 0;
    for (int b : taking) {
        const stt_cbox B = boxes[b];
        const int VA = al.va(B), HA = al.ha(B);
        while (start < order.size() && !(clusters.live(order[start]) && clusters[order[start]].y0 <= B.y1 + VA))
            ++start;
        int target = -1;
        for (size_t ci = start; ci < order.size(); ++ci) {
            const int c = order[ci];
            if (!clusters.live(c) || clusters[c].child_count == 0 || zn::gx(clusters[c], B) >= HA ||
                zn::gy(clusters[c], B) >= VA)
                continue;
            bool close = false;
            for (int o : zn_chain_boxes(clusters[c].first_child, boxes)) {
                stt_cbox& O = boxes[o];
                if (O.y0 > B.y1 + VA)
                    break;
                int V, H;
                al.pair(B, O, V, H);
                const int cv = zn::clamped(zn::gy(B, O)), ch = zn::clamped(zn::gx(B, O));
                if (!(cv < V && ch < H))
                    continue;
                close = true;
                if (zn::gy(B, O) < 1) {
                    O.side_gap = uint8_t(std::min<int>(O.side_gap, ch));
                    boxes[b].side_gap = uint8_t(std::min<int>(boxes[b].side_gap, ch));
                }
                if (zn::gx(B, O) < 1) {
                    O.stack_gap = uint8_t(std::min<int>(O.stack_gap, cv));
                    boxes[b].stack_gap = uint8_t(std::min<int>(boxes[b].stack_gap, cv));
                }
            }
            if (!close)
                continue;
            if (target == -1) {
                target = c;
                vek_sg_add_box_in_block(clusters, c, boxes, b);
            } else {
                pour_boxes(clusters, boxes, target, c);
                clusters.remove(c);
            }
        }
        if (target != -1)
            continue;
        const int c = new_cluster(clusters, boxes, b);
        if (c < 0) {
            zn::no_memory(e, zn::CODE_NO_ELEMENT);
            return zn::fail(e, zn::CODE_CH_INSERT);
        }
        order.push_back(c);
        start = order.size() - 1;
    }
    for (int c : order)
        if (clusters.live(c) && clusters[c].child_count > 0 && std::find(live.begin(), live.end(), c) == live.end())
            live.push_back(c);
    merge_touching(clusters, boxes, live, al.f);
    return 0;
}

// Boxes by bottom row in every cluster.
int sort_by_bottom(const VekError* e, BlockList& clusters, CBoxList& boxes, const std::vector<int>& live)
{
    for (int c : live) {
        std::vector<std::array<int, 2>> keys;
        for (int b : zn_chain_boxes(clusters[c].first_child, boxes))
            keys.push_back({boxes[b].y1, b});
        if (int(keys.size()) != clusters[c].child_count)
            return zn::fail(e, zn::CODE_CH_SORT);
        std::sort(keys.begin(), keys.end());
        for (size_t i = 0; i < keys.size(); ++i)
            boxes[keys[i][1]].next_in_block = i + 1 < keys.size() ? keys[i + 1][1] : -1;
        clusters[c].first_child = keys.empty() ? -1 : keys.front()[1];
        clusters[c].last_child = keys.empty() ? -1 : keys.back()[1];
    }
    return 0;
}

// The vertical decision, cluster by cluster (its rotation flag): true when one is vertical text.
bool decide_vertical(BlockList& clusters, CBoxList& boxes, const std::vector<int>& live, int f)
{
    bool any = false;
    for (int c : live) {
        for (int b : zn_chain_boxes(clusters[c].first_child, boxes))
            boxes[b].block = -1;
        const Gaps g = gaps_of(clusters, boxes, c);
        const int h = clusters[c].y1 - clusters[c].y0;
        bool vertical = false;
        if (h >= 2 * f) {
            if (g.n < FEW_BOXES)
                vertical = g.k == g.n && g.j == 0 && g.n > MIN_STACK;
            else if (2 * g.j <= g.n)
                vertical = g.TG < g.SG || 2 * g.k >= g.n;
            else
                vertical = g.TG < g.SG && 2 * g.k > g.n;
        }
        clusters[c].rotation = vertical ? 1 : 0;
        any = any || vertical;
    }
    return any;
}

// Each cluster becomes blocks with its rotation; blocks under two character heights tall, when it
// gives several, are built again from their boxes at the plain allowances.
int clusters_to_blocks(const VekError* e, const Allow& al, BlockList& clusters, BlockList& blocks, CBoxList& boxes,
                       const std::vector<int>& live)
{
    const int f = al.f;
    for (int c : live) {
        const Gaps g = gaps_of(clusters, boxes, c);
        int hf = FACTOR, vf = FACTOR;
        if (2 * g.j > g.n && 2 * g.k > g.n) {
            hf = FACTOR - ((3 * g.TG < 2 * f && 3 * g.SG < f) ? 1 : 0);
            vf = FACTOR - ((3 * g.TG < f && 3 * g.SG < 2 * f) ? 1 : 0);
        }
        const std::vector<int> chain = zn_chain_boxes(clusters[c].first_child, boxes);
        clusters[c].first_child = -1, clusters[c].child_count = 0;
        std::vector<int> subs;
        if (blocks2(e, al, c, clusters, blocks, boxes, chain, clusters[c].rotation, hf, vf, subs) < 0)
            return zn::fail(e, zn::CODE_CH_BLOCKS);
        if (subs.size() < 2)
            continue;
        std::vector<int> collected, kept;
        for (int s : subs) {
            if (blocks[s].y1 - blocks[s].y0 < 2 * f) {
                for (int b : zn_chain_boxes(blocks[s].first_child, boxes))
                    collected.push_back(b);
                blocks.remove(s);
            } else {
                kept.push_back(s);
            }
        }
        for (int b : collected)
            boxes[b].block = -1, boxes[b].next_in_block = -1;
        if (!collected.empty() &&
            blocks2(e, al, c, clusters, blocks, boxes, collected, clusters[c].rotation, FACTOR, FACTOR, kept) < 0)
            return zn::fail(e, zn::CODE_CH_BLOCKS);
    }
    return 0;
}

} // namespace

int vek_zn_ch_cluster(const VekError* e, stt_param* param, BlockList& blocks, CBoxList& boxes, int x0, int x1, int y0,
                      int y1, int f, int* done)
{
    *done = 0;
    const Allow al{f, zn::U(param, 3)};
    const std::vector<int> taking = boxes_to_cluster(al, boxes, x0, x1, y0, y1);
    BlockList clusters;
    std::vector<int> live;
    if (cluster_boxes(e, al, boxes, taking, clusters, live) < 0 || sort_by_bottom(e, clusters, boxes, live) < 0)
        return -1;
    if (!decide_vertical(clusters, boxes, live, f)) {
        for (int c : live)
            for (int b : zn_chain_boxes(clusters[c].first_child, boxes))
                boxes[b].block = -1, boxes[b].next_in_block = -1;
        return 0;
    }
    *done = 1;
    return clusters_to_blocks(e, al, clusters, blocks, boxes, live);
}

namespace {

template <class R> void transpose(R& r)
{
    std::swap(r.x0, r.y0);
    std::swap(r.x1, r.y1);
}

} // namespace

int vek_zn_ch_rot_blocks_boxes(BlockList& blocks, CBoxList& boxes)
{
    for (int k : zn::members(blocks)) {
        if (!blocks[k].rotation)
            continue;
        transpose(blocks[k]);
        for (int b : zn_chain_boxes(blocks[k].first_child, boxes)) {
            transpose(boxes[b]);
            boxes[b].y1_moved = boxes[b].y1;
        }
    }
    return 0;
}

int vek_zn_ch_rot_blocks_lines_boxes(BlockList& blocks, LineList& lines, CBoxList& boxes)
{
    for (int k : zn::members(blocks)) {
        if (!blocks[k].rotation)
            continue;
        transpose(blocks[k]);
        for (int l : zn_chain_lines(blocks[k].first_child, lines)) {
            transpose(lines[l].rect);
            for (int b : zn_chain_boxes(lines[l].first_box, boxes)) {
                transpose(boxes[b]);
                boxes[b].y1_moved = boxes[b].y1;
            }
        }
    }
    return 0;
}
