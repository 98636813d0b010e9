// The environment's shape library (blocks of learned prototypes). The stage table's alshinit and
// alshquit make and free it; the engine's own entries below make an empty library. Its content
// belongs to the prototype-matching classifier; until that classifier is in the module, the
// library keeps the bitmaps it is given, so that a bitmap seen before is found again (the
// fixed-pitch reader's shapes).
#pragma once

#include <cstdint>
#include <vector>

struct stt_al_shape {
    int rows = 0, width = 0;
    std::vector<uint32_t> bits; // rows of (width + 31) / 32 words, most significant bit leftmost
};

struct stt_al {
    int blocks = 0;
    std::vector<stt_al_shape> shapes;
};

class VekError;
struct stt_segocr;
stt_al* vek_shapes_minimal_init(const VekError* error);
void vek_shapes_minimal_quit(const VekError* error, stt_al* shapes);

// Looks the bitmap up: shape = its number, or -1 when no shape matches. 0, or negative.
int vek_shapes_minimal_seek(
    const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width, int zero, int* shape);
// Adds the bitmap with its solutions and gives its shape number. 0, or negative.
int vek_shapes_minimal_adapt(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width,
    int zero, int count, const uint16_t* codes, const uint8_t* scores, int* shape);
// The start and end of a page's shape matching (the library's page blocks).
int vek_shapes_minimal_page_start(const VekError* error, stt_segocr* context);
void vek_shapes_minimal_page_end(const VekError* error, stt_segocr* context);
