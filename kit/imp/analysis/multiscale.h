// Multi-scale binarization: Sauvola thresholds at several halvings of the page with one window,
// the scale for every region chosen from the size of its connected components, and every pixel
// thresholded at its chosen scale; and the engine that creates a binarizer by method number.
#pragma once

#include "analysis/resolution_estimator.h"
#include "binarization/binarization.h"
#include "binarization/pixel_tools.h"

#include <memory>
#include <utility>

namespace geometric {

class VanqBinarization : public Binarization {
public:
    VanqBinarization() = default;
    VanqBinarization(const common::Image* input, common::Image* output);
    bool run_binarization_imp(common::Image* grey) override;

    void adjust_parameters_from_inputs(const common::Image& grey);
    void create_image_pyramid(const common::Image& grey);
    void estimate_window_size(const common::Image& grey);
    void adjust_parameters_from_estimated_character();
    void multi_scale_binarization(const common::Image& grey);
    common::BasicImage* chose_current_scale_img(int scale, common::BasicImage& grey);
    void perform_sauvola_binarization(const common::BasicImage& picture, const Image<double>& mean,
                                      const Image<double>& deviation, const Image<double>& ratio,
                                      Image<unsigned char>& thresholds, common::BasicImage& binary, double k) const;
    void initialize_scale_denotion_maps(common::BasicImage& map, const Image<unsigned char>& thresholds) const;
    int analyze_binary_image(common::BasicImage& binary, common::BasicImage& map, int scale, int minimum) const;
    static void propagate_image(common::BasicImage& map);
    static void post_process_scale_boundary(common::BasicImage& map);
    void post_process_scale_empty_pixels(common::BasicImage& map) const;
    void create_binary_image_from_scale(const common::BasicImage& map, const common::Image& grey,
                                        const std::vector<std::shared_ptr<Image<unsigned char>>>& thresholds) const;

    bool estimate_window_from_characters = false;
    std::vector<std::pair<double, double>> scale_area_ranges;
    int last_scale = 3;
    int first_scale = 1;
    int max_grey_level = 200;
    double max_mean_deviation_ratio = 20.0;
    int small_image_size = 1000;
    int pyramid_base_size = 750;
    int pyramid_min_size = 650;
    float sauvola_k = 0.1f;
    boost::shared_ptr<ImagePyramid> pyramid;
    ResolutionEstimator::EstimatedCharacter estimated_character;

private:
    common::BasicImage* current_picture = nullptr;
};

enum BinarizationMethod : int32_t {
    SAUVOLA_BINARIZATION = 0,
    VANQ_BINARIZATION = 1,
    SAUVOLA_ORIGINAL_BINARIZATION = 2,
    WOLF_ORIGINAL_BINARIZATION = 3,
    OTSU_BINARIZATION = 4,
};

class BinarizationEnginee {
public:
    BinarizationEnginee(const common::Image* input, common::BasicImage* output, BinarizationMethod method);
    // 0 on success, -1 on failure or when no binarizer exists for the method.
    int perfomr_binarization();
    std::unique_ptr<Binarization> binarization;
};

} // namespace geometric
