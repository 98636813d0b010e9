// Boxes of a zone: the first stage of block analysis. The zone's pixels become its connected boxes
// with the non-text mask, dithered and halftone areas, photos, the page orientation and alphabet,
// reverse-video areas, underlines, non-text areas and the skew settled; at the end the zone
// rectangle, the boxes and the mask are turned into the detected orientation.
#include "zn_blocks.h"

#include "dither.h"
#include "graphic_blocks.h"
#include "halftone.h"
#include "nontext.h"
#include "reverse_video.h"
#include "underline_cut.h"
#include "zn_boxes.h"
#include "zn_codes.h"
#include "zn_segment.h"

#include <iomanip>
#include <sstream>

namespace {

constexpr int DIAGNOSTICS_BIT = 0x10;
constexpr int COORDINATE_DIGITS = 4;

void print_boxes(const VekError* e, const CBoxList& boxes)
{
    VekLogger* log = e ? e->logger() : nullptr;
    if (!log || !(log->dumpFlags() & DIAGNOSTICS_BIT))
        return;
    std::ostringstream& s = log->stream();
    s << "<ZN_BOXES_PRINT Description=\"Logging vek_zn_boxes_print()\">\n";
    auto coordinate = [&](const char* label, int v) {
        s << label << std::setw(COORDINATE_DIGITS) << std::setfill('0') << v;
    };
    for (int b : zn::members(boxes)) {
        s << "<BOX ID=\"" << b << "\">";
        coordinate("x0:", boxes[b].x0);
        coordinate(" x1:", boxes[b].x1);
        coordinate(" y0:", boxes[b].y0);
        coordinate(" y1:", boxes[b].y1);
        s << "</BOX>\n";
    }
    s << "</ZN_BOXES_PRINT>\n";
    log->flushSS(0, vek::SEV_DUMP, 0);
}

// Boxes, the box filter and photos: steps 4 to 7, also run again after halftone marking.
int extract(const VekError* e, stt_param* param, int colour, int drop_border, stt_image* page, const uint8_t* grey,
            stt_zone* zone, SideList& sides, stt_image* mask, CBoxList& boxes, const CBoxList& dithered,
            int preset, int* orientation)
{
    if (vek_zn_boxes(e, param, colour, drop_border, page->data, page->bytes_per_row, grey, page->height, page->width,
                     zone, sides, mask ? mask->data : nullptr, boxes, nullptr) < 0)
        return zn::fail(e, zn::CODE_BOXES);
    if (zn::stopped(param))
        return 1;
    *orientation = preset;
    vek_zn_boxes_filter_graphic(boxes, dithered);
    if (!zn::settings(param).auto_orientation &&
        vek_zn_boxes_filter(e, param, *orientation % 2 == 0, colour, page->data, page->bytes_per_row, boxes) < 0)
        return -1;
    if (zn_sg_photo(e, param, boxes, page) < 0)
        return zn::fail(e, zn::CODE_PHOTO);
    return 0;
}

// Step 18: the zone, the boxes and the mask in the detected orientation.
int turn(const VekError* e, int orientation, const stt_image* page, stt_zone* zone, CBoxList& boxes,
         boost::shared_ptr<stt_image>& mask)
{
    int W = page->width, H = page->height;
    vek_rect& r = zone->rect;
    if (orientation == 1 || orientation == 3) {
        r = vek_rect{r.y0, r.y1, zn::s16(W - r.x1), zn::s16(W - r.x0)};
        vek_sg_rotate_boxes(W, boxes);
        boost::shared_ptr<stt_image> turned;
        if (!vek_gr_rotate_270(zn::mut(e), mask.get(), turned))
            return zn::fail(e, zn::CODE_TURN_MASK);
        mask = turned;
        std::swap(W, H);
    }
    if (orientation == 2 || orientation == 3) {
        r = vek_rect{zn::s16(W - r.x1), zn::s16(W - r.x0), zn::s16(H - r.y1), zn::s16(H - r.y0)};
        vek_sg_flip_boxes(H, W, boxes);
        boost::shared_ptr<stt_image> turned;
        if (!vek_gr_rotate_180(zn::mut(e), mask.get(), turned))
            return zn::fail(e, zn::CODE_TURN_MASK);
        mask = turned;
    }
    if (orientation == 1) {
        boost::shared_ptr<stt_image> copy;
        if (!vek_gr_copy(zn::mut(e), mask.get(), copy))
            return zn::fail(e, zn::CODE_COPY_MASK);
        mask = copy;
    }
    return 0;
}

} // namespace

