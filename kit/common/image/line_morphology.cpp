#include "image/line_morphology.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace common {

namespace {

// ---- the filters as window operations -------------------------------------------------------
//
// With S a set of pixels of a line (0 outside the rectangle) and windows of `len` pixels:
//   dilation by n: OR over the window [c - n, c + n]  = OR ending at c over n + 1, then OR starting at c;
//   erosion by n:  AND over [c - n, c + n], likewise with AND;
//   opening by len (runs shorter than len vanish): AND of the windows ending at c, then OR of
//   those results over the windows starting at c.
// A closing is the opening of the white pixels, kept only between the first and the last black
// pixel of the line, so that white stretches touching an end are never filled.

struct Window {
    int64_t length;
    bool use_and; // AND, else OR
};

// The sequence of shifts that builds a window of `length` from single pixels by doubling.
template <class Step> void by_doubling(int64_t length, Step step)
{
    for (int64_t covered = 1; covered < length;) {
        const int64_t j = std::min(covered, length - covered);
        step(j);
        covered += j;
    }
}

// Clamps n to what a line of `length` pixels can tell apart, so that no window is longer than
// the line plus one.
int64_t clamp_to_line(int64_t n, int64_t length) { return std::min<int64_t>(n, length + 1); }

// ---- rows: 64-bit words, most significant bit first -------------------------------------------

using Word = uint64_t;
constexpr int kWordBits = 64;
constexpr Word kAll = ~Word(0);

inline Word load_be(const uint8_t* p)
{
    Word w;
    std::memcpy(&w, p, sizeof w);
    return __builtin_bswap64(w);
}

inline void store_be(uint8_t* p, Word w)
{
    w = __builtin_bswap64(w);
    std::memcpy(p, &w, sizeof w);
}

// In place: w[i] = op(w[i], the line moved by k columns towards its end); columns moved in from
// before the start read 0.
template <class Op> void combine_towards_end(Word* w, int n, int64_t k, Op op)
{
    const int64_t q = k / kWordBits;
    const int r = int(k % kWordBits);
    int64_t i = n - 1;
    if (r == 0) {
        for (; i >= q; --i)
            w[i] = op(w[i], w[i - q]);
    } else {
        for (; i >= q + 1; --i)
            w[i] = op(w[i], (w[i - q] >> r) | (w[i - q - 1] << (kWordBits - r)));
        if (i == q) {
            w[i] = op(w[i], w[0] >> r);
            --i;
        }
    }
    for (; i >= 0; --i)
        w[i] = op(w[i], Word(0));
}

// In place: w[i] = op(w[i], the line moved by k columns towards its start); columns moved in from
// beyond the end read 0.
template <class Op> void combine_towards_start(Word* w, int n, int64_t k, Op op)
{
    const int64_t q = k / kWordBits;
    const int r = int(k % kWordBits);
    int64_t i = 0;
    if (r == 0) {
        for (; i + q < n; ++i)
            w[i] = op(w[i], w[i + q]);
    } else {
        for (; i + q + 1 < n; ++i)
            w[i] = op(w[i], (w[i + q] << r) | (w[i + q + 1] >> (kWordBits - r)));
        if (i + q == n - 1 && i < n) {
            w[i] = op(w[i], w[n - 1] << r);
            ++i;
        }
    }
    for (; i < n; ++i)
        w[i] = op(w[i], Word(0));
}

constexpr auto kOr = [](Word a, Word b) { return a | b; };
constexpr auto kAnd = [](Word a, Word b) { return a & b; };
constexpr auto kTake = [](Word, Word b) { return b; };

// Windows ending at each column (towards the end) or starting at it (towards the start).
void row_window_ending(Word* w, int n, Window win)
{
    by_doubling(win.length, [&](int64_t j) {
        win.use_and ? combine_towards_end(w, n, j, kAnd) : combine_towards_end(w, n, j, kOr);
    });
}

void row_window_starting(Word* w, int n, Window win)
{
    by_doubling(win.length, [&](int64_t j) {
        win.use_and ? combine_towards_start(w, n, j, kAnd) : combine_towards_start(w, n, j, kOr);
    });
}

// The rectangle's columns as words: word i of a row holds columns 64 (first + i) onwards.
class RowLayout {
public:
    explicit RowLayout(const BitmapRect& r)
        : rect_(r), first_(r.x0 / kWordBits), count_(int((r.x1 - 1) / kWordBits - first_ + 1)),
          head_(kAll >> (r.x0 % kWordBits)), tail_(kAll << (kWordBits - 1 - (r.x1 - 1) % kWordBits)),
          first_byte_(r.x0 / 8), last_byte_((r.x1 - 1) / 8)
    {
    }
    int count() const { return count_; }
    uint8_t* row(int y) const { return rect_.bits + int64_t(y) * rect_.bytes_per_row; }
    int x0() const { return rect_.x0; }
    int x1() const { return rect_.x1; }

