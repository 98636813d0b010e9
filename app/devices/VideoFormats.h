// Capture format lists: native formats of a USB camera with their display texts and size
// classes, the software-interpolated size, and the fixed formats of a Wi-Fi camera.
#pragma once

#include "devices/DeviceRecords.h"

#include <optional>
#include <vector>

namespace devices {

// One format as the capture backend describes it.
struct NativeFormat {
    std::string description; // full description text; its "{...}" part is shown
    int32_t width = 0;
    int32_t height = 0;
    uint32_t codeType = 0;
    std::optional<std::pair<MediaTime, MediaTime>> firstRange; // (max, min) frame duration
    std::shared_ptr<const CaptureFormat> format;
};

// "4K UHD", "13MP", ... or "%.1fMP".
std::string getResolutionMP(int32_t width, int32_t height);
// The part of a description from its first "{" through the first "}" after it; empty if none.
std::string bracesPart(const std::string& description);

// The native list ordered by size, smallest first; with swInterpolation one more entry at the
// end, of the given width, scaled from the last format (in the camera's order) that extended
// either dimension. Without any kept format no interpolated entry is added (there is nothing to
// scale from).
std::vector<MyVideoFormat2Ptr> findDeviceFormats(const std::vector<NativeFormat>& natives,
                                                 bool swInterpolation = false, int64_t swWidth = 0);

// The fixed formats of a Wi-Fi camera: four for model code "Kestal", none otherwise.
std::vector<MyVideoFormat2Ptr> findWiFiDeviceFormats(const std::string& modelCode);

} // namespace devices
