// Periods, commas, colons and semicolons, and the leaders and ellipses of dots: told apart by
// their ink, put back where the reader passed over them, kept from the classic reading.
#include "rules/periods_commas.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/words.h"

#include "dec_chars.h"
#include "dec_merge.h"
#include "dec_numbers.h"
#include "dec_post.h"
#include "text/LanguageLetters.h"
#include "text/Languages.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace rereading
{

namespace
{

bool is_figure(char16_t c) { return c >= u'0' && c <= u'9'; }


// No ellipsis glyph holds four dots: four in a row or more are periods.
constexpr int MIXED_RUN_LEAST_DOTS = 4;

// A mark run into the letter before it at its foot (a heavy comma's head touching an n's serif):
// cut at the letter's last stem, the rightmost column with ink in the middle of the small
// letters' rows within the box and half a letter before it, and then after the last of the
// thinnest columns of the lower ink before its widest (the serif joining them). The ink after
// that cut, from the lower half of the small letters' rows down, is the mark; none (right < left)
// when no stem stands there, nothing follows it, no thin join does, or what follows is too short
// to judge (under a quarter of the small letters' height), wider than half of it, or clear of
// the baseline.
constexpr int MARK_ROWS_IN_X_HEIGHT = 4;

Blot mark_cut_from_letter(const LineImage& img, const RnnBox& box, const Core& core, std::vector<uint8_t>& seen)
{
    const int xh = core.height();
    const int x0 = std::max(0, box.left - xh / 2), x1 = std::min(img.width - 1, box.right);
    int stem = -1;
    for (int x = x1; x >= x0 && stem < 0; --x)
        if (ink_in(img, x, x, core.top + xh / 4, core.top + xh / 2 - 1))
            stem = x;
    if (stem < 0 || stem >= x1)
        return Blot {};
    const int lowTop = core.top + xh / 2, lowBottom = std::min(img.height - 1, core.baseline + xh / 2);
    // The ink over the baseline of each column after the stem, up to the first without any.
    std::vector<int> counts;
    for (int x = stem + 1; x <= std::min(img.width - 1, box.right + xh / 2); ++x) {
        int n = 0;
        for (int y = lowTop; y <= core.baseline; ++y)
            n += ink(img, x, y) ? 1 : 0;
        if (n == 0 && !counts.empty())
            break;
        counts.push_back(n);
    }
    if (counts.size() < 2)
        return Blot {};
    // The neck: the thinnest column (the last of them) with a column twice as thick after it (a
    // mark as thick where it meets the letter is no mark run into it but part of it).
    std::vector<int> thickestAfter(counts.size() + 1, 0);
    for (size_t i = counts.size(); i-- > 0;)
        thickestAfter[i] = std::max(thickestAfter[i + 1], counts[i]);
    std::optional<size_t> neck;
    for (size_t i = 0; i + 1 < counts.size(); ++i)
        if (2 * counts[i] <= thickestAfter[i + 1] && (!neck || counts[i] <= counts[*neck]))
            neck = i;
    if (!neck)
        return Blot {};
    const int left = stem + 2 + int(*neck);
    const Blot window { left, std::min(img.width - 1, box.right + xh / 2), lowTop, lowBottom, 0 };
    clear_seen(seen, img, window, window.left, window.right, lowTop, lowBottom);
    Blot best;
    for (int y = lowTop; y <= lowBottom; ++y)
        for (int x = window.left; x <= window.right; ++x) {
            if (!ink(img, x, y) || seen[size_t(y) * size_t(img.width) + size_t(x)])
                continue;
            const Blot b = blot_at(img, x, y, window, seen);
            if (b.pixels > best.pixels)
                best = b;
        }
    if (best.right < best.left || best.right >= window.right || MARK_ROWS_IN_X_HEIGHT * best.height() < xh
        || 2 * best.width() > xh || best.bottom < core.baseline || best.top > core.baseline)
        return Blot {};
    return best;
}

// A comma's darkness in the grey copy, its tail under its head, spreads down: over the mark's
// rows and the three under them (where a thin tail fades from the line's threshold), its
// standard deviation down is 8/5 of that across at least and its mass leans to the top (a
// skewness of 0.15 at least). A period, round or a lozenge, spreads alike both ways and evenly
// (on drawn Fraktur pages none came over 4/3, where most commas spread 3/2 to 2; a roman face's
// small period on a noisy or blurred page came to 3/2).
// Its bits are taller than wide already (a dot blurred down is as wide as its shade), and a
// quarter of the small letters' height tall (a small blurred dot's few pixels lean by chance).
// The paper is the middle grey about the mark; other ink in the frame is left out, and on the
// side a letter stands (`letterBefore`) the frame stops at the mark's edge.
constexpr int GREY_SPREAD_NUM = 8, GREY_SPREAD_DEN = 5;

constexpr double GREY_TOP_SKEW = 0.15;

constexpr int GREY_TAIL_ROWS = 3;

bool spreads_as_comma(const LineImage& img, const Blot& mark, const Core& core, bool letterBefore)
{
    if (img.grey.size() != size_t(img.width) * size_t(img.height) || mark.height() < MIN_QUOTE_ROWS || mark.width() < 2
        || mark.height() <= mark.width() || MARK_ROWS_IN_X_HEIGHT * mark.height() < core.height())
        return false;
    const int xh = core.height();
    const auto grey_at = [&](int x, int y) { return int(img.grey[size_t(y) * size_t(img.width) + size_t(x)]); };
    std::vector<uint8_t> around;
    for (int y = std::max(0, mark.top - xh / 2); y <= std::min(img.height - 1, mark.bottom + xh / 2); ++y)
        for (int x = std::max(0, mark.left - xh / 2); x <= std::min(img.width - 1, mark.right + xh / 2); ++x)
            around.push_back(uint8_t(grey_at(x, y)));
    const int paper = median_of(around);
    const int x0 = std::max(0, letterBefore ? mark.left : mark.left - 1), x1 = std::min(img.width - 1, mark.right + 1);
    const int y0 = std::max(0, mark.top - 1), y1 = std::min(img.height - 1, mark.bottom + GREY_TAIL_ROWS);
    const auto darkness = [&](int x, int y) {
        const bool other = ink(img, x, y) && (x < mark.left || x > mark.right || y < mark.top || y > mark.bottom);
        return other ? 0.0 : double(std::max(0, paper - grey_at(x, y)));
    };
    double mass = 0, mx = 0, my = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double d = darkness(x, y);
            mass += d, mx += d * x, my += d * y;
        }
    if (mass <= 0)
        return false;
    mx /= mass, my /= mass;
    double xx = 0, yy = 0, y3 = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double d = darkness(x, y), dy = y - my;
            xx += d * (x - mx) * (x - mx), yy += d * dy * dy, y3 += d * dy * dy * dy;
        }
    xx /= mass, yy /= mass, y3 /= mass;
    return xx > 0 && yy > 0
        && double(GREY_SPREAD_DEN * GREY_SPREAD_DEN) * yy >= double(GREY_SPREAD_NUM * GREY_SPREAD_NUM) * xx
        && y3 >= GREY_TOP_SKEW * yy * std::sqrt(yy);
}

// A comma's tail in the grey copy under a mark too small for spreads_as_comma (a 150 dpi line's
// comma, its head three pixels across and its tail lighter than the line's threshold): the two
// rows under the mark's ink each hold, in its columns or one beside them, a pixel darker than the paper by a quarter
// of the mark's own darkness or more. Under a period the paper comes back a row down; a tenth
// catches a period's blur as well (on the tuning lines), a third still the tails.
bool grey_tail_under(const LineImage& img, const Blot& mark, const Core& core)
{
    constexpr int TAIL_DARKNESS_SHARE = 4, TAIL_ROWS = 2;
    if (img.grey.size() != size_t(img.width) * size_t(img.height) || mark.bottom + TAIL_ROWS >= img.height)
        return false;
    const auto grey_at = [&](int x, int y) { return int(img.grey[size_t(y) * size_t(img.width) + size_t(x)]); };
    const int xh = core.height();
    std::vector<uint8_t> around;
    for (int y = std::max(0, mark.top - xh / 2); y <= std::min(img.height - 1, mark.bottom + xh / 2); ++y)
        for (int x = std::max(0, mark.left - xh / 2); x <= std::min(img.width - 1, mark.right + xh / 2); ++x)
            around.push_back(uint8_t(grey_at(x, y)));
    const int paper = median_of(around);
    int darkest = 255;
    for (int y = mark.top; y <= mark.bottom; ++y)
        for (int x = mark.left; x <= mark.right; ++x)
            darkest = std::min(darkest, grey_at(x, y));
    if (paper <= darkest)
        return false;
    // An italic comma's tail leans a column off its head; ink of the bits there is a figure's.
    for (int y = mark.bottom + 1; y <= mark.bottom + TAIL_ROWS; ++y) {
        int row = 255;
        for (int x = std::max(0, mark.left - 1); x <= std::min(img.width - 1, mark.right + 1); ++x)
            if (!(ink(img, x, y) && (x < mark.left || x > mark.right)))
                row = std::min(row, grey_at(x, y));
        if (TAIL_DARKNESS_SHARE * (paper - row) < paper - darkest)
            return false;
    }
    return true;
}

