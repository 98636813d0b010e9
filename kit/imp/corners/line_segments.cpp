#include "corners/line_segments.h"
#include "image/wide_paths.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace geometric {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.28318530718;
constexpr double kThreeHalvesPi = 4.71238898038;
constexpr double kLog10Of11 = 1.0413926851582251;
constexpr double kGaussianReach = 3.7169221888498387; // sqrt(6 ln 10)
constexpr double kLn10 = 2.302585092994046;
constexpr size_t kReciprocals = 100000;
constexpr double kRelativeError = 100.0 * DBL_EPSILON;

bool nearly_equal(double a, double b)
{
    if (a == b)
        return true;
    const double m = std::max({std::fabs(a), std::fabs(b), DBL_MIN});
    return std::fabs(a - b) / m <= kRelativeError;
}

double distance(double x1, double y1, double x2, double y2) { return std::hypot(x2 - x1, y2 - y1); }

// Cuts a segment to the part inside [0, width] x [0, height], along its own direction, so its
// line stays as it was; false when no part is inside. A united segment is spanned along the
// members' common direction from their centre, and where the members lie side by side that span
// reaches past their ends: near the picture's edge, past the picture, where no pixel supports it.
bool clip_to_picture(LineSegmentRect& r, double width, double height)
{
    if (!std::isfinite(r.x1) || !std::isfinite(r.y1) || !std::isfinite(r.x2) || !std::isfinite(r.y2))
        return false;
    const double dx = r.x2 - r.x1, dy = r.y2 - r.y1;
    double enter = 0.0, leave = 1.0;
    // One side at a time: the segment's points p(t) = p1 + t d with step * t <= room are inside it.
    const auto side = [&](double step, double room) {
        if (step == 0.0)
            return room >= 0.0;
        const double t = room / step;
        if (step < 0.0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        return enter <= leave;
    };
    if (!side(-dx, r.x1) || !side(dx, width - r.x1) || !side(-dy, r.y1) || !side(dy, height - r.y1))
        return false;
    const bool cut = enter > 0.0 || leave < 1.0;
    if (cut && enter == leave)
        return false; // it only touches the picture's edge
    const double x1 = r.x1, y1 = r.y1;
    if (cut) {
        r.x1 = x1 + enter * dx;
        r.y1 = y1 + enter * dy;
        r.x2 = x1 + leave * dx;
        r.y2 = y1 + leave * dy;
    }
    // The clamp only takes off rounding: the ends lie in the picture or on its sides.
    const LineSegmentRect before = r;
    r.x1 = std::clamp(r.x1, 0.0, width);
    r.y1 = std::clamp(r.y1, 0.0, height);
    r.x2 = std::clamp(r.x2, 0.0, width);
    r.y2 = std::clamp(r.y2, 0.0, height);
    if (cut || r.x1 != before.x1 || r.y1 != before.y1 || r.x2 != before.x2 || r.y2 != before.y2)
        r.length = distance(r.x1, r.y1, r.x2, r.y2);
    return true;
}

// Extents of points along (l) and across (w) a direction through a centre.
struct Extents {
    double lmin = 0, lmax = 0, wmin = 0, wmax = 0;
    void add(double x, double y, double cx, double cy, double dx, double dy)
    {
        const double l = (x - cx) * dx + (y - cy) * dy, w = (y - cy) * dx - (x - cx) * dy;
        lmin = std::min(lmin, l);
        lmax = std::max(lmax, l);
        wmin = std::min(wmin, w);
        wmax = std::max(wmax, w);
    }
    // The rectangle of these extents; its length and NFA are left as they are.
    void fill(LineSegmentRect& rect, double cx, double cy, double theta, double precision) const
    {
        const double dx = std::cos(theta), dy = std::sin(theta);
        rect.x1 = cx + lmin * dx;
        rect.y1 = cy + lmin * dy;
        rect.x2 = cx + lmax * dx;
        rect.y2 = cy + lmax * dy;
        rect.width = std::max(1.0, wmax - wmin);
        rect.center_x = cx;
        rect.center_y = cy;
        rect.theta = theta;
        rect.precision = precision;
        rect.probability = precision / kPi;
    }
};

// 1/i for the tail series, computed once for the process.
const std::vector<double>& reciprocals()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(kReciprocals, 0.0);
        for (size_t i = 1; i < kReciprocals; ++i)
            t[i] = 1.0 / double(i);
        return t;
    }();
    return table;
}

double log_gamma(double x)
{
    if (x > 15.0)
        return 0.918938533204673 + (x - 0.5) * std::log(x) - x +
               0.5 * x * std::log(x * std::sinh(1.0 / x) + 1.0 / (810.0 * std::pow(x, 6.0)));
    static constexpr double q[7] = {75122.633153,  80916.6278952, 36308.2951477, 8687.24529705,
                                    1168.92649479, 83.8676043424, 2.50662827511};
    double a = (x + 0.5) * std::log(x + 5.5) - (x + 5.5), b = 0.0;
    for (int n = 0; n < 7; ++n) {
        a -= std::log(x + n);
        b += q[n] * std::pow(x, n);
    }
    return a + std::log(b);
}

// log_gamma(m) for a whole m >= 1, as log_gamma gives it: the number of false alarms asks for the
// same few thousand factorials again and again. Each thread keeps its own values, worked out once
// when first asked.
double log_gamma_of_whole(int m)
{
    constexpr int kKept = 1 << 20;
    if (m < 1 || m >= kKept)
        return log_gamma(double(m));
    thread_local std::vector<double> kept;
    if (size_t(m) >= kept.size())
        kept.resize(std::min(size_t(kKept), std::max(2 * kept.size(), size_t(m) + 1)), std::numeric_limits<double>::quiet_NaN());
    double& v = kept[size_t(m)];
    if (std::isnan(v))
        v = log_gamma(double(m));
    return v;
}

double log_nt_of(const ImageObject<double>& angles)
{
    return 5.0 * (std::log10(double(angles.xsize)) + std::log10(double(angles.ysize))) / 2.0 + kLog10Of11;
}

// ---- rectangle pixels ----------------------------------------------------------------------

struct RectanglePixels {
    double ys, ye;
    int x, y;
    double vx[4], vy[4];

