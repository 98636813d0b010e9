// Marks between and around words that the classic engine read and the reader lost or read
// otherwise: a sentence's marks, bullets, leaders and ellipses, periods, curly and paired
// quotation marks, hyphens, letters read as brackets, the words the classic reading joins across
// a bracket, a quote or a mark, and the low and right quotation marks a page sets.
#include "rereading_rules.h"

#include "dec_chars.h"
#include "dec_merge.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace rereading
{

namespace
{

// Where the next word begins: a capital (a sentence's start), a small letter, or neither known.
enum class Next { Unknown, Capital, Small };

bool is_end_mark(char16_t c) { return c == u'.' || c == u',' || c == u';' || c == u':'; }

// The word's end as the classic engine read it, where the recurrent reader's differs only in the
// mark after the last letter (its other letters may differ: "shel1." read "shell,"), in words of
// two readings of as many words: a period before a capital that the reader read as a comma or
// left out (a sentence's end: the classic shapes see the comma's tail below the base line, the
// reader at its line's scale often does not), a comma before a small letter that the reader read
// as a period (no sentence ends before a small letter), and at the reading's last word a mark the
// reader left out (its last steps lose small ink at the image's edge), and a colon or semicolon
// the reader left out (a light face's two small dots) where `stacked` lets it. Returns how many
// characters changed; `word` may grow by the one mark.
int sentence_marks_from(std::u16string& word, const std::u16string& classic, Next next, bool last, bool stacked)
{
    // The mark ends a word: a letter before it in the recurrent reading (the classic one may read
    // that letter as a look-alike digit).
    if (word.size() < 2 || classic.size() < 2 || !is_end_mark(classic.back()))
        return 0;
    const char16_t mark = classic.back();
    if (word.size() + 1 == classic.size() && is_letter(word.back())) {
        // The reader left the mark out of a word both read alike: where the classic letters
        // differ, the mark may be a piece of the letter it misread ("hé." for "há").
        if (classic.compare(0, word.size(), word) != 0)
            return 0;
        if ((mark == u'.' && next == Next::Capital) || last || (stacked && (mark == u':' || mark == u';'))) {
            word += mark;
            return 1;
        }
        return 0;
    }
    if (word.size() != classic.size() || !is_end_mark(word.back()) || word.back() == mark ||
        !is_letter(word[word.size() - 2]))
        return 0;
    if ((mark == u'.' && word.back() == u',' && next == Next::Capital) ||
        (mark == u',' && word.back() == u'.' && next == Next::Small)) {
        word.back() = mark;
        return 1;
    }
    return 0;
}

// The letters after which the classic engine reads a mark that the reader, in a reading of as
// many words, reads no mark after inside the line, with that mark ('n' and ',' where a swash n's
// tail reads "een,") and how many times: no sentence's mark, since no period before a capital is
// among them. The same mark after the same letter again is that letter's tail.
std::map<std::pair<char16_t, char16_t>, int> marks_read_as_letter_tails(
    const RnnReading& reading, const std::vector<std::u16string>& classicWords)
{
    std::map<std::pair<char16_t, char16_t>, int> tails;
    if (classicWords.size() != reading.words.size())
        return tails;
    for (size_t k = 0; k + 1 < reading.words.size(); ++k) {
        const std::u16string text = reading.words[k].text();
        const std::u16string& c = classicWords[k];
        if (text.empty() || !is_letter(text.back()) || c.size() != text.size() + 1 || !is_end_mark(c.back())
            || c.compare(0, text.size(), text) != 0)
            continue;
        if (c.back() == u'.' && begins_with_capital(reading.words[k + 1].text()))
            continue;
        ++tails[{ text.back(), c.back() }];
    }
    return tails;
}

} // namespace

// The classic word without the marks at its end, as the lexicon holds it.
std::u16string without_end_marks(std::u16string w)
{
    while (!w.empty() && !is_letter(w.back()))
        w.pop_back();
    return w;
}

namespace
{

// The word as the classic engine read it: a period for its comma before a capital, a comma for
// its period before a small letter (no sentence ends there), its marked letters for bare ones, or
// the marked letter the reader left out; changes `word` and returns how many characters changed,
// 0 when the two words differ otherwise.
int marks_from(std::u16string& word, const std::u16string& classic, Next next, bool aligned,
               const std::function<bool(const std::u16string&)>& known)
{
    const bool beforeCapital = next == Next::Capital;
    if (word.empty() || word == classic)
        return 0;
    // A letter doubled in a word the lexicon then does not know, where the classic word it
    // doubles is known ("äär" for "är"): the reader's steps read a wide letter twice.
    if (classic.size() + 1 == word.size() && doubles_a_letter(classic, word) && known(without_end_marks(classic))
        && !known(without_end_marks(word))) {
        word = classic;
        return 1;
    }
    if (word.size() + 1 == classic.size()) {
        // One marked letter more, and nothing else otherwise: the reader left the letter out
        // where the classic shapes saw its mark. Only a word the lexicon knows, of two letters at
        // least, since a speck read as an accented letter makes no known word.
        const size_t k = one_put_in_at(classic, word);
        if (k != std::u16string::npos && classic[k] != bare_letter(classic[k]) &&
            without_end_marks(classic).size() >= 2 && known(without_end_marks(classic))) {
            word = classic;
            return 1;
        }
    }
    if (word.size() != classic.size()) {
        // Words of two readings of as many words, in order: the same word read otherwise (">>."
        // read "»,"), whose end is the classic one's.
        if (!aligned || !beforeCapital || word.size() < 2 || word.back() != u',' || classic.back() != u'.')
            return 0;
        word.back() = u'.';
        return 1;
    }
    std::u16string out = word;
    // A plus inside a word (u+rwx) the reader reads as an asterisk: both are crossed strokes that
    // a blurred print leaves alike at the reader's scale, where the classic shape tells the plus's
    // long upright arms from the asterisk's six short ones.
    int accents = 0, period = 0, signs = 0;
    // The reader's small plural s of a word in capitals (CHAÎNEs) is its own: it stays.
    const std::u16string core = without_end_marks(word);
    const size_t pluralS = is_capitals_plural(core) ? core.size() - 1 : std::u16string::npos;
    for (size_t i = 0; i < word.size(); ++i) {
        const char16_t r = word[i], c = classic[i];
        if (r == c || (i == pluralS && c == u'S'))
            continue;
        const bool sentenceMark = (r == u',' && c == u'.' && beforeCapital) || (r == u'.' && c == u',' && next == Next::Small);
        if (i + 1 == word.size() && sentenceMark && word.size() > 1)
            ++period;
        else if (c != bare_letter(c) && bare_letter(c) == r)
            ++accents;
        else if (c == u'+' && r == u'*' && i > 0 && i + 1 < word.size())
            ++signs;
        else
            return 0;
        out[i] = c;
    }
    // Russian word lists spell ё as е, so that the lexicon cannot judge the mark: the classic ё
    // stays.
    bool yoAlone = true;
    for (size_t i = 0; i < word.size(); ++i)
        if (is_letter(classic[i]) && word[i] != classic[i])
            yoAlone = yoAlone && (classic[i] == CYRILLIC_YO || classic[i] == CYRILLIC_CAPITAL_YO);
    if (accents > 0 && !yoAlone) {
        const std::u16string marked = without_end_marks(classic), bare = word.substr(0, marked.size());
        if (!known(marked) && known(bare))
            return 0;
    }
    word = out;
    return accents + period + signs;
}

} // namespace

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

int keep_classic_marks(RnnReading& reading, const std::u16string& classic,
                       const std::function<bool(const std::u16string&)>& known, const std::u16string& following)
{
    const std::vector<std::u16string> classicWords = split_words(classic);
    constexpr size_t LOOK_AHEAD = 3; // classic words a recurrent word may have skipped
    const std::map<std::pair<char16_t, char16_t>, int> tails = marks_read_as_letter_tails(reading, classicWords);
    const auto tail_count = [&](char16_t letter, char16_t mark) {
        const auto it = tails.find({ letter, mark });
        return it == tails.end() ? 0 : it->second;
    };
    size_t cursor = 0;
    int changed = 0;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        RnnWord& w = reading.words[k];
        const std::u16string text = w.text();
        const std::u16string next = k + 1 < reading.words.size() ? reading.words[k + 1].text() : following;
        const bool beforeCapital = begins_with_capital(next);
        const Next nextKind = beforeCapital ? Next::Capital : begins_with_small(next) ? Next::Small : Next::Unknown;
        // Readings of as many words are read word for word; otherwise a word is looked for a
        // few classic words on.
        const bool aligned = classicWords.size() == reading.words.size();
        const size_t from = aligned ? k : cursor, to = aligned ? k + 1 : cursor + LOOK_AHEAD;
        for (size_t j = from; j < classicWords.size() && j < to; ++j) {
            if (classicWords[j] == text) {
                cursor = j + 1;
                break;
            }
            std::u16string candidate = text;
            int n = marks_from(candidate, classicWords[j], nextKind, aligned, known);
            if (n == 0 && aligned) {
                candidate = text;
                // A mark the line's other words show to be a letter's tail is none at its end;
                // a colon read after a letter once in the line is the text's.
                const int seen = !text.empty() && is_letter(text.back()) && !classicWords[j].empty()
                    ? tail_count(text.back(), classicWords[j].back())
                    : 0;
                const bool last = k + 1 == reading.words.size();
                n = sentence_marks_from(candidate, classicWords[j], nextKind, last && seen == 0, last ? seen == 0 : seen == 1);
            }
            if (n > 0) {
                if (candidate.size() == text.size()) {
                    set_letters(w, candidate);
                } else if (candidate.size() < text.size()) {
                    // The one letter the reader read twice, where the two words part.
                    size_t at = 0;
                    while (at < candidate.size() && text[at] == candidate[at])
                        ++at;
                    remove_letter(w, at);
                } else {
                    // The one letter or mark the reader left out, where the two words part.
                    size_t at = 0;
                    while (at < text.size() && text[at] == candidate[at])
                        ++at;
                    insert_letter(w, at, candidate[at]);
                }
                changed += n;
                cursor = j + 1;
                break;
            }
        }
    }
    return changed;
}

