// A picture made binary for the recurrent-network path and the script-and-orientation engine.
#pragma once

#include "image/image.h"

#include <cstdint>
#include <vector>

namespace qune_ocr {

// The page made binary: bilevel pictures as they are, others by Otsu's level of their grey.
common::BasicImage binary_page(const common::BasicImage& image);
// A binary page in the engine's rows (whole 32-bit words a row, the first pixel in the high bit,
// black 1), copied from the kit's binary image.
std::vector<uint8_t> engine_rows(const common::BasicImage& page, int& bpr);

} // namespace qune_ocr
