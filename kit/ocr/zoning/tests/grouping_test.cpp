// Block groupings of boxes: the grid-indexed grouping against a plain scan of every block made
// so far, over random box sets and the edge cases of the grid (cell edges, boxes spanning many
// cells, reaches below one, crossed rectangles), compared block by block, box by box and in order.
#include "zn_codes.h"
#include "zn_segment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// ---- The plain scan: each box looks at every block made so far, in the order they were made ----

struct RefLimits {
    int width = 1 << 30, height = 1 << 30;
};

void ref_pour(BlockList& blocks, CBoxList& boxes, int into, int from)
{
    stt_block& A = blocks[into];
    const stt_block B = blocks[from];
    int guard = boxes.slots();
    for (int b = B.first_child; boxes.live(b) && guard-- > 0; b = boxes[b].next_in_block)
        boxes[b].block = into;
    if (boxes.live(A.last_child))
        boxes[A.last_child].next_in_block = B.first_child;
    else
        A.first_child = B.first_child;
    A.last_child = B.last_child;
    A.child_count += B.child_count;
    A.x0 = std::min(A.x0, B.x0), A.x1 = std::max(A.x1, B.x1), A.y0 = std::min(A.y0, B.y0), A.y1 = std::max(A.y1, B.y1);
    zn::add_stats(A, B.hlength, B.vlength, B.crossings, B.counter);
    blocks.remove(from);
}

bool ref_fits(const stt_block& K, const stt_cbox& B, const RefLimits& l)
{
    const int w = std::max<int>(K.x1, B.x1) - std::min<int>(K.x0, B.x0);
    const int h = std::max<int>(K.y1, B.y1) - std::min<int>(K.y0, B.y0);
    return w < l.width && h < l.height;
}

int ref_group(CBoxList& boxes, int dx, int dy, BlockList& blocks, RefLimits limits, bool small_plain_only)
{
    dx = std::max(dx, 1), dy = std::max(dy, 1);
    std::vector<int> made;
    for (int b : zn::members(boxes)) {
        boxes[b].block = -1;
        boxes[b].next_in_block = -1;
    }
    for (int b : zn::members(boxes)) {
        const stt_cbox& B = boxes[b];
        if (small_plain_only &&
            !(B.kind == zn::KIND_PLAIN && B.x1 - B.x0 < limits.width && B.y1 - B.y0 < limits.height))
            continue;
        std::vector<int> near;
        size_t kept = 0;
        for (int k : made) {
            if (!blocks.live(k))
                continue;
            made[kept++] = k;
            const stt_block& K = blocks[k];
            if (zn::gap(K.y0, K.y1, B.y0, B.y1) < dy && zn::gap(K.x0, K.x1, B.x0, B.x1) < dx)
                near.push_back(k);
        }
        made.resize(kept);
        int target = -1;
        for (int k : near) {
            if (!ref_fits(blocks[k], B, limits))
                continue;
            if (target == -1) {
                vek_sg_add_box_in_block(blocks, k, boxes, b);
                target = k;
            } else {
                ref_pour(blocks, boxes, target, k);
            }
        }
        if (target == -1) {
            const int k = blocks.insert(-2);
            if (k < 0)
                return -1;
            blocks[k] = stt_block{};
            blocks[k].flags = zn::BK_TEXT;
            vek_sg_add_box_in_block(blocks, k, boxes, b);
            made.push_back(k);
        }
    }
    return 0;
}

// ---- What a grouping leaves: every block in list order with its boxes in chain order ----

