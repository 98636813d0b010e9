// Dashes, hyphens and underscores: a bar's length tells a dash from a hyphen, the ink between two
// words an underscore from a space.
#include "rules/dashes.h"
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
#include <string_view>
#include <utility>
#include <vector>

namespace rereading
{

namespace
{

// A hyphen is under a small letter's height long, an en dash about one (half an em); a dash
// (U+2014, an em) is about two: a bar half again the small letters' height long or longer is one.
constexpr int DASH_LENGTH_PER_X_HEIGHT_NUM = 3, DASH_LENGTH_PER_X_HEIGHT_DEN = 2;

// A hyphen's bar is more than half again as long as thick in every face; a dot, a quarter wider
// than tall at most, that ends a word is its period set raised (OCR-A, the early roman types).
constexpr int DOT_WIDTH_PER_HEIGHT_NUM = 5, DOT_WIDTH_PER_HEIGHT_DEN = 4, MIN_DOT_ROWS = 3;

// A bold face's dot is up to half the small letters' height tall.
constexpr int DOT_IN_X_HEIGHT = 2;

constexpr char16_t EM_DASH = u'\u2014';

// The bar under a character's box: the ink in the small letters' rows that the box's columns
// cross, thin and standing alone within the box and two letters' room beside it, the longest.
// None (right < left) when no such ink is there (a hyphen run into its letters).
Blot bar_under(const LineImage& img, const RnnBox& box, const Core& core, std::vector<uint8_t>& seen,
    int thicknessInXHeight = BAR_THICKNESS_IN_X_HEIGHT)
{
    const int xh = core.height();
    const Blot window { std::max(0, box.left - 2 * xh), std::min(img.width - 1, box.right + 2 * xh), core.top,
        core.baseline, 0 };
    clear_seen(seen, img, window, box.left, box.right, core.top, core.baseline);
    Blot best;
    for (int y = core.top; y <= core.baseline; ++y)
        for (int x = std::max(0, box.left); x <= std::min(img.width - 1, box.right); ++x) {
            if (!ink(img, x, y) || seen[size_t(y) * size_t(img.width) + size_t(x)])
                continue;
            const Blot b = blot_at(img, x, y, window, seen);
            const bool thin = thicknessInXHeight * b.height() <= xh && b.top > core.top && b.bottom < core.baseline;
            const bool alone = b.left > window.left && b.right < window.right;
            if (thin && alone && b.width() > best.width())
                best = b;
        }
    return best;
}

bool is_dash(const std::u16string& t) { return t == u"-" || t == u"\u2013" || t == u"\u2014"; }

// The bars in the middle of the small letters' rows, thin and standing alone, whose length `keep`
// takes (given the bar and the small letters' height).
template <typename Keep> std::vector<Blot> middle_bars(const LineImage& img, const Core& core, Keep keep)
{
    const int xh = core.height();
    const Blot window { 0, img.width - 1, core.top, core.baseline, 0 };
    std::vector<uint8_t> seen(size_t(img.width) * size_t(img.height), 0);
    std::vector<Blot> bars;
    for (int y = core.top + xh / 4; y <= core.baseline - xh / 4; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (!ink(img, x, y) || seen[size_t(y) * size_t(img.width) + size_t(x)])
                continue;
            const Blot b = blot_at(img, x, y, window, seen);
            if (BAR_THICKNESS_IN_X_HEIGHT * b.height() <= xh && b.top > core.top && b.bottom < core.baseline
                && keep(b, xh))
                bars.push_back(b);
        }
    return bars;
}

// The middle bars as long as a dash.
std::vector<Blot> dash_bars(const LineImage& img, const Core& core)
{
    return middle_bars(img, core, [](const Blot& b, int xh) {
        return DASH_LENGTH_PER_X_HEIGHT_DEN * b.width() >= DASH_LENGTH_PER_X_HEIGHT_NUM * xh;
    });
}

// The middle bars as long as a hyphen (a quarter of the small letters' height at least and twice
// as long as thick) and shorter than a dash.
std::vector<Blot> hyphen_bars(const LineImage& img, const Core& core)
{
    return middle_bars(img, core, [](const Blot& b, int xh) {
        return b.width() >= 2 * b.height() && 4 * b.width() >= xh
            && DASH_LENGTH_PER_X_HEIGHT_DEN * b.width() < DASH_LENGTH_PER_X_HEIGHT_NUM * xh;
    });
}


// The mean column of the blot's ink in the rows y0..y1.
double mean_column(const LineImage& image, const Blot& b, int y0, int y1)
{
    long sum = 0, n = 0;
    for (int y = std::max(b.top, y0); y <= std::min(b.bottom, y1); ++y)
        for (int x = b.left; x <= b.right; ++x)
            if (ink(image, x, y))
                sum += x, ++n;
    return n > 0 ? double(sum) / double(n) : 0.0;
}

// The least count of paper columns in any of the blot's rows between its ink and the ink left of
// it (the other ink all left of the blot's columns).
int least_gap_before(const LineImage& image, const Blot& b)
{
    int least = b.right + 1;
    for (int y = b.top; y <= b.bottom; ++y) {
        int x = b.left;
        while (x <= b.right && !ink(image, x, y))
            ++x;
        if (x > b.right)
            continue;
        int o = b.left - 1;
        while (o >= 0 && !ink(image, o, y))
            --o;
        least = std::min(least, x - o - 1);
    }
    return least;
}

// A hyphen's stroke as a face draws it: a quarter of the small letters' height long to under a
// dash's length, off the base line (a slash and a bracket reach it); a flat bar in the middle of
// their rows, or one rising to the right within them (a chevron's ends stand one over the
// other) set apart from the letter before it, as a broken hairline of a y or a v is not.
bool is_hyphen_stroke(const LineImage& image, const Blot& b, const Core& core)
{
    constexpr int GAP_IN_X_HEIGHT = 6;
    const int xh = core.height();
    if (b.bottom > core.baseline - xh / 8 || 4 * b.width() < xh
        || DASH_LENGTH_PER_X_HEIGHT_DEN * b.width() >= DASH_LENGTH_PER_X_HEIGHT_NUM * xh)
        return false;
    if (BAR_THICKNESS_IN_X_HEIGHT * b.height() <= xh && b.width() >= 2 * b.height())
        return b.top > core.top;
    const int quarter = std::max(1, b.height() / 4);
    return b.top >= core.top - xh / 4
        && mean_column(image, b, b.top, b.top + quarter - 1)
        > mean_column(image, b, b.bottom - quarter + 1, b.bottom) + b.width() / 4.0
        && GAP_IN_X_HEIGHT * least_gap_before(image, b) >= xh;
}

// The grey of a line image, and the tones its ink is told by.
struct Greys {
    const LineImage& img;
    int paper = 255, ink = 0;
    int at(int x, int y) const
    {
        x = std::clamp(x, 0, img.width - 1), y = std::clamp(y, 0, img.height - 1);
        return img.grey[size_t(y) * size_t(img.width) + size_t(x)];
    }
    // The mean of the pixel and its eight neighbours: a lone speck of a worn copy is no ink.
    int smoothed(int x, int y) const
    {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                sum += at(x + dx, y + dy);
        return sum / 9;
    }
    // The mean of the pixel and its neighbours on its row: a thin bar blurs into the rows beside.
    int along(int x, int y) const { return (at(x - 1, y) + at(x, y) + at(x + 1, y)) / 3; }
};

struct Rows {
    int top = 0, baseline = -1;
    int height() const { return baseline - top + 1; }
};

// The paper is the picture's commonest grey (its median; about a gap, the grey three quarters of
// its pixels are as dark as at most), the ink the grey of its darkest twentieth: letters cover
// more of a line's picture than that.
constexpr int INK_PERCENTILE = 5, PAPER_PERCENTILE = 75;

// Too little contrast between them to tell a faint bar from the paper's grain.
constexpr int MIN_CONTRAST = 40;

// A pixel is ink where it stands from the paper by a third of the contrast; a bar's, thin and
// blurred into the paper, by a quarter.
constexpr int INK_SHARE_DEN = 3, BAR_SHARE_DEN = 4;

constexpr int MIN_X_HEIGHT_PIXELS = 6;

// A bar's darkest row stands from the paper by two fifths of the contrast at least.
constexpr int BAR_DEPTH_NUM = 2, BAR_DEPTH_DEN = 5;

// A bar shorter than this many pixels is too few to tell from a speck's or a blur's run.
constexpr int MIN_BAR_PIXELS = 8;

std::optional<Greys> measured_greys(const LineImage& img)
{
    if (img.width < 3 || img.height < 3 || img.grey.size() != size_t(img.width) * size_t(img.height))
        return std::nullopt;
    Greys g { img };
    std::vector<uint8_t> sorted(img.grey);
    const auto nth = [&](size_t k) {
        std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(k), sorted.end());
        return int(sorted[k]);
    };
    g.paper = nth(sorted.size() / 2);
    g.ink = nth(sorted.size() * INK_PERCENTILE / 100);
    if (g.paper - g.ink < MIN_CONTRAST)
        return std::nullopt;
    return g;
}

// The small letters' rows of the columns x0..x1: the rows holding a third of the inkiest row's ink.
Rows core_rows_of(const Greys& g, int x0, int x1)
{
    const int threshold = g.paper - (g.paper - g.ink) / INK_SHARE_DEN;
    std::vector<int> counts(size_t(g.img.height), 0);
    x0 = std::max(0, x0), x1 = std::min(g.img.width - 1, x1);
    for (int y = 0; y < g.img.height; ++y)
        for (int x = x0; x <= x1; ++x)
            counts[size_t(y)] += g.smoothed(x, y) <= threshold;
    const int inkiest = int(std::max_element(counts.begin(), counts.end()) - counts.begin());
    Rows r;
    const int most = counts[size_t(inkiest)];
    if (most == 0)
        return r;
    r.top = r.baseline = inkiest;
    while (r.top > 0 && 3 * counts[size_t(r.top - 1)] >= most)
        --r.top;
    while (r.baseline + 1 < g.img.height && 3 * counts[size_t(r.baseline + 1)] >= most)
        ++r.baseline;
    return r;
}

bool word_char(char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); }

