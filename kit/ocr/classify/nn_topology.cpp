#include "nn_topology.h"

#include "nn_casemap.h"
#include "nn_chrset.h"
#include "nn_dictionary.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

constexpr int LARGEST = INT_MAX;
constexpr int BLOCK = NN_TOPO_CODES;
constexpr int MAX_SETS = 7;
constexpr int TEXT_UNITS = 64;
constexpr int64_t SINGLE_CLAMP = 32767;
constexpr int NOT_SET = -255;
constexpr int METHOD_PROPORTIONS = 0;
constexpr int HYPHEN_LEAST_RATIO = 277;
constexpr uint16_t LEFT_GUILLEMET = 0x00AB, RIGHT_GUILLEMET = 0x00BB, BLACK_SQUARE = 0x25A0;

// A bounded copy of a candidate string with its characters' table rows, looked up once: a pair
// is measured on every set and in several variants.
struct Text {
    uint16_t u[TEXT_UNITS + 1] = {};
    int16_t code[TEXT_UNITS]; // read only below n: left unset
    int n = 0;
    bool known = true; // every character has a row
    Text() = default;
    explicit Text(const uint16_t* t)
    {
        while (t && t[n] && n < TEXT_UNITS)
            u[n] = t[n], ++n;
        u[n] = 0;
        intern();
    }
    static Text of(uint16_t c)
    {
        Text t;
        t.u[0] = c, t.u[1] = 0, t.n = 1;
        t.intern();
        return t;
    }
    // The rows of the first n units, after u and n were written.
    void intern()
    {
        known = true;
        for (int i = 0; i < n; ++i) {
            const int c = nn_topo_intern(u[i]);
            code[i] = int16_t(c);
            known &= c >= 0;
        }
    }
    bool is(const char16_t* s) const
    {
        int i = 0;
        for (; s[i]; ++i)
            if (i >= n || u[i] != s[i])
                return false;
        return i == n;
    }
};

int sets_of(const stt_nn* nn) { return nn && nn->topo_data1 ? std::max(0, nn->topo_nb) : 0; }

const int8_t* set_table(const stt_nn* nn, int s)
{
    return reinterpret_cast<const int8_t*>(nn->topo_data1) + size_t(s) * NN_TOPO_SET_BYTES;
}

// Largest ascent and descent of a text's characters in a set; false for a character without a row.
bool extents(const stt_nn* nn, int s, const Text& t, int& top, int& bottom)
{
    top = bottom = NOT_SET;
    if (!t.known)
        return false;
    const int8_t* table = set_table(nn, s);
    for (int i = 0; i < t.n; ++i) {
        top = std::max(top, int(table[t.code[i]]));
        bottom = std::max(bottom, int(table[BLOCK + t.code[i]]));
    }
    return true;
}

bool width_sum(const stt_nn* nn, int s, const Text& t, int& sum)
{
    sum = 0;
    if (!t.known)
        return false;
    const int8_t* table = set_table(nn, s);
    for (int i = 0; i < t.n; ++i)
        sum += table[2 * BLOCK + t.code[i]];
    return true;
}

enum class Measure { missing, none, measured };

// The pair measure on one set: the squared misfits of the two boxes' edge differences against
// the texts' predicted ones, summed and subtracted.
Measure pair_measure(const stt_nn* nn, int s, const Text& a, const Text& b, int size, int dtop, int dbottom, bool single,
                     int64_t& plus, int64_t& minus)
{
    int top1 = 0, bottom1 = 0, top2 = 0, bottom2 = 0;
    if (!extents(nn, s, a, top1, bottom1) || !extents(nn, s, b, top2, bottom2))
        return Measure::missing;
    const int64_t S = std::max(top1, top2) + std::max(bottom1, bottom2);
    if (S == 0)
        return Measure::none;
    const int64_t u = int64_t(dtop) * S - int64_t(top2 - top1) * size;
    const int64_t v = int64_t(dbottom) * S - int64_t(bottom2 - bottom1) * size;
    int64_t p = std::llabs(u + v), q = std::llabs(u - v);
    if (single)
        p = std::min(p, SINGLE_CLAMP), q = std::min(q, SINGLE_CLAMP);
    plus = p * p, minus = q * q;
    return Measure::measured;
}

