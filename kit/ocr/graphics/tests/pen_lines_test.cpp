#include "pen_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace {

struct Strip {
    int rows, bpl;
    std::vector<uint8_t> px;
    Strip(int r, int b) : rows(r), bpl(b), px(size_t(r) * b, 0) {}
    uint8_t& at(int y, int k) { return px[size_t(y) * bpl + k]; }
    // A line of text: glyph bytes with a white byte-column between words.
    void text(int y0, int y1, int seed, int k0 = 0, int k1 = -1)
    {
        std::mt19937 rng(static_cast<unsigned>(seed));
        if (k1 < 0)
            k1 = bpl;
        for (int k = k0; k < k1; ++k) {
            if (k % 6 == 5)
                continue;
            for (int y = y0; y < y1; ++y)
                at(y, k) = uint8_t(rng() | 0x18);
        }
    }
    long ink(int y0, int y1) const
    {
        long n = 0;
        for (int y = y0; y < y1; ++y)
            for (int k = 0; k < bpl; ++k)
                n += __builtin_popcount(px[size_t(y) * bpl + k]);
        return n;
    }
};

// Cut-off lines above and below the swept one.
Strip three_lines(int seed)
{
    Strip s(120, 40);
    s.text(0, 22, seed);
    s.text(44, 80, seed + 1);
    s.text(102, 120, seed + 2);
    return s;
}

TEST(PenLines, AlmostBlankStripIsLeftAlone)
{
    Strip s(40, 8);
    s.at(10, 3) = 0x81; // two ink pixels
    const auto before = s.px;
    std::vector<uint8_t> mask(s.px.size(), 0x5A);
    EXPECT_EQ(vek_pencline(s.px.data(), s.rows, 64, s.bpl, 300, mask.data()), 0);
    EXPECT_EQ(s.px, before);
    EXPECT_EQ(mask, std::vector<uint8_t>(s.px.size(), 0x5A));
    EXPECT_EQ(vek_pencline(s.px.data(), 0, 64, s.bpl, 300, mask.data()), 0);
    EXPECT_EQ(vek_pencline(nullptr, 4, 64, s.bpl, 300, mask.data()), -1);
}

TEST(PenLines, KeepsTheMiddleLineAndMasksWhatItErased)
{
    Strip s = three_lines(1);
    const long middle = s.ink(44, 80);
    std::vector<uint8_t> mask(s.px.size(), 0xFF);
    const auto before = s.px;
    ASSERT_EQ(vek_pencline(s.px.data(), s.rows, 8 * s.bpl, s.bpl, 300, mask.data()), 0);
    EXPECT_EQ(s.ink(44, 80), middle);
    EXPECT_LT(s.ink(0, 22), before.size()); // sanity
    EXPECT_EQ(s.ink(0, 22), 0);
    EXPECT_EQ(s.ink(102, 120), 0);
    for (size_t i = 0; i < mask.size(); ++i) {
        ASSERT_TRUE(mask[i] == 0 || mask[i] == 0xFF) << i;
        if (mask[i] == 0) {
            ASSERT_EQ(s.px[i], 0) << i;
        } else {
            ASSERT_EQ(s.px[i], before[i]) << i;
        }
    }
}

TEST(PenLines, ALoneLineKeepsItsInk)
{
    struct Case {
        int rows, bpl, y0, y1, k0, k1;
    };
    const Case cases[] = {
        {100, 40, 35, 70, 0, 40}, // white margins above and below
        {60, 1, 20, 40, 0, 1},    // a window one byte wide
        {80, 30, 30, 50, 10, 20}, // white margins left and right too
    };
    for (const Case& c : cases) {
        Strip s(c.rows, c.bpl);
        s.text(c.y0, c.y1, 5, c.k0, c.k1);
        const long ink = s.ink(0, c.rows);
        std::vector<uint8_t> mask(s.px.size(), 0xFF);
        EXPECT_EQ(vek_pencline(s.px.data(), s.rows, 8 * s.bpl, s.bpl, 300, mask.data()), 0);
        EXPECT_EQ(s.ink(0, c.rows), ink) << c.rows;
    }
}

