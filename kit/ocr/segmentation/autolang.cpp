// Language auto-detection: the page's lines are copied into one collecting zone (table cells of
// the first row and column into another run), read a square-root share at a time by partial
// recognition, and their text handed to the detector after every pass.
#include "sg_language.h"

#include "sg_base.h"
#include "sg_segment.h"
#include "sg_subengines.h"
#include "zn_blocks.h"
#include "zn_recognize.h"
#include "zn_sides.h"
#include "zn_zones.h"
#include "zn_sides.h"
#include "base/Utf8.h"

#include <cmath>

namespace {

constexpr int ALPHABET_CHINESE = 6, ALPHABET_ARABIC = 9;
constexpr size_t MIN_TEXT = 150, MIN_TEXT_CHINESE = 50, MIN_TEXT_ARABIC = 600;
constexpr uint8_t READ = 1, STORED = 2;
constexpr uint8_t VERTICAL = 1, RTL = 2;
constexpr uint16_t VERTICAL_STROKE = 1, UNREADABLE = 31;
constexpr uint16_t CHARSET_LIMIT = 10144;
constexpr int FILTER_LOG = 140;
constexpr int CODE_PARTIAL = 0x0001, CODE_INVERTED = 0x0247, CODE_BLOCKS = 0x0102;
constexpr std::pair<uint16_t, uint16_t> ALT2UNICODE[] = {{3, 0x0432},      {4, 0x0433},      {5, 0x0434},
                                                         {6, 0x0438},      {7, 0x0439},      {8, 0x043F},
                                                         {9, 0x0442},      {11, 0x006A},     {0x03D0, 0x03B2},
                                                         {0x03D5, 0x03C6}, {0x03F8, 0x03B7}, {0x03F9, 0x03AE},
                                                         {0x03FA, 0x03C7}};
static_assert(std::size(ALT2UNICODE) == 13);

int alphabet_of(const stt_param* p) { return p && p->context ? p->context->alphabet : 0; }

size_t minimum_text(int alphabet)
{
    return alphabet == ALPHABET_CHINESE ? MIN_TEXT_CHINESE : alphabet == ALPHABET_ARABIC ? MIN_TEXT_ARABIC : MIN_TEXT;
}

bool in_charset(const uint8_t* charset, uint16_t c) { return c < CHARSET_LIMIT && charset && charset[c]; }

bool strong(uint16_t c)
{
    if (c == VERTICAL_STROKE)
        return true;
    const uint16_t s[2] = {c, 0};
    const auto cap = vek_stages().vek_nn_is_capital;
    return cap ? cap(s) != 0 : (c >= 'A' && c <= 'Z');
}

struct Lists {
    ZoneList first, second;
    LineList lines;
    BlobList blobs;
    int collector = -1;
};

int append_copy(const VekError* e, Lists& L, ZoneList& zones, int z, const line& source)
{
    const int l = L.lines.insert(-2);
    if (l < 0)
        return sg::no_memory(e, sg::CODE_NO_ELEMENT);
    line& C = L.lines[l];
    C = source;
    C.done = 0;
    C.prev_in_parent = C.next_in_parent = -1;
    stt_zone& Z = zones[z];
    int last = -1;
    for (int k : sg::zone_lines(L.lines, Z.first_child))
        last = k;
    if (last < 0)
        Z.first_child = l;
    else
        L.lines[last].next_in_parent = l, C.prev_in_parent = last;
    ++Z.nb_lines;
    return 0;
}

int new_zone(const VekError* e, ZoneList& zones)
{
    const int z = zones.insert(-2);
    if (z < 0)
        return sg::no_memory(e, sg::CODE_NO_ELEMENT);
    zones[z] = stt_zone{};
    zones[z].first_child = -1;
    return z;
}

int collect(const VekError* e, const stt_param* param, ZoneList& zones, CellList& cells, LineList& lines, Lists& L)
{
    const int alphabet = alphabet_of(param);
    for (int z : sg::members(zones)) {
        const stt_zone& Z = zones[z];
        if (Z.nb_lines == 0 || (Z.type != ZONE_TEXT && Z.type != ZONE_TABLE))
            continue;
        if (Z.type == ZONE_TEXT) {
            L.first[L.collector].text_direction = alphabet == ALPHABET_CHINESE && Z.text_direction == VERTICAL ? VERTICAL
                                                  : alphabet == ALPHABET_ARABIC                                ? RTL
                                                                                                               : 0;
            for (int l : sg::zone_lines(lines, Z.first_child))
                if (append_copy(e, L, L.first, L.collector, lines[l]) < 0)
                    return -1;
            continue;
        }
        if (alphabet == ALPHABET_CHINESE && Z.text_direction == VERTICAL)
            continue;
        const int A = new_zone(e, L.first), B = new_zone(e, L.second);
        if (A < 0 || B < 0)
            return -1;
        bool F1 = true, F2 = true, any = false;
        int16_t previous_x0 = 0;
        for (int c : sg::chain(cells, Z.first_child, [](const cell& k) { return k.right_in_zone; })) {
            if (!lines.live(cells[c].first_line))
                continue;
            if (any) {
                if (cells[c].rect.x0 > previous_x0)
                    F1 = false;
                else if (cells[c].rect.x0 < previous_x0)
                    F1 = true, F2 = false;
            }
            any = true, previous_x0 = cells[c].rect.x0;
            for (int l : sg::zone_lines(lines, cells[c].first_line))
                if (append_copy(e, L, F1 || F2 ? L.first : L.second, F1 || F2 ? A : B, lines[l]) < 0)
                    return -1;
        }
        if (L.second[B].nb_lines == 0)
            L.second.remove(B);
    }
    return 0;
}

struct Run {
    const VekError* e;
    stt_param* param;
    SideList& sides;
    CellList& cells;
    BoxList& boxes;
    stt_image* first;
    stt_image* second;
};

int run_zones(Run& r, ZoneList& zones, Lists& L, std::string& text, AutoLangResult& result)
{
    const int alphabet = alphabet_of(r.param);
    AutoLangResult local;
    int D = 0;
    const size_t S = minimum_text(alphabet);
    for (int pass = 0; pass <= L.lines.slots() + 1; ++pass) {
        if (D != 0 && text.size() >= S)
            return result.language1;
        const size_t before = text.size();
        for (int z : sg::members(zones)) {
            stt_zone& Z = zones[z];
            if (Z.nb_lines < 1)
                continue;
            const int k = int(std::sqrt(double(Z.nb_lines)));
            if (alphabet == ALPHABET_CHINESE && Z.text_direction == VERTICAL) {
                if (r.e)
                    r.e->logging(sg::OWNER, sg::SEVERITY, CODE_PARTIAL, SG_ASIAN_MISSING);
                return -1;
            }
            if (vek_recognize_zone_for_autolang_with_partial_ocr(r.e, r.param, r.first->data, r.second->data,
                                                                 r.first->bytes_per_row, Z, r.sides, r.cells, L.lines,
                                                                 r.boxes, L.blobs, k) < 0)
                return sg::fail(r.e, CODE_PARTIAL);
            if (vek_sg_autolang_store_lines(r.e, L.lines, L.blobs, r.param, text) < 0)
                return -1;
        }
        if (text.size() == before)
            return result.language1;
        D = vek_cld2_detect(r.e, alphabet, local, text);
        if (D < 0)
            return -1;
        if (local.language1 != 0)
            result = local;
    }
    return result.language1;
}

} // namespace

