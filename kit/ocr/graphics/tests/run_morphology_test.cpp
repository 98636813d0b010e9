// The word-parallel row and column members and the bytewise diagonal scan against the walk over
// run lists and single pixels they were first written as, bit for bit, on a table of bitmap
// widths, rectangles and lengths.
#include "graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <vector>

namespace reference {

constexpr uint8_t LEFT_MASK[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01}; // bits from position p on
inline uint8_t bit_mask(int x) { return uint8_t(0x80 >> (x & 7)); }

void run2(uint8_t* row, int start, int end, bool black)
{
    if (end <= start)
        return;
    const int b0 = start >> 3, b1 = (end - 1) >> 3;
    const uint8_t first = LEFT_MASK[start & 7];
    const uint8_t last = uint8_t(~(((end & 7) == 0) ? 0 : LEFT_MASK[end & 7]));
    auto apply = [&](int b, uint8_t m) { row[b] = black ? uint8_t(row[b] | m) : uint8_t(row[b] & ~m); };
    if (b0 == b1) {
        apply(b0, uint8_t(first & last));
        return;
    }
    apply(b0, first);
    if (b1 > b0 + 1)
        std::memset(row + b0 + 1, black ? 0xFF : 0x00, size_t(b1 - b0 - 1));
    apply(b1, last);
}

// Black runs of a row inside [x0, x1), as start / end pairs.
void row_runs(const uint8_t* row, int x0, int x1, std::vector<int>& runs)
{
    runs.clear();
    int x = x0;
    auto pixel = [row](int i) { return (row[i >> 3] >> (7 - (i & 7))) & 1; };
    while (x < x1) {
        // skip white, a byte at a time when aligned
        while (x < x1) {
            if ((x & 7) == 0 && x + 8 <= x1 && row[x >> 3] == 0) {
                x += 8;
                continue;
            }
            if (pixel(x))
                break;
            ++x;
        }
        if (x >= x1)
            break;
        const int s = x;
        while (x < x1) {
            if ((x & 7) == 0 && x + 8 <= x1 && row[x >> 3] == 0xFF) {
                x += 8;
                continue;
            }
            if (!pixel(x))
                break;
            ++x;
        }
        runs.push_back(s);
        runs.push_back(x);
    }
}

bool bad_rect(int n, int x0, int x1, int y0, int y1) { return n == 0 || x1 <= x0 || y1 <= y0; }

enum class RowOp { Closing, Opening, Removing, Dilating, Dilating1, Eroding };

int row_member(RowOp op, int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1)
{
    if (bad_rect(n, x0, x1, y0, y1))
        return 0;
    std::vector<int> runs;
    try {
        runs.reserve(size_t(8) * bpl + 1);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = bitmap + size_t(y) * bpl;
        row_runs(row, x0, x1, runs);
        const size_t count = runs.size() / 2;
        for (size_t i = 0; i < count; ++i) {
            const int s = runs[2 * i], e = runs[2 * i + 1];
            switch (op) {
            case RowOp::Closing:
                if (i + 1 < count && runs[2 * i + 2] - e < n)
                    run2(row, e, runs[2 * i + 2], true);
                break;
            case RowOp::Opening:
                if (e - s < n)
                    run2(row, s, e, false);
                break;
            case RowOp::Removing:
                if (e - s > n)
                    run2(row, s, e, false);
                break;
            case RowOp::Dilating1:
                if (e - s != 1)
                    break;
                [[fallthrough]];
            case RowOp::Dilating:
                run2(row, std::max(s - n, x0), s, true);
                run2(row, e, std::min(e + n, x1), true);
                break;
            case RowOp::Eroding:
                if (s + n >= e - n)
                    run2(row, s, e, false);
                else if (n > 0)
                    run2(row, s, s + n, false), run2(row, e - n, e, false);
                break;
            }
        }
    }
    return 0;
}

enum class ColOp { Closing, Opening, Removing, Dilating, Dilating1, Eroding };

void column_fill(uint8_t* bitmap, int bpl, int x, int from, int to, bool black)
{
    const uint8_t m = bit_mask(x);
    uint8_t* p = bitmap + size_t(from) * bpl + (x >> 3);
    for (int y = from; y < to; ++y, p += bpl)
        *p = black ? uint8_t(*p | m) : uint8_t(*p & ~m);
}

int column_member(ColOp op, int n, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1)
{
    if (bad_rect(n, x0, x1, y0, y1))
        return 0;
    const bool white_start = op == ColOp::Closing || op == ColOp::Dilating;
    std::vector<int> state;
    std::vector<uint8_t> work;
    try {
        state.assign(size_t(x1 - x0), white_start ? y0 : -1);
        work.assign(size_t(bpl), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    auto pixel = [&](int x, int y) { return (bitmap[size_t(y) * bpl + (x >> 3)] >> (7 - (x & 7))) & 1; };
    for (int x = x0; x < x1; ++x)
        if (pixel(x, y0))
            state[x - x0] = white_start ? -1 : y0;

    auto act = [&](int x, int V, int y) { // a run began at V and ended at y - 1
        switch (op) {
        case ColOp::Closing:
            if (V != y0 && y - V < n)
                column_fill(bitmap, bpl, x, V, y, true);
            break;
        case ColOp::Opening:
            if (y - V < n)
                column_fill(bitmap, bpl, x, V, y, false);
            break;
        case ColOp::Removing:
            if (y - V > n)
                column_fill(bitmap, bpl, x, V, y, false);
            break;
        case ColOp::Eroding:
            if (V + n >= y - n)
                column_fill(bitmap, bpl, x, V, y, false);
            else if (n > 0)
                column_fill(bitmap, bpl, x, V, V + n, false), column_fill(bitmap, bpl, x, y - n, y, false);
            break;
        case ColOp::Dilating:
            if (V > y0)
                column_fill(bitmap, bpl, x, V, std::min(V + n, y), true);
            column_fill(bitmap, bpl, x, std::max(V, y - n), y, true);
            break;
        case ColOp::Dilating1:
            if (y - V == 1)
                column_fill(bitmap, bpl, x, std::max(V - n, y0), V, true);
            break;
        }
    };

    const int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
    for (int y = y0 + 1; y < y1; ++y) {
        const uint8_t* cur = bitmap + size_t(y) * bpl;
        const uint8_t* above = cur - bpl;
        for (int b = b0; b <= b1; ++b)
            work[b] = cur[b] ^ above[b];
        for (int b = b0; b <= b1; ++b) {
            uint8_t changes = work[b];
            while (changes) {
                const int bitpos = std::countl_zero(changes); // 0 = leftmost pixel of the byte
                changes &= uint8_t(~(0x80 >> bitpos));
                const int x = b * 8 + bitpos;
                if (x < x0 || x >= x1)
                    continue;
                int& V = state[x - x0];
                if (V == -1) {
                    V = y;
                } else {
                    act(x, V, y);
                    V = -1;
                }
            }
        }
    }
    // End step for runs that reach the last row.
    switch (op) {
    case ColOp::Opening:
    case ColOp::Removing:
    case ColOp::Eroding:
        for (int x = x0; x < x1; ++x)
            if (pixel(x, y1 - 1) && state[x - x0] != -1)
                act(x, state[x - x0], y1);
        break;
    case ColOp::Dilating:
        for (int x = x0; x < x1; ++x) {
            const int V = state[x - x0];
            if (V > y0)
                column_fill(bitmap, bpl, x, V, std::min(V + n, y1), true);
        }
        break;
    default:
        break;
    }
    return 0;
}

// Lines x + floor(y / s) = D (down and to the left, `left` true) or x - floor(y / s) = D.
int diagonal_member(bool closing, bool left, int s, int n, uint8_t* bitmap, int bpl, int height, int x0, int x1,
                    int y0, int y1)
{
    if (n == 0 || x1 <= x0 || y1 <= y0)
        return 0;
    if (s < 1 || height <= 0)
        return -1;
    const int lo = left ? x0 + y0 / s : x0 - (y1 - 1) / s - 1;
    const int hi = left ? x1 + (y1 - 1) / s + 1 : x1 - y0 / s;
    std::vector<int> state;
    std::vector<std::pair<int, int>> changes; // (x, D) of one row
    try {
        state.assign(size_t(hi - lo), y0);
        changes.reserve(size_t(x1 - x0));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int width = 8 * bpl;
    auto pixel = [&](int x, int y) { return (bitmap[size_t(y) * bpl + (x >> 3)] >> (7 - (x & 7))) & 1; };
    auto line_of = [&](int x, int y) { return left ? x + y / s : x - y / s; };
    auto column = [&](int D, int r) { return left ? D - r / s : D + r / s; };
    for (int x = x0; x < x1; ++x)
        if (pixel(x, y0) == (closing ? 1 : 0))
            state[size_t(line_of(x, y0) - lo)] = -1;
    // The predecessor may lie one column outside the rectangle, but not beyond the bytes covering it.
    const int first_col = x0 & ~7, last_col = (x1 - 1) | 7;
    for (int y = y0 + 1; y < y1; ++y) {
        changes.clear();
        const bool step = y % s == 0;
        for (int x = x0; x < x1; ++x) {
            const int px = step ? (left ? x + 1 : x - 1) : x;
            const int pred = (px < first_col || px > last_col || px < 0 || px >= width) ? 0 : pixel(px, y - 1);
            if (pixel(x, y) != pred)
                changes.emplace_back(x, line_of(x, y));
        }
        for (auto [x, D] : changes) {
            int& V = state[size_t(D - lo)];
            if (V == -1) {
                V = y;
                continue;
            }
            if (V != y0 && y - V < n)
                for (int r = V; r < y; ++r) {
                    const int cx = column(D, r);
                    if (cx < 0 || cx >= width)
                        continue;
                    uint8_t& b = bitmap[size_t(r) * bpl + (cx >> 3)];
                    b = closing ? uint8_t(b | (0x80 >> (cx & 7))) : uint8_t(b & ~(0x80 >> (cx & 7)));
                }
            V = -1;
        }
    }
    return 0;
}


} // namespace reference

namespace {

using Member = std::function<int(int n, uint8_t* bitmap, int bpl, int height, int x0, int x1, int y0, int y1)>;

struct Pair {
    const char* name;
    Member fast, slow;
};

#define AXIS_PAIR(name, fn, rows, op)                                                                            \
    Pair                                                                                                       \
    {                                                                                                          \
        name, [](int n, uint8_t* b, int bpl, int, int x0, int x1, int y0, int y1) {                           \
            return fn(nullptr, n, b, bpl, x0, x1, y0, y1);                                                     \
        },                                                                                                     \
            [](int n, uint8_t* b, int bpl, int, int x0, int x1, int y0, int y1) {                              \
                return rows ? reference::row_member(reference::RowOp::op, n, b, bpl, x0, x1, y0, y1)           \
                            : reference::column_member(reference::ColOp::op, n, b, bpl, x0, x1, y0, y1);       \
            }                                                                                                  \
    }
#define DIAGONAL_PAIR(name, fn, closing, left)                                                                   \
    Pair                                                                                                       \
    {                                                                                                          \
        name, [](int n, uint8_t* b, int bpl, int h, int x0, int x1, int y0, int y1) {                          \
            return fn(nullptr, n, b, bpl, h, x0, x1, y0, y1);                                                  \
        },                                                                                                     \
            [](int n, uint8_t* b, int bpl, int h, int x0, int x1, int y0, int y1) {                            \
                return reference::diagonal_member(closing, left, 1, n, b, bpl, h, x0, x1, y0, y1);             \
            }                                                                                                  \
    }
#define SLOPED_PAIR(name, fn, left, s)                                                                           \
    Pair                                                                                                       \
    {                                                                                                          \
        name, [](int n, uint8_t* b, int bpl, int h, int x0, int x1, int y0, int y1) {                          \
            return fn(nullptr, s, n, b, bpl, h, x0, x1, y0, y1);                                               \
        },                                                                                                     \
            [](int n, uint8_t* b, int bpl, int h, int x0, int x1, int y0, int y1) {                            \
                return reference::diagonal_member(true, left, s, n, b, bpl, h, x0, x1, y0, y1);                \
            }                                                                                                  \
    }

const std::vector<Pair>& pairs()
{
    static const std::vector<Pair> all = {
        AXIS_PAIR("closing_x", vek_gr_closing_x, true, Closing),
        AXIS_PAIR("opening_x", vek_gr_opening_x, true, Opening),
        AXIS_PAIR("removing_x", vek_gr_removing_x, true, Removing),
        AXIS_PAIR("dilating_x", vek_gr_dilating_x, true, Dilating),
        AXIS_PAIR("dilating1_x", vek_gr_dilating1_x, true, Dilating1),
        AXIS_PAIR("eroding_x", vek_gr_eroding_x, true, Eroding),
        AXIS_PAIR("closing_y", vek_gr_closing_y, false, Closing),
        AXIS_PAIR("opening_y", vek_gr_opening_y, false, Opening),
        AXIS_PAIR("removing_y", vek_gr_removing_y, false, Removing),
        AXIS_PAIR("dilating_y", vek_gr_dilating_y, false, Dilating),
        AXIS_PAIR("dilating1_y", vek_gr_dilating1_y, false, Dilating1),
        AXIS_PAIR("eroding_y", vek_gr_eroding_y, false, Eroding),
        DIAGONAL_PAIR("closing_xy", vek_gr_closing_xy, true, true),
        DIAGONAL_PAIR("closing_yx", vek_gr_closing_yx, true, false),
        DIAGONAL_PAIR("opening_xy", vek_gr_opening_xy, false, true),
        DIAGONAL_PAIR("opening_yx", vek_gr_opening_yx, false, false),
        SLOPED_PAIR("closing_xy_s3", vek_gr_closing_xy_s, true, 3),
        SLOPED_PAIR("closing_yx_s2", vek_gr_closing_yx_s, false, 2),
    };
    return all;
}

// A bitmap of runs of random lengths along rows or columns, every byte (padding included) random.
std::vector<uint8_t> random_bitmap(int rows, int bpl, unsigned seed, int mean_run)
{
    std::vector<uint8_t> b(size_t(rows) * bpl);
    std::mt19937 rng(seed);
    const bool by_columns = seed % 2;
    const int width = 8 * bpl, lines = by_columns ? width : rows, length = by_columns ? rows : width;
    for (int l = 0; l < lines; ++l) {
        bool black = rng() % 2;
        for (int p = 0; p < length;) {
            const int run = 1 + int(rng() % unsigned(2 * mean_run));
            for (int k = p; k < std::min(length, p + run); ++k) {
                const int x = by_columns ? l : k, y = by_columns ? k : l;
                if (black)
                    b[size_t(y) * bpl + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
            }
            p += run;
            black = !black;
        }
    }
    return b;
}

// Rectangles inside bitmaps of several widths: whole bitmaps, edges inside bytes and words, one
// pixel wide or high; lengths around the run lengths and beyond the rectangle.
TEST(RunMorphology, MembersMatchTheRunWalk)
{
    struct Shape {
        int rows, bpl, x0, x1, y0, y1;
    } shapes[] = {
        {1, 1, 0, 8, 0, 1},      {1, 4, 3, 4, 0, 1},      {7, 4, 0, 32, 0, 7},    {9, 4, 5, 27, 2, 8},
        {12, 5, 1, 39, 0, 12},   {20, 8, 0, 64, 0, 20},   {20, 8, 7, 57, 3, 19},  {17, 9, 0, 72, 0, 17},
        {15, 12, 13, 95, 1, 14}, {40, 16, 0, 128, 0, 40}, {33, 20, 63, 130, 5, 33}, {8, 72, 9, 571, 0, 8},
        {30, 80, 0, 640, 0, 30}, {70, 3, 2, 23, 0, 70},   {1, 16, 0, 128, 0, 1},  {50, 1, 3, 4, 0, 50},
    };
    const int ns[] = {-2, 1, 2, 3, 4, 5, 9, 16, 33, 64, 70, 1000};
    unsigned seed = 1;
    for (const Shape& sh : shapes)
        for (int mean_run : {2, 7, 40}) {
            const std::vector<uint8_t> input = random_bitmap(sh.rows, sh.bpl, seed++, mean_run);
            for (const Pair& p : pairs())
                for (int n : ns) {
                    std::vector<uint8_t> fast = input, slow = input;
                    const int rf = p.fast(n, fast.data(), sh.bpl, sh.rows, sh.x0, sh.x1, sh.y0, sh.y1);
                    const int rs = p.slow(n, slow.data(), sh.bpl, sh.rows, sh.x0, sh.x1, sh.y0, sh.y1);
                    ASSERT_EQ(rf, rs) << p.name;
                    ASSERT_TRUE(fast == slow) << p.name << " n " << n << " bitmap " << sh.rows << " x " << sh.bpl
                                              << " bytes, rectangle x " << sh.x0 << ".." << sh.x1 << " y " << sh.y0
                                              << ".." << sh.y1 << " runs " << mean_run;
                }
        }
}

} // namespace
