// Figures: raised figures and note numbers, figures and letters read for each other, codes,
// ordinals and Roman numbers, a number and its unit.
#include "rules/figures.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/words.h"

#include "alloc/alloc_hooks.h"
#include "base/basic_exception.h"
#include "base/quick_sort.h"
#include "dec_chars.h"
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

// What the reader takes a small raised figure for: a quote, a degree or ordinal sign, a question
// mark (a raised 2), an ampersand or exclamation mark (a raised 8 or 1).
constexpr std::u16string_view RAISED_LOOKS = u"'\u2018\u2019\"\u201C\u201D\u00B0\u00BA\u00AA?*&!^`\u00B4~";

// Marks a sentence puts after a note's number.
constexpr std::u16string_view AFTER_NOTE = u".,;:!?";

// The superscript figures 1 to 9.
constexpr std::u16string_view SUPERSCRIPTS = u"\u00B9\u00B2\u00B3\u2074\u2075\u2076\u2077\u2078\u2079";

// A raised figure's text beside the letters before it: none, a note's number, a power.
enum class Raised { NONE, NOTE, POWER };

bool is_raised_look(char16_t c) { return RAISED_LOOKS.find(c) != std::u16string_view::npos; }

// The raised looks that are quotes.
constexpr std::u16string_view QUOTE_LOOKS = u"'\u2018\u2019\"\u201C\u201D";

bool is_quote_look(char16_t c) { return QUOTE_LOOKS.find(c) != std::u16string_view::npos; }

// What the reader takes a period under a raised figure's foot for: a comma (the figure's tail
// over it) or a question mark (a 2's curve over it), where the classic shapes read the period's
// own blob beneath the figure.
constexpr std::u16string_view PERIOD_UNDER_FIGURE_LOOKS = u",?";

// The reader's sentence marks after a note's figure against the classic ones: the same, or the
// classic period first read as a comma or question mark, the others the same ("aktiviert5."
// read "aktiviert>,").
bool marks_after_figure_fit(const std::u16string& read, const std::u16string& classic)
{
    if (read == classic)
        return true;
    return !classic.empty() && read.size() == classic.size() && classic[0] == u'.'
        && PERIOD_UNDER_FIGURE_LOOKS.find(read[0]) != std::u16string_view::npos
        && read.compare(1, std::u16string::npos, classic, 1, std::u16string::npos) == 0;
}

// What the reader takes a blurred raised figure for where the classic shapes read the figure: a
// hyphen or a closing angle (a 2's, 3's or 5's curves run into a bar or a point at the line's
// scale). Never without the classic figure: a hyphen after a word is most often one.
constexpr std::u16string_view BLURRED_RAISED_LOOKS = u"->";

bool is_raised_look_beside_classic_figure(char16_t c)
{
    return is_raised_look(c) || BLURRED_RAISED_LOOKS.find(c) != std::u16string_view::npos;
}

// The places after a word's last letter that its sentence marks take (from its end).
size_t sentence_marks_at_end(const std::u16string& word)
{
    size_t n = 0;
    while (n < word.size() && AFTER_NOTE.find(word[word.size() - 1 - n]) != std::u16string_view::npos)
        ++n;
    return n;
}

// What a raised figure after `stem`, with `marks` sentence marks after it, is. A note's number
// follows a word of three letters or more, or of two before a sentence's mark ("is5."); a figure
// raised after a unit's symbol of one or two letters with no mark after it (m², km³), or after a
// number (10³), is its power.
Raised raised_after(const std::u16string& stem, size_t marks)
{
    constexpr size_t MIN_LETTERS = 3, MIN_LETTERS_BEFORE_MARK = 2, MAX_UNIT = 2;
    if (stem.empty())
        return Raised::NONE;
    if ((stem.size() <= MAX_UNIT && marks == 0 && std::all_of(stem.begin(), stem.end(), is_letter))
        || std::all_of(stem.begin(), stem.end(), is_ascii_digit))
        return Raised::POWER;
    const char16_t before = stem.back();
    if (!is_letter(before) && before != u'\u00BB' && before != u'\u00AB' && before != u')')
        return Raised::NONE;
    const auto letters = size_t(std::count_if(stem.begin(), stem.end(), is_letter));
    return letters >= (marks > 0 ? MIN_LETTERS_BEFORE_MARK : MIN_LETTERS) ? Raised::NOTE : Raised::NONE;
}

// The image's columns of the reader's letters at..at+n-1 of the word hold a raised figure's ink
// (its box into `figure`); when n is 0, those of the characters on either side of the place (the
// reader's boxes of a letter and a period share the columns of a figure passed over between them,
// and neither a letter's ink, reaching down to the line, nor a period's stands so high), or at the
// word's end those of its last character and twice as many after it.
bool raised_figure_in(const LineImage& image, const RnnWord& w, size_t at, size_t n, RnnBox* figure = nullptr)
{
    int left = INT_MAX, right = INT_MIN, before = INT_MIN, beforeRight = INT_MIN, after = INT_MAX;
    size_t start = 0;
    for (const RnnChar& c : w.chars) {
        const size_t end = start + c.text.size();
        if (end == at && !c.text.empty())
            before = c.box.left, beforeRight = c.box.right;
        if (start == at + n && !c.text.empty())
            after = c.box.right;
        if (end > at && start < at + n)
            left = std::min(left, c.box.left), right = std::max(right, c.box.right);
        start = end;
    }
    if (n == 0) {
        if (before == INT_MIN)
            return false;
        left = before;
        right = after != INT_MAX ? after : beforeRight + 2 * (beforeRight - before + 1);
    }
    return left <= right && holds_raised_figure(image, left, right, figure);
}

// The image's columns about the place `at` of the word's letters (after its letter at-1) hold a
// lowered figure's ink (its box into `figure`): those of the characters on either side, or at the
// word's end those of its last character and as many after it.
bool raised_figure_place_lowered(const LineImage& image, const RnnWord& w, size_t at, RnnBox* figure)
{
    int before = INT_MIN, beforeRight = INT_MIN, after = INT_MAX;
    size_t start = 0;
    for (const RnnChar& c : w.chars) {
        const size_t end = start + c.text.size();
        if (end == at && !c.text.empty())
            before = c.box.left, beforeRight = c.box.right;
        if (start == at && !c.text.empty())
            after = c.box.right;
        start = end;
    }
    if (before == INT_MIN)
        return false;
    const int right = after != INT_MAX ? after : beforeRight + (beforeRight - before + 1);
    return holds_lowered_figure(image, before, right, figure);
}

// The place of the one comma or period a word of capitals holds between two of them (H,O): a
// formula's lowered figure the reader took for the mark, as a sentence sets none there.
size_t formula_figure_look(const std::u16string& text)
{
    size_t look = std::u16string::npos;
    for (size_t k = 1; k + 1 < text.size(); ++k) {
        if (text[k] != u',' && text[k] != u'.')
            continue;
        if (look != std::u16string::npos || !is_capital(text[k - 1]) || !is_capital(text[k + 1]))
            return std::u16string::npos;
        look = k;
    }
    return look;
}

