// Look-alike letters the lexicon or the ink settles: twins, heavy ink's and broken faces' letters,
// letters of the page's languages and alphabets.
#include "rules/lookalikes.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/long_s.h"
#include "rules/words.h"

#include "dec_chars.h"
#include "dec_numbers.h"
#include "dec_post.h"
#include "dec_special.h"
#include "nn_casemap.h"
#include "text/LanguageLetters.h"
#include "text/Languages.h"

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
#include <utility>
#include <vector>

namespace rereading
{

namespace
{

// The character a word's widest gap between two of its characters' boxes stands before, where
// that gap is twice as wide as any other of the word's and a quarter of the line's small
// letters' height at least; 0 for none.
size_t lone_widest_gap(const RnnWord& w, int xh)
{
    size_t at = 0;
    int widest = 0, next = 0;
    for (size_t i = 1; i < w.chars.size(); ++i) {
        const int gap = w.chars[i].box.left - w.chars[i - 1].box.right - 1;
        if (gap > widest)
            next = widest, widest = gap, at = i;
        else
            next = std::max(next, gap);
    }
    return 4 * widest >= xh && widest >= 2 * std::max(next, 1) ? at : 0;
}

// Which of two letters of one body a character's ink is shaped as: the first of the pair, the
// second, or neither told.
enum class Likeness { Unknown, First, Second };

// An f's or a t's top over its bar: an f's hook reaches right of its stem (First), a t's stem
// rises plain (Second; a serif's flag, if any, to its left); unknown where the letter's ink is
// joined to its neighbours, holds no bar or rises too little over it to tell.
Likeness stem_top(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core&)
{
    // The stem over the bar is five rows tall at least to show its top; an italic stem leans a
    // column in four rows at most.
    constexpr int MIN_RISE = 5, LEAN_ROWS_A_COLUMN = 4;
    const Blot b = largest_blot_in(blots, box);
    if (!blot_apart(b, box))
        return Likeness::Unknown;
    const auto spread = [&](int y) {
        const auto [lo, hi] = ink_edges(image, y, y + 1, b.left, b.right);
        return hi >= lo ? hi - lo + 1 : 0;
    };
    // The stem: the middle width of the rows of the upper half; the bar: the first row after
    // the stem's that spreads over twice that (the bar crosses it; a hook's rows come before).
    std::vector<int> widths;
    for (int y = b.top; y <= b.top + b.height() / 2; ++y)
        widths.push_back(spread(y));
    const int middle = median_of(widths);
    int rise = 0;
    bool bar = false;
    for (int y = b.top; y <= b.top + b.height() / 2 && !bar; ++y) {
        if (spread(y) > 2 * middle)
            bar = rise >= MIN_RISE;
        else
            rise = y - b.top + 1;
    }
    if (!bar || middle <= 0)
        return Likeness::Unknown;
    // The stem alone over the bar (its lower third: an f's ball may hang down half its rise; the
    // row just over the bar aside, where a bar's first row too faint to be told one may stand),
    // its right edge and width the middle ones of its rows; and how far each row of the rise's
    // top half reaches right of that edge, less the lean an italic stem has there.
    const int stemRows = std::max(2, rise / 3), stemTop = b.top + rise - 1 - stemRows;
    std::vector<int> rights, stemWidths;
    for (int y = stemTop; y < b.top + rise - 1; ++y) {
        const auto [lo, hi] = ink_edges(image, y, y + 1, b.left, b.right);
        if (hi >= lo)
            rights.push_back(hi), stemWidths.push_back(hi - lo + 1);
    }
    if (rights.empty())
        return Likeness::Unknown;
    const int stemRight = median_of(rights), stem = median_of(stemWidths);
    const int stemRow = stemTop + stemRows / 2;
    int reach = 0;
    for (int y = b.top; y < b.top + (rise + 1) / 2; ++y) {
        const auto [lo, hi] = ink_edges(image, y, y + 1, b.left, b.right);
        if (hi >= lo)
            reach = std::max(reach, hi - stemRight - (stemRow - y) / LEAN_ROWS_A_COLUMN);
    }
    if (reach >= stem)
        return Likeness::First;
    if (3 * reach <= stem)
        return Likeness::Second;
    return Likeness::Unknown;
}

// A g's or a q's tail under the baseline: a g's sweeps back under its bowl, to the bowl's left
// third (First; a two-storey g's loop spans it all), a q's goes straight down from its right
// side (Second; a serif's foot, if any, spreads from there); unknown where the letter's ink is
// joined to its neighbours or reaches too little under the baseline to tell.
Likeness tail_under(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    constexpr int MIN_BOWL = 3; // columns of a bowl to measure a tail against
    const Blot b = largest_blot_in(blots, box);
    if (!blot_apart(b, box) || core.baseline >= b.bottom)
        return Likeness::Unknown;
    const auto [bowlLeft, bowlRight] = ink_edges(image, std::max(b.top, core.top), core.baseline + 1, b.left, b.right);
    if (bowlRight - bowlLeft + 1 < MIN_BOWL)
        return Likeness::Unknown;
    // The tail: the ink run down from the baseline's row, row by row, each run touching one of
    // the row above (the next line's letters run into a tail from below, not from above).
    std::vector<std::pair<int, int>> above, runs;
    std::vector<int> lefts; // each row's leftmost, from the row under the baseline
    for (int y = core.baseline; y <= b.bottom; ++y) {
        runs.clear();
        for (int x = b.left; x <= b.right; ++x) {
            if (!ink(image, x, y))
                continue;
            int end = x;
            while (end + 1 <= b.right && ink(image, end + 1, y))
                ++end;
            const bool touches = y == core.baseline
                || std::any_of(above.begin(), above.end(), [&](const auto& r) { return x <= r.second + 1 && end >= r.first - 1; });
            if (touches)
                runs.push_back({ x, end });
            x = end;
        }
        if (runs.empty())
            break;
        if (y > core.baseline)
            lefts.push_back(runs.front().first);
        above.swap(runs);
    }
    const int depth = int(lefts.size());
    if (4 * depth < core.height())
        return Likeness::Unknown;
    // The tail's lower two thirds: the bowl's foot stands in the rows just under the baseline.
    const int tailLeft = *std::min_element(lefts.begin() + depth / 3, lefts.end());
    const int bowl = bowlRight - bowlLeft;
    if (3 * (tailLeft - bowlLeft) <= bowl)
        return Likeness::First;
    if (2 * (tailLeft - bowlLeft) >= bowl)
        return Likeness::Second;
    return Likeness::Unknown;
}

// The narrowest gap of bare columns between a stem and a leg: a bowl's foot broken open leaves
// one at most.
constexpr int MIN_FOOT_GAP = 2;

// The widest run of columns between a b's or an h's stem and its right side bare of its ink from
// the small letters' middle down (0: a bowl closed along the baseline); -1 where the letter's ink
// is joined to its neighbours, rises too little over the small letters or holds no such columns.
int foot_gap(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    // An ascender rises a third of the small letters' height over them.
    constexpr int ASCENDER_IN_X_HEIGHT = 3;
    const Blot b = largest_blot_in(blots, box);
    const int xh = core.height();
    if (!blot_apart(b, box)
        || ASCENDER_IN_X_HEIGHT * (core.top - b.top) < xh || b.bottom < core.baseline - 1)
        return -1;
    // The blot's own pixels: a neighbour's kerned ink within its box is none of its shape. Each
    // blot met in the box is filled once; the one spanning the whole box is filled again alone.
    // The marks are kept from letter to letter (each thread its own), cleared over the box alone.
    thread_local std::vector<uint8_t> seen, own;
    const size_t area = size_t(image.width) * size_t(image.height);
    if (seen.size() < area)
        seen.resize(area, 0), own.resize(area, 0);
    struct Clear {
        std::vector<uint8_t>& a;
        std::vector<uint8_t>& b;
        const Blot& box;
        int width;
        ~Clear()
        {
            for (int y = box.top; y <= box.bottom; ++y) {
                const size_t row = size_t(y) * size_t(width);
                std::fill(a.begin() + ptrdiff_t(row + size_t(box.left)), a.begin() + ptrdiff_t(row + size_t(box.right) + 1), uint8_t(0));
                std::fill(b.begin() + ptrdiff_t(row + size_t(box.left)), b.begin() + ptrdiff_t(row + size_t(box.right) + 1), uint8_t(0));
            }
        }
    } clear { seen, own, b, image.width };
    bool found = false;
    for (int y = b.top; y <= b.bottom && !found; ++y)
        for (int x = b.left; x <= b.right && !found; ++x)
            if (ink(image, x, y) && !seen[size_t(y) * size_t(image.width) + size_t(x)]) {
                const Blot o = blot_at(image, x, y, b, seen);
                found = o.left == b.left && o.right == b.right && o.top == b.top && o.bottom == b.bottom;
                if (found)
                    blot_at(image, x, y, b, own);
            }
    if (!found)
        return -1;
    const auto mine = [&](int x, int y) { return own[size_t(y) * size_t(image.width) + size_t(x)] != 0; };
    // The stem's right edge: the middle of the ascender's rows' (their top third aside, where a
    // wedge serif slants).
    std::vector<int> rights;
    for (int y = b.top + (core.top - b.top) / 3; y < core.top; ++y) {
        int right = -1;
        for (int x = b.left; x <= b.right; ++x)
            if (mine(x, y))
                right = x;
        if (right >= 0)
            rights.push_back(right);
    }
    if (rights.empty())
        return -1;
    const int stemRight = median_of(rights);
    // The rightmost ink of the small letters' rows: the bowl's side or the leg.
    int side = -1;
    for (int y = core.top; y <= core.baseline; ++y)
        for (int x = b.right; x > stemRight; --x)
            if (mine(x, y)) {
                side = std::max(side, x);
                break;
            }
    if (side <= stemRight + MIN_FOOT_GAP)
        return -1;
    // The widest run of columns between the stem and the side bare of the blot's ink from the
    // small letters' middle down.
    const int middle = core.top + xh / 2;
    int gap = 0, run = 0;
    for (int x = stemRight + 1; x < side; ++x) {
        bool bare = true;
        for (int y = middle; y <= b.bottom && bare; ++y)
            bare = !mine(x, y);
        run = bare ? run + 1 : 0;
        gap = std::max(gap, run);
    }
    return gap;
}

// A b's or an h's foot right of its ascender: a b's bowl closes along the baseline, ink under
// every column between its stem and its right side (First); an h's leg stands apart from its
// stem, columns between the two bare from the small letters' middle down (Second; an early
// roman's leg curving in under the arch still leaves them so). Unknown where the letter's ink is
// joined to its neighbours, rises too little over the small letters or leaves a gap too narrow
// to tell from a bowl's broken foot.
Likeness bowl_foot(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    // A leg's gap is a sixth of the small letters' height wide and two columns at least.
    constexpr int GAP_IN_X_HEIGHT = 6;
    const int gap = foot_gap(image, blots, box, core);
    if (gap < 0)
        return Likeness::Unknown;
    if (gap == 0)
        return Likeness::First;
    if (gap >= std::max(MIN_FOOT_GAP, core.height() / GAP_IN_X_HEIGHT))
        return Likeness::Second;
    return Likeness::Unknown;
}

// A y's body over its tail: its arms narrow down to where they meet, its right side drawing in
// by a fifth of the body's width (Second; a blackletter y's arm closing on its stem, "map", as a
// roman's two arms). A body that does not draw in tells nothing (First is never told): a p's bowl
// is as wide low as high, and so is a fraktur y's. Unknown too where the letter's ink is joined
// to its neighbours or reaches too little under the baseline to be either.
Likeness body_taper(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    constexpr int MIN_BODY = 5; // columns of a body to measure
    constexpr int TAIL_IN_X_HEIGHT = 4; // a tail reaches a quarter of the small letters' height down
    constexpr int BAND_IN_X_HEIGHT = 4; // the upper and the lower rows measured: a quarter each
    // A y rises to the small letters' height and no further: a top a fifth of it off is another
    // letter's, or a core measured amiss.
    constexpr int TOP_OFF_IN_X_HEIGHT = 5;
    const Blot b = largest_blot_in(blots, box);
    const int xh = core.height();
    if (!blot_apart(b, box)
        || TAIL_IN_X_HEIGHT * (b.bottom - core.baseline) < xh || xh < 2 * BAND_IN_X_HEIGHT
        || TOP_OFF_IN_X_HEIGHT * std::abs(b.top - core.top) > xh)
        return Likeness::Unknown;
    const auto [bodyLeft, bodyRight] = ink_edges(image, std::max(b.top, core.top), core.baseline + 1, b.left, b.right);
    const int body = bodyRight - bodyLeft + 1;
    const int band = xh / BAND_IN_X_HEIGHT;
    const int upper = ink_edges(image, core.top + 1, core.top + 1 + band, b.left, b.right).second;
    const int lower = ink_edges(image, core.baseline - band, core.baseline, b.left, b.right).second;
    if (body < MIN_BODY || upper < bodyLeft || lower < bodyLeft)
        return Likeness::Unknown;
    if (5 * (upper - lower) >= body)
        return Likeness::Second;
    return Likeness::Unknown;
}

// An i's or an l's stem: an i's stands at the small letters' height under a dot apart (First),
// an l's rises a third of that height over them with nothing above it (Second); unknown where
// the letter's ink is joined to its neighbours, does not stand on the baseline, or rises between
// the two ("piat-" for "plat-").
Likeness stem_reach(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    constexpr int SMALL_IN_X_HEIGHT = 5, ASCENDER_IN_X_HEIGHT = 3;
    // A dot stands within three quarters of the small letters' height over the stem, a row apart.
    constexpr int DOT_REACH_NUM = 3, DOT_REACH_DEN = 4;
    const Blot b = largest_blot_in(blots, box);
    const int xh = core.height();
    if (!blot_apart(b, box)
        || std::abs(b.bottom - core.baseline) * SMALL_IN_X_HEIGHT > xh || 2 * b.width() > xh
        || xh < SMALL_IN_X_HEIGHT)
        return Likeness::Unknown;
    const int rise = core.top - b.top;
    const bool dot = b.top >= 2
        && ink_in(image, b.left, b.right, std::max(0, b.top - DOT_REACH_NUM * xh / DOT_REACH_DEN), b.top - 2);
    if (SMALL_IN_X_HEIGHT * std::abs(rise) <= xh && dot)
        return Likeness::First;
    if (ASCENDER_IN_X_HEIGHT * rise >= xh && !dot)
        return Likeness::Second;
    return Likeness::Unknown;
}

// An e's middle: its bar runs across the middle fifth of its rows from its left side into the
// right quarter of its columns, where a c opens (Second). An open middle tells nothing (First is
// never told): a thin or slanted bar comes apart from the e's side ("passphrasc"). Unknown too
// where the letter's ink is joined to its neighbours, does not stand at the small letters'
// height, or is too small to measure.
Likeness middle_bar(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    constexpr int MIN_SIZE = 5; // columns and rows of a letter to measure
    constexpr int OFF_IN_X_HEIGHT = 5; // its top and foot within a fifth of the small letters' height
    const Blot b = largest_blot_in(blots, box);
    const int xh = core.height();
    if (!blot_apart(b, box)
        || b.width() < MIN_SIZE || b.height() < MIN_SIZE || OFF_IN_X_HEIGHT * std::abs(b.top - core.top) > xh
        || OFF_IN_X_HEIGHT * std::abs(b.bottom - core.baseline) > xh)
        return Likeness::Unknown;
    const int h = b.height(), w = b.width();
    const int y0 = b.top + 2 * h / 5, y1 = b.top + (3 * h + 4) / 5; // the middle fifth, rounded out
    const int quarter = b.right - (w - 1) / 4;
    for (int y = y0; y <= y1; ++y) {
        int x = b.left;
        while (x <= b.right && !ink(image, x, y))
            ++x;
        while (x <= b.right && ink(image, x, y))
            ++x;
        if (x > quarter && 4 * (x - b.left) >= 3 * w) // one run from the left side into the quarter
            return Likeness::Second;
    }
    return Likeness::Unknown;
}

// An f's or an l's stem at the small letters' top: an f's bar crosses it there, a row wider than
// the stem by the stem's width at least and reaching as far right of it as left (First; a
// blackletter long s's stub stands on its left alone), an l's rises plain, no row there wider
// than the stem and a third (Second). Widths, not edges: an italic's lean shifts the stem's
// edges there. Unknown where the letter's ink is joined to its neighbours, rises too little over
// the small letters for an ascender or does not stand on the baseline.
Likeness cross_bar(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    constexpr int ASCENDER_IN_X_HEIGHT = 3, FOOT_OFF_IN_X_HEIGHT = 5;
    // The bar's rows: from a sixth of the small letters' height over their top to a quarter under.
    constexpr int OVER_IN_X_HEIGHT = 6, UNDER_IN_X_HEIGHT = 4;
    const Blot b = largest_blot_in(blots, box);
    const int xh = core.height();
    if (!blot_apart(b, box)
        || ASCENDER_IN_X_HEIGHT * (core.top - b.top) < xh || FOOT_OFF_IN_X_HEIGHT * std::abs(b.bottom - core.baseline) > xh)
        return Likeness::Unknown;
    // The stem: the middle edges of the rows of the small letters' lower half, their foot aside
    // (an italic l's tail curls right).
    std::vector<int> lefts, rights;
    for (int y = core.top + xh / 2; y <= core.baseline - xh / 4; ++y) {
        const auto [lo, hi] = ink_edges(image, y, y + 1, b.left, b.right);
        if (hi >= lo)
            lefts.push_back(lo), rights.push_back(hi);
    }
    if (rights.empty())
        return Likeness::Unknown;
    const int stemLeft = median_of(lefts), stemRight = median_of(rights), stem = stemRight - stemLeft + 1;
    if (stem <= 0)
        return Likeness::Unknown;
    int widest = 0;
    bool bar = false;
    for (int y = core.top - xh / OVER_IN_X_HEIGHT; y <= core.top + xh / UNDER_IN_X_HEIGHT; ++y) {
        const auto [lo, hi] = ink_edges(image, y, y + 1, b.left, b.right);
        if (hi < lo)
            continue;
        const int wider = hi - lo + 1 - stem;
        widest = std::max(widest, wider);
        bar = bar || (wider >= stem && hi - stemRight >= stemLeft - lo);
    }
    if (bar)
        return Likeness::First;
    if (3 * widest <= stem)
        return Likeness::Second;
    return Likeness::Unknown;
}

// The pairs of letters the reader takes one for the other at its line's scale, and what tells
// them apart.
struct InkTwins {
    char16_t first, second;
    Likeness (*shape)(const LineImage&, const std::vector<Blot>&, const RnnBox&, const Core&);
    // Whether the ink alone may make the reader's first letter the second: an l's plain top is
    // also an i's whose dot ran into its stem on a worn scan ("MlB" for "MiB"), where a dot apart
    // is ink no l has.
    bool overrulesFirst = true;
};

constexpr std::array<InkTwins, 7> kInkTwins = { {
    { u'f', u't', stem_top },
    { u'f', u'l', cross_bar, false },
    { u'g', u'q', tail_under },
    { u'b', u'h', bowl_foot },
    { u'p', u'y', body_taper },
    { u'i', u'l', stem_reach, false },
    { u'c', u'e', middle_bar },
} };

// A character the reader reads otherwise than the classic text, and where: its box (a share of
// the reader's character of several letters), its pair of one body (none: a period read for the
// classic comma, or a comma for its period, the twins of one head), and whether no letter nor
// figure of its word follows it.
struct TwinChange {
    RnnBox box;
    char16_t ours;
    const InkTwins* pair;
    bool last;
};

bool is_apostrophe(char16_t c)
{
    return c == u'\'' || c == RIGHT_QUOTE;
}

// The reading's changes from the classic words, word for word; none where another change stands
// (a letter of no pair, a word of another length, another count of words), the ink then no
// judge. A character of several letters (the reader's "hr" in one step) gives each an equal
// share of its box.
std::optional<std::vector<TwinChange>> twin_changes(
    const RnnReading& reading, const std::vector<std::u16string>& classicWords)
{
    if (classicWords.size() != reading.words.size())
        return std::nullopt;
    const auto twins_of = [](char16_t ours, char16_t theirs) -> const InkTwins* {
        for (const InkTwins& pair : kInkTwins)
            if ((ours == pair.first && theirs == pair.second) || (ours == pair.second && theirs == pair.first))
                return &pair;
        return nullptr;
    };
    const auto end_marks = [](char16_t ours, char16_t theirs) {
        return (ours == u'.' && theirs == u',') || (ours == u',' && theirs == u'.');
    };
    // An apostrophe for the classic comma between two letters ("d’accéder" for "d,accéder"): the
    // two are one tick, high or low.
    const auto elided = [](char16_t ours, const std::u16string& word, size_t at) {
        return is_apostrophe(ours) && word[at] == u',' && at > 0 && at + 1 < word.size() && is_letter(word[at - 1])
            && is_letter(word[at + 1]);
    };
    const auto last_at = [](const std::u16string& word, size_t at) {
        return std::none_of(word.begin() + ptrdiff_t(at) + 1, word.end(),
                            [](char16_t ch) { return is_letter(ch) || (ch >= u'0' && ch <= u'9'); });
    };
    std::vector<TwinChange> changes;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        const std::u16string& theirs = classicWords[n];
        if (reading.words[n].text().size() != theirs.size())
            return std::nullopt;
        size_t at = 0;
        for (const RnnChar& c : reading.words[n].chars) {
            const int k = int(c.text.size()), width = c.box.right - c.box.left + 1;
            for (int i = 0; i < k; ++i, ++at) {
                const char16_t ours = c.text[size_t(i)];
                if (ours == theirs[at])
                    continue;
                const InkTwins* pair = twins_of(ours, theirs[at]);
                if ((!pair && !end_marks(ours, theirs[at]) && !elided(ours, theirs, at)) || width < k)
                    return std::nullopt;
                RnnBox box = c.box;
                box.left = c.box.left + i * width / k, box.right = c.box.left + (i + 1) * width / k - 1;
                changes.push_back({ box, ours, pair, last_at(theirs, at) });
            }
        }
    }
    return changes;
}

// Whether the ink under a change is shaped as the reader reads it. A period only where the
// word's letters and figures end: a geometric sans's comma between figures is as round ("2,6%");
// a comma by its tail curling under its head.
bool ink_shows_reading(const LineImage& image, const std::vector<Blot>& blots, const Core& core,
    const TwinChange& c, std::vector<uint8_t>& seen)
{
    if (c.pair) {
        const Likeness read = c.ours == c.pair->first ? Likeness::First : Likeness::Second;
        return c.pair->shape(image, blots, c.box, core) == read;
    }
    const Blot mark = mark_under(image, c.box, core, seen);
    // An apostrophe where no mark stands alone low between the letters, a comma's place.
    if (is_apostrophe(c.ours))
        return mark.right < mark.left;
    if (mark.right < mark.left)
        return false;
    return c.ours == u'.' ? c.last && is_period(image, mark, core)
                          : !is_period(image, mark, core) && has_comma_tail(image, mark, core);
}

// Whether a classic word read the letter `at` of the reader's `word` as `other`, counted from the
// word's end: one that read a letter before it as pieces ("u11.iq" beside the reader's "unig", its
// n read "11."), of another length, with the word's first letter and its letters from the one
// before `at` to its end but `other` in that place.
bool classic_other_from_end(
    const std::vector<std::u16string>& classicWords, const std::u16string& word, size_t at, char16_t other)
{
    if (at == 0 || at >= word.size())
        return false;
    const size_t tail = word.size() - at; // the letter and those after it
    for (const std::u16string& cw : classicWords) {
        const std::u16string theirs = trimmed_of_marks(cw);
        if (theirs.size() == word.size() || theirs.size() < tail + 2)
            continue;
        const size_t there = theirs.size() - tail;
        if (theirs[there] == other && theirs[0] == word[0] && theirs[there - 1] == word[at - 1]
            && theirs.compare(there + 1, std::u16string::npos, word, at + 1, std::u16string::npos) == 0)
            return true;
    }
    return false;
}

// A k's leg against an f's stem under its bar, in the rows of the small letters' lowest third
// (their last sixth aside, where a foot's serif spreads): a k stands there on two strokes, its
// stem and its leg apart (Second), an f on its stem alone, one run no wider than twice the
// thinnest of those rows (First); unknown where the letter's ink is joined to its neighbours or
// the rows hold neither so.
Likeness leg_under(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    const int xh = core.height();
    const Blot b = largest_blot_in(blots, box);
    if (!blot_apart(b, box)
        || b.bottom < core.baseline - xh / 6 || b.top > core.top)
        return Likeness::Unknown;
    int two = 0, one = 0, rows = 0, thinnest = 1 << 30, widest = 0;
    for (int y = core.baseline - xh / 3; y <= core.baseline - xh / 6; ++y, ++rows) {
        int runs = 0, lo = b.right + 1, hi = b.left - 1;
        for (int x = b.left; x <= b.right; ++x)
            if (ink(image, x, y)) {
                runs += x == b.left || !ink(image, x - 1, y);
                lo = std::min(lo, x), hi = std::max(hi, x);
            }
        if (runs >= 2)
            ++two;
        else if (runs == 1)
            ++one, thinnest = std::min(thinnest, hi - lo + 1), widest = std::max(widest, hi - lo + 1);
    }
    if (rows == 0)
        return Likeness::Unknown;
    if (two == rows)
        return Likeness::Second;
    if (one == rows && widest <= 2 * thinnest)
        return Likeness::First;
    return Likeness::Unknown;
}

// The strokes a letter's ink crosses at the small letters' middle in most faces, upright or
// broken: an i's stem, an n's and a u's two, an m's three.
int strokes_across_middle(char16_t c)
{
    switch (c) {
    case u'i':
        return 1;
    case u'n':
    case u'u':
        return 2;
    case u'm':
        return 3;
    default:
        return 0;
    }
}

// Whether a line writes the long s, a blackletter's: as read, or in an s whose stem settle_long_s
// takes for a long s's (which it reads so only later).
bool writes_long_s(const RnnReading& reading, const LineImage& image)
{
    if (reading.text.find(LONG_S) != std::u16string::npos)
        return true;
    RnnReading stems = reading;
    return respelled(stems, settle_long_s(stems, image)) > 0 && stems.text.find(LONG_S) != std::u16string::npos;
}

// Whether the box holds, on the side asked (the right, or the left), a stroke of ink apart from
// the letter's: two blots whose middles stand in its columns cross the small letters' middle,
// that on the side a stem alone there, rising over none of them. A passed-over r stands so
// beside its a; a roman a may cross the row three times in one blot, and a neighbour's
// ascender the box reaches into has its middle outside ("Instarla" for "Instala").
bool stroke_apart_at_side(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box,
    const Core& core, bool right)
{
    constexpr int RISE_IN_X_HEIGHT = 4;
    const int middle = core.top + core.height() / 2, over = core.top - core.height() / RISE_IN_X_HEIGHT;
    std::vector<Blot> crossing;
    for (const Blot& b : blots) {
        const int centre = (b.left + b.right) / 2;
        if (centre >= box.left && centre <= box.right && b.top <= middle && b.bottom >= middle)
            crossing.push_back(b);
    }
    if (crossing.size() != 2)
        return false;
    std::sort(crossing.begin(), crossing.end(), [](const Blot& a, const Blot& b) { return a.left < b.left; });
    const Blot& side = right ? crossing.back() : crossing.front();
    return side.top > over && runs_in_row(image, middle, side.left - 1, side.right + 1) == 1;
}

// What a blackletter's f's run into the letter after them are read as one t for, by the stems
// they stand on, each rising over the small letters: an f's, a t's.
constexpr std::array<const char16_t*, 2> kTwoStemSpellings = { u"ff", u"ft" };

constexpr std::array<const char16_t*, 1> kThreeStemSpellings = { u"fft" };

// The ink runs of the row y within the blot's columns.
int runs_across(const LineImage& image, const Blot& b, int y)
{
    int runs = 0;
    for (int x = b.left; x <= b.right; ++x)
        runs += ink(image, x, y) && (x == b.left || !ink(image, x - 1, y));
    return runs;
}

// A capital's ink shaped as an A: its top closed (a row of its first quarter one run across
// its middle column: an apex, or a broken face's bar) over two feet apart (every row of its
// last sixth, the lowest aside where serifs may join, two runs or more). A U or a V opens at
// the top (an arm's top alone is one run at a side), a B or a T stands on one foot.
bool closed_top_on_two_feet(const LineImage& image, const Blot& b)
{
    constexpr int TOP_IN_HEIGHT = 4, FEET_IN_HEIGHT = 6, MIN_ROWS = 2;
    const int h = b.height(), middle = (b.left + b.right) / 2;
    const int topRows = std::max(MIN_ROWS, h / TOP_IN_HEIGHT), footRows = std::max(MIN_ROWS, h / FEET_IN_HEIGHT);
    if (h < 2 * (topRows + footRows))
        return false;
    bool closed = false;
    for (int y = b.top; y < b.top + topRows && !closed; ++y)
        closed = runs_across(image, b, y) == 1 && ink(image, middle, y);
    if (!closed)
        return false;
    for (int y = b.bottom - footRows; y < b.bottom; ++y)
        if (runs_across(image, b, y) < 2)
            return false;
    return true;
}

// The ink of a capital the reader passed over at the left of a word's first character: the
// leftmost blot whose middle stands in the character's box, rising over the small letters by a
// quarter of their height and standing on the baseline, with another blot (the letter read)
// after it in the box. None (right < left) where the box holds no such ink.
Blot passed_over_capital(const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    constexpr int RISE_IN_X_HEIGHT = 4, FOOT_OFF_IN_X_HEIGHT = 5;
    const int xh = core.height();
    Blot first;
    bool after = false;
    for (const Blot& b : blots) {
        const int middle = (b.left + b.right) / 2;
        if (middle < box.left || middle > box.right || RISE_IN_X_HEIGHT * b.height() < xh)
            continue;
        if (first.right < first.left || b.left < first.left) {
            after = after || first.right >= first.left;
            first = b;
        } else
            after = true;
    }
    if (first.right < first.left || !after || RISE_IN_X_HEIGHT * (core.top - first.top) < xh
        || FOOT_OFF_IN_X_HEIGHT * std::abs(first.bottom - core.baseline) > xh)
        return Blot {};
    return first;
}

// The word of small letters with the A as the lexicon knows it, its f's, t's and k's read as a
// broken face's lookalikes if need be; none where the word is known as read or under another
// capital of the A's outline.
std::optional<std::u16string> spelled_with_a(
    const std::u16string& text, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters after the capital tell no word ("ut" takes Aut and Rut alike).
    constexpr size_t MIN_LETTERS = 3;
    // The capitals of an A's outline, closed at the top on two feet: where the lexicon knows the
    // word under another of them too, the ink does not tell which ("uf" for Auf or Ruf).
    constexpr std::u16string_view SAME_OUTLINE = u"R";
    if (text.size() < MIN_LETTERS || known(text) || !std::all_of(text.begin(), text.end(), is_small_latin))
        return std::nullopt;
    const std::optional<std::u16string> spelled = broken_face_spelling(u"A" + text, known);
    if (!spelled || std::any_of(SAME_OUTLINE.begin(), SAME_OUTLINE.end(), [&](char16_t c) {
            return broken_face_spelling(std::u16string(1, c) + text, known).has_value();
        }))
        return std::nullopt;
    return spelled;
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

// Letters heavy ink makes another's (read, meant): an i whose dot ran into its stem reads l, or I
// where its serifs spread, and a U whose diaeresis blotted into it reads O.
constexpr std::array<std::pair<char16_t, char16_t>, 3> kHeavyLookalikes = {{
    {u'l', u'i'}, {u'I', u'i'}, {u'O', u'\u00DC'},
}};

// Where a word holds f's and t's.
std::vector<size_t> f_t_places(const std::u16string& letters)
{
    std::vector<size_t> at;
    for (size_t k = 0; k < letters.size(); ++k)
        if (letters[k] == u'f' || letters[k] == u't')
            at.push_back(k);
    return at;
}

// The spellings of a word with its f's and t's read one for the other that the lexicon knows: how
// many, the last of them in `found`. The word as it stands counts only `withItself`; a word with
// more than `most` of them is tried as it stands alone (too many spellings to tell one).
int known_f_t_spellings(const std::u16string& letters, size_t most, bool withItself,
    const std::function<bool(const std::u16string&)>& known, std::optional<std::u16string>& found)
{
    std::vector<size_t> at = f_t_places(letters);
    if (at.size() > most)
        at.clear();
    int twins = 0;
    // Bit i of `swaps` swaps the i-th.
    for (unsigned swaps = withItself ? 0 : 1; swaps < (1u << at.size()); ++swaps) {
        std::u16string spelled = letters;
        for (size_t i = 0; i < at.size(); ++i)
            if (swaps & (1u << i))
                spelled[at[i]] = spelled[at[i]] == u'f' ? u't' : u'f';
        if (known(spelled))
            found = spelled, ++twins;
    }
    return twins;
}

int known_broken_face_spellings(const std::u16string& letters, size_t most,
    const std::function<bool(const std::u16string&)>& known, std::optional<std::u16string>& found);

// Capitals of the broken faces that the reader, trained on few of them, takes for others of a
// like outline (read, meant): the A, two bows over a foot, for an X, Z or R, for an A with a
// diaeresis or a Greek alpha with its accent; the E, a bow open to the right, for a G; and the
// small f, a stem under a flag crossed by its bar, for that E.
constexpr std::array<std::pair<char16_t, char16_t>, 7> kBrokenCapitalLookalikes = {{
    {u'X', u'A'}, {u'Z', u'A'}, {u'R', u'A'}, {u'\u00C4', u'A'}, {u'\u0386', u'A'}, {u'G', u'E'}, {u'E', u'f'},
}};

// And those it reads as two letters, the first a capital (read, its second letter, meant): the
// Ü, its bow's right side a stem apart under the dots, for a C or a U and an l.
constexpr std::array<std::tuple<char16_t, char16_t, char16_t>, 2> kBrokenCapitalPairs = {{
    {u'C', u'l', u'\u00DC'}, {u'U', u'l', u'\u00DC'},
}};

// The letters of a broken face the reader takes one for another inside its words (read, meant):
// the f, t and k, one stem under a flag, a bar or an arm, for each other, and the t, as low as
// the small letters, for the r.
constexpr std::array<std::pair<char16_t, std::u16string_view>, 3> kBrokenFaceLetters = {{
    {u'f', u"t"}, {u't', u"fr"}, {u'k', u"f"},
}};

// And, where those spellings find no word, the letters of a blackletter face whose capital the
// reader misread as well: the long s, its hook a stroke too short for the reader at small sizes,
// read as an l ("Xnpallung" for "Anpaſſung"), and the small f, a stem crossed by its bar under
// its flag, read as the E ("XnEührungszeichen"). An l or an E read so is as often itself: only
// the word's capital, misread too, puts the face in doubt.
constexpr std::array<std::pair<char16_t, std::u16string_view>, 5> kBlackletterFaceLetters = {{
    {u'f', u"t"}, {u't', u"fr"}, {u'k', u"f"}, {u'l', u"\u017F"}, {u'E', u"f"},
}};

// The spellings of a word with its broken face's letters (those of `face`) read as the others
// they may be, itself among them, that the lexicon knows: how many, the last of them in `found`.
// A word with more than `most` of those letters is tried as it stands alone.
template <size_t N>
int known_face_spellings(const std::u16string& letters, size_t most,
    const std::array<std::pair<char16_t, std::u16string_view>, N>& face,
    const std::function<bool(const std::u16string&)>& known, std::optional<std::u16string>& found)
{
    std::vector<std::pair<size_t, std::u16string_view>> at;
    for (size_t k = 0; k < letters.size(); ++k)
        for (const auto& [read, meant] : face)
            if (letters[k] == read)
                at.push_back({ k, meant });
    if (at.size() > most)
        at.clear();
    int twins = 0;
    std::u16string spelled = letters;
    // Each letter in turn as read, then as each of the others it may be.
    const std::function<void(size_t)> spell = [&](size_t i) {
        if (i == at.size()) {
            if (known(spelled))
                found = spelled, ++twins;
            return;
        }
        const size_t k = at[i].first;
        spell(i + 1);
        for (char16_t meant : at[i].second)
            spelled[k] = meant, spell(i + 1);
        spelled[k] = letters[k];
    };
    spell(0);
    return twins;
}

int known_broken_face_spellings(const std::u16string& letters, size_t most,
    const std::function<bool(const std::u16string&)>& known, std::optional<std::u16string>& found)
{
    return known_face_spellings(letters, most, kBrokenFaceLetters, known, found);
}

// The parts of a capital pi whose bar broke over its right stem: the bar's left part over the
// left stem reads as a T or a gamma (Latin T, Greek tau and gamma, Cyrillic te and ge), the right
// stem as a one or an I.
constexpr std::u16string_view kPiLeftParts = u"T\u03A4\u0393\u0422\u0413";

constexpr std::u16string_view kPiRightStems = u"1I\u0399l\u0406";

// The capital pi of the alphabet the word's other letters are written in (Greek Π, Cyrillic П),
// its pair at [at, at + 2) aside; 0 where they are of no one of the two, or fewer than two.
char16_t pi_of_word_alphabet(const std::u16string& text, size_t at)
{
    int greek = 0, cyrillic = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        if (k == at || k == at + 1)
            continue;
        greek += text[k] >= 0x370 && text[k] <= 0x3FF;
        cyrillic += text[k] >= 0x400 && text[k] <= 0x4FF;
    }
    if (greek + cyrillic < 2 || (greek > 0 && cyrillic > 0))
        return 0;
    return greek > 0 ? u'\u03A0' : u'\u041F';
}

// The blackletter ligatures the reader, trained on few such faces, takes for a capital inside a
// word (read, meant): the ff, two stems under flags crossed by their bars at the small letters'
// top, for the E with its middle bar; the fl, a flag over a stem beside a taller one, for the A.
constexpr std::array<std::pair<char16_t, std::u16string_view>, 2> kLigaturesReadAsCapitals = {{
    {u'E', u"ff"}, {u'A', u"fl"},
}};

// The word so spelled, or with the newer spelling's ss for the older's ß after a short vowel
// (the lexicon's "Einfluss" for "Einfluß").
bool known_in_either_spelling(const std::u16string& word, const std::function<bool(const std::u16string&)>& known)
{
    constexpr char16_t SHARP_S = u'\u00DF';
    if (known(word))
        return true;
    if (word.find(SHARP_S) == std::u16string::npos)
        return false;
    std::u16string newer;
    for (const char16_t c : word)
        newer += c == SHARP_S ? std::u16string(u"ss") : std::u16string(1, c);
    return known(newer);
}








} // namespace

