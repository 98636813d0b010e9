#include "core/GlobalVar.h"
#include "core/tests/core_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using platform::PValue;

namespace {

TEST(GlobalVar, OneInstanceEvenWhenManyThreadsAskFirst)
{
    std::vector<std::thread> threads;
    std::vector<GlobalVar*> seen(16);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &GlobalVar::sharedInstance(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::set<GlobalVar*>(seen.begin(), seen.end()).size(), 1u);
}

TEST(GlobalVar, FieldsReadZeroUntilSet)
{
    auto& gv = GlobalVar::sharedInstance();
    // Fields no test of this program touches: their creation values show.
    EXPECT_EQ(gv.rectWindowPos(), platform::CGRect{});
    EXPECT_FALSE(gv.isWindowFullScreen());
    EXPECT_FALSE(gv.isChangeMode());
    EXPECT_EQ(gv.nSplitMode(), 0);
    EXPECT_EQ(gv.arrayWBSelectObjs(), nullptr);
    EXPECT_EQ(gv.pane(4).mySelectedSSWiFiFormat(), nullptr);
    EXPECT_EQ(gv.strSettings_Document_PaperSize_Default(), "");
    EXPECT_TRUE(gv.arrayVNRectangleObservation_withPrevOffset().empty());
}

TEST(GlobalVar, EachSplitScreenPaneHasItsOwnRecord)
{
    auto& gv = GlobalVar::sharedInstance();
    for (int n = 1; n <= GlobalVar::kPaneCount; ++n) {
        gv.pane(n).setNSSRotate(10 * n);
        gv.pane(n).setStringOfOpenImage("pane" + std::to_string(n) + ".png");
    }
    for (int n = 1; n <= GlobalVar::kPaneCount; ++n) {
        EXPECT_EQ(gv.pane(n).nSSRotate(), 10 * n);
        EXPECT_EQ(gv.pane(n).stringOfOpenImage(), "pane" + std::to_string(n) + ".png");
        gv.pane(n).setNSSRotate(0);
        gv.pane(n).setStringOfOpenImage("");
    }
    // The list a pane creates belongs to that pane alone.
    auto formats = gv.pane(2).arraySSVideoFormats_ensure();
    EXPECT_EQ(gv.pane(2).arraySSVideoFormats(), formats);
    EXPECT_EQ(gv.pane(3).arraySSVideoFormats(), nullptr);
    gv.pane(2).setArraySSVideoFormats(nullptr);
    EXPECT_THROW(gv.pane(0), std::out_of_range);
    EXPECT_THROW(gv.pane(GlobalVar::kPaneCount + 1), std::out_of_range);
}

TEST(GlobalVar, AStaleIndexReadsNoRecord)
{
    SharedArray<std::shared_ptr<int>> list;
    list.append(std::make_shared<int>(7));
    EXPECT_EQ(*list.at(0), 7);
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(list.at(1), nullptr);
    EXPECT_FALSE(list.replace(3, nullptr));
    EXPECT_FALSE(list.removeAt(1));
}

TEST(GlobalVar, EnsureCreatesAListOnceAndKeepsItsContents)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setArrayMacIPs(nullptr);
    auto first = gv.arrayMacIPs_ensure();
    first->append("192.168.1.2");
    auto second = gv.arrayMacIPs_ensure();
    EXPECT_EQ(first, second);
    EXPECT_EQ(gv.arrayMacIPs()->at(0), "192.168.1.2");
    gv.setArrayMacIPs(nullptr);
}

