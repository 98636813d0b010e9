// The prototype bitmap matchers: which differences are significant for each test kind.
#include "tp_match.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace {

using Rows = std::vector<uint32_t>;
constexpr int BOUND = 9;
constexpr int ROWS = 8;

struct Bitmap {
    typ_feat feat;
    Rows bits, rel;
    Bitmap(int height, int width, int rowWords, bool reliable)
    {
        feat.height = uint16_t(height);
        feat.width = uint16_t(width);
        feat.row_words = uint16_t(rowWords);
        bits.assign(size_t(height) * size_t(rowWords), 0);
        rel.assign(bits.size(), reliable ? ~0u : 0u);
    }
    void set(Rows& plane, int y, int x) { plane[size_t(y * feat.row_words + x / 32)] |= 0x80000000u >> (x % 32); }
    void ink(int y, int x) { set(bits, y, x); }
};

int run(bool wide, uint8_t kind, const Bitmap& s, const Bitmap& p, int dx = 1, int dy = 1)
{
    Rows work(64 * 4);
    int d = -1;
    const int status = wide ? tpmatmal(nullptr, kind, BOUND, dx, dy, s.bits.data(), s.rel.data(), &s.feat, p.bits.data(),
                                       p.rel.data(), &p.feat, work.data(), &d)
                            : tpmatmas(nullptr, kind, BOUND, dx, dy, s.bits.data(), s.rel.data(), &s.feat, p.bits.data(),
                                       p.rel.data(), &p.feat, work.data(), &d);
    EXPECT_EQ(status, 0);
    return d;
}

} // namespace

TEST(Matchers, IdenticalAndSinglePixelDifferences)
{
    struct Case {
        const char* name;
        bool reliable;
        int kind1, kind2, narrow3, wide3;
    };
    for (const Case& c : {Case{"planes full", true, 0, BOUND + 1, 0, BOUND + 1}, Case{"planes empty", false, 0, 0, 0, 0}}) {
        Bitmap s(ROWS, 16, 1, c.reliable), p(ROWS, 16, 1, c.reliable);
        for (int y = 2; y < 6; ++y)
            s.ink(y, 4), p.ink(y, 4);
        for (bool wide : {false, true})
            for (uint8_t kind : {TP_RUNS, TP_RELIABLE, TP_STROKES})
                EXPECT_EQ(run(wide, kind, s, p), 0) << "identical " << wide << int(kind);
        s.ink(3, 9); // one pixel more in the sample
        for (bool wide : {false, true}) {
            EXPECT_EQ(run(wide, TP_RUNS, s, p), c.kind1) << c.name;
            EXPECT_EQ(run(wide, TP_RELIABLE, s, p), c.kind2) << c.name;
        }
        EXPECT_EQ(run(false, TP_STROKES, s, p), c.narrow3) << c.name;
        EXPECT_EQ(run(true, TP_STROKES, s, p), c.wide3) << c.name;
    }
}

TEST(Matchers, WideClosureNeedsBothNeighboursOfALine)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> sampleReliable;
        int expected;
    };
    const std::vector<Case> cases{
        {"at the pixel", {{3, 9}}, BOUND + 1},
        {"left and right", {{3, 8}, {3, 10}}, BOUND + 1},
        {"above and below", {{2, 9}, {4, 9}}, BOUND + 1},
        {"one neighbour", {{3, 8}}, 0},
    };
    for (const Case& c : cases) {
        Bitmap s(ROWS, 16, 1, false), p(ROWS, 16, 1, true);
        s.ink(3, 9);
        for (auto [y, x] : c.sampleReliable)
            s.set(s.rel, y, x);
        EXPECT_EQ(run(true, TP_STROKES, s, p), c.expected) << c.name;
    }
}

TEST(Matchers, StrokeOfThePrototypeOnWhiteSample)
{
    Bitmap s(ROWS, 16, 1, false), p(ROWS, 16, 1, false);
    for (int x = 5; x < 8; ++x)
        p.ink(4, x);
    EXPECT_EQ(run(false, TP_STROKES, s, p), BOUND + 1);
    EXPECT_EQ(run(true, TP_STROKES, s, p), 0);
}

TEST(Matchers, DisplacementCarriesAcrossWords)
{
    Bitmap s(ROWS, 64, 2, true), p(ROWS, 64, 2, true);
    s.ink(3, 31);
    p.ink(3, 32);
    EXPECT_EQ(run(true, TP_RELIABLE, s, p, 0, 1), 0); // the sample moved right lands on the prototype's pixel
    EXPECT_EQ(run(true, TP_RELIABLE, s, p, 1, 1), BOUND + 1);
    // A row displacement: the sample's ink one row lower agrees once its first row is dropped.
    Bitmap low(ROWS, 16, 1, true), high(ROWS, 16, 1, true);
    low.ink(4, 5);
    high.ink(3, 5);
    EXPECT_EQ(run(false, TP_RELIABLE, low, high, 1, 0), 0);
    EXPECT_EQ(run(false, TP_RELIABLE, low, high, 1, 1), BOUND + 1);
}

