// The symbol's geometry from its connected black structures: a centre line fitted through
// each, the structures ordered left to right along the common slant, the dominant band of
// lines kept, and the top and bottom edges fitted through the ends of the four leftmost and
// five rightmost structures (the bars of the start and stop patterns), outliers rejected.
#include "pdf417.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace qbc {

// ---- least squares ----

namespace {

// Sum of p and of p^2 for p = 0 .. n - 1.
int64_t sum_to(int64_t n)
{
    return n * (n - 1) / 2;
}
int64_t sum_sq_to(int64_t n)
{
    return (n - 1) * n * (2 * n - 1) / 6;
}

} // namespace

void lstsqr_add_point_for_yx(LstSqr* a, double x, double y)
{
    a->sx += x, a->sy += y, a->sxx += x * x, a->sxy += x * y, a->syy += y * y, a->w += 1;
    ++a->additions;
}

void lstsqr_add_middle_position_for_xy(LstSqr* a, int line, int end, int width)
{
    lstsqr_add_point_for_yx(a, line, 2.0 * end - width);
}

void lstsqr_add_run_for_xy(LstSqr* a, int line, int end, int width)
{
    // Every pixel of the run as a point (line, position): exact integer sums of the positions.
    const int64_t s = end - width, e = end;
    const double sp = double(sum_to(e) - sum_to(s)), spp = double(sum_sq_to(e) - sum_sq_to(s));
    const double x = line, w = width;
    a->sx += x * w, a->sxx += x * x * w, a->sy += sp, a->syy += spp, a->sxy += x * sp, a->w += w;
    ++a->additions;
}

void lstsqr_add_run_for_yx(LstSqr* a, int line, int end, int width)
{
    const int64_t s = end - width, e = end;
    const double sp = double(sum_to(e) - sum_to(s)), spp = double(sum_sq_to(e) - sum_sq_to(s));
    const double y = line, w = width;
    a->sx += sp, a->sxx += spp, a->sy += y * w, a->syy += y * y * w, a->sxy += y * sp, a->w += w;
    ++a->additions;
}

int lstsqr_make_fit(LstSqr* a)
{
    const double D = a->w * a->sxx - a->sx * a->sx;
    if (a->additions < 2 || a->w == 0 || D == 0)
        return -1;
    if (a->additions <= 3) {
        a->slope = 0;
        a->intercept = a->sy / a->w;
        a->residual = a->syy - 2 * a->intercept * a->sy + a->w * a->intercept * a->intercept;
        return 0;
    }
    const double m = (a->w * a->sxy - a->sx * a->sy) / D;
    const double b = (a->sy * a->sxx - a->sx * a->sxy) / D;
    a->slope = m, a->intercept = b;
    a->residual = a->syy - 2 * m * a->sxy - 2 * b * a->sy + m * m * a->sxx + 2 * m * b * a->sx + b * b * a->w;
    return 0;
}

// ---- connexes ----

void connex_addpillar(Connex* c, Pillar* p)
{
    c->pillars.push_back(p);
}

namespace {

template <class F>
void for_each_run(const Connex* c, F f)
{
    for (const Pillar* p : c->pillars)
        for (size_t i = 0; i < p->runs.size(); ++i)
            f(p->first_line + int(i), p->runs[i]);
}

int64_t key_of(const Connex* c)
{
    // A wild slope of a degenerate fit must not overflow the conversion.
    return int64_t(c->left) + c->right - clamp_trunc(c->common_slope * (double(c->top) + double(c->bottom)), 1e15);
}

void set_common_slope(std::vector<std::unique_ptr<Connex>>& cs, double slope)
{
    for (size_t i = 0; i < cs.size(); ++i) {
        cs[i]->common_slope = slope;
        cs[i]->tie_break = int(i);
    }
    std::sort(cs.begin(), cs.end(), [](const std::unique_ptr<Connex>& a, const std::unique_ptr<Connex>& b) {
        return sort_objects_left_right(a.get(), b.get()) < 0;
    });
}

} // namespace

int sort_objects_left_right(const Connex* a, const Connex* b)
{
    const int64_t d = key_of(a) - key_of(b);
    if (d != 0)
        return d < 0 ? -1 : 1;
    return b->tie_break - a->tie_break;
}

int sort_objects_bar_merit(const Connex* a, const Connex* b)
{
    auto merit = [](const Connex* c) {
        return c->normalised_residual == 0 ? 0.0 : (1 / c->normalised_residual + c->area_ratio) * 10000;
    };
    return int(merit(a) - merit(b));
}

