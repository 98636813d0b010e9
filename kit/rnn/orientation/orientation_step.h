// The classic engine's script-and-orientation step over this engine, in the stage table's slots:
// the engine loaded from its model document, and a binary page read by it with its candidates
// written as the classic alphabet records, best first. kit/ocr reaches it only through the slots.
#pragma once

#include "vek_stages.h"

namespace ocr {
class AlphabetAndOrientationResult;
}

// The classic alphabet code of an engine alphabet: 1 Latin, 2 Greek, 3 Cyrillic, 4 Hebrew,
// 5 Korean, 6 Chinese, 7 Thai, 8 Japanese, 9 Arabic; 0 for unknown and general.
int vek_classic_alphabet_code(int alphabet);
// Writes the candidates best first into at most `count` records, the rest all zeros; a record's
// orientation is left as it was when the candidate has none.
void vek_write_alphabet_orientation_records(const ocr::AlphabetAndOrientationResult& result,
                                            ALPHABET_ORIENATATION_RESULT* records, int count);
// Fills the script-and-orientation slots of the table.
void vek_install_alphabet_orientation(VekStages& stages);