void sg_append_utf8(uint16_t c, std::string& text) { common::append_utf8(c, text); }

int vek_sg_autolang_read_blob_for_chinese_ambiguity(const VekError*, const sblob& blob, const uint8_t* charset,
                                                    std::string& text)
{
    for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && blob.alternatives[i]; ++i)
        if (!in_charset(charset, blob.alternatives[i]))
            sg_append_utf8(blob.alternatives[i], text);
    return 0;
}

int vek_sg_autolang_read_blob_with_simple_decision(const VekError*, const sblob& blob, const sblob* previous,
                                                   const sblob* next, const uint8_t* charset, std::string& text)
{
    const int n = sg::text_length(blob.alternatives);
    for (int i = 0; i < n; ++i) {
        const uint16_t c = blob.alternatives[i];
        if (c == VERTICAL_STROKE && in_charset(charset, 'l') && in_charset(charset, 'I')) {
            const int lp = previous ? sg::text_length(previous->alternatives) : 0;
            const bool has_before = i > 0 || lp > 0;
            const uint16_t before = i > 0 ? blob.alternatives[i - 1] : lp ? previous->alternatives[lp - 1] : 0;
            const bool has_after = i + 1 < n || (next && next->alternatives[0]);
            const uint16_t after = i + 1 < n ? blob.alternatives[i + 1] : next ? next->alternatives[0] : 0;
            const bool sb = has_before && strong(before), sa = has_after && strong(after);
            bool capital;
            if (!has_after && !next)
                capital = sb;
            else if (sb && sa)
                capital = true;
            else if (sb)
                capital = !next;
            else if (sa)
                capital = !previous;
            else
                capital = false;
            text += capital ? 'I' : 'l';
            continue;
        }
        if (c == UNREADABLE) {
            text += "~0";
            continue;
        }
        if (c == '1' && in_charset(charset, 'l')) {
            text += 'l';
            continue;
        }
        if (c == '6' && in_charset(charset, 0x0431)) {
            sg_append_utf8(0x0431, text);
            continue;
        }
        uint16_t out = c;
        for (const auto& [from, to] : ALT2UNICODE)
            if (from == c && to)
                out = to;
        sg_append_utf8(out, text);
    }
    return 0;
}

