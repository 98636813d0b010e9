#include "binarization/morphology.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace geometric {

namespace {

constexpr int kWorkResolution = 300;

inline void set_column_bit(unsigned char* pixels, int byte_width, int row, int x, bool black)
{
    unsigned char& b = pixels[ptrdiff_t(row) * byte_width + (x >> 3)];
    if (black)
        b |= common::one_at_nth_position_in_byte[size_t(x & 7)];
    else
        b &= common::zero_at_nth_position_in_byte[size_t(x & 7)];
}

void set_rows(unsigned char* pixels, int byte_width, int x, int from, int to_inclusive, bool black)
{
    for (int r = from; r <= to_inclusive; ++r)
        set_column_bit(pixels, byte_width, r, x, black);
}

void fill_row_bits(unsigned char* row, int a, int b, bool black)
{
    for (int x = a; x <= b; ++x)
        set_column_bit(row, 0, 0, x, black);
}

inline uint8_t u8(unsigned v) { return uint8_t(v & 0xFFu); }

// Runs of one row's black pixels over [first, end); columns counted from the image's column 0.
void row_runs(const unsigned char* row, int first, int end, RunsInLine& runs)
{
    runs.formulate_runs(row, 0, end);
    if (first > 0) {
        auto it = std::remove_if(runs.begin(), runs.end(), [&](const BinaryRun& r) { return r.end < first; });
        runs.erase(it, runs.end());
        for (auto& r : runs)
            r.start = std::max(r.start, first);
    }
}

// Columns whose pixel differs between rows y - 1 and y, over the range's bytes.
void change_runs(const unsigned char* pixels, int byte_width, int y, int first, int end, std::vector<uint8_t>& scratch,
                 RunsInLine& runs)
{
    std::fill(scratch.begin(), scratch.end(), 0);
    const unsigned char* a = pixels + ptrdiff_t(y) * byte_width;
    const unsigned char* b = a - byte_width;
    const int b0 = first / 8, b1 = std::min(byte_width, (end + 7) / 8);
    for (int i = b0; i < b1; ++i)
        scratch[size_t(i)] = uint8_t(a[i] ^ b[i]);
    row_runs(scratch.data(), first, end, runs);
}

// The column walk of the vertical operations: every column starts in `initial`, the columns
// black in the first row in `on_black`; then each later row's changes of colour (as runs) go to
// `step` with the row number.
template <class Step>
void walk_columns(unsigned char* pixels, int bw, int first, int end, int first_row, int end_row, int initial,
                  int on_black, std::vector<int>& state, RunsInLine& runs, Step step)
{
    state.assign(size_t(std::max(end, 0)), initial);
    row_runs(pixels + ptrdiff_t(first_row) * bw, first, end, runs);
    for (auto& r : runs)
        for (int x = r.start; x <= r.end; ++x)
            state[size_t(x)] = on_black;
    std::vector<uint8_t> scratch(size_t(bw) + 4, 0);
    for (int y = first_row + 1; y < end_row; ++y) {
        change_runs(pixels, bw, y, first, end, scratch, runs);
        step(y);
    }
}

// Each changed column either opens a run at row y (its state the run's first row) or closes
// the open one, handed to `close` with that first row; -1 stands for no open run.
template <typename Close>
void toggle_column_runs(int y, const RunsInLine& changes, std::vector<int>& state, Close close)
{
    for (auto& r : changes)
        for (int x = r.start; x <= r.end; ++x) {
            int& s = state[size_t(x)];
            if (s == -1) {
                s = y;
                continue;
            }
            close(x, s);
            s = -1;
        }
}

} // namespace

// ---- despeckle and 8-neighbour dilation ----------------------------------------------------

bool GeoDespeckle::removeIsolatedPixel(const common::BasicImage& source, common::BasicImage& destination)
{
    if (!destination.get_nth_line(0))
        destination.reset({source.width(), source.height()}, common::IMAGE_TYPE_BINARY, kWorkResolution,
                          kWorkResolution);
    if (destination.byte_width() != source.byte_width() || destination.height() != source.height())
        return true;
    return removeIsolatedPixel(source.get_nth_line(0), source.height(), source.width(), source.byte_width(),
                               destination.get_nth_line(0));
}

