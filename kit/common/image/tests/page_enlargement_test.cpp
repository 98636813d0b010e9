#include "image/page_enlargement.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

using namespace common;

namespace {

// A page of white paper with dark bars a few pixels wide where letters' strokes would be.
std::vector<uint8_t> page(int width, int height, int ink, int paper)
{
    std::vector<uint8_t> p(size_t(width) * size_t(height), uint8_t(paper));
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = 0; x < width; ++x)
            if (x % 12 < 2)
                p[size_t(y) * size_t(width) + size_t(x)] = uint8_t(ink);
    return p;
}

TEST(PageEnlargement, SmallLettersAreReadAtTheWorkingResolution)
{
    struct Case {
        int letters, width, height;
        bool enlarged;
        double factor;
        int dpi;
        bool faint = false; // levelled and cut: read as a camera's picture
    } cases[] = {
        {300, 600, 800, false, 1, 0}, // letters at a scanner's resolution read as they are
        {240, 600, 800, false, 1, 0},
        {260, 600, 800, false, 1, 0},
        {239, 600, 800, true, 300.0 / 239, 300},
        {200, 600, 800, true, 1.5, 300},
        {150, 600, 800, true, 2.0, 300},
        {149, 600, 800, true, 300.0 / 149, 300, true},
        {100, 600, 800, true, 3.0, 300, true},
        {72, 600, 800, true, 300.0 / 72, 300, true},
        {260, 600, 800, false, 1, 0},
        // a large page is enlarged only up to 40 million pixels; under 1.2 times, not at all
        {100, 4000, 4000, true, std::sqrt(40e6 / 16e6), 158, true},
        {150, 5000, 6000, false, 1, 0},
        {0, 600, 800, false, 1, 0}, // no resolution known
        {-5, 600, 800, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.letters << " dpi, " << c.width << " x " << c.height);
        const std::vector<uint8_t> grey = page(c.width, c.height, 40, 230);
        EnlargedPage out;
        ASSERT_EQ(enlarge_small_letters(grey.data(), c.width, c.height, size_t(c.width), c.letters, out), c.enlarged);
        if (!c.enlarged) {
            EXPECT_TRUE(out.pixels.empty());
            continue;
        }
        EXPECT_NEAR(out.factor, c.factor, 1e-9);
        EXPECT_EQ(out.dpi, c.dpi);
        EXPECT_EQ(out.faint, c.faint);
        EXPECT_EQ(out.width, int(std::lround(c.width * c.factor)));
        EXPECT_EQ(out.height, int(std::lround(c.height * c.factor)));
        EXPECT_EQ(out.pixels.size(), size_t(out.width) * size_t(out.height));
        // A faint page keeps its soft grey beside the cut, the same size: the cut is the soft
        // grey's dark, and the soft grey holds the strokes' grey edges the cut lost.
        if (!c.faint) {
            EXPECT_TRUE(out.soft.empty());
            continue;
        }
        ASSERT_EQ(out.soft.size(), out.pixels.size());
        bool edges = false;
        for (size_t i = 0; i < out.soft.size(); ++i) {
            EXPECT_EQ(out.pixels[i] == 0, out.soft[i] <= 0.75 * 255) << i;
            edges = edges || (out.soft[i] > 0.75 * 255 && out.soft[i] < 250);
        }
        EXPECT_TRUE(edges);
    }
}

