#include "dec_selflearn.h"

#include "dec_chars.h"
#include "dec_decide.h"
#include "vek_stages.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int MAX_READINGS = 8;
constexpr int MAX_OCCURRENCES = 0xFFFF;
constexpr uint16_t GREEK_IOTA = 0x0399, CYRILLIC_I = 0x0406;

bool counters_reachable(const VekStages& st)
{
    return st.alproaltn && st.alproalt && st.alproalt_get_occurences && st.alproalt_set_occurences &&
           st.alproalt_get_cnt_match && st.alproalt_set_cnt_match && st.alproalt_get_cnt_match_lexicon &&
           st.alproalt_set_cnt_match_lexicon && st.alproalt_get_cnt_match_lexicon_alpha &&
           st.alproalt_set_cnt_match_lexicon_alpha && st.alproalt_get_cnt_match_digit &&
           st.alproalt_set_cnt_match_digit;
}

// The four counters of a prototype's reading: chosen, in a lexicon word, in an alphabetic
// lexicon word, in a number.
struct Counters {
    int match = 0, lexicon = 0, alpha = 0, digit = 0;
};

Counters counters_of(stt_al* shapes, int key, int n)
{
    const VekStages& st = vek_stages();
    Counters c;
    // Results are not examined: a counter that cannot be read counts 0.
    st.alproalt_get_cnt_match(nullptr, shapes, key, n, &c.match);
    st.alproalt_get_cnt_match_lexicon(nullptr, shapes, key, n, &c.lexicon);
    st.alproalt_get_cnt_match_lexicon_alpha(nullptr, shapes, key, n, &c.alpha);
    st.alproalt_get_cnt_match_digit(nullptr, shapes, key, n, &c.digit);
    return c;
}

int readings_of(stt_al* shapes, int key)
{
    int n = 0;
    if (vek_stages().alproaltn(nullptr, shapes, key, &n) < 0)
        return 0;
    return std::clamp(n, 0, MAX_READINGS);
}

std::vector<uint16_t> text_of(const sblob& b)
{
    std::vector<uint16_t> t;
    for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && b.alternatives[i]; ++i)
        t.push_back(b.alternatives[i]);
    t.push_back(0);
    return t;
}

template <class Test>
bool every(const std::vector<uint16_t>& t, Test test)
{
    return t.size() > 1 && std::all_of(t.begin(), t.end() - 1, test);
}

} // namespace

int vek_dec_set_cnt(const VekError*, stt_al* shapes, const WordList& words, int w, const BlobList& blobs)
{
    const VekStages& st = vek_stages();
    if (!shapes || !counters_reachable(st) || !words.live(w))
        return 0;
    const word& W = words[w];
    int members = 0;
    bool shortLone = false;
    int guard = blobs.slots();
    for (int b = W.leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
        ++members;
        shortLone = text_of(blobs[b]).size() < 3;
    }
    // A lone blob of a single character is no evidence of a number's digits.
    const bool loneShort = members == 1 && shortLone;
    guard = blobs.slots();
    for (int b = W.leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
        const sblob& B = blobs[b];
        if (B.shape < 0 || B.alternatives[0] == DEC_REJECT || B.alternatives[0] == 0)
            continue;
        const int key = B.shape;
        int occurrences = 0;
        st.alproalt_get_occurences(nullptr, shapes, key, &occurrences);
        if (occurrences < MAX_OCCURRENCES)
            st.alproalt_set_occurences(nullptr, shapes, key, ++occurrences);
        if (occurrences == 1)
            for (int n = 0, count = readings_of(shapes, key); n < count; ++n) {
                st.alproalt_set_cnt_match(nullptr, shapes, key, n, 0);
                st.alproalt_set_cnt_match_lexicon(nullptr, shapes, key, n, 0);
                st.alproalt_set_cnt_match_lexicon_alpha(nullptr, shapes, key, n, 0);
                st.alproalt_set_cnt_match_digit(nullptr, shapes, key, n, 0);
            }
        const int n = B.alt();
        if (n < 0 || n >= readings_of(shapes, key))
            continue;
        const Counters c = counters_of(shapes, key, n);
        st.alproalt_set_cnt_match(nullptr, shapes, key, n, c.match + 1);
        const std::vector<uint16_t> t = text_of(B);
        if (W.lexicon == DEC_NUMB && !loneShort && every(t, dec_is_digit))
            st.alproalt_set_cnt_match_digit(nullptr, shapes, key, n, c.digit + 1);
        if (W.lexicon == DEC_WORD && W.lexicon_weight() > 1) {
            st.alproalt_set_cnt_match_lexicon(nullptr, shapes, key, n, c.lexicon + 1);
            if (every(t, dec_is_capital) || every(t, dec_is_small) || every(t, dec_is_digit))
                st.alproalt_set_cnt_match_lexicon_alpha(nullptr, shapes, key, n, c.alpha + 1);
        }
    }
    return 0;
}

int vek_dec_check_in_charset_alphabet(int alphabet, const uint8_t*, const uint16_t* text)
{
    if (alphabet < 1 || alphabet > 4)
        return -1;
    const auto include = vek_stages().nn_alphabet_include;
    if (!text || !include)
        return 1;
    for (const uint16_t* p = text; *p; ++p) {
        uint16_t c = *p;
        if (c == DEC_STROKE)
            c = alphabet == 3 ? CYRILLIC_I : alphabet == 2 ? GREEK_IOTA : uint16_t(u'I');
        if (!include(alphabet, c))
            return 0;
    }
    return 1;
}

