// The capture side of the real Visualizer window, offscreen: the bottom panel's buttons clicked
// as a user would, with a real preview pipeline fed synthetic frames.
#include "core/GlobalVar.h"
#include "platform/tests/TestApplication.h"
#include "platform/tests/WidgetChecks.h"
#include "preview/PreviewPipeline.h"
#include "settings/KlemAnswerButton.h"
#include "tool_run.h"
#include "visualizer/VisualizerCapture.h"
#include "visualizer/VisualizerWindow.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace visualizer;

namespace {

QApplication& app() { return platform::testApplication(); }

bool pumpUntil(const std::function<bool()>& done, int seconds = 20)
{
    return platform::processEventsUntil(done, std::chrono::seconds(seconds));
}

// Folders and settings of one test, under a fresh temporary folder.
struct Home {
    fs::path root, output, temp, stopMotion;
    Home()
    {
        app();
        root = fs::temp_directory_path() / ("vcap_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
        output = root / "Output";
        temp = root / "Temp";
        stopMotion = root / "StopMotion";
        for (const auto& p : {output, temp, stopMotion})
            fs::create_directories(p);
        GlobalVar& gv = GlobalVar::sharedInstance();
        gv.setStringOfPath_Output(output.string());
        gv.setStringOfPath_SharedPublicTemp(temp.string());
        gv.setStringOfPath_SharedPublicStopMotion(stopMotion.string());
        gv.setStrSettings_Snapshot_OutputFormat_Current("0");
        gv.setStrSettings_Snapshot_Quality_Current("2");
        gv.setStrSettings_Snapshot_Annotations_Current("0");
        gv.setStrSettings_Snapshot_FileNameSettings_Prefix_Current("Snap");
        gv.setStrSettings_Snapshot_FileNameSettings_NamedBy_Current("0");
        gv.setStrSettings_Recording_OutputFormat_Current("1");
        gv.setStrSettings_Recording_VideoQuality_Current("1");
        gv.setStrSettings_Recording_EnableMicrophone_Current("0");
        gv.setStrSettings_Recording_FileNameSettings_Prefix_Current("Rec");
        gv.setStrSettings_Recording_FileNameSettings_NamedBy_Current("0");
        gv.setStrApp_USB_Main_CapNew("0");
        gv.setNConnectionType(0);
        gv.setIndexOfSelectedRotate_Visualizer(0);
        gv.setFZoomValue_Visualizer(1.f);
        gv.setMySelectedVideoFormat_Visualizer(nullptr);
    }
    ~Home()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    static int& counter()
    {
        static int n = 0;
        return n;
    }
};

preview::FramePtr solidFrame(int w, int h, uint8_t b, uint8_t g, uint8_t r, int64_t ptsUs)
{
    auto f = std::make_shared<preview::Frame>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = f->row(y) + 4 * x;
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
    f->timing.ptsUs = ptsUs;
    return f;
}

struct Preview {
    preview::PreviewSettings settings;
    preview::PreviewPipeline pipeline;
    Preview(int w, int h)
        : pipeline([this] { return settings; }, preview::PreviewHooks{}, false)
    {
        settings.mainFormatWidth = w;
        settings.mainFormatHeight = h;
        settings.areaWidth = w;
        settings.areaHeight = h;
    }
    void deliver(const preview::FramePtr& f)
    {
        pipeline.deliverFrame(f);
        ASSERT_TRUE(pipeline.drain(std::chrono::seconds(10)));
    }
};

// Clicks the button where the user clicks it, once the panels have ended their slides: the click
// lands on whatever is drawn there, so a button under a label or a plate is not reached.
void click(VisualizerWindow& w, const char* name)
{
    // A function of the chooser: the user opens the chooser first.
    if (std::string(name).rfind("Button_FuncExpand_", 0) == 0 && w.outlet("View_BSide_Expand")->isHidden())
        click(w, "Button_BSideExpand");
    auto* b = qobject_cast<QAbstractButton*>(w.outlet(name));
    ASSERT_NE(b, nullptr) << name;
    b->setEnabled(true);
    for (int i = 0; i < 5; ++i) // the window's queued layout steps
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(pumpUntil([&] {
        for (const char* panel : {"View_BSide_Expand", "View_RSide", "View_LSide", "View_StopMotionThumb"})
            if (w.capture().panelSlide().sliding(w.outlet(panel)))
                return false;
        return true;
    }));
    QWidget* under = widget_checks::widgetUnderCentre(b);
    ASSERT_TRUE(widget_checks::userClick(b)) << name << " is covered by " << (under ? under->objectName().toStdString() : "nothing");
    QApplication::processEvents();
}

// The workers hand their window work to this (main) thread: wait with the event loop running.
bool snapshotDone(VisualizerCapture& capture)
{
    return pumpUntil([&] { return capture.waitForSnapshot(std::chrono::milliseconds(0)); }, 30);
}
bool stopMotionIdle(VisualizerCapture& capture)
{
    return pumpUntil([&] { return capture.waitForStopMotion(std::chrono::milliseconds(0)); }, 60);
}

std::vector<std::string> filesIn(const fs::path& folder)
{
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(folder))
        v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(VisualizerCapture, SnapshotButtonWritesThePreviewPictureAndListsIt)
{
    Home home;
    VisualizerWindow window;
    window.resize(1200, 800);
    window.show();
    Preview preview(320, 240);
    preview.deliver(solidFrame(320, 240, 20, 140, 230, 0));
    VisualizerCapture& capture = window.capture();
    std::vector<std::string> told;
    capture.tellUser = [&](const std::string& m) { told.push_back(m); };
    capture.attachPreview(&preview.pipeline);

    click(window, "Button_Snapshot");
    ASSERT_TRUE(snapshotDone(capture));
    ASSERT_TRUE(pumpUntil([&] { return capture.outputPanel().table()->count() == 1; }));
    EXPECT_TRUE(told.empty()) << told.front();

    ASSERT_EQ(filesIn(home.output), std::vector<std::string>{"Snap0000.jpg"});
    cv::Mat picture = cv::imread((home.output / "Snap0000.jpg").string());
    ASSERT_EQ(picture.cols, 320);
    ASSERT_EQ(picture.rows, 240);
    const cv::Vec3b centre = picture.at<cv::Vec3b>(120, 160);
    EXPECT_NEAR(centre[0], 20, 6);
    EXPECT_NEAR(centre[1], 140, 6);
    EXPECT_NEAR(centre[2], 230, 6);
    // The newest file is listed and selected; the snapshot gave the buttons back.
    QListWidget* table = capture.outputPanel().table();
    EXPECT_EQ(table->item(0)->text().toStdString(), "Snap0000.jpg");
    EXPECT_TRUE(table->item(0)->isSelected());
    EXPECT_TRUE(window.outlet("Button_Snapshot")->isEnabled());
    EXPECT_TRUE(fs::is_empty(home.temp)); // the stills are cleaned away

    // A second snapshot in the same second gets the next number, never the same name.
    click(window, "Button_Snapshot");
    ASSERT_TRUE(snapshotDone(capture));
    ASSERT_TRUE(pumpUntil([&] { return capture.outputPanel().table()->count() == 2; }));
    EXPECT_EQ(filesIn(home.output), (std::vector<std::string>{"Snap0000.jpg", "Snap0001.jpg"}));
    capture.attachPreview(nullptr);
}

TEST(VisualizerCapture, SnapshotWithoutAPictureTellsTheUserAndWritesNothing)
{
    Home home;
    VisualizerWindow window;
    window.show();
    VisualizerCapture& capture = window.capture();
    std::vector<std::string> told;
    capture.tellUser = [&](const std::string& m) { told.push_back(m); };
    click(window, "Button_Snapshot");
    ASSERT_TRUE(snapshotDone(capture));
    ASSERT_TRUE(pumpUntil([&] { return !told.empty(); }));
    EXPECT_NE(told.front().find("snapshot could not be taken"), std::string::npos) << told.front();
    EXPECT_TRUE(fs::is_empty(home.output));
    EXPECT_TRUE(window.outlet("Button_Snapshot")->isEnabled());
}

// A format setting the program does not know (changed while it runs) writes nothing, and the
// window says why in its message box.
TEST(VisualizerCapture, SnapshotOfAnUnknownFormatIsToldInTheWindow)
{
    Home home;
    GlobalVar::sharedInstance().setStrSettings_Snapshot_OutputFormat_Current("7");
    VisualizerWindow window;
    window.resize(1200, 800);
    window.show();
    Preview preview(320, 240);
    preview.deliver(solidFrame(320, 240, 20, 140, 230, 0));
    VisualizerCapture& capture = window.capture();
    capture.attachPreview(&preview.pipeline);
    click(window, "Button_Snapshot");
    ASSERT_TRUE(snapshotDone(capture));
    QMessageBox* box = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (box = window.findChild<QMessageBox*>()) && box->isVisible(); }));
    EXPECT_NE(box->text().toStdString().find("The snapshot was not saved"), std::string::npos)
        << box->text().toStdString();
    EXPECT_TRUE(fs::is_empty(home.output));
    if (const char* folder = std::getenv("SOLVIK_SCREENSHOT_DIR")) {
        window.grab().save(QString::fromStdString(std::string(folder) + "/snapshot-unknown-format-window.png"));
        box->grab().save(QString::fromStdString(std::string(folder) + "/snapshot-unknown-format-box.png"));
    }
    box->accept();
    capture.attachPreview(nullptr);
}

