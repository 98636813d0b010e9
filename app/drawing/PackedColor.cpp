#include "drawing/PackedColor.h"

#include <algorithm>
#include <cmath>

namespace drawing {

uint32_t packedARGB(const RGBA& c)
{
    auto byte = [](double v) {
        if (!std::isfinite(v))
            return 0u;
        return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    return byte(c.alpha) << 24 | byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

} // namespace drawing
