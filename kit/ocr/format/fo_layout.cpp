// Walks and reports shared by the formatting steps; zone geometry (formatted rectangles, line
// frames, the block tree that widens lone zones to their column, overlap flags, text distances);
// subwords.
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

namespace {

// Line frames stretched towards the zone's formatted edges, pass after pass, as far as nothing
// of another zone lies within half a line height; then the zone's formatted rectangle is the
// union of its frames.
void align_frames(Page& p, const std::vector<std::vector<vek_rect>>& all)
{
    for (int z : members(p.zones)) {
        stt_zone& zone = p.zones[z];
        if (zone.type != ZONE_TEXT || zone.text_direction == 1)
            continue;
        const auto lines = zone_lines(p, z);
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
                line& ln = p.lines[l];
                if (ln.frame_left <= target)
                    continue;
                int y0, y1;
                band(ln, &y0, &y1);
                if (!blocked(p, all, z, target, ln.frame_left, y0, y1))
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
                line& ln = p.lines[l];
                if (ln.frame_right >= target)
                    continue;
                int y0, y1;
                band(ln, &y0, &y1);
                if (!blocked(p, all, z, ln.frame_right, target, y0, y1))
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
            const line& ln = p.lines[l];
            r.x0 = std::min(r.x0, ln.frame_left), r.x1 = std::max(r.x1, ln.frame_right);
            r.y0 = std::min(r.y0, ln.rect.y0), r.y1 = std::max(r.y1, ln.rect.y1);
        }
        set_formatted(zone, r);
    }
}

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
void main_range(const Page& p, Block& b)
{
    b.mainLeft = b.r.x0, b.mainRight = b.r.x1;
    const int width = b.r.x1 - b.r.x0;
    if (width <= 0)
        return;
    for (int z : b.items)
        if (p.zones[z].text_direction == 1)
            return;
    std::vector<int> count(size_t(width), 0);
    for (int z : b.items)
        for (int l : zone_lines(p, z)) {
            const line& ln = p.lines[l];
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

// Text zones that form a row of their own inside a column of text take the column's main text
// range: the page is cut into columns and rows by its gaps, and a lone zone of a row is widened.
void widen_to_columns(Page& p)
{
    std::vector<int> text;
    for (int z : members(p.zones))
        if (p.zones[z].type == ZONE_TEXT)
            text.push_back(z);
    if (text.empty())
        return;
    std::vector<Block> blocks(1);
    blocks[0].r = {32767, 0, 32767, 0};
    for (int z : text) {
        const vek_rect f = formatted(p.zones[z]);
        vek_rect& r = blocks[0].r;
        r.x0 = std::min(r.x0, f.x0), r.x1 = std::max(r.x1, f.x1), r.y0 = std::min(r.y0, f.y0), r.y1 = std::max(r.y1, f.y1);
        blocks[0].items.push_back(z);
    }
    main_range(p, blocks[0]);
    auto make_child = [&](int parent, std::vector<int> zones) {
        Block c;
        c.parent = parent;
        c.items = std::move(zones);
        c.r = {32767, 0, 32767, 0};
        for (int z : c.items) {
            const vek_rect f = formatted(p.zones[z]);
            c.r.x0 = std::min(c.r.x0, f.x0), c.r.x1 = std::max(c.r.x1, f.x1);
            c.r.y0 = std::min(c.r.y0, f.y0), c.r.y1 = std::max(c.r.y1, f.y1);
        }
        return c;
    };
    // Every cut leaves children with fewer zones; the bound only guards against degenerate rectangles.
    const size_t most = 8 * text.size() + 8;
    for (bool cut = true; cut && blocks.size() < most;) {
        cut = false;
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (!blocks[i].leaf || blocks[i].cut != 0 || blocks[i].items.size() < 2)
                continue;
            const std::vector<int> zones = blocks[i].items;
            std::vector<Block> children;
            // Columns side by side.
            std::vector<std::pair<int, int>> spans;
            for (int z : zones)
                spans.push_back({formatted(p.zones[z]).x0, formatted(p.zones[z]).x1});
            auto runs = covered_runs(spans, blocks[i].r.x0, blocks[i].r.x1);
            int kind = 0;
            if (!runs.empty()) {
                kind = 2;
                for (auto [start, end] : runs) {
                    std::vector<int> in;
                    for (int z : zones) {
                        const vek_rect f = formatted(p.zones[z]);
                        if (f.x0 >= start && f.x1 <= end)
                            in.push_back(z);
                    }
                    Block c = make_child(int(i), in);
                    c.r.x0 = int16_t(start), c.r.x1 = int16_t(end);
                    children.push_back(std::move(c));
                }
            } else {
                blocks[i].cut = 1;
                // Rows stacked top to bottom.
                spans.clear();
                for (int z : zones)
                    spans.push_back({formatted(p.zones[z]).y0, formatted(p.zones[z]).y1});
                runs = covered_runs(spans, blocks[i].r.y0, blocks[i].r.y1);
                if (!runs.empty()) {
                    kind = 1;
                    for (auto [start, end] : runs) {
                        std::vector<int> in;
                        for (int z : zones) {
                            const vek_rect f = formatted(p.zones[z]);
                            if (f.y0 >= start && f.y1 <= end)
                                in.push_back(z);
                        }
                        Block c = make_child(int(i), in);
                        c.r.y0 = int16_t(start), c.r.y1 = int16_t(end);
                        children.push_back(std::move(c));
                    }
                    // Neighbouring rows that share a vertical gap belong to one column band.
                    if (children.size() >= 3)
                        for (size_t k = 0; k < children.size(); ++k) {
                            bool took = false;
                            while (k + 1 < children.size() &&
                                   !(children[k].items.size() == 1 && children[k + 1].items.size() == 1)) {
                                std::vector<std::pair<int, int>> both;
                                for (size_t m : {k, k + 1})
                                    for (int z : children[m].items)
                                        both.push_back({formatted(p.zones[z]).x0, formatted(p.zones[z]).x1});
                                const int from = std::min(children[k].r.x0, children[k + 1].r.x0);
                                const int to = std::max(children[k].r.x1, children[k + 1].r.x1);
                                if (covered_runs(both, from, to).empty())
                                    break;
                                Block& a = children[k];
                                const Block& b = children[k + 1];
                                a.items.insert(a.items.end(), b.items.begin(), b.items.end());
                                a.r.x0 = int16_t(from), a.r.x1 = int16_t(to), a.r.y1 = b.r.y1;
                                children.erase(children.begin() + long(k) + 1);
                                took = true;
                            }
                            children[k].cut = took ? 0 : children[k].cut;
                        }
                }
            }
            if (!kind)
                continue;
            blocks[i].leaf = false;
            blocks[i].cut = kind;
            blocks[i].items.clear();
            for (Block& c : children) {
                main_range(p, c);
                blocks[i].items.push_back(int(blocks.size()));
                blocks.push_back(std::move(c));
            }
            cut = true;
        }
    }
    if (blocks.size() < 2)
        return;
    for (const Block& b : blocks) {
        if (!b.leaf || b.items.size() != 1 || b.parent < 0 || blocks[size_t(b.parent)].cut != 1)
            continue;
        stt_zone& zone = p.zones[b.items.front()];
        if (zone.text_direction == 1)
            continue;
        const Block& parent = blocks[size_t(b.parent)];
        vek_rect f = formatted(zone);
        f.x0 = int16_t(std::min<int>(f.x0, parent.mainLeft));
        f.x1 = int16_t(std::max<int>(f.x1, parent.mainRight));
        set_formatted(zone, f);
    }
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
    align_frames(p, all);
    bool text = false;
    for (int z : zones)
        text |= p.zones[z].type == ZONE_TEXT;
    if (!text)
        return 0;
    widen_to_columns(p);
    align_frames(p, all);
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
