#include "base/basic_exception.h"
#include "image/integral_image.h"
#include "image/rotation.h"
#include "image/scaling.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <random>
#include <sstream>

using namespace common;

namespace {

BasicImage grey_image(int h, int w, unsigned seed)
{
    BasicImage image({ w, h }, IMAGE_TYPE_GREY, 300, 300);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.set_pixel(x, y, rng() & 255);
    return image;
}

BasicImage grey_row(const std::vector<int>& values)
{
    BasicImage image({ int(values.size()), 1 }, IMAGE_TYPE_GREY, 300, 300);
    for (size_t x = 0; x < values.size(); ++x)
        image.set_pixel(int(x), 0, unsigned(values[x]));
    return image;
}

using P = BasicCoordinate<int>;

TEST(IntegralImage, WindowsAgreeWithOpenCVIntegral)
{
    BasicImage grey = grey_image(37, 53, 1);
    IntegralImage ii(grey, IntegralImage::SUM_OF_BLACK_PIXELS, IntegralImage::FAST, 1);
    cv::Mat m(37, 53, CV_8U, grey.image()), black, sums;
    cv::threshold(m, black, 128, 1, cv::THRESH_BINARY_INV); // 1 where value <= 128
    cv::integral(black, sums, CV_32S);
    std::mt19937 rng(2);
    for (int k = 0; k < 200; ++k) {
        int x1 = int(rng() % 53), x2 = int(rng() % 53), y1 = int(rng() % 37), y2 = int(rng() % 37);
        if (x1 > x2)
            std::swap(x1, x2);
        if (y1 > y2)
            std::swap(y1, y2);
        const int expected = sums.at<int>(y2 + 1, x2 + 1) - sums.at<int>(y1, x2 + 1) - sums.at<int>(y2 + 1, x1) +
                             sums.at<int>(y1, x1);
        ASSERT_EQ(ii.get_black_pixel_sum_in_window(P(x1, y1), P(x2, y2)), expected);
    }
    // A first corner below 0 counts from the table's edge; one pixel gives its measure.
    EXPECT_EQ(ii.get_black_pixel_sum_in_window(P(-4, -9), P(52, 36)), cv::countNonZero(black));
    EXPECT_EQ(ii.get_black_pixel_sum_in_window(P(3, 4), P(3, 4)), grey.get_pixel(3, 4) <= 128 ? 1 : 0);
    IntegralImage slow(grey, IntegralImage::SUM_OF_BLACK_PIXELS, IntegralImage::SLOW, 1);
    EXPECT_EQ(slow.getBlackPixelsSumTable(), ii.getBlackPixelsSumTable());
}

TEST(IntegralImage, ThresholdsAndBinaryTransitions)
{
    BasicImage g = grey_row({128, 129, 245, 244});
    IntegralImage black(g, IntegralImage::SUM_OF_BLACK_PIXELS, IntegralImage::FAST, 1);
    EXPECT_EQ(black.getBlackPixelsSumTable(), (std::vector<int>{1, 1, 1, 1}));
    IntegralImage white(g, IntegralImage::SUM_OF_WHITE_PIXELS, IntegralImage::FAST, 1);
    EXPECT_EQ(white.get_white_pixels_sum_in_window(P(0, 0), P(3, 0)), 1);

    BasicImage row({ 4, 1 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int x : {0, 2, 3})
        row.set_pixel(x, 0, 1);
    IntegralImage t(row, IntegralImage::SUM_OF_HORIZONTAL_AND_VERTICAL_TRANSITIONS, IntegralImage::FAST, 1);
    EXPECT_EQ(t.getHorizontalSumTable(), (std::vector<int>{0, 1, 2, 2}));
    BasicImage column({ 1, 3 }, IMAGE_TYPE_BINARY, 300, 300);
    column.set_pixel(0, 1, 1);
    column.set_pixel(0, 2, 1);
    IntegralImage v(column, IntegralImage::SUM_OF_TRANSITIONS, IntegralImage::SLOW, 1);
    EXPECT_EQ(v.getVerticalSumTable(), (std::vector<int>{0, 1, 1}));
}

TEST(IntegralImage, GreyEdgeRuns)
{
    struct Case {
        std::vector<int> values;
        std::vector<int> edge_at; // horizontal edges recorded (pixel: length)
        std::vector<int> lengths;
    } cases[] = {{{10, 30, 50, 70, 70}, {4}, {4}},
                 {{10, 100, 50, 50}, {2, 3}, {2, 1}},
                 {{100, 100, 50, 50}, {3}, {2}},
                 {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100}, {}, {}}};
    for (const auto& c : cases) {
        BasicImage g = grey_row(c.values);
        IntegralImage ii(g, IntegralImage::SUM_OF_TRANSITIONS, IntegralImage::FAST, 1);
        const int n = int(c.values.size());
        std::vector<int> at, lengths;
        for (int x = 0; x < n; ++x)
            if (ii.get_horizontal_edges_sum_in_window(P(x, 0), P(x, 0))) {
                at.push_back(x);
                lengths.push_back(ii.get_horizontal_edges_length_sum_in_window(P(x, 0), P(x, 0)));
            }
        EXPECT_EQ(at, c.edge_at);
        EXPECT_EQ(lengths, c.lengths);
    }
    // The long rise down a column is a vertical edge (no length rule there).
    BasicImage column({ 1, 11 }, IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < 11; ++y)
        column.set_pixel(0, y, unsigned(std::min(100, 10 + 10 * y)));
    IntegralImage v(column, IntegralImage::SUM_OF_TRANSITIONS, IntegralImage::FAST, 1);
    EXPECT_EQ(v.get_vertical_edges_sum_in_window(P(0, 0), P(0, 10)), 1);
}

TEST(IntegralImage, SizesOfSampledTablesAndPrinting)
{
    IntegralImage d(grey_image(7, 10, 3), IntegralImage::SUM_OF_TRANSITIONS_WITH_FIXED_NEIGHBOUR_DISTANCE,
                    IntegralImage::FAST, 3);
    EXPECT_EQ(d.width(), 4);
    EXPECT_EQ(d.height(), 3);
    for (auto [w, expected] : {std::pair{17, 5}, std::pair{16, 4}}) {
        BasicImage b({ w, 9 }, IMAGE_TYPE_BINARY, 300, 300);
        IntegralImage s(b, IntegralImage::SUM_OF_HORIZONTAL_AND_VERTICAL_TRANSITIONS,
                        IntegralImage::FROM_BINARY_SUBSAMPLE_FACTOR_8, 1);
        EXPECT_EQ(s.width(), expected);
        EXPECT_EQ(s.height(), 3);
    }
    BasicImage two({ 2, 2 }, IMAGE_TYPE_BINARY, 300, 300);
    IntegralImage p(two, IntegralImage::SUM_OF_BLACK_PIXELS, IntegralImage::FAST, 1);
    std::ostringstream out;
    p.print_table(out, p.getBlackPixelsSumTable());
    EXPECT_EQ(out.str(), "\n[ 0 0 ]\n\n[ 0 0 ]\n\n");

    BasicImage a = grey_image(5, 5, 4);
    IntegralImage with_black(a, IntegralImage::SUM_OF_BLACK_PIXELS, IntegralImage::FAST, 1);
    IntegralImage without(a, IntegralImage::NO_TABLE, IntegralImage::FAST, 1);
    EXPECT_TRUE(without == with_black);
    EXPECT_FALSE(with_black == without);

    BasicImage smooth = grey_row(std::vector<int>(25, 50));
    IntegralImage seg(smooth, IntegralImage::HORIZONTAL_SUM_OF_SEGMENTS, IntegralImage::FAST, 1);
    // The counter runs 1..25 along the row: 11..19 give 1, 20..25 give 2.
    EXPECT_EQ(seg.get_segment_length_sum_in_window(P(0, 0), P(24, 0)), 9 * 1 + 6 * 2);
}

TEST(Rotation, SizesAndRightAngles)
{
    struct Case {
        double angle;
        int h, w, new_h, new_w;
    } sizes[] = {{45, 100, 100, 141, 141}, {30, 10, 30, 23, 30}, {90, 4, 6, 6, 4}, {180, 4, 6, 4, 6}};
    for (const auto& c : sizes) {
        int nh = 0, nw = 0;
        EXPECT_EQ(get_new_rotated_image_dimension(c.angle, c.h, c.w, nh, nw), 0);
        EXPECT_EQ(nh, c.new_h) << c.angle;
        EXPECT_EQ(nw, c.new_w) << c.angle;
    }
    int nh = -7, nw = -7;
    EXPECT_EQ(get_new_rotated_image_dimension(360, 4, 6, nh, nw), -1);
    EXPECT_EQ(nh, -7);

    // Every pixel of a 6 x 4 source black, one at a time, to see where each lands.
    struct Turn {
        double angle;
        int x_lo, x_hi, y_lo, y_hi;
        std::function<std::pair<int, int>(int, int)> to;
    } turns[] = {{90, 0, 4, 1, 2, [](int x, int y) { return std::pair{4 - y, x}; }},
                 {270, 1, 4, 0, 2, [](int x, int y) { return std::pair{y, 6 - x}; }},
                 {180, 1, 4, 1, 2, [](int x, int y) { return std::pair{6 - x, 4 - y}; }}};
    for (const auto& t : turns)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                BasicImage source({ 6, 4 }, IMAGE_TYPE_BINARY, 300, 300);
                source.set_pixel(x, y, 1);
                auto turned = ImageRotation::rotate_binary(source, t.angle);
                const bool shown = x >= t.x_lo && x <= t.x_hi && y >= t.y_lo && y <= t.y_hi;
                ASSERT_EQ(turned->nb_black_pixels(), shown ? 1 : 0) << t.angle << " " << x << "," << y;
                if (shown) {
                    auto [tx, ty] = t.to(x, y);
                    EXPECT_EQ(turned->get_pixel(tx, ty), 1u) << t.angle << " " << x << "," << y;
                }
            }
}

