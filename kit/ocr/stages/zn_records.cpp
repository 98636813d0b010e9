#include "zn_records.h"

#include "vek_logger.h"

#include <algorithm>

namespace {

void no_memory(const VekError* error)
{
    if (error)
        error->logging(vek::OWNER_LAYOUT, vek::SEV_ERROR, 34, "Cannot allocate memory.");
}

bool live_zone(ZoneList* zones, int zone) { return zones && zones->get(zone) && (*zones)[zone].order >= 0; }

void remove_lines(LineList* lines, BoxList* boxes, int first)
{
    for (int l = first; l != -1 && lines && lines->get(l);) {
        int next = (*lines)[l].next_in_parent;
        if (boxes)
            for (int b = (*lines)[l].first_box; b != -1 && boxes->get(b);) {
                int nb = (*boxes)[b].next_in_line;
                boxes->remove(b);
                b = nb;
            }
        lines->remove(l);
        l = next;
    }
}

} // namespace

int vek_zn_zone_add(const VekError* error, ZoneList* zones, int type, int order, int* index)
{
    if (!zones || type < 0 || type > 3 || order < 0 || order > 32767)
        return -1;
    int z = zones->insert(-2);
    if (z < 0) {
        no_memory(error);
        return -1;
    }
    stt_zone zone;
    zone.type = int16_t(type);
    zone.order = int16_t(order);
    (*zones)[z] = zone;
    *index = z;
    return 0;
}

int vek_zn_zone_get(ZoneList* zones, int zone, int* x0, int* x1, int* y0, int* y1, int* order, int* sides, int* type)
{
    // A removed zone's slot still holds its record, marked by a negative order.
    if (!zones || zone < 0 || zone >= zones->slots())
        return -1;
    const stt_zone& z = (*zones)[zone];
    if (z.order < 0) {
        *x0 = *x1 = *y0 = *y1 = 0;
        *order = -1;
        *sides = 0;
        *type = 0;
        return 0;
    }
    if (z.ext.x0 < 0 || z.ext.x1 < 0 || z.ext.y0 < 0 || z.ext.y1 < 0 || z.nb_sides < 0)
        return -1;
    *x0 = z.ext.x0;
    *x1 = z.ext.x1;
    *y0 = z.ext.y0;
    *y1 = z.ext.y1;
    *order = z.order;
    *sides = z.nb_sides;
    *type = z.type;
    return 0;
}

int vek_zn_zone_set_order(ZoneList* zones, int zone, int order)
{
    if (order < 0 || order > 32767 || !live_zone(zones, zone))
        return -1;
    (*zones)[zone].order = int16_t(order);
    return 0;
}

int vek_zn_zone_set_typeocr(ZoneList* zones, int zone, int type)
{
    if (!zones || !zones->get(zone) || type < 0 || type > 32767 || (*zones)[zone].type_ocr < 0)
        return -1;
    (*zones)[zone].type_ocr = int16_t(type);
    return 0;
}

int vek_zn_sides_add_one(ZoneList* zones, SideList* sides, int zone, int y, int x0, int x1)
{
    if (!sides || !live_zone(zones, zone))
        return -1;
    for (int v : {y, x0, x1})
        if (v < 0 || v > 32767)
            return -1;
    int s = sides->insert(-2);
    if (s < 0)
        return -1;
    stt_side side;
    side.ext_y = side.y = int16_t(y);
    side.ext_x0 = side.x0 = int16_t(x0);
    side.ext_x1 = side.x1 = int16_t(x1);
    side.zone = zone;
    (*sides)[s] = side;
    stt_zone& z = (*zones)[zone];
    // The rectangles take in the side: both its ends and its row.
    const vek_rect r{int16_t(std::min(x0, x1)), int16_t(std::max(x0, x1)), int16_t(y), int16_t(y)};
    for (vek_rect* rect : {&z.rect, &z.ext}) {
        if (z.nb_sides == 0) {
            *rect = r;
        } else {
            rect->x0 = std::min(rect->x0, r.x0), rect->x1 = std::max(rect->x1, r.x1);
            rect->y0 = std::min(rect->y0, r.y0), rect->y1 = std::max(rect->y1, r.y1);
        }
    }
    if (z.last_side != -1 && sides->get(z.last_side))
        (*sides)[z.last_side].next_in_zone = s;
    else
        z.first_side = s;
    z.last_side = s;
    ++z.nb_sides;
    return s;
}

namespace {
int side_out(ZoneList* zones, SideList* sides, int zone, int s, int* y, int* x0, int* x1)
{
    if (s == -1 || !sides || !sides->get(s))
        return -1;
    const stt_side& side = (*sides)[s];
    if (side.ext_y < 0 || side.ext_x0 < 0 || side.ext_x1 < 0)
        return -1;
    *y = side.ext_y;
    *x0 = side.ext_x0;
    *x1 = side.ext_x1;
    (*zones)[zone].side_cursor = side.next_in_zone;
    return 0;
}
} // namespace

int vek_zn_sides_get_first(ZoneList* zones, SideList* sides, int zone, int* y, int* x0, int* x1)
{
    if (!live_zone(zones, zone))
        return -1;
    return side_out(zones, sides, zone, (*zones)[zone].first_side, y, x0, x1);
}

int vek_zn_sides_get_next(ZoneList* zones, SideList* sides, int zone, int* y, int* x0, int* x1)
{
    if (!live_zone(zones, zone))
        return -1;
    return side_out(zones, sides, zone, (*zones)[zone].side_cursor, y, x0, x1);
}

