// Pieces of a text line: groups of black runs connected from row to row, with the dots and
// accents above a letter joined to it, each with its box, its left and right edge in every row
// and its distance to the piece before it; the two merges that join pieces into word parts; and
// the period point of a character whose right part is a small body set low beside it.
//
// Line layout: each row is one little-endian integer of 32 x words bits whose most significant
// bit (the top bit of the row's last word) is the leftmost pixel.
#pragma once

#include <cstdint>
#include <vector>

class VekError;

// A black run of a row.
struct stt_alrun {
    int16_t start; // first black column
    int16_t end;   // column after the last black one
    int16_t piece; // the piece that owns it
    int16_t above; // the record it continues in the row above, -1 none
    int16_t next;  // the next record of its row, -1 at the end
};

// The runs of a line, grown by `step` records up to 32766.
struct stt_alruninfos {
    std::vector<stt_alrun> runs;
    int16_t count = 0;
    int16_t step = 512;
    int16_t capacity = 0;
};

// One piece, its profiles one value a row.
struct stt_alpiece {
    int16_t left = 0, right = 0;  // first black column, column after the last
    int16_t top = 0, bottom = 0;  // first row, row after the last with black
    int16_t distance = 0;         // chessboard distance to the piece before, 0 for the first
    int16_t gap = 0;              // mean horizontal gap to the piece before, 0 for the first
    int16_t period_x = 0, period_y = 0;
    std::vector<int16_t> left_profile, right_profile;
    std::vector<uint8_t> ink; // rows holding black runs of the piece (not continuations)
};
using stt_alpieces = std::vector<stt_alpiece>; // left to right

// The black runs of columns first .. first + count - 1 of every row appended to the store, the
// index of each row's first record (-1 none) in `first`. 0, or -1 when memory runs out.
int vek_al_runs(const VekError* error, const uint32_t* line, int rows, int words, int firstColumn, int count,
                std::vector<int>& first, stt_alruninfos& store);
// How vek_al_pieces joins stacked parts: through the middle of a run, or through its whole width.
constexpr int AL_PIECES_MIDDLE = 0;
constexpr int AL_PIECES_WIDTH = 1;
// The pieces of the columns, left to right, joining stacked parts by `mode`, appended to `pieces`
// and merged with those already there. Lines over 512 rows, and lines whose runs and carried runs
// fill the run store, have no piece. 0, or -1.
int vek_al_pieces(const VekError* error, int mode, const uint32_t* line, int rows, int words, int firstColumn,
                  int count, stt_alpieces& pieces);
// Distance and mean gap between a left piece's right profile and a right piece's left profile
// over the rows [first, end). 0, or -1 for fewer than one row.
int vek_al_run_gap(int rows, int first, int end, int leftRight, const int16_t* rightProfile, int leftLeft,
                   const int16_t* leftProfile, int* distance, int* gap);
// Neighbouring pieces at most `largestGap` apart joined while three times the joined width stays
// within four times the pass number. Always 0.
int vek_al_pieces_merge(stt_alpieces& pieces, int rows, int passes, int largestGap);
// Neighbouring pieces at most `pass` columns apart joined while the joined box stays tall enough:
// height x heightFactor at least width x widthFactor. Always 0.
int vek_al_pieces_merge2(stt_alpieces& pieces, int rows, int passes, int heightFactor, int widthFactor);
// The period point of a character bitmap in the classifier layout: both 0 unless it forms one
// piece. 0, or -1 after a report.
int vek_al_period(const VekError* error, const uint32_t* bitmap, int rows, int width, int* x, int* y);
