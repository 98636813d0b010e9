// QR Code symbols of a grey picture at any angle and in perspective. Each busy region is cut
// out and binarized; finder patterns are found where a line through a dark square crosses
// dark, light, dark, light, dark in the proportions 1:1:3:1:1 (true of every line through the
// centre of nested squares, whatever the turn), checked across and along both diagonals;
// three finders at the corners of a right angle make a symbol, whose alignment pattern (or
// the parallelogram of the finders) completes the perspective map the modules are read with.
#include "grey_search.h"
#include "perspective.h"
#include "qr_decode.h"

#include "image/wide_paths.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qbc {
namespace {

// Proportions of a finder's crossing: each one-module run within this share of a module of
// its ideal length, the centre run within kCentreSlack modules of three.
constexpr double kRunSlack = 0.7;
constexpr double kCentreSlack = 1.5;
constexpr int kMaxFinders = 40;
constexpr int kMaxTriads = 8;
// Rows of a region looked at for finders on the grey levels: every second one.
constexpr int kGreyFinderRows = 2;
// Finders of one symbol: modules alike within this ratio, the corner within kCornerDegrees of
// a right angle, the two sides alike within kSideRatio.
constexpr double kModuleRatio = 1.6;
constexpr double kCornerDegrees = 30.0;
constexpr double kSideRatio = 1.6;
// A symbol seen at a steep angle: the finder nearest the camera has modules up to
// kSteepModuleRatio times the farthest one's, and both sides, measured in their own finders'
// modules, still hold the same number of modules (within kSteepSideRatio: a finder's module,
// taken from its shortest crossing, is off by up to a third when seen that steeply).
constexpr double kSteepModuleRatio = 2.6;
constexpr double kSteepSideRatio = 1.4;
constexpr double kSteepCornerDegrees = 40.0;
// A region whose edges nearly all face one way holds bars, not modules.
constexpr double kMaxCoherence = 0.8;
// Paper kept around a region in the crop, in pixels.
constexpr int kCropMargin = 24;
constexpr int kFinderModules = 7;

struct Finder {
    double x = 0, y = 0, module = 0;
    int votes = 0;
};

bool black(const BitView& v, int x, int y)
{
    return v.black(x, y);
}

// A crossing joins the finder it falls on (a running mean of the crossings), or starts one.
void add_finder(std::vector<Finder>& finders, const Finder& f)
{
    auto near = std::find_if(finders.begin(), finders.end(), [&](const Finder& g) {
        return std::hypot(g.x - f.x, g.y - f.y) < 2 * std::max(g.module, f.module) + 1;
    });
    if (near == finders.end()) {
        if (int(finders.size()) < 4 * kMaxFinders)
            finders.push_back(f);
        return;
    }
    const double w = near->votes;
    near->x = (near->x * w + f.x) / (w + 1), near->y = (near->y * w + f.y) / (w + 1);
    near->module = (near->module * w + f.module) / (w + 1);
    near->votes++;
}

// Runs from (x, y) along (dx, dy): the centre dark run, then light and dark outwards on each
// side. Returns the total length in steps and the centre's offset along the line (steps), or
// false when the proportions are not a finder's (or an alignment pattern's when `alignment`).
bool cross_check(const BitView& v, int x, int y, int dx, int dy, int limit, double* total, double* offset,
                 bool alignment = false)
{
    if (!black(v, x, y))
        return false;
    int runs[2][3] = {};
    for (int side = 0; side < 2; ++side) {
        const int sx = side ? dx : -dx, sy = side ? dy : -dy;
        int px = x, py = y;
        for (int r = 0; r < 3; ++r) {
            const bool want = r != 1;
            int n = 0;
            while (px >= 0 && py >= 0 && px < v.width && py < v.height && black(v, px, py) == want && n <= limit) {
                ++n;
                px += sx, py += sy;
            }
            if (n == 0 || n > limit)
                return false;
            runs[side][r] = n;
            if (alignment && r == 1)
                break; // an alignment pattern: centre and its light ring
        }
    }
    const double centre = runs[0][0] + runs[1][0] - 1;
    if (alignment) {
        const double m = (centre + runs[0][1] + runs[1][1]) / 3;
        for (double r : {centre, double(runs[0][1]), double(runs[1][1])})
            if (std::fabs(r - m) > kRunSlack * m)
                return false;
        *total = 3 * m;
    } else {
        const double t = centre + runs[0][1] + runs[0][2] + runs[1][1] + runs[1][2];
        const double m = t / kFinderModules;
        for (int side = 0; side < 2; ++side)
            for (int r = 1; r < 3; ++r)
                if (std::fabs(runs[side][r] - m) > kRunSlack * m)
                    return false;
        if (std::fabs(centre - 3 * m) > kCentreSlack * m)
            return false;
        *total = t;
    }
    *offset = (runs[1][0] - runs[0][0]) / 2.0;
    return true;
}

// A finder candidate from a row's dark centre run: checked down the column, refined, checked
// along the row again and along both diagonals.
bool confirm_finder(const BitView& v, double x, int y, double row_total, Finder* f)
{
    const int limit = int(row_total * 2) + 4;
    double tv, ov, th, oh, t1, o1, t2, o2;
    int ix = int(x);
    if (!cross_check(v, ix, y, 0, 1, limit, &tv, &ov))
        return false;
    const int cy = int(std::lround(y + ov));
    if (!cross_check(v, ix, cy, 1, 0, limit, &th, &oh))
        return false;
    ix = int(std::lround(ix + oh));
    if (!cross_check(v, ix, cy, 1, 1, limit, &t1, &o1) || !cross_check(v, ix, cy, 1, -1, limit, &t2, &o2))
        return false;
    const double diag = std::sqrt(2.0);
    // Along any line through the centre the pattern stretches by the line's angle to the
    // symbol's sides: the shortest of the four crossings is the nearest to square.
    const double shortest = std::min({th, tv, t1 * diag, t2 * diag});
    const double longest = std::max({th, tv, t1 * diag, t2 * diag});
    if (longest > 1.9 * shortest)
        return false;
    f->x = ix + 0.5, f->y = cy + 0.5;
    f->module = shortest / kFinderModules;
    f->votes = 1;
    return true;
}

// The length of the run of colour `dark` from x on a row of bits (first pixel in the high bit):
// a byte at a time where the colour holds.
int run_from(const uint8_t* row, int x, int width, bool dark)
{
    const int start = x;
    const unsigned fill = dark ? 0xFF : 0x00;
    while (x < width) {
        const int o = x & 7;
        const unsigned changes = ((row[x >> 3] ^ fill) << o) & 0xFF; // the pixel at x in bit 7
        if (changes) {
            x += __builtin_clz(changes) - 24;
            break;
        }
        x += 8 - o;
    }
    return std::min(x, width) - start;
}

std::vector<Finder> find_finders(const BitView& v)
{
    std::vector<Finder> finders;
    std::vector<int> runs;
    for (int y = 0; y < v.height; ++y) {
        runs.clear();
        int x = 0;
        const uint8_t* row = v.pixels + size_t(y) * size_t(v.stride);
        // leading light run (may be empty), then alternating
        while (x < v.width) {
            const bool c = (row[x >> 3] >> (7 - (x & 7))) & 1;
            const int n = run_from(row, x, v.width, c);
            x += n;
            if (runs.empty() && c)
                runs.push_back(0);
            runs.push_back(n);
        }
        // runs[i] dark for odd i
        int start = runs[0];
        for (size_t i = 1; i + 4 < runs.size(); i += 2) {
            const int b1 = runs[i], w1 = runs[i + 1], b2 = runs[i + 2], w2 = runs[i + 3], b3 = runs[i + 4];
            const double t = b1 + w1 + b2 + w2 + b3, m = t / kFinderModules;
            if (std::fabs(b1 - m) <= kRunSlack * m && std::fabs(w1 - m) <= kRunSlack * m &&
                std::fabs(w2 - m) <= kRunSlack * m && std::fabs(b3 - m) <= kRunSlack * m &&
                std::fabs(b2 - 3 * m) <= kCentreSlack * m) {
                const double cx = start + b1 + w1 + b2 / 2.0;
                Finder f;
                if (confirm_finder(v, cx, y, t, &f)) {
                    add_finder(finders, f);
                }
            }
            start += runs[i] + runs[i + 1];
        }
    }
    finders.erase(std::remove_if(finders.begin(), finders.end(), [](const Finder& f) { return f.votes < 2; }),
                  finders.end());
    std::sort(finders.begin(), finders.end(), [](const Finder& a, const Finder& b) { return a.votes > b.votes; });
    if (finders.size() > size_t(kMaxFinders))
        finders.resize(size_t(kMaxFinders));
    return finders;
}

struct Triad {
    Finder tl, tr, bl;
    double score;
};

// Three finders at the corners of a symbol, the upper left one at the right angle.
std::vector<Triad> find_triads(const std::vector<Finder>& f)
{
    std::vector<Triad> all;
    const int n = int(f.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                if (j == i || k == i)
                    continue;
                const Finder &a = f[size_t(i)], &b = f[size_t(j)], &c = f[size_t(k)];
                const double mods[] = {a.module, b.module, c.module};
                const double module_ratio = *std::max_element(mods, mods + 3) / *std::min_element(mods, mods + 3);
                if (module_ratio > kSteepModuleRatio)
                    continue;
                const bool steep = module_ratio > kModuleRatio;
                const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
                const double lb = std::hypot(bx, by), lc = std::hypot(cx, cy);
                // sides in modules, each of its own two finders
                const double mb = lb / ((a.module + b.module) / 2), mc = lc / ((a.module + c.module) / 2);
                const double m = (a.module + b.module + c.module) / 3;
                if (steep ? (mb < 12 || mc < 12 || mb > 180 || mc > 180)
                          : (lb < 12 * m || lc < 12 * m || lb > 180 * m || lc > 180 * m))
                    continue;
                if (steep ? std::max(mb, mc) > kSteepSideRatio * std::min(mb, mc)
                          : std::max(lb, lc) > kSideRatio * std::min(lb, lc))
                    continue;
                const double cosine = (bx * cx + by * cy) / (lb * lc);
                const double degrees = std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / M_PI;
                if (std::fabs(degrees - 90) > (steep ? kSteepCornerDegrees : kCornerDegrees))
                    continue;
                Triad t;
                t.tl = a;
                // On the picture (y down) the upper right finder lies clockwise of the lower left.
                if (bx * cy - by * cx > 0)
                    t.tr = b, t.bl = c;
                else
                    t.tr = c, t.bl = b;
                t.score = std::fabs(degrees - 90) / kCornerDegrees + std::fabs(lb - lc) / std::max(lb, lc) +
                          (steep ? 1.0 : 0.0); // square views first
                all.push_back(t);
            }
    std::sort(all.begin(), all.end(), [](const Triad& a, const Triad& b) { return a.score < b.score; });
    return all;
}

// The alignment pattern nearest to (px, py) within `radius`, false when none is there.
bool find_alignment(const BitView& v, double px, double py, double module, double radius, Point2* out)
{
    double best = 1e18;
    const int limit = int(module * 3) + 3;
    const int y0 = std::max(0, int(py - radius)), y1 = std::min(v.height - 1, int(py + radius));
    const int x0 = std::max(0, int(px - radius)), x1 = std::min(v.width - 1, int(px + radius));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (!black(v, x, y) || (x > 0 && black(v, x - 1, y)))
                continue; // one try per dark run: from its left end
            int run = 0;
            while (x + run <= x1 && black(v, x + run, y))
                ++run;
            if (run > limit || run < std::max(1.0, 0.4 * module))
                continue;
            const int cx = x + run / 2;
            double th, oh, tv, ov;
            if (!cross_check(v, cx, y, 1, 0, limit, &th, &oh, true) || !cross_check(v, cx, y, 0, 1, limit, &tv, &ov, true))
                continue;
            if (th > 3 * module * 1.8 || tv > 3 * module * 1.8 || th < 3 * module * 0.5 || tv < 3 * module * 0.5)
                continue;
            const double ax = cx + oh + 0.5, ay = y + ov + 0.5;
            const double d = std::hypot(ax - px, ay - py);
            if (d < best && d <= radius)
                best = d, *out = {ax, ay};
        }
    return best < 1e17;
}

