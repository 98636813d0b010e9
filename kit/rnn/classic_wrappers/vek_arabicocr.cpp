// An Arabic zone's recurrent reading turned into the classic engine's zone, line, word and blob
// lists. Each element is refused unless its box lies inside its parent's, so a reading that
// does not fit the zone it was cut from stops at the first element that sticks out.
#include "vek_rnnocr.h"

#include "text/AllFontMetrics.h"
#include "text/FontMetrics.h"
#include "vek_logger.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int OWNER_ARABIC = 0x1AD0;
constexpr int OWNER_LISTS = 0x1AA0;
constexpr int SEVERITY_ERROR = 192;
constexpr int CODE_NO_ELEMENT = 34;
constexpr int CODE_LINE = 0x15;
constexpr int CODE_WORD = 0x16;
constexpr int CODE_BLOB = 0x18;
constexpr int TEXT_ROOM = 32;
constexpr int LEFT_TO_RIGHT = 2;
constexpr uint8_t CLASSIC_RIGHT_TO_LEFT = 2;
// Bounds every walk over a result, so that a holder whose chains do not end cannot hang the zone.
constexpr long WALK_LIMIT = 1L << 22;

bool fits(int left, int right, int top, int bottom, const vek_rect& parent)
{
    return left < right && top < bottom && left >= parent.x0 && right <= parent.x1 && top >= parent.y0 &&
           bottom <= parent.y1;
}

int16_t s16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

int no_memory(const VekError* error)
{
    if (error)
        error->logging(OWNER_LISTS, SEVERITY_ERROR, CODE_NO_ELEMENT, "Cannot allocate memory.");
    return -1;
}

int refused(const VekError* error, int code)
{
    errorpath(error, OWNER_ARABIC, SEVERITY_ERROR, code);
    return -1;
}

} // namespace

int vek_sg_arab_add_line(const VekError* error, LineList& lines, ZoneList& zones, int zone, int left, int right,
    int top, int bottom, int, int)
{
    if (!zones.live(zone) || !fits(left, right, top, bottom, zones[zone].rect))
        return -1;
    const int l = lines.insert(-2);
    if (l < 0)
        return no_memory(error);
    stt_zone& Z = zones[zone];
    lines[l] = line{};
    line& L = lines[l];
    L.rect = { s16(left), s16(right), s16(top), s16(bottom) };
    L.parent = zone;
    int last = -1;
    for (int k = Z.first_child, guard = lines.slots(); lines.live(k) && guard-- > 0; k = lines[k].next_in_parent)
        last = k;
    if (last == -1)
        Z.first_child = Z.first_child_read = l;
    else
        lines[last].next_in_parent = l, L.prev_in_parent = last;
    ++Z.nb_lines;
    return l;
}

int vek_sg_arab_add_word(const VekError* error, WordList& words, LineList& lines, int line_index, int left, int right,
    int top, int bottom, int, int)
{
    if (!lines.live(line_index) || !fits(left, right, top, bottom, lines[line_index].rect))
        return -1;
    const int w = words.insert(-2);
    if (w < 0)
        return no_memory(error);
    line& L = lines[line_index];
    words[w] = word{};
    word& W = words[w];
    W.rect = { s16(left), s16(right), s16(top), s16(bottom) };
    W.line = line_index;
    const int last = words.live(L.rightmost_word()) ? L.rightmost_word() : -1;
    if (last == -1)
        L.leftmost_word() = L.first_word = w;
    else
        words[last].right_in_line = words[last].next_in_line = w, W.left_in_line = last;
    L.rightmost_word() = w;
    ++L.nb_items;
    return w;
}

