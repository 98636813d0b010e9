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

// Grey and colour pages go to the engine as grey levels, which it binarizes itself: shaded,
// grey paper that a fixed level would blacken reads in colour modes 2 (grey) and 3 (red,
// green, blue), and the Kanji the engine decodes reaches the host as they are.
TEST(EnginePluginOverTheEngine, ReadsGreyAndColourPages)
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
        {"zint ean-13", "zint -b 13 --scale=2 -d '590123412345' -o %o", 1, u"5901234123457"},
        {"zint code 128", "zint -b 20 --scale=2 -d 'Grey page' -o %o", 16, u"Grey page"},
        {"qrencode kanji", "qrencode -k -s 4 -m 4 -o %o \"$(printf '\\346\\274\\242\\345\\255\\227' | iconv -f UTF-8 -t SJIS)\"",
         31, u"\u6F22\u5B57"},
    };
    for (const Case& c : cases) {
        const GreyPage code = makeBarcode(c.command);
        ASSERT_GT(code.width, 0u) << c.name;
        // Paper shaded from 90 to 200, left to right, ink a third of the paper's level: cut at
        // the middle grey, the left part of the symbol would be all black.
        GreyPage page(900, 600);
        for (uint32_t y = 0; y < page.height; ++y)
            for (uint32_t x = 0; x < page.width; ++x)
                page.pixels[size_t(y) * page.line_bytes + x] = uint8_t(90 + 110 * x / page.width);
        for (uint32_t y = 0; y < code.height; ++y)
            for (uint32_t x = 0; x < code.width; ++x) {
                uint8_t& p = page.pixels[size_t(y + 150) * page.line_bytes + x + 200];
                if (code.pixels[size_t(y) * code.line_bytes + x] < 128)
                    p = uint8_t(p / 3);
            }
        std::vector<uint8_t> rgb(size_t(page.width) * page.height * 3);
        for (size_t i = 0; i < size_t(page.width) * page.height; ++i)
            rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = page.pixels[i];
        for (uint32_t mode : {2u, 3u}) {
            SCOPED_TRACE(std::string(c.name) + ", colour mode " + std::to_string(mode));
            void* session = plugin.createSession();
            ASSERT_NE(session, nullptr);
            plugin.SessionSetBarcodeType(session, c.type, 1);
            HostMemory::reset();
            if (mode == 2)
                plugin.SessionSetImage(session, page.pixels.data(), page.width, page.height, page.line_bytes, 300, 2);
            else
                plugin.SessionSetImage(session, rgb.data(), page.width, page.height, page.width * 3, 300, 3);
            Collector results;
            EXPECT_EQ(plugin.SessionRecognizeBarcode(session, Collector::callback, &results), 0);
            ASSERT_EQ(results.results.size(), 1u);
            EXPECT_EQ(results.results[0].text, c.text);
            EXPECT_EQ(results.results[0].type, c.type);
            plugin.CloseBarcodeSession(session);
            EXPECT_EQ(HostMemory::live, 0);
        }
    }
}
