// The engine base, run metadata and the shared classic-engine resources.
#include "base/basic_exception.h"
#include "image/image.h"
#include "result/ocr_engine.h"
#include "result/vek_ressources.h"
#include "serial/Load.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

using namespace ocr;
namespace pt = boost::posix_time;

namespace {

// ---- engine base ------------------------------------------------------------------------

struct CountingManager : common::RessourcesManager {
    std::string name() const override { return "CountingManager"; }
};

class MinimalEngine : public OCREngine {
public:
    using OCREngine::init;
    using OCREngine::read;
    boost::shared_ptr<common::RessourcesManager> create_resources_manager() override
    {
        ++managers_made;
        return boost::shared_ptr<common::RessourcesManager>(new CountingManager);
    }
    void init(const boost::filesystem::path* first, const boost::filesystem::path* last,
              boost::shared_ptr<common::RessourcesManager>& manager) override
    {
        models.assign(first, last);
        seen_manager = manager;
    }
    boost::shared_ptr<OCRResult> read(const common::Image&, common::ProgressMonitor&, MetaData&) const override
    {
        return {};
    }
    int get_nb_languages() const override { return 0; }
    common::Language get_nth_language(int) const override { return common::Language(); }
    void set_text_direction(common::TextDirection) override {}
    std::string object_name() const override { return object; }

    int managers_made = 0;
    std::vector<boost::filesystem::path> models;
    boost::shared_ptr<common::RessourcesManager> seen_manager;
    std::string object;
};

std::string thrown_text(const std::function<void()>& f)
{
    try {
        f();
    } catch (const common::KitError& kit_error) {
        const char* text = kit_error.what();
        return std::string("c:") + text;
    }
    return "none";
}

TEST(EngineBase, FullNameJoinsObjectName)
{
    MinimalEngine e;
    EXPECT_EQ(e.full_name(), "OCREngine");
    e.object = "x";
    EXPECT_EQ(e.full_name(), "OCREngine x");
}

TEST(EngineBase, InitFillsAnEmptyManagerPointerAndKeepsAGivenOne)
{
    MinimalEngine e;
    const std::vector<boost::filesystem::path> models{"a.bin", "b.bin"};
    boost::shared_ptr<common::RessourcesManager> manager;
    e.init(models, manager);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->name(), "CountingManager");
    EXPECT_EQ(e.seen_manager, manager);
    EXPECT_EQ(e.models, models);
    EXPECT_EQ(e.managers_made, 1);

    e.init(models, manager); // a given manager is shared, not replaced
    EXPECT_EQ(e.managers_made, 1);
    EXPECT_EQ(e.seen_manager, manager);

    e.init(std::vector<boost::filesystem::path>{});
    EXPECT_EQ(e.managers_made, 2);
    EXPECT_TRUE(e.models.empty());
}

