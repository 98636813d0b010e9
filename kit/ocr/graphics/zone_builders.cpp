// Table, graphic and shape zones and the tracing of their outlines.
#include "zone_builders.h"

#include "gr_internal.h"
#include "tables.h"
#include "tbars.h"
#include "vek_stages.h"
#include "zn_records.h"
#include "zones.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

using Holder = boost::shared_ptr<stt_image>;

stt_image* like(VekError* e, const stt_image* im, Holder& out)
{
    stt_image* m = vek_alloc_image(out, im->height, im->width, im->bytes_per_row, im->resolution);
    if (!m)
        gr::no_memory(e);
    return m;
}

void clear(stt_image* m) { std::memset(m->data, 0, size_t(m->height) * m->bytes_per_row); }

// A new zone at the end of the list: every field cleared, its links -1.
int new_zone(VekError* e, ZoneList& zones)
{
    const int z = zones.insert(-2);
    if (z < 0)
        return gr::no_memory(e, gr::LOC_ELEMENT);
    zones[z] = stt_zone{};
    zones[z].order = int16_t(z);
    return z;
}

bool has_sides(const stt_zone& z) { return z.first_side != -1 && z.nb_sides > 0; }

template <class F>
int each_zone(ZoneList& zones, F f)
{
    int guard = zones.slots();
    for (int z = zones.first; zones.live(z) && guard-- > 0;) {
        const int next = zones.next(z);
        if (f(z) < 0)
            return -1;
        z = next;
    }
    return 0;
}

// Has zoning sort the zone's sides when this module has that stage; with `measure`, the zone's
// rectangle is first made the bounds of its outline.
int sort_sides(VekError* e, ZoneList& zones, SideList& sides, int z, bool measure = true)
{
    const auto sort = vek_stages().vek_zn_zone_sides_sort;
    if (!measure)
        return sort && sort(e, z, &zones, &sides) < 0 ? -1 : 0;
    stt_zone& zone = zones[z];
    int x0 = 32767, x1 = -32768, y0 = 32767, y1 = -32768;
    int guard = sides.slots();
    for (int s = zone.first_side; sides.live(s) && guard-- > 0; s = sides[s].next_in_zone) {
        const stt_side& d = sides[s];
        x0 = std::min({x0, int(d.x0), int(d.x1)}), x1 = std::max({x1, int(d.x0), int(d.x1)});
        y0 = std::min(y0, int(d.y)), y1 = std::max(y1, int(d.y));
    }
    if (x0 <= x1 && y0 <= y1)
        zone.rect = vek_rect{int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)};
    return sort && sort(e, z, &zones, &sides) < 0 ? -1 : 0;
}

// Appends the outline met from side `first` of the private side list to the zone; the sides
// walked are marked with `mark`.
int add_outline(VekError* e, GhsideList& list, int first, int mark, ZoneList& zones, SideList& sides, int z)
{
    std::vector<gr_outline_side> outline;
    if (vek_gr_hside_outline(list, first, mark, outline) < 0)
        return gr::fail(e, 566);
    for (const gr_outline_side& s : outline)
        if (vek_zn_sides_add_one(&zones, &sides, z, s.y, s.x_start, s.x_end) < 0)
            return gr::fail(e, 566);
    return 0;
}

int remove_zone(VekError* e, ZoneList& zones, SideList& sides, int z, CellList* cells = nullptr,
                SquareList* squares = nullptr, LineList* lines = nullptr, BoxList* boxes = nullptr)
{
    if (vek_zn_sides_clear_one(&zones, z, &sides, cells, squares, lines, boxes) != 0)
        return gr::fail(e, 377);
    return 0;
}

// Clears the black run through mask row y going left from column x (or right), up to the first
// white pixel or the edge; true when a pixel was cleared.
bool cut_run(uint8_t* row, int width, int x, int step)
{
    bool cut = false;
    for (; x >= 0 && x < width && gr::pixel(row, x); x += step) {
        gr::clear_pixel(row, x);
        cut = true;
    }
    return cut;
}