int find_limits(const Connex* c, int* top_position, int* top_line, int* bottom_position, int* bottom_line,
                int* mean_width)
{
    *top_position = *top_line = *bottom_position = *bottom_line = 0;
    const double b = c->run_count > 0 ? double(c->area) / double(c->run_count) : 0;
    *mean_width = int(b);
    const int64_t margin = std::abs(clamp_trunc(b * c->slope, 1e9)) + 2;
    LstSqr fit;
    for_each_run(c, [&](int line, const PillarRun& r) {
        if (line >= c->top + margin && line <= int64_t(c->bottom) - margin)
            lstsqr_add_middle_position_for_xy(&fit, line, r.end, r.width);
    });
    if (lstsqr_make_fit(&fit) < 0)
        return 0;
    const double slope = fit.slope / 2, intercept = fit.intercept / 2;
    int holds = 0, misses = 0;
    *top_position = *top_line = INT_MAX;
    *bottom_position = *bottom_line = INT_MIN;
    for_each_run(c, [&](int line, const PillarRun& r) {
        const int t = int(clamp_trunc(slope * line + intercept));
        if (r.end - r.width <= t && t < r.end) {
            ++holds;
            if (line < *top_line)
                *top_position = t, *top_line = line;
            if (line > *bottom_line)
                *bottom_position = t, *bottom_line = line;
        } else {
            ++misses;
        }
    });
    return misses < holds ? 1 : 0;
}

bool build_connexes(const PillarTracker& tracker, std::vector<std::unique_ptr<Connex>>& connexes)
{
    connexes.clear();
    const PillarCollection* closed = tracker.closed();
    const int numbers = tracker.next_connex();
    // The closed pillars of each connex number, in collection order.
    std::vector<int> slot(size_t(numbers) + 1, -1);
    for (int i = 0; i < pillar_collection_count(closed); ++i) {
        Pillar* p = pillar_collection_at(closed, i);
        if (!p || p->connex < 0 || p->connex >= numbers)
            continue;
        int& s = slot[size_t(p->connex)];
        if (s < 0) {
            s = -2; // numbered below, in connex-number order
        }
    }
    for (int n = 0; n < numbers; ++n)
        if (slot[size_t(n)] == -2) {
            slot[size_t(n)] = int(connexes.size());
            connexes.push_back(std::make_unique<Connex>());
        }
    for (int i = 0; i < pillar_collection_count(closed); ++i) {
        Pillar* p = pillar_collection_at(closed, i);
        if (!p || p->connex < 0 || p->connex >= numbers)
            continue;
        Connex* c = connexes[size_t(slot[size_t(p->connex)])].get();
        connex_addpillar(c, p);
        c->area += p->area;
        c->run_count += int64_t(p->runs.size());
        c->left = std::min(c->left, p->left);
        c->top = std::min(c->top, p->first_line);
        c->right = std::max(c->right, p->right);
        c->bottom = std::max(c->bottom, p->last_line);
    }
    if (connexes.size() < 5)
        return false;

    // Centre lines.
    int64_t largest = 1;
    for (auto& c : connexes)
        largest = std::max(largest, c->area);
    double weighted = 0, area = 0;
    for (auto& c : connexes) {
        LstSqr fit;
        int64_t spread = 0;
        for_each_run(c.get(), [&](int line, const PillarRun& r) {
            lstsqr_add_run_for_xy(&fit, line, r.end, r.width);
            const int64_t h = r.width / 2;
            spread += (h + 1) * (h + 2) * (2 * h + 3) / 6;
        });
        if (lstsqr_make_fit(&fit) == 0) {
            c->slope = fit.slope;
            c->intercept = fit.intercept;
            c->residual = fit.residual;
            c->normalised_residual = spread != 0 ? fit.residual / double(spread) : fit.residual;
            c->area_ratio = double(c->area) / double(largest);
        }
        weighted += c->slope * double(c->area);
        area += double(c->area);
    }
    set_common_slope(connexes, area > 0 ? weighted / area : 0);

    // Vertical bands: each structure joins the first band whose last member shares most of its lines.
    struct Band {
        Connex* last;
        int64_t area;
    };
    std::vector<Band> bands;
    std::vector<int> band_of(connexes.size());
    for (size_t i = 0; i < connexes.size(); ++i) {
        Connex* c = connexes[i].get();
        int b = -1;
        for (size_t k = 0; k < bands.size() && b < 0; ++k) {
            const Connex* l = bands[k].last;
            const int64_t o = int64_t(std::min(l->bottom, c->bottom)) - std::max(l->top, c->top);
            const int64_t h = std::max(l->bottom - l->top, c->bottom - c->top);
            if (o > 0 && 5 * o > 3 * h)
                b = int(k);
        }
        if (b < 0) {
            b = int(bands.size());
            bands.push_back({c, 0});
        }
        bands[size_t(b)].last = c;
        bands[size_t(b)].area += c->area;
        band_of[i] = b;
    }
    size_t chosen = 0;
    for (size_t k = 1; k < bands.size(); ++k)
        if (bands[k].area > bands[chosen].area)
            chosen = k;
    // Only the chosen band stays (the others would sort after it: their order is kept).
    size_t kept = 0;
    for (size_t i = 0; i < connexes.size(); ++i)
        if (band_of[i] == int(chosen))
            connexes[kept++] = std::move(connexes[i]);
    connexes.resize(kept);
    return true;
}

