// Features linked to their neighbours along the same bars, and the closed rectangles
// (boxes) the links form.
#include "zone.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace qbc {
namespace {

struct Triple {
    int32_t coord, line, serial;
    bool operator<(const Triple& o) const
    {
        if (coord != o.coord)
            return coord < o.coord;
        if (line != o.line)
            return line < o.line;
        return serial < o.serial;
    }
};

constexpr int kMaxVertices = 64;

using BoxCallback = int32_t (*)(void*, int32_t, int32_t, int32_t, int32_t, int32_t);

} // namespace

void link_features(dtct_handle* ctx, ZoneWork& w)
{
    FeatureList& fl = w.features;
    const int n = fl.size();
    std::vector<Triple> t;
    for (int i = 0; i < n;) {
        int j = i;
        while (j < n && fl[j].hbar == fl[i].hbar)
            ++j;
        t.clear();
        for (int k = i; k < j; ++k)
            t.push_back({fl[k].col, w.vbars.size() > fl[k].vbar ? w.vbars[fl[k].vbar].first_line : 0, k});
        if (t.size() >= 2) {
            std::sort(t.begin(), t.end());
            for (const Triple& x : t)
                log(ctx, 5, "Position %d, xing col %d, xing # %d\n", x.coord, x.line, x.serial);
            for (size_t k = 1; k < t.size(); ++k) {
                fl[t[k - 1].serial].right = uint16_t(t[k].serial);
                fl[t[k].serial].left = uint16_t(t[k - 1].serial);
            }
        }
        i = j;
    }
    std::vector<int> refs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        refs[size_t(i)] = i;
    std::sort(refs.begin(), refs.end(), [&](int a, int b) {
        if (fl[a].vbar != fl[b].vbar)
            return fl[a].vbar < fl[b].vbar;
        if (fl[a].hbar != fl[b].hbar)
            return fl[a].hbar < fl[b].hbar;
        return a < b;
    });
    for (int i = 0; i < n; ++i)
        log(ctx, 5, "Position %d, feature serial # %d\n", i, refs[size_t(i)]);
    for (int i = 0; i < n;) {
        int j = i;
        while (j < n && fl[refs[size_t(j)]].vbar == fl[refs[size_t(i)]].vbar)
            ++j;
        t.clear();
        for (int k = i; k < j; ++k) {
            const Feature& f = fl[refs[size_t(k)]];
            t.push_back({f.row, w.hbars.size() > f.hbar ? w.hbars[f.hbar].first_line : 0, refs[size_t(k)]});
        }
        if (t.size() >= 2) {
            std::sort(t.begin(), t.end());
            for (const Triple& x : t)
                log(ctx, 5, "Position %d, xing col %d, xing # %d\n", x.coord, x.line, x.serial);
            for (size_t k = 1; k < t.size(); ++k) {
                fl[t[k - 1].serial].bottom = uint16_t(t[k].serial);
                fl[t[k].serial].top = uint16_t(t[k - 1].serial);
            }
        }
        i = j;
    }
}

std::array<int, 3> corner_positions(const BoxRecord& box, const uint16_t* vertices, int count)
{
    std::array<int, 3> at{};
    for (int k = 0; k < count; ++k) {
        const int v = vertices[k];
        if (v == box.corner1)
            at[0] = k;
        if (v == box.corner2)
            at[1] = k;
        if (v == box.corner3)
            at[2] = k;
    }
    return at;
}

int follow_constrained(FeatureList& fl, int start, uint16_t* vertices, BoxRecord* box)
{
    const int n = fl.size();
    if (start < 0 || start >= n)
        return 0;
    // A chain of links from a feature; bounded by the feature count against link cycles.
    auto chain = [&](int from, uint16_t Feature::*link) {
        std::vector<int> c{from};
        for (int cur = from; fl[cur].*link != kNoBar && fl[cur].*link < n && int(c.size()) <= n;) {
            cur = fl[cur].*link;
            c.push_back(cur);
        }
        return c;
    };
    const std::vector<int> r = chain(start, &Feature::right);
    if (r.size() < 2)
        return 0;
    for (size_t j = r.size() - 1; j >= 1; --j) {
        const std::vector<int> d = chain(r[j], &Feature::bottom);
        for (size_t k = d.size() - 1; k >= 1; --k) {
            const std::vector<int> l = chain(d[k], &Feature::left);
            for (size_t x = l.size() - 1; x >= 1; --x) {
                std::vector<int> up = chain(l[x], &Feature::top);
                const auto hit = std::find(up.begin() + 1, up.end(), start);
                if (hit == up.end())
                    continue;
                std::vector<int> vs;
                vs.insert(vs.end(), r.begin(), r.begin() + long(j) + 1);
                vs.insert(vs.end(), d.begin() + 1, d.begin() + long(k) + 1);
                vs.insert(vs.end(), l.begin() + 1, l.begin() + long(x) + 1);
                vs.insert(vs.end(), up.begin() + 1, hit); // back to the start, which is not repeated
                if (int(vs.size()) > kMaxVertices)
                    return 0; // a polygon beyond the vertex list is not reported
                int64_t area = 0;
                BoxRecord b{32767, 32767, -32768, -32768, 0, start, r[j], d[k], l[x]};
                for (size_t i = 0; i < vs.size(); ++i) {
                    const Feature& p = fl[vs[i]];
                    const Feature& q = fl[vs[(i + 1) % vs.size()]];
                    area += (p.row + q.row) * (p.col - q.col) / 2;
                    b.min_col = std::min<int>(b.min_col, p.col), b.max_col = std::max<int>(b.max_col, p.col);
                    b.min_row = std::min<int>(b.min_row, p.row), b.max_row = std::max<int>(b.max_row, p.row);
                }
                b.area = int32_t(area);
                for (size_t i = 0; i < vs.size(); ++i)
                    vertices[i] = uint16_t(vs[i]);
                vertices[vs.size()] = kNoBar;
                if (box)
                    *box = b;
                return int(vs.size());
            }
        }
    }
    return 0;
}

