// Composing broken characters: fractions and percent signs split at their slash, dotted letters,
// colons, the Cyrillic yeru, "№", quotation marks and guillemets, carons read as apostrophes,
// Greek capitals with tonos and the trade mark sign.
#include "al_graph.h"

#include "al_solutions.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace al {

namespace {

const std::u16string STROKE_TEXT(1, char16_t(STROKE));

struct Group {
    std::vector<int> pieces; // the first part of each break from b on
    int W = 0, H = 0, top = 0, bottom = 0;
};

// The n pieces after break b; false when a break the test needs is missing.
bool group(const BreakPool& breaks, const PartPool& parts, int b, int n, Group& g)
{
    int x = b;
    for (int i = 0; i < n; ++i) {
        if (x < 0 || breaks[x].first_part < 0)
            return false;
        g.pieces.push_back(breaks[x].first_part);
        x = breaks.next(x);
    }
    if (x < 0)
        return false;
    g.W = breaks[x].x_left - breaks[b].x_right;
    g.top = parts[g.pieces[0]].top, g.bottom = parts[g.pieces[0]].bottom;
    for (int p : g.pieces)
        g.top = std::min<int>(g.top, parts[p].top), g.bottom = std::max<int>(g.bottom, parts[p].bottom);
    g.H = g.bottom - g.top;
    return true;
}

bool size_gate(const Group& g) { return ((g.W + 31) / 32) * (g.H + 4) <= 256; }
// The group through the size gate: 1 to test, 0 too large a group, -1 a missing break.
int gated_group(const BreakPool& breaks, const PartPool& parts, int b, int n, Group& g)
{
    if (!group(breaks, parts, b, n, g))
        return -1;
    return size_gate(g) ? 1 : 0;
}
int h(const stt_part& p) { return p.bottom - p.top; }
int reads(const stt_part& p, const std::u16string& t) { return find_reading(p.sols, t); }
bool reads_any(const stt_part& p, std::initializer_list<std::u16string> texts)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::u16string& t) { return reads(p, t) >= 0; });
}

// The geometry of a fraction over three pieces: the slash level with the numerator's top and
// the denominator's bottom.
bool fraction3(const Group& g, const stt_part& p1, const stt_part& p2, const stt_part& p3)
{
    const int H = g.H;
    return g.W <= 2 * H && 8 * std::abs(p2.top - p1.top) <= H && 4 * (p2.bottom - p1.bottom) >= H &&
           8 * std::abs(p3.bottom - p2.bottom) <= H && 4 * (p3.top - p2.top) >= H;
}

// Spanning part of a composition: a new part after the first piece, or the existing one when it
// ends at the span's end; -1 when the first piece's next part ends elsewhere.
int spanning_part(BreakPool& breaks, PartPool& parts, int b, int endBreak, const Group& g)
{
    const int first = g.pieces[0];
    const int next = parts[first].next_part;
    int s;
    if (next < 0) {
        s = fresh_part(parts, b, endBreak);
        parts[first].next_part = s;
        ++breaks[b].nb_parts;
    } else if (parts[next].brk_end == endBreak) {
        s = next;
    } else {
        return -1;
    }
    stt_part& S = parts[s];
    S.top = int16_t(g.top), S.bottom = int16_t(g.bottom);
    S.sols = stt_alblob{};
    return s;
}

bool has_readings(const stt_part& p) { return p.sols.nb_sol > 0; }

// Greek capitals with tonos and the readings of their base letter, tried in order (an empty text
// is the reading of a part read as nothing).
struct GreekTonos {
    char16_t composed;
    std::array<std::u16string, 4> bases;
};
const std::array<GreekTonos, 7> GREEK_TONOS = {{
    {u'\u0386', {u"\u0391", u"", u"A", u""}},
    {u'\u0388', {u"\u0395", u"", u"E", u""}},
    {u'\u0389', {u"\u0397", u"", u"H", u""}},
    {u'\u038A', {u"\u0399", std::u16string(1, char16_t(STROKE)), u"I", u"l"}},
    {u'\u038C', {u"\u039F", u"\u03BF", u"O", u"o"}},
    {u'\u038E', {u"\u03A5", u"", u"Y", u"y"}},
    {u'\u038F', {u"\u03A9", u"", u"", u""}},
}};

