#include "registration/bounding_edge.h"
#include "binarization/morphology.h"
#include "components/large_blobs.h"
#include "corners/hough.h"
#include "corners/lsd_corner_detector.h"
#include "geometry/bounding_lines.h"
#include "geometry/rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace geometric_test {

using namespace geometric;

namespace {

constexpr float kOvershootLimit = 50.0f;
constexpr int kOtsuWindow = 77;
constexpr int kNeedsDilation = -5;
constexpr int kDilationRetries = 2;
constexpr int kBorderMargin = 5;
constexpr int kBlobRounds = 3;
// The share of its weakest side a step's quadrilateral must have on grey edges to be taken at once.
constexpr double kSidesHeld = 0.7;
// The outline step sees only edges twice as strong as the other steps do: a crease's or a curl's
// soft shading across the paper would cut its inside in two.
constexpr float kOutlineEdgeStrength = 2.0f;
constexpr int kOutlineThickenings = 1; // times the outline step thickens the edges before it gives up
// The share of its quadrilateral a region fills above which it has no print in it.
constexpr double kBlankRegion = 0.95;
// The share of a region's pixels inside it (their eight neighbours in it too) under which it may
// be the gaps between printed words or lines rather than a paper...
constexpr double kLeastBroadShare = 0.6;
// ... which it is when its grey differs by less than this from the grey beyond its sides.
constexpr double kLeastGreyAcross = 8.0;
// Pixels beyond a quadrilateral's side where the grey beyond it is read (past the edge's blur).
constexpr float kBeyondSide = 4.0f;
// How far from a side, in working pixels, the grey on each side of it is read: past the edge's
// blur, and far enough to reach the next lines of print above and below a line of print.
constexpr float kAcrossFrom = 4.0f, kAcrossTo = 16.0f, kAcrossStep = 2.0f;
// Print is darker than the paper's grey by this; the paper's grey on the two sides of a line of
// print differs by no more than this, and lies no further than this under the paper's.
constexpr int kPrintBelowPaper = 40, kPaperSpread = 12, kShadedPaper = 30;
// A side lies within the paper when at least this share of the pixels on both of its sides is
// print, in every stretch of it.
constexpr double kPrintBothSides = 0.03;
constexpr int kStretches = 4; // stretches along a side, each of them within the paper
// A step's quadrilateral within the closed outline's (its corners at most this share of the
// picture's diagonal beyond it) and smaller by a tenth of its area, or with a corner this share of
// the diagonal from every corner of it, cuts across the paper the outline closes.
constexpr float kWithinOutline = 0.01f;
constexpr float kSmallerArea = 0.9f;
constexpr float kCornerInside = 0.02f;
// A closed outline within another step's quadrilateral and under this share of its area is a thing
// on the paper (a stamp's frame, a printed box), not the paper.
constexpr float kPatchOfPaper = 0.1f;

float distance_to(const Geocoordinate<float>& p, float rx, float ry)
{
    const float dx = p.x - rx, dy = p.y - ry;
    return float(std::sqrt(double(dx) * dx + double(dy) * dy));
}

// A side of a quadrilateral at least a pixel long: its ends, its length and its unit normal
// pointing away from the quadrilateral's middle.
struct OutwardSide {
    Geocoordinate<float> a, b;
    float length, nx, ny;
};

std::vector<OutwardSide> outward_sides(const Corners& quad)
{
    float mx = 0, my = 0;
    for (const auto& c : quad)
        mx += c.x / 4, my += c.y / 4;
    std::vector<OutwardSide> sides;
    for (size_t k = 0; k < quad.size(); ++k) {
        const auto& a = quad[k];
        const auto& b = quad[(k + 1) % quad.size()];
        const float length = std::hypot(b.x - a.x, b.y - a.y);
        if (length < 1)
            continue;
        float nx = (b.y - a.y) / length, ny = -(b.x - a.x) / length;
        if (nx * ((a.x + b.x) / 2 - mx) + ny * ((a.y + b.y) / 2 - my) < 0)
            nx = -nx, ny = -ny;
        sides.push_back({a, b, length, nx, ny});
    }
    return sides;
}

AnalysisBlobExtractor analysis_blob_extractor()
{
    AnalysisBlobExtractor e;
    e.minimum_area_ratio = 0.1f;
    e.minimum_width_ratio = 0.05f;
    e.minimum_height_ratio = 0.05f;
    e.spare = 5;
    return e;
}

// The corners of the closed outline simplified (Douglas-Peucker) to within `tolerance` pixels.
std::vector<Geocoordinate<int>> simplified_ring(const std::vector<Geocoordinate<int>>& ring, double tolerance)
{
    const size_t n = ring.size();
    std::vector<Geocoordinate<int>> out;
    if (n < 4)
        return out;
    const auto far_from = [&](size_t from) {
        size_t best = from;
        long long most = -1;
        for (size_t i = 0; i < n; ++i) {
            const long long dx = ring[i].x - ring[from].x, dy = ring[i].y - ring[from].y;
            if (dx * dx + dy * dy > most)
                most = dx * dx + dy * dy, best = i;
        }
        return best;
    };
    // Split where the outline is longest across: two chains, each simplified alone.
    const size_t a = far_from(far_from(0)), b = far_from(a);
    std::vector<char> keep(n, 0);
    keep[a] = keep[b] = 1;
    std::vector<std::pair<size_t, size_t>> spans{{a, b}, {b, a}};
    while (!spans.empty()) {
        const auto [i, j] = spans.back();
        spans.pop_back();
        const size_t count = (j + n - i) % n;
        if (count < 2)
            continue;
        const double x0 = ring[i].x, y0 = ring[i].y, dx = ring[j].x - x0, dy = ring[j].y - y0;
        const double length = std::max(1e-9, std::hypot(dx, dy));
        double worst = -1;
        size_t at = i;
        for (size_t k = 1; k < count; ++k) {
            const size_t m = (i + k) % n;
            const double d = std::fabs((ring[m].x - x0) * dy - (ring[m].y - y0) * dx) / length;
            if (d > worst)
                worst = d, at = m;
        }
        if (worst > tolerance) {
            keep[at] = 1;
            spans.push_back({i, at});
            spans.push_back({at, j});
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (keep[i])
            out.push_back(ring[i]);
    return out;
}

// The convex hull of the points (Andrew's monotone chain), counter-clockwise as the picture's
// rows run down, without collinear points.
std::vector<Geocoordinate<int>> convex_hull(std::vector<Geocoordinate<int>> points)
{
    std::sort(points.begin(), points.end(), [](const auto& u, const auto& v) { return u.x < v.x || (u.x == v.x && u.y < v.y); });
    points.erase(std::unique(points.begin(), points.end(), [](const auto& u, const auto& v) { return u.x == v.x && u.y == v.y; }),
                 points.end());
    if (points.size() < 3)
        return points;
    const auto turn = [](const auto& o, const auto& a, const auto& b) {
        return (long long)(a.x - o.x) * (b.y - o.y) - (long long)(a.y - o.y) * (b.x - o.x);
    };
    std::vector<Geocoordinate<int>> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

// The share of the region's pixels whose eight neighbours all lie in it. A paper's inside is
// broad: its margins, the paper between its lines. The gaps between the words and lines of a page
// running off the frame, closed into a region by their letters' edges, are a few pixels wide: most
// of their pixels lie on their border.
double broad_share(BinaryConnectedComponent& blob)
{
    const Geobox<int> box = blob.get_bounding_box();
    const int w = box.width() + 2, h = box.height() + 2; // a clear pixel round the region
    std::vector<unsigned char> in(size_t(w) * size_t(h), 0);
    blob.for_each_run([&](const BinaryRun& run, int row) {
        unsigned char* r = &in[size_t(row - box.y_min + 1) * size_t(w)];
        std::fill(r + (run.start - box.x_min + 1), r + (run.end - box.x_min + 2), 1);
    });
    // A pixel's row neighbours first, then the rows above and below.
    std::vector<unsigned char> across(in.size(), 0);
    for (int y = 0; y < h; ++y) {
        const unsigned char* r = &in[size_t(y) * size_t(w)];
        unsigned char* a = &across[size_t(y) * size_t(w)];
        for (int x = 1; x + 1 < w; ++x)
            a[x] = r[x - 1] & r[x] & r[x + 1];
    }
    long long inside = 0, all = 0;
    for (int y = 1; y + 1 < h; ++y) {
        const unsigned char* up = &across[size_t(y - 1) * size_t(w)];
        const unsigned char* mid = &across[size_t(y) * size_t(w)];
        const unsigned char* down = &across[size_t(y + 1) * size_t(w)];
        const unsigned char* r = &in[size_t(y) * size_t(w)];
        for (int x = 1; x + 1 < w; ++x) {
            all += r[x];
            inside += up[x] & mid[x] & down[x];
        }
    }
    return all > 0 ? double(inside) / double(all) : 0.0;
}

// How far the region's mean grey lies from the median grey beyond its quadrilateral's sides, read
// `kBeyondSide` pixels out in the regions (not on their edges); negative where nothing beyond them
// can be read. A paper is seen because it differs from what lies beyond it; the gaps between a
// page's words are the paper their letters stand on.
double grey_across_sides(BinaryConnectedComponent& blob, const Corners& quad, const common::BasicImage& regions,
                         const common::Image& grey)
{
    double sum = 0;
    long long count = 0;
    blob.for_each_run([&](const BinaryRun& run, int row) {
        const unsigned char* g = grey.get_nth_line(row);
        for (int x = run.start; x <= run.end; ++x)
            sum += g[x];
        count += run.end - run.start + 1;
    });
    std::vector<unsigned char> beyond;
    for (const auto& [a, b, length, nx, ny] : outward_sides(quad)) {
        // The side's middle stretch: its corners' surroundings belong to the neighbouring sides.
        for (float t = 0.1f; t <= 0.9f; t += 1.0f / length)
            for (float d = kBeyondSide; d < 2 * kBeyondSide; d += 1.0f) {
                const int x = int(a.x + t * (b.x - a.x) + d * nx), y = int(a.y + t * (b.y - a.y) + d * ny);
                if (x >= 0 && y >= 0 && x < regions.width() && y < regions.height())
                    beyond.push_back(grey.get_nth_line(y)[x]);
            }
    }
    if (beyond.empty() || count == 0)
        return -1;
    const auto q = beyond.begin() + ptrdiff_t(3 * beyond.size() / 4);
    std::nth_element(beyond.begin(), q, beyond.end());
    return std::fabs(sum / double(count) - double(*q));
}

// A grey picture's rows for reading pixels without a call each: the sides' checks read thousands.
struct NearGrey {
    explicit NearGrey(const common::Image& g)
        : base(g.get_nth_line(0)), stride(g.height() > 1 ? g.get_nth_line(1) - g.get_nth_line(0) : 0), w(g.width()),
          h(g.height())
    {
    }
    // The grey at the nearest pixel, or -1 outside the picture.
    int at(float x, float y) const
    {
        const int xi = int(geometric::rounded_like_lround(x)), yi = int(geometric::rounded_like_lround(y));
        if (xi < 0 || yi < 0 || xi >= w || yi >= h)
            return -1;
        return base[ptrdiff_t(yi) * stride + xi];
    }
    const unsigned char* base;
    ptrdiff_t stride;
    int w, h;
};

// The upper quartile of the grey on a grid over the quadrilateral's inside: the paper's grey
// between its print; -1 where the quadrilateral lies outside the picture.
int inside_paper_grey(const common::Image& grey, const Corners& quad)
{
    constexpr float kGrid = 0.05f;
    const NearGrey pixels(grey);
    std::vector<int> inside;
    for (float u = kGrid; u < 1; u += kGrid)
        for (float v = kGrid; v < 1; v += kGrid) {
            const float ax = quad[0].x + u * (quad[1].x - quad[0].x), ay = quad[0].y + u * (quad[1].y - quad[0].y);
            const float bx = quad[3].x + u * (quad[2].x - quad[3].x), by = quad[3].y + u * (quad[2].y - quad[3].y);
            const int g = pixels.at(ax + v * (bx - ax), ay + v * (by - ay));
            if (g >= 0)
                inside.push_back(g);
        }
    if (inside.empty())
        return -1;
    const auto q = inside.begin() + ptrdiff_t(3 * inside.size() / 4);
    std::nth_element(inside.begin(), q, inside.end());
    return *q;
}

// The length of a closed ring.
double ring_length(const std::vector<Geocoordinate<int>>& ring)
{
    double length = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const auto& a = ring[i];
        const auto& b = ring[(i + 1) % ring.size()];
        length += std::hypot(double(b.x - a.x), double(b.y - a.y));
    }
    return length;
}

// Four corners in the searches' order: top left first, then on round as the picture shows them
// (top right, bottom right, bottom left for an upright quadrilateral).
Corners order_corners_clockwise_from_top_left(Corners quad)
{
    float mx = 0, my = 0;
    for (const auto& p : quad)
        mx += p.x / 4, my += p.y / 4;
    std::sort(quad.begin(), quad.end(), [&](const auto& u, const auto& v) {
        return std::atan2(u.y - my, u.x - mx) < std::atan2(v.y - my, v.x - mx);
    });
    const auto first = std::min_element(quad.begin(), quad.end(),
                                        [](const auto& u, const auto& v) { return u.x + u.y < v.x + v.y; });
    std::rotate(quad.begin(), first, quad.end());
    return quad;
}

float quadrilateral_area(const Corners& q)
{
    float area = 0;
    BoundingLines::obtain_quadrangle_area(q, area);
    return area;
}

// Every corner of `inner` inside the convex quadrilateral `outer` or at most `reach` beyond a side.
bool within_quadrilateral(const Corners& inner, const Corners& outer, float reach)
{
    if (inner.size() < 4 || outer.size() < 4)
        return false;
    float turn = 0; // the sign of the outer corners' order
    for (size_t i = 0; i < 4; ++i) {
        const auto& a = outer[i];
        const auto& b = outer[(i + 1) % 4];
        const auto& c = outer[(i + 2) % 4];
        turn += (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    }
    for (const auto& p : inner)
        for (size_t i = 0; i < 4; ++i) {
            const auto& a = outer[i];
            const auto& b = outer[(i + 1) % 4];
            const float length = std::hypot(b.x - a.x, b.y - a.y);
            if (!(length > 0))
                return false;
            const float inside = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / length;
            if ((turn > 0 ? inside : -inside) < -reach)
                return false;
        }
    return true;
}

// The largest distance from a corner of `a` to the nearest corner of `b`.
float farthest_corner(const Corners& a, const Corners& b)
{
    float farthest = 0;
    for (const auto& p : a) {
        float nearest = std::numeric_limits<float>::max();
        for (const auto& q : b)
            nearest = std::min(nearest, std::hypot(p.x - q.x, p.y - q.y));
        farthest = std::max(farthest, nearest);
    }
    return farthest;
}

} // namespace

// ---- four sides and their corners ----------------------------------------------------------

int BoundingLines::initialize()
{
    if (lines.size() != 4)
        return -1;
    top_index = bottom_index = left_index = right_index = -1;
    for (int k = 0; k < 4; ++k)
        switch (lines[size_t(k)].position) {
        case POSITION_LEFT:
            left_index = k;
            break;
        case POSITION_TOP:
            top_index = k;
            break;
        case POSITION_RIGHT:
            right_index = k;
            break;
        case POSITION_BOTTOM:
            bottom_index = k;
            break;
        default:
            break;
        }
    return 0;
}

int BoundingLines::obtain_quadrangle_vetex(Corners& corners) const
{
    corners.resize(4);
    auto line = [&](int i) -> const GeolineBase& { return lines[size_t(i)].line; };
    Intersection(line(left_index), line(top_index), corners[0]);
    Intersection(line(top_index), line(right_index), corners[1]);
    Intersection(line(right_index), line(bottom_index), corners[2]);
    Intersection(line(bottom_index), line(left_index), corners[3]);
    return 0;
}

bool BoundingLines::is_top_corner_feasible(const Geocoordinate<float>& p, const geometric::BoundingLine& s)
{
    if (!(p.y > s.start.y))
        return true;
    const float rx = float(-(s.line.b * s.start.y + s.line.c) / s.line.a);
    return !(distance_to(p, rx, s.start.y) > kOvershootLimit);
}

bool BoundingLines::is_left_corner_feasible(const Geocoordinate<float>& p, const geometric::BoundingLine& s)
{
    if (!(p.x > s.start.x))
        return true;
    const float ry = float(-(s.line.a * s.start.x + s.line.c) / s.line.b);
    return !(distance_to(p, s.start.x, ry) > kOvershootLimit);
}

bool BoundingLines::is_bottom_corner_feasible(const Geocoordinate<float>& p, const geometric::BoundingLine& s)
{
    if (!(s.end.y > p.y))
        return true;
    const float rx = float(-(s.line.b * s.end.y + s.line.c) / s.line.a);
    return !(distance_to(p, rx, s.end.y) > kOvershootLimit);
}

bool BoundingLines::is_right_corner_feasible(const Geocoordinate<float>& p, const geometric::BoundingLine& s)
{
    if (!(s.end.x > p.x))
        return true;
    const float ry = float(-(s.line.a * s.end.x + s.line.c) / s.line.b);
    return !(distance_to(p, s.end.x, ry) > kOvershootLimit);
}

bool BoundingLines::is_top_left_corner_feasible(const Geocoordinate<float>& c) const
{
    return is_top_corner_feasible(c, lines[size_t(left_index)]) && is_left_corner_feasible(c, lines[size_t(top_index)]);
}

bool BoundingLines::is_top_right_corner_feasible(const Geocoordinate<float>& c) const
{
    return is_top_corner_feasible(c, lines[size_t(right_index)]) &&
           is_right_corner_feasible(c, lines[size_t(top_index)]);
}

bool BoundingLines::is_bottom_right_corner_feasible(const Geocoordinate<float>& c) const
{
    return is_bottom_corner_feasible(c, lines[size_t(right_index)]) &&
           is_right_corner_feasible(c, lines[size_t(bottom_index)]);
}

bool BoundingLines::is_bottom_left_corner_feasible(const Geocoordinate<float>& c) const
{
    return is_bottom_corner_feasible(c, lines[size_t(left_index)]) &&
           is_left_corner_feasible(c, lines[size_t(bottom_index)]);
}

bool BoundingLines::is_bounding_box_corner_feasible(const Corners& c) const
{
    return c.size() >= 4 && is_top_left_corner_feasible(c[0]) && is_top_right_corner_feasible(c[1]) &&
           is_bottom_right_corner_feasible(c[2]) && is_bottom_left_corner_feasible(c[3]);
}

int BoundingLines::obtain_quadrangle_area(const Corners& c, float& area)
{
    float sum = 0.0f;
    for (size_t i = 0; i < c.size(); ++i) {
        const auto& p = c[i];
        const auto& q = c[(i + 1) % c.size()];
        sum += p.x * q.y - q.x * p.y;
    }
    area = std::fabs(sum) * 0.5f;
    return 0;
}

// ---- the three stages ----------------------------------------------------------------------

int CannyEdgeExtractor::extract_edges(const common::Image& image, common::BasicImage& edges)
{
    bool smoothed = false;
    CornerPreprocessing::perform_edge_detection(image, edges, smoothed, 1);
    return 0;
}

int OTSUEdgeExtractor::extract_edges(const common::Image& image, common::BasicImage& edges)
{
    CornerPreprocessing::perform_adaptive_binarization(image, edges, kOtsuWindow);
    return 0;
}

int HoughEdgeAnalyzer::extract_bounding_lines(const common::Image& edges, BoundingLines& lines)
{
    const int w = edges.width(), h = edges.height();
    geometric_test::LargeBlobExtractor extractor;
    extractor.minimum_area = float(double(float(w * h)) * 0.1);
    extractor.minimum_width = float(w * 0.05);
    extractor.minimum_height = float(h * 0.05);
    extractor.area_budget = float(w * h) * 0.25f;
    extractor.maximum_count = 3;
    std::vector<int> xs, ys;
    extractor.obtain_large_blob(edges, xs, ys);
    const HoughTransform hough(w, h);
    std::vector<geometric::BoundingLine> fallback;
    bool near_horizontal = false;
    return hough.get_bounding_lines(xs, ys, lines.lines, fallback, near_horizontal) ? 1 : -1;
}

int LargeBlobCornerAnalyzer::extract_bounding_lines(const common::Image& edge_image, BoundingLines& lines)
{
    // Each round sees the edges one step thicker; the blob-boundary estimation turns the blobs
    // of a round into four sides.
    auto& edges = const_cast<common::BasicImage&>(dynamic_cast<const common::BasicImage&>(edge_image));
    BoundingLineArrayWrapper wrapper(edges.width(), edges.height(), nullptr);
    const AnalysisBlobExtractor extractor = analysis_blob_extractor();
    GeoMorphIterativeDilation dilation;
    dilation.iterations = 1;
    dilation.clear_padding = true;
    for (int round = 0; round < kBlobRounds; ++round) {
        std::vector<Contour> contours;
        std::vector<Geobox<int>> boxes;
        extractor.extract_analysis_blobs(edges, contours, boxes);
        if (!boxes.empty()) {
            wrapper.initBoundingLineArray();
            BlobBoundaryEstimator estimator;
            estimator.image_width = wrapper.width;
            estimator.image_height = wrapper.height;
            estimator.contours = &contours;
            estimator.boxes = &boxes;
            estimator.wrapper = &wrapper;
            if (estimator.estimate_blob_lines() == 0 && wrapper.are_four_boundaries_valid()) {
                BoundingLineProperty property;
                transform_bounding_line_wrapper(wrapper, lines.lines, property);
                return 1;
            }
        }
        dilation.dilate_image_iterative(edges);
    }
    return -1;
}

int StrictBoundinglineCornerEstimator::estimate_corners(BoundingLines& lines, Corners& corners)
{
    if (lines.initialize() < 0 || lines.top_index < 0 || lines.bottom_index < 0 || lines.left_index < 0 ||
        lines.right_index < 0)
        return -1;
    lines.obtain_quadrangle_vetex(corners);
    return lines.is_bounding_box_corner_feasible(corners) ? 0 : -1;
}

BoundingCornerFactory::BoundingCornerFactory(EdgeRegistrationMethod method)
{
    switch (method) {
    case EDGE_CANNY_HOUGH:
    case EDGE_CANNY_BLOBS:
        edge_extractor.reset(new CannyEdgeExtractor());
        break;
    case EDGE_OTSU_HOUGH:
    case EDGE_OTSU_BLOBS:
        edge_extractor.reset(new OTSUEdgeExtractor());
        break;
    default:
        return;
    }
    if (method == EDGE_CANNY_HOUGH || method == EDGE_OTSU_HOUGH)
        edge_analyzer.reset(new HoughEdgeAnalyzer());
    else
        edge_analyzer.reset(new LargeBlobCornerAnalyzer());
    corner_estimator.reset(new StrictBoundinglineCornerEstimator());
}

// ---- registrations -------------------------------------------------------------------------

int BoundingEdgeRegistration::implement_registration(const common::Image& image, Corners& corners)
{
    if (!factory || !factory->edge_extractor || !factory->edge_analyzer || !factory->corner_estimator)
        return -1;
    common::BasicImage edges;
    factory->edge_extractor->extract_edges(image, edges);
    BoundingLines lines;
    if (factory->edge_analyzer->extract_bounding_lines(edges, lines) < 0)
        return -1;
    return factory->corner_estimator->estimate_corners(lines, corners) < 0 ? -1 : 1;
}

int CombinedBoundingEdgeRegistration::implement_registration(const common::Image& image, Corners& corners)
{
    if (BoundingEdgeRegistration::implement_registration(image, corners) == 1)
        return 1;
    for (size_t i = 1; i < factories.size(); ++i) {
        factory = factories[i];
        if (BoundingEdgeRegistration::implement_registration(image, corners) == 1)
            return 1;
    }
    return -1;
}

int OperationalBoundingEdgeRegistration::estimate_boundaries_from_large_blobs(const common::Image& image,
                                                                             BoundingLineArrayWrapper& wrapper,
                                                                             BoundingLineArrayWrapper*)
{
    std::vector<Contour> contours;
    std::vector<Geobox<int>> boxes;
    analysis_blob_extractor().extract_analysis_blobs(image, contours, boxes);
    if (boxes.empty())
        return -1;
    BlobBoundaryEstimator estimator;
    estimator.status = -1;
    estimator.blob_ratio = 0.2f;
    estimator.simplify_tolerance = 3;
    estimator.thickness_ratio = 0.1f;
    estimator.image_width = wrapper.width;
    estimator.image_height = wrapper.height;
    estimator.contours = &contours;
    estimator.boxes = &boxes;
    estimator.wrapper = &wrapper;
    return estimator.estimate_blob_lines();
}

int OperationalBoundingEdgeRegistration::iterative_estimate_boundaries_from_large_blobs(
    common::Image& image, BoundingLineArrayWrapper& wrapper, BoundingLineArrayWrapper* second)
{
    int r = estimate_boundaries_from_large_blobs(image, wrapper, second);
    for (int retry = 0; retry < kDilationRetries && r == kNeedsDilation; ++retry) {
        GeoMorphIterativeDilation dilation;
        dilation.iterations = 1;
        dilation.clear_padding = true;
        dilation.dilate_image_iterative(dynamic_cast<common::BasicImage&>(image));
        r = estimate_boundaries_from_large_blobs(image, wrapper, second);
    }
    return r;
}

int OperationalBoundingEdgeRegistration::implement_objects(const common::Image& image, Corners& corners, bool binary)
{
    common::BasicImage objects;
    AdaptiveContourGenerator generator(&image, &objects);
    if (binary)
        generator.generate_binary_objects();
    else
        generator.generate_edge_objects();
    boost::shared_ptr<BoundingLineArrayWrapper> attempt(
        new BoundingLineArrayWrapper(image.width(), image.height(), &image));
    attempt->source_flag = binary;
    if (!binary)
        attempt->previous_wrapper = wrapper;
    const int r = iterative_estimate_boundaries_from_large_blobs(objects, *attempt, nullptr);
    if (r != 0) {
        if (attempt->calculate_valid_boundary_number() > 0)
            wrapper = attempt;
        return -1;
    }
    wrapper = attempt;
    corners.assign(attempt->vertices.begin(), attempt->vertices.begin() + 4);
    return 1;
}

int OperationalBoundingEdgeRegistration::implement_binary(const common::Image& image, Corners& corners)
{
    return implement_objects(image, corners, true);
}

int OperationalBoundingEdgeRegistration::implement_edge(const common::Image& image, Corners& corners)
{
    return implement_objects(image, corners, false);
}

int OperationalBoundingEdgeRegistration::implement_line(const common::Image& image, Corners& corners)
{
    boost::shared_ptr<BoundingLineArrayWrapper> attempt(
        new BoundingLineArrayWrapper(image.width(), image.height(), &image));
    attempt->previous_wrapper = wrapper;
    CornerDetectorViaLsd detector(*attempt);
    if (detector.pick_up_boundaries() != 0)
        return -1;
    wrapper = attempt;
    corners.assign(attempt->vertices.begin(), attempt->vertices.begin() + 4);
    return 1;
}

int OperationalBoundingEdgeRegistration::implement_outline(const common::Image& image, Corners& corners, double* filled,
                                                           bool* print_gaps)
{
    common::BasicImage edges;
    bool smoothed = false;
    CornerPreprocessing::perform_edge_detection(image, edges, smoothed, 1, kOutlineEdgeStrength);
    // A paper whose edge fades on a desk of its own grey, or that a cable of its own white
    // touches, has no region of its own: its edges thickened close the gaps and cut the cable off.
    for (int thickened = 0;; ++thickened) {
        common::BasicImage regions;
        regions.copy_from(edges);
        regions.fast_invert_binary();
        if (largest_closed_outline(regions, corners, filled, &image, print_gaps))
            return 1;
        if (thickened == kOutlineThickenings)
            return -1;
        GeoMorphIterativeDilation dilation;
        dilation.iterations = 1;
        dilation.clear_padding = true;
        dilation.dilate_image_iterative(edges);
    }
}

bool OperationalBoundingEdgeRegistration::largest_closed_outline(const common::BasicImage& regions, Corners& corners,
                                                                  double* filled, const common::Image* grey,
                                                                  bool* print_gaps)
{
    constexpr float kLeastArea = 0.004f;       // of the picture
    constexpr double kTolerance = 0.02;        // of the outline's length
    constexpr int kBorder = 2;                 // pixels: a region reaching the border is the desk
    const int w = regions.width(), h = regions.height();
    ConnectedComponentCalculator calculator;
    calculator.formulate_connected_components(regions);
    double largest = 0;
    std::vector<int> xs, ys;
    for (auto* blob : calculator.blobs()) {
        const Geobox<int> box = blob->get_bounding_box();
        if (box.x_min < kBorder || box.y_min < kBorder || box.x_max >= w - kBorder || box.y_max >= h - kBorder ||
            float(box.width()) * float(box.height()) < kLeastArea * float(w) * float(h))
            continue;
        xs.clear();
        ys.clear();
        blob->get_boundary(xs, ys, true);
        std::vector<Geocoordinate<int>> ring(xs.size());
        double perimeter = 0;
        for (size_t i = 0; i < xs.size(); ++i) {
            ring[i] = {xs[i], ys[i]};
            if (i)
                perimeter += std::hypot(double(xs[i] - xs[i - 1]), double(ys[i] - ys[i - 1]));
        }
        std::vector<Geocoordinate<int>> poly = simplified_ring(ring, kTolerance * perimeter);
        Corners quad;
        for (const auto& p : poly)
            quad.push_back({float(p.x), float(p.y)});
        if (poly.size() != 4 || !CornerExaminer::is_convex(quad)) {
            // Print touching the paper's edge from inside bites into its region's outline; the
            // region's convex hull still has the paper's four corners.
            const std::vector<Geocoordinate<int>> hull = convex_hull(ring);
            poly = hull.size() >= 4 ? simplified_ring(hull, kTolerance * ring_length(hull)) : hull;
            if (poly.size() != 4)
                continue;
            quad.clear();
            for (const auto& p : poly)
                quad.push_back({float(p.x), float(p.y)});
        }
        float area = 0;
        BoundingLines::obtain_quadrangle_area(quad, area);
        if (!CornerExaminer::is_convex(quad) || double(area) <= largest)
            continue;
        // The gaps between the words and lines of a page running off the frame (its inside reaches
        // the border), closed by their letters' edges: narrow, and of the paper's grey beyond them.
        // A small slip's dense print leaves its inside narrow too, but it differs from the desk.
        if (broad_share(*blob) < kLeastBroadShare) {
            const double across = grey ? grey_across_sides(*blob, quad, regions, *grey) : 0.0;
            if (across >= 0 && across < kLeastGreyAcross) {
                if (print_gaps)
                    *print_gaps = true;
                continue;
            }
        }
        largest = double(area);
        corners = order_corners_clockwise_from_top_left(quad);
        if (filled)
            *filled = double(blob->count_pixel()) / std::max(1.0, double(area));
    }
    return largest > 0;
}

bool OperationalBoundingEdgeRegistration::side_within_the_paper(const common::Image& grey, const Corners& quad)
{
    if (quad.size() != 4)
        return false;
    const int paper = inside_paper_grey(grey, quad);
    if (paper < 0)
        return false;
    const NearGrey pixels(grey);
    for (const auto& [a, b, length, nx, ny] : outward_sides(quad)) {
        // [0] beyond the side, [1] within it: the greys read, stretch by stretch along the side. A
        // line of print keeps to the paper and its print along its whole length, where a curled
        // paper's straight side runs over its print only in its middle, and a finger or a shadow
        // beside a paper on a desk of its grey darkens a stretch or two: in every stretch both sides
        // hold print, and the paper's grey is the same on both (the paper shaded alike across it).
        std::vector<int> greys[kStretches][2];
        // The side's middle stretch: its corners' surroundings belong to the neighbouring sides.
        for (float t = 0.1f; t <= 0.9f; t += 1.0f / length) {
            const float x = a.x + t * (b.x - a.x), y = a.y + t * (b.y - a.y);
            const int stretch = std::min(kStretches - 1, int((t - 0.1f) / 0.8f * kStretches));
            for (float d = kAcrossFrom; d <= kAcrossTo; d += kAcrossStep)
                for (int side = 0; side < 2; ++side) {
                    const float o = side == 0 ? d : -d;
                    const int g = pixels.at(x + o * nx, y + o * ny);
                    if (g < 0)
                        continue;
                    greys[stretch][side].push_back(g);
                }
        }
        bool within = true;
        for (int k = 0; k < kStretches && within; ++k) {
            int middle[2] = {0, 0};
            for (int side = 0; side < 2 && within; ++side) {
                std::vector<int>& g = greys[k][side];
                const auto print = std::count_if(g.begin(), g.end(), [&](int v) { return v < paper - kPrintBelowPaper; });
                within = !g.empty() && double(print) >= kPrintBothSides * double(g.size());
                if (!within)
                    break;
                const auto m = g.begin() + ptrdiff_t(g.size() / 2);
                std::nth_element(g.begin(), m, g.end());
                middle[side] = *m;
            }
            within = within && std::abs(middle[0] - middle[1]) <= kPaperSpread &&
                     std::min(middle[0], middle[1]) >= paper - kShadedPaper;
        }
        if (within)
            return true;
    }
    return false;
}

int OperationalBoundingEdgeRegistration::implement_registration(const common::Image& image, Corners& corners)
{
    wrapper.reset();
    static constexpr int kSteps[5][4] = {{BINARY, -1, -1, -1}, {EDGE, -1, -1, -1}, {LINE, -1, -1, -1},
                                         {BINARY, EDGE, -1, -1}, {BINARY, EDGE, OUTLINE, LINE}};
    if (method < BINARY || method > BINARY_EDGE_LINE)
        return -1;
    // A step's quadrilateral with a side off every edge (across the desk to a laptop, along a
    // crease's shading inside the paper) is kept only when no later step finds one lying on edges
    // better.
    Corners best;
    boost::shared_ptr<BoundingLineArrayWrapper> best_wrapper;
    double best_held = -1;
    const Corners given = corners;
    bool print_gaps = false; // the outline step's closed regions were gaps between lines of print
    for (int step : kSteps[method]) {
        if (step < 0)
            break;
        // The line step, slow, only where no other step has found four sides at all (a page
        // running off the frame, a paper without a closed outline).
        if (step == LINE && best_held >= 0 && method == BINARY_EDGE_LINE)
            break;
        // Nor where they found no side at all: the line step completes and corrects the sides of a
        // paper (a page running off the frame shows some of them); with none, its segments are the
        // desk's (wood grain, a cutting mat's grid), the slowest pictures it meets.
        if (step == LINE && method == BINARY_EDGE_LINE && (!wrapper || wrapper->calculate_valid_boundary_number() == 0))
            break;
        // Nor where the outline step's closed regions were the gaps between the lines of a page
        // filling the frame: there the line step's segments are the print's own lines. (It did not
        // run there either while such a gap was taken for a paper.)
        if (step == LINE && print_gaps)
            break;
        corners = given;
        double filled = 0;
        const int r = step == BINARY ? implement_binary(image, corners)
                      : step == EDGE ? implement_edge(image, corners)
                      : step == LINE ? implement_line(image, corners)
                                     : implement_outline(image, corners, &filled, &print_gaps);
        if (r != 1)
            continue;
        if (step == OUTLINE && best_held >= 0 && within_quadrilateral(corners, best, 0.0f) &&
            quadrilateral_area(corners) < kPatchOfPaper * quadrilateral_area(best))
            continue;
        const double held = weakest_side_on_edges(image, corners);
        if (held >= kSidesHeld)
            return 1;
        // A side off the edges along a line of print: the paper and its print lie beyond it too.
        if (side_within_the_paper(image, corners))
            continue;
        // An outline closed all round is a paper even when a side of it lies on little grey step (a
        // curled end's soft shading, a desk of the paper's grey, a cutting mat's grid beside it):
        // it competes with the others' quadrilaterals, and stands in for the slow line step. Not
        // so a region without holes: a paper's print leaves them, a patch of desk or of noise none.
        if (step == OUTLINE && filled >= kBlankRegion)
            continue;
        // A curled or bowed paper's outline, closed all round, holds little of its curled side on a
        // grey step; the binary and edge steps' quadrilaterals then lay that side across the paper,
        // where its print gives it grey steps (along the ends of a price column, across the lines
        // above a bowed end). Such a quadrilateral lies within the outline's, short of it: the
        // outline is the paper.
        if (step == OUTLINE && best_held >= 0) {
            const float diagonal = std::hypot(float(image.width()), float(image.height()));
            if (within_quadrilateral(best, corners, kWithinOutline * diagonal) &&
                (quadrilateral_area(best) < kSmallerArea * quadrilateral_area(corners) ||
                 farthest_corner(best, corners) > kCornerInside * diagonal)) {
                best = corners, best_wrapper = wrapper, best_held = held;
                continue;
            }
        }
        if (held > best_held)
            best = corners, best_wrapper = wrapper, best_held = held;
    }
    if (best_held < 0) {
        corners = given;
        return -1;
    }
    // (The outline step keeps no sides of its own: the wrapper stays the last one a step made.)
    corners = best;
    wrapper = best_wrapper;
    return 1;
}

int LineRegistration::run_registration()
{
    OperationalBoundingEdgeRegistration operational;
    operational.method = method;
    const int r = operational.run_projective_registration_without_pre_post_processing(*image, corners);
    if (r != 1 && operational.wrapper)
        operational.wrapper->remove_if_boundary_near_image_edge(kBorderMargin);
    if (r == 1)
        Obtain_output_dimension(corners, &output_width, &output_height, nullptr, nullptr);
    if (operational.wrapper) {
        operational.wrapper->obtain_vanishing_points(vanishing_point_info);
        transform_bounding_line_wrapper(*operational.wrapper, bounding_lines, bounding_line_property);
    }
    return r;
}

} // namespace geometric_test

namespace geometric {

bool BoundingLineCreator::formulate_bounding_lines(CornerSearchPara& para, const common::Image& image,
                                                   std::vector<BoundingLine>& sides,
                                                   std::vector<BoundingLine>& fallback)
{
    const int w = image.width(), h = image.height(), m = std::min(w, h);
    para.area_ratio = para.area_ratio * float(w) * float(h);
    para.large_width_ratio = para.large_width_ratio * float(m);
    para.large_height_ratio = para.large_height_ratio * float(m);
    para.large_area_ratio = para.large_area_ratio * float(w) * float(h);
    para.minimum_blob_ratio = std::max(3.0f, float(m) * para.minimum_blob_ratio);
    if (para.binarization_window > m)
        para.binarization_window = std::max(2 * (m / 4) + 1, 3);
    common::BasicImage edges;
    bool heavily_smoothed = false;
    const bool edge_ok = CornerPreprocessing::perform_edge_detection(image, edges, heavily_smoothed, 1);
    const HoughTransform hough(w, h);
    LargeBlobExtractor extractor;
    extractor.para.assign_from_corner_search(para);
    std::vector<int> xs, ys;
    bool near_horizontal = false;
    if (edge_ok) {
        extractor.obtain_large_blob(edges, xs, ys, true, true);
        if (hough.get_bounding_lines(xs, ys, sides, fallback, near_horizontal))
            return true;
    }
    common::BasicImage binary;
    CornerPreprocessing::perform_adaptive_binarization(image, binary, para.binarization_window);
    xs.clear();
    ys.clear();
    extractor.obtain_large_blob(binary, xs, ys, true, false);
    std::vector<BoundingLine> second, second_fallback;
    if (!hough.get_bounding_lines(xs, ys, second, second_fallback, near_horizontal)) {
        BoundingLinesMerger::merge_bounding_lines(sides, second);
        if (sides.size() == 4)
            return true;
        BoundingLinesMerger::merge_bounding_lines(fallback, second_fallback);
        return false;
    }
    if (heavily_smoothed) {
        sides = second;
        return true;
    }
    BoundingLineProperty property;
    BoundingLinesOperator::initializeBoundingLineProperty(second, property);
    BoudingBoxEvaluator evaluator;
    evaluator.calculate_openness(second, property);
    if (evaluator.openness < 0.2f)
        sides = second;
    else
        BoundingLinesMerger::merge_bounding_lines(sides, second);
    return true;
}

bool BoundingLineCreator::formulate_bounding_lines_via_edge_simplification(CornerSearchPara&,
                                                                           const common::Image& image,
                                                                           std::vector<BoundingLine>& sides,
                                                                           std::vector<BoundingLine>&)
{
    geometric_test::OperationalBoundingEdgeRegistration registration;
    Corners corners{{0, 0}, {float(image.width() - 1), 0}, {float(image.width() - 1), float(image.height() - 1)},
                    {0, float(image.height() - 1)}};
    if (registration.run_projective_registration(image, corners) != 1 || !registration.wrapper)
        return false;
    sides.clear();
    for (int s = 0; s < 4; ++s) {
        const geometric_test::BoundingLine& b = registration.wrapper->boundaries[size_t(s)];
        BoundingLine r;
        r.position = b.position;
        r.line = b.line;
        r.kind = 1;
        r.length = int(geometric_test::polyline_length(b));
        if (b.points.size() >= 2) {
            r.start = {float(b.points[0].x), float(b.points[0].y)};
            r.end = {float(b.points[1].x), float(b.points[1].y)};
        }
        r.flag = true;
        sides.push_back(r);
    }
    return true;
}

} // namespace geometric
