#include "image/rotation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {
constexpr double PI = 3.141592653589793;

int min_byte_width(int width) { return int((int64_t(width) + 31) / 32 * 4); }

int64_t floor_div(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return q - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The k >= 0 for which lo <= f0 + d k <= hi, as [first, last] (empty when first > last).
void linear_range(int64_t f0, int64_t d, int64_t lo, int64_t hi, int64_t& first, int64_t& last)
{
    if (d == 0) {
        if (f0 < lo || f0 > hi)
            first = 1, last = 0;
        return;
    }
    int64_t a = lo - f0, b = hi - f0;
    if (d < 0)
        std::swap(a, b), d = -d, a = -a, b = -b;
    first = std::max(first, -floor_div(-a, d)); // ceil(a / d)
    last = std::min(last, floor_div(b, d));
}

// Black when the weights of the black pixels of the 2 x 2 neighbourhood reach 129 of 256; indexed
// by the row fraction f, the column fraction g and the four pixels (upper left as bit 3, upper
// right 2, lower left 1, lower right 0).
constexpr std::array<uint8_t, 16 * 16 * 16> make_decisions()
{
    std::array<uint8_t, 16 * 16 * 16> t{};
    for (int f = 0; f < 16; ++f)
        for (int g = 0; g < 16; ++g)
            for (int p = 0; p < 16; ++p) {
                const int w = ((p >> 3) & 1) * (16 - f) * (16 - g) + ((p >> 2) & 1) * (16 - f) * g +
                              ((p >> 1) & 1) * f * (16 - g) + (p & 1) * f * g;
                t[size_t((f << 8) | (g << 4) | p)] = w >= 129;
            }
    return t;
}
constexpr std::array<uint8_t, 16 * 16 * 16> kDecisions = make_decisions();

// Reads the 2 x 2 neighbourhoods of the source.
struct Sampler {
    const unsigned char* source;
    int height, width, byte_width;

    // Pixels (x, y) and (x + 1, y) as two bits, the first one high.
    unsigned pair(const unsigned char* row, int x) const
    {
        const int byte = x >> 3, shift = x & 7;
        unsigned v = unsigned(row[byte]) << 8;
        if (byte + 1 < byte_width)
            v |= row[byte + 1];
        return (v >> (14 - shift)) & 3;
    }

    // Whether the source pixels of rows y0 .. y1 and columns x0 .. x1 are all white; false also when
    // the span is too wide to tell with one word a row.
    bool white(int y0, int y1, int x0, int x1) const
    {
        const int byte = x0 >> 3;
        if (x1 - x0 > 56 || byte + 8 > byte_width)
            return false;
        const uint64_t mask = (~uint64_t(0) >> (x0 & 7)) & (~uint64_t(0) << (63 - (x1 - 8 * byte)));
        uint64_t any = 0;
        for (int y = y0; y <= y1; ++y) {
            uint64_t v;
            std::memcpy(&v, source + int64_t(y) * byte_width + byte, sizeof v);
            any |= __builtin_bswap64(v);
        }
        return (any & mask) == 0;
    }

    // Target columns first .. last, each sampled where the accumulators say.
    void sample(int64_t first, int64_t last, int64_t a, int64_t da, int64_t b, int64_t db, unsigned char* out) const
    {
        const int sy = height / 2, sx = width / 2;
        unsigned bits = 0;
        for (int64_t k = first; k <= last; ++k, a += da, b += db) {
            const int y = int((a >> 14) + sy), x = int((b >> 14) + sx);
            const unsigned f = unsigned(a >> 10) & 15, g = unsigned(b >> 10) & 15;
            const unsigned char* upper = source + int64_t(y) * byte_width;
            const unsigned p = pair(upper, x) << 2 | pair(upper + byte_width, x);
            bits |= unsigned(kDecisions[(f << 8) | (g << 4) | p]) << (7 - (k & 7));
            if ((k & 7) == 7 || k == last) {
                out[k >> 3] |= uint8_t(bits);
                bits = 0;
            }
        }
    }

    // One target row: column k samples accumulators a0 + da k (rows) and b0 + db k (columns). Only
    // the columns whose base pixel leaves room for its lower and right neighbours are sampled;
    // they form one run, found before the loop. Stretches of the run whose source pixels are all
    // white are passed over: their target pixels stay white.
    void row(int64_t a0, int64_t da, int64_t b0, int64_t db, unsigned char* out, int target_width) const
    {
        const int sy = height / 2, sx = width / 2;
        int64_t first = 0, last = target_width - 1;
        // (a >> 14) + sy in [0, height - 2] and (b >> 14) + sx in [0, width - 2].
        linear_range(a0, da, int64_t(-sy) * 16384, int64_t(height - 1 - sy) * 16384 - 1, first, last);
        linear_range(b0, db, int64_t(-sx) * 16384, int64_t(width - 1 - sx) * 16384 - 1, first, last);
        constexpr int64_t kStretch = 32;
        for (int64_t k0 = first; k0 <= last; k0 += kStretch) {
            const int64_t k1 = std::min(last, k0 + kStretch - 1);
            const int64_t a = a0 + da * k0, b = b0 + db * k0, a1 = a0 + da * k1, b1 = b0 + db * k1;
            const int y0 = int((std::min(a, a1) >> 14) + sy), y1 = int((std::max(a, a1) >> 14) + sy) + 1;
            const int x0 = int((std::min(b, b1) >> 14) + sx), x1 = int((std::max(b, b1) >> 14) + sx) + 1;
            if (y1 - y0 <= 8 && white(y0, y1, x0, x1))
                continue;
            sample(k0, k1, a, da, b, db, out);
        }
    }
};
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
    const Sampler sampler{source, source_height, source_width, source_byte_width};
    const int cx = target_width / 2, cy = target_height / 2;
    // Accumulators in 1/16384 pixel, 64 bits so that large pages cannot overflow.
    int64_t row_a = int64_t(C) * (0 - cy) - int64_t(S) * (0 - cx) + 512;
    int64_t row_b = int64_t(S) * (0 - cy) + int64_t(C) * (0 - cx) + 512;
    for (int j = 0; j < target_height; ++j, row_a += C, row_b += S)
        sampler.row(row_a, -int64_t(S), row_b, C, target + int64_t(j) * target_byte_width, target_width);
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
