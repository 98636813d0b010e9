// Pixel statistics of a run, stroke, component or line of components: box, centre, count and
// scatter, and the line model derived from them (regression line, height, inside test, cut rows).
#pragma once
#include "image/basic_box.h"
#include "image/connected_components.h"

namespace ocr_rnn {

struct Point2f {
    float x = 0, y = 0;
};

class LineStatistics {
public:
    LineStatistics() = default;
    LineStatistics(const common::Run& run, int line);
    LineStatistics(const common::Stroke& stroke, bool exact);
    LineStatistics(const common::ConnectedComponent& component, bool exact);

    void add(const LineStatistics& other);
    // The statistics of the same pixels with every row shifted by -slope * x: lines that rise or
    // fall by that slope become level, so the centre, the scatter and every test built on them
    // see the text as if the page were straight. The box stays in picture pixels.
    void level(float slope);
    bool is_same_line(const LineStatistics& other) const;
    bool is_likely_inside_line(const Point2f& point, float& score) const;
    float line_height_estimation() const;
    float skew_estimation() const;
    float get_cut_height(float x, bool above) const;
    float get_cut_height(const LineStatistics& other, float x, bool& found) const;
    bool is_above(const LineStatistics& other) const;
    bool is_below(const LineStatistics& other) const;
    bool is_on_the_right_of(const LineStatistics& other, int direction) const;

    common::BasicBox<double> box;
    Point2f mean;
    int32_t nb_pixels = 0;
    float sxx = 0, sxy = 0, syy = 0;

private:
    float slope_term() const; // s = b / (b - a)
};

// Smallest horizontal gap between two components over the rows they share, -1 when they share
// none, 0 when their runs share a column on some row.
int distance_in_x(const common::ConnectedComponent& a, const common::ConnectedComponent& b);

// The runs of a component row by row from the top, left to right within a row.
struct RunAndLineCoord {
    common::Run run;
    int32_t line_coord = 0;
};
std::vector<RunAndLineCoord> runs_in_reading_order(const common::ConnectedComponent& component);

} // namespace ocr_rnn
