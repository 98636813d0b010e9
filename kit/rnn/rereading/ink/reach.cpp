// Which pixels of a picture lie within a few pixels of marked ones: a square window's test at
// every pixel, made two sliding counts (along the rows, then down the columns), so that a line
// picture of thousands of columns takes a few passes instead of a window's reads at each pixel.
#include "ink/ink.h"
#include "reading/reading.h"

#include <algorithm>

namespace rereading
{

std::vector<uint8_t> within_reach(const std::vector<uint8_t>& mask, int width, int height, int reach, uint8_t marked)
{
    std::vector<uint8_t> out(size_t(std::max(0, width)) * size_t(std::max(0, height)), 0);
    if (width <= 0 || height <= 0 || reach < 0 || mask.size() != out.size())
        return out;
    // Along the rows: how many marked pixels lie within reach of each column.
    std::vector<uint8_t> alongRows(out.size(), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* m = mask.data() + size_t(y) * size_t(width);
        uint8_t* r = alongRows.data() + size_t(y) * size_t(width);
        int count = 0;
        for (int x = 0; x < std::min(width, reach); ++x)
            count += m[x] == marked;
        for (int x = 0; x < width; ++x) {
            if (x + reach < width)
                count += m[x + reach] == marked;
            if (x - reach - 1 >= 0)
                count -= m[x - reach - 1] == marked;
            r[x] = count > 0;
        }
    }
    // Down the columns: how many rows within reach have one.
    std::vector<int> count(size_t(width), 0);
    for (int y = 0; y < std::min(height, reach); ++y)
        for (int x = 0; x < width; ++x)
            count[size_t(x)] += alongRows[size_t(y) * size_t(width) + size_t(x)];
    for (int y = 0; y < height; ++y) {
        if (y + reach < height)
            for (int x = 0; x < width; ++x)
                count[size_t(x)] += alongRows[size_t(y + reach) * size_t(width) + size_t(x)];
        if (y - reach - 1 >= 0)
            for (int x = 0; x < width; ++x)
                count[size_t(x)] -= alongRows[size_t(y - reach - 1) * size_t(width) + size_t(x)];
        uint8_t* o = out.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            o[x] = count[size_t(x)] > 0;
    }
    return out;
}

std::vector<uint8_t> ink_of_bits(const LineImage& img)
{
    const int W = std::max(0, img.width), H = std::max(0, img.height);
    std::vector<uint8_t> out(size_t(W) * size_t(H), 0);
    if (img.bytes_per_row < (W + 7) / 8 || img.bits.size() < size_t(H) * size_t(img.bytes_per_row))
        return out;
    for (int y = 0; y < H; ++y) {
        const uint8_t* row = img.bits.data() + size_t(y) * size_t(img.bytes_per_row);
        for (int x = 0; x < W; ++x)
            out[size_t(y) * size_t(W) + size_t(x)] = (row[x / 8] >> (7 - x % 8)) & 1;
    }
    return out;
}

} // namespace rereading
