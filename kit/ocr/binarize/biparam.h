// The binarization as a service: a parameter record around the caller's row reader, its setters
// and getters, the window operations, the one-shot entries and the debug pictures; also the
// Sobel cell-threshold method, the enlarging global binarizer and colour dropout.
#pragma once

#include "binarize.h"

#include <filesystem>

// Record layout of the binarization service; created by vek_bi_setup, released by vek_bi_upset.
struct stt_biparam {
    RowReader row_reader = nullptr;
    stt_imagec imagec{};
    uint8_t smooth = 0;
    uint8_t thresh = 128;
    uint8_t delta1 = 40;
    uint8_t delta2 = 32;
    uint8_t black1 = 0;
    uint8_t black2 = 0;
    bool fill_mean = false;
    uint8_t satur = 0;
    bool undithering = false;
    int32_t nb_threads = 1;
    int8_t sigma = 0;
    DropoutTest dropout = nullptr;
    void* dropout_context = nullptr;
    uint8_t method = 0;
    uint8_t normalize_magnitude = 0;
    bool internal_gaussian_smoothing = false;
    std::filesystem::path debug_folder;
};

enum SmoothConfig : int { SMOOTH_NONE = 0, SMOOTH_ON = 1, SMOOTH_UNDITHER = 2 };

// ---- Sobel, enlarging binarizer, dropout ---------------------------------------------------------
struct stt_gcell {
    int32_t sum_min, sum_max, sum_min_sq, sum_max_sq, edge_count, sum_grey;
};
int bi_grey_with_sobel(uint8_t delta1, uint8_t delta2, uint8_t black1, uint8_t black2, int8_t sigma,
                       const uint8_t* grey, int rows, int cols, uint8_t* bitmap);
void bi_line_cell(uint8_t delta1, uint8_t delta2, const uint8_t* above, const uint8_t* row, const uint8_t* below,
                  int cols, stt_gcell* cells);
int bi_fill_thresh(uint8_t* grid, int n, int h);
int binarweb(int fixed, uint8_t threshold, int e, RowReader reader, void* context, int type, int width, int x0, int x1,
             int y0, int y1, uint8_t* bitmap);
int bi_dropout(DropoutTest test, void* test_context, RowReader reader, void* context, int width, int x0, int x1, int y0,
               int y1, uint8_t* bitmap);

// ---- Record --------------------------------------------------------------------------------------
stt_biparam* vek_bi_setup(RowReader reader);
int vek_bi_upset(stt_biparam* record);
void vek_set_image_pointer(stt_biparam* record, uint8_t* pixels);

int vek_bi_set_method(stt_biparam* p, uint8_t v);
int vek_bi_set_smooth(stt_biparam* p, uint8_t v);
int vek_bi_set_undithering(stt_biparam* p, bool v);
int vek_bi_set_nb_threads(stt_biparam* p, int v);
int vek_bi_set_thresh(stt_biparam* p, uint8_t v);
int vek_bi_set_fill_mean(stt_biparam* p, uint8_t v);
int vek_bi_set_satur(stt_biparam* p, uint8_t v);
int vek_bi_set_contrast(stt_biparam* p, uint8_t v);
int vek_bi_set_delta1(stt_biparam* p, uint8_t v);
int vek_bi_set_delta2(stt_biparam* p, uint8_t v);
int vek_bi_set_brightness(stt_biparam* p, uint8_t v);
int vek_bi_set_black1(stt_biparam* p, uint8_t v);
int vek_bi_set_black2(stt_biparam* p, uint8_t v);
int vek_bi_set_sigma(stt_biparam* p, int8_t v);
int vek_bi_set_dropout(stt_biparam* p, DropoutTest test, void* context);
int vek_bi_set_normalize_magnitude(stt_biparam* p, uint8_t v);
int vek_bi_set_internal_gaussian_smoothing(stt_biparam* p, bool v);
int vek_bi_set_debug_folder(stt_biparam* p, const char* folder);

int vek_bi_get_method(const stt_biparam* p, uint8_t* v);
int vek_bi_get_smooth(const stt_biparam* p, uint8_t* v);
int vek_bi_get_thresh(const stt_biparam* p, uint8_t* v);
int vek_bi_get_fill_mean(const stt_biparam* p, uint8_t* v);
int vek_bi_get_satur(const stt_biparam* p, uint8_t* v);
int vek_bi_get_delta1(const stt_biparam* p, uint8_t* v);
int vek_bi_get_delta2(const stt_biparam* p, uint8_t* v);
int vek_bi_get_black1(const stt_biparam* p, uint8_t* v);
int vek_bi_get_black2(const stt_biparam* p, uint8_t* v);
int vek_bi_get_sigma(const stt_biparam* p, int8_t* v);
int vek_bi_get_undithering(const stt_biparam* p, bool* v);
int vek_bi_get_nb_threads(const stt_biparam* p, int* v);

// ---- Operations ------------------------------------------------------------------------------------
int vek_bi_gradl_do(const stt_biparam* p, void* context, int type, int width, int resolution, int x0, int x1, int y0,
                    int y1, uint8_t* bitmap);
int vek_bi_gradl_do_sobel(const stt_biparam* p, void* context, int type, int width, int x0, int x1, int y0, int y1,
                          uint8_t* bitmap);
int vek_bi_gradl_do_debug(stt_biparam* p, void* context, int type, int width, int resolution, int x0, int x1, int y0,
                          int y1, uint8_t* bitmap, const char* folder);
int vek_bi_gradl_do_with_resolution(const stt_biparam* p, void* context, int type, int height, int width,
                                    int resolution, uint8_t* bitmap);
int vek_bi_grey_gradl_do(const stt_biparam* p, const uint8_t* grey, int rows, int cols, uint8_t* bitmap);
int vek_bi_thresh_do(const stt_biparam* p, void* context, int type, int width, int x0, int x1, int y0, int y1,
                     uint8_t* bitmap);

int vek_bi_gradl(int config, RowReader reader, void* context, int type, int width, int x0, int x1, int y0, int y1,
                 uint8_t* bitmap);
int vek_bi_gradl_dropout(int config, RowReader reader, void* context, DropoutTest test, void* test_context, int type,
                         int width, int x0, int x1, int y0, int y1, uint8_t* bitmap);
int vek_bi_gradlp(int config, RowReader reader, void* context, int type, int width, int x0, int x1, int y0, int y1,
                  uint8_t* bitmap);
int vek_bi_thresh(int config, uint8_t thresh, RowReader reader, void* context, int type, int width, int x0, int x1,
                  int y0, int y1, uint8_t* bitmap);
int vek_bi_thresh_dropout(int config, uint8_t thresh, RowReader reader, void* context, DropoutTest test,
                          void* test_context, int type, int width, int x0, int x1, int y0, int y1, uint8_t* bitmap);
int vek_binarize(int method, uint8_t thresh, int config, int enlarge, int plain, RowReader reader, void* context,
                 DropoutTest test, void* test_context, int type, int height, int width, uint8_t** bitmap,
                 uint8_t* factor);

int bi_ppm_out(const char* path, RowReader reader, void* context, int width, int height, int resolution);
int bi_pgm_out(const char* path, const uint8_t* grey, int width, int height, int resolution);
