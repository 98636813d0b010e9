// The classic word's letter or mark kept where the reader's word in its place is no word the
// lexicon knows: a letter the reader dropped or read as a digit or a mark, a syllable read twice,
// strokes joined to letters, the marks between digits, section numbers and doubled marks.
#include "rereading_rules.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

namespace rereading
{

namespace
{

// The marks print sets twice in a row for a meaning of their own (a path's "::" and "//", an
// option's "--", a rule of "==" or "**").
constexpr std::u16string_view kDoubledMarks = u":/-=*_#|!?+";

} // namespace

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

namespace
{

// The reader's letters in a row (spaces aside), and the word and the letter in it of each.
struct LettersInRow {
    std::u16string text;
    std::vector<std::pair<size_t, size_t>> at;
};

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

} // namespace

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

int keep_classic_letter_of_known_word(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    constexpr size_t MIN_LETTERS = 3; // shorter words fit too many letters to tell
    const bool abbreviations = reads_abbreviation_lookalikes(classic, reading.text);
    return keep_from_paired_words(reading, classic, tailFirst, [&](RnnWord& w, const PairedWord& p) {
        const auto& [text, classicWord, a, b, ca, cb] = p;
        if (b - a != cb - ca)
            return false;
        const std::u16string word = text.substr(a, b - a), theirs = classicWord.substr(ca, cb - ca);
        // A word of two is told only where the classic capital I opens it and the reader read an
        // l ("If" for "lf"): the two strokes are drawn alike in a sans face, the classic shapes saw
        // which.
        const bool openingI = word.size() == 2 && word[0] == u'l' && theirs[0] == u'I' && word[1] == theirs[1];
        if (word.size() < MIN_LETTERS && !openingI)
            return false;
        // An abbreviation's capital the reading was taken for is no letter the lexicon can vouch
        // for ("COs" for CDs).
        if (word == theirs || !std::all_of(word.begin(), word.end(), is_letter) || known(word)
            || (abbreviations && reads_abbreviation_lookalike(theirs, word)))
            return false;
        std::u16string found;
        int fits = 0;
        // The classic shapes lose a small accent more often than the reader invents one, and are
        // as sure of c as of e, of i as of l, in a face they never saw: their letter there tells
        // nothing.
        const auto telling = [](char16_t ours, char16_t classic) {
            const auto pair = [&](char16_t x, char16_t y) {
                return (ours == x && classic == y) || (ours == y && classic == x);
            };
            return is_letter(classic) && bare_letter(ours) != bare_letter(classic) && !pair(u'c', u'e')
                && !pair(u'i', u'l');
        };
        for (size_t i = 0; i < word.size() && fits < 2; ++i) {
            if (word[i] == theirs[i] || !telling(word[i], theirs[i]))
                continue;
            std::u16string trial = word;
            trial[i] = theirs[i];
            if (known(trial))
                found = trial, ++fits;
        }
        if (fits != 1)
            return false;
        set_letters(w, text.substr(0, a) + found + text.substr(b));
        return true;
    });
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

} // namespace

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

int drop_strokes_joined_to_letters(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    const auto stroke = [](char16_t c) { return c == u'/' || c == u'\\' || c == u'|'; };
    return keep_from_paired_words(reading, classic, tailFirst, [&](RnnWord& w, const PairedWord& p) {
        const auto& [text, classicWord, a, b, ca, cb] = p;
        if (b <= a || w.chars.empty() || text.substr(a, b - a) != classicWord.substr(ca, cb - ca)
            || !known(text.substr(a, b - a)))
            return false;
        // The stroke and the letter beside it are the two ends of one character of the reader's.
        const std::u16string& first = w.chars.front().text;
        const std::u16string& last = w.chars.back().text;
        if (a == 1 && first.size() >= 2 && stroke(text[0]) && (ca == 0 || classicWord[ca - 1] != text[0])) {
            remove_letter(w, 0);
            return true;
        }
        if (b + 1 == text.size() && last.size() >= 2 && stroke(text[b])
            && (cb == classicWord.size() || classicWord[cb] != text[b])) {
            remove_letter(w, b);
            return true;
        }
        return false;
    });
}

int keep_classic_marks_between_digits(RnnReading& reading, const std::u16string& classic)
{
    const std::u16string c = without_spaces(classic);
    const LettersInRow row = letters_in_row(reading);
    const std::u16string& r = row.text;
    if (c.size() < 3 || r.empty())
        return 0;
    const std::vector<size_t> place = common_sequence_places(c, r);
    const auto digit = [](char16_t x) { return x >= u'0' && x <= u'9'; };
    std::vector<std::pair<size_t, char16_t>> lacked; // the reader's place to put it before, the mark
    for (size_t i = 1; i + 1 < c.size(); ++i) {
        if ((c[i] != u',' && c[i] != u'.') || place[i] != std::u16string::npos || !digit(c[i - 1]) || !digit(c[i + 1]))
            continue;
        const size_t before = place[i - 1], after = place[i + 1];
        if (before == std::u16string::npos || after != before + 1 || row.at[before].first != row.at[after].first)
            continue;
        lacked.emplace_back(after, c[i]);
    }
    // From the line's end, so that the places before stay where they were.
    for (auto it = lacked.rbegin(); it != lacked.rend(); ++it)
        insert_letter(reading.words[row.at[it->first].first], row.at[it->first].second, it->second);
    if (!lacked.empty())
        spell_from_words(reading);
    return int(lacked.size());
}

int keep_classic_section_numbers(RnnReading& reading, const std::u16string& classic)
{
    return take_from_classic_words(reading, classic, [](const std::u16string& read, const std::u16string& word) {
        if (read.size() != word.size() || read == word)
            return std::optional<std::u16string>();
        for (size_t k = 0; k < read.size(); ++k) {
            if (read[k] == word[k])
                continue;
            const bool section = k >= 2 && k + 1 < read.size() && read[k - 1] == u'(' && read[k + 1] == u')'
                && is_letter(read[k - 2]) && is_digit_lookalike(word[k], read[k]);
            if (!section)
                return std::optional<std::u16string>();
        }
        return std::optional(word);
    });
}

int keep_classic_doubled_marks(RnnReading& reading, const std::u16string& classic)
{
    const std::u16string c = without_spaces(classic);
    const LettersInRow row = letters_in_row(reading);
    const std::u16string& r = row.text;
    const auto& at = row.at;
    if (c.empty() || r.empty())
        return 0;
    const std::vector<size_t> place = common_sequence_places(c, r);
    const auto placed = [&](size_t i) { return i < c.size() ? place[i] : r.size(); };
    // Each classic run of a mark set twice, where the reader's run at that place is shorter: the
    // characters on both sides of the two runs matched to each other (the two texts' edges
    // match), so that a garbled classic text matched here and there lends no mark.
    std::vector<size_t> doubled; // the reader's marks to double, once for each mark it lacks
    for (size_t a = 0; a < c.size();) {
        size_t b = a + 1;
        while (b < c.size() && c[b] == c[a])
            ++b;
        const size_t runStart = a, runEnd = b;
        a = b;
        if (runEnd - runStart < 2 || kDoubledMarks.find(c[runStart]) == std::u16string_view::npos)
            continue;
        size_t j = std::u16string::npos;
        for (size_t i = runStart; i < runEnd && j == std::u16string::npos; ++i)
            j = place[i];
        if (j == std::u16string::npos)
            continue;
        size_t p = j, q = j + 1;
        while (p > 0 && r[p - 1] == r[j])
            --p;
        while (q < r.size() && r[q] == r[j])
            ++q;
        const bool bounded = (runStart == 0 ? p == 0 : placed(runStart - 1) == p - 1) && placed(runEnd) == q;
        if (!bounded || q - p >= runEnd - runStart)
            continue;
        doubled.insert(doubled.end(), (runEnd - runStart) - (q - p), j);
    }
    // From the line's end, so that the places before stay where they were.
    std::sort(doubled.rbegin(), doubled.rend());
    for (size_t j : doubled) {
        RnnWord& w = reading.words[at[j].first];
        size_t start = 0, k = 0;
        while (start + w.chars[k].text.size() <= at[j].second)
            start += w.chars[k++].text.size();
        RnnChar& mark = w.chars[k];
        if (mark.text.size() > 1) {
            mark.text.insert(mark.text.begin() + ptrdiff_t(at[j].second - start), r[j]);
            continue;
        }
        RnnChar right = mark;
        mark.box.right = right.box.left = (mark.box.left + mark.box.right) / 2;
        w.chars.insert(w.chars.begin() + ptrdiff_t(k + 1), right);
    }
    if (!doubled.empty())
        spell_from_words(reading);
    return int(doubled.size());
}

} // namespace rereading

