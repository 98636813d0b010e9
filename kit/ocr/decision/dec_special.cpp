#include "dec_special.h"

#include "dec_chars.h"
#include "dec_rules.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace {

constexpr int LANGUAGE_IS = 1, LANGUAGE_IS_TOO = 6;   // languages with the word "Is"
constexpr int LANGUAGE_IL = 3, LANGUAGE_IL_TOO = 5;   // languages with the word "Il" (3 also "Ils")

bool permitted(const uint8_t* charset, char16_t c) { return dec_permitted(charset, c); }

bool separator(char16_t c) { return std::u16string_view(u" -./\\_").find(c) != std::u16string_view::npos; }

// A lexicon lookup of the text: 1 found (its language in `language`), 0 not, -1 an error.
int found(const stt_lexenv* env, const std::u16string& text, int* language = nullptr)
{
    if (!env || text.empty() || text.size() > size_t(LEX_MAX_WORD))
        return 0;
    int weight = LEX_NOT_FOUND_WEIGHT, kind = 0, lang = -1;
    const int r = vek_dec_lex_find(env, text, &weight, &kind, &lang);
    if (language)
        *language = lang;
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Each word of a text between spaces, handed over as [start, end) (an empty one after a trailing
// space); a negative answer stops the walk and is its answer.
template <class Fn> int for_each_word(const std::u16string& text, Fn&& fn)
{
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(u' ', start);
        if (end == std::u16string::npos)
            end = text.size();
        if (const int r = fn(start, end); r < 0)
            return r;
        start = end + 1;
    }
    return 0;
}

// The answer `r` of a search that rewrote `piece`, the text's letters from `at`: a found piece is
// put back into the text and marks it changed. -1 when the search failed, else 0.
int put_back_found(int r, const std::u16string& piece, std::u16string& text, size_t at, int& changed)
{
    if (r < 0)
        return -1;
    if (r > 0) {
        std::copy(piece.begin(), piece.end(), text.begin() + ptrdiff_t(at));
        changed = 1;
    }
    return 0;
}

constexpr int LANGUAGE_FRENCH = 3, LANGUAGE_ITALIAN = 5, LANGUAGE_CATALAN = 43;

// The elisions of a language, each ending in an apostrophe.
const std::vector<std::u16string>& elisions(int language)
{
    static const std::vector<std::u16string> french = {
        u"d'", u"t'", u"j'", u"s'", u"m'", u"n'", u"l'", u"D'", u"T'", u"J'", u"S'", u"M'", u"N'", u"L'",
        u"jusqu'", u"lorsqu'", u"presqu'", u"puisqu'", u"quelqu'", u"quoiqu'", u"qu'",
        u"Jusqu'", u"Lorsqu'", u"Presqu'", u"Puisqu'", u"Quelqu'", u"Quoiqu'", u"Qu'",
        u"JUSQU'", u"LORSQU'", u"PRESQU'", u"PUISQU'", u"QUELQU'", u"QUOIQU'", u"QU'"};
    static const std::vector<std::u16string> catalan = {u"l'", u"d'", u"m'", u"t'", u"s'", u"l'", u"n'",
                                                        u"L'", u"D'", u"M'", u"T'", u"S'", u"L'", u"N'"};
    static const std::vector<std::u16string> italian = [] {
        std::vector<std::u16string> t = {u"c'", u"d'", u"l'", u"m'", u"n'", u"s'", u"t'", u"v'",
                                         u"C'", u"D'", u"L'", u"M'", u"N'", u"S'", u"T'", u"V'"};
        static const char16_t* const stems[] = {
            u"brav", u"agl", u"all", u"altr", u"anch", u"bell", u"buon", u"cent", u"ch", u"codest",
            u"coll", u"com", u"cos", u"dagl", u"dall", u"degl", u"dell", u"dev", u"dov", u"fors",
            u"gl", u"gliel", u"grand", u"mezz", u"molt", u"neanch", u"negl", u"ciascun", u"nell", u"nessun",
            u"nient", u"qualcun", u"quand", u"quant", u"quattr", u"quell", u"quest", u"sant", u"sugl", u"sull",
            u"tant", u"terz", u"tutt", u"ultim", u"un"};
        const auto upper = [](std::u16string w, bool all) {
            for (size_t i = 0; i < w.size(); ++i)
                if (i == 0 || all)
                    w[i] = char16_t(w[i] - u'a' + u'A');
            return w;
        };
        // Groups of five stems: the small forms, then the capitalized, then the capitals.
        const size_t n = sizeof stems / sizeof *stems;
        for (size_t g = 0; g < n; g += 5)
            for (int form = 0; form < 3; ++form)
                for (size_t k = g; k < std::min(n, g + 5); ++k)
                    t.push_back((form == 0 ? std::u16string(stems[k]) : upper(stems[k], form == 2)) + u"'");
        return t;
    }();
    static const std::vector<std::u16string> none;
    return language == LANGUAGE_FRENCH ? french : language == LANGUAGE_CATALAN ? catalan
         : language == LANGUAGE_ITALIAN ? italian : none;
}

bool apostrophe(char16_t c) { return c == u'\'' || c == u'\u2019'; }

// The text from `from` begins with the elision (its stroke read as l or L, a typographic
// apostrophe as the plain one).
bool begins_with(const std::u16string& text, size_t from, const std::u16string& elision)
{
    if (text.size() - from < elision.size())
        return false;
    for (size_t i = 0; i < elision.size(); ++i) {
        const char16_t c = text[from + i], e = elision[i];
        if (c == e || (apostrophe(c) && apostrophe(e)) || (c == DEC_STROKE && (e == u'l' || e == u'L')))
            continue;
        return false;
    }
    return true;
}

// The case look-alike of a small letter of the same shape, 0 when none.
char16_t capital_look_alike(char16_t c)
{
    static constexpr std::u16string_view SMALL = u"cosuvwxz", CAPITAL = u"COSUVWXZ";
    const size_t at = SMALL.find(c);
    return at == std::u16string_view::npos ? 0 : CAPITAL[at];
}

} // namespace

