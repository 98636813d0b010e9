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
#include <functional>
#include <optional>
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

// The damaged file beside the public copy, when one was moved aside.
std::optional<fs::path> movedAside(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("Settings (damaged ", 0) == 0)
            return entry.path();
    return std::nullopt;
}

TEST_F(StartupTest, ADamagedPublicCopyIsMovedAsideAndWhatCanBeReadIsKept)
{
    const fs::path builtIn = writeDocument(home.root() / "resources" / "Settings.plist", 1, "resource");
    PValue userDoc = makeSettingsTemplate();
    userDoc.find("Settings")->find("Snapshot")->find("FileNameSettings")->find("Prefix")->set("Current", "user");
    userDoc.find("Settings")->find("Snapshot")->find("OutputFormat")->set("Current", "2");
    const std::string good = platform::toXml(userDoc);
    // Cut a little past the user's prefix: everything before it is whole.
    const size_t cut = good.find("<string>user</string>") + 60;
    ASSERT_LT(cut, good.size());
    std::string deep = "<plist>";
    for (int i = 0; i < 200000; ++i)
        deep += "<array>";
    std::string flipped = good;
    flipped[good.find("<dict>", cut) + 2] ^= 0x04; // one flipped bit in a tag after the prefix
    struct Case {
        const char* name;
        std::string bytes;          // the damaged file
        bool folder = false;        // a folder in the file's place instead
        bool unreadable = false;    // no read permission
        bool keepsUserValues = false;
    };
    const Case cases[] = {
        {"truncated", good.substr(0, cut), false, false, true},
        {"garbage after the user's values", good.substr(0, cut) + "\x01\xFF garbage <<<", false, false, true},
        {"one flipped bit", flipped, false, false, true},
        {"garbage", "\x7F" "ELF\x02\x01 not a list at all"},
        {"empty", ""},
        {"wrongly typed", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"},
        {"binary cut off", "bplist00\xD1\x01\x02"},
        {"nested 200000 deep", deep},
        {"a folder", "", true},
        {"unreadable", good, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.unreadable && geteuid() == 0)
            continue; // root reads any file
        const fs::path pub = home.publicDir() / "Settings.plist";
        fs::create_directories(home.publicDir());
        if (c.folder)
            fs::create_directories(pub / "inside");
        else
            writeFile(pub, c.bytes);
        if (c.unreadable)
            fs::permissions(pub, fs::perms::none);

        ViewController vc(builtIn);
        vc.generatePath_to_GlobalVar();
        vc.setupSettingsPlist();

        auto& gv = GlobalVar::sharedInstance();
        ASSERT_TRUE(gv.plistSettingsData().has_value());
        EXPECT_EQ(installedMarker(), c.keepsUserValues ? "user" : "resource");
        if (c.keepsUserValues) {
            EXPECT_EQ(gv.plistSettingsString({"Settings", "Snapshot", "OutputFormat", "Current"}), "2");
        }
        const std::string notice = gv.settingsDocumentNotice();
        const auto aside = movedAside(home.publicDir());
        ASSERT_TRUE(aside.has_value());
        EXPECT_NE(notice.find(aside->string()), std::string::npos) << notice;
        EXPECT_NE(notice.find("Settings.plist"), std::string::npos) << "the notice names the file: " << notice;
        if (c.folder) {
            EXPECT_TRUE(fs::is_directory(*aside / "inside"));
        } else {
            fs::permissions(*aside, fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(readFile(*aside), c.bytes) << "the damaged file is kept as it was";
        }
        // The new public copy is whole and holds what was kept.
        auto reread = platform::readPropertyList(pub);
        ASSERT_TRUE(std::holds_alternative<PValue>(reread));
        EXPECT_EQ(std::get<PValue>(reread), *gv.plistSettingsData());
        EXPECT_EQ(settingsDocumentVersion(pub), 1);

        // Told once: the next start finds a sound file and says nothing.
        ViewController again(builtIn);
        again.generatePath_to_GlobalVar();
        again.setupSettingsPlist();
        EXPECT_EQ(gv.settingsDocumentNotice(), "");
        EXPECT_EQ(installedMarker(), c.keepsUserValues ? "user" : "resource");
        fs::remove_all(*aside);
        fs::remove(pub);
    }
}

// Readable documents whose values would make an action do nothing are put right on loading.
TEST_F(StartupTest, ValuesOfTheWrongTypeOrOutsideTheirChoicesFallBackToTheirDefaults)
{
    const fs::path builtIn = writeDocument(home.root() / "resources" / "Settings.plist", 1, "resource");
    struct Case {
        const char* name;
        std::function<void(PValue&)> damage;
        std::vector<std::string> path;
        std::string expected;
    };
    auto snapshot = [](PValue& doc) { return doc.find("Settings")->find("Snapshot"); };
    const Case cases[] = {
        {"format number beyond the list", [&](PValue& d) { snapshot(d)->find("OutputFormat")->set("Current", "9"); },
         {"Settings", "Snapshot", "OutputFormat", "Current"}, "0"},
        {"negative format number", [&](PValue& d) { snapshot(d)->find("OutputFormat")->set("Current", "-1"); },
         {"Settings", "Snapshot", "OutputFormat", "Current"}, "0"},
        {"format that is no number", [&](PValue& d) { snapshot(d)->find("OutputFormat")->set("Current", "PNG"); },
         {"Settings", "Snapshot", "OutputFormat", "Current"}, "0"},
        {"format of the wrong type", [&](PValue& d) { snapshot(d)->find("OutputFormat")->set("Current", PValue(3)); },
         {"Settings", "Snapshot", "OutputFormat", "Current"}, "0"},
        {"section of the wrong type", [&](PValue& d) { d.find("Settings")->set("Snapshot", "oops"); },
         {"Settings", "Snapshot", "Annotations", "Current"}, "1"},
        {"a valid choice stays", [&](PValue& d) { snapshot(d)->find("OutputFormat")->set("Current", "3"); },
         {"Settings", "Snapshot", "OutputFormat", "Current"}, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PValue doc = makeSettingsTemplate();
        doc.find("Settings")->find("Recording")->find("FileNameSettings")->find("Prefix")->set("Current", "user");
        c.damage(doc);
        const fs::path pub = home.publicDir() / "Settings.plist";
        fs::create_directories(home.publicDir());
        ASSERT_FALSE(platform::writePropertyList(pub, doc).has_value());
        ViewController vc(builtIn);
        vc.generatePath_to_GlobalVar();
        vc.setupSettingsPlist();
        auto& gv = GlobalVar::sharedInstance();
        ASSERT_TRUE(gv.plistSettingsData().has_value());
        const auto loaded = gv.plistSettingsData();
        const PValue* at = &*loaded;
        for (const auto& key : c.path)
            at = at ? at->find(key) : nullptr;
        ASSERT_TRUE(at);
        EXPECT_EQ(at->asString(), c.expected);
        EXPECT_EQ(gv.plistSettingsString({"Settings", "Recording", "FileNameSettings", "Prefix", "Current"}), "user")
            << "the rest of the user's settings stay";
        EXPECT_FALSE(movedAside(home.publicDir())) << "a readable file is not moved aside";
        EXPECT_EQ(std::get<PValue>(platform::readPropertyList(pub)), *gv.plistSettingsData()) << "and is put right on disk";
    }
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
