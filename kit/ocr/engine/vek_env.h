// The engine environment: one page image with its settings, the per-environment copies of
// the loaded resources, the result lists of the last run and the error context. One thread
// uses an environment at a time; parallel work uses clones, which share only reference-
// counted objects.
#pragma once

#include "vek_limits.h"
#include "vek_logger.h"
#include "vek_page_records.h"
#include "vek_run_records.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace common {
class AllFontMetrics;
}

struct stt_nn;
struct stt_al;
struct roviv_engine;
struct VekFormatPools;

constexpr int VEK_CHARSET_SIZE = 10144;
// The charset array: the allowed plane, then the permitted plane the template classifier derives.
constexpr int VEK_CHARSET_ARRAY = 2 * VEK_CHARSET_SIZE;
constexpr int VEK_DEBUG_DIRECTORY = 260;


// The script setting (vek_set_script): which recognition path a run takes.
constexpr int VEK_SCRIPT_CLASSIC = 0; // the classic path
constexpr int VEK_SCRIPT_ASIAN = 1; // the Asian path, with the Asian library's engine
constexpr int VEK_SCRIPT_CLASSIC_RIGHT_TO_LEFT = 2; // the classic path; segmentation reads right to left
constexpr int VEK_SCRIPT_ARABIC = 3; // the Arabic path, with the recurrent-network engine
constexpr int VEK_SCRIPT_ASIAN_RNN = 4; // the Asian path, with the recurrent-network engine

// Status results of the engine's functions (the exported ones say the same in quneocr.h).
constexpr int VEK_OK = 0;
constexpr int VEK_STOPPED = 1; // stopped by the status callback
constexpr int VEK_FAILURE = -1; // internal failure, reported through the logger
constexpr int VEK_REFUSED = -3; // missing or refused argument
constexpr int VEK_BUFFER_TOO_SMALL = -4; // the caller's buffer is too small
constexpr int VEK_NO_FONT_METRICS = -10; // no font-metrics catalogue

using vek_dropout_t = int (*)(void*, unsigned char*);
using vek_best_accuracy_t = int (*)(void*, int);
// The interactive-learning display callback: host context, the shown word's record (codes 4 to
// 6), display code, the code's data.
struct stt_decdisplay;
using vek_verify_t = int (*)(void* context, stt_decdisplay* display, int code, void* data);

struct stt_infos {
    // Page input
    vek_row_reader_t row_reader = nullptr;
    void* row_reader_context = nullptr;
    stt_imagec imagec;
    vek_dropout_t dropout = nullptr;
    void* dropout_context = nullptr;
    int16_t input_kind = 0;
    uint8_t adjust_mode = 0, adjust_value = 128;
    uint8_t smoothing = 1, smooth_value = 248;
    uint8_t undithering = 0, web_banner = 0;
    uint8_t contrast = 40, contrast_derived = 32;
    uint8_t brightness = 128, brightness_derived = 96;
    int16_t pen = 0;
    uint8_t gradient_normalization = 0, gradient_smoothing = 0;
    int16_t bitmap_owned = 0;
    uint8_t* bitmap = nullptr;
    uint8_t* processed = nullptr;
    uint16_t height = 0, width = 0, bytes_per_row = 0;
    uint16_t resolution = 300, input_resolution = 300;
    uint8_t* grey = nullptr;
    const uint8_t* crop = nullptr;

    // Page analysis
    int16_t one_text_zone = 0, raw_segmentation = 0, box_hmax = 256, line_hmax = 324, graphics_filter = 2;
    int16_t small_text = 1, underscore = 0, isolated_pixels = 1, halftone = 1, interrupted_lines = 1;
    int16_t separation_done = 0, separation = 0, blob_cleanup = 0, colour_analysis = 0, format_colour = 0;
    uint64_t barcode_masks[3] = {0xFFFFFFFFu, 0xFF800000u, 0xFF800000u};

    // Recognition resources
    stt_al* shapes = nullptr;
    stt_nn* classifier1 = nullptr;
    stt_nn* classifier2 = nullptr;
    int16_t text_type = 0, text_type2 = 0;
    std::array<uint8_t, VEK_CHARSET_ARRAY> allowed{};
    std::array<uint8_t, VEK_CHARSET_ARRAY> allowed2{};

