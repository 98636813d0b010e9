// Quotation marks and apostrophes: straight or curly by their ink, paired and set as the page's
// language sets them, kept from the classic reading.
#include "rules/quotes.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/words.h"

#include "dec_chars.h"
#include "dec_merge.h"
#include "dec_numbers.h"
#include "dec_post.h"
#include "text/Languages.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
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

// A curly quote's round head is half as wide as the mark is tall, its tail's end half as thin.
constexpr int QUOTE_HEAD_WIDTH_PER_HEIGHT = 2, QUOTE_TAIL_IN_HEAD = 2;

// The curly quote a mark's ink is, or 0 for a straight one. A curly quote leans (its top right of
// its foot) or has a round head half as wide as the mark is tall, tapering to a tail at least
// half as thin; a straight quote is an upright wedge a third as wide as tall. The head, the
// heavier half, is above for a closing quote.
// On a slanted line (`slanted`) a straight quote leans with the stems: there the head and tail
// alone tell a curly one.
char16_t curly_quote_of(const LineImage& img, const Blot& mark, bool slanted = false)
{
    const TickShape t = tick_shape(img, mark);
    if (!t.measured)
        return 0;
    const char16_t curly = t.upper >= t.lower ? RIGHT_QUOTE : LEFT_QUOTE;
    if (!slanted && lean_of(t, mark) > 0)
        return curly;
    const int widest = *std::max_element(t.widths.begin(), t.widths.end());
    const int tail = curly == RIGHT_QUOTE ? t.widths.back() : t.widths.front();
    return QUOTE_HEAD_WIDTH_PER_HEIGHT * widest >= mark.height() && QUOTE_TAIL_IN_HEAD * tail <= widest ? curly : 0;
}

// The curl of one tick of a quote standing alone. Leaning (a slanted bar of a geometric face, a
// slim curl): rightwards closing, leftwards opening, a rightward one opening where its half below
// is a quarter heavier (a head below, its tail up to the right). Upright: by its head and tail
// (head_and_tail_curl). A bar of even width or a wedge narrowing down its middle is straight (0).
char16_t tick_curl(const LineImage& img, const Blot& mark)
{
    constexpr int HEAD_NUM = 5, HEAD_DEN = 4;
    const TickShape t = tick_shape(img, mark);
    if (!t.measured)
        return 0;
    const int lean = lean_of(t, mark);
    if (lean == 0)
        return head_and_tail_curl(img, mark, t);
    return lean < 0 || HEAD_DEN * t.lower >= HEAD_NUM * t.upper ? LEFT_QUOTE : RIGHT_QUOTE;
}

bool is_curly_single_quote(const std::u16string& t) { return t == u"\u2018" || t == u"\u2019"; }

// Two strokes of one mark stand closer than a word space: a quarter of the small letters' height
// at most between them. Each hangs under the baseline as a comma does, the shorter two thirds as
// tall as the other at least, and the two share two thirds of the shorter's rows.
constexpr int STROKE_GAP_IN_X_HEIGHT = 4;

constexpr int STROKE_HEIGHTS_NUM = 2, STROKE_HEIGHTS_DEN = 3;

// Grain beside a stroke holds a quarter of its ink or less.
constexpr int STROKE_SPECK_SHARE = 4;

// Run into one blot (the line's threshold fills the gap at places): a third of its rows, three at
// least, hold two runs of ink with paper between them, where a comma's rows hold one.
constexpr int TWO_RUN_ROWS_SHARE = 3, TWO_RUN_ROWS_LEAST = 3;

// The runs of the mark's own ink (`own`: one byte a pixel of the image) across row y, and the
// columns from its first to its last pixel there (first > last: none).
int own_runs_across(const LineImage& img, const std::vector<uint8_t>& own, const Blot& mark, int y, int& first, int& last)
{
    int runs = 0;
    first = mark.right + 1, last = mark.left - 1;
    for (int x = mark.left; x <= mark.right; ++x) {
        const bool in = own[size_t(y) * size_t(img.width) + size_t(x)] != 0;
        const bool before = x > mark.left && own[size_t(y) * size_t(img.width) + size_t(x - 1)] != 0;
        if (in && !before)
            ++runs;
        if (in)
            first = std::min(first, x), last = std::max(last, x);
    }
    return runs;
}

