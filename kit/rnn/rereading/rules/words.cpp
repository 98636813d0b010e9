// Whole words: the classic word kept where the lexicon knows it and the reader's not, letters the
// reader dropped, and the walks over the reader's and the classic words the rules share.
#include "rules/words.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/periods_commas.h"

#include "dec_chars.h"
#include "dec_merge.h"
#include "dec_numbers.h"
#include "dec_post.h"
#include "dec_special.h"
#include "nn_casemap.h"
#include "text/LanguageLetters.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

namespace rereading
{

namespace
{

// The letters' edits (put in, taken out, read otherwise) from `a` to `b`, counted up to `most` + 1.
size_t edits_between(const std::u16string& a, const std::u16string& b, size_t most)
{
    const size_t n = a.size(), m = b.size();
    if ((n > m ? n - m : m - n) > most)
        return most + 1;
    std::vector<size_t> row(m + 1), next(m + 1);
    for (size_t j = 0; j <= m; ++j)
        row[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        next[0] = i;
        for (size_t j = 1; j <= m; ++j)
            next[j] = std::min({ row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1) });
        std::swap(row, next);
    }
    return std::min(row[m], most + 1);
}

constexpr size_t MOST_FILLED = 2; // as for one mark: a blob holds one letter or two run together

// Every way `reader` from `at` is parts[k], a fill, parts[k + 1], ... (each fill one or two
// letters), the fills of each way into `ways`; stops past two ways.
void fits(const std::vector<std::u16string>& parts, size_t k, const std::u16string& reader, size_t at,
    std::vector<std::u16string>& fills, std::vector<std::vector<std::u16string>>& ways)
{
    if (ways.size() > 1)
        return;
    const std::u16string& part = parts[k];
    if (at + part.size() > reader.size() || reader.compare(at, part.size(), part) != 0)
        return;
    at += part.size();
    if (k + 1 == parts.size()) {
        if (at == reader.size())
            ways.push_back(fills);
        return;
    }
    for (size_t n = 1; n <= MOST_FILLED && at + n <= reader.size(); ++n) {
        const std::u16string fill = reader.substr(at, n);
        if (!std::all_of(fill.begin(), fill.end(), [](char16_t c) { return is_letter(c); }))
            break;
        fills.push_back(fill);
        fits(parts, k + 1, reader, at + n, fills, ways);
        fills.pop_back();
    }
}

// The letters a digit's shape is read for in print (5 for S, 1 for l or I, 0 for O).
constexpr std::array<std::pair<char16_t, std::u16string_view>, 7> kDigitLookAlikes = {{
    {u'0', u"OoD"}, {u'1', u"lIi"}, {u'2', u"Zz"}, {u'5', u"Ss"}, {u'6', u"Gb"}, {u'7', u"T"}, {u'8', u"B"},
}};

// The capitals drawn round, which a small or blurred face leaves alike to either reading.
constexpr std::u16string_view ROUND_CAPITALS = u"OQDCG";

// The word with its letters between marks as one bar: the marks around them as read.
std::u16string marks_around_letters(const std::u16string& word)
{
    const auto [a, b] = span_between_marks(word);
    return word.substr(0, a) + u'|' + word.substr(b);
}

} // namespace

// The classic word without the marks at its end, as the lexicon holds it.
std::u16string without_end_marks(std::u16string w)
{
    while (!w.empty() && !is_letter(w.back()))
        w.pop_back();
    return w;
}

std::u16string words_of_alphabet(const std::u16string& text, const std::u16string& reference, common::AlphabetE page)
{
    common::AlphabetE line = common::major_letter_alphabet(reference, true);
    if (line == common::UNKNOWN_ALPHABET)
        line = page;
    if (line == common::UNKNOWN_ALPHABET)
        return text;
    std::u16string out;
    for (const std::u16string& w : split_words(text)) {
        const common::AlphabetE a = common::major_letter_alphabet(w, true);
        if (a != common::UNKNOWN_ALPHABET && a != line)
            continue;
        if (!out.empty())
            out += u' ';
        out += w;
    }
    return out;
}

bool has_placed_words(const RnnReading& reading)
{
    return std::any_of(reading.words.begin(), reading.words.end(),
                       [](const RnnWord& r) { return r.box.right > r.box.left; });
}

