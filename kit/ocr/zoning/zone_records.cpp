// The zone record's side services and the side filter, sorts, cuts, checks and colour test.
#include "zn_zones.h"

#include "base/basic_exception.h"
#include "gr_internal.h"
#include "zn_records.h"

#include <algorithm>

namespace {

constexpr int MAX_COORDINATE = 32767;

struct SideView {
    int start, end, row;
};
SideView view(const stt_side& s, bool external)
{
    return external ? SideView{s.ext_x0, s.ext_x1, s.ext_y} : SideView{s.x0, s.x1, s.y};
}

[[noreturn]] void out_of_memory(const char* where)
{
    throw common::KitError(std::string("error in ") + where + ", cannot allocate memory");
}

// The bounding rectangles of a chain of sides, both copies.
void bound(stt_zone& z, const SideList& sides, const std::vector<int>& chain)
{
    zn::Rect in = zn::empty_rect(), ex = zn::empty_rect();
    for (int s : chain) {
        const stt_side& d = sides[s];
        in.grow(std::min(d.x0, d.x1), std::max(d.x0, d.x1), d.y, d.y);
        ex.grow(std::min(d.ext_x0, d.ext_x1), std::max(d.ext_x0, d.ext_x1), d.ext_y, d.ext_y);
    }
    if (chain.empty())
        in = ex = {};
    z.rect = vek_rect{zn::s16(in.x0), zn::s16(in.x1), zn::s16(in.y0), zn::s16(in.y1)};
    z.ext = vek_rect{zn::s16(ex.x0), zn::s16(ex.x1), zn::s16(ex.y0), zn::s16(ex.y1)};
}

// Links a chain as a zone's outline.
void link_chain(stt_zone& z, SideList& sides, const std::vector<int>& chain)
{
    for (size_t k = 0; k < chain.size(); ++k)
        sides[chain[k]].next_in_zone = k + 1 < chain.size() ? chain[k + 1] : -1;
    z.first_side = chain.empty() ? -1 : chain.front();
    z.last_side = chain.empty() ? -1 : chain.back();
    z.nb_sides = int32_t(chain.size());
    z.first_side_sorted = z.last_side_sorted = z.side_cursor = -1;
    bound(z, sides, chain);
}

int insert_side(SideList& sides, const stt_side& copy)
{
    const int s = sides.insert(-2);
    if (s < 0)
        out_of_memory("stt_zone::cut_zone_with_ovelapping_sides");
    sides[s] = copy;
    sides[s].next_in_zone = sides[s].next_sorted = -1;
    return s;
}

} // namespace

std::vector<int> zn_zone_chain(const stt_zone& zone, const SideList& sides)
{
    std::vector<int> chain;
    std::vector<bool> seen(size_t(std::max(0, sides.slots())), false);
    for (int s = zone.first_side; sides.live(s) && !seen[size_t(s)]; s = sides[s].next_in_zone) {
        seen[size_t(s)] = true;
        chain.push_back(s);
    }
    return chain;
}

int zn_zone_add_one_side(stt_zone& z, SideList& sides, int row, int start, int end)
{
    if (z.order < 0 || row > MAX_COORDINATE || start > MAX_COORDINATE || end > MAX_COORDINATE)
        return -1;
    const int s = sides.insert(-2);
    if (s < 0)
        out_of_memory("vek_zn_sides_add_one");
    stt_side side;
    side.ext_y = side.y = int16_t(row);
    side.ext_x0 = side.x0 = int16_t(start);
    side.ext_x1 = side.x1 = int16_t(end);
    sides[s] = side;
    const vek_rect r{int16_t(std::min(start, end)), int16_t(std::max(start, end)), int16_t(row), int16_t(row)};
    for (vek_rect* rect : {&z.rect, &z.ext}) {
        if (z.nb_sides == 0)
            *rect = r;
        else
            rect->x0 = std::min(rect->x0, r.x0), rect->x1 = std::max(rect->x1, r.x1),
            rect->y0 = std::min(rect->y0, r.y0), rect->y1 = std::max(rect->y1, r.y1);
    }
    if (sides.live(z.last_side))
        sides[z.last_side].next_in_zone = s;
    else
        z.first_side = s;
    z.last_side = s;
    ++z.nb_sides;
    return s;
}

