// Sample reductions and the width windows of the splitting of wide blobs.
#include "tp_reduce.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Rows = std::vector<uint32_t>;

// A sample of `height` rows of `rowWords` words, bitmap then reliability plane.
struct Sample {
    typ_feat feat;
    Rows planes;
    Sample(int height, int width, int rowWords)
    {
        feat.height = uint16_t(height);
        feat.width = uint16_t(width);
        feat.row_words = uint16_t(rowWords);
        feat.size = uint32_t(8 * height * rowWords);
        planes.assign(size_t(2 * height * rowWords), 0);
    }
    uint32_t& word(int plane, int row, int w) { return planes[size_t((plane * feat.height + row) * feat.row_words + w)]; }
};

} // namespace

TEST(Reductions, NarrowCompactsBothPlanesOnlyWhenFewerWordsSuffice)
{
    Sample s(10, 90, 3);
    for (int r = 0; r < 10; ++r)
        for (int w = 0; w < 3; ++w)
            s.word(0, r, w) = uint32_t(r * 10 + w), s.word(1, r, w) = uint32_t(1000 + r * 10 + w);
    tpnarrow(70, s.planes.data(), &s.feat);
    EXPECT_EQ(s.feat.row_words, 3);
    EXPECT_EQ(s.feat.width, 70);
    tpnarrow(40, s.planes.data(), &s.feat);
    EXPECT_EQ(s.feat.row_words, 2);
    EXPECT_EQ(s.feat.size, 160u);
    EXPECT_EQ(s.planes[2 * 4 + 1], 41u);        // bitmap row 4, word 1
    EXPECT_EQ(s.planes[20 + 2 * 3], 1030u);     // reliability row 3, word 0, right after the bitmap
}

TEST(Reductions, TrimKeepsTwoBlankRowsAroundTheContent)
{
    Sample s(12, 20, 1);
    s.word(0, 5, 0) = 0x80000000u;
    s.word(0, 7, 0) = 0x40000000u;
    s.word(1, 3, 0) = 0xAAAAAAAAu; // reliability row of the first kept row
    int above = 1, below = 0;
    uint32_t* first = tpredhei(s.planes.data(), &s.feat, &above, &below);
    EXPECT_EQ(first, s.planes.data() + 3);
    EXPECT_EQ(above, 1 + 3);
    EXPECT_EQ(below, 2); // rows 10 and 11 kept blank, 8 and 9 as well: 12 - 1 - 7 - 2 = 2 removed
    EXPECT_EQ(s.feat.height, 7);
    EXPECT_EQ(s.feat.size, 8u * 7);
    EXPECT_EQ(first[7], 0xAAAAAAAAu); // the reliability plane follows the kept rows
    // Already framed: nothing moves.
    Sample framed(7, 20, 1);
    framed.word(0, 2, 0) = 1u << 20;
    framed.word(0, 4, 0) = 1u << 20;
    int a = 0, b = 0;
    EXPECT_EQ(tpredhei(framed.planes.data(), &framed.feat, &a, &b), framed.planes.data());
    EXPECT_EQ(a + b, 0);
    EXPECT_EQ(framed.feat.size, 8u * 7);
    // Nothing in rows 2 .. height - 1: null, unchanged.
    Sample blank(8, 20, 1);
    blank.word(0, 0, 0) = ~0u;
    EXPECT_EQ(tpredhei(blank.planes.data(), &blank.feat, &a, &b), nullptr);
    EXPECT_EQ(blank.feat.height, 8);
}

TEST(Reductions, CutMovesColumnsAcrossWords)
{
    Sample s(2, 70, 3);
    s.word(0, 0, 0) = 0x12345678u, s.word(0, 0, 1) = 0x9ABCDEF0u, s.word(0, 0, 2) = 0xC0000000u;
    s.word(1, 1, 1) = 0xFFFF0000u;
    Rows out(2 * 3 * 2); // room for the widest result below
    typ_feat f;
    tpreduce(32, s.planes.data(), &s.feat, out.data(), &f);
    EXPECT_EQ(f.width, 38);
    EXPECT_EQ(f.row_words, 2);
    EXPECT_EQ(out[0], 0x9ABCDEF0u);
    EXPECT_EQ(out[1], 0xC0000000u);
    EXPECT_EQ(out[2 * 2 + 1 * 2], 0xFFFF0000u); // reliability row 1 after the bitmap
    tpreduce(5, s.planes.data(), &s.feat, out.data(), &f);
    EXPECT_EQ(f.width, 65);
    EXPECT_EQ(f.row_words, 3);
    EXPECT_EQ(out[0], (0x12345678u << 5) | (0x9ABCDEF0u >> 27));
    EXPECT_EQ(out[1], (0x9ABCDEF0u << 5) | (0xC0000000u >> 27));
    EXPECT_EQ(out[2], 0xC0000000u << 5);
}

