// A word's text, the lexicon with the matcher's own rules (pieces between separators, e for a
// misread c, rm for a misread nn), the weight of a word's characters, and the segment list in
// which the decoder gives its reading.
#include "dtw.h"

#include "al_library.h"
#include "alloc/alloc_hooks.h"
#include "dec_chars.h"
#include "dec_lexenv.h"
#include "vek_stages.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int CODE_FRESH = 145, CODE_ELEMENT = 34, CODE_POOL = 33;
constexpr int CODE_LOOKUP = 0x0825, CODE_PIECE_LOOKUP = 0x0824, CODE_NO_PROTOTYPE = 0x0874;
constexpr int CHARSET_EXTENT = 10144;
constexpr int SEGMENT_RESERVE = 32;
constexpr uint8_t NOT_FOUND = 255;
constexpr uint8_t SQUARE_KM = 192;
constexpr uint16_t TRADE_MARK = 0x2122, REGISTERED = 0xAE;
constexpr int MAX_C = 8;

const uint16_t* first_text(const sblob& b) { return b.alternatives; }

template <class F>
void each_blob(const word* w, const BlobList& blobs, F f)
{
    int guard = blobs.slots();
    for (int b = w->leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
        f(blobs[b]);
}

bool is_square_km(const uint16_t* t)
{
    if (dtw_strlen(t) != 3 || t[2] != u'2')
        return false;
    return (t[0] == u'K' && t[1] == u'M') || (t[0] == u'k' && t[1] == u'm') || (t[0] == 0x41A && t[1] == 0x41C) ||
           (t[0] == 0x43A && t[1] == 0x43C);
}

bool single_superscript_digit(const sblob& b)
{
    const uint16_t* t = first_text(b);
    return (b.style & BLOB_SUPERSCRIPT) && t[0] >= u'1' && t[0] <= u'9' && t[1] == 0;
}

} // namespace

int vek_lex_master_language_of(void* lexdata)
{
    return lexdata ? vek_lex_master_language(static_cast<const stt_lexenv*>(lexdata)) : -1;
}

int vek_dtw_string(const VekError* error, const word* w, const BlobList& blobs, uint16_t** text)
{
    *text = nullptr;
    std::vector<uint16_t> units;
    each_blob(w, blobs, [&](const sblob& b) {
        for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && b.alternatives[i]; ++i)
            units.push_back(b.alternatives[i]);
    });
    auto* t = static_cast<uint16_t*>(malloc_with_hook((units.size() + 1) * sizeof(uint16_t)));
    if (!t)
        return dtw_no_memory(error, CODE_FRESH);
    std::copy(units.begin(), units.end(), t);
    t[units.size()] = 0;
    *text = t;
    return 0;
}

int vek_dtw_string_inter(const VekError*, const word* w, const BlobList& blobs)
{
    int found = 0;
    each_blob(w, blobs, [&](const sblob& b) { found |= b.kind == 2 || b.kind == 3; });
    return found;
}

int vek_dtw_string_lex(const VekError* error, const stt_lexenv* env, const uint16_t* text, uint8_t* language,
                       uint8_t* weight)
{
    const int master = vek_lex_master_language(env);
    if (master < 0)
        return -1;
    *language = uint8_t(master);
    *weight = NOT_FOUND;
    for (const uint16_t* p = text; *p; ++p)
        if (*p == DTW_REJECT_CODE || *p >= CHARSET_EXTENT)
            return 0;
    if (is_square_km(text)) {
        *weight = SQUARE_KM;
        return 0;
    }
    std::vector<uint16_t> copy(text, text + dtw_strlen(text) + 1);
    int found = NOT_FOUND, kind = 0, lang = master;
    if (vek_lex_find(env, copy.data(), &found, &kind, &lang) < 0)
        return dtw_fail(error, CODE_LOOKUP);
    if (found < NOT_FOUND) {
        if (!vek_dtw_transition_check(text)) {
            found = NOT_FOUND;
        } else if (lang >= 0) {
            *language = uint8_t(lang);
        }
    }
    *weight = uint8_t(std::clamp(found, 0, int(NOT_FOUND)));
    return 0;
}

