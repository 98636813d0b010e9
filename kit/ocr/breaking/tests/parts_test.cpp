// The slant of italic text and its shears, a line's pieces and their merges, the period point of
// a character, the words' base and mean lines, the break columns of a bitmap, and part merging
// after the shortest path.
#include "al_graph.h"
#include "al_line.h"
#include "al_reco.h"
#include "al_solutions.h"
#include "vek_logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A line in the line layout from a picture ('#' ink), with `words` words a row.
struct Picture {
    int rows = 0, words = 1;
    std::vector<uint8_t> bits;
    explicit Picture(const std::vector<std::string>& p, int w = 1) : rows(int(p.size())), words(w)
    {
        bits.assign(size_t(rows) * 4 * size_t(words), 0);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < int(p[size_t(y)].size()); ++x)
                if (p[size_t(y)][size_t(x)] == '#')
                    bits[size_t(y) * 4 * size_t(words) + size_t(4 * words - 1 - x / 8)] |= uint8_t(0x80u >> (x % 8));
    }
    al::LineImage line() const { return {bits.data(), rows, words}; }
};

al::Bits forward(const std::vector<std::string>& p)
{
    al::Bits b(int(p.size()), int(p.empty() ? 0 : p[0].size()));
    for (int y = 0; y < b.rows; ++y)
        for (int x = 0; x < b.width; ++x)
            if (p[size_t(y)][size_t(x)] == '#')
                b.set(x, y);
    return b;
}

std::vector<std::string> picture(const al::Bits& b)
{
    std::vector<std::string> out;
    for (int y = 0; y < b.rows; ++y) {
        std::string s;
        for (int x = 0; x < b.width; ++x)
            s += b.at(x, y) ? '#' : '.';
        out.push_back(s);
    }
    return out;
}

} // namespace

TEST(Slant, RowShiftsAndTheEstimator)
{
    // At 15 degrees rows 0 to 7 move 0, 0, 1, 1, 1, 1, 2, 2; at 1 degree row 20 still 0, row 21 1.
    const std::vector<int> fifteen{0, 0, 1, 1, 1, 1, 2, 2};
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(al::slant_shift(15, t), fifteen[size_t(t)]) << t;
    EXPECT_EQ(al::slant_shift(1, 20), 0);
    EXPECT_EQ(al::slant_shift(1, 21), 1);
    EXPECT_EQ(al::slant_step(45), 40);

    // An upright bar, and a bar leaning one column every three rows (about 18 degrees).
    std::vector<std::string> upright(18, "....##......"), leaning;
    for (int y = 0; y < 18; ++y) {
        std::string r(24, '.');
        r.replace(size_t(10 - y / 3), 2, "##");
        leaning.push_back(r);
    }
    EXPECT_EQ(al::vek_al_slant_get(nullptr, Picture(upright).line(), 0, 12), 0);
    EXPECT_EQ(al::vek_al_slant_get(nullptr, Picture(leaning).line(), 0, 24), 15);
    std::vector<std::string> blank(6, "........");
    EXPECT_EQ(al::vek_al_slant_get(nullptr, Picture(blank).line(), 0, 8), -1);
    // Leading blank rows do not count: the same bar lower down leans the same.
    std::vector<std::string> lower(4, std::string(24, '.'));
    lower.insert(lower.end(), leaning.begin(), leaning.end());
    EXPECT_EQ(al::vek_al_slant_get(nullptr, Picture(lower).line(), 0, 24), 15);

    // Byte rows of the same bar, ink as set bits and as clear bits.
    std::vector<uint8_t> bytes(18 * 3, 0), inverse(18 * 3, 0xFF);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 24; ++x)
            if (leaning[size_t(y)][size_t(x)] == '#') {
                bytes[size_t(y) * 3 + size_t(x / 8)] |= uint8_t(0x80u >> (x % 8));
                inverse[size_t(y) * 3 + size_t(x / 8)] &= uint8_t(~(0x80u >> (x % 8)));
            }
    EXPECT_EQ(al::vek_sg_slant_get(nullptr, 0, bytes.data(), 18, 3, 0, 24), 15);
    EXPECT_EQ(al::vek_sg_slant_get(nullptr, 1, inverse.data(), 18, 3, 0, 24), 15);
    EXPECT_EQ(al::vek_sg_slant_get(nullptr, 0, bytes.data(), 18, 3, 5, 5), -1);
}

// The estimator written out plainly: every pixel of the window read through `ink`, every ink
// pixel's six shifts worked out where it is met.
template <class Ink> int reference_slant(int rows, int w, Ink ink)
{
    const int angles[6] = { 0, 3, 6, 9, 12, 15 };
    const int L = 11 * ((rows + 39) / 40) + w + 1;
    std::vector<std::vector<long>> profile(6, std::vector<long>(size_t(L), 0));
    int t = -1;
    for (int y = 0; y < rows; ++y) {
        bool any = false;
        for (int x = 0; x < w; ++x)
            any = any || ink(x, y);
        if (t < 0 && !any)
            continue;
        ++t;
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 6; ++k)
                if (ink(x, y) && x + al::slant_shift(angles[k], t) < L)
                    ++profile[size_t(k)][size_t(x + al::slant_shift(angles[k], t))];
    }
    long S[6] = {}, best = 0;
    for (int k = 0; k < 6; ++k) {
        for (long v : profile[size_t(k)])
            S[k] += v * v;
        best = std::max(best, S[k]);
    }
    if (best == 0)
        return -1;
    if (64 * (best - S[0]) < best)
        return 0;
    for (int k = 0; k < 6; ++k)
        if (S[k] == best)
            return angles[k];
    return 0;
}

TEST(Slant, EstimatorSameAngleAsThePlainReading)
{
    std::mt19937 rng(1931);
    int slanted = 0;
    for (int round = 0; round < 400; ++round) {
        // Every eighth picture tall, its rows' shifts reaching the profiles' far end.
        const int rows = 1 + int(rng() % (round % 8 == 7 ? 300 : 70)), words = 1 + int(rng() % 6);
        const int width = 32 * words;
        // Strokes leaning by a random step, over speckle, below some blank rows.
        std::vector<std::string> p(size_t(rows), std::string(size_t(width), '.'));
        const int blank = int(rng() % 5), lean = int(rng() % 4), density = 1 + int(rng() % 30);
        // Every fourth picture one pixel alone, the window starting or ending at it: a column
        // lost or gained at a window's edge changes the reading.
        const bool sparse = round % 4 == 0;
        for (int y = blank; y < rows; ++y)
            for (int x = 0; x < width; ++x) {
                const int u = x + (lean ? (y - blank) / lean : 0);
                if (!sparse && (u % 9 < 2 || int(rng() % 100) < density / 6))
                    p[size_t(y)][size_t(x)] = '#';
            }
        const int pick = int(rng() % size_t(width));
        p[size_t(rows - 1)][size_t(pick)] = '#';
        const Picture picture(p, words);
        const al::LineImage line = picture.line();
        int x0 = int(rng() % size_t(width + 8)) - 4, x1 = x0 + 1 + int(rng() % size_t(width + 8));
        if (sparse && rng() % 2) {
            x0 = pick;
            x1 = std::max(x1, x0 + 1);
        } else if (sparse) {
            x1 = pick + 1;
            x0 = std::min(x0, pick);
        }
        SCOPED_TRACE(
            testing::Message() << "round " << round << " " << rows << "x" << width << " [" << x0 << ", " << x1 << ")");
        const int want = reference_slant(rows, x1 - x0, [&](int x, int y) { return line.ink(x0 + x, y); });
        ASSERT_EQ(al::vek_al_slant_get(nullptr, line, x0, x1), want);
        slanted += want > 0;
        // The same pixels as byte rows, ink as set bits and as clear bits.
        std::vector<uint8_t> bytes(size_t(rows) * size_t(words) * 4, 0), inverse(bytes.size(), 0xFF);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                if (line.ink(x, y)) {
                    bytes[size_t(y) * 4 * size_t(words) + size_t(x / 8)] |= uint8_t(0x80u >> (x % 8));
                    inverse[size_t(y) * 4 * size_t(words) + size_t(x / 8)] &= uint8_t(~(0x80u >> (x % 8)));
                }
        const int a = std::max(x0, 0), b = std::min(x1, width);
        if (a < b) {
            const int stride = 4 * words;
            const int expected = reference_slant(rows, b - a, [&](int x, int y) { return line.ink(a + x, y); });
            EXPECT_EQ(al::vek_sg_slant_get(nullptr, 0, bytes.data(), rows, stride, a, b), expected);
            EXPECT_EQ(al::vek_sg_slant_get(nullptr, 1, inverse.data(), rows, stride, a, b), expected);
        }
    }
    EXPECT_GT(slanted, 40); // leaning strokes were among the draws
}

