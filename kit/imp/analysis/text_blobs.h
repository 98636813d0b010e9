// Text blobs and what page analyses answer about them: shape moments, angle and eccentricity of
// a blob, the stroke line of a slim blob, the filter that keeps regular text (away from the
// border, of typical area), bottom points of the text, the average box and the resolution that
// the body text implies. Concrete analyses fill the regular and irregular lists.
#pragma once

#include "components/connected_components.h"
#include "geometry/geo_types.h"

#include <list>

namespace geometric {

struct SimplePageanalysisPara {
    float angle_tolerance = 20.0f;
    int64_t min_blob_count = 10;
    double min_eccentricity = 0.975;
    float area_lower_factor = 0.3f;
    float area_upper_factor = 5.0f;
    int32_t use_median_area = 0;
};

struct TestBlobFilterPara {
    TestBlobFilterPara& operator=(const SimplePageanalysisPara& p)
    {
        angle_tolerance = p.angle_tolerance;
        min_blob_count = int(p.min_blob_count);
        min_eccentricity = p.min_eccentricity;
        area_lower_factor = p.area_lower_factor;
        area_upper_factor = p.area_upper_factor;
        use_median_area = p.use_median_area != 0 ? 1 : 0;
        return *this;
    }
    int min_blob_count = 10;
    int area_floor = 0;
    float angle_tolerance = 20.0f;
    double min_eccentricity = 0.975;
    float area_lower_factor = 0.3f;
    float area_upper_factor = 5.0f;
    int use_median_area = 0;
};

class TextBlobExaminer {
public:
    struct TextBlobFeature {
        uint32_t count = 0;
        double sum_x = 0, sum_y = 0, sum_xy = 0, sum_xx = 0, sum_yy = 0;
        double var_x = 0, var_y = 0, neg_cov_xy = 0;
    };
    static unsigned get_features_from_blob(const std::vector<Geocoordinate<int>>& points, TextBlobFeature& feature);
    static unsigned get_features_from_blob(const TextBlob& blob, TextBlobFeature& feature);
    static float get_blob_angle(const TextBlobFeature& feature);
    static double get_blob_eccentricity(const TextBlobFeature& feature);
    bool extract_line_from_blob(const TextBlob& blob, GeolineBasePoints<float>& line, double& eccentricity) const;

    double min_eccentricity = 0.975;
    float angle_tolerance = 20.0f;
    float min_angle = 70.0f;
    float max_angle = 110.0f;
};

class TextBlobFilter {
public:
    void obtain_regular_text_bottom_centers(std::vector<Geocoordinate<float>>& out) const;
    void obtain_regular_text_bottom_left(const std::vector<Geocoordinate<float>>& points,
                                         std::vector<Geocoordinate<float>>& out) const;
    void obtain_regular_text_bottom_right(const std::vector<Geocoordinate<float>>& points,
                                          std::vector<Geocoordinate<float>>& out, float gap) const;
    float obtain_text_area_mean() const;
    unsigned obtain_text_area_median() const;
    bool near_the_border(const Geobox<int>& box) const;
    void filter_by_proximity();
    void filter_by_area(float lower, float upper);
    bool select_blob_for_horizontal_vp();
    int select_blob_for_vertical_vp(std::vector<GeolineBasePoints<float>>& lines, std::vector<double>& eccentricities);

    TestBlobFilterPara para;
    std::list<TextBlob> regular_blobs;
    std::list<TextBlob> irregular_blobs;
    int image_width = 0;
    int image_height = 0;
};

class Pageanalysis {
public:
    Pageanalysis(const common::Image* input, common::Image* work);
    virtual ~Pageanalysis() = default;
    virtual bool run_page_analysis() = 0;

    int run_slim_blob_searching(std::vector<GeolineBasePoints<float>>& lines, std::vector<double>& eccentricities)
    {
        return blob_filter.select_blob_for_vertical_vp(lines, eccentricities);
    }
    bool obtain_regular_text_bottom_left(const std::vector<Geocoordinate<float>>& points,
                                         std::vector<Geocoordinate<float>>& out) const
    {
        blob_filter.obtain_regular_text_bottom_left(points, out);
        return true;
    }
    bool obtain_regular_text_bottom_right(const std::vector<Geocoordinate<float>>& points,
                                          std::vector<Geocoordinate<float>>& out, float gap) const
    {
        blob_filter.obtain_regular_text_bottom_right(points, out, gap);
        return true;
    }
    bool obtain_regular_text_bottom_centers(std::vector<Geocoordinate<float>>& out) const
    {
        blob_filter.obtain_regular_text_bottom_centers(out);
        return true;
    }
    void obtain_average_bounding_box(int& width, int& height) const;
    int obtain_spatial_resolution() const;
    int obtain_normal_text_image(common::BasicImage& out) const;
    int obtain_irregular_text_image(common::BasicImage& out) const;
    int obtain_all_text_image(common::BasicImage& out) const;

    const common::Image* input_image;
    common::Image* work_image;
    TextBlobFilter blob_filter;

private:
    void draw(const std::list<TextBlob>& blobs, common::BasicImage& out) const;
};

} // namespace geometric
