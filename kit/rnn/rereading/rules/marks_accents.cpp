// The marks over and beside letters: accents, rings and dots the ink shows or lacks, brackets,
// bullets and asterisks, and the classic reading's marks kept.
#include "rules/marks_accents.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/lookalikes.h"
#include "rules/periods_commas.h"
#include "rules/words.h"

#include "alloc/alloc_hooks.h"
#include "base/basic_exception.h"
#include "base/quick_sort.h"
#include "dec_chars.h"
#include "dec_merge.h"
#include "dec_numbers.h"
#include "dec_post.h"
#include "dec_special.h"
#include "dtw.h"
#include "nn_casemap.h"
#include "text/LanguageLetters.h"
#include "text/Languages.h"
#include "text/ProgressMonitor.h"
#include "vek_logger.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <numeric>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

namespace rereading
{

namespace
{

// The word's characters in a row, each with its place in the reading (character, place in it), and
// the run of letters in it [from, to), marks at its ends aside (as the lexicon holds words).
struct WordRow {
    std::u16string text;
    std::vector<std::pair<size_t, size_t>> at;
    size_t from = 0, to = 0;
    std::u16string letters() const { return text.substr(from, to - from); }
};

WordRow word_row(const RnnWord& w)
{
    WordRow r;
    for (size_t i = 0; i < w.chars.size(); ++i)
        for (size_t k = 0; k < w.chars[i].text.size(); ++k)
            r.text += w.chars[i].text[k], r.at.push_back({ i, k });
    r.from = 0, r.to = r.text.size();
    while (r.from < r.to && !is_letter(r.text[r.from]))
        ++r.from;
    while (r.to > r.from && !is_letter(r.text[r.to - 1]))
        --r.to;
    return r;
}

// A web or mail address as read: a word holding "@" or "://", beginning with "www", or ending
// in a site's or a file's name (its "@" misread: "exampleodebian.eu").
bool reads_as_address(const std::u16string& word)
{
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; };
    size_t from = 0;
    while (from < word.size() && !is_letter(word[from]))
        ++from;
    const bool www = word.size() >= from + 3 && lower(word[from]) == u'w' && lower(word[from + 1]) == u'w'
        && lower(word[from + 2]) == u'w';
    return www || word.find(u'@') != std::u16string::npos || word.find(u"://") != std::u16string::npos
        || ends_as_site_or_file_name(word);
}

// Each letter of a reading's runs of letters (`minLetters` at least; a hyphen or an apostrophe
// between runs, as in "distribuí-lo" or "dell'isola", parts words the lexicon holds apart) that
// `remark` gives another mark from the ink over the letter's share of its character's box (0:
// left as read), where the run so spelled is one `known` knows. Returns how many words changed.
int settle_letters_by_their_marks(RnnReading& reading, size_t minLetters,
    const std::function<bool(const std::u16string&)>& known,
    const std::function<char16_t(char16_t, const RnnBox&)>& remark)
{
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const WordRow wr = word_row(w);
        const auto& at = wr.at;
        bool wordChanged = false;
        for (size_t a = 0, b = 0; a < wr.text.size(); a = b) {
            while (a < wr.text.size() && !is_letter(wr.text[a]))
                ++a;
            for (b = a; b < wr.text.size() && is_letter(wr.text[b]);)
                ++b;
            std::u16string letters = wr.text.substr(a, b - a);
            if (letters.empty() || letters.size() < minLetters)
                continue;
            for (size_t j = 0; j < letters.size(); ++j) {
                const auto [i, k] = at[a + j];
                const RnnBox& box = w.chars[i].box;
                const int n = int(w.chars[i].text.size()), width = box.right - box.left + 1;
                const RnnBox share { box.left + width * int(k) / n, box.left + width * (int(k) + 1) / n - 1, box.top,
                    box.bottom };
                const char16_t marked = remark(letters[j], share);
                if (!marked)
                    continue;
                std::u16string spelled = letters;
                spelled[j] = marked;
                if (!known(spelled))
                    continue;
                letters = spelled;
                w.chars[i].text[k] = marked;
                wordChanged = true;
            }
        }
        changed += wordChanged ? 1 : 0;
    }
    return changed;
}

