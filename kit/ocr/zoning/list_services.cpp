// Zone, side and shape list services: quarter and half turns, mirrors, copies of zone lists,
// conversions between the working and the caller's resolution, and the removal of words and
// blobs during recognition.
#include "zn_zones.h"

#include "base/basic_exception.h"
#include "zn_codes.h"

namespace {

enum class Turn { Q270, Q090, H180 };

// The turned point: 270 (x, y) -> (y, W - x); 090 (x, y) -> (H - y, x); 180 (x, y) -> (W - x, H - y).
vek_point turn(Turn t, int H, int W, vek_point p)
{
    switch (t) {
    case Turn::Q270: return {p.y, zn::s16(W - p.x)};
    case Turn::Q090: return {zn::s16(H - p.y), p.x};
    default: return {zn::s16(W - p.x), zn::s16(H - p.y)};
    }
}

vek_rect turn(Turn t, int H, int W, const vek_rect& r)
{
    switch (t) {
    case Turn::Q270: return {r.y0, r.y1, zn::s16(W - r.x1), zn::s16(W - r.x0)};
    case Turn::Q090: return {zn::s16(H - r.y1), zn::s16(H - r.y0), r.x0, r.x1};
    default: return {zn::s16(W - r.x1), zn::s16(W - r.x0), zn::s16(H - r.y1), zn::s16(H - r.y0)};
    }
}

// Corners are top-left, top-right, bottom-left, bottom-right; the names keep their meaning.
void turn_corners(Turn t, int H, int W, vek_point c[4])
{
    constexpr int TL = 0, TR = 1, BL = 2, BR = 3;
    vek_point o[4];
    for (int k = 0; k < 4; ++k)
        o[k] = turn(t, H, W, c[k]);
    switch (t) {
    case Turn::Q270: c[TL] = o[TR], c[TR] = o[BR], c[BL] = o[TL], c[BR] = o[BL]; break;
    case Turn::Q090: c[TL] = o[BL], c[TR] = o[TL], c[BL] = o[BR], c[BR] = o[TR]; break;
    default: c[TL] = o[BR], c[TR] = o[BL], c[BL] = o[TR], c[BR] = o[TL]; break;
    }
}

int sort_or_report(const VekError* e, stt_zone& z, SideList& sides)
{
    try {
        zn_zone_sort_sides(z, sides);
        return 0;
    } catch (const std::exception&) {
        return zn::fail(e, zn::CODE_SIDES_SORT);
    }
}

int turn_zone(const VekError* e, Turn t, ZoneList& zones, int zone, SideList& sides, int H, int W)
{
    if (!zones.live(zone))
        return -1;
    stt_zone& z = zones[zone];
    z.rect = turn(t, H, W, z.rect);
    turn_corners(t, H, W, z.corners);
    const std::vector<int> chain = zn_zone_chain(z, sides);
    const size_t n = chain.size();
    std::vector<stt_side> old(n);
    for (size_t k = 0; k < n; ++k)
        old[k] = sides[chain[k]];
    for (size_t k = 0; k < n; ++k) {
        stt_side& s = sides[chain[k]];
        const stt_side& next = old[(k + 1) % n];
        const stt_side& prev = old[(k + n - 1) % n];
        switch (t) {
        case Turn::Q270: // the vertical edge leaving the side's end point
            s.y = zn::s16(W - old[k].x1), s.x0 = old[k].y, s.x1 = next.y;
            break;
        case Turn::Q090: // the vertical edge arriving at the side's start point
            s.y = prev.x1, s.x0 = zn::s16(H - prev.y), s.x1 = zn::s16(H - old[k].y);
            break;
        default:
            s.y = zn::s16(H - old[k].y), s.x0 = zn::s16(W - old[k].x0), s.x1 = zn::s16(W - old[k].x1);
            break;
        }
    }
    return sort_or_report(e, z, sides);
}

int turn_all(const VekError* e, Turn t, ZoneList* zones, SideList* sides, int H, int W)
{
    if (!zones || !sides)
        return -1;
    for (int z : zn::members(*zones))
        if (turn_zone(e, t, *zones, z, *sides, H, W) < 0)
            return -1;
    return 0;
}

void turn_shapes(Turn t, GShapeList* shapes, int H, int W)
{
    if (!shapes)
        return;
    for (int s : zn::members(*shapes)) {
        stt_gshape& g = (*shapes)[s];
        g.rect = turn(t, H, W, g.rect);
        turn_corners(t, H, W, g.corners);
    }
}

} // namespace

