// The page segmentation driver: the zones of a page, in reading order, are segmented into lines,
// read line by line, grouped into words, their barcodes read and their blobs passed through the
// classifier's reject rule. Pen-line and fixed-pitch pages are read as one zone.
#include "sg_segment.h"

#include "graphics.h"
#include "pen_lines.h"
#include "rule_lines.h"
#include "sg_base.h"
#include "sg_subengines.h"
#include "zn_blocks.h"
#include "zn_extract.h"
#include "zn_recognize.h"
#include "zn_records.h"
#include "zn_zones.h"
#include "zn_sides.h"
#include "zones.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int FILTER_PAGE_TAGS = 140;
constexpr int FLAG_BOX_LOG = 0x10, FLAG_ZONE_TAGS = 0x20;
constexpr int BEST_ACCURACY_RECURRENT = 2;
constexpr int PEN_LINE = 1;
constexpr int RAW_CONCATENATE = 2;
constexpr int SMALLEST_SIDE = 3;
constexpr int MAX_TABS = 32;
constexpr uint8_t DIRECTION_RTL = 2;
constexpr int CODE_RECOGNIZER = 1, CODE_WORDS = 2, CODE_UNEXPECTED_HEIGHT = 4, CODE_INTERVALS = 20, CODE_BARCODE = 164,
              CODE_UNDERLINE = 178, CODE_BLOCKS = 258, CODE_CLEAR = 338, CODE_SIDES = 339, CODE_ORDER = 341,
              CODE_ZONE_ADD = 342, CODE_SIDE_ADD = 343, CODE_AREA = 583;

VekLogger* logger(const VekError* e) { return e ? e->logger() : nullptr; }
bool page_tags(const VekError* e) { return logger(e) && logger(e)->severityFilter() <= FILTER_PAGE_TAGS; }
bool flag(const VekError* e, int f) { return logger(e) && (logger(e)->dumpFlags() & f); }
void tag(const VekError* e, const std::string& text)
{
    if (logger(e))
        logger(e)->logging(0, vek::SEV_DUMP, 0, 1, text);
}

std::string coordinate(int v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%04d", v);
    return b;
}

std::string rect_attributes(const vek_rect& r)
{
    return " X0=\"" + coordinate(r.x0) + "\" X1=\"" + coordinate(r.x1) + "\" Y0=\"" + coordinate(r.y0) + "\" Y1=\"" +
           coordinate(r.y1) + "\"";
}

int environment_accuracy(const stt_param* param);

stt_infos* environment_of(const stt_param* param) { return param && param->context ? param->context->environment : nullptr; }

// Chooses the zone's classifier and marks hand-print zones.
void select_classifier(stt_param* param, stt_zone& zone)
{
    stt_segocr* c = param ? param->context : nullptr;
    if (!c)
        return;
    if (zone.type_ocr == 0)
        c->classifier = c->classifier_again, c->text_type = c->text_type1;
    else
        c->classifier = c->classifier2, c->text_type = c->text_type2;
    zone.handprint = sg::handprint(c->text_type) ? 1 : 0;
}

int sort_sides(const VekError* e, ZoneList& zones, SideList& sides)
{
    for (int z : sg::members(zones))
        if (vek_zn_zone_sides_sort(e, z, &zones, &sides) < 0)
            return sg::fail(e, CODE_SIDES);
    return 0;
}

int total_height(const ZoneList& zones)
{
    int total = 0;
    for (int z : sg::members(zones))
        if (zones[z].type == ZONE_TEXT || zones[z].type == ZONE_TABLE)
            total += zones[z].rect.y1 - zones[z].rect.y0;
    return total;
}

struct Page {
    const VekError* e;
    stt_infos* env;
    stt_param* param;
    stt_imcolor* grey;
    stt_image* first;
    stt_image* second;
    const uint8_t* crop;
    ZoneList& zones;
    SideList& sides;
    CellList& cells;
    SquareList& squares;
    LineList& lines;
    BoxList& boxes;
    WordList& words;
    BlobList& blobs;
    BarcodeList& barcodes;
};

int report(stt_param* param) { return vek_advance(param->progress) < 0 ? 1 : 0; }

