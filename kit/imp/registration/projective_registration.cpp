#include "registration/projective_registration.h"
#include "binarization/pixel_tools.h"
#include "corners/corner_preprocessing.h"
#include "geometry/bounding_lines.h"
#include "geometry/projective.h"
#include "include/quneimp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace geometric {

namespace {
constexpr double kEdgeCornerAngle = 40.0;
constexpr double kVirtualCornerAngle = 23.0;
constexpr float kShrinkAllowance = 1.5f;
constexpr float kMinimumSide = 10.0f;
constexpr float kMaximumElongation = 7.0f;
} // namespace

bool ProjectiveRegistration::obtain_corners()
{
    const bool ok = para.corner_type ? otain_edge_corners() : obtain_virtual_corners();
    if (!ok)
        corners.clear();
    return ok;
}

bool ProjectiveRegistration::otain_edge_corners()
{
    if (!perform_edge_corner_searching())
        return false;
    if (!CornerExaminer::check_constrains(corners, kEdgeCornerAngle))
        return false;
    float width_ratio = 1.0f, height_ratio = 1.0f;
    Obtain_output_dimension(corners, &output_width, &output_height, &width_ratio, &height_ratio);
    const float limit = para.dimension_ratio_limit;
    auto fails = [&](int out, int size, float side_ratio) {
        const float r = out > size ? float(out) / float(size) : (float(size) / float(out)) / kShrinkAllowance;
        return r > limit || side_ratio > 2.0f * limit;
    };
    auto& h = vanishing_point_info.horizontal;
    auto& v = vanishing_point_info.vertical;
    if (fails(output_width, image_width(), width_ratio))
        v.has_vanishing_point = v.is_parallel = false;
    if (fails(output_height, image_height(), height_ratio)) {
        h.has_vanishing_point = h.is_parallel = false;
        return v.has_vanishing_point || v.is_parallel;
    }
    return h.has_vanishing_point || h.is_parallel || v.has_vanishing_point || v.is_parallel;
}

bool ProjectiveRegistration::obtain_virtual_corners()
{
    if (!transform_vp_2_vc())
        return false;
    if (!CornerExaminer::check_constrains(corners, kVirtualCornerAngle))
        return false;
    Obtain_output_dimension(corners, &output_width, &output_height, nullptr, nullptr);
    auto& h = vanishing_point_info.horizontal;
    auto& v = vanishing_point_info.vertical;
    const int n = h.flag_sum() + v.flag_sum();
    const float limit = para.dimension_ratio_limit;
    auto fails = [&](int out, int size) {
        const float r = out > size ? float(out) / float(size) : (float(size) / float(out)) / kShrinkAllowance;
        return r > limit;
    };
    int failed = 0;
    if (fails(output_width, image_width())) {
        v.has_vanishing_point = v.is_parallel = false;
        ++failed;
    }
    if (fails(output_height, image_height())) {
        h.has_vanishing_point = h.is_parallel = false;
        ++failed;
    }
    if (failed == 0)
        return true;
    if (failed == n)
        return false;
    return transform_vp_2_vc();
}

bool ProjectiveRegistration::transform_vp_2_vc()
{
    const int w = image_width(), h = image_height();
    const auto& hb = vanishing_point_info.horizontal;
    const auto& vb = vanishing_point_info.vertical;
    if (!hb.has_vanishing_point && !vb.has_vanishing_point) {
        if (output_type < 0 || output_type == REGISTRATION_UPRIGHT)
            return false;
        CornerCalculatorParallel(w, h).estimate_parallel_virtual_corners(hb.is_parallel, vb.is_parallel, hb.angle,
                                                                         vb.angle, corners);
        return true;
    }
    if (output_type != REGISTRATION_MIXED)
        return CornerCalculatorProjective(w, h).estimate_virtual_corners(hb.point, vb.point, hb.has_vanishing_point,
                                                                         vb.has_vanishing_point, corners);
    const CornerCalculatorParallelMixedProjective mixed(w, h);
    if (hb.has_vanishing_point)
        return mixed.estimate_mixed_virtual_corners(DIRECTION_HORIZONTAL, hb.point, vb.angle, corners);
    return mixed.estimate_mixed_virtual_corners(DIRECTION_VERTICAL, vb.point, hb.angle, corners);
}

bool ProjectiveRegistration::perform_edge_corner_searching()
{
    if (bounding_lines.empty())
        return false;
    const int w = image_width(), h = image_height();
    BoundingLineProperty& p = bounding_line_property;
    if (bounding_lines.size() <= 3) {
        auto add_border = [&](int& index, const GeolineBase& line) {
            if (index != -1)
                return;
            BoundingLine border;
            border.line = line;
            border.kind = 1;
            border.flag = true;
            index = int(bounding_lines.size());
            bounding_lines.push_back(border);
        };
        add_border(p.left_index, {1.0, 0.0, -0.0});
        add_border(p.right_index, {1.0, 0.0, -double(w - 1)});
        add_border(p.top_index, {0.0, -1.0, 0.0});
        add_border(p.bottom_index, {0.0, -1.0, double(h - 1)});
    }
    if (p.left_index == -1 || p.right_index == -1 || p.top_index == -1 || p.bottom_index == -1)
        return false;
    BoundingLinesOperator::obtainBoundingLineControlPoints(bounding_lines, p, corners);
    return true;
}

