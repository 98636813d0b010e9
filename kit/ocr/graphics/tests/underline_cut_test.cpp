#include "underline_cut.h"

#include "fake_components.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

struct Settings300 {
    stt_segmset settings{};
    stt_param param{};
    Settings300()
    {
        settings.resolution = 300;
        settings.large_scale = 128; // the shortest line
        param.settings = &settings;
    }
};

// Draws in text coordinates: along the text and across it; a vertical scene is the transpose.
struct Scene {
    fake::Page pg;
    bool vertical;
    explicit Scene(bool v) : pg(v ? 160 : 600, v ? 600 : 160), vertical(v) {}
    void fill(int a0, int a1, int c0, int c1)
    {
        if (vertical)
            pg.fill(c0, c1, a0, a1);
        else
            pg.fill(a0, a1, c0, c1);
    }
    // Five letters 20 wide standing on a line 3 thick; letters 1 and 3 cross it with descenders.
    void underlined_word()
    {
        for (int i = 0; i < 5; ++i)
            fill(100 + 40 * i, 120 + 40 * i, 40, (i == 1 || i == 3) ? 100 : 82);
        fill(95, 305, 82, 85);
    }
};

std::map<int, int> kinds(const CBoxList& boxes)
{
    std::map<int, int> n;
    for (int k = boxes.first; k >= 0; k = boxes.next(k))
        ++n[boxes[k].kind];
    return n;
}

class UnderlineCut : public ::testing::TestWithParam<bool> {};

