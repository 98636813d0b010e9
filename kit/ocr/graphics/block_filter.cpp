// The block filter: the final split of a zone between text and graphics. Text blocks too small or
// made of specks go, the graphic regions of the mask become graphic blocks, text lying mostly on
// them moves into the graphics, and the mask is rebuilt from what was accepted.
#include "graphic_blocks.h"

#include "gb_cells.h"
#include "tbars.h"
#include "vek_stages.h"
#include "zones.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

namespace
{

long area(const stt_block& b) { return long(b.x1 - b.x0) * (b.y1 - b.y0); }

// Both gaps at most 0: the rectangles overlap or touch.
bool meets(const stt_block& a, const stt_block& b)
{
    return std::max(a.x0 - b.x1, b.x0 - a.x1) <= 0 && std::max(a.y0 - b.y1, b.y0 - a.y1) <= 0;
}

// The text log of one call; silent unless segmentation debugging is on.
class Log
{
public:
    explicit Log(const stt_param* param)
    {
        const stt_segmset* s = param ? param->settings : nullptr;
        if (!s || !s->segmentation_debug || !s->debug_directory)
            return;
        try {
            out_.open(std::filesystem::path(s->debug_directory) / "vek_gr_filter.log", std::ios::app);
        } catch (...) {
        }
    }
    template <class... T> void line(const T&... parts)
    {
        if (out_.is_open())
            ((out_ << parts), ...) << '\n';
    }

private:
    std::ofstream out_;
};

std::vector<int> chain(const BlockList& blocks, const CBoxList& boxes, int block)
{
    std::vector<int> out;
    int guard = boxes.slots();
    for (int i = blocks[block].first_child; boxes.live(i) && guard-- > 0; i = boxes[i].next_in_block)
        out.push_back(i);
    return out;
}

std::vector<int> text_blocks(const BlockList& blocks)
{
    std::vector<int> out;
    int guard = blocks.slots();
    for (int i = blocks.first; blocks.live(i) && guard-- > 0; i = blocks.next(i))
        if (blocks[i].flags == BLOCK_TEXT)
            out.push_back(i);
    return out;
}

// Removes a block from its parent's member chain and from the list.
void drop_block(int block, BlockList& blocks)
{
    const int parent = blocks[block].parent;
    if (blocks.live(parent)) {
        stt_block& p = blocks[parent];
        if (p.first_child == block) {
            p.first_child = blocks[block].next_member;
            --p.child_count;
        } else {
            int guard = blocks.slots();
            for (int m = p.first_child; blocks.live(m) && guard-- > 0; m = blocks[m].next_member)
                if (blocks[m].next_member == block) {
                    blocks[m].next_member = blocks[block].next_member;
                    --p.child_count;
                    break;
                }
        }
    }
    blocks.remove(block);
}

// Takes a box out of its block's chain, paints it into A and releases it.
void give_up(int R, int block, int box, BlockList& blocks, CBoxList& boxes, stt_image* A)
{
    stt_block& b = blocks[block];
    int prev = -1, guard = boxes.slots();
    for (int i = b.first_child; boxes.live(i) && i != box && guard-- > 0; i = boxes[i].next_in_block)
        prev = i;
    if (prev < 0)
        b.first_child = boxes[box].next_in_block;
    else
        boxes[prev].next_in_block = boxes[box].next_in_block;
    if (b.last_child == box)
        b.last_child = prev;
    --b.child_count;
    gb::paint(R, boxes[box], A);
    boxes[box].block = -1;
    gb::free_box(boxes, box);
}

// The settings a box search over a mask uses: no limits.
struct NeutralParam {
    stt_segmset settings {};
    stt_param param {};
    NeutralParam()
    {
        settings.box_height_limit = 32767;
        settings.line_height_limit = 32767;
        param.settings = &settings;
    }
};

} // namespace

int vek_gr_free_block(int block, BlockList& blocks, CBoxList& boxes)
{
    if (!blocks.live(block))
        return -1;
    int guard = boxes.slots();
    for (int i = blocks[block].first_child; boxes.live(i) && guard-- > 0;) {
        const int next = boxes[i].next_in_block;
        boxes[i].block = -1;
        gb::free_box(boxes, i);
        i = next;
    }
    drop_block(block, blocks);
    return 0;
}

