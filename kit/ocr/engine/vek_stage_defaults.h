// The engine's built stages (binarization, page graphics, zoning and reading order, the lexicon,
// the fixed-pitch reader, the minimal shape library, the least of isolated-character recognition
// that the reader needs, the Asian bridge) wired into the stage table. The engine installs them in the
// module's table as it loads.
#pragma once

#include "vek_stages.h"

// The table as the module starts: every stage this module has built, the rest empty.
VekStages vek_stages_default();
