// Moves and half turns of layout objects, consistency checks, and debug pictures.
#include "sg_layout.h"

#include "image/drawing.h"
#include "image/image.h"
#include "image/text_stamping.h"
#include "sg_base.h"
#include "zn_segment.h"

namespace {

constexpr unsigned COLOUR_GREEN = 0x8000, COLOUR_RED = 0xFF0000, COLOUR_BLUE = 0xFF, COLOUR_BLACK = 0;
constexpr int LABEL_SIZE = 5;
constexpr int KIND_GRAPHIC = 1;
constexpr int BLOCK_KIND_GRAPHIC = 0, BLOCK_KIND_TEXT = 1;

template <class R> void flip(R& r, int H, int W)
{
    const int x0 = r.x0, x1 = r.x1, y0 = r.y0, y1 = r.y1;
    r.x0 = sg::s16(W - x1), r.x1 = sg::s16(W - x0), r.y0 = sg::s16(H - y1), r.y1 = sg::s16(H - y0);
}

template <class R> bool inside(const R& child, const vek_rect& parent)
{
    return child.x0 >= parent.x0 && child.x1 <= parent.x1 && child.y0 >= parent.y0 && child.y1 <= parent.y1;
}

unsigned zone_colour(const stt_zone& z)
{
    if (z.type == ZONE_GRAPHIC)
        return COLOUR_GREEN;
    if (z.type == ZONE_TEXT)
        return z.inverted ? COLOUR_RED : COLOUR_BLUE;
    return COLOUR_BLACK;
}

unsigned block_colour(const stt_block& b)
{
    if (b.attr == BLOCK_KIND_GRAPHIC)
        return COLOUR_GREEN;
    if (b.attr == BLOCK_KIND_TEXT)
        return b.inverted ? COLOUR_RED : COLOUR_BLUE;
    return COLOUR_BLACK;
}

unsigned box_colour(const stt_cbox& b)
{
    return b.kind == BOX_TEXT || b.kind == BOX_REVERSE ? COLOUR_BLUE : b.kind == KIND_GRAPHIC ? COLOUR_GREEN : COLOUR_BLACK;
}

// The page as a colour picture, turned to the orientation.
boost::shared_ptr<common::BasicImage> page_picture(const stt_image& page, int orientation)
{
    common::BasicImage wrapper(page.data, {page.width, page.height}, page.bytes_per_row, common::IMAGE_TYPE_BINARY,
                               page.resolution, page.resolution);
    boost::shared_ptr<common::BasicImage> out;
    if (orientation != 0)
        out = common::change_orientation(wrapper, common::PageOrientation(orientation));
    else
        out = boost::shared_ptr<common::BasicImage>(new common::BasicImage(wrapper.copy()));
    out->from_binary_to_grey();
    out->from_grey_to_color();
    return out;
}

void draw_rect(common::BasicImage& image, double x0, double x1, double y0, double y1, unsigned colour)
{
    common::draw(image, common::BasicBox<double>(x1, y1, x0, y0), colour);
}

void draw_zone(common::BasicImage& image, const stt_zone& z, const SideList& sides, int label, bool external)
{
    const unsigned c = zone_colour(z);
    common::print_text(image, std::to_string(label), {double(z.rect.x0), double(z.rect.y0)}, LABEL_SIZE, int(c), {});
    draw_rect(image, z.rect.x0, z.rect.x1, z.rect.y0, z.rect.y1, c >> 1);
    if (!sides.live(z.last_side))
        return;
    const stt_side& last = sides[z.last_side];
    double px = external ? last.ext_x1 : last.x1, py = external ? last.ext_y : last.y;
    for (int s : sg::chain(sides, z.first_side, [](const stt_side& k) { return k.next_in_zone; })) {
        const stt_side& S = sides[s];
        const double x0 = external ? S.ext_x0 : S.x0, x1 = external ? S.ext_x1 : S.x1, y = external ? S.ext_y : S.y;
        common::draw_segment(image, {px, py}, {x0, y}, c);
        common::draw_segment(image, {x0, y}, {x1, y}, c);
        px = x1, py = y;
    }
}

} // namespace

int vek_sg_reskew_point(int skew, int rows, int bpl, int x, int y, int* ox, int* oy)
{
    const SkewFrame f(skew, rows, bpl);
    f.back(x, y);
    *ox = x, *oy = y;
    return 0;
}

