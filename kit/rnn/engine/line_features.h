// The input of the line recognizer's network for one line picture: the picture made grey,
// thresholded, normalized to 32 rows and turned into feature columns. The training tools
// call the same code, so that training and reading see the same input.
#pragma once

#include "image/image.h"

#include <boost/filesystem/path.hpp>

#include <vector>

namespace ocr {

struct LineFeatures {
    std::vector<double> values; // frame after frame, `height` values each
    int height = 0;
    int frames = 0;
    boost::shared_ptr<common::BasicImage> normalized;
};

// Grey pixels at or below `threshold` are ink. Without `use_grey` the network reads the
// normalized binary line. Throws KitError when the line cannot be read.
LineFeatures features_of_line_picture(const common::Image& picture, int column_height, int threshold, bool use_grey);

// The features of a line the recognizer has normalized already (the picture its debug output
// writes of each line it reads: the page road's re-read lines, cut from their page as only the
// page road cuts them): the extractor alone. Throws KitError when the picture is no grey or
// binary line of the normalized height.
LineFeatures features_of_normalized_line(const common::Image& normalized, int column_height);

// A float32 array of frames x height in the .npy format, version 1.0, C order.
void write_npy(const boost::filesystem::path& path, const LineFeatures& features);

} // namespace ocr