TEST(EngineBase, RefusalsAndDefaults)
{
    MinimalEngine e;
    const common::BasicImage* none = nullptr;
    const common::BasicImage image;
    common::DummyProgressMonitor progress;
    MetaData metadata;
    struct Case {
        std::function<void()> call;
        std::string expected;
    };
    const std::vector<Case> cases = {
        { [&] { e.clone(true); }, "c:the function clone() is not implmented for class OCREngine" },
        { [&] { e.read_one_line(image, none); },
            "c:the function read_one_line() is not implmented for class OCREngine" },
        { [&] { e.get_debug_log_directory(); }, "c:get_debug_log_directory was not redefined by derived OCREngine" },
        { [&] { e.set_filter_spaces_between_asian_chars(false); },
            "c:set_filter_spaces_between_asian_chars() not implemented by your current engine" },
        { [&] { e.set_despeckle(3, 0); }, "none" },
        { [&] { e.set_despeckle(3, -1); }, "none" },
        { [&] { e.set_despeckle(0, 1); }, "c:set_despeckle is not implemented for your engine." },
        { [&] { e.set_deskew(false); }, "none" },
        { [&] { e.set_deskew(true); }, "c:set_deskew is not implemented for your engine." },
        { [&] { e.set_auto_orientation(false); }, "none" },
        { [&] { e.set_auto_orientation(true); }, "c:set_auto_orientation is not implemented for your engine." },
        { [&] { e.set_undithering(false); }, "none" },
        { [&] { e.set_undithering(true); }, "c:set_undithering is not implemented for your engine." },
        { [&] { e.set_binarization_parameters(0, 0, 0); },
            "c:set_binarization_parameters not implemented for your engine." },
        { [&] { e.set_lines_removal(false, false); }, "c:set_lines_removal is not implemented for your engine." },
        { [&] { e.scale_image(1.0); }, "c:scale_image is not implemented for your engine." },
        { [&] { e.set_latin_resources({}); }, "c:error, this engine does not need latin resources" },
        { [&] { e.set_auto_init_latin_resources(false); }, "c:error, this engine does not need latin resources" },
        { [&] {
             OCREngine::LanguageList l;
             e.set_languages(l);
         },
            "c:error, this engine does not set languages to recognize" },
        { [&] { e.set_roviv_work_depth(1); }, "c:error, this engine does not set roviv work depth" },
        { [&] { e.set_font_metrics({}); }, "c:error, this engine does not implement set_font_metrics" },
        { [&] { e.set_vek_engine_reprocessing(nullptr, nullptr); }, "none" },
        { [&] { e.set_current_image_path("x.png"); }, "none" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrown_text(c.call), c.expected);

    EXPECT_EQ(thrown_text([&] { e.read(image, image, progress, metadata); }),
        "c:the function read(colorImage, binraizedImage, ...) is not implmented for class OCREngine");
    EXPECT_FALSE(e.get_debug_mode());
    EXPECT_FALSE(e.get_undithering());
    EXPECT_FALSE(e.has_latin_reprocessing());
    EXPECT_FALSE(e.get_filter_spaces_between_asian_chars());
    const common::CharacterSet all = e.get_default_character_set();
    EXPECT_TRUE(all.allows(common::ExtendedUnicode(L'A')));
    EXPECT_TRUE(all.allows(common::ExtendedUnicode(0x4E00)));
}

// ---- run metadata ------------------------------------------------------------------------

MetaData with_peaks(std::vector<std::map<int, int>> vectors)
{
    MetaData m;
    for (const auto& v : vectors)
        m.add_memory_counting_per_phase(v);
    return m;
}

MetaData with_times(std::vector<std::vector<long>> vectors)
{
    MetaData m;
    for (const auto& v : vectors) {
        std::map<int, common::TimeResult> times;
        int phase = 0;
        for (long us : v) {
            times[phase] = common::TimeResult(pt::microseconds(us), std::string("p").append(std::to_string(phase + 1)));
            ++phase;
        }
        m.add_time_per_phase(times);
    }
    return m;
}

TEST(MetaData, MemoryPeakComparisons)
{
    struct Case {
        MetaData current, other;
        double margin;
        bool expected;
    };
    const std::vector<Case> cases = {
        {with_peaks({{{0, 100}}}), with_peaks({{{0, 95}}}), 0.05, false}, // 100 > 99.75
        {with_peaks({{{0, 100}}}), with_peaks({{{0, 96}}}), 0.05, true},  // 100 <= 100.8
        {with_peaks({{{0, 100}}}), with_peaks({{{0, 100}}}), 0.0, true},  // strictly greater only
        {with_peaks({}), with_peaks({}), 0.0, true},
        {with_peaks({{{0, 1}}}), with_peaks({}), 0.5, false},
        {with_peaks({{{0, 1}, {1, 1}}}), with_peaks({{{0, 1}}}), 0.5, false},
        {with_peaks({{{0, 1}}, {{3, 9}}}), with_peaks({{{0, 1}}, {{3, 5}}}), 0.5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.current.is_memory_peaks_greater_than(c.other, c.margin, false), c.expected);
}

TEST(MetaData, PeaksAreOrderedByPhaseAndEmptyMapsStillAppend)
{
    MetaData m = with_peaks({{{5, 50}, {1, 10}, {3, 30}}, {}});
    ASSERT_EQ(m.memory_peaks().size(), 2u);
    EXPECT_EQ(m.memory_peaks()[0], (std::vector<int>{10, 30, 50}));
    EXPECT_TRUE(m.memory_peaks()[1].empty());
    EXPECT_TRUE(m.is_memory_peak_set());
    EXPECT_FALSE(with_peaks({{{0, 0}, {1, -4}}}).is_memory_peak_set());

    MetaData t = with_times({{}});
    EXPECT_EQ(t.time_results().size(), 1u);
}

TEST(MetaData, ProcessingTimeCountsWholeMilliseconds)
{
    struct Case {
        MetaData current, other;
        double margin;
        bool expected;
    };
    const std::vector<Case> cases = {
        // 1999 and 1 microseconds total 1 ms; against 1 ms they are not slower.
        {with_times({{1999, 1}}), with_times({{1000}}), 0.0, false}, // entry counts differ
        {with_times({{1999, 1}}), with_times({{1000, 0}}), 0.0, true},
        {with_times({{2000, 1}}), with_times({{1000, 0}}), 0.5, false}, // 2 > 1.5
        {with_times({{2000}}), with_times({{1999}}), 0.5, false},        // 2 > 1 * 1.5
        {with_times({{3000}}), with_times({{2000}}), 0.5, true},         // 3 <= 3
        {with_times({{1}, {}}), with_times({{1}}), 0.0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.current.is_processing_time_greater_than(c.other, c.margin, false), c.expected);
}

TEST(MetaData, VerboseExplainsOnStandardOutput)
{
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(with_peaks({{{0, 100}}}).is_memory_peaks_greater_than(with_peaks({{{0, 95}}}), 0.05, true));
    EXPECT_FALSE(with_times({{5000}}).is_processing_time_greater_than(with_times({{2000}}), 0.0, true));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "currentPeaks[i] > otherPeaks[i] * multFactor\n"
                   "currentPeaks[i] = 100, otherPeaks[i] = 95 i = 0\n"
                   "totalCurrentTime > totalOtherTime * multFactor\n"
                   "totalCurrentTime = 5, totalOtherTime = 2\n");
}

TEST(MetaData, PushAndAnnotatedRenamesIntoTheLastVector)
{
    MetaData other = with_times({{10, 20}, {30}});
    MetaData m;
    m.push_and_annotated(other, "x"); // no vector yet: one is opened
    m.push_empty_time_vect();
    m.push_and_annotated(other, "y");
    m.push_and_annotated(MetaData(), "z");
    ASSERT_EQ(m.time_results().size(), 2u);
    ASSERT_EQ(m.time_results()[1].size(), 3u);
    EXPECT_EQ(m.time_results()[1][0].name, "p1_y");
    EXPECT_EQ(m.time_results()[1][2].name, "p1_y");
    EXPECT_EQ(m.time_results()[1][2].duration, pt::microseconds(30));
    m.push_and_annotated(m, "self");
    EXPECT_EQ(m.time_results()[1].size(), 9u);
}

TEST(MetaData, ProfileTimerOpensAVectorAndAppends)
{
    MetaData m;
    {
        common::ProfileTimer a("first", m);
        common::ProfileTimer b("second", m);
    }
    ASSERT_EQ(m.time_results().size(), 1u);
    ASSERT_EQ(m.time_results()[0].size(), 2u);
    EXPECT_EQ(m.time_results()[0][0].name, "second"); // in the order the phases ended
    EXPECT_GE(m.time_results()[0][1].duration.total_microseconds(), 0);
}

TEST(MetaData, RoundTripsThroughBothDocumentForms)
{
    MetaData m = with_times({{1, 2000}, {}});
    m.add_memory_counting_per_phase({{0, 7}, {1, 9}});
    const boost::filesystem::path dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path();
    for (const char* file : {"m.xml", "m.bin"}) {
        zelk_serialization::save(m, "MetaData", dir / file);
        MetaData back;
        zelk_serialization::load(back, "MetaData", dir / file);
        ASSERT_EQ(back.time_results().size(), 2u);
        EXPECT_EQ(back.time_results()[0][1].duration, pt::microseconds(2000));
        EXPECT_EQ(back.time_results()[0][1].name, "p2");
        EXPECT_EQ(back.memory_peaks(), m.memory_peaks());
    }
    boost::filesystem::remove_all(dir);
}

TEST(MetaDataReference, StoresReplacesAndMergesTimes)
{
    MetaDataReference ref;
    auto first = boost::shared_ptr<MetaData>(new MetaData(with_times({{1000}})));
    first->add_memory_counting_per_phase({{0, 50}});
    ref.push_or_modify_metadata("engine", "machine", first);
    EXPECT_EQ(ref.get_metadata_from_engine_and_machine_name("engine", "machine"), first);
    EXPECT_FALSE(ref.get_metadata_from_engine_and_machine_name("machine", "engine"));

    // No peak set: the times are taken, the stored peaks stay.
    auto times_only = boost::shared_ptr<MetaData>(new MetaData(with_times({{7000}, {1}})));
    times_only->add_memory_counting_per_phase({{0, 0}, {1, -3}});
    ref.push_or_modify_metadata("engine", "machine", times_only);
    auto stored = ref.get_metadata_from_engine_and_machine_name("engine", "machine");
    EXPECT_EQ(stored, first);
    EXPECT_EQ(stored->time_results().size(), 2u);
    EXPECT_EQ(stored->memory_peaks(), (std::vector<std::vector<int>>{{50}}));

    // Peaks set: the pointer is replaced.
    auto with_peak = boost::shared_ptr<MetaData>(new MetaData(with_peaks({{{0, 1}}})));
    ref.push_or_modify_metadata("engine", "machine", with_peak);
    EXPECT_EQ(ref.get_metadata_from_engine_and_machine_name("engine", "machine"), with_peak);

    MetaDataReference other;
    auto replacement = boost::shared_ptr<MetaData>(new MetaData);
    other.push_or_modify_metadata("engine", "machine", replacement);
    other.push_or_modify_metadata("e2", "m2", replacement);
    ref.add(other);
    EXPECT_EQ(ref.size(), 2u);
    EXPECT_EQ(ref.get_metadata_from_engine_and_machine_name("engine", "machine"), replacement);
}

TEST(MetaDataReference, HashIsTheSignedMixOfBothNames)
{
    const MetaDataUniqueIdentifier id{"a", "b"};
    const auto a = static_cast<uint32_t>(std::hash<std::string>()("a"));
    const auto b = static_cast<uint32_t>(std::hash<std::string>()("b"));
    const auto expected = static_cast<size_t>(static_cast<int64_t>(static_cast<int32_t>((a + b) * 65599u)));
    EXPECT_EQ(MetaDataUniqueIdentifierHash()(id), expected);
}

// ---- shared engine resources --------------------------------------------------------------

struct FreeLog {
    static std::vector<std::string>& calls()
    {
        static std::vector<std::string> log;
        return log;
    }
    static std::string id(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }
};

extern "C" {
int32_t log_destroy_lex(stt_zelklex* z, void* l)
{
    FreeLog::calls().push_back("lex " + FreeLog::id(z) + " " + FreeLog::id(l));
    return 0;
}
int32_t log_free_zelklex(stt_zelklex* z)
{
    FreeLog::calls().push_back("zelklex " + FreeLog::id(z));
    return 0;
}
int32_t log_destroy_ocr(stt_ocrenv* o)
{
    FreeLog::calls().push_back("ocr " + FreeLog::id(o));
    return 0;
}
int32_t log_free_roviv_library(stt_hqocrlib* l)
{
    FreeLog::calls().push_back("roviv_library " + FreeLog::id(l));
    return 0;
}
int32_t log_destroy_roviv(stt_hqocrlib* l, roviv_engine* e)
{
    FreeLog::calls().push_back("roviv " + FreeLog::id(l) + " " + FreeLog::id(e));
    return 0;
}
int32_t log_free_asian_library(vek_asian_library* l)
{
    FreeLog::calls().push_back("asian_library " + FreeLog::id(l));
    return 0;
}
int32_t log_destroy_asian_ocr(vek_asian_library* l, void* o)
{
    FreeLog::calls().push_back("asian " + FreeLog::id(l) + " " + FreeLog::id(o));
    return 0;
}
}

VEK_functions logging_table()
{
    VEK_functions f;
    f.vekD_destroy_lex = log_destroy_lex;
    f.vekD_free_zelklex = log_free_zelklex;
    f.vekD_destroy_ocr = log_destroy_ocr;
    f.free_roviv_library = log_free_roviv_library;
    f.destroy_roviv = log_destroy_roviv;
    f.vekD_free_asian_library = log_free_asian_library;
    f.vekD_destroy_asian_ocr = log_destroy_asian_ocr;
    return f;
}

void* handle(uintptr_t n) { return reinterpret_cast<void*>(n); }

int32_t count()
{
    std::lock_guard<std::mutex> lock(common::VEKRessources::get_global_mutex());
    return common::VEKRessources::ref_counter();
}

void* registered()
{
    std::lock_guard<std::mutex> lock(common::VEKRessources::get_global_mutex());
    return common::VEKRessources::zelklex();
}

class VEKRessourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreeLog::calls().clear();
        ASSERT_EQ(count(), 0);
        ASSERT_EQ(registered(), nullptr);
    }
    const VEK_functions table = logging_table();
};

