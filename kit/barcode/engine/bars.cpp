// Run filters and bar forming: stacks of runs on consecutive lines become bars.
#include "runs.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace qbc {
namespace {

// Bar numbers are 16-bit with 65535 meaning none: a zone keeps at most 65535 bars.
constexpr int kMaxBars = 65535;

using LineIndex = RunLines;

// First run of [begin, end) whose end reaches `start` (ends grow along a line).
int first_reaching(const std::vector<RunRecord>& runs, int begin, int end, int start)
{
    const auto it = std::lower_bound(runs.begin() + begin, runs.begin() + end, start,
                                     [](const RunRecord& r, int s) { return r.end < s; });
    return int(it - runs.begin());
}

// The first run of a neighbouring line whose end reaches a run's start, for runs visited in
// index order (forward) or in reverse: along one line the answer moves one way only, so the
// cursor walks instead of searching.
class NeighbourCursor {
public:
    NeighbourCursor(const std::vector<RunRecord>& runs, const LineIndex& lines, int offset, bool forward)
        : runs_(runs), lines_(lines), offset_(offset), forward_(forward)
    {
    }
    // Returns [first, end) of the neighbour line's runs, first being the first that reaches `r`.
    std::pair<int, int> at(const RunRecord& r)
    {
        const int target = r.line + offset_;
        if (!valid_ || target != line_) {
            valid_ = true, line_ = target;
            std::tie(b_, e_) = lines_(target);
            j_ = forward_ ? b_ : e_;
        }
        if (forward_) {
            while (j_ < e_ && runs_[size_t(j_)].end < r.start)
                ++j_;
        } else {
            while (j_ > b_ && runs_[size_t(j_ - 1)].end >= r.start)
                --j_;
        }
        return {j_, e_};
    }

private:
    const std::vector<RunRecord>& runs_;
    const LineIndex& lines_;
    int offset_;
    bool forward_;
    bool valid_ = false;
    int line_ = 0, b_ = 0, e_ = 0, j_ = 0;
};

// True when two lines hold runs of the same extents, the runs carrying a flag of skip_a
// (line a) or skip_b (line b) left out. Such lines overlap run for run, one to one, which
// makes the filters' tests between them come out the same for every run.
bool same_runs_walk(const std::vector<RunRecord>& runs, std::pair<int, int> a, uint16_t skip_a, std::pair<int, int> b,
                    uint16_t skip_b)
{
    // Records equal in everything but the line and the bar (so in their flags too) need no
    // skipping. Start, end, bar and flags are compared as one word, the bar masked out.
    if (a.second - a.first == b.second - b.first) {
        static_assert(sizeof(RunRecord) == 10 && offsetof(RunRecord, start) == 2 && offsetof(RunRecord, flags) == 8);
        constexpr uint64_t kBarBits = uint64_t(0xFFFF) << 32; // start, end, bar, flags in memory order
        const uint64_t differ = uint64_t(uint16_t(skip_a ^ skip_b)) << 48;
        const auto* xa = reinterpret_cast<const unsigned char*>(runs.data() + a.first) + 2;
        const auto* xb = reinterpret_cast<const unsigned char*>(runs.data() + b.first) + 2;
        int k = 0;
        const int n = a.second - a.first;
        for (; k < n; ++k, xa += sizeof(RunRecord), xb += sizeof(RunRecord)) {
            uint64_t x, y;
            std::memcpy(&x, xa, 8);
            std::memcpy(&y, xb, 8);
            if (((x ^ y) & ~kBarBits) || (x & differ))
                break;
        }
        if (k == n)
            return true;
    }
    int i = a.first, j = b.first;
    for (;;) {
        while (i < a.second && (runs[size_t(i)].flags & skip_a))
            ++i;
        while (j < b.second && (runs[size_t(j)].flags & skip_b))
            ++j;
        if (i == a.second || j == b.second)
            return i == a.second && j == b.second;
        if (runs[size_t(i)].start != runs[size_t(j)].start || runs[size_t(i)].end != runs[size_t(j)].end)
            return false;
        ++i, ++j;
    }
}

// Most neighbouring lines differ in their first runs: told apart here, without a call.
inline bool same_runs(const std::vector<RunRecord>& runs, std::pair<int, int> a, uint16_t skip_a, std::pair<int, int> b,
                      uint16_t skip_b)
{
    if (a.first < a.second && b.first < b.second) {
        const RunRecord &x = runs[size_t(a.first)], &y = runs[size_t(b.first)];
        if (!(x.flags & skip_a) && !(y.flags & skip_b) && (x.start != y.start || x.end != y.end))
            return false;
    }
    return same_runs_walk(runs, a, skip_a, b, skip_b);
}

int compact(std::vector<RunRecord>& runs, int count, uint16_t flag)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (!(runs[size_t(i)].flags & flag))
            runs[size_t(n++)] = runs[size_t(i)];
    return n;
}

} // namespace

