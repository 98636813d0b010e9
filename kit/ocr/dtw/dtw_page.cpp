// The page pass of best-accuracy recognition: the x-height line and base line of every word
// measured on its pixels, then every word the lexicon does not accept read again as a whole by
// the word matcher and rebuilt when that reading scores better than the word's own.
#include "dtw.h"

#include "al_word_services.h"
#include "alloc/alloc_hooks.h"
#include "base/Utf8.h"
#include "dec_chars.h"
#include "dec_lexenv.h"
#include "dec_page.h"
#include "nn_dictionary.h"
#include "vek_alphabets.h"
#include "vek_logger.h"
#include "vek_run_records.h"
#include "zn_boxes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int PHASE = 5;
constexpr int REPORT_EVERY = 16;
constexpr int MAX_WORDS_WITHOUT_CALLBACK = 511;
// Without a callback the re-reading is also budgeted by the page: on a page whose words the
// lexicon mostly rejects (heavy or worn print, merged words) it would otherwise take many times
// the character pass. The allowance grows with the page's words; a unit is a cubed x-height, so
// a word of five x-heights costs 125 and one of fifteen 3375.
constexpr int64_t BUDGET_PER_WORD = 24, BUDGET_MIN = 3000;
constexpr int MIN_XHEIGHT = 7;
constexpr int BOUND1 = 90, BOUND2_LARGE = 220, PARAM = 85;
constexpr int ITALIC_FROM = 9, ITALIC_ALWAYS = 16, ITALIC_SHEAR = 16;
constexpr int GOOD_MEAN = 8, GOOD_WORST = 24;
constexpr int MIN_SETS = 4;
constexpr uint8_t NOT_FOUND = 255;
constexpr int CODE_FRESH = 145;
constexpr int CODE_BUFFERS = 0x0802, CODE_WORD = 0x0811, CODE_DECODE = 0x0812, CODE_TEXT = 0x0823,
              CODE_LOOKUP = 0x0824, CODE_SETS = 0x0821, CODE_SET = 0x0822, CODE_SLANT = 0x0861, CODE_SHEAR = 0x0862,
              CODE_REBUILD = 0x0871, CODE_EXTRACT = 0x0883;