// A mark with a dot on the baseline (or a comma's head there).
bool holds_baseline_dot(const std::u16string& t)
{
    return std::any_of(t.begin(), t.end(),
        [](char16_t c) { return std::u16string_view(u".,:;!?\u2026").find(c) != std::u16string_view::npos; });
}

// Letters enough before a word's last mark to stand for a word, not an abbreviation ("ff.", "vgl.",
// "cp." end a line's abbreviations before small letters).
constexpr size_t WORD_LETTERS_BEFORE_COMMA = 4;

// A small letter of the Latin or the Cyrillic scripts. A Greek one is not: editions of ancient
// Greek begin their sentences small ("φάτις. μῦθος").
bool is_small_latin_or_cyrillic(char16_t c)
{
    return is_small_latin(c) || (c >= 0x0430 && c <= 0x045F);
}

// The right edges of the steps ending a word of letters (WORD_LETTERS_BEFORE_COMMA at least, within
// its marks) that a word of small Latin or Cyrillic letters follows on the line (a step judged in its
// last columns keeps its edge).
std::vector<int> word_ends_before_small_words(const RnnReading& reading)
{
    std::vector<int> ends;
    for (size_t k = 0; k + 1 < reading.words.size(); ++k) {
        const std::u16string word = reading.words[k].text(), next = reading.words[k + 1].text();
        const auto [first, last] = span_between_marks(word);
        const bool spelled = last - first >= WORD_LETTERS_BEFORE_COMMA
            && std::all_of(word.begin() + std::ptrdiff_t(first), word.begin() + std::ptrdiff_t(last), is_letter);
        if (spelled && !reading.words[k].chars.empty() && !next.empty() && is_small_latin_or_cyrillic(next.front()))
            ends.push_back(reading.words[k].chars.back().box.right);
    }
    return ends;
}

// A speck of grain, not a dot: no side of its ink an eighth of the small letters' height. The mark
// nearest a comma's middle may be such a speck beside the comma itself (a degraded line's), which
// tells nothing of the comma's shape.
constexpr int GRAIN_IN_X_HEIGHT = 8;

bool is_grain(const Blot& mark, const Core& core)
{
    return GRAIN_IN_X_HEIGHT * std::max(mark.width(), mark.height()) < core.height();
}

// An italic comma: a blot as tall as it is wide or taller whose top stands right of its foot (as
// lean_of measures a quote's tick), its heavier half above. A round period stands upright, and an
// italic face's square one, sheared, is wider than tall and leans less.
bool leans_as_a_comma(const LineImage& img, const Blot& mark)
{
    const TickShape t = tick_shape(img, mark);
    return mark.height() >= mark.width() && lean_of(t, mark) > 0 && t.upper >= t.lower;
}

// A letter, or a closing bracket or quote after a word's letters ("(alterada).").
bool ends_in_letter_or_closing(const std::u16string& t)
{
    return !t.empty() && (is_letter(t.back()) || std::u16string_view(u")]\u201D\u2019\u00BB\"'").find(t.back()) != std::u16string_view::npos);
}

// A comma drawn as a thin stroke (a broken face's) that the line's threshold cuts to a round head:
// the grey copy still holds the tail fading under the baseline. Over the mark's columns, its
// darkness (under the paper's, the middle grey about it) leans to its top, the weighted middle of
// its rows (those darker than halfway to its darkest) in the upper 12 of 25 at most, where a
// period's is at its middle; and the rows under the baseline, a quarter of the small letters'
// height, hold a tenth of the darkness above it at least, where a period on the baseline
// leaves them near paper.
constexpr int FADING_MIDDLE_NUM = 12, FADING_MIDDLE_DEN = 25;

constexpr int FADING_TAIL_IN_HEAD = 10;

