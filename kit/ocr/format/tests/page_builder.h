// Pages with known formatting for the formatter's tests: text set with FreeType from the Debian
// fonts whose metrics the kit's catalogue holds, at 300 dpi, into a 1-bit page and a colour page;
// the result records (zones, lines, words, characters with their boxes, styles; tables with
// their cells) are made from what was set, as a recogniser that read every character right
// would leave them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct stt_infos;

namespace pages {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

enum class Face { Serif, SerifBold, SerifItalic, Sans, SansBold };

struct Style {
    Face face = Face::Serif;
    double points = 12;
    Rgb ink{0, 0, 0};
};

class Builder {
public:
    Builder(int width, int height, int dpi = 300);
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    // A text zone; lines are added to the last zone made.
    int text_zone(int x0, int x1, int y0, int y1);
    // A line at the baseline y; each word at its x (a negative x follows the previous word
    // after one space). Returns the line index.
    struct Word {
        std::u16string text;
        int x = -1;
        int right = -1; // when set, the word ends there
    };
    int line(int baseline, int x, const std::vector<Word>& words, const Style& style);
    int line(int baseline, int x, const std::u16string& text, const Style& style);
    // A ruled table of rows × columns cells over the rectangle; cell texts row by row.
    int table(int x0, int x1, int y0, int y1, int rows, int cols, const std::vector<std::u16string>& texts,
              const Style& style, const std::vector<int>& align /* per column: 1 left, 2 right, 4 centre */);
    // A filled rectangle of the colour page, drawn under what is set later.
    void band(int x0, int x1, int y0, int y1, Rgb colour);

    // Hands the page to an engine environment: image, colour rows, records, font metrics.
    void install(stt_infos* env, bool colour);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& bits() const { return bits_; }
    int bytes_per_row() const { return bpr_; }
    const std::vector<uint8_t>& rgb() const { return rgb_; }
    bool glyph_set(char16_t c, Face face) const;
    // The advance width of a text in pixels, as it would be set.
    int measure(const std::u16string& text, const Style& style) const;

    struct Blob {
        int x0, x1, y0, y1;
        char16_t code;
        uint16_t style;
    };
    struct WordRec {
        std::vector<Blob> blobs;
    };
    struct LineRec {
        int zone = -1, cell = -1;
        std::vector<WordRec> words;
    };
    struct ZoneRec {
        int x0, x1, y0, y1;
        int type = 0;
        std::vector<int> lines;
        std::vector<int> cells;
    };
    struct CellRec {
        int x0, x1, y0, y1, row, col;
        std::vector<int> lines;
    };
    const std::vector<LineRec>& lines() const { return lines_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int width_, height_, dpi_, bpr_;
    std::vector<uint8_t> bits_, rgb_;
    std::vector<ZoneRec> zones_;
    std::vector<LineRec> lines_;
    std::vector<CellRec> cells_;
    int set(int x, int baseline, const std::u16string& text, const Style& style, WordRec* out);
};

// The engine's font metrics, loaded once for the tests.
void* shared_font_metrics();

} // namespace pages