struct Freer {
    void operator()(void* p) const { free_with_hook(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Freer>;

std::string five(int v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%05d", v);
    return b;
}

// The runs of ink of row y between x0 and x1 of the page.
int row_runs(const uint8_t* page, int stride, int colour, int y, int x0, int x1, std::vector<int>& runs)
{
    runs.resize(size_t(std::max(x1 - x0, 0)) + 2);
    if (x1 <= x0)
        return 0;
    return vek_sgrunlen(colour, page + size_t(y) * size_t(stride), x0, x1 - x0, runs.data()) / 2;
}

// x-height line and base line of every word of a line.
int measure_line(const VekError* error, const uint8_t* page, int stride, int height, const LineList& lines,
                 WordList& words, int l)
{
    const line& L = lines[l];
    const std::vector<int> ws = vek_dec_line_words(lines, l, words);
    if (ws.empty() || L.rect.y1 <= L.rect.y0)
        return 0; // nothing to size the profile by: the line has no word to measure
    const int colour = L.inverted ? 1 : 0;
    std::vector<int> runs, other;
    long sum = 0;
    for (int w : ws) {
        word& W = words[w];
        const int y0 = std::max<int>(W.rect.y0, 0), y1 = std::min<int>(W.rect.y1, height);
        const int h = y1 - y0;
        if (h <= 0) {
            W.iwf_yt = W.iwf_yc = W.rect.y0;
            continue;
        }
        std::vector<int> count(size_t(h) + 1, 0);
        for (int y = 0; y < h; ++y) {
            const int n = row_runs(page, stride, colour, y0 + y, W.rect.x0, W.rect.x1, runs);
            for (int r = 0; r < n; ++r)
                count[size_t(y)] += runs[size_t(2 * r + 1)] - runs[size_t(2 * r)];
        }
        int b = h - 1, bestDrop = 0;
        for (int i = 2 * h / 3; i < h; ++i)
            if (count[size_t(i)] - count[size_t(i) + 1] > bestDrop)
                bestDrop = count[size_t(i)] - count[size_t(i) + 1], b = i;
        int t = 0, bestRise = 0;
        for (int i = 0; i < h / 2; ++i) {
            const int rise = count[size_t(i)] - (i > 0 ? count[size_t(i) - 1] : 0);
            if (rise > bestRise)
                bestRise = rise, t = i;
        }
        W.iwf_yc = int16_t(y0 + b);
        W.iwf_yt = int16_t(y0 + t);
        const int q = (b - t + 1) / 4;
        auto touches = [](int s, int e, const std::vector<int>& rr, int n) {
            for (int k = 0; k < n; ++k)
                if (s <= rr[size_t(2 * k + 1)] && rr[size_t(2 * k)] <= e)
                    return true;
            return false;
        };
        // Base line: the band row whose runs end there, not going on below.
        {
            const int lo = std::max<int>(W.iwf_yc - q, y0), hi = std::min<int>(W.iwf_yc + q + 1, y1);
            std::vector<int> score(size_t(std::max(hi - lo, 0)), 0);
            for (int r = lo + 1; r < hi; ++r) {
                const int na = row_runs(page, stride, colour, r - 1, W.rect.x0, W.rect.x1, runs);
                const int nb = row_runs(page, stride, colour, r, W.rect.x0, W.rect.x1, other);
                for (int k = 0; k < na; ++k)
                    if (!touches(runs[size_t(2 * k)], runs[size_t(2 * k + 1)], other, nb))
                        score[size_t(r - 1 - lo)] += runs[size_t(2 * k + 1)] - runs[size_t(2 * k)];
            }
            if (hi == y1 && hi > lo) {
                const int n = row_runs(page, stride, colour, hi - 1, W.rect.x0, W.rect.x1, runs);
                for (int k = 0; k < n; ++k)
                    score[size_t(hi - 1 - lo)] += runs[size_t(2 * k + 1)] - runs[size_t(2 * k)];
            }
            int best = 0;
            for (int r = lo; r < hi; ++r)
                if (score[size_t(r - lo)] > best)
                    best = score[size_t(r - lo)], W.iwf_yc = int16_t(r);
        }
        // x-height line: the band row whose runs start there, not coming from above.
        {
            const int lo = std::max<int>(W.iwf_yt - q, y0), hi = std::min<int>(W.iwf_yt + q, y1);
            std::vector<int> score(size_t(std::max(hi - lo, 0)), 0);
            if (lo == y0 && hi > lo) {
                const int n = row_runs(page, stride, colour, lo, W.rect.x0, W.rect.x1, runs);
                for (int k = 0; k < n; ++k)
                    score[0] += runs[size_t(2 * k + 1)] - runs[size_t(2 * k)];
            }
            for (int r = lo + 1; r < hi; ++r) {
                const int na = row_runs(page, stride, colour, r, W.rect.x0, W.rect.x1, runs);
                const int nb = row_runs(page, stride, colour, r - 1, W.rect.x0, W.rect.x1, other);
                for (int k = 0; k < na; ++k)
                    if (!touches(runs[size_t(2 * k)], runs[size_t(2 * k + 1)], other, nb))
                        score[size_t(r - lo)] += runs[size_t(2 * k + 1)] - runs[size_t(2 * k)];
            }
            int best = 0;
            for (int r = lo; r < hi; ++r)
                if (score[size_t(r - lo)] > best)
                    best = score[size_t(r - lo)], W.iwf_yt = int16_t(r);
        }
        sum += b - t + 1;
    }
    int P = int(sum / long(ws.size()));
    long agreeing = 0, n = 0;
    for (int w : ws) {
        const int x = words[w].iwf_yc - words[w].iwf_yt + 1;
        if (6 * std::abs(x - P) < P)
            agreeing += x, ++n;
    }
    if (n > 0)
        P = int(agreeing / n);
    for (int w : ws) {
        word& W = words[w];
        if (4 * (W.iwf_yc - W.iwf_yt + 1) >= 5 * P && 5 * (W.iwf_yt - W.rect.y0) < P)
            W.iwf_yt = int16_t(W.iwf_yc + 1 - P);
    }
    (void)error;
    return 0;
}

int text_of(const VekError* error, const word& w, const BlobList& blobs, std::vector<uint16_t>& out)
{
    uint16_t* t = nullptr;
    if (vek_dtw_string(error, &w, blobs, &t) != 0)
        return -1;
    out.assign(t, t + dtw_strlen(t) + 1);
    free_with_hook(t);
    return 0;
}

int lexicon_weight(const VekError* error, const stt_lexenv* env, const std::vector<uint16_t>& text, uint8_t* weight)
{
    uint8_t language = 0;
    return vek_dtw_string_lex(error, env, text.data(), &language, weight);
}

// Whether the matcher can read the word: an x-height it has patterns for, a box it can warp
// over, and not every letter underlined (the rule under them spoils the match).
bool matcher_reads(const word& W, const BlobList& blobs, int pitch)
{
    const int xh = W.iwf_yc - W.iwf_yt, w = W.rect.x1 - W.rect.x0, h = W.rect.y1 - W.rect.y0;
    if (pitch != 0 || xh < MIN_XHEIGHT || 32 * xh < w || 2 * w < xh || h <= 0)
        return false;
    if (W.nb_blobs == 0)
        return true;
    if (W.leftmost_blob < 0)
        return false;
    bool allUnderlined = true;
    int guard = blobs.slots();
    for (int b = W.leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
        allUnderlined = allUnderlined && (blobs[b].style & BLOB_UNDERLINED);
    return !allUnderlined;
}

struct LetterCounts {
    int capitals = 0, smalls = 0, digits = 0;
};

LetterCounts count_letters(const std::vector<uint16_t>& text)
{
    LetterCounts n;
    for (uint16_t u : text) {
        if (!u)
            break;
        if (dec_is_capital(u))
            ++n.capitals;
        else if (dec_is_small(u))
            ++n.smalls;
        else if (dec_is_digit(u))
            ++n.digits;
    }
    return n;
}

// The weight a matcher's reading must beat: the word's own reading in `text` weighed by its
// shapes and the lexicon. 1 when the matcher is to be asked, 0 when the word's reading stands
// (it reads well, or it is too few letters or mostly capitals and digits), -1 on failure.
int own_reading(const VekError* error, stt_al* shapes, stt_nn* nn, const stt_lexenv* env, const uint8_t* charset,
    const word& W, const BlobList& blobs, std::vector<uint16_t>& text, int* weight)
{
    if (text_of(error, W, blobs, text) != 0)
        return dtw_fail(error, CODE_TEXT);
    uint8_t lexweight = NOT_FOUND;
    if (lexicon_weight(error, env, text, &lexweight) != 0)
        return dtw_fail(error, CODE_LOOKUP);
    const int length = dtw_strlen(text.data());
    *weight = 0;
    std::vector<uint16_t> counted = text;
    if (std::find(text.begin(), text.end() - 1, DTW_REJECT_CODE) != text.end() - 1) {
        *weight = 255 * length;
    } else {
        int worst = 0;
        const int weighed = vek_dtw_stringweight(error, shapes, nn, env, charset, &W, blobs, weight, &worst);
        if (weighed < 0)
            return -1;
        if (weighed > 0)
            return 0; // a blob its prototype cannot weigh: nothing to beat, the word's reading stands
        std::vector<uint16_t> copy = text;
        if (vek_dtw_word_wlex_ce(error, env, copy.data()) != 0)
            return -1;
        if (copy == text && vek_dtw_word_wlex_nn_rm(error, env, copy.data()) != 0)
            return -1;
        if (copy == text && vek_dtw_coherent_alphabet(env, text.data()) && *weight < GOOD_MEAN * length
            && worst < GOOD_WORST)
            return 0; // it reads well
        counted = copy;
    }
    const LetterCounts c1 = count_letters(counted), c2 = count_letters(text);
    if (c2.capitals + c2.smalls < 2 || c2.capitals + c2.smalls < c2.digits
        || (c1.smalls < c1.capitals + c1.digits && c2.smalls < c2.capitals + c2.digits
            && vek_dtw_coherent_alphabet(env, text.data())))
        return 0;
    *weight += (lexweight + 2) / 4;
    return 1;
}

// The word-pattern sets a word is matched against: the upright pair, or the italic one (and
// the word sheared upright) when the word slants enough.
struct PatternChoice {
    stt_wpat* A = nullptr;
    stt_wpat* B = nullptr;
    int bound2 = BOUND2_LARGE;
    int italic = 0; // the shear that sets the word upright, 0 for none
};

int choose_patterns(const VekError* error, const stt_lexenv* env, stt_nn* nn, int colour, const uint8_t* top,
    int stride, const word& W, PatternChoice& out)
{
    const int xh = W.iwf_yc - W.iwf_yt, h = W.rect.y1 - W.rect.y0;
    const int slant = vek_sg_slant_get(error, colour, top, h, stride, W.rect.x0, W.rect.x1);
    if (slant < -1)
        return dtw_fail(error, CODE_SLANT);
    int pair = 0;
    if (slant >= ITALIC_ALWAYS) {
        pair = 2, out.italic = ITALIC_SHEAR;
    } else if (slant >= ITALIC_FROM) {
        if (!vek_language_is_greek(vek_lex_master_language(env)))
            pair = 2, out.italic = ITALIC_SHEAR;
    }
    const int sets = vek_dtw_get_dico_nwpat(nn);
    if (sets < 0)
        return dtw_fail(error, CODE_SETS);
    if (sets < MIN_SETS)
        return -1;
    if (vek_dtw_get_dico_wpat(nn, pair, &out.A) != 0 || vek_dtw_get_dico_wpat(nn, pair + 1, &out.B) != 0)
        return dtw_fail(error, CODE_SET);
    if (vek_dtw_get_wpat_hsmall(out.A) >= xh) {
        out.B = out.A;
        out.bound2 = BOUND1;
    }
    return 0;
}

// The word's pixels as the matcher reads them: cut out of the page, sheared upright when
// italic, and its strokes thickened when the patterns were drawn much smaller than the word.
struct WordPicture {
    Owned<uint8_t> original; // as cut out, for the rebuild
    int originalStride = 0;
    Owned<uint8_t> decoded; // sheared or thickened, when either was done
    const uint8_t* image = nullptr;
    int width = 0, stride = 0;
};

// 1 with the picture made, 0 when sheared upright the word is too narrow to match, -1 on failure.
int word_picture(const VekError* error, int colour, const uint8_t* top, int stride, const word& W,
    const PatternChoice& patterns, WordPicture& out)
{
    const int xh = W.iwf_yc - W.iwf_yt, w = W.rect.x1 - W.rect.x0, h = W.rect.y1 - W.rect.y0;
    uint8_t* raw = nullptr;
    if (vek_dtw_xtract(error, colour, top, h, stride, W.rect.x0, w, &raw, &out.originalStride) != 0)
        return dtw_fail(error, CODE_EXTRACT);
    out.original.reset(raw);
    out.image = out.original.get();
    out.width = w, out.stride = out.originalStride;
    if (patterns.italic) {
        uint8_t* sheared = nullptr;
        int w2 = 0;
        if (vek_sg_slant_do(error, ITALIC_SHEAR, out.original.get(), h, w, out.originalStride, &sheared, &w2) != 0)
            return dtw_fail(error, CODE_SHEAR);
        out.decoded.reset(sheared);
        out.image = sheared;
        out.width = w2;
        out.stride = (w2 + 31) / 32 * 4;
        if (xh > 2 * w2) {
            dtw_trace(error, "</DTW_WORD Ret=\"Check fail: iwf_yc - iwf_yt\">\n");
            return 0;
        }
    }
    if (3 * vek_dtw_get_wpat_hsmall(patterns.A) < 2 * xh) {
        if (!out.decoded) {
            const size_t bytes = size_t(h) * size_t(out.originalStride);
            out.decoded.reset(static_cast<uint8_t*>(malloc_with_hook(bytes)));
            if (!out.decoded)
                return dtw_no_memory(error, CODE_FRESH);
            std::memcpy(out.decoded.get(), out.original.get(), bytes);
            out.image = out.decoded.get();
        }
        vek_dtw_stroke_thicker_vert(out.decoded.get(), h, 0, out.width, out.stride);
        vek_dtw_stroke_thicker_horiz(out.decoded.get(), h, out.stride);
    }
    return 1;
}

} // namespace

int vek_dtw_coherent_alphabet(const stt_lexenv* env, const uint16_t* text)
{
    const int language = vek_lex_master_language(env);
    int lo = 0, hi = -1;
    if (vek_language_is_cyrillic(language))
        lo = 0x400, hi = 0x4FF;
    else if (vek_language_is_greek(language))
        lo = 0x370, hi = 0x3FF;
    else if (vek_language_is_hebrew(language))
        lo = 0x590, hi = 0x5FF;
    if (hi < lo)
        return 1;
    for (const uint16_t* p = text; *p; ++p)
        if ((dec_is_capital(*p) || dec_is_small(*p)) && (*p < lo || *p > hi))
            return 0;
    return 1;
}

int64_t vek_dtw_word_cost(int width, int xheight)
{
    if (width <= 0)
        return 0;
    const int64_t x = std::max(xheight, 1);
    // Rounded up, so that even a short word costs something.
    return (int64_t(width) * width * width + x * x * x - 1) / (x * x * x);
}

int vek_dtw_word(const VekError* error, int (*callback)(void*, int), void* context, stt_al* shapes, stt_nn* nn,
                 const stt_lexenv* env, const uint8_t* charset, int pitch, const uint8_t* page, int stride,
                 int lineIndex, LineList& lines, int wordIndex, WordList& words, BlobList& blobs, int* nwords,
                 int* nchanged, DtwBudget* budget)
{
    const word& W = words[wordIndex];
    if (!matcher_reads(W, blobs, pitch))
        return 0;
    std::vector<uint16_t> s;
    int weight = 0;
    const int asked = own_reading(error, shapes, nn, env, charset, W, blobs, s, &weight);
    if (asked <= 0)
        return asked;
    if (dtw_tracing(error)) {
        dtw_trace(error,
            "<DTW_WORD ID=\"" + std::to_string(wordIndex) + "\" Weight=\"" + std::to_string(weight) + "\" SolOrigin=\""
                + common::encode_utf8(s.data()) + "\">\n");
    }
    if (callback && callback(context, *nwords) == 0) {
        dtw_trace(error, "</DTW_WORD Ret=\"Callback stop!\">\n");
        return 1;
    }
    const int xh = W.iwf_yc - W.iwf_yt, w = W.rect.x1 - W.rect.x0, h = W.rect.y1 - W.rect.y0;
    if (budget) {
        const int64_t cost = vek_dtw_word_cost(w, xh);
        if (cost > budget->left) {
            ++budget->skipped;
            dtw_trace(error, "</DTW_WORD Ret=\"Beyond the page's budget\">\n");
            return 0;
        }
        budget->left -= cost;
    }
    const int colour = lines[lineIndex].inverted ? 1 : 0;
    const uint8_t* top = page + size_t(W.rect.y0) * size_t(stride);
    PatternChoice patterns;
    if (choose_patterns(error, env, nn, colour, top, stride, W, patterns) != 0)
        return -1;
    WordPicture picture;
    const int made = word_picture(error, colour, top, stride, W, patterns, picture);
    if (made <= 0)
        return made;
    dtw_trace(error, "[x0=" + std::to_string(W.rect.x0) + ", x1=" + std::to_string(W.rect.x1) + ", y0=" +
                         std::to_string(W.rect.y0) + ", y1=" + std::to_string(W.rect.y1) + "]\n");
    int language = 0, score = DTW_REJECT, lexlevel = 0;
    stt_lobjects* segments = nullptr;
    const int status = vek_dtw_decode(error, charset, const_cast<stt_lexenv*>(env), vek_dtw_word_in_lexicon,
        vek_dtw_next_in_word, vek_dtw_digram, vek_dtw_digrami, 0, patterns.A, patterns.B, BOUND1, patterns.bound2,
        PARAM, PARAM, picture.image, picture.stride, picture.width, h, W.iwf_yt - W.rect.y0, W.iwf_yc - W.rect.y0,
        &language, &score, &lexlevel, &segments);
    std::unique_ptr<stt_lobjects, int (*)(stt_lobjects*)> ownedSegments(segments, vek_upset_object);
    if (status != 0)
        return dtw_fail(error, CODE_DECODE);
    ++*nwords;
    if (dtw_tracing(error)) {
        Owned<uint16_t> read(vek_dtw_segment_get_word(error, segments));
        if (!read)
            return -1;
        dtw_trace(error,
            "\nnwords=" + std::to_string(*nwords) + "\nword id=" + five(wordIndex) + ", weight=" + five(weight)
                + ", dtw score=" + five(score) + ", \"" + common::encode_utf8(read.get()) + "\"\n");
    }
    if (score != DTW_REJECT && score < weight && segments) {
        dtw_trace(error, "This result is preferred\n");
        if (vek_dtw_chars(error, shapes, patterns.italic, lineIndex, lines, wordIndex, words, blobs,
                picture.original.get(), picture.originalStride, picture.width, language, lexlevel, segments)
            != 0)
            return dtw_fail(error, CODE_REBUILD);
        ++*nchanged;
    }
    dtw_trace(error, "</DTW_WORD Ret=\"Normal\">\n");
    return 0;
}

namespace {

// The text of a word split by a hyphen at a line's end joined with its other half: the line's
// last word, ending in a hyphen, with the next line's first; or the line's first word after the
// line before's last, ending in one. The other half into *partner (-1 when there is none); empty
// when the word is not split so.
std::vector<uint16_t> joined_with_other_half(const VekError* error, const line& L, const LineList& lines, int w,
                                             const WordList& words, const BlobList& blobs,
                                             const std::vector<uint16_t>& s, int* partner)
{
    std::vector<uint16_t> joined;
    *partner = -1;
    const int len = dtw_strlen(s.data());
    if (w == L.rightmost_word() && len > 0 && s[size_t(len - 1)] == u'-' && lines.live(L.next_in_parent)) {
        *partner = lines[L.next_in_parent].leftmost_word();
        std::vector<uint16_t> other;
        if (words.live(*partner) && text_of(error, words[*partner], blobs, other) == 0) {
            joined.assign(s.begin(), s.begin() + len - 1);
            joined.insert(joined.end(), other.begin(), other.end());
        }
    } else if (w == L.leftmost_word() && lines.live(L.prev_in_parent)) {
        *partner = lines[L.prev_in_parent].rightmost_word();
        std::vector<uint16_t> other;
        if (words.live(*partner) && text_of(error, words[*partner], blobs, other) == 0) {
            const int ol = dtw_strlen(other.data());
            if (ol > 0 && other[size_t(ol - 1)] == u'-') {
                joined.assign(other.begin(), other.begin() + ol - 1);
                joined.insert(joined.end(), s.begin(), s.end());
            }
        }
    }
    return joined;
}

// How the lexicon weighs word w of line L (text s) into *f: 0 for a word read from the line's own
// interpretation or already judged by the lexicon, else its weight, NOT_FOUND when the lexicon
// knows neither it nor, for a hyphenated word, the word with its other half. 0, or -1 when a
// lookup fails.
int lexicon_finding(const VekError* error, const stt_lexenv* env, const line& L, const LineList& lines, int w,
                    const WordList& words, const BlobList& blobs, const std::vector<uint16_t>& s, uint8_t* f)
{
    *f = NOT_FOUND;
    if (vek_dtw_string_inter(error, &words[w], blobs) || words[w].lexicon >= 2) {
        *f = 0;
        return 0;
    }
    if (lexicon_weight(error, env, s, f) != 0)
        return -1;
    if (*f != NOT_FOUND)
        return 0;
    // A hyphenated word is judged with its other half.
    int partner = -1;
    const std::vector<uint16_t> joined = joined_with_other_half(error, L, lines, w, words, blobs, s, &partner);
    if (words.live(partner) && vek_dtw_string_inter(error, &words[partner], blobs))
        *f = 0;
    if (!joined.empty() && *f == NOT_FOUND && lexicon_weight(error, env, joined, f) != 0)
        return -1;
    return 0;
}

} // namespace

int vek_dtw_lines(const VekError* error, int run, int (*callback)(void*, int), void* context, stt_param* param,
                  const uint8_t* page, int stride, ZoneList* zones, CellList* cells, LineList* lines, WordList* words,
                  BlobList* blobs)
{
    if (!param || !param->progress)
        return -1;
    stt_advance* progress = param->progress;
    progress->phase = PHASE;
    progress->current = 0;
    progress->total = words ? words->count : 0;
    if (vek_advance(progress) < 0)
        return 1;
    const stt_segocr* c = param->context;
    stt_nn* nn = c ? c->classifier : nullptr;
    auto finish = [&]() {
        progress->current = progress->total;
        if (vek_advance(progress) < 0)
            return 1;
        return 0;
    };
    if (run == 0 || !nn || vek_dtw_get_dico_nwpat(nn) <= 3 || !zones || !cells || !lines || !words || !blobs || !page)
        return finish();
    const auto* env = static_cast<const stt_lexenv*>(c->lexicon_set);
    dtw_trace(error, "<DTW_LINES Descrption=\"Logging VEK_DTW_LINES() result\">\n");
    int height = 0;
    for (int l : vek_dec_page_lines(*zones, *cells, *lines))
        height = std::max<int>(height, (*lines)[l].rect.y1);
    for (int w = words->first, guard = words->slots(); words->live(w) && guard-- > 0; w = words->next(w))
        height = std::max<int>(height, (*words)[w].rect.y1);
    const std::vector<int> all = vek_dec_page_lines(*zones, *cells, *lines);
    try {
        for (int l : all)
            if (measure_line(error, page, stride, height, *lines, *words, l) != 0)
                return dtw_fail(error, CODE_BUFFERS);
    } catch (const std::bad_alloc&) {
        dtw_no_memory(error, CODE_FRESH);
        return dtw_fail(error, CODE_BUFFERS);
    }
    int n = 0, nwords = 0, nchanged = 0;
    int64_t pageWords = 0;
    for (int l : all)
        pageWords += int64_t(vek_dec_line_words(*lines, l, *words).size());
    DtwBudget allowance;
    allowance.left = std::max(BUDGET_MIN, BUDGET_PER_WORD * pageWords);
    DtwBudget* budget = callback ? nullptr : &allowance;
    auto report = [&]() {
        if (budget && budget->skipped && error)
            error->logging(vek::OWNER_LAYOUT, vek::SEV_INFO, 0,
                           "Best accuracy: the page's budget is spent; " + std::to_string(budget->skipped) +
                               " words keep the character pass's reading.");
    };
    try {
        for (int l : all) {
            const line& L = (*lines)[l];
            const int pitch = L.fixed_pitch ? std::max<int>(L.pitch, 1) : 0;
            for (int w : vek_dec_line_words(*lines, l, *words)) {
                if (!words->live(w))
                    continue;
                std::vector<uint16_t> s;
                if (text_of(error, (*words)[w], *blobs, s) != 0)
                    return dtw_fail(error, CODE_TEXT);
                uint8_t f = NOT_FOUND;
                if (lexicon_finding(error, env, L, *lines, w, *words, *blobs, s, &f) != 0)
                    return dtw_fail(error, CODE_LOOKUP);
                if (f == NOT_FOUND) {
                    const int r = vek_dtw_word(error, callback, context, c->shapes, nn, env, c->allowed, pitch, page,
                                               stride, l, *lines, w, *words, *blobs, &nwords, &nchanged, budget);
                    if (r < 0)
                        return dtw_fail(error, CODE_WORD);
                    if (r == 1 || (!callback && nwords > MAX_WORDS_WITHOUT_CALLBACK)) {
                        dtw_trace(error, "Exit of vek_dtw_lines: too many words already processed.\n");
                        report();
                        const int stop = finish();
                        dtw_trace(error, "</DTW_LINES Ret=\"Normal exit\">\n");
                        return stop;
                    }
                }
                progress->current = n;
                if (n % REPORT_EVERY == 0 && vek_advance(progress) < 0)
                    return 1;
                ++n;
            }
        }
    } catch (const std::bad_alloc&) {
        return dtw_no_memory(error, CODE_FRESH);
    }
    report();
    const int stop = finish();
    dtw_trace(error, "</DTW_LINES Ret=\"Normal exit\">\n");
    return stop;
}
