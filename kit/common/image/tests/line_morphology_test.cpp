// The word-parallel row and column filters against the straightforward walk over runs and gaps
// that the functions were first written as, bit for bit, on a table of sizes.
#include "image/connected_components.h"
#include "image/directional_morphology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

// The reference: each run or gap visited one by one, pixels written bit by bit.
namespace reference {

using namespace common;

namespace {

inline void set_bit(unsigned char* row, int x) { row[x >> 3] |= one_at_nth_position_in_byte[x & 7]; }
inline void clear_bit(unsigned char* row, int x) { row[x >> 3] &= zero_at_nth_position_in_byte[x & 7]; }

// Columns first..last of a row black, partial bytes under masks and whole bytes between.
void fill(unsigned char* row, int first, int last)
{
    if (first > last)
        return;
    const int fb = first >> 3, lb = last >> 3;
    const uint8_t head = mask_n_zeros_left[first & 7], tail = mask_n_zeros_right[7 - (last & 7)];
    if (fb == lb) {
        row[fb] |= head & tail;
        return;
    }
    row[fb] |= head;
    std::fill(row + fb + 1, row + lb, 0xFF);
    row[lb] |= tail;
}

void clear(unsigned char* row, int first, int last)
{
    for (int x = first; x <= last; ++x)
        clear_bit(row, x);
}

// Visits the columns where row r differs from row r - 1 (r >= 1).
template <class Visit>
void for_each_change(const BasicImage& image, int r, std::vector<unsigned char>& diff, LineOfRuns& runs, Visit visit)
{
    const unsigned char* a = image.get_nth_line(r - 1);
    const unsigned char* b = image.get_nth_line(r);
    for (int i = 0; i < image.byte_width(); ++i)
        diff[size_t(i)] = a[i] ^ b[i];
    runs.clear();
    runs.init(diff.data(), 0, image.width());
    for (const Run& run : runs.runs)
        for (int x = run.start; x <= run.end; ++x)
            visit(x);
}

template <class Visit>
void for_each_black_in_row0(const BasicImage& image, Visit visit)
{
    LineOfRuns runs;
    runs.init(image.get_nth_line(0), 0, image.width());
    for (const Run& run : runs.runs)
        for (int x = run.start; x <= run.end; ++x)
            visit(x);
}

bool usable(const BasicImage& image, int n)
{
    return n > 0 && image.type() == IMAGE_TYPE_BINARY && image.height() > 0 && image.width() > 0;
}

} // namespace

void erode_n_pixels_hor(BasicImage& image, int n)
{
    if (!usable(image, n))
        return;
    ImageAsRuns runs(image);
    for (int y = 0; y < image.height(); ++y) {
        unsigned char* row = image.get_nth_line(y);
        for (const Run& r : runs.lines[size_t(y)].runs) {
            if (r.start + n < r.end - n + 1) {
                clear(row, r.start, r.start + n - 1);
                clear(row, r.end - n + 1, r.end);
            } else {
                clear(row, r.start, r.end);
            }
        }
    }
}

void dilate_n_pixels_hor(BasicImage& image, int n)
{
    if (!usable(image, n))
        return;
    ImageAsRuns runs(image);
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        unsigned char* row = image.get_nth_line(y);
        for (const Run& r : runs.lines[size_t(y)].runs) {
            fill(row, std::max(0, r.start - n), r.start - 1);
            fill(row, r.end + 1, std::min(w - 1, r.end + n));
        }
    }
}

void close_n_pixels_hor(BasicImage& image, int n)
{
    if (!usable(image, n))
        return;
    ImageAsRuns runs(image);
    for (int y = 0; y < image.height(); ++y) {
        unsigned char* row = image.get_nth_line(y);
        const auto& line = runs.lines[size_t(y)].runs;
        for (size_t i = 0; i + 1 < line.size(); ++i)
            if (line[i + 1].start - line[i].end - 1 < n)
                fill(row, line[i].end + 1, line[i + 1].start - 1);
    }
}

void erode_n_pixels_vert(BasicImage& image, int n)
{
    if (!usable(image, n))
        return;
    const int w = image.width(), h = image.height();
    std::vector<int> state(size_t(w), -1);
    for_each_black_in_row0(image, [&](int x) { state[size_t(x)] = 0; });
    auto erode = [&](int x, int s, int r) {
        auto clear_rows = [&](int from, int to) {
            for (int y = from; y <= to; ++y)
                clear_bit(image.get_nth_line(y), x);
        };
        if (s + n >= r - n) {
            clear_rows(s, r - 1);
        } else {
            clear_rows(s, s + n - 1);
            clear_rows(r - n, r - 1);
        }
    };
    std::vector<unsigned char> diff(size_t(image.byte_width()));
    LineOfRuns runs;
    for (int r = 1; r < h; ++r)
        for_each_change(image, r, diff, runs, [&](int x) {
            int& s = state[size_t(x)];
            if (s == -1) {
                s = r;
            } else {
                erode(x, s, r);
                s = -1;
            }
        });
    for (int x = 0; x < w; ++x)
        if (state[size_t(x)] != -1)
            erode(x, state[size_t(x)], h);
}