TEST(LineImage, InkRunsAsThePixelByPixelReading)
{
    std::mt19937 rng(4127);
    for (int round = 0; round < 600; ++round) {
        const int words = 1 + int(rng() % 4), width = 32 * words;
        // Runs of every length, across word ends, up to whole rows of ink.
        std::vector<std::string> p(3, std::string(size_t(width), '.'));
        const int fill = int(rng() % 101);
        for (auto& row : p)
            for (int x = 0; x < width;) {
                const int n = 1 + int(rng() % 40);
                const char c = int(rng() % 100) < fill ? '#' : '.';
                for (int k = 0; k < n && x < width; ++k)
                    row[size_t(x++)] = c;
            }
        const Picture picture(p, words);
        const al::LineImage line = picture.line();
        const int y = int(rng() % 5) - 1, x0 = int(rng() % size_t(width + 10)) - 5;
        const int x1 = x0 + int(rng() % size_t(width + 10)) - 3;
        std::vector<std::pair<int, int>> want;
        for (int x = x0; x < x1; ++x)
            if (line.ink(x, y)) {
                if (!want.empty() && want.back().second == x)
                    ++want.back().second;
                else
                    want.emplace_back(x, x + 1);
            }
        EXPECT_EQ(al::ink_runs(line, y, x0, x1), want)
            << "round " << round << " row " << y << " [" << x0 << ", " << x1 << ")";
    }
}

TEST(Slant, ShearsStandTheStrokesUpright)
{
    // A bar leaning right by one column a row, sheared at 45 degrees: upright at column 0.
    std::vector<std::string> lean;
    for (int y = 0; y < 6; ++y) {
        std::string r(10, '.');
        r[size_t(7 - y)] = '#';
        lean.push_back(r);
    }
    al::Bits out;
    std::vector<int> shifts;
    ASSERT_EQ(al::vek_al_slant_do(nullptr, 45, forward(lean), out, shifts), 0);
    EXPECT_EQ(picture(out), std::vector<std::string>(6, "#"));
    EXPECT_EQ(shifts, (std::vector<int>{-7, -6, -5, -4, -3, -2}));
    // Angle 0 gives the bitmap itself; a negative angle the mirror image of the shifts.
    ASSERT_EQ(al::vek_al_slant_do(nullptr, 0, forward(lean), out, shifts), 0);
    EXPECT_EQ(picture(out), picture(forward(lean)));
    EXPECT_TRUE(shifts.empty());
    int width = 0;
    al::vek_al_slant_limit(-45, forward(std::vector<std::string>(3, "#.........")), shifts, &width);
    EXPECT_EQ(shifts, (std::vector<int>{2, 1, 0})); // an upright bar leans left by a column a row
    EXPECT_EQ(width, 3);
    // Without ink the width comes out as minus the width, and the joined shear refuses it.
    al::vek_al_slant_limit(10, forward(std::vector<std::string>(3, "....")), shifts, &width);
    EXPECT_EQ(width, -4);
    EXPECT_EQ(al::vek_al_slant_do(nullptr, 10, forward(std::vector<std::string>(3, "....")), out, shifts), -1);

    // Byte rows: the same bar, and angle 0 refused.
    std::vector<uint8_t> bytes(6 * 2, 0);
    for (int y = 0; y < 6; ++y)
        bytes[size_t(y) * 2] = uint8_t(0x80u >> (7 - y));
    std::vector<uint8_t> sheared;
    ASSERT_EQ(al::vek_sg_slant_do(nullptr, 45, bytes.data(), 6, 10, 2, sheared, &width), 0);
    EXPECT_EQ(width, 1);
    ASSERT_EQ(sheared.size(), size_t(6 * 4));
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(sheared[size_t(y) * 4], 0x80) << y;
    EXPECT_EQ(al::vek_sg_slant_do(nullptr, 0, bytes.data(), 6, 10, 2, sheared, &width), -1);

    // Grey rows: moved right, moved left, and emptied by a shift of the width.
    std::vector<uint8_t> grey{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    al::vek_al_slant_redress_grey(grey.data(), 3, 4, {1, -2, 4});
    EXPECT_EQ(grey, (std::vector<uint8_t>{0, 1, 2, 3, 7, 8, 0, 0, 0, 0, 0, 0}));
}

TEST(Slant, ARangeOrShearWithoutSizeIsReported)
{
    // The word estimator reports every range that is not positive, empty ones included, as the
    // byte-row estimator does; the line driver then fails the line instead of reading a word
    // of no columns.
    const Picture p(std::vector<std::string>(6, "..##...."));
    struct Case {
        int x0, x1, rows;
    };
    for (const Case& c : std::vector<Case>{{4, 4, 6}, {5, 3, 6}, {0, 8, 0}}) {
        VekError error(std::make_shared<VekLoggerFomrString>(vek::SEV_ERROR, 0, 10));
        EXPECT_EQ(al::vek_al_slant_get(&error, al::LineImage{p.bits.data(), c.rows, 1}, c.x0, c.x1), -1) << c.x0 << "," << c.x1;
        EXPECT_NE(error.logger()->get_last_line().find("owner : 6656, severity : 192, code : 373Cannot allocate memory."), std::string::npos)
            << c.x0 << "," << c.x1 << "," << c.rows;
    }
    // A shear of a bitmap without ink gives no image, not the one the call was handed before.
    VekError error(std::make_shared<VekLoggerFomrString>(vek::SEV_ERROR, 0, 10));
    al::Bits out = forward({"#.", ".#"});
    std::vector<int> shifts;
    EXPECT_EQ(al::vek_al_slant_do(&error, 9, forward(std::vector<std::string>(3, "....")), out, shifts), -1);
    EXPECT_EQ(out.rows, 0);
    EXPECT_EQ(out.width, 0);
    EXPECT_TRUE(shifts.empty());
    EXPECT_NE(error.logger()->get_last_line().find("owner : 6656, severity : 192, code : 373Cannot allocate memory."), std::string::npos);
}

TEST(LineMetrics, BaseAndMeanLinesOfWords)
{
    // Two words of x-height letters (rows 4 to 11) and one with an ascender (from row 1).
    std::vector<std::string> rows(16, std::string(64, '.'));
    auto block = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                rows[size_t(y)][size_t(x)] = '#';
    };
    block(2, 8, 4, 12), block(10, 16, 4, 12);
    block(22, 28, 4, 12), block(30, 36, 4, 12);
    block(42, 44, 1, 12), block(46, 52, 4, 12);
    const Picture p(rows, 2);
    al::WordPool words;
    for (auto [x0, x1, y0] : {std::tuple{2, 16, 4}, {22, 36, 4}, {42, 52, 1}}) {
        const int w = words.alloc();
        words[w].x0 = int16_t(x0), words[w].x1 = int16_t(x1), words[w].y0 = int16_t(y0), words[w].y1 = 12;
    }
    ASSERT_EQ(al::vek_al_baseline(p.line(), words), 0);
    for (int w = words.first(); w >= 0; w = words.next(w)) {
        EXPECT_EQ(words[w].base_line, 11) << w;
        EXPECT_EQ(words[w].mean_line, 4) << w; // the ascender's word is given the line's x-height
    }
    EXPECT_EQ(al::vek_al_baseline(al::LineImage{p.bits.data(), 0, 2}, words), -1);
    words[words.first()].x1 = words[words.first()].x0;
    EXPECT_EQ(al::vek_al_baseline(p.line(), words), -1);
}

