// The Whiteboard's screen recording on a real X server (run under xvfb-run with the xcb
// platform): a sound server of the test's own with a 440 Hz tone source as the microphone,
// the camera inset showing the moving test pattern, five seconds recorded through the record
// and stop buttons. ffprobe judges the streams, ffmpeg's volume detector the sound, and a frame
// of the video shows the camera inset where the window shows it.
#include "FakeWhiteBoardView.h"
#include "PrivatePortalBus.h"

#include "core/GlobalVar.h"
#include "core/tests/core_test_support.h"
#include "platform/tests/TestApplication.h"
#include "platform/NotificationCenter.h"
#include "platform/tests/WidgetChecks.h"
#include "preview/CaptureSource.h"
#include "visualizer/tests/sound_server.h"
#include "visualizer/tests/tool_run.h"
#include "whiteboard/ScreenRecorder.h"
#include "whiteboard/WhiteBoardWindow.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QTest>

#include <mutex>
#include <regex>

using namespace whiteboard;
using capture_test::runTool;
namespace fs = std::filesystem;

namespace {

constexpr int kRecordMilliseconds = 5000;

// The screen is read from an X server: these tests run under xvfb-run with QT_QPA_PLATFORM=xcb.
constexpr const char* kNeedsXServer = "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
bool onXServer()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform != nullptr && std::string(platform) == "xcb";
}

// The recordings of these tests: output format 1, with the microphone, files named (way 1) by `prefix`.
void recordWithMicrophone(GlobalVar& gv, const char* prefix)
{
    gv.setStrSettings_Recording_OutputFormat_Current("1");
    gv.setStrSettings_Recording_EnableMicrophone_Current("1");
    gv.setStrSettings_Recording_FileNameSettings_Prefix_Current(prefix);
    gv.setStrSettings_Recording_FileNameSettings_NamedBy_Current("1");
}

std::string probe(const fs::path& file, const char* stream, const char* entries)
{
    return runTool({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", entries, "-of", "csv=p=0",
                    file.string()})
        .out;
}

} // namespace

