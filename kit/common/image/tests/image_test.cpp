#include "alloc/alloc_hooks.h"
#include "base/basic_exception.h"
#include "image/image.h"
#include "image/wide_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <type_traits>

using namespace common;

namespace {

std::string thrown_text(auto&& f)
{
    try {
        f();
    } catch (const common::KitError& kit_error) {
        const char* text = kit_error.what();
        return text;
    }
    return "";
}

TEST(BasicImage, ByteWidthFollowsType)
{
    struct Case {
        ImageType type;
        int width;
        int bytes;
    } cases[] = {{IMAGE_TYPE_BINARY, 1, 4},  {IMAGE_TYPE_BINARY, 32, 4}, {IMAGE_TYPE_BINARY, 33, 8},
                 {IMAGE_TYPE_BINARY, 0, 0},  {IMAGE_TYPE_GREY, 5, 5},    {IMAGE_TYPE_RGB, 5, 15},
                 {IMAGE_TYPE_FOUR, 5, 20},   {ImageType(7), 5, 0}};
    for (const auto& c : cases) {
        BasicImage image({ c.width, 3 }, c.type, 300, 300);
        EXPECT_EQ(image.byte_width(), c.bytes) << c.type << " " << c.width;
        EXPECT_EQ(image.compute_byte_width(c.width), c.bytes);
    }
}

TEST(BasicImage, NewImagesAreWhiteBinaryOrBlackGrey)
{
    BasicImage binary({ 40, 7 }, IMAGE_TYPE_BINARY, 300, 300);
    EXPECT_EQ(binary.nb_black_pixels(), 0);
    BasicImage grey({ 40, 7 }, IMAGE_TYPE_GREY, 300, 300);
    EXPECT_EQ(grey.nb_black_pixels(), 7 * 40);
    EXPECT_EQ(grey.slow_nb_black_pixels(), 7 * 40);
}

TEST(BasicImage, PixelRoundTripPerType)
{
    BasicImage rgb({ 3, 2 }, IMAGE_TYPE_RGB, 300, 300);
    rgb.set_pixel(1, 1, 10 << 16 | 20 << 8 | 30);
    EXPECT_EQ(rgb.get_pixel(1, 1), unsigned(10 << 16 | 20 << 8 | 30));
    const unsigned char* p = rgb.image() + 3 * (3 + 1);
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 30);

    BasicImage binary({ 40, 2 }, IMAGE_TYPE_BINARY, 300, 300);
    binary.set_pixel(33, 1, 7);
    EXPECT_EQ(binary.get_pixel(33, 1), 1u);
    EXPECT_EQ(binary.get_nth_line(1)[4], 0x40); // column 33 is bit 6 of byte 4
    binary.set_pixel(33, 1, 0);
    EXPECT_EQ(binary.nb_black_pixels(), 0);

    BasicImage four({ 3, 2 }, IMAGE_TYPE_FOUR, 300, 300);
    four.set_pixel(1, 1, 0xFFFFFF);
    EXPECT_EQ(four.get_pixel(1, 1), 0u);
    EXPECT_EQ(four.get_nth_line(0), nullptr);
    int bands = 0;
    EXPECT_TRUE(four.get_number_of_bands(bands));
    EXPECT_EQ(bands, 4);
    bands = -1;
    EXPECT_FALSE(binary.get_number_of_bands(bands));
    EXPECT_EQ(bands, -1);
}

TEST(BasicImage, ResolutionRangeAndBaseFailures)
{
    BasicImage image({ 1, 1 }, IMAGE_TYPE_GREY, 50, 1200);
    image.force_resolution_in_range(100, 600);
    EXPECT_EQ(image.x_resolution(), 100);
    EXPECT_EQ(image.y_resolution(), 600);
    image.set_resolution(300, 300);
    image.force_resolution_in_range(100, 600);
    EXPECT_EQ(image.x_resolution(), 300);
    image.force_resolution_in_range(700, 600);
    EXPECT_EQ(image.x_resolution(), 600);
}

