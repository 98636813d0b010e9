// The table grid: the white gaps between the cells' rows and columns become separators, the
// table's rules join them, cell edges snap to them, weak separators give way, thin bands merge,
// empty grid positions get filler cells, and rows, columns and borders are numbered and measured.
#include "zn_tables.h"

#include "zn_codes.h"

namespace {

constexpr int RULE_SNAP = 15;       // rules this close collapse onto the first one's position
constexpr int MAX_GRID = 32768;     // grid positions from which no filler cells are made
constexpr int SCORE_UNIT = 256;

// One direction of the grid: how cells and rules of that direction are read.
struct Axis {
    bool rows;
    int16_t lo(const cell& c) const { return rows ? c.rect.y0 : c.rect.x0; }
    int16_t hi(const cell& c) const { return rows ? c.rect.y1 : c.rect.x1; }
    void set_lo(cell& c, int v) const { (rows ? c.rect.y0 : c.rect.x0) = zn::s16(v); }
    void set_hi(cell& c, int v) const { (rows ? c.rect.y1 : c.rect.x1) = zn::s16(v); }
    int32_t& first(cell& c) const { return rows ? c.row_first : c.col_first; }
    int32_t& end(cell& c) const { return rows ? c.row_last : c.col_last; }
    // The other direction's extent of a cell (for obstacles).
    int16_t across_lo(const cell& c) const { return rows ? c.rect.x0 : c.rect.y0; }
    int16_t across_hi(const cell& c) const { return rows ? c.rect.x1 : c.rect.y1; }
};

class Grid {
public:
    Grid(const VekError* e, stt_param* param, int table, BlockList& blocks, TbarList& hbars, TbarList& vbars,
         CellList& cells)
        : e_(e), param_(param), table_(table), blocks_(blocks), hbars_(hbars), vbars_(vbars), cells_(cells)
    {
    }
    int run(int* n, int* s, int* w);

private:
    std::vector<int> order(const CbarList& l) const { return zn::members(l); }
    int build(const Axis& a, CbarList& seps, int first, int last, TbarList& rules);
    void assign(const Axis& a, CbarList& seps);
    void move_edge(const Axis& a, CbarList& seps, int c, bool top, int to);
    void relax(const Axis& a, CbarList& seps, bool second_pass);
    void relax_columns_first(const Axis& a, CbarList& seps);
    bool blocked(const Axis& a, int c, int from_pos, int to_pos);
    void remove_idle(CbarList& seps, bool only_non_black);
    void fits(const Axis& a, CbarList& seps);
    int fits_of(const Axis& a, CbarList& seps, int s, int n);
    void thin(const Axis& a, CbarList& seps, TbarList& rules);
    void widen(const Axis& a, CbarList& seps);
    int fill(CbarList& rows, CbarList& cols);
    void scores(CbarList& cols, int* s, int* w);
    void number(CbarList& rows, CbarList& cols);
    void borders(CbarList& rows, CbarList& cols);

    const VekError* e_;
    stt_param* param_;
    int table_;
    BlockList& blocks_;
    TbarList& hbars_;
    TbarList& vbars_;
    CellList& cells_;
    std::vector<int> all_; // the table's cells
    zn::Rect extent_;
};

int Grid::build(const Axis& a, CbarList& seps, int first, int last, TbarList& rules)
{
    std::vector<int> starts, ends;
    try {
        starts.assign(size_t(std::max(0, last - first) + 1), 0);
        ends = starts;
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e_);
    }
    for (int c : all_) {
        const int lo = a.lo(cells_[c]) - first, hi = a.hi(cells_[c]) - first;
        if (lo >= 0 && lo < int(starts.size()))
            ++starts[size_t(lo)];
        if (hi >= 0 && hi < int(ends.size()))
            ++ends[size_t(hi)];
    }
    if (vek_zn_cells_grid(e_, starts, ends, first, last, seps) < 0)
        return zn::fail(e_, zn::CODE_SEPARATORS);
    if (vek_zn_add_black_bars(e_, table_, rules, seps) < 0)
        return zn::fail(e_, zn::CODE_BLACK_BARS);
    return 0;
}