    // Recognition options
    int16_t script = VEK_SCRIPT_CLASSIC;
    int16_t spacing = 0, spacing_mode = 2, pen_mode = 0;
    int16_t reject_level = 255, reject_dlevel = 0;
    int16_t text_direction = 0, inverted_text = 3, keep_tab_leaders = 0;

    std::shared_ptr<VekError> error;
    vek_status_t status = nullptr;
    void* status_context = nullptr;

    // Sub-engines
    void* asian_library = nullptr;
    void* asian_engine = nullptr;
    roviv_engine* roviv = nullptr;
    // The line model of receipt print, beside roviv: the re-reading reads a page with it where
    // its sample of lines reads surer with it. Null: none.
    roviv_engine* receipt_roviv = nullptr;
    const char* barcode_directory = nullptr;
    void* lexicon_set = nullptr;

    // Run options
    int16_t decision_control = 0;
    int32_t tuning = 335;
    vek_best_accuracy_t best_accuracy_callback = nullptr;
    void* best_accuracy_context = nullptr;
    int16_t best_accuracy = 0, roviv_reprocessing = 0;
    // The page is a camera's picture of small soft letters, 2 a scan's (vek_set_camera_picture).
    uint8_t camera_picture = 0;
    // The page's letters were enlarged from a low resolution (vek_set_soft_letters).
    uint8_t soft_letters = 0;
    int16_t asian_language = 0, roviv_language = 0;
    int16_t work_depth = 40;
    void* verify_context = nullptr;
    vek_verify_t verify = nullptr;
    void** output = nullptr;
    int16_t auto_orientation = 0, orientation = 0, auto_alphabet = 0, alphabet = 0;
    int16_t subengine = 0;

    // Result lists
    std::shared_ptr<ZoneList> zones;
    std::shared_ptr<SideList> sides;
    std::shared_ptr<CellList> cells;
    std::shared_ptr<SquareList> squares;
    std::shared_ptr<LineList> lines;
    std::shared_ptr<WordList> words;
    std::shared_ptr<BlobList> blobs;
    std::shared_ptr<BoxList> boxes;
    std::shared_ptr<CleanupList> cleanups;
    std::shared_ptr<GShapeList> gshapes;
    std::shared_ptr<BarcodeList> barcodes;
    std::shared_ptr<VekFormatPools> format; // the formatter's twelve pools, made by formatting
    // The caller's lines and boxes (list indices) still in the caller's pixels: a run brings them
    // to the working page once, where it brings the zones (vek_user_lines_to_working).
    std::vector<int32_t> input_lines, input_boxes;

    // Diagnostics and threads
    uint8_t detect_photos = 1, favour_images = 0, debug_segmentation = 0, debug_roviv_post = 0, debug_roviv = 0;
    int32_t binarization_threads = 1;
    std::array<char, VEK_DEBUG_DIRECTORY> debug_directory{};
    int32_t threads_ocr = 1, threads_decision = 1, threads_reprocessing = 1, threads_alphabet = 1;

    // Shared resources
    std::shared_ptr<common::AllFontMetrics> font_metrics;
    std::shared_ptr<void> alphabet_engine;

    const VekError* err() const { return error.get(); }
};

int vek_set_defaults(stt_infos* env);
// The segmentation settings of a run, sized for the environment's resolution and script.
int vek_set_param_segmentation(stt_infos* env, stt_segmset* s);
int vek_set_layouts(stt_infos* env) noexcept;
int vek_reset_layouts(stt_infos* env) noexcept;
int vek_reset_entries(stt_infos* env) noexcept;
// Brings the caller's lines and boxes given since the last run from the caller's pixels to the
// working page (resolution over input resolution, as the zones); 0, or -1 without storage.
int vek_user_lines_to_working(stt_infos* env) noexcept;
stt_infos* vek_lockinfos(stt_infos* env);
int vek_unlockinfos(stt_infos* env);
int vek_lock_layouts(stt_infos* env);
inline int vek_unlock_layouts(stt_infos* env) { return vek_lock_layouts(env); }
int vek_set_char(stt_infos* env, const char16_t* list);
// Logs an information line unless the environment is a sub-engine clone.
void vek_info(const stt_infos* env, const char* text);
void vek_fail(const stt_infos* env, int code, const char* text);
// Releases the page's engine-owned buffers (bitmap when owned, processed copies, grey copy).
void vek_release_page(stt_infos* env);
