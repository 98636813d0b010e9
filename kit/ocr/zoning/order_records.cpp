// The records of the reading order: zones in the reading frame with their sides, the delimiter
// chains, and the comparison of two zones.
#include "zn_order.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int OVERLAP_SLOPE = 5; // a left edge this many times further off than the top edge decides

int y_centre(const OrderBox& b) { return (b.top() + b.bottom()) / 2; }
int x_centre(const OrderBox& b) { return (b.left() + b.right()) / 2; }

Side side_from(int y, int start, int end)
{
    return Side{y, std::min(start, end), std::max(start, end), start >= end};
}
int start_of(const Side& s) { return s.reversed ? s.x_hi : s.x_lo; }
int end_of(const Side& s) { return s.reversed ? s.x_lo : s.x_hi; }

bool above(const OrderBox& a, const OrderBox& b) { return a.bottom() < b.top(); }
bool left_of(const OrderBox& a, const OrderBox& b) { return a.right() < b.left(); }

} // namespace

bool boxYCenterLowerThan(const OrderBox& a, const OrderBox& b) { return y_centre(a) < y_centre(b); }
bool boxXCenterLowerThan(const OrderBox& a, const OrderBox& b) { return x_centre(a) < x_centre(b); }

Zone::Zone() = default;

Zone::Zone(int32_t id_, const OrderBox& box_, bool horizontal_, bool arabic_)
    : box(box_), id(id_), horizontal(horizontal_), arabic(arabic_)
{
}

Zone::Zone(int32_t id_, const std::vector<Side>& sides_, const OrderBox& box_, bool horizontal_, bool arabic_,
           common::PageOrientation orientation, const OrderBox& page)
    : sides(sides_), box(box_), id(id_), horizontal(horizontal_), arabic(arabic_)
{
    page.change_orientation(orientation, box);
    rotate_sides(sides, orientation, page);
    sorted_sides = sides;
    common::quick_sort(sorted_sides.begin(), sorted_sides.end(), OrderYGreaterThan());
    for (size_t k = 0; k < sides.size(); ++k)
        side_index[sides[k]] = int(k);
}

void Zone::rotate_sides(std::vector<Side>& s, common::PageOrientation orientation, const OrderBox& P) const
{
    const int o = int(orientation);
    if (o == 0)
        return;
    if (o < 0 || o > 3)
        throw common::BasicException("error, undefined rotation", common::ERROR_UNDEFINED_ROTATION);
    std::vector<Side> turned;
    turned.reserve(s.size());
    const int px0 = P.left(), py0 = P.top(), px1 = P.right(), py1 = P.bottom();
    for (size_t k = 0; k < s.size(); ++k) {
        const Side& side = s[k];
        if (o == 2) {
            turned.push_back(side_from(py0 + py1 - side.y, px0 + px1 - start_of(side), px0 + px1 - end_of(side)));
            continue;
        }
        const Side& p = s[k == 0 ? s.size() - 1 : k - 1];
        if (o == 1)
            turned.push_back(side_from(px1 + py0 - end_of(p), p.y + px0 - py0, side.y + px0 - py0));
        else
            turned.push_back(side_from(end_of(p) - px0 + py0, px0 + py1 - p.y, px0 + py1 - side.y));
    }
    s = turned;
}

const Side& Zone::lowest_side() const { return sides[size_t(side_index.at(sorted_sides.front()))]; }
const Side& Zone::topmost_side() const { return sides[size_t(side_index.at(sorted_sides.back()))]; }

// ---- Delimiter chains ---------------------------------------------------------------------------------

ZoneVerticalDelimiters::ZoneVerticalDelimiters(const std::vector<OrderBox>& b) : DelimiterChain(b)
{
    common::quick_sort(boxes.begin(), boxes.end(), boxYCenterLowerThan);
}

bool ZoneVerticalDelimiters::operator<(const ZoneVerticalDelimiters& o) const
{
    return y_centre(boxes.front()) < y_centre(o.boxes.front());
}

bool ZoneVerticalDelimiters::is_right_delimiter_of_zone(int y, int x) const
{
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const OrderBox& b) { return b.top() <= y && y <= b.bottom() && b.left() >= x; });
}

bool ZoneVerticalDelimiters::is_left_delimiter_of_zone(int y, int x) const
{
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const OrderBox& b) { return b.top() <= y && y <= b.bottom() && b.left() <= x; });
}

ZoneVerticalDelimiters ZoneVerticalDelimiters::get_merged_delimiters(const ZoneVerticalDelimiters& a,
                                                                     const ZoneVerticalDelimiters& b)
{
    const OrderBox& last = a.boxes.back();
    const OrderBox& first = b.boxes.front();
    return joined(a, b,
        OrderBox(std::min(last.right(), first.right()), std::max(last.bottom(), first.bottom()),
            std::max(last.left(), first.left()), std::min(last.top(), first.top())));
}