bool GeoDespeckle::removeIsolatedPixel(const unsigned char* src, int height, int, int bw, unsigned char* dst)
{
    if (height <= 0 || bw <= 0)
        return true;
    if (dst != src)
        std::memcpy(dst, src, size_t(bw));
    if (height == 1)
        return true;
    for (int y = 1; y < height - 1; ++y) {
        const unsigned char* c = src + ptrdiff_t(y) * bw;
        const unsigned char* u = c - bw;
        const unsigned char* d = c + bw;
        unsigned char* o = dst + ptrdiff_t(y) * bw;
        if (bw < 3) {
            if (o != c)
                std::memcpy(o, c, size_t(bw));
            continue;
        }
        const unsigned char first = c[0], last = c[bw - 1];
        for (int j = 1; j <= bw - 2; ++j) {
            const unsigned cc = c[j];
            if (!cc) {
                o[j] = 0;
                continue;
            }
            const unsigned uu = u[j], dd = d[j];
            const unsigned mask = uu | dd | u8(uu << 1) | (uu >> 1) | u8(dd << 1) | (dd >> 1) | u8(cc << 1) |
                                  (cc >> 1) | u8(unsigned(c[j - 1]) << 7) | (unsigned(c[j + 1]) >> 7) |
                                  u8(unsigned(u[j - 1]) << 7) | (unsigned(u[j + 1]) >> 7) |
                                  u8(unsigned(d[j - 1]) << 7) | (unsigned(d[j + 1]) >> 7);
            o[j] = uint8_t(cc & mask);
        }
        o[0] = first;
        o[bw - 1] = last;
    }
    if (dst != src)
        std::memcpy(dst + ptrdiff_t(height - 1) * bw, src + ptrdiff_t(height - 1) * bw, size_t(bw));
    return true;
}

void GeoMorphological::dilate_xy(const common::Image& source, common::BasicImage& destination)
{
    if (!destination.get_nth_line(0))
        destination.reset({source.width(), source.height()}, common::IMAGE_TYPE_BINARY, kWorkResolution,
                          kWorkResolution);
    if (destination.byte_width() != source.byte_width() || destination.height() != source.height())
        return;
    dilate_xy(source.get_nth_line(0), destination.get_nth_line(0), source.height(), source.byte_width());
}

void GeoMorphological::dilate_xy(const unsigned char* src, unsigned char* dst, int height, int bw)
{
    // A pixel becomes black when one of its eight neighbours is (itself not counted): the rows
    // above and below as they are, and the three rows' union shifted one pixel either way.
    if (height <= 0 || bw <= 0)
        return;
    std::vector<uint8_t> column(size_t(bw) + 2, 0); // the union, with a white byte on each side
    uint8_t* v = column.data() + 1;
    for (int y = 0; y < height; ++y) {
        const unsigned char* c = src + ptrdiff_t(y) * bw;
        const unsigned char* u = y > 0 ? c - bw : c;
        const unsigned char* d = y < height - 1 ? c + bw : c;
        unsigned char* o = dst + ptrdiff_t(y) * bw;
        // Without a row above or below, the row itself stands in: it adds nothing to its union.
        const unsigned up_mask = y > 0 ? 0xFFu : 0u, down_mask = y < height - 1 ? 0xFFu : 0u;
        for (int j = 0; j < bw; ++j)
            v[j] = uint8_t(u[j] | c[j] | d[j]);
        for (int j = 0; j < bw; ++j) {
            const unsigned x = v[j];
            const unsigned shifted = u8(x << 1) | (x >> 1) | u8(unsigned(v[j - 1]) << 7) | (unsigned(v[j + 1]) >> 7);
            const unsigned vertical = (unsigned(u[j]) & up_mask) | (unsigned(d[j]) & down_mask);
            o[j] = uint8_t(o[j] | shifted | vertical);
        }
    }
}

// ---- runs along rows -----------------------------------------------------------------------

