// The word matcher's parts on small hand-made inputs.
#include "dtw.h"

#include "alloc/alloc_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<uint16_t> u16(const char16_t* s)
{
    std::vector<uint16_t> v;
    for (; *s; ++s)
        v.push_back(uint16_t(*s));
    v.push_back(0);
    return v;
}

TEST(WordMatcherParts, CharacterTransitions)
{
    EXPECT_EQ(vek_dtw_digram(0, 0, 'a', 0), 1);
    EXPECT_EQ(vek_dtw_digram(0, 0, '7', 0), 0);
    EXPECT_EQ(vek_dtw_digram('A', 0, 'B', 0), 0);
    EXPECT_EQ(vek_dtw_digram('A', 0, 'b', 0), 1);
    EXPECT_EQ(vek_dtw_digrami('.', 0, ')', 0), 1);
    EXPECT_EQ(vek_dtw_digrami(')', 0, '.', 0), 0);
    struct Case {
        const char16_t* word;
        int ok;
    };
    for (Case c : {Case{u"Word.", 1}, Case{u"(a)", 1}, Case{u"a(b.", 0}, Case{u"\u201Eab", 1}, Case{u"", 1}}) {
        const auto w = u16(c.word);
        EXPECT_EQ(vek_dtw_transition_check(w.data()), c.ok);
    }
}

TEST(WordMatcherParts, ColumnShiftsAndThickening)
{
    uint8_t col[4] = {0x80, 0x00, 0x00, 0x01};
    vek_dtw_shift_left(col, 1, 4); // the first bit is lost, the last moves up
    EXPECT_EQ(col[0], 0x00);
    EXPECT_EQ(col[3], 0x02);
    col[0] = 0x01;
    vek_dtw_shift_right3(col, 1, 4); // across the byte boundary; the last bits run out
    EXPECT_EQ(col[0], 0x00);
    EXPECT_EQ(col[1], 0x20);
    EXPECT_EQ(col[3], 0x00);
    uint8_t line[1] = {0x01}; // a one-pixel run at the last position grows toward the start
    vek_dtw_stroke_thicker_vert(line, 1, 0, 8, 1);
    EXPECT_EQ(line[0], 0x03);
}

TEST(WordMatcherParts, ExtractionLeftAlignsTheColumns)
{
    const uint8_t row[2] = {0x1F, 0xFF}; // pixels 3..15 set
    uint8_t* out = nullptr;
    int stride = 0;
    ASSERT_EQ(vek_dtw_xtract(nullptr, 0, row, 1, 2, 3, 6, &out, &stride), 0);
    EXPECT_EQ(stride, 4);
    EXPECT_EQ(out[0], 0xFC); // six pixels, left-aligned, every later bit clear
    EXPECT_EQ(out[1], 0x00);
    free_with_hook(out);
    EXPECT_EQ(vek_dtw_xtract(nullptr, 0, row, 1, 2, 12, 8, &out, &stride), -1); // past the row
}

TEST(WordMatcherParts, NodesKeepTheCheaperOfOneShapeAndSpan)
{
    stt_lobjects* pool = dtw_node_pool(nullptr, 10);
    std::vector<int> heads(11, -1);
    ASSERT_EQ(vek_dtw_add_node(nullptr, 5, 5, 0, 10, 1, heads.data(), 0, 10, 0, pool), 0);
    ASSERT_EQ(vek_dtw_add_node(nullptr, 5, 4, 0, 12, 2, heads.data(), 0, 10, 0, pool), 0);
    ASSERT_EQ(vek_dtw_add_node(nullptr, 5, 4, 0, 20, 2, heads.data(), 0, 10, 0, pool), 0); // dearer: dropped
    EXPECT_EQ(vek_nb_objects(pool), 2);
    ASSERT_EQ(vek_dtw_add_node(nullptr, 5, 4, 0, 8, 2, heads.data(), 0, 10, 0, pool), 0); // cheaper: replaces
    EXPECT_EQ(vek_nb_objects(pool), 2);
    EXPECT_EQ(dtw_node(pool, heads[5]).proto, 2); // and comes first
    EXPECT_EQ(dtw_node(pool, heads[5]).path_dist, 8);
    vek_upset_object(pool);
}

