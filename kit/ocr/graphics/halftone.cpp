// Halftone text: dotted text that the picture classification took for images.
#include "halftone.h"

#include "gr_internal.h"
#include "vek_stages.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

int vek_gr_halftone_close(VekError* e, const uint8_t* src, uint8_t* dst, int rows, int bpl)
{
    if (!src || !dst || rows <= 0 || bpl <= 0)
        return -1;
    try {
        std::vector<uint8_t> dilated(size_t(rows) * bpl);
        vek_gr_dilate(src, rows, bpl, dilated.data());
        vek_gr_erode(dilated.data(), rows, bpl, dst);
        vek_gr_or(dst, src, rows, bpl);
        return 0;
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
}

namespace {

struct Closed {
    boost::shared_ptr<stt_image> bitmap;
    std::vector<uint8_t> closing;
    int B = 0, C = 0;
    bool dotted() const { return 16L * (C - B) >= B; }
};

// The box's bitmap and its closing; -1 after a report.
int close_box(VekError* e, stt_param*, const stt_image* page, int box, CBoxList& boxes, Closed& out)
{
    const auto bitmap = vek_stages().vek_sg_blobs_bitmap;
    const stt_cbox& b = boxes[box];
    if (!bitmap || bitmap(e, 0, 1, page->data, page->bytes_per_row, b.x0, b.x1, b.y0, b.y1, box, boxes, out.bitmap) < 0 ||
        !out.bitmap || !out.bitmap->data)
        return gr::fail(e, 311);
    const stt_image& m = *out.bitmap;
    try {
        out.closing.assign(size_t(m.height) * m.bytes_per_row, 0);
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
    if (vek_gr_halftone_close(e, m.data, out.closing.data(), m.height, m.bytes_per_row) < 0)
        return -1;
    out.B = vek_gr_nb_black(m.data, m.height, m.bytes_per_row);
    out.C = vek_gr_nb_black(out.closing.data(), m.height, m.bytes_per_row);
    return 0;
}

} // namespace

int vek_gr_halftone_boxes(VekError* e, stt_param* param, stt_image* page, CBoxList& boxes)
{
    if (!page || !page->data)
        return -1;
    // The engine's settings carry no separate flag for the third script class, so every page is
    // examined; boxes come only from the Latin-script zoning.
    if (boxes.count == 0)
        return 0;
    const VekStages& st = vek_stages();
    if (!st.vek_zn_hmean || !st.vek_zn_orient_arinit || !st.vek_zn_orient_arquit || !st.vek_zn_orient_box_ocr ||
        !st.vek_sg_blobs_bitmap)
        return gr::fail(e, 1025);
    int m = 0;
    if (st.vek_zn_hmean(e, param, boxes, 0, page->width, 0, page->height, &m) < 0)
        return -1;
    std::vector<std::pair<int, int>> order;
    try {
        int guard = boxes.slots();
        for (int i = boxes.first; boxes.live(i) && guard-- > 0; i = boxes.next(i))
            order.emplace_back(std::abs((boxes[i].y1 - boxes[i].y0) - m), i);
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
    std::sort(order.begin(), order.end());
    // The boxes sampled and their sums do not depend on the readings, so they are gathered
    // first: the readings (each a full recognition of the closed box in four orientations, the
    // cost that grows with a patterned page) are made only while the decision can still pass.
    constexpr int MOST_READ = 64;
    long sumB = 0, sumC = 0;
    std::vector<std::pair<int, Closed>> dotted;
    for (const auto& [deviation, i] : order) {
        (void)deviation;
        if (int(dotted.size()) >= MOST_READ)
            break;
        const stt_cbox& b = boxes[i];
        if (b.kind != BOX_IMAGE || b.x1 - b.x0 < 8 || b.y1 - b.y0 < 8)
            continue;
        Closed c;
        if (close_box(e, param, page, i, boxes, c) < 0)
            return -1;
        sumB += c.B, sumC += c.C;
        if (!c.dotted())
            continue;
        try {
            dotted.emplace_back(i, std::move(c));
        } catch (const std::bad_alloc&) {
            return gr::no_memory(e);
        }
    }
    const int n = int(dotted.size());
    if (n == 0 || 10 * (sumC - sumB) < sumB || !(n >= 40 || 2 * n >= boxes.count))
        return 0;

    stt_al* al[4] = {};
    if (st.vek_zn_orient_arinit(e, param, &al[0], &al[1], &al[2], &al[3]) < 0)
        return -1;
    struct Release {
        const VekStages& st;
        VekError* e;
        stt_param* param;
        stt_al** al;
        ~Release() { st.vek_zn_orient_arquit(e, param, al[0], al[1], al[2], al[3]); }
    };
    int totals[4] = {};
    const long limit = 64L * n;
    bool adding = true; // readings only add to the totals (the scorers' costs are not negative)
    {
        Release release{st, e, param, al};
        for (auto& [i, c] : dotted) {
            // Once the best orientation is past the limit, no further reading can bring it back.
            if (adding && *std::min_element(totals, totals + 4) > limit)
                break;
            const int before[4] = {totals[0], totals[1], totals[2], totals[3]};
            // Read the closed shape in the bitmap's own coordinates.
            stt_cbox& b = boxes[i];
            const stt_cbox saved = b;
            const int shift = b.x0 % 32;
            b.x0 = int16_t(shift), b.x1 = int16_t(saved.x1 - saved.x0 + shift);
            b.y0 = 0, b.y1 = int16_t(saved.y1 - saved.y0);
            const stt_image& bm = *c.bitmap;
            const int r = st.vek_zn_orient_box_ocr(e, param, al[0], al[1], al[2], al[3], c.closing.data(), bm.height,
                                                   bm.width, bm.bytes_per_row, i, boxes, &totals[0], &totals[1],
                                                   &totals[2], &totals[3]);
            boxes[i] = saved;
            if (r < 0)
                return -1;
            for (int k = 0; k < 4; ++k)
                adding = adding && totals[k] >= before[k];
        }
    }
    if (long(*std::min_element(totals, totals + 4)) > limit)
        return 0;
    // The dotted image boxes become solid text in the page.
    int guard = boxes.slots();
    for (int i = boxes.first; boxes.live(i) && guard-- > 0; i = boxes.next(i)) {
        if (boxes[i].kind != BOX_IMAGE)
            continue;
        Closed c;
        if (close_box(e, param, page, i, boxes, c) < 0)
            return -1;
        if (!c.dotted())
            continue;
        const stt_image& bm = *c.bitmap;
        const int y0 = boxes[i].y0, byte = 4 * (boxes[i].x0 / 32);
        const int rows = std::min<int>(bm.height, page->height - y0);
        const int bytes = std::min<int>(bm.bytes_per_row, page->bytes_per_row - byte);
        if (y0 < 0 || rows <= 0 || bytes <= 0)
            continue;
        vek_gr_or2(page->data + size_t(y0) * page->bytes_per_row + byte, c.closing.data(), rows, bytes,
                   page->bytes_per_row, bm.bytes_per_row);
    }
    return 1;
}
