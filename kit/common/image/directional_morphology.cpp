#include "image/directional_morphology.h"

#include "image/connected_components.h"

#include <algorithm>
#include <vector>

namespace common {

namespace {

inline void set_bit(unsigned char* row, int x) { row[x >> 3] |= one_at_nth_position_in_byte[x & 7]; }
inline void clear_bit(unsigned char* row, int x) { row[x >> 3] &= zero_at_nth_position_in_byte[x & 7]; }

// Columns first..last of a row black, partial bytes under masks and whole bytes between.
void fill(unsigned char* row, int first, int last)
{
    if (first > last)
        return;
    const int fb = first >> 3, lb = last >> 3;
    const uint8_t head = mask_n_zeros_left[first & 7], tail = mask_n_zeros_right[7 - (last & 7)];
    if (fb == lb) {
        row[fb] |= head & tail;
        return;
    }
    row[fb] |= head;
    std::fill(row + fb + 1, row + lb, 0xFF);
    row[lb] |= tail;
}

void clear(unsigned char* row, int first, int last)
{
    for (int x = first; x <= last; ++x)
        clear_bit(row, x);
}

// Visits the columns where row r differs from row r - 1 (r >= 1).
template <class Visit>
void for_each_change(const BasicImage& image, int r, std::vector<unsigned char>& diff, LineOfRuns& runs, Visit visit)
{
    const unsigned char* a = image.get_nth_line(r - 1);
    const unsigned char* b = image.get_nth_line(r);
    for (int i = 0; i < image.byte_width(); ++i)
        diff[size_t(i)] = a[i] ^ b[i];
    runs.clear();
    runs.init(diff.data(), 0, image.width());
    for (const Run& run : runs.runs)
        for (int x = run.start; x <= run.end; ++x)
            visit(x);
}

template <class Visit>
void for_each_black_in_row0(const BasicImage& image, Visit visit)
{
    LineOfRuns runs;
    runs.init(image.get_nth_line(0), 0, image.width());
    for (const Run& run : runs.runs)
        for (int x = run.start; x <= run.end; ++x)
            visit(x);
}

bool usable(const BasicImage& image, int n)
{
    return n > 0 && image.type() == IMAGE_TYPE_BINARY && image.height() > 0 && image.width() > 0;
}

} // namespace

void erode_n_pixels_hor(BasicImage& image, int n)
{
    if (!usable(image, n))
        return;
    ImageAsRuns runs(image);
    for (int y = 0; y < image.height(); ++y) {
        unsigned char* row = image.get_nth_line(y);
        for (const Run& r : runs.lines[size_t(y)].runs) {
            if (r.start + n < r.end - n + 1) {
                clear(row, r.start, r.start + n - 1);
                clear(row, r.end - n + 1, r.end);
            } else {
                clear(row, r.start, r.end);
            }
        }
    }
}

void dilate_n_pixels_hor(BasicImage& image, int n)
{
    if (!usable(image, n))
        return;
    ImageAsRuns runs(image);
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        unsigned char* row = image.get_nth_line(y);
        for (const Run& r : runs.lines[size_t(y)].runs) {
            fill(row, std::max(0, r.start - n), r.start - 1);
            fill(row, r.end + 1, std::min(w - 1, r.end + n));
        }
    }
}

void close_n_pixels_hor(BasicImage& image, int n)
{
    if (!usable(image, n))
        return;
    ImageAsRuns runs(image);
    for (int y = 0; y < image.height(); ++y) {
        unsigned char* row = image.get_nth_line(y);
        const auto& line = runs.lines[size_t(y)].runs;
        for (size_t i = 0; i + 1 < line.size(); ++i)
            if (line[i + 1].start - line[i].end - 1 < n)
                fill(row, line[i].end + 1, line[i + 1].start - 1);
    }
}

void erode_n_pixels_vert(BasicImage& image, int n)
{
    if (!usable(image, n))
        return;
    const int w = image.width(), h = image.height();
    std::vector<int> state(size_t(w), -1);
    for_each_black_in_row0(image, [&](int x) { state[size_t(x)] = 0; });
    auto erode = [&](int x, int s, int r) {
        auto clear_rows = [&](int from, int to) {
            for (int y = from; y <= to; ++y)
                clear_bit(image.get_nth_line(y), x);
        };
        if (s + n >= r - n) {
            clear_rows(s, r - 1);
        } else {
            clear_rows(s, s + n - 1);
            clear_rows(r - n, r - 1);
        }
    };
    std::vector<unsigned char> diff(size_t(image.byte_width()));
    LineOfRuns runs;
    for (int r = 1; r < h; ++r)
        for_each_change(image, r, diff, runs, [&](int x) {
            int& s = state[size_t(x)];
            if (s == -1) {
                s = r;
            } else {
                erode(x, s, r);
                s = -1;
            }
        });
    for (int x = 0; x < w; ++x)
        if (state[size_t(x)] != -1)
            erode(x, state[size_t(x)], h);
}