// The image's columns of the word's characters at the places a..b-1 (the capitals on either
// side of a formula's figure) hold a lowered figure's ink, below the line or, a face's own
// subscript, standing on it smaller than the small letters (its box into `figure`).
bool lowered_figure_between(const LineImage& image, const RnnWord& w, size_t a, size_t b, RnnBox* figure)
{
    int left = INT_MAX, right = INT_MIN;
    size_t start = 0;
    for (const RnnChar& c : w.chars) {
        const size_t end = start + c.text.size();
        if (end > a && start < b && !c.text.empty())
            left = std::min(left, c.box.left), right = std::max(right, c.box.right);
        start = end;
    }
    return left <= right
        && (holds_lowered_figure(image, left, right, figure) || holds_small_figure_on_line(image, left, right, figure));
}

// The word's character before the place `at` is a closing bracket with none opening before it
// whose box holds the middle of the figure's ink: the reader read the figure's stroke as the
// bracket ("invoerbestanden)." for "invoerbestanden¹.").
bool bracket_over_figure(const RnnWord& w, size_t at, const RnnBox& figure)
{
    size_t start = 0;
    for (const RnnChar& c : w.chars) {
        const size_t end = start + c.text.size();
        if (end == at && c.text == u")") {
            const int middle = (figure.left + figure.right) / 2;
            std::u16string before;
            for (const RnnChar& b : w.chars) {
                if (&b == &c)
                    break;
                before += b.text;
            }
            return before.find(u'(') == std::u16string::npos && c.box.left <= middle && middle <= c.box.right;
        }
        start = end;
    }
    return false;
}

// The word `stem` + the figure + `tail`, the figure a superscript one for a power.
std::u16string with_raised_figure(const std::u16string& stem, char16_t figure, Raised kind, const std::u16string& tail)
{
    const char16_t written = kind == Raised::POWER ? SUPERSCRIPTS[size_t(figure - u'1')] : figure;
    return stem + written + tail;
}

// The figures and the letters print draws alike enough for one to be read for the other.
bool draws_alike(char16_t digit, char16_t letter)
{
    static constexpr std::array<std::pair<char16_t, std::u16string_view>, 6> MORE = {{
        {u'0', u"QU"}, {u'1', u"tjJ|"}, {u'3', u"B"}, {u'4', u"A"}, {u'6', u"b"}, {u'9', u"gq"},
    }};
    return is_digit_lookalike(digit, letter)
        || std::any_of(MORE.begin(), MORE.end(), [&](const auto& p) {
               return p.first == digit && p.second.find(letter) != std::u16string_view::npos;
           });
}

// Capitals A to Z, two at least, then figures only, between the marks around the word ("(PT9662").
// Returns where the capitals start, or npos.
size_t code_of_capitals(const std::u16string& w)
{
    constexpr size_t MIN_CAPITALS = 2;
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto capital = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
    size_t a = 0, b = w.size();
    while (a < b && !digit(w[a]) && !is_letter(w[a]))
        ++a;
    while (b > a && !digit(w[b - 1]) && !is_letter(w[b - 1]))
        --b;
    size_t n = a;
    while (n < b && capital(w[n]))
        ++n;
    return n - a >= MIN_CAPITALS && n < b && std::all_of(w.begin() + ptrdiff_t(n), w.begin() + ptrdiff_t(b), digit)
        ? a
        : std::u16string::npos;
}

// Whether two spellings are one letter apart: one put in, taken out or changed.
bool one_letter_apart(std::u16string_view a, std::u16string_view b)
{
    if (a.size() < b.size())
        std::swap(a, b);
    if (a.size() > b.size() + 1 || a == b)
        return false;
    size_t k = 0;
    while (k < b.size() && a[k] == b[k])
        ++k;
    return a.size() == b.size() ? a.substr(k + 1) == b.substr(k + 1) : a.substr(k + 1) == b.substr(k);
}

// The one spelling of `words` a letter apart from `read`, where `read` is none of them; none
// (empty) where none is or two are.
std::u16string_view one_letter_from(std::u16string_view read, const std::vector<std::u16string_view>& words)
{
    std::u16string_view found;
    for (std::u16string_view w : words) {
        if (w == read)
            return {};
        if (one_letter_apart(read, w)) {
            if (!found.empty())
                return {};
            found = w;
        }
    }
    return found;
}

// The word's letters [a, b) spelt `meant` instead, one letter apart from them.
void respell_letters(RnnWord& w, size_t a, size_t b, std::u16string_view meant)
{
    const std::u16string text = w.text();
    size_t k = a;
    while (k < b && k - a < meant.size() && text[k] == meant[k - a])
        ++k;
    if (meant.size() + a == b) {
        std::u16string respelt = text;
        respelt[k] = meant[k - a];
        set_letters(w, respelt);
    } else if (meant.size() + a > b) {
        insert_letter(w, k, meant[k - a]);
    } else {
        remove_letter(w, k);
    }
}










} // namespace

bool holds_raised_figure(const LineImage& image, int left, int right, RnnBox* figure)
{
    // A raised figure is two thirds as tall as the small letters or more; a quote's tick, a
    // degree sign or an apostrophe about half.
    constexpr int FIGURE_NUM = 2, FIGURE_DEN = 3;
    const Core core = measured_core(image);
    if (core.baseline < 0 || right < left)
        return false;
    std::vector<uint8_t> seen; // sized by the first search
    const Blot mark = mark_above(image, RnnBox { left, right, 0, 0 }, core, seen);
    if (mark.right < mark.left || FIGURE_DEN * mark.height() < FIGURE_NUM * core.height())
        return false;
    if (figure)
        *figure = RnnBox { mark.left, mark.right, mark.top, mark.bottom };
    return true;
}

bool holds_lowered_figure(const LineImage& image, int left, int right, RnnBox* figure)
{
    // A lowered figure stands below the small letters' upper quarter, reaches below their line
    // and is half their height tall or more; a comma is smaller, a letter's descender runs into
    // its letter.
    constexpr int TOP_SHARE = 4, FIGURE_NUM = 1, FIGURE_DEN = 2;
    const Core core = measured_core(image);
    if (core.baseline < 0 || right < left)
        return false;
    std::vector<uint8_t> seen; // sized by the first search
    const Blot mark = mark_under(image, RnnBox { left, right, 0, 0 }, core, seen, TOP_SHARE);
    if (mark.right < mark.left || mark.bottom <= core.baseline || FIGURE_DEN * mark.height() < FIGURE_NUM * core.height())
        return false;
    if (figure)
        *figure = RnnBox { mark.left, mark.right, mark.top, mark.bottom };
    return true;
}

bool holds_small_figure_on_line(const LineImage& image, int left, int right, RnnBox* figure)
{
    // A face's own subscript figure may stand on the line, not below it (DejaVu's H₂O): its top
    // stays a sixth of the small letters' height below theirs, where a small letter's reaches
    // them; its foot on their line, and half their height tall or more (a period's smaller).
    constexpr int TOP_SHARE = 6, FIGURE_NUM = 1, FIGURE_DEN = 2, FOOT_SLACK = 1;
    const Core core = measured_core(image);
    if (core.baseline < 0 || right < left)
        return false;
    std::vector<uint8_t> seen; // sized by the first search
    const Blot mark = mark_under(image, RnnBox { left, right, 0, 0 }, core, seen, TOP_SHARE);
    if (mark.right < mark.left || mark.bottom + FOOT_SLACK < core.baseline
        || FIGURE_DEN * mark.height() < FIGURE_NUM * core.height())
        return false;
    if (figure)
        *figure = RnnBox { mark.left, mark.right, mark.top, mark.bottom };
    return true;
}

