// One text line through the classic recogniser: pieces of ink, words, candidate breaks, the
// word's graph of candidate characters, its shortest path, and the characters handed to the
// caller with their boxes and texts.
#pragma once

#include "al_bitmaps.h"
#include "vek_prototype_library.h"
#include "al_records.h"
#include "al_slant.h"

#include <cstdint>

struct stt_nn;
struct stt_al;
namespace boost {
class mutex;
class shared_mutex;
}

namespace al {

// What a recognition needs besides the images: the classifier, the shape library (may be
// null), the permitted characters (null: all), the lexicon environment (may be null).
struct Recognizers {
    stt_nn* nn = nullptr;
    stt_al* shapes = nullptr;
    const uint8_t* charset = nullptr;
    void* lexicons = nullptr;
    // The library's guards: lookups under the reader lock, teaching under the writer mutex
    // and the exclusive reader lock (either may be null: a library of one thread).
    boost::mutex* writer = nullptr;
    boost::shared_mutex* reader = nullptr;
    // A library answer at most this heavy stands alone, the templates not asked
    // (PrototypeLibrary::standing_weight).
    int library_final = al::STANDING_WEIGHT;
};

// 1 when every character of the text is permitted (an empty text is).
bool allowed(const uint8_t* charset, const std::u16string& text);

// ---- Pieces and words ------------------------------------------------------------------------
// Connected groups of ink (8-connected) of the columns [start, start + width), left to right,
// each with its ink span in every row. Lines of more than 512 rows give no piece. 0, or -1.
int vek_al_pieces(const VekError* error, int kind, const LineImage& line, int start, int width, PiecePool& pieces);
// The period point of a character bitmap: the column and row where a mark set low beside the
// character begins (the mark lies right of the column and below the row), both 0 unless the
// bitmap's pieces join into one, each next piece's centre left of the joined right column. 0, or -1.
int vek_al_period(const VekError* error, const Bits& bitmap, int* x, int* y);
// Drops the specks of a proportional line (pieces of no more ink than the blob noise test
// allows at the line's height), before a speck over a letter could join it; the gap a speck
// stood in goes to the next piece. An umlaut's dot over a letter stays where the line's specks
// are nearly all such dots: a light face's dots hold no more ink than grain.
void vek_al_drop_specks(PiecePool& pieces, std::vector<AlPiece>* dropped);
// Whether piece m of a line of mean piece height H is a dot of an umlaut over a letter: at
// least two rows and columns, its middle column within a letter's (a piece half of H high or
// more), its bottom above the letter's top by at most half of H, and another piece beside it on
// its rows over the same letter (grain seldom falls in pairs).
bool vek_al_mark_over_letter(const PiecePool& pieces, int m, int H);
// Joins runs of neighbouring pieces whose gaps are at most g (for g up to `gap`) while the
// joined height x p stays at least the joined width x q.
void vek_al_pieces_merge2(PiecePool& pieces, int rows, int gap, int p, int q);
// Joins runs of neighbouring pieces whose gaps are at most `gap` while three times the joined
// width stays within 4k, for k up to `width` (fixed pitch).
void vek_al_pieces_merge(PiecePool& pieces, int rows, int width, int gap);
// The trimmed mean height of the pieces, at least 16.
int vek_al_hmean(const PiecePool& pieces);
// The gap above which pieces belong to different words.
int vek_al_find_break(const PiecePool& pieces, int H);
// The mean line and base line of every word, made to agree on one x-height across the line.
// 0, or -1 (no rows, or a word without columns).
int vek_al_baseline(const LineImage& line, WordPool& words);
// The gaps of pieces that stand apart measured along a slant of `degrees` (rows shifted right in
// proportion to their distance from the top): the overhang of a slanted letter (an italic f's
// tail under the letter before it) no longer narrows its gap. A gap only widens; 0 leaves them.
void vek_al_slant_gaps(PiecePool& pieces, int degrees);
// Groups the pieces into words, their gaps measured along the line's slant (in degrees) where it
// leans enough to be italic. 0, or -1.
int vek_al_line_words(const VekError* error, int resolution, int pitch, int kind, int filter_small, int rows,
                      PiecePool& pieces, WordPool& words, int slant = 0);

// ---- Breaks ----------------------------------------------------------------------------------
// The candidate breaks of a word: its two ends and the gaps between its pieces, with the facing
// contours and, with a grey line, the grey cost of cutting through each inner gap. 0, or -1.
int vek_al_break(const VekError* error, const uint8_t* grey, const LineImage& line, const stt_alword& word,
                 const PiecePool& pieces, BreakPool& breaks);
// The candidate breaks of every piece of the pool between two columns.
int vek_al_break2(const VekError* error, int start, int end, int rows, const PiecePool& pieces, BreakPool& breaks);
// The pieces of columns [start, start + width) of a bitmap and the breaks between them; `made`
// false (and 0) when the columns hold at most one piece. 0, or -1.
int vek_al_line_breaks(const VekError* error, const LineImage& line, int start, int width, BreakPool& breaks,
                       bool* made);
// The break columns of a bitmap: x_left and x_right of every break, left to right. The count (0
// without a list), or -1.
int vek_al_line_break2(const VekError* error, const LineImage& line, int start, int width, std::vector<int>& left,
                       std::vector<int>& right);
// A new break before `before` made from a cut: Lc (end of the left piece) and Rc (start of the
// right piece) for the rows top to bottom - 1, relative to L0. The index, or -1.
int vek_al_add_brk(const VekError* error, int top, int bottom, int rows, int L0, BreakPool& breaks, int before,
                   const std::vector<int>& Lc, const std::vector<int>& Rc);

// ---- Words -----------------------------------------------------------------------------------
// Recognises one word into its graph of parts and chooses its segmentation. 0, or -1.
int vek_al_word(const VekError* error, const Recognizers& rec, stt_oper& oper, const uint8_t* grey,
                const LineImage& line, const stt_alword& word, BreakPool& breaks, PartPool& parts, stt_score& score);

// The line callback: a character's box, its shape number (-1 none), its text, the gaps before
// it, a flag and two stroke measures; negative stops the word.
using Callback = int (*)(void* context, int x0, int top, int x1, int bottom, int key, const uint16_t* text, int gap,
                         int gap_mean, int flag, uint8_t thickness, uint8_t boldness);
// Hands every character of the word's chosen chain to the callback, looking each shape up in
// (and teaching it to) the shape library on the way. 0, or -1.
int vek_al_proto(const VekError* error, Callback callback, void* context, const Recognizers& rec,
                 const LineImage& line, int level, BreakPool& breaks, PartPool& parts);

// The whole line. 0 (also for a line without ink), or -1.
int vek_al_line(const VekError* error, Callback callback, void* context, const Recognizers& rec, stt_oper& oper,
                int kind, const uint8_t* grey, const LineImage& line, int start, int width, stt_score& score);

} // namespace al