std::string picture(const BlockList& blocks, const CBoxList& boxes)
{
    std::ostringstream out;
    for (int k : zn::members(blocks)) {
        const stt_block& K = blocks[k];
        out << "block " << k << " [" << K.x0 << "," << K.x1 << "]x[" << K.y0 << "," << K.y1 << "] n" << K.child_count
            << " f" << K.flags << " s" << K.hlength << "/" << K.vlength << "/" << K.crossings << "/" << K.counter << "/"
            << K.npix << " last " << K.last_child << ":";
        int guard = boxes.slots();
        for (int b = K.first_child; boxes.live(b) && guard-- > 0; b = boxes[b].next_in_block)
            out << " " << b;
        out << "\n";
    }
    for (int b : zn::members(boxes))
        out << "box " << b << " in " << boxes[b].block << " next " << boxes[b].next_in_block << "\n";
    return out.str();
}

struct Box {
    int x0, x1, y0, y1;
    uint8_t kind = zn::KIND_PLAIN;
};

enum class Entry { Block1, Blocks, Block0, Fence };
constexpr Entry ENTRIES[] = {Entry::Block1, Entry::Blocks, Entry::Block0, Entry::Fence};

struct BoxSet {
    std::vector<Box> boxes;
    int dx = 1, dy = 1, width_limit = 1 << 30, height_limit = 1 << 30;
    bool shuffle_slots = false; // boxes not in slot order, blocks reusing freed slots
};

void fill(const BoxSet& s, CBoxList& boxes, BlockList& blocks)
{
    std::mt19937 rng(7);
    for (size_t i = 0; i < s.boxes.size(); ++i) {
        const int b = boxes.insert(s.shuffle_slots && i % 3 == 1 ? -1 : -2);
        ASSERT_GE(b, 0);
        stt_cbox& B = boxes[b];
        B = stt_cbox{};
        B.x0 = int16_t(s.boxes[i].x0), B.x1 = int16_t(s.boxes[i].x1);
        B.y0 = int16_t(s.boxes[i].y0), B.y1 = int16_t(s.boxes[i].y1);
        B.kind = s.boxes[i].kind;
        B.nruns = int32_t(rng() % 50), B.nforks = int32_t(rng() % 9), B.npix = int32_t(rng() % 900);
        B.perimeter = int32_t(rng() % 300);
    }
    if (s.shuffle_slots) {
        // Blocks of an earlier pass, some released, so new blocks take slots out of their order.
        for (int i = 0; i < 6; ++i)
            ASSERT_GE(blocks.insert(-2), 0);
        for (int k : {4, 1, 2})
            blocks.remove(k);
    }
}

int run(Entry entry, const BoxSet& s, CBoxList& boxes, BlockList& blocks)
{
    switch (entry) {
    case Entry::Block1:
        return vek_sgblock1(nullptr, boxes, s.dx, s.dy, blocks);
    case Entry::Blocks:
        return vek_sgblocks(nullptr, boxes, s.dx, s.dy, blocks);
    case Entry::Block0:
        return vek_sgblock0(nullptr, boxes, s.dx, s.dy, s.width_limit, s.height_limit, blocks);
    case Entry::Fence:
        return vek_sgblocks_fence(nullptr, nullptr, 0, 0, boxes, s.dx, s.dy, s.height_limit, s.width_limit, blocks);
    }
    return -1;
}

int run_reference(Entry entry, const BoxSet& s, CBoxList& boxes, BlockList& blocks)
{
    const bool limited = entry == Entry::Block0 || entry == Entry::Fence;
    const RefLimits limits =
        limited ? RefLimits{std::max(1, s.width_limit), std::max(1, s.height_limit)} : RefLimits{};
    return ref_group(boxes, s.dx, s.dy, blocks, limits, entry == Entry::Fence);
}

// The grouping and the plain scan leave the same blocks, in the same order, with the same boxes
// in the same order; returns the picture for checks of its own.
std::string expect_same(const BoxSet& s, Entry entry, const std::string& what)
{
    CBoxList boxes, ref_boxes;
    BlockList blocks, ref_blocks;
    fill(s, boxes, blocks);
    fill(s, ref_boxes, ref_blocks);
    EXPECT_EQ(run(entry, s, boxes, blocks), run_reference(entry, s, ref_boxes, ref_blocks)) << what;
    const std::string got = picture(blocks, boxes);
    EXPECT_EQ(got, picture(ref_blocks, ref_boxes)) << what << " entry " << int(entry);
    return got;
}

