#include "rule_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Page {
    int rows, bpl;
    std::vector<uint8_t> px;
    Page(int r, int b) : rows(r), bpl(b), px(size_t(r) * b, 0) {}
    void rect(int x0, int x1, int y0, int y1, bool v = true)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint8_t& byte = px[size_t(y) * bpl + x / 8];
                byte = v ? uint8_t(byte | (0x80 >> (x % 8))) : uint8_t(byte & ~(0x80 >> (x % 8)));
            }
    }
    bool get(int x, int y) const { return px[size_t(y) * bpl + x / 8] & (0x80 >> (x % 8)); }
    long black() const
    {
        long n = 0;
        for (uint8_t b : px)
            n += __builtin_popcount(b);
        return n;
    }
};

int wide(void*, int x0, int x1, int, int, int) { return x1 - x0 <= 100 ? 1 : 0; }
int never(void*, int, int, int, int, int) { return 2; }

std::vector<barline> all(const BarlineList& l)
{
    std::vector<barline> v;
    for (int i = l.first; i >= 0; i = l.next(i))
        v.push_back(l[i]);
    return v;
}

TEST(RuleLines, JudgeErasesListsOrLeaves)
{
    Page p(40, 32);
    p.rect(10, 111, 5, 7);  // 101 wide: a rule
    p.rect(10, 110, 15, 17); // 100 wide: erased
    p.rect(200, 203, 30, 33); // a speck: erased
    const Page before = p;
    BarlineList bars;
    ASSERT_EQ(vek_li_boxes(nullptr, p.px.data(), p.bpl, 0, 256, 0, 40, 0, wide, nullptr, bars), 0);
    const auto v = all(bars);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].x0, 10);
    EXPECT_EQ(v[0].x1, 111);
    EXPECT_EQ(v[0].y0, 5);
    EXPECT_EQ(v[0].y1, 7);
    EXPECT_TRUE(p.get(50, 6));
    EXPECT_FALSE(p.get(50, 16));
    EXPECT_FALSE(p.get(201, 31));
    EXPECT_EQ(p.black(), 2 * 101);

    Page q = before;
    BarlineList none;
    ASSERT_EQ(vek_li_boxes(nullptr, q.px.data(), q.bpl, 0, 256, 0, 40, 0, never, nullptr, none), 0);
    EXPECT_EQ(q.px, before.px);
    EXPECT_EQ(none.count, 0);
}

int list_all(void*, int, int, int, int, int) { return 0; }

struct Flooded {
    std::array<int, 4> box; // x0, x1, y0, y1
    std::vector<std::pair<int, int>> pixels;
};

// The components of the window's black pixels, eight neighbours apart at most, by a flood fill.
std::vector<Flooded> flood(const Page& p, int x0, int x1)
{
    const int width = x1 - x0;
    std::vector<char> seen(size_t(p.rows) * width, 0);
    const auto mark = [&](int x, int y) {
        char& s = seen[size_t(y) * width + (x - x0)];
        const bool fresh = p.get(x, y) && !s;
        s = 1;
        return fresh;
    };
    std::vector<Flooded> found;
    for (int y = 0; y < p.rows; ++y)
        for (int x = x0; x < x1; ++x) {
            if (!mark(x, y))
                continue;
            Flooded f { { x, x + 1, y, y + 1 }, {} };
            std::vector<std::pair<int, int>> todo { { x, y } };
            while (!todo.empty()) {
                const auto [cx, cy] = todo.back();
                todo.pop_back();
                f.pixels.push_back({ cx, cy });
                f.box = { std::min(f.box[0], cx), std::max(f.box[1], cx + 1), std::min(f.box[2], cy),
                    std::max(f.box[3], cy + 1) };
                for (int ny = std::max(cy - 1, 0); ny <= std::min(cy + 1, p.rows - 1); ++ny)
                    for (int nx = std::max(cx - 1, x0); nx <= std::min(cx + 1, x1 - 1); ++nx)
                        if (mark(nx, ny))
                            todo.push_back({ nx, ny });
            }
            found.push_back(std::move(f));
        }
    return found;
}