namespace rereading
{

int keep_classic_guillemets(RnnReading& reading, const std::u16string& classic)
{
    // The classic word with its angle pairs ("<<", ">>") taken as the guillemets they stand for,
    // and as the reader spells them, one angle for each; the words the same otherwise.
    const auto spelled = [](const std::u16string& word, bool asReader) {
        std::u16string out;
        for (size_t k = 0; k < word.size(); ++k) {
            const bool pair = k + 1 < word.size() && word[k] == word[k + 1] && (word[k] == u'<' || word[k] == u'>');
            out += pair ? (asReader ? word[k] : (word[k] == u'<' ? u'\u00AB' : u'\u00BB')) : word[k];
            k += pair ? 1 : 0;
        }
        return out;
    };
    std::vector<std::pair<size_t, std::u16string>> mended; // the reader's words and their guillemets
    bool opens = false, closes = false;
    const std::vector<std::u16string> classicWords = split_words(classic);
    if (classicWords.size() != reading.words.size())
        return 0;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        const std::u16string& theirs = classicWords[k];
        const std::u16string guillemets = spelled(theirs, false);
        if (guillemets == theirs || reading.words[k].text() != spelled(theirs, true))
            continue;
        opens = opens || guillemets.find(u'\u00AB') != std::u16string::npos;
        closes = closes || guillemets.find(u'\u00BB') != std::u16string::npos;
        mended.push_back({ k, guillemets });
    }
    // Both of a quotation's marks: an operator's angles ("a << b", "<<EOF") come alone.
    if (mended.empty() || !opens || !closes)
        return 0;
    for (const auto& [k, guillemets] : mended)
        set_letters(reading.words[k], guillemets);
    spell_from_words(reading);
    return int(mended.size());
}

} // namespace rereading