int filter_1_runs(dtct_handle* ctx, std::vector<RunRecord>& runs, int count, RunLines* lines)
{
    if (count < 2)
        return count;
    int merges = 0;
    int collected[32];
    // Neighbouring runs of one line collected from the next line, closer than 8 pixels, merge
    // into the later one; the earlier is marked merged.
    auto merge_collected = [&](int n) {
        for (int k = 0; k + 1 < n; ++k) {
            RunRecord& p = runs[size_t(collected[k])];
            RunRecord& q = runs[size_t(collected[k + 1])];
            if (q.start - p.end <= 7) {
                p.flags |= 2;
                q.start = p.start;
                ++merges;
            }
        }
    };
    RunLines local;
    RunLines& line_range = lines ? *lines : local;
    line_range.make(runs, count);
    // With no run marked merged, the comparisons of neighbouring lines below ignore the marks:
    // those of the forward pass answer the backward pass's (while it has merged nothing) and
    // the second filter's (when nothing was merged at all).
    bool unmarked = true;
    for (int i = 0; i < count; ++i)
        unmarked = unmarked && !(runs[size_t(i)].flags & 2);
    std::vector<uint8_t>& same_next = line_range.same_next;
    if (unmarked)
        same_next.assign(size_t(line_range.line_count), 0);
    line_range.same_known = false;
    NeighbourCursor below(runs, line_range, 1, true);
    for (int i = 0; i + 1 < count; ++i) {
        const RunRecord& r = runs[size_t(i)];
        if (i == 0 || runs[size_t(i - 1)].line != r.line) {
            // a line whose runs the next line repeats merges nothing there
            const auto mine = line_range(r.line);
            const bool same = same_runs(runs, mine, 2, line_range(r.line + 1), 0);
            if (unmarked && merges == 0)
                same_next[size_t(r.line - line_range.first_line)] = same;
            if (same) {
                i = mine.second - 1;
                continue;
            }
        }
        if (r.flags & 2)
            continue;
        const auto [first, e] = below.at(r);
        int n = 0;
        for (int j = first; j < e && n < 32 && runs[size_t(j)].start <= r.end; ++j)
            collected[n++] = j;
        merge_collected(n);
    }
    NeighbourCursor above(runs, line_range, -1, false);
    for (int i = count - 1; i >= 1; --i) {
        const RunRecord& r = runs[size_t(i)];
        if (i == count - 1 || runs[size_t(i + 1)].line != r.line) {
            const auto mine = line_range(r.line);
            if (unmarked && merges == 0 ? line_range.same_as_next(r.line - 1)
                                        : same_runs(runs, mine, 2, line_range(r.line - 1), 2)) {
                i = mine.first;
                continue;
            }
        }
        if (r.flags & 2)
            continue;
        const auto [first, e] = above.at(r);
        // Collected from R downward: where more than 32 overlap R, the 32 nearest R in index
        // order are the ones kept.
        int overlapping = 0;
        for (int j = first; j < e && runs[size_t(j)].start <= r.end; ++j)
            overlapping += !(runs[size_t(j)].flags & 2);
        int skip = std::max(overlapping - 32, 0), n = 0;
        for (int j = first; j < e && n < 32 && runs[size_t(j)].start <= r.end; ++j)
            if (!(runs[size_t(j)].flags & 2) && skip-- <= 0)
                collected[n++] = j;
        merge_collected(n);
    }
    if (!merges) {
        line_range.same_known = unmarked;
        return count;
    }
    log(ctx, 5, "Removing %d runs on %d\n", merges, count);
    line_range.forget();
    return compact(runs, count, 2);
}