// The same on the grey copy, where the image read has one: a blurred scan fills the gap in the
// bits, where the grey still holds a lighter ridge between two dark valleys along the strokes.
// The mark's grey is summed down lines leaning as a stroke may (up to three eighths of a pixel a
// row either way) into a profile across it, where the grain of a noisy scan's ink averages out;
// in the profile of some lean, two valleys darker than halfway from its darkest to its lightest
// column (the mark's columns and one beside them), and a ridge between them lighter than both by
// a sixteenth of that span, eight levels at least. A comma's profile is one valley.
constexpr int LEAN_STEPS = 3, LEAN_DEN = 8;

// A comma hangs a sixth of the small letters' height under the baseline, a low double mark's
// strokes a third in the faces that draw it long: a quarter parts them.
constexpr int DEEP_MARK_IN_X_HEIGHT = 4, FAINT_RIDGE_DEN = 2;

constexpr int RIDGE_IN_SPAN = 16, RIDGE_LEAST = 8;

bool ridge_along_grey(const LineImage& img, const std::vector<uint8_t>& own, const Blot& mark, bool faint = false)
{
    constexpr int PAPER = 255;
    const int x0 = mark.left - 1, x1 = mark.right + 1, middle = (mark.top + mark.bottom) / 2;
    if (x0 < 0 || x1 >= img.width)
        return false;
    // Each row's grey over the mark's own columns there and one beside them; paper elsewhere (a
    // letter's foot beside the mark in its box).
    std::vector<std::pair<int, int>> spans;
    for (int y = mark.top; y <= mark.bottom; ++y) {
        int first = 0, last = 0;
        own_runs_across(img, own, mark, y, first, last);
        spans.push_back({ first - 1, last + 1 });
    }
    const auto profile_of = [&](int lean, int top, int bottom) {
        std::vector<int> profile;
        for (int x = x0; x <= x1; ++x) {
            int sum = 0, n = 0;
            for (int y = top; y <= bottom; ++y) {
                const int at = x + (lean * (y - middle)) / LEAN_DEN;
                const auto [from, to] = spans[size_t(y - mark.top)];
                sum += at >= from && at <= to && at >= 0 && at < img.width ? img.grey[size_t(y) * size_t(img.width) + size_t(at)]
                                                                             : PAPER;
                ++n;
            }
            profile.push_back(sum / n);
        }
        return profile;
    };
    // How far column p of a profile rises over the lighter of the darkest columns either side,
    // those darker than halfway; and the least rise a ridge takes there.
    const auto rise_at = [](const std::vector<int>& profile, size_t p, int& least) {
        const auto [darkest, lightest] = std::minmax_element(profile.begin(), profile.end());
        const int span = *lightest - *darkest;
        const int cut = *darkest + span / 2;
        least = std::max(RIDGE_LEAST, span / RIDGE_IN_SPAN);
        const int left = *std::min_element(profile.begin(), profile.begin() + ptrdiff_t(p));
        const int right = *std::min_element(profile.begin() + ptrdiff_t(p + 1), profile.end());
        const int valley = std::max(left, right);
        return valley < cut ? profile[p] - valley : -PAPER;
    };
    for (int lean = -LEAN_STEPS; lean <= LEAN_STEPS; ++lean) {
        const std::vector<int> profile = profile_of(lean, mark.top, mark.bottom);
        for (size_t p = 1; p + 1 < profile.size(); ++p) {
            int least = 0;
            const int rise = rise_at(profile, p, least);
            if (rise >= least)
                return true;
            if (!faint || FAINT_RIDGE_DEN * rise < least)
                continue;
            // A faint ridge over the whole mark holds where its upper half parts as a clear
            // one: the two strokes' heads stand apart, their tails run together under the
            // baseline; grain rises at random places, as often in either half.
            const std::vector<int> upper = profile_of(lean, mark.top, middle);
            for (size_t q = std::max<size_t>(1, p - 1); q <= p + 1 && q + 1 < upper.size(); ++q) {
                int upperLeast = 0;
                if (rise_at(upper, q, upperLeast) >= upperLeast)
                    return true;
            }
        }
    }
    return false;
}