// The letters under a ring and their twins under two dots (å ä, Å Ä, ů ü, Ů Ü).
constexpr std::array<std::pair<char16_t, char16_t>, 4> RING_TWINS = { {
    { u'\u00E5', u'\u00E4' }, { u'\u00C5', u'\u00C4' }, { u'\u016F', u'\u00FC' }, { u'\u016E', u'\u00DC' },
} };

// The twin of a letter under a ring or two dots; 0 for any other.
char16_t ring_twin(char16_t c)
{
    for (const auto& [ring, dots] : RING_TWINS) {
        if (c == ring)
            return dots;
        if (c == dots)
            return ring;
    }
    return 0;
}

// Whether the ink within the blot's box closes round paper: some paper there that the paper at
// the box's edges does not reach, four ways.
bool encloses_paper(const LineImage& img, const Blot& b)
{
    const int w = b.width(), h = b.height();
    if (w < 3 || h < 3)
        return false;
    std::vector<uint8_t> open(size_t(w) * size_t(h), 0);
    std::vector<std::pair<int, int>> todo;
    const auto reach = [&](int x, int y) {
        uint8_t& o = open[size_t(y) * size_t(w) + size_t(x)];
        if (!o && !ink(img, b.left + x, b.top + y))
            o = 1, todo.emplace_back(x, y);
    };
    for (int x = 0; x < w; ++x)
        reach(x, 0), reach(x, h - 1);
    for (int y = 0; y < h; ++y)
        reach(0, y), reach(w - 1, y);
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        if (x > 0)
            reach(x - 1, y);
        if (x + 1 < w)
            reach(x + 1, y);
        if (y > 0)
            reach(x, y - 1);
        if (y + 1 < h)
            reach(x, y + 1);
    }
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x)
            if (!open[size_t(y) * size_t(w) + size_t(x)] && !ink(img, b.left + x, b.top + y))
                return true;
    return false;
}

// What the ink over a character's share of its box is: 1 a ring (one blot alone over the
// share's middle column), 2 two dots (two blots alone, one each side of that column, none across
// it), 0 neither or unclear. Blots wholly over the small letters' top, as mark_above finds them
// (its window, no wider than a letter); the letter's body and a mark joined to it tell nothing.
// With `holed` (heavy ink), the ink over the small letters' top is cut from the letter's, and a
// ring is one blot that closes round paper: two dots run together close round none.
int ring_or_dots(const LineImage& img, const RnnBox& box, const Core& core, std::vector<uint8_t>& seen, bool holed)
{
    const int xh = core.height();
    // Heavy ink runs the mark into its letter's top: the mark is then what stands over it.
    const int lowest = holed ? core.top - 1 : core.top + xh / 2;
    const Blot window { std::max(0, box.left - xh / 2), std::min(img.width - 1, box.right + xh / 2), 0, lowest, 0 };
    clear_seen(seen, img, window, box.left, box.right, 0, lowest - 1);
    const int middle = (box.left + box.right) / 2;
    int across = 0, left = 0, right = 0, closes = 0;
    for (int y = 0; y < lowest; ++y)
        for (int x = std::max(0, box.left); x <= std::min(img.width - 1, box.right); ++x) {
            if (!ink(img, x, y) || seen[size_t(y) * size_t(img.width) + size_t(x)])
                continue;
            const Blot b = blot_at(img, x, y, window, seen);
            if (b.bottom >= core.top)
                continue; // the letter's own body, or a mark joined to it
            if (!(b.left > window.left && b.right < window.right && b.width() <= xh))
                return 0; // ink reaching on beside the letter: nothing to judge
            if (b.left <= middle && middle <= b.right)
                ++across;
            else
                ++(b.right < middle ? left : right);
            if (holed)
                closes += encloses_paper(img, b);
        }
    // The reader's boxes lag heavy ink's letters: there a ring may stand off the share's middle,
    // and beside a neighbour's ascender cut at the small letters' top, which closes round none.
    if (holed)
        return across + left + right == 1 && closes == 1 ? 1 : (across == 0 && left == 1 && right == 1 && closes == 0 ? 2 : 0);
    if (across == 1 && left == 0 && right == 0)
        return 1;
    return across == 0 && left == 1 && right == 1 ? 2 : 0;
}

