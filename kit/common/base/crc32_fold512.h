// CRC-32 folded by 512-bit carry-less products (crc32_fold512.cpp), for processors with AVX-512
// and VPCLMULQDQ: libdeflate_crc32's result, `before` taken as libdeflate takes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace common {

// Shorter runs go to libdeflate as they are.
inline constexpr size_t kCrc32FoldLeast = 256;

uint32_t crc32_fold512(uint32_t before, const uint8_t* data, size_t size);

// Whether this processor and its system run crc32_fold512.
bool crc32_fold512_runs();

} // namespace common