std::vector<BoxRecord> traced_boxes(dtct_handle* ctx, ZoneWork& w, int min_width)
{
    std::vector<BoxRecord> boxes;
    std::array<uint16_t, kMaxVertices + 1> vertices{};
    for (int s = 0; s < w.features.size(); ++s) {
        BoxRecord b{};
        const int nv = follow_constrained(w.features, s, vertices.data(), &b);
        if (nv <= 0 || b.area < 0)
            continue;
        const int width = b.area / std::max(std::max(b.max_row - b.min_row, 1), b.max_col - b.min_col);
        log(ctx, 5, "Found %d vertices, area %ld, width %d\n", nv, long(b.area), width);
        if (width > min_width)
            boxes.push_back(b);
    }
    std::sort(boxes.begin(), boxes.end(), [](const BoxRecord& a, const BoxRecord& b) {
        const int ka[4] = {a.min_col, a.min_row, a.max_col, a.max_row};
        const int kb[4] = {b.min_col, b.min_row, b.max_col, b.max_row};
        return sort_lr_td(ka, kb) < 0;
    });
    return boxes;
}

void report_boxes(dtct_handle* ctx, ZoneWork& w)
{
    const std::vector<BoxRecord> boxes = traced_boxes(ctx, w, std::numeric_limits<int>::min());
    std::array<uint16_t, kMaxVertices + 1> vertices{};
    auto cb = reinterpret_cast<BoxCallback>(ctx->options[14]);
    void* user = reinterpret_cast<void*>(ctx->options[15]);
    if (cb) {
        cb(user, -1, -1, int32_t(boxes.size()), 0, 0);
        for (size_t i = 0; i < boxes.size(); ++i) {
            const BoxRecord& b = boxes[i];
            const int nv = follow_constrained(w.features, b.start, vertices.data(), nullptr);
            // Outer edges from the runs of each side's bars inside the box.
            int top = 32767, bottom = -32768, left = 32767, right = -32768;
            auto side = [&](int from_vertex, int to_vertex, bool horizontal, bool smallest, int& edge) {
                for (int k = from_vertex; k <= to_vertex && k < nv; ++k) {
                    const Feature& f = w.features[vertices[size_t(k)]];
                    const int bar = horizontal ? f.hbar : f.vbar;
                    const BarStore& bs = horizontal ? w.hbars : w.vbars;
                    const std::vector<RunRecord>& rs = horizontal ? w.hruns : w.vruns;
                    if (bar >= bs.size())
                        continue;
                    const BarRecord& br = bs[bar];
                    const int lo = horizontal ? b.min_col : b.min_row, hi = horizontal ? b.max_col : b.max_row;
                    for (int ri = br.first_run; ri <= br.last_run; ++ri) {
                        const RunRecord& r = rs[size_t(ri)];
                        if (r.bar != bar || r.end < lo || r.start > hi)
                            continue;
                        edge = smallest ? std::min<int>(edge, r.line) : std::max<int>(edge, r.line);
                    }
                }
            };
            // vertex order: right walk to corner 1, down to corner 2, left to corner 3, up
            const auto [c1, c2, c3] = corner_positions(b, vertices.data(), nv);
            side(0, c1, true, true, top);
            side(c1, c2, false, false, right);
            side(c2, c3, true, false, bottom);
            side(c3, nv - 1, false, true, left);
            side(0, 0, false, true, left);
            cb(user, int32_t(i), left + w.left, right + w.left, top, bottom);
        }
    }
    log(ctx, 5, "Found %d boxes\n", int(boxes.size()));
}

} // namespace qbc
