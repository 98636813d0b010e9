#include "core/GlobalVar.h"
#include "core/SettingsTemplate.h"
#include "core/WorkingFolders.h"
#include "core/tests/core_test_support.h"
#include "platform/DispatchQueue.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "shell/ViewController.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::PValue;

namespace {

// A resource copy of the given version, with a marker to tell the copies apart.
fs::path writeDocument(const fs::path& path, std::optional<int64_t> version, const std::string& marker)
{
    PValue doc = makeSettingsTemplate();
    if (version)
        doc.set("Version", PValue(*version));
    else
        doc.remove("Version");
    doc.find("Settings")->find("Snapshot")->find("FileNameSettings")->find("Prefix")->set("Current", marker);
    fs::create_directories(path.parent_path());
    EXPECT_FALSE(platform::writePropertyList(path, doc).has_value());
    return path;
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { resetShellState(); }
    void TearDown() override { resetShellState(); }

    std::string installedMarker() const
    {
        return GlobalVar::sharedInstance().plistSettingsString(
            {"Settings", "Snapshot", "FileNameSettings", "Prefix", "Current"});
    }

    TempHome home;
};

TEST_F(StartupTest, CreatesTheWorkingFoldersAndTheDaysLogFile)
{
    ViewController vc(SOLVIK_SETTINGS_PLIST);
    vc.generatePath_to_GlobalVar();
    auto& gv = GlobalVar::sharedInstance();
    const fs::path pub = home.publicDir();
    EXPECT_EQ(gv.stringOfPath_SharedPublic(), pub.string());
    EXPECT_EQ(gv.stringOfPath_SharedPublicTemp(), (pub / "Temp").string());
    EXPECT_EQ(gv.stringOfPath_SharedPublicStopMotion(), (pub / "StopMotion").string());
    EXPECT_EQ(gv.stringOfPath_SharedPublicLog(), (pub / "Log").string());
    EXPECT_EQ(gv.stringOfPath_SharedPublicDocMulti(), (pub / "DocMulti").string());
    for (const char* folder : {"Temp", "StopMotion", "Log", "DocMulti"})
        EXPECT_TRUE(fs::is_directory(pub / folder)) << folder;
    EXPECT_TRUE(fs::is_regular_file(gv.stringOfPath_LogFile()));
}

TEST_F(StartupTest, ASecondStartOnTheSameDayAppendsToTheSameLogFile)
{
    ViewController vc(SOLVIK_SETTINGS_PLIST);
    vc.generatePath_to_GlobalVar();
    const std::string logFile = GlobalVar::sharedInstance().stringOfPath_LogFile();
    writeFile(logFile, "< earlier run >\n");
    vc.generatePath_to_GlobalVar();
    EXPECT_EQ(GlobalVar::sharedInstance().stringOfPath_LogFile(), logFile);
    EXPECT_EQ(readFile(logFile), "< earlier run >\n");
}

TEST_F(StartupTest, VersionRuleDecidesWhetherThePublicCopyIsReplaced)
{
    struct Case {
        const char* name;
        std::optional<int64_t> publicVersion; // empty: written without Version
        std::string publicBytes;              // raw bytes instead of a document, when set
        bool replaced;
    };
    const Case cases[] = {
        {"equal version stays", 3, {}, false},
        {"lower version is replaced", 2, {}, true},
        {"missing Version counts as 0", std::nullopt, {}, true},
        {"higher version stays", 4, {}, false},
        {"unreadable copy is replaced", 0, "<?xml version=\"1.0\"?><plist><dict><key>Ver", true},
        {"a copy that is no dictionary is replaced", 0,
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>", true},
    };
    const fs::path builtIn = writeDocument(home.root() / "resources" / "Settings.plist", 3, "resource");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pub = home.publicDir() / "Settings.plist";
        if (c.publicBytes.empty())
            writeDocument(pub, c.publicVersion, "user");
        else
            writeFile(pub, c.publicBytes);

        ViewController vc(builtIn);
        vc.generatePath_to_GlobalVar();
        vc.setupSettingsPlist();

        auto& gv = GlobalVar::sharedInstance();
        EXPECT_EQ(gv.plistSettingsPath_SharedPublic(), pub.string());
        EXPECT_EQ(gv.plistSettingsPath_BuildIn(), builtIn.string());
        ASSERT_TRUE(gv.plistSettingsData().has_value());
        EXPECT_EQ(installedMarker(), c.replaced ? "resource" : "user");
        EXPECT_EQ(settingsDocumentVersion(pub), c.replaced ? 3 : c.publicVersion.value_or(0));
    }
}

TEST_F(StartupTest, APublicCopyWithoutReadPermissionIsReplaced)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const fs::path builtIn = writeDocument(home.root() / "resources" / "Settings.plist", 1, "resource");
    const fs::path pub = writeDocument(home.publicDir() / "Settings.plist", 1, "user");
    fs::permissions(pub, fs::perms::none);
    ViewController vc(builtIn);
    vc.generatePath_to_GlobalVar();
    vc.setupSettingsPlist();
    EXPECT_EQ(installedMarker(), "resource");
}

