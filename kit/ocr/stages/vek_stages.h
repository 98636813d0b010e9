// The stage seam: every stage the engine's drivers run (binarization, graphics, zoning,
// segmentation, the classifiers, the decision, re-reading, formatting) is called through
// this one table, under the stage's own function name. The table and the records that stages
// share live below the stages and the engine: a stage reaches another stage only through the
// table, never by including it. The engine installs its built stages as the module loads
// (vek_stage_defaults.h); tests fill the table with fakes. An entry left empty is a stage this
// module does not have: the driver reports it as an internal failure, never calls through it.
#pragma once

#include "vek_format_records.h"
#include "vek_page_records.h"
#include "vek_run_records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VekError;
struct CannyParams;
struct stt_nn;
struct stt_al;
struct stt_alblob;
struct stt_decdisplay;
class PrototypeLibrary;
struct roviv_engine;
struct stt_cbox;
struct stt_run;
struct stt_block;
struct stt_score;
struct blk;
namespace boost {
class mutex;
class shared_mutex;
}
template <class T>
class VekListT;
namespace boost {
template <class T>
class shared_ptr;
}

namespace common {
class ProgressMonitor;
class AllFontMetrics;
}

// What the formatter reads of a recognised page.
struct VekFormatInput {
    const common::AllFontMetrics* fontMetrics = nullptr;
    stt_al* shapes = nullptr;
    const uint8_t* allowed = nullptr;
    int script = 0;              // 0 for the right-to-left and recurrent-network scripts
    bool rightToLeftScript = false;
    int language = 0;
    int languageScript = 0; // the script class of the page language (0 Latin, Greek, Cyrillic)
    int hebrew = 0;         // 1 when the page language is written in the Hebrew alphabet
    int keepTabLeaders = 0;
    int resolution = 0, inputResolution = 0;
    vek_row_reader_t rowReader = nullptr;
    void* rowReaderContext = nullptr; // only with colour formatting
    int inputKind = 0;
    const uint8_t* bitmap = nullptr;
    int height = 0, width = 0, bytesPerRow = 0;
    ZoneList* zones = nullptr;
    SideList* sides = nullptr;
    CellList* cells = nullptr;
    LineList* lines = nullptr;
    WordList* words = nullptr;
    BlobList* blobs = nullptr;
    GShapeList* gshapes = nullptr;
    BarcodeList* barcodes = nullptr;
};

// The three likeliest languages of a page with their confidences.
struct AutoLangResult {
    int32_t language1 = 0;
    uint8_t confidence1 = 0;
    int32_t language2 = 0;
    uint8_t confidence2 = 0;
    int32_t language3 = 0;
    uint8_t confidence3 = 0;
};

// Script and orientation found by the recurrent-network recogniser.
struct ALPHABET_ORIENATATION_RESULT {
    int32_t alphabet = 0;
    int32_t orientation = 0;
    double first_confidence = 0;
    double second_confidence = 0;
};

// A black-and-white page as the script-and-orientation step reads it: rows of bits, black 1, the
// first pixel in the high bit; with the grey page it was binarized from where there is one (rows
// of `width` bytes), which the engine may read instead.
struct VekBinaryPage {
    const uint8_t* bitmap = nullptr;
    int width = 0, height = 0, bytesPerRow = 0, resolution = 0;
    const uint8_t* grey = nullptr;
};

// The interactive-learning state's accessors, owned by the decision stage.
struct VekLearning {
    int (*vek_fyx_lrn_get_suspect_index)(void* state) = nullptr;
    int (*vek_fyx_lrn_get_n_index)(void* state) = nullptr;
    void* (*vek_fyx_lrn_get_win_coords)(void* state) = nullptr;
    void* (*vek_fyx_lrn_get_coords)(void* state, int index) = nullptr;
    const uint16_t* (*vek_fyx_lrn_get_solution)(void* state, int index) = nullptr; // null: no such character
    int (*vek_fyx_lrn_set_solution)(void* state, int index, const uint16_t* codes, int value, int type) = nullptr;
    void* (*vek_fyx_lrn_get_bitmap_and_dim)(void* state, uint16_t* width, uint16_t* height, int index) = nullptr;
    int (*vek_fyx_lrn_is_undo_possible)(void* state) = nullptr;
};

// The classifier's result callback: one character blob (bitmap coordinates), its shape number,
// its solution text, its two spacings, its underline value and two stroke bytes; 0, or 1 when
// the blob could not be kept.
using vek_al_callback_t = int (*)(void* context, int x0, int y0, int x1, int y1, int shape, const uint16_t* text,
                                  int space1, int space2, int underline, uint8_t stroke, uint8_t last);