int vek_sg_arab_add_blob(const VekError* error, const common::AllFontMetrics* metrics, BlobList& blobs,
    WordList& words, int word_index, int left, int right, int top, int bottom, const uint16_t* text, int confidence,
    int point_size, bool bold, bool italic, int zone_value, int direction)
{
    if (!words.live(word_index) || !fits(left, right, top, bottom, words[word_index].rect))
        return -1;
    int font = 0;
    if (metrics) {
        try {
            font = std::max(0, metrics->fontIndex(common::FontMetrics::TimesNewRoman_FontName));
        } catch (...) {
            font = 0; // metrics that cannot be read leave the default font
        }
    }
    const int b = blobs.insert(-2);
    if (b < 0)
        return no_memory(error);
    word& W = words[word_index];
    blobs[b] = sblob{};
    sblob& B = blobs[b];
    B.rect = { s16(left), s16(right), s16(top), s16(bottom) };
    B.shape = -1;
    B.alt() = -1;
    int n = 0;
    for (; text && n < BLOB_ALTERNATIVE_UNITS - 1 && text[n]; ++n)
        B.alternatives[n] = text[n];
    B.alternatives[n] = 0;
    B.nb_alternatives = 1;
    B.weight_ocr[0] = uint16_t(std::clamp(confidence, 0, 255));
    B.point_size = s16(point_size);
    B.style = uint16_t((bold ? BLOB_BOLD : 0) | (italic ? BLOB_ITALIC : 0));
    B.fcolor = zone_value;
    B.bcolor = 1 - zone_value;
    B.dir = uint8_t(direction);
    B.font = s16(font);
    B.word = word_index;
    const int last = blobs.live(W.rightmost_blob) ? W.rightmost_blob : -1;
    if (last == -1)
        W.leftmost_blob = W.first_blob = b;
    else
        blobs[last].right_in_word = blobs[last].next_in_word = b, B.left_in_word = last;
    W.rightmost_blob = b;
    ++W.nb_blobs;
    return b;
}

int vek_arabicocr_get(const VekError* error, std::shared_ptr<common::AllFontMetrics> metrics, int,
    roviv_ocr_result* result, int, int zone_value, int dx, int dy, int zone, ZoneList& zones, LineList& lines,
    WordList& words, BlobList& blobs)
{
    const int page = roviv_get_first_page(result);
    const int text_zone = page < 0 ? -1 : roviv_get_first_text_zone(result, page);
    long steps = 0;
    for (int rl = text_zone < 0 ? -1 : roviv_get_first_line(result, text_zone); rl >= 0 && steps < WALK_LIMIT;
         rl = roviv_get_next_line(result, rl), ++steps) {
        int l0 = 0, l1 = 0, t0 = 0, t1 = 0;
        vek_rnnocr_get_bbox_line(result, rl, &l0, &l1, &t0, &t1);
        const int l = vek_sg_arab_add_line(error, lines, zones, zone, l0 + dx, l1 + dx, t0 + dy, t1 + dy, 1, 0);
        if (l < 0)
            return refused(error, CODE_LINE);
        for (int rw = roviv_get_first_word(result, rl); rw >= 0 && steps < WALK_LIMIT;
             rw = roviv_get_next_word(result, rw), ++steps) {
            int w0 = 0, w1 = 0, u0 = 0, u1 = 0;
            vek_rnnocr_get_bbox_word(result, rw, &w0, &w1, &u0, &u1);
            const int w = vek_sg_arab_add_word(error, words, lines, l, w0 + dx, w1 + dx, u0 + dy, u1 + dy, 0, 0);
            if (w < 0)
                return refused(error, CODE_WORD);
            for (int rb = roviv_get_first_blob(result, rw); rb >= 0 && steps < WALK_LIMIT;
                 rb = roviv_get_next_blob(result, rb), ++steps) {
                int b0 = 0, b1 = 0, v0 = 0, v1 = 0;
                vek_rnnocr_get_bbox_blob(result, rb, &b0, &b1, &v0, &v1);
                double p = 0;
                roviv_get_blob_local_proba(result, rb, &p);
                p = std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0;
                const int size = roviv_get_blob_point_size(result, rb);
                const bool bold = roviv_is_blob_bold(result, rb) == 1;
                const bool italic = roviv_is_blob_italic(result, rb) == 1;
                // A text longer than the room arrives cut, with the engine's truncation mark; a
                // refusal leaves the room empty.
                wchar_t value[TEXT_ROOM] = {};
                roviv_get_blob_value(result, rb, value, TEXT_ROOM);
                value[TEXT_ROOM - 1] = 0;
                uint16_t text[BLOB_ALTERNATIVE_UNITS] = {};
                for (int i = 0; i < BLOB_ALTERNATIVE_UNITS - 1 && i < TEXT_ROOM && value[i]; ++i)
                    text[i] = uint16_t(uint32_t(value[i]) & 0xFFFF);
                const int direction
                    = roviv_get_blob_text_direction(result, rb) == LEFT_TO_RIGHT ? 0 : CLASSIC_RIGHT_TO_LEFT;
                const int confidence = int((1.0 - p) * 255.0) & 0xFF;
                if (vek_sg_arab_add_blob(error, metrics.get(), blobs, words, w, b0 + dx, b1 + dx, v0 + dy, v1 + dy,
                        text, confidence, size, bold, italic, zone_value, direction)
                    < 0)
                    return refused(error, CODE_BLOB);
            }
        }
    }
    return 0;
}
