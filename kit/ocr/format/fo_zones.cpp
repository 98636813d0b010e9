// Zone geometry of the formatted page: every zone's formatted rectangle (a text zone's from its
// line frames, stretched towards the zone's edges wherever nothing of another zone lies in the
// way, and widened to its column's main text range when it forms a row of its own), the overlap
// flag, and the free rows above and below a zone. Content is seen row by row: a text line, a
// picture's outline filled row by row, a table's or barcode's rectangle.
#include "fo_common.h"
#include "fo_format.h"

#include <algorithm>
#include <map>

namespace fo {

namespace {

constexpr int CODE_AREAS = 0x632;
constexpr int kGrowRows = 8; // rows a zone grows by in one pass of the distances

vek_rect formatted(const stt_zone& z)
{
    return {int16_t(z.rect.x0 + z.new_delta[0]), int16_t(z.rect.x1 + z.new_delta[1]), int16_t(z.rect.y0 + z.new_delta[2]),
            int16_t(z.rect.y1 + z.new_delta[3])};
}
void set_formatted(stt_zone& z, const vek_rect& r)
{
    z.new_delta[0] = int16_t(r.x0 - z.rect.x0);
    z.new_delta[1] = int16_t(r.x1 - z.rect.x1);
    z.new_delta[2] = int16_t(r.y0 - z.rect.y0);
    z.new_delta[3] = int16_t(r.y1 - z.rect.y1);
}
bool meets(const vek_rect& a, int x0, int x1, int y0, int y1)
{
    return a.x0 <= x1 && a.x1 >= x0 && a.y0 <= y1 && a.y1 >= y0;
}

// The lists zone geometry reads; the barcodes only while formatting runs.
struct Lists {
    ZoneList& zones;
    SideList& sides;
    CellList& cells;
    LineList& lines;
    const BarcodeList* barcodes;