// The recurrent-network engine's readers and result walkers that segmentation reads zones and
// lines through. Every entry empty: the engine has no recurrent reader.
struct VekRecurrentReader {
    void* (*create_result)() = nullptr;
    void (*delete_result)(void* result) = nullptr;
    // (engine, result, grey or null, bitmap, width, height, bytes per row, x dpi, y dpi) -> 0.
    int (*read)(roviv_engine* engine, void* result, const uint8_t* grey, const uint8_t* bitmap, int width, int height,
                int bytesPerRow, int xdpi, int ydpi) = nullptr;
    int (*read_one_line)(roviv_engine* engine, void* result, const uint8_t* bitmap, const uint8_t* grey, int width,
                         int height, int bytesPerRow, int xdpi, int ydpi) = nullptr;
    int (*first_page)(void* result) = nullptr;
    int (*first_text_zone)(void* result, int page) = nullptr;
    int (*first_line)(void* result, int zone) = nullptr;
    int (*next_line)(void* result, int line) = nullptr;
    int (*first_word)(void* result, int line) = nullptr;
    int (*next_word)(void* result, int word) = nullptr;
    int (*first_blob)(void* result, int word) = nullptr;
    int (*next_blob)(void* result, int blob) = nullptr;
    void (*line_box)(void* result, int line, int* x0, int* x1, int* y0, int* y1) = nullptr;
    void (*blob_box)(void* result, int blob, int* x0, int* x1, int* y0, int* y1) = nullptr;
    void (*blob_value)(void* result, int blob, wchar_t* text, int room) = nullptr;
    double (*blob_probability)(void* result, int blob) = nullptr;
    int (*blob_point_size)(void* result, int blob) = nullptr;
    int (*blob_stretching)(void* result, int blob) = nullptr;
    int (*blob_italic)(void* result, int blob) = nullptr;
    int (*blob_underlined)(void* result, int blob) = nullptr;
    int (*blob_direction)(void* result, int blob) = nullptr;
    void (*word_box)(void* result, int word, int* x0, int* x1, int* y0, int* y1) = nullptr;
    int (*word_in_dictionary)(void* result, int word) = nullptr;
    int (*blob_bold)(void* result, int blob) = nullptr;
    int (*blob_dropcap)(void* result, int blob) = nullptr;
    // (engine, regions, count) -> 0: the next reads read only the lines meeting one of the
    // regions (the pixels of the picture read); count 0: every line. Empty: every line is read.
    int (*set_line_regions)(roviv_engine* engine, const vek_rect* regions, int count) = nullptr;
    // Arabic zones: (engine, zone bitmap, height, bytes per row, first and last column, result) ->
    // the read's status; the reading written into zone `zone`'s lines, words and characters
    // (error, font metrics, result, reverse-video flag, x and y offset, zone, lists) -> 0, or -1
    // after the first element that does not fit its parent (logged).
    int (*arabic_read)(roviv_engine* engine, uint8_t* bitmap, int height, int bytesPerRow, int left, int right,
                       void* result) = nullptr;
    int (*arabic_lists)(const VekError* error, const common::AllFontMetrics* metrics, void* result,
                        int reverseVideo, int dx, int dy, int zone, ZoneList& zones, LineList& lines, WordList& words,
                        BlobList& blobs) = nullptr;
};

// A recurrent line's words as the zone reading hands them to the engine's lists: boxes already
// on the page, each character with the reader's text (UTF-16 units), local probability, point
// size, stretching and style.
struct VekRnnChar {
    std::u16string text;
    vek_rect rect{};
    double p = 0;
    int point_size = -1, stretching = 100;
    bool italic = false, dropcap = false, bold = false;
};
struct VekRnnWord {
    std::vector<VekRnnChar> chars;
    vek_rect rect{};
    bool inDictionary = false;
};

// What the recurrent reading of a zone takes from the run's environment: its recurrent engine,
// the font catalogue its blobs name their font in, the grey page (one byte a pixel, rows of
// `width`, the working page's pixels; null without one) with its resolution, and the recurrent
// debug setting with the debug folder.
struct VekRecurrentPage {
    roviv_engine* engine = nullptr;
    const common::AllFontMetrics* fontMetrics = nullptr;
    const uint8_t* grey = nullptr;
    int height = 0, width = 0, resolution = 0;
    bool debug = false;
    const char* debugDirectory = nullptr;
};

// The Asian sub-engine's second interface as segmentation reads it (the wrappers of the loaded
// library). Every entry empty: no Asian library is loaded.
struct VekAsianReader {
    void* (*create_result)(void* library) = nullptr;
    void (*delete_result)(void* library, void* result) = nullptr;
    void (*set_text_direction)(void* library, void* engine, int direction) = nullptr;
    // (library, engine, result, bitmap, width, height, bytes per row, x dpi, y dpi, x0, x1, y0, y1,
    // sub-engine environment) -> 0 read, negative error, positive stopped.
    int (*read)(void* library, void* engine, void* result, const uint8_t* bitmap, int width, int height,
                int bytesPerRow, int xdpi, int ydpi, int x0, int x1, int y0, int y1, stt_infos* clone) = nullptr;
    const char* (*last_error)(void* library, void* engine) = nullptr;
    int (*first_page)(void* library, void* result) = nullptr;
    int (*first_zone)(void* library, void* result, int page) = nullptr;
    int (*first_line)(void* library, void* result, int zone) = nullptr;
    int (*next_line)(void* library, void* result, int line) = nullptr;
    int (*first_word)(void* library, void* result, int line) = nullptr;
    int (*next_word)(void* library, void* result, int word) = nullptr;
    int (*first_blob)(void* library, void* result, int word) = nullptr;
    int (*next_blob)(void* library, void* result, int blob) = nullptr;
    int (*next_alternate)(void* library, void* result, int blob) = nullptr;
    void (*blob_box)(void* library, void* result, int blob, int* x0, int* x1, int* y0, int* y1) = nullptr;
    double (*blob_probability)(void* library, void* result, int blob) = nullptr;
    int (*blob_value)(void* library, void* result, int blob, wchar_t* text, int room) = nullptr;
    int (*blob_underline)(void* library, void* result, int blob) = nullptr;
    int (*blob_italic)(void* library, void* result, int blob) = nullptr;
    int (*blob_dropcap)(void* library, void* result, int blob) = nullptr;
    int (*zone_direction)(void* library, void* result, int zone) = nullptr;
};

