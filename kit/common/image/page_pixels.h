// A page's pixels and the operations that make another picture of them: square pixels of a
// fax's, the grey of a dither's dots, softened bits, the negative, a turn, a levelling by an
// angle, light evened out, the skew measured, the grey cut at its Otsu level. Which of them a
// page needs before it is read is the page road's choice (kit/road).
#ifndef COMMON_IMAGE_PAGE_PIXELS_H
#define COMMON_IMAGE_PAGE_PIXELS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace common {

// A page's pixels: grey rows of `width` bytes, or (bilevel) 1-bit rows of `bytes_per_row` bytes,
// 1 black, the first pixel in the high bit, rows whole 32-bit words.
struct PagePixels {
    int width = 0, height = 0, dpi = 0;
    bool bilevel = false;
    std::vector<uint8_t> pixels;
    int bytes_per_row = 0;
    // Rows or columns repeated to square pixels (make_pixels_square: a fax's).
    bool stretched = false;
};

int bilevel_bytes_per_row(int width);
bool black_at(const std::vector<uint8_t>& bits, int bytes_per_row, int x, int y);
void set_black(std::vector<uint8_t>& bits, int bytes_per_row, int x, int y);

// The largest picture the engine reads: its longest side and its area in pixels.
struct PageLimits {
    int64_t side = 0, area = 0;
};
// Whether a picture of these sides is within the limits.
bool fits(const PageLimits& limits, int64_t width, int64_t height);

// A fax's rows are half as close as its dots (200 x 100 dpi): the engine measures letters in
// square pixels, so such a picture is stretched to square pixels at its finer resolution.
enum class SquarePixels { AlreadySquare, Stretched, TooLarge };
SquarePixels make_pixels_square(PagePixels& p, int x_dpi, int y_dpi, const PageLimits& limits);

// A scanner's dithered 1-bit page, and that page as the grey its dots stand for.
bool dithered(const PagePixels& p);
void smooth_dither_to_grey(PagePixels& p);

// A 1-bit page as the grey of its bits softened over their eight neighbours (1 2 1, 2 8 2,
// 1 2 1 in twentieths): a stroke or a gap one pixel wide stays on its side of the middle grey,
// as a scan's anti-aliased edges do, and the enlargement smooths its steps. The second
// takes grey rows of black (under 128) and white.
void soften_bits_to_grey(PagePixels& p);
std::vector<uint8_t> softened_black_and_white(const uint8_t* grey, int width, int height, size_t stride);

// A dithered page made smaller in grey, whose pixels still alternate in its dots' pattern, and
// that page with the pattern smoothed out (a grey page; a bilevel one is left as it is).
bool grey_dither_pattern(const PagePixels& p);
void smooth_grey_pattern(PagePixels& p);

// A page's negative: grey levels turned over, black and white swapped.
void invert(PagePixels& p);

// The page's skew in degrees (its lines rising to the right positive), 0 when it cannot tell.
double page_skew_degrees(const PagePixels& p);

// The skew's ink map: the page in cells of dpi / 75 pixels square, two at least on a grey page
// (`columns` x `rows` of them,
// the last ones cut by the page's edge), each the count of its pixels of ink, row after row. Ink
// is black on a bilevel page; on a grey one darker by over 50 levels than the paper around, the
// lightest pixel of the cell and the eight cells beside it.
std::vector<int> skew_ink_map(const PagePixels& p, int& columns, int& rows);

// A cell of the skew's ink map (column x, row y) holding n pixels of ink.
struct InkCell {
    int x, y, n;
};
// The skew's angles, from -15 degrees in steps of a fifth of a degree up to 15, each the sum of
// the steps before it.
constexpr double kMostSkewDegrees = 15.0, kSkewStepDegrees = 0.2;
std::vector<double> skew_angles();
// The score of each angle for the ink cells of a map `columns` x `rows` (in the angles' order):
// the sum of the squares of the ink of each row of cells, the cells projected along the angle
// onto the rows (row y + x tan(angle), rounded half away from zero). A cell outside the map is
// refused (KitError).
std::vector<double> skew_scores(const std::vector<InkCell>& ink, int columns, int rows);

// std::lround of a value under 2^52 in magnitude (halves away from zero), without the library
// call: the value less its truncation is exact there, and says which way it rounds.
inline long round_half_away(double v)
{
    long r = long(v);
    const double fraction = v - double(r);
    r += (fraction >= 0.5) - (fraction <= -0.5);
    return r;
}
// The page turned back by `degrees` about its centre, larger, its new corners white; false (the
// page left) when the turned page would not fit the limits.
bool level_by(PagePixels& p, double degrees, const PageLimits& limits);

void turn_clockwise(PagePixels& p, int quarters);

// A grey page lit unevenly (a shadow across it, a lamp's fall-off) made as if lit evenly: each
// pixel over the paper's own grey around it (the lightest grey within about half an inch). True
// when the page was changed. A page whose paper varies by less than 100 grey levels is left as it
// is, and so is one whose paper changes at once somewhere (a picture, a desk around the sheet)
// and a 1-bit page.
bool even_out_light(PagePixels& p);

// The page's grey cut at its Otsu level into 1-bit rows (all white where it has one grey).
std::vector<uint8_t> cut_at_otsu_level(const PagePixels& p, int& bytes_per_row);

// The grey halfway between a page's ink and its paper, where that is under the histogram's Otsu
// level, else Otsu's: the ink is the darkest twentieth of the pixels at or under Otsu's level
// (its 5th percentile), the paper the median of those over it. The script-and-orientation model
// learned its lines cut halfway between ink and paper; on a soft capture (a camera's page, its
// letters blurred into a wide grey rim) Otsu's level lies near the paper and thickens the letters
// into blots. A crisp page's Otsu level lies near the middle already. `separable` as otsu_level's.
uint8_t ink_and_paper_middle(const uint32_t histogram[256], bool* separable = nullptr);
// The page's grey cut at ink_and_paper_middle into 1-bit rows (all white where it has one grey).
std::vector<uint8_t> cut_between_ink_and_paper(const PagePixels& p, int& bytes_per_row);
} // namespace common

#endif