int read_barcodes(Page& p)
{
    const stt_segmset& s = sg::settings(p.param);
    for (int z : sg::members(p.zones)) {
        if (p.zones[z].type != ZONE_BARCODE)
            continue;
        if (vek_sg_bcode(p.e, s.barcode_directory, s.barcode_masks[0], s.barcode_masks[1], s.barcode_masks[2],
                         p.zones[z], p.sides, p.first->data, p.first->height, p.first->width, p.first->bytes_per_row,
                         p.first->resolution, p.barcodes, z) < 0)
            return sg::fail(p.e, CODE_BARCODE);
    }
    return 0;
}

int reject_all(Page& p)
{
    for (int z : sg::members(p.zones))
        for (int l : sg::lines_of_zone(p.zones[z], &p.cells, p.lines))
            for (int w : sg::line_words(p.words, p.lines[l].leftmost_word()))
                for (int b : sg::word_blobs(p.blobs, p.words[w].leftmost_blob))
                    if (vek_sg_blobs_reject_sol(p.e, p.param, p.blobs[b]) < 0)
                        return -1;
    return 0;
}

// The engine that reads the zones: the line context's, else the environment's (a recognition
// run's context carries none).
roviv_engine* recurrent_engine(const stt_param* param)
{
    const stt_segocr* c = param ? param->context : nullptr;
    if (c && c->roviv_engine)
        return static_cast<roviv_engine*>(c->roviv_engine);
    VekRecurrentPage page;
    const auto f = vek_stages().vek_get_recurrent_page;
    stt_infos* env = environment_of(param);
    return f && env && f(env, &page) == 0 ? page.engine : nullptr;
}

// The recurrent mode's zone walk.
int recurrent_zones(Page& p)
{
    p.lines.clear();
    // The zoning's lines are gone: no zone or cell keeps a count of them or a link to them, so
    // that a table is cut into lines again from its pixels instead of failing on lines that no
    // longer exist.
    for (int z : sg::members(p.zones)) {
        stt_zone& Z = p.zones[z];
        Z.nb_lines = 0;
        if (Z.type == ZONE_TEXT)
            Z.first_child = Z.first_child_read = -1;
    }
    for (int c : sg::members(p.cells)) {
        p.cells[c].first_line = p.cells[c].last_line = -1;
        p.cells[c].nb_lines = 0;
    }
    for (int z : sg::members(p.zones)) {
        stt_zone& Z = p.zones[z];
        if (Z.type == ZONE_TEXT) {
            std::vector<uint8_t> bits;
            int h = 0, bpl = 0;
            if (vek_sg_extract_zone(p.e, 0, Z, p.sides, p.first->data, p.first->height, p.first->bytes_per_row, bits,
                                    &h, &bpl) < 0)
                return -1;
            if (h != Z.rect.y1 - Z.rect.y0) {
                if (p.e)
                    p.e->logging(sg::OWNER, sg::SEVERITY, CODE_UNEXPECTED_HEIGHT,
                                 "Unexpected height while extracting zone image");
                return -1;
            }
            const int r = vek_sg_roviv_zone(p.param, p.e, p.first, bits.data(), h, 8 * bpl, bpl, Z.rect.x0 / 8 * 8,
                                            Z.rect.y0, z, p.zones, p.lines, p.words, p.blobs, recurrent_engine(p.param));
            if (r != 0)
                return r;
            continue;
        }
        const bool tags = flag(p.e, FLAG_ZONE_TAGS);
        if (tags && logger(p.e)) {
            logger(p.e)->stream() << "<LOG_SG_OCR_ZONE ID=\"" << z << "\" Type=\"" << Z.type << "\""
                                  << rect_attributes(Z.rect) << ">\n";
            logger(p.e)->flushSS(0, vek::SEV_DUMP, 0);
        }
        int r = vek_sg_ocr_zone_segment(p.e, p.param, p.first, p.second, z, p.zones, p.sides, p.cells, p.squares,
                                        p.lines, p.boxes);
        // A table's cells are cut into lines by the classic segmentation, which knows their rules;
        // the recurrent engine then reads each line, as this road has no decision to give the
        // classic recognition's characters their text.
        if (r == 0 && Z.type == ZONE_TABLE && Z.nb_lines > 0) {
            r = vek_sg_roviv_cells(p.param, p.e, p.first, z, p.zones, p.cells, p.lines, p.words, p.blobs,
                                   recurrent_engine(p.param));
            if (r != 0)
                return r;
            vek_sg_zone_remove_empty_lines(Z, p.cells, p.lines);
            if (vek_sg_linei(p.param, Z, p.cells, p.lines) < 0)
                return sg::fail(p.e, CODE_INTERVALS);
            // The cells' reading order, which the classic road sets with the result links.
            if (vek_sg_table_order(p.e, Z, p.cells) < 0)
                return -1;
        }
        if (tags)
            tag(p.e, "</LOG_SG_OCR_ZONE>\n");
        if (r != 0)
            return r;
    }
    return 0;
}

