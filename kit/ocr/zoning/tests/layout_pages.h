// Pages of known layout for zoning checks and benchmarks: text set with FreeType from Debian fonts
// in one, two or three columns with headings across the columns, a dithered picture, a ruled
// table or a sidebar, at any resolution. Every page comes with its truth: the text blocks with
// their lines and column in reading order, the picture and the table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace layout {

struct Rect {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
    bool contains(int x, int y) const { return x0 <= x && x < x1 && y0 <= y && y < y1; }
};

constexpr int SPANNING = -1; // the column of a heading across the columns

struct TextBlock {
    Rect rect;
    int column = 0;
    std::vector<Rect> lines;
};

struct Truth {
    std::vector<TextBlock> blocks; // in reading order
    bool has_picture = false, has_table = false;
    Rect picture, table;
    int table_rows = 0, table_cols = 0;
};

// OverflowingWord: two columns where a word too long for the left column runs across the gutter
// into the first word of the right column's line. HeadlineUnderColumns: two columns over a
// headline in display type whose word space lies under the gutter. TwinHeadlines: two columns,
// each under its own headline in display type, the headlines on one baseline. RunningHead: a
// running head (a short text and the page number flush right on its baseline) over a centred
// title and a column. Banner: a heading in white on a black bar over the edge of a small
// picture, over a column.
enum class Design {
    OneColumn,
    TwoColumns,
    ThreeColumns,
    Picture,
    Table,
    Sidebar,
    OverflowingWord,
    HeadlineUnderColumns,
    TwinHeadlines,
    RunningHead,
    Banner
};
const char* name(Design d);
// The designs whose truth gives the reading order (all but TwinHeadlines, whose two headlines
// and columns have no one order that every reader follows).
const std::vector<Design>& all_designs();

struct Page {
    int width = 0, height = 0, bytes_per_row = 0, dpi = 0;
    std::vector<uint8_t> bitmap; // 1 bit a pixel, most significant bit first, 1 = ink
    Truth truth;
    bool black(int x, int y) const { return bitmap[size_t(y) * bytes_per_row + x / 8] & (0x80 >> (x % 8)); }
};

// An A5 page (or A4 with `a4`) of the design at the resolution.
Page render(Design design, int dpi, bool a4 = false);
// Writes the page as a binary PBM file (P4), which Tesseract reads.
bool write_pbm(const Page& page, const std::string& path);
// Reads a grey PGM file (P5, 8 bits) as the page's bitmap at the resolution, ink below 128;
// false with the reason when the file is not one.
bool read_grey_pgm(const std::string& path, int dpi, Page& page, std::string& error);

// ---- Scoring a zoning against the truth ---------------------------------------------------------------
// One area of a zoning result, in reading order: its type and its outline (horizontal sides; a
// point is inside by the even-odd rule), or a rectangle when it has no sides.
struct Area {
    int type = 0; // 0 text, 1 graphic, 2 table
    Rect rect;
    std::vector<std::array<int, 3>> sides; // row, start x, end x
    int cells = 0;                          // table cells found
    bool contains(int x, int y) const;
};

struct Score {
    int blocks = 0;        // text blocks of the truth
    int whole = 0;         // covered by exactly one area
    int mixed_areas = 0;   // areas that hold lines of two columns
    bool order = false;    // the areas are read in the truth's order
    bool picture = true;   // the picture is a graphic area (when there is one)
    bool table = true;     // the table is a table area with its cells (when there is one)
    // The share of the truth that agrees: whole blocks, no mixed area, the order, picture, table.
    double agreement() const;
    bool perfect() const { return whole == blocks && mixed_areas == 0 && order && picture && table; }
};

Score score(const Truth& truth, const std::vector<Area>& areas);

} // namespace layout