int settle_descender_v(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    const Blot window { 0, image.width - 1, 0, image.height - 1, 0 };
    std::vector<uint8_t> seen(size_t(image.width) * size_t(image.height), 0);
    int changed = 0;
    std::vector<std::pair<size_t, std::pair<RnnWord, RnnWord>>> parts;
    for (RnnWord& w : reading.words) {
        RnnWord settled = w;
        bool any = false;
        for (RnnChar& c : settled.chars) {
            if (c.text != u"v")
                continue;
            const Core core = core_beside(skew, c.box);
            const int xh = core.height();
            // A y's tail: ink a third of the small letters' height under the baseline (clear of a
            // v's point, wherever the baseline was measured a pixel off) that runs up into a body
            // over the small letters' middle, centred within the letter's box.
            const int y = core.baseline + std::max(2, xh / 3);
            if (y >= image.height)
                continue;
            std::fill(seen.begin(), seen.end(), uint8_t(0));
            bool tail = false;
            for (int x = std::max(0, c.box.left); x <= std::min(image.width - 1, c.box.right) && !tail; ++x) {
                if (!ink(image, x, y) || seen[size_t(y) * size_t(image.width) + size_t(x)])
                    continue;
                const Blot b = blot_at(image, x, y, window, seen);
                const int middle = (b.left + b.right) / 2;
                tail = b.top <= core.top + xh / 2 && middle >= c.box.left && middle <= c.box.right
                    && 2 * b.width() <= 3 * xh;
            }
            if (tail)
                c.text = u"y", any = true;
        }
        // Only into a word the lexicon knows: ink under a v that is no tail of its own (a speck, a
        // descender of the line below run into its rows) makes a word of no language.
        if (!any)
            continue;
        if (known(trimmed_of_marks(settled.text()))) {
            w = std::move(settled);
            ++changed;
            continue;
        }
        // Or into two it knows, parted at the word's one wide gap: the reader, missing the tail,
        // read "you" as no word and ran it into the word before ("ifvou").
        const size_t at = lone_widest_gap(settled, line.height());
        if (at == 0)
            continue;
        RnnWord after;
        after.chars.assign(settled.chars.begin() + ptrdiff_t(at), settled.chars.end());
        settled.chars.resize(at);
        if (!known(trimmed_of_marks(settled.text())) || !known(trimmed_of_marks(after.text())))
            continue;
        parts.push_back({ size_t(&w - reading.words.data()), { std::move(settled), std::move(after) } });
    }
    // From the line's end: a word put in shifts none of those still to part.
    for (auto p = parts.rbegin(); p != parts.rend(); ++p) {
        RnnWord& w = reading.words[p->first];
        RnnWord after = std::move(p->second.second);
        w.chars = std::move(p->second.first.chars);
        w.box.right = w.chars.back().box.right;
        after.box = w.box;
        after.box.left = after.chars.front().box.left, after.box.right = std::max(after.box.right, after.chars.back().box.right);
        reading.words.insert(reading.words.begin() + ptrdiff_t(p->first) + 1, std::move(after));
        ++changed;
    }
    return changed;
}