bool fading_comma_tail(const LineImage& img, const Blot& mark, const Core& core)
{
    if (img.grey.size() != size_t(img.width) * size_t(img.height) || mark.height() < MIN_QUOTE_ROWS)
        return false;
    const int xh = core.height();
    const int x0 = mark.left, x1 = mark.right;
    const int y1 = std::min(img.height - 1, core.baseline + std::max(2, xh / 4));
    if (mark.bottom > core.baseline + 1 || y1 <= core.baseline)
        return false;
    std::vector<uint8_t> around;
    for (int y = std::max(0, mark.top - xh / 2); y <= y1; ++y)
        for (int x = std::max(0, mark.left - xh / 2); x <= std::min(img.width - 1, mark.right + xh / 2); ++x)
            around.push_back(img.grey[size_t(y) * size_t(img.width) + size_t(x)]);
    const int paper = median_of(around);
    const auto grey_at = [&](int x, int y) { return int(img.grey[size_t(y) * size_t(img.width) + size_t(x)]); };
    const auto dark = [&](int x, int y) { return std::max(0, paper - grey_at(x, y)); };
    // The head's own rows: those holding a pixel darker than halfway from the paper to the mark's
    // darkest, the line's threshold being no measure of a thin stroke.
    int darkest = paper;
    for (int y = mark.top; y <= mark.bottom; ++y)
        for (int x = x0; x <= x1; ++x)
            darkest = std::min(darkest, grey_at(x, y));
    const int half = (paper + darkest) / 2;
    int top = mark.bottom + 1, bottom = mark.top - 1;
    for (int y = std::max(0, mark.top - 1); y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (grey_at(x, y) < half)
                top = std::min(top, y), bottom = std::max(bottom, y);
    if (bottom - top + 1 < MIN_QUOTE_ROWS)
        return false;
    long head = 0, weighted = 0, upper = 0, tail = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = x0; x <= x1; ++x) {
            head += dark(x, y), weighted += long(dark(x, y)) * (y - top);
            upper += y <= core.baseline ? dark(x, y) : 0;
        }
    for (int y = core.baseline + 1; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            tail += dark(x, y);
    return head > 0 && upper > 0 && FADING_MIDDLE_DEN * weighted <= long(FADING_MIDDLE_NUM) * head * (bottom - top)
        && FADING_TAIL_IN_HEAD * tail >= upper;
}

// A comma cut as a wedge that stands on the baseline (a Gothic face's, whose tail at a page's
// scale hardly passes it): the bits' rows, from the widest (in the mark's upper third) down,
// never widen, its foot half as wide as that row or less, the mark half again as tall as that
// row at least and no wider than a comma's head, ending within an eighth of the small letters'
// height of the baseline. A period, round or a lozenge, is widest at its middle, and a round or
// square dot keeps its width down to its last rows.
constexpr int WEDGE_HEIGHT_PER_WIDTH_NUM = 3, WEDGE_HEIGHT_PER_WIDTH_DEN = 2;

constexpr int WEDGE_MIN_ROWS = 4;

constexpr int WEDGE_LOWER_IN_UPPER_NUM = 3, WEDGE_LOWER_IN_UPPER_DEN = 4;

bool wedge_comma(const LineImage& img, const Blot& mark, const Core& core)
{
    const int xh = core.height();
    if (mark.right < mark.left || mark.height() < WEDGE_MIN_ROWS || COMMA_HEAD_IN_X_HEIGHT * mark.width() > xh
        || PERIOD_DROP_IN_X_HEIGHT * std::abs(mark.bottom - core.baseline) > xh)
        return false;
    std::vector<int> widths;
    for (int y = mark.top; y <= mark.bottom; ++y) {
        int lo = mark.right + 1, hi = mark.left - 1;
        for (int x = mark.left; x <= mark.right; ++x)
            if (ink(img, x, y))
                lo = std::min(lo, x), hi = std::max(hi, x);
        widths.push_back(hi >= lo ? hi - lo + 1 : 0);
    }
    const size_t widest = size_t(std::max_element(widths.begin(), widths.end()) - widths.begin());
    if (3 * widest >= widths.size() || 2 * widths.back() > widths[widest] || widths.back() <= 0
        || WEDGE_HEIGHT_PER_WIDTH_DEN * mark.height() < WEDGE_HEIGHT_PER_WIDTH_NUM * widths[widest])
        return false;
    for (size_t k = widest + 1; k < widths.size(); ++k)
        if (widths[k] > widths[k - 1])
            return false;
    // Narrowing all the way: its lower half's rows hold three quarters of its upper half's ink
    // at most, where a round dot keeps its width down to its last rows.
    const size_t half = widths.size() / 2;
    const int upper = std::accumulate(widths.begin(), widths.begin() + ptrdiff_t(half), 0);
    const int lower = std::accumulate(widths.end() - ptrdiff_t(half), widths.end(), 0);
    return WEDGE_LOWER_IN_UPPER_DEN * lower <= WEDGE_LOWER_IN_UPPER_NUM * upper;
}

// settle_periods over the periods whose steps' right edges `only` holds (all where it is null).
int settle_periods_among(RnnReading& reading, const LineImage& image, const std::vector<int>* only)
{
    // The steps ending a word that a word of small letters follows on the line: no sentence ends
    // there, so a fading tail is the comma's, where before a capital a period's grey may lean so.
    std::vector<int> beforeSmall; // their right edges (a step judged in its last columns keeps it)
    for (size_t k = 0; k + 1 < reading.words.size(); ++k) {
        const std::u16string next = reading.words[k + 1].text();
        if (!reading.words[k].chars.empty() && !next.empty() && is_small_latin(next.front()))
            beforeSmall.push_back(reading.words[k].chars.back().box.right);
    }
    return settle_marks(
        reading, image, u".", u",", [&](const RnnBox& box, const Core& core, std::vector<uint8_t>& seen) {
            if (only && std::find(only->begin(), only->end(), box.right) == only->end())
                return false;
            const bool small = std::find(beforeSmall.begin(), beforeSmall.end(), box.right) != beforeSmall.end();
            const Blot mark = mark_under(image, box, core, seen);
            if (mark.right < mark.left) {
                const Blot cut = mark_cut_from_letter(image, box, core, seen);
                return cut.right >= cut.left
                    && ((!is_period(image, cut, core) && is_comma(cut, core))
                        || spreads_as_comma(image, cut, core, true) || (small && wedge_comma(image, cut, core)));
            }
            if ((!is_period(image, mark, core) && is_comma(mark, core)) || spreads_as_comma(image, mark, core, false))
                return true;
            return small && (fading_comma_tail(image, mark, core) || wedge_comma(image, mark, core));
        });
}

// A word of an address or a site's name ("kolis@kol.t", "WWW.GIZIGA.FR"): its periods stay.
// A comma between two letters of the word ("[D,S,Z]", "[sysv,gnu,both]"): a list run together.
bool parts_letters_by_commas(const std::u16string& word)
{
    for (size_t p = 1; p + 1 < word.size(); ++p)
        if (word[p] == u',' && is_letter(word[p - 1]) && is_letter(word[p + 1]))
            return true;
    return false;
}

bool is_dot(char16_t c) { return c == u'.' || c == u'\u2026'; }

// The small letters' rows beside a stop the reader read and the box its mark is sought in (the
// character's last small letter's width where it holds more than the stop); false where the line
// has no baseline.
bool stop_place(const LineImage& image, const RnnChar& c, Core& core, RnnBox& box)
{
    const Core line = measured_core(image);
    if (line.baseline < 0 || c.text.empty())
        return false;
    core = core_beside(skewed_core(image, line), c.box);
    box = c.box;
    if (c.text.size() > 1)
        box.left = std::max(c.box.left, c.box.right - core.height());
    return true;
}

// The step i of the word ends in `stop` between two figures: a figure ends the step before it or
// stands in the step with it ("0." of "10.01"), and one opens the step after it.
bool stop_between_figures(const RnnWord& w, size_t i, char16_t stop)
{
    const std::u16string& t = w.chars[i].text;
    if (t.empty() || t.back() != stop || i + 1 >= w.chars.size() || w.chars[i + 1].text.empty()
        || !is_figure(w.chars[i + 1].text.front()))
        return false;
    if (t.size() >= 2)
        return is_figure(t[t.size() - 2]);
    return i > 0 && !w.chars[i - 1].text.empty() && is_figure(w.chars[i - 1].text.back());
}

// A comma's tail passes the baseline by two rows at least: one row is a blurred period's edge,
// unless the grey copy holds the tail under it.
constexpr int DECIMAL_COMMA_DROP_ROWS = 2;

// The hook under a character's box: OCR-A's comma, a head at the middle of the small letters
// over a stem down to the baseline.
bool is_hooked_comma(const LineImage& image, const RnnBox& box, const Core& core, std::vector<uint8_t>& seen)
{
    // The hook rises to the middle of the small letters and ends on the baseline; a hyphen's ink
    // is a bar no thicker than a third of them, over the baseline.
    constexpr int HOOK_TOP_SHARE = 4, HOOK_FOOT_IN_X_HEIGHT = 8;
    const Blot mark = mark_under(image, box, core, seen, HOOK_TOP_SHARE);
    const int xh = core.height();
    if (mark.right < mark.left || BAR_THICKNESS_IN_X_HEIGHT * mark.height() <= xh
        || HOOK_FOOT_IN_X_HEIGHT * std::abs(mark.bottom - core.baseline) > xh)
        return false;
    // A head above its stem, no thin stroke: the widest row in the upper half, the foot
    // half as wide, the mark a quarter as wide as tall at least.
    std::vector<int> widths(size_t(mark.height()), 0);
    for (int y = mark.top; y <= mark.bottom; ++y)
        for (int x = mark.left; x <= mark.right; ++x)
            widths[size_t(y - mark.top)] += ink(image, x, y) ? 1 : 0;
    const auto widest = std::max_element(widths.begin(), widths.end());
    return 2 * (widest - widths.begin()) < mark.height() && 2 * widths.back() <= *widest
        && 4 * mark.width() >= mark.height();
}

// No ink over a mark in its columns, half the small letters' height up: a piece come apart from
// its letter (the foot of an s or an a on a worn scan) has its letter just above it, where an
// italic letter's top leans out over the comma after it, higher.
bool clear_above(const LineImage& img, const Blot& mark, const Core& core)
{
    return !ink_in(img, mark.left, mark.right, std::max(core.top, mark.top - core.height() / 2), mark.top - 1);
}

// The blots met on the lower half of the small letters' rows (followed down to the image's foot)
// that `keep` takes, in the order they are met.
template <typename Keep> std::vector<Blot> low_blots(const LineImage& image, const Core& core, Keep keep)
{
    const int xh = core.height();
    std::vector<Blot> kept;
    for (const InkBlot& i : ink_blots(image, core.top, image.height - 1, core.top + xh / 2, core.baseline))
        if (const Blot b { i.left, i.right, i.top, i.bottom, i.pixels }; keep(b))
            kept.push_back(b);
    return kept;
}

// Grain of a copied page: a blot narrower and shorter than a stroke of the line's letters and than
// a sixth of their small letters' height, where the least period is a stroke across and a book
// face's a sixth of that height (PERIOD_SIZE_IN_X_HEIGHT_MIN).
bool is_speck(const Blot& b, const Core& core, int stroke)
{
    const int across = std::max(b.width(), b.height());
    return across < stroke && PERIOD_SIZE_IN_X_HEIGHT_MIN * across < core.height();
}

// The grey of the line's paper and of its letters' ink (the median of the grey copy's pixels in
// the small letters' rows that the bits leave paper, and the darkest fifth of those they call ink:
// a stroke's middle, its edges aside); none (ink >= paper) without a grey copy or either.
struct InkShades {
    int paper = 0, ink = 255;
    bool told() const { return ink < paper; }
};

InkShades ink_shades(const LineImage& img, const Core& core)
{
    constexpr size_t DARKEST_SHARE = 5;
    InkShades s;
    if (img.grey.size() != size_t(img.width) * size_t(img.height))
        return s;
    std::vector<uint8_t> paper, inked;
    for (int y = std::max(0, core.top); y <= std::min(img.height - 1, core.baseline); ++y)
        for (int x = 0; x < img.width; ++x)
            (ink(img, x, y) ? inked : paper).push_back(img.grey[size_t(y) * size_t(img.width) + size_t(x)]);
    if (paper.empty() || inked.empty())
        return s;
    const auto nth = [](std::vector<uint8_t>& v, size_t n) {
        std::nth_element(v.begin(), v.begin() + ptrdiff_t(n), v.end());
        return int(v[n]);
    };
    s.paper = nth(paper, paper.size() / 2), s.ink = nth(inked, inked.size() / DARKEST_SHARE);
    return s;
}

// Grain the bits took in from a noisy copy's grey: the blot's darkness (the paper's grey less the
// pixel's, over its box and a pixel round it: a blur spreads a dot's darkness, never loses it) is
// under a third of a square of the line's stroke at the letters' ink, where a period, a stroke
// across and round, holds about that square's.
constexpr int GRAIN_IN_STROKE_SQUARE = 3;

bool is_faint(const LineImage& img, const Blot& b, const InkShades& shades, int stroke)
{
    if (!shades.told() || stroke <= 0)
        return false;
    long darkness = 0;
    for (int y = std::max(0, b.top - 1); y <= std::min(img.height - 1, b.bottom + 1); ++y)
        for (int x = std::max(0, b.left - 1); x <= std::min(img.width - 1, b.right + 1); ++x)
            darkness += std::max(0, shades.paper - int(img.grey[size_t(y) * size_t(img.width) + size_t(x)]));
    return GRAIN_IN_STROKE_SQUARE * darkness < long(stroke) * stroke * (shades.paper - shades.ink);
}

// A period's dot is solid: one five pixels across or more fills two thirds of its box (a round
// one about four fifths; a smaller one's few pixels tell too little), where grain clumped on a
// degraded or photographed line is ragged.
constexpr int SOLID_DOT_SIDE = 5, SOLID_FILL_NUM = 2, SOLID_FILL_DEN = 3;

bool solid_dot(const Blot& b)
{
    return b.width() < SOLID_DOT_SIDE || b.height() < SOLID_DOT_SIDE
        || SOLID_FILL_DEN * b.pixels >= SOLID_FILL_NUM * b.width() * b.height();
}

// The round dots of a period's size on the baseline, each standing alone with nothing above it
// (unless `alone` is false: a colon's lower dot too); with `leastWidth`, one that wide is a
// period's size too, however small against the letters.
std::vector<Blot> period_dots(const LineImage& image, const Core& line, int leastWidth = 0, bool alone = true)
{
    const SkewedCore skew = skewed_core(image, line);
    return low_blots(image, line, [&](const Blot& b) {
        const Core core = core_beside(skew, { b.left, b.right, b.top, b.bottom });
        const int xh = core.height();
        const bool low = 2 * (b.top - core.top) >= xh && PERIOD_DROP_IN_X_HEIGHT * (core.baseline - b.bottom) <= xh;
        const bool sized
            = (PERIOD_SIZE_IN_X_HEIGHT_MIN * b.width() >= xh || (leastWidth > 0 && b.width() >= leastWidth))
            && PERIOD_SIZE_IN_X_HEIGHT_MAX * b.width() <= xh
            && PERIOD_HEIGHT_PER_WIDTH_DEN * b.width() <= PERIOD_HEIGHT_PER_WIDTH_NUM * b.height();
        return low && sized && solid_dot(b) && is_period(image, b, core) && (!alone || clear_above(image, b, core));
    });
}

// Where a low mark the reader passed over goes: after the character whose middle is last before
// it, in that one's word, within a letter of it. None where it was read: a character `holds`
// tells of meets it, or a character's box lies on it alone (the boxes the reader gives letters run
// over their neighbours' room).
struct PassedOver {
    size_t word = 0, at = 0;
};

template <typename Holds>
std::optional<PassedOver> passed_over_mark(const RnnReading& reading, const Blot& mark, int xh, Holds holds)
{
    const int slack = xh / 4, middle = (mark.left + mark.right) / 2;
    bool read = false;
    size_t word = reading.words.size(), at = 0;
    int nearest = -1, end = -1;
    for (size_t k = 0; k < reading.words.size(); ++k)
        for (size_t i = 0; i < reading.words[k].chars.size(); ++i) {
            const RnnChar& c = reading.words[k].chars[i];
            const RnnBox& b = c.box;
            const bool meets = b.right >= mark.left && b.left <= mark.right;
            read = read || (meets && holds(c.text)) || (b.left >= mark.left - slack && b.right <= mark.right + slack);
            const int m = (b.left + b.right) / 2;
            if (m < middle && m > nearest)
                nearest = m, end = b.right, word = k, at = i + 1;
        }
    if (read || word == reading.words.size() || mark.left - end > xh)
        return std::nullopt;
    return PassedOver { word, at };
}


template <typename Takes>
int put_back_periods_where(RnnReading& reading, const LineImage& image, int from, int to, int leastWidth, Takes takes,
    const std::function<bool(const Blot&)>& shaped = {})
{
    if (reading.words.empty())
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    const int xh = core.height();
    const std::vector<Blot> dots = period_dots(image, core, leastWidth);
    int added = 0;
    for (const Blot& dot : dots) {
        if ((from < to && (dot.left < from || dot.right >= to)) || (shaped && !shaped(dot)))
            continue;
        // Passed over: no box of a dotted mark meets the dot.
        const auto place
            = passed_over_mark(reading, dot, xh, [](const std::u16string& t) { return holds_baseline_dot(t); });
        if (!place)
            continue;
        // Never between two letters (a speck inside a word on a noisy page), after a mark with a
        // dot on the baseline (a colon's lower dot) nor before a period.
        const size_t at = place->at;
        RnnWord& w = reading.words[place->word];
        const std::u16string& before = w.chars[at - 1].text;
        if (before.empty() || holds_baseline_dot(before)
            || (at < w.chars.size() && !w.chars[at].text.empty()
                && (is_letter(w.chars[at].text.front()) || w.chars[at].text.front() == u'.')))
            continue;
        // A dot that small stands alone: grain on a noisy page comes in clusters.
        const auto near = [&](const Blot& o) {
            return &o != &dot && o.left <= dot.right + xh && o.right >= dot.left - xh;
        };
        if (leastWidth > 0 && std::any_of(dots.begin(), dots.end(), near))
            continue;
        if (!takes(reading, place->word, at))
            continue;
        // Nor the foot of a figure that the reader took into that figure's box (its first columns)
        // between two figures: an italic 3's or 5's ball, a 1's or 2's foot cut off by the line's
        // threshold ("32.532" for "32532"), where a period stands between the figures' boxes.
        if (at < w.chars.size() && !w.chars[at].text.empty() && is_figure(w.chars[at].text.front())
            && is_figure(before.back()) && std::abs(dot.left - w.chars[at].box.left) <= 1
            && dot.right < w.chars[at].box.right)
            continue;
        put_mark(w, at, u".", dot, reading.min_proba);
        ++added;
    }
    return added;
}

// The raised point of early roman print, the period it sets at the middle of the small letters'
// rows: a round dot, a period's size and filled, the middle of its rows in the middle half of
// theirs, clear of the baseline by a quarter of their height, with no other ink in its columns over
// the whole line (a letter's piece or an i's dot has its letter there).
std::vector<Blot> raised_points(const LineImage& image, const Core& core)
{
    const int xh = core.height();
    std::vector<Blot> points;
    for (const InkBlot& i : ink_blots(image, 0, image.height - 1, core.top + xh / 4, core.baseline - xh / 4)) {
        const Blot b { i.left, i.right, i.top, i.bottom, i.pixels };
        const int middle2 = b.top + b.bottom; // twice the middle row
        const bool raised = 4 * (core.baseline - b.bottom) >= xh && middle2 >= 2 * core.top + xh / 2 && middle2 <= 2 * core.baseline - xh / 2;
        const bool sized = PERIOD_SIZE_IN_X_HEIGHT_MIN * b.width() >= xh && PERIOD_SIZE_IN_X_HEIGHT_MAX * b.width() <= xh
            && PERIOD_HEIGHT_PER_WIDTH_DEN * b.height() <= PERIOD_HEIGHT_PER_WIDTH_NUM * b.width()
            && PERIOD_HEIGHT_PER_WIDTH_DEN * b.width() <= PERIOD_HEIGHT_PER_WIDTH_NUM * b.height();
        // Filled: a ring (a degree sign, a small o) has paper at its middle.
        const bool filled = 2 * b.pixels >= b.width() * b.height() && ink(image, (b.left + b.right) / 2, middle2 / 2);
        if (raised && sized && filled && !ink_in(image, b.left, b.right, 0, b.top - 1)
            && !ink_in(image, b.left, b.right, b.bottom + 1, image.height - 1))
            points.push_back(b);
    }
    return points;
}

// Whether the ink in the columns x0..x1 under the small letters' middle is grain alone, one blot
// at least: specks, or blots fainter than the letters (is_faint). Any other ink there, a letter's
// foot or a mark run into it (heavy ink joins a period to its letter), may be the mark; with
// `lettersAside`, dark blots reaching over that middle are letters and tell nothing.
bool only_grain_under(const LineImage& img, int x0, int x1, const Core& core, int stroke, bool lettersAside,
    std::vector<uint8_t>& seen)
{
    const int xh = core.height(), middle = core.top + xh / 2;
    x0 = std::max(0, x0), x1 = std::min(img.width - 1, x1);
    if (x1 < x0 || middle < 0)
        return false;
    // A blot followed up to the window's edge is a letter's width at least: no grain.
    const Blot window { std::max(0, x0 - xh), std::min(img.width - 1, x1 + xh), 0, img.height - 1, 0 };
    clear_seen(seen, img, window.left, window.right, window.top, window.bottom);
    std::optional<InkShades> shades; // measured at the first blot no speck
    int grain = 0;
    for (int y = middle; y < img.height; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (!ink(img, x, y) || seen[size_t(y) * size_t(img.width) + size_t(x)])
                continue;
            const Blot b = blot_at(img, x, y, window, seen);
            if (!is_speck(b, core, stroke)) {
                if (!shades)
                    shades = ink_shades(img, core);
                if (b.width() > xh || !is_faint(img, b, *shades, stroke)) {
                    if (lettersAside && b.top < middle)
                        continue;
                    return false;
                }
            }
            ++grain;
        }
    return grain > 0;
}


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

// Between two words the comma is taken where its text's log-likelihood summed over the views
// comes within 1 of the period's (a third as likely); at the line's end, where a sentence most
// often ends, only where it passes the period's by 1.5. On the tuning lines the periods rightly
// read between words came under -1.5 (an address or a figure following set apart), most commas
// misread as periods between -0.8 and +12; on real and Fraktur lines a sentence's period before
// a capital or a small word came to -1.3.
constexpr double COMMA_SAY_BETWEEN_WORDS = -1.0, COMMA_SAY_AT_LINE_END = 1.5;

// Where the period's ink is a speck of grain or none (a degraded line's comma worn to a pixel)
// and a word of small letters follows, where no sentence begins, a comma within 3 of the
// period's say is taken: the ink tells neither mark, and the words round it tell a comma most
// often (on the tuning lines the periods rightly read there were initials and abbreviations of
// one letter, or had a dot of their own).
constexpr double COMMA_SAY_BEFORE_SMALL_WORD = -3.0;

bool in_address_or_site(const std::u16string& word) { return in_address(word) || ends_as_site_or_file_name(word); }

// A figure, or a mark opening a number ("8", "#5", "+13", "€3"): a period before it ends an
// abbreviation ("vol. 8", "No. 444") or a sentence as often as a comma stands there.
bool opens_number(const std::u16string& word)
{
    for (char16_t c : word) {
        if (c == u'#' || c == u'+' || c == u'-' || c == u'$' || c == u'\u20AC' || c == u'(' || c == u'[')
            continue;
        return c >= u'0' && c <= u'9';
    }
    return false;
}

double views_say(const std::vector<LineActivations>& views, const std::u16string& text)
{
    double sum = 0;
    for (const LineActivations& v : views)
        sum += ctc_log_likelihood(v, text);
    return sum;
}





// A closing quote or bracket alone, which may follow a line's last stop.
bool closes(const std::u16string& t) { return t.size() == 1 && closes_word(t[0]); }


// The unit at `at` of the word's text taken out of the character holding it (a step of the
// lexicon holds a letter with its mark, "E."); a character left empty goes.
void erase_unit_of_word(RnnWord& w, size_t at)
{
    for (size_t i = 0; i < w.chars.size(); at -= w.chars[i].text.size(), ++i) {
        if (at >= w.chars[i].text.size())
            continue;
        w.chars[i].text.erase(at, 1);
        if (w.chars[i].text.empty())
            w.chars.erase(w.chars.begin() + ptrdiff_t(i));
        return;
    }
}

} // namespace

