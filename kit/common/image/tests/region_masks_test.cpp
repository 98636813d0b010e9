#include "image/region_masks.h"

#include <gtest/gtest.h>

#include <random>

using namespace common;

namespace {

TEST(RegionMasks, SpeckleWindowTest)
{
    SpeckleDetector d;
    d.debug = true;
    // 100-pixel window: 15 black pass the little-black check, 16 fail it.
    EXPECT_TRUE(d.is_window_containing_only_speckles(100, 15, 13, 10, 9));
    EXPECT_FALSE(d.is_window_containing_only_speckles(100, 16, 14, 10, 9));
    EXPECT_EQ(d.little_black_failures, 1);
    EXPECT_FALSE(d.is_window_containing_only_speckles(100, 10, 7, 10, 9)); // three on the frame
    EXPECT_EQ(d.surrounded_by_white_failures, 1);
    EXPECT_FALSE(d.is_window_containing_only_speckles(100, 10, 9, 10, 6));
    EXPECT_EQ(d.speckles_only_failures, 1);
    EXPECT_TRUE(d.is_window_part_of_speckles_region(100, 11, 11));
    EXPECT_FALSE(d.is_window_part_of_speckles_region(100, 10, 11));
    EXPECT_EQ(upper_power_of_2(1), 1u);
    EXPECT_EQ(upper_power_of_2(5), 8u);
    EXPECT_EQ(upper_power_of_2(64), 64u);
    EXPECT_EQ(upper_power_of_2(0), 0u);
}

BasicImage dotted_page(unsigned seed)
{
    // Left half: scattered single dots; right half: white.
    BasicImage page({ 160, 120 }, IMAGE_TYPE_BINARY, 300, 300);
    std::mt19937 rng(seed);
    for (int y = 1; y < 119; y += 3)
        for (int x = 1; x < 78; x += 3)
            if (rng() % 2)
                page.set_pixel(x, y, 1);
    return page;
}

TEST(RegionMasks, SpeckleMasksAndWindows)
{
    BasicImage white({ 70, 60 }, IMAGE_TYPE_BINARY, 300, 300);
    EXPECT_TRUE(locate_speckles(white, 20, 20).empty());
    EXPECT_EQ(create_speckled_region_mask(white, 21, 21)->nb_black_pixels(), 0);
    EXPECT_EQ(create_speckled_region_mask(white, 201, 21)->nb_black_pixels(), 0); // window wider than the page

    const BasicImage page = dotted_page(3);
    auto slow = create_speckled_region_mask_slow(page, 21, 21);
    auto fast = create_speckled_region_mask(page, 21, 21);
    EXPECT_TRUE(*slow == *fast);
    EXPECT_EQ(fast->get_pixel(40, 60), 1u);
    EXPECT_EQ(fast->get_pixel(150, 60), 0u);
    // One decision per 8 x 8 block: the same region, in coarser steps.
    auto blocks = create_speckled_region_mask_with_subsampling(page, 15, 21, 21);
    int left = 0, right = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            (x < 80 ? left : right) += x >= 110 || x < 80 ? int(blocks->get_pixel(x, y)) : 0;
    EXPECT_GT(left, 80 * 120 / 4);
    EXPECT_EQ(right, 0);
    std::vector<unsigned char> raw(page.image(), page.image() + page.buffer_size());
    auto wrapped = create_speckled_region_mask_with_subsampling(raw.data(), 160, 120, page.byte_width(), 15, 21, 21);
    EXPECT_TRUE(*wrapped == *blocks);
    EXPECT_EQ(create_speckled_region_mask_with_subsampling(white, 30, 201, 17)->nb_black_pixels(), 0);
    auto windows = locate_speckles(page, 20, 20);
    ASSERT_FALSE(windows.empty());
    for (const auto& w : windows) {
        EXPECT_LT(w.left(), 80);
        EXPECT_LT(w.right(), 160);
        EXPECT_LT(w.bottom(), 120);
    }
}

BasicImage grey_rows(const std::vector<int>& values)
{
    BasicImage image({ int(values.size()), 1 }, IMAGE_TYPE_GREY, 300, 300);
    for (size_t x = 0; x < values.size(); ++x)
        image.set_pixel(int(x), 0, unsigned(values[x]));
    return image;
}

TEST(RegionMasks, EdgeScan)
{
    struct Case {
        std::vector<int> values;
        int edges, average;
    } cases[] = {{{10, 50, 50}, 1, 2}, {{10, 10, 10, 10, 10, 10, 10, 10, 10, 50, 50}, 0, -1}, {{10, 49, 49}, 0, -1}};
    for (const auto& c : cases) {
        int edges = 0, average = -1;
        calculate_average_edge_length(grey_rows(c.values), int(c.values.size()), 1, edges, average);
        EXPECT_EQ(edges, c.edges);
        EXPECT_EQ(average, c.average);
    }
    int wx = 33, wy = 65;
    scale_down_window_size(wx, wy, 3);
    EXPECT_EQ(wx, 17);
    EXPECT_EQ(wy, 21);

    BasicImage page = grey_rows({10, 50, 50});
    IntegralImage t(page, IntegralImage::SUM_OF_TRANSITIONS, IntegralImage::FAST, 1);
    BasicImage work;
    int factor = 1;
    bool fine = false;
    apply_automatic_downsampling(page, 50, 4, t, work, factor, fine);
    EXPECT_EQ(factor, 1); // 50 edges are not enough
    apply_automatic_downsampling(page, 10, 2, t, work, factor, fine);
    EXPECT_TRUE(fine);
}

TEST(RegionMasks, DitherMaskMarksScreenedArea)
{
    // Left: a fine dot screen; right: a flat grey.
    BasicImage page({ 160, 80 }, IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 160; ++x)
            page.set_pixel(x, y, x < 80 ? ((x / 2 + y / 2) % 2 ? 0u : 230u) : 180u);
    int average = -1;
    auto mask = create_dithered_region_mask(page, average, 17, 17, false);
    EXPECT_EQ(mask->type(), IMAGE_TYPE_GREY);
    EXPECT_EQ(mask->width(), 160);
    EXPECT_EQ(mask->get_pixel(40, 40), 0u);
    EXPECT_EQ(mask->get_pixel(140, 40), 255u);
    EXPECT_GE(average, 0);
    auto cleaned = create_dithered_region_mask(page, average, 17, 17, true);
    EXPECT_EQ(cleaned->get_pixel(140, 40), 255u);

    // The streaming form keeps only the window's rows and marks the same screen.
    for (int step : {1, 2}) {
        int fast_average = -1;
        auto fast = create_dithered_region_mask_fast(page, fast_average, 17, 17, step, step, false);
        EXPECT_EQ(fast->width(), 160);
        EXPECT_EQ(fast->get_pixel(40, 40), 0u) << step;
        EXPECT_EQ(fast->get_pixel(140, 40), 255u) << step;
    }
}

} // namespace