int classic_zones(Page& p)
{
    for (int z : sg::members(p.zones)) {
        const int r = vek_sg_ocr_zone_segment(p.e, p.param, p.first, p.second, z, p.zones, p.sides, p.cells,
                                              p.squares, p.lines, p.boxes);
        if (r != 0)
            return r;
    }
    if (vek_sg_analyze_dropcaps_all_zones(p.e, p.param, p.first->data, p.crop, p.first->bytes_per_row, p.zones,
                                          p.lines, p.boxes) < 0)
        return -1;
    std::vector<stt_score> scores;
    const int r = vek_recognize_all_zones(p.e, p.param, p.first->data, p.crop, p.first->bytes_per_row, p.zones,
                                          p.cells, p.lines, p.boxes, p.blobs, scores);
    if (r < 0)
        return sg::fail(p.e, CODE_RECOGNIZER);
    if (r != 0)
        return r;
    for (int z : sg::members(p.zones))
        if (p.zones[z].nb_lines > 0 &&
            vek_sg_ocr_zone_words(p.e, p.param, z, p.zones, p.cells, p.lines, p.words, p.blobs) < 0)
            return -1;
    return 0;
}

int page_mode(Page& p)
{
    if (report(p.param))
        return 1;
    if (p.zones.count == 0)
        return 0;
    if (vek_zn_zones_sort_order(p.e, p.zones) < 0)
        return sg::fail(p.e, CODE_ORDER);
    p.param->progress->total = total_height(p.zones);
    if (report(p.param))
        return 1;
    if (sg::settings(p.param).right_to_left)
        for (int z : sg::members(p.zones))
            p.zones[z].text_direction = DIRECTION_RTL;
    if (sort_sides(p.e, p.zones, p.sides) < 0)
        return -1;
    // The zone road reads the zones with the line model here, unless the stage table holds its
    // choice: then the classic engine reads them first, and after the decision the choice keeps
    // a classic line wherever the model's reading of it is less probable.
    const bool recurrent =
        environment_accuracy(p.param) == BEST_ACCURACY_RECURRENT && !vek_stages().vek_roviv_zones;
    const int r = recurrent ? recurrent_zones(p) : classic_zones(p);
    if (r != 0)
        return r;
    if (read_barcodes(p) < 0)
        return -1;
    if (flag(p.e, FLAG_BOX_LOG))
        vek_sg_log_bbox(p.param, p.e, p.first->data, p.first->bytes_per_row, &p.zones, &p.cells, &p.lines, &p.words,
                        &p.blobs);
    if (!recurrent && reject_all(p) < 0)
        return -1;
    if (page_tags(p.e))
        tag(p.e, "</SG_OCR>\n");
    return 0;
}

// One text zone over the whole page (pen-line and fixed-pitch pages).
int one_zone(Page& p, int* zone)
{
    if (report(p.param))
        return 1;
    if (vek_zn_sides_clear_all(&p.zones, &p.sides, &p.cells, &p.squares, &p.lines, &p.boxes) < 0)
        return sg::fail(p.e, CODE_CLEAR);
    if (vek_zn_zone_add(p.e, &p.zones, ZONE_TEXT, 0, zone) < 0)
        return sg::fail(p.e, CODE_ZONE_ADD);
    if (vek_zn_sides_add_one(&p.zones, &p.sides, *zone, 0, 0, p.first->width) < 0 ||
        vek_zn_sides_add_one(&p.zones, &p.sides, *zone, p.first->height, 0, p.first->width) < 0)
        return sg::fail(p.e, CODE_SIDE_ADD);
    stt_zone& Z = p.zones[*zone];
    Z.first_child = -1, Z.nb_lines = 0;
    if (sg::settings(p.param).right_to_left)
        Z.text_direction = DIRECTION_RTL;
    p.param->progress->total = Z.rect.y1 - Z.rect.y0;
    if (report(p.param))
        return 1;
    return sort_sides(p.e, p.zones, p.sides);
}

