// The decision of a page: every word of the text and table zones decided among its blobs'
// alternatives with the run's lexicon environment, then, when the flags ask for it, the words
// that segmentation cut apart merged.
#pragma once

#include "vek_page_records.h"
#include "vek_run_records.h"

struct stt_decdisplay;

#include <string>
#include <vector>

// The lines of the text zones and of the table zones' cells, in zone and cell order: the order
// every page-wide pass walks.
std::vector<int> vek_dec_page_lines(const ZoneList& zones, const CellList& cells, const LineList& lines);

// 0, 1 when the progress callback or the host of the interactive walk asked to stop, -1 on
// failure. With `control` 1 and a display callback, the host walks the page's doubtful
// characters after the decision.
int vek_dec_text(stt_param* param, int control, void* verifyContext,
                 int (*verify)(void*, stt_decdisplay*, int, void*), ZoneList* zones, CellList* cells, LineList* lines,
                 WordList* words, BlobList* blobs);

// A blob's solution (its first alternative's text).
std::u16string vek_dec_blob_text(const sblob& b);
// The words of line l, and the blobs of word w, in order.
std::vector<int> vek_dec_line_words(const LineList& lines, int l, const WordList& words);
std::vector<int> vek_dec_word_blob_list(const WordList& words, int w, const BlobList& blobs);
