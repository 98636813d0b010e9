// Working images: copies, polarity, strides and the word layout of the coder.
#include "jbig2_parts.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace jbig2test;

namespace {
host_interface hostOf(HostMemory& m)
{
    return {&m, HostMemory::alloc, HostMemory::free, HostMemory::realloc, HostMemory::lock, HostMemory::unlock,
            nullptr, nullptr, nullptr};
}
uint32_t word(const encoder_image& im, uint32_t y, uint32_t i)
{
    uint32_t w;
    std::memcpy(&w, im.pixels + size_t(y) * im.row_bytes + 4 * i, 4);
    return w;
}
} // namespace

TEST(WorkingImage, CopiesAndSwaps)
{
    struct Case {
        const char* name;
        uint32_t width, height, bytes_per_line;
        bool black_is_one;
        std::vector<uint8_t> source;
        uint32_t row_bytes;
        std::vector<uint32_t> words; // after the swap, row by row
    };
    const Case cases[] = {
        {"one pixel wide", 1, 2, 1, true, {0xFF, 0x80}, 4, {0x80000000u, 0x80000000u}},
        {"32 wide keeps every bit", 32, 1, 4, true, {0x12, 0x34, 0x56, 0x79}, 4, {0x12345679u}},
        {"33 wide", 33, 1, 5, true, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8, {0xFFFFFFFFu, 0x80000000u}},
        {"wider source stride", 8, 2, 6, true, {0xA5, 1, 2, 3, 4, 5, 0x5A, 9, 9, 9, 9, 9}, 4, {0xA5000000u, 0x5A000000u}},
        {"narrower source stride, inverted", 40, 1, 2, false, {0x0F, 0xFF}, 8, {0xF0000000u, 0}},
        {"inverted polarity", 16, 1, 2, false, {0xFF, 0x00}, 4, {0x00FF0000u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostMemory m;
        const host_interface h = hostOf(m);
        encoder_image im{};
        ASSERT_EQ(encoder_image_create(&h, &im, c.height, c.width, c.bytes_per_line, 300, c.black_is_one, c.source.data()), 0);
        EXPECT_EQ(im.row_bytes, c.row_bytes);
        encoder_image_swap_endian_bytes(&im);
        const uint32_t n = c.row_bytes / 4;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t i = 0; i < n; ++i)
                EXPECT_EQ(word(im, y, i), c.words[size_t(y) * n + i]) << "row " << y << " word " << i;
        encoder_image_destroy(&h, &im);
        EXPECT_EQ(im.handle, 0u);
        EXPECT_EQ(m.liveBlocks(), 0u);
    }
}

TEST(WorkingImage, RefusesSizesItCannotHold)
{
    HostMemory m;
    const host_interface h = hostOf(m);
    const uint8_t px[8] = {};
    struct Case {
        uint32_t width, height;
    };
    for (const Case& c : {Case{0, 10}, Case{10, 0}, Case{0xFFFFFFFFu, 9}, Case{131072, 300000}}) {
        encoder_image im{};
        EXPECT_EQ(encoder_image_create(&h, &im, c.height, c.width, 1, 300, 1, px), ZELK_JBIG2_NO_MEMORY);
        EXPECT_EQ(im.handle, 0u);
    }
    EXPECT_EQ(m.calls(), 0u); // refused before any allocation
    encoder_image im{};
    m.failAt(1);
    EXPECT_EQ(encoder_image_create(&h, &im, 1, 1, 1, 300, 1, px), ZELK_JBIG2_NO_MEMORY);
    EXPECT_EQ(im.handle, 0u);
}