TEST(ScreenRecording, FiveSecondsWithTheToneAndTheCameraInset)
{
    if (!onXServer())
        GTEST_SKIP() << kNeedsXServer;
    platform::testApplication();
    capture_test::TempFolder soundFolder;
    capture_test::SoundServer sound(soundFolder.path());
    ASSERT_TRUE(sound.start({}, {{"wbtone", 440}}, "wbsink"));
    resetWhiteboardState();
    capture_test::TempFolder out;
    auto& gv = GlobalVar::sharedInstance();
    gv.setStringOfPath_Output(out.path());
    recordWithMicrophone(gv, "Rec");

    WhiteBoardWindow w;
    w.microphoneSource = [] { return std::string("wbtone"); };
    w.makePipCamera = [] { return std::make_unique<preview::SyntheticCaptureSource>(); };
    w.move(0, 0);
    w.resize(1280, 800);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_PIP")));
    ASSERT_TRUE(pumpUntil([&] { return !static_cast<QLabel*>(w.outlet("ImageView_PIP"))->pixmap().isNull(); }));
    const QRect pip = w.outlet("ImageView_PIP")->geometry().translated(w.canvas()->mapTo(&w, QPoint(0, 0)));

    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_ScreenRecord")));
    ASSERT_TRUE(w.isRecording()) << w.lastMessage();
    EXPECT_TRUE(w.outlet("Button_StopScreenRecord")->isVisible());
    EXPECT_FALSE(w.outlet("Button_VisualizerMode")->isEnabled());
    QElapsedTimer clock;
    clock.start();
    pumpUntil([&] { return clock.elapsed() >= kRecordMilliseconds; }, kRecordMilliseconds + 2000);
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_StopScreenRecord")));
    ASSERT_FALSE(w.isRecording());
    const fs::path file = w.lastRecording();
    ASSERT_TRUE(fs::exists(file)) << w.lastMessage();
    EXPECT_EQ(file.extension(), ".mp4");
    EXPECT_EQ(file.filename().string().substr(0, 3), "Rec");

    const QSize size = w.size() * w.devicePixelRatio();
    EXPECT_EQ(probe(file, "v:0", "stream=codec_name,width,height"),
              "h264," + std::to_string(size.width() & ~1) + "," + std::to_string(size.height() & ~1) + "\n");
    EXPECT_EQ(probe(file, "a:0", "stream=codec_name"), "aac\n");
    const double seconds =
        std::stod("0" + runTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                 file.string()})
                            .out);
    EXPECT_GT(seconds, 4.0);
    EXPECT_LT(seconds, 60.0); // a loaded machine stretches the wall clock between the clicks

    // The tone is heard: the mean volume is far above silence (-91 dB).
    const auto volume = runTool({"ffmpeg", "-hide_banner", "-i", file.string(), "-map", "0:a", "-af", "volumedetect",
                                 "-f", "null", "-"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(volume.out, m, std::regex("mean_volume: (-?[0-9.]+) dB"))) << volume.out;
    EXPECT_GT(std::stod(m[1]), -40.0) << volume.out;

    // A frame from the middle shows the camera's test pattern where the inset lies: colour bars,
    // not the page's grey.
    const fs::path frame = fs::path(out.path()) / "frame.png";
    ASSERT_EQ(runTool({"ffmpeg", "-hide_banner", "-y", "-ss", "2.5", "-i", file.string(), "-frames:v", "1", frame.string()})
                  .exitCode,
              0);
    QImage img(QString::fromStdString(frame.string()));
    ASSERT_FALSE(img.isNull());
    img.save("screenshots/whiteboard-recorded-frame.png");
    int colourful = 0;
    for (int i = 1; i < 8; ++i) {
        // A quarter down: above the pattern's moving square.
        const QColor c = img.pixelColor(pip.x() + pip.width() * (2 * i - 1) / 16, pip.y() + pip.height() / 4);
        if (c.hsvSaturation() > 100)
            ++colourful;
    }
    EXPECT_GE(colourful, 4) << "the camera inset at " << pip.x() << "," << pip.y();
    widget_checks::saveScreenshot(&w, "screenshots/whiteboard-recording-window.png");
}

// Sound of one stretch of the recording, as ffmpeg's volume detector hears it (dB).
double meanVolume(const fs::path& file, std::vector<std::string> seek)
{
    std::vector<std::string> args = {"ffmpeg", "-hide_banner"};
    args.insert(args.end(), seek.begin(), seek.end());
    for (const std::string& a : {std::string("-i"), file.string(), std::string("-map"), std::string("0:a"),
                                 std::string("-af"), std::string("volumedetect"), std::string("-f"), std::string("null"),
                                 std::string("-")})
        args.push_back(a);
    const auto r = runTool(args);
    std::smatch m;
    if (!std::regex_search(r.out, m, std::regex("mean_volume: (-?[0-9.]+) dB")))
        return 1000; // no sound stream at all: fails every comparison below
    return std::stod(m[1]);
}

