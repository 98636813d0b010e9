// Pen-scanner strip cleaning: white-run corridors, the line between them, and its boundaries.
#include "pen_lines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct ParamSet {
    int cmult, cdiv, max_cutvals, min_average_separation;
};
constexpr ParamSet SETS[8] = {{1, 1, 25, 7}, {2, 1, 37, 7}, {1, 2, 16, 7}, {1, 1, 11, 6},
                              {2, 1, 25, 6}, {1, 2, 37, 5}, {1, 1, 16, 4}, {1, 1, 11, 3}};

inline int ink(uint8_t b) { return __builtin_popcount(unsigned(b)); }
inline const uint8_t* at(const INFOS_4* r, int row, int col) { return r->image + size_t(row) * r->stride + col; }

// ---------------------------------------------------------------------------------------------
// Segmentation: long white runs linked into blocks.

// Appends a block holding one run; false when the table is full.
bool new_block(PenContext& c, int run)
{
    if (int(c.blocks.size()) >= PEN_MAX_ENTRIES)
        return false;
    EXTBLOCK b{int16_t(run), int16_t(run), 32767, 0, 0, int16_t(run), 0};
    c.blocks.push_back(b);
    c.runs[size_t(run)].block = int16_t(c.blocks.size() - 1);
    return true;
}

// Builds the runs and blocks of the window for cut length T; false when the tables overflow.
bool build_runs(PenContext& c, const INFOS_4* r, int T)
{
    c.runs.clear();
    c.blocks.clear();
    int label_next = 0;
    int prev_begin = 0, prev_end = 0;
    for (int y = 0; y < r->rows; ++y) {
        const int begin = int(c.runs.size());
        const uint8_t* row = at(r, y, 0);
        for (int x = 0; x < r->width;) {
            if (row[x]) {
                ++x;
                continue;
            }
            int e = x;
            while (e < r->width && !row[e])
                ++e;
            if (e - x > T) {
                if (int(c.runs.size()) >= PEN_MAX_ENTRIES)
                    return false;
                c.runs.push_back(EXTRUN{int16_t(x), int16_t(e - x), int16_t(y), -1, -1});
            }
            x = e;
        }
        const int end = int(c.runs.size());
        for (int ri = begin; ri < end; ++ri) {
            bool marked = false, first_contact = true;
            for (int pi = prev_begin; pi < prev_end; ++pi) {
                EXTRUN& R = c.runs[size_t(ri)];
                const EXTRUN& P = c.runs[size_t(pi)];
                if (!(P.x < R.x + R.len && P.x + P.len >= R.x))
                    continue;
                if (R.label < 0) {
                    R.label = P.label;
                } else if (P.label != R.label) {
                    const int16_t old = P.label;
                    for (int k = 0; k < ri; ++k)
                        if (c.runs[size_t(k)].label == old)
                            c.runs[size_t(k)].label = R.label;
                }
                bool breaks = false;
                if (first_contact) {
                    const EXTRUN& F = c.runs[size_t(c.blocks[size_t(P.block)].first)];
                    const bool similar = F.len / 2 <= R.len && R.len <= 2 * F.len;
                    const bool overlap = R.x < F.x + F.len && F.x < R.x + R.len;
                    breaks = !(similar && overlap && R.row - F.row <= 8);
                }
                if (R.block < 0) {
                    EXTBLOCK& B = c.blocks[size_t(P.block)];
                    const int last = B.last;
                    if (c.runs[size_t(last)].row < R.row) {
                        if (!breaks) {
                            B.max_x_row = B.last; // remembered for an undo
                            B.last = int16_t(ri);
                            c.runs[size_t(ri)].block = P.block;
                        } else if (!new_block(c, ri)) {
                            return false;
                        }
                    } else {
                        // A fork: another run of this row already continued the block.
                        B.last = B.max_x_row;
                        if (!new_block(c, last) || !new_block(c, ri))
                            return false;
                        marked = true;
                    }
                } else {
                    // A merge: the run touches a second run of the previous row.
                    if (!marked) {
                        EXTBLOCK& B = c.blocks[size_t(R.block)];
                        if (B.last == ri && B.first != ri)
                            B.last = B.max_x_row;
                        marked = true;
                    }
                    if (!new_block(c, ri))
                        return false;
                }
                first_contact = false;
            }
            EXTRUN& R = c.runs[size_t(ri)];
            if (R.label < 0) {
                R.label = int16_t(label_next++ & 0x7FFF);
                if (R.block < 0 && !new_block(c, ri))
                    return false;
            } else if (R.block < 0 && !new_block(c, ri)) {
                return false;
            }
        }
        prev_begin = begin, prev_end = end;
    }
    return true;
}

void block_statistics(PenContext& c)
{
    for (size_t b = 0; b < c.blocks.size(); ++b) {
        EXTBLOCK& B = c.blocks[b];
        unsigned area = 0;
        B.min_x = 32767, B.max_x = 0;
        for (int i = B.first; i <= B.last && i < int(c.runs.size()); ++i) {
            const EXTRUN& R = c.runs[size_t(i)];
            if (R.block != int(b))
                continue;
            area += unsigned(R.len);
            if (R.x < B.min_x)
                B.min_x = R.x, B.min_x_row = R.row;
            if (R.x + R.len > B.max_x)
                B.max_x = int16_t(R.x + R.len), B.max_x_row = R.row;
        }
        B.area = uint16_t(std::min(area, 65535u));
    }
}

// ---------------------------------------------------------------------------------------------
// Line finding.

constexpr int NK = 10, NS = 9, MISSING = -1, FAR = 1024;

struct Tables {
    int top[NK][NS], bottom[NK][NS];
};

inline bool known(int v) { return v != MISSING; }

// Removes corridor k at slice s: later entries move one lower; the last entry becomes missing
// unless `keep_last`.
void remove_at(Tables& t, int k, int s, int K, bool keep_last)
{
    for (int i = k; i + 1 < K; ++i)
        t.top[i][s] = t.top[i + 1][s], t.bottom[i][s] = t.bottom[i + 1][s];
    if (!keep_last && K >= 1)
        t.top[K - 1][s] = t.bottom[K - 1][s] = MISSING;
}