TEST(Matchers, ExtraColumnsAndRowsOfTheLargerBitmap)
{
    // Columns beyond the sample's stored row: runs there count without reliability.
    Bitmap s(ROWS, 20, 1, false), wide(ROWS, 64, 2, false);
    for (int x = 40; x < 43; ++x)
        wide.ink(3, x);
    EXPECT_EQ(run(true, TP_RUNS, s, wide), BOUND + 1);
    // Rows beyond the sample's height: the wide matcher reads up to the prototype's last row,
    // the narrow one up to the row before it.
    Bitmap shortSample(6, 16, 1, true), lastRow(8, 16, 1, true), beforeLast(8, 16, 1, true);
    lastRow.ink(7, 5);
    beforeLast.ink(6, 5);
    EXPECT_EQ(run(true, TP_RELIABLE, shortSample, lastRow), BOUND + 1);
    EXPECT_EQ(run(false, TP_RELIABLE, shortSample, lastRow), 0);
    EXPECT_EQ(run(false, TP_RELIABLE, shortSample, beforeLast), BOUND + 1);
}

TEST(Matchers, RunsOfThreeDifferingPixelsAcrossWordsAndRows)
{
    struct Case {
        const char* name;
        int width, words;
        bool reliable;
        std::vector<std::pair<int, int>> ink; // sample pixels (row, column) the prototype lacks
        int narrow, wide;                     // -1: not a narrow bitmap
    };
    const std::vector<Case> cases{
        {"across the word boundary", 64, 2, true, {{3, 31}, {3, 32}, {3, 33}}, -1, BOUND + 1},
        {"ending at the boundary", 64, 2, true, {{3, 29}, {3, 30}, {3, 31}}, -1, BOUND + 1},
        {"starting past it", 64, 2, true, {{3, 32}, {3, 33}, {3, 34}}, -1, BOUND + 1},
        {"two across the boundary", 64, 2, true, {{3, 31}, {3, 32}}, -1, 0},
        {"unreliable across the boundary", 64, 2, false, {{3, 31}, {3, 32}, {3, 33}}, -1, 0},
        {"down three rows", 64, 2, true, {{4, 40}, {5, 40}, {6, 40}}, -1, BOUND + 1},
        {"down two rows", 64, 2, true, {{4, 40}, {5, 40}}, -1, 0},
        {"across", 16, 1, true, {{4, 6}, {4, 7}, {4, 8}}, BOUND + 1, BOUND + 1},
        {"down rows 2 to 4", 16, 1, true, {{2, 6}, {3, 6}, {4, 6}}, BOUND + 1, BOUND + 1},
        // The second row does not count in an undisplaced narrow match.
        {"down rows 1 to 3", 16, 1, true, {{1, 6}, {2, 6}, {3, 6}}, 0, BOUND + 1},
        {"down the first three rows", 16, 1, true, {{0, 6}, {1, 6}, {2, 6}}, 0, 0},
        {"diagonal", 16, 1, true, {{2, 5}, {3, 6}, {4, 7}}, 0, 0},
    };
    for (const Case& c : cases) {
        Bitmap s(ROWS, c.width, c.words, c.reliable), p(ROWS, c.width, c.words, c.reliable);
        for (auto [y, x] : c.ink)
            s.ink(y, x);
        if (c.narrow >= 0) {
            EXPECT_EQ(run(false, TP_RUNS, s, p), c.narrow) << c.name;
        }
        EXPECT_EQ(run(true, TP_RUNS, s, p), c.wide) << c.name;
        // The prototype holding the ink instead differs the same way.
        if (c.narrow >= 0) {
            EXPECT_EQ(run(false, TP_RUNS, p, s), c.narrow) << c.name << " (the prototype's ink)";
        }
        EXPECT_EQ(run(true, TP_RUNS, p, s), c.wide) << c.name << " (the prototype's ink)";
    }
}

TEST(Matchers, RefusesUnknownDisplacements)
{
    Bitmap s(ROWS, 16, 1, true), p(ROWS, 16, 1, true);
    Rows work(64);
    int d = 77;
    EXPECT_EQ(tpmatmal(nullptr, TP_RUNS, BOUND, 3, 1, s.bits.data(), s.rel.data(), &s.feat, p.bits.data(), p.rel.data(),
                       &p.feat, work.data(), &d), -1);
    EXPECT_EQ(d, 77);
    EXPECT_EQ(tpmatmas(nullptr, TP_RUNS, BOUND, 1, 5, s.bits.data(), s.rel.data(), &s.feat, p.bits.data(), p.rel.data(),
                       &p.feat, work.data(), &d), -1);
    // An unknown kind tests nothing.
    s.ink(3, 3);
    EXPECT_EQ(run(true, 4, s, p), 0);
}

