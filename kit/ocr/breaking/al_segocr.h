// The classic line recogniser as the line recogniser of the shape library's line jobs: one line
// (or segment) of a block's bitmap read into characters, each handed to the segmentation's
// callback.
#pragma once

#include "vek_stages.h"

// (error, callback, its context, the page's view of the shape library (may be null), the
// template classifier, the lexicon environment, the permitted characters, the eleven words of
// the line options (flags, pitch, hand print and the caller's scale level are read), the
// grouping value of the line's kind, two values not read, grey line or null, the line bitmap
// (rows of `words` 32-bit words in the line layout), rows, words, first column, width, scale
// level (-1 double, 0 as is, 1 half), score out) -> 0, or -1 after a report.
int vek_al_line(const VekError* error, vek_al_callback_t callback, void* context, const PrototypeLibrary* library,
                stt_nn* classifier, void* lexicons, const uint8_t* charset, const uint16_t* options, int grouping,
                int, int, const uint8_t* grey, uint8_t* bitmap, int rows, int words, int left, int width, int level,
                stt_score* score);