int vek_gr_filter_close(VekError* e, const stt_param* param, stt_image* M, int x0, int x1, int y0, int y1)
{
    if (!M || !M->data)
        return -1;
    const int R = vek_gr_reduction(param), V = vek_gr_u(param, 256) / R, R32 = vek_gr_u(param, 32) / R;
    const gb::Cells r { std::max(0, x0), std::min<int>(x1, 8 * M->bytes_per_row), std::max(0, y0),
        std::min<int>(y1, M->height) };
    if (r.empty())
        return 0;
    boost::shared_ptr<stt_image> ch;
    stt_image* C = vek_alloc_image(ch, M->height, M->width, M->bytes_per_row, M->resolution);
    if (!C)
        return gr::no_memory(e);
    return vek_gr_close_both_ways(e, V, R32, M->data, C->data, M->bytes_per_row, r.x0, r.x1, r.y0, r.y1);
}

int vek_gr_filter(VekError* e, stt_param* param, stt_image* M, stt_image* hrules, stt_image* vrules, int x0, int x1,
    int y0, int y1, BlockList& blocks, CBoxList& boxes, BlockList& graphics)
{
    if (!M || !M->data || !hrules || !hrules->data || !vrules || !vrules->data)
        return -1;
    for (const stt_image* rules : { hrules, vrules })
        if (rules->bytes_per_row != M->bytes_per_row || rules->height < M->height)
            return -1;
    const VekStages& st = vek_stages();
    if (!st.vek_zn_boxes_rect || !st.vek_zn_box2bmp)
        return gr::fail(e, 1025);
    const stt_segmset* set = param ? param->settings : nullptr;
    const int gr_filter = set ? set->graphics_filter : 0;
    const int R = vek_gr_reduction(param);
    auto u = [&](int n) { return vek_gr_u(param, n); };
    const int D4 = u(4) / R, E8 = u(8) / R, R32 = u(32) / R, W224 = u(224) / R, V = u(256) / R;
    const int W = std::min<int>(M->width, 8 * M->bytes_per_row), Hm = M->height;
    const gb::Cells mr = gb::cells_of(R, x0, x1, y0, y1, M);
    const int x1c = (x1 + R - 1) / R > W ? R * W : x1, y1c = (y1 + R - 1) / R > Hm ? R * Hm : y1;
    const int bpl = M->bytes_per_row;

    try {
        Log log(param);
        // Stage 0.
        log.line("initial number of blocks ", blocks.count);

        // Stage 1: text blocks too small, or made of specks.
        if (gr_filter != 0 && blocks.count > 0) {
            const int N = blocks.count, minw = std::min(u(11), vek_gr_min_text_width(param));
            const int min_shape = vek_gr_min_shape_size(param), min_pixels = vek_gr_min_block_pixels(param);
            if (N >= 2)
                for (int i : text_blocks(blocks)) {
                    const stt_block& b = blocks[i];
                    const int w = b.x1 - b.x0, h = b.y1 - b.y0;
                    const char* why = w < minw      ? " width too small "
                        : w < min_shape && h < minw ? " height too small "
                        : b.npix < min_pixels       ? " not enough pixels "
                                                    : nullptr;
                    if (why) {
                        log.line("removing block ", i, why);
                        vek_gr_free_block(i, blocks, boxes);
                    }
                }
            for (int i : text_blocks(blocks)) {
                log.line("considering text block ", i);
                const std::vector<int> members = chain(blocks, boxes, i);
                if (members.empty() || N == 1)
                    continue;
                int heavy = 0;
                bool text = false;
                for (int k : members) {
                    const stt_cbox& c = boxes[k];
                    const int w = c.x1 - c.x0, h = c.y1 - c.y0;
                    if ((w < u(12) && h < u(8)) || (w < u(8) && h < u(12))) {
                        log.line("box ", k, " is graphic: width and height too small");
                        heavy += c.npix > 8;
                    } else {
                        log.line("box ", k, " is text: size large enough");
                        text = true;
                        break;
                    }
                }
                if (text || heavy > 3)
                    continue;
                for (int k : members)
                    gb::paint(R, boxes[k], M);
                vek_gr_free_block(i, blocks, boxes);
            }
        }

        // Stage 2: the graphic regions.
        boost::shared_ptr<stt_image> ah, bh, ch, dh;
        stt_image* A = vek_alloc_image(ah, M->height, M->width, bpl, M->resolution);
        stt_image* B = A ? vek_alloc_image(bh, M->height, M->width, bpl, M->resolution) : nullptr;
        if (!B)
            return gr::no_memory(e);
        auto rows = [&](int (*op)(VekError*, int, uint8_t*, int, int, int, int, int), int n, stt_image* img,
                        int location, const gb::Cells& r) {
            return r.empty() || op(e, n, img->data, bpl, r.x0, r.x1, r.y0, r.y1) >= 0 ? 0 : gr::fail(e, location);
        };
        auto close_rows_columns = [&](int along_rows, int along_columns, stt_image* img, const gb::Cells& r) {
            return vek_gr_close_rows_columns(e, along_rows, along_columns, img->data, bpl, r.x0, r.x1, r.y0, r.y1);
        };
        auto close_both_ways = [&](int first, int then, stt_image* img, stt_image* scratch, const gb::Cells& r) {
            return vek_gr_close_both_ways(e, first, then, img->data, scratch->data, bpl, r.x0, r.x1, r.y0, r.y1);
        };
        gb::apply(gb::Op::Copy, A, M, mr);
        gb::apply(gb::Op::Copy, B, M, mr);
        if (rows(vek_gr_dilating_x, D4, M, 601, mr) < 0 || rows(vek_gr_eroding_x, E8, M, 612, mr) < 0
            || rows(vek_gr_dilating_y, D4, A, 601, mr) < 0 || rows(vek_gr_eroding_y, E8, A, 613, mr) < 0)
            return -1;
        gb::apply(gb::Op::Or, M, A, mr);
        gb::apply(gb::Op::Copy, A, M, mr);
        if (close_both_ways(V, R32, A, B, mr) < 0)
            return -1;
        // The rules that border the regions.
        for (int pass = 0; pass < 4; ++pass) {
            gb::apply(gb::Op::Copy, B, A, mr);
            int status = 0;
            switch (pass) {
            case 0:
                status = rows(vek_gr_dilating_x, R32, B, 601, mr);
                break;
            case 1:
                status = rows(vek_gr_dilating_y, R32, B, 608, mr);
                break;
            case 2:
                status = rows(vek_gr_eroding_y, E8, B, 613, mr) < 0 ? -1 : rows(vek_gr_closing_y, W224, B, 594, mr);
                break;
            default:
                status = rows(vek_gr_eroding_x, E8, B, 612, mr) < 0 ? -1 : rows(vek_gr_closing_x, W224, B, 593, mr);
                break;
            }
            if (status < 0)
                return -1;
            gb::apply(gb::Op::And, B, pass % 2 == 0 ? vrules : hrules, mr);
            gb::apply(gb::Op::Or, M, B, mr);
            gb::apply(gb::Op::Or, A, B, mr);
        }
        if (close_rows_columns(R32, R32, A, mr) < 0)
            return -1;
        gb::apply(gb::Op::Or, A, M, mr);

        // Stage 3: graphic blocks.
        NeutralParam neutral;
        RunList runs;
        CBoxList regions, marks;
        if (!mr.empty()) {
            if (st.vek_zn_boxes_rect(e, &neutral.param, 0, 0, A->data, bpl, mr.x0, mr.x1, mr.y0, mr.y1, regions, &runs)
                    < 0
                || st.vek_zn_boxes_rect(
                       e, &neutral.param, 0, 0, M->data, bpl, mr.x0, mr.x1, mr.y0, mr.y1, marks, nullptr)
                    < 0) {
                gr::fail(e, 530);
                return gr::fail(e, 536);
            }
        }
        std::vector<int> kept;
        int guard = regions.slots();
        for (int i = regions.first; regions.live(i) && guard-- > 0; i = regions.next(i)) {
            stt_cbox& g = regions[i];
            const int h = g.y1 - g.y0, w = g.x1 - g.x0;
            if (R * h < u(104) && R * w < u(104))
                continue;
            if (R * g.npix < u(256))
                continue;
            long S = 0;
            int g2 = marks.slots();
            for (int j = marks.first; marks.live(j) && g2-- > 0; j = marks.next(j)) {
                const stt_cbox& m = marks[j];
                if (m.x0 >= g.x0 && m.x1 <= g.x1 && m.y0 >= g.y0 && m.y1 <= g.y1)
                    S += m.npix;
            }
            if (R * S < u(256))
                continue;
            g.npix = int32_t(std::min<long>(S, INT32_MAX));
            kept.push_back(i);
        }
        std::vector<int> made;
        for (int i : kept) {
            const stt_cbox& g = regions[i];
            const int bx1 = R * g.x1 >= x1c ? x1c - 1 : R * g.x1, by1 = R * g.y1 >= y1c ? y1c - 1 : R * g.y1;
            const int k = vek_gr_blocks_new_one(e, graphics, R * g.x0, bx1, R * g.y0, by1);
            if (k < 0)
                return gr::fail(e, 536);
            graphics[k].npix = g.npix;
            graphics[k].first_child = g.first_run;
            made.push_back(k);
        }

        // Stage 4: graphical masks 1 (A) and 2 (C).
        stt_image* C = vek_alloc_image(ch, M->height, M->width, bpl, M->resolution);
        if (!C)
            return gr::no_memory(e);
        gb::clear(A, mr);
        for (int k : made) {
            const stt_block& g = graphics[k];
            const gb::Cells r { std::max(0, g.x0 / R), std::min(W, g.x1 / R), std::max(0, g.y0 / R),
                std::min(Hm, g.y1 / R) };
            gb::clear(B, mr);
            st.vek_zn_box2bmp(0, B->data, bpl, g.first_child, runs);
            if (close_rows_columns(V, V, B, r) < 0)
                return -1;
            if (!r.empty() && (vek_gr_closing_xy(e, R32, B->data, bpl, B->height, r.x0, r.x1, r.y0, r.y1) < 0))
                return gr::fail(e, 595);
            if (!r.empty() && (vek_gr_closing_yx(e, R32, B->data, bpl, B->height, r.x0, r.x1, r.y0, r.y1) < 0))
                return gr::fail(e, 596);
            gb::apply(gb::Op::Or, A, B, mr);
            if (rows(vek_gr_dilating_x, R32, B, 601, r) < 0 || rows(vek_gr_dilating_y, R32, B, 601, r) < 0)
                return -1;
            gb::apply(gb::Op::Or, C, B, mr);
        }
        log.line("\nRemmoving blocks mixed with graphics (nb blocks = ", blocks.count, ")");

        // Stage 5: text blocks mixed with graphics.
        if (gr_filter != 0) {
            const long T = long(u(128)) * u(256);
            // Black pixels of the block's boxes that meet graphics of the mask.
            const auto touching = [&](int i, const stt_image* mask) {
                long sum = 0;
                for (int k : chain(blocks, boxes, i))
                    if (gb::touches(R, boxes[k], mask))
                        sum += boxes[k].npix;
                return sum;
            };
            for (int i : text_blocks(blocks)) {
                log.line("considering text block ", i);
                if (!(blocks[i].npix < 8 * touching(i, A)))
                    continue;
                log.line(
                    "block", i, " is graphic: more than 1/8 of its pixels are 'positive' with the graphical mask 1");
                const bool small = area(blocks[i]) < T;
                for (int k : chain(blocks, boxes, i))
                    if (small || gb::touches(R, boxes[k], C))
                        give_up(R, i, k, blocks, boxes, A);
                const std::vector<int> rest = chain(blocks, boxes, i);
                if (!rest.empty()) {
                    stt_block bound {};
                    bound.x0 = bound.y0 = INT16_MAX, bound.x1 = bound.y1 = INT16_MIN;
                    for (int k : rest) {
                        bound.x0 = std::min(bound.x0, boxes[k].x0), bound.x1 = std::max(bound.x1, boxes[k].x1);
                        bound.y0 = std::min(bound.y0, boxes[k].y0), bound.y1 = std::max(bound.y1, boxes[k].y1);
                    }
                    if (area(bound) < T)
                        for (int k : rest)
                            give_up(R, i, k, blocks, boxes, A);
                }
                if (blocks[i].child_count == 0)
                    drop_block(i, blocks);
            }
            for (int i : text_blocks(blocks)) {
                if (area(blocks[i]) >= T)
                    continue;
                if (!(blocks[i].npix < 8 * touching(i, C)))
                    continue;
                log.line(
                    "block", i, " is graphic: more than 1/8 of its pixels are 'positive' with the graphical mask 2");
                for (int k : chain(blocks, boxes, i))
                    gb::paint(R, boxes[k], A);
                vek_gr_free_block(i, blocks, boxes);
            }
            // Small text blocks on a graphic block.
            const long a1 = long(u(64)) * u(64), a4 = 4 * a1;
            int gg = graphics.slots();
            for (int gi = graphics.first; graphics.live(gi) && gg-- > 0; gi = graphics.next(gi)) {
                const stt_block G = graphics[gi];
                long sum = 0;
                bool stopped = false;
                int g2 = blocks.slots();
                for (int j = blocks.first; blocks.live(j) && g2-- > 0; j = blocks.next(j)) {
                    if (!meets(blocks[j], G))
                        continue;
                    const long a = area(blocks[j]);
                    sum += a;
                    if (a >= a1 || sum >= a4) {
                        stopped = true;
                        break;
                    }
                }
                if (stopped || sum < 1)
                    continue;
                for (int i : text_blocks(blocks))
                    if (area(blocks[i]) < a1 && meets(blocks[i], G)) {
                        for (int k : chain(blocks, boxes, i))
                            gb::paint(R, boxes[k], A);
                        vek_gr_free_block(i, blocks, boxes);
                    }
            }
        }

        // Stage 6: the new mask.
        gb::apply(gb::Op::Copy, M, A, mr);
        if (close_both_ways(V, R32, A, C, mr) < 0)
            return -1;
        gb::apply(gb::Op::Copy, C, A, mr);
        if (rows(vek_gr_dilating_x, R32, C, 601, mr) < 0)
            return -1;
        gb::apply(gb::Op::And, C, vrules, mr);
        gb::apply(gb::Op::Or, A, C, mr);
        gb::apply(gb::Op::Or, M, C, mr);
        gb::apply(gb::Op::Copy, C, A, mr);
        if (rows(vek_gr_dilating_y, R32, C, 608, mr) < 0)
            return -1;
        gb::apply(gb::Op::And, C, hrules, mr);
        gb::apply(gb::Op::Or, M, C, mr);
        stt_image* D = vek_alloc_image(dh, M->height, M->width, bpl, M->resolution);
        if (!D)
            return gr::no_memory(e);
        gb::apply(gb::Op::Copy, D, M, mr);
        gb::apply(gb::Op::Or, D, hrules, mr);
        gb::apply(gb::Op::Or, D, vrules, mr);
        CBoxList framed;
        if (!mr.empty()
            && st.vek_zn_boxes_rect(e, &neutral.param, 0, 0, D->data, bpl, mr.x0, mr.x1, mr.y0, mr.y1, framed, nullptr)
                < 0) {
            gr::fail(e, 530);
            return gr::fail(e, 536);
        }
        std::vector<stt_block> temporary;
        guard = framed.slots();
        for (int i = framed.first; framed.live(i) && guard-- > 0; i = framed.next(i)) {
            const stt_cbox& f = framed[i];
            if (R * (f.y1 - f.y0) < u(128) || R * (f.x1 - f.x0) < u(128))
                continue;
            stt_block L {};
            L.x0 = int16_t(R * f.x0), L.y0 = int16_t(R * f.y0);
            L.x1 = int16_t(R * f.x1 >= x1c ? x1c - 1 : R * f.x1);
            L.y1 = int16_t(R * f.y1 >= y1c ? y1c - 1 : R * f.y1);
            L.npix = f.npix;
            temporary.push_back(L);
        }
        for (const stt_block& L : temporary) {
            bool text = false;
            for (int i : text_blocks(blocks)) {
                for (int k : chain(blocks, boxes, i)) {
                    const stt_cbox& c = boxes[k];
                    if (std::min(c.x1, L.x1) > std::max(c.x0, L.x0) && std::min(c.y1, L.y1) > std::max(c.y0, L.y0)) {
                        text = true;
                        break;
                    }
                }
                if (text)
                    break;
            }
            if (!text)
                vek_gr_or_rect(M->data, D->data, bpl, std::max(0, L.x0 / R), std::min(W, L.x1 / R),
                    std::max(0, L.y0 / R), std::min(Hm, L.y1 / R));
        }
        gb::apply(gb::Op::AndNot, hrules, M, mr);
        gb::apply(gb::Op::AndNot, vrules, M, mr);
        return mr.empty() ? 0 : vek_gr_filter_close(e, param, M, mr.x0, mr.x1, mr.y0, mr.y1);
    } catch (const std::bad_alloc&) {
        return gr::no_memory(e);
    }
}
