// A grey picture read by the engine for every symbology of the photo-like pictures at once,
// with the engine plug-in's check settings, in any orientation, as a camera program asks;
// texts as UTF-8. Shared by the photo tests and the barcode bench.
#pragma once

#include "qunebarcode.h"

#include <opencv2/core.hpp>

#include <iterator>
#include <string>
#include <vector>

namespace photo {

struct EngineTexts {
    std::vector<std::string> texts;
};

inline int32_t on_engine_text(void* user, const void* text, int32_t length, int32_t, int32_t, int32_t, int32_t,
                              int32_t, int32_t)
{
    static_cast<EngineTexts*>(user)->texts.emplace_back(static_cast<const char*>(text), size_t(length));
    return 0;
}

// The texts read; the status of setting the picture and of the search go to *set_status and
// *read_status when given; with `log_dir` the search's trace goes to search.log there.
inline std::vector<std::string> engine_read(const cv::Mat& g, int* set_status = nullptr, int* read_status = nullptr,
                                            const char* log_dir = nullptr)
{
    // The engine plug-in's decoder types and check settings (type, verify); Code 39 as Full
    // ASCII (type 13), which reads plain Code 39 as it stands and Full ASCII pairs decoded.
    static const int kTypes[][2] = {{1, 1}, {2, 1}, {7, 1}, {8, 0},  {9, 0},  {10, 0},
                                    {13, 0}, {15, 1}, {16, 1}, {17, 1}, {28, 1}};
    EngineTexts t;
    dtct_handle* ctx = dtct_initialize();
    if (log_dir) {
        dtct_set_diagnostics_folder(ctx, log_dir);
        dtct_set_log_filename(ctx, "search.log");
        dtct_set_option(ctx, 5, 5);
    }
    find_ha_barcode_handle* h = find_ha_barcode_handle_new(int(std::size(kTypes)));
    for (size_t k = 0; k < std::size(kTypes); ++k) {
        find_ha_barcode_set_type(h, int(k), kTypes[k][0]);
        find_ha_barcode_set_checksum(h, int(k), kTypes[k][1], kTypes[k][0] == 15 ? 1 : 0);
        find_ha_barcode_set_orientation(h, int(k), 15);
    }
    const int set = dtct_set_grey_image(ctx, g.data, g.cols, g.rows, int(g.step), 300);
    dtct_set_barcode_callback(ctx, reinterpret_cast<void*>(on_engine_text));
    dtct_set_handle_barcode_callback(ctx, &t);
    dtct_set_option(ctx, 37, 3);
    dtct_set_option(ctx, 40, 3);
    const int read = dtct_fbc_img_3(ctx, h, nullptr, nullptr);
    find_ha_barcode_handle_destroy(h);
    dtct_destroy_handle(ctx);
    if (set_status)
        *set_status = set;
    if (read_status)
        *read_status = read;
    return t.texts;
}

} // namespace photo
