#include "line_normalizer.h"

#include "base/basic_exception.h"
#include "image/image_file.h"
#include "image/scaling.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cmath>

namespace
{

using common::BasicImage;
using common::ImageSize;

BasicImage blank_binary(int w, int h)
{
    BasicImage b(ImageSize { w, h }, common::IMAGE_TYPE_BINARY, 300, 300);
    b.set_all_pixels_to_white();
    return b;
}

BasicImage grey_of(const BasicImage& binary, int ink, int paper)
{
    BasicImage g(ImageSize { binary.width(), binary.height() }, common::IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < binary.height(); ++y)
        for (int x = 0; x < binary.width(); ++x)
            g.set_pixel(x, y, binary.get_pixel(x, y) ? unsigned(ink) : unsigned(paper));
    return g;
}

// Glyph-like blocks: ink in rows [top(x), top(x) + band) on 3 columns out of 5.
BasicImage band_line(int w, int h, int band, int (*top)(int x, int w))
{
    BasicImage b = blank_binary(w, h);
    for (int x = 0; x < w; ++x)
        if (x % 5 < 3)
            for (int y = top(x, w); y < top(x, w) + band && y < h; ++y)
                if (y >= 0)
                    b.set_pixel(x, y, 1);
    return b;
}

double ink_row_centroid(const common::Image& grey, int x0, int x1)
{
    double sum = 0, weight = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = std::max(0, x0); x < std::min(grey.width(), x1); ++x) {
            const double ink = 255.0 - grey.get_pixel(x, y);
            sum += ink * y;
            weight += ink;
        }
    return weight > 0 ? sum / weight : -1;
}

TEST(LineNormalizer, BlankBinaryLineGivesWhiteOutputOfBorderedWidth)
{
    LineNormalizer n(32, 10000);
    const auto out = n.normalize_line(blank_binary(50, 20), nullptr);
    ASSERT_TRUE(out);
    EXPECT_EQ(n.get_normalized_image_height_before_rescale(), 20);
    ASSERT_TRUE(n.get_center_line());
    EXPECT_EQ(*n.get_center_line(), std::vector<int>(50, 0));
    const int b = int(20 / 4.0 + 0.5);
    EXPECT_EQ(out->height(), 32);
    EXPECT_EQ(out->width(), 32 * (50 + 2 * b) / 20);
    for (int y = 0; y < out->height(); ++y)
        for (int x = 0; x < out->width(); ++x)
            ASSERT_EQ(out->get_pixel(x, y), 255u);
}

TEST(LineNormalizer, BandAroundTheMiddleMeasuresAbout21Rows)
{
    LineNormalizer n(32, 10000);
    const auto line = band_line(200, 32, 10, [](int, int) { return 11; });
    const auto out = n.normalize_line(line, nullptr);
    ASSERT_TRUE(out);
    EXPECT_NEAR(n.get_normalized_image_height_before_rescale(), 21, 2);
    EXPECT_EQ(out->height(), 32);
    EXPECT_NEAR(ink_row_centroid(*out, 0, out->width()), 15.5, 1.5);
}

TEST(LineNormalizer, DriftingWritingIsStraightenedAroundTheMiddleRow)
{
    const int W = 400, H = 48;
    const auto line = band_line(W, H, 8, [](int x, int w) { return 10 + 20 * x / w; });
    LineNormalizer n(32, 10000);
    n.measure(line);
    const auto dewrapped = n.dewrap(line);
    const double middle = (dewrapped->height() - 1) / 2.0;
    BasicImage grey;
    grey.create_grey_level_from_binary(*dewrapped);
    // The mirrored ends of the centre-line smoothing flatten a drift there: judge the inside.
    for (int x0 = 60; x0 <= 300; x0 += 40)
        EXPECT_NEAR(ink_row_centroid(grey, x0, x0 + 40), middle, 2.0) << "columns from " << x0;
}

