// The OCR dictionaries of the Greek and Cyrillic alphabets ("greek.ocr", "cyrillic.ocr"): the
// Latin dictionary's container and sections (classifier tables per template size with their
// pruned trees, the fixed-pitch reader, the word-pattern sets, the topology) made by the same
// code from another repertoire and another font list. The repertoire is the engine's own
// character sets of the alphabet's languages, less the Latin letters, which latin.ocr reads.
#pragma once

#include "latin_samples.h"
#include "word_patterns.h"

#include <string>
#include <vector>

namespace resgen
{

struct ScriptDictionary {
    const char* name;                 // "greek", "cyrillic": the file is NAME.ocr
    std::vector<int> languages;       // the engine's language numbers whose sets it reads
    std::vector<BuilderFont> fonts;   // the classifier's and topology's fonts
    std::u16string repertoire;        // letters, digits, punctuation and signs of the classifier
    std::u16string word_repertoire;   // letters and punctuation of the word-pattern sets
};

// The fonts of Debian that carry Greek and Cyrillic, serif, sans and mono. Linux Libertine,
// Carlito and Open Sans carry both too and are left out on purpose: the end-to-end pages read
// Greek and Russian in them as fonts these builders never saw (Open Sans no builder uses at all).
const std::vector<BuilderFont>& scriptBuilderFonts();

// The characters of the languages' sets in the engine's catalogue, each once, in the order the
// catalogue gives them, without the Latin letters (codes below 0x250 that are letters).
std::u16string charsetRepertoire(const std::vector<int>& languages);

const ScriptDictionary& greekDictionary();
const ScriptDictionary& cyrillicDictionary();
// The dictionary of that name, or null.
const ScriptDictionary* scriptDictionary(const std::string& name);

// The whole container of a dictionary: classifier tables of the glyph samples, the fixed-pitch
// reader's section, the four word-pattern sets and the topology of the fonts. Throws when a font
// cannot be read.
Bytes dictionaryContainer(const std::vector<std::string>& fonts, const std::u16string& repertoire,
                          const SampleOptions& options, const std::vector<WordPatternFont>& wordFonts,
                          const std::vector<WordPatternFont>& italicWordFonts, const std::u16string& wordRepertoire,
                          TemplateKinds* made = nullptr);

} // namespace resgen
