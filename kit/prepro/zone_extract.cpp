// Zone extraction through the caller's callbacks: zones described by their horizontal sides are
// scan-converted by the even-odd rule, each inside pixel read by the caller's reader and stored by
// its writer; zones can also be outlined as vertex lists or cut into rectangles. The module never
// touches either image; every loop is bounded by the zone's sides and rectangle.
#include "prepro.h"
#include "quneprepro.h"
#include "vek_list.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace prepro {

namespace {

constexpr int kCoordinateLimit = 32768;
constexpr int16_t kEmptyLow = 32767;

struct xzone {
    int16_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    int32_t first_side = -1, last_side = -1, first_sorted = -1, last_sorted = -1, side_count = 0;
};

struct xside {
    int16_t xa = 0, xb = 0, y = 0, mark = 0;
    int32_t zone = -1, next = -1, next_sorted = -1;
    int16_t low() const { return std::min(xa, xb); }
    int16_t high() const { return std::max(xa, xb); }
};

using XZoneList = VekListT<xzone>;
using XSideList = VekListT<xside>;

} // namespace

} // namespace prepro

struct stt_xtr {
    void* context = nullptr;
    xtr_reader reader = nullptr;
    xtr_writer writer = nullptr;
    xtr_copier copier = nullptr;
    uint16_t height = 0, width = 0;
    std::shared_ptr<prepro::XZoneList> zones;
    std::shared_ptr<prepro::XSideList> sides;
    std::shared_ptr<prepro::XZoneList> rectangles;
};

namespace prepro {

namespace {

template <typename List, typename Next>
std::vector<int> chain(const List& list, int first, Next next)
{
    std::vector<int> out;
    for (int i = first; list.live(i) && out.size() < size_t(list.slots()); i = next(i))
        out.push_back(i);
    return out;
}

std::vector<int> zone_list(const stt_xtr& x)
{
    return chain(*x.zones, x.zones->first, [&](int i) { return x.zones->next(i); });
}

// Removes empty sides, merges each side into the one before it when they continue each other on
// one row, recomputes the rectangle and chains the sides by row, then by their smaller end.
void sort_sides(stt_xtr& x, int z)
{
    XSideList& sides = *x.sides;
    xzone& zone = (*x.zones)[z];
    std::vector<int> kept;
    for (int s : chain(sides, zone.first_side, [&](int i) { return sides[i].next; })) {
        if (sides[s].xa == sides[s].xb)
            continue;
        if (!kept.empty()) {
            xside& prev = sides[kept.back()];
            if (prev.y == sides[s].y && sides[s].xa == prev.xb) {
                prev.xb = sides[s].xb;
                continue;
            }
        }
        kept.push_back(s);
    }
    zone.x1 = zone.y1 = kEmptyLow, zone.x2 = zone.y2 = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        xside& s = sides[kept[i]];
        s.next = i + 1 < kept.size() ? kept[i + 1] : -1;
        zone.y1 = std::min(zone.y1, s.y), zone.y2 = std::max(zone.y2, s.y);
        zone.x1 = std::min(zone.x1, s.low()), zone.x2 = std::max(zone.x2, s.high());
    }
    zone.first_side = kept.empty() ? -1 : kept.front();
    zone.last_side = kept.empty() ? -1 : kept.back();
    zone.side_count = int32_t(kept.size());
    std::vector<int> sorted = kept;
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        return sides[a].y != sides[b].y ? sides[a].y < sides[b].y : sides[a].low() < sides[b].low();
    });
    for (size_t i = 0; i < sorted.size(); ++i)
        sides[sorted[i]].next_sorted = i + 1 < sorted.size() ? sorted[i + 1] : -1;
    zone.first_sorted = sorted.empty() ? -1 : sorted.front();
    zone.last_sorted = sorted.empty() ? -1 : sorted.back();
}

std::vector<int> sorted_sides(const stt_xtr& x, int z)
{
    const XSideList& sides = *x.sides;
    return chain(sides, (*x.zones)[z].first_sorted, [&](int i) { return sides[i].next_sorted; });
}