void insert_classic_word(RnnReading& reading, size_t k, const ClassicWordBox& c)
{
    RnnWord w;
    w.box = c.box;
    w.chars.push_back(RnnChar{c.text, c.box, 1.0});
    reading.words.insert(reading.words.begin() + ptrdiff_t(k), std::move(w));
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

int mend_letter_runs(RnnReading& reading, const std::function<bool(std::u16string& letters)>& mend,
                     const std::function<bool(size_t, const std::u16string&)>& skip)
{
    int changed = 0;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        std::u16string text = w.text();
        if (skip && skip(n, text))
            continue;
        bool mended = false;
        for (const auto& [a, b] : letter_runs(text)) {
            std::u16string letters = text.substr(a, b - a);
            if (!mend(letters))
                continue;
            text.replace(a, b - a, letters);
            mended = true;
        }
        if (mended) {
            set_letters(w, text);
            ++changed;
        }
    }
    return changed;
}

// The word ends a sentence: its last mark, closing quotes and brackets after it aside, is a
// period, a question or an exclamation mark.
bool ends_sentence(const std::u16string& word)
{
    const size_t end = word.find_last_not_of(u"\"')]}\u00BB\u2019\u201D\u203A");
    return end != std::u16string::npos && std::u16string_view(u".!?").find(word[end]) != std::u16string_view::npos;
}


bool is_figure_char(char16_t c) { return c >= u'0' && c <= u'9'; }

// For each character of `a`, the place in `b` of the character it is matched to in their longest
// common sequence, or npos.
std::vector<size_t> common_sequence_places(const std::u16string& a, const std::u16string& b)
{
    const size_t n = a.size(), m = b.size();
    // longest[i * (m + 1) + j]: the longest common sequence of a[i..] and b[j..].
    std::vector<int> longest((n + 1) * (m + 1), 0);
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            longest[i * (m + 1) + j] = a[i] == b[j]
                ? longest[(i + 1) * (m + 1) + j + 1] + 1
                : std::max(longest[(i + 1) * (m + 1) + j], longest[i * (m + 1) + j + 1]);
    std::vector<size_t> place(n, std::u16string::npos);
    size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j])
            place[i++] = j++;
        else if (longest[(i + 1) * (m + 1) + j] >= longest[i * (m + 1) + j + 1])
            ++i;
        else
            ++j;
    }
    return place;
}

LettersInRow letters_in_row(const RnnReading& reading)
{
    LettersInRow out;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        const std::u16string t = reading.words[k].text();
        for (size_t i = 0; i < t.size(); ++i)
            out.at.emplace_back(k, i);
        out.text += t;
    }
    return out;
}

// Where the two readings of a line hold as many words, calls `keep` on each reader's word with the
// classic one in its place, but for a word broken at the line's end or carried on from the line
// above; counts the words it changed and respells the reading after.
int keep_from_paired_words(RnnReading& reading, const std::u16string& classic, bool tailFirst,
    const std::function<bool(RnnWord&, const PairedWord&)>& keep)
{
    const std::vector<std::u16string> classicWords = split_words(classic);
    if (classicWords.size() != reading.words.size())
        return 0;
    int kept = 0;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        PairedWord p;
        p.text = reading.words[k].text();
        p.classic = classicWords[k];
        std::tie(p.a, p.b) = span_between_marks(p.text);
        std::tie(p.ca, p.cb) = span_between_marks(p.classic);
        const bool broken
            = (k == 0 && tailFirst) || (!p.text.empty() && (p.text.back() == u'-' || p.text.back() == u'\u00AD'));
        if (!broken && keep(reading.words[k], p))
            ++kept;
    }
    return kept;
}


size_t syllable_read_twice_at(
    const std::u16string& classic, const std::u16string& word, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t MOST_LETTERS = 3; // a longer run read twice is a word's own repeat, not a lost step
    if (classic.size() <= word.size() || classic.size() - word.size() < 2 || classic.size() - word.size() > MOST_LETTERS)
        return std::u16string::npos;
    const size_t length = classic.size() - word.size();
    size_t found = std::u16string::npos;
    for (size_t at = 0; at + length <= word.size(); ++at) {
        // The classic letters before, after and twice over the place: its look-alike for a letter
        // of the syllable (s for a light face's g) may differ, the same in both copies.
        if (classic.compare(0, at, word, 0, at) != 0 || classic.compare(at + 2 * length, std::u16string::npos, word, at + length) != 0
            || classic.compare(at, length, classic, at + length, length) != 0)
            continue;
        const std::u16string syllable = word.substr(at, length);
        if (!std::all_of(syllable.begin(), syllable.end(), is_letter))
            continue;
        const std::u16string twice = word.substr(0, at + length) + word.substr(at);
        if (!known(twice))
            continue;
        if (found != std::u16string::npos)
            return std::u16string::npos; // two places fit: the lexicon cannot tell which
        found = at;
    }
    return found;
}

