// Case and marked letters: the classic small letters of one shape with their capitals (с С), the
// ring and the marks of capitals as the page's languages write them, letters foreign to those
// languages, codes and ordinals, Roman numbers, a lone or opening capital I and a final sharp s.
#include "rereading_rules.h"

#include "dec_chars.h"
#include "dec_numbers.h"
#include "dec_special.h"
#include "nn_casemap.h"
#include "text/LanguageLetters.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace rereading
{

namespace
{

// The two letters are one another's case twin of one shape (и И, с С, o O).
bool same_shape_case_twins(char16_t a, char16_t b)
{
    if (common::alphabet_of(a) == common::UNKNOWN_ALPHABET || common::alphabet_of(b) == common::UNKNOWN_ALPHABET)
        return false;
    const int twin = nn_case_entry(a);
    return twin != 0 && (twin < 0 ? -twin : twin) == b && nn_case_type(a) == 1 && nn_case_type(b) == 1;
}

// The small letter `small` is the twin of the capital `capital` of one shape, or the look-alike
// of that twin in its own alphabet (the reader's Latin C over the classic Cyrillic с).
bool small_twin_of(char16_t capital, char16_t small)
{
    if (nn_case_entry(small) >= 0)
        return false;
    if (same_shape_case_twins(capital, small))
        return true;
    const int twin = nn_case_entry(capital);
    const common::AlphabetE own = common::alphabet_of(small);
    return twin > 0 && own != common::UNKNOWN_ALPHABET && common::alphabet_of(capital) != own
        && same_shape_case_twins(capital, char16_t(twin))
        && common::fold_to(std::u16string(1, char16_t(twin)), own) == std::u16string(1, small);
}

// `classic` is `word` with some of its capitals small letters of the same shape, and nothing else
// read otherwise.
bool differs_by_small_twins(const std::u16string& word, const std::u16string& classic)
{
    if (word.size() != classic.size() || word == classic)
        return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (word[k] != classic[k] && !small_twin_of(word[k], classic[k]))
            return false;
    return true;
}

// The word `word` takes from `classic` (differs_by_small_twins): the classic small letters, in the
// reader's alphabet where the two read a letter in two. The reader's alphabet is the word's (its
// other letters told it, or fold_look_alikes gave a lone letter the line's); the classic one is
// the page's templates', which hold no other ("-c" read "-с" on a Cyrillic page).
std::u16string small_letters_taken(const std::u16string& word, const std::u16string& classic)
{
    std::u16string out = word;
    for (size_t k = 0; k < word.size(); ++k)
        if (word[k] != classic[k])
            out[k] = same_shape_case_twins(word[k], classic[k]) ? classic[k] : char16_t(nn_case_entry(word[k]));
    return out;
}

} // namespace

namespace
{

// The top row of the ink in the columns of `box` (-1 where they hold none).
int ink_top_in(const LineImage& image, const RnnBox& box)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = std::max(0, box.left); x <= std::min(image.width - 1, box.right); ++x)
            if (image.bits[size_t(y) * size_t(image.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)))
                return y;
    return -1;
}

} // namespace

bool reads_small_twins_below_figures(const RnnReading& reading, const LineImage& image, const std::u16string& classic)
{
    // A small letter's top stands this share of the figures' height below theirs at least: the
    // text faces' x-height is under four fifths of their figures'.
    constexpr int LOWER_NUM = 1, LOWER_DEN = 8;
    if (image.bits.size() < size_t(image.bytes_per_row) * size_t(std::max(0, image.height)))
        return false;
    const std::vector<std::u16string> classicWords = split_words(classic);
    if (classicWords.size() != reading.words.size())
        return false;
    bool any = false;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        const RnnWord& w = reading.words[n];
        const std::u16string& theirs = classicWords[n];
        if (w.text() == theirs)
            continue;
        if (w.text().size() != theirs.size())
            return false;
        std::vector<RnnBox> twins, figures;
        size_t at = 0;
        for (const RnnChar& c : w.chars)
            for (const char16_t r : c.text) {
                const char16_t k = theirs[at++];
                if (r != k && (c.text.size() != 1 || !small_twin_of(k, r)))
                    return false;
                if (r != k)
                    twins.push_back(c.box);
                else if (c.text.size() == 1 && is_ascii_digit(r))
                    figures.push_back(c.box);
            }
        int figureTop = image.height, baseline = -1;
        for (const RnnBox& f : figures)
            if (const int top = ink_top_in(image, f); top >= 0)
                figureTop = std::min(figureTop, top), baseline = std::max(baseline, std::min(f.bottom, image.height - 1));
        if (baseline <= figureTop)
            return false;
        for (const RnnBox& t : twins) {
            const int top = ink_top_in(image, t);
            if (top < 0 || LOWER_DEN * (top - figureTop) < LOWER_NUM * (baseline - figureTop))
                return false;
        }
        any = true;
    }
    return any;
}

// Walks the reading's words along the classic words in order (a recurrent word may have skipped a
// few); where `change` changes a recurrent word after a classic one, the walk goes on past that
// classic word. Returns how many words changed.
int walk_classic_words(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(RnnWord&, const std::u16string&, const std::u16string&)>& change)
{
    const std::vector<std::u16string> classicWords = split_words(classic);
    constexpr size_t LOOK_AHEAD = 3; // classic words a recurrent word may have skipped
    size_t cursor = 0;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        for (size_t j = cursor; j < classicWords.size() && j < cursor + LOOK_AHEAD; ++j) {
            if (classicWords[j] == text) {
                cursor = j + 1;
                break;
            }
            if (change(w, text, classicWords[j])) {
                ++changed;
                cursor = j + 1;
                break;
            }
        }
    }
    return changed;
}

// The walk above, where `taken` gives the whole word a recurrent word takes from a classic one.
int take_from_classic_words(RnnReading& reading, const std::u16string& classic,
    const std::function<std::optional<std::u16string>(const std::u16string&, const std::u16string&)>& taken)
{
    return walk_classic_words(reading, classic, [&](RnnWord& w, const std::u16string& text, const std::u16string& word) {
        const std::optional<std::u16string> t = taken(text, word);
        if (t)
            set_letters(w, *t);
        return t.has_value();
    });
}

namespace
{

// The word without the marks between its letters that the reader's word `read` in its place does
// not hold (a hyphen or an apostrophe a word holds aside): a speck the classic shapes read as a
// mark ("соста.вить").
std::u16string without_specks_between_letters(const std::u16string& word, const std::u16string& read)
{
    const auto first = std::find_if(word.begin(), word.end(), is_letter);
    const auto last = std::find_if(word.rbegin(), word.rend(), is_letter).base();
    if (first >= last)
        return word;
    std::u16string out(word.begin(), first);
    for (auto it = first; it != last; ++it)
        if (is_letter(*it) || *it == u'-' || *it == u'\'' || read.find(*it) != std::u16string::npos)
            out += *it;
    return out.append(last, word.end());
}

} // namespace

