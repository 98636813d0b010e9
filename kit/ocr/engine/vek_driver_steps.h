// Steps the recognition, zoning, language-detection, Asian and Arabic drivers share.
#pragma once

#include "vek_env.h"

#include <memory>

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

// A stage's result for its driver: 0 stays 0; any other drops the results, a positive one (a
// stop) gives 1, a negative one is reported with the code and text and gives -1.
int vek_stage_result(stt_infos* env, int status, int code, const char* text);

// The run's output block at the caller's output location (6 bytes, the first 32 bits 0x10000);
// false when it cannot be had. Release takes it back and clears the location.
bool vek_make_output(stt_infos* env);
void vek_release_output(stt_infos* env);