int keep_classic_letters_for_reader_digits(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    constexpr size_t MIN_LETTERS = 3; // shorter words fit too many letters to tell
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    return keep_from_paired_words(reading, classic, tailFirst, [&](RnnWord& w, const PairedWord& p) {
        const auto& [text, classicWord, a, b, ca, cb] = p;
        if (b - a < MIN_LETTERS || b - a != cb - ca)
            return false;
        std::u16string word = text.substr(a, b - a);
        const std::u16string theirs = classicWord.substr(ca, cb - ca);
        if (!mixes_letters_and_digits(word) || known(word))
            return false;
        for (size_t i = 0; i < word.size(); ++i) {
            if (digit(word[i]) && is_digit_lookalike(word[i], theirs[i]))
                word[i] = theirs[i];
            else if (!is_letter(word[i]))
                return false;
        }
        if (!known(word))
            return false;
        set_letters(w, text.substr(0, a) + word + text.substr(b));
        return true;
    });
}

int keep_letter_the_reader_dropped(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    // Short words gain another word from one letter too easily ("the", "then"; "an", "and"): one
    // is given its letter back only where the reader's word is none ("ou" for "You").
    constexpr size_t MIN_LETTERS = 5, MIN_LETTERS_BESIDE_NO_WORD = 3;
    return keep_from_paired_words(reading, classic, tailFirst, [&](RnnWord& w, const PairedWord& p) {
        const auto& [text, classicWord, a, b, ca, cb] = p;
        if (cb - ca < MIN_LETTERS_BESIDE_NO_WORD || b >= a + cb - ca)
            return false;
        const std::u16string word = text.substr(a, b - a), theirs = classicWord.substr(ca, cb - ca);
        if (!std::all_of(theirs.begin(), theirs.end(), is_letter))
            return false;
        const bool shortWord = cb - ca < MIN_LETTERS;
        // The one place where the classic word has a letter more; the rest the same letters.
        const size_t at = one_put_in_at(theirs, word);
        // The same capital where the classic engine cut a letter after it in two as well ("Yoll"
        // for "You"): more classic letters after the capital than the reader read in all, the
        // reader's word opening as they do, and a word only with the capital put back.
        const bool capitalBeforeCut = at == std::u16string::npos && is_capital(theirs[0]) && word.size() >= 2
            && theirs.size() >= word.size() + 2 && theirs[1] == word[0]
            && std::none_of(word.begin(), word.end(), is_capital) && std::all_of(word.begin(), word.end(), is_letter)
            && !known(word) && known(theirs.substr(0, 1) + word);
        if (capitalBeforeCut) {
            insert_letter(w, a, theirs[0]);
            return true;
        }
        if (at != std::u16string::npos) {
            if (!known(theirs) || (shortWord && known(word)))
                return false;
            insert_letter(w, a + at, theirs[at]);
            return true;
        }
        const size_t put = shortWord ? std::u16string::npos : syllable_read_twice_at(theirs, word, known);
        if (put == std::u16string::npos)
            return false;
        const size_t length = theirs.size() - word.size();
        for (size_t i = 0; i < length; ++i)
            insert_letter(w, a + put + length + i, word[put + i]);
        return true;
    });
}

