// The program as a user starts it: under a virtual X server, with an empty home folder. Each run
// saves a picture of the first window into the build folder and quits.
#include "core/GlobalVar.h"
#include "core/WhiteboardRecords.h"
#include "core/tests/core_test_support.h"
#include "platform/PropertyList.h"
#include "shell/AppDelegate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

struct ProgramRun {
    int status = -1;
    std::string log;
};

std::string quote(const fs::path& p) { return std::string("'").append(p.string()).append("'"); }

// Starts the program with only the given home; the window it shows is saved to shot.
ProgramRun runProgram(const fs::path& home, const fs::path& shot)
{
    const fs::path log = home.parent_path() / (shot.stem().string() + ".log");
    // Qt's X11 plug-in hands libxkbcommon key names without a terminating zero, which the
    // sanitizer's strict string checks report inside those system libraries.
    const std::string cmd = "env -u SOLVIK_PUBLIC_DIR -u SOLVIK_DOCUMENTS_DIR -u SOLVIK_CONFIG_DIR -u XDG_CONFIG_HOME "
                            "-u QT_QPA_PLATFORM -u DISPLAY "
                            "ASAN_OPTIONS=alloc_dealloc_mismatch=0:detect_leaks=1:strict_string_checks=0 "
                            "HOME=" + quote(home) + " SOLVIK_SCREENSHOT_AND_QUIT=" + quote(shot) +
                            " timeout 120 " XVFB_RUN " -a -s '-screen 0 1600x1000x24' " SOLVIK_VISUAL_EXE " > " +
                            quote(log) + " 2>&1";
    ProgramRun r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.log = readFile(log);
    return r;
}

bool plistutilReads(const fs::path& plist)
{
    const std::string cmd = std::string(PLISTUTIL) + " -i " + quote(plist) + " -f bin -o /dev/null";
    return std::system(cmd.c_str()) == 0;
}

bool isPng(const fs::path& png)
{
    const std::string cmd = std::string(IDENTIFY) + " " + quote(png) + " > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 && readFile(png).rfind("\x89PNG", 0) == 0;
}

class AppScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(SCREENSHOT_DIR);
        homeDir = tmp.root() / "home";
        fs::create_directories(homeDir);
    }
    TempHome tmp;
    fs::path homeDir;
};

TEST_F(AppScreenshotTest, FirstStartShowsTheOutputFolderChooser)
{
    const fs::path shot = fs::path(SCREENSHOT_DIR) / "first-start-output-chooser.png";
    fs::remove(shot);
    const ProgramRun run = runProgram(homeDir, shot);
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("< window shown: SetOutputViewController >"), std::string::npos) << run.log;
    for (const char* folder : {"Temp", "StopMotion", "Log", "DocMulti"})
        EXPECT_TRUE(fs::is_directory(homeDir / "Public" / folder)) << folder;
    EXPECT_TRUE(plistutilReads(homeDir / "Public" / "Settings.plist"));
    EXPECT_TRUE(isPng(shot));
}

TEST_F(AppScreenshotTest, AChosenOutputFolderLeadsStraightToTheVisualizer)
{
    const fs::path output = homeDir / "Lessons";
    fs::create_directories(output);
    writeFile(homeDir / ".config" / "solvik-visual" / "UserDefaults.ini",
              "[General]\nOutputPath_Final=" + output.string() + "\n");
    const fs::path shot = fs::path(SCREENSHOT_DIR) / "visualizer-window.png";
    fs::remove(shot);
    const ProgramRun run = runProgram(homeDir, shot);
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("< window shown: MainViewController >"), std::string::npos) << run.log;
    EXPECT_TRUE(isPng(shot));
    // The start-up wrote the colour option into the installed settings.
    auto doc = platform::readPropertyList(homeDir / "Public" / "Settings.plist");
    ASSERT_TRUE(std::holds_alternative<platform::PValue>(doc));
    EXPECT_EQ(std::get<platform::PValue>(doc).findPath({"App", "ColorOption", "isSet"})->asString(), "1");
    EXPECT_TRUE(plistutilReads(homeDir / "Public" / "Settings.plist"));
}

