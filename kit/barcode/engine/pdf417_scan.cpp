// Scan rows across a PDF417 symbol: the widths met along a straight line that crosses the run
// lines at the symbol's slope, the shape of the symbol voted by the row indicators of every
// scan row, and the codewords of every scan row voted into a row-by-column matrix.
#include "pdf417.h"

#include <algorithm>
#include <cmath>

namespace qbc {

int scancol_values(const uint16_t* cum, int count, int start, int length, uint16_t* out, int colour)
{
    const int end = start + length;
    if (count <= 1 || cum[0] >= end) {
        int n = 0;
        if (colour == 1)
            out[n++] = 0;
        out[n++] = uint16_t(length);
        return n;
    }
    // f: the last run ending at or before the window start; e: the last run ending inside it.
    int f, e;
    if (count <= 8) {
        f = -1;
        while (f + 1 < count && cum[f + 1] <= start)
            ++f;
        e = f;
        while (e + 1 < count && cum[e + 1] < end)
            ++e;
    } else {
        f = int(std::upper_bound(cum, cum + count, uint16_t(std::clamp(start, 0, 65535))) - cum) - 1;
        e = int(std::lower_bound(cum, cum + count, uint16_t(std::clamp(end, 0, 65535))) - cum) - 1;
        if (start < 0)
            f = -1;
        if (end > 65535)
            e = count - 1;
    }
    int n = 0;
    if (((f + 1) & 1) != colour)
        out[n++] = 0;
    if (e == f) {
        out[n++] = uint16_t(length);
        return n;
    }
    out[n++] = uint16_t(cum[f + 1] - start);
    for (int k = f + 2; k <= e; ++k)
        out[n++] = uint16_t(cum[k] - cum[k - 1]);
    out[n++] = uint16_t(end - cum[e]);
    return n;
}

int scanrow(const uint16_t* const* cums, const int* counts, int start, int line_length, int line_count,
            uint16_t* out, double slope, int capacity)
{
    if (line_length < 1)
        return 0;
    int g = line_length;
    if (slope != 0)
        g = int(std::min<double>(std::fabs(1 / slope), line_length));
    if (g < 2)
        return 0;
    int written = 0, colour = 0, acc = 0;
    auto put = [&](int w) {
        if (written < capacity)
            out[written++] = uint16_t(w);
    };
    // One window can cover every run of its line, plus a leading empty width.
    thread_local std::vector<uint16_t> pieces;
    for (int p = 0; p < line_length; p += g) {
        const int len = std::min(p + g, line_length) - p;
        const int64_t line = int64_t(start) + clamp_trunc(p * slope);
        if (line < 0 || line >= line_count) {
            if (colour == 1) {
                put(acc);
                colour = 0;
                acc = 0;
            }
            acc += len;
            continue;
        }
        const int count = counts[line];
        pieces.resize(size_t(std::max(count, 1)) + 3);
        const int n = scancol_values(cums[line], count, p, len, pieces.data(), colour);
        acc += pieces[0];
        if (n == 1)
            continue;
        if (colour == 1 && written == 0)
            put(0);
        put(acc);
        for (int k = 1; k + 1 < n; ++k)
            put(pieces[size_t(k)]);
        acc = pieces[size_t(n - 1)];
        if (n % 2 == 0)
            colour ^= 1;
    }
    if (acc > 0)
        put(acc);
    return written;
}

namespace {

// Where the rows showing a pattern have it: the position fitted against the row index, and
// the pattern's module. `rows` 0 when too few rows show it.
struct PatternPlace {
    int rows = 0;
    double intercept = 0, slope = 0, module = 0;
    double at(size_t r) const { return intercept + slope * double(r); }
};

PatternPlace fit_place(const std::vector<std::pair<double, double>>& points, const std::vector<double>& modules)
{
    PatternPlace p;
    if (int(points.size()) < kPatternRowsToPlace)
        return p;
    std::vector<double> m(modules);
    std::nth_element(m.begin(), m.begin() + m.size() / 2, m.end());
    p.module = m[m.size() / 2];
    // Least squares, then once more without the rows more than a module off the first fit (a
    // pattern found in the wrong place, a row through a crease).
    std::vector<char> kept(points.size(), 1);
    for (int pass = 0; pass < 2; ++pass) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (size_t i = 0; i < points.size(); ++i)
            if (kept[i]) {
                const auto [x, y] = points[i];
                n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
            }
        if (n < kPatternRowsToPlace)
            return PatternPlace{};
        const double d = n * sxx - sx * sx;
        p.slope = d > 1e-9 ? (n * sxy - sx * sy) / d : 0;
        p.intercept = (sy - p.slope * sx) / n;
        for (size_t i = 0; i < points.size(); ++i)
            kept[i] = std::fabs(points[i].second - (p.intercept + p.slope * points[i].first)) <= p.module;
    }
    p.rows = int(std::count(kept.begin(), kept.end(), 1));
    return p.rows >= kPatternRowsToPlace ? p : PatternPlace{};
}

// Whether a row of W widths that shows both a start and a stop pattern is rather a compact
// row: its last codeword can be the stop pattern's first eight widths (a value of cluster 6),
// and with the compact symbol's one-module end bar it reads as the stop pattern. A full row has
// its two indicators and a codeword at least between the patterns; with the column count known
// (-1: not yet), a compact row is one whose slots after the start are exactly the left indicator
// and the columns.
bool compact_end(int W, int columns)
{
    const int slots_full = (W - 17) / 8, slots_compact = (W - 8) / 8;
    if (slots_full < 3)
        return true;
    return columns > 0 && slots_full != columns + 2 && slots_compact == columns + 1;
}

// The index of the bar of `w` that begins within `tolerance` of `position` (widths from the
// line's start, a space first), or -1.
int bar_beginning_at(const uint16_t* w, int count, double position, double tolerance)
{
    int at = 0, best = -1;
    double nearest = tolerance;
    for (int k = 0; k < count; ++k) {
        if (k % 2 == 1 && std::fabs(at - position) <= nearest)
            best = k, nearest = std::fabs(at - position);
        at += w[k];
        if (at > position + tolerance)
            break;
    }
    return best;
}

} // namespace