namespace
{

// Whether any word of the reading has a box (a reading without boxes cannot place a classic word).
bool has_placed_words(const RnnReading& reading)
{
    return std::any_of(reading.words.begin(), reading.words.end(),
                       [](const RnnWord& r) { return r.box.right > r.box.left; });
}

// The classic word put in as the reading's k-th word, with the classic box and full trust.
void insert_classic_word(RnnReading& reading, size_t k, const ClassicWordBox& c)
{
    RnnWord w;
    w.box = c.box;
    w.chars.push_back(RnnChar{c.text, c.box, 1.0});
    reading.words.insert(reading.words.begin() + ptrdiff_t(k), std::move(w));
}

} // namespace

int keep_dropped_classic_letters(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    // The vowels that are words alone (i, e, o, a, y, è, à, é): a speck is read l, ' or . rather.
    const auto letter = [](char16_t c) {
        return std::u16string_view(u"aeiouyAEIOUY").find(bare_letter(c)) != std::u16string_view::npos;
    };
    int kept = 0;
    for (const ClassicWordBox& c : classic) {
        if (c.text.size() != 1 || !letter(c.text[0]) || c.box.right <= c.box.left)
            continue;
        const int middle = (c.box.left + c.box.right) / 2;
        // The first recurrent word that ends after the letter's middle must begin after it (or
        // there is none: the letter ended the image, where the reader's last steps lose it).
        if (!has_placed_words(reading))
            break;
        size_t k = 0;
        while (k < reading.words.size() && reading.words[k].box.right <= middle)
            ++k;
        if (k < reading.words.size() && reading.words[k].box.left <= middle)
            continue;
        insert_classic_word(reading, k, c);
        ++kept;
    }
    return kept;
}

int keep_classic_bullets(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    constexpr char16_t BULLET = u'\u2022';
    const auto mark = [](const std::u16string& t) {
        return t.size() == 1 && t[0] != BULLET && !is_letter(t[0]) && !(t[0] >= u'0' && t[0] <= u'9') && t[0] != u' ';
    };
    int kept = 0;
    for (const ClassicWordBox& c : classic) {
        if (c.text != std::u16string(1, BULLET) || c.box.right <= c.box.left)
            continue;
        if (!has_placed_words(reading))
            break;
        const int middle = (c.box.left + c.box.right) / 2;
        size_t k = 0;
        while (k < reading.words.size() && reading.words[k].box.right < middle)
            ++k;
        if (k < reading.words.size() && reading.words[k].box.left <= middle) {
            RnnWord& w = reading.words[k];
            if (w.chars.empty())
                continue;
            RnnChar& first = w.chars.front();
            if (first.box.left > middle || first.box.right < middle || !mark(first.text))
                continue;
            first.text = std::u16string(1, BULLET);
            if (w.chars.size() > 1) {
                RnnWord bullet;
                bullet.chars.push_back(first);
                bullet.box = { w.box.left, std::min(w.box.right, c.box.right), w.box.top, w.box.bottom };
                w.chars.erase(w.chars.begin());
                w.box.left = std::max(w.box.left, c.box.right + 1);
                reading.words.insert(reading.words.begin() + ptrdiff_t(k), std::move(bullet));
            }
            ++kept;
            continue;
        }
        insert_classic_word(reading, k, c);
        ++kept;
    }
    return kept;
}

