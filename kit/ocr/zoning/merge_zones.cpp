// Merging text zones: a text zone that continues another one downwards, with alike line heights,
// nothing printed between them and no other text zone beside them nor level with the upper one's
// last line, joins it into one zone whose outline stays a simple polygon.
#include "zn_sides.h"

#include "graphics.h"
#include "masks.h"
#include "zn_codes.h"
#include "zn_lines.h"
#include "zn_zones.h"
#include "zones.h"

namespace {

constexpr int MIN_OVERLAP = 2;
constexpr int GAP_HEIGHTS = 3;

class ZoneMerge {
public:
    ZoneMerge(const VekError* e, stt_param* param, int inverted, int orientation, int h, const uint8_t* bitmap,
              int height, int width, int bpl, stt_image* mask, ZoneList& zones, SideList& sides, LineList& lines)
        : e_(e), param_(param), inverted_(inverted), orientation_(orientation), h_(h), bitmap_(bitmap),
          height_(height), width_(width), bpl_(bpl), mask_(mask), zones_(zones), sides_(sides), lines_(lines)
    {
    }
    int run();

private:
    bool blank_rows(int r0, int r1, int from, int to) const
    {
        if (r0 > r1)
            return false;
        for (int y = r0; y < r1; ++y)
            if (vek_zn_sides_color(from, to, y, bitmap_, height_, width_, bpl_, inverted_, orientation_) != 1)
                return false;
        return true;
    }
    bool joinable(int a, int b);
    int join(int a, int b);
    int last_line(int z) const;
    int previous_side(int z, int s) const;

