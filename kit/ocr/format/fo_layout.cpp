// Walks and reports shared by the formatting steps; zone geometry (formatted rectangles, line
// frames, overlap flags, text distances); subwords; rule thickness.
#include "fo_common.h"
#include "fo_format.h"

#include <algorithm>
#include <climits>

namespace fo {

int fail(const VekError* error, int code)
{
    errorpath(error, OWNER, SEV_ERROR, code);
    return -1;
}
int no_memory(const VekError* error, int code)
{
    if (error)
        error->logging(OWNER, SEV_ERROR, code, "Cannot allocate memory.");
    return -1;
}
int no_pool(const VekError* error)
{
    if (error)
        error->logging(OWNER, SEV_ERROR, CODE_NO_POOL, "Cannot allocate memory. Fail to setup internal objects.");
    return -1;
}

int text_length(const uint16_t* text)
{
    int n = 0;
    while (n < BLOB_ALTERNATIVE_UNITS && text[n])
        ++n;
    return n;
}
bool is_digit(uint16_t c) { return c >= '0' && c <= '9'; }

vek_rect unite(const vek_rect& a, const vek_rect& b)
{
    if (!a.valid())
        return b;
    if (!b.valid())
        return a;
    return {std::min(a.x0, b.x0), std::max(a.x1, b.x1), std::min(a.y0, b.y0), std::max(a.y1, b.y1)};
}

namespace {
// Follows a chain, stopping at a dead index or a loop.
template <class T, class Next>
std::vector<int> chain(const VekListT<T>& list, int first, Next next)
{
    std::vector<int> out;
    for (int i = first; list.get(i) && out.size() <= size_t(list.count); i = next(list[i]))
        out.push_back(i);
    return out;
}
} // namespace

std::vector<int> zone_lines(const Page& p, int z)
{
    const stt_zone* zone = p.zones.get(z);
    if (!zone)
        return {};
    auto lines_from = [&](int first) { return chain(p.lines, first, [](const line& l) { return l.next_in_parent; }); };
    if (zone->type == ZONE_TEXT)
        return lines_from(zone->first_child);
    std::vector<int> out;
    if (zone->type == ZONE_TABLE)
        for (int c : chain(p.cells, zone->first_child, [](const cell& c) { return c.next_in_zone; }))
            for (int l : lines_from(p.cells[c].first_line))
                out.push_back(l);
    return out;
}

std::vector<int> line_words(const Page& p, int l)
{
    const line* ln = p.lines.get(l);
    return ln ? chain(p.words, ln->leftmost_word(), [](const word& w) { return w.right_in_line; }) : std::vector<int>{};
}

std::vector<int> word_blobs(const Page& p, int w)
{
    const word* wd = p.words.get(w);
    return wd ? chain(p.blobs, wd->leftmost_blob, [](const sblob& b) { return b.right_in_word; }) : std::vector<int>{};
}

// ---- Zone geometry ----------------------------------------------------------------------------

namespace {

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

// The content rectangles of a zone: its lines, its cells and their lines, its barcode; an image
// zone by its rectangle.
std::vector<vek_rect> content(const Page& p, int z)
{
    std::vector<vek_rect> out;
    const stt_zone& zone = p.zones[z];
    switch (zone.type) {
    case ZONE_TEXT:
        for (int l : zone_lines(p, z))
            out.push_back(p.lines[l].rect);
        break;
    case ZONE_TABLE:
        for (int c = zone.first_child, n = 0; p.cells.get(c) && n <= p.cells.count; c = p.cells[c].next_in_zone, ++n)
            out.push_back(p.cells[c].rect);
        break;
    case ZONE_BARCODE:
        if (const barcode* b = p.barcodes.get(zone.first_child))
            out.push_back(b->rect);
        break;
    default:
        out.push_back(zone.rect);
        break;
    }
    return out;
}

bool blocked(const Page& p, const std::vector<std::vector<vek_rect>>& all, int zone, int x0, int x1, int y0, int y1)
{
    for (size_t z = 0; z < all.size(); ++z)
        if (int(z) != zone)
            for (const vek_rect& r : all[z])
                if (meets(r, x0, x1, y0, y1))
                    return true;
    (void)p;
    return false;
}

} // namespace

int vek_fo_zones(Page& p)
{
    const auto zones = members(p.zones);
    // Formatted rectangles from content, line frames from the lines.
    for (int z : zones) {
        stt_zone& zone = p.zones[z];
        vek_rect r;
        if (zone.type == ZONE_BARCODE) {
            if (const barcode* b = p.barcodes.get(zone.first_child))
                r = b->rect;
        } else if (zone.type == ZONE_TABLE) {
            for (int c = zone.first_child, n = 0; p.cells.get(c) && n <= p.cells.count; c = p.cells[c].next_in_zone, ++n)
                r = unite(r, p.cells[c].rect);
            for (int l : zone_lines(p, z))
                r = unite(r, p.lines[l].rect);
        } else if (zone.type == ZONE_TEXT) {
            for (int l : zone_lines(p, z)) {
                line& ln = p.lines[l];
                ln.frame_left = ln.rect.x0;
                ln.frame_right = ln.rect.x1;
                r = unite(r, ln.rect);
            }
        }
        if (r.valid())
            set_formatted(zone, r);
    }
    std::vector<std::vector<vek_rect>> all(size_t(p.zones.slots()));
    for (int z : zones)
        all[size_t(z)] = content(p, z);
    // Line frames reach the zone's formatted edges where nothing of another zone lies within half
    // a line height.
    for (int z : zones) {
        stt_zone& zone = p.zones[z];
        if (zone.type != ZONE_TEXT || zone.text_direction == 1)
            continue;
        const vek_rect f = formatted(zone);
        for (int l : zone_lines(p, z)) {
            line& ln = p.lines[l];
            const int half = (ln.rect.y1 - ln.rect.y0) / 2;
            const int y0 = std::max<int>(ln.rect.y0 - half, f.y0), y1 = std::min<int>(ln.rect.y1 + half, f.y1);
            if (ln.frame_left > f.x0 && !blocked(p, all, z, f.x0, ln.frame_left - 1, y0, y1))
                ln.frame_left = f.x0;
            if (ln.frame_right < f.x1 && !blocked(p, all, z, ln.frame_right + 1, f.x1, y0, y1))
                ln.frame_right = f.x1;
        }
    }
    // Overlap flags and top distances (to the nearest content above, else to the page's top).
    for (int z : zones) {
        stt_zone& zone = p.zones[z];
        const vek_rect f = formatted(zone);
        zone.rect_overlap = blocked(p, all, z, f.x0, f.x1, f.y0, f.y1) ? 1 : 0;
        int y0 = std::max<int>(f.y0, 0);
        for (size_t o = 0; o < all.size(); ++o)
            if (int(o) != z)
                for (const vek_rect& r : all[o])
                    if (r.y1 <= f.y0 && r.x0 <= f.x1 && r.x1 >= f.x0)
                        y0 = std::min(y0, f.y0 - 1 - r.y1 + 1);
        zone.text_distance[2] = int16_t(std::max(y0, 0));
    }
    return 0;
}

// ---- Subwords ---------------------------------------------------------------------------------

namespace {
bool wingdings_text(const uint16_t* t)
{
    for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && t[i]; ++i)
        if ((t[i] >= 0x2700 && t[i] <= 0x27BF) || (t[i] >= 0xF020 && t[i] <= 0xF0FF))
            return true;
    return false;
}
} // namespace

