// Nearest-neighbour search of one classifier dictionary: candidates from the prototype tree (or
// the prototype chain), each measured with the fine distance and its one-pixel displacements,
// classes scored with a Parzen window and ranked into a solution list.
#pragma once

#include "nn_solutions.h"

#include <cstdint>

class VekError;
struct stt_ocrdata;

// The options of one classifier call.
constexpr int16_t NN_OPTION_ACCENTS = 0x10; // read a detached accent apart from its letter
constexpr int16_t NN_OPTION_SLANT = 0x20;   // slant and weight normalisation before the whole reading

struct stt_oper {
    int16_t options = 0;
    int16_t nn_bound = 32;    // candidate bound of the tree walk or the coarse distance
    int16_t nn_direct = 0;    // tree-less dictionaries: best prototype per class instead of the window
    int16_t hand = 0;         // hand-printed text
    int16_t char_height = 0;  // expected character height
    int16_t max_width = 0;    // wider blobs (by half) get no reading; 0 none
    int16_t height_flag = 0;
    int16_t dotless = 0;      // the dotless-i rules of the solution filter
    int16_t resolution = 300; // of the scan, for the aspect check by glyph sizes
    int16_t narrow_ok = 0;    // the aspect check lets a blob be narrower than its glyph
};

constexpr int NN_MAX_ROWS = 64;
constexpr int NN_MAX_WIDTH = 32; // one word a row
constexpr int NN_SURE_COST_SEGMENTS = 4;
constexpr int NN_PARZEN_SIZE = 256;

// The per-pixel mismatch costs the prototype tree's tests name, from the sample's pixel plane
// and its neighbourhood planes 2 and 3 (rows one-word rows each): four segments of rows x width
// entries, the pixels where the sample is white then where it is black (4 where plane 2 is set,
// else 1 where plane 3 is), then the same two for plane 2 alone (1); 0 elsewhere.
void nn_sure_costs(const uint32_t* planes, int rows, int width, uint16_t* costs);

const uint32_t* nn_parzen_table(bool hand);
// The weight whose table entry is nearest to the score.
int nn_parzen_weight(const uint32_t* table, uint32_t score);

// Adds the sample (height one-word rows) as a prototype of the code to a four-plane store, its
// planes built as the table loader builds them; always 0 (two-plane stores learn nothing).
int nnadapt(const VekError* error, stt_ocrdata* store, const stt_oper* oper, const uint32_t* sample, int height,
            int width, const char16_t* code, uint8_t attr);
// Classifies the sample (rows one-word rows, the dictionary's size) against the store; on entry
// blob->nb_sol is the number of solutions wanted. 0, or -1 after a logged failure.
int nnrecogn(const VekError* error, stt_ocrdata* store, const stt_oper* oper, const uint32_t* sample,
             const uint32_t* mask, int rows, int width, int* best, stt_nnblob* blob);
// nnrecogn with the prototype tree walked to `walkBudget` and no memo: from the narrowest budget
// nnrecogn walks with up to the oper's bound, the same reading (the reference its walk is
// checked against).
int nnrecogn_walked(const VekError* error, stt_ocrdata* store, const stt_oper* oper, const uint32_t* sample,
                    const uint32_t* mask, int rows, int width, int* best, stt_nnblob* blob, int walkBudget);
