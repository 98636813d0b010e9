// The alternatives behind a blob's chosen reading: a ranked list of up to 16 readings, each with
// its recognition, linguistic and typographic weights, whose sum ranks them (lower is better).
// The word decision turns the readings it weighed into such records, merges them with the
// blob's list, brings them to the 0..255 scale and writes them back into the blob.
#pragma once

#include "vek_page_records.h"

#include <cstdint>

constexpr int DEC_ALT_MAX = 16;
constexpr int DEC_ALT_TEXT = 32; // UTF-16 units with the terminator
constexpr uint8_t DEC_ALT_FROM_BLOB = 1, DEC_ALT_ADDED = 2;

struct stt_dalt {
    uint16_t text[DEC_ALT_TEXT]{};
    int32_t wocr = 0, wlint = 0, wtypo = 0;
    int32_t altID = -1; // the alternative's place in the list of the blob's shape
    uint8_t rank = 0;   // place before sorting: the sort's tie-break
    uint8_t origin = 0;
    int wsum() const { return wocr + wlint + wtypo; }
};

// The blob's alternatives (at most 16) with origin "from the blob"; without an array, only
// their count. The first carries the blob's alternative number, the others none (-1).
int vek_dec_alt_read(const sblob& b, stt_dalt* out);
// Writes the records into the blob while each text and its terminator fit; the first that does
// not ends the list. The first record's altID becomes the blob's. Returns the count written.
int vek_dec_alt_pushback(sblob& b, const stt_dalt* alts, int count);
// Adds a record: a text already first changes nothing; a text held elsewhere is renewed where it
// came from the blob or weighs more; a new text is appended, or with 16 held replaces the one
// of largest sum among records 1 to 15. Returns the new count.
int vek_dec_alt_add(int count, stt_dalt* alts, const stt_dalt& record);
// Puts the text first with the given weights (removed from where it was, the last dropped with
// 16 held). Returns the new count.
int vek_dec_alt_updateFirst(stt_dalt* alts, int count, int wocr, int wlint, int wtypo, int altID, const uint16_t* text);
// To the 0..255 scale for `positions` blobs and the word context weight, into `out`, sorted
// behind the first and aligned so that none weighs less than it.
int vek_dec_alt_normalize(const stt_dalt* alts, int count, int positions, stt_dalt* out, int wordContext);
int vek_dec_alt_align(stt_dalt* alts, int count);
// Records 1 on by sum, then by place before the sort; record 0 stays first.
int vek_dec_alt_sort_q(stt_dalt* alts, int count);
// The same order by exchange (ties may end otherwise).
int vek_dec_alt_sort(stt_dalt* alts, int count);
int vek_dec_alt_compare(const stt_dalt& a, const stt_dalt& b); // <0, 0, >0
// The index of the first record of the text and its weights, or -1.
int vek_dec_alt_get_attributes(const stt_dalt* alts, int count, const uint16_t* text, int* wocr, int* wlint,
                               int* wtypo, int* altID);
// Removes the record at `index`; count - 1, or 0 when the index is at or beyond the count.
int vek_dec_alt_del(stt_dalt* alts, int count, int index);

// Copies a text into a record (at most 31 units).
void dec_alt_set_text(stt_dalt& a, const char16_t* text, size_t length);