TEST(Splitting, WidthWindowsAndDepthLimit)
{
    struct Call {
        int depth, first, last;
    };
    struct Case {
        int width, depth;
        bool findsFirst;
        std::vector<std::pair<int, int>> windows;
    };
    const std::vector<Case> cases{
        {7, 0, false, {}},
        {20, 0, false, {{8, 12}}},
        {40, 0, false, {{8, 23}, {23, 32}}},
        {40, 0, true, {{8, 23}}},
        {40, 2, false, {{8, 40}}},
        {40, 5, false, {}},
    };
    for (const Case& c : cases) {
        Sample s(10, c.width, 2);
        std::vector<Call> calls;
        uint8_t found = 9;
        int protos[8], above[8], below[8], widths[8];
        tp_split_results results{&found, protos, above, below, widths};
        auto step = [&](int depth, int first, int last, int, int, uint32_t*, typ_feat*, const tp_split_results& r) {
            calls.push_back({depth, first, last});
            *r.found = c.findsFirst ? 1 : 0;
            return 0;
        };
        ASSERT_EQ(tprmatch(nullptr, step, c.depth, 0, 0, s.planes.data(), &s.feat, results), 0);
        ASSERT_EQ(calls.size(), c.windows.size()) << c.width << " at " << c.depth;
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].first, c.windows[i].first);
            EXPECT_EQ(calls[i].last, c.windows[i].second);
            EXPECT_EQ(calls[i].depth, c.depth == 0 ? 1 : c.depth + 1);
        }
        if (c.windows.empty()) {
            EXPECT_EQ(found, 0);
        }
    }
    // A failing step fails the entry.
    Sample s(10, 40, 2);
    uint8_t found = 0;
    int a[8];
    auto failing = [](int, int, int, int, int, uint32_t*, typ_feat*, const tp_split_results&) { return -1; };
    EXPECT_EQ(tprmatch(nullptr, failing, 0, 0, 0, s.planes.data(), &s.feat, {&found, a, a, a, a}), -1);
}

#include "nn_normalise.h"

// Column cuts: across word boundaries, in place, trimmed to their black rows, refused outside.
TEST(ColumnCut, CutsShiftsAndFindsBlackRows)
{
    // Four rows of 70 columns: ink at columns 30..35 on row 1 and column 69 on row 2.
    const int width = 70, words = 3;
    Rows bitmap(size_t(4 * words), 0u);
    auto set = [&](Rows& b, int w, int r, int c) { b[size_t(r * w + c / 32)] |= 0x80000000u >> (c % 32); };
    for (int c = 30; c <= 35; ++c)
        set(bitmap, words, 1, c);
    set(bitmap, words, 2, 69);
    struct Case {
        int first, end;
        bool black;
        int firstRow, endRow;
        uint32_t row1word0;
    };
    const Case cases[] = {
        { 30, 36, true, 1, 2, 0xFC000000u },  // the ink alone, from the middle of a word
        { 32, 70, true, 1, 3, 0xF0000000u },  // from a word boundary
        { 0, 30, false, 0, 0, 0 },            // white
        { 36, 69, false, 0, 0, 0 },           // white up to the last column
        { 29, 31, true, 1, 2, 0x40000000u },  // two columns, one of them ink
    };
    for (const Case& c : cases) {
        Rows out(bitmap.size(), 0xDEADBEEFu);
        int a = -1, b = -1, n = -1;
        const uint32_t* p = nnsegmt3(c.first, c.end, bitmap.data(), 4, width, out.data(), &a, &b, &n);
        EXPECT_EQ(n, c.end - c.first);
        EXPECT_EQ(p != nullptr, c.black) << c.first;
        if (!c.black)
            continue;
        const int dw = (n + 31) / 32;
        EXPECT_EQ(a, c.firstRow) << c.first;
        EXPECT_EQ(b, c.endRow) << c.first;
        EXPECT_EQ(p, out.data() + a * dw);
        EXPECT_EQ(out[size_t(dw)], c.row1word0) << c.first;
    }
    // In place, the rows repacked to the cut's width.
    Rows same = bitmap;
    int a = -1, b = -1, n = -1;
    ASSERT_NE(nnsegmt3(32, 70, same.data(), 4, width, same.data(), &a, &b, &n), nullptr);
    EXPECT_EQ(same[2], 0xF0000000u); // row 1 at two words a row
    EXPECT_EQ(same[5], 0x80000000u >> 5); // row 2's column 69 is column 37 of the cut
    // Columns past the bitmap are refused.
    EXPECT_EQ(nnsegmt3(10, 71, bitmap.data(), 4, width, same.data(), &a, &b, &n), nullptr);
    EXPECT_EQ(nnsegmt3(-1, 10, bitmap.data(), 4, width, same.data(), &a, &b, &n), nullptr);
}

// The cut a word at a time holds the pixels of the cut pixel by pixel, as the classifier cuts a
// character's black box (rows from any row on, any columns of widths up to three words and more,
// the bits past the width left as the rows hold them): random bitmaps.
TEST(ColumnCut, HoldsThePixelsOfTheCutPixelByPixel)
{
    std::mt19937 rng(105);
    const auto pixel = [](const Rows& b, int wpr, int r, int c) { return (b[size_t(r * wpr + c / 32)] >> (31 - c % 32)) & 1u; };
    for (int round = 0; round < 400; ++round) {
        const int width = 1 + int(rng() % 100), rows = 1 + int(rng() % 12), wpr = (width + 31) / 32;
        Rows bitmap(size_t(rows * wpr));
        for (uint32_t& w : bitmap)
            w = rng() & rng(); // about a quarter of the pixels black
        const int first = int(rng() % unsigned(width)), end = first + 1 + int(rng() % unsigned(width - first));
        const int top = int(rng() % unsigned(rows)), h = rows - top;
        const int n = end - first, dw = (n + 31) / 32;
        Rows want(size_t(h * dw + 1), 0u), got(want.size(), 0u);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < n; ++x)
                if (pixel(bitmap, wpr, top + y, first + x))
                    want[size_t(y * dw + x / 32)] |= 0x80000000u >> (x % 32);
        int a = -1, b = -1, cut = -1;
        nnsegmt3(first, end, bitmap.data() + size_t(top * wpr), h, width, got.data(), &a, &b, &cut);
        ASSERT_EQ(got, want) << "round " << round << " columns " << first << ".." << end << " width " << width;
    }
}
