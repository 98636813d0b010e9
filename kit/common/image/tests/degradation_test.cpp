#include "image/degradation.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <utility>

using namespace common;

namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels black_of(const Image& image)
{
    Pixels out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.get_pixel(x, y))
                out.emplace(x, y);
    return out;
}

BasicImage speckled(int w, int h, ImageType type)
{
    BasicImage image({ w, h }, type, 300, 300);
    Randomizer r(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.set_pixel(x, y, type == IMAGE_TYPE_BINARY ? r.get_random_value() % 2 : r.get_random_value() % 256);
    return image;
}

BasicImage grey(int w, int h, int value)
{
    BasicImage image({ w, h }, IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.set_pixel(x, y, unsigned(value));
    return image;
}

} // namespace

TEST(Degradation, NoiseWithoutSpreadOrRoomChangesNothing)
{
    for (auto type : {IMAGE_TYPE_BINARY, IMAGE_TYPE_GREY}) {
        BasicImage image = speckled(37, 23, type), before = image.copy();
        add_noise(image, 0, 3.0);
        EXPECT_TRUE(image == before);
    }
    BasicImage one({ 1, 1 }, IMAGE_TYPE_BINARY, 300, 300);
    one.set_pixel(0, 0, 1);
    add_noise(one, 5, 100.0);
    EXPECT_EQ(one.get_pixel(0, 0), 1u);
}

TEST(Degradation, NoiseCopiesOnlyNearbyAndIsRepeatable)
{
    // A black block: copies land near it (a copy may be copied again) and never on row or column 0.
    BasicImage image({ 40, 40 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 18; y <= 22; ++y)
        for (int x = 18; x <= 22; ++x)
            image.set_pixel(x, y, 1);
    image.set_pixel(1, 1, 1);
    const BasicImage before = image.copy();
    BasicImage again = image.copy();
    add_noise(image, 2, 0.5);
    add_noise(again, 2, 0.5);
    EXPECT_TRUE(image == again);
    EXPECT_FALSE(image == before);
    for (auto [x, y] : black_of(image)) {
        EXPECT_TRUE(x >= 1 && y >= 1);
        const bool near_corner = x <= 7 && y <= 7, near_block = x >= 12 && x <= 28 && y >= 12 && y <= 28;
        EXPECT_TRUE(near_corner || near_block) << x << "," << y;
    }
}

TEST(Degradation, GreyLevelNoise)
{
    BasicImage thin = grey(2, 100, 100), before = thin.copy();
    add_grey_level_noise(thin, 10.0, 50.0);
    EXPECT_TRUE(thin == before);

    BasicImage weak = grey(20, 20, 100), kept = weak.copy();
    add_grey_level_noise(weak, 10.0, 0.9); // trunc(-0.9) .. trunc(0.9) is 0 .. 0
    EXPECT_TRUE(weak == kept);

    BasicImage edges = grey(30, 30, 250);
    for (int x = 0; x < 15; ++x)
        for (int y = 0; y < 30; ++y)
            edges.set_pixel(x, y, 5);
    add_grey_level_noise(edges, 5.0, 40.0);
    int changed = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const int v = int(edges.get_pixel(x, y)), base = x < 15 ? 5 : 250;
            changed += v != base;
            // Clamped at 0 and 255, never wrapped.
            if (x < 15) {
                EXPECT_LE(v, base + 40 * 6);
            }
            EXPECT_TRUE(v >= 0 && v <= 255);
        }
    EXPECT_GT(changed, 100);
}

TEST(Degradation, AdditiveArtifactDrawsBesideTheDarkPixel)
{
    BasicImage image({ 9, 9 }, IMAGE_TYPE_BINARY, 300, 300);
    image.set_pixel(4, 4, 1);
    image.set_pixel(2, 2, 1);
    RandomizerWithInterval lengths(2, 2, 0);
    simulate_additive_jpg_artifacts(image, 4, 4, lengths);
    // Left and up scans find (2, 2); down and right find nothing.
    EXPECT_EQ(black_of(image), (Pixels{{4, 4}, {2, 2}, {2, 6}, {1, 5}, {6, 2}, {5, 1}}));
    int64_t state = 0;
    for (int i = 0; i < 4; ++i)
        Randomizer::step(state);
    EXPECT_EQ(lengths.state, state); // one draw per scan whose neighbour is white
}

TEST(Degradation, ArtifactsNeedABlackPixelWithAWhiteNeighbour)
{
    BasicImage image({ 9, 9 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 3; y <= 5; ++y)
        for (int x = 3; x <= 5; ++x)
            image.set_pixel(x, y, 1);
    const BasicImage before = image.copy();
    RandomizerWithInterval lengths(1, 4, 0);
    simulate_additive_jpg_artifacts(image, 4, 4, lengths);   // four black neighbours
    simulate_substractive_jpg_artifacts(image, 4, 4, lengths);
    simulate_additive_jpg_artifacts(image, 1, 1, lengths);   // white pixel
    EXPECT_TRUE(image == before);
    EXPECT_EQ(lengths.state, 0);
}

TEST(Degradation, SubtractiveArtifactCutsTowardTheDarkPixel)
{
    BasicImage image({ 9, 9 }, IMAGE_TYPE_BINARY, 300, 300);
    image.set_pixel(4, 4, 1);
    image.set_pixel(2, 2, 1);
    RandomizerWithInterval lengths(2, 2, 0);
    simulate_substractive_jpg_artifacts(image, 4, 4, lengths);
    EXPECT_EQ(image.get_pixel(4, 4), 0u);
    EXPECT_EQ(image.get_pixel(2, 2), 1u);
}

TEST(Degradation, JpgArtifactsOnASquareImageSitOnTheDiagonal)
{
    // Black everywhere off the diagonal band is untouched by additive strokes centred on it:
    // with only diagonal black pixels every artefact centre (x, x) is black or skipped.
    BasicImage image({ 32, 32 }, IMAGE_TYPE_BINARY, 300, 300);
    for (int i = 0; i < 32; i += 3)
        image.set_pixel(i, i, 1);
    BasicImage again = image.copy();
    simulate_jpg_artifacts(image, 0.2);
    simulate_jpg_artifacts(again, 0.2);
    EXPECT_TRUE(image == again);
    EXPECT_FALSE(image == BasicImage({ 32, 32 }, IMAGE_TYPE_BINARY, 300, 300));

    BasicImage small({ 50, 2 }, IMAGE_TYPE_BINARY, 300, 300), kept = small.copy();
    small.set_pixel(1, 1, 1);
    kept.set_pixel(1, 1, 1);
    simulate_jpg_artifacts(small, 5.0);
    EXPECT_TRUE(small == kept);
}

TEST(Degradation, UnevenContrast)
{
    BasicImage image = grey(40, 30, 200);
    simulate_camera_uneven_contrast(image, 0.0, 0.0, 1.0, 0.0);
    EXPECT_EQ(image.get_pixel(0, 0), 200u);
    int previous = 256;
    for (int i = 0; i < 30; ++i) {
        const int v = int(image.get_pixel(i, i));
        EXPECT_LT(v, previous);
        previous = v;
    }
    EXPECT_LT(image.get_pixel(39, 29), 10u);

    BasicImage clamp = grey(10, 10, 200);
    simulate_camera_uneven_contrast(clamp, 2.0, -500.0, 2.0, 100.0);
    EXPECT_EQ(clamp.get_pixel(0, 0), 255u); // 500 clamped
    EXPECT_EQ(clamp.get_pixel(9, 9), 0u);   // negative clamped
}

TEST(Degradation, MovementBlur)
{
    BasicImage page({ 30, 20 }, IMAGE_TYPE_BINARY, 200, 100);
    for (int x = 5; x < 25; ++x)
        page.set_pixel(x, 10, 1);
    // K = 1: one kernel value of 1, so the result is the image in grey.
    auto plain = simulate_movement_blur(page, 0.5, 99);
    ASSERT_EQ(plain->type(), IMAGE_TYPE_GREY);
    EXPECT_EQ(plain->x_resolution(), 200);
    EXPECT_EQ(plain->y_resolution(), 100);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            EXPECT_EQ(plain->get_pixel(x, y), page.get_pixel(x, y) ? 0u : 255u);

    auto a = simulate_movement_blur(page, 4, 1), b = simulate_movement_blur(page, 4, 1),
         c = simulate_movement_blur(page, 4, 2);
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a == *c);
    EXPECT_LT(a->get_pixel(15, 10), 255u);
    EXPECT_THROW(simulate_movement_blur(page, -3, 1), std::length_error);
}
