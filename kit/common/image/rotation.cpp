#include "image/rotation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double PI = 3.141592653589793;
constexpr unsigned char BIT[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

int min_byte_width(int width) { return int((int64_t(width) + 31) / 32 * 4); }
} // namespace

int get_new_rotated_image_dimension(double angle, int height, int width, int& new_height, int& new_width)
{
    if (angle <= -360 || angle >= 360)
        return -1;
    if (angle == -180 || angle == 0 || angle == 180) {
        new_height = height;
        new_width = width;
    } else if (angle == -270 || angle == -90 || angle == 90 || angle == 270) {
        new_height = width;
        new_width = height;
    } else {
        const double s = std::sin(angle * PI / 180), c = std::cos(angle * PI / 180);
        auto extent = [](std::initializer_list<double> v) { return std::max(v) - std::min(v); };
        new_height = int(extent({0, height * c, width * s, height * c + width * s}));
        new_width = int(extent({0, width * c, -height * s, width * c - height * s}));
    }
    return 0;
}

int rotate_bitonal(double angle, const unsigned char* source, int source_height, int source_width,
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
        return (source[int64_t(y) * source_byte_width + (x >> 3)] & BIT[x & 7]) != 0;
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
                out[k >> 3] |= BIT[k & 7];
        }
    }
    return 0;
}

namespace common {

boost::shared_ptr<BasicImage> ImageRotation::rotate_binary(const BasicImage& source, double angle)
{
    int h = 0, w = 0;
    get_new_rotated_image_dimension(angle, source.height(), source.width(), h, w);
    boost::shared_ptr<BasicImage> result(new BasicImage({ w, h }, IMAGE_TYPE_BINARY, 300, 300));
    rotate_bitonal(angle, source.image(), source.height(), source.width(), source.byte_width(), result->image(), h, w,
                   result->byte_width());
    return result;
}

} // namespace common