int settle_raised_ones(RnnReading& reading, const LineImage& image)
{
    // A raised one's stem is about as tall as the small letters; an apostrophe is half as tall.
    // Its foot's serifs make it up to two thirds as wide as tall; an asterisk is as wide as tall.
    constexpr int RAISED_ONE_NUM = 4, RAISED_ONE_DEN = 5, ONE_HEIGHT_PER_WIDTH_NUM = 3, ONE_HEIGHT_PER_WIDTH_DEN = 2;
    // The reader reads a heavy one's stem, its flag run into it, as an asterisk too.
    constexpr std::u16string_view TICKS = u"'\u2019\u2018`\u00B4*";
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    // A skewed line's small letters drift along it: each tick is measured against their rows at
    // its place, found without the ticks' own columns (a footnote's number alone in the line's
    // first quarter would be taken for its small letters).
    std::optional<SkewedCore> skew; // measured at the first tick met
    const auto is_tick = [&](const RnnChar& c) {
        return c.text.size() == 1 && TICKS.find(c.text[0]) != std::u16string_view::npos;
    };
    std::vector<uint8_t> seen; // sized by the first search
    const auto raised_one = [&](const RnnChar& c) {
        if (!is_tick(c))
            return false;
        if (!skew) {
            LineImage bare = image;
            for (const RnnWord& w : reading.words)
                for (const RnnChar& t : w.chars)
                    if (is_tick(t))
                        for (int y = 0; y < bare.height; ++y)
                            for (int x = std::max(0, t.box.left); x <= std::min(bare.width - 1, t.box.right); ++x)
                                bare.bits[size_t(y) * size_t(bare.bytes_per_row) + size_t(x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
            skew = skewed_core(bare, line);
        }
        const Core core = core_beside(*skew, c.box);
        const int xh = core.height();
        const Blot mark = mark_above(image, c.box, core, seen);
        return mark.right >= mark.left && RAISED_ONE_DEN * mark.height() >= RAISED_ONE_NUM * xh
            && ONE_HEIGHT_PER_WIDTH_NUM * mark.width() <= ONE_HEIGHT_PER_WIDTH_DEN * mark.height();
    };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        if (w.chars.size() < 2)
            continue;
        RnnChar& c = w.chars.back();
        const std::u16string& before = w.chars[w.chars.size() - 2].text;
        if (before.empty() || !(is_letter(before.back()) || before.back() == u'.' || before.back() == u')')
            || !raised_one(c))
            continue;
        c.text = u"1";
        ++changed;
    }
    // A footnote opens with its raised number: the reading's first character, a word of its own
    // or read into the first word before its letters, where it stands as a word of its own.
    if (!reading.words.empty() && !reading.words.front().chars.empty()) {
        RnnWord& w = reading.words.front();
        const bool alone = w.chars.size() == 1;
        if ((alone || (!w.chars[1].text.empty() && is_letter(w.chars[1].text.front())))
            && raised_one(w.chars.front())) {
            w.chars.front().text = u"1";
            if (!alone) {
                RnnWord one;
                one.chars = { w.chars.front() };
                one.box = w.box;
                one.box.left = one.chars.front().box.left, one.box.right = one.chars.front().box.right;
                w.chars.erase(w.chars.begin());
                w.box.left = w.chars.front().box.left;
                reading.words.insert(reading.words.begin(), one);
            }
            ++changed;
        }
    }
    return changed;
}

int settle_round_letters_in_codes(RnnReading& reading, const LineImage& image, const uint8_t* charset)
{
    // A face's O is a fifth wider than its figures or more, and narrower than two of them side by
    // side (two round letters run together); as tall as they are, within a fourth.
    constexpr int WIDE_NUM = 6, WIDE_DEN = 5, PAIR_NUM = 17, PAIR_DEN = 10;
    constexpr int TALL_NUM = 5, TALL_DEN = 4;
    // A zero is as wide as the other figures, a twentieth more for its own blur.
    constexpr int NARROW_NUM = 21, NARROW_DEN = 20;
    // Fewer figures to measure against give no common width.
    constexpr size_t MIN_FIGURES = 2;
    // The figures the faces set to one width (the one is narrower), and the capitals a part of
    // figures is made of where it is no word (a look-alike code).
    constexpr std::u16string_view MEASURED = u"23456789";
    constexpr std::u16string_view LOOKALIKES = u"OISZBGl";
    constexpr std::u16string_view JOINTS = u"-~\u2013";
    if (image.width <= 0 || image.height <= 0 || !dec_permitted(charset, u'O') || !dec_permitted(charset, u'0'))
        return 0;
    // The round characters of each code's parts of figures and look-alikes: (word, character).
    std::vector<std::pair<size_t, size_t>> rounds;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        const RnnWord& w = reading.words[k];
        if (!vek_dec_is_code(w.text()))
            continue;
        std::vector<size_t> inPart;
        bool figured = true;
        for (size_t i = 0; i <= w.chars.size(); ++i) {
            const std::u16string* t = i < w.chars.size() ? &w.chars[i].text : nullptr;
            if (!t || (t->size() == 1 && JOINTS.find((*t)[0]) != JOINTS.npos)) {
                if (figured)
                    for (size_t r : inPart)
                        rounds.emplace_back(k, r);
                inPart.clear(), figured = true;
                continue;
            }
            if (*t == u"0" || *t == u"O")
                inPart.push_back(i);
            for (char16_t c : *t)
                if (dec_is_letter(c) && !dec_is_digit(c) && LOOKALIKES.find(c) == LOOKALIKES.npos)
                    figured = false;
        }
    }
    if (rounds.empty())
        return 0;
    // The figures of the whole line give their common width and height.
    const std::vector<Blot> blots = blots_of(image);
    std::vector<int> widths, heights;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars)
            if (c.text.size() == 1 && MEASURED.find(c.text[0]) != MEASURED.npos) {
                const Blot b = largest_blot_in(blots, c.box);
                if (b.right >= b.left)
                    widths.push_back(b.width()), heights.push_back(b.height());
            }
    // Without them, the narrowest round character of the codes, where there are two or more: no
    // face draws its O narrower than its zero. One a third as wide as tall or less is a broken ring.
    if (widths.size() < MIN_FIGURES) {
        std::vector<Blot> round;
        for (const auto& [k, i] : rounds)
            if (const Blot b = largest_blot_in(blots, reading.words[k].chars[i].box); 3 * b.width() > b.height())
                round.push_back(b);
        if (round.size() < MIN_FIGURES)
            return 0;
        std::vector<int> roundHeights;
        for (const Blot& b : round)
            roundHeights.push_back(b.height());
        const int roundHeight = median_of(roundHeights);
        widths.clear(), heights.clear();
        for (const Blot& b : round)
            if (TALL_DEN * b.height() <= TALL_NUM * roundHeight && TALL_NUM * b.height() >= TALL_DEN * roundHeight
                && (widths.empty() || b.width() < widths[0]))
                widths.assign(1, b.width()), heights.assign(1, roundHeight);
        if (widths.empty())
            return 0;
    }
    const int width = median_of(widths), height = median_of(heights);
    // Each round character: 1 wide, -1 narrow, 0 neither; and the words with a wide one.
    std::vector<int> shape(rounds.size(), 0);
    std::vector<bool> wide(reading.words.size(), false);
    for (size_t r = 0; r < rounds.size(); ++r) {
        const Blot b = largest_blot_in(blots, reading.words[rounds[r].first].chars[rounds[r].second].box);
        if (b.right < b.left || TALL_DEN * b.height() > TALL_NUM * height || TALL_NUM * b.height() < TALL_DEN * height)
            continue;
        if (WIDE_DEN * b.width() >= WIDE_NUM * width && PAIR_DEN * b.width() < PAIR_NUM * width)
            shape[r] = 1, wide[rounds[r].first] = true;
        else if (NARROW_DEN * b.width() <= NARROW_NUM * width)
            shape[r] = -1;
    }
    // The zeros where the face shows its O beside them.
    int changed = 0;
    for (size_t r = 0; r < rounds.size(); ++r) {
        const auto [k, i] = rounds[r];
        const char16_t settled = shape[r] > 0 ? u'O' : shape[r] < 0 && wide[k] ? u'0' : 0;
        char16_t& read = reading.words[k].chars[i].text[0];
        if (settled && read != settled)
            read = settled, ++changed;
    }
    return changed;
}