int settle_commas(RnnReading& reading, const LineImage& image)
{
    // A comma after a word and before a word of small letters stays one: no sentence ends there,
    // and a small comma's tail blurred away (a camera's, a soft scan's) leaves a round dot on the
    // baseline ("berekenen, zodat"). After a short abbreviation ("ff. and") the dot's shape decides;
    // an italic comma's tail, drawn out down to the left, is short, but its lean tells it.
    const std::vector<int> beforeSmall = word_ends_before_small_words(reading);
    return settle_marks(
        reading, image, u",", u".", [&](const RnnBox& box, const Core& core, std::vector<uint8_t>& seen) {
            if (std::find(beforeSmall.begin(), beforeSmall.end(), box.right) != beforeSmall.end())
                return false;
            const Blot mark = mark_under(image, box, core, seen);
            return mark.right >= mark.left && !is_grain(mark, core) && is_period(image, mark, core)
                && !leans_as_a_comma(image, mark);
        });
}

namespace {

// The page's commas a third taller than its periods at least: their sizes tell them apart.
bool commas_taller_than_periods(const PageStops& page)
{
    constexpr int TALLER_NUM = 4, TALLER_DEN = 3;
    return page.period > 0 && TALLER_DEN * page.comma >= TALLER_NUM * page.period;
}

} // namespace

