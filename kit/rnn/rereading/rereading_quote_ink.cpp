// Curly single quotes whose ink is a straight quote's wedge.
//
// The reader takes a straight quote for a curly one in many upright faces (a book face's tapered
// wedge, a bold sans's bar), and the width tests of the other quote rules call such a wedge a curl's
// head over its tail. What parts them is the path of the mark's middle down its rows: a wedge's runs
// straight (upright, or along the line's slant), a curl's bends where its head turns into the tail
// and leans off the upright. The grey copy shows that path to a fraction of a pixel.
#include "rereading.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace rereading
{

namespace
{

constexpr char16_t LEFT_QUOTE = u'\u2018', RIGHT_QUOTE = u'\u2019';
// Under this many rows of small letters a mark is too small to measure.
constexpr int MIN_X_HEIGHT = 8;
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

} // namespace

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
    std::nth_element(around.begin(), around.begin() + ptrdiff_t(around.size() / 2), around.end());
    const double paper = around[around.size() / 2];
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

namespace
{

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