int middle(const RnnBox& b) { return (b.left + b.right) / 2; }

// A character's letter `k` of its box: where the reader put several letters on one character (a
// lexicon's step holds a word's last letters), each takes its share of the box.
RnnBox letter_box(const RnnChar& c, size_t k)
{
    const size_t n = std::max<size_t>(c.text.size(), 1);
    const int width = c.box.right - c.box.left + 1;
    RnnBox b = c.box;
    b.left = c.box.left + int(long(width) * long(k) / long(n));
    b.right = c.box.left + int(long(width) * long(k + 1) / long(n)) - 1;
    return b;
}

// A bar found: its columns and rows (inclusive).
struct Bar {
    int left = 0, right = -1, top = 0, bottom = -1;
};

// The tones of the ink about the columns x0..x1 of the line's rows: a camera's paper darkens
// towards a picture's edge, a worn copy's ink pales along its line.
Greys local_greys(const Greys& whole, const Rows& line, int x0, int x1)
{
    const LineImage& img = whole.img;
    const int xh = line.height();
    std::vector<uint8_t> v;
    for (int y = std::max(0, line.top - xh); y <= std::min(img.height - 1, line.baseline + xh); ++y)
        for (int x = std::max(0, x0); x <= std::min(img.width - 1, x1); ++x)
            v.push_back(uint8_t(whole.at(x, y)));
    Greys g = whole;
    if (v.size() < 100)
        return g;
    const auto nth = [&](size_t k) {
        std::nth_element(v.begin(), v.begin() + ptrdiff_t(k), v.end());
        return int(v[k]);
    };
    g.paper = nth(v.size() * PAPER_PERCENTILE / 100);
    g.ink = nth(v.size() * INK_PERCENTILE / 100);
    return g;
}

