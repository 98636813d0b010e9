// The enlargement's steps linked into the program (it links OpenCV).
#include "image/enlargement_steps.h"

namespace common {

const EnlargementSteps& enlargement_steps()
{
    static const EnlargementSteps steps{qune_enlargement_resize, qune_enlargement_blur, qune_enlargement_cut};
    return steps;
}

} // namespace common
