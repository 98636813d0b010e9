// Reading one character with the template classifier. The dictionary pass reads a blob with the
// dictionaries of one mode whose template proportions fit it: the bitmap is scaled (and turned)
// to each, searched, the weights brought to the nominal size of the dictionary's grid and the lists
// merged. The strategies around it read dots, wide blobs, slanted print and letters whose accent
// stands apart, bitonal or with the blob's grey raster.
//
// Bitmaps are rows of (cols + 31) / 32 words, trimmed by the caller to their black rows; grey
// rasters one byte a pixel, rows * cols bytes, below 128 dark, exactly 128 doubtful. The charset is
// the charset array (allowed and permitted planes, after nn_chset) or null for every character.
// One classifier state serves one reading at a time.
#pragma once

#include "nn_search.h"
#include "nn_solutions.h"

#include <functional>
#include <utility>
#include <vector>

struct stt_nn;
struct stt_dico;

// Dictionary modes (type with its two flag bits cleared).
constexpr int NN_MODE_WHOLE = 0;
constexpr int NN_MODE_ACCENT = 4;
constexpr int NN_MODE_PIECE = 8;
constexpr int NN_MODE_LIGHT = 32;
constexpr int NN_MODE_WIDE = 128;
// Template targets: whole characters, wide characters, pieces of wide blobs, accents.
constexpr int NN_TARGET_ROWS = 30, NN_TARGET_COLUMNS = 24;
constexpr int NN_WIDE_ROWS = 24, NN_WIDE_COLUMNS = 36;
constexpr int NN_PIECE_ROWS = 12, NN_PIECE_COLUMNS = 24;
constexpr int NN_ACCENT_TARGET_ROWS = 9, NN_ACCENT_TARGET_COLUMNS = 12;
// A best weight below this needs no second reading.
constexpr int NN_GOOD_ENOUGH = 57;
constexpr int NN_DOT_WEIGHT = 32;
// Rows of the accent-position table (one a character code).
constexpr int NN_ACCENT_ROWS = 1280;

// 1 when the dictionary's templates fit a blob of rows x cols for the target H x W (printed,
// hand-printed text).
int nnognitp(int rows, int cols, int H, int W, const stt_dico* dico);
int nnognith(int rows, int cols, int H, int W, const stt_dico* dico);
// Combines independent weights: 255 - (255 - a) x (255 - b) / 255.
int nn_combine_weights(int a, int b);
// A dictionary's search weights brought to the nominal size of its grid (halved for hand-printed
// text), so that the lists of dictionaries of different sizes compare, capped at `cap`; the blob's
// rows as the solutions' height, no accent.
void nn_scale_weights(const stt_dico& dico, const stt_oper* oper, int rows, int cap, stt_nnblob& list);

// The pass over the dictionaries of one mode. 0 (also without solutions), or -1 after a report.
int nnognitn(const VekError* error, stt_nn* nn, const uint8_t* charset, int mode, const stt_oper* oper, int H, int W,
             const uint32_t* bitmap, int rows, int cols, stt_nnblob* out);
int nnognitn_light(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int H, int W,
                   const uint32_t* bitmap, int rows, int cols, stt_nnblob* out);
// The first dictionary of the mode of exactly rows x cols: searched without normalisation, or
// given the bitmap as a new prototype (-1 without such a dictionary).
int nnognits(const VekError* error, stt_nn* nn, int mode, const stt_oper* oper, const uint32_t* bitmap, int rows,
             int cols, int* best, stt_nnblob* out);
int nnadaptn(const VekError* error, stt_nn* nn, int mode, const stt_oper* oper, const uint32_t* bitmap, int rows,
             int cols, const char16_t* code, uint8_t attr);

// Where an accent above a letter body ends: searched over rows first .. end - 1, the split (rows of
// the accent), the body's first row and the weighed ink of the dividing row (0: a white row).
int nndivacc(int firstRow, int endRow, const uint32_t* bitmap, int rows, int cols, int* split, int* body, int* least);
int nncutacc(const uint32_t* bitmap, int rows, int cols);
// Position penalty of an accent box (columns left .. right - 1 of cols) over the character code.
int nnaccpos(const stt_nn* nn, int code, int left, int right, int cols, int* penalty);
// The whole-character checks of a pass's list: look-alike pairs, the aspect penalty, the body
// height of accented readings (`split` gives the body's first row, asked at most once), sorted.
using nn_accent_split = std::function<int()>;
int nn_whole_checks(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int rows, int cols,
                    const nn_accent_split& split, stt_nnblob& list);