int complete_scan_rows(ScanRows& rows, std::vector<char>* completed_rows)
{
    if (completed_rows)
        completed_rows->assign(rows.size(), 0);
    std::vector<std::pair<double, double>> starts, stops;
    std::vector<double> start_modules, stop_modules;
    for (size_t r = 0; r < rows.size(); ++r) {
        const uint16_t* w = rows.row(r);
        const int W = rows.count(r) & ~1;
        if (W <= 9)
            continue;
        if (cluster_character_start(w + 1) == 0) {
            int end = 0, pattern = 0;
            for (int k = 0; k < 9; ++k)
                end += w[k], pattern += k > 0 ? w[k] : 0;
            starts.emplace_back(double(r), end);
            start_modules.push_back(pattern / 17.0);
        }
        if (cluster_character_end(w + W - 9) == 0 && !(cluster_character_start(w + 1) == 0 && compact_end(W, -1))) {
            int begin = 0, pattern = 0;
            for (int k = 0; k < W; ++k)
                (k < W - 9 ? begin : pattern) += w[k];
            stops.emplace_back(double(r), begin);
            stop_modules.push_back(pattern / 18.0);
        }
    }
    const PatternPlace start = fit_place(starts, start_modules), stop = fit_place(stops, stop_modules);
    if (!start.rows && !stop.rows)
        return 0;
    ScanRows out;
    out.widths.reserve(rows.widths.size() + 32 * rows.size());
    std::vector<uint16_t> row;
    int completed = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const uint16_t* w = rows.row(r);
        const int count = rows.count(r);
        const int W = count & ~1;
        row.assign(w, w + count);
        bool changed = false;
        // The first width of w kept after the start pattern (the left row indicator's first bar).
        int first_kept = 9;
        if (start.rows && !(W > 9 && cluster_character_start(w + 1) == 0)) {
            // The left row indicator's first bar where the start pattern ends on the other rows.
            const int m = std::max(1, int(std::lround(start.module)));
            const int k = bar_beginning_at(w, count, start.at(r), std::max(1.5, 0.6 * start.module));
            first_kept = 1;
            if (k > 0 && k + 8 <= count) {
                first_kept = k;
                int before = 0;
                for (int i = 0; i < k; ++i)
                    before += w[i];
                const uint16_t pattern[9] = {uint16_t(std::max(1, before - 17 * m)), uint16_t(8 * m), uint16_t(m),
                                             uint16_t(m), uint16_t(m), uint16_t(m), uint16_t(m), uint16_t(m),
                                             uint16_t(3 * m)};
                row.assign(pattern, pattern + 9);
                row.insert(row.end(), w + k, w + count);
                changed = true;
            }
        }
        const int N = int(row.size()) & ~1;
        if (stop.rows && !(N > 9 && cluster_character_end(row.data() + N - 9) == 0)) {
            // The stop pattern's first bar where the right row indicator ends on the other rows:
            // the widths from that bar on are w's own at the row's end, whatever the start took.
            const int m = std::max(1, int(std::lround(stop.module)));
            const double at = stop.at(r);
            int k = bar_beginning_at(w, count, at, std::max(1.5, 0.6 * stop.module));
            int space = -1; // the width of the space before the pattern, when cut out of a longer one
            if (k < 0) {
                // The pattern rubbed out with the paper beyond: the right row indicator's last
                // space runs into that paper, and ends where the pattern would begin.
                int begin = 0;
                for (int j = 0; j < count; begin += w[j++])
                    if (begin + w[j] > at) {
                        if (j % 2 == 0 && at - begin >= 0.5 * stop.module && at - begin <= 6.5 * stop.module)
                            k = j + 1, space = int(std::lround(at - begin));
                        break;
                    }
            }
            if (k > 0 && k >= std::max(first_kept, 1) + 8) {
                row.resize(row.size() - size_t(count - k));
                if (space > 0)
                    row.back() = uint16_t(space);
                const uint16_t pattern[10] = {uint16_t(7 * m), uint16_t(m), uint16_t(m), uint16_t(3 * m), uint16_t(m),
                                              uint16_t(m),     uint16_t(m), uint16_t(2 * m), uint16_t(m), uint16_t(2 * m)};
                row.insert(row.end(), pattern, pattern + 10);
                changed = true;
            }
        }
        completed += changed;
        if (completed_rows)
            (*completed_rows)[r] = changed;
        out.widths.insert(out.widths.end(), row.begin(), row.end());
        out.starts.push_back(out.widths.size());
    }
    if (completed)
        rows = std::move(out);
    return completed;
}

