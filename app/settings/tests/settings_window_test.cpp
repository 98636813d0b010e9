// The settings window as the user meets it: each page clicked and typed into where the user
// does, each change checked in Settings.plist through plistutil; Default gives the installed
// template's values; a writer killed while saving leaves a whole document; the Export Log page
// lists, exports and deletes the day files and never follows a link out of the log folder.
#include "../../core/tests/core_test_support.h"

#include "core/GlobalVar.h"
#include "core/SettingsLoader.h"
#include "core/WorkingFolders.h"
#include "platform/PropertyList.h"
#include "platform/tests/TestApplication.h"
#include "platform/tests/WidgetChecks.h"
#include "platform/NotificationCenter.h"
#include "settings/DocMultiPageSaveDialog.h"
#include "settings/KlemAnswerButton.h"
#include "settings/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace settings;

namespace {

// The document as plistutil reads it (converted to binary and back: a broken file fails).
std::optional<platform::PValue> readWithPlistutil(const fs::path& file)
{
    const fs::path bin = file.string() + ".check.bin";
    const std::string toBin = "plistutil -i '" + file.string() + "' -o '" + bin.string() + "' -f bin 2>/dev/null";
    if (std::system(toBin.c_str()) != 0)
        return std::nullopt;
    FILE* p = popen(("plistutil -i '" + bin.string() + "' -f xml 2>/dev/null").c_str(), "r");
    if (!p)
        return std::nullopt;
    std::string xml;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        xml.append(buf, n);
    const int status = pclose(p);
    fs::remove(bin);
    if (status != 0)
        return std::nullopt;
    auto parsed = platform::parsePropertyList(xml);
    if (auto* v = std::get_if<platform::PValue>(&parsed))
        return *v;
    return std::nullopt;
}

std::string currentIn(const platform::PValue& doc, std::vector<std::string> path)
{
    const platform::PValue* at = doc.find("Settings");
    for (const auto& k : path)
        at = at ? at->find(k) : nullptr;
    at = at ? at->find("Current") : nullptr;
    return at && at->asString() ? *at->asString() : "<missing>";
}

struct SettingsFixture : ::testing::Test {
    TempHome home;
    SettingsWindow* window = nullptr;
    fs::path plist;

