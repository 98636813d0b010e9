// The tests that put a classic word or line in doubt: words broken into letters or by marks, marks
// the decision could not read and what the reader reads for them, the lexicon's twins of a word
// (an accent, a split d, touching letters, a period or a comma inside it, a look-alike letter),
// brackets and strokes the classic shapes read for letters, and a hyphen at a line's end.
#include "rereading.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/words.h"

#include "dec_chars.h"
#include "dec_post.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace rereading
{

namespace
{

// Two small letters joined read as a capital or two ("ll" as U, "ll" as II).
constexpr size_t CAPITALS_IN_SMALL = 2;

} // namespace

bool known_or_compound(
    const VekError* error, const void* lexicon, const std::u16string& w, const std::vector<size_t>& cuts)
{
    constexpr size_t PART_AT_LEAST = 4;
    if (in_lexicon(error, lexicon, w))
        return true;
    // A compound's later part is written small; the lexicon holds a noun with its capital.
    const auto known_part = [&](std::u16string part) {
        if (in_lexicon(error, lexicon, part))
            return true;
        const char16_t c = part.front();
        if (!((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)))
            return false;
        part.front() = char16_t(c - 0x20);
        return in_lexicon(error, lexicon, part);
    };
    for (size_t at = PART_AT_LEAST; at + PART_AT_LEAST <= w.size(); ++at)
        if (std::find(cuts.begin(), cuts.end(), at) == cuts.end() && in_lexicon(error, lexicon, w.substr(0, at))
            && known_part(w.substr(at)))
            return true;
    return false;
}

bool known_or_joined_compound(const VekError* error, const void* lexicon, const std::u16string& w)
{
    constexpr size_t PART_AT_LEAST = 4;
    if (known_or_compound(error, lexicon, w))
        return true;
    // The first part as German joins it: a noun with the joint's s ("Gültigkeits|prüfung"), a
    // verb by its stem ("Prüf|wert", of prüfen).
    const auto known_head = [&](const std::u16string& head) {
        return (head.back() == u's' && head.size() > PART_AT_LEAST
                   && in_lexicon(error, lexicon, head.substr(0, head.size() - 1)))
            || in_lexicon(error, lexicon, head + u"en");
    };
    // The later part written small, as known_or_compound takes it.
    const auto known_tail = [&](std::u16string part) {
        const char16_t c = part.front();
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            part.front() = char16_t(c - 0x20);
        return in_lexicon(error, lexicon, part);
    };
    for (size_t at = PART_AT_LEAST; at + PART_AT_LEAST <= w.size(); ++at)
        if (known_head(w.substr(0, at)) && known_tail(w.substr(at)))
            return true;
    return false;
}

int longest_lone_letter_run(const std::u16string& text)
{
    int best = 0, run = 0;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == u' ')
            ++i;
        size_t j = i;
        int letters = 0;
        while (j < text.size() && text[j] != u' ')
            letters += is_letter(text[j++]) ? 1 : 0;
        if (j == i)
            break;
        // A letter after a hyphen is a program's option ("-c o -h"), set so in any line of a
        // manual, not a letter cut from its word.
        const bool option = text[i] == u'-' && j > i + 1 && (is_letter(text[i + 1]) || text[i + 1] == u'-');
        run = letters == 1 && !option ? run + 1 : 0;
        best = std::max(best, run);
        i = j;
    }
    return best;
}

int longest_short_piece_run(const std::u16string& text)
{
    int best = 0, run = 0;
    // A letter read as a digit (o as 0) is a piece of the word all the same; a piece with a mark
    // (the units of a list: "s, m, h,") is none.
    const auto letter_or_digit = [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); };
    for (const std::u16string& w : split_words(text)) {
        const bool piece = w.size() <= 2 && std::all_of(w.begin(), w.end(), letter_or_digit);
        run = piece ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

bool breaks_words_into_letters(const std::u16string& classic, const std::u16string& recurrent)
{
    // Six pieces of one or two letters in a row are no sentence but a letter-spaced word that the
    // reader cut at its wider gaps ("У ни в ер с а ль но и").
    constexpr int SHORT_PIECES = 6;
    const int r = longest_lone_letter_run(recurrent), s = longest_short_piece_run(recurrent);
    return (r >= 3 && r > longest_lone_letter_run(classic)) || (s >= SHORT_PIECES && s > longest_short_piece_run(classic));
}

bool marks_between_letters(const std::u16string& t)
{
    bool afterLetter = false, mark = false;
    for (char16_t c : t) {
        if (is_letter(c)) {
            if (afterLetter && mark)
                return true;
            afterLetter = true, mark = false;
        } else if ((c >= u'0' && c <= u'9') || c == u' ') {
            afterLetter = false, mark = false;
        } else if (c != u'\'' && c != u'-' && c != u'.') {
            mark = true;
        }
    }
    return false;
}

int garbled_words(const std::u16string& text)
{
    int n = 0;
    for (const std::u16string& w : split_words(text))
        n += marks_between_letters(w);
    return n;
}

bool holds_unread_letter(const std::u16string& text)
{
    for (const std::u16string& w : split_words(text))
        if (w.find(char16_t(DEC_REJECT)) != std::u16string::npos
            && std::any_of(w.begin(), w.end(), [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); }))
            return true;
    return false;
}

bool holds_currency_pieces(const std::u16string& text)
{
    for (const std::u16string& w : split_words(text))
        if (w.size() >= 3 && !is_letter(w[0]) && !is_ascii_digit(w[0]) && is_capital(w[1]) && is_ascii_digit(w[2]))
            return true;
    return false;
}