// Crops taken a word at a time hold the pixels a pixel-by-pixel copy holds, and nothing of the
// source's row padding: windows at and across word edges, narrower than a word, as wide as the
// bitmap, clamped from outside it, and empty.
TEST(Bitmaps, CropsHoldThePixelsOfTheirWindowAlone)
{
    std::mt19937 random(11);
    struct Case {
        int rows, width, left, right, top, bottom;
    } cases[] = {
        {5, 100, 0, 100, 0, 5},   {5, 100, 31, 33, 1, 4},  {5, 100, 32, 64, 0, 5},   {5, 100, 7, 99, 2, 3},
        {4, 32, 0, 32, 0, 4},     {4, 32, 5, 6, 0, 4},     {3, 70, -9, 200, -2, 9},  {3, 70, 40, 40, 0, 3},
        {3, 70, 69, 70, 0, 3},    {6, 95, 33, 95, 3, 3},   {2, 1, 0, 1, 0, 2},       {7, 200, 1, 170, 0, 7},
    };
    for (const Case& c : cases) {
        // Random words: ink in the padding past the width too, as direct word writers may leave.
        al::Bits b(c.rows, c.width);
        for (uint32_t& w : b.words)
            w = uint32_t(random());
        const int l = std::clamp(c.left, 0, c.width), r = std::clamp(c.right, l, c.width);
        const int t = std::clamp(c.top, 0, c.rows), bt = std::clamp(c.bottom, t, c.rows);
        al::Bits reference(bt - t, r - l);
        for (int y = t; y < bt; ++y)
            for (int x = l; x < r; ++x)
                if (b.at(x, y))
                    reference.set(x - l, y - t);
        const al::Bits got = al::crop(b, c.left, c.right, c.top, c.bottom);
        EXPECT_EQ(got.rows, reference.rows);
        EXPECT_EQ(got.width, reference.width);
        EXPECT_EQ(got.words, reference.words) << c.left << ".." << c.right << " of " << c.width;
    }
}

// A cut's window read from the line a word at a time holds the pixels the pixel-by-pixel read
// holds: rows' limits inside, across and outside the window, crossed (nothing on that row), at
// word edges and past the line's last word.
TEST(Bitmaps, LineWindowsHoldThePixelsBetweenTheirRowsLimits)
{
    std::mt19937 random(5);
    for (int words : {1, 2, 3, 5}) {
        const int rows = 9, width = 32 * words;
        std::vector<uint8_t> bits(size_t(rows) * 4 * size_t(words));
        for (uint8_t& b : bits)
            b = uint8_t(random());
        const al::LineImage line{bits.data(), rows, words};
        for (int trial = 0; trial < 200; ++trial) {
            int c = int(random() % uint32_t(width + 1)), d = int(random() % uint32_t(width + 1));
            if (c > d)
                std::swap(c, d);
            std::vector<int> from(static_cast<size_t>(rows)), to(static_cast<size_t>(rows));
            for (int r = 0; r < rows; ++r) {
                from[size_t(r)] = int(random() % uint32_t(width + 40)) - 20;
                to[size_t(r)] = int(random() % uint32_t(width + 40)) - 20;
            }
            from[0] = c, to[0] = d; // the whole window
            from[1] = 32, to[1] = 64; // word edges
            from[2] = d, to[2] = c; // crossed
            al::Bits reference(rows, d - c);
            for (int r = 0; r < rows; ++r)
                for (int x = std::max(from[size_t(r)], c); x < std::min(to[size_t(r)], d); ++x)
                    if (line.ink(x, r))
                        reference.set(x - c, r);
            const al::Bits got = al::line_window(line, c, d, from, to);
            ASSERT_EQ(got.width, d - c);
            ASSERT_EQ(got.words, reference.words) << words << " words, window " << c << ".." << d;
        }
    }
}

namespace {

// A piece as the tests state it: its box and its gap to the piece before.
struct Box {
    int x0, x1, y0, y1, gap;
    bool operator==(const Box& o) const { return x0 == o.x0 && x1 == o.x1 && y0 == o.y0 && y1 == o.y1 && gap == o.gap; }
};

std::ostream& operator<<(std::ostream& os, const Box& b)
{
    return os << "[" << b.x0 << "," << b.x1 << ")x[" << b.y0 << "," << b.y1 << ") gap " << b.gap;
}

std::vector<Box> boxes(const al::PiecePool& pieces)
{
    std::vector<Box> out;
    for (int p = pieces.first(); p >= 0; p = pieces.next(p))
        out.push_back({ pieces[p].x0, pieces[p].x1, pieces[p].y0, pieces[p].y1, pieces[p].gap });
    return out;
}

} // namespace

TEST(LinePieces, ConnectedInkLeftToRight)
{
    struct Case {
        const char* what;
        std::vector<std::string> picture;
        int start, width, words;
        std::vector<Box> expected;
    };
    const std::vector<Case> cases {
        { "pixels meeting only at a corner are one piece", { "#...", ".#..", "...." }, 0, 4, 1, { { 0, 2, 0, 2, 0 } } },
        { "a lone pixel is a piece of its own", { "#...#", "....#" }, 0, 5, 1,
            { { 0, 1, 0, 1, 0 }, { 4, 5, 0, 2, 3 } } },
        { "three blocks five columns apart", { "###.....###.....###", "###.....###.....###" }, 0, 19, 1,
            { { 0, 3, 0, 2, 0 }, { 8, 11, 0, 2, 5 }, { 16, 19, 0, 2, 5 } } },
        { "of two pieces starting in one column the lower first", { "##..", "....", "####", "####" }, 0, 4, 1,
            { { 0, 4, 2, 4, 0 }, { 0, 2, 0, 1, -4 } } },
        { "only the columns asked for, across a word's end",
            { std::string(30, '.') + "####..##", std::string(30, '.') + "####..##" }, 31, 5, 2,
            { { 31, 34, 0, 2, 0 } } },
    };
    for (const Case& c : cases) {
        const Picture p(c.picture, c.words);
        al::PiecePool pieces;
        ASSERT_EQ(al::vek_al_pieces(nullptr, 0, p.line(), c.start, c.width, pieces), 0) << c.what;
        EXPECT_EQ(boxes(pieces), c.expected) << c.what;
    }
    // Lines taller than 512 rows have no pieces.
    const Picture tall(std::vector<std::string>(513, "#"));
    al::PiecePool none;
    ASSERT_EQ(al::vek_al_pieces(nullptr, 0, tall.line(), 0, 1, none), 0);
    EXPECT_EQ(none.count(), 0);
}