int keep_classic_case(RnnReading& reading, const std::u16string& classic)
{
    return take_from_classic_words(reading, classic, [](const std::u16string& read, const std::u16string& word) {
        // A speck between the classic word's letters tells nothing of their case.
        const std::u16string letters = without_specks_between_letters(word, read);
        return differs_by_small_twins(read, letters) ? std::optional(small_letters_taken(read, letters)) : std::nullopt;
    });
}

namespace
{

bool is_ring_vowel(char16_t c) { return std::u16string_view(u"\u00E5\u00C5\u016F\u016E").find(c) != std::u16string_view::npos; }

// The classic vowel under a ring against the reader's same vowel under another mark.
bool ring_against_other_mark(char16_t read, char16_t classic)
{
    const auto bare = [](char16_t c) {
        return c == u'\u016F' ? u'u' : c == u'\u016E' ? u'U' : bare_letter(c);
    };
    return is_ring_vowel(classic) && !is_ring_vowel(read) && bare(read) == bare(classic) && bare(read) != read;
}

} // namespace

int keep_classic_rings(RnnReading& reading, const std::u16string& classic)
{
    return take_from_classic_words(reading, classic, [](const std::u16string& read, const std::u16string& word) {
        return differ_only_where(read, word, ring_against_other_mark) ? std::optional(word) : std::nullopt;
    });
}

namespace
{

bool has_stroke_mark(char16_t c);

bool foreign_letter(char16_t c, const std::vector<int>& languages);

// The letter the page's languages write for a capital the classic shapes read under a mark of one
// stroke foreign to them (Û on a Portuguese page: Ú), when they write one only; the letter itself
// when they write it; 0 otherwise.
char16_t capital_of_languages(char16_t c, const std::vector<int>& languages)
{
    if (languages.empty() || !foreign_letter(c, languages))
        return c;
    if (!has_stroke_mark(c))
        return 0;
    char16_t kin = 0;
    for (char16_t x : common::characters_of_languages(languages))
        if (x != c && x != kin && has_stroke_mark(x) && bare_letter(x) == bare_letter(c)) {
            if (kin)
                return 0;
            kin = x;
        }
    return kin;
}

// A numbered name of capitals (NÚM1, ÅR2): its letters capitals and a digit among them, which no
// lexicon judges.
bool numbered_capitals(const std::u16string& word)
{
    const auto figure = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    size_t a = 0, b = word.size();
    while (a < b && !is_letter(word[a]) && !figure(word[a]))
        ++a;
    while (b > a && !is_letter(word[b - 1]) && !figure(word[b - 1]))
        --b;
    bool digit = false, letter = false;
    for (size_t k = a; k < b; ++k) {
        if (figure(word[k]))
            digit = true;
        else if (is_capital(word[k]))
            letter = true;
        else
            return false;
    }
    return digit && letter;
}

// The classic word with each marked capital as the page's languages write it
// (capital_of_languages); empty where they write none.
std::u16string capitals_of_languages(const std::u16string& word, const std::vector<int>& languages)
{
    std::u16string marked = word;
    for (char16_t& c : marked)
        if (is_capital(c) && c != bare_letter(c) && (c = capital_of_languages(c, languages)) == 0)
            return {};
    return marked;
}

bool bare_capital(char16_t read, char16_t word) { return is_capital(word) && bare_letter(word) == read; }

} // namespace

int keep_classic_capital_marks(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, const std::vector<int>& languages)
{
    return take_from_classic_words(reading, classic, [&](const std::u16string& read, const std::u16string& word) {
        const std::u16string marked = capitals_of_languages(word, languages);
        return !marked.empty() && differ_only_where(read, marked, bare_capital) && known(letters_between_marks(marked))
            ? std::optional(marked)
            : std::nullopt;
    });
}

int keep_classic_marks_of_numbered_capitals(
    RnnReading& reading, const std::u16string& classic, const std::vector<int>& languages)
{
    return take_from_classic_words(reading, classic, [&](const std::u16string& read, const std::u16string& word) {
        const std::u16string marked = capitals_of_languages(word, languages);
        if (marked.empty() || !numbered_capitals(read))
            return std::optional<std::u16string>();
        std::u16string taken = read;
        bool any = false;
        for (size_t k = 0; k < read.size() && k < marked.size(); ++k) {
            if (read[k] == marked[k])
                continue;
            if (!bare_capital(read[k], marked[k]))
                break;
            taken[k] = marked[k], any = true;
        }
        return any ? std::optional(taken) : std::optional<std::u16string>();
    });
}

std::u16string twin_capitals_lowered(const std::u16string& word)
{
    const auto [a, b] = span_between_marks(word);
    if (b - a < 2 || !std::all_of(word.begin() + ptrdiff_t(a), word.begin() + ptrdiff_t(b), is_letter))
        return word;
    bool small = dec_is_small(word[a]), twins = false;
    for (size_t k = a + 1; k < b; ++k) {
        const uint16_t c = word[k];
        if (dec_is_small(c))
            small = true;
        else if (!dec_case_twin(c))
            return word; // a capital of its own shape: the reader saw it (OpenSSL, McDonald)
        else
            twins = true;
    }
    if (!small || !twins)
        return word;
    std::u16string out = word;
    for (size_t k = a + 1; k < b; ++k)
        if (dec_is_capital(out[k]))
            out[k] = char16_t(dec_case_twin(out[k]));
    return out;
}

std::u16string strokes_between_capitals_raised(const std::u16string& word)
{
    std::u16string out = word;
    for (size_t k = 1; k + 1 < word.size(); ++k)
        if (word[k] == u'l' && is_capital(word[k - 1]) && is_capital(word[k + 1]))
            out[k] = u'I';
    return out;
}

namespace
{

// Each word of the reading spelled anew by `respell`; the reading's text follows when one changed.
template <typename Respell>
int respell_words(RnnReading& reading, Respell respell)
{
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const std::u16string spelled = respell(text);
        if (spelled != text)
            set_letters(w, spelled), ++changed;
    }
    return changed;
}

} // namespace

int raise_strokes_between_capitals(RnnReading& reading)
{
    return respell_words(reading, strokes_between_capitals_raised);
}

int lower_twin_capitals(RnnReading& reading)
{
    return respell_words(reading, twin_capitals_lowered);
}