int pair_score(const stt_nn* nn, const Text& a, const Text& b, int size, int dtop, int dbottom, bool single)
{
    if (size < 1)
        return LARGEST;
    bool measured = false;
    int64_t best = LARGEST;
    for (int s = 0; s < sets_of(nn); ++s) {
        int64_t p = 0, q = 0;
        const Measure m = pair_measure(nn, s, a, b, size, dtop, dbottom, single, p, q);
        if (m == Measure::missing)
            return LARGEST;
        if (m == Measure::none)
            continue;
        best = measured ? std::min(best, std::max(p, q)) : std::max(p, q);
        measured = true;
        if (best == 0)
            break;
    }
    if (!measured)
        return 0;
    return int(std::min<int64_t>(255, best / (int64_t(size) * size)));
}

bool guillemets(const Text& t) { return t.is(u"<<") || t.is(u">>"); }

// The pair score with the typographic variants of either text.
int variant_score(const stt_nn* nn, const Text& a, const Text& b, int size, int dtop, int dbottom)
{
    const bool single = a.n == 1 && b.n == 1;
    int best = pair_score(nn, a, b, size, dtop, dbottom, single);
    const nn_alt_typo* rows = nn_alt_typography();
    if (a.n == 1 && nn_has_alt_typography(a.u[0]))
        for (int r = 0; r < NN_ALT_TYPO_ROWS; ++r)
            if (rows[r].character == a.u[0])
                best = std::min(best, pair_score(nn, Text::of(rows[r].alternative), b, size, dtop, dbottom, single));
    if (b.n == 1 && nn_has_alt_typography(b.u[0]))
        for (int r = 0; r < NN_ALT_TYPO_ROWS; ++r)
            if (rows[r].character == b.u[0])
                best = std::min(best, pair_score(nn, a, Text::of(rows[r].alternative), size, dtop, dbottom, single));
    if (guillemets(a))
        best = std::min(best, pair_score(nn, Text::of(NN_TOPO_GUILLEMETS), b, size, dtop, dbottom, single));
    if (guillemets(b))
        best = std::min(best, pair_score(nn, a, Text::of(NN_TOPO_GUILLEMETS), size, dtop, dbottom, single));
    return best;
}

// How far two measured sizes m1, m2 are from the proportion of the two texts' sizes in the
// closest font set: 0 to 255 (0 where no set has both sizes), LARGEST where a set cannot size a
// text. `sizes(s, M1, M2)` gives the texts' sizes in set s, false where it cannot.
template <typename Sizes> int proportion_score(const stt_nn* nn, int m1, int m2, Sizes sizes)
{
    if (m1 + m2 < 2)
        return LARGEST;
    bool measured = false;
    int64_t best = LARGEST;
    for (int s = 0; s < sets_of(nn); ++s) {
        int64_t M1 = 0, M2 = 0;
        if (!sizes(s, M1, M2))
            return LARGEST;
        if (M1 == 0 || M2 == 0)
            continue;
        const int64_t d = M2 * m1 - M1 * m2, m = d * d;
        best = measured ? std::min(best, m) : m;
        measured = true;
        if (best == 0)
            break;
    }
    if (!measured)
        return 0;
    const int64_t mean = (m1 + m2) / 2;
    return int(std::min<int64_t>(255, best / std::max<int64_t>(1, mean * mean)));
}

int height_score_plain(const stt_nn* nn, const Text& a, const Text& b, int h1, int h2)
{
    return proportion_score(nn, h1, h2, [&](int s, int64_t& H1, int64_t& H2) {
        int t1 = 0, b1 = 0, t2 = 0, b2 = 0;
        if (!extents(nn, s, a, t1, b1) || !extents(nn, s, b, t2, b2))
            return false;
        H1 = t1 + b1;
        H2 = t2 + b2;
        return true;
    });
}