// Another microphone chosen in the Record settings while the screen is recorded: the recording
// goes on and its sound comes from the new microphone from then on.
TEST(ScreenRecording, AMicrophoneChosenDuringTheRecordingIsHeardFromThen)
{
    if (!onXServer())
        GTEST_SKIP() << kNeedsXServer;
    platform::testApplication();
    capture_test::TempFolder soundFolder;
    capture_test::SoundServer sound(soundFolder.path());
    ASSERT_TRUE(sound.start({}, {{"wbtone", 440}}, "wbsink"));
    resetWhiteboardState();
    capture_test::TempFolder out;
    auto& gv = GlobalVar::sharedInstance();
    gv.setStringOfPath_Output(out.path());
    recordWithMicrophone(gv, "Mic");

    // A source of silence that keeps sending (an idle sink's monitor sends nothing at all).
    ASSERT_EQ(runTool({"pactl", "load-module", "module-null-source", "source_name=wbquiet"}).exitCode, 0);
    WhiteBoardWindow w;
    std::mutex m;
    std::string chosen = "wbquiet"; // silence first
    w.microphoneSource = [&] {
        std::lock_guard lock(m);
        return chosen;
    };
    w.move(0, 0);
    w.resize(640, 480);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_ScreenRecord")));
    ASSERT_TRUE(w.isRecording()) << w.lastMessage();
    ASSERT_EQ(w.recordingMicrophone(), "wbquiet") << w.lastMessage();
    QElapsedTimer clock;
    clock.start();
    pumpUntil([&] { return clock.elapsed() >= 2000; }, 4000);

    {
        std::lock_guard lock(m);
        chosen = "wbtone";
    }
    platform::NotificationCenter::defaultCenter().post("event_Update_MicrophoneDevice");
    ASSERT_TRUE(pumpUntil([&] { return w.recordingMicrophone() == "wbtone"; }, 20000)) << w.lastMessage();
    EXPECT_TRUE(w.isRecording());
    clock.restart();
    pumpUntil([&] { return clock.elapsed() >= 2500; }, 4500);
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_StopScreenRecord")));
    const fs::path file = w.lastRecording();
    ASSERT_TRUE(fs::exists(file)) << w.lastMessage();
    EXPECT_EQ(probe(file, "a:0", "stream=codec_name"), "aac\n");
    // The first second is the silence's, the last second the tone's.
    const double before = meanVolume(file, {"-t", "1"});
    const double after = meanVolume(file, {"-sseof", "-1"});
    EXPECT_LT(before, -60.0);
    EXPECT_GT(after, -40.0);
    EXPECT_LT(after, 0.5);
}

TEST(ScreenRecording, AScreenThatCannotBeReadIsToldNotRecordedBlack)
{
    ScreenRecorder r;
    ScreenRecordingRequest req;
    req.display = ":987"; // no server there
    capture_test::TempFolder out;
    req.file = fs::path(out.path()) / "x.mp4";
    EXPECT_FALSE(r.start(req));
    EXPECT_NE(r.error().find("cannot be recorded"), std::string::npos) << r.error();
    EXPECT_FALSE(fs::exists(req.file));
}

// On a Wayland desktop the screen is asked of the desktop's screen-cast portal (a fake one on a
// bus of the test's own); whatever keeps the recording from starting is told in the window.
TEST(ScreenRecordingOnWayland, WhatTheDesktopAnswersIsToldInTheWindow)
{
    if (!onXServer())
        GTEST_SKIP() << kNeedsXServer;
    platform::testApplication();
    struct Case {
        const char* portal; // empty: no portal on the bus
        const char* words;
    };
    const Case cases[] = {{"refuse", "Sharing the screen was not allowed"},
                          {"ended", "Sharing the screen was cancelled"},
                          {"", "This desktop offers no screen sharing"},
                          {"no-streams", "gave an answer that cannot be used"}};
    const char* savedBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string keepBus = savedBus ? savedBus : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.portal);
        portal_test::PrivateBus bus;
        ASSERT_FALSE(bus.address().empty());
        if (*c.portal) {
            ASSERT_TRUE(bus.startPortal(c.portal));
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        setenv("WAYLAND_DISPLAY", "solvik-test-wayland", 1);
        resetWhiteboardState();
        capture_test::TempFolder out;
        auto& gv = GlobalVar::sharedInstance();
        gv.setStringOfPath_Output(out.path());
        gv.setStrSettings_Recording_EnableMicrophone_Current("0");
        WhiteBoardWindow w;
        w.move(0, 0);
        w.resize(1280, 800);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_ScreenRecord")));
        ASSERT_TRUE(pumpUntil([&] { return !w.isWaitingForDesktop(); }));
        const std::string recordMessage = w.lastMessage();
        // Desktop paint asks the same portal and tells the same answer.
        ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_WhiteboardPaint")));
        ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_BSideExpand_DesktopPaint")));
        ASSERT_TRUE(pumpUntil([&] { return !w.isWaitingForDesktop() && w.lastMessage() != recordMessage; }))
            << w.lastMessage();
        const std::string paintMessage = w.lastMessage();
        EXPECT_EQ(paintMessage.rfind("The desktop picture cannot be taken.", 0), 0u) << paintMessage;
        EXPECT_NE(paintMessage.find(c.words), std::string::npos) << paintMessage;
        EXPECT_NE(w.controller().currentPage()->nWhiteboardMode, DesktopPaint);
        unsetenv("WAYLAND_DISPLAY");
        savedBus ? (void)setenv("DBUS_SESSION_BUS_ADDRESS", keepBus.c_str(), 1) : (void)unsetenv("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_FALSE(w.isRecording());
        EXPECT_NE(recordMessage.find(c.words), std::string::npos) << recordMessage;
        EXPECT_EQ(recordMessage.rfind("The screen cannot be recorded.", 0), 0u) << w.lastMessage();
        EXPECT_FALSE(w.outlet("Button_StopScreenRecord")->isVisible());
        EXPECT_TRUE(w.outlet("Button_VisualizerMode")->isEnabled());
        EXPECT_TRUE(fs::is_empty(out.path())) << "nothing is written when nothing is recorded";
        if (std::string(c.portal) == "refuse")
            widget_checks::saveScreenshot(&w, "screenshots/whiteboard-wayland-desktop-paint-refused.png");
    }
}