int settle_twin_letters_by_ink(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known, const std::u16string& classic)
{
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    // Found at the first letter of a pair met: a line of figures or leaders holds none.
    std::optional<std::vector<Blot>> blots;
    // The word without the marks at its ends, figures kept (the classic "showaut0" for "showauto").
    const auto between_marks = [](const std::u16string& t) {
        const auto kept = [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); };
        size_t a = 0, b = t.size();
        while (a < b && !kept(t[a]))
            ++a;
        while (b > a && !kept(t[b - 1]))
            --b;
        return std::make_pair(a, t.substr(a, b - a));
    };
    std::vector<bool> sure(reading.words.size());
    for (size_t n = 0; n < reading.words.size(); ++n)
        sure[n] = known(trimmed_of_marks(reading.words[n].text()));
    const std::vector<std::u16string> classicWords = spaced_words(classic);
    // One other letter may differ too ("showaut0" beside "showaufo"), for the lexicon to judge.
    constexpr int MOST_OTHERS = 1;
    int changed = 0;
    for (const InkTwins& pair : kInkTwins) {
        const auto of_pair = [&](char16_t c) { return c == pair.first || c == pair.second; };
        const auto shape_of = [&](const RnnChar& c) {
            if (!blots)
                blots = blots_of(image);
            return pair.shape(image, *blots, c.box, core_beside(skew, c.box));
        };
        // The known words' letters are measured only where a word the lexicon lacks holds one of
        // the pair: most lines hold none.
        bool doubted = false;
        for (size_t n = 0; n < reading.words.size() && !doubted; ++n)
            for (const RnnChar& c : reading.words[n].chars)
                doubted |= !sure[n] && c.text.size() == 1 && of_pair(c.text[0]);
        if (!doubted)
            continue;
        // The line's own shapes: how the pair's letters in words the lexicon knows as read look.
        // A letter is made the other only where the line shows the other so shaped and never the
        // letter itself so (a face whose t has a hook of its own, or whose f has none).
        struct Seen {
            bool first = false, second = false;
        } seen[2];
        for (size_t n = 0; n < reading.words.size(); ++n)
            for (const RnnChar& c : reading.words[n].chars)
                if (sure[n] && c.text.size() == 1 && of_pair(c.text[0])) {
                    Seen& s = seen[c.text[0] == pair.first ? 0 : 1];
                    const Likeness shape = shape_of(c);
                    s.first |= shape == Likeness::First, s.second |= shape == Likeness::Second;
                }
        // The line's known letters of the pair each shaped as itself, one at least: the shapes
        // tell the two apart in this face.
        const bool tells = !seen[0].second && !seen[1].first && (seen[0].first || seen[1].second);
        // The classic word of the same letters, the marks at its ends aside (the classic straight
        // quotes against the reader's curly ones), the pair's here and there the other: its
        // shapes are a second witness where the line's known words show none.
        const auto classic_twin = [&](const std::u16string& word) -> std::optional<std::u16string> {
            for (const std::u16string& cw : classicWords) {
                const std::u16string theirs = between_marks(cw).second;
                if (theirs.size() != word.size() || theirs == word)
                    continue;
                int others = 0;
                for (size_t i = 0; i < theirs.size(); ++i)
                    others += theirs[i] != word[i] && !(of_pair(theirs[i]) && of_pair(word[i]));
                if (others <= MOST_OTHERS)
                    return theirs;
            }
            return std::nullopt;
        };
        for (size_t n = 0; n < reading.words.size(); ++n) {
            if (sure[n])
                continue;
            const std::u16string text = reading.words[n].text();
            const auto [lead, word] = between_marks(text);
            const std::optional<std::u16string> twin = classic_twin(word);
            bool any = false;
            size_t offset = 0;
            for (RnnChar& c : reading.words[n].chars) {
                const size_t at = offset;
                offset += c.text.size();
                if (c.text.size() != 1 || !of_pair(c.text[0]))
                    continue;
                const bool first = c.text[0] == pair.first;
                if (first && !pair.overrulesFirst)
                    continue;
                const char16_t other = first ? pair.second : pair.first;
                const bool classicOther = (twin && at >= lead && at - lead < twin->size() && (*twin)[at - lead] == other)
                    || (!twin && at >= lead && classic_other_from_end(classicWords, word, at - lead, other));
                const Likeness shape = shape_of(c);
                if (shape != (first ? Likeness::Second : Likeness::First))
                    continue;
                // The lexicon is a third witness: it knows the word with the other letter ("Only"
                // for "Onlp" on a line whose known words hold neither).
                std::u16string turned = reading.words[n].text();
                bool knownOther = false;
                if (at < turned.size())
                    turned[at] = other, knownOther = known(trimmed_of_marks(turned));
                if (tells || classicOther || knownOther)
                    c.text = std::u16string(1, other), any = true;
            }
            changed += any;
        }
    }
    return changed;
}


