// Pictures come from wherever the user found them: any bytes must give a picture within the
// limits or a refusal with a reason, never a crash or an allocation the header asked for.
#include "core/PictureReader.h"


#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small limits, so that a header that asks for much is refused rather than decoded slowly.
    core::PictureLimits limits;
    limits.maxSide = 2048;
    limits.maxPixels = 2048 * 2048;
    const core::PictureRead r =
        core::readPictureBytes(QByteArray(reinterpret_cast<const char*>(data), int(size)), limits);
    if (r && (r.image.width() > limits.maxSide || r.image.height() > limits.maxSide))
        std::abort();
    if (!r && r.error.empty())
        std::abort();
    return 0;
}
