// Windows: the inner outline of every closed rectangle of linked features whose shorter side
// is wide enough, each side as a staircase of level segments, reported through the window
// callback (options 9 and 10).
#include "windows.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace qbc {
namespace {

using WindowCallback = int32_t (*)(void*, int32_t, int32_t, int32_t, int32_t, int32_t);

constexpr int kMaxVertices = 64;
constexpr int kMaxSegments = 64;
constexpr int kMinWindowWidth = 24;

// Sides in report order and their callback numbers.
enum Side { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };
constexpr int kSideCode[4] = {1, 0, 3, 2};

} // namespace

std::vector<WindowSegment> window_staircase(const std::vector<int16_t>& profile, int first_index, int d)
{
    std::vector<WindowSegment> segs;
    if (profile.empty())
        return segs;
    int level = profile[0] + 3 * d;
    WindowSegment cur{level, first_index, first_index};
    for (size_t i = 1; i < profile.size(); ++i) {
        const int v = profile[i];
        const int e = (level - v) * d;
        const int index = first_index + int(i);
        if (e >= 3 && e <= 5) {
            cur.last = index;
            continue;
        }
        if (int(segs.size()) < kMaxSegments)
            segs.push_back(cur);
        level = e < 3 ? v + 5 * d : v + 3 * d;
        cur = {level, index, index};
    }
    if (int(segs.size()) < kMaxSegments)
        segs.push_back(cur);
    return segs;
}

void window_corners(std::array<std::vector<WindowSegment>, 4>& sides, std::array<int, 4>& first,
                    std::array<int, 4>& last)
{
    for (int s = 0; s < 4; ++s)
        first[size_t(s)] = 0, last[size_t(s)] = int(sides[size_t(s)].size()) - 1;
    auto meet = [](const WindowSegment& a, const WindowSegment& b) {
        return a.level >= b.first && a.level <= b.last && b.level >= a.first && b.level <= a.last;
    };
    auto& top = sides[kTop];
    auto& right = sides[kRight];
    auto& bottom = sides[kBottom];
    auto& left = sides[kLeft];
    const int nt = int(top.size()), nr = int(right.size()), nb = int(bottom.size()), nl = int(left.size());
    // top and left: first top segment meeting a left one, both from the start
    [&] {
        for (int t = 0; t < nt; ++t)
            for (int l = 0; l < nl; ++l)
                if (meet(top[size_t(t)], left[size_t(l)])) {
                    top[size_t(t)].first = left[size_t(l)].level, left[size_t(l)].first = top[size_t(t)].level;
                    first[kTop] = t, first[kLeft] = l;
                    return;
                }
    }();
    // top and right: last top segment (from the end) meeting a right one (from the start)
    [&] {
        for (int t = nt - 1; t >= 0; --t)
            for (int r = 0; r < nr; ++r)
                if (meet(top[size_t(t)], right[size_t(r)])) {
                    top[size_t(t)].last = right[size_t(r)].level, right[size_t(r)].first = top[size_t(t)].level;
                    last[kTop] = t, first[kRight] = r;
                    return;
                }
    }();
    // bottom and right: both from the end
    [&] {
        for (int b = nb - 1; b >= 0; --b)
            for (int r = nr - 1; r >= 0; --r)
                if (meet(bottom[size_t(b)], right[size_t(r)])) {
                    bottom[size_t(b)].last = right[size_t(r)].level, right[size_t(r)].last = bottom[size_t(b)].level;
                    last[kBottom] = b, last[kRight] = r;
                    return;
                }
    }();
    // bottom and left: first bottom segment (from the start) meeting a left one (from the end)
    [&] {
        for (int b = 0; b < nb; ++b)
            for (int l = nl - 1; l >= 0; --l)
                if (meet(bottom[size_t(b)], left[size_t(l)])) {
                    bottom[size_t(b)].first = left[size_t(l)].level, left[size_t(l)].last = bottom[size_t(b)].level;
                    first[kBottom] = b, last[kLeft] = l;
                    return;
                }
    }();
}

void window_drop_points(std::array<std::vector<WindowSegment>, 4>& sides, std::array<int, 4>& first,
                        std::array<int, 4>& last)
{
    // The corner segment of the neighbouring side that takes this side's first or last level,
    // and which of its ends holds it.
    struct Corner {
        int side;
        bool at_first_of_neighbour; // the neighbour's first (true) or last (false) segment in use
        bool field_first;           // the neighbour's first index (true) or last index (false)
    };
    const Corner at_first[4] = {{kLeft, true, true}, {kTop, false, false}, {kLeft, false, false}, {kTop, true, true}};
    const Corner at_last[4] = {{kRight, true, true}, {kBottom, false, false}, {kRight, false, false}, {kBottom, true, true}};
    auto set_neighbour = [&](const Corner& c, int level) {
        auto& segs = sides[size_t(c.side)];
        const int k = c.at_first_of_neighbour ? first[size_t(c.side)] : last[size_t(c.side)];
        if (k < 0 || k >= int(segs.size()))
            return;
        (c.field_first ? segs[size_t(k)].first : segs[size_t(k)].last) = level;
    };
    for (int s = 0; s < 4; ++s) {
        auto& segs = sides[size_t(s)];
        int& a = first[size_t(s)];
        int& b = last[size_t(s)];
        if (a < 0 || b < a)
            continue;
        if (a < b && segs[size_t(a)].first == segs[size_t(a)].last) {
            segs[size_t(a) + 1].first = segs[size_t(a)].first;
            ++a;
            set_neighbour(at_first[s], segs[size_t(a)].level);
        }
        if (b > a && segs[size_t(b)].first == segs[size_t(b)].last) {
            segs[size_t(b) - 1].last = segs[size_t(b)].first;
            --b;
            set_neighbour(at_last[s], segs[size_t(b)].level);
        }
        // middle segments of a single index are removed
        std::vector<WindowSegment> kept;
        int na = a, nb = b;
        for (int k = 0; k < int(segs.size()); ++k) {
            if (k == a)
                na = int(kept.size());
            if (k == b)
                nb = int(kept.size());
            if (k <= a || k >= b || segs[size_t(k)].first != segs[size_t(k)].last)
                kept.push_back(segs[size_t(k)]);
        }
        segs.swap(kept);
        a = na, b = nb;
    }
}