// The gap between the columns `from` and `to`: the longest run of columns with nothing in the
// small letters' rows (ink darker than `inkAt` from their top to `freeTo`); (-1, -2) for none.
std::pair<int, int> open_gap(const Greys& g, const Rows& core, int from, int to, int freeTo, int inkAt)
{
    std::vector<char> open(size_t(to - from + 1), 0);
    for (int x = from; x <= to; ++x) {
        bool any = false;
        for (int y = std::max(0, core.top); y <= freeTo && !any; ++y)
            any = g.smoothed(x, y) <= inkAt;
        open[size_t(x - from)] = !any;
    }
    int gapFrom = -1, gapTo = -2;
    for (int x = from, start = -1; x <= to + 1; ++x) {
        if (x <= to && open[size_t(x - from)]) {
            start = start < 0 ? x : start;
            if (x - start > gapTo - gapFrom)
                gapFrom = start, gapTo = x;
        } else
            start = -1;
    }
    return { gapFrom, gapTo };
}

// The bar over the gap `gapFrom`..`gapTo` on the rows under `freeTo` down to `lowest`: the row
// whose run of dark pixels (darker than `barAt`) crosses most of the gap, the longer on a tie,
// with the rows over and under it that hold dark on the whole; none where no row holds dark.
std::optional<Bar> darkest_bar_over(
    const Greys& g, const Rows& core, int gapFrom, int gapTo, int freeTo, int lowest, int barAt)
{
    const LineImage& img = g.img;
    const auto dark = [&](int x, int y) { return g.along(x, y) <= barAt; };
    std::optional<Bar> best;
    int bestAcross = -1;
    for (int y = std::max(0, freeTo + 1); y <= lowest; ++y) {
        // The run of dark pixels on this row over the gap, a pixel's break bridged; under the
        // baseline it runs on under the letters beside (an oblique face's).
        int l = -1, r = -2;
        for (int x = gapFrom, start = -1, lastDark = -10; x <= gapTo; ++x)
            if (dark(x, y)) {
                start = start < 0 || x - lastDark > 2 ? x : start;
                lastDark = x;
                if (x - start > r - l)
                    l = start, r = x;
            }
        if (l < 0)
            continue;
        const int sl = l, sr = r; // its columns within the gap
        const bool under = y > core.baseline;
        const int lo = under ? 0 : gapFrom, hi = under ? img.width - 1 : gapTo;
        while (l - 1 >= lo && (dark(l - 1, y) || (l - 2 >= lo && dark(l - 2, y))))
            l -= dark(l - 1, y) ? 1 : 2;
        while (r + 1 <= hi && (dark(r + 1, y) || (r + 2 <= hi && dark(r + 2, y))))
            r += dark(r + 1, y) ? 1 : 2;
        if (best && (sr - sl < bestAcross || (sr - sl == bestAcross && r - l <= best->right - best->left)))
            continue;
        bestAcross = sr - sl;
        // Its rows: those over and under it its columns within the gap hold dark on the whole.
        const auto dark_row = [&](int yy) {
            long sum = 0;
            for (int x = sl; x <= sr; ++x)
                sum += g.at(x, yy);
            return sum <= long(barAt) * long(sr - sl + 1);
        };
        Bar b { l, r, y, y };
        while (b.top - 1 > freeTo && dark_row(b.top - 1))
            --b.top;
        while (b.bottom + 1 < img.height && dark_row(b.bottom + 1))
            ++b.bottom;
        best = b;
    }
    return best;
}

