// The geometry of a line image's ink that the rules measure: rows of ink, blots and the small
// letters' core, the marks under, over and beside a letter, bars, ticks and stems.
#include "ink/ink.h"
#include "reading/reading.h"

#include "dec_chars.h"
#include "dec_merge.h"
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

// Rows holding a third of the inkiest row's ink around it are the small letters' rows; their last
// is the baseline (descenders hold far less ink).
constexpr int CORE_ROW_SHARE = 3;

constexpr int COMMA_HEIGHT_PER_WIDTH_NUM = 3, COMMA_HEIGHT_PER_WIDTH_DEN = 2;

// Heavy ink widens a comma's head until it is a fifth taller than wide; its tail still reaches a
// fifth of the small letters' height under the baseline, where a period, as tall as wide, ends on it.
constexpr int HEAVY_COMMA_HEIGHT_PER_WIDTH_NUM = 6, HEAVY_COMMA_HEIGHT_PER_WIDTH_DEN = 5;

constexpr int HEAVY_COMMA_DROP_IN_X_HEIGHT = 5;

// A bold face's round comma is short: half again as tall as wide, it hangs only a fifth of its
// own height under the baseline, as the classic decision measures it.
constexpr int SHORT_COMMA_DROP_IN_HEIGHT = 5;

// A quote leans when the middle of its top third of rows stands right of its bottom third's by
// a quarter of its width; fewer rows than this are too few to show it.
constexpr int QUOTE_LEAN_IN_WIDTH = 4;

// A skewed line's rows drift along it, and the whole line's small-letter rows spread over the
// drift: where the rows of its first and last quarters stand apart by an eighth of the line's,
// a mark is measured against the rows drawn between theirs at its place, as tall as the
// shorter of the two.
constexpr int SKEW_QUARTERS = 4, SKEW_DRIFT_IN_CORE = 8;

int stroke_made(const LineImage& img, const Core& core);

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
    return median_of(runs);
}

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

// The word's picture: the image's columns under its characters, and those with half the blank to
// each neighbour word too (a swash capital reaches out of the reader's box); none empty.
std::vector<LineImage> pictures_of_word(const RnnReading& reading, size_t n, const LineImage& image)
{
    const RnnWord& w = reading.words[n];
    RnnBox box { INT_MAX, INT_MIN, 0, image.height - 1 };
    for (const RnnChar& c : w.chars)
        box.left = std::min(box.left, c.box.left), box.right = std::max(box.right, c.box.right);
    RnnBox wide = box;
    if (n > 0 && !reading.words[n - 1].chars.empty())
        wide.left -= std::max(0, box.left - reading.words[n - 1].chars.back().box.right) / 2;
    if (n + 1 < reading.words.size() && !reading.words[n + 1].chars.empty())
        wide.right += std::max(0, reading.words[n + 1].chars.front().box.left - box.right) / 2;
    std::vector<LineImage> pictures;
    for (const RnnBox& b : { box, wide })
        if (LineImage p = picture_of_box(image, b); p.width > 0)
            pictures.push_back(std::move(p));
    return pictures;
}

// The picture with its rows shifted right by `slant` pixels a row down from its top, its grey copy
// too where it has one: an italic's letters made upright, on paper as wide as they need.
LineImage upright_picture(const LineImage& p, double slant)
{
    LineImage out;
    if (p.width <= 0 || p.height <= 0 || p.bits.size() < size_t(p.bytes_per_row) * size_t(p.height))
        return out;
    const int reach = int(std::ceil(slant * (p.height - 1)));
    out.width = p.width + reach;
    out.height = p.height;
    out.bytes_per_row = (out.width + 7) / 8;
    out.resolution = p.resolution;
    out.widening = p.widening;
    out.paper_above = p.paper_above, out.paper_below = p.paper_below;
    out.bits.assign(size_t(out.bytes_per_row) * size_t(out.height), 0);
    const bool grey = p.grey.size() >= size_t(p.width) * size_t(p.height);
    if (grey)
        out.grey.assign(size_t(out.width) * size_t(out.height), 255);
    for (int y = 0; y < p.height; ++y) {
        const int shift = int(std::lround(slant * y));
        for (int x = 0; x < p.width; ++x) {
            const int ox = x + shift;
            if (p.bits[size_t(y) * size_t(p.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)))
                out.bits[size_t(y) * size_t(out.bytes_per_row) + size_t(ox / 8)] |= uint8_t(0x80 >> (ox % 8));
            if (grey)
                out.grey[size_t(y) * size_t(out.width) + size_t(ox)] = p.grey[size_t(y) * size_t(p.width) + size_t(x)];
        }
    }
    return out;
}

} // namespace

