// The corner-search registrations: a three-stage search (edge extractor, side analyzer, strict
// corner estimator) built by a factory per search mode, a combination of several such searches,
// the operational registration that tries the binarized page, its edges and its line segments
// in turn, and its wrapper for the corrector pipeline. Also the bounding-line formation of the
// edge road (Hough sides of the page outline, or the operational registration's four sides).
#pragma once

#include "boundary/blob_boundaries.h"
#include "corners/corner_preprocessing.h"
#include "registration/projective_registration.h"

namespace geometric_test {

struct BoundingLines {
    int initialize();
    int obtain_quadrangle_vetex(Corners& corners) const;
    bool is_bounding_box_corner_feasible(const Corners& corners) const;
    bool is_top_left_corner_feasible(const Geocoordinate<float>& corner) const;
    bool is_top_right_corner_feasible(const Geocoordinate<float>& corner) const;
    bool is_bottom_right_corner_feasible(const Geocoordinate<float>& corner) const;
    bool is_bottom_left_corner_feasible(const Geocoordinate<float>& corner) const;
    static bool is_top_corner_feasible(const Geocoordinate<float>& corner, const geometric::BoundingLine& side);
    static bool is_left_corner_feasible(const Geocoordinate<float>& corner, const geometric::BoundingLine& side);
    static bool is_bottom_corner_feasible(const Geocoordinate<float>& corner, const geometric::BoundingLine& side);
    static bool is_right_corner_feasible(const Geocoordinate<float>& corner, const geometric::BoundingLine& side);
    static int obtain_quadrangle_area(const Corners& corners, float& area);

