// Telling text from pictures on a photographed page, and the three page analyses that fill the
// regular and irregular text-blob lists: with prior text/picture separation (grey page), by
// area on a thickened black-and-white page, and the Ulvo analysis that rejects thick and
// low-contrast components, can stay inside four document margins and can sort picture-like
// components out by a compression-cost test.
#pragma once

#include "analysis/text_blobs.h"
#include "binarization/binarization.h"
#include "binarization/morphology.h"

#include <array>
#include <boost/shared_ptr.hpp>

namespace geometric {

struct TextPictureSeperatorPara {
    int min_pixel_count = 5;
    int erosion_size = 8;
    int reserved_size = 5;
    int max_blob_height = 128;
    int max_blob_width = 128;
    int min_contrast = 30;
    int background_window = 5;
    bool use_blob_mean = true;
};

class ConnectedCompnentClassifier {
public:
    explicit ConnectedCompnentClassifier(const TextPictureSeperatorPara& para)
        : min_pixel_count(para.min_pixel_count), max_blob_height(para.max_blob_height),
          max_blob_width(para.max_blob_width), min_contrast(para.min_contrast)
    {
    }
    void identify_text_connected_components(ConnectedComponentCalculator* calculator, const common::Image& eroded,
                                            const common::Image& dilated, const common::Image& binary,
                                            const common::Image& grey, std::list<TextBlob>& out) const;
    bool find_picture_blob_via_thick_stick(const common::Image& eroded, BinaryConnectedComponent* component) const;
    bool find_picture_blob_via_ground_disparity(const common::Image& binary, const common::Image& dilated,
                                                const common::Image& grey, BinaryConnectedComponent* component) const;
    int min_pixel_count, max_blob_height, max_blob_width, min_contrast;
};

class TextCandidateRegionSearcher {
public:
    static void identify_candiate_text_region(const common::Image& input, common::BasicImage& output, int erosion);
};

class TextPictureSeperator {
public:
    TextPictureSeperator();
    bool perform_text_picture_seperation(const common::Image& grey, std::list<TextBlob>& out);

    TextPictureSeperatorPara para;
    SauvolaPara sauvola_para;
    boost::shared_ptr<ConnectedComponentCalculator> calculator;
};

class AprioriPageanalysis : public Pageanalysis {
public:
    AprioriPageanalysis(const common::Image* grey, common::BasicImage* work);
    bool run_page_analysis() override;

    SauvolaPara sauvola_para;
    TestBlobFilterPara filter_para;
    TextPictureSeperatorPara separation_para;
    TextPictureSeperator separator;
};

class AreaPageanalysis : public Pageanalysis {
public:
    AreaPageanalysis(const common::Image* binary, common::Image* work);
    bool run_page_analysis() override;

    bool dilate_page = true;
    GeoMorphIterativeDilation dilation{2, true};
    boost::shared_ptr<ConnectedComponentCalculator> calculator;
};

struct UlvoPageanalysisPara {
    bool select_blobs = true;
    bool classify_by_cost = false;
    double cost_ratio = 0.55;
    TextPictureSeperatorPara separation;
};

class UlvoPageanalysis : public Pageanalysis {
public:
    UlvoPageanalysis(const common::Image* grey, const common::Image* binary, common::Image* work);
    bool run_page_analysis() override;
    void setDocumentMargins(const std::vector<GeolineBase>& lines);
    bool blobIsOutsideDocumentMargins(BinaryConnectedComponent* component) const;
    void blob_classification(const common::Image& picture, const common::Image& dilated);
    void enhancePotentialPicImg(common::Image& image) const;
    double obtain_text_percentage_among_textlike_blobs() const;

    UlvoPageanalysisPara para;
    const common::Image* grey_image;
    boost::shared_ptr<ConnectedComponentCalculator> calculator;
    int textlike_count = 0;
    std::array<GeolineBase, 4> margins{};
    bool margins_set = false;
};

} // namespace geometric