std::u16string reader_fill_for_reject(const std::u16string& classic, const std::u16string& reader,
                                      const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t MOST_FILLED = 2; // a blob the decision could not read holds one letter or two run together
    const char16_t reject = char16_t(DEC_REJECT);
    const size_t at = classic.find(reject);
    if (at == std::u16string::npos || classic.find(reject, at + 1) != std::u16string::npos)
        return {};
    const std::u16string before = classic.substr(0, at), after = classic.substr(at + 1);
    if (before.empty() && after.empty())
        return {};
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto mark = [&](char16_t c) { return !is_letter(c) && !digit(c); };
    // The reader may set a mark before the word the classic lost ("41.9\x1F" read ":41.91"): the
    // word's read characters, then the fill, then the rest as the classic read them.
    if (reader.size() <= before.size() + after.size()
        || reader.compare(reader.size() - after.size(), after.size(), after) != 0)
        return {};
    const size_t end = reader.size() - after.size();
    size_t from = std::u16string::npos;
    for (size_t j = 0; j + before.size() <= end; ++j) {
        if (reader.compare(j, before.size(), before) == 0) {
            from = j + before.size();
            break;
        }
        if (!mark(reader[j]))
            return {};
    }
    if (from == std::u16string::npos || from >= end || end - from > MOST_FILLED)
        return {};
    const std::u16string fill = reader.substr(from, end - from);
    std::u16string rest = before + after;
    const bool letters = std::any_of(rest.begin(), rest.end(), [](char16_t c) { return is_letter(c); });
    const bool digits = std::any_of(rest.begin(), rest.end(), digit);
    if (letters == digits)
        return {}; // a word of marks alone, or of letters and digits: which the ink was is a guess
    if (digits)
        return std::all_of(fill.begin(), fill.end(), digit) ? fill : std::u16string();
    if (!std::all_of(fill.begin(), fill.end(), [](char16_t c) { return is_letter(c); }))
        return {};
    // A word of letters is filled only into a word the lexicon knows, the marks around it aside.
    std::u16string word = before + fill + after;
    size_t a = 0, b = word.size();
    while (a < b && mark(word[a]))
        ++a;
    while (b > a && mark(word[b - 1]))
        --b;
    return known(word.substr(a, b - a)) ? fill : std::u16string();
}

std::vector<std::u16string> reader_words_for(const std::vector<std::u16string>& classic, const std::u16string& reading)
{
    constexpr size_t MOST_FILLED = 2; // as reader_fill_for_reject
    std::vector<std::u16string> read = split_words(reading);
    if (read.size() == classic.size())
        return read;
    const char16_t reject = char16_t(DEC_REJECT);
    std::u16string joined;
    for (const std::u16string& t : classic)
        joined += t;
    const std::u16string reader = without_spaces(reading);
    const size_t at = joined.find(reject);
    if (at == std::u16string::npos || joined.find(reject, at + 1) != std::u16string::npos)
        return {};
    const size_t after = joined.size() - at - 1;
    if (reader.size() <= at + after || reader.size() - at - after > MOST_FILLED
        || reader.compare(0, at, joined, 0, at) != 0
        || reader.compare(reader.size() - after, after, joined, at + 1, after) != 0)
        return {};
    const std::u16string fill = reader.substr(at, reader.size() - at - after);
    std::vector<std::u16string> out;
    for (const std::u16string& t : classic) {
        std::u16string f = t;
        const size_t m = f.find(reject);
        if (m != std::u16string::npos)
            f.replace(m, 1, fill);
        out.push_back(f);
    }
    return out;
}

bool quotes_between_letters(const std::u16string& t)
{
    const auto first = std::find_if(t.begin(), t.end(), is_letter);
    if (first == t.end())
        return false;
    const auto last = std::find_if(t.rbegin(), t.rend(), is_letter).base();
    const auto quote = [](char16_t c) { return c == u'\'' || c == u'"' || c == u'`' || (c >= 0x2018 && c <= 0x201F); };
    return std::count_if(first, last, quote) >= 2;
}

bool small_between_capitals(const std::u16string& t)
{
    // The letters alone: an apostrophe the mark's piece was read as ("PRA'iFIX") does not part them.
    std::u16string letters;
    for (char16_t c : t)
        if (is_letter(c))
            letters.push_back(c);
        else if (c != u'\'' && c != u'\u2019')
            letters.push_back(u' ');
    for (size_t k = 1; k + 1 < letters.size(); ++k)
        if (is_capital(letters[k - 1]) && is_letter(letters[k]) && !is_capital(letters[k]) && is_capital(letters[k + 1]))
            return true;
    return false;
}

bool capital_between_small(const std::u16string& t)
{
    std::u16string letters;
    for (char16_t c : t)
        letters.push_back(is_letter(c) ? c : u' ');
    const auto small = [](char16_t c) { return is_letter(c) && !is_capital(c); };
    for (size_t k = 1; k < letters.size(); ++k) {
        if (!small(letters[k - 1]) || !is_capital(letters[k]))
            continue;
        size_t m = k;
        while (m < letters.size() && is_capital(letters[m]))
            ++m;
        if (m - k <= CAPITALS_IN_SMALL && m < letters.size() && small(letters[m]))
            return true;
        // One capital closing a word of small letters ("specialfaU"): two joined small letters
        // at its end. A run of capitals (GnuPG) or a unit's one small letter (kW) is its own.
        if (m == k + 1 && (m == letters.size() || letters[m] == u' ') && k >= 2 && small(letters[k - 2]))
            return true;
    }
    return false;
}

bool has_latin_diacritic(const std::u16string& t)
{
    return std::any_of(t.begin(), t.end(), [](char16_t c) { return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7; });
}

namespace
{

// The marks Latin alphabets put on a bare vowel: acute, grave, circumflex, tilde; and the tonos
// on a Greek small vowel (print sets Greek capitals without it).
struct AccentedForms {
    char16_t bare;
    std::u16string_view forms;
};

constexpr std::array<AccentedForms, 17> kAccentedForms = { {
    { u'a', u"\u00E1\u00E0\u00E2\u00E3" },
    { u'e', u"\u00E9\u00E8\u00EA" },
    { u'i', u"\u00ED\u00EC\u00EE" },
    { u'o', u"\u00F3\u00F2\u00F4\u00F5" },
    { u'u', u"\u00FA\u00F9\u00FB" },
    { u'A', u"\u00C1\u00C0\u00C2\u00C3" },
    { u'E', u"\u00C9\u00C8\u00CA" },
    { u'I', u"\u00CD\u00CC\u00CE" },
    { u'O', u"\u00D3\u00D2\u00D4\u00D5" },
    { u'U', u"\u00DA\u00D9\u00DB" },
    { u'\u03B1', u"\u03AC" },
    { u'\u03B5', u"\u03AD" },
    { u'\u03B7', u"\u03AE" },
    { u'\u03B9', u"\u03AF" },
    { u'\u03BF', u"\u03CC" },
    { u'\u03C5', u"\u03CD" },
    { u'\u03C9', u"\u03CE" },
} };

// A Greek small vowel with a tonos (ά έ ή ί ό ύ ώ, ΐ ΰ with a diaeresis).
bool is_greek_toned_vowel(char16_t c)
{
    return c == u'\u0390' || (c >= u'\u03AC' && c <= u'\u03AF') || c == u'\u03B0' || (c >= u'\u03CC' && c <= u'\u03CE');
}

} // namespace

