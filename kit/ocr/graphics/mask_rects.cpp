// Mask cells of page rectangles, new block records, the closings of masks inside a rectangle,
// and the fence mask of a zone's plain boxes.
#include "masks.h"

#include "gr_internal.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

int rect_cells(int R, int x0, int x1, int y0, int y1, uint8_t* mask, int height, int width, int bpl, bool black)
{
    if (!mask || R <= 0 || bpl <= 0)
        return 0;
    const int c0 = std::max(0, x0 / R), c1 = std::min({width, (x1 + R - 1) / R, 8 * bpl});
    const int r0 = std::max(0, y0 / R), r1 = std::min(height, (y1 + R - 1) / R);
    if (c0 >= c1)
        return 0;
    for (int y = r0; y < r1; ++y)
        gr::fill_span(mask + size_t(y) * bpl, c0, c1, black);
    return 0;
}

// Copies the page's black pixels inside every plain box into the cleared output.
void copy_plain_boxes(const CBoxList& boxes, const uint8_t* page, int height, int bpl, uint8_t* out)
{
    std::memset(out, 0, size_t(height) * bpl);
    int guard = boxes.slots();
    for (int i = boxes.first; i >= 0 && boxes.live(i) && guard-- > 0; i = boxes.next(i)) {
        const stt_cbox& b = boxes[i];
        if (b.kind != BOX_TEXT || b.x0 >= b.x1 || b.y0 >= b.y1)
            continue;
        const int x0 = std::max<int>(0, b.x0), x1 = std::min<int>(b.x1, 8 * bpl);
        const int y0 = std::max<int>(0, b.y0), y1 = std::min<int>(b.y1, height);
        if (x0 >= x1)
            continue;
        for (int y = y0; y < y1; ++y) {
            const uint8_t* s = page + size_t(y) * bpl;
            uint8_t* d = out + size_t(y) * bpl;
            for (int k = x0 >> 3; k <= (x1 - 1) >> 3; ++k)
                d[k] |= uint8_t(s[k] & gr::span_mask(k, x0, x1));
        }
    }
}

} // namespace

int vek_gr_fill_rect(int R, int x0, int x1, int y0, int y1, uint8_t* mask, int height, int width, int bpl)
{
    return rect_cells(R, x0, x1, y0, y1, mask, height, width, bpl, true);
}

int vek_gr_clear_rect(int R, int x0, int x1, int y0, int y1, uint8_t* mask, int height, int width, int bpl)
{
    return rect_cells(R, x0, x1, y0, y1, mask, height, width, bpl, false);
}

int vek_gr_close_rows_columns(VekError* e, int along_rows, int along_columns, uint8_t* bitmap, int bpl, int x0,
                              int x1, int y0, int y1, int loc_rows, int loc_columns)
{
    if (vek_gr_closing_x(e, along_rows, bitmap, bpl, x0, x1, y0, y1) < 0)
        return gr::fail(e, loc_rows);
    if (vek_gr_closing_y(e, along_columns, bitmap, bpl, x0, x1, y0, y1) < 0)
        return gr::fail(e, loc_columns);
    return 0;
}

int vek_gr_close_both_ways(VekError* e, int first, int then, uint8_t* bitmap, uint8_t* scratch, int bpl, int x0,
                           int x1, int y0, int y1)
{
    if (!bitmap || !scratch || bpl <= 0)
        return -1;
    x0 = std::max(0, x0), x1 = std::min(x1, 8 * bpl), y0 = std::max(0, y0);
    if (x0 >= x1 || y0 >= y1)
        return 0;
    // dst = src (copy) or dst = dst AND src, inside the rectangle only.
    auto combine = [&](bool copy, uint8_t* dst, const uint8_t* src) {
        for (int y = y0; y < y1; ++y)
            for (int k = x0 >> 3; k <= (x1 - 1) >> 3; ++k) {
                const size_t i = size_t(y) * bpl + k;
                const uint8_t m = gr::span_mask(k, x0, x1), v = copy ? src[i] : uint8_t(dst[i] & src[i]);
                dst[i] = uint8_t((dst[i] & ~m) | (v & m));
            }
    };
    combine(true, scratch, bitmap);
    if (vek_gr_close_rows_columns(e, first, then, bitmap, bpl, x0, x1, y0, y1) < 0)
        return -1;
    if (vek_gr_closing_y(e, first, scratch, bpl, x0, x1, y0, y1) < 0)
        return gr::fail(e, 594);
    if (vek_gr_closing_x(e, then, scratch, bpl, x0, x1, y0, y1) < 0)
        return gr::fail(e, 593);
    combine(false, bitmap, scratch);
    return 0;
}

int vek_gr_blocks_new_one(VekError* e, BlockList& blocks, int x0, int x1, int y0, int y1)
{
    const int i = blocks.insert(-2);
    if (i < 0)
        return gr::no_memory(e, gr::LOC_ELEMENT);
    stt_block& b = blocks[i];
    b = stt_block{};
    b.x0 = int16_t(x0), b.x1 = int16_t(x1), b.y0 = int16_t(y0), b.y1 = int16_t(y1);
    return i;
}

int vek_gr_image_text(const CBoxList& boxes, const uint8_t* page, int height, int bpl, uint8_t* out)
{
    if (!page || !out || height <= 0 || bpl <= 0)
        return 0;
    copy_plain_boxes(boxes, page, height, bpl, out);
    return 0;
}

int vek_gr_image_fence(VekError* e, int cx1, int cy1, int cx2, int cy2, const CBoxList& boxes, const uint8_t* page,
                       int height, int bpl, uint8_t* out)
{
    if (!page || !out || height <= 0 || bpl <= 0)
        return -1;
    copy_plain_boxes(boxes, page, height, bpl, out);
    const int W = 8 * bpl;
    if (vek_gr_close_rows_columns(e, cx1, cy1, out, bpl, 0, W, 0, height) < 0)
        return -1;
    std::vector<uint8_t> scratch;
    try {
        scratch.assign(out, out + size_t(height) * bpl);
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
    if (vek_gr_closing_x(e, cx2, out, bpl, 0, W, 0, height) < 0)
        return gr::fail(e, 593);
    if (vek_gr_closing_y(e, cy2, scratch.data(), bpl, 0, W, 0, height) < 0)
        return gr::fail(e, 594);
    vek_gr_and(out, scratch.data(), height, bpl);
    return 0;
}