// The modules every symbol of a version shares, with their colours: the three finders and
// their light separators, the timing patterns, the alignment patterns.
struct FixedModule {
    int col, row;
    bool dark;
};

// The grey level at map(xs[i], ys[i]) of each point, as GreyView::sample(X - 0.5, Y - 0.5)
// gives it at the mapped point (X, Y).
void sample_mapped_plain(const GreyView& g, const Perspective& map, const double* xs, const double* ys, int count,
                         float* out)
{
    for (int i = 0; i < count; ++i) {
        const Point2 p = map.map(xs[i], ys[i]);
        out[i] = g.sample(p.x - 0.5, p.y - 0.5);
    }
}

#if defined(__x86_64__)
// The same four points at a time: the same operations in the same order (no fused multiply and
// add), so the same levels. A group with a point near the picture's edge, or whose pixels
// read as four bytes could run past the picture's end, is read point by point.
__attribute__((target("avx2"))) void sample_mapped_avx2(const GreyView& g, const Perspective& map, const double* xs,
                                                        const double* ys, int count, float* out)
{
    const std::array<double, 9>& h = map.coefficients();
    const __m256d h0 = _mm256_set1_pd(h[0]), h1 = _mm256_set1_pd(h[1]), h2 = _mm256_set1_pd(h[2]);
    const __m256d h3 = _mm256_set1_pd(h[3]), h4 = _mm256_set1_pd(h[4]), h5 = _mm256_set1_pd(h[5]);
    const __m256d h6 = _mm256_set1_pd(h[6]), h7 = _mm256_set1_pd(h[7]), h8 = _mm256_set1_pd(h[8]);
    const __m256d half = _mm256_set1_pd(0.5);
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi32(0xFF), stride = _mm_set1_epi32(g.stride);
    const __m128i last_x = _mm_set1_epi32(g.width - 1), last_y = _mm_set1_epi32(g.height - 1);
    const __m128i wide_x = _mm_set1_epi32(g.width - 3), wide_y = _mm_set1_epi32(g.height - 2);
    const auto* pixels = reinterpret_cast<const int*>(g.pixels);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d x = _mm256_loadu_pd(xs + i), y = _mm256_loadu_pd(ys + i);
        const __m256d w = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(h6, x), _mm256_mul_pd(h7, y)), h8);
        const __m256d px = _mm256_sub_pd(
            _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(h0, x), _mm256_mul_pd(h1, y)), h2), w), half);
        const __m256d py = _mm256_sub_pd(
            _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(h3, x), _mm256_mul_pd(h4, y)), h5), w), half);
        const __m256d fx = _mm256_floor_pd(px), fy = _mm256_floor_pd(py);
        const __m128i ix = _mm256_cvttpd_epi32(fx), iy = _mm256_cvttpd_epi32(fy);
        // Inside as sample() asks (ix >= 0, iy >= 0, ix + 1 < width, iy + 1 < height), and the
        // lower pair's four bytes inside the picture: not on its last row, or clear of its end.
        const __m128i inside = _mm_and_si128(
            _mm_and_si128(_mm_cmpgt_epi32(ix, _mm_sub_epi32(zero, _mm_set1_epi32(1))),
                          _mm_cmpgt_epi32(iy, _mm_sub_epi32(zero, _mm_set1_epi32(1)))),
            _mm_and_si128(_mm_cmplt_epi32(ix, last_x), _mm_cmplt_epi32(iy, last_y)));
        const __m128i clear = _mm_or_si128(_mm_cmplt_epi32(iy, wide_y), _mm_cmplt_epi32(ix, wide_x));
        if (_mm_movemask_epi8(_mm_and_si128(inside, clear)) != 0xFFFF) {
            sample_mapped_plain(g, map, xs + i, ys + i, 4, out + i);
            continue;
        }
        const __m128 ax = _mm256_cvtpd_ps(_mm256_sub_pd(px, fx)), ay = _mm256_cvtpd_ps(_mm256_sub_pd(py, fy));
        const __m128i at = _mm_add_epi32(_mm_mullo_epi32(iy, stride), ix);
        const __m128i upper = _mm_i32gather_epi32(pixels, at, 1);
        const __m128i lower = _mm_i32gather_epi32(pixels, _mm_add_epi32(at, stride), 1);
        const __m128i p00 = _mm_and_si128(upper, low), p01 = _mm_and_si128(_mm_srli_epi32(upper, 8), low);
        const __m128i p10 = _mm_and_si128(lower, low), p11 = _mm_and_si128(_mm_srli_epi32(lower, 8), low);
        const __m128 top = _mm_add_ps(_mm_cvtepi32_ps(p00), _mm_mul_ps(ax, _mm_cvtepi32_ps(_mm_sub_epi32(p01, p00))));
        const __m128 bottom =
            _mm_add_ps(_mm_cvtepi32_ps(p10), _mm_mul_ps(ax, _mm_cvtepi32_ps(_mm_sub_epi32(p11, p10))));
        _mm_storeu_ps(out + i, _mm_add_ps(top, _mm_mul_ps(ay, _mm_sub_ps(bottom, top))));
    }
    sample_mapped_plain(g, map, xs + i, ys + i, count - i, out + i);
}
#endif

