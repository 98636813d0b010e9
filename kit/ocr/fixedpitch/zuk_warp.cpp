// Straightening a warped coded line: the cheapest left-to-right path through the ink gives one
// vertical offset per column, and every column is shifted by its offset. An offset v moves the
// column's content up by v rows (row r takes row r + v).
#include "fixedpitch.h"
#include "zuk_internal.h"

#include <algorithm>
#include <limits>
#include <vector>

using namespace zuk;

namespace
{

constexpr int STEP_COST = 9; // a step up or down
constexpr int WHITE_COST = 16; // a white pixel on the path
constexpr int CORE_GAP = 7; // white columns that end the line's core
constexpr int MIN_CORE = 128; // narrower cores are not straightened

int firstCheapest(const int* costs, int rows)
{
    int best = 0;
    for (int r = 1; r < rows; ++r)
        if (costs[r] < costs[best])
            best = r;
    return best;
}

} // namespace

void vek_zukrcost(const uint8_t* w, int rows, int sb, int sa, int k, const int* P, int* after, int8_t* moves)
{
    for (int r = 0; r < rows; ++r) {
        const int stay = P[r] + k * w[r];
        const bool hasAbove = r > 0, hasBelow = r + 1 < rows;
        const int above = hasAbove ? P[r - 1] + sa + k * w[r] + k * w[r - 1] : std::numeric_limits<int>::max();
        const int below = hasBelow ? P[r + 1] + sb + k * w[r] + k * w[r + 1] : std::numeric_limits<int>::max();
        int best = stay, move = 0;
        if (!hasAbove) { // first row: a tie with the row below goes below
            if (hasBelow && below <= stay)
                best = below, move = 1;
        } else if (!hasBelow) { // last row: a tie with the row above goes above
            if (above <= stay)
                best = above, move = -1;
        } else {
            if (above < best)
                best = above, move = -1;
            if (below < stay && below < above)
                best = below, move = 1;
        }
        after[r] = best;
        moves[r] = int8_t(move);
    }
}

int vek_zukrveks(const VekError* error, const uint8_t* line, int rows, int width, int* offsets)
{
    const int bpr = rowBytes32(width);
    const int64_t cells = int64_t(rows) * width;
    HookBuffer white(cells), costs((int64_t(width) + 1) * rows * int64_t(sizeof(int))), moves(cells);
    if (cells <= 0 || !white || !costs || !moves) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    uint8_t* w = white.get();
    int* cost = costs.as<int>();
    auto* move = reinterpret_cast<int8_t*>(moves.get());
    for (int k = 0; k < width; ++k)
        for (int r = 0; r < rows; ++r)
            w[size_t(k) * size_t(rows) + size_t(r)] = !bit(line, bpr, k, r);
    for (int k = 0; k < width; ++k)
        vek_zukrcost(w + size_t(k) * size_t(rows), rows, STEP_COST, STEP_COST, WHITE_COST,
            cost + size_t(k) * size_t(rows), cost + size_t(k + 1) * size_t(rows), move + size_t(k) * size_t(rows));
    auto walkBack = [&](int end, int from, int to) {
        int o = 0;
        for (int k = from; k >= to; --k) {
            o += move[size_t(k) * size_t(rows) + size_t(end + o)];
            offsets[k] = o;
        }
    };
    const int f = firstCheapest(cost + size_t(width) * size_t(rows), rows);
    walkBack(f, width - 1, 0);
    // The line's core: from the middle out to the first run of seven white columns on the path.
    auto whiteOnPath = [&](int k) { return w[size_t(k) * size_t(rows) + size_t(f + offsets[k])] != 0; };
    const int m = width / 2;
    int L = -1, R = width;
    for (int k = m, run = 0; k >= 0; --k) {
        run = whiteOnPath(k) ? run + 1 : 0;
        if (run == 1)
            L = k;
        if (run == CORE_GAP)
            break;
        if (k == 0)
            L = -1;
    }
    for (int k = m, run = 0; k < width; ++k) {
        run = whiteOnPath(k) ? run + 1 : 0;
        if (run == 1)
            R = k;
        if (run == CORE_GAP)
            break;
        if (k == width - 1)
            R = width;
    }
    if (R - L - 1 < MIN_CORE) {
        std::fill(offsets, offsets + width, 0);
        return 0;
    }
    if (!(L == -1 && R == width)) {
        const int end = R < width ? firstCheapest(cost + size_t(R) * size_t(rows), rows) : f;
        std::fill(offsets, offsets + width, 0);
        walkBack(end, R - 1, L + 1);
        for (int k = 0; k <= L; ++k)
            offsets[k] = offsets[L + 1];
    }
    const auto [lo, hi] = std::minmax_element(offsets, offsets + width);
    const int centre = (*lo + *hi) / 2;
    for (int k = 0; k < width; ++k)
        offsets[k] -= centre;
    return 0;
}

namespace
{

template <class Get, class Set> void shiftColumns(int rows, int width, const int* offsets, Get get, Set set)
{
    for (int j = 0; j < width; ++j) {
        const int v = offsets[j];
        if (v > 0) {
            for (int r = 0; r < rows - v; ++r)
                set(r, j, get(r + v, j));
            for (int r = std::max(rows - v, 0); r < rows; ++r)
                set(r, j, -1);
        } else if (v < 0) {
            for (int r = rows - 1; r >= -v; --r)
                set(r, j, get(r + v, j));
            for (int r = 0; r < std::min(-v, rows); ++r)
                set(r, j, -1);
        }
    }
}

} // namespace

int vek_zuk_mvbw(uint8_t* image, int rows, int width, const int* offsets)
{
    const int bpr = rowBytes32(width);
    shiftColumns(
        rows, width, offsets, [&](int r, int j) { return int(bit(image, bpr, j, r)); },
        [&](int r, int j, int v) { v == 1 ? setBit(image, bpr, j, r) : clearBit(image, bpr, j, r); });
    return 0;
}

int vek_zuk_mvgrey(uint8_t* image, int rows, int width, const int* offsets)
{
    shiftColumns(
        rows, width, offsets, [&](int r, int j) { return int(image[size_t(r) * size_t(width) + size_t(j)]); },
        [&](int r, int j, int v) { image[size_t(r) * size_t(width) + size_t(j)] = uint8_t(v < 0 ? 255 : v); });
    return 0;
}