int filter_2_runs(dtct_handle* ctx, std::vector<RunRecord>& runs, int count, RunLines* lines)
{
    int removed = 0;
    RunLines local;
    RunLines& line_range = lines ? *lines : local;
    line_range.make(runs, count);
    NeighbourCursor sides[2] = {{runs, line_range, -1, true}, {runs, line_range, 1, true}};
    for (int i = 0; i < count; ++i) {
        RunRecord& r = runs[size_t(i)];
        if (i == 0 || runs[size_t(i - 1)].line != r.line) {
            // a line repeated by a neighbour has no spur: every run has its twin there
            const auto mine = line_range(r.line);
            if (line_range.same_known ? line_range.same_as_next(r.line - 1) || line_range.same_as_next(r.line)
                                      : same_runs(runs, mine, 0, line_range(r.line - 1), 0) ||
                                            same_runs(runs, mine, 0, line_range(r.line + 1), 0)) {
                i = mine.second - 1;
                continue;
            }
        }
        int counts[2][2] = {{0, 0}, {0, 0}}; // [above/below][overlapping, overhanging]
        for (int side = 0; side < 2; ++side) {
            const auto [first, e] = sides[side].at(r);
            for (int j = first; j < e && runs[size_t(j)].start <= r.end; ++j) {
                const RunRecord& o = runs[size_t(j)];
                counts[side][0]++;
                if (o.end - 16 >= r.end && r.start >= o.start + 16)
                    counts[side][1]++;
            }
        }
        if ((counts[0][0] == 0 && counts[1][1] > 0) || (counts[0][1] > 0 && counts[1][0] == 0)) {
            r.flags |= 1;
            ++removed;
        }
    }
    if (!removed)
        return count;
    log(ctx, 5, "Removing %d runs on %d\n", removed, count);
    line_range.forget();
    return compact(runs, count, 1);
}

namespace {

struct Former {
    Former(dtct_handle* c, std::vector<RunRecord>& r, int n, BarStore& b, bool class_2, RunLines* l)
        : ctx(c), runs(r), count(n), bars(b), class2(class_2), lines(l)
    {
    }
    dtct_handle* ctx;
    std::vector<RunRecord>& runs;
    int count;
    BarStore& bars;
    bool class2;
    RunLines* lines;
    bool resort = false;
    std::vector<int> chain;
    std::vector<const RunRecord*> chain_runs;
    std::vector<int> split_s, split_w;
    struct Segment {
        int start, length, max_width, kind;
        bool cut;
    };
    std::vector<Segment> split_segments;

    // Bit 1 marks the runs of the bar under split only while the split runs.
    void clear_marks()
    {
        for (int idx : chain)
            runs[size_t(idx)].flags &= uint16_t(~2);
    }

    // Orients the ends of a bar from the lines of its runs near either extreme.
    static void orient(BarRecord& bar, int min_start, int max_end, const std::vector<const RunRecord*>& rs)
    {
        const int m = (max_end - min_start) / 8 + 1;
        int64_t smin = 0, nmin = 0, smax = 0, nmax = 0;
        for (const RunRecord* r : rs) {
            if (r->start <= min_start + m)
                smin += r->line, ++nmin;
            if (r->end >= max_end - m)
                smax += r->line, ++nmax;
        }
        const int64_t avg_min = nmin ? (smin + nmin / 2) / nmin : 0;
        const int64_t avg_max = nmax ? (smax + nmax / 2) / nmax : 0;
        if (avg_min > avg_max)
            bar.pos_a = int16_t(max_end), bar.pos_b = int16_t(min_start);
        else
            bar.pos_a = int16_t(min_start), bar.pos_b = int16_t(max_end);
    }

    // Scratch of join and split, kept from bar to bar.
    std::vector<const RunRecord*> mine, theirs, all;

