#include "nn_strokes.h"

#include "nn_normalise.h"
#include "nn_planes.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int ONE_WORD_MAX = 30;
constexpr int THICK_RATIO = 256;

int words(int width) { return (width + 31) / 32; }

// Pixel access over rows of `wpr` words; columns up to 32 x wpr (the padding included).
struct Bits {
    uint32_t* b;
    int rows, wpr;
    bool get(int y, int x) const
    {
        return y >= 0 && y < rows && x >= 0 && x < 32 * wpr && ((b[size_t(y) * wpr + x / 32] >> (31 - x % 32)) & 1u);
    }
    void set(int y, int x)
    {
        if (y >= 0 && y < rows && x >= 0 && x < 32 * wpr)
            b[size_t(y) * wpr + x / 32] |= 0x80000000u >> (x % 32);
    }
    void clear(int y, int x)
    {
        if (y >= 0 && y < rows && x >= 0 && x < 32 * wpr)
            b[size_t(y) * wpr + x / 32] &= ~(0x80000000u >> (x % 32));
    }
};

// A maximal run of black pixels along a line of `n` pixels read through `at`.
template <class At, class Run>
void runs_of(int n, At at, Run run)
{
    for (int i = 0; i < n;) {
        if (!at(i)) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && at(j))
            ++j;
        run(i, j - i);
        i = j;
    }
}

// Widening of every horizontal and vertical run found in `in` into `out`: the rule gets the run's
// start and length and the line's extent, and adds positions along the line.
template <class Rule>
void widen(const Bits& in, Bits& out, int width, int lineLimit, Rule rule)
{
    for (int y = 0; y < in.rows; ++y)
        runs_of(lineLimit, [&](int x) { return in.get(y, x); },
                [&](int s, int len) { rule(s, len, width, [&](int x) { out.set(y, x); }); });
    for (int x = 0; x < lineLimit; ++x)
        runs_of(in.rows, [&](int y) { return in.get(y, x); },
                [&](int s, int len) { rule(s, len, in.rows, [&](int y) { out.set(y, x); }); });
}

// A bitmap of one word a row rewritten in place from a copy of it: -1 for a size out of range,
// else 0 (a single row is left as it is).
template <class Rewrite> int rewrite_narrow(uint32_t* bitmap, int rows, int width, Rewrite rewrite)
{
    if (rows < 1 || width < 1 || width > ONE_WORD_MAX)
        return -1;
    if (rows == 1)
        return 0;
    const std::vector<uint32_t> copy(bitmap, bitmap + rows);
    const Bits in { const_cast<uint32_t*>(copy.data()), rows, 1 };
    Bits out { bitmap, rows, 1 };
    rewrite(in, out);
    return 0;
}

int popcount_words(const uint32_t* b, size_t n)
{
    int c = 0;
    for (size_t i = 0; i < n; ++i)
        c += __builtin_popcount(b[i]);
    return c;
}

int ratio_of(int black, int interior) { return interior < black ? THICK_RATIO * interior / (black - interior) : 0; }

} // namespace

int nnstrok1(uint32_t* bitmap, int rows, int width)
{
    return rewrite_narrow(bitmap, rows, width, [&](const Bits& in, Bits& out) {
        // A one-pixel run gets the pixel before it, at the first column or row the one after it.
        widen(in, out, width, width, [](int s, int len, int, auto add) {
            if (len == 1)
                add(s == 0 ? 1 : s - 1);
        });
    });
}

