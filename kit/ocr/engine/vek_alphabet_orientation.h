// The classic environment's side of the script-and-orientation step (see the .cpp).
#pragma once

#include "vek_stages.h"

// -3 without an input page, the binarization's status, 0 (records untouched) without an engine
// attached, else the step's: 0 with the records written and the environment's alphabet and
// orientation set from the first one, VEK_STOPPED on a stop, -1 on the engine's failure (told
// through the logger with its reason). The slot must be filled.
int vek_rnn_alphabet_and_orientation(stt_infos* env, ALPHABET_ORIENATATION_RESULT* records, int count);