// The engine's black and white page of a cut picture: 1 for ink, the most significant bit first,
// rows padded to whole 32-bit words.
TEST(PageEnlargement, CutPageBits)
{
    const int width = 37, height = 3;
    std::vector<uint8_t> grey(size_t(width) * height, 255);
    grey[0] = 0, grey[8] = 127, grey[9] = 128, grey[size_t(width) + 36] = 0, grey[size_t(2 * width) + 31] = 12;
    ASSERT_EQ(cut_page_bytes_per_row(width), 8);
    const std::vector<uint8_t> bits = bits_of_cut_page(grey.data(), width, height);
    ASSERT_EQ(bits.size(), 24u);
    std::vector<uint8_t> expected(24, 0);
    expected[0] = 0x80, expected[1] = 0x80, expected[8 + 4] = 0x08, expected[16 + 3] = 0x01;
    EXPECT_EQ(bits, expected);
    // Random greys of widths on and off a byte's edge: a bit for each pixel darker than the middle.
    uint32_t seed = 5;
    for (const int w : {1, 7, 8, 9, 64, 77}) {
        std::vector<uint8_t> g(size_t(w) * 4);
        for (uint8_t& v : g)
            v = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        const std::vector<uint8_t> b = bits_of_cut_page(g.data(), w, 4);
        const int bpr = cut_page_bytes_per_row(w);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < bpr * 8; ++x)
                EXPECT_EQ((b[size_t(y * bpr + x / 8)] >> (7 - x % 8)) & 1, x < w && g[size_t(y * w + x)] < 128)
                    << w << ": " << x << ", " << y;
    }
    EXPECT_TRUE(bits_of_cut_page(nullptr, width, height).empty());
    EXPECT_TRUE(bits_of_cut_page(grey.data(), 0, height).empty());
}

TEST(PageEnlargement, SmallLettersOfACameraOrFaintOnesAreReadAsACamerasPicture)
{
    // The engine's setting tells a scan's faint letters (2), which keep the page's shape
    // library, from a camera's (1).
    struct Case {
        int letters;
        bool camera, expected;
        int setting;
    } cases[] = {
        {149, false, true, 2}, {149, true, true, 1},   // faint strokes, whoever took the page
        {150, false, false, 0}, {199, false, false, 0}, // a scan's small letters
        {150, true, true, 1}, {199, true, true, 1},     // a camera's
        {200, true, false, 0}, {239, true, false, 0},   // a camera's larger letters read as a scan's
    };
    const std::vector<uint8_t> grey = page(300, 400, 40, 230);
    for (const Case& c : cases) {
        EnlargedPage out;
        ASSERT_TRUE(enlarge_small_letters(grey.data(), 300, 400, 300, c.letters, out)) << c.letters;
        EXPECT_EQ(read_as_camera_picture(out, c.camera), c.expected) << c.letters << (c.camera ? " camera" : " scan");
        EXPECT_EQ(camera_picture_setting(out, c.camera), c.setting) << c.letters << (c.camera ? " camera" : " scan");
    }
}

// A photograph's page straightened from the photograph enlarged twice: its letters measure twice
// the photograph's, its strokes are as faint as the photograph's (a 1080p camera's page measures
// 160 dpi so, 80 in the photograph), and it is levelled and cut as their measure there says. The
// enlargement is still to the working resolution from the letters as they measure.
TEST(PageEnlargement, APageInterpolatedLargerIsAsFaintAsItsPhotograph)
{
    struct Case {
        int letters, interpolated;
        bool faint;
    } cases[] = {
        {160, 1, false}, {160, 2, true}, {239, 1, false}, {239, 2, true},
        {260, 2, false}, // letters at a scanner's resolution are read as they are, however made
        {149, 1, true},  {149, 0, true}, // no enlargement told: the letters as they measure
    };
    const std::vector<uint8_t> grey = page(300, 400, 40, 230);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.letters << " dpi, enlarged " << c.interpolated << " times");
        EnlargedPage out;
        if (c.letters >= 240) {
            EXPECT_FALSE(enlarge_small_letters(grey.data(), 300, 400, 300, c.letters, out, c.interpolated));
            continue;
        }
        ASSERT_TRUE(enlarge_small_letters(grey.data(), 300, 400, 300, c.letters, out, c.interpolated));
        EXPECT_NEAR(out.factor, 300.0 / c.letters, 1e-9);
        EXPECT_EQ(out.faint, c.faint);
        EXPECT_EQ(out.soft.empty(), !c.faint);
    }
}