TEST_F(VEKRessourcesTest, TheLastHolderFreesTheSharedZelklexAfterItsOwnHandles)
{
    auto first = std::make_unique<common::VEKRessources>(handle(1), true, handle(9), handle(2), true, handle(3),
                                                         false, table);
    auto second = std::make_unique<common::VEKRessources>(handle(4), false, handle(9), nullptr, false, nullptr,
                                                          false, table);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(registered(), handle(9));
    first.reset();
    EXPECT_EQ(FreeLog::calls(), (std::vector<std::string>{"lex 9 2", "ocr 1"}));
    EXPECT_EQ(registered(), handle(9));
    second.reset(); // owns nothing, but is the last: frees the zelklex handle
    EXPECT_EQ(FreeLog::calls(), (std::vector<std::string>{"lex 9 2", "ocr 1", "zelklex 9"}));
    EXPECT_EQ(registered(), nullptr);
    EXPECT_EQ(count(), 0);
}

TEST_F(VEKRessourcesTest, ASecondZelklexIsRefusedAndNotCounted)
{
    common::VEKRessources holder(nullptr, false, handle(9), nullptr, false, nullptr, false, table);
    try {
        common::VEKRessources refused(handle(1), true, handle(8), nullptr, false, nullptr, false, table);
        FAIL() << "a second zelklex handle was accepted";
    } catch (const common::KitError& kit_error) {
        const char* text = kit_error.what();
        EXPECT_STREQ(text, "error while initializing latin resources, the zelklex library must not be loaded more "
                           "than once");
    }
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(FreeLog::calls().empty()); // the refused holder frees nothing
}