void GeoMorphological::open_x(int length, unsigned char* pixels, int bw, int first, int end, int first_row,
                              int end_row)
{
    RunsInLine runs;
    for (int y = first_row; y < end_row; ++y) {
        unsigned char* row = pixels + ptrdiff_t(y) * bw;
        row_runs(row, first, end, runs);
        for (auto& r : runs)
            if (r.end - r.start + 1 < length)
                fill_row_bits(row, r.start, r.end, false);
    }
}

void GeoMorphological::erode_x(int length, unsigned char* pixels, int bw, int first, int end, int first_row,
                               int end_row)
{
    if (length <= 0)
        return;
    RunsInLine runs;
    for (int y = first_row; y < end_row; ++y) {
        unsigned char* row = pixels + ptrdiff_t(y) * bw;
        row_runs(row, first, end, runs);
        for (auto& r : runs) {
            const int n = r.end - r.start + 1;
            if (n <= 2 * length) {
                fill_row_bits(row, r.start, r.end, false);
            } else {
                fill_row_bits(row, r.start, r.start + length - 1, false);
                fill_row_bits(row, r.end - length + 1, r.end, false);
            }
        }
    }
}

void GeoMorphological::dilate_x(int length, unsigned char* pixels, int bw, int first, int end, int first_row,
                                int end_row)
{
    RunsInLine runs;
    for (int y = first_row; y < end_row; ++y) {
        unsigned char* row = pixels + ptrdiff_t(y) * bw;
        row_runs(row, first, end, runs);
        for (auto& r : runs) {
            fill_row_bits(row, std::max(r.start - length, first), r.start - 1, true);
            fill_row_bits(row, r.end + 1, std::min(end, r.end + length + 1) - 1, true);
        }
    }
}

// ---- runs along columns --------------------------------------------------------------------

void GeoMorphological::set_pixel_based_on_runs_for_open(int length, int bw, unsigned char* pixels, int y,
                                                        const RunsInLine& changes, std::vector<int>& state)
{
    toggle_column_runs(y, changes, state, [&](int x, int s) {
        if (y - s < length && s < y)
            set_rows(pixels, bw, x, s, y - 1, false);
    });
}

void GeoMorphological::set_pixel_based_on_runs_for_erode(int length, int bw, unsigned char* pixels, int y,
                                                         const RunsInLine& changes, std::vector<int>& state)
{
    toggle_column_runs(y, changes, state, [&](int x, int s) {
        if (length <= 0)
            return;
        if (y - s <= 2 * length) {
            set_rows(pixels, bw, x, s, y - 1, false);
        } else {
            set_rows(pixels, bw, x, s, s + length - 1, false);
            set_rows(pixels, bw, x, y - length, y - 1, false);
        }
    });
}

void GeoMorphological::set_pixel_based_on_runs_for_dilate(int length, int bw, unsigned char* pixels, int first_row,
                                                          int, int y, const RunsInLine& changes,
                                                          std::vector<int>& state)
{
    toggle_column_runs(y, changes, state, [&](int x, int s) {
        if (s > first_row)
            set_rows(pixels, bw, x, s, std::min(s + length, y) - 1, true);
        set_rows(pixels, bw, x, std::max(y - length, s), y - 1, true);
    });
}

void GeoMorphological::open_y(int length, unsigned char* pixels, int bw, int first, int end, int first_row,
                              int end_row)
{
    if (first_row >= end_row)
        return;
    std::vector<int> state;
    RunsInLine runs;
    walk_columns(pixels, bw, first, end, first_row, end_row, -1, first_row, state, runs,
                 [&](int y) { set_pixel_based_on_runs_for_open(length, bw, pixels, y, runs, state); });
    row_runs(pixels + ptrdiff_t(end_row - 1) * bw, first, end, runs);
    for (auto& r : runs)
        for (int x = r.start; x <= r.end; ++x) {
            const int s = state[size_t(x)];
            if (s >= 0 && end_row - s < length)
                set_rows(pixels, bw, x, s, end_row - 1, false);
        }
}