// Walks the rows of a sorted zone: span(y, s, t) for every inside span [s, t) of every row, the
// boundaries of a row being those carried from the row before with both ends of each side on it
// added, equal neighbours cancelled in pairs.
template <typename SpanFn>
void for_spans(const stt_xtr& x, int z, SpanFn span)
{
    const xzone& zone = (*x.zones)[z];
    const std::vector<int> sides = sorted_sides(x, z);
    std::vector<int> bounds, next;
    size_t k = 0;
    for (int y = zone.y1; y < zone.y2; ++y) {
        bool changed = false;
        for (; k < sides.size() && (*x.sides)[sides[k]].y == y; ++k) {
            bounds.push_back((*x.sides)[sides[k]].low());
            bounds.push_back((*x.sides)[sides[k]].high());
            changed = true;
        }
        if (changed) {
            std::sort(bounds.begin(), bounds.end());
            next.clear();
            for (size_t i = 0; i < bounds.size(); ++i) {
                if (i + 1 < bounds.size() && bounds[i] == bounds[i + 1]) {
                    ++i;
                    continue;
                }
                next.push_back(bounds[i]);
            }
            bounds.swap(next);
        }
        for (size_t i = 0; i + 1 < bounds.size(); i += 2)
            span(y, bounds[i], bounds[i + 1]);
    }
}

// Reader and writer over the inside pixels of zone z, written at (y - y0, x - x0) and only inside
// the caller's output of ow x oh.
int zone_one(stt_xtr& x, int z, void* out, int x0, int y0, unsigned ow, unsigned oh)
{
    const xzone& zone = (*x.zones)[z];
    if (zone.x2 <= zone.x1)
        return kRefused;
    for_spans(x, z, [&](int y, int s, int t) {
        for (int px = s; px < t; ++px) {
            const int64_t ox = px - x0, oy = y - y0;
            if (ox < 0 || oy < 0 || ox >= int64_t(ow) || oy >= int64_t(oh))
                continue;
            uint32_t value = 0;
            x.reader(x.context, uint16_t(y), uint16_t(px), &value);
            x.writer(out, uint16_t(oy), uint16_t(ox), value);
        }
    });
    return kDone;
}

bool output_holds(const stt_xtr& x, const xzone& r, unsigned ow, unsigned oh)
{
    return int64_t(ow) >= r.x2 - r.x1 && int64_t(oh) >= r.y2 - r.y1 && x.height >= r.y1 && x.width >= r.x1;
}

// The zone's outline as 2 x side-count vertices, pulled inside its rectangle.
int outline(stt_xtr& x, int z, std::vector<xtr_point>& vertices)
{
    sort_sides(x, z);
    XSideList& sides = *x.sides;
    const std::vector<int> order = sorted_sides(x, z);
    if (order.empty())
        return kRefused;
    for (int s : order)
        sides[s].mark = 0;
    const xside& first = sides[order.front()];
    sides[order.front()].mark = 1;
    int64_t c = first.xb, d = first.y;
    vertices.assign(1, {c, d});
    const size_t wanted = 2 * order.size();
    while (vertices.size() < wanted - 1) {
        int below = -1, above = -1, count_below = 0;
        for (int s : order) {
            const xside& side = sides[s];
            if (side.mark || (side.xa != c && side.xb != c) || side.y == d)
                continue;
            if (side.y > d) {
                if (count_below++ == 0)
                    below = s;
            } else {
                above = s;
            }
        }
        const int chosen = count_below % 2 ? below : above;
        if (chosen < 0)
            return kRefused;
        xside& side = sides[chosen];
        side.mark = 1;
        const int64_t other = side.xa == c ? side.xb : side.xa;
        vertices.push_back({c, side.y});
        vertices.push_back({other, side.y});
        c = other, d = side.y;
    }
    vertices.push_back({first.xa, first.y});
    const xzone& zone = (*x.zones)[z];
    for (xtr_point& p : vertices) {
        if (p.x >= zone.x2)
            p.x = zone.x2 - 1;
        if (p.y >= zone.y2)
            p.y = zone.y2 - 1;
    }
    return kDone;
}

// Cuts every zone into rectangles of rows with the same span, lengthening the rectangle that ends
// just above a span of the same columns.
int divide(stt_xtr& x)
{
    XZoneList& rects = *x.rectangles;
    std::map<std::tuple<int, int, int>, std::set<int>> ending; // (x1, x2, y2) -> rectangles
    int guard = rects.slots();
    for (int r = rects.first; rects.live(r) && guard-- > 0; r = rects.next(r))
        ending[{rects[r].x1, rects[r].x2, rects[r].y2}].insert(r);
    for (int z : zone_list(x)) {
        if ((*x.zones)[z].x1 >= (*x.zones)[z].x2)
            return kRefused;
        sort_sides(x, z);
        bool full = false;
        for_spans(x, z, [&](int y, int c, int d) {
            auto found = ending.find({c, d, y});
            if (found != ending.end() && !found->second.empty()) {
                const int r = *found->second.begin();
                found->second.erase(found->second.begin());
                rects[r].y2 = int16_t(y + 1);
                ending[{c, d, y + 1}].insert(r);
                return;
            }
            const int r = rects.insert(-2);
            if (r < 0) {
                full = true;
                return;
            }
            rects[r] = xzone{int16_t(c), int16_t(d), int16_t(y), int16_t(y + 1)};
            ending[{c, d, y + 1}].insert(r);
        });
        if (full)
            return kRefused;
    }
    return kDone;
}

