// The page zoning driver: the order of the zoning steps of one rectangle of the page, what each step
// receives and in which frame it works, the progress polls, the failure reports, the move of
// graphic-shape zones into the shape list and the reading order.
#include "zn_sides.h"

#include "zn_blocks.h"
#include "zn_codes.h"
#include "zn_lines.h"
#include "zn_order.h"
#include "zn_zones.h"
#include "zn_records.h"
#include "zone_builders.h"
#include "zone_filter.h"
#include "zones.h"

namespace {

constexpr int GSHAPE_HORIZONTAL = 1, GSHAPE_VERTICAL = 2;

// The first lines of every block: a text block's line chain, a table's cells' lines.
std::vector<int> block_lines(const BlockList& blocks, const CellList& cells)
{
    std::vector<int> firsts;
    for (int k : zn::members(blocks)) {
        const stt_block& K = blocks[k];
        if (K.flags & zn::KB_TABLE) {
            int guard = cells.slots();
            for (int c = K.first_child; cells.live(c) && guard-- > 0; c = cells[c].right_in_zone)
                firsts.push_back(cells[c].first_line);
        } else {
            firsts.push_back(K.first_child);
        }
    }
    return firsts;
}

// The graphics steps carry a zone's skew in its orientation field.
void skew_of_graphics_zones(ZoneList& zones)
{
    for (int z : zn::members(zones))
        if (zones[z].source != ZONE_BY_ZONING)
            zones[z].skew = zones[z].orientation;
}

// The source zone in lists of its own, turned into the frame of the detected orientation.
int working_copy(const VekError* e, const stt_zone& source, const SideList& source_sides, int orientation, int height,
                 int width, ZoneList& zones, SideList& sides)
{
    const int z = zones.insert(-2);
    if (z < 0)
        return zn::no_memory(e, zn::CODE_NO_ELEMENT);
    zones[z] = source;
    std::vector<int> copies;
    for (int s : zn_zone_chain(source, source_sides)) {
        const int c = sides.insert(-2);
        if (c < 0)
            return zn::no_memory(e, zn::CODE_NO_ELEMENT);
        sides[c] = source_sides[s];
        sides[c].zone = z;
        copies.push_back(c);
    }
    for (size_t i = 0; i < copies.size(); ++i)
        sides[copies[i]].next_in_zone = i + 1 < copies.size() ? copies[i + 1] : -1;
    zones[z].first_side = copies.empty() ? -1 : copies.front();
    zones[z].last_side = copies.empty() ? -1 : copies.back();
    zones[z].nb_sides = int32_t(copies.size());
    try {
        zn_zone_sort_sides(zones[z], sides);
    } catch (const std::exception&) {
        return zn::fail(e, zn::CODE_SIDES_SORT);
    }
    const int kind = orientation == 1 ? 3 : orientation == 3 ? 1 : orientation;
    if (vek_zn_sides_rotate(e, kind, zones, z, sides, height, width) < 0)
        return -1;
    return z;
}

} // namespace

int vek_zn_is_zone_inverted(const VekError* e, stt_param* param, const stt_image* page, const stt_zone* zone,
                            const SideList& sides)
{
    int area = 0, black = 0, framed = 0;
    if (vek_gr_area_black(zn::mut(e), page->data, page->bytes_per_row, page->height, zone, sides, &area, &black, &framed) < 0)
        return zn::fail(e, zn::CODE_AREA_BLACK);
    if (framed)
        return 2L * black > area ? 1 : 0;
    const long h = zn::max_char_height(param);
    return 4L * black > 3L * std::max<long>(area, h * h) ? 1 : 0;
}

