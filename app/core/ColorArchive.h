// The annotation colour as stored at App/ColorOption/Color: a small property list of its red,
// green, blue and alpha components (0..1), kept as data. Nothing else is read from that data:
// a value that is not such a list (an archive of another program, an edited file) does not read.
#pragma once

#include "drawing/DrawRecord.h"

#include <cstdint>
#include <optional>
#include <vector>

class GlobalVar;

std::vector<uint8_t> archiveColor(const drawing::RGBA& colour);
// Empty when the data is not such a list, or a component is missing, not a number or outside 0..1.
std::optional<drawing::RGBA> unarchiveColorComponents(const std::vector<uint8_t>& data);

// The same with colours as 0xAARRGGBB (components rounded to bytes).
std::vector<uint8_t> archiveColor(uint32_t argb);
std::optional<uint32_t> unarchiveColor(const std::vector<uint8_t>& data);

// The colour the annotation layer starts with: the saved one when isSet is not 0 and it reads,
// else opaque red.
drawing::RGBA startAnnotationColour(const GlobalVar& gv);
// Stores the colour in GlobalVar and at App/ColorOption (Color and isSet "1") and writes the
// whole settings document; false when it could not be written. Without App/ColorOption in the
// document the document is written unchanged.
bool saveAnnotationColour(GlobalVar& gv, const drawing::RGBA& colour);