// Every non-zero grey pixel becomes a black bit and every zero a white one, on rows shorter and
// longer than the sixteen pixels packed at once, the padding bits after a row's last pixel clear.
TEST(BasicImage, NonZeroPixelsPackToTheirBits)
{
    std::mt19937 rng(5);
    for (int w : { 1, 7, 15, 16, 17, 31, 32, 33, 100 }) {
        BasicImage grey({ w, 3 }, IMAGE_TYPE_GREY, 300, 300);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x)
                grey.set_pixel(x, y, rng() % 3 == 0 ? 0u : unsigned(1 + rng() % 255));
        BasicImage packed = grey.copy();
        packed.from_gray_to_binary_by_setting_non_zero_values();
        ASSERT_EQ(packed.type(), IMAGE_TYPE_BINARY);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(packed.get_pixel(x, y), grey.get_pixel(x, y) != 0 ? 1u : 0u) << w << " wide, " << x << "," << y;
            if (w % 8) {
                EXPECT_EQ(packed.get_nth_line(y)[w / 8] & (0xFF >> (w % 8)), 0) << w << " wide, row " << y;
            }
        }
    }
}

TEST(BasicImage, GreyThresholdsAndConversions)
{
    BasicImage grey({ 3, 1 }, IMAGE_TYPE_GREY, 200, 200);
    grey.set_pixel(0, 0, 128);
    grey.set_pixel(1, 0, 129);
    grey.set_pixel(2, 0, 0);
    BasicImage binary = grey.copy();
    binary.from_grey_to_binary(128);
    EXPECT_EQ(binary.type(), IMAGE_TYPE_BINARY);
    EXPECT_EQ(binary.get_pixel(0, 0), 1u);
    EXPECT_EQ(binary.get_pixel(1, 0), 0u);
    EXPECT_EQ(binary.x_resolution(), 200);
    EXPECT_EQ(binary.get_nth_line(0)[0] & 0x1F, 0); // padding stays clear

    BasicImage nonzero = grey.copy();
    nonzero.from_gray_to_binary_by_setting_non_zero_values();
    EXPECT_EQ(nonzero.get_pixel(0, 0), 1u);
    EXPECT_EQ(nonzero.get_pixel(2, 0), 0u);

    binary.from_binary_to_grey();
    EXPECT_EQ(binary.type(), IMAGE_TYPE_GREY);
    EXPECT_EQ(binary.get_pixel(0, 0), 0u);
    EXPECT_EQ(binary.get_pixel(1, 0), 255u);
    EXPECT_EQ(binary.x_resolution(), 300);

    BasicImage rgb({ 2, 1 }, IMAGE_TYPE_RGB, 300, 300);
    rgb.set_pixel(0, 0, 10 << 16 | 20 << 8 | 31);
    rgb.set_pixel(1, 0, 255 << 16);
    BasicImage plain = rgb.copy(), normalized = rgb.copy();
    plain.from_color_to_grey(false);
    normalized.from_color_to_grey(true);
    EXPECT_EQ(plain.get_pixel(0, 0), 20u);
    EXPECT_EQ(normalized.get_pixel(1, 0), 76u);
    plain.from_grey_to_color();
    EXPECT_EQ(plain.get_pixel(0, 0), unsigned(20 << 16 | 20 << 8 | 20));
}

// The luma of colour rows, by the widest path the processor has and by the plain one, is the
// truncated thousandths formula pixel by pixel, on widths around the vector blocks.
TEST(BasicImage, LumaOfColourRowsIsTheFormulaOnEveryPath)
{
    std::mt19937 rng(3);
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "widest path" : "plain path");
        use_wide_paths(wide);
        for (int w : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 101}) {
            std::vector<unsigned char> rgb(size_t(w) * 3 * 3);
            for (size_t i = 0; i < rgb.size(); ++i)
                rgb[i] = uint8_t(i < 9 ? 255 : rng() % 256); // the first three pixels white: the largest sum
            BasicImage colour(rgb.data(), {w, 3}, IMAGE_TYPE_RGB, 300, 300);
            BasicImage grey;
            grey.create_normalized_grey_level_from_rgb(colour);
            ASSERT_EQ(grey.type(), IMAGE_TYPE_GREY);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < w; ++x) {
                    const unsigned char* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                    ASSERT_EQ(grey.get_nth_line(y)[x], (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000)
                        << "width " << w << " at " << x << "," << y;
                }
        }
    }
    use_wide_paths(true);
}