    void runs_of(const BarRecord& b, int number, std::vector<const RunRecord*>& out) const
    {
        out.clear();
        for (int i = std::max(0, b.first_run); i <= b.last_run && i < count; ++i)
            if (runs[size_t(i)].bar == number)
                out.push_back(&runs[size_t(i)]);
    }

    bool regular(const BarRecord& bar, int min_start, int max_end) const
    {
        const int span = bar.last_line - bar.first_line, t = bar.thickness;
        if (!(span > 2 * t))
            return true;
        int64_t aj = 0, ar = 0, kl = 0, kr = 0;
        for (int idx : chain) {
            const RunRecord& r = runs[size_t(idx)];
            const int k = r.line - bar.first_line, li = r.start - min_start, ri = max_end - r.end;
            aj += li, ar += ri, kl += int64_t(li) * k, kr += int64_t(ri) * k;
        }
        const int64_t cl = aj ? kl * 256 / (aj * (span + 1)) : 0;
        const int64_t cr = ar ? kr * 256 / (ar * (span + 1)) : 0;
        return 2 * aj >= ar && 2 * ar >= aj && ((cl <= 119 && cr >= 137) || (cl >= 137 && cr <= 119));
    }

    static bool thick_short(const BarRecord& b)
    {
        const int span = b.last_line - b.first_line;
        return b.thickness >= 9 && 2 * b.thickness <= span;
    }

    // Re-unites a bar with an earlier one whose runs touch it; true when it was merged.
    bool join(BarRecord& bar)
    {
        const int len = std::abs(bar.pos_b - bar.pos_a + 1);
        const int nbars = bars.size();
        if (thick_short(bar) || nbars == 0 || 3 * bar.thickness > 2 * len ||
            bars[nbars - 1].last_line < bar.first_line - 8)
            return false;
        mine.clear(); // gathered when a neighbour passes the cheap tests
        for (int pi = nbars - 1; pi >= 0 && bars[pi].last_line >= bar.first_line - 8; --pi) {
            BarRecord& p = bars[pi];
            if (p.last_line < bar.first_line - 1 || thick_short(p) ||
                3 * p.thickness > 2 * std::abs(p.pos_b - p.pos_a + 1))
                continue;
            if (p.high() + 5 < bar.low() || bar.high() + 5 < p.low())
                continue;
            if (mine.empty()) // the bar's runs are its chain
                for (int idx : chain)
                    mine.push_back(&runs[size_t(idx)]);
            runs_of(p, pi, theirs);
            bool touch = false;
            auto by_line = [](const RunRecord* x, const RunRecord* y) { return x->line < y->line; };
            if (std::is_sorted(mine.begin(), mine.end(), by_line) &&
                std::is_sorted(theirs.begin(), theirs.end(), by_line)) {
                // both in line order: only the neighbour's runs of the lines next to a run
                size_t lo = 0;
                for (const RunRecord* a : mine) {
                    while (lo < theirs.size() && theirs[lo]->line < a->line - 1)
                        ++lo;
                    for (size_t j = lo; j < theirs.size() && theirs[j]->line <= a->line + 1 && !touch; ++j)
                        touch = a->start <= theirs[j]->end + 2 && theirs[j]->start <= a->end + 2;
                    if (touch)
                        break;
                }
            } else {
                for (const RunRecord* a : mine) {
                    for (const RunRecord* b : theirs)
                        if (std::abs(a->line - b->line) <= 1 && a->start <= b->end + 2 && b->start <= a->end + 2) {
                            touch = true;
                            break;
                        }
                    if (touch)
                        break;
                }
            }
            if (!touch)
                continue;
            all.assign(theirs.begin(), theirs.end());
            for (const RunRecord* a : mine) {
                const_cast<RunRecord*>(a)->bar = uint16_t(pi);
                all.push_back(a);
            }
            int first = 32767, last = -32768, min_start = 32767, max_end = -32768;
            int64_t area = 0;
            for (const RunRecord* r : all) {
                first = std::min<int>(first, r->line), last = std::max<int>(last, r->line);
                min_start = std::min<int>(min_start, r->start), max_end = std::max<int>(max_end, r->end);
                area += r->end - r->start + 1;
            }
            p.first_line = int16_t(first), p.last_line = int16_t(last);
            p.thickness = int16_t(area / (max_end - min_start + 1));
            orient(p, min_start, max_end, all);
            p.first_run = std::min(p.first_run, bar.first_run);
            p.last_run = std::max(p.last_run, bar.last_run);
            return true;
        }
        return false;
    }

