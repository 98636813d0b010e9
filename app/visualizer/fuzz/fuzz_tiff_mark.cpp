// The resolution mark of a TIFF the user saved or chose: any bytes are marked or left exactly as
// they were, no temporary copy stays behind, and a mark reads back.
#include "visualizer/ResolutionMarks.h"

#include "scratch_folder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A private folder for the picture and the marker's copy, removed when the run ends.
const fs::path& folder()
{
    static const ScratchFolder dir("solvik-tiff-fuzz");
    return dir.path();
}

size_t entries(const fs::path& dir)
{
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace visualizer;
    if (folder().empty())
        return 0;
    const fs::path file = folder() / "picture.tif";
    const std::vector<uint8_t> original(data, data + size);
    if (!writeFileAtomically(file, original))
        return 0;
    (void)readTiffResolution(file);
    const MarkResult r = funcChangeTIFF(file, 300);
    std::vector<uint8_t> now;
    if (!readWholeFile(file, now) || entries(folder()) != 1)
        std::abort(); // the picture vanished, or the marker's copy stayed behind
    if (r != MarkResult::Marked && now != original)
        std::abort(); // a refused file must stay as it was
    if (r == MarkResult::Marked && readTiffResolution(file) != std::optional<unsigned>(300))
        std::abort(); // what was marked reads back
    std::error_code ec;
    fs::remove(file, ec);
    return 0;
}
