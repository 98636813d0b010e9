// The two registration bases: the corrector's registrations (parameters, vanishing-point
// state, bounding lines, corners, and the turning of edges or vanishing points into corners)
// and the corner-search registrations (downsampling, the derived search, and the checks of the
// found quadrilateral).
#pragma once

#include "geometry/geo_types.h"
#include "geometry/registration_para.h"
#include "image/image.h"

#include <boost/shared_ptr.hpp>

struct ControlPointCorners;

namespace geometric {

using Corners = std::vector<Geocoordinate<float>>;

class Registration {
public:
    explicit Registration(const common::Image* image) : image(image) {}
    virtual ~Registration() = default;
    const common::Image* image;
};

class ProjectiveRegistration : public Registration {
public:
    explicit ProjectiveRegistration(const common::Image* image) : Registration(image) {}
    virtual int run_registration() = 0;
    virtual bool perform_edge_corner_searching();

    bool obtain_corners();
    bool otain_edge_corners();
    bool obtain_virtual_corners();
    bool transform_vp_2_vc();

    hybrid::ProjectiveRegistrationPara para;
    VanishingPointHorVerInfo vanishing_point_info;
    VanishingPointHorVerInfo secondary_vanishing_point_info;
    Corners corners;
    BoundingLineProperty bounding_line_property;
    std::vector<BoundingLine> bounding_lines;
    int output_type = REGISTRATION_FAILED;
    int output_width = 0;
    int output_height = 0;

protected:
    int image_width() const { return image ? image->width() : 0; }
    int image_height() const { return image ? image->height() : 0; }
};

template <class T>
class ControlPointsTransformer {
public:
    static bool is_control_points_equal(const ControlPointCorners& given, const std::vector<Geocoordinate<T>>& corners);
};

} // namespace geometric

namespace geometric_test {

using geometric::Corners;

// The sides of a quadrilateral found on a reduced picture, each moved onto the clearest grey step
// across it within `reach` pixels of the full-size grey picture, and the corners where the moved
// sides meet. The middle of each side is measured (a rounded paper corner bends its ends); a
// side with too few clear steps along it (a soft shadow, the picture's edge) stays as it was,
// and so does a corner that would move further than `reach`. The moved sides are then set
// `outward` pixels further out, away from the quadrilateral's middle.
// Each side of the quadrilateral moved, up to `reach` pixels along its normal, onto the line parallel
// to it that holds a grey edge of one sign along most of it, where the side itself does not.
void snap_sides_to_paper_edges(const common::Image& grey, Corners& corners, float reach);
// Each corner where the edges along its two sides, followed from their middles to their ends, meet
// (within `reach` of it).
void refine_corners_near_them(const common::Image& grey, Corners& corners, float reach, float outward = 0);
void refine_corners_at_full_size(const common::Image& grey, Corners& corners, float reach, float outward = 0);

// How much of the quadrilateral's weakest side lies on a grey edge: the share of points along it
// (its middle four fifths) with a clear grey step across it within a pixel or two. A side along
// the picture's border counts as held (the paper runs off the photo there).
double weakest_side_on_edges(const common::Image& grey, const Corners& corners);

class ZelkProjectiveEvaluator {
public:
    ZelkProjectiveEvaluator(const common::Image* image, const Corners* corners) : image(image), corners(corners) {}
    bool is_quadrangle_large(float minimum_area) const;
    const common::Image* image;
    const Corners* corners;
};

class ProjectiveRegistration {
public:
    virtual ~ProjectiveRegistration() = default;
    virtual int implement_registration(const common::Image& image, Corners& corners) = 0;

    int run_projective_registration(const common::Image& image, Corners& corners);
    int run_projective_registration_without_pre_post_processing(const common::Image& image, Corners& corners)
    {
        return implement_registration(image, corners);
    }
    static bool is_input_qualified(const common::Image& image);
    // The grey picture the search works on, reduced `factor` times when it is larger than the
    // working dimension; `grey`, when given, gets the full-size grey picture.
    boost::shared_ptr<common::BasicImage> preprocessing_projective(
        const common::Image& image, int& factor, boost::shared_ptr<common::BasicImage>* grey = nullptr) const;

    bool reserved_flag = true;
    bool within_the_image = false;
    // A larger picture is searched reduced, and its corners refined at full size.
    int maximum_working_dimension = 1000;
    float minimum_quadrilateral_angle = 45.0f;
    float minimum_aoi_area = 0.05f;
    double minimum_largest_dimension_percentage_threshold = 0.1;
};

enum CornerSearchCode : int {
    CORNERS_FOUND = 1,
    CORNERS_NOT_FOUND = -1,
    CORNER_OUTSIDE_IMAGE = -3,
    QUADRANGLE_TOO_SMALL = -4,
    QUADRANGLE_IMPLAUSIBLE = -5,
    STRAIGHTENED_TOO_SMALL = -6,
};

} // namespace geometric_test