// Writers and readers on several threads at once, as the device finders, the wait threads,
// capture queues and the main thread use the store. Run under the sanitizers: any unguarded
// access or torn value shows as a report or a failed expectation.
TEST(GlobalVar, ConcurrentReadersAndWritersSeeWholeValues)
{
    auto& gv = GlobalVar::sharedInstance();
    TempHome home;
    gv.setPlistSettingsPath_SharedPublic((home.root() / "Settings.plist").string());
    PValue doc = PValue::dict();
    doc.set("Settings", PValue::dict()).set("General", PValue::dict()).set("ShowTooltip", PValue::dict());
    gv.setPlistSettingsData(doc);
    gv.setArrayWiFiDev_Visualizer(nullptr);

    constexpr int kRounds = 2000;
    const std::string longA(200, 'a'), longB(300, 'b');
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            gv.setIsFindDevicesFinish(i % 2 == 0);
            gv.setIndexOfSelectedWiFiDev_Visualizer(i);
            gv.setStrCurrentConnectedAP(i % 2 ? longA : longB);
            gv.setRectWindowPos({{double(i), double(i)}, {double(i), double(i)}});
            gv.arrayWiFiDev_Visualizer_ensure()->append(nullptr);
            gv.setArraySettings_Document_OCRLanguage_Contents(std::vector<std::string>(size_t(i % 5), "x"));
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            gv.setIsSTALoginOK(i % 3 == 0);
            gv.setIsSTALoginDone(true);
            gv.setFZoomValue_Visualizer(1.0f + float(i % 20) / 10.0f);
            if (auto list = gv.arrayWiFiDev_Visualizer())
                list->removeAll();
            if (i % 20 == 0 || i == kRounds - 1) // each change writes the file: fewer of them
                gv.updatePlistSettings({"Settings", "General", "ShowTooltip", "Current"}, std::to_string(i % 2));
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::string s = gv.strCurrentConnectedAP();
            if (!(s.empty() || s == longA || s == longB))
                torn = true;
            auto r = gv.rectWindowPos();
            if (r.origin.x != r.size.height)
                torn = true;
            auto tip = gv.plistSettingsString({"Settings", "General", "ShowTooltip", "Current"});
            if (!(tip.empty() || tip == "0" || tip == "1"))
                torn = true;
            for (auto& item : gv.arraySettings_Document_OCRLanguage_Contents())
                if (item != "x")
                    torn = true;
            (void)gv.indexOfSelectedWiFiDev_Visualizer();
            (void)gv.isFindDevicesFinish();
            if (auto list = gv.arrayWiFiDev_Visualizer())
                (void)list->at(int64_t(list->count()) - 1);
        }
    });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(torn);
    EXPECT_EQ(gv.plistSettingsString({"Settings", "General", "ShowTooltip", "Current"}), std::to_string((kRounds - 1) % 2));
    gv.setPlistSettingsData(std::nullopt);
    gv.setPlistSettingsPath_SharedPublic({});
    gv.setArrayWiFiDev_Visualizer(nullptr);
}

TEST(GlobalVar, ChangingASettingSavesTheWholeTree)
{
    TempHome home;
    auto& gv = GlobalVar::sharedInstance();
    const auto file = home.root() / "Settings.plist";
    gv.setPlistSettingsPath_SharedPublic(file.string());
    PValue doc = PValue::dict();
    doc.set("Settings", PValue::dict()).set("ExportLog", PValue::dict()).set("Current", "0");
    gv.setPlistSettingsData(doc);

    EXPECT_TRUE(gv.updatePlistSettings({"Settings", "ExportLog", "Current"}, "1"));
    auto read = platform::readPropertyList(file);
    ASSERT_TRUE(std::holds_alternative<PValue>(read));
    EXPECT_EQ(std::get<PValue>(read).findPath({"Settings", "ExportLog", "Current"})->asString(), "1");

    // A path through a missing dictionary changes nothing, and the tree is still saved.
    std::filesystem::remove(file);
    EXPECT_TRUE(gv.updatePlistSettings({"Settings", "Nowhere", "Current"}, "1"));
    auto again = platform::readPropertyList(file);
    ASSERT_TRUE(std::holds_alternative<PValue>(again));
    EXPECT_EQ(std::get<PValue>(again), *gv.plistSettingsData());
    EXPECT_EQ(std::get<PValue>(again).findPath({"Settings", "Nowhere"}), nullptr);

    gv.setPlistSettingsData(std::nullopt);
    gv.setPlistSettingsPath_SharedPublic({});
}

} // namespace