// The node insertion as first written: one walk for a node of the same shape and span, a band
// pruning that walks the lists once per band width, another walk for the place. The graph's
// insertion must leave every pool and list exactly as this does.
int reference_add_node(int col, int width, int acc, int cost, int proto, int* heads, int start, int ncols,
                       int maxnodes, stt_lobjects* pool)
{
    const int target = start + col;
    if (target < 0 || target > ncols)
        return -1;
    const int dist = std::min(acc + cost, DTW_REJECT);
    for (int n = heads[target], before = -1; n >= 0;) {
        stt_dtwnode& node = dtw_node(pool, n);
        if (node.proto == proto && node.width == width) {
            if (node.cost < cost)
                return 0;
            if (before < 0) {
                node.path_dist = int16_t(dist);
                node.cost = int16_t(cost);
                return 0;
            }
            dtw_node(pool, before).link = node.link;
            vek_free_object(pool, n);
            break;
        }
        before = n;
        n = node.link;
    }
    if (maxnodes > 0 && vek_nb_objects(pool) >= maxnodes) {
        int worst = -1;
        for (int c = 0; c < ncols; ++c)
            for (int n = heads[c] >= 0 ? dtw_node(pool, heads[c]).link : -1; n >= 0; n = dtw_node(pool, n).link) {
                const stt_dtwnode& a = dtw_node(pool, n);
                if (worst < 0) {
                    worst = n;
                    continue;
                }
                const stt_dtwnode& b = dtw_node(pool, worst);
                if (a.cost * b.width > b.cost * a.width)
                    worst = n;
            }
        if (ncols <= 0 || worst < 0)
            return -1;
        const int C = dtw_node(pool, worst).cost, W = dtw_node(pool, worst).width;
        int K = -1;
        for (int k = 7; k >= 0 && K < 0; --k) {
            int count = 0;
            for (int c = 0; c < ncols; ++c)
                for (int n = heads[c] >= 0 ? dtw_node(pool, heads[c]).link : -1; n >= 0; n = dtw_node(pool, n).link) {
                    const stt_dtwnode& a = dtw_node(pool, n);
                    if (a.cost * W >= (C - k) * a.width)
                        ++count;
                }
            if (4 * count < maxnodes)
                K = k;
        }
        if (K >= 0)
            for (int c = 0; c < ncols; ++c) {
                if (heads[c] < 0)
                    continue;
                int before = heads[c];
                for (int n = dtw_node(pool, before).link; n >= 0;) {
                    const stt_dtwnode& a = dtw_node(pool, n);
                    const int following = a.link;
                    if (a.cost * W >= (C - K) * a.width) {
                        dtw_node(pool, before).link = following;
                        vek_free_object(pool, n);
                    } else {
                        before = n;
                    }
                    n = following;
                }
            }
    }
    const int index = vek_alloc_object(pool, VEK_OBJECT_APPEND);
    if (index < 0)
        return -1;
    stt_dtwnode& node = dtw_node(pool, index);
    std::fill(node.text, node.text + DTW_SOL_UNITS, uint16_t(0));
    node.proto = int16_t(proto);
    node.width = int16_t(width);
    node.path_dist = int16_t(dist);
    node.cost = int16_t(std::min(cost, DTW_REJECT));
    node.mark = 0;
    int before = -1;
    for (int n = heads[target]; n >= 0 && dtw_node(pool, n).path_dist <= dist; n = dtw_node(pool, n).link)
        before = n;
    if (before < 0) {
        node.link = heads[target];
        heads[target] = index;
    } else {
        node.link = dtw_node(pool, before).link;
        dtw_node(pool, before).link = index;
    }
    return 0;
}

// Every list as (index, prototype, width, distance, cost) in order, and the pool's own chain.
std::vector<std::vector<int>> graph_of(const std::vector<int>& heads, stt_lobjects* pool)
{
    std::vector<std::vector<int>> g;
    for (int head : heads) {
        std::vector<int> list;
        for (int n = head; n >= 0; n = dtw_node(pool, n).link) {
            const stt_dtwnode& d = dtw_node(pool, n);
            list.insert(list.end(), {n, d.proto, d.width, d.path_dist, d.cost});
        }
        g.push_back(list);
    }
    std::vector<int> chain;
    for (int p = pool->first; p >= 0; p = vek_object_links(pool, p).next)
        chain.push_back(p);
    g.push_back(chain);
    g.push_back({vek_nb_objects(pool), pool->free, pool->high});
    return g;
}

// The node of a prototype and span in a list, or DTW_NODE_NONE.
int node_of(const std::vector<int>& heads, stt_lobjects* pool, int target, int proto, int width)
{
    for (int n = heads[size_t(target)]; n >= 0; n = dtw_node(pool, n).link)
        if (dtw_node(pool, n).proto == proto && dtw_node(pool, n).width == width)
            return n;
    return DTW_NODE_NONE;
}

