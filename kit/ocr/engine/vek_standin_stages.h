// The least of two classifier stages the module does not have yet, behind their stage-table
// entries, so that the stages built on them (single characters and the fixed-pitch reader) run:
// the isolated-character classifier by the OCR dictionary's fixed-pitch prototypes, and the
// classifier restriction, which has no classifier tables to restrict yet.
#pragma once

#include <cstdint>

class VekError;
struct stt_segocr;
struct stt_nn;

// The isolated-character classifier's entry: compares the ink of the work bitmap (rows
// byte-reversed, as the single-character reader hands them; only the grey companion's ink when
// one is given) with the dictionary's fixed-pitch prototypes of the context's character set:
// the ink box, and the codes best first with scores 0 (best) .. 255.
int vek_standin_aloneocr(const VekError* error, stt_segocr* context, const uint8_t* grey, uint8_t* bitmap, int rows,
    int width, int halved, int* outX0, int* outX1, int* outY0, int* outY1, int maximum, int* count, uint16_t* codes,
    uint8_t* weights);
