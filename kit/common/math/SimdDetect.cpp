#include "math/SimdDetect.h"

#include <cpuid.h>
#include <mutex>

namespace common {

std::atomic<bool> DetectSimdRuntime::isInitialized { false };
bool DetectSimdRuntime::avxSupported = false;
bool DetectSimdRuntime::avx512Supported = false;
bool DetectSimdRuntime::HW_MMX, DetectSimdRuntime::HW_SSE, DetectSimdRuntime::HW_SSE2, DetectSimdRuntime::HW_SSE3,
    DetectSimdRuntime::HW_SSSE3, DetectSimdRuntime::HW_FMA3, DetectSimdRuntime::HW_SSE41, DetectSimdRuntime::HW_SSE42,
    DetectSimdRuntime::HW_POPCNT, DetectSimdRuntime::HW_AES, DetectSimdRuntime::HW_AVX, DetectSimdRuntime::HW_RDRAND;
bool DetectSimdRuntime::HW_BMI1, DetectSimdRuntime::HW_AVX2, DetectSimdRuntime::HW_BMI2, DetectSimdRuntime::HW_AVX512F,
    DetectSimdRuntime::HW_AVX512DQ, DetectSimdRuntime::HW_ADX, DetectSimdRuntime::HW_AVX512IFMA,
    DetectSimdRuntime::HW_AVX512PF, DetectSimdRuntime::HW_AVX512ER, DetectSimdRuntime::HW_AVX512CD,
    DetectSimdRuntime::HW_SHA, DetectSimdRuntime::HW_AVX512BW, DetectSimdRuntime::HW_AVX512VL,
    DetectSimdRuntime::HW_PREFETCHWT1, DetectSimdRuntime::HW_AVX512VBMI;
bool DetectSimdRuntime::HW_ABM, DetectSimdRuntime::HW_SSE4a, DetectSimdRuntime::HW_XOP, DetectSimdRuntime::HW_FMA4,
    DetectSimdRuntime::HW_x64;

namespace {

bool bit(unsigned word, int n) { return (word >> n) & 1u; }

// Concurrent first queries detect once; init itself may be called again and writes the same values.
void ensure_detected()
{
    if (!DetectSimdRuntime::isInitialized.load(std::memory_order_acquire)) {
        static std::once_flag once;
        std::call_once(once, [] { DetectSimdRuntime::init(); });
    }
}

} // namespace

void DetectSimdRuntime::apply(const CpuidWords& w)
{
    if (w.maxBasic >= 1) {
        HW_MMX = bit(w.leaf1Edx, 23);
        HW_SSE = bit(w.leaf1Edx, 25);
        HW_SSE2 = bit(w.leaf1Edx, 26);
        HW_SSE3 = bit(w.leaf1Ecx, 0);
        HW_SSSE3 = bit(w.leaf1Ecx, 9);
        HW_FMA3 = bit(w.leaf1Ecx, 12);
        HW_SSE41 = bit(w.leaf1Ecx, 19);
        HW_SSE42 = bit(w.leaf1Ecx, 20);
        HW_POPCNT = bit(w.leaf1Ecx, 23);
        HW_AES = bit(w.leaf1Ecx, 25);
        HW_AVX = bit(w.leaf1Ecx, 28);
        HW_RDRAND = bit(w.leaf1Ecx, 30);
    }
    if (w.maxBasic >= 7) {
        HW_BMI1 = bit(w.leaf7Ebx, 3);
        HW_AVX2 = bit(w.leaf7Ebx, 5);
        HW_BMI2 = bit(w.leaf7Ebx, 8);
        HW_AVX512F = bit(w.leaf7Ebx, 16);
        HW_AVX512DQ = bit(w.leaf7Ebx, 17);
        HW_ADX = bit(w.leaf7Ebx, 19);
        HW_AVX512IFMA = bit(w.leaf7Ebx, 21);
        HW_AVX512PF = bit(w.leaf7Ebx, 26);
        HW_AVX512ER = bit(w.leaf7Ebx, 27);
        HW_AVX512CD = bit(w.leaf7Ebx, 28);
        HW_SHA = bit(w.leaf7Ebx, 29);
        HW_AVX512BW = bit(w.leaf7Ebx, 30);
        HW_AVX512VL = bit(w.leaf7Ebx, 31);
        HW_PREFETCHWT1 = bit(w.leaf7Ecx, 0);
        HW_AVX512VBMI = bit(w.leaf7Ecx, 1);
    }
    if (w.maxExtended >= 0x80000001u) {
        HW_ABM = bit(w.ext1Ecx, 5);
        HW_SSE4a = bit(w.ext1Ecx, 6);
        HW_XOP = bit(w.ext1Ecx, 11);
        HW_FMA4 = bit(w.ext1Ecx, 16);
        HW_x64 = bit(w.ext1Edx, 29);
    }
    // AVX is usable only when the OS saves the SSE and AVX register state (XCR0 bits 1 and 2).
    avxSupported = bit(w.leaf1Ecx, 27) && bit(w.leaf1Ecx, 28) && (w.xcr0 & 6) == 6;
    avx512Supported = avxSupported && w.maxBasic >= 7 && bit(w.leaf7Ebx, 16) && (w.xcr0 & 0xE6) == 0xE6;
    isInitialized.store(true, std::memory_order_release);
}

void DetectSimdRuntime::init()
{
    CpuidWords w;
    unsigned a, b, c, d;
    __cpuid(0, a, b, c, d);
    w.maxBasic = a;
    __cpuid(0x80000000u, a, b, c, d);
    w.maxExtended = a;
    if (w.maxBasic >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        w.leaf7Ebx = b;
        w.leaf7Ecx = c;
    }
    if (w.maxExtended >= 0x80000001u) {
        __cpuid(0x80000001u, a, b, c, d);
        w.ext1Ecx = c;
        w.ext1Edx = d;
    }
    __cpuid(1, a, b, c, d);
    w.leaf1Ecx = c;
    w.leaf1Edx = d;
    if (bit(c, 27) && bit(c, 28)) {
        unsigned lo, hi;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        w.xcr0 = (static_cast<unsigned long long>(hi) << 32) | lo;
    }
    apply(w);
}

bool DetectSimdRuntime::is_avx2_available()
{
    ensure_detected();
    return avxSupported && HW_AVX2;
}

bool DetectSimdRuntime::is_popcnt_available()
{
    ensure_detected();
    return HW_POPCNT;
}

bool DetectSimdRuntime::is_sse2_available()
{
    ensure_detected();
    return HW_SSE2;
}

bool DetectSimdRuntime::is_fma_available()
{
    ensure_detected();
    return HW_FMA3;
}

bool DetectSimdRuntime::is_avx512f_available()
{
    ensure_detected();
    return avx512Supported;
}

} // namespace common
