// Turning a picture file in place, as the document output does after a capture: a quarter,
// half or three-quarter turn clockwise, in-process. The file keeps its format and the
// resolution it declared.
#pragma once

#include <filesystem>
#include <string>

namespace visualizer {

// Angles 90, 180 and 270 turn the picture clockwise and rewrite the file atomically; any other
// angle leaves it unchanged. False (with the reason) when the file could not be read, turned or
// written: the old file then stays as it was.
bool funcUseTaskToRotateImageFile(const std::filesystem::path& path, unsigned angle, std::string* error = nullptr);

} // namespace visualizer
