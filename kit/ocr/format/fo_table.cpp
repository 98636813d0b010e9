// Cell styles of the tables: alignment decided per column span by grouping cells whose first
// lines start, end or are centred at the same x (the largest group decides first), paddings,
// borders, colours; cells of identical style share one style record.
#include "fo_common.h"

#include <algorithm>
#include <cstdlib>

namespace fo {

namespace {

constexpr int kNear = 12;
constexpr int kKinds[] = {1, 2, 4}; // left, right, centre

struct Group {
    int kind = 0, zone = -1, col_first = 0, col_last = 0;
    int left = 0, right = 0;
    std::vector<int> members; // working styles
    bool alive = true;
};

struct Working {
    stt_cellstyle style;
    int cell = -1;
    int group[5]{-1, -1, -1, -1, -1};
};

bool test(int kind, int l0, int l1, int g0, int g1)
{
    switch (kind) {
    case 1:
        return std::abs(l0 - g0) < kNear;
    case 2:
        return std::abs(l1 - g1) < kNear;
    default:
        return std::abs((l0 + l1) - (g0 + g1)) < kNear;
    }
}

bool equal(const stt_cellstyle& a, const stt_cellstyle& b)
{
    return a.align == b.align && a.valign == b.valign && a.padding_left == b.padding_left &&
           a.padding_right == b.padding_right && a.border == b.border && a.font == b.font &&
           std::equal(&a.border_width_left, &a.border_width_left + 4, &b.border_width_left) &&
           a.border_color_left == b.border_color_left && a.border_color_right == b.border_color_right &&
           a.border_color_top == b.border_color_top && a.border_color_bottom == b.border_color_bottom &&
           a.fcolor == b.fcolor && a.bcolor == b.bcolor;
}

// Each cell's working style, cell_work[c] the index of cell c's: left and middle aligned, its
// border, and the font of the first character of its first line's leftmost word.
std::vector<Working> cell_styles(const Page& p, std::vector<int>& cell_work)
{
    std::vector<Working> work;
    for (int c : members(p.cells)) {
        const cell& cl = p.cells[c];
        Working w;
        w.cell = c;
        w.style.align = 4;
        w.style.valign = 2;
        w.style.border = cl.border;
        if (const line* ln = p.lines.get(cl.first_line))
            if (p.words.get(ln->leftmost_word())) {
                const auto blobs = word_blobs(p, ln->leftmost_word());
                w.style.font = blobs.empty() ? -1 : p.blobs[blobs.front()].font;
            }
        cell_work[size_t(c)] = int(work.size());
        work.push_back(w);
    }
    return work;
}

// For each way of alignment, the groups of a table's cells of the same column span whose first
// lines start, end or are centred together; each cell is in one group of each kind.
std::vector<Group> alignment_groups(const Page& p, const std::vector<int>& cell_work, std::vector<Working>& work)
{
    std::vector<Group> groups;
    for (int z : members(p.zones)) {
        const stt_zone& zone = p.zones[z];
        if (zone.type != ZONE_TABLE)
            continue;
        std::vector<int> cells;
        for (int c = zone.first_child, n = 0; p.cells.get(c) && n <= p.cells.count; c = p.cells[c].next_in_zone, ++n)
            cells.push_back(c);
        for (int c : cells) {
            const cell& cl = p.cells[c];
            const line* ln = p.lines.get(cl.first_line);
            if (!ln)
                continue;
            for (int kind : kKinds) {
                Group* g = nullptr;
                for (Group& x : groups)
                    if (x.kind == kind && x.zone == z && x.col_first == cl.col_first && x.col_last == cl.col_last &&
                        test(kind, ln->rect.x0, ln->rect.x1, x.left, x.right)) {
                        g = &x;
                        break;
                    }
                if (!g) {
                    groups.push_back({kind, z, cl.col_first, cl.col_last, ln->rect.x0, ln->rect.x1, {}, true});
                    g = &groups.back();
                }
                g->members.push_back(cell_work[size_t(c)]);
                work[size_t(cell_work[size_t(c)])].group[kind] = int(g - groups.data());
            }
        }
    }
    return groups;
}

// The alignment a decided group gives its cells: its kind, but a left-aligned group whose lines
// also all end together takes the alignment of its last line (centred, right or left).
int16_t group_alignment(const Page& p, const std::vector<Working>& work, const Group& g)
{
    if (g.kind != 1)
        return int16_t(g.kind);
    bool all_end = true;
    for (int m : g.members)
        all_end &= std::abs(p.lines[p.cells[work[size_t(m)].cell].first_line].rect.x1 - g.right) <= 11;
    if (!all_end)
        return int16_t(g.kind);
    const line& last = p.lines[p.cells[work[size_t(g.members.back())].cell].first_line];
    const int d = (g.left + g.right) - (last.rect.x0 + last.rect.x1);
    return std::abs(d) <= 11 ? 4 : (last.rect.x1 - g.right) < (g.left - last.rect.x0) ? 2 : 1;
}

// The group's cells aligned `value` way, padded from their cell's sides to the group's lines.
void align_members(const Page& p, const Group& g, int16_t value, std::vector<Working>& work)
{
    for (int m : g.members) {
        stt_cellstyle& s = work[size_t(m)].style;
        const cell& cl = p.cells[work[size_t(m)].cell];
        s.align = value;
        if (value == 1) {
            s.padding_left = int16_t(g.left - cl.rect.x0), s.padding_right = 0;
        } else if (value == 2) {
            s.padding_left = 0, s.padding_right = int16_t(cl.rect.x1 - g.right);
        } else {
            const int a = g.left - cl.rect.x0, b = cl.rect.x1 - g.right;
            s.padding_left = int16_t(a > b ? a - b : 0);
            s.padding_right = int16_t(a > b ? 0 : b - a);
        }
        s.padding_left = std::max<int16_t>(s.padding_left, 0);
        s.padding_right = std::max<int16_t>(s.padding_right, 0);
    }
}

// Decide the largest group first; its members leave their other groups.
void decide_groups(const Page& p, std::vector<Group>& groups, std::vector<Working>& work)
{
    for (;;) {
        int best = -1;
        for (size_t g = 0; g < groups.size(); ++g)
            if (!groups[g].members.empty() && (best < 0 || groups[g].members.size() > groups[size_t(best)].members.size()))
                best = int(g);
        if (best < 0)
            break;
        Group& g = groups[size_t(best)];
        for (int m : g.members) {
            const line& ln = p.lines[p.cells[work[size_t(m)].cell].first_line];
            g.left = std::min<int>(g.left, ln.rect.x0);
            g.right = std::max<int>(g.right, ln.rect.x1);
            for (int kind : kKinds) {
                const int other = work[size_t(m)].group[kind];
                if (kind == g.kind || other < 0)
                    continue;
                auto& om = groups[size_t(other)].members;
                om.erase(std::remove(om.begin(), om.end(), m), om.end());
            }
        }
        align_members(p, g, group_alignment(p, work, g), work);
        g.members.clear();
    }
}

// The cells' border widths and colours and their text and ground colours.
void take_borders_and_colours(const Page& p, std::vector<Working>& work)
{
    for (Working& w : work) {
        const cell& cl = p.cells[w.cell];
        stt_cellstyle& s = w.style;
        s.border_width_left = cl.border_width[0], s.border_width_right = cl.border_width[1];
        s.border_width_top = cl.border_width[2], s.border_width_bottom = cl.border_width[3];
        s.border_color_left = cl.border_colour[0], s.border_color_right = cl.border_colour[1];
        s.border_color_top = cl.border_colour[2], s.border_color_bottom = cl.border_colour[3];
        s.fcolor = cl.foreground;
        s.bcolor = cl.background;
    }
}

// Each cell given the style record of its style, cells of equal styles sharing one. 0, or the
// failure.
int share_styles(Page& p, const std::vector<Working>& work, CellStylePool& pool)
{
    if (pool.reserve(16) < 0)
        return no_pool(p.error);
    for (const Working& w : work) {
        int found = -1;
        for (int i : members(pool))
            if (equal(pool[i], w.style)) {
                found = i;
                break;
            }
        if (found < 0) {
            found = pool.insert(-2);
            if (found < 0)
                return no_memory(p.error);
            pool[found] = w.style;
        }
        p.cells[w.cell].style = found;
    }
    return 0;
}

} // namespace

int vek_fo_table(Page& p, CellStylePool& pool)
{
    std::vector<int> cell_work(size_t(p.cells.slots()), -1);
    std::vector<Working> work = cell_styles(p, cell_work);
    std::vector<Group> groups = alignment_groups(p, cell_work, work);
    decide_groups(p, groups, work);
    take_borders_and_colours(p, work);
    return share_styles(p, work, pool);
}

} // namespace fo
