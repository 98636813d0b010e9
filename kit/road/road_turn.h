// The page's turn: a page fed sideways or upside down is found so by the script-and-orientation
// engine and turned upright, under the guards that keep an upright page from being turned (a
// finding the engine is sure of both ways, or one the page's own lines bear out). The lines'
// tests tell without the engine whether a black and white page plainly stands upright.
#pragma once

#include "image/page_pixels.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace road {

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
// does. `letters_dpi`, where known (above 0), is the resolution the page's letters have, which
// tells a small page in place of its declared resolution (a camera's picture declares none that
// its letters have). `camera`: the page is a camera's capture, whose grey the engine is handed cut
// halfway between its ink and its paper (common::ink_and_paper_middle), not at its Otsu level.
using PlainlyUpright = std::function<bool(const std::vector<uint8_t>& bits, int width, int height, int bytes_per_row)>;
int turn_upright(common::PagePixels& p, const OrientationFinder& find, const PlainlyUpright& plain = nullptr,
                 int letters_dpi = 0, bool camera = false);

} // namespace road
