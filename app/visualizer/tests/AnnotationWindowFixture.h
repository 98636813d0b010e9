// The real Visualizer window with a camera that the test's capture source serves, for the
// annotation tests: the tools are switched on by clicks where a user clicks (the widget under the
// screen point), and drawings are made by presses, moves and releases through the window.
#pragma once

#include "../../preview/tests/FakeCaptureSource.h"
#include "core/AnnotationRecords.h"
#include "core/GlobalVar.h"
#include "core/VisualizerHooks.h"
#include "core/WorkingFolders.h"
#include "core/tests/core_test_support.h"
#include "devices/CaptureBackend.h"
#include "devices/DeviceRecords.h"
#include "platform/tests/TestApplication.h"
#include "platform/tests/WidgetChecks.h"
#include "preview/CaptureSource.h"
#include "visualizer/AnnotationWidgets.h"
#include "visualizer/PreviewHooks.h"
#include "visualizer/VisualizerPreview.h"
#include "visualizer/VisualizerWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace annotation_test {

// The off-screen platform's screen is 800 x 600 unless it is told otherwise: a full-HD screen,
// so that a click anywhere on a window of a usual size lands on it. Set before the application
// starts; a display the developer chose (xcb) is left alone.
struct FullHdOffscreenScreen {
    FullHdOffscreenScreen()
    {
        const char* now = std::getenv("QT_QPA_PLATFORM");
        if (now && std::string(now) != "offscreen")
            return;
        // Written under a name of this process and moved in place: test programs start together
        // and the platform aborts on a half-written file.
        const std::string path = (std::filesystem::temp_directory_path() / "solvik_offscreen_screen.json").string();
        const std::string own = path + "." + std::to_string(::getpid());
        if (FILE* f = std::fopen(own.c_str(), "w")) {
            std::fputs(R"({"screens": [{"name": "offscreen", "x": 0, "y": 0, "width": 1920, "height": 1080,
                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})",
                f);
            const bool written = std::fclose(f) == 0;
            if (written && std::rename(own.c_str(), path.c_str()) == 0)
                setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
            else
                std::remove(own.c_str());
        }
    }
};
inline FullHdOffscreenScreen fullHdOffscreenScreen;

inline bool pumpFor(int milliseconds, const std::function<bool()>& done) { return pumpUntil(done, milliseconds); }

inline void settle()
{
    pumpFor(60, [] { return false; });
}

class AnnotationWindowTest : public ::testing::Test {
protected:
    static constexpr int kFrameW = 1280, kFrameH = 960;

    void SetUp() override
    {
        platform::testApplication();
        home_ = std::make_unique<TempHome>();
        generateWorkingPaths();
        setupSettingsDocument(SOLVIK_SETTINGS_PLIST);
        auto& gv = GlobalVar::sharedInstance();
        ASSERT_TRUE(gv.updatePlistSettings({"App", "StartConnectionType", "Current"}, platform::PValue("0")));
        gv.arrayMyVMObjs_ensure()->removeAll();
        gv.arrayMyVMDisappearInkPenObjs_ensure()->removeAll();
        saved_ = VisualizerHooks::shared();
        auto& hooks = VisualizerHooks::shared();
        hooks = VisualizerHooks{};
        camera_ = std::make_shared<MyVideo2>();
        camera_->nDeviceType = 0;
        camera_->strEU_Class = "Invalid";
        camera_->strUniqueID = "fake-usb-camera";
        camera_->device =
            std::make_shared<devices::CaptureDevice>(devices::CaptureDevice{"/dev/fake-camera", "", "", 0, 0, 0});
        hooks.devices.discoveryResults = [this] {
            DiscoveryResults r;
            DetectedVideoDevice d;
            d.record = camera_;
            d.nDeviceType = 0;
            d.strUniqueID = camera_->strUniqueID;
            r.arrayDetectVideoDevices.push_back(d);
            r.hasSupportBuiltInDevice = true;
            return r;
        };
        hooks.devices.canOpenUVC = [](const std::string&) { return false; };
        hooks.devices.func_EnterFindDevicesUI = [](MainViewController&) {
            GlobalVar::sharedInstance().setIsFindDevicesFinish(true);
        };
        installPreviewHooks(hooks);
    }

    void TearDown() override
    {
        if (window_) {
            window_->close();
            window_.reset();
        }
        auto& gv = GlobalVar::sharedInstance();
        gv.arrayMyVMObjs_ensure()->removeAll();
        gv.arrayMyVMDisappearInkPenObjs_ensure()->removeAll();
        gv.setMyVMObj(nullptr);
        VisualizerHooks::shared() = saved_;
        resetShellState();
        home_.reset();
    }