TEST_F(StartupTest, FirstStartInstallsTheResourceCopyAndReadsExportLog)
{
    const fs::path builtIn = writeDocument(home.root() / "resources" / "Settings.plist", 1, "resource");
    {
        auto read = platform::readPropertyList(builtIn);
        PValue doc = std::get<PValue>(read);
        doc.find("Settings")->find("ExportLog")->set("Current", "1");
        ASSERT_FALSE(platform::writePropertyList(builtIn, doc).has_value());
    }
    ViewController vc(builtIn);
    vc.generatePath_to_GlobalVar();
    vc.setupSettingsPlist();
    EXPECT_EQ(readFile(home.publicDir() / "Settings.plist"), readFile(builtIn));
    EXPECT_EQ(GlobalVar::sharedInstance().strSettings_ExportLog_Current(), "1");
    EXPECT_FALSE(fs::exists(home.publicDir() / "Settings.plist.installing"));
}

TEST_F(StartupTest, NoReadableDocumentLeavesTheTreeEmpty)
{
    // The resource copy is missing and the public folder holds something unreadable.
    writeFile(home.publicDir() / "Settings.plist", "not a property list");
    ViewController vc(home.root() / "missing" / "Settings.plist");
    vc.generatePath_to_GlobalVar();
    vc.setupSettingsPlist();
    auto& gv = GlobalVar::sharedInstance();
    EXPECT_FALSE(gv.plistSettingsData().has_value());
    EXPECT_EQ(gv.strSettings_ExportLog_Current(), "");
    EXPECT_FALSE(gv.updatePlistSettings({"Settings", "ExportLog", "Current"}, "1"));
    EXPECT_EQ(readFile(home.publicDir() / "Settings.plist"), "not a property list");
}

TEST_F(StartupTest, OutputFolderRule)
{
    struct Case {
        const char* name;
        std::optional<std::string> stored; // "OutputPath_Final"; "<out>" is an existing folder
        bool needSetOutput;
        bool usesStored;
    };
    const Case cases[] = {
        {"never chosen", std::nullopt, true, false},
        {"chosen folder exists", "<out>", false, true},
        {"chosen folder deleted", "<gone>", false, false},
        {"empty path", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = home.root() / "Output";
        fs::create_directories(out);
        if (!c.stored)
            platform::UserDefaults::remove("OutputPath_Final");
        else if (*c.stored == "<out>")
            platform::UserDefaults::setString("OutputPath_Final", out.string());
        else if (*c.stored == "<gone>")
            platform::UserDefaults::setString("OutputPath_Final", (home.root() / "Deleted").string());
        else
            platform::UserDefaults::setString("OutputPath_Final", *c.stored);

        ViewController vc(SOLVIK_SETTINGS_PLIST);
        vc.generatePath_to_GlobalVar();
        EXPECT_EQ(vc.isNeedSetOutput(), c.needSetOutput);
        EXPECT_EQ(GlobalVar::sharedInstance().stringOfPath_Output(),
                  c.usesStored ? out.string() : home.documentsDir().string());
    }
}

TEST_F(StartupTest, AnUnwritableChosenFolderFallsBackToDocuments)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    const fs::path out = home.root() / "ReadOnly";
    fs::create_directories(out);
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
    platform::UserDefaults::setString("OutputPath_Final", out.string());
    ViewController vc(SOLVIK_SETTINGS_PLIST);
    vc.generatePath_to_GlobalVar();
    EXPECT_FALSE(vc.isNeedSetOutput());
    EXPECT_EQ(GlobalVar::sharedInstance().stringOfPath_Output(), home.documentsDir().string());
}

// The whole sequence ends with the window switch that the output-folder rule chose.
TEST_F(StartupTest, SequenceEndsWithTheChosenSegue)
{
    ensureApp();

    struct Case {
        bool outputChosen;
        const char* segue;
    };
    for (const Case c : {Case{false, "Segue_SetOutput"}, Case{true, "Main_Segue"}}) {
        if (c.outputChosen)
            platform::UserDefaults::setString("OutputPath_Final", home.root().string());
        else
            platform::UserDefaults::remove("OutputPath_Final");
        auto& gv = GlobalVar::sharedInstance();
        gv.arrayMyVMObjs_ensure()->append(nullptr);
        gv.setIsSegueFrom_Main(true);

        auto vc = std::make_shared<ViewController>(SOLVIK_SETTINGS_PLIST);
        std::string segue;
        vc->performSegue = [&](const std::string& s) { segue = s; };
        vc->viewDidLoad();
        EXPECT_TRUE(gv.isSegueFrom_Startup());
        EXPECT_FALSE(gv.isSegueFrom_Main());
        EXPECT_EQ(gv.myViewController_Startup(), vc);
        ASSERT_TRUE(gv.arrayMyVMObjs() && gv.arrayMyVMDisappearInkPenObjs() && gv.arrayMySSObjs() &&
                    gv.arrayMySSDisappearInkPenObjs());
        EXPECT_EQ(gv.arrayMyVMObjs()->count() + gv.arrayMyVMDisappearInkPenObjs()->count() +
                      gv.arrayMySSObjs()->count() + gv.arrayMySSDisappearInkPenObjs()->count(),
                  0u);
        pumpUntil([&] { return !segue.empty(); });
        EXPECT_EQ(segue, c.segue);
        vc->joinSegueThread();
        gv.setMyViewController_Startup(nullptr);
    }
}

} // namespace