// Row by row, for a mark hanging deep inside an open quotation: a blurred scan bends the ridge
// between its strokes from one column to the next at places, which a profile summed along one
// lean averages away. The longest chain of rows each holding one ridge alone (a column lighter
// than the darker of the darkest columns either side by as much as ridge_along_grey asks of the
// profile, both of those darker than halfway), each within a column of the last's, a row without
// one at most between two. Grain rises at random columns, often several in one row.
int ridge_rows_down(const LineImage& img, const std::vector<uint8_t>& own, const Blot& mark)
{
    int best = 0, chain = 0, lo = -2, hi = -2, lastRow = -2, start = 0;
    for (int y = mark.top; y <= mark.bottom; ++y) {
        int first = 0, last = 0;
        own_runs_across(img, own, mark, y, first, last);
        const int x0 = first - 1, x1 = last + 1;
        if (x0 < 0 || x1 >= img.width || x1 - x0 < 4)
            continue;
        const auto grey = [&](int x) { return int(img.grey[size_t(y) * size_t(img.width) + size_t(x)]); };
        int darkest = 255, lightest = 0;
        for (int x = x0; x <= x1; ++x)
            darkest = std::min(darkest, grey(x)), lightest = std::max(lightest, grey(x));
        const int span = lightest - darkest, cut = darkest + span / 2;
        const int least = std::max(RIDGE_LEAST, span / RIDGE_IN_SPAN);
        int column = -1, ridges = 0;
        for (int p = x0 + 1; p < x1; ++p) {
            // A ridge is a column lighter than its neighbours, the top of its rise.
            if (grey(p) < grey(p - 1) || grey(p) < grey(p + 1))
                continue;
            int left = 255, right = 255;
            for (int x = x0; x < p; ++x)
                left = std::min(left, grey(x));
            for (int x = p + 1; x <= x1; ++x)
                right = std::min(right, grey(x));
            const int valley = std::max(left, right);
            if (valley < cut && grey(p) - valley >= least)
                column = p, ++ridges;
        }
        if (ridges != 1)
            continue;
        const bool goesOn = y - lastRow <= 2 && std::max(hi, column) - std::min(lo, column) <= 1;
        if (goesOn)
            ++chain, lo = std::min(lo, column), hi = std::max(hi, column);
        else
            chain = 1, lo = hi = column, start = y;
        lastRow = y;
        // The heads stand apart: the chain starts over the mark's middle.
        if (2 * (start - mark.top) < mark.height())
            best = std::max(best, chain);
    }
    return best;
}

// A single quote of a reading, its place and the curly quote it is to be (0: straight): what its ink
// is for a straight one, as read for a curly one.
struct StraightQuote {
    RnnChar* c = nullptr;
    bool opens = false, closes = false; // at its word's start (before its letters), at its end
    char16_t curly = 0;
};

// Whether the word's characters before (or after) the k-th hold no letter or figure.
bool bare_before(const RnnWord& w, size_t k)
{
    return std::none_of(w.chars.begin(), w.chars.begin() + std::ptrdiff_t(k), [](const RnnChar& c) {
        return std::any_of(c.text.begin(), c.text.end(), [](char16_t u) { return is_letter(u) || (u >= u'0' && u <= u'9'); });
    });
}

bool bare_after(const RnnWord& w, size_t k)
{
    return std::none_of(w.chars.begin() + std::ptrdiff_t(k) + 1, w.chars.end(), [](const RnnChar& c) {
        return std::any_of(c.text.begin(), c.text.end(), [](char16_t u) { return is_letter(u) || (u >= u'0' && u <= u'9'); });
    });
}

