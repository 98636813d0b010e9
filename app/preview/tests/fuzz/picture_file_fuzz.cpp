// Any bytes as a picture file the user brings in, through the program's one decode path: the
// picture is refused with a reason or decoded within the limits, never more. The first byte
// chooses a thumbnail box (a reduced decode) or the full picture; small limits keep the inputs
// that pass them fast.
#include "preview/PictureFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int box = data[0] & 0x80 ? 1 + data[0] % 64 : 0;
    preview::PictureLimits limits;
    limits.maxSide = 4096;
    limits.maxPixels = 1 << 22;
    std::string error;
    preview::PictureHeader header;
    const bool known = preview::readPictureHeader(data + 1, size - 1, header, &error);
    const preview::FramePtr frame = preview::decodePicture(data + 1, size - 1, &error, limits, box, box);
    if (frame) {
        // A decoded picture had a header that passed, and stays within the limits.
        if (!known || frame->width() > limits.maxSide || frame->height() > limits.maxSide ||
            int64_t(frame->width()) * frame->height() > limits.maxPixels || frame->empty())
            std::abort();
    } else if (error.empty()) {
        std::abort(); // a refusal always says why
    }
    return 0;
}