int vek_sg_reskew_zone(int skew, int rows, int bpl, int x0, int x1, int y0, int y1, int* ox0, int* ox1, int* oy0,
                       int* oy1)
{
    const SkewFrame f(skew, rows, bpl);
    int lx = 1 << 30, hx = -(1 << 30), ly = 1 << 30, hy = -(1 << 30);
    for (int cx : {x0, x1})
        for (int cy : {y0, y1}) {
            int x = cx, y = cy;
            f.back(x, y);
            lx = std::min(lx, x), hx = std::max(hx, x), ly = std::min(ly, y), hy = std::max(hy, y);
        }
    *ox0 = lx, *ox1 = hx, *oy0 = ly, *oy1 = hy;
    return 0;
}

int vek_sg_flip_blocks(int H, int W, BlockList& blocks)
{
    for (int b : sg::members(blocks))
        flip(blocks[b], H, W);
    return 0;
}

int vek_sg_flip_cells(int H, int W, CellList& cells)
{
    for (int c : sg::members(cells))
        flip(cells[c].rect, H, W);
    return 0;
}

int vek_sg_flip_lines(int H, int W, LineList& lines)
{
    for (int l : sg::members(lines))
        flip(lines[l].rect, H, W);
    return 0;
}

int vek_sg_flip_rows(int H, int W, TbarList& rows)
{
    for (int r : sg::members(rows)) {
        tbar& T = rows[r];
        const int start = T.start, end = T.end, low = T.low, high = T.high;
        T.start = sg::s16(W - end), T.end = sg::s16(W - start), T.low = sg::s16(H - high), T.high = sg::s16(H - low);
        T.position = sg::s16(H - T.position);
    }
    return 0;
}

bool check_blobs_are_inside(const word& w, const BlobList& blobs)
{
    const std::vector<int> bs = sg::word_blobs(blobs, w.leftmost_blob);
    for (int b : bs)
        if (!inside(blobs[b].rect, w.rect))
            return false;
    return int(bs.size()) == w.nb_blobs;
}

bool check_words_are_inside(const line& l, const WordList& words, const BlobList& blobs)
{
    const std::vector<int> ws = sg::line_words(words, l.leftmost_word());
    for (int w : ws)
        if (!inside(words[w].rect, l.rect) || !check_blobs_are_inside(words[w], blobs))
            return false;
    return int(ws.size()) == l.nb_items;
}

bool check_lines_are_inside(const cell& c, const LineList& lines, const WordList& words, const BlobList& blobs)
{
    const std::vector<int> ls = sg::zone_lines(lines, c.first_line);
    for (int l : ls)
        if (!check_words_are_inside(lines[l], words, blobs))
            return false;
    return int(ls.size()) == c.nb_lines;
}

bool check_lines_are_inside(const stt_zone& z, const LineList& lines, const WordList& words, const BlobList& blobs)
{
    if (z.type != ZONE_TEXT)
        return false;
    const std::vector<int> ls = sg::zone_lines(lines, z.first_child);
    for (int l : ls)
        if (!inside(lines[l].rect, z.rect) || !check_words_are_inside(lines[l], words, blobs))
            return false;
    return int(ls.size()) == z.nb_lines;
}

bool check_cells_are_inside(const stt_zone& z, const CellList& cells, const LineList& lines, const WordList& words,
                            const BlobList& blobs)
{
    if (z.type != ZONE_TABLE)
        return false;
    const std::vector<int> cs = sg::chain(cells, z.first_child, [](const cell& k) { return k.right_in_zone; });
    for (int c : cs)
        if (!check_lines_are_inside(cells[c], lines, words, blobs))
            return false;
    return int(cs.size()) == z.nb_lines;
}

boost::shared_ptr<common::BasicImage> make_image(const ZoneList& zones, const SideList& sides, const stt_image& page,
                                                 bool external, int orientation)
{
    auto image = page_picture(page, orientation);
    for (int z : sg::members(zones))
        draw_zone(*image, zones[z], sides, z, external);
    return image;
}

boost::shared_ptr<common::BasicImage> make_image(const CBoxList& boxes, const stt_image& page, double scale)
{
    auto image = page_picture(page, 0);
    for (int b : sg::members(boxes)) {
        const stt_cbox& B = boxes[b];
        draw_rect(*image, B.x0 * scale, B.x1 * scale, B.y0 * scale, B.y1 * scale, box_colour(B));
    }
    return image;
}

boost::shared_ptr<common::BasicImage> make_image(const BlockList& blocks, const stt_image& page, double scale,
                                                 int orientation)
{
    auto image = page_picture(page, orientation);
    for (int b : sg::members(blocks)) {
        const stt_block& K = blocks[b];
        const unsigned c = block_colour(K);
        draw_rect(*image, K.x0 * scale, K.x1 * scale, K.y0 * scale, K.y1 * scale, c);
        common::print_text(*image, std::to_string(b), {K.x0 * scale, K.y0 * scale}, LABEL_SIZE, int(c), {});
    }
    return image;
}