void invert(uint8_t* bits, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        bits[i] = uint8_t(~bits[i]);
}

int pen_line_mode(Page& p, int z)
{
    stt_image& page = *p.first;
    const size_t size = size_t(page.height) * page.bytes_per_row;
    int area = 0, black = 0, framed = 0;
    if (vek_gr_area_black(sg::mut(p.e), page.data, page.bytes_per_row, page.height, &p.zones[z], p.sides, &area, &black,
                          &framed) < 0)
        return sg::fail(p.e, CODE_AREA);
    const bool inverted = 2L * black > long(page.width) * page.height;
    std::vector<uint8_t> saved, mask;
    try {
        saved.assign(page.data, page.data + size);
        mask.assign(size, 0xFF);
    } catch (const std::bad_alloc&) {
        return sg::no_memory(p.e);
    }
    if (inverted && size) {
        invert(page.data, size);
        invert(p.second->data, size);
    }
    const int r = sg::resolution(p.param);
    BarlineList rules;
    if (remove_line_v(sg::mut(p.e), page.data, page.height, page.width, page.bytes_per_row, r * 48 / 300, r / 150,
                      r / 300, r * 16 / 300, page.height - 1, rules) < 0)
        return sg::no_memory(p.e);
    int count = 0;
    unsigned short tabs[MAX_TABS] = {};
    li_tabs_v(rules, MAX_TABS, &count, tabs);
    if (vek_pencline(page.data, page.height, page.width, page.bytes_per_row, r, mask.data()) < 0)
        return -1;
    for (size_t i = 0; i < size; ++i) {
        page.data[i] &= mask[i];
        p.second->data[i] &= page.data[i];
    }
    if (inverted && size) {
        invert(page.data, size);
        invert(p.second->data, size);
    }
    const stt_segmset& s = sg::settings(p.param);
    BoxList own;
    int status = vek_zn_blocks_oneline(p.e, p.param, inverted, &page, p.second, &p.zones[z], p.sides, p.lines, own);
    if (status != 0)
        return status;
    if (!s.asian && !s.arabic && !p.zones[z].handprint &&
        vek_sg_add_underline(p.e, p.param, page.data, page.bytes_per_row, &p.zones[z], p.cells, p.lines, p.boxes) < 0)
        return sg::fail(p.e, CODE_UNDERLINE);
    status = vek_recognize_zone(p.e, p.param, page.data, p.second->data, mask.data(), page.bytes_per_row,
                                std::min(page.height, p.second->height), p.zones[z], p.sides, p.cells, p.lines, own,
                                p.blobs);
    std::memcpy(page.data, saved.data(), size);
    if (status < 0)
        return sg::fail(p.e, CODE_RECOGNIZER);
    if (status != 0)
        return status;
    if (vek_sg_words(p.e, p.param, p.zones[z], p.cells, p.lines, p.words, p.blobs) < 0)
        return sg::fail(p.e, CODE_WORDS);
    std::vector<uint16_t> positions(tabs, tabs + std::clamp(count, 0, MAX_TABS));
    vek_sg_blobs_pentabs(p.blobs, int(positions.size()), positions.data());
    return 0;
}

int fixed_pitch_mode(Page& p, int z)
{
    if (!p.grey || !p.grey->grey_present || !p.grey->data)
        return -1;
    const auto read = vek_stages().vek_zuk_chars;
    if (!read || read(p.e, p.param, p.grey->data, p.grey->height, p.grey->width, p.grey->bytes_per_row, &p.zones[z],
                      &p.cells, &p.lines, &p.blobs) < 0)
        return -1;
    p.param->context->spacing_mode = 0;
    p.param->context->spacing = 0;
    if (vek_sg_words(p.e, p.param, p.zones[z], p.cells, p.lines, p.words, p.blobs) < 0)
        return sg::fail(p.e, CODE_WORDS);
    return 0;
}

} // namespace

