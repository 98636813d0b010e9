#include "text/LookAlikes.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace common
{

namespace
{

// Capital and small letters drawn alike in the Latin, Greek and Cyrillic alphabets, one row a
// shape: its Latin, Greek and Cyrillic letter (0: that alphabet has none so drawn).
struct LookAlike {
    char16_t latin, greek, cyrillic;
};
constexpr LookAlike kLookAlikes[] = {
    { u'A', u'\u0391', u'\u0410' },
    { u'B', u'\u0392', u'\u0412' },
    { u'C', 0, u'\u0421' },
    { u'E', u'\u0395', u'\u0415' },
    { u'H', u'\u0397', u'\u041D' },
    { u'I', u'\u0399', u'\u0406' },
    { u'K', u'\u039A', u'\u041A' },
    { u'M', u'\u039C', u'\u041C' },
    { u'N', u'\u039D', 0 },
    { u'O', u'\u039F', u'\u041E' },
    { u'P', u'\u03A1', u'\u0420' },
    { u'T', u'\u03A4', u'\u0422' },
    { u'X', u'\u03A7', u'\u0425' },
    { u'Y', u'\u03A5', u'\u0423' },
    { u'Z', u'\u0396', 0 },
    { u'a', 0, u'\u0430' },
    { u'c', 0, u'\u0441' },
    { u'e', 0, u'\u0435' },
    { u'i', u'\u03B9', u'\u0456' },
    { u'o', u'\u03BF', u'\u043E' },
    { u'p', u'\u03C1', u'\u0440' },
    { u'u', u'\u03C5', 0 },
    { u'v', u'\u03BD', 0 },
    { u'x', u'\u03C7', u'\u0445' },
    { u'y', 0, u'\u0443' },
};

const LookAlike* look_alike(char16_t c)
{
    for (const LookAlike& l : kLookAlikes)
        if (c == l.latin || (l.greek && c == l.greek) || (l.cyrillic && c == l.cyrillic))
            return &l;
    return nullptr;
}

// The form of a look-alike in `alphabet` (Latin, Greek or Cyrillic), 0 when it has none there.
char16_t form_in(const LookAlike& l, AlphabetE alphabet)
{
    return alphabet == LATIN_ALPHABET ? l.latin : alphabet == GREEK_ALPHABET ? l.greek : l.cyrillic;
}

} // namespace

AlphabetE alphabet_of(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7))
        return LATIN_ALPHABET;
    if ((c >= 0x370 && c <= 0x3FF) || (c >= 0x1F00 && c <= 0x1FFF))
        return GREEK_ALPHABET;
    if (c >= 0x400 && c <= 0x4FF)
        return CYRILLIC_ALPHABET;
    return UNKNOWN_ALPHABET;
}

std::u16string fold_to(const std::u16string& text, AlphabetE alphabet)
{
    if (alphabet != LATIN_ALPHABET && alphabet != GREEK_ALPHABET && alphabet != CYRILLIC_ALPHABET)
        return text;
    std::u16string out = text;
    for (char16_t& c : out)
        if (const LookAlike* l = look_alike(c))
            if (const char16_t to = form_in(*l, alphabet))
                c = to;
    return out;
}

namespace
{

// Whether `text` has a letter no other alphabet draws alike.
bool has_telling_letter(const std::u16string& text)
{
    return std::any_of(
        text.begin(), text.end(), [](char16_t c) { return alphabet_of(c) != UNKNOWN_ALPHABET && !look_alike(c); });
}

// Whether every look-alike of `text` has a form in `alphabet`: "e" has no Greek one, so "ΤeX" is
// not a Greek word whatever the line around it.
bool writes_look_alikes(const std::u16string& text, AlphabetE alphabet)
{
    return std::all_of(text.begin(), text.end(), [&](char16_t c) {
        const LookAlike* l = look_alike(c);
        return !l || form_in(*l, alphabet);
    });
}

// A Greek or Cyrillic line writes its foreign words in Latin letters: a word of look-alikes its
// alphabet has no form of each of ("cρ" for cp: no Greek letter looks like a c) is Latin where
// Latin has a form of each.
bool writes_in_latin_instead(const std::u16string& word, AlphabetE line)
{
    return (line == GREEK_ALPHABET || line == CYRILLIC_ALPHABET) && !writes_look_alikes(word, line)
        && writes_look_alikes(word, LATIN_ALPHABET);
}

} // namespace

