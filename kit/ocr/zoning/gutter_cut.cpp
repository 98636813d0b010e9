// Provisional lines that bridge a column gutter are cut at the gutter. A word too long for its
// column runs into the gutter and can touch the first word of the next column's line; the
// horizontal grouping then makes one line of both columns, and the vertical stacking that follows
// joins the two columns into one block whose lines read across the gutter. The gutter is still
// plain in the lines above and below: it is white in all of them, has lines of both columns on
// either side, and runs on through the stack of lines around, which a river of white between the
// words of a few justified lines does not. The cut falls where the right column's text starts,
// since that column's lines share their left edge.
#include "zn_lines.h"

#include "zn_segment.h"

namespace
{

constexpr int NEIGHBOUR_ROWS = 2; // line heights of white between a line and its farthest neighbours
constexpr int HEIGHT_RATIO = 2; // neighbours of a height within this factor are text of the line
constexpr int EDGE_SLACK_PART = 5; // a right-column box may start this part of a height early
constexpr int STACK_ROWS = 5; // rows of lines on each side of a gutter in the stack around the line
constexpr int ALIGN_PART = 2; // a right-column row starts within this part of a height of the edge

struct Gutter {
    int x0 = 0, x1 = 0; // the white columns [x0, x1) of the neighbours
};

// Lines above (`above`) or below the line that count as its neighbours: within two rows of it,
// overlapping its columns, of a like height. Two rows each way keep a river of white between
// words of justified lines from passing for a gutter.
std::vector<int> neighbours(const LineList& lines, int l, bool above)
{
    const line& X = lines[l];
    const int reach = NEIGHBOUR_ROWS * (X.rect.y1 - X.rect.y0);
    std::vector<int> out;
    for (int n : zn::members(lines)) {
        if (n == l)
            continue;
        const line& N = lines[n];
        const int vgap = above ? X.rect.y0 - N.rect.y1 : N.rect.y0 - X.rect.y1;
        if (vgap < 0 || vgap > reach || zn::gx(N.rect, X.rect) >= 0)
            continue;
        const int hn = std::max<int>(1, N.mean_box_height), hx = std::max<int>(1, X.mean_box_height);
        if (hn > HEIGHT_RATIO * hx || hx > HEIGHT_RATIO * hn)
            continue;
        out.push_back(n);
    }
    return out;
}

// The widest run of columns inside the line's span, at least `least` wide, that no neighbour
// covers and that has neighbours wholly left and wholly right of it both above and below.
bool find_gutter(
    const LineList& lines, int l, const std::vector<int>& up, const std::vector<int>& down, int least, Gutter& out)
{
    const line& X = lines[l];
    const int span = X.rect.x1 - X.rect.x0;
    if (span <= 2 * least)
        return false;
    std::vector<char> covered(size_t(span), 0);
    for (const std::vector<int>* side : { &up, &down })
        for (int n : *side) {
            const int a = std::max<int>(lines[n].rect.x0, X.rect.x0), b = std::min<int>(lines[n].rect.x1, X.rect.x1);
            std::fill(covered.begin() + (a - X.rect.x0), covered.begin() + (b - X.rect.x0), 1);
        }
    auto bounded = [&](const std::vector<int>& side, const Gutter& g) {
        bool left = false, right = false;
        for (int n : side) {
            left = left || lines[n].rect.x1 <= g.x0;
            right = right || lines[n].rect.x0 >= g.x1;
        }
        return left && right;
    };
    bool found = false;
    for (int x = 0; x < span;) {
        if (covered[size_t(x)]) {
            ++x;
            continue;
        }
        int end = x;
        while (end < span && !covered[size_t(end)])
            ++end;
        const Gutter g { X.rect.x0 + x, X.rect.x0 + end };
        if (x > 0 && end < span && end - x >= least && (!found || end - x > out.x1 - out.x0) && bounded(up, g)
            && bounded(down, g)) {
            out = g;
            found = true;
        }
        x = end;
    }
    return found;
}

struct Sides {
    int left = 0, right = 0;
};

// The rows of the stack above (or below) the line that keep the gutter open, counted on its left
// and on its right (pieces of one row count once; on the right only rows that start at the
// column's edge, as a column's lines do and the words after a river of white do not). The walk
// goes away from the line; a ragged line may narrow the gutter, and the walk ends where less than
// `least` of it is left or at a white band taller than the line.
Sides stack_sides(const LineList& lines, int l, Gutter g, int least, bool above)
{
    const int edge = g.x1 + least / ALIGN_PART;
    const line& X = lines[l];
    const int band = X.rect.y1 - X.rect.y0;
    std::vector<std::pair<int, int>> beyond; // (white rows from the line, line)
    for (int n : zn::members(lines)) {
        const line& N = lines[n];
        const int vgap = above ? X.rect.y0 - N.rect.y1 : N.rect.y0 - X.rect.y1;
        if (n != l && vgap >= 0 && zn::gx(N.rect, X.rect) < 0)
            beyond.emplace_back(vgap, n);
    }
    std::sort(beyond.begin(), beyond.end());
    Sides s;
    int frontier = above ? X.rect.y0 : X.rect.y1;
    vek_rect last_left = X.rect, last_right = X.rect; // the last row counted on each side
    for (const auto& [vgap, n] : beyond) {
        const line& N = lines[n];
        if ((above ? frontier - N.rect.y1 : N.rect.y0 - frontier) > band)
            break;
        const bool left = N.rect.x0 + N.rect.x1 < g.x0 + g.x1; // by its centre
        if (left)
            g.x0 = std::max<int>(g.x0, N.rect.x1);
        else
            g.x1 = std::min<int>(g.x1, N.rect.x0);
        if (g.x1 - g.x0 < least)
            break;
        vek_rect& last = left ? last_left : last_right;
        if (zn::gap(last.y0, last.y1, N.rect.y0, N.rect.y1) >= 0 && (left || N.rect.x0 <= edge)) {
            ++(left ? s.left : s.right);
            last = N.rect;
        }
        frontier = above ? std::min<int>(frontier, N.rect.y0) : std::max<int>(frontier, N.rect.y1);
    }
    return s;
}

// The gutter runs through the stack of lines around the line.
bool deep_gutter(const LineList& lines, int l, const Gutter& g, int least)
{
    const Sides up = stack_sides(lines, l, g, least, true), down = stack_sides(lines, l, g, least, false);
    return up.left + down.left >= STACK_ROWS && up.right + down.right >= STACK_ROWS;
}

// Moves the boxes of line `l` that start at or right of `edge` into a new line and returns it; -1
// when the cut leaves either side empty or the new line cannot be had.
int cut_line(const stt_param* param, LineList& lines, CBoxList& boxes, int l, int edge)
{
    const std::vector<int> chain = zn_chain_boxes(lines[l].first_box, boxes);
    std::vector<int> left, right;
    for (int b : chain)
        (boxes[b].x0 >= edge ? right : left).push_back(b);
    if (left.empty() || right.empty())
        return -1;
    const int r = lines.insert(-2);
    if (r < 0)
        return -1;
    const line model = lines[l];
    auto refill = [&](int target, const std::vector<int>& part) {
        line& T = lines[target];
        T = line {};
        const stt_cbox& F = boxes[part.front()];
        T.rect = vek_rect { F.x0, F.x1, F.y0, F.y1 };
        T.parent = -1;
        T.mean_box_height = model.mean_box_height;
        for (int b : part) {
            boxes[b].next_in_block = -1;
            vek_zn_add_box_in_horiz(lines, target, boxes, b);
        }
        vek_zn_line_hmean(param, lines[target], boxes);
    };
    refill(l, left);
    refill(r, right);
    return r;
}

} // namespace