bool zone_of(const stt_xtr* x, int z) { return x && x->zones->live(z); }
bool rectangle_of(const stt_xtr* x, int r) { return x && x->rectangles->live(r); }

void write_rect(const xzone& r, uint16_t* x1, uint16_t* x2, uint16_t* y1, uint16_t* y2)
{
    *x1 = uint16_t(r.x1), *x2 = uint16_t(r.x2), *y1 = uint16_t(r.y1), *y2 = uint16_t(r.y2);
}

} // namespace

} // namespace prepro

using namespace prepro;

QUNE_EXPORT stt_xtr* xtr_init_mem(void* context, xtr_reader reader, xtr_writer writer, xtr_copier copier, int width,
                                  int height)
{
    if (!context || width < 0 || height < 0 || width >= kCoordinateLimit || height >= kCoordinateLimit)
        return nullptr;
    return guarded(static_cast<stt_xtr*>(nullptr), [&] {
        auto* x = new stt_xtr();
        x->context = context, x->reader = reader, x->writer = writer, x->copier = copier;
        x->width = uint16_t(width), x->height = uint16_t(height);
        x->zones = std::make_shared<XZoneList>();
        x->sides = std::make_shared<XSideList>();
        x->rectangles = std::make_shared<XZoneList>();
        return x;
    });
}

QUNE_EXPORT stt_xtr* xtr_init(void* context, xtr_reader reader, xtr_writer writer, xtr_copier copier, int width,
                              int height)
{
    return xtr_init_mem(context, reader, writer, copier, width, height);
}

QUNE_EXPORT int xtr_add_zone(stt_xtr* x)
{
    if (!x)
        return kRefused;
    const int z = x->zones->insert(-2);
    if (z >= 0)
        (*x->zones)[z] = xzone{};
    return z;
}

QUNE_EXPORT int xtr_add_side(stt_xtr* x, int z, unsigned y, unsigned xa, unsigned xb)
{
    if (!zone_of(x, z) || y >= unsigned(kCoordinateLimit) || xa >= unsigned(kCoordinateLimit) ||
        xb >= unsigned(kCoordinateLimit) || y > x->height || xa > x->width || xb > x->width)
        return kRefused;
    const int s = x->sides->insert(-2);
    if (s < 0)
        return kRefused;
    (*x->sides)[s] = xside{int16_t(xa), int16_t(xb), int16_t(y), 0, z, -1, -1};
    xzone& zone = (*x->zones)[z];
    if (zone.last_side >= 0) {
        (*x->sides)[zone.last_side].next = s;
        zone.x1 = std::min<int16_t>(zone.x1, int16_t(xa)), zone.x2 = std::max<int16_t>(zone.x2, int16_t(xb));
        zone.y1 = std::min<int16_t>(zone.y1, int16_t(y)), zone.y2 = std::max<int16_t>(zone.y2, int16_t(y));
    } else {
        zone.first_side = s;
        zone.x1 = int16_t(xa), zone.x2 = int16_t(xb), zone.y1 = zone.y2 = int16_t(y);
    }
    zone.last_side = s;
    ++zone.side_count;
    return kDone;
}

QUNE_EXPORT int xtr_get_zone_coord(stt_xtr* x, int z, uint16_t* x1, uint16_t* x2, uint16_t* y1, uint16_t* y2)
{
    if (!zone_of(x, z) || !x1 || !x2 || !y1 || !y2)
        return kRefused;
    write_rect((*x->zones)[z], x1, x2, y1, y2);
    return kDone;
}

QUNE_EXPORT int xtr_get_zones_coord(stt_xtr* x, uint16_t* x1, uint16_t* x2, uint16_t* y1, uint16_t* y2)
{
    if (!x || !x1 || !x2 || !y1 || !y2 || x->zones->count == 0)
        return kRefused;
    xzone u{kEmptyLow, 0, kEmptyLow, 0};
    for (int z : zone_list(*x)) {
        const xzone& r = (*x->zones)[z];
        u.x1 = std::min(u.x1, r.x1), u.x2 = std::max(u.x2, r.x2), u.y1 = std::min(u.y1, r.y1), u.y2 = std::max(u.y2, r.y2);
    }
    write_rect(u, x1, x2, y1, y2);
    return kDone;
}