// The picture's ink as its grey copy holds it, where it has one: set tight, a small letter's
// ring stands in the line above's blob, which the bits leave out and the grey keeps.
constexpr int GREY_INK = 128;

LineImage ink_of_grey(const LineImage& image)
{
    if (image.grey.size() != size_t(image.width) * size_t(image.height))
        return image;
    LineImage g = image;
    std::fill(g.bits.begin(), g.bits.end(), uint8_t(0));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.grey[size_t(y) * size_t(image.width) + size_t(x)] < GREY_INK)
                g.bits[size_t(y) * size_t(g.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return g;
}





// A mark over a letter is a third of the small letters' height wide or tall at least.
constexpr int MARK_SPAN_IN_X_HEIGHT = 3;

// The marks above a bare vowel in Latin print: acute, grave, circumflex, tilde, diaeresis, ring.
struct MarkedVowel {
    char16_t bare;
    std::u16string_view forms;
};

constexpr std::array<MarkedVowel, 11> kMarkedVowels = { {
    { u'a', u"\u00E1\u00E0\u00E2\u00E3\u00E4\u00E5" },
    { u'e', u"\u00E9\u00E8\u00EA\u00EB" },
    { u'o', u"\u00F3\u00F2\u00F4\u00F5\u00F6" },
    { u'u', u"\u00FA\u00F9\u00FB\u00FC" },
    { u'y', u"\u00FD\u00FF" },
    { u'A', u"\u00C1\u00C0\u00C2\u00C3\u00C4\u00C5" },
    { u'E', u"\u00C9\u00C8\u00CA\u00CB" },
    { u'I', u"\u00CD\u00CC\u00CE\u00CF" },
    { u'O', u"\u00D3\u00D2\u00D4\u00D5\u00D6" },
    { u'U', u"\u00DA\u00D9\u00DB\u00DC" },
    { u'Y', u"\u00DD" },
} };


Accent accent_in(const LineImage& img, const Blot& mark)
{
    return rereading::accent_in(img, mark.left, mark.top, mark.right, mark.bottom);
}


// The form of the marked vowel `form` under the mark `accent` instead (0 where it has none).
char16_t form_with_accent(char16_t form, Accent accent)
{
    for (const MarkedVowel& v : kMarkedVowels)
        if (v.forms.find(form) != std::u16string_view::npos)
            for (char16_t other : v.forms)
                if (accent_of(other) == accent)
                    return other;
    return 0;
}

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

// Twice a character's centre, of a reader's character that has a box of its own; -1 for none.
int doubled_centre(const RnnChar& ch)
{
    return ch.text.size() == 1 && ch.box.right > ch.box.left ? ch.box.left + ch.box.right : -1;
}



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

int drop_strokes_read_as_marks(RnnReading& reading, const LineImage& image)
{
    constexpr std::u16string_view OPENING = u"'`\u2018\u2019\u201C\u201D\"";
    const Core line = measured_core(image);
    if (line.baseline < 0 || heavy_ink(image, line))
        return 0;
    // A skewed line's rows drift along it (a camera's picture): a period at its high end stands
    // above the whole line's middle. A mark stays where its ink stands alone against the whole
    // line's rows or against those at its place (their drift drawn between the line's quarters
    // misses a short stretch's own).
    std::optional<SkewedCore> skew; // measured at the first mark met
    std::vector<uint8_t> seen(size_t(image.width) * size_t(image.height), 0);
    int dropped = 0;
    for (RnnWord& w : reading.words) {
        const WordRow wr = word_row(w);
        const std::u16string& row = wr.text;
        const auto& at = wr.at;
        std::vector<bool> drop(row.size(), false);
        const bool address = reads_as_address(row);
        for (size_t j = 0; j < row.size(); ++j) {
            const bool letterAfter = j + 1 < row.size() && is_letter(row[j + 1]);
            const bool figureAfter = j + 1 < row.size() && row[j + 1] >= u'0' && row[j + 1] <= u'9';
            const bool opening = j == 0 && OPENING.find(row[j]) != std::u16string_view::npos && letterAfter;
            const bool period
                = !address && row[j] == u'.' && j > 0 && is_letter(row[j - 1]) && (letterAfter || figureAfter);
            if (!opening && !period)
                continue;
            // A character holding several (the letters the reader put on one blot of ink) gives
            // each its share of the box; the reader's box is a guess from a few of its steps, so
            // the mark's ink is looked for a little beside it too.
            const auto [i, k] = at[j];
            const RnnBox& b = w.chars[i].box;
            const auto own_ink = [&](const Core& core) {
                const int xh = core.height(), middle = core.top + xh / 2;
                const int n = int(w.chars[i].text.size()), width = b.right - b.left + 1;
                const int x0 = b.left + width * int(k) / n - xh / 4;
                const int x1 = b.left + width * (int(k) + 1) / n - 1 + xh / 4;
                return opening ? lone_ink_in(image, x0, x1, 0, middle - 1, 0, middle - 1, xh, seen)
                               : lone_ink_in(image, x0, x1, middle, image.height - 1, middle, image.height - 1, xh, seen);
            };
            if (own_ink(line))
                continue;
            if (!skew)
                skew = skewed_core(image, line);
            drop[j] = !skew->skewed || !own_ink(core_beside(*skew, b));
        }
        for (size_t j = row.size(); j-- > 0;)
            if (drop[j]) {
                const auto [i, k] = at[j];
                w.chars[i].text.erase(k, 1);
                ++dropped;
            }
        w.chars.erase(std::remove_if(w.chars.begin(), w.chars.end(), [](const RnnChar& c) { return c.text.empty(); }),
            w.chars.end());
    }
    return dropped;
}


int settle_leaning_i_marks(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known, const std::function<bool(char16_t)>& writes)
{
    constexpr size_t MIN_LETTERS = 3;
    const Core core = measured_core(image);
    // Heavy ink too: the mark judged stands clear over the small letters, where heavy ink's run
    // into their stems tells nothing ("capítulo" in a bold face).
    if (core.baseline < 0)
        return 0;
    std::vector<uint8_t> seen; // sized by the first search
    return settle_letters_by_their_marks(reading, MIN_LETTERS, known, [&](char16_t letter, const RnnBox& share) -> char16_t {
        if (letter != u'i')
            return 0;
        // The i's own mark, wholly over the small letters: a dot stands upright, an acute's
        // stroke leans right, a grave's left.
        const Blot mark = mark_above(image, share, core, seen);
        if (mark.right < mark.left || mark.bottom >= core.top)
            return 0;
        const int lean = lean_of(tick_shape(image, mark), mark);
        const char16_t marked = lean > 0 ? u'\u00ED' : lean < 0 ? u'\u00EC' : 0;
        return marked && writes(marked) ? marked : 0;
    });
}

int settle_ring_marks(RnnReading& reading, const LineImage& picture,
    const std::function<bool(const std::u16string&)>& known, const std::function<bool(char16_t)>& writes)
{
    constexpr size_t MIN_LETTERS = 2;
    if (std::none_of(reading.words.begin(), reading.words.end(), [](const RnnWord& w) {
            const std::u16string t = w.text();
            return std::any_of(t.begin(), t.end(), [](char16_t c) { return ring_twin(c) != 0; });
        }))
        return 0;
    const LineImage image = ink_of_grey(picture);
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    // Heavy ink runs two dots into one blot across the letter's middle: there a ring is one
    // that closes round paper, as two dots run together do not.
    const bool heavy = heavy_ink(image, core);
    std::vector<uint8_t> seen; // sized by the first search
    return settle_letters_by_their_marks(reading, MIN_LETTERS, known, [&](char16_t letter, const RnnBox& share) -> char16_t {
        const char16_t twin = ring_twin(letter);
        // A capital's own top stands over the small letters, its counter closing round paper.
        if (!twin || !writes(twin) || (heavy && is_capital(twin)))
            return 0;
        const int seenMark = ring_or_dots(image, share, core, seen, heavy);
        const bool twinIsRing = std::any_of(
            RING_TWINS.begin(), RING_TWINS.end(), [&](const auto& t) { return t.first == twin; });
        return seenMark == (twinIsRing ? 1 : 2) ? twin : 0;
    });
}



int drop_marks_without_ink(RnnReading& reading, const RnnReading& read, const LineImage& image)
{
    // Small letters whose mark stands above them; the ring of å may be joined to its letter, ç
    // bears its mark below and ø its stroke through it. A capital's own ink rises over the small
    // letters, which the small letters' top alone cannot tell from a mark.
    constexpr std::u16string_view MARK_NOT_ABOVE = u"\u00E5\u00E7\u00F8";
    // Small letters no taller than the small letters' top: where the reading has them, their ink
    // tells that top (the line's core is the capitals' rows in a line of capitals).
    constexpr std::u16string_view SHORT_LETTERS = u"acemnorsuvwxz";
    constexpr size_t MIN_SHORT_LETTERS = 2;
    const auto marked_above = [&](char16_t c) {
        return c >= 0xE0 && c <= 0xFF && bare_letter(c) != c && MARK_NOT_ABOVE.find(c) == std::u16string_view::npos;
    };
    const Core core = measured_core(image);
    if (core.baseline < 0 || reading.words.size() != read.words.size())
        return 0;
    // The columns of a box looked at: its edges may reach a neighbour's ascender.
    const auto middle = [](const RnnBox& b) {
        const int margin = (b.right - b.left) / 8;
        return std::pair(b.left + margin, b.right - margin);
    };
    std::vector<int> tops;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars) {
            if (c.text.size() != 1 || SHORT_LETTERS.find(c.text[0]) == std::u16string_view::npos)
                continue;
            const auto [x0, x1] = middle(c.box);
            for (int y = 0; y <= core.baseline; ++y)
                if (ink_in(image, x0, x1, y, y)) {
                    tops.push_back(y);
                    break;
                }
        }
    if (tops.size() < MIN_SHORT_LETTERS)
        return 0;
    const int top = median_of(tops);
    // A round letter overshoots the small letters' top by a row or two; a mark, even one blurred
    // into its letter, rises well over it.
    const int highest = top - std::max(1, (core.baseline - top + 1) / 5);
    if (highest < 0 || top >= core.baseline)
        return 0;
    int changed = 0;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        RnnWord& w = reading.words[k];
        const RnnWord& r = read.words[k];
        if (w.chars.size() != r.chars.size())
            continue;
        for (size_t i = 0; i < w.chars.size(); ++i) {
            RnnChar& c = w.chars[i];
            const std::u16string& own = r.chars[i].text;
            if (c.text.size() != 1 || own.size() != 1 || !marked_above(c.text[0]) || bare_letter(c.text[0]) != own[0])
                continue;
            const auto [x0, x1] = middle(c.box);
            if (x1 <= x0 || ink_in(image, x0, x1, 0, highest))
                continue;
            c.text = own;
            ++changed;
        }
    }
    return changed;
}