int vek_zn_sides_clear_one(ZoneList* zones, int zone, SideList* sides, CellList* cells, SquareList* squares,
                           LineList* lines, BoxList* boxes)
{
    if (!live_zone(zones, zone))
        return -1;
    stt_zone& z = (*zones)[zone];
    if (lines) {
        if (z.type == ZONE_TABLE) {
            for (int c = z.first_child; c != -1 && cells && cells->get(c);) {
                int next = (*cells)[c].right_in_zone;
                remove_lines(lines, boxes, (*cells)[c].first_line);
                cells->remove(c);
                c = next;
            }
            for (int q = z.first_square; q != -1 && squares && squares->get(q);) {
                int next = (*squares)[q].next_in_zone;
                squares->remove(q);
                q = next;
            }
        } else if (z.type == ZONE_TEXT) {
            remove_lines(lines, boxes, z.first_child);
        }
    }
    // A bounded walk: a damaged chain cannot keep this loop going.
    int guard = sides ? sides->slots() : 0;
    for (int s = z.first_side; s != -1 && sides && sides->get(s) && guard-- > 0;) {
        int next = (*sides)[s].next_in_zone;
        sides->remove(s);
        s = next;
    }
    z.order = -1;
    z.first_side = z.last_side = z.side_cursor = -1;
    z.nb_sides = 0;
    z.first_child = z.first_child_read = z.first_square = -1;
    zones->remove(zone);
    return 0;
}

int vek_zn_sides_clear_all(ZoneList* zones, SideList* sides, CellList* cells, SquareList* squares, LineList* lines,
                           BoxList* boxes)
{
    if (!zones)
        return 0;
    for (int z = zones->first; z != -1;) {
        int next = zones->next(z);
        if ((*zones)[z].type != ZONE_TEXT)
            (*zones)[z].type = ZONE_TABLE; // every non-text zone is cleared as a table
        vek_zn_sides_clear_one(zones, z, sides, cells, squares, lines, boxes);
        z = next;
    }
    return 0;
}

int vek_zn_line_add_in_zone(const VekError* error, ZoneList* zones, int zone, LineList* lines, int* out)
{
    if (!lines || !live_zone(zones, zone))
        return -1;
    int l = lines->insert(-2);
    if (l < 0) {
        no_memory(error);
        return -1;
    }
    stt_zone& z = (*zones)[zone];
    int last = -1;
    int guard = lines->slots();
    for (int c = z.first_child; c != -1 && lines->get(c) && c != l && guard-- > 0; c = (*lines)[c].next_in_parent)
        last = c;
    line record;
    record.parent = zone;
    record.prev_in_parent = last;
    (*lines)[l] = record;
    if (last == -1)
        z.first_child = l;
    else
        (*lines)[last].next_in_parent = l;
    ++z.nb_lines;
    *out = l;
    return 0;
}

int vek_zn_box_add_in_line(const VekError* error, LineList* lines, int lineIndex, int x0, int x1, int y0, int y1,
                           int flag, BoxList* boxes)
{
    if (!boxes || !lines || !lines->get(lineIndex))
        return -1;
    int b = boxes->insert(-2);
    if (b < 0) {
        no_memory(error);
        return -1;
    }
    stt_box box;
    box.rect = vek_rect{int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)};
    box.underline = uint8_t(flag);
    box.line = lineIndex;
    (*boxes)[b] = box;
    line& l = (*lines)[lineIndex];
    int last = -1;
    int guard = boxes->slots();
    for (int c = l.first_box; c != -1 && boxes->get(c) && c != b && guard-- > 0; c = (*boxes)[c].next_in_line)
        last = c;
    if (last == -1) {
        l.first_box = b;
        l.rect = box.rect;
    } else {
        (*boxes)[last].next_in_line = b;
        l.rect.x0 = std::min(l.rect.x0, box.rect.x0);
        l.rect.x1 = std::max(l.rect.x1, box.rect.x1);
        l.rect.y0 = std::min(l.rect.y0, box.rect.y0);
        l.rect.y1 = std::max(l.rect.y1, box.rect.y1);
    }
    l.last_box = b;
    l.height = int16_t(y1 - y0);
    ++l.nb_items;
    return 0;
}

int vek_zn_gshape_add(const VekError* error, GShapeList* shapes, int type, int flag, const int c[8])
{
    if (!shapes || (type != 1 && type != 2))
        return -1;
    int s = shapes->insert(-2);
    if (s < 0) {
        no_memory(error);
        return -1;
    }
    stt_gshape g;
    g.type = int16_t(type);
    g.color = int16_t(flag);
    for (int i = 0; i < 4; ++i)
        g.corners[i] = vek_point{int16_t(c[2 * i]), int16_t(c[2 * i + 1])};
    g.rect.x0 = int16_t(std::min(c[0], c[4]));
    g.rect.x1 = int16_t(std::max(c[2], c[6]));
    g.rect.y0 = int16_t(std::min(c[1], c[3]));
    g.rect.y1 = int16_t(std::max(c[5], c[7]));
    (*shapes)[s] = g;
    return 0;
}

int vek_zn_gshape_get(const VekError*, GShapeList* shapes, int index, int* type, int* flag, int c[8])
{
    if (!shapes || !shapes->get(index))
        return -1;
    const stt_gshape& g = (*shapes)[index];
    *type = g.type;
    *flag = g.color;
    for (int i = 0; i < 4; ++i) {
        c[2 * i] = g.corners[i].x;
        c[2 * i + 1] = g.corners[i].y;
    }
    return 0;
}

int vek_zn_gshapes_clear(GShapeList* shapes)
{
    if (shapes)
        shapes->clear();
    return 0;
}

void vek_zn_zones_no_children(ZoneList* zones)
{
    if (!zones)
        return;
    for (int z = zones->first; z != -1; z = zones->next(z)) {
        (*zones)[z].first_child = -1;
        (*zones)[z].first_child_read = -1;
        (*zones)[z].nb_lines = 0;
    }
}