int drop_figures_read_with_their_letters(RnnReading& reading)
{
    // The figures a letter's own strokes look like: a blackletter z's tail hanging under the
    // baseline, and an ß's closing bow, drawn as a z's, look a 3 or a 2.
    static constexpr std::array<std::pair<char16_t, std::u16string_view>, 2> TAILS = {{
        {u'z', u"23"}, {u'\u00DF', u"3"},
    }};
    const auto is_digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto alike = [&](char16_t figure, char16_t letter) {
        return is_digit_lookalike(figure, letter) || std::any_of(TAILS.begin(), TAILS.end(), [&](const auto& p) {
            return p.first == letter && p.second.find(figure) != std::u16string_view::npos;
        });
    };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string t = w.text();
        if (std::count_if(t.begin(), t.end(), is_digit) != 1 || std::count_if(t.begin(), t.end(), is_letter) < 2)
            continue;
        for (RnnChar& c : w.chars) {
            if (c.text.size() != 2)
                continue;
            const bool figureFirst = is_digit(c.text[0]);
            const char16_t figure = c.text[figureFirst ? 0 : 1], letter = c.text[figureFirst ? 1 : 0];
            if (!is_digit(figure) || !is_letter(letter) || !alike(figure, letter))
                continue;
            c.text.assign(1, letter);
            ++changed;
        }
    }
    return changed;
}

int settle_small_z_read_as_figure(RnnReading& reading, const LineImage& image)
{
    // A figure rises a quarter of the small letters' height over them at least; a z's top stands
    // within an eighth of theirs.
    constexpr int FIGURE_RISE_IN_X_HEIGHT = 4, Z_TOP_IN_X_HEIGHT = 8;
    // The small letter a figure at their height is: a blackletter's round s is drawn as an 8.
    const auto letter_for = [](char16_t figure) {
        return figure == u'2' || figure == u'3' ? u'z' : figure == u'8' ? u's' : char16_t(0);
    };
    const auto z_like = [&](const std::u16string& t) { return t.size() == 1 && letter_for(t[0]) != 0; };
    // The reader may read the figure and the mark after it in one step ("2.").
    const auto joining = [](char16_t c) { return c == u'.' || c == u'-'; };
    const auto z_like_joined = [&](const std::u16string& t) {
        return t.size() == 2 && z_like(t.substr(0, 1)) && joining(t[1]);
    };
    if (!reads_any(reading, z_like) && !reads_any(reading, z_like_joined))
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    const std::vector<Blot> blots = blots_of(image);
    const auto is_digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    // How far the ink of a character's box rises over the small letters; none for no ink.
    const auto rise_of = [&](const RnnChar& c) -> std::optional<int> {
        const Blot b = largest_blot_in(blots, c.box);
        if (b.right < b.left)
            return std::nullopt;
        return core_beside(skew, c.box).top - b.top;
    };
    // The figures of the line's words of figures alone all rise over the small letters (none of
    // a face whose figures stand at their height).
    for (const RnnWord& w : reading.words) {
        const std::u16string t = w.text();
        if (std::none_of(t.begin(), t.end(), is_letter))
            for (const RnnChar& c : w.chars)
                if (c.text.size() == 1 && is_digit(c.text[0]))
                    if (const std::optional<int> rise = rise_of(c);
                        rise && FIGURE_RISE_IN_X_HEIGHT * *rise < core_beside(skew, c.box).height())
                        return 0;
    }
    // The small letters' top as their round and short letters' ink shows it (three of them at
    // least; -1 fewer): a short piece of a line under tall letters, figures and capitals may
    // measure its rows as theirs.
    constexpr size_t MIN_SHORT_LETTERS = 3;
    std::vector<int> shortTops;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars)
            if (c.text.size() == 1 && std::u16string_view(u"acemnorsuvwxz").find(c.text[0]) != std::u16string_view::npos)
                if (const Blot b = largest_blot_in(blots, c.box); b.right >= b.left)
                    shortTops.push_back(b.top);
    int shortTop = -1;
    if (shortTops.size() >= MIN_SHORT_LETTERS) {
        shortTop = median_of(shortTops);
    }
    const auto holds_small = [](const RnnWord& w) {
        const std::u16string t = w.text();
        return std::any_of(t.begin(), t.end(), is_small_latin);
    };
    int changed = 0;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        const std::u16string t = w.text();
        if (std::count_if(t.begin(), t.end(), is_digit) != 1 || std::none_of(t.begin(), t.end(), is_letter))
            continue;
        // The words beside it hold small letters, so that the line's rows are theirs.
        const bool amidSmall = (n > 0 && holds_small(reading.words[n - 1]))
            || (n + 1 < reading.words.size() && holds_small(reading.words[n + 1]));
        for (size_t i = 0; i < w.chars.size(); ++i) {
            RnnChar& c = w.chars[i];
            const bool joined = z_like_joined(c.text);
            if (!z_like(c.text) && !joined)
                continue;
            // Beside a small letter: after capitals, a figure numbers the word ("FICHIER2"),
            // and the line's rows may be the capitals'.
            const auto small_at = [&](size_t k) {
                return k < w.chars.size() && w.chars[k].text.size() == 1 && is_small_latin(w.chars[k].text[0]);
            };
            // Or before the period or hyphen that joins it to a letter of its word (an
            // abbreviation's "z.B.", a compound's "z-suffix"), amid words of small letters.
            const auto letter_at = [&](size_t k) {
                return k < w.chars.size() && w.chars[k].text.size() == 1 && is_letter(w.chars[k].text[0]);
            };
            const bool joinedToLetter = joined ? letter_at(i + 1)
                : i + 1 < w.chars.size() && w.chars[i + 1].text.size() == 1 && joining(w.chars[i + 1].text[0])
                    && letter_at(i + 2);
            if (joined ? !(amidSmall && joinedToLetter)
                       : !small_at(i + 1) && !(i > 0 && small_at(i - 1)) && !(amidSmall && joinedToLetter))
                continue;
            const Core core = core_beside(skew, c.box);
            const std::optional<int> rise = rise_of(c);
            if (!rise || Z_TOP_IN_X_HEIGHT * std::abs(*rise) > core.height())
                continue;
            // With no small letter beside it to hold the line's rows, at the top of the line's
            // short small letters too.
            const bool besideSmall = !joined && (small_at(i + 1) || (i > 0 && small_at(i - 1)));
            if (!besideSmall) {
                const Blot b = largest_blot_in(blots, c.box);
                if (shortTop < 0 || shortTop >= core.baseline
                    || Z_TOP_IN_X_HEIGHT * std::abs(shortTop - b.top) > core.baseline - shortTop + 1)
                    continue;
            }
            c.text[0] = letter_for(c.text[0]);
            ++changed;
        }
    }
    return changed;
}