int settle_sentence_commas_by_page(RnnReading& reading, const LineImage& image, const PageStops& page,
    const std::function<bool(const std::u16string&)>& opens_sentence, const std::u16string& following)
{
    if (!commas_taller_than_periods(page))
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    std::optional<SkewedCore> skew; // measured at the first comma met
    std::vector<uint8_t> seen;
    int changed = 0;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        RnnWord& w = reading.words[k];
        if (w.chars.empty())
            continue;
        // The comma read alone after its word's last letter, or with it in one step ("t,").
        const std::u16string& last = w.chars.back().text;
        const bool alone = last == u"," && w.chars.size() >= 2 && ends_in_letter_or_closing(w.chars[w.chars.size() - 2].text);
        const bool joined = last.size() >= 2 && last.back() == u',' && ends_in_letter_or_closing(last.substr(0, last.size() - 1));
        if (!alone && !joined)
            continue;
        const bool sentenceEnds = k + 1 < reading.words.size() ? opens_sentence(reading.words[k + 1].text())
                                                               : !following.empty() && opens_sentence(following);
        if (!sentenceEnds)
            continue;
        if (!skew)
            skew = skewed_core(image, line);
        RnnChar& c = w.chars.back();
        const Core core = core_beside(*skew, c.box);
        RnnBox box = c.box;
        if (joined)
            box.left = std::max(c.box.left, c.box.right - core.height());
        const Blot mark = mark_under(image, box, core, seen);
        if (mark.right < mark.left || 2 * mark.height() > page.period + page.comma || mark.bottom < core.baseline)
            continue;
        c.text.back() = u'.';
        ++changed;
    }
    return changed;
}

int settle_semicolons_by_page(RnnReading& reading, const LineImage& image, const PageStops& page)
{
    if (!commas_taller_than_periods(page))
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    std::optional<SkewedCore> skew; // measured at the first semicolon met
    std::vector<uint8_t> seen;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        if (w.chars.size() < 2 || w.chars.back().text != u";"
            || !ends_in_letter_or_closing(w.chars[w.chars.size() - 2].text))
            continue;
        if (!skew)
            skew = skewed_core(image, line);
        RnnChar& c = w.chars.back();
        const Core core = core_beside(*skew, c.box);
        // The lower mark: a dot on the baseline, a period's height or nearer it than a comma's.
        const Blot mark = mark_under(image, c.box, core, seen);
        if (mark.right < mark.left || 2 * mark.height() > page.period + page.comma || mark.bottom < core.baseline)
            continue;
        c.text = u":";
        ++changed;
    }
    return changed;
}