int build_subwords(Page& p)
{
    p.word_subwords.assign(size_t(p.words.slots()), {});
    for (int w : members(p.words)) {
        Subword* current = nullptr;
        for (int b : word_blobs(p, w)) {
            sblob& blob = p.blobs[b];
            const int wing = wingdings_text(text_of(blob)) ? 1 : 0;
            if (wing)
                blob.style = 0;
            const uint16_t style = blob.style & SUBWORD_STYLE_MASK;
            if (!current || current->wingdings != wing || current->style != style) {
                Subword s;
                s.word = w;
                s.rect = blob.rect;
                s.style = style;
                s.wingdings = wing;
                if (blob.point_size != -1) {
                    s.preset_size = blob.point_size;
                    s.preset_stretch = blob.stretching;
                }
                p.word_subwords[size_t(w)].push_back(int32_t(p.subwords.size()));
                p.subwords.push_back(std::move(s));
                current = &p.subwords.back();
            } else {
                current->rect.x1 = blob.rect.x1;
                current->rect.y0 = std::min(current->rect.y0, blob.rect.y0);
                current->rect.y1 = std::max(current->rect.y1, blob.rect.y1);
            }
            current->blobs.push_back(b);
        }
    }
    // Marks: vertical text and zones read without estimation.
    for (int z : members(p.zones)) {
        const stt_zone& zone = p.zones[z];
        for (int l : zone_lines(p, z))
            for (int w : line_words(p, l))
                for (int s : p.word_subwords[size_t(w)]) {
                    if (p.in->script == 1 && zone.text_direction == 1)
                        p.subwords[size_t(s)].vertical = 1;
                    if (zone.work_flags[0])
                        p.subwords[size_t(s)].no_estimation = 1;
                }
    }
    return 0;
}

