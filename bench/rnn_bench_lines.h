// A line picture for the line benches: its grey levels and its black-and-white form, read from
// a picture file as the line recognizer is given them.
#pragma once

#include "image/image_file.h"

#include <boost/filesystem.hpp>

namespace bench {

struct BenchLine {
    common::BasicImage grey, binary;
};

inline BenchLine read_bench_line(const boost::filesystem::path& file)
{
    const common::BasicImage picture = common::read_image(file);
    BenchLine l;
    if (picture.type() == common::IMAGE_TYPE_RGB)
        l.grey.create_grey_level_from_rgb(picture);
    else if (picture.type() == common::IMAGE_TYPE_BINARY)
        l.grey.create_grey_level_from_binary(picture);
    else
        l.grey = common::BasicImage(static_cast<const common::Image&>(picture));
    l.binary = l.grey.copy();
    l.binary.from_grey_to_binary(128);
    return l;
}

} // namespace bench
