#include "corners/corner_preprocessing.h"
#include "binarization/binarization.h"
#include "binarization/morphology.h"
#include "binarization/pixel_tools.h"
#include "components/connected_components.h"
#include "corners/filters.h"

#include <typeinfo>

namespace geometric {

namespace {

constexpr int kGeneratorWindow = 77;
constexpr float kBrightPage = 140.0f;
constexpr int kGeneratorSmoothing = 3;
constexpr int kSmoothingWindow = 5;

void to_binary_and_dilate(common::BasicImage& edges, common::BasicImage& output, int iterations)
{
    edges.from_gray_to_binary_by_setting_non_zero_values();
    output = std::move(edges);
    GeoMorphIterativeDilation dilation;
    dilation.iterations = iterations;
    dilation.clear_padding = true;
    dilation.dilate_image_iterative(output);
}

} // namespace

void CornerPreprocessing::perform_adaptive_binarization(const common::Image& input, common::BasicImage& output,
                                                        int window)
{
    const auto& grey = dynamic_cast<const common::BasicImage&>(input);
    common::BasicImage difference;
    AverageFiltering::use_opencv_algorithm(grey, difference, window, window);
    ImageOperator::substract(grey, difference);
    OtsuBinarization otsu(&difference, &output);
    otsu.despeckle = false;
    otsu.invert_output = false;
    otsu.run_binarization();
}

bool CornerPreprocessing::perform_edge_detection(const common::Image& input, common::BasicImage& output,
                                                 bool& heavily_smoothed, int dilations, float strength)
{
    const auto& grey = dynamic_cast<const common::BasicImage&>(input);
    const float sigma = ImageOperator::calculate_background_std(grey, nullptr);
    heavily_smoothed = false;
    common::BasicImage smoothed;
    const common::BasicImage* used = &grey;
    if (sigma > 5.0f) {
        AverageFiltering::use_opencv_algorithm(grey, smoothed, 7, 7);
        heavily_smoothed = true;
        used = &smoothed;
    } else if (sigma > 3.0f) {
        AverageFiltering::use_opencv_algorithm(grey, smoothed, 5, 5);
        used = &smoothed;
    } else if (sigma > 2.0f) {
        WeightedFiltering::perform_filtering_3_by_3(grey, smoothed, 4);
        used = &smoothed;
    }
    const float m = ImageOperator::mean(*used);
    const bool smoothing = used != &grey;
    const int low = int(strength * (smoothing ? 0.04f : 0.05f) * m),
              high = int(strength * (smoothing ? 0.08f : 0.1f) * m);
    common::BasicImage edges;
    CannyEdgeDetector::perform_edge_detect(low, high, *used, edges);
    to_binary_and_dilate(edges, output, dilations);
    return true;
}

// ---- quadrilateral checks ------------------------------------------------------------------

namespace {
float cross(const Geocoordinate<float>& u, const Geocoordinate<float>& v) { return u.x * v.y - u.y * v.x; }
Geocoordinate<float> minus(const Geocoordinate<float>& a, const Geocoordinate<float>& b) { return {a.x - b.x, a.y - b.y}; }
} // namespace

bool CornerExaminer::is_convex(const std::vector<Geocoordinate<float>>& p)
{
    if (p.size() != 4)
        return false;
    const float z[4] = {cross(minus(p[1], p[0]), minus(p[2], p[1])), cross(minus(p[2], p[1]), minus(p[3], p[2])),
                        cross(minus(p[3], p[2]), minus(p[0], p[3])), cross(minus(p[0], p[3]), minus(p[1], p[0]))};
    bool positive = false, negative = false;
    for (float v : z) {
        if (v > 0)
            positive = true;
        else if (v < 0)
            negative = true;
        if (positive && negative)
            return false;
    }
    return positive || negative;
}

bool CornerExaminer::check_angles(const std::vector<Geocoordinate<float>>& p, double minimum_angle)
{
    if (p.size() < 4)
        return false;
    const double c = std::cos(minimum_angle * kPi / 180.0);
    for (int i = 1; i <= 3; ++i) {
        const auto& corner = p[size_t(i)];
        const auto& next = p[size_t((i + 1) % 4)];
        const auto& prev = p[size_t(i - 1)];
        const double ux = next.x - corner.x, uy = next.y - corner.y, vx = prev.x - corner.x, vy = prev.y - corner.y;
        const double cosine = std::fabs(ux * vx + uy * vy) / std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy) + 1e-10);
        if (cosine > c)
            return false;
    }
    return true;
}

bool CornerExaminer::check_constrains(const std::vector<Geocoordinate<float>>& corners, double minimum_angle)
{
    return corners.size() == 4 && is_convex(corners) && check_angles(corners, minimum_angle);
}

namespace {
constexpr double kSliverAreaFraction = 0.02;
}

