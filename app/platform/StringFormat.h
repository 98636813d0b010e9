// printf-style formatting into a string of exactly the formatted length: the compiler checks the
// arguments against the format, and no text is ever cut to a buffer's size.
#pragma once

#include <cstdarg>
#include <string>

namespace platform {

std::string formatString(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string formatStringV(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

} // namespace platform
