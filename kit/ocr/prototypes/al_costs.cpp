#include "al_costs.h"

#include "al_library.h"
#include "al_rows.h"
#include "vek_logger.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

using namespace al;

namespace {

constexpr int SIDE_STEP = 2560;   // a diagonal step, from either side
constexpr int BORDER_WEIGHT = 65536;
constexpr int DARK = 128;         // darkness from which a pixel counts as ink
constexpr int WHITE_GREY = 128;   // grey values from this one up are paper
constexpr int LEAST_ROWS = 10;
constexpr double PI = 3.14159265358979323846;

int clampCost(long long v) { return int(std::min<long long>(v, AL_NO_CUT - 1)); }

// The best of straight and the two diagonals for column j of [first, end): the tie rules give
// straight the inner columns, the right diagonal the first column, the left one the last.
template <class Value>
void choose(int j, int first, int end, Value value, long long* best, int8_t* direction)
{
    const long long s = value(j, 0);
    if (end - first == 1) {
        *best = s, *direction = 0;
        return;
    }
    if (j == first) {
        const long long r = value(j, 1);
        *best = r <= s ? r : s, *direction = int8_t(r <= s ? 1 : 0);
        return;
    }
    if (j == end - 1) {
        const long long l = value(j, -1);
        *best = l <= s ? l : s, *direction = int8_t(l <= s ? -1 : 0);
        return;
    }
    const long long l = value(j, -1), r = value(j, 1);
    *best = s, *direction = 0;
    if (l < *best)
        *best = l, *direction = -1;
    if (r < *best)
        *best = r, *direction = 1;
}

// Whole-pixel shifts of each row that straighten the slant, re-based so that the leftmost black
// pixel lands in column 0, and the width from there to the column after the rightmost one.
void slantLimit(int slant, const std::vector<uint8_t>& dark, int rows, int width, std::vector<int>& offsets,
                int* newWidth)
{
    const double t = std::tan(std::abs(slant) * PI / 180.0);
    offsets.assign(size_t(rows), 0);
    double step = 0;
    for (int r = rows - 1; r >= 0; --r, step += t)
        offsets[size_t(r)] = int(std::lround(slant > 0 ? -step : step));
    int lo = INT_MAX, hi = INT_MIN;
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < width; ++x)
            if (dark[size_t(r) * size_t(width) + size_t(x)])
                lo = std::min(lo, x + offsets[size_t(r)]), hi = std::max(hi, x + offsets[size_t(r)]);
    if (lo > hi) {
        *newWidth = -width;
        return;
    }
    for (int& o : offsets)
        o -= lo;
    *newWidth = hi - lo + 1;
}

// Minimum plateaus: maximal runs of equal values with a larger left neighbour and a larger or no
// right neighbour. keep[i] is 1 on them and after the last one.
std::vector<uint8_t> plateaus(int count, const int* v)
{
    std::vector<uint8_t> keep(size_t(std::max(count, 0)), 0);
    int lastEnd = -1;
    for (int i = 1; i < count;) {
        int j = i;
        while (j + 1 < count && v[j + 1] == v[i])
            ++j;
        if (v[i - 1] > v[i] && (j + 1 >= count || v[j + 1] > v[i])) {
            for (int k = i; k <= j; ++k)
                keep[size_t(k)] = 1;
            lastEnd = j;
        }
        i = j + 1;
    }
    for (int k = lastEnd + 1; k < count; ++k)
        keep[size_t(k)] = 1;
    return keep;
}

// The cheapest column of [0, w) of a cost row, searched from the middle outward; the nearer one
// to the middle wins a tie, the left one at equal distance. -1 when every entry is AL_NO_CUT.
int middleOut(const int* costs, int w)
{
    int best = -1, value = AL_NO_CUT;
    const int m = (w - 1) / 2;
    for (int k = 0; k <= w; ++k) {
        for (int j : { m - k, m + k }) {
            if (j < 0 || j >= w || (k == 0 && j != m))
                continue;
            if (costs[j] < value)
                best = j, value = costs[j];
        }
    }
    return best;
}

} // namespace

