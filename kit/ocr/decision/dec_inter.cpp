#include "dec_inter.h"

#include "dec_chars.h"
#include "dec_page.h"
#include "dec_special.h"
#include "vek_logger.h"
#include "vek_stages.h"
#include "zn_zones.h"

#include <new>
#include <string>
#include <vector>

namespace {

constexpr int PROTOTYPE_TEXT = 64;
constexpr int CODE_NO_MEMORY = 145;

void write_text(sblob& b, const std::u16string& t)
{
    std::fill(std::begin(b.alternatives), std::end(b.alternatives), uint16_t(0));
    for (size_t i = 0; i < t.size() && i < size_t(DEC_MAX_TAUGHT_TEXT); ++i)
        b.alternatives[i] = t[i];
    b.nb_alternatives = 1;
}

// The text of alternative n of the blob's shape; empty when it has none.
std::u16string shape_text(const VekError* error, stt_al* shapes, int key, int n)
{
    const VekStages& st = vek_stages();
    if (!shapes || key < 0 || n < 0 || !st.alproalt)
        return {};
    uint16_t units[PROTOTYPE_TEXT + BLOB_ALTERNATIVE_UNITS] = {};
    uint8_t weight = 0;
    if (st.alproalt(error, shapes, key, n, units, &weight) < 0)
        return {};
    std::u16string t;
    for (int i = 0; i < PROTOTYPE_TEXT && units[i]; ++i)
        t += char16_t(units[i]);
    return t;
}

int shape_count(const VekError* error, stt_al* shapes, int key)
{
    int n = 0;
    const auto count = vek_stages().alproaltn;
    return shapes && key >= 0 && count && count(error, shapes, key, &n) == 0 ? n : 0;
}

bool same(const uint8_t* charset, const std::u16string& a, const std::u16string& b)
{
    return !a.empty() && vek_dec_same_shape(charset, a, b) == 1;
}

int cursor(void* context, vek_dec_display_t callback, int* column)
{
    int row = 0;
    return vek_dec_display_learning_asciigetpos(context, callback, column, &row);
}

} // namespace

int vek_dec_inter_word_len(int w, const WordList& words, const BlobList& blobs, int* length)
{
    int n = 1;
    for (int b : vek_dec_word_blob_list(words, w, blobs))
        n += int(vek_dec_blob_text(blobs[b]).size());
    *length = n;
    return 0;
}

int vek_dec_inter_word_print(void* context, vek_dec_display_t callback, int w, const WordList& words,
                             const BlobList& blobs)
{
    std::u16string t;
    for (int b : vek_dec_word_blob_list(words, w, blobs))
        t += vek_dec_blob_text(blobs[b]);
    t += u' ';
    std::vector<uint16_t> units(t.begin(), t.end());
    units.push_back(0);
    return vek_dec_display_learning_asciiprint(context, callback, units.data());
}

int vek_dec_inter_word(const VekError* error, const uint8_t* charset, void* context, vek_dec_display_t callback, int w,
                       WordList& words, BlobList& blobs, stt_al* shapes, DecTaught& taught, bool* backward)
{
    int c0 = 0, c1 = 0;
    if (*backward) {
        int c = 0, length = 0;
        vek_dec_inter_word_len(w, words, blobs, &length);
        if (cursor(context, callback, &c) < 0 || vek_dec_display_learning_asciiclr(context, callback, c - length, c) < 0)
            return -1;
    }
    if (cursor(context, callback, &c0) < 0 || vek_dec_inter_word_print(context, callback, w, words, blobs) < 0 ||
        cursor(context, callback, &c1) < 0)
        return -1;
    const std::vector<int> members = vek_dec_word_blob_list(words, w, blobs);
    int position = *backward ? int(members.size()) - 1 : 0;
    int pending = *backward ? DEC_ANSWER_BACK : DEC_ANSWER_TYPED;
    bool asked = false;
    stt_decdisplay display;
    display.al = shapes, display.words = &words, display.blobs = &blobs, display.word_index = w;
    while (position >= 0 && position < int(members.size())) {
        sblob& B = blobs[members[size_t(position)]];
        // A shape taught on this page reads as it was taught.
        const auto t = taught.find(B.shape);
        bool fromTeaching = false;
        if (pending != DEC_ANSWER_BACK && B.shape >= 0 && t != taught.end() && blobs.live(t->second) &&
            blobs[t->second].status == DEC_STATE_TAUGHT && t->second != members[size_t(position)]) {
            const sblob& T = blobs[t->second];
            const std::u16string alt = shape_text(error, shapes, B.shape, T.alt());
            const bool keep = B.alt() == T.alt() && same(charset, alt, vek_dec_blob_text(B)) && same(charset, alt, vek_dec_blob_text(T));
            B.alt() = T.alt();
            B.status = DEC_STATE_TAUGHT;
            if (!keep)
                write_text(B, vek_dec_blob_text(T));
            fromTeaching = true;
        }
        if (pending == DEC_ANSWER_BACK && (B.status == DEC_STATE_TAUGHT || B.status == DEC_STATE_TYPED ||
                                           B.status == DEC_STATE_DELETED))
            B.status = DEC_STATE_UNTOUCHED;
        const std::u16string alt = shape_text(error, shapes, B.shape, B.alt());
        // A character its shape's teaching settled is not asked again.
        const bool sure = fromTeaching || ((B.status == DEC_STATE_DECIDED || B.status == DEC_STATE_TAUGHT) &&
                                           same(charset, alt, vek_dec_blob_text(B)) &&
                                           alt.find(char16_t(DEC_STROKE)) == std::u16string::npos);
        if (!sure) {
            display.suspect = position;
            display.undo = position > 0 || pending == DEC_ANSWER_BACK ? 1 : 0;
            int answer = 0;
            if (vek_dec_display_learning_asciimove(context, callback, c0, c1) < 0 ||
                (asked ? vek_dec_display_learning_selrejbm(context, callback, &display)
                       : vek_dec_display_learning_printwbm(context, callback, &display)) < 0 ||
                vek_dec_display_learning_getsolbm(context, callback, &display, &answer) < 0)
                return -1;
            asked = true;
            if (answer == DEC_ANSWER_TEACH && B.shape >= 0)
                taught[B.shape] = members[size_t(position)];
            if (answer == DEC_ANSWER_NEXT_LINE || answer == DEC_ANSWER_STOP)
                return answer;
            if (answer != DEC_ANSWER_DELETE && answer != DEC_ANSWER_TYPED && answer != DEC_ANSWER_TEACH &&
                answer != DEC_ANSWER_BACK)
                return -1;
            pending = answer;
            if (vek_dec_display_learning_asciiclr(context, callback, c0, c1) < 0 ||
                vek_dec_inter_word_print(context, callback, w, words, blobs) < 0 || cursor(context, callback, &c1) < 0)
                return -1;
        }
        position += pending == DEC_ANSWER_BACK ? -1 : 1;
    }
    *backward = pending == DEC_ANSWER_BACK;
    if (*backward && vek_dec_display_learning_asciiclr(context, callback, c0, c1) < 0)
        return -1;
    return vek_dec_display_learning_clearwbm(context, callback) < 0 ? -1 : 0;
}

