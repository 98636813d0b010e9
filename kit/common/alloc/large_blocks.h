// Large blocks written once from end to end (integral tables, page-sized results): the kernel is
// asked to back them with 2 MiB pages, so that filling one costs a few hundred page faults
// fewer per megabyte. Faults are what such a fill mostly costs, above all in a virtual machine.
#pragma once

#include <cstddef>

namespace common {

// Blocks from this size on are advised; smaller ones are left to the allocator as they are.
constexpr size_t kLargeBlockBytes = size_t(8) << 20;

// Advises the whole 2 MiB pages inside [block, block + bytes) to be backed by huge pages. Only a
// hint: memory already touched, or that the kernel cannot back so, is left as it is.
void advise_large_block(void* block, size_t bytes);

} // namespace common