// The zone's sides are sorted first, so that the checks see the rectangle the extraction covers.
QUNE_EXPORT int xtr_do_zone(stt_xtr* x, int z, void* out, unsigned ow, unsigned oh)
{
    if (!zone_of(x, z) || !x->reader || !x->writer)
        return kRefused;
    return guarded(kRefused, [&] {
        sort_sides(*x, z);
        const xzone& r = (*x->zones)[z];
        if (!output_holds(*x, r, ow, oh))
            return kRefused;
        return zone_one(*x, z, out, r.x1, r.y1, ow, oh);
    });
}

QUNE_EXPORT int xtr_do_zones(stt_xtr* x, void* out, unsigned ow, unsigned oh)
{
    if (!x || !x->reader || !x->writer || x->zones->count == 0)
        return kRefused;
    return guarded(kRefused, [&] {
        for (int z : zone_list(*x))
            sort_sides(*x, z);
        uint16_t x1, x2, y1, y2;
        xtr_get_zones_coord(x, &x1, &x2, &y1, &y2);
        const xzone u{int16_t(x1), int16_t(x2), int16_t(y1), int16_t(y2)};
        if (!output_holds(*x, u, ow, oh))
            return kRefused;
        for (int z : zone_list(*x))
            if (zone_one(*x, z, out, u.x1, u.y1, ow, oh) != kDone)
                return kRefused;
        return kDone;
    });
}

QUNE_EXPORT int xtr_copy_zone(stt_xtr* x, int z, void* out)
{
    if (!zone_of(x, z) || !x->copier)
        return kRefused;
    return guarded(kRefused, [&] {
        std::vector<xtr_point> vertices;
        if (outline(*x, z, vertices) != kDone)
            return kRefused;
        return x->copier(out, x->context, vertices.data(), unsigned(vertices.size())) < 0 ? kRefused : kDone;
    });
}

QUNE_EXPORT int xtr_div_rect(stt_xtr* x)
{
    if (!x)
        return kRefused;
    return guarded(kRefused, [&] { return divide(*x); });
}

QUNE_EXPORT int xtr_get_rzone_first(stt_xtr* x) { return x ? x->rectangles->first : -1; }

QUNE_EXPORT int xtr_get_rzone_next(stt_xtr* x, int r) { return rectangle_of(x, r) ? x->rectangles->next(r) : -1; }

QUNE_EXPORT int xtr_get_rzone_coord(stt_xtr* x, int r, uint16_t* x1, uint16_t* x2, uint16_t* y1, uint16_t* y2)
{
    if (!rectangle_of(x, r) || !x1 || !x2 || !y1 || !y2)
        return kRefused;
    write_rect((*x->rectangles)[r], x1, x2, y1, y2);
    return kDone;
}

QUNE_EXPORT int xtr_do_rzone(stt_xtr* x, int r, void* out, unsigned ow, unsigned oh)
{
    if (!rectangle_of(x, r) || !x->reader || !x->writer)
        return kRefused;
    const xzone& rect = (*x->rectangles)[r];
    if (!output_holds(*x, rect, ow, oh))
        return kRefused;
    for (int y = rect.y1; y < rect.y2; ++y)
        for (int px = rect.x1; px < rect.x2; ++px) {
            uint32_t value = 0;
            x->reader(x->context, uint16_t(y), uint16_t(px), &value);
            x->writer(out, uint16_t(y - rect.y1), uint16_t(px - rect.x1), value);
        }
    return kDone;
}

QUNE_EXPORT int xtr_copy_rzone(stt_xtr* x, int r, void* out)
{
    if (!rectangle_of(x, r) || !x->copier)
        return kRefused;
    const xzone& rect = (*x->rectangles)[r];
    const xtr_point v[4] = {{rect.x2, rect.y1}, {rect.x2, rect.y2}, {rect.x1, rect.y2}, {rect.x1, rect.y1}};
    return x->copier(out, x->context, v, 4) < 0 ? kRefused : kDone;
}

QUNE_EXPORT int xtr_exit(stt_xtr* x)
{
    if (!x)
        return kRefused;
    delete x;
    return kDone;
}
