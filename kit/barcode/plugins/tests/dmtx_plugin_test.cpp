// The Data Matrix plug-in reading symbols made by dmtxwrite and zint, through libdmtx.
#include "plugin_host.h"

#include <gtest/gtest.h>

using namespace plugintest;

namespace {

class DmtxPlugin : public testing::Test {
protected:
    void SetUp() override
    {
        registerLibrary(1, "libdmtx.so.0");
        plugin = Plugin::load(DMTX_PLUGIN);
        ASSERT_NE(plugin.handle, nullptr);
        ASSERT_EQ(plugin.setup(1), 0);
        session = plugin.createSession();
        ASSERT_NE(session, nullptr);
        HostMemory::reset();
    }
    void TearDown() override
    {
        plugin.CloseBarcodeSession(session);
        EXPECT_EQ(HostMemory::live, 0);
    }
    int read(const GreyPage& page, uint32_t mode = 2)
    {
        plugin.SessionSetImage(session, page.pixels.data(), page.width, page.height, page.line_bytes, 300, mode);
        return plugin.SessionRecognizeBarcode(session, Collector::callback, &results);
    }
    Plugin plugin;
    void* session = nullptr;
    Collector results;
};

} // namespace

TEST_F(DmtxPlugin, ReadsSymbolsOfBothEncoders)
{
    struct Case {
        const char* name;
        std::string command;
        std::u16string text;
        uint32_t line_bytes;
    };
    const Case cases[] = {
        {"dmtxwrite", "printf 'dmtx hello 42' | dmtxwrite -d 6 -m 2 -o %o", u"dmtx hello 42", 0},
        {"zint", "zint -b 71 --scale=5 -d 'zint DM 0815' -o %o", u"zint DM 0815", 0},
        {"padded rows", "printf 'row padding' | dmtxwrite -d 6 -m 2 -o %o", u"row padding", 640 + 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GreyPage code = makeBarcode(c.command);
        ASSERT_GT(code.width, 0u);
        GreyPage page(640, 480, c.line_bytes);
        const uint32_t x = 200, y = 150;
        page.paste(code, x, y);
        results.results.clear();
        EXPECT_EQ(read(page), 0);
        ASSERT_EQ(results.results.size(), 1u);
        const Result& r = results.results[0];
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.type, 32u);
        EXPECT_EQ(r.confidence, 100u);
        EXPECT_EQ(r.orientation, 0u);
        // The box holds the symbol with a margin of 10 pixels.
        EXPECT_LE(r.rect.left, int(x) + 10);
        EXPECT_LE(r.rect.top, int(y) + 10);
        EXPECT_GE(r.rect.right, int(x + code.width) - 10);
        EXPECT_GE(r.rect.bottom, int(y + code.height) - 10);
        EXPECT_GE(r.rect.left, int(x) - 12);
        EXPECT_GE(r.rect.top, int(y) - 12);
        EXPECT_LE(r.rect.right, int(x + code.width) + 12);
        EXPECT_LE(r.rect.bottom, int(y + code.height) + 12);
        for (void* ctx : HostMemory::contexts)
            EXPECT_EQ(ctx, &results); // text buffers come from the result context's allocator
    }
}

TEST_F(DmtxPlugin, BoxesAreClampedAtTheBorder)
{
    const GreyPage code = makeBarcode("printf 'corner' | dmtxwrite -d 5 -m 6 -o %o");
    GreyPage page(code.width, code.height);
    page.paste(code, 0, 0);
    EXPECT_EQ(read(page), 0);
    ASSERT_EQ(results.results.size(), 1u);
    EXPECT_EQ(results.results[0].rect.top, 0);
    EXPECT_EQ(results.results[0].rect.left, 0);
    EXPECT_EQ(results.results[0].rect.bottom, int(page.height));
    EXPECT_EQ(results.results[0].rect.right, int(page.width));
}

TEST_F(DmtxPlugin, SeveralSymbolsOnlyWhenAskedFor)
{
    const GreyPage a = makeBarcode("printf 'first' | dmtxwrite -d 6 -m 2 -o %o");
    const GreyPage b = makeBarcode("printf 'second' | dmtxwrite -d 6 -m 2 -o %o");
    GreyPage page(700, 300);
    page.paste(a, 50, 60);
    page.paste(b, 420, 80);
    EXPECT_EQ(read(page), 0);
    EXPECT_EQ(results.results.size(), 2u);
    results.results.clear();
    plugin.SessionSetParameters(session, 8, 0);
    EXPECT_EQ(read(page), 0);
    EXPECT_LE(results.results.size(), 1u);
}

TEST_F(DmtxPlugin, RefusalsReportNothing)
{
    const GreyPage code = makeBarcode("printf 'nothing' | dmtxwrite -d 6 -m 2 -o %o");
    struct Case {
        const char* name;
        uint32_t mode;
        bool refuse_memory;
        bool throw_in_callback;
        int status;
    };
    const Case cases[] = {
        {"bilevel colour mode", 1, false, false, QUNE_BARCODE_FAILED},
        {"colour mode 3", 3, false, false, QUNE_BARCODE_FAILED},
        {"host allocator refuses", 2, true, false, QUNE_BARCODE_NO_HOST_MEMORY},
        {"host callback throws", 2, false, true, QUNE_BARCODE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results.results.clear();
        HostMemory::refuse = c.refuse_memory;
        results.throw_from_callback = c.throw_in_callback;
        EXPECT_EQ(read(code, c.mode), c.status);
        EXPECT_TRUE(results.results.empty());
        HostMemory::refuse = false;
        results.throw_from_callback = false;
    }
    // No image at all.
    plugin.SessionSetImage(session, nullptr, 0, 0, 0, 300, 2);
    EXPECT_EQ(plugin.SessionRecognizeBarcode(session, Collector::callback, &results), QUNE_BARCODE_FAILED);
}

// Pages too small to hold a symbol read nothing: libdmtx itself would abort the process on the
// smallest of them.
TEST_F(DmtxPlugin, TinyPagesReadNothing)
{
    for (uint32_t side : {1u, 2u, 3u, 9u}) {
        for (const auto& [w, h] : {std::pair{side, 1u}, std::pair{1u, side}, std::pair{side, side}}) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
            GreyPage page(w, h);
            results.results.clear();
            EXPECT_EQ(read(page), 0);
            EXPECT_TRUE(results.results.empty());
        }
    }
}
