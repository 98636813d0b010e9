// The engine plug-in's own logic over a scripted engine: decoder-handle slots, result storage,
// confirmation on cut-outs, patch-code texts, time limit and failures inside callbacks.
#include "fake_engine.h"
#include "plugin_host.h"

#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>

using namespace plugintest;

namespace {

class EnginePlugin : public testing::Test {
public:
    void SetUp() override
    {
        registerLibrary(3, FAKE_ENGINE);
        void* lib = dlopen(FAKE_ENGINE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr);
        state = reinterpret_cast<fake_engine_state_fn>(dlsym(lib, "fake_engine_state"))();
        *state = FakeEngineState{};
        plugin = Plugin::load(ENGINE_PLUGIN);
        ASSERT_NE(plugin.handle, nullptr);
        ASSERT_EQ(plugin.setup(3), 0);
        session = plugin.createSession();
        ASSERT_NE(session, nullptr);
        HostMemory::reset();
        HostClock::set(0, 0);
        page.assign(size_t(line_bytes) * height, 0);
        state->page = page.data();
        plugin.SessionSetImage(session, page.data(), width, height, line_bytes, 300, 1);
    }
    void TearDown() override
    {
        plugin.CloseBarcodeSession(session);
        EXPECT_EQ(state->handles_alive, 0);
        EXPECT_EQ(state->contexts_alive, 0);
        EXPECT_EQ(HostMemory::live, 0);
    }
    int recognize() { return plugin.SessionRecognizeBarcode(session, Collector::callback, &results); }
    void enable(std::initializer_list<uint32_t> types)
    {
        for (uint32_t t : types)
            plugin.SessionSetBarcodeType(session, t, 1);
    }

    static constexpr uint32_t width = 2400, height = 1600, line_bytes = 300;
    std::vector<uint8_t> page;
    FakeEngineState* state = nullptr;
    Plugin plugin;
    void* session = nullptr;
    Collector results;
};

} // namespace

TEST_F(EnginePlugin, BuildsTheDecoderHandleFromEnabledTypes)
{
    enable({31, 1});
    plugin.SessionSetParameters(session, 1, 250);
    plugin.SessionSetParameters(session, 6, 1);
    Qune::QUNE_BARCODE_ADVANCED_PARAMETERS vertical{};
    vertical.directions = 4;
    plugin.SessionSetBarcodeProperties(session, 31, vertical);
    EXPECT_EQ(recognize(), 0);
    EXPECT_EQ(state->handle_slots, 2);
    EXPECT_EQ(state->slot_types, (std::map<int, int>{{0, 1}, {1, 28}}));
    EXPECT_EQ(state->slot_checksum, (std::map<int, int>{{0, 1}, {1, 0}}));
    EXPECT_EQ(state->slot_orientation, (std::map<int, int>{{0, 1 | 2 | 4 | 8}, {1, 2 | 8}}));
    EXPECT_EQ(state->work_depth, 100);
    EXPECT_EQ(state->global, 1);
    EXPECT_EQ(state->options, (std::map<unsigned, int>{{3, 300}, {4, 300}, {29, 19}, {30, 10000}, {37, 3}, {40, 4}}));
    ASSERT_EQ(state->images.size(), 1u);
    EXPECT_EQ(state->images[0].pixels, page.data());
    EXPECT_EQ(state->images[0].line_bytes, int(line_bytes));
}