// Where a bar stands to the words beside it: joining two, or opening the line's first word.
enum class Side { joins, opens };

// The bar in the gap between the columns `from` and `to` (the middles of the letters beside it;
// `left` none at the line's start): dark ink from a quarter of the small letters' height over the
// baseline to half their height under it, with nothing over it where it crosses the gap (the
// longest run of columns without ink in the small letters' rows), flat (a third of their height
// thick at most, thrice as long as thick), half their height long at least, most of the gap long
// (or, opening a word, reaching to its first letter), standing alone on its rows, no letter's
// stroke rising from it, and within the letters beside the gap.

std::optional<Bar> bar_between(const Greys& whole, const Rows& line, int from, int to, const RnnBox* left,
                               const RnnBox& right, Side side, int pictureTop, int pictureBottom)
{
    const LineImage& img = whole.img;
    from = std::max(0, from), to = std::min(img.width - 1, to);
    if (to - from < 2)
        return std::nullopt;
    const int lxh = line.height();
    const Greys g = local_greys(whole, line, from - 2 * lxh, to + 2 * lxh);
    if (g.paper - g.ink < MIN_CONTRAST)
        return std::nullopt;
    // The rows beside the gap: a camera's line drifts along the picture.
    Rows core = core_rows_of(g, from - 3 * lxh, to + 3 * lxh);
    if (core.baseline < 0 || 2 * core.height() < lxh || core.height() > 2 * lxh)
        core = line;
    const int xh = core.height();
    const int inkAt = g.paper - (g.paper - g.ink) / INK_SHARE_DEN;
    const int barAt = g.paper - (g.paper - g.ink) / BAR_SHARE_DEN;
    const int freeTo = core.baseline - xh / 4 - 1;
    const int lowest = std::min(img.height - 2, core.baseline + xh / 2);
    const auto dark = [&](int x, int y) { return g.along(x, y) <= barAt; };
    const auto [gapFrom, gapTo] = open_gap(g, core, from, to, freeTo, inkAt);
    if (gapFrom < 0 || gapTo - gapFrom + 1 < std::max(3, xh / 4))
        return std::nullopt;
    const std::optional<Bar> best = darkest_bar_over(g, core, gapFrom, gapTo, freeTo, lowest, barAt);
    if (!best)
        return std::nullopt;
    const Bar b = *best;
    const int thick = b.bottom - b.top + 1, longest = b.right - b.left + 1;
    const int across = std::min(b.right, gapTo) - std::max(b.left, gapFrom) + 1;
    if (b.top <= freeTo || b.bottom >= std::min(img.height - 1, pictureBottom) || b.top <= pictureTop
        || 3 * thick > std::max(3, xh) || longest < 3 * thick
        || 2 * longest < xh || longest < MIN_BAR_PIXELS)
        return std::nullopt;
    // Joining, it spans two thirds of the gap; opening a word, it reaches to its first letter.
    if (side == Side::joins ? 3 * across < 2 * (gapTo - gapFrom + 1) : b.right + xh / 2 < gapTo)
        return std::nullopt;
    // It stands from the paper by two fifths of the ink's contrast on its darkest row at least: a
    // camera's shading along the picture's foot is fainter.
    int ym = b.top; // its darkest row
    {
        const int sl = std::max(b.left, gapFrom), sr = std::min(b.right, gapTo);
        long darkest = LONG_MAX;
        for (int y = b.top; y <= b.bottom; ++y) {
            long sum = 0;
            for (int x = sl; x <= sr; ++x)
                sum += g.at(x, y);
            if (sum < darkest)
                darkest = sum, ym = y;
        }
        if (BAR_DEPTH_DEN * (long(g.paper) * (sr - sl + 1) - darkest)
            < BAR_DEPTH_NUM * long(g.paper - g.ink) * (sr - sl + 1))
            return std::nullopt;
    }
    // Beside it on its rows, no piece of ink a quarter of the small letters' height long but a
    // letter's stroke come down from the line: the tips of the next line's letters cut at the
    // picture's foot stand in a row under the letters, apart (a speck of grain is shorter).
    const auto comes_down = [&](int x, int y) {
        int yy = y - 1;
        while (yy > core.baseline && (dark(x, yy) || dark(x - 1, yy) || dark(x + 1, yy)))
            --yy;
        return yy <= core.baseline;
    };
    const int piece = std::max(3, xh / 4);
    for (int y = b.top; y <= b.bottom; ++y)
        for (const auto& [x0, x1] : { std::pair { b.left - xh / 2, b.left - 2 }, std::pair { b.right + 2, b.right + xh / 2 } }) {
            // The runs of dark pixels on the row beside it, a pixel's break bridged, each followed
            // to its end.
            for (int x = std::max(0, x0); x <= std::min(img.width - 1, x1); ++x) {
                if (!dark(x, y))
                    continue;
                int e = x;
                bool down = comes_down(x, y);
                while (e + 1 < img.width && (dark(e + 1, y) || (e + 2 < img.width && dark(e + 2, y)))) {
                    e += dark(e + 1, y) ? 1 : 2;
                    down = down || comes_down(e, y);
                }
                if (e - x + 1 >= piece && !down)
                    return std::nullopt;
                x = e + 1;
            }
        }
    // Where the reader put the letters beside it: a bar under the next word's first letter is
    // one of its strokes, or a mark of its own the reader read.
    const int mid = (b.left + b.right) / 2;
    if (left && (mid < left->right - xh / 2 || mid > right.left + xh / 2))
        return std::nullopt;
    // Nothing over it where it crosses the gap, down to its top: a letter's foot (a serif, an
    // italic stem's turn) has its stroke rising from it.
    for (int y = freeTo + 1; y + 1 < b.top; ++y) // the row over it holds its own blur
        for (int x = std::max(b.left, gapFrom); x <= std::min(b.right, gapTo); ++x)
            if (g.smoothed(x, y) <= inkAt)
                return std::nullopt;
    // A stroke rising from it under the baseline: a descender's foot.
    for (int y = core.baseline + 2; y + 1 < b.top; ++y)
        for (int x = b.left; x <= b.right; ++x)
            if (g.smoothed(x, y) <= inkAt)
                return std::nullopt;
    // Its ink on its darkest row followed as far as it runs, pixel by pixel: within the two letters
    // beside the gap (an underline, a camera's shadow or a worn page's streak runs on under the
    // words), and no letter's stroke rising from either end: on the baseline an L's or a serif's
    // foot, under it a descender's hook (an italic f's). Just under the baseline the letters'
    // feet blur into a bar of their line's, and are let be.
    const auto raw = [&](int x, int y) { return x >= 0 && x < img.width && g.at(x, y) <= barAt; };
    int endLeft = (b.left + b.right) / 2, endRight = endLeft;
    while (raw(endLeft - 1, ym) || raw(endLeft - 2, ym))
        endLeft -= raw(endLeft - 1, ym) ? 1 : 2;
    while (raw(endRight + 1, ym) || raw(endRight + 2, ym))
        endRight += raw(endRight + 1, ym) ? 1 : 2;
    const auto rises = [&](int x) {
        int y = ym - 1;
        while (y > freeTo && (raw(x - 1, y) || raw(x, y) || raw(x + 1, y)))
            --y;
        return y <= freeTo;
    };
    if ((left && endLeft <= left->left) || endRight >= right.right || ((ym <= core.baseline || ym >= core.baseline + xh / 6) && (rises(endLeft) || rises(endRight))))
        return std::nullopt;
    return b;
}

