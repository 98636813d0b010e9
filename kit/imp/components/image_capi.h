// The exported image record and its conversion to and from the image library's classes, without
// copying pixels, plus the checks every export runs on a record before touching its pixels.
#pragma once

#include "image/image.h"
#include "include/quneimp.h"

namespace zelkimp {

class ImageCApiTransformer {
public:
    static void transform_image_to_c_api_image(const common::Image& image, ImageCApi& record);
    // The image wraps the record's pixels (300 dpi, not owned); the record must be valid.
    static void transform_c_api_image_to_image(const ImageCApi& record, common::BasicImage& image);
};

// The pixel type a record describes (bitonal wins over the band count).
common::ImageType record_image_type(const ImageCApi& record);

// True when the record can be read: positive sizes, a pixel pointer, and a row length and a
// total size that fit the image library's 32-bit sizes.
bool is_valid_record(const ImageCApi* record);

} // namespace zelkimp
