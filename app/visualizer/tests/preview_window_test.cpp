// The Visualizer window with the simulated Wi-Fi camera (tools/camsim) on loopback: the
// program's own discovery finds the camera, the device wait starts the Wi-Fi preview, and the
// camera's live picture reaches "ImageView_RenderPreview_Visualizer".
#include "../../devices/tests/DeviceLinkTestSupport.h"
#include "../../platform/tests/CamsimProcess.h"
#include "../../preview/tests/FakeCaptureSource.h"
#include "core/GlobalVar.h"
#include "core/VisualizerHooks.h"
#include "core/WorkingFolders.h"
#include "core/tests/core_test_support.h"
#include "devices/CaptureBackend.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceRecords.h"
#include "devices/DeviceWindows.h"
#include "devices/FindMyDevice2.h"
#include "preview/CaptureSource.h"
#include "visualizer/DeviceHooks.h"
#include "visualizer/PreviewHooks.h"
#include "visualizer/VisualizerPreview.h"
#include "visualizer/VisualizerWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include "platform/tests/TestApplication.h"
#include "platform/tests/WidgetChecks.h"
#include "settings/KlemAnswerButton.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <set>
#include <thread>

namespace {

QApplication& app() { return platform::testApplication(); }

bool pumpFor(int milliseconds, const std::function<bool()>& done)
{
    return platform::processEventsUntil(done, std::chrono::milliseconds(milliseconds));
}

// Distinct colours in a coarse sample of the picture: a blank or uniform picture has one.
size_t distinctColours(const QImage& image)
{
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); y += std::max(1, image.height() / 40))
        for (int x = 0; x < image.width(); x += std::max(1, image.width() / 40))
            seen.insert(image.pixel(x, y) & 0xF0F0F0);
    return seen.size();
}

// A supported USB camera that only the test's capture source serves.
std::shared_ptr<MyVideo2> fakeUsbCamera()
{
    auto camera = std::make_shared<MyVideo2>();
    camera->nDeviceType = 0;
    camera->strEU_Class = "Invalid";
    camera->strUniqueID = "fake-usb-camera";
    camera->device = std::make_shared<devices::CaptureDevice>(devices::CaptureDevice{"/dev/fake-camera", "", "", 0, 0, 0});
    return camera;
}

// The camera as the device search reports an attached USB camera.
void addDetected(DiscoveryResults& r, const std::shared_ptr<MyVideo2>& camera)
{
    DetectedVideoDevice d;
    d.record = camera;
    d.nDeviceType = 0;
    d.strUniqueID = camera->strUniqueID;
    r.arrayDetectVideoDevices.push_back(d);
    r.hasSupportBuiltInDevice = true;
}

// Restores the window's hooks on every way out of a test.
struct HooksGuard {
    VisualizerHooks saved = VisualizerHooks::shared();
    ~HooksGuard() { VisualizerHooks::shared() = saved; }
};

} // namespace