int row_ink(const LineImage& img, int y) { return kPopcnt ? row_ink_popcnt(img, y) : row_ink_of(img, y); }

int ink_between(const LineImage& img, int y, int x0, int x1)
{
    return kPopcnt ? ink_between_popcnt(img, y, x0, x1) : ink_between_of(img, y, x0, x1);
}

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

bool ink(const LineImage& img, int x, int y)
{
    return ink_pixel(img, x, y);
}

bool ink_in(const LineImage& img, int x0, int x1, int y0, int y1)
{
    for (int y = std::max(0, y0); y <= std::min(img.height - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(img.width - 1, x1); ++x)
            if (ink(img, x, y))
                return true;
    return false;
}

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

Core core_rows(const LineImage& img, int x0, int x1)
{
    std::vector<int> counts(size_t(std::max(0, img.height)), 0);
    const bool whole = x1 < x0;
    x0 = std::max(0, x0), x1 = std::min(img.width - 1, x1);
    for (int y = 0; y < img.height; ++y)
        counts[size_t(y)] = whole ? row_ink(img, y) : ink_between(img, y, x0, x1);
    return core_of_counts(counts);
}

void put_mark(RnnWord& w, size_t at, std::u16string text, const Blot& ink, double proba)
{
    RnnChar mark;
    mark.text = std::move(text);
    mark.box = { ink.left, ink.right, ink.top, ink.bottom };
    mark.proba = proba;
    w.chars.insert(w.chars.begin() + ptrdiff_t(at), mark);
    w.box.left = std::min(w.box.left, ink.left), w.box.right = std::max(w.box.right, ink.right);
}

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

void clear_seen(std::vector<uint8_t>& seen, const LineImage& img, const Blot& window, int box_left, int box_right,
    int y0, int y1)
{
    clear_seen(seen, img, std::min(window.left, box_left), std::max(window.right, box_right),
        std::min(window.top, y0), std::max(window.bottom, y1));
}

Blot mark_under(const LineImage& img, const RnnBox& box, const Core& core, std::vector<uint8_t>& seen, int share)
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

int lean_of(const TickShape& t, const Blot& mark)
{
    const long lean = std::abs(t.lean_num);
    if (!t.measured || lean < t.lean_den || QUOTE_LEAN_IN_WIDTH * lean < t.lean_den * mark.width())
        return 0;
    return t.lean_num > 0 ? 1 : -1;
}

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

bool has_comma_tail(const LineImage& img, const Blot& mark, const Core& core)
{
    return is_comma(mark, core) && head_and_tail_curl(img, mark, tick_shape(img, mark)) == RIGHT_QUOTE;
}

Core measured_core(const LineImage& image)
{
    if (image.width <= 0 || image.height <= 0 || image.bits.size() < size_t(image.bytes_per_row) * size_t(image.height))
        return Core {};
    const Core core = core_rows(image);
    if (core.baseline < 0 || core.height() < MIN_X_HEIGHT)
        return Core {};
    return core;
}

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

SmallLetterRows small_letter_rows(const LineImage& img)
{
    const Core c = core_rows(img);
    return { c.top, c.baseline };
}


bool is_small_latin(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= 0x00DF && c <= 0x00FF && c != 0x00F7) || c == 0x017F
        || (c >= 0x0100 && c <= 0x017E && c != 0x0138 && (c < 0x0139 || c > 0x0148 ? c % 2 == 1 : c % 2 == 0));
}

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

