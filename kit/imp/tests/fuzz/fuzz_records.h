// Records for the fuzz targets, made from the fuzzer's bytes: a header chooses the pixel type and
// the size (or one of the malformed records the interface must refuse), an optional bright
// quadrilateral on a dark ground gives the page searches something to find, and the remaining
// bytes, repeated, are mixed into the pixels.
#pragma once

#include "include/quneimp.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace imp_fuzz {

struct FuzzRecord {
    ImageCApi record{};
    std::vector<uint8_t> pixels;
    bool valid = false;
};

inline int64_t row_bytes(int kind, int width)
{
    switch (kind) {
    case 1: return int64_t(width) * 3;
    case 2: return (int64_t(width) + 31) / 32 * 4;
    case 3: return int64_t(width) * 4;
    default: return width;
    }
}

inline bool inside_quad(const int (&qx)[4], const int (&qy)[4], int x, int y)
{
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const int64_t z = int64_t(qx[j] - qx[i]) * (y - qy[i]) - int64_t(qy[j] - qy[i]) * (x - qx[i]);
        const int s = z > 0 ? 1 : (z < 0 ? -1 : 0);
        if (s != 0 && sign != 0 && s != sign)
            return false;
        if (s != 0)
            sign = s;
    }
    return true;
}

// Consumes the header bytes it reads from data and size.
inline FuzzRecord make_record(const uint8_t*& data, size_t& size, int max_width, int max_height)
{
    constexpr size_t kHeader = 14;
    FuzzRecord r;
    if (size < kHeader)
        return r;
    const int kind = data[0] % 5;
    const bool page = data[1] & 1;
    const int width = 1 + int(data[2] | data[3] << 8) % max_width;
    const int height = 1 + int(data[4] | data[5] << 8) % max_height;
    int qx[4], qy[4];
    for (int i = 0; i < 4; ++i) {
        qx[i] = data[6 + i] * width / 256;
        qy[i] = data[10 + i] * height / 256;
    }
    data += kHeader;
    size -= kHeader;
    if (kind == 4) {
        // Malformed records: each must be refused without touching the pixels.
        static const ImageCApi kRefused[] = {
            {0, 10, 0, 0, 1, 0, nullptr},      {-5, 10, 0, 0, 1, 0, nullptr},  {10, 0, 0, 0, 3, 0, nullptr},
            {70000, 70000, 0, 0, 1, 0, nullptr}, {INT_MAX / 2, 2, 0, 0, 3, 0, nullptr},
            {INT_MAX, 1000, 0, 0, 1, 1, nullptr}, {INT_MIN, INT_MIN, 0, 0, 4, 0, nullptr},
        };
        r.record = kRefused[(width + height) % int(std::size(kRefused))];
        r.pixels.assign(16, 0);
        r.record.pixels = (width & 1) ? r.pixels.data() : nullptr;
        return r;
    }
    const int64_t row = row_bytes(kind, width);
    r.pixels.assign(size_t(row * height), 0);
    const int bands = kind == 1 ? 3 : (kind == 3 ? 4 : 1);
    for (int y = 0; y < height; ++y)
        for (int64_t b = 0; b < row; ++b) {
            uint8_t v = 0;
            if (page) {
                const int x = kind == 2 ? int(b * 8) : int(b / bands);
                v = inside_quad(qx, qy, x, y) ? (kind == 2 ? 0x00 : 220) : (kind == 2 ? 0xff : 60);
            }
            const size_t i = size_t(y) * size_t(row) + size_t(b);
            if (size)
                v ^= page ? (data[i % size] & 0x1f) : data[i % size];
            r.pixels[i] = v;
        }
    r.record = {width, height, 0, 0, bands, kind == 2 ? 1 : 0, r.pixels.data()};
    r.valid = true;
    return r;
}

} // namespace imp_fuzz
