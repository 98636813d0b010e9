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

// A stem stands this share of the small letters' height or taller (a capital's, a bracket's).
constexpr int STEM_IN_CORE_HEIGHTS_NUM = 5, STEM_IN_CORE_HEIGHTS_DEN = 4;

// The longest run of ink rows down one of the columns x0..x1 that leaves paper above and below it
// in the picture (a run from its top row or to its foot is the picture's edge or shadow, no mark).
int longest_standing_run(const LineImage& image, int x0, int x1)
{
    int longest = 0;
    for (int x = std::max(0, x0); x <= std::min(image.width - 1, x1); ++x)
        for (int y = 0; y < image.height;) {
            if (!ink(image, x, y)) {
                ++y;
                continue;
            }
            const int from = y;
            while (y < image.height && ink(image, x, y))
                ++y;
            if (from > 0 && y < image.height)
                longest = std::max(longest, y - from);
        }
    return longest;
}

// A mark's blot holds this share of the small letters' height squared or more (a dash, a quote's
// tick); a grainy page's speck holds a few pixels.
constexpr int MARK_PIXELS_IN_CORE_SQUARED = 24;

// Whether ink in the columns x0..x1 is a mark of its own: a blot of a mark's size or more, standing
// clear of the picture's edges (a photographed line's shaded edge reaches them) and within the
// columns, a core's half of slack to either side (the next letter's blot runs beyond them).
bool mark_ink_in(const LineImage& image, int x0, int x1, const Core& core)
{
    const int slack = std::max(1, core.height() / 2);
    const int least = std::max(4, core.height() * core.height() / MARK_PIXELS_IN_CORE_SQUARED);
    x0 = std::max(0, x0), x1 = std::min(image.width - 1, x1);
    if (x1 < x0)
        return false;
    std::vector<uint8_t> seen(size_t(image.width) * size_t(image.height), 0);
    const Blot window { 0, image.width - 1, 0, image.height - 1, 0 };
    for (int x = x0; x <= x1; ++x)
        for (int y = 0; y < image.height; ++y) {
            if (!ink(image, x, y) || seen[size_t(y) * size_t(image.width) + size_t(x)])
                continue;
            const Blot b = blot_at(image, x, y, window, seen);
            const bool atEdge = b.left == 0 || b.top == 0 || b.right == image.width - 1 || b.bottom == image.height - 1;
            if (b.pixels >= least && !atEdge && b.left >= x0 - slack && b.right <= x1 + slack)
                return true;
        }
    return false;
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

std::u16string_view marked_forms(const std::u16string& text)
{
    return text.size() == 1 ? rereading::marked_vowel_forms(text[0]) : std::u16string_view {};
}

Accent accent_in(const LineImage& img, const Blot& mark)
{
    return rereading::accent_in(img, mark.left, mark.top, mark.right, mark.bottom);
}

// The first row from y0 down to y1 with ink in the box's columns (y1 + 1 where none has).
int ink_top_under(const LineImage& img, const RnnBox& box, int y0, int y1)
{
    const int left = std::max(0, box.left), right = std::min(img.width - 1, box.right);
    y0 = std::max(0, y0), y1 = std::min(img.height - 1, y1);
    for (int y = y0; y <= y1; ++y)
        for (int x = left; x <= right; ++x)
            if (ink(img, x, y))
                return y;
    return y1 + 1;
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

bool is_ring_vowel(char16_t c) { return std::u16string_view(u"\u00E5\u00C5\u016F\u016E").find(c) != std::u16string_view::npos; }

// The classic vowel under a ring against the reader's same vowel under another mark.
bool ring_against_other_mark(char16_t read, char16_t classic)
{
    const auto bare = [](char16_t c) {
        return c == u'\u016F' ? u'u' : c == u'\u016E' ? u'U' : bare_letter(c);
    };
    return is_ring_vowel(classic) && !is_ring_vowel(read) && bare(read) == bare(classic) && bare(read) != read;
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

// The marks print sets twice in a row for a meaning of their own (a path's "::" and "//", an
// option's "--", a rule of "==" or "**").
constexpr std::u16string_view kDoubledMarks = u":/-=*_#|!?+";

// A mark is a sixth of the capitals' height across or tall at least (a speck of noise is smaller)
// and at most their height wide (more is a neighbour line's bar or a rule).
constexpr int MARK_SPAN_IN_CAP_HEIGHT = 6;

// A Latin capital's accent stands wholly over its top, but for an eighth of the capitals' height
// (the line's measure of their top is a row or two off), and rises an eighth over it at least: a
// quote beside a capital hangs from its top down a third of it.
constexpr int MARK_OVERLAP_IN_CAP_HEIGHT = 8;

// A capital's tonos stands in the capitals' upper half, before the letter's own ink.
constexpr int TONOS_DEPTH_IN_CAP_HEIGHT = 2;

// At least this many capitals measure the line's capitals.
constexpr size_t LEAST_MEASURED_CAPITALS = 2;

// The capitals about a place are measured by the nearest this many.
constexpr size_t NEAREST_CAPITALS = 5;

// The Greek capital vowels and the same under a tonos.
constexpr std::u16string_view GREEK_BARE = u"\u0391\u0395\u0397\u0399\u039F\u03A5\u03A9",
                              GREEK_TONOS = u"\u0386\u0388\u0389\u038A\u038C\u038E\u038F";

// The Latin capitals that carry marks, and the Cyrillic short i's И.
constexpr std::u16string_view MARKED_CAPITALS = u"AEIOUYN\u0418";

// A capital's marked forms: a Latin vowel's (acute, grave, circumflex, tilde, diaeresis, ring),
// Ñ, and the Cyrillic short i's breve.
std::u16string_view latin_forms(char16_t c)
{
    if (c == u'N')
        return u"\u00D1";
    if (c == u'\u0418')
        return u"\u0419";
    return c >= u'A' && c <= u'Z' ? marked_vowel_forms(c) : std::u16string_view {};
}

bool is_greek_capital(char16_t c)
{
    return (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || GREEK_TONOS.find(c) != std::u16string_view::npos;
}

bool is_marked_capital(char16_t c)
{
    if (GREEK_TONOS.find(c) != std::u16string_view::npos)
        return true;
    return std::any_of(MARKED_CAPITALS.begin(), MARKED_CAPITALS.end(),
        [&](char16_t bare) { return latin_forms(bare).find(c) != std::u16string_view::npos; });
}

// A capital of the Latin, Greek or Cyrillic scripts, bare or marked.
bool is_any_capital(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || is_greek_capital(c)
        || (c >= 0x410 && c <= 0x42F) || (c >= 0x400 && c <= 0x40F);
}

struct Caps {
    int top = 0, baseline = -1;
    int height() const { return baseline - top + 1; }
};

// Each bare capital's middle column, top and foot: the first and last inked rows in the middle
// half of its box (a marked one's top is its mark's; Q, J and the Cyrillic capitals with a tail
// reach under).
struct MeasuredCapital {
    int middle = 0, top = 0, foot = 0;
};

std::vector<MeasuredCapital> measured_capitals(const RnnReading& reading, const LineImage& img)
{
    static constexpr std::u16string_view REACHING_UNDER = u"QJ\u0414\u0424\u0426\u0429";
    std::vector<MeasuredCapital> found;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars) {
            if (c.text.size() != 1 || !is_any_capital(c.text[0]) || is_marked_capital(c.text[0])
                || REACHING_UNDER.find(c.text[0]) != std::u16string_view::npos)
                continue;
            const int width = c.box.right - c.box.left + 1;
            const int x0 = std::max(0, c.box.left + width / 4), x1 = std::min(img.width - 1, c.box.right - width / 4);
            int top = -1, foot = -1;
            for (int y = 0; y < img.height; ++y)
                for (int x = x0; x <= x1; ++x)
                    if (ink_pixel(img, x, y)) {
                        if (top < 0)
                            top = y;
                        foot = y;
                        break;
                    }
            if (top >= 0)
                found.push_back({ (c.box.left + c.box.right) / 2, top, foot });
        }
    return found;
}

// The capitals' top and foot about a column: the medians of the nearest measured capitals' (a
// line photographed askew climbs or falls along its length).
Caps capitals_about(std::vector<MeasuredCapital> measured, int column)
{
    Caps caps;
    if (measured.size() < LEAST_MEASURED_CAPITALS)
        return caps;
    const size_t n = std::min(measured.size(), NEAREST_CAPITALS);
    std::partial_sort(measured.begin(), measured.begin() + ptrdiff_t(n), measured.end(),
        [&](const MeasuredCapital& a, const MeasuredCapital& b) { return std::abs(a.middle - column) < std::abs(b.middle - column); });
    std::vector<int> tops, feet;
    for (size_t k = 0; k < n; ++k)
        tops.push_back(measured[k].top), feet.push_back(measured[k].foot);
    std::nth_element(tops.begin(), tops.begin() + ptrdiff_t(n / 2), tops.end());
    std::nth_element(feet.begin(), feet.begin() + ptrdiff_t(n / 2), feet.end());
    caps.top = tops[n / 2], caps.baseline = feet[n / 2];
    return caps;
}

// The blots standing alone (joined to no ink reaching the capitals' lower half) in the columns
// x0..x1 and the rows y0..y1, each a mark's size.
std::vector<InkBlot> lone_blots(const LineImage& img, const Caps& caps, int x0, int x1, int y0, int y1,
                                std::vector<uint8_t>& seen)
{
    std::vector<InkBlot> found;
    const int h = caps.height();
    x0 = std::max(0, x0), x1 = std::min(img.width - 1, x1), y0 = std::max(0, y0), y1 = std::min(img.height - 1, y1);
    if (x1 < x0 || y1 < y0)
        return found;
    // The window reaches a capital's height about the place, so that a piece of a letter shows
    // itself joined to the letter's lower half.
    const InkBlot window { std::max(0, x0 - h), std::min(img.width - 1, x1 + h), 0, img.height - 1, 0 };
    seen.assign(size_t(img.width) * size_t(img.height), 0);
    const int lowest = caps.top + h / TONOS_DEPTH_IN_CAP_HEIGHT;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (!ink_pixel(img, x, y) || seen[size_t(y) * size_t(img.width) + size_t(x)])
                continue;
            const InkBlot b = ink_blot_at(img, x, y, window, seen);
            const int bw = b.right - b.left + 1, bh = b.bottom - b.top + 1;
            if (b.bottom >= lowest || b.left <= window.left || b.right >= window.right)
                continue;
            // A speck of a camera's grain is a pixel or a row of two.
            if (MARK_SPAN_IN_CAP_HEIGHT * std::max(bw, bh) < h || bw > h || std::min(bw, bh) < 2 || b.pixels < 3)
                continue;
            found.push_back(b);
        }
    return found;
}

// The accent the blots over a capital show: two side by side a diaeresis, one its shape's.
Accent accent_shown(const LineImage& img, const std::vector<InkBlot>& marks)
{
    if (marks.size() == 2) {
        const InkBlot& a = marks[0].left < marks[1].left ? marks[0] : marks[1];
        const InkBlot& b = marks[0].left < marks[1].left ? marks[1] : marks[0];
        return a.right < b.left && a.bottom >= b.top && b.bottom >= a.top ? Accent::Diaeresis : Accent::Unknown;
    }
    if (marks.size() != 1)
        return Accent::Unknown;
    const InkBlot& m = marks[0];
    return accent_in(img, m.left, m.top, m.right, m.bottom);
}

// The mark's middle column is another character's (column_claimed_by_other).
bool claimed_elsewhere(const RnnReading& reading, const InkBlot& mark, const RnnChar* own)
{
    return column_claimed_by_other(reading, (mark.left + mark.right) / 2, own);
}

// Letters smaller than this many rows are too small to tell a mark from grain.
constexpr int LEAST_X_HEIGHT = 8;

// Paper and ink must stand this many grey levels apart at least for faint ink to mean anything.
constexpr int LEAST_CONTRAST = 48;

// Faint ink is darker than the paper by an eighth of the paper's distance from the ink at least,
// and by seven times the paper's own spread and a few levels more (a camera's grain).
constexpr int FAINT_SHARE_OF_CONTRAST = 8, GRAIN_SPREADS = 7, GRAIN_SLACK = 4;

// A mark spans a fifth of the small letters' height at least and their height at most; it
// stands within one and a half of their heights over them.
constexpr int FAINT_MARK_SPAN_IN_X_HEIGHT = 5;

// Blobs of one mark (a thin ring broken in the grey, the two dots of a diaeresis) lie within
// this share of the small letters' height of each other, two pixels at least.
constexpr int BLOB_GAP_IN_X_HEIGHT = 4, LEAST_BLOB_GAP = 2;

constexpr int LEAST_MARK_PIXELS = 4;

// The grey level at a share (in 256ths) of a histogram's count.
int level_at(const std::array<size_t, 256>& h, size_t count, size_t share)
{
    size_t s = 0;
    for (int g = 0; g < 256; ++g)
        if ((s += h[size_t(g)]) * 256 >= count * share)
            return g;
    return 255;
}

// The line's ink: the grey of its bits' darker ink (a tenth of it darker still); -1 without ink.
constexpr size_t INK_SHARE = 26;

int ink_tone(const LineImage& img)
{
    std::array<size_t, 256> inked {};
    size_t n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (ink_pixel(img, x, y))
                ++inked[img.grey[size_t(y) * size_t(img.width) + size_t(x)]], ++n;
    return n > 0 ? level_at(inked, n, INK_SHARE) : -1;
}

// The lightest grey that counts as faint ink about a letter, from the paper over it (the median
// grey of the columns x0..x1, rows y0..y1: a photographed line's paper darkens along it) and that
// paper's grain (the median distance from it of the pixels nearer it than the ink); -1 where the
// paper stands too near the ink.
int faint_level(const LineImage& img, int inkTone, int x0, int x1, int y0, int y1)
{
    std::array<size_t, 256> all {};
    size_t n = 0;
    for (int y = std::max(0, y0); y <= std::min(img.height - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(img.width - 1, x1); ++x)
            ++all[img.grey[size_t(y) * size_t(img.width) + size_t(x)]], ++n;
    if (n == 0)
        return -1;
    const int paper = level_at(all, n, 128), contrast = paper - inkTone;
    if (contrast < LEAST_CONTRAST)
        return -1;
    std::array<size_t, 256> spread {};
    size_t ns = 0;
    for (int g = 0; g < 256; ++g)
        if (2 * std::abs(g - paper) < contrast)
            spread[size_t(std::abs(g - paper))] += all[size_t(g)], ns += all[size_t(g)];
    const int grain = ns > 0 ? level_at(spread, ns, 128) : 0;
    return paper - std::max(contrast / FAINT_SHARE_OF_CONTRAST, GRAIN_SPREADS * grain + GRAIN_SLACK);
}

struct Blob {
    int left = 0, right = -1, top = 0, bottom = -1, pixels = 0;
};

// The faint ink's blobs (eight ways) met in the columns x0..x1 of the rows y0..y1 that stay
// within the window and above the row `lowest` (a letter's body or an ascender runs on down),
// no wider than `widest`, faint ink being grey no lighter than `level`; `label` receives each kept
// blob's number + 1.
std::vector<Blob> faint_blobs(const std::vector<uint8_t>& grey, int level, int width, int height, int x0, int x1, int y0,
    int y1, int lowest, int widest, const std::array<int, 4>& window, std::vector<int>& label)
{
    std::vector<Blob> kept;
    const int ww = window[1] - window[0] + 1;
    std::vector<uint8_t> seen(size_t(ww) * size_t(window[3] + 1), 0);
    const auto at = [&](int x, int y) { return size_t(y) * size_t(ww) + size_t(x - window[0]); };
    std::vector<std::pair<int, int>> todo, visited;
    x0 = std::max(x0, window[0]), x1 = std::min(x1, window[1]);
    y0 = std::max(y0, window[2]), y1 = std::min(y1, window[3]);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (grey[size_t(y) * size_t(width) + size_t(x)] > level || seen[at(x, y)])
                continue;
            Blob p { x, x, y, y, 0 };
            bool open = true;
            todo.assign(1, { x, y });
            visited.clear();
            seen[at(x, y)] = 1;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                visited.push_back({ px, py });
                ++p.pixels;
                p.left = std::min(p.left, px), p.right = std::max(p.right, px);
                p.top = std::min(p.top, py), p.bottom = std::max(p.bottom, py);
                if (px <= window[0] || px >= window[1] || py >= lowest)
                    open = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < window[0] || nx > window[1] || ny < 0 || ny > window[3] || ny >= height || nx >= width)
                            continue;
                        if (grey[size_t(ny) * size_t(width) + size_t(nx)] <= level && !seen[at(nx, ny)])
                            seen[at(nx, ny)] = 1, todo.push_back({ nx, ny });
                    }
            }
            if (!open || p.right - p.left + 1 > widest)
                continue;
            kept.push_back(p);
            for (const auto& [vx, vy] : visited)
                label[size_t(vy) * size_t(width) + size_t(vx)] = int(kept.size());
        }
    return kept;
}

