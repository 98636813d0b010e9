// The filter run over the zones that zoning built inside one zoned area: external coordinates
// first, then malformed, small, edge-squeezed, nested and text-filled zones go, in that order.
#include "zone_filter.h"

#include "gr_internal.h"
#include "tbars.h"
#include "vek_stages.h"
#include "zn_records.h"
#include "zones.h"

#include <new>
#include <vector>

namespace {

constexpr int16_t TEXT = 0, GRAPHIC = 1, TABLE = 2, HSHAPE = 4, VSHAPE = 5;

struct Lists {
    ZoneList* zones;
    SideList* sides;
    CellList* cells;
    SquareList* squares;
    LineList* lines;
    BoxList* boxes;
};

int remove_zone(VekError* e, const Lists& l, int z)
{
    if (vek_zn_sides_clear_one(l.zones, z, l.sides, l.cells, l.squares, l.lines, l.boxes) != 0)
        return gr::fail(e, 377);
    return 0;
}

int width(const stt_zone& z) { return z.rect.x1 - z.rect.x0; }
int height(const stt_zone& z) { return z.rect.y1 - z.rect.y0; }

// Removes every zone the test selects; -1 when a removal fails.
template <class Test>
int remove_where(VekError* e, const Lists& l, Test test)
{
    ZoneList& zones = *l.zones;
    int guard = zones.slots();
    for (int z = zones.first; zones.live(z) && guard-- > 0;) {
        const int next = zones.next(z);
        if (test(z, zones[z]) && remove_zone(e, l, z) < 0)
            return -1;
        z = next;
    }
    return 0;
}

} // namespace

int vek_gr_filter_zones(VekError* e, const stt_param* param, int, int, int y0, int y1, ZoneList* zones, SideList* sides,
                        CellList* cells, SquareList* squares, LineList* lines, BoxList* boxes)
{
    if (!zones || !sides)
        return -1;
    const Lists l{zones, sides, cells, squares, lines, boxes};
    const stt_segmset* set = param ? param->settings : nullptr;
    const auto in2ext = vek_stages().vek_zn_zones_in2ext;
    if (!in2ext || !set || in2ext(e, zones, sides, cells, squares, lines, boxes, set->resolution, set->input_resolution) != 0)
        return -1;

    // Malformed outlines.
    if (remove_where(e, l, [&](int, const stt_zone& z) { return vek_gr_check_crossing(e, z.first_side, *sides) != 0; }) < 0)
        return -1;
    // Graphic zones too small.
    const int G = vek_gr_u(param, 128);
    if (remove_where(e, l, [&](int, const stt_zone& z) {
            const int w = width(z), h = height(z);
            return z.type == GRAPHIC && !(w >= 9 && h >= 9 && (w >= G || h >= G));
        }) < 0)
        return -1;
    const int min_text_width = vek_gr_u(param, 12);
    if (set->graphics_filter != 0 &&
        remove_where(e, l, [&](int, const stt_zone& z) { return z.type == TEXT && width(z) < min_text_width; }) < 0)
        return -1;
    const int edge = vek_gr_u(param, 32);
    if (remove_where(e, l, [&](int, const stt_zone& z) {
            return z.type == TEXT && height(z) < min_text_width && (z.rect.y1 >= y1 - edge || z.rect.y0 <= y0 + edge);
        }) < 0)
        return -1;

    // Graphic zones nested in other graphic zones.
    for (bool again = true; again;) {
        again = false;
        int guard = zones->slots();
        for (int a = zones->first; zones->live(a) && guard-- > 0 && !again; a = zones->next(a)) {
            if ((*zones)[a].type != GRAPHIC)
                continue;
            int inner = zones->slots();
            for (int b = zones->first; zones->live(b) && inner-- > 0; b = zones->next(b)) {
                if (b == a || (*zones)[b].type != GRAPHIC)
                    continue;
                int aa = 0, ab = 0;
                const int r = vek_gr_include(e, &(*zones)[a], &(*zones)[b], *sides, &aa, &ab);
                if (r < 0)
                    return gr::fail(e, 581);
                if (r == 1) {
                    if (remove_zone(e, l, b) < 0)
                        return -1;
                    again = true;
                    break;
                }
            }
        }
    }

    // Graphic zones and what lies inside them.
    std::vector<uint8_t> mark;
    try {
        mark.assign(size_t(zones->slots()), 0);
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
    int guard = zones->slots();
    for (int a = zones->first; zones->live(a) && guard-- > 0;) {
        if ((*zones)[a].type != GRAPHIC) {
            a = zones->next(a);
            continue;
        }
        long s = 0;
        int area_a = 0;
        int inner = zones->slots();
        for (int b = zones->first; zones->live(b) && inner-- > 0; b = zones->next(b)) {
            mark[size_t(b)] = 0;
            const int16_t t = (*zones)[b].type;
            if (b == a || !(t == TEXT || t == TABLE || t == HSHAPE || t == VSHAPE))
                continue;
            int aa = 0, ab = 0;
            const int r = vek_gr_include(e, &(*zones)[a], &(*zones)[b], *sides, &aa, &ab);
            if (r < 0)
                return gr::fail(e, 581);
            if (r != 1)
                continue;
            area_a = aa;
            if (t == TABLE) {
                s = aa;
                break;
            }
            s += ab;
            mark[size_t(b)] = 1;
        }
        if (s > 0 && long(area_a) >= 3 * s) {
            // A picture whose small parts looked like text or shapes: they go, A stays.
            int g = zones->slots();
            for (int b = zones->first; zones->live(b) && g-- > 0;) {
                const int n = zones->next(b);
                if (mark[size_t(b)] && remove_zone(e, l, b) < 0)
                    return -1;
                b = n;
            }
        } else if (s > 0) {
            const int n = zones->next(a);
            if (remove_zone(e, l, a) < 0)
                return -1;
            a = n;
            continue;
        }
        a = zones->next(a);
    }
    return 0;
}
