#include "dec_numbers.h"

#include "dec_chars.h"
#include "dec_decide.h"
#include "dec_merge.h"
#include "dec_page.h"
#include "dec_post.h"
#include "vek_stages.h"
#include "text/LanguageLetters.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <array>
#include <new>
#include <cstddef>
#include <string_view>
#include <vector>

namespace {

constexpr char16_t TILDE = u'~', EN_DASH = u'\u2013', HYPHEN = u'-';
constexpr char16_t MASCULINE_ORDINAL = 0x00BA, FEMININE_ORDINAL = 0x00AA, DEGREE_SIGN = 0x00B0;

bool permitted(const uint8_t* charset, char16_t c) { return dec_permitted(charset, c); }
// Letters by the case tables; the marks above them (dashes, arrows) are no letters here.
bool alphanumeric(char16_t c) { return dec_is_digit(c) || (dec_is_letter(c) && !dec_is_symbol(c)); }
bool joint(char16_t c) { return c == HYPHEN || c == TILDE || c == EN_DASH; }

// Each piece of a text between spaces, without the punctuation around it, handed over as [a, b).
template <class Fn> void for_each_piece(const std::u16string& text, Fn&& fn)
{
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(u' ', start);
        if (end == std::u16string::npos)
            end = text.size();
        size_t a = start, b = end;
        while (a < b && !alphanumeric(text[a]))
            ++a;
        while (b > a && !alphanumeric(text[b - 1]))
            --b;
        if (a < b)
            fn(a, b);
        start = end + 1;
    }
}

// The ordinal suffixes of the kit's languages as print sets them after the number (the
// Scandinavian 2:a and the Russian 3-й keep their mark inside the piece).
constexpr std::array<std::u16string_view, 27> ORDINAL_SUFFIXES = {{
    u"st", u"nd", u"rd", u"th",                                       // English
    u"e", u"er", u"re", u"es", u"ers", u"res", u"\u00E8me", u"\u00E8re", // French, Dutch e
    u"ste", u"de",                                                    // Dutch
    u"\u00BA", u"\u00AA",                                             // Italian, Spanish, Portuguese
    u":e", u":a",                                                     // Swedish
    u"\u03BF\u03C2", u"\u03B7", u"\u03BF",                           // Greek ος, η, ο
    u"-\u0439", u"-\u044F", u"-\u0435", u"-\u0433\u043E", u"-\u043C", u"-\u0445", // Russian
}};

// Letters the shapes give for the digits 1 and 0 inside a number.
char16_t digit_of_lookalike(char16_t c)
{
    if (c == u'l' || c == u'I' || c == DEC_STROKE)
        return u'1';
    if (c == u'O')
        return u'0';
    return 0;
}

// The number [a, b) of digits and look-alikes, one true digit at least: rewritten with digits.
bool settle_number(std::u16string& text, size_t a, size_t b, const uint8_t* charset)
{
    if (a >= b || !std::any_of(text.begin() + std::ptrdiff_t(a), text.begin() + std::ptrdiff_t(b), [](char16_t c) {
            return dec_is_digit(c);
        }))
        return false;
    bool changed = false;
    for (size_t k = a; k < b; ++k) {
        const char16_t d = digit_of_lookalike(text[k]);
        if (d && permitted(charset, d))
            text[k] = d, changed = true;
    }
    return changed;
}

// The end of the run of digits and look-alikes from a.
size_t number_end(const std::u16string& text, size_t a, size_t b)
{
    while (a < b && (dec_is_digit(text[a]) || digit_of_lookalike(text[a])))
        ++a;
    return a;
}

// Whether `s` is one of the suffixes, with only closing marks after it.
bool ordinal_suffix(std::u16string_view s)
{
    return std::any_of(ORDINAL_SUFFIXES.begin(), ORDINAL_SUFFIXES.end(), [&](std::u16string_view o) {
        if (s.size() < o.size() || s.substr(0, o.size()) != o)
            return false;
        return std::all_of(s.begin() + std::ptrdiff_t(o.size()), s.end(), [](char16_t c) { return !alphanumeric(c); });
    });
}

// Whether a line stands just right of another on its row, as a table's cells do: their middles
// within each other's height, and its left edge within a few heights of the other's right edge.
bool beside_on_row(const vek_rect& left, const vek_rect& right)
{
    constexpr int MAX_GAP_HEIGHTS = 4;
    const int h = std::max(left.y1 - left.y0, right.y1 - right.y0);
    const int middles = std::abs((left.y0 + left.y1) - (right.y0 + right.y1)) / 2;
    return middles < std::min(left.y1 - left.y0, right.y1 - right.y0) && right.x0 >= left.x1
        && right.x0 - left.x1 <= MAX_GAP_HEIGHTS * h;
}

// The I numbering a name (vek_dec_numbered_name_stroke) of a word (members, their texts), where
// its top shows a flag: the one. A serif face's I has serifs both ways and a sans face's is a bar
// (DATEI, XII keep theirs); the shapes read a serif face's one as the I. 1 when it changed, 0
// when not, -1 on failure.
int settle_numbered_name_stroke(const std::vector<int>& members, const std::vector<std::u16string>& texts,
                                BlobList& blobs, stt_al* shapes, const uint8_t* charset, const VekError* error)
{
    const int at = vek_dec_numbered_name_stroke(texts);
    if (at < 0 || size_t(at) >= members.size() || !permitted(charset, u'1') || !vek_stages().alprobmp || !shapes)
        return 0;
    sblob& b = blobs[members[size_t(at)]];
    const DecBlobBitmap m = vek_dec_blob_bitmap(shapes, b);
    if (!m.bits || vek_dec_stroke_top(m.bits, m.height, m.width) != DecStrokeTop::Flag)
        return 0;
    return vek_dec_pproc_update_blob(u"1", "NumberedName", b, error) < 0 ? -1 : 1;
}

bool code_stroke(char16_t c) { return c == u'1' || c == u'I' || c == u'l' || c == DEC_STROKE; }

// Whether each blob's part (the texts of a code's blobs) is made of figures and their look-alikes
// alone (1I22, IZIZ for 1Z1Z); a part with other letters (INV, a word run into the code) is a
// word's.
std::vector<bool> figured_parts(const std::vector<std::u16string>& now)
{
    constexpr std::u16string_view LOOKALIKES = u"OISZBGl\x01";
    std::vector<bool> figured(now.size(), false);
    for (size_t k = 0; k < now.size();) {
        size_t e = k;
        bool word = false;
        for (; e < now.size() && !(now[e].size() == 1 && joint(now[e][0])); ++e)
            for (char16_t c : now[e])
                word |= alphanumeric(c) && !dec_is_digit(c) && LOOKALIKES.find(c) == LOOKALIKES.npos;
        std::fill(figured.begin() + std::ptrdiff_t(k), figured.begin() + std::ptrdiff_t(e), !word);
        k = e + 1;
    }
    return figured;
}

// What a code's strokes are measured against: its figures' median height (two of them at least,
// else 0), the tops of its other capitals and figures, flat and round apart, and their lowest foot.
struct CodeTops {
    int figureHeight = 0;
    std::vector<int> flat, round;
    int foot = INT_MIN;
};

CodeTops code_tops(const std::vector<int>& members, const std::vector<std::u16string>& now, const BlobList& blobs)
{
    constexpr size_t MIN_FIGURES = 2;
    CodeTops tops;
    std::vector<int> heights;
    for (size_t k = 0; k < members.size(); ++k) {
        if (now[k].size() != 1)
            continue;
        const char16_t c = now[k][0];
        const vek_rect& r = blobs[members[k]].rect;
        if (dec_is_digit(c) && c != u'1')
            heights.push_back(r.y1 - r.y0);
        if (alphanumeric(c) && !code_stroke(c) && (dec_is_digit(c) || dec_is_capital(c))) {
            (vek_dec_flat_topped(c) ? tops.flat : tops.round).push_back(r.y0);
            tops.foot = std::max(tops.foot, int(r.y1));
        }
    }
    if (heights.size() >= MIN_FIGURES) {
        std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
        tops.figureHeight = heights[heights.size() / 2];
    }
    return tops;
}