// How many dots a classic word of dots alone holds (0 for any other word).
int leader_dots(const std::u16string& text)
{
    int dots = 0;
    for (char16_t c : text) {
        if (c == u'.' || c == u'\u00B7')
            ++dots;
        else if (c == u'\u2026')
            dots += 3;
        else if (c != u' ')
            return 0;
    }
    return dots;
}

namespace
{

// Dots in a row that make a leader (a table of contents' dots, a form's dotted fill-in line):
// fewer are an ellipsis or a period.
constexpr int LEADER_LEAST_DOTS = 4;

// How many marks the classic decision could not read (DEC_REJECT) a word holds, when it holds nothing
// else (0 for any other word).
int unread_marks(const std::u16string& text)
{
    int marks = 0;
    for (char16_t c : text) {
        if (c == char16_t(DEC_REJECT))
            ++marks;
        else if (c != u' ')
            return 0;
    }
    return marks;
}

// The end of the leader that begins with the classic word i: its words of dots, and among them the
// words of unread marks no taller than twice its dots and standing on their line (a leader's dot
// the decision could not read, where the page has too few of them to learn their shape). A mark
// taller than that, a letter or a digit ends it, and it ends in a dot read as one. Counts its
// dots, the unread ones among them; none when it holds no dot read as one.
size_t leader_end(const std::vector<ClassicWordBox>& classic, size_t i, int& dots)
{
    const auto valid = [&](size_t k) { return classic[k].box.right > classic[k].box.left; };
    size_t j = i;
    while (j < classic.size() && valid(j) && (leader_dots(classic[j].text) > 0 || unread_marks(classic[j].text) > 0))
        ++j;
    while (j > i && leader_dots(classic[j - 1].text) == 0) // a leader ends in a dot read as one
        --j;
    int height = 0, bottom = INT_MIN;
    for (size_t k = i; k < j; ++k)
        if (leader_dots(classic[k].text) > 0) {
            height = std::max(height, classic[k].box.bottom - classic[k].box.top);
            bottom = std::max(bottom, classic[k].box.bottom);
        }
    dots = 0;
    if (bottom == INT_MIN)
        return i;
    size_t end = i;
    while (end < j) {
        const RnnBox& b = classic[end].box;
        if (leader_dots(classic[end].text) == 0 && (b.bottom - b.top > 2 * height || std::abs(b.bottom - bottom) > height))
            break;
        ++end;
    }
    while (end > i && leader_dots(classic[end - 1].text) == 0)
        --end;
    for (size_t k = i; k < end; ++k)
        dots += leader_dots(classic[k].text) + unread_marks(classic[k].text);
    return end;
}

// Figures, a decimal or group mark between two of them here and there (61, 3.08, 1,250.00): a
// page's number or an amount.
bool is_plain_number(const std::u16string& text)
{
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    if (text.empty() || !digit(text.front()) || !digit(text.back()))
        return false;
    for (size_t k = 1; k + 1 < text.size(); ++k)
        if (!digit(text[k]) && !((text[k] == u'.' || text[k] == u',') && digit(text[k - 1]) && digit(text[k + 1])))
            return false;
    return true;
}

// The classic number after a leader in place of the reader's words over it, from the reading's
// word `from` on: the reader's steps over the leader's last dots read the figure beside them with
// a dot ("]" for 7, "6]" for 61, 8 for 9), where the classic shapes read each figure alone.
void keep_classic_number(RnnReading& reading, size_t from, const ClassicWordBox& number)
{
    if (!is_plain_number(number.text) || number.box.right <= number.box.left)
        return;
    const auto over = [&](const RnnWord& w) {
        const int middle = (w.box.left + w.box.right) / 2;
        return w.box.right > w.box.left && middle >= number.box.left && middle <= number.box.right;
    };
    size_t first = from;
    while (first < reading.words.size() && !over(reading.words[first]))
        ++first;
    size_t end = first;
    std::u16string read;
    while (end < reading.words.size() && over(reading.words[end]))
        read += reading.words[end++].text();
    if (first == end || read == number.text)
        return;
    reading.words.erase(reading.words.begin() + ptrdiff_t(first), reading.words.begin() + ptrdiff_t(end));
    insert_classic_word(reading, first, number);
}

} // namespace

int keep_classic_leaders(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    int kept = 0;
    for (size_t i = 0; i < classic.size();) {
        int dots = 0;
        const size_t j = leader_dots(classic[i].text) > 0 || unread_marks(classic[i].text) > 0
            ? leader_end(classic, i, dots)
            : i;
        if (dots < LEADER_LEAST_DOTS || !has_placed_words(reading)) {
            i = std::max(j, i + 1);
            continue;
        }
        // A dot's room is its share of the leader: the reader's mark may stand anywhere in the room
        // of the first or the last dot.
        const int room = (classic[j - 1].box.right - classic[i].box.left) / (2 * dots);
        const int left = classic[i].box.left - room, right = classic[j - 1].box.right + room;
        const auto inside = [&](const RnnBox& b) {
            const int middle = (b.left + b.right) / 2;
            return b.right > b.left && middle >= left && middle <= right;
        };
        // The reader's characters over the leader give way to the classic dots; a word keeps its
        // characters outside it ("writes...-\u00AB" keeps "writes").
        for (size_t k = 0; k < reading.words.size();) {
            RnnWord& w = reading.words[k];
            const size_t before = w.chars.size();
            w.chars.erase(std::remove_if(w.chars.begin(), w.chars.end(), [&](const RnnChar& c) { return inside(c.box); }),
                          w.chars.end());
            if (w.chars.empty() && (before > 0 || inside(w.box))) {
                reading.words.erase(reading.words.begin() + ptrdiff_t(k));
                continue;
            }
            if (w.chars.size() != before) {
                // What stood on both sides of the leader ("namens......15" less its dots) is two words.
                const auto after = std::find_if(w.chars.begin(), w.chars.end(),
                                                [&](const RnnChar& c) { return (c.box.left + c.box.right) / 2 > right; });
                if (after != w.chars.begin() && after != w.chars.end()) {
                    RnnWord tail;
                    tail.chars.assign(after, w.chars.end());
                    tail.box = { tail.chars.front().box.left, tail.chars.back().box.right, w.box.top, w.box.bottom };
                    w.chars.erase(after, w.chars.end());
                    reading.words.insert(reading.words.begin() + ptrdiff_t(k) + 1, std::move(tail));
                }
                RnnWord& kept = reading.words[k];
                kept.box.left = kept.chars.front().box.left;
                kept.box.right = kept.chars.back().box.right;
            }
            ++k;
        }
        size_t at = 0;
        while (at < reading.words.size() && reading.words[at].box.left < left)
            ++at;
        for (size_t c = i; c < j; ++c) {
            const int unread = unread_marks(classic[c].text);
            const ClassicWordBox periods { std::u16string(size_t(std::max(unread, 0)), u'.'), classic[c].box };
            insert_classic_word(reading, at++, unread > 0 ? periods : classic[c]);
        }
        if (j < classic.size())
            keep_classic_number(reading, at, classic[j]);
        ++kept;
        i = j;
    }
    return kept;
}