    template <class T, class Next>
    std::vector<int> chain(const VekListT<T>& list, int first, Next next) const
    {
        std::vector<int> out;
        for (int i = first; list.get(i) && out.size() <= size_t(list.count); i = next(list[i]))
            out.push_back(i);
        return out;
    }
    // The lines of a text zone, or of every cell of a table zone, in zone order.
    std::vector<int> lines_of(int z) const
    {
        const stt_zone& zone = zones[z];
        auto lines_from = [&](int first) { return chain(lines, first, [](const line& l) { return l.next_in_parent; }); };
        if (zone.type == ZONE_TEXT)
            return lines_from(zone.first_child);
        std::vector<int> out;
        if (zone.type == ZONE_TABLE)
            for (int c : cells_of(z))
                for (int l : lines_from(cells[c].first_line))
                    out.push_back(l);
        return out;
    }
    std::vector<int> cells_of(int z) const
    {
        return chain(cells, zones[z].first_child, [](const cell& c) { return c.next_in_zone; });
    }
    // A picture zone's outline: horizontal sides in polygon order.
    std::vector<int> sides_of(int z) const
    {
        return chain(sides, zones[z].first_side, [](const stt_side& s) { return s.next_in_zone; });
    }
};

// What another zone's formatted rectangle may not touch: lines, cells, the barcode, and the
// vertical edges of a picture's outline (each between one side's end and the next side).
struct Content {
    std::vector<vek_rect> rects;
    struct Edge {
        int x, y0, y1;
    };
    std::vector<Edge> edges;
};

std::vector<Content> contents(const Lists& g)
{
    std::vector<Content> all(size_t(std::max(0, int(g.zones.slots()))));
    for (int z : members(g.zones)) {
        const stt_zone& zone = g.zones[z];
        Content& c = all[size_t(z)];
        switch (zone.type) {
        case ZONE_TEXT:
            for (int l : g.lines_of(z))
                c.rects.push_back(g.lines[l].rect);
            break;
        case ZONE_TABLE:
            for (int k : g.cells_of(z))
                c.rects.push_back(g.cells[k].rect);
            break;
        case ZONE_BARCODE:
            if (const barcode* b = g.barcodes ? g.barcodes->get(zone.first_child) : nullptr)
                c.rects.push_back(b->rect);
            break;
        case ZONE_GRAPHIC: {
            const auto sides = g.sides_of(z);
            for (size_t k = 0; k < sides.size(); ++k) {
                const stt_side& a = g.sides[sides[k]];
                const stt_side& b = g.sides[sides[(k + 1) % sides.size()]];
                c.edges.push_back({a.x1, std::min<int>(a.y, b.y), std::max<int>(a.y, b.y)});
            }
            break;
        }
        default:
            break;
        }
    }
    return all;
}

// 1 when the closed rectangle meets the content of a zone other than `zone`.
bool intersects(const std::vector<Content>& all, int x0, int x1, int y0, int y1, int zone)
{
    for (size_t z = 0; z < all.size(); ++z) {
        if (int(z) == zone)
            continue;
        for (const vek_rect& r : all[z].rects)
            if (meets(r, x0, x1, y0, y1))
                return true;
        for (const Content::Edge& e : all[z].edges)
            if (e.x >= x0 && e.x <= x1 && e.y0 <= y1 && e.y1 >= y0)
                return true;
    }
    return false;
}

// Line frames stretched towards the zone's formatted edges, pass after pass, as far as nothing
// of another zone lies within half a line height; the zone's formatted rectangle is then the
// union of its frames.
void align_frames(const Lists& g, const std::vector<Content>& all)
{
    for (int z : members(g.zones)) {
        stt_zone& zone = g.zones[z];
        if (zone.type != ZONE_TEXT || zone.text_direction == 1)
            continue;
        const auto lines = g.lines_of(z);
        if (lines.empty())
            continue;
        const vek_rect f = formatted(zone);
        auto band = [&](const line& ln, int* y0, int* y1) {
            const int half = (ln.rect.y1 - ln.rect.y0) / 2;
            *y0 = std::max<int>(ln.rect.y0 - half, f.y0);
            *y1 = std::min<int>(ln.rect.y1 + half, f.y1);
        };
        for (int target = f.x0;;) {
            bool extended = false;
            int blockedAt = 32767;
            for (int l : lines) {
                line& ln = g.lines[l];
                if (ln.frame_left <= target)
                    continue;
                int y0, y1;
                band(ln, &y0, &y1);
                if (!intersects(all, target, ln.frame_left, y0, y1, z))
                    ln.frame_left = int16_t(target), extended = true;
                else
                    blockedAt = std::min<int>(blockedAt, ln.frame_left);
            }
            if (!extended)
                break;
            target = blockedAt;
        }
        for (int target = f.x1;;) {
            bool extended = false;
            int blockedAt = 0;
            for (int l : lines) {
                line& ln = g.lines[l];
                if (ln.frame_right >= target)
                    continue;
                int y0, y1;
                band(ln, &y0, &y1);
                if (!intersects(all, ln.frame_right, target, y0, y1, z))
                    ln.frame_right = int16_t(target), extended = true;
                else
                    blockedAt = std::max<int>(blockedAt, ln.frame_right);
            }
            if (!extended)
                break;
            target = blockedAt;
        }
        vek_rect r{32767, 0, 32767, 0};
        for (int l : lines) {
            const line& ln = g.lines[l];
            r.x0 = std::min(r.x0, ln.frame_left), r.x1 = std::max(r.x1, ln.frame_right);
            r.y0 = std::min(r.y0, ln.rect.y0), r.y1 = std::max(r.y1, ln.rect.y1);
        }
        set_formatted(zone, r);
    }
}

// ---- The block tree ---------------------------------------------------------------------------

// A node of the block tree: a leaf holds zones, a cut block its children.
struct Block {
    vek_rect r;
    int mainLeft = 0, mainRight = 0;
    bool leaf = true;
    int cut = 0; // leaf: 0 untried, 1 not cuttable; cut block: 2 into columns, 1 into rows
    std::vector<int> items;
    int parent = -1;
};

// The block's main text range: where at least two thirds of the most line frames lie.
void main_range(const Lists& g, Block& b)
{
    b.mainLeft = b.r.x0, b.mainRight = b.r.x1;
    const int width = b.r.x1 - b.r.x0;
    if (width <= 0)
        return;
    for (int z : b.items)
        if (g.zones[z].text_direction == 1)
            return;
    std::vector<int> count(size_t(width), 0);
    for (int z : b.items)
        for (int l : g.lines_of(z)) {
            const line& ln = g.lines[l];
            for (int x = std::max<int>(ln.frame_left, b.r.x0); x < std::min<int>(ln.frame_right, b.r.x1); ++x)
                ++count[size_t(x - b.r.x0)];
        }
    int m = 0;
    for (int c : count)
        m = std::max(m, std::min(c, 16));
    auto main = [&](int c) { return 3 * std::min(c, 16) >= 2 * m; };
    int left = 0;
    while (left < width && !main(count[size_t(left)]))
        ++left;
    int trailing = 0;
    while (trailing < width && !main(count[size_t(width - 1 - trailing)]))
        ++trailing;
    b.mainLeft = b.r.x0 + left;
    b.mainRight = b.r.x1 - trailing;
}

// Runs of covered positions of the spans [lo, hi) over [from, to]: empty when nothing is uncovered
// before `to`.
std::vector<std::pair<int, int>> covered_runs(const std::vector<std::pair<int, int>>& spans, int from, int to)
{
    if (to <= from)
        return {};
    std::vector<int> count(size_t(to - from + 1), 0);
    for (auto [lo, hi] : spans)
        for (int x = std::max(lo, from); x < std::min(hi, to + 1); ++x)
            ++count[size_t(x - from)];
    bool gap = false;
    for (int x = from; x < to; ++x)
        gap |= count[size_t(x - from)] == 0;
    if (!gap)
        return {};
    std::vector<std::pair<int, int>> runs;
    for (int x = from; x <= to;) {
        if (!count[size_t(x - from)]) {
            ++x;
            continue;
        }
        const int start = x;
        while (x <= to && count[size_t(x - from)])
            ++x;
        runs.push_back({start, x});
    }
    return runs;
}

// A block of the zones, under block `parent`, about their formatted frames.
Block block_of(const Lists& g, int parent, std::vector<int> zones)
{
    Block c;
    c.parent = parent;
    c.items = std::move(zones);
    c.r = {32767, 0, 32767, 0};
    for (int z : c.items) {
        const vek_rect f = formatted(g.zones[z]);
        c.r.x0 = std::min(c.r.x0, f.x0), c.r.x1 = std::max(c.r.x1, f.x1);
        c.r.y0 = std::min(c.r.y0, f.y0), c.r.y1 = std::max(c.r.y1, f.y1);
    }
    return c;
}

// The children of block i of its zones, one for each run of the block's width (columns side by
// side, across) or height (rows stacked, !across) that the zones' frames cover: a zone lies in the
// run its frame lies in. None when the zones leave no gap that way.
std::vector<Block> children_by_gaps(const Lists& g, const std::vector<Block>& blocks, size_t i, bool across)
{
    const Block& B = blocks[i];
    std::vector<std::pair<int, int>> spans;
    for (int z : B.items) {
        const vek_rect f = formatted(g.zones[z]);
        spans.push_back(across ? std::pair{int(f.x0), int(f.x1)} : std::pair{int(f.y0), int(f.y1)});
    }
    const auto runs = across ? covered_runs(spans, B.r.x0, B.r.x1) : covered_runs(spans, B.r.y0, B.r.y1);
    std::vector<Block> children;
    for (auto [start, end] : runs) {
        std::vector<int> in;
        for (int z : B.items) {
            const vek_rect f = formatted(g.zones[z]);
            if (across ? f.x0 >= start && f.x1 <= end : f.y0 >= start && f.y1 <= end)
                in.push_back(z);
        }
        Block c = block_of(g, int(i), in);
        if (across)
            c.r.x0 = int16_t(start), c.r.x1 = int16_t(end);
        else
            c.r.y0 = int16_t(start), c.r.y1 = int16_t(end);
        children.push_back(std::move(c));
    }
    return children;
}

// Neighbouring rows that share a vertical gap belong to one column band: of three rows or more,
// each row takes in the rows after it while their zones leave a gap across (two rows of one zone
// each stay apart).
void join_rows_of_one_band(const Lists& g, std::vector<Block>& children)
{
    if (children.size() < 3)
        return;
    for (size_t k = 0; k < children.size(); ++k) {
        while (k + 1 < children.size() && !(children[k].items.size() == 1 && children[k + 1].items.size() == 1)) {
            std::vector<std::pair<int, int>> both;
            for (size_t m : {k, k + 1})
                for (int z : children[m].items)
                    both.push_back({formatted(g.zones[z]).x0, formatted(g.zones[z]).x1});
            const int from = std::min(children[k].r.x0, children[k + 1].r.x0);
            const int to = std::max(children[k].r.x1, children[k + 1].r.x1);
            if (covered_runs(both, from, to).empty())
                break;
            Block& a = children[k];
            const Block& b = children[k + 1];
            a.items.insert(a.items.end(), b.items.begin(), b.items.end());
            a.r.x0 = int16_t(from), a.r.x1 = int16_t(to), a.r.y1 = b.r.y1;
            children.erase(children.begin() + long(k) + 1);
        }
    }
}

// The page's text zones cut into blocks by their gaps, columns first and then rows, until no
// block of two zones or more can be cut; blocks[0] is the page's.
std::vector<Block> cut_into_blocks(const Lists& g, const std::vector<int>& text)
{
    std::vector<Block> blocks{block_of(g, -1, text)};
    main_range(g, blocks[0]);
    // Every cut leaves children with fewer zones; the bound only guards against degenerate rectangles.
    const size_t most = 8 * text.size() + 8;
    for (bool cut = true; cut && blocks.size() < most;) {
        cut = false;
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (!blocks[i].leaf || blocks[i].cut != 0 || blocks[i].items.size() < 2)
                continue;
            int kind = 2;
            std::vector<Block> children = children_by_gaps(g, blocks, i, true);
            if (children.empty()) {
                blocks[i].cut = 1;
                kind = 1;
                children = children_by_gaps(g, blocks, i, false);
                join_rows_of_one_band(g, children);
            }
            if (children.empty())
                continue;
            blocks[i].leaf = false;
            blocks[i].cut = kind;
            blocks[i].items.clear();
            for (Block& c : children) {
                main_range(g, c);
                blocks[i].items.push_back(int(blocks.size()));
                blocks.push_back(std::move(c));
            }
            cut = true;
        }
    }
    return blocks;
}

// Text zones that form a row of their own inside a column of text take the column's main text
// range: the page is cut into columns and rows by its gaps, and a lone zone of a row is widened.
void widen_to_columns(const Lists& g)
{
    std::vector<int> text;
    for (int z : members(g.zones))
        if (g.zones[z].type == ZONE_TEXT)
            text.push_back(z);
    if (text.empty())
        return;
    const std::vector<Block> blocks = cut_into_blocks(g, text);
    if (blocks.size() < 2)
        return;
    for (const Block& b : blocks) {
        if (!b.leaf || b.items.size() != 1 || b.parent < 0 || blocks[size_t(b.parent)].cut != 1)
            continue;
        stt_zone& zone = g.zones[b.items.front()];
        if (zone.text_direction == 1)
            continue;
        const Block& parent = blocks[size_t(b.parent)];
        vek_rect f = formatted(zone);
        f.x0 = int16_t(std::min<int>(f.x0, parent.mainLeft));
        f.x1 = int16_t(std::max<int>(f.x1, parent.mainRight));
        set_formatted(zone, f);
    }
}

// ---- Content row by row -----------------------------------------------------------------------

// One pixel row of a zone's content, x0 to x1.
struct Run {
    int x0, x1, zone;
};

// The runs of a page, by row.
class Runs {
public:
    void add(int y, int x0, int x1, int zone) { rows_[y].push_back({x0, x1, zone}); }
    void add_rows(int y0, int y1, int x0, int x1, int zone)
    {
        for (int y = y0; y < y1; ++y)
            add(y, x0, x1, zone);
    }
    // Whether a run of a zone other than `zone` on a row from y0 to y1 (both included) meets
    // the columns x0 to x1.
    bool any(int y0, int y1, int x0, int x1, int zone) const
    {
        for (auto it = rows_.lower_bound(y0); it != rows_.end() && it->first <= y1; ++it)
            if (blocks(it->second, x0, x1, zone))
                return true;
        return false;
    }
    // The nearest row above `top` (at most `depth` rows up, all of them when negative) holding
    // such a run: top - 1 - its row, or -1.
    int above(int top, int depth, int x0, int x1, int zone) const
    {
        for (auto it = rows_.lower_bound(top); it != rows_.begin();) {
            --it;
            if (depth >= 0 && top - 1 - it->first >= depth)
                break;
            if (blocks(it->second, x0, x1, zone))
                return top - 1 - it->first;
        }
        return -1;
    }
    // The nearest row from `bottom` down (less than `depth` rows) holding such a run: its row -
    // bottom, or -1.
    int below(int bottom, int depth, int x0, int x1, int zone) const
    {
        for (auto it = rows_.lower_bound(bottom); it != rows_.end() && it->first - bottom < depth; ++it)
            if (blocks(it->second, x0, x1, zone))
                return it->first - bottom;
        return -1;
    }

private:
    static bool blocks(const std::vector<Run>& row, int x0, int x1, int zone)
    {
        for (const Run& r : row)
            if (r.zone != zone && r.x0 <= x1 && r.x1 >= x0)
                return true;
        return false;
    }
    std::map<int, std::vector<Run>> rows_;
};

// A zone's room on the page while its distances are measured.
struct Area {
    int left = 0, right = 0, top = 0, bottom = 0;
    int topLimit = 0, bottomLimit = 0;
    int zone = -1;
    int column = 0; // -1 for a zone that belongs to no column
};

Area area_of(const Lists& g, int z, int topLimit, int bottomLimit, int column)
{
    const vek_rect f = formatted(g.zones[z]);
    return {f.x0, f.x1, f.y0, f.y1, topLimit, bottomLimit, z, column};
}

// The runs of one area's zone: a text zone in a column by its line frames, a picture by its
// outline filled row by row, anything else by its rectangle. False for a picture without an
// outline or a zone of no known type.
bool add_runs(const Lists& g, const Area& a, Runs& runs)
{
    const stt_zone& zone = g.zones[a.zone];
    if (zone.type > ZONE_BARCODE || zone.type < 0)
        return false;
    if (zone.type == ZONE_TEXT && a.column != -1 && zone.text_direction != 1) {
        for (int l : g.lines_of(a.zone)) {
            const line& ln = g.lines[l];
            runs.add_rows(ln.rect.y0, ln.rect.y1, ln.frame_left, ln.frame_right, a.zone);
        }
        return true;
    }
    if (zone.type == ZONE_GRAPHIC) {
        std::vector<const stt_side*> sides;
        for (int s : g.sides_of(a.zone))
            sides.push_back(&g.sides[s]);
        if (sides.empty())
            return false;
        std::stable_sort(sides.begin(), sides.end(), [](const stt_side* x, const stt_side* y) { return x->y < y->y; });
        // A side opens or closes the span between its ends; two equal boundaries cancel.
        std::vector<int> bounds, kept;
        size_t next = 0;
        for (int y = a.top; y < a.bottom; ++y) {
            bool changed = false;
            for (; next < sides.size() && sides[next]->y <= y; ++next, changed = true) {
                bounds.push_back(std::min(sides[next]->x0, sides[next]->x1));
                bounds.push_back(std::max(sides[next]->x0, sides[next]->x1));
            }
            if (changed) {
                std::sort(bounds.begin(), bounds.end());
                kept.clear();
                for (size_t i = 0; i < bounds.size();)
                    if (i + 1 < bounds.size() && bounds[i] == bounds[i + 1])
                        i += 2;
                    else
                        kept.push_back(bounds[i++]);
                bounds.swap(kept);
            }
            for (size_t i = 0; i + 1 < bounds.size(); i += 2)
                runs.add(y, bounds[i], bounds[i + 1], a.zone);
        }
        return true;
    }
    runs.add_rows(a.top, a.bottom, a.left, a.right, a.zone);
    return true;
}

} // namespace

