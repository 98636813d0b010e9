#include "dec_heights.h"

#include "dec_break.h"
#include "nn_casemap.h"
#include "nn_classes.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<uint16_t> solution(const sblob& b)
{
    std::vector<uint16_t> t;
    for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && b.alternatives[i] != 0; ++i)
        t.push_back(b.alternatives[i]);
    t.push_back(0);
    return t;
}

bool measured(const sblob& b) { return !(b.style & (BLOB_DROPCAP | BLOB_SUPERSCRIPT | BLOB_SUBSCRIPT)); }

bool of_class(const sblob& b, int heightClass)
{
    const std::vector<uint16_t> t = solution(b);
    switch (heightClass) {
    case DEC_HEIGHT_SMALL:
        return vek_nn_is_small_x(t.data()) != 0;
    case DEC_HEIGHT_CAPITAL:
        return vek_nn_is_capital_x(t.data()) != 0;
    case DEC_HEIGHT_DIGIT:
        return vek_nn_is_digit(t.data()) != 0;
    default:
        return true;
    }
}

int height_of(const sblob& b) { return std::max(1, b.rect.y1 - b.rect.y0); }

// Visits the measured blobs of the line's words (only the words that are not case-ambiguous when
// asked).
template <class Visit>
void each_blob(const VekError* error, const LineList& lines, int l, const WordList& words, const BlobList& blobs,
               const uint8_t* charset, bool skipAmbiguous, Visit visit)
{
    if (!lines.live(l))
        return;
    int wg = words.slots();
    for (int w = lines[l].leftmost_word(); words.live(w) && wg-- > 0; w = words[w].right_in_line) {
        if (skipAmbiguous && vek_dec_lowupp_word(error, charset, w, words, blobs))
            continue;
        int bg = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && bg-- > 0; b = blobs[b].right_in_word)
            if (measured(blobs[b]))
                visit(blobs[b]);
    }
}

int mean_height(const VekError* error, const LineList& lines, int l, const WordList& words, const BlobList& blobs,
                const uint8_t* charset, int heightClass, bool skipAmbiguous, int* count)
{
    long sum = 0;
    int n = 0;
    each_blob(error, lines, l, words, blobs, charset, skipAmbiguous, [&](const sblob& b) {
        if (of_class(b, heightClass))
            sum += height_of(b), ++n;
    });
    *count = n;
    return n ? int(sum / n) : 0;
}

int tolerance(const LineList& lines, int l)
{
    const int o = std::max(2, (lines[l].height + 7) / 8);
    return o * o;
}

} // namespace

int vek_dec_lowupp_word(const VekError*, const uint8_t* charset, int w, const WordList& words, const BlobList& blobs)
{
    std::vector<uint16_t> text;
    int guard = blobs.slots();
    for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
        std::vector<uint16_t> t = solution(blobs[b]);
        text.insert(text.end(), t.begin(), t.end() - 1);
    }
    if (text.empty())
        return 0;
    text.push_back(0);
    std::vector<uint16_t> out(text.size(), 0);
    return vek_nn_lowupp_pnt(charset, text.data(), out.data()) > 0 ? 1 : 0;
}

int vek_dec_line_small_xheight(const VekError* error, const LineList& lines, int l, const WordList& words,
                               const BlobList& blobs, const uint8_t* charset, int* count)
{
    return mean_height(error, lines, l, words, blobs, charset, DEC_HEIGHT_SMALL, true, count);
}

int vek_dec_line_capital_xheight(const LineList& lines, int l, const WordList& words, const BlobList& blobs, int* count)
{
    return mean_height(nullptr, lines, l, words, blobs, nullptr, DEC_HEIGHT_CAPITAL, false, count);
}

int vek_dec_xheight_var(const VekError* error, const LineList& lines, int l, const WordList& words,
                        const BlobList& blobs, const uint8_t* charset, int heightClass, int reference, int* variance)
{
    long sum = 0;
    int n = 0;
    each_blob(error, lines, l, words, blobs, charset, true, [&](const sblob& b) {
        if (of_class(b, heightClass)) {
            const long d = height_of(b) - reference;
            sum += d * d, ++n;
        }
    });
    *variance = n ? int(sum / n) : 0;
    return 0;
}

int vek_dec_line_xheight(const VekError* error, const LineList& lines, int l, const WordList& words,
                         const BlobList& blobs, const uint8_t* charset, int* xheight, int* capheight, int* reliable)
{
    *xheight = *capheight = *reliable = 0;
    if (!lines.live(l))
        return 0;
    int j = 0, g = 0;
    int C = vek_dec_line_capital_xheight(lines, l, words, blobs, &j);
    int X = vek_dec_line_small_xheight(error, lines, l, words, blobs, charset, &g);
    int flag = g >= j ? 1 : 0;
    if (X == 0 && C == 0) {
        *reliable = flag;
        return 0;
    }
    const int o2 = tolerance(lines, l);
    int vc = 0, vx = 0;
    if (C != 0)
        vek_dec_xheight_var(error, lines, l, words, blobs, charset, DEC_HEIGHT_CAPITAL, C, &vc);
    if (X != 0)
        vek_dec_xheight_var(error, lines, l, words, blobs, charset, DEC_HEIGHT_SMALL, X, &vx);
    if (vc > o2)
        C = 0, flag = 1;
    if (vx > o2)
        X = 0, flag = 0;
    if (g <= 1 && C != 0)
        X = 0;
    if (j <= 1 && X != 0) {
        C = 0;
    } else if (C != 0 && X != 0 && (C > 2 * X || 5 * X > 4 * C)) {
        C = 0;
        if (flag != 1)
            X = 0;
    }
    *xheight = X, *capheight = C, *reliable = flag;
    return 0;
}

int vek_dec_line_digit_xheight(const LineList& lines, int l, const VekError* error, const uint8_t* charset,
                               const WordList& words, const BlobList& blobs)
{
    if (!lines.live(l))
        return 0;
    int n = 0;
    const int D = mean_height(error, lines, l, words, blobs, charset, DEC_HEIGHT_DIGIT, false, &n);
    if (n == 0 || D == 0)
        return 0;
    int variance = 0;
    vek_dec_xheight_var(error, lines, l, words, blobs, charset, DEC_HEIGHT_DIGIT, D, &variance);
    return variance > tolerance(lines, l) ? 0 : D;
}

DecLineHeights vek_dec_line_parameters(const VekError* error, const LineList& lines, int l, const WordList& words,
                                       const BlobList& blobs, const uint8_t* charset, int skew)
{
    DecLineHeights h;
    if (!lines.live(l))
        return h;
    int x = 0, c = 0, reliable = 0;
    vek_dec_line_xheight(error, lines, l, words, blobs, charset, &x, &c, &reliable);
    h.reliable = reliable;
    h.xheight = reliable ? x : 0;
    h.capheight = reliable ? 0 : c;
    h.skew = skew;
    vek_dec_skew_refine(lines, l, words, blobs, &h.skew);
    vek_dec_baseline(h.skew, lines, l, words, blobs, &h.baseline);
    if (h.baseline != 0 && h.xheight == 0 && h.capheight == 0)
        h.digit_height = vek_dec_line_digit_xheight(lines, l, error, charset, words, blobs);
    return h;
}
