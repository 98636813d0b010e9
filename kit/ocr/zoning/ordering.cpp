// Zone ordering: the engine's zones become reading-order zones, white corridors beside them in the
// page bitmap become delimiter chains, chains and rules that continue each other are joined, the
// zones are sorted by the reading comparison, zones inside larger ones move behind them, and the
// zone list is relinked and numbered in that order.
#include "zn_order.h"

#include "zn_base.h"
#include "zn_zones.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr int DARK_SHARE = 35;      // a column (row) is dark beyond one black pixel in 35
constexpr int MIN_DELIMITER = 4;    // the narrowest corridor kept
constexpr double ENCLOSED_SHARE = 0.2;
constexpr int MIN_CONTAINERS = 2;

common::PageOrientation orientation_of(int o)
{
    if (o < 0 || o > 3)
        throw common::BasicException("error, undefined rotation", common::ERROR_UNDEFINED_ROTATION);
    return common::PageOrientation(o);
}

OrderBox box_of(int x0, int x1, int y0, int y1)
{
    return OrderBox(std::max(x0, x1), std::max(y0, y1), std::min(x0, x1), std::min(y0, y1));
}

// A point of the reading frame lies in a box with its right and bottom edges excluded.
bool inside(const OrderBox& b, int x, int y) { return b.left() <= x && x < b.right() && b.top() <= y && y < b.bottom(); }

// Joins the separator pieces of a list that continue each other: each piece's tail is followed
// along the scan axis from its centre line through the page, and when the path reaches the head
// box of another piece before any black pixel, the two become one (`join`). A piece whose path
// meets a black pixel is done for the call; one whose path runs off the page is tried again after
// the next join. Every join re-sorts the list and starts over.
template <class T, class Less, class Tail, class Head, class Join>
void merge_in_image(std::vector<T>& list, const FrameImage& image, bool vertical, Less less, Tail tail, Head head,
                    Join join)
{
    const int end = vertical ? image.rows() : image.columns();
    std::vector<T> processed;
    auto done = [&](const T& e) { return std::find(processed.begin(), processed.end(), e) != processed.end(); };
    for (bool joined = true; joined && !list.empty();) {
        joined = false;
        common::quick_sort(list.begin(), list.end(), less);
        for (size_t i = 0; i < list.size() && !joined; ++i) {
            if (done(list[i]))
                continue;
            const OrderBox& t = tail(list[i]);
            const int line = vertical ? (t.left() + t.right()) / 2 : (t.top() + t.bottom()) / 2;
            for (int p = (vertical ? t.bottom() : t.right()) + 1; p < end; ++p) {
                const int x = vertical ? line : p, y = vertical ? p : line;
                if (image.black(x, y)) {
                    processed.push_back(list[i]);
                    break;
                }
                size_t j = 0;
                while (j < list.size() && !inside(head(list[j]), x, y))
                    ++j;
                if (j == list.size() || j == i)
                    continue;
                T merged = join(list[i], list[j]);
                list.erase(list.begin() + long(std::max(i, j)));
                list.erase(list.begin() + long(std::min(i, j)));
                list.push_back(std::move(merged));
                joined = true;
                break;
            }
        }
    }
}

template <class Chain>
void merge_chains(std::vector<Chain>& chains, const FrameImage& image, bool vertical)
{
    merge_in_image(
        chains, image, vertical, [](const Chain& a, const Chain& b) { return a < b; },
        [](const Chain& c) -> const OrderBox& { return c.boxes.back(); },
        [](const Chain& c) -> const OrderBox& { return c.boxes.front(); },
        [](const Chain& a, const Chain& b) { return Chain::get_merged_delimiters(a, b); });
}

// Rules: the union along the scan axis, the overlap across it.
void merge_shapes(std::vector<OrderBox>& rules, const FrameImage& image, bool vertical)
{
    auto self = [](const OrderBox& b) -> const OrderBox& { return b; };
    auto join = [vertical](const OrderBox& a, const OrderBox& b) {
        return vertical ? OrderBox(std::min(a.right(), b.right()), std::max(a.bottom(), b.bottom()),
                                   std::max(a.left(), b.left()), std::min(a.top(), b.top()))
                        : OrderBox(std::max(a.right(), b.right()), std::min(a.bottom(), b.bottom()),
                                   std::min(a.left(), b.left()), std::max(a.top(), b.top()));
    };
    merge_in_image(rules, image, vertical, vertical ? boxYCenterLowerThan : boxXCenterLowerThan, self, self, join);
}

} // namespace

int FrameImage::columns() const { return int(orientation) % 2 ? height : width; }
int FrameImage::rows() const { return int(orientation) % 2 ? width : height; }

bool FrameImage::black(int x, int y) const
{
    int col, row;
    switch (int(orientation)) {
    case 1: col = width - 1 - y, row = x; break;
    case 2: col = width - 1 - x, row = height - 1 - y; break;
    case 3: col = y, row = height - 1 - x; break;
    default: col = x, row = y; break;
    }
    if (!data || col < 0 || row < 0 || col >= width || row >= height || col >= 8 * bytes_per_row)
        return false;
    return (data[size_t(row) * bytes_per_row + col / 8] >> (7 - col % 8)) & 1;
}