namespace {

// An indicator's codeword: value and cluster, or value -1.
struct Indicator {
    int value = -1, cluster = 1;
};

Indicator decode_slot(const uint16_t* w, int count, int first)
{
    Indicator r;
    if (first < 0 || first + 8 > count)
        return r;
    const int v = cluster_character_decode(w + first, &r.cluster);
    if (v >= 0)
        r.value = v;
    return r;
}

template <size_t N>
int most_voted(const int (&h)[N], bool* empty)
{
    int best = 0;
    for (size_t i = 1; i < N; ++i)
        if (h[i] > h[best])
            best = int(i);
    *empty = *empty || h[best] == 0;
    return best;
}

} // namespace

bool vote_shape(const ScanRows& rows, Pdf417Shape& shape)
{
    int columns[31] = {}, groups[31] = {}, remainders[3] = {}, levels[9] = {};
    auto vote = [&](const Indicator& ind, bool left) {
        if (ind.value < 0)
            return;
        const int x = ind.value % 30;
        // The cluster says what the indicator carries; left and right carry it in turn.
        const int what = (ind.cluster / 3 + (left ? 0 : 2)) % 3; // 0 rows, 1 level, 2 columns
        if (what == 0) {
            ++groups[x];
        } else if (what == 1) {
            if (x <= 26)
                ++levels[x / 3];
            ++remainders[x % 3];
        } else {
            ++columns[x + 1];
        }
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        const uint16_t* w = rows.row(r);
        const int count = rows.count(r);
        const int W = count & ~1;
        if (W <= 9)
            continue;
        const bool start = cluster_character_start(w + 1) == 0;
        const bool stop = cluster_character_end(w + W - 9) == 0 && !(start && compact_end(W, -1));
        if (start) {
            const int m = stop ? W - 18 : W - 9;
            if (m > 7) {
                vote(decode_slot(w, count, 9), true);
                if (stop)
                    vote(decode_slot(w, count, 9 + 8 * (m / 8 - 1)), false);
            }
        } else if (stop && W > 16) {
            vote(decode_slot(w, count, W - 17), false);
        }
    }
    bool empty = false;
    shape.columns = most_voted(columns, &empty);
    shape.rows = 3 * most_voted(groups, &empty) + most_voted(remainders, &empty) + 1;
    shape.level = most_voted(levels, &empty);
    return !empty && shape.columns >= 1;
}

