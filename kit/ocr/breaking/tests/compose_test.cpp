// Composing tests of broken characters on hand-made graphs: pieces with their readings and
// boxes after consecutive breaks.
#include "al_graph.h"
#include "al_solutions.h"

#include <gtest/gtest.h>

namespace {

struct Piece {
    std::vector<std::u16string> reads;
    int x0, x1, top, bottom;
};

// Breaks around the pieces (one more than pieces), each piece the first part of its break.
struct Graph {
    al::BreakPool breaks;
    al::PartPool parts;
    int first = -1;

    explicit Graph(const std::vector<Piece>& pieces)
    {
        int previous = -1;
        for (size_t i = 0; i <= pieces.size(); ++i) {
            const int b = breaks.alloc();
            al::stt_albreak& B = breaks[b];
            B.x_left = int16_t(i == 0 ? pieces[0].x0 : pieces[i - 1].x1);
            B.x_right = int16_t(i == pieces.size() ? pieces.back().x1 : pieces[i].x0);
            B.gap = int16_t(B.x_right - B.x_left);
            if (first < 0)
                first = b;
            if (previous >= 0) {
                const Piece& P = pieces[i - 1];
                const int p = al::fresh_part(parts, previous, b);
                parts[p].top = int16_t(P.top), parts[p].bottom = int16_t(P.bottom);
                int w = 0;
                for (const auto& t : P.reads)
                    al::append_reading(parts[p].sols, t, 10 + 10 * w++, P.x1 - P.x0, P.bottom - P.top);
                parts[p].weight = parts[p].sols.sol_weight[0];
                breaks[previous].first_part = p;
                breaks[previous].nb_parts = 1;
            }
            previous = b;
        }
    }
};

} // namespace

TEST(Composing, TwoPieces)
{
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
        int expected;
    };
    const std::vector<Case> cases{
        {"a colon: two dots one above the other", {{{u"."}, 10, 14, 10, 14}, {{u"."}, 10, 14, 24, 28}}, 0},
        {"a colon read lower dot first", {{{u"."}, 10, 14, 24, 28}, {{u"."}, 11, 14, 10, 14}}, 1},
        {"two dots side by side", {{{u"."}, 10, 14, 24, 28}, {{u"."}, 30, 34, 24, 28}}, 0},
        {"an i: stroke with the dot above, overlapping", {{{u"l", u"I"}, 10, 14, 10, 30}, {{u"."}, 10, 14, 2, 6}}, 1},
        {"a stroke with a dot beside it", {{{u"l"}, 10, 14, 10, 30}, {{u"."}, 15, 19, 26, 30}}, 0},
        {"N and a raised o: numero sign", {{{u"N"}, 0, 20, 0, 30}, {{u"o"}, 21, 30, 0, 12}}, 1},
        {"o and /o: a percent sign", {{{u"o"}, 0, 10, 0, 10}, {{u"/o"}, 10, 30, 0, 30}}, 1},
    };
    for (const Case& c : cases) {
        Graph g(c.pieces);
        EXPECT_EQ(al::vek_al_compos2(nullptr, g.breaks, g.first, g.parts), c.expected) << c.what;
    }
    Graph one({{{u"x"}, 0, 10, 0, 10}});
    EXPECT_EQ(al::vek_al_compos2(nullptr, one.breaks, one.first, one.parts), -1) << "a break the test needs is missing";
}

TEST(Composing, ThreePiecesAndTheCharsetDecides)
{
    // 1 / 4 with the slash's top level with the 1 and its bottom level with the 4.
    const std::vector<Piece> quarter{{{u"1"}, 0, 8, 0, 14}, {{u"/"}, 8, 20, 0, 30}, {{u"4"}, 20, 30, 16, 30}};
    Graph g(quarter);
    EXPECT_EQ(al::vek_al_compos3(nullptr, g.breaks, g.first, g.parts), 1);
    std::vector<uint8_t> noFractions(10144, 1);
    noFractions[0xBC] = noFractions[0xBD] = noFractions[0xBE] = 0;
    EXPECT_EQ(al::vek_al_compos3(noFractions.data(), g.breaks, g.first, g.parts), 0);
    Graph level({{{u"1"}, 0, 8, 0, 30}, {{u"/"}, 8, 20, 0, 30}, {{u"4"}, 20, 30, 0, 30}});
    EXPECT_EQ(al::vek_al_compos3(nullptr, level.breaks, level.first, level.parts), 0);
}

