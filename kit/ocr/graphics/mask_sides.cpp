// Pruning of candidate masks against a reference mask, and the horizontal sides of the black
// regions of a mask with the links that chain them into outlines.
#include "masks.h"

#include "gr_internal.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

using Runs = std::vector<int>; // start, end pairs

// Black runs of a row inside [x0, x1).
void black_runs(const uint8_t* row, int x0, int x1, Runs& out)
{
    out.clear();
    int x = x0;
    while (x < x1) {
        if (!(x & 7) && row[x >> 3] == 0) {
            x += 8;
            continue;
        }
        if (!gr::pixel(row, x)) {
            ++x;
            continue;
        }
        const int s = x;
        while (x < x1 && gr::pixel(row, x))
            ++x;
        out.push_back(s);
        out.push_back(x);
    }
}

void xor_rows(const uint8_t* a, const uint8_t* b, int x0, int x1, uint8_t* out)
{
    for (int k = x0 >> 3; k < (x1 + 7) >> 3; ++k)
        out[k] = uint8_t(a[k] ^ b[k]);
}

bool column_has_black(const uint8_t* m, int bpl, int x, int r0, int r1)
{
    for (int y = r0; y < r1; ++y)
        if (gr::pixel(m + size_t(y) * bpl, x))
            return true;
    return false;
}

void clear_column(uint8_t* m, int bpl, int x, int r0, int r1)
{
    for (int y = r0; y < r1; ++y)
        gr::clear_pixel(m + size_t(y) * bpl, x);
}

bool valid(const uint8_t* A, const uint8_t* B, int bpl, int x0, int x1, int y0)
{
    return A && B && bpl > 0 && x0 >= 0 && y0 >= 0 && x1 <= 8 * bpl;
}

// Row pass: runs of `line` tested on B's row y and cleared in A's row y.
void prune_runs(uint8_t* A, const uint8_t* B, int bpl, int y, const Runs& runs)
{
    uint8_t* a = A + size_t(y) * bpl;
    const uint8_t* b = B + size_t(y) * bpl;
    for (size_t i = 0; i + 1 < runs.size(); i += 2)
        if (gr::count_black(b, runs[i], runs[i + 1]) == 0)
            gr::fill_span(a, runs[i], runs[i + 1], false);
}

// Column pass over column x: stretches begin where A is black at x and `starts(y)` holds, and
// end at the next white row; stretches still open at y1 are not tested.
template <class Starts>
void prune_column(uint8_t* A, const uint8_t* B, int bpl, int x, int y0, int y1, Starts starts)
{
    int y = y0;
    while (y < y1) {
        if (!gr::pixel(A + size_t(y) * bpl, x) || !starts(y)) {
            ++y;
            continue;
        }
        int e = y;
        while (e < y1 && gr::pixel(A + size_t(e) * bpl, x))
            ++e;
        if (e < y1 && !column_has_black(B, bpl, x, y, e))
            clear_column(A, bpl, x, y, e);
        y = e;
    }
}

} // namespace

int vek_gr_fill(VekError*, const stt_param*, uint8_t* bitmap, int bpl, int x0, int x1, int y0, int y1)
{
    if (!bitmap || x0 >= x1 || y0 >= y1)
        return 0;
    x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(x1, 8 * bpl);
    for (int y = y0; y < y1; ++y)
        gr::fill_span(bitmap + size_t(y) * bpl, x0, x1, true);
    return 0;
}

