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
#include "platform/LocalizedStrings.h"
#include "platform/UserDefaults.h"
#include "settings/AboutPage.h"
#include "settings/DeviceFacts.h"
#include "settings/DeviceManager.h"
#include "settings/DocMultiPageSaveDialog.h"
#include "settings/PIPSettingPage.h"
#include "settings/RecordingSettingPage.h"
#include "settings/TableCellViews.h"
#include "settings/KlemAnswerButton.h"
#include "settings/SettingsWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QListView>
#include <QTabWidget>
#include <QTableWidget>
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

// The device lists the pages read, as a test gives them.
struct FakeDevices {
    std::map<DeviceList, std::vector<DeviceRow>> lists;
    bool supported = false;
    size_t audioInputs = 0;
    CameraInUse camera;
    FakeDevices()
    {
        auto& f = deviceFacts();
        f.rows = [this](DeviceList l) { return lists.count(l) ? lists.at(l) : std::vector<DeviceRow>{}; };
        f.supportedCameraDetected = [this] { return supported; };
        f.detectedAudioInputs = [this] { return audioInputs; };
        f.cameraInUse = [this](int) { return camera; };
    }
    ~FakeDevices() { deviceFacts() = DeviceFacts{}; }
};

DeviceRow named(const std::string& name)
{
    DeviceRow r;
    r.displayName = name;
    r.localName = name;
    return r;
}

DeviceRow camera(const std::string& name, const std::string& ip, const std::string& connection = "Ready")
{
    DeviceRow r;
    r.devName = name;
    r.ipAddress = ip;
    r.connection = connection;
    return r;
}

DeviceRow format(const std::string& name, int w, int h)
{
    DeviceRow r;
    r.displayName = name;
    r.width = w;
    r.height = h;
    r.underFHD = int64_t(w) * h <= 1920 * 1080;
    r.under4K = int64_t(w) * h <= 3840 * 2160;
    return r;
}

struct SettingsFixture : ::testing::Test {
    TempHome home;
    FakeDevices devices;
    SettingsWindow* window = nullptr;
    fs::path plist;

