// Bar lists of one window: tall zones of ink in the height profile, neighbouring zones joined
// where the scan lines see only narrow white gaps between them, and the bars of the longest
// zone summed over the band of scan lines whose run counts agree.
#include "bar_list.h"

#include "reduce.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace qbc {
namespace {

constexpr int kSurveyZones = 1024;
constexpr int kPassZones = 512;
constexpr int kRunsPerLine = 512;
constexpr int kThreshold[3] = {1, 2, 0};

struct Zone {
    int start, length;
    int end() const { return start + length; }
};

bool slanted_degenerate_code(int code)
{
    const int a = code < 0 ? -code : code;
    return (a >= 2 && a <= 8) || (a >= 22 && a <= 28);
}

// Zones of tall ink: opened above the high threshold, widened over the low one.
template <class Record>
void walk_zones(const BarWindow& w, Record record)
{
    const int r = w.r;
    const int16_t* h = w.heights.data();
    int p = 0;
    while (p < r) {
        if (h[p] <= w.high) {
            ++p;
            continue;
        }
        int s = p;
        while (s > 0 && h[s - 1] >= w.low)
            --s;
        int e = p + 1;
        while (e < r && h[e] >= w.low)
            ++e;
        if (!record(s, e))
            return;
        p = e + 1;
    }
}

void survey(BarWindow& w)
{
    std::vector<Zone> zones;
    walk_zones(w, [&](int s, int e) {
        // recorded one position longer, starting one earlier
        zones.push_back({std::max(s - 1, 0), e - s + 1});
        return zones.size() < size_t(kSurveyZones);
    });
    int mean = 1, cutoff = -1, iterations = 0;
    for (;;) {
        ++iterations;
        int64_t sum = 0;
        int count = 0, largest = 0, second = 0;
        for (const Zone& z : zones) {
            if (cutoff < 0 || z.length < cutoff) {
                sum += z.length;
                ++count;
                if (z.length > largest)
                    second = largest, largest = z.length;
                else if (z.length > second)
                    second = z.length;
            } else if (z.length > 4) {
                // a blob far longer than any bar is no part of a barcode
                for (int p = z.start; p < z.end() - 4 && p < w.r; ++p)
                    w.heights[size_t(p)] = 0;
            }
        }
        mean = count > 1 ? int(sum / count) : 1;
        if (second > 100 && largest > 4 * second && int(zones.size()) > iterations + 2)
            cutoff = 2 * second;
        else
            break;
    }
    w.merge_distance = zones.empty() ? 1 : std::max(mean, 1);
}

// Longest run of ink on the middle scan line inside a zone.
int widest_ink(const BarWindow& w, const Zone& z, int t)
{
    const int q = std::min((w.length + 3) / 8, w.lines - 1);
    int best = 0, cur = 0;
    for (int p = z.start; p < z.end() && p < w.r; ++p) {
        cur = w.cell(p, q) > t ? cur + 1 : 0;
        best = std::max(best, cur);
    }
    return best;
}

// The white gap between two zones on every scan line, in bins; its typical width.
int typical_gap(const BarWindow& w, const Zone& a, const Zone& b, int t, int bin)
{
    const int16_t* h = w.heights.data();
    const int mid = (a.end() + b.start) / 2;
    int split = mid;
    while (split - 1 >= 0 && h[split - 1] < h[split]) {
        --split;
        if (split <= a.end()) {
            split = mid;
            break;
        }
    }
    int bins[64] = {};
    const int r = w.r;
    for (int s = 0; s < w.lines; ++s) {
        auto white = [&](int p) { return w.cell(p, s) < t; };
        int at = -1;
        if (white(split)) {
            at = split;
        } else {
            for (int d = 1; d <= 63 && at < 0; ++d) {
                if (split + d >= r && split - d < 0)
                    break;
                if (split + d < r && white(split + d))
                    at = split + d;
                else if (split - d >= 0 && white(split - d))
                    at = split - d;
            }
        }
        int gap = 0;
        if (at >= 0) {
            int lo = at, hi = at;
            while (lo > 0 && white(lo - 1))
                --lo;
            while (hi + 1 < r && white(hi + 1))
                ++hi;
            gap = (hi + 1) - (lo - 1);
        }
        bins[std::min(gap / bin, 63)]++;
    }
    int centre = 63, most = 0;
    for (int c = 2; c <= 61; ++c) {
        const int total = bins[c - 1] + bins[c] + bins[c + 1];
        if (total > most)
            most = total, centre = c;
    }
    return centre;
}

size_t longest_of(const std::vector<Zone>& zones)
{
    size_t best = 0;
    for (size_t i = 1; i < zones.size(); ++i)
        if (zones[i].length > zones[best].length)
            best = i;
    return best;
}

void merge_zones(const BarWindow& w, std::vector<Zone>& zones, int j, int t)
{
    for (bool merged = true; merged && zones.size() > 1;) {
        merged = false;
        const int wmax = widest_ink(w, zones[longest_of(zones)], t);
        const int bin = wmax / 20 + 1;
        const int64_t limit = int64_t(wmax) * (13 - 3 * j) / 4;
        for (size_t i = 0; i + 1 < zones.size();) {
            if (int64_t(typical_gap(w, zones[i], zones[i + 1], t, bin)) * bin < limit) {
                zones[i].length = zones[i + 1].end() - zones[i].start;
                zones.erase(zones.begin() + std::ptrdiff_t(i) + 1);
                merged = true;
            } else {
                ++i;
            }
        }
    }
}

// A line's runs brought to the v runs of its aligned neighbour: each of the neighbour's runs
// takes the line's run over it with the nearest centre, or keeps its own where the line has
// none or one run covers several of the neighbour's.
void align_line(const Run* own, int count, const Run* ref, int v, Run* out)
{
    int matched = 0;
    for (int i = 0; i < v; ++i) {
        const int rc2 = 2 * ref[i].start + ref[i].length;
        int best = -1, bestd = 0;
        for (int m = 0; m < count; ++m) {
            if (own[m].start >= ref[i].start + ref[i].length || own[m].start + own[m].length <= ref[i].start)
                continue;
            const int d = std::abs(2 * own[m].start + own[m].length - rc2);
            if (best < 0 || d < bestd)
                best = m, bestd = d;
        }
        bool shared = false;
        if (best >= 0) {
            const Run& o = own[best];
            for (int n = 0; n < v && !shared; ++n)
                shared = n != i && o.start < ref[n].start + ref[n].length && o.start + o.length > ref[n].start;
        }
        if (best >= 0 && !shared) {
            out[i] = own[best];
            ++matched;
        } else {
            out[i] = ref[i];
        }
    }
    if (!matched)
        std::copy(ref, ref + v, out);
}

} // namespace