void zn_zone_sort_sides(stt_zone& z, SideList& sides)
{
    std::vector<int> chain;
    std::vector<std::array<int, 3>> keys;
    try {
        chain = zn_zone_chain(z, sides);
        keys.reserve(chain.size());
    } catch (const std::bad_alloc&) {
        out_of_memory("stt_zone::sort_sides");
    }
    zn::Rect r = zn::empty_rect();
    for (int s : chain) {
        const stt_side& d = sides[s];
        keys.push_back({d.y, std::min(d.x0, d.x1), s});
        r.grow(std::min(d.x0, d.x1), std::max(d.x0, d.x1), d.y, d.y);
    }
    std::sort(keys.begin(), keys.end());
    for (size_t k = 0; k < keys.size(); ++k)
        sides[keys[k][2]].next_sorted = k + 1 < keys.size() ? keys[k + 1][2] : -1;
    z.first_side_sorted = keys.empty() ? -1 : keys.front()[2];
    z.last_side_sorted = keys.empty() ? -1 : keys.back()[2];
    if (!keys.empty())
        z.rect = vek_rect{zn::s16(r.x0), zn::s16(r.x1), zn::s16(r.y0), zn::s16(r.y1)};
}

bool zn_zone_null_or_overlapping_sides(const stt_zone& zone, const SideList& sides, bool external, int* first,
                                       int* second)
{
    const std::vector<int> chain = zn_zone_chain(zone, sides);
    for (size_t a = 0; a < chain.size(); ++a) {
        const SideView A = view(sides[chain[a]], external);
        if (A.start == A.end) {
            *first = *second = chain[a];
            return true;
        }
        for (size_t b = a + 1; b < chain.size(); ++b) {
            const SideView B = view(sides[chain[b]], external);
            if (B.row != A.row)
                continue;
            if (std::max(std::min(A.start, A.end), std::min(B.start, B.end)) <
                std::min(std::max(A.start, A.end), std::max(B.start, B.end))) {
                *first = chain[a];
                *second = chain[b];
                return true;
            }
        }
    }
    return false;
}

std::pair<stt_zone, stt_zone> zn_zone_cut_overlapping(const stt_zone& zone, int first, int second, SideList& sides)
{
    const std::vector<int> chain = zn_zone_chain(zone, sides);
    const auto pa = std::find(chain.begin(), chain.end(), first) - chain.begin();
    const auto pb = std::find(chain.begin(), chain.end(), second) - chain.begin();
    stt_zone p = zone, q = zone;
    std::vector<int> one, two;
    if (size_t(pa) >= chain.size() || size_t(pb) >= chain.size()) {
        link_chain(p, sides, one);
        link_chain(q, sides, two);
        return {p, q};
    }
    if (pa == pb) { // a null side: the outline without it
        for (size_t k = 0; k < chain.size(); ++k)
            if (long(k) != pa)
                one.push_back(chain[k]);
    } else {
        const auto lo = std::min(pa, pb), hi = std::max(pa, pb);
        const stt_side A = sides[chain[size_t(lo)]], B = sides[chain[size_t(hi)]];
        stt_side a = A, b = B;
        a.x1 = B.x1, a.ext_x1 = B.ext_x1; // the first side's start to the second side's end
        b.x1 = A.x1, b.ext_x1 = A.ext_x1; // the second side's start to the first side's end
        const int na = insert_side(sides, a), nb = insert_side(sides, b);
        for (long k = 0; k < lo; ++k)
            one.push_back(chain[size_t(k)]);
        one.push_back(na);
        for (size_t k = size_t(hi) + 1; k < chain.size(); ++k)
            one.push_back(chain[k]);
        for (long k = lo + 1; k < hi; ++k)
            two.push_back(chain[size_t(k)]);
        two.push_back(nb);
    }
    link_chain(p, sides, one);
    link_chain(q, sides, two);
    return {p, q};
}

bool zn_zone_is_empty(const stt_zone& zone, bool external)
{
    const vek_rect& r = external ? zone.ext : zone.rect;
    return r.x0 == r.x1 || r.y0 == r.y1;
}

bool zn_zone_sides_follow(const stt_zone& zone, const SideList& sides, bool external, int* previous, int* side)
{
    if (zone.nb_lines == 0)
        return true;
    const std::vector<int> chain = zn_zone_chain(zone, sides);
    const vek_rect& r = external ? zone.ext : zone.rect;
    for (size_t k = 0; k < chain.size(); ++k) {
        const int p = chain[k == 0 ? chain.size() - 1 : k - 1];
        const SideView S = view(sides[chain[k]], external), P = view(sides[p], external);
        const bool inside = S.start >= r.x0 && S.start <= r.x1 && S.end >= r.x0 && S.end <= r.x1;
        if (S.start != P.end || !inside) {
            *previous = p;
            *side = chain[k];
            return false;
        }
    }
    return true;
}

// ---- Filters ----------------------------------------------------------------------------------------