void dilate_n_pixels_vert(BasicImage& image, int n)
{
    if (!usable(image, n))
        return;
    const int w = image.width(), h = image.height();
    std::vector<int> state(size_t(w), 0);
    for_each_black_in_row0(image, [&](int x) { state[size_t(x)] = -1; });
    auto blacken = [&](int x, int from, int to) {
        for (int y = from; y <= to; ++y)
            set_bit(image.get_nth_line(y), x);
    };
    std::vector<unsigned char> diff(size_t(image.byte_width()));
    LineOfRuns runs;
    for (int r = 1; r < h; ++r)
        for_each_change(image, r, diff, runs, [&](int x) {
            int& s = state[size_t(x)];
            if (s == -1) {
                s = r;
            } else {
                if (s > 0)
                    blacken(x, s, std::min(r, s + n) - 1);
                blacken(x, std::max(s, r - n), r - 1);
                s = -1;
            }
        });
    for (int x = 0; x < w; ++x)
        if (state[size_t(x)] > 0)
            blacken(x, state[size_t(x)], std::min(h, state[size_t(x)] + n) - 1);
}

void close_n_pixels_vert(BasicImage& image, int n)
{
    if (!usable(image, n))
        return;
    const int w = image.width(), h = image.height();
    std::vector<int> state(size_t(w), 0);
    for_each_black_in_row0(image, [&](int x) { state[size_t(x)] = -1; });
    std::vector<unsigned char> diff(size_t(image.byte_width()));
    LineOfRuns runs;
    for (int r = 1; r < h; ++r)
        for_each_change(image, r, diff, runs, [&](int x) {
            int& s = state[size_t(x)];
            if (s == 0) {
                s = -1;
            } else if (s == -1) {
                s = r;
            } else {
                if (r - s < n)
                    for (int y = s; y < r; ++y)
                        set_bit(image.get_nth_line(y), x);
                s = -1;
            }
        });
}

namespace {
// Closing along diagonals: `xy` for x + y constant (predecessor (x + 1, y - 1)), else x - y
// constant (predecessor (x - 1, y - 1)).
void close_diagonal(BasicImage& image, int n, bool xy)
{
    if (!usable(image, n))
        return;
    const int w = image.width(), h = image.height(), bw = image.byte_width();
    std::vector<int> state(size_t(w) + size_t(h), 0);
    auto entry = [&](int x, int y) -> int& { return state[size_t(xy ? x + y : x - y + h)]; };
    for_each_black_in_row0(image, [&](int x) { entry(x, 0) = -1; });
    std::vector<unsigned char> diff(static_cast<size_t>(bw));
    LineOfRuns runs;
    for (int y = 1; y < h; ++y) {
        const unsigned char* prev = image.get_nth_line(y - 1);
        const unsigned char* row = image.get_nth_line(y);
        for (int b = 0; b < bw; ++b) {
            uint8_t shifted;
            if (xy)
                shifted = uint8_t(prev[b] << 1 | (b + 1 < bw ? prev[b + 1] >> 7 : 0));
            else
                shifted = uint8_t(prev[b] >> 1 | (b > 0 ? prev[b - 1] << 7 : 0));
            diff[size_t(b)] = row[b] ^ shifted;
        }
        runs.clear();
        runs.init(diff.data(), 0, w);
        for (const Run& run : runs.runs)
            for (int x = run.start; x <= run.end; ++x) {
                int& s = entry(x, y);
                if (s == 0) {
                    s = -1;
                } else if (s == -1) {
                    s = y;
                } else {
                    if (y - s < n)
                        for (int v = s; v < y; ++v) {
                            const int px = xy ? x + y - v : x - y + v;
                            if (px >= 0 && px < w)
                                set_bit(image.get_nth_line(v), px);
                        }
                    s = -1;
                }
            }
    }
}
} // namespace

void close_n_pixels_diag_xy(BasicImage& image, int n) { close_diagonal(image, n, true); }
void close_n_pixels_diag_yx(BasicImage& image, int n) { close_diagonal(image, n, false); }

} // namespace common