// The composition shared by both strategies: the accent list's types from its labels and its weights
// with the proportion penalty; the body and accent readings composed into at most eight accented
// characters (the first made of equal ones kept; `barBases` tries I and Greek Iota for the bar).
int nn_accent_weights(const VekError* error, stt_nnblob& accents, int rows, int cols, std::vector<int>& types);
int nn_compose_accents(stt_nn* nn, const uint8_t* charset, const stt_nnblob& body, const stt_nnblob& accents,
                       const std::vector<int>& types, int accentLeft, int accentRight, int cols, bool barBases,
                       int rows, int bodyStart, stt_nnblob* out);
// Both of the above, then the body's own readings joined in (`body` penalized for its height)
// where the best accented one weighs clearly more than the body's best: 0 with `out` made, 1
// where nothing composes (the body stands alone), -1 on failure. The accents lie over rows
// 0 .. split - 1.
int nn_join_accents(const VekError* error, stt_nn* nn, const uint8_t* charset, stt_nnblob& body, stt_nnblob& accents,
    int split, int accentLeft, int accentRight, int cols, bool barBases, int rows, int bodyStart, stt_nnblob* out);

// The bitonal strategy: full reading of a character (dot, wide blob, slant and weight, accent
// split, whole character, the filter), the accent path and wide blobs as equal pieces.
int nnognitm(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int H, int W,
             const uint32_t* bitmap, int rows, int cols, stt_nnblob* out);
int nnognita(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int H, int W,
             const uint32_t* bitmap, int rows, int cols, stt_nnblob* out);
int nnognitb(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int H, int W,
             const uint32_t* bitmap, int rows, int cols, stt_nnblob* out);
// A wide blob read as pieces side by side (columns [first, end) each) that must all read as the
// same character, not 'm': that character with the pieces' mean weight, else no solution.
int nn_read_equal_pieces(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int H, int W,
    const uint32_t* bitmap, int rows, int cols, const std::vector<std::pair<int, int>>& pieces, stt_nnblob* out);

// The grey family: one pass with doubtful pixels left out of the distances, the second reading
// without light border rows, the light reading, the accent row from grey ink, and the strategy.
int ngognitn(const VekError* error, stt_nn* nn, const uint8_t* charset, int mode, const stt_oper* oper, int a, int b,
             const uint8_t* grey, const uint32_t* bitmap, int rows, int width, stt_nnblob* out);
int ngognito(const VekError* error, stt_nn* nn, const uint8_t* charset, int unused, int mode, const stt_oper* oper,
             int a, int b, const uint8_t* grey, const uint32_t* bitmap, int rows, int width, stt_nnblob* out);
int ngognito_light(const VekError* error, stt_nn* nn, const uint8_t* charset, int unused, const stt_oper* oper, int a,
                   int b, const uint8_t* grey, const uint32_t* bitmap, int rows, int width, stt_nnblob* out);
int nndivacc_grey(const uint8_t* grey, int rows, int width, int* accentEnd, int* bodyStart, int* leastInk);
int ngognitm(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int a, int b,
             const uint8_t* grey, const uint32_t* bitmap, int rows, int width, stt_nnblob* out);
int ngognita(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int a, int b,
             const uint8_t* grey, const uint32_t* bitmap, int rows, int width, stt_nnblob* out);
int ngognitb(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper, int a, int b,
             const uint8_t* grey, const uint32_t* bitmap, int rows, int width, stt_nnblob* out);

// An isolated character: cut to its black box (reduced to 255 pixels a side when larger) and read
// by the strategy at 30 x 24, with its grey raster (rows x width bytes, may be null) when given.
// 0 with the list (empty for a white bitmap or a state without dictionaries), or -1 after a report.
int nn_read_char(const VekError* error, stt_nn* nn, const uint8_t* charset, const stt_oper* oper,
                 const uint32_t* bitmap, int rows, int width, stt_nnblob* out, const uint8_t* grey = nullptr);
