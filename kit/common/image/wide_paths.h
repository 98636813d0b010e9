// Whether the image library takes its 256-bit vector paths (AVX2) where the processor has them.
// Every such path gives the same bits as the narrower one beside it; tests switch the wide paths
// off to check the narrow ones on the same machine.
#pragma once

namespace common {

// True when the processor has AVX2 and the wide paths are not switched off.
bool wide_paths();
// On by default.
void use_wide_paths(bool wide);

} // namespace common