template <class T>
bool ControlPointsTransformer<T>::is_control_points_equal(const ControlPointCorners& given,
                                                          const std::vector<Geocoordinate<T>>& corners)
{
    if (corners.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!(T(given.x[i]) == corners[size_t(i)].x && T(given.y[i]) == corners[size_t(i)].y))
            return false;
    return true;
}

template class ControlPointsTransformer<float>;

} // namespace geometric

namespace geometric_test {

using namespace geometric;

bool ZelkProjectiveEvaluator::is_quadrangle_large(float m) const
{
    const Corners& c = *corners;
    if (c.size() < 4 || !image)
        return false;
    const double w = std::trunc(0.5 * point_distance(c[0], c[1]) + 0.5 * point_distance(c[2], c[3]) + 1.5);
    const double h = std::trunc(0.5 * point_distance(c[0], c[3]) + 0.5 * point_distance(c[1], c[2]) + 1.5);
    const double r = std::max(w, h) / std::min(w, h);
    const double t = (r > 1.2 && r < 1.4) ? double(m) : double(m) - 0.1;
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        const auto& p = c[size_t(i)];
        const auto& q = c[size_t((i + 1) % 4)];
        sum += double(p.x) * q.y - double(q.x) * p.y;
    }
    const double area = std::fabs(sum) * 0.5;
    return area / (double(image->width()) * double(image->height())) > t;
}

bool ProjectiveRegistration::is_input_qualified(const common::Image& image)
{
    const int shorter = std::min(image.width(), image.height()), longer = std::max(image.width(), image.height());
    return float(shorter) >= kMinimumSide && float(longer) / float(shorter) <= kMaximumElongation;
}

boost::shared_ptr<common::BasicImage> ProjectiveRegistration::preprocessing_projective(
    const common::Image& image, int& factor, boost::shared_ptr<common::BasicImage>* full) const
{
    boost::shared_ptr<common::BasicImage> grey(new common::BasicImage());
    if (full)
        *full = grey;
    if (image.type() == common::IMAGE_TYPE_RGB) {
        grey->create_normalized_grey_level_from_rgb(image);
    } else if (const auto* basic = dynamic_cast<const common::BasicImage*>(&image);
               basic && image.type() == common::IMAGE_TYPE_GREY && basic->image() &&
               basic->buffer_size() == image.width() * image.height()) {
        // A grey photo is read where it lies (the search writes only pictures of its own): a
        // copy of a 4K photo is 8 MB written and its pages faulted in, on every search.
        grey->reset(basic->image(), {image.width(), image.height()}, common::IMAGE_TYPE_GREY, image.x_resolution(),
                    image.y_resolution());
    } else if (image.type() == common::IMAGE_TYPE_GREY || image.type() == common::IMAGE_TYPE_BINARY) {
        grey->reset(image);
        if (grey->type() == common::IMAGE_TYPE_BINARY)
            grey->from_binary_to_grey();
    } else {
        throw Geometricexception("BGRA to grey level conversion nog implemented yet in common");
    }
    int m = std::max(image.width(), image.height());
    factor = 1;
    if (m <= maximum_working_dimension)
        return grey;
    do {
        ++factor;
        m /= 2;
    } while (m > maximum_working_dimension);
    boost::shared_ptr<common::BasicImage> reduced(new common::BasicImage());
    ImageIntegerDownSampling::DownSamplingCombined(*grey, *reduced, factor);
    return reduced;
}

