// A comma and a period differ in print by one thing, the comma's tail below the baseline; the line
// reader, scaling a line to its few rows, often loses that tail's length and reads a round period
// as a comma (on old scans a third of their periods). The ink of each mark read as a comma is
// looked at again: a round dot sitting on the baseline is a period; one it passed over (before a
// mark or a number) is put back.
// A dash and a hyphen differ by their length alone, which the reader, trained on faces with few
// long dashes, does not tell: the bar of each mark read as a hyphen is measured in the same way.
// A straight quote is an upright wedge, a curly one a comma set high (its head above, its tail
// swept down to the left) or turned (head below): the reader, trained on faces whose apostrophe
// is mostly the straight one, reads a book's curly quotes straight; the lean or the round head
// of each mark read so tells them apart.
#include "rereading.h"
#include "rereading_rules.h"

#include "dec_chars.h"
#include "dec_numbers.h"
#include "dec_post.h"
#include "text/Languages.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <numeric>
#include <optional>
#include <string_view>
#include <vector>

namespace rereading
{

namespace
{

// The build targets baseline x86-64, where a bit count is a call into the compiler's run time a
// word: a leaders page's wide enlarged lines counted row by row for their small letters' rows
// made a few hundred million of them. Where the processor has the instruction (asked once), the
// same loops are compiled to use it.
#if defined(__x86_64__)
#define MARKS_POPCNT_TARGET __attribute__((target("popcnt")))
const bool kPopcnt = [] {
    __builtin_cpu_init(); // this may run before the compiler's run time has asked
    return __builtin_cpu_supports("popcnt") != 0;
}();
#else
#define MARKS_POPCNT_TARGET
const bool kPopcnt = false;
#endif

inline __attribute__((always_inline)) int row_ink_of(const LineImage& img, int y)
{
    const uint8_t* row = img.bits.data() + size_t(y) * size_t(img.bytes_per_row);
    const int whole = img.width / 8, rest = img.width % 8;
    int n = 0, k = 0;
    for (; k + 8 <= whole; k += 8) {
        uint64_t eight;
        std::memcpy(&eight, row + k, sizeof eight);
        n += __builtin_popcountll(eight);
    }
    for (; k < whole; ++k)
        n += __builtin_popcount(row[k]);
    if (rest)
        n += __builtin_popcount(unsigned(row[whole]) & (0xFF00u >> rest) & 0xFFu);
    return n;
}

// A byte at a time, the stretch's end bytes masked.
inline __attribute__((always_inline)) int ink_between_of(const LineImage& img, int y, int x0, int x1)
{
    if (x1 < x0)
        return 0;
    const uint8_t* row = img.bits.data() + size_t(y) * size_t(img.bytes_per_row);
    const int b0 = x0 / 8, b1 = x1 / 8;
    const unsigned first = 0xFFu >> (x0 % 8), last = (0xFF00u >> (x1 % 8 + 1)) & 0xFFu;
    if (b0 == b1)
        return __builtin_popcount(unsigned(row[b0]) & first & last);
    int n = __builtin_popcount(unsigned(row[b0]) & first) + __builtin_popcount(unsigned(row[b1]) & last);
    for (int b = b0 + 1; b < b1; ++b)
        n += __builtin_popcount(row[b]);
    return n;
}

MARKS_POPCNT_TARGET int row_ink_popcnt(const LineImage& img, int y) { return row_ink_of(img, y); }
MARKS_POPCNT_TARGET int ink_between_popcnt(const LineImage& img, int y, int x0, int x1)
{
    return ink_between_of(img, y, x0, x1);
}

} // namespace

int row_ink(const LineImage& img, int y) { return kPopcnt ? row_ink_popcnt(img, y) : row_ink_of(img, y); }

int ink_between(const LineImage& img, int y, int x0, int x1)
{
    return kPopcnt ? ink_between_popcnt(img, y, x0, x1) : ink_between_of(img, y, x0, x1);
}

namespace
{

// What was last made of a few pictures on this thread, each kept under the whole picture it was
// made of and what else it was made from (`Key`): a line's rules ask again and again for the
// same picture's blots (some sixty lists a page for eleven pictures) and strokes. The picture is
// compared byte for byte, not trusted by where it lies.
template <typename Key, typename Value, size_t N> class PictureMemo
{
public:
    const Value* find(const LineImage& img, const Key& key) const
    {
        for (const Kept& k : kept_)
            if (k.made && k.width == img.width && k.height == img.height && k.bytes_per_row == img.bytes_per_row &&
                k.key == key && k.bits.size() == img.bits.size() &&
                (k.bits.empty() || std::memcmp(k.bits.data(), img.bits.data(), k.bits.size()) == 0))
                return &k.value;
        return nullptr;
    }
    void keep(const LineImage& img, const Key& key, const Value& value)
    {
        Kept& k = kept_[oldest_];
        oldest_ = (oldest_ + 1) % N;
        k.made = false;
        try {
            k.width = img.width, k.height = img.height, k.bytes_per_row = img.bytes_per_row;
            k.key = key;
            k.bits.assign(img.bits.begin(), img.bits.end());
            k.value = value;
            k.made = true;
        } catch (const std::bad_alloc&) {
            // not kept: made again when asked again
        }
    }

private:
    struct Kept {
        int width = 0, height = 0, bytes_per_row = 0;
        Key key {};
        std::vector<uint8_t> bits;
        Value value {};
        bool made = false;
    };
    std::array<Kept, N> kept_;
    size_t oldest_ = 0;
};

std::vector<InkBlot> blots_made(const LineImage& img, int top, int bottom, int from, int to);

} // namespace

std::vector<InkBlot> ink_blots(const LineImage& img, int top, int bottom, int from, int to)
{
    top = std::max(0, top), bottom = std::min(img.height - 1, bottom);
    thread_local PictureMemo<std::array<int, 4>, std::vector<InkBlot>, 4> kept;
    const std::array<int, 4> key { top, bottom, from, to };
    if (const std::vector<InkBlot>* blots = kept.find(img, key))
        return *blots;
    std::vector<InkBlot> blots = blots_made(img, top, bottom, from, to);
    kept.keep(img, key, blots);
    return blots;
}

namespace
{

std::vector<InkBlot> blots_made(const LineImage& img, int top, int bottom, int from, int to)
{
    // The rows' runs of ink, those of each row joined to the runs of the row above that touch
    // them (a column apart at most), each blot known by its first run: a run a pixel costs
    // nothing to follow, where a fill from pixel to pixel asks eight neighbours of each.
    struct Run {
        int y, x0, x1;
    };
    std::vector<Run> runs;
    std::vector<int> parent;
    const auto root = [&](int i) {
        while (parent[size_t(i)] != i)
            i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    };
    const auto join = [&](int a, int b) {
        a = root(a), b = root(b);
        if (a != b)
            parent[size_t(std::max(a, b))] = std::min(a, b); // the earlier run stays the blot's
    };
    const auto at = [](const uint8_t* row, int x) { return (row[x >> 3] & (0x80u >> (x & 7))) != 0; };
    size_t above = 0; // the runs of the row above are [above, first of this row)
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* row = img.bits.data() + size_t(y) * size_t(img.bytes_per_row);
        const size_t first = runs.size();
        for (int x = 0; x < img.width;) {
            if ((x & 7) == 0 && row[x >> 3] == 0) {
                x += 8;
                continue;
            }
            if (!at(row, x)) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < img.width) {
                if ((end & 7) == 0 && row[end >> 3] == 0xFF)
                    end += 8;
                else if (at(row, end))
                    ++end;
                else
                    break;
            }
            end = std::min(end, img.width);
            runs.push_back({ y, x, end - 1 });
            parent.push_back(int(parent.size()));
            x = end;
        }
        size_t q = above;
        for (size_t c = first; c < runs.size(); ++c) {
            while (q < first && runs[q].x1 + 1 < runs[c].x0)
                ++q;
            for (size_t k = q; k < first && runs[k].x0 <= runs[c].x1 + 1; ++k)
                join(int(k), int(c));
        }
        above = first;
    }
    std::vector<InkBlot> of(runs.size());
    std::vector<int> met(runs.size(), -1); // of a blot's first run: its first run in from..to
    for (size_t i = 0; i < runs.size(); ++i) {
        const size_t r = size_t(root(int(i)));
        const Run& run = runs[i];
        InkBlot& b = of[r];
        if (r == i)
            b = { run.x0, run.x1, run.y, run.y, 0 };
        b.left = std::min(b.left, run.x0), b.right = std::max(b.right, run.x1);
        b.bottom = std::max(b.bottom, run.y); // runs come row after row: the top is the first's
        b.pixels += run.x1 - run.x0 + 1;
        if (met[r] < 0 && run.y >= from && run.y <= to)
            met[r] = int(i);
    }
    std::vector<std::pair<int, size_t>> order;
    for (size_t r = 0; r < runs.size(); ++r)
        if (met[r] >= 0)
            order.emplace_back(met[r], r);
    std::sort(order.begin(), order.end());
    std::vector<InkBlot> blots;
    blots.reserve(order.size());
    for (const auto& [m, r] : order)
        blots.push_back(of[r]);
    return blots;
}

} // namespace

