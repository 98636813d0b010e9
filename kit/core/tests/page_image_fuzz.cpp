// The framework's page picture reader with any file: the page count, the resolution mark, the
// camera's names in the EXIF block, and one page decoded (grey or in colour) or the reader's
// error, nothing else. Input: one byte (bit 0: keep colour, bits 1-2: the page index), then
// the file's bytes. A decoded page is 8-bit grey or BGR and never larger than a page can be.
#include "page_image.h"

#include "Qune15/Qune15.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

std::string picture_file(const uint8_t* data, size_t size)
{
    char name[] = "/tmp/fuzz-page-image-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        std::abort();
    for (size_t written = 0; written < size;) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            std::abort();
        written += size_t(n);
    }
    close(fd);
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool keepColour = data[0] & 1;
    const uint32_t index = (data[0] >> 1) & 3;
    const std::string path = picture_file(data + 1, size - 1);
    (void)Qune::detail::picturePageCount(path);
    (void)Qune::detail::pictureResolution(path);
    (void)Qune::detail::takenByCamera(path);
    try {
        const Qune::detail::PagePicture page = Qune::detail::readPicturePage(path, index, keepColour, false);
        const cv::Mat& m = page.pixels;
        if (m.empty() || m.depth() != CV_8U || (m.channels() != 1 && m.channels() != 3)
            || int64_t(m.cols) * m.rows > Qune::detail::kMaxPagePixels || (!keepColour && m.channels() != 1))
            std::abort();
        (void)Qune::detail::paperAllAround(m);
    } catch (const Qune::CQUNEException&) {
    }
    std::remove(path.c_str());
    return 0;
}