namespace {

// Pixels between the paper's edge and the sides of the corner search at full size.
constexpr float kRefinedSidesOutward = 1.5f;
// How far a side may move to the paper's edge, of the picture's mean side.
constexpr float kSnapReach = 0.08f;
// A side moved nearer the edge finds more of it along its length the second time.
constexpr int kSnapPasses = 2;
// How far from the search's corner the edges followed to it may put it, of the picture's mean side.
constexpr float kNearReach = 0.08f;

// A grey picture's rows, read without a call a pixel: the refinements sample it millions of times.
struct GreyRows {
    explicit GreyRows(const common::Image& g)
        : base(g.get_nth_line(0)), stride(g.height() > 1 ? g.get_nth_line(1) - g.get_nth_line(0) : 0), w(g.width()),
          h(g.height())
    {
    }
    const unsigned char* row(int y) const { return base + ptrdiff_t(y) * stride; }
    const unsigned char* base;
    ptrdiff_t stride;
    int w, h;
};

// The grey level at a point between pixels (bilinear), the nearest edge pixel's outside. Inlined
// into its loops: a call each took a sixth of the refinements' instructions.
__attribute__((always_inline)) inline double grey_at(const GreyRows& g, double x, double y)
{
    const int w = g.w, h = g.h;
    x = std::clamp(x, 0.0, double(w - 1));
    y = std::clamp(y, 0.0, double(h - 1));
    const int x0 = std::min(int(x), w - 2 < 0 ? 0 : w - 2), y0 = std::min(int(y), h - 2 < 0 ? 0 : h - 2);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const double fx = x - x0, fy = y - y0;
    const unsigned char* a = g.row(y0);
    const unsigned char* b = g.row(y1);
    return (1 - fy) * ((1 - fx) * a[x0] + fx * a[x1]) + fy * ((1 - fx) * b[x0] + fx * b[x1]);
}

// A line a x + b y + c = 0 with (a, b) of length 1.
struct SideLine {
    double a = 0, b = 0, c = 0;
    bool found = false;
};

// The total least-squares line through the points, refitted once without those over
// kOutlier pixels from the first fit (a letter or a speck beside the paper's edge).
SideLine fit_side(const std::vector<std::pair<double, double>>& points)
{
    constexpr double kOutlier = 1.5;
    SideLine line;
    std::vector<std::pair<double, double>> kept = points;
    for (int pass = 0; pass < 2 && kept.size() >= 2; ++pass) {
        double mx = 0, my = 0;
        for (const auto& [x, y] : kept)
            mx += x, my += y;
        mx /= double(kept.size()), my /= double(kept.size());
        double sxx = 0, sxy = 0, syy = 0;
        for (const auto& [x, y] : kept)
            sxx += (x - mx) * (x - mx), sxy += (x - mx) * (y - my), syy += (y - my) * (y - my);
        // The normal is the direction of least spread.
        const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy); // of the most spread
        line = {-std::sin(angle), std::cos(angle), 0, true};
        line.c = -(line.a * mx + line.b * my);
        std::vector<std::pair<double, double>> near;
        for (const auto& p : kept)
            if (std::fabs(line.a * p.first + line.b * p.second + line.c) <= kOutlier)
                near.push_back(p);
        if (near.size() == kept.size())
            break;
        kept.swap(near);
    }
    return line;
}

} // namespace

double weakest_side_on_edges(const common::Image& grey, const Corners& corners)
{
    const GreyRows pixels(grey);
    constexpr int kSamples = 40;
    constexpr double kMeasuredShare = 0.8;  // of each side, about its middle
    constexpr double kStepAcross = 1.0;     // pixels each side of a trial edge
    constexpr int kWithin = 2;              // pixels off the side an edge may lie
    constexpr double kClearStep = 8;        // grey levels across an edge
    constexpr double kAlongBorder = 2.0;    // pixels from the picture's border
    if (corners.size() < 4 || grey.type() != common::IMAGE_TYPE_GREY || grey.width() < 2 || grey.height() < 2)
        return 0;
    const double right = grey.width() - 1, bottom = grey.height() - 1;
    const auto on_border = [&](double x, double y) {
        return x <= kAlongBorder || y <= kAlongBorder || x >= right - kAlongBorder || y >= bottom - kAlongBorder;
    };
    double weakest = 1;
    for (size_t s = 0; s < 4; ++s) {
        const auto& p = corners[s];
        const auto& q = corners[(s + 1) % 4];
        const double dx = double(q.x) - p.x, dy = double(q.y) - p.y, length = std::hypot(dx, dy);
        if (!std::isfinite(length) || length < 1)
            return 0;
        const double nx = -dy / length, ny = dx / length;
        int held = 0;
        for (int k = 0; k < kSamples; ++k) {
            const double t = 0.5 * (1 - kMeasuredShare) + kMeasuredShare * (k + 0.5) / kSamples;
            const double px = p.x + t * dx, py = p.y + t * dy;
            if (on_border(px, py)) {
                ++held;
                continue;
            }
            for (int o = -kWithin; o <= kWithin; ++o) {
                const double x = px + o * nx, y = py + o * ny;
                if (std::fabs(grey_at(pixels, x + kStepAcross * nx, y + kStepAcross * ny) -
                              grey_at(pixels, x - kStepAcross * nx, y - kStepAcross * ny)) >= kClearStep) {
                    ++held;
                    break;
                }
            }
        }
        weakest = std::min(weakest, double(held) / kSamples);
    }
    return weakest;
}