namespace
{

// Three periods in a row spelled as the glyph.
std::u16string with_ellipses(std::u16string t)
{
    for (size_t k = t.find(u"..."); k != std::u16string::npos; k = t.find(u"...", k + 1))
        t.replace(k, 3, u"\u2026");
    return t;
}

// The reader passes over a comma set close before an ellipsis ("\u00BB\u2026" for "\u00BB,\u2026"), a
// small mark beside the dots: where the classic word holds it and the reader's word over it is
// that word without it, the comma goes back before the reader's dots.
int keep_classic_commas_before_ellipses(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    int kept = 0;
    for (const ClassicWordBox& c : classic) {
        const std::u16string text = with_ellipses(c.text);
        const size_t at = text.find(u",\u2026");
        if (at == std::u16string::npos || at == 0 || c.box.right <= c.box.left)
            continue;
        std::u16string without = text;
        without.erase(at, 1);
        for (RnnWord& w : reading.words) {
            const int middle = (w.box.left + w.box.right) / 2;
            if (w.box.right <= w.box.left || middle < c.box.left || middle > c.box.right
                || with_ellipses(w.text()) != without)
                continue;
            // The reader's characters before its dots spell the classic ones before the comma.
            size_t k = 0;
            std::u16string before;
            while (k < w.chars.size() && before.size() < at)
                before += w.chars[k++].text;
            if (before != text.substr(0, at) || k == 0 || k >= w.chars.size())
                continue;
            const RnnChar& prev = w.chars[k - 1];
            const RnnChar& next = w.chars[k];
            RnnChar comma = next;
            comma.text = u",";
            comma.box.left = std::min(prev.box.right, next.box.left);
            comma.box.right = std::max(prev.box.right, next.box.left);
            comma.proba = std::min(prev.proba, next.proba);
            w.chars.insert(w.chars.begin() + ptrdiff_t(k), comma);
            ++kept;
            break;
        }
    }
    return kept;
}

} // namespace

int keep_classic_ellipses(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    int kept = 0;
    for (const ClassicWordBox& c : classic) {
        const int dots = leader_dots(c.text);
        if (dots < 2 || dots >= LEADER_LEAST_DOTS || c.box.right <= c.box.left)
            continue;
        // The reader's word of dots over the classic one: the classic dots are the ink's own
        // pieces, one a dot, where the reader may spell one dot and an ellipsis for three.
        for (size_t k = 0; k < reading.words.size(); ++k) {
            RnnWord& w = reading.words[k];
            const std::u16string t = w.text();
            const int read = leader_dots(t);
            const int middle = (w.box.left + w.box.right) / 2;
            if (read == 0 || read == dots || w.box.right <= w.box.left || middle < c.box.left || middle > c.box.right)
                continue;
            reading.words.erase(reading.words.begin() + ptrdiff_t(k));
            insert_classic_word(reading, k, c);
            ++kept;
            break;
        }
    }
    // The classic decision reads an ellipsis glyph where the page's three periods stand closer
    // than its dots: the reader's three periods over that word are the glyph.
    for (const ClassicWordBox& c : classic) {
        size_t glyphs = size_t(std::count(c.text.begin(), c.text.end(), u'\u2026'));
        if (glyphs == 0 || c.box.right <= c.box.left)
            continue;
        for (RnnWord& w : reading.words) {
            const int middle = (w.box.left + w.box.right) / 2;
            if (w.box.right <= w.box.left || middle < c.box.left || middle > c.box.right)
                continue;
            const auto period = [&](size_t i) { return i < w.chars.size() && w.chars[i].text == u"."; };
            for (size_t i = 0; i + 2 < w.chars.size() && glyphs > 0; ++i) {
                if (!period(i) || !period(i + 1) || !period(i + 2) || (i > 0 && period(i - 1)) || period(i + 3))
                    continue;
                RnnChar& first = w.chars[i];
                first.text = u"\u2026";
                first.box.right = w.chars[i + 2].box.right;
                first.proba = std::min({ first.proba, w.chars[i + 1].proba, w.chars[i + 2].proba });
                w.chars.erase(w.chars.begin() + ptrdiff_t(i) + 1, w.chars.begin() + ptrdiff_t(i) + 3);
                --glyphs;
                ++kept;
            }
        }
    }
    kept += keep_classic_commas_before_ellipses(reading, classic);
    return kept;
}

