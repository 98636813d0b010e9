// --find-page: the page of a photograph found by the image-geometry module's corner search on the
// grey picture, then straightened by its projective correction, as the program's document road
// does.
#pragma once

#include "messages.h"
#include "options.h"
#include "page_road.h"

namespace qune_ocr {

road::Picture find_page(const Options& o, road::Picture photo, StepClock& clock);

} // namespace qune_ocr