    // Cuts the parts of a bar that are not one clean stroke (such as a crossing line's
    // stroke); false when the bar is dropped.
    bool split(BarRecord& bar, int number)
    {
        // The chain holds the bar's runs, one per line from the first line on: the per-line
        // extents come from it directly, not from a walk over the bar's whole index range
        // (which for a tall bar spans every run of the lines it crosses).
        const int n = bar.last_line - bar.first_line + 1;
        if (n < 2)
            return true;
        if (int(chain.size()) != n)
            return true;
        for (int idx : chain)
            runs[size_t(idx)].flags |= 2;
        std::vector<int>& s = split_s;
        std::vector<int>& w = split_w;
        s.resize(size_t(n)), w.resize(size_t(n));
        for (int d = 0; d < n; ++d) {
            const RunRecord& r = runs[size_t(chain[size_t(d)])];
            if (r.line - bar.first_line != d)
                return clear_marks(), true;
            s[size_t(d)] = r.start + r.end;
            w[size_t(d)] = r.end - r.start;
        }
        const std::vector<int>& first = chain;
        const int slope = (s[size_t(n - 1)] - s[0]) / (n - 1);
        std::vector<Segment>& segs = split_segments;
        segs.clear();
        for (int d = 1; d < n; ++d) {
            const int diff = s[size_t(d)] - s[size_t(d - 1)];
            const int kind = std::abs(diff - slope) <= 4 ? 2 : 1;
            if (!segs.empty() && segs.back().kind == kind) {
                segs.back().length++;
                segs.back().max_width = std::max(segs.back().max_width, w[size_t(d)]);
            } else {
                if (segs.size() >= 512)
                    break;
                if (segs.empty())
                    segs.push_back({0, 2, std::max(w[0], w[size_t(d)]), kind, false});
                else
                    segs.push_back({d, 1, w[size_t(d)], kind, false});
            }
        }
        if (segs.size() <= 1)
            return clear_marks(), true;
        const int ns = int(segs.size());
        for (int k = 0; k < ns; ++k) {
            Segment& g = segs[size_t(k)];
            bool cut = 2 * g.length > g.max_width;
            for (int nb = k - 1; nb <= k + 1 && !cut; nb += 2) {
                if (nb < 0 || nb >= ns)
                    continue;
                const int other = segs[size_t(nb)].max_width;
                if (g.max_width * 4 < other || (g.length >= 5 && g.kind == 2 && g.max_width * 5 < 4 * other))
                    cut = true;
            }
            g.cut = cut;
        }
        for (const Segment& g : segs) {
            if (!g.cut)
                continue;
            resort = true;
            for (int d = g.start; d < g.start + g.length && d < n; ++d) {
                RunRecord& r = runs[size_t(first[size_t(d)])];
                r.bar = kNoBar;
                r.flags = uint16_t((r.flags & ~2) | 0x8000);
            }
        }
        int v = 0;
        while (v < ns && segs[size_t(v)].cut)
            ++v;
        if (v == ns)
            return clear_marks(), true;
        int o = v + 1;
        while (o < ns && !segs[size_t(o)].cut)
            ++o;
        const int line_from = segs[size_t(v)].start;
        const int line_to = o < ns ? segs[size_t(o)].start : n; // exclusive
        int first_line = 32767, last_line = -32768, first_run = -1, last_run = -1;
        int min_start = 32767, max_end = -32768, min_line = 0, max_line = 0;
        int64_t area = 0;
        for (int d = line_from; d < line_to; ++d) {
            const int i = first[size_t(d)];
            const RunRecord& r = runs[size_t(i)];
            if (!(r.flags & 2))
                continue;
            first_line = std::min<int>(first_line, r.line), last_line = std::max<int>(last_line, r.line);
            first_run = first_run < 0 ? i : std::min(first_run, i);
            last_run = std::max(last_run, i);
            area += r.end - r.start + 1;
            if (r.start < min_start)
                min_start = r.start, min_line = r.line;
            if (r.end > max_end)
                max_end = r.end, max_line = r.line;
        }
        if (first_run >= 0 && o < ns) {
            // the chain's runs from segment o on are free for later bars
            for (int d = segs[size_t(o)].start; d < n; ++d) {
                RunRecord& r = runs[size_t(first[size_t(d)])];
                if (r.flags & 2) {
                    r.bar = kNoBar;
                    r.flags &= uint16_t(~3);
                    resort = true;
                }
            }
        }
        if (first_run < 0) {
            for (int idx : chain) // a dropped bar leaves no run carrying its number
                if (runs[size_t(idx)].bar == uint16_t(number))
                    runs[size_t(idx)].bar = kNoBar;
            clear_marks();
            return false;
        }
        clear_marks();
        bar.first_line = int16_t(first_line), bar.last_line = int16_t(last_line);
        bar.first_run = first_run, bar.last_run = last_run;
        bar.thickness = int16_t(area / (max_end - min_start + 1));
        if (max_line < min_line)
            bar.pos_a = int16_t(max_end), bar.pos_b = int16_t(min_start);
        else
            bar.pos_a = int16_t(min_start), bar.pos_b = int16_t(max_end);
        return true;
    }