    SettingsFixture()
    {
        platform::testApplication();
        resetShellState();
        generateWorkingPaths();
        setupSettingsDocument(SOLVIK_SETTINGS_PLIST);
        getSettingsPlist_ToGlobalVar();
        plist = GlobalVar::sharedInstance().plistSettingsPath_SharedPublic();
    }
    ~SettingsFixture() override
    {
        if (window)
            window->close();
        QApplication::processEvents();
    }
    void open()
    {
        window = new SettingsWindow;
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void showTab(const QString& label)
    {
        for (int i = 0; i < window->tabs()->count(); ++i)
            if (window->tabs()->tabText(i) == label) {
                window->tabs()->setCurrentIndex(i);
                QApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no tab " << label.toStdString();
    }
    template <class W>
    W* find(const char* name)
    {
        auto* w = window->tabs()->currentWidget()->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    platform::PValue onDisk()
    {
        auto doc = readWithPlistutil(plist);
        EXPECT_TRUE(doc.has_value()) << "plistutil could not read " << plist;
        return doc.value_or(platform::PValue());
    }
};

// One edit per control kind on every page, as the user makes it.
struct EditCase {
    const char* tab;
    const char* control;
    enum { NextItem, Click, Type } action;
    std::vector<std::string> path; // below Settings
    std::string expected;
};

TEST_F(SettingsFixture, EachPageStoresItsKeysInTheDocument)
{
    open();
    const std::vector<EditCase> cases = {
        {"General", "ShowTooltip", EditCase::Click, {"General", "ShowTooltip"}, "0"},
        {"General", "WifiAutoConnection", EditCase::Click, {"General", "WifiAutoConnection"}, "1"},
        {"PIP", "RadioButton_CaptureWithoutMerge", EditCase::Click, {"PIP", "CaptureWithMerge"}, "0"},
        {"PIP", "RadioButton_CaptureWithMerge", EditCase::Click, {"PIP", "CaptureWithMerge"}, "1"},
        {"PIP", "Button_PIPPos_UpperLeft", EditCase::Click, {"PIP", "MergePosition"}, "2"},
        {"Document Crop", "EnableMultipleCropping", EditCase::Click, {"Document", "EnableMultipleCropping"}, "1"},
        {"Document Crop", "ColorMode", EditCase::NextItem, {"Document", "ColorMode"}, "1"},
        {"Document Crop", "OutputFormat", EditCase::NextItem, {"Document", "OutputFormat"}, "1"},
        {"Document Crop", "PDFUlvo_Searchable", EditCase::NextItem, {"Document", "PDFUlvo_Searchable"}, "1"},
        {"Document Crop", "OCRLanguage", EditCase::NextItem, {"Document", "OCRLanguage"}, "1"},
        {"Document Crop", "TextField_Prefix", EditCase::Type, {"Document", "FileNameSettings", "Prefix"}, "Document_abc"},
        {"Snapshot", "OutputFormat", EditCase::NextItem, {"Snapshot", "OutputFormat"}, "1"},
        {"Snapshot", "RadioButton_CaptureWithoutAnnotations", EditCase::Click, {"Snapshot", "Annotations"}, "0"},
        {"Snapshot", "NamedBy", EditCase::NextItem, {"Snapshot", "FileNameSettings", "NamedBy"}, "1"},
        {"Snapshot", "TextField_Prefix", EditCase::Type, {"Snapshot", "FileNameSettings", "Prefix"}, "Snapshot_abc"},
        {"Record", "EnableMic", EditCase::Click, {"Recording", "EnableMic"}, "0"},
        {"Record", "VideoQuality", EditCase::NextItem, {"Recording", "VideoQuality"}, "2"},
        {"Stop Motion", "VideoQuality", EditCase::NextItem, {"StopMotion", "VideoQuality"}, "2"},
        {"Stop Motion", "TextField_Prefix", EditCase::Type, {"StopMotion", "FileNameSettings", "Prefix"}, "StopMotion_abc"},
        {"Export Log", "CheckBox_EnableExportLogRecording", EditCase::Click, {"ExportLog"}, "1"},
    };
    for (const auto& c : cases) {
        showTab(c.tab);
        QWidget* w = find<QWidget>(c.control);
        if (!w)
            continue;
        switch (c.action) {
        case EditCase::Click:
            EXPECT_TRUE(widget_checks::userClick(w)) << c.control;
            break;
        case EditCase::NextItem:
            w->setFocus();
            QTest::keyClick(w, Qt::Key_Down);
            break;
        case EditCase::Type:
            ASSERT_TRUE(widget_checks::userClick(w));
            static_cast<QLineEdit*>(w)->end(false);
            QTest::keyClicks(w, "abc");
            break;
        }
        QApplication::processEvents();
        EXPECT_EQ(currentIn(onDisk(), c.path), c.expected) << c.tab << " / " << c.control;
    }
    auto& gv = GlobalVar::sharedInstance();
    EXPECT_EQ(gv.strSettings_Snapshot_FileNameSettings_Prefix_Current(), "Snapshot_abc");
    EXPECT_EQ(gv.strSnapshotSetting_Prefix(), "Snapshot_abc");
    EXPECT_EQ(gv.nPDFSearchableCompression(), 1);
    EXPECT_EQ(gv.strSettings_ExportLog_Current(), "1");
    // Enable PTZ View shows its value and stores nothing.
    showTab("General");
    const std::string before = currentIn(onDisk(), {"General", "EnablePTZView"});
    ASSERT_TRUE(widget_checks::userClick(find<QCheckBox>("EnablePTZView")));
    EXPECT_EQ(currentIn(onDisk(), {"General", "EnablePTZView"}), before);
}

TEST_F(SettingsFixture, DefaultGivesTheTemplateValuesOfEverySection)
{
    open();
    showTab("Snapshot");
    auto* prefix = find<QLineEdit>("TextField_Prefix");
    ASSERT_TRUE(widget_checks::userClick(prefix));
    QTest::keyClicks(prefix, "zz");
    showTab("General");
    ASSERT_TRUE(widget_checks::userClick(find<QCheckBox>("ShowTooltip")));
    EXPECT_EQ(currentIn(onDisk(), {"General", "ShowTooltip"}), "0");
    ASSERT_TRUE(widget_checks::userClick(window->defaultButton()));
    QApplication::processEvents();
    const platform::PValue doc = onDisk();
    auto templ = platform::readPropertyList(SOLVIK_SETTINGS_PLIST);
    ASSERT_TRUE(std::holds_alternative<platform::PValue>(templ));
    const auto& t = std::get<platform::PValue>(templ);
    for (const std::vector<std::string>& path : std::vector<std::vector<std::string>>{
             {"General", "ShowTooltip"}, {"Snapshot", "FileNameSettings", "Prefix"}, {"PIP", "MergePosition"},
             {"Document", "ColorMode"}, {"Recording", "EnableMic"}, {"StopMotion", "VideoQuality"}, {"ExportLog"}})
        EXPECT_EQ(currentIn(doc, path), currentIn(t, path)) << path.back();
    showTab("Snapshot");
    EXPECT_EQ(find<QLineEdit>("TextField_Prefix")->text(), "Snapshot_");
    showTab("General");
    EXPECT_TRUE(find<QCheckBox>("ShowTooltip")->isChecked());
}

TEST_F(SettingsFixture, AboutCentresCloseAndHidesDefault)
{
    open();
    showTab("About");
    EXPECT_FALSE(window->defaultButton()->isVisible());
    const QRect close = window->closeButton()->geometry();
    EXPECT_NEAR(close.center().x(), window->closeButton()->parentWidget()->width() / 2, 2);
    showTab("Snapshot");
    EXPECT_TRUE(window->defaultButton()->isVisible());
    EXPECT_EQ(window->closeButton()->parentWidget()->width() - window->closeButton()->geometry().right() - 1, 10);
}

TEST_F(SettingsFixture, EveryTabIsReachableAndPictured)
{
    open();
    for (int i = 0; i < window->tabs()->count(); ++i) {
        window->tabs()->setCurrentIndex(i);
        QApplication::processEvents();
        const std::string name = window->tabs()->tabText(i).toStdString();
        EXPECT_EQ(widget_checks::describe(widget_checks::layoutProblems(window)), "") << name;
        std::string file = name;
        std::replace(file.begin(), file.end(), ' ', '_');
        EXPECT_TRUE(widget_checks::saveScreenshot(window, std::string(SCREENSHOT_DIR) + "/settings_" + file + ".png"));
    }
}

TEST_F(SettingsFixture, AWriterKilledWhileSavingLeavesAWholeDocument)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Saves without end, each time a longer prefix, until killed.
        std::string value = "P";
        for (;;) {
            value += "0123456789";
            storeCurrent("Snapshot", {"FileNameSettings", "Prefix"}, value);
        }
    }
    usleep(300 * 1000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const auto doc = readWithPlistutil(plist);
    ASSERT_TRUE(doc.has_value());
    const std::string prefix = currentIn(*doc, {"Snapshot", "FileNameSettings", "Prefix"});
    EXPECT_TRUE(prefix == "Snapshot_" || prefix.rfind("P0123456789", 0) == 0) << prefix.substr(0, 40);
    EXPECT_EQ(currentIn(*doc, {"General", "ShowTooltip"}), "1");
}

// ---- Export Log ----

struct LogFolder : SettingsFixture {
    fs::path logDir, outside, exportDir;
    std::string today = QDate::currentDate().toString("yyyyMMdd").toStdString() + ".txt";
    LogFolder()
    {
        logDir = home.root() / "Log";
        outside = home.root() / "secret.txt";
        exportDir = home.root() / "export";
        fs::create_directories(logDir);
        fs::create_directories(exportDir);
        fs::create_directories(logDir / "folder.txt");
        writeFile(outside, "not a log");
        writeFile(logDir / "20240101.txt", "day one\n");
        writeFile(logDir / "20240102.txt", "day two\n");
        writeFile(logDir / today, "today\n");
        fs::last_write_time(logDir / "20240101.txt", fs::file_time_type::clock::now() - std::chrono::hours(48));
        fs::last_write_time(logDir / "20240102.txt", fs::file_time_type::clock::now() - std::chrono::hours(24));
        fs::create_symlink(outside, logDir / "planted.txt");
        GlobalVar::sharedInstance().setStringOfPath_SharedPublicLog(logDir.string());
    }
    ExportLogPage* page() { return window->exportLogPage(); }
    void select(int row)
    {
        auto* table = page()->table();
        ASSERT_TRUE(widget_checks::userClickAt(table->viewport(), table->visualItemRect(table->item(row)).center()));
        QApplication::processEvents();
    }
};

TEST_F(LogFolder, ListsTheDayFilesOnlyAndExportsThem)
{
    open();
    showTab("Export Log");
    std::vector<std::string> titles;
    for (const auto& l : page()->logs())
        titles.push_back(l.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"20240101.txt", "20240102.txt", today}));
    EXPECT_FALSE(page()->exportButton()->isEnabled());
    select(1);
    EXPECT_TRUE(page()->exportButton()->isEnabled());
    EXPECT_EQ(page()->sizeText()->text(), "Size: 8 Bytes");
    EXPECT_TRUE(widget_checks::saveScreenshot(window, std::string(SCREENSHOT_DIR) + "/settings_export_log_selected.png"));