TEST(PreviewWindow, SimulatedWiFiCameraReachesThePreviewView)
{
    app();
    TempHome home;
    generateWorkingPaths();
    setupSettingsDocument(SOLVIK_SETTINGS_PLIST);
    auto& gv = GlobalVar::sharedInstance();
    // Station mode, and a last resolution the camera offers and streams.
    ASSERT_TRUE(gv.updatePlistSettings({"App", "StartConnectionType", "Current"}, platform::PValue("2")));
    ASSERT_TRUE(gv.updatePlistSettings({"App", "Visualizer", "Resolution"}, platform::PValue("1024 x 768")));

    CamsimProcess camsim({"--size=1024x768", "--fps=10", "--no-audio", "--name", "Preview Cam"});
    ASSERT_TRUE(camsim.ok()) << camsim.ready();
    DeviceLinkConfigGuard guard;
    devices::setDeviceLinkConfig(loopbackConfig(camsim));

    installDeviceHooks(VisualizerHooks::shared());
    installPreviewHooks(VisualizerHooks::shared());
    {
        VisualizerWindow window;
        window.resize(1000, 700);
        window.show();
        window.controller().viewDidLoad();
        auto* view = qobject_cast<QLabel*>(window.outlet("ImageView_RenderPreview_Visualizer"));
        ASSERT_NE(view, nullptr);

        // Discovery, the camera's preparation over HTTP and the stream's first key frame.
        const bool shown = pumpFor(60000, [&] {
            const QPixmap pix = view->pixmap();
            return !pix.isNull() && distinctColours(pix.toImage()) >= 4;
        });
        ASSERT_TRUE(shown) << "no live picture in the preview view";
        EXPECT_EQ(gv.nConnectionType(), 2);
        EXPECT_TRUE(window.controller().isParseHandlerRunning);
        auto* preview = visualizerPreview(window.controller(), false);
        ASSERT_NE(preview, nullptr);
        auto live = preview->pipeline().live();
        ASSERT_NE(live, nullptr);
        EXPECT_EQ(live->width(), 1024);
        EXPECT_EQ(live->height(), 768);
        // The picture is fitted into the preview area.
        const QPixmap pix = view->pixmap();
        EXPECT_LE(pix.width(), window.outlet("ClipView_RenderPreview_Visualizer")->width());
        EXPECT_LE(pix.height(), window.outlet("ClipView_RenderPreview_Visualizer")->height());
        // The picture is live: it keeps changing.
        const QImage first = pix.toImage();
        EXPECT_TRUE(pumpFor(20000, [&] { return view->pixmap().toImage() != first; }));
        // The waiting indicator went away with the first pictures.
        EXPECT_TRUE(window.isHidden("ProgressIndicator_Waiting"));
        window.close();
    }
    joinDeviceSearch();
    resetShellState();
}

TEST(PreviewWindow, ARemovedUsbCameraIsToldAndTheReattachedOneResumes)
{
    app();
    TempHome home;
    generateWorkingPaths();
    setupSettingsDocument(SOLVIK_SETTINGS_PLIST);
    auto& gv = GlobalVar::sharedInstance();
    ASSERT_TRUE(gv.updatePlistSettings({"App", "StartConnectionType", "Current"}, platform::PValue("0")));

    // One supported USB camera while it is attached; the finder searches until it is.
    std::mutex busMutex;
    std::condition_variable busChanged;
    bool attached = true;
    auto setAttached = [&](bool on) {
        std::lock_guard l(busMutex);
        attached = on;
        busChanged.notify_all();
    };
    auto camera = fakeUsbCamera();
    // Joined and restored on every way out of the test.
    struct Finder {
        std::thread thread;
        ~Finder()
        {
            if (thread.joinable())
                thread.join();
        }
    } finder;
    HooksGuard hooksGuard;
    auto& hooks = VisualizerHooks::shared();
    hooks = VisualizerHooks{};
    hooks.devices.discoveryResults = [&] {
        DiscoveryResults r;
        std::lock_guard l(busMutex);
        if (attached)
            addDetected(r, camera);
        return r;
    };
    hooks.devices.canOpenUVC = [](const std::string&) { return false; };
    hooks.devices.func_EnterFindDevicesUI = [&](MainViewController&) {
        if (finder.thread.joinable())
            finder.thread.join();
        finder.thread = std::thread([&] {
            // The search ends when a camera is attached (bounded), as the finder sheet's does.
            std::unique_lock l(busMutex);
            if (busChanged.wait_for(l, std::chrono::seconds(30), [&] { return attached; }))
                GlobalVar::sharedInstance().setIsFindDevicesFinish(true);
        });
    };
    installPreviewHooks(hooks);
    {
        VisualizerWindow window;
        window.resize(1000, 700);
        auto* preview = visualizerPreview(window.controller());
        ASSERT_NE(preview, nullptr);
        std::atomic<int> made{0};
        preview->makeCaptureSource = [&](const std::string& node) -> std::unique_ptr<preview::CaptureSource> {
            EXPECT_EQ(node, "/dev/fake-camera");
            // The first camera goes away after some frames, taking its discovery entry along.
            if (made++ == 0)
                return std::make_unique<preview::test::FakeCaptureSource>(30, [&] { setAttached(false); }, std::chrono::milliseconds(20));
            return std::make_unique<preview::test::FakeCaptureSource>(-1, nullptr, std::chrono::milliseconds(20));
        };
        window.show();
        window.controller().viewDidLoad();
        auto* view = qobject_cast<QLabel*>(window.outlet("ImageView_RenderPreview_Visualizer"));
        ASSERT_TRUE(pumpFor(30000, [&] { return !view->pixmap().isNull(); })) << "no first picture";
        ASSERT_TRUE(pumpFor(30000, [&] { return view->text().contains("disconnected"); })) << "no message";
        EXPECT_TRUE(view->pixmap().isNull());
        EXPECT_TRUE(gv.isAVCaptureSessionErrorKey());
        setAttached(true);
        ASSERT_TRUE(pumpFor(30000, [&] { return !view->pixmap().isNull(); })) << "no picture after reattaching";
        EXPECT_EQ(made.load(), 2);
        EXPECT_FALSE(gv.isAVCaptureSessionErrorKey());
        window.close();
    }
    resetShellState();
}