    static double low(double x, double a, double ya, double b, double yb)
    {
        if (nearly_equal(a, b))
            return std::min(ya, yb);
        return ya + (x - a) * (yb - ya) / (b - a);
    }
    static double high(double x, double a, double ya, double b, double yb)
    {
        if (nearly_equal(a, b))
            return std::max(ya, yb);
        return ya + (x - a) * (yb - ya) / (b - a);
    }
    bool at_end() const { return double(x) > vx[2]; }
    void move_to_next_pixel()
    {
        if (at_end())
            return;
        ++y;
        while (double(y) > ye && !at_end()) {
            ++x;
            if (at_end())
                return;
            ys = double(x) < vx[3] ? low(x, vx[0], vy[0], vx[3], vy[3]) : low(x, vx[3], vy[3], vx[2], vy[2]);
            ye = double(x) < vx[1] ? high(x, vx[0], vy[0], vx[1], vy[1]) : high(x, vx[1], vy[1], vx[2], vy[2]);
            y = int(std::ceil(ys));
        }
    }
    explicit RectanglePixels(const LineSegmentRect& r)
    {
        const double dx = std::cos(r.theta), dy = std::sin(r.theta), h = r.width / 2.0;
        const double cx[4] = {r.x1 - dy * h, r.x2 - dy * h, r.x2 + dy * h, r.x1 + dy * h};
        const double cy[4] = {r.y1 + dx * h, r.y2 + dx * h, r.y2 - dx * h, r.y1 - dx * h};
        int offset;
        if (r.x1 < r.x2 && r.y1 <= r.y2)
            offset = 0;
        else if (r.x1 >= r.x2 && r.y1 < r.y2)
            offset = 1;
        else if (r.x1 > r.x2 && r.y1 >= r.y2)
            offset = 2;
        else
            offset = 3;
        for (int m = 0; m < 4; ++m) {
            vx[m] = cx[(offset + m) % 4];
            vy[m] = cy[(offset + m) % 4];
        }
        ys = ye = -std::numeric_limits<double>::max();
        x = int(std::ceil(vx[0]) - 1.0);
        y = int(std::ceil(vy[0]));
        move_to_next_pixel();
    }
};

// ---- working objects of one run ------------------------------------------------------------

struct SimpleCoordinate {
    int x, y;
};

struct LinkedCoordinateComponent {
    int x, y;
    LinkedCoordinateComponent* next;
};

struct BlobCoordinatesWrapper {
    // As many as the picture has pixels; only the region's first `count` are set.
    std::unique_ptr<SimpleCoordinate[]> coordinates;
    int count = 0;
};

class RegionGrow {
public:
    RegionGrow(const ImageObject<double>* angles, ImageObject<unsigned char>* used, double tolerance)
        : angles(angles), used(used), tolerance(tolerance), masked(common::wide_paths())
    {
    }
    int perform_region_grow(int x, int y, BlobCoordinatesWrapper& region, double& region_angle) const
    {
        region.count = 0;
        if (used->at(uint32_t(x), uint32_t(y)))
            return -1;
        region.count = 1;
        region.coordinates[0] = {x, y};
        double angle = angles->at(uint32_t(x), uint32_t(y));
        used->at(uint32_t(x), uint32_t(y)) = 1;
        double sx = std::cos(angle), sy = std::sin(angle);
        const int xs = int(used->xsize), ysz = int(used->ysize);
        // A neighbour with an angle within the tolerance of the region's joins it, and turns it.
        const auto weigh = [&](int xx, int yy, double a) {
            if (folded_angle_difference(a, angle) > tolerance)
                return;
            used->at(uint32_t(xx), uint32_t(yy)) = 1;
            region.coordinates[size_t(region.count++)] = {xx, yy};
            sx += std::cos(a);
            sy += std::sin(a);
            angle = std::atan2(sy, sx);
        };
        for (int i = 0; i < region.count; ++i) {
            const SimpleCoordinate c = region.coordinates[size_t(i)];
            // Away from the border, the neighbours open to the region (not taken, with an angle)
            // read at once, a bit each in the loop's order below; each is then weighed against the
            // region's angle of the moment, as there. Only this loop takes pixels, one each, so the
            // mask stays right while the region's angle moves.
            if (masked && c.x > 0 && c.y > 0 && c.x + 1 < xs && c.y + 1 < ysz) {
                unsigned open = 0;
                for (int k = 0; k < 9; ++k) {
                    const uint32_t xx = uint32_t(c.x - 1 + k / 3), yy = uint32_t(c.y - 1 + k % 3);
                    open |= unsigned(!used->at(xx, yy) & (angles->at(xx, yy) != kUndefinedAngle)) << k;
                }
                for (; open; open &= open - 1) {
                    const int k = __builtin_ctz(open);
                    const int xx = c.x - 1 + k / 3, yy = c.y - 1 + k % 3;
                    weigh(xx, yy, angles->at(uint32_t(xx), uint32_t(yy)));
                }
                continue;
            }
            for (int xx = c.x - 1; xx <= c.x + 1; ++xx)
                for (int yy = c.y - 1; yy <= c.y + 1; ++yy) {
                    if (xx < 0 || yy < 0 || xx >= xs || yy >= ysz)
                        continue;
                    if (used->at(uint32_t(xx), uint32_t(yy)))
                        continue;
                    const double a = angles->at(uint32_t(xx), uint32_t(yy));
                    if (a != kUndefinedAngle)
                        weigh(xx, yy, a);
                }
        }
        region_angle = angle;
        return 0;
    }
    const ImageObject<double>* angles;
    ImageObject<unsigned char>* used;
    double tolerance;
    bool masked; // the wide paths' neighbour masks
};

class LineSegmentPropertyGenerator {
public:
    LineSegmentPropertyGenerator(const ImageObject<double>* gradient, const BlobCoordinatesWrapper* region)
        : gradient(gradient), region(region)
    {
    }
    void calculate_blob_angle(double cx, double cy, double region_angle, double precision, double& theta) const
    {
        double ixx = 0, iyy = 0, ixy = 0;
        for (int i = 0; i < region->count; ++i) {
            const SimpleCoordinate c = region->coordinates[size_t(i)];
            const double w = gradient->at(uint32_t(c.x), uint32_t(c.y));
            ixx += (c.y - cy) * (c.y - cy) * w;
            iyy += (c.x - cx) * (c.x - cx) * w;
            ixy -= (c.x - cx) * (c.y - cy) * w;
        }
        const double lambda = 0.5 * (ixx + iyy - std::sqrt((ixx - iyy) * (ixx - iyy) + 4.0 * ixy * ixy));
        theta = std::fabs(ixx) > std::fabs(iyy) ? std::atan2(lambda - ixx, ixy) : std::atan2(ixy, lambda - iyy);
        double d = theta - region_angle;
        while (d <= -kPi)
            d += 2 * kPi;
        while (d > kPi)
            d -= 2 * kPi;
        if (std::fabs(d) > precision)
            theta += kPi;
    }
    void generate_blob_property(double region_angle, double precision, LineSegmentRect& rect) const
    {
        double sum = 0, cx = 0, cy = 0;
        for (int i = 0; i < region->count; ++i) {
            const SimpleCoordinate c = region->coordinates[size_t(i)];
            const double w = gradient->at(uint32_t(c.x), uint32_t(c.y));
            cx += c.x * w;
            cy += c.y * w;
            sum += w;
        }
        cx /= sum;
        cy /= sum;
        double theta;
        calculate_blob_angle(cx, cy, region_angle, precision, theta);
        const double dx = std::cos(theta), dy = std::sin(theta);
        Extents extents;
        for (int i = 0; i < region->count; ++i) {
            const SimpleCoordinate c = region->coordinates[size_t(i)];
            extents.add(c.x, c.y, cx, cy, dx, dy);
        }
        extents.fill(rect, cx, cy, theta, precision);
    }
    const ImageObject<double>* gradient;
    const BlobCoordinatesWrapper* region;
};