void vek_al_sgline(const uint32_t* row, int width, uint8_t* out)
{
    for (int x = 0; x < width; ++x)
        out[x] = (row[x / 32] >> (31 - x % 32)) & 1u ? 255 : 0;
}

int vek_al_rwcost(const uint8_t* dark, int first, int end, int rightStep, int leftStep, int d, const int* above,
                  int* costs, int8_t* directions)
{
    if (first >= end)
        return -1;
    auto value = [&](int j, int from) -> long long {
        const long long here = (long long)d * dark[j];
        if (from == 0)
            return here + above[j];
        const long long side = from < 0 ? leftStep : rightStep;
        return side + above[j + from] + here + (long long)d * dark[j + from];
    };
    for (int j = first; j < end; ++j) {
        long long best = 0;
        choose(j, first, end, value, &best, &directions[j]);
        costs[j] = clampCost(best);
    }
    return 0;
}

void vek_al_sgcost_sel1(int count, int* profile)
{
    const std::vector<uint8_t> keep = plateaus(count, profile);
    for (int i = 0; i < count; ++i)
        if (!keep[size_t(i)] || i == 0)
            profile[i] = AL_NO_CUT;
}

void vek_al_sgcost_sel2(int count, int M, int* costs, const int* mask)
{
    const std::vector<uint8_t> keep = plateaus(count, costs);
    for (int i = 0; i < count; ++i)
        if (!keep[size_t(i)] && mask[i] == AL_NO_CUT)
            costs[i] = AL_NO_CUT;
    for (int i = 0; i < std::min(M, count); ++i)
        costs[i] = costs[count - 1 - i] = AL_NO_CUT;
}