int vek_dtw_word_in_lexicon(const VekError* error, void* lexdata, uint16_t* text, uint8_t* language, uint8_t* weight)
{
    const auto* env = static_cast<const stt_lexenv*>(lexdata);
    if (vek_dtw_string_lex(error, env, text, language, weight) != 0)
        return dtw_fail(error, CODE_PIECE_LOOKUP);
    if (*weight < NOT_FOUND)
        return 0;
    // A text is accepted when each piece between separators is, at the weight of its worst.
    auto separator = [](uint16_t c) { return c == u' ' || c == u'+' || c == u'-' || c == u'.' || c == u'/' || c == u'='; };
    int kept = 0;
    uint8_t keptLanguage = *language;
    int start = 0, pieces = 0;
    const int n = dtw_strlen(text);
    bool failed = false;
    auto look = [&](int from, int to) {
        const uint16_t saved = text[to];
        text[to] = 0;
        uint8_t l = 0, w = NOT_FOUND;
        const int r = vek_dtw_string_lex(error, env, text + from, &l, &w);
        text[to] = saved;
        if (r != 0)
            return false;
        if (w > kept)
            kept = w, keptLanguage = l;
        if (w == NOT_FOUND)
            failed = true;
        return true;
    };
    for (int i = 0; i < n && !failed; ++i) {
        if (!separator(text[i]))
            continue;
        if (!look(start, i))
            return dtw_fail(error, CODE_PIECE_LOOKUP);
        ++pieces;
        start = i + 1;
    }
    if (pieces == 0 || failed) {
        *weight = NOT_FOUND;
        return 0;
    }
    if (start < n && !look(start, n))
        return dtw_fail(error, CODE_PIECE_LOOKUP);
    *weight = uint8_t(failed ? NOT_FOUND : kept);
    *language = keptLanguage;
    return 0;
}

int vek_dtw_next_in_word(void* lexdata, const uint16_t* prefix, int capacity, int* count, uint16_t* chars)
{
    const auto* env = static_cast<const stt_lexenv*>(lexdata);
    bool capitals = true, smalls = true;
    for (const uint16_t* p = prefix; *p; ++p) {
        capitals = capitals && dec_is_capital(*p);
        smalls = smalls && dec_is_small(*p) && !dec_is_capital(*p);
    }
    if (!capitals && !smalls) {
        *count = 0;
        return 0;
    }
    vek_lex_find_next(env, prefix, capacity, count, chars);
    return 0;
}

int vek_dtw_word_wlex_nn_rm(const VekError* error, const stt_lexenv* env, uint16_t* text)
{
    const int n = dtw_strlen(text);
    for (int i = 0; i + 1 < n; ++i)
        if (text[i] == u'n' && text[i + 1] == u'n') {
            std::vector<uint16_t> copy(text, text + n + 1);
            copy[size_t(i)] = u'r';
            copy[size_t(i) + 1] = u'm';
            uint8_t l = 0, w = NOT_FOUND;
            if (vek_dtw_string_lex(error, env, copy.data(), &l, &w) != 0)
                return dtw_fail(error, CODE_PIECE_LOOKUP);
            if (w < NOT_FOUND)
                std::copy(copy.begin(), copy.end(), text);
            return 0;
        }
    return 0;
}

int vek_dtw_word_wlex_ce(const VekError* error, const stt_lexenv* env, uint16_t* text)
{
    std::vector<int> cs;
    const int n = dtw_strlen(text);
    for (int i = 0; i < n; ++i)
        if (text[i] == u'c')
            cs.push_back(i);
    if (cs.empty() || int(cs.size()) > MAX_C)
        return 0;
    std::vector<uint16_t> copy(text, text + n + 1);
    for (int k = 0; k < (1 << cs.size()); ++k) {
        for (size_t d = 0; d < cs.size(); ++d)
            copy[size_t(cs[d])] = (k >> d) & 1 ? u'e' : u'c';
        uint8_t l = 0, w = NOT_FOUND;
        if (vek_dtw_string_lex(error, env, copy.data(), &l, &w) != 0)
            return dtw_fail(error, CODE_PIECE_LOOKUP);
        if (w < NOT_FOUND) {
            std::copy(copy.begin(), copy.end(), text);
            return 0;
        }
    }
    return 0;
}

