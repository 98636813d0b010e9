// The MQ coder: the T.88 test sequence, its end marker, and its integer, out-of-band, symbol-id
// and generic-region procedures read back by an independent decoder.
#include "jbig2_parts.h"
#include "mq_decoder.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace jbig2test;

namespace {

struct Coder {
    HostMemory memory;
    host_interface host{&memory, HostMemory::alloc, HostMemory::free, HostMemory::realloc, HostMemory::lock,
                        HostMemory::unlock, nullptr, nullptr, nullptr};
    std::unique_ptr<arithmetic_encoder> e = std::make_unique<arithmetic_encoder>();

    Coder() { EXPECT_EQ(arithmetic_encoder_initialize(e.get(), &host), 0); }
    ~Coder()
    {
        arithmetic_encoder_destroy(e.get());
        EXPECT_EQ(memory.liveBlocks(), 0u);
        EXPECT_FALSE(memory.bad_call);
    }
    std::vector<uint8_t> finish()
    {
        EXPECT_EQ(arithmetic_encoder_flush(e.get()), 0);
        std::vector<uint8_t> out(arithmetic_encoder_get_encoded_data_size(e.get()));
        arithmetic_encoder_get_encoded_data(e.get(), out.data());
        return out;
    }
};

} // namespace

TEST(MqCoder, EncodesTheT88TestSequence)
{
    const std::vector<uint8_t> data = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                                       0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                                       0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
    const std::vector<uint8_t> expected = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20,
                                           0x00, 0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF,
                                           0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};
    Coder c;
    uint8_t context = 0;
    for (uint8_t byte : data)
        for (int i = 7; i >= 0; --i)
            ASSERT_EQ(encode_bit(c.e.get(), &context, 0, (byte >> i) & 1), 0);
    EXPECT_EQ(c.finish(), expected);

    MqDecoder d(expected);
    uint8_t dcx = 0;
    for (uint8_t byte : data) {
        int v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 1) | d.decode(dcx);
        EXPECT_EQ(v, byte);
    }
}

TEST(MqCoder, FlushRightAfterInitialisationGivesTheFourByteStream)
{
    Coder c;
    EXPECT_EQ(c.finish(), (std::vector<uint8_t>{0xFF, 0x7F, 0xFF, 0xAC}));
}

TEST(MqCoder, ProbabilityTableFollowsT88TableE1)
{
    struct Case {
        int index;
        uint16_t qe;
        int next_mps, next_lps;
    };
    const Case cases[] = {
        {0, 0x5601, 1, 47},  // SWITCH: the LPS goes to the other MPS half
        {46, 0x5601, 47, 1}, // and back
        {6, 0x5601, 7, 52},  {14, 0x5601, 15, 60}, {5, 0x0221, 38, 33}, {45, 0x0001, 45, 43}, {91, 0x0001, 91, 89},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        EXPECT_EQ(ctbl[k.index].qe, k.qe);
        EXPECT_EQ(ctbl[k.index].next_mps, k.next_mps);
        EXPECT_EQ(ctbl[k.index].next_lps, k.next_lps);
    }
}

TEST(MqCoder, IntegersAndOutOfBandReadBack)
{
    const std::vector<int32_t> values = {0,    1,     3,     4,      19,     20,          83,          84,
                                         339,  340,   4435,  4436,   -1,     -2,          -3,          -4,
                                         -19,  -20,   -83,   -84,    -339,   -340,        -4435,       -4436,
                                         77777, -99999, 2000000000, -2000000000, 5, 0, -1, 12};
    Coder c;
    for (int32_t v : values) {
        ASSERT_EQ(arithmetic_encoder_encoder_int(c.e.get(), JBIG2_IADW, v), 0);
        if (v == 5) {
            ASSERT_EQ(arithmetic_encoder_encode_oob(c.e.get(), JBIG2_IADW), 0);
        }
    }
    const auto stream = c.finish();
    MqDecoder d(stream);
    std::vector<uint8_t> cx(512, 0);
    for (int32_t v : values) {
        EXPECT_EQ(d.decodeInt(cx), std::optional<int32_t>(v));
        if (v == 5) {
            EXPECT_EQ(d.decodeInt(cx), std::nullopt);
        }
    }
}

TEST(MqCoder, SlotsKeepContextsApart)
{
    // The same values in two slots read back only with one context set per slot.
    Coder c;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(arithmetic_encoder_encoder_int(c.e.get(), JBIG2_IADT, i * 7), 0);
        ASSERT_EQ(arithmetic_encoder_encoder_int(c.e.get(), JBIG2_IAFS, -i), 0);
    }
    MqDecoder d(c.finish());
    std::vector<uint8_t> dt(512, 0), fs(512, 0);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(d.decodeInt(dt), std::optional<int32_t>(i * 7));
        EXPECT_EQ(d.decodeInt(fs), std::optional<int32_t>(-i));
    }
}