int vek_dec_is_elision(int language, const std::u16string& word)
{
    size_t first = 0;
    while (first < word.size() && dec_is_symbol(word[first]))
        ++first;
    if (first == word.size() || !apostrophe(word.back()))
        return 0;
    for (const std::u16string& e : elisions(language))
        if (word.size() - first == e.size() && begins_with(word, first, e))
            return 1;
    return 0;
}

namespace
{

// Where the small s of a plural of capitals is (two capitals or more, then s, then only
// symbols: "SOURCEs,"), npos when the text is no such word ("As", "Is" are words of their own).
// A stroke among the capitals is their I (FICHIERs).
size_t capitals_plural_s(const std::u16string& text, bool strokes = false)
{
    constexpr size_t MIN_CAPITALS = 2;
    size_t end = text.size();
    while (end > 0 && dec_is_symbol(text[end - 1]))
        --end;
    if (end == 0 || text[end - 1] != u's')
        return std::u16string::npos;
    // With `strokes`, an l among the capitals is the I the capitals' rule reads it for (FlFOs).
    size_t first = end - 1;
    while (first > 0 && (dec_is_capital(text[first - 1]) || (strokes && text[first - 1] == u'l')))
        --first;
    const size_t capitals = size_t(std::count_if(text.begin() + ptrdiff_t(first), text.begin() + ptrdiff_t(end - 1),
        [](char16_t c) { return c != DEC_STROKE && c != u'l'; }));
    const bool leadingSymbols = std::all_of(text.begin(), text.begin() + ptrdiff_t(first), dec_is_symbol);
    return capitals >= MIN_CAPITALS && leadingSymbols ? end - 1 : std::u16string::npos;
}

} // namespace

size_t vek_dec_elision_end(int language, const std::u16string& word)
{
    size_t first = 0;
    while (first < word.size() && dec_is_symbol(word[first]))
        ++first;
    size_t best = 0;
    for (const std::u16string& e : elisions(language))
        if (first + e.size() > best && begins_with(word, first, e))
            best = first + e.size();
    return best;
}

int vek_dec_lex_find(const stt_lexenv* env, const std::u16string& text, int* weight, int* kind, int* language)
{
    if (!env || text.empty() || text.size() > size_t(LEX_MAX_WORD))
        return 0;
    std::vector<uint16_t> word(text.begin(), text.end());
    word.push_back(0);
    const int r = vek_lex_find(env, word.data(), weight, kind, language);
    if (r != 0)
        return r;
    // A word of capitals with a small plural s (FICHIERs, URLs, CDs) is its plural in capitals:
    // the lexicon knows words in capitals but no case mixed within a word, so that the lexicon
    // would outweigh the small s's height and read it S.
    if (const size_t s = capitals_plural_s(text); s != std::u16string::npos) {
        word[s] = u'S';
        return vek_lex_find(env, word.data(), weight, kind, language);
    }
    // A word behind an elision (l'on, qu'ils) is the word.
    const size_t end = vek_dec_elision_end(vek_lex_master_language(env), text);
    if (end == 0 || end >= text.size() || !dec_is_letter(text[end]))
        return 0;
    std::vector<uint16_t> rest(text.begin() + ptrdiff_t(end), text.end());
    rest.push_back(0);
    return vek_lex_find(env, rest.data(), weight, kind, language);
}

int vek_dec_with_Il(const std::u16string& text) { return text.find(char16_t(DEC_STROKE)) != std::u16string::npos; }

int vek_dec_special_convert_Il(const stt_lexenv* env, std::u16string& text, size_t k, const uint8_t* charset)
{
    for (char16_t letter : {u'l', u'I'}) {
        if (!permitted(charset, letter))
            continue;
        text[k] = letter;
        const int r = found(env, text);
        if (r < 0)
            return -1;
        if (r > 0)
            return 0;
    }
    if (permitted(charset, u'i'))
        text[k] = u'i';
    return text[k] == DEC_STROKE ? -1 : 0;
}

int vek_dec_lookalike_strokes(std::u16string& text, const stt_lexenv* env)
{
    int changed = 0;
    const int walked = for_each_word(text, [&](size_t start, size_t end) {
        std::u16string piece = text.substr(start, end - start);
        // A 1 stands for a stroke only among letters: in 10 or 1st it is the digit.
        const auto letter_at = [&](size_t i) { return i < piece.size() && (dec_is_small(piece[i]) || dec_is_capital(piece[i])); };
        std::u16string strokes = piece;
        bool any = false;
        for (size_t k = 0; k < strokes.size(); ++k) {
            const char16_t c = strokes[k];
            const bool one = c == u'1' && (k > 0 && letter_at(k - 1)) && letter_at(k + 1);
            if (c == u'l' || c == u'I' || one)
                strokes[k] = DEC_STROKE, any = true;
        }
        if (any) {
            const int was = found(env, piece);
            if (was < 0)
                return -1;
            if (was == 0)
                return put_back_found(found(env, strokes), strokes, text, start, changed);
        }
        return 0;
    });
    return walked < 0 ? walked : changed;
}

