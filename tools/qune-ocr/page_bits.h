// A picture made binary for the recurrent-network path and the script-and-orientation engine.
#pragma once

#include "image/image.h"

#include <cstdint>
#include <vector>

namespace qune_ocr {

// How a grey page is cut: at Otsu's level of its grey, or halfway between its ink and paper
// where that is lower (common::ink_and_paper_middle: as the script-and-orientation engine is
// handed a grey page by the page road).
enum class GreyCut { Otsu, InkAndPaperMiddle };
// The page made binary: bilevel pictures as they are, others cut by their grey.
common::BasicImage binary_page(const common::BasicImage& image, GreyCut cut = GreyCut::Otsu);
// A binary page in the engine's rows (whole 32-bit words a row, the first pixel in the high bit,
// black 1), copied from the kit's binary image.
std::vector<uint8_t> engine_rows(const common::BasicImage& page, int& bpr);

} // namespace qune_ocr
