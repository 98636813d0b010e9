// The engine plug-in over the kit's barcode engine itself, reading symbols made by zint and
// qrencode on a one-bit page.
#include "plugin_host.h"

#include <gtest/gtest.h>

using namespace plugintest;

TEST(EnginePluginOverTheEngine, ReadsSymbolsOfZintAndQrencode)
{
    registerLibrary(4, BARCODE_ENGINE);
    const Plugin plugin = Plugin::load(ENGINE_PLUGIN);
    ASSERT_NE(plugin.handle, nullptr);
    ASSERT_EQ(plugin.setup(4), 0);
    struct Case {
        const char* name;
        std::string command;
        uint32_t type;
        std::u16string text;
    };
    const Case cases[] = {
        {"zint code 128", "zint -b 20 --scale=3 -d 'Qune-128' -o %o", 16, u"Qune-128"},
        {"zint code 39", "zint -b 8 --scale=3 -d 'CODE39' -o %o", 12, u"CODE39"},
        {"zint ean-13", "zint -b 13 --scale=3 -d '400638133393' -o %o", 1, u"4006381333931"},
        {"qrencode qr code", "qrencode -s 6 -m 4 -o %o 'engine QR'", 31, u"engine QR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* session = plugin.createSession();
        ASSERT_NE(session, nullptr);
        plugin.SessionSetBarcodeType(session, c.type, 1);
        const GreyPage code = makeBarcode(c.command);
        ASSERT_GT(code.width, 0u);
        GreyPage page(1200, 800);
        page.paste(code, 200, 150);
        const std::vector<uint8_t> bits = page.bilevel();
        HostMemory::reset();
        plugin.SessionSetImage(session, bits.data(), page.width, page.height, (page.width + 7) / 8, 300, 1);
        Collector results;
        EXPECT_EQ(plugin.SessionRecognizeBarcode(session, Collector::callback, &results), 0);
        ASSERT_FALSE(results.results.empty());
        EXPECT_EQ(results.results[0].text, c.text);
        EXPECT_EQ(results.results[0].type, c.type);
        EXPECT_EQ(results.results[0].orientation, 0u);
        plugin.CloseBarcodeSession(session);
        EXPECT_EQ(HostMemory::live, 0);
    }
}