void sample_mapped(const GreyView& g, const Perspective& map, const double* xs, const double* ys, int count, float* out)
{
#if defined(__x86_64__)
    // Offsets within the picture fit 31 bits.
    if (common::wide_paths() && int64_t(g.stride) * g.height < (int64_t(1) << 31))
        return sample_mapped_avx2(g, map, xs, ys, count, out);
#endif
    sample_mapped_plain(g, map, xs, ys, count, out);
}

// Modules of an n x n symbol read from the grey levels: each module's level (its centre and
// four points around it) against the middle of the darkest and lightest levels within
// kThresholdReach modules (or, `by_mean`, their mean: blur takes the contrast of a lone
// module, not the balance of dark and light around it), so that glare and shade on one part
// of the symbol do not decide the modules of another. Levels are sampled when first needed:
// a map whose format information does not read costs a few dozen modules, not the symbol.
constexpr int kThresholdReach = 4;
// Shift of the sampling grid, in modules, tried when the fitted grid reads nothing.
constexpr double kModuleShift = 0.3;

class GreyModules {
public:
    GreyModules(const GreyView& g, const Perspective& map, int n, double ox, double oy)
        : g_(g), map_(map), n_(n), ox_(ox), oy_(oy), level_(size_t(n) * size_t(n), -1.0f)
    {
    }
    bool dark(int c, int r, bool by_mean)
    {
        if (!whole_lo_.empty()) {
            const size_t at = size_t(r) * size_t(n_) + size_t(c);
            return level_[at] < (by_mean ? whole_mean_[at] : (whole_lo_[at] + whole_hi_[at]) / 2);
        }
        // The window's rows, each summarised once: a module's neighbours share most of them.
        float lo = 255, hi = 0, sum = 0;
        int count = 0;
        const int i0 = std::max(0, c - kThresholdReach), i1 = std::min(n_ - 1, c + kThresholdReach);
        for (int j = std::max(0, r - kThresholdReach); j <= std::min(n_ - 1, r + kThresholdReach); ++j) {
            const RowStats& s = row_stats(c, j, i0, i1);
            lo = std::min(lo, s.lo), hi = std::max(hi, s.hi), sum += s.sum;
            count += i1 - i0 + 1;
        }
        return level(c, r) < (by_mean ? sum / float(count) : (lo + hi) / 2);
    }

    // The levels of every fixed module at once, those not yet known.
    void fill_levels(const std::vector<FixedModule>& fixed)
    {
        xs_.clear(), ys_.clear(), wanted_.clear();
        for (const FixedModule& f : fixed)
            want(f.col, f.row);
        sample_wanted();
    }