class SegmentBlobRefiner {
public:
    double density(const BlobCoordinatesWrapper& region, const LineSegmentRect& r) const
    {
        return double(region.count) / (distance(r.x1, r.y1, r.x2, r.y2) * r.width);
    }
    double computer_angle_standard_derivation(BlobCoordinatesWrapper& region, const LineSegmentRect& rect) const
    {
        const SimpleCoordinate seed = region.coordinates[0];
        const double center = angles->at(uint32_t(seed.x), uint32_t(seed.y));
        double sum = 0, squares = 0;
        int n = 0;
        for (int i = 0; i < region.count; ++i) {
            const SimpleCoordinate c = region.coordinates[size_t(i)];
            used->at(uint32_t(c.x), uint32_t(c.y)) = 0;
            const int dx = c.x - seed.x, dy = c.y - seed.y;
            if (std::sqrt(double(dx * dx + dy * dy)) < rect.width) {
                double d = angles->at(uint32_t(c.x), uint32_t(c.y)) - center;
                while (d <= -kPi)
                    d += 2 * kPi;
                while (d > kPi)
                    d -= 2 * kPi;
                sum += d;
                squares += d * d;
                ++n;
            }
        }
        const double mean = sum / n;
        return std::sqrt(squares / n - mean * mean);
    }
    int refine_blob_rectangle(BlobCoordinatesWrapper& region, LineSegmentRect& rect) const
    {
        if (density(region, rect) >= density_threshold)
            return 1;
        const double tau = 2.0 * computer_angle_standard_derivation(region, rect);
        const SimpleCoordinate seed = region.coordinates[0];
        const RegionGrow grow(angles, used, tau);
        double region_angle = 0;
        grow.perform_region_grow(seed.x, seed.y, region, region_angle);
        if (region.count < 1)
            return -1;
        const LineSegmentPropertyGenerator property(gradient, &region);
        property.generate_blob_property(region_angle, rect.precision, rect);
        const double d = density(region, rect);
        if (d >= density_threshold)
            return 2;
        if (std::isnan(d))
            return 3;
        // Reduce the region's radius until it is dense enough.
        const double radius1 = distance(seed.x, seed.y, rect.x1, rect.y1);
        const double radius2 = distance(seed.x, seed.y, rect.x2, rect.y2);
        double radius = std::max(radius1, radius2);
        for (;;) {
            if (region.count < 2)
                return -1;
            radius *= 0.75;
            for (int i = 1; i < region.count;) {
                const SimpleCoordinate c = region.coordinates[size_t(i)];
                const int dx = c.x - seed.x, dy = c.y - seed.y;
                if (std::sqrt(double(dx * dx + dy * dy)) > radius) {
                    used->at(uint32_t(c.x), uint32_t(c.y)) = 0;
                    region.coordinates[size_t(i)] = region.coordinates[size_t(region.count - 1)];
                    --region.count;
                } else {
                    ++i;
                }
            }
            if (region.count < 2)
                return -1;
            property.generate_blob_property(region_angle, rect.precision, rect);
            const double dd = density(region, rect);
            if (dd >= density_threshold || std::isnan(dd))
                return 3;
        }
    }
    ImageObject<unsigned char>* used;
    const ImageObject<double>* angles;
    const ImageObject<double>* gradient;
    double density_threshold;
};

// ---- the pictures of one run ---------------------------------------------------------------

int fold_index(int j, int size)
{
    const int period = 2 * size;
    while (j < 0)
        j += period;
    while (j >= period)
        j -= period;
    return j >= size ? period - 1 - j : j;
}

// The column pass's kernel for output row y (made by `make_kernel`) and the rows of the row pass's
// picture it weighs, folded at the picture's ends.
template <class MakeKernel>
void column_kernel_and_sources(const ImageObject<double>& aux, double scale, int h, int y, MakeKernel& make_kernel,
                               std::vector<const double*>& sources)
{
    const double yy = y / scale;
    const int yc = int(std::floor(yy + 0.5));
    make_kernel(h + yy - yc);
    for (size_t i = 0; i < sources.size(); ++i)
        sources[i] = &aux.at(0, uint32_t(fold_index(yc - h + int(i), int(aux.ysize))));
}

// The row pass's sum for output column x of one row: its terms in the kernel's order.
template <class T>
inline double weighted_column(const T* row, const std::vector<double>& kernels, const std::vector<uint32_t>& columns,
                              int n, int x)
{
    const double* k = &kernels[size_t(x) * size_t(n)];
    const uint32_t* c = &columns[size_t(x) * size_t(n)];
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += double(row[c[i]]) * k[i];
    return sum;
}

#if defined(__x86_64__)
// The weighted sum of output column x's terms, four rows side by side, the terms in order.
__attribute__((target("avx2"))) inline __m256d weighted_column_avx2(const double* side_by_side, const double* kernels,
                                                                    const uint32_t* columns, int n, int x)
{
    const double* k = kernels + size_t(x) * size_t(n);
    const uint32_t* c = columns + size_t(x) * size_t(n);
    __m256d sum = _mm256_setzero_pd();
    for (int i = 0; i < n; ++i)
        sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_loadu_pd(side_by_side + size_t(c[i]) * 4), _mm256_set1_pd(k[i])));
    return sum;
}