// Moves entries from `from` one index higher at slice s (never past K) in one table.
void shift_up(int (*T)[NS], int from, int s, int K)
{
    for (int i = std::min(K, NK - 1); i > from; --i)
        T[i][s] = T[i - 1][s];
    if (from >= 0 && from < NK)
        T[from][s] = MISSING;
}

// The realignment family: `lo` works on bottoms, else on tops.
void eye_eq_on(bool lo, int k, int first, int end, int step, int K, Tables& t)
{
    int(*T)[NS] = lo ? t.bottom : t.top;
    for (int g = first; g != end; g += step) {
        const int p = g - step;
        if (p < 0 || p >= NS || g < 0 || g >= NS)
            continue;
        const int A = T[k][p];
        if (!known(A))
            continue;
        const bool dk = known(T[k][g]);
        const int D = dk ? std::abs(T[k][g] - A) : FAR;
        const int E = (k == 0 || !known(T[k - 1][g])) ? FAR : std::abs(T[k - 1][g] - A);
        const int F = (k == K - 1 || k + 1 >= NK || !known(T[k + 1][g])) ? FAR : std::abs(T[k + 1][g] - A);
        const bool ck = k > 0 && known(T[k - 1][g]) && known(T[k - 1][p]);
        const int C = ck ? T[k - 1][g] - T[k - 1][p] : FAR;
        const bool out = dk ? (3 * F >= 2 * D && 3 * E < 2 * D) : ((!ck && E < 5) || (ck && E < C));
        if (!out)
            continue;
        const bool before = E < C && k >= 1;
        if (lo) {
            if (before)
                shift_up(t.bottom, k - 1, g, K), shift_up(t.top, k, g, K);
            else
                shift_up(t.bottom, k, g, K), shift_up(t.top, k + 1, g, K);
        } else {
            const int from = before ? k - 1 : k;
            shift_up(t.top, from, g, K), shift_up(t.bottom, from, g, K);
        }
    }
}

int count_misalignments(const Tables& t, int K, int n)
{
    int total = 0;
    for (int k = 0; k < K; ++k)
        for (int which = 0; which < 2; ++which) {
            const int(*T)[NS] = which ? t.bottom : t.top;
            for (int dir = 0; dir < 2; ++dir) {
                const int step = dir ? -1 : 1;
                for (int s = dir ? n - 2 : 1; s >= 0 && s < n; s += step) {
                    const int ps = s - step;
                    const int prev = T[k][ps];
                    if (!known(prev))
                        continue;
                    const int cur = T[k][s];
                    auto dist = [&](int v) { return known(v) ? std::abs(v - prev) : FAR; };
                    const int low = k + 1 < NK ? dist(T[k + 1][s]) : FAR;
                    if (k == 0) {
                        const int lowd = k + 1 < NK && known(T[k + 1][s]) ? std::abs(T[k + 1][s] - prev) : 3072;
                        if (known(cur) && std::abs(cur - prev) > 1536 && 2 * std::abs(cur - prev) <= 3 * lowd)
                            ++total;
                        continue;
                    }
                    const int up = T[k - 1][s], up_prev = T[k - 1][ps];
                    if (!known(cur)) {
                        if (known(up) && known(up_prev) && dist(up) < up - up_prev)
                            ++total;
                        continue;
                    }
                    const int d = std::abs(cur - prev);
                    if (k < K - 1) {
                        if (3 * dist(up) < 2 * d && 2 * d <= 3 * low)
                            ++total;
                    } else if (3 * dist(up) < 2 * d && d < 1537) {
                        ++total;
                    }
                }
            }
        }
    return total;
}

bool corridor_known_anywhere(const Tables& t, int k, int n)
{
    for (int s = 0; s < n; ++s)
        if (known(t.top[k][s]) || known(t.bottom[k][s]))
            return true;
    return false;
}

// Interpolated rows of one table row over the slices.
void interpolate(const int* v, int n, int* out)
{
    int first = -1, last = -1;
    for (int s = 0; s < n; ++s)
        if (known(v[s])) {
            if (first < 0)
                first = s;
            last = s;
        }
    for (int s = 0; s < n; ++s)
        out[s] = MISSING;
    if (first < 0)
        return;
    for (int s = 0; s <= first; ++s)
        out[s] = v[first];
    for (int s = last; s < n; ++s)
        out[s] = v[last];
    int s1 = first;
    for (int s2 = first + 1; s2 <= last; ++s2) {
        if (!known(v[s2]))
            continue;
        const int d = s2 - s1 - 1;
        const int y1 = v[s1], y2 = v[s2];
        for (int i = 0; i < d; ++i)
            out[s1 + 1 + i] = y1 == 0 ? y2 : y1 + i * (y2 - y1) / d;
        out[s2] = y2;
        out[s1] = y1;
        s1 = s2;
    }
}

} // namespace

int findfreecol(const EXTRUN* runs, int i, int j, int direction, const INFOS_4* r, int c)
{
    const EXTRUN &a = runs[i], &b = runs[j];
    if (a.row == b.row)
        return -1;
    const int r0 = std::min(a.row, b.row), r1 = std::max(a.row, b.row);
    const int need = (r1 - r0 + 7) / 8;
    auto free_col = [&](int x) {
        if (x < 0 || x >= r->width)
            return false;
        if (r0 + 1 >= r1)
            return true;
        for (int y = r0; y <= r1 - 2; ++y)
            if (*at(r, y, x))
                return false;
        return true;
    };
    if (direction == 1) {
        const int start = std::max({int(a.x), int(b.x), c});
        int end = a.x + a.len;
        if (end >= r->width)
            end = std::max(a.x + a.len / 2, b.x + b.len / 2);
        int stretch = 0;
        for (int x = start; x < end; ++x) {
            stretch = free_col(x) ? stretch + 1 : 0;
            if (stretch >= need)
                return x - need + 1;
        }
        return -1;
    }
    const int start = std::min(c, std::min(a.x + a.len, b.x + b.len) - 1);
    const int stop = b.x != 0 ? b.x : std::min(b.len / 2, a.x + a.len / 2);
    if (c < stop)
        return -1;
    int stretch = 0;
    for (int x = start; x >= stop; --x) {
        stretch = free_col(x) ? stretch + 1 : 0;
        if (stretch >= need)
            return x + need - 1;
    }
    return -1;
}