// A light face's umlaut over a letter holds no more ink than grain, and stays; a lone dot of as
// much ink, specks over the gap between letters, flat ones, or dots too far over the letter go,
// and so do dots on a line of grain.
TEST(LinePieces, UmlautsOverLettersOutliveTheSpeckTest)
{
    using Rect = std::array<int, 4>; // x0, x1, y0, y1
    struct Case {
        const char* what;
        std::vector<Rect> specks; // over letters of rows 16 to 40
        size_t kept;
    };
    const Case cases[] = {
        { "an umlaut over a letter", { { 0, 2, 11, 13 }, { 3, 5, 11, 13 } }, 2 },
        { "a lone dot over a letter", { { 2, 4, 11, 13 } }, 0 },
        { "specks over the gap between letters", { { 6, 8, 11, 13 }, { 9, 11, 11, 13 } }, 0 },
        { "flat specks over a letter", { { 0, 2, 12, 13 }, { 3, 5, 12, 13 } }, 0 },
        { "dots further over the letter than half its height", { { 0, 2, 0, 2 }, { 3, 5, 0, 2 } }, 0 },
        { "an umlaut on a line of grain",
            { { 0, 2, 11, 13 }, { 3, 5, 11, 13 }, { 7, 9, 2, 5 }, { 19, 21, 2, 5 }, { 31, 33, 2, 5 } }, 0 },
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows(40, std::string(40, '.'));
        for (int y = 16; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (x % 12 < 6)
                    rows[size_t(y)][size_t(x)] = '#';
        for (const Rect& r : c.specks)
            for (int y = r[2]; y < r[3]; ++y)
                for (int x = r[0]; x < r[1]; ++x)
                    rows[size_t(y)][size_t(x)] = '#';
        const Picture p(rows, 2);
        al::PiecePool pieces;
        ASSERT_EQ(al::vek_al_pieces(nullptr, 0, p.line(), 0, 40, pieces), 0) << c.what;
        const int letters = pieces.count() - int(c.specks.size());
        ASSERT_EQ(letters, 4) << c.what;
        std::vector<al::AlPiece> dropped;
        al::vek_al_drop_specks(pieces, &dropped);
        EXPECT_EQ(pieces.count(), letters + int(c.kept)) << c.what;
        EXPECT_EQ(dropped.size(), c.specks.size() - c.kept) << c.what;
    }
}

// A scan's grain enlarged to a square of three weighs more than a speck; wholly under the base line
// below a letter that stands on it, it goes, where joined to the letter it would spoil its shape.
// Beside the letters, under a letter reaching below the base line, or heavier, it stays.
TEST(LinePieces, GrainUnderALetterOnTheBaseLineIsDropped)
{
    struct Case {
        const char* what;
        std::array<int, 4> grain; // x0, x1, y0, y1; the letters stand on row 40
        bool descender;
        bool dropped;
    };
    const Case cases[] = {
        { "grain under a letter, apart from it", { 1, 4, 42, 45 }, false, true },
        { "grain under the gap between letters", { 7, 10, 42, 45 }, false, false },
        { "heavier ink under a letter", { 1, 5, 42, 46 }, false, false },
        { "grain under a letter's descender", { 1, 4, 50, 53 }, true, false },
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows(56, std::string(48, '.'));
        for (int y = 16; y < 40; ++y)
            for (int x = 0; x < 42; ++x)
                if (x % 12 < 6)
                    rows[size_t(y)][size_t(x)] = '#';
        if (c.descender)
            for (int y = 40; y < 48; ++y)
                rows[size_t(y)][4] = rows[size_t(y)][5] = '#';
        for (int y = c.grain[2]; y < c.grain[3]; ++y)
            for (int x = c.grain[0]; x < c.grain[1]; ++x)
                rows[size_t(y)][size_t(x)] = '#';
        const Picture p(rows, 2);
        al::PiecePool pieces;
        ASSERT_EQ(al::vek_al_pieces(nullptr, 0, p.line(), 0, 48, pieces), 0) << c.what;
        ASSERT_EQ(pieces.count(), 5) << c.what;
        std::vector<al::AlPiece> dropped;
        al::vek_al_drop_specks(pieces, &dropped);
        EXPECT_EQ(dropped.size(), c.dropped ? 1u : 0u) << c.what;
        EXPECT_EQ(pieces.count(), c.dropped ? 4 : 5) << c.what;
    }
}

// A light face's period holds no more ink than the noise test's specks: a speck that may be one
// is a solid, squarish dot on the base line of the letters before it, close after them. Specks
// raised off the base line, far from the word, sparse, flat or in the line's upper half are not;
// a closing quote or a descender before the dot leaves the base line where the letters have it.
TEST(LinePieces, ASpeckMayBeAPeriodOnlyOnTheBaseLineCloseAfterItsWord)
{
    // Letters of rows 16 to 36 in columns 0 to 29 (the line 40 rows high, 24 the letters' height).
    const auto letters = [](bool quote, bool descender) {
        std::vector<std::string> rows(40, std::string(64, '.'));
        for (int y = 16; y < 36; ++y)
            for (int x = 0; x < 30; ++x)
                if (x % 12 < 6)
                    rows[size_t(y)][size_t(x)] = '#';
        if (descender)
            for (int y = 36; y < 40; ++y)
                rows[size_t(y)][28] = rows[size_t(y)][29] = '#';
        if (quote)
            for (int y = 14; y < 19; ++y)
                rows[size_t(y)][32] = rows[size_t(y)][33] = '#';
        return rows;
    };
    struct Case {
        const char* what;
        std::vector<std::string> dot; // the speck's rows, '#' for ink
        int x0, top;                  // where it stands
        bool quote = false, descender = false;
        bool period;
    };
    const std::vector<std::string> square = { "##", "##" }, round = { ".#.", "###", ".#." };
    const Case cases[] = {
        { "a square dot on the base line after the word", square, 32, 34, false, false, true },
        { "a round dot on the base line after the word", round, 32, 33, false, false, true },
        { "a dot after a closing quote", square, 35, 34, true, false, true },
        { "a dot after a letter's descender", square, 32, 34, false, true, true },
        { "a dot raised to the middle of the letters", square, 32, 24, false, false, false },
        { "a dot three rows over the base line", square, 32, 31, false, false, false },
        { "a dot a letter's width after the word", square, 40, 34, false, false, false },
        { "a sparse speck on the base line", { "#..", ".#.", "..#" }, 32, 33, false, false, false },
        { "a flat speck on the base line", { "####" }, 32, 35, false, false, false },
        { "a dot in the line's upper half", square, 32, 10, false, false, false },
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows = letters(c.quote, c.descender);
        for (size_t y = 0; y < c.dot.size(); ++y)
            for (size_t x = 0; x < c.dot[y].size(); ++x)
                if (c.dot[y][x] == '#')
                    rows[size_t(c.top) + y][size_t(c.x0) + x] = '#';
        const Picture p(rows, 2);
        const al::Bits ink = forward(c.dot);
        EXPECT_EQ(al::vek_al_period_speck(p.line(), ink, c.x0, c.top, c.top + ink.rows, 24), c.period) << c.what;
    }
}

TEST(LinePieces, WordPartsByWidthAndByShape)
{
    // Three narrow strokes two columns apart: joined by width while three times the joined width
    // stays within four times the pass, the row spans made one.
    const Picture strokes({ "#..#..#......#", "#..#..#......#", "#..#..#......#" });
    al::PiecePool p;
    ASSERT_EQ(al::vek_al_pieces(nullptr, 0, strokes.line(), 0, 14, p), 0);
    ASSERT_EQ(p.count(), 4);
    al::vek_al_pieces_merge(p, strokes.rows, 10, 2);
    EXPECT_EQ(boxes(p), (std::vector<Box> { { 0, 7, 0, 3, 0 }, { 13, 14, 0, 3, 6 } }));
    EXPECT_EQ(p[p.first()].row_start[1], 0);
    EXPECT_EQ(p[p.first()].row_end[1], 7);
    // By shape: pieces a column apart whose joined box stays at least as tall as it is wide.
    const Picture tallOnes({ "#.#....#", "#.#....#", "#.#....#", "#.#....#" });
    al::PiecePool q;
    ASSERT_EQ(al::vek_al_pieces(nullptr, 0, tallOnes.line(), 0, 8, q), 0);
    ASSERT_EQ(q.count(), 3);
    al::vek_al_pieces_merge2(q, tallOnes.rows, 1, 1, 1);
    EXPECT_EQ(boxes(q), (std::vector<Box> { { 0, 3, 0, 4, 0 }, { 7, 8, 0, 4, 4 } }));
}

TEST(LinePieces, PeriodPointOfAMarkSetLowBeside)
{
    // A frame whose upper bar runs over a separate block of 3 x 4 pixels three rows lower.
    const std::vector<std::string> frame = { "##########", "#.........", "#.........", "#......###", "#......###",
        "#......###", "#......###", "#.........", "#.........", "#.........", ".........." };
    // The same frame 25 columns to the right: the block stands across the end of the first word.
    std::vector<std::string> shifted;
    for (const std::string& r : frame)
        shifted.push_back(std::string(25, '.') + r);
    auto with = [&](std::vector<std::string> p, int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                p[size_t(y)][size_t(x)] = '#';
        return p;
    };
    std::vector<std::string> bare(frame.size(), std::string(10, '.'));
    bare[0] = "##########";
    for (size_t y = 1; y + 1 < bare.size(); ++y)
        bare[y][0] = '#';
    struct Case {
        const char* what;
        std::vector<std::string> picture;
        int x, y;
    };
    const std::vector<Case> cases {
        { "a block under the bar", frame, 7, 3 },
        { "the block across a word's end", shifted, 32, 3 },
        { "a block between the arms of the frame is no mark beside it", with(with(bare, 9, 10, 0, 10), 5, 8, 3, 7), 0,
            0 },
        { "a block set too high", with(bare, 7, 10, 2, 6), 0, 0 },
        { "a speck is no mark", with(bare, 7, 9, 4, 6), 0, 0 },
        { "a block left of the character's centre", with(bare, 2, 5, 4, 8), 0, 0 },
        { "two pieces side by side", { "##......##", "##......##", "##......##", "##......##" }, 0, 0 },
        { "no ink", std::vector<std::string>(4, std::string(10, '.')), 0, 0 },
    };
    for (const Case& c : cases) {
        int x = -1, y = -1;
        ASSERT_EQ(al::vek_al_period(nullptr, forward(c.picture), &x, &y), 0) << c.what;
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(c.x, c.y)) << c.what;
    }
}

