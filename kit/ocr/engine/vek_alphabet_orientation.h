// The script-and-orientation step over the recurrent-network engine (see the .cpp).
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
// -3 without an input page, the binarization's status, 0 (records untouched) without an engine
// attached, else 0 with the records written and the environment's alphabet and orientation set
// from the first one. The engine's own failures are thrown.
int vek_rnn_alphabet_and_orientation(stt_infos* env, ALPHABET_ORIENATATION_RESULT* records, int count);
// Sets both script-and-orientation entries of the table to the recurrent-network engine.
void vek_install_alphabet_orientation(VekStages& stages);
