#include "image/neighbour_pieces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int W = 120, H = 40;
constexpr uint8_t PAPER = 230, INK = 20;

struct Block {
    int x0, y0, x1, y1; // inclusive
};

// Letters as blocks 6 pixels wide, 3 apart, from column x0 to x1.
std::vector<Block> letters(int x0, int x1, int y0, int y1)
{
    std::vector<Block> out;
    for (int x = x0; x + 5 <= x1; x += 9)
        out.push_back({ x, y0, x + 5, y1 });
    return out;
}

std::vector<uint8_t> picture(const std::vector<Block>& blocks)
{
    std::vector<uint8_t> g(size_t(W) * H, PAPER);
    for (const Block& b : blocks)
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x)
                g[size_t(y) * W + size_t(x)] = INK;
    return g;
}

bool inked(const std::vector<uint8_t>& g, const std::vector<Block>& blocks)
{
    for (const Block& b : blocks)
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x)
                if (g[size_t(y) * W + size_t(x)] != INK)
                    return false;
    return true;
}

bool paper(const std::vector<uint8_t>& g, const std::vector<Block>& blocks)
{
    for (const Block& b : blocks)
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x)
                if (g[size_t(y) * W + size_t(x)] < PAPER)
                    return false;
    return true;
}

TEST(NeighbourPieces, EdgePiecesOfNeighbouringLinesBecomePaper)
{
    const std::vector<Block> own = letters(10, 110, 12, 28);
    struct Case {
        std::string name;
        std::vector<Block> edge;
        bool left_out; // the edge blocks made paper
    };
    const std::vector<Case> cases = {
        { "feet of the line above along the top", letters(10, 110, 0, 6), true },
        { "tops of the line below along the foot", letters(14, 100, 33, 39), true },
        { "a neighbour's few words along a third of the top", letters(10, 60, 0, 4), true },
        { "a neighbour's thin descenders, apart, along the top", { { 12, 0, 13, 5 }, { 50, 0, 51, 4 }, { 95, 0, 96, 5 } },
            true },
        { "an accent cut by a tight crop", { { 20, 0, 24, 4 } }, false },
        { "two accents over a long line", { { 20, 0, 24, 4 }, { 60, 0, 64, 4 } }, false },
        { "a capital of the line's own reaching past the middle", { { 30, 0, 35, 28 } }, false },
        { "pieces that touch no edge", letters(10, 110, 2, 6), false },
        { "grain of the paper along the top", { { 12, 0, 12, 0 }, { 40, 0, 41, 0 }, { 70, 0, 70, 1 }, { 100, 0, 100, 0 } },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Block> all = own;
        all.insert(all.end(), c.edge.begin(), c.edge.end());
        std::vector<uint8_t> g = picture(all);
        EXPECT_EQ(common::leave_out_neighbour_pieces(g.data(), W, H), c.left_out);
        EXPECT_TRUE(c.left_out ? paper(g, c.edge) : inked(g, c.edge));
        if (c.name.find("capital") == std::string::npos) {
            EXPECT_TRUE(inked(g, own)); // the line's own letters are kept whole
        }
    }
}

TEST(NeighbourPieces, ATiltedLinesNeighboursGoWhereverTheyReachAlongIt)
{
    // A line cut from a tilted scan by its level box: its letters climb a row every letter from
    // left to right, and so do its neighbours' pieces, so that at the left the line above's feet
    // reach lower than the line's own tops at the right (and the next line's tops at the right
    // higher than its feet at the left).
    constexpr int LETTERS = 12, GAP = 4;
    std::vector<Block> own, above, below;
    for (int k = 0; k < LETTERS; ++k) {
        const int x = 10 + 9 * k, top = 16 - k, foot = top + 14;
        own.push_back({ x, top, x + 5, foot });
        above.push_back({ x, 0, x + 5, top - GAP });
        below.push_back({ x, foot + GAP, x + 5, H - 1 });
    }
    struct Case {
        std::string name;
        std::vector<Block> edge;
    };
    for (const Case& c : { Case { "the line above's feet", above }, Case { "the next line's tops", below } }) {
        SCOPED_TRACE(c.name);
        std::vector<Block> all = own;
        all.insert(all.end(), c.edge.begin(), c.edge.end());
        std::vector<uint8_t> g = picture(all);
        EXPECT_TRUE(common::leave_out_neighbour_pieces(g.data(), W, H));
        for (const Block& b : c.edge)
            EXPECT_TRUE(paper(g, { b })) << "the piece at column " << b.x0;
        EXPECT_TRUE(inked(g, own));
    }
}

TEST(NeighbourPieces, DotsAndAccentsOfTheLineCutByATightCropAreKept)
{
    // Lower-case letters (rows 14 to 28) and ascenders (rows 4 to 28); the dots of three i's cut
    // by the picture's top, above the x-height but not above the ascenders' tops.
    std::vector<Block> own = letters(10, 110, 14, 28);
    for (size_t k = 1; k < own.size(); k += 3)
        own[k].y0 = 4;
    const std::vector<Block> dots = { { 12, 0, 14, 8 }, { 48, 0, 50, 8 }, { 93, 0, 95, 8 } };
    std::vector<Block> all = own;
    all.insert(all.end(), dots.begin(), dots.end());
    std::vector<uint8_t> g = picture(all);
    EXPECT_FALSE(common::leave_out_neighbour_pieces(g.data(), W, H));
    EXPECT_TRUE(inked(g, dots));
}

TEST(NeighbourPieces, BothEdgesAtOnceAndTheRimsGo)
{
    const std::vector<Block> own = letters(10, 110, 12, 28);
    const std::vector<Block> above = letters(10, 110, 0, 5), below = letters(10, 110, 34, 39);
    std::vector<Block> all = own;
    all.insert(all.end(), above.begin(), above.end());
    all.insert(all.end(), below.begin(), below.end());
    std::vector<uint8_t> g = picture(all);
    // An anti-aliased rim under a piece of the line above.
    for (int x = 10; x <= 15; ++x)
        g[size_t(6) * W + size_t(x)] = 180;
    ASSERT_TRUE(common::leave_out_neighbour_pieces(g.data(), W, H));
    EXPECT_TRUE(paper(g, above));
    EXPECT_TRUE(paper(g, below));
    EXPECT_TRUE(paper(g, { { 10, 6, 15, 6 } }));
    EXPECT_TRUE(inked(g, own));
}

TEST(NeighbourPieces, PicturesWithNothingToPartAreLeftAsTheyAre)
{
    struct Case {
        std::string name;
        std::vector<uint8_t> grey;
        int width, height;
    };
    std::vector<uint8_t> faint(size_t(W) * H, PAPER);
    for (int x = 10; x < 110; ++x)
        faint[size_t(20) * W + size_t(x)] = PAPER - 20; // ink too close to the paper
    std::vector<uint8_t> tall = picture(letters(10, 110, 0, H - 1)); // a band from edge to edge
    const std::vector<Case> cases = {
        { "blank paper", std::vector<uint8_t>(size_t(W) * H, PAPER), W, H },
        { "faint ink", faint, W, H },
        { "letters from edge to edge", tall, W, H },
        { "a picture of two rows", std::vector<uint8_t>(size_t(W) * 2, 0), W, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> g = c.grey;
        EXPECT_FALSE(common::leave_out_neighbour_pieces(g.data(), c.width, c.height));
        EXPECT_EQ(g, c.grey);
        EXPECT_FALSE(common::leave_out_neighbour_lines(g.data(), c.width, c.height));
        EXPECT_EQ(g, c.grey);
    }
    EXPECT_FALSE(common::leave_out_neighbour_pieces(nullptr, W, H));
    EXPECT_FALSE(common::leave_out_neighbour_lines(nullptr, W, H));
}

TEST(NeighbourLines, AFadedLinesNeighbourHeldWholeGoesToo)
{
    // Faded thermal print: its ink some 35 grey levels under the paper, the line above as pale as
    // the line's own letters. (Its pieces at an edge stay at that contrast: a camera's grain.)
    constexpr uint8_t FADED = PAPER - 35;
    const std::vector<Block> own = letters(10, 110, 16, 32), above = letters(10, 110, 2, 12);
    std::vector<Block> all = own;
    all.insert(all.end(), above.begin(), above.end());
    std::vector<uint8_t> g = picture(all);
    for (uint8_t& v : g)
        if (v == INK)
            v = FADED;
    ASSERT_TRUE(common::leave_out_neighbour_lines(g.data(), W, H));
    EXPECT_TRUE(paper(g, above));
    for (const Block& b : own)
        EXPECT_EQ(g[size_t(b.y0) * W + size_t(b.x0)], FADED) << "the letter at column " << b.x0;
}

TEST(NeighbourLines, ANeighbouringLineHeldWholeIsMadePaper)
{
    struct Case {
        std::string name;
        std::vector<Block> own, other;
        bool left_out; // the other blocks made paper
    };
    const std::vector<Case> cases = {
        { "a line above, whole inside the picture", letters(10, 110, 16, 32), letters(10, 110, 2, 12), true },
        { "a line below, whole inside the picture", letters(10, 110, 4, 20), letters(10, 110, 26, 37), true },
        // The caller's box holds its own line whole: the line the foot cuts is a neighbour's,
        // though it lies nearer the middle.
        { "a line cut by the foot, nearer the middle", letters(10, 110, 1, 15), letters(10, 100, 20, 39), true },
        { "a short line above, three rows apart", letters(10, 110, 16, 32), letters(10, 60, 2, 12),
          true },
        { "the tips of a neighbour along the top", letters(10, 110, 12, 28), letters(10, 110, 0, 5), false },
        { "the line's accents two rows over its letters", letters(10, 110, 14, 30),
          { { 20, 10, 24, 11 }, { 60, 10, 64, 11 } }, false },
        { "one line alone", letters(10, 110, 12, 28), {}, false },
        { "a colon cut alone: its two dots", { { 50, 8, 54, 13 } }, { { 50, 26, 54, 31 } }, false },
        { "a word too short to be a line over the line", letters(10, 110, 16, 32), letters(10, 24, 2, 12), false },
        { "a bold line's letters parted by a row of their hollow middles", letters(10, 110, 12, 18),
          letters(10, 110, 20, 25), false },
        { "a faint line's strokes, a few rows each in a tall picture", letters(10, 110, 12, 14),
          letters(10, 110, 19, 21), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Block> all = c.own;
        all.insert(all.end(), c.other.begin(), c.other.end());
        std::vector<uint8_t> g = picture(all);
        EXPECT_EQ(common::leave_out_neighbour_lines(g.data(), W, H), c.left_out);
        EXPECT_TRUE(c.left_out ? paper(g, c.other) : inked(g, c.other));
        EXPECT_TRUE(inked(g, c.own));
    }
}

} // namespace