int keep_classic_letters_for_reader_marks(RnnReading& reading, const std::u16string& classic, bool tailFirst)
{
    // Shorter words hold marks of codes and options ("u+rwx", "a=b"), where the classic shapes
    // read a letter for the mark as often.
    constexpr size_t MIN_LETTERS = 6, MIN_SHARED = 2;
    const auto word_mark = [](char16_t c) { return c == u'\'' || c == u'\u2019' || c == u'-' || c == u'.'; };
    return keep_from_paired_words(reading, classic, tailFirst, [&](RnnWord& w, const PairedWord& p) {
        const auto& [text, classicWord, a, b, ca, cb] = p;
        const std::u16string word = text.substr(a, b - a), theirs = classicWord.substr(ca, cb - ca);
        if (theirs.size() < MIN_LETTERS || !std::all_of(theirs.begin(), theirs.end(), is_letter))
            return false;
        size_t at = std::u16string::npos;
        for (size_t i = 0; i < word.size(); ++i) {
            if (is_letter(word[i]))
                continue;
            if (at != std::u16string::npos || (word[i] >= u'0' && word[i] <= u'9') || word_mark(word[i]))
                return false;
            at = i;
        }
        if (at == std::u16string::npos || at < MIN_SHARED || at + MIN_SHARED >= word.size() || at >= theirs.size())
            return false;
        // The same letters before the mark, and after it the same letters, the one reading's
        // last letter beyond the other's at most.
        const std::u16string tail = word.substr(at + 1), theirTail = theirs.substr(at + 1);
        const size_t shared = std::min(tail.size(), theirTail.size());
        if (word.compare(0, at, theirs, 0, at) != 0 || shared < MIN_SHARED || tail.compare(0, shared, theirTail, 0, shared) != 0
            || std::max(tail.size(), theirTail.size()) > shared + 1)
            return false;
        std::u16string mended = word;
        mended[at] = theirs[at];
        set_letters(w, text.substr(0, a) + mended + text.substr(b));
        return true;
    });
}

int keep_classic_known_word(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    constexpr size_t MIN_LETTERS = 5; // shorter words are two edits from too many others
    constexpr size_t MOST_EDITS = 2;
    return keep_from_paired_words(reading, classic, tailFirst, [&](RnnWord& w, const PairedWord& p) {
        const auto& [text, classicWord, a, b, ca, cb] = p;
        if (cb - ca < MIN_LETTERS || b <= a)
            return false;
        const std::u16string word = text.substr(a, b - a), theirs = classicWord.substr(ca, cb - ca);
        // The classic shapes lose a mark more often than the reader invents one: a word that differs
        // by marks alone ("Problemlöser", "Problemloser") is the reader's, a compound the lexicon lacks.
        const auto bare = [](std::u16string t) {
            std::transform(t.begin(), t.end(), t.begin(), bare_letter);
            return t;
        };
        if (word == theirs || !std::all_of(word.begin(), word.end(), is_letter)
            || !std::all_of(theirs.begin(), theirs.end(), is_letter) || bare(word) == bare(theirs) || known(word)
            || !known(theirs) || edits_between(word, theirs, MOST_EDITS) > MOST_EDITS)
            return false;
        const std::u16string meant = text.substr(0, a) + theirs + text.substr(b);
        respell_word(w, meant);
        return w.text() == meant;
    });
}


