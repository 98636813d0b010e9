#include "leaders.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Rect {
    int x0, y0, x1, y1; // inclusive
};

common::BasicImage page_with(const std::vector<Rect>& rects, int w = 900, int h = 120)
{
    common::BasicImage img(common::ImageSize{w, h}, common::IMAGE_TYPE_BINARY, 300, 300);
    for (const Rect& r : rects)
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                img.set_pixel(x, y, 1);
    return img;
}

// The line's rows are 20..59 (40 pixels: ascenders from 20, the baseline at 50, descenders to
// 59). Letters are 16 pixels wide; a full stop is 5 x 5 on the baseline.
constexpr int TOP = 20, BASE = 50, BOTTOM = 59;

void letters(std::vector<Rect>& r, int from, int count)
{
    for (int i = 0; i < count; ++i)
        r.push_back({from + 20 * i, TOP + 10, from + 20 * i + 15, BASE});
}

void dots(std::vector<Rect>& r, int from, int count, int pitch, int size = 5, int base = BASE)
{
    for (int i = 0; i < count; ++i)
        r.push_back({from + pitch * i, base - size + 1, from + pitch * i + size - 1, base});
}

struct Case {
    const char* name;
    std::vector<Rect> ink;
    std::vector<ocr_rnn::LeaderRun> expected;
};

std::vector<Case> cases()
{
    std::vector<Case> c;
    {
        Case k{"words, a leader of twelve dots, a number", {}, {{300, 300 + 11 * 12 + 4, 12}}};
        letters(k.ink, 100, 8);
        dots(k.ink, 300, 12, 12);
        letters(k.ink, 460, 2);
        c.push_back(k);
    }
    {
        Case k{"spaced dots (one a line height apart at most)", {}, {{300, 300 + 7 * 38 + 4, 8}}};
        letters(k.ink, 100, 8);
        dots(k.ink, 300, 8, 38);
        c.push_back(k);
    }
    {
        Case k{"a copied page: specks above the dots and a pair of dots run together", {}, {}};
        letters(k.ink, 100, 8);
        dots(k.ink, 300, 6, 12);
        k.ink.push_back({372, BASE - 4, 372 + 4 + 12, BASE}); // two dots joined
        dots(k.ink, 396, 6, 12);
        k.ink.push_back({318, TOP + 5, 319, TOP + 6}); // specks
        k.ink.push_back({402, TOP + 22, 402, TOP + 22});
        k.expected = {{300, 396 + 5 * 12 + 4, 12}};
        c.push_back(k);
    }
    {
        Case k{"two leaders on one line", {}, {{200, 200 + 9 * 12 + 4, 10}, {480, 480 + 9 * 12 + 4, 10}}};
        letters(k.ink, 20, 8);
        dots(k.ink, 200, 10, 12);
        letters(k.ink, 330, 6);
        dots(k.ink, 480, 10, 12);
        letters(k.ink, 610, 2);
        c.push_back(k);
    }
    {
        Case k{"an ellipsis of four stops is no leader", {}, {}};
        letters(k.ink, 100, 8);
        dots(k.ink, 300, 4, 12);
        c.push_back(k);
    }
    {
        Case k{"dots farther apart than a line height", {}, {}};
        letters(k.ink, 100, 4);
        dots(k.ink, 200, 8, 45);
        c.push_back(k);
    }
    {
        Case k{"dots over the line's middle (accents, i's dots) are no leader", {}, {}};
        dots(k.ink, 300, 10, 12, 5, TOP + 12);
        c.push_back(k);
    }
    {
        Case k{"a row of dashes is no row of dots", {}, {}};
        for (int i = 0; i < 10; ++i)
            k.ink.push_back({300 + 14 * i, 38, 300 + 14 * i + 9, 40});
        c.push_back(k);
    }
    {
        Case k{"dots of a rule broken by a letter make no leader of four", {}, {}};
        dots(k.ink, 300, 4, 12);
        letters(k.ink, 350, 1);
        dots(k.ink, 372, 4, 12);
        c.push_back(k);
    }
    return c;
}

std::string text(const std::vector<ocr_rnn::LeaderRun>& runs)
{
    std::ostringstream s;
    for (const auto& r : runs)
        s << '[' << r.x0 << ',' << r.x1 << ' ' << r.dots << ']';
    return s.str();
}

TEST(Leaders, RunsOfLikeDotsOnTheBaseline)
{
    for (const Case& c : cases()) {
        const common::BasicImage page = page_with(c.ink);
        const auto runs = ocr_rnn::leader_runs(page, {0, double(TOP), 900, double(BOTTOM + 1)});
        EXPECT_EQ(text(runs), text(c.expected)) << c.name;
    }
}

// A box at the paper's edge or beyond it is clipped, not read out of the picture.
TEST(Leaders, BoxesBeyondThePaper)
{
    std::vector<Rect> ink;
    dots(ink, 840, 5, 12);
    const common::BasicImage page = page_with(ink);
    EXPECT_EQ(text(ocr_rnn::leader_runs(page, {800, double(TOP), 2000, double(BOTTOM + 1)})), "[840,892 5]");
    EXPECT_TRUE(ocr_rnn::leader_runs(page, {-50, -30, 5, 1}).empty());
    EXPECT_TRUE(ocr_rnn::leader_runs(page, {1000, 200, 1200, 260}).empty());
}

} // namespace