void Grid::assign(const Axis& a, CbarList& seps)
{
    const std::vector<int> o = order(seps);
    for (int c : all_) {
        cell& C = cells_[c];
        size_t top = 0;
        for (size_t i = 0; i < o.size(); ++i)
            if (seps[o[i]].pos <= a.lo(C))
                top = i;
        size_t bottom = o.size() - 1;
        for (size_t i = top + 1; i < o.size(); ++i)
            if (seps[o[i]].pos >= a.hi(C)) {
                bottom = i;
                break;
            }
        if (bottom <= top)
            bottom = std::min(o.size() - 1, top + 1);
        a.set_lo(C, seps[o[top]].pos);
        a.set_hi(C, seps[o[bottom]].pos);
        a.first(C) = o[top];
        a.end(C) = o[bottom];
        ++seps[o[top]].starts;
        ++seps[o[bottom]].ends;
    }
}

void Grid::move_edge(const Axis& a, CbarList& seps, int c, bool top, int to)
{
    cell& C = cells_[c];
    if (top) {
        --seps[a.first(C)].starts;
        a.first(C) = to;
        ++seps[to].starts;
        a.set_lo(C, seps[to].pos);
    } else {
        --seps[a.end(C)].ends;
        a.end(C) = to;
        ++seps[to].ends;
        a.set_hi(C, seps[to].pos);
    }
}

void Grid::remove_idle(CbarList& seps, bool only_non_black)
{
    for (int s : order(seps)) {
        const cbar& S = seps[s];
        if ((!only_non_black || !S.black) && S.starts == 0 && S.ends == 0)
            seps.remove(s);
    }
}

void Grid::relax(const Axis& a, CbarList& seps, bool second_pass)
{
    for (int s : order(seps)) {
        if (!seps.live(s) || seps[s].black)
            continue;
        const std::vector<int> o = order(seps);
        const size_t i = size_t(std::find(o.begin(), o.end(), s) - o.begin());
        if (seps[s].starts == 0 && i + 1 < o.size()) {
            size_t k = i + 1;
            while (k + 1 < o.size() && !seps[o[k]].black && seps[o[k]].starts < (second_pass ? 1 : 2))
                ++k;
            for (int c : all_)
                if (a.end(cells_[c]) == s)
                    move_edge(a, seps, c, false, o[k]);
        }
        if (seps[s].ends == 0 && i > 0) {
            size_t k = i - 1;
            while (k > 0 && !seps[o[k]].black && seps[o[k]].ends < 2)
                --k;
            for (int c : all_)
                if (a.first(cells_[c]) == s)
                    move_edge(a, seps, c, true, o[k]);
        }
    }
    remove_idle(seps, true);
}

// Another cell of C's rows (columns) lies between the two positions.
bool Grid::blocked(const Axis& a, int c, int from_pos, int to_pos)
{
    const cell& C = cells_[c];
    const int lo = std::min(from_pos, to_pos), hi = std::max(from_pos, to_pos);
    for (int p : all_) {
        if (p == c)
            continue;
        const cell& P = cells_[p];
        if (a.across_lo(C) < a.across_hi(P) && a.across_lo(P) < a.across_hi(C) && lo < a.hi(P) && a.lo(P) < hi)
            return true;
    }
    return false;
}

