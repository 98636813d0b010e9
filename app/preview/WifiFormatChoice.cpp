#include "preview/WifiFormatChoice.h"

namespace preview {

std::string resolutionText(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

int64_t chooseUsbFormat(const std::vector<std::pair<int, int>>& formats, const std::string& saved, int64_t defaultWidth,
                        int64_t defaultHeight)
{
    for (size_t i = 0; i < formats.size(); ++i)
        if (resolutionText(formats[i].first, formats[i].second) == saved)
            return int64_t(i);
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].first == defaultWidth && formats[i].second == defaultHeight)
            return int64_t(i);
    return -1;
}

WifiFormatChoice chooseWifiFormat(const std::vector<std::pair<int, int>>& formats, const std::string& saved, int streamingW,
                                  int streamingH, int64_t previousIndex)
{
    WifiFormatChoice c;
    c.selectedIndex = previousIndex;
    if (formats.empty())
        return c;
    for (size_t i = 0; i < formats.size(); ++i) {
        const std::string text = resolutionText(formats[i].first, formats[i].second);
        if (text == saved) {
            c.storedFormat = c.selectedIndex = int64_t(i);
            c.sendResolution = true;
            c.logLine = "< Find last resolution setting " + text + ". >";
            return c;
        }
    }
    for (size_t i = 0; i < formats.size(); ++i) {
        c.storedFormat = int64_t(i); // each one is stored in turn while looking
        if (formats[i].first == streamingW && formats[i].second == streamingH) {
            c.selectedIndex = int64_t(i);
            c.sendResolution = true;
            c.logLine = "< Can't find last resolution setting, use streaming resolution " + std::to_string(streamingW) + " x " +
                        std::to_string(streamingH) + ". >";
            return c;
        }
    }
    return c; // the last format stays stored, the index keeps its value, no request
}

} // namespace preview