bool has_accented_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    if (!lexicon)
        return false;
    std::u16string w = letters_between_marks(word);
    if (w.size() < 3)
        return false;
    // A Greek word bears one tonos: one that has it lost none (the lexicon's second tonos of an
    // enclitic's word, "περίπτωσή μου", is no other reading).
    const bool toned = std::any_of(w.begin(), w.end(), is_greek_toned_vowel);
    for (size_t k = 0; k < w.size(); ++k) {
        const char16_t bare = w[k];
        for (const AccentedForms& f : kAccentedForms) {
            if (f.bare != bare || (toned && common::alphabet_of(bare) == common::GREEK_ALPHABET))
                continue;
            for (char16_t form : f.forms) {
                w[k] = form;
                if (in_lexicon(error, lexicon, w))
                    return true;
            }
        }
        w[k] = bare;
    }
    return false;
}

bool period_before_small_letter(const std::u16string& word, const std::u16string& next)
{
    if (word.size() < 3 || word.back() != u'.' || next.empty())
        return false;
    const char16_t last = word[word.size() - 2];
    if (!is_letter(last))
        return false; // "...", "1." and "(a)." end otherwise
    const char16_t first = bare_letter(next.front());
    return first >= u'a' && first <= u'z';
}

bool has_comma_split_twin(
    const VekError* error, const void* lexicon, const std::u16string& word, const std::u16string& next)
{
    constexpr size_t MIN_JOINED = 4; // "a, b" and the like join into no telling word
    // The piece read as a comma, or as an apostrophe where it stands high ("Standard' eingabe)").
    const bool piece = word.size() >= 2 && (word.back() == u',' || word.back() == u'\'' || word.back() == 0x2019);
    if (!lexicon || !piece || !is_letter(word[word.size() - 2]) || next.empty() || !is_letter(next.front()))
        return false;
    const std::u16string head = letters_between_marks(word);
    // A stroke alone after the comma is the word's last l read as a capital I ("ta, I" for "tal"):
    // one stroke in most faces, which the classic shapes tell apart by its height alone.
    if (next == u"I")
        return head.size() >= 2 && in_lexicon(error, lexicon, head + u'l');
    const std::u16string tail = letters_between_marks(next);
    if (!begins_with_small(next) || head.empty() || tail.empty() || head.size() + tail.size() < MIN_JOINED)
        return false;
    return in_lexicon(error, lexicon, head + tail);
}

namespace
{

// The letters a stroke standing alone may be, the digit 1 aside.
constexpr std::array<char16_t, 2> kStrokeLetters = { u'l', u'I' };

// Two letters whose ink touches, as the classic engine reads them: the stem of an i joined to a
// t's bar reads r (its dot left apart), an r's arm joined to an n reads m, a c's top joined to an
// l's stem reads d. First the reading, then the letters.
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 3> kTouchingPairs = {{
    {u"rt", u"it"}, {u"m", u"rn"}, {u"d", u"cl"},
}};
// And the other way, an m whose arches a gap of the print parts read rn: a doubt alone, as the
// lexicon tells it; the reader's m for the classic rn is judged as any letter ("modem", "modern").
constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 1> kPartedLetters = {{
    {u"rn", u"m"},
}};

} // namespace

bool has_touching_pair_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    if (!lexicon)
        return false;
    for (const auto& [i, j] : letter_runs(word)) {
        const std::u16string w = word.substr(i, j - i);
        if (w.size() < 3 || in_lexicon(error, lexicon, w))
            continue;
        const auto mends = [&](std::u16string_view read, std::u16string_view letters) {
            for (size_t k = w.find(read); k != std::u16string::npos; k = w.find(read, k + 1))
                if (known_or_compound(error, lexicon, w.substr(0, k) + std::u16string(letters) + w.substr(k + read.size())))
                    return true;
            return false;
        };
        for (const auto& [read, letters] : kTouchingPairs)
            if (mends(read, letters))
                return true;
        for (const auto& [read, letters] : kPartedLetters)
            if (mends(read, letters))
                return true;
    }
    return false;
}

bool reads_touching_pairs_whole(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string c = without_spaces(classic), r = without_spaces(recurrent);
    // The (classic, recurrent) positions from which no alignment reaches both ends, found with a
    // pair already mended (from there, with none mended, none reaches them either).
    std::vector<bool> dead((c.size() + 1) * (r.size() + 1), false);
    const std::function<bool(size_t, size_t, bool)> walk = [&](size_t i, size_t j, bool mended) -> bool {
        if (i == c.size() && j == r.size())
            return mended;
        if (dead[i * (r.size() + 1) + j])
            return false;
        if (i < c.size() && j < r.size() && c[i] == r[j] && walk(i + 1, j + 1, mended))
            return true;
        for (const auto& [read, letters] : kTouchingPairs)
            if (c.compare(i, read.size(), read) == 0 && r.compare(j, letters.size(), letters) == 0
                && walk(i + read.size(), j + letters.size(), true))
                return true;
        if (mended)
            dead[i * (r.size() + 1) + j] = true;
        return false;
    };
    return walk(0, 0, false);
}

namespace
{

// A word's letters with the marks that stand between two of its letters taken out, and where the
// marks stood in the letters left.
struct MarkCuts {
    std::u16string joined;
    std::vector<size_t> cuts;
    size_t shortest = 0, longest = 0; // of the pieces between the cuts and the word's ends
    bool capitals = false;            // a cut between two capitals
};

// The cuts of `w` at each `mark` between two letters of one case (none where another mark stands
// among the letters: "a.b-c" is no one word).
MarkCuts cuts_at_inner_marks(const std::u16string& w, char16_t mark)
{
    const auto small = [](char16_t c) { return bare_letter(c) >= u'a' && bare_letter(c) <= u'z'; };
    MarkCuts m;
    size_t piece = 0;
    m.shortest = w.size();
    for (size_t k = 0; k < w.size(); ++k) {
        const bool cut = w[k] == mark && k > 0 && k + 1 < w.size()
            && ((small(w[k - 1]) && small(w[k + 1])) || (is_capital(w[k - 1]) && is_capital(w[k + 1])));
        if (!cut && !is_letter(w[k]))
            return MarkCuts();
        if (!cut) {
            m.joined += w[k];
            ++piece;
            continue;
        }
        m.capitals = m.capitals || is_capital(w[k - 1]);
        m.cuts.push_back(m.joined.size());
        m.shortest = std::min(m.shortest, piece);
        m.longest = std::max(m.longest, piece);
        piece = 0;
    }
    m.shortest = std::min(m.shortest, piece);
    m.longest = std::max(m.longest, piece);
    return m;
}

} // namespace

