// Glyph samples for the Latin OCR dictionary: each character of the repertoire rendered from the
// builder fonts at several sizes and pixel phases, then printed the ways pages are (clean, blurred,
// with threshold jitter, with noise; bold and italic faces clean only) and made 1 bit.
// Near-identical templates of one character and size are kept once, so that the dictionary stays
// small and fast to search.
#pragma once

#include "glyph_templates.h"
#include "template_kinds.h"

#include <set>
#include <string>
#include <vector>

namespace resgen
{

struct BuilderFont {
    const char* path;
    const char* package;  // the Debian package that brings it
    bool styled = false;  // a bold or italic face: clean glyph samples, not the topology's metrics
};

// The fonts the Latin dictionary is built from: upright faces, then bold and italic ones. Gentium
// Basic, Open Sans and TeX Gyre Cursor are left out on purpose: the end-to-end pages measure them
// as fonts no builder saw.
const std::vector<BuilderFont>& latinBuilderFonts();

// Letters, digits and punctuation of English, French and German text.
std::u16string latinDictionaryRepertoire();

struct SampleOptions {
    std::vector<double> points{9, 12};
    std::vector<double> phases{0.0, 0.5};
    bool degrade = true;
    // Letter pairs that touch in print, learned as templates of their own: the classifier then
    // reads such a blob as the two letters.
    std::vector<std::u16string> touching_pairs;
    // Bold and italic faces among the fonts: their single characters printed clean only, no
    // touching pairs. Their degraded prints read as other letters of upright degraded text.
    std::set<std::string> styled;
    // Small print: letters and digits of these faces at these sizes, clean (and blurred when
    // `small_blur`), kept only as third-size templates. Glyphs under 15 rows are read against the
    // third-size tables, which the body-text sizes fill with marks alone; without small letters
    // there a small a, n or e reads as a degree sign, a quote or an asterisk.
    std::vector<double> small_points;
    std::set<std::string> small_fonts;
    bool small_blur = true;
};

// The upright faces whose small prints the Latin dictionary learns.
const std::set<std::string>& latinSmallPrintFonts();

// The pairs of letters that most often touch in print.
const std::vector<std::u16string>& latinTouchingPairs();

// The printed variants of a glyph's coverage, clean first: blurred, with threshold jitter and
// with noise (the noise drawn from `seed`), each made 1 bit and cut to its ink; empty when a
// variant leaves no ink.
int printVariants();
InkBitmap printedGlyph(const Coverage& coverage, int variant, uint32_t seed);

// The deduplicated templates of every character of `repertoire` and every touching pair in the
// fonts, in a fixed order: whole characters (touching pairs among them), wide characters and
// their pieces, and the accents of accented letters.
TemplateKinds latinTemplates(const std::vector<std::string>& fonts, const std::u16string& repertoire,
                             const SampleOptions& options);

} // namespace resgen