void relink_subwords(Page& p)
{
    // The words and blobs were never overlaid: the subwords only go away.
    p.subwords.clear();
    p.word_subwords.clear();
}

// ---- Rule thickness ---------------------------------------------------------------------------

// Graphic shapes get their end points, centre and dimensions from their corners (or their
// rectangle when they have no corners).
int vek_fo_thickness(Page& p)
{
    for (int g : members(p.gshapes)) {
        stt_gshape& s = p.gshapes[g];
        vek_rect r = s.rect;
        bool corners = false;
        for (const vek_point& c : s.corners)
            corners |= c.x != 0 || c.y != 0;
        if (corners) {
            int16_t x0 = INT16_MAX, x1 = INT16_MIN, y0 = INT16_MAX, y1 = INT16_MIN;
            for (const vek_point& c : s.corners) {
                x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
                y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
            }
            r = {x0, x1, y0, y1};
        }
        s.center = {int16_t((r.x0 + r.x1) / 2), int16_t((r.y0 + r.y1) / 2)};
        s.dim[0] = int16_t(r.y1 - r.y0);
        s.dim[1] = int16_t(r.x1 - r.x0);
        const bool horizontal = r.x1 - r.x0 >= r.y1 - r.y0;
        s.work[0] = horizontal ? r.x0 : s.center.x;
        s.work[1] = horizontal ? r.x1 : s.center.x;
        s.work[2] = horizontal ? s.center.y : r.y0;
        s.work[3] = horizontal ? s.center.y : r.y1;
    }
    return 0;
}

} // namespace fo

// ---- Zone distances after sections ------------------------------------------------------------

int vek_fo_zones_distance(const VekError*, SectionPool* sections, ColumnPool* columns, ZoneList* zones, SideList*,
                          CellList*, LineList*)
{
    if (!sections || !columns || !zones)
        return -1;
    if (columns->count == 0)
        return 0;
    // Zones of no column share the free rows towards their neighbours: each grows halfway, at
    // most up to the page's margins.
    auto formatted = [&](const stt_zone& z) {
        return vek_rect{int16_t(z.rect.x0 + z.new_delta[0]), int16_t(z.rect.x1 + z.new_delta[1]),
                        int16_t(z.rect.y0 + z.new_delta[2]), int16_t(z.rect.y1 + z.new_delta[3])};
    };
    const auto all = fo::members(*zones);
    int top_margin = INT_MAX, bottom_margin = 0;
    for (int z : all)
        top_margin = std::min<int>(top_margin, formatted((*zones)[z]).y0),
        bottom_margin = std::max<int>(bottom_margin, formatted((*zones)[z]).y1);
    for (int s : fo::members(*sections))
        for (int z = (*sections)[s].first_zone, n = 0; zones->get(z) && n <= zones->count;
             z = (*zones)[z].next_in_section, ++n) {
            stt_zone& zone = (*zones)[z];
            const vek_rect f = formatted(zone);
            int above = top_margin, below = bottom_margin;
            for (int o : all) {
                if (o == z)
                    continue;
                const vek_rect r = formatted((*zones)[o]);
                if (r.x0 > f.x1 || r.x1 < f.x0)
                    continue;
                if (r.y1 <= f.y0)
                    above = std::max<int>(above, (r.y1 + f.y0 + 1) / 2);
                if (r.y0 >= f.y1)
                    below = std::min<int>(below, (r.y0 + f.y1) / 2);
            }
            zone.text_distance[0] = zone.text_distance[1] = 0;
            if (zone.type == ZONE_TEXT) {
                zone.text_distance[2] = int16_t(std::max(0, f.y0 - std::min<int>(above, f.y0)));
                zone.text_distance[3] = int16_t(std::max(0, std::max<int>(below, f.y1) - f.y1));
            } else {
                zone.text_distance[2] = zone.text_distance[3] = 0;
            }
        }
    return 0;
}