TEST(PreviewWindow, OneToOneScrollsALargePictureAndThePipButtonShowsThePipCameraInsideTheArea)
{
    app();
    TempHome home;
    generateWorkingPaths();
    setupSettingsDocument(SOLVIK_SETTINGS_PLIST);
    auto& gv = GlobalVar::sharedInstance();
    ASSERT_TRUE(gv.updatePlistSettings({"App", "StartConnectionType", "Current"}, platform::PValue("0")));

    auto camera = fakeUsbCamera();
    HooksGuard hooksGuard;
    auto& hooks = VisualizerHooks::shared();
    hooks = VisualizerHooks{};
    hooks.devices.discoveryResults = [&] {
        DiscoveryResults r;
        addDetected(r, camera);
        return r;
    };
    hooks.devices.canOpenUVC = [](const std::string&) { return false; };
    hooks.devices.func_EnterFindDevicesUI = [](MainViewController&) { GlobalVar::sharedInstance().setIsFindDevicesFinish(true); };
    installPreviewHooks(hooks);
    {
        VisualizerWindow window;
        window.resize(1000, 700);
        auto* preview = visualizerPreview(window.controller());
        ASSERT_NE(preview, nullptr);
        preview->makeCaptureSource = [](const std::string&) -> std::unique_ptr<preview::CaptureSource> {
            auto source = std::make_unique<preview::test::FakeCaptureSource>(-1, nullptr, std::chrono::milliseconds(20));
            source->setFrameSize(1280, 960);
            return source;
        };
        window.show();
        window.controller().viewDidLoad();
        const auto shown = std::chrono::steady_clock::now();
        auto* view = qobject_cast<QLabel*>(window.outlet("ImageView_RenderPreview_Visualizer"));
        auto* area = qobject_cast<QScrollArea*>(window.outlet("ScrollView_RenderPreview_Visualizer"));
        ASSERT_TRUE(view && area);
        ASSERT_TRUE(pumpFor(30000, [&] { return !view->pixmap().isNull(); })) << "no first picture";
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0); // Fit: nothing to scroll

        // One-to-one: the picture keeps its size, can be scrolled and opens at its centre.
        gv.setNPreviewStatus_Visualizer(1);
        QScrollBar* h = area->horizontalScrollBar();
        QScrollBar* v = area->verticalScrollBar();
        ASSERT_TRUE(pumpFor(20000, [&] { return view->pixmap().width() == 1280 && h->maximum() > 0 && v->maximum() > 0; }));
        ASSERT_TRUE(pumpFor(5000, [&] { return preview->pipeline().firstRenderPending() == false; }));
        pumpFor(300, [] { return false; });
        EXPECT_EQ(view->width(), 1280);
        EXPECT_EQ(view->height(), 960);
        EXPECT_NEAR(h->value(), h->maximum() / 2, 2);
        EXPECT_NEAR(v->value(), v->maximum() / 2, 2);
        // The user's scrolling stays once the first frames have passed. After the window's first
        // layout the controller asks for the first-render layout once a second for three
        // seconds, each time centring again: scroll after those.
        pumpFor(4000, [&] { return std::chrono::steady_clock::now() - shown > std::chrono::milliseconds(3500); });
        ASSERT_TRUE(pumpFor(5000, [&] { return preview->pipeline().firstRenderPending() == false; }));
        pumpFor(300, [] { return false; });
        h->setValue(0);
        pumpFor(300, [] { return false; });
        EXPECT_EQ(h->value(), 0);

        // Back to Fit: the picture fits again and nothing scrolls.
        gv.setNPreviewStatus_Visualizer(0);
        ASSERT_TRUE(pumpFor(20000, [&] { return view->pixmap().width() < 1280 && h->maximum() == 0 && v->maximum() == 0; }));

        // The PIP button: the PIP view shows the (main) camera, moved back inside the area.
        auto* pipButton = qobject_cast<KlemAnswerButton*>(window.outlet("Button_PIP"));
        auto* pipView = qobject_cast<QLabel*>(window.outlet("ImageView_VisualizerPIP"));
        ASSERT_TRUE(pipButton && pipView);
        ASSERT_TRUE(pumpFor(10000, [&] { return pipButton->isEnabled(); }));
        window.setFrameOrigin("ImageView_VisualizerPIP", {5000, -300});
        ASSERT_TRUE(widget_checks::userClick(pipButton)) << "the PIP button is covered";
        EXPECT_EQ(pipButton->buttonState(), uint64_t(AnswerButtonStateSelected));
        ASSERT_TRUE(pumpFor(10000, [&] { return window.controller().isVisualizerPIP_ON.load() && !pipView->pixmap().isNull(); }));
        EXPECT_TRUE(pipView->isVisible());
        const QRect shownArea = area->geometry();
        ASSERT_TRUE(pumpFor(5000, [&] { return shownArea.contains(pipView->geometry()); })) << "PIP view left outside the area";
        EXPECT_EQ(pipView->geometry().right(), shownArea.right()); // pushed back to the right edge
        EXPECT_EQ(pipView->geometry().bottom(), shownArea.bottom()); // and up from below the area
        const QRect deviceButton = window.outlet("Button_ChangeDevicePIP")->geometry();
        EXPECT_EQ(deviceButton.left(), pipView->geometry().left() + 20);
        EXPECT_EQ(deviceButton.top(), pipView->geometry().top() + 20);

        ASSERT_TRUE(widget_checks::userClick(pipButton)) << "the PIP button is covered";
        EXPECT_EQ(pipButton->buttonState(), uint64_t(AnswerButtonStateNormal));
        ASSERT_TRUE(pumpFor(10000, [&] { return !window.controller().isVisualizerPIP_ON.load(); }));
        EXPECT_FALSE(pipView->isVisible());
        window.close();
    }
    resetShellState();
}