int vek_gr_smooth(VekError* e, uint8_t* A, const uint8_t* B, int bpl, int x0, int x1, int y0, int y1)
{
    if (!valid(A, B, bpl, x0, x1, y0))
        return -1;
    if (x0 >= x1 || y0 >= y1)
        return 0;
    try {
        Runs runs;
        runs.reserve(size_t(16 * bpl + 1));
        std::vector<uint8_t> work(static_cast<size_t>(bpl));
        for (int y = y0; y < y1; ++y) {
            black_runs(A + size_t(y) * bpl, x0, x1, runs);
            prune_runs(A, B, bpl, y, runs);
        }
        std::vector<int> state(size_t(x1 - x0), -1);
        black_runs(A + size_t(y0) * bpl, x0, x1, runs);
        for (size_t i = 0; i + 1 < runs.size(); i += 2)
            for (int x = runs[i]; x < runs[i + 1]; ++x)
                state[size_t(x - x0)] = y0;
        for (int y = y0 + 1; y < y1; ++y) {
            xor_rows(A + size_t(y - 1) * bpl, A + size_t(y) * bpl, x0, x1, work.data());
            black_runs(work.data(), x0, x1, runs);
            for (size_t i = 0; i + 1 < runs.size(); i += 2)
                for (int x = runs[i]; x < runs[i + 1]; ++x) {
                    int& s = state[size_t(x - x0)];
                    if (s < 0) {
                        s = y;
                        continue;
                    }
                    if (!column_has_black(B, bpl, x, s, y))
                        clear_column(A, bpl, x, s, y);
                    s = -1;
                }
        }
        black_runs(A + size_t(y1 - 1) * bpl, x0, x1, runs);
        for (size_t i = 0; i + 1 < runs.size(); i += 2)
            for (int x = runs[i]; x < runs[i + 1]; ++x) {
                const int s = state[size_t(x - x0)];
                if (s >= 0 && !column_has_black(B, bpl, x, s, y1))
                    clear_column(A, bpl, x, s, y1);
            }
        return 0;
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
}

int vek_gr_smooth2(VekError* e, uint8_t* A, const uint8_t* B, int bpl, int x0, int x1, int y0, int y1)
{
    if (!valid(A, B, bpl, x0, x1, y0))
        return -1;
    if (x0 >= x1 || y0 >= y1)
        return 0;
    try {
        Runs runs;
        runs.reserve(size_t(8 * bpl + 1));
        std::vector<uint8_t> work(static_cast<size_t>(bpl));
        auto row = [&](int y) { return A + size_t(y) * bpl; };
        // Passes 1 and 2: from the top.
        black_runs(row(y0), x0, x1, runs);
        prune_runs(A, B, bpl, y0, runs);
        for (int y = y0 + 1; y < y1; ++y) {
            xor_rows(row(y - 1), row(y), x0, x1, work.data());
            black_runs(work.data(), x0, x1, runs);
            prune_runs(A, B, bpl, y, runs);
        }
        // Passes 3 and 4: from the bottom.
        black_runs(row(y1 - 1), x0, x1, runs);
        prune_runs(A, B, bpl, y1 - 1, runs);
        for (int y = y1 - 2; y >= y0; --y) {
            xor_rows(row(y + 1), row(y), x0, x1, work.data());
            black_runs(work.data(), x0, x1, runs);
            prune_runs(A, B, bpl, y, runs);
        }
        // Passes 5 to 8: from the left and from the right.
        auto any = [](int) { return true; };
        prune_column(A, B, bpl, x0, y0, y1, any);
        for (int x = x0 + 1; x < x1; ++x)
            prune_column(A, B, bpl, x, y0, y1, [&](int y) { return !gr::pixel(row(y), x - 1); });
        prune_column(A, B, bpl, x1 - 1, y0, y1, any);
        for (int x = x1 - 2; x >= x0; --x)
            prune_column(A, B, bpl, x, y0, y1, [&](int y) { return !gr::pixel(row(y), x + 1); });
        return 0;
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
}

int vek_gr_hside(VekError* e, int F, const uint8_t* mask, int bpl, int x0, int x1, int y0, int y1, GhsideList& out)
{
    if (!mask || bpl <= 0 || x0 < 0 || y0 < 0 || x1 > 8 * bpl)
        return -1;
    if (x0 >= x1 || y0 >= y1)
        return 0;
    std::vector<int> added;
    auto add = [&](int s, int t, int y, int bottom) {
        const int i = out.insert(-2);
        if (i < 0)
            return false;
        ghside& g = out[i];
        g = ghside{};
        g.x_left = int16_t(F * s), g.x_right = int16_t(F * t), g.y = int16_t(F * y), g.bottom = int16_t(bottom);
        try {
            added.push_back(i);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    };
    try {
        Runs runs;
        runs.reserve(size_t(8 * bpl + 1));
        std::vector<uint8_t> work(static_cast<size_t>(bpl));
        black_runs(mask + size_t(y0) * bpl, x0, x1, runs);
        for (size_t i = 0; i + 1 < runs.size(); i += 2)
            if (!add(runs[i], runs[i + 1], y0, 0))
                return gr::no_memory(e, gr::LOC_ELEMENT);
        for (int y = y0 + 1; y < y1; ++y) {
            const uint8_t* r = mask + size_t(y) * bpl;
            xor_rows(r - bpl, r, x0, x1, work.data());
            black_runs(work.data(), x0, x1, runs);
            for (size_t i = 0; i + 1 < runs.size(); i += 2)
                if (!add(runs[i], runs[i + 1], y, gr::pixel(r, runs[i]) ? 0 : 1))
                    return gr::no_memory(e, gr::LOC_ELEMENT);
        }
        black_runs(mask + size_t(y1 - 1) * bpl, x0, x1, runs);
        for (size_t i = 0; i + 1 < runs.size(); i += 2)
            if (!add(runs[i], runs[i + 1], y1, 1))
                return gr::no_memory(e, gr::LOC_ELEMENT);
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
    // Each end is linked to the first later side that ends or starts at the same x.
    for (size_t k = 0; k < added.size(); ++k) {
        ghside& z = out[added[k]];
        for (int end = 0; end < 2; ++end) {
            int32_t& link = end == 0 ? z.left_link : z.right_link;
            const int16_t x = end == 0 ? z.x_left : z.x_right;
            if (link != -1)
                continue;
            for (size_t j = k + 1; j < added.size(); ++j) {
                ghside& q = out[added[j]];
                if (q.x_left == x) {
                    link = added[j], q.left_link = added[k];
                    break;
                }
                if (q.x_right == x) {
                    link = added[j], q.right_link = added[k];
                    break;
                }
            }
        }
    }
    return 0;
}

int vek_gr_hside_outline(GhsideList& sides, int z, int mark, std::vector<gr_outline_side>& out)
{
    ghside* start = sides.get(z);
    if (!start)
        return -1;
    try {
        out.clear();
        out.push_back({start->x_right, start->x_left, start->y});
        start->mark = mark;
        int x = start->x_left;
        int next = start->left_link;
        for (int guard = sides.slots(); next != z; --guard) {
            ghside* q = sides.get(next);
            if (!q || guard <= 0)
                return -1;
            q->mark = mark;
            if (q->x_right == x) {
                out.push_back({x, q->x_left, q->y});
                x = q->x_left;
                next = q->left_link;
            } else if (q->x_left == x) {
                out.push_back({x, q->x_right, q->y});
                x = q->x_right;
                next = q->right_link;
            } else {
                return -1;
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
