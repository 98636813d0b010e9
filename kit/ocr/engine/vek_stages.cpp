#include "vek_stages.h"

VekStages vek_stages_default()
{
    VekStages s;
    return s;
}

VekStages& vek_stages()
{
    static VekStages table = vek_stages_default();
    return table;
}

void vek_stages_install(const VekStages& stages) { vek_stages() = stages; }