// While the desktop asks the user (a fake portal that answers when the test says), the window
// goes on: its timers fire, another button works, it tells that it waits and takes no second
// question; the answer then goes on in the window. With no PipeWire daemon behind the fake's
// connection the shared screen cannot be read, which the window tells.
TEST(ScreenRecordingOnWayland, TheWindowGoesOnWhileTheDesktopAsks)
{
    if (!onXServer())
        GTEST_SKIP() << kNeedsXServer;
    platform::testApplication();
    struct Case {
        bool desktopPaint; // else the Rec button
        const char* told;
    };
    const Case cases[] = {{false, "The screen cannot be recorded. The shared screen cannot be read."},
                          {true, "The desktop picture cannot be taken. The shared screen cannot be read."}};
    const char* savedBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string keepBus = savedBus ? savedBus : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktopPaint ? "desktop paint" : "record");
        portal_test::PrivateBus bus;
        ASSERT_FALSE(bus.address().empty());
        ASSERT_TRUE(bus.startPortal("late"));
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        setenv("WAYLAND_DISPLAY", "solvik-test-wayland", 1);
        resetWhiteboardState();
        capture_test::TempFolder out;
        auto& gv = GlobalVar::sharedInstance();
        gv.setStringOfPath_Output(out.path());
        gv.setStrSettings_Recording_EnableMicrophone_Current("0");
        WhiteBoardWindow w;
        w.move(0, 0);
        w.resize(1280, 800);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        if (c.desktopPaint) {
            ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_WhiteboardPaint")));
            ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_BSideExpand_DesktopPaint")));
        } else {
            ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_ScreenRecord")));
        }
        ASSERT_TRUE(pumpUntil([&] { return w.isWaitingForDesktop(); }));
        ASSERT_TRUE(bus.portal().expect("Start"));
        EXPECT_EQ(w.lastMessage(), "Waiting for the desktop: choose the screen to share in its dialog.");
        EXPECT_FALSE(w.outlet("Button_ScreenRecord")->isEnabled());
        EXPECT_FALSE(w.outlet("Button_BSideExpand_DesktopPaint")->isEnabled());
        // The event loop runs: a timer fires and a click on another button is handled.
        bool fired = false;
        QTimer::singleShot(0, &w, [&] { fired = true; });
        EXPECT_TRUE(pumpUntil([&] { return fired; }));
        if (!c.desktopPaint) {
            const size_t pages = gv.arrayWBPageObjs_ensure()->items().size();
            ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_AddPage")));
            ASSERT_TRUE(w.outlet("View_BSideExpand_BGColor")->isVisible());
            ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_BSideExpand_Green")));
            EXPECT_EQ(gv.arrayWBPageObjs_ensure()->items().size(), pages + 1);
            EXPECT_FALSE(w.outlet("Button_ScreenRecord")->isEnabled()) << "a new page does not free the Rec button";
            EXPECT_TRUE(w.isWaitingForDesktop());
            widget_checks::saveScreenshot(&w, "screenshots/whiteboard-wayland-waiting-for-desktop.png");
        }
        bus.portal().signal(SIGUSR1);
        ASSERT_TRUE(bus.portal().expect("Answered Start"));
        ASSERT_TRUE(pumpUntil([&] { return !w.isWaitingForDesktop(); }));
        unsetenv("WAYLAND_DISPLAY");
        savedBus ? (void)setenv("DBUS_SESSION_BUS_ADDRESS", keepBus.c_str(), 1) : (void)unsetenv("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_EQ(w.lastMessage().rfind(c.told, 0), 0u) << w.lastMessage();
        EXPECT_FALSE(w.isRecording());
        EXPECT_TRUE(w.outlet("Button_ScreenRecord")->isEnabled());
        EXPECT_TRUE(w.outlet("Button_BSideExpand_DesktopPaint")->isEnabled());
    }
}

