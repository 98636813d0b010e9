// The reading order of a page's zones. Each zone is turned into the page's reading frame with its
// polygon's sides; white corridors found in the bitmap beside the zones (delimiter chains) and the
// page's rules decide, pair by pair, which zone is read first. The comparison is not a strict weak
// order, so the order is defined by the kit's quicksort (common::quick_sort) over it.
//
// Boxes are common::BasicBox<int> (maximum corner first); a is strictly above b when a.y1 < b.y0
// and strictly left of b when a.x1 < b.x0.
#pragma once

#include "base/quick_sort.h"
#include "image/basic_box.h"
#include "vek_page_records.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

using OrderBox = common::BasicBox<int>;

// One horizontal side of a zone polygon: its row, its two ends and whether it runs from x_hi to x_lo.
struct Side {
    int32_t y = 0, x_lo = 0, x_hi = 0;
    bool reversed = false;
    bool operator==(const Side& o) const { return y == o.y && x_lo == o.x_lo && x_hi == o.x_hi; }
};
struct SideHash {
    size_t operator()(const Side& s) const { return std::hash<int32_t>()(s.y); }
};

// Larger y first, then larger x_lo, then larger x_hi: the first is the lowest side.
struct OrderYGreaterThan {
    bool operator()(const Side& a, const Side& b) const
    {
        if (a.y != b.y)
            return a.y > b.y;
        if (a.x_lo != b.x_lo)
            return a.x_lo > b.x_lo;
        return a.x_hi > b.x_hi;
    }
};

bool boxYCenterLowerThan(const OrderBox& a, const OrderBox& b);
bool boxXCenterLowerThan(const OrderBox& a, const OrderBox& b);

class Zone {
public:
    Zone();
    Zone(int32_t id, const OrderBox& box, bool horizontal, bool arabic);
    Zone(int32_t id, const std::vector<Side>& sides, const OrderBox& box, bool horizontal, bool arabic,
         common::PageOrientation orientation, const OrderBox& page);

    // Replaces the sides by those of the polygon turned into the orientation's frame.
    void rotate_sides(std::vector<Side>& sides, common::PageOrientation orientation, const OrderBox& page) const;
    const Side& lowest_side() const;
    const Side& topmost_side() const;

    std::unordered_map<Side, int, SideHash> side_index;
    std::vector<Side> sides;
    std::vector<Side> sorted_sides;
    OrderBox box;
    int32_t id = 0;
    bool horizontal = true;
    bool arabic = false;
    // The skew of the zone's lines in the reading frame (rows a line drops per 512 columns), and
    // whether it holds one line: one-line zones on one text row of a skewed page stand at
    // different rows of the picture.
    int skew = 0;
    bool one_line = false;
};

// A chain of white boxes between zones, and the zones it separates.
template <class Chain> class DelimiterChain
{
public:
    bool operator==(const Chain& o) const { return boxes == o.boxes && zone_ids == o.zone_ids; }
    void add_zone_id(int id) { zone_ids.push_back(id); }

    std::vector<OrderBox> boxes;
    std::vector<int32_t> zone_ids;

protected:
    DelimiterChain() = default;
    explicit DelimiterChain(const std::vector<OrderBox>& b) : boxes(b) {}

    // Chain a followed by chain b, a's last box and b's first made one `joint`.
    static Chain joined(const Chain& a, const Chain& b, const OrderBox& joint)
    {
        Chain m = a;
        m.boxes.back() = joint;
        m.boxes.insert(m.boxes.end(), b.boxes.begin() + 1, b.boxes.end());
        m.zone_ids.insert(m.zone_ids.end(), b.zone_ids.begin(), b.zone_ids.end());
        return m;
    }
};

// A chain of white boxes that separates zones left from right (boxes top to bottom).
class ZoneVerticalDelimiters : public DelimiterChain<ZoneVerticalDelimiters>
{
public:
    ZoneVerticalDelimiters() = default;
    explicit ZoneVerticalDelimiters(const std::vector<OrderBox>& boxes);
    bool operator<(const ZoneVerticalDelimiters& o) const;
    bool is_right_delimiter_of_zone(int y, int x) const;
    bool is_left_delimiter_of_zone(int y, int x) const;
    static ZoneVerticalDelimiters get_merged_delimiters(
        const ZoneVerticalDelimiters& a, const ZoneVerticalDelimiters& b);
};

// A chain of white boxes that separates zones above from below (boxes left to right).
class ZoneHorizontalDelimiters : public DelimiterChain<ZoneHorizontalDelimiters>
{
public:
    ZoneHorizontalDelimiters() = default;
    explicit ZoneHorizontalDelimiters(const std::vector<OrderBox>& boxes);
    bool operator<(const ZoneHorizontalDelimiters& o) const;
    bool is_top_delimiter_of_zone(int y, int x) const;
    bool is_bottom_delimiter_of_zone(int y, int x) const;
    static ZoneHorizontalDelimiters get_merged_delimiters(
        const ZoneHorizontalDelimiters& a, const ZoneHorizontalDelimiters& b);
};