RnnChar underscore(const Bar& b, double proba)
{
    RnnChar c;
    c.text = u"_";
    c.box = { b.left, b.right, b.top, b.bottom };
    c.proba = proba;
    return c;
}

} // namespace

int settle_dashes(RnnReading& reading, const LineImage& image)
{
    return settle_marks(reading, image, u"-", std::u16string(1, EM_DASH),
        [&](const RnnBox& box, const Core& core, std::vector<uint8_t>& seen) {
            const Blot bar = bar_under(image, box, core, seen);
            return bar.right >= bar.left
                && DASH_LENGTH_PER_X_HEIGHT_DEN * bar.width() >= DASH_LENGTH_PER_X_HEIGHT_NUM * core.height();
        });
}

int settle_dotted_hyphens(RnnReading& reading, const LineImage& image)
{
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    std::vector<uint8_t> seen; // sized by the first search
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const size_t n = w.chars.size();
        if (n < 2 || w.chars[n - 1].text != u"-" || w.chars[n - 2].text.empty()
            || !is_letter(w.chars[n - 2].text.back()))
            continue;
        const Blot dot = bar_under(image, w.chars[n - 1].box, core, seen, DOT_IN_X_HEIGHT);
        if (dot.right >= dot.left && dot.height() >= MIN_DOT_ROWS
            && PERIOD_SIZE_IN_X_HEIGHT_MIN * dot.width() >= core.height()
            && DOT_WIDTH_PER_HEIGHT_DEN * dot.width() <= DOT_WIDTH_PER_HEIGHT_NUM * dot.height()) {
            w.chars[n - 1].text = u".";
            ++changed;
        }
    }
    return changed;
}


