// Drawing into any image (outlines, segments, random black pixels) and quarter turns.
#pragma once

#include "image/basic_box.h"
#include "image/image.h"

#include <boost/shared_ptr.hpp>

namespace common {

enum PageOrientation : int32_t { ORIENTATION_UP = 0, ORIENTATION_QUARTER = 1, ORIENTATION_HALF = 2, ORIENTATION_THREE_QUARTERS = 3 };

void draw(Image& image, const BasicBox<double>& box, unsigned int color);
void draw_and_paint_background(Image& image, const BasicBox<double>& box, unsigned int outline, unsigned int old_color,
                               unsigned int new_color);
void draw_segment(Image& image, const BasicCoordinate<double>& from, const BasicCoordinate<double>& to,
                  unsigned int color);
void draw_segment(Image& image, const BasicCoordinate<double>& from, const BasicCoordinate<double>& to,
                  unsigned int color, int thickness);
boost::shared_ptr<BasicImage> rotate_clockwise(const Image& image);
boost::shared_ptr<BasicImage> rotate_counter_clockwise(const Image& image);
boost::shared_ptr<BasicImage> change_orientation(Image& image, PageOrientation orientation);
void set_to_black_x_percent_of_pixels(Image& image, int percentage);

} // namespace common