    // Opens the window at the size and waits for the camera's picture in the preview.
    void open(QSize size = QSize(1200, 900))
    {
        window_ = std::make_unique<VisualizerWindow>();
        window_->resize(size);
        auto* preview = visualizerPreview(window_->controller());
        ASSERT_NE(preview, nullptr);
        preview->makeCaptureSource = [](const std::string&) -> std::unique_ptr<preview::CaptureSource> {
            auto source =
                std::make_unique<preview::test::FakeCaptureSource>(-1, nullptr, std::chrono::milliseconds(30));
            source->setFrameSize(kFrameW, kFrameH);
            return source;
        };
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        window_->controller().viewDidLoad();
        window_->controller().useManualInkClock();
        std::filesystem::create_directories(GlobalVar::sharedInstance().stringOfPath_Output());
        auto* view = qobject_cast<QLabel*>(window_->outlet("ImageView_RenderPreview_Visualizer"));
        ASSERT_TRUE(pumpFor(30000, [&] { return view && !view->pixmap().isNull(); })) << "no picture";
        ASSERT_TRUE(pumpFor(30000, [&] { return host().renderRect().size.width > 0; })) << "no picture placed";
        // The first frames lay the picture out a few times; let them pass.
        ASSERT_TRUE(pumpFor(10000, [&] { return !preview->pipeline().firstRenderPending(); }));
        settle();
    }

    VisualizerWindow& window() { return *window_; }
    visualizer::AnnotationWidgets& host() { return window_->annotation(); }
    visualizer::AnnotationLayer& layer() { return window_->annotation().layer(); }
    QWidget* outlet(const char* name) { return window_->outlet(name); }

    // A user's click on a control: at the screen point of its centre, through the window. The
    // control must be the widget there.
    void click(const char* name)
    {
        QWidget* target = outlet(name);
        ASSERT_NE(target, nullptr) << name;
        ASSERT_TRUE(target->isVisible()) << name;
        clickWidget(target);
    }
    void clickWidget(QWidget* target) { clickAt(target, target->rect().center()); }
    void clickAt(QWidget* target, QPoint local)
    {
        activate(target->window());
        QWidget* hit = QApplication::widgetAt(target->mapToGlobal(local));
        ASSERT_TRUE(widget_checks::userClickAt(target, local))
            << target->objectName().toStdString() << " is covered by "
            << (hit ? hit->objectName().toStdString() : "nothing");
        settle();
    }

    // A point of the picture in document coordinates (y up) as a point of the window.
    QPoint windowPoint(platform::CGPoint document) const
    {
        const platform::CGPoint area = window_->annotation().areaOrigin();
        const platform::CGPoint visible = window_->annotation().visibleDocumentOrigin();
        const double viewX = document.x - visible.x + area.x, viewY = document.y - visible.y + area.y;
        return QPoint(int(viewX), window_->height() - int(viewY));
    }

    // A click into a window makes it the active one, as the window manager does (the panels
    // beside the window may have been active).
    void activate(QWidget* window)
    {
        if (window->isActiveWindow())
            return;
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // A drag over the picture from one document point to another, in steps.
    void drag(platform::CGPoint from, platform::CGPoint to, int steps = 8)
    {
        activate(window_.get());
        QWindow* w = window_->windowHandle();
        const QPoint a = windowPoint(from), b = windowPoint(to);
        QTest::mouseMove(w, a);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, a);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(w, a + (b - a) * i / steps);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, b);
        settle();
    }
    void press(platform::CGPoint at)
    {
        activate(window_.get());
        QWindow* w = window_->windowHandle();
        QTest::mouseMove(w, windowPoint(at));
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, windowPoint(at));
        settle();
    }
    void hover(platform::CGPoint at)
    {
        QTest::mouseMove(window_->windowHandle(), windowPoint(at));
        settle();
    }

    std::vector<std::shared_ptr<MyVMObj>> objects()
    {
        return GlobalVar::sharedInstance().arrayMyVMObjs_ensure()->items();
    }
    std::vector<std::shared_ptr<MyVMObj>> ink()
    {
        return GlobalVar::sharedInstance().arrayMyVMDisappearInkPenObjs_ensure()->items();
    }

    // The live picture's rectangle in document coordinates.
    platform::CGRect picture() { return host().renderRect(); }
    platform::CGPoint inPicture(double fx, double fy)
    {
        const platform::CGRect r = picture();
        return {std::floor(r.origin.x + fx * r.size.width), std::floor(r.origin.y + fy * r.size.height)};
    }

    // Answers the next modal question with the button of this title, as a user's click does.
    void answerNextQuestion(const QString& button)
    {
        QTimer::singleShot(0, [this, button] { answerWhenShown(button, 50); });
    }

private:
    void answerWhenShown(const QString& button, int tries)
    {
        if (QWidget* box = QApplication::activeModalWidget())
            for (auto* b : box->findChildren<QAbstractButton*>())
                if (b->text() == button && b->isVisible()) {
                    clickWidget(b);
                    return;
                }
        if (tries > 0)
            QTimer::singleShot(20, [this, button, tries] { answerWhenShown(button, tries - 1); });
    }

    std::unique_ptr<TempHome> home_;
    VisualizerHooks saved_;
    std::shared_ptr<MyVideo2> camera_;
    std::unique_ptr<VisualizerWindow> window_;
};

} // namespace annotation_test
