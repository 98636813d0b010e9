// Whether a picture's declared resolution fits its text, and what to read it at when it does not.
//
// Screenshots, exports and many scanners write 72 or 96 dpi into pictures scanned at 300 or
// more; the engine's page analysis measures everything in units of the resolution, so a page read
// at such a figure sees letters several times too tall and loses its lines. The image-geometry
// module estimates a resolution from the height of the page's letters (body text at its usual
// size). A declared figure is kept unless the estimate is more than twice it (letters taller than
// large type at the declared figure) or less than a 3.5th of it (letters smaller than the finest
// print: small print and dense real scans stay well within that); otherwise the scanners'
// resolution nearest the estimate replaces it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace road {

// `estimated` <= 0 means no estimate (no text found): the declared figure stands.
inline int fitted_resolution(int declared, int estimated)
{
    if (estimated <= 0 || declared <= 0)
        return declared;
    if (long(estimated) <= 2L * declared && 2L * declared <= 7L * estimated)
        return declared;
    static constexpr int scanner[] = {100, 150, 200, 300, 400, 600, 800, 1200};
    // Nearest by ratio: the next figure is nearer once the geometric mean of it and the last lies below the estimate.
    int chosen = scanner[0];
    for (int s : scanner)
        if (long(s) * chosen < long(estimated) * estimated)
            chosen = s;
    return chosen;
}

// The letters' resolution a scanned page is enlarged by. Letters measured under three quarters of
// the figure the picture declares (the figure kept: it fits them) are mostly a receipt's faded or
// broken print measured by its pieces rather than smaller type; enlarged by that estimate (up to
// twice as far as by the declared figure) the page's broken strokes spread apart and the zoning
// loses whole lines of them. Such a page is enlarged as letters of three quarters of the declared
// figure. Letters under half the figure are left to estimate_of_letters_in_pieces, which measures
// such pages again thickened (a clean 200-dpi page of dot leaders measured 95 and read worse
// floored). Only a scanner's low settings, under 300 dpi, set the floor: 300 is also the figure a
// picture file that declares none comes with, and there small letters are a camera's or a worn
// print's, not broken strokes of a low-resolution scan (held-back book lines of such pictures
// read worse floored). `read_at` is the resolution the page is read at (fitted_resolution's); the
// estimate stands where the figure was replaced.
inline int letters_to_enlarge_by(int letters, int declared, int read_at)
{
    constexpr int kLeastUnflooredDpi = 300;
    if (letters <= 0 || declared <= 0 || declared >= kLeastUnflooredDpi || read_at != declared ||
        2L * letters < declared)
        return letters;
    return std::max(letters, declared * 3 / 4);
}

// The height of a picture's band of ink rows when the picture is one line of text cut tightly (a
// line cut from a book's page, a label): a row counts when at least a tenth as many of its pixels
// are at or below `ink` as the inkiest row's (specks, stains and a neighbour's descenders do not),
// the counting rows make one run (any other run under a third of its height: specks), the ink is
// at least twice as wide as the run is tall and the picture no more than `runs_tall` runs tall
// (three: cut tightly; five: a line cut loosely, as a camera's line with its ground about it). 0
// otherwise, and for a picture without ink.
inline int one_line_band(const unsigned char* grey, int width, int height, long stride, int ink = 128,
                         int runs_tall = 3)
{
    if (!grey || width <= 0 || height <= 0 || stride < width)
        return 0;
    int most = 0, left = width, right = -1;
    std::vector<int> counts(static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = grey + static_cast<long>(y) * stride;
        int n = 0;
        for (int x = 0; x < width; ++x) // a count without branches, a vector at a time
            n += row[x] <= ink;
        counts[static_cast<std::size_t>(y)] = n;
        most = n > most ? n : most;
        if (n == 0)
            continue;
        // The ink's ends move out only: a row is searched for ink beyond them alone.
        for (int x = 0; x < left; ++x)
            if (row[x] <= ink) {
                left = x;
                break;
            }
        for (int x = width - 1; x > right; --x)
            if (row[x] <= ink) {
                right = x;
                break;
            }
    }
    if (most == 0)
        return 0;
    std::vector<int> runs;
    for (int y = 0, run = 0; y <= height; ++y) {
        if (y < height && 10 * counts[static_cast<std::size_t>(y)] >= most) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    int band = 0;
    for (int r : runs)
        band = r > band ? r : band;
    for (int r : runs)
        if (r != band && 3 * r >= band)
            return 0; // a second line
    if (std::count(runs.begin(), runs.end(), band) > 1)
        return 0;
    return height <= runs_tall * band && right - left + 1 >= 2 * band ? band : 0;
}

// A letters' estimate by which a one-line picture's band would be display type (over 36 pt) is
// no estimate: the estimator measured specks or a degraded print, not the line's letters, which
// are the band itself. `band` from one_line_band (0: not a one-line picture: the estimate stands).
inline int estimate_for_line_picture(int estimated, int band)
{
    constexpr long kLargestLinePoints = 36;
    if (estimated <= 0 || band <= 0)
        return estimated;
    return 72L * band > kLargestLinePoints * estimated ? 0 : estimated;
}

// Print in pieces (a dot-matrix head's dots, faded thermal strokes broken up) measures as
// letters the size of its pieces: the estimate is taken again of the page with its ink thickened
// a pixel each way, which joins a letter's dots and leaves whole letters a little taller (solid
// print measured so comes out a tenth or so higher; dotted print two to three times). Where the
// thickened page measures twice the plain one's resolution or more, its letters were in pieces
// and the thickened estimate stands.
inline int estimate_of_letters_in_pieces(int plain, int thickened)
{
    constexpr long kPiecesRatio = 2;
    if (plain <= 0 || thickened <= 0)
        return plain;
    return long(thickened) >= kPiecesRatio * plain ? thickened : plain;
}

// The grey picture with its ink (the dark) spread a pixel each way: each pixel the darkest of
// the 3 x 3 around it, the picture's edges repeated.
inline std::vector<unsigned char> thickened_ink(const unsigned char* grey, int width, int height, long stride)
{
    std::vector<unsigned char> across(size_t(width) * size_t(height)), out(across.size());
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = grey + long(y) * stride;
        unsigned char* to = across.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            to[x] = std::min({row[std::max(0, x - 1)], row[x], row[std::min(width - 1, x + 1)]});
    }
    for (int y = 0; y < height; ++y) {
        const unsigned char* up = across.data() + size_t(std::max(0, y - 1)) * size_t(width);
        const unsigned char* at = across.data() + size_t(y) * size_t(width);
        const unsigned char* down = across.data() + size_t(std::min(height - 1, y + 1)) * size_t(width);
        unsigned char* to = out.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            to[x] = std::min({up[x], at[x], down[x]});
    }
    return out;
}

} // namespace road