TEST_F(EnginePlugin, ReportsSureResultsAndConfirmsDoubtfulOnes)
{
    enable({16});
    struct Case {
        const char* name;
        FakeRead read;
        std::vector<FakeRead> cutout;
        size_t reports;
    };
    const std::vector<Case> cases = {
        { "sure: confidence 6, 400 x 200", { u"SURE", 0, 100, 100, 500, 300, 0, 6 }, {}, 1 },
        { "doubtful confidence, confirmed", { u"MAYBE", 0, 100, 100, 500, 300, 0, 13 },
            { { u"MAYBE", 0, 0, 0, 1, 1, 0, 50 } }, 1 },
        { "doubtful confidence, read differently", { u"MAYBE", 0, 100, 100, 500, 300, 0, 13 },
            { { u"OTHER", 0, 0, 0, 1, 1, 0, 50 } }, 0 },
        { "too narrow at 300 dpi", { u"NARROW", 0, 100, 100, 220, 300, 0, 6 }, {}, 0 },
        { "read twice in its cut-out", { u"TWICE", 0, 100, 100, 220, 300, 0, 6 },
            { { u"TWICE", 0, 0, 0, 1, 1, 0, 50 }, { u"TWICE", 0, 0, 0, 1, 1, 0, 50 } }, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->page_reads = {c.read};
        state->cutout_reads = c.cutout;
        results.results.clear();
        EXPECT_EQ(recognize(), 0);
        ASSERT_EQ(results.results.size(), c.reports);
        for (const Result& r : results.results) {
            EXPECT_EQ(r.text, c.read.text);
            EXPECT_EQ(r.type, 16u);
            EXPECT_EQ(r.confidence, uint32_t(c.read.confidence)); // the first reading's values
            EXPECT_EQ(r.rect.left, c.read.x0);
            EXPECT_EQ(r.rect.bottom, c.read.y1);
        }
    }
}

TEST_F(EnginePlugin, CutOutStartsOnAByteBoundary)
{
    enable({16});
    state->page_reads = {{u"CUT", 0, 13, 40, 113, 90, 0, 20}};
    EXPECT_EQ(recognize(), 0);
    ASSERT_EQ(state->images.size(), 2u);
    const auto& cut = state->images[1];
    EXPECT_EQ(cut.pixels, page.data() + size_t(line_bytes) * 40 + 1);
    EXPECT_EQ(cut.width, 113 - 8);
    EXPECT_EQ(cut.height, 50);
    EXPECT_EQ(cut.line_bytes, int(line_bytes));
}

TEST_F(EnginePlugin, BoxesBeyondThePageAreCutAtItsEdge)
{
    enable({16});
    state->page_reads = {{u"EDGE", 0, 2300, 1500, 9000, 9000, 0, 20}};
    EXPECT_EQ(recognize(), 0);
    ASSERT_EQ(state->images.size(), 2u);
    EXPECT_EQ(state->images[1].width, int(width) - 2296);
    EXPECT_EQ(state->images[1].height, int(height) - 1500);
}

TEST_F(EnginePlugin, FirstResultOnlyUnlessConfirming)
{
    enable({16});
    state->page_reads = {{u"A", 0, 0, 0, 400, 200, 0, 6}, {u"B", 0, 0, 300, 400, 500, 0, 6}, {u"C", 0, 0, 600, 400, 800, 0, 6}};
    for (uint32_t mode : {0u, 2u}) {
        SCOPED_TRACE(mode);
        plugin.SessionSetParameters(session, 8, mode);
        results.results.clear();
        EXPECT_EQ(recognize(), 0);
        ASSERT_EQ(results.results.size(), 1u);
        EXPECT_EQ(results.results[0].text, u"A");
    }
    plugin.SessionSetParameters(session, 8, 1);
    results.results.clear();
    EXPECT_EQ(recognize(), 0);
    EXPECT_EQ(results.results.size(), 3u);
    // A second call on the same session reports nothing of the first.
    state->page_reads.clear();
    results.results.clear();
    EXPECT_EQ(recognize(), 0);
    EXPECT_TRUE(results.results.empty());
}

TEST_F(EnginePlugin, OrientationsAndPatchCodes)
{
    struct Case {
        const char* name;
        uint32_t type;
        char16_t value;
        int32_t angle;
        uint8_t directions;
        std::u16string text; // empty: refused
        uint32_t orientation;
    };
    const Case cases[] = {
        {"code 128 at angle 50", 16, u'X', 50, 15, u"X", 270},
        {"angle 45", 16, u'X', 45, 15, u"X", 0},
        {"angle 180", 16, u'X', 180, 15, u"X", 180},
        {"angle 270", 16, u'X', 270, 15, u"X", 90},
        {"patch 1 upside down, all directions", 22, 1, 180, 15, u"Patch 6", 0},
        {"patch 1 upside down, only reversed allowed", 22, 1, 180, 2, u"Patch 1", 180},
        {"patch 1 upside down, only vertical", 22, 1, 180, 4, u"", 0},
        {"patch 5 upright", 22, 5, 0, 15, u"Patch T", 0},
        {"patch 2 at 90", 22, 2, 270, 15, u"Patch 2", 90},
        {"patch 3 at 270, only 8", 22, 3, 90, 8, u"Patch 3", 270},
        {"patch value 7", 22, 7, 0, 15, u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plugin.CloseBarcodeSession(session);
        session = plugin.createSession();
        plugin.SessionSetImage(session, page.data(), width, height, line_bytes, 300, 1);
        enable({c.type});
        Qune::QUNE_BARCODE_ADVANCED_PARAMETERS p{};
        p.directions = c.directions;
        plugin.SessionSetBarcodeProperties(session, c.type, p);
        state->page_reads = {{std::u16string(1, c.value), 0, 0, 0, 400, 200, c.angle, 6}};
        results.results.clear();
        EXPECT_EQ(recognize(), 0);
        if (c.text.empty()) {
            EXPECT_TRUE(results.results.empty());
            continue;
        }
        ASSERT_EQ(results.results.size(), 1u);
        EXPECT_EQ(results.results[0].text, c.text);
        EXPECT_EQ(results.results[0].orientation, c.orientation);
    }
}

TEST_F(EnginePlugin, QrTextIsConvertedBeforeStoring)
{
    enable({31});
    plugin.SessionSetParameters(session, 11, 1);
    state->page_reads = {{u"\u00C3\u00A9t\u00C3\u00A9", 0, 0, 0, 400, 200, 0, 6}};
    EXPECT_EQ(recognize(), 0);
    ASSERT_EQ(results.results.size(), 1u);
    EXPECT_EQ(results.results[0].text, u"\u00E9t\u00E9");
    EXPECT_EQ(results.results[0].type, 31u);
}

TEST_F(EnginePlugin, TimeLimitStopsTheEngine)
{
    enable({16});
    state->page_reads = {{u"A", 0, 0, 0, 400, 200, 0, 6}, {u"B", 0, 0, 300, 400, 500, 0, 6}};
    plugin.SessionSetParameters(session, 9, 1);
    HostClock::set(0, 1); // every reading after the first is 1 ms on
    EXPECT_EQ(recognize(), 0);
    EXPECT_TRUE(results.results.empty());
    EXPECT_EQ(state->run_status, std::vector<int>{-2});
}

TEST_F(EnginePlugin, FailuresBecomeTheStatusWithoutCrossingTheEngine)
{
    struct Case {
        const char* name;
        std::function<void(EnginePlugin&)> arrange;
        int status;
        size_t reports;
    };
    const Case cases[] = {
        {"no engine context", [](EnginePlugin& t) { t.state->fail_context = true; }, QUNE_BARCODE_NO_LIBRARY, 0},
        {"no decoder handle", [](EnginePlugin& t) { t.state->fail_handle = true; }, 0, 0},
        {"a slot the session does not have",
         [](EnginePlugin& t) { t.state->page_reads = {{u"A", 0, 0, 0, 400, 200, 0, 6}, {u"B", 5, 0, 0, 400, 200, 0, 6}}; },
         QUNE_BARCODE_INVALID_ARGUMENT, 0},
        {"host allocator refuses",
         [](EnginePlugin& t) {
             t.state->page_reads = {{u"A", 0, 0, 0, 400, 200, 0, 6}};
             HostMemory::refuse = true;
         },
         QUNE_BARCODE_NO_HOST_MEMORY, 0},
        {"host callback throws while confirming",
         [](EnginePlugin& t) {
             t.state->page_reads = {{u"A", 0, 0, 0, 400, 200, 0, 13}};
             t.state->cutout_reads = {{u"A", 0, 0, 0, 1, 1, 0, 50}};
             t.results.throw_from_callback = true;
         },
         QUNE_BARCODE_FAILED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int handles = state->handles_alive; // the session's handle of the last call
        *state = FakeEngineState{};
        state->handles_alive = handles;
        state->page = page.data();
        enable({16});
        results.results.clear();
        c.arrange(*this);
        EXPECT_EQ(recognize(), c.status);
        EXPECT_EQ(results.results.size(), c.reports);
        EXPECT_EQ(state->contexts_alive, 0);
        HostMemory::refuse = false;
        results.throw_from_callback = false;
    }
}
