// One scratch folder for the bridge tests' files, removed when the test program ends.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace bridge_test {

inline std::filesystem::path scratch_dir()
{
    return std::filesystem::temp_directory_path() / ("qune_bridge_tests_" + std::to_string(::getpid()));
}

struct RemoveScratch {
    ~RemoveScratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(scratch_dir(), ec);
    }
};
inline RemoveScratch remove_scratch;

// A file name in the scratch folder, the folder made if it is not there.
inline std::filesystem::path scratch(const std::string& name)
{
    const std::filesystem::path dir = scratch_dir();
    std::filesystem::create_directories(dir);
    return dir / name;
}

} // namespace bridge_test