int keep_classic_periods(RnnReading& reading, const std::vector<ClassicWordBox>& classic,
    const std::u16string& following, const LineImage* image)
{
    const auto word_char = [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); };
    int kept = 0;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        RnnWord& w = reading.words[k];
        if (w.chars.empty() || w.box.right <= w.box.left || w.chars.back().text.empty()
            || !word_char(w.chars.back().text.back()))
            continue;
        const std::u16string next = k + 1 < reading.words.size() ? reading.words[k + 1].text() : following;
        const bool sentence = begins_with_capital(next);
        if (!sentence && !image)
            continue;
        const char16_t last = w.chars.back().text.back();
        for (const ClassicWordBox& c : classic) {
            // The classic word ends in the reader's last letter (or the digit it looks like) and a
            // period: where the classic letter differs, the "period" may be a piece of the letter
            // it misread ("hé." for "há"). A letter broken into a stem and ticks ("NEWROO'I''." for
            // "NEWROOT.") leaves its pieces above the baseline: the period after them is the sentence's.
            const size_t n = c.text.size();
            const bool brokenLetter = n >= 3 && std::u16string_view(u"'\u2019\u2018`\"").find(c.text[n - 2])
                    != std::u16string_view::npos && is_letter(c.text[0]);
            if (n < 2 || c.text[n - 1] != u'.'
                || (c.text[n - 2] != last && !is_digit_lookalike(c.text[n - 2], last) && !brokenLetter))
                continue;
            // The two words end together, within half the classic word's height (a period and
            // the room before it); the classic word lies over the reader's word's end.
            const int slack = (c.box.bottom - c.box.top) / 2;
            if (c.box.left >= w.box.right || c.box.right < w.box.left || std::abs(c.box.right - w.box.right) > slack)
                continue;
            if (!sentence) {
                // The period dot at the classic period's columns, passed over by the reader.
                if (respelled(reading, put_back_periods(reading, *image, c.box.right - slack, c.box.right + slack + 1)) > 0)
                    ++kept;
                break;
            }
            RnnChar period = w.chars.back();
            period.text = u".";
            period.box.left = std::min(period.box.right, c.box.right);
            period.box.right = std::max(period.box.right, c.box.right);
            period.proba = reading.min_proba;
            w.chars.push_back(period);
            w.box.right = std::max(w.box.right, c.box.right);
            ++kept;
            break;
        }
    }
    return kept;
}

namespace
{

bool is_curly_double_quote(char16_t c)
{
    return c == LEFT_DOUBLE_QUOTE || c == RIGHT_DOUBLE_QUOTE || c == LOW_DOUBLE_QUOTE;
}

// The marks that may follow a closing quotation mark in its word.
bool follows_quotation(char16_t c) { return std::u16string_view(u",.;:!?)").find(c) != std::u16string_view::npos; }

// The place of the word's closing mark: its last character before the marks that may follow one.
size_t closing_place(const std::u16string& w)
{
    size_t k = w.size();
    while (k > 0 && follows_quotation(w[k - 1]))
        --k;
    return k == 0 ? std::u16string::npos : k - 1;
}

bool is_curly_quote(char16_t c) { return is_curly_double_quote(c) || c == u'\u2018' || c == u'\u2019'; }

// The curly quote the classic word whose edge stands where the reader's word's does reads at that
// edge (its first character, or its closing place), 0 for none.
char16_t classic_curly_at(const std::vector<ClassicWordBox>& classic, const RnnWord& w, bool start)
{
    for (const ClassicWordBox& c : classic) {
        const int slack = (c.box.bottom - c.box.top) / 2;
        if (c.text.empty() || std::abs(start ? c.box.left - w.box.left : c.box.right - w.box.right) > slack)
            continue;
        const size_t at = start ? 0 : closing_place(c.text);
        if (at != std::u16string::npos && is_curly_quote(c.text[at]))
            return c.text[at];
    }
    return 0;
}

} // namespace

int keep_classic_curly_quotes(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    int changed = 0;
    const auto straight = [](char16_t c) { return c == u'"' || c == u'\''; };
    for (RnnWord& w : reading.words) {
        std::u16string t = w.text();
        if (w.box.right <= w.box.left || t.empty())
            continue;
        bool any = false;
        if (straight(t.front()))
            if (const char16_t c = classic_curly_at(classic, w, true))
                t.front() = c, any = true;
        const size_t end = closing_place(t);
        if (end != std::u16string::npos && end > 0 && straight(t[end]))
            if (const char16_t c = classic_curly_at(classic, w, false))
                t[end] = c, any = true;
        if (any)
            set_letters(w, t), ++changed;
    }
    return changed;
}

namespace
{

// The quotation marks that open a quotation, each with the mark that closes it in the same print
// (German »…« and „…“, French «…», English “…” and ‘…’, Swedish ”…”, straight "…").
constexpr std::pair<char16_t, char16_t> kQuotePairs[] = {
    { u'\u00BB', u'\u00AB' },
    { u'\u00AB', u'\u00BB' },
    { u'\u201E', u'\u201C' },
    { u'\u201C', u'\u201D' },
    { u'\u201D', u'\u201D' },
    { u'\u201A', u'\u2018' },
    { u'\u2018', u'\u2019' },
    { u'"', u'"' },
};

// Where the reader's word `read` takes the quotation mark the classic word `word` has and it left
// out, the other of its pair in place: the place to put it before (`word` is `read` with that one
// mark more), or npos.
size_t lost_quote_place(const std::u16string& read, const std::u16string& word)
{
    if (read.size() < 2 || word.size() != read.size() + 1)
        return std::u16string::npos;
    for (const auto& [open, close] : kQuotePairs) {
        // The opening mark lost, the closing one read.
        if (word.front() == open && word.compare(1, std::u16string::npos, read) == 0) {
            const size_t end = closing_place(read);
            if (end != std::u16string::npos && end > 0 && read[end] == close)
                return 0;
        }
        // The closing mark lost, the opening one read.
        const size_t end = closing_place(word);
        if (read.front() == open && end != std::u16string::npos && end > 1 && word[end] == close
            && word.compare(0, end, read, 0, end) == 0
            && word.compare(end + 1, std::u16string::npos, read, end, std::u16string::npos) == 0)
            return end;
    }
    return std::u16string::npos;
}

// Whether the reader's word `text`, at `index` of the reading, is the classic `word` without the
// quotation mark that opens it, before letters or figures, and a later word of the reading closes
// that quotation (its pair's other mark, with none of its opening marks before it).
bool opening_quote_lost_before_later_close(const RnnReading& reading, size_t index, const std::u16string& text,
    const std::u16string& word)
{
    if (text.empty() || word.size() != text.size() + 1 || word.compare(1, std::u16string::npos, text) != 0
        || !(is_letter(text[0]) || (text[0] >= u'0' && text[0] <= u'9')))
        return false;
    for (const auto& [open, close] : kQuotePairs) {
        if (word.front() != open || open == u'"')
            continue;
        // The reader reads a double mark's closing one as any of them (settle_low_quotation_marks
        // settles which).
        const bool doubled = is_curly_double_quote(open);
        for (size_t k = index + 1; k < reading.words.size(); ++k)
            for (const char16_t c : reading.words[k].text()) {
                if (c == close || (doubled && c != open && (c == u'"' || is_curly_double_quote(c))))
                    return true;
                if (c == open)
                    return false;
            }
        return false;
    }
    return false;
}

} // namespace