// What a code's stroke (its blob, its text, its ink) is by its top and its height against the
// code's (vek_dec_stroke_choice), or 0 where it keeps its text.
char16_t code_stroke_meant(const sblob& b, char16_t read, const DecBlobBitmap& m, const CodeTops& tops,
                           const uint8_t* charset)
{
    constexpr size_t MIN_FLAT = 2;
    // A bold face's one carries its flag down to a fifth of its height (Z1Z5 in a heading): a top
    // the first sixth does not tell is measured over the first fifth.
    constexpr int BOLD_TOP_SHARE = 5;
    DecStrokeTop top = vek_dec_stroke_top(m.bits, m.height, m.width);
    if (top == DecStrokeTop::Unknown)
        top = vek_dec_stroke_top(m.bits, m.height, m.width, BOLD_TOP_SHARE);
    // A bracket reaches under the foot the l stands on.
    const bool onFoot = b.rect.y1 <= tops.foot + 1;
    const bool rises = onFoot && vek_dec_stroke_rises_as_l(b.rect.y0, b.rect.y1 - b.rect.y0, tops.flat, tops.round);
    const bool lPermitted = read != u'l' && permitted(charset, u'l');
    if (rises && top != DecStrokeTop::Serifs && lPermitted)
        return u'l';
    // A serif's slab where a one slopes, over the code's other tops: the l of a serif face or a
    // fixed-pitch one, whose one is flagged too (Z8O1-l10l).
    if (onFoot && top == DecStrokeTop::Flag && lPermitted && vek_dec_stroke_stands_over(b.rect.y0, tops.flat, tops.round)
        && vek_dec_flag_is_slab(m.bits, m.height, m.width))
        return u'l';
    // Too few figures to measure: a flag that does not rise over the capitals is the one's.
    const bool measured = tops.figureHeight > 0 || tops.flat.size() >= MIN_FLAT;
    if (top == DecStrokeTop::Flag && !measured)
        return 0;
    const bool taller = tops.figureHeight > 0 ? b.rect.y1 - b.rect.y0 > tops.figureHeight : rises;
    return vek_dec_stroke_choice(read, top, taller, charset);
}

// The strokes of a code's parts with a figure (members, their texts) settled by their tops and
// their heights (code_stroke_meant) where `chosen` has nothing for them yet.
void settle_code_strokes(const std::vector<int>& members, const std::vector<std::u16string>& texts,
                         const BlobList& blobs, stt_al* shapes, const uint8_t* charset, std::vector<char16_t>& chosen)
{
    if (!vek_stages().alprobmp || !shapes)
        return;
    // The text of each blob as the shapes settled it.
    std::vector<std::u16string> now = texts;
    for (size_t k = 0; k < now.size(); ++k)
        if (chosen[k])
            now[k] = std::u16string(1, chosen[k]);
    // A code of figures and strokes alone (an ISBN) holds ones: its strokes are no letters.
    if (std::none_of(now.begin(), now.end(), [&](const std::u16string& t) {
            return std::any_of(t.begin(), t.end(), [&](char16_t c) { return alphanumeric(c) && !dec_is_digit(c) && !code_stroke(c); });
        }))
        return;
    const std::vector<bool> figured = figured_parts(now);
    const CodeTops tops = code_tops(members, now, blobs);
    for (size_t k = 0; k < members.size(); ++k) {
        if (chosen[k] || !figured[k] || texts[k].size() != 1)
            continue;
        const sblob& b = blobs[members[k]];
        const DecBlobBitmap m = vek_dec_blob_bitmap(shapes, b);
        if (m.bits)
            chosen[k] = code_stroke_meant(b, texts[k][0], m, tops, charset);
    }
}

// The characters of a code (members, their texts) read `read` whose ink `shows` the figure or
// letter `meant` made so where `chosen` has nothing for them yet.
void settle_code_by_ink(const std::vector<int>& members, const std::vector<std::u16string>& texts,
                        const BlobList& blobs, stt_al* shapes, const uint8_t* charset, std::vector<char16_t>& chosen,
                        char16_t read, char16_t meant, bool (*shows)(const uint32_t*, int, int))
{
    if (!vek_stages().alprobmp || !shapes || !permitted(charset, meant))
        return;
    for (size_t k = 0; k < members.size(); ++k) {
        if (chosen[k] || texts[k] != std::u16string(1, read))
            continue;
        const DecBlobBitmap m = vek_dec_blob_bitmap(shapes, blobs[members[k]]);
        if (m.bits && shows(m.bits, m.height, m.width))
            chosen[k] = meant;
    }
}

// A row of a packed blob bitmap's one run of ink (first, last), or (-1, -1) where the row holds
// none or several.
std::pair<int, int> one_run_in_row(const uint32_t* bits, int width, int y)
{
    const size_t row = size_t(y) * size_t((width + 31) / 32);
    int first = -1, last = -2, runs = 0;
    for (int x = 0; x < width; ++x)
        if ((bits[row + size_t(x / 32)] >> (31 - x % 32)) & 1u) {
            if (last != x - 1)
                ++runs;
            if (first < 0)
                first = x;
            last = x;
        }
    return runs == 1 ? std::pair(first, last) : std::pair(-1, -1);
}

// A word's blobs left to right, with each one's text and box.
struct WordBlobs {
    std::vector<int> members;
    std::vector<std::u16string> texts;
    std::vector<vek_rect> rects;
};

WordBlobs word_blobs(const word& w, const BlobList& blobs)
{
    WordBlobs out;
    int inWord = blobs.slots();
    for (int b = w.leftmost_blob; blobs.live(b) && inWord-- > 0; b = blobs[b].right_in_word)
        out.members.push_back(b), out.texts.push_back(vek_dec_blob_text(blobs[b])), out.rects.push_back(blobs[b].rect);
    return out;
}

} // namespace

bool vek_dec_is_ordinal(const std::u16string& text, size_t digits)
{
    size_t a = 0, b = text.size();
    while (a < b && !alphanumeric(text[a]))
        ++a;
    size_t n = a;
    while (n < b && dec_is_digit(text[n]))
        ++n;
    return n - a >= std::max<size_t>(digits, 1) && n < b && ordinal_suffix(std::u16string_view(text.data() + n, b - n));
}

int vek_dec_code_parts(std::u16string& text, const uint8_t* charset)
{
    // Fewer capitals after the one are a code's letter and digit (1T6481), not a word.
    constexpr size_t MIN_CAPITALS_AFTER_ONE = 2;
    int changed = 0;
    for_each_piece(text, [&](size_t a, size_t b) {
        std::vector<std::pair<size_t, size_t>> parts;
        std::vector<size_t> joints;
        bool digit = false, letterPart = false;
        for (size_t k = a; k <= b;) {
            size_t e = k;
            while (e < b && alphanumeric(text[e]))
                ++e;
            if (e == k)
                return; // two joints together, or a mark no code has: not a code
            parts.emplace_back(k, e);
            bool letters = false;
            for (size_t j = k; j < e; ++j)
                digit |= dec_is_digit(text[j]), letters |= dec_is_letter(text[j]) && text[j] != DEC_STROKE;
            letterPart |= letters;
            if (e == b)
                break;
            if (!joint(text[e]))
                return;
            joints.push_back(e);
            k = e + 1;
        }
        if (parts.size() < 2 || !digit || !permitted(charset, HYPHEN))
            return;
        const bool dashes = joints.size() >= 2 || letterPart;
        for (size_t j : joints)
            if (text[j] == TILDE || (text[j] == EN_DASH && dashes))
                text[j] = HYPHEN, changed = 1;
        if (!permitted(charset, u'I'))
            return;
        const auto digits = [&](std::pair<size_t, size_t> part) {
            return std::any_of(text.begin() + std::ptrdiff_t(part.first) + 1, text.begin() + std::ptrdiff_t(part.second),
                               [](char16_t c) { return dec_is_digit(c); });
        };
        for (const auto& part : parts) {
            // Copies, not a structured binding: clang before 16 lets no lambda capture one.
            const size_t p = part.first, e = part.second;
            // Another part with a digit makes the piece a code and not a word after a number.
            if (std::none_of(parts.begin(), parts.end(), [&](auto q) { return q.first != p && digits(q); }))
                continue;
            const char16_t first = text[p];
            if ((first != u'1' && first != u'l' && first != DEC_STROKE) || e - p < 1 + MIN_CAPITALS_AFTER_ONE)
                continue;
            if (std::all_of(text.begin() + std::ptrdiff_t(p + 1), text.begin() + std::ptrdiff_t(e), [](char16_t c) {
                    return dec_is_capital(c) && c != DEC_STROKE;
                }))
                text[p] = u'I', changed = 1;
        }
    });
    return changed;
}