void set_text(stt_part& p, char16_t c)
{
    std::fill(std::begin(p.text), std::end(p.text), 0);
    p.text[0] = c;
}

} // namespace

int vek_al_compos3(const uint8_t* charset, const BreakPool& breaks, int b, const PartPool& parts)
{
    Group g;
    if (const int r = gated_group(breaks, parts, b, 3, g); r <= 0)
        return r;
    const stt_part &p1 = parts[g.pieces[0]], &p2 = parts[g.pieces[1]], &p3 = parts[g.pieces[2]];
    struct Rule {
        const char16_t* composed;
        const char16_t *a, *b, *c;
    };
    static const std::array<Rule, 4> FRACTIONS = {{{u"%", u"o", u"/", u"o"},
                                                   {u"\u00BC", u"1", u"/", u"4"},
                                                   {u"\u00BD", u"1", u"/", u"2"},
                                                   {u"\u00BE", u"3", u"/", u"4"}}};
    for (const Rule& r : FRACTIONS)
        if (allowed(charset, r.composed) && reads(p1, r.a) >= 0 && reads(p2, r.b) >= 0 && reads(p3, r.c) >= 0)
            return fraction3(g, p1, p2, p3) ? 1 : 0;
    if (allowed(charset, u"\u00EF") && reads(p1, u".") >= 0 && reads(p2, STROKE_TEXT) >= 0 && reads(p3, u".") >= 0) {
        const int H = g.H;
        return g.W <= H && p1.bottom <= p2.top && 4 * h(p1) <= H && p3.bottom <= p2.top && 4 * h(p3) <= H;
    }
    return 0;
}

int vek_al_compos2(const uint8_t* charset, const BreakPool& breaks, int b, const PartPool& parts)
{
    Group g;
    if (const int r = gated_group(breaks, parts, b, 2, g); r <= 0)
        return r;
    const stt_part &p1 = parts[g.pieces[0]], &p2 = parts[g.pieces[1]];
    const int H = g.H, W = g.W;
    const int m = breaks.next(b);
    const int dTop = p2.top - p1.top, dBottom = p2.bottom - p1.bottom;
    // Fractions whose slash went with the denominator, then with the numerator.
    if (allowed(charset, u"%") && reads(p1, u"o") >= 0 && reads(p2, u"/o") >= 0)
        return W <= 2 * H && 8 * std::abs(dTop) <= H && 2 * dTop <= H && 4 * dBottom >= H;
    struct Pair {
        const char16_t *composed, *a, *b;
    };
    static const std::array<Pair, 3> LOW = {{{u"\u00BC", u"1", u"/4"}, {u"\u00BD", u"1", u"/2"}, {u"\u00BE", u"3", u"/4"}}};
    for (const Pair& r : LOW)
        if (allowed(charset, r.composed) && reads(p1, r.a) >= 0 && reads(p2, r.b) >= 0)
            return W <= 2 * H && 2 * dTop <= H && 4 * dBottom >= H;
    if (allowed(charset, u"%") && reads(p1, u"o/") >= 0 && reads(p2, u"o") >= 0)
        return W <= 2 * H && 8 * std::abs(dBottom) <= H && 2 * dBottom <= H && 4 * dTop >= H;
    static const std::array<Pair, 3> HIGH = {{{u"\u00BC", u"1/", u"4"}, {u"\u00BD", u"1/", u"2"}, {u"\u00BE", u"3/", u"4"}}};
    for (const Pair& r : HIGH)
        if (allowed(charset, r.composed) && reads(p1, r.a) >= 0 && reads(p2, r.b) >= 0)
            return W <= 2 * H && 2 * dBottom <= H && 4 * dTop >= H;
    if (allowed(charset, u"i") && reads_any(p1, {STROKE_TEXT, u"l"}) && reads(p2, u".") >= 0)
        return W <= H && p2.bottom <= p1.top && breaks[m].x_right <= breaks[m].x_left && 4 * h(p2) <= H;
    if (allowed(charset, u"\u00EF") && reads(p1, u"i") >= 0 && reads(p2, u".") >= 0)
        return W <= H && 8 * std::abs(dTop) <= H && 4 * (p2.bottom - p1.top) <= H;
    if (allowed(charset, u"\u00EF") && reads(p1, u".") >= 0 && reads(p2, u"i") >= 0)
        return W <= H && 8 * std::abs(dTop) <= H && 4 * h(p1) <= H;
    if ((allowed(charset, u"\u042B") || allowed(charset, u"\u044B")) && reads_any(p1, {u"b", u"\u042C", u"\u044C"}))
        return W <= 2 * H && 8 * std::abs(dBottom) <= h(p1) && 8 * std::abs(dTop) <= h(p1);
    if (allowed(charset, u"\u2116") && reads(p1, u"N") >= 0)
        return W <= 2 * H && p1.top - p2.top <= (H + 15) / 16 && p2.bottom - p1.bottom <= (H + 15) / 16;
    if (allowed(charset, u":") && reads(p1, u".") >= 0 && reads(p2, u".") >= 0)
        return W < H && p2.bottom < p1.top;
    if (allowed(charset, u";") && reads(p1, u",") >= 0 && reads(p2, u".") >= 0)
        return W < H && p2.bottom < p1.top;
    return 0;
}

