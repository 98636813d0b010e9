// Zone sides: every block of an analysed region becomes a zone whose outline is first built row by
// row as a stack of runs around the block's boxes, cleaned so that zones do not overlap and their
// edges carry no small notches where the paper is blank, and then turned into the horizontal sides
// of a rectilinear polygon.
#include "zn_sides.h"

#include "zn_blocks.h"
#include "zn_codes.h"
#include "zn_lines.h"
#include "zn_zones.h"

namespace {

constexpr int BAND_X = 2, BAND_Y = 3;   // the margin of a zone around its boxes
constexpr int PINCH = 2;                // half the width of a pinched row
constexpr int RUN_LIMIT = 0x3FFF0001;   // runs one call may make
constexpr int NOTCH_LIMIT = 40, NOTCH_STEP = 8;
constexpr int SMALL_HEIGHT = 3, SMALL_WIDTH = 2; // the smallest block kept without the graphics filter
constexpr int CUT_BACK = 4;

struct zrun {
    int16_t x0 = 0, x1 = 0;
    int32_t y = 0;
    int32_t zone = -1;
    int32_t prev = -1, next = -1;
};
using ZrunList = VekListT<zrun>;

struct ZoneRuns {
    int top = -1, bottom = -1;
};

class Sides {
public:
    Sides(const VekError* e, stt_param* param, int inverted, int skew, int orientation, const uint8_t* bitmap,
          int height, int width, int bpl, int X0, int X1, int Y0, int Y1, BlockList& blocks, CellList& cells,
          SquareList& squares, LineList& lines, BoxList& boxes, ZoneList& zones, SideList& sides)
        : e_(e), param_(param), inverted_(inverted), skew_(skew), orientation_(orientation), bitmap_(bitmap),
          height_(height), width_(width), bpl_(bpl), X0_(X0), X1_(X1), Y0_(Y0), Y1_(Y1), blocks_(blocks),
          cells_(cells), squares_(squares), lines_(lines), boxes_(boxes), zones_(zones), sides_(sides)
    {
        D16_ = zn::U(param, 16);
    }
    int run();

private:
    bool blank(int from, int to, int y) const
    {
        return vek_zn_sides_color(from, to, y, bitmap_, height_, width_, bpl_, inverted_, orientation_) == 1;
    }
    void filters();
    int block_zone(int k, std::vector<int16_t>& left, std::vector<int16_t>& right, long& made);
    void close_gaps(std::vector<int16_t>& b, int S, int E, int T, int B, int empty, bool left);
    int make_runs(int k, const std::vector<int16_t>& left, const std::vector<int16_t>& right, int V, int U);
    int sort_runs();
    void trim();
    void split_overlaps();
    int smooth_1(int z);
    void smooth_3(int z);
    void smooth_4(int z);
    int smooth_2(int limit);
    int smooth_2_zone(int z, int count);
    int left_neighbour(int r) const;
    int right_neighbour(int r) const;
    std::vector<int> zone_runs(int z) const;
    int sides_of(int z);
    void remove_sticking_out(int z);
    bool any_crossed() const;