int vek_zn_texts_zone(const VekError* e, stt_param* param, int inverted, stt_image* page, stt_image* cleaned,
                      const uint8_t* grey, int zone_index, ZoneList& source_zones, SideList& source_sides,
                      ZoneList& target, SideList& sides, CellList& cells, SquareList& squares, LineList& lines,
                      BoxList& boxes, int* skew, int* orientation, int* alphabet)
{
    if (!source_zones.live(zone_index))
        return -1;
    zn::TextLog log(param, "creation_of_text_zones.log");
    stt_zone zone = source_zones[zone_index];
    *skew = 0;
    log.line("creating blocks");
    BlockList blocks, graphics;
    CBoxList zone_boxes;
    ZnImages images;
    int h = 0;
    int r = vek_zn_blocks(e, param, inverted, page, cleaned, grey, &zone, source_sides, skew, orientation, alphabet, &h,
                          blocks, cells, squares, lines, zone_boxes, graphics, images);
    if (r != 0)
        return r < 0 ? zn::fail(e, zn::CODE_BLOCKS) : r;
    if (zn_commit_boxes(e, block_lines(blocks, cells), lines, zone_boxes, boxes) < 0)
        return zn::fail(e, zn::CODE_BLOCKS);
    images.hbars.reset();
    images.vbars.reset();
    log.line("creating zones");
    ZoneList made;
    const vek_rect rect = zone.rect;
    r = vek_zn_sides(e, param, inverted, *skew, *orientation, cleaned->data, cleaned->height, cleaned->width,
                     cleaned->bytes_per_row, rect.x0, rect.x1, rect.y0, rect.y1, blocks, cells, squares, lines, boxes,
                     made, sides);
    if (r < 0)
        return zn::fail(e, zn::CODE_ZONE_SIDES);
    if (zn::stopped(param))
        return 1;
    if (vek_gr_tables_sides(zn::mut(e), param, inverted, *skew, images.table.get(), blocks, made, sides, &cells,
                            &squares, &lines, &boxes) < 0)
        return zn::fail(e, zn::CODE_TABLE_ZONES);
    if (zn::stopped(param))
        return 1;
    if (zn::settings(param).graphics_filter == 2) {
        log.line("checking OCR zones");
        if (vek_zn_check_ocr(e, param, inverted, *orientation, made, sides, cells, squares, lines, boxes, page,
                             cleaned, grey, images.mask.get(), graphics) < 0)
            return zn::fail(e, zn::CODE_GRAPHIC_ZONES);
        if (zn::stopped(param))
            return 1;
    }
    {
        ZoneList own_zones;
        SideList own_sides;
        const int z = working_copy(e, source_zones[zone_index], source_sides, *orientation, cleaned->height,
                                   cleaned->width, own_zones, own_sides);
        if (z < 0)
            return -1;
        if (vek_gr_graphic_sides(zn::mut(e), param, inverted, *skew, images.mask.get(), graphics, &own_zones[z],
                                 own_sides, made, sides) < 0)
            return zn::fail(e, zn::CODE_GRAPHIC_ZONES);
    }
    if (zn::stopped(param))
        return 1;
    if (vek_gr_gshapes_sides(zn::mut(e), param, inverted, *skew, *orientation, cleaned, images.table.get(), blocks,
                             made, sides) < 0)
        return zn::fail(e, zn::CODE_GRAPHIC_ZONES);
    blocks.clear();
    skew_of_graphics_zones(made);
    if (vek_gr_filter_zones(zn::mut(e), param, rect.x0, rect.x1, rect.y0, rect.y1, &made, &sides, &cells, &squares,
                            &lines, &boxes) < 0)
        return zn::fail(e, zn::CODE_ZONE_FILTER);
    if (zn::stopped(param))
        return 1;
    if (vek_zn_merge_text_zones(e, param, inverted, *orientation, h, cleaned->data, cleaned->height, cleaned->width,
                                cleaned->bytes_per_row, images.mask.get(), images.table.get(), made, sides, lines) < 0)
        return zn::fail(e, zn::CODE_ZONE_FILTER);
    if (vek_zn_copy_zones(e, made, target, sides, &cells, &squares, &lines) < 0)
        return -1;
    return zn::stopped(param) ? 1 : 0;
}

int vek_zn_texts_gshape(const VekError* e, int type, ZoneList& zones, SideList& sides, GShapeList& gshapes)
{
    if (type != ZONE_HSHAPE && type != ZONE_VSHAPE)
        return -1;
    for (int z : zn::members(zones)) {
        if (zones[z].type != type)
            continue;
        const int s = gshapes.insert(-2);
        if (s < 0)
            return zn::no_memory(e, zn::CODE_NO_ELEMENT);
        stt_gshape g;
        g.rect = zones[z].rect;
        std::copy(std::begin(zones[z].corners), std::end(zones[z].corners), std::begin(g.corners));
        g.type = int16_t(type == ZONE_HSHAPE ? GSHAPE_HORIZONTAL : GSHAPE_VERTICAL);
        g.color = zones[z].inverted;
        gshapes[s] = g;
        if (vek_zn_sides_clear_one(&zones, z, &sides, nullptr, nullptr, nullptr, nullptr) != 0)
            return zn::fail(e, zn::CODE_ZONE_DELETE);
    }
    return 0;
}