int vek_dec_ordinal_digits(std::u16string& text, const uint8_t* charset)
{
    // A time's minutes after its h: two digits.
    constexpr size_t MINUTES = 2;
    int changed = 0;
    for_each_piece(text, [&](size_t a, size_t b) {
        // The suffix may be a mark (º, ª) the piece's edge trimmed off: the piece runs to the
        // word's end, closing marks and all.
        while (b < text.size() && text[b] != u' ')
            ++b;
        const size_t n = number_end(text, a, b);
        if (n == a || n == b)
            return;
        // Closing marks after the suffix (21e, 3º)) belong to the sentence.
        if (ordinal_suffix(std::u16string_view(text.data() + n, b - n))) {
            changed |= settle_number(text, a, n, charset);
            return;
        }
        // 9hl5: hours, an h, and two minutes.
        if (text[n] == u'h' && n + 1 + MINUTES <= b && number_end(text, n + 1, b) == n + 1 + MINUTES &&
            std::all_of(text.begin() + std::ptrdiff_t(n + 1 + MINUTES), text.begin() + std::ptrdiff_t(b),
                        [](char16_t c) { return !alphanumeric(c); })) {
            const bool hours = settle_number(text, a, n, charset);
            const bool minutes = settle_number(text, n + 1, n + 1 + MINUTES, charset);
            changed |= hours || minutes;
        }
    });
    return changed;
}

int vek_dec_version_v(std::u16string& text, const uint8_t* charset)
{
    constexpr char16_t GREEK_SMALL_NU = u'\u03BD';
    int changed = 0;
    for_each_piece(text, [&](size_t a, size_t b) {
        if (b - a < 2 || text[a] != GREEK_SMALL_NU || !dec_is_digit(text[a + 1]) || !permitted(charset, u'v'))
            return;
        if (std::all_of(text.begin() + std::ptrdiff_t(a + 1), text.begin() + std::ptrdiff_t(b),
                        [](char16_t c) { return dec_is_digit(c) || c == u'.'; }))
            text[a] = u'v', changed = 1;
    });
    return changed;
}

int vek_dec_lone_dash(std::u16string& text, const uint8_t* charset, bool lineEnd)
{
    // The marks that close a clause after a dash standing for a file ("FILE is -, read").
    constexpr std::u16string_view CLOSING = u"),.:;]";
    constexpr std::u16string_view QUOTES = u"\"'\u00ab\u00bb\u2018\u2019\u201a\u201b\u201c\u201d\u201e\u201f\u2039\u203a";
    const auto in = [](std::u16string_view set, char16_t c) { return set.find(c) != set.npos; };
    if (text.size() < 2 || std::count(text.begin(), text.end(), TILDE) != 1 || !permitted(charset, HYPHEN))
        return 0;
    const size_t at = text.find(TILDE);
    const auto closing = [&](char16_t c) { return in(CLOSING, c) || in(QUOTES, c); };
    const bool beforeClause = at == 0 && std::all_of(text.begin() + 1, text.end(), [&](char16_t c) { return in(CLOSING, c); });
    // Between quotation marks („-“, »-«): the dash named as the file it stands for.
    const bool quoted = at > 0 && std::all_of(text.begin(), text.begin() + std::ptrdiff_t(at), [&](char16_t c) { return in(QUOTES, c); })
        && at + 1 < text.size() && in(QUOTES, text[at + 1]) && std::all_of(text.begin() + std::ptrdiff_t(at + 1), text.end(), closing);
    // Ending a line's last word after a letter or a quotation mark (»Content-Length«-, »-): the
    // hyphen of a word broken over the lines.
    const bool broken = lineEnd && at + 1 == text.size() && (dec_is_letter(text[at - 1]) || in(QUOTES, text[at - 1]));
    if (!beforeClause && !quoted && !broken)
        return 0;
    text[at] = HYPHEN;
    return 1;
}

int vek_dec_country_code(std::u16string& text, const uint8_t* charset)
{
    constexpr std::u16string_view AFTER_I = u"ELQST"; // IE, IL, IQ, IS, IT
    constexpr size_t CHECK_DIGITS = 2;
    int changed = 0;
    for_each_piece(text, [&](size_t a, size_t b) {
        const char16_t first = text[a];
        if (b - a < 2 + CHECK_DIGITS || (first != u'1' && first != u'l' && first != DEC_STROKE)
            || AFTER_I.find(text[a + 1]) == AFTER_I.npos || !permitted(charset, u'I'))
            return;
        for (size_t k = a + 2; k < b; ++k)
            if (!(dec_is_digit(text[k]) || (k >= a + 2 + CHECK_DIGITS && dec_is_capital(text[k]))))
                return;
        text[a] = u'I', changed = 1;
    });
    return changed;
}

bool vek_dec_decimal_quantity(const std::u16string& text)
{
    // A quantity's fraction: tenths to thousandths (16,8 l, 0,75 l); more digits make a code.
    constexpr size_t MAX_FRACTION = 3;
    size_t a = text.size() > 0 && text[0] == u'(' ? 1 : 0;
    size_t n = a;
    while (n < text.size() && dec_is_digit(text[n]))
        ++n;
    if (n == a || n >= text.size() || (text[n] != u',' && text[n] != u'.'))
        return false;
    const size_t f = n + 1;
    size_t e = f;
    while (e < text.size() && dec_is_digit(text[e]))
        ++e;
    return e == text.size() && e > f && e - f <= MAX_FRACTION;
}

int vek_dec_litre_sign(const std::u16string& before, std::u16string& text, const uint8_t* charset)
{
    // Strokes the shapes give for an l alone: the one, the capital I, a bar, a bracket, and the
    // Greek and Cyrillic capitals I.
    constexpr std::u16string_view STROKES = u"1I|[]\x01\u0399\u0406\u04C0";
    constexpr std::u16string_view CLOSING = u").,;";
    if (text.empty() || text[0] == u'l' || STROKES.find(text[0]) == STROKES.npos || !permitted(charset, u'l')
        || !std::all_of(text.begin() + 1, text.end(), [&](char16_t c) { return CLOSING.find(c) != CLOSING.npos; })
        || !vek_dec_decimal_quantity(before))
        return 0;
    text[0] = u'l';
    return 1;
}

int vek_dec_degree_sign(const std::u16string& before, std::u16string& text, const uint8_t* charset)
{
    // Marks the shapes give for a raised ring: quotation marks and primes.
    constexpr std::u16string_view RINGS = u"\"'`\u00B4\u2018\u2019\u201C\u201D\u2032\u2033";
    constexpr char16_t DEGREE = 0x00B0;
    constexpr std::u16string_view CLOSING = u").,;:";
    if (text.size() < 2 || RINGS.find(text[0]) == RINGS.npos || (text[1] != u'C' && text[1] != u'F')
        || !std::all_of(text.begin() + 2, text.end(), [&](char16_t c) { return CLOSING.find(c) != CLOSING.npos; })
        || before.empty() || !permitted(charset, DEGREE))
        return 0;
    // The number's figures, a decimal part after them, and a sign or a bracket before them at
    // most (85, 36,6, -5, (37).
    const size_t a = std::u16string_view(u"(-+\u2212").find(before[0]) != std::u16string_view::npos ? 1 : 0;
    const std::u16string number = before.substr(a);
    if (number.empty() || (!std::all_of(number.begin(), number.end(), [](char16_t c) { return dec_is_digit(c); })
                           && !vek_dec_decimal_quantity(number)))
        return 0;
    text[0] = DEGREE;
    return 1;
}

bool vek_dec_writes_ordinal_indicators(const std::vector<int>& languages)
{
    if (languages.empty())
        return false;
    const std::u16string set = common::characters_of_languages(languages);
    return set.find(MASCULINE_ORDINAL) != std::u16string::npos && set.find(FEMININE_ORDINAL) != std::u16string::npos;
}

