// Underlines of lines: wide boxes merged with the text above them are cut from it, free thin
// boxes under the text become underlines, the text boxes over an underline are marked, and the
// underlines leave their lines.
#include "sg_segment.h"

#include "sg_base.h"
#include "underline_cut.h"
#include "zn_sides.h"

namespace {

constexpr uint8_t KIND_TEXT = 0, KIND_UNDERLINED = 4, KIND_UNDERLINE = 5, KIND_UNDERLINED_LAST = 7;
constexpr int CODE_DETECT = 0x0220, CODE_APPEND = 0x0022;

std::vector<int> line_boxes(const BoxList& boxes, int first)
{
    return sg::chain(boxes, first, [](const stt_box& b) { return b.next_in_line; });
}

struct Overlap {
    int C = 0, T = 32767, D = 0;
};

Overlap overlap(const BoxList& boxes, const std::vector<int>& chain, int b)
{
    const stt_box& B = boxes[b];
    Overlap o;
    for (int x : chain) {
        const stt_box& X = boxes[x];
        if (X.rect.x0 > B.rect.x1)
            break;
        if (x == b || X.rect.x1 <= B.rect.x0)
            continue;
        o.C += std::min(X.rect.x1, B.rect.x1) - std::max(X.rect.x0, B.rect.x0);
        o.T = std::min<int>(o.T, X.rect.y0), o.D = std::max<int>(o.D, X.rect.y1);
    }
    return o;
}

// A wide box merged with text: cut it; 0 unchanged, 1 cut, -1 failure.
int merged(const VekError* e, stt_param* param, const uint8_t* bitmap, int bpl, LineList& lines, int l, BoxList& boxes,
           int b, int L64)
{
    stt_box& B = boxes[b];
    CBoxList out;
    const int r = vek_gr_underline_detect(sg::mut(e), param, B.inverted, 0, L64, L64, bitmap, bpl, B.rect.x0, B.rect.x1,
                                          B.rect.y0, B.rect.y1, out);
    if (r < 0)
        return sg::fail(e, CODE_DETECT);
    if (r == 0)
        return 0;
    boxes[b].kind = KIND_UNDERLINE;
    for (int c : sg::members(out)) {
        if (out[c].kind == KIND_UNDERLINE)
            continue;
        const int n = boxes.insert(-2);
        if (n < 0)
            return sg::no_memory(e, CODE_APPEND);
        stt_box& N = boxes[n];
        N = stt_box{};
        N.rect = {out[c].x0, out[c].x1, out[c].y0, out[c].y1};
        N.underline_bottom = out[c].y1;
        N.inverted = boxes[b].inverted;
        N.kind = out[c].kind == BOX_UNDERLINE ? uint8_t(BOX_UNDERLINE) : KIND_TEXT;
        N.stats[0] = out[c].nruns, N.stats[1] = out[c].nforks, N.stats[2] = out[c].npix, N.stats[3] = out[c].perimeter;
        vek_sg_page_box_in_line(lines, boxes, l, n);
    }
    return 1;
}

int mark_line(const VekError* e, stt_param* param, const uint8_t* bitmap, int bpl, LineList& lines, int l,
              BoxList& boxes)
{
    const int r = sg::resolution(param);
    const int L64 = sg::at_dpi(64, r), L32 = sg::at_dpi(32, r), L8 = sg::at_dpi(8, r);
    for (int b : line_boxes(boxes, lines[l].first_box)) {
        if (!boxes.live(b) || boxes[b].kind != KIND_TEXT)
            continue;
        const std::vector<int> chain = line_boxes(boxes, lines[l].first_box);
        const stt_box& B = boxes[b];
        const int w = B.rect.x1 - B.rect.x0, h = B.rect.y1 - B.rect.y0;
        const Overlap o = overlap(boxes, chain, b);
        const int g = o.T - B.rect.y1 >= 0 ? o.T - B.rect.y1 : B.rect.y0 - o.D;
        if (w > L64 && w > 2 * lines[l].mean_box_height) {
            if (2 * o.C <= w || (g > 0 && !(o.D - o.T > 4 * h)))
                continue;
            if (merged(e, param, bitmap, bpl, lines, l, boxes, b, L64) < 0)
                return -1;
        } else if (w > L32 && h <= L8 && 3 * o.C > 2 * w && o.D - o.T > 4 * h) {
            boxes[b].kind = KIND_UNDERLINE;
        }
    }
    for (int u : line_boxes(boxes, lines[l].first_box)) {
        if (boxes[u].kind != KIND_UNDERLINE)
            continue;
        const stt_box U = boxes[u];
        int last = -1, previous_of_u = -1, previous = -1;
        for (int v : line_boxes(boxes, lines[l].first_box)) {
            if (v == u)
                previous_of_u = previous;
            previous = v;
            stt_box& V = boxes[v];
            if (V.rect.x0 > U.rect.x1)
                break;
            if (v == u || V.kind != KIND_TEXT)
                continue;
            if ((U.rect.x0 < V.rect.x1 && V.rect.x0 <= U.rect.x1) || V.rect.x1 == U.rect.x0) {
                V.kind = KIND_UNDERLINED;
                V.underline_bottom = U.underline_bottom;
                if (last < 0 || V.rect.x1 > boxes[last].rect.x1)
                    last = v;
            }
        }
        if (last >= 0)
            boxes[last].kind = KIND_UNDERLINED_LAST;
        if (previous_of_u < 0) {
            for (int v : line_boxes(boxes, lines[l].first_box)) {
                if (v == u)
                    break;
                previous_of_u = v;
            }
        }
        zn_page_box_out_of_line(lines, boxes, l, previous_of_u, u);
    }
    return 0;
}

} // namespace

int vek_sg_page_box_in_line(LineList& lines, BoxList& boxes, int l, int b)
{
    if (!lines.live(l) || !boxes.live(b))
        return -1;
    line& L = lines[l];
    int previous = -1, at = L.first_box, guard = boxes.slots();
    while (boxes.live(at) && guard-- > 0 && boxes[at].rect.x0 <= boxes[b].rect.x0)
        previous = at, at = boxes[at].next_in_line;
    boxes[b].next_in_line = boxes.live(at) ? at : -1;
    if (previous < 0)
        L.first_box = b;
    else
        boxes[previous].next_in_line = b;
    if (boxes[b].next_in_line < 0)
        L.last_box = b;
    boxes[b].line = l;
    ++L.nb_items;
    return 0;
}

int vek_sg_add_underline(const VekError* e, stt_param* param, const uint8_t* bitmap, int bpl, stt_zone* zone,
                         CellList& cells, LineList& lines, BoxList& boxes)
{
    if (!zone || (zone->type != ZONE_TEXT && zone->type != ZONE_TABLE))
        return 0;
    for (int l : sg::lines_of_zone(*zone, &cells, lines))
        if (mark_line(e, param, bitmap, bpl, lines, l, boxes) < 0)
            return -1;
    return 0;
}
