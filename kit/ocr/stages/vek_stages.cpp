#include "vek_stages.h"

void vek_zones_minimal_no_children(ZoneList* zones)
{
    if (!zones)
        return;
    int guard = zones->slots() + 1;
    for (int z = zones->first; z != -1 && guard-- > 0; z = zones->next(z)) {
        (*zones)[z].first_child = -1;
        (*zones)[z].first_child_read = -1;
        (*zones)[z].nb_lines = 0;
    }
}

namespace {

VekStages base_table()
{
    VekStages s;
    s.vek_zn_zones_no_children = vek_zones_minimal_no_children;
    return s;
}

} // namespace

VekStages& vek_stages()
{
    static VekStages table = base_table();
    return table;
}

void vek_stages_install(const VekStages& stages) { vek_stages() = stages; }