std::pair<int, char16_t> vek_dec_raised_ordinal(const std::vector<std::u16string>& texts,
                                                const std::vector<vek_rect>& rects, const uint8_t* charset, bool rings)
{
    constexpr char16_t MASCULINE = MASCULINE_ORDINAL, FEMININE = FEMININE_ORDINAL;
    constexpr int RAISED_NUM = 1, RAISED_DEN = 3; // of the digits' height
    const std::pair<int, char16_t> none{-1, 0};
    if (texts.size() != rects.size())
        return none;
    const auto ring = [&](const std::u16string& t) { return rings && t.size() == 1 && t[0] == DEGREE_SIGN; };
    size_t last = texts.size();
    while (last > 0 && !ring(texts[last - 1])
           && std::none_of(texts[last - 1].begin(), texts[last - 1].end(), alphanumeric))
        --last;
    if (last < 2 || texts[last - 1].size() != 1)
        return none;
    std::vector<int> feet, heights;
    for (size_t k = 0; k + 1 < last; ++k) {
        if (texts[k].empty() || !std::all_of(texts[k].begin(), texts[k].end(), [](char16_t c) { return dec_is_digit(c); }))
            return none;
        feet.push_back(rects[k].y1), heights.push_back(rects[k].y1 - rects[k].y0);
    }
    const char16_t c = texts[last - 1][0];
    const char16_t indicator = std::u16string_view(u"oO0Q").find(c) != std::u16string_view::npos || ring(texts[last - 1])
                             ? MASCULINE
                             : c == u'a' ? FEMININE
                                         : 0;
    if (!indicator || !permitted(charset, indicator))
        return none;
    std::nth_element(feet.begin(), feet.begin() + std::ptrdiff_t(feet.size() / 2), feet.end());
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    const int foot = feet[feet.size() / 2], height = heights[heights.size() / 2];
    if (RAISED_DEN * (foot - rects[last - 1].y1) < RAISED_NUM * height)
        return none;
    return {int(last - 1), indicator};
}

std::pair<int, char16_t> vek_dec_raised_power(const std::vector<std::u16string>& texts,
                                              const std::vector<vek_rect>& rects, const uint8_t* charset)
{
    constexpr int RAISED_NUM = 1, RAISED_DEN = 3; // of the small letters' height
    static constexpr std::array<std::u16string_view, 10> UNITS = {{
        u"m", u"cm", u"mm", u"km", u"dm",                                              // Latin
        u"\u043C", u"\u0441\u043C", u"\u043C\u043C", u"\u043A\u043C", u"\u0434\u043C", // Cyrillic
    }};
    static constexpr std::u16string_view FIGURES = u"23", POWERS = u"\u00B2\u00B3";
    static_assert(FIGURES.size() == POWERS.size());
    const std::pair<int, char16_t> none{-1, 0};
    if (texts.size() != rects.size())
        return none;
    size_t last = texts.size();
    while (last > 0 && std::none_of(texts[last - 1].begin(), texts[last - 1].end(), alphanumeric))
        --last;
    if (last < 2 || texts[last - 1].size() != 1)
        return none;
    const size_t figure = FIGURES.find(texts[last - 1][0]);
    if (figure == std::u16string_view::npos || !permitted(charset, POWERS[figure]))
        return none;
    std::u16string unit;
    int small = INT_MAX;
    std::vector<int> feet;
    for (size_t k = 0; k + 1 < last; ++k) {
        unit += texts[k];
        feet.push_back(rects[k].y1), small = std::min(small, rects[k].y1 - rects[k].y0);
    }
    if (std::find(UNITS.begin(), UNITS.end(), unit) == UNITS.end() || small <= 0)
        return none;
    std::nth_element(feet.begin(), feet.begin() + std::ptrdiff_t(feet.size() / 2), feet.end());
    const int foot = feet[feet.size() / 2];
    if (RAISED_DEN * (foot - rects[last - 1].y1) < RAISED_NUM * small)
        return none;
    return {int(last - 1), POWERS[figure]};
}

bool vek_dec_is_code(const std::u16string& text)
{
    bool code = false;
    for_each_piece(text, [&](size_t a, size_t b) {
        size_t parts = 1;
        bool digit = false;
        for (size_t k = a; k < b; ++k) {
            if (joint(text[k])) {
                if (k + 1 < b && joint(text[k + 1]))
                    return; // two joints together: no code
                ++parts;
            } else if (!alphanumeric(text[k])) {
                return;
            }
            digit |= dec_is_digit(text[k]);
        }
        code |= parts >= 2 && digit;
    });
    return code;
}

bool vek_dec_is_lookalike_code(const std::u16string& text)
{
    constexpr size_t MIN_PART = 2;
    constexpr std::u16string_view LOOKALIKES = u"OISZBGl";
    bool code = false;
    for_each_piece(text, [&](size_t a, size_t b) {
        size_t parts = 1, part = 0;
        for (size_t k = a; k < b; ++k) {
            if (joint(text[k])) {
                if (part < MIN_PART)
                    return;
                ++parts, part = 0;
            } else if (dec_is_digit(text[k]) || LOOKALIKES.find(text[k]) != LOOKALIKES.npos) {
                ++part;
            } else {
                return;
            }
        }
        code |= parts >= 2 && part >= MIN_PART;
    });
    return code;
}

char16_t vek_dec_code_shape_choice(char16_t read, const std::vector<DecShapeText>& shape, bool round,
                                   const uint8_t* charset)
{
    // Digits and the capitals drawn like them; then the zero and the O, which many faces draw
    // alike but for their width. The one and the I or l are left to the decision: faces draw
    // them so alike that the templates' order says little.
    constexpr std::array<std::pair<char16_t, char16_t>, 6> TWINS = {{
        {u'2', u'Z'}, {u'5', u'S'}, {u'6', u'G'}, {u'8', u'B'}, {u'8', u'S'}, {u'0', u'O'},
    }};
    constexpr size_t ROUND_TWINS = 1; // the last of them
    const auto rank_of = [&](char16_t c) {
        const auto it = std::find_if(shape.begin(), shape.end(),
                                     [&](const DecShapeText& t) { return t.text.size() == 1 && t.text[0] == c; });
        return it == shape.end() ? shape.size() : size_t(it - shape.begin());
    };
    size_t best = rank_of(read);
    char16_t chosen = 0;
    for (size_t k = 0; k < TWINS.size() - (round ? 0 : ROUND_TWINS); ++k) {
        const auto [digit, letter] = TWINS[k];
        const char16_t other = read == digit ? letter : read == letter ? digit : 0;
        if (!other || !permitted(charset, other))
            continue;
        if (const size_t r = rank_of(other); r < best)
            best = r, chosen = other;
    }
    return chosen;
}

int vek_dec_numbered_name_stroke(const std::vector<std::u16string>& texts)
{
    constexpr size_t MIN_BEFORE = 2;
    const auto mark = [](const std::u16string& t) { return t.size() == 1 && !alphanumeric(t[0]); };
    size_t begin = 0, end = texts.size();
    while (end > 0 && mark(texts[end - 1]))
        --end;
    while (begin < end && mark(texts[begin]))
        ++begin;
    if (end < begin + MIN_BEFORE + 1 || texts[end - 1] != u"I")
        return -1;
    bool capitals = true;
    for (size_t k = begin; k + 1 < end; ++k) {
        const std::u16string& t = texts[k];
        if (t.empty() || !std::all_of(t.begin(), t.end(), alphanumeric))
            return -1;
        capitals = capitals && std::all_of(t.begin(), t.end(), [](char16_t c) { return dec_is_capital(c); });
    }
    // Capitals, or a name's letters and figures that end in a figure (xx0I).
    const std::u16string& before = texts[end - 2];
    return capitals || (before.size() == 1 && dec_is_digit(before[0])) ? int(end - 1) : -1;
}