bool has_period_split_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    // In capitals, an abbreviation's pieces are short ("TH.E", "U.S.A"); in small letters one of
    // them is two letters long at least ("e.g").
    constexpr size_t CAPITAL_PIECE = 3;
    if (!lexicon)
        return false;
    // The word without the marks around it, as the lexicon holds words.
    const std::u16string w = trimmed_of_marks(word);
    const MarkCuts m = cuts_at_inner_marks(w, u'.');
    if (m.cuts.empty() || m.longest < 2 || (m.capitals && m.shortest < CAPITAL_PIECE))
        return false;
    return !in_lexicon(error, lexicon, w) && known_or_compound(error, lexicon, m.joined, m.cuts);
}

bool has_hyphen_split_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    constexpr size_t MIN_PIECE = 2; // "e-mail" is written so as often as not
    if (!lexicon)
        return false;
    const std::u16string w = trimmed_of_marks(word);
    const MarkCuts m = cuts_at_inner_marks(w, u'-');
    if (m.cuts.size() != 1 || m.shortest < MIN_PIECE || in_lexicon(error, lexicon, w))
        return false;
    // A compound of two words keeps its hyphen, whether the lexicon knows it joined or not.
    const std::u16string head = m.joined.substr(0, m.cuts[0]), tail = m.joined.substr(m.cuts[0]);
    return !(in_lexicon(error, lexicon, head) && in_lexicon(error, lexicon, tail)) && known_or_compound(error, lexicon, m.joined, m.cuts);
}

bool has_exclamation_split_twin(
    const VekError* error, const void* lexicon, const std::u16string& word, const std::u16string& next)
{
    constexpr size_t MIN_PIECE = 2; // letters on each side of the stroke
    if (!lexicon || word.size() < MIN_PIECE + 1 || word.back() != u'!')
        return false;
    const std::u16string head = word.substr(0, word.size() - 1);
    const auto [a, b] = span_between_marks(next);
    const std::u16string tail = a == 0 ? next.substr(0, b) : std::u16string();
    const auto letters = [](const std::u16string& w) { return std::all_of(w.begin(), w.end(), is_letter); };
    if (tail.size() < MIN_PIECE || !letters(head) || !letters(tail))
        return false;
    // The stroke is of the case of the letters around it: an I between capitals, an l or an i
    // between small letters.
    const bool capitals = is_capital(head.back()) && is_capital(tail.front());
    if (!capitals && (is_capital(head.back()) || is_capital(tail.front())))
        return false;
    for (char16_t stroke : capitals ? std::u16string(u"I") : std::u16string(u"li"))
        if (known_or_compound(error, lexicon, head + stroke + tail))
            return true;
    return false;
}

bool has_split_letter_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    // Each run of letters on its own ("cl,accécler": "accécler").
    for (const auto& [i, j] : letter_runs(word)) {
        const std::u16string w = word.substr(i, j - i);
        if (w.size() < 3 || !lexicon)
            continue;
        for (std::u16string_view pieces : kSplitD) {
            const size_t at = w.find(pieces);
            if (at == std::u16string::npos)
                continue;
            if (!in_lexicon(error, lexicon, w))
                return true;
            for (size_t k = at; k != std::u16string::npos; k = w.find(pieces, k + 1)) {
                const std::u16string twin = w.substr(0, k) + u'd' + w.substr(k + 2);
                if (in_lexicon(error, lexicon, twin))
                    return true;
            }
        }
    }
    return false;
}

namespace
{

// Whether the lexicon knows `w` with one of its letters changed into that letter's twin of `pairs`.
template <size_t N>
bool has_one_letter_twin(const VekError* error, const void* lexicon, std::u16string w,
                         const std::array<std::pair<char16_t, char16_t>, N>& pairs)
{
    for (size_t k = 0; k < w.size(); ++k) {
        const char16_t read = w[k];
        for (auto [x, y] : pairs) {
            if (read != x && read != y)
                continue;
            w[k] = read == x ? y : x;
            const bool twin = in_lexicon(error, lexicon, w);
            w[k] = read;
            if (twin)
                return true;
        }
    }
    return false;
}

} // namespace

bool has_swapped_accent_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    if (!lexicon)
        return false;
    std::u16string w = letters_between_marks(word);
    return w.size() >= 2 && has_one_letter_twin(error, lexicon, w, kSwapped);
}

namespace
{

// Small letters the classic shapes take for each other in a face they never saw: an e whose
// bar is thin reads c (and a c beside a speck e), an l whose foot serif is cut from its stem
// reads i.
constexpr std::array<std::pair<char16_t, char16_t>, 2> kLookalikeLetters = {{
    {u'c', u'e'}, {u'l', u'i'},
}};

// A vowel of the Latin alphabet, bare or marked.
bool is_vowel(char16_t c)
{
    return std::u16string_view(u"aeiouyAEIOUY").find(bare_letter(c)) != std::u16string_view::npos;
}

} // namespace

bool has_lookalike_letter_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    if (!lexicon)
        return false;
    for (const auto& [i, j] : letter_runs(word)) {
        const std::u16string w = word.substr(i, j - i);
        if (w.size() < 2)
            continue;
        // A known run without a vowel is one of the abbreviations the lexicons admit ("ct", "cc"),
        // which print writes more seldom than a word with a vowel the look-alike gives ("et", "ce").
        const bool unknown = !in_lexicon(error, lexicon, w);
        if (!unknown && std::any_of(w.begin(), w.end(), is_vowel))
            continue;
        if (has_one_letter_twin(error, lexicon, w, kLookalikeLetters))
            return true;
    }
    return false;
}

namespace
{

// The look-alikes of has_known_lookalike_twin.
constexpr std::array<std::pair<char16_t, char16_t>, 7> kKnownTwins = {{
    {u'c', u'e'}, {u'l', u'i'}, {u'h', u'b'}, {u'a', u'o'}, {u'f', u't'}, {u'f', u'r'}, {u'f', u's'},
}};

} // namespace

bool has_known_lookalike_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    if (!lexicon)
        return false;
    const std::u16string w = letters_between_marks(word);
    return w.size() >= 2 && in_lexicon(error, lexicon, w) && has_one_letter_twin(error, lexicon, w, kKnownTwins);
}