// Every colour the three bytes can make, by the widest path and by the plain one, has the
// formula's luma: the vector path's thousandths in single precision truncate the same way at
// every sum, those just under, on and over a multiple of a thousand among them.
TEST(BasicImage, LumaOfEveryColourIsTheFormula)
{
    constexpr int kGreens = 256, kReds = 256;
    std::vector<unsigned char> rgb(size_t(kGreens) * kReds * 3);
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "widest path" : "plain path");
        use_wide_paths(wide);
        for (int b = 0; b < 256; ++b) {
            // A row of every red and green with this blue.
            for (int g = 0; g < kGreens; ++g)
                for (int r = 0; r < kReds; ++r) {
                    unsigned char* p = &rgb[(size_t(g) * kReds + size_t(r)) * 3];
                    p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
                }
            BasicImage colour(rgb.data(), {kGreens * kReds, 1}, IMAGE_TYPE_RGB, 300, 300);
            BasicImage grey;
            grey.create_normalized_grey_level_from_rgb(colour);
            const unsigned char* row = grey.get_nth_line(0);
            for (int i = 0; i < kGreens * kReds; ++i) {
                const int r = i % kReds, g = i / kReds;
                ASSERT_EQ(row[i], (299 * r + 587 * g + 114 * b) / 1000) << r << " " << g << " " << b;
            }
        }
    }
    use_wide_paths(true);
}