TEST_P(UnderlineCut, WordWithDescendersCrossingItsLine)
{
    const bool vertical = GetParam();
    fake::Stages stages;
    Settings300 run;
    Scene sc(vertical);
    sc.underlined_word();
    sc.fill(400, 420, 40, 82); // a letter of its own elsewhere: left alone
    CBoxList boxes;
    ASSERT_EQ(fake::boxes_rect(nullptr, &run.param, 0, 0, sc.pg.im->data, sc.pg.im->bytes_per_row, 0,
                               sc.pg.im->width, 0, sc.pg.im->height, boxes, nullptr),
              0);
    ASSERT_EQ(boxes.count, 2);
    ASSERT_EQ(vek_gr_underline(nullptr, &run.param, 0, vertical ? 1 : 0, sc.pg.im, boxes), 0);

    auto n = kinds(boxes);
    EXPECT_EQ(n[BOX_TEXT], 1);       // the lone letter
    EXPECT_EQ(n[BOX_CUT_TEXT], 5);   // one piece per letter, descenders joined
    EXPECT_EQ(n[BOX_SUPERSEDED], 7); // five tops and two descender tails
    EXPECT_EQ(n[BOX_UNDERLINE], 5);
    for (int k = boxes.first; k >= 0; k = boxes.next(k)) {
        const stt_cbox& b = boxes[k];
        const int a0 = vertical ? b.y0 : b.x0, a1 = vertical ? b.y1 : b.x1;
        if (b.kind == BOX_CUT_TEXT) {
            EXPECT_EQ(a1 - a0, 20);
            ASSERT_TRUE(boxes.live(b.unext));
            EXPECT_EQ(boxes[b.unext].kind, BOX_UNDERLINE);
            EXPECT_EQ(boxes[b.unext].ulink, k);
        }
        if (b.kind == BOX_UNDERLINE) {
            ASSERT_TRUE(boxes.live(b.ulink));
            const stt_cbox& t = boxes[b.ulink];
            EXPECT_EQ(vertical ? t.y0 : t.x0, a0); // under its own letter
        }
        if (boxes.next(k) >= 0) {
            EXPECT_GE(b.y1, boxes[boxes.next(k)].y1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Orientations, UnderlineCut, ::testing::Values(false, true),
                         [](const auto& i) { return std::string(i.param ? "vertical" : "horizontal"); });

TEST(UnderlineCut, BareRuleDisappears)
{
    fake::Stages stages;
    Settings300 run;
    Scene sc(false);
    sc.fill(100, 400, 20, 24);
    CBoxList boxes;
    ASSERT_EQ(fake::boxes_rect(nullptr, &run.param, 0, 0, sc.pg.im->data, sc.pg.im->bytes_per_row, 0, 600, 0, 160,
                               boxes, nullptr),
              0);
    ASSERT_EQ(boxes.count, 1);
    ASSERT_EQ(vek_gr_underline(nullptr, &run.param, 0, 0, sc.pg.im, boxes), 0);
    EXPECT_EQ(boxes.count, 0);
}

TEST(UnderlineCut, ShortLineUnderALongBoxIsLeftAlone)
{
    fake::Stages stages;
    Settings300 run;
    Scene sc(false);
    for (int i = 0; i < 5; ++i)
        sc.fill(100 + 40 * i, 120 + 40 * i, 40, 82);
    sc.fill(95, 235, 82, 85); // under three of the five letters
    CBoxList out;
    EXPECT_EQ(vek_gr_underline_detect(nullptr, &run.param, 0, 0, 128, 64, sc.pg.im->data, sc.pg.im->bytes_per_row, 95,
                                      300, 40, 85, out),
              0);
    EXPECT_EQ(out.count, 0);
}

TEST(UnderlineCut, LettersNotTouchingTheLineAreNotDuplicated)
{
    fake::Stages stages;
    Settings300 run;
    Scene sc(false);
    sc.underlined_word();
    sc.fill(300, 304, 60, 70); // inside the box's rectangle, clear of the line
    CBoxList out;
    ASSERT_EQ(vek_gr_underline_detect(nullptr, &run.param, 0, 0, 128, 64, sc.pg.im->data, sc.pg.im->bytes_per_row, 95,
                                      305, 40, 100, out),
              1);
    auto n = kinds(out);
    EXPECT_EQ(n[BOX_SUPERSEDED], 7);
    EXPECT_EQ(n[BOX_CUT_TEXT], 5);
    for (int k = out.first; k >= 0; k = out.next(k))
        EXPECT_NE(out[k].x0, 300);
    // The page is read, never written.
    EXPECT_TRUE(sc.pg.im->data[size_t(60) * sc.pg.im->bytes_per_row + 300 / 8] & (0x80 >> (300 % 8)));
}

TEST(UnderlineCut, NeighboursSharingTheEndBytesStayOut)
{
    fake::Stages stages;
    Settings300 run;
    Scene sc(false);
    sc.underlined_word();
    sc.fill(90, 93, 40, 100); // a stroke left of the box, in its first byte
    CBoxList out;
    ASSERT_EQ(vek_gr_underline_detect(nullptr, &run.param, 0, 0, 128, 64, sc.pg.im->data, sc.pg.im->bytes_per_row, 95,
                                      305, 40, 100, out),
              1);
    for (int k = out.first; k >= 0; k = out.next(k))
        EXPECT_GE(out[k].x0, 95);
}

// Letters standing on a fill-in line 3 thick (rows 82-84), their lowest rows on it: the line's
// rows go, the letters keep what lies above them whole, an L its foot and a u its bowl.
TEST(UnderlineCut, LettersStandingOnTheLineKeepTheirFeet)
{
    struct Shape {
        int x0, x1, y0, y1;
    };
    struct Case {
        const char* name;
        std::vector<Shape> ink;  // besides the line
        std::vector<int> widths; // of the cut text pieces, left to right
    };
    // An L: a stem and a foot 2 rows thick on the line. A u: two stems joined by a bowl 2 rows thick.
    const auto L = [](int x) { return std::vector<Shape>{{x, x + 4, 40, 82}, {x, x + 20, 80, 82}}; };
    const auto u = [](int x) { return std::vector<Shape>{{x, x + 4, 56, 82}, {x + 16, x + 20, 56, 82}, {x, x + 20, 80, 82}}; };
    const auto joined = [](std::initializer_list<std::vector<Shape>> parts) {
        std::vector<Shape> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Case cases[] = {
        {"an L then a u", joined({L(100), u(140)}), {20, 20}},
        {"a u between two blocks", joined({{{100, 120, 56, 82}}, u(140), {{180, 200, 56, 82}}}), {20, 20, 20}},
        {"two Ls", joined({L(100), L(200)}), {20, 20}},
    };
    for (const Case& c : cases) {
        fake::Stages stages;
        Settings300 run;
        Scene sc(false);
        for (const Shape& s : c.ink)
            sc.fill(s.x0, s.x1, s.y0, s.y1);
        sc.fill(95, 305, 82, 85);
        int top = 82;
        for (const Shape& s : c.ink)
            top = std::min(top, s.y0);
        CBoxList out;
        EXPECT_EQ(vek_gr_underline_detect(nullptr, &run.param, 0, 0, 128, 64, sc.pg.im->data,
                                          sc.pg.im->bytes_per_row, 95, 305, top, 85, out),
                  1)
            << c.name;
        std::vector<std::pair<int, int>> pieces;
        for (int k = out.first; k >= 0; k = out.next(k))
            if (out[k].kind == BOX_CUT_TEXT)
                pieces.emplace_back(out[k].x0, out[k].x1 - out[k].x0);
        std::sort(pieces.begin(), pieces.end());
        std::vector<int> widths;
        for (const auto& p : pieces)
            widths.push_back(p.second);
        EXPECT_EQ(widths, c.widths) << c.name;
    }
}

// A frame (rules 3 thick at rows 40-42 and 120-122, sides 3 wide at its ends) cut as a line: its
// sides, a grid's inner rule and the broken pieces of a worn side are no text; letters through its
// bottom rule or standing on its top, and thin letters that do not fill the frame, are; a letter on
// its top and one on its bottom in the same columns stay two.
TEST(UnderlineCut, AFramesUprightStrokesAreNoText)
{
    struct Shape {
        int x0, x1, y0, y1;
    };
    struct Case {
        const char* name;
        std::vector<Shape> sides;  // the frame's upright strokes
        std::vector<Shape> ink;    // besides the frame
        std::vector<int> widths;   // of the cut text pieces, left to right
        int underlines;            // pieces of the rules taken out of the letters crossing them
    };
    const std::vector<Shape> whole = {{95, 98, 40, 123}, {302, 305, 40, 123}};
    const Shape descender{150, 170, 90, 135}, above{200, 220, 10, 41};
    const Case cases[] = {
        {"a descender through the bottom rule", whole, {descender}, {20}, 1},
        {"a letter of the line above on the top rule", whole, {above}, {20}, 0},
        {"letters on the top rule and on the bottom rule, one over the other", whole, {above, {205, 225, 90, 121}},
         {20, 20}, 0},
        {"a grid's inner rule", {whole[0], whole[1], {220, 223, 40, 123}}, {descender}, {20}, 1},
        {"a worn side in pieces", {{95, 98, 40, 70}, {95, 98, 80, 100}, {96, 98, 106, 123}, whole[1]}, {descender},
         {20}, 1},
        {"a short thin letter on the bottom rule", whole, {descender, {250, 254, 90, 121}}, {20, 4}, 1},
        {"a thin letter through the bottom rule", whole, {descender, {250, 254, 60, 135}}, {20, 4}, 2},
        {"a thin letter on the top rule", whole, {descender, {250, 254, 10, 41}}, {20, 4}, 1},
    };
    for (const Case& c : cases) {
        fake::Stages stages;
        Settings300 run;
        Scene sc(false);
        sc.fill(95, 305, 40, 43), sc.fill(95, 305, 120, 123);
        int top = 40, bottom = 123;
        for (const auto* list : {&c.sides, &c.ink})
            for (const Shape& s : *list) {
                sc.fill(s.x0, s.x1, s.y0, s.y1);
                top = std::min(top, s.y0), bottom = std::max(bottom, s.y1);
            }
        CBoxList out;
        EXPECT_EQ(vek_gr_underline_detect(nullptr, &run.param, 0, 0, 128, 64, sc.pg.im->data,
                                          sc.pg.im->bytes_per_row, 95, 305, top, bottom, out),
                  1)
            << c.name;
        std::vector<std::pair<int, int>> pieces;
        for (int k = out.first; k >= 0; k = out.next(k))
            if (out[k].kind == BOX_CUT_TEXT)
                pieces.emplace_back(out[k].x0, out[k].x1 - out[k].x0);
        std::sort(pieces.begin(), pieces.end());
        std::vector<int> widths;
        for (const auto& p : pieces)
            widths.push_back(p.second);
        EXPECT_EQ(widths, c.widths) << c.name;
        EXPECT_EQ(kinds(out)[BOX_UNDERLINE], c.underlines) << c.name;
    }
}

TEST(UnderlineLink, WrongKindsAreRefused)
{
    CBoxList boxes;
    const int t = boxes.insert(-2), u = boxes.insert(-2), v = boxes.insert(-2);
    boxes[t] = stt_cbox{}, boxes[u] = stt_cbox{}, boxes[v] = stt_cbox{};
    boxes[t].kind = BOX_CUT_TEXT;
    boxes[u].kind = BOX_UNDERLINE;
    boxes[v].kind = BOX_UNDERLINE;
    EXPECT_EQ(vek_gr_add_ulink(boxes, u, t), -1);
    EXPECT_EQ(boxes[t].unext, -1);
    EXPECT_EQ(boxes[u].ulink, -1);
    ASSERT_EQ(vek_gr_add_ulink(boxes, t, u), 0);
    ASSERT_EQ(vek_gr_add_ulink(boxes, t, v), 0);
    ASSERT_EQ(vek_gr_add_ulink(boxes, t, u), 0); // already in the chain: the chain stays whole
    EXPECT_EQ(boxes[t].unext, u);
    EXPECT_EQ(boxes[u].unext, v);
    EXPECT_EQ(boxes[v].unext, -1);
    EXPECT_EQ(boxes[v].ulink, t);
}

} // namespace