namespace {

// An edge found across a side: at sample `sample` (its place along the side), `offset` pixels
// along the side's outward normal, darker outward (sign 1) or lighter (sign -1).
struct EdgeMark {
    int sample;
    int offset;
    int sign;
};

// The line o = a + b t across a side (t from 0 at its first corner to 1 at its last) and the
// samples whose marks of one sign lie on it.
struct SideFit {
    double a = 0, b = 0;
    int held = 0;
};

int marks_held(const std::vector<std::vector<EdgeMark>>& marks, const std::vector<double>& t, double a, double b,
               int sign, double tolerance)
{
    int held = 0;
    for (size_t k = 0; k < marks.size(); ++k) {
        const double o = a + b * t[k];
        for (const EdgeMark& m : marks[k])
            if ((sign == 0 || m.sign == sign) && std::fabs(m.offset - o) <= tolerance) {
                ++held;
                break;
            }
    }
    return held;
}

} // namespace

void snap_sides_to_paper_edges(const common::Image& grey, Corners& corners, float reach)
{
    const GreyRows pixels(grey);
    constexpr int kSamples = 24;             // along each half of a side
    constexpr double kStepAcross = 1.5;      // pixels each side of a trial edge (three half steps)
    constexpr double kClearStep = 8;         // grey levels across an edge
    constexpr double kShortestSide = 40;     // pixels
    constexpr size_t kMarksPerSample = 6;    // the strongest edges across the side at each sample
    constexpr double kOnLine = 2.0;          // pixels from a line for a mark to lie on it
    constexpr double kHeldShare = 0.6;       // of the samples, for a line to be the paper's edge
    constexpr double kHeldInward = 0.8;      // the same for a line within the side
    constexpr double kBetterBy = 1.3;        // how many more samples than the side itself
    constexpr double kLostShare = 0.3;       // of the samples at most, on a side off the paper's edge
    constexpr int kTrials = 300;
    if (corners.size() < 4 || grey.type() != common::IMAGE_TYPE_GREY || grey.width() < 2 || grey.height() < 2 ||
        !(reach > 0))
        return;
    double mx = 0, my = 0;
    for (const auto& p : corners)
        mx += p.x / 4.0, my += p.y / 4.0;
    // Each half of each side separately (a curled paper's sides bend): the line the half lies on.
    std::array<std::array<SideLine, 2>, 4> halves;
    bool any = false;
    const int steps = int(reach);
    std::vector<double> step(size_t(2 * steps + 1));
    // The greys at the half steps across the side: a trial edge's two looks, kStepAcross = 1.5
    // each side of it, are the ones three half steps apart.
    static_assert(kStepAcross == 1.5, "the looks across a trial edge are three half steps apart");
    std::vector<double> across(size_t(2 * steps + 4));
    for (size_t s = 0; s < 4; ++s) {
        const auto& p = corners[s];
        const auto& q = corners[(s + 1) % 4];
        const double dx = double(q.x) - p.x, dy = double(q.y) - p.y, length = std::hypot(dx, dy);
        if (!std::isfinite(length) || length < kShortestSide)
            return;
        SideLine side{-dy / length, dx / length, 0, true};
        side.c = -(side.a * p.x + side.b * p.y);
        if (side.a * mx + side.b * my + side.c > 0)
            side.a = -side.a, side.b = -side.b, side.c = -side.c; // the middle on the negative side
        for (int half = 0; half < 2; ++half) {
            halves[s][size_t(half)] = side;
            // Most sides lie on the paper's edge: a look across the side alone tells so first.
            int on_edge = 0;
            for (int k = 0; k < kSamples; ++k) {
                const double tk = 0.05 + 0.45 * half + 0.45 * (k + 0.5) / kSamples;
                const double px = p.x + tk * dx, py = p.y + tk * dy;
                for (double o = -kOnLine; o <= kOnLine; o += 1.0)
                    if (std::fabs(grey_at(pixels, px + (o - kStepAcross) * side.a, py + (o - kStepAcross) * side.b) -
                                  grey_at(pixels, px + (o + kStepAcross) * side.a, py + (o + kStepAcross) * side.b)) >=
                        kClearStep) {
                        ++on_edge;
                        break;
                    }
            }
            if (on_edge > kLostShare * kSamples)
                continue;
            std::vector<std::vector<EdgeMark>> marks(kSamples);
            std::vector<double> t(kSamples);
            for (int k = 0; k < kSamples; ++k) {
                t[size_t(k)] = 0.05 + 0.45 * half + 0.45 * (k + 0.5) / kSamples;
                const double px = p.x + t[size_t(k)] * dx, py = p.y + t[size_t(k)] * dy;
                for (int i = 0; i < 2 * steps + 4; ++i) {
                    const double o = (i - steps) - kStepAcross; // a whole number and a half: exact
                    across[size_t(i)] = grey_at(pixels, px + o * side.a, py + o * side.b);
                }
                for (int o = -steps; o <= steps; ++o)
                    step[size_t(o + steps)] = across[size_t(o + steps)] - across[size_t(o + steps + 3)];
                std::vector<std::pair<double, EdgeMark>> found;
                for (int o = -steps + 1; o < steps; ++o) {
                    const double v = step[size_t(o + steps)];
                    if (std::fabs(v) >= kClearStep && std::fabs(v) >= std::fabs(step[size_t(o + steps - 1)]) &&
                        std::fabs(v) > std::fabs(step[size_t(o + steps + 1)]))
                        found.push_back({std::fabs(v), EdgeMark{k, o, v > 0 ? 1 : -1}});
                }
                std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
                for (size_t i = 0; i < found.size() && i < kMarksPerSample; ++i)
                    marks[size_t(k)].push_back(found[i].second);
            }
            const int here = marks_held(marks, t, 0, 0, 0, kOnLine);
            // Lines through two marks of one sign at samples apart, tried in a fixed order; of the
            // lines holding as many samples, the nearest to the side.
            std::vector<EdgeMark> all;
            for (const auto& m : marks)
                all.insert(all.end(), m.begin(), m.end());
            SideFit best;
            double best_far = 0;
            uint32_t state = 12345u;
            for (int trial = 0; trial < kTrials && all.size() >= 2; ++trial) {
                state = state * 1664525u + 1013904223u;
                const EdgeMark& m1 = all[(state >> 8) % all.size()];
                state = state * 1664525u + 1013904223u;
                const EdgeMark& m2 = all[(state >> 8) % all.size()];
                if (m1.sign != m2.sign || std::abs(m1.sample - m2.sample) < kSamples / 3)
                    continue;
                const double t1 = t[size_t(m1.sample)], t2 = t[size_t(m2.sample)];
                const double b = (m2.offset - m1.offset) / (t2 - t1), a = m1.offset - b * t1;
                const int held = marks_held(marks, t, a, b, m1.sign, kOnLine);
                const double far = std::fabs(a) + std::fabs(a + b);
                if (held > best.held || (held == best.held && far < best_far))
                    best = {a, b, held}, best_far = far;
            }
            // A side lying on an edge already stays: only one the search laid off any edge moves.
            // Inward the tops of a line of print hold an edge too, broken between its words: an
            // edge the side moves in to holds nearly all of it.
            const bool inward = best.a < -kOnLine || best.a + best.b < -kOnLine;
            if (here > kLostShare * kSamples || best.held < (inward ? kHeldInward : kHeldShare) * kSamples ||
                best.held <= kBetterBy * here)
                continue;
            // The band the side crosses to get there must look like what lies on its own side of
            // the new line (paper inside it, desk beyond it), not like the other side.
            {
                constexpr double kBeside = 3.0;
                double near_sum = 0, far_sum = 0;
                for (int k = 0; k < kSamples; ++k) {
                    const double tk = t[size_t(k)], o = best.a + best.b * tk;
                    const double px = p.x + tk * dx, py = p.y + tk * dy;
                    const double toward = o > 0 ? -1.0 : 1.0; // from the new line toward the band
                    const double band = grey_at(pixels, px + 0.5 * o * side.a, py + 0.5 * o * side.b);
                    const double near =
                        grey_at(pixels, px + (o + toward * kBeside) * side.a, py + (o + toward * kBeside) * side.b);
                    const double far =
                        grey_at(pixels, px + (o - toward * kBeside) * side.a, py + (o - toward * kBeside) * side.b);
                    near_sum += std::fabs(band - near), far_sum += std::fabs(band - far);
                }
                if (!(2 * near_sum < far_sum))
                    continue;
            }
            // The half's line through the side's ends moved by a and a + b along the normal.
            const double ax = p.x + best.a * side.a, ay = p.y + best.a * side.b;
            const double bx = q.x + (best.a + best.b) * side.a, by = q.y + (best.a + best.b) * side.b;
            const double ex = bx - ax, ey = by - ay, el = std::hypot(ex, ey);
            if (!(el > 0))
                continue;
            SideLine moved{-ey / el, ex / el, 0, true};
            moved.c = -(moved.a * ax + moved.b * ay);
            halves[s][size_t(half)] = moved;
            any = true;
        }
    }
    if (!any)
        return;
    // Corner k where the half of the side ending at it meets the half of the side starting there.
    Corners snapped = corners;
    for (size_t k = 0; k < 4; ++k) {
        const SideLine& u = halves[(k + 3) % 4][1];
        const SideLine& v = halves[k][0];
        const double det = u.a * v.b - u.b * v.a;
        if (std::fabs(det) < 1e-6)
            return;
        const double x = (u.b * v.c - v.b * u.c) / det, y = (v.a * u.c - u.a * v.c) / det;
        if (!std::isfinite(x) || !std::isfinite(y) || std::hypot(x - corners[k].x, y - corners[k].y) > 2.0 * reach)
            return;
        snapped[k] = {float(x), float(y)};
    }
    corners = snapped;
}