Accent accent_of(char16_t form)
{
    switch (form) {
    case u'\u00E1':
    case u'\u00E9':
    case u'\u00F3':
    case u'\u00FA':
    case u'\u00FD':
    case u'\u00C1':
    case u'\u00C9':
    case u'\u00CD':
    case u'\u00D3':
    case u'\u00DA':
    case u'\u00DD':
        return Accent::Acute;
    case u'\u00E0':
    case u'\u00E8':
    case u'\u00F2':
    case u'\u00F9':
    case u'\u00C0':
    case u'\u00C8':
    case u'\u00CC':
    case u'\u00D2':
    case u'\u00D9':
        return Accent::Grave;
    case u'\u00E2':
    case u'\u00EA':
    case u'\u00F4':
    case u'\u00FB':
    case u'\u00C2':
    case u'\u00CA':
    case u'\u00CE':
    case u'\u00D4':
    case u'\u00DB':
        return Accent::Circumflex;
    case u'\u00E3':
    case u'\u00F5':
    case u'\u00C3':
    case u'\u00D5':
    case u'\u00D1':
        return Accent::Tilde;
    case u'\u00E4':
    case u'\u00EB':
    case u'\u00F6':
    case u'\u00FC':
    case u'\u00FF':
    case u'\u00C4':
    case u'\u00CB':
    case u'\u00CF':
    case u'\u00D6':
    case u'\u00DC':
        return Accent::Diaeresis;
    case u'\u00E5':
    case u'\u00C5':
        return Accent::Ring;
    case u'\u0419':
        return Accent::Breve;
    default:
        return Accent::Unknown;
    }
}

