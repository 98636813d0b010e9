// The row scan of zone outlines and the measures built on it.
#include "zones.h"

#include "gr_internal.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

constexpr int CANCELLED = 32767;

// Adds the spans of a row's sides to the boundary list and cancels equal neighbours, leaving
// the exclusive-or of all spans met so far.
void merge(std::vector<int>& b, int& n)
{
    const int live = 2 * n;
    std::sort(b.begin(), b.begin() + live);
    for (int i = 0; i + 1 < live;) {
        if (b[size_t(i)] == b[size_t(i) + 1] && b[size_t(i)] != CANCELLED) {
            b[size_t(i)] = b[size_t(i) + 1] = CANCELLED;
            --n;
            i += 2;
        } else {
            ++i;
        }
    }
    std::sort(b.begin(), b.begin() + live);
    b.resize(size_t(2 * n));
}

class RowScan {
public:
    // Throws std::bad_alloc.
    RowScan(const stt_zone& z, const SideList& sides) : sides_(sides)
    {
        int guard = sides.slots();
        for (int s = z.first_side; sides.live(s) && guard-- > 0; s = sides[s].next_in_zone)
            order_.push_back(s);
        std::sort(order_.begin(), order_.end(), [&](int a, int c) {
            const stt_side &p = sides[a], &q = sides[c];
            const int pm = std::min(p.x0, p.x1), qm = std::min(q.x0, q.x1);
            if (p.y != q.y)
                return p.y < q.y;
            if (pm != qm)
                return pm < qm;
            return a < c;
        });
        b_.reserve(32);
    }

    // Applies the sides of row y; the appended ones are listed in `added` when given.
    void advance(int y, std::vector<int>* added = nullptr)
    {
        if (added)
            added->clear();
        bool any = false;
        // A side above the first scanned row (an outline whose rectangle was trimmed) still
        // counts: it is applied on the first row rather than blocking the cursor for good.
        while (cursor_ < order_.size() && sides_[order_[cursor_]].y <= y) {
            const stt_side& s = sides_[order_[cursor_]];
            b_.push_back(std::min<int>(s.x0, s.x1));
            b_.push_back(std::max<int>(s.x0, s.x1));
            ++n_;
            if (added)
                added->push_back(order_[cursor_]);
            ++cursor_;
            any = true;
        }
        if (any)
            merge(b_, n_);
    }

    int count() const { return n_; }
    int lo(int k) const { return b_[size_t(2 * k)]; }
    int hi(int k) const { return b_[size_t(2 * k + 1)]; }
    // Sides not yet applied whose row is y.
    std::vector<int> pending(int y) const
    {
        std::vector<int> r;
        for (size_t i = cursor_; i < order_.size() && sides_[order_[i]].y == y; ++i)
            r.push_back(order_[i]);
        return r;
    }

private:
    const SideList& sides_;
    std::vector<int> order_;
    size_t cursor_ = 0;
    std::vector<int> b_;
    int n_ = 0;
};

inline int clip(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool black_over(const uint8_t* row, int bpl, int a, int b)
{
    a = clip(a, 0, 8 * bpl), b = clip(b, 0, 8 * bpl);
    return gr::count_black(row, a, b) == b - a;
}

} // namespace

int vek_gr_reduction(const stt_param* param)
{
    return param && param->settings && param->settings->fixed4 > 0 ? param->settings->fixed4 : 4;
}

