// The object behind a corrector handle: a reduced grey copy of the page, the edge registration
// and optionally the feature registration on it, the check of the resulting quadrilateral
// against the caller's limits, the corners at full resolution, and the three outputs (the
// straightened page, the straightened working image, a binarized page). Also the corner-search
// engine and the image-quality evaluator.
#pragma once

#include "include/quneimp.h"
#include "registration/bounding_edge.h"
#include "registration/feature_registration.h"
#include "registration/projective_correction.h"

#include <memory>

namespace hybrid {

enum HybridMethod : int32_t { HYBRID_EDGE_ONLY = 0, HYBRID_EDGE_THEN_FEATURE = 1 };

class HybridRegistration : public HybridRegPara {
public:
    HybridRegistration();
    explicit HybridRegistration(common::BasicImage* image);
    ~HybridRegistration();

    void set_hybrid_method(int method) { hybrid_method = method; }
    void set_filling_color(unsigned char* color) { filling_color = color; }
    void set_corner_type(bool type) { corner_type = type; }
    void set_input_image(const ImageCApi& record);

    int preprocessing();
    bool obtain_downsampling_rate();
    int run_edge_searching(bool check);
    int run_feature_searching();
    int run_program();
    int return_hybrid_result(int result, bool check);
    int check_projective_output();
    void obtain_internal_corners();
    bool obtain_four_corners(ControlPointCorners& out);
    void reset_four_corners(const ControlPointCorners& given);
    void obtain_corrected_img_dimension(int& width, int& height) const;
    void obtain_corrected_img_dimension(const geometric::Corners& given, int& width, int& height);
    void obtain_corrected_downsampled_img_dimension(int& width, int& height);
    bool perform_correction(common::BasicImage& output);
    bool perform_correction_on_downsampled_gray_image(common::BasicImage& output);
    bool obtain_binarized_corrected_image(const common::Image& source, common::BasicImage& destination) const;
    int estimate_spatial_resolution();
    int estimate_spatial_resolution(const common::Image& image) const;
    void obtain_vanishing_points(geometric::VanishingPointHorVerInfo& info) const;

    int binarization_method = 0;
    float binarization_k = 0.1f;
    int binarization_window = 35;
    int downsampling_rate = 1;
    std::unique_ptr<common::BasicImage> downsampled_image;
    common::BasicImage* input_image;
    bool corners_moved = false;
    bool owns_input_image;
    std::unique_ptr<geometric::ProjectiveRegistration> edge_registration;
    std::unique_ptr<FeatureRegistration> feature_registration;
    int hybrid_method = HYBRID_EDGE_THEN_FEATURE;
    unsigned char* filling_color = nullptr;
    geometric::Corners corners;

private:
    int working_rate(int width, int height) const;
};

} // namespace hybrid

namespace geometric_test {

class ProjectiveCorrectionCornerDetectionEnginee {
public:
    explicit ProjectiveCorrectionCornerDetectionEnginee(EdgeRegistrationMethod mode);
    int perform_corner_detection(const common::Image& image, ControlPointCorners& corners);
    EdgeRegistrationMethod mode;
    boost::shared_ptr<ProjectiveRegistration> registration;
};

} // namespace geometric_test

namespace geometric {

enum QualityAssessMethod : int32_t { QUALITY_BLOBS = 6, QUALITY_BLOBS_NO_DISPARITY = 7 };
enum AOIRegion : int32_t { AOI_WHOLE = 0, AOI_CENTRAL = 1 };

class QualityEvaluator {
public:
    QualityEvaluator(QualityAssessMethod method, AOIRegion region) : quality_method(method), aoi_region(region) {}
    virtual ~QualityEvaluator() = default;
    virtual double calculate_global_quality_imp(const common::Image& image, const common::Image* binary) = 0;
    virtual void calculate_local_qualities_imp(const common::Image&, const common::Image*, int, int,
                                               std::vector<double>&);
    virtual void createDocumentMarginsFromCorners(const Corners& corners);
    virtual void resetDocumentMargins();

    double calculate_global_quality(const common::Image& image, const common::Image* binary);
    void calculate_local_qualities(const common::Image& image, const common::Image* binary, int a, int b,
                                   std::vector<double>& out);
    boost::shared_ptr<common::BasicImage> preprocessing_quality_assessment(const common::Image& image) const;

    QualityAssessMethod quality_method;
    AOIRegion aoi_region;
    int downsample_rate = 1;
    bool has_document_margins = false;
    std::vector<GeolineBase> document_margins;
};

class BlobQuality : public QualityEvaluator {
public:
    BlobQuality(QualityAssessMethod method, AOIRegion region, int binarization, int unused);
    double calculate_global_quality_imp(const common::Image& image, const common::Image* binary) override;
    void calculate_local_qualities_imp(const common::Image&, const common::Image*, int, int,
                                       std::vector<double>&) override
    {
    }
    void set_min_fore_back_disparity(int v) { min_fore_back_disparity = v; }
    void set_compression_threshold(double v) { compression_threshold = v; }
    void set_binarization_method(int m) { binarization_method = m; }

    double compression_threshold = 0.55;
    int min_fore_back_disparity;
    int binarization_method = 1;
};

} // namespace geometric