ZoneHorizontalDelimiters::ZoneHorizontalDelimiters(const std::vector<OrderBox>& b) : DelimiterChain(b)
{
    common::quick_sort(boxes.begin(), boxes.end(), boxXCenterLowerThan);
}

bool ZoneHorizontalDelimiters::operator<(const ZoneHorizontalDelimiters& o) const
{
    return x_centre(boxes.front()) < x_centre(o.boxes.front());
}

bool ZoneHorizontalDelimiters::is_top_delimiter_of_zone(int y, int x) const
{
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const OrderBox& b) { return b.left() <= x && x <= b.right() && b.top() <= y; });
}

bool ZoneHorizontalDelimiters::is_bottom_delimiter_of_zone(int y, int x) const
{
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const OrderBox& b) { return b.left() <= x && x <= b.right() && b.top() >= y; });
}

ZoneHorizontalDelimiters ZoneHorizontalDelimiters::get_merged_delimiters(const ZoneHorizontalDelimiters& a,
                                                                         const ZoneHorizontalDelimiters& b)
{
    const OrderBox& last = a.boxes.back();
    const OrderBox& first = b.boxes.front();
    return joined(a, b,
        OrderBox(std::max(last.right(), first.right()), std::min(last.bottom(), first.bottom()),
            std::min(last.left(), first.left()), std::max(last.top(), first.top())));
}

// ---- The comparison ---------------------------------------------------------------------------------------

ZoneLowerThan::ZoneLowerThan(const std::vector<OrderBox>& h, const std::vector<OrderBox>& v,
                             const std::vector<ZoneVerticalDelimiters>& vd,
                             const std::vector<ZoneHorizontalDelimiters>& hd)
    : horizontal_rules(h), vertical_rules(v), vertical_delimiters(vd), horizontal_delimiters(hd)
{
}

bool ZoneLowerThan::operator()(const Zone& a, const Zone& b) const
{
    if (a.arabic && b.arabic)
        return arabic_lower_than(a, b);
    if (a.horizontal || b.horizontal)
        return regular_lower_than(a, b);
    return asian_lower_than(a, b);
}

ZoneLowerThan::Verdict ZoneLowerThan::rule_tests(const OrderBox& A, const OrderBox& B, const OrderBox& Q,
                                                 const OrderBox& R) const
{
    size_t i = 0;
    while (i < horizontal_rules.size() && horizontal_rules[i].bottom() <= A.bottom())
        ++i;
    for (; i < horizontal_rules.size() && horizontal_rules[i].top() <= B.top(); ++i) {
        const OrderBox& r = horizontal_rules[i];
        if (r.left() < B.right() && r.right() > A.left())
            return Verdict::First;
    }
    size_t k = 0;
    while (k < vertical_rules.size() && vertical_rules[k].right() <= Q.right())
        ++k;
    for (; k < vertical_rules.size() && vertical_rules[k].left() <= R.left(); ++k) {
        const OrderBox& r = vertical_rules[k];
        if (r.top() <= A.bottom() && r.bottom() >= B.top())
            return Verdict::Second;
    }
    return Verdict::Open;
}

bool ZoneLowerThan::overlap_order(const OrderBox& a, const OrderBox& b, bool F) const
{
    const bool G = a.top() < b.top();
    if (F && G)
        return true;
    if (!F && !G)
        return false;
    if ((a.top() > b.top() && a.bottom() < b.bottom()) || (b.top() > a.top() && b.bottom() < a.bottom()))
        return F;
    if (std::abs(b.left() - a.left()) > OVERLAP_SLOPE * std::abs(b.top() - a.top()))
        return F;
    return G;
}

bool ZoneLowerThan::plain_order(const OrderBox& A, const OrderBox& B, bool right_to_left) const
{
    if (above(A, B))
        return true;
    if (above(B, A))
        return false;
    if (left_of(A, B))
        return !right_to_left;
    if (left_of(B, A))
        return right_to_left;
    return overlap_order(A, B, right_to_left ? A.left() > B.left() : A.left() < B.left());
}

namespace {

constexpr int SKEW_UNIT = 512;

// Two one-line zones of a skewed page, one above the other in the picture's rows, that share at
// least half the smaller's rows once the skew across the distance between them is taken back: a
// short title left of a page number in a running head, read before the number.
bool on_one_text_row(const Zone& a, const Zone& b)
{
    const int skew = (a.skew + b.skew) / 2;
    if (!a.one_line || !b.one_line || skew == 0)
        return false;
    const OrderBox &A = a.box, &B = b.box;
    if (!above(A, B) && !above(B, A))
        return false;
    const long shift = long(skew) * (x_centre(B) - x_centre(A)) / SKEW_UNIT;
    const long top = std::max<long>(A.top(), B.top() + shift), bottom = std::min<long>(A.bottom(), B.bottom() + shift);
    const long smaller = std::min(A.bottom() - A.top(), B.bottom() - B.top());
    return smaller > 0 && 2 * (bottom - top) >= smaller;
}

} // namespace