std::vector<std::array<int, 4>> sorted_boxes(const BarlineList& bars)
{
    std::vector<std::array<int, 4>> boxes;
    for (const barline& b : all(bars))
        boxes.push_back({ b.x0, b.x1, b.y0, b.y1 });
    std::sort(boxes.begin(), boxes.end());
    return boxes;
}

// Rows of many runs are joined to the rows above run by run; the components must be those of a
// flood fill, on sparse and dense pages and in windows that cut them: all listed, or the narrow
// ones erased and the wide ones listed.
TEST(RuleLines, ComponentsAreThoseOfAFloodFill)
{
    struct Case {
        int rows, bpl, percent, x0, x1;
    };
    for (const Case& c : { Case { 40, 32, 10, 0, 256 }, Case { 40, 32, 45, 0, 256 }, Case { 25, 64, 60, 3, 509 },
             Case { 60, 8, 30, 7, 50 }, Case { 12, 300, 50, 100, 2300 } }) {
        std::mt19937 random(unsigned(c.rows * 1000 + c.percent));
        std::bernoulli_distribution black(c.percent / 100.0);
        Page p(c.rows, c.bpl);
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < 8 * c.bpl; ++x)
                if (black(random))
                    p.rect(x, x + 1, y, y + 1);
        const std::vector<Flooded> components = flood(p, c.x0, c.x1);
        std::vector<std::array<int, 4>> every, wide_ones;
        Page narrow_erased = p;
        for (const Flooded& f : components) {
            every.push_back(f.box);
            if (wide(nullptr, f.box[0], f.box[1], 0, 0, 0) == 0)
                wide_ones.push_back(f.box);
            else
                for (const auto& [x, y] : f.pixels)
                    narrow_erased.rect(x, x + 1, y, y + 1, false);
        }
        std::sort(every.begin(), every.end());
        std::sort(wide_ones.begin(), wide_ones.end());
        const std::string what = std::to_string(c.rows) + " rows, " + std::to_string(c.percent) + " % black";

        Page listed = p;
        BarlineList bars;
        ASSERT_EQ(vek_li_boxes(nullptr, listed.px.data(), p.bpl, c.x0, c.x1, 0, c.rows, 0, list_all, nullptr, bars), 0);
        EXPECT_EQ(sorted_boxes(bars), every) << what;
        EXPECT_EQ(listed.px, p.px) << what;

        Page judged = p;
        BarlineList rules;
        ASSERT_EQ(vek_li_boxes(nullptr, judged.px.data(), p.bpl, c.x0, c.x1, 0, c.rows, 0, wide, nullptr, rules), 0);
        EXPECT_EQ(sorted_boxes(rules), wide_ones) << what;
        EXPECT_EQ(judged.px, narrow_erased.px) << what;
    }
}

// A page taller than 16 bits reach: a speck past row 32767 is erased where it lies, and a
// rule there, which the list's coordinates cannot hold, is left on the page unlisted.
TEST(RuleLines, ComponentsPastSixteenBitRowsAreErasedWhereTheyLie)
{
    Page p(33000, 4);
    p.rect(2, 20, 32800, 32802); // 18 wide: erased
    p.rect(0, 32, 32900, 32901); // 32 wide: a rule for the judge below
    const auto rule_at_32 = [](void*, int x0, int x1, int, int, int) { return x1 - x0 >= 32 ? 0 : 1; };
    BarlineList bars;
    ASSERT_EQ(vek_li_boxes(nullptr, p.px.data(), p.bpl, 0, 32, 0, p.rows, 0, rule_at_32, nullptr, bars), 0);
    EXPECT_FALSE(p.get(10, 32800));
    EXPECT_EQ(p.black(), 32);
    EXPECT_TRUE(p.get(10, 32900));
    EXPECT_EQ(bars.count, 0);
}

TEST(RuleLines, TouchingCharacterJoinsTheRule)
{
    Page p(40, 32);
    p.rect(10, 150, 20, 22);
    p.rect(60, 64, 10, 20); // a stem resting on the rule
    BarlineList bars;
    ASSERT_EQ(vek_li_boxes(nullptr, p.px.data(), p.bpl, 0, 256, 0, 40, 0, wide, nullptr, bars), 0);
    const auto v = all(bars);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].y0, 10);
    EXPECT_EQ(v[0].y1, 22);
}