// The row pass four rows at a time, a lane each: the rows' pixels as doubles side by side, so that
// a column's four values are one load and each lane adds its terms in the narrow loop's order (a
// product and a sum each, no fused step): the same doubles.
__attribute__((target("avx2"))) void sample_rows_avx2(const ImageObject<unsigned char>& in,
                                                       const std::vector<double>& kernels,
                                                       const std::vector<uint32_t>& columns, int n, int N,
                                                       ImageObject<double>& aux)
{
    const uint32_t xs = in.xsize, ys = in.ysize;
    std::vector<double> side_by_side(size_t(xs) * 4);
    uint32_t y = 0;
    for (; y + 4 <= ys; y += 4) {
        for (int l = 0; l < 4; ++l) {
            const unsigned char* source = &in.at(0, y + uint32_t(l));
            for (uint32_t x = 0; x < xs; ++x)
                side_by_side[size_t(x) * 4 + size_t(l)] = double(source[x]);
        }
        double* targets[4] = {&aux.at(0, y), &aux.at(0, y + 1), &aux.at(0, y + 2), &aux.at(0, y + 3)};
        int x = 0;
        for (; x + 4 <= N; x += 4) {
            // Four columns of four rows, turned into four rows of four columns.
            const __m256d c0 = weighted_column_avx2(side_by_side.data(), kernels.data(), columns.data(), n, x),
                          c1 = weighted_column_avx2(side_by_side.data(), kernels.data(), columns.data(), n, x + 1),
                          c2 = weighted_column_avx2(side_by_side.data(), kernels.data(), columns.data(), n, x + 2),
                          c3 = weighted_column_avx2(side_by_side.data(), kernels.data(), columns.data(), n, x + 3);
            const __m256d lo01 = _mm256_unpacklo_pd(c0, c1), hi01 = _mm256_unpackhi_pd(c0, c1);
            const __m256d lo23 = _mm256_unpacklo_pd(c2, c3), hi23 = _mm256_unpackhi_pd(c2, c3);
            _mm256_storeu_pd(targets[0] + x, _mm256_permute2f128_pd(lo01, lo23, 0x20));
            _mm256_storeu_pd(targets[1] + x, _mm256_permute2f128_pd(hi01, hi23, 0x20));
            _mm256_storeu_pd(targets[2] + x, _mm256_permute2f128_pd(lo01, lo23, 0x31));
            _mm256_storeu_pd(targets[3] + x, _mm256_permute2f128_pd(hi01, hi23, 0x31));
        }
        for (; x < N; ++x) {
            alignas(32) double lanes[4];
            _mm256_store_pd(lanes, weighted_column_avx2(side_by_side.data(), kernels.data(), columns.data(), n, x));
            for (int l = 0; l < 4; ++l)
                targets[l][x] = lanes[l];
        }
    }
    for (; y < ys; ++y) {
        const unsigned char* row = &in.at(0, y);
        double* target = &aux.at(0, y);
        for (int x = 0; x < N; ++x)
            target[x] = weighted_column(row, kernels, columns, n, x);
    }
}

// The column pass four pixels of a row at a time, the kernel's terms in order.
template <class MakeKernel>
__attribute__((target("avx2"))) void sample_columns_avx2(const ImageObject<double>& aux, double scale, int h, int n,
                                                          MakeKernel& make_kernel, const std::vector<double>& kernel,
                                                          ImageObject<double>& out)
{
    const int N = int(out.xsize), M = int(out.ysize);
    std::vector<const double*> sources(static_cast<size_t>(n));
    for (int y = 0; y < M; ++y) {
        column_kernel_and_sources(aux, scale, h, y, make_kernel, sources);
        double* target = &out.at(0, uint32_t(y));
        int x = 0;
        for (; x + 4 <= N; x += 4) {
            __m256d sum = _mm256_setzero_pd();
            for (int i = 0; i < n; ++i)
                sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_loadu_pd(sources[size_t(i)] + x), _mm256_set1_pd(kernel[size_t(i)])));
            _mm256_storeu_pd(target + x, sum);
        }
        for (; x < N; ++x) {
            double s = 0;
            for (int i = 0; i < n; ++i)
                s += sources[size_t(i)][x] * kernel[size_t(i)];
            target[x] = s;
        }
    }
}
#endif

template <class T>
void gaussian_sampler(const ImageObject<T>& in, double scale, double sigma_scale, ImageObject<double>& out)
{
    const int N = int(std::ceil(in.xsize * scale)), M = int(std::ceil(in.ysize * scale));
    if (N <= 0 || M <= 0 || in.xsize == 0 || in.ysize == 0) {
        out = ImageObject<double>(0, 0);
        return;
    }
    ImageObject<double> aux = ImageObject<double>::unfilled(uint32_t(N), in.ysize);
    out = ImageObject<double>::unfilled(uint32_t(N), uint32_t(M));
    const double sigma = scale < 1.0 ? sigma_scale / scale : sigma_scale;
    const int h = int(std::ceil(sigma * kGaussianReach));
    const int n = 1 + 2 * h;
    if (n < 1)
        throw std::length_error("gaussian kernel");
    std::vector<double> kernel(static_cast<size_t>(n));
    auto make_kernel = [&](double mean) {
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const double v = (i - mean) / sigma;
            kernel[size_t(i)] = std::exp(-0.5 * v * v);
            sum += kernel[size_t(i)];
        }
        if (sum >= 0.0)
            for (double& k : kernel)
                k /= sum;
    };
    const int xs = int(in.xsize), ys = int(in.ysize);
    // The kernels and source columns of every output column, made once, so that the pass runs
    // along the rows.
    std::vector<double> kernels(size_t(N) * size_t(n));
    std::vector<uint32_t> columns(size_t(N) * size_t(n));
    for (int x = 0; x < N; ++x) {
        const double xx = x / scale;
        const int xc = int(std::floor(xx + 0.5));
        make_kernel(h + xx - xc);
        for (int i = 0; i < n; ++i) {
            kernels[size_t(x) * size_t(n) + size_t(i)] = kernel[size_t(i)];
            columns[size_t(x) * size_t(n) + size_t(i)] = uint32_t(fold_index(xc - h + i, xs));
        }
    }
#if defined(__x86_64__)
    if constexpr (std::is_same_v<T, unsigned char>) {
        if (common::wide_paths()) {
            sample_rows_avx2(in, kernels, columns, n, N, aux);
            sample_columns_avx2(aux, scale, h, n, make_kernel, kernel, out);
            return;
        }
    }
#endif
    for (int y = 0; y < ys; ++y) {
        const T* row = &in.at(0, uint32_t(y));
        double* target = &aux.at(0, uint32_t(y));
        int x = 0;
        // Four columns side by side: each sum keeps its own order, and the four chains of
        // additions overlap instead of waiting on one another.
        for (; x + 4 <= N; x += 4) {
            const double* k = &kernels[size_t(x) * size_t(n)];
            const uint32_t* c = &columns[size_t(x) * size_t(n)];
            double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            for (int i = 0; i < n; ++i) {
                s0 += double(row[c[i]]) * k[i];
                s1 += double(row[c[n + i]]) * k[n + i];
                s2 += double(row[c[2 * n + i]]) * k[2 * n + i];
                s3 += double(row[c[3 * n + i]]) * k[3 * n + i];
            }
            target[x] = s0, target[x + 1] = s1, target[x + 2] = s2, target[x + 3] = s3;
        }
        for (; x < N; ++x)
            target[x] = weighted_column(row, kernels, columns, n, x);
    }
    // Down the columns a source row at a time, so that the pass runs along the rows; each sum
    // still adds its terms in the kernel's order.
    std::vector<const double*> sources(static_cast<size_t>(n));
    for (int y = 0; y < M; ++y) {
        column_kernel_and_sources(aux, scale, h, y, make_kernel, sources);
        double* __restrict target = &out.at(0, uint32_t(y));
        std::fill(target, target + N, 0.0);
        for (int i = 0; i < n; ++i) {
            const double* __restrict source = sources[size_t(i)];
            const double k = kernel[size_t(i)];
            for (int x = 0; x < N; ++x)
                target[x] += source[x] * k;
        }
    }
}

