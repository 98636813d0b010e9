// Table cells: the boxes of each member block of a table are cut into fragments, the fragments
// into cell groups, the groups split at crossing vertical rules, lines built for each group and one
// cell made per line; the grid then decides whether the table is accepted (its cells chained under
// it with grid squares) or rejected (its member blocks become text blocks again).
#include "zn_tables.h"

#include "zn_codes.h"
#include "zn_lines.h"

namespace {

constexpr int OVERLAP_REPAIR = 7;  // rows of overlap two cells may share
constexpr int OVERLAP_KEEP = 9;    // rows the lower cell must keep
constexpr int TINY_CELL = 2;
constexpr int TABLE_AREA_SCALE = 256;

class TableCells {
public:
    TableCells(const VekError* e, stt_param* param, int min_cells, int max_width, BlockList& blocks, TbarList& hbars,
               TbarList& vbars, CellList& cells, SquareList& squares, LineList& lines, CBoxList& boxes, int table)
        : e_(e), param_(param), min_cells_(min_cells), max_width_(max_width), blocks_(blocks), hbars_(hbars),
          vbars_(vbars), cells_(cells), squares_(squares), lines_(lines), boxes_(boxes), T_(table)
    {
    }
    int run();

private:
    int member_cells(int m);
    int fragments(int m, BlockList& frags);
    int groups(const BlockList& frags, BlockList& grps, int m);
    int split_at_rules(BlockList& grps);
    int make_cells(int m, BlockList& grps);
    int reject();
    int accept();
    int squares();
    std::vector<int> cells_of(int block) const;

