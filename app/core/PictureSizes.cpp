#include "core/PictureSizes.h"

#include <array>
#include <cstdio>

namespace {

struct Named {
    int32_t w, h;
    const char* name;
};

static constexpr std::array RESOLUTION_NAMES = {
    Named{320, 200, "CGA"},     Named{320, 240, "QVGA"},    Named{640, 480, "VGA"},
    Named{800, 600, "SVGA"},    Named{1024, 768, "XGA"},    Named{1280, 720, "HD"},
    Named{1280, 1024, "SXGA"},  Named{1600, 1200, "UXGA"},  Named{1920, 1080, "FHD"},
    Named{2048, 1536, "QXGA"},  Named{2560, 1440, "WQHD"},  Named{3840, 2160, "4K UHD"},
    Named{4032, 3024, "12MP"},  Named{4160, 3120, "13MP"},  Named{4208, 3120, "13MP"},
    Named{4208, 3156, "13MP"},  Named{4608, 3456, "16MP"},  Named{4896, 3680, "18MP"},
    Named{4912, 3680, "18MP"},  Named{4912, 3684, "18MP"},  Named{4912, 3692, "18MP"},
    Named{5088, 3904, "20MP"},  Named{5104, 3828, "20MP"},  Named{5104, 3916, "20MP"},
    Named{5104, 3920, "20MP"},  Named{5376, 3986, "21MP"},  Named{5376, 4032, "21MP"},
    Named{5520, 4140, "23MP"},  Named{5520, 4239, "23MP"},
};
static_assert(RESOLUTION_NAMES.size() == 29);

} // namespace

std::string pictureSizeName(int32_t width, int32_t height)
{
    for (const Named& n : RESOLUTION_NAMES)
        if (n.w == width && n.h == height)
            return n.name;
    // The product is taken as a 32-bit integer, as the sizes of real cameras never overflow it.
    const auto product = int32_t(uint32_t(width) * uint32_t(height));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1fMP", double(float(product) / 1000.0f / 1000.0f));
    return buf;
}
