// The page road's engine entries from the modules qune-ocr links: the image-geometry module's
// resolution estimate and the OCR module's script-and-orientation engine, its messages told as
// the tool tells the engine's (--verbose).
#pragma once

#include "options.h"
#include "page_road.h"

namespace qune_ocr {

// With the script-and-orientation model of the resources, or none where they hold none (the
// page is then read as it lies).
road::EngineEntries engine_entries(const Options& o);
// The same with the model given (--detect-orientation, which needs it).
road::EngineEntries engine_entries(const Options& o, const std::string& orientation_model);

} // namespace qune_ocr