template <class Chain> struct DelimiterHash {
    size_t operator()(const Chain& c) const
    {
        uint32_t sum = 0;
        for (int32_t id : c.zone_ids)
            sum += uint32_t(id);
        return size_t(65599u * sum);
    }
};

// Whether zone a is read before zone b: left to right, right to left (Arabic) or vertical text.
class ZoneLowerThan {
public:
    ZoneLowerThan(const std::vector<OrderBox>& horizontal_rules, const std::vector<OrderBox>& vertical_rules,
                  const std::vector<ZoneVerticalDelimiters>& vertical_delimiters,
                  const std::vector<ZoneHorizontalDelimiters>& horizontal_delimiters);
    bool operator()(const Zone& a, const Zone& b) const;
    bool regular_lower_than(const Zone& a, const Zone& b) const;
    bool arabic_lower_than(const Zone& a, const Zone& b) const;
    bool asian_lower_than(const Zone& a, const Zone& b) const;
    bool regular_vertical_delimiters_lower_than(const Zone& a, const Zone& b) const;
    bool arabic_vertical_delimiters_lower_than(const Zone& a, const Zone& b) const;
    bool asian_horizontal_delimiters_lower_than(const Zone& a, const Zone& b) const;

    std::vector<OrderBox> horizontal_rules;
    std::vector<OrderBox> vertical_rules;
    std::vector<ZoneVerticalDelimiters> vertical_delimiters;
    std::vector<ZoneHorizontalDelimiters> horizontal_delimiters;

private:
    enum class Verdict { First, Second, Open };
    Verdict rule_tests(const OrderBox& a, const OrderBox& b, const OrderBox& left, const OrderBox& right) const;
    bool overlap_order(const OrderBox& a, const OrderBox& b, bool first_by_x) const;
    // The order of two boxes not diagonally apart: the upper first, then the one first along the
    // line, then by their overlap.
    bool plain_order(const OrderBox& a, const OrderBox& b, bool right_to_left) const;
};

// A 1-bit page seen in a reading frame.
struct FrameImage {
    const uint8_t* data = nullptr;
    int width = 0, height = 0, bytes_per_row = 0;
    common::PageOrientation orientation{};
    int columns() const; // the frame's width
    int rows() const;    // the frame's height
    bool black(int x, int y) const;
};

// Joins delimiter chains that continue each other downward (rightward) through white pixels.
void merge_vertical_zones_delimiter(std::vector<ZoneVerticalDelimiters>& chains, const FrameImage& image);
void merge_horizontal_zones_delimiter(std::vector<ZoneHorizontalDelimiters>& chains, const FrameImage& image);
// Joins rule boxes that continue each other through white pixels.
void merge_vertical_shapes_in_image(std::vector<OrderBox>& rules, const FrameImage& image);
void merge_horizontal_shapes_in_image(std::vector<OrderBox>& rules, const FrameImage& image);

class ZoneOrdering {
public:
    ZoneOrdering(const ZoneList& zones, const SideList& sides, const GShapeList& shapes, const uint8_t* bitmap,
                 int height, int width, int bytes_per_row, int resolution, int arabic, int orientation,
                 int orientation2);
    ZoneOrdering(const uint8_t* bitmap, int height, int width, int bytes_per_row, int resolution, int orientation,
                 std::vector<Zone> zones, std::vector<OrderBox> horizontal_rules, std::vector<OrderBox> vertical_rules);
    void initialize();
    void horizontal_find_delimiter_inner_loop(int& count, int column, int first_row, int end_row) const;
    void vertical_find_delimiter_inner_loop(int& count, int row, int first_column, int end_column) const;
    void sort_zones();
    void post_processing();

    FrameImage image;
    std::vector<Zone> zones;
    std::vector<OrderBox> horizontal_rules, vertical_rules;
    std::vector<ZoneVerticalDelimiters> vertical_delimiters;
    std::vector<ZoneHorizontalDelimiters> horizontal_delimiters;

private:
    void delimiters_of_horizontal_zone(const Zone& z);
    void delimiters_of_vertical_zone(const Zone& z);
};

// Puts the zone list into reading order and numbers the zones; 0, or -1 (the list unchanged).
int vek_zn_order_zones(ZoneList& zones, SideList& sides, GShapeList& shapes, const uint8_t* bitmap, int height,
                       int width, int bytes_per_row, int resolution, int arabic, int orientation, int orientation2);