    const fs::path dest = exportDir / "copy.txt";
    page()->chooseDestination = [&](const std::string& suggested) {
        EXPECT_EQ(suggested, "20240102.txt");
        return dest.string();
    };
    int asked = 0;
    page()->confirm = [&](const std::string&, const std::string&) { return ++asked, false; };
    ASSERT_TRUE(widget_checks::userClick(page()->exportButton()));
    QApplication::processEvents();
    EXPECT_EQ(readFile(dest), "day two\n");
    EXPECT_EQ(asked, 0);
    // An existing file is replaced only with the user's word.
    writeFile(dest, "keep me");
    ASSERT_TRUE(widget_checks::userClick(page()->exportButton()));
    QApplication::processEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(readFile(dest), "keep me");
    page()->confirm = [&](const std::string&, const std::string&) { return true; };
    ASSERT_TRUE(widget_checks::userClick(page()->exportButton()));
    QApplication::processEvents();
    EXPECT_EQ(readFile(dest), "day two\n");
}

TEST_F(LogFolder, ALinkInTheLogFolderIsNeverFollowed)
{
    EXPECT_FALSE(copyLogFile(logDir / "planted.txt", exportDir / "x.txt", false));
    EXPECT_FALSE(fs::exists(exportDir / "x.txt"));
    writeFile(exportDir / "y.txt", "old");
    EXPECT_FALSE(copyLogFile(logDir / "20240101.txt", exportDir / "y.txt", false));
    EXPECT_EQ(readFile(exportDir / "y.txt"), "old");
    EXPECT_TRUE(copyLogFile(logDir / "20240101.txt", exportDir / "y.txt", true));
    EXPECT_EQ(readFile(exportDir / "y.txt"), "day one\n");
}

TEST_F(LogFolder, DeletesAfterConfirmationAndKeepsTodaysFile)
{
    open();
    showTab("Export Log");
    page()->confirm = [](const std::string&, const std::string&) { return false; };
    select(0);
    ASSERT_TRUE(widget_checks::userClick(page()->deleteButton()));
    QApplication::processEvents();
    EXPECT_TRUE(fs::exists(logDir / "20240101.txt"));
    page()->confirm = [](const std::string&, const std::string&) { return true; };
    ASSERT_TRUE(widget_checks::userClick(page()->deleteButton()));
    QApplication::processEvents();
    EXPECT_FALSE(fs::exists(logDir / "20240101.txt"));
    EXPECT_EQ(page()->logs().size(), 2u);
    EXPECT_FALSE(page()->deleteButton()->isEnabled());
    select(1); // today's file
    ASSERT_TRUE(widget_checks::userClick(page()->deleteButton()));
    QApplication::processEvents();
    EXPECT_TRUE(fs::exists(logDir / today));
    EXPECT_EQ(fs::file_size(logDir / today), 0u);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_symlink(logDir / "planted.txt"));
}