// The height score with the first typographic variant that applies.
int height_score(const stt_nn* nn, const Text& a, const Text& b, int h1, int h2)
{
    int best = height_score_plain(nn, a, b, h1, h2);
    const nn_alt_typo* rows = nn_alt_typography();
    for (int r = 0; r < NN_ALT_TYPO_ROWS; ++r) {
        if (a.n == 1 && rows[r].character == a.u[0])
            return std::min(best, height_score_plain(nn, Text::of(rows[r].alternative), b, h1, h2));
        if (b.n == 1 && rows[r].character == b.u[0])
            return std::min(best, height_score_plain(nn, a, Text::of(rows[r].alternative), h1, h2));
    }
    for (const char16_t* g : {u"<<", u">>"}) {
        if (a.is(g))
            return std::min(best, height_score_plain(nn, Text::of(NN_TOPO_GUILLEMETS), b, h1, h2));
        if (b.is(g))
            return std::min(best, height_score_plain(nn, a, Text::of(NN_TOPO_GUILLEMETS), h1, h2));
    }
    return best;
}

int width_score(const stt_nn* nn, const Text& a, const Text& b, int w1, int w2)
{
    return proportion_score(nn, w1, w2, [&](int s, int64_t& W1, int64_t& W2) {
        int wa = 0, wb = 0;
        if (!width_sum(nn, s, a, wa) || !width_sum(nn, s, b, wb))
            return false;
        W1 = wa;
        W2 = b.n == 0 ? 0 : wb; // an empty second text is not sized
        return true;
    });
}

// The case search shared by the three pair scores: the texts, then the capital twin of the first,
// of both, of the second; the texts end as the variant that scored best. `keep1` and `keep2`
// leave a text as it is whatever fitted (the letter t beside it in the plain pair score).
template <class Score>
int case_search(const uint8_t* charset, int case1, int case2, uint16_t* text1, uint16_t* text2, Score score,
                bool keep1 = false, bool keep2 = false)
{
    const Text a(text1), b(text2);
    if (a.n == 0 || b.n == 0)
        return 0;
    int best = score(a, b);
    if (best <= NN_TOPO_ACCEPT)
        return best;
    Text up1, up2;
    const bool has1 = case1 == 1 && vek_nn_lowupp(charset, a.u, up1.u) == 1;
    const bool has2 = case2 == 1 && vek_nn_lowupp(charset, b.u, up2.u) == 1;
    up1.n = a.n, up2.n = b.n;
    if (has1)
        up1.intern();
    if (has2)
        up2.intern();
    bool mark1 = false, mark2 = false;
    auto consider = [&](const Text& x, const Text& y, bool m1, bool m2) {
        const int s = score(x, y);
        if (s < best) {
            best = s, mark1 = m1, mark2 = m2;
            return s <= NN_TOPO_ACCEPT;
        }
        return false;
    };
    if (!(has1 && consider(up1, b, true, false)) && !(has1 && has2 && consider(up1, up2, true, true)))
        if (has2)
            consider(a, up2, false, true);
    if (mark1 && !keep1)
        std::copy(up1.u, up1.u + up1.n + 1, text1);
    if (mark2 && !keep2)
        std::copy(up2.u, up2.u + up2.n + 1, text2);
    return best;
}

// A text's proportions on one set: 128 x widths / heights; false without a measure.
bool ratio_of(const stt_nn* nn, int s, const Text& t, int& r)
{
    int top = 0, bottom = 0, widths = 0;
    if (!extents(nn, s, t, top, bottom) || !width_sum(nn, s, t, widths))
        return false;
    if (top + bottom == 0)
        return false;
    r = 128 * widths / (top + bottom);
    return true;
}

// The case twin of a text (capital, else small), or an empty text.
Text twin_of(const uint8_t* charset, const Text& t)
{
    Text out;
    if (vek_nn_lowupp(charset, t.u, out.u) == 1 || vek_nn_upplow(charset, t.u, out.u) == 1)
        out.n = t.n, out.intern();
    else
        out = Text();
    return out;
}