void Grid::relax_columns_first(const Axis& a, CbarList& seps)
{
    for (int s : order(seps)) {
        if (!seps.live(s) || seps[s].black)
            continue;
        const std::vector<int> o = order(seps);
        const size_t i = size_t(std::find(o.begin(), o.end(), s) - o.begin());
        if (seps[s].starts < 2 && i > 0)
            for (int c : all_) {
                if (a.first(cells_[c]) != s)
                    continue;
                size_t target = i;
                for (size_t k = i; k-- > 0;) {
                    if (blocked(a, c, seps[o[k]].pos, seps[s].pos)) {
                        target = k + 1;
                        break;
                    }
                    target = k;
                    if (seps[o[k]].black || seps[o[k]].starts >= 2 || k == 0)
                        break;
                }
                if (target != i)
                    move_edge(a, seps, c, true, o[target]);
            }
        if (seps[s].ends < 2 && i + 1 < o.size())
            for (int c : all_) {
                if (a.end(cells_[c]) != s)
                    continue;
                size_t target = i;
                for (size_t k = i + 1; k < o.size(); ++k) {
                    if (blocked(a, c, seps[s].pos, seps[o[k]].pos)) {
                        target = k - 1;
                        break;
                    }
                    target = k;
                    if (seps[o[k]].black || seps[o[k]].ends >= 2 || k + 1 == o.size())
                        break;
                }
                if (target != i)
                    move_edge(a, seps, c, false, o[target]);
            }
    }
    remove_idle(seps, true);
}

int Grid::fits_of(const Axis& a, CbarList& seps, int s, int n)
{
    if (seps[s].black && seps[n].black)
        return 1;
    for (int c : all_)
        if (a.first(cells_[c]) == s && a.end(cells_[c]) == n)
            return 1;
    return 0;
}

void Grid::fits(const Axis& a, CbarList& seps)
{
    const std::vector<int> o = order(seps);
    for (size_t i = 0; i < o.size(); ++i)
        seps[o[i]].fits = int16_t(i + 1 < o.size() ? fits_of(a, seps, o[i], o[i + 1]) : 1);
}

void Grid::thin(const Axis& a, CbarList& seps, TbarList& rules)
{
    const int limit = zn::U(param_, 32);
    for (long guard = long(seps.count) + 1; guard-- > 0;) {
        const std::vector<int> o = order(seps);
        size_t best = o.size();
        int width = limit;
        for (size_t i = 0; i + 1 < o.size(); ++i)
            if (seps[o[i]].fits == 0 && seps[o[i + 1]].pos - seps[o[i]].pos < width)
                width = seps[o[i + 1]].pos - seps[o[i]].pos, best = i;
        if (best == o.size())
            return;
        const int s = o[best], n = o[best + 1];
        cbar& S = seps[s];
        const cbar N = seps[n];
        const bool keep_s = S.starts + S.ends > N.starts + N.ends;
        const int kept = keep_s ? S.pos : N.pos, dropped = keep_s ? N.pos : S.pos;
        for (int c : all_) {
            cell& C = cells_[c];
            if (a.first(C) == s)
                a.set_lo(C, kept);
            if (a.end(C) == s)
                a.set_hi(C, kept);
            if (a.first(C) == n)
                a.first(C) = s, a.set_lo(C, kept), ++S.starts;
            if (a.end(C) == n)
                a.end(C) = s, a.set_hi(C, kept), ++S.ends;
        }
        for (int r : zn::members(rules))
            if (rules[r].table == table_ && rules[r].position == dropped)
                rules[r].position = zn::s16(kept);
        S.lo = S.hi = S.pos = zn::s16(kept);
        S.black = int16_t(S.black || N.black);
        seps.remove(n);
        const std::vector<int> o2 = order(seps);
        const size_t i = size_t(std::find(o2.begin(), o2.end(), s) - o2.begin());
        seps[s].fits = int16_t(i + 1 < o2.size() ? fits_of(a, seps, s, o2[i + 1]) : 1);
        if (i > 0)
            seps[o2[i - 1]].fits = int16_t(fits_of(a, seps, o2[i - 1], s));
    }
}