// The mark seen over a letter at one grey level: none (found false), or its shape.
struct SeenMark {
    bool found = false;
    Accent shape = Accent::Unknown;
};

SeenMark mark_over(const RnnReading& reading, const LineImage& image, const RnnChar& c, const SmallLetterRows& core,
    int level, std::vector<int>& label)
{
    SeenMark seen;
    const int W = image.width, H = image.height, xh = core.height();
    const int middle = (c.box.left + c.box.right) / 2;
    const std::array<int, 4> window { std::max(0, c.box.left - xh), std::min(W - 1, c.box.right + xh), 0,
        std::min(H - 1, core.baseline) };
    for (int y = window[2]; y <= window[3]; ++y)
        std::fill(label.begin() + ptrdiff_t(size_t(y) * size_t(W) + size_t(window[0])),
            label.begin() + ptrdiff_t(size_t(y) * size_t(W) + size_t(window[1]) + 1), 0);
    const std::vector<Blob> blobs = faint_blobs(image.grey, level, W, H, c.box.left - xh / 3, c.box.right + xh / 3,
        core.top - (3 * xh) / 2, core.top - 1, core.top, xh, window, label);
    if (blobs.empty())
        return seen;
    // The blobs near one another make one mark; the one whose middle lies nearest the letter's.
    const int gap = std::max(LEAST_BLOB_GAP, xh / BLOB_GAP_IN_X_HEIGHT);
    std::vector<int> group(blobs.size());
    for (size_t k = 0; k < blobs.size(); ++k)
        group[k] = int(k);
    const auto root = [&](int k) {
        while (group[size_t(k)] != k)
            k = group[size_t(k)];
        return k;
    };
    for (size_t a = 0; a < blobs.size(); ++a)
        for (size_t b = a + 1; b < blobs.size(); ++b) {
            const Blob& p = blobs[a];
            const Blob& q = blobs[b];
            if (p.left - q.right <= gap && q.left - p.right <= gap && p.top - q.bottom <= gap && q.top - p.bottom <= gap)
                group[size_t(root(int(b)))] = root(int(a));
        }
    Blob best;
    int bestRoot = -1;
    for (size_t k = 0; k < blobs.size(); ++k) {
        const int r = root(int(k));
        Blob m { W, -1, H, -1, 0 };
        for (size_t j = 0; j < blobs.size(); ++j)
            if (root(int(j)) == r)
                m.left = std::min(m.left, blobs[j].left), m.right = std::max(m.right, blobs[j].right),
                m.top = std::min(m.top, blobs[j].top), m.bottom = std::max(m.bottom, blobs[j].bottom),
                m.pixels += blobs[j].pixels;
        // A speck of grain nearer the letter is no mark.
        if (m.pixels < LEAST_MARK_PIXELS)
            continue;
        if (bestRoot < 0 || std::abs((m.left + m.right) / 2 - middle) < std::abs((best.left + best.right) / 2 - middle))
            best = m, bestRoot = r;
    }
    if (bestRoot < 0)
        return seen;
    const int bw = best.right - best.left + 1, bh = best.bottom - best.top + 1;
    if (FAINT_MARK_SPAN_IN_X_HEIGHT * std::max(bw, bh) < xh || bw > xh || best.pixels < LEAST_MARK_PIXELS
        || column_claimed_by_other(reading, (best.left + best.right) / 2, &c))
        return seen;
    seen.found = true;
    // The mark's shape from its faint ink, copied apart as the bits of a small picture.
    const auto shaped = [&] {
        LineImage m;
        m.width = bw, m.height = bh, m.bytes_per_row = (m.width + 7) / 8;
        m.bits.assign(size_t(m.bytes_per_row) * size_t(m.height), 0);
        for (int y = best.top; y <= best.bottom; ++y)
            for (int x = best.left; x <= best.right; ++x) {
                const int l = label[size_t(y) * size_t(W) + size_t(x)];
                if (l == 0 || root(l - 1) != bestRoot)
                    continue;
                const int mx = x - best.left, my = y - best.top;
                m.bits[size_t(my) * size_t(m.bytes_per_row) + size_t(mx / 8)] |= uint8_t(0x80 >> (mx % 8));
            }
        return accent_in(m, 0, 0, m.width - 1, m.height - 1);
    };
    int blobCount = 0;
    for (size_t k = 0; k < blobs.size(); ++k)
        blobCount += root(int(k)) == bestRoot ? 1 : 0;
    // A thin ring the grey breaks: ink in the middle thirds of its top, foot and both sides, none
    // in its middle.
    const auto ringed = [&] {
        if (bw < 3 || bh < 3 || bw > 2 * bh || bh > 2 * bw)
            return false;
        std::array<int, 9> cells {};
        for (int y = best.top; y <= best.bottom; ++y)
            for (int x = best.left; x <= best.right; ++x) {
                const int l = label[size_t(y) * size_t(W) + size_t(x)];
                if (l != 0 && root(l - 1) == bestRoot)
                    ++cells[size_t(3 * ((y - best.top) * 3 / bh) + (x - best.left) * 3 / bw)];
            }
        return cells[4] == 0 && cells[1] > 0 && cells[7] > 0 && cells[3] > 0 && cells[5] > 0;
    };
    if (blobCount == 1) {
        seen.shape = shaped();
        return seen;
    }
    // Blobs are a mark only as a ring broken or two dots side by side, alike in size; else
    // specks.
    const auto twoDots = [&] {
        if (blobCount != 2)
            return false;
        std::vector<Blob> dots;
        for (size_t k = 0; k < blobs.size(); ++k)
            if (root(int(k)) == bestRoot)
                dots.push_back(blobs[k]);
        const Blob& a = dots[0].left < dots[1].left ? dots[0] : dots[1];
        const Blob& b = dots[0].left < dots[1].left ? dots[1] : dots[0];
        return a.right < b.left && a.bottom >= b.top && b.bottom >= a.top && a.pixels >= 2 && b.pixels >= 2
            && 2 * std::min(a.pixels, b.pixels) >= std::max(a.pixels, b.pixels);
    };
    seen.shape = ringed() ? Accent::Ring : twoDots() ? Accent::Diaeresis : Accent::Unknown;
    seen.found = seen.shape != Accent::Unknown;
    return seen;
}