Accent accent_in(const LineImage& img, int left, int top, int right, int bottom)
{
    const int w = right - left + 1, h = bottom - top + 1;
    if (w <= 0 || h <= 0)
        return Accent::Unknown;
    const int wpr = (w + 31) / 32, rows = 3 * h + 1; // the body twice the mark's height
    std::vector<uint32_t> bits(size_t(wpr) * size_t(rows), 0);
    const auto set = [&](int x, int y) { bits[size_t(y) * size_t(wpr) + size_t(x / 32)] |= 0x80000000u >> (x % 32); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink(img, left + x, top + y))
                set(x, y);
    for (int y = h + 1; y < rows; ++y)
        for (int x = 0; x < w; ++x)
            set(x, y);
    switch (vek_dec_mark_ink(bits.data(), rows, w)) {
    case MarkInk::TwoDots:
        return Accent::Diaeresis;
    case MarkInk::Ring:
        return Accent::Ring;
    case MarkInk::OnePiece:
        break;
    default:
        return Accent::Unknown;
    }
    switch (vek_dec_mark_stroke(vek_dec_mark_shape(bits.data(), rows, w))) {
    case MarkStroke::Acute:
        return Accent::Acute;
    case MarkStroke::Grave:
        return Accent::Grave;
    case MarkStroke::Circumflex:
        return Accent::Circumflex;
    default:
        return Accent::Unknown;
    }
}



