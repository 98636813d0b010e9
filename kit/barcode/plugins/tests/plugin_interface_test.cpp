// The fifteen exports of each plug-in: set-up through the resolver, tables, argument checks.
#include "plugin_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>

using namespace plugintest;

namespace {

struct PluginCase {
    const char* name;
    const char* path;
    uint32_t library_id;
    std::string library;
    std::string some_name; // a function the plug-in resolves
    std::vector<uint32_t> types;
    std::vector<uint32_t> capabilities;
};

std::vector<PluginCase> plugins()
{
    return {
        {"engine", ENGINE_PLUGIN, 3, FAKE_ENGINE, "dtct_set_log_filename",
         {1, 2, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 31}, {1, 4}},
        {"dmtx", DMTX_PLUGIN, 1, "libdmtx.so.0", "dmtxTimeExceeded", {32}, {2, 4}},
        {"zxing", ZXING_PLUGIN, 2, ZXING_ADAPTER, "ZXingSetOption", {31, 33}, {2, 4}},
    };
}

} // namespace

TEST(BarcodePlugins, TablesNeedNoSetUp)
{
    for (const PluginCase& c : plugins()) {
        SCOPED_TRACE(c.name);
        const Plugin p = Plugin::load(c.path);
        ASSERT_NE(p.handle, nullptr) << dlerror();
        EXPECT_EQ(p.GetSupportedBarcodesCount(), c.types.size());
        std::vector<uint32_t> all(100, 0);
        EXPECT_EQ(p.GetSupportedBarcodes(all.data(), 100), 0);
        EXPECT_EQ(std::vector<uint32_t>(all.begin(), all.begin() + long(c.types.size())), c.types);
        EXPECT_EQ(all[c.types.size()], 0u);
        std::vector<uint32_t> five(5, 0);
        EXPECT_EQ(p.GetSupportedBarcodes(five.data(), 5), 0);
        const size_t n = std::min<size_t>(5, c.types.size());
        EXPECT_EQ(std::vector<uint32_t>(five.begin(), five.begin() + long(n)),
                  std::vector<uint32_t>(c.types.begin(), c.types.begin() + long(n)));
        EXPECT_EQ(p.GetSupportedBarcodes(all.data(), 0), QUNE_BARCODE_INVALID_ARGUMENT);
        EXPECT_EQ(p.GetSupportedBarcodes(nullptr, 4), QUNE_BARCODE_INVALID_ARGUMENT);
        for (uint32_t t = 0; t < 40; ++t)
            EXPECT_EQ(p.IsSupportedBarcode(t), std::count(c.types.begin(), c.types.end(), t) ? 1 : 0) << t;
        EXPECT_EQ(p.GetCapabilitiesCount(), 2u);
        uint32_t caps[2] = {};
        EXPECT_EQ(p.GetSupportedCapabilities(caps, 2), 0);
        EXPECT_EQ(std::vector<uint32_t>(caps, caps + 2), c.capabilities);
        EXPECT_EQ(p.HasCapability(1), c.capabilities[0] == 1 ? 1 : 0);
        EXPECT_EQ(p.HasCapability(2), c.capabilities[0] == 2 ? 1 : 0);
        EXPECT_EQ(p.HasCapability(4), 1);
        EXPECT_EQ(p.GetSupportedCapabilities(caps, 0), QUNE_BARCODE_INVALID_ARGUMENT);
    }
}

TEST(BarcodePlugins, SetUpBindsThroughTheResolver)
{
    for (const PluginCase& c : plugins()) {
        SCOPED_TRACE(c.name);
        registerLibrary(c.library_id, c.library);
        registerLibrary(c.library_id + 100, c.library);
        const Plugin p = Plugin::load(c.path);
        ASSERT_NE(p.handle, nullptr);
        EXPECT_EQ(p.SetupLibrary(nullptr), QUNE_BARCODE_INVALID_ARGUMENT);
        EXPECT_EQ(p.setup(c.library_id), 0);
        EXPECT_EQ(p.setup(c.library_id), 0);
        // A library that lacks one name, even one the plug-in never calls, cannot be bound;
        // the failed rebinding leaves the plug-in unbound.
        hideName(c.some_name);
        EXPECT_EQ(p.setup(c.library_id + 100), QUNE_BARCODE_SETUP_FAILED);
        hideName("");
        EXPECT_EQ(p.setup(999), QUNE_BARCODE_SETUP_FAILED); // nothing registered: every name is null

        // A session made while unbound has no library: recognition reports nothing.
        void* s = p.createSession();
        ASSERT_NE(s, nullptr);
        GreyPage page(40, 40);
        EXPECT_EQ(p.SessionSetImage(s, page.pixels.data(), 40, 40, 40, 300, 2), 0);
        for (uint32_t t : c.types)
            EXPECT_EQ(p.SessionSetBarcodeType(s, t, 1), 0);
        Collector results;
        EXPECT_EQ(p.SessionRecognizeBarcode(s, Collector::callback, &results), QUNE_BARCODE_NO_LIBRARY);
        EXPECT_TRUE(results.results.empty());
        p.CloseBarcodeSession(s);
        EXPECT_EQ(p.setup(c.library_id), 0);
    }
}

TEST(BarcodePlugins, SessionFunctionsCheckTheirArguments)
{
    for (const PluginCase& c : plugins()) {
        SCOPED_TRACE(c.name);
        const Plugin p = Plugin::load(c.path);
        ASSERT_NE(p.handle, nullptr);
        EXPECT_EQ(p.SessionSetBarcodeType(nullptr, 31, 1), QUNE_BARCODE_INVALID_ARGUMENT);
        EXPECT_EQ(p.SessionSetBarcodeTypes(nullptr, nullptr, 0, 1), QUNE_BARCODE_INVALID_ARGUMENT);
        EXPECT_EQ(p.SessionSetBarcodeProperties(nullptr, 31, {}), QUNE_BARCODE_INVALID_ARGUMENT);
        EXPECT_EQ(p.SessionSetParameters(nullptr, 1, 1), QUNE_BARCODE_INVALID_ARGUMENT);
        EXPECT_EQ(p.SessionSetImage(nullptr, nullptr, 0, 0, 0, 0, 0), QUNE_BARCODE_INVALID_ARGUMENT);
        EXPECT_EQ(p.SessionRecognizeBarcode(nullptr, Collector::callback, nullptr), QUNE_BARCODE_INVALID_ARGUMENT);
        p.CloseBarcodeSession(nullptr);

        void* s = p.createSession();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(p.SessionSetParameters(s, 14, 1), QUNE_BARCODE_INVALID_ARGUMENT);
        EXPECT_EQ(p.SessionSetParameters(s, 0xFFFFFFFFu, 1), QUNE_BARCODE_INVALID_ARGUMENT);
        EXPECT_EQ(p.SessionSetParameters(s, 13, 1), 0);
        EXPECT_EQ(p.SessionSetBarcodeType(s, 11, 1), 0); // unsupported ids are ignored
        const uint32_t types[] = {5, 32, 31};
        EXPECT_EQ(p.SessionSetBarcodeTypes(s, types, 3, 1), 0);
        EXPECT_EQ(p.SessionSetBarcodeTypes(s, nullptr, 3, 1), 0);
        p.CloseBarcodeSession(s);
    }
}