// ---- Random sets ----

BoxSet random_set(std::mt19937& rng, int round)
{
    BoxSet s;
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int page = pick(40, 3000);
    const int count = pick(0, round % 5 == 0 ? 600 : 150);
    const int typical = pick(2, 60);
    for (int i = 0; i < count; ++i) {
        Box b{};
        const int kind = pick(0, 99);
        const int w = kind < 3 ? pick(page / 3, page) : pick(1, typical);
        const int h = kind >= 3 && kind < 6 ? pick(page / 3, page) : pick(1, typical);
        b.x0 = pick(-20, page), b.y0 = pick(-20, page);
        b.x1 = b.x0 + w, b.y1 = b.y0 + h;
        if (kind == 99)
            std::swap(b.x0, b.x1); // a crossed rectangle
        b.kind = pick(0, 4) == 0 ? uint8_t(zn::KIND_MARK) : uint8_t(zn::KIND_PLAIN);
        s.boxes.push_back(b);
    }
    if (round % 7 == 3) // columns of lines in reading order, as a page gives them
        std::sort(s.boxes.begin(), s.boxes.end(), [](const Box& a, const Box& b) {
            return std::tie(a.y0, a.x0) < std::tie(b.y0, b.x0);
        });
    s.dx = pick(-3, round % 4 == 0 ? 400 : 40);
    s.dy = pick(-3, round % 4 == 1 ? 400 : 40);
    s.width_limit = pick(-1, 2 * page);
    s.height_limit = pick(-1, 2 * page);
    s.shuffle_slots = round % 2 == 1;
    return s;
}

TEST(Grouping, RandomBoxSetsGroupAsThePlainScan)
{
    std::mt19937 rng(20261228);
    int joined_boxes = 0;
    for (int round = 0; round < 400; ++round) {
        const BoxSet s = random_set(rng, round);
        for (Entry entry : ENTRIES) {
            const std::string p = expect_same(s, entry, "round " + std::to_string(round));
            if (HasFailure())
                return;
            for (size_t at = p.find("] n"); at != std::string::npos; at = p.find("] n", at + 1))
                joined_boxes += std::stoi(p.substr(at + 3)) > 1;
        }
    }
    // The sets are not all trivial: blocks of many boxes are made.
    EXPECT_GT(joined_boxes, 1000);
}

// ---- Edge cases ----

std::vector<Box> row_of(int n, int x, int y, int w, int h, int step)
{
    std::vector<Box> out;
    for (int i = 0; i < n; ++i)
        out.push_back(Box{x + i * step, x + i * step + w, y, y + h});
    return out;
}