int vek_fo_zones(Page& p)
{
    const Lists g{p.zones, p.sides, p.cells, p.lines, &p.barcodes};
    const auto zones = members(p.zones);
    // Formatted rectangles from content, line frames from the lines.
    for (int z : zones) {
        stt_zone& zone = p.zones[z];
        vek_rect r;
        if (zone.type == ZONE_BARCODE) {
            if (const barcode* b = p.barcodes.get(zone.first_child))
                r = b->rect;
        } else if (zone.type == ZONE_TABLE) {
            for (int c : g.cells_of(z))
                r = unite(r, p.cells[c].rect);
            for (int l : g.lines_of(z))
                r = unite(r, p.lines[l].rect);
        } else if (zone.type == ZONE_TEXT) {
            for (int l : g.lines_of(z)) {
                line& ln = p.lines[l];
                ln.frame_left = ln.rect.x0;
                ln.frame_right = ln.rect.x1;
                r = unite(r, ln.rect);
            }
        }
        if (r.valid())
            set_formatted(zone, r);
    }
    const auto all = contents(g);
    align_frames(g, all);
    if (std::none_of(zones.begin(), zones.end(), [&](int z) { return p.zones[z].type == ZONE_TEXT; }))
        return 0;
    widen_to_columns(g);
    align_frames(g, all);
    // Overlap flags and the free rows above each zone, up to the page's top.
    std::vector<Area> areas;
    int bottomMargin = 0;
    vek_sg_get_page_margin_bottom(&p.zones, &bottomMargin);
    for (int z : zones)
        areas.push_back(area_of(g, z, 0, bottomMargin, 0));
    Runs runs;
    for (const Area& a : areas)
        if (!add_runs(g, a, runs))
            return fail(p.error, CODE_AREAS);
    for (const Area& a : areas) {
        stt_zone& zone = p.zones[a.zone];
        zone.rect_overlap = runs.any(a.top, a.bottom, a.left, a.right, a.zone) ? 1 : 0;
        int x0 = a.left, x1 = a.right;
        if (zone.type == ZONE_TEXT && zone.text_direction != 1) {
            const auto lines = g.lines_of(a.zone);
            if (!lines.empty())
                x0 = p.lines[lines.front()].frame_left, x1 = p.lines[lines.front()].frame_right;
        }
        int y0 = a.top - a.topLimit;
        const int above = runs.above(a.top, -1, x0, x1, a.zone);
        if (above >= 0)
            y0 = std::min(y0, above);
        zone.text_distance[2] = int16_t(std::max(y0, 0));
    }
    return 0;
}

} // namespace fo