namespace
{

bool foreign_letter(char16_t c, const std::vector<int>& languages)
{
    return common::count_letters_foreign_to(std::u16string(1, c), languages) > 0;
}

// `to` is `from` letter for letter, each letter the same or, where `from`'s is foreign to the
// languages, a letter of theirs; at least one so.
bool takes_letters_of_languages(const std::u16string& from, const std::u16string& to, const std::vector<int>& languages)
{
    if (from.size() != to.size() || common::holds_letters_of_other_alphabets(from, languages))
        return false;
    bool any = false;
    for (size_t i = 0; i < from.size(); ++i) {
        if (from[i] == to[i])
            continue;
        if (!foreign_letter(from[i], languages) || !is_letter(to[i]) || foreign_letter(to[i], languages))
            return false;
        any = true;
    }
    return any;
}

} // namespace

// The one change among `tries` that makes `word` a word the lexicon knows; none when no change
// does, or more than one does (the lexicon cannot tell which letter was meant).
std::optional<LetterChange> sole_known_change(
    std::u16string word, const std::vector<LetterChange>& tries, const std::function<bool(const std::u16string&)>& known)
{
    std::optional<LetterChange> found;
    int twins = 0;
    for (const LetterChange& c : tries) {
        const char16_t read = word[c.at];
        word[c.at] = c.letter;
        if (known(word))
            found = c, ++twins;
        word[c.at] = read;
    }
    return twins == 1 ? found : std::nullopt;
}

bool mends_foreign_letters(
    const std::u16string& classic, const std::u16string& recurrent, const std::vector<int>& languages)
{
    return takes_letters_of_languages(without_spaces(classic), without_spaces(recurrent), languages);
}

int keep_classic_letters_of_languages(
    RnnReading& reading, const std::u16string& classic, const std::vector<int>& languages)
{
    return take_from_classic_words(reading, classic, [&](const std::u16string& read, const std::u16string& word) {
        const bool mended = common::count_letters_foreign_to(read, languages) > 0
            && takes_letters_of_languages(read, word, languages);
        return mended ? std::optional(word) : std::nullopt;
    });
}

int settle_foreign_letters_by_lexicon(RnnReading& reading, const std::vector<int>& languages,
    const std::function<bool(const std::u16string&)>& known, const std::u16string& classic)
{
    const std::u16string letters = common::characters_of_languages(languages);
    // The classic words between their marks: one read letter for letter alike, its foreign mark
    // too, keeps it (a French quotation on a German page: "dispersé", where "disperse" is German).
    std::vector<std::u16string> classicWords;
    for (const std::u16string& word : split_words(classic)) {
        const auto [a, b] = span_between_marks(word);
        classicWords.push_back(word.substr(a, b - a));
    }
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        if (misread_foreign_letters(text, languages) != 1)
            continue;
        // The word without the marks at its ends, as the lexicon holds words.
        const auto [a, b] = span_between_marks(text);
        std::u16string core = text.substr(a, b - a);
        const auto at
            = std::find_if(core.begin(), core.end(), [&](char16_t c) { return foreign_letter(c, languages); });
        if (core.size() < 2 || at == core.end() || known(core)
            || std::find(classicWords.begin(), classicWords.end(), core) != classicWords.end())
            continue;
        const char16_t read = *at;
        const size_t place = size_t(at - core.begin());
        std::vector<LetterChange> tries;
        for (char16_t x : letters)
            if (x != read && bare_letter(x) == bare_letter(read) && is_letter(x))
                tries.push_back({ place, x });
        const std::optional<LetterChange> twin = sole_known_change(core, tries, known);
        if (!twin)
            continue;
        text[a + place] = twin->letter;
        set_letters(w, text);
        ++changed;
    }
    return changed;
}

int keep_classic_word_for_mixed_alphabets(RnnReading& reading, const std::u16string& classic,
    const std::vector<int>& languages, const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    constexpr size_t MIN_LETTERS = 3; // shorter classic words fit too many readings to vouch for one
    const auto of_languages = [&](char16_t c) {
        return is_ascii_digit(c) || (is_letter(c) && !common::holds_letters_of_other_alphabets(std::u16string(1, c), languages));
    };
    return keep_from_paired_words(reading, classic, tailFirst, [&](RnnWord& w, const PairedWord& p) {
        const auto& [text, classicWord, a, b, ca, cb] = p;
        if (b <= a || cb - ca < MIN_LETTERS)
            return false;
        const std::u16string word = text.substr(a, b - a);
        std::u16string theirs = classicWord.substr(ca, cb - ca);
        if (!common::holds_letters_of_other_alphabets(word, languages)
            || std::none_of(word.begin(), word.end(), of_languages) || known(word)
            || !std::all_of(theirs.begin(), theirs.end(), is_letter)
            || common::holds_letters_of_other_alphabets(theirs, languages)
            || common::count_letters_foreign_to(theirs, languages) > 0)
            return false;
        // Inside a sentence (a word before it on the line ending none), where a capital opens
        // names alone. The Latin capitals of Latin-1 lie 32 before their small letters.
        const size_t k = size_t(&w - reading.words.data());
        const bool inside = k > 0 && !ends_sentence(reading.words[k - 1].text());
        const bool latin = (theirs[0] >= u'A' && theirs[0] <= u'Z')
            || (theirs[0] >= u'\u00C0' && theirs[0] <= u'\u00DE' && theirs[0] != u'\u00D7');
        if (inside && latin && dec_is_small(word[0]) && dec_is_small(theirs[1]))
            theirs[0] = char16_t(theirs[0] + 32);
        if (!known(theirs))
            return false;
        const std::u16string meant = text.substr(0, a) + theirs + text.substr(b);
        respell_word(w, meant);
        return w.text() == meant;
    });
}

namespace
{

// A Latin-1 letter whose mark is one stroke over it: an acute, a grave, a circumflex or a tilde.
bool has_stroke_mark(char16_t c)
{
    static constexpr std::u16string_view STROKES = u"ÀÁÂÃÈÉÊÌÍÎÑÒÓÔÕÙÚÛÝàáâãèéêìíîñòóôõùúûý";
    return STROKES.find(c) != std::u16string_view::npos;
}

} // namespace