bool reading_code(int code, bool* vertical, int* slope)
{
    if (code == 0 || code == 1) {
        *vertical = code == 1;
        *slope = 0;
        return true;
    }
    if ((code >= 2 && code <= 16) || (code >= -16 && code <= -2)) {
        *vertical = false;
        *slope = code;
        return true;
    }
    if (code >= 22 && code <= 36) {
        *vertical = true;
        *slope = code - 20;
        return true;
    }
    if (code >= -36 && code <= -22) {
        *vertical = true;
        *slope = code + 20;
        return true;
    }
    return false;
}

int prepare_bar_window(BarWindow& w, const find_ha_idescr& d, int start, int length, int code)
{
    bool vertical = false;
    int slope = 0;
    if (!reading_code(code, &vertical, &slope))
        return kUnsupported;
    const int r = vertical ? d.height : d.width;
    const int cross = vertical ? d.width : d.height;
    if (r <= 0 || length <= 0 || start < 0 || start + length > cross)
        return kRejected;
    w.r = r;
    w.length = length;
    w.lines = (length + 3) / 4;
    w.tried_count = 0;
    try {
        w.profile.assign(size_t((r + 31) / 32 * 32) * size_t(w.lines), 0);
        w.heights.assign(size_t(std::max({r, 256, w.lines})), 0);
    } catch (const std::bad_alloc&) {
        return kDecoderMemoryShort;
    }
    uint8_t* p = w.profile.data();
    if (!vertical && slope == 0)
        bcredhor(p, w.lines, d.pixels, d.pitch, r, length, start);
    else if (vertical && slope == 0)
        bcredver(p, w.lines, d.pixels, d.pitch, r, length, start);
    else if (!vertical)
        bcredhorslant(p, w.lines, d.pixels, d.pitch, r, cross, start, length, slope);
    else
        bcredverslant(p, w.lines, d.pixels, d.pitch, r, cross, start, length, slope);
    std::fill_n(p, w.lines, uint8_t(0));
    std::fill_n(p + size_t(r - 1) * size_t(w.lines), w.lines, uint8_t(0));

    // Heights: ink chains over the scan lines, stepping at most one position sideways.
    if (length > 4) {
        std::vector<int16_t>& a = w.chain_a;
        std::vector<int16_t>& next = w.chain_next;
        a.assign(size_t(r), 0);
        next.assign(size_t(r), 0);
        for (int q = 0; q < r; ++q)
            a[size_t(q)] = w.cell(q, 0) ? 1 : 0;
        int16_t* h = w.heights.data();
        for (int q = 0; q < r; ++q)
            h[q] = a[size_t(q)];
        for (int s = 1; s < w.lines; ++s) {
            for (int q = 1; q + 1 < r; ++q) {
                next[size_t(q)] = w.cell(q, s) >= 2
                                      ? int16_t(std::max({a[size_t(q) - 1], a[size_t(q)], a[size_t(q) + 1]}) + 1)
                                      : int16_t(0);
                h[q] = std::max(h[q], next[size_t(q)]);
            }
            std::swap(a, next);
        }
        h[0] = 0;
        h[r - 1] = 0;
    }
    if (slanted_degenerate_code(code)) {
        const int hmax = *std::max_element(w.heights.begin(), w.heights.begin() + r);
        w.low = hmax / 3;
        w.high = hmax - hmax / 3;
        if (w.low >= w.high || w.high < 2)
            return kRejected;
    } else {
        const int q = (length + 3) / 8, e = (length + 3) / 24;
        w.low = q - e - 1;
        w.high = q + e + 1;
    }
    w.low = std::max(w.low, 1);
    survey(w);
    return 0;
}

