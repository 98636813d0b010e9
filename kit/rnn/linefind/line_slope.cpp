#include "line_slope.h"
#include "base/median.h"
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace ocr_rnn {

namespace {
double box_height(const common::BasicBox<double>& b) { return b.max_corner.y - b.min_corner.y; }
double box_width(const common::BasicBox<double>& b) { return b.max_corner.x - b.min_corner.x; }
} // namespace

double estimate_line_slope(const std::vector<common::BasicBox<double>>& boxes)
{
    std::vector<double> heights;
    for (const auto& b : boxes)
        if (box_height(b) > 0 && std::isfinite(box_height(b)))
            heights.push_back(box_height(b));
    if (heights.size() < 20)
        return 0.0;
    const double h = common::upper_median(std::move(heights));
    if (!(h > 0))
        return 0.0;
    // Letter-like atoms only: rules, figures and specks would blur the rows.
    std::vector<std::pair<double, double>> centres;
    for (const auto& b : boxes) {
        const double bh = box_height(b), bw = box_width(b);
        if (bh >= 0.5 * h && bh <= 2.0 * h && bw <= 3.0 * h)
            centres.emplace_back((b.min_corner.x + b.max_corner.x) / 2, (b.min_corner.y + b.max_corner.y) / 2);
    }
    if (centres.size() < 20)
        return 0.0;
    const double bin = std::max(1.0, h / 4);
    auto sharpness = [&](double slope) {
        std::unordered_map<long, long> rows;
        for (const auto& [x, y] : centres)
            ++rows[long(std::floor((y - slope * x) / bin))];
        double s = 0;
        for (const auto& [row, n] : rows)
            s += double(n) * double(n);
        return s;
    };
    const double level = sharpness(0.0);
    double best_slope = 0.0, best = level;
    for (int k = -30; k <= 30; ++k) {
        const double slope = std::tan(k * 0.2 * M_PI / 180.0);
        const double s = sharpness(slope);
        if (s > best)
            best = s, best_slope = slope;
    }
    // A page that is level, or has no rows at all, stays as it is.
    return best > 1.1 * level ? best_slope : 0.0;
}

} // namespace ocr_rnn