// A printer sets the two quotes of a pair alike: a quote opening a stretch, straight by its ink,
// makes the next quote, closing it, straight where it is curly (read so, or by its ink: a curl read
// into the closing tick of a sans face's straight pair, "'2024’"). An opening curly quote tells
// less: the reader reads a curly pair's opening tick surer than its closing one.
void keep_mixed_pairs_straight(std::vector<StraightQuote>& quotes)
{
    for (size_t k = 0; k + 1 < quotes.size(); ++k) {
        const StraightQuote& open = quotes[k];
        StraightQuote& close = quotes[k + 1];
        if (!open.opens || open.closes || !close.closes || close.opens)
            continue;
        if (open.curly == 0)
            close.curly = 0;
        ++k;
    }
}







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

// A mark of fewer rows holds too little of its path to tell.
constexpr int MIN_MARK_ROWS = 5;

// A row holds ink where its darkness sums to this share of a pixel's.
constexpr double ROW_INK = 0.3;

// A wedge's middle ends within this share of its widest row's ink of where it starts (made upright
// by the line's slant on a slanted line), and keeps within this share of a straight path.
constexpr double WEDGE_LEAN = 0.08, WEDGE_BEND = 0.05;

// A mark blurred past this share of its ink in its half-dark fringe (a camera's) has lost its curl.
constexpr double MAX_FRINGE = 0.3;

// The line's slant, in pixels a row: the best of these steps up to the largest; a line leaning
// less is upright.
constexpr double SLANT_STEP = 0.025, MAX_SLANT = 0.4, UPRIGHT_SLANT = 0.05;

// The slant (pixels a row, rightwards up) that makes the line's stems stand sharpest in columns.
double line_slant(const LineImage& img)
{
    double best = 0;
    int64_t sharpest = -1;
    for (double slant = 0; slant <= MAX_SLANT + 1e-9; slant += SLANT_STEP) {
        std::vector<int64_t> columns(size_t(img.width) + size_t(slant * img.height) + 2, 0);
        for (int y = 0; y < img.height; ++y) {
            const int shift = int(std::lround(slant * y));
            for (int x = 0; x < img.width; ++x)
                if (ink_pixel(img, x, y))
                    ++columns[size_t(x + shift)];
        }
        int64_t sum = 0;
        for (const int64_t c : columns)
            sum += c * c;
        if (sum > sharpest)
            sharpest = sum, best = slant;
    }
    return best;
}

// Where the character's text holds its one curly single quote, or -1.
int curly_single_at(const std::u16string& t)
{
    int at = -1;
    for (size_t k = 0; k < t.size(); ++k)
        if (t[k] == LEFT_QUOTE || t[k] == RIGHT_QUOTE) {
            if (at >= 0)
                return -1;
            at = int(k);
        }
    return at;
}

// Where the character's text holds its one curly double quote, or -1.
int curly_double_at(const std::u16string& t)
{
    const size_t at = t.find_first_of(u"\u201C\u201D");
    return at == std::u16string::npos || t.find_first_of(u"\u201C\u201D", at + 1) != std::u16string::npos ? -1
                                                                                                          : int(at);
}

enum class MarkInk { untold, wedge, curl };

MarkInk mark_ink(const LineImage& img, const InkBlot& mark, double slant)
{
    const QuoteInk q = quote_ink(img, mark, slant);
    if (quote_ink_is_wedge(q, slant > UPRIGHT_SLANT))
        return MarkInk::wedge;
    return q.measured && q.rows >= MIN_MARK_ROWS && q.fringe <= MAX_FRINGE ? MarkInk::curl : MarkInk::untold;
}