namespace {

// The letters each digit's shape is read for, likeliest first: Latin, Greek and Cyrillic
// round letters for 0, o under an accent and the Cyrillic be for 6, and the like.
struct DigitLookalikes {
    char16_t digit;
    std::u16string_view letters;
};
constexpr std::array<DigitLookalikes, 7> DIGIT_LOOKALIKES = {{
    {u'0', u"oO\u00F3\u00F2\u00F4\u00F6\u00F5\u03BF\u039F\u043E\u041E"},
    {u'1', u"\u00ED\u00EC"},
    {u'2', u"zZ"},
    {u'3', u"\u0437\u0417"},
    {u'5', u"sS"},
    {u'6', u"\u00F3\u00F2\u00F4\u00F6\u00F5\u0431b"},
    {u'8', u"B"},
}};
constexpr size_t MAX_LOOKALIKE_DIGITS = 2;
// Fewer Latin letters make a time or a measure (8am, 5th), not a word with a letter read as a
// digit; Greek and Cyrillic write those with a hyphen (5-й), so two of their letters are a word.
constexpr size_t MIN_LETTERS_AROUND_DIGITS = 3;

std::u16string_view digit_lookalikes(char16_t digit)
{
    for (const DigitLookalikes& d : DIGIT_LOOKALIKES)
        if (d.digit == digit)
            return d.letters;
    return {};
}

// Tries every permitted letter at each listed position of `word` (from `at` on); true when a
// lexicon word was found (left in `word`). -1 on a lookup error.
int find_with_letters(const stt_lexenv* env, const uint8_t* charset, std::u16string& word,
                      const std::vector<size_t>& positions, size_t at)
{
    if (at == positions.size())
        return found(env, word);
    const size_t k = positions[at];
    const char16_t digit = word[k];
    for (char16_t letter : digit_lookalikes(digit)) {
        if (!permitted(charset, letter))
            continue;
        word[k] = letter;
        const int r = find_with_letters(env, charset, word, positions, at + 1);
        if (r != 0)
            return r;
    }
    word[k] = digit;
    return 0;
}

// Each piece of a text between spaces, without the punctuation around it (as the lexicon holds
// words), handed over as [a, b); a negative answer stops the walk and is its answer.
template <class Fn>
int for_each_piece(const std::u16string& text, Fn&& fn)
{
    return for_each_word(text, [&](size_t a, size_t b) {
        while (a < b && !dec_is_letter(text[a]) && !dec_is_digit(text[a]))
            ++a;
        while (b > a && !dec_is_letter(text[b - 1]) && !dec_is_digit(text[b - 1]))
            --b;
        return fn(a, b);
    });
}

} // namespace

int vek_dec_lookalike_digits(std::u16string& text, const stt_lexenv* env, const uint8_t* charset)
{
    if (!env)
        return 0;
    int changed = 0;
    const int walked = for_each_piece(text, [&](size_t a, size_t b) {
        std::u16string piece = text.substr(a, b - a);
        std::vector<size_t> digits;
        size_t letters = 0;
        for (size_t k = 0; k < piece.size(); ++k) {
            if (dec_is_digit(piece[k]) && !digit_lookalikes(piece[k]).empty())
                digits.push_back(k);
            else if (dec_is_letter(piece[k]) && piece[k] != DEC_STROKE)
                ++letters;
        }
        // Among letters only: a number with a unit (10km, 2x) keeps its digits.
        // A word's number after it (FICHER01) sits beside a digit only.
        const bool numbered = digits.size() == 2 && digits[1] + 1 == piece.size() && digits[0] + 2 == piece.size();
        const bool amongLetters = std::all_of(digits.begin(), digits.end() - (numbered ? 1 : 0), [&](size_t k) {
            return (k > 0 && dec_is_letter(piece[k - 1])) || (k + 1 < piece.size() && dec_is_letter(piece[k + 1]));
        });
        const bool otherDigits = std::any_of(piece.begin(), piece.end(), [](char16_t c) {
            return dec_is_digit(c) && digit_lookalikes(c).empty();
        });
        const bool latin =
            std::any_of(piece.begin(), piece.end(), [](char16_t ch) { return ch < 0x80 && dec_is_letter(ch); });
        const size_t fewest = latin ? MIN_LETTERS_AROUND_DIGITS : MIN_LETTERS_AROUND_DIGITS - 1;
        if (!digits.empty() && digits.size() <= MAX_LOOKALIKE_DIGITS && letters >= fewest && amongLetters && !otherDigits) {
            const int was = found(env, piece);
            if (was < 0)
                return -1;
            if (was == 0) {
                int r = find_with_letters(env, charset, piece, digits, 0);
                // A word numbered by a digit after it (FICHER01 for FICHERO1): the word before it.
                if (r == 0 && numbered) {
                    std::u16string stem = piece.substr(0, piece.size() - 1);
                    r = find_with_letters(env, charset, stem, {digits[0]}, 0);
                    if (r > 0)
                        piece.replace(0, stem.size(), stem);
                }
                return put_back_found(r, piece, text, a, changed);
            }
        }
        return 0;
    });
    return walked < 0 ? walked : changed;
}

int vek_dec_numbered_by_one(std::u16string& text, const stt_lexenv* env, const uint8_t* charset)
{
    if (!env || !permitted(charset, u'1'))
        return 0;
    int changed = 0;
    const int walked = for_each_piece(text, [&](size_t a, size_t b) {
        // A closing square bracket right after the capitals is the 1's flag and foot (FICHERO]).
        if (b < text.size() && text[b] == u']' && b - a >= MIN_LETTERS_AROUND_DIGITS &&
            std::find(text.begin() + ptrdiff_t(a), text.begin() + ptrdiff_t(b), u'[') == text.begin() + ptrdiff_t(b) &&
            (a == 0 || text[a - 1] != u'[')) {
            const std::u16string stem = text.substr(a, b - a);
            if (std::all_of(stem.begin(), stem.end(), [](char16_t c) { return dec_is_capital(c); })) {
                const int r = found(env, stem);
                if (r > 0)
                    text[b] = u'1', changed = 1;
                return r < 0 ? -1 : 0;
            }
        }
        if (b - a < MIN_LETTERS_AROUND_DIGITS + 1)
            return 0;
        const char16_t last = text[b - 1];
        if (last != u'l' && last != DEC_STROKE)
            return 0;
        const std::u16string stem = text.substr(a, b - 1 - a);
        if (!std::all_of(stem.begin(), stem.end(), [](char16_t c) { return dec_is_capital(c); }))
            return 0;
        const int r = found(env, stem);
        if (r > 0) {
            text[b - 1] = u'1';
            changed = 1;
        }
        return r < 0 ? -1 : 0;
    });
    return walked < 0 ? walked : changed;
}

