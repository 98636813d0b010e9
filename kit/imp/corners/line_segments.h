// Line segments of a grey picture by the a-contrario Line Segment Detector: Gaussian
// down-sampling, level-line angles, pseudo-ordering by gradient norm, region growing of aligned
// pixels, rectangle approximation and refinement, validation by the number of false alarms, and
// the uniting of segments that continue one another across small gaps.
//
// Threads: a detector holds only settings; runs share only a constant reciprocal table.
#pragma once

#include <boost/shared_array.hpp>

#include <cstdint>
#include <vector>

namespace geometric {

constexpr double kUndefinedAngle = -1024.0;

template <class T>
struct ImageObject {
    ImageObject() = default;
    ImageObject(uint32_t x, uint32_t y) : storage(new T[size_t(x) * size_t(y)]()), data(storage.get()), xsize(x), ysize(y)
    {
    }
    ImageObject(T* wrapped, uint32_t x, uint32_t y) : data(wrapped), xsize(x), ysize(y) {}
    // A picture whose every pixel the caller writes: its memory is not cleared first.
    static ImageObject unfilled(uint32_t x, uint32_t y)
    {
        ImageObject o;
        o.storage.reset(new T[size_t(x) * size_t(y)]);
        o.data = o.storage.get();
        o.xsize = x;
        o.ysize = y;
        return o;
    }
    T& at(uint32_t x, uint32_t y) const { return data[size_t(x) + size_t(y) * xsize]; }
    boost::shared_array<T> storage;
    T* data = nullptr;
    uint32_t xsize = 0;
    uint32_t ysize = 0;
};

struct LineSegmentRect {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width = 0;
    double center_x = 0, center_y = 0;
    double theta = 0;
    double precision = 0;
    double probability = 0;
    double length = 0;
    double log_nfa = 0;
};

// Folded difference of two angles in (0, π].
double folded_angle_difference(double a, double b);
double calculate_nfa(int n, int k, double p, double log_nt);
double calculate_rectangle_nfa(const LineSegmentRect& rect, const ImageObject<double>& angles);

class NFAEnhancer {
public:
    NFAEnhancer(const ImageObject<double>* angles, double log_epsilon) : angles(angles), log_epsilon(log_epsilon) {}
    int enhance_nfa(LineSegmentRect& rect, double& value) const;
    int enhance_via_finer_precision(LineSegmentRect& rect, double& value) const;
    int enhance_via_reduced_width(LineSegmentRect& rect, double& value) const;
    int enhance_via_reduced_rectangle_side1(LineSegmentRect& rect, double& value) const;
    int enhance_via_reduced_rectangle_side2(LineSegmentRect& rect, double& value) const;

    const ImageObject<double>* angles;
    double log_epsilon;
    int tries = 5;
    double step = 0.5;
};

struct LineSegmentGeneratorPara {
    double scale = 0.8;
    double sigma_scale = 0.6;
    double quantization_error = 2.0;
    double angle_tolerance = 22.5;
    double log_epsilon = 0.0;
    double density_threshold = 0.7;
    int bin_count = 1024;
    double claculate_gradient_threshold() const;
};

class LineSegmentGenerator : public LineSegmentGeneratorPara {
public:
    int generate_line_segments(const ImageObject<unsigned char>& input, std::vector<LineSegmentRect>& output) const;

    // A picture more of whose pixels than this share have a level-line angle is texture to the
    // caller (wood grain, a woven mat): no segment is sought there, as growing regions over it is
    // by far the detector's slowest work. All pictures are searched by default.
    double largest_defined_share = 1.0;

    bool unite_segments = true;
    double union_angle_tolerance = 7.0;
    bool union_nfa_check = true;
    double union_log_epsilon = 0.0;
    double union_min_length = 5.0;
    double union_max_gap = 5.0;
};

class LineSegmentUnion {
public:
    LineSegmentUnion(double angle_tolerance, bool nfa_check, double log_epsilon, double min_length, double max_gap,
                     const ImageObject<double>* angles)
        : angle_tolerance(angle_tolerance), nfa_check(nfa_check), log_epsilon(log_epsilon), min_length(min_length),
          max_gap(max_gap), angles(angles)
    {
    }
    int unite_seperated_line_segment(std::vector<LineSegmentRect>& segments, std::vector<LineSegmentRect>& united) const;
    void sort_line_segments_from_long_to_short(std::vector<LineSegmentRect>& segments) const;
    void segment_grow(const std::vector<LineSegmentRect>& segments, std::vector<LineSegmentRect>& united) const;
    void link_segment(int seed, std::vector<int>& group, double& link_angle,
                      const std::vector<LineSegmentRect>& segments, std::vector<bool>& visited) const;
    // Segments with an end point in a cell of a square grid at least `max_gap` wide, so that a
    // link search looks only at segments whose ends can be near enough.
    struct EndpointGrid;
    void generate_combined_rect(const std::vector<LineSegmentRect>& segments, const std::vector<int>& group,
                                double link_angle, LineSegmentRect& rect) const;

private:
    void link_segment(int seed, std::vector<int>& group, double& link_angle,
                      const std::vector<LineSegmentRect>& segments, std::vector<bool>& visited,
                      const EndpointGrid* grid) const;

public:
    double angle_tolerance;
    bool nfa_check;
    double log_epsilon;
    double min_length;
    double max_gap;
    const ImageObject<double>* angles;
};

// The seven values a segment carries at the C interface.
constexpr int kSegmentValues = 7;

// The segments as the C interface's block (x1, y1, x2, y2, width, probability, log NFA each),
// released with std::free; null when it cannot be allocated.
double* segment_block(const std::vector<LineSegmentRect>& segments);

} // namespace geometric
