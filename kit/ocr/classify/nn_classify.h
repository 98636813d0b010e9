// Reading one character with the classifier dictionaries of one mode: the dictionaries whose
// template proportions fit the blob are chosen, the bitmap is scaled to each, searched, the
// weights brought to the nominal size of the dictionary's grid and the lists merged.
#pragma once

#include "nn_search.h"
#include "nn_solutions.h"

struct stt_nn;
struct stt_dico;

// Dictionary modes (type with its two flag bits cleared).
constexpr int NN_MODE_WHOLE = 0;
constexpr int NN_MODE_LIGHT = 32;
// The template size whole characters are read at.
constexpr int NN_TARGET_ROWS = 30;
constexpr int NN_TARGET_COLUMNS = 24;

// 1 when the dictionary's templates fit a blob of rows x cols for the target H x W (printed,
// hand-printed text).
int nnognitp(int rows, int cols, int H, int W, const stt_dico* dico);
int nnognith(int rows, int cols, int H, int W, const stt_dico* dico);
// Combines independent weights: 255 - (255 - a) x (255 - b) / 255.
int nn_combine_weights(int a, int b);

// The pass: bitmap rows of (cols + 31) / 32 words, trimmed to its black rows. The charset array
// (may be null) keeps only solutions whose every unit is allowed. 0 (also without solutions: the
// list is then empty), or -1 after a report.
int nnognitn(const VekError* error, stt_nn* nn, const uint8_t* charset, int mode, const stt_oper* oper, int H, int W,
             const uint32_t* bitmap, int rows, int cols, stt_nnblob* out);

// An isolated character: cut to its black box (reduced to 255 pixels a side when larger) and
// read by the whole-character pass at 30 x 24. 0 with the list (empty for a white bitmap or a
// state without dictionaries), or -1 after a report.
int nn_read_char(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper,
                 const uint32_t* bitmap, int rows, int width, stt_nnblob* out);
