#include "core/VisualizerHooks.h"

VisualizerHooks& VisualizerHooks::shared()
{
    static VisualizerHooks hooks;
    return hooks;
}