namespace {

// Removes a side from the list; the caller has unlinked it.
void drop_side(SideList& sides, int s) { sides.remove(s); }

int filter(stt_zone& z, SideList& sides, bool external)
{
    std::vector<int> chain = zn_zone_chain(z, sides);
    auto row = [&](int s) { return external ? sides[s].ext_y : sides[s].y; };
    auto start = [&](int s) { return external ? sides[s].ext_x0 : sides[s].x0; };
    auto end = [&](int s) { return external ? sides[s].ext_x1 : sides[s].x1; };
    // Sides on the row of the side kept before them are folded into it.
    std::vector<int> kept;
    for (int s : chain) {
        if (!kept.empty() && row(kept.back()) == row(s)) {
            stt_side& k = sides[kept.back()];
            k.x1 = sides[s].x1, k.ext_x1 = sides[s].ext_x1;
            drop_side(sides, s);
            continue;
        }
        kept.push_back(s);
    }
    // The last side folds into the first when both lie on one row.
    if (kept.size() >= 2 && row(kept.back()) == row(kept.front())) {
        stt_side& f = sides[kept.front()];
        f.x0 = sides[kept.back()].x0, f.ext_x0 = sides[kept.back()].ext_x0;
        drop_side(sides, kept.back());
        kept.pop_back();
    }
    // Zero-length sides go.
    std::vector<int> out;
    for (size_t k = 0; k < kept.size(); ++k) {
        const int s = kept[k];
        if (start(s) == end(s)) {
            if (external && !out.empty())
                sides[out.back()].x1 = sides[s].x1; // the predecessor takes the internal end too
            drop_side(sides, s);
            continue;
        }
        out.push_back(s);
    }
    for (size_t k = 0; k < out.size(); ++k)
        sides[out[k]].next_in_zone = k + 1 < out.size() ? out[k + 1] : -1;
    z.first_side = out.empty() ? -1 : out.front();
    z.last_side = out.empty() ? -1 : out.back();
    z.nb_sides = int32_t(out.size());
    return out.empty() ? -1 : 0;
}

} // namespace