bool in_address(const std::u16string& word)
{
    std::u16string low = word;
    for (char16_t& c : low)
        c = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    return low.find(u'@') != std::u16string::npos || low.find(u"://") != std::u16string::npos
        || low.find(u"www") != std::u16string::npos;
}

int settle_periods(RnnReading& reading, const LineImage& image) { return settle_periods_among(reading, image, nullptr); }

int settle_periods_inside_line(RnnReading& reading, const LineImage& image)
{
    std::vector<int> only;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        const RnnWord& w = reading.words[k];
        const std::u16string t = w.text();
        if (in_address(t))
            continue;
        size_t at = 0;
        for (const RnnChar& c : w.chars) {
            at += c.text.size();
            if (c.text.empty() || c.text.back() != u'.')
                continue;
            const size_t p = at - 1;
            const char16_t before = p > 0 ? t[p - 1] : u' ', after = p + 1 < t.size() ? t[p + 1] : u' ';
            if (is_figure(before) || is_figure(after) || is_dot(before) || is_dot(after))
                continue;
            const bool inside = p + 1 < t.size();
            if (inside ? !(is_letter(before) && is_letter(after) && parts_letters_by_commas(t)) : k + 1 == reading.words.size())
                continue;
            only.push_back(c.box.right);
        }
    }
    return only.empty() ? 0 : settle_periods_among(reading, image, &only);
}

// A comma's tail hangs a quarter of the small letters' height under the baseline or more, where a
// period's blur ends on it.
constexpr int HANGING_TAIL_IN_X_HEIGHT = 4;

bool hangs_as_comma(const LineImage& image, const RnnChar& c)
{
    Core core;
    RnnBox box;
    if (c.text.empty() || (c.text.back() != u'.' && c.text.back() != u',') || !stop_place(image, c, core, box))
        return false;
    std::vector<uint8_t> seen;
    const Blot mark = mark_under(image, box, core, seen);
    return mark.right >= mark.left && !is_period(image, mark, core) && is_comma(mark, core)
        && HANGING_TAIL_IN_X_HEIGHT * (mark.bottom - core.baseline) >= core.height();
}

bool stop_ink_is_grain(const LineImage& image, const RnnChar& c)
{
    Core core;
    RnnBox box;
    if (!stop_place(image, c, core, box))
        return false;
    std::vector<uint8_t> seen;
    Blot mark = mark_under(image, box, core, seen);
    if (mark.right < mark.left)
        mark = mark_cut_from_letter(image, box, core, seen);
    return mark.right < mark.left || is_grain(mark, core);
}

int settle_commas_between_figures(RnnReading& reading, const LineImage& image)
{
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    std::optional<SkewedCore> skew; // measured at the first period met
    std::vector<uint8_t> seen;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        // A number's one stop only: dates, versions and thousands ("1.2.3", "28.05.1965",
        // "1.234.567") repeat theirs, and those are periods.
        size_t stops = 0, at = 0;
        for (size_t i = 0; i < w.chars.size(); ++i)
            if (stop_between_figures(w, i, u'.') || stop_between_figures(w, i, u','))
                ++stops, at = i;
        if (stops != 1 || !stop_between_figures(w, at, u'.'))
            continue;
        RnnChar& c = w.chars[at];
        if (!skew)
            skew = skewed_core(image, line);
        const Core core = core_beside(*skew, c.box);
        RnnBox box = c.box;
        if (c.text.size() > 1)
            box.left = std::max(c.box.left, c.box.right - core.height());
        Blot mark = mark_under(image, box, core, seen);
        const bool cut = mark.right < mark.left;
        if (cut)
            mark = mark_cut_from_letter(image, box, core, seen);
        if (mark.right < mark.left)
            continue;
        // A head one row under the baseline with the grey of its tail under it: a small face's
        // comma the line's threshold cut to its head ("100,87").
        const int drop = mark.bottom - core.baseline;
        const bool tail = grey_tail_under(image, mark, core);
        const bool shaped = (!is_period(image, mark, core) && is_comma(mark, core)) || spreads_as_comma(image, mark, core, cut);
        if (drop < 1 || (drop < DECIMAL_COMMA_DROP_ROWS && !tail) || !(shaped || tail))
            continue;
        c.text.back() = u',';
        ++changed;
    }
    return changed;
}



int settle_hooked_commas(RnnReading& reading, const LineImage& image)
{
    return settle_marks(reading, image, u"-", u",", [&](const RnnBox& box, const Core& core, std::vector<uint8_t>& seen) {
        return is_hooked_comma(image, box, core, seen);
    });
}

int settle_hooked_commas_read_as_s(RnnReading& reading, const LineImage& image)
{
    // Paper over the hook up to the small letters' top: an s broken at its spine (a fax's) keeps
    // its upper bowl there.
    const auto hook_alone = [&](const RnnBox& box, const Core& core, std::vector<uint8_t>& seen) {
        constexpr int HOOK_TOP_SHARE = 4;
        const Blot mark = mark_under(image, box, core, seen, HOOK_TOP_SHARE);
        return mark.right >= mark.left && !ink_in(image, mark.left, mark.right, core.top - core.height() / 4, mark.top - 1)
            && is_hooked_comma(image, box, core, seen);
    };
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    std::vector<uint8_t> seen;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const size_t n = w.chars.size();
        if (n < 2 || w.chars[n - 1].text != u"s" || w.chars[n - 2].text.size() != 1 || !is_letter(w.chars[n - 2].text[0]))
            continue;
        if (!hook_alone(w.chars[n - 1].box, core_beside(skewed_core(image, line), w.chars[n - 1].box), seen))
            continue;
        w.chars[n - 1].text = u",";
        ++changed;
    }
    return changed;
}

int put_back_periods(RnnReading& reading, const LineImage& image, int from, int to)
{
    return put_back_periods_where(reading, image, from, to, 0, [](const RnnReading&, size_t, size_t) { return true; });
}


int settle_mixed_dot_runs(RnnReading& reading, const LineImage& image)
{
    if (reading.words.empty())
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    const int reach = core.height();
    std::vector<Blot> dots;
    SkewedCore skew;
    bool measured = false;
    int settled = 0;
    for (size_t n = 0; n < reading.words.size(); ++n)
        for (size_t i = 0; i < reading.words[n].chars.size();) {
            RnnWord& w = reading.words[n];
            const auto dotted = [&](size_t k) { return w.chars[k].text == u"." || w.chars[k].text == u"\u2026"; };
            if (!dotted(i)) {
                ++i;
                continue;
            }
            size_t end = i;
            bool period = false, ellipsis = false;
            for (; end < w.chars.size() && dotted(end); ++end)
                (w.chars[end].text == u"." ? period : ellipsis) = true;
            // A run of periods alone, two or more, is a leader's whose count the reader may miss
            // as well ("...." read "..."): settled where the ink counts otherwise.
            const bool leader = period && !ellipsis && end - i >= 2;
            if (!(period && ellipsis) && !leader) {
                i = end;
                continue;
            }
            if (!measured)
                dots = period_dots(image, core, 0, false), skew = skewed_core(image, core), measured = true;
            // The reader's boxes of a run of dots fall short of its ink, and a letter's box runs
            // over the dot beside it: the run's room is all between the middles of the characters
            // on either side, a letter's width past it at the word's ends, short of the next words'
            // characters (the period ending the word before a leader is that word's).
            const auto middle = [&](size_t k) { return (w.chars[k].box.left + w.chars[k].box.right) / 2; };
            int left = i > 0 ? middle(i - 1) : w.chars[i].box.left - reach;
            int right = end < w.chars.size() ? middle(end) : w.chars[end - 1].box.right + reach;
            if (i == 0 && n > 0 && !reading.words[n - 1].chars.empty())
                left = std::max(left, reading.words[n - 1].chars.back().box.right);
            if (end == w.chars.size() && n + 1 < reading.words.size() && !reading.words[n + 1].chars.empty())
                right = std::min(right, reading.words[n + 1].chars.front().box.left);
            // A dot with ink over it in the small letters' rows is a colon's lower one, however
            // near the run it stands: not one of its dots ("FILE...:" read "FILE....:"). The
            // last dot of a leader, with nothing read after it there, is a colon the reader ran
            // into the run's last period: it is put back.
            std::vector<Blot> under, colons;
            for (const Blot& d : dots)
                if ((d.left + d.right) / 2 > left && (d.left + d.right) / 2 < right) {
                    const Core at = core_beside(skew, { d.left, d.right, d.top, d.bottom });
                    (ink_in(image, d.left, d.right, at.top, d.top - 1) ? colons : under).push_back(d);
                }
            std::sort(under.begin(), under.end(), [](const Blot& a, const Blot& b) { return a.left < b.left; });
            const auto holdsColon = [](const RnnChar& c) {
                return c.text.find_first_of(u":;") != std::u16string::npos;
            };
            const RnnChar* next = end < w.chars.size() ? &w.chars[end]
                : n + 1 < reading.words.size() && !reading.words[n + 1].chars.empty() ? &reading.words[n + 1].chars.front()
                                                                                     : nullptr;
            const bool lostColon = leader && colons.size() == 1 && !under.empty()
                && colons.front().left > under.back().right && !(next && holdsColon(*next));
            if (!lostColon && (int(under.size()) < MIXED_RUN_LEAST_DOTS || (leader && under.size() == end - i))) {
                i = end;
                continue;
            }
            const double proba = w.chars[i].proba;
            w.chars.erase(w.chars.begin() + ptrdiff_t(i), w.chars.begin() + ptrdiff_t(end));
            for (size_t k = 0; k < under.size(); ++k)
                put_mark(w, i + k, u".", under[k], proba);
            i += under.size();
            if (lostColon)
                put_mark(w, i++, u":", colons.front(), proba);
            ++settled;
        }
    return settled;
}

