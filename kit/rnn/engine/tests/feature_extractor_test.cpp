#include "engines.h"

#include "base/basic_exception.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using common::BasicImage;
using common::ImageSize;

BasicImage grey_line(int w, int h, unsigned value)
{
    BasicImage g(ImageSize{w, h}, common::IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g.set_pixel(x, y, value);
    return g;
}

TEST(SimpleFeatureExtractor3, GreyLineGivesColumnHeightValuesPerColumn)
{
    SimpleFeatureExtractor3 extractor(32);
    BasicImage line = grey_line(100, 32, 255);
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 32; ++y)
            line.set_pixel(x, y, unsigned((x * 7 + y * 13) % 256));
    std::vector<double> features;
    common::NormalizationWarnings warnings;
    extractor.extract(line, features, &warnings);
    ASSERT_EQ(features.size(), 3200u);
    EXPECT_FALSE(warnings.line_too_narrow);
    for (double v : features) {
        EXPECT_GE(v, -0.9921875);
        EXPECT_LE(v, 1.0);
    }
    std::vector<double> black;
    extractor.extract(grey_line(100, 32, 0), black, nullptr);
    ASSERT_EQ(black.size(), 3200u);
    for (double v : black)
        EXPECT_DOUBLE_EQ(v, 1.0);
}

TEST(SimpleFeatureExtractor3, BinaryLineIsReadAsGrey)
{
    SimpleFeatureExtractor3 extractor(32);
    BasicImage binary(ImageSize{200, 32}, common::IMAGE_TYPE_BINARY, 300, 300);
    binary.set_all_pixels_to_black();
    std::vector<double> features;
    extractor.extract(binary, features, nullptr);
    ASSERT_EQ(features.size(), 200u * 32u);
    EXPECT_DOUBLE_EQ(features[100 * 32 + 16], 1.0);
}

TEST(SimpleFeatureExtractor3, TooNarrowLinesAreFlagged)
{
    struct Case {
        int columns;
        size_t values;
        bool too_narrow;
    };
    // 64 rows scaled to 32: width x 32 / 64 columns.
    for (const Case& c : std::vector<Case>{{2, 0, true}, {3, 0, true}, {4, 64, false}}) {
        SimpleFeatureExtractor3 extractor(32);
        std::vector<double> features;
        common::NormalizationWarnings warnings;
        extractor.extract(grey_line(c.columns, 64, 100), features, &warnings);
        EXPECT_EQ(features.size(), c.values) << c.columns;
        EXPECT_EQ(bool(warnings.line_too_narrow), c.too_narrow) << c.columns;
    }
    SimpleFeatureExtractor3 extractor(32);
    std::vector<double> features;
    extractor.extract(grey_line(1, 64, 0), features, nullptr); // no warnings record: no crash
    EXPECT_TRUE(features.empty());
}

TEST(SimpleFeatureExtractor3, PictureOfFeatures)
{
    SimpleFeatureExtractor3 extractor(32);
    std::vector<double> values(96);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = -1.0 + double(i) / 50.0;
    values.push_back(7.0); // beyond the last whole column: not used
    const auto images = extractor.recreate_images_from_features_vector(values);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->height(), 32);
    EXPECT_EQ(images[0]->width(), 3);
    EXPECT_EQ(images[0]->get_pixel(0, 0), 0u);
    EXPECT_EQ(images[0]->get_pixel(2, 31), 255u);
    const auto flat = extractor.recreate_images_from_features_vector(std::vector<double>(64, 0.5));
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0]->width(), 2);
}

TEST(SimpleFeatureExtractor3, CloneIsIndependentAndNamed)
{
    SimpleFeatureExtractor3 extractor(24);
    const auto copy = extractor.clone(false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->nb_features(), 24);
    EXPECT_EQ(copy->name(), "SimpleFeatureExtractor");
    extractor.columnHeight = 32;
    EXPECT_EQ(copy->nb_features(), 24);
}

} // namespace

#include "line_features.h"

namespace {

TEST(LineFeatures, PictureToNetworkInputAndRefusals)
{
    BasicImage line = grey_line(300, 40, 230);
    for (int x = 20; x < 280; ++x)
        if (x % 7 < 4)
            for (int y = 12; y < 28; ++y)
                line.set_pixel(x, y, 30);
    const auto f = ocr::features_of_line_picture(line, 32, 128, true);
    EXPECT_EQ(f.height, 32);
    ASSERT_TRUE(f.normalized);
    EXPECT_EQ(f.frames, f.normalized->width());
    EXPECT_EQ(f.values.size(), size_t(f.frames) * 32);
    const auto binary_only = ocr::features_of_line_picture(line, 32, 128, false);
    EXPECT_EQ(binary_only.frames, f.frames);
    EXPECT_THROW(ocr::features_of_line_picture(grey_line(50, 20, 255), 32, 128, true), common::KitError); // no ink
    EXPECT_THROW(ocr::features_of_line_picture(line, 0, 128, true), common::KitError);
    EXPECT_THROW(ocr::features_of_line_picture(BasicImage(), 32, 128, true), common::KitError);
    ocr::LineFeatures broken;
    broken.values = {1.0, 2.0, 3.0};
    broken.height = 2;
    broken.frames = 1;
    EXPECT_THROW(ocr::write_npy("/nonexistent-dir/x.npy", f), common::KitError);
    EXPECT_THROW(ocr::write_npy("/tmp/unused.npy", broken), common::KitError);
}

} // namespace
