// The straightened page: every output pixel is mapped back into the input through the
// projective map of the unit square onto the page corners, sampled there (nearest, bilinear or
// colour bilinear by pixel type), and pixels falling outside the input get a filling colour
// estimated from the paper just inside the page edges.
#pragma once

#include "binarization/pixel_tools.h"
#include "geometry/geo_types.h"
#include "image/image.h"

#include <array>

namespace geometric {

struct CorrectionPara {
    explicit CorrectionPara(const common::Image* image);
    InterpolationType interpolation = LINEAR_INTERPOLATION;
    bool chosen = false;
};

class Correction {
public:
    Correction(common::BasicImage* input, common::BasicImage* output);
    virtual ~Correction() = default;
    virtual bool run_correction() = 0;
    virtual void obtain_output_img_dimension(int& width, int& height) const = 0;

    CorrectionPara para;
    bool output_owns_buffer;
    common::ImageType input_type;
    common::BasicImage* input_image;
    common::BasicImage* output_image;
};

class ProjectiveCorrection : public Correction {
public:
    ProjectiveCorrection(common::BasicImage* input, common::BasicImage* output) : Correction(input, output) {}
    void set_control_points(const std::vector<Geocoordinate<float>>& corners);
    void obtain_output_img_dimension(int& width, int& height) const override;
    // False when the warp cannot run: not four usable corners, a degenerate quadrilateral, an
    // output that does not have the computed size and pixel type, or four-sample pixels.
    bool run_correction() override;
    bool perspective_transformation_general(const unsigned char* source, unsigned char* target, int source_width,
                                            int source_height, int target_width, int target_height,
                                            const std::vector<Geocoordinate<float>>& corners);
    void calculate_filling_pixel();
    void get_pixels_on_hor_line(const Geocoordinate<float>& a, const Geocoordinate<float>& b,
                                std::vector<unsigned char>& bytes, bool below) const;
    void get_pixels_on_ver_line(const Geocoordinate<float>& a, const Geocoordinate<float>& b,
                                std::vector<unsigned char>& bytes, bool right) const;
    static void find_above_median_color(int count, const unsigned char* rgb, unsigned char* color);

    std::vector<Geocoordinate<float>> control_points;
    int32_t filling_mode = 1;
    std::array<unsigned char, 3> filling_color{255, 255, 255};

private:
    void edge_samples(const Geocoordinate<float>& a, const Geocoordinate<float>& b, std::vector<unsigned char>& bytes,
                      bool toward_larger, bool horizontal) const;
    bool filling_estimated = false;
};

} // namespace geometric
