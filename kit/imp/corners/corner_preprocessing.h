// The two object pictures the corner search works on: a binarized page (pixels clearly brighter
// than their neighbourhood are black) and an edge picture (thickened Canny edges), with
// smoothing and edge thresholds chosen from the picture's measured background deviation and
// mean grey; the corner-search parameters; and the checks of a candidate quadrilateral.
#pragma once

#include "corners/hough.h"
#include "geometry/registration_para.h"
#include "image/image.h"

namespace geometric {

struct CornerSearchPara {
    int binarization_window = 77;
    float area_ratio = 0.05f;
    float large_width_ratio = 0.05f;
    float large_height_ratio = 0.025f;
    int blob_count = 3;
    float minimum_blob_ratio = 0.01f;
    float large_area_ratio = 0.25f;
    HoughTransformPara hough_para;
    int search_option = 1;
    hybrid::ProjectiveRegistrationPara registration_para;
};

class CornerPreprocessing {
public:
    static void perform_adaptive_binarization(const common::Image& input, common::BasicImage& output, int window);
    // Canny's edges of the picture smoothed as much as its noise asks, dilated; their thresholds
    // are shares of the picture's mean grey, `strength` times the usual ones.
    static bool perform_edge_detection(const common::Image& input, common::BasicImage& output,
                                       bool& heavily_smoothed, int dilations, float strength = 1.0f);
};

class CornerExaminer {
public:
    static bool is_convex(const std::vector<Geocoordinate<float>>& corners);
    static bool check_angles(const std::vector<Geocoordinate<float>>& corners, double minimum_angle);
    static bool check_constrains(const std::vector<Geocoordinate<float>>& corners, double minimum_angle);
};

// A quadrilateral no page can have: not four finite corners, three corners on one line, a
// corner further outside the picture than the picture is large, or a sliver whose area is
// below a fiftieth of the square of its longest side.
bool is_degenerate_quadrangle(const std::vector<Geocoordinate<float>>& corners, int width, int height);
// Only the shape part of the test above (no picture to compare with).
bool is_degenerate_quadrangle(const std::vector<Geocoordinate<float>>& corners);

} // namespace geometric

namespace geometric_test {

class AdaptiveContourGenerator {
public:
    AdaptiveContourGenerator(const common::Image* input, common::BasicImage* output)
        : input_image(input), output_image(output)
    {
    }
    void generate_binary_objects() { adaptive_binarize(); }
    void adaptive_binarize();
    void generate_edge_objects();
    void perform_canny(float factor);
    void canny_edge_detector(const common::Image& input, common::BasicImage& output, int low, int high,
                             int smoothing) const;

    const common::Image* input_image;
    common::BasicImage* output_image;
    float mean_grey = 0.0f;
    float background_deviation = 0.0f;
    int dilation_iterations = 2;

private:
    void edges_with_factor(float factor);
};

class AnalysisBlobExtractor {
public:
    void extract_analysis_blobs(const common::Image& binary,
                                std::vector<std::vector<geometric::Geocoordinate<int>>>& outlines,
                                std::vector<geometric::Geobox<int>>& boxes) const;
    float minimum_area_ratio = 0.1f;
    float minimum_width_ratio = 0.05f;
    float minimum_height_ratio = 0.05f;
    int32_t spare = 5;
};

} // namespace geometric_test