void symbol_geometry(std::vector<std::unique_ptr<Connex>>& cs, Pdf417Geometry& g)
{
    g.slopes.clear();
    const int n = int(cs.size());
    if (n < 9) {
        // Too few structures for the edges: straight rows over the lines they cover.
        int top = INT_MAX, bottom = INT_MIN;
        for (auto& c : cs) {
            int tp, tl, bp, bl, w;
            if (find_limits(c.get(), &tp, &tl, &bp, &bl, &w) == 1) {
                top = std::min(top, tl);
                bottom = std::max(bottom, bl);
            }
        }
        // No structure straight enough for a centre line (codewords run together at small
        // modules): the lines they cover.
        if (top > bottom)
            for (auto& c : cs)
                top = std::min(top, c->top), bottom = std::max(bottom, c->bottom);
        g.slopes.push_back(0);
        g.top = top;
        g.bottom = bottom;
        return;
    }
    static constexpr double kVarCoeff[9] = {1.0, 0.85, 0.7, 0.55, 0.4, 0.25, 0.15, 0.1, 0.05};
    auto outer = [n](int j) { return j < 4 ? j : n - 9 + j; };
    double prev_r1 = 0, prev_r2 = 0;
    for (int k = 1; k <= 7; ++k) {
        // 1. The common slant of the outer structures orders all of them.
        double sum = 0;
        int count = 0;
        for (int j = 0; j < 9; ++j)
            if (!cs[size_t(outer(j))]->rejected)
                sum += cs[size_t(outer(j))]->slope, ++count;
        set_common_slope(cs, count > 0 ? sum / count : cs[0]->common_slope);

        // 2. Their ends on the top and bottom edges.
        struct Ends {
            int tp, tl, bp, bl, ok;
        } ends[9];
        LstSqr top_fit, bottom_fit;
        int first = -1, last = -1, contributors = 0;
        int64_t heights = 0;
        for (int j = 0; j < 9; ++j) {
            const Connex* c = cs[size_t(outer(j))].get();
            int w;
            Ends& e = ends[j];
            e.ok = find_limits(c, &e.tp, &e.tl, &e.bp, &e.bl, &w);
            if (e.ok != 1 || c->rejected)
                continue;
            lstsqr_add_point_for_yx(&top_fit, e.tp, e.tl);
            lstsqr_add_point_for_yx(&bottom_fit, e.bp, e.bl);
            if (first < 0)
                first = j;
            last = j;
            ++contributors;
            heights += int64_t(e.bl) - e.tl;
        }
        // 3. The edges.
        double s1 = 0, i1 = 0, r1 = 0, s2 = 0, i2 = 0, r2 = 0;
        if (lstsqr_make_fit(&top_fit) == 0 && lstsqr_make_fit(&bottom_fit) == 0) {
            s1 = top_fit.slope, i1 = top_fit.intercept, r1 = top_fit.residual;
            s2 = bottom_fit.slope, i2 = bottom_fit.intercept, r2 = bottom_fit.residual;
        }
        // 4. Stop when rejecting no longer improves the fits enough.
        if (k >= 2 && r1 >= kVarCoeff[k] * prev_r1 && r2 >= kVarCoeff[k] * prev_r2) {
            g.top = i1;
            g.bottom = i2;
            return;
        }
        // 5. Candidates: the mean edge slope, both edge slopes, and steps around the mean.
        g.slopes.clear();
        const double d = (s1 + s2) / 2;
        g.slopes.push_back(d);
        if (std::fabs(s1 - s2) > 0.02) {
            g.slopes.push_back(s1);
            g.slopes.push_back(s2);
        }
        if (std::fabs(s1 - s2) > 0.3 && (std::fabs(s1) > 1 || std::fabs(s2) > 1)) {
            g.slopes.clear();
        } else if (contributors >= 2) {
            const int64_t mean_height = heights / contributors;
            const int64_t span = ((int64_t(ends[last].tp) + ends[last].bp) - (int64_t(ends[first].tp) + ends[first].bp)) / 2;
            // A zero span (all contributors at one place) gives no step.
            if (span != 0) {
                const double e = double(mean_height) / (double(span) * 64);
                for (int m = 1; m <= 3; ++m) {
                    g.slopes.push_back(d + m * e);
                    g.slopes.push_back(d - m * e);
                }
            }
        }
        // 6.
        g.top = i1;
        g.bottom = i2;
        // 7. The outer structure farthest from its edge is rejected, and the fits run again.
        double worst = 0;
        int worst_j = -1;
        for (int j = 0; j < 9; ++j) {
            if (cs[size_t(outer(j))]->rejected)
                continue;
            const Ends& e = ends[j];
            const double dt = s1 * e.tp + i1 - e.tl, db = s2 * e.bp + i2 - e.bl;
            if (worst_j < 0 || dt * dt > worst)
                worst = dt * dt, worst_j = j;
            if (db * db > worst)
                worst = db * db, worst_j = j;
        }
        prev_r1 = r1, prev_r2 = r2;
        if (n >= 10 && worst_j >= 0 && worst > 0 && k < 7)
            cs[size_t(outer(worst_j))]->rejected = 1;
        else
            return;
    }
}

} // namespace qbc