    int run()
    {
        for (int i = 0; i < count; ++i)
            runs[size_t(i)].flags &= uint16_t(~1);
        // Index of each line's first run, for stepping to the next line of a chain.
        RunLines local;
        RunLines& line_range = lines ? *lines : local;
        line_range.make(runs, count);
        // Chains reach each line roughly left to right: the last answer on a line is a
        // close starting point for the next search there.
        std::vector<int> hint;
        if (count > 0)
            hint.assign(size_t(runs[size_t(count - 1)].line - runs[0].line + 2), -1);
        auto hinted_first_reaching = [&](int line, int b, int e, int start) {
            int& h = hint[size_t(line - line_range.first_line)];
            int j = h < b || h > e ? b : h;
            int steps = 0;
            while (j < e && runs[size_t(j)].end < start && steps < 8)
                ++j, ++steps;
            while (j > b && runs[size_t(j - 1)].end >= start && steps < 8)
                --j, ++steps;
            if (steps == 8)
                j = first_reaching(runs, b, e, start);
            return h = j;
        };
        for (int q = 0; q < count; ++q) {
            if (runs[size_t(q)].flags & 1)
                continue;
            const int number = bars.size();
            const bool recorded = number < kMaxBars;
            const uint16_t tag = recorded ? uint16_t(number) : kNoBar;
            chain.assign(1, q);
            int cur = q;
            int min_start = runs[size_t(q)].start, max_end = runs[size_t(q)].end;
            int64_t area = max_end - min_start + 1;
            int direction = 0;
            bool uniform = true; // every run of the chain has the first one's extent
            for (;;) {
                const RunRecord& c = runs[size_t(cur)];
                const auto [b, e] = line_range(c.line + 1);
                int join = -1;
                for (int j = hinted_first_reaching(c.line + 1, b, e, c.start); j < e && runs[size_t(j)].start <= c.end; ++j)
                    if (!(runs[size_t(j)].flags & 1)) {
                        join = j;
                        break;
                    }
                if (join < 0)
                    break;
                const RunRecord& r = runs[size_t(join)];
                const int x = std::max((c.end - c.start) / 8, 8);
                int shift = 0;
                if (c.end + x < r.end && c.start + x < r.start)
                    shift = 1;
                else if (c.start - x > r.start && c.end - x > r.end)
                    shift = -1;
                if (direction == 0)
                    direction = shift;
                else if ((direction == 1 && shift == -1) || (direction == -1 && shift == 1))
                    break;
                RunRecord& jr = runs[size_t(join)];
                uniform = uniform && jr.start == runs[size_t(q)].start && jr.end == runs[size_t(q)].end;
                jr.flags |= 1;
                jr.bar = tag;
                area += jr.end - jr.start + 1;
                min_start = std::min<int>(min_start, jr.start);
                max_end = std::max<int>(max_end, jr.end);
                cur = join;
                chain.push_back(join);
            }
            runs[size_t(q)].flags |= 1;
            runs[size_t(q)].bar = tag;
            if (!recorded)
                continue;
            BarRecord bar;
            if (direction == 1)
                bar.pos_a = int16_t(min_start), bar.pos_b = int16_t(max_end);
            else if (direction == -1)
                bar.pos_a = int16_t(max_end), bar.pos_b = int16_t(min_start);
            else if (uniform) // every run lies near both extremes: the lines average alike
                bar.pos_a = int16_t(min_start), bar.pos_b = int16_t(max_end);
            else {
                chain_runs.clear();
                for (int idx : chain)
                    chain_runs.push_back(&runs[size_t(idx)]);
                orient(bar, min_start, max_end, chain_runs);
            }
            bar.first_line = runs[size_t(q)].line;
            bar.last_line = runs[size_t(cur)].line;
            bar.first_run = q;
            bar.last_run = cur;
            bar.thickness = int16_t(max_end > min_start ? area / (max_end - min_start) : 1);
            const int span = bar.last_line - bar.first_line;
            const bool simple = span <= 32 && (bar.thickness < 9 || 2 * bar.thickness >= span);
            if (regular(bar, min_start, max_end) && (simple || class2)) {
                if (join(bar))
                    continue;
            } else if (!uniform && !split(bar, number)) { // a uniform chain is one clean stroke
                continue;
            }
            if (ctx->options[5] >= 6)
                log(ctx, 6, "Bar coords %d %d %d %d, thickness %d\n", bar.pos_a, bar.first_line, bar.pos_b,
                    bar.last_line, bar.thickness);
            bars.push(bar);
        }
        if (resort)
            sort_bars();
        return bars.size();
    }