int vek_zn_zone_sides_sort(const VekError* e, int zone, ZoneList* zones, SideList* sides)
{
    if (!zones || !sides || !zones->live(zone))
        return -1;
    return sort_or_report(e, (*zones)[zone], *sides);
}

void vek_zn_zones_no_children_all(ZoneList* zones)
{
    if (!zones)
        return;
    for (int z : zn::members(*zones)) {
        (*zones)[z].first_child = -1;
        (*zones)[z].first_child_read = -1;
        (*zones)[z].nb_lines = 0;
    }
}

int vek_zn_sides_rotate_270(const VekError* e, ZoneList& zones, int zone, SideList& sides, int, int width)
{
    return turn_zone(e, Turn::Q270, zones, zone, sides, 0, width);
}
int vek_zn_sides_rotate_090(const VekError* e, ZoneList& zones, int zone, SideList& sides, int height, int)
{
    return turn_zone(e, Turn::Q090, zones, zone, sides, height, 0);
}
int vek_zn_sides_rotate_180(const VekError* e, ZoneList& zones, int zone, SideList& sides, int height, int width)
{
    return turn_zone(e, Turn::H180, zones, zone, sides, height, width);
}

int vek_zn_sides_rotate(const VekError* e, int kind, ZoneList& zones, int zone, SideList& sides, int height, int width)
{
    int r = 0;
    switch (kind) {
    case 3: r = vek_zn_sides_rotate_270(e, zones, zone, sides, height, width); break;
    case 2: r = vek_zn_sides_rotate_180(e, zones, zone, sides, height, width); break;
    case 1: r = vek_zn_sides_rotate_090(e, zones, zone, sides, height, width); break;
    default: return 0;
    }
    return r < 0 ? zn::fail(e, zn::CODE_ROTATE) : 0;
}

int vek_zn_zones_rotate_270(const VekError* e, ZoneList* zones, SideList* sides, int, int width)
{
    return turn_all(e, Turn::Q270, zones, sides, 0, width);
}
int vek_zn_zones_rotate_090(const VekError* e, ZoneList* zones, SideList* sides, int height, int)
{
    return turn_all(e, Turn::Q090, zones, sides, height, 0);
}
int vek_zn_zones_rotate_180(const VekError* e, ZoneList* zones, SideList* sides, int height, int width)
{
    return turn_all(e, Turn::H180, zones, sides, height, width);
}

int vek_zn_zones_rotate(const VekError* e, int kind, ZoneList& zones, SideList& sides, int height, int width)
{
    int r = 0;
    switch (kind) {
    case 3: r = vek_zn_zones_rotate_270(e, &zones, &sides, height, width); break;
    case 2: r = vek_zn_zones_rotate_180(e, &zones, &sides, height, width); break;
    case 1: r = vek_zn_zones_rotate_090(e, &zones, &sides, height, width); break;
    default: return 0;
    }
    return r < 0 ? zn::fail(e, zn::CODE_ROTATE) : 0;
}

int vek_zn_sides_mirror_x(const VekError*, ZoneList& zones, int zone, SideList& sides, int, int width)
{
    if (!zones.live(zone))
        return -1;
    stt_zone& z = zones[zone];
    const int16_t x0 = z.rect.x0;
    z.rect.x0 = zn::s16(width - z.rect.x1);
    z.rect.x1 = zn::s16(width - x0);
    for (int s : zn_zone_chain(z, sides))
        sides[s].x0 = zn::s16(width - sides[s].x0), sides[s].x1 = zn::s16(width - sides[s].x1);
    return 0;
}

int vek_zn_zones_mirror_x(const VekError* e, ZoneList& zones, SideList& sides, int height, int width)
{
    for (int z : zn::members(zones))
        vek_zn_sides_mirror_x(e, zones, z, sides, height, width);
    return 0;
}

int vek_zn_gshapes_rotate_270(GShapeList* shapes, int, int width)
{
    turn_shapes(Turn::Q270, shapes, 0, width);
    return 0;
}
int vek_zn_gshapes_rotate_090(GShapeList* shapes, int height, int)
{
    turn_shapes(Turn::Q090, shapes, height, 0);
    return 0;
}
int vek_zn_gshapes_rotate_180(GShapeList* shapes, int height, int width)
{
    turn_shapes(Turn::H180, shapes, height, width);
    return 0;
}
int vek_zn_gshapes_rotate(int kind, GShapeList& shapes, int height, int width)
{
    switch (kind) {
    case 3: return vek_zn_gshapes_rotate_270(&shapes, height, width);
    case 2: return vek_zn_gshapes_rotate_180(&shapes, height, width);
    case 1: return vek_zn_gshapes_rotate_090(&shapes, height, width);
    default: return 0;
    }
}