std::u16string foreign_stroke_mark_settled(
    const std::u16string& word, const std::vector<int>& languages, const std::function<bool(const std::u16string&)>& known)
{
    if (misread_foreign_letters(word, languages) != 1)
        return {};
    const auto at = std::find_if(word.begin(), word.end(), [&](char16_t c) { return foreign_letter(c, languages); });
    if (at == word.end() || !has_stroke_mark(*at))
        return {};
    const char16_t read = *at;
    const std::u16string letters = common::characters_of_languages(languages);
    std::vector<char16_t> kin;
    for (char16_t x : letters)
        if (x != read && has_stroke_mark(x) && bare_letter(x) == bare_letter(read)
            && std::find(kin.begin(), kin.end(), x) == kin.end())
            kin.push_back(x);
    if (kin.empty())
        return {};
    // The run of letters the mark stands in, as the lexicon holds words ("NÚMERO" of "NÚMERO(s)").
    const size_t place = size_t(at - word.begin());
    const auto [a, b] = letter_run_around(word, place, place + 1);
    std::u16string settled = word;
    std::optional<char16_t> found;
    for (char16_t x : kin) {
        std::u16string run = word.substr(a, b - a);
        run[place - a] = x;
        if (known(run)) {
            if (found)
                return {};
            found = x;
        }
    }
    if (!found)
        return {};
    settled[place] = *found;
    return settled;
}

namespace
{

// Rewrites each word's text where `rewrite` changes it and keeps its length, then respells the
// line from its words; returns how many words changed.
template <class Rewrite>
int rewrite_words(RnnReading& reading, Rewrite&& rewrite)
{
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        const std::u16string read = text;
        if (!rewrite(text) || text == read || text.size() != read.size())
            continue;
        set_letters(w, text);
        ++changed;
    }
    return changed;
}

} // namespace

int settle_lookalikes_by_lexicon(RnnReading& reading, const void* lexicon, const uint8_t* charset)
{
    if (!lexicon)
        return 0;
    const auto* env = static_cast<const stt_lexenv*>(lexicon);
    return rewrite_words(reading, [&](std::u16string& text) {
        if (text.find(u'i') != std::u16string::npos && vek_dec_marked_i(text, env, charset) < 0)
            return false;
        return text.find_first_of(u"[]{}l") == std::u16string::npos
            || (vek_dec_lookalike_brackets(text, env, charset) >= 0
                && vek_dec_numbered_by_one(text, env, charset) >= 0);
    });
}

int settle_codes_and_ordinals(RnnReading& reading, const uint8_t* charset)
{
    std::u16string before;
    return rewrite_words(reading, [&](std::u16string& text) {
        const std::u16string read = text;
        vek_dec_litre_sign(before, text, charset);
        vek_dec_degree_sign(before, text, charset);
        before = read;
        vek_dec_code_parts(text, charset);
        vek_dec_country_code(text, charset);
        vek_dec_ordinal_digits(text, charset);
        vek_dec_version_v(text, charset);
        return true;
    });
}

int keep_classic_roman_numbers(RnnReading& reading, const std::u16string& classic)
{
    constexpr std::u16string_view ROMAN = u"IVXLCDM";
    const auto value_of = [&](char16_t c) {
        static constexpr int VALUES[] = { 1, 5, 10, 50, 100, 500, 1000 };
        return VALUES[ROMAN.find(c)];
    };
    // A Roman number as its value is written (no "IIII", "VX" or "IVI"), two letters at least,
    // one I at least and a letter besides I.
    const auto roman = [&](std::u16string_view t) {
        if (t.size() < 2 || t.find(u'I') == t.npos || t.find_first_not_of(u'I') == t.npos
            || t.find_first_not_of(ROMAN) != t.npos)
            return false;
        int value = 0;
        for (size_t k = 0; k < t.size(); ++k) {
            const int v = value_of(t[k]);
            value += k + 1 < t.size() && v < value_of(t[k + 1]) ? -v : v;
        }
        static constexpr std::pair<int, std::u16string_view> WRITTEN[] = {
            { 1000, u"M" }, { 900, u"CM" }, { 500, u"D" }, { 400, u"CD" }, { 100, u"C" }, { 90, u"XC" },
            { 50, u"L" }, { 40, u"XL" }, { 10, u"X" }, { 9, u"IX" }, { 5, u"V" }, { 4, u"IV" }, { 1, u"I" },
        };
        std::u16string written;
        for (const auto& [v, part] : WRITTEN)
            for (; value >= v && written.size() <= t.size(); value -= v)
                written += part;
        return written == t;
    };
    // The word between its opening and closing marks.
    const auto core = [](std::u16string_view t) {
        constexpr std::u16string_view MARKS = u"([{\u00AB\u201E\u201C\"'\u2018\u2019\u201D\u00BB)]}.,;:!?";
        const size_t a = t.find_first_not_of(MARKS);
        const size_t b = t.find_last_not_of(MARKS);
        return a == t.npos ? std::u16string_view() : t.substr(a, b - a + 1);
    };
    std::vector<std::u16string> numbers;
    for (const std::u16string& w : split_words(classic))
        if (const std::u16string_view n = core(w); roman(n))
            numbers.emplace_back(n);
    if (numbers.empty())
        return 0;
    return rewrite_words(reading, [&](std::u16string& text) {
        const std::u16string_view n = core(text);
        if (n.find_first_of(u"1l") == n.npos)
            return false;
        std::u16string asI(n);
        std::replace(asI.begin(), asI.end(), u'1', u'I');
        std::replace(asI.begin(), asI.end(), u'l', u'I');
        if (std::find(numbers.begin(), numbers.end(), asI) == numbers.end())
            return false;
        text.replace(size_t(n.data() - text.data()), n.size(), asI);
        return true;
    });
}

int keep_classic_lone_capital_i(RnnReading& reading, const std::u16string& classic)
{
    return keep_from_paired_words(reading, classic, false, [](RnnWord& w, const PairedWord& p) {
        // An option's letter (-l, -I) is any stroke; keep_classic_option_letters judges it.
        if (p.b != p.a + 1 || p.cb != p.ca + 1 || p.text[p.a] != u'l' || p.classic[p.ca] != u'I'
            || is_option_name(p.classic)
            || p.text.compare(0, p.a, p.classic, 0, p.ca) != 0 || p.text.substr(p.b) != p.classic.substr(p.cb))
            return false;
        set_letters(w, p.classic);
        return true;
    });
}

int keep_classic_final_sharp_s(RnnReading& reading, const std::u16string& classic)
{
    constexpr char16_t SHARP_S = u'\u00DF';
    return keep_from_paired_words(reading, classic, false, [](RnnWord& w, const PairedWord& p) {
        const auto& [text, classicWord, a, b, ca, cb] = p;
        if (cb <= ca || classicWord[cb - 1] != SHARP_S || b <= a)
            return false;
        const std::u16string word = text.substr(a, b - a);
        size_t tail = 0;
        for (const std::u16string_view t : {u"ss", u"\u00DFs", u"s"})
            if (word.size() > t.size() && word.compare(word.size() - t.size(), t.size(), t) == 0) {
                tail = t.size();
                break;
            }
        if (tail == 0)
            return false;
        const std::u16string meant = text.substr(0, b - tail) + SHARP_S + text.substr(b);
        respell_word(w, meant);
        return w.text() == meant;
    });
}

