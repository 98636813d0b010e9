// Lines of text set with FreeType for the line recogniser's tests: glyphs on a common base
// line, a chosen pair moved together until their ink touches, a chosen glyph broken by blank
// columns; and the template classifier trained on three Debian fonts.
#pragma once

#include "al_bitmaps.h"

#include <memory>
#include <string>
#include <vector>

struct stt_nn;

namespace common {
class FontFace;
}

namespace lines {

// How a glyph joins the one before it.
enum class Join { Normal, Touch, Space };

struct Placed {
    char16_t c = 0;
    int x0 = 0, x1 = 0; // ink columns of the glyph on the line
    int pieces = 0;      // connected pieces of its own ink after breaking
};

class LineBuilder {
public:
    LineBuilder(const std::string& font, double points, int dpi = 300);
    ~LineBuilder();
    // Appends a glyph; false when the font lacks it.
    bool add(char16_t c, Join join = Join::Normal);
    // Appends a text: spaces become word gaps, the other characters join normally.
    void text(const std::u16string& t);
    // Clears `width` columns of the last glyph's ink at each fraction of its ink width.
    void break_last(const std::vector<double>& at, int width = 1);
    const std::vector<Placed>& placed() const { return placed_; }
    // The line in the recogniser's line layout (words a row rounded up), rows with a margin.
    std::vector<uint8_t> line_layout(int* rows, int* words) const;
    // Connected 8-neighbour pieces of the ink of columns [x0, x1).
    int pieces(int x0, int x1) const;
    // The ink of columns [x0, x1) cut to its box: rows of width bytes, 1 = ink.
    void ink_box(int x0, int x1, int* width, int* height, std::vector<uint8_t>& ink) const;
    // The canvas: its rows (the font's ascent and descent with a margin), the columns set so
    // far, and whether a pixel is ink.
    int rows() const { return height_; }
    int columns() const;
    bool inked(int x, int y) const { return at(x, y); }

private:
    std::unique_ptr<common::FontFace> face_;
    int ascent_ = 0, height_ = 0, pen_ = 0, space_ = 0;
    std::vector<std::vector<uint8_t>> ink_; // rows of the canvas, grown to the right
    std::vector<Placed> placed_;
    bool at(int x, int y) const;
    void put(int x, int y);
};

// A word whose letters touch or are broken.
struct WordCase {
    const char16_t* word;
    int touch = -1;              // this letter is moved onto the one before it until they touch
    int broken = -1;             // this letter is broken by blank columns
    std::vector<double> at = {}; // where, as fractions of its width
};
// Touching pairs ("rn", "cl", "fi", "vv") against the letters they look like ("m", "d", "w"),
// an "m" in three pieces and an "e" with a gap, each inside a word.
const std::vector<WordCase>& word_cases();
// Appends the word to the line (after a word gap when the line holds a word already).
void set_word(LineBuilder& line, const WordCase& word);
// The edit distance of two texts.
int edit_distance(const std::u16string& a, const std::u16string& b);

// The three fonts of the tests.
const std::vector<std::string>& fonts();
// Letter pairs that often touch in print, learned as templates of their own (ligature shapes).
const std::vector<std::u16string>& touching_pairs();
// A template classifier trained on those fonts, with the touching pairs (made once).
stt_nn* classifier();
// The engine's resource folder of the build tree, and its shipped OCR dictionary (read once; null
// when it is missing).
std::string shipped_resources();
stt_nn* shipped_classifier();

} // namespace lines
