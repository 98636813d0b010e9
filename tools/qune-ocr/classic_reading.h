// The page road of qune-ocr's default reading: every page of the picture prepared by the kit's
// page road, read by the classic engine with the engine's settings the road gives (its doubtful
// lines re-read by the recurrent recognizer, or its text zones read whole by it), written as text,
// hOCR or XML.
#pragma once

#include "options.h"

namespace qune_ocr {

int read_classic(const Options& o);

} // namespace qune_ocr
