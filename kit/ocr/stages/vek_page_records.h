// One page's layout and recognition result: plain records in index-linked lists. Records
// name one another by index (-1 for none), never by address. Coordinates are 16-bit, origin
// top left, y down; every stage writes working pixels, and only a zone's external rectangle
// and its sides' external coordinates are in the caller's input pixels.
#pragma once

#include "vek_list.h"

#include <cstdint>
#include <string>
#include <memory>

struct vek_rect {
    int16_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool valid() const { return x0 < x1 && y0 < y1; }
};

struct vek_point {
    int16_t x = 0, y = 0;
};

enum vek_zone_type : int16_t { ZONE_TEXT = 0, ZONE_GRAPHIC = 1, ZONE_TABLE = 2, ZONE_BARCODE = 3 };

struct stt_zone {
    vek_rect ext;                 // input pixels
    vek_rect rect;                // working pixels
    vek_point corners[4]{};       // top-left, top-right, bottom-left, bottom-right
    int16_t new_delta[4]{};       // formatter's correction, edge by edge
    int16_t text_distance[4]{};
    int16_t order = 0;            // negative: a cleared slot
    int16_t type = 0;
    int16_t type_ocr = 0;
    int16_t reserved = 0;
    int16_t skew = 0;
    int16_t work16 = 0;
    uint8_t work8 = 0;
    uint8_t text_direction = 0;
    uint8_t work_flags[2]{};
    int32_t first_child_read = -1;
    int32_t first_fparag = -1;
    int32_t first_side = -1;
    int32_t last_side = -1;
    int32_t work_links[2]{-1, -1};
    int32_t side_cursor = -1;
    int32_t nb_sides = 0;
    int32_t first_child = -1;
    int32_t nb_lines = 0;
    int32_t work_link = -1;
    int32_t next_in_section = -1;
    int32_t next_in_column = -1;
    int32_t first_square = -1;
    int32_t rect_overlap = 0;
    uint8_t source = 0;      // the step that made it: 0 zoning or user, 1 tables, 2 graphics, 3 shapes
    uint8_t attr = 0;        // carried over from the block it was made from
    int16_t inverted = 0;    // 1 when printed white on black
    int16_t orientation = 0; // orientation code of its text
    // The outline's sides in (row, smaller x, index) order, chained by stt_side::next_sorted.
    int32_t first_side_sorted = -1;
    int32_t last_side_sorted = -1;
    int16_t noise = 0; // 3 when the zone is speckled
    // Segmentation: set when the zone's classifier reads hand-print; the values page formatting
    // keeps per zone (the first its indentation), cleared before the zone is segmented.
    uint8_t handprint = 0;
    int16_t format_values[4]{};
};

struct stt_side {
    int16_t ext_x0 = 0, ext_x1 = 0, ext_y = 0;
    int16_t x0 = 0, x1 = 0, y = 0;
    int32_t zone = -1;
    int32_t next_in_zone = -1;
    int32_t work = 0;
    int32_t next_sorted = -1;
};

struct cell {
    vek_rect rect;
    vek_point corners[4]{};
    int32_t style = -1;
    uint8_t border_data[16]{};
    int32_t first_line = -1;
    int32_t zone = -1;
    int32_t right_in_zone = -1;
    int32_t next_in_zone = -1;
    int32_t last_line = -1;
    int32_t nb_lines = 0;
    int32_t col_first = 0, col_last = 0; // the cell spans columns col_first .. col_last
    int32_t row_first = 0, row_last = 0; // and rows row_first .. row_last
    uint8_t border = 0;                  // 1 left, 2 right, 4 top, 8 bottom
    int32_t work[4]{};
    // The sums of its lines' box counts, its border widths and colours (left, right, top, bottom;
    // 0 dark, 1 light), its text and ground colours, and whether it ends its table row.
    int32_t stats[4]{};
    uint8_t border_width[4]{};
    int16_t border_colour[4]{};
    int32_t foreground = 0;
    int32_t background = 1;
    int32_t row_end = 0;
};

struct square {
    vek_rect rect;
    int32_t col = 0;
    int32_t work1 = 0;
    int32_t row = 0;
    int32_t work2 = 0;
    int32_t cell = -1;
    int32_t next_in_zone = -1;
    int32_t zone = -1;
};