void Grid::widen(const Axis& a, CbarList& seps)
{
    const std::vector<int> o = order(seps);
    for (size_t i = 0; i + 1 < o.size(); ++i) {
        const int s = o[i], n = o[i + 1];
        if (seps[s].fits != 0)
            continue;
        const bool right = !seps[s].black && (seps[n].black || seps[s].starts + seps[s].ends <= seps[n].starts + seps[n].ends);
        for (int c : all_) {
            if (right && a.end(cells_[c]) == s && !blocked(a, c, seps[s].pos, seps[n].pos))
                move_edge(a, seps, c, false, n);
            else if (!right && a.first(cells_[c]) == n && !blocked(a, c, seps[s].pos, seps[n].pos))
                move_edge(a, seps, c, true, s);
        }
    }
    remove_idle(seps, true);
}

int Grid::fill(CbarList& rows, CbarList& cols)
{
    const int f = blocks_.insert(-2);
    if (f < 0) {
        zn::no_memory(e_, zn::CODE_NO_ELEMENT);
        return zn::fail(e_, zn::CODE_FILLER);
    }
    stt_block& F = blocks_[f];
    F = stt_block{};
    F.parent = table_, F.next_member = -1, F.first_child = F.last_child = F.first_square = -1;
    F.flags = zn::BK_BORDERLESS; // the kind of a table's members
    const std::vector<int> members = zn_table_members(blocks_, table_);
    if (members.empty())
        blocks_[table_].first_child = f;
    else
        blocks_[members.back()].next_member = f;
    blocks_[table_].last_child = f;
    ++blocks_[table_].child_count;
    const std::vector<int> ro = zn::members(rows), co = zn::members(cols);
    for (size_t i = 0; i + 1 < ro.size(); ++i)
        for (size_t j = 0; j + 1 < co.size(); ++j) {
            const int y0 = rows[ro[i]].pos, y1 = rows[ro[i + 1]].pos, x0 = cols[co[j]].pos, x1 = cols[co[j + 1]].pos;
            bool covered = false;
            for (int c : all_) {
                const vek_rect& P = cells_[c].rect;
                if (y0 < P.y1 && P.y0 < y1 && x0 < P.x1 && P.x0 < x1) {
                    covered = true;
                    break;
                }
            }
            if (covered)
                continue;
            const int c = cells_.insert(-2);
            if (c < 0) {
                zn::no_memory(e_, zn::CODE_NO_ELEMENT);
                return zn::fail(e_, zn::CODE_FILLER);
            }
            cell& C = cells_[c];
            C = cell{};
            C.rect = vek_rect{zn::s16(x0), zn::s16(x1), zn::s16(y0), zn::s16(y1)};
            C.corners[0] = {C.rect.x0, C.rect.y0}, C.corners[1] = {C.rect.x1, C.rect.y0};
            C.corners[2] = {C.rect.x0, C.rect.y1}, C.corners[3] = {C.rect.x1, C.rect.y1};
            C.zone = f;
            C.foreground = 0, C.background = 1;
            C.col_first = co[j], C.col_last = co[j + 1], C.row_first = ro[i], C.row_last = ro[i + 1];
            ++rows[ro[i]].starts, ++rows[ro[i + 1]].ends, ++cols[co[j]].starts, ++cols[co[j + 1]].ends;
            stt_block& K = blocks_[f];
            if (cells_.live(K.last_child))
                cells_[K.last_child].right_in_zone = c;
            else
                K.first_child = c;
            K.last_child = c;
            ++K.child_count;
            all_.push_back(c);
        }
    return 0;
}

void Grid::scores(CbarList& cols, int* s, int* w)
{
    const std::vector<int> o = zn::members(cols);
    long score = SCORE_UNIT;
    int width = extent_.x1 - extent_.x0;
    for (size_t i = 1; i + 1 < o.size(); ++i) {
        const cbar& V = cols[o[i]];
        int left = 0, across = 0;
        for (int c : all_) {
            const cell& C = cells_[c];
            if (C.nb_lines <= 0)
                continue;
            if (C.rect.x0 == V.pos)
                ++left;
            else if (C.rect.x0 < V.pos && V.pos < C.rect.x1)
                ++across;
        }
        if (left + across > 0)
            score += SCORE_UNIT * (left - across) / (left + across);
        width -= V.hi - V.lo;
    }
    *s = int(score);
    *w = width;
}