#if defined(__x86_64__)
// The gradient norms of four pixels of a row, as the narrow loop computes them (the same doubles:
// each a product, a sum and a correctly rounded root, no fused step).
__attribute__((target("avx2"))) void gradient_norms_avx2(const double* upper, const double* lower, double* gx,
                                                          double* gy, double* norm, int n)
{
    const __m256d quarter = _mm256_set1_pd(0.25);
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m256d a = _mm256_loadu_pd(upper + x), b = _mm256_loadu_pd(upper + x + 1),
                      c = _mm256_loadu_pd(lower + x), d = _mm256_loadu_pd(lower + x + 1);
        const __m256d com1 = _mm256_sub_pd(d, a), com2 = _mm256_sub_pd(b, c);
        const __m256d u = _mm256_add_pd(com1, com2), v = _mm256_sub_pd(com1, com2);
        _mm256_storeu_pd(gx + x, u);
        _mm256_storeu_pd(gy + x, v);
        _mm256_storeu_pd(norm + x, _mm256_sqrt_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(u, u), _mm256_mul_pd(v, v)), quarter)));
    }
    for (; x < n; ++x) {
        const double com1 = lower[x + 1] - upper[x], com2 = upper[x + 1] - lower[x];
        gx[x] = com1 + com2, gy[x] = com1 - com2;
        norm[x] = std::sqrt((gx[x] * gx[x] + gy[x] * gy[x]) * 0.25);
    }
}
#endif

// Angles, norms and the pixel list from the strongest gradient bin to the weakest.
template <class T>
void create_anglar_image(const ImageObject<T>& in, int bin_count, double threshold, ImageObject<double>& angles,
                         ImageObject<double>& gradient, std::vector<LinkedCoordinateComponent>& nodes,
                         LinkedCoordinateComponent*& first)
{
    const uint32_t xs = in.xsize, ys = in.ysize;
    angles = ImageObject<double>::unfilled(xs, ys);
    gradient = ImageObject<double>::unfilled(xs, ys);
    first = nullptr;
    if (bin_count < 0)
        throw std::length_error("bin count");
    if (xs == 0 || ys == 0)
        return;
    for (uint32_t x = 0; x < xs; ++x) {
        angles.at(x, ys - 1) = 0.0;
        gradient.at(x, ys - 1) = 0.0;
    }
    for (uint32_t y = 0; y < ys; ++y) {
        angles.at(xs - 1, y) = kUndefinedAngle;
        gradient.at(xs - 1, y) = kUndefinedAngle;
    }
    if (xs < 2 || ys < 2)
        return;
    double largest = 0.0;
    size_t defined = 0;
    // The defined pixels of each column, counted here and listed below, so that the pixel list
    // takes them column by column (its order) while every pass runs along the rows.
    std::vector<uint32_t> in_column(size_t(xs) + 1, 0);
    bool wide = false;
#if defined(__x86_64__)
    // A sampled picture's rows of doubles: their norms four at a time, then each pixel as below.
    if constexpr (std::is_same_v<T, double>) {
        wide = common::wide_paths();
        if (wide) {
            std::vector<double> gxs(xs), gys(xs);
            for (uint32_t y = 0; y + 1 < ys; ++y) {
                double* norms = &gradient.at(0, y);
                gradient_norms_avx2(&in.at(0, y), &in.at(0, y + 1), gxs.data(), gys.data(), norms, int(xs) - 1);
                for (uint32_t x = 0; x + 1 < xs; ++x) {
                    const double norm = norms[x];
                    if (norm <= threshold) {
                        angles.at(x, y) = kUndefinedAngle;
                    } else {
                        angles.at(x, y) = std::atan2(gxs[x], -gys[x]);
                        largest = std::max(largest, norm);
                        ++defined;
                        ++in_column[x + 1];
                    }
                }
            }
        }
    }
#endif
    for (uint32_t y = 0; !wide && y + 1 < ys; ++y)
        for (uint32_t x = 0; x + 1 < xs; ++x) {
            const double A = double(in.at(x, y)), B = double(in.at(x + 1, y)), C = double(in.at(x, y + 1)),
                         D = double(in.at(x + 1, y + 1));
            const double com1 = D - A, com2 = B - C, gx = com1 + com2, gy = com1 - com2;
            const double norm = std::sqrt((gx * gx + gy * gy) * 0.25);
            gradient.at(x, y) = norm;
            if (norm <= threshold) {
                angles.at(x, y) = kUndefinedAngle;
            } else {
                angles.at(x, y) = std::atan2(gx, -gy);
                largest = std::max(largest, norm);
                ++defined;
                ++in_column[x + 1];
            }
        }
    // With no defined angle anywhere the picture has no segment: the list stays empty.
    if (largest <= 0.0 || bin_count < 1)
        return;
    nodes.resize(defined);
    std::vector<LinkedCoordinateComponent*> heads(size_t(bin_count), nullptr), tails(size_t(bin_count), nullptr);
    const double factor = double(bin_count) / largest;
    // Pixels without a defined angle are never grown from, so they stay out of the list; the
    // others keep their order: down each column, the columns from left to right.
    for (uint32_t x = 1; x <= xs; ++x)
        in_column[x] += in_column[x - 1];
    std::vector<uint32_t> ys_of(defined);
    std::vector<double> norms_of(defined);
    for (uint32_t y = 0; y + 1 < ys; ++y)
        for (uint32_t x = 0; x + 1 < xs; ++x)
            if (angles.at(x, y) != kUndefinedAngle) {
                norms_of[in_column[x]] = gradient.at(x, y);
                ys_of[in_column[x]++] = y;
            }
    // (Each column's count now ends where the next one's list starts.)
    size_t used = 0;
    for (uint32_t x = 0; x + 1 < xs; ++x)
        for (; used < in_column[x]; ++used) {
            const uint32_t y = ys_of[used];
            int bin = int(norms_of[used] * factor);
            if (bin >= bin_count)
                bin = bin_count - 1;
            if (bin < 0)
                bin = 0;
            LinkedCoordinateComponent* node = &nodes[used];
            *node = {int(x), int(y), nullptr};
            if (!heads[size_t(bin)])
                heads[size_t(bin)] = node;
            else
                tails[size_t(bin)]->next = node;
            tails[size_t(bin)] = node;
        }
    int top = bin_count - 1;
    while (top > 0 && !heads[size_t(top)])
        --top;
    first = heads[size_t(top)];
    LinkedCoordinateComponent* last = tails[size_t(top)];
    for (int b = top - 1; b >= 0; --b)
        if (heads[size_t(b)]) {
            if (last)
                last->next = heads[size_t(b)];
            else
                first = heads[size_t(b)];
            last = tails[size_t(b)];
        }
}

