// A page's picture made readable before the engine reads it.
//
// The engine reads a page of dark type on light paper, upright and level, in square pixels, in
// grey or in clean black and white. Pictures of other pages are made so first: a fax's rows
// stretched to its dots' resolution, a dithered 1-bit page smoothed to grey (and a dithered page
// made smaller in grey, its dots' pattern smoothed out), a page of light
// letters on a dark ground read as its negative, a page fed sideways or upside down turned upright
// (as the script-and-orientation engine finds it turned) and a page skewed by four degrees or
// more levelled. The framework's recognition and the command-line reader both prepare pages
// through these functions, so that both read the same picture.
#ifndef COMMON_IMAGE_PAGE_PREPARATION_H
#define COMMON_IMAGE_PAGE_PREPARATION_H

#include <cstddef>
#include <cstdint>
#include <functional>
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

// A fax's rows are half as close as its dots (200 x 100 dpi): the engine measures letters in
// square pixels, so such a picture is stretched to square pixels at its finer resolution.
enum class SquarePixels { AlreadySquare, Stretched, TooLarge };
SquarePixels make_pixels_square(PagePixels& p, int x_dpi, int y_dpi, const PageLimits& limits);

// A scanner's dithered 1-bit page, and that page as the grey its dots stand for.
bool dithered(const PagePixels& p);
void smooth_dither_to_grey(PagePixels& p);

// The engine reads a grey page below this resolution enlarged (its binarization's working
// resolution, 290 dpi, or twice the page's), and a 1-bit page at its own size: there a stroke or
// a gap is a pixel wide, and the zoning cuts a heading at a column's gutter or a table's columns
// apart where it joins them on the grey page. Such a 1-bit page is handed over as grey; not a
// fax's, stretched to square pixels: its bits are the fax's own dots, not a cut of finer grey,
// and its rows repeated soften into no truer edge (its four sweep pages read as well as bits).
constexpr int kBitsReadAsGreyBelowDpi = 290;
bool read_bits_as_grey(bool bilevel, bool stretched, int dpi);
bool read_bits_as_grey(const PagePixels& p);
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

// A page printed in faint ink (a faded thermal receipt): of the pixels darker than its paper (its
// median grey) by kInkBelowPaper, the typical (kTypicalInk of them darker) no darker than
// kFaintInkGrey. Its grey is stretched from its darkest ink (kDarkestInk of those pixels darker)
// to its paper over black to white: the letters' heights are measured on the stretched page as on
// any (on the faint one they measure a receipt at 60 to 100 dpi and it is read enlarged four
// times), and the engine's levels cut its letters whole. True when it was one.
constexpr int kInkBelowPaper = 30, kFaintInkGrey = 140, kFaintInkContrast = 40;
constexpr double kTypicalInk = 0.3, kDarkestInk = 0.05, kLeastInkShare = 0.002;
bool stretch_faint_ink(PagePixels& p);

// A page of light letters on a dark ground made its negative; true when it was one. A picture of
// one line (one_line) is its letters' box: heavy ink cut tight covers a third of it and more, so
// half of it dark is a dark ground where the picture's edge, its paper, is mostly dark too.
bool invert_dark_ground(PagePixels& p, bool one_line = false);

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
// A page skewed four degrees or more levelled; the skew levelled, 0 when the page was left.
double level_large_skew(PagePixels& p, const PageLimits& limits);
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

// The script-and-orientation engine's finding on a page: its script (the engine's classic
// alphabet code, 0 for none), how many quarter turns counter-clockwise it lies from upright, and
// how sure the engine is.
struct FoundOrientation {
    int alphabet = 0, turned = 0;
    double confidence = 0;
};
// A finding the turn is taken from: a script the kit reads, found with some confidence.
bool trusted_orientation(const FoundOrientation& found);
// The engine asked about a black and white page (1-bit rows as PagePixels holds them): false
// when it cannot answer (no model).
using OrientationFinder =
    std::function<bool(const std::vector<uint8_t>& bits, int width, int height, int bytes_per_row, FoundOrientation& found)>;
// The page's grey cut at its Otsu level into 1-bit rows (all white where it has one grey).
std::vector<uint8_t> cut_at_otsu_level(const PagePixels& p, int& bytes_per_row);
// Whether a black and white page (1-bit rows as PagePixels holds them) plainly stands upright in
// a Latin script, without the engine: its ink lies in horizontal lines, and on most of them the
// ink above the band of the small letters (capitals, the ascenders of b d f h k l t, the dots of
// i and j) far outweighs the ink below it (the descenders of g j p q y). Upside down it is the
// other way round; a page turned a quarter has no such lines. False when it cannot tell.
bool plainly_upright_latin(const std::vector<uint8_t>& bits, int width, int height, int bytes_per_row);
// Whether a black and white page plainly stands upright by its marks, in any script the kit
// reads: on its lines the marks standing clear of the letters over the band of small letters
// (the dots of i and j, accents, the Greek tonos, the breve of й) with none under it. Upside down
// they stand under it; a page turned a quarter has no such lines, and one whose columns vote as
// plainly (fixed pitch) is no plain case. False when it cannot tell.
bool plainly_upright_by_marks(const std::vector<uint8_t>& bits, int width, int height, int bytes_per_row);
// The quarter turns clockwise that set the page upright as the engine finds it (0 for none);
// the page is turned so. `plain`, where given, tells without the engine whether a black and white
// page plainly stands upright by its lines: an unsure finding is taken where the page turned so
// does.
using PlainlyUpright = std::function<bool(const std::vector<uint8_t>& bits, int width, int height, int bytes_per_row)>;
int turn_upright(PagePixels& p, const OrientationFinder& find, const PlainlyUpright& plain = nullptr);

} // namespace common

#endif