    // Bits of word i that lie inside the rectangle.
    Word mask(int i) const { return (i == 0 ? head_ : kAll) & (i == count_ - 1 ? tail_ : kAll); }

    // The row's pixels inside the rectangle; 0 elsewhere.
    void load(const uint8_t* row, Word* out) const
    {
        for (int i = 0; i < count_; ++i) {
            const int64_t at = int64_t(first_ + i) * 8;
            if (at + 8 <= rect_.bytes_per_row) {
                out[i] = load_be(row + at);
            } else {
                Word w = 0;
                for (int k = 0; k < 8; ++k)
                    w = w << 8 | (at + k < rect_.bytes_per_row ? row[at + k] : 0);
                out[i] = w;
            }
        }
        out[0] &= head_;
        out[count_ - 1] &= tail_;
    }

    // Writes the rectangle's pixels of `in` into the row; bytes holding none are not written.
    void store(uint8_t* row, const Word* in) const
    {
        for (int i = 0; i < count_; ++i) {
            const int64_t at = int64_t(first_ + i) * 8;
            const Word m = mask(i);
            if (m == kAll && at + 8 <= rect_.bytes_per_row) {
                store_be(row + at, in[i]);
                continue;
            }
            for (int k = 0; k < 8; ++k) {
                const int64_t b = at + k;
                if (b < first_byte_ || b > last_byte_)
                    continue;
                const int shift = 56 - 8 * k;
                const uint8_t bm = uint8_t(m >> shift), v = uint8_t(in[i] >> shift);
                row[b] = uint8_t((row[b] & ~bm) | (v & bm));
            }
        }
    }

    // Column of the first (last) set bit inside the rectangle, -1 when none.
    int first_set(const Word* w) const
    {
        for (int i = 0; i < count_; ++i)
            if (w[i])
                return (first_ + i) * kWordBits + __builtin_clzll(w[i]);
        return -1;
    }
    int last_set(const Word* w) const
    {
        for (int i = count_ - 1; i >= 0; --i)
            if (w[i])
                return (first_ + i) * kWordBits + kWordBits - 1 - __builtin_ctzll(w[i]);
        return -1;
    }