int settle_h_read_as_b_by_ink(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters tell no word: an option's letter, an abbreviation ("b" beside "h").
    constexpr size_t MIN_LETTERS = 3;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    // Found at the first b met that the lexicon would have an h: most lines hold none.
    std::optional<std::vector<Blot>> blots;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        bool any = false;
        for (const auto& [a, b] : letter_runs(text)) {
            std::u16string letters = text.substr(a, b - a);
            if (letters.size() < MIN_LETTERS || known(letters))
                continue;
            // Exactly one b that the lexicon would have an h: with two, the ink alone would choose.
            size_t place = std::u16string::npos;
            int twins = 0;
            for (size_t k = 0; k < letters.size(); ++k) {
                if (letters[k] != u'b')
                    continue;
                letters[k] = u'h';
                if (known(letters))
                    ++twins, place = k;
                letters[k] = u'b';
            }
            if (twins != 1)
                continue;
            // The b's own character: a character of several letters has no box of the b's own.
            RnnChar* holder = nullptr;
            size_t offset = 0;
            for (RnnChar& c : w.chars) {
                if (offset == a + place && c.text == u"b")
                    holder = &c;
                offset += c.text.size();
            }
            if (!holder)
                continue;
            if (!blots)
                blots = blots_of(image);
            if (bowl_foot(image, *blots, holder->box, core_beside(skew, holder->box)) != Likeness::Second)
                continue;
            holder->text = u"h";
            any = true;
        }
        changed += any;
    }
    return changed;
}

