// The interactive-learning walk after the decision: the page's characters in reading order, each
// doubtful one shown to the host through its display callback with the host's answer taken
// (confirm, type another text, delete, teach the shape, back, next line, stop); at the end the
// taught readings are confirmed in the shape library, so that every character of the shape reads
// the same way, and the deleted characters leave their words.
#pragma once

#include "dec_learning.h"
#include "vek_page_records.h"

#include <cstdint>
#include <map>
#include <vector>

class VekError;
struct stt_al;

// Shape key -> the blob whose answer taught it.
using DecTaught = std::map<int, int>;

// 0 when the walk ended and the answers were applied, 1 when the host stopped it, -1 on failure
// (a negative answer of the callback included).
int vek_dec_inter(const VekError* error, const uint8_t* charset, stt_al* shapes, void* context,
                  vek_dec_display_t callback, ZoneList& zones, CellList& cells, LineList& lines, WordList& words,
                  BlobList& blobs);
// Relinks the line list in reading order: the zones in list order, a text zone's lines, a table
// zone's cells' lines in cell order; the lines of other zones follow in their former order.
// `ordered` (may be null): how many lines lead in reading order. 0, or -1 when the page's links
// meet a line twice or more lines than the list holds (the list is then left as it was).
int vek_dec_inter_sort_lines(const VekError* error, const ZoneList& zones, const CellList& cells, LineList& lines,
                             int* ordered = nullptr);
// One word: 0 when it is done, the final answer (next line or stop), or -1. `backward` in and
// out: the direction of the walk.
int vek_dec_inter_word(const VekError* error, const uint8_t* charset, void* context, vek_dec_display_t callback,
                       int w, WordList& words, BlobList& blobs, stt_al* shapes, DecTaught& taught, bool* backward);
// Applies the answers: taught readings confirmed, the blobs of taught shapes given their reading,
// typed blobs matched to their shapes' readings, deleted blobs removed. 0, or -1.
int vek_dec_inter_update(const VekError* error, const uint8_t* charset, LineList& lines, WordList& words,
                         BlobList& blobs, stt_al* shapes, const DecTaught& taught, const std::vector<int>& order);
// Prints the word's text and a space.
int vek_dec_inter_word_print(void* context, vek_dec_display_t callback, int w, const WordList& words,
                             const BlobList& blobs);
// The word's text length plus one.
int vek_dec_inter_word_len(int w, const WordList& words, const BlobList& blobs, int* length);
