// Processor vector features, asked once per process; decides which kernel build runs.
#pragma once

#include <atomic>

namespace common {

class DetectSimdRuntime {
public:
    static void init();
    static bool is_avx2_available();
    static bool is_sse2_available();
    static bool is_fma_available();
    // AVX-512 Foundation with the OS saving the opmask and the upper ZMM state (XCR0 bits 5 to 7).
    static bool is_avx512f_available();
    // The bit-count instruction (without it a count is a call into the compiler's run time).
    static bool is_popcnt_available();
    static bool is_neon_available() { return false; }

    // Written by init only; published by isInitialized (release), read after it (acquire).
    static std::atomic<bool> isInitialized;
    static bool avxSupported;
    static bool avx512Supported;
    static bool HW_MMX, HW_SSE, HW_SSE2, HW_SSE3, HW_SSSE3, HW_FMA3, HW_SSE41, HW_SSE42, HW_POPCNT, HW_AES, HW_AVX, HW_RDRAND;
    static bool HW_BMI1, HW_AVX2, HW_BMI2, HW_AVX512F, HW_AVX512DQ, HW_ADX, HW_AVX512IFMA, HW_AVX512PF, HW_AVX512ER,
        HW_AVX512CD, HW_SHA, HW_AVX512BW, HW_AVX512VL, HW_PREFETCHWT1, HW_AVX512VBMI;
    static bool HW_ABM, HW_SSE4a, HW_XOP, HW_FMA4, HW_x64;

    // The decision itself, from raw CPUID words, so that other processors can be checked too.
    struct CpuidWords {
        unsigned maxBasic = 0, maxExtended = 0;
        unsigned leaf1Ecx = 0, leaf1Edx = 0, leaf7Ebx = 0, leaf7Ecx = 0, ext1Ecx = 0, ext1Edx = 0;
        unsigned long long xcr0 = 0;
    };
    static void apply(const CpuidWords& words);
};

} // namespace common