    // Every module's level and window at once, the same values dark() works out one by one:
    // the whole matrix is about to be read.
    void fill_all()
    {
        if (!whole_lo_.empty())
            return;
        xs_.clear(), ys_.clear(), wanted_.clear();
        for (int r = 0; r < n_; ++r)
            for (int c = 0; c < n_; ++c)
                want(c, r);
        sample_wanted();
        // Each row's window around each column (lowest, highest, sum in column order), then
        // the rows of each window in row order: the sums add up as dark() adds them.
        const size_t cells = size_t(n_) * size_t(n_);
        std::vector<float> row_lo(cells), row_hi(cells), row_sum(cells);
        for (int j = 0; j < n_; ++j)
            for (int c = 0; c < n_; ++c) {
                const int i0 = std::max(0, c - kThresholdReach), i1 = std::min(n_ - 1, c + kThresholdReach);
                const float* row = level_.data() + size_t(j) * size_t(n_);
                float lo = 255, hi = 0, sum = 0;
                for (int i = i0; i <= i1; ++i)
                    lo = std::min(lo, row[i]), hi = std::max(hi, row[i]), sum += row[i];
                const size_t at = size_t(j) * size_t(n_) + size_t(c);
                row_lo[at] = lo, row_hi[at] = hi, row_sum[at] = sum;
            }
        whole_lo_.resize(cells), whole_hi_.resize(cells), whole_mean_.resize(cells);
        for (int r = 0; r < n_; ++r)
            for (int c = 0; c < n_; ++c) {
                const int i0 = std::max(0, c - kThresholdReach), i1 = std::min(n_ - 1, c + kThresholdReach);
                float lo = 255, hi = 0, sum = 0;
                int count = 0;
                for (int j = std::max(0, r - kThresholdReach); j <= std::min(n_ - 1, r + kThresholdReach); ++j) {
                    const size_t at = size_t(j) * size_t(n_) + size_t(c);
                    lo = std::min(lo, row_lo[at]), hi = std::max(hi, row_hi[at]), sum += row_sum[at];
                    count += i1 - i0 + 1;
                }
                const size_t at = size_t(r) * size_t(n_) + size_t(c);
                whole_lo_[at] = lo, whole_hi_[at] = hi, whole_mean_[at] = sum / float(count);
            }
    }

private:
    static constexpr double kSpread = 0.2;
    // The five points of a module whose level is not known yet, to be sampled.
    void want(int c, int r)
    {
        static const double kAround[5][2] = {{0, 0}, {-kSpread, -kSpread}, {kSpread, -kSpread}, {-kSpread, kSpread}, {kSpread, kSpread}};
        if (level_[size_t(r) * size_t(n_) + size_t(c)] >= 0)
            return;
        wanted_.push_back(size_t(r) * size_t(n_) + size_t(c));
        for (const auto& d : kAround)
            xs_.push_back(c + 0.5 + ox_ + d[0]), ys_.push_back(r + 0.5 + oy_ + d[1]);
    }
    void sample_wanted()
    {
        samples_.resize(xs_.size());
        sample_mapped(g_, map_, xs_.data(), ys_.data(), int(xs_.size()), samples_.data());
        for (size_t k = 0; k < wanted_.size(); ++k) {
            float sum = 0;
            for (int j = 0; j < 5; ++j)
                sum += samples_[5 * k + size_t(j)];
            level_[wanted_[k]] = sum / 5;
        }
    }

public:
    float level(int c, int r)
    {
        float& v = level_[size_t(r) * size_t(n_) + size_t(c)];
        if (v < 0) {
            float sum = 0;
            for (const auto& d : {std::array<double, 2>{0, 0}, {-kSpread, -kSpread}, {kSpread, -kSpread},
                                  {-kSpread, kSpread}, {kSpread, kSpread}}) {
                const Point2 p = map_.map(c + 0.5 + ox_ + d[0], r + 0.5 + oy_ + d[1]);
                sum += g_.sample(p.x - 0.5, p.y - 0.5);
            }
            v = sum / 5;
        }
        return v;
    }

private:
    struct RowStats {
        float lo = -1, hi = 0, sum = 0;
    };
    // The levels of row j from column i0 to i1, the window around column c.
    const RowStats& row_stats(int c, int j, int i0, int i1)
    {
        if (rows_.empty())
            rows_.resize(size_t(n_) * size_t(n_));
        RowStats& s = rows_[size_t(j) * size_t(n_) + size_t(c)];
        if (s.lo < 0) {
            float lo = 255, hi = 0, sum = 0;
            for (int i = i0; i <= i1; ++i) {
                const float v = level(i, j);
                lo = std::min(lo, v), hi = std::max(hi, v), sum += v;
            }
            s.lo = lo, s.hi = hi, s.sum = sum;
        }
        return s;
    }

    GreyView g_;
    Perspective map_;
    int n_;
    double ox_, oy_;
    std::vector<float> level_;
    std::vector<RowStats> rows_;
    std::vector<double> xs_, ys_;
    std::vector<float> samples_;
    std::vector<size_t> wanted_;
    std::vector<float> whole_lo_, whole_hi_, whole_mean_; // each module's window, by fill_all
};

// Where a ray from a finder's centre along the unit direction (dx, dy) leaves the finder's
// outer dark ring: the third change of colour, each change held for three quarter-pixel steps
// so that a speck does not count. False when it is not about 3.5 modules out.
bool finder_edge(const BitView& v, const Finder& f, double dx, double dy, Point2* out)
{
    constexpr double kStep = 0.25;
    constexpr int kHold = 3;
    bool colour = true; // the centre is dark
    int changes = 0, held = 0;
    double last_same = 0;
    const double limit = 6 * f.module / kStep;
    for (int i = 1; i < limit; ++i) {
        const double x = f.x + i * kStep * dx, y = f.y + i * kStep * dy;
        const bool b = v.black(int(std::floor(x)), int(std::floor(y)));
        if (b == colour) {
            held = 0;
            last_same = i;
            continue;
        }
        if (++held < kHold)
            continue;
        colour = b, held = 0;
        if (++changes == 3) {
            const double at = (last_same + 0.5) * kStep;
            if (at < 2.5 * f.module || at > 5.2 * f.module)
                return false;
            *out = {f.x + at * dx, f.y + at * dy};
            return true;
        }
        last_same = i;
    }
    return false;
}

// The symbol's points found in the crop: the finder centres and the midpoints of their outer
// edges, in module coordinates and in the crop, for an n x n symbol.
void finder_points(const BitView& v, const Triad& t, int n, std::vector<Point2>& src, std::vector<Point2>& dst)
{
    const double lu = std::hypot(t.tr.x - t.tl.x, t.tr.y - t.tl.y), lv = std::hypot(t.bl.x - t.tl.x, t.bl.y - t.tl.y);
    const double ux = (t.tr.x - t.tl.x) / lu, uy = (t.tr.y - t.tl.y) / lu;
    const double vx = (t.bl.x - t.tl.x) / lv, vy = (t.bl.y - t.tl.y) / lv;
    const Finder* finders[3] = {&t.tl, &t.tr, &t.bl};
    const Point2 centres[3] = {{3.5, 3.5}, {n - 3.5, 3.5}, {3.5, n - 3.5}};
    for (int k = 0; k < 3; ++k) {
        const Finder& f = *finders[k];
        src.push_back(centres[k]);
        dst.push_back({f.x, f.y});
        const double rays[4][4] = {{ux, uy, 3.5, 0}, {-ux, -uy, -3.5, 0}, {vx, vy, 0, 3.5}, {-vx, -vy, 0, -3.5}};
        for (const auto& r : rays) {
            Point2 p;
            if (finder_edge(v, f, r[0], r[1], &p)) {
                src.push_back({centres[k].x + r[2], centres[k].y + r[3]});
                dst.push_back(p);
            }
        }
    }
}


