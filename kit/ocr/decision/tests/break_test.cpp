// Spaces inside a decided word: which words may take them, the path copies a word's wide gaps
// give, the split of a word at a blob that reads a space, and the baseline and skew of a line.
#include "dec_break.h"
#include "dec_decide.h"
#include "dec_test_util.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using dectest::Env;
using dectest::Lexicon;
using dectest::Page;

// One word of one blob a character, with the gaps before its blobs (the first's 0).
Page word_with_gaps(const std::u16string& text, const std::vector<int>& gaps)
{
    Page p({{text, 0}});
    const int w = p.words_of()[0];
    size_t k = 0;
    for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word, ++k)
        p.blobs[b].spacing[0] = int16_t(k < gaps.size() ? gaps[k] : 0);
    return p;
}

std::vector<int> members_of(const Page& p, int w)
{
    std::vector<int> out;
    for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
        out.push_back(b);
    return out;
}

std::vector<std::vector<DecReading>> readings_of(const std::u16string& text)
{
    std::vector<std::vector<DecReading>> positions;
    for (char16_t c : text)
        positions.push_back({DecReading{std::u16string(1, c), 10, 0}});
    return positions;
}

TEST(SpaceInsertion, ShortCapitalWordsAndWordsWithoutLettersTakeNoSpaces)
{
    struct Case {
        std::u16string text;
        int shortWord, letters;
    };
    const Case cases[] = {{u"ABCD", 1, 4}, {u"ABCDE", 0, 5}, {u"Abcd", 0, 4}, {u"(AB)", 1, 2}, {u"12-3", 1, 1}};
    for (const Case& c : cases) {
        DecDecision d;
        ASSERT_EQ(vek_dec_word_choose(nullptr, readings_of(c.text), DecWeights{}, DEC_FLAGS_DEFAULT, &d), 0);
        int n = 0;
        EXPECT_EQ(vek_dec_breakw_is_shortWord(d, d.paths.front(), &n), c.shortWord) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(n, c.letters) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(SpaceInsertion, ThreeWideGapsGiveThreeSingleAndThreeCombinedCopies)
{
    Page p = word_with_gaps(u"abcdefgh", {0, 1, 15, 1, 15, 1, 15, 1});
    const int w = p.words_of()[0];
    DecDecision d;
    ASSERT_EQ(vek_dec_word_choose(nullptr, readings_of(u"abcdefgh"), DecWeights{}, DEC_FLAGS_DEFAULT, &d), 0);
    ASSERT_EQ(d.paths.size(), 1u);
    ASSERT_EQ(vek_dec_insert_space(p.blobs, members_of(p, w), 40, 18, DecWeights{}, &d), 1);
    std::set<std::u16string> texts;
    for (const DecPath& path : d.paths)
        texts.insert(path.text);
    const std::set<std::u16string> expected = {u"abcdefgh",     u"ab cdefgh",   u"abcd efgh",  u"abcdef gh",
                                               u"ab cd ef gh", u"ab cd efgh", u"abcd ef gh"};
    EXPECT_EQ(texts, expected);
    for (const DecPath& path : d.paths) {
        if (path.text.find(u' ') != std::u16string::npos) {
            EXPECT_GT(path.wbreaksp, 0);
        }
    }
}

TEST(SpaceInsertion, NarrowGapsLeaveThePathsAsTheyWere)
{
    Page p = word_with_gaps(u"abcdef", {0, 1, 2, 1, 2, 1});
    DecDecision d;
    ASSERT_EQ(vek_dec_word_choose(nullptr, readings_of(u"abcdef"), DecWeights{}, DEC_FLAGS_DEFAULT, &d), 0);
    EXPECT_EQ(vek_dec_insert_space(p.blobs, members_of(p, p.words_of()[0]), 40, 18, DecWeights{}, &d), 0);
    ASSERT_EQ(d.paths.size(), 1u);
    EXPECT_EQ(d.paths.front().text, u"abcdef");
    // A four-capital word never takes a space under the sure gap.
    Page q = word_with_gaps(u"ABCD", {0, 15, 1, 1});
    DecDecision e;
    ASSERT_EQ(vek_dec_word_choose(nullptr, readings_of(u"ABCD"), DecWeights{}, DEC_FLAGS_DEFAULT, &e), 0);
    EXPECT_EQ(vek_dec_insert_space(q.blobs, members_of(q, q.words_of()[0]), 40, 18, DecWeights{}, &e), 0);
    EXPECT_EQ(e.paths.size(), 1u);
}

TEST(SpaceInsertion, TwoLexiconWordsRunTogetherAreSplitIntoTwoWords)
{
    Lexicon lexicon({"cat", "dog"});
    const Env env(vek_lex_set_env(lexicon.get()));
    ASSERT_TRUE(env);
    Page p = word_with_gaps(u"catdog", {0, 1, 1, 15, 1, 1});
    const int w = p.words_of()[0];
    DecSpaces spaces;
    spaces.sure_gap = 40, spaces.scale = 18;
    ASSERT_EQ(vek_dec_word_blobs(nullptr, nullptr, nullptr, env.get(), nullptr, p.words, w, p.blobs, DecWeights{},
                                 DEC_FLAGS_DEFAULT, &spaces),
              0);
    EXPECT_EQ(vek_dec_breakw_sol(p.blobs, p.words[w]), u"catdog");
    ASSERT_EQ(vek_dec_break_word(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones), 0);
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"cat", "dog"}));
    const std::vector<int> ws = p.words_of();
    EXPECT_EQ(p.lines[p.line_index].nb_items, 2);
    EXPECT_EQ(p.lines[p.line_index].rightmost_word(), ws[1]);
    EXPECT_EQ(p.words[ws[0]].nb_blobs, 3);
    EXPECT_EQ(p.words[ws[1]].nb_blobs, 3);
    EXPECT_EQ(p.words[ws[0]].rect.x1, p.blobs[p.words[ws[0]].rightmost_blob].rect.x1);
    EXPECT_EQ(p.words[ws[1]].rect.x0, p.blobs[p.words[ws[1]].leftmost_blob].rect.x0);
    EXPECT_EQ(p.words[ws[1]].left_in_line, ws[0]);
    EXPECT_EQ(p.words.next(ws[0]), ws[1]); // list order follows the line
    for (int b : members_of(p, ws[1]))
        EXPECT_EQ(p.blobs[b].word, ws[1]);
    // Without the flag for spaces the word stays whole.
    Page q = word_with_gaps(u"catdog", {0, 1, 1, 15, 1, 1});
    ASSERT_EQ(vek_dec_word_blobs(nullptr, nullptr, nullptr, env.get(), nullptr, q.words, q.words_of()[0], q.blobs,
                                 DecWeights{}, DEC_FLAGS_DEFAULT & ~DEC_FLAG_SPACES, &spaces),
              0);
    ASSERT_EQ(vek_dec_break_word(nullptr, q.words, q.blobs, q.lines, q.cells, q.zones), 0);
    EXPECT_EQ(q.texts(), (std::vector<std::string>{"catdog"}));
}