// The program started on damaged settings files: it starts every time, keeps what can be read,
// moves the damaged file aside and tells the user once (the second start says nothing).
TEST_F(AppScreenshotTest, ADamagedSettingsFileIsToldOnceAndTheProgramStarts)
{
    const fs::path output = homeDir / "Lessons";
    fs::create_directories(output);
    writeFile(homeDir / ".config" / "solvik-visual" / "UserDefaults.ini",
              "[General]\nOutputPath_Final=" + output.string() + "\n");
    const std::string good = readFile(SOLVIK_SETTINGS_PLIST);
    const size_t prefix = good.find("<string>Snapshot_</string>");
    ASSERT_NE(prefix, std::string::npos);
    std::string marked = good;
    marked.replace(prefix, 26, "<string>Lesson_</string>");
    std::string deep = "<plist>";
    for (int i = 0; i < 200000; ++i)
        deep += "<array>";
    struct Case {
        const char* name;
        std::string bytes;
        bool folder = false;
        bool keepsPrefix = false;
    };
    const Case cases[] = {
        {"truncated", marked.substr(0, prefix + 200), false, true},
        {"garbage", "\x01\x02 not a settings file"},
        {"empty", ""},
        {"wrongly typed", "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>x</string></plist>"},
        {"nested 200000 deep", deep},
        {"a folder in its place", "", true},
    };
    const fs::path settings = homeDir / "Public" / "Settings.plist";
    int shot = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(homeDir / "Public");
        fs::create_directories(homeDir / "Public");
        if (c.folder)
            fs::create_directories(settings);
        else
            writeFile(settings, c.bytes);
        const fs::path picture = fs::path(SCREENSHOT_DIR) / ("damaged-settings-" + std::to_string(++shot) + ".png");
        const ProgramRun first = runProgram(homeDir, picture);
        ASSERT_EQ(first.status, 0) << first.log;
        EXPECT_NE(first.log.find("< window shown: MainViewController >"), std::string::npos) << first.log;
        EXPECT_NE(first.log.find("The settings file"), std::string::npos) << first.log;
        EXPECT_TRUE(isPng(picture));
        EXPECT_TRUE(plistutilReads(settings));
        int aside = 0;
        for (const auto& e : fs::directory_iterator(homeDir / "Public"))
            aside += e.path().filename().string().rfind("Settings (damaged ", 0) == 0;
        EXPECT_EQ(aside, 1);
        auto doc = platform::readPropertyList(settings);
        ASSERT_TRUE(std::holds_alternative<platform::PValue>(doc));
        const auto* kept = std::get<platform::PValue>(doc).findPath({"Settings", "Snapshot", "FileNameSettings", "Prefix", "Current"});
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->asString(), c.keepsPrefix ? "Lesson_" : "Snapshot_");

        const ProgramRun second = runProgram(homeDir, fs::path(SCREENSHOT_DIR) / "damaged-settings-again.png");
        ASSERT_EQ(second.status, 0) << second.log;
        EXPECT_EQ(second.log.find("The settings file"), std::string::npos) << "told once: " << second.log;
    }
}

// Whiteboard pages written as one PDF at quit: qpdf and pdfinfo judge the file.
TEST_F(AppScreenshotTest, QuitTimePdfOfPagesIsAValidDocument)
{
    ensureApp();
    auto pages = GlobalVar::sharedInstance().arrayWBPageObjs_ensure();
    pages->removeAll();
    for (int i = 0; i < 3; ++i) {
        auto page = std::make_shared<MyWBPageObjs>();
        page->nsImage_Thumb = QImage(320, 240, QImage::Format_RGB32);
        page->nsImage_Thumb.fill(QColor(60 * i, 120, 200));
        pages->append(page);
    }
    AppDelegate delegate;
    const fs::path pdf = tmp.root() / "Pages.pdf";
    ASSERT_TRUE(delegate.saveAllPagesAsPdf(pdf.string()));
    EXPECT_EQ(std::system((std::string(QPDF) + " --check " + quote(pdf) + " > /dev/null").c_str()), 0);
    const fs::path info = tmp.root() / "info.txt";
    ASSERT_EQ(std::system((std::string(PDFINFO) + " " + quote(pdf) + " > " + quote(info)).c_str()), 0);
    const std::regex pagesLine(R"(\nPages:\s+3\n)");
    EXPECT_TRUE(std::regex_search(readFile(info), pagesLine)) << readFile(info);
    pages->removeAll();
}

} // namespace
