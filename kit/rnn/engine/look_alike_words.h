// The words of a line the recognizer read made one alphabet each: the network, trained on the
// Latin, Greek and Cyrillic alphabets at once, cannot tell their look-alike letters apart ("ΤeX"
// with a Greek Tau, "Eгo" with a Latin E and o), the word's other letters and the languages can.
#pragma once

#include "result/basic_ocr_result.h"
#include "text/Languages.h"

#include <vector>

namespace ocr
{

// The alphabet (Latin, Greek or Cyrillic) the languages name, those naming none left out;
// UNKNOWN_ALPHABET when they name none or more than one.
common::AlphabetE alphabet_of_languages(const std::vector<common::Language>& languages);

// Every word of `line` with its look-alike letters made those of its alphabet
// (common::fold_look_alikes_by_runs): a word without a letter of one alphabet alone takes the
// alphabet of the line's such letters, else `languages`. Each blob keeps its number of letters.
void fold_look_alike_words(BasicOCRResult& result, common::ID<Line> line, common::AlphabetE languages);

} // namespace ocr