int vek_zn_blocks_boxes(const VekError* e, stt_param* param, int inverted, int drop_border, int halftone,
                        stt_image* page, stt_image* cleaned, const uint8_t* grey, stt_zone* zone, SideList& sides,
                        int* skew, int* orientation, int* alphabet, CBoxList& boxes,
                        boost::shared_ptr<stt_image>& mask)
{
    VekError* me = zn::mut(e);
    if (zn::stopped(param))
        return 1;
    if (!vek_gr_create(me, zn::mask_scale(param), page->height, page->width, page->bytes_per_row, page->resolution,
                       mask))
        return zn::fail(e, zn::CODE_MASK);
    if (zn::stopped(param))
        return 1;
    CBoxList dithered;
    if (vek_gr_dither(me, param, inverted, page, zone, sides, mask.get(), dithered) < 0)
        return zn::fail(e, zn::CODE_DITHER);
    if (zn::stopped(param))
        return 1;
    const int preset = zn::settings(param).unset;
    int r = extract(e, param, inverted, drop_border, page, grey, zone, sides, mask.get(), boxes, dithered, preset,
                    orientation);
    if (r != 0)
        return r;
    if (inverted == 0 && halftone) {
        const int marked = vek_gr_halftone_boxes(me, param, page, boxes);
        if (marked < 0)
            return zn::fail(e, zn::CODE_BOXES);
        if (marked > 0) {
            boxes.clear();
            r = extract(e, param, 0, drop_border, page, grey, zone, sides, mask.get(), boxes, dithered, preset,
                        orientation);
            if (r != 0)
                return r;
        }
    }
    if (zn::stopped(param))
        return 1;
    print_boxes(e, boxes);
    const int type = param && param->context ? param->context->text_type : 0;
    if (type == 1 || type == 15) {
        vek_zn_boxes_merge(boxes, zn::U(param, 4), zn::U(param, 4));
        if (zn::stopped(param))
            return 1;
    }
    const stt_segmset& s = zn::settings(param);
    if (s.auto_orientation || s.auto_alphabet) {
        if (vek_zn_orient(e, param, inverted, page->data, page->height, page->width, page->bytes_per_row, boxes,
                          orientation, alphabet) < 0)
            return zn::fail(e, zn::CODE_ORIENT);
        if (vek_zn_boxes_filter(e, param, *orientation % 2 == 0, inverted, page->data, page->bytes_per_row, boxes) < 0)
            return -1;
        if (zn_sg_photo(e, param, boxes, page) < 0)
            return zn::fail(e, zn::CODE_PHOTO);
        if (zn::stopped(param))
            return 1;
    }
    const int parity = *orientation % 2;
    if (vek_gr_revers_detect(me, param, inverted, parity, cleaned, boxes) < 0)
        return zn::fail(e, zn::CODE_REVERSE_VIDEO);
    if (zn::stopped(param))
        return 1;
    if (vek_gr_underline(me, param, inverted, parity, cleaned, boxes) < 0)
        return zn::fail(e, zn::CODE_UNDERLINE_DETECTION);
    if (zn::stopped(param))
        return 1;
    if (vek_gr_nontext(me, param, inverted, cleaned, zone, sides, boxes, mask.get()) < 0)
        return zn::fail(e, zn::CODE_NONTEXT);
    if (zn::stopped(param))
        return 1;
    const vek_rect z = zone->rect;
    if (vek_gr_revers_add(me, param, inverted, parity, cleaned, mask.get(), z.x0, z.x1, z.y0, z.y1, boxes) < 0)
        return zn::fail(e, zn::CODE_REVERSE_VIDEO);
    if (zn::stopped(param))
        return 1;
    if (s.segmentation_pass == 1 && vek_gr_segment(me, param, inverted, page, mask.get(), zone, sides, boxes) < 0)
        return zn::fail(e, zn::CODE_REVERSE_VIDEO);
    if (zn::stopped(param))
        return 1;
    if (turn(e, *orientation, page, zone, boxes, mask) < 0)
        return -1;
    if (zn::stopped(param))
        return 1;
    const vek_rect t = zone->rect;
    if (zn_sg_skew(param, boxes, t.x0, t.x1, t.y0, t.y1, skew) < 0)
        return zn::fail(e, zn::CODE_SKEW);
    if (*orientation != 0 && vek_zn_boxes_sort_y1(e, boxes) < 0)
        return zn::fail(e, zn::CODE_SORT_Y1);
    return zn::stopped(param) ? 1 : 0;
}
