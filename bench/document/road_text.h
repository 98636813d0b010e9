// What the document-road benches share: a reader run into a file, and the error rate of its text.
#pragma once

#include "tool_run.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace road_text {

using qune_ocr_test::quote;
using qune_ocr_test::slurp;

// Over 100 % (more text read than the page holds) counts as 100 %.
inline double character_error_rate(const std::string& truth, const std::string& text)
{
    return std::min(1.0, qune_ocr_test::character_error_rate(truth, text));
}

// Runs a command with its standard output into `out`; true when it ended with status 0.
inline bool run(const std::string& command, const std::filesystem::path& out)
{
    const int raw = std::system((command + " > " + quote(out.string()) + " 2> /dev/null").c_str());
    return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

} // namespace road_text