TEST(MqCoder, ValuesWithoutARangeAreRefused)
{
    Coder c;
    EXPECT_NE(arithmetic_encoder_encoder_int(c.e.get(), JBIG2_IADS, 2000000001), 0);
    EXPECT_NE(arithmetic_encoder_encoder_int(c.e.get(), JBIG2_IADS, INT32_MIN), 0);
    EXPECT_NE(arithmetic_encoder_encoder_int(c.e.get(), 13, 0), 0);
}

TEST(MqCoder, SymbolIdsReadBack)
{
    struct Case {
        uint32_t code_length;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {{0, {0, 0, 0}}, {1, {1, 0, 1, 1}}, {3, {4, 0, 7, 2}}, {12, {4095, 0, 1234}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code_length);
        Coder c;
        for (uint32_t id : k.ids)
            ASSERT_EQ(arithmetic_encoder_encode_iaid(c.e.get(), k.code_length, id), 0);
        EXPECT_NE(c.e->iaid_handle, 0u); // allocated at the first call, also for length 0
        const auto stream = c.finish();
        if (k.code_length == 0) {
            EXPECT_EQ(stream, (std::vector<uint8_t>{0xFF, 0x7F, 0xFF, 0xAC}));
        }
        MqDecoder d(stream);
        std::vector<uint8_t> cx(size_t(1) << k.code_length, 0);
        for (uint32_t id : k.ids)
            EXPECT_EQ(d.decodeIaid(cx, k.code_length), id);
    }
}

TEST(MqCoder, GenericRegionReadsBack)
{
    struct Case {
        uint32_t width, height;
        double density;
    };
    const Case cases[] = {{1, 1, 1.0}, {1, 9, 0.5}, {31, 5, 0.3}, {32, 4, 0.5}, {33, 7, 0.1}, {100, 40, 0.02}, {64, 64, 0.9}};
    std::mt19937 rng(7);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.width << "x" << k.height);
        const uint32_t words = (k.width + 31) / 32;
        std::vector<uint32_t> rows(size_t(words) * k.height, 0);
        std::vector<uint8_t> expected(size_t(k.width) * k.height, 0);
        std::bernoulli_distribution black(k.density);
        for (uint32_t y = 0; y < k.height; ++y)
            for (uint32_t x = 0; x < k.width; ++x)
                if (black(rng)) {
                    rows[size_t(y) * words + x / 32] |= 0x80000000u >> (x % 32);
                    expected[size_t(y) * k.width + x] = 1;
                }
        Coder c;
        ASSERT_EQ(arithmetic_encoder_encode_bw_image(c.e.get(), rows.data(), k.width, k.height), 0);
        MqDecoder d(c.finish());
        std::vector<uint8_t> cx(65536, 0);
        EXPECT_EQ(d.decodeGeneric(cx, k.width, k.height), expected);
    }
}

TEST(MqCoder, OutputLongerThanOneChunkIsCollectedInOrder)
{
    // Noise codes at about one byte per eight pixels: 1 Mpixel gives more than 102,400 bytes.
    const uint32_t w = 1024, h = 1024, words = w / 32;
    std::vector<uint32_t> rows(size_t(words) * h);
    std::mt19937 rng(3);
    for (auto& r : rows)
        r = rng();
    Coder c;
    ASSERT_EQ(arithmetic_encoder_encode_bw_image(c.e.get(), rows.data(), w, h), 0);
    const auto stream = c.finish();
    EXPECT_GT(stream.size(), size_t(JBIG2_CHUNK_SIZE));
    EXPECT_NE(c.e->collected_handle, 0u);
    EXPECT_EQ(stream[stream.size() - 2], 0xFF);
    EXPECT_EQ(stream.back(), 0xAC);
    MqDecoder d(stream);
    std::vector<uint8_t> cx(65536, 0);
    const auto px = d.decodeGeneric(cx, w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(px[size_t(y) * w + x], (rows[size_t(y) * words + x / 32] >> (31 - x % 32)) & 1) << x << "," << y;
}

TEST(MqCoder, AllocationFailuresAreReported)
{
    HostMemory memory;
    host_interface host{&memory, HostMemory::alloc, HostMemory::free, HostMemory::realloc, HostMemory::lock,
                        HostMemory::unlock, nullptr, nullptr, nullptr};
    auto e = std::make_unique<arithmetic_encoder>();
    memory.failAt(1);
    EXPECT_EQ(arithmetic_encoder_initialize(e.get(), &host), ZELK_JBIG2_NO_MEMORY);
    arithmetic_encoder_destroy(e.get());
    ASSERT_EQ(arithmetic_encoder_initialize(e.get(), &host), 0);
    memory.failAt(1);
    EXPECT_EQ(arithmetic_encoder_encode_iaid(e.get(), 4, 3), ZELK_JBIG2_NO_MEMORY);
    arithmetic_encoder_destroy(e.get());
    EXPECT_EQ(memory.liveBlocks(), 0u);
}
