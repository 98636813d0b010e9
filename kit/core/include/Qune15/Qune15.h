// Qune15: the kit's core framework, as the program links it. It exports the framework's
// version.
#pragma once

#define QUNE15_API __attribute__((visibility("default")))

namespace qune {

// Version of the framework, "major.minor.patch".
QUNE15_API const char* frameworkVersion();

} // namespace qune