int vek_gr_fill_one(VekError* e, const stt_param* param, const stt_zone* zone, const SideList& sides, uint8_t* mask,
                    int mask_rows, int mask_bpl)
{
    if (!zone || !mask || mask_bpl <= 0)
        return -1;
    const int R = vek_gr_reduction(param);
    try {
        RowScan scan(*zone, sides);
        const int end = zone->rect.y1 - zone->rect.y1 % R;
        for (int y = zone->rect.y0; y < end; ++y) {
            scan.advance(y);
            if (y < 0 || (mask_rows > 0 && y / R >= mask_rows))
                continue;
            uint8_t* row = mask + size_t(y / R) * mask_bpl;
            for (int k = 0; k < scan.count(); ++k) {
                const int a = std::max(0, scan.lo(k) / R), b = std::min((scan.hi(k) + R - 1) / R, 8 * mask_bpl);
                gr::fill_span(row, a, b, true);
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
}

int vek_gr_fill_one_rect(VekError*, const stt_param* param, int x0, int x1, int y0, int y1, uint8_t* mask, int mask_rows,
                         int mask_bpl)
{
    if (!mask || mask_bpl <= 0)
        return 0;
    const int R = vek_gr_reduction(param);
    const int a = std::max(0, x0 / R), b = std::min(8 * mask_bpl, (x1 + R - 1) / R);
    const int end = R * std::min(mask_rows, (y1 + R - 1) / R);
    for (int y = std::max(0, y0); y < end; ++y)
        gr::fill_span(mask + size_t(y / R) * mask_bpl, a, b, true);
    return 0;
}

int vek_gr_area(VekError* e, const stt_zone* zone, const SideList& sides, int* area)
{
    if (!zone || !area)
        return -1;
    *area = 0;
    if (zone->nb_sides == 2) {
        *area = (zone->rect.y1 - zone->rect.y0) * (zone->rect.x1 - zone->rect.x0);
        return 0;
    }
    try {
        RowScan scan(*zone, sides);
        int total = 0;
        for (int y = zone->rect.y0; y < zone->rect.y1; ++y) {
            scan.advance(y);
            for (int k = 0; k < scan.count(); ++k)
                total += scan.hi(k) - scan.lo(k);
        }
        *area = total;
        return 0;
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
}

int vek_gr_area_black(VekError* e, const uint8_t* page, int bpl, int rows, const stt_zone* zone,
                      const SideList& sides, int* extent, int* black, int* framed)
{
    if (!zone || !extent || !black || !framed)
        return -1;
    *extent = 0, *black = 0, *framed = 1;
    if (zone->rect.y0 == zone->rect.y1)
        return -1;
    if (!page || bpl <= 0 || rows < 0)
        return -1;
    try {
        RowScan scan(*zone, sides);
        std::vector<int> added;
        const int W = 8 * bpl;
        for (int y = zone->rect.y0; y < zone->rect.y1; ++y) {
            scan.advance(y, &added);
            if (y < 0)
                continue;
            if (y >= rows) {
                // Below the page nothing is black, so an outline reaching there is not drawn.
                *framed = 0;
                break;
            }
            const uint8_t* row = page + size_t(y) * bpl;
            if (*framed) {
                for (int s : added)
                    if (!black_over(row, bpl, std::min(sides[s].x0, sides[s].x1), std::max(sides[s].x0, sides[s].x1)))
                        *framed = 0;
                if (*framed && scan.count() > 0) {
                    const int f = scan.lo(0), l = scan.hi(scan.count() - 1) - 1;
                    if (f < 0 || f >= W || l < 0 || l >= W || !gr::pixel(row, f) || !gr::pixel(row, l))
                        *framed = 0;
                }
            }
            for (int k = 0; k < scan.count(); ++k) {
                const int a = clip(scan.lo(k), 0, W), b = clip(scan.hi(k), 0, W);
                *black += gr::count_black(row, a, b);
                const int f = gr::first_black(row, a, b);
                if (f >= 0)
                    *extent += gr::last_black(row, a, b) + 1 - f;
            }
        }
        if (*framed && zone->rect.y1 - 1 >= 0 && zone->rect.y1 - 1 < rows) {
            const uint8_t* row = page + size_t(zone->rect.y1 - 1) * bpl;
            for (int s : scan.pending(zone->rect.y1))
                if (!black_over(row, bpl, std::min(sides[s].x0, sides[s].x1), std::max(sides[s].x0, sides[s].x1)))
                    *framed = 0;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
}

int vek_gr_area_speckle(VekError* e, const uint8_t* page, const uint8_t* cleaned, int bpl, int rows,
                        const stt_zone* zone, const SideList& sides, int* extent, int* speckle)
{
    if (!zone || !extent || !speckle)
        return -1;
    *extent = 0, *speckle = 0;
    if (!page || !cleaned || bpl <= 0 || rows < 0)
        return -1;
    try {
        RowScan scan(*zone, sides);
        std::vector<uint8_t> diff(static_cast<size_t>(bpl));
        const int W = 8 * bpl;
        const int end = std::min<int>(zone->rect.y1, rows);
        for (int y = zone->rect.y0; y < end; ++y) {
            scan.advance(y);
            if (y < 0)
                continue;
            const uint8_t* row = page + size_t(y) * bpl;
            const uint8_t* clean = cleaned + size_t(y) * bpl;
            for (int k = 0; k < bpl; ++k)
                diff[size_t(k)] = uint8_t(row[k] & ~clean[k]);
            for (int k = 0; k < scan.count(); ++k) {
                const int a = clip(scan.lo(k), 0, W), b = clip(scan.hi(k), 0, W);
                const int f = gr::first_black(row, a, b);
                if (f >= 0)
                    *extent += gr::last_black(row, a, b) + 1 - f;
                *speckle += gr::count_black(diff.data(), a, b);
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
}

int vek_gr_npixels(VekError* e, const stt_param*, int zone, const ZoneList& zones, const SideList& sides,
                   const uint8_t* bitmap, int H, int W, int bpl, int rotation, bool inverted)
{
    const stt_zone* z = zones.get(zone);
    if (!z || !bitmap)
        return -1;
    if (rotation < 0 || rotation > 3)
        return 0;
    try {
        RowScan scan(*z, sides);
        int n = 0;
        for (int y = z->rect.y0; y < z->rect.y1 - 1; ++y) {
            scan.advance(y);
            for (int k = 0; k < scan.count(); ++k)
                for (int x = scan.lo(k); x < scan.hi(k); ++x) {
                    int c = x, r = y;
                    switch (rotation) {
                    case 1: c = W - 1 - y, r = x; break;
                    case 2: c = W - 1 - x, r = H - 1 - y; break;
                    case 3: c = y, r = H - 1 - x; break;
                    default: break;
                    }
                    if (c < 0 || r < 0 || r >= H || c >= 8 * bpl)
                        continue; // outside the turned page
                    n += gr::pixel(bitmap + size_t(r) * bpl, c) != inverted;
                }
        }
        return n;
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
}

int vek_gr_npixels_scale(VekError* e, const stt_param*, int F, int zone, const ZoneList& zones, const SideList& sides,
                         const uint8_t* bitmap, int rows, int width, int bpl, int* total, int* black)
{
    const stt_zone* z = zones.get(zone);
    if (!z || !bitmap || !total || !black || F <= 0 || bpl <= 0)
        return -1;
    *total = 0, *black = 0;
    const int maxc = width > 0 ? std::min(width, 8 * bpl) : 8 * bpl;
    try {
        RowScan scan(*z, sides);
        for (int y = z->rect.y0; y < z->rect.y1 - 1; ++y) {
            scan.advance(y);
            for (int k = 0; k < scan.count(); ++k) {
                *total += scan.hi(k) - scan.lo(k);
                if (y < 0 || (rows > 0 && y / F >= rows))
                    continue;
                const uint8_t* row = bitmap + size_t(y / F) * bpl;
                // Each mask pixel stands for F page columns: it counts once for each of them
                // inside the run.
                const int a = std::max(0, scan.lo(k)), b = int(std::min<int64_t>(scan.hi(k), int64_t(maxc) * F));
                for (int c = a / F; a < b && c <= (b - 1) / F; ++c)
                    if (gr::pixel(row, c))
                        *black += std::min(b, (c + 1) * F) - std::max(a, c * F);
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
}

int vek_gr_sides2runs(int y, const SideList& sides, int* cursor, int* count, int* boundaries, int capacity)
{
    if (!cursor || !count || !boundaries || *count < 0)
        return -1;
    int n = *count;
    int c = *cursor;
    bool any = false;
    while (c >= 0 && sides.live(c) && sides[c].y == y) {
        if (2 * n + 2 > capacity)
            return -1;
        boundaries[2 * n] = std::min(sides[c].x0, sides[c].x1);
        boundaries[2 * n + 1] = std::max(sides[c].x0, sides[c].x1);
        ++n;
        c = sides[c].next_in_zone;
        any = true;
    }
    *cursor = sides.live(c) ? c : -1;
    if (any) {
        try {
            std::vector<int> b(boundaries, boundaries + 2 * n);
            merge(b, n);
            std::copy(b.begin(), b.end(), boundaries);
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    *count = n;
    return 0;
}

int vek_gr_check_crossing(VekError*, int side, const SideList& sides)
{
    if (!sides.live(side))
        return -1;
    std::vector<int> chain;
    try {
        int guard = sides.slots();
        for (int s = side; sides.live(s) && guard-- > 0; s = sides[s].next_in_zone)
            chain.push_back(s);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const size_t n = chain.size();
    // Edge i joins chain[i - 1] to chain[i] (i = 1..n-1); edge n joins the last to the first.
    for (size_t i = 1; i <= n && n > 1; ++i) {
        const int p = chain[i - 1], c = chain[i % n];
        const int x = sides[c].x0;
        const int ya = std::min(sides[p].y, sides[c].y), yb = std::max(sides[p].y, sides[c].y);
        for (size_t k = 0; k < n; ++k) {
            const int s = chain[k];
            if (s == p || s == c)
                continue;
            const stt_side& q = sides[s];
            if (q.y >= ya && q.y <= yb && x >= std::min(q.x0, q.x1) && x <= std::max(q.x0, q.x1))
                return 1;
        }
    }
    return 0;
}

int vek_gr_include(VekError* e, const stt_zone* a, const stt_zone* b, const SideList& sides, int* area_a, int* area_b)
{
    if (!a || !b || !area_a || !area_b)
        return -1;
    *area_a = 0, *area_b = 0;
    const vek_rect &A = a->rect, &B = b->rect;
    if (!(B.x0 >= A.x0 && B.x1 <= A.x1 && B.y0 >= A.y0 && B.y1 <= A.y1))
        return 0;
    try {
        RowScan sa(*a, sides), sb(*b, sides);
        auto sum = [](const RowScan& s) {
            int t = 0;
            for (int k = 0; k < s.count(); ++k)
                t += s.hi(k) - s.lo(k);
            return t;
        };
        for (int y = A.y0; y < B.y0; ++y) {
            sa.advance(y);
            *area_a += sum(sa);
        }
        for (int y = B.y0; y < B.y1; ++y) {
            sa.advance(y);
            sb.advance(y);
            *area_a += sum(sa);
            *area_b += sum(sb);
            if (sb.count() == 0)
                continue;
            int i = 0;
            for (int k = 0; k < sb.count();) {
                if (i >= sa.count())
                    return 0;
                const int c = sb.lo(k), d = sb.hi(k);
                if (c >= sa.hi(i))
                    ++i;
                else if (c >= sa.lo(i) && d <= sa.hi(i))
                    ++k;
                else
                    return 0;
            }
        }
        for (int y = B.y1; y < A.y1; ++y) {
            sa.advance(y);
            *area_a += sum(sa);
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
}
