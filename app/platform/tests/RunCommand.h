// What a shell command prints on its standard output, for tests that judge files with real tools
// (ffprobe, ffmpeg, identify, tiffinfo).
#pragma once

#include <cstdio>
#include <string>

namespace test_tools {

inline std::string runCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace test_tools
