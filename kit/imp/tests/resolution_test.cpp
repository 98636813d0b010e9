// The resolution estimate of the corrector on printed pages at 150 to 400 dpi. The estimate takes
// a page whose text blobs average 22 pixels in height to be 300 dpi, which is body text of
// about 9.5 points in a Times-metric serif; the pages are printed that way.
#include "photographed_pages.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kSerif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
constexpr double kBodyPoints = 9.5;

int estimate(cv::Mat& page)
{
    ImageCApi record = imp_test::record_of(page);
    void* corrector = corrector_create();
    int dpi = 0;
    estimate_spatial_resolution(corrector, &record, &dpi);
    destroy_corrector(corrector);
    return dpi;
}

TEST(ResolutionEstimate, PrintedPagesFrom150To400DpiWithinTenPercent)
{
    for (uint32_t seed = 1; seed <= 2; ++seed)
        for (int dpi : {150, 200, 300, 400}) {
            cv::Mat page = imp_test::render_printed_page(int(2.5 * dpi), 2 * dpi, dpi, kBodyPoints, kSerif, seed);
            ASSERT_FALSE(page.empty()) << kSerif;
            const int found = estimate(page);
            std::printf("page %u printed at %d dpi: estimate %d dpi (%+.1f%%)\n", seed, dpi, found,
                        100.0 * (found - dpi) / dpi);
            EXPECT_LE(std::abs(found - dpi), 0.1 * dpi) << "page " << seed << " at " << dpi << " dpi";
        }
}

// A receipt's rows of dashes and equals signs are strokes lying down, as many blobs as its
// letters: they leave the letters' measure as it is, where they measured 10-point letters as
// small print.
TEST(ResolutionEstimate, RowsOfDashesAndEqualsSignsLeaveTheLettersMeasure)
{
    for (int dpi : {200, 300}) {
        cv::Mat page = imp_test::render_printed_page(int(2.5 * dpi), 2 * dpi, dpi, kBodyPoints, kSerif, 4);
        ASSERT_FALSE(page.empty()) << kSerif;
        const int pitch = int(std::lround(kBodyPoints * 1.2 * dpi / 72.0)), margin = dpi / 4;
        const int stroke = std::max(2, dpi / 100), dash = pitch / 2, gap = pitch / 4;
        // Every other line of prose made a row of dashes, or of equals signs (two bars).
        for (int row = 0, top = margin + pitch / 3; top + pitch < page.rows - margin; ++row, top += 2 * pitch) {
            page(cv::Rect(0, top, page.cols, pitch)).setTo(cv::Scalar(235));
            const int bars = row % 2 == 0 ? 1 : 2;
            for (int x = margin; x + dash < page.cols - margin; x += dash + gap)
                for (int b = 0; b < bars; ++b)
                    page(cv::Rect(x, top + pitch / 2 + b * 3 * stroke, dash, stroke)).setTo(cv::Scalar(25));
        }
        const int found = estimate(page);
        std::printf("rows of dashes at %d dpi: estimate %d dpi (%+.1f%%)\n", dpi, found, 100.0 * (found - dpi) / dpi);
        EXPECT_LE(std::abs(found - dpi), 0.1 * dpi) << dpi << " dpi";
    }
}

// Bi-level pages take the area analysis: a copy is thickened, the caller's pixels stay as they were.
TEST(ResolutionEstimate, BiLevelPageIsEstimatedWithoutChangingIt)
{
    cv::Mat grey = imp_test::render_printed_page(600, 500, 200, kBodyPoints, kSerif, 3);
    cv::Mat black;
    cv::compare(grey, 128, black, cv::CMP_LT);
    std::vector<unsigned char> bits;
    ImageCApi record = imp_test::bitonal_record_of(black, bits);
    const std::vector<unsigned char> before = bits;
    void* corrector = corrector_create();
    int dpi = 0;
    estimate_spatial_resolution(corrector, &record, &dpi);
    destroy_corrector(corrector);
    EXPECT_GT(dpi, 0);
    EXPECT_EQ(bits, before);
}

// A page as a document camera captures it: printed at 300 dpi, seen at `seen_dpi` (the lens's
// slight blur), straightened at twice that.
cv::Mat captured(const cv::Mat& printed, int seen_dpi)
{
    cv::Mat seen, soft, straightened;
    cv::resize(printed, seen, cv::Size(), seen_dpi / 300.0, seen_dpi / 300.0, cv::INTER_AREA);
    cv::GaussianBlur(seen, soft, cv::Size(0, 0), 0.5);
    cv::resize(soft, straightened, cv::Size(), 2.0, 2.0, cv::INTER_CUBIC);
    return straightened;
}

// Letters measured across their lines whichever way the page lies: a page of small letters (a
// 720p camera's whole page, some 60 pixels an inch) lying on its side has its words run together
// into tall blobs, which measured it at twice and more its resolution. The same page upright,
// and an upright page of two columns (its gutter parts the columns, not the lines), are
// measured as before.
TEST(ResolutionEstimate, PageLyingOnItsSideIsMeasuredAcrossItsLines)
{
    constexpr int kPrinted = 300;
    const cv::Mat printed = imp_test::render_printed_page(int(4.5 * kPrinted), int(4 * kPrinted), kPrinted, 10.5,
                                                          kSerif, 5);
    ASSERT_FALSE(printed.empty()) << kSerif;
    cv::Mat two_columns;
    {
        const cv::Mat left = printed(cv::Rect(0, 0, printed.cols / 2, printed.rows)).clone();
        cv::Mat gutter(printed.rows, kPrinted / 3, CV_8UC1, cv::Scalar(255));
        cv::hconcat(std::vector<cv::Mat>{left, gutter, left}, two_columns);
    }
    struct Case {
        const cv::Mat* page;
        int seen_dpi;
    };
    for (const Case& c : {Case{&printed, 57}, Case{&printed, 80}, Case{&two_columns, 57}, Case{&two_columns, 80}}) {
        const cv::Mat upright = captured(*c.page, c.seen_dpi);
        cv::Mat lying, upside_down;
        cv::rotate(upright, lying, cv::ROTATE_90_CLOCKWISE);
        cv::rotate(upright, upside_down, cv::ROTATE_180);
        cv::Mat measured = upright.clone();
        const int picture = 2 * c.seen_dpi, up = estimate(measured), side = estimate(lying),
                  down = estimate(upside_down);
        std::printf("%s seen at %d dpi (the picture %d dpi): upright %d, lying %d, upside down %d dpi\n",
                    c.page == &printed ? "page" : "two columns", c.seen_dpi, picture, up, side, down);
        EXPECT_LE(std::abs(up - picture), 0.25 * picture) << c.seen_dpi;
        EXPECT_LE(std::abs(side - up), 0.1 * up) << c.seen_dpi;
        EXPECT_LE(std::abs(down - up), 0.1 * up) << c.seen_dpi;
    }
}

} // namespace
