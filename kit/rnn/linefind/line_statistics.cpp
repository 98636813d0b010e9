#include "line_statistics.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace ocr_rnn {

namespace {
constexpr float inside_limit = 7.8f;

// Components are held by their first stroke; walking from it writes nothing, so jobs that share
// a component set may read the same component at once.
template <class F>
void for_each_stroke(const common::ConnectedComponent& component, F f)
{
    for (const common::ConnectedComponent* c = &component; c; c = c->next)
        f(*c);
}
} // namespace

LineStatistics::LineStatistics(const common::Run& run, int line)
{
    const int c = run.start, e = run.end;
    box = common::BasicBox<double>(e + 1, line + 1, c, line);
    mean = {float((c + e) / 2), float(line)};
    nb_pixels = e + 1 - c;
    const float n = float(nb_pixels);
    const int64_t k = int64_t((n - 1) * n * 0.5f);
    const int64_t sq = int64_t((2 * n - 1) * (n - 1) * n / 6);
    sxx = float(double(sq) - double(k) * double(k) / double(n));
}

LineStatistics::LineStatistics(const common::Stroke& stroke, bool exact)
{
    if (stroke.runs.empty())
        return;
    if (!exact) {
        *this = LineStatistics(*stroke.runs[0].first, stroke.runs[0].second);
        for (size_t i = 1; i < stroke.runs.size(); ++i)
            add(LineStatistics(*stroke.runs[i].first, stroke.runs[i].second));
        return;
    }
    int64_t N = 0, X = 0, Y = 0, XX = 0, YY = 0, XY = 0;
    int minx = INT_MAX, maxx = INT_MIN, miny = INT_MAX, maxy = INT_MIN;
    for (const auto& [run, y] : stroke.runs) {
        const int64_t len = run->end + 1 - run->start, s = run->start, tri = len * (len - 1) / 2;
        N += len;
        X += len * s + tri;
        Y += len * y;
        XX += s * s * len + 2 * s * tri + (2 * len - 1) * tri / 3;
        YY += int64_t(y) * y * len;
        XY += int64_t(y) * (len * s + tri);
        minx = std::min(minx, run->start), maxx = std::max(maxx, run->end + 1);
        miny = std::min(miny, y), maxy = std::max(maxy, y + 1);
    }
    // The squared sums of a page-sized stroke (the background of an inverted page) overflow 64 bits.
    using Wide = __int128;
    sxx = float(Wide(XX) - Wide(X) * X / N), sxy = float(Wide(XY) - Wide(X) * Y / N), syy = float(Wide(YY) - Wide(Y) * Y / N);
    mean = {float(X / N), float(Y / N)};
    nb_pixels = int32_t(N);
    box = common::BasicBox<double>(maxx, maxy, minx, miny);
}

LineStatistics::LineStatistics(const common::ConnectedComponent& component, bool exact)
{
    bool first = true;
    for_each_stroke(component, [&](const common::Stroke& s) {
        if (s.runs.empty())
            return;
        if (first)
            *this = LineStatistics(s, exact);
        else
            add(LineStatistics(s, exact));
        first = false;
    });
}

void LineStatistics::add(const LineStatistics& o)
{
    if (o.nb_pixels == 0)
        return;
    if (nb_pixels == 0) {
        *this = o;
        return;
    }
    const float k1 = float(nb_pixels), k2 = float(o.nb_pixels), r = 1.0f / (k1 + k2);
    const Point2f m{(r * k2) * o.mean.x + (r * k1) * mean.x, (r * k2) * o.mean.y + (r * k1) * mean.y};
    const float d1x = m.x - mean.x, d1y = m.y - mean.y, d2x = m.x - o.mean.x, d2y = m.y - o.mean.y;
    sxx += o.sxx + k1 * d1x * d1x + k2 * d2x * d2x;
    sxy += o.sxy + k1 * d1x * d1y + k2 * d2x * d2y;
    syy += o.syy + k1 * d1y * d1y + k2 * d2y * d2y;
    nb_pixels += o.nb_pixels;
    mean = m;
    box.min_corner.x = std::min(box.min_corner.x, o.box.min_corner.x);
    box.min_corner.y = std::min(box.min_corner.y, o.box.min_corner.y);
    box.max_corner.x = std::max(box.max_corner.x, o.box.max_corner.x);
    box.max_corner.y = std::max(box.max_corner.y, o.box.max_corner.y);
}

void LineStatistics::level(float k)
{
    if (k == 0 || nb_pixels == 0)
        return;
    // y' = y - k x: the scatter of y' follows from the scatter of (x, y) exactly.
    syy = syy - 2 * k * sxy + k * k * sxx;
    sxy = sxy - k * sxx;
    mean.y = mean.y - k * mean.x;
}

float LineStatistics::slope_term() const
{
    const float n = float(nb_pixels);
    const float a = sxx / n, b = sxy / n;
    return b / (b - a);
}

float LineStatistics::line_height_estimation() const
{
    const float n = float(nb_pixels);
    const float a = sxx / n, b = sxy / n, d = syy / n, q = b - a;
    if (q != 0) {
        const float s = b / q, v = d + s * s * a;
        return v > 0 ? 2.5f * std::sqrt(v) : 0.0f;
    }
    return d != 0 ? 2.0f * std::sqrt(d) : 0.0f;
}

float LineStatistics::skew_estimation() const
{
    const float n = float(nb_pixels);
    const float a = sxx / n, b = sxy / n;
    return a != 0 ? b / a : 0.0f;
}

