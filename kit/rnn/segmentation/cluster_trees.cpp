#include "cluster_trees.h"

#include "base/basic_exception.h"

#include <algorithm>
#include <sstream>

namespace ocr_rnn {

double box_width(const Box& b) { return b.max_corner.x - b.min_corner.x; }
double box_height(const Box& b) { return b.max_corner.y - b.min_corner.y; }
double box_area(const Box& b) { return box_width(b) * box_height(b); }

Box union_box(const Box& a, const Box& b)
{
    return Box(std::max(a.max_corner.x, b.max_corner.x), std::max(a.max_corner.y, b.max_corner.y),
               std::min(a.min_corner.x, b.min_corner.x), std::min(a.min_corner.y, b.min_corner.y));
}

bool overlap_strictly(const Box& a, const Box& b)
{
    return b.min_corner.y < a.max_corner.y && b.min_corner.x < a.max_corner.x && a.min_corner.x < b.max_corner.x &&
           a.min_corner.y < b.max_corner.y;
}

std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << "[" << "(" << b.min_corner.x << "," << b.min_corner.y << ")" << " ; " << "(" << b.max_corner.x << ","
               << b.max_corner.y << ")" << "]";
}

std::string box_text(const Box& box)
{
    std::ostringstream s;
    s << box;
    return s.str();
}

double range_mean(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last)
{
    const auto n = static_cast<int32_t>(last - first);
    if (n <= 0)
        return 0;
    if (n > 1000) {
        const int32_t h = n / 2;
        return (double(n - h) * range_mean(first + h, last) + double(h) * range_mean(first, first + h)) / n;
    }
    double sum = 0;
    for (auto it = first; it != last; ++it)
        sum += *it;
    return sum / n;
}

// ---- nodes ------------------------------------------------------------------------------------

template <class Self>
ClusterNode<Self>::ClusterNode(common::ID<BasicSegmentedAtom> a, const Box& b, const Box& r, const common::Image& image)
    : top_level(true), nb_pixels(image.nb_black_pixels()), box(b), representative_box(r), atom(a)
{
}

template <class Self>
ClusterNode<Self>::ClusterNode(const Box& b, const Box& r, common::ID<Self> first, common::ID<Self> second,
                               double distance, int64_t pixels, bool apart)
    : top_level(true), merge_distance(distance), nb_pixels(pixels), box(b), representative_box(r), first_child(first),
      second_child(second), kept_apart(apart)
{
}

template struct ClusterNode<BoundingBoxTreeNode>;
template struct ClusterNode<DensityTreeNode>;

// ---- bounding-box tree ------------------------------------------------------------------------

namespace {
double gap_x(const Box& a, const Box& b) { return std::max(b.min_corner.x - a.max_corner.x, std::max(0.0, a.min_corner.x - b.max_corner.x)); }
double gap_y(const Box& a, const Box& b) { return std::max(b.min_corner.y - a.max_corner.y, std::max(0.0, a.min_corner.y - b.max_corner.y)); }
common::BasicCoordinate<double> centre(const Box& b)
{
    return common::BasicCoordinate<double>((b.max_corner.x + b.min_corner.x) * 0.5, (b.max_corner.y + b.min_corner.y) * 0.5);
}
} // namespace

double BoundingBoxTree::distance(const Id& a, const Id& b) const
{
    const BoundingBoxTreeNode& na = node(a);
    const BoundingBoxTreeNode& nb = node(b);
    double d = y_weight * gap_y(na.box, nb.box) + x_weight * gap_x(na.box, nb.box);
    if (!is_atomic(a))
        d = std::max(d, na.merge_distance);
    if (!is_atomic(b))
        d = std::max(d, nb.merge_distance);
    return d;
}

double BoundingBoxTree::lower_bound(const Id& a, const Box& q) const
{
    const Box& b = node(a).box;
    const double dx = std::max(q.min_corner.x - b.max_corner.x, std::max(0.0, b.min_corner.x - q.max_corner.x));
    const double dy = std::max(q.min_corner.y - b.max_corner.y, std::max(0.0, b.min_corner.y - q.max_corner.y));
    const double v = y_weight * dy + x_weight * dx;
    return is_atomic(a) ? v : std::max(v, node(a).merge_distance);
}

