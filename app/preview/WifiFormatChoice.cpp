#include "preview/WifiFormatChoice.h"

namespace preview {

std::string resolutionText(int w, int h) { return std::to_string(w) + " x " + std::to_string(h); }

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