int keep_classic_opening_I(RnnReading& reading, const std::u16string& classic)
{
    constexpr size_t MIN_LETTERS = 3; // lm, ln alone are units and symbols
    return take_from_classic_words(reading, classic, [](const std::u16string& read, const std::u16string& word) {
        const auto [a, b] = span_between_marks(read);
        if (read.size() != word.size() || b < a + MIN_LETTERS || read[a] != u'l' || word[a] != u'I'
            || (read[a + 1] != u'n' && read[a + 1] != u'm') || read.compare(a + 1, std::u16string::npos, word, a + 1) != 0
            || read.compare(0, a, word, 0, a) != 0 || !std::all_of(read.begin() + ptrdiff_t(a), read.begin() + ptrdiff_t(b), is_letter))
            return std::optional<std::u16string>();
        // An option's letters after its hyphen are its own (-lncurses).
        if (a > 0 && read[a - 1] == u'-')
            return std::optional<std::u16string>();
        return std::optional(word);
    });
}

namespace
{

// A word's letters between its marks, in capitals with figures after them at most (FILE2), and its
// capitals alone before those figures; nothing where it holds a small letter, a figure among its
// capitals or fewer capitals than `least`.
struct CapitalWord {
    std::u16string core, capitals;
};

std::optional<CapitalWord> capital_word(const std::u16string& text, size_t least)
{
    const auto [a, b] = span_between_marks(text);
    const std::u16string core = b > a ? text.substr(a, b - a) : std::u16string();
    const bool small = std::any_of(core.begin(), core.end(), [](char16_t c) { return is_letter(c) && !is_capital(c); });
    if (small || std::count_if(core.begin(), core.end(), is_capital) < ptrdiff_t(least))
        return std::nullopt;
    size_t letters = core.size();
    while (letters > 0 && is_ascii_digit(core[letters - 1]))
        --letters;
    std::u16string capitals = core.substr(0, letters);
    // A figure or a mark among the capitals ("BE9T1D2"): no word, and no capitals to look up.
    if (!std::all_of(capitals.begin(), capitals.end(), is_capital))
        capitals.clear();
    return CapitalWord { core, capitals };
}

// The word's picture: the image's columns under its characters, and those with half the blank to
// each neighbour word too (a swash capital reaches out of the reader's box); none empty.
std::vector<LineImage> pictures_of_word(const RnnReading& reading, size_t n, const LineImage& image)
{
    const RnnWord& w = reading.words[n];
    RnnBox box { INT_MAX, INT_MIN, 0, image.height - 1 };
    for (const RnnChar& c : w.chars)
        box.left = std::min(box.left, c.box.left), box.right = std::max(box.right, c.box.right);
    RnnBox wide = box;
    if (n > 0 && !reading.words[n - 1].chars.empty())
        wide.left -= std::max(0, box.left - reading.words[n - 1].chars.back().box.right) / 2;
    if (n + 1 < reading.words.size() && !reading.words[n + 1].chars.empty())
        wide.right += std::max(0, reading.words[n + 1].chars.front().box.left - box.right) / 2;
    std::vector<LineImage> pictures;
    for (const RnnBox& b : { box, wide })
        if (LineImage p = picture_of_box(image, b); p.width > 0)
            pictures.push_back(std::move(p));
    return pictures;
}

// The picture with its rows shifted right by `slant` pixels a row down from its top, its grey copy
// too where it has one: an italic's letters made upright, on paper as wide as they need.
LineImage upright_picture(const LineImage& p, double slant)
{
    LineImage out;
    if (p.width <= 0 || p.height <= 0 || p.bits.size() < size_t(p.bytes_per_row) * size_t(p.height))
        return out;
    const int reach = int(std::ceil(slant * (p.height - 1)));
    out.width = p.width + reach;
    out.height = p.height;
    out.bytes_per_row = (out.width + 7) / 8;
    out.resolution = p.resolution;
    out.widening = p.widening;
    out.bits.assign(size_t(out.bytes_per_row) * size_t(out.height), 0);
    const bool grey = p.grey.size() >= size_t(p.width) * size_t(p.height);
    if (grey)
        out.grey.assign(size_t(out.width) * size_t(out.height), 255);
    for (int y = 0; y < p.height; ++y) {
        const int shift = int(std::lround(slant * y));
        for (int x = 0; x < p.width; ++x) {
            const int ox = x + shift;
            if (p.bits[size_t(y) * size_t(p.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)))
                out.bits[size_t(y) * size_t(out.bytes_per_row) + size_t(ox / 8)] |= uint8_t(0x80 >> (ox % 8));
            if (grey)
                out.grey[size_t(y) * size_t(out.width) + size_t(ox)] = p.grey[size_t(y) * size_t(p.width) + size_t(x)];
        }
    }
    return out;
}

// How sharply the image's ink stands in columns with its rows shifted so (as upright_picture does):
// the sum of the squares of its columns' ink. An italic's stems stand upright, their ink in fewest
// columns, at its own slant.
int64_t column_sharpness(const LineImage& image, double slant)
{
    if (image.width <= 0 || image.height <= 0 || image.bits.size() < size_t(image.bytes_per_row) * size_t(image.height))
        return 0;
    std::vector<int64_t> columns(size_t(image.width) + size_t(std::ceil(slant * image.height)) + 1, 0);
    for (int y = 0; y < image.height; ++y) {
        const int shift = int(std::lround(slant * y));
        for (int x = 0; x < image.width; ++x)
            if (image.bits[size_t(y) * size_t(image.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)))
                ++columns[size_t(x + shift)];
    }
    int64_t sum = 0;
    for (int64_t c : columns)
        sum += c * c;
    return sum;
}

// The word of capitals read alone is the line's word read better: the lexicon knows its capitals,
// and it has as many characters as the line's word or up to three more (a reading alone that
// loses letters is another word the ink does not show: "KANTE" for "GXATTE"), half of them at
// least the line's word's own characters in their order.
bool reads_word_better(const CapitalWord& alone, const CapitalWord& read, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t MOST_GAINED = 3;
    if (alone.capitals.empty() || alone.core == read.core || alone.core.size() < read.core.size()
        || alone.core.size() > read.core.size() + MOST_GAINED)
        return false;
    const std::vector<size_t> places = common_sequence_places(read.core, alone.core);
    const size_t common = size_t(std::count_if(places.begin(), places.end(), [](size_t p) { return p != std::u16string::npos; }));
    return 2 * common >= alone.core.size() && known(alone.capitals);
}

} // namespace

