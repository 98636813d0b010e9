// The page-wide passes after the decision's iterations: lone digits that are the letters O or I,
// two commas or periods that are a low opening quotation mark, a raised o that is a degree sign,
// the language and lexicon status of every blob, the fixed-pitch style of the lines set in a
// fixed pitch and the italic style of words whose shapes lean. They walk the text zones' lines
// and the table zones' cells' lines in order, on the caller's thread. Each returns 0, or -1 when
// a lookup fails.
#pragma once

#include "dec_lexenv.h"
#include "vek_page_records.h"

#include <cstdint>
#include <string>

class VekError;
struct stt_al;

// 1 when the language's texts open quotations with a low mark, else 0.
int vek_dec_has_quotation_mark_low(int language);

// Makes `text` the blob's solution: with the weights of the alternative that reads it (else of
// the current first), the other alternatives sorted behind it and none weighing less than it.
// With the error context's logger asking for post-processing sections, logs the change under
// `tag` (its word, the solution it replaced, the new one).
int vek_dec_pproc_update_blob(const std::u16string& text, const char* tag, sblob& b, const VekError* error);

// A word of one blob read as 0 or 1 whose shape's reading was the letter o or strokes becomes O
// or I (as many as the strokes) between letters; its word's type becomes unknown.
int vek_dec_single_blob(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                        const CellList& cells, const ZoneList& zones, stt_al* shapes, const uint8_t* charset);
// In a master language with low opening quotation marks, a blob of two commas or periods between
// a blob that does not end in a symbol and one that is not all symbols becomes U+201E (else ").
int vek_dec_convert_quotation(const uint8_t* charset, const VekError* error, const stt_lexenv* env,
                              const LineList& lines, WordList& words, BlobList& blobs, const CellList& cells,
                              const ZoneList& zones);
// A blob read as two apostrophes (straight or curly) is one double quotation mark, when that is
// permitted: one shape of two strokes, which no word spells as two marks.
int vek_dec_convert_double_quotation(const uint8_t* charset, const VekError* error, const LineList& lines,
                                     WordList& words, BlobList& blobs, const CellList& cells, const ZoneList& zones);
// A raised 0, O or o after n, N or a digit on the line, or before C, F or K, becomes the degree
// sign and loses its superscript bit.
int vek_dec_post_sscript(const uint8_t* charset, const VekError* error, WordList& words, BlobList& blobs,
                         const CellList& cells, const LineList& lines, const ZoneList& zones);
// Every blob of a word gets the language of the lexicon that holds the word's text (the master's
// when none does, 255 without lexicons) and its word's type as lexicon status.
int vek_dec_langid(const VekError* error, const stt_lexenv* env, const CellList& cells, const ZoneList& zones,
                   const LineList& lines, WordList& words, BlobList& blobs);
int vek_dec_langid_word(const VekError* error, const stt_lexenv* env, BlobList& blobs, const word& w);
// Every blob of a word whose blobs' prototype readings lean to italic by more than 4 on the mean
// gets the italic bit; bits set before stay.
int vek_dec_italic_normal(const VekError* error, stt_al* shapes, WordList& words, BlobList& blobs,
                          const LineList& lines, const CellList& cells, const ZoneList& zones);
// Every blob of a line set in a fixed pitch gets the fixed-pitch bit.
int vek_dec_fixed_pitch(const LineList& lines, WordList& words, BlobList& blobs, const CellList& cells,
                        const ZoneList& zones);