namespace {

// The extent of the bars along the window: the longest zone with room for its quiet zones,
// from `from` to `to`.
struct Extent {
    int from, to;
};

Extent extent_of(const BarWindow& w, const std::vector<Zone>& zones)
{
    const size_t z = longest_of(zones);
    const int s = zones[z].start, e = zones[z].end();
    const int left = z > 0 ? (zones[z - 1].end() + s) / 2 : 0;
    const int right = z + 1 < zones.size() ? (e + zones[z + 1].start) / 2 : w.r;
    const int from = s - left >= 76 ? s - 75 : left;
    const int limit = right - e >= 76 ? e + 75 : right;
    int to = std::min(e + 5, limit);
    while (to < limit && w.heights[size_t(to)] != 0)
        ++to;
    return {from, to};
}

// Whether this threshold and extent were tried on the window before; the first 32 tries are
// kept.
bool tried_before(BarWindow& w, int k, const Extent& x)
{
    for (int i = 0; i < w.tried_count; ++i)
        if (w.tried[size_t(i)] == std::array<int, 3>{k, x.from, x.to})
            return true;
    if (w.tried_count < 32)
        w.tried[size_t(w.tried_count++)] = {k, x.from, x.to};
    return false;
}

// Runs of every scan line inside the extent, line after line in one store kept by the window:
// only what a line holds is written and read, nothing is cleared. The line of the most runs
// into *w0, their count returned.
int runs_of_lines(BarWindow& w, int t, const Extent& x, int* w0)
{
    const int lines = w.lines;
    w.counts.assign(size_t(lines), 0);
    w.first.resize(size_t(lines));
    w.runs.clear();
    int most = 0;
    *w0 = 0;
    const int p0 = std::max(x.from, 0), p1 = std::min(x.to, w.r); // ink only in [p0, p1)
    for (int l = 0; l < lines; ++l) {
        w.first[size_t(l)] = w.runs.size();
        int n = 0, open = -1;
        for (int p = p0; p < p1; ++p) {
            const bool ink = w.cell(p, l) > t;
            if (ink && open < 0) {
                open = p;
            } else if (!ink && open >= 0) {
                if (n < kRunsPerLine)
                    w.runs.push_back({open, p - open}), ++n;
                open = -1;
            }
        }
        if (open >= 0 && n < kRunsPerLine) // ink up to the extent's end
            w.runs.push_back({open, p1 - open}), ++n;
        w.counts[size_t(l)] = n;
        if (n > most)
            most = n, *w0 = l;
    }
    return most;
}

// The reference count: the smallest deficit from the most runs that enough lines share; -1
// when none does.
int reference_deficit(const BarWindow& w, int most)
{
    std::array<int, 256> by_deficit{};
    for (int l = 0; l < w.lines; ++l)
        if (most - w.counts[size_t(l)] < 255)
            by_deficit[size_t(most - w.counts[size_t(l)])]++;
    const int minimum = w.length < 25 ? w.lines : 5;
    for (int i = 0; i < 254; ++i)
        if (by_deficit[size_t(i)] >= minimum && by_deficit[size_t(i)] >= by_deficit[size_t(i) + 1])
            return i;
    return -1;
}

// Band: the neighbouring lines of line ref whose counts stay close to v. Lines off by more than
// two runs end it, and so do two lines in a row off by more than one: a bar broken by the edge or
// lines crossing text printed over the bars.
void band_about(const BarWindow& w, int ref, int v, int* lo, int* hi)
{
    auto off = [&](int l) { return std::abs(w.counts[size_t(l)] - v); };
    *lo = *hi = ref;
    while (*lo - 1 >= 0) {
        if (off(*lo - 1) > 2 || (off(*lo - 1) > 1 && *lo - 2 >= 0 && off(*lo - 2) > 1))
            break;
        --*lo;
    }
    while (*hi + 1 < w.lines) {
        if (off(*hi + 1) > 2 || (off(*hi + 1) > 1 && *hi + 2 < w.lines && off(*hi + 2) > 1))
            break;
        ++*hi;
    }
}

// The band's lines aligned to v runs each, outward from line ref, and the runs of each bar
// summed over them.
void sum_aligned_bars(BarWindow& w, int ref, int v, int lo, int hi, std::vector<find_ha_bar>& bars)
{
    auto line_runs = [&](int l) { return w.runs.data() + w.first[size_t(l)]; };
    std::vector<Run>& aligned = w.aligned;
    aligned.resize(size_t(hi - lo + 1) * size_t(v));
    auto row = [&](int l) { return &aligned[size_t(l - lo) * size_t(v)]; };
    std::copy_n(line_runs(ref), v, row(ref));
    for (int l = ref - 1; l >= lo; --l) {
        const Run* own = line_runs(l);
        if (w.counts[size_t(l)] == v)
            std::copy_n(own, v, row(l));
        else
            align_line(own, w.counts[size_t(l)], row(l + 1), v, row(l));
    }
    for (int l = ref + 1; l <= hi; ++l) {
        const Run* own = line_runs(l);
        if (w.counts[size_t(l)] == v)
            std::copy_n(own, v, row(l));
        else
            align_line(own, w.counts[size_t(l)], row(l - 1), v, row(l));
    }
    bars.assign(size_t(v), find_ha_bar{0, 0});
    for (int l = lo; l <= hi; ++l)
        for (int i = 0; i < v; ++i) {
            bars[size_t(i)].start += row(l)[i].start;
            bars[size_t(i)].width += row(l)[i].length;
        }
}

} // namespace

