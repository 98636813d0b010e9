// Spaces the decision finds inside a word: a path may read a wide gap as a space (its node's text
// then begins with one), and a decided word whose blobs carry such spaces is split there into
// words of their own. Also the two line measures of a decided line: its robust baseline and the
// refinement of its skew (1/512 row a column).
#pragma once

#include "dec_decide.h"
#include "vek_page_records.h"

#include <string>
#include <vector>

class VekError;

constexpr int DEC_SPACE_MAX_COPIES = 100; // path copies one word's insertion may make

// The gap before position j of a path over blobs `members` (its first character against the
// previous node's last, corrected by the stage table's character spacing), never below 0.
int vek_dec_node_gap(const BlobList& blobs, const std::vector<int>& members, const DecDecision& d, const DecPath& p,
                     size_t j);

// 1 when the path's word must take no spaces (fewer than five letters, all capitals, or no
// letter at all); `letters` is the letter count (1 when there is none).
int vek_dec_breakw_is_shortWord(const DecDecision& d, const DecPath& p, int* letters);

// Space insertion into the paths of a decided word: sure spaces where a gap exceeds `sureGap`,
// then copies of the paths with spaces at the widest gaps under the scale `scale` (up to three,
// and their combinations), each paying a break penalty. 1 when splitting was considered, 0 when
// not. Paths are re-ranked by the caller.
int vek_dec_insert_space(const BlobList& blobs, const std::vector<int>& members, int sureGap, int scale,
                         const DecWeights& weights, DecDecision* d);

// Splits every word of the page at each blob (but the first of its word) whose solution begins
// with a space; the space leaves the blob's alternatives. 0, or -1 when no word record can be had.
int vek_dec_break_word(const VekError* error, WordList& words, BlobList& blobs, LineList& lines, const CellList& cells,
                       const ZoneList& zones);
// A list's number run into its item's first word at a line's start ("3.Toont", "2.WARNING:":
// digits, a period, a capital and a letter, the gap after the period wider than the one before
// it): the blob after the period reads a space before its text, so that vek_dec_break_word splits
// the word there. The decision's paths never take a space after a mark. 0, or -1 on failure.
int vek_dec_space_after_numbering(const VekError* error, const WordList& words, BlobList& blobs, const LineList& lines,
    const CellList& cells, const ZoneList& zones);
// Drops the leading space of every alternative of the blob (and the alternatives that then
// repeat an earlier one).
int vek_dec_breakw_rmspace(sblob& b);
// The word's text, a solution's leading space left out.
std::u16string vek_dec_breakw_sol(const BlobList& blobs, const word& w);

// The baseline row of line `l` from its blobs that stand on it (digits, baseline letters), the
// farthest feet left out until they agree; 0 when they do not.
int vek_dec_baseline(int skew, const LineList& lines, int l, const WordList& words, const BlobList& blobs,
                     int* baseline);
// The skew of the line's baseline blobs by least squares; 1 when measured, 0 when not.
int vek_dec_skew_line(const LineList& lines, int l, const WordList& words, const BlobList& blobs, int* skew);
// The skew becomes the mean of it and the line's measured skew when they differ by at most 15.
int vek_dec_skew_refine(const LineList& lines, int l, const WordList& words, const BlobList& blobs, int* skew);
// The line's gap between words refined by the gaps the decision sees: the narrowest gap before a
// word against the widest gap inside one.
int vek_dec_refine_break(const LineList& lines, int l, const WordList& words, const BlobList& blobs);