// The bits of a line and their grey copy are straightened alike: every output pixel is the pixel
// of its column at its centre row's offset, paper where that row lies off the line. Lines of odd
// widths whose writing drifts up and down through the edges, with specks above and below it.
TEST(LineNormalizer, BitsAreStraightenedAsTheirGreyCopy)
{
    for (const int w : { 37, 203, 640 }) {
        BasicImage line = band_line(w, 40, 9, [](int x, int w) { return int(3 + 28 * std::abs(std::sin(6.0 * x / w))); });
        for (int x = 0; x < w; x += 7)
            line.set_pixel(x, (x * 13) % 40, 1);
        LineNormalizer n(32, 10000);
        n.measure(line);
        const auto bits = n.dewrap(line);
        const auto grey = n.dewrap(grey_of(line, 0, 255));
        ASSERT_TRUE(bits && grey);
        ASSERT_EQ(bits->type(), common::IMAGE_TYPE_BINARY);
        ASSERT_EQ(bits->width(), grey->width());
        ASSERT_EQ(bits->height(), grey->height());
        int black = 0;
        for (int y = 0; y < bits->height(); ++y)
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(bits->get_pixel(x, y) ? 0u : 255u, grey->get_pixel(x, y)) << w << " wide, at " << x << ", " << y;
                black += int(bits->get_pixel(x, y));
            }
        EXPECT_GT(black, 0);
    }
}

TEST(LineNormalizer, WidthNotAMultipleOf8GivesOneCentreRowPerColumn)
{
    for (int w : { 1, 7, 37, 63 }) {
        LineNormalizer n(32, 10000);
        n.measure(band_line(w, 24, 6, [](int, int) { return 9; }));
        ASSERT_TRUE(n.get_center_line());
        EXPECT_EQ(n.get_center_line()->size(), size_t(w));
    }
}

TEST(LineNormalizer, VeryNarrowLinesStayInsideTheirColumns)
{
    // The centre-line smoothing spans about the line height: far wider than these lines.
    for (int w : { 1, 2, 3, 5 }) {
        LineNormalizer n(32, 10000);
        const auto line = band_line(w, 60, 20, [](int, int) { return 30; });
        const auto out = n.normalize_line(line, nullptr);
        ASSERT_TRUE(out) << w;
        EXPECT_EQ(out->height(), 32);
        for (int row : *n.get_center_line()) {
            EXPECT_GE(row, 0);
            EXPECT_LT(row, 60);
        }
    }
}

TEST(LineNormalizer, LinesTooWideForTheLimitAreRefused)
{
    // Measured height 40: 32 x 12501 / 40 = 10000 is accepted, 12502 gives 10001.
    for (const auto& [width, accepted] : std::vector<std::pair<int, bool>> { { 12501, true }, { 12502, false } }) {
        LineNormalizer n(32, 10000);
        BasicImage grey(ImageSize { width, 40 }, common::IMAGE_TYPE_GREY, 300, 300);
        grey.set_all_pixels_to_white();
        const auto out = n.scale(grey);
        EXPECT_EQ(bool(out), accepted) << width;
        if (out) {
            EXPECT_EQ(out->width(), 10000);
        }
    }
}

TEST(LineNormalizer, ColumnMappingBothWays)
{
    LineNormalizer n(32, 10000);
    n.set_x_mapping(6, 2.0);
    EXPECT_DOUBLE_EQ(n.get_x_original_image_from_x_normalized(10), 14);
    EXPECT_DOUBLE_EQ(n.get_x_normalized_from_x_original_image(14), 10);
    // After a real normalization the mapping takes line columns to output columns and back.
    const auto line = band_line(300, 30, 10, [](int, int) { return 10; });
    const auto out = n.normalize_line(line, nullptr);
    ASSERT_TRUE(out);
    EXPECT_NEAR(n.get_x_normalized_from_x_original_image(n.get_x_original_image_from_x_normalized(77)), 77, 1e-9);
    const double border = std::floor(n.get_normalized_image_height_before_rescale() / 4.0 + 0.5);
    EXPECT_NEAR(n.get_x_original_image_from_x_normalized(0), -border, 1e-9);
}

// A widened line comes out that much wider, and its columns still map back to the line's own: the
// boxes of what the network reads in it stay on the page's letters.
TEST(LineNormalizer, WidenedLineIsWiderAndMapsBackToTheSameColumns)
{
    const auto line = band_line(300, 30, 10, [](int, int) { return 10; });
    LineNormalizer plain(32, 10000);
    const auto asIs = plain.normalize_line(line, nullptr);
    ASSERT_TRUE(asIs);
    struct Case {
        double widening;
    };
    for (const Case c : { Case { 1.3 }, Case { 2.0 } }) {
        LineNormalizer wide(32, 10000);
        wide.set_widening(c.widening);
        const auto out = wide.normalize_line(line, nullptr);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->height(), asIs->height());
        EXPECT_NEAR(double(out->width()) / asIs->width(), c.widening, 0.02) << c.widening;
        // Line column 150 (the middle of the ink) lands on the same share of both pictures.
        const double x = wide.get_x_normalized_from_x_original_image(150);
        EXPECT_NEAR(x / out->width(), plain.get_x_normalized_from_x_original_image(150) / asIs->width(), 0.01);
        EXPECT_NEAR(wide.get_x_original_image_from_x_normalized(x), 150, 1e-6);
    }
}