// Every row conversion gives the same pixels into another image and in place, at the target's
// type and row width.
TEST(BasicImage, RowConversionsInPlaceMatchIntoAnother)
{
    struct Case {
        const char* name;
        ImageType from, to;
        void (BasicImage::*convert)(const Image&);
        std::function<unsigned(const unsigned char*)> expected; // from the source pixel's bytes
    } cases[] = {
        { "mean", IMAGE_TYPE_RGB, IMAGE_TYPE_GREY, &BasicImage::create_grey_level_from_rgb,
            [](const unsigned char* p) { return unsigned((p[0] + p[1] + p[2]) / 3); } },
        { "luma", IMAGE_TYPE_RGB, IMAGE_TYPE_GREY, &BasicImage::create_normalized_grey_level_from_rgb,
            [](const unsigned char* p) { return unsigned((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000); } },
        { "grey to colour", IMAGE_TYPE_GREY, IMAGE_TYPE_RGB, &BasicImage::create_rgb_from_grey_level,
            [](const unsigned char* p) { return unsigned(p[0] << 16 | p[0] << 8 | p[0]); } },
    };
    std::mt19937 rng(11);
    const int w = 13, h = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int depth = c.from == IMAGE_TYPE_RGB ? 3 : 1;
        std::vector<unsigned char> bytes(size_t(w) * h * depth);
        for (auto& b : bytes)
            b = uint8_t(rng() % 256);
        const BasicImage source(bytes.data(), { w, h }, c.from, 300, 300);
        BasicImage other, in_place = source.copy();
        (other.*c.convert)(source);
        (in_place.*c.convert)(in_place);
        for (const BasicImage* made : { &other, &in_place }) {
            ASSERT_EQ(made->type(), c.to);
            ASSERT_EQ(made->width(), w);
            ASSERT_EQ(made->height(), h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(made->get_pixel(x, y), c.expected(&bytes[(size_t(y) * w + x) * depth]))
                        << "at " << x << "," << y;
        }
    }
}

TEST(BasicImage, MatricesOfNumbers)
{
    BasicImage ints(std::vector<std::vector<int>>{{0, 5, 10}});
    EXPECT_EQ(ints.get_pixel(0, 0), 0u);
    EXPECT_EQ(ints.get_pixel(1, 0), 127u);
    EXPECT_EQ(ints.get_pixel(2, 0), 255u);
    BasicImage equal(std::vector<std::vector<double>>{{3.0, 3.0}, {3.0, 3.0}});
    EXPECT_EQ(equal.nb_black_pixels(), 4);
    BasicImage doubles({ 3, 1 }, std::vector<double> { -1.0, 0.0, 1.0 });
    EXPECT_EQ(doubles.get_pixel(1, 0), 127u);
    EXPECT_EQ(doubles.x_resolution(), 300);
    BasicImage ranged({ 2, 1 }, std::vector<int> { 0, 10 }, 0, 10);
    EXPECT_EQ(ranged.get_pixel(1, 0), 255u);
    // Ragged or short input is refused instead of read past its end.
    EXPECT_FALSE(thrown_text([] { BasicImage(std::vector<std::vector<int>>{{1, 2}, {1}}); }).empty());
    EXPECT_FALSE(thrown_text([] { BasicImage({ 2, 2 }, std::vector<double> { 1.0 }); }).empty());
}

TEST(BasicImage, OversizedAndNegativeSizesAreRefused)
{
    struct Case {
        int height, width;
        ImageType type;
    } cases[] = {{70000, 70000, IMAGE_TYPE_GREY}, {1, 0x7FFFFFFF, IMAGE_TYPE_RGB}, {-1, 10, IMAGE_TYPE_GREY},
                 {10, -5, IMAGE_TYPE_BINARY}, {50000, 0x7FFFFFF0, IMAGE_TYPE_BINARY}};
    for (const auto& c : cases) {
        EXPECT_EQ(thrown_text([&] {
            BasicImage({ c.width, c.height }, c.type, 300, 300);
        }),
            IMAGE_TOO_LARGE)
            << c.height << "x" << c.width;
        BasicImage image;
        EXPECT_EQ(thrown_text([&] { image.reset({ c.width, c.height }, c.type, 300, 300); }), IMAGE_TOO_LARGE);
        EXPECT_EQ(image.image(), nullptr);
    }
}

// A page is copied only on purpose: copy() gives a buffer of its own, also of a borrowed page.
static_assert(!std::is_copy_constructible_v<BasicImage> && !std::is_copy_assignable_v<BasicImage>);
static_assert(std::is_nothrow_move_constructible_v<BasicImage> && std::is_nothrow_move_assignable_v<BasicImage>);

TEST(BasicImage, CopyIsExplicitAndDeep)
{
    unsigned char borrowed[6] = { 1, 2, 3, 4, 5, 6 };
    const BasicImage page(borrowed, { 3, 2 }, IMAGE_TYPE_GREY, 200, 150);
    EXPECT_EQ(page.width(), 3);
    EXPECT_EQ(page.height(), 2);
    BasicImage copy = page.copy();
    EXPECT_TRUE(copy.owns_buffer());
    EXPECT_NE(copy.image(), borrowed);
    EXPECT_EQ(copy.width(), 3);
    EXPECT_EQ(copy.height(), 2);
    EXPECT_EQ(copy.x_resolution(), 200);
    EXPECT_EQ(copy.y_resolution(), 150);
    EXPECT_EQ(copy.get_pixel(2, 1), 6u);
    copy.set_pixel(2, 1, 9);
    EXPECT_EQ(borrowed[5], 6);
    BasicImage moved = std::move(copy);
    EXPECT_EQ(moved.get_pixel(2, 1), 9u);
    EXPECT_EQ(copy.image(), nullptr);
}

TEST(BasicImage, BorrowedRowsShorterThanTheirPixelsAreRefused)
{
    unsigned char buffer[64] = {};
    struct Case {
        ImageType type;
        int width, stride;
        bool accepted;
    } cases[] = {
        { IMAGE_TYPE_GREY, 10, 10, true },
        { IMAGE_TYPE_GREY, 10, 9, false },
        { IMAGE_TYPE_RGB, 4, 12, true },
        { IMAGE_TYPE_RGB, 4, 11, false },
        { IMAGE_TYPE_BINARY, 16, 2, true },
        { IMAGE_TYPE_BINARY, 17, 2, false },
        { IMAGE_TYPE_GREY, 10, -1, false },
    };
    for (const auto& c : cases) {
        const std::string failure = thrown_text([&] {
            BasicImage(buffer, { c.width, 2 }, c.stride, c.type, 300, 300);
        });
        EXPECT_EQ(failure, c.accepted ? "" : IMAGE_TOO_LARGE) << c.type << " " << c.width << " / " << c.stride;
    }
}

void* failing_malloc(uint64_t, malloc_fallback_t) { return nullptr; }

TEST(BasicImage, AllocationFailureIsThrownAsText)
{
    redefine_malloc(failing_malloc);
    std::string text = thrown_text([] { BasicImage({ 10, 10 }, IMAGE_TYPE_GREY, 300, 300); });
    redefine_malloc(default_malloc);
    EXPECT_EQ(text, "error while constructing image, could not allocate enough memory");
}

TEST(BasicImage, SwapMovesOwnershipWithBuffers)
{
    unsigned char borrowed[16] = {};
    BasicImage wrapping(borrowed, { 4, 4 }, IMAGE_TYPE_GREY, 300, 300);
    BasicImage owning({ 2, 2 }, IMAGE_TYPE_GREY, 300, 300);
    wrapping.swap(owning);
    EXPECT_TRUE(wrapping.owns_buffer());
    EXPECT_FALSE(owning.owns_buffer());
    EXPECT_EQ(owning.image(), borrowed);
    // Each buffer is freed at most once, by its owner (ASan checks it).
    struct NotBasic : Image {
        int height() const override { return 0; }
        int width() const override { return 0; }
        int byte_width() const override { return 0; }
        int x_resolution() const override { return 0; }
        int y_resolution() const override { return 0; }
        ImageType type() const override { return IMAGE_TYPE_NONE; }
        unsigned char* get_nth_line(int) const override { return nullptr; }
        unsigned int get_pixel(int, int) const override { return 0; }
        void set_pixel(int, int, unsigned int) override {}
    } other;
    EXPECT_EQ(thrown_text([&] { owning.swap(other); }), "The images you want to swap must be both of type BasicImage.");
    EXPECT_EQ(thrown_text([&] { other.swap(owning); }),
              "Function Swap can not works on image of type different from BasicImage.");
    EXPECT_EQ(thrown_text([&] { other.force_resolution_in_range(1, 2); }),
              "force_resolution_in_range not implemented for generic type");
}

TEST(BasicImage, AssignmentKeepsBorrowedBufferOfSameSize)
{
    unsigned char borrowed[6] = {};
    BasicImage target(borrowed, { 3, 2 }, IMAGE_TYPE_GREY, 300, 300);
    BasicImage source({ 2, 3 }, IMAGE_TYPE_GREY, 150, 150);
    source.set_pixel(1, 2, 99);
    target.copy_from(source);
    EXPECT_EQ(target.image(), borrowed);
    EXPECT_FALSE(target.owns_buffer());
    EXPECT_EQ(borrowed[5], 99);
    EXPECT_EQ(target.height(), 3);
    BasicImage bigger({ 5, 5 }, IMAGE_TYPE_GREY, 300, 300);
    target.copy_from(bigger);
    EXPECT_NE(target.image(), borrowed);
    EXPECT_TRUE(target.owns_buffer());
    target = BasicImage();
    EXPECT_EQ(target.image(), nullptr);
    EXPECT_EQ(target.buffer_size(), 0);
}

TEST(BasicImage, StatsAndProjections)
{
    BasicImage image({ 10, 10 }, IMAGE_TYPE_BINARY, 300, 300);
    double mx, my, dx, dy;
    image.slow_image_stats(mx, my, dx, dy);
    EXPECT_EQ(mx + my + dx + dy, 0);
    image.set_pixel(3, 7, 1);
    image.slow_image_stats(mx, my, dx, dy);
    EXPECT_DOUBLE_EQ(mx, 3);
    EXPECT_DOUBLE_EQ(my, 7);
    EXPECT_DOUBLE_EQ(dx, 0.25);
    EXPECT_DOUBLE_EQ(dy, 0.25);

    image.set_all_pixels_to_black();
    std::vector<int> v, h;
    image.vertical_projection(v);
    image.horizontal_projection(h);
    EXPECT_EQ(v, std::vector<int>(10, 10));
    EXPECT_EQ(h, std::vector<int>(10, 32));
}

TEST(BasicImage, ByteOperations)
{
    BasicImage grey({ 3, 2 }, IMAGE_TYPE_GREY, 300, 300);
    grey.set_pixel(0, 0, 250);
    grey.set_pixel(1, 0, 100);
    grey.apply_offset(10);
    EXPECT_EQ(grey.get_pixel(0, 0), 255u);
    EXPECT_EQ(grey.get_pixel(1, 0), 110u);
    EXPECT_EQ(grey.get_max_value(), 255);
    grey.binarize_in_grey_level(110, false);
    EXPECT_EQ(grey.get_pixel(1, 0), 255u);
    EXPECT_EQ(grey.get_pixel(2, 0), 0u);

    BasicImage rgb({ 3, 1 }, IMAGE_TYPE_RGB, 300, 300);
    rgb.set_pixel(0, 0, 0x102030);
    rgb.set_pixel(1, 0, 0xFFFFFF);
    rgb.set_pixel(2, 0, 0xFFFFFF);
    EXPECT_EQ(rgb.get_max_value_rgb(), 0xFFFFFFu);
    rgb.set_pixel(1, 0, 0x0000FF);
    rgb.set_pixel(2, 0, 0x000000);
    EXPECT_EQ(rgb.get_max_value_rgb(), 0x302010u); // bytes packed red first

    BasicImage a({ 8, 1 }, IMAGE_TYPE_BINARY, 300, 300), src({ 8, 1 }, IMAGE_TYPE_BINARY, 300, 300),
        mask({ 8, 1 }, IMAGE_TYPE_BINARY, 300, 300);
    a.get_nth_line(0)[0] = 0xF0;
    src.get_nth_line(0)[0] = 0x0F;
    mask.get_nth_line(0)[0] = 0x3C;
    a.replace_with_mask(src, mask);
    EXPECT_EQ(a.get_nth_line(0)[0], 0xCC);
    a.mask_coincidental(mask);
    EXPECT_EQ(a.get_nth_line(0)[0], 0x0C);
    a.fast_invert_binary();
    EXPECT_EQ(a.get_nth_line(0)[0], 0xF3);
}

TEST(BasicImage, RowCallbacksWalkRows)
{
    BasicImage grey({ 2, 3 }, IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < 3; ++y)
        grey.set_pixel(1, y, unsigned(y + 1));
    unsigned char row[2];
    grey.get_first_line(row);
    EXPECT_EQ(row[1], 1);
    grey.get_next_line(row);
    grey.get_next_line(row);
    EXPECT_EQ(row[1], 3);
}

TEST(BasicImage, SegmentWalkAlongStraightRow)
{
    BasicImage image({ 80, 5 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int x = 10; x < 60; ++x)
        image.set_pixel(x, 2, 1);
    int x = 10, y = 2, shifts = -1, straight = 0;
    BasicImage::Points points;
    int length = image.process_horizontal_segment_left_to_right_from_point(10, y, x, shifts, points, straight);
    EXPECT_EQ(length, 50);
    EXPECT_EQ(x, 59);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(shifts, 0);
    EXPECT_EQ(straight, 50);

    // A step down by one row is followed and counted as a shift.
    image.set_pixel(60, 3, 1);
    image.set_pixel(61, 3, 1);
    x = 10, y = 2;
    length = image.process_horizontal_segment_left_to_right_from_point(10, y, x, shifts, points, straight);
    EXPECT_EQ(length, 52);
    EXPECT_EQ(shifts, 1);
    EXPECT_EQ(y, 3);

    int rx = 59, ry = 2;
    length = image.process_horizontal_segment_right_to_left_from_point(60, ry, rx, shifts, points, 0, straight);
    EXPECT_EQ(length, 0); // shorter than the minimal length
    EXPECT_EQ(rx, 59);
}

TEST(BasicImage, VerticalWalks)
{
    BasicImage image({ 8, 40 }, IMAGE_TYPE_GREY, 300, 300);
    image.set_all_pixels_to_white();
    for (int y = 5; y < 30; ++y)
        image.set_pixel(3, y, 0);
    int x = 3, y = 5, shifts, straight;
    BasicImage::Points points;
    EXPECT_EQ(image.process_vertical_segment_from_point_downward(5, y, x, shifts, points, straight), 25);
    EXPECT_EQ(y, 29);
    x = 3, y = 29;
    EXPECT_EQ(image.process_vertical_segment_from_point_upward(5, y, x, shifts, points, 0, straight), 25);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(straight, 24); // the upward walk counts from 0
}

} // namespace