namespace
{

bool is_figure(char16_t c) { return c >= u'0' && c <= u'9'; }

// Rows holding a third of the inkiest row's ink around it are the small letters' rows; their last
// is the baseline (descenders hold far less ink).
constexpr int CORE_ROW_SHARE = 3;
// Below this many rows of small letters, a pixel is too large a share of a mark to judge it.
constexpr int MIN_X_HEIGHT = 8;
// A period's ink ends within an eighth of the small letters' height of the baseline, and is no
// more than half again as tall as wide; a mark reaching lower has a tail.
constexpr int PERIOD_DROP_IN_X_HEIGHT = 8;
constexpr int PERIOD_HEIGHT_PER_WIDTH_NUM = 3, PERIOD_HEIGHT_PER_WIDTH_DEN = 2;
// A period is a sixth to a half of the small letters' height wide (specks are smaller), and no
// flatter than two thirds as tall as wide.
constexpr int PERIOD_SIZE_IN_X_HEIGHT_MIN = 6, PERIOD_SIZE_IN_X_HEIGHT_MAX = 2;
// The periods of one line are of one size; grain on a copied page is half a period or less.
constexpr int SPECK_IN_PERIOD = 2;
// No ellipsis glyph holds four dots: four in a row or more are periods.
constexpr int MIXED_RUN_LEAST_DOTS = 4;

// A comma's head is no wider than half the small letters' height; with its tail it is half again
// as tall as wide and reaches a sixth of that height under the baseline.
constexpr int COMMA_HEAD_IN_X_HEIGHT = 2, COMMA_DROP_IN_X_HEIGHT = 6;
constexpr int COMMA_HEIGHT_PER_WIDTH_NUM = 3, COMMA_HEIGHT_PER_WIDTH_DEN = 2;
// Heavy ink widens a comma's head until it is a fifth taller than wide; its tail still reaches a
// fifth of the small letters' height under the baseline, where a period, as tall as wide, ends on it.
constexpr int HEAVY_COMMA_HEIGHT_PER_WIDTH_NUM = 6, HEAVY_COMMA_HEIGHT_PER_WIDTH_DEN = 5;
constexpr int HEAVY_COMMA_DROP_IN_X_HEIGHT = 5;
// A bold face's round comma is short: half again as tall as wide, it hangs only a fifth of its
// own height under the baseline, as the classic decision measures it.
constexpr int SHORT_COMMA_DROP_IN_HEIGHT = 5;

// A hyphen is under a small letter's height long, an en dash about one (half an em); a dash
// (U+2014, an em) is about two: a bar half again the small letters' height long or longer is one.
constexpr int DASH_LENGTH_PER_X_HEIGHT_NUM = 3, DASH_LENGTH_PER_X_HEIGHT_DEN = 2;
// A bar is no more than a third of the small letters' height thick.
constexpr int BAR_THICKNESS_IN_X_HEIGHT = 3;
// A hyphen's bar is more than half again as long as thick in every face; a dot, a quarter wider
// than tall at most, that ends a word is its period set raised (OCR-A, the early roman types).
constexpr int DOT_WIDTH_PER_HEIGHT_NUM = 5, DOT_WIDTH_PER_HEIGHT_DEN = 4, MIN_DOT_ROWS = 3;
// A bold face's dot is up to half the small letters' height tall.
constexpr int DOT_IN_X_HEIGHT = 2;
constexpr char16_t EM_DASH = u'\u2014';
// A quote leans when the middle of its top third of rows stands right of its bottom third's by
// a quarter of its width; fewer rows than this are too few to show it.
constexpr int QUOTE_LEAN_IN_WIDTH = 4;
constexpr int MIN_QUOTE_ROWS = 3;
// A curly quote's round head is half as wide as the mark is tall, its tail's end half as thin.
constexpr int QUOTE_HEAD_WIDTH_PER_HEIGHT = 2, QUOTE_TAIL_IN_HEAD = 2;
constexpr char16_t LEFT_QUOTE = u'\u2018', RIGHT_QUOTE = u'\u2019';

struct Core {
    int top = 0, baseline = -1;
    int height() const { return baseline - top + 1; }
};

bool ink(const LineImage& img, int x, int y)
{
    return ink_pixel(img, x, y);
}

// Any ink in the columns x0..x1 of the rows y0..y1 (inclusive; outside the picture is paper).
bool ink_in(const LineImage& img, int x0, int x1, int y0, int y1)
{
    for (int y = std::max(0, y0); y <= std::min(img.height - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(img.width - 1, x1); ++x)
            if (ink(img, x, y))
                return true;
    return false;
}

// The small letters' rows from the ink of each row.
Core core_of_counts(const std::vector<int>& counts)
{
    int inkiest = 0;
    for (size_t y = 0; y < counts.size(); ++y)
        if (counts[y] > counts[size_t(inkiest)])
            inkiest = int(y);
    Core c;
    if (counts.empty() || counts[size_t(inkiest)] == 0)
        return c;
    const int most = counts[size_t(inkiest)];
    c.top = c.baseline = inkiest;
    while (c.top > 0 && CORE_ROW_SHARE * counts[size_t(c.top - 1)] >= most)
        --c.top;
    while (c.baseline + 1 < int(counts.size()) && CORE_ROW_SHARE * counts[size_t(c.baseline + 1)] >= most)
        ++c.baseline;
    return c;
}

// The small letters' rows of the whole line, or of its columns x0..x1 when x0 <= x1.
Core core_rows(const LineImage& img, int x0 = 0, int x1 = -1)
{
    std::vector<int> counts(size_t(std::max(0, img.height)), 0);
    const bool whole = x1 < x0;
    x0 = std::max(0, x0), x1 = std::min(img.width - 1, x1);
    for (int y = 0; y < img.height; ++y)
        counts[size_t(y)] = whole ? row_ink(img, y) : ink_between(img, y, x0, x1);
    return core_of_counts(counts);
}

struct Blot {
    int left = 0, right = -1, top = 0, bottom = -1, pixels = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// A mark the reader passed over put into a word at `at` over its ink, as unsure as the line's
// least sure character (the reader gave it no probability of its own); the word's box takes it in.
void put_mark(RnnWord& w, size_t at, std::u16string text, const Blot& ink, double proba)
{
    RnnChar mark;
    mark.text = std::move(text);
    mark.box = { ink.left, ink.right, ink.top, ink.bottom };
    mark.proba = proba;
    w.chars.insert(w.chars.begin() + ptrdiff_t(at), mark);
    w.box.left = std::min(w.box.left, ink.left), w.box.right = std::max(w.box.right, ink.right);
}

// The ink connected to (x, y) within the window, eight ways; `seen` marks what was visited. The
// fill goes a run along a row at a time: a run reached is followed left and right while its
// pixels are open (ink of the window not yet seen), and the rows above and below it are read
// over its columns and one more each side for the open runs it touches, one pixel of each kept
// to be followed in turn (marked as it is kept). A pixel is marked once, by its run or as a kept
// pixel, and the blot holds what a pixel-by-pixel fill reaches: the same pixels, box and count.
Blot blot_at(const LineImage& img, int x, int y, const Blot& window, std::vector<uint8_t>& seen)
{
    Blot b { x, x, y, y, 0 };
    const size_t W = size_t(img.width);
    const auto open = [&](int px, int py) {
        return px >= window.left && px <= window.right && py >= window.top && py <= window.bottom && ink(img, px, py)
            && !seen[size_t(py) * W + size_t(px)];
    };
    // A line's marks are filled blot after blot: one stack serves them all (each thread its own).
    thread_local std::vector<std::pair<int, int>> todo;
    todo.assign(1, { x, y });
    seen[size_t(y) * W + size_t(x)] = 1;
    while (!todo.empty()) {
        const auto [px, py] = todo.back();
        todo.pop_back();
        int l = px, r = px;
        uint8_t* row = seen.data() + size_t(py) * W;
        while (open(l - 1, py))
            row[--l] = 1;
        while (open(r + 1, py))
            row[++r] = 1;
        b.pixels += r - l + 1;
        b.left = std::min(b.left, l), b.right = std::max(b.right, r);
        b.top = std::min(b.top, py), b.bottom = std::max(b.bottom, py);
        for (const int ny : { py - 1, py + 1 }) {
            bool inRun = false; // the pixel before is open: its run is kept already
            for (int nx = std::max(l - 1, window.left); nx <= std::min(r + 1, window.right); ++nx) {
                const bool o = open(nx, ny);
                if (o && !inRun) {
                    seen[size_t(ny) * W + size_t(nx)] = 1;
                    todo.push_back({ nx, ny });
                }
                inRun = o;
            }
        }
    }
    return b;
}

// `seen` cleared over the columns x0..x1 of the rows y0..y1, within the picture. A search for one
// character's mark starts its blots in a few columns and follows them within its window only,
// so that it marks nothing else: clearing those alone, not the whole line for every character,
// leaves it as clean as it needs (an enlarged line of leaders is a megabyte). A `seen` not yet
// of the picture's size is made so, clear.
void clear_seen(std::vector<uint8_t>& seen, const LineImage& img, int x0, int x1, int y0, int y1)
{
    // Made at the line's first search: most lines read no character the caller looks at.
    if (seen.size() != size_t(img.width) * size_t(img.height)) {
        seen.assign(size_t(img.width) * size_t(img.height), 0);
        return;
    }
    x0 = std::max(0, x0), x1 = std::min(img.width - 1, x1);
    y0 = std::max(0, y0), y1 = std::min(img.height - 1, y1);
    if (x1 < x0)
        return;
    for (int y = y0; y <= y1; ++y)
        std::fill_n(seen.begin() + ptrdiff_t(y) * img.width + x0, x1 - x0 + 1, uint8_t(0));
}

// `seen` cleared over the window and the columns box_left..box_right of the rows y0..y1 where
// the blots start.
void clear_seen(std::vector<uint8_t>& seen, const LineImage& img, const Blot& window, int box_left, int box_right,
    int y0, int y1)
{
    clear_seen(seen, img, std::min(window.left, box_left), std::max(window.right, box_right),
        std::min(window.top, y0), std::max(window.bottom, y1));
}

// The mark under a character's box: the ink wholly in the lower half of the small letters' rows
// (or under their top `share`) and below, within the box's columns and half a letter beside
// them, nearest the box's middle. None (right < left) when no such ink stands alone there (a
// mark run into a letter).
Blot mark_under(const LineImage& img, const RnnBox& box, const Core& core, std::vector<uint8_t>& seen, int share = 2)
{
    const int xh = core.height();
    const Blot window { std::max(0, box.left - xh / 2), std::min(img.width - 1, box.right + xh / 2), core.top,
        img.height - 1, 0 };
    clear_seen(seen, img, window, box.left, box.right, core.top + xh / share, window.bottom);
    const int middle = (box.left + box.right) / 2;
    Blot best;
    for (int y = core.top + xh / share; y <= window.bottom; ++y)
        for (int x = std::max(0, box.left); x <= std::min(img.width - 1, box.right); ++x) {
            if (!ink(img, x, y) || seen[size_t(y) * size_t(img.width) + size_t(x)])
                continue;
            const Blot b = blot_at(img, x, y, window, seen);
            const bool low = share * (b.top - core.top) >= xh;
            const bool alone = b.left > window.left && b.right < window.right && b.width() <= xh;
            if (!low || !alone)
                continue;
            if (best.right < best.left
                || std::abs((b.left + b.right) / 2 - middle) < std::abs((best.left + best.right) / 2 - middle))
                best = b;
        }
    return best;
}

bool has_comma_tail(const LineImage& img, const Blot& mark, const Core& core);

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
    std::nth_element(around.begin(), around.begin() + ptrdiff_t(around.size() / 2), around.end());
    const int paper = around[around.size() / 2];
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
    std::nth_element(around.begin(), around.begin() + ptrdiff_t(around.size() / 2), around.end());
    const int paper = around[around.size() / 2];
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

// A period: round, its ink ending near the baseline, and no ink under it in the rows a comma's
// tail would fill (a thin tail comes apart from its head on a bilevel scan), nor a comma's head
// narrowing to its tail.
bool is_period(const LineImage& img, const Blot& mark, const Core& core)
{
    const int xh = core.height();
    if (PERIOD_DROP_IN_X_HEIGHT * (mark.bottom - core.baseline) > xh
        || PERIOD_HEIGHT_PER_WIDTH_DEN * mark.height() > PERIOD_HEIGHT_PER_WIDTH_NUM * mark.width())
        return false;
    if (has_comma_tail(img, mark, core))
        return false;
    const int first = std::max(mark.bottom, core.baseline) + 1;
    for (int y = first; y <= std::min(img.height - 1, core.baseline + xh / 2); ++y)
        for (int x = mark.left; x <= mark.right; ++x)
            if (ink(img, x, y))
                return false;
    return true;
}

// A comma: one blot from the lower half of the small letters' rows, its head no wider than half
// their height, at least half again as tall as wide, reaching a sixth of their height under the
// baseline (a heavy one a fifth taller than wide, reaching a fifth; a short one reaching a fifth
// of its own height), where a period ends on it. A tail come apart from its head is not told from a speck
// under a period on a noisy page.
bool is_comma(const Blot& mark, const Core& core)
{
    const int xh = core.height();
    const int drop = mark.bottom - core.baseline;
    const bool shaped = COMMA_HEIGHT_PER_WIDTH_DEN * mark.height() >= COMMA_HEIGHT_PER_WIDTH_NUM * mark.width()
        || (HEAVY_COMMA_HEIGHT_PER_WIDTH_DEN * mark.height() >= HEAVY_COMMA_HEIGHT_PER_WIDTH_NUM * mark.width()
            && HEAVY_COMMA_DROP_IN_X_HEIGHT * drop >= xh);
    const bool tall = COMMA_HEIGHT_PER_WIDTH_DEN * mark.height() >= COMMA_HEIGHT_PER_WIDTH_NUM * mark.width();
    const bool hangs = (shaped && COMMA_DROP_IN_X_HEIGHT * drop >= xh)
        || (tall && drop > 0 && SHORT_COMMA_DROP_IN_HEIGHT * drop >= mark.height());
    return COMMA_HEAD_IN_X_HEIGHT * mark.width() <= xh && mark.top <= core.baseline && hangs;
}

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

// The mark above a character's box: the ink wholly in the upper half of the small letters' rows
// and above, within the box's columns and half a letter beside them, no wider than a letter,
// nearest the box's middle. None (right < left) when no such ink stands alone there.
Blot mark_above(const LineImage& img, const RnnBox& box, const Core& core, std::vector<uint8_t>& seen)
{
    const int xh = core.height();
    const int lowest = core.top + xh / 2;
    const Blot window { std::max(0, box.left - xh / 2), std::min(img.width - 1, box.right + xh / 2), 0, lowest, 0 };
    clear_seen(seen, img, window, box.left, box.right, 0, lowest - 1);
    const int middle = (box.left + box.right) / 2;
    Blot best;
    for (int y = 0; y < lowest; ++y)
        for (int x = std::max(0, box.left); x <= std::min(img.width - 1, box.right); ++x) {
            if (!ink(img, x, y) || seen[size_t(y) * size_t(img.width) + size_t(x)])
                continue;
            const Blot b = blot_at(img, x, y, window, seen);
            const bool alone = b.left > window.left && b.right < window.right && b.bottom < lowest && b.width() <= xh;
            if (!alone)
                continue;
            if (best.right < best.left
                || std::abs((b.left + b.right) / 2 - middle) < std::abs((best.left + best.right) / 2 - middle))
                best = b;
        }
    return best;
}

// The ink of one quote tick, measured row by row.
struct TickShape {
    bool measured = false;
    // Right (positive) or left of its foot's middle its top's stands, as a share of a pixel:
    // lean = lean_num / lean_den pixels.
    long lean_num = 0, lean_den = 1;
    long upper = 0, lower = 0; // ink above and below the tick's middle
    std::vector<int> widths; // ink per row, top first
};

TickShape tick_shape(const LineImage& img, const Blot& mark)
{
    TickShape t;
    const int third = mark.height() / 3;
    if (mark.height() < MIN_QUOTE_ROWS || third == 0)
        return t;
    long topSum = 0, footSum = 0;
    int topCount = 0, footCount = 0;
    t.widths.assign(size_t(mark.height()), 0);
    for (int y = mark.top; y <= mark.bottom; ++y)
        for (int x = mark.left; x <= mark.right; ++x) {
            if (!ink(img, x, y))
                continue;
            ++t.widths[size_t(y - mark.top)];
            if (y < mark.top + third)
                topSum += x, ++topCount;
            if (y > mark.bottom - third)
                footSum += x, ++footCount;
            ++(2 * (y - mark.top) < mark.height() ? t.upper : t.lower);
        }
    if (topCount == 0 || footCount == 0)
        return t;
    // lean = topSum / topCount - footSum / footCount, kept without division.
    t.lean_num = topSum * footCount - footSum * topCount;
    t.lean_den = long(topCount) * footCount;
    t.measured = true;
    return t;
}

// Leaning by a pixel and a quarter of the tick's width or more, rightwards (+1), leftwards (-1),
// or upright (0).
int lean_of(const TickShape& t, const Blot& mark)
{
    const long lean = std::abs(t.lean_num);
    if (!t.measured || lean < t.lean_den || QUOTE_LEAN_IN_WIDTH * lean < t.lean_den * mark.width())
        return 0;
    return t.lean_num > 0 ? 1 : -1;
}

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

// A tick with a head at one end narrowing to a tail at the other: the side the tail hangs from.
// One edge runs on from the head into the tail while the other draws in, twice as far and a pixel
// further at least (a wedge draws in on both sides alike). A closing mark's head is above, its
// tail on the left; an opening one's head below, its tail on the right. 0 for anything else.
char16_t head_and_tail_curl(const LineImage& img, const Blot& mark, const TickShape& t)
{
    // The tail's end holds two thirds of the head's width at most.
    constexpr int TAIL_NUM = 2, TAIL_DEN = 3, DRAW_IN = 2;
    const int h = mark.height();
    if (int(t.widths.size()) != h || h < MIN_QUOTE_ROWS + 1)
        return 0;
    const int head = int(std::max_element(t.widths.begin(), t.widths.end()) - t.widths.begin());
    const bool headAbove = 2 * head < h;
    // The head's edges, and twice the mean edges of the tail's last two rows (halves kept whole).
    const auto edges = [&](int y, int& left, int& right) {
        left = mark.right, right = mark.left;
        for (int x = mark.left; x <= mark.right; ++x)
            if (ink(img, x, mark.top + y))
                left = std::min(left, x), right = std::max(right, x);
    };
    int headLeft = 0, headRight = 0, l0 = 0, r0 = 0, l1 = 0, r1 = 0;
    edges(head, headLeft, headRight);
    const int end0 = headAbove ? h - 1 : 0, end1 = headAbove ? h - 2 : 1;
    const int w0 = t.widths[size_t(end0)], w1 = t.widths[size_t(end1)], wHead = t.widths[size_t(head)];
    // A comma-shaped tick of a sans face (a square head, a thin neck, a tail as wide as the neck's
    // ink turned aside) ends nearly as wide as its head: a row between head and tail narrower
    // than both tail rows tells it from a wedge, which narrows all the way.
    int neck = wHead;
    for (int y = std::min(head, end1) + 1; y < std::max(head, end1); ++y)
        neck = std::min(neck, t.widths[size_t(y)]);
    const bool necked = neck > 0 && neck < std::min(w0, w1) && std::max(w0, w1) < wHead;
    if ((!necked && TAIL_DEN * (w0 + w1) > 2 * TAIL_NUM * wHead) || w0 == 0 || w1 == 0)
        return 0;
    edges(end0, l0, r0), edges(end1, l1, r1);
    const int leftIn = l0 + l1 - 2 * headLeft, rightIn = 2 * headRight - r0 - r1; // twice the draw-in
    const bool tailLeft = rightIn >= DRAW_IN * leftIn && rightIn - leftIn >= 2;
    const bool tailRight = leftIn >= DRAW_IN * rightIn && leftIn - rightIn >= 2;
    if (headAbove && tailLeft)
        return RIGHT_QUOTE;
    if (!headAbove && tailRight)
        return LEFT_QUOTE;
    return 0;
}

// A small comma (a blackletter's, a book face's at ten points) is a period's size and hangs only a
// pixel or two lower; a comma by its size and place whose head above narrows to a tail on the
// left, as a closing quote's does, is one.
bool has_comma_tail(const LineImage& img, const Blot& mark, const Core& core)
{
    return is_comma(mark, core) && head_and_tail_curl(img, mark, tick_shape(img, mark)) == RIGHT_QUOTE;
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

// A mark with a dot on the baseline (or a comma's head there).
bool holds_baseline_dot(const std::u16string& t)
{
    return std::any_of(t.begin(), t.end(),
        [](char16_t c) { return std::u16string_view(u".,:;!?\u2026").find(c) != std::u16string_view::npos; });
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

// Whether the reading holds a character `is` takes.
template <typename Is> bool reads_any(const RnnReading& reading, Is is)
{
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars)
            if (is(c.text))
                return true;
    return false;
}

// The line's small-letter rows, or a core with no baseline when the picture is malformed or its
// letters are too small to measure marks against.
Core measured_core(const LineImage& image)
{
    if (image.width <= 0 || image.height <= 0 || image.bits.size() < size_t(image.bytes_per_row) * size_t(image.height))
        return Core {};
    const Core core = core_rows(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return Core {};
    return core;
}

// A skewed line's rows drift along it, and the whole line's small-letter rows spread over the
// drift: where the rows of its first and last quarters stand apart by an eighth of the line's,
// a mark is measured against the rows drawn between theirs at its place, as tall as the
// shorter of the two.
constexpr int SKEW_QUARTERS = 4, SKEW_DRIFT_IN_CORE = 8;

struct SkewedCore {
    Core line, first, last;
    int firstMiddle = 0, lastMiddle = 0;
    bool skewed = false;
};

SkewedCore skewed_core(const LineImage& image, const Core& line)
{
    SkewedCore s;
    s.line = line;
    const int quarter = image.width / SKEW_QUARTERS;
    if (quarter <= 0)
        return s;
    s.first = core_rows(image, 0, quarter - 1);
    s.last = core_rows(image, image.width - quarter, image.width - 1);
    s.firstMiddle = quarter / 2, s.lastMiddle = image.width - quarter / 2;
    s.skewed = s.first.baseline >= 0 && s.last.baseline >= 0 && s.first.height() >= MIN_X_HEIGHT
        && s.last.height() >= MIN_X_HEIGHT && s.first.height() <= line.height() && s.last.height() <= line.height()
        && SKEW_DRIFT_IN_CORE * std::abs(s.last.baseline - s.first.baseline) >= line.height();
    return s;
}

Core core_beside(const SkewedCore& s, const RnnBox& box)
{
    if (!s.skewed)
        return s.line;
    const int x = (box.left + box.right) / 2, span = s.lastMiddle - s.firstMiddle;
    const auto at = [&](int a, int b) { return a + int((long(b - a) * (x - s.firstMiddle)) / span); };
    Core c;
    c.baseline = at(s.first.baseline, s.last.baseline);
    c.top = c.baseline - std::min(s.first.height(), s.last.height()) + 1;
    return c;
}

// Each character read as `read` whose ink `is_other` judges to be another mark becomes `other`;
// the reading is spelled again when any changed. Returns the number changed. The lexicon's steps
// of the reader hold a word's last letters with the mark after them ("en."): such a mark is
// judged in the step's last columns, a small letter's height wide.
template <typename Judge>
int settle_marks(
    RnnReading& reading, const LineImage& image, const char16_t* read, const std::u16string& other, Judge is_other)
{
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    std::optional<SkewedCore> skew; // measured at the first mark met
    const std::u16string_view mark(read);
    std::vector<uint8_t> seen; // sized by the first search
    int changed = 0;
    for (RnnWord& w : reading.words)
        for (RnnChar& c : w.chars) {
            const size_t n = c.text.size();
            const bool alone = c.text == mark;
            if (!alone
                && (n <= mark.size() || std::u16string_view(c.text).substr(n - mark.size()) != mark
                    || !is_letter(c.text[n - mark.size() - 1])))
                continue;
            if (!skew)
                skew = skewed_core(image, line);
            const Core core = core_beside(*skew, c.box);
            RnnBox box = c.box;
            if (!alone)
                box.left = std::max(c.box.left, c.box.right - core.height());
            if (!is_other(box, core, seen))
                continue;
            if (alone)
                c.text = other;
            else
                c.text.replace(n - mark.size(), mark.size(), other);
            ++changed;
        }
    if (changed == 0)
        return 0;
    spell_from_words(reading);
    return changed;
}

} // namespace

SmallLetterRows small_letter_rows(const LineImage& img)
{
    const Core c = core_rows(img);
    return { c.top, c.baseline };
}

InkBlot ink_blot_at(const LineImage& img, int x, int y, const InkBlot& window, std::vector<uint8_t>& seen)
{
    const Blot b = blot_at(img, x, y, { window.left, window.right, window.top, window.bottom, 0 }, seen);
    return { b.left, b.right, b.top, b.bottom, b.pixels };
}


namespace
{

bool is_small_latin(char16_t c);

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

} // namespace

namespace
{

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

namespace
{

// A letter, or a closing bracket or quote after a word's letters ("(alterada).").
bool ends_in_letter_or_closing(const std::u16string& t)
{
    return !t.empty() && (is_letter(t.back()) || std::u16string_view(u")]\u201D\u2019\u00BB\"'").find(t.back()) != std::u16string_view::npos);
}

} // namespace

int settle_sentence_commas_by_page(RnnReading& reading, const LineImage& image, const PageStops& page,
    const std::function<bool(const std::u16string&)>& opens_sentence, const std::u16string& following)
{
    // The page's commas a third taller than its periods at least: their sizes tell them apart.
    constexpr int TALLER_NUM = 4, TALLER_DEN = 3;
    if (page.period <= 0 || TALLER_DEN * page.comma < TALLER_NUM * page.period)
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
    // The page's commas a third taller than its periods at least, as settle_sentence_commas_by_page
    // asks.
    constexpr int TALLER_NUM = 4, TALLER_DEN = 3;
    if (page.period <= 0 || TALLER_DEN * page.comma < TALLER_NUM * page.period)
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

namespace
{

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
    std::nth_element(around.begin(), around.begin() + ptrdiff_t(around.size() / 2), around.end());
    const int paper = around[around.size() / 2];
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

// A small letter of the Latin scripts (ASCII, Latin-1's, the long s, Latin Extended-A's).
bool is_small_latin(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= 0x00DF && c <= 0x00FF && c != 0x00F7) || c == 0x017F
        || (c >= 0x0100 && c <= 0x017E && c != 0x0138 && (c < 0x0139 || c > 0x0148 ? c % 2 == 1 : c % 2 == 0));
}

} // namespace

namespace
{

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

} // namespace

namespace
{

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

} // namespace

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

namespace
{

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

} // namespace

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

namespace
{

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

} // namespace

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

int drop_speck_periods(RnnReading& reading, const LineImage& image)
{
    const Core core = measured_core(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return 0;
    // A figure's step, or a step ending or opening with one (".6" of ".6.89").
    const auto ends_in_digit = [](const std::u16string& t) { return !t.empty() && t.back() >= u'0' && t.back() <= u'9'; };
    const auto opens_with_digit = [](const std::u16string& t) { return !t.empty() && t[0] >= u'0' && t[0] <= u'9'; };
    const auto digit_or_letter = [](const std::u16string& t) {
        return !t.empty() && (is_letter(t.back()) || (t.back() >= u'0' && t.back() <= u'9'));
    };
    std::vector<uint8_t> seen; // sized by the first search
    struct Dot {
        size_t word, at;
        Blot ink;
        bool edge, glued;
    };
    std::vector<Dot> dots;
    std::vector<int> widths, heights; // of the periods between figures (5.58): grain seldom falls there
    for (size_t k = 0; k < reading.words.size(); ++k) {
        const RnnWord& w = reading.words[k];
        for (size_t i = 0; i < w.chars.size(); ++i) {
            const std::u16string& t = w.chars[i].text;
            // A speck just before a word's first figure or letter may be read in the same step as
            // it (".6" of ".6.89"): the mark under that step's box is the speck, low where the
            // figure stands tall.
            const bool glued = i == 0 && t.size() == 2 && t[0] == u'.' && digit_or_letter(t.substr(1));
            if (t != u"." && !glued)
                continue;
            // The step's box is the figure's: the speck is looked for in the letter's height before it.
            RnnBox box = w.chars[i].box;
            if (glued)
                box.right = box.left, box.left -= core.height();
            const Blot mark = mark_under(image, box, core, seen);
            // A step that read a period with its figure where no ink stands before the figure
            // read the grain of the paper.
            if (mark.right < mark.left && !glued)
                continue;
            const bool first = i == 0 && (glued || (w.chars.size() > 1 && digit_or_letter(w.chars[1].text)));
            const bool last = !glued && i + 1 == w.chars.size() && i > 0 && digit_or_letter(w.chars[i - 1].text);
            dots.push_back({ k, i, mark, first || last, glued });
            if (!glued && i > 0 && i + 1 < w.chars.size() && ends_in_digit(w.chars[i - 1].text)
                && opens_with_digit(w.chars[i + 1].text))
                widths.push_back(mark.width()), heights.push_back(mark.height());
        }
    }
    if (widths.empty())
        return 0;
    const auto median = [](std::vector<int>& v) {
        std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const int wide = median(widths), tall = median(heights);
    int dropped = 0;
    for (auto d = dots.rbegin(); d != dots.rend(); ++d)
        if (d->edge && SPECK_IN_PERIOD * std::max(d->ink.width(), 0) <= wide
            && SPECK_IN_PERIOD * std::max(d->ink.height(), 0) <= tall) {
            RnnWord& w = reading.words[d->word];
            if (d->glued)
                w.chars[d->at].text.erase(0, 1);
            else
                w.chars.erase(w.chars.begin() + ptrdiff_t(d->at));
            ++dropped;
        }
    return dropped;
}

int settle_colons(RnnReading& reading, const LineImage& image)
{
    return settle_marks(
        reading, image, u":", u";", [&](const RnnBox& box, const Core& core, std::vector<uint8_t>& seen) {
            const Blot mark = mark_under(image, box, core, seen);
            return mark.right >= mark.left && !is_period(image, mark, core) && is_comma(mark, core);
        });
}

int settle_dashes(RnnReading& reading, const LineImage& image)
{
    return settle_marks(reading, image, u"-", std::u16string(1, EM_DASH),
        [&](const RnnBox& box, const Core& core, std::vector<uint8_t>& seen) {
            const Blot bar = bar_under(image, box, core, seen);
            return bar.right >= bar.left
                && DASH_LENGTH_PER_X_HEIGHT_DEN * bar.width() >= DASH_LENGTH_PER_X_HEIGHT_NUM * core.height();
        });
}

namespace
{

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

} // namespace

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

namespace
{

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

int settle_lone_dashes_alike(RnnReading& reading, const LineImage& image)
{
    // Bars of one line as long and as thick as each other, each a word alone ("- 28 \u2013" for
    // "\u2013 28 \u2013", "- 1 \u2013" for "- 1 -"), are one mark: the network, reading a bar with
    // no letter beside it, leans on its place in the line more than on its length. The length
    // tells: against the figures' height, an en dash (half an em) is half of it or near, a hyphen
    // (a third of an em) two fifths or less (on the tuning lines, en dashes 0.48 to 0.62 of it,
    // hyphens 0.32 to 0.40, camera lines aside).
    constexpr int LENGTH_SLACK_SHARE = 8, EN_DASH_IN_FIGURE_NUM = 9, EN_DASH_IN_FIGURE_DEN = 20;
    const auto lone = [](const RnnWord& w) { return w.chars.size() == 1 && (w.chars[0].text == u"-" || w.chars[0].text == u"\u2013"); };
    std::vector<size_t> bars;
    std::vector<int> figures;
    bool hyphen = false, enDash = false;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        const RnnWord& w = reading.words[k];
        if (lone(w))
            bars.push_back(k), (w.chars[0].text == u"-" ? hyphen : enDash) = true;
        for (const RnnChar& c : w.chars)
            if (c.text.size() == 1 && c.text[0] >= u'0' && c.text[0] <= u'9')
                figures.push_back(c.box.bottom - c.box.top + 1);
    }
    if (!hyphen || !enDash || figures.empty())
        return 0;
    std::nth_element(figures.begin(), figures.begin() + ptrdiff_t(figures.size() / 2), figures.end());
    const int figure = figures[figures.size() / 2];
    // The bar's ink within the reader's box of it (bars too small for bar_under's thinness, a
    // page number's dashes in a face of a few pixels, are measured as well).
    const auto bar_of = [&](const RnnChar& c) {
        Blot b { c.box.right + 1, c.box.left - 1, c.box.bottom + 1, c.box.top - 1, 0 };
        for (int y = std::max(0, c.box.top); y <= std::min(image.height - 1, c.box.bottom); ++y)
            for (int x = std::max(0, c.box.left); x <= std::min(image.width - 1, c.box.right); ++x)
                if (ink(image, x, y)) {
                    b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
                    ++b.pixels;
                }
        // A bar: longer than thick, and solid.
        if (b.right < b.left || b.height() >= b.width() || 4 * b.pixels < 3 * b.width() * b.height())
            return Blot {};
        return b;
    };
    std::vector<Blot> inks;
    for (size_t k : bars)
        inks.push_back(bar_of(reading.words[k].chars[0]));
    const auto alike = [&](const Blot& a, const Blot& b) {
        return a.right >= a.left && b.right >= b.left
            && LENGTH_SLACK_SHARE * std::abs(a.width() - b.width()) <= std::max(std::max(a.width(), b.width()), LENGTH_SLACK_SHARE)
            && std::abs(a.height() - b.height()) <= 1;
    };
    int changed = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
        // The bars alike this one read otherwise, with it: their lengths together tell the mark.
        const std::u16string& t = reading.words[bars[i]].chars[0].text;
        int length = inks[i].width(), count = 1;
        bool other = false;
        for (size_t j = 0; j < bars.size(); ++j)
            if (j != i && alike(inks[i], inks[j])) {
                other = other || reading.words[bars[j]].chars[0].text != t;
                length += inks[j].width(), ++count;
            }
        if (!other)
            continue;
        const bool en = EN_DASH_IN_FIGURE_DEN * length >= EN_DASH_IN_FIGURE_NUM * figure * count;
        const char16_t* mark = en ? u"\u2013" : u"-";
        if (t != mark)
            reading.words[bars[i]].chars[0].text = mark, ++changed;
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

namespace
{

// A quotation mark of any language's pairs, straight or curly, single or double, low or high.
bool is_quotation_mark(const std::u16string& t)
{
    return t.size() == 1 && std::u16string_view(u"\"'\u00AB\u00BB\u2018\u2019\u201A\u201B\u201C\u201D\u201E\u201F\u2039\u203A").find(t[0]) != std::u16string_view::npos;
}


} // namespace

namespace
{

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

} // namespace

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

int put_back_hyphens_beside_quotes(RnnReading& reading, const LineImage& image)
{
    // A bar is put back only beside a quotation mark of the reading: most lines have none.
    if (!reads_any(reading, is_quotation_mark))
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    const int xh = core.height(), slack = xh / 4;
    int added = 0;
    for (const Blot& bar : hyphen_bars(image, core)) {
        // Passed over as in put_back_dashes: no dash read over the bar's columns, no character
        // read from them alone.
        bool read = false;
        // The nearest characters left and right of the bar, their words and places.
        const RnnChar* left = nullptr;
        const RnnChar* right = nullptr;
        size_t rightWord = reading.words.size(), rightAt = 0, leftWord = 0, leftAt = 0;
        const int middle = (bar.left + bar.right) / 2;
        for (size_t k = 0; k < reading.words.size(); ++k)
            for (size_t i = 0; i < reading.words[k].chars.size(); ++i) {
                const RnnChar& c = reading.words[k].chars[i];
                read = read || (is_dash(c.text) && c.box.right >= bar.left && c.box.left <= bar.right)
                    || (c.box.left >= bar.left - slack && c.box.right <= bar.right + slack);
                const int m = (c.box.left + c.box.right) / 2;
                if (m <= middle && (!left || m > (left->box.left + left->box.right) / 2))
                    left = &c, leftWord = k, leftAt = i + 1;
                if (m > middle && (!right || m < (right->box.left + right->box.right) / 2))
                    right = &c, rightWord = k, rightAt = i;
            }
        // The reader passes over a hyphen set against a quotation mark ("”-”", „-“): the mark
        // beside it stands within a small letters' height of the bar, its neighbour on that side.
        const bool quoteRight = right && is_quotation_mark(right->text) && right->box.left - bar.right <= xh;
        const bool quoteLeft = left && is_quotation_mark(left->text) && bar.left - left->box.right <= xh;
        if (read || !(quoteRight || quoteLeft))
            continue;
        // Into the word of the mark it stands against: before a closing mark right of it, after an
        // opening one left of it.
        const size_t word = quoteRight ? rightWord : leftWord;
        const size_t at = quoteRight ? rightAt : leftAt;
        for (RnnWord& w : reading.words)
            for (RnnChar& c : w.chars) {
                const int m = (c.box.left + c.box.right) / 2;
                if (m <= middle && c.box.right >= bar.left)
                    c.box.right = bar.left - 1;
                else if (m > middle && c.box.left <= bar.right)
                    c.box.left = bar.right + 1;
            }
        RnnWord& w = reading.words[word];
        put_mark(w, at, u"-", bar, reading.min_proba);
        ++added;
    }
    return added;
}

namespace
{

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

int stroke_made(const LineImage& img, const Core& core);

// A stroke's width: the median run of ink along the small letters' rows (0 where they hold none).
int stroke_width(const LineImage& img, const Core& core)
{
    thread_local PictureMemo<std::array<int, 2>, int, 4> kept;
    const std::array<int, 2> key { core.top, core.baseline };
    if (const int* stroke = kept.find(img, key))
        return *stroke;
    const int stroke = stroke_made(img, core);
    kept.keep(img, key, stroke);
    return stroke;
}

int stroke_made(const LineImage& img, const Core& core)
{
    std::vector<int> runs;
    for (int y = core.top; y <= core.baseline; ++y) {
        if (y < 0 || y >= img.height)
            continue;
        // The row's runs of ink left to right, bytes of paper or of ink taken whole.
        const uint8_t* row = img.bits.data() + size_t(y) * size_t(img.bytes_per_row);
        int run = 0;
        for (int x = 0; x < img.width;) {
            const uint8_t byte = row[x / 8];
            if (x % 8 == 0 && x + 8 <= img.width && (byte == 0 || byte == 0xFF)) {
                if (byte == 0xFF) {
                    run += 8;
                } else if (run > 0) {
                    runs.push_back(run);
                    run = 0;
                }
                x += 8;
                continue;
            }
            if ((byte >> (7 - x % 8)) & 1) {
                ++run;
            } else if (run > 0) {
                runs.push_back(run);
                run = 0;
            }
            ++x;
        }
        if (run > 0)
            runs.push_back(run);
    }
    if (runs.empty())
        return 0;
    std::nth_element(runs.begin(), runs.begin() + ptrdiff_t(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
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

} // namespace

namespace
{

// A light face's strokes are a seventh of its small letters' height or less (a book face's a
// sixth to a third), and its period, as wide as a stroke or a little wider, is smaller than
// PERIOD_SIZE_IN_X_HEIGHT_MIN lets a period be: there a dot a stroke wide, two pixels at least,
// is one.
constexpr int LIGHT_STROKE_IN_X_HEIGHT = 7, LEAST_LIGHT_PERIOD = 2;

// put_back_periods, each dot put back only where `takes` (the reading, the word and the place in
// it the period would go) says so; with `leastWidth`, a dot that wide is a period's size, where
// no other dot stands within the small letters' height of it.
bool letters_lean(const LineImage& image);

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

} // namespace

int put_back_periods(RnnReading& reading, const LineImage& image, int from, int to)
{
    return put_back_periods_where(reading, image, from, to, 0, [](const RnnReading&, size_t, size_t) { return true; });
}

int put_back_round_periods(RnnReading& reading, const LineImage& image)
{
    // An italic face's square period, sheared, is wider than tall: a leaning line's dots pass.
    std::optional<bool> leaning;
    return put_back_periods_where(
        reading, image, 0, 0, 0, [](const RnnReading&, size_t, size_t) { return true; },
        [&](const Blot& dot) {
            if (dot.height() >= dot.width())
                return true;
            if (!leaning)
                leaning = letters_lean(image);
            return *leaning;
        });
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
    std::nth_element(gaps.begin(), gaps.begin() + ptrdiff_t(gaps.size() / 2), gaps.end());
    const int space = gaps[gaps.size() / 2];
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

int put_back_sentence_periods(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& opens_sentence, const std::u16string& following)
{
    if (reading.words.empty())
        return 0;
    const Core core = measured_core(image);
    const int stroke = core.baseline < 0 ? 0 : stroke_width(image, core);
    if (stroke == 0)
        return 0;
    const auto ends_sentence = [&](const RnnReading& r, size_t word, size_t at) {
        if (at != r.words[word].chars.size())
            return false;
        if (word + 1 < r.words.size())
            return opens_sentence(r.words[word + 1].text());
        return following.empty() || opens_sentence(following);
    };
    if (LIGHT_STROKE_IN_X_HEIGHT * stroke > core.height()) {
        // A book face's period is wider than its stroke, where a speck of grain or a broken
        // letter's piece is a stroke wide at most: such a dot the reader passed over where a
        // sentence ends is the period the classic lines lost with the word they misread.
        return put_back_periods_where(reading, image, 0, 0, 0, ends_sentence,
            [&](const Blot& dot) { return dot.width() > stroke && dot.height() > stroke; });
    }
    // The classic engine takes a light face's small period for a speck and cleans it out of the
    // bits; the grey copy still holds it, darker than this where the letters' edges are.
    constexpr uint8_t FAINT_INK = 192;
    LineImage faint;
    const LineImage* judged = &image;
    if (image.grey.size() == size_t(image.width) * size_t(image.height)) {
        faint = image;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.grey[size_t(y) * size_t(image.width) + size_t(x)] < FAINT_INK)
                    faint.bits[size_t(y) * size_t(image.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        judged = &faint;
    }
    return put_back_periods_where(reading, *judged, 0, 0, std::max(LEAST_LIGHT_PERIOD, stroke), ends_sentence);
}

namespace
{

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

} // namespace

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

namespace
{

// Ink of its own in the columns x0..x1 and rows y0..y1: a blot starting there that, followed
// through the whole line, stays within `rows` (inclusive) and is no wider than `widest`. A stroke of
// a letter runs on into the letter's body.
bool lone_ink_in(
    const LineImage& img, int x0, int x1, int y0, int y1, int top, int bottom, int widest, std::vector<uint8_t>& seen)
{
    const Blot line { 0, img.width - 1, 0, img.height - 1, 0 };
    std::fill(seen.begin(), seen.end(), uint8_t(0));
    for (int y = std::max(0, y0); y <= std::min(img.height - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(img.width - 1, x1); ++x) {
            if (!ink(img, x, y) || seen[size_t(y) * size_t(img.width) + size_t(x)])
                continue;
            const Blot b = blot_at(img, x, y, line, seen);
            if (b.top >= top && b.bottom <= bottom && b.width() <= widest)
                return true;
        }
    return false;
}

} // namespace

namespace
{

// Heavy ink: the median run of ink along the small letters' rows, a stroke's width, over a
// quarter of their height (a book face's stems are a sixth, a script face's hairlines less). It
// runs a mark into the letter beside it, and its dots into their stems: a mark joined to a letter
// is no sign there that the reader made it up.
bool heavy_ink(const LineImage& img, const Core& core)
{
    constexpr int STROKE_IN_X_HEIGHT = 4;
    return STROKE_IN_X_HEIGHT * stroke_width(img, core) > core.height();
}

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

} // namespace

namespace
{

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

int put_back_underscores(RnnReading& reading, const LineImage& image)
{
    const Core line = measured_core(image);
    if (line.baseline < 0 || reading.words.size() < 2)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    const Blot whole { 0, image.width - 1, 0, image.height - 1, 0 };
    std::vector<uint8_t> seen(size_t(image.width) * size_t(image.height), 0);
    const auto word_char = [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); };
    int joined = 0;
    for (size_t k = 0; k + 1 < reading.words.size();) {
        RnnWord& w = reading.words[k];
        RnnWord& next = reading.words[k + 1];
        if (w.chars.empty() || next.chars.empty() || w.chars.back().text.empty() || next.chars.front().text.empty()
            || !word_char(w.chars.back().text.back()) || !word_char(next.chars.front().text.front())) {
            ++k;
            continue;
        }
        const RnnBox last = w.chars.back().box, first = next.chars.front().box;
        const int from = (last.left + last.right) / 2, to = (first.left + first.right) / 2;
        const Core core = core_beside(skew, { from, std::max(from, to), 0, image.height - 1 });
        const int xh = core.height();
        const int middle = (last.right + first.left) / 2;
        // The bar: ink of its own, followed through the whole line, its top from a quarter of the
        // small letters' height over the baseline to half their height under it (lower ink is
        // the next line's or a worn page's show-through), flat (thrice as wide as tall, a third of their
        // height tall at most), half their height long at least, across the gap's middle and
        // within the two letters beside it, neither one's whole width (an underline runs on under
        // the words), above the picture's foot (the next line's tops cut there).
        std::optional<Blot> bar;
        std::fill(seen.begin(), seen.end(), uint8_t(0));
        for (int y = std::max(0, core.baseline - xh / 4); to > from && xh > 0 && !bar && y < image.height; ++y)
            for (int x = std::max(0, from); x <= std::min(image.width - 1, to) && !bar; ++x) {
                if (!ink(image, x, y) || seen[size_t(y) * size_t(image.width) + size_t(x)])
                    continue;
                const Blot b = blot_at(image, x, y, whole, seen);
                if (b.top >= core.baseline - xh / 4 && 2 * (b.top - core.baseline) <= xh && b.bottom < image.height - 1 && 3 * b.height() <= xh
                    && b.width() >= 3 * b.height() && 2 * b.width() >= xh && b.left <= middle && b.right >= middle
                    && b.left > last.left && b.right < first.right)
                    bar = b;
            }
        // Beside the bar on its rows, a letter's descender only: other ink there is a camera's
        // shadow or a worn page's streak along the line, come apart into pieces.
        const auto stray_beside = [&](const Blot& b) {
            std::vector<uint8_t> apart(seen.size(), 0);
            for (int y = std::max(0, b.top - 1); y <= std::min(image.height - 1, b.bottom + 1); ++y)
                for (int x = std::max(0, b.left - xh); x <= std::min(image.width - 1, b.right + xh); ++x) {
                    if ((x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) || !ink(image, x, y)
                        || apart[size_t(y) * size_t(image.width) + size_t(x)])
                        continue;
                    if (blot_at(image, x, y, whole, apart).top >= core.baseline - xh / 4)
                        return true;
                }
            return false;
        };
        if (!bar || stray_beside(*bar)) {
            ++k;
            continue;
        }
        put_mark(w, w.chars.size(), u"_", *bar, reading.min_proba);
        w.in_dictionary = false;
        join_with_next_word(reading, k);
        ++joined; // the joined word's end is looked at again: "NT_VMS_MHD"
    }
    return joined;
}

int split_words_at_joining_strokes(RnnReading& reading, const LineImage& image)
{
    const Core core = measured_core(image);
    if (core.baseline < 0 || heavy_ink(image, core))
        return 0;
    const int xh = core.height();
    std::vector<uint8_t> seen(size_t(image.width) * size_t(image.height), 0);
    int split = 0;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        RnnWord& w = reading.words[k];
        for (size_t i = 0; i < w.chars.size(); ++i) {
            const std::u16string& t = w.chars[i].text;
            const size_t at = t.find(u'_');
            if (at == std::u16string::npos)
                continue;
            // Its letters: in its own character or the neighbours'.
            const char16_t before = at > 0              ? t[at - 1]
                : i > 0 && !w.chars[i - 1].text.empty() ? w.chars[i - 1].text.back()
                                                        : 0;
            const char16_t after = at + 1 < t.size()                     ? t[at + 1]
                : i + 1 < w.chars.size() && !w.chars[i + 1].text.empty() ? w.chars[i + 1].text.front()
                                                                         : 0;
            if (!is_letter(before) || !is_letter(after))
                continue;
            // Its share of the box, and a little beside it: the reader's box is a guess.
            const RnnBox b = w.chars[i].box;
            const int n = int(t.size()), width = b.right - b.left + 1;
            const int x0 = b.left + width * int(at) / n, x1 = b.left + width * (int(at) + 1) / n - 1;
            if (lone_ink_in(image, x0 - xh / 4, x1 + xh / 4, core.baseline - xh / 4, image.height - 1,
                    core.baseline - xh / 4, image.height - 1, image.width, seen))
                continue;
            // The word ends before the stroke; the next starts after it.
            RnnWord next;
            RnnChar left = w.chars[i], right = w.chars[i];
            left.text = t.substr(0, at), right.text = t.substr(at + 1);
            left.box.right = std::max(b.left, x0 - 1), right.box.left = std::min(b.right, x1 + 1);
            next.chars.assign(w.chars.begin() + ptrdiff_t(i) + 1, w.chars.end());
            if (!right.text.empty())
                next.chars.insert(next.chars.begin(), right);
            w.chars.erase(w.chars.begin() + ptrdiff_t(i), w.chars.end());
            if (!left.text.empty())
                w.chars.push_back(left);
            next.box = w.box;
            next.box.left = next.chars.front().box.left, next.box.right = next.chars.back().box.right;
            for (const RnnChar& c : next.chars)
                next.box.right = std::max(next.box.right, c.box.right);
            w.box.right = w.chars.back().box.right;
            reading.words.insert(reading.words.begin() + ptrdiff_t(k) + 1, next);
            ++split;
            break; // the rest of the word is the next one, looked at in its turn
        }
    }
    return split;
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

namespace
{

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

} // namespace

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

namespace
{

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

} // namespace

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

int put_back_commas(RnnReading& reading, const LineImage& image)
{
    constexpr std::u16string_view LOW_MARKS = u".,:;!?\u2026\u201E\u201A";
    constexpr std::u16string_view CLOSING = u")]\u2019\u201D\"'";
    if (reading.words.empty())
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const int xh = line.height();
    // The commas: blots from the lower half of the small letters' rows, a comma's shape (a head on
    // the baseline and a tail under it), a period's size at least, nothing over them (a piece of
    // a descender has its letter there).
    const SkewedCore skew = skewed_core(image, line);
    const std::vector<Blot> commas = low_blots(image, line, [&](const Blot& b) {
        const Core core = core_beside(skew, { b.left, b.right, b.top, b.bottom });
        const int xh = core.height();
        const bool low = 2 * (b.top - core.top) >= xh;
        const bool sized = PERIOD_SIZE_IN_X_HEIGHT_MIN * b.width() >= xh;
        return low && sized && b.bottom < image.height - 1 && is_comma(b, core) && !is_period(image, b, core)
            && clear_above(image, b, core);
    });
    // Grain that the bits took in from a noisy copy's grey is no comma, however it is shaped.
    const InkShades shades = commas.empty() ? InkShades {} : ink_shades(image, line);
    const int stroke = commas.empty() ? 0 : stroke_width(image, line);
    int added = 0;
    for (const Blot& comma : commas) {
        if (is_faint(image, comma, shades, stroke))
            continue;
        // Passed over, as a period is (put_back_periods): no box of a low mark meets it.
        const auto place = passed_over_mark(reading, comma, xh, [&](const std::u16string& t) {
            return std::any_of(
                t.begin(), t.end(), [&](char16_t u) { return LOW_MARKS.find(u) != std::u16string_view::npos; });
        });
        if (!place)
            continue;
        const size_t at = place->at;
        // After a word's last letter, figure or closing mark: a clause's comma, not one inside a
        // word's letters.
        RnnWord& w = reading.words[place->word];
        const char16_t last = at == w.chars.size() && !w.chars.back().text.empty() ? w.chars.back().text.back() : 0;
        if (!is_letter(last) && !(last >= u'0' && last <= u'9') && CLOSING.find(last) == std::u16string_view::npos)
            continue;
        put_mark(w, at, u",", comma, reading.min_proba);
        ++added;
    }
    return added;
}

// The small letters' rows of the reading's words that hold a letter. A table of contents' leader
// dots, more ink on their rows than the letters', made the whole line's small letters as low as
// a dot: every round s then reached over them as a long s does.
Core letters_core(const RnnReading& reading, const LineImage& image)
{
    std::vector<int> counts(size_t(std::max(0, image.height)), 0);
    bool any = false;
    for (const RnnWord& w : reading.words) {
        if (!std::any_of(w.chars.begin(), w.chars.end(),
                [](const RnnChar& c) { return std::any_of(c.text.begin(), c.text.end(), is_letter); }))
            continue;
        any = true;
        int x0 = image.width, x1 = -1;
        for (const RnnChar& c : w.chars)
            x0 = std::min(x0, c.box.left), x1 = std::max(x1, c.box.right);
        x0 = std::max(0, x0), x1 = std::min(image.width - 1, x1);
        for (int y = 0; y < image.height && x0 <= x1; ++y)
            counts[size_t(y)] += ink_between(image, y, x0, x1);
    }
    return any ? core_of_counts(counts) : Core {};
}

bool draws_every_s_long(const WordEndingS& s)
{
    // One such s is no face's habit: a Fraktur ß the reader took for an s ("das" for "daß") rises
    // as a stem too.
    constexpr int MIN_FINAL_STEMS = 2;
    return s.stems >= MIN_FINAL_STEMS && s.stems > s.round;
}

namespace
{

// A small letter with no ascender nor any mark over it (heavy ink runs an i's dot into its stem),
// nor an s of either kind.
bool rises_over_none(char16_t c)
{
    return std::u16string_view(u"acemnoruvwxzgpqy").find(c) != std::u16string_view::npos;
}

// How far right of an ascender's stem its top reaches, in pixels, ink right of `limit` aside; -1
// when the box holds no stem rising a third of the small letters' height over them.
int hook_reach(const LineImage& image, const RnnBox& box, const Core& core, int limit = 1 << 30)
{
    const int xh = core.height();
    const int middle = core.top + xh / 2;
    // The stem: the run of ink across the small letters' middle row nearest the box's middle.
    const int centre = (box.left + box.right) / 2;
    int stemLeft = -1, stemRight = -1, best = 1 << 30;
    for (int x = std::max(0, box.left); x <= std::min(image.width - 1, box.right); ++x) {
        if (!ink(image, x, middle) || (x > 0 && ink(image, x - 1, middle) && x > box.left))
            continue;
        int r = x;
        while (r + 1 < image.width && ink(image, r + 1, middle))
            ++r;
        const int d = std::abs((x + r) / 2 - centre);
        if (d < best)
            best = d, stemLeft = x, stemRight = r;
    }
    if (stemLeft < 0)
        return -1;
    const int top = core.top - xh / 3;
    if (!ink_in(image, stemLeft, stemRight, top, top))
        return -1;
    int reach = stemRight;
    for (int y = std::max(0, core.top - xh); y < core.top; ++y)
        for (int x = stemRight + 1; x <= std::min({ image.width - 1, stemRight + xh / 2, limit }); ++x)
            if (ink(image, x, y) && ink_in(image, x - 1, x, y - 1, y + 1))
                reach = std::max(reach, x);
    return reach - stemRight;
}

// A long s's hook reaches a sixth of the small letters' height right of its stem at least; an
// l's top, cut square or slanted, hardly passes its stem.
constexpr int HOOK_IN_X_HEIGHT = 6;

} // namespace

// The small letters' rows that the long s is judged against: the line's, or its letters' where
// the line's are under two thirds of theirs (a table of contents' leader dots).
Core long_s_core(const RnnReading& reading, const LineImage& image)
{
    constexpr int SHALLOW_NUM = 2, SHALLOW_DEN = 3;
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return core;
    const Core letters = letters_core(reading, image);
    if (letters.baseline >= 0 && SHALLOW_DEN * core.height() < SHALLOW_NUM * letters.height())
        return letters;
    // A short line of few small letters beside capitals, ascenders and figures ("Wie ſu, aber 35")
    // sets the rows' top over its small letters' ink, and a long s then rises over none of it.
    // Where three short letters at least (no ascender, no mark) top out lower by a tenth of the
    // small letters' height, the median of their tops is the small letters' top: a round one's
    // overshoot only raises it.
    constexpr std::u16string_view SHORT_LETTERS = u"acemnorsuvwxz";
    constexpr size_t MIN_SHORT_LETTERS = 3;
    constexpr int HIGH_IN_X_HEIGHT = 10;
    std::vector<int> tops;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars) {
            if (c.text.size() != 1 || SHORT_LETTERS.find(c.text[0]) == std::u16string_view::npos)
                continue;
            // The box's middle half: a lagging box's edge holds a neighbour's ascender.
            const int quarter = (c.box.right - c.box.left) / 4;
            const int x0 = std::max(0, c.box.left + quarter), x1 = std::min(image.width - 1, c.box.right - quarter);
            for (int y = 0; x0 <= x1 && y <= core.baseline; ++y)
                if (ink_in(image, x0, x1, y, y)) {
                    tops.push_back(y);
                    break;
                }
        }
    if (tops.size() < MIN_SHORT_LETTERS)
        return core;
    std::nth_element(tops.begin(), tops.begin() + ptrdiff_t(tops.size() / 2), tops.end());
    const int top = tops[tops.size() / 2];
    if (HIGH_IN_X_HEIGHT * (top - core.top) >= core.height() && core.baseline - top + 1 >= MIN_X_HEIGHT)
        return Core { top, core.baseline };
    return core;
}

namespace
{

// How often the face's t's top or i's dot runs into a stem as tall as an ascender.
enum class Rises { NEVER, SOMETIMES, ALWAYS };

// An s of the reading (round or long as the reader took it) in a character of few enough
// letters, whether a letter follows it in its word, and whether its ink is one stem.
struct InkedS {
    RnnChar* c;
    size_t k;
    bool inside, stem, afterLetter;
    bool sharp = false; // a word's last s whose ink is a ß's: its stem hooked, at its box's left
};

bool is_s(char16_t ch)
{
    return ch == u's' || ch == u'\u017F';
}

// The ink of one line's s's against its small letters' rows, and the steps that take each s for
// a stem (long) or none (round).
struct LongSInk {
    static constexpr int MAX_JOINED_LETTERS = 2;
    // An s of a skewed line is measured against the rows of the letters within this many small
    // letters' heights of it.
    static constexpr int LOCAL_REACH_IN_X_HEIGHT = 4;
    // Under the small letters' middle the grey copy's pixels darker than this are ink.
    static constexpr uint8_t FAINT_INK = 192;

    const LineImage& image;
    Core core;
    int xh = 0, middle = 0;
    bool grey = false;
    Rises tHabit = Rises::SOMETIMES, iHabit = Rises::SOMETIMES;
    SkewedCore skew;

    LongSInk(const RnnReading& reading, const LineImage& img, Core rows)
        : image(img)
        , core(rows)
        , xh(rows.height())
        , middle(rows.top + rows.height() / 2)
        , grey(img.grey.size() == size_t(img.width) * size_t(img.height))
        , skew(skewed_core(img, rows))
    {
        tHabit = habit_of(reading, u't');
        iHabit = habit_of(reading, u'i');
    }

    // A skewed line's small letters' rows drift along it (a camera's picture): the whole line's
    // rows, spread over the drift, put a round s's top a third of their height under their top at
    // one end, where it passes for a stem. Each s is measured against the rows at its place.
    LongSInk beside(const RnnBox& box) const
    {
        LongSInk local = *this;
        if (skew.skewed) {
            // The rows of the few letters about it, where they are as tall as the line's are
            // (the whole line's are taller by the drift): a narrower window's letters tell less.
            const int x = (box.left + box.right) / 2;
            const Core near = core_rows(image, x - LOCAL_REACH_IN_X_HEIGHT * xh, x + LOCAL_REACH_IN_X_HEIGHT * xh);
            if (near.baseline < 0 || near.height() < MIN_X_HEIGHT || near.height() > xh
                || 10 * near.height() < 6 * xh)
                return local;
            local.core = near;
            local.xh = near.height();
            local.middle = near.top + near.height() / 2;
        }
        return local;
    }

    // One stem: ink on every row from well over the small letters (a third of their height: a
    // round s's top, blurred or measured a row low, is not an ascender) down into their lowest
    // quarter. A round s's middle columns cross its strokes with paper between them; a
    // neighbour's ascender or the next line's ink leaves rows bare. Fraktur's long s descends
    // under the baseline, a Schwabacher's and a roman's stand on it. A Schwabacher's tapers to its
    // foot, which a light scan's bits lose: under the small letters' middle the grey copy, where
    // there is one, still holds it darker than a letter's edges are. Over it the bits alone
    // count: a blurred round s's top is as grey.
    bool inked(int x, int y) const
    {
        return ink(image, x, y)
            || (grey && y > middle && x >= 0 && y >= 0 && x < image.width && y < image.height
                && image.grey[size_t(y) * size_t(image.width) + size_t(x)] < FAINT_INK);
    }

    bool row_inked(int x0, int x1, int y) const
    {
        for (int x = x0; x <= x1; ++x)
            if (inked(x, y))
                return true;
        return false;
    }

    bool stem_in(int left, int right) const
    {
        const int quarter = (right - left) / 4;
        const int x0 = left + quarter, x1 = right - quarter;
        if (x1 < x0)
            return false;
        for (int y = core.top - xh / 3; y <= core.baseline - xh / 4; ++y)
            if (!row_inked(x0, x1, y))
                return false;
        return true;
    }

    bool full_stem_at(int x) const
    {
        for (int y = core.top - xh / 3; y <= core.baseline - xh / 4; ++y)
            if (!inked(x, y))
                return false;
        return true;
    }

    // A t's top and an i's dot rise a little, and heavy ink or a short neck runs them into a stem
    // over the small letters as tall as an ascender: the line's lone t's and i's show which the
    // face's do, always, never, or either way (or none to tell).
    Rises habit_of(const RnnReading& reading, char16_t letter) const
    {
        int stems = 0, none = 0;
        for (const RnnWord& w : reading.words)
            for (const RnnChar& c : w.chars) {
                if (c.text.size() != 1 || c.text[0] != letter)
                    continue;
                // Its box's middle half: a lagging box's edge holds a neighbour's stem.
                const int quarter = (c.box.right - c.box.left) / 4;
                bool stem = false;
                for (int x = std::max(0, c.box.left + quarter); x <= std::min(image.width - 1, c.box.right - quarter) && !stem; ++x)
                    stem = full_stem_at(x);
                ++(stem ? stems : none);
            }
        return stems > 0 && none == 0 ? Rises::ALWAYS : none > 0 && stems == 0 ? Rises::NEVER : Rises::SOMETIMES;
    }

    // A blob of letters read as one character lags its ink further than a letter's box: "eles" of
    // "geleſen" ends before the long s's stem. Where the word's letters are small ones that rise
    // over none or as one stem each (an l, an h; a t or an i as the line's do), and its one s
    // inside it is in such a blob, a stem more across the word's boxes than those letters have at
    // most is the s's: a round s rises over none. Only where a stem stands past the blob's box: a
    // blob holding all its stems is judged by its letters' shares. Columns of a worn stem that the
    // bits lose part it no more than an eighth of the small letters' height.
    bool one_stem_more_than_its_risers(const RnnWord& w, size_t i, size_t at) const
    {
        const RnnChar& c = w.chars[i];
        const bool inside = at + 1 < c.text.size()
            ? is_letter(c.text[at + 1])
            : i + 1 < w.chars.size() && !w.chars[i + 1].text.empty() && is_letter(w.chars[i + 1].text.front());
        if (!inside)
            return false;
        // A capital alone in the word's first character is left out with its box.
        const bool capital = w.chars.size() > 1 && w.chars[0].text.size() == 1 && dec_is_capital(w.chars[0].text[0]);
        const std::u16string text = w.text();
        size_t end = text.size();
        while (end > 0 && std::u16string_view(u".,;:").find(text[end - 1]) != std::u16string_view::npos)
            --end;
        int risers = 0, tops = 0, within = 0;
        for (size_t k = capital ? 1 : 0; k < end; ++k) {
            const char16_t ch = text[k];
            if (std::u16string_view(u"bdfhkl").find(ch) != std::u16string_view::npos)
                ++risers;
            else if (ch == u't' || ch == u'i') {
                const Rises habit = ch == u't' ? tHabit : iHabit;
                risers += habit == Rises::ALWAYS;
                tops += habit == Rises::SOMETIMES;
            }
            else if ((ch == u's' || ch == u'\u017F') && k + 1 < end)
                ++within;
            else if (!rises_over_none(ch) && ch != u's')
                return false;
        }
        if (within != 1)
            return false;
        int x0 = image.width, x1 = -1;
        for (const RnnChar& d : w.chars)
            x0 = std::min(x0, d.box.left), x1 = std::max(x1, d.box.right);
        x0 = std::max(0, capital ? w.chars[0].box.right + 1 : x0), x1 = std::min(image.width - 1, x1);
        int stems = 0, last = -(1 << 20);
        bool outside = false;
        for (int x = x0; x <= x1; ++x) {
            if (!full_stem_at(x))
                continue;
            stems += 8 * (x - last - 1) > xh;
            last = x;
            outside = outside || x < c.box.left || x > c.box.right;
        }
        return outside && stems == risers + tops + 1;
    }

    // A blackletter's ſſi is one blob too: where s's open it and the rest rises over none (an
    // i's dot aside), as many stems across the s's shares of its box as it has s's are theirs,
    // each long. A round s's top hardly passes the small letters' (a quarter of their height over
    // them is well clear: a short-necked face's long s rises little more than a third); the i's
    // dot, which heavy ink runs into its stem, stands in its own share. Whether the blob is such
    // a one; its s's are pushed where their stems are all there.
    bool opening_esses(RnnChar& c, int count, std::vector<InkedS>& esses) const
    {
        const int n = int(c.text.size());
        const int width = c.box.right - c.box.left + 1;
        const size_t opening = c.text.find_first_not_of(u"s\u017F");
        if (!(count >= 2 && opening == size_t(count)
                && std::all_of(c.text.begin() + count, c.text.end(),
                    [](char16_t ch) { return rises_over_none(ch) || ch == u'i'; })))
            return false;
        const auto tall_at = [&](int x) {
            for (int y = core.top - xh / 4; y <= core.baseline - xh / 4; ++y)
                if (!inked(x, y))
                    return false;
            return true;
        };
        // Columns of a worn stem that the bits lose part it no more than an eighth of the small
        // letters' height; two long s's stand further apart.
        int stems = 0, last = -(1 << 20);
        const int shares = std::min(image.width - 1, c.box.left + width * count / n - 1);
        for (int x = std::max(0, c.box.left); x <= shares; ++x) {
            if (!tall_at(x))
                continue;
            stems += 8 * (x - last - 1) > xh;
            last = x;
        }
        if (stems == count)
            for (int k = 0; k < count; ++k)
                esses.push_back({ &c, size_t(k), true, true, true });
        return true;
    }

    // Whether the longest stem rising over the small letters in the blob's box stands nearer the
    // share of its letter `at` than any other letter's. Each stem's length: the rows its ink runs
    // over, up and down from the small letters' middle. A t's top or an i's dot that the long s's
    // hook runs into makes a stem too, shorter: the long s's ascender (and a Fraktur's descender)
    // stand clear.
    bool longest_stem_nearest(const RnnChar& c, size_t at) const
    {
        const int n = int(c.text.size());
        const int width = c.box.right - c.box.left + 1;
        const auto length_of = [&](int x) {
            int top = core.top + xh / 2, bottom = top;
            while (top > 0 && ink(image, x, top - 1))
                --top;
            while (bottom + 1 < image.height && ink(image, x, bottom + 1))
                ++bottom;
            return bottom - top + 1;
        };
        struct Run {
            int left, right, length;
        };
        std::vector<Run> runs;
        int left = -1, length = 0;
        const int right = std::min(image.width - 1, c.box.right);
        for (int x = std::max(0, c.box.left); x <= right + 1; ++x) {
            if (x <= right && full_stem_at(x)) {
                if (left < 0)
                    left = x, length = 0;
                length = std::max(length, length_of(x));
                continue;
            }
            if (left >= 0)
                runs.push_back({ left, x - 1, length });
            left = -1;
        }
        int runLeft = -1, runRight = -1, longest = 0, second = 0;
        for (const Run& run : runs)
            if (run.length > longest)
                second = longest, longest = run.length, runLeft = run.left, runRight = run.right;
            else
                second = std::max(second, run.length);
        if (runLeft < 0)
            return false;
        // Where heavy ink runs an i's dot into its stem, the i stands as long as the long s
        // beside it ("ſie"): of stems alike, the one whose top hooks right as a long s's does,
        // short of the next stem (whose ink is no hook), is the s's.
        if (8 * (longest - second) < xh) {
            int hooked = 0;
            for (size_t r = 0; r < runs.size(); ++r) {
                const int limit = r + 1 < runs.size() ? runs[r + 1].left - 1 : 1 << 30;
                if (HOOK_IN_X_HEIGHT * hook_reach(image, RnnBox { runs[r].left, runs[r].right, 0, 0 }, core, limit) >= xh)
                    ++hooked, runLeft = runs[r].left, runRight = runs[r].right;
            }
            if (hooked != 1)
                return false;
        }
        const int centre = (runLeft + runRight) / 2;
        int nearest = -1, distance = 1 << 30;
        for (int k = 0; k < n; ++k) {
            const int d = std::abs(c.box.left + width * (2 * k + 1) / (2 * n) - centre);
            if (d < distance)
                distance = d, nearest = k;
        }
        return nearest == int(at);
    }

    // The letters of a longer blob (a word run together by heavy ink) are too unequal for shares
    // to find the s. But where such a blob holds one s inside its word and no other letter with
    // an ascender of its own (a t's top and an i's dot hardly rise), the longest stem rising over
    // the small letters in its box, nearer the s's share than any other letter's, is the long
    // s's ("ſter" of a heavy Gothic).
    void blob_esses(RnnWord& w, size_t i, std::vector<InkedS>& esses) const
    {
        RnnChar& c = w.chars[i];
        const int n = int(c.text.size());
        size_t at = size_t(n);
        int count = 0;
        bool tall = false;
        for (int k = 0; k < n; ++k) {
            const char16_t ch = c.text[size_t(k)];
            if (is_s(ch))
                ++count, at = size_t(k);
            else if (!is_small_latin(ch) || std::u16string_view(u"bdfhkl\u00DF").find(ch) != std::u16string_view::npos)
                tall = true;
        }
        if (opening_esses(c, count, esses))
            return;
        if (count == 1 && one_stem_more_than_its_risers(w, i, at)) {
            esses.push_back({ &c, at, true, true, true });
            return;
        }
        if (count != 1 || tall || at + 1 >= size_t(n) || !is_letter(c.text[at + 1]))
            return;
        if (longest_stem_nearest(c, at))
            esses.push_back({ &c, at, true, true, true });
    }

    // The stems that start in columns x0 to x1.
    int stems_between(int x0, int x1) const
    {
        int stems = 0;
        bool in = false;
        for (int x = x0; x <= x1; ++x) {
            const bool at = full_stem_at(x);
            if (at && !in)
                ++stems;
            in = at;
        }
        return stems;
    }

    // A doubled long s split over two characters ("as" and "s" for "aſſ"): the reader's boxes lag
    // the ink, and the first s's stem stands past its share. Where an s ends its character and
    // the next opens with one, and from the first's share to the end of the second's stand two
    // stems and no more, both are long; a round s before a long one (the "Ausſicht" of a
    // compound) rises over none, and leaves one stem there.
    bool long_before_long(const RnnWord& word, size_t index, int k) const
    {
        const RnnChar& c = word.chars[index];
        const int n = int(c.text.size());
        const int width = c.box.right - c.box.left + 1;
        if (k + 1 != n || index + 1 >= word.chars.size())
            return false;
        const RnnChar& next = word.chars[index + 1];
        if (next.text.empty() || !is_s(next.text.front()))
            return false;
        const int nextShare = (next.box.right - next.box.left + 1) / int(next.text.size());
        const int x0 = std::max(0, c.box.left + width * k / n);
        const int x1 = std::min(image.width - 1, next.box.left + nextShare - 1);
        return stems_between(x0, x1) == 2;
    }

    // A blackletter's joined ſſ: where the box (and half its width after it, within the word)
    // holds two stems apart and no more, both are long, however the reader's box lags their ink.
    // A next letter's ascender there makes a third.
    bool joined_long_pair(const RnnWord& w, size_t i) const
    {
        const RnnChar& c = w.chars[i];
        if (!(c.text.size() == 2 && is_s(c.text[0]) && is_s(c.text[1])))
            return false;
        const int width = c.box.right - c.box.left + 1;
        const bool last = i + 1 >= w.chars.size();
        const int reach = std::min(image.width - 1, last ? c.box.right : c.box.right + width / 2);
        return stems_between(std::max(0, c.box.left), reach) == 2;
    }

    // Whether a stem in columns from `from` to `to` has its top hooked right as a long s's is;
    // `joined`, where given, must hold too of the column after the stem.
    template <typename Joined>
    bool hooked_stem_between(int from, int to, Joined joined) const
    {
        bool found = false;
        for (int x = from, left = -1; x <= to + 1 && !found; ++x) {
            const bool at = x <= to && full_stem_at(x);
            if (at && left < 0)
                left = x;
            else if (!at && left >= 0)
                found = HOOK_IN_X_HEIGHT * hook_reach(image, RnnBox { left, x - 1, 0, 0 }, core) >= xh && joined(x),
                left = -1;
        }
        return found;
    }

    // Whether the s `k` of character `i`, one of at most two letters, stands as a stem, beyond
    // its own share where the reader's box lags its ink.
    bool stem_of_joined(const RnnWord& w, size_t i, int k, bool inside) const
    {
        const RnnChar& c = w.chars[i];
        const int n = int(c.text.size());
        const int width = c.box.right - c.box.left + 1;
        bool stem = stem_in(c.box.left + width * k / n, c.box.left + width * (k + 1) / n - 1);
        // The reader's box of two letters lags their ink: where the s's share holds no stem, and
        // neither the other letter nor the next character's first rises over the small letters'
        // tops, a stem anywhere in the box or half its width after it (within the word: the next
        // word may open with a capital) is the s's.
        const bool last = i + 1 >= w.chars.size();
        const bool nextLow = !last && !w.chars[i + 1].text.empty() && rises_over_none(w.chars[i + 1].text.front());
        const int reach = last ? c.box.right : c.box.right + width / 2;
        if (!stem && n == 2 && rises_over_none(c.text[size_t(1 - k)]) && (last || nextLow))
            for (int x = std::max(0, c.box.left); x <= std::min(image.width - 1, reach) && !stem; ++x)
                stem = full_stem_at(x);
        // So too after an i or before a t ("ist"), whose dot and top rise a little: there only a
        // stem whose top hooks right as a long s's does, in the s's share or past it. A t's top,
        // an i's dot run into its stem, stand straight. A box narrower than the small letters are
        // tall holds less than its two letters' ink: the s's stem may stand past its half width
        // after it, in the next character's first quarter.
        const auto short_riser = [](char16_t ch) { return rises_over_none(ch) || ch == u'i' || ch == u't'; };
        const bool nextShort = !last && !w.chars[i + 1].text.empty() && short_riser(w.chars[i + 1].text.front());
        int hookEnd = reach;
        if (!last && width < xh)
            hookEnd = std::max(reach, w.chars[i + 1].box.left + (w.chars[i + 1].box.right - w.chars[i + 1].box.left) / 4);
        hookEnd = std::min(image.width - 1, hookEnd);
        if (!stem && n == 2 && k == 1 && inside && short_riser(c.text[0]) && nextShort)
            stem = hooked_stem_between(c.box.left + width / 2, hookEnd, [](int) { return true; });
        return stem;
    }

    // A ß (the long s joined to a z) read as a word's last s stands its stem at the box's left
    // edge, the z's body across the middle columns: a stem in the box's left half whose top hooks
    // right as a long s's does, joined to the ink up to the box's middle (no bare column between:
    // a lagging box's l or long s before a round s stands apart), is the ß's, though it stands as
    // a stem too. It is neither stem nor round s of the line's endings: its shape is its own
    // witness, on a line whose one word-ending s it is ("daß" ending the line).
    bool sharp_s_ink(const RnnChar& c) const
    {
        const int width = c.box.right - c.box.left + 1;
        const int middleColumn = std::min(image.width - 1, c.box.left + width / 2);
        const auto joined_to_middle = [&](int from) {
            for (int x = from; x <= middleColumn; ++x)
                if (!ink_in(image, x, x, core.top, core.baseline))
                    return false;
            return true;
        };
        return hooked_stem_between(std::max(0, c.box.left), middleColumn, joined_to_middle);
    }

    // A character may hold the letters of one connected blob ("si", "ss" of heavy blackletter):
    // each of two takes its half of the box.
    void joined_esses(RnnWord& w, size_t i, std::vector<InkedS>& esses) const
    {
        RnnChar& c = w.chars[i];
        const int n = int(c.text.size());
        const bool twoStems = joined_long_pair(w, i);
        for (int k = 0; k < n; ++k) {
            if (!is_s(c.text[size_t(k)]))
                continue;
            const bool inside = k + 1 < n
                ? is_letter(c.text[size_t(k) + 1])
                : i + 1 < w.chars.size() && !w.chars[i + 1].text.empty() && is_letter(w.chars[i + 1].text.front());
            const bool stem = stem_of_joined(w, i, k, inside) || twoStems || long_before_long(w, i, k);
            const bool afterLetter = k > 0 ? is_letter(c.text[size_t(k) - 1])
                                           : i > 0 && !w.chars[i - 1].text.empty() && is_letter(w.chars[i - 1].text.back());
            const bool sharp = !inside && n == 1 && afterLetter && sharp_s_ink(c);
            esses.push_back({ &c, size_t(k), inside, stem, afterLetter, sharp });
        }
    }

    // The top of the ink that runs through the middle of the small letters' rows in the box's
    // middle half, within a small letters' height about the box (-1: none there): the highest,
    // where more than one does. A lagging box's middle half holds a neighbour's ink as well as its
    // own letter's, which the reader's box stands on all the same.
    int letter_top(const RnnBox& box) const
    {
        thread_local std::vector<uint8_t> seen;
        const int quarter = (box.right - box.left) / 4;
        const Blot window { std::max(0, box.left - xh), std::min(image.width - 1, box.right + xh),
            std::max(0, core.top - xh), std::min(image.height - 1, core.baseline + xh / 2) };
        if (window.right < window.left || window.bottom < window.top || middle < window.top || middle > window.bottom)
            return -1;
        int top = -1;
        bool cleared = false;
        for (int x = std::max(window.left, box.left + quarter); x <= std::min(window.right, box.right - quarter); ++x) {
            if (!ink(image, x, middle) || (cleared && seen[size_t(middle) * size_t(image.width) + size_t(x)]))
                continue;
            if (!cleared)
                clear_seen(seen, image, window.left, window.right, window.top, window.bottom), cleared = true;
            const int t = blot_at(image, x, middle, window, seen).top;
            top = top < 0 ? t : std::min(top, t);
        }
        return top;
    }

    // Whether the s in `box` rises clear of the letters about it that rise over none: a small
    // letter's top stands over the rows measured for the line wherever it is blurred or the line
    // small ("le\u017Fs" for "less" on a camera's line of small type), and a round s's with it. A
    // long s's rises as an ascender's, well over theirs. Where no such letter stands near, the
    // rows alone tell.
    bool rises_clear_of_small_letters(const RnnReading& reading, const RnnBox& box) const
    {
        constexpr int RISE_IN_X_HEIGHT = 5, LEAST_RISE = 2;
        const int x = (box.left + box.right) / 2;
        std::vector<int> tops;
        for (const RnnWord& w : reading.words)
            for (const RnnChar& c : w.chars) {
                if (c.text.size() != 1 || c.text[0] == u's' || !rises_over_none(c.text[0])
                    || std::u16string_view(u"gpqy").find(c.text[0]) != std::u16string_view::npos
                    || std::abs((c.box.left + c.box.right) / 2 - x) > LOCAL_REACH_IN_X_HEIGHT * xh)
                    continue;
                if (const int top = letter_top(c.box); top >= 0)
                    tops.push_back(top);
            }
        if (tops.empty())
            return true;
        std::nth_element(tops.begin(), tops.begin() + ptrdiff_t(tops.size() / 2), tops.end());
        const int top = letter_top(box);
        return top < 0 || tops[tops.size() / 2] - top >= std::max(LEAST_RISE, xh / RISE_IN_X_HEIGHT);
    }

    std::vector<InkedS> esses_of(RnnReading& reading) const
    {
        std::vector<InkedS> esses;
        for (RnnWord& w : reading.words)
            for (size_t i = 0; i < w.chars.size(); ++i)
                if (int(w.chars[i].text.size()) > MAX_JOINED_LETTERS)
                    beside(w.chars[i].box).blob_esses(w, i, esses);
                else
                    beside(w.chars[i].box).joined_esses(w, i, esses);
        return esses;
    }
};

// The words and letters of the reading's stems that end their words as a plain s after a letter:
// a ß, or the long s of a face that draws every s long, which the page's other lines decide.
void tally_undecided(const RnnReading& reading, const std::vector<InkedS>& esses, WordEndingS& tally)
{
    for (const InkedS& s : esses) {
        if (s.inside || !s.stem || s.sharp || !s.afterLetter || s.c->text[s.k] != u's')
            continue;
        for (size_t n = 0; n < reading.words.size(); ++n) {
            size_t at = 0;
            for (const RnnChar& c : reading.words[n].chars) {
                if (&c == s.c)
                    tally.undecided.emplace_back(n, at + s.k);
                at += c.text.size();
            }
        }
    }
}

} // namespace

int settle_long_s(RnnReading& reading, const LineImage& image, WordEndingS* tally)
{
    const Core core = long_s_core(reading, image);
    if (core.baseline < 0)
        return 0;
    const LongSInk inks(reading, image, core);
    const std::vector<InkedS> esses = inks.esses_of(reading);
    // The long s never ends a word in any spelling that writes it: where the line's s's that end
    // their words stand as stems more often than not, the face draws every s long (an early
    // roman's, a chancery script's), and its long s is the plain s, wherever the reader read one.
    WordEndingS ending;
    for (const InkedS& s : esses)
        if (!s.inside && !s.sharp)
            ++(s.stem ? ending.stems : ending.round);
    if (tally)
        tally->stems += ending.stems, tally->round += ending.round;
    const bool everySLong = draws_every_s_long(ending);
    // Where more of the line's word-ending s's are round than stems, the face ends its words with
    // the round s, and a stem ending a word after its letters is the other letter that rises so
    // there: a blackletter's ß (the long s joined to a z), which the reader takes for an s ("das"
    // for "daß"). A line with as many stems can be a face that draws every s long.
    const bool roundFinals = ending.round >= ending.stems;
    if (tally && !roundFinals && !everySLong)
        tally_undecided(reading, esses, *tally);
    int changed = 0;
    for (const InkedS& s : esses) {
        char16_t& letter = s.c->text[s.k];
        // A final s is never made long, whatever its ink.
        // A round s read is made long, or a ß, only where its stem rises clear of the small
        // letters.
        const bool rises = letter != u's' || s.c->text.size() > 1
            || inks.beside(s.c->box).rises_clear_of_small_letters(reading, s.c->box);
        const char16_t meant = everySLong ? u's'
            : s.inside && s.stem && rises    ? u'\u017F'
            : !s.inside && (s.sharp || (s.stem && roundFinals)) && s.afterLetter && letter == u's' && rises ? u'\u00DF'
                                                                                   : letter;
        if (meant != letter)
            letter = meant, ++changed;
    }
    return changed;
}

namespace
{

// A letter whose one stem may rise over the small letters and descend under them: Fraktur's f,
// long s and ß, its h and its capitals; the small letters that rise or descend only, or neither,
// have none.
bool may_rise_and_descend(char16_t c)
{
    return std::u16string_view(u"abcdeiklmnortuvwxz\u00E4\u00F6\u00FCs").find(c) == std::u16string_view::npos;
}

// The middle columns of each stem across the columns x0..x1 whose ink runs unbroken from a third
// of the small letters' height over them to a sixth under the baseline. Columns of a worn stem
// that the bits lose part it no more than an eighth of the small letters' height; but a run
// wider than half their height is two stems, a blackletter's ſſ standing close ("paſſiert"),
// parted at its widest paper.
std::vector<int> stems_through(const LineImage& image, const Core& core, int x0, int x1)
{
    const int xh = core.height();
    const auto through = [&](int x) {
        for (int y = core.top - xh / 3; y <= core.baseline + xh / 6; ++y)
            if (!ink(image, x, y))
                return false;
        return true;
    };
    std::vector<int> middles;
    int first = -1, last = -(1 << 20), gapLeft = -1, gapRight = -1;
    const auto close_run = [&] {
        if (first < 0)
            return;
        if (2 * (last - first + 1) > xh && gapLeft >= 0)
            middles.push_back((first + gapLeft - 1) / 2), middles.push_back((gapRight + 1 + last) / 2);
        else
            middles.push_back((first + last) / 2);
    };
    for (int x = std::max(0, x0); x <= std::min(image.width - 1, x1); ++x) {
        if (!through(x))
            continue;
        if (8 * (x - last - 1) > xh) {
            close_run();
            first = x, gapLeft = gapRight = -1;
        }
        else if (x - last > 1 && (gapLeft < 0 || x - last - 1 > gapRight - gapLeft + 1))
            gapLeft = last + 1, gapRight = x - 1;
        last = x;
    }
    close_run();
    return middles;
}

// A letter of a word that may own a stem through the small letters, with the middle of its share
// of its character's box: a round s inside the word, or a letter whose own stem rises and descends.
struct StemOwner {
    char16_t* letter;
    int centre;
    bool roundInside;
};

std::vector<StemOwner> stem_owners(RnnWord& w)
{
    std::vector<StemOwner> owners;
    for (size_t i = 0; i < w.chars.size(); ++i) {
        RnnChar& c = w.chars[i];
        const int n = int(c.text.size());
        const int width = c.box.right - c.box.left + 1;
        for (int k = 0; k < n; ++k) {
            const char16_t ch = c.text[size_t(k)];
            if (!is_letter(ch))
                continue;
            const bool inside = k + 1 < n ? is_letter(c.text[size_t(k) + 1])
                                          : i + 1 < w.chars.size() && !w.chars[i + 1].text.empty()
                    && is_letter(w.chars[i + 1].text.front());
            const bool roundInside = ch == u's' && inside;
            if (roundInside || may_rise_and_descend(ch))
                owners.push_back({ &c.text[size_t(k)], c.box.left + width * (2 * k + 1) / (2 * n), roundInside });
        }
    }
    return owners;
}

} // namespace

int settle_long_s_by_descent(RnnReading& reading, const LineImage& image)
{
    const Core core = long_s_core(reading, image);
    if (core.baseline < 0)
        return 0;
    const int xh = core.height();
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::vector<StemOwner> owners = stem_owners(w);
        if (std::none_of(owners.begin(), owners.end(), [](const StemOwner& l) { return l.roundInside; }))
            continue;
        int x0 = image.width, x1 = -1;
        for (const RnnChar& c : w.chars)
            x0 = std::min(x0, c.box.left), x1 = std::max(x1, c.box.right);
        // A stem rising over the small letters and descending under them is a Fraktur long s's
        // (a round s stays within them): the reader's box of it lags its ink into the next
        // letter's ("Verſion" read "Version", its ſ's stem in the i's box), so the stem is the
        // letter's that may own one whose share is nearest, within the small letters' height.
        for (const int stem : stems_through(image, core, x0, x1)) {
            const StemOwner* nearest = nullptr;
            for (const StemOwner& l : owners)
                if (!nearest || std::abs(l.centre - stem) < std::abs(nearest->centre - stem))
                    nearest = &l;
            if (nearest->roundInside && std::abs(nearest->centre - stem) <= xh && *nearest->letter == u's')
                *nearest->letter = u'\u017F', ++changed;
        }
    }
    return changed;
}

int settle_sharp_s_by_tail(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    const Core core = long_s_core(reading, image);
    if (core.baseline < 0)
        return 0;
    const int xh = core.height();
    // The long s's stem: ink on every row from a third of the small letters' height over them down
    // into their lowest quarter.
    const auto stem_at = [&](int x) {
        for (int y = core.top - xh / 3; y <= core.baseline - xh / 4; ++y)
            if (!ink(image, x, y))
                return false;
        return true;
    };
    // The z's tail: one stroke from the small letters' lowest eighth down through the baseline a
    // fifth of their height. A round s stands on the baseline.
    const auto tail_at = [&](int x) {
        for (int y = core.baseline - xh / 8; y <= core.baseline + xh / 5; ++y)
            if (!ink(image, x, y))
                return false;
        return true;
    };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        // Each letter's share of its character's box.
        std::u16string text;
        std::vector<std::pair<int, int>> shares;
        for (const RnnChar& c : w.chars) {
            const int n = int(c.text.size()), width = c.box.right - c.box.left + 1;
            for (int k = 0; k < n; ++k)
                shares.emplace_back(c.box.left + width * k / n, c.box.left + width * (k + 1) / n - 1);
            text += c.text;
        }
        for (size_t k = 1; k < text.size() && k < shares.size(); ++k) {
            if (text[k] != u's' || (text[k - 1] != u's' && text[k - 1] != LONG_S))
                continue;
            const int x0 = std::max(0, shares[k - 1].first), x1 = std::min(image.width - 1, shares[k].second);
            int stemRight = -1;
            for (int x = x0; x <= x1; ++x)
                if (stem_at(x))
                    stemRight = x;
                else if (stemRight >= 0)
                    break;
            if (stemRight < 0)
                continue;
            bool tail = false;
            for (int x = std::max(stemRight + xh / 3, shares[k].first); x <= x1 && !tail; ++x)
                tail = tail_at(x);
            if (!tail)
                continue;
            // The lexicon spells the long s round, and the newer spelling's ss for the ß.
            const auto [a, b] = letter_run_around(text, k - 1, k + 1);
            std::u16string round = text.substr(a, b - a);
            for (char16_t& ch : round)
                if (ch == LONG_S)
                    ch = u's';
            std::u16string sharp = round;
            sharp.replace(k - 1 - a, 2, u"\u00DF");
            if (!known(sharp) && !known(round))
                continue;
            text.replace(k - 1, 2, u"\u00DF");
            respell_word(w, text);
            ++changed;
            break;
        }
    }
    return changed;
}

namespace
{

// How sharply the image's ink stands in columns with each row shifted right by `slant` (at least 0)
// pixels a row down from the top: the sum of the squares of its columns' ink. Upright stems stand
// sharpest unshifted, an italic's at its own slant.
int64_t sharpness_at_slant(const LineImage& image, double slant)
{
    std::vector<int64_t> columns(size_t(image.width) + size_t(std::ceil(slant * image.height)) + 1, 0);
    for (int y = 0; y < image.height; ++y) {
        const int shift = int(std::lround(slant * y));
        for (int x = 0; x < image.width; ++x)
            if (ink(image, x, y))
                ++columns[size_t(x + shift)];
    }
    int64_t sum = 0;
    for (const int64_t c : columns)
        sum += c * c;
    return sum;
}

// Whether the line's letters lean as an italic's do: their stems stand sharper made upright from
// one of an italic's slants than as they are.
bool letters_lean(const LineImage& image)
{
    constexpr std::array<double, 2> ITALIC_SLANTS = { 0.15, 0.25 };
    if (image.width <= 0 || image.height <= 0 || image.bits.size() < size_t(image.bytes_per_row) * size_t(image.height))
        return false;
    const int64_t upright = sharpness_at_slant(image, 0);
    return std::any_of(ITALIC_SLANTS.begin(), ITALIC_SLANTS.end(),
        [&](double slant) { return sharpness_at_slant(image, slant) > upright; });
}

} // namespace

namespace
{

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

} // namespace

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

namespace
{

constexpr int STRAIGHT_WEDGE_HEIGHT_PER_WIDTH = 2;

// A bold face's straight quote is a wedge wider than half its height, whose broad top over a
// thin foot passes curly_quote_of's round head over a tail: at eight rows or more (a curly one's
// head and tail show by then), widest in its upper half, its foot half as wide as its widest row
// or less, its upper half the heavier, its foot's middle under its top's within a pixel, and
// drawn in alike from both sides (a curly one's tail turns aside).
constexpr int BOLD_WEDGE_MIN_ROWS = 8;
bool bold_straight_wedge(const LineImage& img, const TickShape& t, const Blot& mark)
{
    if (!t.measured || mark.height() < BOLD_WEDGE_MIN_ROWS || t.lower >= t.upper || std::abs(t.lean_num) > t.lean_den
        || head_and_tail_curl(img, mark, t) != 0)
        return false;
    const auto widest = std::max_element(t.widths.begin(), t.widths.end());
    return 2 * (widest - t.widths.begin()) < mark.height() && 2 * t.widths.back() <= *widest;
}

} // namespace

int settle_curly_apostrophes_by_ink(RnnReading& reading, const LineImage& image)
{
    const Core core = measured_core(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return 0;
    std::vector<uint8_t> seen; // sized by the first search
    std::optional<bool> slanted; // measured at the first apostrophe met
    std::vector<RnnChar*> straight;
    for (RnnWord& w : reading.words)
        for (size_t k = 0; k < w.chars.size(); ++k) {
            RnnChar& c = w.chars[k];
            if (c.text != std::u16string(1, RIGHT_QUOTE) || bare_before(w, k) || bare_after(w, k))
                continue;
            if (!slanted)
                slanted = letters_lean(image);
            const Blot mark = mark_above(image, c.box, core, seen);
            if (mark.right < mark.left || mark.height() < MIN_QUOTE_ROWS || !tick_shape(image, mark).measured)
                continue;
            const bool bold = bold_straight_wedge(image, tick_shape(image, mark), mark);
            // A line sets its apostrophes alike: one curly by its ink keeps every one as read.
            if (curly_quote_of(image, mark, *slanted) != 0 && !bold)
                return 0;
            // A straight quote's wedge is half as wide as tall at most (a pixel spared); a mark
            // wider is a curly one too small or soft for its head and tail to show.
            if (STRAIGHT_WEDGE_HEIGHT_PER_WIDTH * mark.width() > mark.height() + 1 && !bold)
                continue;
            straight.push_back(&c);
        }
    for (RnnChar* c : straight)
        c->text = u"'";
    const int changed = int(straight.size());
    return changed;
}

namespace
{

// The two ticks of a double quote read over a box: the ink standing alone wholly above the small
// letters' middle, a third of their height tall or more (grain is smaller), nearest the box's
// middle, and the tick beside it on its rows (the nearer one, no further from it than its height,
// a third as tall as it or more). None where either is missing.
std::optional<std::pair<Blot, Blot>> double_quote_ticks(const LineImage& img, const RnnBox& box, const Core& core)
{
    const int xh = core.height();
    const int lowest = core.top + xh / 2;
    const Blot window { std::max(0, box.left - xh), std::min(img.width - 1, box.right + xh), 0, lowest, 0 };
    if (window.right < window.left || lowest <= 0)
        return std::nullopt;
    std::vector<uint8_t> seen(size_t(img.width) * size_t(img.height), 0);
    std::vector<Blot> blots;
    for (int y = 0; y < lowest; ++y)
        for (int x = window.left; x <= window.right; ++x) {
            if (!ink(img, x, y) || seen[size_t(y) * size_t(img.width) + size_t(x)])
                continue;
            const Blot b = blot_at(img, x, y, window, seen);
            if (b.left > window.left && b.right < window.right && b.bottom < lowest && b.width() <= xh
                && 3 * b.height() >= xh && b.height() > MIN_QUOTE_ROWS)
                blots.push_back(b);
        }
    const int middle = (box.left + box.right) / 2;
    const auto off = [&](const Blot& b) { return std::abs((b.left + b.right) / 2 - middle); };
    const Blot* first = nullptr;
    for (const Blot& b : blots)
        if ((b.left + b.right) / 2 >= box.left - xh / 2 && (b.left + b.right) / 2 <= box.right + xh / 2
            && (!first || off(b) < off(*first)))
            first = &b;
    if (!first)
        return std::nullopt;
    const Blot* twin = nullptr;
    int twinGap = 0;
    for (const Blot& b : blots) {
        if (&b == first || 3 * b.height() < first->height() || 3 * first->height() < b.height())
            continue;
        const int overlap = std::min(b.bottom, first->bottom) - std::max(b.top, first->top) + 1;
        const int gap = b.left > first->right ? b.left - first->right - 1 : first->left - b.right - 1;
        if (2 * overlap < std::min(b.height(), first->height()) || gap < 0 || gap > first->height())
            continue;
        if (!twin || gap < twinGap)
            twin = &b, twinGap = gap;
    }
    if (!twin)
        return std::nullopt;
    return first->left < twin->left ? std::pair(*first, *twin) : std::pair(*twin, *first);
}

// What a double quote's tick tells: curly (it leans on an upright line, or a head narrows to a
// tail on one side), straight (an upright bar or a wedge narrowing down, flat at its top and
// widest in its upper half, four rows tall at least), or neither.
enum class TickVerdict { untold, straight, curly };

TickVerdict double_quote_tick_verdict(const LineImage& img, const Blot& tick, bool slanted)
{
    const TickShape t = tick_shape(img, tick);
    if (!t.measured)
        return TickVerdict::untold;
    if ((!slanted && lean_of(t, tick) != 0) || head_and_tail_curl(img, tick, t) != 0)
        return TickVerdict::curly;
    // A round head (a book face's curl too soft for its tail to show) widens over its first rows;
    // a bar or a wedge is about as wide as its widest by its second row (its top row may be grey).
    const auto widest = std::max_element(t.widths.begin(), t.widths.end());
    const int top = std::max(t.widths[0], t.widths[1]);
    if (tick.height() < MIN_QUOTE_ROWS + 1 || t.lower > t.upper || 2 * (widest - t.widths.begin()) >= tick.height()
        || top + 1 < *widest)
        return TickVerdict::untold;
    return TickVerdict::straight;
}

} // namespace

int settle_curly_double_quotes_by_ink(RnnReading& reading, const LineImage& image)
{
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    std::optional<bool> slanted; // measured at the first double quote met
    std::vector<RnnChar*> straight;
    for (RnnWord& w : reading.words)
        for (RnnChar& c : w.chars) {
            const bool curly = c.text == u"\u201C" || c.text == u"\u201D";
            if (!curly && c.text != u"\"")
                continue;
            if (!slanted)
                slanted = letters_lean(image);
            const auto ticks = double_quote_ticks(image, c.box, core);
            if (!ticks)
                continue;
            const TickVerdict a = double_quote_tick_verdict(image, ticks->first, *slanted);
            const TickVerdict b = double_quote_tick_verdict(image, ticks->second, *slanted);
            // A line sets its quotes alike: one curly by its ink keeps every one as read.
            if (a == TickVerdict::curly || b == TickVerdict::curly)
                return 0;
            if (curly && a == TickVerdict::straight && b == TickVerdict::straight)
                straight.push_back(&c);
        }
    for (RnnChar* c : straight)
        c->text = u"\"";
    const int changed = int(straight.size());
    return changed;
}

int settle_mixed_double_quote_pairs(RnnReading& reading, const LineImage& image)
{
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    struct Quote {
        RnnChar* c = nullptr;
        bool opens = false, closes = false;
    };
    std::vector<Quote> quotes;
    for (RnnWord& w : reading.words)
        for (size_t k = 0; k < w.chars.size(); ++k) {
            const std::u16string& t = w.chars[k].text;
            if (t == u"\"" || t == u"\u201C" || t == u"\u201D")
                quotes.push_back({ &w.chars[k], bare_before(w, k), bare_after(w, k) });
        }
    std::optional<bool> slanted; // measured at the first pair met
    std::vector<RnnChar*> straight;
    for (size_t k = 0; k + 1 < quotes.size(); ++k) {
        const Quote& open = quotes[k];
        const Quote& close = quotes[k + 1];
        if (!open.opens || open.closes || !close.closes || close.opens)
            continue;
        ++k;
        if ((open.c->text == u"\"") == (close.c->text == u"\""))
            continue;
        if (!slanted)
            slanted = letters_lean(image);
        const auto ink_of = [&](const Quote& q) { return double_quote_ticks(image, q.c->box, core); };
        const auto openTicks = ink_of(open), closeTicks = ink_of(close);
        if (!openTicks || !closeTicks)
            continue;
        const auto verdict = [&](const Blot& tick) { return double_quote_tick_verdict(image, tick, *slanted); };
        const TickVerdict v[] = { verdict(openTicks->first), verdict(openTicks->second), verdict(closeTicks->first),
            verdict(closeTicks->second) };
        if (std::any_of(std::begin(v), std::end(v), [](TickVerdict t) { return t == TickVerdict::curly; }))
            continue;
        const bool openStraight = open.c->text == u"\"";
        const TickVerdict* own = openStraight ? v : v + 2;
        if (own[0] == TickVerdict::straight && own[1] == TickVerdict::straight)
            straight.push_back(openStraight ? close.c : open.c);
    }
    for (RnnChar* c : straight)
        c->text = u"\"";
    const int changed = int(straight.size());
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

LineImage picture_of_box(const LineImage& image, const RnnBox& box)
{
    LineImage out;
    const int left = std::max(0, box.left), right = std::min(image.width - 1, box.right);
    const int top = std::max(0, box.top), bottom = std::min(image.height - 1, box.bottom);
    if (right < left || bottom < top || image.bits.size() < size_t(image.bytes_per_row) * size_t(image.height))
        return out;
    // Paper around the ink, a quarter of its height on every side, as a line's picture has.
    const int margin = std::max(1, (bottom - top + 1) / 4);
    out.width = right - left + 1 + 2 * margin;
    out.height = bottom - top + 1 + 2 * margin;
    out.bytes_per_row = (out.width + 7) / 8;
    out.resolution = image.resolution;
    out.bits.assign(size_t(out.bytes_per_row) * size_t(out.height), 0);
    const bool grey = image.grey.size() >= size_t(image.width) * size_t(image.height);
    if (grey)
        out.grey.assign(size_t(out.width) * size_t(out.height), 255);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const int ox = x - left + margin, oy = y - top + margin;
            if (ink(image, x, y))
                out.bits[size_t(oy) * size_t(out.bytes_per_row) + size_t(ox / 8)] |= uint8_t(0x80 >> (ox % 8));
            if (grey)
                out.grey[size_t(oy) * size_t(out.width) + size_t(ox)] = image.grey[size_t(y) * size_t(image.width) + size_t(x)];
        }
    return out;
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

namespace
{

// The ink of a character's box: the blot of its inkiest column within the small letters' rows,
// followed a small letter's height beyond the box (a serif or a flag reaches out of it), or an
// empty blot. `seen` marks the blot's pixels alone.
Blot stem_blot(const LineImage& image, const RnnBox& box, const Core& core, std::vector<uint8_t>& seen)
{
    const int xh = core.height();
    const int x0 = std::max(0, box.left), x1 = std::min(image.width - 1, box.right);
    const int y0 = std::max(0, core.top), y1 = std::min(image.height - 1, core.baseline);
    int best = -1, bestInk = 0;
    for (int x = x0; x <= x1; ++x) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            n += ink(image, x, y) ? 1 : 0;
        if (n > bestInk)
            best = x, bestInk = n;
    }
    if (best < 0)
        return Blot {};
    const int middle = (y0 + y1) / 2;
    int seedY = -1;
    for (int d = 0; d <= (y1 - y0) / 2 + 1 && seedY < 0; ++d)
        if (ink(image, best, middle - d))
            seedY = middle - d;
        else if (ink(image, best, middle + d))
            seedY = middle + d;
    if (seedY < y0 || seedY > y1)
        return Blot {};
    const Blot window { std::max(0, box.left - xh), std::min(image.width - 1, box.right + xh), 0, image.height - 1, 0 };
    seen.assign(size_t(image.width) * size_t(image.height), 0);
    return blot_at(image, best, seedY, window, seen);
}

// A capital I's stem: as tall as a capital over the small letters, standing on their baseline,
// narrow, and at its head and foot reaching as far to one side as to the other (a serif I's bars,
// or none). A one's flag reaches left of its head by more than half a stem, a bracket's bars right
// of its head and foot; a bar's stem hangs below the baseline. The stem may lean (italic): its
// middle rows' centres give the lean.
bool is_plain_capital_stem(const LineImage& image, const Blot& b, const Core& core, const std::vector<uint8_t>& seen)
{
    constexpr int CAPITAL_RISE_SHARE = 4, FOOT_SHARE = 8, END_SHARE = 5;
    constexpr double MOST_LEAN = 0.4;
    const int xh = core.height();
    if (b.right < b.left || xh <= 0 || b.top > core.top - std::max(1, xh / CAPITAL_RISE_SHARE)
        || std::abs(b.bottom - core.baseline) > std::max(1, xh / FOOT_SHARE) || 2 * b.width() > b.height())
        return false;
    std::vector<int> lefts, rights;
    for (int y = b.top; y <= b.bottom; ++y) {
        int l = -1, r = -1;
        for (int x = b.left; x <= b.right; ++x)
            if (seen[size_t(y) * size_t(image.width) + size_t(x)] && ink(image, x, y))
                r = x, l = l < 0 ? x : l;
        if (l < 0)
            return false; // a stem has ink in every row
        lefts.push_back(l), rights.push_back(r);
    }
    const int h = b.height(), from = h / 4, to = h - 1 - h / 4;
    if (to - from < 2)
        return false;
    std::vector<int> widths;
    double sy = 0, sc = 0, syy = 0, syc = 0;
    for (int i = from; i <= to; ++i) {
        widths.push_back(rights[size_t(i)] - lefts[size_t(i)] + 1);
        const double c = 0.5 * (lefts[size_t(i)] + rights[size_t(i)]);
        sy += i, sc += c, syy += double(i) * i, syc += i * c;
    }
    const double n = double(widths.size()), den = n * syy - sy * sy;
    const double lean = den != 0 ? (n * syc - sy * sc) / den : 0, at0 = (sc - lean * sy) / n;
    std::nth_element(widths.begin(), widths.begin() + widths.size() / 2, widths.end());
    const double stem = widths[widths.size() / 2];
    if (std::abs(lean) > MOST_LEAN || 3 * stem > h)
        return false;
    const double slack = std::max(1.0, stem / 2);
    const auto reaches_evenly = [&](int first, int last) {
        double left = 0, right = 0;
        for (int i = std::max(0, first); i <= std::min(h - 1, last); ++i) {
            const double c = at0 + lean * i;
            left = std::max(left, c - stem / 2 - lefts[size_t(i)]);
            right = std::max(right, rights[size_t(i)] - c - stem / 2);
        }
        return std::abs(left - right) <= slack;
    };
    const int end = std::max(1, h / END_SHARE);
    return reaches_evenly(0, end - 1) && reaches_evenly(h - end, h - 1);
}

// The word's letters after its first character, its closing marks aside.
std::u16string letters_after_first(const RnnWord& w)
{
    std::u16string t;
    for (size_t i = 1; i < w.chars.size(); ++i)
        t += w.chars[i].text;
    while (!t.empty() && std::u16string_view(u".,;:!?'\u2019\"\u201D)").find(t.back()) != std::u16string_view::npos)
        t.pop_back();
    return t;
}

bool all_small_latin(const std::u16string& t, size_t least)
{
    return t.size() >= least && std::all_of(t.begin(), t.end(), [](char16_t c) { return is_small_latin(c); });
}

// The languages of which a capital I alone is a word: English's pronoun, Swedish's preposition,
// Italian's article; elsewhere a lone one before a word is the figure (1 exactamente).
bool reads_lone_capital_i(int language)
{
    return language == common::ENGLISH || language == common::ENGLISH_UK || language == common::SWEDISH
        || language == common::ITALIAN;
}

} // namespace

int settle_opening_capital_i(RnnReading& reading, const LineImage& image)
{
    // The short words a capital I opens, read after a one or a bracket in the same word (It, Il,
    // Ils, In, Is, If, Im, Ich); a figure before small letters is a unit's or an ordinal's (1st, 1er).
    static const std::u16string_view TAILS[] = { u"t", u"l", u"ls", u"n", u"s", u"f", u"m", u"ch" };
    if (reading.words.empty() || reading.words.front().chars.empty())
        return 0;
    RnnWord& w = reading.words.front();
    RnnChar& first = w.chars.front();
    if (first.text != u"1" && first.text != u"[" && first.text != u"|")
        return 0;
    bool word = false;
    if (w.chars.size() > 1) {
        const std::u16string tail = letters_after_first(w);
        word = std::find(std::begin(TAILS), std::end(TAILS), tail) != std::end(TAILS)
            && (reading.words.size() < 2 || reading.words[1].chars.empty()
                || (!reading.words[1].chars.front().text.empty() && is_letter(reading.words[1].chars.front().text.front())));
    } else if (reading.words.size() > 1 && reads_lone_capital_i(reading.language)) {
        // The word alone (I think, I de, I membri): a word of two small letters or more after
        // it, no figure's unit (1 x).
        std::u16string next = reading.words[1].text();
        while (!next.empty() && std::u16string_view(u".,;:!?").find(next.back()) != std::u16string_view::npos)
            next.pop_back();
        word = all_small_latin(next, 2);
    }
    if (!word)
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const Core core = core_beside(skewed_core(image, line), first.box);
    std::vector<uint8_t> seen;
    const Blot stem = stem_blot(image, first.box, core, seen);
    if (!is_plain_capital_stem(image, stem, core, seen))
        return 0;
    first.text = u"I";
    spell_from_words(reading);
    return 1;
}

namespace
{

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

} // namespace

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

namespace
{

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

} // namespace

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

int settle_small_capitals(RnnReading& reading, const LineImage& image)
{
    // Small letters no taller than the small letters' top: their ink tells that top.
    constexpr std::u16string_view SHORT_LETTERS = u"acemnorsuvwxz";
    // A small capital's top stands within this share of the small letters' height of its
    // neighbour's (a round letter overshoots by a row or two); a capital rises a third of it over
    // them or more.
    constexpr int AT_TOP_SHARE = 8;
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    const int slack = std::max(1, core.height() / AT_TOP_SHARE);
    // The highest ink row of the columns of box b, -1 for none down to the base line.
    const auto top_of = [&](const RnnBox& b, bool middle) {
        const int margin = middle ? (b.right - b.left) / 8 : 0;
        const int x0 = b.left + margin, x1 = b.right - margin;
        if (x1 < x0)
            return -1;
        for (int y = 0; y <= core.baseline; ++y)
            if (ink_in(image, x0, x1, y, y))
                return y;
        return -1;
    };
    const auto is_short = [&](const RnnChar& c) {
        return c.text.size() == 1 && SHORT_LETTERS.find(c.text[0]) != std::u16string_view::npos;
    };
    // The line's small letters' top, which the capital must stand at too: the reader's boxes may
    // miss a capital's ink, and one measure alone reads a capital's sliver as a small letter.
    constexpr size_t MIN_SHORT_LETTERS = 3;
    std::vector<int> tops;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars)
            if (is_short(c)) {
                const int t = top_of(c.box, true);
                if (t >= 0)
                    tops.push_back(t);
            }
    if (tops.size() < MIN_SHORT_LETTERS)
        return 0;
    std::nth_element(tops.begin(), tops.begin() + ptrdiff_t(tops.size() / 2), tops.end());
    const int lineTop = tops[tops.size() / 2];
    int changed = 0;
    for (RnnWord& w : reading.words) {
        // A small letter of its own shape in the word (not a twin of its capital's shape, nor a
        // stroke a small capital I may be read as): a word of small capitals alone keeps them.
        const bool witness = std::any_of(w.chars.begin(), w.chars.end(), [](const RnnChar& c) {
            if (c.text.size() != 1)
                return false;
            const char16_t b = bare_letter(c.text[0]);
            return b >= u'a' && b <= u'z' && std::u16string_view(u"cosuvwxzijl").find(b) == std::u16string_view::npos;
        });
        if (!witness)
            continue;
        std::vector<size_t> lowered;
        for (size_t k = 0; k < w.chars.size(); ++k) {
            const RnnChar& c = w.chars[k];
            if (c.text.size() != 1 || c.text[0] < u'A' || c.text[0] > u'Z')
                continue;
            // Measured against the nearest short letter of the word, not the line's: a skewed or
            // curved line's small letters stand higher at one end than at the other.
            int near = -1;
            for (size_t d = 1; near < 0 && d < w.chars.size(); ++d) {
                if (k + d < w.chars.size() && is_short(w.chars[k + d]))
                    near = int(k + d);
                else if (k >= d && is_short(w.chars[k - d]))
                    near = int(k - d);
            }
            if (near < 0)
                continue;
            // The short letter's own columns: the reader's boxes overlap, and a capital's arm
            // reaching into its neighbour's box (Va, We) would set its top there.
            RnnBox own = w.chars[size_t(near)].box;
            if (near > int(k))
                own.left = std::max(own.left, c.box.right + 1);
            else
                own.right = std::min(own.right, c.box.left - 1);
            const int quarter = (own.right - own.left) / 4;
            own.left += quarter, own.right -= quarter;
            const int small = top_of(own, false);
            // The whole box, so that no part of a capital's ink rises over the small letters
            // unseen; and ink at their top, so that a box holding a capital's foot alone is none.
            const int t = top_of(c.box, false);
            if (small < 0 || t < 0 || std::abs(t - small) > slack || std::abs(t - lineTop) > slack)
                continue;
            lowered.push_back(k);
        }
        for (size_t k : lowered) {
            w.chars[k].text[0] = char16_t(w.chars[k].text[0] + 0x20);
            ++changed;
        }
    }
    return changed;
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

namespace
{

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

} // namespace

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

namespace
{

Accent accent_in(const LineImage& img, const Blot& mark)
{
    return rereading::accent_in(img, mark.left, mark.top, mark.right, mark.bottom);
}

// The mark over a letter's box with the pieces beside it in its rows (the two dots of a
// diaeresis): the ink standing alone above the small letters' middle, nearest the box's middle.
Blot whole_mark_above(const LineImage& img, const RnnBox& box, const Core& core, std::vector<uint8_t>& seen)
{
    Blot mark = mark_above(img, box, core, seen);
    if (mark.right < mark.left)
        return mark;
    const int xh = core.height();
    const int lowest = core.top + xh / 2;
    const Blot window { std::max(0, mark.left - xh), std::min(img.width - 1, mark.right + xh), 0, lowest, 0 };
    clear_seen(seen, img, window, window.left + 1, window.right - 1, mark.top, mark.bottom);
    Blot whole = mark;
    for (int y = mark.top; y <= mark.bottom; ++y)
        for (int x = window.left + 1; x < window.right; ++x) {
            if (!ink(img, x, y) || seen[size_t(y) * size_t(img.width) + size_t(x)])
                continue;
            const Blot b = blot_at(img, x, y, window, seen);
            if (b.left > window.left && b.right < window.right && b.bottom < lowest && b.width() <= xh)
                whole.left = std::min(whole.left, b.left), whole.right = std::max(whole.right, b.right),
                whole.top = std::min(whole.top, b.top), whole.bottom = std::max(whole.bottom, b.bottom);
        }
    return whole.width() <= xh ? whole : mark;
}

// The diaeresis form of a capital read bare whose two dots a heavy face runs into its top
// (vek_dec_diaeresis_joined over the box's columns, the line's rows down to its baseline); 0
// where the capital takes none or its ink shows none.
char16_t joined_diaeresis_over(const LineImage& img, const RnnChar& c, const Core& core)
{
    static constexpr std::u16string_view CAPITALS = u"AOU", MARKED = u"\u00C4\u00D6\u00DC";
    if (c.text.size() != 1 || CAPITALS.find(c.text[0]) == std::u16string_view::npos)
        return 0;
    const int left = std::max(0, c.box.left), right = std::min(img.width - 1, c.box.right);
    const int rows = std::min(img.height, core.baseline + 1);
    if (right <= left || rows < 3)
        return 0;
    const int w = right - left + 1, wpr = (w + 31) / 32;
    std::vector<uint32_t> bits(size_t(wpr) * size_t(rows), 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x)
            if (ink(img, left + x, y))
                bits[size_t(y) * size_t(wpr) + size_t(x / 32)] |= 0x80000000u >> (x % 32);
    if (!vek_dec_diaeresis_joined(bits.data(), rows, w))
        return 0;
    return MARKED[CAPITALS.find(c.text[0])];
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

} // namespace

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

namespace
{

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

} // namespace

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

int settle_doubled_quotes(RnnReading& reading)
{
    int dropped = 0;
    for (RnnWord& w : reading.words) {
        for (RnnChar& c : w.chars)
            if (c.text == u"'\u2018" || c.text == u"\u2018'")
                c.text = u"\u2018", ++dropped;
            else if (c.text == u"'\u2019" || c.text == u"\u2019'")
                c.text = u"\u2019", ++dropped;
        for (size_t i = 0; i + 1 < w.chars.size();) {
            RnnChar& a = w.chars[i];
            RnnChar& b = w.chars[i + 1];
            const bool straightFirst = a.text == u"'" && is_curly_single_quote(b.text);
            if (!straightFirst && !(is_curly_single_quote(a.text) && b.text == u"'")) {
                ++i;
                continue;
            }
            RnnChar& curly = straightFirst ? b : a;
            curly.box.left = std::min(a.box.left, b.box.left), curly.box.right = std::max(a.box.right, b.box.right);
            w.chars.erase(w.chars.begin() + ptrdiff_t(straightFirst ? i : i + 1));
            ++dropped;
        }
    }
    return dropped;
}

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

} // namespace rereading

namespace rereading
{

namespace
{

// Every blot of the image, eight ways connected.
std::vector<Blot> blots_of(const LineImage& image)
{
    std::vector<Blot> blots;
    for (const InkBlot& b : ink_blots(image, 0, image.height - 1, 0, image.height - 1))
        blots.push_back({ b.left, b.right, b.top, b.bottom, b.pixels });
    return blots;
}

// The ink of a character: the largest blot whose middle stands within its box's columns (none,
// right < left, when the box holds no ink).
Blot largest_blot_in(const std::vector<Blot>& blots, const RnnBox& box)
{
    Blot best;
    for (const Blot& b : blots) {
        const int middle = (b.left + b.right) / 2;
        if (middle >= box.left && middle <= box.right && b.pixels > best.pixels)
            best = b;
    }
    return best;
}

} // namespace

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

int settle_strokes_in_codes(RnnReading& reading, const LineImage& image, const uint8_t* charset)
{
    // Fewer figures give no common height.
    constexpr size_t MIN_FIGURES = 2;
    constexpr std::u16string_view STROKES = u"1Il", LOOKALIKES = u"OISZBGl", JOINTS = u"-~\u2013";
    if (image.width <= 0 || image.height <= 0)
        return 0;
    std::vector<Blot> blots;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        // A code with a letter of its own (not an ISBN's figures and strokes alone).
        if (!vek_dec_is_code(text) || std::none_of(text.begin(), text.end(), [&](char16_t c) {
                return dec_is_letter(c) && !dec_is_digit(c) && STROKES.find(c) == STROKES.npos;
            }))
            continue;
        // The strokes of its parts of figures and look-alikes.
        std::vector<size_t> strokes, inPart;
        bool figured = true;
        for (size_t i = 0; i <= w.chars.size(); ++i) {
            const std::u16string* t = i < w.chars.size() ? &w.chars[i].text : nullptr;
            if (!t || (t->size() == 1 && JOINTS.find((*t)[0]) != JOINTS.npos)) {
                if (figured)
                    strokes.insert(strokes.end(), inPart.begin(), inPart.end());
                inPart.clear(), figured = true;
                continue;
            }
            if (t->size() == 1 && STROKES.find((*t)[0]) != STROKES.npos)
                inPart.push_back(i);
            for (char16_t c : *t)
                if (dec_is_letter(c) && !dec_is_digit(c) && LOOKALIKES.find(c) == LOOKALIKES.npos)
                    figured = false;
        }
        if (strokes.empty())
            continue;
        if (blots.empty())
            blots = blots_of(image);
        std::vector<int> heights;
        for (const RnnChar& c : w.chars)
            if (c.text.size() == 1 && dec_is_digit(c.text[0]) && c.text[0] != u'1')
                if (const Blot b = largest_blot_in(blots, c.box); b.right >= b.left)
                    heights.push_back(b.height());
        const int figureHeight = heights.size() >= MIN_FIGURES ? median_of(heights) : 0;
        for (size_t i : strokes) {
            const Blot b = largest_blot_in(blots, w.chars[i].box);
            if (b.right < b.left)
                continue;
            // The blot's own ink, as the decision measures a shape's.
            const int words = (b.width() + 31) / 32;
            std::vector<uint32_t> bits(size_t(words) * size_t(b.height()), 0);
            for (int y = b.top; y <= b.bottom; ++y)
                for (int x = b.left; x <= b.right; ++x)
                    if (ink(image, x, y))
                        bits[size_t(y - b.top) * size_t(words) + size_t((x - b.left) / 32)] |= 0x80000000u >> ((x - b.left) % 32);
            const DecStrokeTop top = vek_dec_stroke_top(bits.data(), b.height(), b.width());
            if (top == DecStrokeTop::Flag && figureHeight == 0)
                continue;
            if (const char16_t meant = vek_dec_stroke_choice(w.chars[i].text[0], top, b.height() > figureHeight, charset))
                w.chars[i].text[0] = meant, ++changed;
        }
    }
    return changed;
}

} // namespace rereading

namespace rereading
{

namespace
{

// Which of two letters of one body a character's ink is shaped as: the first of the pair, the
// second, or neither told.
enum class Likeness { Unknown, First, Second };

// The leftmost and rightmost ink of the rows y0..y1 (before y1) within the columns; left > right
// for none.
std::pair<int, int> ink_edges(const LineImage& img, int y0, int y1, int x0, int x1)
{
    int lo = x1 + 1, hi = x0 - 1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (ink(img, x, y))
                lo = std::min(lo, x), hi = std::max(hi, x);
    return { lo, hi };
}

// A letter's largest blot wider than its box and half again is joined to a neighbour ("ft",
// "tt"): its shape tells nothing of the letter's.
constexpr int JOINED_WIDTH_NUM = 3, JOINED_WIDTH_DEN = 2;

// An f's or a t's top over its bar: an f's hook reaches right of its stem (First), a t's stem
// rises plain (Second; a serif's flag, if any, to its left); unknown where the letter's ink is
// joined to its neighbours, holds no bar or rises too little over it to tell.
Likeness stem_top(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core&)
{
    // The stem over the bar is five rows tall at least to show its top; an italic stem leans a
    // column in four rows at most.
    constexpr int MIN_RISE = 5, LEAN_ROWS_A_COLUMN = 4;
    const Blot b = largest_blot_in(blots, box);
    if (b.right < b.left || JOINED_WIDTH_DEN * b.width() > JOINED_WIDTH_NUM * (box.right - box.left + 1))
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
    if (b.right < b.left || JOINED_WIDTH_DEN * b.width() > JOINED_WIDTH_NUM * (box.right - box.left + 1) || core.baseline >= b.bottom)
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
    if (b.right < b.left || JOINED_WIDTH_DEN * b.width() > JOINED_WIDTH_NUM * (box.right - box.left + 1)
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
    if (b.right < b.left || JOINED_WIDTH_DEN * b.width() > JOINED_WIDTH_NUM * (box.right - box.left + 1)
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
    if (b.right < b.left || JOINED_WIDTH_DEN * b.width() > JOINED_WIDTH_NUM * (box.right - box.left + 1)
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
    if (b.right < b.left || JOINED_WIDTH_DEN * b.width() > JOINED_WIDTH_NUM * (box.right - box.left + 1)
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
    if (b.right < b.left || JOINED_WIDTH_DEN * b.width() > JOINED_WIDTH_NUM * (box.right - box.left + 1)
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

// The words of a text, parted at its spaces.
std::vector<std::u16string> spaced_words(const std::u16string& text)
{
    std::vector<std::u16string> words;
    for (size_t a = 0; a < text.size();) {
        const size_t b = std::min(text.find(u' ', a), text.size());
        if (b > a)
            words.push_back(text.substr(a, b - a));
        a = b + 1;
    }
    return words;
}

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

} // namespace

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

int settle_twins_the_lexicon_leaves_open_by_ink(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters tell no word: an option's letter, an abbreviation.
    constexpr size_t MIN_LETTERS = 3;
    std::optional<Core> line;
    std::optional<SkewedCore> skew;
    std::optional<std::vector<Blot>> blots;
    int changed = 0;
    for (const InkTwins& pair : kInkTwins) {
        const auto of_pair = [&](const RnnChar& c) {
            return c.text.size() == 1 && (c.text[0] == pair.first || c.text[0] == pair.second);
        };
        // The pair's letters the lexicon does not hold to: one to a run of letters, its own
        // character, the word known with either.
        std::vector<RnnChar*> doubted;
        for (RnnWord& w : reading.words) {
            const std::u16string text = w.text();
            for (const auto& [a, b] : letter_runs(text)) {
                std::u16string letters = text.substr(a, b - a);
                const auto at = [&](size_t k) { return letters[k] == pair.first || letters[k] == pair.second; };
                size_t place = std::u16string::npos, count = 0;
                for (size_t k = 0; k < letters.size(); ++k)
                    if (at(k))
                        place = k, ++count;
                if (letters.size() < MIN_LETTERS || count != 1 || (letters[place] == pair.first && !pair.overrulesFirst)
                    || !known(letters))
                    continue;
                letters[place] = letters[place] == pair.first ? pair.second : pair.first;
                if (!known(letters))
                    continue;
                size_t offset = 0;
                for (RnnChar& c : w.chars) {
                    if (offset == a + place && of_pair(c))
                        doubted.push_back(&c);
                    offset += c.text.size();
                }
            }
        }
        if (doubted.empty())
            continue;
        if (!line) {
            line = measured_core(image);
            if (line->baseline < 0)
                return 0;
            skew = skewed_core(image, *line), blots = blots_of(image);
        }
        const auto shape_of = [&](const RnnChar& c) {
            return pair.shape(image, *blots, c.box, core_beside(*skew, c.box));
        };
        const auto as_read = [&](const RnnChar& c) { return c.text[0] == pair.first ? Likeness::First : Likeness::Second; };
        const auto as_other = [&](const RnnChar& c) { return c.text[0] == pair.first ? Likeness::Second : Likeness::First; };
        const auto is_doubted = [&](const RnnChar& c) { return std::find(doubted.begin(), doubted.end(), &c) != doubted.end(); };
        // The line's other letters of the pair each shaped as itself, and one at least of the
        // letter the ink would make so shaped: in a face whose letters of the pair are shaped as
        // the other's, or on a scan that blurs their shapes (a fax's q, a heavy print's t), the
        // ink tells the two apart no more.
        bool contradicts = false;
        bool shown[2] = { false, false }; // a first, a second shaped as itself
        for (const RnnWord& w : reading.words)
            for (const RnnChar& c : w.chars) {
                if (!of_pair(c) || is_doubted(c))
                    continue;
                const Likeness shape = shape_of(c);
                contradicts |= shape == as_other(c);
                shown[c.text[0] == pair.first ? 0 : 1] |= shape == as_read(c);
            }
        if (contradicts)
            continue;
        for (RnnWord& w : reading.words) {
            bool any = false;
            for (RnnChar& c : w.chars)
                if (is_doubted(c) && shown[c.text[0] == pair.first ? 1 : 0] && shape_of(c) == as_other(c))
                    c.text.assign(1, c.text[0] == pair.first ? pair.second : pair.first), any = true;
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

int settle_dotted_capital_i_by_ink(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // Fewer letters tell no word: "In" beside "in" is a sentence's own choice.
    constexpr size_t MIN_LETTERS = 3;
    // The dot stands within half the small letters' height over them: a capital's top stands
    // higher, and its stem runs up to it unbroken.
    constexpr int DOT_REACH_DEN = 2;
    std::optional<SkewedCore> skew;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const std::vector<std::pair<size_t, size_t>> runs = letter_runs(text);
        if (runs.empty())
            continue;
        const auto [a, b] = runs.front();
        if (b - a < MIN_LETTERS || text[a] != u'I' || is_capital(text[a + 1]))
            continue;
        std::u16string letters = text.substr(a, b - a);
        letters[0] = u'i';
        if (!known(letters))
            continue;
        // The I's character and its share of the box: the reader reads the letters of one
        // connected blot in one character ("Ins"), each an equal share of its columns.
        RnnChar* holder = nullptr;
        size_t offset = 0;
        for (RnnChar& c : w.chars) {
            if (offset == a && !c.text.empty() && c.text[0] == u'I')
                holder = &c;
            offset += c.text.size();
        }
        if (!holder)
            continue;
        RnnBox share = holder->box;
        share.right = share.left + (share.right - share.left + 1) / int(holder->text.size()) - 1;
        if (share.right < share.left)
            continue;
        if (!skew) {
            const Core line = measured_core(image);
            if (line.baseline < 0)
                return changed;
            skew = skewed_core(image, line);
        }
        const Core core = core_beside(*skew, share);
        const int xh = core.height();
        if (xh < DOT_REACH_DEN * 2)
            continue;
        // The ink met first from the share's left in each row, its width: the I's, or the i's,
        // without the next letter's.
        const auto first_run = [&](int y) {
            int x = share.left;
            while (x <= share.right && !ink(image, x, y))
                ++x;
            const int start = x;
            while (x <= share.right && ink(image, x, y))
                ++x;
            return x - start;
        };
        // Over the small letters' top, the dot: rows of ink over a bare row and the stem's top
        // under it; or, where heavy ink ran the dot into its stem, a serif that flags out at the
        // small letters' top wider than anything over it. A capital's stem runs up unbroken, as
        // wide as its top or narrower (its serifs stand at its top and foot).
        const int from = std::max(0, core.top - xh / DOT_REACH_DEN);
        bool dot = false, gap = false, stem = false;
        int widestOver = 0, widestTop = 0;
        for (int y = from; y < core.top; ++y) {
            const int width = first_run(y);
            widestOver = std::max(widestOver, width);
            if (width > 0 && !gap)
                dot = true;
            else if (width == 0 && dot)
                gap = true;
            else if (width > 0 && gap)
                stem = true;
        }
        for (int y = core.top; y <= core.top + xh / 4; ++y)
            widestTop = std::max(widestTop, first_run(y));
        stem = stem || (gap && widestTop > 0);
        const bool flagged = widestOver > 0 && 4 * widestTop >= 5 * widestOver && widestTop - widestOver >= 2;
        if (!((dot && gap && stem) || flagged) || ink_in(image, share.left, share.right, 0, from - 1))
            continue;
        holder->text[0] = u'i';
        ++changed;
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

int settle_lone_twin_capitals_by_ink(RnnReading& reading, const LineImage& image)
{
    // The line's small letters are measured where they are most of its letters: twice its
    // capitals, four at least (a line of capitals has its capitals' rows for its core).
    constexpr int MIN_SMALL = 4, SMALL_PER_CAPITAL = 2;
    // A capital rises over the small letters by a third of their height in the text faces; a
    // letter whose top stands within an eighth of it of theirs is the small one.
    constexpr int SMALL_REACH_IN_CORE = 8;
    int small = 0, capitals = 0;
    for (const char16_t c : reading.text)
        small += dec_is_small(c), capitals += dec_is_capital(c);
    if (small < MIN_SMALL || small < SMALL_PER_CAPITAL * capitals)
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        const auto [a, b] = span_between_marks(text);
        if (b != a + 1 || !dec_is_capital(text[a]) || !dec_case_twin(text[a]) || !dec_twin_heights_compare(text[a]))
            continue;
        const auto letter = std::find_if(w.chars.begin(), w.chars.end(),
            [&](const RnnChar& c) { return c.text.size() == 1 && c.text[0] == text[a]; });
        if (letter == w.chars.end())
            continue;
        const Core core = core_beside(skew, letter->box);
        int top = -1;
        for (int y = 0; y <= core.baseline && top < 0; ++y)
            if (ink_in(image, letter->box.left, letter->box.right, y, y))
                top = y;
        if (top < 0 || SMALL_REACH_IN_CORE * (core.top - top) > core.height())
            continue;
        letter->text.assign(1, char16_t(dec_case_twin(text[a])));
        ++changed;
    }
    return changed;
}

int settle_letters_read_once(RnnReading& reading, const LineImage& image)
{
    // Two witnesses at least: one letter read so might itself be two.
    constexpr int MIN_WITNESSES = 2;
    // A blot is one of the line's letter's where its width and height are within a fifth of the
    // middle ones of that letter's (a broken letter's pieces are half its width or less).
    constexpr int LIKE_NUM = 5, LIKE_DEN = 4;
    // The box of a letter read once for two is nine tenths of twice the letter's boxes wide at least.
    constexpr int BOX_NUM = 10, BOX_DEN = 9;
    constexpr int TWIN_ROWS_IN_X_HEIGHT = 8, TWIN_WIDTH_IN = 8, TWIN_INK_IN = 5;
    // Letters read twice are round or of two stems: three fifths of the small letters' height wide.
    constexpr int ROUND_WIDTH_NUM = 3, ROUND_WIDTH_IN = 5;
    // The ink is looked at only where a letter's box is about two of its kind's wide (the middle
    // of the line's boxes of that letter, itself among them): most lines hold none.
    std::array<std::vector<int>, 26> boxWidths;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars)
            if (c.text.size() == 1 && c.text[0] >= u'a' && c.text[0] <= u'z')
                boxWidths[size_t(c.text[0] - u'a')].push_back(c.box.right - c.box.left + 1);
    bool wide = false;
    for (const std::vector<int>& v : boxWidths)
        if (int(v.size()) > MIN_WITNESSES)
            wide |= BOX_NUM * *std::max_element(v.begin(), v.end()) >= BOX_DEN * 2 * median_of(v);
    if (!wide)
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const std::vector<Blot> blots = blots_of(image);
    // The blots of letter height standing wholly within a character's columns (a pixel of slack).
    const auto blots_within = [&](const RnnBox& box) {
        std::vector<Blot> in;
        for (const Blot& b : blots)
            if (b.left >= box.left - 1 && b.right <= box.right + 1 && 2 * b.height() >= line.height()
                && b.top <= line.baseline && b.bottom >= line.top)
                in.push_back(b);
        std::sort(in.begin(), in.end(), [](const Blot& a, const Blot& b) { return a.left < b.left; });
        return in;
    };
    const auto like = [](int v, int middle) { return LIKE_DEN * v <= LIKE_NUM * middle && LIKE_NUM * v >= LIKE_DEN * middle; };
    // Each small letter the line reads two of in one character's box, with the shapes of its
    // letters read one to a box.
    struct Letter {
        std::vector<int> widths, heights, boxes;
    };
    std::array<Letter, 26> shapes;
    // A blot a quarter of whose columns another character's box of the word reaches over is
    // that character's, or torn from it (the reader's boxes overlap where letters kern).
    const auto claimed_elsewhere = [&](size_t n, size_t i, const Blot& b) {
        const std::vector<RnnChar>& chars = reading.words[n].chars;
        for (size_t j = 0; j < chars.size(); ++j) {
            const int shared = std::min(b.right, chars[j].box.right) - std::max(b.left, chars[j].box.left) + 1;
            if (j != i && 4 * shared > b.width())
                return true;
        }
        return false;
    };
    struct Twice {
        size_t word, at;
        Blot a, b;
    };
    std::vector<Twice> twice;
    for (size_t n = 0; n < reading.words.size(); ++n)
        for (size_t i = 0; i < reading.words[n].chars.size(); ++i) {
            const RnnChar& c = reading.words[n].chars[i];
            if (c.text.size() != 1 || c.text[0] < u'a' || c.text[0] > u'z')
                continue;
            const std::vector<Blot> in = blots_within(c.box);
            Letter& l = shapes[size_t(c.text[0] - u'a')];
            if (in.size() == 1)
                l.widths.push_back(in[0].width()), l.heights.push_back(in[0].height()),
                    l.boxes.push_back(c.box.right - c.box.left + 1);
            else if (in.size() == 2 && in[0].right < in[1].left && !claimed_elsewhere(n, i, in[0])
                && !claimed_elsewhere(n, i, in[1]))
                twice.push_back({ n, i, in[0], in[1] });
        }
    int changed = 0;
    // From the line's end: a letter put in shifts none of those still to judge.
    for (auto t = twice.rbegin(); t != twice.rend(); ++t) {
        RnnWord& w = reading.words[t->word];
        const RnnChar& c = w.chars[t->at];
        const Letter& l = shapes[size_t(c.text[0] - u'a')];
        if (int(l.widths.size()) < MIN_WITNESSES)
            continue;
        const int width = median_of(l.widths), height = median_of(l.heights), box = median_of(l.boxes);
        // A letter of one stem (i, l, t) is as narrow as a round letter's torn half.
        if (ROUND_WIDTH_IN * width < ROUND_WIDTH_NUM * line.height())
            continue;
        // The reader gave the two letters the room of two: a box of one letter and a neighbour's
        // piece is narrower.
        if (BOX_NUM * (c.box.right - c.box.left + 1) < BOX_DEN * 2 * box)
            continue;
        if (!like(t->a.width(), width) || !like(t->b.width(), width) || !like(t->a.height(), height)
            || !like(t->b.height(), height))
            continue;
        // And the two are one shape twice: the same rows within an eighth of the small letters'
        // height, widths within an eighth of each other's, ink within a fifth.
        const int rows = std::max(1, line.height() / TWIN_ROWS_IN_X_HEIGHT);
        if (std::abs(t->a.top - t->b.top) > rows || std::abs(t->a.bottom - t->b.bottom) > rows
            || TWIN_WIDTH_IN * std::abs(t->a.width() - t->b.width()) > std::max(t->a.width(), t->b.width())
            || TWIN_INK_IN * std::abs(t->a.pixels - t->b.pixels) > std::max(t->a.pixels, t->b.pixels))
            continue;
        // Not a letter's two halves torn apart (a fax's o, its arcs apart): their columns' ink
        // matches the other's turned round better than as it stands.
        const auto columns = [&](const Blot& b) {
            std::vector<int> n(size_t(b.width()), 0);
            for (int x = b.left; x <= b.right; ++x)
                for (int y = b.top; y <= b.bottom; ++y)
                    n[size_t(x - b.left)] += ink(image, x, y);
            return n;
        };
        const std::vector<int> ca = columns(t->a), cb = columns(t->b);
        const size_t span = std::min(ca.size(), cb.size());
        int asRead = 0, turned = 0;
        for (size_t k = 0; k < span; ++k)
            asRead += std::abs(ca[k] - cb[k]), turned += std::abs(ca[k] - cb[cb.size() - 1 - k]);
        if (asRead > turned)
            continue;
        RnnChar second = c;
        w.chars[t->at].box.right = t->a.right, second.box.left = t->b.left;
        w.chars.insert(w.chars.begin() + ptrdiff_t(t->at) + 1, second);
        ++changed;
    }
    return changed;
}

namespace
{

// A k's leg against an f's stem under its bar, in the rows of the small letters' lowest third
// (their last sixth aside, where a foot's serif spreads): a k stands there on two strokes, its
// stem and its leg apart (Second), an f on its stem alone, one run no wider than twice the
// thinnest of those rows (First); unknown where the letter's ink is joined to its neighbours or
// the rows hold neither so.
Likeness leg_under(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    const int xh = core.height();
    const Blot b = largest_blot_in(blots, box);
    if (b.right < b.left || JOINED_WIDTH_DEN * b.width() > JOINED_WIDTH_NUM * (box.right - box.left + 1)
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

} // namespace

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

namespace
{

// The runs of ink across row y within the columns x0..x1; -1 where one crosses x0 or x1 (a
// neighbour's stroke the box cuts).
int runs_in_row(const LineImage& image, int y, int x0, int x1)
{
    if (x0 < 1 || x1 + 1 >= image.width || ink(image, x0, y) || ink(image, x1, y))
        return -1;
    int runs = 0;
    for (int x = x0 + 1; x <= x1; ++x)
        runs += ink(image, x, y) && !ink(image, x - 1, y);
    return runs;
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

} // namespace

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

namespace
{

// What a blackletter's f's run into the letter after them are read as one t for, by the stems
// they stand on, each rising over the small letters: an f's, a t's.
constexpr std::array<const char16_t*, 2> kTwoStemSpellings = { u"ff", u"ft" };
constexpr std::array<const char16_t*, 1> kThreeStemSpellings = { u"fft" };

} // namespace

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

namespace
{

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

} // namespace

namespace
{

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

} // namespace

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

namespace
{

// The counters a character's ink closes: the runs of paper (four ways connected) within its
// blot's box that reach none of the box's sides, each a pixel at least.
std::vector<Blot> counters_of(const LineImage& image, const Blot& b)
{
    std::vector<Blot> counters;
    if (b.right < b.left || b.left < 0 || b.top < 0 || b.right >= image.width || b.bottom >= image.height)
        return counters;
    const int w = b.width(), h = b.height();
    // 0 paper not yet reached, 1 ink, 2 paper reached.
    std::vector<uint8_t> at(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            at[size_t(y) * size_t(w) + size_t(x)] = ink(image, b.left + x, b.top + y) ? 1 : 0;
    std::vector<std::pair<int, int>> todo;
    const auto fill = [&](int x0, int y0, Blot* run) {
        todo.assign(1, { x0, y0 });
        at[size_t(y0) * size_t(w) + size_t(x0)] = 2;
        bool open = false;
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            open |= x == 0 || y == 0 || x == w - 1 || y == h - 1;
            if (run) {
                run->left = std::min(run->left, b.left + x), run->right = std::max(run->right, b.left + x);
                run->top = std::min(run->top, b.top + y), run->bottom = std::max(run->bottom, b.top + y);
                ++run->pixels;
            }
            constexpr int STEPS[4][2] = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } };
            for (const auto& s : STEPS) {
                const int nx = x + s[0], ny = y + s[1];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || at[size_t(ny) * size_t(w) + size_t(nx)] != 0)
                    continue;
                at[size_t(ny) * size_t(w) + size_t(nx)] = 2;
                todo.push_back({ nx, ny });
            }
        }
        return open;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (at[size_t(y) * size_t(w) + size_t(x)] == 0) {
                Blot run { b.left + x, b.left + x, b.top + y, b.top + y, 0 };
                if (!fill(x, y, &run))
                    counters.push_back(run);
            }
    return counters;
}

// A blackletter's round s drawn as an 8 (Jessen): its ink, a blot of its own, closes two counters
// one over the other, the upper one's rows all over the lower one's; an a closes one, its bowl.
bool closes_two_stacked_counters(const LineImage& image, const Blot& b, const RnnBox& box)
{
    if (b.right < b.left || JOINED_WIDTH_DEN * b.width() > JOINED_WIDTH_NUM * (box.right - box.left + 1))
        return false;
    const std::vector<Blot> counters = counters_of(image, b);
    if (counters.size() != 2)
        return false;
    const Blot& upper = counters[0].top <= counters[1].top ? counters[0] : counters[1];
    const Blot& lower = &upper == &counters[0] ? counters[1] : counters[0];
    return upper.bottom < lower.top;
}

} // namespace

namespace
{

// The ink of a character that stands within the small letters' rows, neither rising over them
// nor descending under them by more than a sixth of their height (no stem rising or descending);
// none (right < left) where its ink is joined to a neighbour's or is too small to tell.
Blot standing_within_small_letters(const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    constexpr int OFF_IN_X_HEIGHT = 6, MIN_X_HEIGHT = 6;
    const int xh = core.height();
    const Blot b = largest_blot_in(blots, box);
    if (xh < MIN_X_HEIGHT || b.right < b.left || JOINED_WIDTH_DEN * b.width() > JOINED_WIDTH_NUM * (box.right - box.left + 1)
        || OFF_IN_X_HEIGHT * std::abs(b.top - core.top) > xh || OFF_IN_X_HEIGHT * std::abs(b.bottom - core.baseline) > xh)
        return Blot {};
    return b;
}

// A character's ink shaped as a small capital D: it stands within the small letters' rows (no
// b's stem rising, no p's descending) and closes one counter, from its upper third down into its
// lower third (a small P's closes over its middle, a small B's are two).
bool small_d_shaped(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    const Blot b = standing_within_small_letters(blots, box, core);
    if (b.right < b.left)
        return false;
    const std::vector<Blot> counters = counters_of(image, b);
    if (counters.size() != 1)
        return false;
    const int third = b.height() / 3;
    return counters.front().top < b.top + third && counters.front().bottom > b.bottom - third;
}

// A character's ink shaped as a small capital T: it stands within the small letters' rows on one
// stem across its middle row, and its top rows reach over a stem's width further to either side
// of the stem, the shorter side two thirds of the longer at least (an r's flag reaches to its
// right alone, a serif to its left by less).
bool small_t_shaped(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    constexpr int TOP_ROWS_IN_HEIGHT = 6;
    const Blot b = standing_within_small_letters(blots, box, core);
    if (b.right < b.left)
        return false;
    const int middle = (b.top + b.bottom) / 2;
    if (runs_in_row(image, middle, b.left - 1, b.right + 1) != 1)
        return false;
    const auto [stemLeft, stemRight] = ink_edges(image, middle, middle + 1, b.left, b.right);
    const auto [barLeft, barRight] = ink_edges(image, b.top, b.top + std::max(1, b.height() / TOP_ROWS_IN_HEIGHT), b.left, b.right);
    const int stem = stemRight - stemLeft + 1, left = stemLeft - barLeft, right = barRight - stemRight;
    return stem > 0 && left > stem && right > stem && 3 * std::min(left, right) >= 2 * std::max(left, right);
}

// A character's ink shaped as a small capital F: it stands within the small letters' rows on one
// stem, its top reaching right of the stem as a bar (and to its left by a serif at most), an arm
// reaching right of it again about its middle, apart from the bar (stem alone between them), and
// nothing but the stem under its lower third (an E's foot). An r's flag reaches right at its top
// alone.
bool small_f_shaped(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    constexpr int TOP_ROWS_IN_HEIGHT = 6;
    const Blot b = standing_within_small_letters(blots, box, core);
    if (b.right < b.left)
        return false;
    const int h = b.height(), low = b.bottom - h / 4;
    if (runs_in_row(image, low, b.left - 1, b.right + 1) != 1)
        return false;
    const auto [stemLeft, stemRight] = ink_edges(image, low, low + 1, b.left, b.right);
    const int stem = stemRight - stemLeft + 1;
    const int barEnd = b.top + std::max(1, h / TOP_ROWS_IN_HEIGHT);
    const auto [barLeft, barRight] = ink_edges(image, b.top, barEnd, b.left, b.right);
    if (stem <= 0 || barRight - stemRight <= stem || stemLeft - barLeft > stem)
        return false;
    // The rows from under the bar down: the stem alone, then the arm within the middle third.
    const auto right_of_row = [&](int y) { return ink_edges(image, y, y + 1, b.left, b.right).second; };
    bool apart = false, arm = false;
    for (int y = barEnd; y <= b.top + 2 * h / 3 && !arm; ++y) {
        const int reach = right_of_row(y) - stemRight;
        if (reach <= 1)
            apart = true;
        else if (apart && reach > stem && y >= b.top + h / 3)
            arm = true;
    }
    if (!arm)
        return false;
    for (int y = b.bottom - h / 3; y <= b.bottom; ++y)
        if (right_of_row(y) - stemRight > stem)
            return false;
    return true;
}

// A character's ink shaped as a small capital Q: it stands within the small letters' rows, closes
// a counter, its left side round (ink in its two leftmost columns over less than three quarters
// of its height, where a D's stem stands all of it), and a tail stands apart from both its sides
// across the bowl's lower half at its middle (an O's and an a's bowls are paper there).
bool small_q_shaped(const LineImage& image, const std::vector<Blot>& blots, const RnnBox& box, const Core& core)
{
    constexpr int MIN_WIDTH = 6;
    const Blot b = standing_within_small_letters(blots, box, core);
    if (b.right < b.left || b.width() < MIN_WIDTH || counters_of(image, b).empty())
        return false;
    const int h = b.height();
    int leftRows = 0;
    for (int y = b.top; y <= b.bottom; ++y)
        leftRows += ink_in(image, b.left, b.left + 1, y, y);
    if (4 * leftRows >= 3 * h)
        return false;
    const int y = b.top + 5 * h / 8, middle = (b.left + b.right) / 2;
    return runs_in_row(image, y, b.left - 1, b.right + 1) == 3 && ink_in(image, middle - 1, middle + 1, y, y);
}

// The small letter a character stands for where its ink is shaped as the small capital of
// another: a b's or a p's as a small D, an r's as a small T or a small F, a d's or an a's as a
// small Q, in a word the lexicon does not know as read (`wordKnown`: a serif face's r on a
// dithered page reaches to both sides too); 0 for none.
char16_t small_capital_meant(
    const LineImage& image, const std::vector<Blot>& blots, const RnnChar& c, const Core& core, bool wordKnown)
{
    if ((c.text == u"b" || c.text == u"p") && small_d_shaped(image, blots, c.box, core))
        return u'd';
    if (c.text == u"r" && !wordKnown && small_t_shaped(image, blots, c.box, core))
        return u't';
    if (c.text == u"r" && !wordKnown && small_f_shaped(image, blots, c.box, core))
        return u'f';
    if ((c.text == u"d" || c.text == u"a") && !wordKnown && small_q_shaped(image, blots, c.box, core))
        return u'q';
    return 0;
}

} // namespace

int settle_small_capitals_read_as_letters(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // More places than this are too many spellings for the lexicon to tell one.
    constexpr size_t MOST_PLACES = 4;
    const auto with_small_capital_lookalike = [&](const RnnWord& w) {
        return std::any_of(w.chars.begin(), w.chars.end(), [](const RnnChar& c) {
            return c.text == u"b" || c.text == u"p" || c.text == u"r" || c.text == u"d" || c.text == u"a";
        });
    };
    if (std::none_of(reading.words.begin(), reading.words.end(), with_small_capital_lookalike))
        return 0;
    const Core line = measured_core(image);
    if (line.baseline < 0)
        return 0;
    const SkewedCore skew = skewed_core(image, line);
    const std::vector<Blot> blots = blots_of(image);
    int changed = 0;
    for (RnnWord& w : reading.words) {
        if (!with_small_capital_lookalike(w))
            continue;
        const bool wordKnown = known(trimmed_of_marks(w.text()));
        std::vector<std::pair<size_t, char16_t>> places;
        for (size_t i = 0; i < w.chars.size(); ++i)
            if (const char16_t meant
                = small_capital_meant(image, blots, w.chars[i], core_beside(skew, w.chars[i].box), wordKnown))
                places.push_back({ i, meant });
        if (places.empty() || places.size() > MOST_PLACES)
            continue;
        // Bit k of `made` makes the k-th place its small capital's letter; one spelling alone the
        // lexicon knows.
        RnnWord found;
        int spellings = 0;
        for (unsigned made = 1; made < (1u << places.size()); ++made) {
            RnnWord spelled = w;
            for (size_t k = 0; k < places.size(); ++k)
                if (made & (1u << k))
                    spelled.chars[places[k].first].text.assign(1, places[k].second);
            if (known(trimmed_of_marks(spelled.text())))
                found = spelled, ++spellings;
        }
        if (spellings != 1)
            continue;
        w = found;
        ++changed;
    }
    return changed;
}


int settle_round_s_read_as_a(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    const auto reads_a = [](const RnnWord& w) {
        return std::any_of(w.chars.begin(), w.chars.end(), [](const RnnChar& c) { return c.text == u"a"; });
    };
    const auto unknown_with_a
        = [&](const RnnWord& w) { return reads_a(w) && !known(trimmed_of_marks(w.text())); };
    if (std::none_of(reading.words.begin(), reading.words.end(), unknown_with_a))
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return 0;
    const std::vector<Blot> blots = blots_of(image);
    const auto eight = [&](const RnnChar& c) {
        return c.text == u"a" && closes_two_stacked_counters(image, largest_blot_in(blots, c.box), c.box);
    };
    // The measure holds in the line's face only where no a of a word the lexicon knows as read
    // closes two counters.
    for (const RnnWord& w : reading.words)
        if (known(trimmed_of_marks(w.text())) && std::any_of(w.chars.begin(), w.chars.end(), eight))
            return 0;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        if (!unknown_with_a(w))
            continue;
        RnnWord spelled = w;
        bool any = false;
        for (RnnChar& c : spelled.chars)
            if (eight(c))
                c.text = u"s", any = true;
        if (!any || !known(trimmed_of_marks(spelled.text())))
            continue;
        w = spelled;
        ++changed;
    }
    return changed;
}

int settle_round_s_read_twice(RnnReading& reading, const LineImage& image)
{
    // A letter's ink rises this share of the small letters' height over them at most; a speck
    // is under this share of it.
    constexpr int RISE_IN_X_HEIGHT = 4, SPECK_IN_LETTER = 4;
    const auto twice = [](const std::u16string& t) { return t == u"ss"; };
    if (!reads_any(reading, twice))
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return 0;
    const std::vector<Blot> blots = blots_of(image);
    int changed = 0;
    for (RnnWord& w : reading.words) {
        bool any = false;
        for (RnnChar& c : w.chars) {
            if (!twice(c.text))
                continue;
            // An 8 stands within the small letters' rows, where an ß's long s rises over them;
            // and it is the box's one letter, specks aside.
            const Blot b = largest_blot_in(blots, c.box);
            if (b.right < b.left || RISE_IN_X_HEIGHT * (core.top - b.top) > core.height()
                || !closes_two_stacked_counters(image, b, c.box))
                continue;
            const bool alone = std::none_of(blots.begin(), blots.end(), [&](const Blot& o) {
                const int middle = (o.left + o.right) / 2;
                return middle >= c.box.left && middle <= c.box.right && SPECK_IN_LETTER * o.pixels >= b.pixels
                    && (o.left != b.left || o.top != b.top || o.pixels != b.pixels);
            });
            if (!alone)
                continue;
            c.text = u"s";
            any = true;
        }
        changed += any;
    }
    return changed;
}

int put_back_round_s_passed_over(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    // An 8 stands within the small letters' rows (an ascender rises over them by this share of
    // their height at least); a letter's ink is half their height tall at least.
    constexpr int RISE_IN_X_HEIGHT = 4;
    // The ink is looked at only where a letter's box is half as wide again as the middle of the
    // line's letters' boxes: it holds the s's room too. Most lines hold none.
    constexpr int ROOM_NUM = 3, ROOM_DEN = 2;
    std::vector<int> widths;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars)
            if (c.text.size() == 1 && is_letter(c.text[0]))
                widths.push_back(c.box.right - c.box.left + 1);
    if (widths.empty())
        return 0;
    const int widest = *std::max_element(widths.begin(), widths.end());
    if (ROOM_DEN * widest < ROOM_NUM * median_of(widths))
        return 0;
    const Core core = measured_core(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return 0;
    const int xh = core.height();
    const std::vector<Blot> blots = blots_of(image);
    // The blots of letter height standing wholly within a character's columns (a pixel of slack),
    // left to right.
    const auto blots_within = [&](const RnnBox& box) {
        std::vector<Blot> in;
        for (const Blot& b : blots)
            if (b.left >= box.left - 1 && b.right <= box.right + 1 && 2 * b.height() >= xh && b.top <= core.baseline
                && b.bottom >= core.top)
                in.push_back(b);
        std::sort(in.begin(), in.end(), [](const Blot& a, const Blot& b) { return a.left < b.left; });
        return in;
    };
    const auto eight = [&](const Blot& b) {
        return RISE_IN_X_HEIGHT * (core.top - b.top) <= xh && closes_two_stacked_counters(image, b, RnnBox { b.left, b.right, 0, 0 });
    };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        for (size_t i = 0; i < w.chars.size(); ++i) {
            const RnnChar& c = w.chars[i];
            if (c.text.size() != 1 || !is_letter(c.text[0]) || c.text == u"s")
                continue;
            const std::vector<Blot> in = blots_within(c.box);
            if (in.size() != 2 || in[0].right >= in[1].left || eight(in[0]) == eight(in[1]))
                continue;
            const bool after = eight(in[1]);
            RnnWord spelled = w;
            RnnChar s = c;
            s.text = u"s";
            s.box.left = after ? in[1].left : in[0].left, s.box.right = after ? in[1].right : in[0].right;
            RnnChar& letter = spelled.chars[i];
            letter.box.left = after ? letter.box.left : in[1].left, letter.box.right = after ? in[0].right : letter.box.right;
            spelled.chars.insert(spelled.chars.begin() + ptrdiff_t(after ? i + 1 : i), s);
            if (!known(trimmed_of_marks(spelled.text())))
                continue;
            w = spelled;
            ++changed;
            break;
        }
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
        std::nth_element(shortTops.begin(), shortTops.begin() + ptrdiff_t(shortTops.size() / 2), shortTops.end());
        shortTop = shortTops[shortTops.size() / 2];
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

int settle_stemmed_eights_in_codes(RnnReading& reading, const LineImage& image)
{
    // The left edge is followed over the middle rows, a fifth of the height off either end (a
    // serif face's B reaches left there); a B's stem keeps within a twelfth of the width, pixel
    // of blur aside, where an 8's waist comes in a sixth of it at least.
    constexpr int END_SHARE = 5, STEM_SLACK_SHARE = 12, MIN_ROWS = 12, MIN_WIDTH = 6;
    const auto code = [](const RnnWord& w) {
        const std::u16string t = w.text();
        return t.find(u'8') != std::u16string::npos && vek_dec_is_code(t);
    };
    if (std::none_of(reading.words.begin(), reading.words.end(), code))
        return 0;
    const std::vector<Blot> blots = blots_of(image);
    // Whether a blot's left edge runs straight over its middle rows.
    const auto stemmed = [&](const Blot& b) {
        if (b.height() < MIN_ROWS || b.width() < MIN_WIDTH)
            return false;
        int least = INT_MAX, most = -1;
        for (int y = b.top + b.height() / END_SHARE; y <= b.bottom - b.height() / END_SHARE; ++y) {
            int x = b.left;
            while (x <= b.right && !ink(image, x, y))
                ++x;
            if (x > b.right)
                return false;
            least = std::min(least, x), most = std::max(most, x);
        }
        return most >= 0 && most - least <= std::max(1, b.width() / STEM_SLACK_SHARE);
    };
    int changed = 0;
    for (RnnWord& w : reading.words) {
        if (!code(w))
            continue;
        for (RnnChar& c : w.chars) {
            if (c.text != u"8")
                continue;
            const Blot b = largest_blot_in(blots, c.box);
            if (b.right < b.left || !stemmed(b))
                continue;
            c.text.assign(1, u'B');
            ++changed;
        }
    }
    return changed;
}

int settle_hooked_long_s(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    const auto hooked = [&](const RnnBox& box, int limit) {
        // To the nearest column: at a small size the hook's tip is a part of one, lost to the
        // binarized ink (three columns of a sixth of nineteen rows).
        return HOOK_IN_X_HEIGHT * hook_reach(image, box, core, limit) + HOOK_IN_X_HEIGHT / 2 >= core.height();
    };
    // The letters from `at` on in the word `text`, bounded by its letters, with an s for each of
    // the `count` letters there and for any long s.
    const auto round_at = [](const std::u16string& text, size_t at, size_t count) {
        const auto [a, b] = letter_run_around(text, at, at + count);
        std::u16string round = text.substr(a, b - a);
        for (size_t k = 0; k < count; ++k)
            round[at - a + k] = u's';
        for (char16_t& ch : round)
            if (ch == u'\u017F')
                ch = u's';
        return round;
    };
    const auto low_after = [](const RnnWord& w, size_t i) {
        return i + 1 < w.chars.size() && !w.chars[i + 1].text.empty() && rises_over_none(w.chars[i + 1].text.front());
    };
    // Only a text that writes the long s has one (a roman face's l has serifs the hook could be):
    // the line must hold one already, or its sure l's must show the face's l bears no hook: an l
    // of a word the lexicon knows as read and not with an s there (nor with two, an l before it),
    // a small letter after it (an ascender or the next word could pass for a hook).
    // On the sure l's word alone, a word the lexicon knows as read stays where the hook may be the
    // next letter's ink (a roman "la" beside "sa").
    // A line holds a long s too where its s's stems show one, which settle_long_s reads so only
    // later: a short line ("Diele Option ist nur") may hold no sure l beside the hooked one. Asked
    // only where an l before a small letter is hooked at all.
    bool writesLongS = reading.text.find(u'\u017F') != std::u16string::npos;
    // The character i's hook before a small letter that rises over none, measured free, or before
    // an i or a j, within its own box (the dot is the next letter's ink, and rises where a hook
    // would); none before an ascender, which the hook could be.
    const auto hooked_before_letter = [&](const RnnWord& w, size_t i) {
        if (low_after(w, i))
            return hooked(w.chars[i].box, 1 << 30);
        const bool dotted = i + 1 < w.chars.size() && !w.chars[i + 1].text.empty()
            && (w.chars[i + 1].text.front() == u'i' || w.chars[i + 1].text.front() == u'j');
        return dotted && hooked(w.chars[i].box, w.chars[i + 1].box.left - 1);
    };
    const auto any_hooked_l = [&]() {
        for (const RnnWord& w : reading.words)
            for (size_t i = 0; i < w.chars.size(); ++i)
                if (w.chars[i].text == u"l" && hooked_before_letter(w, i))
                    return true;
        return false;
    };
    if (!writesLongS && any_hooked_l()) {
        RnnReading stems = reading;
        writesLongS = respelled(stems, settle_long_s(stems, image)) > 0 && stems.text.find(u'\u017F') != std::u16string::npos;
    }
    bool squareLs = false;
    if (!writesLongS) {
        int plain = 0;
        for (const RnnWord& w : reading.words) {
            const std::u16string text = w.text();
            if (!known(trimmed_of_marks(text)))
                continue;
            size_t at = 0;
            for (size_t i = 0; i < w.chars.size(); at += w.chars[i].text.size(), ++i) {
                if (w.chars[i].text != u"l" || !low_after(w, i) || known(round_at(text, at, 1)))
                    continue;
                if (i > 0 && w.chars[i - 1].text == u"l" && known(round_at(text, at - 1, 2)))
                    continue;
                if (hook_reach(image, w.chars[i].box, core) < 0)
                    continue;
                if (hooked(w.chars[i].box, 1 << 30))
                    return 0;
                ++plain;
            }
        }
        squareLs = plain > 0;
    }
    if (!writesLongS && !squareLs)
        return 0;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        bool mended = false;
        size_t at = 0;
        for (size_t i = 0; i + 1 < w.chars.size(); at += w.chars[i].text.size(), ++i) {
            if (w.chars[i].text != u"l")
                continue;
            // A doubled long s read "ll": the second's hook is free to be measured, the first's
            // reaches over to the second's stem, which is not its own ink. Before an i, the last
            // one's hook is measured within its own box ("palliven" for "paſſiven").
            const bool pair = w.chars[i + 1].text == u"l" && i + 2 < w.chars.size();
            const size_t last = pair ? i + 1 : i;
            if (!hooked_before_letter(w, last))
                continue;
            if (pair && !hooked(w.chars[i].box, w.chars[i + 1].box.left - 1))
                continue;
            // The lexicon spells the long s round: the word so spelled must be one it knows.
            const std::u16string text = w.text();
            if (!known(round_at(text, at, pair ? 2 : 1)))
                continue;
            // On the sure l's word alone, a word the lexicon knows both ways takes the long s only
            // where the l's own ink hooks, the next letter's aside: the line's l's then differ,
            // its sure ones square, and the hooked one is the long s ("Weile" for "Weiſe").
            const int own = last + 1 < w.chars.size() ? w.chars[last + 1].box.left - 1 : 1 << 30;
            if (!writesLongS && known(trimmed_of_marks(text)) && !hooked(w.chars[last].box, own))
                continue;
            w.chars[i].text = u"\u017F", mended = true;
            if (pair)
                w.chars[i + 1].text = u"\u017F", at += w.chars[i].text.size(), ++i;
        }
        if (mended)
            ++changed;
    }
    return changed;
}

namespace
{

// The box of an l closing a character: the character's own where it is the l alone, else the
// l's share of it, as wide as each small letter's before it, which the reader read in one step
// with it ("il" of "Weile" for "Weiſe"); none where the character ends in no l.
std::optional<RnnBox> box_of_closing_l(const RnnChar& c)
{
    const std::u16string& t = c.text;
    const int k = int(t.size()), width = c.box.right - c.box.left + 1;
    if (t.empty() || t.back() != u'l' || width < k || !std::all_of(t.begin(), t.end(), is_small_latin))
        return std::nullopt;
    RnnBox box = c.box;
    box.left = c.box.left + (k - 1) * width / k;
    return box;
}

} // namespace

std::vector<HookedL> hooked_ls_left_to_the_page(
    const RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    std::vector<HookedL> left;
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return left;
    const auto hooked = [&](const RnnBox& box, int limit) {
        // To the nearest column: at a small size the hook's tip is a part of one, lost to the
        // binarized ink (three columns of a sixth of nineteen rows).
        return HOOK_IN_X_HEIGHT * hook_reach(image, box, core, limit) + HOOK_IN_X_HEIGHT / 2 >= core.height();
    };
    for (size_t n = 0; n < reading.words.size(); ++n) {
        const RnnWord& w = reading.words[n];
        const std::u16string text = w.text();
        size_t at = 0;
        for (size_t i = 0; i + 1 < w.chars.size(); at += w.chars[i].text.size(), ++i) {
            const std::u16string& next = w.chars[i + 1].text;
            const std::optional<RnnBox> box = box_of_closing_l(w.chars[i]);
            // A t's top rises a little, in its own box, which the measure below stops short of.
            if (!box || next.empty() || !(rises_over_none(next.front()) || next.front() == u't'))
                continue;
            // Its own ink hooks, measured up to the next letter's box and free of it.
            if (!hooked(*box, 1 << 30) || !hooked(*box, w.chars[i + 1].box.left - 1))
                continue;
            const size_t l = at + w.chars[i].text.size() - 1;
            const auto [a, b] = letter_run_around(text, l, l + 1);
            std::u16string round = text.substr(a, b - a);
            round[l - a] = u's';
            for (char16_t& ch : round)
                if (ch == LONG_S)
                    ch = u's';
            if (known(round))
                left.push_back({ n, l });
        }
    }
    return left;
}

namespace
{

// The letters the reader takes others of a blackletter face for (read, meant), in a word whose long
// s it read as a bracket: the f, t and k, one stem under a flag, a bar or an arm, for each other, the
// t, as low as the small letters, for the r, the l for a second long s, the e for the c and the a,
// its bowl closed by a stem, for the o.
constexpr std::array<std::pair<char16_t, std::u16string_view>, 6> kBracketWordLookalikes = {{
    {u'f', u"t"}, {u't', u"fr"}, {u'k', u"f"}, {u'l', u"\u017F"}, {u'e', u"c"}, {u'a', u"o"},
}};

// The one spelling of a word (its long s's round) with one letter of it read as its lookalike
// (kBracketWordLookalikes) that `known` knows, as where that letter stands and what it is: none
// where no spelling or more than one is known.
std::optional<std::pair<size_t, char16_t>> one_lookalike_spelling(
    const std::u16string& round, const std::function<bool(const std::u16string&)>& known)
{
    std::optional<std::pair<size_t, char16_t>> found;
    int twins = 0;
    std::u16string spelled = round;
    for (size_t k = 0; k < round.size(); ++k)
        for (const auto& [read, meant] : kBracketWordLookalikes) {
            if (round[k] != read)
                continue;
            for (char16_t m : meant) {
                spelled[k] = m == u'\u017F' ? u's' : m;
                if (known(spelled))
                    found = std::make_pair(k, m), ++twins;
            }
            spelled[k] = round[k];
        }
    if (twins != 1)
        return std::nullopt;
    return found;
}

// Whether `round`, its long s's round, is a compound of two words `known` knows joined at its s at
// `s` (four letters each at least; the later part written small, its capital put back where the
// lexicon holds a noun): the s the joint's own ("Integritäts|prüfungen") or the later part's first
// letter ("Zeichen|satz"). The lexicon holds few compounds.
bool compound_joined_at_s(const std::u16string& round, size_t s, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t PART_AT_LEAST = 4;
    const auto known_part = [&](std::u16string part) {
        if (part.size() < PART_AT_LEAST)
            return false;
        if (known(part))
            return true;
        const char16_t c = part.front();
        if (!((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)))
            return false;
        part.front() = char16_t(c - 0x20);
        return known(part);
    };
    if (s >= round.size() || !known_part(round.substr(0, s)))
        return false;
    return known_part(round.substr(s + 1)) || known_part(round.substr(s));
}

// Whether `round`, its long s's round, is a compound of known parts (as compound_joined_at_s takes
// them: four letters each at least, a later part written small), as many as it takes, each joined
// to the next directly or by a linking s ("Prozess|ausführung|s|umgebung"): a long compound whose
// brackets the reader read for several long s, which no two parts make whole.
bool compound_of_known_parts(const std::u16string& round, const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t PART_AT_LEAST = 4;
    const auto known_part = [&](std::u16string part) {
        if (known(part))
            return true;
        const char16_t c = part.front();
        if (!((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)))
            return false;
        part.front() = char16_t(c - 0x20);
        return known(part);
    };
    // parts[k]: how many known parts at most make round[0, k) (0: none do), the word itself no part.
    const size_t n = round.size();
    std::vector<int> parts(n + 1, 0);
    for (size_t end = PART_AT_LEAST; end <= n; ++end)
        for (size_t from = 0; from + PART_AT_LEAST <= end; ++from) {
            if (from == 0 && end == n)
                continue;
            int before = 0;
            if (from > 0) {
                // After a part directly, or after one and its linking s.
                before = parts[from];
                if (from > 1 && round[from - 1] == u's' && parts[from - 1] > 0)
                    before = std::max(before, parts[from - 1]);
                if (before == 0)
                    continue;
            }
            if (known_part(round.substr(from, end - from)))
                parts[end] = std::max(parts[end], before + 1);
        }
    return parts[n] >= 2;
}

} // namespace

bool long_s_compound(const std::u16string& word, const std::function<bool(const std::u16string&)>& known)
{
    // (The marks around the word aside: "Prozeſſumgebung.")
    std::u16string round = trimmed_of_marks(word);
    if (round.find(LONG_S) == std::u16string::npos
        || !std::all_of(round.begin(), round.end(), [](char16_t c) { return is_letter(c); }))
        return false;
    std::replace(round.begin(), round.end(), char16_t(LONG_S), u's');
    return compound_of_known_parts(round, known);
}

int settle_brackets_read_for_long_s(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    const Core core = measured_core(image);
    if (core.baseline < 0)
        return 0;
    const int xh = core.height();
    int changed = 0;
    for (RnnWord& w : reading.words) {
        bool mended = false;
        size_t at = 0;
        for (size_t i = 0; i + 1 < w.chars.size(); at += w.chars[i].text.size(), ++i) {
            RnnChar& c = w.chars[i];
            const std::u16string& next = w.chars[i + 1].text;
            // (Or before a second such bracket: a doubled long s, "Proze((ausführung".)
            if (c.text != u"(" || next.empty() || !(is_small_latin(next.front()) || next == u"("))
                continue;
            const std::u16string text = w.text();
            if (text.find(u')', at) != std::u16string::npos)
                continue;
            // The ink: one stem in the box's middle columns from a third of the small letters'
            // height over them down into their lowest quarter, and none in the box's columns
            // under the baseline, where a bracket's foot goes as deep as the descenders.
            const int quarter = (c.box.right - c.box.left) / 4;
            const int x0 = c.box.left + quarter, x1 = c.box.right - quarter;
            if (x1 < x0)
                continue;
            bool stem = true;
            for (int y = core.top - xh / 3; y <= core.baseline - xh / 4 && stem; ++y)
                stem = ink_in(image, x0, x1, y, y);
            if (!stem || ink_in(image, c.box.left, c.box.right, core.baseline + xh / 6, core.baseline + xh / 3))
                continue;
            // The lexicon spells the long s round: the word so spelled must be one it knows. Its other
            // brackets read for long s are of it ("Proze((ausführung(umgebung").
            const auto of_word = [](char16_t ch) { return is_letter(ch) || ch == u'('; };
            size_t a = at, b = at + 1;
            while (a > 0 && of_word(text[a - 1]))
                --a;
            while (b < text.size() && of_word(text[b]))
                ++b;
            std::u16string round = text.substr(a, b - a);
            for (char16_t& ch : round)
                if (ch == u'(' || ch == u'\u017F')
                    ch = u's';
            // Between two letters it may join a compound's parts, which the lexicon seldom holds
            // whole ("Integrität(prüfungen").
            const auto known_here = [&](const std::u16string& word) {
                return known(word)
                    || (at > a && (compound_joined_at_s(word, at - a, known) || compound_of_known_parts(word, known)));
            };
            if (known_here(round)) {
                c.text = u"\u017F", mended = true;
                continue;
            }
            // A word of a face the reader never saw often has another letter misread as well
            // ("(ynchroniliert" for "ſynchroniſiert", "(allen" for "ſollen"): taken where one
            // such spelling alone is known.
            if (const auto other = one_lookalike_spelling(round, known_here)) {
                c.text = u"\u017F", mended = true;
                std::u16string spelled = w.text();
                spelled[a + other->first] = other->second;
                set_letters(w, spelled);
            }
        }
        if (mended)
            ++changed;
    }
    return changed;
}

int settle_brackets_in_long_s_compounds(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    if (std::none_of(reading.words.begin(), reading.words.end(),
            [](const RnnWord& w) { return w.text().find(u'(') != std::u16string::npos; }))
        return 0;
    RnnReading settled = reading;
    if (respelled(settled, settle_brackets_read_for_long_s(settled, image, known)) == 0 || settled.words.size() != reading.words.size())
        return 0;
    int changed = 0;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        const std::u16string text = settled.words[k].text();
        std::u16string round = trimmed_of_marks(text);
        std::replace(round.begin(), round.end(), char16_t(LONG_S), u's');
        if (text == reading.words[k].text() || known(round) || !long_s_compound(text, known))
            continue;
        reading.words[k] = settled.words[k];
        ++changed;
    }
    return changed;
}

namespace
{

// The columns x0..x1 hold a stem through the small letters' lower half: a column whose ink runs
// unbroken from their middle down to the baseline (a row's slack at its foot).
bool stem_through_lower_half(const LineImage& image, const Core& core, int x0, int x1)
{
    const int top = core.top + core.height() / 2, bottom = core.baseline - 1;
    for (int x = std::max(0, x0); x <= std::min(image.width - 1, x1); ++x) {
        bool through = bottom >= top;
        for (int y = top; y <= bottom && through; ++y)
            through = ink(image, x, y);
        if (through)
            return true;
    }
    return false;
}

} // namespace

int settle_long_s_read_for_h(RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known)
{
    const Core core = long_s_core(reading, image);
    if (core.baseline < 0)
        return 0;
    int changed = 0;
    for (RnnWord& w : reading.words) {
        const std::u16string text = w.text();
        size_t at = 0;
        bool mended = false;
        for (RnnChar& c : w.chars) {
            const size_t place = at;
            at += c.text.size();
            // Only the word's first letter: within a word the reader's boxes lag a blackletter's
            // ink, and a long s's box holds the next letter's stem ("Weiſe").
            if (c.text != std::u16string(1, LONG_S) || trimmed_of_marks(text.substr(0, place)).size() > 0)
                continue;
            // The right half of the box, past a stroke's width from its middle: where an h's leg
            // stands and a long s, its stem on the left, holds paper.
            const int width = c.box.right - c.box.left + 1;
            const int x0 = c.box.left + width / 2 + std::max(1, core.height() / 8);
            if (!stem_through_lower_half(image, core, x0, c.box.right))
                continue;
            std::u16string withH = text;
            withH[place] = u'h';
            if (!known(trimmed_of_marks(withH)))
                continue;
            c.text = u"h";
            mended = true;
        }
        changed += mended;
    }
    return changed;
}


namespace
{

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

// Whether the line shows grain of its own: two specks at least (is_speck) in columns that no
// character of the reading covers (its word gaps, its margins). A clean print's or a camera's
// small period is as small as grain; only where the paper itself is grainy does a mark that
// small tell nothing.
bool line_shows_grain(const LineImage& img, const RnnReading& reading, const Core& core, int stroke,
    std::vector<uint8_t>& seen)
{
    constexpr int LEAST_SPECKS = 2;
    std::vector<uint8_t> covered(size_t(std::max(0, img.width)), 0);
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars)
            for (int x = std::max(0, c.box.left); x <= std::min(img.width - 1, c.box.right); ++x)
                covered[size_t(x)] = 1;
    const Blot window { 0, img.width - 1, 0, img.height - 1, 0 };
    clear_seen(seen, img, window.left, window.right, window.top, window.bottom);
    int specks = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (covered[size_t(x)] || !ink(img, x, y) || seen[size_t(y) * size_t(img.width) + size_t(x)])
                continue;
            const Blot b = blot_at(img, x, y, window, seen);
            bool apart = true;
            for (int k = std::max(0, b.left); k <= std::min(img.width - 1, b.right) && apart; ++k)
                apart = !covered[size_t(k)];
            if (apart && is_speck(b, core, stroke) && ++specks >= LEAST_SPECKS)
                return true;
        }
    return false;
}

// The line's small letters' rows and its stroke, or none (a stroke of 0) where they cannot be told.
std::pair<Core, int> core_and_stroke(const LineImage& image)
{
    const Core core = measured_core(image);
    return { core, core.baseline < 0 ? 0 : stroke_width(image, core) };
}

} // namespace

int drop_specks_read_as_end_marks(RnnReading& reading, const LineImage& image)
{
    const auto [core, stroke] = core_and_stroke(image);
    if (stroke == 0)
        return 0;
    std::vector<uint8_t> seen; // sized by the first search
    std::optional<bool> grainy; // told at the first mark on grain
    int dropped = 0;
    for (RnnWord& w : reading.words) {
        if (w.chars.empty())
            continue;
        RnnChar& c = w.chars.back();
        const size_t n = c.text.size();
        if (n == 0 || (c.text.back() != u',' && c.text.back() != u'.'))
            continue;
        // After a letter, in its own step or in the letter's (the mark judged in the step's last
        // small letter's height of columns, as settle_marks does).
        const bool alone = n == 1;
        if (alone && w.chars.size() < 2)
            continue;
        const std::u16string& before = alone ? w.chars[w.chars.size() - 2].text : c.text;
        const size_t at = alone ? before.size() : n - 1;
        if (at == 0 || !is_letter(before[at - 1]))
            continue;
        const int left = alone ? c.box.left : std::max(c.box.left, c.box.right - core.height());
        if (!only_grain_under(image, left, c.box.right, core, stroke, false, seen))
            continue;
        if (!grainy)
            grainy = line_shows_grain(image, reading, core, stroke, seen);
        if (!*grainy)
            continue;
        if (alone)
            w.chars.pop_back();
        else
            c.text.pop_back();
        ++dropped;
    }
    return dropped;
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
    std::nth_element(tops.begin(), tops.begin() + ptrdiff_t(tops.size() / 2), tops.end());
    const int ascender = tops[tops.size() / 2];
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

} // namespace rereading