void GeoMorphological::erode_y(int length, unsigned char* pixels, int bw, int first, int end, int first_row,
                               int end_row)
{
    if (first_row >= end_row)
        return;
    std::vector<int> state;
    RunsInLine runs;
    walk_columns(pixels, bw, first, end, first_row, end_row, -1, first_row, state, runs,
                 [&](int y) { set_pixel_based_on_runs_for_erode(length, bw, pixels, y, runs, state); });
    row_runs(pixels + ptrdiff_t(end_row - 1) * bw, first, end, runs);
    set_pixel_based_on_runs_for_erode(length, bw, pixels, end_row, runs, state);
}

void GeoMorphological::dilate_y(int length, unsigned char* pixels, int bw, int first, int end, int first_row,
                                int end_row)
{
    if (first_row >= end_row)
        return;
    std::vector<int> state;
    RunsInLine runs;
    walk_columns(pixels, bw, first, end, first_row, end_row, first_row, -1, state, runs, [&](int y) {
        set_pixel_based_on_runs_for_dilate(length, bw, pixels, first_row, end_row, y, runs, state);
    });
    for (int x = first; x < end; ++x) {
        const int s = state[size_t(x)];
        if (s > first_row)
            set_rows(pixels, bw, x, s, std::min(end_row, s + length) - 1, true);
    }
}

#define GEO_IMAGE_FORM(name)                                                                                       \
    void GeoMorphological::name(common::Image& image, int length)                                                  \
    {                                                                                                              \
        if (image.type() != common::IMAGE_TYPE_BINARY || !image.get_nth_line(0))                                   \
            return;                                                                                                \
        name(length, image.get_nth_line(0), image.byte_width(), 0, image.width(), 0, image.height());              \
    }
GEO_IMAGE_FORM(open_x)
GEO_IMAGE_FORM(open_y)
GEO_IMAGE_FORM(erode_x)
GEO_IMAGE_FORM(erode_y)
GEO_IMAGE_FORM(dilate_x)
GEO_IMAGE_FORM(dilate_y)
#undef GEO_IMAGE_FORM

// ---- combinations and repeated dilation ----------------------------------------------------

template <class Op>
static void combine(common::Image& a, const common::Image& b, Op op)
{
    if (a.byte_width() != b.byte_width() || a.height() != b.height() || !a.get_nth_line(0) || !b.get_nth_line(0))
        return;
    unsigned char* pa = a.get_nth_line(0);
    const unsigned char* pb = b.get_nth_line(0);
    const size_t n = size_t(a.height()) * size_t(a.byte_width());
    for (size_t i = 0; i < n; ++i)
        pa[i] = op(pa[i], pb[i]);
}

void GeoMorphological::or2(common::Image& a, const common::Image& b)
{
    combine(a, b, [](unsigned char x, unsigned char y) { return uint8_t(x | y); });
}

void GeoMorphological::xor2(common::Image& a, const common::Image& b)
{
    combine(a, b, [](unsigned char x, unsigned char y) { return uint8_t(x ^ y); });
}

void GeoMorphological::remove_denotation(common::Image& a, const common::Image& b)
{
    combine(a, b, [](unsigned char x, unsigned char y) { return uint8_t(x & ~y); });
}

void GeoMorphIterativeDilation::dilate_image_iterative(const common::BasicImage& image) const
{
    if (image.type() != common::IMAGE_TYPE_BINARY || !image.image())
        return;
    common::BasicImage work({image.width(), image.height()}, common::IMAGE_TYPE_BINARY, kWorkResolution,
                            kWorkResolution);
    unsigned char* pixels = image.image();
    for (int i = 0; i < iterations; ++i) {
        GeoMorphological::dilate_xy(pixels, work.image(), image.height(), image.byte_width());
        std::memcpy(pixels, work.image(), size_t(work.buffer_size()));
    }
    if (!clear_padding)
        return;
    const int c = image.width(), bw = image.byte_width();
    const bool both = c / 8 < bw && (c + 1) / 8 < bw;
    if (!(c / 8 < bw))
        return;
    for (int y = 0; y < image.height(); ++y) {
        set_column_bit(pixels, bw, y, c, false);
        if (both)
            set_column_bit(pixels, bw, y, c + 1, false);
    }
}

} // namespace geometric