namespace {

// The edge along side s of the quadrilateral (from corner s to s + 1) followed from `start` of the
// way from its other end (a half: its middle) toward its end `end` (0: corner s, 1: corner s + 1),
// step by step, each step searched across the edge's way so far: the points it passes, last one
// nearest the corner. A curled paper's sides bend as they near its corners; the edge is followed
// where it bends.
std::vector<std::pair<double, double>> follow_edge(const common::Image& grey, const Corners& corners, size_t s,
                                                   int end, double step_share, double across, int lost_steps,
                                                   double start)
{
    const GreyRows pixels(grey);
    constexpr double kClearStep = 10;
    constexpr double kFaintStep = 5;
    constexpr double kFaintestStep = 4;
    constexpr double kFading = 0.5;
    constexpr double kOffsetStep = 0.5;
    constexpr double kBeyond = 0.15;   // of the side past the corner found by the search
    constexpr size_t kDirectionPoints = 6;
    constexpr double kLeastWindow = 2.0;  // pixels across the way, once the edge is found
    constexpr double kBend = 0.3;         // of a step
    const auto& p = corners[s];
    const auto& q = corners[(s + 1) % 4];
    const double dx = double(q.x) - p.x, dy = double(q.y) - p.y, length = std::hypot(dx, dy);
    std::vector<std::pair<double, double>> points;
    if (!std::isfinite(length) || length < 1)
        return points;
    double ux = (end ? dx : -dx) / length, uy = (end ? dy : -dy) / length; // toward the corner
    const double from = end ? start : 1 - start; // of the way from corner s
    double x = p.x + from * dx, y = p.y + from * dy;
    const double step = step_share * length;
    int sign = 0, lost = 0;
    double first_best = 0;
    const int most = int((1 - start + kBeyond) / step_share);
    const double right = double(grey.width() - 1), bottom = double(grey.height() - 1);
    for (int i = 0; i < most && lost <= lost_steps; ++i) {
        // Past the picture's border its last row or column repeats: an edge crossing it would
        // seem to run on for ever.
        if (x < 0 || y < 0 || x > right || y > bottom)
            break;
        const double nx = -uy, ny = ux;
        double best = 0, at = 0;
        int best_sign = 0;
        // Found once, the edge bends little from one step to the next: round a corner it would
        // turn onto the next side.
        const double window = points.empty() ? across : std::max(kLeastWindow, kBend * step);
        for (double o = -window; o <= window; o += kOffsetStep) {
            const double g = grey_at(pixels, x + (o + 0.5) * nx, y + (o + 0.5) * ny) -
                             grey_at(pixels, x + (o - 0.5) * nx, y + (o - 0.5) * ny);
            const int gs = g > 0 ? 1 : -1;
            if (std::fabs(g) > best && (sign == 0 || gs == sign))
                best = std::fabs(g), at = o, best_sign = gs;
        }
        // On a desk of nearly the paper's grey, blurred, the paper's edge is a faint step: it is
        // taken from a faint step on, and followed where it fades to half of it.
        const double clear =
            points.empty() ? kFaintStep : std::min(kClearStep, std::max(kFaintestStep, kFading * first_best));
        if (best >= clear) {
            if (sign == 0)
                sign = best_sign, first_best = best;
            x += at * nx, y += at * ny;
            points.emplace_back(x, y);
            lost = 0;
            // The way on: from the points a few steps back.
            if (points.size() > kDirectionPoints) {
                const auto& back = points[points.size() - 1 - kDirectionPoints];
                const double wx = x - back.first, wy = y - back.second, wl = std::hypot(wx, wy);
                if (wl > 0)
                    ux = wx / wl, uy = wy / wl;
            }
        } else {
            ++lost;
        }
        x += step * ux, y += step * uy;
    }
    // The steps past the edge's end found nothing: the last points are where it ends.
    return points;
}

} // namespace

