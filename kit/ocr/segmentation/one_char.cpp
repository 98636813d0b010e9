// Single-character recognition: the character's box copied into a word-aligned work bitmap
// (halved above 128 rows), its grey companion built, and the isolated-character classifier asked.
#include "sg_segment.h"

#include "sg_base.h"
#include "sg_bitmaps.h"

#include <algorithm>
#include <new>

namespace {
constexpr int FULL_SCALE_ROWS = 128;
constexpr int CODE_CLASSIFIER = 0x0031;
} // namespace

int vek_sg_oneocr(const VekError* e, stt_segocr* context, const uint8_t* bitmap, const uint8_t* second, int bpl, int x0,
                  int x1, int y0, int y1, int* ox0, int* ox1, int* oy0, int* oy1, int count, int* out,
                  uint16_t* text, uint8_t* weight)
{
    const auto classify = vek_stages().aloneocr;
    if (!classify || !bitmap || x1 <= x0 || y1 <= y0 || x0 < 0 || y0 < 0)
        return classify ? -1 : sg::fail(e, CODE_CLASSIFIER);
    const int h = y1 - y0, w0 = x0 / 32, span = (x1 - 1) / 32 - w0;
    const bool halved = h > FULL_SCALE_ROWS;
    const int scale = halved ? SG_SCALE_HALF : 1;
    const int rows = halved ? (h + 1) / 2 : h, words = halved ? (span + 2) / 2 : span + 1, wb = 4 * words;
    std::vector<uint8_t> work, grey;
    try {
        work.assign(size_t(rows + 1) * size_t(wb), 0);
    } catch (const std::bad_alloc&) {
        return sg::no_memory(e);
    }
    const uint8_t* origin = bitmap + size_t(y0) * bpl + size_t(4 * w0);
    const int bx0 = x0 - 32 * w0, bx1 = x1 - 32 * w0;
    vek_sg_bitmap_add_box(origin, bpl, 0, bx0, bx1, 0, h, work.data(), wb, scale);
    const bool handprint = context && sg::handprint(context->text_type);
    if (!handprint) {
        try {
            grey.assign(size_t(rows) * size_t(32 * words), SG_GREY_DOUBTFUL);
        } catch (const std::bad_alloc&) {
            return sg::no_memory(e);
        }
        vek_sg_bitmap_set_bmp2grey(origin, bpl, 0, bx0, bx1, 0, h, grey.data(), 32 * words, scale);
        vek_sg_bitmap_hide_grey(origin, bpl, 0, bx0, bx1, 0, h, work.data(), grey.data(), wb, scale);
        if (second)
            vek_sg_bitmap_crop_grey(second + size_t(y0) * bpl + size_t(4 * w0), bpl, 0, bx0, bx1, 0, h,
                                    second + size_t(y0) * bpl + size_t(4 * w0), grey.data(), wb, scale);
    }
    vek_sg_mirror_bitmap(work.data(), rows, wb);
    int n = 0;
    if (classify(e, context, handprint ? nullptr : grey.data(), work.data(), rows, 32 * words, halved ? 1 : 0, ox0, ox1,
                 oy0, oy1, count, &n, text, weight) < 0)
        return -1;
    if (out)
        *out = n;
    const int k = halved ? 2 : 1;
    *ox0 = *ox0 * k + 32 * w0, *ox1 = *ox1 * k + 32 * w0, *oy0 = *oy0 * k + y0, *oy1 = *oy1 * k + y0;
    return 0;
}

int vek_sg_oneocr_weight(const VekError* e, stt_segocr* context, const uint8_t* bitmap, int bpl, int x0, int x1, int y0,
                         int y1, uint8_t* weight)
{
    int ox0 = 0, ox1 = 0, oy0 = 0, oy1 = 0, n = 0;
    uint16_t text[2] = {};
    return vek_sg_oneocr(e, context, bitmap, nullptr, bpl, x0, x1, y0, y1, &ox0, &ox1, &oy0, &oy1, 1, &n, text, weight);
}

int vek_sg_ocr_one_char(const VekError* e, stt_segocr* context, const uint8_t*, int, int, const uint8_t* bitmap,
                        const uint8_t* second, int bpl, int x0, int x1, int y0, int y1, int* ox0, int* ox1, int* oy0,
                        int* oy1, int maximum, int* count, uint16_t* codes, uint8_t* weights)
{
    if (!ox0 || !ox1 || !oy0 || !oy1 || !count || bpl <= 0)
        return -1;
    *count = 0;
    return vek_sg_oneocr(e, context, bitmap, second, bpl, x0, std::min(x1, 8 * bpl), y0, y1, ox0, ox1, oy0, oy1,
                         maximum, count, codes, weights);
}
