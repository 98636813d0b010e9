// The slant of a coded line, from the cores of its candidates' boxes, and the two shears that
// put the boxes upright and back. A skew s (1/512 row per column) means the line rises s/512
// rows for each column to the right.
#include "fixedpitch.h"
#include "zuk_internal.h"

#include <vector>

using namespace zuk;

namespace
{

constexpr int SKEW_UNIT = 512;
constexpr int MAX_SLOPE = 64; // a slope of at most 1/8
constexpr int CORE_MARGIN = 12; // rows left out at each end of a box
constexpr int SLOPE_COUNT = 2 * MAX_SLOPE + 1;

// 0, 1, ..., 64, -1, ..., -64: on equal scores the earlier slope wins.
int slopeAt(int i) { return i <= MAX_SLOPE ? i : MAX_SLOPE - i; }

struct Shear {
    int G = 0, F = 0;
    Shear(int s, int rows, int bytesPerRow)
    {
        if (s > 0)
            G = (rows * s + SKEW_UNIT - 1) / SKEW_UNIT;
        else if (s < 0)
            F = (s * (8 * bytesPerRow - (rows * s - (SKEW_UNIT - 1)) / SKEW_UNIT) - (SKEW_UNIT - 1)) / SKEW_UNIT;
    }
};

} // namespace

int vek_zuk_skew_max() { return SKEW_UNIT; }

int vek_zuk_skew_corr(int skew, int column) { return skew * column / SKEW_UNIT; }

int vek_zuk_skew(const VekError* error, int rows, int width, stt_lobjects* pool, int* skew)
{
    *skew = 0;
    const int bpr = (width + 7) / 8;
    const int64_t markBytes = int64_t(rows) * bpr;
    const int64_t bins = int64_t(rows) + 2 * (width / 8);
    HookBuffer marks(markBytes);
    if (rows <= 0 || width <= 0 || !marks || bins <= 0) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    std::vector<int> histogram;
    try {
        histogram.assign(size_t(bins) * SLOPE_COUNT, 0);
    } catch (const std::bad_alloc&) {
        noMemory(error, MSG_BUFFER);
        return -1;
    }
    // The vertical cores of the boxes taller than 24 rows, one mark column per candidate.
    for (int i = pool ? pool->first : -1; i >= 0; i = nextOf(pool, i)) {
        const stt_tcand& c = candidate(pool, i);
        if (!(c.y1 + CORE_MARGIN < c.y2 - CORE_MARGIN))
            continue;
        const int column = (c.x1 + c.x2) / 2;
        if (column < 0 || column >= width)
            continue;
        for (int y = std::max(0, c.y1 + CORE_MARGIN); y <= std::min(rows - 1, c.y2 - CORE_MARGIN - 1); ++y)
            setBit(marks.get(), bpr, column, y);
    }
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < width; ++k) {
            if (!bit(marks.get(), bpr, k, j))
                continue;
            for (int s = 0; s < SLOPE_COUNT; ++s)
                ++histogram[size_t(s) * size_t(bins) + size_t(j + slopeAt(s) * k / SKEW_UNIT + width / 8)];
        }
    double best = 0;
    for (int s = 0; s < SLOPE_COUNT; ++s) {
        double sum = 0;
        for (int64_t b = 0; b < bins; ++b) {
            const double v = histogram[size_t(s) * size_t(bins) + size_t(b)];
            sum += v * v;
        }
        if (sum > best) {
            best = sum;
            *skew = slopeAt(s);
        }
    }
    return 0;
}

int vek_zuk_deskew_chars(int skew, int rows, int bytesPerRow, stt_lobjects* pool)
{
    if (skew == 0 || !pool)
        return 0;
    const Shear shear(skew, rows, bytesPerRow);
    for (int i = pool->first; i >= 0; i = nextOf(pool, i)) {
        stt_tcand& c = candidate(pool, i);
        const int v = shear.G - skew * ((c.y1 + c.y2) / 2) / SKEW_UNIT;
        c.x1 = int16_t(c.x1 + v);
        c.x2 = int16_t(c.x2 + v);
        const int w = skew * ((c.x1 + c.x2) / 2) / SKEW_UNIT - shear.F;
        c.y1 = int16_t(c.y1 + w);
        c.y2 = int16_t(c.y2 + w);
    }
    return 0;
}

int vek_zuk_reskew_chars(int skew, int rows, int bytesPerRow, stt_lobjects* pool)
{
    if (skew == 0 || !pool)
        return 0;
    const Shear shear(skew, rows, bytesPerRow);
    for (int i = pool->first; i >= 0; i = nextOf(pool, i)) {
        stt_tcand& c = candidate(pool, i);
        const int w = skew * ((c.x1 + c.x2) / 2) / SKEW_UNIT - shear.F;
        c.y1 = int16_t(c.y1 - w);
        c.y2 = int16_t(c.y2 - w);
        const int v = shear.G - skew * ((c.y1 + c.y2) / 2) / SKEW_UNIT;
        c.x1 = int16_t(c.x1 - v);
        c.x2 = int16_t(c.x2 - v);
    }
    return 0;
}