TEST(Breaks, BreakColumnsOfABitmap)
{
    const Picture p({"##..###...#", "##..###...#", "##..###...#"});
    std::vector<int> left, right;
    ASSERT_EQ(al::vek_al_line_break2(nullptr, p.line(), 0, 11, left, right), 4);
    EXPECT_EQ(left, (std::vector<int>{0, 2, 7, 11}));
    EXPECT_EQ(right, (std::vector<int>{0, 4, 10, 11}));
    // A single piece gives no list.
    const Picture one({"###", "###"});
    EXPECT_EQ(al::vek_al_line_break2(nullptr, one.line(), 0, 3, left, right), 0);
    EXPECT_TRUE(left.empty());
    al::BreakPool breaks;
    bool made = true;
    ASSERT_EQ(al::vek_al_line_breaks(nullptr, one.line(), 0, 3, breaks, &made), 0);
    EXPECT_FALSE(made);
}

TEST(Breaks, InkOfAPieceOverhangingTheNextStaysOutOfTheNextOnesCut)
{
    // A hook over the next letter (an f before a u): the hook's row reaches columns 7 to 9 of
    // the second piece's box, three rows above that piece's ink.
    const Picture p({"..########......",
                     "..##............",
                     "..##............",
                     "..##............",
                     "..##...######...",
                     "..##...######...",
                     "..##...######...",
                     "..##...######...",
                     "..##...######...",
                     "..##...######..."});
    al::PiecePool pieces;
    ASSERT_EQ(al::vek_al_pieces(nullptr, 0, p.line(), 0, 16, pieces), 0);
    ASSERT_EQ(pieces.count(), 2);
    const int a = pieces.first(), b = pieces.next(a);
    al::stt_alword word;
    word.first_piece = a, word.nb_pieces = 2;
    word.x0 = pieces[a].x0, word.x1 = pieces[b].x1, word.y0 = 0, word.y1 = 10;
    pieces[a].next_in_word = b, pieces[b].next_in_word = -1;
    al::BreakPool breaks;
    ASSERT_EQ(al::vek_al_break(nullptr, nullptr, p.line(), word, pieces, breaks), 0);
    ASSERT_EQ(breaks.count(), 3);
    const int b0 = breaks.first(), b1 = breaks.next(b0), b2 = breaks.next(b1);
    al::Cut second, first;
    ASSERT_EQ(al::vek_al_part_segm(nullptr, nullptr, p.line(), breaks, b1, b2, second), 0);
    EXPECT_EQ(picture(second.bits), (std::vector<std::string>{"......", "......", "......", "......", "######",
                                                              "######", "######", "######", "######", "######"}));
    EXPECT_EQ(second.left, 7);
    ASSERT_EQ(al::vek_al_part_segm(nullptr, nullptr, p.line(), breaks, b0, b1, first), 0);
    EXPECT_EQ(picture(first.bits), (std::vector<std::string>{"########", "##......", "##......", "##......",
                                                             "##......", "##......", "##......", "##......",
                                                             "##......", "##......"}));
}

TEST(LineMetrics, FragmentsOfABrokenStrokeJoinAndSeparateLettersStayApart)
{
    // Three letters of 24 rows and, between them, a steep slash broken in two by a light row.
    std::vector<std::string> rows(28, std::string(96, '.'));
    auto block = [&](int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                rows[size_t(y)][size_t(x)] = '#';
    };
    block(0, 12, 2, 26), block(60, 72, 2, 26), block(76, 88, 2, 26);
    for (int y = 20; y < 26; ++y)
        if (y != 22)
            block(20 + (26 - y) / 2, 23 + (26 - y) / 2, y, y + 1);
    // A period well clear of the letter beside it stays a piece of its own.
    block(90, 93, 23, 26);
    const Picture p(rows, 3);
    al::PiecePool pieces;
    ASSERT_EQ(al::vek_al_pieces(nullptr, 0, p.line(), 0, 96, pieces), 0);
    ASSERT_EQ(pieces.count(), 6);
    al::WordPool words;
    ASSERT_EQ(al::vek_al_line_words(nullptr, 300, 0, 0, 0, p.rows, pieces, words), 0);
    EXPECT_EQ(pieces.count(), 5);
    bool slash = false;
    for (int q = pieces.first(); q >= 0; q = pieces.next(q))
        slash |= pieces[q].x0 == 20 && pieces[q].y0 == 20 && pieces[q].y1 == 26;
    EXPECT_TRUE(slash);
}

TEST(LineMetrics, GapsOfSlantedLettersAreMeasuredAlongTheirSlant)
{
    // Two strokes four columns thick over 24 rows, leaning (each row as far left of the top row
    // as a shear of that angle moves it right) or upright, their tops 16 columns apart; the second
    // with or without a tail reaching back under the first, an italic f's.
    struct Case {
        const char* what;
        int lean;
        bool tail;
        int degrees, expected;
    };
    const std::vector<Case> cases{
        {"upright gap of leaning strokes", 12, false, 0, 11},
        {"the same along their slant", 12, false, 12, 16},
        {"a tail under the letter before", 12, true, 0, 3},
        {"the tail along the slant", 12, true, 12, 8},
        {"upright strokes at a slant: the gap never narrows", 0, false, 12, 16},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows(24, std::string(64, '.'));
        for (int y = 0; y < 24; ++y) {
            const int s = c.lean ? al::slant_shift(c.lean, y) : 0;
            for (int x = 10 - s; x < 14 - s; ++x)
                rows[size_t(y)][size_t(x)] = '#';
            for (int x = 30 - s - (c.tail && y >= 20 ? 8 : 0); x < 34 - s; ++x)
                rows[size_t(y)][size_t(x)] = '#';
        }
        const Picture p(rows, 2);
        al::PiecePool pieces;
        ASSERT_EQ(al::vek_al_pieces(nullptr, 0, p.line(), 0, 64, pieces), 0) << c.what;
        ASSERT_EQ(pieces.count(), 2) << c.what;
        al::vek_al_slant_gaps(pieces, c.degrees);
        EXPECT_EQ(pieces[pieces.next(pieces.first())].gap, c.expected) << c.what;
    }
}

namespace {

// Breaks at the columns, each with a gap of `gaps[i]`, and parts given by (start, end, readings).
struct Chain {
    al::BreakPool breaks;
    al::PartPool parts;
    std::vector<int> at;
    Chain(const std::vector<int>& columns, const std::vector<int>& gaps)
    {
        for (size_t i = 0; i < columns.size(); ++i) {
            const int b = breaks.alloc();
            breaks[b].x_left = breaks[b].x_right = int16_t(columns[i]);
            breaks[b].gap = int16_t(gaps[i]);
            at.push_back(b);
        }
    }
    int part(int from, int to, const std::vector<std::pair<std::u16string, int>>& readings)
    {
        const int p = al::fresh_part(parts, at[size_t(from)], at[size_t(to)]);
        for (const auto& [t, w] : readings)
            al::append_reading(parts[p].sols, t, w, 10, 20);
        parts[p].top = 0, parts[p].bottom = 20;
        parts[p].weight = parts[p].sols.sol_weight[0];
        // Chains in the order the builders keep: nearest end first.
        int* link = &breaks[at[size_t(from)]].first_part;
        while (*link >= 0 && parts[*link].brk_end != -1 &&
               std::find(at.begin(), at.end(), parts[*link].brk_end) - at.begin() < to)
            link = &parts[*link].next_part;
        parts[p].next_part = *link;
        *link = p;
        ++breaks[at[size_t(from)]].nb_parts;
        return p;
    }
    void path(std::initializer_list<int> stops)
    {
        int previous = -1;
        for (int s : stops) {
            if (previous >= 0)
                breaks[at[size_t(previous)]].next_on_path = at[size_t(s)];
            previous = s;
        }
        breaks[at[size_t(previous)]].next_on_path = -1;
    }
};

std::vector<std::u16string> texts(const al::stt_alblob& s)
{
    std::vector<std::u16string> out;
    for (int k = 0; k < s.nb_sol; ++k)
        out.push_back(s.solution(k));
    return out;
}

} // namespace