bool ZoneLowerThan::regular_lower_than(const Zone& a, const Zone& b) const
{
    const OrderBox &A = a.box, &B = b.box;
    if (on_one_text_row(a, b))
        return A.left() < B.left();
    if (above(A, B) && left_of(B, A)) {
        const Verdict v = rule_tests(A, B, B, A);
        if (v != Verdict::Open)
            return v == Verdict::First;
        return regular_vertical_delimiters_lower_than(a, b);
    }
    if (above(B, A) && left_of(A, B))
        return !regular_lower_than(b, a);
    return plain_order(A, B, false);
}

bool ZoneLowerThan::arabic_lower_than(const Zone& a, const Zone& b) const
{
    const OrderBox &A = a.box, &B = b.box;
    if (above(A, B) && left_of(A, B)) {
        const Verdict v = rule_tests(A, B, A, B);
        if (v != Verdict::Open)
            return v == Verdict::First;
        return arabic_vertical_delimiters_lower_than(a, b);
    }
    if (above(B, A) && left_of(B, A))
        return !arabic_lower_than(b, a);
    return plain_order(A, B, true);
}

bool ZoneLowerThan::asian_lower_than(const Zone& a, const Zone& b) const
{
    const OrderBox &A = a.box, &B = b.box;
    if (above(A, B) && left_of(A, B)) {
        const Verdict v = rule_tests(A, B, A, B);
        return v != Verdict::Second;
    }
    if (above(B, A) && left_of(B, A))
        return !asian_lower_than(b, a);
    return plain_order(A, B, true);
}

bool ZoneLowerThan::regular_vertical_delimiters_lower_than(const Zone& a, const Zone& b) const
{
    if (a.sides.empty() || b.sides.empty())
        return true;
    const Side &pa = a.lowest_side(), &pb = b.topmost_side();
    std::vector<ZoneVerticalDelimiters> R, L;
    for (const ZoneVerticalDelimiters& c : vertical_delimiters) {
        if (c.is_right_delimiter_of_zone(pb.y, pb.x_hi))
            R.push_back(c);
        if (c.is_left_delimiter_of_zone(pa.y, pa.x_lo))
            L.push_back(c);
    }
    std::sort(R.begin(), R.end());
    std::sort(L.begin(), L.end());
    for (size_t i = 0, j = 0; i < R.size() && j < L.size();) {
        const int kr = y_centre(R[i].boxes.front()), kl = y_centre(L[j].boxes.front());
        if (kr == kl)
            return false;
        if (kr < kl)
            ++i;
        else
            ++j;
    }
    for (const ZoneVerticalDelimiters& l : L)
        for (const ZoneVerticalDelimiters& r : R)
            if (l.boxes.back().bottom() >= r.boxes.front().top())
                return false;
    return true;
}

bool ZoneLowerThan::arabic_vertical_delimiters_lower_than(const Zone& a, const Zone& b) const
{
    if (a.sides.empty() || b.sides.empty())
        return true;
    const Side &pa = a.lowest_side(), &pb = b.topmost_side();
    for (const ZoneVerticalDelimiters& c : vertical_delimiters)
        if (c.is_right_delimiter_of_zone(pa.y, pa.x_hi) && c.is_left_delimiter_of_zone(pb.y, pb.x_lo))
            return false;
    return true;
}

bool ZoneLowerThan::asian_horizontal_delimiters_lower_than(const Zone& a, const Zone& b) const
{
    if (a.sides.empty() || b.sides.empty())
        return true;
    const Side* pa = &a.sides.front();
    for (const Side& s : a.sides)
        if (s.x_hi > pa->x_hi || (s.x_hi == pa->x_hi && (s.y > pa->y || (s.y == pa->y && s.x_lo > pa->x_lo))))
            pa = &s;
    const Side* pb = &b.sides.front();
    for (const Side& s : b.sides)
        if (s.x_lo < pb->x_lo || (s.x_lo == pb->x_lo && (s.y > pb->y || (s.y == pb->y && s.x_hi > pb->x_hi))))
            pb = &s;
    for (const ZoneHorizontalDelimiters& c : horizontal_delimiters)
        if (c.is_bottom_delimiter_of_zone(pa->y, pa->x_hi) && c.is_top_delimiter_of_zone(pb->y, pb->x_lo))
            return true;
    return false;
}