namespace
{

// The letters or figures the classic word `word` quotes where the reader's word `read` is the same
// marks with nothing between them (”” beside ”0”, "”," beside "”L”,"): up to three, else empty.
std::u16string quoted_between_lost(const std::u16string& read, const std::u16string& word)
{
    constexpr size_t MOST_LOST = 3;
    if (read.size() < 2 || word.size() <= read.size() || word.size() > read.size() + MOST_LOST)
        return {};
    for (const auto& [open, close] : kQuotePairs) {
        if (read[0] != open || read[1] != close || word[0] != open)
            continue;
        const size_t lost = word.size() - read.size();
        const std::u16string between = word.substr(1, lost);
        const bool lettersOrFigures = std::all_of(between.begin(), between.end(),
            [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); });
        if (lettersOrFigures && word.compare(1 + lost, std::u16string::npos, read, 1, std::u16string::npos) == 0)
            return between;
    }
    return {};
}

} // namespace

int keep_classic_quoted_characters(RnnReading& reading, const std::u16string& classic)
{
    return walk_classic_words(reading, classic, [&](RnnWord& w, const std::u16string& text, const std::u16string& word) {
        const std::u16string between = quoted_between_lost(text, word);
        if (between.empty() || w.chars.empty())
            return false;
        for (size_t k = 0; k < between.size(); ++k)
            insert_letter(w, 1 + k, between[k]);
        return true;
    });
}

int keep_classic_quote_pairs(RnnReading& reading, const std::u16string& classic)
{
    return walk_classic_words(reading, classic, [&](RnnWord& w, const std::u16string& text, const std::u16string& word) {
        size_t at = lost_quote_place(text, word);
        // The quotation closes on a later word of the line.
        if (at == std::u16string::npos && opening_quote_lost_before_later_close(reading, size_t(&w - reading.words.data()), text, word))
            at = 0;
        if (at == std::u16string::npos)
            return false;
        insert_letter(w, at, word[at]);
        return true;
    });
}

int keep_classic_hyphens(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    constexpr char16_t EN_DASH = u'\u2013';
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string t = w.text();
        if (w.box.right <= w.box.left || t.find(EN_DASH) == std::u16string::npos)
            continue;
        for (const ClassicWordBox& c : classic) {
            const int slack = (c.box.bottom - c.box.top) / 2;
            if (c.text.size() != t.size() || std::abs(c.box.left - w.box.left) > slack
                || std::abs(c.box.right - w.box.right) > slack)
                continue;
            bool any = false;
            for (size_t k = 0; k < t.size(); ++k)
                if (t[k] == EN_DASH && c.text[k] == u'-')
                    t[k] = u'-', any = true, ++changed;
            if (any) {
                set_letters(w, t);
                break;
            }
        }
    }
    return changed;
}

namespace
{

// Joins each pair of neighbouring reader words that `pair` accepts and one classic word spans.
template <typename Pair> int join_reader_words_one_classic_word_spans(RnnReading& reading,
    const std::vector<ClassicWordBox>& classic, Pair pair)
{
    int joined = 0;
    for (size_t k = 0; k + 1 < reading.words.size();) {
        RnnWord &a = reading.words[k], &b = reading.words[k + 1];
        const bool oneClassicWord = pair(a, b)
            && std::any_of(classic.begin(), classic.end(),
                [&](const ClassicWordBox& c) { return c.box.left < a.box.right && c.box.right > b.box.left; });
        if (!oneClassicWord) {
            ++k;
            continue;
        }
        a.chars.insert(a.chars.end(), b.chars.begin(), b.chars.end());
        a.box.right = std::max(a.box.right, b.box.right);
        a.box.top = std::min(a.box.top, b.box.top), a.box.bottom = std::max(a.box.bottom, b.box.bottom);
        a.in_dictionary = false;
        reading.words.erase(reading.words.begin() + ptrdiff_t(k + 1));
        ++joined;
    }
    return joined;
}

} // namespace

int join_quoted_words_the_classic_joins(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    return join_reader_words_one_classic_word_spans(reading, classic, [&](const RnnWord& a, const RnnWord& b) {
        return vek_dec_quoted_word_cut(a.text(), b.text(), true) && a.box.right > a.box.left && b.box.right > b.box.left;
    });
}

int join_brackets_the_classic_joins(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    const auto lone_closing = [](const std::u16string& t) {
        return !t.empty() && (t[0] == u')' || t[0] == u']')
            && std::all_of(t.begin() + 1, t.end(), [](char16_t c) { return std::u16string_view(u"!,.:;?").find(c) != std::u16string_view::npos; });
    };
    // The classic word over the blank closes its bracket there too, read either way round.
    const auto classic_closes = [&](const RnnWord& a, const RnnWord& b) {
        return std::any_of(classic.begin(), classic.end(), [&](const ClassicWordBox& c) {
            size_t end = c.text.size();
            while (end > 0 && std::u16string_view(u"!,.:;?").find(c.text[end - 1]) != std::u16string_view::npos)
                --end;
            return c.box.left < a.box.right && c.box.right > b.box.left && end > 1
                && (c.text[end - 1] == u')' || c.text[end - 1] == u']');
        });
    };
    return join_reader_words_one_classic_word_spans(reading, classic, [&](const RnnWord& a, const RnnWord& b) {
        const std::u16string tb = b.text();
        if (a.box.right <= a.box.left || b.box.right <= b.box.left)
            return false;
        // A plural's ending in brackets set apart from its word ("DIRECTORY (ies)"): no text
        // parts them.
        if (!tb.empty() && tb[0] == u'(' && !stem_before_bracketed_ending(a.text() + tb).empty())
            return true;
        if (!lone_closing(tb))
            return false;
        DecOpenBrackets open;
        for (const RnnWord& w : reading.words) {
            open.read(w.text());
            if (&w == &a)
                break;
        }
        return open.opens(tb[0]) || classic_closes(a, b);
    });
}

int join_marks_the_classic_joins(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    const auto closing = [](char16_t c) { return std::u16string_view(u".,;:!?)]").find(c) != std::u16string_view::npos; };
    const auto opening = [](char16_t c) { return c == u'(' || c == u'['; };
    return join_reader_words_one_classic_word_spans(reading, classic, [&](const RnnWord& a, const RnnWord& b) {
        const std::u16string ta = a.text(), tb = b.text();
        const bool mark = !ta.empty() && !tb.empty() && (closing(tb.front()) || opening(ta.back()));
        return mark && a.box.right > a.box.left && b.box.right > b.box.left;
    });
}