TEST(LogSize, ReadsInBytesKilobytesAndMegabytes)
{
    EXPECT_EQ(logSizeText(999), "Size: 999 Bytes");
    EXPECT_EQ(logSizeText(1000), "Size: 1 KB");
    EXPECT_EQ(logSizeText(1000999), "Size: 1000 KB");
    EXPECT_EQ(logSizeText(1001000), "Size: 1.0 MB");
    EXPECT_EQ(logSizeText(2560000), "Size: 2.6 MB");
    EXPECT_EQ(logSizeText(1050000), "Size: 1.0 MB");
}

} // namespace

namespace {

TEST_F(SettingsFixture, MultiPageSaveDialogStoresItsChoicesAndAnswers)
{
    std::vector<std::string> answers;
    int owner = 0;
    for (const char* name : {"event_DocMultiPageScan_Save", "event_DocMultiPageScan_Cancel"})
        platform::NotificationCenter::defaultCenter().addObserver(&owner, name, platform::Delivery::PostingThread,
                                                                  [&answers, name](const auto&) { answers.push_back(name); });
    auto* dialog = new DocMultiPageSaveDialog;
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(widget_checks::describe(widget_checks::layoutProblems(dialog)), "");
    EXPECT_TRUE(widget_checks::saveScreenshot(dialog, std::string(SCREENSHOT_DIR) + "/multipage_save_dialog.png"));
    dialog->outputFormat()->setFocus();
    QTest::keyClick(dialog->outputFormat(), Qt::Key_Down);
    ASSERT_TRUE(widget_checks::userClick(dialog->deleteAfterSaving()));
    const platform::PValue doc = onDisk();
    EXPECT_EQ(currentIn(doc, {"Document", "Multipage_OutputFormat"}), "1");
    EXPECT_EQ(currentIn(doc, {"Document", "Multipage_DeleteImagesAfterSaving"}), "1");
    QPointer<DocMultiPageSaveDialog> alive(dialog);
    ASSERT_TRUE(widget_checks::userClick(dialog->cancelButton()));
    EXPECT_TRUE(platform::processEventsUntil([&] { return !alive; }, std::chrono::seconds(5)));
    platform::NotificationCenter::defaultCenter().removeObserver(&owner);
    EXPECT_EQ(answers, std::vector<std::string>{"event_DocMultiPageScan_Cancel"});
}

} // namespace