// The paper columns of a normalized line before its first and after its last column darker than
// the middle grey.
std::pair<int, int> paper_beside_ink(const common::Image& out)
{
    auto dark = [&](int x) {
        for (int y = 0; y < out.height(); ++y)
            if (out.get_pixel(x, y) < 128)
                return true;
        return false;
    };
    int first = 0, last = out.width() - 1;
    while (first < out.width() && !dark(first))
        ++first;
    while (last >= 0 && !dark(last))
        --last;
    return { first, out.width() - 1 - last };
}

TEST(LineNormalizer, ALineCutAtItsLastInkGetsTheMarginOfLinesCutWithOne)
{
    // Blocks of ink 40 rows high (no enlargement) with `left` and `right` pixels of paper beside
    // them. A line cut at its last ink gets paper up to 16 normalized columns after it, border
    // included; a line with a margin keeps it and the 8 columns of border, and so does its start.
    const std::pair<int, int> cases[] = { { 0, 0 }, { 1, 0 }, { 0, 12 }, { 12, 1 }, { 30, 30 } };
    for (const auto& [left, right] : cases) {
        const int W = 396, H = 60; // the last block ends at the last column
        BasicImage line = blank_binary(W + left + right, H);
        for (int x = 0; x < W; ++x)
            if (x % 10 < 6)
                for (int y = 10; y < 50; ++y)
                    line.set_pixel(left + x, y, 1);
        LineNormalizer n(32, 10000), page(32, 10000);
        n.set_paper_after_cut_end(true);
        const auto out = n.normalize_line(line, nullptr);
        ASSERT_TRUE(out);
        const auto as_before = page.normalize_line(line, nullptr);
        ASSERT_TRUE(as_before);
        const double pixels_a_column = n.get_normalized_image_height_before_rescale() / 32.0;
        auto with_border = [&](int margin) { return margin / pixels_a_column + 8; };
        auto expected = [&](int margin) { return margin < 2 * pixels_a_column ? 16.0 : with_border(margin); };
        const auto [before, after] = paper_beside_ink(*out);
        const std::string name = std::to_string(left) + ", " + std::to_string(right);
        EXPECT_NEAR(before, with_border(left), 1.0) << name;
        EXPECT_NEAR(after, expected(right), 1.0) << name;
        // The column mapping takes the added paper into account.
        EXPECT_NEAR(n.get_x_normalized_from_x_original_image(left), before, 1.0) << name;
        // Off (a page's line, the orientation model's): the 8 columns of border at the end too.
        EXPECT_NEAR(paper_beside_ink(*as_before).second, with_border(right), 1.0) << name;
    }
}

TEST(LineNormalizer, SpecksAtTheEdgesAndSmallLinesKeepTheUsualBorders)
{
    // Specks of one pixel at the first and last columns are no marks cut at the edge: the line
    // keeps its borders of 8 columns.
    const int W = 300, H = 60, margin = 20;
    BasicImage specked = blank_binary(W + 2 * margin, H);
    for (int x = 0; x < W; ++x)
        if (x % 10 < 6)
            for (int y = 10; y < 50; ++y)
                specked.set_pixel(margin + x, y, 1);
    specked.set_pixel(0, 30, 1);
    specked.set_pixel(W + 2 * margin - 1, 20, 1);
    LineNormalizer n(32, 10000);
    n.set_paper_after_cut_end(true);
    const auto got = n.normalize_line(specked, nullptr);
    ASSERT_TRUE(got);
    const int hb = n.get_normalized_image_height_before_rescale();
    const int border = int(hb / 4.0 + 0.5);
    EXPECT_EQ(got->width(), 32 * (specked.width() + 2 * border) / hb);
    // A line that is enlarged before it is measured (a camera's small letters, which the models
    // learnt cut tight) keeps 8 columns of border after ink at its end.
    BasicImage small = blank_binary(120, 14);
    for (int x = 0; x < 120; ++x)
        if (x % 6 < 3 || x == 119)
            for (int y = 3; y < 11; ++y)
                small.set_pixel(x, y, 1);
    const BasicImage grey = grey_of(small, 20, 235);
    LineNormalizer s(32, 10000);
    s.set_paper_after_cut_end(true);
    const auto out = s.normalize_line(small, &grey);
    ASSERT_TRUE(out);
    const auto [before, after] = paper_beside_ink(*out);
    EXPECT_NEAR(before, 8, 1.0);
    EXPECT_NEAR(after, 8, 1.0);
}