AlphabetE major_letter_alphabet(const std::u16string& text, bool telling)
{
    int latin = 0, greek = 0, cyrillic = 0;
    for (char16_t c : text) {
        if (telling && look_alike(c))
            continue;
        switch (alphabet_of(c)) {
        case LATIN_ALPHABET:
            ++latin;
            break;
        case GREEK_ALPHABET:
            ++greek;
            break;
        case CYRILLIC_ALPHABET:
            ++cyrillic;
            break;
        default:
            break;
        }
    }
    return latin > greek && latin > cyrillic   ? LATIN_ALPHABET
        : greek > latin && greek > cyrillic    ? GREEK_ALPHABET
        : cyrillic > latin && cyrillic > greek ? CYRILLIC_ALPHABET
                                               : UNKNOWN_ALPHABET;
}

std::u16string fold_look_alikes(const std::u16string& word, AlphabetE line)
{
    AlphabetE major = major_letter_alphabet(word, true);
    if (major == UNKNOWN_ALPHABET) {
        const AlphabetE written = major_letter_alphabet(word, false);
        const bool oneAlphabet = std::all_of(word.begin(), word.end(), [&](char16_t c) {
            const AlphabetE a = alphabet_of(c);
            return a == UNKNOWN_ALPHABET || a == written;
        });
        if (oneAlphabet)
            return word;
        major = line != UNKNOWN_ALPHABET ? line : written;
        if (writes_in_latin_instead(word, line))
            major = LATIN_ALPHABET;
    }
    return fold_to(word, major);
}

std::u16string fold_look_alikes(const std::u16string& word, const std::u16string& line)
{
    return fold_look_alikes(word, major_letter_alphabet(line, true));
}

std::u16string fold_look_alikes_by_runs(const std::u16string& token, AlphabetE line)
{
    const AlphabetE tokenAlphabet = major_letter_alphabet(token, true);
    if (tokenAlphabet == UNKNOWN_ALPHABET && !has_telling_letter(token)) {
        const AlphabetE to = writes_look_alikes(token, line) ? line
            : writes_in_latin_instead(token, line)           ? LATIN_ALPHABET
                                                             : UNKNOWN_ALPHABET;
        return fold_look_alikes(token, to);
    }
    // As many telling letters of two alphabets in the token: its runs with their own still
    // tell theirs ("slосаtе-формате"), the others have no alphabet to fold to.
    std::u16string out = token;
    for (size_t i = 0; i < out.size();) {
        if (alphabet_of(out[i]) == UNKNOWN_ALPHABET) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < out.size() && alphabet_of(out[end]) != UNKNOWN_ALPHABET)
            ++end;
        const std::u16string run = out.substr(i, end - i);
        const AlphabetE own = major_letter_alphabet(run, true);
        if (own != UNKNOWN_ALPHABET || (!has_telling_letter(run) && tokenAlphabet != UNKNOWN_ALPHABET))
            out.replace(i, run.size(), fold_to(run, own != UNKNOWN_ALPHABET ? own : tokenAlphabet));
        i = end;
    }
    return out;
}

