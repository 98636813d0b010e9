// The ZXing plug-in reading QR Code and Aztec symbols made by qrencode and zint, through our
// adapter over zxing-cpp; including a full page, which zxing-cpp's downscaling cannot be given.
#include "plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace plugintest;

namespace {

class ZXingPlugin : public testing::Test {
protected:
    void SetUp() override
    {
        registerLibrary(2, ZXING_ADAPTER);
        plugin = Plugin::load(ZXING_PLUGIN);
        ASSERT_NE(plugin.handle, nullptr);
        ASSERT_EQ(plugin.setup(2), 0);
        session = plugin.createSession();
        ASSERT_NE(session, nullptr);
        HostMemory::reset();
        HostClock::set(1000, 0);
    }
    void TearDown() override
    {
        plugin.CloseBarcodeSession(session);
        EXPECT_EQ(HostMemory::live, 0);
    }
    void enable(std::initializer_list<uint32_t> types)
    {
        for (uint32_t t : types)
            plugin.SessionSetBarcodeType(session, t, 1);
    }
    int read(const GreyPage& page, uint32_t mode = 2)
    {
        bits = page.bilevel();
        const uint8_t* pixels = mode == 1 ? bits.data() : page.pixels.data();
        plugin.SessionSetImage(session, pixels, page.width, page.height, page.line_bytes, 300, mode);
        return plugin.SessionRecognizeBarcode(session, Collector::callback, &results);
    }
    GreyPage rotated(const GreyPage& in) // a quarter turn clockwise
    {
        GreyPage out(in.height, in.width);
        for (uint32_t y = 0; y < in.height; ++y)
            for (uint32_t x = 0; x < in.width; ++x)
                out.pixels[size_t(x) * out.line_bytes + (in.height - 1 - y)] = in.pixels[size_t(y) * in.line_bytes + x];
        return out;
    }
    Plugin plugin;
    void* session = nullptr;
    Collector results;
    std::vector<uint8_t> bits;
};

} // namespace

TEST_F(ZXingPlugin, ReadsQrCodeAndAztec)
{
    struct Case {
        const char* name;
        std::string command;
        std::u16string text;
        uint32_t type;
        uint32_t mode;
    };
    const Case cases[] = {
        {"qrencode", "qrencode -s 6 -m 4 -o %o 'QR from qrencode 123'", u"QR from qrencode 123", 31, 2},
        {"zint qr", "zint -b 58 --scale=6 -d 'QR from zint' -o %o", u"QR from zint", 31, 2},
        {"zint aztec", "zint -b 92 --scale=6 -d 'Aztec from zint' -o %o", u"Aztec from zint", 33, 2},
        {"bilevel pixels", "qrencode -s 6 -m 4 -o %o 'one bit a pixel'", u"one bit a pixel", 31, 1},
    };
    enable({31, 33});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GreyPage code = makeBarcode(c.command);
        ASSERT_GT(code.width, 0u);
        // zxing-cpp looks for an Aztec symbol from the middle of the image.
        GreyPage page(800, 600);
        const uint32_t x = (800 - code.width) / 2 + 20, y = (600 - code.height) / 2 - 10;
        page.paste(code, x, y);
        results.results.clear();
        EXPECT_EQ(read(page, c.mode), 0);
        ASSERT_EQ(results.results.size(), 1u);
        const Result& r = results.results[0];
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.orientation, 4u); // upright
        EXPECT_GE(r.rect.left, int(x));
        EXPECT_GE(r.rect.top, int(y));
        EXPECT_LE(r.rect.right, int(x + code.width));
        EXPECT_LE(r.rect.bottom, int(y + code.height));
        EXPECT_GT(r.rect.right - r.rect.left, int(code.width) / 2);
    }
}

TEST_F(ZXingPlugin, OnlyEnabledTypesAreRead)
{
    const GreyPage qr = makeBarcode("qrencode -s 6 -m 4 -o %o 'just QR'");
    const GreyPage aztec = makeBarcode("zint -b 92 --scale=6 -d 'just Aztec' -o %o");
    GreyPage page(900, 500);
    page.paste(qr, 20, 20);
    page.paste(aztec, (900 - aztec.width) / 2, (500 - aztec.height) / 2);
    EXPECT_EQ(read(page), 0); // nothing enabled: the adapter is not even asked
    EXPECT_TRUE(results.results.empty());
    enable({33});
    EXPECT_EQ(read(page), 0);
    ASSERT_EQ(results.results.size(), 1u);
    EXPECT_EQ(results.results[0].text, u"just Aztec");
    results.results.clear();
    enable({31});
    EXPECT_EQ(read(page), 0);
    EXPECT_EQ(results.results.size(), 2u);
}