namespace
{

// Each picture is read as it is, with its letters a quarter wider and made upright from two
// slants: a swash capital's tail runs under its neighbour, which the wider or upright picture
// parts from it.
struct Look {
    double widening, slant;
};
constexpr std::array<Look, 4> LOOKS = { { { 1.0, 0 }, { 1.25, 0 }, { 1.0, 0.15 }, { 1.0, 0.25 } } };

// The line's lean, tested once a slant: made upright only where the line's stems stand sharper
// so, as an italic's do (an upright face's letters leaned back read as others: "WEST" for "DEST").
class LineLean
{
public:
    explicit LineLean(const LineImage& image) : image_(image) {}
    bool leans(size_t k)
    {
        if (!leans_[k])
            leans_[k] = column_sharpness(image_, LOOKS[k].slant) > column_sharpness(image_, 0);
        return *leans_[k];
    }

private:
    const LineImage& image_;
    std::array<std::optional<bool>, LOOKS.size()> leans_;
};

// The first reading alone of the reading's word n, one word, that `takes` takes, its pictures and
// looks in turn.
std::optional<std::u16string> first_reading_alone(const RnnReading& reading, size_t n, const LineImage& image,
    LineReader& reader, LineLean& lean, const std::function<bool(const std::u16string&)>& takes)
{
    for (const LineImage& picture : pictures_of_word(reading, n, image))
        for (size_t k = 0; k < LOOKS.size(); ++k) {
            if (LOOKS[k].slant > 0 && !lean.leans(k))
                continue;
            LineImage look = LOOKS[k].slant > 0 ? upright_picture(picture, LOOKS[k].slant) : picture;
            look.widening = LOOKS[k].widening;
            RnnReading alone;
            if (reader.read(look, alone) != 0 || !alone.has_line || alone.words.size() != 1)
                continue;
            if (const std::u16string text = alone.words.front().text(); takes(text))
                return text;
        }
    return std::nullopt;
}

// A word whose every character the reader read surer than this is a name or a word of another
// language, read as printed ("TERM" on a Portuguese page).
constexpr double SURE_PROBA = 0.8;

} // namespace

int read_capital_words_alone(
    RnnReading& reading, const LineImage& image, LineReader& reader, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer capitals are an abbreviation's, which no lexicon holds.
    constexpr size_t LEAST_CAPITALS = 4;
    LineLean lean(image);
    int changed = 0;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        const std::u16string text = w.text();
        const std::optional<CapitalWord> read = capital_word(text, LEAST_CAPITALS);
        const bool sure = std::all_of(w.chars.begin(), w.chars.end(), [&](const RnnChar& c) { return c.proba >= SURE_PROBA; });
        if (!read || w.chars.empty() || sure || (!read->capitals.empty() && (known(read->capitals) || known(read->core))))
            continue;
        std::optional<CapitalWord> meant;
        first_reading_alone(reading, n, image, reader, lean, [&](const std::u16string& alone) {
            const std::optional<CapitalWord> word = capital_word(alone, LEAST_CAPITALS);
            if (word && reads_word_better(*word, *read, known))
                meant = word;
            return meant.has_value();
        });
        if (!meant)
            continue;
        const auto [a, b] = span_between_marks(text);
        respell_word(w, text.substr(0, a) + meant->core + text.substr(b));
        ++changed;
    }
    return changed;
}

namespace
{

// The reading alone of a word of capitals gives a figure at the end of its capitals where the line's
// reading had an unsure character, and changes no other but unsure capitals for capitals: the
// figure of a name (FILE1 read "FILE)", RÉP1 read "KÉPI") that the reader, reading the whole line,
// took for a mark or a letter. Two capitals before it at least; the characters after it alike.
// A capital's mark read otherwise alone is the line's (the whole line's reading sees it at the
// line's scale): `alone` is given it back.
bool gives_figure_after_capitals(const RnnWord& w, std::u16string& alone)
{
    constexpr size_t LEAST_CAPITALS = 2;
    const std::u16string text = w.text();
    if (alone.size() != text.size() || w.chars.size() != text.size())
        return false;
    size_t figure = std::u16string::npos;
    for (size_t k = 0; k < text.size(); ++k) {
        if (is_capital(alone[k]) && is_capital(text[k]) && bare_letter(alone[k]) == bare_letter(text[k]))
            alone[k] = text[k];
        if (alone[k] == text[k])
            continue;
        if (w.chars[k].proba >= SURE_PROBA)
            return false;
        if (is_ascii_digit(alone[k]) && figure == std::u16string::npos)
            figure = k;
        else if (!(is_capital(alone[k]) && is_capital(text[k])))
            return false;
    }
    if (figure == std::u16string::npos || figure < LEAST_CAPITALS)
        return false;
    // The capitals open the word (after its opening marks) up to the figure; a letter or figure
    // after it makes it a code's figure, which this does not judge.
    const size_t first = span_between_marks(alone).first;
    if (first >= figure || !std::all_of(alone.begin() + ptrdiff_t(first), alone.begin() + ptrdiff_t(figure), is_capital)
        || figure - first < LEAST_CAPITALS)
        return false;
    return std::none_of(alone.begin() + ptrdiff_t(figure) + 1, alone.end(),
        [](char16_t c) { return is_letter(c) || is_ascii_digit(c); });
}

} // namespace

int read_figures_after_capitals_alone(RnnReading& reading, const LineImage& image, LineReader& reader)
{
    LineLean lean(image);
    int changed = 0;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        const std::u16string text = w.text();
        const auto [a, b] = span_between_marks(text);
        // A word of capitals whose character after its capitals the reader read unsurely.
        const size_t end = std::min(b, text.size() - 1);
        if (b <= a || w.chars.size() != text.size() || w.chars[end].proba >= SURE_PROBA
            || !std::all_of(text.begin() + ptrdiff_t(a), text.begin() + ptrdiff_t(b), is_capital))
            continue;
        // The word's picture read alone as it is: the other looks read more figures into letters.
        std::optional<std::u16string> alone;
        first_reading_alone(reading, n, image, reader, lean, [&](const std::u16string& t) {
            alone = t;
            return true;
        });
        if (!alone || !gives_figure_after_capitals(w, *alone))
            continue;
        respell_word(w, *alone);
        ++changed;
    }
    return changed;
}