stt_alcost* vek_al_sgcost(const VekError* error, int slant, const uint8_t* grey, const uint32_t* bitmap, int rows,
                          int width, int d, int M)
{
    if (width < M || rows <= 0 || width <= 0)
        return nullptr;
    auto cost = std::unique_ptr<stt_alcost>(new (std::nothrow) stt_alcost);
    try {
        if (!cost)
            throw std::bad_alloc();
        stt_alcost& c = *cost;
        c.rows = rows, c.least = M, c.slant = slant;
        const int words = wordsOf(width);
        std::vector<uint8_t> dark(size_t(rows) * size_t(width), 0);
        for (int r = 0; r < rows; ++r) {
            uint8_t* out = dark.data() + size_t(r) * size_t(width);
            if (grey)
                for (int x = 0; x < width; ++x) {
                    const uint8_t g = grey[size_t(r) * size_t(width) + size_t(x)];
                    out[x] = g >= WHITE_GREY ? 0 : uint8_t(255 - g);
                }
            else
                vek_al_sgline(bitmap + size_t(r) * size_t(words), width, out);
        }
        c.width = width;
        if (slant) {
            int w = 0;
            slantLimit(slant, dark, rows, width, c.offsets, &w);
            c.width = std::max(width, w); // never narrower than the blob
        }
        const int W = c.width;
        c.dark.assign(size_t(rows) * size_t(W), 0);
        c.original.assign(size_t(rows) * size_t(W), 0);
        for (int r = 0; r < rows; ++r)
            for (int x = 0; x < width; ++x) {
                const uint8_t v = dark[size_t(r) * size_t(width) + size_t(x)];
                c.original[size_t(r) * size_t(W) + size_t(x)] = v;
                const int to = x + (slant ? c.offsets[size_t(r)] : 0);
                if (to >= 0 && to < W)
                    c.dark[size_t(r) * size_t(W) + size_t(to)] = v;
            }
        std::vector<int> start(size_t(W), 0);
        for (int j = 0; j < W; ++j)
            if (j < M || j >= W - M)
                start[size_t(j)] = clampCost((long long)d * d * BORDER_WEIGHT);
        c.downDirections.assign(size_t(rows) * size_t(W), 0);
        c.upDirections.assign(size_t(rows) * size_t(W), 0);
        std::vector<int> passCosts(size_t(rows) * size_t(W), 0);
        // One pass: `order` gives the image row of pass row k; the column cost is taken at the
        // row just past each column's farthest ink from the starting side.
        auto pass = [&](bool fromTop, std::vector<int8_t>& directions, std::vector<int>& columnCosts) {
            auto image = [&](int k) { return fromTop ? k : rows - 1 - k; };
            const int* above = start.data();
            for (int k = 0; k < rows; ++k) {
                vek_al_rwcost(c.dark.data() + size_t(image(k)) * size_t(W), 0, W, SIDE_STEP, SIDE_STEP, d, above,
                              passCosts.data() + size_t(k) * size_t(W), directions.data() + size_t(k) * size_t(W));
                above = passCosts.data() + size_t(k) * size_t(W);
            }
            // Depth of each column seen from the starting side: its farthest ink, 0 for none.
            std::vector<int> depth(size_t(W), 0);
            for (int j = 0; j < W; ++j)
                for (int k = rows - 1; k >= 1; --k)
                    if (c.dark[size_t(image(k)) * size_t(W) + size_t(j)] >= DARK) {
                        depth[size_t(j)] = k;
                        break;
                    }
            std::vector<int> mask = depth;
            vek_al_sgcost_sel1(W, mask.data());
            columnCosts.assign(size_t(W), 0);
            for (int j = 0; j < W; ++j) {
                int k = depth[size_t(j)];
                if (mask[size_t(j)] == AL_NO_CUT)
                    for (int n : { j - 1, j + 1 })
                        if (n >= 0 && n < W)
                            k = std::max(k, depth[size_t(n)]);
                const int past = std::min(k + 1, rows - 1);
                columnCosts[size_t(j)] = passCosts[size_t(past) * size_t(W) + size_t(j)];
                for (int b = past + 1; b < rows; ++b)
                    directions[size_t(b) * size_t(W) + size_t(j)] = 0; // straight on at no cost
            }
            vek_al_sgcost_sel2(W, M, columnCosts.data(), mask.data());
        };
        pass(true, c.downDirections, c.down);
        pass(false, c.upDirections, c.up);
    } catch (const std::bad_alloc&) {
        no_memory(error);
        return nullptr;
    }
    return cost.release();
}

void vek_al_sgfree(stt_alcost* cost) { delete cost; }

void vek_al_sgpnt1(const stt_alcost* cost, int column, int* path)
{
    const int R = cost->rows, W = cost->width;
    int x = column;
    for (int r = R - 1; r >= 0; --r) {
        path[r] = x;
        x = std::clamp(x + cost->downDirections[size_t(r) * size_t(W) + size_t(x)], 0, W - 1);
    }
}

void vek_al_sgpnt2(const stt_alcost* cost, int column, int* path)
{
    const int R = cost->rows, W = cost->width;
    int x = column;
    for (int r = 0; r < R; ++r) {
        path[r] = x;
        // The upward pass's rows are kept from the last image row first.
        x = std::clamp(x + cost->upDirections[size_t(R - 1 - r) * size_t(W) + size_t(x)], 0, W - 1);
    }
}

void vek_al_sgbrk3(int first, int last, const int* values, int* index, int* value)
{
    const int m = (first + last) / 2;
    *index = m, *value = values[m];
    for (int k = 1; m - k >= first || m + k <= last; ++k)
        for (int j : { m - k, m + k })
            if (j >= first && j <= last && values[j] < *value)
                *index = j, *value = values[j];
}

