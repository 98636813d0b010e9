#include "vek_shapes.h"

#include <algorithm>
#include <new>

namespace
{

size_t wordsOf(int rows, int width) { return size_t(rows) * size_t((width + 31) / 32); }

} // namespace

int vek_shapes_minimal_seek(
    const VekError*, stt_al* shapes, const uint32_t* bitmap, int rows, int width, int, int* shape)
{
    if (!shapes || rows <= 0 || width <= 0)
        return -1;
    *shape = -1;
    const size_t n = wordsOf(rows, width);
    for (size_t i = 0; i < shapes->shapes.size(); ++i) {
        const stt_al_shape& s = shapes->shapes[i];
        if (s.rows == rows && s.width == width && std::equal(bitmap, bitmap + n, s.bits.begin())) {
            *shape = int(i);
            break;
        }
    }
    return 0;
}

int vek_shapes_minimal_adapt(const VekError*, stt_al* shapes, const uint32_t* bitmap, int rows, int width, int, int,
    const uint16_t*, const uint8_t*, int* shape)
{
    if (!shapes || rows <= 0 || width <= 0)
        return -1;
    try {
        shapes->shapes.push_back({ rows, width, std::vector<uint32_t>(bitmap, bitmap + wordsOf(rows, width)) });
    } catch (const std::bad_alloc&) {
        return -1;
    }
    *shape = int(shapes->shapes.size()) - 1;
    return 0;
}

// The page's shape matching: the minimal library keeps no page blocks, so a page starts and
// ends with nothing to clear.
int vek_shapes_minimal_page_start(const VekError*, stt_segocr* context) { return context ? 0 : -1; }

void vek_shapes_minimal_page_end(const VekError*, stt_segocr*) {}