int put_back_dashes(RnnReading& reading, const LineImage& image)
{
    if (reading.words.empty())
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    int added = 0;
    for (const Blot& bar : dash_bars(image, core)) {
        // Passed over: no character of the reading was read from the bar (a dash, or any character
        // whose box lies on the bar's columns alone). A box the reader gave a neighbour letter may
        // run over the bar: it is cut back to the bar's edge.
        const int slack = core.height() / 4;
        bool read = false;
        for (const RnnWord& w : reading.words)
            for (const RnnChar& c : w.chars)
                read = read || (is_dash(c.text) && c.box.right >= bar.left && c.box.left <= bar.right)
                    || (c.box.left >= bar.left - slack && c.box.right <= bar.right + slack);
        if (read)
            continue;
        // Into its word before the first character right of it; between words, at the end of the
        // word before (a dash follows the word it breaks off), else at the start of the first.
        const int middle = (bar.left + bar.right) / 2;
        size_t word = reading.words.size(), at = 0;
        for (size_t k = 0; k < reading.words.size() && word == reading.words.size(); ++k)
            for (size_t i = 0; i < reading.words[k].chars.size(); ++i) {
                const RnnBox& b = reading.words[k].chars[i].box;
                if ((b.left + b.right) / 2 > middle) {
                    word = k, at = i;
                    break;
                }
            }
        if (word == reading.words.size())
            word = reading.words.size() - 1, at = reading.words[word].chars.size();
        else if (at == 0 && word > 0)
            --word, at = reading.words[word].chars.size();
        for (RnnWord& w : reading.words)
            for (RnnChar& c : w.chars) {
                const int m = (c.box.left + c.box.right) / 2;
                if (m < middle && c.box.right >= bar.left)
                    c.box.right = bar.left - 1;
                else if (m >= middle && c.box.left <= bar.right)
                    c.box.left = bar.right + 1;
            }
        RnnWord& w = reading.words[word];
        put_mark(w, at, std::u16string(1, EM_DASH), bar, reading.min_proba);
        ++added;
    }
    return added;
}

