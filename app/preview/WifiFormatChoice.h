// The Wi-Fi camera's stream resolution at a start: the last used size when the camera offers
// it, else the size the camera streams, else the last format of the list without a request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace preview {

struct WifiFormatChoice {
    int64_t storedFormat = -1;  // index stored as the chosen format (-1: nothing stored)
    int64_t selectedIndex = -1; // new selection index, or the previous one when nothing matched
    bool sendResolution = false;
    std::string logLine;
};

// formats: width and height of each offered format, in list order.
WifiFormatChoice chooseWifiFormat(const std::vector<std::pair<int, int>>& formats, const std::string& savedResolution,
                                  int streamingW, int streamingH, int64_t previousIndex);

// The text a resolution is saved as: "%d x %d".
std::string resolutionText(int width, int height);

// A USB camera's format at a start: the first whose "%d x %d" text equals the stored resolution
// exactly, else the first of the camera's default size; -1 when neither is offered.
int64_t chooseUsbFormat(const std::vector<std::pair<int, int>>& formats, const std::string& savedResolution,
                        int64_t defaultWidth, int64_t defaultHeight);

} // namespace preview