bool LineStatistics::is_likely_inside_line(const Point2f& p, float& score) const
{
    const float n = float(nb_pixels);
    const float d = syy / n, s = slope_term();
    const float dx = p.x - mean.x, dy = p.y - mean.y;
    score = (dy + s * dx) * (dy + s * dx) / d;
    return score < inside_limit;
}

bool LineStatistics::is_same_line(const LineStatistics& o) const
{
    float s1 = 0, s2 = 0;
    if (!is_likely_inside_line(o.mean, s1) || !o.is_likely_inside_line(mean, s2))
        return false;
    const float h1 = line_height_estimation(), h2 = o.line_height_estimation();
    return h1 <= 2 * h2 && h2 <= 2 * h1;
}

float LineStatistics::get_cut_height(float x, bool above) const
{
    const float y0 = (x - mean.x) * skew_estimation() + mean.y;
    const double off = double(float(line_height_estimation() * 1.4)) * 0.5;
    return float(above ? y0 - off : y0 + off);
}

float LineStatistics::get_cut_height(const LineStatistics& o, float x, bool& found) const
{
    found = false;
    const float n1 = float(nb_pixels), n2 = float(o.nb_pixels);
    const float a1 = sxx / n1, b1 = sxy / n1, d1 = syy / n1, q1 = b1 - a1;
    const float a2 = o.sxx / n2, b2 = o.sxy / n2, d2 = o.syy / n2, q2 = b2 - a2;
    if (q1 == 0 || d1 == 0 || q2 == 0 || d2 == 0 || !(nb_pixels > 0 && o.nb_pixels > 0))
        return 0;
    const float s1 = b1 / q1, s2 = b2 / q2;
    const float c1 = mean.y - s1 * (x - mean.x), c2 = o.mean.y - s2 * (x - o.mean.x);
    const double A = 1.0 / d1 - 1.0 / d2, B = c2 / d2 - c1 / d1, C = c1 * c1 / d1 - c2 * c2 / d2;
    if (A > -0.001 && A < 0.001) {
        if (B > -0.001 && B < 0.001)
            return 0;
        found = true;
        return float(-C / (2 * B));
    }
    const double D = B * B - A * C;
    if (D <= 0.001)
        return 0;
    found = true;
    const double y1 = (-B - std::sqrt(D)) / A, y2 = (std::sqrt(D) - B) / A;
    float sc1 = 0, sc2 = 0;
    is_likely_inside_line({x, float(y1)}, sc1);
    is_likely_inside_line({x, float(y2)}, sc2);
    return float(sc1 < sc2 ? y1 : y2);
}

bool LineStatistics::is_above(const LineStatistics& o) const
{
    const float h = std::min(line_height_estimation(), o.line_height_estimation());
    const int dy = int(o.mean.y - mean.y);
    if (dy > h * 0.5 + 1)
        return true;
    return o.box.max_corner.y - h * 0.5 > box.max_corner.y;
}

bool LineStatistics::is_below(const LineStatistics& o) const
{
    const float h = std::min(line_height_estimation(), o.line_height_estimation());
    const int dy = int(mean.y - o.mean.y);
    const int k = int(h) / 2;
    if (dy > k + 1)
        return true;
    return box.max_corner.y > o.box.max_corner.y + k;
}

bool LineStatistics::is_on_the_right_of(const LineStatistics& o, int direction) const
{
    return direction == 1 ? mean.y > o.mean.y : mean.x > o.mean.x;
}

std::vector<RunAndLineCoord> runs_in_reading_order(const common::ConnectedComponent& component)
{
    std::vector<RunAndLineCoord> out;
    for_each_stroke(component, [&](const common::Stroke& s) {
        for (const auto& [run, y] : s.runs)
            out.push_back({*run, y});
    });
    std::sort(out.begin(), out.end(), [](const RunAndLineCoord& a, const RunAndLineCoord& b) {
        return a.line_coord != b.line_coord ? a.line_coord < b.line_coord : a.run.start < b.run.start;
    });
    return out;
}

int distance_in_x(const common::ConnectedComponent& a, const common::ConnectedComponent& b)
{
    const auto ra = runs_in_reading_order(a), rb = runs_in_reading_order(b);
    int best = INT_MAX;
    bool shared = false;
    size_t i = 0, j = 0;
    while (i < ra.size() && j < rb.size()) {
        const int la = ra[i].line_coord, lb = rb[j].line_coord;
        if (la < lb) {
            ++i;
            continue;
        }
        if (lb < la) {
            ++j;
            continue;
        }
        size_t ie = i, je = j;
        while (ie < ra.size() && ra[ie].line_coord == la)
            ++ie;
        while (je < rb.size() && rb[je].line_coord == la)
            ++je;
        shared = true;
        // Both rows are sorted by start, so one forward walk finds their smallest gap.
        size_t p = i, q = j;
        while (p < ie && q < je) {
            const common::Run& r1 = ra[p].run;
            const common::Run& r2 = rb[q].run;
            if (r1.start < r2.start) {
                if (r1.end >= r2.start)
                    return 0;
                best = std::min(best, r2.start - r1.end);
                ++p;
            } else {
                if (r2.end >= r1.start)
                    return 0;
                best = std::min(best, r1.start - r2.end);
                ++q;
            }
        }
        i = ie, j = je;
    }
    return shared ? best : -1;
}

} // namespace ocr_rnn
