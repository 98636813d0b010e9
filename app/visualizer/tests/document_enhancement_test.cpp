// The document colour modes' enhancements on small pictures whose results follow by hand from
// the formulas: white reference, white balances, cast factor, block balances, grey clean-up.
#include "visualizer/DocumentEnhancement.h"
#include "visualizer/DocumentFiles.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

using namespace visualizer;

namespace {

cv::Mat uniform(int w, int h, cv::Vec3b bgr) { return cv::Mat(h, w, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2])); }

bool same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

} // namespace

TEST(WhiteReference, BrightNeutralPixelsAboveTheLimit)
{
    struct Case {
        const char* what;
        cv::Mat picture;
        bool found;
        cv::Vec3f expected;
    };
    cv::Mat few = uniform(100, 100, {90, 90, 90});
    few(cv::Rect(0, 0, 50, 10)).setTo(cv::Scalar(200, 210, 220)); // 500 pixels: not above min(5 %, 2000)
    cv::Mat enough = few.clone();
    enough(cv::Rect(0, 10, 1, 1)).setTo(cv::Scalar(200, 210, 220)); // 501
    const Case cases[] = {
        {"a page white of (200, 210, 220)", uniform(100, 100, {200, 210, 220}), true, {200, 210, 220}},
        {"pure white never counts", uniform(100, 100, {255, 255, 255}), false, {}},
        {"blue more than 20 % above green", uniform(100, 100, {250, 190, 250}), false, {}},
        {"darker than the low level", uniform(100, 100, {179, 179, 179}), false, {}},
        {"exactly the limit", few, false, {}},
        {"one above the limit", enough, true, {200, 210, 220}},
        {"a grey picture has no reference", cv::Mat(10, 10, CV_8UC1, cv::Scalar(200)), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = findWhiteReference(c.picture, 180);
        ASSERT_EQ(r.has_value(), c.found);
        if (r) {
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ((*r)[k], c.expected[k]);
        }
    }
}

TEST(WhiteBalance, PerfectReflectorScalesTheBrightestPercent)
{
    // 100 pixels: sums 380 (one), 350 (two), 60 (the rest). The brightest 1 % starts at 350, so
    // only the one pixel above it is averaged; the scale level is 380 / 3 = 126.
    cv::Mat p = uniform(10, 10, {20, 20, 20});
    p.at<cv::Vec3b>(0, 0) = {210, 110, 60};
    p.at<cv::Vec3b>(0, 1) = {200, 100, 50};
    p.at<cv::Vec3b>(0, 2) = {200, 100, 50};
    const cv::Mat out = balanceDocumentWhite(p, WhiteMethod::PerfectReflector);
    struct Case {
        int x;
        cv::Vec3b expected;
    } cases[] = {{0, {126, 126, 126}}, {1, {120, 114, 105}}, {5, {12, 22, 42}}};
    for (const auto& c : cases)
        EXPECT_EQ(out.at<cv::Vec3b>(0, c.x), c.expected) << "x " << c.x;
    EXPECT_EQ(p.at<cv::Vec3b>(0, 0), cv::Vec3b(210, 110, 60)) << "the argument is not changed";

    EXPECT_TRUE(same(balanceDocumentWhite(uniform(8, 8, {0, 0, 0}), WhiteMethod::PerfectReflector), uniform(8, 8, {0, 0, 0})));
    // An evenly lit page: its brightest percent all share one sum, and they are the white
    // (scaled to 630 / 3 = 210), not an empty set that would turn the page black.
    EXPECT_TRUE(same(balanceDocumentWhite(uniform(8, 8, {200, 210, 220}), WhiteMethod::PerfectReflector),
                     uniform(8, 8, {210, 210, 210})));
    // A channel average of 1 with a large scale saturates instead of wrapping.
    cv::Mat dim = uniform(10, 10, {0, 0, 0});
    dim.at<cv::Vec3b>(0, 0) = {1, 200, 200};
    dim.at<cv::Vec3b>(0, 1) = {0, 150, 150};
    dim.at<cv::Vec3b>(0, 2) = {0, 150, 150};
    dim.at<cv::Vec3b>(0, 3) = {0, 150, 150};
    EXPECT_EQ(balanceDocumentWhite(dim, WhiteMethod::PerfectReflector).at<cv::Vec3b>(0, 0)[0], 133);
}

TEST(WhiteBalance, ColourCastFactorOfTwoTones)
{
    struct Case {
        const char* what;
        int a1, a2, b1, b2;
        float expected; // NaN and infinity included
    } cases[] = {
        {"a cast of 20 with a spread of 10", 138, 158, 128, 128, 2.f},
        {"a uniform colour has no spread", 150, 150, 100, 100, INFINITY},
        {"grey has neither cast nor spread", 128, 128, 128, 128, NAN},
        {"no cast, some spread", 118, 138, 128, 128, 0.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat lab(10, 10, CV_8UC3, cv::Scalar(128, c.a1, c.b1));
        lab(cv::Rect(0, 0, 10, 5)).setTo(cv::Scalar(128, c.a2, c.b2));
        const float k = colorCastFactor(lab);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(k));
        else
            EXPECT_FLOAT_EQ(k, c.expected);
    }
    // Fewer than 10000 masked pixels: the whole picture counts.
    cv::Mat lab(10, 10, CV_8UC3, cv::Scalar(128, 138, 128));
    lab(cv::Rect(0, 0, 10, 5)).setTo(cv::Scalar(128, 158, 128));
    cv::Mat mask(10, 10, CV_8U, cv::Scalar(0));
    mask(cv::Rect(0, 0, 10, 5)).setTo(1);
    EXPECT_FLOAT_EQ(colorCastFactorMasked(lab, mask), 2.f);
}

TEST(WhiteBalance, GlobalPaperBalanceAndItsTables)
{
    // Paper (200, 200, 160) has value 200: red gains 1.25, the others 1. Black takes the whole
    // part of the blue gain in every channel.
    cv::Mat p = uniform(20, 20, {200, 200, 160});
    p.at<cv::Vec3b>(0, 0) = {40, 40, 40};
    p.at<cv::Vec3b>(0, 1) = {0, 0, 0};
    cv::Mat hsv;
    cv::cvtColor(p, hsv, cv::COLOR_BGR2HSV);
    std::vector<cv::Mat> planes;
    cv::split(hsv, planes);
    const cv::Mat mask = paperMask(planes[1], planes[2]);
    EXPECT_EQ(cv::countNonZero(mask), 398);
    balancePaperGlobally(p, planes[2], mask);
    EXPECT_EQ(p.at<cv::Vec3b>(5, 5), cv::Vec3b(200, 200, 200));
    EXPECT_EQ(p.at<cv::Vec3b>(0, 0), cv::Vec3b(40, 40, 50));
    EXPECT_EQ(p.at<cv::Vec3b>(0, 1), cv::Vec3b(1, 1, 1));
}

TEST(WhiteBalance, PicturesNoBalanceApplies)
{
    struct Case {
        const char* what;
        cv::Mat picture;
    } cases[] = {
        {"a uniform colour that is not paper", uniform(40, 30, {30, 90, 200})},
        {"uniform dark grey", uniform(40, 30, {60, 60, 60})},
        {"a picture of one row", uniform(40, 1, {30, 90, 200})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(same(balanceDocumentWhite(c.picture, WhiteMethod::AdaptivePaper), c.picture));
        cv::Mat copy = c.picture.clone();
        EXPECT_TRUE(same(dynamicThresholdWhiteBalance(copy, 0.f), c.picture));
    }
}

TEST(BlockBalance, PaperLevelsAndSparseCells)
{
    // Levelling: a paper region at 225 is raised to 245.
    const cv::Mat page = uniform(30, 30, {225, 225, 225});
    const cv::Mat all(30, 30, CV_8U, cv::Scalar(1));
    EXPECT_TRUE(same(levelPaperBrightness(page, all, 3), uniform(30, 30, {245, 245, 245})));

    // Towards white: uniform paper of 200 gains 255 / 200 everywhere.
    cv::Mat p = uniform(300, 300, {200, 200, 200});
    cv::Mat v(300, 300, CV_8U, cv::Scalar(200));
    balanceBlocksToWhite(p, 150, 150, v, cv::Mat(300, 300, CV_8U, cv::Scalar(1)));
    double lo, hi;
    cv::minMaxLoc(p.reshape(1), &lo, &hi);
    EXPECT_GE(lo, 254);

    // Without paper the balance towards white leaves the picture as it is.
    cv::Mat dark = uniform(300, 300, {200, 100, 50});
    const cv::Mat none(300, 300, CV_8U, cv::Scalar(0));
    EXPECT_TRUE(same(balanceBlocksToWhite(dark, 150, 150, v, none), uniform(300, 300, {200, 100, 50})));

    // Pictures smaller than one block come back unchanged.
    cv::Mat small = uniform(100, 100, {200, 200, 200});
    EXPECT_TRUE(same(balanceBlocksToWhite(small, 150, 150, cv::Mat(100, 100, CV_8U, cv::Scalar(200)),
                                          cv::Mat(100, 100, CV_8U, cv::Scalar(1))),
                     uniform(100, 100, {200, 200, 200})));
}

TEST(GreyEnhancement, SizesChannelsAndBackground)
{
    struct Size {
        int w, h, outW, outH;
    } sizes[] = {{120, 100, 240, 200}, {149, 149, 298, 298}, {150, 150, 150, 150}, {1000, 40, 4000, 160}};
    for (const auto& s : sizes) {
        const cv::Mat out = enhanceGrayDocument(uniform(s.w, s.h, {180, 180, 180}));
        EXPECT_EQ(out.cols, s.outW);
        EXPECT_EQ(out.rows, s.outH);
        ASSERT_EQ(out.channels(), 3);
        std::vector<cv::Mat> ch;
        cv::split(out, ch);
        EXPECT_EQ(cv::norm(ch[0], ch[1], cv::NORM_INF) + cv::norm(ch[1], ch[2], cv::NORM_INF), 0);
    }
    EXPECT_TRUE(enhanceGrayDocument(cv::Mat()).empty());

    struct Flat {
        const char* what;
        int background, pixel, expected;
    } flats[] = {
        // One block of 100 x 100: its mean (truncated) is the background.
        {"a block mean below 70 counts as 150", 60, 60, 60},
        {"a block mean of 70 keeps 70", 70, 70, 150},
        {"40 below the background", 200, 160, 111}, // the block mean is 199.996: background 199
        {"above the background is capped at 150", 200, 200, 150},
    };
    for (const auto& f : flats) {
        SCOPED_TRACE(f.what);
        cv::Mat g(100, 100, CV_8U, cv::Scalar(f.background));
        g.at<uint8_t>(50, 50) = uint8_t(f.pixel);
        flattenGrayBackground(g, 100);
        EXPECT_EQ(g.at<uint8_t>(50, 50), f.expected);
    }
}

TEST(GreyEnhancement, BlackPointAndStretch)
{
    // After flattening more than half of the pixels sit at 150 and the darkest 0.1 % at 20: the
    // black point is 85, so 100 becomes trunc(15 / 55 x 255) = 69 before the final blur.
    cv::Mat g(400, 400, CV_8U, cv::Scalar(150));
    g(cv::Rect(0, 0, 400, 1)).setTo(20);  // 400 pixels = 0.25 %
    g(cv::Rect(0, 200, 400, 100)).setTo(100);
    // Each block's mean stays at or above 70, so the background is that mean; work on what
    // the flattening leaves, as the clean-up does.
    cv::Mat flat = g.clone();
    flattenGrayBackground(flat, 100);
    cv::Mat cleaned = cleanGrayDocument(g.clone());
    // The middle of the 100-band, away from block edges, maps through the stretch and a blur of
    // equal neighbours.
    const int v = flat.at<uint8_t>(250, 50);
    std::vector<uint8_t> sorted(flat.begin<uint8_t>(), flat.end<uint8_t>());
    std::sort(sorted.begin(), sorted.end());
    const int middle = sorted[sorted.size() - 1 - sorted.size() / 2], dark = sorted[sorted.size() / 1000];
    EXPECT_EQ(middle, 150);
    const int black = std::min((middle + dark) / 2, 110);
    const int expected = v <= black ? 0 : v >= 140 ? 255 : int(float(v - black) / float(140 - black) * 255.f);
    EXPECT_NEAR(cleaned.at<uint8_t>(250, 50), expected, 1);
    EXPECT_EQ(cleaned.at<uint8_t>(150, 50), 255); // paper is white
}

TEST(ColourEnhancement, WhiteStaysWhiteAndTheArgumentIsKept)
{
    const cv::Mat white = uniform(60, 40, {255, 255, 255});
    EXPECT_TRUE(same(enhanceColorDocument(white), white));

    // A page with a cast: its paper becomes neutral white, its ink stays dark.
    cv::Mat page = uniform(200, 150, {200, 210, 220});
    page(cv::Rect(20, 20, 100, 10)).setTo(cv::Scalar(40, 50, 60));
    const cv::Mat before = page.clone();
    const cv::Mat out = enhanceColorDocument(page);
    EXPECT_TRUE(same(page, before));
    ASSERT_EQ(out.size(), page.size());
    const cv::Vec3b paper = out.at<cv::Vec3b>(100, 100);
    EXPECT_GE(std::min({paper[0], paper[1], paper[2]}), 250);
    const cv::Vec3b ink = out.at<cv::Vec3b>(25, 50);
    EXPECT_LE(std::max({ink[0], ink[1], ink[2]}), 60);
}

TEST(ColourModes, TableOfModes)
{
    cv::Mat ramp(16, 256, CV_8UC3);
    for (int x = 0; x < 256; ++x)
        ramp.col(x).setTo(cv::Scalar(x, x, x));
    std::vector<uint8_t> best;
    cv::imencode(".jpg", ramp, best, {cv::IMWRITE_JPEG_QUALITY, 100});
    const cv::Mat decoded = cv::imdecode(best, cv::IMREAD_COLOR);
    cv::Mat grey;
    cv::cvtColor(decoded, grey, cv::COLOR_BGR2GRAY);
    cv::Mat bw;
    cv::threshold(grey, bw, 127, 255, cv::THRESH_BINARY);

    struct Case {
        int mode;
        cv::Mat expected;
    } cases[] = {{0, ramp}, {5, ramp}, {-1, ramp}, {2, grey}, {3, bw}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_TRUE(same(applyColorMode(ramp, c.mode), c.expected));
    }
    // Black and white: only the two levels.
    const cv::Mat out = applyColorMode(ramp, 3);
    EXPECT_EQ(cv::countNonZero((out != 0) & (out != 255)), 0);
    EXPECT_EQ(applyColorMode(ramp, 1).channels(), 3);
    EXPECT_EQ(applyColorMode(ramp, 4).channels(), 3);
}

TEST(ColourModes, QualitySettings)
{
    struct Case {
        const char* value;
        int jpeg, pdf, multipage;
    } cases[] = {{"0", 50, 75, 75}, {"1", 75, 50, 50}, {"2", 95, 95, 95}, {"7", 95, 95, -1},
                 {"", 50, 75, 75},  {" 1", 75, 50, 50}, {"abc", 50, 75, 75}, {"-1", 95, 95, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(documentJpegQuality(c.value), c.jpeg);
        EXPECT_EQ(documentPdfImageQuality(c.value), c.pdf);
        EXPECT_EQ(multipagePdfImageQuality(c.value), c.multipage);
    }
}