int vek_sg_ocr(const VekError* e, stt_infos* env, stt_param* param, stt_imcolor* grey, stt_image* first,
               stt_image* second, const uint8_t* crop, ZoneList* zones, SideList* sides, CellList* cells,
               SquareList* squares, LineList* lines, BoxList* boxes, WordList* words, BlobList* blobs,
               BarcodeList* barcodes)
{
    if (page_tags(e) && logger(e)) {
        logger(e)->stream() << "<SG_OCR Descrption=\"Logging SG_OCR() result\">\n";
        logger(e)->flushSS(0, vek::SEV_DUMP, 0);
    }
    if (!param || !param->progress || !param->context)
        return -1;
    if (!first || !second || !first->data || !second->data || !zones || !sides || !cells || !squares || !lines ||
        !boxes || !words || !blobs || !barcodes)
        return -1;
    *param->progress = stt_advance{param->progress->callback, param->progress->context, 1, 0, 0};
    Page p{e, env, param, grey, first, second, crop, *zones, *sides, *cells, *squares, *lines, *boxes, *words, *blobs,
           *barcodes};
    try {
        const int mode = param->context->pen_mode;
        if (mode == 0)
            return page_mode(p);
        int z = -1;
        const int r = one_zone(p, &z);
        if (r != 0)
            return r;
        return mode == PEN_LINE ? pen_line_mode(p, z) : fixed_pitch_mode(p, z);
    } catch (const std::bad_alloc&) {
        return sg::no_memory(e);
    }
}

namespace {
int environment_accuracy(const stt_param* param)
{
    const auto f = vek_stages().vek_get_best_accuracy;
    stt_infos* env = environment_of(param);
    return f && env ? f(env) : 0;
}
} // namespace

int vek_sg_ocr_zone_segment(const VekError* e, stt_param* param, stt_image* first, stt_image* second, int z,
                            ZoneList& zones, SideList& sides, CellList& cells, SquareList& squares, LineList& lines,
                            BoxList& boxes)
{
    if (!zones.live(z))
        return -1;
    stt_zone& Z = zones[z];
    std::fill(std::begin(Z.format_values), std::end(Z.format_values), int16_t(0));
    if (Z.type != ZONE_TEXT && Z.type != ZONE_TABLE) {
        Z.nb_lines = 0;
        return 0;
    }
    if (Z.nb_lines == 0) {
        if (Z.rect.x1 - Z.rect.x0 < SMALLEST_SIDE || Z.rect.y1 - Z.rect.y0 < SMALLEST_SIDE)
            return 0;
        const int inverted = vek_zn_is_zone_inverted(e, param, first, &Z, sides);
        if (inverted < 0)
            return sg::fail(e, CODE_AREA);
        const int r = vek_zn_blocks_one(e, param, inverted, first, second, z, &Z, sides, cells, squares, lines, boxes);
        if (r < 0)
            return sg::fail(e, CODE_BLOCKS);
        if (r != 0)
            return r;
    }
    const MarkInk ink { first->data, first->bytes_per_row, first->height };
    vek_sg_zone_cut_joined_marks(Z, cells, lines, boxes, ink);
    vek_sg_zone_join_mark_lines(Z, cells, lines, boxes);
    vek_sg_zone_hand_down_marks(Z, cells, lines, boxes, ink);
    vek_sg_zone_drop_speck_lines(Z, cells, lines, boxes);
    vek_sg_line_drop_end_dots(Z, cells, lines, boxes);
    select_classifier(param, Z);
    if (vek_sg_zone_speckle(e, first->data, second->data, first->bytes_per_row,
                            std::min(first->height, second->height), Z, sides) < 0)
        return -1;
    const stt_segmset& s = sg::settings(param);
    if (!s.asian && !s.arabic && !Z.handprint &&
        vek_sg_add_underline(e, param, first->data, first->bytes_per_row, &Z, cells, lines, boxes) < 0)
        return sg::fail(e, CODE_UNDERLINE);
    return 0;
}

