// Stroke widening and lightening, the crop, row and column run statistics, slant correction, and
// the strategy's readings that need no template: a dot, a one-row dash, a blob too wide to read.
#include "nn_classify.h"
#include "nn_dictionary.h"
#include "nn_slant.h"
#include "nn_strokes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Rows drawn as text ('#' black), one word a row for at most 32 columns.
std::vector<uint32_t> draw(const std::vector<std::string>& rows)
{
    const int wpr = (int(rows[0].size()) + 31) / 32;
    std::vector<uint32_t> b(rows.size() * size_t(wpr) + 1, 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#')
                b[y * size_t(wpr) + x / 32] |= 0x80000000u >> (x % 32);
    return b;
}

std::vector<std::string> picture(const uint32_t* b, int rows, int cols, int wpr = 1)
{
    std::vector<std::string> out;
    for (int y = 0; y < rows; ++y) {
        std::string s;
        for (int x = 0; x < cols; ++x)
            s += (b[size_t(y) * wpr + x / 32] >> (31 - x % 32)) & 1u ? '#' : '.';
        out.push_back(s);
    }
    return out;
}

// A filled rectangle inside a white frame of `frame` pixels.
std::vector<uint32_t> block(int rows, int cols, int x0, int y0, int w, int h)
{
    std::vector<std::string> r(size_t(rows), std::string(size_t(cols), '.'));
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            r[size_t(y)][size_t(x)] = '#';
    return draw(r);
}

} // namespace

namespace {

// nnstrok2 pixel by pixel: along every row and every column, each black run of one or two
// pixels of the bitmap as it was widens in the copy, within the width and the rows.
std::vector<uint32_t> widenedReference(const std::vector<uint32_t>& bitmap, int rows, int width)
{
    std::vector<uint32_t> out = bitmap;
    if (rows == 1)
        return out;
    const auto at = [&](int y, int x) { return (bitmap[size_t(y)] >> (31 - x)) & 1u; };
    const auto line = [&](int n, auto black, auto set) {
        const auto inside = [&](int p) {
            if (p >= 0 && p < n)
                set(p);
        };
        for (int s = 0; s < n;) {
            if (!black(s)) {
                ++s;
                continue;
            }
            int e = s;
            while (e < n && black(e))
                ++e;
            if (e - s == 1 && s == 0)
                inside(1), inside(2);
            else if (e - s == 1 && s == n - 1)
                inside(n - 2), inside(n - 3);
            else if (e - s == 1)
                inside(s - 1), inside(s + 1);
            else if (e - s == 2)
                inside(s + 1 == n - 1 ? s - 1 : s + 2);
            s = e;
        }
    };
    for (int y = 0; y < rows; ++y)
        line(
            width, [&](int x) { return at(y, x); }, [&](int x) { out[size_t(y)] |= 0x80000000u >> x; });
    for (int x = 0; x < width; ++x)
        line(
            rows, [&](int y) { return at(y, x); }, [&](int y) { out[size_t(y)] |= 0x80000000u >> x; });
    return out;
}

} // namespace

TEST(Strokes, ThinRunsWidenAsPixelByPixel)
{
    // Random bitmaps of every size the rule takes, thin and thick strokes, with bits set past
    // the width (never read, never changed).
    std::mt19937 random(8);
    for (int i = 0; i < 20000; ++i) {
        const int rows = 1 + int(random() % 40), width = 1 + int(random() % 30);
        const unsigned density = 1 + random() % 9;
        std::vector<uint32_t> b(static_cast<size_t>(rows), 0u);
        for (uint32_t& w : b) {
            for (int x = 0; x < 32; ++x)
                if (random() % 10 < density)
                    w |= 0x80000000u >> x;
            if (i % 2)
                w &= ~0u << (32 - width);
        }
        const std::vector<uint32_t> want = widenedReference(b, rows, width);
        ASSERT_EQ(nnstrok2(b.data(), rows, width), 0);
        ASSERT_EQ(b, want) << "case " << i << ", " << rows << " x " << width;
    }
}