int vek_al_sgbrk2(stt_alcost* cost, int left, int right, int M, int* value, int* first, int* second)
{
    const int w = right - left;
    if (cost->rows < LEAST_ROWS || 2 * M >= w || left < 0 || right > cost->width)
        return 0;
    int* down = cost->down.data() + left;
    int* up = cost->up.data() + left;
    const int a = middleOut(down, w), b = middleOut(up, w);
    const int va = a < 0 ? AL_NO_CUT : down[a], vb = b < 0 ? AL_NO_CUT : up[b];
    int result = 0, at = -1;
    int* costs = nullptr;
    if (vb < va)
        result = 2, at = b, costs = up;
    else if (va < AL_NO_CUT)
        result = 1, at = a, costs = down;
    if (!result)
        return 0;
    const int v = costs[at];
    int lo = at, hi = at;
    while (lo > 0 && costs[lo - 1] == v)
        --lo;
    while (hi + 1 < w && costs[hi + 1] == v)
        ++hi;
    if (v > 0) {
        // The middle of the plateau, once.
        const int m = (lo + hi + 1) / 2;
        *first = *second = left + m;
        costs[m] = AL_NO_CUT;
    } else {
        // A white gap: its first and last columns; offered once.
        *first = left + lo, *second = left + hi;
        for (int j = lo; j <= hi; ++j)
            costs[j] = AL_NO_CUT;
    }
    *value = v;
    return result;
}

int vek_al_sgbrk(const VekError*, stt_alcost* cost, int left, const int* leftLimits, int right, const int* rightLimits,
                 int* leftEdge, int* firstPath, int* rightEdge, int* secondPath)
{
    const int R = cost->rows, W = cost->width, M = cost->least;
    const bool slanted = !cost->offsets.empty();
    std::vector<int> lo(size_t(R), 0), hi(size_t(R), 0);
    for (int r = 0; r < R; ++r) {
        const int o = slanted ? cost->offsets[size_t(r)] : 0;
        lo[size_t(r)] = std::clamp(leftLimits[r] + o, 0, W);
        hi[size_t(r)] = std::clamp(rightLimits[r] + o, 0, W);
    }
    if (slanted) {
        left = *std::min_element(lo.begin(), lo.end());
        right = *std::max_element(hi.begin(), hi.end());
    }
    const int range = right - left;
    if (2 * M >= range || 4 * range < R)
        return 0;
    auto darkAt = [&](const std::vector<uint8_t>& image, int r, int x) {
        return x >= 0 && x < W && image[size_t(r) * size_t(W) + size_t(x)] >= DARK;
    };
    std::vector<int> p1(size_t(R), 0), p2(size_t(R), 0);
    for (;;) {
        int value = 0, c1 = 0, c2 = 0;
        const int result = vek_al_sgbrk2(cost, left, right, M, &value, &c1, &c2);
        if (!result)
            return 0;
        if (result == 1)
            vek_al_sgpnt1(cost, c1, p1.data()), vek_al_sgpnt1(cost, c2, p2.data());
        else
            vek_al_sgpnt2(cost, c1, p1.data()), vek_al_sgpnt2(cost, c2, p2.data());
        int a = INT_MAX, b = INT_MIN, c = INT_MAX, e = INT_MIN;
        for (int r = 0; r < R; ++r) {
            p1[size_t(r)] = std::clamp(p1[size_t(r)], lo[size_t(r)], hi[size_t(r)]);
            p2[size_t(r)] = std::clamp(p2[size_t(r)], lo[size_t(r)], hi[size_t(r)]);
            for (int x = lo[size_t(r)]; x < p1[size_t(r)]; ++x)
                if (darkAt(cost->dark, r, x))
                    a = std::min(a, x), b = std::max(b, x);
            for (int x = p2[size_t(r)]; x < hi[size_t(r)]; ++x)
                if (darkAt(cost->dark, r, x))
                    c = std::min(c, x), e = std::max(e, x);
        }
        // Both parts wide enough, and neither reaching past the other's centre.
        if (a <= b && c <= e && b - a + 1 >= M && e - c + 1 >= M && b - c < c - a && b - c < e - b)
            break;
    }
    if (slanted)
        for (int r = 0; r < R; ++r)
            p1[size_t(r)] -= cost->offsets[size_t(r)], p2[size_t(r)] -= cost->offsets[size_t(r)];
    const std::vector<uint8_t>& image = slanted ? cost->original : cost->dark;
    // The left part ends just past its rightmost ink left of the first path; the right part
    // starts at its leftmost ink at or right of the second one.
    int leftEnd = *std::min_element(p1.begin(), p1.end());
    int rightStart = *std::max_element(p2.begin(), p2.end());
    for (int r = 0; r < R; ++r) {
        for (int x = 0; x < p1[size_t(r)]; ++x)
            if (darkAt(image, r, x))
                leftEnd = std::max(leftEnd, x + 1);
        for (int x = p2[size_t(r)]; x < W; ++x)
            if (darkAt(image, r, x)) {
                rightStart = std::min(rightStart, x);
                break;
            }
    }
    for (int r = 0; r < R; ++r) {
        p1[size_t(r)] = std::min(p1[size_t(r)], leftEnd);
        p2[size_t(r)] = std::max(p2[size_t(r)], rightStart);
        firstPath[r] = p1[size_t(r)];
        secondPath[r] = p2[size_t(r)];
    }
    *leftEdge = *std::max_element(p1.begin(), p1.end());
    *rightEdge = *std::min_element(p2.begin(), p2.end());
    return 1;
}