VoteMatrix::VoteMatrix(const Pdf417Shape& shape)
    : shape_(shape), cells_(size_t(shape.rows) * size_t(shape.columns) * kSlots * 2, -1)
{
}

void VoteMatrix::vote(int row, int column, int value)
{
    if (row < 0 || row >= shape_.rows || column < 0 || column >= shape_.columns)
        return;
    int32_t* cell = &cells_[(size_t(row) * size_t(shape_.columns) + size_t(column)) * kSlots * 2];
    for (int s = 0; s < kSlots; ++s) {
        if (cell[2 * s] == value) {
            ++cell[2 * s + 1];
            return;
        }
        if (cell[2 * s] == -1) {
            cell[2 * s] = value;
            cell[2 * s + 1] = 1;
            return;
        }
    }
}

bool VoteMatrix::vote_row(const uint16_t* w, int count)
{
    const int W = count & ~1;
    if (W <= 8)
        return false;
    const int columns = shape_.columns;
    const bool start = cluster_character_start(w + 1) == 0;
    const bool stop = cluster_character_end(w + W - 9) == 0 && !(start && compact_end(W, columns));
    Indicator left, right;
    int c = 0;
    if (start) {
        const int span = stop ? W - 17 : W - 8;
        const int n = span / 8;
        if (span > 7)
            left = decode_slot(w, count, 9);
        if (n == columns + 2) {
            right = decode_slot(w, count, 8 * columns + 17);
            c = n;
        } else {
            c = std::min(columns + 2, n);
        }
    } else if (stop) {
        const int n = (W - 9) / 8;
        if (n == columns + 2) {
            left = decode_slot(w, count, W - 9 - 8 * (columns + 2));
            c = n;
        } else {
            c = std::min(columns + 2, n);
        }
        if (c > 1)
            right = decode_slot(w, count, W - 17);
    } else {
        return false;
    }
    // An indicator and two codewords at least, or the one codeword a row of a single column
    // holds (a compact symbol's row has no right indicator to make up the third).
    if (c < std::min(3, columns + 1) || !((start && left.value >= 0) || (stop && right.value >= 0)))
        return false;
    // Slot s of the row: counted from the start pattern when there is one, else back from the stop.
    auto slot_at = [&](int s) { return start ? 9 + 8 * s : W - 9 - 8 * (c - s); };
    auto walk = [&](const Indicator& ind, int from, int to, int step, int column, int column_step) {
        int row = 3 * (ind.value / 30) + ind.cluster / 3;
        int cluster = ind.cluster;
        for (int s = from; s != to; s += step, column += column_step) {
            int cl = 1;
            const int first = slot_at(s);
            if (first < 0 || first + 8 > count)
                continue;
            const int v = cluster_character_decode(w + first, &cl);
            if (v < 0)
                continue;
            if (cl != cluster) {
                const bool up = (cluster == 0 && cl == 3) || (cluster == 3 && cl == 6) || (cluster == 6 && cl == 0);
                row += up ? 1 : -1;
                cluster = cl;
            }
            if (row < 0 || row >= shape_.rows)
                return;
            vote(row, column - 1, v);
        }
    };
    if (left.value >= 0) {
        const int to = std::min(columns + 1, c);
        if (to > 1)
            walk(left, 1, to, 1, 1, 1);
    } else {
        // Right to left, aligned on the stop pattern: the slot before the indicator is the last column.
        const int to = std::max(c - 2 - columns, 0);
        if (c - 2 > to)
            walk(right, c - 2, to, -1, columns, -1);
    }
    return true;
}

void VoteMatrix::read_out(int rule, std::vector<int>& codewords) const
{
    const size_t cells = size_t(shape_.rows) * size_t(shape_.columns);
    codewords.assign(cells, -1);
    for (size_t i = 0; i < cells; ++i) {
        const int32_t* cell = &cells_[i * kSlots * 2];
        int best = 0;
        for (int s = 1; s < kSlots; ++s)
            if (cell[2 * s + 1] > cell[2 * best + 1])
                best = s;
        if (cell[2 * best] < 0)
            continue;
        const int top = cell[2 * best + 1];
        int second = -1;
        for (int s = 0; s < kSlots; ++s)
            if (s != best)
                second = std::max(second, cell[2 * s + 1]);
        if ((rule == 1 && top < 2) || (rule == 2 && second == top) || (rule == 3 && top - second <= 1))
            continue;
        codewords[i] = cell[2 * best];
    }
}

} // namespace qbc