    SettingsFixture()
    {
        platform::testApplication();
        resetShellState();
        // A USB camera in the Visualizer, with one camera for the inset.
        auto& gv = GlobalVar::sharedInstance();
        gv.setNConnectionType(0);
        gv.setNMainMode(0);
        gv.setNFuncExpandSelected(1);
        gv.setIndexOfSelectedVideo_Visualizer(0);
        gv.setIndexOfSelectedVideo_VisualizerPIP(0);
        gv.setIndexOfSelectedVideoFormat_VisualizerPIP(0);
        gv.setIndexOfSelectedWiFiDev_Visualizer(-1);
        gv.setIndexOfSelectedAudio(0);
        devices.lists[DeviceList::VisualizerVideo] = {named("0: Desk Camera")};
        devices.lists[DeviceList::VisualizerPIP] = {named("0: Desk Camera")};
        devices.lists[DeviceList::VisualizerPIPFormats] = {format("1920 x 1080", 1920, 1080)};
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
    void open(SettingsWindow::Window kind = SettingsWindow::Window::Visualizer)
    {
        window = new SettingsWindow(kind);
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

namespace {

// ---- Device Manager ----

struct DeviceManagerCase {
    const char* name;
    int64_t connection;
    int32_t mode;
    int64_t selectedWiFi;      // indexOfSelectedWiFiDev_Visualizer
    int64_t selectedSSDetect;  // indexOfSelectedSSWiFiDetect
    std::vector<std::vector<std::string>> cells; // per row: Device Name, SSID, IP, Status
    int64_t preselected;
};

TEST_F(SettingsFixture, DeviceManagerListsTheCamerasOfTheModeAndConnection)
{
    devices.lists[DeviceList::VisualizerVideo] = {named("0: Desk Camera"), named("1: Webcam")};
    devices.lists[DeviceList::SSVideo] = {named("0: Pane Camera"), named("1: Webcam")};
    devices.lists[DeviceList::VisualizerWiFi] = {camera("Cam A", "10.0.0.2", "Connected_STA"), camera("Cam B", "10.0.0.3", "Ready")};
    devices.lists[DeviceList::SSWiFi] = {camera("Cam C", "10.0.0.4", "Ready"), camera("Cam D", "10.0.0.5", "Busy")};
    const std::string connected = platform::tr("Connected");
    const std::vector<DeviceManagerCase> cases = {
        {"USB, Visualizer", 0, 0, -1, -1, {{"0: Desk Camera", "", "", ""}, {"1: Webcam", "", "", ""}}, 0},
        {"USB, Split Screen", 0, 1, -1, -1, {{"0: Pane Camera", "", "", ""}, {"1: Webcam", "", "", ""}}, 0},
        {"access point, Visualizer, camera chosen", 1, 0, 1, -1,
         {{"Cam A", "Cam A", "10.0.0.2", connected}, {"Cam B", "Cam B", "10.0.0.3", connected}}, 1},
        {"access point, Visualizer, none chosen", 1, 0, -1, -1, {{"", "", "", ""}, {"", "", "", ""}}, -1},
        {"station, Visualizer", 2, 0, 0, -1, {{"Cam A", "Cam A", "10.0.0.2", "Connected_STA"}, {"Cam B", "Cam B", "10.0.0.3", ""}}, 0},
        {"access point, Split Screen", 1, 1, -1, -1, {{"Cam C", "Cam C", "10.0.0.4", "Ready"}, {"Cam D", "Cam D", "10.0.0.5", "Busy"}}, 0},
        {"station, Split Screen", 2, 1, -1, 1, {{"Cam C", "Cam C", "10.0.0.4", ""}, {"Cam D", "Cam D", "10.0.0.5", "Busy"}}, 0},
        {"Whiteboard", 0, 2, -1, -1, {}, -1},
        {"no connection", -1, 0, -1, -1, {}, -1},
    };
    auto& gv = GlobalVar::sharedInstance();
    for (const auto& c : cases) {
        gv.setNConnectionType(c.connection);
        gv.setNMainMode(c.mode);
        gv.setIndexOfSelectedVideo_Visualizer(0);
        gv.setIndexOfSelectedWiFiDev_Visualizer(c.selectedWiFi);
        gv.setIndexOfSelectedSSWiFiDetect(c.selectedSSDetect);
        ASSERT_EQ(deviceManagerRowCount(), int64_t(c.cells.size())) << c.name;
        for (size_t r = 0; r < c.cells.size(); ++r)
            for (size_t k = 0; k < 4; ++k)
                EXPECT_EQ(deviceManagerCellText(kDeviceManagerColumns[k], int64_t(r)).value_or("<none>"), c.cells[r][k])
                    << c.name << " row " << r << " " << kDeviceManagerColumns[k];
        EXPECT_FALSE(deviceManagerCellText("Other", 0).has_value()) << c.name;
        EXPECT_EQ(deviceManagerPreselectedRow(), c.preselected) << c.name;
    }
    // As the user sees it: the Visualizer over USB, its camera's row selected.
    gv.setNConnectionType(0);
    gv.setNMainMode(0);
    gv.setIndexOfSelectedVideo_Visualizer(1);
    open();
    showTab("General");
    auto* table = find<QTableWidget>("TableView_DeviceManager");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    auto* cell = dynamic_cast<DeviceName_TableCellView*>(table->cellWidget(1, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->TextField_DeviceName()->text(), "1: Webcam");
    EXPECT_EQ(cell->identifier(), "DeviceName");
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(table->selectionModel()->selectedRows().front().row(), 1);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text().toStdString(), platform::tr("Device Name"));
    EXPECT_TRUE(widget_checks::saveScreenshot(window, std::string(SCREENSHOT_DIR) + "/settings_general_devices.png"));
}

TEST(TableCells, ACellIsReusedUnderItsIdentifier)
{
    platform::testApplication();
    TableCellPool pool;
    int made = 0;
    auto make = [&]() -> TableCellView* { return ++made, new WiFiSTAName_TableCellView; };
    TableCellView* first = pool.makeView("Name", make);
    EXPECT_EQ(first->identifier(), "Name");
    EXPECT_NE(first->findChild<QLabel*>("TextField_Name"), nullptr);
    pool.recycle(first);
    EXPECT_EQ(pool.makeView("Other", make)->identifier(), "Other");
    EXPECT_EQ(pool.makeView("Name", make), first);
    EXPECT_EQ(made, 2);
}

// ---- picture-in-picture ----

struct Posted {
    std::vector<std::string> names;
    int token = 0;
    explicit Posted(std::initializer_list<const char*> watched)
    {
        for (const char* name : watched)
            platform::NotificationCenter::defaultCenter().addObserver(&token, name, platform::Delivery::PostingThread,
                                                                      [this, name](const auto&) { names.push_back(name); });
    }
    ~Posted() { platform::NotificationCenter::defaultCenter().removeObserver(&token); }
};

bool shown(QComboBox* box, int row)
{
    auto* view = qobject_cast<QListView*>(box->view());
    return view && !view->isRowHidden(row);
}

TEST_F(SettingsFixture, PIPPageChoosesTheInsetCameraAndFormat)
{
    auto& gv = GlobalVar::sharedInstance();
    devices.lists[DeviceList::VisualizerPIP] = {named("0: Desk Camera"), named("1: Webcam"), named("2: Phone")};
    devices.lists[DeviceList::VisualizerPIPFormats] = {format("1280 x 720", 1280, 720), format("3840 x 2160", 3840, 2160),
                                                       format("4208 x 3120", 4208, 3120)};
    // The inset shows the main camera, with Record open: the format follows the main camera's.
    gv.setIndexOfSelectedVideo_Visualizer(0);
    gv.setIndexOfSelectedVideo_VisualizerPIP(0);
    gv.setIndexOfSelectedVideoFormat_Visualizer(1);
    gv.setIndexOfSelectedVideoFormat_VisualizerPIP(0);
    gv.setNFuncExpandSelected(3);
    gv.setStrPIPSetting_MergePosition("3");
    gv.setStrSettings_PIP_MergePosition_Current("3");
    gv.setStrSettings_PIP_CaptureWithMerge_Current("0");
    open();
    showTab("PIP");
    auto* page = qobject_cast<PIPSettingPage*>(window->tabs()->currentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->PopUpButton_PIP()->count(), 3);
    EXPECT_EQ(page->PopUpButton_Resolution()->currentIndex(), 1);
    EXPECT_EQ(gv.indexOfSelectedVideoFormat_VisualizerPIP(), 1);
    EXPECT_TRUE(shown(page->PopUpButton_Resolution(), 0));
    EXPECT_TRUE(shown(page->PopUpButton_Resolution(), 1));
    EXPECT_FALSE(shown(page->PopUpButton_Resolution(), 2)); // above 4K
    EXPECT_FALSE(page->corner(3)->isEnabled());
    EXPECT_EQ(widget_checks::describe(widget_checks::layoutProblems(window)), "");

    Posted posted({"event_Update_PIPSetting_Device", "event_Update_PIPSetting_Resolution"});
    page->PopUpButton_PIP()->setFocus();
    QTest::keyClick(page->PopUpButton_PIP(), Qt::Key_Down);
    EXPECT_EQ(gv.indexOfSelectedVideo_VisualizerPIP(), 1);
    emit page->PopUpButton_PIP()->activated(1); // the same camera again
    EXPECT_EQ(posted.names, std::vector<std::string>{"event_Update_PIPSetting_Device"});
    // The Visualizer switched the inset to the webcam and reports its formats: nothing hidden.
    devices.lists[DeviceList::VisualizerPIPFormats] = {format("640 x 480", 640, 480), format("1920 x 1080", 1920, 1080)};
    gv.setIndexOfSelectedVideoFormat_VisualizerPIP(1);
    platform::NotificationCenter::defaultCenter().post("event_Update_PIPResolutionContent");
    EXPECT_EQ(page->PopUpButton_Resolution()->count(), 2);
    EXPECT_EQ(page->PopUpButton_Resolution()->currentIndex(), 1);
    page->PopUpButton_Resolution()->setFocus();
    QTest::keyClick(page->PopUpButton_Resolution(), Qt::Key_Up);
    EXPECT_EQ(gv.indexOfSelectedVideoFormat_VisualizerPIP(), 0);
    EXPECT_EQ(posted.names.back(), "event_Update_PIPSetting_Resolution");

    // Merge with a stored corner of 3 marks upper right only; No merge clears and disables.
    ASSERT_TRUE(widget_checks::userClick(find<QRadioButton>("RadioButton_CaptureWithMerge")));
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(page->corner(n)->isEnabled()) << n;
        EXPECT_EQ(page->corner(n)->buttonState(), n == 3 ? AnswerButtonStateSelected : AnswerButtonStateNormal) << n;
    }
    EXPECT_TRUE(page->Label_MainCamera()->isEnabled());
    EXPECT_TRUE(widget_checks::saveScreenshot(window, std::string(SCREENSHOT_DIR) + "/settings_pip_merge.png"));
    ASSERT_TRUE(widget_checks::userClick(page->corner(4)));
    EXPECT_EQ(currentIn(onDisk(), {"PIP", "MergePosition"}), "4");
    EXPECT_EQ(page->corner(4)->buttonState(), uint64_t(AnswerButtonStateSelected));
    EXPECT_EQ(page->corner(3)->buttonState(), uint64_t(AnswerButtonStateNormal));
    ASSERT_TRUE(widget_checks::userClick(find<QRadioButton>("RadioButton_CaptureWithoutMerge")));
    EXPECT_EQ(currentIn(onDisk(), {"PIP", "CaptureWithMerge"}), "0");
    for (int n = 1; n <= 4; ++n) {
        EXPECT_FALSE(page->corner(n)->isEnabled()) << n;
        EXPECT_EQ(page->corner(n)->buttonState(), uint64_t(AnswerButtonStateNormal)) << n;
    }
}

struct PIPLoadCase {
    const char* name;
    int64_t connection;
    int32_t mode;
    bool pipCameras;
    const char* merge;
    bool popUps, radios, label;
    std::array<uint64_t, 4> states; // corners 1 to 4
    bool cornersEnabled;
};

TEST_F(SettingsFixture, PIPPageFollowsConnectionAndMode)
{
    const uint64_t off = AnswerButtonStateNormal, on = AnswerButtonStateSelected;
    const std::vector<PIPLoadCase> cases = {
        // Over Wi-Fi the stored corner is marked on disabled buttons, merged or not.
        {"Wi-Fi", 2, 0, true, "0", false, false, false, {off, on, off, off}, false},
        {"Visualizer without an inset camera", 0, 0, false, "1", false, false, true, {off, on, off, off}, false},
        {"Visualizer, merged", 0, 0, true, "1", true, true, true, {off, on, off, off}, true},
        {"Split Screen, merged", 0, 1, true, "1", false, false, true, {off, on, off, off}, false},
        {"Split Screen, not merged", 0, 1, true, "0", false, false, false, {off, off, off, off}, false},
    };
    auto& gv = GlobalVar::sharedInstance();
    for (const auto& c : cases) {
        gv.setNConnectionType(c.connection);
        gv.setNMainMode(c.mode);
        gv.setStrSettings_PIP_CaptureWithMerge_Current(c.merge);
        gv.setStrSettings_PIP_MergePosition_Current("2");
        gv.setStrPIPSetting_MergePosition("2");
        if (!c.pipCameras)
            devices.lists.erase(DeviceList::VisualizerPIP);
        else
            devices.lists[DeviceList::VisualizerPIP] = {named("0: Desk Camera")};
        PIPSettingPage page;
        EXPECT_EQ(page.PopUpButton_PIP()->isEnabled(), c.popUps) << c.name;
        EXPECT_EQ(page.PopUpButton_Resolution()->isEnabled(), c.popUps) << c.name;
        EXPECT_EQ(page.control("CaptureWithMerge")->isEnabled(), c.radios) << c.name;
        EXPECT_EQ(page.otherRadio("CaptureWithMerge")->isEnabled(), c.radios) << c.name;
        EXPECT_EQ(page.otherRadio("CaptureWithMerge")->isChecked(), std::string(c.merge) != "1") << c.name;
        EXPECT_EQ(page.Label_MainCamera()->isEnabled(), c.label) << c.name;
        for (int n = 1; n <= 4; ++n) {
            EXPECT_EQ(page.corner(n)->buttonState(), c.states[size_t(n - 1)]) << c.name << " corner " << n;
            EXPECT_EQ(page.corner(n)->isEnabled(), c.cornersEnabled) << c.name << " corner " << n;
        }
    }
}

TEST_F(SettingsFixture, PIPDefaultInSplitScreenEnablesTheCornersButNotTheRadios)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setNMainMode(1);
    gv.setStrSettings_PIP_CaptureWithMerge_Default("1");
    gv.setStrSettings_PIP_MergePosition_Default("4");
    PIPSettingPage page;
    platform::NotificationCenter::defaultCenter().post("event_SetPIPSettingsToDefault");
    EXPECT_TRUE(page.Label_MainCamera()->isEnabled());
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(page.corner(n)->isEnabled()) << n;
        EXPECT_EQ(page.corner(n)->buttonState(), n == 4 ? AnswerButtonStateSelected : AnswerButtonStateNormal) << n;
    }
    EXPECT_FALSE(page.control("CaptureWithMerge")->isEnabled());
    const auto doc = onDisk();
    EXPECT_EQ(currentIn(doc, {"PIP", "CaptureWithMerge"}), "1");
    EXPECT_EQ(currentIn(doc, {"PIP", "MergePosition"}), "4");
}

// ---- microphone ----

struct MicrophoneCase {
    const char* name;
    int64_t connection;
    int32_t mode;
    std::vector<std::string> items;
    int selected;
};

TEST_F(SettingsFixture, MicrophonePopUpListsTheModesInputs)
{
    devices.lists[DeviceList::VisualizerAudio] = {named("0: Built-in"), named("1: USB Mic")};
    devices.lists[DeviceList::SSAudio] = {named("0: Built-in"), named("1: Pane Mic"), named("2: Headset")};
    devices.lists[DeviceList::VisualizerWiFi] = {camera("Cam A", "10.0.0.2"), camera("Cam B", "10.0.0.3")};
    devices.lists[DeviceList::SSWiFi] = {camera("Cam C", "10.0.0.4"), camera("Cam D", "10.0.0.5")};
    auto& gv = GlobalVar::sharedInstance();
    gv.setIndexOfSelectedAudio(1);
    gv.setIndexOfSelectedSSAudio(2);
    const std::vector<MicrophoneCase> cases = {
        {"Visualizer, USB", 0, 0, {"0: Built-in", "1: USB Mic"}, 1},
        {"Visualizer, Wi-Fi: its first camera, none selected", 2, 0, {"Cam A (10.0.0.2)"}, -1},
        {"Split Screen, USB", 0, 1, {"0: Built-in", "1: Pane Mic", "2: Headset"}, 2},
        {"Split Screen, Wi-Fi: pane 1's camera", 1, 1, {"Cam C (10.0.0.4)", "Cam D (10.0.0.5)"}, 1},
    };
    for (const auto& c : cases) {
        gv.setNConnectionType(c.connection);
        gv.setNMainMode(c.mode);
        gv.pane(1).setIndexOfSelectedSSWiFiDevice(2);
        gv.setStrSettings_Recording_EnableMicrophone_Current("1");
        RecordingSettingPage page(RecordingSettingPage::Window::Visualizer);
        std::vector<std::string> items;
        for (int i = 0; i < page.PopUpButton_Microphone()->count(); ++i)
            items.push_back(page.PopUpButton_Microphone()->itemText(i).toStdString());
        EXPECT_EQ(items, c.items) << c.name;
        EXPECT_EQ(page.PopUpButton_Microphone()->currentIndex(), c.selected) << c.name;
    }
}

TEST_F(SettingsFixture, ChoosingAMicrophoneTellsTheModeAndWritesNothing)
{
    devices.lists[DeviceList::VisualizerAudio] = {named("0: Built-in"), named("1: USB Mic")};
    devices.audioInputs = 2;
    auto& gv = GlobalVar::sharedInstance();
    gv.setIndexOfSelectedAudio(0);
    gv.setStrSettings_Recording_EnableMicrophone_Current("1");
    open();
    showTab("Record");
    auto* page = qobject_cast<RecordingSettingPage*>(window->tabs()->currentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(widget_checks::describe(widget_checks::layoutProblems(window)), "");
    EXPECT_TRUE(widget_checks::saveScreenshot(window, std::string(SCREENSHOT_DIR) + "/settings_record_microphone.png"));
    const std::string before = readFile(plist);
    Posted posted({"event_Update_MicrophoneDevice"});
    auto* mic = page->PopUpButton_Microphone();
    ASSERT_TRUE(mic->isEnabled());
    mic->setFocus();
    QTest::keyClick(mic, Qt::Key_Down);
    EXPECT_EQ(gv.indexOfSelectedAudio(), 1);
    EXPECT_EQ(posted.names, std::vector<std::string>{"event_Update_MicrophoneDevice"});
    EXPECT_EQ(readFile(plist), before);
    // The switch off disables the choice and keeps it; on again enables it.
    ASSERT_TRUE(widget_checks::userClick(page->CheckBox_EnableMicrophone()));
    EXPECT_FALSE(mic->isEnabled());
    EXPECT_EQ(mic->currentIndex(), 1);
    EXPECT_EQ(currentIn(onDisk(), {"Recording", "EnableMic"}), "0");
    ASSERT_TRUE(widget_checks::userClick(page->CheckBox_EnableMicrophone()));
    EXPECT_TRUE(mic->isEnabled());
    // No input found over USB: the switch on leaves the pop-up off.
    devices.audioInputs = 0;
    ASSERT_TRUE(widget_checks::userClick(page->CheckBox_EnableMicrophone()));
    ASSERT_TRUE(widget_checks::userClick(page->CheckBox_EnableMicrophone()));
    EXPECT_FALSE(mic->isEnabled());
}

TEST_F(SettingsFixture, WhiteboardMicrophoneWithoutInputsIsShownOff)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setNMainMode(2);
    gv.setStrSettings_Recording_EnableMicrophone_Current("1");
    {
        RecordingSettingPage page(RecordingSettingPage::Window::Whiteboard);
        EXPECT_EQ(page.PopUpButton_Microphone()->count(), 0);
        EXPECT_FALSE(page.PopUpButton_Microphone()->isEnabled());
    }
    devices.lists[DeviceList::WBAudio] = {named("Built-in"), named("Headset")};
    gv.setIndexOfSelectedWBAudio(1);
    open(SettingsWindow::Window::Whiteboard);
    showTab("Record");
    auto* page = qobject_cast<RecordingSettingPage*>(window->tabs()->currentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->PopUpButton_Microphone()->itemText(1).toStdString(), "1: Headset");
    EXPECT_EQ(page->PopUpButton_Microphone()->currentIndex(), 1);
    Posted posted({"event_Update_MicrophoneDevice"});
    page->PopUpButton_Microphone()->setFocus();
    QTest::keyClick(page->PopUpButton_Microphone(), Qt::Key_Up);
    EXPECT_EQ(gv.indexOfSelectedWBAudio(), 0);
    EXPECT_EQ(posted.names.size(), 1u);
}

// ---- About ----

TEST(AboutPage, NamesPictureSizes)
{
    struct Case {
        int32_t w, h;
        const char* name;
    } cases[] = {{1280, 1024, "SXGA"}, {1920, 1080, "FHD"}, {4032, 3024, "12MP"}, {4208, 3156, "13MP"}, {5520, 4239, "23MP"},
                 {3840, 2160, "4K UHD"}, {1280, 960, "1.2MP"}, {4000, 3000, "12.0MP"}, {2592, 1944, "5.0MP"}};
    for (const auto& c : cases)
        EXPECT_EQ(getResolutionMP(c.w, c.h), c.name) << c.w << " x " << c.h;
}

TEST_F(SettingsFixture, AboutShowsTheCameraInUseAndFiveClicksForgetTheOutputFolder)
{
    devices.supported = true;
    devices.camera = {"Tellum Desk 5", "1.0.7"};
    devices.lists[DeviceList::VisualizerFormats] = {format("a", 1920, 1440), format("b", 2560, 1080)};
    EXPECT_EQ(findMaxResolution(), "2560 x 1440");
    EXPECT_EQ(findWifiMaxResolution(), "0 x 0");
    platform::UserDefaults::setString("OutputPath_Final", "/tmp/out");
    open();
    showTab("About");
    AboutPage* about = window->aboutPage();
    EXPECT_TRUE(about->label("TextField_DeviceName")->isVisible());
    EXPECT_EQ(about->label("TextField_DeviceName")->text(), "Tellum Desk 5");
    EXPECT_EQ(about->label("TextField_FirmwareVersion")->text(), "1.0.7");
    EXPECT_EQ(about->label("Label_FirmwareVersion")->text().toStdString(), platform::tr("Firmware Version") + " : ");
    EXPECT_EQ(widget_checks::describe(widget_checks::layoutProblems(window)), "");
    EXPECT_TRUE(widget_checks::saveScreenshot(window, std::string(SCREENSHOT_DIR) + "/settings_about_camera.png"));
    for (int round = 0; round < 2; ++round) {
        platform::UserDefaults::setString("OutputPath_Final", "/tmp/out");
        for (int click = 1; click <= 5; ++click) {
            EXPECT_TRUE(platform::UserDefaults::string("OutputPath_Final").has_value()) << round << "/" << click;
            ASSERT_TRUE(widget_checks::userClick(about->Button_AppIcon()));
        }
        EXPECT_FALSE(platform::UserDefaults::string("OutputPath_Final").has_value()) << round;
        EXPECT_EQ(about->nCount_USB_Main_Cap_New(), 0u);
    }
    // Over Wi-Fi the rows go at the next showing.
    GlobalVar::sharedInstance().setNConnectionType(2);
    showTab("General");
    showTab("About");
    EXPECT_FALSE(about->label("TextField_DeviceName")->isVisible());
}

// ---- the Whiteboard's window ----

TEST_F(SettingsFixture, WhiteboardWindowHasItsOwnPages)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setNMainMode(2);
    gv.setStrSettings_Snapshot_OutputFormat_Current("1"); // BMP, chosen in the Visualizer's window
    devices.lists[DeviceList::WBPIP] = {named("0: Desk Camera"), named("1: Webcam")};
    devices.lists[DeviceList::WBPIPFormats] = {format("640 x 480", 640, 480), format("4208 x 3120", 4208, 3120)};
    open(SettingsWindow::Window::Whiteboard);
    EXPECT_EQ(window->objectName(), "WBSettingsViewController");
    std::vector<std::string> labels;
    for (int i = 0; i < window->tabs()->count(); ++i)
        labels.push_back(window->tabs()->tabText(i).toStdString());
    EXPECT_EQ(labels, (std::vector<std::string>{"General", "PIP", "Snapshot", "Record", "Export Log", "About"}));
    for (int i = 0; i < window->tabs()->count(); ++i) {
        window->tabs()->setCurrentIndex(i);
        QApplication::processEvents();
        EXPECT_EQ(widget_checks::describe(widget_checks::layoutProblems(window)), "") << labels[size_t(i)];
        std::string file = labels[size_t(i)];
        std::replace(file.begin(), file.end(), ' ', '_');
        EXPECT_TRUE(widget_checks::saveScreenshot(window, std::string(SCREENSHOT_DIR) + "/wb_settings_" + file + ".png"));
    }
    // Default stays on the About tab; General has the tooltip switch only.
    EXPECT_TRUE(window->defaultButton()->isVisible());
    showTab("General");
    EXPECT_EQ(window->tabs()->currentWidget()->findChild<QCheckBox*>("EnablePTZView"), nullptr);
    EXPECT_EQ(window->tabs()->currentWidget()->findChild<QTableWidget*>("TableView_DeviceManager"), nullptr);