TEST(LineNormalizer, PropagateFillsColumnsWithFewSamples)
{
    LineNormalizer n(32, 10000);
    std::vector<int> values { 10, 20, 30, 40, 50 }, counts { 0, 0, 7, 1, 6 };
    ASSERT_TRUE(n.propagate_if_below_threshold(values, counts, 5));
    EXPECT_EQ(counts, (std::vector<int> { 7, 7, 7, 7, 6 }));
    EXPECT_EQ(values, (std::vector<int> { 30, 30, 30, 30, 50 }));
    values = { 1, 2, 3 };
    counts = { 1, 2, 0 };
    ASSERT_TRUE(n.propagate_if_below_threshold(values, counts, 5));
    EXPECT_EQ(counts, (std::vector<int> { 2, 2, 2 }));
    EXPECT_EQ(values, (std::vector<int> { 2, 2, 2 }));
    values = { 1, 2 };
    counts = { 0, 0 };
    EXPECT_FALSE(n.propagate_if_below_threshold(values, counts, 5));
    EXPECT_EQ(values, (std::vector<int> { 1, 2 }));
    std::vector<int> none;
    EXPECT_FALSE(n.propagate_if_below_threshold(none, none, 5));
}

TEST(LineNormalizer, ContrastStretchMapsInkAndPaperLevels)
{
    LineNormalizer n(32, 10000);
    const auto line = band_line(120, 30, 10, [](int, int) { return 10; });
    const auto stretched = n.normalize_contrast(line, grey_of(line, 90, 180));
    ASSERT_TRUE(stretched);
    // Ink 90 maps to 50, paper 180 to 305 (clamped to 255).
    EXPECT_EQ(stretched->get_pixel(0, 12), 50u);
    EXPECT_EQ(stretched->get_pixel(0, 2), 255u);
}

TEST(LineNormalizer, FlatLineDoesNotDivideByZero)
{
    // Ink marked in the binary image, but the grey line is one flat level.
    const auto line = band_line(80, 24, 8, [](int, int) { return 8; });
    const auto grey = grey_of(line, 140, 140);
    LineNormalizer n(32, 10000);
    const auto stretched = n.normalize_contrast(line, grey);
    ASSERT_TRUE(stretched);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(stretched->get_pixel(x, y), 140u);
    const std::vector<int> level(80, 140);
    const auto direct = n.normalize_contrast(grey, level, level, 50, -50);
    EXPECT_EQ(direct->get_pixel(3, 3), 140u);
    const auto out = n.normalize_line(line, &grey);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->height(), 32);
}

TEST(LineNormalizer, RefusalsAndUnreadableLines)
{
    LineNormalizer n(32, 10000);
    EXPECT_FALSE(n.normalize_line(blank_binary(0, 10), nullptr));
    const auto empty_line = blank_binary(40, 20);
    const auto paper = grey_of(empty_line, 0, 230);
    EXPECT_FALSE(n.normalize_line(empty_line, &paper)); // no ink
    BasicImage all_ink = blank_binary(40, 20);
    all_ink.set_all_pixels_to_black();
    const auto ink = grey_of(all_ink, 20, 20);
    EXPECT_FALSE(n.normalize_line(all_ink, &ink)); // no paper
    const auto other_size = grey_of(blank_binary(41, 20), 0, 200);
    EXPECT_THROW(n.normalize_line(empty_line, &other_size), common::KitError);
    EXPECT_THROW(n.normalize_line(paper, nullptr), common::KitError); // not a binary line
    EXPECT_THROW(n.normalize_line(paper, &paper), common::KitError); // nor with its grey
    BasicImage colour(ImageSize { 40, 20 }, common::IMAGE_TYPE_RGB, 300, 300);
    EXPECT_THROW(n.normalize_line(empty_line, &colour), common::KitError);
}

TEST(LineNormalizer, GreyPixelsFarFromInkBecomePaper)
{
    auto line = band_line(100, 30, 8, [](int, int) { return 11; });
    auto grey = grey_of(line, 30, 200);
    grey.set_pixel(60, 0, 120); // a smudge well above the writing, on paper in the binary image
    LineNormalizer n(32, 10000);
    const auto with_smudge = n.normalize_line(line, &grey);
    const auto clean_grey = grey_of(line, 30, 200);
    LineNormalizer m(32, 10000);
    const auto clean = m.normalize_line(line, &clean_grey);
    ASSERT_TRUE(with_smudge && clean);
    EXPECT_TRUE(*with_smudge == *clean);
}