bool zero_variant(const Text& t) { return t.n > 0 && (t.u[0] == 'o' || t.u[0] == 'O') && t.u[1] != NN_CODE_BAR; }

int aspect_proportions(const stt_nn* nn, const uint8_t* charset, Text t, int height, int width)
{
    const bool stop = t.is(u".");
    const bool square = t.n == 1 && t.u[0] == BLACK_SQUARE;
    if (height < 1)
        return 0;
    const int lo = 128 * width / (height + 1);
    const int hi = stop ? 128 * width / height : 128 * (width + 1) / height;
    int tmin = INT_MAX, tmax = INT_MIN;
    if (t.is(u"-"))
        tmin = HYPHEN_LEAST_RATIO;
    if (t.is(u"<<"))
        t = Text::of(LEFT_GUILLEMET);
    else if (t.is(u">>"))
        t = Text::of(RIGHT_GUILLEMET);
    bool measured = false;
    auto widen = [&](int r) {
        tmin = std::min(tmin, r), tmax = std::max(tmax, r), measured = true;
    };
    const Text twin = twin_of(charset, t);
    for (int s = 0; s < sets_of(nn); ++s) {
        int r = 0;
        if (ratio_of(nn, s, t, r))
            widen(r);
        if (twin.n && ratio_of(nn, 0, twin, r))
            widen(r);
        if (zero_variant(t) && ratio_of(nn, 0, Text::of('0'), r))
            widen(r);
        if (measured && tmin <= hi && tmax >= lo)
            break;
    }
    if (!measured)
        return 0;
    int low = tmin * 96 / 128, high = tmax * 160 / 128;
    if (stop || square) {
        low = tmin * 104 / 128, high = tmax * 152 / 128;
        if (square && (tmin > hi || tmax < lo))
            return 255;
    }
    if (low > hi)
        return low - hi;
    if (high < lo)
        return lo - high;
    return 0;
}

// The proportions measured against the table's sizes at the scan resolution.
int aspect_sizes(const stt_nn* nn, const uint8_t* charset, const Text& t, int scale, int narrowOk, int height,
                 int width)
{
    auto value = [&](int s, const Text& x, int64_t& out) {
        int top = 0, bottom = 0, C = 0;
        if (!extents(nn, s, x, top, bottom) || !width_sum(nn, s, x, C))
            return false;
        const int H = top + bottom;
        if (H == 0)
            return false;
        int64_t e1 = std::max<int64_t>(2, std::llabs(300LL * height - int64_t(H) * scale) / 300);
        const int64_t wd = 300LL * width - int64_t(C) * scale;
        int64_t e2 = std::max<int64_t>(2, std::llabs(wd) / 300);
        if (narrowOk && wd < -299) {
            const int64_t n2 = 900LL * width - 2LL * C * scale;
            e2 = n2 < -599 ? std::max<int64_t>(2, std::llabs(n2) / 600) : 2;
        }
        out = (e2 - 2) * (e2 - 2) + (e1 - 2) * (e1 - 2);
        return true;
    };
    const Text twin = twin_of(charset, t);
    bool measured = false;
    int64_t best = 0;
    for (int s = 0; s < sets_of(nn); ++s) {
        for (const Text* x : {&t, &twin}) {
            int64_t v = 0;
            if (x->n && value(s, *x, v))
                best = measured ? std::min(best, v) : v, measured = true;
        }
        int64_t v = 0;
        if (zero_variant(t) && value(s, Text::of('0'), v))
            best = measured ? std::min(best, v) : v, measured = true;
        if (measured && best == 0)
            break;
    }
    return measured ? int(std::min<int64_t>(best, INT_MAX)) : 0;
}

} // namespace

int nnbtopol(const stt_nn* nn, int* count)
{
    if (!nn)
        return -1;
    *count = nn->topo_nb;
    return 0;
}