namespace
{

// What the reader reads for a capital's plain stem in blurred print, inside a word of capitals:
// square brackets and bars for an I, with a period for an L's foot ("F[[.E1" for FILE1). A round
// bracket is a word's own ("SOURCE(S)"), a period alone an abbreviation's ("U.S.A").
constexpr std::u16string_view STEM_MARKS = u"[]|!";
constexpr std::u16string_view STEM_PIECES = u"[]|!.";

// The word between its marks, when it is capitals with stem marks among them (one at least) and
// no small letter: two capitals at least, figures after them at most.
bool capitals_with_stem_marks(const std::u16string& text)
{
    constexpr ptrdiff_t LEAST_CAPITALS = 2;
    const auto [a, b] = span_between_marks(text);
    if (b <= a)
        return false;
    const std::u16string core = text.substr(a, b - a);
    const auto stem = [](char16_t c) { return STEM_MARKS.find(c) != std::u16string_view::npos; };
    const auto piece = [](char16_t c) { return STEM_PIECES.find(c) != std::u16string_view::npos; };
    return std::any_of(core.begin(), core.end(), stem) && std::count_if(core.begin(), core.end(), is_capital) >= LEAST_CAPITALS
        && std::all_of(core.begin(), core.end(), [&](char16_t c) { return is_capital(c) || piece(c); });
}

} // namespace

int read_capitals_read_as_stem_marks_alone(
    RnnReading& reading, const LineImage& image, LineReader& reader, const std::function<bool(const std::u16string&)>& known)
{
    // The word read alone may join a stem's pieces into one capital ("[." for L) or part none.
    constexpr size_t MOST_JOINED = 2;
    constexpr size_t LEAST_CAPITALS = 3;
    LineLean lean(image);
    int changed = 0;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        const std::u16string text = w.text();
        const bool unsure = std::any_of(w.chars.begin(), w.chars.end(), [](const RnnChar& c) {
            return c.proba < SURE_PROBA && c.text.find_first_of(STEM_MARKS) != std::u16string::npos;
        });
        if (!unsure || !capitals_with_stem_marks(text))
            continue;
        const size_t core = trimmed_of_marks(text).size();
        std::optional<std::u16string> meant;
        first_reading_alone(reading, n, image, reader, lean, [&](const std::u16string& alone) {
            const std::optional<CapitalWord> word = capital_word(alone, LEAST_CAPITALS);
            if (word && !word->capitals.empty() && word->core.size() <= core && word->core.size() + MOST_JOINED >= core
                && known(word->capitals))
                meant = alone;
            return meant.has_value();
        });
        if (!meant)
            continue;
        // The figures after the capitals stand after the letters' span, in the line's reading and
        // in the word's alone: those read alone take the place of those read in the line.
        const auto with_figures = [](const std::u16string& t) {
            auto [a, b] = span_between_marks(t);
            while (b < t.size() && is_ascii_digit(t[b]))
                ++b;
            return std::pair(a, b);
        };
        const auto [a, end] = with_figures(text);
        const auto [ma, mb] = with_figures(*meant);
        respell_word(w, text.substr(0, a) + meant->substr(ma, mb - ma) + text.substr(end));
        ++changed;
    }
    return changed;
}

int read_opening_capitals_alone(
    RnnReading& reading, const LineImage& image, LineReader& reader, const std::function<bool(const std::u16string&)>& known)
{
    LineLean lean(image);
    int changed = 0;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        const std::u16string text = w.text();
        const auto [a, b] = span_between_marks(text);
        const std::u16string core = b > a ? text.substr(a, b - a) : std::u16string();
        const bool smallAfter = core.size() >= 2
            && std::all_of(core.begin() + 1, core.end(), [](char16_t c) { return is_letter(c) && !is_capital(c); });
        // The capital the reader read unsurely, a character of its own.
        const RnnChar* first = nullptr;
        for (size_t at = 0, k = 0; k < w.chars.size() && !first; at += w.chars[k].text.size(), ++k)
            if (at == a)
                first = &w.chars[k];
        if (!smallAfter || !is_capital(core[0]) || !first || first->text.size() != 1 || first->proba >= SURE_PROBA
            || known(core))
            continue;
        const std::optional<std::u16string> alone = first_reading_alone(reading, n, image, reader, lean, [&](const std::u16string& t) {
            const std::u16string c = trimmed_of_marks(t);
            return c.size() == core.size() && c[0] != core[0] && is_capital(c[0])
                && c.compare(1, std::u16string::npos, core, 1, std::u16string::npos) == 0 && known(c);
        });
        if (!alone)
            continue;
        respell_word(w, text.substr(0, a) + trimmed_of_marks(*alone)[0] + text.substr(a + 1));
        ++changed;
    }
    return changed;
}

namespace
{

// The rows top..bottom (inclusive) of the ink in the columns x0..x1 of the image; bottom < top
// where they hold none.
std::pair<int, int> ink_rows_between(const LineImage& image, int x0, int x1)
{
    x0 = std::max(0, x0), x1 = std::min(image.width - 1, x1);
    int top = image.height, bottom = -1;
    if (x1 < x0 || image.bits.size() < size_t(image.bytes_per_row) * size_t(image.height))
        return { top, bottom };
    for (int y = 0; y < image.height; ++y)
        if (ink_between(image, y, x0, x1) > 0)
            top = std::min(top, y), bottom = y;
    return { top, bottom };
}

} // namespace

int read_lost_opening_capitals_alone(
    RnnReading& reading, const LineImage& image, LineReader& reader, const std::function<bool(const std::u16string&)>& known)
{
    LineLean lean(image);
    // The line's middle width of a character holding one small letter.
    std::vector<int> widths;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars)
            if (c.text.size() == 1 && is_letter(c.text[0]) && !is_capital(c.text[0]))
                widths.push_back(c.box.right - c.box.left + 1);
    const int letterWidth = widths.empty() ? 0 : median_of(widths);
    int changed = 0;
    for (size_t n = 1; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        const RnnWord& before = reading.words[n - 1];
        const std::u16string text = w.text();
        const auto [a, b] = span_between_marks(text);
        const std::u16string core = b > a ? text.substr(a, b - a) : std::u16string();
        if (a != 0 || core.empty() || w.chars.empty() || before.chars.empty() || !ends_sentence(before.text())
            || !std::all_of(core.begin(), core.end(), [](char16_t c) { return is_letter(c) && !is_capital(c); }))
            continue;
        // The blank before the word holds ink as tall as the word's letters or taller, that no
        // character of the reading claims; or its first letter's box is wider by half than the
        // line's letters', holding a capital's ink besides.
        const int gapLeft = before.chars.back().box.right + 1, gapRight = w.chars.front().box.left - 1;
        const auto [inkTop, inkBottom] = ink_rows_between(image, gapLeft, gapRight);
        const auto [wordTop, wordBottom] = ink_rows_between(image, w.chars.front().box.left, w.chars.back().box.right);
        const bool inkBefore = inkBottom >= inkTop && wordBottom >= wordTop && inkBottom - inkTop >= wordBottom - wordTop;
        const RnnChar& first = w.chars.front();
        const bool wideFirst = first.text.size() == 1 && letterWidth > 0
            && 2 * (first.box.right - first.box.left + 1) > 3 * letterWidth;
        if (!inkBefore && !wideFirst)
            continue;
        int inkLeft = gapLeft;
        while (inkBefore && inkLeft < gapRight && ink_rows_between(image, inkLeft, inkLeft).second < 0)
            ++inkLeft;
        RnnReading alone;
        alone.words = { before, w };
        if (inkBefore) {
            alone.words[0].chars.back().box.right = inkLeft - 1;
            alone.words[1].chars.front().box.left = std::min(inkLeft, alone.words[1].chars.front().box.left);
        }
        const std::optional<std::u16string> read = first_reading_alone(alone, 1, image, reader, lean, [&](const std::u16string& t) {
            const std::u16string c = trimmed_of_marks(t);
            return c.size() == core.size() + 1 && is_capital(c[0]) && c.compare(1, std::u16string::npos, core) == 0
                && known(c);
        });
        if (!read)
            continue;
        insert_letter(w, 0, trimmed_of_marks(*read)[0]);
        if (w.text() != text)
            ++changed;
    }
    return changed;
}