// The ink of a grey line is found on the grey, whatever its paper's level: a fixed threshold
// takes a dark or unevenly lit camera line's paper for ink (or a faint line's ink for paper, or
// keeps only the darkest cores of its strokes), and the line is then sized by its paper or by
// a sliver of its letters, or not read at all. A binary that leaves out a neighbour's darker ink
// is no fixed threshold: it is kept.
TEST(LineNormalizer, InkIsFoundOnTheGreyWhateverTheLight)
{
    struct Case {
        const char* name;
        int paper_left, paper_right, ink;
        int core = ink; // the grey of the strokes' cores
        // The grey of a neighbouring line's ink reaching into the top rows (0: none), which the
        // caller's binary leaves out.
        int neighbour = 0;
        bool cores_left_half = false; // the strokes of the right half have none
    };
    const Case cases[] = {
        { "white paper", 230, 230, 30 },
        { "dark paper", 110, 110, 30 },
        { "uneven light", 230, 100, 20 },
        { "faint ink", 230, 230, 160 },
        { "faint ink, dark cores", 230, 230, 160, 120 },
        { "a darker neighbour left out", 230, 230, 80, 80, 10 },
        { "faint ink, dark cores on the left half", 230, 230, 160, 120, 0, true },
    };
    constexpr int kNeighbourRows = 4;
    constexpr int kFixedThreshold = 128; // the callers' binary: grey at or below it is ink
    const int W = 240, H = 32;
    constexpr int kTop = 11, kBand = 10; // the writing's rows
    const auto writing = band_line(W, H, kBand, [](int, int) { return kTop; });
    LineNormalizer clean(32, 10000);
    ASSERT_TRUE(clean.normalize_line(writing, nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BasicImage grey(ImageSize { W, H }, common::IMAGE_TYPE_GREY, 300, 300);
        BasicImage binary = blank_binary(W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int paper = c.paper_left + (c.paper_right - c.paper_left) * x / (W - 1);
                // A stroke's core: a pixel in the middle of each one, far fewer than the
                // darkest pixels the line's ink level is measured on.
                const bool core = y == kTop + kBand / 2 && x % 5 == 1 && (!c.cores_left_half || x < W / 2);
                if (c.neighbour && y < kNeighbourRows && x % 5 < 3) {
                    grey.set_pixel(x, y, unsigned(c.neighbour));
                    continue;
                }
                const int g = writing.get_pixel(x, y) ? (core ? c.core : c.ink) : paper;
                grey.set_pixel(x, y, unsigned(g));
                if (g <= kFixedThreshold)
                    binary.set_pixel(x, y, 1);
            }
        LineNormalizer n(32, 10000);
        const auto out = n.normalize_line(binary, &grey);
        if (!out) {
            ADD_FAILURE() << "not read";
            continue;
        }
        EXPECT_NEAR(
            n.get_normalized_image_height_before_rescale(), clean.get_normalized_image_height_before_rescale(), 2);
        EXPECT_NEAR(ink_row_centroid(*out, 0, out->width()), 15.5, 1.5);
        EXPECT_NEAR(ink_row_centroid(*out, out->width() * 3 / 4, out->width()), 15.5, 1.5) << "the last quarter";
    }
}

// A row of n's (two stems joined at the top by a bar, every 24 columns) of the given stem and bar
// widths, whose ink spread by `spread` pixels on every side, as in heavy print and dark copies.
BasicImage arches(int stem, int bar, int spread)
{
    constexpr int W = 480, H = 48, kPitch = 24, kWidth = 16, kTop = 17, kBottom = 40;
    BasicImage b = blank_binary(W, H);
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            const int u = x % kPitch - (kPitch - kWidth) / 2; // 0 .. kWidth - 1 on the letter
            const bool left = u >= -spread && u < stem + spread;
            const bool right = u >= kWidth - stem - spread && u < kWidth + spread;
            const bool over = u >= -spread && u < kWidth + spread;
            const bool down = y >= kTop - spread && y < kBottom + spread;
            const bool top = y >= kTop - spread && y < kTop + bar + spread;
            if ((down && (left || right)) || (top && over))
                b.set_pixel(x, y, 1);
        }
    return b;
}