int settle_diaeresis_circumflex(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    const auto twoDotsOrCaret = [](const std::u16string& t) {
        const Accent a = t.size() == 1 ? accent_of(t[0]) : Accent::Unknown;
        return a == Accent::Diaeresis || a == Accent::Circumflex;
    };
    // The line is measured only where the reader read one of the two marks: most lines hold none.
    if (!reads_any(reading, twoDotsOrCaret))
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return 0;
    std::vector<uint8_t> seen; // sized by the first search
    const int xh = core.height();
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        size_t offset = 0;
        for (RnnChar& c : w.chars) {
            const size_t at = offset;
            offset += c.text.size();
            if (c.text.size() != 1)
                continue;
            const Accent read = accent_of(c.text[0]);
            if (read != Accent::Diaeresis && read != Accent::Circumflex)
                continue;
            // The mark's own ink, standing apart over the small letters and a third of their
            // height across (a speck is smaller).
            const Blot mark = whole_mark_above(image, c.box, core, seen);
            if (mark.right < mark.left || core.top - mark.bottom > xh
                || MARK_SPAN_IN_X_HEIGHT * std::max(mark.width(), mark.height()) < xh)
                continue;
            const Accent shape = accent_in(image, mark);
            const Accent other = read == Accent::Diaeresis ? Accent::Circumflex : Accent::Diaeresis;
            if (shape != other)
                continue;
            const char16_t form = form_with_accent(c.text[0], other);
            if (form == 0)
                continue;
            std::u16string t = text;
            t[at] = form;
            // The ink decides, but a word the lexicon knows as read is not spelled as one it does not.
            if (known(text) && !known(t))
                continue;
            c.text = std::u16string(1, form);
            ++changed;
        }
    }
    return changed;
}