int zn_cut_at_gutters(const VekError* e, const stt_param* param, int unit, LineList& lines, CBoxList& boxes,
    std::vector<ZnGutterCut>& cuts)
{
    if (unit <= 0)
        return 0;
    try {
        zn::TextLog log(param, "zn_cut_at_gutters.log");
        const size_t before = cuts.size();
        // Both parts go through the search again: a line may bridge more than one gutter.
        std::vector<int> todo = zn::members(lines);
        for (size_t i = 0; i < todo.size(); ++i) {
            const int l = todo[i];
            if (lines[l].nb_items < 2)
                continue;
            const std::vector<int> up = neighbours(lines, l, true), down = neighbours(lines, l, false);
            Gutter g;
            if (!find_gutter(lines, l, up, down, unit, g) || !deep_gutter(lines, l, g, unit))
                continue;
            const line X = lines[l];
            const int edge = g.x1 - unit / EDGE_SLACK_PART;
            const int r = cut_line(param, lines, boxes, l, edge);
            if (r < 0)
                continue;
            todo.push_back(l);
            todo.push_back(r);
            log.line("line at ", X.rect.x0, "..", X.rect.x1, " x ", X.rect.y0, "..", X.rect.y1, " cut at the gutter ",
                g.x0, "..", g.x1);
            cuts.push_back({ edge, X.rect.y0, X.rect.y1 });
        }
        if (cuts.size() > before && vek_zn_horiz_sort(e, lines) < 0)
            return -1;
        return 0;
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
}
