#include "vek_stages.h"

#include "vek_shapes.h"

#include <new>

int vek_asian_bundle_language(void* library, void* engine);

stt_al* vek_shapes_minimal_init(const VekError*) { return new (std::nothrow) stt_al; }
void vek_shapes_minimal_quit(const VekError*, stt_al* shapes) { delete shapes; }

VekStages vek_stages_default()
{
    VekStages s;
    s.alshinit = vek_shapes_minimal_init;
    s.alshquit = vek_shapes_minimal_quit;
    s.vek_asian_language = vek_asian_bundle_language;
    return s;
}

VekStages& vek_stages()
{
    static VekStages table = vek_stages_default();
    return table;
}

void vek_stages_install(const VekStages& stages) { vek_stages() = stages; }
