// Bold detection: the valleys of the word histograms, the thickness measure, and both detectors
// over pages of thin text with a few thick words.
#include "dec_bold.h"
#include "dec_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dectest::Page;

constexpr uint8_t THIN = 3, THICK = 8;           // stroke thickness bytes
constexpr uint8_t LIGHT = 100, HEAVY = 200;      // stroke share bytes

void strokes(Page& p, int w, uint8_t thickness, uint8_t boldness)
{
    for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
        p.blobs[b].stroke[0] = thickness, p.blobs[b].stroke[1] = boldness;
}

bool bold(const Page& p, int w)
{
    bool all = true;
    for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
        all = all && (p.blobs[b].style & BLOB_BOLD);
    return all;
}

// Six lines of five words of four letters; the words marked in `thick` are thick and heavy.
struct ThickWords {
    Page page{{}};
    std::vector<std::vector<int>> lines;

    explicit ThickWords(const std::vector<std::pair<int, int>>& thick)
    {
        page.lines.remove(page.line_index);
        page.line_index = -1;
        page.zones[page.zone].first_child = -1;
        for (int l = 0; l < 6; ++l) {
            page.add_line({{u"abcd", 0}, {u"efgh", 25}, {u"ijkm", 25}, {u"nopq", 25}, {u"rstu", 25}});
            lines.push_back(page.words_of());
        }
        for (const auto& line : lines)
            for (int w : line)
                strokes(page, w, THIN, LIGHT);
        for (const auto& [l, k] : thick)
            strokes(page, lines[size_t(l)][size_t(k)], THICK, HEAVY);
    }
};

TEST(BoldDetection, DivisorFollowsTheHeightTable)
{
    const std::pair<int, int> cases[] = {{10, 20}, {16, 20}, {19, 21}, {28, 29}, {50, 46}, {85, 77}, {200, 77}};
    for (const auto& [g, d] : cases)
        EXPECT_EQ(vek_dec_bold_divisor(g), d) << g;
}

TEST(BoldDetection, FineValleyCutsBetweenTheThinAndTheThickCluster)
{
    DecHistogram h{};
    h[10] = 20, h[30] = 5;
    EXPECT_EQ(vek_dec_bold_fine_valley(h), 20);
    // No bin of two or more: no valley.
    DecHistogram sparse{};
    sparse[10] = 1, sparse[30] = 1;
    EXPECT_EQ(vek_dec_bold_fine_valley(sparse), DEC_BOLD_NONE);
    EXPECT_EQ(vek_dec_bold_fine_valley(DecHistogram{}), DEC_BOLD_NONE);
}

TEST(BoldDetection, CoarseValleyWantsAWideGapFarFromTheMean)
{
    DecHistogram h{};
    h[100] = 50, h[200] = 10;
    EXPECT_EQ(vek_dec_bold_coarse_valley(h), 198);
    DecHistogram near{};
    near[100] = 50, near[108] = 10; // a gap of 7 bins
    EXPECT_EQ(vek_dec_bold_coarse_valley(near), DEC_BOLD_NONE);
}

TEST(BoldDetection, LineWithoutHeightsGivesNoThickness)
{
    Page p({{u"abcd", 0}});
    const int w = p.words_of()[0];
    strokes(p, w, THICK, HEAVY);
    int n = 0;
    EXPECT_GT(vek_dec_bold_word_thickness(p.words[w], p.lines, p.blobs, &n), 0);
    EXPECT_EQ(n, 4);
    p.lines[p.line_index].height = 0, p.lines[p.line_index].mean_box_height = 0;
    EXPECT_EQ(vek_dec_bold_word_thickness(p.words[w], p.lines, p.blobs, &n), 0);
}

TEST(BoldDetection, ThicknessDetectorMarksTheThickWordsOnly)
{
    ThickWords t({{0, 1}, {2, 3}, {5, 0}});
    ASSERT_EQ(vek_dec_bold_new(t.page.zones, t.page.cells, t.page.lines, t.page.words, t.page.blobs, nullptr), 0);
    for (size_t l = 0; l < t.lines.size(); ++l)
        for (size_t k = 0; k < t.lines[l].size(); ++k) {
            const bool thick = (l == 0 && k == 1) || (l == 2 && k == 3) || (l == 5 && k == 0);
            EXPECT_EQ(bold(t.page, t.lines[l][k]), thick) << l << "," << k;
        }
}

TEST(BoldDetection, StrokeMeanDetectorMarksTheHeavyWordsOnly)
{
    ThickWords t({{0, 1}, {2, 3}, {5, 0}});
    ASSERT_EQ(vek_dec_bold(t.page.zones, t.page.cells, t.page.lines, t.page.words, t.page.blobs), 0);
    for (size_t l = 0; l < t.lines.size(); ++l)
        for (size_t k = 0; k < t.lines[l].size(); ++k) {
            const bool thick = (l == 0 && k == 1) || (l == 2 && k == 3) || (l == 5 && k == 0);
            EXPECT_EQ(bold(t.page, t.lines[l][k]), thick) << l << "," << k;
        }
}

TEST(BoldDetection, ShortWordsFollowTheirBoldNeighbours)
{
    ThickWords t({{0, 0}, {0, 2}, {1, 1}});
    Page& p = t.page;
    // A light two-letter word between two bold words.
    const int between = p.add_line({{u"abcd", 0}, {u"of", 25}, {u"efgh", 25}});
    const std::vector<int> ws = p.words_of(between);
    strokes(p, ws[0], THICK, HEAVY), strokes(p, ws[1], THIN, LIGHT), strokes(p, ws[2], THICK, HEAVY);
    // A heavy lone I first on its line, before a light word.
    const int lone = p.add_line({{u"I", 0}, {u"abcd", 25}});
    const std::vector<int> ls = p.words_of(lone);
    strokes(p, ls[0], THICK, HEAVY), strokes(p, ls[1], THIN, LIGHT);
    ASSERT_EQ(vek_dec_bold(p.zones, p.cells, p.lines, p.words, p.blobs), 0);
    EXPECT_TRUE(bold(p, ws[0]));
    EXPECT_TRUE(bold(p, ws[1]));
    EXPECT_TRUE(bold(p, ws[2]));
    EXPECT_FALSE(bold(p, ls[0]));
    EXPECT_FALSE(bold(p, ls[1]));
}

} // namespace
