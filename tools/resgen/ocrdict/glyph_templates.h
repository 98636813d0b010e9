// Character templates of the template classifier from font glyphs: a glyph rendered by FreeType
// at a size and resolution (optionally moved by a fraction of a pixel), cut to its ink, and
// scaled to a template size the way the classifier scales its samples; and the classifier-table
// section ("zelkfbt") of such templates with one flat prototype tree per template size.
#pragma once

#include "ocr_container.h"

#include <memory>
#include <string>
#include <vector>

namespace common {
class FontFace;
}

namespace resgen
{

// Debian's fonts used for the classifier's templates and tests.
constexpr const char* DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* LIBERATION_SERIF = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
constexpr const char* LIBERATION_MONO = "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf";
constexpr const char* FREE_SERIF = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf";

// The resolution the builders render glyphs at.
constexpr int TEMPLATE_DPI = 300;

// A glyph's grey coverage: rows of width bytes, 0 none .. 255 full.
struct Coverage {
    int width = 0, height = 0;
    std::vector<uint8_t> values;
};

// A 1-bit bitmap: rows of width bytes, 1 = ink.
struct InkBitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> ink;
    bool at(int x, int y) const { return ink[size_t(y) * size_t(width) + size_t(x)] != 0; }
};

class GlyphRenderer
{
public:
    // Throws when the font cannot be opened.
    explicit GlyphRenderer(const std::string& path);
    ~GlyphRenderer();
    GlyphRenderer(const GlyphRenderer&) = delete;
    GlyphRenderer& operator=(const GlyphRenderer&) = delete;

    bool has(char16_t c) const;
    // The glyph's ink box at `points` and `dpi`, its outline moved by (dx, dy) pixels (fractions
    // allowed) before rasterising; false for a missing or empty glyph.
    bool render(char16_t c, double points, int dpi, double dx, double dy, InkBitmap& out) const;
    // The same glyph's anti-aliased coverage, whole (not cut to its ink).
    bool renderCoverage(char16_t c, double points, int dpi, double dx, double dy, Coverage& out) const;
    // The coverage of two glyphs set on one base line, the second moved towards the first until
    // their ink (half covered pixels) touches; false when a glyph is missing or they never touch.
    bool renderTouchingPair(char16_t first, char16_t second, double points, int dpi, double dx, Coverage& out) const;
    // How far the glyph's ink reaches above and below the base line (negative when it ends above
    // it) and how wide it is, in pixels; false for a missing or empty glyph.
    bool inkExtent(char16_t c, double points, int dpi, double& ascent, double& descent, double& width) const;

private:
    std::unique_ptr<common::FontFace> face_;
};

// The bitmap as classifier rows: (width + 31) / 32 words a row, column 0 in bit 31.
std::vector<uint32_t> toWordRows(const InkBitmap& b);
// The glyph scaled to rows x columns as a record of the code (rows of (columns + 7) / 8 bytes),
// its strokes normalised as the classifier normalises what it reads; turned templates are stored
// turned (columns rows of rows pixels).
CharRecord templateRecord(const InkBitmap& glyph, char16_t code, int rows, int columns, bool rotated = false);
// The template sizes (rows, columns) of the whole-character dictionaries: the target height 30
// and a third of it, each in a range of widths, so that every blob finds templates of its
// proportions.
const std::vector<std::pair<int, int>>& wholeCharacterSizes();
// The glyph as a template of every whole-character size whose proportions fit it.
std::vector<CharRecord> fittingTemplates(const InkBitmap& glyph, char16_t code);
// A tree whose root's children are the `leaves` prototypes, every test empty: every prototype
// is a candidate and the fine distance decides.
Bytes flatTree(int leaves);
// A classifier table of the templates (single layout), one pruned tree per size in first-seen order.
Bytes classifierSection(const std::vector<CharRecord>& templates, uint8_t type = 0, bool rotated = false);

// The Latin letters, digits and ASCII punctuation the tests read.
std::u16string latinRepertoire();

} // namespace resgen