namespace {

// The walk of eye_progress from run to run: the run it stands on, the column it stands at, the
// rows its runs spanned so far, and the line it draws into the record's side (upper or lower).
struct EyeWalk {
    const PenContext& ctx;
    const EXTRUN* runs;
    int nruns;
    const int* anchors;
    bool right;
    int direction;
    INFOS_4* r;
    int side;
    int margin;
    int cur, pos, lo_row, hi_row;

    // Columns xa to xb of the side's line reach row `row`.
    void record(int xa, int xb, int row) const
    {
        if (xa > xb)
            std::swap(xa, xb);
        xa = std::max(xa, 0), xb = std::min(xb, r->width - 1);
        for (int x = xa; x <= xb; ++x) {
            if (side == 0)
                r->upper[x] = int16_t(std::max<int>(r->upper[x], row));
            else
                r->lower[x] = int16_t(std::min<int>(r->lower[x], row));
        }
    }

    // Whether run k runs on past the column where the current run ends.
    bool covers(int k, int end_col) const { return runs[k].x < end_col && end_col < runs[k].x + runs[k].len - 1; }

    // Step 2: an anchor ahead that runs on past the current run's end and can be reached by a
    // free column; one that reaches less than the margin past it gives way to a later anchor
    // that reaches further. The anchor, its free column into *cross; or -1.
    int anchor_hop(int end_col, int* cross) const
    {
        int next = -1;
        const int n = ctx.colslices;
        for (int s = right ? 1 : n - 2; s >= 0 && s < n && next < 0; s += right ? 1 : -1) {
            const int a = anchors[s];
            if (a < 0 || a >= nruns || a == cur || !covers(a, end_col))
                continue;
            const int fc = findfreecol(runs, cur, a, direction, r, pos);
            if (fc < 0)
                continue;
            next = a, *cross = fc;
            const int reach = right ? runs[a].x + runs[a].len - end_col : end_col - runs[a].x;
            if (reach < margin)
                for (int s2 = s + (right ? 1 : -1); s2 >= 0 && s2 < n; s2 += right ? 1 : -1) {
                    const int b = anchors[s2];
                    if (b < 0 || b >= nruns || b == cur || !covers(b, end_col))
                        continue;
                    const int reach2 = right ? runs[b].x + runs[b].len - end_col : end_col - runs[b].x;
                    const int fc2 = reach2 >= margin ? findfreecol(runs, cur, b, direction, r, pos) : -1;
                    if (fc2 >= 0) {
                        next = b, *cross = fc2;
                        break;
                    }
                }
        }
        return next;
    }

    // Step 3: the nearest run below and above (within ten rows of the rows walked) that runs on
    // past the current run's end and can be reached by a free column; of the two, the one whose
    // row is nearer. The run, its free column into *cross; or -1.
    int nearest_neighbour(int end_col, int row, int* cross) const
    {
        int best[2] = {-1, -1}, bcross[2] = {-1, -1};
        for (int dir = 0; dir < 2; ++dir)
            for (int k = dir ? cur - 1 : cur + 1; k >= 0 && k < nruns; k += dir ? -1 : 1) {
                if (runs[k].row > hi_row + 10 || runs[k].row < lo_row - 10)
                    break;
                if (!covers(k, end_col))
                    continue;
                const int fc = findfreecol(runs, cur, k, direction, r, pos);
                if (fc >= 0) {
                    best[dir] = k, bcross[dir] = fc;
                    break;
                }
            }
        const int pick = best[0] < 0   ? 1
                         : best[1] < 0 ? 0
                                       : (std::abs(runs[best[0]].row - row) <= std::abs(runs[best[1]].row - row) ? 0 : 1);
        *cross = bcross[pick];
        return best[pick];
    }

    // Step 5: the best-scored run beyond the current run's end, the score its distance across
    // and along (along counting an eighth near the window's bottom), under 8; or -1.
    int jump_target(int end_col, int row) const
    {
        int jump = -1, score = 8;
        for (int k = 0; k < nruns; ++k) {
            const bool beyond = right ? runs[k].x > end_col : runs[k].x + runs[k].len - 1 < end_col;
            if (!beyond)
                continue;
            const int dx = right ? runs[k].x - end_col : end_col - (runs[k].x + runs[k].len - 1);
            const int dy = std::abs(runs[k].row - row);
            const int sc = dy + (runs[k].row >= r->rows - 10 ? dx / 8 : dx);
            if (sc < score)
                score = sc, jump = k;
        }
        return jump;
    }

    // The walk stands on run k at column x.
    void step_to(int k, int x)
    {
        pos = x;
        cur = k;
        lo_row = std::min<int>(lo_row, runs[cur].row), hi_row = std::max<int>(hi_row, runs[cur].row);
    }

    // Step 6: from the current run's end to the window's edge, following the gaps between the
    // ink: off an inked row to the next row one way (row + 1 for the upper line, row - 1 for the
    // lower) where that is clear, else the other way, else to the lighter neighbour.
    void extend_to_edge(int end_col, int row) const
    {
        const int toward = side == 0 ? 1 : -1;
        for (int x = end_col; right ? x < r->width : x >= 0; x += right ? 1 : -1) {
            auto inkat = [&](int y) { return y >= 0 && y < r->rows ? ink(*at(r, y, x)) : 8; };
            if (inkat(row) > 1) {
                if (inkat(row + toward) < 2)
                    row += toward;
                else if (inkat(row - toward) < 2)
                    row -= toward;
                else if (std::min(inkat(row + 1), inkat(row - 1)) < inkat(row))
                    row += inkat(row + 1) <= inkat(row - 1) ? 1 : -1;
                row = std::clamp(row, 0, std::max(0, r->rows - 1));
            }
            record(x, x, row);
        }
    }
};

} // namespace