int vek_dec_roman_bracket(std::u16string& text, const stt_lexenv* env, const uint8_t* charset)
{
    // Two capitals at least before it: a lone capital and a bracket is too little to tell.
    constexpr size_t MIN_NUMERAL_CAPITALS = 2;
    if (!env || !permitted(charset, u'I'))
        return 0;
    int changed = 0;
    for_each_piece(text, [&](size_t a, size_t b) {
        if (b >= text.size() || text[b] != u']' || b - a < MIN_NUMERAL_CAPITALS || (a > 0 && text[a - 1] == u'['))
            return 0;
        if (!std::all_of(text.begin() + ptrdiff_t(a), text.begin() + ptrdiff_t(b), [](char16_t c) {
                return dec_is_capital(c) && c != DEC_STROKE;
            }))
            return 0;
        std::vector<uint16_t> numeral(text.begin() + ptrdiff_t(a), text.begin() + ptrdiff_t(b));
        numeral.push_back(u'I');
        numeral.push_back(0);
        int weight = 0;
        if (vek_lex_regex_flex_match(numeral.data(), env, &weight) == WORD_RULE_ROMAN_NUM)
            text[b] = u'I', changed = 1;
        return 0;
    });
    return changed;
}

namespace {

// The forms of one letter under the accents Latin alphabets put on it, the bare letter last:
// the shapes tell a mark above a letter from none more surely than one mark from another.
constexpr std::array<std::u16string_view, 12> ACCENT_GROUPS = {{
    u"\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5a", u"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5A",
    u"\u00E8\u00E9\u00EA\u00EBe", u"\u00C8\u00C9\u00CA\u00CBE",
    u"\u00EC\u00ED\u00EE\u00EFi", u"\u00CC\u00CD\u00CE\u00CFI",
    u"\u00F2\u00F3\u00F4\u00F5\u00F6o", u"\u00D2\u00D3\u00D4\u00D5\u00D6O",
    u"\u00F9\u00FA\u00FB\u00FCu", u"\u00D9\u00DA\u00DB\u00DCU",
    u"\u00F1n", u"\u00D1N",
}};
constexpr size_t MAX_ACCENTED_LETTERS = 3;

std::u16string_view accent_group(char16_t c)
{
    if (c == u'f')
        return u"\u00EDf"; // an i under an acute: its stroke and its mark read as one f
    if (c < 0xC0)
        return {}; // a bare letter keeps its place: only marks read are doubted
    for (std::u16string_view g : ACCENT_GROUPS)
        if (g.find(c) != std::u16string_view::npos)
            return g;
    return {};
}

// Accented letters of another letter that the shapes take them for: a small letter under a
// grave accent is a small bowl whatever the letter (puà for può), and a capital with a diaeresis
// at a small letter's place is its small form under a grave accent (puÖ).
std::u16string_view other_letter_forms(char16_t c)
{
    switch (c) {
    case u'\u00E0': return u"\u00F2";         // à: ò
    case u'\u00F2': return u"\u00E0";         // ò: à
    case u'\u00D6': return u"\u00F2\u00F6";   // Ö: ò, ö
    default: return {};
    }
}

// Tries every permitted form of the group at each listed position of `word` (from `at` on),
// the letter as read among them; 1 when a lexicon word was found (left in `word`), -1 on a
// lookup error.
int find_with_accents(const stt_lexenv* env, const uint8_t* charset, std::u16string& word,
                      const std::vector<size_t>& positions, size_t at)
{
    if (at == positions.size())
        return found(env, word);
    const size_t k = positions[at];
    const char16_t read = word[k];
    // The letter as read first, so that a word needing no change at this place is kept.
    const int same = find_with_accents(env, charset, word, positions, at + 1);
    if (same != 0)
        return same;
    for (std::u16string_view forms : {accent_group(read), other_letter_forms(read)}) {
        for (char16_t form : forms) {
            if (form == read || !permitted(charset, form))
                continue;
            word[k] = form;
            const int r = find_with_accents(env, charset, word, positions, at + 1);
            if (r != 0)
                return r;
        }
    }
    word[k] = read;
    return 0;
}

// The dot of an i and an acute or grave accent over its stem are one small mark at text sizes
// (saida for saída): one bare i of a word that is no lexicon word may be under either. The marks
// read elsewhere in the word stand, and one i at most takes a mark.
constexpr std::u16string_view MARKED_I = u"\u00ED\u00EC";
constexpr size_t MAX_BARE_I = 4;

// Tries each bare i of `word` under each mark of MARKED_I the page permits; 1 when a lexicon word
// was found (left in `word`), -1 on a lookup error.
int find_with_marked_i(const stt_lexenv* env, const uint8_t* charset, std::u16string& word)
{
    for (size_t k = 0; k < word.size(); ++k) {
        if (word[k] != u'i')
            continue;
        for (char16_t marked : MARKED_I) {
            if (!permitted(charset, marked))
                continue;
            word[k] = marked;
            const int r = found(env, word);
            if (r != 0)
                return r;
        }
        word[k] = u'i';
    }
    return 0;
}

} // namespace

bool vek_dec_has_accent_lookalikes(char16_t c) { return !accent_group(c).empty(); }