bool heavy_ink(const LineImage& img, const Core& core)
{
    constexpr int STROKE_IN_X_HEIGHT = 4;
    return STROKE_IN_X_HEIGHT * stroke_width(img, core) > core.height();
}

bool letters_lean(const LineImage& image)
{
    constexpr std::array<double, 2> ITALIC_SLANTS = { 0.15, 0.25 };
    if (image.width <= 0 || image.height <= 0 || image.bits.size() < size_t(image.bytes_per_row) * size_t(image.height))
        return false;
    const int64_t upright = sharpness_at_slant(image, 0);
    return std::any_of(ITALIC_SLANTS.begin(), ITALIC_SLANTS.end(),
        [&](double slant) { return sharpness_at_slant(image, slant) > upright; });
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

std::vector<Blot> blots_of(const LineImage& image)
{
    std::vector<Blot> blots;
    for (const InkBlot& b : ink_blots(image, 0, image.height - 1, 0, image.height - 1))
        blots.push_back({ b.left, b.right, b.top, b.bottom, b.pixels });
    return blots;
}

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

std::pair<int, int> ink_edges(const LineImage& img, int y0, int y1, int x0, int x1)
{
    int lo = x1 + 1, hi = x0 - 1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (ink(img, x, y))
                lo = std::min(lo, x), hi = std::max(hi, x);
    return { lo, hi };
}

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

int runs_in_row(const LineImage& image, int y, int x0, int x1)
{
    if (x0 < 1 || x1 + 1 >= image.width || ink(image, x0, y) || ink(image, x1, y))
        return -1;
    int runs = 0;
    for (int x = x0 + 1; x <= x1; ++x)
        runs += ink(image, x, y) && !ink(image, x - 1, y);
    return runs;
}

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

std::pair<Core, int> core_and_stroke(const LineImage& image)
{
    const Core core = measured_core(image);
    return { core, core.baseline < 0 ? 0 : stroke_width(image, core) };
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

int64_t column_sharpness(const LineImage& image, double slant)
{
    if (image.width <= 0 || image.height <= 0 || image.bits.size() < size_t(image.bytes_per_row) * size_t(image.height))
        return 0;
    std::vector<int64_t> columns(size_t(image.width) + size_t(std::ceil(slant * image.height)) + 1, 0);
    for (int y = 0; y < image.height; ++y) {
        const int shift = int(std::lround(slant * y));
        for (int x = 0; x < image.width; ++x)
            if (image.bits[size_t(y) * size_t(image.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)))
                ++columns[size_t(x + shift)];
    }
    int64_t sum = 0;
    for (int64_t c : columns)
        sum += c * c;
    return sum;
}

std::optional<std::u16string> first_reading_alone(const RnnReading& reading, size_t n, const LineImage& image,
    LineReader& reader, LineLean& lean, const std::function<bool(const std::u16string&)>& takes)
{
    for (const LineImage& picture : pictures_of_word(reading, n, image))
        for (size_t k = 0; k < LOOKS.size(); ++k) {
            if (LOOKS[k].slant > 0 && !lean.leans(k))
                continue;
            LineImage look = LOOKS[k].slant > 0 ? upright_picture(picture, LOOKS[k].slant) : picture;
            look.widening = LOOKS[k].widening;
            RnnReading alone;
            if (reader.read(look, alone) != 0 || !alone.has_line || alone.words.size() != 1)
                continue;
            if (const std::u16string text = alone.words.front().text(); takes(text))
                return text;
        }
    return std::nullopt;
}

std::pair<int, int> ink_rows_between(const LineImage& image, int x0, int x1)
{
    x0 = std::max(0, x0), x1 = std::min(image.width - 1, x1);
    int top = image.height, bottom = -1;
    if (x1 < x0 || image.bits.size() < size_t(image.bytes_per_row) * size_t(image.height))
        return { top, bottom };
    for (int y = 0; y < image.height; ++y)
        if (ink_between(image, y, x0, x1) > 0)
            top = std::min(top, y), bottom = y;
    return { top, bottom };
}

} // namespace rereading
