// Runs a checking tool (identify, exiftool, tiffinfo, ffprobe) and returns what it printed.
#pragma once

#include <string>
#include <vector>

namespace capture_test {

struct ToolOutput {
    int exitCode = -1;
    std::string out; // stdout and stderr together
};
ToolOutput runTool(const std::vector<std::string>& argv);

// A fresh folder under the test's temporary directory, removed by the destructor.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace capture_test