int settle_b_the_lexicon_leaves_open_by_ink(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters tell no word: an option's letter, an abbreviation ("b" beside "h").
    constexpr size_t MIN_LETTERS = 3;
    // The b's the lexicon does not hold to: one to a run of letters, its own character.
    std::vector<RnnChar*> doubted;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        for (const auto& [a, b] : letter_runs(text)) {
            std::u16string letters = text.substr(a, b - a);
            const size_t place = letters.find(u'b');
            if (letters.size() < MIN_LETTERS || place == std::u16string::npos
                || letters.find(u'b', place + 1) != std::u16string::npos)
                continue;
            const bool knownB = known(letters);
            letters[place] = u'h';
            if (knownB && !known(letters))
                continue;
            size_t offset = 0;
            for (RnnChar& c : w.chars) {
                if (offset == a + place && c.text == u"b")
                    doubted.push_back(&c);
                offset += c.text.size();
            }
        }
    }
    if (doubted.empty())
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    const std::vector<Blot> blots = blots_of(image);
    // Any gap a broken bowl does not leave opens the foot: a roman h's serifs reach in under its
    // arch, leaving less than bowl_foot asks of a leg.
    const auto open_foot = [&](const RnnChar& c) { return foot_gap(image, blots, c.box, core_beside(skew, c.box)); };
    const auto is_doubted = [&](const RnnChar& c) { return std::find(doubted.begin(), doubted.end(), &c) != doubted.end(); };
    // The line's other b's and h's each shaped as itself: in a face whose b's feet break open, or
    // whose h's legs curve in to close, the foot tells the two apart no more.
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars) {
            if (is_doubted(c) || (c.text != u"b" && c.text != u"h"))
                continue;
            const int gap = open_foot(c);
            if ((c.text == u"b" && gap >= MIN_FOOT_GAP) || (c.text == u"h" && gap == 0))
                return 0;
        }
    int changed = 0;
    for (RnnWord& w : reading.words) {
        bool any = false;
        for (RnnChar& c : w.chars)
            if (is_doubted(c) && open_foot(c) >= MIN_FOOT_GAP)
                c.text = u"h", any = true;
        changed += any;
    }
    return changed;
}

bool reads_twins_the_ink_tells(const RnnReading& reading, const LineImage& image, const std::u16string& classic)
{
    const std::optional<std::vector<TwinChange>> changes = twin_changes(reading, spaced_words(classic));
    if (!changes || changes->empty())
        return false;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return false;
    const SkewedCore skew = skewed_core(image, line);
    const std::vector<Blot> blots = blots_of(image);
    std::vector<uint8_t> seen; // sized by the first mark's search
    return std::all_of(changes->begin(), changes->end(), [&](const TwinChange& c) {
        return ink_shows_reading(image, blots, core_beside(skew, c.box), c, seen);
    });
}


int settle_k_read_for_f_by_ink(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // The line is measured only where a word read with a k is one the lexicon knows with an f
    // for one or all of its k's: most lines hold none.
    const auto f_spelling_known = [&](const RnnWord& w) {
        RnnWord all = w;
        bool any = false;
        for (size_t i = 0; i < w.chars.size(); ++i) {
            if (w.chars[i].text != u"k")
                continue;
            RnnWord one = w;
            one.chars[i].text.assign(1, u'f'), all.chars[i].text.assign(1, u'f');
            if (known(trimmed_of_marks(one.text())))
                return true;
            any = true;
        }
        return any && known(trimmed_of_marks(all.text()));
    };
    if (std::none_of(reading.words.begin(), reading.words.end(), f_spelling_known))
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    const std::vector<Blot> blots = blots_of(image);
    const auto shape_of = [&](const RnnChar& c) { return leg_under(image, blots, c.box, core_beside(skew, c.box)); };
    // The line's witnesses: the k's of other words the lexicon knows as read all stand on a leg
    // (none on a stem alone, which would say the measure fails this face), and its f's so known
    // on a stem alone, one k or f at least.
    const auto witnesses = [&](size_t except) {
        bool any = false;
        for (size_t n = 0; n < reading.words.size(); ++n) {
            if (n == except || !known(trimmed_of_marks(reading.words[n].text())))
                continue;
            for (const RnnChar& c : reading.words[n].chars) {
                if (c.text != u"k" && c.text != u"f")
                    continue;
                const Likeness shape = shape_of(c);
                if (shape == (c.text == u"k" ? Likeness::First : Likeness::Second))
                    return false;
                any |= shape != Likeness::Unknown;
            }
        }
        return any;
    };
    int changed = 0;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        std::vector<size_t> stems;
        for (size_t i = 0; i < w.chars.size(); ++i)
            if (w.chars[i].text == u"k" && shape_of(w.chars[i]) == Likeness::First)
                stems.push_back(i);
        if (stems.empty())
            continue;
        RnnWord spelled = w;
        for (size_t i : stems)
            spelled.chars[i].text.assign(1, u'f');
        if (!known(trimmed_of_marks(spelled.text())) || !witnesses(n))
            continue;
        w = spelled;
        ++changed;
    }
    return changed;
}