int vek_al_compos_handprint(const uint8_t*, const BreakPool& breaks, int b, const PartPool& parts)
{
    Group g;
    if (!group(breaks, parts, b, 2, g))
        return -1;
    const int m = breaks.next(b);
    if (breaks[m].gap > 5)
        return 0;
    if (g.W < 2 * g.H && !size_gate(g))
        return 0;
    const stt_part &p1 = parts[g.pieces[0]], &p2 = parts[g.pieces[1]];
    constexpr int DOUBTFUL = 56;
    if (p1.sols.sol_weight[0] > DOUBTFUL || p2.sols.sol_weight[0] > DOUBTFUL)
        return 1;
    auto qualifies = [](const stt_part& p, bool& longText) {
        const std::u16string t = p.sols.solution(0);
        if (t.empty())
            return false;
        const char16_t c = t[0];
        const bool kind = c == STROKE || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
        if (kind && t.size() > 1)
            longText = true;
        return kind;
    };
    bool longText = false;
    const bool q1 = qualifies(p1, longText), q2 = qualifies(p2, longText);
    if (longText)
        return 0;
    const int H = g.H;
    const std::u16string t2 = p2.sols.solution(0);
    return (q1 && q2 && (3 * h(p1) <= H || 3 * h(p2) <= H)) ||
           (q1 && (t2 == u"1" || t2 == STROKE_TEXT) && 2 * p1.bottom <= p2.top + p2.bottom) ||
           (q2 && h(p2) > 3 * h(p1) && 3 * p1.top <= p2.top + p2.bottom) ||
           (q1 && h(p1) > 3 * h(p2) && 3 * p2.top <= p1.top + p1.bottom);
}

