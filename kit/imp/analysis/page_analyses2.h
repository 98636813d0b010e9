// Second-generation page analyses: the result is a shared collector that owns the blob lists
// and keeps the component calculator alive, so it outlives the analysis. Pages that are not
// black and white are binarized first by the binarizer a small factory provides.
#pragma once

#include "analysis/page_analyses.h"

#include <boost/shared_ptr.hpp>

namespace geometric_test {

using geometric::TextBlob;

enum PageAnalysisMethod : int32_t { PAGE_ANALYSIS_NONE = 0, PAGE_ANALYSIS_MULTISCALE = 3 };

class PageAnalysisComponentFactory {
public:
    explicit PageAnalysisComponentFactory(PageAnalysisMethod method);
    boost::shared_ptr<geometric::Binarization> binarization;
};

class TextBlobCollector {
public:
    float obtain_mean_area(int area_floor) const;
    void formulate_regular_image(int width, int height, common::BasicImage& out) const;
    void formulate_odd_image(int width, int height, common::BasicImage& out) const;
    void obtain_regular_text_bottom_centers(std::vector<geometric::Geocoordinate<float>>& out) const;

    std::list<TextBlob> regular_blobs;
    std::list<TextBlob> odd_blobs;
    boost::shared_ptr<geometric::ConnectedComponentCalculator> calculator;
};

class PageAnalysis {
public:
    virtual ~PageAnalysis() = default;
    virtual boost::shared_ptr<TextBlobCollector> perform_page_analysis(const common::Image& page) = 0;
};

class AreaPageanalysis : public PageAnalysis {
public:
    boost::shared_ptr<TextBlobCollector> perform_page_analysis(const common::Image& page) override;
    void fetch_binary_and_gray_image(const common::BasicImage& page, common::BasicImage& binary,
                                     common::BasicImage** grey) const;
    void classify_blobs_based_on_area_constrains(TextBlobCollector& collector) const;
    void obtain_area_constrains_parameters(float& lower, float& upper, const TextBlobCollector& collector) const;
    static void filter_by_area_constrains(float lower, float upper, TextBlobCollector& collector);
    static void remove_text_pixels_near_image_edges(int width, int height, TextBlobCollector& collector);

    int dilation_iterations = 2;
    int area_floor = 3;
    float area_lower_factor = 0.3f;
    float area_upper_factor = 5.0f;
    boost::shared_ptr<PageAnalysisComponentFactory> factory;
};

class UlvoPageAnalysis : public AreaPageanalysis {
public:
    boost::shared_ptr<TextBlobCollector> perform_page_analysis(const common::Image& page) override;
    void prepare_for_blob_analysis(const common::Image& page, common::BasicImage& binary, common::BasicImage& eroded,
                                   common::BasicImage& dilated, common::BasicImage** grey) const;
    boost::shared_ptr<TextBlobCollector> fetch_text_blobs(const common::BasicImage& binary,
                                                          const common::BasicImage& eroded,
                                                          const common::BasicImage& dilated,
                                                          const common::BasicImage* grey) const;
    void fetch_fat_picture_elements(const common::BasicImage& binary, common::BasicImage& out) const;

    int erosion_size = 8;
    int min_pixel_count = 5;
    int max_blob_height = 128;
    int max_blob_width = 128;
    int background_window = 5;
    bool use_blob_mean = true;
    int min_contrast = 30;
    bool classify_by_area = false;
};

} // namespace geometric_test