    const VekError* e_;
    stt_param* param_;
    int min_cells_, max_width_;
    BlockList& blocks_;
    TbarList& hbars_;
    TbarList& vbars_;
    CellList& cells_;
    SquareList& squares_;
    LineList& lines_;
    CBoxList& boxes_;
    int T_;
};

std::vector<int> TableCells::cells_of(int block) const
{
    std::vector<int> out;
    int guard = cells_.slots();
    for (int c = blocks_[block].first_child; cells_.live(c) && guard-- > 0; c = cells_[c].right_in_zone)
        out.push_back(c);
    return out;
}

int TableCells::fragments(int m, BlockList& frags)
{
    stt_block& M = blocks_[m];
    if (vek_zn_sort_y0(e_, M, boxes_) < 0)
        return zn::fail(e_, zn::CODE_CH_SORT);
    const int c = zn::char_height(blocks_[T_]);
    std::vector<int> chain = zn_chain_boxes(M.first_child, boxes_);
    auto take = [&](size_t i, int f) {
        const int b = chain[i];
        chain.erase(chain.begin() + long(i));
        --blocks_[m].child_count;
        vek_zn_add_box_in_block(frags, f, boxes_, b);
    };
    for (long guard = long(chain.size()) + 1; guard-- > 0;) {
        const auto first = std::find_if(chain.begin(), chain.end(), [&](int b) { return boxes_[b].kind != zn::KIND_MARK; });
        if (first == chain.end())
            break;
        const int f = frags.insert(-2);
        if (f < 0) {
            zn::no_memory(e_, zn::CODE_NO_ELEMENT);
            return zn::fail(e_, zn::CODE_FRAGMENTS);
        }
        frags[f] = stt_block{};
        frags[f].child_count = 0, frags[f].parent = -1;
        take(size_t(first - chain.begin()), f);
        for (bool added = true; added;) {
            added = false;
            for (size_t i = 0; i < chain.size();) {
                const stt_cbox& B = boxes_[chain[i]];
                const stt_block& F = frags[f];
                if (B.y0 > F.y1)
                    break;
                if (B.kind == zn::KIND_MARK) {
                    ++i;
                    continue;
                }
                int d = B.x0 - F.x1;
                if (d < 0)
                    d = std::max(0, F.x0 - B.x1);
                if (2 * d < 3 * c) {
                    take(i, f);
                    added = true;
                    continue;
                }
                ++i;
            }
        }
    }
    // Marks follow their carriers.
    for (int b : chain) {
        const int carrier = boxes_[b].ulink;
        if (!boxes_.live(carrier) || !frags.live(boxes_[carrier].block))
            return zn::fail(e_, zn::CODE_FRAGMENTS);
        --blocks_[m].child_count;
        vek_zn_add_box_in_block(frags, boxes_[carrier].block, boxes_, b);
    }
    return 0;
}

int TableCells::groups(const BlockList& frags, BlockList& grps, int m)
{
    const int u8 = zn::U(param_, 8), u10 = zn::U(param_, 10);
    std::vector<int> group_of(size_t(std::max(0, frags.slots())), -1);
    std::vector<std::vector<int>> members;
    const std::vector<int> order = zn::members(frags);
    for (int f : order) {
        if (group_of[size_t(f)] >= 0)
            continue;
        const int g = int(members.size());
        members.push_back({f});
        group_of[size_t(f)] = g;
        for (bool added = true; added;) {
            added = false;
            for (size_t i = 0; i < members[size_t(g)].size(); ++i) {
                const stt_block& P = frags[members[size_t(g)][i]];
                for (int k : order) {
                    if (group_of[size_t(k)] >= 0)
                        continue;
                    const stt_block& K = frags[k];
                    if (P.y1 < K.y0 &&
                        (K.y0 - P.y1 > u8 || (P.y1 - P.y0 > u10 && K.y1 - K.y0 > u10)))
                        break;
                    const int hgap = K.x0 - P.x1 >= 0 ? K.x0 - P.x1 : P.x0 - K.x1;
                    if (hgap < 1) {
                        members[size_t(g)].push_back(k);
                        group_of[size_t(k)] = g;
                        added = true;
                    }
                }
            }
        }
    }
    const stt_block M = blocks_[m];
    for (const std::vector<int>& fs : members) {
        const int g = grps.insert(-2);
        if (g < 0) {
            zn::no_memory(e_, zn::CODE_NO_ELEMENT);
            return zn::fail(e_, zn::CODE_FRAGMENTS);
        }
        grps[g] = stt_block{};
        grps[g].child_count = 0;
        for (int f : fs)
            for (int b : zn_chain_boxes(frags[f].first_child, boxes_))
                vek_zn_add_box_in_block(grps, g, boxes_, b);
        grps[g].flags = int16_t(M.flags & ~(zn::KB_TABLE | zn::KB_TREE));
        grps[g].parent = m;
        grps[g].next_member = -1;
        zn::char_height(grps[g]) = zn::char_height(blocks_[T_]);
    }
    return 0;
}

int TableCells::split_at_rules(BlockList& grps)
{
    const int u32 = zn::U(param_, 32);
    for (int g = grps.first; grps.live(g);) {
        int next = grps.next(g);
        bool replaced = false;
        for (int r : zn::members(vbars_)) {
            const tbar& V = vbars_[r];
            const stt_block G = grps[g];
            if (!(G.x0 + u32 < V.position && V.position < G.x1 - u32 && V.start <= G.y0 && G.y1 <= V.end))
                continue;
            const std::vector<int> chain = zn_chain_boxes(G.first_child, boxes_);
            std::vector<int> side(chain.size(), 0); // 0 left, 1 right
            for (size_t i = 0; i < chain.size(); ++i) {
                const stt_cbox& B = boxes_[chain[i]];
                if (B.kind == zn::KIND_MARK)
                    continue;
                side[i] = B.x0 + B.x1 < 2 * V.position ? 0 : 1;
            }
            for (size_t i = 0; i < chain.size(); ++i) {
                const stt_cbox& B = boxes_[chain[i]];
                if (B.kind != zn::KIND_MARK)
                    continue;
                const auto at = std::find(chain.begin(), chain.end(), B.ulink);
                if (B.ulink < 0 || at == chain.end())
                    return zn::fail(e_, zn::CODE_FRAGMENTS);
                side[i] = side[size_t(at - chain.begin())];
            }
            const int counts[2] = {int(std::count(side.begin(), side.end(), 0)), int(std::count(side.begin(), side.end(), 1))};
            if (counts[0] == 0 || counts[1] == 0)
                continue;
            int halves[2];
            for (int h = 0; h < 2; ++h) {
                halves[h] = grps.insert(g);
                if (halves[h] < 0) {
                    zn::no_memory(e_, zn::CODE_NO_ELEMENT);
                    return zn::fail(e_, zn::CODE_FRAGMENTS);
                }
                grps[halves[h]] = stt_block{};
                grps[halves[h]].child_count = 0;
            }
            for (size_t i = 0; i < chain.size(); ++i)
                vek_zn_add_box_in_block(grps, halves[side[i]], boxes_, chain[i]);
            for (int h : halves) {
                grps[h].flags = G.flags, grps[h].parent = G.parent, grps[h].next_member = -1;
                zn::char_height(grps[h]) = zn::char_height(G);
            }
            grps.remove(g);
            next = halves[1]; // the right half may be split again
            replaced = true;
            break;
        }
        (void)replaced;
        g = next;
    }
    return 0;
}

int TableCells::make_cells(int m, BlockList& grps)
{
    stt_block& M = blocks_[m];
    M.first_child = M.last_child = -1;
    M.child_count = 0;
    const int h = zn::U(param_, 8);
    const stt_block T = blocks_[T_];
    for (int g : zn::members(grps)) {
        int previous = -1;
        const std::vector<int> chain = zn_chain_lines(grps[g].first_child, lines_);
        for (size_t i = 0; i < chain.size(); ++i) {
            const int l = chain[i];
            const int c = cells_.insert(-2);
            if (c < 0) {
                zn::no_memory(e_, zn::CODE_NO_ELEMENT);
                return zn::fail(e_, zn::CODE_CELL_INSERT);
            }
            const line L = lines_[l];
            cell& C = cells_[c];
            C = cell{};
            C.first_line = C.last_line = l;
            C.nb_lines = 1;
            C.zone = m;
            C.right_in_zone = -1;
            C.rect = L.rect;
            C.foreground = L.inverted, C.background = 1 - L.inverted;
            std::copy(std::begin(L.stats), std::end(L.stats), std::begin(C.stats));
            if (L.rect.y1 - L.rect.y0 < 2 * h) {
                const int centre = (L.rect.y0 + L.rect.y1) / 2;
                C.rect.y0 = zn::s16(std::max<int>(T.y0, centre - h));
                C.rect.y1 = zn::s16(std::min<int>(T.y1, centre + h));
            }
            if (i + 1 < chain.size() && lines_[chain[i + 1]].rect.y0 < L.rect.y1) {
                int y0 = L.rect.y1, y1 = L.rect.y0;
                for (int b : zn_chain_boxes(L.first_box, boxes_))
                    if (boxes_[b].dropcap == 0)
                        y0 = std::min<int>(y0, boxes_[b].y0), y1 = std::max<int>(y1, boxes_[b].y1);
                if (y0 < y1)
                    C.rect.y0 = zn::s16(y0), C.rect.y1 = zn::s16(y1);
            }
            lines_[l].parent = c, lines_[l].in_cell = 1;
            lines_[l].prev_in_parent = lines_[l].next_in_parent = -1;
            stt_block& M2 = blocks_[m];
            if (cells_.live(M2.last_child))
                cells_[M2.last_child].right_in_zone = c;
            else
                M2.first_child = c;
            M2.last_child = c;
            ++M2.child_count;
            if (previous >= 0 && cells_[previous].rect.y1 > cells_[c].rect.y0) {
                const int mid = (cells_[previous].rect.y1 + cells_[c].rect.y0) / 2;
                cells_[previous].rect.y1 = cells_[c].rect.y0 = zn::s16(mid);
            }
            previous = c;
        }
    }
    for (int c : cells_of(m)) {
        cell& C = cells_[c];
        C.corners[0] = {C.rect.x0, C.rect.y0}, C.corners[1] = {C.rect.x1, C.rect.y0};
        C.corners[2] = {C.rect.x0, C.rect.y1}, C.corners[3] = {C.rect.x1, C.rect.y1};
    }
    return 0;
}

int TableCells::member_cells(int m)
{
    BlockList frags, grps;
    if (fragments(m, frags) < 0 || groups(frags, grps, m) < 0)
        return -1;
    if (split_at_rules(grps) < 0)
        return -1;
    if (vek_zn_lines(e_, param_, grps, lines_, boxes_, nullptr, nullptr) < 0)
        return zn::fail(e_, zn::CODE_LINES);
    return make_cells(m, grps);
}

int TableCells::reject()
{
    for (int m : zn_table_members(blocks_, T_)) {
        stt_block& M = blocks_[m];
        const std::vector<int> cs = cells_of(m);
        M.flags = int16_t(M.flags & ~(zn::KB_TABLE | zn::KB_TREE));
        M.child_count = 0;
        M.parent = M.first_child = M.last_child = -1;
        for (int c : cs) {
            for (int l : zn_chain_lines(cells_[c].first_line, lines_)) {
                for (int b : zn_chain_boxes(lines_[l].first_box, boxes_)) {
                    stt_block& M2 = blocks_[m];
                    if (boxes_.live(M2.last_child))
                        boxes_[M2.last_child].next_in_block = b;
                    else
                        M2.first_child = b;
                    M2.last_child = b;
                    boxes_[b].block = m;
                    boxes_[b].dropcap = 0;
                    ++M2.child_count;
                }
                lines_.remove(l);
            }
            cells_.remove(c);
        }
        if (boxes_.live(blocks_[m].last_child))
            boxes_[blocks_[m].last_child].next_in_block = -1;
        blocks_[m].next_member = -1;
    }
    vek_zn_clear_black_bars(T_, hbars_);
    vek_zn_clear_black_bars(T_, vbars_);
    blocks_.remove(T_);
    if (vek_gr_tbars_sort(zn::mut(e_), hbars_) < 0 || vek_gr_tbars_sort(zn::mut(e_), vbars_) < 0) {
        zn::fail(e_, zn::CODE_RULE_SORT);
        return zn::fail(e_, zn::CODE_REJECT_RULES);
    }
    return 0;
}

int TableCells::squares()
{
    const std::vector<int> cs = cells_of(T_);
    int rows = 0, cols = 0;
    for (int c : cs)
        rows = std::max(rows, cells_[c].row_last), cols = std::max(cols, cells_[c].col_last);
    int last = -1;
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < cols; ++k) {
            const int q = squares_.insert(-2);
            if (q < 0)
                return zn::no_memory(e_, zn::CODE_NO_ELEMENT);
            square& Q = squares_[q];
            Q = square{};
            Q.row = j, Q.work2 = j + 1, Q.col = k, Q.work1 = k + 1;
            Q.zone = T_, Q.next_in_zone = -1, Q.cell = -1;
            for (int c : cs) {
                const cell& C = cells_[c];
                if (C.row_first <= j && j < C.row_last && C.col_first <= k && k < C.col_last) {
                    Q.cell = c;
                    break;
                }
            }
            auto edge = [&](int line, bool row, int16_t& out) {
                for (int c : cs) {
                    const cell& C = cells_[c];
                    if ((row ? C.row_first : C.col_first) == line) {
                        out = row ? C.rect.y0 : C.rect.x0;
                        return true;
                    }
                    if ((row ? C.row_last : C.col_last) == line) {
                        out = row ? C.rect.y1 : C.rect.x1;
                        return true;
                    }
                }
                return false;
            };
            if (!edge(j, true, Q.rect.y0) || !edge(j + 1, true, Q.rect.y1) || !edge(k, false, Q.rect.x0) ||
                !edge(k + 1, false, Q.rect.x1))
                return -1;
            if (last == -1)
                blocks_[T_].first_square = q;
            else
                squares_[last].next_in_zone = q;
            last = q;
        }
    return 0;
}

