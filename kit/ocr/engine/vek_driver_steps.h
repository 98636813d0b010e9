// Steps the recognition, zoning, language-detection, Asian and Arabic drivers share.
#pragma once

#include "vek_env.h"

#include <memory>

// The error numbers the drivers report with vek_fail or the logger's error path, each beside its
// text. A recognition run's checks and steps (the Asian, Arabic and language-detection runs share
// them):
namespace vek_error
{
constexpr int ALREADY_REPORTED = 0; // with no text: the failing step has reported its own
constexpr int STAGE_MISSING = 1; // "Internal: the <stage> stage (<function>) is not available."
constexpr int RUN_NO_INPUT_IMAGE = 49;
constexpr int RUN_NO_OCR_ENVIRONMENT = 50; // also: re-reading asked with a work depth of 0
constexpr int RUN_NO_DECISION_ENVIRONMENT = 51;
constexpr int RUN_NO_OUTPUT_FUNCTION = 52;
constexpr int RUN_CHARACTER_SET = 53;
constexpr int RUN_SHAPE_MATCHING = 54;
constexpr int RUN_NO_MEMORY_FOR_OBJECTS = 55;
constexpr int RUN_RECOGNITION = 56;
constexpr int RUN_LINKING = 57;
constexpr int RUN_ZONES_FROM_INPUT_RESOLUTION = 58;
constexpr int RUN_DECISION = 59;
constexpr int RUN_REREADING = 60; // best accuracy or re-reading of the lines
constexpr int RUN_BINARIZATION = 61;
constexpr int RUN_SEPARATION = 62;
constexpr int RUN_LAYOUT_LOCK = 67;
constexpr int RUN_DIVISION = 69;
constexpr int RUN_BLOB_CLEANUP = 70;
constexpr int RUN_NO_SHAPES = 71;
constexpr int RUN_ALPHABET_ORIENTATION = 72; // the script-and-orientation step, its reason after the text
constexpr int ASIAN_NO_LANGUAGE = 97;
constexpr int ASIAN_NO_ENVIRONMENT = 98;
constexpr int ASIAN_ATTRIBUTES = 99;
constexpr int ASIAN_RECOGNITION = 100;
constexpr int NO_MEMORY = 256;
// Zoning's checks and steps:
constexpr int ZONING_INVALID_RECTANGLE = 0;
constexpr int ZONING_NO_INPUT_IMAGE = 1;
constexpr int ZONING_NO_OCR_ENVIRONMENT = 2;
constexpr int ZONING_NO_DECISION_ENVIRONMENT = 3;
constexpr int ZONING_PAGE_ANALYSIS = 4;
constexpr int ZONING_BINARIZATION = 5;
constexpr int ZONING_CHARACTER_SET = 6;
constexpr int ZONING_ASIAN_LANGUAGE = 9;
constexpr int ZONING_ZONES_TO_INPUT_RESOLUTION = 16;
constexpr int ZONING_DELETE_ZONES = 17;
constexpr int ZONING_DELETE_GSHAPES = 18;
// Formatting and XML output:
constexpr int FORMATTING = 145;
constexpr int XML_ENVIRONMENT = 150;
constexpr int XML_OUTPUT = 151;
} // namespace vek_error

// Makes a missing result list; false when it cannot be had.
template <class L>
bool vek_ensure_list(std::shared_ptr<L>& list)
{
    if (list)
        return true;
    try {
        list = std::make_shared<L>();
        return true;
    } catch (...) {
        return false;
    }
}

// Binarizes the page for a run: 0, 1 when stopped, negative on failure (reported); any other
// result than 0 drops the results.
int vek_binarize_for_run(stt_infos* env);

// The common page preparation of the Asian and Arabic paths: drop the results, lock the
// layout, convert the zones to working pixels, make the processed copies, make every result
// list (the box list only when `boxes`). 0, or the failure already reported and -1.
int vek_prepare_subengine_page(stt_infos* env, stt_param* param, stt_image* first, stt_image* second, int lockCode,
                               bool boxes);

// The shape-recognition context of a run as recognition (`zoning` false) or zoning fills it.
void vek_fill_segocr(stt_infos* env, stt_segocr& context, bool zoning);
// The part of that context every run fills alike (a sub-engine's run takes only this): the
// environment, classifier, lexicons, shapes, permitted characters, resolution, pen, and the
// spacing and its mode as set.
void vek_fill_segocr_common(stt_infos* env, stt_segocr& context);

// A stage's result for its driver: 0 stays 0; any other drops the results, a positive one (a
// stop) gives 1, a negative one is reported with the code and text and gives -1.
int vek_stage_result(stt_infos* env, int status, int code, const char* text);

// The run's output block at the caller's output location (6 bytes, the first 32 bits 0x10000);
// false when it cannot be had. Release takes it back and clears the location.
bool vek_make_output(stt_infos* env);
void vek_release_output(stt_infos* env);