int vek_dtw_stringweight(const VekError* error, stt_al* shapes, stt_nn* nn, const stt_lexenv*, const uint8_t*,
                         const word* w, const BlobList& blobs, int* sum, int* worst)
{
    *sum = *worst = 0;
    std::vector<uint16_t> previous;
    const sblob* before = nullptr;
    int status = 0;
    each_blob(w, blobs, [&](const sblob& b) {
        if (status != 0)
            return;
        const uint16_t* t = first_text(b);
        const int n = std::max(1, dtw_strlen(t));
        int g;
        if (shapes && b.shape >= 0) {
            if (!alsolulock(error, shapes, b.shape)) {
                status = dtw_fail(error, CODE_NO_PROTOTYPE);
                return;
            }
            if (vek_is_confirmed_user(error, shapes, b.shape) == 1) {
                g = 0;
            } else if (b.alt() < 0) {
                // The blob kept its text but none of its prototype's alternatives was chosen
                // (a dash "-" as wide as a letter): nothing weighs it.
                status = 1;
                return;
            } else {
                uint16_t text[BLOB_ALTERNATIVE_UNITS + 1] = {};
                uint8_t weight = NOT_FOUND;
                g = alproalt(nullptr, shapes, b.shape, b.alt(), text, &weight) == 0 ? weight : NOT_FOUND;
            }
        } else {
            // A blob that no shape-library prototype holds: its own recognition weight.
            g = std::min<int>(b.weight_ocr[0], NOT_FOUND);
        }
        *sum += g;
        *worst = std::max(*worst, (g + n / 2) / n);
        std::vector<uint16_t> mine(t, t + dtw_strlen(t));
        if (before) {
            std::vector<uint16_t> a = previous, c = mine;
            if (single_superscript_digit(*before))
                a = {TRADE_MARK};
            else if (single_superscript_digit(b))
                c = {TRADE_MARK}, mine = c;
            a.push_back(0);
            c.push_back(0);
            int score = 0;
            const auto topology = vek_stages().vek_nn_topolo;
            if (topology && nn) {
                const int height = std::max(before->rect.y1, b.rect.y1) - std::min(before->rect.y0, b.rect.y0);
                topology(nn, a.data(), c.data(), height, before->rect.y0 - b.rect.y0, b.rect.y1 - before->rect.y1,
                         &score);
            }
            if (t[0] == REGISTERED && t[1] == 0)
                score /= 4;
            *sum += 3 * score;
        }
        previous = mine;
        before = &b;
    });
    return status;
}

int vek_dtw_get_word_weight(const VekError*, const word* w, const BlobList& blobs, int* sum, int* worst)
{
    *sum = *worst = 0;
    each_blob(w, blobs, [&](const sblob& b) {
        const int k = std::clamp(b.alt(), 0, BLOB_MAX_ALTERNATIVES - 1);
        const int c = b.weight_ocr[k] + b.weight_typ[k];
        const int n = std::max(1, dtw_strlen(first_text(b)));
        *sum += c;
        *worst = std::max(*worst, (c + n / 2) / n);
    });
    return 0;
}

int vek_dtw_get_segment_create(const VekError* error, stt_lobjects** list)
{
    *list = vek_setup_object(SEGMENT_RESERVE, int(sizeof(stt_dtwseg)));
    return *list ? 0 : dtw_no_memory(error, CODE_POOL);
}