void refine_corners_near_them(const common::Image& grey, Corners& corners, float reach, float outward)
{
    constexpr double kStepShare = 0.01;     // of the side a step
    constexpr int kLostSteps = 2;           // steps without an edge before the edge has ended
    constexpr size_t kFitPoints = 8;        // the points nearest the corner a line is fitted to
    constexpr double kNearEnd = 8;          // steps from where each edge ended
    constexpr double kShortestSide = 60;    // pixels
    constexpr std::array<double, 2> kFollowStarts = {0.5, 0.65}; // of the way from the far corner
    if (corners.size() < 4 || grey.type() != common::IMAGE_TYPE_GREY || grey.width() < 2 || grey.height() < 2 ||
        !(reach > 0))
        return;
    for (size_t s = 0; s < 4; ++s)
        if (!(std::hypot(corners[s].x - corners[(s + 1) % 4].x, corners[s].y - corners[(s + 1) % 4].y) >=
              kShortestSide))
            return;
    double mx = 0, my = 0;
    for (const auto& p : corners)
        mx += p.x / 4.0, my += p.y / 4.0;
    // The line through the last stretch of the edge followed along side s to its end `end`, and
    // where the edge ended; no line where too little of it was followed.
    struct EdgeEnd {
        SideLine line;
        double x = 0, y = 0, step = 0;
    };
    const auto near_line = [&](size_t s, int end) {
        // From the side's middle, or, where a finger holding the paper down or a cable across it
        // hides the edge there, from nearer the corner.
        std::vector<std::pair<double, double>> points;
        for (double start : kFollowStarts) {
            points = follow_edge(grey, corners, s, end, kStepShare, double(reach) / 4, kLostSteps, start);
            if (points.size() >= 2 * kFitPoints)
                break;
        }
        EdgeEnd e;
        if (points.size() < 2 * kFitPoints)
            return e;
        e.x = points.back().first, e.y = points.back().second;
        e.step = kStepShare * std::hypot(double(corners[s].x) - corners[(s + 1) % 4].x,
                                         double(corners[s].y) - corners[(s + 1) % 4].y);
        points.erase(points.begin(), points.end() - ptrdiff_t(kFitPoints));
        e.line = fit_side(points);
        if (e.line.found)
            e.line.c += (e.line.a * mx + e.line.b * my + e.line.c > 0 ? 1 : -1) * double(outward);
        return e;
    };
    Corners refined = corners;
    for (size_t k = 0; k < 4; ++k) {
        const EdgeEnd eu = near_line((k + 3) % 4, 1), ev = near_line(k, 0);
        const SideLine &u = eu.line, &v = ev.line;
        if (!u.found || !v.found)
            continue;
        const double det = u.a * v.b - u.b * v.a;
        if (std::fabs(det) < 0.2) // sides meeting at less than about 12 degrees: no corner to trust
            continue;
        const double x = (u.b * v.c - v.b * u.c) / det, y = (v.a * u.c - u.a * v.c) / det;
        // The corner is where both edges end: a line tilted by the last few points of a short
        // side meets the other side away from its end.
        const bool at_ends = std::hypot(x - eu.x, y - eu.y) <= kNearEnd * eu.step &&
                             std::hypot(x - ev.x, y - ev.y) <= kNearEnd * ev.step;
        if (std::isfinite(x) && std::isfinite(y) && at_ends &&
            std::hypot(x - corners[k].x, y - corners[k].y) <= double(reach))
            refined[k] = {float(x), float(y)};
    }
    corners = refined;
}