TEST(Strokes, WideningByRunLength)
{
    using Op = int (*)(uint32_t*, int, int);
    struct Case {
        const char* name;
        Op op;
        std::vector<std::string> in, out;
    };
    const std::vector<Case> cases{
        {"one pixel in the first row and column", nnstrok1, {"#...", "....", "....", "...."},
         {"##..", "#...", "....", "...."}},
        {"one pixel in the last row and column", nnstrok1, {"....", "....", "....", "...#"},
         {"....", "....", "...#", "..##"}},
        {"a pair at the last column gains the pixel on its left", nnstrok2, {"..##", "..##", "..##", "..##"},
         {".###", ".###", ".###", ".###"}},
        {"a one-pixel line becomes three", nnstrok2, {"....", "####", "....", "...."}, {"####", "####", "####", "...."}},
        {"thick strokes stay", nnstrok2, {"###.", "###.", "###.", "...."}, {"###.", "###.", "###.", "...."}},
        {"thick strokes stay", nnstroke, {"###.", "###.", "###.", "...."}, {"###.", "###.", "###.", "...."}},
        {"one-pixel runs go", nnstrok5, {"#...", ".#..", "..#.", "...#"}, {"....", "....", "....", "...."}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> b = draw(c.in);
        EXPECT_EQ(c.op(b.data(), int(c.in.size()), int(c.in[0].size())), 0) << c.name;
        EXPECT_EQ(picture(b.data(), int(c.in.size()), int(c.in[0].size())), c.out) << c.name;
    }
    // A pair at the end of a row: nnstroke leaves it when the row's word ends there, and sets the
    // padding bit after it otherwise.
    std::vector<uint32_t> full(4, 0x00000003u);
    nnstroke(full.data(), 4, 32);
    EXPECT_EQ(full[0], 0x00000003u);
    std::vector<uint32_t> narrow(4, 0x30000000u);
    nnstroke(narrow.data(), 4, 4);
    EXPECT_EQ(narrow[0], 0x38000000u);
    // Limits: 31 columns is too wide for the one-word forms; a single row is left alone.
    std::vector<uint32_t> b(4, 0x80000000u);
    EXPECT_EQ(nnstrok1(b.data(), 4, 31), -1);
    EXPECT_EQ(nnstrok2(b.data(), 4, 31), -1);
    EXPECT_EQ(b[0], 0x80000000u);
    EXPECT_EQ(nnstrok1(b.data(), 1, 8), 0);
    EXPECT_EQ(b[0], 0x80000000u);
    EXPECT_EQ(nnstroke(b.data(), 1, 8), -1);
}

TEST(Strokes, LighteningAndCrop)
{
    struct Case {
        int rows, cols, x0, y0, w, h, outRows, outCols;
    };
    // Bars inside a white frame and a filled square: heavy strokes lose a pixel a side, once or twice.
    for (const Case& c : {Case{24, 12, 3, 2, 5, 20, 18, 3}, Case{24, 14, 3, 2, 7, 20, 16, 3},
                          Case{24, 12, 5, 2, 1, 20, 20, 3}}) {
        std::vector<uint32_t> b = block(c.rows, c.cols, c.x0, c.y0, c.w, c.h);
        int rows = 0, cols = 0;
        ASSERT_NE(nnlight(b.data(), c.rows, c.cols, &rows, &cols), nullptr);
        EXPECT_EQ(rows, c.outRows) << c.w;
        EXPECT_EQ(cols, c.outCols) << c.w;
    }
    // A 32-column row with black in columns 4 and 31, and two-word rows with black in 31 .. 33.
    std::vector<uint32_t> b{0x08000001u, 0, 0x08000000u};
    int rows = 0, cols = 0;
    ASSERT_EQ(nncenter(b.data(), 3, 32, &rows, &cols), b.data());
    EXPECT_EQ(cols, 28);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(b[0], 0x80000010u);
    std::vector<uint32_t> two{0x00000001u, 0xC0000000u, 0, 0};
    ASSERT_NE(nncenter(two.data(), 2, 64, &rows, &cols), nullptr);
    EXPECT_EQ(cols, 3);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(two[0], 0xE0000000u);
    std::vector<uint32_t> white(4, 0);
    EXPECT_EQ(nncenter(white.data(), 4, 20, &rows, &cols), nullptr);
}

TEST(RunStatistics, RowsAndColumns)
{
    const std::vector<uint32_t> b = draw({"........", "#.##..#.", "##.##..."});
    int total[3], strokes[3], left[3], right[3], empty = -1;
    ASSERT_EQ(schorizo(0, b.data(), 0, 3, 0, 8, 1, total, strokes, left, right, &empty), 0);
    EXPECT_EQ(total[0], 0);
    EXPECT_EQ(strokes[0], 0);
    EXPECT_EQ(left[0], 8);
    EXPECT_EQ(right[0], 8);
    EXPECT_EQ(total[1], 4);
    EXPECT_EQ(strokes[1], 3);
    EXPECT_EQ(left[1], 0);
    EXPECT_EQ(right[1], 1);
    EXPECT_EQ(total[2], 4);
    EXPECT_EQ(strokes[2], 2);
    EXPECT_EQ(right[2], 3);
    EXPECT_EQ(empty, 0); // no white row after the first
    ASSERT_EQ(schorizo(1, b.data(), 0, 3, 0, 8, 1, total, strokes, left, right, &empty), 0);
    EXPECT_EQ(strokes[1], 2); // the one-pixel gap of row 1 does not part its runs
    EXPECT_EQ(strokes[2], 1);

    const std::vector<uint32_t> c = draw({"#.", "#.", "#.", "#."});
    int vt[2], vs[2], top[2], bottom[2];
    ASSERT_EQ(scvertic(0, c.data(), 0, 4, 0, 2, 1, vt, vs, top, bottom), 0);
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(bottom[0], 0);
    EXPECT_EQ(vt[0], 4);
    EXPECT_EQ(vs[0], 1);
    EXPECT_EQ(vt[1], 0);
    EXPECT_EQ(bottom[1], 4);
    EXPECT_EQ(vs[1], 0);
}

TEST(Slant, NarrowestShearStandsALeaningBarUpright)
{
    // Bars 3 pixels wide over 20 rows: upright, and leaning by 0.45 of a column a row either way.
    auto bar = [](double lean) {
        std::vector<std::string> rows;
        const int span = lean == 0 ? 0 : int(0.45 * 19 + 0.5);
        for (int r = 0; r < 20; ++r) {
            const int at = lean == 0 ? 0 : lean > 0 ? int(0.45 * (19 - r) + 0.5) : int(0.45 * r + 0.5);
            std::string s(size_t(span + 3), '.');
            for (int k = 0; k < 3; ++k)
                s[size_t(at + k)] = '#';
            rows.push_back(s);
        }
        return rows;
    };
    struct Case {
        double lean;
        int result, widest, sign;
    };
    for (const Case& c : {Case{0, 1, 0, 0}, Case{1, 0, 4, 1}, Case{-1, 0, 4, -1}}) {
        const std::vector<std::string> rows = bar(c.lean);
        const int w = int(rows[0].size());
        std::vector<uint32_t> b = draw(rows), out(rows.size() + 1, 0);
        int width = 0, angle = 0;
        EXPECT_EQ(nnitalih(b.data(), 20, w, out.data(), &width), c.result) << c.lean;
        if (c.result == 0) {
            EXPECT_LE(width, c.widest) << c.lean;
        }
        EXPECT_EQ(nnitalic(b.data(), 20, w, out.data(), &width, &angle), c.result) << c.lean;
        EXPECT_EQ(angle > 0 ? 1 : angle < 0 ? -1 : 0, c.sign) << c.lean;
    }
    EXPECT_EQ(nn_slant_step(6), 4);
    EXPECT_EQ(nn_slant_step(39), 32);
    EXPECT_EQ(nn_slant_step(45), 40);
}

TEST(Strategy, ReadingsWithoutTemplates)
{
    stt_nn nn; // no dictionary
    std::vector<uint8_t> stops(2 * 10144, 0), none(2 * 10144, 0);
    stops['.'] = stops[10144 + '.'] = 1;
    stt_oper op;
    stt_nnblob b;
    const std::vector<uint32_t> dot = draw({"##", "##"});
    ASSERT_EQ(nnognitm(nullptr, &nn, stops.data(), &op, 30, 24, dot.data(), 2, 2, &b), 0);
    ASSERT_EQ(b.nb_sol, 1);
    EXPECT_EQ(b.solution(0), u".");
    EXPECT_EQ(b.weight[0], NN_DOT_WEIGHT);
    ASSERT_EQ(nnognitm(nullptr, &nn, none.data(), &op, 30, 24, dot.data(), 2, 2, &b), 0);
    EXPECT_EQ(b.nb_sol, 0);
    // A one-row blob wide enough for the wide road is a dash.
    const std::vector<uint32_t> dash = draw({"##########"});
    ASSERT_EQ(nnognitm(nullptr, &nn, nullptr, &op, 30, 24, dash.data(), 1, 10, &b), 0);
    ASSERT_EQ(b.nb_sol, 1);
    EXPECT_EQ(b.solution(0), u"-");
    EXPECT_EQ(b.weight[0], 0);
    // Wider than half again the width limit: no reading.
    op.max_width = 10;
    const std::vector<uint32_t> wide = block(4, 16, 0, 0, 16, 4);
    ASSERT_EQ(nnognitm(nullptr, &nn, nullptr, &op, 30, 24, wide.data(), 4, 16, &b), 0);
    EXPECT_EQ(b.nb_sol, 0);
    EXPECT_EQ(b.weight[0], NN_NO_SOLUTION);
}