TEST(VisualizerCapture, FunctionButtonsSwitchTheBottomPanel)
{
    Home home;
    VisualizerWindow window;
    window.resize(1200, 800);
    window.show();
    VisualizerCapture& capture = window.capture();
    auto shown = [&](const char* name) { return !window.outlet(name)->isHidden(); };
    ASSERT_TRUE(shown("Button_Snapshot"));
    EXPECT_FALSE(shown("Button_Record"));

    click(window, "Button_BSideExpand");
    EXPECT_TRUE(shown("View_BSide_Expand"));
    click(window, "Button_FuncExpand_Record");
    EXPECT_EQ(capture.modes().current(), kRecord);
    EXPECT_EQ(GlobalVar::sharedInstance().nFuncExpandSelected(), kRecord);
    EXPECT_TRUE(shown("Button_Record"));
    EXPECT_FALSE(shown("Button_Snapshot"));
    EXPECT_FALSE(shown("Button_StopRecord"));
    EXPECT_TRUE(shown("View_RecordingDuration"));
    EXPECT_FALSE(shown("View_LSide"));
    EXPECT_TRUE(shown("Button_LSide_ArrowRight"));
    EXPECT_FALSE(shown("View_BSide_Expand"));
    EXPECT_FALSE(window.outlet("Button_Pen")->isEnabled()); // the tools wait while Record is chosen
    EXPECT_EQ(static_cast<KlemAnswerButton*>(window.outlet("Button_FuncExpand_Record"))->buttonState(), 3u);
    EXPECT_EQ(static_cast<KlemAnswerButton*>(window.outlet("Button_FuncExpand_Snapshot"))->buttonState(), 0u);

    click(window, "Button_FuncExpand_StopMotion");
    EXPECT_EQ(capture.modes().current(), kStopMotion);
    EXPECT_TRUE(shown("Button_StopMotion_Capture"));
    EXPECT_TRUE(shown("Button_StopMotion_Export"));
    EXPECT_TRUE(shown("View_StopMotionThumb"));
    EXPECT_TRUE(shown("Button_StopMotion_Exit"));
    EXPECT_FALSE(shown("View_RSide"));
    EXPECT_FALSE(shown("View_RecordingDuration"));
    EXPECT_EQ(static_cast<QLabel*>(window.outlet("Label_StopMotion_Counting"))->text().toStdString(), "0 / 0");

    click(window, "Button_StopMotion_Exit");
    EXPECT_EQ(capture.modes().current(), kSnapshot);
    EXPECT_TRUE(shown("Button_Snapshot"));
    EXPECT_FALSE(shown("View_StopMotionThumb"));
    EXPECT_FALSE(shown("Button_StopMotion_Exit"));
    EXPECT_TRUE(shown("View_LSide"));
}