// Closing the window, or quitting (the window destroyed), while the desktop asks withdraws the
// question at the portal and returns: the worker is not left waiting for the user.
TEST(ScreenRecordingOnWayland, ClosingTheWindowWithdrawsTheQuestion)
{
    if (!onXServer())
        GTEST_SKIP() << kNeedsXServer;
    platform::testApplication();
    const char* savedBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string keepBus = savedBus ? savedBus : "";
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        portal_test::PrivateBus bus;
        ASSERT_FALSE(bus.address().empty());
        ASSERT_TRUE(bus.startPortal("late"));
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
        setenv("WAYLAND_DISPLAY", "solvik-test-wayland", 1);
        resetWhiteboardState();
        capture_test::TempFolder out;
        auto& gv = GlobalVar::sharedInstance();
        gv.setStringOfPath_Output(out.path());
        gv.setStrSettings_Recording_EnableMicrophone_Current("0");
        auto w = std::make_unique<WhiteBoardWindow>();
        w->resize(1280, 800);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        ASSERT_TRUE(widget_checks::userClick(w->outlet("Button_ScreenRecord")));
        ASSERT_TRUE(bus.portal().expect("Start"));
        ASSERT_TRUE(w->isWaitingForDesktop());
        if (destroyed) {
            w.reset();
        } else {
            EXPECT_TRUE(w->close());
            EXPECT_FALSE(w->isWaitingForDesktop());
            EXPECT_FALSE(w->isRecording());
        }
        EXPECT_TRUE(bus.portal().expect("Close org.freedesktop.portal.Request"));
        // A late answer after the close starts nothing.
        bus.portal().signal(SIGUSR1);
        QCoreApplication::processEvents();
        if (w) {
            EXPECT_FALSE(w->isRecording());
        }
        w.reset();
        unsetenv("WAYLAND_DISPLAY");
        savedBus ? (void)setenv("DBUS_SESSION_BUS_ADDRESS", keepBus.c_str(), 1) : (void)unsetenv("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_TRUE(fs::is_empty(out.path()));
    }
}

TEST(DesktopPaint, TheDesktopPictureLiesUnderThePage)
{
    if (!onXServer())
        GTEST_SKIP() << kNeedsXServer;
    platform::testApplication();
    resetWhiteboardState();
    GlobalVar::sharedInstance().setNsImage_FullScreenCapture(QImage());
    WhiteBoardWindow w;
    w.move(0, 0);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_WhiteboardPaint")));
    ASSERT_TRUE(w.outlet("View_BSideExpand_WhiteboardPaint")->isVisible());
    widget_checks::saveScreenshot(&w, "screenshots/whiteboard-paint-panel.png");
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_BSideExpand_DesktopPaint")));
    ASSERT_TRUE(pumpUntil([&] { return w.controller().currentPage()->nWhiteboardMode == DesktopPaint; })) << w.lastMessage();
    EXPECT_FALSE(GlobalVar::sharedInstance().nsImage_FullScreenCapture().isNull());
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_WhiteboardPaint")));
    ASSERT_TRUE(widget_checks::userClick(w.outlet("Button_BSideExpand_WhiteboardPaint")));
    EXPECT_EQ(w.controller().currentPage()->nWhiteboardMode, WhiteboardPaint);
}