std::vector<FixedModule> make_fixed_modules(int version)
{
    const int n = 4 * version + 17;
    std::vector<FixedModule> m;
    const int corners[3][2] = {{0, 0}, {n - 7, 0}, {0, n - 7}};
    for (const auto& c : corners)
        for (int dy = -1; dy <= 7; ++dy)
            for (int dx = -1; dx <= 7; ++dx) {
                const int col = c[0] + dx, row = c[1] + dy;
                if (col < 0 || row < 0 || col >= n || row >= n)
                    continue;
                const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3)); // 4: the separator
                m.push_back({col, row, ring != 2 && ring != 4});
            }
    for (int i = 8; i < n - 8; ++i) {
        m.push_back({i, 6, i % 2 == 0});
        m.push_back({6, i, i % 2 == 0});
    }
    const std::vector<int> centres = qr_alignment_centres(version);
    for (int ay : centres)
        for (int ax : centres) {
            if ((ax < 9 && ay < 9) || (ax > n - 10 && ay < 9) || (ax < 9 && ay > n - 10))
                continue; // under a finder
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    m.push_back({ax + dx, ay + dy, std::max(std::abs(dx), std::abs(dy)) != 1});
        }
    return m;
}

// The same, made once per version: every map tried against a symbol samples them.
const std::vector<FixedModule>& fixed_modules(int version)
{
    static const std::vector<std::vector<FixedModule>> all = [] {
        std::vector<std::vector<FixedModule>> v(41);
        for (int k = 1; k <= 40; ++k)
            v[size_t(k)] = make_fixed_modules(k);
        return v;
    }();
    return all[size_t(std::clamp(version, 0, 40))];
}

// The share of the fixed modules whose colour the grey sampling through a map gives.
constexpr double kMinFixedAgreement = 0.75;
// A map is refined only when this share agrees already.
constexpr double kMinRefineAgreement = 0.6;

// Each against the mean level of them all: cheap enough to tell a map off any symbol.
double fixed_agreement(GreyModules& modules, int n)
{
    const int version = (n - 17) / 4;
    const std::vector<FixedModule>& fixed = fixed_modules(version);
    if (fixed.empty())
        return 0;
    modules.fill_levels(fixed);
    double sum = 0;
    for (const FixedModule& f : fixed)
        sum += modules.level(f.col, f.row);
    const double mean = sum / double(fixed.size());
    int agree = 0;
    for (const FixedModule& f : fixed)
        agree += (modules.level(f.col, f.row) < mean) == f.dark;
    return double(agree) / double(fixed.size());
}

// Samples an n x n symbol through `map`: the binarized crop at each module's centre first,
// then the grey levels.
// `modules` samples the crop's grey levels through the same map; `agreement` is its
// fixed_agreement.
bool decode_through(const GreyCrop& crop, const Perspective& map, int n, QrDecoded& d, GreyModules& modules,
                    double agreement, double ox = 0, double oy = 0)
{
    // A map that lies off any symbol reads format bits that mean nothing: the fixed modules
    // tell it first.
    if (agreement < kMinFixedAgreement)
        return false;
    const BitView v = crop.bit_view();
    auto module = [&](int col, int row) {
        const Point2 p = map.map(col + 0.5 + ox, row + 0.5 + oy);
        return v.black(int(std::floor(p.x)), int(std::floor(p.y)));
    };
    if (qr_decode_matrix(n, module, d))
        return true;
    for (const bool by_mean : {false, true}) {
        if (d.version != 0)
            return false;
        if (qr_decode_matrix(
                n, [&](int col, int row) { return modules.dark(col, row, by_mean); }, d, [&] { modules.fill_all(); }))
            return true;
    }
    return false;
}