struct VekStages {
    // --- Binarization and grey-level processing ---
    int (*vek_bi_color2grey)(uint8_t level, vek_row_reader_t reader, void* readerContext, const stt_imagec* image,
                             int kind, int width, int resolution, int x0, int x1, int y0, int y1, uint8_t** grey,
                             int threads, int undithering) = nullptr;
    void (*bi_blackmax)(const uint8_t* grey, int height, int width, uint8_t* first, uint8_t* second) = nullptr;
    int (*bi_grey_do_global)(uint8_t threshold, const uint8_t* grey, int height, int width, uint8_t* bitmap) = nullptr;
    // Gradient binarization; the parameters are built from the contrast and brightness pairs.
    int (*bi_grey_with_canny)(const CannyParams& params, const uint8_t* grey, int height, int width, uint8_t* bitmap,
                              int threads, const std::string& debugFolder) = nullptr;
    // Builds the gradient parameters (fill mean, contrast, derived contrast, brightness, derived
    // brightness, smoothing flag, normalization option) and runs bi_grey_with_canny with them.
    int (*vek_bi_canny)(uint8_t contrast, uint8_t derivedContrast, uint8_t brightness, uint8_t derivedBrightness,
                        uint8_t smoothingFlag, uint8_t normalization, const uint8_t* grey, int height, int width,
                        uint8_t* bitmap, int threads, const std::string& debugFolder) = nullptr;
    int (*bi_dropout)(int (*dropout)(void*, unsigned char*), void* dropoutContext, vek_row_reader_t reader,
                      void* readerContext, int width, int x0, int x1, int y0, int y1, uint8_t* bitmap) = nullptr;
    int (*vek_bicubic_grey_with_threads)(const uint8_t* source, int sourceHeight, int sourceWidth, int sourceBytesPerRow,
                                         uint8_t* destination, int height, int width, int bytesPerRow,
                                         int threads) = nullptr;

    // --- Page graphics ---
    int (*vek_gr_despeckle)(const uint8_t* bitmap, int height, int width, int bytesPerRow, uint8_t* destination) = nullptr;
    int (*vek_gr_prepro)(const VekError* error, stt_param* param, stt_image* page, stt_image* first,
                         stt_image* second) = nullptr;

    // --- Zoning and reading order ---
    int (*vek_zn_texts)(const VekError* error, stt_param* param, stt_image* second, stt_image* first,
                        const uint8_t* grey, int x0, int x1, int y0, int y1, ZoneList* zones, SideList* sides,
                        GShapeList* gshapes, CellList* cells, SquareList* squares, LineList* lines, BoxList* boxes,
                        int* internal, int* orientation, int* alphabet) = nullptr;
    int (*vek_zn_texts_order)(const VekError* error, int rightToLeft, int orientation1, int orientation2,
                              ZoneList* zones, SideList* sides, GShapeList* gshapes, const uint8_t* bitmap, int height,
                              int width, int bytesPerRow, int resolution) = nullptr;
    int (*vek_zn_zones_ext2in)(const VekError* error, ZoneList* zones, SideList* sides, int working, int input) = nullptr;
    int (*vek_zn_zone_sides_sort)(const VekError* error, int zone, ZoneList* zones, SideList* sides) = nullptr;
    int (*vek_zn_zones_rotate_270)(const VekError* error, ZoneList* zones, SideList* sides, int height, int width) = nullptr;
    int (*vek_zn_zones_rotate_180)(const VekError* error, ZoneList* zones, SideList* sides, int height, int width) = nullptr;
    int (*vek_zn_zones_rotate_090)(const VekError* error, ZoneList* zones, SideList* sides, int height, int width) = nullptr;
    int (*vek_zn_gshapes_rotate_270)(GShapeList* shapes, int height, int width) = nullptr;
    int (*vek_zn_gshapes_rotate_180)(GShapeList* shapes, int height, int width) = nullptr;
    int (*vek_zn_gshapes_rotate_090)(GShapeList* shapes, int height, int width) = nullptr;
    // Detaches every zone from its lines or cells (the results are being dropped).
    void (*vek_zn_zones_no_children)(ZoneList* zones) = nullptr;
    int (*vek_zn_zones_in2ext)(const VekError* error, ZoneList* zones, SideList* sides, CellList* cells,
                               SquareList* squares, LineList* lines, BoxList* boxes, int working, int input) = nullptr;
    // Zone bitmaps in the page bitmap's layout, allocated through the module's hooks.
    uint8_t* (*vek_zn_extract_1zone)(ZoneList* zones, int zone, SideList* sides, const uint8_t* bitmap, int height,
                                     int bytesPerRow, int* outHeight, int* outBytesPerRow) = nullptr;
    uint8_t* (*vek_zn_extract_graphic)(ZoneList* zones, SideList* sides, const uint8_t* bitmap, int height,
                                       int bytesPerRow, int* outHeight, int* outBytesPerRow) = nullptr;
    uint8_t* (*vek_zn_xtract_image_zonetype)(ZoneList* zones, SideList* sides, int type, const uint8_t* bitmap,
                                             int height, int bytesPerRow) = nullptr;

