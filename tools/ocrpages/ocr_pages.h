// The end-to-end page set: running English, French and German text set with FreeType from Debian
// fonts (serif, sans, mono; 8 to 14 points; one or two columns) on A5 pages at 300 dpi, then
// printed clean, turned by 3 degrees either way, blurred, noisy, saved as JPEG at quality 40 or
// lit unevenly. Every page comes with its text as set, line by line in reading order. The same
// list gives the same pages, byte for byte. Beside it the styled set: pages of bold and of italic
// lines, from faces the builders used and from faces none of them did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ocrpages {

enum class Family { Serif, Sans, Mono };
enum class Look { Clean, Skewed, Blurred, Noisy, Jpeg, Uneven };
enum class Style { Regular, Bold, Italic };

const char* name(Family f);
const char* name(Look l);
const char* name(Style s);

struct Spec {
    std::string name;     // file stem
    std::string language; // "eng", "fra", "deu", "ell", "rus"
    Family family = Family::Serif;
    Style style = Style::Regular;
    std::string font;     // path of the font file
    bool held_out = false; // a font no resource builder used
    double points = 10;
    int columns = 1;
    Look look = Look::Clean;
    double angle = 0; // degrees, counter-clockwise, for skewed pages
    unsigned seed = 1;
};

struct Page {
    int width = 0, height = 0, dpi = 300;
    std::vector<uint8_t> grey; // 0 black .. 255 white
    std::string truth;         // UTF-8, one line of text a line, columns in reading order
};

// The fonts of each family on the pages: those the builders use, and those they leave out.
std::vector<std::string> seen_fonts(Family f);
std::vector<std::string> held_out_fonts(Family f);
// The bold or italic faces of serif and sans on the styled pages, seen or held out likewise.
std::vector<std::string> styled_fonts(Family f, Style s, bool held_out);

// The page set: every look with every language, families, sizes, columns and fonts spread over
// them so that each group holds pages of every other kind.
std::vector<Spec> page_set();
// The styled set: each bold and italic face of styled_fonts on a clean page of its own, the
// languages and sizes spread over them.
std::vector<Spec> styled_set();

// The Greek and Russian pages: each language clean in a font the Greek and Cyrillic dictionaries
// were built from and in fonts they were not (Linux Libertine or Carlito, which only the Latin
// dictionary learned, and Open Sans, which no dictionary did).
std::vector<Spec> script_page_set();

// Throws std::runtime_error when the font cannot be read.
Page render(const Spec& spec);

// Writes the page as PNG (grey), or as JPEG at quality 40 for the JPEG look; returns the path
// written (folder/name.png or .jpg) or throws.
std::string write_picture(const Spec& spec, const Page& page, const std::string& folder);

// The page as a reader of its picture file sees it: for the JPEG look, the pixels after a JPEG
// round trip at the set's quality; otherwise the page itself.
Page as_read(const Spec& spec, const Page& page);

} // namespace ocrpages