int vek_dec_inter_update(const VekError* error, const uint8_t* charset, LineList& lines, WordList& words,
                         BlobList& blobs, stt_al* shapes, const DecTaught& taught, const std::vector<int>& order)
{
    const VekStages& st = vek_stages();
    for (const auto& [key, t] : taught) {
        if (!blobs.live(t) || blobs[t].status != DEC_STATE_TAUGHT)
            continue;
        sblob& T = blobs[t];
        const std::u16string text = vek_dec_blob_text(T);
        int chosen = -1;
        if (same(charset, shape_text(error, shapes, key, T.alt()), text))
            chosen = T.alt();
        for (int n = 0; chosen < 0 && n < shape_count(error, shapes, key); ++n)
            if (n != T.alt() && same(charset, shape_text(error, shapes, key, n), text))
                chosen = n;
        if (chosen >= 0) {
            if (st.alproalt_set_confirmed && st.alproalt_set_confirmed(error, shapes, key, chosen) < 0)
                return -1;
        } else {
            std::vector<uint16_t> units(text.begin(), text.end());
            units.push_back(0);
            if (!st.alproalt_set_confirmed_user ||
                st.alproalt_set_confirmed_user(error, shapes, key, units.data(), &chosen) < 0)
                return -1;
        }
        T.alt() = chosen;
    }
    std::vector<int> all;
    for (int l : order)
        for (int w : vek_dec_line_words(lines, l, words))
            for (int b : vek_dec_word_blob_list(words, w, blobs))
                all.push_back(b);
    for (int b : all) {
        sblob& B = blobs[b];
        if (B.status != DEC_STATE_TAUGHT)
            continue;
        const auto t = taught.find(B.shape);
        if (t == taught.end() || !blobs.live(t->second))
            return -1;
        B.alt() = blobs[t->second].alt();
        if (!same(charset, shape_text(error, shapes, B.shape, B.alt()), vek_dec_blob_text(B)))
            B.status = DEC_STATE_TYPED;
    }
    for (int b : all) {
        sblob& B = blobs[b];
        if (B.status != DEC_STATE_TYPED || same(charset, shape_text(error, shapes, B.shape, B.alt()), vek_dec_blob_text(B)))
            continue;
        int other = -1;
        for (int n = 0; other < 0 && n < shape_count(error, shapes, B.shape); ++n)
            if (n != B.alt() && same(charset, shape_text(error, shapes, B.shape, n), vek_dec_blob_text(B)))
                other = n;
        B.alt() = other;
    }
    for (int b : all)
        if (blobs.live(b) && blobs[b].status == DEC_STATE_DELETED && vek_zn_delete_blob(lines, words, blobs, b) < 0)
            return -1;
    return 0;
}

