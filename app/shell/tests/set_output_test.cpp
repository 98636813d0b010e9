#include "core/GlobalVar.h"
#include "core/tests/core_test_support.h"
#include "platform/UserDefaults.h"
#include "shell/SetOutputViewController.h"

#include <gtest/gtest.h>

namespace {

class StubWindow : public AppViewController {
public:
    void closeWindow() override { ++closes; }
    int closes = 0;
};

TEST(SetOutputViewController, ChooseConfirmAndLeadOnToTheVisualizer)
{
    ensureApp();
    TempHome home;
    auto& gv = GlobalVar::sharedInstance();
    auto startup = std::make_shared<StubWindow>();
    gv.setMyViewController_Startup(startup);
    gv.setIsSegueFrom_Startup(true);
    platform::UserDefaults::remove("OutputPath_Final");

    auto page = std::make_shared<SetOutputViewController>();
    std::vector<std::optional<std::string>> answers = {std::nullopt, "/first", "/second"};
    size_t next = 0;
    page->chooseFolder = [&] { return answers[next++]; };
    std::string segue;
    page->performSegue = [&](const std::string& s) { segue = s; };

    page->viewDidLoad();
    EXPECT_EQ(startup->closes, 1);
    EXPECT_FALSE(gv.isSegueFrom_Startup());
    EXPECT_TRUE(gv.isSegueFrom_SetOutput());
    EXPECT_EQ(gv.myViewController_SetOutput(), page);
    EXPECT_EQ(page->Label_Title, "File Saving Location");
    EXPECT_FALSE(page->isOKEnabled);

    page->Button_OK_click(); // disabled: nothing happens
    page->Button_Browse_click(); // cancelled
    EXPECT_FALSE(page->isOKEnabled);
    EXPECT_EQ(page->Label_Output, "");
    page->Button_Browse_click();
    page->Button_Browse_click();
    EXPECT_TRUE(page->isOKEnabled);
    EXPECT_EQ(page->Label_Output, "/second");
    EXPECT_EQ(gv.stringOfPath_Output(), "/second");
    EXPECT_EQ(gv.strGeneralSetting_Output(), "/second");

    page->Button_OK_click();
    EXPECT_EQ(platform::UserDefaults::string("OutputPath_Final"), "/second");
    EXPECT_TRUE(pumpUntil([&] { return !segue.empty(); }));
    EXPECT_EQ(segue, "Segue_SetOutput_to_Main");
    page->joinSegueThread();
    gv.setMyViewController_Startup(nullptr);
    gv.setMyViewController_SetOutput(nullptr);
    gv.setIsSegueFrom_SetOutput(false);
}

} // namespace