TEST_F(ZXingPlugin, OrientationIsAReadingDirection)
{
    enable({31});
    GreyPage code = makeBarcode("qrencode -s 6 -m 4 -o %o 'turned'");
    std::vector<uint32_t> seen;
    for (int quarter = 0; quarter < 4; ++quarter) {
        GreyPage page(600, 600);
        page.paste(code, 100, 120);
        results.results.clear();
        EXPECT_EQ(read(page), 0);
        ASSERT_EQ(results.results.size(), 1u);
        EXPECT_EQ(results.results[0].text, u"turned");
        seen.push_back(results.results[0].orientation);
        code = rotated(code);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 4, 8}));
}

TEST_F(ZXingPlugin, TextEncodings)
{
    enable({31});
    struct Case {
        const char* name;
        std::string command;
        uint32_t utf8;
        std::u16string text;
    };
    const Case cases[] = {
        {"utf-8 allowed", "printf '\\303\\251t\\303\\251' | qrencode -8 -s 6 -o %o", 1, u"\u00E9t\u00E9"},
        {"utf-8 not allowed: bytes", "printf '\\303\\251t\\303\\251' | qrencode -8 -s 6 -o %o", 0,
         u"\u00C3\u00A9t\u00C3\u00A9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plugin.SessionSetParameters(session, 11, c.utf8);
        const GreyPage code = makeBarcode(c.command);
        ASSERT_GT(code.width, 0u);
        GreyPage page(500, 500);
        page.paste(code, 60, 60);
        results.results.clear();
        EXPECT_EQ(read(page), 0);
        ASSERT_EQ(results.results.size(), 1u);
        EXPECT_EQ(results.results[0].text, c.text);
    }
}

TEST_F(ZXingPlugin, FullPageIsReadAtFullSize)
{
    // An A4 page at 300 dpi with several symbols and dense noise between them: the size at which
    // zxing-cpp 1.4's downscaling pass can fail an assertion and abort the process.
    enable({31, 33});
    GreyPage page(2480, 3508);
    uint32_t seed = 12345;
    for (uint32_t y = 2300; y < 3400; ++y)
        for (uint32_t x = 100; x < 2400; ++x) {
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % 7 == 0)
                page.pixels[size_t(y) * page.line_bytes + x] = 0;
        }
    const char* texts[] = {"page one", "page two", "page three"};
    for (int i = 0; i < 3; ++i)
        page.paste(makeBarcode(std::string("qrencode -s 8 -m 4 -o %o '") + texts[i] + "'"), 200 + 700 * uint32_t(i), 300);
    const GreyPage aztec = makeBarcode("zint -b 92 --scale=8 -d 'page aztec' -o %o");
    page.paste(aztec, (page.width - aztec.width) / 2, (page.height - aztec.height) / 2);
    for (uint32_t mode : {2u, 1u}) {
        SCOPED_TRACE(mode);
        results.results.clear();
        EXPECT_EQ(read(page, mode), 0);
        std::vector<std::u16string> read_texts;
        for (const Result& r : results.results)
            read_texts.push_back(r.text);
        std::sort(read_texts.begin(), read_texts.end());
        EXPECT_EQ(read_texts, (std::vector<std::u16string>{u"page aztec", u"page one", u"page three", u"page two"}));
    }
}

TEST_F(ZXingPlugin, UnknownColourModesAreNotRead)
{
    enable({31});
    const GreyPage code = makeBarcode("qrencode -s 6 -m 4 -o %o 'colour'");
    for (uint32_t mode : {0u, 4u, 7u}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(read(code, mode), QUNE_BARCODE_INVALID_ARGUMENT);
        EXPECT_TRUE(results.results.empty());
    }
}

TEST_F(ZXingPlugin, TimeLimitAndFailuresInsideTheRun)
{
    enable({31});
    const GreyPage code = makeBarcode("qrencode -s 6 -m 4 -o %o 'in time'");
    GreyPage page(400, 400);
    page.paste(code, 40, 40);
    plugin.SessionSetParameters(session, 9, 500);
    struct Case {
        const char* name;
        uint64_t clock_step;
        bool refuse_memory, throw_in_callback;
        size_t reports;
    };
    const Case cases[] = {
        {"exactly at the limit", 500, false, false, 1},
        {"past the limit", 501, false, false, 0},
        {"host allocator refuses", 0, true, false, 0},
        {"host callback throws", 0, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostClock::set(1000, c.clock_step);
        HostMemory::refuse = c.refuse_memory;
        results.throw_from_callback = c.throw_in_callback;
        results.results.clear();
        EXPECT_EQ(read(page), 0);
        EXPECT_EQ(results.results.size(), c.reports);
        HostMemory::refuse = false;
        results.throw_from_callback = false;
    }
}