TEST(Rotation, SmallAnglesAndRefusals)
{
    BasicImage bar({ 60, 40 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 18; y < 22; ++y)
        for (int x = 5; x < 55; ++x)
            bar.set_pixel(x, y, 1);
    auto turned = ImageRotation::rotate_binary(bar, 20);
    BasicBox<double> left_end, right_end;
    // The right end goes down: the lowest black row lies right of the middle.
    int lowest_x = 0, lowest_y = -1;
    for (int y = 0; y < turned->height(); ++y)
        for (int x = 0; x < turned->width(); ++x)
            if (turned->get_pixel(x, y) && y > lowest_y)
                lowest_y = y, lowest_x = x;
    EXPECT_GT(lowest_x, turned->width() / 2);
    EXPECT_NEAR(turned->nb_black_pixels(), 200, 30);

    std::vector<unsigned char> src(8 * 3, 0xA5), dst(8 * 3, 0x11);
    EXPECT_EQ(rotate_bitonal(0, src.data(), 3, 40, 8, dst.data(), 3, 40, 8), 0);
    EXPECT_EQ(dst, src); // padding bits included
    std::vector<unsigned char> untouched(dst.size(), 0x11);
    dst = untouched;
    EXPECT_EQ(rotate_bitonal(0, src.data(), 3, 40, 8, dst.data(), 3, 40, 12), -1);
    EXPECT_EQ(rotate_bitonal(10, src.data(), 3, 40, 8, dst.data(), 3, 40, 4), -1);
    EXPECT_EQ(rotate_bitonal(-360, src.data(), 3, 40, 8, dst.data(), 3, 40, 8), -1);
    EXPECT_EQ(dst, untouched);
}

TEST(Scaling, BicubicResizing)
{
    BasicImage g = grey_image(30, 100, 5);
    auto same = ImageNormalization::resize_bicubic(g, 100, 30);
    EXPECT_TRUE(*same == g);
    auto by_height = ImageNormalization::resize_bicubic(g, 32);
    EXPECT_EQ(by_height->width(), 106);
    EXPECT_EQ(by_height->height(), 32);
    BasicImage binary({ 10, 10 }, IMAGE_TYPE_BINARY, 300, 300);
    binary.set_all_pixels_to_black();
    auto b = ImageNormalization::resize_bicubic(binary, 7, 7);
    EXPECT_EQ(b->type(), IMAGE_TYPE_BINARY);
    // Samples beyond the border read white (255) and change the values next to the edges.
    BasicImage flat({ 10, 10 }, IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            flat.set_pixel(x, y, 100);
    auto up = ImageNormalization::resize_bicubic(flat, 23, 23);
    EXPECT_EQ(up->get_pixel(11, 11), 100u);
    EXPECT_NE(up->get_pixel(21, 11), 100u);
    EXPECT_EQ(up->get_pixel(22, 11), 100u); // the last column falls on the last source column
    // One-pixel targets take the first sample instead of dividing by zero.
    auto thin = ImageNormalization::resize_bicubic(g, 1, 1);
    EXPECT_EQ(thin->get_pixel(0, 0), g.get_pixel(0, 0));
}

TEST(Scaling, OneAxisBilinear)
{
    BasicImage row({ 4, 1 }, IMAGE_TYPE_BINARY, 300, 300);
    row.set_pixel(0, 0, 1);
    row.set_pixel(1, 0, 1);
    BasicImage wide;
    ImageNormalization::create_resized_bilinear_only_width(row, wide, 8);
    const unsigned expected[] = {1, 1, 1, 0, 0, 0, 0, 0};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(wide.get_pixel(x, 0), expected[x]) << x;
    BasicImage g = grey_image(9, 7, 6);
    BasicImage tall;
    ImageNormalization::create_resized_bilinear_only_height(g, tall, 9);
    EXPECT_TRUE(tall == g);
    EXPECT_EQ(tall.x_resolution(), 300);
    struct Foreign : Image {
        int height() const override { return 1; }
        int width() const override { return 1; }
        int byte_width() const override { return 4; }
        int x_resolution() const override { return 300; }
        int y_resolution() const override { return 300; }
        ImageType type() const override { return IMAGE_TYPE_BINARY; }
        unsigned char* get_nth_line(int) const override { return nullptr; }
        unsigned int get_pixel(int, int) const override { return 0; }
        void set_pixel(int, int, unsigned int) override {}
    } foreign;
    std::string text;
    try {
        ImageNormalization::create_resized_bilinear_only_width(foreign, wide, 3);
    } catch (const common::KitError& kit_error) {
        const char* t = kit_error.what();
        text = t;
    }
    EXPECT_EQ(text, "Can not cast input image to BasicImage or BoxedImage");
}

TEST(Scaling, Lanczos)
{
    BasicImage flat({ 20, 20 }, IMAGE_TYPE_GREY, 200, 150);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            flat.set_pixel(x, y, 200);
    auto same = scale_image_lanczos_algorithm(flat, 20, 20);
    EXPECT_EQ(same->get_pixel(10, 10), 199u); // the taps are not exactly zero: truncation lowers by one
    EXPECT_EQ(same->x_resolution(), 200);
    BasicImage g = grey_image(8, 9, 7);
    auto big = scale_image_lanczos_algorithm(g, 27, 24); // a = 0: nearest source pixel
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 27; ++x)
            ASSERT_EQ(big->get_pixel(x, y), g.get_pixel(int((x + 0.5) / 3), int((y + 0.5) / 3)));
    auto half = scale_image_lanczos_algorithm(grey_image(40, 100, 8), 50, 20);
    EXPECT_EQ(half->width(), 50);
    BasicImage none({ 0, 0 }, IMAGE_TYPE_GREY, 300, 300);
    auto from_empty = scale_image_lanczos_algorithm(none, 3, 2);
    EXPECT_EQ(from_empty->nb_black_pixels(), 6);
    // Close to OpenCV's area average on a smooth picture when halving (our window is centred
    // half a source pixel further right and down).
    BasicImage smooth({ 64, 64 }, IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            smooth.set_pixel(x, y, unsigned(128 + 100 * std::sin(x / 30.0) * std::cos(y / 25.0)));
    auto ours = scale_image_lanczos_algorithm(smooth, 32, 32);
    cv::Mat theirs;
    cv::resize(cv::Mat(64, 64, CV_8U, smooth.image()), theirs, cv::Size(32, 32), 0, 0, cv::INTER_AREA);
    for (int y = 4; y < 28; ++y)
        for (int x = 4; x < 28; ++x)
            EXPECT_NEAR(int(ours->get_pixel(x, y)), theirs.at<uint8_t>(y, x), 4) << x << "," << y;
}

TEST(Scaling, IntegerFactors)
{
    BasicImage g = grey_image(7, 10, 9);
    BasicImage down = downsample_image(g, 3), down_slow = downsample_image_slow(g, 3);
    EXPECT_EQ(down.width(), 4);
    EXPECT_EQ(down.height(), 3);
    EXPECT_TRUE(down == down_slow);
    EXPECT_EQ(down.get_pixel(3, 2), g.get_pixel(9, 6));
    BasicImage up = upsample_image(down, 3, 0, 0), up_slow = upsample_image_slow(down, 3, 0, 0);
    EXPECT_EQ(up.width(), 12);
    EXPECT_EQ(up.height(), 9);
    EXPECT_TRUE(up == up_slow);
    BasicImage cut = upsample_image(down, 3, 7, 10);
    EXPECT_EQ(cut.width(), 10);
    EXPECT_EQ(cut.get_pixel(9, 6), down.get_pixel(3, 2));
    EXPECT_TRUE(cut == upsample_image_slow(down, 3, 7, 10));
}

} // namespace
