#include "core/Resources.h"

#include <unistd.h>

namespace fs = std::filesystem;

fs::path resourcesFolder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path installed = exe.parent_path().parent_path() / "share" / "solvik-visual";
        if (fs::is_regular_file(installed / "Settings.plist", ec))
            return installed;
    }
    return SOLVIK_SOURCE_RESOURCES_DIR;
}
