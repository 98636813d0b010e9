// Bold detection over a decided page: the words whose strokes are markedly thicker than the text
// around them get the bold bit on their blobs. Two detectors run one after the other: one on the
// words' mean stroke share (the blobs' boldness byte) over the page, one on their stroke
// thickness normalised by the line's letter height over the page, windows of lines and zones,
// with the lines between detected ones filled in and short words cleaned up. The thick cluster of
// a histogram of word measures is cut off at its valley.
#pragma once

#include "dec_heights.h"
#include "vek_page_records.h"

#include <array>
#include <vector>

class VekError;

constexpr int DEC_BOLD_NONE = 255; // no valley

using DecHistogram = std::array<int, 256>;

// The valleys of a histogram (255 for none): the fine one of the thickness passes, the coarse
// one of the stroke-mean detector.
int vek_dec_bold_fine_valley(const DecHistogram& h);
int vek_dec_bold_coarse_valley(DecHistogram h);

// The divisor a stroke thickness is normalised by at letter height g.
int vek_dec_bold_divisor(int g);

// The letter heights of the lines by line index, as the decision measured them; without them (or
// for a line without any) the line's mean blob height stands in.
using DecPageHeights = std::vector<DecLineHeights>;

// The thickness measure of word w (the blob count it stands on in `count`), and its stroke mean
// (the blobs it stands on in `count`); 0 for a word without counted blobs.
int vek_dec_bold_word_thickness(const word& w, const LineList& lines, const BlobList& blobs, int* count,
                                const DecPageHeights* heights = nullptr);
int vek_dec_bold_word_stroke(const word& w, const BlobList& blobs, int* count);

// The stroke-mean detector and the thickness detector; both return 0.
int vek_dec_bold(const ZoneList& zones, const CellList& cells, const LineList& lines, const WordList& words,
                 BlobList& blobs);
int vek_dec_bold_new(const ZoneList& zones, const CellList& cells, const LineList& lines, const WordList& words,
                     BlobList& blobs, const VekError* error, const DecPageHeights* heights = nullptr);
