#include "dec_alts.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int MAX_WEIGHT = 255;
// Linguistic weights are scaled by the word context weight over the largest bonus (90); above
// this product the weight is the largest.
constexpr int LINT_SCALE = 90, LINT_LIMIT = 23039;

size_t text_length(const uint16_t* t)
{
    size_t n = 0;
    while (n < DEC_ALT_TEXT - 1 && t[n])
        ++n;
    return n;
}

bool same_text(const uint16_t* a, const uint16_t* b)
{
    const size_t n = text_length(a);
    return n == text_length(b) && std::equal(a, a + n, b);
}

} // namespace

void dec_alt_set_text(stt_dalt& a, const char16_t* text, size_t length)
{
    std::fill(std::begin(a.text), std::end(a.text), uint16_t(0));
    const size_t n = std::min<size_t>(length, DEC_ALT_TEXT - 1);
    for (size_t i = 0; i < n; ++i)
        a.text[i] = uint16_t(text[i]);
}

int vek_dec_alt_read(const sblob& b, stt_dalt* out)
{
    const int count = b.nb_alternatives;
    if (!out)
        return count;
    int at = 0;
    for (int k = 0; k < count && k < DEC_ALT_MAX && at < BLOB_ALTERNATIVE_UNITS; ++k) {
        stt_dalt a;
        int n = 0;
        while (at < BLOB_ALTERNATIVE_UNITS && b.alternatives[at] != 0) {
            if (n < DEC_ALT_TEXT - 1)
                a.text[n++] = b.alternatives[at];
            ++at;
        }
        ++at;
        a.wocr = b.weight_ocr[k];
        a.wlint = b.weight_lic[k];
        a.wtypo = b.weight_typ[k];
        a.altID = k == 0 ? int16_t(b.alt()) : -1; // 16 bits on the blob
        a.origin = DEC_ALT_FROM_BLOB;
        out[k] = a;
    }
    return count;
}

int vek_dec_alt_pushback(sblob& b, const stt_dalt* alts, int count)
{
    std::fill(std::begin(b.alternatives), std::end(b.alternatives), uint16_t(0));
    int at = 0, n = 0;
    for (; n < count && n < BLOB_MAX_ALTERNATIVES; ++n) {
        const size_t length = text_length(alts[n].text);
        if (at + int(length) + 1 > BLOB_ALTERNATIVE_UNITS)
            break; // the first that does not fit ends the copy
        std::copy(alts[n].text, alts[n].text + length, b.alternatives + at);
        at += int(length) + 1;
        b.weight_ocr[n] = uint16_t(std::clamp(alts[n].wocr, 0, 0xFFFF));
        b.weight_lic[n] = uint16_t(std::clamp(alts[n].wlint, 0, 0xFFFF));
        b.weight_typ[n] = uint16_t(std::clamp(alts[n].wtypo, 0, 0xFFFF));
    }
    b.nb_alternatives = uint8_t(n);
    if (n > 0)
        b.alt() = int16_t(alts[0].altID);
    return n;
}

int vek_dec_alt_add(int count, stt_dalt* alts, const stt_dalt& record)
{
    if (count <= 0) {
        alts[0] = record;
        alts[0].origin = DEC_ALT_ADDED;
        return 1;
    }
    bool held = false;
    for (int k = 0; k < count; ++k) {
        if (!same_text(alts[k].text, record.text))
            continue;
        if (k == 0)
            return count; // the first reading stays as it is
        held = true;
        if (alts[k].origin == DEC_ALT_FROM_BLOB || alts[k].wsum() > record.wsum()) {
            const uint8_t rank = alts[k].rank;
            alts[k] = record;
            alts[k].rank = rank;
            alts[k].origin = DEC_ALT_ADDED;
            return count;
        }
    }
    if (held)
        return count;
    if (count < DEC_ALT_MAX) {
        alts[count] = record;
        alts[count].origin = DEC_ALT_ADDED;
        return count + 1;
    }
    int worst = 1;
    for (int k = 2; k < DEC_ALT_MAX; ++k)
        if (alts[k].wsum() > alts[worst].wsum())
            worst = k;
    alts[worst] = record;
    alts[worst].origin = DEC_ALT_ADDED;
    return count;
}

int vek_dec_alt_del(stt_dalt* alts, int count, int index)
{
    if (index < 0 || index >= count)
        return 0;
    std::move(alts + index + 1, alts + count, alts + index);
    return count - 1;
}

