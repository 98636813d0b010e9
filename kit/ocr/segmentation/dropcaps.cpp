// Drop capitals: a candidate spanning one further line stays whole when it reads as one good
// character (and, as its line's first letter, rises to its line's top), and is otherwise cut at
// its middle row into one box per line.
#include "sg_segment.h"

#include "sg_base.h"
#include "sg_blocks.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int GOOD_WEIGHT = 64;
constexpr int CODE_APPEND = 0x0022;

// Reads one page box as a one-box block into a private list; the blob count and the weight of the
// only blob (255 when none).
int read_box(const VekError* e, stt_param* param, int despeckle, const uint8_t* bitmap, const uint8_t* crop, int bpl,
             BoxList& boxes, int b, int* count, int* weight)
{
    stt_segocr own = param && param->context ? *param->context : stt_segocr{};
    blk run;
    run.first_box = b, run.nb_boxes = 1;
    run.char_height = sg::s16(boxes[b].rect.y1 - boxes[b].rect.y0);
    run.inverted = boxes[b].inverted;
    const int saved_next = boxes[b].next_in_line;
    BlobList blobs;
    int first = -1, scale = 1;
    stt_score score;
    const int r = vek_sg_blobs_blk(e, param, &own, nullptr, nullptr, despeckle, bitmap, crop, bpl, &run, boxes, blobs,
                                   &first, &scale, &score);
    boxes[b].next_in_line = saved_next;
    if (r < 0)
        return -1;
    *count = blobs.count;
    *weight = 255;
    if (blobs.count == 1) {
        const sblob& B = blobs[blobs.first];
        const auto wgt = vek_stages().alprowgt;
        if (B.shape == -1 || sg::settings(param).asian || !wgt) {
            *weight = B.weight_ocr[0];
        } else if (wgt(e, own.shapes, B.shape, weight) < 0) {
            return -1;
        }
    }
    return 0;
}

// A drop capital rises to its line's top, nearer the tops of its line's tallest letters than the
// tops of its small letters (the median top of the others); a first letter whose ink starts among
// the small letters' tops is a descender touching a letter of the next line through tight
// leading, however well the joined ink reads (left whole, the line would never be read again).
bool rises_to_line_top(const std::vector<int>& chain, const BoxList& boxes, int b)
{
    std::vector<int> tops;
    for (int k : chain)
        if (k != b)
            tops.push_back(boxes[k].rect.y0);
    if (tops.empty())
        return true;
    const auto middle = tops.begin() + long(tops.size() / 2);
    std::nth_element(tops.begin(), middle, tops.end());
    const int small_top = *middle, line_top = *std::min_element(tops.begin(), tops.end());
    return 2 * boxes[b].rect.y0 <= line_top + small_top;
}

} // namespace

int vek_sg_analyze_dropcap(const VekError* e, stt_param* param, int, int despeckle, const uint8_t* bitmap,
                           const uint8_t* crop, int bpl, stt_zone*, int l, LineList& lines, BoxList& boxes)
{
    if (!lines.live(l))
        return -1;
    const std::vector<int> chain = sg::chain(boxes, lines[l].first_box, [](const stt_box& b) { return b.next_in_line; });
    for (int b : chain) {
        if (!lines.live(lines[l].next_in_parent)) {
            boxes[b].dropcap = 0;
            continue;
        }
        if (boxes[b].dropcap != 1)
            continue;
        if (b != chain.front() || rises_to_line_top(chain, boxes, b)) {
            int count = 0, weight = 255;
            if (read_box(e, param, despeckle, bitmap, crop, bpl, boxes, b, &count, &weight) < 0)
                return -1;
            if (count == 1 && weight <= GOOD_WEIGHT)
                continue;
        }
        const int n = boxes.insert(-2);
        if (n < 0)
            return sg::no_memory(e, CODE_APPEND);
        stt_box& B = boxes[b];
        const int middle = (B.rect.y0 + B.rect.y1) / 2;
        stt_box& N = boxes[n];
        N = stt_box{};
        N.rect = {B.rect.x0, B.rect.x1, sg::s16(middle), B.rect.y1};
        N.underline_bottom = B.underline_bottom;
        N.inverted = B.inverted;
        std::copy(std::begin(B.stats), std::end(B.stats), std::begin(N.stats));
        N.work_links[2] = -1;
        B.rect.y1 = sg::s16(middle);
        B.dropcap = 0;
        vek_sg_page_box_in_line(lines, boxes, lines[l].next_in_parent, n);
    }
    return 0;
}