int vek_dec_inter_sort_lines(const VekError* error, const ZoneList& zones, const CellList& cells, LineList& lines,
                             int* ordered)
{
    try {
        std::vector<int> order;
        std::vector<uint8_t> met(size_t(lines.slots()), 0);
        bool broken = false;
        // A line met twice (a loop in the links, or a line of two parents) or more lines than the
        // list holds: the page's links are broken, and the list is left as it was.
        const auto add = [&](int first) {
            for (int l = first; !broken && lines.live(l); l = lines[l].next_in_parent) {
                if (met[size_t(l)] || int(order.size()) >= lines.count) {
                    broken = true;
                    return;
                }
                met[size_t(l)] = 1;
                order.push_back(l);
            }
        };
        int zoneGuard = zones.slots();
        for (int z = zones.first; !broken && zones.live(z); z = zones.next(z)) {
            if (zoneGuard-- <= 0) {
                broken = true;
                break;
            }
            if (zones[z].type == ZONE_TEXT) {
                add(zones[z].first_child);
            } else if (zones[z].type == ZONE_TABLE) {
                int cellGuard = cells.slots();
                for (int c = zones[z].first_child; !broken && cells.live(c); c = cells[c].right_in_zone) {
                    if (cellGuard-- <= 0) {
                        broken = true;
                        break;
                    }
                    add(cells[c].first_line);
                }
            }
        }
        if (broken)
            return -1;
        // The lines no text or table zone reaches follow in their former order, so that the list
        // loses none of them.
        std::vector<int> rest;
        int guard = lines.slots();
        for (int l = lines.first; lines.live(l) && guard-- > 0; l = lines.next(l))
            if (!met[size_t(l)])
                met[size_t(l)] = 2, rest.push_back(l);
        for (int l = 0; l < lines.slots(); ++l)
            if (lines.live(l) && !met[size_t(l)])
                rest.push_back(l);
        lines.resetLinks();
        for (int l : order)
            lines.setLink(l);
        for (int l : rest)
            lines.setLink(l);
        if (ordered)
            *ordered = int(order.size());
        return 0;
    } catch (const std::bad_alloc&) {
        if (error)
            error->logging(vek::OWNER_LAYOUT, vek::SEV_ERROR, CODE_NO_MEMORY, "Cannot allocate memory.");
        return -1;
    }
}

namespace {

int walk(const VekError* error, const uint8_t* charset, stt_al* shapes, void* context, vek_dec_display_t callback,
         ZoneList& zones, CellList& cells, LineList& lines, WordList& words, BlobList& blobs)
{
    if (lines.count <= 0)
        return 0;
    int ordered = 0;
    if (vek_dec_inter_sort_lines(error, zones, cells, lines, &ordered) < 0 || !callback ||
        vek_dec_display_learning_init(context, callback) < 0)
        return -1;
    // The lines in reading order lead the list now.
    std::vector<int> order;
    for (int l = lines.first; lines.live(l) && int(order.size()) < ordered; l = lines.next(l))
        order.push_back(l);
    DecTaught taught;
    bool backward = false;
    int li = 0;
    std::vector<int> ws = order.empty() ? std::vector<int>{} : vek_dec_line_words(lines, order[0], words);
    int wi = 0;
    // Every step moves one word on or back; a bound keeps a host that never stops going back and
    // forth from holding the walk forever: reaching it fails the walk, nothing applied.
    long steps = 0;
    const long bound = 64L * (blobs.slots() + words.slots() + 1);
    while (li >= 0 && li < int(order.size())) {
        if (steps++ >= bound) {
            vek_dec_display_learning_quit(context, callback);
            return -1;
        }
        if (wi < 0 || wi >= int(ws.size())) {
            li += backward ? -1 : 1;
            if (li < 0 || li >= int(order.size()))
                break;
            ws = vek_dec_line_words(lines, order[size_t(li)], words);
            wi = backward ? int(ws.size()) - 1 : 0;
            continue;
        }
        const int r = vek_dec_inter_word(error, charset, context, callback, ws[size_t(wi)], words, blobs, shapes, taught,
                                         &backward);
        if (r < 0)
            return -1;
        if (r == DEC_ANSWER_STOP)
            return vek_dec_display_learning_quit(context, callback) < 0 ? -1 : 1;
        if (r == DEC_ANSWER_NEXT_LINE) {
            wi = backward ? -1 : int(ws.size());
            continue;
        }
        wi += backward ? -1 : 1;
    }
    if (vek_dec_display_learning_quit(context, callback) < 0)
        return -1;
    return vek_dec_inter_update(error, charset, lines, words, blobs, shapes, taught, order);
}

} // namespace

int vek_dec_inter(const VekError* error, const uint8_t* charset, stt_al* shapes, void* context,
                  vek_dec_display_t callback, ZoneList& zones, CellList& cells, LineList& lines, WordList& words,
                  BlobList& blobs)
{
    try {
        return walk(error, charset, shapes, context, callback, zones, cells, lines, words, blobs);
    } catch (const std::bad_alloc&) {
        if (error)
            error->logging(vek::OWNER_LAYOUT, vek::SEV_ERROR, CODE_NO_MEMORY, "Cannot allocate memory.");
        return -1;
    }
}