// A space the lexicon puts into a word stands at a gap clearly wider than the word's own letter
// gaps; one past the threshold by as little as those is the letters' shapes (PKGNAME's G|N).
TEST(SpaceInsertion, TheLexiconSplitsAWordOnlyAtAGapWiderThanItsLetterGaps)
{
    Lexicon lexicon({"cat", "dog"});
    const Env env(vek_lex_set_env(lexicon.get()));
    ASSERT_TRUE(env);
    struct Case {
        const char* name;
        std::vector<int> gaps;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a lost word space", {0, 3, 3, 15, 3, 3}, {"cat", "dog"}},
        {"half again the letter gaps", {0, 10, 10, 15, 10, 10}, {"cat", "dog"}},
        {"as wide as the letter gaps about", {0, 12, 12, 15, 12, 12}, {"catdog"}},
        {"one wide letter gap beside it", {0, 3, 3, 15, 3, 12}, {"cat", "dog"}},
    };
    for (const Case& c : cases) {
        Page p = word_with_gaps(u"catdog", c.gaps);
        DecSpaces spaces;
        spaces.sure_gap = 40, spaces.scale = 18;
        ASSERT_EQ(vek_dec_word_blobs(nullptr, nullptr, nullptr, env.get(), nullptr, p.words, p.words_of()[0], p.blobs,
                                     DecWeights{}, DEC_FLAGS_DEFAULT, &spaces),
                  0)
            << c.name;
        ASSERT_EQ(vek_dec_break_word(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones), 0) << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
    }
}