bool is_degenerate_quadrangle(const std::vector<Geocoordinate<float>>& p)
{
    if (p.size() < 4)
        return true;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(p[size_t(i)].x) || !std::isfinite(p[size_t(i)].y))
            return true;
    for (int i = 0; i < 4; ++i) {
        const auto& a = p[size_t(i)];
        const auto& b = p[size_t((i + 1) % 4)];
        const auto& c = p[size_t((i + 2) % 4)];
        const double z = (double(b.x) - a.x) * (double(c.y) - b.y) - (double(b.y) - a.y) * (double(c.x) - b.x);
        if (z == 0.0)
            return true;
    }
    return false;
}

bool is_degenerate_quadrangle(const std::vector<Geocoordinate<float>>& p, int width, int height)
{
    if (is_degenerate_quadrangle(p))
        return true;
    for (int i = 0; i < 4; ++i) {
        const auto& q = p[size_t(i)];
        if (q.x < -float(width) || q.x > 2.0f * float(width) || q.y < -float(height) || q.y > 2.0f * float(height))
            return true;
    }
    double twice_area = 0.0, longest = 0.0;
    for (int i = 0; i < 4; ++i) {
        const auto& a = p[size_t(i)];
        const auto& b = p[size_t((i + 1) % 4)];
        twice_area += double(a.x) * b.y - double(b.x) * a.y;
        longest = std::max(longest, std::hypot(double(b.x) - a.x, double(b.y) - a.y));
    }
    return std::fabs(twice_area) * 0.5 < kSliverAreaFraction * longest * longest;
}

} // namespace geometric

namespace geometric_test {

using namespace geometric;

void AdaptiveContourGenerator::adaptive_binarize()
{
    CornerPreprocessing::perform_adaptive_binarization(*input_image, *output_image, kGeneratorWindow);
    GeoMorphIterativeDilation dilation;
    dilation.iterations = dilation_iterations;
    dilation.clear_padding = true;
    dilation.dilate_image_iterative(*output_image);
}

void AdaptiveContourGenerator::generate_edge_objects()
{
    const auto& grey = dynamic_cast<const common::BasicImage&>(*input_image);
    float smallest = 0.0f;
    const float sigma = ImageOperator::calculate_background_std(grey, &smallest);
    background_deviation = sigma;
    if (sigma > 2.0f)
        background_deviation = std::min(std::max(smallest, 1.0f), 2.0f);
    mean_grey = ImageOperator::mean(grey);
    edges_with_factor(mean_grey >= kBrightPage ? 0.5f : 1.0f);
}

void AdaptiveContourGenerator::perform_canny(float factor)
{
    edges_with_factor(mean_grey < kBrightPage ? factor : 0.5f * factor);
}

void AdaptiveContourGenerator::edges_with_factor(float f)
{
    int low = int(0.02f * background_deviation * mean_grey * f);
    int high = int(0.04f * background_deviation * mean_grey * f);
    if (low <= 0) {
        low = 1;
        high = 2;
    }
    canny_edge_detector(*input_image, *output_image, low, high, kGeneratorSmoothing);
}

void AdaptiveContourGenerator::canny_edge_detector(const common::Image& input, common::BasicImage& output, int low,
                                                   int high, int smoothing) const
{
    common::BasicImage edges;
    if (smoothing != 0) {
        common::BasicImage smoothed;
        AverageFiltering::use_opencv_algorithm(input, smoothed, kSmoothingWindow, kSmoothingWindow);
        CannyEdgeDetector::perform_edge_detect(low, high, smoothed, edges);
    } else {
        CannyEdgeDetector::perform_edge_detect(low, high, input, edges);
    }
    to_binary_and_dilate(edges, output, dilation_iterations);
}

void AnalysisBlobExtractor::extract_analysis_blobs(const common::Image& image,
                                                   std::vector<std::vector<Geocoordinate<int>>>& outlines,
                                                   std::vector<Geobox<int>>& boxes) const
{
    const auto& binary = dynamic_cast<const common::BasicImage&>(image);
    const float w = float(binary.width()), h = float(binary.height());
    const float minimum_area = h * (minimum_area_ratio * w);
    const float minimum_width = minimum_width_ratio * w, minimum_height = minimum_height_ratio * h;
    ConnectedComponentCalculator calculator;
    calculator.formulate_connected_components(binary);
    std::vector<int> xs, ys;
    for (auto* blob : calculator.blobs()) {
        const Geobox<int> box = blob->get_bounding_box();
        const float bw = float(box.width()), bh = float(box.height());
        if (bh < minimum_height && bw < minimum_width && bw * bh < minimum_area)
            continue;
        xs.clear();
        ys.clear();
        blob->get_boundary(xs, ys, true);
        std::vector<Geocoordinate<int>> outline;
        outline.reserve(xs.size());
        for (size_t i = 0; i < xs.size(); ++i)
            outline.push_back({xs[i], ys[i]});
        outlines.push_back(std::move(outline));
        boxes.push_back(box);
    }
}

} // namespace geometric_test
