// Bar reduction of a zone window into a profile of ink counts (0 to 4 a cell).
#include "reduce.h"

#include <algorithm>
#include <cstdlib>

namespace qbc {
namespace {

inline bool ink(const uint8_t* image, int pitch, int x, int y)
{
    return (image[size_t(y) * size_t(pitch) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
}

} // namespace

void bcredhor(uint8_t* profile, int step, const uint8_t* first_row, int pitch, int r, int length, int start)
{
    const int bytes = (r + 7) / 8;
    for (int y = start; y < start + length; ++y) {
        const uint8_t* row = first_row + size_t(y) * size_t(pitch);
        const int line = (y - start) / 4;
        for (int b = 0; b < bytes; ++b) {
            const unsigned v = row[b];
            if (!v)
                continue;
            for (int k = 0; k < 8; ++k)
                if (v & (0x80u >> k))
                    profile[size_t(8 * b + k) * size_t(step) + size_t(line)]++;
        }
    }
}

void bcreduce(uint8_t* profile, int step, const uint8_t* first_row, int pitch, int r, int length, int start)
{
    bcredhor(profile, step, first_row, pitch, r, length, start);
}

void bcredver(uint8_t* profile, int step, const uint8_t* first_row, int pitch, int r, int length, int start)
{
    for (int y = 0; y < r; ++y) {
        const uint8_t* row = first_row + size_t(y) * size_t(pitch) + size_t(start / 8);
        uint8_t* cells = profile + size_t(y) * size_t(step);
        for (int x = 0; x < length; ++x)
            if ((row[x >> 3] >> (7 - (x & 7))) & 1)
                cells[x / 4]++;
    }
}

void bcredhorslant(uint8_t* profile, int step, const uint8_t* first_row, int pitch, int r, int cross, int start,
                   int length, int d)
{
    if (d == 0)
        return;
    const int g = std::abs(r / (2 * d));
    const int y0 = std::max(start - g, 0), y1 = std::min(cross, start + length + g);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = first_row + size_t(y) * size_t(pitch);
        if (std::abs(d) >= 5) {
            for (int b = 0; b < (r + 7) / 8; ++b) {
                const int x = 8 * b;
                const int o = (x - r / 2) / d + (y - start);
                if (o < 0 || o >= length || !row[b])
                    continue;
                const int p = x - (2 * o - length) / (3 * d);
                if (p < 0 || p >= r - 8)
                    continue;
                for (int k = 0; k < 8; ++k)
                    if (row[b] & (0x80u >> k))
                        profile[size_t(p + k) * size_t(step) + size_t(o / 4)]++;
            }
        } else {
            for (int x = 0; x < r + 1; x += 2) {
                const int o = (x - r / 2) / d + (y - start);
                if (o < 0 || o >= length)
                    continue;
                // pixels past the row's end read as white
                const bool a = x < r && ink(first_row, pitch, x, y), b = x + 1 < r && ink(first_row, pitch, x + 1, y);
                if (!a && !b)
                    continue;
                const int p = x - (2 * o - length) / (3 * d);
                if (p < 0 || p >= r - 2)
                    continue;
                if (a)
                    profile[size_t(p) * size_t(step) + size_t(o / 4)]++;
                if (b)
                    profile[size_t(p + 1) * size_t(step) + size_t(o / 4)]++;
            }
        }
    }
}

void bcredverslant(uint8_t* profile, int step, const uint8_t* first_row, int pitch, int r, int cross, int start,
                   int length, int d)
{
    if (d == 0)
        return;
    const int g = std::abs(r / (2 * d));
    const int x0 = std::max(start - g, 0), x1 = std::min(cross, start + length + g);
    const int m = (x0 + x1 + 1) / 2;
    for (int y = 0; y < r; ++y) {
        for (int x = x0; x < x1; ++x) {
            const int c = x - start + (y - r / 2) / d;
            if (c <= -4)
                continue;
            const int line = (c < 0 ? c + 3 : c) / 4;
            if (line >= step)
                continue;
            int h = y;
            if (std::abs(d) <= 4) {
                h = y + (2 * (x - m)) / (2 * d);
                if (h < 0 || h >= r)
                    continue;
            }
            if (ink(first_row, pitch, x, h))
                profile[size_t(y) * size_t(step) + size_t(line)]++;
        }
    }
}

} // namespace qbc