int put_back_passed_over_r(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    // Where the word so spelled is no word the lexicon knows, its f's, t's and k's read as their
    // lookalikes (broken_face_spelling: "getragt" for "gefragt", its f read t as well).
    const auto spelling = [&](const std::u16string& word) -> std::optional<std::u16string> {
        const auto [a, b] = span_between_marks(word);
        if (b <= a)
            return std::nullopt;
        const std::optional<std::u16string> core = broken_face_spelling(word.substr(a, b - a), known);
        if (!core)
            return std::nullopt;
        return word.substr(0, a) + *core + word.substr(b);
    };
    // A blackletter's a closes its bowl on its stem: two strokes across the middle, counted only on
    // a line that writes the long s (a roman a's bowl may meet the row at its top and its hook as
    // well), the stroke more its own ink apart ("getagt" for "gefragt").
    const auto own_strokes = [](const RnnChar& c) {
        if (c.text.size() != 1)
            return 0;
        return c.text[0] == u'a' ? 2 : strokes_across_middle(c.text[0]);
    };
    std::optional<bool> blackletter;
    std::optional<std::vector<Blot>> lineBlots;
    const auto blots = [&]() -> const std::vector<Blot>& {
        if (!lineBlots)
            lineBlots = blots_of(image);
        return *lineBlots;
    };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        // The one letter whose box holds one stroke more than the letter's own at the small
        // letters' middle, and the one place beside it where an r makes a word.
        // (The r goes into that letter's character, whose box holds its stroke.)
        size_t letter = 0, side = 0;
        std::u16string found;
        int places = 0;
        size_t offset = 0;
        for (size_t i = 0; i < w.chars.size(); offset += w.chars[i].text.size(), ++i) {
            const RnnChar& c = w.chars[i];
            const int own = own_strokes(c);
            if (own == 0)
                continue;
            const Core core = core_beside(skew, c.box);
            if (runs_in_row(image, core.top + core.height() / 2, c.box.left, c.box.right) != own + 1)
                continue;
            if (c.text == u"a" && !blackletter)
                blackletter = writes_long_s(reading, image);
            if (c.text == u"a" && !*blackletter)
                continue;
            const std::u16string text = w.text();
            for (const size_t after : { size_t(0), size_t(1) }) {
                if (c.text == u"a" && !stroke_apart_at_side(image, blots(), c.box, core, after == 1))
                    continue;
                std::u16string with = text;
                with.insert(offset + after, 1, u'r');
                if (const std::optional<std::u16string> spelled = spelling(with))
                    letter = i, side = after, found = *spelled, ++places;
            }
        }
        if (places != 1)
            continue;
        w.chars[letter].text.insert(side, 1, u'r');
        set_letters(w, found);
        ++changed;
    }
    return changed;
}

int settle_t_read_for_f_stems(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters tell no word.
    constexpr size_t MIN_LETTERS = 3;
    // A stem rising over the small letters crosses the row a fourth of their height over them.
    constexpr int RISE_IN_X_HEIGHT = 4;
    const auto has_t = [](const RnnWord& w) {
        return std::any_of(w.chars.begin(), w.chars.end(), [](const RnnChar& c) { return c.text == u"t"; });
    };
    if (std::none_of(reading.words.begin(), reading.words.end(), has_t))
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    const std::vector<Blot> blots = blots_of(image);
    // The stems of the box's own ink: the blots whose middle stands in its columns, the strokes
    // they cross at the small letters' middle where as many cross the row over them; else the
    // strokes at the middle alone, negated (a neighbour's round side the box takes in, or a
    // fax's broken o, is no stem: "tous"); 0 where its sides cut ink at either row.
    const auto stems = [&](const RnnBox& box) {
        const Core core = core_beside(skew, box);
        const int middle = core.top + core.height() / 2, over = core.top - core.height() / RISE_IN_X_HEIGHT;
        int left = image.width, right = -1;
        for (const Blot& b : blots) {
            const int centre = (b.left + b.right) / 2;
            if (centre >= box.left && centre <= box.right && b.top <= middle && b.bottom >= middle)
                left = std::min(left, b.left), right = std::max(right, b.right);
        }
        if (right < left)
            return 0;
        const int across = runs_in_row(image, middle, left - 1, right + 1);
        const int rising = runs_in_row(image, over, left - 1, right + 1);
        if (across < 0 || rising < 0)
            return 0;
        return across == rising ? across : -across;
    };
    // The line's witnesses: the t's of its other known words each stand on their one stem (none
    // on more, which would say the reader's boxes in this face take in their neighbours), one at
    // least.
    const auto witnesses = [&](size_t except) {
        bool any = false;
        for (size_t n = 0; n < reading.words.size(); ++n) {
            if (n == except || !known(trimmed_of_marks(reading.words[n].text())))
                continue;
            for (const RnnChar& c : reading.words[n].chars) {
                if (c.text != u"t")
                    continue;
                const int held = stems(c.box);
                if (held > 1)
                    return false;
                any |= held == 1;
            }
        }
        return any;
    };
    int changed = 0;
    for (size_t n = 0; n < reading.words.size(); ++n) {
        RnnWord& w = reading.words[n];
        // The one t whose box holds two stems or three, and the one spelling of as many that
        // makes a word.
        size_t at = 0;
        std::u16string found;
        bool before = false;
        int spellings = 0;
        size_t offset = 0;
        for (size_t i = 0; i < w.chars.size(); offset += w.chars[i].text.size(), ++i) {
            if (w.chars[i].text != u"t")
                continue;
            const int held = stems(w.chars[i].box);
            std::vector<const char16_t*> tries;
            if (held == 2)
                tries.assign(kTwoStemSpellings.begin(), kTwoStemSpellings.end());
            else if (held == 3)
                tries.assign(kThreeStemSpellings.begin(), kThreeStemSpellings.end());
            // The t before it may be the first f of a ligature read as two t's ("tritt" for
            // "trifft"): one stroke each, f or t, only the lexicon tells.
            const bool tBefore = i > 0 && w.chars[i - 1].text == u"t";
            const std::u16string text = w.text();
            for (const char16_t* spelling : tries)
                for (const bool fBefore : { false, true }) {
                    if (fBefore && !tBefore)
                        continue;
                    std::u16string with = text;
                    with.replace(offset, 1, spelling);
                    if (fBefore)
                        with[offset - 1] = u'f';
                    const std::u16string letters = trimmed_of_marks(with);
                    if (letters.size() >= MIN_LETTERS && known(letters))
                        at = i, found = spelling, before = fBefore, ++spellings;
                }
        }
        if (spellings != 1 || !witnesses(n))
            continue;
        w.chars[at].text = found;
        if (before)
            w.chars[at - 1].text.assign(1, u'f');
        ++changed;
    }
    return changed;
}

int settle_flat_topped_a(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // The bar over the apex: one of the ink's first rows (its ends may slant) is one run three
    // quarters of the letter's width or more, where an A's apex is narrow.
    constexpr int BAR_ROWS = 4, BAR_IN_WIDTH_NUM = 3, BAR_IN_WIDTH_DEN = 4;
    const auto capitalAWithDiaeresis = [](const std::u16string& t) { return t == u"\u00C4"; };
    if (!reads_any(reading, capitalAWithDiaeresis))
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return 0;
    std::vector<uint8_t> seen(size_t(image.width) * size_t(image.height), 0);
    const std::vector<Blot> blots = blots_of(image);
    int changed = 0;
    for (RnnWord& w : reading.words) {
        RnnWord bare = w;
        bool any = false;
        for (RnnChar& c : bare.chars) {
            if (!capitalAWithDiaeresis(c.text))
                continue;
            // No dots apart over it, nor two run into its top.
            const Blot mark = whole_mark_above(image, c.box, core, seen);
            RnnChar plain = c;
            plain.text.assign(1, u'A');
            if (mark.right >= mark.left || joined_diaeresis_over(image, plain, core) != 0)
                continue;
            const Blot b = largest_blot_in(blots, c.box);
            if (b.right < b.left || b.top >= core.top || b.bottom < core.baseline - core.height() / 4
                || b.height() <= 2 * BAR_ROWS)
                continue;
            bool flat = false;
            for (int y = b.top; y < b.top + BAR_ROWS && !flat; ++y) {
                int runs = 0, lo = b.right + 1, hi = b.left - 1;
                for (int x = b.left; x <= b.right; ++x)
                    if (ink(image, x, y)) {
                        runs += x == b.left || !ink(image, x - 1, y);
                        lo = std::min(lo, x), hi = std::max(hi, x);
                    }
                flat = runs == 1 && BAR_IN_WIDTH_DEN * (hi - lo + 1) >= BAR_IN_WIDTH_NUM * b.width();
            }
            if (flat)
                c.text = u"A", any = true;
        }
        if (!any || !known(trimmed_of_marks(bare.text())))
            continue;
        w = bare;
        ++changed;
    }
    return changed;
}

bool known_after_passed_over_a(const std::u16string& letters, const std::function<bool(const std::u16string&)>& known)
{
    return spelled_with_a(letters, known).has_value();
}

int put_back_passed_over_a(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    const auto with_a = [&](const RnnWord& w) -> std::optional<std::u16string> {
        if (w.chars.empty() || w.chars.front().text.empty())
            return std::nullopt;
        return spelled_with_a(w.text(), known);
    };
    if (std::none_of(reading.words.begin(), reading.words.end(), [&](const RnnWord& w) { return with_a(w).has_value(); }))
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    const std::vector<Blot> blots = blots_of(image);
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::optional<std::u16string> spelled = with_a(w);
        if (!spelled)
            continue;
        RnnChar& first = w.chars.front();
        const Blot capital = passed_over_capital(blots, first.box, core_beside(skew, first.box));
        if (capital.right < capital.left || !closed_top_on_two_feet(image, capital))
            continue;
        // The capital takes its ink's columns, the letters read the rest of the box.
        RnnChar a = first;
        a.text = u"A";
        a.box.right = std::min(first.box.right - 1, capital.right);
        first.box.left = a.box.right + 1;
        w.chars.insert(w.chars.begin(), a);
        set_letters(w, *spelled);
        ++changed;
    }
    return changed;
}

