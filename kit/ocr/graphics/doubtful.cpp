// Recognizer checks for two text-or-graphics questions that shapes alone cannot settle: an
// isolated block with a single real mark, and a large first letter of a line. What the
// recognizer does not read as text goes into the graphics.
#include "graphic_blocks.h"

#include "gb_cells.h"
#include "tbars.h"
#include "vek_stages.h"
#include "zones.h"

#include <new>
#include <vector>

namespace
{

// The distance between facing edges along one axis; 0 when the spans overlap.
int gap(int a0, int a1, int b0, int b1) { return std::max(0, std::max(a0 - b1, b0 - a1)); }

bool upright_latin(const stt_param* param, int orientation)
{
    const stt_segmset* s = param ? param->settings : nullptr;
    return orientation == 0 && !(s && s->asian) && !vek_gr_script_mode(param);
}

} // namespace

int vek_gr_filter_ocr(VekError* e, stt_param* param, int orientation, int skew, stt_image* mask, const uint8_t* page,
    int height, int width, int bpl, BlockList& blocks, CBoxList& boxes)
{
    if (!upright_latin(param, orientation) || blocks.count < 2)
        return 0;
    if (!mask || !mask->data)
        return -1;
    const auto read = vek_stages().vek_zn_orient_block_ocr;
    const int R = vek_gr_reduction(param), K = vek_gr_u(param, 96);
    std::vector<int> order;
    try {
        int guard = blocks.slots();
        for (int i = blocks.first; blocks.live(i) && guard-- > 0; i = blocks.next(i))
            if (blocks[i].flags == BLOCK_TEXT && boxes.live(blocks[i].first_child))
                order.push_back(i);
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e, gr::LOC_ELEMENT);
    }
    for (int i : order) {
        if (!blocks.live(i))
            continue;
        // Exactly one mark above 4 pixels.
        int marks = 0, guard = boxes.slots();
        for (int k = blocks[i].first_child; boxes.live(k) && guard-- > 0 && marks <= 1; k = boxes[k].next_in_block)
            marks += boxes[k].npix > 4;
        if (marks != 1)
            continue;
        const stt_block& b = blocks[i];
        bool near = false;
        int g2 = blocks.slots();
        for (int j = blocks.first; blocks.live(j) && g2-- > 0 && !near; j = blocks.next(j))
            near = j != i && gap(b.x0, b.x1, blocks[j].x0, blocks[j].x1) < K
                && gap(b.y0, b.y1, blocks[j].y0, blocks[j].y1) < K;
        if (near)
            continue;
        if (!read)
            return gr::fail(e, 1025);
        int weight = 0;
        // A block that cannot be read on trial stays text: recognition reads it, or says why not.
        if (read(e, param, 0, skew, page, height, width, bpl, &blocks[i], boxes, &weight) < 0) {
            if (e)
                e->logging(gr::OWNER, vek::SEV_WARNING, 0, "A lone-mark block could not be read on trial: kept as text.");
            continue;
        }
        if (weight <= 80)
            continue;
        guard = boxes.slots();
        for (int k = blocks[i].first_child; boxes.live(k) && guard-- > 0; k = boxes[k].next_in_block)
            gb::paint(R, boxes[k], mask);
        vek_gr_free_block(i, blocks, boxes);
    }
    return 0;
}

int vek_gr_filter_dropcap(VekError* e, stt_param* param, int orientation, stt_image* mask, const uint8_t* page,
    int height, int width, int bpl, BlockList& blocks, LineList& lines, CBoxList& boxes, BlockList& graphics)
{
    const stt_segmset* s = param ? param->settings : nullptr;
    if (!upright_latin(param, orientation) || !s || s->graphics_filter != 2 || blocks.count == 0)
        return 0;
    if (!mask || !mask->data)
        return -1;
    const VekStages& st = vek_stages();
    const int R = vek_gr_reduction(param), o = vek_gr_u(param, 64);
    int guard = blocks.slots();
    for (int i = blocks.first; blocks.live(i) && guard-- > 0; i = blocks.next(i)) {
        if (blocks[i].flags != BLOCK_TEXT)
            continue;
        int g2 = lines.slots();
        for (int l = blocks[i].first_child; lines.live(l) && g2-- > 0; l = lines[l].next_in_parent) {
            const int B = lines[l].first_box;
            if (!boxes.live(B))
                continue;
            const stt_cbox c = boxes[B];
            if (!c.dropcap || c.x1 - c.x0 <= o || c.y1 - c.y0 <= o)
                continue;
            if (!st.vek_zn_orient_dropcap_ocr || !st.vek_zn_remove_box_from_line)
                return gr::fail(e, 1025);
            stt_score score;
            // A drop-cap candidate that cannot be read on trial stays in its line.
            if (st.vek_zn_orient_dropcap_ocr(e, param, page, height, width, bpl, B, boxes, &score) < 0) {
                if (e)
                    e->logging(gr::OWNER, vek::SEV_WARNING, 0, "A drop-cap candidate could not be read on trial: kept as text.");
                continue;
            }
            if (score.weight < 225)
                continue;
            gb::paint(R, c, mask);
            boxes[B].block = -1;
            st.vek_zn_remove_box_from_line(lines, boxes, l, -1, B);
            gb::free_box(boxes, B);
            if (vek_gr_blocks_new_one(e, graphics, c.x0, c.x1, c.y0, c.y1) < 0)
                return -1;
        }
    }
    return 0;
}
