// The framework's page picture reader with any file: the page count, the resolution mark, the
// camera's names in the EXIF block, and one page decoded (grey or in colour) or the reader's
// error, nothing else. Input: one byte (bit 0: keep colour, bits 1-2: the page index), then
// the file's bytes. A decoded page is 8-bit grey or BGR and never larger than a page can be.
#include "page_image.h"

#include "Qune15/Qune15.h"
#include "scratch_folder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool keepColour = data[0] & 1;
    const uint32_t index = (data[0] >> 1) & 3;
    static const ScratchFolder folder("fuzz-page-image");
    const ScratchFile picture(folder.path() / "picture", data + 1, size - 1);
    if (!folder.made() || !picture.written())
        std::abort();
    const std::string path = picture.path().string();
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
    return 0;
}