    // PIP: every format of the camera, a pick announced to the Whiteboard.
    showTab("PIP");
    auto* pip = window->whiteboardPIPPage();
    EXPECT_EQ(pip->PopUpButton_PIPResolution()->count(), 2);
    EXPECT_TRUE(shown(pip->PopUpButton_PIPResolution(), 1));
    Posted posted({"event_Update_WB_PIPSetting_Device"});
    pip->PopUpButton_PIPDevice()->setFocus();
    QTest::keyClick(pip->PopUpButton_PIPDevice(), Qt::Key_Down);
    EXPECT_EQ(gv.indexOfSelectedWBVideoPIP(), 1);
    EXPECT_EQ(posted.names.size(), 1u);
    devices.lists[DeviceList::WBPIPFormats] = {format("1280 x 720", 1280, 720)};
    gv.setIndexOfSelectedWBVideoPIPFormat(0);
    platform::NotificationCenter::defaultCenter().post("event_Update_SelectedPIPResolution");
    EXPECT_EQ(pip->PopUpButton_PIPResolution()->count(), 1);

    // Snapshot: BMP offered no more but still shown; PNG has no quality.
    showTab("Snapshot");
    auto* formatBox = find<QComboBox>("OutputFormat");
    auto* quality = find<QComboBox>("Quality");
    EXPECT_EQ(formatBox->currentIndex(), 1);
    EXPECT_FALSE(shown(formatBox, 1));
    EXPECT_TRUE(quality->isEnabled());
    EXPECT_EQ(window->tabs()->currentWidget()->findChild<QRadioButton*>("RadioButton_CaptureWithAnnotations"), nullptr);
    formatBox->setFocus();
    QTest::keyClick(formatBox, Qt::Key_Down); // past the hidden BMP to PNG
    EXPECT_EQ(currentIn(onDisk(), {"Snapshot", "OutputFormat"}), "2");
    EXPECT_FALSE(quality->isEnabled());
    QTest::keyClick(formatBox, Qt::Key_Home);
    EXPECT_TRUE(quality->isEnabled());

