// Reversed text in graphic zones: a mostly black graphic zone is zoned again as white-on-black
// text; when enough of it turns out to be real text, the graphic zone is replaced by the zones
// found inside it, with their sides, lines, boxes, cells and squares.
#include "zn_sides.h"

#include "zn_codes.h"
#include "zn_lines.h"
#include "zn_zones.h"
#include "zn_records.h"
#include "zone_builders.h"
#include "zones.h"

#include "gr_internal.h"

#include <filesystem>

namespace {

constexpr int MIX_OF_TEXT_AND_GRAPHICS = 3;
constexpr int FEW_CHARACTERS = 31;
constexpr int COST_FAVOUR_IMAGES = 128, COST = 200, SYMBOL_COST = 50;
constexpr int SPECKS_OF_PAPER = 5; // a zone of specks: under one pixel in five is light

int turn_to_bitmap(const VekError* e, int orientation, ZoneList& zones, int z, SideList& sides, int H, int W)
{
    switch (orientation) {
    case 1: return vek_zn_sides_rotate_090(e, zones, z, sides, W, H);
    case 2: return vek_zn_sides_rotate_180(e, zones, z, sides, H, W);
    case 3: return vek_zn_sides_rotate_270(e, zones, z, sides, W, H);
    default: return 0;
    }
}

int turn_back(const VekError* e, int orientation, ZoneList& zones, int z, SideList& sides, int H, int W)
{
    switch (orientation) {
    case 1: return vek_zn_sides_rotate_270(e, zones, z, sides, H, W);
    case 2: return vek_zn_sides_rotate_180(e, zones, z, sides, H, W);
    case 3: return vek_zn_sides_rotate_090(e, zones, z, sides, H, W);
    default: return 0;
    }
}

struct Inner {
    ZoneList zones;
    SideList sides;
    CellList cells;
    SquareList squares;
    LineList lines;
    BoxList boxes;
};

long mean_box_height(const Inner& in, int z)
{
    long sum = 0, n = 0;
    auto lines_of = [&](int first) {
        for (int l : zn_chain_lines(first, in.lines)) {
            int guard = in.boxes.slots();
            for (int b = in.lines[l].first_box; in.boxes.live(b) && guard-- > 0; b = in.boxes[b].next_in_line)
                sum += in.boxes[b].rect.y1 - in.boxes[b].rect.y0, ++n;
        }
    };
    const stt_zone& Z = in.zones[z];
    if (Z.type == ZONE_TABLE) {
        int guard = in.cells.slots();
        for (int c = Z.first_child; in.cells.live(c) && guard-- > 0; c = in.cells[c].right_in_zone)
            lines_of(in.cells[c].first_line);
    } else {
        lines_of(Z.first_child);
    }
    return n ? sum / n : 0;
}

class Reversed {
public:
    Reversed(const VekError* e, stt_param* param, int* orientation, int* coordinate, stt_image* page, ZoneList& zones,
             SideList& sides, CellList& cells, SquareList& squares, LineList& lines, BoxList& boxes)
        : e_(e), param_(param), orientation_(orientation), coordinate_(coordinate), page_(page), zones_(zones),
          sides_(sides), cells_(cells), squares_(squares), lines_(lines), boxes_(boxes), log_(param, "detection_of_inverted_zones.log")
    {
    }
    int run();

private:
    int examine(int z);
    // The steps of examine.
    int dark_zone(int z, int* area);
    stt_image* banded_page(int z, stt_image& banded);
    int graphic_inside(const stt_image& inside, const Inner& in, bool* graphic);
    int inner_text_area(Inner& in, int z, long* U);
    int reads_well(int read_in, const stt_image& inside, Inner& in);
    int only_specks(const stt_image& bitmap, const Inner& in, int iz);
    int replace(int z, Inner& in);
    int copy_zone(Inner& in, int iz);