namespace
{

// The one letter of the word at [at, at + length) of `classic` that `reading` reads otherwise, all
// else read alike but for spaces, where `twins` takes the two letters (the classic one, the one
// read, its place in the word) for twins and `known` knows the word so spelled.
std::optional<std::pair<size_t, char16_t>> twin_letter_read(const std::u16string& classic, size_t at, size_t length,
    const std::u16string& reading, const std::function<bool(const std::u16string&)>& known,
    const std::function<bool(char16_t, char16_t, size_t)>& twins)
{
    if (at + length > classic.size())
        return std::nullopt;
    // Each text without its spaces, with the places of the classic one's characters.
    std::u16string a, b;
    std::vector<size_t> places;
    for (size_t k = 0; k < classic.size(); ++k)
        if (classic[k] != u' ')
            a += classic[k], places.push_back(k);
    for (char16_t c : reading)
        if (c != u' ')
            b += c;
    if (a.size() != b.size())
        return std::nullopt;
    std::optional<size_t> changed;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k] != b[k]) {
            if (changed)
                return std::nullopt;
            changed = k;
        }
    if (!changed || places[*changed] < at || places[*changed] >= at + length)
        return std::nullopt;
    const char16_t read = b[*changed];
    const size_t place = places[*changed] - at;
    if (!twins(a[*changed], read, place))
        return std::nullopt;
    std::u16string word = classic.substr(at, length);
    word[place] = read;
    const std::u16string letters = letters_between_marks(word);
    if (letters.empty() || !known(letters))
        return std::nullopt;
    return std::make_pair(place, read);
}

} // namespace

std::optional<std::pair<size_t, char16_t>> lookalike_twin_read(const std::u16string& classic, size_t at,
    size_t length, const std::u16string& reading, const std::function<bool(const std::u16string&)>& known)
{
    return twin_letter_read(classic, at, length, reading, known, [](char16_t was, char16_t read, size_t) {
        return std::any_of(kKnownTwins.begin(), kKnownTwins.end(), [&](const std::pair<char16_t, char16_t>& p) {
            return (p.first == was && p.second == read) || (p.first == read && p.second == was);
        });
    });
}

std::optional<std::pair<size_t, char16_t>> small_capital_read(const std::u16string& classic, size_t at,
    size_t length, const std::u16string& reading, const std::function<bool(const std::u16string&)>& known)
{
    const std::u16string word = classic.substr(0, std::min(classic.size(), at + length)).substr(std::min(at, classic.size()));
    const size_t first = std::find_if(word.begin(), word.end(), is_letter) - word.begin();
    return twin_letter_read(classic, at, length, reading, known, [&](char16_t was, char16_t read, size_t place) {
        return place == first && small_of_capital(was) == read && read != 0;
    });
}

bool has_h_read_as_b_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    // Fewer letters tell no word: an option's letter, an abbreviation ("b" beside "h").
    constexpr size_t MIN_LETTERS = 3;
    if (!lexicon)
        return false;
    for (const auto& [i, j] : letter_runs(word)) {
        std::u16string w = word.substr(i, j - i);
        if (w.size() < MIN_LETTERS || in_lexicon(error, lexicon, w))
            continue;
        int twins = 0;
        for (size_t k = 0; k < w.size(); ++k) {
            if (w[k] != u'b')
                continue;
            w[k] = u'h';
            twins += in_lexicon(error, lexicon, w);
            w[k] = u'b';
        }
        if (twins == 1)
            return true;
    }
    return false;
}

bool has_number_stroke_twin(const VekError* error, const void* lexicon, const std::u16string& word)
{
    constexpr size_t MIN_CAPITALS = 2;
    if (!lexicon)
        return false;
    const std::u16string letters = letters_between_marks(word);
    if (letters.size() < MIN_CAPITALS + 1 || (letters.back() != u'I' && letters.back() != u'l'))
        return false;
    const std::u16string stem = letters.substr(0, letters.size() - 1);
    return std::all_of(stem.begin(), stem.end(), is_capital) && !lexicon_knows(error, lexicon, letters)
        && lexicon_knows(error, lexicon, stem);
}

bool has_guillemet_lookalike(const std::u16string& word)
{
    size_t b = word.size();
    while (b > 0 && std::u16string_view(u".,;:!?").find(word[b - 1]) != std::u16string_view::npos)
        --b;
    const std::u16string_view core(word.data(), b);
    return core.substr(0, 2) == u"<<" || core.substr(0, 2) == u">>" ||
           (core.size() >= 2 && (core.substr(core.size() - 2) == u">>" || core.substr(core.size() - 2) == u"<<"));
}

bool opens_with_point_after_figure(const std::u16string& previous, const std::u16string& word)
{
    const auto figure = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    return word.size() >= 2 && (word[0] == u'.' || word[0] == u',') && (is_letter(word[1]) || figure(word[1]))
        && !previous.empty() && figure(previous.back());
}

