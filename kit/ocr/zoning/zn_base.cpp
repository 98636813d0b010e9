#include "zn_base.h"

#include <filesystem>

namespace zn {

const stt_segmset& settings(const stt_param* param)
{
    static const stt_segmset neutral{};
    return param && param->settings ? *param->settings : neutral;
}

TextLog::TextLog(const stt_param* param, const char* name)
{
    const stt_segmset& s = settings(param);
    if (!s.segmentation_debug || !s.debug_directory || !*s.debug_directory)
        return;
    try {
        const std::filesystem::path folder(s.debug_directory);
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        out_.open(folder / name, std::ios::out | std::ios::trunc);
    } catch (...) {
        // A debug log that cannot be written is no reason to stop zoning.
    }
}

} // namespace zn