    // Zoning and segmentation services that the page-graphics checks use (page pixels).
    int (*vek_zn_hmean)(const VekError* error, stt_param* param, VekListT<stt_cbox>& boxes, int x0, int x1, int y0,
                        int y1, int* mean) = nullptr;
    int (*vek_zn_orient_arinit)(const VekError* error, stt_param* param, stt_al** a0, stt_al** a1, stt_al** a2,
                                stt_al** a3) = nullptr;
    void (*vek_zn_orient_arquit)(const VekError* error, stt_param* param, stt_al* a0, stt_al* a1, stt_al* a2,
                                 stt_al* a3) = nullptr;
    int (*vek_zn_orient_box_ocr)(const VekError* error, stt_param* param, stt_al* a0, stt_al* a1, stt_al* a2,
                                 stt_al* a3, const uint8_t* bitmap, int rows, int width, int bytesPerRow, int box,
                                 VekListT<stt_cbox>& boxes, int* t0, int* t1, int* t2, int* t3) = nullptr;
    int (*vek_sg_blobs_bitmap)(const VekError* error, int zero, int scale, const uint8_t* page, int bytesPerRow, int x0,
                               int x1, int y0, int y1, int box, VekListT<stt_cbox>& boxes,
                               boost::shared_ptr<stt_image>& out) = nullptr;
    // Connected components of one polarity inside a rectangle (page pixels), appended to `boxes`;
    // with a run list, each box's runs are chained from its first_run.
    int (*vek_zn_boxes_rect)(const VekError* error, stt_param* param, int polarity, int border, const uint8_t* bitmap,
                             int bytesPerRow, int x0, int x1, int y0, int y1, VekListT<stt_cbox>& boxes,
                             VekListT<stt_run>* runs) = nullptr;
    int (*vek_zn_boxes_merge)(VekListT<stt_cbox>& boxes, int gapX, int gapY) = nullptr;
    // Draws (clear 0) or erases (clear 1) the run chain that starts at `firstRun`.
    int (*vek_zn_box2bmp)(int clear, uint8_t* bitmap, int bytesPerRow, int firstRun,
                          const VekListT<stt_run>& runs) = nullptr;
    int (*vek_sg_free_box)(VekListT<stt_cbox>& boxes, int box) = nullptr;
    // Writes `value` into every component of the image that holds a black pixel of the seed
    // bitmap; 1 when one was written, 0 when none, -1 on failure.
    int (*sp_boxes_seed)(const VekError* error, int value, const uint8_t* seed, stt_image* image) = nullptr;
    // The recognizer's weight for a block's marks (flag 0) and the score of one drop-cap box.
    int (*vek_zn_orient_block_ocr)(const VekError* error, stt_param* param, int flag, int skew, const uint8_t* page,
                                   int height, int width, int bytesPerRow, stt_block* block,
                                   VekListT<stt_cbox>& boxes, int* weight) = nullptr;
    int (*vek_zn_orient_dropcap_ocr)(const VekError* error, stt_param* param, const uint8_t* page, int height,
                                     int width, int bytesPerRow, int box, VekListT<stt_cbox>& boxes,
                                     stt_score* out) = nullptr;
    int (*vek_zn_remove_box_from_line)(LineList& lines, VekListT<stt_cbox>& boxes, int line, int previous,
                                       int box) = nullptr;
    // The same search inside a zone outline.
    int (*vek_zn_boxes)(const VekError* error, stt_param* param, int colour, int dropBorder, const uint8_t* bitmap,
                        int bytesPerRow, const uint8_t* grey, int height, int width, stt_zone* zone, SideList& sides,
                        const uint8_t* mask, VekListT<stt_cbox>& boxes, VekListT<stt_run>* runs) = nullptr;

    // --- Segmentation services that zoning reads: the skew of a zone's boxes (1/512 units),
    // the photographs among them (kind 1), and vertically broken characters joined ---
    int (*vek_sg_skew)(stt_param* param, VekListT<stt_cbox>& boxes, int x0, int x1, int y0, int y1,
                       int* skew) = nullptr;
    int (*vek_sg_photo)(const VekError* error, stt_param* param, VekListT<stt_cbox>& boxes,
                        const stt_image* page) = nullptr;
    int (*vek_sg_brokenv)(const VekError* error, stt_param* param, VekListT<stt_cbox>& boxes) = nullptr;
    // Recognition of a box bitmap: its score, and its ten costs (the reading, then alphabets 1 to 9).
    int (*vek_sg_blobs_ocr_score)(const VekError* error, stt_param* param, stt_segocr* settings, stt_image* image,
                                  stt_score* score) = nullptr;
    int (*vek_sg_blobs_ocr_weight)(const VekError* error, stt_param* param, stt_segocr* settings, stt_image* image,
                                   int* weights) = nullptr;
    // A box read as a drop capital (plain and reverse video).
    int (*vek_sg_blobs_dropcap)(const VekError* error, stt_param* param, int flag, int box, const uint8_t* bitmap,
                                const uint8_t* grey, int bytesPerRow, VekListT<stt_cbox>& boxes, BlobList& blobs,
                                stt_score* score) = nullptr;
    int (*vek_sg_blobs_dropcap_i)(const VekError* error, stt_param* param, int flag, int box, const uint8_t* bitmap,
                                  const uint8_t* grey, int bytesPerRow, VekListT<stt_cbox>& boxes, BlobList& blobs,
                                  stt_score* score) = nullptr;
    // Whether the first box of a zone's line is a drop capital; marks it.
    int (*vek_sg_analyze_dropcap)(const VekError* error, stt_param* param, int skew, int noiseClass,
                                  const uint8_t* bitmap, const uint8_t* auxiliary, int bytesPerRow, stt_zone* zone,
                                  int line, LineList& lines, BoxList& boxes) = nullptr;
    // The best-accuracy setting of an environment (2: zones read by the recurrent engine).
    int (*vek_get_best_accuracy)(stt_infos* engine) = nullptr;
    // The page language of the run's engine (the recognition settings' environment).
    int (*vek_get_page_language)(stt_infos* engine, int* language) = nullptr;
    // The recurrent engine, font catalogue and grey page of an environment for its recurrent zone
    // reading; 0.
    int (*vek_get_recurrent_page)(stt_infos* engine, VekRecurrentPage* out) = nullptr;

    // --- Line reading: one box run segmented and classified into blobs (at scale k, window
    // relative), the blobs of a line put in order, the line's mean height ---
    int (*vek_sg_blobs_blk)(const VekError* error, stt_param* param, stt_segocr* settings, boost::mutex* libraryWriter,
                            boost::shared_mutex* libraryReader, int noiseClass, const uint8_t* bitmap,
                            const uint8_t* auxiliary, int bytesPerRow, blk* run, BoxList& boxes, BlobList& blobs,
                            int* firstBlob, int* scale, stt_score* score) = nullptr;
    int (*vek_sg_blobs_sort)(const VekError* error, line* l, BlobList& blobs) = nullptr;
    void (*vek_sg_line_hmean)(int skew, line* l, BlobList& blobs) = nullptr;