int nntopnbr(const stt_nn* nn, int* count)
{
    if (!nn)
        return -1;
    *count = std::min(nn->topo_nb, MAX_SETS);
    return 0;
}

const int8_t* nntoptbl(const stt_nn* nn, int set)
{
    if (!nn || set < 0 || set >= sets_of(nn))
        return nullptr;
    return set_table(nn, set);
}

int nnglyphmetrics(const stt_nn* nn, int set, int code, int* ascent, int* descent, int* width)
{
    const int c = nn_topo_intern(code);
    if (c < 0 || set < 0 || set >= sets_of(nn))
        return -1;
    const int8_t* table = set_table(nn, set);
    *ascent = table[c], *descent = table[BLOCK + c], *width = table[2 * BLOCK + c];
    return 0;
}

int vek_nn_topolo(const stt_nn* nn, const uint8_t* charset, int, int case1, int case2, uint16_t* text1,
                  uint16_t* text2, int size, int dtop, int dbottom, int* out)
{
    // Beside a t, the other letter keeps its case: a t is taller than the x-height and would
    // otherwise pull a small neighbour into capitals.
    const int sum = dtop + dbottom;
    const auto is_t = [](const uint16_t* t) { return t && t[0] == 't' && t[1] == 0; };
    const bool keep1 = is_t(text2) && sum >= 0, keep2 = is_t(text1) && sum <= 0;
    *out = case_search(
        charset, case1, case2, text1, text2,
        [&](const Text& x, const Text& y) { return variant_score(nn, x, y, size, dtop, dbottom); }, keep1, keep2);
    return 0;
}

int vek_nn_topolo_h(const stt_nn* nn, const uint8_t* charset, int case1, int case2, uint16_t* text1, uint16_t* text2,
                    int h1, int h2, int* out)
{
    *out = case_search(
        charset, case1, case2, text1, text2,
        [&](const Text& x, const Text& y) { return height_score(nn, x, y, h1, h2); });
    return 0;
}

int vek_nn_topolo_w(const stt_nn* nn, const uint8_t* charset, int case1, int case2, uint16_t* text1, uint16_t* text2,
                    int w1, int w2, int* out)
{
    *out = case_search(
        charset, case1, case2, text1, text2,
        [&](const Text& x, const Text& y) { return width_score(nn, x, y, w1, w2); });
    return 0;
}

int nntopolo_one(const stt_nn* nn, int set, int useMin, const uint16_t* text1, const uint16_t* text2, int size,
                 int dtop, int dbottom, int* out)
{
    if (size < 1 || set < 0 || set >= sets_of(nn))
        return -1;
    const Text a(text1), b(text2);
    int64_t p = 0, q = 0;
    const Measure m = pair_measure(nn, set, a, b, size, dtop, dbottom, a.n == 1 && b.n == 1, p, q);
    if (m == Measure::missing)
        return -1;
    if (m == Measure::none) {
        *out = 0;
        return 0;
    }
    const int64_t v = useMin ? std::min(p, q) : std::max(p, q);
    *out = int(std::min<int64_t>(255, v / (int64_t(size) * size)));
    return 0;
}

int nnaspect(const stt_nn* nn, const uint8_t* charset, const uint16_t* text, int scale, int narrowOk, int height,
             int width, int* out)
{
    const Text t(text);
    *out = 0;
    if (!nn || t.n == 0)
        return 0;
    *out = nn->topo_mode == METHOD_PROPORTIONS ? aspect_proportions(nn, charset, t, height, width)
                                               : aspect_sizes(nn, charset, t, scale, narrowOk, height, width);
    return 0;
}

int vek_nn_topolo_stage(stt_nn* nn, uint16_t* first, uint16_t* second, int height, int dtop, int dbottom, int* score)
{
    vek_nn_topolo(nn, nullptr, 0, 0, 0, first, second, height, dtop, dbottom, score);
    // The stage's callers add and multiply scores: a pair that cannot be measured is the worst
    // score, not the largest int.
    *score = std::min(*score, 255);
    return 0;
}