bool is_opening_bracket(const std::u16string& t) { return t == u"(" || t == u"["; }

// The classic blobs' columns on a line, all its words' together: the ink's blanks between them.
struct InkBlanks {
    explicit InkBlanks(const std::vector<std::vector<std::pair<int, int>>>& blobColumns)
    {
        for (const auto& word : blobColumns)
            ink.insert(ink.end(), word.begin(), word.end());
        std::sort(ink.begin(), ink.end());
    }
    // The ink's blank about column x: 0 inside a blob or off the ink.
    int blank_at(int x) const
    {
        int right = INT_MIN;
        for (const auto& [x0, x1] : ink) {
            if (x0 > x && right != INT_MIN && right <= x)
                return x0 - right;
            if (x0 <= x && x < x1)
                return 0;
            right = std::max(right, x1);
        }
        return 0;
    }
    std::vector<std::pair<int, int>> ink;
};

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

int settle_dotless_i(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters, read or spelled, tell no word (the lexicon knows "lt" and "MB"); more dotless
    // i's in one word than this are no misreading of its strokes but a face that does not dot its
    // i's (or a picture cut under them).
    constexpr size_t MIN_LETTERS = 3, MOST_DOTLESS = 3;
    // The letters whose stroke and an i beside it the reader sees where a script h stands: its
    // ascender as an l, f or long s, its leg's flick as the i.
    constexpr std::u16string_view H_STEMS = u"lfs\u017F";
    const Core core = measured_core(image);
    if (core.baseline < 0 || heavy_ink(image, core))
        return 0;
    const int xh = core.height();
    std::vector<uint8_t> seen(size_t(image.width) * size_t(image.height), 0);
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const WordRow wr = word_row(w);
        const auto& at = wr.at;
        const size_t a = wr.from;
        const std::u16string letters = wr.letters();
        if (letters.size() < MIN_LETTERS || letters.find(u'i') == std::u16string::npos
            || !std::all_of(letters.begin(), letters.end(), [](char16_t c) { return is_letter(c); }) || known(letters))
            continue;
        std::vector<size_t> dotless; // places in `letters`
        for (size_t j = 0; j < letters.size(); ++j) {
            if (letters[j] != u'i')
                continue;
            const auto [i, k] = at[a + j];
            const RnnBox& box = w.chars[i].box;
            const int n = int(w.chars[i].text.size()), width = box.right - box.left + 1;
            const int x0 = box.left + width * int(k) / n, x1 = box.left + width * (int(k) + 1) / n - 1;
            if (!lone_ink_in(image, x0 - xh / 8, x1 + xh / 8, 0, core.top - 1, 0, core.top + xh / 4, xh / 2, seen))
                dotless.push_back(j);
        }
        if (dotless.empty() || dotless.size() > MOST_DOTLESS)
            continue;
        // Each dotless i dropped, or with the stem before it read as an h, or kept: the one spelling
        // the lexicon knows is taken; none, or two, and the word stays.
        std::optional<std::vector<int>> found;
        int twins = 0;
        std::vector<int> choice(dotless.size(), 0);
        for (;;) {
            size_t d = 0;
            while (d < choice.size() && ++choice[d] == 3)
                choice[d++] = 0;
            if (d == choice.size())
                break;
            std::u16string spelled;
            bool spells = true;
            for (size_t j = 0, q = 0; j < letters.size() && spells; ++j) {
                const bool isDotless = q < dotless.size() && dotless[q] == j;
                const int c = isDotless ? choice[q++] : 0;
                if (c == 2 && (spelled.empty() || H_STEMS.find(spelled.back()) == std::u16string_view::npos))
                    spells = false; // no stem before it to make an h with
                else if (c == 2)
                    spelled.back() = u'h';
                else if (c == 0)
                    spelled += letters[j];
            }
            if (!spells || spelled.size() < MIN_LETTERS || !known(spelled))
                continue;
            if (!found || *found != choice)
                found = choice, ++twins;
        }
        if (!found || twins != 1)
            continue;
        // Written back from the word's end, so that the places before stay as they were.
        for (size_t q = dotless.size(); q-- > 0;) {
            const int c = (*found)[q];
            if (c == 0)
                continue;
            const auto [i, k] = at[a + dotless[q]];
            if (c == 2) {
                const auto [pi, pk] = at[a + dotless[q] - 1];
                w.chars[pi].text[pk] = u'h';
                w.chars[pi].box.right = std::max(w.chars[pi].box.right, w.chars[i].box.right);
            }
            w.chars[i].text.erase(k, 1);
            if (w.chars[i].text.empty()) {
                if (i > 0)
                    w.chars[i - 1].box.right = std::max(w.chars[i - 1].box.right, w.chars[i].box.right);
                w.chars.erase(w.chars.begin() + ptrdiff_t(i));
            }
        }
        ++changed;
    }
    return changed;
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