TEST(WordBreak, SpaceOnTheFirstBlobSplitsNothingAndRepeatsLeaveTheAlternatives)
{
    Page p({{u"ab", 0}});
    sblob& first = p.blobs[p.words[p.words_of()[0]].leftmost_blob];
    first.alternatives[0] = u' ', first.alternatives[1] = u'a', first.alternatives[2] = 0;
    ASSERT_EQ(vek_dec_break_word(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones), 0);
    EXPECT_EQ(p.words_of().size(), 1u);

    sblob b;
    const std::u16string texts[] = {u" x", u"x", u" y"};
    int at = 0;
    for (int k = 0; k < 3; ++k) {
        for (char16_t c : texts[k])
            b.alternatives[at++] = c;
        b.alternatives[at++] = 0;
        b.weight_ocr[k] = uint16_t(k);
    }
    b.nb_alternatives = 3;
    ASSERT_EQ(vek_dec_breakw_rmspace(b), 0);
    EXPECT_EQ(b.nb_alternatives, 2);
    EXPECT_EQ(b.alternatives[0], u'x');
    EXPECT_EQ(b.alternatives[1], 0);
    EXPECT_EQ(b.alternatives[2], u'y');
    EXPECT_EQ(b.weight_ocr[1], 2);
}

// A list's number at a line's start that the segmentation left in one word with the item's first
// word: the decision's paths take no space after a period, so the numbering's gap is read apart.
TEST(WordBreak, AListsNumberRunIntoItsItemAtALinesStartIsSplitAfterItsPeriod)
{
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<int> gaps; // before each blob of the line's first word
        std::vector<std::string> expected;
        std::u16string before = {}; // a word before it on the line
    };
    const Case cases[] = {
        { "a number and a word", u"3.Toont", { 0, 1, 8, 1, 1, 1, 1 }, { "3.", "Toont" } },
        { "a word in capitals", u"2.WARNING:", { 0, 1, 8, 1, 1, 1, 1, 1, 1, 1 }, { "2.", "WARNING:" } },
        { "two digits", u"12.The", { 0, 1, 1, 6, 1, 1 }, { "12.", "The" } },
        { "no wider gap after the period", u"3.COM", { 0, 3, 3, 1, 1 }, { "3.COM" } },
        { "one capital: a version", u"2.X", { 0, 1, 8 }, { "2.X" } },
        { "a small letter", u"2.x-style", { 0, 1, 8, 1, 1, 1, 1, 1, 1 }, { "2.x-style" } },
        { "a comma", u"3,Toont", { 0, 1, 8, 1, 1, 1, 1 }, { "3,Toont" } },
        { "a letter first", u"v2.The", { 0, 1, 1, 8, 1, 1 }, { "v2.The" } },
        { "four digits: a year", u"2022.The", { 0, 1, 1, 1, 1, 8, 1, 1 }, { "2022.The" } },
        { "not at the line's start", u"3.Toont", { 0, 1, 8, 1, 1, 1, 1 }, { "see", "3.Toont" }, u"see" },
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::u16string, int>> line;
        if (!c.before.empty())
            line.emplace_back(c.before, 0);
        line.emplace_back(c.text, 20);
        Page p(line);
        const int w = p.words_of().back();
        size_t k = 0;
        for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word, ++k)
            p.blobs[b].spacing[0] = int16_t(k < c.gaps.size() ? c.gaps[k] : 0);
        ASSERT_EQ(vek_dec_space_after_numbering(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones), 0) << c.name;
        ASSERT_EQ(vek_dec_break_word(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones), 0) << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
    }
}

