// The isolated-character classifier entry of the stage table.
#pragma once

#include "nn_search.h"

#include <cstdint>

class VekError;
struct stt_segocr;

// One isolated character (byte rows mirrored as the classifier keeps them, width a multiple of
// 8): its black box and at most `maximum` alternatives (first code unit and weight each), best
// first. Without classifier dictionaries the fixed-pitch prototypes answer.
int vek_nn_aloneocr(const VekError* error, stt_segocr* context, const uint8_t* grey, uint8_t* bitmap, int rows, int width,
                    int halved, int* outX0, int* outX1, int* outY0, int* outY1, int maximum, int* count, uint16_t* codes,
                    uint8_t* weights);

// The template classifier's options for an isolated character of a text type: the option flags
// (accent analysis, slant and weight normalisation), the candidate bound and the hand-printed
// switch; the rest as stt_oper starts them.
stt_oper vek_aloneocr_options(int textType);