int eye_progress(const PenContext& ctx, const EXTRUN* runs, int nruns, const int* anchors, int start, int direction,
                 INFOS_4* r, int side)
{
    if (start < 0 || start >= nruns || r->width <= 0)
        return -1;
    const bool right = direction == 1;
    const int margin = r->width < 16 ? r->width / 2 : 8;
    EyeWalk walk{ctx,    runs,  nruns, anchors, right, direction, r, side, margin, start, runs[start].x + runs[start].len / 2,
                 runs[start].row, runs[start].row};
    for (int guard = 4 * nruns + 8; guard > 0; --guard) {
        const EXTRUN& R = runs[walk.cur];
        const int end_col = right ? R.x + R.len - 1 : R.x;
        // 1. At the window's edge.
        if (right ? R.x + R.len >= r->width : R.x < 1) {
            walk.record(walk.pos, right ? r->width - 1 : 0, R.row);
            return 0;
        }
        int cross = -1;
        int next = anchors ? walk.anchor_hop(end_col, &cross) : -1;
        if (next < 0)
            next = walk.nearest_neighbour(end_col, R.row, &cross);
        // 4. Passing to the next run.
        if (next >= 0) {
            walk.record(walk.pos, cross, R.row);
            walk.step_to(next, cross);
            continue;
        }
        // 5. Jump across a gap to the best-scored run beyond this one.
        walk.record(walk.pos, end_col, R.row);
        if (const int jump = walk.jump_target(end_col, R.row); jump >= 0) {
            const int target = right ? runs[jump].x : runs[jump].x + runs[jump].len - 1;
            const int span = std::abs(target - end_col);
            for (int i = 1; i < span; ++i)
                walk.record(end_col + (right ? i : -i), end_col + (right ? i : -i),
                            R.row + (runs[jump].row - R.row) * i / span);
            walk.step_to(jump, target);
            continue;
        }
        walk.extend_to_edge(end_col, R.row);
        return 0;
    }
    return 0;
}

namespace
{

// One search of eye_findlines: up to six passes, each admitting larger blocks only, find the
// corridors between lines at the column slices, clean and complete them, choose the line most
// nearly centred and trace its upper and lower boundaries; the first pass whose boundaries
// leave a line of more than 13 rows on average is kept.
class LineFinder
{
public:
    LineFinder(PenContext& ctx, const EXTBLOCK* blocks, int nblocks, const EXTRUN* runs, int nruns, INFOS_4* r,
        int min_average_separation)
        : ctx_(ctx)
        , blocks_(blocks)
        , nblocks_(nblocks)
        , runs_(runs)
        , nruns_(nruns)
        , r_(r)
        , W_(r->width)
        , rows_(r->rows)
        , min_average_separation_(min_average_separation)
    {
    }

    // 0 (also when there is nothing to separate), -1 when the page has too many corridors or
    // no memory.
    int run(uint8_t* mask)
    {
        if (W_ <= 0 || rows_ <= 0)
            return 0;
        try {
            const size_t size = size_t(std::max(W_ + 1, 10));
            count_.assign(size, 0), seen_.assign(size, 0), last_row_.assign(size, -9);
            upper_.assign(size, -1), lower_.assign(size, 32767);
        } catch (const std::bad_alloc&) {
            return -1;
        }
        r_->upper = upper_.data(), r_->lower = lower_.data();
        struct Detach {
            INFOS_4* r;
            ~Detach() { r->upper = r->lower = nullptr; }
        } detach { r_ };

        n_ = std::min(9, W_);
        ctx_.colslices = n_;
        for (int s = 0; s < n_; ++s)
            ctx_.slice_x[s] = n_ == 1 ? 0 : s * (W_ - 1) / (n_ - 1);

        for (int pass = 0; pass < 6; ++pass) {
            const PassEnd end = run_pass(pass);
            if (end == PassEnd::TooManyCorridors)
                return -1;
            if (end == PassEnd::NothingToSeparate)
                return 0;
            if (end == PassEnd::Accepted)
                break;
        }
        write_output(mask);
        return 0;
    }

private:
    enum class PassEnd { Rejected, Accepted, NothingToSeparate, TooManyCorridors };

    PassEnd run_pass(int pass)
    {
        const int M = count_corridors(pass);
        if (M > 10)
            return PassEnd::TooManyCorridors;
        const int K = std::min(M, 6) + 3;
        Tables t;
        sample_corridors(pass, t);
        drop_weak_last_corridor(t, K);
        if (!something_to_separate(t, K))
            return PassEnd::NothingToSeparate;
        drop_corridors_closer_than_a_third_of_the_pitch(t, K);
        realign(t, K, pass);
        compact(t, K);
        interpolate_missing(t, K);
        int L = 0;
        if (!plausible(t, K, L))
            return PassEnd::Rejected;
        trace_boundaries(t, centred_line(t, L), M);
        return accepted() ? PassEnd::Accepted : PassEnd::Rejected;
    }

    int top_row(const EXTBLOCK& b) const { return int(runs_[b.first].row); }
    int bottom_row(const EXTBLOCK& b) const { return int(runs_[b.last].row); }
    bool usable(const EXTBLOCK& b, int pass) const
    {
        return b.area >= 100 * pass && b.min_x < b.max_x && b.first >= 0 && b.first < nruns_ && b.last >= 0
            && b.last < nruns_ && b.min_x >= 0 && b.max_x <= W_;
    }
    // The slice at column x, or -1.
    int slice_of(int x) const
    {
        if (n_ == 1)
            return x == 0 ? 0 : -1;
        const int c = (n_ - 1) * x / (W_ - 1);
        for (int s = std::max(0, c - 1); s <= std::min(n_ - 1, c + 1); ++s)
            if (ctx_.slice_x[s] == x)
                return s;
        return -1;
    }