// nnstrok2's rule on one line: a one-pixel run gains a pixel on both sides (the two after it at
// the line's start, the two before it at its end), a two-pixel run the pixel after it (before it
// at the line's end); nothing outside the line. Every line of the bitmap at once, one bit each:
// along a row the bits are its columns, down a column the words are its rows.
int nnstrok2(uint32_t* bitmap, int rows, int width)
{
    return rewrite_narrow(bitmap, rows, width, [&](const Bits& in, Bits& out) {
        const uint32_t inside = ~0u << (32 - width); // the row's columns
        const uint32_t first = 0x80000000u, last = first >> (width - 1);
        for (int y = 0; y < rows; ++y) {
            const uint32_t w = in.b[y] & inside;
            const uint32_t before = w >> 1, after = w << 1; // each column's neighbours
            const uint32_t single = w & ~before & ~after;
            const uint32_t pair = w & ~before & after & ~(w << 2); // the first of two
            uint32_t gained = 0;
            if (single & first)
                gained |= (first >> 1 | first >> 2) & inside;
            if (single & last & ~first)
                gained |= last << 1 | last << 2;
            const uint32_t middle = single & ~first & ~last;
            gained |= middle << 1 | middle >> 1;
            gained |= (pair & last << 1) << 1 | (pair & ~(last << 1)) >> 2;
            out.b[y] |= gained;
        }
        const auto row = [&](int y) { return y >= 0 && y < rows ? in.b[y] & inside : 0u; };
        const auto gain = [&](int y, uint32_t bits) {
            if (y >= 0 && y < rows)
                out.b[y] |= bits;
        };
        for (int y = 0; y < rows; ++y) {
            const uint32_t up = row(y - 1), w = row(y), down = row(y + 1);
            const uint32_t single = w & ~up & ~down, pair = w & ~up & down & ~row(y + 2);
            if (y == 0)
                gain(1, single), gain(2, single);
            else if (y == rows - 1)
                gain(rows - 2, single), gain(rows - 3, single);
            else
                gain(y - 1, single), gain(y + 1, single);
            gain(y + 1 == rows - 1 ? y - 1 : y + 2, pair);
        }
    });
}

int nnstrok5(uint32_t* bitmap, int rows, int width)
{
    return rewrite_narrow(bitmap, rows, width, [&](const Bits& in, Bits& out) {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                if (in.get(y, x)
                    && ((!in.get(y, x - 1) && !in.get(y, x + 1)) || (!in.get(y - 1, x) && !in.get(y + 1, x))))
                    out.clear(y, x);
    });
}

int nnstroke(uint32_t* bitmap, int rows, int width)
{
    if (rows < 2 || width < 1)
        return -1;
    const int wpr = words(width);
    const std::vector<uint32_t> copy(bitmap, bitmap + size_t(rows) * size_t(wpr));
    const Bits in{const_cast<uint32_t*>(copy.data()), rows, wpr};
    Bits out{bitmap, rows, wpr};
    // Runs are found inside the width; what they gain may reach the row's padding bits.
    widen(in, out, width, width, [](int s, int len, int, auto add) {
        if (len == 1)
            add(s - 1), add(s + 1);
        else if (len == 2)
            add(s + 2);
    });
    return 0;
}

int nnprepro_stroke(uint32_t* bitmap, int rows, int width)
{
    switch (nn_grid_class(rows, width)) {
    case NN_GRID_SMALL: break;
    case NN_GRID_MEDIUM: nnstrok1(bitmap, rows, width); break;
    case NN_GRID_LARGE: nnstrok2(bitmap, rows, width); break;
    }
    return 0;
}

int nnrelia1(const uint32_t* bitmap, int rows, int width, uint32_t* out)
{
    if (width < 1)
        return -1;
    const int wpr = words(width);
    const Bits in{const_cast<uint32_t*>(bitmap), rows, wpr};
    std::fill(out, out + size_t(rows) * wpr, 0u);
    Bits o{out, rows, wpr};
    for (int y = 1; y + 1 < rows; ++y)
        for (int x = 0; x < 32 * wpr; ++x)
            if (in.get(y, x) && in.get(y - 1, x) && in.get(y + 1, x) && in.get(y, x - 1) && in.get(y, x + 1))
                o.set(y, x);
    return 0;
}