void dilate_n_pixels_vert(BasicImage& image, int n)
{
    if (!usable(image, n))
        return;
    const int w = image.width(), h = image.height();
    std::vector<int> state(size_t(w), 0);
    for_each_black_in_row0(image, [&](int x) { state[size_t(x)] = -1; });
    auto blacken = [&](int x, int from, int to) {
        for (int y = from; y <= to; ++y)
            set_bit(image.get_nth_line(y), x);
    };
    std::vector<unsigned char> diff(size_t(image.byte_width()));
    LineOfRuns runs;
    for (int r = 1; r < h; ++r)
        for_each_change(image, r, diff, runs, [&](int x) {
            int& s = state[size_t(x)];
            if (s == -1) {
                s = r;
            } else {
                if (s > 0)
                    blacken(x, s, std::min(r, s + n) - 1);
                blacken(x, std::max(s, r - n), r - 1);
                s = -1;
            }
        });
    for (int x = 0; x < w; ++x)
        if (state[size_t(x)] > 0)
            blacken(x, state[size_t(x)], std::min(h, state[size_t(x)] + n) - 1);
}

void close_n_pixels_vert(BasicImage& image, int n)
{
    if (!usable(image, n))
        return;
    const int w = image.width(), h = image.height();
    std::vector<int> state(size_t(w), 0);
    for_each_black_in_row0(image, [&](int x) { state[size_t(x)] = -1; });
    std::vector<unsigned char> diff(size_t(image.byte_width()));
    LineOfRuns runs;
    for (int r = 1; r < h; ++r)
        for_each_change(image, r, diff, runs, [&](int x) {
            int& s = state[size_t(x)];
            if (s == 0) {
                s = -1;
            } else if (s == -1) {
                s = r;
            } else {
                if (r - s < n)
                    for (int y = s; y < r; ++y)
                        set_bit(image.get_nth_line(y), x);
                s = -1;
            }
        });
}


} // namespace reference

namespace {

using namespace common;

// Runs of random lengths, long and short, so that every filter meets runs and gaps on both sides
// of n; `dirty` sets the padding bits after the last column too.
BasicImage random_runs(int h, int w, unsigned seed, int mean_run, bool dirty)
{
    BasicImage image({w, h}, IMAGE_TYPE_BINARY, 300, 300);
    std::mt19937 rng(seed);
    const bool by_columns = seed % 2;
    const int lines = by_columns ? w : h, length = by_columns ? h : w;
    for (int l = 0; l < lines; ++l) {
        bool black = rng() % 2;
        for (int p = 0; p < length;) {
            const int run = 1 + int(rng() % unsigned(2 * mean_run));
            for (int k = p; k < std::min(length, p + run); ++k)
                if (black)
                    image.set_pixel(by_columns ? l : k, by_columns ? k : l, 1);
            p += run;
            black = !black;
        }
    }
    if (dirty)
        for (int y = 0; y < h; ++y)
            for (int x = w; x < image.byte_width() * 8; ++x)
                image.get_nth_line(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
    return image;
}

bool same_bytes(const BasicImage& a, const BasicImage& b)
{
    return a.byte_width() == b.byte_width() && a.height() == b.height() &&
           std::memcmp(a.image(), b.image(), size_t(a.byte_width()) * a.height()) == 0;
}

using Filter = void (*)(BasicImage&, int);
struct Pair {
    const char* name;
    Filter fast, slow;
};
const Pair kPairs[] = {
    {"erode_hor", erode_n_pixels_hor, reference::erode_n_pixels_hor},
    {"dilate_hor", dilate_n_pixels_hor, reference::dilate_n_pixels_hor},
    {"close_hor", close_n_pixels_hor, reference::close_n_pixels_hor},
    {"erode_vert", erode_n_pixels_vert, reference::erode_n_pixels_vert},
    {"dilate_vert", dilate_n_pixels_vert, reference::dilate_n_pixels_vert},
    {"close_vert", close_n_pixels_vert, reference::close_n_pixels_vert},
};

// Widths around the byte, 32-bit and 64-bit boundaries and the 64-byte strips of the column pass.
TEST(LineMorphology, RowAndColumnFiltersMatchTheRunWalk)
{
    const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {3, 8}, {5, 9}, {6, 31}, {9, 33}, {4, 63}, {13, 64},
                            {11, 65}, {40, 127}, {70, 129}, {33, 200}, {3, 513}, {20, 530}, {129, 17}};
    const int ns[] = {1, 2, 3, 4, 5, 8, 9, 13, 31, 64, 65, 70, 200, 100000};
    unsigned seed = 1;
    for (const auto& size : sizes)
        for (int mean_run : {2, 6, 40})
            for (bool dirty : {false, true}) {
                const BasicImage input = random_runs(size[0], size[1], seed++, mean_run, dirty);
                for (const Pair& p : kPairs)
                    for (int n : ns) {
                        BasicImage fast = input.copy(), slow = input.copy();
                        p.fast(fast, n);
                        p.slow(slow, n);
                        ASSERT_TRUE(same_bytes(fast, slow)) << p.name << " n " << n << " size " << size[0] << " x "
                                                            << size[1] << " runs " << mean_run
                                                            << (dirty ? " dirty padding" : "");
                    }
            }
}

} // namespace