    const VekError* e_;
    stt_param* param_;
    int inverted_, skew_, orientation_;
    const uint8_t* bitmap_;
    int height_, width_, bpl_, X0_, X1_, Y0_, Y1_;
    BlockList& blocks_;
    CellList& cells_;
    SquareList& squares_;
    LineList& lines_;
    BoxList& boxes_;
    ZoneList& zones_;
    SideList& sides_;
    int D16_ = 0;
    ZrunList runs_;
    std::vector<int> made_;           // the zones made here
    std::vector<ZoneRuns> zone_runs_; // by position in made_
};

// Steps 1 and 2: blocks too small for a zone, and tables whose grid repeats a square.
void Sides::filters()
{
    if (blocks_.count >= 2) {
        const bool filtered = zn::settings(param_).graphics_filter != 0;
        const int h_min = filtered ? zn::U(param_, 12) : SMALL_HEIGHT, w_min = filtered ? zn::U(param_, 12) : SMALL_WIDTH;
        for (int k : zn::members(blocks_)) {
            const stt_block& K = blocks_[k];
            if (!(K.flags & zn::KB_EXCLUDED) && (K.y1 - K.y0 < h_min || K.x1 - K.x0 < w_min))
                vek_zn_blocks_delete_one(e_, blocks_, k, cells_, squares_, lines_, boxes_);
        }
    }
    for (int k : zn::members(blocks_)) {
        if (!blocks_.live(k) || (blocks_[k].flags & (zn::KB_TABLE | zn::KB_EXCLUDED)) != zn::KB_TABLE)
            continue;
        int guard = squares_.slots();
        for (int q = blocks_[k].first_square; squares_.live(q) && guard-- > 0; q = squares_[q].next_in_zone) {
            const int n = squares_[q].next_in_zone;
            if (!squares_.live(n))
                break;
            const vek_rect &a = squares_[q].rect, &b = squares_[n].rect;
            if (a.x0 == b.x0 && a.x1 == b.x1 && a.y0 == b.y0 && a.y1 == b.y1) {
                vek_zn_blocks_delete_one(e_, blocks_, k, cells_, squares_, lines_, boxes_);
                break;
            }
        }
    }
}

void Sides::close_gaps(std::vector<int16_t>& b, int S, int E, int T, int B, int empty, bool left)
{
    auto at = [&](int r) -> int16_t& { return b[size_t(r - Y0_)]; };
    const int floor = left ? S : T;
    for (int r = S; r < E;) {
        if (at(r) != empty) {
            ++r;
            continue;
        }
        int k = 0;
        while (r + k < E && at(r + k) == empty)
            ++k;
        const int before = r > floor ? at(r - 1) : empty;
        const int after = r + k < E ? at(r + k) : before;
        const int fill = left ? std::min(before, after) : std::max(before, after);
        int from = r, to = r + k;
        if (k <= 2)
            --from, ++to;
        from = std::max(from, T), to = std::min(to, B);
        for (int y = from; y < to; ++y)
            at(y) = zn::s16(fill);
        r = std::max(to, r + 1);
    }
}

int Sides::make_runs(int k, const std::vector<int16_t>& left, const std::vector<int16_t>& right, int V, int U)
{
    const stt_block& K = blocks_[k];
    int z = -1, previous = -1;
    for (int y = std::max(V + 1, Y0_); y < std::min(Y1_, U); ++y) {
        const int r = runs_.insert(-2);
        if (r < 0)
            return zn::no_memory(e_, zn::CODE_NO_ELEMENT);
        runs_[r] = zrun{left[size_t(y - Y0_)], right[size_t(y - Y0_)], y, -1, previous, -1};
        if (z == -1) {
            z = zones_.insert(-2);
            if (z < 0)
                return zn::no_memory(e_, zn::CODE_NO_ELEMENT);
            stt_zone& Z = zones_[z];
            Z = stt_zone{};
            Z.side_cursor = -1;
            Z.nb_sides = 1;
            Z.rect = vek_rect{runs_[r].x0, runs_[r].x1, zn::s16(y), zn::s16(y)};
            Z.first_child = K.first_child;
            Z.nb_lines = K.child_count;
            Z.first_square = K.first_square;
            Z.text_direction = K.text_direction;
            Z.order = zn::s16(z);
            Z.type = (K.flags & zn::KB_TABLE) ? ZONE_TABLE : ZONE_TEXT;
            Z.inverted = int16_t(inverted_);
            Z.skew = zn::s16(skew_);
            Z.source = 0;
            Z.work_link = Z.next_in_section = Z.next_in_column = -1;
            made_.push_back(z);
            zone_runs_.push_back({r, r});
        } else {
            runs_[previous].next = r;
            zone_runs_.back().bottom = r;
            stt_zone& Z = zones_[z];
            Z.rect.x0 = std::min(Z.rect.x0, runs_[r].x0), Z.rect.x1 = std::max(Z.rect.x1, runs_[r].x1);
            Z.rect.y1 = zn::s16(y);
        }
        runs_[r].zone = int32_t(made_.size() - 1);
        previous = r;
    }
    return 0;
}

int Sides::block_zone(int k, std::vector<int16_t>& left, std::vector<int16_t>& right, long& made)
{
    const stt_block K = blocks_[k];
    const int L = std::max(X0_, K.x0 - BAND_X), R = std::min(X1_, K.x1 + BAND_X);
    const bool table = K.flags & zn::KB_TABLE;
    // Rows the block's boxes reach: on a skewed page a tall block's boxes stand out of its rectangle,
    // and every row they touch must start empty, not with what an earlier block left there.
    auto box_rows = [&](int first_line, int& top, int& bottom) {
        for (int l : zn_chain_lines(first_line, lines_)) {
            int guard = boxes_.slots();
            for (int b = lines_[l].first_box; boxes_.live(b) && guard-- > 0; b = boxes_[b].next_in_line) {
                top = std::min(top, boxes_[b].rect.y0 - BAND_Y);
                bottom = std::max(bottom, boxes_[b].rect.y1 + BAND_Y);
            }
        }
    };
    int T = std::max(Y0_, K.y0 - BAND_Y), B = std::min(Y1_, K.y1 + BAND_Y);
    if (K.child_count > 0) {
        int top = T, bottom = B;
        if (table) {
            int guard = cells_.slots();
            for (int c = K.first_child; cells_.live(c) && guard-- > 0; c = cells_[c].right_in_zone)
                box_rows(cells_[c].first_line, top, bottom);
        } else {
            box_rows(K.first_child, top, bottom);
        }
        T = std::max(Y0_, top), B = std::min(Y1_, bottom);
    }
    int V, U;
    if (K.child_count == 0) {
        for (int y = T; y < B; ++y)
            left[size_t(y - Y0_)] = zn::s16(L), right[size_t(y - Y0_)] = zn::s16(R);
        V = T, U = B;
    } else {
        for (int y = T; y < B; ++y)
            left[size_t(y - Y0_)] = zn::s16(R), right[size_t(y - Y0_)] = zn::s16(L);
        V = B, U = T;
    }
    auto widen = [&](int first_line) {
        for (int l : zn_chain_lines(first_line, lines_)) {
            int guard = boxes_.slots();
            for (int b = lines_[l].first_box; boxes_.live(b) && guard-- > 0; b = boxes_[b].next_in_line) {
                const vek_rect& r = boxes_[b].rect;
                for (int y = std::max(Y0_, r.y0 - BAND_Y); y < std::min(Y1_, r.y1 + BAND_Y); ++y) {
                    int16_t& lo = left[size_t(y - Y0_)];
                    int16_t& hi = right[size_t(y - Y0_)];
                    lo = zn::s16(std::min<int>(lo, std::max(X0_, r.x0 - BAND_X)));
                    hi = zn::s16(std::max<int>(hi, std::min(X1_, r.x1 + BAND_X)));
                }
                U = std::max(U, r.y1 + BAND_Y), V = std::min(V, r.y0 - BAND_Y);
            }
        }
    };
    if (table) {
        int guard = cells_.slots();
        for (int c = K.first_child; cells_.live(c) && guard-- > 0; c = cells_[c].right_in_zone)
            widen(cells_[c].first_line);
    } else if (K.child_count > 0) {
        widen(K.first_child);
    }
    if (long(std::min(Y1_, U)) + made - std::max(Y0_, V) > RUN_LIMIT)
        return 1;
    const int S = std::max(Y0_, V), E = std::min(Y1_, U);
    if (K.child_count > 0) {
        close_gaps(left, S, E, T, B, R, true);
        close_gaps(right, S, E, T, B, L, false);
    }
    for (int y = S; y < E; ++y) {
        int16_t& lo = left[size_t(y - Y0_)];
        int16_t& hi = right[size_t(y - Y0_)];
        if (lo >= hi) {
            const int mid = (lo + hi) / 2;
            lo = zn::s16(mid - PINCH), hi = zn::s16(mid + PINCH);
        }
    }
    made += std::max(0, std::min(Y1_, U) - std::max(V + 1, Y0_));
    return make_runs(k, left, right, V, U);
}

int Sides::sort_runs()
{
    std::vector<std::array<int, 3>> keys;
    if (!zn::collect_keys<3>(runs_, keys, [&](int r) {
            return std::array<int, 3>{runs_[r].y, std::min(runs_[r].x0, runs_[r].x1), 0};
        })) {
        zn::no_memory(e_);
        return zn::fail(e_, zn::CODE_SIDES_SORT);
    }
    zn::relink_by_keys(runs_, keys);
    return 0;
}

int Sides::left_neighbour(int r) const
{
    const int p = runs_.prev(r);
    return runs_.live(p) && runs_[p].y == runs_[r].y ? p : -1;
}
int Sides::right_neighbour(int r) const
{
    const int n = runs_.next(r);
    return runs_.live(n) && runs_[n].y == runs_[r].y ? n : -1;
}

std::vector<int> Sides::zone_runs(int z) const
{
    std::vector<int> out;
    int guard = runs_.slots();
    for (int r = zone_runs_[size_t(z)].top; runs_.live(r) && guard-- > 0; r = runs_[r].next)
        out.push_back(r);
    return out;
}

void Sides::trim()
{
    for (int pass = 0; pass < 2; ++pass)
        for (size_t z = 0; z < made_.size(); ++z) {
            ZoneRuns& zr = zone_runs_[z];
            stt_zone& Z = zones_[made_[z]];
            for (bool top : {true, false}) {
                const int r = top ? zr.top : zr.bottom;
                if (!runs_.live(r))
                    continue;
                const int n = right_neighbour(r), p = left_neighbour(r);
                const bool drop = (n >= 0 && runs_[r].x1 > runs_[n].x0) || (p >= 0 && runs_[p].x1 > runs_[r].x0);
                if (!drop)
                    continue;
                if (top) {
                    zr.top = runs_[r].next;
                    if (runs_.live(zr.top))
                        runs_[zr.top].prev = -1;
                    else
                        zr.bottom = -1;
                    Z.rect.y0 = zn::s16(Z.rect.y0 + 1);
                } else {
                    zr.bottom = runs_[r].prev;
                    if (runs_.live(zr.bottom))
                        runs_[zr.bottom].next = -1;
                    else
                        zr.top = -1;
                    Z.rect.y1 = zn::s16(Z.rect.y1 - 1);
                }
                runs_.remove(r);
            }
        }
}

void Sides::split_overlaps()
{
    int guard = runs_.slots();
    for (int a = runs_.first; runs_.live(a) && guard-- > 0; a = runs_.next(a)) {
        const int n = runs_.next(a);
        if (!runs_.live(n) || runs_[n].y != runs_[a].y)
            continue;
        zrun &A = runs_[a], &N = runs_[n];
        if (!(A.x1 > N.x0))
            continue;
        auto shrink_right = [](zrun& x, int to) { x.x1 = zn::s16(to > x.x0 ? to : x.x0 + 1); };
        auto shrink_left = [](zrun& x, int to) { x.x0 = zn::s16(to < x.x1 ? to : x.x1 - 1); };
        if (A.x1 > N.x1) {
            const int c = (N.x0 + N.x1) / 2;
            if (c - A.x0 > A.x1 - c) {
                shrink_right(A, c - PINCH);
                shrink_left(N, c + PINCH);
            } else {
                shrink_left(A, c + PINCH);
                shrink_right(N, c - PINCH);
            }
        } else {
            const int m = (N.x0 + A.x1) / 2;
            shrink_right(A, m - PINCH);
            shrink_left(N, m + PINCH);
        }
    }
}

int Sides::smooth_1(int z)
{
    const std::vector<int> rs = zone_runs(z);
    if (rs.empty())
        return 0;
    const stt_zone& Z = zones_[made_[size_t(z)]];
    long budget = 4L * long(rs.size()) * long(rs.size()) + 16;
    for (bool left : {true, false}) {
        int previous = left ? -32768 : 32767;
        for (;;) {
            // The next edge value and the topmost run that has it.
            int t = left ? 32767 : -32768;
            size_t v = rs.size();
            for (size_t i = 0; i < rs.size(); ++i) {
                const int x = left ? runs_[rs[i]].x0 : runs_[rs[i]].x1;
                const bool candidate = left ? (x > previous && x < Z.rect.x1) : (x < previous && x > Z.rect.x0);
                if (candidate && (left ? x < t : x > t))
                    t = x, v = i;
            }
            if (v == rs.size())
                break;
            auto movable = [&](size_t i) {
                zrun& R = runs_[rs[i]];
                if (left) {
                    if (R.x0 <= t)
                        return true;
                    const int n = left_neighbour(rs[i]);
                    if ((n >= 0 && runs_[n].x1 + D16_ > t) || !blank(t, R.x0, R.y))
                        return false;
                    R.x0 = zn::s16(t);
                } else {
                    if (R.x1 >= t)
                        return true;
                    const int n = right_neighbour(rs[i]);
                    if ((n >= 0 && runs_[n].x0 - D16_ < t) || !blank(R.x1, t, R.y))
                        return false;
                    R.x1 = zn::s16(t);
                }
                return true;
            };
            for (size_t start = v; start < rs.size();) {
                if (budget-- <= 0)
                    return -1;
                for (size_t i = start + 1; i-- > 0;)
                    if (!movable(i))
                        break;
                size_t i = start + 1;
                while (i < rs.size() && movable(i))
                    ++i;
                if (i >= rs.size())
                    break;
                size_t again = rs.size();
                for (size_t j = i + 1; j < rs.size(); ++j)
                    if ((left ? runs_[rs[j]].x0 : runs_[rs[j]].x1) == t) {
                        again = j;
                        break;
                    }
                start = again;
            }
            previous = t;
        }
    }
    return 0;
}

void Sides::smooth_3(int z)
{
    const std::vector<int> rs = zone_runs(z);
    auto cut = [&](size_t i, size_t ref) {
        zrun& R = runs_[rs[i]];
        const int o = runs_[rs[ref]].x0, h = runs_[rs[ref]].x1;
        int t = R.x0;
        const int v = R.x1;
        if (v >= o && t < o && blank(t, o, R.y)) {
            const int nl = v < o + CUT_BACK ? v - CUT_BACK : o;
            if (nl > t)
                R.x0 = zn::s16(nl), t = nl;
        }
        if (h < t)
            return;
        if (h < v && blank(h, v, R.y)) {
            const int nr = h - CUT_BACK < t ? t + CUT_BACK : h;
            if (nr < v)
                R.x1 = zn::s16(nr);
        }
    };
    for (size_t i = 1; i < rs.size(); ++i)
        cut(i, i - 1);
    for (size_t i = rs.size(); i-- > 1;)
        cut(i - 1, i);
}

void Sides::smooth_4(int z)
{
    const std::vector<int> rs = zone_runs(z);
    auto widen = [&](size_t i, size_t ref) {
        zrun &A = runs_[rs[i]], &B = runs_[rs[ref]];
        if (B.x0 < A.x0 && blank(B.x0, A.x0, A.y))
            A.x0 = B.x0;
        if (A.x1 < B.x1 && blank(A.x1, B.x1, A.y))
            A.x1 = B.x1;
    };
    for (size_t i = 0; i + 1 < rs.size(); ++i)
        widen(i, i + 1);
    for (size_t i = rs.size(); i-- > 1;)
        widen(i, i - 1);
}

int Sides::smooth_2_zone(int z, int count)
{
    const std::vector<int> rs = zone_runs(z);
    if (rs.empty())
        return -1;
    const stt_zone& Z = zones_[made_[size_t(z)]];
    bool changed_any = false;
    for (bool left : {true, false}) {
        auto edge = [&](size_t i) -> int16_t& { return left ? runs_[rs[i]].x0 : runs_[rs[i]].x1; };
        auto inward = [&](int a, int b) { return left ? a > b : a < b; }; // a lies further in than b
        long budget = 4L * long(rs.size()) * long(rs.size()) + 16;
        for (bool changed = true; changed;) {
            changed = false;
            if (budget-- <= 0)
                return -2;
            for (size_t i = 1; i < rs.size();) {
                const int above = edge(i - 1);
                if (i + 1 >= rs.size() || !inward(edge(i), above)) {
                    ++i;
                    continue;
                }
                const int notch = edge(i);
                size_t end = i;
                while (end < rs.size() && edge(end) == notch)
                    ++end;
                if (end >= rs.size())
                    break;
                const int j = int(end - i);
                bool refused = false;
                for (size_t k = i + 1; k < end; ++k) {
                    const int n = left ? left_neighbour(rs[k]) : right_neighbour(rs[k]);
                    if (n >= 0) {
                        refused |= left ? above < std::min(int(edge(k)), runs_[n].x1 + D16_)
                                        : std::max(int(edge(k)), runs_[n].x0 - D16_) < above;
                    } else {
                        refused |= left ? above < Z.rect.x0 : Z.rect.x1 < above;
                    }
                }
                const int F = edge(end);
                if (!refused && j < count && inward(notch, F)) {
                    const int to = left ? std::max(above, F) : std::min(above, F);
                    for (size_t k = i; k < end; ++k)
                        edge(k) = zn::s16(to);
                    changed = changed_any = true;
                }
                i = end;
            }
        }
    }
    return changed_any ? 1 : 0;
}

int Sides::smooth_2(int limit)
{
    const int count = zn::U(param_, limit);
    bool changed = false;
    for (size_t z = 0; z < made_.size(); ++z) {
        if (zone_runs_[z].top < 0)
            continue; // a zone trimmed to nothing
        const int r = smooth_2_zone(int(z), count);
        if (r == -2)
            return -2;
        if (r < 0)
            return -1;
        changed |= r == 1;
    }
    return changed ? 1 : 0;
}

bool Sides::any_crossed() const
{
    for (size_t z = 0; z < made_.size(); ++z)
        for (int r : zone_runs(int(z)))
            if (runs_[r].x0 > runs_[r].x1)
                return true;
    return false;
}

int Sides::sides_of(int z)
{
    const std::vector<int> rs = zone_runs(z);
    const int zone = made_[size_t(z)];
    if (rs.empty())
        return -1;
    stt_zone& Z = zones_[zone];
    Z.first_side = Z.last_side = -1;
    Z.nb_sides = 0;
    Z.first_side_sorted = Z.last_side_sorted = -1;
    std::vector<int> chain;
    auto add = [&](int start, int end, int y) {
        const int s = sides_.insert(-2);
        if (s < 0)
            return zn::no_memory(e_, zn::CODE_NO_ELEMENT);
        stt_side d;
        d.x0 = d.ext_x0 = zn::s16(start), d.x1 = d.ext_x1 = zn::s16(end), d.y = d.ext_y = zn::s16(y);
        d.zone = zone;
        sides_[s] = d;
        chain.push_back(s);
        return 0;
    };
    const zrun top = runs_[rs.front()], bottom = runs_[rs.back()];
    if (add(top.x1, top.x0, top.y) < 0)
        return -1;
    int x = top.x0;
    for (size_t i = 1; i < rs.size(); ++i) {
        const zrun& R = runs_[rs[i]];
        if (R.x0 == x)
            continue;
        if (add(x, R.x0, x < R.x0 ? R.y - 1 : R.y) < 0)
            return -1;
        x = R.x0;
    }
    if (add(bottom.x0, bottom.x1, bottom.y) < 0)
        return -1;
    x = bottom.x1;
    for (size_t i = rs.size() - 1; i-- > 0;) {
        const zrun& R = runs_[rs[i]];
        if (R.x1 == x)
            continue;
        if (add(x, R.x1, R.x1 < x ? R.y + 1 : R.y) < 0)
            return -1;
        x = R.x1;
    }
    const bool first_right_to_left = sides_[chain.front()].x0 > sides_[chain.front()].x1;
    for (size_t i = 1; i < chain.size(); ++i) {
        stt_side& d = sides_[chain[i]];
        if (first_right_to_left ? d.x0 < d.x1 : d.x0 > d.x1)
            d.y = d.ext_y = zn::s16(d.y + 1);
    }
    for (size_t i = 0; i < chain.size(); ++i)
        sides_[chain[i]].next_in_zone = i + 1 < chain.size() ? chain[i + 1] : -1;
    Z.first_side = chain.front(), Z.last_side = chain.back();
    Z.nb_sides = int32_t(chain.size());
    if (vek_zn_sides_filter(Z, sides_) < 0)
        zn::fail(e_, zn::CODE_SIDE_FILTER);
    try {
        zn_zone_sort_sides(Z, sides_);
    } catch (const std::exception&) {
        return zn::fail(e_, zn::CODE_SIDES_SORT);
    }
    return 0;
}

void Sides::remove_sticking_out(int zone)
{
    stt_zone& Z = zones_[zone];
    if (Z.type != ZONE_TEXT)
        return;
    for (int l : zn_chain_lines(Z.first_child, lines_)) {
        line& L = lines_[l];
        if (L.rect.x0 < Z.rect.x0 || L.rect.x1 > Z.rect.x1) {
            int previous = -1, guard = boxes_.slots();
            for (int b = L.first_box; boxes_.live(b) && guard-- > 0;) {
                const int next = boxes_[b].next_in_line;
                const vek_rect& r = boxes_[b].rect;
                if (r.x0 < Z.rect.x0 || r.x1 > Z.rect.x1) {
                    zn_page_box_out_of_line(lines_, boxes_, l, previous, b);
                    boxes_.remove(b);
                } else {
                    previous = b;
                }
                b = next;
            }
        }
    }
    for (int l : zn_chain_lines(Z.first_child, lines_))
        Z.rect.y0 = std::min(Z.rect.y0, lines_[l].rect.y0), Z.rect.y1 = std::max(Z.rect.y1, lines_[l].rect.y1);
}

int Sides::run()
{
    filters();
    bool any = false;
    for (int k : zn::members(blocks_))
        any |= !(blocks_[k].flags & zn::KB_EXCLUDED);
    if (!any)
        return 1;
    std::vector<int16_t> left, right;
    try {
        left.assign(size_t(std::max(0, Y1_ - Y0_)), 0), right = left;
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e_);
    }
    long made = 0;
    for (int k : zn::members(blocks_)) {
        if (!blocks_.live(k) || (blocks_[k].flags & zn::KB_EXCLUDED))
            continue;
        const int r = block_zone(k, left, right, made);
        if (r < 0)
            return -1;
        if (r == 1) { // too many runs: this block and the later ones are not zoned
            bool from_here = false;
            for (int j : zn::members(blocks_)) {
                from_here |= j == k;
                if (from_here && blocks_.live(j) && !(blocks_[j].flags & zn::KB_EXCLUDED))
                    vek_zn_blocks_delete_one(e_, blocks_, j, cells_, squares_, lines_, boxes_);
            }
            break;
        }
    }
    if (sort_runs() < 0)
        return -1;
    trim();
    split_overlaps();
    // Smoothing, then the repair of runs whose ends crossed.
    auto five = [&]() {
        for (size_t z = 0; z < made_.size(); ++z)
            if (zone_runs_[z].top >= 0 && smooth_1(int(z)) < 0)
                return -2;
        for (size_t z = 0; z < made_.size(); ++z)
            if (zone_runs_[z].top >= 0)
                smooth_3(int(z));
        for (int twice = 0; twice < 2; ++twice)
            for (size_t z = 0; z < made_.size(); ++z)
                if (zone_runs_[z].top >= 0)
                    smooth_4(int(z));
        return smooth_2(NOTCH_LIMIT);
    };
    int r = five();
    if (r == -2)
        return zn::fail(e_, zn::CODE_ZONE_SIDES);
    if (r == 1 && five() == -2)
        return zn::fail(e_, zn::CODE_ZONE_SIDES);
    // Each call fills notches up to a longer limit; the notches of a zone are at most its height.
    for (int t = NOTCH_LIMIT; any_crossed(); t += NOTCH_STEP) {
        const int c = smooth_2(t);
        if (c == -2 || zn::U(param_, t) > Y1_ - Y0_ + zn::U(param_, NOTCH_LIMIT))
            return zn::fail(e_, zn::CODE_ZONE_SIDES);
        if (c == 0)
            break;
    }
    for (size_t z = 0; z < made_.size(); ++z) {
        const std::vector<int> rs = zone_runs(int(z));
        for (size_t i = 0; i + 1 < rs.size(); ++i) {
            zrun &a = runs_[rs[i]], &b = runs_[rs[i + 1]];
            if (b.x0 > a.x1)
                std::swap(a.x1, b.x0);
            if (a.x0 > b.x1)
                std::swap(a.x0, b.x1);
        }
    }
    for (size_t z = 0; z < made_.size(); ++z)
        if (sides_of(int(z)) < 0)
            return -1;
    runs_.clear();
    if (vek_zn_sides_sort_all(e_, sides_) < 0)
        return zn::fail(e_, zn::CODE_SIDES_SORT_ALL);
    for (int z : made_)
        remove_sticking_out(z);
    return 0;
}

} // namespace

