// Zone outlines held by results through shared pointers. The one outline kind describes a region
// as horizontal sides that open it below their row (top) or close it (bottom); every operation
// is a sweep over the rows that carry sides, keeping the runs inside the region between them.
#pragma once

#include "image/basic_box.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace common {

class BasicImage;
using RGBColors = unsigned int; // 0xRRGGBB, handed unchanged to BasicImage::set_pixel

class Polygon {
public:
    virtual ~Polygon() = default;
    virtual void merge(Polygon& other) = 0;
    virtual std::shared_ptr<Polygon> merge_copy(Polygon& other) = 0;
    virtual void remove(Polygon& other) = 0;
    virtual std::shared_ptr<Polygon> remove_copy(Polygon& other) = 0;
    virtual double compare(Polygon& other, BasicImage& image) = 0;
    virtual double compare(Polygon& other) = 0;
    virtual double compute_area() = 0;
    virtual BasicBox<double> bounding_box() = 0;
    virtual void draw_on_image(BasicImage& image, RGBColors color) = 0;
    virtual bool intersects(Polygon& other) = 0;
    virtual std::string name() const = 0;
};

struct Side {
    enum SideType : int32_t { top = 0, bottom = 1 };
    int32_t x_start = 0;
    int32_t x_end = 0;
    int32_t y = 0;
    int32_t type = top;
    // Sort order: row, then columns; the type takes no part.
    bool operator<(const Side& o) const
    {
        if (y != o.y)
            return y < o.y;
        if (x_start != o.x_start)
            return x_start < o.x_start;
        return x_end < o.x_end;
    }
    bool same_place(const Side& o) const { return x_start == o.x_start && x_end == o.x_end && y == o.y; }
};

struct ZoneRun {
    int32_t start = 0;
    int32_t end = 0;
    bool operator<(const ZoneRun& o) const { return start != o.start ? start < o.start : end < o.end; }
    bool operator==(const ZoneRun&) const = default;
};
using ZoneRuns = std::set<ZoneRun>;

class PolygonFromVekSides : public Polygon {
public:
    using Sides = std::vector<Side>;

    PolygonFromVekSides() = default;
    // With deduce set, the sides' types are ignored and found by the even-odd rule (`sides`
    // is sorted in place); otherwise they are copied and sorted. An empty list is refused.
    PolygonFromVekSides(Sides& sides, bool deduce);
    explicit PolygonFromVekSides(const BasicBox<double>& box);
    PolygonFromVekSides(const PolygonFromVekSides&) = default;
    PolygonFromVekSides& operator=(const PolygonFromVekSides&) = default;

    void sort_sides();
    const Sides& sides() const { return sides_; }

    void merge(Polygon& other) override;
    std::shared_ptr<Polygon> merge_copy(Polygon& other) override;
    void remove(Polygon& other) override;
    std::shared_ptr<Polygon> remove_copy(Polygon& other) override;
    double compare(Polygon& other, BasicImage& image) override;
    double compare(Polygon& other) override;
    double compute_area() override;
    BasicBox<double> bounding_box() override;
    void draw_on_image(BasicImage& image, RGBColors color) override;
    void draw_filled_on_image(BasicImage& image, RGBColors color);
    bool intersects(Polygon& other) override;
    std::string name() const override { return "PolygonFromVekSides"; }

    // The run-set steps of the sweeps, open for tests.
    static void merge_zone_runs(const ZoneRuns& a, const ZoneRuns& b, ZoneRuns& out);
    static void subtract_zone_runs(const ZoneRuns& a, const ZoneRuns& b, ZoneRuns& out);
    static void recompute_sides_from_zone_runs(int32_t y, const ZoneRuns& above, const ZoneRuns& below, Sides& out);

private:
    using Cursor = Sides::const_iterator;
    void deduce_sides_types(Sides& sides);
    static void update_zone_runs(ZoneRuns& runs, Cursor& cursor, Cursor end);
    static void add_side_to_zone_run(ZoneRuns& runs, const Side& side);
    static void subtract_side_from_zone_run(ZoneRuns& runs, const Side& side);
    static void finish_running_zone_and_add_rest_of_sides(int32_t position, int32_t y, bool in_run,
                                                          ZoneRuns::const_iterator cursor,
                                                          ZoneRuns::const_iterator end, int32_t type, Sides& out);
    static void finish_current_zone_run_and_add_the_rest(ZoneRun run, ZoneRuns::const_iterator cursor,
                                                         ZoneRuns::const_iterator end, ZoneRuns& out);
    using CombineRuns = void (*)(const ZoneRuns&, const ZoneRuns&, ZoneRuns&);
    // Sweeps this outline and the other row by row, each row's runs combined by `combine`, the
    // sides of the result into `out`; the cursors are left where the sweep stopped, at the end of
    // one outline.
    void sweep_sides(const PolygonFromVekSides& other, CombineRuns combine, Sides& out, Cursor& ct, Cursor& co) const;
    void compute_merged_sides(const PolygonFromVekSides& other, Sides& out) const;
    void compute_removed_sides(const PolygonFromVekSides& other, Sides& out) const;
    bool same_sides(const PolygonFromVekSides& other) const;
    template <class Paint>
    void walk_rows(BasicImage& image, RGBColors color, Paint paint_runs);

    Sides sides_;
};

} // namespace common
