#include "receipt_print.h"

#include "receipt_print_weights.h"

#include "base/median.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace rereading
{

namespace
{

// The band of rows holding the line's own ink: the share of the ink above and below it left out
// (the feet and tops of the neighbouring lines a loose cut holds).
constexpr double BAND_TAIL_SHARE = 0.03;
constexpr int LEAST_BAND_ROWS = 6;
constexpr int LEAST_COLUMN_RUNS = 3;
// A gap this many band heights wide parts an item from its price.
constexpr double WIDE_GAP_HEIGHTS = 1.5;
// A speck is a piece smaller than a square of the band's height over this.
constexpr double SPECK_DIVISOR = 12.0;
// The letter pitch is looked for between these shares of the band's height.
constexpr double LEAST_PITCH_HEIGHTS = 0.3, MOST_PITCH_HEIGHTS = 1.2;
constexpr int PROFILE_BINS = 8;

bool ink_at(const uint8_t* bits, int bytesPerRow, int x, int y)
{
    return (bits[size_t(y) * size_t(bytesPerRow) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
}

double spread_of(const std::vector<double>& v) // standard deviation over the mean
{
    if (v.size() < 2)
        return 0;
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    double sq = 0;
    for (double x : v)
        sq += (x - mean) * (x - mean);
    return mean > 0 ? std::sqrt(sq / double(v.size())) / mean : 0;
}

// The pieces of 8-connected ink within rows y0..y1, specks under `leastArea` not counted.
int ink_pieces(const std::vector<uint8_t>& ink, int w, int y0, int y1, int leastArea)
{
    const int h = y1 - y0 + 1;
    std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
    std::vector<int> stack;
    int pieces = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = size_t(y) * size_t(w) + size_t(x);
            if (!ink[size_t(y + y0) * size_t(w) + size_t(x)] || seen[at])
                continue;
            int area = 0;
            seen[at] = 1;
            stack.assign(1, int(at));
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                ++area;
                const int px = p % w, py = p / w;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int qx = px + dx, qy = py + dy;
                        if (qx < 0 || qy < 0 || qx >= w || qy >= h)
                            continue;
                        const size_t q = size_t(qy) * size_t(w) + size_t(qx);
                        if (!seen[q] && ink[size_t(qy + y0) * size_t(w) + size_t(qx)]) {
                            seen[q] = 1;
                            stack.push_back(int(q));
                        }
                    }
            }
            pieces += area >= leastArea;
        }
    return pieces;
}

// How strongly the inked columns repeat at one pitch: the highest autocorrelation of the columns'
// ink (less its mean) at a lag between the least and most pitch, against the lag 0.
double pitch_strength(const std::vector<double>& columns, int leastLag, int mostLag)
{
    const size_t n = columns.size();
    const double mean = std::accumulate(columns.begin(), columns.end(), 0.0) / double(n);
    std::vector<double> c(n);
    for (size_t i = 0; i < n; ++i)
        c[i] = columns[i] - mean;
    double zero = 0;
    for (double v : c)
        zero += v * v;
    if (zero <= 0)
        return 0;
    double best = 0;
    for (int lag = std::max(1, leastLag); lag <= mostLag && size_t(lag) < n; ++lag) {
        double s = 0;
        for (size_t i = size_t(lag); i < n; ++i)
            s += c[i] * c[i - size_t(lag)];
        best = std::max(best, s / zero);
    }
    return best;
}

} // namespace

