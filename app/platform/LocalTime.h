// A moment as local time text (strftime formats, e.g. "%Y%m%d_%H%M%S"). Header only, so the
// picture-file code that builds without the rest of the platform layer can use it too.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace platform {

inline std::string localTimeString(const char* format,
                                   std::chrono::system_clock::time_point when = std::chrono::system_clock::now())
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

} // namespace platform