    void sort_bars()
    {
        const int n = bars.size();
        std::vector<int> order(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            order[size_t(i)] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return sort_again(bars[a], bars[b]) < 0; });
        std::vector<uint16_t> renumber(static_cast<size_t>(n));
        std::vector<BarRecord> sorted(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            sorted[size_t(i)] = bars[order[size_t(i)]];
            renumber[size_t(order[size_t(i)])] = uint16_t(i);
        }
        for (int i = 0; i < n; ++i)
            bars[i] = sorted[size_t(i)];
        for (int i = 0; i < count; ++i) {
            RunRecord& r = runs[size_t(i)];
            if (r.bar != kNoBar && r.bar < n)
                r.bar = renumber[r.bar];
        }
        log(ctx, 6, "Sorted bars again\n");
        if (ctx->options[5] >= 6)
            for (int i = 0; i < n; ++i)
                log(ctx, 6, "Bar coords %d %d %d %d, thickness %d\n", bars[i].pos_a, bars[i].first_line, bars[i].pos_b,
                    bars[i].last_line, bars[i].thickness);
    }
};

} // namespace

int form_bars(dtct_handle* ctx, std::vector<RunRecord>& runs, int count, BarStore& bars, std::vector<MainBar>* main_bars,
              RunLines* lines)
{
    bars.clear();
    Former f(ctx, runs, count, bars, (ctx->options[28] & 2) != 0, lines);
    const int n = f.run();
    if (ctx->options[11] && main_bars) {
        main_bars->clear();
        for (int i = 0; i < n; ++i) {
            const BarRecord& b = bars[i];
            if (b.pos_a != 0 && b.first_line != 0 && b.pos_b != 0 && b.pos_a < ctx->width - 1 &&
                b.pos_b < ctx->width - 1 && b.last_line < ctx->height - 1 && b.thickness <= 6 &&
                std::abs(b.pos_b - b.pos_a) >= ctx->options[2])
                main_bars->push_back({b.pos_a, b.first_line, b.pos_b, b.last_line, b.thickness});
        }
    }
    return n;
}

} // namespace qbc