int settle_spaced_dot_runs(RnnReading& reading, const LineImage& image)
{
    // A leader set with spaces between its dots (". . .") reads as one word of periods: the
    // network hears no space between marks this small. The ink tells: a gap between two dots of
    // the run as wide as the line's spaces between words is a space, one narrower none.
    // On the tuning lines a spaced leader's gaps are 1.1 to 1.3 times the line's median space
    // between words, a run's of periods or an ellipsis's two thirds of it or less.
    constexpr int SPACED_RUN_LEAST_DOTS = 3, SPACE_SHARE_NUM = 4, SPACE_SHARE_DEN = 5;
    if (reading.words.size() < 2)
        return 0;
    const bool anyRun = std::any_of(reading.words.begin(), reading.words.end(), [](const RnnWord& w) {
        return w.text().find(u"..") != std::u16string::npos;
    });
    if (!anyRun)
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    const auto dotted = [](const RnnChar& c) { return c.text == u"."; };
    const auto all_dots = [&](const RnnWord& w) { return !w.chars.empty() && std::all_of(w.chars.begin(), w.chars.end(), dotted); };
    std::vector<int> gaps;
    for (size_t k = 0; k + 1 < reading.words.size(); ++k) {
        const RnnWord& a = reading.words[k];
        const RnnWord& b = reading.words[k + 1];
        if (a.chars.empty() || b.chars.empty() || all_dots(a) || all_dots(b) || dotted(a.chars.back()) || dotted(b.chars.front()))
            continue;
        gaps.push_back(b.chars.front().box.left - a.chars.back().box.right - 1);
    }
    if (gaps.empty())
        return 0;
    const int space = median_of(gaps);
    if (space <= 0)
        return 0;
    // The reading's characters in a row, each with whether a space opens a word before it.
    struct Placed {
        RnnChar c;
        bool opens = false;
    };
    std::vector<Placed> row;
    for (const RnnWord& w : reading.words)
        for (size_t i = 0; i < w.chars.size(); ++i)
            row.push_back({ w.chars[i], i == 0 });
    int settled = 0;
    for (size_t i = 0; i < row.size();) {
        if (!dotted(row[i].c)) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < row.size() && dotted(row[end].c))
            ++end;
        if (end - i < SPACED_RUN_LEAST_DOTS) {
            i = end;
            continue;
        }
        // The reader's boxes of a period are its dot's ink; a box wider than half the small
        // letters' height holds more than a dot.
        std::vector<Blot> under;
        for (size_t k = i; k < end; ++k) {
            const RnnBox& b = row[k].c.box;
            if (2 * (b.right - b.left + 1) > core.height() || (k > i && b.left <= row[k - 1].c.box.right))
                break;
            under.push_back({ b.left, b.right, b.top, b.bottom, 0 });
        }
        if (under.size() != end - i) {
            i = end;
            continue;
        }
        const auto wide = [&](int gap) { return SPACE_SHARE_DEN * gap >= SPACE_SHARE_NUM * space; };
        size_t spaced = 0;
        for (size_t k = 0; k + 1 < under.size(); ++k)
            spaced += wide(under[k + 1].left - under[k].right - 1) ? 1 : 0;
        // Spaced dots all, or none: a run spaced at places is no leader's.
        if (spaced != 0 && spaced + 1 != under.size()) {
            i = end;
            continue;
        }
        bool changed = false;
        for (size_t k = i; k < end; ++k) {
            const bool opens = k == i ? row[k].opens : spaced > 0;
            changed = changed || opens != row[k].opens;
            row[k].opens = opens;
        }
        // The figure or word beside a spaced run stands a space off as its dots do.
        if (spaced > 0) {
            if (i > 0 && !row[i].opens && wide(under.front().left - row[i - 1].c.box.right - 1))
                row[i].opens = true, changed = true;
            if (end < row.size() && !row[end].opens && wide(row[end].c.box.left - under.back().right - 1))
                row[end].opens = true, changed = true;
        }
        settled += changed ? 1 : 0;
        i = end;
    }
    if (settled == 0)
        return 0;
    std::vector<RnnWord> words;
    for (const Placed& p : row) {
        if (p.opens || words.empty()) {
            words.emplace_back();
            words.back().box = p.c.box;
        }
        RnnWord& w = words.back();
        w.chars.push_back(p.c);
        w.box.left = std::min(w.box.left, p.c.box.left), w.box.right = std::max(w.box.right, p.c.box.right);
        w.box.top = std::min(w.box.top, p.c.box.top), w.box.bottom = std::max(w.box.bottom, p.c.box.bottom);
    }
    // Words left as they were keep what was known of them.
    for (RnnWord& w : words)
        for (const RnnWord& o : reading.words)
            if (o.chars.size() == w.chars.size() && o.box.left == w.box.left && o.text() == w.text())
                w.in_dictionary = o.in_dictionary;
    reading.words = std::move(words);
    spell_from_words(reading);
    return settled;
}


int put_back_raised_points(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& opens_sentence, const std::u16string& following)
{
    if (reading.words.empty())
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    const int xh = core.height();
    // Read where any mark's box meets the point: the reader's period, a middle dot or a hyphen
    // from it stands for it already.
    const auto holds_mark = [](const std::u16string& t) { return !t.empty() && !is_letter(t.front()); };
    int added = 0;
    for (const Blot& point : raised_points(image, core)) {
        const auto place = passed_over_mark(reading, point, xh, holds_mark);
        if (!place)
            continue;
        RnnWord& w = reading.words[place->word];
        const size_t at = place->at;
        if (at != w.chars.size() || w.chars[at - 1].text.empty() || !is_letter(w.chars[at - 1].text.back()))
            continue;
        // Only where a sentence ends: a middle dot inside a phrase (a list's, a name's) is no period.
        const bool last = place->word + 1 == reading.words.size();
        if (last ? !(following.empty() || opens_sentence(following)) : !opens_sentence(reading.words[place->word + 1].text()))
            continue;
        put_mark(w, at, u".", point, reading.min_proba);
        ++added;
    }
    return added;
}


int colons_the_ink_lacks(const RnnReading& reading, const LineImage& image, const std::u16string& classic)
{
    const std::vector<std::u16string> theirs = spaced_words(classic);
    if (theirs.size() != reading.words.size())
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    std::vector<uint8_t> seen;
    std::optional<std::vector<Blot>> blots; // found where a period is to be judged
    int words = 0;
    for (size_t n = 0; n < theirs.size(); ++n) {
        const RnnWord& w = reading.words[n];
        const std::u16string ours = w.text();
        const std::u16string& mark = theirs[n];
        if (ours == mark)
            continue;
        const size_t k = ours.size();
        if (k < 2 || mark.size() != k || ours.compare(0, k - 1, mark, 0, k - 1) != 0 || ours.back() != u'.'
            || (mark.back() != u':' && mark.back() != u';') || !is_letter(ours[k - 2]) || w.chars.empty()
            || w.chars.back().text != u".")
            return 0;
        const RnnBox& box = w.chars.back().box;
        const Core core = core_beside(skew, box);
        if (core.height() < MIN_X_HEIGHT)
            return 0;
        if (!blots)
            blots = blots_of(image);
        const Blot dot = mark_under(image, box, core, seen);
        if (dot.right < dot.left || !is_period(image, dot, core))
            return 0;
        // A colon's upper dot is a blot of its own over the lower one, within half a dot beside
        // its columns; a letter's arm reaching over the period (an r's) is part of a wider blot.
        const int half = dot.width() / 2;
        if (std::any_of(blots->begin(), blots->end(), [&](const Blot& b) {
                return b.left >= dot.left - half && b.right <= dot.right + half && b.bottom < dot.top
                    && 4 * (core.top - b.top) <= core.height();
            }))
            return 0;
        ++words;
    }
    return words;
}