bool opens_with_stray_mark(const std::u16string& word)
{
    const auto first = std::find_if(word.begin(), word.end(), is_letter);
    if (first == word.begin() || first == word.end())
        return false;
    // "1,5kg", "3:a" set the mark inside a number.
    if (std::any_of(word.begin(), first, [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return false;
    return std::any_of(word.begin(), first, is_closing_mark);
}

bool closes_with_stray_mark(const std::u16string& word)
{
    constexpr size_t LETTERS_AT_LEAST = 2;
    if (word.size() < LETTERS_AT_LEAST + 1)
        return false;
    // An apostrophe closes a plural's possessive ("users'") as often as it is a speck.
    if (word.back() != u'/')
        return false;
    // Letters alone before it: a path ("/usr/", "a/b/") closes so on purpose.
    return std::all_of(word.begin(), word.end() - 1, is_letter);
}

bool closes_with_apostrophe(const std::u16string& word)
{
    constexpr size_t LETTERS_AT_LEAST = 2;
    return word.size() >= LETTERS_AT_LEAST + 1 && (word.back() == u'\'' || word.back() == u'\u2019')
        && std::all_of(word.begin(), word.end() - 1, is_letter);
}

bool breaks_unknown_word(const VekError* error, const void* lexicon, const std::u16string& head, const std::u16string& tail)
{
    if (!lexicon || !ends_broken_at_line_end(head))
        return false;
    const std::u16string front = letters_between_marks(head.substr(0, head.size() - 1));
    const auto [a, b] = span_between_marks(tail);
    if (front.empty() || a != 0 || b == a)
        return false;
    const std::u16string back = tail.substr(0, b);
    // A tail with a capital is a compound's own part after its hyphen ("Benutzer-" "ID").
    if (!std::all_of(back.begin(), back.end(), [](char16_t c) { return is_letter(c) && !is_capital(c); })
        || (back.front() >= 0x400 && back.front() <= 0x42F))
        return false;
    return !known_or_joined_compound(error, lexicon, front + back);
}

bool hyphen_before_long_word(const std::u16string& word, const std::u16string& nextOnLine)
{
    constexpr size_t LETTERS_AT_LEAST = 2;
    // A suspended compound's hyphen comes before a conjunction ("Haupt- und", "hoofd- en",
    // "tillgångs- och"), none of them this long.
    constexpr size_t LONG_WORD = 5;
    if (word.size() < LETTERS_AT_LEAST + 1 || word.back() != u'-'
        || !std::all_of(word.begin(), word.end() - 1, is_letter))
        return false;
    return nextOnLine.size() >= LONG_WORD && std::all_of(nextOnLine.begin(), nextOnLine.begin() + LONG_WORD, is_letter);
}

char16_t small_of_capital(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        || (c >= 0x410 && c <= 0x42F))
        return char16_t(c + 0x20);
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 0x50);
    return 0;
}

bool capital_inside_sentence(
    const VekError* error, const void* lexicon, const std::u16string& previous, const std::u16string& word)
{
    constexpr size_t LETTERS_AT_LEAST = 3;
    // The small letters of the Latin, Greek and Cyrillic alphabets and their capitals, 0 for none.
    const auto is_small = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) || (c >= 0x3AC && c <= 0x3CE)
            || (c >= 0x430 && c <= 0x45F);
    };
    const auto small_of = small_of_capital;
    // The languages that set their nouns, and any word made one, with a capital.
    static constexpr std::array<int, 3> NOUNS_CAPITALISED = { common::GERMAN, common::SWISS_GERMAN, common::LUXEMB };
    if (!lexicon || previous.empty() || !is_small(previous.back()))
        return false;
    const int language = vek_lex_master_language(static_cast<const stt_lexenv*>(lexicon));
    if (std::find(NOUNS_CAPITALISED.begin(), NOUNS_CAPITALISED.end(), language) != NOUNS_CAPITALISED.end())
        return false;
    const std::u16string core = trimmed_of_marks(word);
    if (core.size() < LETTERS_AT_LEAST || !small_of(core.front())
        || !std::all_of(core.begin() + 1, core.end(), is_small))
        return false;
    // The lexicons' rules take any word capitalised for its small one, and they hold names and
    // nouns with their capital: only a word they hold small alone ("might Just be", "заданного
    // Целого") is a capital the sentence would not set there.
    return !in_lexicon_as_spelled(error, lexicon, core) && in_lexicon(error, lexicon, small_of(core.front()) + core.substr(1));
}

bool is_bracket_run(const std::u16string& word)
{
    return word.size() >= 2
        && std::all_of(word.begin(), word.end(), [](char16_t c) { return c == u'[' || c == u']'; });
}

bool holds_square_bracket_by_letters(const std::u16string& word)
{
    const auto square = [](char16_t c) { return c == u'[' || c == u']' || c == u'{' || c == u'}'; };
    // Letters wholly in one pair ("[x]") are a box's or a key's label, set square on purpose.
    const bool enclosed = word.size() >= 3 && word.front() == u'[' && word.back() == u']'
        && std::all_of(word.begin() + 1, word.end() - 1, is_letter);
    return !enclosed && std::any_of(word.begin(), word.end(), square)
        && std::any_of(word.begin(), word.end(), is_letter);
}

bool is_stem_run(const std::u16string& word)
{
    constexpr long STEMS = 3;
    return std::count(word.begin(), word.end(), u'1') >= STEMS
        && std::all_of(word.begin(), word.end(), [](char16_t c) { return c == u'1' || c == u'\'' || c == u'|'; });
}


bool has_tilde_for_hyphen(const std::u16string& word)
{
    constexpr std::u16string_view QUOTES = u"\"'\u00AB\u00BB\u201C\u201D\u201E\u2018\u2019";
    for (size_t k = 0; k < word.size(); ++k) {
        if (word[k] != TILDE)
            continue;
        const bool afterLetter = k > 0 && is_letter(word[k - 1]);
        const bool quoted = k > 0 && k + 1 < word.size() && QUOTES.find(word[k - 1]) != std::u16string_view::npos
            && QUOTES.find(word[k + 1]) != std::u16string_view::npos;
        if (afterLetter || quoted)
            return true;
    }
    return false;
}



bool reads_classic_unknowns(const std::u16string& classic, const RnnReading& reading, double least)
{
    // A reject is one blob, of letters run together in a heavy print: up to this many characters.
    constexpr size_t READ_FOR_A_REJECT = 6;
    enum class Place { Kept, Hyphen, Any };
    // The classic text spaces aside, and what the reader may read in each of its places.
    std::u16string c;
    std::vector<Place> places;
    for (const std::u16string& w : split_words(classic)) {
        const bool tildes = has_tilde_for_hyphen(w);
        for (char16_t ch : w) {
            c += ch;
            places.push_back(ch == char16_t(DEC_REJECT) ? Place::Any
                    : tildes && ch == TILDE             ? Place::Hyphen
                                                        : Place::Kept);
        }
    }
    // The reader's characters, spaces aside.
    std::u16string r;
    std::vector<double> probas;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& ch : w.chars)
            for (char16_t unit : ch.text)
                if (unit != u' ')
                    r += unit, probas.push_back(ch.proba);
    // Which (classic place, reader character) pairs are reached from the start, with or without a
    // place read otherwise: -1 not reached, 0 read as the classic text, 1 with a place mended.
    const size_t n = c.size(), m = r.size();
    std::vector<int> reached((n + 1) * (m + 1), -1);
    const auto at = [&](size_t i, size_t j) -> int& { return reached[i * (m + 1) + j]; };
    at(0, 0) = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j <= m; ++j) {
            const int s = at(i, j);
            if (s < 0 || j == m)
                continue;
            if (r[j] == c[i]) {
                at(i + 1, j + 1) = std::max(at(i + 1, j + 1), s);
            } else if (places[i] == Place::Hyphen && r[j] == u'-' && probas[j] >= least) {
                at(i + 1, j + 1) = 1;
            } else if (places[i] == Place::Any) {
                for (size_t k = j; k < m && k - j < READ_FOR_A_REJECT && probas[k] >= least; ++k)
                    at(i + 1, k + 1) = 1;
            }
        }
    return at(n, m) == 1;
}

