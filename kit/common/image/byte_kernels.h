// Loops over grey bytes shared by the binarizations: histograms, Otsu's level of a histogram, and
// the packing of comparisons into 1-bit rows (most significant bit first, set bit black). 32 pixels at a time with AVX2 where the
// processor has it (image/wide_paths.h), 16 with SSE2 (every x86-64 one), plain loops elsewhere;
// all give the same bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace common {

// Byte v with its bits in reverse order: turns a mask whose bit i is pixel i into one whose most
// significant bit is the first pixel, and back.
extern const std::array<uint8_t, 256> reversed_bits;

// Adds the number of bytes of each value among p[0 .. n) to counts.
void add_byte_histogram(const uint8_t* p, size_t n, uint32_t counts[256]);
void add_byte_histogram(const uint8_t* p, size_t n, uint64_t counts[256]);

// Otsu's level k of a grey histogram: the first level whose between-class variance is the
// largest, classes being levels <= k and levels > k (the rule of OpenCV's THRESH_OTSU), 0 when
// none is positive. `separable` (when given) tells whether some level gives a positive variance.
uint8_t otsu_level(const uint32_t histogram[256], bool* separable = nullptr);

// Counts bytes over many short stretches (rows) at the cost of one histogram.
class ByteCounter {
public:
    void add(const uint8_t* p, size_t n);
    // Adds the counts so far to counts and starts again from zero.
    void add_to(uint64_t counts[256]);

private:
    void flush();

    // Neighbouring bytes count into different tables, so that runs of one value do not wait on
    // the previous increment; four tables read byte by byte beat eight fed from a shifted word.
    static constexpr int kTables = 4;
    uint32_t tables_[kTables][256] = {};
    uint64_t totals_[256] = {};
    size_t pending_ = 0; // bytes in the tables, kept below the 32-bit counters' limit
};

// The grey of n colour pixels of `step` bytes each (3, or 4 with the fourth byte passed over),
// red first or, with `bgr`, blue first: (299 r + 587 g + 114 b + 500) / 1000.
void greys_of_colours(const uint8_t* px, int n, int step, bool bgr, uint8_t* grey);

// How many of the pixels row[1 .. n - 1) stand `by` levels or more (1 to 255) beyond each of their
// four neighbours (up[x], down[x], row[x - 1], row[x + 1]), lighter than the lightest of them or
// darker than the darkest.
int64_t count_standing_out(const uint8_t* up, const uint8_t* row, const uint8_t* down, int n, int by);

// Sets bit x of the row (under 0x80 >> (x % 8) of byte x / 8) for every x < n where
// grey[x] < limit; other bits are left as they are.
void or_bits_below(const uint8_t* grey, int n, uint8_t limit, uint8_t* bits);
// Writes the bytes of bits[0 .. (n + 7) / 8): bit x set exactly when grey[x] < limit, the bits past
// n clear.
void store_bits_below(const uint8_t* grey, int n, uint8_t limit, uint8_t* bits);
// The same with a limit per pixel: grey[x] < limits[x].
void or_bits_below_each(const uint8_t* grey, int n, const uint8_t* limits, uint8_t* bits);
// The same with a limit per group of four pixels: grey[x] < limits[x / 4].
void or_bits_below_quads(const uint8_t* grey, int n, const uint8_t* limits, uint8_t* bits);

} // namespace common