int settle_short_l_read_for_t(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // The small letters that rise to the ascenders' line, whose tops measure it; a line with fewer
    // of them than this besides the letter judged cannot tell it.
    constexpr std::u16string_view ASCENDING = u"bdhkl";
    constexpr size_t MIN_ASCENDERS = 3;
    const Core core = measured_core(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return 0;
    // The first row holding ink in a box's columns (their middle half with `middle`: the letter's
    // own stem, not its neighbours' dots), over the baseline; -1 none.
    const auto top_of = [&](const RnnBox& b, bool middle) {
        const int q = middle ? (b.right - b.left) / 4 : 0;
        const int x0 = std::max(0, b.left + q), x1 = std::min(image.width - 1, b.right - q);
        for (int y = 0; x0 <= x1 && y <= std::min(core.baseline, image.height - 1); ++y)
            if (ink_in(image, x0, x1, y, y))
                return y;
        return -1;
    };
    std::vector<int> tops;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars)
            if (c.text.size() == 1 && ASCENDING.find(c.text[0]) != std::u16string_view::npos)
                if (const int t = top_of(c.box, false); t >= 0 && t < core.top)
                    tops.push_back(t);
    if (tops.size() < MIN_ASCENDERS + 1)
        return 0;
    const int ascender = median_of(tops);
    if (ascender >= core.top)
        return 0;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        if (known(trimmed_of_marks(w.text())))
            continue;
        // The one l that read as a t makes a word the lexicon knows.
        RnnChar* only = nullptr;
        int twins = 0;
        for (RnnChar& c : w.chars) {
            if (c.text != u"l")
                continue;
            c.text = u"t";
            if (known(trimmed_of_marks(w.text())))
                only = &c, ++twins;
            c.text = u"l";
        }
        if (twins != 1)
            continue;
        // Its stem stops short of the ascenders' line, under the middle between it and the small
        // letters' top, as a t's does.
        const int top = top_of(only->box, true);
        if (top < 0 || 2 * top <= ascender + core.top)
            continue;
        only->text = u"t";
        ++changed;
    }
    return changed;
}

int settle_low_t_read_for_r(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // A t's stem rises a fifth of the small letters' height over them at least, an r's arm a
    // tenth at most; another t of the line, one at least, shows the face's so.
    constexpr int T_RISE_IN_X_HEIGHT = 5, R_RISE_IN_X_HEIGHT = 10;
    constexpr size_t MIN_WITNESSES = 1;
    const auto has_t = [](const RnnWord& w) {
        return std::any_of(w.chars.begin(), w.chars.end(), [](const RnnChar& c) { return c.text == u"t"; });
    };
    if (std::count_if(reading.words.begin(), reading.words.end(), has_t) == 0)
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0 || line.height() < MIN_X_HEIGHT)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    // How far the ink of a box's middle half (the letter's own stem, not its neighbours') rises
    // over the small letters' top beside it; INT_MIN where it holds none over the baseline.
    const auto rise_of = [&](const RnnBox& b) {
        const Core core = core_beside(skew, b);
        const int q = (b.right - b.left) / 4;
        const int x0 = std::max(0, b.left + q), x1 = std::min(image.width - 1, b.right - q);
        for (int y = 0; x0 <= x1 && y <= std::min(core.baseline, image.height - 1); ++y)
            if (ink_in(image, x0, x1, y, y))
                return core.top - y;
        return INT_MIN;
    };
    std::vector<std::pair<RnnChar*, int>> ts; // each t and its rise
    for (RnnWord& w : reading.words)
        for (RnnChar& c : w.chars)
            if (c.text == u"t")
                ts.push_back({ &c, rise_of(c.box) });
    const int xh = line.height();
    const auto low = [&](int rise) { return rise != INT_MIN && R_RISE_IN_X_HEIGHT * rise <= xh; };
    const auto tall = [&](int rise) { return rise != INT_MIN && T_RISE_IN_X_HEIGHT * rise >= xh; };
    const size_t tallOnes = size_t(std::count_if(ts.begin(), ts.end(), [&](const auto& t) { return tall(t.second); }));
    if (tallOnes < MIN_WITNESSES)
        return 0;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        bool any = false;
        for (RnnChar& c : w.chars) {
            const auto it = std::find_if(ts.begin(), ts.end(), [&](const auto& t) { return t.first == &c; });
            if (it == ts.end() || !low(it->second))
                continue;
            c.text = u"r";
            if (known(trimmed_of_marks(w.text())))
                any = true;
            else
                c.text = u"t";
        }
        changed += any;
    }
    return changed;
}

bool foreign_letter(char16_t c, const std::vector<int>& languages)
{
    return common::count_letters_foreign_to(std::u16string(1, c), languages) > 0;
}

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


bool has_stroke_mark(char16_t c)
{
    static constexpr std::u16string_view STROKES = u"ÀÁÂÃÈÉÊÌÍÎÑÒÓÔÕÙÚÛÝàáâãèéêìíîñòóôõùúûý";
    return STROKES.find(c) != std::u16string_view::npos;
}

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


int settle_heavy_lookalikes(RnnReading& reading, const std::function<bool(const std::u16string&)>& known,
    const std::function<bool(const std::u16string&)>& knownAsRead)
{
    // Fewer letters tell no word: an option's letter, an abbreviation ("ls" beside "is").
    constexpr size_t MIN_LETTERS = 3;
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        if (letters.size() < MIN_LETTERS || (knownAsRead ? knownAsRead(letters) : known(letters)))
            return false;
        std::vector<LetterChange> tries;
        for (size_t k = 0; k < letters.size(); ++k)
            for (const auto& [x, y] : kHeavyLookalikes)
                // A capital read for a small letter only within a word; one that opens it is
                // that word's capital, and the lexicon's small word would hide it.
                if (letters[k] == x && !(is_capital(x) && !is_capital(y) && k == 0))
                    tries.push_back({ k, y });
        const std::optional<LetterChange> meant = sole_known_change(letters, tries, known);
        if (!meant)
            return false;
        letters[meant->at] = meant->letter;
        return true;
    });
}

bool settle_broken_word_lookalikes(
    std::u16string& head, std::u16string& tail, const std::function<bool(const std::u16string&)>& known)
{
    // As settle_heavy_lookalikes: fewer letters tell no word.
    constexpr size_t MIN_LETTERS = 3;
    if (!ends_broken_at_line_end(head) || tail.empty() || !is_letter(tail[0]) || is_capital(tail[0]))
        return false;
    size_t a = head.size() - 1;
    while (a > 0 && is_letter(head[a - 1]))
        --a;
    size_t b = 0;
    while (b < tail.size() && is_letter(tail[b]))
        ++b;
    const size_t headLetters = head.size() - 1 - a;
    if (headLetters == 0)
        return false;
    const std::u16string joined = head.substr(a, headLetters) + tail.substr(0, b);
    if (joined.size() < MIN_LETTERS || known(joined))
        return false;
    std::vector<LetterChange> tries;
    for (size_t k = 0; k < joined.size(); ++k) {
        for (const auto& [x, y] : kHeavyLookalikes)
            if (joined[k] == x && !(is_capital(x) && !is_capital(y) && k == 0))
                tries.push_back({ k, y });
        // A light face's l loses its top to the reader's scale: an i's height, no dot over it.
        if (joined[k] == u'i')
            tries.push_back({ k, u'l' });
    }
    const std::optional<LetterChange> meant = sole_known_change(joined, tries, known);
    if (!meant)
        return false;
    if (meant->at < headLetters)
        head[a + meant->at] = meant->letter;
    else
        tail[meant->at - headLetters] = meant->letter;
    return true;
}

// What the reader reads for a blackletter's f whose bar runs into the letter before it (a P's
// bowl over it): the flag over the stem as an i's dot or accent ("Piad", "P\u03AFades" for "Pfad").
constexpr std::array<char16_t, 3> kFlagsReadAsDots = { u'i', u'\u00ED', u'\u03AF' };

int settle_f_read_as_i(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters tell no word: an abbreviation, a unit.
    constexpr size_t MIN_LETTERS = 3;
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        if (letters.size() < MIN_LETTERS || known(letters))
            return false;
        std::vector<LetterChange> tries;
        for (size_t k = 0; k < letters.size(); ++k)
            if (std::find(kFlagsReadAsDots.begin(), kFlagsReadAsDots.end(), letters[k]) != kFlagsReadAsDots.end())
                tries.push_back({ k, u'f' });
        const std::optional<LetterChange> meant = sole_known_change(letters, tries, known);
        if (!meant)
            return false;
        letters[meant->at] = meant->letter;
        return true;
    });
}

int settle_f_t_lookalikes(
    RnnReading& reading, const std::function<bool(const std::u16string&)>& known, bool tailFirst)
{
    // Fewer letters tell no word ("it", "if"); more f's and t's than this in one word are too many
    // spellings for the lexicon to tell one. A t read for an r wants a letter more: three letters
    // are as often a file's ending or an abbreviation the lexicon lacks ("tar" beside "rar"). A
    // long word holds more of them, one in four letters, and its other letters still tell its
    // spellings apart ("oftenſichtlichſte", four in seventeen), up to five.
    constexpr size_t MIN_LETTERS = 3, MIN_LETTERS_FOR_R = 4, MOST_F_T_SHORT = 3, LETTERS_A_F_T = 4, MOST_F_T_LONG = 5;
    // A word's halves broken at a line's end are no words of a lexicon ("tion" beside "fion").
    const auto broken = [&](size_t n, const std::u16string& text) {
        return (n == 0 && tailFirst) || ends_broken_at_line_end(text);
    };
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        const size_t f_t = f_t_places(letters).size();
        const size_t most = std::max(MOST_F_T_SHORT, std::min(MOST_F_T_LONG, letters.size() / LETTERS_A_F_T));
        if (f_t == 0 || f_t > most || letters.size() < MIN_LETTERS || known(letters))
            return false;
        std::optional<std::u16string> found;
        int twins = known_f_t_spellings(letters, most, false, known, found);
        // None: a blackletter's t, its bar at the small letters' height, may be the r, whose flag
        // stands there too ("ettorderlich" for "erforderlich", "datt" for "darf"); each t two
        // letters more, in a word of few of them.
        if (twins == 0 && letters.size() >= MIN_LETTERS_FOR_R)
            twins = known_broken_face_spellings(letters, MOST_F_T_SHORT, known, found);
        if (twins != 1)
            return false;
        letters = *found;
        return true;
    }, broken);
}


std::optional<std::u16string> broken_face_spelling(
    const std::u16string& letters, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t MOST_LOOKALIKES = 3;
    if (known(letters))
        return letters;
    std::optional<std::u16string> found;
    if (known_broken_face_spellings(letters, MOST_LOOKALIKES, known, found) != 1)
        return std::nullopt;
    return found;
}

std::optional<std::u16string> broken_capital_spelling(
    const std::u16string& letters, const std::function<bool(const std::u16string&)>& known)
{
    // The word's f's, t's and k's are read as their lookalikes as well (kBrokenFaceLetters), up
    // to this many.
    constexpr size_t MIN_LETTERS = 2, MOST_LOOKALIKES = 3;
    if (letters.size() < MIN_LETTERS || known(letters))
        return std::nullopt;
    // The spellings with one capital read as its lookalike, the word's letters read as those of
    // `face` may be.
    const auto known_spellings = [&](const auto& face, std::optional<std::u16string>& found) {
        int twins = 0;
        for (size_t k = 0; k + 1 < letters.size(); ++k) {
            // A capital opens a word or a compound's part: a small letter follows it.
            if (!is_letter(letters[k + 1]) || is_capital(letters[k + 1]) || dec_is_capital(letters[k + 1]))
                continue;
            for (const auto& [read, meant] : kBrokenCapitalLookalikes) {
                if (letters[k] != read)
                    continue;
                std::u16string spelled = letters;
                spelled[k] = meant;
                twins += known_face_spellings(spelled, MOST_LOOKALIKES, face, known, found);
            }
        }
        return twins;
    };
    std::optional<std::u16string> found;
    int twins = known_spellings(kBrokenFaceLetters, found);
    if (twins == 0)
        twins = known_spellings(kBlackletterFaceLetters, found);
    if (twins != 1)
        return std::nullopt;
    return found;
}