int vek_dec_alt_updateFirst(stt_dalt* alts, int count, int wocr, int wlint, int wtypo, int altID, const uint16_t* text)
{
    count = std::clamp(count, 0, DEC_ALT_MAX);
    for (int k = 0; k < count; ++k)
        if (same_text(alts[k].text, text)) {
            count = vek_dec_alt_del(alts, count, k);
            break;
        }
    const int kept = std::min(count, DEC_ALT_MAX - 1);
    std::move_backward(alts, alts + kept, alts + kept + 1);
    stt_dalt first;
    std::copy(text, text + text_length(text), first.text);
    first.wocr = wocr, first.wlint = wlint, first.wtypo = wtypo, first.altID = altID;
    first.origin = DEC_ALT_ADDED;
    alts[0] = first;
    return kept + 1;
}

int vek_dec_alt_compare(const stt_dalt& a, const stt_dalt& b)
{
    if (a.wsum() != b.wsum())
        return a.wsum() < b.wsum() ? -1 : 1;
    return int(a.rank) - int(b.rank);
}

int vek_dec_alt_sort_q(stt_dalt* alts, int count)
{
    for (int k = 0; k < count; ++k)
        alts[k].rank = uint8_t(k);
    if (count > 2)
        std::sort(alts + 1, alts + count,
                  [](const stt_dalt& a, const stt_dalt& b) { return vek_dec_alt_compare(a, b) < 0; });
    return 0;
}

int vek_dec_alt_sort(stt_dalt* alts, int count)
{
    for (int j = 1; j < count; ++j)
        for (int k = count - 1; k > j; --k)
            if (alts[k].wsum() < alts[j].wsum())
                std::swap(alts[k], alts[j]);
    return 0;
}

int vek_dec_alt_align(stt_dalt* alts, int count)
{
    if (count <= 0)
        return 0;
    stt_dalt& first = alts[0];
    int s = first.wsum();
    for (int d = 0; d < count;) {
        int j = d;
        while (j < count && alts[j].wsum() >= s)
            ++j;
        if (j == count)
            break;
        int g = alts[j].wsum();
        const int h = first.wtypo;
        if (h >= s - g) {
            first.wtypo = h - (s - g); // the first gives up typography down to the lighter one
        } else {
            first.wtypo = 0;
            const int add = s - h - g;
            for (int k = j; k < count; ++k) {
                stt_dalt& a = alts[k];
                const int typo = a.wtypo + add;
                if (typo <= MAX_WEIGHT) {
                    a.wtypo = typo;
                } else {
                    a.wtypo = MAX_WEIGHT;
                    a.wlint += typo - MAX_WEIGHT;
                    if (a.wtypo + a.wlint > 2 * MAX_WEIGHT)
                        a.wlint = MAX_WEIGHT;
                }
            }
            g = s - h;
        }
        d = j + 1;
        s = g;
    }
    return 0;
}

int vek_dec_alt_normalize(const stt_dalt* alts, int count, int positions, stt_dalt* out, int wordContext)
{
    const int n = std::max(positions, 1);
    for (int k = 0; k < count; ++k) {
        stt_dalt a;
        std::memcpy(a.text, alts[k].text, sizeof a.text);
        a.altID = alts[k].altID;
        a.origin = alts[k].origin;
        a.wocr = std::min(alts[k].wocr, MAX_WEIGHT);
        a.wtypo = std::min((n / 2 + alts[k].wtypo) / n, MAX_WEIGHT);
        const long lint = long(wordContext) * alts[k].wlint;
        a.wlint = lint > LINT_LIMIT ? MAX_WEIGHT : int(lint / LINT_SCALE);
        out[k] = a;
    }
    vek_dec_alt_sort_q(out, count);
    vek_dec_alt_align(out, count);
    return 0;
}

int vek_dec_alt_get_attributes(const stt_dalt* alts, int count, const uint16_t* text, int* wocr, int* wlint,
                               int* wtypo, int* altID)
{
    if (!alts || !text || count <= 0)
        return -1;
    for (int k = 0; k < count; ++k)
        if (same_text(alts[k].text, text)) {
            if (wocr)
                *wocr = alts[k].wocr;
            if (wlint)
                *wlint = alts[k].wlint;
            if (wtypo)
                *wtypo = alts[k].wtypo;
            if (altID)
                *altID = alts[k].altID;
            return k;
        }
    return -1;
}