int TableCells::accept()
{
    const std::vector<int> members = zn_table_members(blocks_, T_); // before the table's links are cleared
    stt_block& T = blocks_[T_];
    zn::char_height(T) = 0;
    zn::set_stats(T, 0, 0, 0, 0);
    T.first_child = T.last_child = -1;
    T.child_count = 0;
    long heights = 0;
    for (int m : members) {
        for (int c : cells_of(m)) {
            cells_[c].zone = T_;
            stt_block& T2 = blocks_[T_];
            if (cells_.live(T2.last_child))
                cells_[T2.last_child].right_in_zone = c;
            else
                T2.first_child = c;
            T2.last_child = c;
        }
        stt_block& T2 = blocks_[T_];
        const stt_block& M = blocks_[m];
        heights += zn::char_height(M);
        zn::add_stats(T2, M.hlength, M.vlength, M.crossings, M.counter);
        T2.child_count += M.child_count;
        blocks_.remove(m);
    }
    stt_block& T2 = blocks_[T_];
    zn::char_height(T2) = zn::s16(members.size() > 1 ? int(heights / long(members.size() - 1)) : int(heights));
    T2.flags = int16_t(T2.flags & ~zn::KB_TREE);
    T2.parent = -1;
    for (int c : cells_of(T_))
        T2.x0 = std::min(T2.x0, cells_[c].rect.x0), T2.x1 = std::max(T2.x1, cells_[c].rect.x1),
        T2.y0 = std::min(T2.y0, cells_[c].rect.y0), T2.y1 = std::max(T2.y1, cells_[c].rect.y1);
    std::vector<int> cs = cells_of(T_);
    if (cs.empty())
        return zn::fail(e_, zn::CODE_TABLE_CHECK);
    std::vector<std::array<int, 3>> keys;
    for (int c : cs)
        keys.push_back({cells_[c].rect.y0, cells_[c].rect.x0, c});
    std::sort(keys.begin(), keys.end());
    cs.clear();
    for (const auto& k : keys)
        cs.push_back(k[2]);
    for (size_t i = 0; i < cs.size(); ++i)
        cells_[cs[i]].right_in_zone = i + 1 < cs.size() ? cs[i + 1] : -1;
    blocks_[T_].first_child = cs.front(), blocks_[T_].last_child = cs.back();
    for (size_t i = 0; i < cs.size(); ++i)
        for (size_t j = i + 1; j < cs.size() && cells_[cs[j]].rect.y0 < cells_[cs[i]].rect.y1; ++j) {
            const vek_rect &U = cells_[cs[i]].rect, &Q = cells_[cs[j]].rect;
            if (zn::gap(U.x0, U.x1, Q.x0, Q.x1) < 0 && U.y0 < Q.y1)
                return zn::fail(e_, zn::CODE_TABLE_CHECK);
        }
    for (size_t i = 0; i < cs.size(); ++i)
        cells_[cs[i]].row_end = (i + 1 < cs.size() && cells_[cs[i + 1]].rect.x1 > cells_[cs[i]].rect.x1) ? 0 : 1;
    for (int c : cs) {
        if (cells_[c].nb_lines > 0)
            continue;
        for (int d : cs)
            if (cells_[d].nb_lines > 0 && cells_[d].row_first == cells_[c].row_first &&
                cells_[d].row_last == cells_[c].row_last) {
                cells_[c].foreground = cells_[d].foreground, cells_[c].background = cells_[d].background;
                break;
            }
    }
    constexpr uint8_t BOTTOM_BORDER = 8;
    for (int c : cs)
        if (cells_[c].border & BOTTOM_BORDER)
            for (int l : zn_chain_lines(cells_[c].first_line, lines_))
                for (int b : zn_chain_boxes(lines_[l].first_box, boxes_))
                    boxes_[b].kind = zn::KIND_PLAIN;
    if (squares() < 0)
        return -1;
    // The engine reads the last row and column a cell spans.
    for (int c : cs) {
        cells_[c].row_last = std::max(cells_[c].row_first, cells_[c].row_last - 1);
        cells_[c].col_last = std::max(cells_[c].col_first, cells_[c].col_last - 1);
    }
    return 0;
}