DecStrokeTop vek_dec_stroke_top(const uint32_t* bits, int height, int width, int topShare)
{
    // Fewer rows show no serif apart from the stem.
    constexpr int MIN_ROWS = 12;
    // The stem is measured over the middle fifth of the rows, the top over the first sixth
    // unless told otherwise.
    const int TOP_SHARE = std::max(1, topShare);
    if (!bits || height < MIN_ROWS || width < 1)
        return DecStrokeTop::Unknown;
    const int words = (width + 31) / 32;
    const auto ink = [&](int x, int y) { return (bits[size_t(y) * size_t(words) + size_t(x / 32)] >> (31 - x % 32)) & 1u; };
    const auto run = [&](int y) { return one_run_in_row(bits, width, y); };
    std::vector<int> lefts, rights;
    for (int y = 2 * height / 5; y < 3 * height / 5; ++y) {
        const auto [a, b] = run(y);
        if (a < 0)
            return DecStrokeTop::Unknown;
        lefts.push_back(a), rights.push_back(b);
    }
    if (lefts.empty())
        return DecStrokeTop::Unknown;
    std::sort(lefts.begin(), lefts.end()), std::sort(rights.begin(), rights.end());
    const int s0 = lefts[lefts.size() / 2], s1 = rights[rights.size() / 2], stem = s1 - s0 + 1;
    // A stroke's stem is thin against its height, and upright: its middle rows keep to it.
    if (3 * stem > height || lefts.back() - lefts.front() > std::max(1, stem / 2))
        return DecStrokeTop::Unknown;
    int reachLeft = 0, reachRight = 0;
    for (int y = 0; y < std::max(1, height / TOP_SHARE); ++y)
        for (int x = 0; x < width; ++x)
            if (ink(x, y))
                reachLeft = std::max(reachLeft, s0 - x), reachRight = std::max(reachRight, x - s1);
    // A bar reaches nowhere: at a small size a one's flag is a pixel. A pixel of blur beside the
    // stem, or a quarter of it, is no serif.
    if (reachLeft <= 0 && reachRight <= 0)
        return DecStrokeTop::Bar;
    const int slack = std::max(1, stem / 4);
    if (reachLeft > slack && reachRight > slack && 2 * std::min(reachLeft, reachRight) >= std::max(reachLeft, reachRight))
        return DecStrokeTop::Serifs;
    if (reachRight <= slack && 2 * reachLeft >= stem)
        return DecStrokeTop::Flag;
    return DecStrokeTop::Unknown;
}

bool vek_dec_flag_is_slab(const uint32_t* bits, int height, int width)
{
    // Fewer rows draw a one's flag as a pixel or two of slope: it looks a slab.
    constexpr int MIN_ROWS = 24, SLAB_ROWS = 2, TOP_QUARTER = 4;
    if (!bits || height < MIN_ROWS || width < 1)
        return false;
    const int words = (width + 31) / 32;
    const auto ink = [&](int x, int y) { return (bits[size_t(y) * size_t(words) + size_t(x / 32)] >> (31 - x % 32)) & 1u; };
    const auto leftmost = [&](int y) {
        for (int x = 0; x < width; ++x)
            if (ink(x, y))
                return x;
        return -1;
    };
    // The stem's left edge: the median of the middle fifth's rows' first ink.
    std::vector<int> lefts;
    for (int y = 2 * height / 5; y < 3 * height / 5; ++y)
        if (const int x = leftmost(y); x >= 0)
            lefts.push_back(x);
    if (lefts.empty())
        return false;
    std::nth_element(lefts.begin(), lefts.begin() + std::ptrdiff_t(lefts.size() / 2), lefts.end());
    const int stem = lefts[lefts.size() / 2];
    // The row of the top quarter where the ink reaches farthest left, the first such.
    int far = -1, farthest = stem;
    for (int y = 0; y < height / TOP_QUARTER; ++y)
        if (const int x = leftmost(y); x >= 0 && x < farthest)
            farthest = x, far = y;
    return far >= 0 && far < SLAB_ROWS;
}

bool vek_dec_stroke_stands_over(int top, const std::vector<int>& flatTops, const std::vector<int>& roundTops)
{
    if (!flatTops.empty())
        return top < *std::min_element(flatTops.begin(), flatTops.end());
    if (roundTops.empty())
        return false;
    std::vector<int> round = roundTops;
    std::nth_element(round.begin(), round.begin() + std::ptrdiff_t(round.size() / 2), round.end());
    return top < round[round.size() / 2];
}

bool vek_dec_flat_topped(char16_t c)
{
    // Round tops overshoot the capitals' height; an A's apex does too.
    constexpr std::u16string_view ROUND = u"ACGJOQSU0235689";
    return (dec_is_digit(c) || dec_is_capital(c)) && ROUND.find(c) == ROUND.npos;
}

bool vek_dec_stroke_rises_as_l(int top, int height, const std::vector<int>& flatTops, const std::vector<int>& roundTops)
{
    // Two flat tops at least; the l stands two pixels over the highest and a twentieth of its
    // height, where a Times face's figures rise a pixel or less over its capitals (and a face's
    // shorter figures stand under them), and a pixel over every round top's overshoot.
    constexpr size_t MIN_FLAT = 2;
    constexpr int MIN_RISE = 2, RISE_SHARE = 20;
    if (flatTops.size() < MIN_FLAT || height <= 0)
        return false;
    const int highest = *std::min_element(flatTops.begin(), flatTops.end());
    if (highest - top < std::max(MIN_RISE, (height + RISE_SHARE - 1) / RISE_SHARE))
        return false;
    return std::all_of(roundTops.begin(), roundTops.end(), [&](int t) { return t > top; });
}

char16_t vek_dec_stroke_choice(char16_t read, DecStrokeTop top, bool tallerThanFigures, const uint8_t* charset)
{
    if (read != u'1' && read != u'I' && read != u'l' && read != DEC_STROKE)
        return 0;
    char16_t meant = 0;
    if (top == DecStrokeTop::Serifs || (top == DecStrokeTop::Bar && read == u'1'))
        meant = u'I';
    else if (top == DecStrokeTop::Flag && read != u'1' && read != u'l')
        meant = tallerThanFigures ? u'l' : u'1';
    return meant && meant != read && permitted(charset, meant) ? meant : 0;
}

bool vek_dec_five_bar(const uint32_t* bits, int height, int width)
{
    // Fewer rows show no bar apart from a curve. The bar spans three fifths of the width at least,
    // its rows alike to a pixel, over a twelfth of the height and two rows at least; under it,
    // down to a third of the height, the stem keeps to the bar's left end and the left half.
    constexpr int MIN_ROWS = 12, BAR_NUM = 3, BAR_DEN = 5, BAR_SHARE = 12, STEM_SHARE = 3;
    if (!bits || height < MIN_ROWS || width < 1)
        return false;
    const auto run = [&](int y) { return one_run_in_row(bits, width, y); };
    int y = 0;
    while (y < height && run(y).first < 0)
        ++y;
    const auto [left, right] = y < height ? run(y) : std::pair(-1, -1);
    if (left < 0 || BAR_DEN * (right - left + 1) < BAR_NUM * width)
        return false;
    int bar = 0;
    for (; y < height; ++y, ++bar) {
        const auto [a, b] = run(y);
        if (a < 0 || std::abs(a - left) > 1 || std::abs(b - right) > 1)
            break;
    }
    if (bar < std::max(2, height / BAR_SHARE))
        return false;
    int stem = 0;
    for (; y < height / STEM_SHARE; ++y, ++stem) {
        const auto [a, b] = run(y);
        if (a < 0 || std::abs(a - left) > 1 || 2 * (b + 1) > width)
            return false;
    }
    return stem >= 2;
}

bool vek_dec_z_diagonal(const uint32_t* bits, int height, int width)
{
    // Fewer rows show no slope; the rows from a fifth to two fifths of the height are measured,
    // under a serif face's bar and its serif.
    constexpr int MIN_ROWS = 12, FROM_FIFTHS = 1, TO_FIFTHS = 2;
    // The diagonal recedes a seventh of the width over them and ends inside four fifths of it;
    // a 2's bowl recedes an eighth at most and keeps its right side past that.
    constexpr int RECEDE_NUM = 1, RECEDE_DEN = 7, END_NUM = 4, END_DEN = 5;
    if (!bits || height < MIN_ROWS || width < 1)
        return false;
    const int words = (width + 31) / 32;
    int first = -1, last = -1, previous = -1;
    for (int y = FROM_FIFTHS * height / 5; y <= TO_FIFTHS * height / 5; ++y) {
        int right = -1;
        for (int x = 0; x < width; ++x)
            if ((bits[size_t(y) * size_t(words) + size_t(x / 32)] >> (31 - x % 32)) & 1u)
                right = x;
        // A row of paper, or one that juts right again: no straight stroke down to the left.
        if (right < 0 || (previous >= 0 && right > previous + 1))
            return false;
        if (first < 0)
            first = right;
        last = previous = right;
    }
    return RECEDE_DEN * (first - last) >= RECEDE_NUM * width && END_DEN * (last + 1) <= END_NUM * width;
}