// Small letters of a pen a pixel thin are as faint as smaller ones (Courier printed at 200 dpi, on
// a copy): they are levelled and cut too, and read as a scan's faint letters. The specks of a copy
// and a form's hairline rules are runs of one pixel whatever the pen: a pen two pixels wide
// among them keeps its letters as they are (a serif face of the same size on a copy).
TEST(PageEnlargement, SmallLettersOfAPixelThinPenAreFaint)
{
    struct Case {
        int letters, pen; // the pen's width in pixels
        bool specks, rules, faint;
    } cases[] = {
        {150, 1, false, false, true}, {199, 1, false, false, true}, // small letters of a thin pen
        {199, 1, true, true, true},                                 // among specks and rules too
        {200, 1, false, false, false}, {239, 1, false, false, false}, // larger ones keep whole
        {150, 2, false, false, false}, {199, 2, false, false, false}, // a pen two pixels wide
        {199, 2, true, false, false},  {199, 2, false, true, false},  // specks, hairline rules
        {149, 2, false, false, true}, // letters under the faint-stroke limit, whatever the pen
    };
    // Rows of rings (o) in the upper half; specks a pixel each, 5 apart, or rules a pixel thick,
    // 6 apart, in the lower half. The rows lie `stride` bytes apart, the bytes between them black.
    constexpr int width = 300, height = 400, stride = width + 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.letters << " dpi, a pen of " << c.pen << (c.specks ? ", specks" : "")
                                        << (c.rules ? ", rules" : ""));
        std::vector<uint8_t> grey(size_t(stride) * size_t(height), uint8_t(0));
        for (int y = 0; y < height; ++y)
            std::fill_n(grey.begin() + std::ptrdiff_t(y) * stride, width, uint8_t(230));
        const auto ink = [&](int x, int y) { grey[size_t(y) * size_t(stride) + size_t(x)] = 40; };
        constexpr int side = 8, pitch = 14;
        for (int y0 = 10; y0 + side < height / 2; y0 += pitch)
            for (int x0 = 10; x0 + side < width - 10; x0 += pitch)
                for (int y = y0; y < y0 + side; ++y)
                    for (int x = x0; x < x0 + side; ++x)
                        if (std::min({x - x0, y - y0, x0 + side - 1 - x, y0 + side - 1 - y}) < c.pen)
                            ink(x, y);
        for (int y = height / 2 + 10; y < height - 10; ++y)
            for (int x = 10; x < width - 10; ++x)
                if ((c.specks && y % 5 == 0 && x % 5 == 0) || (c.rules && y % 6 == 0))
                    ink(x, y);
        EnlargedPage out;
        ASSERT_TRUE(enlarge_small_letters(grey.data(), width, height, stride, c.letters, out));
        EXPECT_EQ(out.faint, c.faint);
        EXPECT_EQ(out.soft.empty(), !c.faint);
        EXPECT_EQ(camera_picture_setting(out, false), c.faint ? 2 : 0);
    }
}

TEST(PageEnlargement, RefusesWhatIsNoPage)
{
    const std::vector<uint8_t> grey = page(60, 80, 40, 230);
    EnlargedPage out;
    EXPECT_FALSE(enlarge_small_letters(nullptr, 60, 80, 60, 100, out));
    EXPECT_FALSE(enlarge_small_letters(grey.data(), 0, 80, 60, 100, out));
    EXPECT_FALSE(enlarge_small_letters(grey.data(), 60, -1, 60, 100, out));
    EXPECT_FALSE(enlarge_small_letters(grey.data(), 60, 80, 59, 100, out)); // rows shorter than the page
    EXPECT_TRUE(out.pixels.empty());
}

