// Solution lists: merging, look-alike readings, switching and removing readings.
#include "al_solutions.h"

#include <gtest/gtest.h>

using Readings = al::stt_alblob;

namespace {

Readings list_of(std::initializer_list<std::pair<std::u16string, int>> readings)
{
    Readings l;
    for (const auto& [t, w] : readings)
        EXPECT_TRUE(al::append_reading(l, t, w, 12 * int(t.size()), 20));
    return l;
}

std::vector<std::pair<std::u16string, int>> readings(const Readings& l)
{
    std::vector<std::pair<std::u16string, int>> out;
    for (int k = 0; k < l.nb_sol; ++k)
        out.emplace_back(l.solution(k), l.sol_weight[k]);
    return out;
}

using R = std::vector<std::pair<std::u16string, int>>;

} // namespace

TEST(SolutionLists, MergeKeepsTheLighterOfEqualTextsRanksAndCapsAtEight)
{
    struct Case {
        const char* what;
        Readings a, b;
        R expected;
    };
    const std::vector<Case> cases{
        {"equal weights: the first list's", list_of({{u"a", 40}}), list_of({{u"a", 40}}), R{{u"a", 40}}},
        {"the lighter of two equal texts", list_of({{u"a", 60}, {u"o", 10}}), list_of({{u"a", 20}}),
         R{{u"o", 10}, {u"a", 20}}},
        {"an empty list re-ranks and drops 255", list_of({{u"x", 90}, {u"y", 30}, {u"z", 255}}), Readings{},
         R{{u"y", 30}, {u"x", 90}}},
        {"nine readings: the ninth dropped",
         list_of({{u"a", 1}, {u"b", 2}, {u"c", 3}, {u"d", 4}, {u"e", 5}}),
         list_of({{u"f", 6}, {u"g", 7}, {u"h", 8}, {u"i", 9}}),
         R{{u"a", 1}, {u"b", 2}, {u"c", 3}, {u"d", 4}, {u"e", 5}, {u"f", 6}, {u"g", 7}, {u"h", 8}}},
        {"texts past 64 code units cut the list",
         list_of({{std::u16string(30, u'a'), 1}, {std::u16string(30, u'b'), 2}}), list_of({{u"cccc", 3}}),
         R{{std::u16string(30, u'a'), 1}, {std::u16string(30, u'b'), 2}}},
    };
    for (Case c : cases) {
        Readings out;
        al::aladdsol(c.a, c.b, out);
        EXPECT_EQ(readings(out), c.expected) << c.what;
    }
    // A first text that is empty makes a list count as empty.
    Readings blank = list_of({{u"q", 5}});
    blank.text[0] = 0;
    Readings other = list_of({{u"r", 9}}), out;
    al::aladdsol(blank, other, out);
    EXPECT_EQ(readings(out), (R{{u"r", 9}}));
}

TEST(SolutionLists, LookAlikeReadings)
{
    struct Case {
        const char* what;
        R start;
        std::u16string from, to;
        int penalty;
        R expected;
    };
    const std::vector<Case> cases{
        {"e for c, 2 heavier, at its rank", R{{u"c", 10}, {u"o", 11}, {u"a", 30}}, u"c", u"e", 2,
         R{{u"c", 10}, {u"o", 11}, {u"e", 12}, {u"a", 30}}},
        {"the reading itself penalised and re-ranked", R{{u"c", 10}, {u"o", 20}}, u"c", u"c", 16,
         R{{u"o", 20}, {u"c", 26}}},
        {"an existing look-alike lowered to the reading + penalty", R{{u"l", 10}, {u"1", 90}}, u"l", u"1", 16,
         R{{u"l", 10}, {u"1", 26}}},
        {"no such reading: nothing", R{{u"o", 10}}, u"c", u"e", 2, R{{u"o", 10}}},
    };
    for (const Case& c : cases) {
        Readings l;
        for (const auto& [t, w] : c.start)
            al::append_reading(l, t, w, 10, 20);
        al::vek_al_addamb1(l, c.from, c.to, c.penalty);
        EXPECT_EQ(readings(l), c.expected) << c.what;
    }
}

TEST(SolutionLists, SwitchAndRemove)
{
    Readings l = list_of({{u"]", 30}, {u"l", 30}, {u"1", 40}});
    al::vek_al_switch_sameweight(l, u"]", u"l");
    EXPECT_EQ(readings(l), (R{{u"l", 30}, {u"]", 30}, {u"1", 40}}));
    Readings heavier = list_of({{u"]", 30}, {u"l", 31}});
    al::vek_al_switch_sameweight(heavier, u"]", u"l");
    EXPECT_EQ(readings(heavier), (R{{u"]", 30}, {u"l", 31}}));

    Readings r = list_of({{u"ab", 1}, {u"\u2022", 2}, {u"cd", 3}});
    al::vek_al_remove_sol(r, u"\u2022");
    EXPECT_EQ(readings(r), (R{{u"ab", 1}, {u"cd", 3}}));
    al::vek_al_remove_sol(r, u"ab");
    al::vek_al_remove_sol(r, u"cd");
    EXPECT_EQ(r.nb_sol, 0);
    EXPECT_EQ(r.sol_weight[0], 255);
}