// The width of the left stem of a letter of a normalized line at its row `y`, the letter's
// middle at column x of the line image: its ink's darkness summed across, in the normalized
// line's columns.
double stem_width(const LineNormalizer& n, const common::Image& out, int x, int y)
{
    const int from = int(n.get_x_normalized_from_x_original_image(x - 12));
    const int to = int(n.get_x_normalized_from_x_original_image(x));
    double ink = 0;
    for (int c = std::max(0, from); c < std::min(out.width(), to); ++c)
        ink += (255.0 - out.get_pixel(c, y)) / 255.0;
    return ink;
}

// A heavy line's strokes are thinned, when asked, to about a regular face's: its letters reach the
// network at the weights it learnt. A regular line comes out as it would without, and so does a
// bold face, whose bars stay thin; a heavy line asked nothing is left as it is.
TEST(LineNormalizer, HeavyInkIsThinnedWhereAskedAndRegularAndBoldInkIsNot)
{
    struct Case {
        const char* name;
        int stem, bar, spread;
        bool asked, thinned;
    };
    constexpr int kStem = 4, kBar = 2; // a regular face's
    const Case cases[] = {
        { "regular ink", kStem, kBar, 0, true, false },
        { "heavy ink", kStem, kBar, 2, true, true },
        { "heavier ink", kStem, kBar, 3, true, true },
        { "a bold face", 9, kBar, 0, true, false },
        { "heavy ink, not asked", kStem, kBar, 2, false, false },
    };
    constexpr int kLetterMiddle = 24 * 8 + 12; // the middle of the ninth letter
    constexpr int kStemRow = 22; // a row through the stems, below the bars, in the normalized line
    const BasicImage regular = arches(kStem, kBar, 0);
    const BasicImage regular_grey = grey_of(regular, 30, 220);
    LineNormalizer r(32, 10000);
    const auto regular_out = r.normalize_line(regular, &regular_grey);
    ASSERT_TRUE(regular_out);
    const double regular_width = stem_width(r, *regular_out, kLetterMiddle, kStemRow);
    ASSERT_GT(regular_width, 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BasicImage line = arches(c.stem, c.bar, c.spread);
        const BasicImage grey = grey_of(line, 30, 220);
        LineNormalizer n(32, 10000), plain(32, 10000);
        n.set_heavy_ink_thinning(c.asked);
        const auto out = n.normalize_line(line, &grey);
        const auto as_is = plain.normalize_line(line, &grey);
        ASSERT_TRUE(out && as_is);
        EXPECT_EQ(n.thinned(), c.thinned);
        EXPECT_FALSE(plain.thinned());
        if (!c.thinned) {
            EXPECT_TRUE(*out == *as_is);
            continue;
        }
        const double heavy = stem_width(plain, *as_is, kLetterMiddle, kStemRow);
        const double thinned = stem_width(n, *out, kLetterMiddle, kStemRow);
        EXPECT_GT(heavy, regular_width * 1.4) << "the heavy line as drawn";
        EXPECT_NEAR(thinned, regular_width, regular_width * 0.25);
    }
}

// A grey line measured lower than the rows it is normalized to is enlarged by a whole factor
// first: it comes out as the same line enlarged beforehand, its columns mapped to its own.
TEST(LineNormalizer, SmallGreyLineIsNormalizedAsItsEnlargement)
{
    const auto writing = band_line(200, 12, 5, [](int, int) { return 3; });
    const auto small = grey_of(writing, 40, 220);
    constexpr int kFactor = 4; // 32 rows over the small line's measured 10, rounded up
    const auto large = common::ImageNormalization::resize_bicubic(small, kFactor * 200, kFactor * 12);
    const auto large_binary = common::ImageNormalization::resize_bicubic(writing, kFactor * 200, kFactor * 12);
    LineNormalizer n(32, 10000), m(32, 10000);
    const auto from_small = n.normalize_line(writing, &small);
    const auto from_large = m.normalize_line(*large_binary, large.get());
    ASSERT_TRUE(from_small && from_large);
    EXPECT_TRUE(*from_small == *from_large);
    EXPECT_EQ(n.get_normalized_image_height_before_rescale(), m.get_normalized_image_height_before_rescale() / kFactor);
    for (const double x : { 0.0, 37.0, 101.5 })
        EXPECT_DOUBLE_EQ(
            kFactor * n.get_x_original_image_from_x_normalized(x), m.get_x_original_image_from_x_normalized(x));
}