std::vector<Box> joined(std::vector<Box> a, const std::vector<Box>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct EdgeCase {
    const char* name;
    BoxSet setup;
};

std::vector<EdgeCase> edge_cases()
{
    std::vector<EdgeCase> out;
    out.push_back({"no_box", BoxSet{}});
    out.push_back({"one_box", BoxSet{{{5, 9, 5, 9}}, 3, 3}});
    // Gaps of exactly the reach and one less, along the cells of a grid as wide as the boxes.
    out.push_back({"gaps_at_the_reach", BoxSet{joined(row_of(20, 0, 0, 10, 10, 14), row_of(20, 0, 14, 10, 10, 15)), 4, 4}});
    out.push_back({"gaps_one_below", BoxSet{joined(row_of(20, 0, 0, 10, 10, 13), row_of(20, 3, 13, 10, 10, 16)), 4, 4}});
    // A huge box made late joins blocks all over the page; they merge into the first made.
    out.push_back({"huge_box_last",
                   BoxSet{joined(joined(row_of(30, 0, 0, 8, 8, 40), row_of(30, 20, 500, 8, 8, 40)), {{-5, 1300, 200, 260}}),
                         5, 5}});
    out.push_back({"huge_box_first", BoxSet{joined({{0, 2000, 0, 2000}}, row_of(40, 10, 10, 5, 5, 50)), 2, 2}});
    // A chain whose blocks meet only through the last box: merges in the order the blocks were made.
    out.push_back({"bridge", BoxSet{{{0, 10, 0, 10}, {100, 110, 0, 10}, {50, 60, 0, 10}, {200, 210, 0, 10}, {12, 98, 0, 10},
                                    {112, 198, 0, 10}},
                                   3, 3}});
    // Page-wide rules the limits keep apart, among small boxes: blocks over many cells.
    {
        BoxSet s{row_of(60, 0, 0, 6, 6, 20), 4, 4, 300, 300};
        for (int i = 0; i < 40; ++i)
            s.boxes.insert(s.boxes.begin() + 1 + i, Box{-10 + i, 1300 - i, 3 * i - 50, 3 * i - 48 + (i % 3) * 400});
        out.push_back({"wide_blocks_among_small", s});
    }
    out.push_back({"zero_and_negative_reach", BoxSet{row_of(15, 0, 0, 4, 4, 4), 0, -7}});
    out.push_back({"reach_past_the_page", BoxSet{row_of(15, 0, 0, 4, 4, 30), 1 << 20, 1 << 20}});
    out.push_back({"limits_of_one", BoxSet{row_of(15, 0, 0, 0, 0, 1), 3, 3, 0, -4}});
    out.push_back({"same_box_many_times", BoxSet{std::vector<Box>(25, Box{7, 19, 7, 19}), 1, 1}});
    out.push_back({"coordinates_at_the_extremes",
                   BoxSet{{{-32768, -32000, -32768, -32000}, {32000, 32767, 32000, 32767}, {-32768, 32767, 0, 5}}, 1000, 1000}});
    out.push_back({"crossed_rectangles", BoxSet{{{30, 10, 0, 10}, {12, 28, 5, 15}, {60, 40, 40, 20}, {35, 45, 25, 35}}, 2, 2}});
    for (auto& c : out)
        c.setup.shuffle_slots = std::string(c.name) != "no_box";
    return out;
}

TEST(Grouping, EdgeCasesGroupAsThePlainScan)
{
    for (const EdgeCase& c : edge_cases())
        for (Entry entry : ENTRIES)
            expect_same(c.setup, entry, c.name);
}

// The merge order is the blocks' order of making, not the order of their slots: with freed slots
// reused, the block made first keeps the boxes' chain in front.
TEST(Grouping, BlocksMergeIntoTheFirstMade)
{
    BoxSet s{{{100, 110, 0, 10}, {0, 10, 0, 10}, {12, 98, 0, 10}}, 3, 3};
    s.shuffle_slots = true;
    CBoxList boxes;
    BlockList blocks;
    fill(s, boxes, blocks);
    ASSERT_EQ(vek_sgblocks(nullptr, boxes, s.dx, s.dy, blocks), 0);
    std::vector<int> text;
    for (int k : zn::members(blocks))
        if (blocks[k].flags == zn::BK_TEXT)
            text.push_back(k);
    ASSERT_EQ(text.size(), 1u);
    const stt_block& K = blocks[text[0]];
    EXPECT_EQ(K.child_count, 3);
    EXPECT_EQ(K.x0, 0);
    EXPECT_EQ(K.x1, 110);
    // List order is box 1 (put in front), box 0, box 2. Box 1 made the first block, in freed slot
    // 2; box 0 the second, in slot 1; box 2 meets both, and the second pours into the first.
    EXPECT_EQ(text[0], 2);
    std::vector<int> chain;
    for (int b = K.first_child; boxes.live(b); b = boxes[b].next_in_block)
        chain.push_back(b);
    EXPECT_EQ(chain, (std::vector<int>{1, 2, 0}));
}

} // namespace
