#include "engines.h"

#include "base/basic_exception.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using common::BasicImage;
using common::ImageSize;

BasicImage grey_line(int w, int h, unsigned value)
{
    BasicImage g(ImageSize { w, h }, common::IMAGE_TYPE_GREY, 300, 300);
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
    BasicImage binary(ImageSize { 200, 32 }, common::IMAGE_TYPE_BINARY, 300, 300);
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
    for (const Case& c : std::vector<Case> { { 2, 0, true }, { 3, 0, true }, { 4, 64, false } }) {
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

namespace
{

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
    broken.values = { 1.0, 2.0, 3.0 };
    broken.height = 2;
    broken.frames = 1;
    EXPECT_THROW(ocr::write_npy("/nonexistent-dir/x.npy", f), common::KitError);
    EXPECT_THROW(ocr::write_npy("/tmp/unused.npy", broken), common::KitError);
}

} // namespace

#include "feature_extractors.h"

namespace
{

// The module's grey resize replaced by nearest neighbour: the extractor's own work is judged.
int32_t nearest_grey(
    unsigned char* src, int32_t sh, int32_t sw, int32_t sbpr, unsigned char* dst, int32_t dh, int32_t dw, int32_t dbpr)
{
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            dst[y * dbpr + x] = src[(y * sh / dh) * sbpr + x * sw / dw];
    return 0;
}

prepro_functions resize_table()
{
    prepro_functions t {};
    t.bilinear_grey = nearest_grey;
    return t;
}

TEST(SimpleFeatureExtractor2, PixelsOfEveryColumnPaddedToWholeVectors)
{
    BasicImage binary(ImageSize { 10, 32 }, common::IMAGE_TYPE_BINARY, 300, 300);
    binary.set_all_pixels_to_white();
    binary.set_pixel(3, 5, 1);
    const SimpleFeatureExtractor2 e(32, 1);
    std::vector<double> f;
    e.extract(binary, f, nullptr);
    ASSERT_EQ(f.size(), 320u);
    for (size_t i = 0; i < f.size(); ++i)
        EXPECT_EQ(f[i], i == 3 * 32 + 5 ? 1.0 : -1.0) << i;
    std::vector<double> g;
    SimpleFeatureExtractor2(32, 1).extract(grey_line(3, 20, 0), g, nullptr);
    ASSERT_EQ(g.size(), 64u);
    EXPECT_DOUBLE_EQ(g[59], 1.0);
    EXPECT_DOUBLE_EQ(g[60], 0.0);
    EXPECT_EQ(SimpleFeatureExtractor2(32, 3).nb_features(), 96);
    EXPECT_EQ(e.name(), "SimpleFeatureExtractor");
    EXPECT_EQ(e.recreate_images_from_features_vector(f).at(0)->width(), 10);
    EXPECT_THROW(SimpleFeatureExtractor2(0, 1), common::KitError);
}

TEST(SimpleDerivativeFeatureExtractor, IntensityThenFourDirections)
{
    const prepro_functions table = resize_table();
    const SimpleDerivativeFeatureExtractor e(32, 4, 1, table);
    EXPECT_EQ(e.nb_features(), 48);
    EXPECT_EQ(e.name(), "SimpleDerivativeFeatureExtractor");
    std::vector<double> flat;
    e.extract(grey_line(20, 32, 90), flat, nullptr);
    ASSERT_EQ(flat.size(), 20u * 48u);
    for (size_t t = 0; t < 20; ++t) {
        EXPECT_DOUBLE_EQ(flat[t * 48], 1.0 - 90.0 / 128.0);
        for (size_t k = 32; k < 48; ++k)
            EXPECT_DOUBLE_EQ(flat[t * 48 + k], -1.0) << "uniform grey has no derivative";
    }
    // A dark-to-light step rising to the right: only the 0 degree derivative sees it.
    BasicImage step = grey_line(20, 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 10; x < 20; ++x)
            step.set_pixel(x, y, 255);
    std::vector<double> f;
    e.extract(step, f, nullptr);
    double strongest[4] = { -1, -1, -1, -1 };
    for (size_t t = 0; t < 20; ++t)
        for (int d = 0; d < 4; ++d)
            for (int k = 0; k < 4; ++k)
                strongest[d] = std::max(strongest[d], f[t * 48 + 32 + size_t(d * 4 + k)]);
    EXPECT_GT(strongest[0], 0.5);
    EXPECT_DOUBLE_EQ(strongest[1], -1.0);
    EXPECT_DOUBLE_EQ(strongest[2], -1.0);
    EXPECT_DOUBLE_EQ(strongest[3], -1.0);
    const auto pictures = e.recreate_images_from_features_vector(f);
    ASSERT_EQ(pictures.size(), 5u);
    EXPECT_EQ(pictures[0]->height(), 32);
    EXPECT_EQ(pictures[1]->height(), 4);
    EXPECT_EQ(SimpleDerivativeFeatureExtractor(32, 4, 2, table).clone(false)->nb_features(), 48);
    std::vector<double> reduced;
    SimpleDerivativeFeatureExtractor(32, 4, 2, table).extract(step, reduced, nullptr);
    EXPECT_EQ(reduced.size(), 10u * 48u);
    EXPECT_THROW(
        e.extract(BasicImage(ImageSize { 8, 8 }, common::IMAGE_TYPE_BINARY, 300, 300), f, nullptr), common::KitError);
    const prepro_functions empty {};
    EXPECT_THROW(SimpleDerivativeFeatureExtractor(32, 4, 1, empty).extract(step, f, nullptr), common::KitError);
}

} // namespace

namespace
{

TEST(SimpleFeatureExtractor3, LinesTooWideToReadAreRefusedNotDropped)
{
    // 600000 columns of 1 row resample to 19.2 million columns of 32 rows.
    std::vector<double> features;
    EXPECT_THROW(SimpleFeatureExtractor3(32).extract(grey_line(600000, 1, 0), features, nullptr), common::KitError);
    EXPECT_TRUE(features.empty());
}

} // namespace
