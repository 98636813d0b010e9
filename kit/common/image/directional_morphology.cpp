#include "image/directional_morphology.h"

#include "image/connected_components.h"
#include "image/line_morphology.h"

#include <algorithm>
#include <vector>

namespace common {

namespace {

inline void set_bit(unsigned char* row, int x) { row[x >> 3] |= one_at_nth_position_in_byte[x & 7]; }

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

// The whole image as a rectangle of rows byte_width apart.
BitmapRect whole(const BasicImage& image)
{
    return {image.image(), image.byte_width(), 0, image.width(), 0, image.height()};
}

// Runs of rows and columns are filtered word-parallel; the results are those of walking the
// runs and gaps one by one.
void along_rows(BasicImage& image, LineFilter filter, int n)
{
    if (usable(image, n))
        filter_rows(filter, n, whole(image));
}

void along_columns(BasicImage& image, LineFilter filter, int n)
{
    if (usable(image, n))
        filter_columns(filter, n, whole(image));
}

} // namespace

void erode_n_pixels_hor(BasicImage& image, int n) { along_rows(image, LineFilter::Erode, n); }
void dilate_n_pixels_hor(BasicImage& image, int n) { along_rows(image, LineFilter::Dilate, n); }
void close_n_pixels_hor(BasicImage& image, int n) { along_rows(image, LineFilter::Close, n); }
void erode_n_pixels_vert(BasicImage& image, int n) { along_columns(image, LineFilter::Erode, n); }
void dilate_n_pixels_vert(BasicImage& image, int n) { along_columns(image, LineFilter::Dilate, n); }
void close_n_pixels_vert(BasicImage& image, int n) { along_columns(image, LineFilter::Close, n); }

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