int vek_zn_sides_filter(stt_zone& z, SideList& sides)
{
    if (z.nb_sides <= 1 || !sides.live(z.first_side))
        return -1;
    for (int s : zn_zone_chain(z, sides))
        if (sides[s].y < 0)
            return -1;
    try {
        return filter(z, sides, false);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int vek_zn_sides_filter_ext(stt_zone& z, SideList& sides)
{
    if (z.nb_sides < 2)
        return -1;
    try {
        filter(z, sides, true);
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int vek_zn_sides_sort_all(const VekError* e, SideList& sides)
{
    std::vector<std::array<int, 3>> keys;
    if (!zn::collect_keys<3>(sides, keys, [&](int s) {
            return std::array<int, 3>{sides[s].y, std::min(sides[s].x0, sides[s].x1), 0};
        }))
        return zn::no_memory(e);
    zn::relink_by_keys(sides, keys);
    return 0;
}

int vek_zn_zones_sort_yx(const VekError* e, ZoneList& zones)
{
    std::vector<std::array<int, 3>> keys;
    if (!zn::collect_keys<3>(zones, keys, [&](int z) {
            return std::array<int, 3>{zones[z].rect.y0, zones[z].rect.x0, 0};
        }))
        return zn::no_memory(e);
    zn::relink_by_keys(zones, keys);
    return 0;
}

int vek_zn_zones_sort_order(const VekError* e, ZoneList& zones)
{
    std::vector<std::array<int, 2>> keys;
    if (!zn::collect_keys<2>(zones, keys, [&](int z) { return std::array<int, 2>{zones[z].order, 0}; }))
        return zn::no_memory(e);
    zn::relink_by_keys(zones, keys);
    return 0;
}

int vek_zn_zones_sort(const VekError* e, ZoneList& zones, int* first)
{
    if (zones.count == 0)
        return 0;
    std::vector<std::array<int, 2>> keys;
    if (!zn::collect_keys<2>(zones, keys, [&](int z) { return std::array<int, 2>{zones[z].order, 0}; }))
        return zn::no_memory(e);
    std::sort(keys.begin(), keys.end());
    for (size_t k = 0; k < keys.size(); ++k)
        zones[keys[k][1]].work_link = k + 1 < keys.size() ? keys[k + 1][1] : -1;
    *first = keys.front()[1];
    return 0;
}

namespace {

// Makes zone `z` the owner of the lines of a text zone, or the cells and squares of a table zone.
void take_children(stt_zone& zone, int z, CellList* cells, SquareList* squares, LineList* lines)
{
    if (zone.type == ZONE_TABLE) {
        for (int c = zone.first_child, g = cells ? cells->slots() : 0; cells && cells->live(c) && g-- > 0;
             c = (*cells)[c].right_in_zone)
            (*cells)[c].zone = z;
        for (int q = zone.first_square, g = squares ? squares->slots() : 0; squares && squares->live(q) && g-- > 0;
             q = (*squares)[q].next_in_zone)
            (*squares)[q].zone = z;
    } else if (zone.type == ZONE_TEXT) {
        for (int l = zone.first_child, g = lines ? lines->slots() : 0; lines && lines->live(l) && g-- > 0;
             l = (*lines)[l].next_in_parent)
            (*lines)[l].parent = z;
    }
}

} // namespace

void cut_zones_with_ovelapping_sides(ZoneList& zones, SideList& sides, CellList* cells, SquareList* squares,
                                     LineList* lines, BoxList* boxes, bool external)
{
    // Each cut replaces one zone by at most two; a bound on the walk keeps a zone that can be cut
    // without end from holding the loop.
    long budget = 4L * (long(zones.slots()) + sides.slots()) + 16;
    for (int z = zones.first; zones.live(z) && budget-- > 0;) {
        int s1 = -1, s2 = -1;
        if (!zn_zone_null_or_overlapping_sides(zones[z], sides, external, &s1, &s2)) {
            z = zones.next(z);
            continue;
        }
        auto [p1, p2] = zn_zone_cut_overlapping(zones[z], s1, s2, sides);
        // The first piece kept takes over the zone's lines, cells and squares; the other holds none.
        bool children_given = false;
        int last = -1, at = z;
        for (stt_zone* piece : {&p2, &p1}) {
            if (zn_zone_is_empty(*piece, external))
                continue;
            const int next = zones.next(at);
            const int n = zones.insert(next == -1 ? -2 : next);
            if (n < 0)
                out_of_memory("cut_zones_with_ovelapping_sides");
            zones[n] = *piece;
            for (int s : zn_zone_chain(zones[n], sides))
                sides[s].zone = n;
            if (!children_given) {
                take_children(zones[n], n, cells, squares, lines);
                children_given = true;
            } else {
                zones[n].first_child = zones[n].first_child_read = zones[n].first_square = -1;
                zones[n].nb_lines = 0;
            }
            at = last = n;
        }
        stt_zone& cut = zones[z];
        cut.first_side = cut.last_side = cut.first_side_sorted = cut.last_side_sorted = -1;
        cut.nb_sides = 0;
        if (sides.live(s1))
            sides.remove(s1);
        if (s2 != s1 && sides.live(s2))
            sides.remove(s2);
        if (children_given) {
            cut.first_child = cut.first_child_read = cut.first_square = -1;
            cut.nb_lines = 0;
        }
        vek_zn_sides_clear_one(&zones, z, &sides, cells, squares, lines, boxes);
        if (last == -1)
            return;
        z = last;
    }
}

bool check_sides_of_all_zones_follow_each_others_properly(const ZoneList& zones, const SideList& sides, bool external)
{
    int a = -1, b = -1;
    for (int z : zn::members(zones))
        if (!zn_zone_sides_follow(zones[z], sides, external, &a, &b))
            return false;
    return true;
}

bool check_all_zones_inside_image(const ZoneList& zones, int first_size, int second_size, int orientation,
                                  int second_orientation, bool external)
{
    int xlim = second_size, ylim = first_size;
    if ((orientation % 2 == 1) != (second_orientation % 2 == 1))
        std::swap(xlim, ylim);
    for (int z : zn::members(zones)) {
        const vek_rect& r = external ? zones[z].ext : zones[z].rect;
        if (r.x0 < 0 || r.x1 > xlim || r.y0 < 0 || r.y1 > ylim)
            return false;
    }
    return true;
}

int vek_zn_sides_color(int x_from, int x_to, int y, const uint8_t* bitmap, int height, int width, int bpl,
                       int inverted, int orientation)
{
    if (x_from == x_to)
        return 1;
    if (x_from > x_to || orientation < 0 || orientation > 3 || !bitmap)
        return 0;
    const bool paper = inverted != 0;
    if (orientation == 0) {
        if (y < 0 || y >= height)
            return 1;
        const uint8_t* row = bitmap + size_t(y) * bpl;
        const int a = std::max(0, x_from), b = std::min(x_to, std::min(width, 8 * bpl));
        if (a >= b)
            return 1;
        // Whole bytes of paper are passed at once.
        return paper ? (gr::count_black(row, a, b) == b - a) : (gr::first_black(row, a, b) < 0);
    }
    for (int x = x_from; x < x_to; ++x) {
        int col, row;
        switch (orientation) {
        case 1: col = width - y, row = x; break;
        case 2: col = width - x, row = height - 1 - y; break;
        default: col = y, row = height - 1 - x; break;
        }
        if (col < 0 || col >= width || row < 0 || row >= height)
            continue; // outside the page counts as paper
        if (gr::pixel(bitmap + size_t(row) * bpl, col) != paper)
            return 0;
    }
    return 1;
}