// Moves the symbol's four corners in the picture, a step at a time, while the fixed modules
// sampled through the map show their colours more clearly (the summed contrast of each
// module's level against the mean, signed by its colour). Perspective leaves the finders'
// own estimate a module or so off at the far corner; the timing patterns put it right.
// Within a step's climb the corners are kept as whole steps from where it began: a position
// scored once scores no more than the best since, so it is not sampled again.
Perspective refine_map(const GreyView& g, const Perspective& start, int version, double module)
{
    const int n = 4 * version + 17;
    const std::vector<FixedModule>& fixed = fixed_modules(version);
    std::array<Point2, 4> corners{{start.map(0, 0), start.map(n, 0), start.map(n, n), start.map(0, n)}};
    std::vector<float> levels(fixed.size());
    std::vector<double> xs(fixed.size()), ys(fixed.size());
    for (size_t i = 0; i < fixed.size(); ++i)
        xs[i] = fixed[i].col + 0.5, ys[i] = fixed[i].row + 0.5;
    auto score = [&](const std::array<Point2, 4>& c, Perspective& map) {
        if (!map.fit_square(n, c))
            return -1e18;
        double sum = 0, dark = 0;
        sample_mapped(g, map, xs.data(), ys.data(), int(fixed.size()), levels.data());
        for (size_t i = 0; i < fixed.size(); ++i)
            sum += levels[i];
        const double mean = sum / double(fixed.size());
        for (size_t i = 0; i < fixed.size(); ++i)
            dark += fixed[i].dark ? mean - levels[i] : levels[i] - mean;
        return dark;
    };
    Perspective best_map = start;
    double best = score(corners, best_map);
    // Positions of one climb: eight offsets in steps, one byte each.
    using Offsets = std::array<int, 8>;
    auto key = [](const Offsets& o) {
        uint64_t k = 0;
        for (int v : o)
            k = (k << 8) | uint64_t(uint8_t(int8_t(v)));
        return k;
    };
    std::vector<uint64_t> seen;
    for (double step = 0.5 * module; step > 0.1 * module; step /= 2) {
        const std::array<Point2, 4> from = corners;
        Offsets at{};
        seen.assign(1, key(at));
        for (bool moved = true; moved;) {
            moved = false;
            for (int k = 0; k < 4; ++k)
                for (const auto& d : {std::array<int, 2>{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    Offsets o = at;
                    o[size_t(2 * k)] += d[0], o[size_t(2 * k + 1)] += d[1];
                    const bool keyed = std::abs(o[size_t(2 * k)]) < 128 && std::abs(o[size_t(2 * k + 1)]) < 128;
                    if (keyed) {
                        const uint64_t kk = key(o);
                        if (std::find(seen.begin(), seen.end(), kk) != seen.end())
                            continue;
                        seen.push_back(kk);
                    }
                    std::array<Point2, 4> c;
                    for (size_t j = 0; j < 4; ++j)
                        c[j] = {from[j].x + o[2 * j] * step, from[j].y + o[2 * j + 1] * step};
                    Perspective map;
                    const double v = score(c, map);
                    if (v > best)
                        best = v, corners = c, at = o, best_map = map, moved = true;
                }
        }
    }
    return best_map;
}

// The maps to try for an n x n symbol: the finders' centres and edges fitted together, then
// refined by the alignment pattern where the fit expects it; the centres alone with the
// alignment pattern where their parallelogram expects it.
std::vector<Perspective> candidate_maps(const BitView& v, const Triad& t, int n, double module)
{
    std::vector<Perspective> maps;
    const std::array<Point2, 3> src{{{3.5, 3.5}, {n - 3.5, 3.5}, {3.5, n - 3.5}}};
    const std::array<Point2, 3> dst{{{t.tl.x, t.tl.y}, {t.tr.x, t.tr.y}, {t.bl.x, t.bl.y}}};
    const double leg = std::hypot(t.tr.x - t.tl.x, t.tr.y - t.tl.y);
    const Point2 alignment{n - 6.5, n - 6.5};
    std::vector<Point2> from, to;
    finder_points(v, t, n, from, to);
    Perspective fitted;
    if (from.size() >= 8 && fitted.fit_least_squares(from, to)) {
        maps.push_back(fitted);
        const Point2 guess = fitted.map(alignment.x, alignment.y);
        Point2 a;
        if (n > 21 && find_alignment(v, guess.x, guess.y, module, std::max(3 * module, 0.06 * leg), &a)) {
            from.push_back(alignment), to.push_back(a);
            // The alignment pattern weighs as much as a finder's five points.
            for (int k = 0; k < 4; ++k)
                from.push_back(alignment), to.push_back(a);
            Perspective refined;
            if (refined.fit_least_squares(from, to))
                maps.push_back(refined);
        }
    }
    Perspective affine;
    if (!affine.fit_affine(src, dst))
        return maps;
    if (n > 21) {
        const Point2 guess = affine.map(alignment.x, alignment.y);
        Point2 a;
        Perspective full;
        if (find_alignment(v, guess.x, guess.y, module, std::max(4 * module, 0.15 * leg), &a) &&
            full.fit({src[0], src[1], src[2], alignment}, {dst[0], dst[1], dst[2], a}))
            maps.push_back(full);
    }
    maps.push_back(affine);
    return maps;
}

// The maps of one version tried for a triad, with how near each lies to a symbol.
struct VersionMaps {
    int version = 0, n = 0;
    std::vector<Perspective> maps;
    std::vector<GreyModules> near;
    std::vector<double> agreement;
    double best = 0; // the highest agreement
};

void prepare_version(const GreyCrop& crop, const Triad& t, int version, double m, VersionMaps& vm)
{
    vm.version = version, vm.n = 4 * version + 17;
    vm.maps = candidate_maps(crop.bit_view(), t, vm.n, m);
    vm.near.clear(), vm.agreement.clear();
    vm.best = 0;
    for (const Perspective& map : vm.maps) {
        vm.near.emplace_back(crop.grey_view(), map, vm.n, 0, 0);
        vm.agreement.push_back(fixed_agreement(vm.near.back(), vm.n));
        vm.best = std::max(vm.best, vm.agreement.back());
    }
}

// Reads the symbol of a triad in the crop; its text and the crop points of its corners.
bool read_triad(const GreyCrop& crop, const Triad& t, QrDecoded& out, std::array<Point2, 4>& corners)
{
    const double m = (t.tl.module + t.tr.module + t.bl.module) / 3;
    const double side = (std::hypot(t.tr.x - t.tl.x, t.tr.y - t.tl.y) / ((t.tl.module + t.tr.module) / 2) +
                         std::hypot(t.bl.x - t.tl.x, t.bl.y - t.tl.y) / ((t.tl.module + t.bl.module) / 2)) /
                            2 +
                        kFinderModules;
    const int estimate = std::clamp(int(std::lround((side - 17) / 4)), 1, 40);
    auto done = [&](const Perspective& map, int n, QrDecoded& d) {
        out = std::move(d);
        corners = {map.map(0, 0), map.map(n, 0), map.map(n, n), map.map(0, n)};
        return true;
    };
    // Each map as fitted (`from` to `to` of the 2 x maps tries), then each refined against the
    // modules every symbol shares; a map that reads the format but not the symbol ends them.
    auto try_maps = [&](const GreyCrop& c, VersionMaps& vm, size_t from, size_t to, QrDecoded& d) {
        const size_t count = vm.maps.size();
        for (size_t k = from; k < std::min(to, 2 * count); ++k) {
            const size_t j = k % count;
            if (k >= count && vm.agreement[j] < kMinRefineAgreement)
                continue;
            const Perspective map = k < count ? vm.maps[j] : refine_map(c.grey_view(), vm.maps[j], vm.version, m);
            GreyModules refined(c.grey_view(), map, vm.n, 0, 0);
            GreyModules& modules = k < count ? vm.near[j] : refined;
            const double agrees = k < count ? vm.agreement[j] : fixed_agreement(refined, vm.n);
            if (decode_through(c, map, vm.n, d, modules, agrees))
                return done(map, vm.n, d);
            if (d.version != 0)
                return false;
        }
        return false;
    };
    // Versions whose every try has been made, with the version their words named then: the
    // estimate's words may name a version beside it, whose own turn would repeat the same tries.
    std::vector<std::pair<int, int>> tried;
    auto tried_before = [&](int version) {
        return std::find_if(tried.begin(), tried.end(), [&](const std::pair<int, int>& p) { return p.first == version; });
    };
    // What is left of a version's tries after its fitted maps: the refined maps, the best map
    // shifted, and the version its own version words name.
    auto rest_of_version = [&](VersionMaps& vm, QrDecoded& d, bool fitted_tried) {
        for (int again = 0; again < 2; ++again) {
            const auto before = tried_before(vm.version);
            if (before != tried.end()) {
                // The same maps read the same: only the version their words named is left.
                if (again == 0 && before->second >= 7 && before->second != vm.version) {
                    vm.version = before->second;
                    continue;
                }
                break;
            }
            if (again > 0) // the version words' size, from its own maps
                prepare_version(crop, t, vm.version, m, vm), d = QrDecoded();
            if (!(fitted_tried && again == 0) || d.version == 0) {
                if (try_maps(crop, vm, fitted_tried && again == 0 ? vm.maps.size() : 0, 2 * vm.maps.size(), d))
                    return true;
            }
            // The finders' centres may lie a little off where blur and ink put them: the best map
            // shifted by a fraction of a module each way, when it lies near a symbol at all.
            for (int k = 0; k < 8 && !vm.maps.empty() && d.version == 0 && vm.agreement.front() >= kMinRefineAgreement;
                 ++k) {
                static const double kShift[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
                const double ox = kModuleShift * kShift[k][0], oy = kModuleShift * kShift[k][1];
                GreyModules modules(crop.grey_view(), vm.maps.front(), vm.n, ox, oy);
                if (decode_through(crop, vm.maps.front(), vm.n, d, modules, fixed_agreement(modules, vm.n), ox, oy))
                    return done(vm.maps.front(), vm.n, d);
            }
            tried.emplace_back(vm.version, d.version);
            // The symbol's own version words name another size: read it with that.
            if (again == 0 && d.version >= 7 && d.version != vm.version)
                vm.version = d.version;
            else
                break;
        }
        return false;
    };
    // The estimated version's fitted maps first: most symbols read there. Then the estimate's
    // other tries and the versions beside it, nearest to a symbol first.
    std::array<VersionMaps, 3> versions;
    QrDecoded first;
    prepare_version(crop, t, estimate, m, versions[0]);
    if (try_maps(crop, versions[0], 0, versions[0].maps.size(), first))
        return true;
    int order[3] = {0, 1, 2};
    int count = 1;
    for (const int version : {estimate + 1, estimate - 1})
        if (version >= 1 && version <= 40)
            prepare_version(crop, t, version, m, versions[size_t(count++)]);
    std::stable_sort(order, order + count, [&](int a, int b) { return versions[size_t(a)].best > versions[size_t(b)].best; });
    for (int i = 0; i < count; ++i) {
        VersionMaps& vm = versions[size_t(order[i])];
        QrDecoded d;
        if (order[i] == 0 ? rest_of_version(vm, first, true) : rest_of_version(vm, d, false))
            return true;
    }
    return false;
}

// Rows of the region, this far apart, are looked at for finder crossings before the region is
// cut out and binarized; a symbol shows its three finders.
constexpr int kProbeSpacing = 3;
constexpr int kFinderPlaces = 3;
// The smallest symbol: 21 modules of 1.5 pixels.
constexpr int kMinSymbolPixels = 32;
// Modules narrower than this many pixels are read from a crop scaled up kUpscale times.
constexpr double kSmallModule = 3.0;
constexpr double kUpscale = 2.0;
// Modules narrower than this are read from the scaled-up crop only.
constexpr double kUnresolvedModule = 1.5;
// Regions larger than this (pixels) hold symbols whose modules are not small: not scaled up.
constexpr double kMaxUpscaledArea = 350.0 * 350.0;

// The centre (1/16 pixel along the line) and module of a finder crossing starting at bar i of a
// grey line, or false.
bool grey_finder_crossing(const std::vector<find_ha_bar>& bars, size_t i, double* centre, double* module)
{
    if (i + 2 >= bars.size())
        return false;
    const double b1 = bars[i].width, b2 = bars[i + 1].width, b3 = bars[i + 2].width;
    const double w1 = bars[i + 1].start - bars[i].start - b1, w2 = bars[i + 2].start - bars[i + 1].start - b2;
    const double m = (b1 + w1 + b2 + w2 + b3) / kFinderModules;
    if (!(std::fabs(b1 - m) <= kRunSlack * m && std::fabs(w1 - m) <= kRunSlack * m && std::fabs(w2 - m) <= kRunSlack * m &&
          std::fabs(b3 - m) <= kRunSlack * m && std::fabs(b2 - 3 * m) <= kCentreSlack * m))
        return false;
    *centre = bars[i + 1].start + b2 / 2, *module = m;
    return true;
}

// The finder crossing nearest to `at` (pixels along the line) on a grey line, within `reach`
// pixels: its centre and module in pixels, or false.
bool grey_crossing_near(const GreyView& grey, const GreyLine& line, double at, double reach, double* centre,
                        double* module, std::vector<find_ha_bar>& bars, GreyLineScratch& scratch)
{
    grey_line_bars(grey, line, 0.5, bars, scratch);
    double best = reach;
    bool found = false;
    for (size_t i = 0; i + 2 < bars.size(); ++i) {
        double c, m;
        if (grey_finder_crossing(bars, i, &c, &m) && std::fabs(c / 16 - at) < best)
            best = std::fabs(c / 16 - at), *centre = c / 16, *module = m / 16, found = true;
    }
    return found;
}

// The finder crossing down the column through a row's crossing at (x, y): its centre (from 10
// modules above y) to *centre, its module to *column_module; false when the column shows none.
bool column_crossing(const GreyView& grey, double x, int y, double module, double* centre, double* column_module,
                     std::vector<find_ha_bar>& bars, GreyLineScratch& scratch)
{
    const double reach = 5 * module;
    GreyLine column;
    column.x0 = x, column.y0 = y - 2 * reach, column.dx = 0, column.dy = 1, column.length = 4 * reach;
    return grey_crossing_near(grey, column, 2 * reach, 2 * module, centre, column_module, bars, scratch);
}

// Finder patterns found on the grey levels (for blur that closes a finder's light ring in the
// binarized crop): a crossing on a row, checked down its column and along the row again through
// the column's centre; in crop coordinates of a crop whose top left lies at (x0, y0).
std::vector<Finder> grey_finders(const GreyView& grey, int x0, int y0, int x1, int y1)
{
    std::vector<Finder> finders;
    std::vector<find_ha_bar> bars, cross;
    GreyLineScratch scratch, cross_scratch;
    for (int y = std::max(y0, 0) + 1; y < std::min(y1, grey.height); y += kGreyFinderRows) {
        GreyLine row;
        row.x0 = x0, row.y0 = y, row.dx = 1, row.dy = 0, row.length = x1 - x0;
        grey_line_bars(grey, row, 1.0, bars, scratch);
        for (size_t i = 0; i + 2 < bars.size(); ++i) {
            double c, m;
            if (!grey_finder_crossing(bars, i, &c, &m))
                continue;
            const double x = x0 + c / 16, module = m / 16, reach = 5 * module;
            double cy, my, cx, mx;
            if (!column_crossing(grey, x, y, module, &cy, &my, cross, cross_scratch))
                continue;
            const double fy = y - 2 * reach + cy;
            GreyLine again;
            again.x0 = x - 2 * reach, again.y0 = fy, again.dx = 1, again.dy = 0, again.length = 4 * reach;
            if (!grey_crossing_near(grey, again, 2 * reach, 2 * module, &cx, &mx, cross, cross_scratch))
                continue;
            Finder f;
            f.x = x - 2 * reach + cx - x0, f.y = fy - y0;
            f.module = std::min(mx, my); // the crossing nearest to square
            f.votes = 1;
            add_finder(finders, f);
        }
    }
    finders.erase(std::remove_if(finders.begin(), finders.end(), [](const Finder& f) { return f.votes < 2; }),
                  finders.end());
    std::sort(finders.begin(), finders.end(), [](const Finder& a, const Finder& b) { return a.votes > b.votes; });
    if (finders.size() > size_t(kMaxFinders))
        finders.resize(size_t(kMaxFinders));
    return finders;
}

// Places in the region's grey rows where a row and the column through its crossing both cross a
// dark, light, dark, light, dark sequence in the proportions 1:1:3:1:1; crossings of one finder
// count once. The median
// module seen goes to *module. With `count_only` the count stops at kFinderPlaces and the
// module is that of those places.
int finder_places(const GreyView& grey, int x0, int y0, int x1, int y1, bool count_only, double* module_out)
{
    std::vector<find_ha_bar> bars, cross;
    GreyLineScratch scratch, cross_scratch;
    struct Place {
        double x, y, module;
    };
    std::vector<Place> places;
    for (int y = std::max(y0, 0) + 1; y < std::min(y1, grey.height); y += kProbeSpacing) {
        GreyLine line; // from off the picture where the region touches its edge: light there
        line.x0 = x0, line.y0 = y, line.dx = 1, line.dy = 0, line.length = x1 - x0;
        grey_line_bars(grey, line, 1.0, bars, scratch);
        for (size_t i = 0; i + 2 < bars.size(); ++i) {
            double c, m;
            if (!grey_finder_crossing(bars, i, &c, &m))
                continue;
            const double x = x0 + c / 16.0, module = m / 16.0;
            const bool seen = std::any_of(places.begin(), places.end(), [&](const Place& p) {
                return std::fabs(p.x - x) < 3 * module && std::fabs(p.y - y) < 8 * module;
            });
            if (seen)
                continue;
            // A finder shows the same sequence down the column through its centre.
            double cy, my;
            if (column_crossing(grey, x, y, module, &cy, &my, cross, cross_scratch))
                places.push_back({x, double(y), module});
        }
        if (count_only && places.size() >= size_t(kFinderPlaces))
            break;
    }
    std::vector<double> modules;
    for (const Place& p : places)
        modules.push_back(p.module);
    std::nth_element(modules.begin(), modules.begin() + long(modules.size() / 2), modules.end());
    *module_out = modules.empty() ? 0 : modules[modules.size() / 2];
    return int(places.size());
}

} // namespace

namespace {

// The symbols of one crop of a region: finders (from the binarized crop; from the grey levels
// of a crop at the picture's scale when those are one or two), triads, each triad read once.
int read_crop(dtct_handle* ctx, const GreyView& grey, const GreyRegion& r, const GreyCrop& crop, int x0, int y0,
              std::vector<GreyQrResult>& results)
{
    const BitView v = crop.bit_view();
    std::vector<Finder> finders = find_finders(v);
    // Blur closes the light ring of some finders, seldom of all three: a crop whose binarized
    // pixels show none holds no symbol the grey levels would give (and print or texture that
    // costs their rows for nothing).
    if (!finders.empty() && finders.size() < 3 && crop.scale == 1)
        finders = grey_finders(grey, x0, y0, x0 + crop.width, y0 + crop.height);
    log(ctx, 5, "QR region (%d, %d) (%d, %d), coherence %.2f, scale %.0f: %d finders\n", r.x0, r.y0, r.x1, r.y1,
        r.coherence, crop.scale, int(finders.size()));
    for (const Finder& f : finders) {
        double x, y;
        crop.to_page(f.x, f.y, &x, &y);
        log(ctx, 6, "  finder (%.1f, %.1f) module %.2f votes %d\n", x, y, f.module / crop.scale, f.votes);
    }
    if (finders.size() < 3)
        return 0;
    std::vector<Triad> triads = find_triads(finders);
    if (triads.size() > size_t(kMaxTriads)) // the best ones: corners nearest to square
        triads.resize(size_t(kMaxTriads));
    log(ctx, 5, "  %d triads\n", int(triads.size()));
    int read = 0;
    std::vector<Point2> used; // finder centres of symbols read
    for (const Triad& t : triads) {
        auto taken = [&](const Finder& f) {
            return std::any_of(used.begin(), used.end(),
                               [&](const Point2& p) { return std::hypot(p.x - f.x, p.y - f.y) < 2 * f.module; });
        };
        if (taken(t.tl) || taken(t.tr) || taken(t.bl))
            continue;
        QrDecoded d;
        std::array<Point2, 4> corners;
        if (!read_triad(crop, t, d, corners))
            continue;
        ++read;
        used.push_back({t.tl.x, t.tl.y}), used.push_back({t.tr.x, t.tr.y}), used.push_back({t.bl.x, t.bl.y});
        GreyQrResult q;
        q.text = std::move(d.text);
        q.append_word = d.append_word;
        double bx0 = 1e18, by0 = 1e18, bx1 = -1e18, by1 = -1e18;
        for (const Point2& c : corners) {
            double px, py;
            crop.to_page(c.x, c.y, &px, &py);
            bx0 = std::min(bx0, px), by0 = std::min(by0, py), bx1 = std::max(bx1, px), by1 = std::max(by1, py);
        }
        q.x0 = std::max(0, int(std::floor(bx0))), q.y0 = std::max(0, int(std::floor(by0)));
        q.x1 = std::min(grey.width, int(std::ceil(bx1))), q.y1 = std::min(grey.height, int(std::ceil(by1)));
        // The same symbol seen from another region is read once.
        const bool again = std::any_of(results.begin(), results.end(), [&](const GreyQrResult& o) {
            return o.text == q.text && std::abs((o.x0 + o.x1) - (q.x0 + q.x1)) < (q.x1 - q.x0) &&
                   std::abs((o.y0 + o.y1) - (q.y0 + q.y1)) < (q.y1 - q.y0);
        });
        if (!again)
            results.push_back(std::move(q));
    }
    return read;
}

} // namespace

void read_grey_qr(dtct_handle* ctx, const GreyView& grey, const std::vector<GreyRegion>& regions,
                  std::vector<GreyQrResult>& results)
{
    for (const GreyRegion& r : regions) {
        if (r.coherence > kMaxCoherence)
            continue;
        // The crop may reach past the picture: a symbol cut out tight gets its quiet zone back.
        const int x0 = r.x0 - kCropMargin, y0 = r.y0 - kCropMargin;
        const int x1 = r.x1 + kCropMargin, y1 = r.y1 + kCropMargin;
        double module = 0;
        if (std::min(x1 - x0, y1 - y0) < kMinSymbolPixels || finder_places(grey, x0, y0, x1, y1, true, &module) < kFinderPlaces)
            continue;
        const int light = light_level(grey, x0, y0, x1, y1);
        // A crop of the picture's own pixels first. Where it reads nothing and the finders
        // crossed have small modules, the crop scaled up: its binarization keeps a finder's
        // light ring and its sampling lands inside each module.
        for (const double scale : {1.0, kUpscale}) {
            // Finder rings a pixel or so wide are not resolved by the picture's own pixels: such a
            // region goes to the scaled-up crop at once.
            if (scale == 1 && module < kUnresolvedModule && double(x1 - x0) * (y1 - y0) <= kMaxUpscaledArea)
                continue;
            if (scale > 1) {
                if (double(x1 - x0) * (y1 - y0) > kMaxUpscaledArea)
                    break;
                // The module of all the places decides; most regions are read before it is needed.
                finder_places(grey, x0, y0, x1, y1, false, &module);
                if (module >= kSmallModule)
                    break;
            }
            GreyCrop crop;
            if (make_grey_crop(grey, (x0 + x1) / 2.0, (y0 + y1) / 2.0, 0, scale, int((x1 - x0) * scale),
                               int((y1 - y0) * scale), crop, light, CropBits::blocks) &&
                read_crop(ctx, grey, r, crop, x0, y0, results) > 0)
                break;
        }
    }
}

} // namespace qbc