// Rows `stride` bytes apart are read as rows, the bytes past the width left out.
TEST(PageEnlargement, ReadsRowsOfAnyStride)
{
    const int width = 90, height = 70, stride = 128;
    const std::vector<uint8_t> tight = page(width, height, 40, 230);
    std::vector<uint8_t> padded(size_t(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        std::copy_n(tight.data() + size_t(y) * width, width, padded.data() + size_t(y) * stride);
    EnlargedPage a, b;
    ASSERT_TRUE(enlarge_small_letters(tight.data(), width, height, width, 200, a));
    ASSERT_TRUE(enlarge_small_letters(padded.data(), width, height, stride, 200, b));
    EXPECT_EQ(a.pixels, b.pixels);
}

// Below 150 dpi the page is levelled to its paper and cut: faint strokes on paper whose light
// falls from one side to the other all come out black, the paper white, at both ends.
TEST(PageEnlargement, FaintStrokesUnderUnevenLightComeOutWhole)
{
    const int width = 300, height = 200, dpi = 100;
    std::vector<uint8_t> grey(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int paper = 250 - 130 * x / width; // 250 at the left, 120 at the right
            const bool stroke = x % 12 == 5 && y > 20 && y < height - 20;
            grey[size_t(y) * width + x] = uint8_t(stroke ? paper * 7 / 10 : paper);
        }
    EnlargedPage out;
    ASSERT_TRUE(enlarge_small_letters(grey.data(), width, height, width, dpi, out));
    ASSERT_EQ(out.factor, 3.0);
    int strokes = 0, paperBlack = 0;
    for (int y = 30 * 3; y < (height - 30) * 3; ++y)
        for (int x = 3 * 3; x < (width - 3) * 3; ++x) {
            const uint8_t v = out.pixels[size_t(y) * out.width + x];
            EXPECT_TRUE(v == 0 || v == 255) << int(v);
            const int source = x / 3;
            if (source % 12 == 5 && x % 3 == 1)
                strokes += v == 0;
            else if (source % 12 > 7 || source % 12 < 3)
                paperBlack += v == 0;
        }
    const int columns = (width - 6) / 12, rows = (height - 60) * 3;
    EXPECT_GE(strokes, columns * rows * 95 / 100); // every stroke's middle is ink, light or dark
    EXPECT_EQ(paperBlack, 0);
}

// The paper is followed a band of rows at a time: the levelled grey and its cut are, pixel for
// pixel, those of the whole page's paper made at once, for pages of one band or several and
// bands cut anywhere, under light and shadow that change down the page and across it.
TEST(PageEnlargement, PaperMadeInBandsIsTheWholePagesPaper)
{
    struct Case {
        int width, height, letters;
    } cases[] = {{40, 30, 100}, {90, 100, 120}, {160, 260, 72}, {123, 411, 149}, {61, 1000, 140}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.letters);
        std::vector<uint8_t> grey(size_t(c.width) * size_t(c.height));
        uint32_t seed = uint32_t(c.width * 7 + c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int light = 250 - 90 * y / c.height - 40 * x / c.width - (y % 97 < 9 ? 60 : 0);
                seed = seed * 1664525u + 1013904223u;
                const bool ink = (seed >> 27) == 0 || (x % 9 < 2 && y % 13 < 8);
                grey[size_t(y) * size_t(c.width) + size_t(x)] = uint8_t(ink ? light * 6 / 10 : light - int(seed >> 29));
            }
        EnlargedPage out;
        ASSERT_TRUE(enlarge_small_letters(grey.data(), c.width, c.height, size_t(c.width), c.letters, out));
        ASSERT_TRUE(out.faint);
        // The whole page's paper, as the levelling is described: enlarged, the brightest grey
        // within an eighth of an inch, that averaged over the same square.
        cv::Mat enlarged;
        cv::resize(cv::Mat(c.height, c.width, CV_8UC1, grey.data()), enlarged, cv::Size(), out.factor, out.factor,
                   cv::INTER_CUBIC);
        ASSERT_EQ(enlarged.cols, out.width);
        ASSERT_EQ(enlarged.rows, out.height);
        const int span = std::max(3, (out.dpi / 8) | 1);
        cv::Mat paper;
        cv::dilate(enlarged, paper, cv::getStructuringElement(cv::MORPH_RECT, {span, span}));
        cv::blur(paper, paper, {span, span});
        size_t differing = 0;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                const int g = enlarged.at<uint8_t>(y, x), b = std::max(1, int(paper.at<uint8_t>(y, x)));
                const uint8_t levelled = uint8_t(std::min(255, g * 255 / b));
                const size_t i = size_t(y) * size_t(out.width) + size_t(x);
                differing += out.soft[i] != levelled || out.pixels[i] != (levelled > 0.75 * 255 ? 255 : 0);
            }
        EXPECT_EQ(differing, 0u);
    }
}

// From 150 dpi up the strokes are wide enough: the page keeps its grey and is only resampled.
TEST(PageEnlargement, LargerLettersKeepTheirGrey)
{
    const std::vector<uint8_t> grey = page(200, 100, 90, 200);
    EnlargedPage out;
    ASSERT_TRUE(enlarge_small_letters(grey.data(), 200, 100, 200, 150, out));
    EXPECT_EQ(out.pixels[size_t(10) * out.width + 101], 200); // paper stays its grey, not cut to white
    EXPECT_NEAR(out.pixels[size_t(100) * out.width + 1], 90, 12);
}

} // namespace