TEST(Matchers, AMatchAfterTallerAndWiderOnesOfTheThreadAsOnAFreshThread)
{
    // The thread's frame keeps its rows from match to match: random pairs of bitmaps of every
    // height and width, matched in turn on one thread after matches of taller and wider ones,
    // decide as each does alone on a thread of its own (a row left from an earlier match would
    // count as ink or reliability).
    std::mt19937 random(7);
    struct Case {
        Bitmap s, p;
        bool wide;
        uint8_t kind;
        int dx, dy;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 120; ++i) {
        const bool near = i % 2 == 0;
        const int sh = 3 + int(random() % 30), ph = near ? sh : 3 + int(random() % 30);
        const int sw = 4 + int(random() % 90), pw = near ? sw : 4 + int(random() % 90);
        Bitmap s(sh, sw, (sw + 31) / 32, random() % 2 == 0), p(ph, pw, (pw + 31) / 32, random() % 2 == 0);
        // Both drawn from one picture, a few pixels changed; every other pair of one size.
        std::vector<std::vector<bool>> picture(33, std::vector<bool>(94));
        for (auto& row : picture)
            for (size_t x = 0; x < row.size(); ++x)
                row[x] = random() % 3 == 0;
        for (Bitmap* b : {&s, &p})
            for (int y = 0; y < b->feat.height; ++y)
                for (int x = 0; x < b->feat.width; ++x) {
                    if (picture[size_t(y)][size_t(x)] != (random() % 400 == 0))
                        b->ink(y, x);
                    if (random() % 4 == 0)
                        b->set(b->rel, y, x);
                }
        const bool wide = sw > 32 || pw > 32 || random() % 2 == 0;
        cases.push_back({s, p, wide, uint8_t(TP_RUNS + random() % 3), int(random() % 3),
                         int(random() % 3)});
    }
    const auto decide = [](const Case& c) {
        return run(c.wide, c.kind, c.s, c.p, c.dx, c.dy);
    };
    std::vector<int> inTurn;
    std::thread([&] {
        for (const Case& c : cases)
            inTurn.push_back(decide(c));
    }).join();
    int far = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        int alone = -1;
        std::thread([&] { alone = decide(cases[i]); }).join();
        EXPECT_EQ(inTurn[i], alone) << i;
        far += alone > 0;
    }
    // Both decisions occur among the cases.
    EXPECT_GT(far, 0);
    EXPECT_LT(far, int(cases.size()));
}

TEST(Matchers, WordRowsDecideAsRowsOfWords)
{
    // Bitmaps of up to 128 columns are decided in one integer: random pairs drawn from one
    // picture with a few pixels changed (so that both decisions occur), of every width up to 160
    // and stride up to one word more than the width needs, decide as on rows of 32-bit words,
    // for every test kind and displacement.
    std::mt19937 random(11);
    int cases = 0, far = 0;
    for (int i = 0; i < 3000; ++i) {
        const bool narrow = i % 3 == 0;
        const int widest = narrow ? 32 : i % 5 == 0 ? 160 : 64;
        const int sw = 1 + int(random() % unsigned(widest)), pw = i % 2 ? sw : 1 + int(random() % unsigned(widest));
        const int sh = 1 + int(random() % 24), ph = i % 4 < 2 ? sh : 1 + int(random() % 24);
        const int sWords = narrow ? 1 : (sw + 31) / 32 + int(random() % 2);
        Bitmap s(sh, sw, sWords, false), p(ph, pw, (pw + 31) / 32, false);
        const unsigned ink = 2 + random() % 4, noise = 20 + random() % 200, reliable = 1 + random() % 4;
        std::vector<std::vector<bool>> picture(24, std::vector<bool>(160));
        for (auto& row : picture)
            for (size_t x = 0; x < row.size(); ++x)
                row[x] = random() % ink == 0;
        for (Bitmap* b : {&s, &p}) {
            // Bits past the width in the stored words are not the bitmap's.
            for (uint32_t& w : b->bits)
                w = uint32_t(random());
            for (uint32_t& w : b->rel)
                w = random() % 8 == 0 ? uint32_t(random()) : 0u;
            for (int y = 0; y < b->feat.height; ++y)
                for (int x = 0; x < b->feat.width; ++x) {
                    uint32_t& word = b->bits[size_t(y * b->feat.row_words + x / 32)];
                    const uint32_t bit = 0x80000000u >> (x % 32);
                    word = (picture[size_t(y)][size_t(x)] != (random() % noise == 0)) ? word | bit : word & ~bit;
                    if (random() % reliable == 0)
                        b->set(b->rel, y, x);
                }
        }
        for (uint8_t kind : {TP_RUNS, TP_RELIABLE, TP_STROKES})
            for (int dx = 0; dx < 3; ++dx)
                for (int dy = 0; dy < 3; ++dy) {
                    const int d = run(!narrow, kind, s, p, dx, dy);
                    int expected = -1;
                    ASSERT_EQ(tpmatch_by_rows(narrow, kind, BOUND, dx, dy, s.bits.data(), s.rel.data(), &s.feat,
                                              p.bits.data(), p.rel.data(), &p.feat, &expected), 0);
                    ASSERT_EQ(d, expected) << "case " << i << " narrow " << narrow << " kind " << int(kind) << " dx "
                                           << dx << " dy " << dy << " sample " << sh << "x" << sw << "/" << sWords
                                           << " prototype " << ph << "x" << pw;
                    ++cases, far += d > 0;
                }
    }
    EXPECT_GT(far, cases / 10);
    EXPECT_LT(far, cases - cases / 10);
}