// The detection loop over the pixel list.
void generate_blobs(const std::vector<LinkedCoordinateComponent>&, const LinkedCoordinateComponent* first,
                    const ImageObject<double>& angles, const ImageObject<double>& gradient, double precision,
                    double probability, double log_epsilon, double density_threshold,
                    std::vector<LineSegmentRect>& output)
{
    ImageObject<unsigned char> used(angles.xsize, angles.ysize);
    BlobCoordinatesWrapper region;
    region.coordinates.reset(new SimpleCoordinate[size_t(angles.xsize) * size_t(angles.ysize)]);
    const double log_nt = log_nt_of(angles);
    const int minimum_size = int(-log_nt / std::log10(probability));
    const RegionGrow grow(&angles, &used, precision);
    const LineSegmentPropertyGenerator property(&gradient, &region);
    const SegmentBlobRefiner refiner{&used, &angles, &gradient, density_threshold};
    const NFAEnhancer enhancer(&angles, log_epsilon);
    // The seeds a few ahead: their bytes and angles asked for before they are needed, the list
    // jumping a row of the pictures from one seed to the next.
    constexpr int kSeedsAhead = 8;
    const LinkedCoordinateComponent* ahead = first;
    for (int k = 0; k < kSeedsAhead && ahead; ++k)
        ahead = ahead->next;
    for (const LinkedCoordinateComponent* node = first; node; node = node->next) {
        if (ahead) {
            __builtin_prefetch(&used.at(uint32_t(ahead->x), uint32_t(ahead->y)));
            __builtin_prefetch(&angles.at(uint32_t(ahead->x), uint32_t(ahead->y)));
            ahead = ahead->next;
        }
        // A seed an earlier region took grows nothing; asked first, its byte spares the load of its
        // angle, far away in the picture of doubles (the list runs down the columns).
        if (minimum_size > 0 && used.at(uint32_t(node->x), uint32_t(node->y)))
            continue;
        // A seed without a defined angle grows a one-pixel region that no later region can join.
        if (angles.at(uint32_t(node->x), uint32_t(node->y)) == kUndefinedAngle)
            continue;
        double region_angle = 0;
        grow.perform_region_grow(node->x, node->y, region, region_angle);
        if (region.count < minimum_size)
            continue;
        LineSegmentRect rect;
        property.generate_blob_property(region_angle, precision, rect);
        if (refiner.refine_blob_rectangle(region, rect) < 0)
            continue;
        double value = 0;
        if (enhancer.enhance_nfa(rect, value) < 0)
            continue;
        rect.x1 += 0.5;
        rect.y1 += 0.5;
        rect.x2 += 0.5;
        rect.y2 += 0.5;
        rect.length = distance(rect.x1, rect.y1, rect.x2, rect.y2);
        rect.x1 = std::trunc(rect.x1);
        rect.y1 = std::trunc(rect.y1);
        rect.x2 = std::trunc(rect.x2);
        rect.y2 = std::trunc(rect.y2);
        rect.log_nfa = value;
        output.push_back(rect);
    }
}

} // namespace

// ---- number of false alarms ----------------------------------------------------------------

double folded_angle_difference(double a, double b)
{
    double d = std::fabs(a - b);
    if (d > kThreeHalvesPi)
        d = std::fabs(d - kTwoPi);
    return d;
}

double calculate_nfa(int n, int k, double p, double log_nt)
{
    if (n == 0 || k == 0)
        return -log_nt;
    if (n == k)
        return -log_nt - double(n) * std::log10(p);
    const double p_term = p / (1.0 - p);
    const double log_term = log_gamma_of_whole(n + 1) - log_gamma_of_whole(k + 1) -
                            log_gamma_of_whole(n - k + 1) + double(k) * std::log(p) +
                            double(n - k) * std::log(1.0 - p);
    double term = std::exp(log_term);
    if (nearly_equal(term, 0.0))
        return double(k) > double(n) * p ? -log_term / kLn10 - log_nt : -log_nt;
    if (k > n)
        return -std::log10(term) - log_nt;
    const std::vector<double>& inverse = reciprocals();
    double tail = term;
    for (int i = k + 1; i <= n; ++i) {
        const double bin = double(n - i + 1) * (size_t(i) < kReciprocals ? inverse[size_t(i)] : 1.0 / double(i));
        const double mult = bin * p_term;
        term *= mult;
        tail += term;
        if (bin < 1.0) {
            const double err = term * ((1.0 - std::pow(mult, double(n - i + 1))) / (1.0 - mult) - 1.0);
            if (err < 0.1 * std::fabs(-std::log10(tail) - log_nt) * tail)
                break;
        }
    }
    return -std::log10(tail) - log_nt;
}

// `take(a)` for the angle at every pixel of the rectangle within the picture (kUndefinedAngle
// where it has none); how many pixels that was.
template <class Take>
int for_each_rectangle_angle(const LineSegmentRect& rect, const ImageObject<double>& angles, Take&& take)
{
    int n = 0;
    for (RectanglePixels it(rect); !it.at_end(); it.move_to_next_pixel()) {
        if (it.x < 0 || it.y < 0 || it.x >= int(angles.xsize) || it.y >= int(angles.ysize))
            continue;
        ++n;
        take(angles.at(uint32_t(it.x), uint32_t(it.y)));
    }
    return n;
}

double calculate_rectangle_nfa(const LineSegmentRect& rect, const ImageObject<double>& angles)
{
    int k = 0;
    const int n = for_each_rectangle_angle(rect, angles, [&](double a) {
        if (a != kUndefinedAngle && folded_angle_difference(a, rect.theta) <= rect.precision)
            ++k;
    });
    return calculate_nfa(n, k, rect.probability, log_nt_of(angles));
}

int NFAEnhancer::enhance_via_finer_precision(LineSegmentRect& rect, double& value) const
{
    // The rectangle keeps its pixels at every precision: their angles' differences from its own,
    // read once, are counted against each precision as calculate_rectangle_nfa counts them.
    std::vector<double> differences;
    const int n = for_each_rectangle_angle(rect, *angles, [&](double a) {
        if (a != kUndefinedAngle)
            differences.push_back(folded_angle_difference(a, rect.theta));
    });
    const double log_nt = log_nt_of(*angles);
    LineSegmentRect r = rect;
    for (int i = 0; i < tries; ++i) {
        r.probability /= 2.0;
        r.precision /= 2.0;
        const int k = int(std::count_if(differences.begin(), differences.end(),
                                        [&](double d) { return d <= r.precision; }));
        const double v = calculate_nfa(n, k, r.probability, log_nt);
        if (v > value) {
            value = v;
            rect = r;
        }
    }
    return value > log_epsilon ? 1 : -1;
}