    // --- Segmentation, linking, separation ---
    int (*vek_sg_ocr)(const VekError* error, stt_infos* env, stt_param* param, stt_imcolor* grey, stt_image* second,
                      stt_image* first, const uint8_t* crop, ZoneList* zones, SideList* sides, CellList* cells,
                      SquareList* squares, LineList* lines, BoxList* boxes, WordList* words, BlobList* blobs,
                      BarcodeList* barcodes) = nullptr;
    int (*vek_sg_add_links)(const VekError* error, stt_param* param, ZoneList* zones, CellList* cells, LineList* lines,
                            WordList* words, BlobList* blobs, int flag) = nullptr;
    int (*vek_sg_separ)(const VekError* error, stt_al* shapes, WordList* words, BlobList* blobs, int flag) = nullptr;
    int (*vek_sg_divide)(const VekError* error, stt_al* shapes, const uint8_t* bitmap, int bytesPerRow,
                         WordList* words, BlobList* blobs) = nullptr;
    int (*vek_sg_cleanup)(const VekError* error, const uint8_t* bitmap, int bytesPerRow, BlobList* blobs,
                          CleanupList* cleanups) = nullptr;
    void (*vek_sg_log_objects)(stt_param* param, const VekError* error, const uint8_t* bitmap, int bytesPerRow,
                               ZoneList* zones, CellList* cells, LineList* lines, WordList* words,
                               BlobList* blobs) = nullptr;
    void (*vek_sg_bcode_free)(BarcodeList* barcodes) = nullptr;
    int (*vek_sg_asianocr)(const VekError* error, stt_param* param, stt_image* second, stt_image* first,
                           const uint8_t* crop, ZoneList* zones, SideList* sides, CellList* cells, SquareList* squares,
                           LineList* lines, WordList* words, BlobList* blobs, BarcodeList* barcodes) = nullptr;
    int (*vek_sg_arabicocr)(const VekError* error, stt_infos* env, stt_param* param, stt_imcolor* grey,
                            stt_image* second, stt_image* first, const uint8_t* crop, ZoneList* zones, SideList* sides,
                            CellList* cells, SquareList* squares, LineList* lines, WordList* words, BlobList* blobs,
                            BarcodeList* barcodes) = nullptr;

    // The fixed-pitch line reader: the page's grey image read as one field into one line of blobs.
    int (*vek_zuk_chars)(const VekError* error, stt_param* param, const uint8_t* grey, int height, int width,
                         int bytesPerRow, stt_zone* zone, CellList* cells, LineList* lines, BlobList* blobs) = nullptr;
    // One isolated character in the box of a bitmap (a second bitmap, the mask of the pixels
    // that count, may be given): the character's box, at most `maximum` alternatives, their
    // codes and weights (0 best .. 255). The first three arguments after the context are not read.
    int (*vek_sg_ocr_one_char)(const VekError* error, stt_segocr* context, const uint8_t* unusedImage, int unused1,
                               int unused2, const uint8_t* bitmap, const uint8_t* second, int bytesPerRow, int x0,
                               int x1, int y0, int y1, int* outX0, int* outX1, int* outY0, int* outY1, int maximum,
                               int* count, uint16_t* codes, uint8_t* weights) = nullptr;
    // Language detection on a zoned page.
    int (*vek_sg_autolang)(const VekError* error, stt_param* param, ZoneList* zones, SideList* sides, CellList* cells,
                           LineList* lines, BoxList* boxes, AutoLangResult& result, stt_image* second,
                           stt_image* first) = nullptr;
    int (*vek_sg_autolang_pageDecomposition)(const VekError* error, stt_param* param, ZoneList* zones,
                                             SideList* sides, CellList* cells, LineList* lines, BoxList* boxes,
                                             SquareList* squares, AutoLangResult& result, stt_image* second,
                                             stt_image* first) = nullptr;

