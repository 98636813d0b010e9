// Skew estimation: every qualifying box adds its width over its rows (shrunk by three rows at
// each end) into one row profile per candidate skew, shifted by the candidate's slope at the
// box's centre column; the sharpest profile (largest sum of squares) names the skew. A coarse
// pass over steps of 4 is refined by a pass over the three values on either side.
#include "sg_skew.h"

#include "graphics.h"
#include "sg_base.h"

#include <array>
#include <cstdlib>
#include <new>

namespace {

constexpr int MIN_OUTLINES = 16;   // a box with fewer outlines is a speck or a rule
constexpr int MIN_HEIGHT = 7;      // lower boxes are dots and dashes
constexpr int SHRINK = 3;          // rows dropped at each end of a box
constexpr int COARSE_STEP = 4;
constexpr int FINE_REACH = 3;

constexpr std::array<int, 33> coarse_candidates()
{
    std::array<int, 33> c{};
    int n = 0;
    for (int v = 0; v <= SG_SKEW_LARGEST; v += COARSE_STEP)
        c[size_t(n++)] = v;
    for (int v = -COARSE_STEP; v >= -SG_SKEW_LARGEST; v -= COARSE_STEP)
        c[size_t(n++)] = v;
    return c;
}
constexpr std::array<int, 33> COARSE = coarse_candidates();
static_assert(COARSE[16] == SG_SKEW_LARGEST && COARSE[32] == -SG_SKEW_LARGEST);

std::array<int, 2 * FINE_REACH + 1> fine_candidates(int g)
{
    return {g, g + 1, g + 2, g + 3, g - 1, g - 2, g - 3};
}

int largest_box(const stt_param* param)
{
    const int b = sg::settings(param).box_height_limit;
    return b > 0 ? b : std::min(400, sg::at_dpi(200, sg::resolution(param)));
}

bool qualifies(const stt_cbox& b, int B)
{
    const int w = b.x1 - b.x0, h = b.y1 - b.y0;
    return b.perimeter > MIN_OUTLINES && b.kind == 0 && w < B && h >= MIN_HEIGHT && h < B;
}

// One profile pass; `rows_axis` true sums over rows (skew0), false over columns (skew1).
int profile(bool rows_axis, int B, int n, const int* candidates, const CBoxList& boxes, int x0, int x1, int y0, int y1,
            int* best, double* score)
{
    int m = 0;
    for (int k = 0; k < n; ++k)
        m = std::max(m, std::abs(candidates[k]));
    const int along = rows_axis ? x1 - x0 : y1 - y0, across = rows_axis ? y1 - y0 : x1 - x0;
    const int margin = int(int64_t(m) * along / SG_SKEW_UNIT);
    const int size = across + 2 * margin;
    if (size <= 0 || n <= 0)
        return -1;
    std::vector<std::vector<int32_t>> sums;
    try {
        sums.assign(size_t(n), std::vector<int32_t>(size_t(size), 0));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int b : sg::members(boxes)) {
        const stt_cbox& X = boxes[b];
        if (!qualifies(X, B))
            continue;
        const int centre = rows_axis ? ((X.x0 - x0) + (X.x1 - x0)) / 2 : ((X.y0 - y0) + (X.y1 - y0)) / 2;
        const int lo = rows_axis ? X.y0 - y0 : X.x0 - x0, hi = rows_axis ? X.y1 - y0 : X.x1 - x0;
        const int weight = rows_axis ? X.x1 - X.x0 : X.y1 - X.y0;
        for (int k = 0; k < n; ++k) {
            const int shift = int(int64_t(centre) * candidates[k] / SG_SKEW_UNIT);
            const int from = std::max(0, margin + shift + lo + SHRINK), to = std::min(size, margin + shift + hi - SHRINK);
            int32_t* row = sums[size_t(k)].data();
            for (int r = from; r < to; ++r)
                row[r] += weight;
        }
    }
    *best = candidates[0];
    *score = -1;
    for (int k = 0; k < n; ++k) {
        double s = 0;
        for (int32_t v : sums[size_t(k)])
            s += double(v) * double(v);
        if (s > *score)
            *score = s, *best = candidates[k];
    }
    return 0;
}

// Coarse then fine; the fine best and its score.
int estimate(bool rows_axis, int B, const CBoxList& boxes, int x0, int x1, int y0, int y1, int* best, double* score)
{
    int coarse = 0;
    if (profile(rows_axis, B, int(COARSE.size()), COARSE.data(), boxes, x0, x1, y0, y1, &coarse, score) < 0)
        return -1;
    const auto fine = fine_candidates(coarse);
    return profile(rows_axis, B, int(fine.size()), fine.data(), boxes, x0, x1, y0, y1, best, score);
}

} // namespace

int vek_sg_skew_max() { return SG_SKEW_UNIT; }

int vek_sg_skew0(int B, int n, const int* candidates, const CBoxList& boxes, int x0, int x1, int y0, int y1, int* best,
                 double* score)
{
    return profile(true, B, n, candidates, boxes, x0, x1, y0, y1, best, score);
}

int vek_sg_skew1(int B, int n, const int* candidates, const CBoxList& boxes, int x0, int x1, int y0, int y1, int* best,
                 double* score)
{
    return profile(false, B, n, candidates, boxes, x0, x1, y0, y1, best, score);
}

int vek_sg_skew(stt_param* param, CBoxList& boxes, int x0, int x1, int y0, int y1, int* skew)
{
    *skew = 0;
    int best = 0;
    double score = 0;
    if (estimate(true, largest_box(param), boxes, x0, x1, y0, y1, &best, &score) < 0)
        return -1;
    *skew = best;
    return 0;
}

int vek_sg_skew_orient(stt_param* param, CBoxList& boxes, int x0, int x1, int y0, int y1)
{
    const int B = largest_box(param);
    int best = 0;
    double rows = 0, columns = 0;
    if (estimate(true, B, boxes, x0, x1, y0, y1, &best, &rows) < 0 ||
        estimate(false, B, boxes, x0, x1, y0, y1, &best, &columns) < 0)
        return -1;
    return double(x1 - x0) * columns * 2 > double(y1 - y0) * rows * 3 ? 1 : 0;
}