// Real scanned lines: each one, thresholded, comes out 32 rows high with its ink centred.
TEST(LineNormalizer, RealScannedLinesComeOutCentred)
{
    const boost::filesystem::path root = SOLVIK_SHARED_DATA_DIR "/ocr-lines-real/data";
    if (!boost::filesystem::exists(root))
        GTEST_SKIP() << "no real lines on this machine";
    std::vector<boost::filesystem::path> files;
    for (boost::filesystem::recursive_directory_iterator it(root), end; it != end; ++it)
        if (it->path().extension() == ".png" && it->path().parent_path().filename() == "GT-pairs")
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (size_t i = 0; i < files.size(); i += files.size() / 60 + 1) {
        BasicImage picture = common::read_image(files[i]);
        BasicImage grey;
        if (picture.type() == common::IMAGE_TYPE_GREY)
            grey.copy_from(picture);
        else if (picture.type() == common::IMAGE_TYPE_RGB)
            grey.create_grey_level_from_rgb(picture);
        else
            grey.create_grey_level_from_binary(picture);
        BasicImage binary = grey.copy();
        binary.from_grey_to_binary(128);
        LineNormalizer n(32, 10000);
        const auto out = n.normalize_line(binary, &grey);
        ASSERT_TRUE(out) << files[i];
        EXPECT_EQ(out->height(), 32) << files[i];
        EXPECT_NEAR(ink_row_centroid(*out, 0, out->width()), 15.5, 4.0) << files[i];
    }
}

// Rows of white a reader gives a grey line above and below (a page's reader pads a receipt line's
// picture so) leave the ink found on it as it is when it tells their count: counted as the paper
// around each column, they lifted the level between paper and ink and thickened soft letters,
// those of a page read enlarged. Only the rows it tells are left out: a picture's own white rows,
// and every picture given without a count, are its paper as they were.
TEST(LineNormalizer, WhiteRowsGivenAboveAndBelowALineLeaveItsInkAsFound)
{
    struct Case {
        const char* name;
        int paper, ink;
        int ramp; // pixels of grey rising from the ink to the paper beside each stroke
        bool slopedRamp = false; // the stroke's grey falls short of its core on one side only
        // Its ink is the grey under a level between paper and ink (not the given bits), which white
        // rows counted as its paper lift: the ink comes out thicker.
        bool thickenedByWhite = false;
    };
    const Case cases[] = {
        { "sharp ink on light paper", 235, 30, 0 },
        { "soft letters on grey paper", 200, 40, 4 },
        { "faint soft ink", 230, 165, 4, false, true },
        { "faint ink on dim paper", 190, 140, 3, false, true },
        { "dark ink, soft on one side", 215, 60, 4, true },
    };
    constexpr int W = 210, H = 24, kTop = 6, kBottom = 18, kPitch = 10, kStroke = 3;
    constexpr int kFixedThreshold = 128; // the caller's binary: grey at or below it is ink
    const auto ink_pixels = [](const BasicImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.get_pixel(x, y) != 0;
        return n;
    };
    // The line on `paper` rows of white above and below, and its binary.
    const auto on_white = [&](const BasicImage& grey, const BasicImage& binary, int paper) {
        std::pair<BasicImage, BasicImage> out { BasicImage(ImageSize { W, H + 2 * paper }, common::IMAGE_TYPE_GREY, 300, 300),
            blank_binary(W, H + 2 * paper) };
        for (int y = 0; y < out.first.height(); ++y)
            for (int x = 0; x < W; ++x) {
                const bool line = y >= paper && y < paper + H;
                out.first.set_pixel(x, y, line ? grey.get_pixel(x, y - paper) : 255u);
                if (line && binary.get_pixel(x, y - paper))
                    out.second.set_pixel(x, y, 1);
            }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BasicImage grey(ImageSize { W, H }, common::IMAGE_TYPE_GREY, 300, 300);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int u = x % kPitch;
                const int away = u < kStroke ? 0 : std::min(u - kStroke + 1, kPitch - u);
                const int d = c.slopedRamp && u >= kStroke ? u - kStroke + 1 : away;
                int g = c.paper;
                if (y >= kTop && y < kBottom && d <= c.ramp)
                    g = c.ink + (c.paper - c.ink) * d / (c.ramp + 1);
                grey.set_pixel(x, y, unsigned(g));
            }
        BasicImage binary = grey.copy();
        binary.from_grey_to_binary(kFixedThreshold);
        const BasicImage alone = ink_of_grey_line(grey, binary);
        ASSERT_GT(alone.nb_black_pixels(), 0);
        for (const int paper : { H / 4, H / 2 }) {
            SCOPED_TRACE(paper);
            const auto [padded, paddedBinary] = on_white(grey, binary, paper);
            const BasicImage found = ink_of_grey_line(padded, paddedBinary, paper, paper);
            int differ = 0, inPaper = 0;
            for (int y = 0; y < found.height(); ++y)
                for (int x = 0; x < W; ++x) {
                    const bool ink = found.get_pixel(x, y) != 0;
                    if (y < paper || y >= paper + H)
                        inPaper += ink;
                    else
                        differ += ink != (alone.get_pixel(x, y - paper) != 0);
                }
            EXPECT_EQ(differ, 0);
            EXPECT_EQ(inPaper, 0);

            // Told no paper, the picture's white rows are its own paper: the ink is found on them
            // as on any line's, thicker where the ink is found under a level.
            const BasicImage untold = ink_of_grey_line(padded, paddedBinary);
            if (c.thickenedByWhite)
                EXPECT_GT(ink_pixels(untold), ink_pixels(alone));
            // Told fewer rows than are white, only those are left out: the ink is the one found on
            // the picture cut by those rows, told none.
            const int told = paper / 2;
            const auto [cut, cutBinary] = on_white(grey, binary, paper - told);
            const BasicImage inCut = ink_of_grey_line(cut, cutBinary);
            const BasicImage partly = ink_of_grey_line(padded, paddedBinary, told, told);
            int partDiffer = 0, partInPaper = 0;
            for (int y = 0; y < partly.height(); ++y)
                for (int x = 0; x < W; ++x) {
                    const bool ink = partly.get_pixel(x, y) != 0;
                    if (y < told || y >= partly.height() - told)
                        partInPaper += ink;
                    else
                        partDiffer += ink != (inCut.get_pixel(x, y - told) != 0);
                }
            EXPECT_EQ(partDiffer, 0);
            EXPECT_EQ(partInPaper, 0);
        }
    }
}