TEST(VisualizerCapture, RecordButtonRecordsThePreviewWithoutASoundServer)
{
    Home home;
    // No sound server anywhere: the microphone is refused at once and the movie has pictures only.
    const fs::path noServer = home.root / "no-pulse-server";
    ::setenv("PULSE_SERVER", ("unix:" + noServer.string()).c_str(), 1);
    GlobalVar::sharedInstance().setStrSettings_Recording_EnableMicrophone_Current("1");
    VisualizerWindow window;
    window.resize(1200, 800);
    window.show();
    Preview preview(640, 480);
    VisualizerCapture& capture = window.capture();
    std::vector<std::string> told;
    capture.tellUser = [&](const std::string& m) { told.push_back(m); };
    auto link = capture.previewLink(); // as the window's preview reaches the capture
    link->attachPreview(&preview.pipeline);
    int sourceAsked = 0;
    link->setMicrophoneSource([&] {
        ++sourceAsked;
        return std::string("alsa_input.desk.mono");
    });
    preview.deliver(solidFrame(640, 480, 200, 100, 50, 1'000'000));

    click(window, "Button_FuncExpand_Record");
    click(window, "Button_Record");
    ASSERT_EQ(capture.recorder().writeState(), 2);
    EXPECT_EQ(sourceAsked, 1); // the recording asks for the preview's chosen microphone
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("sound server"), std::string::npos) << told[0];
    EXPECT_TRUE(!window.outlet("Button_StopRecord")->isHidden());
    EXPECT_TRUE(window.outlet("Button_Record")->isHidden());

    const int frames = 30;
    for (int i = 0; i < frames; ++i) {
        const int64_t pts = 1'000'000 + int64_t(i) * 33'333;
        preview.deliver(solidFrame(640, 480, uint8_t(200 - i), 100, 50, pts));
        preview::FrameTiming t;
        t.ptsUs = pts;
        link->frameDelivered(t, preview::FeedKind::USB);
        ASSERT_TRUE(capture.recorder().waitUntilWritten(std::chrono::seconds(20)));
    }
    click(window, "Button_StopRecord");
    ASSERT_TRUE(capture.recorder().waitUntilFinished(std::chrono::seconds(30)));
    ASSERT_TRUE(pumpUntil([&] { return capture.outputPanel().table()->count() == 1; }));
    EXPECT_EQ(told.size(), 1u);
    EXPECT_TRUE(window.outlet("Button_StopRecord")->isHidden());
    EXPECT_FALSE(window.outlet("Button_Record")->isHidden());

    const fs::path movie = home.output / "Rec0000.mp4";
    ASSERT_TRUE(fs::exists(movie)) << filesIn(home.output).size();
    const std::string streams = capture_test::runTool({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                         "stream=codec_type,codec_name,width,height,nb_read_frames", "-of", "csv=p=0",
                                         movie.string()})
                                    .out;
    EXPECT_NE(streams.find("h264,video,640,480,30"), std::string::npos) << streams;
    EXPECT_EQ(streams.find("audio"), std::string::npos) << streams;
    link->attachPreview(nullptr);
    ::unsetenv("PULSE_SERVER");
}