namespace
{

// Twice a character's centre, of a reader's character that has a box of its own; -1 for none.
int doubled_centre(const RnnChar& ch)
{
    return ch.text.size() == 1 && ch.box.right > ch.box.left ? ch.box.left + ch.box.right : -1;
}

} // namespace

bool reader_characters_keep_the_pitch(const RnnReading& reading, int pitch)
{
    // Steps inside the reader's words, in halves of a pixel: one cell is 2 * pitch.
    int steps = 0, onePitch = 0;
    for (const RnnWord& w : reading.words)
        for (size_t k = 0; k + 1 < w.chars.size(); ++k) {
            const int a = doubled_centre(w.chars[k]), b = doubled_centre(w.chars[k + 1]);
            if (a < 0 || b < 0)
                continue;
            ++steps;
            const int step = b - a;
            if (PITCH_STEP_LOW_DEN * step >= 2 * PITCH_STEP_LOW_NUM * pitch
                && PITCH_STEP_HIGH_DEN * step <= 2 * PITCH_STEP_HIGH_NUM * pitch)
                ++onePitch;
        }
    return pitch > 0 && steps >= PITCH_STEPS_LEAST && PITCH_KEPT_DEN * onePitch >= PITCH_KEPT_NUM * steps;
}

int join_words_in_neighbouring_cells(RnnReading& reading, const std::vector<ClassicWordBox>& classic, int pitch)
{
    if (!reader_characters_keep_the_pitch(reading, pitch))
        return 0;
    return join_reader_words_one_classic_word_spans(reading, classic, [&](const RnnWord& a, const RnnWord& b) {
        const int left = a.chars.empty() ? -1 : doubled_centre(a.chars.back());
        const int right = b.chars.empty() ? -1 : doubled_centre(b.chars.front());
        // A blank cell between them sets the centres two cells apart; neighbouring cells, one.
        return left >= 0 && right > left && NEIGHBOUR_STEP_DEN * (right - left) < 2 * NEIGHBOUR_STEP_NUM * pitch;
    });
}

int settle_right_quotation_marks(RnnReading& reading, const std::vector<ClassicWordBox>& classic)
{
    int changed = 0;
    // The classic word whose edge stands where the reader's word's does, and reads a curly mark there.
    const auto classic_curly = [&](const RnnWord& w, bool start) {
        const char16_t c = classic_curly_at(classic, w, start);
        return c != 0 && is_curly_double_quote(c);
    };
    // A line is set in one print: where it holds a curly double mark, its straight ones are the
    // reader's reading of the same mark.
    const bool curlyLine = std::any_of(reading.words.begin(), reading.words.end(), [](const RnnWord& w) {
        const std::u16string t = w.text();
        return std::any_of(t.begin(), t.end(), [](char16_t c) { return c == LEFT_DOUBLE_QUOTE || c == RIGHT_DOUBLE_QUOTE; });
    });
    for (RnnWord& w : reading.words) {
        std::u16string t = w.text();
        for (char16_t& c : t)
            if (c == LEFT_DOUBLE_QUOTE)
                c = RIGHT_DOUBLE_QUOTE, ++changed;
        if ((curlyLine || w.box.right > w.box.left) && !t.empty()) {
            if (t.front() == u'"' && (curlyLine || classic_curly(w, true)))
                t.front() = RIGHT_DOUBLE_QUOTE, ++changed;
            const size_t end = closing_place(t);
            if (end != std::u16string::npos && end > 0 && t[end] == u'"' && (curlyLine || classic_curly(w, false)))
                t[end] = RIGHT_DOUBLE_QUOTE, ++changed;
        }
        set_letters(w, t);
    }
    return changed;
}

bool low_quotation_left_open(const std::u16string& text, bool openBefore)
{
    bool open = openBefore;
    for (size_t k = 0; k < text.size(); ++k) {
        const bool wordStart = k == 0 || text[k - 1] == u' ' || text[k - 1] == u'\n';
        // Two commas open a quotation only before a letter: a face the templates do not know
        // reads as commas throughout (",,:it"). A period and a comma (the templates' reading of a
        // thin stroke) or two periods only before a capital: that face's cuts give them before
        // its small letters too (".,ÿen").
        const auto low = [&](size_t i) { return text[i] == u',' || text[i] == u'.'; };
        const bool commas = wordStart && k + 2 < text.size() && low(k) && low(k + 1)
            && (text.compare(k, 2, u",,") == 0 ? is_letter(text[k + 2]) : is_capital(text[k + 2]));
        // No comma opens a word: one before a capital is the mark's two strokes cut as one.
        const bool comma = wordStart && k + 1 < text.size() && text[k] == u',' && is_capital(text[k + 1]);
        if (text[k] == LOW_DOUBLE_QUOTE || commas || comma)
            open = true;
        else if (text[k] == RIGHT_DOUBLE_QUOTE || text[k] == u'"' || text[k] == LEFT_DOUBLE_QUOTE)
            open = false;
    }
    return open;
}

namespace
{

// Whether the classic word whose right edge stands where the reader's word's does ends with a
// double mark's two strokes after its letters.
bool classic_word_ends_with_two_strokes(const std::vector<ClassicWordBox>& classic, const RnnWord& w)
{
    if (w.box.right <= w.box.left)
        return false;
    for (const ClassicWordBox& c : classic) {
        const int slack = (c.box.bottom - c.box.top) / 2;
        const std::u16string& t = c.text;
        if (t.size() < 2 || std::abs(c.box.right - w.box.right) > slack)
            continue;
        const bool commas = t.size() >= 3 && t.compare(t.size() - 2, 2, u",,") == 0 && is_letter(t[t.size() - 3]);
        const bool mark = (t.back() == LOW_DOUBLE_QUOTE || t.back() == LEFT_DOUBLE_QUOTE) && is_letter(t[t.size() - 2]);
        return commas || mark;
    }
    return false;
}

} // namespace