TEST(PenLines, TallStripGrowsItsTablesPastTheirUsualSize)
{
    // Hundreds of rows of white runs: far more runs than a fixed table of 512 would hold.
    Strip s(1500, 24);
    for (int line = 0; line < 1500 / 40; ++line)
        s.text(line * 40 + 12, line * 40 + 30, line);
    std::vector<uint8_t> mask(s.px.size(), 0xFF);
    EXPECT_EQ(vek_pencline(s.px.data(), s.rows, 8 * s.bpl, s.bpl, 300, mask.data()), 0);
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i] == 0) {
            ASSERT_EQ(s.px[i], 0);
        }
}

TEST(PenLines, TablesBeyondSixteenBitIndicesAreRefused)
{
    // Two long white runs a row on 20000 rows: more runs than 16-bit indices name.
    Strip s(20000, 12);
    for (int y = 0; y < s.rows; ++y)
        s.at(y, 5) = 0xFF;
    const auto before = s.px;
    std::vector<uint8_t> mask(s.px.size(), 0xFF);
    EXPECT_EQ(vek_pencline(s.px.data(), s.rows, 8 * s.bpl, s.bpl, 300, mask.data()), 0);
    EXPECT_EQ(s.px, before);
}

TEST(PenLines, ContextsRunningTogetherMatchEachAlone)
{
    std::vector<Strip> inputs = {three_lines(3), three_lines(10)};
    inputs[1].text(25, 30, 99, 0, 10); // a stray piece in the second corridor
    std::vector<std::vector<uint8_t>> alone, masks_alone;
    for (const Strip& in : inputs) {
        Strip s = in;
        std::vector<uint8_t> mask(s.px.size(), 0xFF);
        ASSERT_EQ(vek_pencline(s.px.data(), s.rows, 8 * s.bpl, s.bpl, 300, mask.data()), 0);
        alone.push_back(s.px);
        masks_alone.push_back(mask);
    }
    // Two contexts alternating calls on one thread, then two threads at once.
    PenContext a, b;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 2; ++i) {
            Strip s = inputs[size_t(i)];
            std::vector<uint8_t> mask(s.px.size(), 0xFF);
            ASSERT_EQ(vek_pencline_with(i ? b : a, s.px.data(), s.rows, 8 * s.bpl, s.bpl, 300, mask.data()), 0);
            EXPECT_EQ(s.px, alone[size_t(i)]);
            EXPECT_EQ(mask, masks_alone[size_t(i)]);
        }
    bool same[2] = {true, true};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            PenContext c;
            for (int round = 0; round < 20; ++round) {
                Strip s = inputs[size_t(i)];
                std::vector<uint8_t> mask(s.px.size(), 0xFF);
                vek_pencline_with(c, s.px.data(), s.rows, 8 * s.bpl, s.bpl, 300, mask.data());
                same[i] = same[i] && s.px == alone[size_t(i)] && mask == masks_alone[size_t(i)];
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

TEST(PenLines, FreeColumnsBetweenRuns)
{
    Strip s(40, 12);
    for (int y = 0; y < 40; ++y)
        for (int k = 0; k < 12; ++k)
            s.at(y, k) = k == 4 ? 0 : 0xFF;
    for (int k = 5; k < 8; ++k)
        for (int y = 0; y < 40; ++y)
            s.at(y, k) = 0; // columns 4..7 white
    INFOS_4 r;
    r.image = s.px.data(), r.rows = 40, r.width = 12, r.stride = 12;
    const EXTRUN runs[] = {{0, 10, 5, 0, 0}, {0, 10, 25, 0, 0}, {0, 10, 6, 0, 0}, {0, 10, 5, 0, 0}};
    // Rows 5 and 25: 3 free byte-columns needed, found from column 4 on.
    EXPECT_EQ(findfreecol(runs, 0, 1, 1, &r, 0), 4);
    EXPECT_EQ(findfreecol(runs, 0, 1, 0, &r, 9), 7);
    // Neighbouring rows need no free column; the same row is never joined.
    EXPECT_EQ(findfreecol(runs, 0, 2, 1, &r, 2), 2);
    EXPECT_EQ(findfreecol(runs, 0, 3, 1, &r, 0), -1);
}

} // namespace