struct line {
    vek_rect rect;
    int16_t origin_y = 0;
    int16_t work16 = 0;
    int16_t height = 0;
    int16_t work[6]{};
    uint8_t dubious = 0;
    uint8_t endpar = 0;
    uint8_t fendpar = 0;
    int32_t parag = -1;
    int32_t work32 = 0;
    int32_t next_in_parag = -1;
    int32_t work_links[2]{-1, -1};
    int32_t parent = -1;
    int32_t first_box = -1;  // leftmost word once words exist
    int32_t last_box = -1;   // rightmost word once words exist
    int32_t first_word = -1;
    int32_t prev_in_parent = -1;
    int32_t next_in_parent = -1;
    int32_t nb_items = 0;
    // Set by zoning for the line reading: mean box height, character pitch, fixed pitch (1),
    // and the done mark of a partial reading.
    int16_t mean_box_height = 0;
    int16_t pitch = 0;
    uint8_t fixed_pitch = 0;
    uint8_t done = 0;
    // Zoning's measures of a text line: its central band (rows band_top .. band_bottom - 1 and
    // the band's centre row), its tallest box, the spread of its characters around the pitch
    // grid (x 1024; the largest int32 when not measured), the polarity of its text (1 light on
    // dark), whether a table cell holds it, and the sums of its boxes' run, split, black-pixel
    // and edge counts.
    int16_t band_top = 0;
    int16_t band_bottom = 0;
    int16_t band_centre = 0;
    int16_t max_box_height = 0;
    int32_t pitch_spread = 0x7FFFFFFF;
    uint8_t inverted = 0;
    uint8_t in_cell = 0;
    int32_t stats[4]{};
    // Segmentation: the expected distance to the next line, the word-break threshold, the tallest
    // blob, and the work mark of line concatenation (0 outside it).
    int16_t interval = 0;
    int16_t break_value = 0;
    int16_t max_height = 0;
    int32_t concat_mark = 0;
    // Formatting: the line's horizontal room in its formatted zone, and the baseline distance to
    // the previous line of the zone.
    int16_t frame_left = 0, frame_right = 0;
    int16_t gap = 0;
    // Decision: the x-height (when the line's small letters tell it reliably), else the capital
    // height, the digit height when neither is known, the baseline row and the skew (1/512) its
    // second iteration measured, and the word-break value refined by the gaps it sees.
    int16_t xheight = 0, capheight = 0, digit_height = 0, baseline = 0, skew = 0, refined_break = 0;

    int32_t& leftmost_word() { return first_box; }
    int32_t& rightmost_word() { return last_box; }
    int32_t leftmost_word() const { return first_box; }
    int32_t rightmost_word() const { return last_box; }
};

struct word {
    vek_rect rect;
    int16_t work1[4]{};
    int16_t lexicon = 0;
    int16_t work2[2]{};
    int16_t hyperlink = 0;
    int16_t work3[2]{};
    int32_t first_partab = -1;
    int32_t nb_partabs = 0;
    int32_t work32 = 0;
    int32_t line = -1;
    int32_t leftmost_blob = -1;
    int32_t rightmost_blob = -1;
    int32_t first_blob = -1;
    int32_t right_in_line = -1;
    int32_t left_in_line = -1;
    int32_t next_in_line = -1;
    int32_t nb_blobs = 0;
    // The word matcher's x-height line and base line rows, measured on the word's pixels.
    int16_t iwf_yt = 0, iwf_yc = 0;
    // Decision: 512, or for a word hyphenated at its line's end the italic score it hands the
    // next line's first word, which is then decided together with it.
    int16_t hyphen_mark = 512;

    // The decision's lexicon weight of the chosen reading (its longest run of letters and digits).
    int16_t& lexicon_weight() { return work2[0]; }
    int16_t lexicon_weight() const { return work2[0]; }
};

// Style bits of a blob.
constexpr uint16_t BLOB_DROPCAP = 1 << 0;
constexpr uint16_t BLOB_UNDERLINED = 1 << 1;
constexpr uint16_t BLOB_INVERTED = 1 << 2;
constexpr uint16_t BLOB_BOLD = 1 << 3;
constexpr uint16_t BLOB_ITALIC = 1 << 4;
constexpr uint16_t BLOB_FIX = 1 << 5;
constexpr uint16_t BLOB_SUPERSCRIPT = 1 << 6;
constexpr uint16_t BLOB_SUBSCRIPT = 1 << 7;
constexpr uint16_t BLOB_UNDERLINE_FIRST = 1 << 8;
constexpr uint16_t BLOB_UNDERLINE_LAST = 1 << 9;

constexpr int BLOB_ALTERNATIVE_UNITS = 32;
constexpr int BLOB_MAX_ALTERNATIVES = 16;

