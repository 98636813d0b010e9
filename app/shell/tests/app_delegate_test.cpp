#include "core/GlobalVar.h"
#include "core/WhiteboardRecords.h"
#include "core/tests/core_test_support.h"
#include "shell/AppDelegate.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace {

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        delegate.applicationDidFinishLaunching();
        delegate.tellUser = [this](const std::string& m) { told.push_back(m); };
        delegate.replyToApplicationShouldTerminate = [this](bool t) { terminated += t; };
        delegate.runSavePanel = [this](const std::string&, const std::string&, const std::string&,
                                       std::function<void(AppDelegate::SaveChoice)> done) {
            ++panels;
            pending = std::move(done);
        };
    }
    void TearDown() override { GlobalVar::sharedInstance().arrayWBPageObjs_ensure()->removeAll(); }

    void addPages(int n, bool saved = false)
    {
        for (int i = 0; i < n; ++i) {
            auto page = std::make_shared<MyWBPageObjs>();
            page->isSaved = saved;
            page->nsImage_Thumb = QImage(64, 48, QImage::Format_RGB32);
            page->nsImage_Thumb.fill(QColor(20 * i, 100, 200));
            GlobalVar::sharedInstance().arrayWBPageObjs_ensure()->append(page);
        }
    }
    bool allSaved()
    {
        for (auto& p : GlobalVar::sharedInstance().arrayWBPageObjs()->items())
            if (!p->isSaved)
                return false;
        return true;
    }

    TempHome home;
    AppDelegate delegate;
    std::vector<std::string> told;
    int terminated = 0, panels = 0;
    std::function<void(AppDelegate::SaveChoice)> pending;
};

TEST_F(AppDelegateTest, QuitsAtOnceWithoutUnsavedPages)
{
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::TerminateNow);
    addPages(2, true);
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::TerminateNow);
    EXPECT_EQ(panels, 0);
}

TEST_F(AppDelegateTest, UnsavedPagesSavedAsJpegFiles)
{
    addPages(3);
    ASSERT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::TerminateLater);
    ASSERT_EQ(panels, 1);
    const fs::path dir = home.root() / "out";
    fs::create_directories(dir);
    pending({true, (dir / "Lesson.jpg").string(), AppDelegate::SaveAsJPG});
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(allSaved());
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 3u);
    const std::regex pattern(R"(Lesson_\d{8}_\d{6}_p([0-2])\.jpg)");
    for (size_t i = 0; i < names.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(names[i], m, pattern)) << names[i];
        EXPECT_EQ(m[1].str(), std::to_string(i));
        EXPECT_FALSE(QImage(QString::fromStdString((dir / names[i]).string())).isNull());
    }
}

// A page that cannot be written stays unsaved, the user is told and asked again: quitting then
// would lose the page.
TEST_F(AppDelegateTest, AFailedWriteIsNotMarkedSavedAndTheUserIsTold)
{
    struct Case {
        const char* name;
        int format;
    };
    for (auto k : {Case{"jpg", AppDelegate::SaveAsJPG}, Case{"pdf", AppDelegate::SaveAsPDF}}) {
        SCOPED_TRACE(k.name);
        told.clear();
        panels = terminated = 0;
        GlobalVar::sharedInstance().arrayWBPageObjs_ensure()->removeAll();
        addPages(2);
        ASSERT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::TerminateLater);
        const fs::path missing = home.root() / "no-such-folder" / (std::string("Pages.") + k.name);
        pending({true, missing.string(), k.format});
        EXPECT_FALSE(allSaved());
        EXPECT_EQ(told.size(), 1u);
        EXPECT_EQ(terminated, 0);
        EXPECT_EQ(panels, 2); // offered again
        // Cancelling the second offer quits without saving, as the panel says.
        pending({false, {}, k.format});
        EXPECT_EQ(terminated, 1);
        EXPECT_FALSE(allSaved());
    }
}

TEST_F(AppDelegateTest, AllPagesInOnePdf)
{
    addPages(3);
    ASSERT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::TerminateLater);
    const fs::path pdf = home.root() / "Pages.pdf";
    pending({true, pdf.string(), AppDelegate::SaveAsPDF});
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(allSaved());
    const std::string bytes = readFile(pdf);
    EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
}

TEST_F(AppDelegateTest, CancellingQuitsWithoutWriting)
{
    addPages(1);
    delegate.applicationShouldTerminate();
    pending({false, (home.root() / "x.pdf").string(), AppDelegate::SaveAsPDF});
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(fs::exists(home.root() / "x.pdf"));
}

TEST_F(AppDelegateTest, PageFileNamesArePaddedByThePageCount)
{
    struct Case {
        size_t index, count;
        const char* name;
    };
    const Case cases[] = {{2, 3, "N_D_p2.jpg"},       {0, 12, "N_D_p00.jpg"},     {11, 12, "N_D_p11.jpg"},
                          {5, 100, "N_D_p005.jpg"},   {7, 1000, "N_D_p0007.jpg"}, {9, 10, "N_D_p09.jpg"}};
    for (const auto& k : cases)
        EXPECT_EQ(AppDelegate::jpegPageFile("N", "D", k.index, k.count), k.name);
    EXPECT_EQ(AppDelegate::PopUpButton_SaveAs_SubType_click("Lesson", 1), "Lesson.jpg");
    EXPECT_EQ(AppDelegate::PopUpButton_SaveAs_SubType_click("Lesson.jpg", 0), "Lesson.jpg.pdf");
}

TEST_F(AppDelegateTest, LaunchTitlesTheMenusAndEmptiesThePages)
{
    addPages(2);
    GlobalVar::sharedInstance().setIndexOfSelectedWBPage(1);
    auto titles = delegate.applicationDidFinishLaunching();
    EXPECT_EQ(titles.about, "Menu_About App_Title"); // no string table loaded: the keys show
    EXPECT_EQ(titles.hide, "Menu_Hide");
    EXPECT_EQ(GlobalVar::sharedInstance().arrayWBPageObjs()->count(), 0u);
    EXPECT_EQ(GlobalVar::sharedInstance().indexOfSelectedWBPage(), -1);
}

} // namespace