    const VekError* e_;
    stt_param* param_;
    int* orientation_;
    int* coordinate_;
    stt_image* page_;
    ZoneList& zones_;
    SideList& sides_;
    CellList& cells_;
    SquareList& squares_;
    LineList& lines_;
    BoxList& boxes_;
    zn::TextLog log_;
    bool mix_ = false;
};

int Reversed::copy_zone(Inner& in, int iz)
{
    const stt_zone& I = in.zones[iz];
    const int z = zones_.insert(-2);
    if (z < 0) {
        zn::no_memory(e_, zn::CODE_NO_ELEMENT);
        return zn::fail(e_, zn::CODE_REVERSED_ZONE);
    }
    stt_zone Z{};
    Z.rect = I.rect;
    Z.order = zn::s16(z);
    Z.type = I.type, Z.inverted = I.inverted, Z.nb_lines = I.nb_lines, Z.skew = I.skew;
    Z.text_direction = I.text_direction;
    Z.first_child = Z.work_link = Z.first_square = Z.next_in_section = -1;
    zones_[z] = Z;
    // Sides along the polygon from its first side in sorted order.
    std::vector<int> chain = zn_zone_chain(I, in.sides);
    const auto start = std::find(chain.begin(), chain.end(), I.first_side_sorted);
    if (start != chain.end())
        std::rotate(chain.begin(), start, chain.end());
    std::vector<int> copies;
    for (int s : chain) {
        const int c = sides_.insert(-2);
        if (c < 0) {
            zn::no_memory(e_, zn::CODE_NO_ELEMENT);
            return zn::fail(e_, zn::CODE_REVERSED_ZONE);
        }
        stt_side d;
        d.x0 = in.sides[s].x0, d.x1 = in.sides[s].x1, d.y = in.sides[s].y;
        d.zone = z;
        sides_[c] = d;
        copies.push_back(c);
    }
    for (size_t i = 0; i < copies.size(); ++i)
        sides_[copies[i]].next_in_zone = i + 1 < copies.size() ? copies[i + 1] : -1;
    zones_[z].first_side = copies.empty() ? -1 : copies.front();
    zones_[z].last_side = copies.empty() ? -1 : copies.back();
    zones_[z].nb_sides = int32_t(copies.size());
    try {
        zn_zone_sort_sides(zones_[z], sides_);
    } catch (const std::exception&) {
        zn::fail(e_, zn::CODE_SIDES_SORT);
        return zn::fail(e_, zn::CODE_REVERSED_ZONE);
    }
    if (I.type == ZONE_TABLE) {
        std::vector<std::pair<int, int>> made; // inner cell, page cell
        int last = -1, guard = in.cells.slots();
        for (int c = I.first_child; in.cells.live(c) && guard-- > 0; c = in.cells[c].right_in_zone) {
            const int n = cells_.insert(-2);
            if (n < 0) {
                zn::no_memory(e_, zn::CODE_NO_ELEMENT);
                return zn::fail(e_, zn::CODE_REVERSED_CONTENT);
            }
            cells_[n] = in.cells[c];
            cell& C = cells_[n];
            C.zone = z, C.right_in_zone = -1;
            for (int16_t& colour : C.border_colour)
                colour = int16_t(1 - colour);
            int first = -1;
            if (vek_zn_lines_boxes_copy(e_, in.cells[c].first_line, in.lines, in.boxes, n, &first, lines_, boxes_) < 0)
                return zn::fail(e_, zn::CODE_REVERSED_CONTENT);
            cells_[n].first_line = first;
            if (last == -1)
                zones_[z].first_child = n;
            else
                cells_[last].right_in_zone = n;
            last = n;
            made.emplace_back(c, n);
        }
        last = -1, guard = in.squares.slots();
        for (int q = I.first_square; in.squares.live(q) && guard-- > 0; q = in.squares[q].next_in_zone) {
            const int n = squares_.insert(-2);
            if (n < 0) {
                zn::no_memory(e_, zn::CODE_NO_ELEMENT);
                return zn::fail(e_, zn::CODE_REVERSED_CONTENT);
            }
            const square& Q = in.squares[q];
            square S{};
            S.rect = Q.rect, S.col = Q.col, S.work1 = Q.work1, S.row = Q.row, S.work2 = Q.work2;
            S.zone = z, S.next_in_zone = -1, S.cell = -1;
            for (const auto& [inner, page_cell] : made) {
                const cell& C = cells_[page_cell];
                if (C.col_first <= S.col && S.col <= C.col_last && C.row_first <= S.row && S.row <= C.row_last) {
                    S.cell = page_cell;
                    break;
                }
            }
            squares_[n] = S;
            if (last == -1)
                zones_[z].first_square = n;
            else
                squares_[last].next_in_zone = n;
            last = n;
        }
    } else if (I.type == ZONE_TEXT) {
        int first = -1;
        if (vek_zn_lines_boxes_copy(e_, I.first_child, in.lines, in.boxes, z, &first, lines_, boxes_) < 0)
            return zn::fail(e_, zn::CODE_REVERSED_CONTENT);
        zones_[z].first_child = first;
    }
    return 0;
}

int Reversed::replace(int z, Inner& in)
{
    log_.line("deleting everything inside the zone and copying the content of the other zones");
    int guard = sides_.slots();
    for (int s = zones_[z].first_side_sorted; sides_.live(s) && guard-- > 0;) {
        const int next = sides_[s].next_sorted;
        sides_.remove(s);
        s = next;
    }
    zones_.remove(z);
    for (int iz : zn::members(in.zones))
        if (copy_zone(in, iz) < 0)
            return -1;
    return 0;
}

// Whether an inner graphic zone is nothing but specks of paper showing through the dark (a worn
// or copied bar): then it is no picture beside the reversed text.
int Reversed::only_specks(const stt_image& bitmap, const Inner& in, int iz)
{
    if (*orientation_ != 0)
        return 0; // the inner zones stand upright, the bitmap does not
    int area = 0, black = 0, outline = 0;
    if (vek_gr_area_black(zn::mut(e_), bitmap.data, bitmap.bytes_per_row, bitmap.height, &in.zones[iz], in.sides,
                          &area, &black, &outline) < 0)
        return -1;
    return area > 0 && long(SPECKS_OF_PAPER) * (area - black) < area ? 1 : 0;
}

// Whether zone z may hold reversed text: not too small for the letters, and mostly black once
// turned to the bitmap's orientation, its area in *area. 1, the zone left turned; 0, the zone
// as it was; or -1.
int Reversed::dark_zone(int z, int* area)
{
    const int t = zn::max_char_height(param_);
    const stt_zone& Z0 = zones_[z];
    const int h = Z0.rect.y1 - Z0.rect.y0, w = Z0.rect.x1 - Z0.rect.x0;
    log_.line("starting analysis of graphical zone : ", z);
    if (!(4 * h > t && w > t)) {
        log_.line("zone out of bound (too small) -- skiping");
        log_.line("height = ", h, " wdith = ", w, "max height = ", t, " max wdith = ", t);
        return 0;
    }
    log_.line("zone was within bounds");
    const int H = page_->height, W = page_->width;
    if (turn_to_bitmap(e_, *orientation_, zones_, z, sides_, H, W) < 0)
        return zn::fail(e_, zn::CODE_ROTATE);
    *coordinate_ = *orientation_;
    int black = 0, outline = 0;
    if (vek_gr_area_black(zn::mut(e_), page_->data, page_->bytes_per_row, H, &zones_[z], sides_, area,
                          &black, &outline) < 0)
        return zn::fail(e_, zn::CODE_AREA_BLACK);
    log_.line("area = ", *area, " black = ", black, " outl = ", outline);
    const bool dark = 3L * black > 2L * *area || (mix_ && 2L * black > *area);
    if (dark)
        return 1;
    log_.line(" not enough black pixels skipping");
    if (turn_back(e_, *orientation_, zones_, z, sides_, H, W) < 0)
        return zn::fail(e_, zn::CODE_ROTATE);
    *coordinate_ = 0;
    return 0;
}

// The page the inside of zone z is read from. White letters that reach past their bar's edge
// run into the light page around it and would go with it as the ground of the reversed pass; on
// an upright page the page above and below the bar is made dark for that pass (in a copy, into
// `banded`), so the letters end at the bar's edge.
stt_image* Reversed::banded_page(int z, stt_image& banded)
{
    if (*orientation_ != 0)
        return page_;
    const vek_rect z0 = zones_[z].rect;
    const vek_rect r{zn::s16(std::max<int>(0, z0.x0)), zn::s16(std::min<int>(8 * page_->bytes_per_row, z0.x1)),
                     zn::s16(std::max<int>(0, z0.y0)), zn::s16(std::min<int>(page_->height, z0.y1))};
    const auto [b0, b1] = zn_dark_band(page_->data, page_->bytes_per_row, r);
    if (!(b0 < b1 && (b0 > r.y0 || b1 < r.y1)))
        return page_;
    log_.line("the bar fills rows ", b0, "..", b1, " of ", r.y0, "..", r.y1);
    banded.storage.assign(page_->data, page_->data + size_t(page_->height) * page_->bytes_per_row);
    banded.data = banded.storage.data();
    banded.height = page_->height, banded.width = page_->width;
    banded.bytes_per_row = page_->bytes_per_row, banded.resolution = page_->resolution;
    zn_darken_around_band(banded.data, banded.bytes_per_row, r, b0, b1);
    return &banded;
}

// Whether the inside holds a graphic zone that is more than specks of paper, into *graphic.
// 0, or -1.
int Reversed::graphic_inside(const stt_image& inside, const Inner& in, bool* graphic)
{
    *graphic = false;
    for (int iz : zn::members(in.zones))
        if (in.zones[iz].type == ZONE_GRAPHIC) {
            const int specks = only_specks(inside, in, iz);
            if (specks < 0)
                return zn::fail(e_, zn::CODE_AREA_BLACK);
            if (specks) {
                log_.line("graphic zone ", iz, " inside holds only specks of paper");
                continue;
            }
            log_.line("found graphic inside the zone ");
            *graphic = true;
            break;
        }
    return 0;
}

// The area of the inside's text and table zones of letters over the height parameter, into *U,
// once the shapes that reach zone z's top or bottom (the bar's own edges) are taken out. 0, or
// -1.
int Reversed::inner_text_area(Inner& in, int z, long* U)
{
    for (int iz : zn::members(in.zones)) {
        const stt_zone& I = in.zones[iz];
        if ((I.type == ZONE_HSHAPE || I.type == ZONE_VSHAPE) && (I.rect.y0 <= zones_[z].rect.y0 || I.rect.y1 >= zones_[z].rect.y1)) {
            log_.line("removing zone #1 ");
            vek_zn_sides_clear_one(&in.zones, iz, &in.sides, nullptr, nullptr, nullptr, nullptr);
        }
    }
    const int h_par = zn::U(param_, 4);
    for (int iz : zn::members(in.zones)) {
        const stt_zone& I = in.zones[iz];
        if (I.type != ZONE_TEXT && I.type != ZONE_TABLE)
            continue;
        const long average = mean_box_height(in, iz);
        log_.line("average height of zone :  ", average, " height parameter : ", h_par);
        if (average <= h_par)
            continue;
        int zone_area = 0;
        if (vek_gr_area(zn::mut(e_), &in.zones[iz], in.sides, &zone_area) < 0)
            return zn::fail(e_, zn::CODE_AREA);
        log_.line("area of the zone = ", zone_area);
        *U += zone_area;
    }
    return 0;
}

// Whether the inside's lines, read in orientation read_in, read well enough for reversed text:
// their reading costs no more than their characters and symbols allow (less where images are
// favoured, and a few characters never do). 1, 0, or -1.
int Reversed::reads_well(int read_in, const stt_image& inside, Inner& in)
{
    stt_score score{};
    if (vek_zn_check_ocr_lines(e_, param_, read_in, inside.data, page_->height, page_->width, page_->bytes_per_row,
                               in.lines, in.boxes, &score) < 0)
        return -1;
    log_.line("number of  chars = ", score.nb_chars, "iif_weight = ", score.weight);
    const bool favour = param_ && param_->context && param_->context->favour_images;
    const long n = score.nb_chars, s = score.nb_symbols;
    const bool good = !(favour && n <= FEW_CHARACTERS) &&
                      score.weight <= (n - s) * (favour ? COST_FAVOUR_IMAGES : COST) + SYMBOL_COST * s;
    log_.line(good ? "OCR score is good enough" : "OCR score is NOT good enough");
    return good ? 1 : 0;
}

int Reversed::examine(int z)
{
    int area = 0;
    const int dark = dark_zone(z, &area);
    if (dark <= 0)
        return dark;
    // The inside, analysed as reverse video with settings of its own.
    log_.line("performing analysis of the zone... ");
    const stt_segmset& page_settings = zn::settings(param_);
    stt_segmset own = page_settings;
    own.unset = int16_t(*orientation_);
    own.auto_alphabet = 0;
    const bool keep_auto = *orientation_ == 0 && page_settings.auto_orientation && zones_.count == 1;
    own.auto_orientation = keep_auto ? page_settings.auto_orientation : int16_t(0);
    std::string folder;
    if (page_settings.segmentation_debug && page_settings.debug_directory) {
        folder = (std::filesystem::path(page_settings.debug_directory) / ("zone_" + std::to_string(z))).string();
        own.debug_directory = folder.c_str();
    }
    stt_param inner_param{param_ ? param_->context : nullptr, &own, nullptr, param_ ? param_->tuning : 0};
    stt_image banded;
    stt_image* inside = banded_page(z, banded);
    Inner in;
    int skew = 0, found = 0, alphabet = 0;
    if (vek_zn_texts_zone(e_, &inner_param, 1, inside, inside, nullptr, z, zones_, sides_, in.zones, in.sides,
                          in.cells, in.squares, in.lines, in.boxes, &skew, &found, &alphabet) < 0)
        return zn::fail(e_, zn::CODE_TEXTS_ZONE);
    if (turn_back(e_, *orientation_, zones_, z, sides_, page_->height, page_->width) < 0)
        return zn::fail(e_, zn::CODE_ROTATE);
    *coordinate_ = 0;
    bool graphic = false;
    if (graphic_inside(*inside, in, &graphic) < 0)
        return -1;
    const bool refused = graphic && !mix_;
    long U = 0;
    if (!refused && inner_text_area(in, z, &U) < 0)
        return -1;
    log_.line("total area inside the zone = ", U, "(compared with ", area, ")");
    bool replace_it = area < 3 * U && !graphic;
    if (replace_it) {
        log_.line("area inside the zone is big enough ");
    } else if (U >= 1 && !page_settings.arabic && !refused) {
        const int good = reads_well(own.auto_orientation ? found : *orientation_, *inside, in);
        if (good < 0)
            return -1;
        replace_it = good == 1;
    }
    if (!replace_it)
        return 0;
    if (own.auto_orientation) {
        *orientation_ = found;
        *coordinate_ = 0;
    }
    return replace(z, in);
}

int Reversed::run()
{
    mix_ = zn::settings(param_).inverted_text == MIX_OF_TEXT_AND_GRAPHICS;
    if (mix_)
        log_.line("mix of inverted text and graphics is allowed");
    long budget = 4L * zones_.slots() + 16;
    for (int z = zones_.first; zones_.live(z) && budget-- > 0;) {
        const int next = zones_.next(z);
        if (zones_[z].type == ZONE_GRAPHIC && examine(z) < 0)
            return -1;
        z = next;
    }
    return 0;
}

} // namespace