    const VekError* e_;
    stt_param* param_;
    int inverted_, orientation_, h_;
    const uint8_t* bitmap_;
    int height_, width_, bpl_;
    stt_image* mask_;
    ZoneList& zones_;
    SideList& sides_;
    LineList& lines_;
};

int ZoneMerge::last_line(int z) const
{
    const std::vector<int> chain = zn_chain_lines(zones_[z].first_child, lines_);
    return chain.empty() ? -1 : chain.back();
}

// The side before `s` in the zone's chain, -1 when `s` is the first.
int ZoneMerge::previous_side(int z, int s) const
{
    int previous = -1;
    for (int d : zn_zone_chain(zones_[z], sides_)) {
        if (d == s)
            return previous;
        previous = d;
    }
    return -1;
}

bool ZoneMerge::joinable(int a, int b)
{
    const stt_zone &A = zones_[a], &B = zones_[b];
    const int dy = B.rect.y0 - A.rect.y1;
    if (dy < 1 || dy >= GAP_HEIGHTS * h_)
        return false;
    if (std::min(A.rect.x1, B.rect.x1) - std::max(A.rect.x0, B.rect.x0) < MIN_OVERLAP)
        return false;
    if (A.type != ZONE_TEXT || B.type != ZONE_TEXT || A.source != 0 || B.source != 0 ||
        (A.text_direction != 0 && A.text_direction != 2) || A.text_direction != B.text_direction ||
        A.inverted != B.inverted)
        return false;
    if (A.nb_lines < 1 || B.nb_lines < 1)
        return false;
    const int la = last_line(a), lb = B.first_child;
    if (!lines_.live(la) || !lines_.live(lb))
        return false;
    const int ha = lines_[la].mean_box_height, hb = lines_[lb].mean_box_height;
    const int E = std::max(ha, hb) > 0 ? std::min(ha, hb) * std::min(ha, hb) / std::max(ha, hb) : 0;
    if (!(lines_[lb].rect.y0 - lines_[la].rect.y1 < GAP_HEIGHTS * E))
        return false;
    if (!sides_.live(A.last_side_sorted) || !sides_.live(B.first_side_sorted))
        return false;
    const stt_side &SA = sides_[A.last_side_sorted], &SB = sides_[B.first_side_sorted];
    const int LA = SA.x0, RA = SA.x1, RB = SB.x0, LB = SB.x1;
    if (std::min(RA, RB) - std::max(LA, LB) < MIN_OVERLAP)
        return false;
    zn::Rect u = zn::rect_of(A.rect);
    u.grow(B.rect);
    for (int c : zn::members(zones_)) {
        if (c == a || c == b || zones_[c].type != ZONE_TEXT)
            continue;
        const vek_rect& C = zones_[c].rect;
        const int dx = C.x0 - u.x1 >= 0 ? C.x0 - u.x1 : (u.x0 - C.x1 >= 0 ? u.x0 - C.x1 : 0);
        const int dyc = C.y0 - u.y1 >= 0 ? C.y0 - u.y1 : (u.y0 - C.y1 >= 0 ? u.y0 - C.y1 : 0);
        if (dx <= 0 && dyc <= 0)
            return false;
        if (zones_[c].nb_lines == 1 && lines_.live(zones_[c].first_child)
            && zn::level_beside(lines_[la], lines_[zones_[c].first_child].rect))
            return false;
    }
    const int s = zn::mask_scale(param_);
    return vek_gr_test_color(std::max(LA, LB) / s, std::min(RA, RB) / s, SA.y / s, SB.y / s, mask_->data,
                             std::min<int>(mask_->width, 8 * mask_->bytes_per_row), mask_->height,
                             mask_->bytes_per_row, 0) == 0;
}

int ZoneMerge::join(int a, int b)
{
    stt_zone& A = zones_[a];
    stt_zone& B = zones_[b];
    const int SA = A.last_side_sorted, SB = B.first_side_sorted;
    const int pA = previous_side(a, SA);
    const int nA = sides_[SA].next_in_zone != -1 ? sides_[SA].next_in_zone : A.first_side;
    int pB = previous_side(b, SB);
    if (pB == -1)
        pB = B.last_side;
    const int nB = sides_[SB].next_in_zone != -1 ? sides_[SB].next_in_zone : B.first_side;
    const int ya = sides_[SA].y, yb = sides_[SB].y;
    int LA = sides_[SA].x0, RA = sides_[SA].x1, RB = sides_[SB].x0, LB = sides_[SB].x1;
    // Widening where the paper between the zones is blank.
    if (LA < LB && blank_rows(ya, sides_[nB].y, LA, LB))
        sides_[SB].x1 = sides_[nB].x0 = zn::s16(LA), LB = LA;
    else if (LA > LB && sides_.live(pA) && blank_rows(sides_[pA].y, yb, LB, LA))
        sides_[pA].x1 = sides_[SA].x0 = zn::s16(LB), LA = LB;
    if (RA > RB && blank_rows(ya, sides_[pB].y, RB, RA))
        sides_[SB].x0 = sides_[pB].x1 = zn::s16(RA), RB = RA;
    else if (RA < RB && blank_rows(sides_[nA].y, yb, RA, RB))
        sides_[nA].x0 = sides_[SA].x1 = zn::s16(RB), RA = RB;
    // The two chains become one.
    sides_[B.last_side].next_in_zone = B.first_side;
    const int after_SA = sides_[SA].next_in_zone;
    auto link = [&](int from, int to) {
        if (from == -1)
            zones_[a].first_side = to;
        else
            sides_[from].next_in_zone = to;
    };
    std::vector<int> gone;
    if (LA == LB && RA == RB) {
        link(pA, nB), link(pB, after_SA), gone = {SA, SB};
    } else if (LA == LB && RB < RA) {
        link(pA, nB), link(pB, SA), sides_[SA].x0 = zn::s16(RB), gone = {SB};
    } else if (LA == LB && RB > RA) {
        link(pA, nB), link(pB, SB), sides_[SB].next_in_zone = after_SA, sides_[SB].x1 = zn::s16(RA), gone = {SA};
    } else if (LB > LA && RA == RB) {
        link(pB, after_SA), sides_[SA].next_in_zone = nB, sides_[SA].x1 = zn::s16(LB), gone = {SB};
    } else if (LB < LA && RA == RB) {
        link(pB, after_SA), link(pA, SB), sides_[SB].x0 = zn::s16(LA), gone = {SA};
    } else {
        sides_[SA].next_in_zone = nB, sides_[SB].next_in_zone = after_SA;
        sides_[SA].x1 = zn::s16(LB);
        if (LB < LA)
            sides_[SA].y = zn::s16(yb);
        sides_[SB].x1 = zn::s16(RA);
        if (RB < RA)
            sides_[SB].y = zn::s16(ya);
    }
    for (int s : gone)
        sides_.remove(s);
    // The joined outline: a chain that does not close within the sides there are is refused.
    stt_zone& Z = zones_[a];
    std::vector<int> chain;
    std::vector<bool> seen(size_t(sides_.slots()), false);
    int s = Z.first_side;
    for (; sides_.live(s) && !seen[size_t(s)]; s = sides_[s].next_in_zone) {
        seen[size_t(s)] = true;
        chain.push_back(s);
    }
    if (s != -1 || chain.empty())
        return -1;
    for (int d : chain)
        sides_[d].zone = a;
    Z.last_side = chain.back();
    Z.nb_sides = int32_t(chain.size());
    if (vek_zn_sides_filter(Z, sides_) < 0)
        zn::fail(e_, zn::CODE_SIDE_FILTER);
    try {
        zn_zone_sort_sides(Z, sides_);
    } catch (const std::exception&) {
        return -1;
    }
    if (vek_gr_check_crossing(zn::mut(e_), Z.first_side, sides_) != 0)
        return -1;
    stt_zone& B2 = zones_[b];
    const int total = Z.nb_lines + B2.nb_lines;
    Z.skew = zn::s16(total ? int16_t(Z.skew * Z.nb_lines + B2.skew * B2.nb_lines) / total : 0);
    const int la = last_line(a);
    lines_[la].next_in_parent = B2.first_child;
    lines_[B2.first_child].prev_in_parent = la;
    for (int l : zn_chain_lines(B2.first_child, lines_))
        lines_[l].parent = a;
    Z.nb_lines = total;
    zones_.remove(b);
    return 0;
}

int ZoneMerge::run()
{
    long budget = long(zones_.count) + 1;
    for (bool joined = true; joined && budget-- > 0;) {
        joined = false;
        for (int a : zn::members(zones_)) {
            for (int b : zn::members(zones_)) {
                if (b == a || !joinable(a, b))
                    continue;
                if (join(a, b) < 0)
                    return -1;
                joined = true;
                break;
            }
            if (joined)
                break;
        }
    }
    return 0;
}

} // namespace

int vek_zn_merge_text_zones(const VekError* e, stt_param* param, int inverted, int orientation, int h,
                            const uint8_t* bitmap, int height, int width, int bpl, const stt_image* mask,
                            const stt_image* table_image, ZoneList& zones, SideList& sides, LineList& lines)
{
    if (zn::settings(param).arabic)
        return 0;
    if (!mask || !mask->data || !table_image || !table_image->data)
        return -1;
    boost::shared_ptr<stt_image> held;
    stt_image* combined = vek_gr_copy(zn::mut(e), mask, held);
    if (!combined)
        return zn::no_memory(e);
    if (table_image->bytes_per_row == combined->bytes_per_row)
        vek_gr_or(combined->data, table_image->data, std::min(combined->height, table_image->height),
                  combined->bytes_per_row);
    if (zones.count == 0)
        return 0;
    try {
        ZoneMerge m(e, param, inverted, orientation, h, bitmap, height, width, bpl, combined, zones, sides, lines);
        return m.run();
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
}