int vek_sg_autolang_store_lines(const VekError* e, LineList& lines, BlobList& blobs, stt_param* param,
                                std::string& text)
{
    const stt_segocr* c = param ? param->context : nullptr;
    const int alphabet = alphabet_of(param);
    for (int l : sg::members(lines)) {
        if (lines[l].done != READ)
            continue;
        text += '\n';
        int T = 0;
        if (alphabet != ALPHABET_CHINESE && blobs.live(lines[l].first_box)) {
            const int mode = c ? c->spacing_mode : 1;
            int pitch = c ? c->spacing : 0;
            bool fixed = false;
            if (mode == 0) {
                fixed = true;
                if (!pitch)
                    pitch = lines[l].pitch;
                if (!pitch && vek_sg_find_pitch(e, param, lines, l, blobs, &pitch) < 0)
                    return -1;
            } else if (mode == 2) {
                if (lines[l].pitch) {
                    fixed = true, pitch = lines[l].pitch;
                } else {
                    const int r = vek_sg_find_pitch(e, param, lines, l, blobs, &pitch);
                    if (r < 0)
                        return -1;
                    fixed = r == 0;
                }
            }
            T = fixed ? 3 * pitch / 4 : vek_sg_find_break(sg::resolution(param), lines, l, blobs);
        }
        const std::vector<int> chain = sg::chain(blobs, lines[l].first_box, [](const sblob& b) { return b.next_in_line; });
        for (size_t i = 0; i < chain.size(); ++i) {
            const sblob& B = blobs[chain[i]];
            if (alphabet == ALPHABET_CHINESE) {
                vek_sg_autolang_read_blob_for_chinese_ambiguity(e, B, c ? c->allowed : nullptr, text);
                continue;
            }
            if (B.spacing[0] > T)
                text += ' ';
            vek_sg_autolang_read_blob_with_simple_decision(e, B, i ? &blobs[chain[i - 1]] : nullptr,
                                                           i + 1 < chain.size() ? &blobs[chain[i + 1]] : nullptr,
                                                           c ? c->allowed : nullptr, text);
        }
        lines[l].done = STORED;
    }
    return 0;
}

int vek_sg_autolang(const VekError* e, stt_param* param, ZoneList* zones, SideList* sides, CellList* cells,
                    LineList* lines, BoxList* boxes, AutoLangResult& result, stt_image* first, stt_image* second)
{
    const bool log = e && e->logger() && e->logger()->severityFilter() <= FILTER_LOG;
    if (log)
        e->logger()->logging(0, vek::SEV_DUMP, 0, 1, "<SG_AUTOLANG Descrption=\"Logging SG_AUTOLANG() result\">\n");
    if (!zones || !sides || !cells || !lines || !boxes || !first || !second)
        return -1;
    try {
        Lists L;
        L.collector = new_zone(e, L.first);
        if (L.collector < 0 || collect(e, param, *zones, *cells, *lines, L) < 0)
            return -1;
        std::string text;
        Run run{e, param, *sides, *cells, *boxes, first, second};
        int answer = run_zones(run, L.first, L, text, result);
        if (answer == 0)
            answer = run_zones(run, L.second, L, text, result);
        if (answer < 0)
            return -1;
        if (log)
            e->logger()->logging(0, vek::SEV_DUMP, 0, 1, "</SG_AUTOLANG>\n");
        return answer;
    } catch (const std::bad_alloc&) {
        return sg::no_memory(e, sg::CODE_NO_ELEMENT);
    }
}

int vek_sg_autolang_pageDecomposition(const VekError* e, stt_param* param, ZoneList* zones, SideList* sides,
                                      CellList* cells, LineList* lines, BoxList* boxes, SquareList* squares,
                                      AutoLangResult& result, stt_image* first, stt_image* second)
{
    if (!zones || !sides || !cells || !lines || !boxes || !squares || !first || !second)
        return -1;
    if (e)
        e->logging(vek::OWNER_API, vek::SEV_INFO, 0, "Autolang do page decomposition.");
    for (int z : sg::members(*zones)) {
        stt_zone& Z = (*zones)[z];
        if (vek_zn_zone_sides_sort(e, z, zones, sides) < 0)
            return -1;
        if ((Z.type != ZONE_TEXT && Z.type != ZONE_TABLE) || Z.rect.x1 - Z.rect.x0 <= 2 || Z.rect.y1 - Z.rect.y0 <= 2)
            continue;
        stt_segocr* c = param ? param->context : nullptr;
        if (c) {
            if (Z.type_ocr == 0)
                c->classifier = c->classifier_again, c->text_type = c->text_type1;
            else
                c->classifier = c->classifier2, c->text_type = c->text_type2;
            Z.handprint = sg::handprint(c->text_type) ? 1 : 0;
        }
        const int inverted = vek_zn_is_zone_inverted(e, param, first, &Z, *sides);
        if (inverted < 0)
            return sg::fail(e, CODE_INVERTED);
        if (vek_zn_blocks_one(e, param, inverted, first, second, z, &Z, *sides, *cells, *squares, *lines, *boxes) < 0)
            return sg::fail(e, CODE_BLOCKS);
    }
    return vek_sg_autolang(e, param, zones, sides, cells, lines, boxes, result, first, second) < 0 ? -1 : 0;
}