bool receipt_print_features(const uint8_t* bits, int width, int height, int bytesPerRow, ReceiptPrintFeatures& out)
{
    if (!bits || width <= 0 || height < LEAST_BAND_ROWS || bytesPerRow * 8 < width)
        return false;
    std::vector<uint8_t> ink(size_t(width) * size_t(height));
    std::vector<double> rows(size_t(height), 0);
    double total = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (ink_at(bits, bytesPerRow, x, y)) {
                ink[size_t(y) * size_t(width) + size_t(x)] = 1;
                rows[size_t(y)] += 1;
                total += 1;
            }
    if (total <= 0)
        return false;
    int y0 = 0, y1 = height - 1;
    for (double above = 0; y0 < height && above + rows[size_t(y0)] <= BAND_TAIL_SHARE * total; ++y0)
        above += rows[size_t(y0)];
    for (double below = 0; y1 > y0 && below + rows[size_t(y1)] <= BAND_TAIL_SHARE * total; --y1)
        below += rows[size_t(y1)];
    const int h = y1 - y0 + 1;
    if (h < LEAST_BAND_ROWS)
        return false;
    // The columns' ink within the band, the runs of inked columns and the gaps between them.
    std::vector<double> columns(size_t(width), 0);
    double bandInk = 0, horizontalRuns = 0, verticalRuns = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            if (!ink[at])
                continue;
            columns[size_t(x)] += 1;
            bandInk += 1;
            horizontalRuns += x == 0 || !ink[at - 1];
            verticalRuns += y == y0 || !ink[at - size_t(width)];
        }
    int x0 = 0, x1 = width - 1;
    while (x0 < width && columns[size_t(x0)] == 0)
        ++x0;
    while (x1 > x0 && columns[size_t(x1)] == 0)
        --x1;
    std::vector<double> runs, gaps;
    for (int x = x0; x <= x1;) {
        const bool inked = columns[size_t(x)] > 0;
        int end = x;
        while (end <= x1 && (columns[size_t(end)] > 0) == inked)
            ++end;
        (inked ? runs : gaps).push_back(double(end - x) / h);
        x = end;
    }
    if (int(runs.size()) < LEAST_COLUMN_RUNS)
        return false;
    const double span = double(x1 - x0 + 1);
    const int leastArea = std::max(2, int(std::lround(std::pow(h / SPECK_DIVISOR, 2))));
    const int pieces = ink_pieces(ink, width, y0, y1, leastArea);
    double wide = 0, wideWidth = 0;
    for (double g : gaps)
        if (g > WIDE_GAP_HEIGHTS)
            wide += 1, wideWidth += g * h;
    size_t k = 0;
    out[k++] = std::log(std::max(1.0, double(pieces)) / double(runs.size()));
    out[k++] = common::upper_median_or(runs, 0.0);
    out[k++] = spread_of(runs);
    out[k++] = common::upper_median_or(gaps, 0.0);
    out[k++] = spread_of(gaps);
    out[k++] = gaps.empty() ? 0 : wide / double(gaps.size());
    out[k++] = wideWidth / span;
    out[k++] = std::log(span / h);
    out[k++] = bandInk / (span * h);
    out[k++] = horizontalRuns > 0 ? bandInk / horizontalRuns / h : 0;
    out[k++] = verticalRuns > 0 ? bandInk / verticalRuns / h : 0;
    std::array<double, PROFILE_BINS> profile{};
    for (int y = y0; y <= y1; ++y)
        profile[size_t(std::min(PROFILE_BINS - 1, (y - y0) * PROFILE_BINS / h))] += rows[size_t(y)];
    for (double p : profile)
        out[k++] = p / bandInk;
    const std::vector<double> spanColumns(columns.begin() + x0, columns.begin() + x1 + 1);
    out[k++] = pitch_strength(spanColumns, int(LEAST_PITCH_HEIGHTS * h), int(MOST_PITCH_HEIGHTS * h));
    return k == out.size();
}

double receipt_print_log_odds(const ReceiptPrintFeatures& f)
{
    double z = receipt_print_model::BIAS;
    for (size_t i = 0; i < f.size(); ++i)
        z += receipt_print_model::WEIGHTS[i] * (f[i] - receipt_print_model::MEANS[i]) / receipt_print_model::SCALES[i];
    return z;
}

double page_span_in_line_heights(const std::vector<PrintLookLine>& lines)
{
    if (lines.empty())
        return 0;
    int x0 = lines[0].x0, x1 = lines[0].x1;
    std::vector<double> heights;
    for (const PrintLookLine& l : lines) {
        x0 = std::min(x0, l.x0);
        x1 = std::max(x1, l.x1);
        heights.push_back(l.height);
    }
    const double h = common::upper_median_or(heights, 0.0);
    return h > 0 ? double(x1 - x0) / h : 0;
}

double lines_print_look(const std::vector<double>& lineLogOdds)
{
    if (lineLogOdds.empty())
        return 0;
    std::vector<double> sorted = lineLogOdds;
    std::sort(sorted.begin(), sorted.end());
    const size_t from = sorted.size() / 2, to = sorted.size() - sorted.size() / 8;
    return std::accumulate(sorted.begin() + long(from), sorted.begin() + long(to), 0.0) / double(to - from);
}

double page_receipt_print_log_odds(const std::vector<double>& lineLogOdds, double spanInLineHeights)
{
    const double look = lines_print_look(lineLogOdds);
    using namespace receipt_print_model;
    return PAGE_BIAS + PAGE_LOOK_WEIGHT * look + PAGE_SPAN_WEIGHT * std::log(std::max(1.0, spanInLineHeights));
}

bool page_is_receipt_print(const std::vector<double>& lineLogOdds, double spanInLineHeights)
{
    return int(lineLogOdds.size()) >= LEAST_RECEIPT_PRINT_LINES &&
           page_receipt_print_log_odds(lineLogOdds, spanInLineHeights) > receipt_print_model::PAGE_BOUND;
}

} // namespace rereading
