// Inputs at the edges of what the module's steps were written for: narrow pictures under wide
// windows, tiny pictures for the statistics, corners that are no numbers, calls out of order,
// repeated searches and the picture types the searches convert themselves.
#include "photographed_pages.h"
#include "binarization/binarization.h"
#include "binarization/pixel_tools.h"
#include "geometry/geo_types.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

namespace {

common::BasicImage grey_picture(int width, int height, int seed)
{
    common::BasicImage image;
    image.reset({width, height}, common::IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.image()[size_t(y) * size_t(width) + size_t(x)] = uint8_t((x * 37 + y * 91 + seed * 13) % 251);
    return image;
}

// The quick Sauvola window's middle column can lie past the end of a narrow row.
TEST(Faults, QuickSauvolaOnPicturesNarrowerThanItsWindow)
{
    for (int width : {1, 2, 3, 5, 8})
        for (int window : {3, 7, 15, 35})
            for (bool wide_bands : {true, false}) {
                const common::BasicImage input = grey_picture(width, 40, window);
                common::BasicImage output;
                geometric::SauvolaBinarization sauvola(&input, &output);
                sauvola.sauvola_para.window_size = window;
                sauvola.sauvola_para.wide_bands = wide_bands;
                sauvola.run_binarization();
                EXPECT_EQ(output.width(), width);
                EXPECT_EQ(output.height(), 40);
            }
}

// The background deviation and the central patch of pictures smaller than their patches.
TEST(Faults, StatisticsOfTinyPictures)
{
    for (int side = 1; side <= 6; ++side) {
        const common::BasicImage picture = grey_picture(side, side + 1, side);
        float smallest = -1.0f;
        const float deviation = geometric::ImageOperator::calculate_background_std(picture, &smallest);
        EXPECT_TRUE(std::isfinite(deviation)) << side;
        common::BasicImage patch;
        geometric::ImageOperator::fetch_image_patch_central(picture, 0.25, patch);
        EXPECT_LE(patch.width(), picture.width());
        EXPECT_LE(patch.height(), picture.height());
    }
}

TEST(Faults, OutputSizeOfCornersThatAreNoNumbersIsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), huge = 3e38f;
    for (float bad : {nan, huge, -huge}) {
        const std::vector<geometric::Geocoordinate<float>> corners = {{0, 0}, {bad, 0}, {100, 100}, {0, 100}};
        int w = -1, h = -1;
        geometric::Obtain_output_dimension(corners, &w, &h, nullptr, nullptr);
        EXPECT_EQ(w, 0);
        EXPECT_GE(h, 0);
    }
}

// The feature search continues an edge search; without one there is nothing to continue.
TEST(Faults, FeatureSearchBeforeAnyEdgeSearchIsRefused)
{
    void* corrector = corrector_create();
    EXPECT_EQ(run_feature_searching(corrector), 3);
    destroy_corrector(corrector);
}

// Each edge search starts from the default relative settings; a second search on the same
// corrector must not start from the first one's converted values.
TEST(Faults, RepeatedEdgeSearchesFindTheSameCorners)
{
    imp_test::PageOptions options;
    options.width = 800;
    options.height = 450;
    imp_test::PhotographedPage page = imp_test::make_photographed_page(8, options);
    ImageCApi record = imp_test::record_of(page.rgb);
    void* corrector = corrector_create();
    ControlPointCorners first{}, second{};
    const int r1 = run_edge_searching(corrector, &record);
    obtain_four_corners(corrector, &first);
    const int r2 = run_edge_searching(corrector, &record);
    obtain_four_corners(corrector, &second);
    destroy_corrector(corrector);
    EXPECT_EQ(r1, r2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(first.x[i], second.x[i]);
        EXPECT_EQ(first.y[i], second.y[i]);
    }
    EXPECT_LE(imp_test::corner_error(imp_test::corners_of(first), page.corners), 0.01);
}

// The search converts grey and bi-level pictures itself instead of reading them as colour.
TEST(Faults, CornerSearchOnGreyAndBiLevelPictures)
{
    imp_test::PageOptions options;
    options.width = 800;
    options.height = 450;
    imp_test::PhotographedPage page = imp_test::make_photographed_page(9, options);
    cv::Mat grey, black;
    cv::cvtColor(page.rgb, grey, cv::COLOR_RGB2GRAY);
    cv::compare(grey, 160, black, cv::CMP_LT);
    ImageCApi grey_record = imp_test::record_of(grey);
    std::vector<unsigned char> bits;
    ImageCApi bitonal_record = imp_test::bitonal_record_of(black, bits);
    void* engine = create_corner_search_enginee(6);
    ControlPointCorners corners{};
    EXPECT_EQ(perform_corner_searching(engine, &grey_record, &corners), 1);
    EXPECT_LE(imp_test::corner_error(imp_test::corners_of(corners), page.corners), 0.01);
    const int code = perform_corner_searching(engine, &bitonal_record, &corners);
    EXPECT_TRUE(code == 1 || code == -1 || code == -4 || code == -5) << code;
    destroy_corner_search_enginee(engine);
}

} // namespace