int marks_the_ink_lacks(const RnnReading& reading, const LineImage& image, const std::u16string& classic)
{
    // A bracket's, a bar's or a dollar sign's stroke hangs under the baseline in every face, a
    // quarter of the small letters' height or more; a letter that stands on it, and its overshoot,
    // reach an eighth at most. The columns a letter's eighth beside the reader's are looked at too:
    // its box may stand a little off the ink.
    constexpr std::u16string_view HANGING = u"()[]{}|$";
    constexpr int DROP_IN_X_HEIGHT = 8, REACH_IN_X_HEIGHT = 2, BESIDE_IN_X_HEIGHT = 8;
    const std::vector<std::u16string> theirs = spaced_words(classic);
    if (theirs.size() != reading.words.size())
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    int words = 0;
    for (size_t n = 0; n < theirs.size(); ++n) {
        const RnnWord& w = reading.words[n];
        if (w.text().size() != theirs[n].size())
            return 0;
        bool changed = false;
        size_t at = 0;
        for (const RnnChar& c : w.chars) {
            const int k = int(c.text.size()), width = c.box.right - c.box.left + 1;
            for (int i = 0; i < k; ++i, ++at) {
                const char16_t ours = c.text[size_t(i)], mark = theirs[n][at];
                if (ours == mark)
                    continue;
                if (HANGING.find(mark) == std::u16string_view::npos || !is_letter(ours) || width < k)
                    return 0;
                RnnBox box = c.box;
                box.left = c.box.left + i * width / k, box.right = c.box.left + (i + 1) * width / k - 1;
                const Core core = core_beside(skew, box);
                const int xh = core.height(), beside = xh / BESIDE_IN_X_HEIGHT;
                if (xh < MIN_X_HEIGHT
                    || ink_in(image, box.left - beside, box.right + beside, core.baseline + std::max(1, xh / DROP_IN_X_HEIGHT) + 1,
                           core.baseline + xh / REACH_IN_X_HEIGHT))
                    return 0;
                changed = true;
            }
        }
        words += changed;
    }
    return words;
}