int vek_dec_lookalike_accents(std::u16string& text, const stt_lexenv* env, const uint8_t* charset)
{
    if (!env)
        return 0;
    int changed = 0;
    const int walked = for_each_piece(text, [&](size_t a, size_t b) {
        std::u16string piece = text.substr(a, b - a);
        std::vector<size_t> accented;
        for (size_t k = 0; k < piece.size(); ++k)
            if (!accent_group(piece[k]).empty())
                accented.push_back(k);
        const bool marks = !accented.empty() && accented.size() <= MAX_ACCENTED_LETTERS;
        const size_t bareI = size_t(std::count(piece.begin(), piece.end(), u'i'));
        const bool dots = bareI > 0 && bareI <= MAX_BARE_I;
        if (piece.size() < 2 || (!marks && !dots))
            return 0;
        const int was = found(env, piece);
        if (was != 0)
            return was < 0 ? -1 : 0;
        if (marks) {
            const int r = find_with_accents(env, charset, piece, accented, 0);
            if (r != 0)
                return put_back_found(r, piece, text, a, changed);
        }
        return dots ? put_back_found(find_with_marked_i(env, charset, piece), piece, text, a, changed) : 0;
    });
    return walked < 0 ? walked : changed;
}

int vek_dec_footed_l(std::u16string& text, const stt_lexenv* env, const uint8_t* charset)
{
    if (!env || !permitted(charset, u'l'))
        return 0;
    int changed = 0;
    const int walked = for_each_piece(text, [&](size_t a, size_t b) {
        std::u16string piece = text.substr(a, b - a);
        bool any = false;
        for (size_t k = 1; k < piece.size(); ++k)
            if (piece[k] == u'L' && dec_is_small(piece[k - 1]) && piece[k - 1] != DEC_STROKE)
                piece[k] = u'l', any = true;
        if (!any)
            return 0;
        const int was = found(env, text.substr(a, b - a));
        if (was != 0)
            return was < 0 ? -1 : 0;
        return put_back_found(found(env, piece), piece, text, a, changed);
    });
    return walked < 0 ? walked : changed;
}

int vek_dec_marked_i(std::u16string& text, const stt_lexenv* env, const uint8_t* charset)
{
    if (!env)
        return 0;
    int changed = 0;
    const int walked = for_each_piece(text, [&](size_t a, size_t b) {
        std::u16string piece = text.substr(a, b - a);
        const size_t bareI = size_t(std::count(piece.begin(), piece.end(), u'i'));
        if (piece.size() < 2 || bareI == 0 || bareI > MAX_BARE_I)
            return 0;
        const int was = found(env, piece);
        if (was != 0)
            return was < 0 ? -1 : 0;
        return put_back_found(find_with_marked_i(env, charset, piece), piece, text, a, changed);
    });
    return walked < 0 ? walked : changed;
}

namespace {

bool is_bracket(char16_t c) { return c == u'[' || c == u']' || c == u'{' || c == u'}'; }

// The letters a character of a word with brackets in it is tried as: a bracket's stroke letters,
// and an opening square bracket that nothing after it in the word closes may be an E whose arms
// the shapes lost (the OCR faces' short-armed E); a look-alike digit beside them (0PZION[) is
// tried as itself first, then as its letters.
std::u16string bracket_letters(const std::u16string& word, size_t k)
{
    const char16_t read = word[k];
    if (dec_is_digit(read))
        return std::u16string(1, read) + std::u16string(digit_lookalikes(read));
    const std::u16string strokes = u"l\u00EDi\u00ECI";
    if (read != u'[' || word.find(u']', k + 1) != std::u16string::npos)
        return strokes;
    // Beside a capital the bracket's arms are the E's rather than an I's serifs (OPZION[ is
    // OPZIONE, not OPZIONI).
    const bool besideCapital = (k > 0 && dec_is_capital(word[k - 1])) || (k + 1 < word.size() && dec_is_capital(word[k + 1]));
    return besideCapital ? u"E" + strokes + u"e" : strokes + u"Ee";
}

// The lexicon's word for a word of capitals or a capitalised one: found as written, else with
// its capitals made small (OPZIONE, Este); a word of mixed case (oPZIONE) is only found as written.
int found_in_any_case(const stt_lexenv* env, const std::u16string& word)
{
    const int r = found(env, word);
    if (r != 0)
        return r;
    const auto small = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? char16_t(c + 0x20) : c;
    };
    size_t capitals = 0, smalls = 0, firstLetter = word.size();
    for (size_t k = 0; k < word.size(); ++k) {
        if (!dec_is_letter(word[k]))
            continue;
        if (firstLetter == word.size())
            firstLetter = k;
        if (small(word[k]) != word[k])
            ++capitals;
        else if (dec_is_small(word[k]))
            ++smalls;
    }
    const bool allCapitals = capitals >= 2 && smalls == 0;
    const bool capitalised = capitals == 1 && firstLetter < word.size() && small(word[firstLetter]) != word[firstLetter];
    if (!allCapitals && !capitalised)
        return 0;
    std::u16string folded = word;
    for (char16_t& c : folded)
        c = small(c);
    return found(env, folded);
}

// Tries bracket_letters at each listed position of `word` (from `at` on); 1 when a lexicon word
// was found (left in `word`), -1 on a lookup error.
int find_with_strokes(const stt_lexenv* env, const uint8_t* charset, std::u16string& word,
                      const std::vector<size_t>& positions, size_t at)
{
    if (at == positions.size())
        return found_in_any_case(env, word);
    const size_t k = positions[at];
    const char16_t read = word[k];
    for (char16_t letter : bracket_letters(word, k)) {
        if (!permitted(charset, letter))
            continue;
        word[k] = letter;
        const int r = find_with_strokes(env, charset, word, positions, at + 1);
        if (r != 0)
            return r;
    }
    word[k] = read;
    return 0;
}

} // namespace

