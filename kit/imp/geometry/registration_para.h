// The limits a registration runs under, shared by the corrector pipeline, every projective
// registration and the corner-search parameters.
#pragma once

#include <cstdint>

namespace hybrid {

struct ProjectiveRegistrationPara {
    float dimension_ratio_limit = 2.5f;
    bool corner_type = true;
    int32_t maximum_working_dimension = 1500;
    float width_fraction = 0.2f;
    float horizontal_angle_disparity = 0.2f;
    float vertical_angle_disparity = 0.4f;
    bool within_the_image = false;
    float minimum_quadrilateral_angle = 45.0f;
    float minimum_aoi_area = 0.05f;
    double minimum_largest_dimension_percentage_threshold = 0.1;
};

struct HybridRegPara : ProjectiveRegistrationPara {
    HybridRegPara& operator=(const ProjectiveRegistrationPara& p)
    {
        ProjectiveRegistrationPara::operator=(p);
        return *this;
    }
    int32_t use_line_registration = 1;
};

} // namespace hybrid