    // Default: the Whiteboard's sections only; the PIP section keeps its values.
    gv.setStrSettings_PIP_CaptureWithMerge_Current("1");
    storeCurrent("PIP", {"CaptureWithMerge"}, "1");
    storeCurrent("General", {"EnablePTZView"}, "0");
    showTab("General");
    ASSERT_TRUE(widget_checks::userClick(find<QCheckBox>("ShowTooltip")));
    ASSERT_TRUE(widget_checks::userClick(window->defaultButton()));
    const auto doc = onDisk();
    EXPECT_EQ(currentIn(doc, {"PIP", "CaptureWithMerge"}), "1");
    EXPECT_EQ(currentIn(doc, {"General", "EnablePTZView"}), "0");
    EXPECT_EQ(currentIn(doc, {"General", "ShowTooltip"}), "1");
    EXPECT_EQ(currentIn(doc, {"Snapshot", "OutputFormat"}), "0");

    // Export Log: plain buttons and the Whiteboard's switch.
    showTab("Export Log");
    EXPECT_EQ(qobject_cast<KlemAnswerButton*>(window->exportLogPage()->exportButton()), nullptr);
    ASSERT_NE(window->exportLogPage()->recordingSwitch(), nullptr);
    EXPECT_EQ(window->exportLogPage()->recordingSwitch()->objectName(), "CheckBox_EnableExpLogRecord");
}

} // namespace

// Every control of every page has a name a screen reader or an automation tool finds.
TEST_F(SettingsFixture, EveryControlHasAnAccessibleName)
{
    open();
    for (int i = 0; i < window->tabs()->count(); ++i) {
        window->tabs()->setCurrentIndex(i);
        QApplication::processEvents();
        const auto unnamed = widget_checks::unnamedControls(window);
        EXPECT_TRUE(unnamed.empty()) << window->tabs()->tabText(i).toStdString() << ":\n" << widget_checks::describe(unnamed);
    }
}