// ---- Zone distances after sections ------------------------------------------------------------

// The zones of no column share the free rows towards their neighbours: every such text zone
// grows up and down by at most eight rows a pass, the rows it takes becoming content that the
// others meet, until no zone can grow; then its distances are the rows it took.
int vek_fo_zones_distance(const VekError* error, SectionPool* sections, ColumnPool* columns, ZoneList* zones,
                          SideList* sides, CellList* cells, LineList* lines)
{
    using namespace fo;
    if (!sections || !columns || !zones || !sides || !cells || !lines)
        return -1;
    if (columns->count == 0)
        return 0;
    try {
        const Lists g{*zones, *sides, *cells, *lines, nullptr};
        int topMargin = 0, bottomMargin = 0;
        vek_sg_get_page_margin_top(zones, &topMargin);
        vek_sg_get_page_margin_bottom(zones, &bottomMargin);
        std::vector<Area> areas;
        std::vector<uint8_t> seen(size_t(std::max(0, int(zones->slots()))), 0);
        // A zone linked twice (a broken chain) gets one area.
        auto add = [&](int z, int top, int bottom, int column) {
            if (!zones->get(z) || seen[size_t(z)])
                return;
            seen[size_t(z)] = 1;
            areas.push_back(area_of(g, z, top, bottom, column));
        };
        for (int s : members(*sections)) {
            const section& sec = (*sections)[s];
            for (int z : g.chain(*zones, sec.first_zone, [](const stt_zone& x) { return x.next_in_section; }))
                add(z, topMargin, bottomMargin, -1);
            for (int c : g.chain(*columns, sec.first_column, [](const column& x) { return x.next_in_section; }))
                for (int z : g.chain(*zones, (*columns)[c].first_zone, [](const stt_zone& x) { return x.next_in_column; }))
                    add(z, sec.rect.y0, sec.rect.y1, c);
        }
        Runs runs;
        for (const Area& a : areas)
            if (!add_runs(g, a, runs))
                return no_pool(error);
        for (bool grew = true; grew;) {
            grew = false;
            for (Area& a : areas) {
                const stt_zone& zone = (*zones)[a.zone];
                if (a.column != -1 || zone.type != ZONE_TEXT)
                    continue;
                int o = std::min(kGrowRows, a.top - a.topLimit);
                if (o > 0) {
                    const int blocked = runs.above(a.top, o, a.left, a.right, a.zone);
                    if (blocked >= 0)
                        o = blocked;
                }
                if (o > 0) {
                    runs.add_rows(a.top - o, a.top, a.left, a.right, a.zone);
                    a.top -= o;
                    grew = true;
                }
                int t = std::min(kGrowRows, a.bottomLimit - a.bottom);
                if (t > 0) {
                    const int blocked = runs.below(a.bottom, t, a.left, a.right, a.zone);
                    if (blocked >= 0)
                        t = blocked;
                }
                if (t > 0) {
                    runs.add_rows(a.bottom, a.bottom + t, zone.rect.x0, zone.rect.x1, a.zone);
                    a.bottom += t;
                    grew = true;
                }
            }
        }
        for (const Area& a : areas) {
            if (a.column != -1)
                continue;
            stt_zone& zone = (*zones)[a.zone];
            const vek_rect f = formatted(zone);
            zone.text_distance[0] = zone.text_distance[1] = 0;
            zone.text_distance[2] = int16_t(f.y0 - a.top);
            zone.text_distance[3] = int16_t(a.bottom - f.y1);
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return no_memory(error);
    }
}
