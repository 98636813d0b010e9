// Qune15: the kit's core framework. Engine, pages, recognition and document output arrive
// with their subsystems; this header carries what the framework exports so far.
#pragma once

#define QUNE15_API __attribute__((visibility("default")))

namespace qune {

// Version of the framework, "major.minor.patch".
QUNE15_API const char* frameworkVersion();

} // namespace qune