int nnrelia2(const uint32_t* bitmap, int rows, int width, uint32_t* out)
{
    if (width < 1)
        return 0;
    const int wpr = words(width);
    const Bits in{const_cast<uint32_t*>(bitmap), rows, wpr};
    std::fill(out, out + size_t(rows) * wpr, 0u);
    Bits o{out, rows, wpr};
    for (int y = 1; y + 1 < rows; ++y)
        for (int x = 0; x < 32 * wpr; ++x) {
            bool all = true;
            for (int dy = -1; dy <= 1 && all; ++dy)
                for (int dx = -1; dx <= 1 && all; ++dx)
                    all = in.get(y + dy, x + dx);
            if (all)
                o.set(y, x);
        }
    return 0;
}

int nnblack(const uint32_t* bitmap, int rows, int width)
{
    return popcount_words(bitmap, size_t(std::max(rows, 0)) * size_t(words(std::max(width, 0))));
}

int nnthickn(const uint32_t* bitmap, const uint32_t* interior, int rows, int width, int* ratio)
{
    *ratio = ratio_of(nnblack(bitmap, rows, width), nnblack(interior, rows, width));
    return 0;
}

uint32_t* nncenter(uint32_t* bitmap, int rows, int width, int* outRows, int* outWidth)
{
    *outRows = 0;
    *outWidth = -1;
    if (width < 1 || rows < 1)
        return nullptr;
    const int wpr = words(width);
    std::vector<uint32_t> any(size_t(wpr), 0);
    for (int y = 0; y < rows; ++y)
        for (int k = 0; k < wpr; ++k)
            any[size_t(k)] |= bitmap[size_t(y) * wpr + k];
    int first = -1, last = -1;
    for (int k = 0; k < wpr && first < 0; ++k)
        if (any[size_t(k)])
            first = 32 * k + __builtin_clz(any[size_t(k)]);
    for (int k = wpr - 1; k >= 0 && last < 0; --k)
        if (any[size_t(k)])
            last = 32 * k + 31 - __builtin_ctz(any[size_t(k)]);
    if (first < 0)
        return nullptr;
    int top = 0, end = 0, w = 0;
    uint32_t* start = nnsegmt3(first, last + 1, bitmap, rows, 32 * wpr, bitmap, &top, &end, &w);
    if (!start)
        return nullptr;
    *outRows = end - top;
    *outWidth = last - first + 1;
    return start;
}

uint32_t* nnlight(uint32_t* bitmap, int rows, int width, int* outRows, int* outWidth)
{
    if (width < 1 || rows < 1) {
        *outRows = 0, *outWidth = -1;
        return nullptr;
    }
    const int wpr = words(width);
    const size_t n = size_t(rows) * size_t(wpr);
    std::vector<uint32_t> work(n, 0);
    nnstroke(bitmap, rows, width);
    auto ratio = [&] {
        nnrelia2(bitmap, rows, width, work.data());
        return ratio_of(popcount_words(bitmap, n), popcount_words(work.data(), n));
    };
    auto peel = [&] {
        nnrelia1(bitmap, rows, width, work.data());
        std::copy(work.begin(), work.end(), bitmap);
        nnstroke(bitmap, rows, width);
    };
    if (ratio() > THICK_RATIO) {
        peel();
        if (ratio() > THICK_RATIO)
            peel();
    }
    return nncenter(bitmap, rows, width, outRows, outWidth);
}

int nnprojec(const uint8_t* bitmap, int rows, int width, int* pixels, int* runs)
{
    const int bytes = 4 * words(std::max(width, 1));
    for (int r = 0; r < rows; ++r) {
        pixels[r] = runs[r] = 0;
        if (width < 1)
            continue;
        const uint8_t* row = bitmap + size_t(r) * bytes;
        for (int i = 0; i < 8 * bytes; ++i) {
            const bool black = (row[i / 8] >> (7 - i % 8)) & 1;
            const bool next = i + 1 < 8 * bytes && ((row[(i + 1) / 8] >> (7 - (i + 1) % 8)) & 1);
            pixels[r] += black;
            runs[r] += black && !next;
        }
    }
    return 0;
}

