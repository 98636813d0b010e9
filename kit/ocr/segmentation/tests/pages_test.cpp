// Rendered pages of known lines, words and characters through zoning and segmentation: several
// fonts, 8 to 16 points, 300 dpi, straight, turned by 3 degrees either way, and with specks; and
// a page whose paper is grained with dots that gather into lines.
#include "segment_pages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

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

// Grain on the paper of a page scanned at 150 dpi and read enlarged: dots of 2 to 3 pixels a side,
// dense enough that the line finder gathers them into lines of their own. Such lines must not
// reach the result, and no text line may go with them.
TEST(Pages, LinesOfSpecksAreNotText)
{
    Options o;
    o.sizes = {8, 11, 14};
    Page page = render(o);
    const std::vector<Box> truth = truth_lines(page);
    constexpr int CLEARANCE = 8;             // pixels of paper kept around every line of the truth
    constexpr double DOTS_PER_MILLION = 1500;
    auto on_text = [&](int x, int y) {
        for (const Box& b : truth)
            if (x >= b.x0 - CLEARANCE && x < b.x1 + CLEARANCE && y >= b.y0 - CLEARANCE && y < b.y1 + CLEARANCE)
                return true;
        return false;
    };
    std::mt19937 random(7);
    const long dots = long(DOTS_PER_MILLION * page.width * double(page.height) / 1e6);
    for (long k = 0; k < dots; ++k) {
        const int side_x = 2 + int(random() % 2), side_y = 2 + int(random() % 2);
        const int x = int(random() % unsigned(page.width - side_x)), y = int(random() % unsigned(page.height - side_y));
        if (on_text(x, y) || on_text(x + side_x, y + side_y))
            continue;
        for (int dy = 0; dy < side_y; ++dy)
            for (int dx = 0; dx < side_x; ++dx)
                page.bitmap[size_t(y + dy) * page.bytes_per_row + size_t(x + dx) / 8] |= uint8_t(0x80 >> ((x + dx) % 8));
    }
    std::string messages;
    const Found found = segment(page, nullptr, &messages);
    auto overlap = [](const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; };
    // Every line of the truth is still read (specks next to it may widen its box), and every line
    // found holds text.
    for (const Box& b : truth) {
        bool read = false;
        for (const Box& f : found.lines)
            read = read || overlap(f, b);
        EXPECT_TRUE(read) << "a text line lost at x " << b.x0 << "-" << b.x1 << ", y " << b.y0 << "-" << b.y1;
    }
    for (const Box& f : found.lines) {
        bool text = false;
        for (const Box& b : truth)
            text = text || overlap(f, b);
        EXPECT_TRUE(text) << "a line of specks at x " << f.x0 << "-" << f.x1 << ", y " << f.y0 << "-" << f.y1;
    }
}

} // namespace