TEST_F(VEKRessourcesTest, SubEnginesGoFirstAndEnvironmentsAreNeverFreed)
{
    {
        common::VEKRessources all(handle(1), true, handle(9), handle(2), true, handle(3), true, handle(10),
                                  handle(11), true, handle(20), handle(21), true, table);
        common::VEKRessources envs(handle(100), handle(101), table);
        EXPECT_EQ(count(), 2);
    }
    EXPECT_EQ(FreeLog::calls(),
              (std::vector<std::string>{"asian 10 11", "asian_library 10", "roviv 20 21", "roviv_library 20",
                                        "lex 9 2", "lex 9 3", "zelklex 9", "ocr 1"}));
    EXPECT_EQ(count(), 0);
}

TEST_F(VEKRessourcesTest, AnEmptyTableIsNeverCalled)
{
    {
        common::VEKRessources holder(handle(1), true, handle(9), handle(2), true, nullptr, false, VEK_functions{});
    }
    EXPECT_EQ(registered(), nullptr);
    EXPECT_EQ(count(), 0);
}

TEST_F(VEKRessourcesTest, HoldersOnManyThreadsKeepTheCountExact)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 200; ++i)
                common::VEKRessources holder(nullptr, false, handle(9), nullptr, false, nullptr, false, table);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(registered(), nullptr);
}

} // namespace
