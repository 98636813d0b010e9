// Block blob segmentation: one run of a line's boxes cut out of the page into a word-aligned blob
// bitmap, rescaled, its underline pieces taken out of the strokes that cross them, despeckled,
// masked, and read by the classifier (or a sub-engine's line reader) into character blobs; the
// classifier's result callback; and the OCR score and weights of a whole zone bitmap.
#pragma once

#include "line_task.h"
#include "masks.h"
#include "vek_stages.h"

namespace boost {
class mutex;
class shared_mutex;
}

int vek_sg_blobs_blk(const VekError* e, stt_param* param, stt_segocr* settings, boost::mutex* writer,
                     boost::shared_mutex* reader, int despeckle, const uint8_t* bitmap, const uint8_t* crop, int bpl,
                     blk* run, BoxList& boxes, BlobList& blobs, int* firstBlob, int* scale, stt_score* score);
int vek_sg_blobs_underline(const VekError* e, uint8_t* bitmap, int bpl, int rows, int x0, int x1, int y0, int y1);
int fnct_despeckle(void* context, int x0, int x1, int y0, int y1, int pixels);
int alcallback(void* context, int x0, int y0, int x1, int y1, int shape, const uint16_t* text, int space1, int space2,
               int underline, uint8_t stroke, uint8_t last);
int vek_sg_blobs_ocr_score(const VekError* e, stt_param* param, stt_segocr* settings, stt_image* image,
                           stt_score* score);
int vek_sg_blobs_ocr_weight(const VekError* e, stt_param* param, stt_segocr* settings, stt_image* image,
                            int* weights);

// The least form of the classifier's line reader that segmentation needs while no classifier is
// installed: the connected pieces of ink of the bitmap (rows byte-reversed, as the classifier
// reads them), stacked pieces (a dot over its stem, an accent over its letter) joined into one
// character, reported left to right without text. Pieces too small to be ink of a character
// (the line reader's noise test) are specks and are not reported.
int vek_al_segocr_components(const VekError* e, vek_al_callback_t callback, void* context, stt_segocr* settings,
                             boost::mutex* writer, boost::shared_mutex* reader, const uint8_t* grey, uint8_t* bitmap,
                             int rows, int words, int left, int width, int level, stt_score* score);
// The same reader appending the characters to a blob list itself, each blob with the
// classifier's readings that fit its place in the line and their weights (the chosen reading
// first), since without a shape library no later stage can give them.
int vek_sg_components_blobs(const VekError* e, stt_segocr* settings, uint8_t* bitmap, int rows, int words, int left,
                            int width, BlobList& blobs, stt_score* score, boost::mutex* writer = nullptr,
                            boost::shared_mutex* reader = nullptr);