int NFAEnhancer::enhance_via_reduced_width(LineSegmentRect& rect, double& value) const
{
    LineSegmentRect r = rect;
    for (int i = 0; i < tries; ++i)
        if (r.width - step >= 0.5) {
            r.width -= step;
            const double v = calculate_rectangle_nfa(r, *angles);
            if (v > value) {
                value = v;
                rect = r;
            }
        }
    return value > log_epsilon ? 1 : -1;
}

static int reduce_side(const NFAEnhancer& e, LineSegmentRect& rect, double& value, double sign)
{
    LineSegmentRect r = rect;
    for (int i = 0; i < e.tries; ++i)
        if (r.width - e.step >= 0.5) {
            r.width -= e.step;
            const double mx = -std::sin(r.theta) * sign * e.step / 2.0, my = std::cos(r.theta) * sign * e.step / 2.0;
            r.x1 += mx;
            r.y1 += my;
            r.x2 += mx;
            r.y2 += my;
            const double v = calculate_rectangle_nfa(r, *e.angles);
            if (v > value) {
                value = v;
                rect = r;
            }
        }
    return value > e.log_epsilon ? 1 : -1;
}

int NFAEnhancer::enhance_via_reduced_rectangle_side1(LineSegmentRect& rect, double& value) const
{
    return reduce_side(*this, rect, value, 1.0);
}

int NFAEnhancer::enhance_via_reduced_rectangle_side2(LineSegmentRect& rect, double& value) const
{
    return reduce_side(*this, rect, value, -1.0);
}

int NFAEnhancer::enhance_nfa(LineSegmentRect& rect, double& value) const
{
    value = calculate_rectangle_nfa(rect, *angles);
    if (value > log_epsilon)
        return 1;
    if (enhance_via_finer_precision(rect, value) > 0)
        return 2;
    if (enhance_via_reduced_width(rect, value) > 0)
        return 3;
    if (enhance_via_reduced_rectangle_side1(rect, value) > 0)
        return 4;
    if (enhance_via_reduced_rectangle_side2(rect, value) > 0)
        return 5;
    if (enhance_via_finer_precision(rect, value) > 0)
        return 6;
    return -1;
}

// ---- the detector --------------------------------------------------------------------------

double LineSegmentGeneratorPara::claculate_gradient_threshold() const
{
    return quantization_error / std::sin(angle_tolerance * kPi / 180.0);
}

int LineSegmentGenerator::generate_line_segments(const ImageObject<unsigned char>& input,
                                                 std::vector<LineSegmentRect>& output) const
{
    const double threshold = claculate_gradient_threshold();
    ImageObject<double> angles, gradient;
    std::vector<LinkedCoordinateComponent> nodes;
    LinkedCoordinateComponent* first = nullptr;
    if (scale == 1.0) {
        create_anglar_image(input, bin_count, threshold, angles, gradient, nodes, first);
    } else {
        ImageObject<double> sampled;
        gaussian_sampler(input, scale, sigma_scale, sampled);
        create_anglar_image(sampled, bin_count, threshold, angles, gradient, nodes, first);
    }
    if (largest_defined_share < 1.0 && angles.xsize > 0 &&
        double(nodes.size()) > largest_defined_share * double(angles.xsize) * double(angles.ysize))
        return 0;
    const double precision = kPi * angle_tolerance / 180.0;
    const double probability = angle_tolerance / 180.0;
    std::vector<LineSegmentRect> found;
    generate_blobs(nodes, first, angles, gradient, precision, probability, log_epsilon, density_threshold, found);
    if (unite_segments) {
        const LineSegmentUnion unite(union_angle_tolerance, union_nfa_check, union_log_epsilon, union_min_length,
                                     union_max_gap, &angles);
        std::vector<LineSegmentRect> united;
        unite.unite_seperated_line_segment(found, united);
        found.swap(united);
    }
    if (scale != 1.0)
        for (auto& r : found) {
            r.x1 /= scale;
            r.y1 /= scale;
            r.x2 /= scale;
            r.y2 /= scale;
            r.width /= scale;
            r.length = distance(r.x1, r.y1, r.x2, r.y2);
        }
    for (auto& r : found)
        if (clip_to_picture(r, double(input.xsize), double(input.ysize)))
            output.push_back(r);
    return 0;
}

double* segment_block(const std::vector<LineSegmentRect>& segments)
{
    auto* block = static_cast<double*>(std::malloc(std::max<size_t>(1, segments.size()) * kSegmentValues * sizeof(double)));
    if (!block)
        return nullptr;
    double* p = block;
    for (const auto& s : segments) {
        *p++ = s.x1;
        *p++ = s.y1;
        *p++ = s.x2;
        *p++ = s.y2;
        *p++ = s.width;
        *p++ = s.probability;
        *p++ = s.log_nfa;
    }
    return block;
}

// ---- uniting -------------------------------------------------------------------------------

void LineSegmentUnion::sort_line_segments_from_long_to_short(std::vector<LineSegmentRect>& segments) const
{
    std::sort(segments.begin(), segments.end(),
              [](const LineSegmentRect& a, const LineSegmentRect& b) { return a.length - b.length > 0; });
    size_t keep = 0;
    while (keep < segments.size() && segments[keep].length >= min_length)
        ++keep;
    segments.resize(keep);
}

int LineSegmentUnion::unite_seperated_line_segment(std::vector<LineSegmentRect>& segments,
                                                   std::vector<LineSegmentRect>& united) const
{
    sort_line_segments_from_long_to_short(segments);
    segment_grow(segments, united);
    return 0;
}

// The gap of a link is the shortest of the four end-point distances, so only segments with an
// end point within `max_gap` of one of the member's ends can be linked; with cells at least that
// wide they lie in the 3 x 3 cells around those ends. Candidates are tried in index order, as a
// scan over all segments would, so the groups are the same. Without finite coordinates or a
// finite positive gap the grid is not used and every segment is tried.
struct LineSegmentUnion::EndpointGrid {
    EndpointGrid(const std::vector<LineSegmentRect>& segments, double max_gap)
    {
        cell = std::max(max_gap, 1.0);
        usable = std::isfinite(max_gap) && max_gap > 0.0;
        for (const auto& r : segments)
            usable = usable && std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2) &&
                     std::fabs(r.x1 / cell) < kLargestCell && std::fabs(r.y1 / cell) < kLargestCell &&
                     std::fabs(r.x2 / cell) < kLargestCell && std::fabs(r.y2 / cell) < kLargestCell;
        if (!usable)
            return;
        for (size_t i = 0; i < segments.size(); ++i) {
            add(segments[i].x1, segments[i].y1, int(i));
            add(segments[i].x2, segments[i].y2, int(i));
        }
    }
    // Indices of the segments with an end point near either end of `c`, ascending, once each.
    void candidates(const LineSegmentRect& c, std::vector<int>& out) const
    {
        out.clear();
        for (int end = 0; end < 2; ++end) {
            const int64_t cx = key_of(end ? c.x2 : c.x1), cy = key_of(end ? c.y2 : c.y1);
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    const auto found = cells.find(pack(cx + dx, cy + dy));
                    if (found != cells.end())
                        out.insert(out.end(), found->second.begin(), found->second.end());
                }
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    bool usable = false;

private:
    static constexpr double kLargestCell = 1e9;
    int64_t key_of(double v) const { return int64_t(std::floor(v / cell)); }
    static uint64_t pack(int64_t x, int64_t y) { return uint64_t(x) * 0x9E3779B97F4A7C15ull ^ uint64_t(y); }
    void add(double x, double y, int index)
    {
        auto& list = cells[pack(key_of(x), key_of(y))];
        if (list.empty() || list.back() != index)
            list.push_back(index);
    }
    double cell = 1.0;
    std::unordered_map<uint64_t, std::vector<int>> cells;
};