std::vector<char16_t> vek_dec_code_shape_texts(const std::vector<std::u16string>& texts,
                                               const std::vector<std::vector<DecShapeText>>& shapes,
                                               const uint8_t* charset)
{
    std::vector<char16_t> chosen(texts.size(), 0);
    std::u16string text;
    for (const std::u16string& t : texts)
        text += t;
    if (texts.size() != shapes.size() || !vek_dec_is_code(text))
        return chosen;
    // The parts with a figure: a part of letters alone (INV, COVID) is a word.
    std::vector<bool> figured(text.size(), false);
    for (size_t a = 0; a < text.size();) {
        size_t e = a;
        while (e < text.size() && alphanumeric(text[e]))
            ++e;
        const bool digit = std::any_of(text.begin() + std::ptrdiff_t(a), text.begin() + std::ptrdiff_t(e),
                                       [](char16_t c) { return dec_is_digit(c); });
        std::fill(figured.begin() + std::ptrdiff_t(a), figured.begin() + std::ptrdiff_t(e), digit);
        a = e + 1;
    }
    // The capitals drawn unlike their digits first; the zero and the O only in a code that holds
    // a letter then (52BO-0250), not in a number's parts (978-0-45).
    const auto pass = [&](bool round) {
        size_t at = 0;
        for (size_t k = 0; k < texts.size(); ++k) {
            at += texts[k].size();
            if (texts[k].size() == 1 && figured[at - 1] && !chosen[k])
                chosen[k] = vek_dec_code_shape_choice(texts[k][0], shapes[k], round, charset);
        }
    };
    pass(false);
    bool letter = false;
    for (size_t k = 0; k < texts.size(); ++k)
        for (char16_t c : chosen[k] ? std::u16string(1, chosen[k]) : texts[k])
            letter |= alphanumeric(c) && !dec_is_digit(c);
    if (letter)
        pass(true);
    return chosen;
}

bool vek_dec_zero_is_small_o(int height64, int foot64, const std::vector<int>& zeros)
{
    constexpr int X = 64; // the small letters' height
    constexpr size_t MIN_ZEROS = 3;
    // Lining zeros a fifth over the small letters or more; a small o a tenth at most; its foot
    // within a quarter of the small letters' height of theirs (no raised zero: 10⁰).
    constexpr int LINING = X * 6 / 5, SMALL = X * 11 / 10, FOOT = X / 4;
    return height64 <= SMALL && std::abs(foot64) <= FOOT
        && size_t(std::count_if(zeros.begin(), zeros.end(), [](int z) { return z >= LINING; })) >= MIN_ZEROS;
}

bool vek_dec_ten_is_to(int one64, int zero64, int foot64, int tall64, const std::vector<int>& zeros)
{
    constexpr int X = 64;
    // The t rises over the small letters by a quarter of their height, a lining one as far as
    // the ascenders, by a half: the one must stay under two thirds of the way from the small
    // letters to the line's ascenders, which must themselves rise a third over the small letters.
    constexpr int RISEN = X * 4 / 3;
    if (tall64 < RISEN || 3 * one64 >= X + 2 * tall64 || one64 <= X * 9 / 10)
        return false;
    return vek_dec_zero_is_small_o(zero64, foot64, zeros);
}