// The mark of a character read as a quote: for a lone quote the mark nearest its box's middle
// within half a small letter of the box (the reader's box may stand a little off its ink), for a
// quote read with its letters ("L\u2019") the one mark whose middle lies within their box.
const InkBlot* quote_mark(const std::vector<InkBlot>& marks, const RnnChar& c, int xh)
{
    const double middle = (c.box.left + c.box.right) / 2.0;
    const auto off = [&](const InkBlot& b) { return std::abs((b.left + b.right) / 2.0 - middle); };
    const InkBlot* mark = nullptr;
    if (c.text.size() == 1) {
        const double reach = xh / 2.0 + (c.box.right - c.box.left) / 2.0;
        for (const InkBlot& b : marks)
            if (off(b) <= reach && (!mark || off(b) < off(*mark)))
                mark = &b;
        return mark;
    }
    int within = 0;
    for (const InkBlot& b : marks)
        if ((b.left + b.right) / 2.0 >= c.box.left && (b.left + b.right) / 2.0 <= c.box.right)
            mark = &b, ++within;
    return within == 1 ? mark : nullptr;
}

// The tick beside a double quote's mark: sharing half the rows of the shorter, no further off than
// the mark is tall, the nearer.
const InkBlot* twin_tick(const std::vector<InkBlot>& marks, const InkBlot& tick)
{
    const InkBlot* twin = nullptr;
    int twinGap = 0;
    const int h = tick.bottom - tick.top + 1;
    for (const InkBlot& b : marks) {
        if (&b == &tick)
            continue;
        const int overlap = std::min(b.bottom, tick.bottom) - std::max(b.top, tick.top) + 1;
        const int gap = b.left > tick.right ? b.left - tick.right - 1 : tick.left - b.right - 1;
        if (2 * overlap < std::min(h, b.bottom - b.top + 1) || gap < 0 || gap > h)
            continue;
        if (!twin || gap < twinGap)
            twin = &b, twinGap = gap;
    }
    return twin;
}

} // namespace

bool ends_with_two_low_strokes(const LineImage& image, const RnnWord& w, bool quotationOpen)
{
    const Core line = measured_core(image);
    if (line.baseline < 0 || w.chars.empty() || w.chars.back().box.right <= w.chars.back().box.left)
        return false;
    const RnnChar& c = w.chars.back();
    const Core core = core_beside(skewed_core(image, line), c.box);
    const int xh = core.height();
    RnnBox box = c.box;
    if (c.text.size() > 1) // the mark in the last columns of a step that holds letters too
        box.left = std::max(c.box.left, c.box.right - xh);
    const Blot window { std::max(0, box.left - xh / 2), std::min(image.width - 1, box.right + xh / 2), core.top,
        image.height - 1, 0 };
    std::vector<uint8_t> seen(size_t(image.width) * size_t(image.height), 0);
    std::vector<Blot> strokes;
    std::vector<std::pair<int, int>> seeds; // a pixel of each stroke
    int most = 0;
    for (int y = core.top + xh / 2; y <= window.bottom; ++y)
        for (int x = std::max(0, box.left); x <= std::min(image.width - 1, box.right); ++x) {
            if (!ink(image, x, y) || seen[size_t(y) * size_t(image.width) + size_t(x)])
                continue;
            const Blot b = blot_at(image, x, y, window, seen);
            const bool low = 2 * (b.top - core.top) >= xh && b.top <= core.baseline && b.bottom > core.baseline;
            const bool alone = b.left > window.left && b.right < window.right;
            if (low && alone && COMMA_HEAD_IN_X_HEIGHT * b.width() <= xh)
                strokes.push_back(b), seeds.push_back({ x, y }), most = std::max(most, b.pixels);
        }
    for (size_t k = strokes.size(); k-- > 0;)
        if (STROKE_SPECK_SHARE * strokes[k].pixels <= most)
            strokes.erase(strokes.begin() + ptrdiff_t(k)), seeds.erase(seeds.begin() + ptrdiff_t(k));
    if (strokes.size() == 1) {
        const Blot& m = strokes[0];
        if (m.height() < MIN_QUOTE_ROWS + 1)
            return false;
        // The mark's own pixels: a letter's foot beside it in its box is none of its runs.
        std::vector<uint8_t> own(seen.size(), 0);
        blot_at(image, seeds[0].first, seeds[0].second, window, own);
        int twice = 0;
        for (int y = m.top; y <= m.bottom; ++y) {
            int first = 0, last = 0;
            twice += own_runs_across(image, own, m, y, first, last) >= 2 ? 1 : 0;
        }
        if (twice >= TWO_RUN_ROWS_LEAST && TWO_RUN_ROWS_SHARE * twice >= m.height())
            return true;
        if (image.grey.size() != size_t(image.width) * size_t(image.height))
            return false;
        // Inside an open quotation, a mark hanging as deep under the baseline as a comma's never
        // does needs but half the ridge: resampling the line blurs the gap further.
        const bool deep = quotationOpen && DEEP_MARK_IN_X_HEIGHT * (m.bottom - core.baseline) >= xh;
        if (ridge_along_grey(image, own, m, deep))
            return true;
        // There the ridge may also run row by row, in as many rows as the bits' two runs ask.
        const int ridged = deep ? ridge_rows_down(image, own, m) : 0;
        return ridged >= TWO_RUN_ROWS_LEAST && TWO_RUN_ROWS_SHARE * ridged >= m.height();
    }
    if (strokes.size() != 2)
        return false;
    std::sort(strokes.begin(), strokes.end(), [](const Blot& a, const Blot& b) { return a.left < b.left; });
    const Blot &a = strokes[0], &b = strokes[1];
    const int shorter = std::min(a.height(), b.height()), taller = std::max(a.height(), b.height());
    const int shared = std::min(a.bottom, b.bottom) - std::max(a.top, b.top) + 1;
    // Leaning strokes share a column where one's foot stands under the other's head.
    return b.left >= a.right && b.right > a.right && STROKE_GAP_IN_X_HEIGHT * (b.left - a.right - 1) <= xh
        && STROKE_HEIGHTS_DEN * shorter >= STROKE_HEIGHTS_NUM * taller && shorter >= MIN_QUOTE_ROWS
        && STROKE_HEIGHTS_DEN * shared >= STROKE_HEIGHTS_NUM * shorter;
}