int TableCells::run()
{
    for (int m : zn_table_members(blocks_, T_))
        if (member_cells(m) < 0)
            return -1;
    int n = 0, s = 0, w = 0;
    if (vek_zn_cells_overlap(T_, blocks_, cells_) == 0) {
        if (vek_zn_cells_coord(e_, param_, T_, blocks_, hbars_, vbars_, cells_, &n, &s, &w) < 0)
            return zn::fail(e_, zn::CODE_GRID);
        if (vek_zn_cells_overlap(T_, blocks_, cells_) != 0)
            n = 0;
        for (int m : zn_table_members(blocks_, T_))
            for (int c : cells_of(m)) {
                const vek_rect& r = cells_[c].rect;
                if (r.x1 - r.x0 < TINY_CELL || r.y1 - r.y0 < TINY_CELL)
                    n = 0;
            }
    }
    const stt_block& T = blocks_[T_];
    const long area = long(T.x1 - T.x0) * (T.y1 - T.y0);
    const bool accepted =
        n >= min_cells_ && (area <= long(TABLE_AREA_SCALE) * T.hlength || long(TABLE_AREA_SCALE) * w <= long(s) * max_width_);
    return accepted ? accept() : reject();
}

} // namespace

int vek_zn_add_box_in_block(BlockList& blocks, int k, CBoxList& boxes, int b)
{
    stt_block& K = blocks[k];
    stt_cbox& B = boxes[b];
    if (K.child_count == 0) {
        K.x0 = B.x0, K.x1 = B.x1, K.y0 = B.y0, K.y1 = B.y1;
        zn::set_stats(K, B.nruns, B.nforks, B.npix, B.perimeter);
        K.first_child = K.last_child = b;
        K.next_member = K.first_square = -1;
        K.flags = zn::BK_TEXT;
    } else {
        if (boxes.live(K.last_child))
            boxes[K.last_child].next_in_block = b;
        K.last_child = b;
        K.x0 = std::min(K.x0, B.x0), K.x1 = std::max(K.x1, B.x1), K.y0 = std::min(K.y0, B.y0), K.y1 = std::max(K.y1, B.y1);
        zn::add_box_stats(K, B);
    }
    ++K.child_count;
    B.block = k;
    B.next_in_block = -1;
    return 0;
}

