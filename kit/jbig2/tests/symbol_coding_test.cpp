// Dictionary and text-region data decoded step by step: the order and values of every coded
// integer, symbol id and bitmap.
#include "jbig2_parts.h"
#include "mq_decoder.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <memory>

using namespace jbig2test;

namespace {

struct Table {
    HostMemory memory;
    host_interface host{&memory, HostMemory::alloc, HostMemory::free, HostMemory::realloc, HostMemory::lock,
                        HostMemory::unlock, nullptr, nullptr, nullptr};
    symbol_table t{};
    std::vector<std::vector<uint8_t>> shapes; // row-major, one byte a pixel

    struct Symbol {
        int32_t class_id, height, width;
    };
    Table(const std::vector<Symbol>& symbols, const std::vector<symbol_instance>& instances)
    {
        symbol_table_initialize(&t, &host);
        EXPECT_EQ(symbol_table_allocate(&t, uint32_t(symbols.size()), uint32_t(instances.size())), 0);
        uint32_t total = 0;
        for (const Symbol& s : symbols)
            total += uint32_t(s.height) * 4 * ((uint32_t(s.width) + 31) / 32);
        EXPECT_EQ(symbol_table_allocate_bitmap_buffer(&t, total), 0);
        uint32_t offset = 0;
        for (size_t i = 0; i < symbols.size(); ++i) {
            const Symbol& s = symbols[i];
            const uint32_t words = (uint32_t(s.width) + 31) / 32;
            std::vector<uint8_t> shape(size_t(s.width) * size_t(s.height));
            auto* rows = reinterpret_cast<uint32_t*>(t.bitmaps + offset);
            for (int32_t y = 0; y < s.height; ++y)
                for (int32_t x = 0; x < s.width; ++x)
                    if ((x * 7 + y * 3 + s.class_id) % 5 < 2) {
                        shape[size_t(y) * size_t(s.width) + size_t(x)] = 1;
                        rows[size_t(y) * words + size_t(x) / 32] |= 0x80000000u >> (x % 32);
                    }
            shapes.push_back(shape);
            t.symbols[i] = {s.class_id, s.height, s.width, int32_t(symbols.size() + 1), offset,
                            uint32_t(s.height) * 4 * words};
            offset += t.symbols[i].bitmap_size;
        }
        for (size_t i = 0; i < instances.size(); ++i)
            t.instances[i] = instances[i];
    }
    ~Table()
    {
        symbol_table_free(&t);
        EXPECT_EQ(memory.liveBlocks(), 0u);
    }
    std::vector<uint8_t> data(arithmetic_encoder& e)
    {
        std::vector<uint8_t> out(arithmetic_encoder_get_encoded_data_size(&e));
        arithmetic_encoder_get_encoded_data(&e, out.data());
        arithmetic_encoder_destroy(&e);
        return out;
    }
};

using Contexts = std::vector<uint8_t>;

} // namespace

TEST(SymbolCoding, DictionaryCodesHeightClassesInOrder)
{
    // Given out of order: the dictionary sorts by height, width and class id.
    Table k({{30, 12, 6}, {20, 10, 7}, {10, 10, 5}}, {});
    auto e = std::make_unique<arithmetic_encoder>();
    ASSERT_EQ(encoder_encode_symbols(&k.host, &k.t, e.get()), 0);
    EXPECT_EQ(k.t.symbols[0].class_id, 10);
    EXPECT_EQ(k.t.symbols[2].symbol_index, 2);
    MqDecoder d(k.data(*e));
    Contexts dh(512), dw(512), ex(512), gb(65536);
    EXPECT_EQ(d.decodeInt(dh), 10);
    EXPECT_EQ(d.decodeInt(dw), 5);
    EXPECT_EQ(d.decodeGeneric(gb, 5, 10), k.shapes[2]);
    EXPECT_EQ(d.decodeInt(dw), 2);
    EXPECT_EQ(d.decodeGeneric(gb, 7, 10), k.shapes[1]);
    EXPECT_EQ(d.decodeInt(dw), std::nullopt);
    EXPECT_EQ(d.decodeInt(dh), 2);
    EXPECT_EQ(d.decodeInt(dw), 6);
    EXPECT_EQ(d.decodeGeneric(gb, 6, 12), k.shapes[0]);
    EXPECT_EQ(d.decodeInt(dw), std::nullopt);
    EXPECT_EQ(d.decodeInt(ex), 0);
    EXPECT_EQ(d.decodeInt(ex), 3);
}

TEST(SymbolCoding, EmptyDictionaryHoldsOnlyTheExportFlags)
{
    Table k({}, {});
    auto e = std::make_unique<arithmetic_encoder>();
    ASSERT_EQ(encoder_encode_symbols(&k.host, &k.t, e.get()), 0);
    MqDecoder d(k.data(*e));
    Contexts ex(512);
    EXPECT_EQ(d.decodeInt(ex), 0);
    EXPECT_EQ(d.decodeInt(ex), 0);
}

TEST(SymbolCoding, TextRegionCodesStripsAndPlacements)
{
    // Symbols A (width 10) and B (width 12); bottom rows 20, 20 and 35.
    Table k({{1, 8, 10}, {2, 9, 12}}, {{7, 2, 130, 20}, {8, 1, 90, 35}, {9, 1, 100, 20}});
    auto e = std::make_unique<arithmetic_encoder>();
    ASSERT_EQ(encoder_encode_symbols(&k.host, &k.t, e.get()), 0);
    arithmetic_encoder_destroy(e.get());
    ASSERT_EQ(encoder_encode_components(&k.host, &k.t, e.get()), 0);
    MqDecoder d(k.data(*e));
    Contexts dt(512), fs(512), ds(512), id(2);
    EXPECT_EQ(d.decodeInt(dt), 0);  // initial strip T
    EXPECT_EQ(d.decodeInt(dt), 20); // first strip
    EXPECT_EQ(d.decodeInt(fs), 100);
    EXPECT_EQ(d.decodeIaid(id, 1), 0u);
    EXPECT_EQ(d.decodeInt(ds), 130 - 109);
    EXPECT_EQ(d.decodeIaid(id, 1), 1u);
    EXPECT_EQ(d.decodeInt(ds), std::nullopt);
    EXPECT_EQ(d.decodeInt(dt), 15);
    EXPECT_EQ(d.decodeInt(fs), 90 - 100);
    EXPECT_EQ(d.decodeIaid(id, 1), 0u);
    EXPECT_EQ(d.decodeInt(ds), std::nullopt);
}

TEST(SymbolCoding, SymbolCodeLength)
{
    struct Case {
        uint32_t n, bits;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{5, 3}, Case{256, 8}, Case{257, 9}})
        EXPECT_EQ(encoder_log2up(c.n), c.bits) << c.n;
}