    // 1. Corridor counts: each column counts the gaps of 9 rows or more above the blocks that
    // cover it (the counts add up over the passes). The mean count, rounded.
    int count_corridors(int pass)
    {
        std::fill(last_row_.begin(), last_row_.end(), int16_t(-9));
        for (int i = 0; i < nblocks_; ++i) {
            const EXTBLOCK& b = blocks_[i];
            if (!usable(b, pass))
                continue;
            for (int x = b.min_x; x < b.max_x; ++x) {
                if (top_row(b) - last_row_[size_t(x)] >= 9)
                    ++count_[size_t(x)];
                last_row_[size_t(x)] = int16_t(bottom_row(b));
            }
        }
        long sum = 0;
        for (int x = 0; x < W_; ++x)
            sum += count_[size_t(x)];
        return int((sum + W_ / 2) / W_);
    }

    // 2. Sampling: the tops and bottoms of the corridors at each slice.
    void sample_corridors(int pass, Tables& t)
    {
        std::fill(&t.top[0][0], &t.top[0][0] + NK * NS, MISSING);
        std::fill(&t.bottom[0][0], &t.bottom[0][0] + NK * NS, MISSING);
        std::fill(seen_.begin(), seen_.end(), 0);
        std::fill(last_row_.begin(), last_row_.end(), int16_t(-9));
        for (int i = 0; i < nblocks_; ++i) {
            const EXTBLOCK& b = blocks_[i];
            if (!usable(b, pass))
                continue;
            for (int x = b.min_x; x < b.max_x; ++x) {
                if (top_row(b) - last_row_[size_t(x)] >= 9) {
                    const int k = seen_[size_t(x)];
                    const int s = slice_of(x);
                    if (s >= 0 && k < NK) {
                        t.top[k][s] = top_row(b);
                        if (k > 0)
                            t.bottom[k - 1][s] = last_row_[size_t(x)];
                    }
                    if (k > 8)
                        break;
                    seen_[size_t(x)] = uint8_t(k + 1);
                }
                last_row_[size_t(x)] = int16_t(bottom_row(b));
            }
        }
        for (int s = 0; s < n_; ++s) {
            const int k = seen_[size_t(ctx_.slice_x[s])];
            if (k > 0)
                t.bottom[k - 1][s] = last_row_[size_t(ctx_.slice_x[s])];
        }
    }

    // 3. A weak last corridor: known at few slices, its thinnest neighbour at each of them goes
    // when the gaps around it are unbalanced.
    void drop_weak_last_corridor(Tables& t, int K) const
    {
        const int n = n_;
        int partial = 0;
        for (int s = 0; s < n; ++s)
            if ((known(t.top[0][s]) || known(t.bottom[0][s])) && !(t.top[0][s] == 0 && t.bottom[0][s] == rows_ - 1))
                ++partial;
        if (partial < 3)
            return;
        int hk = -1;
        for (int k = K - 1; k >= 0 && hk < 0; --k)
            for (int s = 0; s < n; ++s)
                if (known(t.top[k][s])) {
                    hk = k;
                    break;
                }
        if (hk < 0)
            return;
        int cnt = 0;
        for (int s = 0; s < n; ++s)
            cnt += known(t.top[hk][s]);
        const int limit = n == 9 ? 3 : 3 - (9 - n) / 2;
        if (cnt > limit)
            return;
        for (int s = 0; s < n; ++s) {
            if (!known(t.top[hk][s]))
                continue;
            int kk = -1, thin = 0;
            for (int k = 0; k < K; ++k)
                if (known(t.top[k][s]) && known(t.bottom[k][s]) && (kk < 0 || t.bottom[k][s] - t.top[k][s] < thin))
                    kk = k, thin = t.bottom[k][s] - t.top[k][s];
            if (kk < 0 || kk + 1 >= NK || !known(t.top[kk + 1][s]) || !known(t.bottom[kk][s]))
                continue;
            const int below = t.top[kk + 1][s] - t.bottom[kk][s];
            if (below >= 16)
                continue;
            int above;
            if (kk == 0)
                above = t.top[0][s];
            else if (known(t.bottom[kk - 1][s]))
                above = t.top[kk][s] - t.bottom[kk - 1][s];
            else
                continue;
            if (kk < K - 1 && (2 * below < above || thin < 2 || 2 * above < below))
                remove_at(t, kk, s, K, true);
        }
    }

    // 4. Whether a corridor lies inside the page: else there is nothing to separate.
    bool something_to_separate(const Tables& t, int K) const
    {
        for (int s = 0; s < n_; ++s)
            for (int k = 0; k < K; ++k)
                for (int v : {t.top[k][s], t.bottom[k][s]})
                    if (v > 0 && v < rows_ - 1)
                        return true;
        return false;
    }

    // 5. The line pitch (the period that best explains the distances between corridors), and
    // at each slice the corridors closer than a third of it.
    void drop_corridors_closer_than_a_third_of_the_pitch(Tables& t, int K) const
    {
        const int n = n_;
        std::vector<int> hist(768, 0);
        long psum = 0, pnum = 0;
        for (int s = 0; s < n; ++s)
            for (int k = 0; k + 1 < K; ++k)
                for (int which = 0; which < 2; ++which) {
                    const int(*T)[NS] = which ? t.bottom : t.top;
                    if (!known(T[k][s]) || !known(T[k + 1][s]))
                        continue;
                    const int d = T[k + 1][s] - T[k][s];
                    if (d >= 0 && d < 768)
                        ++hist[size_t(d)];
                    psum += d, ++pnum;
                }
        if (pnum <= 0)
            return;
        int pitch = 0;
        long best = -1;
        for (long P = std::max(1L, 2 * psum / (3 * pnum)); P < 3 * psum / (2 * pnum); ++P) {
            long score = 0;
            for (long ph = 0; ph < P && ph < rows_ && ph < 768; ++ph) {
                long v = 0;
                for (long i = ph; i < rows_ && i < 768; i += P)
                    v += hist[size_t(i)];
                score += v * v;
            }
            if (score > best)
                best = score, pitch = int(P);
        }
        const int third = pitch / 3;
        for (int s = 0; s < n; ++s)
            for (int guard = 0; guard < NK; ++guard) {
                int td = FAR * 8, tk = -1, bd = FAR * 8, bk = -1;
                for (int k = 1; k < K; ++k) {
                    if (known(t.top[k][s]) && known(t.top[k - 1][s]) && t.top[k][s] - t.top[k - 1][s] < td)
                        td = t.top[k][s] - t.top[k - 1][s], tk = k;
                    if (known(t.bottom[k][s]) && known(t.bottom[k - 1][s]) && t.bottom[k][s] - t.bottom[k - 1][s] < bd)
                        bd = t.bottom[k][s] - t.bottom[k - 1][s], bk = k;
                }
                if (bk >= 0 && bd < td && bd < third)
                    remove_at(t, bk, s, K, false);
                else if (tk >= 0 && td < third)
                    remove_at(t, tk - 1, s, K, false);
                else
                    break;
            }
    }