int vek_dec_lookalike_brackets(std::u16string& text, const stt_lexenv* env, const uint8_t* charset)
{
    if (!env)
        return 0;
    constexpr size_t MAX_BRACKETS = 2, MIN_LETTERS = 3;
    const auto lookalike_digit = [](char16_t c) { return dec_is_digit(c) && !digit_lookalikes(c).empty(); };
    int changed = 0;
    // The piece [a, b) with its brackets and look-alike digits tried as letters: 1 when it became
    // a lexicon word (written back), 0 when it did not, -1 on a lookup error.
    const auto settle = [&](size_t a, size_t b) {
        std::vector<size_t> tried;
        size_t brackets = 0, letters = 0;
        for (size_t k = a; k < b; ++k) {
            if (is_bracket(text[k]))
                ++brackets;
            else if (dec_is_letter(text[k]) && text[k] != DEC_STROKE)
                ++letters;
            if (is_bracket(text[k]) || lookalike_digit(text[k]))
                tried.push_back(k - a);
        }
        const bool enclosed = b - a >= 2 && (text[a] == u'[' || text[a] == u'{') && (text[b - 1] == u']' || text[b - 1] == u'}');
        if (brackets == 0 || brackets > MAX_BRACKETS || tried.size() > MAX_BRACKETS + MAX_LOOKALIKE_DIGITS
            || letters < MIN_LETTERS || enclosed)
            return 0;
        std::u16string piece = text.substr(a, b - a);
        const int r = find_with_strokes(env, charset, piece, tried, 0);
        int wrote = 0;
        return put_back_found(r, piece, text, a, wrote) < 0 ? -1 : wrote;
    };
    const int walked = for_each_word(text, [&](size_t start, size_t end) {
        const auto piece = [&](bool digits) {
            const auto kept = [&](char16_t c) { return dec_is_letter(c) || is_bracket(c) || (digits && lookalike_digit(c)); };
            size_t a = start, b = end;
            while (a < b && !kept(text[a]))
                ++a;
            while (b > a && !kept(text[b - 1]))
                --b;
            return std::pair{a, b};
        };
        // The piece as the lexicon holds words first; then with the look-alike digits at its edge
        // (0PZION[), which the first leaves out as a number beside the word.
        const auto bare = piece(false), numbered = piece(true);
        int r = settle(bare.first, bare.second);
        if (r == 0 && numbered != bare)
            r = settle(numbered.first, numbered.second);
        if (r > 0)
            changed = 1;
        return r < 0 ? -1 : 0;
    });
    return walked < 0 ? walked : changed;
}

namespace {

constexpr char16_t CYRILLIC_CAPITAL_A = 0x0410, CYRILLIC_CAPITAL_YA = 0x042F, CYRILLIC_SMALL_I = 0x0438;

// The small letters with a mark that a bare small letter may have lost.
std::u16string_view small_marks(char16_t bare)
{
    switch (bare) {
    case u'a': return u"\u00E3\u00E1\u00E0\u00E2";
    case u'e': return u"\u00E9\u00EA\u00E8";
    case u'i': return u"\u00ED\u00EC\u00EE";
    case u'o': return u"\u00F3\u00F5\u00F4\u00F2";
    case u'u': return u"\u00FA\u00F9\u00FB\u00FC";
    case u'c': return u"\u00E7";
    case u'n': return u"\u00F1";
    case CYRILLIC_SMALL_I: return u"\u0439"; // й: its breve, small and close on it, as an accent is
    default: return {};
    }
}

// The small form of a capital (A-Z, the Latin-1 capitals, the Russian alphabet's А-Я), 0 for any
// other character.
char16_t small_of_capital(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return char16_t(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return char16_t(c + 0x20);
    if (c >= CYRILLIC_CAPITAL_A && c <= CYRILLIC_CAPITAL_YA)
        return char16_t(c + 0x20);
    return 0;
}

} // namespace

bool vek_dec_is_marked_capital_of(char16_t marked, char16_t bare)
{
    const char16_t small = small_of_capital(bare);
    if (!small || bare > u'Z' || marked < 0xC0)
        return false;
    return small_marks(small).find(char16_t(marked + 0x20)) != std::u16string_view::npos;
}

int vek_dec_capital_lost_mark(std::u16string& text, const stt_lexenv* env, const uint8_t* charset)
{
    if (!env)
        return 0;
    constexpr size_t MIN_CAPITALS = 3;
    int changed = 0;
    const int walked = for_each_piece(text, [&](size_t a, size_t b) {
        while (b > a && dec_is_digit(text[b - 1])) // FICHERO1: the word is the letters
            --b;
        if (b - a < MIN_CAPITALS)
            return 0;
        std::u16string small;
        for (size_t k = a; k < b; ++k) {
            const char16_t s = small_of_capital(text[k]);
            if (!s)
                return 0;
            small += s;
        }
        const int was = found(env, small);
        if (was != 0)
            return was < 0 ? -1 : 0;
        for (size_t k = 0; k < small.size(); ++k) {
            const char16_t bare = small[k];
            for (char16_t form : small_marks(bare)) {
                const char16_t capital = char16_t(form - 0x20);
                if (!permitted(charset, capital))
                    continue;
                small[k] = form;
                const int r = found(env, small);
                if (r < 0)
                    return -1;
                if (r > 0) {
                    text[a + k] = capital;
                    changed = 1;
                    return 0;
                }
            }
            small[k] = bare;
        }
        return 0;
    });
    return walked < 0 ? walked : changed;
}

int vek_dec_special_brackets(std::u16string& text, const uint8_t* charset)
{
    if (!permitted(charset, u'(') || !permitted(charset, u')'))
        return 0;
    const auto opening = [](char16_t c) { return c == u'(' || c == u'[' || c == u'{'; };
    const auto closing = [](char16_t c) { return c == u')' || c == u']' || c == u'}'; };
    const auto partner = [](char16_t c) { return c == u'(' ? u')' : c == u'[' ? u']' : u'}'; };
    std::vector<size_t> open;
    for (size_t i = 0; i < text.size(); ++i) {
        if (opening(text[i])) {
            open.push_back(i);
        } else if (closing(text[i]) && !open.empty()) {
            const size_t o = open.back();
            open.pop_back();
            if (partner(text[o]) != text[i])
                text[o] = u'(', text[i] = u')';
        }
    }
    return 0;
}

int vek_dec_special_Il(std::u16string& text, const stt_lexenv* env, const uint8_t* charset)
{
    // By the lexicon, piece by piece between spaces.
    const int walked = for_each_word(text, [&](size_t start, size_t end) {
        std::u16string piece = text.substr(start, end - start);
        for (size_t k = 0; k < piece.size(); ++k) {
            if (piece[k] != DEC_STROKE)
                continue;
            const int r = found(env, piece);
            if (r <= 0)
                break;
            if (vek_dec_special_convert_Il(env, piece, k, charset) < 0)
                return -1;
        }
        std::copy(piece.begin(), piece.end(), text.begin() + ptrdiff_t(start));
        return 0;
    });
    if (walked < 0)
        return walked;
    // By the neighbours, over the text without its edge symbols: a stroke in capitals is an I.
    size_t first = 0, last = text.size();
    while (first < last && dec_is_symbol(text[first]) && text[first] != DEC_STROKE)
        ++first;
    while (last > first && dec_is_symbol(text[last - 1]) && text[last - 1] != DEC_STROKE)
        --last;
    bool capitals = true;
    for (size_t i = first; i < last; ++i) {
        const char16_t c = text[i];
        if (c != DEC_STROKE || !permitted(charset, u'I')) {
            if (dec_is_small(c) && c != DEC_STROKE)
                capitals = false;
            else if (!separator(c))
                capitals = true;
            continue;
        }
        if (!capitals)
            continue;
        size_t j = i + 1;
        while (j < last && (separator(text[j]) || text[j] == DEC_STROKE))
            ++j;
        if (j >= last || (dec_is_capital(text[j]) && text[j] != DEC_STROKE))
            text[i] = u'I';
        else
            capitals = false;
    }
    // The rest are small l, or capital I where l is not permitted.
    for (size_t i = first; i < last; ++i) {
        if (text[i] != DEC_STROKE)
            continue;
        if (permitted(charset, u'l'))
            text[i] = u'l';
        else if (permitted(charset, u'I'))
            text[i] = u'I';
        else
            return -1;
    }
    return 0;
}

int vek_dec_special_Ii(std::u16string& text, const uint8_t* charset)
{
    enum { Other, Small, Capital } previous = Other;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t& c = text[i];
        if (c == u'I' && i + 1 < text.size() && dec_is_small(text[i + 1]) && text[i + 1] != DEC_STROKE &&
            permitted(charset, u'i') && previous != Other) {
            const char16_t before = text[i - 1];
            if (previous == Small || (before != u'I' && before != u'V' && before != u'X'))
                c = u'i';
        }
        previous = dec_is_small(c) && c != DEC_STROKE ? Small : dec_is_capital(c) && c != DEC_STROKE ? Capital : Other;
    }
    return 0;
}

