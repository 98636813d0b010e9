// Rendered pages of known lines, words and characters through zoning and segmentation: several
// fonts, 8 to 16 points, 300 dpi, straight, turned by 3 degrees either way, and with specks.
#include "segment_pages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

using namespace sgpage;

constexpr double LINES_FOUND = 0.995, WORDS_FOUND = 0.99, CHARS_FOUND = 0.98;
constexpr double SKEW_TOLERANCE_DEGREES = 0.1;
constexpr double SKEW_UNIT = 512.0;
constexpr double SPECKS_PER_MILLION = 40;

struct Case {
    const char* name;
    double angle;
    double noise;
};

class Pages : public ::testing::TestWithParam<Case> {};

TEST_P(Pages, LinesWordsAndCharactersAreFound)
{
    const Case c = GetParam();
    Options o;
    o.angle_degrees = c.angle;
    o.noise = c.noise;
    const Page page = render(o);
    int skew = 0;
    std::string messages;
    const Found found = segment(page, &skew, &messages);
    const Score lines = score(truth_lines(page), found.lines);
    const Score words = score(truth_words(page), found.words);
    const Score chars = score(truth_chars(page), found.chars);
    std::printf("%s: lines %d/%d (found %d), words %d/%d (found %d), characters %d/%d (found %d), skew %d\n", c.name,
                lines.matched, lines.truth, lines.found, words.matched, words.truth, words.found, chars.matched,
                chars.truth, chars.found, skew);
    EXPECT_GE(lines.recall(), LINES_FOUND) << messages;
    EXPECT_GE(words.recall(), WORDS_FOUND) << misses(truth_words(page), found.words);
    EXPECT_GE(chars.recall(), CHARS_FOUND) << misses(truth_chars(page), found.chars);
    const double degrees = std::atan(skew / SKEW_UNIT) * 180 / M_PI;
    EXPECT_NEAR(std::fabs(degrees), std::fabs(c.angle), SKEW_TOLERANCE_DEGREES) << "skew " << skew;
}

INSTANTIATE_TEST_SUITE_P(Rendered, Pages,
                         ::testing::Values(Case{"straight", 0, 0}, Case{"turned_left", 3, 0},
                                           Case{"turned_right", -3, 0}, Case{"specks", 0, SPECKS_PER_MILLION},
                                           Case{"turned_with_specks", 1.5, SPECKS_PER_MILLION}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