double BoundingBoxTree::upper_bound(const Id& a, const Box& q) const
{
    const Box& b = node(a).box;
    const double dx = std::max(0.0, std::max(b.min_corner.x - q.min_corner.x, q.max_corner.x - b.max_corner.x));
    const double dy = std::max(0.0, std::max(b.min_corner.y - q.min_corner.y, q.max_corner.y - b.max_corner.y));
    const double v = y_weight * dy + x_weight * dx;
    return is_atomic(a) ? v : std::max(v, node(a).merge_distance);
}

double BoundingBoxTree::distance(const common::BasicCoordinate<double>& p, const common::BasicCoordinate<double>& q) const
{
    return std::abs(y_weight * (p.y - q.y)) + std::abs(x_weight * (p.x - q.x));
}

Box BoundingBoxTree::weightedBox(const Box& b) const
{
    return Box(b.max_corner.x * x_weight, b.max_corner.y * y_weight, b.min_corner.x * x_weight, b.min_corner.y * y_weight);
}

Box BoundingBoxTree::get_box_with_nearest_center(Id a, Id b) const
{
    const Box& ba = node(a).box;
    const Box& bb = node(b).box;
    const auto ca = centre(ba), cb = centre(bb);
    const double na = double(node(a).nb_pixels), nb = double(node(b).nb_pixels);
    const Box u = union_box(ba, bb);
    const double total = na + nb;
    // Atoms always hold ink; an empty pair falls back to the plain midpoint.
    const common::BasicCoordinate<double> m = total > 0
        ? common::BasicCoordinate<double>((nb * cb.x + na * ca.x) / total, (nb * cb.y + na * ca.y) / total)
        : common::BasicCoordinate<double>((ca.x + cb.x) * 0.5, (ca.y + cb.y) * 0.5);
    const double da = distance(ca, m), db = distance(cb, m), du = union_center_factor * distance(centre(u), m);
    if (da <= db && da <= du)
        return ba;
    if (db <= da && db <= du)
        return bb;
    return u;
}

namespace {
template <class Node>
void mark_noise(Node& child, const Box& r)
{
    const Box& x = child.box;
    if (x.max_corner.x <= r.min_corner.x || x.max_corner.y <= r.min_corner.y || r.max_corner.x <= x.min_corner.x ||
        r.max_corner.y <= x.min_corner.y) {
        child.noise = true;
        return;
    }
    const double a = box_area(x);
    if (a == 0) {
        if (!(x.max_corner.x == r.max_corner.x && x.max_corner.y == r.max_corner.y && x.min_corner.x == r.min_corner.x &&
              x.min_corner.y == r.min_corner.y))
            child.noise = true;
        return;
    }
    const double iw = std::min(x.max_corner.x, r.max_corner.x) - std::max(x.min_corner.x, r.min_corner.x);
    const double ih = std::min(x.max_corner.y, r.max_corner.y) - std::max(x.min_corner.y, r.min_corner.y);
    const double rel = (iw * ih - a) / a;
    if (rel >= 0.1 || rel <= -0.1)
        child.noise = true;
}
} // namespace

BoundingBoxTree::Id BoundingBoxTree::add_node(Id a, Id b)
{
    node(a).top_level = false;
    node(b).top_level = false;
    const Box r = get_box_with_nearest_center(a, b);
    const double d = distance(a, b);
    mark_noise(node(a), r);
    mark_noise(node(b), r);
    const BoundingBoxTreeNode merged(union_box(node(a).box, node(b).box), r, a, b, d, node(a).nb_pixels + node(b).nb_pixels,
                                     false);
    return nodes.add(merged);
}

double BoundingBoxTree::get_cut_proba(Id n)
{
    const double d = distance(node(n).first_child, node(n).second_child);
    if (!cut_threshold_set) {
        cut_threshold = d * 0.5;
        cut_threshold_set = true;
        return 1.0;
    }
    return d < cut_threshold ? 0.0 : 1.0;
}

// ---- density tree -----------------------------------------------------------------------------

Box DensityTree::aspect_corrected(Box b) const
{
    double w = box_width(b);
    const double h = box_height(b);
    if (limit_tall) {
        const double r = w != 0 ? h / w : 0;
        if (h != 0 && r > max_height_width_ratio && max_height_width_ratio > 0) {
            const double grow = (h / max_height_width_ratio - w) / 2;
            b.min_corner.x -= grow;
            b.max_corner.x += grow;
            w = box_width(b);
        }
    }
    if (limit_flat && w != 0 && h / w < min_height_width_ratio) {
        const double grow = (min_height_width_ratio * w - h) / 2;
        b.min_corner.y -= grow;
        b.max_corner.y += grow;
    }
    return b;
}