int vek_dec_special_initial_l(std::u16string& text, const uint8_t* charset)
{
    if (!permitted(charset, u'I'))
        return 0;
    constexpr size_t MIN_LETTERS = 3; // lm, ln alone are units and symbols
    const auto joiner = [](char16_t c) { return c == u'-' || c == u'/'; };
    return for_each_word(text, [&](size_t start, size_t end) {
        size_t a = start;
        while (a < end && !dec_is_letter(text[a]) && !dec_is_digit(text[a]))
            ++a;
        // The word's start, and each part of a compound after a hyphen or slash with a letter
        // before it (User-lD, TCP/lP; an option's -lncurses has none).
        for (size_t at = a; at < end; ++at) {
            // An option's letters after its hyphen are its own (-lncurses, --lm).
            if (at == a && at > start && text[at - 1] == u'-')
                continue;
            if (at != a && !(at >= start + 2 && joiner(text[at - 1]) && dec_is_letter(text[at - 2])))
                continue;
            size_t letters = 0;
            for (size_t k = at; k < end && !joiner(text[k]); ++k)
                letters += dec_is_letter(text[k]) && text[k] != DEC_STROKE;
            if (at + 1 < end && text[at] == u'l') {
                const char16_t next = text[at + 1];
                // Before a capital even two letters are a word (lD): no unit is written so.
                const bool capital = dec_is_capital(next) && next != DEC_STROKE;
                if ((capital && letters >= MIN_LETTERS - 1)
                    || ((next == u'n' || next == u'm') && letters >= MIN_LETTERS))
                    text[at] = u'I';
            }
        }
        return 0;
    });
}