void Grid::number(CbarList& rows, CbarList& cols)
{
    for (CbarList* seps : {&rows, &cols}) {
        remove_idle(*seps, false);
        int ordinal = 0;
        for (int s : zn::members(*seps))
            (*seps)[s].ordinal = int16_t(ordinal++);
    }
    for (int c : all_) {
        cell& C = cells_[c];
        C.row_first = rows.live(C.row_first) ? rows[C.row_first].ordinal : 0;
        C.row_last = rows.live(C.row_last) ? rows[C.row_last].ordinal : 0;
        C.col_first = cols.live(C.col_first) ? cols[C.col_first].ordinal : 0;
        C.col_last = cols.live(C.col_last) ? cols[C.col_last].ordinal : 0;
    }
}

void Grid::borders(CbarList& rows, CbarList& cols)
{
    std::vector<int> row_black, col_black;
    for (int s : zn::members(rows))
        row_black.push_back(rows[s].black);
    for (int s : zn::members(cols))
        col_black.push_back(cols[s].black);
    auto black = [](const std::vector<int>& v, int i) { return i >= 0 && i < int(v.size()) && v[size_t(i)]; };
    constexpr uint8_t LEFT = 1, RIGHT = 2, TOP = 4, BOTTOM = 8;
    for (int c : all_) {
        cell& C = cells_[c];
        C.border = 0;
        std::fill(std::begin(C.border_width), std::end(C.border_width), uint8_t(0));
        std::fill(std::begin(C.border_colour), std::end(C.border_colour), int16_t(0));
        auto mark = [&](const TbarList& rules, int at, int from, int to, uint8_t flag, int side) {
            for (int r : zn::members(rules)) {
                const tbar& R = rules[r];
                const int overlap = std::min<int>(R.end, to) - std::max<int>(R.start, from);
                if (R.position == at && 2 * overlap > to - from) {
                    C.border |= flag;
                    const int length = std::max(1, R.end - R.start);
                    C.border_width[side] = uint8_t(std::clamp(R.npix / length, 0, 255));
                }
            }
        };
        if (black(row_black, C.row_first) || black(row_black, C.row_last)) {
            mark(hbars_, C.rect.y0, C.rect.x0, C.rect.x1, TOP, 2);
            mark(hbars_, C.rect.y1, C.rect.x0, C.rect.x1, BOTTOM, 3);
        }
        if (black(col_black, C.col_first) || black(col_black, C.col_last)) {
            mark(vbars_, C.rect.x0, C.rect.y0, C.rect.y1, LEFT, 0);
            mark(vbars_, C.rect.x1, C.rect.y0, C.rect.y1, RIGHT, 1);
        }
    }
}

int Grid::run(int* n, int* s, int* w)
{
    *n = *s = *w = 0;
    const std::vector<int> members = zn_table_members(blocks_, table_);
    extent_ = zn::rect_of(blocks_[table_]);
    for (int m : members) {
        int guard = cells_.slots();
        for (int c = blocks_[m].first_child; cells_.live(c) && guard-- > 0; c = cells_[c].right_in_zone) {
            all_.push_back(c);
            extent_.grow(cells_[c].rect);
        }
    }
    const Axis rows_axis{true}, cols_axis{false};
    CbarList rows, cols;
    if (build(rows_axis, rows, extent_.y0, extent_.y1, hbars_) < 0)
        return -1;
    assign(rows_axis, rows);
    relax(rows_axis, rows, false);
    fits(rows_axis, rows);
    thin(rows_axis, rows, hbars_);
    if (build(cols_axis, cols, extent_.x0, extent_.x1, vbars_) < 0)
        return -1;
    assign(cols_axis, cols);
    relax_columns_first(cols_axis, cols);
    relax(cols_axis, cols, true);
    fits(cols_axis, cols);
    thin(cols_axis, cols, vbars_);
    widen(cols_axis, cols);
    if (long(rows.count) * cols.count >= MAX_GRID) {
        *n = 0, *s = 0, *w = extent_.x1 - extent_.x0;
        return 0;
    }
    if (fill(rows, cols) < 0)
        return -1;
    for (int m : zn_table_members(blocks_, table_))
        *n += blocks_[m].child_count;
    scores(cols, s, w);
    number(rows, cols);
    borders(rows, cols);
    return 0;
}

} // namespace