void refine_corners_at_full_size(const common::Image& grey, Corners& corners, float reach, float outward)
{
    const GreyRows pixels(grey);
    constexpr double kMeasuredShare = 0.8;  // of each side, about its middle
    constexpr double kClearStep = 10;        // grey levels from one pixel to the next across the side
    constexpr double kShortestSide = 20;     // pixels
    constexpr int kMostSamples = 200;
    constexpr double kOffsetStep = 0.5;      // pixels across the side between two trials
    if (corners.size() < 4 || grey.type() != common::IMAGE_TYPE_GREY || grey.width() < 2 || grey.height() < 2 ||
        !(reach > 0))
        return;
    std::array<SideLine, 4> sides;
    for (size_t s = 0; s < 4; ++s) {
        const auto& p = corners[s];
        const auto& q = corners[(s + 1) % 4];
        const double dx = double(q.x) - p.x, dy = double(q.y) - p.y, length = std::hypot(dx, dy);
        if (!std::isfinite(length) || length < kShortestSide)
            continue;
        const double nx = -dy / length, ny = dx / length;
        const int samples = std::clamp(int(length / 4), 8, kMostSamples);
        std::vector<std::pair<double, double>> points;
        // A reach of whole half pixels makes every trial's offset, and its looks half a pixel
        // either side, exact: a trial's far look is the near look of the trial two on, so each
        // grey is read once.
        const double r = double(reach);
        const bool halves = r <= 4096 && std::floor(2 * r) == 2 * r;
        const int trials = halves ? int(2 * r / kOffsetStep) + 1 : 0;
        std::vector<double> looks(size_t(trials) + 2);
        for (int k = 0; k < samples; ++k) {
            const double t = 0.5 * (1 - kMeasuredShare) + kMeasuredShare * (k + 0.5) / samples;
            const double px = p.x + t * dx, py = p.y + t * dy;
            double best = 0, at = 0;
            if (halves) {
                for (int j = 0; j < trials + 2; ++j) {
                    const double o = -r + kOffsetStep * (j - 1); // the trial j's offset less a half
                    looks[size_t(j)] = grey_at(pixels, px + o * nx, py + o * ny);
                }
                for (int i = 0; i < trials; ++i) {
                    const double step = std::fabs(looks[size_t(i) + 2] - looks[size_t(i)]);
                    if (step > best)
                        best = step, at = -r + kOffsetStep * i;
                }
                if (best >= kClearStep)
                    points.emplace_back(px + at * nx, py + at * ny);
                continue;
            }
            for (double o = -double(reach); o <= double(reach); o += kOffsetStep) {
                const double step = std::fabs(grey_at(pixels, px + (o + 0.5) * nx, py + (o + 0.5) * ny) -
                                              grey_at(pixels, px + (o - 0.5) * nx, py + (o - 0.5) * ny));
                if (step > best)
                    best = step, at = o;
            }
            if (best >= kClearStep)
                points.emplace_back(px + at * nx, py + at * ny);
        }
        if (2 * points.size() >= size_t(samples))
            sides[s] = fit_side(points);
    }
    // Each side moved outward by `outward` pixels (away from the quadrilateral's middle).
    double mx = 0, my = 0;
    for (const auto& p : corners)
        mx += p.x / 4.0, my += p.y / 4.0;
    for (SideLine& l : sides)
        if (l.found)
            l.c += (l.a * mx + l.b * my + l.c > 0 ? 1 : -1) * double(outward);
    // Corner k lies on the side ending at it and the side starting from it.
    Corners refined = corners;
    for (size_t k = 0; k < 4; ++k) {
        const SideLine& u = sides[(k + 3) % 4];
        const SideLine& v = sides[k];
        if (!u.found || !v.found)
            continue;
        const double det = u.a * v.b - u.b * v.a;
        if (std::fabs(det) < 1e-6)
            continue;
        const double x = (u.b * v.c - v.b * u.c) / det, y = (v.a * u.c - u.a * v.c) / det;
        if (std::isfinite(x) && std::isfinite(y) && std::hypot(x - corners[k].x, y - corners[k].y) <= double(reach))
            refined[k] = {float(x), float(y)};
    }
    corners = refined;
}