    // --- Classifier services that segmentation reads ---
    // One line or segment read by the prototype classifier (rows, 32-bit words a row, left margin,
    // width, scale level -1 double, 0 as is, 1 half).
    int (*vek_al_segocr)(const VekError* error, vek_al_callback_t callback, void* context, stt_segocr* settings,
                         boost::mutex* libraryWriter, boost::shared_mutex* libraryReader, const uint8_t* grey,
                         uint8_t* bitmap, int rows, int words, int left, int width, int level,
                         stt_score* score) = nullptr;
    // The line recogniser that vek_al_segocr runs: the line or segment of the bitmap (rows of
    // `words` words in the line layout) read with the shape library, the template classifier, the
    // lexicon set and character set of the line context, the eleven words of the line options and
    // the grouping value of the line's kind; each character handed to the callback.
    int (*vek_al_line)(const VekError* error, vek_al_callback_t callback, void* context,
                       const PrototypeLibrary* library, stt_nn* classifier, void* lexicons, const uint8_t* charset,
                       const uint16_t* options, int grouping, int zero1, int zero2, const uint8_t* grey,
                       uint8_t* bitmap, int rows, int words, int left, int width, int level,
                       stt_score* score) = nullptr;
    // One isolated character: at most `maximum` alternatives (first code unit and weight each).
    int (*aloneocr)(const VekError* error, stt_segocr* settings, const uint8_t* grey, uint8_t* bitmap, int rows,
                    int width, int halved, int* out1, int* out2, int* out3, int* out4, int maximum, int* count,
                    uint16_t* codes, uint8_t* weights) = nullptr;
    // A prototype's alternatives: their number; alternative n's text and weight.
    int (*alproaltn)(const VekError* error, stt_al* shapes, int key, int* count) = nullptr;
    int (*alproalt)(const VekError* error, stt_al* shapes, int key, int n, uint16_t* text, uint8_t* weight) = nullptr;
    // The index of a prototype's alternative confirmed as a digit, and of its confirmed
    // alternative (-1 none): 0, or -1 when the key cannot be read.
    int (*alproalt_get_confirmed_digit)(const VekError* error, stt_al* shapes, int key, int* index) = nullptr;
    int (*alproalt_get_confirmed)(const VekError* error, stt_al* shapes, int key, int* index) = nullptr;
    // The italic weight of a prototype's alternative n (above 0 leans to italic).
    int (*alproalt_get_witalic)(const VekError* error, stt_al* shapes, int key, int n, int* weight) = nullptr;
    // A prototype's bitmap (rows of 32-bit words, most significant bit first) and its size; null
    // when the key is not in the library.
    const uint32_t* (*alprobmp)(stt_al* shapes, int key, uint16_t* height, uint16_t* width, int* status) = nullptr;
    // The decision's self-learning: a prototype's reading confirmed (as a digit), its occurrences
    // and the counters of its readings (chosen, in a lexicon word, in an alphabetic lexicon word,
    // in a number), and the walk over every prototype key (-1 after the last).
    int (*alproalt_set_confirmed)(const VekError* error, stt_al* shapes, int key, int index) = nullptr;
    int (*alproalt_set_confirmed_digit)(const VekError* error, stt_al* shapes, int key, int index) = nullptr;
    // A reading the user taught added to a prototype and confirmed (its index in n).
    int (*alproalt_set_confirmed_user)(const VekError* error, stt_al* shapes, int key, const uint16_t* text,
                                       int* n) = nullptr;
    int (*alproalt_get_occurences)(const VekError* error, stt_al* shapes, int key, int* count) = nullptr;
    int (*alproalt_set_occurences)(const VekError* error, stt_al* shapes, int key, int count) = nullptr;
    int (*alproalt_get_cnt_match)(const VekError* error, stt_al* shapes, int key, int n, int* count) = nullptr;
    int (*alproalt_set_cnt_match)(const VekError* error, stt_al* shapes, int key, int n, int count) = nullptr;
    int (*alproalt_get_cnt_match_lexicon)(const VekError* error, stt_al* shapes, int key, int n, int* count) = nullptr;
    int (*alproalt_set_cnt_match_lexicon)(const VekError* error, stt_al* shapes, int key, int n, int count) = nullptr;
    int (*alproalt_get_cnt_match_lexicon_alpha)(const VekError* error, stt_al* shapes, int key, int n,
                                                int* count) = nullptr;
    int (*alproalt_set_cnt_match_lexicon_alpha)(const VekError* error, stt_al* shapes, int key, int n,
                                                int count) = nullptr;
    int (*alproalt_get_cnt_match_digit)(const VekError* error, stt_al* shapes, int key, int n, int* count) = nullptr;
    int (*alproalt_set_cnt_match_digit)(const VekError* error, stt_al* shapes, int key, int n, int count) = nullptr;
    int (*vek_al_key_pro_first)(const VekError* error, stt_al* shapes, int* key) = nullptr;
    int (*vek_al_key_pro_next)(const VekError* error, stt_al* shapes, int* key) = nullptr;
    // 1 when the code belongs to the alphabet (1 Latin, 2 Greek, 3 Cyrillic, 4 Hebrew).
    int (*nn_alphabet_include)(int alphabet, int code) = nullptr;
    // A prototype's weight; its weight for alphabet k (1..9).
    int (*alprowgt)(const VekError* error, stt_al* shapes, int key, int* weight) = nullptr;
    int (*vek_al_pro_weight_alphabet)(const VekError* error, stt_al* shapes, int alphabet, int key,
                                      int* weight) = nullptr;
    int (*alpglbadd)(const VekError* error, stt_al* shapes) = nullptr; // the first page block
    // The splitting stored for a prototype; the division of a blob's bitmap; the cut widths of a
    // blob beside its neighbours (see vek_sg_separ, vek_sg_divide, vek_sg_cleanup).
    int (*vek_al_separ)(const VekError* error, stt_al* shapes, const uint16_t* text, int shape, int alt, int* shapes_out,
                        int* alts, int* dx0, int* dx1, int* dy0, int* dy1) = nullptr;
    int (*vek_al_divide)(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int words, int left, int width,
                         int height, const uint16_t* text, int shape, int alt, int* count, int* ends, int* shapes_out,
                         int* alts, int* dx0, int* dx1, int* dy0, int* dy1) = nullptr;
    int (*vek_al_divide_cut)(const VekError* error, const uint8_t* page, int bytesPerRow, const uint32_t* bitmap,
                             int words, int x0, int x1, int y0, int y1, int bx0, int bx1, int by0, int by1,
                             int* left, int* right) = nullptr;
    // The template classifier's character tables: capital and small letters, CJK codes, the base
    // glyph of an accented letter (0 none), and the topology test of two one-character strings.
    int (*vek_nn_is_capital)(const uint16_t* text) = nullptr;
    // Segmentation's gap correction between two characters of given vertical extents.
    int (*vek_sg_dec_corr_dx)(uint16_t previous, uint16_t next, int previousTop, int previousBottom, int nextTop,
                              int nextBottom) = nullptr;
    int (*vek_nn_is_small)(const uint16_t* text) = nullptr;
    int (*vek_nn_is_cjk)(const uint16_t* text) = nullptr;
    uint16_t (*nnchroot)(uint16_t code) = nullptr;
    int (*vek_nn_topolo)(stt_nn* classifier, uint16_t* first, uint16_t* second, int height, int top, int bottom,
                         int* score) = nullptr;
    // Page formatting's bidirectional classes: reordering of n classes (display order and levels
    // out), whether a text holds a right-to-left character, the dominant class of a text.
    int (*vek_fo_bidi)(const VekError* error, int processing, int base, int n, const int* classes, int* order,
                       int* levels) = nullptr;
    int (*vek_fo_bidi_rtl)(const uint16_t* text) = nullptr;
    int (*vek_fo_bidi_type)(const uint16_t* text) = nullptr;
    // Sub-engine readers.
    VekRecurrentReader recurrent;
    VekAsianReader asian;

