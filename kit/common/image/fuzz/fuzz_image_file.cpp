// Feeds bytes to one image-file reader through a file, as the readers take paths.
// FUZZ_EXTENSION names the reader: .tif, .jpg, .png, .pgm, .h4 or .s4.
#include "base/basic_exception.h"
#include "image/image_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("qune-fuzz-" + std::to_string(getpid()) + FUZZ_EXTENSION)).string();
    // Keeps each run quick; the size checks themselves still run.
    common::set_max_image_file_pixels(int64_t(1) << 22);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        const std::string ext = FUZZ_EXTENSION;
        if (ext == ".h4")
            common::read_h4(path);
        else if (ext == ".s4")
            common::read_s4(path);
        else
            common::read_image(path);
    } catch (const common::KitError&) {
    } catch (const std::exception&) {
    }
    // The file lives only for this input, so no run, long or cut short, leaves one behind.
    std::remove(path.c_str());
    return 0;
}