int nnb2byte(const uint32_t* bitmap, int rows, int width, int* out)
{
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < width; ++x)
            out[r * width + x] = int((bitmap[r] >> (31 - x)) & 1u);
    return 0;
}

int nnbytelg(const uint8_t* bytes, uint32_t* out, int rows, int width)
{
    if (width < 1)
        return -1;
    const int wpr = words(width), rb = (width + 7) / 8;
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < wpr; ++k) {
            uint32_t w = 0;
            for (int b = 0; b < 4; ++b) {
                const int i = 4 * k + b;
                w |= uint32_t(i < rb ? bytes[size_t(r) * rb + i] : 0) << (24 - 8 * b);
            }
            out[size_t(r) * wpr + k] = w;
        }
    return 0;
}

int nnlgbyte(uint32_t* wordsIn, uint8_t* out, int rows, int width)
{
    if (width < 1)
        return 0;
    const int wpr = words(width), rb = (width + 7) / 8;
    for (size_t i = 0; i < size_t(rows) * wpr; ++i)
        wordsIn[i] = __builtin_bswap32(wordsIn[i]);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(wordsIn);
    for (int r = 0; r < rows; ++r)
        std::copy(src + size_t(r) * 4 * wpr, src + size_t(r) * 4 * wpr + rb, out + size_t(r) * rb);
    return 0;
}

int schorizo(int mode, const uint32_t* bitmap, int firstRow, int endRow, int firstCol, int endCol, int wpr,
             int* total, int* strokes, int* left, int* right, int* firstEmpty)
{
    const Bits in{const_cast<uint32_t*>(bitmap), endRow, wpr};
    *firstEmpty = 0;
    const int band = endCol - firstCol;
    for (int y = firstRow, j = 0; y < endRow; ++y, ++j) {
        std::vector<int> runs; // white, black, white, ...
        int colour = 0, length = 0;
        for (int x = firstCol; x < endCol; ++x) {
            const int p = in.get(y, x) ? 1 : 0;
            if (p != colour) {
                runs.push_back(length);
                colour = p, length = 0;
            }
            ++length;
        }
        runs.push_back(length);
        const int n = int(runs.size());
        left[j] = runs[0];
        right[j] = n % 2 ? runs[size_t(n - 1)] : 0;
        strokes[j] = n / 2;
        total[j] = 0;
        for (int k = 1; k < n; k += 2)
            total[j] += runs[size_t(k)];
        if (mode == 1)
            for (int k = 2; k + 1 < n; k += 2)
                if (runs[size_t(k)] == 1)
                    --strokes[j];
        if (n == 1 && j > 0 && *firstEmpty == 0)
            *firstEmpty = j;
        (void)band;
    }
    return 0;
}

int scvertic(int mode, const uint32_t* bitmap, int firstRow, int endRow, int firstCol, int endCol, int wpr,
             int* total, int* strokes, int* top, int* bottom)
{
    const Bits in{const_cast<uint32_t*>(bitmap), endRow, wpr};
    const int h = endRow - firstRow;
    for (int x = firstCol, i = 0; x < endCol; ++x, ++i) {
        std::vector<int> t; // rows where the colour changes, from the first row
        bool previous = false;
        for (int y = firstRow; y < endRow; ++y) {
            const bool p = in.get(y, x);
            if (p != previous)
                t.push_back(y - firstRow);
            previous = p;
        }
        const int c = int(t.size());
        top[i] = c ? t[0] : 0;
        total[i] = 0;
        for (int k = 0; k + 1 < c; k += 2)
            total[i] += t[size_t(k + 1)] - t[size_t(k)];
        if (c % 2)
            total[i] += h - t[size_t(c - 1)];
        bottom[i] = c == 0 ? h : c % 2 == 0 ? h - t[size_t(c - 1)] : 0;
        strokes[i] = (c + 1) / 2;
        if (mode == 1)
            for (int k = 2; k < c; k += 2)
                if (t[size_t(k)] - t[size_t(k - 1)] == 1)
                    --strokes[i];
    }
    return 0;
}