// Paper a reader adds above and below a line is no part of the line's measure: told the rows, the
// normalizer blurs the ink across the columns by the line's own height, as on the line alone.
// Untold, the taller picture's wider blur carries one word's rows into its neighbour's columns
// (a raised price beside its item, a till's figures set low): the centre line there strays from
// the one the line alone gives. A level line's centre and height are the same told or not.
TEST(LineNormalizer, PaperToldAboveAndBelowALineLeavesItsCentreAsMeasuredAlone)
{
    struct Case {
        const char* name;
        int leftTop, rightTop; // the letters' first row left and right of the middle, 8 rows
        int step;              // columns of paper between the two words
    };
    const Case cases[] = {
        { "a level line", 6, 6, 0 },
        { "a raised word after a low one", 12, 3, 10 },
        { "a low word after a raised one", 3, 12, 30 },
    };
    constexpr int W = 320, H = 24, kBand = 8;
    const auto strayed = [](const std::vector<int>& a, const std::vector<int>& b, int shift) {
        long sum = 0;
        for (size_t x = 0; x < a.size(); ++x)
            sum += std::abs(a[x] - shift - b[x]);
        return sum;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BasicImage alone = blank_binary(W, H);
        for (int x = 0; x < W; ++x) {
            const bool left = x < (W - c.step) / 2, right = x >= (W + c.step) / 2;
            if (x % 5 < 3 && (left || right))
                for (int y = left ? c.leftTop : c.rightTop, end = y + kBand; y < end; ++y)
                    alone.set_pixel(x, y, 1);
        }
        LineNormalizer one(32, 10000);
        one.measure(alone);
        const std::vector<int> centre = *one.get_center_line();
        const int height = one.get_normalized_image_height_before_rescale();
        for (const int paper : { H / 4, H / 2, H }) {
            SCOPED_TRACE(paper);
            BasicImage padded = blank_binary(W, H + 2 * paper);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (alone.get_pixel(x, y))
                        padded.set_pixel(x, y + paper, 1);
            LineNormalizer told(32, 10000), untold(32, 10000);
            told.set_added_paper(paper, paper);
            told.measure(padded);
            untold.measure(padded);
            const long toldStray = strayed(*told.get_center_line(), centre, paper);
            const long untoldStray = strayed(*untold.get_center_line(), centre, paper);
            if (c.leftTop == c.rightTop) {
                EXPECT_EQ(toldStray, 0);
                EXPECT_EQ(untoldStray, 0);
                EXPECT_EQ(told.get_normalized_image_height_before_rescale(), height);
            } else {
                // The centre smoothing still spans the taller picture: near the alone line's, not
                // its very rows, and its height within a row.
                EXPECT_LT(toldStray, untoldStray);
                EXPECT_NEAR(told.get_normalized_image_height_before_rescale(), height, 1);
            }
        }
    }
}

} // namespace