    std::vector<geometric::BoundingLine> lines;
    int top_index = -1;
    int bottom_index = -1;
    int left_index = -1;
    int right_index = -1;
};

class EdgeExtractor {
public:
    virtual int extract_edges(const common::Image& image, common::BasicImage& edges) = 0;

protected:
    ~EdgeExtractor() = default;
};

class CannyEdgeExtractor final : public EdgeExtractor {
public:
    int extract_edges(const common::Image& image, common::BasicImage& edges) override;
};

class OTSUEdgeExtractor final : public EdgeExtractor {
public:
    int extract_edges(const common::Image& image, common::BasicImage& edges) override;
};

class EdgeAnalyzer {
public:
    virtual int extract_bounding_lines(const common::Image& edges, BoundingLines& lines) = 0;

protected:
    ~EdgeAnalyzer() = default;
};

class HoughEdgeAnalyzer final : public EdgeAnalyzer {
public:
    int extract_bounding_lines(const common::Image& edges, BoundingLines& lines) override;
};

class LargeBlobCornerAnalyzer final : public EdgeAnalyzer {
public:
    int extract_bounding_lines(const common::Image& edges, BoundingLines& lines) override;
};

class BoundinglineCornersEstimator {
public:
    virtual int estimate_corners(BoundingLines& lines, Corners& corners) = 0;

protected:
    ~BoundinglineCornersEstimator() = default;
};

class StrictBoundinglineCornerEstimator final : public BoundinglineCornersEstimator {
public:
    int estimate_corners(BoundingLines& lines, Corners& corners) override;
};

enum EdgeRegistrationMethod : int32_t {
    EDGE_PIPELINE = 0,
    EDGE_CANNY_HOUGH = 1,
    EDGE_OTSU_HOUGH = 2,
    EDGE_COMBINED = 3,
    EDGE_CANNY_BLOBS = 4,
    EDGE_OTSU_BLOBS = 5,
    EDGE_OPERATIONAL = 6,
    EDGE_OPERATIONAL_LINES = 7,
};

class BoundingCornerFactory {
public:
    explicit BoundingCornerFactory(EdgeRegistrationMethod method);
    boost::shared_ptr<EdgeExtractor> edge_extractor;
    boost::shared_ptr<EdgeAnalyzer> edge_analyzer;
    boost::shared_ptr<BoundinglineCornersEstimator> corner_estimator;
};

class BoundingEdgeRegistration : public ProjectiveRegistration {
public:
    explicit BoundingEdgeRegistration(boost::shared_ptr<BoundingCornerFactory> factory) : factory(std::move(factory)) {}
    int implement_registration(const common::Image& image, Corners& corners) override;
    boost::shared_ptr<BoundingCornerFactory> factory;
};

class CombinedBoundingEdgeRegistration : public BoundingEdgeRegistration {
public:
    explicit CombinedBoundingEdgeRegistration(std::vector<boost::shared_ptr<BoundingCornerFactory>> list)
        : BoundingEdgeRegistration(list.front()), factories(std::move(list))
    {
    }
    int implement_registration(const common::Image& image, Corners& corners) override;
    std::vector<boost::shared_ptr<BoundingCornerFactory>> factories;
};

class OperationalBoundingEdgeRegistration : public ProjectiveRegistration {
public:
    enum Method : int32_t { BINARY = 0, EDGE = 1, LINE = 2, BINARY_EDGE = 3, BINARY_EDGE_LINE = 4 };
    // Not a method of its own: the step after the others when their quadrilaterals lie off edges.
    static constexpr int OUTLINE = 3;
    OperationalBoundingEdgeRegistration() = default;
    explicit OperationalBoundingEdgeRegistration(Method m) : method(m) {}
    int implement_registration(const common::Image& image, Corners& corners) override;
    int implement_binary(const common::Image& image, Corners& corners);
    int implement_edge(const common::Image& image, Corners& corners);
    int implement_line(const common::Image& image, Corners& corners);
    // The largest convex quadrilateral outlining a region that grey edges close all round (the
    // paper's inside, its print left as holes; not the gaps between a page's lines of print),
    // away from the picture's border; `filled`, when given, the share of the quadrilateral the
    // region's pixels fill.
    // `print_gaps`, when given, tells whether gaps between lines of print were closed regions.
    static int implement_outline(const common::Image& image, Corners& corners, double* filled = nullptr,
                                 bool* print_gaps = nullptr);
    // The largest convex quadrilateral round a region of `regions` (non-zero) clear of the border,
    // not a narrow one of the grey beyond its sides in `grey` (any narrow one without it).
    static bool largest_closed_outline(const common::BasicImage& regions, Corners& corners,
                                       double* filled = nullptr, const common::Image* grey = nullptr,
                                       bool* print_gaps = nullptr);
    // Whether a side of the quadrilateral lies within the paper, along a line of its print: along
    // its length the grey on both sides of it is mostly the paper's (the upper quartile of the
    // quadrilateral's inside) with print on it, where a paper's side has the desk beyond it.
    static bool side_within_the_paper(const common::Image& grey, const Corners& quad);
    static int iterative_estimate_boundaries_from_large_blobs(common::Image& image, BoundingLineArrayWrapper& wrapper,
                                                              BoundingLineArrayWrapper* second);
    static int estimate_boundaries_from_large_blobs(const common::Image& image, BoundingLineArrayWrapper& wrapper,
                                                    BoundingLineArrayWrapper* second);

    Method method = BINARY_EDGE_LINE;
    boost::shared_ptr<BoundingLineArrayWrapper> wrapper;

private:
    int implement_objects(const common::Image& image, Corners& corners, bool binary);
};

class LineRegistration : public geometric::ProjectiveRegistration {
public:
    explicit LineRegistration(const common::Image* image,
                              OperationalBoundingEdgeRegistration::Method m =
                                  OperationalBoundingEdgeRegistration::BINARY_EDGE_LINE)
        : geometric::ProjectiveRegistration(image), method(m)
    {
    }
    int run_registration() override;
    bool perform_edge_corner_searching() override { return true; }
    OperationalBoundingEdgeRegistration::Method method;
};

} // namespace geometric_test

namespace geometric {

class BoundingLineCreator {
public:
    static bool formulate_bounding_lines(CornerSearchPara& para, const common::Image& image,
                                         std::vector<BoundingLine>& sides, std::vector<BoundingLine>& fallback);
    static bool formulate_bounding_lines_via_edge_simplification(CornerSearchPara& para, const common::Image& image,
                                                                 std::vector<BoundingLine>& sides,
                                                                 std::vector<BoundingLine>& fallback);
};

} // namespace geometric