std::vector<int> zn_table_members(const BlockList& blocks, int table)
{
    std::vector<int> out;
    int guard = blocks.slots();
    for (int m = blocks[table].first_child; blocks.live(m) && guard-- > 0; m = blocks[m].next_member)
        out.push_back(m);
    return out;
}

int vek_zn_cells_grid(const VekError* e, const std::vector<int>& starts, const std::vector<int>& ends, int first,
                      int last, CbarList& seps)
{
    auto append = [&](int lo, int hi, int pos) {
        const int s = seps.insert(-2);
        if (s < 0)
            return zn::no_memory(e, zn::CODE_NO_ELEMENT);
        seps[s] = cbar{zn::s16(lo), zn::s16(hi), zn::s16(pos), 0, 0, 0, 0, 0};
        return 0;
    };
    const int L = last - first;
    if (L <= 0)
        return append(first, first, first);
    bool gap = true;
    int g = 0;
    for (int j = 0; j < L; ++j) {
        if (gap && starts[size_t(j)] != 0) {
            if (append(first + g, first + j, first + (g + j) / 2) < 0)
                return -1;
            gap = false;
        }
        if (size_t(j + 1) < ends.size() && ends[size_t(j + 1)] != 0)
            gap = true, g = j + 1;
    }
    if (!gap)
        g = L;
    return append(first + g, last, first + (g + L) / 2);
}

int vek_zn_add_black_bars(const VekError* e, int table, TbarList& rules, CbarList& seps)
{
    if (seps.count == 0)
        return -1;
    std::vector<int> own;
    for (int r : zn::members(rules))
        if (rules[r].table == table)
            own.push_back(r);
    if (own.empty())
        return 0;
    for (size_t i = 1; i < own.size(); ++i)
        if (rules[own[i]].position - rules[own[i - 1]].position <= RULE_SNAP)
            rules[own[i]].position = rules[own[i - 1]].position;
    auto insert_black = [&](int before, int p) {
        const int s = seps.insert(before);
        if (s < 0)
            return zn::no_memory(e, zn::CODE_NO_ELEMENT);
        seps[s] = cbar{zn::s16(p), zn::s16(p), zn::s16(p), 1, 0, 0, 0, 0};
        return 0;
    };
    for (int r : own) {
        const int p = rules[r].position;
        for (int s : zn::members(seps)) {
            cbar& S = seps[s];
            if (S.lo <= p && p <= S.hi) {
                if (!S.black) {
                    S.pos = zn::s16(p), S.black = 1, S.ends = S.starts = 0;
                    break;
                }
                if (S.pos == p)
                    break;
                continue;
            }
            if (S.pos > p) {
                if (insert_black(s, p) < 0)
                    return -1;
                break;
            }
        }
        if (p < seps[seps.first].pos && insert_black(-1, p) < 0)
            return -1;
        if (p > seps[seps.last].pos && insert_black(-2, p) < 0)
            return -1;
    }
    return 0;
}

int vek_zn_cells_coord(const VekError* e, stt_param* param, int table, BlockList& blocks, TbarList& hbars,
                       TbarList& vbars, CellList& cells, int* n, int* s, int* w)
{
    try {
        Grid g(e, param, table, blocks, hbars, vbars, cells);
        return g.run(n, s, w);
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
}