std::vector<std::u16string> reader_fills_for_rejects(const std::u16string& classic, const std::u16string& reader,
    const std::function<bool(const std::u16string&)>& known)
{
    const char16_t reject = char16_t(DEC_REJECT);
    if (std::count(classic.begin(), classic.end(), reject) < 2)
        return {};
    // Marks around the word (a sentence's period, a bracket) stand as the classic read them.
    const auto mark = [&](char16_t c) { return c != reject && !is_letter(c); };
    size_t a = 0, b = classic.size();
    while (a < b && mark(classic[a]))
        ++a;
    while (b > a && mark(classic[b - 1]))
        --b;
    const std::u16string lead = classic.substr(0, a), trail = classic.substr(b);
    if (reader.size() < lead.size() + trail.size() || reader.compare(0, lead.size(), lead) != 0
        || reader.compare(reader.size() - trail.size(), trail.size(), trail) != 0)
        return {};
    const std::u16string core = classic.substr(a, b - a);
    const std::u16string read = reader.substr(lead.size(), reader.size() - lead.size() - trail.size());
    std::vector<std::u16string> parts(1);
    for (char16_t c : core) {
        if (c == reject)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    // Read letters between every two unread marks (two side by side could share their letters
    // either way), and letters only inside: a word of letters the lexicon can tell.
    for (size_t k = 1; k + 1 < parts.size(); ++k)
        if (parts[k].empty())
            return {};
    if (!std::all_of(core.begin(), core.end(), [&](char16_t c) { return c == reject || is_letter(c); }))
        return {};
    std::vector<std::u16string> fills;
    std::vector<std::vector<std::u16string>> ways;
    fits(parts, 0, read, 0, fills, ways);
    if (ways.size() != 1)
        return {};
    std::u16string word = parts[0];
    for (size_t k = 0; k < ways[0].size(); ++k)
        word += ways[0][k] + parts[k + 1];
    return known(word) ? ways[0] : std::vector<std::u16string>();
}

bool is_option_name(const std::u16string& word)
{
    size_t end = word.size();
    while (end > 2 && std::u16string_view(u".,;:)").find(word[end - 1]) != std::u16string_view::npos)
        --end;
    // "-," is a dash for a file, before its clause's comma.
    return end == 2 && (word[0] == u'-' || word[0] == TILDE) &&
           std::u16string_view(u".,;:)- ").find(word[1]) == std::u16string_view::npos;
}

bool holds_small_letter(const std::u16string& w)
{
    return std::any_of(w.begin(), w.end(),
        [](char16_t c) { return is_letter(c) && !is_capital(c) && !is_greek_or_cyrillic_capital(c); });
}

bool is_digit_lookalike(char16_t digit, char16_t letter)
{
    return std::any_of(kDigitLookAlikes.begin(), kDigitLookAlikes.end(), [&](const auto& p) {
        return p.first == digit && p.second.find(letter) != std::u16string_view::npos;
    });
}

std::u16string abbreviation_capitals(const std::u16string& word)
{
    constexpr size_t MIN_CAPITALS = 2, MAX_CAPITALS = 3;
    std::u16string letters = letters_between_marks(common::fold_to(word, common::LATIN_ALPHABET));
    if (is_capitals_plural(letters))
        letters.pop_back();
    const bool all = letters.size() >= MIN_CAPITALS && letters.size() <= MAX_CAPITALS
        && std::all_of(letters.begin(), letters.end(), [](char16_t c) { return c >= u'A' && c <= u'Z'; });
    return all ? letters : std::u16string();
}

bool reads_abbreviation_lookalike(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string c = abbreviation_capitals(classic), r = abbreviation_capitals(recurrent);
    if (c.empty() || c.size() != r.size() || recurrent != common::fold_to(recurrent, common::LATIN_ALPHABET))
        return false;
    // One round capital read as another; where the word holds it twice, both alike ("CRC" for
    // the classic ORO: a geometric face draws its C as an open O), a letter of its own kept.
    size_t changed = 0;
    char16_t was = 0, now = 0;
    for (size_t k = 0; k < c.size(); ++k)
        if (c[k] != r[k]) {
            if (ROUND_CAPITALS.find(c[k]) == std::u16string_view::npos
                || ROUND_CAPITALS.find(r[k]) == std::u16string_view::npos)
                return false;
            if (changed > 0 && (c[k] != was || r[k] != now))
                return false;
            was = c[k], now = r[k];
            ++changed;
        }
    return changed >= 1 && changed < c.size() && marks_around_letters(classic) == marks_around_letters(recurrent);
}

bool reads_abbreviation_lookalikes(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::vector<std::u16string> words = split_words(classic);
    return each_changed_word(classic, recurrent, [&](const std::u16string& cw, const std::u16string& rw, size_t k, size_t n) {
        return reads_abbreviation_lookalike(cw, rw)
            && ((k > 0 && holds_small_letter(words[k - 1])) || (k + 1 < n && holds_small_letter(words[k + 1])));
    });
}

// The letters before a word's plural ending set in brackets ("FILE(s)", "DIRECTORY(ies)",
// "Datei(en)"), or none when it has no such ending. Manuals write an optional plural so; the
// lexicon knows the word before the bracket. Other letters in brackets are no ending ("printf(l)"
// is a manual page's section number misread).
std::u16string stem_before_bracketed_ending(const std::u16string& w)
{
    static const std::u16string_view ENDINGS[] = { u"s", u"es", u"ies", u"e", u"n", u"en", u"er", u"x" };
    const std::u16string inner = inner_word(w);
    const size_t open = inner.find(u'(');
    if (open == std::u16string::npos || open == 0)
        return {};
    const std::u16string ending = inner.substr(open + 1), stem = inner.substr(0, open);
    if (std::find(std::begin(ENDINGS), std::end(ENDINGS), ending) == std::end(ENDINGS)
        || !std::all_of(stem.begin(), stem.end(), is_letter) || w.find(u"(" + ending + u")") == std::u16string::npos)
        return {};
    return stem;
}

} // namespace rereading