TEST(ShortestPath, MarksOfPunctuationRunningIntoEachOtherAreACutThroughOneStroke)
{
    // A slash read whole, or cut in three slivers that read as marks.
    const auto choose = [](bool whiteGaps) {
        Chain c({0, 10, 20, 30}, {0, 0, 0, 0});
        if (whiteGaps)
            for (int i : {1, 2})
                c.breaks[c.at[size_t(i)]].x_right = int16_t(c.breaks[c.at[size_t(i)]].x_left + 3);
        c.part(0, 3, {{u"/", 100}});
        c.part(0, 1, {{u".", 20}});
        c.part(1, 2, {{u".", 20}});
        c.part(2, 3, {{u",", 20}});
        al::Recognizers rec;
        stt_score score;
        EXPECT_EQ(al::vek_al_shortest_path(nullptr, rec, c.breaks, c.at[0], c.parts, score), 0);
        return score.nb_chars;
    };
    EXPECT_EQ(choose(false), 1);
    // Apart, they are marks of their own (an ellipsis).
    EXPECT_EQ(choose(true), 3);
}

namespace {

// The beam search as first written, every chain of a layer put together before the twelve best
// are kept, and every part's readings made for each chain it extends: the judge of the search
// that drops chains as soon as they cannot make the beam. Without lexicons.
namespace reference {

struct Alt {
    std::u16string text;
    std::vector<int> sizes;
    int last_start = 0, weight = al::NO_READING, dy_top = 0, dy_bottom = 0;
};
struct Path {
    std::vector<int> parts;
    int brk_end = -1, scale = 1, weight = al::NO_READING, empty_weight = al::NO_READING, order = 0;
    std::vector<Alt> alts;
};

std::vector<Alt> alts_of(const al::stt_alblob& s)
{
    std::vector<Alt> out;
    for (int k = 0; k < std::min(s.nb_sol, al::MAX_SOL); ++k)
        out.push_back({s.solution(k), {int(s.solution(k).size()) + 1}, 0, s.sol_weight[k], s.sol_dy_top[k],
                       s.sol_dy_bottom[k]});
    return out;
}

void ranked_insert(std::vector<Alt>& list, Alt a)
{
    auto at = std::upper_bound(list.begin(), list.end(), a.weight, [](int w, const Alt& e) { return w < e.weight; });
    list.insert(at, std::move(a));
    if (list.size() > size_t(al::MAX_SOL))
        list.pop_back();
}

Path extend(const al::Recognizers& rec, const al::BreakPool& breaks, const al::PartPool& parts, const Path& head,
            int part)
{
    const al::stt_part &last = parts[head.parts.back()], &F = parts[part];
    const bool touching = breaks[F.brk_start].x_left >= breaks[F.brk_start].x_right;
    Path H;
    H.parts = head.parts;
    H.parts.push_back(part);
    H.brk_end = F.brk_end;
    const int fScale = F.sols.scale ? F.sols.scale : 1;
    H.scale = fScale;
    const std::vector<Alt> fa = alts_of(F.sols);
    if (!head.alts.empty() && !fa.empty()) {
        for (const Alt& ha : head.alts)
            for (const Alt& f : fa) {
                std::u16string previous = ha.text.substr(size_t(ha.last_start)), next = f.text;
                const int pTop = last.top + ha.dy_top * head.scale, pBottom = last.bottom - ha.dy_bottom * head.scale;
                const int nTop = F.top + f.dy_top * fScale, nBottom = F.bottom - f.dy_bottom * fScale;
                const int height = std::max(pBottom, nBottom) - std::min(pTop, nTop);
                const int T = al::vek_al_topolo(rec, previous, next, height, pTop - nTop, nBottom - pBottom);
                Alt a;
                a.weight = ha.weight + f.weight + 3 * T +
                           (touching && al::marks_only(previous) && al::marks_only(next) ? al::MARKS_TOUCHING : 0);
                a.text = ha.text.substr(0, size_t(ha.last_start)) + previous + next;
                a.sizes = ha.sizes;
                a.sizes.push_back(int(next.size()) + 1);
                a.last_start = int(ha.last_start + previous.size());
                a.dy_top = f.dy_top, a.dy_bottom = f.dy_bottom;
                ranked_insert(H.alts, a);
            }
    } else if (!head.alts.empty()) {
        for (Alt a : head.alts) {
            a.weight += al::NO_READING;
            a.sizes.push_back(1);
            ranked_insert(H.alts, a);
        }
        H.scale = head.scale;
    } else if (!fa.empty()) {
        for (Alt f : fa) {
            f.weight += head.empty_weight;
            f.sizes.insert(f.sizes.begin(), head.parts.size(), 1);
            ranked_insert(H.alts, f);
        }
    } else {
        H.empty_weight = head.empty_weight + al::NO_READING;
        H.scale = head.scale;
    }
    H.weight = H.alts.empty() ? H.empty_weight : H.alts[0].weight;
    return H;
}

// Every layer's kept chains of the word from break `first`, the full beam: every pair of
// readings scored and ranked, every chain ranked before the twelve best are kept.
std::vector<std::vector<Path>> layers(
    const al::Recognizers& rec, const al::BreakPool& breaks, const al::PartPool& parts, int first)
{
    std::vector<Path> current;
    int order = 0;
    for (int p = breaks[first].first_part; p >= 0; p = parts[p].next_part) {
        Path c;
        c.parts = {p};
        c.brk_end = parts[p].brk_end;
        c.scale = parts[p].sols.scale ? parts[p].sols.scale : 1;
        c.alts = alts_of(parts[p].sols);
        c.empty_weight = parts[p].sols.nb_sol > 0 ? parts[p].sols.sol_weight[0] : al::NO_READING;
        c.weight = c.alts.empty() ? c.empty_weight : c.alts[0].weight;
        c.order = order++;
        current.push_back(c);
    }
    std::vector<std::vector<Path>> out { current };
    for (;;) {
        std::vector<Path> next;
        int extensions = 0;
        for (const Path& head : current) {
            const int E = breaks[head.brk_end].first_part;
            if (E < 0) {
                next.push_back(head);
                next.back().order = order++;
            }
            for (int F = E; F >= 0; F = parts[F].next_part, ++extensions) {
                next.push_back(extend(rec, breaks, parts, head, F));
                next.back().order = order++;
            }
        }
        std::stable_sort(next.begin(), next.end(), [](const Path& a, const Path& b) {
            return a.weight != b.weight ? a.weight < b.weight : a.order < b.order;
        });
        next.resize(std::min<size_t>(next.size(), 12));
        current = next;
        if (extensions == 0)
            return out;
        out.push_back(current);
    }
}

// The best chain of the word from break `first`.
Path best(const al::Recognizers& rec, const al::BreakPool& breaks, const al::PartPool& parts, int first)
{
    return layers(rec, breaks, parts, first).back().at(0);
}

} // namespace reference

// How a random word graph is drawn: a part over more than one gap is left out one time in
// `skipLongOneIn`, a part is unread one time in `unreadOneIn`, else it has 1 to `mostReadings`
// readings of weight `weightStep` times 0 .. `weightSteps` - 1.
struct GraphDraw {
    int skipLongOneIn, unreadOneIn, mostReadings, weightStep, weightSteps;
};

// A word graph of 3 to 10 breaks 10 columns apart, some gaps white, parts over one to three gaps
// with readings among short texts, marks, the raised "o" and digits.
Chain random_word_graph(std::mt19937& random, const GraphDraw& draw)
{
    static const std::vector<std::u16string> texts { u"a", u"m", u"rn", u"o", u"1", u".", u",", u"'", u"ff", u"ion",
        u"W" };
    const int n = 3 + int(random() % 8);
    std::vector<int> columns;
    for (int i = 0; i < n; ++i)
        columns.push_back(10 * i);
    Chain c(columns, std::vector<int>(size_t(n), 0));
    for (int i = 1; i + 1 < n; ++i)
        if (random() % 3 == 0)
            c.breaks[c.at[size_t(i)]].x_right = int16_t(c.breaks[c.at[size_t(i)]].x_left + 3);
    for (int from = 0; from + 1 < n; ++from)
        for (int span = 1; span <= 3 && from + span < n; ++span) {
            if (span > 1 && random() % unsigned(draw.skipLongOneIn) == 0)
                continue;
            std::vector<std::pair<std::u16string, int>> readings;
            const int count
                = random() % unsigned(draw.unreadOneIn) == 0 ? 0 : 1 + int(random() % unsigned(draw.mostReadings));
            for (int k = 0; k < count; ++k)
                readings.push_back(
                    { texts[random() % texts.size()], draw.weightStep * int(random() % unsigned(draw.weightSteps)) });
            c.part(from, from + span, readings);
        }
    return c;
}

} // namespace