double DensityTree::area_weight(double area) const
{
    if (!fast_power_function)
        throw common::KitError("the density tree has no area weight function: the segmentor was not initialised");
    const double f = (*fast_power_function)(std::max(0.0, area));
    // Weights from a damaged table are kept positive and finite.
    if (!(f > 0))
        return 1e-300;
    return std::min(f, 1e300);
}

double DensityTree::density(Id n) const
{
    const Box& b = node(n).box;
    return double(node(n).nb_pixels) / (box_height(b) * box_width(b));
}

Box DensityTree::merge_boxes(const Box& b1, const Box& b2, double w1, double w2) const
{
    const double t = w1 + w2;
    const double wa = t > 0 ? w1 / t : 0.5, wb = t > 0 ? w2 / t : 0.5;
    auto axis = [&](double lo_a, double hi_a, double lo_b, double hi_b, double& lo, double& hi) {
        const double ca = (lo_a + hi_a) * 0.5, cb = (lo_b + hi_b) * 0.5;
        const double sa = hi_a - lo_a, sb = hi_b - lo_b;
        const double m = wb * cb + wa * ca;
        const double e = std::sqrt(wb * (0.25 * sb * sb + 3 * (cb - m) * (cb - m)) + wa * (0.25 * sa * sa + 3 * (ca - m) * (ca - m)));
        lo = m - e;
        hi = m + e;
    };
    Box out;
    axis(b1.min_corner.x, b1.max_corner.x, b2.min_corner.x, b2.max_corner.x, out.min_corner.x, out.max_corner.x);
    axis(b1.min_corner.y, b1.max_corner.y, b2.min_corner.y, b2.max_corner.y, out.min_corner.y, out.max_corner.y);
    return out;
}

DensityTree::Id DensityTree::add_atom(common::ID<BasicSegmentedAtom> atom, const Box& box, const common::Image& image)
{
    const Id id = ClusterForest::add_atom(atom, box, image);
    max_density = std::max(max_density, density(id));
    max_nb_pixels = std::max(max_nb_pixels, node(id).nb_pixels);
    return id;
}

DensityTree::Id DensityTree::add_node(Id a, Id b)
{
    node(a).top_level = false;
    node(b).top_level = false;
    const double na = double(node(a).nb_pixels), nb = double(node(b).nb_pixels);
    const Box r = merge_boxes(node(a).representative_box, node(b).representative_box, na, nb);
    const double d = distance(a, b);
    const DensityTreeNode merged(union_box(node(a).box, node(b).box), r, a, b, d, node(a).nb_pixels + node(b).nb_pixels,
                                 false);
    const Id id = nodes.add(merged);
    max_density = std::max(max_density, density(id));
    max_nb_pixels = std::max(max_nb_pixels, node(id).nb_pixels);
    return id;
}

double DensityTree::distance(const Id& a, const Id& b) const
{
    const Box u = aspect_corrected(union_box(node(a).representative_box, node(b).representative_box));
    const double d = 1 / (area_weight(box_area(u)) * double(node(a).nb_pixels + node(b).nb_pixels));
    return std::isfinite(d) ? d : max_finite_distance;
}

double DensityTree::upper_bound(const Id& a, const Box& q) const
{
    const Box u = aspect_corrected(union_box(node(a).representative_box, q));
    const double d = (1 / (area_weight(box_area(u)) * double(node(a).nb_pixels + 1))) * 1.000001;
    return std::isfinite(d) ? d : max_finite_distance;
}

double DensityTree::lower_bound(const Id& a, const Box& q) const
{
    const Box& r = node(a).representative_box;
    // An infinite density (a zero-area atom) must not make the bound undefined.
    const double dens = std::isfinite(max_density) ? max_density : 1e300;
    const double nmax = std::min(box_area(q) * dens, double(max_nb_pixels));
    double area;
    if (overlap_strictly(r, q)) {
        area = std::max(dens > 0 ? nmax / dens : 0.0, box_area(aspect_corrected(r)));
    } else {
        Box join(std::max(q.min_corner.x, r.max_corner.x), std::max(q.min_corner.y, r.max_corner.y),
                 std::min(q.max_corner.x, r.min_corner.x), std::min(q.max_corner.y, r.min_corner.y));
        area = box_area(aspect_corrected(join));
    }
    const double v = 1 / ((nmax + double(node(a).nb_pixels)) * area_weight(area)) - 0.0001;
    return std::isfinite(v) ? std::max(0.0, v) : 0.0;
}

} // namespace ocr_rnn
