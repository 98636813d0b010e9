// Host allocator installation: a null hook puts the module's default back.
#include "alloc/alloc_exports.h"

QUNE_ALLOCATOR_EXPORTS(vekD)
