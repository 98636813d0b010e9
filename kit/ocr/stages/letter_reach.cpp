#include "letter_reach.h"
#include "vek_stages.h"

#include <algorithm>

namespace
{

// The stem's width in strokes: the stroke itself and the grey either side of it.
constexpr int STEM_IN_STROKES = 2;

} // namespace

int vek_j_hook_reach(uint16_t before, const sblob& j, int letterHeight)
{
    const auto root = vek_stages().nnchroot;
    const uint16_t small = root && root(before) ? root(before) : before;
    if (small < u'a' || small > u'z' || j.alternatives[0] != u'j' || j.alternatives[1] != 0 || j.stroke[0] == 0
        || letterHeight <= 0)
        return 0;
    const int reach = (j.rect.x1 - j.rect.x0) - STEM_IN_STROKES * int(j.stroke[0]);
    return std::clamp(reach, 0, letterHeight / 2);
}