int vek_zn_copy_zones(const VekError* e, ZoneList& source, ZoneList& target, SideList& sides, CellList* cells,
                      SquareList* squares, LineList* lines)
{
    for (int z : zn::members(source)) {
        const int n = target.insert(-2);
        if (n < 0)
            return zn::no_memory(e, zn::CODE_NO_ELEMENT);
        stt_zone& copy = target[n];
        copy = source[z];
        copy.order = zn::s16(n);
        for (int s : zn_zone_chain(copy, sides))
            sides[s].zone = n;
        if (copy.type == ZONE_TABLE) {
            for (int c = copy.first_child, g = cells ? cells->slots() : 0; cells && cells->live(c) && g-- > 0;
                 c = (*cells)[c].right_in_zone)
                (*cells)[c].zone = n;
            for (int q = copy.first_square, g = squares ? squares->slots() : 0;
                 squares && squares->live(q) && g-- > 0; q = (*squares)[q].next_in_zone)
                (*squares)[q].zone = n;
        } else if (copy.type == ZONE_TEXT) {
            for (int l = copy.first_child, g = lines ? lines->slots() : 0; lines && lines->live(l) && g-- > 0;
                 l = (*lines)[l].next_in_parent)
                (*lines)[l].parent = n;
        }
    }
    return 0;
}

namespace {

int16_t scale(int v, int64_t E, int64_t R, bool up) { return zn::s16(int((E * v + (up ? R - 1 : 0)) / R)); }

// The external copy of one zone's outline and rectangle from the internal one.
void zone_to_external(stt_zone& z, SideList& sides, int R, int E)
{
    z.ext = {scale(z.rect.x0, E, R, false), scale(z.rect.x1, E, R, true), scale(z.rect.y0, E, R, false),
             scale(z.rect.y1, E, R, true)};
    const std::vector<int> chain = zn_zone_chain(z, sides);
    const size_t n = chain.size();
    if (n == 0)
        return;
    const stt_side& first = sides[chain.front()];
    const stt_side& last = sides.live(z.last_side) ? sides[z.last_side] : sides[chain.back()];
    const bool rule_a = (first.x0 > first.x1 && last.y > first.y) || (first.x0 < first.x1 && last.y < first.y);
    std::vector<stt_side> old(n);
    for (size_t k = 0; k < n; ++k)
        old[k] = sides[chain[k]];
    for (size_t k = 0; k < n; ++k) {
        const stt_side& s = old[k];
        const stt_side& prev = old[(k + n - 1) % n];
        const stt_side& next = old[(k + 1) % n];
        bool up_start, up_end, up_row;
        if (rule_a)
            up_start = s.y < prev.y, up_end = s.y > next.y, up_row = s.x0 < s.x1;
        else
            up_start = s.y > prev.y, up_end = s.y < next.y, up_row = s.x1 < s.x0;
        stt_side& d = sides[chain[k]];
        d.ext_x0 = scale(s.x0, E, R, up_start);
        d.ext_x1 = scale(s.x1, E, R, up_end);
        d.ext_y = scale(s.y, E, R, up_row);
    }
}

} // namespace

int vek_zn_zones_in2ext(const VekError* e, ZoneList* zones, SideList* sides, CellList* cells, SquareList* squares,
                        LineList* lines, BoxList* boxes, int R, int E)
{
    if (!zones || !sides || R <= 0 || E <= 0)
        return -1;
    if (R == E) {
        for (int z : zn::members(*zones)) {
            stt_zone& zone = (*zones)[z];
            zone.ext = zone.rect;
            for (int s : zn_zone_chain(zone, *sides)) {
                stt_side& d = (*sides)[s];
                d.ext_x0 = d.x0, d.ext_x1 = d.x1, d.ext_y = d.y;
            }
        }
        return 0;
    }
    for (int z : zn::members(*zones)) {
        stt_zone& zone = (*zones)[z];
        zone_to_external(zone, *sides, R, E);
        if (vek_zn_sides_filter_ext(zone, *sides) < 0)
            return -1;
        if (sort_or_report(e, zone, *sides) < 0)
            return -1;
    }
    try {
        cut_zones_with_ovelapping_sides(*zones, *sides, cells, squares, lines, boxes, true);
    } catch (const std::exception&) {
        return -1;
    }
    return vek_zn_zones_ext2in(e, zones, sides, R, E);
}