void merge_vertical_zones_delimiter(std::vector<ZoneVerticalDelimiters>& chains, const FrameImage& image)
{
    merge_chains(chains, image, true);
}
void merge_horizontal_zones_delimiter(std::vector<ZoneHorizontalDelimiters>& chains, const FrameImage& image)
{
    merge_chains(chains, image, false);
}
void merge_vertical_shapes_in_image(std::vector<OrderBox>& rules, const FrameImage& image)
{
    merge_shapes(rules, image, true);
}
void merge_horizontal_shapes_in_image(std::vector<OrderBox>& rules, const FrameImage& image)
{
    merge_shapes(rules, image, false);
}

ZoneOrdering::ZoneOrdering(const ZoneList& list, const SideList& sides, const GShapeList& shapes,
                           const uint8_t* bitmap, int height, int width, int bpl, int, int arabic, int orientation,
                           int orientation2)
{
    image = FrameImage{bitmap, width, height, bpl, orientation_of(orientation)};
    const common::PageOrientation o2 = orientation_of(orientation2);
    const OrderBox page(width, height, 0, 0);
    int guard = list.slots();
    for (int z = list.first; list.live(z) && guard-- > 0; z = list.next(z)) {
        const stt_zone& Z = list[z];
        std::vector<Side> s;
        for (int d : zn_zone_chain(Z, sides)) {
            const stt_side& S = sides[d];
            s.push_back(Side{S.y, std::min(S.x0, S.x1), std::max(S.x0, S.x1), S.x0 >= S.x1});
        }
        zones.emplace_back(z, s, box_of(Z.rect.x0, Z.rect.x1, Z.rect.y0, Z.rect.y1), Z.text_direction == 0,
                           arabic != 0, o2, page);
        zones.back().skew = o2 == common::PageOrientation(0) ? Z.skew : 0;
        zones.back().one_line = Z.nb_lines == 1;
    }
    guard = shapes.slots();
    for (int g = shapes.first; shapes.live(g) && guard-- > 0; g = shapes.next(g)) {
        OrderBox b = box_of(shapes[g].rect.x0, shapes[g].rect.x1, shapes[g].rect.y0, shapes[g].rect.y1);
        page.change_orientation(o2, b);
        (b.right() - b.left() > b.bottom() - b.top() ? horizontal_rules : vertical_rules).push_back(b);
    }
    initialize();
}

ZoneOrdering::ZoneOrdering(const uint8_t* bitmap, int height, int width, int bpl, int, int orientation,
                           std::vector<Zone> zones_, std::vector<OrderBox> h, std::vector<OrderBox> v)
    : zones(std::move(zones_)), horizontal_rules(std::move(h)), vertical_rules(std::move(v))
{
    image = FrameImage{bitmap, width, height, bpl, orientation_of(orientation)};
    initialize();
}

void ZoneOrdering::horizontal_find_delimiter_inner_loop(int& count, int column, int first_row, int end_row) const
{
    for (int y = first_row; y < end_row; ++y)
        count += image.black(column, y);
}

void ZoneOrdering::vertical_find_delimiter_inner_loop(int& count, int row, int first_column, int end_column) const
{
    for (int x = first_column; x < end_column; ++x)
        count += image.black(x, row);
}

void ZoneOrdering::delimiters_of_horizontal_zone(const Zone& z)
{
    if (z.sides.empty())
        return;
    const int n = int(z.sides.size());
    const int lo = z.side_index.at(z.sorted_sides.front()), hi = z.side_index.at(z.sorted_sides.back());
    if (lo == hi)
        return;
    const int limit = image.columns(), width = z.box.right() - z.box.left();
    std::vector<OrderBox> found;
    for (int step = 1, prev = lo; step <= n; ++step) {
        const int cur = (lo + step) % n;
        const Side &P = z.sides[size_t(prev)], &C = z.sides[size_t(cur)];
        int K = P.x_hi;
        if (P.x_hi != C.x_lo && C.x_hi == 0)
            K = P.x_lo;
        const int threshold = (P.y - C.y) / DARK_SHARE;
        if (K + 2 < limit && width > 0) {
            int j = 0;
            for (;;) {
                int count = 0;
                horizontal_find_delimiter_inner_loop(count, K + 2 + j, C.y, P.y);
                if (count > threshold)
                    break;
                if (K + 3 + j >= limit) {
                    ++j;
                    break;
                }
                if (++j == width)
                    break;
            }
            const int s = K + 2 + j;
            if (s - (K + 1) >= MIN_DELIMITER && s != limit && j != width)
                found.push_back(OrderBox(s, P.y, K + 1, C.y));
        }
        prev = cur;
        if (cur == hi)
            break;
    }
    if (!found.empty()) {
        ZoneVerticalDelimiters chain(found);
        chain.add_zone_id(z.id);
        vertical_delimiters.push_back(chain);
    }
}