int settle_low_quotation_marks(RnnReading& reading, bool openBefore, const std::vector<ClassicWordBox>* classic,
    bool closesLeft, const LineImage* image)
{
    int changed = 0;
    bool open = openBefore;
    bool highOpen = false; // a quotation opened with “, as English sets it
    for (RnnWord& w : reading.words) {
        std::u16string t = w.text();
        bool any = false;
        const size_t end = closing_place(t);
        for (size_t k = 0; k < t.size(); ++k) {
            const bool afterLetter = k > 0 && is_letter(t[k - 1]);
            if (t[k] == LOW_DOUBLE_QUOTE) {
                open = true;
            } else if (k == 0 && t[k] == u',' && t.size() > 1 && is_capital(t[1])) {
                // No comma opens a word: the reader took the low opening mark's two strokes for one.
                t[k] = LOW_DOUBLE_QUOTE, open = true, any = true, ++changed;
            } else if (open && (t[k] == RIGHT_DOUBLE_QUOTE || t[k] == u'"' || t[k] == LEFT_DOUBLE_QUOTE)) {
                open = false;
                if (t[k] != LEFT_DOUBLE_QUOTE)
                    t[k] = LEFT_DOUBLE_QUOTE, any = true, ++changed;
            } else if (t[k] == LEFT_DOUBLE_QUOTE && k == 0 && t.size() > 1 && is_letter(t[1])) {
                highOpen = true;
            } else if (t[k] == RIGHT_DOUBLE_QUOTE && highOpen) {
                highOpen = false;
            } else if (closesLeft && t[k] == RIGHT_DOUBLE_QUOTE && k == end && afterLetter) {
                t[k] = LEFT_DOUBLE_QUOTE, any = true, ++changed;
            } else if (t[k] == u',' && k + 1 == t.size() && afterLetter
                       && ((open && classic && classic_word_ends_with_two_strokes(*classic, w))
                           || (closesLeft && image && ends_with_two_low_strokes(*image, w, open)))) {
                open = false;
                t[k] = LEFT_DOUBLE_QUOTE, any = true, ++changed;
            }
        }
        if (any)
            set_letters(w, t);
    }
    return changed;
}

int keep_classic_end_mark(RnnReading& reading, const std::u16string& classic)
{
    constexpr std::u16string_view END_MARKS = u".,;:";
    const auto end_mark = [&](char16_t c) { return END_MARKS.find(c) != std::u16string_view::npos; };
    const int kept = walk_classic_words(reading, classic, [&](RnnWord& w, const std::u16string& read, const std::u16string& word) {
        const size_t n = read.size();
        if (n < 3 || word.size() + 1 != n || !end_mark(read[n - 1]) || !end_mark(read[n - 2]) || read[n - 1] == read[n - 2]
            || !(is_letter(read[n - 3]) || (read[n - 3] >= u'0' && read[n - 3] <= u'9'))
            || read.compare(0, n - 2, word, 0, n - 2) != 0 || !end_mark(word.back()))
            return false;
        remove_letter(w, word.back() == read[n - 1] ? n - 2 : n - 1);
        return true;
    });
    return kept;
}

int drop_doubled_periods(RnnReading& reading, const std::u16string& classic)
{
    if (classic.find(u"..") != std::u16string::npos)
        return 0;
    int dropped = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string t = w.text();
        const size_t n = t.size();
        if (n < 3 || t[n - 1] != u'.' || t[n - 2] != u'.' || t[n - 3] == u'.'
            || std::none_of(t.begin(), t.end(), [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); }))
            continue;
        remove_letter(w, n - 1);
        ++dropped;
    }
    return dropped;
}

int drop_doubled_low_quotes(RnnReading& reading, const std::u16string& classic)
{
    const std::u16string twice = { LOW_DOUBLE_QUOTE, LOW_DOUBLE_QUOTE };
    if (classic.find(twice) != std::u16string::npos)
        return 0;
    int dropped = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string t = w.text();
        if (t.size() < 3 || t.compare(0, 2, twice) != 0 || t[2] == LOW_DOUBLE_QUOTE)
            continue;
        remove_letter(w, 1);
        ++dropped;
    }
    return dropped;
}

int keep_classic_letters_read_as_brackets(RnnReading& reading, const std::u16string& classic)
{
    constexpr std::u16string_view OPENING = u"([{", CLOSING = u")]}";
    static_assert(OPENING.size() == CLOSING.size());
    const std::u16string line = reading.text;
    // A bracket alone with no partner in the line, where the classic shapes read a stroke letter:
    // the reader's last steps take an i or l at its reading's edge for one ("ATTENZIONE: ]").
    const auto lone_stroke = [&](const std::u16string& read, const std::u16string& word) {
        const size_t open = OPENING.find(read[0]), close = CLOSING.find(read[0]);
        const bool unpaired = (open != std::u16string_view::npos && line.find(CLOSING[open]) == std::u16string::npos)
            || (close != std::u16string_view::npos && line.find(OPENING[close]) == std::u16string::npos);
        return unpaired && std::u16string_view(u"ilIj").find(word[0]) != std::u16string_view::npos;
    };
    return take_from_classic_words(reading, classic, [&](const std::u16string& read, const std::u16string& word) {
        if (read.size() != word.size())
            return std::optional<std::u16string>();
        if (read.size() == 1)
            return lone_stroke(read, word) ? std::optional(word) : std::nullopt;
        // A bracket between two letters with its partner in the word is one ("file(s)").
        const auto lone_bracket = [&](size_t k) {
            const size_t open = OPENING.find(read[k]), close = CLOSING.find(read[k]);
            if (open != std::u16string_view::npos)
                return read.find(CLOSING[open], k + 1) == std::u16string::npos;
            if (close != std::u16string_view::npos)
                return read.rfind(OPENING[close], k) == std::u16string::npos;
            return false;
        };
        bool any = false;
        for (size_t k = 0; k < read.size(); ++k) {
            if (read[k] == word[k])
                continue;
            const bool inside = k > 0 && k + 1 < read.size() && is_letter(read[k - 1]) && is_letter(read[k + 1]);
            if (!inside || !lone_bracket(k) || !is_letter(word[k]))
                return std::optional<std::u16string>();
            any = true;
        }
        return any ? std::optional(word) : std::nullopt;
    });
}

int drop_apostrophes_between_capitals(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known)
{
    const auto apostrophe = [](char16_t c) { return c == u'\'' || c == u'\u2019'; };
    if (std::any_of(classic.begin(), classic.end(), apostrophe))
        return 0;
    int dropped = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        for (size_t k = 1; k + 1 < text.size(); ++k) {
            if (!apostrophe(text[k]) || !is_capital(text[k - 1]) || !is_capital(text[k + 1]))
                continue;
            const std::u16string without = text.substr(0, k) + text.substr(k + 1);
            if (!known(letters_between_marks(without)))
                continue;
            remove_letter(w, k);
            ++dropped;
            break; // one a word: the word's letters changed
        }
    }
    return dropped;
}

} // namespace rereading