int vek_dec_small_round_zeros(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                              const CellList& cells, const ZoneList& zones, const uint8_t* charset)
{
    // The small letters that neither rise nor hang, three of them at least, measure a line.
    constexpr std::u16string_view SHORT = u"acemnorsuvwxz";
    constexpr size_t MIN_SHORT = 3;
    if (!permitted(charset, u'o'))
        return 0;
    try {
        struct Small {
            int height = 0, foot = 0; // median height and foot row of the short letters
            int tall = 0;             // median height of the ascenders, 0 with under two
        };
        constexpr std::u16string_view ASCENDING = u"bdhkl";
        constexpr size_t MIN_TALL = 2;
        const std::vector<int> order = vek_dec_page_lines(zones, cells, lines);
        std::vector<Small> small(order.size());
        const auto median = [](std::vector<int> v) {
            std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        // Each word's blobs.
        const auto members_of = [&](int w) {
            std::vector<int> m;
            int guard = blobs.slots();
            for (int b = words[w].leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
                m.push_back(b);
            return m;
        };
        std::vector<int> zeros;
        for (size_t i = 0; i < order.size(); ++i) {
            const int l = order[i];
            std::vector<int> heights, feet, tall;
            int guard = words.slots();
            for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line)
                for (int b : members_of(w)) {
                    const std::u16string t = vek_dec_blob_text(blobs[b]);
                    if (t.size() == 1 && SHORT.find(t[0]) != SHORT.npos)
                        heights.push_back(blobs[b].rect.y1 - blobs[b].rect.y0), feet.push_back(blobs[b].rect.y1);
                    if (t.size() == 1 && ASCENDING.find(t[0]) != ASCENDING.npos)
                        tall.push_back(blobs[b].rect.y1 - blobs[b].rect.y0);
                }
            if (heights.size() < MIN_SHORT)
                continue;
            small[i] = {median(heights), median(feet), tall.size() >= MIN_TALL ? median(tall) : 0};
            if (small[i].height <= 0)
                continue;
            guard = words.slots();
            for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line)
                for (int b : members_of(w))
                    if (vek_dec_blob_text(blobs[b]) == u"0")
                        zeros.push_back(64 * (blobs[b].rect.y1 - blobs[b].rect.y0) / small[i].height);
        }
        constexpr std::u16string_view CLOSING = u",.;:)";
        for (size_t i = 0; i < order.size(); ++i) {
            if (small[i].height <= 0)
                continue;
            const int l = order[i];
            int guard = words.slots();
            for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line) {
                const std::vector<int> m = members_of(w);
                const int H = small[i].height;
                // "to" read "10": both blobs measured against each other's foot, not the line's
                // (a photographed page's lines slope).
                if (m.size() == 2 && small[i].tall > 0 && permitted(charset, u't')
                    && vek_dec_blob_text(blobs[m[0]]) == u"1" && vek_dec_blob_text(blobs[m[1]]) == u"0") {
                    const vek_rect &one = blobs[m[0]].rect, &zero = blobs[m[1]].rect;
                    if (vek_dec_ten_is_to(64 * (one.y1 - one.y0) / H, 64 * (zero.y1 - zero.y0) / H,
                                          64 * (zero.y1 - one.y1) / H, 64 * small[i].tall / H, zeros)) {
                        if (vek_dec_pproc_update_blob(u"t", "SmallTo", blobs[m[0]], error) < 0
                            || vek_dec_pproc_update_blob(u"o", "SmallTo", blobs[m[1]], error) < 0)
                            return -1;
                        continue;
                    }
                }
                if (m.empty() || vek_dec_blob_text(blobs[m[0]]) != u"0")
                    continue;
                bool marks = true;
                for (size_t k = 1; k < m.size(); ++k) {
                    const std::u16string t = vek_dec_blob_text(blobs[m[k]]);
                    marks &= t.size() == 1 && CLOSING.find(t[0]) != CLOSING.npos;
                }
                const vek_rect& r = blobs[m[0]].rect;
                if (!marks
                    || !vek_dec_zero_is_small_o(64 * (r.y1 - r.y0) / small[i].height,
                                                64 * (r.y1 - small[i].foot) / small[i].height, zeros))
                    continue;
                if (vek_dec_pproc_update_blob(u"o", "SmallZero", blobs[m[0]], error) < 0)
                    return -1;
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int vek_dec_code_shapes(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                        const CellList& cells, const ZoneList& zones, stt_al* shapes, const uint8_t* charset)
{
    constexpr int TEXT_UNITS = 64; // room for one text of a shape's alternative
    const VekStages& st = vek_stages();
    if (!shapes || !st.alproaltn || !st.alproalt)
        return 0;
    try {
        for (int l : vek_dec_page_lines(zones, cells, lines)) {
            int guard = words.slots();
            for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line) {
                std::vector<int> members;
                std::vector<std::u16string> texts;
                std::u16string text;
                int inWord = blobs.slots();
                for (int b = words[w].leftmost_blob; blobs.live(b) && inWord-- > 0; b = blobs[b].right_in_word) {
                    members.push_back(b);
                    texts.push_back(vek_dec_blob_text(blobs[b]));
                    text += texts.back();
                }
                if (!vek_dec_is_code(text) && !vek_dec_is_lookalike_code(text)) {
                    if (settle_numbered_name_stroke(members, texts, blobs, shapes, charset, error) < 0)
                        return -1;
                    continue;
                }
                // The texts of each blob's shape; a shape the library cannot give has none.
                std::vector<std::vector<DecShapeText>> listed(members.size());
                for (size_t k = 0; k < members.size(); ++k) {
                    const int key = blobs[members[k]].shape;
                    int n = 0;
                    if (texts[k].size() != 1 || key < 0 || st.alproaltn(error, shapes, key, &n) < 0)
                        continue;
                    for (int i = 0; i < n; ++i) {
                        uint16_t units[TEXT_UNITS + BLOB_ALTERNATIVE_UNITS] = {};
                        uint8_t weight = 0;
                        if (st.alproalt(error, shapes, key, i, units, &weight) < 0)
                            break;
                        DecShapeText t;
                        for (int u = 0; u < TEXT_UNITS && units[u]; ++u)
                            t.text += char16_t(units[u]);
                        t.weight = weight;
                        listed[k].push_back(std::move(t));
                    }
                }
                std::vector<char16_t> chosen = vek_dec_code_shape_texts(texts, listed, charset);
                settle_code_strokes(members, texts, blobs, shapes, charset, chosen);
                // A 2 with a Z's diagonal under its bar is the Z (0888-550Z); an S whose top is a
                // 5's flat bar over a stem at its left is the 5 (Z1Z5 read Z1ZS).
                settle_code_by_ink(members, texts, blobs, shapes, charset, chosen, u'2', u'Z', vek_dec_z_diagonal);
                settle_code_by_ink(members, texts, blobs, shapes, charset, chosen, u'S', u'5', vek_dec_five_bar);
                for (size_t k = 0; k < members.size(); ++k)
                    if (chosen[k]
                        && vek_dec_pproc_update_blob(std::u16string(1, chosen[k]), "CodeShape", blobs[members[k]], error)
                               < 0)
                        return -1;
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

bool vek_dec_hole_in_lower_half(const uint32_t* bits, int height, int width)
{
    // Fewer rows tell no bowl from a ring.
    constexpr int MIN_ROWS = 6;
    if (!bits || height < MIN_ROWS || width < 3)
        return false;
    const int words = (width + 31) / 32;
    const auto ink = [&](int x, int y) { return (bits[size_t(y) * size_t(words) + size_t(x / 32)] >> (31 - x % 32)) & 1u; };
    // The paper reached from the edges; what it does not reach is a hole.
    std::vector<char> open(size_t(height) * size_t(width), 0);
    std::vector<std::pair<int, int>> stack;
    const auto push = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height || ink(x, y) || open[size_t(y) * size_t(width) + size_t(x)])
            return;
        open[size_t(y) * size_t(width) + size_t(x)] = 1;
        stack.emplace_back(x, y);
    };
    for (int x = 0; x < width; ++x)
        push(x, 0), push(x, height - 1);
    for (int y = 0; y < height; ++y)
        push(0, y), push(width - 1, y);
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        push(x + 1, y), push(x - 1, y), push(x, y + 1), push(x, y - 1);
    }
    int top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!ink(x, y) && !open[size_t(y) * size_t(width) + size_t(x)])
                top = std::min(top, y), bottom = std::max(bottom, y);
    // A ring's hole reaches up into the upper half; an a's bowl stands under its arc.
    return bottom >= 0 && 2 * top >= height;
}

int vek_dec_raised_feminine_ordinals(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                                     const CellList& cells, const ZoneList& zones, stt_al* shapes,
                                     const uint8_t* charset)
{
    // What the shapes make of a small raised a: a quotation mark, a prime or a ring.
    constexpr std::u16string_view READ_FOR = u"\"'`\u00B0\u00BA\u2018\u2019\u201C\u201D\u2032\u2033";
    if (!shapes || !vek_stages().alprobmp || !permitted(charset, FEMININE_ORDINAL))
        return 0;
    try {
        for (int l : vek_dec_page_lines(zones, cells, lines)) {
            int guard = words.slots();
            for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line) {
                const auto [members, texts, rects] = word_blobs(words[w], blobs);
                // The mark first after the digits, read as the a it may be: raised as an ordinal's.
                size_t at = 0;
                while (at < texts.size() && texts[at].size() == 1 && dec_is_digit(texts[at][0]))
                    ++at;
                if (at == 0 || at >= texts.size() || texts[at].size() != 1 || READ_FOR.find(texts[at][0]) == READ_FOR.npos)
                    continue;
                std::vector<std::u16string> asA = texts;
                asA[at] = u"a";
                if (vek_dec_raised_ordinal(asA, rects, charset).first != int(at))
                    continue;
                const DecBlobBitmap m = vek_dec_blob_bitmap(shapes, blobs[members[at]]);
                if (!vek_dec_hole_in_lower_half(m.bits, m.height, m.width))
                    continue;
                if (vek_dec_pproc_update_blob(std::u16string(1, FEMININE_ORDINAL), "RaisedFeminine", blobs[members[at]],
                                              error)
                    < 0)
                    return -1;
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int vek_dec_codes_and_ordinals(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                               const CellList& cells, const ZoneList& zones, const uint8_t* charset)
{
    try {
        std::u16string before; // the word before, in the line or in a cell just left of it on its row
        int previousLine = -1;
        for (int l : vek_dec_page_lines(zones, cells, lines)) {
            if (previousLine < 0 || !beside_on_row(lines[previousLine].rect, lines[l].rect))
                before.clear();
            previousLine = l;
            int guard = words.slots();
            for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0;
                 before = vek_dec_mergew_sol(blobs, words[w]), w = words[w].right_in_line) {
                std::vector<int> members;
                std::vector<size_t> starts;
                std::u16string text;
                int inWord = blobs.slots();
                for (int b = words[w].leftmost_blob; blobs.live(b) && inWord-- > 0; b = blobs[b].right_in_word) {
                    members.push_back(b);
                    starts.push_back(text.size());
                    text += vek_dec_blob_text(blobs[b]);
                }
                std::vector<std::u16string> texts;
                std::vector<vek_rect> rects;
                for (int b : members)
                    texts.push_back(vek_dec_blob_text(blobs[b])), rects.push_back(blobs[b].rect);
                if (const auto [at, indicator] = vek_dec_raised_ordinal(texts, rects, charset); at >= 0) {
                    if (vek_dec_pproc_update_blob(std::u16string(1, indicator), "RaisedOrdinal",
                                                  blobs[members[size_t(at)]], error) < 0)
                        return -1;
                    continue;
                }
                if (const auto [at, power] = vek_dec_raised_power(texts, rects, charset); at >= 0) {
                    if (vek_dec_pproc_update_blob(std::u16string(1, power), "RaisedPower", blobs[members[size_t(at)]],
                                                  error) < 0)
                        return -1;
                    continue;
                }
                std::u16string settled = text;
                const int litre
                    = vek_dec_litre_sign(before, settled, charset) | vek_dec_degree_sign(before, settled, charset);
                const int code = vek_dec_code_parts(settled, charset) | vek_dec_country_code(settled, charset);
                const int ordinal = vek_dec_ordinal_digits(settled, charset);
                const int version = vek_dec_version_v(settled, charset);
                const int dash = vek_dec_lone_dash(settled, charset, !words.live(words[w].right_in_line));
                if (litre == 0 && code == 0 && ordinal == 0 && version == 0 && dash == 0)
                    continue;
                starts.push_back(text.size());
                for (size_t k = 0; k < members.size(); ++k) {
                    const size_t a = starts[k], n = starts[k + 1] - a;
                    if (settled.compare(a, n, text, a, n) != 0 &&
                        vek_dec_pproc_update_blob(settled.substr(a, n), "CodeOrOrdinal", blobs[members[k]], error) < 0)
                        return -1;
                }
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int vek_dec_ordinal_rings(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                          const CellList& cells, const ZoneList& zones, const uint8_t* charset,
                          const std::vector<int>& languages)
{
    if (!vek_dec_writes_ordinal_indicators(languages))
        return 0;
    // A unit of temperature after the number: a word of its letter alone (18° C, 18° F.).
    const auto unit_follows = [&](const word& W) {
        if (!words.live(W.right_in_line))
            return false;
        std::u16string t = vek_dec_mergew_sol(blobs, words[W.right_in_line]);
        while (!t.empty() && !alphanumeric(t.back()))
            t.pop_back();
        return t == u"C" || t == u"F" || t == u"K";
    };
    try {
        int changed = 0;
        for (int l : vek_dec_page_lines(zones, cells, lines)) {
            int guard = words.slots();
            for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line) {
                const auto [members, texts, rects] = word_blobs(words[w], blobs);
                if (std::find(texts.begin(), texts.end(), std::u16string(1, DEGREE_SIGN)) == texts.end()
                    || unit_follows(words[w]))
                    continue;
                const auto [at, indicator] = vek_dec_raised_ordinal(texts, rects, charset, true);
                if (at < 0 || texts[size_t(at)] != std::u16string(1, DEGREE_SIGN))
                    continue;
                if (vek_dec_pproc_update_blob(std::u16string(1, indicator), "OrdinalRing", blobs[members[size_t(at)]],
                                              error) < 0)
                    return -1;
                ++changed;
            }
        }
        return changed;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

std::u16string vek_dec_roman_of_strokes(std::u16string_view letters)
{
    constexpr size_t MIN_LETTERS = 2;
    if (letters.size() < MIN_LETTERS || letters.find(u'l') == letters.npos)
        return {};
    std::u16string roman;
    for (char16_t c : letters) {
        if (c != u'l' && c != u'V' && c != u'X')
            return {};
        roman += c == u'l' ? u'I' : c;
    }
    const auto value_of = [](char16_t c) { return c == u'I' ? 1 : c == u'V' ? 5 : 10; };
    int value = 0;
    for (size_t k = 0; k < roman.size(); ++k) {
        const int v = value_of(roman[k]);
        value += k + 1 < roman.size() && v < value_of(roman[k + 1]) ? -v : v;
    }
    // Written again from its value, a Roman number is the run itself (no "IIII", "VV" or "IVI").
    static constexpr std::array<std::pair<int, std::u16string_view>, 6> WRITTEN = { {
        { 10, u"X" }, { 9, u"IX" }, { 5, u"V" }, { 4, u"IV" }, { 1, u"I" }, { 0, u"" },
    } };
    std::u16string written;
    int left = value;
    for (const auto& [v, part] : WRITTEN)
        for (; v > 0 && left >= v && written.size() <= roman.size(); left -= v)
            written += part;
    return written == roman ? roman : std::u16string();
}

char16_t vek_dec_v_of_strokes(int height, int figureHeight)
{
    // Small letters stand at two thirds of the figures' height or less in the faces of print.
    return figureHeight > 0 && height * 5 < figureHeight * 4 ? u'v' : u'V';
}

int vek_dec_roman_strokes(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                          const CellList& cells, const ZoneList& zones, const uint8_t* charset)
{
    // The median height of the line's figures, or of its capitals where it holds none (0: neither).
    const auto figure_height = [&](const line& L) {
        std::vector<int> figures, capitals;
        int guard = words.slots();
        for (int w = L.leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line) {
            int inWord = blobs.slots();
            for (int b = words[w].leftmost_blob; blobs.live(b) && inWord-- > 0; b = blobs[b].right_in_word) {
                const std::u16string t = vek_dec_blob_text(blobs[b]);
                if (t.size() != 1)
                    continue;
                const int h = blobs[b].rect.y1 - blobs[b].rect.y0;
                if (dec_is_digit(t[0]))
                    figures.push_back(h);
                else if (dec_is_letter(t[0]) && !dec_is_symbol(t[0]) && dec_is_capital(t[0]) && t[0] != u'Q'
                         && t[0] != u'J')
                    capitals.push_back(h);
            }
        }
        std::vector<int>& heights = figures.empty() ? capitals : figures;
        if (heights.empty())
            return 0;
        std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
        return heights[heights.size() / 2];
    };
    try {
        for (int l : vek_dec_page_lines(zones, cells, lines)) {
            const auto& L = lines[l];
            int guard = words.slots();
            for (int w = L.leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line) {
                std::vector<int> members;
                std::vector<size_t> starts;
                std::u16string text;
                int inWord = blobs.slots();
                for (int b = words[w].leftmost_blob; blobs.live(b) && inWord-- > 0; b = blobs[b].right_in_word) {
                    std::u16string t = vek_dec_blob_text(blobs[b]);
                    if (t == u"\\/") {
                        const char16_t v = vek_dec_v_of_strokes(blobs[b].rect.y1 - blobs[b].rect.y0,
                                                                figure_height(L));
                        if (permitted(charset, v)) {
                            if (vek_dec_pproc_update_blob(std::u16string(1, v), "StrokesV", blobs[b], error) < 0)
                                return -1;
                            t.assign(1, v);
                        }
                    }
                    members.push_back(b);
                    starts.push_back(text.size());
                    text += t;
                }
                starts.push_back(text.size());
                // The letters between the word's opening and closing marks.
                size_t a = 0, e = text.size();
                while (a < e && !alphanumeric(text[a]))
                    ++a;
                while (e > a && !alphanumeric(text[e - 1]))
                    --e;
                if (vek_dec_roman_of_strokes(std::u16string_view(text).substr(a, e - a)).empty()
                    || !permitted(charset, u'I'))
                    continue;
                for (size_t k = 0; k < members.size(); ++k) {
                    std::u16string t = text.substr(starts[k], starts[k + 1] - starts[k]);
                    if (t.find(u'l') == t.npos)
                        continue;
                    std::replace(t.begin(), t.end(), u'l', u'I');
                    if (vek_dec_pproc_update_blob(t, "RomanStrokes", blobs[members[k]], error) < 0)
                        return -1;
                }
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

namespace {
constexpr char16_t POUND_SIGN = u'\u00A3', EURO_SIGN = u'\u20AC';
} // namespace

char16_t vek_dec_currency_sign_of_ink(const uint32_t* bits, int height, int width)
{
    // Fewer rows draw no bars apart from the bowl.
    constexpr int MIN_ROWS = 10;
    if (!bits || height < MIN_ROWS || width < 4)
        return 0;
    const int words = (width + 31) / 32;
    const auto ink = [&](int x, int y) { return (bits[size_t(y) * size_t(words) + size_t(x / 32)] >> (31 - x % 32)) & 1u; };
    const int leftEdge = width / 5; // the left fifth: where only bars and a foot reach
    // Whether a row's first run of ink starts in the left fifth and reaches past three quarters
    // of the width.
    const auto first = [&](int y) {
        int x = 0;
        while (x < width && !ink(x, y))
            ++x;
        return x;
    };
    const auto foot = [&](int y) {
        int x = first(y);
        if (x > leftEdge)
            return false;
        while (x < width && ink(x, y))
            ++x;
        return 4 * x > 3 * width;
    };
    for (int y = height - 1; y >= height - std::max(2, height / 5); --y)
        if (foot(y))
            return POUND_SIGN;
    // The bands of the middle rows holding a run of ink over half the width: the euro's bars
    // (its C's arcs stand above and below them, a pound's one bar between its loop and foot).
    int bands = 0;
    bool inBand = false;
    for (int y = height / 4; y < height - height / 4; ++y) {
        int longest = 0;
        for (int x = 0, n = 0; x < width; ++x)
            n = ink(x, y) ? n + 1 : 0, longest = std::max(longest, n);
        const bool bar = 2 * longest > width;
        bands += bar && !inBand ? 1 : 0;
        inBand = bar;
    }
    return bands == 2 ? EURO_SIGN : 0;
}

int vek_dec_currency_signs(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                           const CellList& cells, const ZoneList& zones, stt_al* shapes, const uint8_t* charset)
{
    if (!vek_stages().alprobmp || !shapes)
        return 0;
    try {
        for (int l : vek_dec_page_lines(zones, cells, lines)) {
            int guard = words.slots();
            for (int w = lines[l].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line) {
                int inWord = blobs.slots();
                for (int b = words[w].leftmost_blob; blobs.live(b) && inWord-- > 0; b = blobs[b].right_in_word) {
                    sblob& B = blobs[b];
                    const std::u16string t = vek_dec_blob_text(B);
                    if (t.size() != 1 || (t[0] != POUND_SIGN && t[0] != EURO_SIGN))
                        continue;
                    const DecBlobBitmap m = vek_dec_blob_bitmap(shapes, B);
                    if (!m.bits)
                        continue;
                    const char16_t sign = vek_dec_currency_sign_of_ink(m.bits, m.height, m.width);
                    if (sign && sign != t[0] && permitted(charset, sign)
                        && vek_dec_pproc_update_blob(std::u16string(1, sign), "CurrencyInk", B, error) < 0)
                        return -1;
                }
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