void ZoneOrdering::delimiters_of_vertical_zone(const Zone& z)
{
    if (z.sides.empty())
        return;
    const int n = int(z.sides.size());
    size_t left = 0, right = 0;
    for (size_t k = 1; k < z.sides.size(); ++k) {
        const Side &s = z.sides[k], &l = z.sides[left], &r = z.sides[right];
        if (s.x_lo < l.x_lo || (s.x_lo == l.x_lo && (s.y > l.y || (s.y == l.y && s.x_hi > l.x_hi))))
            left = k;
        if (s.x_hi > r.x_hi || (s.x_hi == r.x_hi && (s.y > r.y || (s.y == r.y && s.x_lo > r.x_lo))))
            right = k;
    }
    const int limit = image.rows(), height = z.box.bottom() - z.box.top();
    std::vector<OrderBox> found;
    for (int step = 0; step < n; ++step) {
        const size_t g = (left + size_t(step)) % size_t(n);
        const Side& G = z.sides[g];
        const int threshold = (G.x_hi - G.x_lo) / DARK_SHARE;
        if (G.y < limit && height > 0) {
            int k = 0;
            for (;;) {
                int count = 0;
                vertical_find_delimiter_inner_loop(count, G.y + k, G.x_lo, G.x_hi);
                if (count > threshold)
                    break;
                ++k;
                if (G.y + k >= limit || k == height)
                    break;
            }
            const int s = G.y + k;
            if (s - G.y >= MIN_DELIMITER && k != height && s != limit)
                found.push_back(OrderBox(G.x_hi, s, G.x_lo, G.y));
        }
        if (g == right)
            break;
    }
    if (!found.empty()) {
        ZoneHorizontalDelimiters chain(found);
        chain.add_zone_id(z.id);
        horizontal_delimiters.push_back(chain);
    }
}

void ZoneOrdering::initialize()
{
    for (const Zone& z : zones) {
        if (z.horizontal)
            delimiters_of_horizontal_zone(z);
        else
            delimiters_of_vertical_zone(z);
    }
    merge_vertical_zones_delimiter(vertical_delimiters, image);
    merge_horizontal_zones_delimiter(horizontal_delimiters, image);
    merge_vertical_shapes_in_image(vertical_rules, image);
    merge_horizontal_shapes_in_image(horizontal_rules, image);
}

void ZoneOrdering::sort_zones()
{
    common::quick_sort(vertical_delimiters.begin(), vertical_delimiters.end(),
                       [](const ZoneVerticalDelimiters& a, const ZoneVerticalDelimiters& b) { return a < b; });
    common::quick_sort(horizontal_rules.begin(), horizontal_rules.end(), boxYCenterLowerThan);
    common::quick_sort(vertical_rules.begin(), vertical_rules.end(), boxXCenterLowerThan);
    const ZoneLowerThan lower(horizontal_rules, vertical_rules, vertical_delimiters, horizontal_delimiters);
    common::quick_sort(zones.begin(), zones.end(), lower);
    post_processing();
}

void ZoneOrdering::post_processing()
{
    const size_t n = zones.size();
    std::vector<bool> moved(n, false);
    std::vector<std::vector<size_t>> followers(n);
    for (size_t i = 0; i < n; ++i) {
        const OrderBox& I = zones[i].box;
        const long area = long(I.right() - I.left()) * (I.bottom() - I.top());
        long sum = 0;
        int containers = 0;
        size_t last = 0;
        for (size_t j = 0; j < n; ++j) {
            if (j == i)
                continue;
            const OrderBox& J = zones[j].box;
            const long aj = long(J.right() - J.left()) * (J.bottom() - J.top());
            if (aj <= area || !(J.right() > I.left() && I.right() > J.left() && J.bottom() > I.top() &&
                                I.bottom() > J.top()))
                continue;
            if (!(J.top() <= I.top() && I.bottom() <= J.bottom()))
                continue;
            sum += long(std::min(J.right(), I.right()) - std::max(J.left(), I.left())) *
                   (std::min(J.bottom(), I.bottom()) - std::max(J.top(), I.top()));
            ++containers;
            last = j;
        }
        if (containers >= MIN_CONTAINERS && double(sum) >= ENCLOSED_SHARE * double(area) && i <= last) {
            moved[i] = true;
            followers[last].push_back(i);
        }
    }
    std::vector<Zone> order;
    order.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (!moved[i])
            order.push_back(zones[i]);
        for (size_t f : followers[i])
            order.push_back(zones[f]);
    }
    zones.swap(order);
}

int vek_zn_order_zones(ZoneList& list, SideList& sides, GShapeList& shapes, const uint8_t* bitmap, int height,
                       int width, int bpl, int resolution, int arabic, int orientation, int orientation2)
{
    try {
        ZoneOrdering ordering(list, sides, shapes, bitmap, height, width, bpl, resolution, arabic, orientation,
                              orientation2);
        ordering.sort_zones();
        list.resetLinks();
        for (size_t j = 0; j < ordering.zones.size(); ++j) {
            const int id = ordering.zones[j].id;
            list.setLink(id);
            list[id].order = zn::s16(int(j));
        }
        return 0;
    } catch (...) {
        return -1;
    }
}