int read_lost_figures_before_marks_alone(RnnReading& reading, const LineImage& image, LineReader& reader)
{
    // A comma or a period alone as a word of its own (French sets a space before its colons and
    // semicolons), and at most this many figures the reader lost.
    constexpr std::u16string_view MARKS = u",.";
    constexpr size_t MOST_FIGURES = 3;
    LineLean lean(image);
    int changed = 0;
    for (size_t n = 1; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        const RnnWord& before = reading.words[n - 1];
        const std::u16string text = w.text();
        const std::u16string last = before.text();
        if (text.size() != 1 || MARKS.find(text[0]) == std::u16string_view::npos || w.chars.size() != 1
            || before.chars.empty() || last.empty() || !(is_letter(last.back()) || is_ascii_digit(last.back())))
            continue;
        // The first ink after the word before, in the blank or in the mark's box (which the reader
        // may stretch over the ink it passed over), is half as tall as the word's last character
        // at least: a mark's own ink (a comma's, a period's) and a speck are less.
        const int from = before.chars.back().box.right + 1, to = std::min(image.width - 1, w.chars.front().box.right);
        int inkLeft = from;
        while (inkLeft <= to && ink_rows_between(image, inkLeft, inkLeft).second < 0)
            ++inkLeft;
        int inkRight = inkLeft;
        while (inkRight + 1 <= to && ink_rows_between(image, inkRight + 1, inkRight + 1).second >= 0)
            ++inkRight;
        if (inkLeft > to)
            continue;
        const auto [inkTop, inkBottom] = ink_rows_between(image, inkLeft, inkRight);
        const auto [lastTop, lastBottom] = ink_rows_between(image, before.chars.back().box.left, before.chars.back().box.right);
        if (inkBottom < inkTop || lastBottom < lastTop || 2 * (inkBottom - inkTop + 1) < lastBottom - lastTop + 1)
            continue;
        RnnReading alone;
        alone.words = { before, w };
        alone.words[1].chars.front().box.left = inkLeft;
        const std::optional<std::u16string> read = first_reading_alone(alone, 1, image, reader, lean, [&](const std::u16string& t) {
            return t.size() >= 2 && t.size() <= MOST_FIGURES + 1 && t.back() == text[0]
                && std::all_of(t.begin(), t.end() - 1, is_ascii_digit);
        });
        if (!read)
            continue;
        for (size_t k = 0; k + 1 < read->size(); ++k)
            insert_letter(w, k, (*read)[k]);
        if (w.text() != text)
            ++changed;
    }
    return changed;
}

namespace
{

// Whether the ink in `box` is a stem whose foot curls out to the right: its two lowest rows each
// start right of the stem's left side, by half the stem's width and two columns at least (a sans
// l's tail). An L's bar meets its stem square, the rows of its bar starting under the stem (a
// sans) or left of it (a serif, an italic's leaning stem); one ragged row of a worn copy is not
// two. The stem's columns are those of the ink's second fourth of rows, over the foot.
bool curls_at_foot(const LineImage& image, const RnnBox& box)
{
    constexpr int LEAST_CURL = 2, LEAST_HEIGHT = 8;
    const int x0 = std::max(0, box.left), x1 = std::min(image.width - 1, box.right);
    const int y0 = std::max(0, box.top), y1 = std::min(image.height - 1, box.bottom);
    const auto edges = [&](int y) {
        int left = -1, right = -1;
        for (int x = x0; x <= x1; ++x)
            if (image.bits[size_t(y) * size_t(image.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8))) {
                if (left < 0)
                    left = x;
                right = x;
            }
        return std::make_pair(left, right);
    };
    int top = -1, bottom = -1;
    for (int y = y0; y <= y1; ++y)
        if (edges(y).first >= 0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    const int height = bottom - top + 1;
    if (top < 0 || height < LEAST_HEIGHT)
        return false;
    std::vector<int> lefts, rights;
    for (int y = top + height / 4; y <= top + height / 2; ++y) {
        const auto [l, r] = edges(y);
        if (l >= 0)
            lefts.push_back(l), rights.push_back(r);
    }
    if (lefts.empty())
        return false;
    const int stemLeft = median_of(lefts), stemRight = median_of(rights);
    const int curl = std::max(LEAST_CURL, (stemRight - stemLeft + 1) / 2);
    return edges(bottom).first - stemLeft >= curl && edges(bottom - 1).first - stemLeft >= curl;
}

} // namespace

int settle_curled_capital_l(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters tell no word: an abbreviation ("Lt").
    constexpr size_t MIN_LETTERS = 3;
    int changed = 0;
    // The line's first word may open a sentence the line before ended: it is left as read.
    for (size_t n = 1; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        if (ends_sentence(reading.words[n - 1].text()))
            continue;
        const std::u16string text = w.text();
        bool any = false;
        for (const auto& [a, b] : letter_runs(text)) {
            std::u16string letters = text.substr(a, b - a);
            if (letters.size() < MIN_LETTERS || letters[0] != u'L'
                || !std::all_of(letters.begin() + 1, letters.end(), [](char16_t c) { return !is_capital(c); }))
                continue;
            letters[0] = u'l';
            if (!known(letters))
                continue;
            size_t offset = 0;
            for (RnnChar& c : w.chars) {
                if (offset == a && c.text == u"L" && curls_at_foot(image, c.box))
                    c.text = u"l", any = true;
                offset += c.text.size();
            }
        }
        changed += any;
    }
    return changed;
}

} // namespace rereading
