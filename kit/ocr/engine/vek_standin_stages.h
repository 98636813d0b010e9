// The least of two stages the module does not have yet, behind their stage-table entries, so that
// the stages built on them (the fixed-pitch reader) run: isolated-character recognition by the OCR
// dictionary's fixed-pitch prototypes, and the classifier restriction, which has no classifier
// tables to restrict yet.
#pragma once

#include <cstdint>

class VekError;
struct stt_segocr;
struct stt_nn;

// Compares the ink of the box (the first bitmap, within the second when one is given) with the
// dictionary's fixed-pitch prototypes of the context's character set: the ink box, and the
// codes best first with scores 0 (best) .. 255.
int vek_standin_ocr_one_char(const VekError* error, stt_segocr* context, const uint8_t* unusedImage, int unused1,
    int unused2, const uint8_t* bitmap, const uint8_t* second, int bytesPerRow, int x0, int x1, int y0, int y1,
    int* outX0, int* outX1, int* outY0, int* outY1, int maximum, int* count, uint16_t* codes, uint8_t* weights);

int vek_standin_nn_chset(const VekError* error, stt_nn* classifier, const uint8_t* allowed);