    // 6. Realignment of the corridors across the slices, when the last one is incomplete or
    // too many are misaligned.
    void realign(Tables& t, int K, int pass) const
    {
        const int n = n_;
        int lastk = -1;
        for (int k = 0; k < K; ++k)
            if (corridor_known_anywhere(t, k, n))
                lastk = k;
        int values = 0;
        if (lastk >= 0)
            for (int s = 0; s < n; ++s)
                values += known(t.top[lastk][s]) + known(t.bottom[lastk][s]);
        if ((lastk >= 0 && values < 2 * n - 2) || count_misalignments(t, K, n) > 4)
            for (int k = 0; k < K; ++k) {
                const bool lo_first = pass % 2 == 0;
                eye_eq_on(lo_first, k, 1, n, 1, K, t);
                eye_eq_on(!lo_first, k, 1, n, 1, K, t);
                eye_eq_on(lo_first, k, n - 2, -1, -1, K, t);
                eye_eq_on(!lo_first, k, n - 2, -1, -1, K, t);
            }
    }

    // 7. Compaction: corridors known nowhere, and gaps between them, close up.
    void compact(Tables& t, int K) const
    {
        const int n = n_;
        for (int k = 0; k < K - 1;) {
            if (corridor_known_anywhere(t, k, n)) {
                ++k;
                continue;
            }
            bool any_later = false;
            for (int j = k + 1; j < K; ++j)
                any_later = any_later || corridor_known_anywhere(t, j, n);
            if (!any_later)
                break;
            for (int s = 0; s < n; ++s)
                remove_at(t, k, s, K, false);
        }
        for (int j = 0; j + 1 < K - 1;) {
            bool any = false;
            for (int s = 0; s < n; ++s)
                any = any || known(t.bottom[j][s]) || known(t.top[j + 1][s]);
            bool later = false;
            for (int i = j + 1; i < K; ++i)
                later = later || corridor_known_anywhere(t, i, n);
            if (any || !later) {
                ++j;
                continue;
            }
            for (int s = 0; s < n; ++s) {
                for (int i = j + 1; i + 1 < K; ++i)
                    t.top[i][s] = t.top[i + 1][s];
                for (int i = j; i + 1 < K; ++i)
                    t.bottom[i][s] = t.bottom[i + 1][s];
                t.top[K - 1][s] = t.bottom[K - 1][s] = MISSING;
            }
        }
    }

    // 8. Interpolation of the tops and bottoms missing at a slice from the slices around it.
    void interpolate_missing(Tables& t, int K) const
    {
        const int n = n_;
        int itop[NK][NS], ibot[NK][NS];
        for (int k = 0; k < K; ++k) {
            interpolate(t.top[k], n, itop[k]);
            interpolate(t.bottom[k], n, ibot[k]);
            for (int s = 0; s < n; ++s)
                if (known(itop[k][s]) && known(ibot[k][s]) && ibot[k][s] <= itop[k][s]) {
                    const int sum2 = itop[k][s] + ibot[k][s], m = sum2 / 2;
                    itop[k][s] = sum2 < 6 ? 0 : m - 2;
                    ibot[k][s] = m + 2;
                }
        }
        for (int j = 0; j + 1 < K; ++j)
            for (int s = 0; s < n; ++s) {
                int& b = t.bottom[j][s];
                int& tt = t.top[j + 1][s];
                if (known(b) && known(tt))
                    continue;
                if (known(b)) {
                    tt = itop[j + 1][s];
                    continue;
                }
                if (known(tt)) {
                    b = ibot[j][s];
                    continue;
                }
                const int ib = ibot[j][s], it = itop[j + 1][s];
                if (!known(ib) || !known(it))
                    continue;
                int nb = t.bottom[j + 1][s];
                if (nb < 1) {
                    if (ibot[j + 1][s] < 1) {
                        b = ib;
                        continue;
                    }
                    if (ib < it)
                        nb = ibot[j + 1][s];
                }
                if (ib < it) {
                    if (it < nb)
                        b = ib, tt = it;
                    else
                        b = nb - 6, tt = nb - 1;
                } else {
                    const int h = (it + ib) / 2;
                    if (h + 3 < nb)
                        b = h - 3, tt = h + 3;
                    else
                        b = nb - 7, tt = nb - 1;
                }
            }
    }

    // 9. Checks: L corridors, each known somewhere, going down the page, and the lines between
    // them thick enough on average.
    bool plausible(const Tables& t, int K, int& L) const
    {
        const int n = n_;
        L = 0;
        for (int k = 0; k < K; ++k)
            if (corridor_known_anywhere(t, k, n))
                L = k + 1;
        for (int k = 0; k < L; ++k) {
            if (!corridor_known_anywhere(t, k, n))
                return false;
            if (k >= 1) {
                int dt = -FAR * 8, db = -FAR * 8;
                bool crossed = false;
                for (int s = 0; s < n; ++s) {
                    if (known(t.top[k][s]) && known(t.top[k - 1][s]))
                        dt = std::max(dt, t.top[k][s] - t.top[k - 1][s]);
                    if (known(t.bottom[k][s]) && known(t.bottom[k - 1][s]))
                        db = std::max(db, t.bottom[k][s] - t.bottom[k - 1][s]);
                    if (known(t.top[k][s]) && known(t.bottom[k][s]) && t.bottom[k][s] < t.top[k][s] &&
                        t.bottom[k][s] < 112)
                        crossed = true;
                }
                if (crossed || dt <= 0 || db <= 0)
                    return false;
            }
            if (k >= 1 && k <= L - 2) {
                long thick = 0;
                int slices = 0;
                for (int s = 0; s < n; ++s)
                    if (known(t.top[k][s]) && known(t.bottom[k][s]) && t.top[k][s] < t.bottom[k][s])
                        thick += t.bottom[k][s] - t.top[k][s], ++slices;
                if (slices == 0 || thick / slices < min_average_separation_)
                    return false;
            }
        }
        return true;
    }

