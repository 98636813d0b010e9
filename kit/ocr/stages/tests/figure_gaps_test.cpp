// A stroke after a number's figures: a one of the number at its tabular advance, or a unit's l a
// word space on. Boxes as a proportional face sets them: figures of one advance, a one's ink
// narrow in the middle of its own.
#include "figure_gaps.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace
{

sblob box(char16_t c, int x0, int x1)
{
    sblob b;
    b.rect.x0 = int16_t(x0), b.rect.x1 = int16_t(x1), b.rect.y0 = 0, b.rect.y1 = 30;
    b.alternatives[0] = c;
    return b;
}

struct Case {
    const char* what;
    std::vector<sblob> number;
    sblob stroke;
    int letterGap;
    bool apart;
};

TEST(FigureGaps, AStrokeIsSetApartOnlyWhereItsCentreStandsBeyondTheFiguresAdvance)
{
    // Figures of advance 20, ink 18 (x0 = 20 k + 1); a one's ink of 6 at its advance's middle.
    const auto figure = [](char16_t c, int k) { return box(c, 20 * k + 1, 20 * k + 19); };
    const auto one = [](int k, int shift) { return box(u'1', 20 * k + 7 + shift, 20 * k + 13 + shift); };
    const std::vector<sblob> twoFigures = { figure(u'1', 0), figure(u'6', 1) };
    const std::vector<sblob> decimal = { figure(u'1', 0), figure(u'6', 1), box(u',', 41, 47), box(u'8', 49, 67) };
    const Case cases[] = {
        // A one at its advance: its gap is its side bearings, wide, but its centre one advance on.
        { "one of the number", twoFigures, one(2, 0), 2, false },
        { "one after a comma", decimal, one(3, 8), 2, false },
        // The litre's l a word space (a quarter advance and more) on.
        { "l a space on", twoFigures, one(2, 6), 2, true },
        { "l after a decimal", decimal, box(u'1', 79, 86), 2, true },
        // A word space's step, but a gap no wider than the number's own gaps: no space.
        { "gap as the letters'", twoFigures, one(2, 6), 8, false },
        // One figure alone measures no advance; a last figure that is a one neither.
        { "one figure", { figure(u'8', 0) }, one(1, 8), 2, false },
        { "after a one", { figure(u'6', 0), figure(u'1', 1) }, one(2, 8), 2, false },
    };
    for (const Case& c : cases) {
        std::vector<const sblob*> run;
        for (const sblob& b : c.number)
            run.push_back(&b);
        EXPECT_EQ(vek_stroke_apart_from_figures(run, c.stroke, c.letterGap), c.apart) << c.what;
    }
    EXPECT_FALSE(vek_stroke_apart_from_figures({}, one(2, 8), 2));
}

TEST(FigureGaps, GroupsOfFiguresStandApartByTheStepBetweenTheirCentres)
{
    // "4881 1255" in figures of advance 20 with a word space of 6: a one's ink is 6 wide in the
    // middle of its advance, so the gap between the two ones is 20 though the groups' space is 6.
    std::vector<sblob> line;
    const char16_t* text = u"4881_1255";
    for (int k = 0, x = 0; text[k]; ++k, x += 20) {
        if (text[k] == u'_') {
            x -= 14; // the space
            continue;
        }
        line.push_back(text[k] == u'1' ? box(u'1', x + 7, x + 13) : box(text[k], x + 1, x + 19));
    }
    std::vector<const sblob*> chain;
    for (const sblob& b : line)
        chain.push_back(&b);
    const int step2 = vek_figure_step2(chain);
    EXPECT_EQ(step2, 40);
    for (size_t k = 1; k < line.size(); ++k)
        EXPECT_EQ(vek_figures_apart(line[k - 1], line[k], step2), k == 4) << k;
    // Too few figures give no step; a mark between figures is no pair of them.
    EXPECT_EQ(vek_figure_step2({ chain[0], chain[1], chain[2] }), 0);
    const sblob comma = box(u',', 80, 84);
    EXPECT_FALSE(vek_figures_apart(line[3], comma, step2));
    EXPECT_FALSE(vek_figures_apart(line[3], line[4], 0));
}

TEST(FigureGaps, AFigureIsSetCloseWhereTheGapToItsAdvanceIsAQuarterAdvanceAtMost)
{
    // Figures of advance 20 (a step of 40 doubled); a one's ink 6 wide in the middle of its
    // advance, which starts `space` after the ink before it ends at 18.
    const sblob capital = box(u'E', 0, 18), figure = box(u'3', 1, 18);
    const auto one = [](char16_t c, int space) { return box(c, 19 + space + 7, 19 + space + 13); };
    const struct {
        const char* what;
        sblob before, after;
        bool close;
    } cases[] = {
        { "FILE1", capital, one(u'1', 0), true },
        { "a bearing's width more", capital, one(u'1', 3), true },
        { "FILE 1, a word space", capital, one(u'1', 8), false },
        { "4431 with its one read as an l", figure, one(u'l', 0), true },
        { "443 l, a word space", figure, one(u'l', 8), false },
        { "an l after a letter is a letter", capital, one(u'l', 0), false },
        { "two letters", capital, box(u'a', 20, 36), false },
        // After a figure, the other's ink measured from the figure's advance, which ends at 39.
        { "1. with the one's side bearing", one(u'1', 0), box(u'.', 40, 44), true },
        { "1 ., a word space", one(u'1', 0), box(u'.', 48, 52), false },
        { "1Oe", one(u'1', 0), box(u'O', 41, 58), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(vek_figure_set_close(c.before, c.after, 40), c.close) << c.what;
    EXPECT_FALSE(vek_figure_set_close(capital, one(u'1', 0), 0));
    EXPECT_FALSE(vek_figure_set_close(capital, box(u'1', 10, 16), 40)); // overlapping ink
}

} // namespace
