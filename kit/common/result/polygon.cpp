#include "result/polygon.h"
#include "base/basic_exception.h"
#include "image/image.h"

#include <algorithm>

namespace common {

namespace {

// Runs share at least one column (both bounds included).
bool overlap(const ZoneRun& a, const ZoneRun& b)
{
    return (a.start >= b.start && a.start <= b.end) || (b.start >= a.start && b.start <= a.end);
}

// Half-open membership of the difference sweeps.
bool inside(const ZoneRun& r, int32_t g) { return r.start <= g && g < r.end; }

// A run that is not inside at `g` is passed once the sweep reaches its start; an empty run
// (start at or beyond its end) holds no column, so it must be passed on reaching its start too,
// or the sweep would stand still on it.
bool passed(const ZoneRun& r, int32_t g, bool in)
{
    return !in && (r.start < g || (r.start >= r.end && r.start <= g));
}

// Each step of the half-open sweeps passes a run or moves to the next run bound, so a step count
// above this means the sweep stopped progressing: refuse rather than loop.
void check_steps(size_t steps, size_t a, size_t b)
{
    if (steps > 4 * (a + b) + 16)
        throw KitError("zone run sweep did not progress");
}

Side make_side(int32_t x0, int32_t x1, int32_t y, int32_t type)
{
    // Columns given right to left describe the same columns.
    if (x0 > x1)
        std::swap(x0, x1);
    return Side{x0, x1, y, type};
}

int64_t width_of(const ZoneRuns& runs)
{
    int64_t w = 0;
    for (const ZoneRun& r : runs)
        w += int64_t(r.end) - r.start + 1;
    return w;
}

PolygonFromVekSides& as_sides(Polygon& p, const char* message)
{
    auto* s = dynamic_cast<PolygonFromVekSides*>(&p);
    if (!s)
        throw KitError(message);
    return *s;
}

constexpr const char* kMergeType = "failed dynamic_cast; other polygon to merge with should be of type PolygonFromVekSides";
constexpr const char* kRemoveType = "failed dynamic_cast; other polygon to remove with should be of type PolygonFromVekSides";
constexpr const char* kCompareType = "failed dynamic_cast; other polygon to compare with should be of type PolygonFromVekSides";
constexpr const char* kIntersectType = "failed dynamic_cast; other polygon should be of type PolygonFromVekSides";

} // namespace

PolygonFromVekSides::PolygonFromVekSides(Sides& sides, bool deduce)
{
    if (sides.empty())
        throw KitError("Sides of PolygonFromVekSides are empty");
    if (deduce) {
        deduce_sides_types(sides);
    } else {
        sides_.reserve(sides.size());
        for (const Side& s : sides)
            sides_.push_back(make_side(s.x_start, s.x_end, s.y, s.type));
    }
    sort_sides();
}

PolygonFromVekSides::PolygonFromVekSides(const BasicBox<double>& box)
{
    const double h = box.bottom() - box.top(), w = box.right() - box.left();
    if (!(h != 0) || !(w != 0))
        throw KitError("Invalid bounding box in PolygonFromVekSides parameter constructor");
    auto to_int = [](double v) -> int32_t {
        // Truncation toward zero, held inside the 32-bit range (NaN taken as 0).
        if (!(v == v))
            return 0;
        return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
    };
    const int32_t l = to_int(box.left()), r = to_int(box.right());
    sides_.push_back(make_side(l, r, to_int(box.top()), Side::top));
    sides_.push_back(make_side(l, r, to_int(box.bottom()), Side::bottom));
    sort_sides();
}

void PolygonFromVekSides::sort_sides() { std::stable_sort(sides_.begin(), sides_.end()); }

void PolygonFromVekSides::merge_zone_runs(const ZoneRuns& a, const ZoneRuns& b, ZoneRuns& out)
{
    auto ca = a.begin(), cb = b.begin();
    int32_t s = 0, e = 0;
    if (!a.empty() && !b.empty()) {
        s = std::min(ca->start, cb->start);
        while (ca != a.end() && cb != b.end()) {
            e = std::min(ca->end, cb->end);
            const bool ov = overlap(*ca, *cb);
            if (!ov)
                out.insert({s, e});
            if (ca->end < cb->end)
                ++ca;
            else
                ++cb;
            if (!ov) {
                if (ca == a.end())
                    break;
                if (cb != b.end())
                    s = std::min(ca->start, cb->start);
            }
        }
    }
    if (ca != a.end())
        finish_current_zone_run_and_add_the_rest({s, e}, ca, a.end(), out);
    if (cb != b.end())
        finish_current_zone_run_and_add_the_rest({s, e}, cb, b.end(), out);
}

void PolygonFromVekSides::finish_current_zone_run_and_add_the_rest(ZoneRun run, ZoneRuns::const_iterator cursor,
                                                                   ZoneRuns::const_iterator end, ZoneRuns& out)
{
    const bool none = run.end < 1 || run.start < 0 || run.start >= run.end;
    if (!none && cursor != end && overlap(*cursor, run)) {
        out.insert({std::min(run.start, cursor->start), std::max(run.end, cursor->end)});
        ++cursor;
    }
    for (; cursor != end; ++cursor)
        out.insert(*cursor);
}

void PolygonFromVekSides::subtract_zone_runs(const ZoneRuns& a, const ZoneRuns& b, ZoneRuns& out)
{
    auto ca = a.begin(), cb = b.begin();
    int32_t p = 0;
    bool in_a = false, in_b = false;
    if (!a.empty() && !b.empty()) {
        p = std::min(ca->start, cb->start);
        in_a = cb->start >= ca->start;
        in_b = ca->start >= cb->start;
    }
    for (size_t steps = 0; ca != a.end(); ++steps) {
        check_steps(steps, a.size(), b.size());
        if (cb == b.end()) {
            if (in_a) {
                out.insert({p, ca->end});
                ++ca;
            }
            for (; ca != a.end(); ++ca)
                out.insert(*ca);
            return;
        }
        const int32_t next_a = in_a ? ca->end : ca->start;
        const int32_t next_b = in_b ? cb->end : cb->start;
        const int32_t g = std::min(next_a, next_b);
        if (in_a && !in_b)
            out.insert({p, g});
        in_a = inside(*ca, g);
        in_b = inside(*cb, g);
        const bool pass_a = passed(*ca, g, in_a), pass_b = passed(*cb, g, in_b);
        if (pass_a)
            ++ca;
        if (pass_b)
            ++cb;
        p = g;
    }
}

void PolygonFromVekSides::finish_running_zone_and_add_rest_of_sides(int32_t position, int32_t y, bool in_run,
                                                                    ZoneRuns::const_iterator cursor,
                                                                    ZoneRuns::const_iterator end, int32_t type,
                                                                    Sides& out)
{
    if (in_run && cursor != end) {
        out.push_back({position, cursor->end, y, type});
        ++cursor;
    }
    for (; cursor != end; ++cursor)
        out.push_back({cursor->start, cursor->end, y, type});
}

void PolygonFromVekSides::recompute_sides_from_zone_runs(int32_t y, const ZoneRuns& above, const ZoneRuns& below,
                                                         Sides& out)
{
    auto co = above.begin(), cn = below.begin();
    int32_t p = 0;
    bool in_o = false, in_n = false;
    if (!above.empty() && !below.empty()) {
        p = std::min(co->start, cn->start);
        in_o = cn->start >= co->start;
        in_n = co->start >= cn->start;
    }
    if (above.empty()) {
        if (!below.empty())
            finish_running_zone_and_add_rest_of_sides(p, y, in_n, cn, below.end(), Side::top, out);
        return;
    }
    for (size_t steps = 0; cn != below.end(); ++steps) {
        check_steps(steps, above.size(), below.size());
        const int32_t next_o = in_o ? co->end : co->start;
        const int32_t next_n = in_n ? cn->end : cn->start;
        const int32_t g = std::min(next_o, next_n);
        if (in_o != in_n)
            out.push_back({p, g, y, in_o ? Side::bottom : Side::top});
        in_o = inside(*co, g);
        in_n = inside(*cn, g);
        const bool pass_o = passed(*co, g, in_o), pass_n = passed(*cn, g, in_n);
        if (pass_o)
            ++co;
        if (pass_n)
            ++cn;
        if (co == above.end()) {
            if (cn != below.end())
                finish_running_zone_and_add_rest_of_sides(g, y, in_n, cn, below.end(), Side::top, out);
            return;
        }
        p = g;
    }
    finish_running_zone_and_add_rest_of_sides(p, y, in_o, co, above.end(), Side::bottom, out);
}

void PolygonFromVekSides::add_side_to_zone_run(ZoneRuns& runs, const Side& side)
{
    ZoneRuns out;
    merge_zone_runs(runs, ZoneRuns{{side.x_start, side.x_end}}, out);
    runs.swap(out);
}

void PolygonFromVekSides::subtract_side_from_zone_run(ZoneRuns& runs, const Side& side)
{
    ZoneRuns out;
    subtract_zone_runs(runs, ZoneRuns{{side.x_start, side.x_end}}, out);
    runs.swap(out);
}

void PolygonFromVekSides::update_zone_runs(ZoneRuns& runs, Cursor& cursor, Cursor end)
{
    if (cursor == end)
        return;
    const int32_t y = cursor->y;
    for (; cursor != end && cursor->y == y; ++cursor) {
        if (cursor->type == Side::top)
            add_side_to_zone_run(runs, *cursor);
        else if (cursor->type == Side::bottom)
            subtract_side_from_zone_run(runs, *cursor);
    }
}

void PolygonFromVekSides::deduce_sides_types(Sides& sides)
{
    std::sort(sides.begin(), sides.end());
    std::set<int32_t> x;
    ZoneRuns above;
    Sides out;
    auto toggle = [&x](int32_t c) {
        if (!x.erase(c))
            x.insert(c);
    };
    for (auto row = sides.begin(); row != sides.end();) {
        const int32_t y = row->y;
        for (; row != sides.end() && row->y == y; ++row) {
            toggle(row->x_start);
            toggle(row->x_end);
        }
        // Columns pair up two by two; a last unpaired column (an outline left open) opens nothing.
        ZoneRuns below;
        for (auto it = x.begin(); it != x.end();) {
            const int32_t s = *it++;
            if (it == x.end())
                break;
            below.insert({s, *it++});
        }
        recompute_sides_from_zone_runs(y, above, below, out);
        above.swap(below);
    }
    sides_.swap(out);
}

void PolygonFromVekSides::sweep_sides(
    const PolygonFromVekSides& other, CombineRuns combine, Sides& out, Cursor& ct, Cursor& co) const
{
    ZoneRuns r_this, r_other, previous;
    ct = sides_.begin(), co = other.sides_.begin();
    while (ct != sides_.end() && co != other.sides_.end()) {
        const int32_t yt = ct->y, yo = co->y, y = std::min(yt, yo);
        if (yo >= yt)
            update_zone_runs(r_this, ct, sides_.end());
        if (yt >= yo)
            update_zone_runs(r_other, co, other.sides_.end());
        ZoneRuns current;
        combine(r_this, r_other, current);
        recompute_sides_from_zone_runs(y, previous, current, out);
        previous = std::move(current);
    }
}

void PolygonFromVekSides::compute_merged_sides(const PolygonFromVekSides& other, Sides& out) const
{
    Cursor ct, co;
    sweep_sides(other, merge_zone_runs, out, ct, co);
    out.insert(out.end(), ct, sides_.end());
    out.insert(out.end(), co, other.sides_.end());
}

void PolygonFromVekSides::compute_removed_sides(const PolygonFromVekSides& other, Sides& out) const
{
    Cursor ct, co;
    sweep_sides(other, subtract_zone_runs, out, ct, co);
    out.insert(out.end(), ct, sides_.end());
}

bool PolygonFromVekSides::same_sides(const PolygonFromVekSides& other) const
{
    return sides_.size() == other.sides_.size() &&
           std::equal(sides_.begin(), sides_.end(), other.sides_.begin(),
                      [](const Side& a, const Side& b) { return a.same_place(b); });
}

void PolygonFromVekSides::merge(Polygon& other)
{
    PolygonFromVekSides& o = as_sides(other, kMergeType);
    if (same_sides(o))
        return;
    Sides out;
    compute_merged_sides(o, out);
    std::stable_sort(out.begin(), out.end());
    sides_.swap(out);
}

std::shared_ptr<Polygon> PolygonFromVekSides::merge_copy(Polygon& other)
{
    auto copy = std::make_shared<PolygonFromVekSides>(*this);
    copy->merge(other);
    return copy;
}

void PolygonFromVekSides::remove(Polygon& other)
{
    PolygonFromVekSides& o = as_sides(other, kRemoveType);
    Sides out;
    compute_removed_sides(o, out);
    std::stable_sort(out.begin(), out.end());
    sides_.swap(out);
}

std::shared_ptr<Polygon> PolygonFromVekSides::remove_copy(Polygon& other)
{
    auto copy = std::make_shared<PolygonFromVekSides>(*this);
    copy->remove(other);
    return copy;
}

double PolygonFromVekSides::compare(Polygon& other)
{
    PolygonFromVekSides& o = as_sides(other, kCompareType);
    PolygonFromVekSides a(*this), b(o);
    a.remove(o);
    b.remove(*this);
    return a.compute_area() + b.compute_area();
}

double PolygonFromVekSides::compare(Polygon& other, BasicImage& image)
{
    PolygonFromVekSides& o = as_sides(other, kCompareType);
    PolygonFromVekSides a(*this), b(o);
    a.remove(o);
    b.remove(*this);
    const double d = a.compute_area() + b.compute_area();
    if (d > 0) {
        if (!a.sides_.empty())
            a.draw_filled_on_image(image, 0xFF0000);
        if (!b.sides_.empty())
            b.draw_filled_on_image(image, 0x0000FF);
    }
    return d;
}

// Counts the pixels of the region: on a row that carries sides, the columns inside just above
// or just below it (the row belongs to both bands, as its painting shows); between such rows,
// the band's width. A band left empty adds nothing, so parts lying one above the other count
// only their own rows.
double PolygonFromVekSides::compute_area()
{
    ZoneRuns runs;
    double area = 0;
    int32_t y_prev = 0;
    bool first = true;
    for (Cursor c = sides_.begin(); c != sides_.end();) {
        const int32_t y = c->y;
        if (!first)
            area += double(int64_t(y) - y_prev - 1) * double(width_of(runs));
        ZoneRuns before = runs;
        update_zone_runs(runs, c, sides_.end());
        // The sides of the row are painted on it too.
        ZoneRuns row = before;
        for (Cursor s = c - 1;; --s) {
            if (s->y != y)
                break;
            ZoneRuns next;
            merge_zone_runs(row, ZoneRuns{{s->x_start, s->x_end}}, next);
            row.swap(next);
            if (s == sides_.begin())
                break;
        }
        ZoneRuns all;
        merge_zone_runs(row, runs, all);
        area += double(width_of(all));
        y_prev = y;
        first = false;
    }
    return area;
}

BasicBox<double> PolygonFromVekSides::bounding_box()
{
    if (sides_.empty())
        return BasicBox<double>(0, 0, 0, 0);
    int32_t l = sides_.front().x_start, r = sides_.front().x_end;
    for (const Side& s : sides_) {
        l = std::min(l, s.x_start);
        r = std::max(r, s.x_end);
    }
    return BasicBox<double>(r, sides_.back().y, l, sides_.front().y);
}

template <class Paint>
void PolygonFromVekSides::walk_rows(BasicImage& image, RGBColors color, Paint paint_runs)
{
    if (sides_.empty())
        return;
    const int32_t w = image.width(), h = image.height();
    auto put = [&](int64_t x, int64_t y) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            image.set_pixel(int(x), int(y), color);
    };
    auto span = [&](int64_t x0, int64_t x1, int64_t y) {
        for (int64_t x = std::max<int64_t>(x0, 0); x <= std::min<int64_t>(x1, w - 1); ++x)
            put(x, y);
    };
    const BasicBox<double> box = bounding_box();
    const int64_t last = std::min<int64_t>(int64_t(box.bottom()), int64_t(h) - 1);
    ZoneRuns runs;
    Cursor c = sides_.begin();
    // Rows above the image only change the runs.
    while (c != sides_.end() && c->y < 0)
        update_zone_runs(runs, c, sides_.end());
    for (int64_t y = std::max<int64_t>(int64_t(box.top()), 0); y <= last; ++y) {
        if (c != sides_.end() && c->y == y) {
            for (Cursor s = c; s != sides_.end() && s->y == y; ++s)
                span(s->x_start, s->x_end, y);
            update_zone_runs(runs, c, sides_.end());
        }
        paint_runs(runs, y, put, span);
    }
}

void PolygonFromVekSides::draw_on_image(BasicImage& image, RGBColors color)
{
    const int64_t w = image.width();
    walk_rows(image, color, [w](const ZoneRuns& runs, int64_t y, auto& put, auto&) {
        for (const ZoneRun& r : runs) {
            if (r.start >= 0 && r.start < w) {
                put(r.start, y);
                put(std::min<int64_t>(r.end, w - 1), y);
            }
        }
    });
}

void PolygonFromVekSides::draw_filled_on_image(BasicImage& image, RGBColors color)
{
    walk_rows(image, color, [](const ZoneRuns& runs, int64_t y, auto&, auto& span) {
        for (const ZoneRun& r : runs)
            span(r.start, r.end, y);
    });
}

bool PolygonFromVekSides::intersects(Polygon& other)
{
    as_sides(other, kIntersectType);
    return compute_area() > remove_copy(other)->compute_area();
}

} // namespace common