int vek_al_grey_row_cost(const uint8_t* grey, int first, int end, const int* above, int* best, int8_t* directions)
{
    if (first >= end)
        return -1;
    auto value = [&](int j, int from) -> long long { return above[j + from]; };
    for (int j = first; j < end; ++j) {
        long long b = 0;
        choose(j, first, end, value, &b, &directions[j]);
        best[j] = std::max(int(b), 255 - grey[j]);
    }
    return 0;
}

int vek_al_grey_cost(const VekError* error, const uint8_t* grey, int rows, int width, int* level)
{
    std::vector<int> costs;
    std::vector<int8_t> directions;
    try {
        if (rows <= 0 || width <= 0 || !grey)
            throw std::bad_alloc();
        costs.assign(size_t(rows + 1) * size_t(width), 0);
        directions.assign(size_t(rows) * size_t(width), 0);
    } catch (const std::bad_alloc&) {
        return no_memory(error);
    }
    for (int r = 0; r < rows; ++r)
        vek_al_grey_row_cost(grey + size_t(r) * size_t(width), 0, width, costs.data() + size_t(r) * size_t(width),
                             costs.data() + size_t(r + 1) * size_t(width), directions.data() + size_t(r) * size_t(width));
    const int* last = costs.data() + size_t(rows) * size_t(width);
    *level = 255 - *std::min_element(last, last + width);
    return 0;
}

int vek_al_sgcost_break(const VekError* error, const uint8_t* grey, int rows, int width, int* cost)
{
    std::vector<long long> previous, current;
    try {
        if (rows <= 0 || width <= 0 || !grey)
            throw std::bad_alloc();
        previous.assign(size_t(width), 0);
        current.assign(size_t(width), 0);
    } catch (const std::bad_alloc&) {
        return no_memory(error);
    }
    for (int r = 0; r < rows; ++r) {
        const uint8_t* g = grey + size_t(r) * size_t(width);
        for (int j = 0; j < width; ++j) {
            long long best = previous[size_t(j)];
            if (j > 0)
                best = std::min(best, previous[size_t(j - 1)] + (255 - g[j - 1]));
            if (j + 1 < width)
                best = std::min(best, previous[size_t(j + 1)] + (255 - g[j + 1]));
            current[size_t(j)] = (255 - g[j]) + best;
        }
        previous.swap(current);
    }
    *cost = clampCost(*std::min_element(previous.begin(), previous.end()));
    return 0;
}
