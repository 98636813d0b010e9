// The Visualizer window with the simulated Wi-Fi camera (tools/camsim) on loopback: the
// program's own discovery finds the camera, the device wait starts the Wi-Fi preview, and the
// camera's live picture reaches "ImageView_RenderPreview_Visualizer".
#include "../../devices/tests/CamsimProcess.h"
#include "devices/DeviceConfig.h"
#include "preview/VisualizerPreview.h"
#include "shell/DeviceHooks.h"
#include "shell/GlobalVar.h"
#include "shell/PreviewHooks.h"
#include "shell/ViewController.h"
#include "shell/VisualizerWindow.h"
#include "shell_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <set>

namespace {

QApplication& app()
{
    static int argc = 1;
    static char arg0[] = "preview_window_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    platform::MainThread::adopt();
    return *a;
}

bool pumpFor(int milliseconds, const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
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

class DeviceConfigGuard {
public:
    DeviceConfigGuard() : saved_(devices::deviceLinkConfig()) {}
    ~DeviceConfigGuard() { devices::setDeviceLinkConfig(saved_); }

private:
    devices::DeviceLinkConfig saved_;
};

} // namespace

TEST(PreviewWindow, SimulatedWiFiCameraReachesThePreviewView)
{
    app();
    TempHome home;
    ViewController startup(SOLVIK_SETTINGS_PLIST);
    startup.generatePath_to_GlobalVar();
    startup.setupSettingsPlist();
    auto& gv = GlobalVar::sharedInstance();
    // Station mode, and a last resolution the camera offers and streams.
    ASSERT_TRUE(gv.updatePlistSettings({"App", "StartConnectionType", "Current"}, platform::PValue("2")));
    ASSERT_TRUE(gv.updatePlistSettings({"App", "Visualizer", "Resolution"}, platform::PValue("1024 x 768")));

    CamsimProcess camsim({"--size=1024x768", "--fps=10", "--name", "Preview Cam"});
    ASSERT_TRUE(camsim.ok()) << camsim.ready;
    DeviceConfigGuard guard;
    auto config = devices::deviceLinkConfig();
    config.broadcastAddresses = {"127.0.0.1"};
    config.discoveryPort = uint16_t(camsim.discoveryPort);
    config.discoveryLocalPort = 0;
    config.httpPort = uint16_t(camsim.httpPort);
    devices::setDeviceLinkConfig(config);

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
