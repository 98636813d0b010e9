// Bitmaps of the line recogniser. A line comes in the line layout (rows of 32-bit words holding
// the bytes of a most-significant-bit-first row in reverse order: pixel x of a row is bit
// 7 - x % 8 of byte 4 * words - 1 - x / 8); parts are cut out of it into the forward layout
// (rows of (width + 31) / 32 words, pixel x in bit 31 - x % 32 of word x / 32, zero past the
// width), in which they are trimmed, halved and handed to the classifiers.
#pragma once

#include "al_records.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace al {

// A read-only view of a line image in the line layout.
struct LineImage {
    const uint8_t* bits = nullptr;
    int rows = 0, words = 0;
    int width() const { return 32 * words; }
    bool ink(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width() || y >= rows)
            return false;
        const uint8_t b = bits[size_t(y) * 4 * size_t(words) + size_t(4 * words - 1 - x / 8)];
        return (b >> (7 - x % 8)) & 1;
    }
    // Columns 32 i to 32 i + 31 of row y that lie in [from, to), the first in the top bit (the
    // four bytes of a row's word i stand last to first); 0 <= from, to <= width(), 32 i < to.
    uint32_t word(int y, int i, int from, int to) const
    {
        const uint8_t* b = bits + size_t(y) * 4 * size_t(words) + 4 * size_t(words - 1 - i);
        uint32_t v = uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
        if (32 * i < from)
            v &= ~0u >> (from - 32 * i);
        if (32 * i + 32 > to)
            v &= ~(~0u >> (to - 32 * i));
        return v;
    }
};

// The ink runs [a, b) of row y of a line between columns x0 and x1, left to right.
std::vector<std::pair<int, int>> ink_runs(const LineImage& line, int y, int x0, int x1);

// A bitmap in the forward layout.
struct Bits {
    int rows = 0, width = 0;
    std::vector<uint32_t> words;

    Bits() = default;
    Bits(int r, int w) : rows(r), width(w), words(size_t(r) * size_t(wpr(w)), 0) {}
    static int wpr(int w) { return (w + 31) / 32; }
    int stride() const { return wpr(width); }
    bool at(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < rows && ((words[size_t(y) * stride() + size_t(x / 32)] >> (31 - x % 32)) & 1u);
    }
    void set(int x, int y, bool v = true)
    {
        uint32_t& w = words[size_t(y) * stride() + size_t(x / 32)];
        const uint32_t m = 1u << (31 - x % 32);
        w = v ? (w | m) : (w & ~m);
    }
    const uint32_t* row(int y) const { return words.data() + size_t(y) * stride(); }
    int ink_count() const;
};

// First and one-past-last rows with ink; false when there is none (top 0, bottom rows).
bool vek_al_redh(const Bits& b, int* top, int* bottom);
// First and one-past-last columns with ink; false when there is none.
bool vek_al_redw(const Bits& b, int* left, int* right);
// Rows [top, bottom) and columns [left, right) of a bitmap.
Bits crop(const Bits& b, int left, int right, int top, int bottom);
// Columns [c, d) of the line's rows (0 <= c <= d <= its width), row r keeping its columns
// [from[r], to[r]) alone; one entry of each a row.
Bits line_window(const LineImage& line, int c, int d, const std::vector<int>& from, const std::vector<int>& to);
// The bitmap halved: pairs of rows and of columns OR-ed (an odd last row or column alone).
Bits vek_al_scale(const Bits& b);
// Grey halving: each pixel the truncated mean of its 2 x 2 block (odd edges from their pairs).
std::vector<uint8_t> vek_al_scale_grey(const std::vector<uint8_t>& g, int rows, int width);

// The cut between two breaks: per row, ink from a.x_right + a.margin_after[r] up to
// b.x_left - b.margin_before[r], noise-cleaned and trimmed to its ink columns; `x` is the first
// kept column relative to the cut's left edge c. Width 0 when the cut holds no ink. A grey cut
// (one byte a pixel, same columns) is made beside it when a grey line is given: outside the row
// limits 255, dark pixels the bitonal cut dropped marked 128.
struct Cut {
    Bits bits;
    std::vector<uint8_t> grey; // rows x bits.width, empty without a grey line
    int left = 0;              // the line column of the cut's column 0
    int x = 0;                 // the first kept column relative to the limits' smallest left
};
int vek_al_part_segm(const VekError* error, const uint8_t* grey, const LineImage& line, const BreakPool& breaks,
                     int start, int end, Cut& out);
// Width of the widest piece between the breaks (touching stretches count as one piece).
int vek_al_part_w(const BreakPool& breaks, int start, int end);

} // namespace al