int vek_dec_check_in_same_alphabet(const VekError*, const uint8_t* charset, stt_al* shapes, int key)
{
    const VekStages& st = vek_stages();
    if (!counters_reachable(st))
        return 1;
    std::vector<std::vector<uint16_t>> chosen;
    for (int n = 0, count = readings_of(shapes, key); n < count; ++n) {
        if (counters_of(shapes, key, n).match <= 0)
            continue;
        uint16_t text[2 * BLOB_ALTERNATIVE_UNITS + 1] = {};
        uint8_t weight = 0;
        if (st.alproalt(nullptr, shapes, key, n, text, &weight) < 0)
            continue;
        const uint16_t* end = std::find(text, text + 2 * BLOB_ALTERNATIVE_UNITS, uint16_t(0));
        chosen.emplace_back(static_cast<const uint16_t*>(text), end + 1);
    }
    if (chosen.size() <= 1)
        return 1;
    for (int alphabet = 1; alphabet <= 4; ++alphabet)
        if (std::all_of(chosen.begin(), chosen.end(), [&](const std::vector<uint16_t>& t) {
                return vek_dec_check_in_charset_alphabet(alphabet, charset, t.data()) == 1;
            }))
            return 1;
    return 0;
}

int vek_dec_set_confirmed(const VekError* error, const uint8_t* charset, stt_al* shapes)
{
    const VekStages& st = vek_stages();
    if (!shapes || !counters_reachable(st) || !st.vek_al_key_pro_first || !st.vek_al_key_pro_next ||
        !st.alproalt_set_confirmed || !st.alproalt_set_confirmed_digit || !st.alproalt_get_confirmed)
        return 0;
    int key = -1;
    for (int more = st.vek_al_key_pro_first(nullptr, shapes, &key); more >= 0 && key >= 0;
         more = st.vek_al_key_pro_next(nullptr, shapes, &key)) {
        int occurrences = 0;
        if (st.alproalt_get_occurences(nullptr, shapes, key, &occurrences) < 0 || occurrences == 0)
            continue;
        const int n = readings_of(shapes, key);
        std::vector<Counters> c;
        for (int k = 0; k < n; ++k)
            c.push_back(counters_of(shapes, key, k));
        // Lexicon evidence: one reading took every lexicon and number match, more than one.
        int L = 0, d = -1, S = 0;
        for (int k = 0; k < n; ++k) {
            if (c[size_t(k)].lexicon > L)
                L = c[size_t(k)].lexicon, d = k;
            S += c[size_t(k)].lexicon + c[size_t(k)].digit;
        }
        if (L > 1 && S == L && c[size_t(d)].alpha == L && vek_dec_check_in_same_alphabet(error, charset, shapes, key) == 1)
            st.alproalt_set_confirmed(nullptr, shapes, key, d);
        int confirmed = -1;
        st.alproalt_get_confirmed(nullptr, shapes, key, &confirmed);
        if (confirmed != -1 || std::any_of(c.begin(), c.end(), [](const Counters& x) { return x.lexicon > 0; }))
            continue;
        // A slash that was chosen is never taken for a digit.
        bool slash = false;
        for (int k = 0; k < n && !slash; ++k) {
            if (c[size_t(k)].match <= 0)
                continue;
            uint16_t text[2 * BLOB_ALTERNATIVE_UNITS + 1] = {};
            uint8_t weight = 0;
            slash = st.alproalt(nullptr, shapes, key, k, text, &weight) == 0 && text[0] == u'/';
        }
        if (slash)
            continue;
        // Digit evidence: one reading took every number match, more than one.
        int M = 0, m = -1, sum = 0;
        for (int k = 0; k < n; ++k) {
            if (c[size_t(k)].digit > M)
                M = c[size_t(k)].digit, m = k;
            sum += c[size_t(k)].digit;
        }
        if (M > 1 && sum == M)
            st.alproalt_set_confirmed_digit(nullptr, shapes, key, m);
    }
    return 0;
}

int vek_dec_reset_cnt(const VekError*, stt_al* shapes)
{
    const VekStages& st = vek_stages();
    if (!shapes || !st.vek_al_key_pro_first || !st.vek_al_key_pro_next || !st.alproalt_set_occurences)
        return 0;
    int key = -1;
    for (int more = st.vek_al_key_pro_first(nullptr, shapes, &key); more >= 0 && key >= 0;
         more = st.vek_al_key_pro_next(nullptr, shapes, &key))
        st.alproalt_set_occurences(nullptr, shapes, key, 0);
    return 0;
}

int vek_dec_selflearning(const VekError* error, const uint8_t* charset, const LineList& lines, const int* order,
                         int count, const WordList& words, BlobList& blobs, stt_al* shapes)
{
    if (!shapes || !order)
        return 0;
    const auto each_word = [&](auto visit) {
        for (int i = 0; i < count; ++i) {
            const int l = order[i];
            if (!lines.live(l))
                continue;
            int guard = words.slots();
            for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line)
                visit(w);
        }
    };
    each_word([&](int w) { vek_dec_set_cnt(error, shapes, words, w, blobs); });
    vek_dec_set_confirmed(error, charset, shapes);
    const auto confirmed_of = vek_stages().alproalt_get_confirmed;
    each_word([&](int w) {
        int guard = blobs.slots();
        for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word) {
            int confirmed = -1;
            if (blobs[b].shape < 0 || !confirmed_of || confirmed_of(nullptr, shapes, blobs[b].shape, &confirmed) < 0)
                confirmed = -1;
            blobs[b].confirmed() = int16_t(confirmed != -1 ? 1 : 0);
        }
    });
    return 0;
}