int settle_lone_zero_read_as_o(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // Within a sixth of the o's size: the same letter's ink.
    constexpr int SIZE_SLACK_SHARE = 6;
    // One 0 and no other letter or figure (trimmed_of_marks takes figures for marks).
    const auto lone_zero = [](const RnnWord& w) {
        const std::u16string t = w.text();
        return std::count(t.begin(), t.end(), u'0') == 1
            && std::none_of(t.begin(), t.end(), [](char16_t c) { return is_letter(c) || (c >= u'1' && c <= u'9'); });
    };
    const auto letters_only = [](const RnnWord& w) {
        const std::u16string t = trimmed_of_marks(w.text());
        return !t.empty() && std::all_of(t.begin(), t.end(), is_letter);
    };
    // A letter alone between its marks ("„d“,"): a list of letters, where the 0 among them is one
    // whether or not the lexicon holds o as a word.
    const auto letter_alone = [](const RnnWord& w) {
        const std::u16string t = trimmed_of_marks(w.text());
        return t.size() == 1 && is_letter(t[0]);
    };
    if (std::none_of(reading.words.begin(), reading.words.end(), lone_zero))
        return 0;
    const bool oIsAWord = known(u"o");
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const std::vector<Blot> blots = blots_of(image);
    // The ink of the line's o's inside words: the tallest and widest.
    Blot o;
    for (const RnnWord& w : reading.words)
        if (letters_only(w))
            for (const RnnChar& c : w.chars)
                if (c.text == u"o") {
                    const Blot b = largest_blot_in(blots, c.box);
                    if (b.right >= b.left && b.height() > o.height())
                        o = b;
                }
    if (o.right < o.left)
        return 0;
    const auto like_o = [&](int a, int b) { return SIZE_SLACK_SHARE * std::abs(a - b) <= b; };
    int changed = 0;
    for (size_t k = 1; k < reading.words.size(); ++k) {
        RnnWord& w = reading.words[k];
        if (!lone_zero(w) || !letters_only(reading.words[k - 1])
            || (k + 1 < reading.words.size() && !letters_only(reading.words[k + 1])))
            continue;
        const bool listed
            = letter_alone(reading.words[k - 1]) && k + 1 < reading.words.size() && letter_alone(reading.words[k + 1]);
        if (!oIsAWord && !listed)
            continue;
        for (RnnChar& c : w.chars) {
            if (c.text != u"0")
                continue;
            const Blot b = largest_blot_in(blots, c.box);
            if (b.right < b.left || !like_o(b.height(), o.height()) || !like_o(b.width(), o.width())
                || b.top < o.top - 1)
                continue;
            c.text.assign(1, u'o');
            ++changed;
        }
    }
    return changed;
}

int settle_lone_o_read_as_zero(RnnReading& reading, const LineImage& image)
{
    // A figure rises a sixth of the small letters' height over them at least, where an o's top
    // stands at theirs (its overshoot a pixel), and stands on the baseline, within an eighth of
    // their height.
    constexpr int FIGURE_RISE_IN_X_HEIGHT = 6, FOOT_IN_X_HEIGHT = 8;
    const auto lone_o = [](const RnnWord& w) { return trimmed_of_marks(w.text()) == u"o"; };
    if (std::none_of(reading.words.begin(), reading.words.end(), lone_o))
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0 || line.height() < MIN_X_HEIGHT)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    const std::vector<Blot> blots = blots_of(image);
    // How far the ink of a character's box rises over the small letters; none for no ink.
    const auto rise_of = [&](const RnnChar& c) -> std::optional<int> {
        const Blot b = largest_blot_in(blots, c.box);
        if (b.right < b.left)
            return std::nullopt;
        return core_beside(skew, c.box).top - b.top;
    };
    // The line's o's inside words: a zero rises over them by twice their rise at least (their
    // overshoot is the face's).
    int wordsO = 0;
    for (const RnnWord& w : reading.words)
        if (!lone_o(w))
            for (const RnnChar& c : w.chars)
                if (c.text == u"o")
                    if (const std::optional<int> rise = rise_of(c))
                        wordsO = std::max(wordsO, *rise);
    int changed = 0;
    for (RnnWord& w : reading.words) {
        if (!lone_o(w))
            continue;
        for (RnnChar& c : w.chars) {
            if (c.text != u"o")
                continue;
            const Core core = core_beside(skew, c.box);
            const Blot b = largest_blot_in(blots, c.box);
            const int rise = core.top - b.top;
            if (b.right < b.left || FIGURE_RISE_IN_X_HEIGHT * rise < core.height() || rise < 2 * wordsO
                || FOOT_IN_X_HEIGHT * std::abs(b.bottom - core.baseline) > core.height())
                continue;
            c.text.assign(1, u'0');
            ++changed;
        }
    }
    return changed;
}