bool extract_bar_list(BarWindow& w, int j, int k, std::vector<find_ha_bar>& bars)
{
    bars.clear();
    if (w.r <= 0 || w.lines <= 0 || k < 0 || k > 2)
        return false;
    const int t = kThreshold[k];
    std::vector<Zone> zones;
    walk_zones(w, [&](int s, int e) {
        if (!zones.empty() && s - zones.back().end() < w.merge_distance)
            zones.back().length = e - zones.back().start;
        else
            zones.push_back({s, e - s});
        return zones.size() < size_t(kPassZones);
    });
    if (zones.empty())
        return false;
    merge_zones(w, zones, j, t);
    const Extent x = extent_of(w, zones);
    if (tried_before(w, k, x))
        return false;
    int w0 = 0;
    const int most = runs_of_lines(w, t, x, &w0);
    const int deficit = reference_deficit(w, most);
    if (deficit < 0)
        return false;
    const int v = most - deficit;
    if (v < 2)
        return false;
    int ref = w0;
    if (deficit != 0)
        for (int l = 0; l < w.lines; ++l)
            if (w.counts[size_t(l)] == v) {
                ref = l;
                break;
            }
    int lo = ref, hi = ref;
    band_about(w, ref, v, &lo, &hi);
    sum_aligned_bars(w, ref, v, lo, hi, bars);
    return bars.size() >= 2;
}

} // namespace qbc
