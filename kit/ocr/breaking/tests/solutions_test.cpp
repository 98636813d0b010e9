// Solution lists: merging, look-alike readings, switching and removing readings.
#include "al_solutions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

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

namespace reference
{

// The merge as first written: texts compared as strings, pair by pair.
void aladdsol(Readings& a, Readings& b, Readings& out)
{
    const int na = al::empty_list(a) ? 0 : std::min(a.nb_sol, al::MAX_SOL);
    const int nb = al::empty_list(b) ? 0 : std::min(b.nb_sol, al::MAX_SOL);
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
            if (a.solution(i) == b.solution(j)) {
                if (a.sol_weight[i] <= b.sol_weight[j])
                    b.sol_weight[j] = al::NO_READING;
                else
                    a.sol_weight[i] = al::NO_READING;
            }
    std::vector<std::pair<int, int>> entries; // weight, place
    for (int i = 0; i < na; ++i)
        entries.emplace_back(a.sol_weight[i], i);
    for (int j = 0; j < nb; ++j)
        entries.emplace_back(b.sol_weight[j], na + j);
    std::sort(entries.begin(), entries.end());
    entries.resize(std::min<size_t>(entries.size(), al::MAX_SOL));
    while (!entries.empty() && entries.back().first > al::NO_READING - 1)
        entries.pop_back();
    Readings w = out;
    std::fill(std::begin(w.text), std::end(w.text), 0);
    std::fill(std::begin(w.sol_weight), std::end(w.sol_weight), al::NO_READING);
    int used = 0, n = 0;
    for (const auto& [weight, place] : entries) {
        const Readings& from = place < na ? a : b;
        const int k = place < na ? place : place - na;
        const int at = from.sol_text[k];
        if (at < 0 || at >= al::SOL_TEXT)
            break;
        int len = 0;
        while (at + len < al::SOL_TEXT && from.text[at + len])
            ++len;
        if (used + len > al::SOL_TEXT - 1)
            break;
        for (int c = 0; c < len; ++c) {
            w.text[used + c] = from.text[at + c];
            w.ch_x[used + c] = from.ch_x[at + c], w.ch_w[used + c] = from.ch_w[at + c];
            w.ch_top[used + c] = from.ch_top[at + c], w.ch_bottom[used + c] = from.ch_bottom[at + c];
        }
        w.text[used + len] = 0;
        w.ch_x[used + len] = 0, w.ch_w[used + len] = 0, w.ch_top[used + len] = 0, w.ch_bottom[used + len] = 0;
        w.sol_text[n] = used;
        w.sol_weight[n] = from.sol_weight[k], w.sol_italic[n] = from.sol_italic[k], w.sol_aux[n] = from.sol_aux[k];
        w.sol_height[n] = from.sol_height[k], w.sol_flag[n] = from.sol_flag[k];
        w.sol_dy_top[n] = from.sol_dy_top[k], w.sol_dy_bottom[n] = from.sol_dy_bottom[k];
        used += len + 1;
        ++n;
    }
    w.nb_sol = n;
    if (n == 0)
        w.sol_weight[0] = al::NO_READING;
    out = w;
}

} // namespace reference

namespace
{

bool same(const Readings& x, const Readings& y)
{
    const auto eq = [](const auto& p, const auto& q) { return std::equal(std::begin(p), std::end(p), std::begin(q)); };
    return x.nb_sol == y.nb_sol && eq(x.text, y.text) && eq(x.ch_x, y.ch_x) && eq(x.ch_w, y.ch_w)
        && eq(x.ch_top, y.ch_top) && eq(x.ch_bottom, y.ch_bottom) && eq(x.sol_text, y.sol_text)
        && eq(x.sol_weight, y.sol_weight) && eq(x.sol_italic, y.sol_italic) && eq(x.sol_aux, y.sol_aux)
        && eq(x.sol_height, y.sol_height) && eq(x.sol_flag, y.sol_flag) && eq(x.sol_dy_top, y.sol_dy_top)
        && eq(x.sol_dy_bottom, y.sol_dy_bottom) && x.piece_width == y.piece_width && x.scale == y.scale;
}

} // namespace

TEST(SolutionLists, MergeAsTheStraightforwardMergeOnRandomLists)
{
    // Random lists of up to eight readings over a few short texts (many equal texts, equal
    // weights and 255s), sometimes past the text area or with a reading's text out of it, merged
    // into a record with leftovers or over one of the two lists: every field as the merge that compares strings pair by
    // pair leaves it, and both inputs' weights as it leaves them.
    const std::vector<std::u16string> texts { u"a", u"o", u"rn", u"m", u"", u"ion", std::u16string(20, u'w'), u"1" };
    std::mt19937 random(5);
    const auto list = [&] {
        Readings l;
        const int n = int(random() % 9);
        for (int k = 0; k < n; ++k)
            al::append_reading(l, texts[random() % texts.size()], int(random() % 4) * 85, 1 + int(random() % 40),
                1 + int(random() % 40));
        for (int k = 0; k < l.nb_sol; ++k) {
            l.sol_italic[k] = int(random() % 3), l.sol_aux[k] = int(random() % 5), l.sol_flag[k] = int(random() % 4);
            if (random() % 40 == 0)
                l.sol_text[k] = al::SOL_TEXT + 3;
        }
        l.piece_width = int16_t(random() % 30), l.scale = uint8_t(random() % 3);
        return l;
    };
    for (int trial = 0; trial < 20000; ++trial) {
        Readings a = list(), b = list(), leftover = list();
        Readings a2 = a, b2 = b, want = leftover, got = leftover;
        Readings a3 = a, b3 = b;
        // The merge may be written over either list it reads.
        switch (trial % 3) {
        case 0:
            reference::aladdsol(a2, b2, want);
            al::aladdsol(a3, b3, got);
            break;
        case 1:
            reference::aladdsol(a2, b2, a2);
            al::aladdsol(a3, b3, a3);
            want = a2, got = a3;
            break;
        default:
            reference::aladdsol(a2, b2, b2);
            al::aladdsol(a3, b3, b3);
            want = b2, got = b3;
            break;
        }
        ASSERT_TRUE(same(got, want)) << trial;
        ASSERT_TRUE(same(a3, a2) && same(b3, b2)) << trial;
    }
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

TEST(SolutionLists, OneCellOfAFixedPitchLineReadsOneCharacter)
{
    struct Case {
        const char* what;
        Readings list;
        R expected;
    };
    const Case cases[] = {
        {"a monospaced m read as rn", list_of({{u"rn", 11}, {u"m", 17}}), R{{u"m", 17}, {u"rn", 18}}},
        {"two letter readings before the letter", list_of({{u"rn", 11}, {u"ri", 14}, {u"n", 20}, {u"h", 30}}),
         R{{u"n", 20}, {u"rn", 21}, {u"ri", 21}, {u"h", 30}}},
        {"the letter first already", list_of({{u"m", 10}, {u"rn", 12}}), R{{u"m", 10}, {u"rn", 12}}},
        {"no one-character reading", list_of({{u"rn", 11}, {u"ni", 15}}), R{{u"rn", 11}, {u"ni", 15}}},
        {"marks are no letters", list_of({{u",,", 10}, {u"\u201E", 12}}), R{{u",,", 10}, {u"\u201E", 12}}},
        {"accented letters", list_of({{u"\u00E4i", 9}, {u"\u00E5", 16}}), R{{u"\u00E5", 16}, {u"\u00E4i", 17}}},
    };
    for (const Case& c : cases) {
        Readings l = c.list;
        al::one_character_a_cell(l);
        EXPECT_EQ(readings(l), c.expected) << c.what;
    }
}