size_t letter_flag_read_as_apostrophe(
    const std::vector<std::u16string>& blobs, const std::function<bool(const std::u16string&)>& known)
{
    constexpr std::u16string_view CLOSING_MARKS = u".,;:!?)]";
    size_t last = blobs.size();
    while (last > 0 && blobs[last - 1].size() == 1 && CLOSING_MARKS.find(blobs[last - 1][0]) != std::u16string_view::npos)
        --last;
    if (last == 0 || blobs[last - 1] != u"r'")
        return std::u16string::npos;
    std::u16string letters;
    for (size_t k = 0; k + 1 < last; ++k)
        letters += blobs[k];
    letters += u'r';
    if (!std::all_of(letters.begin(), letters.end(), is_letter) || !known(letters))
        return std::u16string::npos;
    return last - 1;
}

char16_t unread_letter_fill(const std::u16string& word, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t MIN_LETTERS = 3; // read ones: fewer leave the lexicon too many words to fit
    constexpr std::u16string_view SMALL = u"abcdefghijklmnopqrstuvwxyz\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6"
                                          u"\u00E7\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED\u00EE\u00EF\u00F1\u00F2"
                                          u"\u00F3\u00F4\u00F5\u00F6\u00F8\u00F9\u00FA\u00FB\u00FC\u00FD\u00FF\u0153\u00DF";
    constexpr std::u16string_view CAPITAL = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C6"
                                            u"\u00C7\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE\u00CF\u00D1\u00D2"
                                            u"\u00D3\u00D4\u00D5\u00D6\u00D8\u00D9\u00DA\u00DB\u00DC\u00DD\u0152";
    // A sentence's marks and quotes may stand around the word; a bracket or a bar there is as
    // often a letter misread, whose word no letter for the mark mends.
    constexpr std::u16string_view OPENING = u"(\"'\u00AB\u201C\u201E\u2018";
    constexpr std::u16string_view CLOSING = u").,;:!?\"'\u00BB\u201D\u2019";
    const char16_t reject = char16_t(DEC_REJECT);
    const auto inWord = [&](char16_t c) { return c == reject || is_letter(c); };
    size_t a = 0, b = word.size();
    while (a < b && !inWord(word[a]) && OPENING.find(word[a]) != std::u16string_view::npos)
        ++a;
    while (b > a && !inWord(word[b - 1]) && CLOSING.find(word[b - 1]) != std::u16string_view::npos)
        --b;
    const std::u16string core = word.substr(a, b - a);
    if (std::count(core.begin(), core.end(), reject) != 1 || !std::all_of(core.begin(), core.end(), inWord)
        || core.size() < MIN_LETTERS + 1)
        return 0;
    const size_t at = core.find(reject);
    bool capitals = true, small = true;
    for (size_t k = 0; k < core.size(); ++k) {
        if (k == at)
            continue;
        const bool capital = SMALL.find(core[k]) == std::u16string_view::npos && CAPITAL.find(core[k]) != std::u16string_view::npos;
        const bool lower = SMALL.find(core[k]) != std::u16string_view::npos;
        if (!capital && !lower)
            return 0; // a letter of another alphabet: the candidates are Latin
        capitals = capitals && capital;
        // A word of small letters may open with a capital.
        small = small && (lower || (k == 0 && capital));
    }
    std::u16string candidates;
    if (capitals)
        candidates = CAPITAL;
    else if (small)
        candidates = std::u16string(SMALL) + (at == 0 ? std::u16string(CAPITAL) : std::u16string());
    char16_t found = 0;
    std::u16string trial = core;
    for (char16_t c : candidates) {
        trial[at] = c;
        if (!known(trial))
            continue;
        // Opening a word, a letter fits in both cases as often as not: the small one is read.
        if (found != 0 && !(at == 0 && CAPITAL.find(c) == SMALL.find(found) && CAPITAL.find(c) != std::u16string_view::npos))
            return 0;
        if (found == 0)
            found = c;
    }
    return found;
}

namespace
{

// "[0, 1)" and "(a, b]" are half-open intervals, set with a bracket of each kind on purpose: two
// items, a comma between them and nothing else.
bool is_interval(const std::u16string& marks, size_t open, size_t close)
{
    const std::u16string_view inside(marks.data() + open + 1, close - open - 1);
    const size_t comma = inside.find(u',');
    if (comma == std::u16string_view::npos || inside.find(u',', comma + 1) != std::u16string_view::npos)
        return false;
    const auto item = [](std::u16string_view v) {
        while (!v.empty() && v.front() == u' ')
            v.remove_prefix(1);
        while (!v.empty() && v.back() == u' ')
            v.remove_suffix(1);
        return !v.empty() && v.find(u' ') == std::u16string_view::npos;
    };
    return item(inside.substr(0, comma)) && item(inside.substr(comma + 1));
}

} // namespace

std::vector<std::pair<size_t, char16_t>> mismatched_bracket_mends(const std::u16string& marks)
{
    // Open brackets deeper than this are no text's: the rest are left as read.
    constexpr size_t DEEPEST = 8;
    std::vector<std::pair<size_t, char16_t>> mends;
    std::vector<size_t> open;
    for (size_t k = 0; k < marks.size(); ++k) {
        const char16_t c = marks[k];
        if (c == u'(' || c == u'[' || c == u'{') {
            if (open.size() < DEEPEST)
                open.push_back(k);
        } else if ((c == u')' || c == u']' || c == u'}') && !open.empty()) {
            const size_t o = open.back();
            open.pop_back();
            if (is_interval(marks, o, k))
                continue;
            // A brace read for a round bracket's curve on a fax or a broken face ("{по ...)").
            if ((marks[o] == u'[' || marks[o] == u'{') && c == u')')
                mends.emplace_back(o, u'(');
            else if (marks[o] == u'(' && (c == u']' || c == u'}'))
                mends.emplace_back(k, u')');
        }
    }
    return mends;
}