TEST(LineMeasures, BaselineLeavesTheFarthestFootOut)
{
    Page p({{u"1234", 0}});
    p.lines[p.line_index].height = 16;
    const int feet[] = {100, 100, 101, 130};
    int k = 0;
    for (int b : members_of(p, p.words_of()[0]))
        p.blobs[b].rect.y0 = int16_t(feet[k] - 16), p.blobs[b].rect.y1 = int16_t(feet[k++]);
    int baseline = -1;
    ASSERT_EQ(vek_dec_baseline(0, p.lines, p.line_index, p.words, p.blobs, &baseline), 0);
    EXPECT_EQ(baseline, 100);
    // Feet that never agree give no baseline.
    const int scattered[] = {100, 140, 180, 220};
    k = 0;
    for (int b : members_of(p, p.words_of()[0]))
        p.blobs[b].rect.y0 = int16_t(scattered[k] - 16), p.blobs[b].rect.y1 = int16_t(scattered[k++]);
    ASSERT_EQ(vek_dec_baseline(0, p.lines, p.line_index, p.words, p.blobs, &baseline), 0);
    EXPECT_EQ(baseline, 0);
}

TEST(LineMeasures, SkewRefinedOnlyByAMeasureCloseToIt)
{
    Page p({{u"123", 0}});
    const int xs[] = {0, 512, 1024}, bottoms[] = {100, 60, 20};
    int k = 0;
    for (int b : members_of(p, p.words_of()[0])) {
        p.blobs[b].rect = {int16_t(xs[k] - 5), int16_t(xs[k] + 5), int16_t(bottoms[k] - 16), int16_t(bottoms[k])};
        ++k;
    }
    int measured = 0;
    ASSERT_EQ(vek_dec_skew_line(p.lines, p.line_index, p.words, p.blobs, &measured), 1);
    EXPECT_EQ(measured, 40);
    int skew = 30;
    vek_dec_skew_refine(p.lines, p.line_index, p.words, p.blobs, &skew);
    EXPECT_EQ(skew, 35);
    skew = 10;
    vek_dec_skew_refine(p.lines, p.line_index, p.words, p.blobs, &skew);
    EXPECT_EQ(skew, 10);
}

} // namespace

// Sure spaces (gaps wider than the word break) beside a slash: a slash spaced on one side only
// stays tight, one spaced on both sides takes both spaces; other sure gaps take theirs.
TEST(SpaceInsertion, ASlashTakesSureSpacesOnBothSidesOrNone)
{
    struct Case {
        std::u16string text;
        std::vector<int> gaps; // each blob's gap to the one before
        std::u16string expected;
    };
    const Case cases[] = {
        { u"07/01/2019", { 0, 1, 1, 1, 1, 45, 1, 1, 1, 1 }, u"07/01/2019" },
        { u"07/01/2019", { 0, 1, 1, 1, 1, 1, 45, 1, 1, 1 }, u"07/01/2019" },
        { u"07/01/2019", { 0, 1, 1, 1, 1, 45, 45, 1, 1, 1 }, u"07/01 / 2019" },
        { u"/2019", { 0, 45, 1, 1, 1 }, u"/2019" },
        { u"abcdef", { 0, 1, 1, 45, 1, 1 }, u"abc def" },
        { u"ab/cd", { 0, 1, 1, 1, 1 }, u"ab/cd" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        Page p = word_with_gaps(c.text, c.gaps);
        DecDecision d;
        ASSERT_EQ(vek_dec_word_choose(nullptr, readings_of(c.text), DecWeights{}, DEC_FLAGS_DEFAULT, &d), 0);
        ASSERT_FALSE(d.paths.empty());
        ASSERT_GE(vek_dec_insert_space(p.blobs, members_of(p, p.words_of()[0]), 40, 0, DecWeights{}, &d), 0);
        EXPECT_EQ(d.paths.front().text, c.expected);
    }
}