    // 10. The line most nearly centred, read at the first slice whose column counts L corridors
    // and whose corridors follow each other, else at any slice with contiguous corridors, else
    // at any slice.
    int centred_line(const Tables& t, int L) const
    {
        int line = 0;
        bool chosen = false;
        for (int sweep = 0; sweep < 3 && !chosen; ++sweep)
            for (int s = 0; s < n_ && !chosen; ++s) {
                if (sweep == 0 && count_[size_t(ctx_.slice_x[s])] != L)
                    continue;
                int best = -1, bestd = 0, m = -1;
                bool contiguous = true;
                for (int j = 0; j + 1 < NK; ++j) {
                    if (!known(t.top[j + 1][s]) || !known(t.bottom[j][s]))
                        continue;
                    if (j != m + 1)
                        contiguous = false;
                    m = j;
                    const int d = std::abs(rows_ - t.top[j + 1][s] - t.bottom[j][s]);
                    if (best < 0 || d < bestd)
                        best = j, bestd = d;
                }
                if (best >= 0)
                    line = best;
                chosen = sweep < 2 ? contiguous : best >= 0;
            }
        return line;
    }

    // 11. Anchors and boundaries: in each of the two corridors around the line, at each slice,
    // the run in the middle of the longest vertical stretch of ink; a start run; the boundary
    // traced from it both ways.
    void trace_boundaries(const Tables& t, int line, int M)
    {
        std::fill(upper_.begin(), upper_.end(), int16_t(-1));
        std::fill(lower_.begin(), lower_.end(), int16_t(32767));
        int anchors[2][NS];
        int startrun[2] = {-1, -1};
        for (int which = 0; which < 2; ++which) {
            const int k = line + which;
            for (int s = 0; s < n_; ++s)
                anchors[which][s] = k < NK && known(t.top[k][s]) && known(t.bottom[k][s]) ? anchor_run(t, k, s) : -1;
            startrun[which] = start_run(t, k, which, anchors[which], M);
        }
        for (int which = 0; which < 2; ++which)
            if (startrun[which] >= 0 && startrun[which] < nruns_) {
                eye_progress(ctx_, runs_, nruns_, anchors[which], startrun[which], 1, r_, which);
                eye_progress(ctx_, runs_, nruns_, anchors[which], startrun[which], 0, r_, which);
            }
    }

    // The run at slice s in the middle of the longest vertical stretch of runs inside corridor
    // k, or -1.
    int anchor_run(const Tables& t, int k, int s) const
    {
        const int sx = ctx_.slice_x[s];
        int bs = -1, bl = 0, bf = -1, cs = -1, cl = 0, cf = -1, prev_row = -2;
        for (int i = 0; i < nruns_; ++i) {
            const EXTRUN& R = runs_[i];
            if (!(R.x <= sx && sx < R.x + R.len) || R.row < t.top[k][s] || R.row > t.bottom[k][s])
                continue;
            if (R.row == prev_row + 1 && cs >= 0) {
                ++cl;
            } else {
                if (cl > bl)
                    bs = cs, bl = cl, bf = cf;
                cs = R.row, cl = 1, cf = i;
            }
            prev_row = R.row;
        }
        if (cl > bl)
            bs = cs, bl = cl, bf = cf;
        if (bf < 0)
            return -1;
        const int mid = bs + (bl - 1) / 2;
        for (int i = bf; i < nruns_; ++i) {
            const EXTRUN& R = runs_[i];
            if (R.row > bs + bl - 1)
                break;
            if (R.x <= sx && sx < R.x + R.len && R.row >= mid)
                return i;
        }
        return -1;
    }

    // The run a boundary is traced from: a full-width candidate, else the first candidate (the
    // anchors of the outer slices whose columns count M corridors, else the run nearest the
    // corridor's edge at one of the first slices), else a third of the way into the runs.
    int start_run(const Tables& t, int k, int which, const int* anchors, int M) const
    {
        std::vector<int> cands;
        auto usable_start = [&](int i) { return i >= 0 && (which == 1 || runs_[i].row <= 4 * rows_ / 5); };
        if (count_[size_t(ctx_.slice_x[0])] == M && usable_start(anchors[0]))
            cands.push_back(anchors[0]);
        if (count_[size_t(ctx_.slice_x[n_ - 1])] == M && usable_start(anchors[n_ - 1]))
            cands.push_back(anchors[n_ - 1]);
        if (cands.empty() && k < NK)
            for (int s = 0; s < std::min(4, n_) && cands.empty(); ++s) {
                if (!known(t.top[k][s]) || !known(t.bottom[k][s]))
                    continue;
                const int sx = ctx_.slice_x[s];
                const int target = which == 0 ? t.bottom[k][s] : t.top[k][s];
                int best = -1, bd = 1 << 30;
                for (int i = 0; i < nruns_; ++i) {
                    const EXTRUN& R = runs_[i];
                    if (!(R.x <= sx && sx < R.x + R.len) || R.row < t.top[k][s] || R.row > t.bottom[k][s])
                        continue;
                    const int d = std::abs(R.row - target);
                    if (d > bd && best >= 0)
                        break;
                    best = i, bd = d;
                }
                if (usable_start(best))
                    cands.push_back(best);
            }
        for (int c : cands)
            if (runs_[c].x == 0 && runs_[c].len >= r_->width)
                return c;
        return cands.empty() ? nruns_ / 3 : cands.front();
    }