TEST(VisualizerCapture, StopMotionCapturesFramesAndExportsThem)
{
    Home home;
    GlobalVar& gv = GlobalVar::sharedInstance();
    gv.setStrSettings_StopMotion_OutputFormat_Current("1");
    gv.setStrSettings_StopMotion_VideoQuality_Current("1");
    gv.setStrSettings_StopMotion_FileNameSettings_Prefix_Current("Film");
    gv.setStrSettings_StopMotion_FileNameSettings_NamedBy_Current("0");
    VisualizerWindow window;
    window.resize(1200, 800);
    window.show();
    Preview preview(640, 480);
    VisualizerCapture& capture = window.capture();
    std::vector<std::string> told, asked;
    capture.tellUser = [&](const std::string& m) { told.push_back(m); };
    capture.ask = [&](const std::string& m, const std::string&, const std::string&, const std::string&) {
        asked.push_back(m);
        return false; // keep the frames after the export
    };
    capture.attachPreview(&preview.pipeline);
    click(window, "Button_FuncExpand_StopMotion");

    for (int i = 0; i < 3; ++i) {
        preview.deliver(solidFrame(640, 480, uint8_t(40 * i), 90, 160, i * 33'333));
        click(window, "Button_StopMotion_Capture");
        ASSERT_TRUE(stopMotionIdle(capture));
        QApplication::processEvents();
    }
    EXPECT_TRUE(told.empty()) << told.front();
    EXPECT_TRUE(asked.empty()); // the last frame stays selected: no question
    EXPECT_EQ(filesIn(home.stopMotion), (std::vector<std::string>{"00000000.jpg", "00000001.jpg", "00000002.jpg"}));
    EXPECT_EQ(static_cast<QLabel*>(window.outlet("Label_StopMotion_Counting"))->text().toStdString(), "3 / 3");
    EXPECT_FALSE(static_cast<QLabel*>(window.outlet("ImageView_StopMotionTransparentLayer"))->pixmap().isNull());
    EXPECT_EQ(capture.stripView().count(), 3);

    click(window, "Button_StopMotion_Export");
    EXPECT_FALSE(window.outlet("View_StopMotion_ExportDialog")->isHidden());
    click(window, "Button_StopMotionExport_Export");
    ASSERT_TRUE(pumpUntil([&] { return !capture.stripView().isHidden() && asked.size() == 1; }, 60));
    ASSERT_TRUE(stopMotionIdle(capture));
    QApplication::processEvents();
    EXPECT_EQ(asked.front(), "Reminding!");
    EXPECT_TRUE(window.outlet("View_StopMotion_ExportProcessing")->isHidden());
    EXPECT_EQ(filesIn(home.stopMotion).size(), 3u); // kept
    const fs::path film = home.output / "Film0000.mp4";
    ASSERT_TRUE(fs::exists(film)) << (told.empty() ? "" : told.front());
    const std::string frames = capture_test::runTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                                      "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                                      film.string()})
                                   .out;
    EXPECT_EQ(frames.substr(0, frames.find_first_of("\n,")), "3") << frames;
    capture.attachPreview(nullptr);
}

TEST(VisualizerCapture, ThePreviewsLinkOutlivesTheCaptureSafely)
{
    Home home;
    Preview preview(640, 480);
    std::shared_ptr<CapturePreviewLink> link;
    {
        VisualizerWindow window;
        link = window.capture().previewLink();
        link->attachPreview(&preview.pipeline);
    }
    // The window is gone; the preview's threads may still call in.
    preview::FrameTiming t;
    t.ptsUs = 5;
    link->frameDelivered(t, preview::FeedKind::USB);
    link->cameraSound(std::make_shared<preview::AudioChunk>());
    link->setMicrophoneSource([] { return std::string("alsa_input.usb"); });
    EXPECT_EQ(link->microphoneSource(), "alsa_input.usb");
    link->setMicrophoneSource({});
    EXPECT_EQ(link->microphoneSource(), "");
    link->attachPreview(nullptr);
}