int settle_quote_shapes(RnnReading& reading, const LineImage& image)
{
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    std::vector<uint8_t> seen; // sized by the first search
    std::optional<bool> slanted; // measured at the first straight quote met
    std::vector<StraightQuote> quotes;
    for (RnnWord& w : reading.words)
        for (size_t k = 0; k < w.chars.size(); ++k) {
            RnnChar& c = w.chars[k];
            if (is_curly_single_quote(c.text)) {
                quotes.push_back({ &c, bare_before(w, k), bare_after(w, k), c.text[0] });
                continue;
            }
            if (c.text != u"'")
                continue;
            if (!slanted)
                slanted = letters_lean(image);
            const Blot mark = mark_above(image, c.box, core, seen);
            const char16_t curly = mark.right >= mark.left ? curly_quote_of(image, mark, *slanted) : 0;
            quotes.push_back({ &c, bare_before(w, k), bare_after(w, k), curly });
        }
    keep_mixed_pairs_straight(quotes);
    int changed = 0;
    for (const StraightQuote& q : quotes) {
        const std::u16string text = q.curly != 0 ? std::u16string(1, q.curly) : u"'";
        if (q.c->text != text)
            q.c->text = text, ++changed;
    }
    return changed;
}




char16_t curly_quote_of_mark(const LineImage& mark, bool doubled)
{
    // Grain beside a tick holds a small share of its ink.
    constexpr int SPECK_SHARE = 4;
    if (mark.width <= 0 || mark.height <= 0 || mark.bits.size() < size_t(mark.bytes_per_row) * size_t(mark.height))
        return 0;
    const Blot window { 0, mark.width - 1, 0, mark.height - 1, 0 };
    std::vector<uint8_t> seen(size_t(mark.width) * size_t(mark.height), 0);
    std::vector<Blot> pieces;
    for (int x = 0; x < mark.width; ++x)
        for (int y = 0; y < mark.height; ++y)
            if (ink(mark, x, y) && !seen[size_t(y) * size_t(mark.width) + size_t(x)])
                pieces.push_back(blot_at(mark, x, y, window, seen));
    int most = 0;
    for (const Blot& b : pieces)
        most = std::max(most, b.pixels);
    std::vector<Blot> ticks;
    for (const Blot& b : pieces)
        if (SPECK_SHARE * b.pixels >= most)
            ticks.push_back(b);
    if (ticks.empty() || ticks.size() > 2)
        return 0;
    char16_t curl = 0;
    for (const Blot& t : ticks) {
        const char16_t c = tick_curl(mark, t);
        if (c == 0 || (curl != 0 && c != curl))
            return 0;
        curl = c;
    }
    if (!doubled && ticks.size() == 1)
        return curl;
    return curl == LEFT_QUOTE ? LEFT_DOUBLE_QUOTE : RIGHT_DOUBLE_QUOTE;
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

QuoteInk quote_ink(const LineImage& img, const InkBlot& mark, double slant)
{
    QuoteInk q;
    if (img.grey.size() != size_t(img.width) * size_t(img.height) || mark.right < mark.left)
        return q;
    const auto grey_at = [&](int x, int y) { return double(img.grey[size_t(y) * size_t(img.width) + size_t(x)]); };
    // The paper is the commonest tone around the mark, its ink measured from there to its darkest.
    const int reach = std::max(mark.bottom - mark.top + 1, 4);
    std::vector<uint8_t> around;
    for (int y = std::max(0, mark.top - reach); y <= std::min(img.height - 1, mark.bottom + reach); ++y)
        for (int x = std::max(0, mark.left - reach); x <= std::min(img.width - 1, mark.right + reach); ++x)
            around.push_back(img.grey[size_t(y) * size_t(img.width) + size_t(x)]);
    const double paper = median_of(around);
    double darkest = 255;
    for (int y = mark.top; y <= mark.bottom; ++y)
        for (int x = mark.left; x <= mark.right; ++x)
            darkest = std::min(darkest, grey_at(x, y));
    if (paper - darkest < 20)
        return q;
    // The darkness of the mark's ink and the pixel round it (its soft edge), row by row.
    const int x0 = std::max(0, mark.left - 1), x1 = std::min(img.width - 1, mark.right + 1);
    const int y0 = std::max(0, mark.top - 1), y1 = std::min(img.height - 1, mark.bottom + 1);
    std::vector<double> mass, middle;
    double fringe = 0, all = 0;
    for (int y = y0; y <= y1; ++y) {
        double m = 0, mx = 0;
        for (int x = x0; x <= x1; ++x) {
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int ny = y + dy, nx = x + dx;
                    near = nx >= mark.left && nx <= mark.right && ny >= mark.top && ny <= mark.bottom
                        && ink_pixel(img, nx, ny);
                }
            if (!near)
                continue;
            const double d = std::clamp((paper - grey_at(x, y)) / (paper - darkest), 0.0, 1.0);
            m += d, mx += d * x;
            if (d < 0.5)
                fringe += d;
            all += d;
        }
        mass.push_back(m), middle.push_back(m > 0 ? mx / m : 0);
    }
    size_t first = 0, last = mass.size();
    while (first < last && mass[first] <= ROW_INK)
        ++first;
    while (last > first && mass[last - 1] <= ROW_INK)
        --last;
    const int h = int(last - first);
    if (h < 3 || all <= 0)
        return q;
    q.rows = h;
    q.fringe = fringe / all;
    double widest = 0;
    for (size_t k = first; k < last; ++k)
        widest = std::max(widest, mass[k]);
    // The middles of the top and foot thirds, as drawn and made upright.
    const int third = std::max(1, h / 3);
    const auto mean_middle = [&](size_t from, size_t to, double shear) {
        double m = 0, s = 0;
        for (size_t k = from; k < to; ++k)
            m += mass[k], s += mass[k] * (middle[k] + shear * double(k));
        return s / m;
    };
    q.lean = (mean_middle(first, first + size_t(third), 0) - mean_middle(last - size_t(third), last, 0)) / widest;
    q.lean_upright
        = (mean_middle(first, first + size_t(third), slant) - mean_middle(last - size_t(third), last, slant)) / widest;
    // The bend: how far the middles stray from their straightest path (a shear moves none of them off it).
    double sw = 0, sy = 0, sx = 0, syy = 0, sxy = 0;
    for (size_t k = first; k < last; ++k) {
        const double w = mass[k], y = double(k);
        sw += w, sy += w * y, sx += w * middle[k], syy += w * y * y, sxy += w * y * middle[k];
    }
    const double var = syy * sw - sy * sy;
    const double b = var > 0 ? (sxy * sw - sy * sx) / var : 0, a = (sx - b * sy) / sw;
    double off = 0;
    for (size_t k = first; k < last; ++k) {
        const double e = middle[k] - (a + b * double(k));
        off += mass[k] * e * e;
    }
    q.bend = std::sqrt(off / sw) / widest;
    q.measured = true;
    return q;
}