    // --- Classifiers ---
    stt_al* (*alarinit)(const VekError* error) = nullptr; // the language-detection shape library
    void (*alarquit)(const VekError* error, stt_al* shapes) = nullptr;
    int (*alshload)(const VekError* error, void* (*open)(const char*), int (*close)(void*),
                    int (*read)(void*, void*, int), stt_al* shapes, void* stream) = nullptr;
    int (*alshsave)(const VekError* error, void* (*open)(const char*), int (*close)(void*),
                    int (*write)(void*, const void*, int), int (*rewind)(void*), stt_al* shapes, void* stream) = nullptr;
    int (*alshnew)(const VekError* error, stt_al* shapes) = nullptr;
    stt_al* (*alshinit)(const VekError* error) = nullptr;
    void (*alshquit)(const VekError* error, stt_al* shapes) = nullptr;
    // Looks a bitmap up in the shape library (shape = its number, or -1), and adds one with its
    // solutions. 0, or negative.
    int (*alprseek_s)(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width, int zero,
                      int* shape) = nullptr;
    int (*alpradap_s)(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width, int zero,
                      int count, const uint16_t* codes, const uint8_t* scores, int* shape) = nullptr;
    // The same with the readings in a solution record (shape: its key or -1); the two phases of
    // an adaptation (the write phase from the key the read phase found, taking the exclusive side
    // of the lock for what readers could see); a wide blob split into prototypes of block 0 (count
    // 0, or the pieces from the right end: key, rows trimmed above and below, width) and the
    // readings of a piece. PrototypeLibrary takes the page's locks around them.
    int (*alprseek)(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width, int reduction,
                    stt_alblob* solution, int* shape) = nullptr;
    int (*alpradap_read)(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width,
                         int reduction, stt_alblob* solution, int* shape) = nullptr;
    int (*alpradap_write)(const VekError* error, boost::shared_mutex* lock, int exchange, stt_al* shapes,
                          const uint32_t* bitmap, int rows, int width, int reduction, stt_alblob* solution,
                          int* shape) = nullptr;
    int (*alprsegm)(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width,
                    uint8_t* count, int* shapes_out, int* tops, int* bottoms, int* widths) = nullptr;
    int (*alprsegm_get_solution)(const VekError* error, stt_al* shapes, int shape, stt_alblob* solution) = nullptr;
    int (*alpginit)(const VekError* error, stt_segocr* context) = nullptr;
    void (*alpgquit)(const VekError* error, stt_segocr* context) = nullptr;
    void (*vek_al_log_prototypes)(const VekError* error, stt_al* shapes) = nullptr;
    int (*vek_al_nbr_key_pro)(const VekError* error, stt_al* shapes) = nullptr; // prototypes in all blocks
    // Restricts the classifier to the charset array's allowed plane and derives the array's second
    // plane from it (2 x 10144 bytes).
    int (*nn_chset)(const VekError* error, stt_nn* classifier, uint8_t* charset) = nullptr;
    // The shape classifier's reject rule on one shape entry: the test, and the rejection.
    int (*alproreject_condition)(const VekError* error, stt_al* shapes, int rejectA, int rejectB, int entry) = nullptr;
    void (*alproreject_do)(const VekError* error, stt_al* shapes, int entry) = nullptr;
    // The alternative of a shape entry whose text is the given one (-1 none); negative on failure.
    int (*alproalt_get_match_index)(const VekError* error, stt_al* shapes, int entry, const uint16_t* text,
                                    int* index) = nullptr;
    int (*vek_dtw_lines)(const VekError* error, int level, int (*best)(void*, int), void* bestContext,
                         stt_param* param, const uint8_t* bitmap, int bytesPerRow, ZoneList* zones, CellList* cells,
                         LineList* lines, WordList* words, BlobList* blobs) = nullptr;

    // --- Linguistic decision ---
    int (*vek_dec_text)(const VekError* error, stt_param* param, int control, void* verifyContext,
                        int (*verify)(void*, stt_decdisplay*, int, void*), ZoneList* zones,
                        CellList* cells, LineList* lines, WordList* words, BlobList* blobs) = nullptr;
    void* (*vek_lex_set_env)(const VekError* error, void* lexicon) = nullptr;
    int (*vek_lex_add_env)(const VekError* error, void* lexiconSet, void* lexicon) = nullptr;
    void* (*vek_lex_clone_env)(const VekError* error, void* lexiconSet) = nullptr;
    void (*vek_lex_free_env)(void* lexiconSet) = nullptr;
    int (*vek_lex_master_language)(void* lexiconSet) = nullptr;
    // The languages of the set's lexicons; -1 when there are more than `capacity`.
    int (*vek_lex_get_all_languages)(void* lexiconSet, int* languages, int capacity) = nullptr;
    VekLearning learning;

    // --- Formatting and XML output ---
    int (*vek_fo_style)(const VekError* error, const VekFormatInput& page, VekFormatPools* pools) = nullptr;
    int (*do_section_detection)(stt_infos* env) = nullptr;
    int (*vek_fo_zones_distance)(const VekError* error, SectionPool* sections, ColumnPool* columns, ZoneList* zones,
                                 SideList* sides, CellList* cells, LineList* lines) = nullptr;
    int (*xml_output_format)(stt_infos* env, const char* path) = nullptr;
    int (*xml_output_alts)(stt_infos* env, const char* path) = nullptr;
    // 1 for an e-mail address, 2 for a URL, 0 for neither (the formatter's hyperlink flags).
    int (*vek_is_email_url)(const uint16_t* text) = nullptr;