TEST(PreviewWindow, TheUsbDeviceWaitOpensTheFinderSheetOverTheWindow)
{
    app();
    // No camera on the bus: the sheet keeps searching until the user closes it.
    struct NoCameras : devices::CaptureBackend {
        std::vector<devices::CaptureDeviceInfo> externalCameras() override { return {}; }
        std::vector<devices::CaptureDeviceInfo> builtInCameras() override { return {}; }
        std::vector<devices::CaptureDeviceInfo> audioInputs() override { return {}; }
        std::vector<devices::NativeFormat> formats(const devices::CaptureDevice&) override { return {}; }
    };
    auto& gv = GlobalVar::sharedInstance();
    auto savedFinder = gv.myDevices2();
    gv.setMyDevices2(std::make_shared<FindMyDevice2>(std::make_shared<NoCameras>()));
    gv.setNConnectionType(0);
    VisualizerHooks hooks;
    installDeviceHooks(hooks);
    {
        VisualizerWindow window;
        window.show();
        auto sheets = [&] { return window.findChildren<devices::FindDevicesWindow*>(Qt::FindDirectChildrenOnly); };
        hooks.devices.func_EnterFindDevicesUI(window.controller());
        ASSERT_EQ(sheets().size(), 1);
        devices::FindDevicesWindow* sheet = sheets().front();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_FALSE(gv.isFindDevicesFinish());
        // A second request while it is open raises the same sheet.
        hooks.devices.func_EnterFindDevicesUI(window.controller());
        EXPECT_EQ(sheets().size(), 1);
        // Closing it ends the device wait without a camera.
        QPointer<devices::FindDevicesWindow> watched(sheet);
        sheet->controller().Button_USB_Close_click();
        ASSERT_TRUE(pumpFor(10000, [&] { return watched.isNull(); })) << "the sheet stayed open";
        EXPECT_TRUE(gv.isFindDevicesFinish());
        EXPECT_EQ(gv.indexOfSelectedVideo_Visualizer(), -1);
    }
    gv.setMyDevices2(savedFinder);
    resetShellState();
}
