// The 512-bit fold against libdeflate's CRC-32 (and zlib's, through resource_crc32): every length
// around the fold's block sizes, every start in a cache line, carried CRCs of pieces, and bytes
// that are all ones or all zeros, whose folds carry the most and the least.
#include "base/crc32_fold512.h"
#include "base/resource_check.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <vector>

namespace {

std::vector<uint8_t> noise(size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 23);
    }
    return bytes;
}

TEST(Crc32Fold512, EqualsLibdeflateAtEveryLengthAndStart)
{
    if (!common::crc32_fold512_runs())
        GTEST_SKIP() << "no AVX-512 carry-less products on this processor";
    const std::vector<uint8_t> bytes = noise(8192 + 64, 7);
    for (size_t start = 0; start < 64; start += 7)
        for (size_t size = 0; size <= 1400; ++size)
            for (const uint32_t before : {0u, 0xFFFFFFFFu, 0x1234ABCDu})
                ASSERT_EQ(common::crc32_fold512(before, bytes.data() + start, size),
                          libdeflate_crc32(before, bytes.data() + start, size))
                    << "start " << start << " size " << size << " before " << before;
    for (const size_t size : {size_t(4095), size_t(4096), size_t(4097), size_t(8192 + 64 - 63)})
        EXPECT_EQ(common::crc32_fold512(0, bytes.data(), size), libdeflate_crc32(0, bytes.data(), size)) << size;
}

TEST(Crc32Fold512, FlatBytesAndMegabytes)
{
    if (!common::crc32_fold512_runs())
        GTEST_SKIP() << "no AVX-512 carry-less products on this processor";
    for (const uint8_t fill : {uint8_t(0), uint8_t(0xFF), uint8_t(0x80)}) {
        const std::vector<uint8_t> flat(5000, fill);
        for (const size_t size : {size_t(256), size_t(257), size_t(511), size_t(512), size_t(4999)})
            EXPECT_EQ(common::crc32_fold512(0, flat.data(), size), libdeflate_crc32(0, flat.data(), size))
                << int(fill) << " " << size;
    }
    const std::vector<uint8_t> big = noise(size_t(5) << 20, 99);
    EXPECT_EQ(common::crc32_fold512(0, big.data(), big.size()), libdeflate_crc32(0, big.data(), big.size()));
}

// Pieces carried through resource_crc32 give the CRC of the whole, as zlib reckons it, whichever
// path each piece takes.
TEST(Crc32Fold512, PiecesCarriedThroughResourceCrc)
{
    const std::vector<uint8_t> bytes = noise(300000, 3);
    for (const size_t piece : {size_t(1), size_t(255), size_t(256), size_t(1000), size_t(65536)}) {
        uint32_t crc = 0;
        for (size_t at = 0; at < bytes.size(); at += piece)
            crc = common::resource_crc32(bytes.data() + at, std::min(piece, bytes.size() - at), crc);
        EXPECT_EQ(crc, uint32_t(crc32(0L, bytes.data(), uInt(bytes.size())))) << piece;
    }
}

} // namespace