int settle_opening_brackets_by_words(RnnReading& reading, const LineImage& image,
                                     const std::function<bool(const std::u16string&)>& known)
{
    if (!known || reading.words.empty() || reading.words.front().chars.empty())
        return 0;
    RnnWord& w = reading.words.front();
    RnnChar& first = w.chars.front();
    // The lexicon's beam reads a known word's letters as one piece ("[schedulin", "g"): the
    // bracket is then that piece's first letter.
    const bool alone = first.text == u"[";
    if (first.text.empty() || first.text.front() != u'[' || (alone && w.chars.size() < 2))
        return 0;
    const std::u16string& after = alone ? w.chars[1].text : first.text;
    if (after.size() < (alone ? 1 : 2) || !is_letter(after[alone ? 0 : 1]))
        return 0;
    // A bracket opens what one after it closes: with none on the line it was not read from a pair.
    if (reading.text.find(u']') != std::u16string::npos)
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    // Its ink: a bracket's or a capital I's stem stands taller than the small letters, paper above
    // and below it; the shaded edge of a photographed line, read as a bracket, stands as none.
    const RnnBox& box = first.box;
    const int right = alone ? std::min(box.right, w.chars[1].box.left - 1)
                            : box.left + std::max(1, (box.right - box.left) / int(first.text.size()));
    const int run = right >= box.left ? longest_standing_run(image, box.left, right) : 0;
    const bool stem = STEM_IN_CORE_HEIGHTS_DEN * run >= STEM_IN_CORE_HEIGHTS_NUM * core.height();
    std::u16string rest = w.text().substr(1);
    while (!rest.empty() && std::u16string_view(u".,;:!?'\u2019\"\u201D)").find(rest.back()) != std::u16string_view::npos)
        rest.pop_back();
    const bool restKnown = known(rest), capitalKnown = known(u"I" + rest);
    if (restKnown == capitalKnown)
        return 0;
    if (capitalKnown && stem) {
        // A capital I of an italic line read as a bracket ("[t is" for "It is").
        first.text.front() = u'I';
    } else if (restKnown && !stem) {
        // A bracket read at the line's opening without a stem of its own ("[wait for").
        if (alone) {
            w.chars.erase(w.chars.begin());
            w.box.left = w.chars.front().box.left;
        } else {
            first.text.erase(0, 1);
        }
    } else {
        return 0;
    }
    spell_from_words(reading);
    return 1;
}