int settle_lone_capital_o_read_as_zero(
    RnnReading& reading, const LineImage& image, const std::vector<ClassicWordBox>& classic)
{
    // A zero is narrower than tall, four fifths of its height at most (Times 0.6, Bookman 0.7,
    // Courier 0.75); a capital O is seldom narrower, and the classic shapes tell the two apart.
    constexpr int ZERO_WIDTH_NUM = 4, ZERO_WIDTH_DEN = 5;
    // The O alone, quoted or before a clause's mark: an option's letter (-O) is no number.
    const auto lone = [](const std::u16string& t, char16_t letter) {
        const auto alone = [&](char16_t c) { return c == letter || !(is_letter(c) || (c >= u'0' && c <= u'9')); };
        return std::count(t.begin(), t.end(), letter) == 1 && std::all_of(t.begin(), t.end(), alone)
            && t.find(u'-') == std::u16string::npos;
    };
    const auto has_small = [](const std::u16string& t) {
        return std::any_of(t.begin(), t.end(), [](char16_t c) { return is_small_latin(c); });
    };
    if (reading.words.size() < 2
        || std::none_of(reading.words.begin(), reading.words.end(), [&](const RnnWord& w) { return lone(w.text(), u'O'); }))
        return 0;
    const std::vector<Blot> blots = blots_of(image);
    int changed = 0;
    for (size_t i = 0; i < reading.words.size(); ++i) {
        RnnWord& w = reading.words[i];
        // Inside a sentence of small letters: the words beside it hold some (a line of capitals
        // may write the article O).
        if (!lone(w.text(), u'O') || (i > 0 && !has_small(reading.words[i - 1].text()))
            || (i + 1 < reading.words.size() && !has_small(reading.words[i + 1].text())))
            continue;
        const bool classicZero = std::any_of(classic.begin(), classic.end(), [&](const ClassicWordBox& c) {
            const int slack = (c.box.bottom - c.box.top) / 2;
            return lone(c.text, u'0') && std::abs(c.box.left - w.box.left) <= slack
                && std::abs(c.box.right - w.box.right) <= slack;
        });
        if (!classicZero)
            continue;
        for (RnnChar& c : w.chars) {
            if (c.text != u"O")
                continue;
            const Blot b = largest_blot_in(blots, c.box);
            if (b.right < b.left || b.height() < MIN_X_HEIGHT || ZERO_WIDTH_DEN * b.width() > ZERO_WIDTH_NUM * b.height())
                continue;
            c.text.assign(1, u'0');
            ++changed;
        }
    }
    return changed;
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

int keep_classic_option_letters(RnnReading& reading, const std::u16string& classic)
{
    static constexpr std::u16string_view STROKE_LETTERS = u"lI";
    static constexpr std::u16string_view STROKE_MARKS = u"1!|]";
    return keep_from_paired_words(reading, classic, false, [](RnnWord& w, const PairedWord& p) {
        const std::u16string& c = p.classic;
        if (!is_option_name(c) || !is_option_name(p.text) || c.size() != p.text.size() || c[0] != p.text[0]
            || STROKE_LETTERS.find(c[1]) == std::u16string_view::npos
            || STROKE_MARKS.find(p.text[1]) == std::u16string_view::npos || c.substr(2) != p.text.substr(2))
            return false;
        set_letters(w, c);
        return true;
    });
}

int keep_classic_note_numbers(RnnReading& reading, const std::u16string& classic)
{
    return take_from_classic_words(reading, classic, [](const std::u16string& read, const std::u16string& word) {
        // The classic word's last character a stroke or the digit, never a quote of its own.
        const size_t n = word.size();
        if (n < 3 || read.size() != n || std::u16string_view(u"tlI1").find(word[n - 1]) == std::u16string_view::npos
            || (read[n - 1] != u'\'' && read[n - 1] != u'\u2019') || read.compare(0, n - 1, word, 0, n - 1) != 0)
            return std::optional<std::u16string>();
        const std::u16string numbered = with_note_number(word);
        return numbered.back() == u'1' && numbered[n - 2] == u'.' ? std::optional(numbered) : std::nullopt;
    });
}

int keep_classic_list_number(RnnReading& reading, const std::u16string& classic)
{
    // The strokes the reader takes a lone one for: a letter or a bracket (the I, a word of its
    // own, is left to the lexicon's rules).
    static constexpr std::u16string_view ONE_LOOKS = u"l[]|!";
    static constexpr std::array<std::u16string_view, 3> AFTER_NUMBER = { u"", u".", u")" };
    const std::vector<std::u16string> classicWords = split_words(classic);
    if (reading.words.size() < 2 || classicWords.size() < 2)
        return 0;
    const std::u16string& number = classicWords.front();
    RnnWord& w = reading.words.front();
    const std::u16string read = w.text();
    if (number.empty() || number[0] != u'1' || read.size() != number.size()
        || ONE_LOOKS.find(read[0]) == std::u16string_view::npos || read.compare(1, std::u16string::npos, number, 1) != 0
        || std::find(AFTER_NUMBER.begin(), AFTER_NUMBER.end(), std::u16string_view(number).substr(1)) == AFTER_NUMBER.end())
        return 0;
    set_letters(w, number);
    spell_from_words(reading);
    return w.text() == number ? 1 : 0;
}

int keep_classic_raised_figures(RnnReading& reading, const std::u16string& classic, const LineImage* image)
{
    constexpr size_t MAX_LOOKS = 2;
    struct Place {
        size_t at = std::u16string::npos;
        Raised kind = Raised::NONE;
    };
    const std::vector<std::u16string> classicWords = split_words(classic);
    // The place of the classic word's one figure between its letters and its sentence marks.
    const auto figure_place = [&](const std::u16string& word) {
        const size_t marks = sentence_marks_at_end(word), end = word.size() - marks;
        if (end < 2 || word[end - 1] < u'1' || word[end - 1] > u'9')
            return Place {};
        const Raised kind = raised_after(word.substr(0, end - 1), marks);
        return kind == Raised::NONE ? Place {} : Place { end - 1, kind };
    };
    // The reader's letters in the figure's place (at, and how many), or none when it read the
    // word otherwise.
    const auto looks_at = [&](const std::u16string& read, const std::u16string& word,
                              const Place& p) -> std::optional<std::pair<size_t, size_t>> {
        if (p.at == std::u16string::npos || read.size() + 1 < word.size() || read.compare(0, p.at, word, 0, p.at) != 0)
            return std::nullopt;
        const std::u16string tail = word.substr(p.at + 1);
        if (read.size() < p.at + tail.size())
            return std::nullopt;
        const std::u16string readTail = read.substr(read.size() - tail.size());
        if (!marks_after_figure_fit(readTail, tail))
            return std::nullopt;
        const std::u16string looks = read.substr(p.at, read.size() - tail.size() - p.at);
        // Dropped, a note's number leaves the sentence's mark after the letters; read, it is
        // marks alone. A power may be read as the figure it is, and so may a note's whose
        // period the reader took for another mark.
        const bool power = p.kind == Raised::POWER, periodMisread = readTail != tail;
        if (looks.size() > MAX_LOOKS || (looks.empty() && tail.empty() && !power)
            || !(std::all_of(looks.begin(), looks.end(), is_raised_look_beside_classic_figure)
                || ((power || periodMisread) && looks == word.substr(p.at, 1))))
            return std::nullopt;
        return std::pair(p.at, looks.size());
    };
    constexpr size_t LOOK_AHEAD = 3; // classic words a recurrent word may have skipped
    size_t cursor = 0;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        for (size_t j = cursor; j < classicWords.size() && j < cursor + LOOK_AHEAD; ++j) {
            const std::u16string& word = classicWords[j];
            const Place p = figure_place(word);
            const std::optional<std::pair<size_t, size_t>> looks = looks_at(text, word, p);
            if (!looks) {
                if (word == text) {
                    cursor = j + 1;
                    break;
                }
                continue;
            }
            // A power is told by its ink alone: without the image it is left as read.
            const bool raised
                = image ? raised_figure_in(*image, w, looks->first, looks->second) : p.kind != Raised::POWER;
            if (raised) {
                const std::u16string meant
                    = with_raised_figure(word.substr(0, p.at), word[p.at], p.kind, word.substr(p.at + 1));
                respell_word(w, meant);
                changed += w.text() == meant;
            }
            cursor = j + 1;
            break;
        }
    }
    return changed;
}

ReaderConfidence confidence_beside_given_figures(const RnnReading& reading, const RnnReading& figured)
{
    double least = 1, sum = 0;
    size_t count = 0, given = 0;
    for (size_t i = 0; i < reading.words.size(); ++i) {
        const std::vector<RnnChar>& read = reading.words[i].chars;
        // The characters between those the figures left alike at either end were given back.
        size_t a = read.size(), b = read.size();
        if (i < figured.words.size() && figured.words[i].text() != reading.words[i].text()) {
            const std::vector<RnnChar>& mended = figured.words[i].chars;
            a = 0;
            while (a < read.size() && a < mended.size() && read[a].text == mended[a].text)
                ++a;
            size_t m = mended.size();
            while (b > a && m > a && read[b - 1].text == mended[m - 1].text)
                --b, --m;
        }
        for (size_t k = 0; k < read.size(); ++k) {
            if (k >= a && k < b) {
                ++given;
                continue;
            }
            least = std::min(least, double(read[k].proba));
            sum += read[k].proba;
            ++count;
        }
    }
    if (given == 0 || count == 0)
        return { reading.min_proba, reading.mean_proba };
    return { least, sum / double(count) };
}

