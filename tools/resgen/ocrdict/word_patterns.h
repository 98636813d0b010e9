// Word-pattern sets of the word matcher from font glyphs: each character rendered on its base
// line, normalised the way the matcher normalises a word (its x-height scaled to the set's
// small-letter height, turned into columns, strokes thickened) and cut to its ink columns, with
// the blank columns before it and its advance; and the "zelkpat" sections that carry them.
// Italic sets are made of italic glyphs sheared upright the way the matcher shears italic words.
#pragma once

#include "ocr_container.h"

#include <string>
#include <vector>

namespace resgen
{

struct WordPattern {
    std::u16string text;
    int columns = 0;  // image columns
    int colbytes = 0; // bytes a column: 4 x scale
    int advance = 0;  // columns the character takes in a word
    int lead = 0;     // blank columns before the image
    Bytes ink, tolerance; // columns x colbytes bytes each, the matcher's column layout
};

struct WordPatternFont {
    std::string path;
    bool italic = false; // sheared upright as the matcher shears italic words
};

// The patterns of every character of `repertoire` in the fonts at `points` (300 dpi), for a set of
// scale 1 or 2. Patterns of one text within a tenth of their ink of one already kept are left out.
std::vector<WordPattern> wordPatterns(const std::vector<WordPatternFont>& fonts, const std::u16string& repertoire,
                                      int scale, double points);
// One word-pattern section: its head, the table head and a pair of records a pattern.
Bytes wordPatternSection(const std::vector<WordPattern>& patterns, int scale);
// The four sets the matcher reads: upright at scales 1 and 2, then italic at scales 1 and 2.
std::vector<Bytes> wordPatternSections(const std::vector<WordPatternFont>& upright,
                                       const std::vector<WordPatternFont>& italic, const std::u16string& repertoire);

// The fonts and characters of the Latin dictionary's sets.
const std::vector<WordPatternFont>& latinWordPatternFonts();
const std::vector<WordPatternFont>& latinItalicWordPatternFonts();
std::u16string latinWordPatternRepertoire();
// The first font of the Latin sets that is not installed, or nullptr when all are.
const char* missingLatinWordPatternFont();

} // namespace resgen