int put_back_line_end_hyphen(RnnReading& reading, const LineImage& image)
{
    // Specks of a copy's grain: fewer pixels than a stroke's.
    constexpr int SPECK_PIXELS = 4;
    if (reading.words.empty() || reading.words.back().chars.empty())
        return 0;
    RnnWord& last = reading.words.back();
    const RnnChar& end = last.chars.back();
    if (end.text.size() != 1 || !is_letter(end.text[0]))
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    // The line's last blot, all other ink left of its columns and the nearest within a small
    // letters' height: a stroke set apart after the last letter (whose box the reader often
    // widens over it), not a piece of it.
    Blot bar;
    int before = -1;
    for (const InkBlot& b : ink_blots(image, 0, image.height - 1, 0, image.height - 1)) {
        if (b.pixels < SPECK_PIXELS)
            continue;
        if (bar.right < bar.left || b.right > bar.right) {
            if (bar.right >= bar.left)
                before = std::max(before, bar.right);
            bar = { b.left, b.right, b.top, b.bottom, b.pixels };
        } else
            before = std::max(before, b.right);
    }
    if (bar.right < bar.left || before < 0 || before >= bar.left || bar.left - before > core.height()
        || (end.box.left + end.box.right) / 2 >= bar.left || !is_hyphen_stroke(image, bar, core))
        return 0;
    last.chars.back().box.right = std::min(last.chars.back().box.right, bar.left - 1);
    put_mark(last, last.chars.size(), u"-", bar, reading.min_proba);
    spell_from_words(reading);
    return 1;
}

int settle_short_en_dashes(RnnReading& reading, const LineImage& image)
{
    // An en dash is half an em long, about the small letters' height or more in every face; a
    // hyphen's bar is well under it.
    constexpr int HYPHEN_NUM = 4, HYPHEN_DEN = 5;
    // The bars are measured only where there is an en dash to settle: most lines have none.
    if (!reads_any(reading, [](const std::u16string& t) { return t == u"\u2013"; }))
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    const int xh = core.height();
    const std::vector<Blot> bars = hyphen_bars(image, core);
    int changed = 0;
    for (RnnWord& w : reading.words)
        for (RnnChar& c : w.chars) {
            if (c.text != u"\u2013")
                continue;
            const Blot* on = nullptr;
            int count = 0;
            for (const Blot& b : bars)
                if (b.right >= c.box.left && b.left <= c.box.right)
                    on = &b, ++count;
            if (count == 1 && HYPHEN_DEN * on->width() < HYPHEN_NUM * xh)
                c.text = u"-", ++changed;
        }
    return changed;
}