int vek_al_compos_quote(const uint8_t* charset, const BreakPool& breaks, int b, PartPool& parts, int part)
{
    Group g;
    if (const int r = gated_group(breaks, parts, b, 2, g); r <= 0)
        return r;
    const stt_part &p1 = parts[g.pieces[0]], &p2 = parts[g.pieces[1]];
    stt_part& R = parts[part];
    auto finish = [&] {
        R.weight = R.sols.sol_weight[0];
        set_text(R, R.sols.nb_sol > 0 ? R.sols.text[0] : 0);
        return 1;
    };
    if (std::abs(p1.top - p2.top) <= 2 && std::abs(p1.bottom - p2.bottom) <= 2 && std::abs(h(p1) - h(p2)) <= 2) {
        struct Quote {
            const char16_t *composed, *a, *text;
        };
        static const std::array<Quote, 3> QUOTES = {
            {{u"\"", u"'", u"''"}, {u"\u00AB", u"<", u"<<"}, {u"\u00BB", u">", u">>"}}};
        bool changed = false;
        for (const Quote& q : QUOTES) {
            const int i = reads(p1, q.a), j = reads(p2, q.a);
            if (!allowed(charset, q.composed) || i < 0 || j < 0)
                continue;
            const int w1 = p1.sols.sol_weight[i], w2 = p2.sols.sol_weight[j];
            const int product = (256 - w1) * (256 - w2) / 256;
            stt_alblob one;
            append_reading(one, q.text, product <= 0 ? NO_READING : 256 - product, g.W, g.H);
            one.sol_height[0] = g.H;
            one.ch_w[0] = one.ch_w[1] = uint8_t(std::min(g.W / 2, 255));
            stt_alblob copy = R.sols;
            aladdsol(copy, one, R.sols);
            changed = true;
        }
        if (changed)
            return finish();
    }
    if (reads(p2, u"'") < 0)
        return 0;
    const int top = std::min(p1.top, p2.top);
    auto caron = [&](const stt_part& q) {
        return 8 * (q.top - p1.top) <= h(p1) && 2 * (q.bottom - top) <= p1.bottom - top;
    };
    if (!caron(p2))
        return 0;
    const int after = nth_next(breaks, b, 2);
    if (after >= 0 && breaks[after].first_part >= 0 && reads(parts[breaks[after].first_part], u"'") >= 0 &&
        caron(parts[breaks[after].first_part]))
        return 0;
    static const std::array<const char16_t*, 3> COMPOSED = {u"\u010F", u"\u0165", u"\u013E"};
    static const std::array<const char16_t*, 3> BASE1 = {u"d", u"t", u"l"};
    static const std::array<std::u16string, 3> BASE2 = {u"", u"", STROKE_TEXT};
    stt_alblob added;
    for (size_t k = 0; k < COMPOSED.size(); ++k) {
        if (!allowed(charset, COMPOSED[k]))
            continue;
        int i = reads(p1, BASE1[k]);
        const int i2 = BASE2[k].empty() ? -1 : reads(p1, BASE2[k]);
        if (i < 0 || (i2 >= 0 && i2 < i))
            i = i2;
        if (i < 0)
            continue;
        if (append_reading(added, COMPOSED[k], p1.sols.sol_weight[i], g.W, g.H)) {
            const int n = added.nb_sol - 1;
            added.sol_italic[n] = p1.sols.sol_italic[i];
            added.sol_aux[n] = p1.sols.sol_aux[i];
            added.sol_dy_bottom[n] = p1.sols.sol_dy_bottom[i];
            added.sol_height[n] = h(p1);
        }
    }
    if (added.nb_sol == 0)
        return -1;
    stt_alblob copy = R.sols;
    aladdsol(added, copy, R.sols);
    return finish();
}