TEST(RuleLines, TabsOfTheFirstRulesFound)
{
    Page p(60, 128); // 1024 columns
    for (int i = 0; i < 40; ++i)
        p.rect(10 + 25 * i, 12 + 25 * i, 5, 55);
    BarlineList bars;
    int len = 20;
    ASSERT_EQ(vek_li_boxes(nullptr, p.px.data(), p.bpl, 0, 1024, 0, 60, 0, fnct_barline_v, &len, bars), 0);
    ASSERT_EQ(bars.count, 40);
    unsigned short pos[40] = {};
    int count = -1;
    ASSERT_EQ(li_tabs_v(bars, 32, &count, pos), 0);
    ASSERT_EQ(count, 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(pos[i], 11 + 25 * i) << i;
    EXPECT_EQ(li_tabs_v(bars, 0, &count, pos), -1);
    EXPECT_EQ(count, 0);
    BarlineList copy;
    ASSERT_EQ(li_barline_add(nullptr, copy, bars), 0);
    int n = 0, x0, x1, y0, y1;
    li_nb_barlines(copy, &n);
    EXPECT_EQ(n, 40);
    ASSERT_EQ(li_get_barline(copy, copy.first, &x0, &x1, &y0, &y1), 0);
    EXPECT_EQ(x0, bars[bars.first].x0);
    EXPECT_EQ(li_get_barline(copy, 999, &x0, &x1, &y0, &y1), -1);
}

TEST(RuleRemoval, VerticalRuleGoesAndTheCrossingStrokeStays)
{
    Page p(520, 16);
    p.rect(60, 63, 10, 510);  // the rule, 500 x 3
    p.rect(52, 72, 200, 203); // a character stroke across it
    BarlineList bars;
    ASSERT_EQ(remove_line_v(nullptr, p.px.data(), p.rows, 128, p.bpl, 119, 48, 2, 1, 16, bars), 0);
    EXPECT_EQ(bars.count, 1);
    EXPECT_FALSE(p.get(61, 100));
    EXPECT_FALSE(p.get(61, 400));
    for (int x = 52; x < 72; ++x)
        EXPECT_TRUE(p.get(x, 201)) << x;
}

TEST(RuleRemoval, LengthLimitAndCleanPage)
{
    for (int height : {119, 120}) {
        Page p(200, 8);
        p.rect(20, 23, 40, 40 + height);
        BarlineList bars;
        ASSERT_EQ(remove_line_v(nullptr, p.px.data(), p.rows, 64, p.bpl, 119, 48, 2, 1, 16, bars), 0);
        EXPECT_EQ(bars.count, height > 119 ? 1 : 0) << height;
        EXPECT_EQ(p.get(21, 100), height <= 119) << height;
    }
    Page text(60, 8);
    for (int i = 0; i < 6; ++i)
        text.rect(4 + 10 * i, 10 + 10 * i, 20, 35);
    const auto before = text.px;
    BarlineList bars;
    ASSERT_EQ(remove_line_h(nullptr, text.px.data(), text.rows, 64, text.bpl, 100, 48, 2, 1, 16, bars), 0);
    EXPECT_EQ(text.px, before);
    EXPECT_EQ(bars.count, 0);
}

TEST(Underlines, CoveredColumnsCountedOnce)
{
    Page src(20, 32), dst(20, 32);
    src.rect(0, 256, 15, 17); // an underline along the whole strip
    src.rect(30, 40, 2, 14);  // a letter above it
    EXPECT_EQ(vek_gr_extract_underline(nullptr, 0, 0, 100, 50, 48, 2, src.px.data(), dst.px.data(), 20, 32, 0, 256), 256);
    EXPECT_TRUE(dst.get(100, 15));
    Page two(20, 32), out(20, 32);
    two.rect(10, 150, 5, 6);
    two.rect(120, 240, 12, 13); // overlapping columns 120..149
    EXPECT_EQ(vek_extract_underline(0, 0, 100, 50, 48, 2, two.px.data(), out.px.data(), 20, 32, 0, 256), 230);
    EXPECT_EQ(vek_extract_underline(0, 0, 100, 50, 48, 2, nullptr, out.px.data(), 20, 32, 0, 256), -1);
}

} // namespace