int vek_dtw_add_segment(const VekError* error, stt_lobjects* list, const uint16_t* text, int x0, int x1, int y0, int y1,
                        int weight)
{
    const int i = vek_alloc_object(list, VEK_OBJECT_FIRST);
    if (i < 0)
        return dtw_no_memory(error, CODE_ELEMENT);
    stt_dtwseg& s = dtw_seg(list, i);
    std::fill(s.text, s.text + 4, uint16_t(0));
    for (int k = 0; k < 3 && text && text[k]; ++k)
        s.text[k] = text[k];
    s.x0 = int16_t(x0), s.x1 = int16_t(x1), s.y0 = int16_t(y0), s.y1 = int16_t(y1);
    s.weight = int16_t(std::clamp(weight, int(INT16_MIN), int(INT16_MAX)));
    return 0;
}

int vek_dtw_get_segment_nb(const stt_lobjects* list) { return vek_nb_objects(list); }
int vek_dtw_get_segment_first(const stt_lobjects* list) { return list ? list->first : -1; }
int vek_dtw_get_segment_next(const stt_lobjects* list, int segment)
{
    return list && segment >= 0 ? vek_object_links(list, segment).next : -1;
}
int vek_dtw_destroy_segments(stt_lobjects* list) { return vek_upset_object(list); }

int vek_dtw_get_segment_coordinates(stt_lobjects* list, int segment, int* x0, int* x1, int* y0, int* y1)
{
    if (!list)
        return -1;
    const stt_dtwseg& s = dtw_seg(list, segment);
    *x0 = s.x0, *x1 = s.x1, *y0 = s.y0, *y1 = s.y1;
    return 0;
}

int vek_dtw_get_segment_solution(stt_lobjects* list, int segment, uint16_t** text, int* weight)
{
    if (!list)
        return -1;
    stt_dtwseg& s = dtw_seg(list, segment);
    if (text)
        *text = s.text;
    *weight = s.weight;
    return 0;
}

int vek_dtw_word_segment(stt_lobjects* list, const uint16_t* text)
{
    const int n = dtw_strlen(text);
    if (!list)
        return n == 0 ? 0 : -1;
    int total = 0;
    for (int s = list->first; s >= 0; s = vek_object_links(list, s).next)
        total += dtw_strlen(dtw_seg(list, s).text);
    if (total != n)
        return -1;
    int at = 0;
    for (int s = list->first; s >= 0; s = vek_object_links(list, s).next) {
        stt_dtwseg& g = dtw_seg(list, s);
        for (int k = 0; g.text[k]; ++k)
            g.text[k] = text[at++];
    }
    return 0;
}

uint16_t* vek_dtw_segment_get_word(const VekError* error, stt_lobjects* list)
{
    std::vector<uint16_t> units;
    for (int s = vek_dtw_get_segment_first(list); s >= 0; s = vek_dtw_get_segment_next(list, s))
        for (const uint16_t* t = dtw_seg(list, s).text; *t; ++t)
            units.push_back(*t);
    auto* w = static_cast<uint16_t*>(malloc_with_hook((units.size() + 1) * sizeof(uint16_t)));
    if (!w) {
        dtw_no_memory(error, CODE_FRESH);
        return nullptr;
    }
    std::copy(units.begin(), units.end(), w);
    w[units.size()] = 0;
    return w;
}

int vek_dtw_denormalize_segment(stt_lobjects* list, int segment, int width, int height, int base, int xheight,
                                int xorigin, int setbase, int hsmall)
{
    if (!list || hsmall <= 0)
        return -1;
    stt_dtwseg& s = dtw_seg(list, segment);
    // Widened arithmetic: a long word's products pass 32767.
    const int64_t xh = xheight;
    s.x0 = int16_t(std::max<int64_t>(0, (s.x0 - xorigin) * xh / hsmall));
    s.x1 = int16_t(std::min<int64_t>(width, (s.x1 - xorigin) * xh / hsmall));
    s.y0 = int16_t(std::max<int64_t>(0, base - (setbase - s.y0 + 3) * xh / hsmall));
    s.y1 = int16_t(std::min<int64_t>(height, base + (s.y1 - setbase + 3) * xh / hsmall));
    return 0;
}