std::pair<int, int> zn_dark_band(const uint8_t* bitmap, int bpl, const vek_rect& r)
{
    const int w = r.x1 - r.x0;
    if (!bitmap || w <= 0 || r.y1 <= r.y0)
        return {r.y0, r.y0};
    const auto dark = [&](int y) { return 2 * gr::count_black(bitmap + size_t(y) * bpl, r.x0, r.x1) >= w; };
    int y0 = r.y0, y1 = r.y1;
    while (y0 < y1 && !dark(y0))
        ++y0;
    while (y1 > y0 && !dark(y1 - 1))
        --y1;
    return {y0, y1};
}

void zn_darken_around_band(uint8_t* bitmap, int bpl, const vek_rect& r, int b0, int b1)
{
    const auto row = [&](int y) { return bitmap + size_t(y) * bpl; };
    for (int y = r.y0; y < r.y1; ++y)
        if (y < b0 || y >= b1)
            for (int x = r.x0; x < r.x1; ++x)
                gr::set_pixel(row(y), x);
    // The light that crossed the band's edge: a letter reaching past the bar is kept; the page
    // seen between the bar and the shapes beside it (as high as the band) and a notch of page
    // at the edge (under a third of the band high) are made dark too.
    const int w = r.x1 - r.x0, band = b1 - b0;
    if (w <= 0 || band <= 0)
        return;
    std::vector<uint8_t> seen(size_t(w) * band, 0);
    const auto light = [&](int x, int y) { return !gr::pixel(row(y), x); };
    std::vector<std::pair<int, int>> stack, region;
    for (int edge : {b0, b1 - 1})
        for (int sx = r.x0; sx < r.x1; ++sx) {
            if (!light(sx, edge) || seen[size_t(edge - b0) * w + (sx - r.x0)])
                continue;
            region.clear();
            stack.assign(1, {sx, edge});
            seen[size_t(edge - b0) * w + (sx - r.x0)] = 1;
            int top = edge, foot = edge;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                region.emplace_back(x, y);
                top = std::min(top, y), foot = std::max(foot, y);
                const std::pair<int, int> next[] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                for (const auto& [nx, ny] : next) {
                    if (nx < r.x0 || nx >= r.x1 || ny < b0 || ny >= b1)
                        continue;
                    uint8_t& s = seen[size_t(ny - b0) * w + (nx - r.x0)];
                    if (!s && light(nx, ny))
                        s = 1, stack.emplace_back(nx, ny);
                }
            }
            const int high = foot - top + 1;
            if (high >= band || 3 * high < band)
                for (const auto& [x, y] : region)
                    gr::set_pixel(row(y), x);
        }
}