int ProjectiveRegistration::run_projective_registration(const common::Image& image, Corners& corners)
{
    const int h = image.height(), w = image.width();
    if (!is_input_qualified(image))
        return CORNERS_NOT_FOUND;
    int factor = 1;
    boost::shared_ptr<common::BasicImage> grey;
    const boost::shared_ptr<common::BasicImage> working = preprocessing_projective(image, factor, &grey);
    const int r = implement_registration(*working, corners);
    if (r != 1)
        return r;
    if (factor >= 2) {
        for (auto& c : corners) {
            c.x *= float(factor);
            c.y *= float(factor);
        }
        // A reduced pixel's step lies anywhere within `factor` full pixels, and the search's
        // own error is a reduced pixel or two. The sides are kept as far outside the paper's
        // edge as the search at full size puts them, which the page's reading is used to
        // (straightened right on the edge, the find-page bench's 720p photographs of its own
        // seeds read 21.6 % wrong against 21.4 %).
        // A side the search laid off the paper's edge (within it, on a curled paper's shading,
        // or on the desk beside it) moves to the line near it that holds an edge along it.
        const float snap = kSnapReach * std::sqrt(float(grey->width()) * float(grey->height()));
        for (int pass = 0; pass < kSnapPasses; ++pass) {
            const Corners before = corners;
            snap_sides_to_paper_edges(*grey, corners, snap);
            if (std::equal(corners.begin(), corners.end(), before.begin(), before.end(),
                           [](const auto& u, const auto& v) { return u.x == v.x && u.y == v.y; }))
                break;
        }
        refine_corners_at_full_size(*grey, corners, 4.0f * float(factor), kRefinedSidesOutward);
        // A curled paper's sides bend towards its corners: each corner where its two sides run
        // near it.
        refine_corners_near_them(*grey, corners, kNearReach * std::sqrt(float(grey->width()) * float(grey->height())),
                                 kRefinedSidesOutward);
    }
    if (within_the_image && corners.size() >= 4 &&
        (corners[0].x < 0 || corners[3].x < 0 || corners[1].x > float(w - 1) || corners[2].x > float(w - 1) ||
         corners[0].y < 0 || corners[1].y < 0 || corners[2].y > float(h - 1) || corners[3].y > float(h - 1)))
        return CORNER_OUTSIDE_IMAGE;
    // Collinear corners or corners far outside the picture are no page: the quadrilateral test fails.
    if (is_degenerate_quadrangle(corners, w, h) ||
        !CornerExaminer::check_constrains(corners, double(minimum_quadrilateral_angle)))
        return QUADRANGLE_IMPLAUSIBLE;
    if (!ZelkProjectiveEvaluator(&image, &corners).is_quadrangle_large(minimum_aoi_area))
        return QUADRANGLE_TOO_SMALL;
    return CORNERS_FOUND;
}

} // namespace geometric_test
