// After the decision: a blob read whole as a prototype of several characters split into its
// characters, on the prototype's bitmap (separation) or on the blob itself (division), and the
// row margins that keep a character's cut off its neighbours' ink.
#pragma once

#include "al_line.h"
#include "vek_prototype_library.h"

struct stt_al;

namespace al {

// Aligns alternative `alt` of the list with a decided text shorter by its double marks (a
// double quotation mark decided where the prototype read two quotes): every alternative that
// pairs with the text has its pairs written as the text's characters. 0 when the text and the
// alternative align (-1 as `alt` included), 1 when they cannot.
int vek_al_make_double_shapes_simple(const uint16_t* text, int alt, ::stt_alblob* list);

// One entry a character of `text`: the prototype key and alternative of its shape, its box in
// the blob. 0 every character separated, 1 the blob stays whole, -1 on failure.
int vek_al_separ(const VekError* error, stt_al* shapes, const uint16_t* text, int key, int alt, int* keys, int* alts,
                 int* x0, int* x1, int* y0, int* y1);

// The character boxes of the prototype's alternative scaled to the blob: 0, 1 (the prototype
// declines) or -1.
int vek_al_divide2(const VekError* error, stt_al* shapes, const uint16_t* text, int key, int alt, int* x0, int* x1,
                   int* y0, int* y1);

// Appends to `piece` the characters of alternative `alt` of `list` that start at `start` and
// end at `end` (list units), as a new alternative; `offset` and `count` are the piece list's
// text end and alternatives.
void vek_al_divide_proto_fill(const ::stt_alblob& list, int start, int end, int alt, ::stt_alblob& piece, int* offset,
                              int* count);
// The prototype of the characters [first, last) of alternative `alt`, cut from the prototype's
// bitmap (rows with their blank rows): found or learned. 0 (key -1: neither), or -1.
int vek_al_divide_proto1(const VekError* error, stt_al* shapes, const Bits& bitmap, const ::stt_alblob& list, int alt,
                         int level, int first, int last, int* key, int* solution);
// A prototype key and alternative for every piece of a divided blob (`ends`: the characters up
// to each piece's end). 0 (count the pieces given a prototype), 1 the prototype declines, -1.
int vek_al_divide_proto(const VekError* error, stt_al* shapes, int key, int alt, int pieces, const uint16_t* text,
                        int* count, const int* ends, int* keys, int* alts);

// Divides a blob (columns [left, left + width) of a line-layout bitmap) at the breaks that fall
// on the prototype's character boundaries. count 0 when it is not divided. 0, or -1.
int vek_al_divide(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int words, int left, int width,
                  int rows, const uint16_t* text, int key, int alt, int* count, int* ends, int* keys, int* alts,
                  int* x0, int* x1, int* y0, int* y1);

// Row margins of a character cut between columns `leftColumn` and `rightColumn` of a blob's
// bitmap (page columns [x0, x1), rows [y0, y1)), following the break paths without cutting
// ink; the page image is one bit a pixel in byte rows. 0 (margins untouched when the bitmap
// holds one piece), or -1.
int vek_al_divide_cut(const VekError* error, const uint8_t* page, int bytesPerRow, const uint32_t* bitmap, int words,
                      int x0, int x1, int y0, int y1, int leftColumn, int rightColumn, int, int, int* left,
                      int* right);

} // namespace al
