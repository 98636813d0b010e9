// Skew measurement: argument checks, the size the 1-bit correction needs, and accuracy on turned
// 300 dpi pages against Leptonica's sweep-and-search skew finder on the same pages.
#include "quneprepro.h"
#include "test_pages.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace preprotest;

namespace {

// Rows of a grey or colour cv::Mat through the module's row reader.
struct MatRows {
    const cv::Mat* page;
    int next = 0;
};
int read_mat_row(void* context, int mode, uint8_t* row)
{
    auto* r = static_cast<MatRows*>(context);
    if (mode == 0)
        r->next = 0;
    const cv::Mat& m = *r->page;
    std::copy(m.ptr<uint8_t>(r->next), m.ptr<uint8_t>(r->next) + m.cols * m.channels(), row);
    ++r->next;
    return 0;
}

int measure_grey(const cv::Mat& page, int type)
{
    MatRows rows{&page};
    int skew = 99, den = 0;
    EXPECT_EQ(sk_color_mem(read_mat_row, &rows, type, page.rows, page.cols, &skew, &den), 0);
    EXPECT_EQ(den, 512);
    return skew;
}

int measure_bitonal(const Bitonal& b)
{
    int skew = 99, den = 0, nh = 0, nw = 0;
    EXPECT_EQ(skbitmap_mem(b.bits.data(), b.height, b.width, b.bpl, &skew, &den, &nh, &nw), 0);
    return skew;
}

// Leptonica's sweep and search over +-11 degrees, rounded to 1/512 of the tangent; its angle is
// positive for text rising to the right, like the module's skew.
int measure_leptonica(const Bitonal& b)
{
    PIX* pix = pixCreate(b.width, b.height, 1);
    l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.at(x, y))
                SET_DATA_BIT(data + y * wpl, x);
    l_float32 angle = 0, conf = 0;
    pixFindSkewSweepAndSearch(pix, &angle, &conf, 4, 2, 11.0f, 1.0f, 0.01f);
    pixDestroy(&pix);
    return skew_of_degrees(angle);
}

} // namespace

TEST(SkewMeasure, RefusesBadLayoutsBeforeWritingAnything)
{
    std::vector<uint8_t> page(64 * 8, 0);
    int skew = 7, den = 7, nh = 7, nw = 7;
    struct Case {
        const char* what;
        int height, width, bpl;
    };
    for (const Case& c : {Case{"line bytes not a multiple of 4", 64, 40, 6}, Case{"line bytes one word short", 64, 40, 4},
                          Case{"negative width", 64, -1, 8}, Case{"negative height", -3, 40, 8}}) {
        EXPECT_EQ(skbitmap_mem(page.data(), c.height, c.width, c.bpl, &skew, &den, &nh, &nw), -1) << c.what;
        EXPECT_EQ(skew, 7) << c.what;
        EXPECT_EQ(nw, 7) << c.what;
    }
    EXPECT_EQ(skbitmap_mem(page.data(), 64, 40, 8, nullptr, &den, &nh, &nw), -1);
    // The padded length itself is accepted.
    EXPECT_EQ(skbitmap_mem(page.data(), 64, 64, 8, &skew, &den, &nh, &nw), 0);
    cv::Mat grey(32, 32, CV_8UC1, cv::Scalar(255));
    MatRows rows{&grey};
    skew = 7;
    EXPECT_EQ(sk_color_mem(read_mat_row, &rows, 4, 32, 32, &skew, &den), -1);
    EXPECT_EQ(sk_color_mem(read_mat_row, &rows, 0, 32, 32, &skew, &den), -1);
    EXPECT_EQ(skew, 7);
}

TEST(SkewMeasure, BlankPagesHaveNoSkewAndKeepTheirSize)
{
    Bitonal blank(800, 1000);
    int skew = 5, den = 0, nh = 0, nw = 0;
    ASSERT_EQ(skbitmap_mem(blank.bits.data(), blank.height, blank.width, blank.bpl, &skew, &den, &nh, &nw), 0);
    EXPECT_EQ(skew, 0);
    EXPECT_EQ(den, 512);
    EXPECT_EQ(nh, 1000);
    EXPECT_EQ(nw, 800);
    // A white grey page: every cell of both grids holds 0. (Cells of 8192 minus the sum would hold
    // 32 each, and the column grid's sheared ramps would then give a blank page a skew.)
    for (int type : {1, 3}) {
        cv::Mat white(1000, 800, type == 1 ? CV_8UC1 : CV_8UC3, cv::Scalar::all(255));
        EXPECT_EQ(measure_grey(white, type), 0) << type;
    }
    // Too small for any grid cell.
    cv::Mat tiny(15, 15, CV_8UC1, cv::Scalar(0));
    EXPECT_EQ(measure_grey(tiny, 1), 0);
}

TEST(SkewMeasure, ResultSizeGrowsBySkewTimesTheOtherSide)
{
    int nh = 0, nw = 0;
    for (int s : {10, -10}) {
        ASSERT_EQ(skrotbmp_dim(s, 0, 1000, 800, &nh, &nw), 0);
        EXPECT_EQ(nw, 819) << s;
        EXPECT_EQ(nh, 1016) << s;
    }
    EXPECT_EQ(skrotbmp_dim(97, 0, 1000, 800, &nh, &nw), -1);
    EXPECT_EQ(skrotbmp_dim(-96, 0, 1000, 800, &nh, &nw), 0);
}

TEST(SkewMeasure, TurnedPagesAgainstLeptonica)
{
    const std::vector<double> angles = {-10, -7.5, -5, -3, -1.5, -0.4, 0, 0.7, 2, 4, 6, 8.5, 10};
    double ours_sum = 0, ours_worst = 0, lept_sum = 0, lept_worst = 0;
    int n = 0;
    std::printf("%8s %6s | %7s %7s %7s | %7s %7s\n", "angle", "kind", "skew", "ours", "err", "lept", "err");
    for (int picture = 0; picture < 2; ++picture) {
        const cv::Mat page = text_page(1240, 1754, 11 + unsigned(picture), picture != 0);
        for (double a : angles) {
            const cv::Mat grey = turned(page, a, cv::INTER_LINEAR);
            const Bitonal bits = to_bitonal(grey);
            const int expected = skew_of_degrees(a);
            const int lept = measure_leptonica(bits);
            const double lept_err = std::abs(degrees_of_skew(lept) - a);
            for (int kind = 0; kind < 2; ++kind) {
                const int ours = kind == 0 ? measure_grey(grey, 1) : measure_bitonal(bits);
                const double err = std::abs(degrees_of_skew(ours) - a);
                std::printf("%8.2f %6s | %7d %7d %7.3f | %7d %7.3f\n", a, kind == 0 ? "grey" : "1-bit", expected, ours,
                            err, lept, lept_err);
                ours_sum += err, ours_worst = std::max(ours_worst, err);
                lept_sum += lept_err, lept_worst = std::max(lept_worst, lept_err);
                ++n;
            }
        }
    }
    const double ours_mean = ours_sum / n, lept_mean = lept_sum / n;
    std::printf("mean error: ours %.3f, Leptonica %.3f degrees; worst: ours %.3f, Leptonica %.3f\n", ours_mean,
                lept_mean, ours_worst, lept_worst);
    EXPECT_LE(ours_mean, 0.1);
    EXPECT_LE(ours_worst, 0.3);
    EXPECT_LE(ours_mean, lept_mean);
}