int drop_dashes_read_from_plus_bars(RnnReading& reading, const LineImage& image)
{
    // Found at the first dash met beside a plus: most lines hold none.
    std::optional<std::vector<Blot>> blots;
    // Whether the blots under the columns (their edges aside, where a neighbour's ink may reach
    // in) are one alone, as tall as half its width at least (a dash's bar is flat), reaching on
    // to `beyond`'s columns: a plus, leaving a dash no ink of its own.
    const auto one_plus_under = [&](const RnnBox& box, const RnnBox& beyond) {
        if (box.right - box.left < 2)
            return false;
        if (!blots)
            blots = blots_of(image);
        const Blot* under = nullptr;
        int count = 0;
        for (const Blot& o : *blots)
            if (o.right > box.left && o.left < box.right)
                ++count, under = &o;
        return count == 1 && 2 * under->height() >= under->width() && under->right >= beyond.left
            && under->left <= beyond.right;
    };
    const auto dash_and_plus = [](char16_t a, char16_t b) {
        const auto dash = [](char16_t c) { return c == u'-' || c == u'\u2013' || c == u'\u2014'; };
        return (dash(a) && b == u'+') || (a == u'+' && dash(b));
    };
    int dropped = 0;
    for (RnnWord& w : reading.words)
        for (size_t k = 0; k < w.chars.size(); ++k) {
            RnnChar& c = w.chars[k];
            // A dash and a plus in one of the reader's steps ("—+"), its box the plus's.
            if (c.text.size() == 2 && dash_and_plus(c.text[0], c.text[1]) && one_plus_under(c.box, c.box)) {
                c.text = u"+";
                ++dropped;
                continue;
            }
            if (k + 1 >= w.chars.size() || c.text.size() != 1 || w.chars[k + 1].text.size() != 1
                || !dash_and_plus(c.text[0], w.chars[k + 1].text[0]))
                continue;
            const size_t dash = c.text[0] == u'+' ? k + 1 : k, plus = dash == k ? k + 1 : k;
            if (!one_plus_under(w.chars[dash].box, w.chars[plus].box))
                continue;
            w.chars.erase(w.chars.begin() + ptrdiff_t(dash));
            ++dropped;
        }
    return dropped;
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


int put_back_faint_underscores(RnnReading& reading, const LineImage& image, int pictureTop, int pictureBottom)
{
    const std::optional<Greys> greys = measured_greys(image);
    if (!greys || reading.words.empty())
        return 0;
    const Greys& g = *greys;
    const Rows line = core_rows_of(g, 0, image.width - 1);
    if (line.baseline < 0 || line.height() < MIN_X_HEIGHT_PIXELS)
        return 0;
    int put = 0;
    // Between two words, the first ending in a letter or figure (or a period after one, the bar
    // read as it), the next beginning with one.
    for (size_t k = 0; k + 1 < reading.words.size();) {
        RnnWord& w = reading.words[k];
        RnnWord& next = reading.words[k + 1];
        const std::u16string wt = w.text(), nt = next.text();
        // The word's last character holding text, and the letter before the gap (before the
        // period, where one was read there).
        size_t ci = w.chars.size();
        while (ci > 0 && w.chars[ci - 1].text.empty())
            --ci;
        const bool period = ci > 0 && wt.size() >= 2 && wt.back() == u'.' && word_char(wt[wt.size() - 2]);
        if (ci == 0 || nt.empty() || next.chars.empty() || next.chars.front().text.empty()
            || !(word_char(wt.back()) || period) || !word_char(nt.front())) {
            ++k;
            continue;
        }
        --ci;
        size_t li = ci, lk = w.chars[ci].text.size() - 1;
        if (period && lk == 0) {
            while (li > 0 && w.chars[li - 1].text.empty())
                --li;
            if (li == 0) {
                ++k;
                continue;
            }
            lk = w.chars[--li].text.size() - 1;
        } else if (period)
            --lk;
        const RnnBox last = letter_box(w.chars[li], lk);
        const RnnBox first = letter_box(next.chars.front(), 0);
        const std::optional<Bar> bar = bar_between(g, line, middle(last), middle(first), &last, first, Side::joins, pictureTop,
                                                       pictureBottom);
        if (!bar) {
            ++k;
            continue;
        }
        if (period) {
            w.chars[ci].text.pop_back();
            if (w.chars[ci].text.empty())
                w.chars.erase(w.chars.begin() + ptrdiff_t(ci));
        }
        w.chars.push_back(underscore(*bar, reading.min_proba));
        w.in_dictionary = false;
        join_with_next_word(reading, k);
        ++put; // the joined word's end is looked at again: "NT_VMS_MHD"
    }
    // Before the line's first word, beginning with a letter or figure. Within the line, a bar
    // apart from the word before is as often a letter's stroke, and stays unread.
    RnnWord& w = reading.words.front();
    if (!w.chars.empty() && !w.chars.front().text.empty() && word_char(w.chars.front().text.front())) {
        const RnnBox first = letter_box(w.chars.front(), 0);
        if (const std::optional<Bar> bar = bar_between(g, line, 0, middle(first), nullptr, first, Side::opens, pictureTop, pictureBottom)) {
            w.chars.insert(w.chars.begin(), underscore(*bar, reading.min_proba));
            w.box.left = std::min(w.box.left, bar->left);
            w.in_dictionary = false;
            ++put;
        }
    }
    return put;
}

bool ends_in_bar_for_hyphen(const std::u16string& lastWord)
{
    constexpr char16_t EN_DASH = u'\u2013';
    return lastWord.size() >= 2 && (lastWord.back() == EN_DASH || lastWord.back() == TILDE)
        && is_letter(lastWord[lastWord.size() - 2]);
}

int hyphen_at_reading_end(RnnReading& reading)
{
    if (reading.words.empty() || !ends_in_bar_for_hyphen(reading.words.back().text()))
        return 0;
    std::u16string text = reading.words.back().text();
    text.back() = u'-';
    set_letters(reading.words.back(), text);
    spell_from_words(reading);
    return 1;
}

} // namespace rereading