namespace {

// Faint strokes a pixel or two apart, as the sides of an a or an e on a page a 1080p camera sees
// whole, the paper between them greyed by the lens: the paper between them stays paper in the
// enlarged page, so the letter stays open and does not read as an o.
TEST(PageEnlargement, PaperBetweenFaintStrokesStaysOpen)
{
    struct Case {
        int gap;         // pixels of paper between the two strokes
        int ink, between; // the strokes' grey and the gap's, as shares of the paper's (%)
    };
    constexpr Case cases[] = {{1, 50, 82}, {1, 60, 80}, {2, 45, 84}, {2, 60, 80}};
    const int width = 240, height = 120, dpi = 75, paper = 230;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gap) + " pixels apart, ink " + std::to_string(c.ink) + " %, between " +
                     std::to_string(c.between) + " %");
        std::vector<uint8_t> grey(size_t(width) * height, paper);
        for (int y = 20; y < height - 20; ++y)
            for (int x = 0; x < width; ++x) {
                const int k = x % 12;
                if (k == 4 || k == 5 + c.gap)
                    grey[size_t(y) * width + x] = uint8_t(paper * c.ink / 100);
                else if (k > 4 && k < 5 + c.gap)
                    grey[size_t(y) * width + x] = uint8_t(paper * c.between / 100);
            }
        EnlargedPage out;
        ASSERT_TRUE(enlarge_small_letters(grey.data(), width, height, width, dpi, out));
        ASSERT_EQ(out.factor, 4.0);
        int closed = 0, strokes = 0, pairs = 0;
        for (int y = 30 * 4; y < (height - 30) * 4; ++y)
            for (int x0 = 12; x0 + 12 < width; x0 += 12, ++pairs) {
                // The middle of the gap, and the middles of both strokes, in the enlarged page.
                const auto at = [&](double source) { return out.pixels[size_t(y) * out.width + size_t(std::lround(source * 4))]; };
                closed += at(x0 + 5 + c.gap / 2.0) == 0;
                strokes += (at(x0 + 4.5) == 0) + (at(x0 + 5.5 + c.gap) == 0);
            }
        EXPECT_EQ(closed, 0) << "of " << pairs << " gaps";
        EXPECT_EQ(strokes, 2 * pairs) << "every stroke's middle is ink";
    }
}

} // namespace

// Boxes of the enlarged picture brought back to the page: grown to whole pixels, never past the
// page's edges (the enlarged picture is the page's size times the factor, rounded up).
TEST(PageEnlargement, BoxesComeBackInsideThePage)
{
    struct Case {
        const char* what;
        int x0, x1, y0, y1;
        double factor;
        PageBox page;
    };
    // A page of 829 x 42; read enlarged 1.47 times, it is 1219 x 62.
    const std::vector<Case> cases = {
        {"the whole enlarged picture", 0, 1219, 0, 62, 1.47, {0, 829, 0, 42}},
        {"a word inside, twice as large", 200, 400, 20, 60, 2.0, {100, 200, 10, 30}},
        {"a word between pixels, grown outward", 201, 399, 21, 59, 2.0, {100, 200, 10, 30}},
        {"not enlarged, past the edge", 0, 830, -1, 43, 1.0, {0, 829, 0, 42}},
        {"not enlarged, inside", 5, 827, 2, 40, 1.0, {5, 827, 2, 40}},
    };
    for (const Case& c : cases) {
        const PageBox b = page_box_of_enlarged(c.x0, c.x1, c.y0, c.y1, c.factor, 829, 42);
        EXPECT_EQ(std::tie(b.x0, b.x1, b.y0, b.y1), std::tie(c.page.x0, c.page.x1, c.page.y0, c.page.y1)) << c.what;
    }
}