namespace
{

bool is_alphabet_letter(char16_t c) { return alphabet_of(c) != UNKNOWN_ALPHABET; }

// Letters, an @, then a name of letters with a period between two of them.
bool is_mail_address(const std::u16string& t)
{
    const size_t at = t.find(u'@');
    if (at == std::u16string::npos || at == 0 || !is_alphabet_letter(t[at - 1]))
        return false;
    for (size_t k = at + 2; k + 1 < t.size(); ++k)
        if (t[k] == u'.' && is_alphabet_letter(t[k - 1]) && is_alphabet_letter(t[k + 1]))
            return true;
    return false;
}

// A scheme of two letters or more before "://" ("https://", "ftp://").
bool has_scheme(const std::u16string& t)
{
    const size_t at = t.find(u"://");
    if (at == std::u16string::npos || at < 2)
        return false;
    return is_alphabet_letter(t[at - 1]) && is_alphabet_letter(t[at - 2]);
}

// Whether the run [from, to) of `t` is capitals, each with a Latin twin, two at least, and a
// small nu among them ("ΜΜνΙ"): Greek has no capital drawn as a v, the Latin V is, and the shapes
// cannot tell its case from the small nu's.
bool is_capitals_with_v(const std::u16string& t, size_t from, size_t to)
{
    int capitals = 0, nus = 0;
    for (size_t k = from; k < to; ++k) {
        const char16_t c = t[k];
        if (c == u'\u03BD') {
            ++nus;
            continue;
        }
        const LookAlike* l = look_alike(c);
        if (!l || !l->latin || l->latin < u'A' || l->latin > u'Z')
            return false;
        ++capitals;
    }
    return nus > 0 && capitals >= 2;
}

// Whether `roman` is a Roman number as its value is written (no "IIII", "VX" or "IVI"): its value,
// written again, is `roman`.
bool well_written_roman(const std::u16string& roman)
{
    static constexpr std::array<std::pair<int, std::u16string_view>, 13> WRITTEN = { {
        { 1000, u"M" }, { 900, u"CM" }, { 500, u"D" }, { 400, u"CD" }, { 100, u"C" }, { 90, u"XC" }, { 50, u"L" },
        { 40, u"XL" }, { 10, u"X" }, { 9, u"IX" }, { 5, u"V" }, { 4, u"IV" }, { 1, u"I" },
    } };
    const auto value_of = [](char16_t c) {
        for (const auto& [v, letters] : WRITTEN)
            if (letters.size() == 1 && letters[0] == c)
                return v;
        return 0;
    };
    int value = 0;
    for (size_t k = 0; k < roman.size(); ++k) {
        const int v = value_of(roman[k]);
        if (v == 0)
            return false;
        value += k + 1 < roman.size() && v < value_of(roman[k + 1]) ? -v : v;
    }
    std::u16string written;
    int left = value;
    for (const auto& [v, letters] : WRITTEN)
        for (; left >= v && written.size() <= roman.size(); left -= v)
            written += letters;
    return !roman.empty() && written == roman;
}

// The Roman number a run [from, to) of `t` reads as, its letters the Greek small letters drawn
// like the Latin I, V and X (ι, ν, χ), two at least, or empty where it is none or holds no nu:
// the reader takes a Roman number's letters on a Greek line for the small letters of their shape
// ("χχχν" for XXXV), and no Greek word is such a Roman number with a nu. A run with capitals is
// judged as capitals (is_capitals_with_v).
std::u16string roman_number_of_twins(const std::u16string& t, size_t from, size_t to)
{
    constexpr size_t MIN_LETTERS = 2;
    static constexpr std::u16string_view FORMS = u"\u03B9\u03BD\u03C7", ROMAN = u"IVX";
    static_assert(FORMS.size() == ROMAN.size());
    std::u16string roman;
    bool nu = false;
    for (size_t k = from; k < to; ++k) {
        const size_t f = FORMS.find(t[k]);
        if (f == std::u16string_view::npos)
            return {};
        nu |= t[k] == u'\u03BD';
        roman += ROMAN[f];
    }
    if (!nu || roman.size() < MIN_LETTERS)
        return {};
    return well_written_roman(roman) ? roman : std::u16string();
}

// The Roman number a run [from, to) of `t` reads as where two of its I's, their serifs touching,
// were read as one capital pi, among Greek capitals with a small nu ("νΠΙ" for VIII); empty where it
// is none. No Greek word has a small nu among capitals.
std::u16string roman_number_of_joined_ones(const std::u16string& t, size_t from, size_t to)
{
    static constexpr std::u16string_view FORMS = u"\u0399\u03BD\u03A7\u039C", ROMAN = u"IVXM";
    static_assert(FORMS.size() == ROMAN.size());
    std::u16string roman;
    bool nu = false, pi = false;
    for (size_t k = from; k < to; ++k) {
        if (t[k] == u'\u03A0') {
            roman += u"II", pi = true;
            continue;
        }
        const size_t f = FORMS.find(t[k]);
        if (f == std::u16string_view::npos)
            return {};
        nu |= t[k] == u'\u03BD';
        roman += ROMAN[f];
    }
    return nu && pi && well_written_roman(roman) ? roman : std::u16string();
}

// A code of capitals and figures: parts joined by hyphens or slashes, two at least, one with a
// figure, no more than three letters in a row (more make a word: "ΑΡΧΕΙΟ-2"), every letter a
// capital with a Latin twin and one at least a Greek or Cyrillic one ("ΡΟ-2020-1739", "А706/59");
// without `twinNeeded`, any Latin capitals too, and no twin asked ("0335-4397-H").
bool is_code_of_twin_capitals(const std::u16string& t, bool twinNeeded = true)
{
    constexpr size_t MAX_LETTERS_IN_A_ROW = 3;
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto joint = [](char16_t c) { return c == u'-' || c == u'/'; };
    size_t a = 0, b = t.size();
    while (a < b && !is_alphabet_letter(t[a]) && !digit(t[a]))
        ++a;
    while (b > a && !is_alphabet_letter(t[b - 1]) && !digit(t[b - 1]))
        --b;
    size_t parts = 1, row = 0;
    bool figure = false, twin = false;
    for (size_t k = a; k < b; ++k) {
        const char16_t c = t[k];
        if (joint(c)) {
            if (joint(t[k - 1]))
                return false;
            ++parts, row = 0;
        } else if (digit(c)) {
            figure = true, row = 0;
        } else {
            const LookAlike* l = look_alike(c);
            // (A code already in Latin capitals may hold ones without twins: "4397-R".)
            const bool latinCapital = !twinNeeded && c >= u'A' && c <= u'Z';
            if ((!l && !latinCapital) || (l && (l->latin < u'A' || l->latin > u'Z')) || ++row > MAX_LETTERS_IN_A_ROW)
                return false;
            twin |= c != (l ? l->latin : c);
        }
    }
    return parts >= 2 && figure && (twin || !twinNeeded);
}

// A code's label: capitals with Latin twins, one to three a part, two parts at least joined by
// slashes and no figure ("Ρ/Ν"), one at least a Greek or Cyrillic twin.
bool is_label_of_twin_capitals(const std::u16string& t)
{
    constexpr size_t MAX_LETTERS_IN_A_PART = 3;
    size_t a = 0, b = t.size();
    while (a < b && !is_alphabet_letter(t[a]))
        ++a;
    while (b > a && !is_alphabet_letter(t[b - 1]))
        --b;
    size_t parts = 1, row = 0;
    bool twin = false;
    for (size_t k = a; k < b; ++k) {
        const char16_t c = t[k];
        if (c == u'/') {
            if (row == 0)
                return false;
            ++parts, row = 0;
            continue;
        }
        const LookAlike* l = look_alike(c);
        if (!l || l->latin < u'A' || l->latin > u'Z' || ++row > MAX_LETTERS_IN_A_PART)
            return false;
        twin |= c != l->latin;
    }
    return parts >= 2 && row > 0 && twin;
}

} // namespace