TEST(ShortestPath, TheBeamThatDropsChainsEarlyChoosesAsTheFullBeam)
{
    // Random word graphs of up to ten breaks, parts over one to three gaps, each with up to five
    // readings of coarse weights (many ties) among short texts, marks, the raised "o" and
    // digits, some parts unread and some gaps white: far more chains a layer than the beam keeps.
    std::mt19937 random(51);
    const al::Recognizers rec;
    for (int trial = 0; trial < 400; ++trial) {
        Chain c = random_word_graph(random, { 3, 7, 5, 10, 12 });
        const reference::Path want = reference::best(rec, c.breaks, c.parts, c.at[0]);
        stt_score score;
        ASSERT_EQ(al::vek_al_shortest_path(nullptr, rec, c.breaks, c.at[0], c.parts, score), 0);
        EXPECT_EQ(score.weight, want.weight) << trial;
        // The chosen path, break by break, and each part's text cut from the best reading.
        std::vector<int> path{c.at[0]};
        for (int b = c.at[0]; c.breaks[b].next_on_path >= 0 && path.size() <= c.at.size();)
            path.push_back(b = c.breaks[b].next_on_path);
        std::vector<int> wantPath{c.at[0]};
        for (int p : want.parts)
            wantPath.push_back(c.parts[p].brk_end);
        EXPECT_EQ(path, wantPath) << trial;
        if (!want.alts.empty()) {
            EXPECT_EQ(score.nb_chars, int(want.alts[0].text.size())) << trial;
            size_t cursor = 0;
            for (size_t i = 0; i < want.parts.size(); ++i) {
                const al::stt_part& P = c.parts[want.parts[i]];
                const size_t length = size_t(want.alts[0].sizes[i] - 1);
                const std::u16string got(P.text, std::find(P.text, P.text + al::SOL_TEXT, 0));
                EXPECT_EQ(got, P.sols.nb_sol > 0 ? want.alts[0].text.substr(cursor, length) : u"") << trial << " " << i;
                cursor += length;
            }
        }
    }
}

TEST(ShortestPath, EveryLayerKeepsTheListsOfTheFullBeam)
{
    // The early exits drop a chain or a pair of readings before it is scored; a drop one weight
    // too eager changes a kept list long before it changes the best path. Random word graphs
    // with fine weights (ties and near-ties among the beam's last entries and a list's ninth):
    // every layer's chains, their weights, order and readings as the full beam keeps them.
    std::mt19937 random(87);
    const al::Recognizers rec;
    int fullLists = 0, fullBeams = 0;
    for (int trial = 0; trial < 400; ++trial) {
        Chain c = random_word_graph(random, { 4, 9, 6, 1, 24 });
        const std::vector<std::vector<reference::Path>> want = reference::layers(rec, c.breaks, c.parts, c.at[0]);
        const std::vector<std::vector<al::PathEntry>> got
            = al::vek_al_shortest_path_layers(rec, c.breaks, c.at[0], c.parts);
        ASSERT_EQ(got.size(), want.size()) << trial;
        for (size_t l = 0; l < want.size(); ++l) {
            ASSERT_EQ(got[l].size(), want[l].size()) << trial << " layer " << l;
            fullBeams += want[l].size() == 12;
            for (size_t e = 0; e < want[l].size(); ++e) {
                const reference::Path& w = want[l][e];
                const al::PathEntry& g = got[l][e];
                EXPECT_EQ(g.parts, w.parts) << trial << " layer " << l << " entry " << e;
                EXPECT_EQ(g.weight, w.weight) << trial << " layer " << l << " entry " << e;
                ASSERT_EQ(g.readings.size(), w.alts.size()) << trial << " layer " << l << " entry " << e;
                fullLists += w.alts.size() == size_t(al::MAX_SOL);
                for (size_t k = 0; k < w.alts.size(); ++k) {
                    EXPECT_EQ(g.readings[k].text, w.alts[k].text) << trial << " " << l << " " << e << " " << k;
                    EXPECT_EQ(g.readings[k].sizes, w.alts[k].sizes) << trial << " " << l << " " << e << " " << k;
                    EXPECT_EQ(g.readings[k].weight, w.alts[k].weight) << trial << " " << l << " " << e << " " << k;
                }
            }
        }
    }
    // Both exits are put to the test: full beams and full lists are common.
    EXPECT_GT(fullBeams, 500);
    EXPECT_GT(fullLists, 2000);
}

TEST(PartMerging, MarksJoinedAcrossACutPayAsOneStrokeCut)
{
    const al::Recognizers rec;
    const auto joined = [&](int gap) {
        al::stt_alblob a, b, out;
        al::append_reading(a, u".", 0, 4, 4);
        al::append_reading(b, u",", 0, 4, 6);
        EXPECT_EQ(al::vek_al_typo1_char(rec, 32, a, b, out, gap, 16, 20, 16, 22, 16, 22), 0);
        EXPECT_EQ(out.nb_sol, 1);
        return out.nb_sol > 0 ? out.sol_weight[0] : -1;
    };
    EXPECT_EQ(joined(3), 0);
    EXPECT_EQ(joined(0), al::MARKS_TOUCHING);
}

TEST(PartMerging, ShorterPartsBecomeAlternativesOfTheChosenPart)
{
    // A blob cut into r and n (a break without white space) and read whole as m.
    Chain c({0, 10, 20}, {5, 0, 5});
    const int r = c.part(0, 1, {{u"r", 20}});
    c.part(1, 2, {{u"n", 20}});
    const int m = c.part(0, 2, {{u"m", 30}});
    ASSERT_EQ(c.breaks[c.at[0]].first_part, r);
    const al::Recognizers rec;
    // The chain chose m: the first pass gives it the readings of r and n.
    c.path({0, 2});
    ASSERT_EQ(al::vek_al_parts_merge1(nullptr, rec, 32, c.breaks, c.parts), 0);
    EXPECT_EQ(c.breaks[c.at[0]].first_part, m);
    EXPECT_EQ(texts(c.parts[m].sols), (std::vector<std::u16string>{u"m", u"rn"}));

    // The chain chose r and n over a cut: the second pass bridges the cut with the whole blob,
    // which keeps the chain's text.
    Chain d({0, 10, 20}, {5, 0, 5});
    const int r2 = d.part(0, 1, {{u"r", 20}});
    const int n2 = d.part(1, 2, {{u"n", 20}});
    const int m2 = d.part(0, 2, {{u"m", 60}});
    d.parts[r2].text[0] = u'r', d.parts[n2].text[0] = u'n';
    d.path({0, 1, 2});
    ASSERT_EQ(al::vek_al_parts_merge2(nullptr, rec, 32, d.breaks, d.parts), 0);
    EXPECT_EQ(d.breaks[d.at[0]].next_on_path, d.at[2]);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(d.parts[m2].text)), u"rn");
    EXPECT_EQ(texts(d.parts[m2].sols), (std::vector<std::u16string>{u"rn", u"m"}));

    // A word whose last break has no gap (as every word's last break): its one step is the
    // chain's own part, nothing to bridge.
    Chain f({0, 10, 20}, {5, 5, 0});
    f.parts[f.part(0, 1, {{u"a", 20}})].text[0] = u'a';
    f.parts[f.part(1, 2, {{u"b", 20}})].text[0] = u'b';
    f.path({0, 1, 2});
    ASSERT_EQ(al::vek_al_parts_merge2(nullptr, rec, 32, f.breaks, f.parts), 0);
    EXPECT_EQ(f.breaks[f.at[1]].next_on_path, f.at[2]);

    // A chain whose break has no part to the next break of the chain is broken.
    Chain e({0, 10}, {5, 5});
    e.path({0, 1});
    EXPECT_EQ(al::vek_al_parts_merge1(nullptr, rec, 32, e.breaks, e.parts), -1);
}