// A page's box of a photograph is enlarged exactly as the whole photograph's enlargement has it,
// wherever the box lies (inside, at the photograph's edges, all of it, partly outside); the rest
// is white; a box with no pixel of the photograph is refused.
TEST(PageEnlargement, APhotographsBoxIsEnlargedAsTheWholePhotograph)
{
    constexpr int W = 101, H = 77, k = kSmallPhotoEnlargement;
    std::vector<uint8_t> photo(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            photo[size_t(y) * W + size_t(x)] = uint8_t((x * 37 + y * 91 + x * y * 13) % 251);
    std::vector<uint8_t> whole;
    ASSERT_TRUE(enlarge_photo(photo.data(), W, H, W, whole));
    struct Case {
        const char* what;
        PageBox box;
        bool enlarged;
    };
    const Case cases[] = {
        {"inside", {20, 61, 11, 50}, true},        {"at the top left", {0, 30, 0, 25}, true},
        {"at the bottom right", {70, W, 40, H}, true}, {"the whole photograph", {0, W, 0, H}, true},
        {"partly outside", {-15, 40, 60, 120}, true},   {"one pixel", {50, 51, 30, 31}, true},
        {"outside", {W + 5, W + 20, 0, 10}, false},    {"empty", {30, 30, 10, 40}, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> part{7};
        ASSERT_EQ(enlarge_photo_box(photo.data(), W, H, W, c.box, part), c.enlarged) << c.what;
        if (!c.enlarged) {
            EXPECT_EQ(part, std::vector<uint8_t>{7}) << c.what;
            continue;
        }
        ASSERT_EQ(part.size(), whole.size()) << c.what;
        const int x0 = std::clamp(c.box.x0, 0, W) * k, x1 = std::clamp(c.box.x1, 0, W) * k;
        const int y0 = std::clamp(c.box.y0, 0, H) * k, y1 = std::clamp(c.box.y1, 0, H) * k;
        int differing = 0, not_white = 0;
        for (int y = 0; y < H * k; ++y)
            for (int x = 0; x < W * k; ++x) {
                const size_t i = size_t(y) * size_t(W * k) + size_t(x);
                if (x >= x0 && x < x1 && y >= y0 && y < y1)
                    differing += part[i] != whole[i];
                else
                    not_white += part[i] != 255;
            }
        EXPECT_EQ(differing, 0) << c.what;
        EXPECT_EQ(not_white, 0) << c.what;
    }
}

// The enlarged picture is the one the plain steps make: enlarged by the factor, levelled to the
// dilated and blurred paper by a division a pixel, and cut (compared on pages of ink, grey
// speckle and a shadow, faint and not, of any stride).
TEST(PageEnlargement, SameAsThePlainSteps)
{
    const auto plain = [](const std::vector<uint8_t>& grey, int width, int height, size_t stride, int letters,
                          std::vector<uint8_t>& pixels, std::vector<uint8_t>& soft) {
        const double factor = std::min(300.0 / letters, std::sqrt(40e6 / (double(width) * height)));
        const cv::Mat page(height, width, CV_8UC1, const_cast<uint8_t*>(grey.data()), stride);
        cv::Mat read;
        cv::resize(page, read, cv::Size(), factor, factor, cv::INTER_CUBIC);
        soft.clear();
        if (letters < 150) {
            const int span = std::max(3, (int(std::lround(letters * factor)) / 8) | 1);
            cv::Mat paper;
            cv::dilate(read, paper, cv::getStructuringElement(cv::MORPH_RECT, {span, span}));
            cv::blur(paper, paper, {span, span});
            for (int y = 0; y < read.rows; ++y)
                for (int x = 0; x < read.cols; ++x)
                    read.at<uint8_t>(y, x) = uint8_t(
                        std::min(255, read.at<uint8_t>(y, x) * 255 / std::max(1, int(paper.at<uint8_t>(y, x)))));
            soft.assign(read.datastart, read.dataend);
            cv::threshold(read, read, 0.75 * 255, 255, cv::THRESH_BINARY);
        }
        pixels.assign(read.datastart, read.dataend);
    };
    struct Case {
        int width, height, stride, letters;
    } cases[] = {{97, 61, 97, 100}, {97, 61, 128, 72}, {130, 90, 131, 149}, {130, 90, 130, 150}, {64, 200, 70, 200},
                 {201, 33, 201, 120}, {420, 310, 421, 122}, {10, 8, 10, 100}, {13, 40, 16, 120}};
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u, int(seed >> 24); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.letters << " dpi");
        std::vector<uint8_t> grey(size_t(c.stride) * size_t(c.height), 0);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const int paper = 250 - 90 * x / c.width; // a shadow darkening to the right
                const int ink = (x / 3 + y / 5) % 7 == 0 ? 180 : 0;
                grey[size_t(y) * size_t(c.stride) + size_t(x)] =
                    uint8_t(std::clamp(paper - ink + next() % 24 - 12, 0, 255));
            }
        std::vector<uint8_t> pixels, soft;
        plain(grey, c.width, c.height, size_t(c.stride), c.letters, pixels, soft);
        EnlargedPage out;
        ASSERT_TRUE(enlarge_small_letters(grey.data(), c.width, c.height, size_t(c.stride), c.letters, out));
        EXPECT_EQ(out.pixels, pixels);
        EXPECT_EQ(out.soft, soft);
        EXPECT_EQ(out.faint, !soft.empty());
    }
}