    // --- Lexicons ---
    void* (*lex_load)(const char* path, int flag) = nullptr;
    void* (*lex_buildAndLoad)(const char* path, int flag, const char* rules, const char* leaves) = nullptr;
    int (*lex_close)(void* lexicon) = nullptr;
    const char* (*lex_getLastError)() = nullptr;
    const char* (*vek_lex_lang)(int language) = nullptr; // file name of a language's lexicon, e.g. "eng.zlex"

    // --- Asian library bridge ---
    int (*vek_asian_language)(void* library, void* engine) = nullptr;

    // --- Recurrent-network re-reading (throws common::KitError on failure, common::ProgressMonitorStop on a stop) ---
    void (*vek_roviv_lines)(const VekError* error, roviv_engine* engine, stt_param* param, stt_image* second,
                            stt_imcolor* grey, ZoneList* zones, CellList* cells, LineList* lines, WordList* words,
                            BlobList* blobs, int workDepth, common::ProgressMonitor* monitor, int threads) = nullptr;
    // The zone road: the lines re-read up to the work depth, then the text zones read whole by the
    // line model (`sides`: their outlines), each model line in the place of a classic line the
    // re-reading kept where it is more probable.
    void (*vek_roviv_zones)(const VekError* error, roviv_engine* engine, stt_param* param, stt_image* second,
                            stt_imcolor* grey, ZoneList* zones, SideList* sides, CellList* cells, LineList* lines,
                            WordList* words, BlobList* blobs, int workDepth, common::ProgressMonitor* monitor,
                            int threads) = nullptr;
    // A picture of one text line read whole before the classic engine reads it: 1 and the
    // reading when it stands without the classic one, 0 when the classic reading is to judge it.
    int (*vek_roviv_line_picture_first)(const VekError* error, roviv_engine* engine, const void* lexicon,
                                        const uint8_t* grey, int width, int height, int resolution,
                                        std::u16string& text) = nullptr;
    // Whether a picture can be one text line the step above reads whole (one band of ink): 0 when
    // it cannot, so that the caller spares the engine it would read it with.
    int (*vek_roviv_may_be_line_picture)(const uint8_t* grey, int width, int height) = nullptr;
    // A picture of one text line read whole as the line road reads it, with no classic reading to
    // judge it: 1 and the reading (prepared and settled as the one above), 0 when the picture is
    // not one line. `confidence`: the reading's mean character probability.
    int (*vek_roviv_line_picture)(roviv_engine* engine, const uint8_t* grey, int width, int height, int resolution,
                                  std::u16string& text, double& confidence) = nullptr;
    // A recurrent line's words written into engine line `line` after its word `before` (-1: at
    // its start), one blob a character, with the reader's language byte and font mark (the
    // reader's point sizes and stretching taken with it): the first new word, or -1 (the lists as
    // they were). The new words and blobs are appended to `madeWords` and `madeBlobs`.
    int (*vek_rnn_words_into_line)(LineList& lines, WordList& words, BlobList& blobs,
                                   const std::vector<VekRnnWord>& reading, int line, int before, int language,
                                   int fontMark, std::vector<int>* madeWords, std::vector<int>* madeBlobs) = nullptr;
    roviv_engine* (*vek_rnnocr_clone)(roviv_engine* engine) = nullptr;
    void (*vek_rnnocr_close)(roviv_engine* engine) = nullptr;
    // Loading: 0 and the engine, or a status and possibly a half-made engine.
    int (*vek_rnnocr_load)(roviv_engine** engine, const std::string& description,
                           const std::vector<std::string>& folders) = nullptr;
    int (*roviv_clone_engine)(roviv_engine* engine, roviv_engine** clone) = nullptr;
    const char* (*roviv_get_last_error)(roviv_engine* engine) = nullptr;
    int (*roviv_get_nth_language)(roviv_engine* engine, int n) = nullptr;
    int (*roviv_has_latin_reprocessing)(roviv_engine* engine) = nullptr;
    int (*roviv_get_default_character_set)(roviv_engine* engine, wchar_t* buffer, int size) = nullptr;
    int (*roviv_set_font_metrics)(roviv_engine* engine, std::shared_ptr<common::AllFontMetrics> metrics) = nullptr;
    void (*roviv_set_debug_log_directory)(roviv_engine* engine, const char* folder) = nullptr;
    void (*roviv_set_debug_mode)(roviv_engine* engine, int on) = nullptr;
    int (*vek_rnnocr_set_character_set)(roviv_engine* engine, const char16_t* list) = nullptr;
    int (*vek_rnnocr_set_languages)(roviv_engine* engine, const int* languages, int count) = nullptr;
    int (*vek_rnnocr_set_vek_engine_for_reprocessing)(roviv_engine* engine, stt_infos* latin) = nullptr;

    // --- Script-and-orientation step (throws common::KitError on failure, common::ProgressMonitorStop on a stop) ---
    // The engine of a model document (a whole path), its network files searched in `folders`.
    std::shared_ptr<void> (*alphabet_orientation_init)(const std::string& model,
                                                       const std::vector<std::string>& folders) = nullptr;
    // The candidates the engine (as init made it) finds on a binary page, best first, in at most
    // `count` records, the rest all zeros.
    void (*recognize_alphabet_and_orientation)(void* engine, const VekBinaryPage& page, int threads,
                                               common::ProgressMonitor& monitor,
                                               ALPHABET_ORIENATATION_RESULT* records, int count) = nullptr;
};

// The module's table. Drivers read it; stages and tests write it. Until the engine installs its
// stages it holds only the entries below.
VekStages& vek_stages();
// Replaces the whole table (tests: fakes; a host of the static library: its stages).
void vek_stages_install(const VekStages& stages);
// Detaches zones from their children without zoning's bookkeeping: the table's entry while no
// zoning stage is installed.
void vek_zones_minimal_no_children(ZoneList* zones);