int drop_accents_on_specks(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // Small letters under an acute or a grave: one stroke, a third of the small letters' height
    // long at least (MARK_SPAN_IN_X_HEIGHT).
    constexpr std::u16string_view STROKE_MARKED = u"\u00E0\u00E1\u00E8\u00E9\u00EC\u00ED\u00F2\u00F3\u00F9\u00FA";
    const auto [core, stroke] = core_and_stroke(image);
    if (stroke == 0)
        return 0;
    const int xh = core.height();
    // A round letter overshoots the small letters' top by a row or two.
    const int highest = core.top - std::max(1, xh / 5);
    if (highest <= 0)
        return 0;
    std::vector<uint8_t> seen; // sized by the first search
    // Whether the ink over the box's middle columns, above the letter's overshoot, is specks alone
    // (each shorter and narrower than a stroke and than a mark's span), one at least; ink reaching
    // down into the letter may be its mark blurred into it.
    const auto specks_over = [&](const RnnBox& box) {
        const int margin = (box.right - box.left) / 8;
        const int x0 = std::max(0, box.left + margin), x1 = std::min(image.width - 1, box.right - margin);
        if (x1 < x0)
            return false;
        const Blot window { std::max(0, x0 - xh / 2), std::min(image.width - 1, x1 + xh / 2), 0,
            std::min(image.height - 1, core.top + xh / 2), 0 };
        clear_seen(seen, image, window.left, window.right, window.top, window.bottom);
        int specks = 0;
        for (int y = 0; y <= highest; ++y)
            for (int x = x0; x <= x1; ++x) {
                if (!ink(image, x, y) || seen[size_t(y) * size_t(image.width) + size_t(x)])
                    continue;
                const Blot b = blot_at(image, x, y, window, seen);
                const int across = std::max(b.width(), b.height());
                if (b.bottom >= core.top || across >= stroke || MARK_SPAN_IN_X_HEIGHT * across >= xh)
                    return false;
                ++specks;
            }
        return specks > 0;
    };
    int changed = 0;
    for (RnnWord& w : reading.words)
        for (RnnChar& c : w.chars) {
            if (c.text.size() != 1 || STROKE_MARKED.find(c.text[0]) == std::u16string_view::npos)
                continue;
            const char16_t own = c.text[0];
            c.text[0] = bare_letter(own);
            const std::u16string bare = w.text();
            c.text[0] = own;
            // The lexicon knows the bare word ("se" for "sé"), and the ink shows no stroke.
            if (!known(trimmed_of_marks(bare)) || !specks_over(c.box))
                continue;
            c.text[0] = bare_letter(own);
            ++changed;
        }
    return changed;
}

int settle_asterisks_between_letters(RnnReading& reading, const LineImage& image)
{
    const Core core = measured_core(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return 0;
    const int xh = core.height();
    int changed = 0;
    for (RnnWord& w : reading.words)
        for (size_t i = 1; i + 1 < w.chars.size(); ++i) {
            RnnChar& c = w.chars[i];
            const std::u16string &before = w.chars[i - 1].text, &after = w.chars[i + 1].text;
            if (c.text != u"*" || before.empty() || after.empty() || !is_letter(before.back()) || !is_letter(after.front()))
                continue;
            // The rows of the ink in the middle half of the step's columns, over the baseline.
            const int q = (c.box.right - c.box.left) / 4;
            const int x0 = std::max(0, c.box.left + q), x1 = std::min(image.width - 1, c.box.right - q);
            int top = -1, bottom = -1;
            for (int y = 0; x0 <= x1 && y <= std::min(core.baseline, image.height - 1); ++y)
                if (ink_in(image, x0, x1, y, y))
                    bottom = y, top = top < 0 ? y : top;
            // A plus's upright arm reaches down under the small letters' middle, its middle under
            // their top; an asterisk is raised, its spokes ending over that middle.
            if (top < 0 || 2 * (bottom - core.top) <= xh || top + bottom <= 2 * core.top)
                continue;
            c.text = u"+";
            ++changed;
        }
    return changed;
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






std::vector<int> reader_spaces(const RnnReading& reading, int originX)
{
    std::vector<int> out;
    for (size_t k = 1; k < reading.words.size(); ++k)
        out.push_back(originX + (reading.words[k - 1].box.right + reading.words[k].box.left) / 2);
    return out;
}


size_t repeated_addition(const std::u16string& c, const std::u16string& r)
{
    const size_t k = one_put_in_at(r, c);
    // r[k] is the added character; a run of it may have had any of its places.
    if (k == std::u16string::npos)
        return std::u16string::npos;
    const auto twin = [&](size_t at) { return r[at] == r[k] || (r[k] == u's' && r[at] == u'\u00DF'); };
    const bool repeated = (k > 0 && twin(k - 1)) || (k + 1 < r.size() && twin(k + 1));
    return repeated ? k : std::u16string::npos;
}

bool doubles_a_letter(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string r = without_spaces(recurrent);
    const size_t k = repeated_addition(without_spaces(classic), r);
    return k != std::u16string::npos && is_letter(r[k]);
}

} // namespace rereading