void report_windows(dtct_handle* ctx, ZoneWork& w)
{
    const std::vector<BoxRecord> windows = traced_boxes(ctx, w, kMinWindowWidth);
    std::array<uint16_t, kMaxVertices + 1> vertices{};
    // Rows: a window not to the right of the one before starts a new row.
    int rows = 0, per_row = 0, in_row = 0, prev_centre = 0;
    for (size_t i = 0; i < windows.size(); ++i) {
        const int centre = windows[i].min_col + windows[i].max_col;
        if (i == 0 || centre <= prev_centre)
            ++rows, in_row = 0;
        per_row = std::max(per_row, ++in_row);
        prev_centre = centre;
    }
    auto cb = reinterpret_cast<WindowCallback>(ctx->options[9]);
    void* user = reinterpret_cast<void*>(ctx->options[10]);
    if (cb) {
        cb(user, -1, -1, int32_t(windows.size()), per_row, rows);
        for (size_t i = 0; i < windows.size(); ++i) {
            const BoxRecord& b = windows[i];
            const int nv = follow_constrained(w.features, b.start, vertices.data(), nullptr);
            const auto [c1, c2, c3] = corner_positions(b, vertices.data(), nv);
            // Inner edge of a side, per column (top, bottom) or row (right, left), from the
            // runs of the side's bars that cross the window.
            auto profile = [&](int from_vertex, int to_vertex, bool horizontal, bool largest, bool with_first) {
                const int lo = horizontal ? b.min_col : b.min_row, hi = horizontal ? b.max_col : b.max_row;
                std::vector<int16_t> p(size_t(std::max(hi - lo + 1, 0)), int16_t(largest ? 0 : 32767));
                auto take = [&](int k) {
                    const Feature& f = w.features[vertices[size_t(k)]];
                    const int bar = horizontal ? f.hbar : f.vbar;
                    const BarStore& bs = horizontal ? w.hbars : w.vbars;
                    const std::vector<RunRecord>& rs = horizontal ? w.hruns : w.vruns;
                    if (bar >= bs.size())
                        return;
                    const BarRecord& br = bs[bar];
                    for (int ri = std::max(br.first_run, 0); ri <= br.last_run && size_t(ri) < rs.size(); ++ri) {
                        const RunRecord& r = rs[size_t(ri)];
                        if (r.bar != bar || r.end < lo || r.start > hi)
                            continue;
                        for (int x = std::max<int>(r.start, lo); x <= std::min<int>(r.end, hi); ++x) {
                            int16_t& v = p[size_t(x - lo)];
                            v = largest ? std::max(v, r.line) : std::min(v, r.line);
                        }
                    }
                };
                for (int k = from_vertex; k <= to_vertex && k < nv; ++k)
                    take(k);
                if (with_first)
                    take(0);
                return std::make_pair(p, lo);
            };
            const auto [top, top_lo] = profile(0, c1, true, true, false);
            const auto [right, right_lo] = profile(c1, c2, false, false, false);
            const auto [bottom, bottom_lo] = profile(c2, c3, true, false, false);
            const auto [left, left_lo] = profile(c3, nv - 1, false, true, true);
            std::array<std::vector<WindowSegment>, 4> sides = {
                window_staircase(top, top_lo, 1), window_staircase(right, right_lo, -1),
                window_staircase(bottom, bottom_lo, -1), window_staircase(left, left_lo, 1)};
            std::array<int, 4> first{}, last{};
            window_corners(sides, first, last);
            window_drop_points(sides, first, last);
            for (int s = 0; s < 4; ++s)
                for (int k = first[size_t(s)]; k <= last[size_t(s)] && k < int(sides[size_t(s)].size()); ++k) {
                    const WindowSegment& g = sides[size_t(s)][size_t(k)];
                    if (s == kTop || s == kBottom)
                        cb(user, int32_t(i), kSideCode[s], g.level, g.first + w.left, g.last + w.left);
                    else
                        cb(user, int32_t(i), kSideCode[s], g.level + w.left, g.first, g.last);
                }
        }
    }
    log(ctx, 5, "Found %d windows\n", int(windows.size()));
}

} // namespace qbc