int read_raised_figures_alone(RnnReading& reading, const LineImage& image, LineReader& reader)
{
    // The reader reads a figure alone surely, or it is left as it was.
    constexpr double FIGURE_LEAST = 0.5;
    // A formula's capitals: a longer word of capitals is a word.
    constexpr size_t MAX_LOOKS = 2, MAX_FORMULA = 4;
    // The figure 1-9 the reader reads alone in the box, 0 for anything else.
    const auto figure_alone = [&](const RnnBox& figure) -> char16_t {
        RnnReading alone;
        if (reader.read(picture_of_box(image, figure), alone) != 0 || !alone.has_line)
            return 0;
        std::u16string read = alone.text;
        read.erase(std::remove(read.begin(), read.end(), u' '), read.end());
        if (read.size() != 1 || read[0] < u'1' || read[0] > u'9' || alone.min_proba < FIGURE_LEAST)
            return 0;
        return read[0];
    };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const size_t marks = sentence_marks_at_end(text), end = text.size() - marks;
        // The figure read as marks (one or two) before the sentence's marks, or passed over
        // before them.
        size_t looks = 0;
        while (looks < MAX_LOOKS && looks < end && is_raised_look(text[end - 1 - looks]))
            ++looks;
        if (looks == 0 && marks == 0)
            continue;
        const size_t at = end - looks;
        // Quotes closing what a quote opened in the word are the pair's (”uniq”).
        if (looks > 0 && std::all_of(text.begin() + ptrdiff_t(at), text.begin() + ptrdiff_t(end), is_quote_look)
            && std::any_of(text.begin(), text.begin() + ptrdiff_t(at), is_quote_look))
            continue;
        const Raised kind = raised_after(text.substr(0, at), marks);
        RnnBox figure;
        if (kind == Raised::NONE || !raised_figure_in(image, w, at, looks, &figure))
            continue;
        const char16_t read = figure_alone(figure);
        if (read == 0)
            continue;
        const size_t from = looks == 0 && bracket_over_figure(w, at, figure) ? at - 1 : at;
        const std::u16string meant = with_raised_figure(text.substr(0, from), read, kind, text.substr(end));
        respell_word(w, meant);
        changed += w.text() == meant;
    }
    // A formula's lowered figures (H₂O, CO₂), which the reader passes over between its capitals
    // or after the last, or takes for a comma or period between them (H,O): each read alone as
    // the raised ones are, written as subscript figures.
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        const size_t look = formula_figure_look(text);
        size_t capitals = 0;
        for (size_t k = 0; k < text.size(); ++k)
            capitals += is_capital(text[k]) ? 1 : 0;
        if (text.size() < 2 || capitals > MAX_FORMULA || capitals + (look != std::u16string::npos) != text.size())
            continue;
        bool mended = false;
        if (look != std::u16string::npos) {
            RnnBox figure;
            const char16_t read = lowered_figure_between(image, w, look - 1, look + 2, &figure) ? figure_alone(figure) : 0;
            if (read == 0)
                continue;
            text[look] = char16_t(u'\u2080' + (read - u'0'));
            mended = true;
        }
        for (size_t at = text.size(); at >= 1 && !mended; --at) {
            RnnBox figure;
            // A face's subscript set on the line, smaller than the small letters, stands between
            // two capitals; after the last, the next word's ink is too near to tell it.
            const bool placed = raised_figure_place_lowered(image, w, at, &figure)
                || (at < text.size() && lowered_figure_between(image, w, at - 1, at + 1, &figure));
            if (!placed)
                continue;
            const char16_t read = figure_alone(figure);
            if (read == 0)
                continue;
            text.insert(text.begin() + ptrdiff_t(at), char16_t(u'\u2080' + (read - u'0')));
            mended = true;
        }
        if (mended) {
            respell_word(w, text);
            changed += w.text() == text;
        }
    }
    return changed;
}

int settle_classic_raised_powers(RnnReading& classic, const LineImage& image)
{
    int changed = 0;
    for (RnnWord& w : classic.words) {
        const std::u16string text = w.text();
        const size_t marks = sentence_marks_at_end(text), end = text.size() - marks;
        if (end < 2 || text[end - 1] < u'1' || text[end - 1] > u'9'
            || raised_after(text.substr(0, end - 1), marks) != Raised::POWER)
            continue;
        // The figure's blob and the one before it, each read as one character.
        RnnChar* figure = nullptr;
        const RnnChar* before = nullptr;
        size_t start = 0;
        for (RnnChar& c : w.chars) {
            if (start == end - 1 && c.text.size() == 1)
                figure = &c;
            else if (start + c.text.size() == end - 1)
                before = &c;
            start += c.text.size();
        }
        // A number raised whole (a note's) raises no power of its own.
        if (!figure || !before || !holds_raised_figure(image, figure->box.left, figure->box.right)
            || holds_raised_figure(image, before->box.left, before->box.right))
            continue;
        figure->text = std::u16string(1, SUPERSCRIPTS[size_t(figure->text[0] - u'1')]);
        ++changed;
    }
    return changed;
}

int keep_classic_periods_under_read_figures(RnnReading& reading, const std::u16string& classic)
{
    const std::vector<std::u16string> classicWords = split_words(classic);
    int changed = 0;
    const auto figure = [](char16_t c) { return c >= u'1' && c <= u'9'; };
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        // A note's figure set after the sentence's period ("fichier.1"), the period lost to the
        // reader under the raised figure's foot: the classic word of the same letters holds it
        // before its reading of the figure ("fichier.l"). After a capital, the figure numbers
        // the word ("FICHIER1").
        if (text.size() >= 2 && figure(text.back()) && is_letter(text[text.size() - 2])
            && !is_capital(text[text.size() - 2])) {
            const size_t stem = text.size() - 1;
            const bool classicPeriod = std::any_of(classicWords.begin(), classicWords.end(), [&](const std::u16string& c) {
                return c.size() == text.size() + 1 && c[stem] == u'.' && c.compare(0, stem, text, 0, stem) == 0;
            });
            if (!classicPeriod || raised_after(text.substr(0, stem), 1) != Raised::NOTE)
                continue;
            const std::u16string meant = text.substr(0, stem) + u'.' + text.back();
            respell_word(w, meant);
            changed += w.text() == meant;
            continue;
        }
        if (text.size() < 3 || PERIOD_UNDER_FIGURE_LOOKS.find(text.back()) == std::u16string_view::npos
            || !figure(text[text.size() - 2]))
            continue;
        const size_t stem = text.size() - 2;
        const bool classicPeriod = std::any_of(classicWords.begin(), classicWords.end(), [&](const std::u16string& c) {
            return c.size() == text.size() && c.back() == u'.' && c.compare(0, stem, text, 0, stem) == 0;
        });
        if (!classicPeriod || raised_after(text.substr(0, stem), 1) != Raised::NOTE)
            continue;
        text.back() = u'.';
        respell_word(w, text);
        changed += w.text() == text;
    }
    return changed;
}