int vek_zn_zones_ext2in(const VekError*, ZoneList* zones, SideList* sides, int R, int E)
{
    if (!zones || !sides || R <= 0 || E <= 0)
        return -1;
    auto in = [&](int v) { return zn::s16(int(int64_t(R) * v / E)); };
    for (int z : zn::members(*zones)) {
        stt_zone& zone = (*zones)[z];
        zone.rect = {in(zone.ext.x0), in(zone.ext.x1), in(zone.ext.y0), in(zone.ext.y1)};
        for (int s : zn_zone_chain(zone, *sides)) {
            stt_side& d = (*sides)[s];
            d.x0 = in(d.ext_x0), d.x1 = in(d.ext_x1), d.y = in(d.ext_y);
        }
        if (vek_zn_sides_filter(zone, *sides) < 0)
            return -1;
    }
    return 0;
}

namespace {

// Replaces `gone` by `successor` in every link of one chain that named it.
template <class L, class F> void relink(L& list, int gone, int successor, F field)
{
    for (int i : zn::members(list))
        if (field(list[i]) == gone)
            field(list[i]) = successor;
}

} // namespace

int vek_zn_delete_word(LineList& lines, WordList& words, BlobList& blobs, int w)
{
    if (!words.live(w))
        return -1;
    const word W = words[w];
    for (int b = W.first_blob, g = blobs.slots(); blobs.live(b) && g-- > 0;) {
        const int next = blobs[b].next_in_word;
        blobs.remove(b);
        b = next;
    }
    relink(words, w, W.next_in_line, [](word& x) -> int32_t& { return x.next_in_line; });
    relink(words, w, W.right_in_line, [](word& x) -> int32_t& { return x.right_in_line; });
    relink(words, w, W.left_in_line, [](word& x) -> int32_t& { return x.left_in_line; });
    words.remove(w);
    if (lines.live(W.line)) {
        line& L = lines[W.line];
        if (L.first_word == w)
            L.first_word = W.next_in_line;
        if (L.leftmost_word() == w)
            L.leftmost_word() = W.right_in_line;
        if (L.rightmost_word() == w)
            L.rightmost_word() = W.left_in_line;
        --L.nb_items;
        zn::Rect r = zn::empty_rect();
        bool any = false;
        for (int x = L.first_word, g = words.slots(); words.live(x) && g-- > 0; x = words[x].next_in_line)
            r.grow(words[x].rect), any = true;
        L.rect = any ? vek_rect{zn::s16(r.x0), zn::s16(r.x1), zn::s16(r.y0), zn::s16(r.y1)} : vek_rect{};
    }
    return 0;
}

int vek_zn_delete_blob(LineList& lines, WordList& words, BlobList& blobs, int b)
{
    if (!blobs.live(b))
        return -1;
    const sblob B = blobs[b];
    relink(blobs, b, B.next_in_word, [](sblob& x) -> int32_t& { return x.next_in_word; });
    relink(blobs, b, B.right_in_word, [](sblob& x) -> int32_t& { return x.right_in_word; });
    relink(blobs, b, B.left_in_word, [](sblob& x) -> int32_t& { return x.left_in_word; });
    blobs.remove(b);
    if (!words.live(B.word))
        return 0;
    word& W = words[B.word];
    if (W.first_blob == b)
        W.first_blob = B.next_in_word;
    if (W.leftmost_blob == b)
        W.leftmost_blob = B.right_in_word;
    if (W.rightmost_blob == b)
        W.rightmost_blob = B.left_in_word;
    --W.nb_blobs;
    zn::Rect r = zn::empty_rect();
    bool any = false;
    for (int x = W.first_blob, g = blobs.slots(); blobs.live(x) && g-- > 0; x = blobs[x].next_in_word)
        r.grow(blobs[x].rect), any = true;
    if (!any) {
        W.rect = {};
        return vek_zn_delete_word(lines, words, blobs, B.word);
    }
    W.rect = {zn::s16(r.x0), zn::s16(r.x1), zn::s16(r.y0), zn::s16(r.y1)};
    return 0;
}