int vek_zn_lines_boxes_copy(const VekError* e, int first, LineList& source_lines, BoxList& source_boxes, int owner,
                            int* out_first, LineList& lines, BoxList& boxes)
{
    *out_first = -1;
    int previous = -1;
    for (int l : zn_chain_lines(first, source_lines)) {
        const int n = lines.insert(-2);
        if (n < 0) {
            zn::no_memory(e, zn::CODE_NO_ELEMENT);
            return -1;
        }
        lines[n] = source_lines[l];
        line& L = lines[n];
        L.parent = owner, L.prev_in_parent = previous, L.next_in_parent = -1, L.first_box = L.last_box = -1;
        L.nb_items = source_lines[l].nb_items;
        if (previous == -1)
            *out_first = n;
        else
            lines[previous].next_in_parent = n;
        previous = n;
        int last = -1, guard = source_boxes.slots();
        for (int b = source_lines[l].first_box; source_boxes.live(b) && guard-- > 0; b = source_boxes[b].next_in_line) {
            const int c = boxes.insert(-2);
            if (c < 0) {
                zn::no_memory(e, zn::CODE_NO_ELEMENT);
                return zn::fail(e, zn::CODE_REVERSED_BOX);
            }
            boxes[c] = source_boxes[b];
            boxes[c].line = n, boxes[c].next_in_line = -1;
            if (last == -1)
                lines[n].first_box = c;
            else
                boxes[last].next_in_line = c;
            lines[n].last_box = c;
            last = c;
        }
    }
    return 0;
}

int vek_zn_reversed(const VekError* e, stt_param* param, int* orientation, int* coordinate_orientation,
                    stt_image* page, ZoneList& zones, SideList& sides, CellList& cells, SquareList& squares,
                    LineList& lines, BoxList& boxes)
{
    try {
        Reversed r(e, param, orientation, coordinate_orientation, page, zones, sides, cells, squares, lines, boxes);
        return r.run();
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
}
