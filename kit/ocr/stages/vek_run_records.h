// The records one run of the engine hands to every stage: its progress record, the run
// parameters, the shape-recognition context, the segmentation settings, and the page image
// records.
#pragma once

#include <cstdint>
#include <vector>

struct stt_infos;
struct stt_nn;
struct stt_al;

using vek_row_reader_t = int (*)(void* context, int next, unsigned char* row);
using vek_status_t = int (*)(void* context, int phase, int current, int total);

// Progress and stop requests through the environment's status callback.
struct stt_advance {
    vek_status_t callback = nullptr;
    void* context = nullptr;
    int32_t phase = 1;
    int32_t current = 0;
    int32_t total = 0;
};

// The callback's answer for the record, 0 without a callback; negative means stop.
inline int vek_advance(stt_advance* a)
{
    return a && a->callback ? a->callback(a->context, a->phase, a->current, a->total) : 0;
}

struct stt_segocr {
    stt_infos* environment = nullptr;
    stt_nn* classifier = nullptr;
    void* lexicon_set = nullptr;
    stt_al* shapes = nullptr;
    const uint8_t* allowed = nullptr;
    int32_t fixed16 = 16;
    int32_t resolution = 0;
    int32_t spacing_mode = 0;
    int32_t spacing = 0;
    int32_t text_type = 0;
    int32_t czech_or_slovak = 0;
    int32_t pen_mode = 0;
    int16_t reject[3] = {1, 255, 0};
    stt_nn* classifier_again = nullptr;
    stt_nn* classifier2 = nullptr;
    int32_t text_type1 = 0;
    int32_t text_type2 = 0;
    int32_t asian_v2 = 0;
    void* asian_library = nullptr;
    void* asian_engine = nullptr;
    void* roviv_engine = nullptr;
    void* receipt_engine = nullptr; // the receipt print's line model beside it (re-reading), or null
    void* reserved = nullptr;
    uint8_t roviv_post_debug = 0;
    uint8_t camera_picture = 0; // a camera's picture of small soft letters: see vek_set_camera_picture
    // Of a camera's picture (not a scan's small letters): its black and white page was cut by
    // the caller from the finest soft letters, their grey handed beside it (vek_set_image, then
    // vek_set_image_add_grey).
    uint8_t camera_cut_page = 0;
    // Of a camera's picture (setting 1) whose lines the re-reading reads again, every one: the
    // line recogniser reads the blobs as they were found and cuts none apart.
    uint8_t camera_lines_reread = 0;
    uint8_t soft_letters = 0; // the page's letters enlarged from a low resolution: see vek_set_soft_letters
    int32_t threads_recognition = 1;
    int32_t threads_decision = 1;
    int32_t threads_reprocessing = 0;
    uint8_t favour_images = 0;
    int32_t partial_reading = 0; // lines read are marked done
    int32_t autolang = 0;  // 1 while language detection reads the page
    int16_t alphabet = 0;  // the alphabet language detection reads with
    int32_t skip_count = 0; // lines skipped after each line read in partial reading
    uint8_t gradient_check = 0; // zoning drops photo-textured specks of grey pages
    int16_t reverse_video = 0;  // the block being read is white on black
};

struct stt_segmset {
    int16_t asian = 0;
    int16_t arabic = 0;
    int16_t asian_rnn = 0;
    int16_t fixed4 = 4;
    int16_t box_height_limit = 0;
    int16_t fixed0 = 0;
    int16_t fixed32 = 32;
    int16_t line_height_limit = 0;
    int16_t text_direction = 0;
    int16_t auto_orientation = 0;
    int16_t auto_alphabet = 0;
    int16_t text_type_8_9 = 0;
    int16_t small_scale = 0;
    int16_t medium_scale = 0;
    int16_t large_scale = 0;
    int16_t graphics_filter = 0;
    int16_t fixed1 = 1;
    int16_t fixed8 = 8;
    int16_t unset = 0;
    int16_t right_to_left = 0;
    int16_t segmentation_pass = 1;
    int16_t smoothing = 0;
    int16_t one_text_zone = 0;
    int16_t raw_segmentation = 0;
    uint16_t resolution = 0;
    uint16_t input_resolution = 0;
    int16_t small_text = 0;
    int16_t underscore = 0;
    int16_t halftone = 0;
    int16_t interrupted_lines = 0;
    int16_t photo_contrast = 0;
    int16_t inverted_text = 0;
    uint8_t scaled_sizes[4] = {};
    int16_t photo_factor = 0;
    const char* barcode_directory = nullptr;
    uint32_t barcode_masks[3] = {};
    uint8_t segmentation_debug = 0;
    const char* debug_directory = nullptr;
};

struct stt_param {
    stt_segocr* context = nullptr;
    stt_segmset* settings = nullptr;
    stt_advance* progress = nullptr;
    int32_t tuning = 335;
};

// The caller's whole grey or colour image.
struct stt_imagec {
    int32_t height = 0;
    int32_t width = 0;
    int32_t resolution = 0;
    int32_t kind = 0;
    int32_t zero = 0;
    const unsigned char* pixels = nullptr;
};

// A black-and-white image of the pipeline: 1 bit per pixel, most significant bit first.
struct stt_image {
    std::vector<uint8_t> storage;
    uint8_t* data = nullptr;
    uint16_t height = 0;
    uint16_t width = 0;
    uint16_t bytes_per_row = 0;
    uint16_t resolution = 0;
    uint64_t reserved = 0;
};

// The grey companion of the page for the stages that read grey levels.
struct stt_imcolor {
    const uint8_t* data = nullptr;
    int16_t height = 0;
    int16_t width = 0;
    int16_t bytes_per_row = 0;
    int16_t resolution = 0;
    int16_t grey_present = 0;
    int16_t second_flag = 0;
    int32_t reserved32 = 0;
    void* reserved = nullptr;
    stt_segocr* context = nullptr;
    stt_segmset* settings = nullptr;
};