int vek_sg_ocr_zone_words(const VekError* e, stt_param* param, int z, ZoneList& zones, CellList& cells, LineList& lines,
                          WordList& words, BlobList& blobs)
{
    if (!zones.live(z))
        return -1;
    stt_zone& Z = zones[z];
    if (Z.nb_lines == 0)
        return 0;
    vek_sg_zone_remove_empty_lines(Z, cells, lines);
    if (vek_sg_words(e, param, Z, cells, lines, words, blobs) < 0)
        return sg::fail(e, CODE_WORDS);
    if (sg::settings(param).raw_segmentation == RAW_CONCATENATE && Z.type == ZONE_TEXT)
        vek_sg_concatenate_lines(param, Z, lines, words);
    if (vek_sg_linei(param, Z, cells, lines) < 0)
        return sg::fail(e, CODE_INTERVALS);
    return 0;
}

uint8_t* vek_resize_vec_uchar(std::vector<uint8_t>& v, int n)
{
    if (n < 0)
        return nullptr;
    try {
        if (size_t(n) > v.capacity())
            v.reserve(std::max(2 * v.capacity(), size_t(n)));
        v.resize(size_t(n), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return v.data();
}

int vek_sg_extract_zone(const VekError* e, int invert, stt_zone& zone, SideList& sides, const uint8_t* page, int height,
                        int bpl, std::vector<uint8_t>& out, int* rows, int* outBpl)
{
    return vek_zn_extract_zone(e, invert, zone, sides, page, height, bpl, out, rows, outBpl);
}

void vek_sg_log_objects(stt_param* param, const VekError* e, const uint8_t* bitmap, int bpl, ZoneList* zones,
                        CellList* cells, LineList* lines, WordList* words, BlobList* blobs)
{
    if (flag(e, FLAG_BOX_LOG))
        vek_sg_log_bbox(param, e, bitmap, bpl, zones, cells, lines, words, blobs);
}

void vek_sg_log_bbox(stt_param*, const VekError* e, const uint8_t* bitmap, int bpl, ZoneList* zones, CellList* cells,
                     LineList* lines, WordList* words, BlobList* blobs)
{
    VekLogger* log = logger(e);
    if (!log || !zones || !lines || !words || !blobs)
        return;
    std::ostringstream& s = log->stream();
    s << "<SG_LOG_BBOX Description=\"Logging vek_sg_log_bbbox()\">\n";
    auto write_line = [&](int l) {
        s << "<LINE ID=\"" << l << "\"" << rect_attributes((*lines)[l].rect) << ">\n";
        for (int w : sg::line_words(*words, (*lines)[l].leftmost_word())) {
            s << "<Word ID=\"" << w << "\"" << rect_attributes((*words)[w].rect) << ">\n";
            for (int b : sg::word_blobs(*blobs, (*words)[w].leftmost_blob)) {
                const sblob& B = (*blobs)[b];
                s << "<BLOB ID=\"" << b << "\"" << rect_attributes(B.rect) << "\n key_pro=\"" << B.shape
                  << "\" alt=\"" << int16_t(B.alt()) << "\" from_rnn=\"" << unsigned(uint8_t(B.font))
                  << "\" from_separ=\"" << unsigned(B.separated) << "\">";
                log->logUnicode(reinterpret_cast<const char16_t*>(B.alternatives));
                s << "</BLOB>\n";
                if (bitmap)
                    log->printBitmap(bitmap, B.rect.x0, B.rect.x1, B.rect.y0, B.rect.y1, bpl);
            }
            s << "</WORD>\n";
        }
        s << "</LINE>\n";
    };
    for (int z : sg::members(*zones)) {
        const stt_zone& Z = (*zones)[z];
        s << "<ZONE ID=\"" << z << "\" Type=\"" << Z.type << "\"" << rect_attributes(Z.rect) << ">\n";
        if (Z.type == ZONE_TEXT) {
            for (int l : sg::zone_lines(*lines, Z.first_child))
                write_line(l);
        } else if (Z.type == ZONE_TABLE && cells) {
            for (int c : sg::chain(*cells, Z.first_child, [](const cell& k) { return k.right_in_zone; })) {
                s << "<CELL ID=\"" << c << "\"" << rect_attributes((*cells)[c].rect) << ">\n";
                for (int l : sg::zone_lines(*lines, (*cells)[c].first_line))
                    write_line(l);
                s << "</CELL>\n";
            }
        }
        s << "</ZONE>\n";
    }
    s << "</SG_LOG_BBOX>\n";
    log->flushSS(0, vek::SEV_DUMP, 0);
}