struct sblob {
    vek_rect rect;
    int16_t origin_y = 0;
    int16_t work16[3]{};
    int32_t shape = -1;
    int32_t work32 = 0;
    uint16_t style = 0;
    uint8_t pentab = 0;
    uint8_t work8[3]{};
    int32_t word = -1;
    int32_t work_link = -1;
    int32_t first_cleanup = -1;
    int32_t right_in_word = -1;
    int32_t left_in_word = -1;
    int32_t next_in_word = -1;
    uint16_t alternatives[BLOB_ALTERNATIVE_UNITS]{}; // zero-terminated texts, best first
    uint8_t nb_alternatives = 0;
    uint8_t reserved = 0;
    uint16_t weight_ocr[BLOB_MAX_ALTERNATIVES]{};
    uint16_t weight_lic[BLOB_MAX_ALTERNATIVES]{};
    uint16_t weight_typ[BLOB_MAX_ALTERNATIVES]{};
    int16_t work_decision[4]{};
    int16_t font = 0;
    int16_t work_font = 100;
    int32_t fcolor = -1;
    int32_t bcolor = -1;
    int16_t lexicon = 0;
    uint8_t first_in_line = 0;
    uint8_t language = 0;
    uint8_t dir = 0;
    uint8_t work_tail[3]{};
    // The line reading's chain of a line's blobs and each blob's distances to what precedes it.
    int16_t spacing[3]{};
    int32_t line = -1;
    int32_t next_in_line = -1;
    // Segmentation: the solution status, the word mark (1 starts a word, 0 continues it, other
    // values keep the blob out of words), the separated flag of a part made by separation or
    // division, the first of the parts a blob was split into, the point size (-1 none), the
    // stretching factor, and the classifier's stroke-thickness bytes.
    int16_t status = 0;
    uint8_t word_mark = 0;
    uint8_t separated = 0;
    int32_t first_part = -1;
    int16_t point_size = -1;
    int16_t stretching = 0;
    uint8_t stroke[2]{};
    // How the blob came to be: 5 for a blob the word matcher rebuilt; 2 and 3 keep its word from
    // being read again by the matcher.
    int16_t kind = 0;

    int32_t& alt() { return work32; } // the alternative number the reject rule chose (-1 none)
    int32_t alt() const { return work32; }
    // 1 when the decision's self-learning confirmed the blob's prototype.
    int16_t& confirmed() { return work_decision[0]; }
    int16_t confirmed() const { return work_decision[0]; }
};

struct blobcleanup {
    vek_rect rect;
    int32_t next_in_blob = -1;
};

struct stt_box {
    vek_rect rect;
    int16_t work16[4]{};
    uint8_t underline = 0;
    uint8_t dropcap = 0;
    uint8_t inverted = 0;
    int32_t work_links[3]{-1, -1, -1};
    int32_t line = -1;
    int32_t next_in_line = -1;
    int32_t work = 0;
    uint8_t kind = 0; // 4 underlined, 6 underscore, 7 last underlined under one rule
    // The bottom row including an underline, and the component's run, split, black-pixel and
    // edge counts. work_links hold the next mark on the same carrier, the carrier of a mark, and
    // the first run.
    int16_t underline_bottom = 0;
    int32_t stats[4]{};
};

struct stt_gshape {
    vek_rect rect;
    int16_t work[4]{};
    vek_point corners[4]{};
    int16_t type = 0;
    vek_point center;
    int16_t dim[2]{};
    int16_t skew[2]{};
    int16_t color = 0;
};

struct barcode {
    vek_rect rect;
    int32_t work = 0;
    int16_t kind = -1;
    int32_t font = -1;
    std::shared_ptr<const std::u16string> text; // decoded value; empty when nothing decoded
};

using ZoneList = VekListT<stt_zone>;
using SideList = VekListT<stt_side>;
using CellList = VekListT<cell>;
using SquareList = VekListT<square>;
using LineList = VekListT<line>;
using WordList = VekListT<word>;
using BlobList = VekListT<sblob>;
using BoxList = VekListT<stt_box>;
using CleanupList = VekListT<blobcleanup>;
using GShapeList = VekListT<stt_gshape>;
using BarcodeList = VekListT<barcode>;

// Working to input pixels: low edges round down, high edges up, so a rectangle never shrinks.
inline int16_t vek_to_input_low(int v, int input, int working) { return int16_t(working ? int64_t(v) * input / working : v); }
inline int16_t vek_to_input_high(int v, int input, int working)
{
    return int16_t(working ? (int64_t(v) * input + working - 1) / working : v);
}
inline int16_t vek_to_working(int v, int working, int input) { return int16_t(input ? int64_t(v) * working / input : v); }