void zn_page_box_out_of_line(LineList& lines, BoxList& boxes, int l, int previous, int b)
{
    line& L = lines[l];
    stt_box& B = boxes[b];
    if (boxes.live(previous))
        boxes[previous].next_in_line = B.next_in_line;
    else
        L.first_box = B.next_in_line;
    if (L.last_box == b)
        L.last_box = boxes.live(previous) ? previous : -1;
    B.next_in_line = -1;
    --L.nb_items;
    for (int i = 0; i < 4; ++i)
        L.stats[i] -= B.stats[i];
    zn::Rect r{32767, 0, 32767, 0};
    bool any = false;
    int guard = boxes.slots();
    for (int k = L.first_box; boxes.live(k) && guard-- > 0; k = boxes[k].next_in_line) {
        if (!any)
            r = zn::rect_of(boxes[k].rect);
        else
            r.grow(boxes[k].rect);
        any = true;
    }
    L.rect = vek_rect{zn::s16(r.x0), zn::s16(r.x1), zn::s16(r.y0), zn::s16(r.y1)};
    int top = std::clamp<int>(L.band_top, r.y0, std::max(r.y0, r.y1));
    int bottom = std::clamp<int>(L.band_bottom, r.y0, std::max(r.y0, r.y1));
    if (top == bottom) {
        if (top < r.y1)
            bottom = top + 1;
        else if (r.y0 < top)
            top = top - 1;
    }
    zn_set_band(L, top, bottom);
}

int vek_zn_sides(const VekError* e, stt_param* param, int inverted, int skew, int orientation, const uint8_t* bitmap,
                 int height, int width, int bpl, int x0, int x1, int y0, int y1, BlockList& blocks, CellList& cells,
                 SquareList& squares, LineList& lines, BoxList& boxes, ZoneList& zones, SideList& sides)
{
    try {
        Sides s(e, param, inverted, skew, orientation, bitmap, height, width, bpl, x0, x1, y0, y1, blocks, cells,
                squares, lines, boxes, zones, sides);
        return s.run();
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
}
