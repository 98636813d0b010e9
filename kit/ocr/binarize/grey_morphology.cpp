// Grey morphology with 0 as ink: a dilation spreads dark values (minima), an erosion light ones.
#include "binarize.h"

#include <algorithm>
#include <cstring>

namespace {

template <typename Interior> int three_by_three(const uint8_t* src, int h, int w, uint8_t* dst, Interior f)
{
    if (h <= 0 || w <= 0)
        return 0;
    std::memcpy(dst, src, size_t(h) * w);
    if (h < 3 || w < 3)
        return 0;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const uint8_t* p = src + size_t(y) * w + x;
            const uint8_t n[8] = {p[-w - 1], p[-w], p[-w + 1], p[-1], p[1], p[w - 1], p[w], p[w + 1]};
            dst[size_t(y) * w + x] = f(p[0], n);
        }
    return 0;
}

} // namespace

int copy_grey(const uint8_t* src, int height, int width, uint8_t* dst)
{
    if (height > 0 && width > 0)
        std::memcpy(dst, src, size_t(height) * width);
    return 0;
}

int max_grey(uint8_t* a, int height, int width, const uint8_t* b)
{
    if (height > 0 && width > 0)
        for (size_t i = 0, n = size_t(height) * width; i < n; ++i)
            a[i] = std::max(a[i], b[i]);
    return 0;
}

int min_grey(uint8_t* a, int height, int width, const uint8_t* b)
{
    if (height > 0 && width > 0)
        for (size_t i = 0, n = size_t(height) * width; i < n; ++i)
            a[i] = std::min(a[i], b[i]);
    return 0;
}

int add_grey(uint8_t* a, int height, int width, const uint8_t* b)
{
    if (height > 0 && width > 0)
        for (size_t i = 0, n = size_t(height) * width; i < n; ++i)
            a[i] = uint8_t(std::min(255, a[i] + 255 - b[i]));
    return 0;
}

int dilate_grey(const uint8_t* src, int height, int width, uint8_t* dst)
{
    return three_by_three(src, height, width, dst,
                          [](uint8_t c, const uint8_t* n) { return std::min(c, *std::min_element(n, n + 8)); });
}

int erode_grey(const uint8_t* src, int height, int width, uint8_t* dst)
{
    return three_by_three(src, height, width, dst,
                          [](uint8_t c, const uint8_t* n) { return std::max(c, *std::max_element(n, n + 8)); });
}

int dilate_mean_grey(const uint8_t* src, int height, int width, uint8_t* dst)
{
    return three_by_three(src, height, width, dst, [](uint8_t c, const uint8_t* n) {
        int s = 0;
        for (int i = 0; i < 8; ++i)
            s += n[i];
        return uint8_t(std::min<int>(c, s / 8));
    });
}

int erode_mean_grey(const uint8_t* src, int height, int width, uint8_t* dst)
{
    return three_by_three(src, height, width, dst, [](uint8_t c, const uint8_t* n) {
        int s = 0;
        for (int i = 0; i < 8; ++i)
            s += n[i];
        return uint8_t(std::max<int>(c, s / 8));
    });
}

int dilate_smooth_grey(const uint8_t* src, int height, int width, uint8_t* dst)
{
    return three_by_three(src, height, width, dst, [](uint8_t c, const uint8_t* n) {
        int s = 0, k = 0;
        for (int i = 0; i < 8; ++i)
            if (n[i] < c)
                s += n[i], ++k;
        return k ? uint8_t(s / k) : c;
    });
}

int erode_smooth_grey(const uint8_t* src, int height, int width, uint8_t* dst)
{
    return three_by_three(src, height, width, dst, [](uint8_t c, const uint8_t* n) {
        int s = 0, k = 0;
        for (int i = 0; i < 8; ++i)
            if (n[i] > c)
                s += n[i], ++k;
        return k ? uint8_t(s / k) : c;
    });
}

int dilate_grey_x(const uint8_t* src, int height, int width, uint8_t* dst)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + size_t(y) * width;
        uint8_t* d = dst + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            uint8_t v = s[x];
            if (x > 0)
                v = std::min(v, s[x - 1]);
            if (x + 1 < width)
                v = std::min(v, s[x + 1]);
            d[x] = v;
        }
    }
    return 0;
}

int erode_grey_x(const uint8_t* src, int height, int width, uint8_t* dst)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + size_t(y) * width;
        uint8_t* d = dst + size_t(y) * width;
        for (int x = 0; x < width; ++x)
            d[x] = (x == 0 || x == width - 1) ? 255 : std::max({s[x - 1], s[x], s[x + 1]});
    }
    return 0;
}

int dilate_grey_y(const uint8_t* src, int height, int width, uint8_t* dst)
{
    return dilate_greys_y(1, src, height, width, dst);
}

int erode_grey_y(const uint8_t* src, int height, int width, uint8_t* dst)
{
    return erode_greys_y(1, src, height, width, dst);
}

int dilate_greys_y(int radius, const uint8_t* src, int height, int width, uint8_t* dst)
{
    for (int y = 0; y < height; ++y) {
        uint8_t* d = dst + size_t(y) * width;
        const int a = std::max(0, y - radius), b = std::min(height - 1, y + radius);
        std::memcpy(d, src + size_t(a) * width, size_t(width));
        for (int r = a + 1; r <= b; ++r) {
            const uint8_t* s = src + size_t(r) * width;
            for (int x = 0; x < width; ++x)
                d[x] = std::min(d[x], s[x]);
        }
    }
    return 0;
}

int erode_greys_y(int radius, const uint8_t* src, int height, int width, uint8_t* dst)
{
    for (int y = 0; y < height; ++y) {
        uint8_t* d = dst + size_t(y) * width;
        if (y < radius || y >= height - radius) {
            std::memset(d, 255, size_t(width));
            continue;
        }
        std::memcpy(d, src + size_t(y - radius) * width, size_t(width));
        for (int r = y - radius + 1; r <= y + radius; ++r) {
            const uint8_t* s = src + size_t(r) * width;
            for (int x = 0; x < width; ++x)
                d[x] = std::max(d[x], s[x]);
        }
    }
    return 0;
}
