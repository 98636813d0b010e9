// Turning black-and-white images by any angle (degrees, positive turns the top to the right).
#pragma once

#include "image/image.h"

#include <boost/shared_ptr.hpp>

int get_new_rotated_image_dimension(double angle, int height, int width, int& new_height, int& new_width);
int rotate_bitonal(double angle, const unsigned char* source, int source_height, int source_width,
                   int source_byte_width, unsigned char* target, int target_height, int target_width,
                   int target_byte_width);

namespace common {

class ImageRotation {
public:
    static boost::shared_ptr<BasicImage> rotate_binary(const BasicImage& source, double angle);
};

} // namespace common