std::vector<std::pair<size_t, char16_t>> straight_double_quote_mends(
    const std::u16string& marks, char16_t opening, char16_t closing)
{
    std::vector<std::pair<size_t, char16_t>> mends;
    size_t opened = 0, printed = 0, straight = 0;
    for (const char16_t c : marks)
        opened += c == opening, printed += c == opening || c == closing, straight += c == u'"';
    // A page set in straight marks, or one whose few curly ones are misreadings of them (or
    // another print's, no quotation opened as the language opens it), keeps them.
    if (straight == 0 || opened == 0 || printed < straight)
        return mends;
    const auto blank = [&](size_t k) { return k >= marks.size() || marks[k] == u' ' || marks[k] == u'\n'; };
    bool open = false;
    for (size_t k = 0; k < marks.size(); ++k) {
        const char16_t c = marks[k];
        if (c == opening && opening != closing)
            open = true;
        else if (c == closing)
            open = false;
        if (c != u'"')
            continue;
        const bool afterInk = k > 0 && !blank(k - 1);
        const bool beforeWord = !blank(k + 1) && std::u16string_view(u".,;:!?)]").find(marks[k + 1]) == std::u16string_view::npos;
        // Its place tells a mark after a word's ink from one before it; a mark alone between
        // spaces (or before a comma) closes what is open.
        const bool closes = afterInk || (!beforeWord && open);
        mends.emplace_back(k, closes ? closing : opening);
        open = !closes && opening != closing;
    }
    return mends;
}

size_t hyphen_of_range(const std::u16string& word, int dashWidth, int figureHeight)
{
    // An en dash is over half the figures' height long, a proportional face's hyphen under that.
    constexpr double EN_DASH_OF_FIGURE = 0.55;
    const auto figure = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    size_t a = 0, b = word.size();
    while (a < b && std::u16string_view(u"([").find(word[a]) != std::u16string_view::npos)
        ++a;
    while (b > a && std::u16string_view(u")].,;:").find(word[b - 1]) != std::u16string_view::npos)
        --b;
    const size_t dash = word.find(u'-', a);
    if (dash == std::u16string::npos || dash >= b || figureHeight <= 0
        || double(dashWidth) < EN_DASH_OF_FIGURE * double(figureHeight))
        return std::u16string::npos;
    const std::u16string_view from(word.data() + a, dash - a), to(word.data() + dash + 1, b - dash - 1);
    const auto number = [&](std::u16string_view n) {
        return !n.empty() && n.size() <= 4 && n.front() != u'0' && std::all_of(n.begin(), n.end(), figure);
    };
    if (!number(from) || !number(to) || to.size() < from.size() || to.size() > from.size() + 1)
        return std::u16string::npos;
    const auto value = [](std::u16string_view n) {
        int v = 0;
        for (char16_t c : n)
            v = v * 10 + (c - u'0');
        return v;
    };
    return value(to) > value(from) ? dash : std::u16string::npos;
}


bool is_lone_stroke(const std::u16string& word)
{
    size_t a = 0, b = word.size();
    while (a < b && std::u16string_view(u"\"'(\u201C\u2018\u00AB").find(word[a]) != std::u16string_view::npos)
        ++a;
    while (b > a && std::u16string_view(u".,;:!?)\"'\u201D\u2019\u00BB").find(word[b - 1]) != std::u16string_view::npos)
        --b;
    return b == a + 1 && (word[a] == u'l' || word[a] == u'1' || word[a] == u'I');
}

bool is_stroke_after_capitals(const std::u16string& previous, const std::u16string& word)
{
    constexpr size_t MIN_CAPITALS = 2;
    const std::u16string letters = letters_between_marks(previous);
    return is_lone_stroke(word) && letters.size() >= MIN_CAPITALS
        && std::all_of(letters.begin(), letters.end(), is_capital)
        && !is_ascii_digit(previous.empty() ? u' ' : previous.back());
}

bool is_split_capitals_word(const std::u16string& previous, const std::u16string& word, const std::u16string& next)
{
    constexpr size_t MIN_CAPITALS = 2; // of the word beside it
    const std::u16string letters = letters_between_marks(word);
    if (letters.size() < 2 || std::count(letters.begin(), letters.end(), u'l') != 1
        || !std::all_of(letters.begin(), letters.end(), [](char16_t c) { return c == u'l' || is_capital(c); }))
        return false;
    const auto capitals = [&](const std::u16string& w) {
        const std::u16string l = letters_between_marks(w);
        return l.size() >= MIN_CAPITALS && std::all_of(l.begin(), l.end(), is_capital);
    };
    return capitals(previous) || capitals(next);
}

bool is_digit_for_letter_word(const VekError* error, const void* lexicon, const std::u16string& previous,
    const std::u16string& word, const std::u16string& next)
{
    // The languages whose word o (or, the) the page's lexicon is of; lexicons hold no word of
    // one letter.
    static constexpr std::array<int, 5> WITH_O
        = { common::ITALIAN, common::SPANISH, common::PORTUGUESE, common::BRAZILIAN, common::GALICIAN };
    if (!lexicon || word != u"0")
        return false;
    const int language = vek_lex_master_language(static_cast<const stt_lexenv*>(lexicon));
    if (std::find(WITH_O.begin(), WITH_O.end(), language) == WITH_O.end())
        return false;
    // Words of letters on both sides; a digit or none beside it makes a number of a sentence
    // ("returns 0 or 1").
    const auto wordly = [](const std::u16string& w) {
        return std::any_of(w.begin(), w.end(), is_letter)
            && std::none_of(w.begin(), w.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    };
    (void)error;
    return wordly(previous) && wordly(next);
}

bool has_stroke_split_twin(const VekError* error, const void* lexicon, const std::u16string& previous,
    const std::u16string& word, const std::u16string& next)
{
    constexpr size_t MIN_OTHER = 3; // letters of the word the stroke was cut from
    if (!lexicon || (word != u"1" && word != u"l" && word != u"I"))
        return false;
    const auto known_with = [&](const std::u16string& w, bool before) {
        return std::any_of(kStrokeLetters.begin(), kStrokeLetters.end(),
            [&](char16_t stroke) { return in_lexicon(error, lexicon, before ? stroke + w : w + stroke); });
    };
    // The word before it must end in its letter and the word after it begin with one.
    const std::u16string head
        = is_letter(previous.empty() ? 0 : previous.back()) ? letters_between_marks(previous) : u"";
    const std::u16string tail = !next.empty() && is_letter(next.front()) ? letters_between_marks(next) : u"";
    return (head.size() >= MIN_OTHER && head == previous && known_with(head, false))
        || (tail.size() >= MIN_OTHER && known_with(tail, true));
}

} // namespace rereading