TEST(Composing, QuotesAndTradeMarkOverABreak)
{
    // Two apostrophes of one extent after a period: a part reading '' with the text '.
    Graph q({{{u"."}, 0, 4, 26, 30}, {{u"'"}, 6, 9, 0, 8}, {{u"'"}, 11, 14, 0, 8}});
    const int b = q.breaks.next(q.first);
    ASSERT_EQ(al::vek_al_compos(nullptr, q.breaks, b, q.parts), 1);
    const int made = q.parts[q.breaks[b].first_part].next_part;
    ASSERT_GE(made, 0);
    EXPECT_EQ(q.parts[made].sols.solution(0), u"''");
    EXPECT_EQ(q.parts[made].text[0], u'\'');
    EXPECT_EQ(q.breaks[b].nb_parts, 2);

    Graph tm({{{u"T"}, 0, 10, 0, 12}, {{u"M"}, 11, 24, 0, 12}});
    ASSERT_EQ(al::vek_al_compos(nullptr, tm.breaks, tm.first, tm.parts), 1);
    EXPECT_EQ(tm.parts[tm.parts[tm.breaks[tm.first].first_part].next_part].sols.solution(0), u"\u2122");
    // T and M read only as second choices: no trade mark.
    Graph second({{{u"I", u"T"}, 0, 10, 0, 12}, {{u"N", u"M"}, 11, 24, 0, 12}});
    EXPECT_EQ(al::vek_al_compos(nullptr, second.breaks, second.first, second.parts), 0);
}

TEST(Composing, YeruAndGreekCapitalsWithTonos)
{
    // A soft sign and a stroke of one height: the yeru, with the soft sign's weight.
    Graph yeru({{{u"\u044C", u"b"}, 0, 12, 10, 30}, {{u"I", u"l"}, 14, 18, 10, 30}});
    ASSERT_EQ(al::vek_al_compos(nullptr, yeru.breaks, yeru.first, yeru.parts), 1);
    const int y = yeru.parts[yeru.breaks[yeru.first].first_part].next_part;
    ASSERT_GE(y, 0);
    EXPECT_EQ(yeru.parts[y].sols.solution(0), u"\u044B");
    EXPECT_EQ(yeru.parts[y].sols.sol_weight[0], 10);
    EXPECT_EQ(yeru.parts[y].text[0], u'\u044B');
    // Without the small yeru in the character set the capital is composed.
    std::vector<uint8_t> capitalOnly(10144, 1);
    capitalOnly[0x044B] = 0;
    Graph again({{{u"\u044C"}, 0, 12, 10, 30}, {{u"I"}, 14, 18, 10, 30}});
    ASSERT_EQ(al::vek_al_compos(capitalOnly.data(), again.breaks, again.first, again.parts), 1);
    EXPECT_EQ(again.parts[again.parts[again.breaks[again.first].first_part].next_part].sols.solution(0), u"\u042B");
    // The stroke far below the soft sign's bottom: no yeru.
    Graph apart({{{u"\u044C"}, 0, 12, 10, 30}, {{u"I"}, 14, 18, 18, 38}});
    EXPECT_EQ(al::vek_al_compos(nullptr, apart.breaks, apart.first, apart.parts), 0);

    // An apostrophe high before a capital: the capital with tonos, every base reading in table
    // order (alpha before omicron).
    Graph tonos({{{u"'"}, 0, 4, 10, 18}, {{u"A", u"O"}, 6, 26, 10, 40}});
    ASSERT_EQ(al::vek_al_compos(nullptr, tonos.breaks, tonos.first, tonos.parts), 1);
    const int t = tonos.parts[tonos.breaks[tonos.first].first_part].next_part;
    ASSERT_GE(t, 0);
    const al::stt_alblob& s = tonos.parts[t].sols;
    ASSERT_EQ(s.nb_sol, 2);
    EXPECT_EQ(s.solution(0), u"\u0386");
    EXPECT_EQ(s.solution(1), u"\u038C");
    EXPECT_EQ(s.sol_weight[1], 20);
    EXPECT_EQ(s.sol_height[0], 30);
    EXPECT_EQ(tonos.parts[t].text[0], u'\u0386');
    // An apostrophe as low as the capital's middle is no tonos.
    Graph low({{{u"'"}, 0, 4, 26, 34}, {{u"A"}, 6, 26, 10, 40}});
    EXPECT_EQ(al::vek_al_compos(nullptr, low.breaks, low.first, low.parts), 0);
}
