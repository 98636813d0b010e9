// The word merge of a decided page: words that segmentation cut apart (a wide letter gap, a
// split number, punctuation set apart, an address broken at '.' or '@', a word hyphenated at
// the end of a line) are joined with the words after them on their line when the joined text is
// a lexicon word, a date or an amount, or when punctuation or digits call for it (a name in capitals
// numbered at a narrow gap: FILE1).
#pragma once

#include "dec_lexenv.h"
#include "vek_page_records.h"

#include <string>

constexpr int DEC_MERGE_GROUP = 3;     // the driver's group size
constexpr int DEC_MERGE_MAX_GROUP = 8; // single-blob words raise a group's size up to this

// 0, or -1 after a lexicon or rule failure (joins made so far stay).
int vek_dec_merge_word(const stt_lexenv* env, int maxGroup, WordList& words, BlobList& blobs, LineList& lines,
                       CellList& cells, ZoneList& zones, int flags);

// The words set apart inside their lines (tracked letters, each a word of the segmentation) joined
// as the word merge joins them, ahead of it. 0, or -1 after a lexicon failure.
int vek_dec_join_set_apart(const stt_lexenv* env, WordList& words, BlobList& blobs, LineList& lines, CellList& cells,
                           ZoneList& zones, int flags);

// Whether two words of a line are one quoted word cut at a side bearing of its marks: `first` an
// opening quotation mark alone and `next` ending in its closing mark (”s”, „-“), or `first`
// opening with the mark and `next` its closing mark alone („xx02 “,); a clause's marks may follow
// the closing one, and neither holds another quotation mark. Print sets no space inside them;
// guillemets count only where `guillemets` (French sets a space inside them: « y »).
bool vek_dec_quoted_word_cut(const std::u16string& first, const std::u16string& next, bool guillemets);

// The round and square brackets a text leaves open: a closing bracket set apart from its word
// closes one of them at its side bearing, not at a word space.
struct DecOpenBrackets {
    int round = 0;
    int square = 0;
    void read(const std::u16string& t);
    // Whether `close` (")" or "]") closes a bracket left open.
    bool opens(char16_t close) const;
};

// The word's text: its blobs' solutions in order.
std::u16string vek_dec_mergew_sol(const BlobList& blobs, const word& w);

// The gap before blob b after blob a, less the stage table's spacing correction for a's last and
// b's first character (given), never below 0.
int vek_dec_corrected_gap(uint16_t last, uint16_t first, const sblob& a, const sblob& b);