int take_figures_in_blobs(RnnReading& classic, const std::function<int(RnnReading&)>& give)
{
    RnnReading given = classic;
    if (give(given) == 0 || given.words.size() != classic.words.size())
        return 0;
    int changed = 0;
    for (size_t k = 0; k < classic.words.size(); ++k) {
        std::vector<RnnChar>& chars = classic.words[k].chars;
        const std::vector<RnnChar>& now = given.words[k].chars;
        // A figure put in where none was read has no blob of its own to hold it.
        if (now.size() != chars.size() || given.words[k].text() == classic.words[k].text())
            continue;
        for (size_t i = 0; i < chars.size(); ++i)
            chars[i].text = now[i].text;
        ++changed;
    }
    return changed;
}



int keep_classic_unlike_figures(RnnReading& reading, const std::u16string& classic)
{
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    return take_from_classic_words(reading, classic, [&](const std::u16string& read, const std::u16string& word) {
        const size_t first = code_of_capitals(word);
        const bool ordinal = vek_dec_is_ordinal(word), code = first != std::u16string::npos;
        if (read.size() != word.size() || read == word || !(ordinal || code))
            return std::optional<std::u16string>();
        for (size_t k = 0; k < word.size(); ++k) {
            if (read[k] == word[k])
                continue;
            // An ordinal's figure read as a letter, or a code's capital read as a figure.
            const bool figureRead = ordinal && digit(word[k]) && is_letter(read[k]) && !draws_alike(word[k], read[k]);
            const bool capitalRead = code && k > first && is_letter(word[k]) && digit(read[k])
                && !draws_alike(read[k], word[k]);
            if (!figureRead && !capitalRead)
                return std::optional<std::u16string>();
        }
        return std::optional(word);
    });
}


int keep_classic_numbering_one(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t MIN_CAPITALS = 2;
    constexpr std::u16string_view STROKES = u"1Il|]";
    return take_from_classic_words(reading, classic, [&](const std::u16string& read, const std::u16string& word) {
        const size_t at = read.find(u'!');
        if (read.size() != word.size() || at == std::u16string::npos || STROKES.find(word[at]) == STROKES.npos
            || read.compare(0, at, word, 0, at) != 0 || read.compare(at + 1, std::u16string::npos, word, at + 1) != 0)
            return std::optional<std::u16string>();
        // The capitals run from the word's first letter to the mark; letters after it are another word's.
        size_t a = 0;
        while (a < at && !is_letter(read[a]))
            ++a;
        if (at - a < MIN_CAPITALS || !std::all_of(read.begin() + ptrdiff_t(a), read.begin() + ptrdiff_t(at), is_capital)
            || (at + 1 < read.size() && is_letter(read[at + 1])) || !known(read.substr(a, at - a)))
            return std::optional<std::u16string>();
        std::u16string numbered = read;
        numbered[at] = u'1';
        return std::optional(numbered);
    });
}

int settle_web_address_words(RnnReading& reading)
{
    static const std::vector<std::u16string_view> SCHEMES = { u"http", u"https", u"ftp" };
    static const std::vector<std::u16string_view> ENDINGS = { u"html", u"htm", u"pdf", u"php", u"txt", u"xml" };
    const auto small = [](char16_t c) { return c >= u'a' && c <= u'z'; };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const size_t scheme = text.find(u"://");
        if (scheme == std::u16string::npos)
            continue;
        size_t a = scheme;
        while (a > 0 && small(text[a - 1]))
            --a;
        // The address's path: from the first slash after its host.
        const size_t path = text.find(u'/', scheme + 3);
        size_t e = text.size();
        while (e > 0 && !small(text[e - 1]) && !(text[e - 1] >= u'0' && text[e - 1] <= u'9'))
            --e;
        size_t d = e;
        while (d > 0 && small(text[d - 1]))
            --d;
        const bool ending = path != std::u16string::npos && d > path + 1 && text[d - 1] == u'.' && d < e;
        // The ending first: respelling the scheme moves the letters after it.
        if (ending) {
            const std::u16string_view meant = one_letter_from(std::u16string_view(text).substr(d, e - d), ENDINGS);
            if (!meant.empty())
                respell_letters(w, d, e, meant), ++changed;
        }
        if (a == 0 || !small(text[a - 1])) {
            const std::u16string_view meant = one_letter_from(std::u16string_view(text).substr(a, scheme - a), SCHEMES);
            if (!meant.empty() && meant[0] == text[a])
                respell_letters(w, a, scheme, meant), ++changed;
        }
    }
    return changed;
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


// A word's blobs as runs of ink (overlapping blobs one), left to right.
std::vector<std::pair<int, int>> ink_runs(std::vector<std::pair<int, int>> blobs)
{
    std::sort(blobs.begin(), blobs.end());
    std::vector<std::pair<int, int>> runs;
    for (const auto& b : blobs)
        if (!runs.empty() && b.first < runs.back().second)
            runs.back().second = std::max(runs.back().second, b.second);
        else
            runs.push_back(b);
    return runs;
}

std::vector<std::vector<std::pair<int, int>>> words_ink_runs(const std::vector<std::vector<std::pair<int, int>>>& words)
{
    std::vector<std::vector<std::pair<int, int>>> runs;
    for (const auto& blobs : words)
        if (!blobs.empty())
            runs.push_back(ink_runs(blobs));
    return runs;
}

// The median gap between the runs of each word (none between the words); 0 with no gap.
int median_letter_gap(const std::vector<const std::vector<std::pair<int, int>>*>& words)
{
    std::vector<int> gaps;
    for (const auto* runs : words)
        for (size_t k = 1; k < runs->size(); ++k)
            gaps.push_back((*runs)[k].first - (*runs)[k - 1].second);
    if (gaps.empty())
        return 0;
    return std::max(1, median_of(gaps));
}

// The classic stretch (spaces aside) with the note number 1 after its last word put back where the
// classic shapes read a stroke for it ("fichier.I", "radnummer. t", "RÉPI" for "RÉP1"): a last t,
// l, I or quote after a period, or a last I or l after two capitals or more; else unchanged. A
// stroke after a small letter is the word's own letter ("mail", "fit").
std::u16string with_note_number(const std::u16string& under)
{
    // Below a word's letters, a raised 1 loses its flag and reads as a stroke letter or a quote.
    static constexpr std::u16string_view AFTER_PERIOD = u"tlI'\u2019";
    static constexpr std::u16string_view AFTER_CAPITALS = u"Il";
    constexpr size_t MIN_CAPITALS = 2;
    const size_t n = under.size();
    if (n < 3 || !std::any_of(under.begin(), under.end() - 1, is_letter))
        return under;
    const char16_t last = under[n - 1];
    bool note = under[n - 2] == u'.' && AFTER_PERIOD.find(last) != std::u16string_view::npos;
    if (!note && AFTER_CAPITALS.find(last) != std::u16string_view::npos) {
        size_t capitals = 0;
        while (capitals + 1 < n && is_capital(under[n - 2 - capitals]))
            ++capitals;
        note = capitals >= MIN_CAPITALS;
    }
    if (!note)
        return under;
    std::u16string out = under;
    out.back() = u'1';
    return out;
}

} // namespace rereading
