#include "platform/StringFormat.h"

#include <cstdio>

namespace platform {

std::string formatStringV(const char* fmt, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length <= 0)
        return {};
    std::string text(size_t(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, args);
    text.resize(size_t(length));
    return text;
}

std::string formatString(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = formatStringV(fmt, args);
    va_end(args);
    return text;
}

} // namespace platform