TEST(PartMerging, EveryCheaperSpanIsTriedHoweverLongTheChain)
{
    // A chain of twelve steps and parts over two steps or more: trade-mark readings that are
    // never merged, and readings the chain's own readings back. Each merge opens spans over its
    // neighbours, so that the last merges come after more than twice as many rounds as breaks.
    struct Span {
        int from, to, weight;
        bool tradeMark;
    };
    const std::vector<Span> spans = {
        {0, 2, 27, true},
        {0, 5, 57, false},
        {0, 7, 10, true},
        {0, 8, 97, true},
        {0, 9, 28, false},
        {0, 10, 87, true},
        {0, 11, 60, false},
        {0, 12, 77, true},
        {1, 3, 90, true},
        {1, 4, 85, false},
        {1, 6, 20, true},
        {1, 7, 50, false},
        {1, 8, 64, true},
        {1, 9, 18, true},
        {1, 11, 63, false},
        {1, 12, 39, true},
        {2, 4, 34, true},
        {2, 5, 4, false},
        {2, 6, 42, false},
        {2, 10, 5, true},
        {2, 11, 100, false},
        {2, 12, 33, true},
        {3, 5, 22, true},
        {3, 6, 100, false},
        {3, 7, 57, true},
        {3, 8, 17, false},
        {3, 9, 66, false},
        {3, 11, 10, true},
        {3, 12, 77, true},
        {4, 6, 96, false},
        {4, 7, 74, false},
        {4, 8, 22, false},
        {4, 9, 27, false},
        {4, 10, 97, true},
        {4, 11, 75, true},
        {4, 12, 79, false},
        {5, 7, 68, true},
        {5, 8, 11, true},
        {5, 9, 31, true},
        {5, 10, 42, true},
        {5, 11, 100, true},
        {5, 12, 46, false},
        {6, 8, 92, false},
        {6, 9, 25, false},
        {6, 10, 66, false},
        {6, 11, 98, false},
        {6, 12, 25, true},
        {7, 9, 50, true},
        {7, 10, 42, true},
        {7, 11, 100, true},
        {7, 12, 43, true},
        {8, 10, 49, true},
        {8, 11, 75, false},
        {8, 12, 41, true},
        {9, 11, 27, true},
        {9, 12, 46, false},
        {10, 12, 36, true},
    };
    Chain c(std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}, std::vector<int>(13, 5));
    for (int i = 0; i < 12; ++i)
        c.part(i, i + 1, {{u"a", 0}});
    for (const Span& s : spans) {
        const int p = c.part(s.from, s.to, {{s.tradeMark ? u"\u2122" : u"m", s.weight}});
        if (s.tradeMark)
            c.parts[p].text[0] = u'\u2122';
    }
    c.path({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const al::Recognizers rec;
    ASSERT_EQ(al::vek_al_parts_merge2(nullptr, rec, 32, c.breaks, c.parts), 0);
    std::vector<int> chain;
    for (int b = c.at[0]; b >= 0; b = c.breaks[b].next_on_path)
        chain.push_back(int(std::find(c.at.begin(), c.at.end(), b) - c.at.begin()));
    EXPECT_EQ(chain, (std::vector<int>{0, 11, 12}));
}

TEST(PartRecognition, LookAlikesFollowTheCharsetAndBulletLikeReadingsGo)
{
    using R = std::vector<std::pair<std::u16string, int>>;
    // A charset array of the allowed plane and the one derived from it; only the given
    // characters allowed.
    auto charset = [](std::u16string allowed) {
        std::vector<uint8_t> c(2 * 10144, 0);
        for (char16_t ch : allowed)
            c[size_t(ch)] = 1;
        return c;
    };
    const std::vector<uint8_t> withE = charset(u"ceo*\u2022\u00B7"), withoutE = charset(u"co*\u2022\u00B7");
    struct Case {
        const char* what;
        R start;
        const std::vector<uint8_t>* charset;
        int dropBullets;
        R expected;
    };
    const std::vector<Case> cases{
        {"c gains e 2 heavier", R{{u"c", 10}, {u"o", 40}}, &withE, 0, R{{u"c", 10}, {u"e", 12}, {u"o", 40}}},
        {"no e without the charset's leave", R{{u"c", 10}, {u"o", 40}}, &withoutE, 0, R{{u"c", 10}, {u"o", 40}}},
        {"two bullet-like readings in a row and the reject mark go", R{{u"\u2022", 10}, {u"*", 12}, {u"o", 20}, {u"\x1F", 30}},
         &withE, 1, R{{u"o", 20}}},
        {"a middle dot is no bullet", R{{u"\u00B7", 10}, {u"o", 20}}, &withE, 1, R{{u"\u00B7", 10}, {u"o", 20}}},
        {"bullets stay unless dropped", R{{u"\u2022", 10}, {u"o", 20}}, &withE, 0, R{{u"\u2022", 10}, {u"o", 20}}},
    };
    for (const Case& c : cases) {
        al::stt_alblob l;
        for (const auto& [t, w] : c.start)
            ASSERT_TRUE(al::append_reading(l, t, w, 10, 20));
        al::add_look_alikes(l, c.charset->data(), c.dropBullets);
        R got;
        for (int k = 0; k < l.nb_sol; ++k)
            got.emplace_back(l.solution(k), l.sol_weight[k]);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(LineMetrics, PieceHeightAndWordGapThreshold)
{
    struct Piece {
        int x0, x1, y0, y1, gap;
    };
    auto pool = [](const std::vector<Piece>& ps) {
        al::PiecePool pieces;
        for (const Piece& p : ps) {
            const int i = pieces.alloc();
            pieces[i].x0 = int16_t(p.x0), pieces[i].x1 = int16_t(p.x1);
            pieces[i].y0 = int16_t(p.y0), pieces[i].y1 = int16_t(p.y1);
            pieces[i].gap = int16_t(p.gap);
        }
        return pieces;
    };
    // Words of five pieces 20 columns wide, 3 columns apart inside a word and 12 between words.
    auto words = [](int count) {
        std::vector<Piece> ps;
        int x = 0;
        for (int w = 0; w < count; ++w)
            for (int i = 0; i < 5; ++i) {
                const int gap = ps.empty() ? 0 : i == 0 ? 12 : 3;
                x += gap;
                ps.push_back({x, x + 20, 0, 30, gap});
                x += 20;
            }
        return ps;
    };
    struct HeightCase {
        const char* what;
        std::vector<Piece> pieces;
        int expected;
    };
    const std::vector<HeightCase> heights{
        {"no piece", {}, 16},
        {"only specks", {{0, 4, 0, 4, 0}, {8, 12, 2, 6, 4}}, 16},
        {"a rule and a low dash do not move the letters' height",
         {{0, 20, 0, 30, 0}, {25, 45, 0, 30, 5}, {50, 70, 0, 30, 5}, {75, 85, 0, 6, 5}, {90, 100, 0, 100, 5}}, 30},
    };
    for (const HeightCase& c : heights)
        EXPECT_EQ(al::vek_al_hmean(pool(c.pieces)), c.expected) << c.what;
    struct GapCase {
        const char* what;
        std::vector<Piece> pieces;
        int H, expected;
    };
    const std::vector<GapCase> gaps{
        {"no piece", {}, 30, 12},
        {"two one-character pieces: two thirds of the height", {{0, 20, 0, 30, 0}, {30, 50, 0, 30, 10}}, 30, 20},
        {"the valley between the gaps inside and between words", words(4), 30, 7},
    };
    for (const GapCase& c : gaps)
        EXPECT_EQ(al::vek_al_find_break(pool(c.pieces), c.H), c.expected) << c.what;
}
