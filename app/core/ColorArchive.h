// The annotation colour as stored at App/ColorOption/Color: a small property list of its red,
// green, blue and alpha components (0..1), kept as data.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// Colours are 0xAARRGGBB.
std::vector<uint8_t> archiveColor(uint32_t argb);
// Empty when the data is not such an archive.
std::optional<uint32_t> unarchiveColor(const std::vector<uint8_t>& data);