int vek_dec_capitals_l(std::u16string& text, const uint8_t* charset)
{
    constexpr size_t MIN_CAPITALS = 2;
    // A word of capitals takes the capital of a small letter of the same shape (ATTENzIONE) and a
    // letter for a round digit or a stroke between its capitals (ATTENZI0NE): more capitals than
    // an acronym with a small letter of its own has (VoIP, MHz, IPv6), and few such letters.
    constexpr size_t MIN_CAPITALS_FOR_TWINS = 4, CAPITALS_PER_TWIN = 4;
    return for_each_word(text, [&](size_t start, size_t end) {
        // A plural's letters in brackets after the word (FILE(s), DIRECTORY(ies)) are small.
        for (size_t k = start + 1; k < end; ++k)
            if (text[k] == u'(' && dec_is_letter(text[k - 1])) {
                end = k;
                break;
            }
        // An i beside an l is the pair of strokes II read as two small letters (ASCil).
        const auto stroke = [&](size_t k) {
            const auto l = [&](size_t j) { return j >= start && j < end && text[j] == u'l'; };
            return text[k] == u'l' || (text[k] == u'i' && (l(k - 1) || l(k + 1)));
        };
        const auto capital = [&](size_t j) { return j >= start && j < end && dec_is_capital(text[j]); };
        // The small s of a plural of capitals (FICHIERs) is a small letter of its own.
        const size_t plural = capitals_plural_s(text.substr(start, end - start), true);
        const auto twin = [&](size_t k) {
            const char16_t c = text[k];
            if (k - start == plural)
                return char16_t(0);
            if (capital_look_alike(c))
                return capital_look_alike(c);
            const bool between = capital(k - 1) && capital(k + 1);
            return between && c == u'0' ? u'O' : between && c == u'1' ? u'I' : char16_t(0);
        };
        size_t capitals = 0, strokes = 0, twins = 0;
        bool others = false;
        for (size_t k = start; k < end; ++k) {
            const char16_t c = text[k];
            if (stroke(k))
                ++strokes;
            else if (dec_is_capital(c) && c != DEC_STROKE)
                ++capitals;
            else if (twin(k) && (dec_is_small(c) || dec_is_digit(c)))
                ++twins;
            else if (dec_is_small(c) && c != DEC_STROKE && k - start != plural)
                others = true;
        }
        const bool twinsFit = twins > 0 && capitals >= MIN_CAPITALS_FOR_TWINS && twins * CAPITALS_PER_TWIN <= capitals;
        if (others) {
            // A word of capitals with small letters after it (PRÄFlXaa): an l with two capitals
            // before it and one after is their I. One capital before is a word's own (NaAlO2).
            const auto sure_capital = [&](size_t j) { return capital(j) && text[j] != DEC_STROKE; };
            for (size_t k = start + MIN_CAPITALS; k + 1 < end; ++k)
                if (text[k] == u'l' && sure_capital(k - 2) && sure_capital(k - 1) && sure_capital(k + 1)
                    && permitted(charset, u'I'))
                    text[k] = u'I';
            return 0;
        }
        if ((twins > 0 && !twinsFit) || (strokes == 0 && twins == 0) || capitals < MIN_CAPITALS)
            return 0;
        std::vector<std::pair<size_t, char16_t>> at;
        for (size_t k = start; k < end; ++k)
            if (stroke(k) && permitted(charset, u'I'))
                at.emplace_back(k, u'I');
            else if (!dec_is_capital(text[k]) && twin(k) && (dec_is_small(text[k]) || dec_is_digit(text[k]))
                && permitted(charset, twin(k)))
                at.emplace_back(k, twin(k));
        for (auto [k, letter] : at)
            text[k] = letter;
        return 0;
    });
}

bool vek_dec_has_case_twin(char16_t c) { return capital_look_alike(c) != 0; }

int vek_dec_special_O0(std::u16string& text, const uint8_t* charset)
{
    const auto pass = [&](auto begin, auto end) {
        bool digit = false;
        for (auto it = begin; it != end; ++it) {
            char16_t& c = *it;
            if (dec_is_digit(c)) {
                digit = true;
            } else if (c == u'O' && digit && permitted(charset, u'0')) {
                c = u'0';
            } else if (dec_is_letter(c) || c == u'-' || c == u'~' || c == u'\u2013') {
                digit = false;
            }
        }
    };
    pass(text.begin(), text.end());
    pass(text.rbegin(), text.rend());
    return 0;
}

int vek_dec_lexicon_Il(const stt_lexenv* env, std::u16string& word, const uint8_t* charset, int language)
{
    size_t first = 0, last = word.size();
    while (first < last && dec_is_symbol(word[first]) && word[first] != DEC_STROKE)
        ++first;
    while (last > first && dec_is_symbol(word[last - 1]) && word[last - 1] != DEC_STROKE)
        --last;
    if (first == last)
        return 0;
    const std::u16string core = word.substr(first, last - first);
    const std::u16string stroke(1, char16_t(DEC_STROKE));
    auto core_is = [&](const std::u16string& pattern, const std::u16string& letters, std::initializer_list<char16_t> needs) {
        if (core != pattern || !std::all_of(needs.begin(), needs.end(), [&](char16_t c) { return permitted(charset, c); }))
            return 0;
        const int r = found(env, core);
        if (r <= 0)
            return r;
        std::copy(letters.begin(), letters.end(), word.begin() + ptrdiff_t(first));
        return 1;
    };
    int r = 0;
    if (language == LANGUAGE_IS || language == LANGUAGE_IS_TOO)
        r = core_is(stroke + u"s", u"Is", {u'I'});
    else if (language == LANGUAGE_IL || language == LANGUAGE_IL_TOO)
        r = core_is(stroke + stroke, u"Il", {u'I', u'l'});
    if (r == 0 && language == LANGUAGE_IL)
        r = core_is(stroke + stroke + u"s", u"Ils", {u'I', u'l'});
    if (r != 0)
        return r < 0 ? -1 : 0;
    for (size_t k = 0; k < word.size(); ++k) {
        if (word[k] != DEC_STROKE)
            continue;
        bool settled = false;
        for (char16_t letter : {u'l', u'I'}) {
            if (!permitted(charset, letter))
                continue;
            word[k] = letter;
            int lang = -1;
            const int f = found(env, word, &lang);
            if (f < 0)
                return -1;
            if (f > 0 && (language < 0 || lang == language)) {
                settled = true;
                break;
            }
        }
        if (settled)
            continue;
        if (permitted(charset, u'i'))
            word[k] = u'i';
        else if (word[k] == DEC_STROKE)
            return -1;
    }
    return 0;
}

int vek_dec_same_shape_1(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const char16_t x = a[i], y = b[i];
        const bool same = x == y || (y == DEC_STROKE && (x == u'1' || x == u'I' || x == u'l')) ||
                          (y == u'\'' && x == u',') || (y == u'.' && x == u'\u00B7') || (y == u'O' && x == u'0');
        if (!same)
            return 0;
    }
    return 1;
}

int vek_dec_same_shape(const uint8_t*, const std::u16string& a, const std::u16string& b)
{
    if (vek_dec_same_shape_1(a, b))
        return 1;
    std::u16string twin = b;
    bool any = false;
    for (char16_t& c : twin)
        if (const char16_t t = capital_look_alike(c))
            c = t, any = true;
    return any && vek_dec_same_shape_1(a, twin) ? 1 : 0;
}