bool quote_ink_is_wedge(const QuoteInk& q, bool slanted)
{
    if (!q.measured || q.rows < MIN_MARK_ROWS || q.fringe > MAX_FRINGE || q.bend > WEDGE_BEND)
        return false;
    return std::abs(q.lean) <= WEDGE_LEAN || (slanted && std::abs(q.lean_upright) <= WEDGE_LEAN);
}

int settle_curly_quotes_by_wedges(RnnReading& reading, const LineImage& img)
{
    if (img.width <= 0 || img.height <= 0 || img.bits.size() < size_t(img.bytes_per_row) * size_t(img.height)
        || img.grey.size() != size_t(img.width) * size_t(img.height))
        return 0;
    const bool any = std::any_of(reading.words.begin(), reading.words.end(), [](const RnnWord& w) {
        return std::any_of(
            w.chars.begin(), w.chars.end(), [](const RnnChar& c) { return curly_single_at(c.text) >= 0; });
    });
    if (!any)
        return 0;
    const SmallLetterRows core = small_letter_rows(img);
    const int xh = core.height();
    if (core.baseline < 0 || xh < MIN_X_HEIGHT)
        return 0;
    // A quote's mark stands wholly above the small letters' middle.
    const int lowest = core.top + xh / 2;
    if (lowest <= 0)
        return 0;
    std::vector<InkBlot> marks;
    for (const InkBlot& b : ink_blots(img, 0, img.height - 1, 0, lowest - 1))
        if (b.bottom < lowest && b.bottom - b.top + 1 >= 3 && b.right - b.left + 1 <= xh)
            marks.push_back(b);
    const double slant = line_slant(img);
    int curls = 0;
    std::vector<std::pair<RnnChar*, int>> wedges;
    bool untoldDoubles = false;
    for (RnnWord& w : reading.words)
        for (RnnChar& c : w.chars) {
            const int single = curly_single_at(c.text), twice = curly_double_at(c.text);
            if (single < 0 && twice < 0)
                continue;
            const InkBlot* mark = quote_mark(marks, c, xh);
            if (single >= 0) {
                const MarkInk v = mark ? mark_ink(img, *mark, slant) : MarkInk::untold;
                if (v == MarkInk::wedge)
                    wedges.push_back({ &c, single });
                curls += v == MarkInk::curl;
                continue;
            }
            const InkBlot* twin = mark ? twin_tick(marks, *mark) : nullptr;
            const MarkInk a = mark && twin ? mark_ink(img, *mark, slant) : MarkInk::untold;
            const MarkInk b = mark && twin ? mark_ink(img, *twin, slant) : MarkInk::untold;
            untoldDoubles = untoldDoubles || a != MarkInk::wedge || b != MarkInk::wedge;
            curls += (a == MarkInk::curl) + (b == MarkInk::curl);
        }
    // A printer sets a line's quotes alike: a curl by its ink, or a curly double quote whose ticks
    // do not both show a wedge, keeps every one as read.
    if (curls > 0 || untoldDoubles)
        return 0;
    int changed = 0;
    for (const auto& [c, at] : wedges)
        c->text[size_t(at)] = u'\'', ++changed;
    return changed;
}

} // namespace rereading
