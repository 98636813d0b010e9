// How qune-ocr fails: its exit status and what it says on standard error.
#pragma once

#include <string>

namespace qune_ocr {

// Exit status: 0 read, 1 recognition failed or stopped, 2 wrong usage, 3 picture unreadable, 4
// resources missing or unusable.
constexpr int EXIT_RECOGNITION = 1, EXIT_USAGE = 2, EXIT_PICTURE = 3, EXIT_RESOURCES = 4;

struct Failure {
    int status;
    std::string text;
};

} // namespace qune_ocr