int drop_classic_end_marks_on_specks(RnnReading& reading, const RnnReading& read, const LineImage& image)
{
    if (reading.words.empty() || reading.words.size() != read.words.size() || read.words.back().chars.empty())
        return 0;
    RnnWord& w = reading.words.back();
    const std::u16string text = w.text(), own = read.words.back().text();
    if (text.size() < 2 || (text.back() != u',' && text.back() != u'.') || !is_letter(text[text.size() - 2])
        || text.compare(0, text.size() - 1, own) != 0 || own.size() + 1 != text.size())
        return 0;
    const auto [core, stroke] = core_and_stroke(image);
    if (stroke == 0)
        return 0;
    // From the reader's last letter (its box may run over the mark's place) to the picture's end;
    // heavy ink may join the classic mark to that letter.
    if (heavy_ink(image, core))
        return 0;
    std::vector<uint8_t> seen;
    if (!only_grain_under(image, read.words.back().chars.back().box.left, image.width - 1, core, stroke, true, seen))
        return 0;
    remove_letter(w, text.size() - 1);
    spell_from_words(reading);
    return 1;
}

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


int settle_commas_by_views(RnnReading& reading, const LineImage& image, const std::vector<LineActivations>& views)
{
    if (views.empty() || reading.words.empty())
        return 0;
    std::optional<double> periodSay; // the text as read, weighed at the first period met
    int changed = 0;
    size_t offset = 0; // of the word in the reading's text (one blank between words)
    std::u16string text = reading.text;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        RnnWord& w = reading.words[k];
        const std::u16string t = w.text();
        const size_t start = offset;
        offset += t.size() + 1;
        // A word of one letter before its period is an initial or an abbreviation ("J.", "f.", "S.").
        if (w.chars.empty() || w.chars.back().text.empty() || w.chars.back().text.back() != u'.' || t.size() < 3
            || in_address_or_site(t))
            continue;
        const char16_t before = t[t.size() - 2];
        if (!is_letter(before) && !closes_word(before))
            continue;
        const bool lineEnd = k + 1 == reading.words.size();
        bool beforeSmall = false;
        if (!lineEnd) {
            const std::u16string next = reading.words[k + 1].text();
            if (next.empty() || in_address_or_site(next) || opens_number(next))
                continue;
            beforeSmall = begins_with_small(next);
        }
        const size_t at = start + t.size() - 1;
        if (at >= text.size() || text[at] != u'.')
            return changed; // the text is not spelled from the words: nothing to weigh
        if (!periodSay)
            periodSay = views_say(views, text);
        std::u16string withComma = text;
        withComma[at] = u',';
        const double say = views_say(views, withComma) - *periodSay;
        const double least = lineEnd ? COMMA_SAY_AT_LINE_END : COMMA_SAY_BETWEEN_WORDS;
        if (!std::isfinite(say) || say < COMMA_SAY_BEFORE_SMALL_WORD
            || (say < least && !(beforeSmall && stop_ink_is_grain(image, w.chars.back()))))
            continue;
        w.chars.back().text.back() = u',';
        text = withComma;
        periodSay = views_say(views, text);
        ++changed;
    }
    return changed;
}



int settle_line_end_comma(RnnReading& reading, const LineImage& image)
{
    // The line's last character, past any closing quote or bracket after the stop ("1918».").
    for (auto w = reading.words.rbegin(); w != reading.words.rend(); ++w)
        for (auto c = w->chars.rbegin(); c != w->chars.rend(); ++c) {
            if (c->text.empty() || closes(c->text))
                continue;
            if (c->text.back() != u'.')
                return 0;
            if (!hangs_as_comma(image, *c))
                return 0;
            c->text.back() = u',';
            spell_from_words(reading);
            return 1;
        }
    return 0;
}

bool closes_word(char16_t c) { return std::u16string_view(u")]}\u00BB\u201D\u2019\"'").find(c) != std::u16string_view::npos; }

bool ends_as_site_or_file_name(const std::u16string& word)
{
    // The common endings of sites' names (generic and European countries' domains) and of files'
    // names (sources, headers, documents): known endings only, since a letter's broken stroke read
    // as a period leaves a word's last letters after it as well ("wa.s", "Sta.dt"), and none that
    // is a short word of its own ("at", "it", "be", "no", "so").
    static const std::u16string_view ENDINGS[] = { u"com", u"org", u"net", u"edu", u"gov", u"info", u"io", u"eu",
        u"de", u"fr", u"es", u"pt", u"nl", u"se", u"dk", u"fi", u"pl", u"cz", u"ch", u"gr", u"ru", u"uk", u"hu",
        u"ro", u"sk", u"si", u"hr", u"lt", u"lv", u"ee", u"h", u"cpp", u"hpp", u"py", u"txt", u"xml", u"html", u"htm",
        u"pdf", u"png", u"jpg", u"conf", u"cfg", u"ini", u"log", u"tar", u"gz", u"zip", u"deb", u"rpm", u"json",
        u"yaml" };
    size_t end = word.size();
    while (end > 0 && !is_letter(word[end - 1]))
        --end;
    const size_t dot = word.rfind(u'.', end == 0 ? 0 : end - 1);
    if (dot == std::u16string::npos || dot == 0 || dot + 1 >= end || !is_letter(word[dot - 1]))
        return false;
    const std::u16string_view ending(word.data() + dot + 1, end - dot - 1);
    for (const std::u16string_view e : ENDINGS)
        if (ending == e)
            return true;
    return false;
}

std::u16string inner_word(const std::u16string& w)
{
    const auto wordly = [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); };
    const auto a = std::find_if(w.begin(), w.end(), wordly);
    const auto b = std::find_if(w.rbegin(), w.rend(), wordly).base();
    return a < b ? std::u16string(a, b) : std::u16string();
}

bool known_with_its_number(const std::u16string& w, const std::function<bool(const std::u16string&)>& known)
{
    if (known(w))
        return true;
    const std::u16string stem = stem_before_bracketed_ending(w);
    if (!stem.empty())
        return known(stem);
    const std::u16string inner = inner_word(w);
    size_t end = inner.size();
    while (end > 0 && inner[end - 1] >= u'0' && inner[end - 1] <= u'9')
        --end;
    return end < inner.size() && end > 0 && known(inner.substr(0, end));
}

int drop_specks_read_inside_words(
    RnnReading& reading, const std::function<bool(const std::u16string&)>& known, const std::u16string& classic)
{
    const std::vector<std::u16string> classicWords = split_words(classic);
    const auto read_so_by_classic = [&](const std::u16string& w) {
        return std::any_of(classicWords.begin(), classicWords.end(),
            [&](const std::u16string& c) { return inner_word(c) == inner_word(w); });
    };
    int dropped = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const size_t at = text.find(u'.');
        if (std::count(text.begin(), text.end(), u'.') != 1 || at == 0 || at + 1 >= text.size()
            || !is_letter(text[at - 1]))
            continue;
        const char16_t next = text[at + 1];
        const bool figure = is_ascii_digit(next);
        // A small letter before a capital is an abbreviation's (Ph.D), no speck.
        if ((!is_letter(next) && !figure) || (!is_capital(text[at - 1]) && is_capital(next)))
            continue;
        std::u16string without = text;
        without.erase(at, 1);
        // Before a figure the period may part a word from its number (Fig.2): only where the
        // classic shapes read the word without it.
        if (!known_with_its_number(without, known) || (figure && !read_so_by_classic(without))
            || (!figure && known_with_its_number(text, known)))
            continue;
        erase_unit_of_word(w, at);
        ++dropped;
    }
    return dropped;
}

} // namespace rereading