    // Bits of columns a..b (both included) in word i.
    Word span(int i, int64_t a, int64_t b) const
    {
        const int64_t lo = int64_t(first_ + i) * kWordBits, hi = lo + kWordBits - 1;
        if (b < lo || a > hi || a > b)
            return 0;
        const int from = int(std::max(a, lo) - lo), to = int(std::min(b, hi) - lo);
        return (kAll >> from) & (kAll << (kWordBits - 1 - to));
    }

private:
    BitmapRect rect_;
    int first_, count_;
    Word head_, tail_;
    int64_t first_byte_, last_byte_;
};

// Opening of a row held in w: runs shorter than len vanish.
void row_opening(Word* w, int n, int64_t len)
{
    row_window_ending(w, n, {len, true});
    row_window_starting(w, n, {len, false});
}

void row_dilation(Word* w, int n, int64_t grow)
{
    row_window_ending(w, n, {grow + 1, false});
    row_window_starting(w, n, {grow + 1, false});
}

void rows_filter(LineFilter filter, int n, const BitmapRect& r)
{
    const RowLayout layout(r);
    const int count = layout.count();
    const int64_t length = r.x1 - r.x0;
    std::vector<Word> words(size_t(count) * 3);
    Word* b = words.data();
    Word* t = b + count;
    Word* u = t + count;
    for (int y = r.y0; y < r.y1; ++y) {
        uint8_t* row = layout.row(y);
        layout.load(row, b);
        switch (filter) {
        case LineFilter::Dilate:
            row_dilation(b, count, std::min<int64_t>(n, length));
            break;
        case LineFilter::Erode: {
            const int64_t shrink = std::min<int64_t>(n, length);
            row_window_ending(b, count, {shrink + 1, true});
            row_window_starting(b, count, {shrink + 1, true});
            break;
        }
        case LineFilter::Open:
            row_opening(b, count, clamp_to_line(n, length));
            break;
        case LineFilter::Remove: {
            std::copy_n(b, count, t);
            row_opening(t, count, clamp_to_line(int64_t(std::max(n, 0)) + 1, length));
            for (int i = 0; i < count; ++i)
                b[i] &= ~t[i];
            break;
        }
        case LineFilter::Close: {
            const int first = layout.first_set(b), last = layout.last_set(b);
            if (last - first < 2)
                continue; // no white pixel between two black ones
            for (int i = 0; i < count; ++i)
                t[i] = ~b[i] & layout.mask(i);
            row_opening(t, count, clamp_to_line(n, length));
            for (int i = 0; i < count; ++i)
                b[i] |= ~t[i] & layout.span(i, first + 1, last - 1);
            break;
        }
        case LineFilter::DilateSingles: {
            std::copy_n(b, count, t);
            std::copy_n(b, count, u);
            combine_towards_end(t, count, 1, kTake);
            combine_towards_start(u, count, 1, kTake);
            bool any = false;
            for (int i = 0; i < count; ++i) {
                t[i] = b[i] & ~t[i] & ~u[i];
                any |= t[i] != 0;
            }
            if (!any)
                continue;
            row_dilation(t, count, std::min<int64_t>(n, length));
            for (int i = 0; i < count; ++i)
                b[i] |= t[i];
            break;
        }
        }
        layout.store(row, b);
    }
}

// ---- columns: strips of whole rows of 64 bytes ------------------------------------------------
//
// The columns are cut into strips 64 bytes wide; each strip's rows are copied into a scratch of
// rows x 64 bytes, which stays in the cache while the doubling passes run over it.

constexpr int kStripBytes = 64;

struct StripRow {
    alignas(kStripBytes) uint8_t b[kStripBytes];
};

// In place over rows 0..rows-1: f[t] = op(f[t], f[t - j]) (the column moved down by j), rows moved
// in from above reading 0.
template <class Op> void combine_down(StripRow* f, int rows, int64_t j, Op op)
{
    for (int64_t t = rows - 1; t >= 0; --t) {
        uint8_t* d = f[t].b;
        if (t >= j) {
            const uint8_t* s = f[t - j].b;
            for (int k = 0; k < kStripBytes; ++k)
                d[k] = op(d[k], s[k]);
        } else {
            for (int k = 0; k < kStripBytes; ++k)
                d[k] = op(d[k], uint8_t(0));
        }
    }
}

template <class Op> void combine_up(StripRow* f, int rows, int64_t j, Op op)
{
    for (int64_t t = 0; t < rows; ++t) {
        uint8_t* d = f[t].b;
        if (t + j < rows) {
            const uint8_t* s = f[t + j].b;
            for (int k = 0; k < kStripBytes; ++k)
                d[k] = op(d[k], s[k]);
        } else {
            for (int k = 0; k < kStripBytes; ++k)
                d[k] = op(d[k], uint8_t(0));
        }
    }
}

constexpr auto kOr8 = [](uint8_t a, uint8_t b) { return uint8_t(a | b); };
constexpr auto kAnd8 = [](uint8_t a, uint8_t b) { return uint8_t(a & b); };

void column_window_ending(StripRow* f, int rows, Window win)
{
    by_doubling(win.length, [&](int64_t j) {
        win.use_and ? combine_down(f, rows, j, kAnd8) : combine_down(f, rows, j, kOr8);
    });
}

void column_window_starting(StripRow* f, int rows, Window win)
{
    by_doubling(win.length, [&](int64_t j) {
        win.use_and ? combine_up(f, rows, j, kAnd8) : combine_up(f, rows, j, kOr8);
    });
}

void column_opening(StripRow* f, int rows, int64_t len)
{
    column_window_ending(f, rows, {len, true});
    column_window_starting(f, rows, {len, false});
}

class Strip {
public:
    Strip(const BitmapRect& r, int64_t first_byte, int width, std::vector<StripRow>& scratch)
        : rect_(r), first_(first_byte), width_(width), f_(scratch.data()), rows_(r.y1 - r.y0)
    {
        for (int k = 0; k < kStripBytes; ++k) {
            const int64_t byte = first_ + k;
            uint8_t m = 0;
            if (k < width_) {
                m = 0xFF;
                if (byte == r.x0 / 8)
                    m &= uint8_t(0xFF >> (r.x0 % 8));
                if (byte == (r.x1 - 1) / 8)
                    m &= uint8_t(0xFF << (7 - (r.x1 - 1) % 8));
            }
            mask_[k] = m;
        }
    }
    int rows() const { return rows_; }
    int width() const { return width_; }
    StripRow* scratch() const { return f_; }
    const uint8_t* mask() const { return mask_; }
    uint8_t* row(int t) const { return rect_.bits + int64_t(rect_.y0 + t) * rect_.bytes_per_row + first_; }

