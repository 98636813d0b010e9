#include "point_size.h"

#include "decoding.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <limits>
#include <unordered_map>

namespace
{

using namespace ocr;
using Box = common::BasicBox<double>;

Box sized(double w, double h) { return Box(w, h, 0, 0); }

TEST(PointSize, FittingOneBox)
{
    struct Case {
        int size;
        Box generated, target;
        int expected;
    };
    for (const Case& c :
        std::vector<Case> { { 14, sized(100, 20), sized(150, 30), 21 }, { 14, sized(100, 20), sized(50, 20), 7 },
            { 14, sized(0, 20), sized(50, 20), 0 }, { 14, sized(100, 20), sized(100, 20), 14 },
            { 14, sized(100, 20), sized(103, 21), 14 }, // growth under one step
            { 10, sized(100, 20), sized(100, 10), 5 } }) // only the height overflows
        EXPECT_EQ(calculate_pointsize_to_fit_output_box(c.size, c.generated, c.target), c.expected);
}

TEST(PointSize, WeightedAverageAndStretching)
{
    EXPECT_EQ(weighted_average({}, 12), 0);
    EXPECT_EQ(weighted_average({ 12, 12, 30 }, 12), 12);
    EXPECT_EQ(weighted_average({ 10, 11, 12 }, 99), 11);
    EXPECT_EQ(calculate_streching_factor(100, 150), 150);
    EXPECT_EQ(calculate_streching_factor(100, 300), 200);
    EXPECT_EQ(calculate_streching_factor(100, 20), 50);
    EXPECT_EQ(calculate_streching_factor(0, 50), 100);
    EXPECT_EQ(calculate_streching_factor(std::numeric_limits<float>::quiet_NaN(), 50), 100);
}

// One line of one word "ab" whose blob has the given box, in a line image of that resolution.
common::ID<BasicLine> add_line(BasicOCRResult& result, const Box& box, int resolution)
{
    Activation a, b;
    a.character = L'a';
    b.character = L'b';
    a.box = b.box = box;
    common::BasicImage image(common::ImageSize { int(box.right()) + 1, int(box.bottom()) + 1 },
        common::IMAGE_TYPE_BINARY, resolution, resolution);
    return build_ocr_result_from_activations_and_computed_blobs(result, false, { a, b }, {}, image, false);
}

common::FontMetrics test_font()
{
    // Each glyph 100 units wide with 120 of advance and 180 high, at 244 points and 300 dpi.
    std::unordered_map<wchar_t, common::GlyphMetrics> glyphs;
    for (wchar_t c : std::wstring(L"ab"))
        glyphs[c] = common::GlyphMetrics(120, 10, 180, 100, 180);
    return common::FontMetrics(
        common::FontMetrics::TimesNewRoman_FontName, common::FontMetrics::TimesNewRoman_FamilyName, 244, 300, glyphs);
}

TEST(PointSize, SizesFollowThePagesResolution)
{
    const auto font = test_font();
    int sizes[2] = { 0, 0 };
    const int resolutions[2] = { 300, 150 };
    for (int i = 0; i < 2; ++i) {
        BasicOCRResult result;
        const auto line = add_line(result, Box(19, 14, 0, 0), resolutions[i]);
        EXPECT_EQ(get_image_resolution_from_ocrResult(result), resolutions[i]);
        adjust_pointsizes_line_by_line_using_text_generation(result, &font, L"Test", 14, nullptr);
        const auto blob = result.get_first_blob(result.get_first_word(common::ID<Line>(line)));
        sizes[i] = result.get_point_size(blob);
        EXPECT_EQ(sizes[i] % 10, 0);
    }
    // The same pixels at half the resolution are twice the size in points.
    EXPECT_GT(sizes[0], 100);
    EXPECT_LT(sizes[1], 720);
    EXPECT_NEAR(double(sizes[1]) / sizes[0], 2.0, 0.25) << sizes[0] << " " << sizes[1];
    BasicOCRResult empty;
    EXPECT_EQ(get_image_resolution_from_ocrResult(empty), 300);
}

TEST(PointSize, ClampAndLog)
{
    const auto font = test_font();
    const auto dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("ps-%%%%%%");
    boost::filesystem::create_directories(dir);
    BasicOCRResult result;
    const auto line = add_line(result, Box(3000, 2000, 0, 0), 300); // huge: 72 points at most
    adjust_pointsizes_line_by_line_using_text_generation(result, &font, L"Test", 14, &dir);
    const auto blob = result.get_first_blob(result.get_first_word(common::ID<Line>(line)));
    EXPECT_EQ(result.get_point_size(blob), 720);
    boost::filesystem::ifstream in(dir / "outputSizeMatching_log.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("TextLine \"ab\", font size adjusted to: 72, streching:", 0), 0u) << text;
    boost::filesystem::remove_all(dir);
    set_pointsize_for_line(result, common::ID<Line>(line), 2);
    EXPECT_EQ(result.get_point_size(blob), 20);
}

TEST(PointSize, Paragraphs)
{
    struct Case {
        int first, second;
        double gap_top; // top of the second line; each line is 20 high from its top
        int expected_first, expected_second;
    };
    for (const Case& c : std::vector<Case> { { 10, 11, 40, 11, 11 }, { 10, 13, 40, 10, 13 }, { 10, 12, 40, 11, 11 },
             { 10, 10, 100, 10, 10 }, { 10, 12, 100, 10, 12 } }) {
        BasicOCRResult result;
        const auto l1 = add_line(result, Box(50, 20, 0, 0), 300);
        const auto l2 = add_line(result, Box(50, c.gap_top + 20, 0, c.gap_top), 300);
        set_pointsize_for_line(result, common::ID<Line>(l1), c.first);
        set_pointsize_for_line(result, common::ID<Line>(l2), c.second);
        adjust_pointsize_for_paragraphs(result);
        EXPECT_EQ(result.get_point_size(result.get_first_blob(result.get_first_word(common::ID<Line>(l1)))),
            10 * c.expected_first);
        EXPECT_EQ(result.get_point_size(result.get_first_blob(result.get_first_word(common::ID<Line>(l2)))),
            10 * c.expected_second);
    }
}

} // namespace
