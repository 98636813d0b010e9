// CRC-32 (the zip and PNG one) folded 256 bytes a turn in four 512-bit registers by VPCLMULQDQ:
// libdeflate's build in Debian folds 128 bits a register, some 15 GB/s here, and the resources
// checked at every start are 15 to 35 MB. Each 128-bit lane is folded forward by the carry-less
// products of its halves with x^(d+32) and x^(d-32) mod P (bit-reflected, shifted by one, as
// the reflected CRC takes them), d the distance it is moved; what is left, the last 64 bytes
// folded and the bytes past them, has the CRC of the whole and is finished by libdeflate.
#if !defined(__AVX512F__) || !defined(__VPCLMULQDQ__)
#error "this source must be compiled with -mavx512f -mvpclmulqdq"
#endif
#include "base/crc32_fold512.h"

#include <libdeflate.h>

#include <immintrin.h>

#include <cstring>

namespace common {

namespace {

// The constants of a fold by `bits` (low half: x^(bits+32), high half: x^(bits-32)) in every lane.
__m512i fold_constants(unsigned long long low, unsigned long long high)
{
    return _mm512_broadcast_i32x4(_mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
}

// The lanes of x moved forward by the constants' distance, added to `next`.
inline __m512i fold(__m512i x, __m512i k, __m512i next)
{
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next,
                                     0x96); // a ^ b ^ c
}

inline __m512i load(const uint8_t* p) { return _mm512_loadu_si512(reinterpret_cast<const void*>(p)); }

} // namespace

uint32_t crc32_fold512(uint32_t before, const uint8_t* data, size_t size)
{
    if (size < kCrc32FoldLeast)
        return libdeflate_crc32(before, data, size);
    const __m512i by2048 = fold_constants(0x11542778aULL, 0x1322d1430ULL); // four registers on
    const __m512i by512 = fold_constants(0x154442bd4ULL, 0x1c6e41596ULL);  // one register on
    // The register the CRC starts from (libdeflate's: the complement of `before`) is the same as
    // the message's first four bytes taken with it added.
    __m512i x0 = _mm512_xor_si512(load(data), _mm512_maskz_set1_epi32(__mmask16(1), int(~before)));
    __m512i x1 = load(data + 64), x2 = load(data + 128), x3 = load(data + 192);
    const uint8_t* p = data + 256;
    size_t left = size - 256;
    for (; left >= 256; p += 256, left -= 256) {
        x0 = fold(x0, by2048, load(p));
        x1 = fold(x1, by2048, load(p + 64));
        x2 = fold(x2, by2048, load(p + 128));
        x3 = fold(x3, by2048, load(p + 192));
    }
    __m512i x = fold(fold(fold(x0, by512, x1), by512, x2), by512, x3);
    for (; left >= 64; p += 64, left -= 64)
        x = fold(x, by512, load(p));
    // The folded 64 bytes and those after them, read from a register that starts at zero (the
    // complement of ~0 libdeflate takes), give the CRC with its final complement.
    uint8_t tail[128];
    _mm512_storeu_si512(reinterpret_cast<void*>(tail), x);
    std::memcpy(tail + 64, p, left);
    return libdeflate_crc32(0xFFFFFFFFu, tail, 64 + left);
}

} // namespace common
