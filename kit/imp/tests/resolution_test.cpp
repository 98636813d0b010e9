// The resolution estimate of the corrector on printed pages at 150 to 400 dpi. The estimate takes
// a page whose text blobs average 22 pixels in height to be 300 dpi, which is body text of
// about 9.5 points in a Times-metric serif; the pages are printed that way.
#include "photographed_pages.h"

#include <gtest/gtest.h>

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
