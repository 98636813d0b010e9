// The resolution estimate of the corrector on printed pages at 150 to 400 dpi. The estimate takes
// a page whose text blobs average 22 pixels in height to be 300 dpi, which is body text of
// about 9.5 points in a Times-metric serif; the pages are printed that way.
#include "photographed_pages.h"

#include <gtest/gtest.h>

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

} // namespace