int vek_zn_cells_overlap(int table, BlockList& blocks, CellList& cells)
{
    std::vector<int> all;
    for (int m : zn_table_members(blocks, table)) {
        int guard = cells.slots();
        for (int c = blocks[m].first_child; cells.live(c) && guard-- > 0; c = cells[c].right_in_zone)
            all.push_back(c);
    }
    for (int c : all)
        for (int o : all) {
            if (c == o)
                continue;
            vek_rect &C = cells[c].rect, &O = cells[o].rect;
            if (!(zn::gx(C, O) < 0 && zn::gy(C, O) < 0))
                continue;
            if (C.y1 > O.y0 && C.y1 - O.y0 <= OVERLAP_REPAIR && O.y1 - (O.y0 + C.y1) / 2 >= OVERLAP_KEEP) {
                C.y1 = O.y0 = zn::s16((O.y0 + C.y1) / 2);
            } else if (O.y1 > C.y0 && O.y1 - C.y0 <= OVERLAP_REPAIR && C.y1 - (O.y1 + C.y0) / 2 >= OVERLAP_KEEP) {
                O.y1 = C.y0 = zn::s16((O.y1 + C.y0) / 2);
            } else {
                return 1;
            }
        }
    return 0;
}

int vek_zn_cells(const VekError* e, stt_param* param, int min_cells, int max_width, BlockList& blocks,
                 TbarList& hbars, TbarList& vbars, CellList& cells, SquareList& squares, LineList& lines,
                 CBoxList& boxes)
{
    if (blocks.count == 0)
        return 0;
    try {
        // Tables found before their turn keep their place; blocks removed on the way are passed.
        for (int t : zn::members(blocks)) {
            if (!blocks.live(t) || !zn::is_table_block(blocks[t]))
                continue;
            TableCells tc(e, param, min_cells, max_width, blocks, hbars, vbars, cells, squares, lines, boxes, t);
            if (tc.run() < 0)
                return -1;
        }
        for (int k : zn::members(blocks))
            if (blocks[k].child_count == 0)
                blocks.remove(k);
        return 0;
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
}