TEST(WordMatcherParts, NodeInsertionLeavesTheGraphAsTheFirstWrittenInsertionDoes)
{
    // Three graphs grown alike: by the reference, by the insertion alone, and by the insertion
    // told (at random) what the caller knows of the node of its prototype and span and keeping
    // the lists' copy.
    std::mt19937 rng(38);
    for (int round = 0; round < 40; ++round) {
        const int ncols = 1 + int(rng() % 24), nproto = 1 + int(rng() % 12);
        const int maxnodes = round % 3 == 0 ? 0 : 8 + int(rng() % 120); // small limits prune often
        stt_lobjects* a = dtw_node_pool(nullptr, ncols);
        stt_lobjects* b = dtw_node_pool(nullptr, ncols);
        stt_lobjects* c = dtw_node_pool(nullptr, ncols);
        ASSERT_TRUE(a && b && c);
        std::vector<int> ha(size_t(ncols) + 1, -1), hb = ha, hc = ha;
        std::vector<int> spans(size_t(ncols) + 10, DTW_NODE_UNKNOWN);
        DtwShadow shadow;
        const DtwKnown known{spans.data(), int(spans.size()), &shadow};
        for (int step = 0; step < 1000; ++step) {
            const int start = int(rng() % size_t(ncols));
            const int col = int(rng() % size_t(ncols + 2)) - 1 - (rng() % 4 == 0 ? start : 0);
            const int width = 1 + int(rng() % 8), proto = int(rng() % size_t(nproto));
            const int acc = int(rng() % 60), cost = int(rng() % 40) * (rng() % 50 == 0 ? 1000 : 1);
            const int target = start + col;
            std::fill(spans.begin(), spans.end(), DTW_NODE_UNKNOWN);
            if (target >= 0 && target <= ncols && rng() % 2)
                spans[size_t(width)] = node_of(hb, b, target, proto, width);
            const int ra = vek_dtw_add_node(nullptr, col, width, acc, cost, proto, ha.data(), start, ncols, maxnodes, a);
            const int rb = reference_add_node(col, width, acc, cost, proto, hb.data(), start, ncols, maxnodes, b);
            const int rc =
                vek_dtw_add_node(nullptr, col, width, acc, cost, proto, hc.data(), start, ncols, maxnodes, c, &known);
            ASSERT_EQ(ra, rb) << "round " << round << " step " << step;
            ASSERT_EQ(rc, rb) << "round " << round << " step " << step;
            ASSERT_EQ(ha, hb) << "round " << round << " step " << step;
            ASSERT_EQ(hc, hb) << "round " << round << " step " << step;
            ASSERT_EQ(graph_of(ha, a), graph_of(hb, b)) << "round " << round << " step " << step;
            ASSERT_EQ(graph_of(hc, c), graph_of(hb, b)) << "round " << round << " step " << step;
            if (rb == 0 && target >= 0 && target <= ncols) { // what the insertion says it made
                ASSERT_EQ(spans[size_t(width)], node_of(hb, b, target, proto, width)) << "round " << round;
            }
        }
        vek_upset_object(a);
        vek_upset_object(b);
        vek_upset_object(c);
    }
}

TEST(WordMatcherParts, SegmentsReadInOrderAndRelabel)
{
    stt_lobjects* list = nullptr;
    ASSERT_EQ(vek_dtw_get_segment_create(nullptr, &list), 0);
    for (const char16_t* t : {u"c", u"b", u"a"})
        ASSERT_EQ(vek_dtw_add_segment(nullptr, list, u16(t).data(), 0, 1, 0, 1, 0), 0);
    uint16_t* w = vek_dtw_segment_get_word(nullptr, list);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(w)), u"abc");
    free_with_hook(w);
    EXPECT_EQ(vek_dtw_word_segment(list, u16(u"abcd").data()), -1);
    EXPECT_EQ(vek_dtw_word_segment(list, u16(u"xyz").data()), 0);
    const int first = vek_dtw_get_segment_first(list);
    dtw_seg(list, first).x0 = 1;
    ASSERT_EQ(vek_dtw_denormalize_segment(list, first, 100, 50, 40, 22, 2, 24, 11), 0);
    EXPECT_EQ(dtw_seg(list, first).x0, 0); // left of the origin
    vek_upset_object(list);
}

TEST(WordMatcherParts, PatternRecordRows)
{
    stt_wpat* set = vek_dtw_new_wpat(11, 32, 24, 25, 30, 2);
    ASSERT_NE(set, nullptr);
    uint8_t ink[4] = {0x80, 0x00, 0x00, 0x00}, tol[4] = {}; // pixel 0 is the last row
    vek_dtw_set_proto(set, 0, 1, 32, 4, 1, 0, 0, u16(u" ").data(), 0, ink, tol);
    EXPECT_EQ(set->protos[0].ytop, 31); // ink only in the last row
    EXPECT_EQ(set->protos[0].yend, 32);
    const uint8_t none[10144] = {};
    EXPECT_EQ(vek_dtw_get_proto_charset(set->protos.data(), 0, none), 1); // a space always
    vek_dtw_set_proto(set, 1, 1, 32, 4, 1, 0, 0, u16(u"fi").data(), 0, tol, tol);
    EXPECT_EQ(set->protos[1].ytop, 0);
    std::vector<uint8_t> f(10144, 0);
    f['f'] = 1;
    EXPECT_EQ(vek_dtw_get_proto_charset(set->protos.data(), 1, f.data()), 0);
    vek_dtw_delete_wpat(set);
}

} // namespace