int drop_opening_marks_without_ink(RnnReading& reading, const LineImage& image,
                                   const std::function<bool(const std::u16string&)>& known)
{
    constexpr std::u16string_view MARKS = u"-_[\"'\u201E\u201C\u2018\u201A";
    constexpr std::u16string_view QUOTES = u"\"'\u201E\u201C\u2018\u201A\u201D\u2019\u00AB\u00BB";
    if (!known || reading.words.empty() || reading.words.front().chars.empty())
        return 0;
    RnnWord& w = reading.words.front();
    RnnChar& first = w.chars.front();
    const bool alone = first.text.size() == 1;
    if (first.text.empty() || MARKS.find(first.text.front()) == std::u16string_view::npos
        || (alone && w.chars.size() < 2))
        return 0;
    const std::u16string& after = alone ? w.chars[1].text : first.text;
    if (after.size() < (alone ? 1 : 2) || !is_letter(after[alone ? 0 : 1]))
        return 0;
    // A quote or bracket opening the line is one where one of the line closes it.
    const bool quote = QUOTES.find(first.text.front()) != std::u16string_view::npos;
    if (quote && reading.text.find_first_of(QUOTES, 1) != std::u16string::npos)
        return 0;
    if (first.text.front() == u'[' && reading.text.find(u']') != std::u16string::npos)
        return 0;
    std::u16string rest = w.text().substr(1);
    while (!rest.empty() && std::u16string_view(u".,;:!?'\u2019\"\u201D)").find(rest.back()) != std::u16string_view::npos)
        rest.pop_back();
    if (rest.size() < 2 || !known(rest))
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    // Its columns: the mark's box to the next letter's, or a share of one piece's box as wide as
    // one of its letters.
    const RnnBox& box = first.box;
    const int right = alone ? std::min(box.right, w.chars[1].box.left - 1)
                            : box.left + std::max(1, (box.right - box.left) / int(first.text.size()));
    if (mark_ink_in(image, box.left, right, core))
        return 0;
    if (alone) {
        w.chars.erase(w.chars.begin());
        w.box.left = w.chars.front().box.left;
    } else {
        first.text.erase(0, 1);
    }
    spell_from_words(reading);
    return 1;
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
    std::nth_element(tops.begin(), tops.begin() + ptrdiff_t(tops.size() / 2), tops.end());
    const int top = tops[tops.size() / 2];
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

std::u16string_view marked_vowel_forms(char16_t bare)
{
    for (const MarkedVowel& v : kMarkedVowels)
        if (v.bare == bare)
            return v.forms;
    return {};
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

int put_back_lost_marks(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known, const std::function<bool(char16_t)>& ofLanguages)
{
    const Core core = measured_core(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return 0;
    std::vector<uint8_t> seen; // sized by the first search
    // The mark's ink is claimed by no other character: a quote or an apostrophe the reader read
    // stands there on its own.
    const auto claimed = [&](const Blot& mark, const RnnChar* own) {
        for (const RnnWord& w : reading.words)
            for (const RnnChar& c : w.chars)
                if (&c != own && !c.text.empty() && !std::any_of(c.text.begin(), c.text.end(), is_letter)
                    && c.box.left <= (mark.left + mark.right) / 2 && c.box.right >= (mark.left + mark.right) / 2)
                    return true;
        return false;
    };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        // A lone vowel ("a", "E") is a word with or without its mark, and the lexicon holds no
        // words of one letter: the ink alone tells, and the marked letter is one of the languages'.
        const auto letters = std::count_if(text.begin(), text.end(), is_letter);
        if (letters == 0)
            continue;
        const bool lone = letters == 1;
        // Where the lexicon knows the word as read too ("ate" and "até"), the ink alone tells: a
        // mark wholly over the small letters' top.
        const bool knownBare = lone || known(text);
        int found = 0;
        size_t where = 0, offset = 0;
        char16_t mark = 0;
        for (size_t i = 0; i < w.chars.size() && found < 2; offset += w.chars[i].text.size(), ++i) {
            const RnnChar& c = w.chars[i];
            const std::u16string_view forms = marked_forms(c.text);
            if (forms.empty())
                continue;
            const Blot ink = whole_mark_above(image, c.box, core, seen);
            if (ink.right < ink.left && !lone) {
                // No mark apart: a heavy capital's diaeresis run into its top tells itself.
                if (const char16_t joined = joined_diaeresis_over(image, c, core)) {
                    std::u16string t = text;
                    t[offset] = joined;
                    if (known(t))
                        ++found, where = i, mark = joined;
                }
                continue;
            }
            // A mark stands within a letter's height over the small letters (a capital's over its
            // own top: on a line of capitals the rows measured as the small letters' are those of
            // the faces' feet and bars) and spans a third of their height (a speck of noise is
            // smaller).
            const int xh = core.height();
            const int under = ink.right < ink.left || c.text.size() != 1 || !is_capital(c.text[0])
                ? core.top
                : std::min(core.top, ink_top_under(image, c.box, ink.bottom + 1, core.baseline));
            if (ink.right < ink.left || under - ink.bottom > xh || (knownBare && ink.bottom >= core.top)
                || MARK_SPAN_IN_X_HEIGHT * std::max(ink.width(), ink.height()) < xh || claimed(ink, &c))
                continue;
            // Where the ink's shape tells its mark, that mark alone; where the lexicon knows the
            // bare word too, only a mark its shape tells.
            const Accent shape = accent_in(image, ink);
            if (knownBare && shape == Accent::Unknown)
                continue;
            std::u16string t = text;
            for (char16_t form : forms) {
                if (shape != Accent::Unknown && accent_of(form) != shape)
                    continue;
                t[offset] = form;
                if (lone ? ofLanguages(form) : known(t))
                    ++found, where = i, mark = form;
            }
        }
        if (found != 1)
            continue;
        w.chars[where].text = std::u16string(1, mark);
        ++changed;
    }
    return changed;
}

int keep_classic_foreign_marks_by_ink(RnnReading& reading, const LineImage& image, const std::u16string& classic,
    const std::function<bool(char16_t)>& foreign)
{
    const Core core = measured_core(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return 0;
    const int xh = core.height();
    // The classic shapes saw the mark too, and its shape must be theirs: a fourth of the small
    // letters' height across tells a small face's accent from a speck.
    constexpr int CLASSIC_MARK_SPAN_IN_X_HEIGHT = 4;
    std::vector<std::u16string> classicWords;
    for (const std::u16string& word : split_words(classic)) {
        const auto [a, b] = span_between_marks(word);
        classicWords.push_back(word.substr(a, b - a));
    }
    // The classic word the reader's word (between its marks) is but for small letters the classic
    // reads under a mark foreign to the page's languages and the reader bare: the one such word
    // of the line.
    const auto classic_twin = [&](const std::u16string& read) -> std::optional<std::u16string> {
        std::optional<std::u16string> twin;
        for (const std::u16string& c : classicWords) {
            if (c == read || !differ_only_where(read, c, [&](char16_t r, char16_t m) {
                    return is_letter(r) && !is_capital(r) && bare_letter(m) == r && foreign(m);
                }))
                continue;
            if (twin && *twin != c)
                return std::nullopt;
            twin = c;
        }
        return twin;
    };
    std::vector<uint8_t> seen; // sized by the first search
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const auto [a, b] = span_between_marks(text);
        const std::optional<std::u16string> twin = classic_twin(text.substr(a, b - a));
        if (!twin)
            continue;
        // Each such letter, a character of its own, shows the mark's ink: apart over it, within a
        // letter's height over the small letters, a third of their height across at least, of
        // the shape of the classic letter's mark.
        RnnWord marked = w;
        bool shown = true;
        size_t offset = 0;
        for (RnnChar& c : marked.chars) {
            const size_t at = offset;
            offset += c.text.size();
            if (at + c.text.size() <= a || at >= b)
                continue;
            bool differs = false;
            for (size_t k = 0; k < c.text.size(); ++k)
                differs |= at + k >= a && at + k < b && c.text[k] != (*twin)[at + k - a];
            if (!differs)
                continue;
            if (c.text.size() != 1) {
                shown = false;
                break;
            }
            const char16_t form = (*twin)[at - a];
            const Blot mark = whole_mark_above(image, c.box, core, seen);
            if (mark.right < mark.left || core.top - mark.bottom > xh
                || CLASSIC_MARK_SPAN_IN_X_HEIGHT * std::max(mark.width(), mark.height()) < xh
                || accent_in(image, mark) != accent_of(form)) {
                shown = false;
                break;
            }
            c.text.assign(1, form);
        }
        if (!shown)
            continue;
        w = marked;
        ++changed;
    }
    return changed;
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

int keep_classic_rings(RnnReading& reading, const std::u16string& classic)
{
    return take_from_classic_words(reading, classic, [](const std::u16string& read, const std::u16string& word) {
        return differ_only_where(read, word, ring_against_other_mark) ? std::optional(word) : std::nullopt;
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

bool column_claimed_by_other(const RnnReading& reading, int column, const RnnChar* own)
{
    const int ownMiddle = (own->box.left + own->box.right) / 2;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars) {
            if (&c == own || c.text.empty())
                continue;
            const bool letter = std::any_of(c.text.begin(), c.text.end(), is_letter);
            if (!letter && c.box.left <= column && column <= c.box.right)
                return true;
            if (letter && std::abs((c.box.left + c.box.right) / 2 - column) < std::abs(ownMiddle - column))
                return true;
        }
    return false;
}

int put_back_capitals_marks(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known, const std::function<bool(char16_t)>& writes)
{
    if (!known || !writes || image.bits.empty())
        return 0;
    const bool anyBare = std::any_of(reading.words.begin(), reading.words.end(), [](const RnnWord& w) {
        return std::any_of(w.chars.begin(), w.chars.end(), [](const RnnChar& c) {
            return c.text.size() == 1
                && (!latin_forms(c.text[0]).empty() || GREEK_BARE.find(c.text[0]) != std::u16string_view::npos);
        });
    });
    if (!anyBare)
        return 0;
    const std::vector<MeasuredCapital> measured = measured_capitals(reading, image);
    if (measured.size() < LEAST_MEASURED_CAPITALS)
        return 0;
    std::vector<uint8_t> seen;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        // The run of letters each character's letter stands in: the lexicon holds the words an
        // apostrophe or a hyphen parts ("JUSQU'À").
        std::vector<std::pair<size_t, size_t>> runOf(text.size());
        for (size_t a = 0, b = 0; a < text.size(); a = b) {
            for (b = a; b < text.size() && is_letter(text[b]);)
                ++b;
            for (size_t k = a; k < b; ++k)
                runOf[k] = { a, b };
            if (b == a)
                ++b;
        }
        bool wordChanged = false;
        std::u16string spelled = text;
        size_t offset = 0;
        for (size_t i = 0; i < w.chars.size(); offset += w.chars[i].text.size(), ++i) {
            RnnChar& c = w.chars[i];
            if (c.text.size() != 1)
                continue;
            const char16_t bare = c.text[0];
            if (latin_forms(bare).empty() && GREEK_BARE.find(bare) == std::u16string_view::npos)
                continue;
            const Caps caps = capitals_about(measured, (c.box.left + c.box.right) / 2);
            const int h = caps.height();
            if (caps.baseline < 0 || h < MARK_SPAN_IN_CAP_HEIGHT)
                continue;
            const auto [ra, rb] = runOf[offset];
            const std::u16string run = spelled.substr(ra, rb - ra);
            const bool lone = rb - ra == 1;
            char16_t mark = 0;
            if (const size_t g = GREEK_BARE.find(bare); g != std::u16string_view::npos) {
                // A Greek word bears one tonos, and a lone letter is told by the ink alone too
                // seldom to be read so (a quote's or an apostrophe's stroke before it).
                if (lone || std::any_of(run.begin(), run.end(),
                                 [](char16_t l) { return GREEK_TONOS.find(l) != std::u16string_view::npos; }))
                    continue;
                // The tonos: a stroke in the capitals' upper half before the letter's own ink,
                // after the letter before it.
                const int left = i > 0 ? w.chars[i - 1].box.right - h / 4 : c.box.left - h;
                const int right = (c.box.left * 2 + c.box.right) / 3;
                std::vector<InkBlot> marks
                    = lone_blots(image, caps, left, right, caps.top - h / MARK_OVERLAP_IN_CAP_HEIGHT, caps.top + h / 4, seen);
                // Wholly before the letter's lower half's ink (the letter before's left out).
                int inkLeft = image.width;
                const int from = std::max({ 0, c.box.left - h / 4, i > 0 ? w.chars[i - 1].box.right + 1 : 0 });
                for (int y = caps.top + h / 2; y <= caps.baseline; ++y)
                    for (int x = from; x <= std::min(image.width - 1, c.box.right); ++x)
                        if (ink_pixel(image, x, y)) {
                            inkLeft = std::min(inkLeft, x);
                            break;
                        }
                marks.erase(std::remove_if(marks.begin(), marks.end(),
                                [&](const InkBlot& b) {
                                    return b.left >= inkLeft + h / 6 || b.top < caps.top - h / 4
                                        || MARK_SPAN_IN_CAP_HEIGHT * (b.bottom - b.top + 1) < h || claimed_elsewhere(reading, b, &c);
                                }),
                    marks.end());
                if (marks.size() != 1)
                    continue;
                std::u16string t = run;
                t[offset - ra] = GREEK_TONOS[g];
                if (known(t))
                    mark = GREEK_TONOS[g];
            } else {
                const std::u16string_view forms = latin_forms(bare);
                if (forms.empty())
                    continue;
                // The accent: over the capital's top, within the capitals' height over it.
                std::vector<InkBlot> marks = lone_blots(image, caps, c.box.left - h / 8, c.box.right + h / 8, caps.top - h,
                    caps.top + h / MARK_OVERLAP_IN_CAP_HEIGHT, seen);
                marks.erase(std::remove_if(marks.begin(), marks.end(),
                                [&](const InkBlot& b) {
                                    return b.bottom > caps.top + h / MARK_OVERLAP_IN_CAP_HEIGHT
                                        || b.top > caps.top - h / MARK_OVERLAP_IN_CAP_HEIGHT
                                        || (b.left + b.right) / 2 < c.box.left - h / 8
                                        || (b.left + b.right) / 2 > c.box.right + h / 8
                                        || claimed_elsewhere(reading, b, &c);
                                }),
                    marks.end());
                if (marks.empty() || marks.size() > 2)
                    continue;
                const Accent shape = accent_shown(image, marks);
                if (marks.size() == 2 && shape != Accent::Diaeresis)
                    continue;
                // Of the forms the shape leaves open and the languages write, the one the lexicon
                // knows; a lone letter, which the lexicons mostly leave out, the one its shape tells.
                int knownForms = 0, shapedForms = 0;
                char16_t knownForm = 0, shapedForm = 0;
                for (const char16_t form : forms) {
                    if ((shape != Accent::Unknown && accent_of(form) != shape) || !writes(form))
                        continue;
                    std::u16string t = run;
                    t[offset - ra] = form;
                    if (known(t))
                        ++knownForms, knownForm = form;
                    ++shapedForms, shapedForm = form;
                }
                if (knownForms == 1)
                    mark = knownForm;
                else if (lone && knownForms == 0 && shapedForms == 1 && shape != Accent::Unknown)
                    mark = shapedForm;
            }
            if (!mark)
                continue;
            c.text.assign(1, mark);
            spelled[offset] = mark;
            wordChanged = true;
        }
        changed += wordChanged ? 1 : 0;
    }
    return changed;
}

int keep_seen_tonos(RnnReading& reading, const RnnReading& unfolded, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known)
{
    if (!known || image.bits.empty())
        return 0;
    // The capitals the reader read under a tonos, by their boxes.
    std::vector<const RnnChar*> toned;
    for (const RnnWord& w : unfolded.words)
        for (const RnnChar& c : w.chars)
            if (c.text.size() == 1 && GREEK_TONOS.find(c.text[0]) != std::u16string_view::npos)
                toned.push_back(&c);
    if (toned.empty())
        return 0;
    const std::vector<MeasuredCapital> measured = measured_capitals(reading, image);
    if (measured.size() < LEAST_MEASURED_CAPITALS)
        return 0;
    std::vector<uint8_t> seen(size_t(image.width) * size_t(image.height), 0);
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        if (text.size() < 2 || !std::all_of(text.begin(), text.end(), is_greek_capital)
            || std::any_of(text.begin(), text.end(), [](char16_t l) { return GREEK_TONOS.find(l) != std::u16string_view::npos; }))
            continue;
        for (size_t i = 0; i < w.chars.size(); ++i) {
            RnnChar& c = w.chars[i];
            const size_t g = c.text.size() == 1 ? GREEK_BARE.find(c.text[0]) : std::u16string_view::npos;
            if (g == std::u16string_view::npos)
                continue;
            const auto read = std::find_if(toned.begin(), toned.end(), [&](const RnnChar* t) {
                return t->text[0] == GREEK_TONOS[g] && t->box.left == c.box.left && t->box.right == c.box.right;
            });
            if (read == toned.end())
                continue;
            const Caps caps = capitals_about(measured, (c.box.left + c.box.right) / 2);
            const int h = caps.height();
            if (caps.baseline < 0 || h < MARK_SPAN_IN_CAP_HEIGHT)
                continue;
            // Under the capitals' top rows, where a bar or a serif joins a tonos to the letter
            // beside it, the tonos is a piece of its own that stops in their upper half; a stem
            // runs on down.
            const InkBlot window { std::max(0, i > 0 ? (w.chars[i - 1].box.left + w.chars[i - 1].box.right) / 2 : c.box.left - h / 2),
                std::min(image.width - 1, (c.box.left + c.box.right) / 2), caps.top + std::max(2, h / 8),
                std::min(image.height - 1, caps.top + h / TONOS_DEPTH_IN_CAP_HEIGHT), 0 };
            std::fill(seen.begin(), seen.end(), uint8_t(0));
            bool shown = false;
            for (int y = window.top; y <= std::min(window.bottom, caps.top + h / 4) && !shown; ++y)
                for (int x = window.left; x <= window.right && !shown; ++x) {
                    if (!ink_pixel(image, x, y) || seen[size_t(y) * size_t(image.width) + size_t(x)])
                        continue;
                    const InkBlot b = ink_blot_at(image, x, y, window, seen);
                    shown = b.bottom < window.bottom && b.left > window.left && b.right < window.right
                        && b.pixels >= 2 && !claimed_elsewhere(reading, b, &c);
                }
            if (!shown)
                continue;
            std::u16string t = text;
            size_t at = 0;
            for (size_t k = 0; k < i; ++k)
                at += w.chars[k].text.size();
            t[at] = GREEK_TONOS[g];
            if (!known(t))
                continue;
            c.text.assign(1, GREEK_TONOS[g]);
            ++changed;
            break; // one tonos a word
        }
    }
    return changed;
}

int put_back_faint_small_marks(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known, const std::function<bool(char16_t)>& writes)
{
    if (!known || !writes || image.width <= 0 || image.height <= 0
        || image.grey.size() != size_t(image.width) * size_t(image.height)
        || image.bits.size() < size_t(image.bytes_per_row) * size_t(image.height))
        return 0;
    // Only lines with a bare small vowel in a word of two letters or more are measured.
    const auto candidate = [](const RnnChar& c) {
        return c.text.size() == 1 && c.text[0] >= u'a' && c.text[0] <= u'z' && !marked_vowel_forms(c.text[0]).empty();
    };
    const bool any = std::any_of(reading.words.begin(), reading.words.end(), [&](const RnnWord& w) {
        return w.chars.size() >= 2 && std::any_of(w.chars.begin(), w.chars.end(), candidate);
    });
    if (!any)
        return 0;
    const SmallLetterRows core = small_letter_rows(image);
    const int xh = core.height();
    if (core.baseline < 0 || xh < LEAST_X_HEIGHT || core.top < 2)
        return 0;
    const int inkTone = ink_tone(image);
    if (inkTone < 0)
        return 0;
    std::vector<int> label(image.grey.size(), 0);
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        if (std::count_if(text.begin(), text.end(), is_letter) < 2)
            continue;
        const bool knownBare = known(text);
        int found = 0;
        size_t where = 0;
        char16_t mark = 0;
        size_t offset = 0;
        for (size_t i = 0; i < w.chars.size() && found < 2; offset += w.chars[i].text.size(), ++i) {
            const RnnChar& c = w.chars[i];
            if (!candidate(c))
                continue;
            // Where the lexicon knows the word as read too, only a mark its shape tells.
            const bool shapeNeeded = knownBare;
            // The faint ink at the paper's own level over the letter; where it shows no mark
            // standing apart, the ink half way to the ink's level (blur may join a mark to its
            // letter).
            const int faint = faint_level(image, inkTone, c.box.left - xh, c.box.right + xh, core.top - (3 * xh) / 2, core.top - 1);
            if (faint < 0)
                continue;
            SeenMark seen;
            for (const int level : { faint, faint - (faint - inkTone) / 8, (faint + inkTone) / 2 }) {
                const SeenMark at = mark_over(reading, image, c, core, level, label);
                if (at.found)
                    seen = at;
                if (seen.found && (!shapeNeeded || seen.shape != Accent::Unknown))
                    break;
            }
            if (!seen.found || (shapeNeeded && seen.shape == Accent::Unknown))
                continue;
            std::u16string t = text;
            for (const char16_t form : marked_vowel_forms(c.text[0])) {
                if ((seen.shape != Accent::Unknown && accent_of(form) != seen.shape) || !writes(form))
                    continue;
                t[offset] = form;
                if (known(t))
                    ++found, where = i, mark = form;
            }
        }
        if (found != 1)
            continue;
        w.chars[where].text.assign(1, mark);
        ++changed;
    }
    return changed;
}

std::vector<int> reader_spaces(const RnnReading& reading, int originX)
{
    std::vector<int> out;
    for (size_t k = 1; k < reading.words.size(); ++k)
        out.push_back(originX + (reading.words[k - 1].box.right + reading.words[k].box.left) / 2);
    return out;
}

int join_after_opening_brackets(
    RnnReading& reading, const std::vector<std::vector<std::pair<int, int>>>& blobColumns, int originX)
{
    const InkBlanks ink(blobColumns);
    const auto blank_at = [&](int x) { return ink.blank_at(x); };
    const std::vector<int> spaces = reader_spaces(reading, originX);
    std::vector<int> blanks;
    for (size_t k = 0; k < spaces.size(); ++k)
        if (!reading.words[k].chars.empty() && !is_opening_bracket(reading.words[k].chars.back().text))
            blanks.push_back(blank_at(spaces[k]));
    constexpr size_t LEAST_SPACES = 3;
    if (blanks.size() < LEAST_SPACES)
        return 0;
    std::nth_element(blanks.begin(), blanks.begin() + ptrdiff_t(blanks.size() / 2), blanks.end());
    const int middle = blanks[blanks.size() / 2];
    int joined = 0;
    for (size_t k = spaces.size(); k-- > 0;) {
        RnnWord& w = reading.words[k];
        if (w.chars.empty() || !is_opening_bracket(w.chars.back().text) || reading.words[k + 1].chars.empty())
            continue;
        if (3 * blank_at(spaces[k]) >= 2 * middle)
            continue;
        join_with_next_word(reading, k);
        ++joined;
    }
    return joined;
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
