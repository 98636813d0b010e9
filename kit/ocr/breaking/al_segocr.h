// The classic line recogniser as the stage table's line reader: one line (or segment) of a
// block's bitmap read into characters, each handed to the segmentation's callback.
#pragma once

#include "vek_stages.h"

struct stt_segocr;

// (error, callback, its context, the run's recognition settings, the shape library's writer
// mutex and reader lock (may be null), grey line or null, the line bitmap (rows of `words`
// 32-bit words in the line layout), rows, words, first column, width, scale level (-1 double,
// 0 as is, 1 half), score out) -> 0, or -1 after a report.
int vek_al_segocr(const VekError* error, vek_al_callback_t callback, void* context, stt_segocr* settings,
                  boost::mutex* libraryWriter, boost::shared_mutex* libraryReader, const uint8_t* grey,
                  uint8_t* bitmap, int rows, int words, int left, int width, int level, stt_score* score);