int each_block(const BlockList& blocks, bool (*want)(const stt_block&), std::vector<int>& out)
{
    try {
        int guard = blocks.slots();
        for (int b = blocks.first; blocks.live(b) && guard-- > 0; b = blocks.next(b))
            if (want(blocks[b]))
                out.push_back(b);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

bool own_zone_with_members(const stt_block& b) { return (b.flags & BLOCK_OWN_ZONE) && b.child_count > 0; }
bool own_zone_empty(const stt_block& b) { return (b.flags & BLOCK_OWN_ZONE) && b.child_count == 0; }

void zone_from_block(stt_zone& z, const stt_block& b)
{
    z.rect = vek_rect{b.x0, b.x1, b.y0, b.y1};
    z.first_child = b.first_child;
    z.nb_lines = b.child_count;
    z.first_square = b.first_square;
    z.attr = b.attr;
}

// A skewed shape keeps the corners it was measured with; rule blocks made from a free rule and
// reverse-video blocks carry none, and their shape is their rectangle (P1 top left, P2 top right,
// P3 bottom left, P4 bottom right).
void shape_corners(const stt_block& b, vek_point out[4])
{
    const bool measured = std::any_of(std::begin(b.corners), std::end(b.corners),
                                      [](const vek_point& p) { return p.x != 0 || p.y != 0; });
    if (measured) {
        std::copy(std::begin(b.corners), std::end(b.corners), out);
        return;
    }
    out[0] = vek_point{b.x0, b.y0}, out[1] = vek_point{b.x1, b.y0};
    out[2] = vek_point{b.x0, b.y1}, out[3] = vek_point{b.x1, b.y1};
}

// The masks of one graphics pass, each the size of the page's graphics mask.
struct GraphicMasks {
    stt_image* others = nullptr; // the zones the other steps made
    stt_image* working = nullptr; // the working zone
    stt_image* found = nullptr; // the graphics found
    stt_image* scratch = nullptr;
};

int last_column(const stt_image* I, int x1) { return x1 < I->width ? x1 : I->width - 1; }
int last_row(const stt_image* I, int y1) { return y1 < I->height ? y1 : I->height - 1; }

// The other steps' zones into one mask, the working zone into another.
int mask_zones(VekError* e, stt_param* param, const stt_zone* Z, const SideList& zone_sides, ZoneList& zones,
    const SideList& sides, const GraphicMasks& m)
{
    const int rows = m.others->height, bpl = m.others->bytes_per_row;
    if (each_zone(zones,
            [&](int z) {
                if (zones[z].source == ZONE_BY_GRAPHICS)
                    return 0;
                return vek_gr_fill_one(e, param, &zones[z], sides, m.others->data, rows, bpl) < 0 ? gr::fail(e, 564)
                                                                                                  : 0;
            })
        < 0)
        return -1;
    return vek_gr_fill_one(e, param, Z, zone_sides, m.working->data, rows, bpl) < 0 ? gr::fail(e, 564) : 0;
}

// On a dark zone, the dark ground outside the other zones is graphics too: it is added to the
// page mask, eroded of thin parts and opened.
int add_dark_ground(VekError* e, stt_param* param, int R, stt_image* I, const GraphicMasks& m)
{
    const int rows = I->height, bpl = I->bytes_per_row, all = 8 * bpl;
    Holder h;
    stt_image* ground = like(e, I, h);
    if (!ground)
        return -1;
    std::memcpy(ground->data, m.working->data, size_t(rows) * bpl);
    vek_gr_and_not(ground->data, m.others->data, rows, bpl);
    const int er = vek_gr_u(param, 32) / R, op = std::min(vek_gr_u(param, 256) / R, rows);
    if (vek_gr_eroding_x(e, er, ground->data, bpl, 0, all, 0, rows) < 0)
        return gr::fail(e, 612);
    if (vek_gr_eroding_y(e, er, ground->data, bpl, 0, all, 0, rows) < 0)
        return gr::fail(e, 613);
    if (vek_gr_opening_x(e, op, ground->data, bpl, 0, all, 0, rows) < 0)
        return gr::fail(e, 597);
    if (vek_gr_opening_y(e, op, ground->data, bpl, 0, all, 0, rows) < 0)
        return gr::fail(e, 598);
    vek_gr_or(I->data, ground->data, rows, bpl);
    return 0;
}

// The rectangles of the page mask's regions inside the working zone and outside the others,
// smoothed so that only what meets the mask's ink stays. 1 with regions found, 0 with none.
int region_mask(VekError* e, stt_param* param, const stt_image* I, const GraphicMasks& m)
{
    const int rows = I->height, bpl = I->bytes_per_row, all = 8 * bpl;
    CBoxList regions;
    if (vek_gr_components(e, nullptr, I->data, bpl, 0, all, 0, rows, regions) < 0)
        return gr::fail(e, 536);
    if (regions.count == 0)
        return 0;
    int guard = regions.slots();
    for (int k = regions.first; regions.live(k) && guard-- > 0; k = regions.next(k))
        vek_gr_fill(e, param, m.found->data, bpl, regions[k].x0, last_column(I, regions[k].x1), regions[k].y0,
            last_row(I, regions[k].y1));
    vek_gr_and(m.found->data, m.working->data, rows, bpl);
    vek_gr_and_not(m.found->data, m.others->data, rows, bpl);
    if (vek_gr_smooth(e, m.found->data, I->data, bpl, 0, all, 0, rows) < 0
        || vek_gr_smooth2(e, m.found->data, I->data, bpl, 0, all, 0, rows) < 0)
        return gr::fail(e, 565);
    return 1;
}

// Each region of the mask closed on its own, so that a closing never joins two of them.
int close_each_region(VekError* e, stt_param* param, int R, const GraphicMasks& m)
{
    const stt_image* F = m.found;
    const int rows = F->height, bpl = F->bytes_per_row, all = 8 * bpl;
    CBoxList parts;
    VekListT<stt_run> runs;
    if (vek_gr_components(e, nullptr, F->data, bpl, 0, all, 0, rows, parts, &runs) < 0)
        return gr::fail(e, 536);
    const auto draw = vek_stages().vek_zn_box2bmp;
    if (parts.count > 0 && !draw)
        return gr::fail(e, 536);
    const int n = vek_gr_u(param, 128) / R;
    int g = parts.slots();
    for (int k = parts.first; parts.live(k) && g-- > 0; k = parts.next(k)) {
        const stt_cbox& p = parts[k];
        clear(m.scratch);
        draw(0, m.scratch->data, bpl, p.first_run, runs);
        if (vek_gr_close_rows_columns(
                e, n, n, m.scratch->data, bpl, p.x0, last_column(F, p.x1), p.y0, last_row(F, p.y1))
            < 0)
            return -1;
        vek_gr_or(m.found->data, m.scratch->data, rows, bpl);
    }
    return 0;
}

// Large holes of the mask are cut open along the row of their top side, and the outlines
// traced again; small ones stay filled.
int cut_large_holes(VekError* e, stt_param* param, int R, stt_image* F, GhsideList& list)
{
    const int rows = F->height, bpl = F->bytes_per_row, all = 8 * bpl;
    const long a = (R - 1 + vek_gr_u(param, 256)) / R;
    std::vector<gr_outline_side> outline;
    for (int restarts = 0;; ++restarts) {
        bool again = false;
        int g = list.slots();
        for (int s = list.first; list.live(s) && g-- > 0 && !again; s = list.next(s)) {
            if (list[s].mark != -1)
                continue;
            if (vek_gr_hside_outline(list, s, s, outline) < 0)
                return gr::fail(e, 566);
            if (list[s].bottom != 1)
                continue;
            int lo = 32767, hi = -32768;
            for (const gr_outline_side& q : outline)
                lo = std::min({ lo, q.x_start, q.x_end }), hi = std::max({ hi, q.x_start, q.x_end });
            const long w = hi - lo, h = outline.back().y - outline.front().y;
            if (w * h <= a * a || restarts > list.slots())
                continue;
            const ghside& top = list[s];
            uint8_t* row = F->data + size_t(top.y / R) * bpl;
            const bool left = cut_run(row, all, top.x_left / R - 1, -1);
            const bool right = cut_run(row, all, top.x_right / R, +1);
            if (!left && !right)
                continue; // nothing to cut: the hole stays filled
            list.clear();
            if (vek_gr_hside(e, R, F->data, bpl, 0, all, 0, rows, list) < 0)
                return -1;
            again = true;
        }
        if (!again)
            return 0;
    }
}

// Every outer outline becomes a graphic zone; the outlines of the holes left go.
int outlines_to_zones(VekError* e, GhsideList& list, ZoneList& zones, SideList& sides)
{
    {
        int g = list.slots();
        for (int s = list.first; list.live(s) && g-- > 0; s = list.next(s))
            list[s].mark = -1;
    }
    std::vector<gr_outline_side> outline;
    int g = list.slots();
    for (int s = list.first; list.live(s) && g-- > 0;) {
        if (list[s].mark != -1) {
            s = list.next(s);
            continue;
        }
        if (list[s].bottom == 0) {
            const int z = new_zone(e, zones);
            if (z < 0)
                return -1;
            zones[z].type = ZONE_GRAPHIC;
            zones[z].source = ZONE_BY_GRAPHICS;
            zones[z].rect = vek_rect { list[s].x_left, list[s].x_right, list[s].y, list[s].y };
            if (add_outline(e, list, s, z, zones, sides, z) < 0)
                return -1;
            int gz = sides.slots();
            for (int d = zones[z].first_side; sides.live(d) && gz-- > 0; d = sides[d].next_in_zone) {
                vek_rect& r = zones[z].rect;
                r.x0 = std::min({ r.x0, sides[d].x0, sides[d].x1 });
                r.x1 = std::max({ r.x1, sides[d].x0, sides[d].x1 });
                r.y1 = std::max(r.y1, sides[d].y);
            }
            s = list.next(s);
        } else {
            if (vek_gr_hside_outline(list, s, s, outline) < 0)
                return gr::fail(e, 566);
            s = list.next(s);
        }
    }
    return 0;
}

// The graphic zones of one working zone: the page mask's regions inside it and outside the
// other zones, closed, their holes cut or filled, their outlines made zones with sorted sides.
int trace_graphic_zones(VekError* e, stt_param* param, int inverted, stt_image* I, const stt_zone* Z,
    const SideList& zone_sides, ZoneList& zones, SideList& sides, const GraphicMasks& m)
{
    const int R = vek_gr_reduction(param);
    const int rows = I->height, bpl = I->bytes_per_row, all = 8 * bpl;
    if (mask_zones(e, param, Z, zone_sides, zones, sides, m) < 0)
        return -1;
    if (inverted && add_dark_ground(e, param, R, I, m) < 0)
        return -1;
    const int found = region_mask(e, param, I, m);
    if (found <= 0)
        return found;
    if (close_each_region(e, param, R, m) < 0)
        return -1;
    const int z32 = vek_gr_u(param, 32) / R;
    if (vek_gr_close_rows_columns(e, z32, z32, m.found->data, bpl, 0, all, 0, rows) < 0)
        return -1;
    GhsideList list;
    if (vek_gr_hside(e, R, m.found->data, bpl, 0, all, 0, rows, list) < 0)
        return -1;
    if (cut_large_holes(e, param, R, m.found, list) < 0 || outlines_to_zones(e, list, zones, sides) < 0)
        return -1;
    if (each_zone(zones,
            [&](int z) {
                return zones[z].source == ZONE_BY_GRAPHICS && has_sides(zones[z]) && sort_sides(e, zones, sides, z) < 0
                    ? gr::fail(e, 340)
                    : 0;
            })
        < 0)
        return -1;
    return each_zone(zones,
        [&](int z) { return has_sides(zones[z]) && sort_sides(e, zones, sides, z, false) < 0 ? gr::fail(e, 340) : 0; });
}

} // namespace

int vek_gr_sides_t(VekError* e, const stt_param* param, int source, const stt_image* G, ZoneList& zones,
                   SideList& sides)
{
    if (!G || !G->data)
        return -1;
    const int R = vek_gr_reduction(param);
    const int rows = G->height, bpl = G->bytes_per_row, width = std::min<int>(G->width, 8 * bpl);
    Holder hw, hx;
    stt_image* W = like(e, G, hw);
    stt_image* X = W ? like(e, G, hx) : nullptr;
    if (!X)
        return -1;
    // 1. What the other steps' zones already cover.
    if (each_zone(zones, [&](int z) {
            if (zones[z].source == source)
                return 0;
            return vek_gr_fill_one(e, param, &zones[z], sides, X->data, rows, bpl) < 0 ? gr::fail(e, 564) : 0;
        }) < 0)
        return -1;
    // 2. Shapes whose rectangle reduces to nothing go.
    bool malformed = false;
    each_zone(zones, [&](int z) {
        const stt_zone& zone = zones[z];
        if (has_sides(zone) || (zone.type != ZONE_HSHAPE && zone.type != ZONE_VSHAPE))
            return 0;
        const int a = zone.rect.x0 / R, b = (zone.rect.x1 + R - 1) / R;
        const int c = zone.rect.y0 / R, d = (zone.rect.y1 + R - 1) / R;
        if (b < a || d < c) {
            malformed = true;
            return -1;
        }
        if (a == std::min(width, b) || c == std::min(rows, d))
            zones.remove(z);
        return 0;
    });
    if (malformed)
        return -1;
    // 3. Each new zone's first region in its rectangle gives its outline.
    const int n = vek_gr_u(param, 128) / R;
    const int traced = each_zone(zones, [&](int z) {
        if (has_sides(zones[z]) || zones[z].source != source)
            return 0;
        const vek_rect r = zones[z].rect;
        const int x0 = std::max(0, r.x0 / R), x1 = std::min(width, (r.x1 + R - 1) / R);
        const int y0 = std::max(0, r.y0 / R), y1 = std::min(rows, (r.y1 + R - 1) / R);
        if (x0 >= x1 || y0 >= y1)
            return 0;
        clear(W);
        vek_gr_fill(e, param, W->data, bpl, x0, x1, y0, y1);
        vek_gr_and_not(W->data, X->data, rows, bpl);
        if (vek_gr_smooth(e, W->data, G->data, bpl, x0, x1, y0, y1) < 0 ||
            vek_gr_smooth2(e, W->data, G->data, bpl, x0, x1, y0, y1) < 0)
            return gr::fail(e, 565);
        if (vek_gr_close_rows_columns(e, n, n, W->data, bpl, x0, x1, y0, y1) < 0)
            return -1;
        GhsideList list;
        if (vek_gr_hside(e, R, W->data, bpl, x0, x1, y0, y1, list) < 0)
            return gr::fail(e, 566);
        if (list.count == 0)
            return 0;
        if (add_outline(e, list, list.first, z, zones, sides, z) < 0)
            return -1;
        return sort_sides(e, zones, sides, z) < 0 ? gr::fail(e, 339) : 0;
    });
    if (traced < 0)
        return -1;
    // 4.
    return each_zone(zones, [&](int z) {
        return has_sides(zones[z]) && sort_sides(e, zones, sides, z, false) < 0 ? gr::fail(e, 340) : 0;
    });
}

int vek_gr_tables_sides(VekError* e, const stt_param* param, int inverted, int orientation, const stt_image* G,
                        const BlockList& blocks, ZoneList& zones, SideList& sides, CellList* cells,
                        SquareList* squares, LineList* lines, BoxList* boxes)
{
    std::vector<int> chosen;
    if (each_block(blocks, own_zone_with_members, chosen) < 0)
        return gr::no_memory(e);
    if (chosen.empty())
        return 0;
    for (int b : chosen) {
        const int z = new_zone(e, zones);
        if (z < 0)
            return -1;
        stt_zone& zone = zones[z];
        zone_from_block(zone, blocks[b]);
        zone.source = ZONE_BY_TABLES;
        zone.orientation = int16_t(orientation);
        const bool table = blocks[b].flags & BLOCK_TABLE_BIT;
        zone.type = table ? ZONE_TABLE : ZONE_TEXT;
        zone.inverted = int16_t(table ? inverted : 1 - inverted);
    }
    if (vek_gr_sides_t(e, param, ZONE_BY_TABLES, G, zones, sides) < 0)
        return gr::fail(e, 563);
    if (each_zone(zones, [&](int z) {
            return has_sides(zones[z]) ? 0 : remove_zone(e, zones, sides, z, cells, squares, lines, boxes);
        }) < 0)
        return -1;
    // The rectangle of a zone takes in all its cells or lines.
    each_zone(zones, [&](int z) {
        stt_zone& zone = zones[z];
        auto grow = [&](const vek_rect& r) {
            zone.rect.x0 = std::min(zone.rect.x0, r.x0), zone.rect.x1 = std::max(zone.rect.x1, r.x1);
            zone.rect.y0 = std::min(zone.rect.y0, r.y0), zone.rect.y1 = std::max(zone.rect.y1, r.y1);
        };
        if (zone.type == ZONE_TABLE && cells) {
            int guard = cells->slots();
            for (int c = zone.first_child; cells->live(c) && guard-- > 0; c = (*cells)[c].right_in_zone)
                grow((*cells)[c].rect);
        } else if (zone.type == ZONE_TEXT && lines) {
            int guard = lines->slots();
            for (int l = zone.first_child; lines->live(l) && guard-- > 0; l = (*lines)[l].next_in_parent)
                grow((*lines)[l].rect);
        }
        return 0;
    });
    return 0;
}

int vek_gr_graphic_sides(VekError* e, stt_param* param, int inverted, int orientation, stt_image* I,
                         const BlockList& blocks, const stt_zone* Z, const SideList& zone_sides, ZoneList& zones,
                         SideList& sides)
{
    if (blocks.count == 0)
        return 0;
    if (!I || !I->data || !Z)
        return -1;
    Holder h1, h2, h4, ht;
    GraphicMasks m;
    m.others = like(e, I, h1);
    m.working = m.others ? like(e, I, h2) : nullptr;
    m.found = m.working ? like(e, I, h4) : nullptr;
    m.scratch = m.found ? like(e, I, ht) : nullptr;
    if (!m.scratch)
        return gr::fail(e, 563);
    if (trace_graphic_zones(e, param, inverted, I, Z, zone_sides, zones, sides, m) < 0)
        return gr::fail(e, 563);
    // Every graphic zone carries this zone's polarity and orientation.
    each_zone(zones, [&](int z) {
        stt_zone& zone = zones[z];
        if (zone.type != ZONE_GRAPHIC)
            return 0;
        zone.inverted = int16_t(inverted);
        zone.orientation = int16_t(orientation);
        zone.first_child = -1;
        zone.nb_lines = 0;
        if (!has_sides(zone))
            zones.remove(z);
        return 0;
    });
    return 0;
}

int vek_gr_gshapes_sides(VekError* e, const stt_param* param, int inverted, int orientation, int rotation,
                         const stt_image* P, const stt_image* G, const BlockList& blocks, ZoneList& zones,
                         SideList& sides)
{
    std::vector<int> chosen;
    if (each_block(blocks, own_zone_empty, chosen) < 0)
        return gr::no_memory(e);
    if (chosen.empty())
        return 0;
    if (!P || !P->data)
        return -1;
    for (int b : chosen) {
        const int z = new_zone(e, zones);
        if (z < 0)
            return -1;
        stt_zone& zone = zones[z];
        const stt_block& k = blocks[b];
        zone_from_block(zone, k);
        shape_corners(k, zone.corners);
        zone.inverted = int16_t(inverted);
        zone.orientation = int16_t(orientation);
        zone.source = ZONE_BY_SHAPES;
        zone.type = k.y1 - k.y0 >= k.x1 - k.x0 ? ZONE_VSHAPE : ZONE_HSHAPE;
    }
    if (vek_gr_sides_t(e, param, ZONE_BY_SHAPES, G, zones, sides) < 0)
        return gr::fail(e, 563);
    auto shape = [&](int z) { return zones[z].type == ZONE_HSHAPE || zones[z].type == ZONE_VSHAPE; };
    const int least = vek_gr_min_shape_size(param);
    if (each_zone(zones, [&](int z) {
            const vek_rect& r = zones[z].rect;
            const bool small = r.x1 - r.x0 < least && r.y1 - r.y0 < least;
            return shape(z) && (!has_sides(zones[z]) || small) ? remove_zone(e, zones, sides, z) : 0;
        }) < 0)
        return -1;
    // A rule must be mostly ink along its length.
    if (each_zone(zones, [&](int z) {
            if (!shape(z))
                return 0;
            const int count = vek_gr_npixels(e, param, z, zones, sides, P->data, P->height, P->width,
                                             P->bytes_per_row, rotation, zones[z].inverted != 0);
            if (count < 0)
                return -1;
            const vek_rect& r = zones[z].rect;
            const bool thin = zones[z].type == ZONE_VSHAPE ? 5L * count < r.y1 - r.y0 : 5L * count < 4L * (r.x1 - r.x0);
            return thin ? remove_zone(e, zones, sides, z) : 0;
        }) < 0)
        return -1;
    // The corners slide along the shape's sides into its rectangle.
    if (each_zone(zones, [&](int z) {
            if (!shape(z))
                return 0;
            stt_zone& zone = zones[z];
            const int x0 = zone.rect.x0, x1 = zone.rect.x1, y0 = zone.rect.y0, y1 = zone.rect.y1;
            long p[4][2];
            for (int i = 0; i < 4; ++i)
                p[i][0] = zone.corners[i].x, p[i][1] = zone.corners[i].y;
            auto& P1 = p[0];
            auto& P2 = p[1];
            auto& P3 = p[2];
            auto& P4 = p[3];
            if (zone.type == ZONE_VSHAPE) {
                if (!(P1[1] < P3[1] && P2[1] < P4[1]))
                    return -1;
                for (auto [A, B] : {std::pair{&P1, &P3}, std::pair{&P2, &P4}})
                    if ((*A)[1] < y0) {
                        (*A)[0] += (y0 - (*A)[1]) * ((*B)[0] - (*A)[0]) / ((*B)[1] - (*A)[1]);
                        (*A)[1] = y0;
                    }
                for (auto [B, A] : {std::pair{&P3, &P1}, std::pair{&P4, &P2}})
                    if ((*B)[1] > y1 && (*B)[1] != (*A)[1]) {
                        (*B)[0] += ((*B)[1] - y1) * ((*A)[0] - (*B)[0]) / ((*B)[1] - (*A)[1]);
                        (*B)[1] = y1;
                    }
                P1[0] = std::max<long>(P1[0], x0), P3[0] = std::max<long>(P3[0], x0);
                P2[0] = std::min<long>(P2[0], x1), P4[0] = std::min<long>(P4[0], x1);
            } else {
                if (!(P1[0] < P2[0] && P3[0] < P4[0]))
                    return -1;
                for (auto [A, B] : {std::pair{&P1, &P2}, std::pair{&P3, &P4}})
                    if ((*A)[0] < x0) {
                        (*A)[1] += (x0 - (*A)[0]) * ((*B)[1] - (*A)[1]) / ((*B)[0] - (*A)[0]);
                        (*A)[0] = x0;
                    }
                for (auto [B, A] : {std::pair{&P2, &P1}, std::pair{&P4, &P3}})
                    if ((*B)[0] > x1 && (*B)[0] != (*A)[0]) {
                        (*B)[1] += ((*B)[0] - x1) * ((*A)[1] - (*B)[1]) / ((*B)[0] - (*A)[0]);
                        (*B)[0] = x1;
                    }
                P1[1] = std::max<long>(P1[1], y0), P2[1] = std::max<long>(P2[1], y0);
                P3[1] = std::min<long>(P3[1], y1), P4[1] = std::min<long>(P4[1], y1);
            }
            for (int i = 0; i < 4; ++i)
                zone.corners[i] = vek_point{int16_t(p[i][0]), int16_t(p[i][1])};
            if (P1[0] >= P2[0] || P3[0] >= P4[0] || P1[1] >= P3[1] || P2[1] >= P4[1])
                return remove_zone(e, zones, sides, z);
            return 0;
        }) < 0)
        return -1; // a removal failed (reported) or a shape's corners were out of order
    return 0;
}