int settle_broken_capital_pairs(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // The word's f's, t's and k's are read as their lookalikes as well, up to this many.
    constexpr size_t MOST_LOOKALIKES = 3;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        for (size_t i = 0; i + 2 < w.chars.size(); ++i) {
            const std::u16string& first = w.chars[i].text;
            const std::u16string& second = w.chars[i + 1].text;
            const std::u16string& after = w.chars[i + 2].text;
            // The pair opens a word or a compound's part: no letter before it, a small one after.
            if (first.size() != 1 || second.size() != 1 || after.empty() || !is_letter(after[0]) || is_capital(after[0])
                || (i > 0 && !w.chars[i - 1].text.empty() && is_letter(w.chars[i - 1].text.back())))
                continue;
            const auto pair = std::find_if(kBrokenCapitalPairs.begin(), kBrokenCapitalPairs.end(),
                [&](const auto& p) { return std::get<0>(p) == first[0] && std::get<1>(p) == second[0]; });
            if (pair == kBrokenCapitalPairs.end())
                continue;
            size_t at = 0; // where the pair's letter stands in the word's text
            for (size_t k = 0; k < i; ++k)
                at += w.chars[k].text.size();
            const std::u16string text = w.text();
            size_t end = at;
            while (end < text.size() && is_letter(text[end]))
                ++end;
            if (known(text.substr(at, end - at)))
                continue;
            RnnWord merged = w;
            merged.chars[i].text.assign(1, std::get<2>(*pair));
            merged.chars[i].box.right = std::max(merged.chars[i].box.right, merged.chars[i + 1].box.right);
            merged.chars.erase(merged.chars.begin() + ptrdiff_t(i + 1));
            std::u16string spelled = merged.text();
            std::optional<std::u16string> found;
            if (known_broken_face_spellings(spelled.substr(at, end - 1 - at), MOST_LOOKALIKES, known, found) != 1)
                continue;
            spelled.replace(at, found->size(), *found);
            set_letters(merged, spelled);
            w = merged;
            ++changed;
            break;
        }
    }
    return changed;
}

int settle_broken_pi(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const auto [a, b] = span_between_marks(text);
        for (size_t k = a; k + 1 < b; ++k) {
            if (kPiLeftParts.find(text[k]) == std::u16string_view::npos
                || kPiRightStems.find(text[k + 1]) == std::u16string_view::npos)
                continue;
            const char16_t pi = pi_of_word_alphabet(text.substr(a, b - a), k - a);
            std::u16string spelled = text;
            spelled.replace(k, 2, 1, pi);
            if (pi == 0 || known(text.substr(a, b - a)) || !known(spelled.substr(a, b - a - 1)))
                continue;
            remove_letter(w, k + 1);
            set_letters(w, spelled);
            ++changed;
            break;
        }
    }
    return changed;
}

int settle_theta_read_as_omicron(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        if (known(letters))
            return false;
        std::vector<LetterChange> tries;
        for (size_t k = 0; k < letters.size(); ++k)
            if (letters[k] == u'\u039F' || letters[k] == u'\u03BF')
                tries.push_back({ k, letters[k] == u'\u039F' ? u'\u0398' : u'\u03B8' });
        const std::optional<LetterChange> change = sole_known_change(letters, tries, known);
        if (!change)
            return false;
        letters[change->at] = change->letter;
        return true;
    });
}

int settle_broken_capitals(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    return mend_letter_runs(reading, [&](std::u16string& letters) {
        const std::optional<std::u16string> found = broken_capital_spelling(letters, known);
        if (!found)
            return false;
        letters = *found;
        return true;
    });
}

int settle_ligatures_read_as_capitals(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters tell no word; more ligatures than this in one are too many spellings.
    constexpr size_t MIN_LETTERS = 4, MOST_LIGATURES = 2;
    const auto small = [](char16_t c) { return is_letter(c) && !is_capital(c) && !dec_is_capital(c); };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        // The word's letters, one a character, between the marks around them.
        size_t first = 0, last = w.chars.size();
        while (first < last && (w.chars[first].text.size() != 1 || !is_letter(w.chars[first].text[0])))
            ++first;
        while (last > first && (w.chars[last - 1].text.size() != 1 || !is_letter(w.chars[last - 1].text[0])))
            --last;
        std::u16string letters;
        for (size_t i = first; i < last; ++i)
            letters += w.chars[i].text;
        if (letters.size() != last - first || letters.size() < MIN_LETTERS
            || !std::all_of(letters.begin(), letters.end(), is_letter) || known_in_either_spelling(letters, known))
            continue;
        // The capitals inside it before a small letter, each read for a ligature.
        std::vector<std::pair<size_t, std::u16string_view>> inside;
        for (size_t k = 1; k + 1 < letters.size(); ++k)
            for (const auto& [read, meant] : kLigaturesReadAsCapitals)
                if (letters[k] == read && small(letters[k + 1]))
                    inside.push_back({ k, meant });
        if (inside.empty() || inside.size() > MOST_LIGATURES)
            continue;
        // The word's opening capital may be misread as well, as settle_broken_capitals reads it
        // ("GinAuß" for "Einfluß").
        std::vector<char16_t> openings = { letters[0] };
        for (const auto& [read, meant] : kBrokenCapitalLookalikes)
            if (letters[0] == read && is_capital(meant))
                openings.push_back(meant);
        // Bit i of `as` reads the i-th capital inside as its ligature, one of them at least.
        int twins = 0;
        char16_t opening = 0;
        unsigned ligatures = 0;
        for (const char16_t open : openings)
            for (unsigned as = 1; as < (1u << inside.size()); ++as) {
                std::u16string spelled(1, open);
                for (size_t k = 1, i = 0; k < letters.size(); ++k)
                    if (i < inside.size() && inside[i].first == k)
                        spelled += (as & (1u << i)) ? std::u16string(inside[i].second) : std::u16string(1, letters[k]), ++i;
                    else
                        spelled += letters[k];
                if (known_in_either_spelling(spelled, known))
                    opening = open, ligatures = as, ++twins;
            }
        if (twins != 1)
            continue;
        w.chars[first].text.assign(1, opening);
        for (size_t i = 0; i < inside.size(); ++i)
            if (ligatures & (1u << i))
                w.chars[first + inside[i].first].text = inside[i].second;
        ++changed;
    }
    return changed;
}



int settle_brackets_read_for_l_after_capitals(
    RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t MIN_SMALL = 3; // fewer letters fit too many words under another capital
    const auto latin_capital = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
    const auto small = [](char16_t c) { return is_letter(c) && !is_capital(c); };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        const size_t at = text.find_first_not_of(OPENING_MARKS);
        if (at == std::u16string::npos || at + 2 + MIN_SMALL > text.size() || !latin_capital(text[at])
            || (text[at + 1] != u'[' && text[at + 1] != u'(') || text.find_first_of(u")]", at) != std::u16string::npos)
            continue;
        const auto [a, b] = letter_run_around(text, at + 2, at + 3);
        if (a != at + 2 || b - a < MIN_SMALL || !std::all_of(text.begin() + ptrdiff_t(a), text.begin() + ptrdiff_t(b), small))
            continue;
        std::u16string spelled = text.substr(at, b - at);
        spelled[1] = u'l';
        if (!known(spelled)) {
            std::vector<LetterChange> tries;
            for (char16_t c = u'A'; c <= u'Z'; ++c)
                if (c != spelled[0])
                    tries.push_back({ 0, c });
            const std::optional<LetterChange> capital = sole_known_change(spelled, tries, known);
            if (!capital)
                continue;
            text[at] = capital->letter;
        }
        text[at + 1] = u'l';
        set_letters(w, text);
        ++changed;
    }
    return changed;
}


int settle_ampersands_read_for_letters(RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    constexpr char16_t AMPERSAND = u'&';
    // A blackletter's letters the reader takes for the ampersand: the capital A, two bows over a
    // foot, and the small f, a stem under a flag crossed by its bar.
    constexpr std::u16string_view MEANT = u"Af";
    // Fewer letters tell no word.
    constexpr size_t MIN_LETTERS = 3;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        std::u16string text = w.text();
        const size_t at = text.find(AMPERSAND);
        // One, before a small letter of its word ("Hintergrund&ukträge", "&üt"): an ampersand
        // stands apart, or between capitals (AT&T).
        if (at == std::u16string::npos || text.find(AMPERSAND, at + 1) != std::u16string::npos || at + 1 >= text.size()
            || !is_letter(text[at + 1]) || is_capital(text[at + 1]) || (at > 0 && is_capital(text[at - 1])))
            continue;
        const auto [a, b] = letter_run_around(text, at, at + 1);
        if (b - a < MIN_LETTERS || (a > 0 && OPENING_MARKS.find(text[a - 1]) == std::u16string_view::npos))
            continue;
        // The lexicon spells the long s round; a long s may be the f it looks like too, as may
        // an s inside the word, where the reader reads the long s round ("&usträge").
        std::u16string read = text.substr(a, b - a);
        std::vector<size_t> longS;
        for (size_t k = 0; k < read.size(); ++k)
            if (read[k] == LONG_S || (read[k] == u's' && k + 1 < read.size()))
                read[k] = u's', longS.push_back(k);
        std::optional<std::u16string> found;
        int twins = 0;
        for (const char16_t meant : MEANT) {
            std::u16string letters = read;
            letters[at - a] = meant;
            for (size_t v = 0; v <= longS.size(); ++v) {
                std::u16string spelled = letters;
                if (v < longS.size())
                    spelled[longS[v]] = u'f';
                if (const std::optional<std::u16string> known_spelling = broken_face_spelling(spelled, known))
                    found = known_spelling, ++twins;
            }
        }
        if (twins != 1 || found->size() != read.size())
            continue;
        for (size_t k : longS)
            if ((*found)[k] == u's' && text[a + k] == LONG_S)
                (*found)[k] = LONG_S;
        text.replace(a, b - a, *found);
        respell_word(w, text);
        ++changed;
    }
    return changed;
}




int misread_foreign_letters(const std::u16string& text, const std::vector<int>& languages)
{
    return common::holds_letters_of_other_alphabets(text, languages)
        ? 0
        : common::count_letters_foreign_to(text, languages);
}

} // namespace rereading
