#include "math/SimdDetect.h"

#include <gtest/gtest.h>

using namespace common;

TEST(SimdDetect, DecisionFromProcessorWords)
{
    using W = DetectSimdRuntime::CpuidWords;
    const unsigned AVX = 1u << 28, OSXSAVE = 1u << 27, FMA = 1u << 12, AVX2 = 1u << 5, SSE2 = 1u << 26;
    const unsigned POPCNT = 1u << 23, AVX512F = 1u << 16;
    struct Case {
        const char* what;
        W words;
        bool avx2;
        bool fma;
        bool popcnt;
        bool avx512f;
    } cases[] = {
        { "full", { 7, 0x80000001u, AVX | OSXSAVE | FMA | POPCNT, SSE2, AVX2, 0, 0, 0, 6 }, true, true, true, false },
        { "no osxsave", { 7, 0x80000001u, AVX | FMA, SSE2, AVX2, 0, 0, 0, 6 }, false, true, false, false },
        { "xcr0 without ymm", { 7, 0x80000001u, AVX | OSXSAVE | POPCNT, SSE2, AVX2, 0, 0, 0, 2 }, false, false, true,
            false },
        { "avx without avx2", { 7, 0x80000001u, AVX | OSXSAVE, SSE2, 0, 0, 0, 0, 6 }, false, false, false, false },
        { "leaf 7 missing", { 6, 0x80000001u, AVX | OSXSAVE | POPCNT, SSE2, AVX2, 0, 0, 0, 6 }, false, false, true,
            false },
        { "avx-512 saved", { 7, 0x80000001u, AVX | OSXSAVE | FMA, SSE2, AVX2 | AVX512F, 0, 0, 0, 0xE6 }, true, true,
            false, true },
        { "avx-512 state not saved", { 7, 0x80000001u, AVX | OSXSAVE | FMA, SSE2, AVX2 | AVX512F, 0, 0, 0, 6 }, true,
            true, false, false },
        { "zmm saved, no avx-512", { 7, 0x80000001u, AVX | OSXSAVE | FMA, SSE2, AVX2, 0, 0, 0, 0xE6 }, true, true,
            false, false },
    };
    for (auto& c : cases) {
        // Flags of leaves not read keep their previous value: start from a clean record.
        DetectSimdRuntime::HW_AVX2 = false;
        DetectSimdRuntime::apply(c.words);
        EXPECT_EQ(DetectSimdRuntime::is_avx2_available(), c.avx2) << c.what;
        EXPECT_EQ(DetectSimdRuntime::is_fma_available(), c.fma) << c.what;
        EXPECT_EQ(DetectSimdRuntime::is_popcnt_available(), c.popcnt) << c.what;
        EXPECT_EQ(DetectSimdRuntime::is_avx512f_available(), c.avx512f) << c.what;
        EXPECT_TRUE(DetectSimdRuntime::is_sse2_available()) << c.what;
    }
    EXPECT_FALSE(DetectSimdRuntime::is_neon_available());
    DetectSimdRuntime::init();
    EXPECT_TRUE(DetectSimdRuntime::is_sse2_available());
    EXPECT_TRUE(DetectSimdRuntime::HW_x64);
}