namespace {

// The two pieces after break b that a composition may read as one character.
struct Pair {
    const uint8_t* charset;
    BreakPool& breaks;
    PartPool& parts;
    const Group& g;
    int b, endBreak, before; // the first break, the break after the pair, the break before b
    int i1, i2;              // the pieces' parts
};

// Double quote after punctuation: two apostrophes level with each other, raised a height of
// theirs over the comma or full stop before them.
bool double_quote(const Pair& x)
{
    const uint8_t* charset = x.charset;
    BreakPool& breaks = x.breaks;
    PartPool& parts = x.parts;
    const Group& g = x.g;
    const int b = x.b, endBreak = x.endBreak, before = x.before, i1 = x.i1, i2 = x.i2;
    if (before >= 0 && breaks[before].first_part >= 0 && allowed(charset, u"\"")) {
        const stt_part& q = parts[breaks[before].first_part];
        const stt_part &p1 = parts[i1], &p2 = parts[i2];
        const int a = reads(p1, u"'"), c = reads(p2, u"'");
        if ((reads(q, u",") >= 0 || reads(q, u".") >= 0) && a >= 0 && c >= 0 && q.top - p1.bottom >= h(p1) &&
            std::abs(p1.top - p2.top) <= 2 && std::abs(p1.bottom - p2.bottom) <= 2 && std::abs(h(p1) - h(p2)) <= 2) {
            const int wa = p1.sols.sol_weight[a], wc = p2.sols.sol_weight[c];
            const int ia = p1.sols.sol_italic[a], ic = p2.sols.sol_italic[c];
            const int s = spanning_part(breaks, parts, b, endBreak, g);
            if (s >= 0) {
                stt_part& S = parts[s];
                append_reading(S.sols, u"''", (wa + wc) / 2, g.W, g.H);
                S.sols.sol_italic[0] = (ia + ic) / 2;
                S.sols.ch_w[0] = S.sols.ch_w[1] = uint8_t(std::min(g.W / 2, 255));
                S.weight = S.sols.sol_weight[0];
                set_text(S, u'\'');
                return true;
            }
        }
    }
    return false;
}

// Yeru: a soft sign and a stroke.
bool yeru(const Pair& x)
{
    const uint8_t* charset = x.charset;
    BreakPool& breaks = x.breaks;
    PartPool& parts = x.parts;
    const Group& g = x.g;
    const int b = x.b, endBreak = x.endBreak, i1 = x.i1, i2 = x.i2;
    if (allowed(charset, u"\u042B") || allowed(charset, u"\u044B")) {
        const stt_part &p1 = parts[i1], &p2 = parts[i2];
        int soft = -1;
        for (const char16_t* t : {u"\u044C", u"\u042C", u"b"}) {
            const int k = reads(p1, t);
            if (k >= 0 && (soft < 0 || k < soft))
                soft = k;
        }
        int stroke = -1;
        for (const std::u16string& t : {std::u16string(u"I"), std::u16string(u"\u0406"), STROKE_TEXT, std::u16string(u"l")})
            if (stroke < 0 && allowed(charset, t))
                stroke = reads(p2, t);
        if (soft >= 0 && stroke >= 0 && g.W <= 2 * g.H && 8 * std::abs(p2.bottom - p1.bottom) <= h(p1) &&
            8 * std::abs(p1.top - p2.top) <= h(p1)) {
            const char16_t yeru = allowed(charset, u"\u044B") ? u'\u044B' : u'\u042B';
            const stt_alblob from = p1.sols;
            const int s = spanning_part(breaks, parts, b, endBreak, g);
            if (s >= 0) {
                stt_part& S = parts[s];
                append_reading(S.sols, std::u16string(1, yeru), from.sol_weight[soft], g.W, g.H);
                S.sols.sol_italic[0] = from.sol_italic[soft], S.sols.sol_aux[0] = from.sol_aux[soft];
                S.sols.sol_dy_top[0] = from.sol_dy_top[soft], S.sols.sol_dy_bottom[0] = from.sol_dy_bottom[soft];
                // A stroke read at weight 0 would make the two pieces as good as the letter.
                stt_alblob& strokes = parts[i2].sols;
                for (int k = 0; k < strokes.nb_sol && strokes.sol_weight[k] == 0; ++k)
                    strokes.sol_weight[k] = 1;
                S.weight = S.sols.sol_weight[0];
                set_text(S, yeru);
                return true;
            }
        }
    }
    return false;
}

// Greek capital with tonos: an apostrophe before the capital.
bool greek_tonos(const Pair& x)
{
    const uint8_t* charset = x.charset;
    BreakPool& breaks = x.breaks;
    PartPool& parts = x.parts;
    const Group& g = x.g;
    const int b = x.b, endBreak = x.endBreak, before = x.before, i1 = x.i1, i2 = x.i2;
    if (reads(parts[i1], u"'") >= 0) {
        const stt_part &p1 = parts[i1], &p2 = parts[i2];
        auto tonos_place = [&](const stt_part& q) { return 8 * (q.top - p2.top) <= h(p2) && 2 * q.bottom <= p2.bottom; };
        bool placed = tonos_place(p1);
        if (placed && before >= 0 && breaks[before].first_part >= 0 && reads(parts[breaks[before].first_part], u"'") >= 0)
            placed = tonos_place(parts[breaks[before].first_part]);
        if (placed) {
            int s = -1;
            for (size_t i = 0; i < GREEK_TONOS.size(); ++i) {
                const GreekTonos& G = GREEK_TONOS[i];
                if (!allowed(charset, std::u16string(1, G.composed)))
                    continue;
                int k = -1;
                for (const std::u16string& t : G.bases)
                    if (k < 0)
                        k = reads(parts[i2], t);
                if (k < 0)
                    continue;
                if (s < 0 && (s = spanning_part(breaks, parts, b, endBreak, g)) < 0)
                    break;
                const stt_alblob& from = parts[i2].sols;
                stt_part& S = parts[s];
                if (!append_reading(S.sols, std::u16string(1, G.composed), from.sol_weight[k], g.W, g.H))
                    break;
                const int n = S.sols.nb_sol - 1;
                S.sols.sol_italic[n] = from.sol_italic[k], S.sols.sol_aux[n] = from.sol_aux[k];
                S.sols.sol_dy_bottom[n] = from.sol_dy_bottom[k];
                S.sols.sol_height[n] = h(parts[i2]);
            }
            if (s >= 0 && has_readings(parts[s])) {
                stt_part& S = parts[s];
                S.weight = S.sols.sol_weight[0];
                set_text(S, S.sols.text[0]);
                return true;
            }
        }
    }
    return false;
}

// Trade mark read as T and M.
bool trade_mark(const Pair& x)
{
    const uint8_t* charset = x.charset;
    BreakPool& breaks = x.breaks;
    PartPool& parts = x.parts;
    const Group& g = x.g;
    const int b = x.b, endBreak = x.endBreak, i1 = x.i1, i2 = x.i2;
    if (allowed(charset, u"\u2122")) {
        const stt_part &p1 = parts[i1], &p2 = parts[i2];
        const int j = reads(p1, u"T"), k = reads(p2, u"M");
        if (j >= 0 && k >= 0 && (j == 0 || k == 0) && 8 * std::abs(p2.bottom - p1.bottom) <= h(p1) &&
            8 * std::abs(p2.top - p1.top) <= h(p1)) {
            const int w = std::min(p1.sols.sol_weight[j] + p2.sols.sol_weight[k], 254);
            const int s = spanning_part(breaks, parts, b, endBreak, g);
            if (s >= 0) {
                stt_part& S = parts[s];
                append_reading(S.sols, u"\u2122", w, g.W, g.H);
                S.weight = w;
                set_text(S, u'\u2122');
                return true;
            }
        }
    }
    return false;
}

} // namespace

int vek_al_compos(const uint8_t* charset, BreakPool& breaks, int b, PartPool& parts)
{
    Group g;
    if (!group(breaks, parts, b, 2, g))
        return breaks.next(b) < 0 || breaks.next(breaks.next(b)) < 0 ? -1 : 0;
    if (!size_gate(g))
        return 0;
    const Pair x{charset, breaks, parts, g, b, nth_next(breaks, b, 2), breaks.prev(b), g.pieces[0], g.pieces[1]};
    return double_quote(x) || yeru(x) || greek_tonos(x) || trade_mark(x) ? 1 : 0;
}

} // namespace al