int vek_zn_texts(const VekError* e, stt_param* param, stt_image* page, stt_image* cleaned, const uint8_t* grey,
                 int x0, int x1, int y0, int y1, ZoneList* zones, SideList* sides, GShapeList* gshapes,
                 CellList* cells, SquareList* squares, LineList* lines, BoxList* boxes, int* skew, int* orientation,
                 int* alphabet)
{
    *skew = *orientation = *alphabet = 0;
    if (!param || !param->progress)
        return -1;
    if (!page || !cleaned || !zones || !sides || !gshapes || !cells || !squares || !lines || !boxes)
        return -1;
    // Pages wider or higher than the 16-bit coordinates of the records are refused by the
    // engine's image entries; the two bitmaps must match.
    if (cleaned->width != page->width || cleaned->height != page->height)
        return -1;
    x0 = std::clamp(x0, 0, int(page->width)), x1 = std::clamp(x1, 0, int(page->width));
    y0 = std::clamp(y0, 0, int(page->height)), y1 = std::clamp(y1, 0, int(page->height));
    *param->progress = stt_advance{param->progress->callback, param->progress->context, 1, 0, 0};
    ZoneList page_zones, result;
    SideList page_sides;
    const int z = page_zones.insert(-2), top = page_sides.insert(-2), bottom = page_sides.insert(-2);
    if (z < 0 || top < 0 || bottom < 0)
        return zn::no_memory(e, zn::CODE_NO_ELEMENT);
    stt_zone& Z = page_zones[z];
    Z = stt_zone{};
    Z.rect = vek_rect{zn::s16(x0), zn::s16(x1), zn::s16(y0), zn::s16(y1)};
    Z.first_side = Z.first_side_sorted = top;
    Z.last_side = Z.last_side_sorted = bottom;
    Z.nb_sides = 2;
    stt_side t{}, b{};
    t.x0 = zn::s16(x1), t.x1 = zn::s16(x0), t.y = zn::s16(y0), t.zone = z, t.next_in_zone = t.next_sorted = bottom;
    b.x0 = zn::s16(x0), b.x1 = zn::s16(x1), b.y = zn::s16(y1), b.zone = z, b.next_in_zone = b.next_sorted = -1;
    page_sides[top] = t, page_sides[bottom] = b;
    int inverted = 0;
    if (zn::settings(param).one_text_zone) {
        inverted = vek_zn_is_zone_inverted(e, param, page, &page_zones[z], page_sides);
        if (inverted < 0)
            return zn::fail(e, zn::CODE_AREA_BLACK);
    }
    int r = vek_zn_texts_zone(e, param, inverted, page, cleaned, grey, z, page_zones, page_sides, result, *sides,
                              *cells, *squares, *lines, *boxes, skew, orientation, alphabet);
    if (r != 0)
        return r < 0 ? zn::fail(e, zn::CODE_TEXTS_ZONE) : r;
    int coordinate_orientation = 0;
    if (vek_zn_reversed(e, param, orientation, &coordinate_orientation, page, result, *sides, *cells, *squares,
                        *lines, *boxes) < 0)
        return zn::fail(e, zn::CODE_REVERSED);
    if (zn::stopped(param))
        return 1;
    if (vek_zn_texts_gshape(e, ZONE_VSHAPE, result, *sides, *gshapes) < 0 ||
        vek_zn_texts_gshape(e, ZONE_HSHAPE, result, *sides, *gshapes) < 0)
        return zn::fail(e, zn::CODE_GSHAPES);
    if (zn::stopped(param) || zn::stopped(param))
        return 1;
    const bool quarter = *orientation == 1 || *orientation == 3;
    const int first = quarter ? page->width : page->height, second = quarter ? page->height : page->width;
    if (vek_zn_zones_rotate(e, *orientation - coordinate_orientation, result, *sides, first, second) < 0)
        return -1;
    vek_zn_gshapes_rotate(*orientation, *gshapes, first, second);
    if (vek_zn_copy_zones(e, result, *zones, *sides, cells, squares, lines) < 0)
        return -1;
    return zn::stopped(param) ? 1 : 0;
}

int vek_zn_texts_order(const VekError* e, int right_to_left, int orientation, int coordinate_orientation,
                       ZoneList* zones, SideList* sides, GShapeList* gshapes, const uint8_t* bitmap, int height,
                       int width, int bpl, int resolution)
{
    if (!zones || !sides || !gshapes)
        return -1;
    if (vek_zn_order_zones(*zones, *sides, *gshapes, bitmap, height, width, bpl, resolution, right_to_left,
                           orientation, coordinate_orientation) < 0)
        return zn::fail(e, zn::CODE_ORDER);
    return 0;
}
