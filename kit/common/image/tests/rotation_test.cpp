// The rotation's run-wise sampling with its white stretches passed over, against the pixel by
// pixel walk with a bounds test per target pixel, on a table of sizes, angles and row padding.
#include "image/rotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr double PI = 3.141592653589793;
constexpr unsigned char kBit[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
int min_byte_width(int width) { return int((int64_t(width) + 31) / 32 * 4); }

int rotate_bitonal_reference(double angle, const unsigned char* source, int source_height, int source_width,
                   int source_byte_width, unsigned char* target, int target_height, int target_width,
                   int target_byte_width)
{
    if (angle <= -360 || angle >= 360 || source_byte_width < min_byte_width(source_width) ||
        target_byte_width < min_byte_width(target_width))
        return -1;
    if (angle == 0) {
        if (target_height != source_height || target_width != source_width || target_byte_width != source_byte_width)
            return -1;
        std::memcpy(target, source, size_t(source_byte_width) * size_t(std::max(source_height, 0)));
        return 0;
    }
    if (target_height <= 0 || target_width <= 0)
        return 0;
    std::memset(target, 0, size_t(target_byte_width) * size_t(target_height));
    const int32_t S = int32_t(std::sin(angle * PI / 180) * 16 * 1024);
    const int32_t C = int32_t(std::cos(angle * PI / 180) * 16 * 1024);
    const int cx = target_width / 2, cy = target_height / 2, sx = source_width / 2, sy = source_height / 2;
    auto bit = [&](int x, int y) {
        return (source[int64_t(y) * source_byte_width + (x >> 3)] & kBit[x & 7]) != 0;
    };
    // Accumulators in 1/16384 pixel, 64 bits so that large pages cannot overflow.
    int64_t row_a = int64_t(C) * (0 - cy) - int64_t(S) * (0 - cx) + 512;
    int64_t row_b = int64_t(S) * (0 - cy) + int64_t(C) * (0 - cx) + 512;
    for (int j = 0; j < target_height; ++j, row_a += C, row_b += S) {
        int64_t a = row_a, b = row_b;
        unsigned char* out = target + int64_t(j) * target_byte_width;
        for (int k = 0; k < target_width; ++k, a -= S, b += C) {
            const int64_t d = (a >> 14) + sy, e = (b >> 14) + sx;
            if (d < 0 || d > source_height - 2 || e < 0 || e > source_width - 2)
                continue;
            const int f = int((a >> 10) & 15), g = int((b >> 10) & 15);
            const int x = int(e), y = int(d);
            int weight = 0;
            if (bit(x, y))
                weight += (16 - f) * (16 - g);
            if (bit(x + 1, y))
                weight += (16 - f) * g;
            if (bit(x, y + 1))
                weight += f * (16 - g);
            if (bit(x + 1, y + 1))
                weight += f * g;
            if (weight >= 129)
                out[k >> 3] |= kBit[k & 7];
        }
    }
    return 0;
}


// Blobs on white with thin lines, so that white stretches, edges and solid areas all occur; the
// padding after the last column is set too.
std::vector<unsigned char> random_page(int h, int w, int bpl, unsigned seed)
{
    std::vector<unsigned char> b(size_t(bpl) * h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = w; x < 8 * bpl; ++x)
            b[size_t(y) * bpl + (x >> 3)] |= kBit[x & 7];
    for (int blob = 0; blob < 1 + w * h / 60; ++blob) {
        const int cx = int(rng() % unsigned(w)), cy = int(rng() % unsigned(h)), r = 1 + int(rng() % 6);
        for (int y = std::max(0, cy - r); y < std::min(h, cy + r); ++y)
            for (int x = std::max(0, cx - r); x < std::min(w, cx + r); ++x)
                if (rng() % 5)
                    b[size_t(y) * bpl + (x >> 3)] |= kBit[x & 7];
    }
    return b;
}

TEST(Rotation, RunWiseSamplingMatchesThePixelWalk)
{
    const int sizes[][2] = {{1, 1}, {1, 40}, {40, 1}, {2, 2}, {7, 9}, {16, 31}, {33, 64}, {50, 65}, {61, 127},
                            {128, 90}, {200, 300}};
    const double angles[] = {0.3, -0.3, 1, 3.5, -3.5, 10, 30, 45, -45, 89.5, 90, 135, 180, -180, 200, 270, -90, 359.9};
    unsigned seed = 1;
    for (const auto& size : sizes)
        for (int extra : {0, 4}) {
            const int h = size[0], w = size[1], bpl = min_byte_width(w) + extra;
            const auto source = random_page(h, w, bpl, seed++);
            for (double angle : angles) {
                int th = 0, tw = 0;
                ASSERT_EQ(get_new_rotated_image_dimension(angle, h, w, th, tw), 0);
                const int tbpl = min_byte_width(tw) + extra;
                std::vector<unsigned char> fast(size_t(tbpl) * std::max(th, 0) + 1, 0x5A), slow = fast;
                ASSERT_EQ(rotate_bitonal(angle, source.data(), h, w, bpl, fast.data(), th, tw, tbpl),
                          rotate_bitonal_reference(angle, source.data(), h, w, bpl, slow.data(), th, tw, tbpl));
                ASSERT_TRUE(fast == slow) << "angle " << angle << " source " << w << " x " << h << " bytes a row "
                                          << bpl;
            }
        }
}

} // namespace