    // 12. Acceptance: the traced line is more than 13 rows high on average.
    bool accepted() const
    {
        long total = 0;
        int cols = 0;
        for (int x = 0; x < W_; ++x)
            if (lower_[size_t(x)] - upper_[size_t(x)] > 0)
                total += lower_[size_t(x)] - upper_[size_t(x)], ++cols;
        return cols > 0 && total / double(cols) > 13;
    }

    // The rows above the upper and below the lower boundary cleared in the image, and made 0 in
    // the mask (all 0xFF elsewhere).
    void write_output(uint8_t* mask) const
    {
        for (int x = 0; x < W_; ++x) {
            const int up = std::min<int>(upper_[size_t(x)], rows_ - 1);
            for (int y = 0; y <= up; ++y)
                r_->image[size_t(y) * r_->stride + x] = 0;
            if (lower_[size_t(x)] != 32767)
                for (int y = std::max(0, int(lower_[size_t(x)])); y < rows_; ++y)
                    r_->image[size_t(y) * r_->stride + x] = 0;
        }
        if (!mask)
            return;
        std::memset(mask, 0xFF, size_t(rows_) * r_->stride);
        for (int x = 0; x < W_; ++x) {
            const int up = std::min<int>(upper_[size_t(x)], rows_ - 1);
            for (int y = 0; y <= up; ++y)
                mask[size_t(y) * r_->stride + r_->left + x] = 0;
            if (lower_[size_t(x)] != 32767)
                for (int y = std::max(0, int(lower_[size_t(x)])); y < rows_; ++y)
                    mask[size_t(y) * r_->stride + r_->left + x] = 0;
        }
    }

    PenContext& ctx_;
    const EXTBLOCK* blocks_;
    int nblocks_;
    const EXTRUN* runs_;
    int nruns_;
    INFOS_4* r_;
    int W_, rows_, min_average_separation_;
    int n_ = 0; // column slices
    std::vector<int16_t> count_, last_row_, upper_, lower_;
    std::vector<uint8_t> seen_;
};

} // namespace

int eye_findlines(PenContext& ctx, const EXTBLOCK* blocks, int nblocks, const EXTRUN* runs, int nruns, INFOS_4* r,
    uint8_t* mask, int min_average_separation)
{
    return LineFinder(ctx, blocks, nblocks, runs, nruns, r, min_average_separation).run(mask);
}

int eye_segment_and_mask(PenContext& c, INFOS_4* r, uint8_t* mask)
{
    uint8_t* const origin = r->image;
    const int full = r->width;
    std::vector<uint16_t> hist;
    std::vector<long> lengths;
    try {
        hist.assign(size_t(std::max(full + 1, 10)), 0);
        lengths.assign(size_t(std::max(full + 1, 10)), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (const ParamSet& set : SETS) {
        r->image = origin, r->width = full, r->left = 0;
        // Ink per byte-column, then the crop.
        std::vector<long> col(size_t(full), 0);
        long total = 0;
        for (int y = 0; y < r->rows; ++y)
            for (int k = 0; k < full; ++k)
                col[size_t(k)] += ink(*at(r, y, k));
        for (long v : col)
            total += v;
        int l = -1, rr = -1;
        long run = 0;
        for (int k = 0; k < full; ++k)
            if ((run += col[size_t(k)]) > 2) {
                l = k;
                break;
            }
        run = 0;
        for (int k = full - 1; k >= 0; --k)
            if ((run += col[size_t(k)]) >= 3) {
                rr = k;
                break;
            }
        if (total < 3 || l < 0 || rr < l)
            break;
        r->image = origin + l, r->left = l, r->width = rr - l + 1;
        const int W = r->width;
        // White-run statistics.
        std::fill(lengths.begin(), lengths.end(), 0);
        for (int y = 0; y < r->rows; ++y) {
            const uint8_t* row = at(r, y, 0);
            int x = 0;
            while (x <= W) {
                int e = x;
                while (e < W && !row[e])
                    ++e;
                ++lengths[size_t(e - x)];
                if (e >= W)
                    break;
                while (e < W && row[e])
                    ++e;
                if (e >= W)
                    break;
                x = e;
            }
        }
        int D = W - 1;
        for (int len = 1; len <= W - 1; ++len)
            if (lengths[size_t(len)] == 0) {
                D = len;
                break;
            }
        int E = 0;
        long atleast = 0;
        for (int len = W; len >= 1; --len) {
            atleast += lengths[size_t(len)];
            if (atleast > 512) {
                E = len;
                break;
            }
        }
        const int T = std::max(std::min(set.max_cutvals, D * set.cmult / set.cdiv), E + 1);
        bool ok;
        try {
            ok = build_runs(c, r, T);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        // A strip that overflows the tables, or yields no run, goes on to the next set.
        if (!ok || c.runs.empty())
            continue;
        block_statistics(c);
        const int result = eye_findlines(c, c.blocks.data(), int(c.blocks.size()), c.runs.data(), int(c.runs.size()), r,
                                         mask, set.min_average_separation);
        r->image = origin, r->width = full, r->left = 0;
        if (result >= 0)
            break;
    }
    r->image = origin, r->width = full, r->left = 0;
    c.runs.clear();
    c.blocks.clear();
    return 0;
}

int vek_pencline_with(PenContext& c, uint8_t* bitmap, int rows, int, int bytes_per_row, int, uint8_t* mask)
{
    if (rows <= 0)
        return 0;
    if (!bitmap || bytes_per_row <= 0 || rows > 32767 || bytes_per_row > 32767)
        return -1;
    INFOS_4 record;
    record.image = bitmap;
    record.rows = rows;
    record.width = record.stride = bytes_per_row;
    record.left = 0;
    return eye_segment_and_mask(c, &record, mask);
}

int vek_pencline(uint8_t* bitmap, int rows, int width, int bytes_per_row, int resolution, uint8_t* mask)
{
    try {
        PenContext c;
        return vek_pencline_with(c, bitmap, rows, width, bytes_per_row, resolution, mask);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
