// The letter heights of a decided line: which samples count, and which heights are kept when
// capitals and small letters disagree.
#include "dec_heights.h"
#include "dec_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dectest::Page;

// A line of the words given whose capitals are `capital` rows high (a list: one height a capital,
// in order, the last repeated) and whose other letters `small` rows.
Page line_of(const std::vector<std::u16string>& words, std::vector<int> capital, int small, int hmean = 30)
{
    std::vector<std::pair<std::u16string, int>> spec;
    for (const std::u16string& w : words)
        spec.emplace_back(w, spec.empty() ? 0 : 25);
    Page p(spec);
    p.lines[p.line_index].height = int16_t(hmean);
    size_t k = 0;
    for (int w : p.words_of())
        for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
            sblob& B = p.blobs[b];
            const bool cap = B.alternatives[0] >= u'A' && B.alternatives[0] <= u'Z';
            const int h = cap ? capital[std::min(k++, capital.size() - 1)] : small;
            B.rect.y0 = int16_t(B.rect.y1 - h);
        }
    return p;
}

struct Heights {
    int x = -1, c = -1, reliable = -1;
};

Heights measure(const Page& p)
{
    Heights h;
    EXPECT_EQ(vek_dec_line_xheight(nullptr, p.lines, p.line_index, p.words, p.blobs, nullptr, &h.x, &h.c, &h.reliable), 0);
    return h;
}

TEST(LineHeights, CapitalsAndSmallLettersThatAgreeAreBothKept)
{
    const Heights h = measure(line_of({u"Mama", u"Nana"}, {30}, 20));
    EXPECT_EQ(h.x, 20);
    EXPECT_EQ(h.c, 30);
    EXPECT_EQ(h.reliable, 1);
}

TEST(LineHeights, CapitalsTooCloseToTheSmallLettersAreDropped)
{
    // More small samples than capitals: the x-height is the one to keep.
    const Heights small = measure(line_of({u"Mama", u"Nana"}, {24}, 20));
    EXPECT_EQ(small.c, 0);
    EXPECT_EQ(small.x, 20);
    // More capitals: neither is kept.
    const Heights capitals = measure(line_of({u"MAMAN", u"ma"}, {24}, 20));
    EXPECT_EQ(capitals.c, 0);
    EXPECT_EQ(capitals.x, 0);
    EXPECT_EQ(capitals.reliable, 0);
}

TEST(LineHeights, ScatteredCapitalsLoseTheirHeight)
{
    // hmean 40: heights may stray by 5 rows on the mean square.
    const Heights h = measure(line_of({u"MaNa", u"mana"}, {30, 42}, 20, 40));
    EXPECT_EQ(h.c, 0);
    EXPECT_EQ(h.x, 20);
    EXPECT_EQ(h.reliable, 1);
}

TEST(LineHeights, WordsOfCaseTwinsGiveNoSmallSample)
{
    Page p = line_of({u"cows", u"zoo"}, {30}, 20);
    int n = -1;
    EXPECT_EQ(vek_dec_line_small_xheight(nullptr, p.lines, p.line_index, p.words, p.blobs, nullptr, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(vek_dec_lowupp_word(nullptr, nullptr, p.words_of()[0], p.words, p.blobs), 1);
    const Heights h = measure(p);
    EXPECT_EQ(h.x, 0);
    EXPECT_EQ(h.c, 0);
}

TEST(LineHeights, DigitHeightWhenTheDigitsAgree)
{
    Page p = line_of({u"1234"}, {30}, 22);
    EXPECT_EQ(vek_dec_line_digit_xheight(p.lines, p.line_index, nullptr, nullptr, p.words, p.blobs), 22);
    // With nothing else to go by, the line's parameters take the digits' height.
    const DecLineHeights h = vek_dec_line_parameters(nullptr, p.lines, p.line_index, p.words, p.blobs, nullptr, 0);
    EXPECT_EQ(h.digit_height, 22);
    EXPECT_EQ(h.baseline, 30);
    int b = p.words[p.words_of()[0]].leftmost_blob;
    p.blobs[b].rect.y0 = int16_t(p.blobs[b].rect.y1 - 60);
    EXPECT_EQ(vek_dec_line_digit_xheight(p.lines, p.line_index, nullptr, nullptr, p.words, p.blobs), 0);
}

} // namespace