    // The strip's pixels inside the rectangle into the scratch; 0 elsewhere.
    void load() const
    {
        for (int t = 0; t < rows_; ++t) {
            const uint8_t* s = row(t);
            uint8_t* d = f_[t].b;
            if (width_ == kStripBytes) {
                for (int k = 0; k < kStripBytes; ++k)
                    d[k] = s[k] & mask_[k];
            } else {
                for (int k = 0; k < kStripBytes; ++k)
                    d[k] = k < width_ ? uint8_t(s[k] & mask_[k]) : 0;
            }
        }
    }

    // The rectangle's pixels of the scratch into the bitmap.
    void store() const
    {
        for (int t = 0; t < rows_; ++t) {
            uint8_t* d = row(t);
            const uint8_t* s = f_[t].b;
            if (width_ == kStripBytes) {
                for (int k = 0; k < kStripBytes; ++k)
                    d[k] = uint8_t((d[k] & ~mask_[k]) | (s[k] & mask_[k]));
            } else {
                for (int k = 0; k < width_; ++k)
                    d[k] = uint8_t((d[k] & ~mask_[k]) | (s[k] & mask_[k]));
            }
        }
    }

    // Bitmap pixels where the scratch is set, kept or cleared.
    void clear_where_set() const
    {
        for (int t = 0; t < rows_; ++t) {
            uint8_t* d = row(t);
            const uint8_t* s = f_[t].b;
            for (int k = 0; k < width_; ++k)
                d[k] = uint8_t(d[k] & ~(s[k] & mask_[k]));
        }
    }

private:
    BitmapRect rect_;
    int64_t first_;
    int width_;
    StripRow* f_;
    int rows_;
    uint8_t mask_[kStripBytes];
};

// White gaps of the strip's columns bounded by black above and below and shorter than n.
void strip_closing(const Strip& s, int64_t n)
{
    StripRow* f = s.scratch();
    const int rows = s.rows();
    const uint8_t* m = s.mask();
    for (int t = 0; t < rows; ++t)
        for (int k = 0; k < kStripBytes; ++k)
            f[t].b[k] = uint8_t(~f[t].b[k] & m[k]);
    column_opening(f, rows, n);
    // Filled: white, not in a long white run, with black below (this pass) and above (the next).
    const int width = s.width();
    uint8_t below[kStripBytes] = {};
    for (int t = rows - 1; t >= 0; --t) {
        const uint8_t* b = s.row(t);
        for (int k = 0; k < kStripBytes; ++k)
            f[t].b[k] = uint8_t(~f[t].b[k] & below[k] & m[k]);
        for (int k = 0; k < width; ++k)
            below[k] |= b[k] & m[k];
    }
    uint8_t above[kStripBytes] = {};
    for (int t = 0; t < rows; ++t) {
        uint8_t* b = s.row(t);
        for (int k = 0; k < width; ++k) {
            const uint8_t before = uint8_t(b[k] & m[k]);
            b[k] = uint8_t(b[k] | (f[t].b[k] & above[k]));
            above[k] |= before;
        }
    }
}

// One-pixel runs grow upward by n rows; a pixel of the last row does not.
void strip_dilate_singles(const Strip& s, int64_t n)
{
    StripRow* f = s.scratch();
    const int rows = s.rows();
    const uint8_t* m = s.mask();
    // f holds the black pixels; single ones are those with white above and below.
    uint8_t previous[kStripBytes] = {};
    for (int t = 0; t < rows; ++t) {
        uint8_t current[kStripBytes];
        std::memcpy(current, f[t].b, kStripBytes);
        for (int k = 0; k < kStripBytes; ++k)
            f[t].b[k] = t + 1 < rows ? uint8_t(current[k] & ~previous[k] & ~f[t + 1].b[k]) : 0;
        std::memcpy(previous, current, kStripBytes);
    }
    column_window_starting(f, rows, {n, false});
    const int width = s.width();
    for (int t = 0; t + 1 < rows; ++t) {
        uint8_t* b = s.row(t);
        for (int k = 0; k < width; ++k)
            b[k] = uint8_t(b[k] | (f[t + 1].b[k] & m[k]));
    }
}

void columns_filter(LineFilter filter, int n, const BitmapRect& r)
{
    const int rows = r.y1 - r.y0;
    const int64_t first_byte = r.x0 / 8, end_byte = (r.x1 - 1) / 8 + 1;
    std::vector<StripRow> scratch(static_cast<size_t>(rows));
    for (int64_t at = first_byte; at < end_byte; at += kStripBytes) {
        const Strip s(r, at, int(std::min<int64_t>(kStripBytes, end_byte - at)), scratch);
        StripRow* f = s.scratch();
        s.load();
        switch (filter) {
        case LineFilter::Dilate: {
            const int64_t grow = std::min<int64_t>(n, rows);
            column_window_ending(f, rows, {grow + 1, false});
            column_window_starting(f, rows, {grow + 1, false});
            s.store();
            break;
        }
        case LineFilter::Erode: {
            const int64_t shrink = std::min<int64_t>(n, rows);
            column_window_ending(f, rows, {shrink + 1, true});
            column_window_starting(f, rows, {shrink + 1, true});
            s.store();
            break;
        }
        case LineFilter::Open:
            column_opening(f, rows, clamp_to_line(n, rows));
            s.store();
            break;
        case LineFilter::Remove:
            column_opening(f, rows, clamp_to_line(int64_t(std::max(n, 0)) + 1, rows));
            s.clear_where_set();
            break;
        case LineFilter::Close:
            strip_closing(s, clamp_to_line(n, rows));
            break;
        case LineFilter::DilateSingles:
            strip_dilate_singles(s, std::min<int64_t>(n, rows));
            break;
        }
    }
}

bool empty(const BitmapRect& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }

} // namespace

void filter_rows(LineFilter filter, int n, const BitmapRect& rect)
{
    if (empty(rect) || (n <= 0 && filter != LineFilter::Remove))
        return;
    rows_filter(filter, n, rect);
}

void filter_columns(LineFilter filter, int n, const BitmapRect& rect)
{
    if (empty(rect) || (n <= 0 && filter != LineFilter::Remove))
        return;
    columns_filter(filter, n, rect);
}

} // namespace common