// The paper's brightest grey around each pixel is OpenCV's dilation by the square, pixel for
// pixel: spans wider than the page, even and odd, strips of columns cut anywhere, any stride.
TEST(PageEnlargement, BrightestWithinIsTheDilationBySquare)
{
    struct Case {
        int width, height, stride, span;
    } cases[] = {{1, 1, 1, 3},     {5, 3, 7, 37},    {40, 30, 40, 3},   {100, 80, 103, 37}, {200, 150, 200, 9},
                 {65, 129, 70, 17}, {130, 7, 130, 64}, {300, 200, 301, 37}, {64, 64, 64, 1},    {129, 60, 129, 2}};
    uint32_t seed = 99;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u, int(seed >> 24); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " span " << c.span);
        std::vector<uint8_t> grey(size_t(c.stride) * size_t(c.height), 255);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) // dark ground, sparse bright specks, a ramp
                grey[size_t(y) * size_t(c.stride) + size_t(x)] =
                    uint8_t(next() % 50 == 0 ? 150 + next() % 106 : (x + 2 * y) % 100 + next() % 8);
        const cv::Mat page(c.height, c.width, CV_8UC1, grey.data(), size_t(c.stride));
        cv::Mat expected;
        cv::dilate(page, expected, cv::getStructuringElement(cv::MORPH_RECT, {c.span, c.span}));
        const size_t out_stride = size_t(c.width) + 3;
        std::vector<uint8_t> out(out_stride * size_t(c.height), 7);
        brightest_within(grey.data(), c.width, c.height, size_t(c.stride), c.span, out.data(), out_stride);
        size_t differing = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                differing += out[size_t(y) * out_stride + size_t(x)] != expected.at<uint8_t>(y, x);
        EXPECT_EQ(differing, 0u);
        for (int y = 0; y < c.height; ++y) // the bytes past each row are left as they were
            EXPECT_EQ(out[size_t(y) * out_stride + size_t(c.width)], 7);
    }
}

// The levelling of every grey under every paper is the integer division's.
TEST(PageEnlargement, LevellingIsTheIntegerDivisionForEveryPair)
{
    std::vector<uint8_t> grey(256 * 256), paper(grey.size()), out(grey.size());
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i % 256), paper[i] = uint8_t(i / 256);
    level_to_paper(grey.data(), paper.data(), out.data(), int(out.size()));
    size_t differing = 0;
    for (size_t i = 0; i < out.size(); ++i)
        differing += out[i] != uint8_t(std::min(255, grey[i] * 255 / std::max(1, int(paper[i]))));
    EXPECT_EQ(differing, 0u);
    // Rows starting off any vector's bounds and ending inside one, of every short length: the
    // wide vectors' ends are the pixels' own too, and no byte past the row is written.
    for (const size_t from : {size_t(1), size_t(7), size_t(33), size_t(1000)})
        for (int n = 0; n <= 130; ++n) {
            std::fill(out.begin(), out.end(), uint8_t(3));
            level_to_paper(grey.data() + from, paper.data() + from, out.data() + from, n);
            for (size_t i = 0; i < from + size_t(n) + 70; ++i) {
                const bool inside = i >= from && i < from + size_t(n);
                const uint8_t want = inside ? uint8_t(std::min(255, grey[i] * 255 / std::max(1, int(paper[i])))) : 3;
                ASSERT_EQ(out[i], want) << "from " << from << " length " << n << " at " << i;
            }
        }
}