std::u16string fold_code_label(const std::u16string& token, const std::u16string& next)
{
    if (!is_label_of_twin_capitals(token) || !is_code_of_twin_capitals(next, false))
        return token;
    // The code's letters: one at least, or the figures alone tell no alphabet.
    if (std::none_of(next.begin(), next.end(), is_alphabet_letter))
        return token;
    return fold_to(token, LATIN_ALPHABET);
}

namespace
{

// A command's option of one letter with a Latin twin ("-с", "-Е,"): a hyphen, the letter, at most a
// mark that ends a sentence or closes a bracket after it. An option is named in Latin letters, and
// no Greek or Cyrillic word is written so.
bool is_option_of_twin(const std::u16string& t)
{
    constexpr std::u16string_view AFTER = u".,;:)";
    if (t.size() < 2 || t.size() > 3 || t[0] != u'-')
        return false;
    if (t.size() == 3 && AFTER.find(t[2]) == std::u16string_view::npos)
        return false;
    const LookAlike* l = look_alike(t[1]);
    return l && l->latin && l->latin != t[1];
}

} // namespace

std::u16string fold_latin_patterns(const std::u16string& token)
{
    if (is_code_of_twin_capitals(token) || is_option_of_twin(token))
        return fold_to(token, LATIN_ALPHABET);
    if (is_mail_address(token) || has_scheme(token)) {
        // Small Cyrillic letters whose italic or small-capital forms are Latin ones (т m, п n,
        // и u, к k, м m): a reader that learned Cyrillic italics reads an address's m as т.
        static constexpr std::u16string_view CYRILLIC = u"\u0442\u043F\u0438\u043A\u043C", LATIN = u"mnukm";
        static_assert(CYRILLIC.size() == LATIN.size());
        // An address is spelled in bare ASCII letters: a mark or a long s the reader gives one of
        // its letters is a word's it learned ("perfil.disponível@nenhum.net").
        static constexpr std::u16string_view LATIN1 = u"AAAAAA*CEEEEIIII*NOOOOO*OUUUUY**aaaaaa*ceeeeiiii*nooooo*ouuuuy*y";
        static_assert(LATIN1.size() == 0x100 - 0xC0);
        std::u16string out = fold_to(token, LATIN_ALPHABET);
        for (char16_t& c : out)
            if (const size_t k = CYRILLIC.find(c); k != std::u16string_view::npos)
                c = LATIN[k];
            else if (c >= 0xC0 && c <= 0xFF && LATIN1[c - 0xC0] != u'*')
                c = LATIN1[c - 0xC0];
            else if (c == u'\u017F')
                c = u's';
        return out;
    }
    std::u16string out = token;
    for (size_t i = 0; i < out.size();) {
        size_t end = i;
        while (end < out.size() && is_alphabet_letter(out[end]))
            ++end;
        if (end > i && is_capitals_with_v(out, i, end)) {
            for (size_t k = i; k < end; ++k)
                out[k] = out[k] == u'\u03BD' ? u'V' : fold_to(out.substr(k, 1), LATIN_ALPHABET)[0];
        } else if (const std::u16string roman = end > i ? roman_number_of_twins(out, i, end) : std::u16string();
                   !roman.empty()) {
            out.replace(i, end - i, roman);
        } else if (const std::u16string joined = end > i ? roman_number_of_joined_ones(out, i, end) : std::u16string();
                   !joined.empty()) {
            out.replace(i, end - i, joined);
            end = i + joined.size();
        }
        i = end > i ? end : i + 1;
    }
    for (size_t k = 1; k < out.size(); ++k)
        if (out[k - 1] == u'\u00B0' && (k + 1 == out.size() || !is_alphabet_letter(out[k + 1])))
            out.replace(k, 1, fold_to(out.substr(k, 1), LATIN_ALPHABET));
    return out;
}

} // namespace common