void LineSegmentUnion::segment_grow(const std::vector<LineSegmentRect>& segments,
                                    std::vector<LineSegmentRect>& united) const
{
    std::vector<bool> visited(segments.size(), false);
    const NFAEnhancer enhancer(angles, log_epsilon);
    const EndpointGrid grid(segments, max_gap);
    for (int s = 0; s < int(segments.size()); ++s) {
        if (visited[size_t(s)])
            continue;
        std::vector<int> group;
        double link_angle = 0;
        link_segment(s, group, link_angle, segments, visited, grid.usable ? &grid : nullptr);
        LineSegmentRect rect;
        generate_combined_rect(segments, group, link_angle, rect);
        if (nfa_check) {
            double value = 0;
            if (enhancer.enhance_nfa(rect, value) < 0)
                continue;
            rect.log_nfa = value;
        }
        united.push_back(rect);
    }
}

void LineSegmentUnion::link_segment(int seed, std::vector<int>& group, double& link_angle,
                                    const std::vector<LineSegmentRect>& segments, std::vector<bool>& visited) const
{
    link_segment(seed, group, link_angle, segments, visited, nullptr);
}

void LineSegmentUnion::link_segment(int seed, std::vector<int>& group, double& link_angle,
                                    const std::vector<LineSegmentRect>& segments, std::vector<bool>& visited,
                                    const EndpointGrid* grid) const
{
    visited[size_t(seed)] = true;
    group.push_back(seed);
    const LineSegmentRect& s = segments[size_t(seed)];
    double angle = std::atan2(s.y2 - s.y1, s.x2 - s.x1);
    double ax = 0, ay = 0;
    const double tol = angle_tolerance * kPi / 180.0;
    std::vector<int> near;
    for (size_t g = 0; g < group.size(); ++g) {
        const LineSegmentRect& c = segments[size_t(group[g])];
        if (grid)
            grid->candidates(c, near);
        const size_t tries = grid ? near.size() : segments.size();
        for (size_t k = 0; k < tries; ++k) {
            const size_t j = grid ? size_t(near[k]) : k;
            if (visited[j])
                continue;
            const LineSegmentRect& o = segments[j];
            const double d11 = distance(o.x1, o.y1, c.x1, c.y1), d21 = distance(o.x2, o.y2, c.x1, c.y1);
            const double d12 = distance(o.x1, o.y1, c.x2, c.y2), d22 = distance(o.x2, o.y2, c.x2, c.y2);
            int e = d11 > d21 ? 2 : 1;
            const double m1 = d21 < d11 ? d21 : d11;
            if (m1 > d12)
                e = 1;
            const double m2 = d12 < m1 ? d12 : m1;
            bool at_second_end;
            double gap;
            if (m2 > d22) {
                at_second_end = true;
                gap = d22;
                if (d11 < d21)
                    continue;
            } else if (d12 > d22 && e == 1) {
                continue;
            } else {
                at_second_end = m1 > d12;
                if ((e == 2 && m1 <= d12 && d22 > d12) || (e == 1 && m1 > d12 && d11 > d21))
                    continue;
                gap = m2;
            }
            if (!(gap <= max_gap) || o.theta == kUndefinedAngle || folded_angle_difference(o.theta, angle) > tol)
                continue;
            visited[j] = true;
            group.push_back(int(j));
            double vx = o.center_x - c.center_x, vy = o.center_y - c.center_y;
            if (!at_second_end) {
                vx = -vx;
                vy = -vy;
            }
            ax += vx;
            ay += vy;
            angle = std::atan2(ay, ax);
        }
    }
    link_angle = angle;
}

void LineSegmentUnion::generate_combined_rect(const std::vector<LineSegmentRect>& segments,
                                              const std::vector<int>& group, double link_angle,
                                              LineSegmentRect& rect) const
{
    const LineSegmentRect& seed = segments[size_t(group[0])];
    rect = group.size() == 1 ? seed : LineSegmentRect();
    double total = 0, cx = 0, cy = 0;
    for (int i : group) {
        const LineSegmentRect& m = segments[size_t(i)];
        total += m.length;
        cx += m.length * m.center_x;
        cy += m.length * m.center_y;
    }
    cx /= total;
    cy /= total;
    double theta;
    if (group.size() == 1) {
        theta = seed.theta;
    } else {
        double ixx = 0, iyy = 0, ixy = 0;
        for (int i : group) {
            const LineSegmentRect& m = segments[size_t(i)];
            ixx += m.length * (m.center_y - cy) * (m.center_y - cy);
            iyy += m.length * (m.center_x - cx) * (m.center_x - cx);
            ixy -= m.length * (m.center_x - cx) * (m.center_y - cy);
        }
        const double lambda = 0.5 * (ixx + iyy - std::sqrt((ixx - iyy) * (ixx - iyy) + 4.0 * ixy * ixy));
        theta = std::fabs(ixx) > std::fabs(iyy) ? std::atan2(lambda - ixx, ixy) : std::atan2(ixy, lambda - iyy);
        double d = theta - link_angle;
        while (d <= -kPi)
            d += 2 * kPi;
        while (d > kPi)
            d -= 2 * kPi;
        if (std::fabs(d) > angle_tolerance * kPi / 180.0)
            theta += kPi;
    }
    const double dx = std::cos(theta), dy = std::sin(theta);
    Extents extents;
    for (int i : group) {
        const LineSegmentRect& m = segments[size_t(i)];
        extents.add(m.x1, m.y1, cx, cy, dx, dy);
        extents.add(m.x2, m.y2, cx, cy, dx, dy);
    }
    extents.fill(rect, cx, cy, theta, angle_tolerance * kPi / 180.0);
    if (group.size() > 1)
        rect.length = distance(rect.x1, rect.y1, rect.x2, rect.y2);
    if (!nfa_check)
        rect.log_nfa = seed.log_nfa;
}

} // namespace geometric
