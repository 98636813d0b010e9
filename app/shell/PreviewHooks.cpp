#include "shell/PreviewHooks.h"

#include "platform/DispatchQueue.h"
#include "preview/VisualizerPreview.h"
#include "shell/GlobalVar.h"
#include "shell/MainViewController.h"
#include "shell/SubsystemHooks.h"
#include "shell/VisualizerWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include <any>
#include <chrono>

namespace {

// A picture of the preview as the window draws it. Frames are BGRA bytes, which is Qt's
// ARGB32 on this little-endian machine; the pixmap takes its own copy.
QPixmap pixmapOf(const preview::FramePtr& frame)
{
    if (!frame || frame->empty())
        return {};
    const QImage view(frame->data(), frame->width(), frame->height(), qsizetype(frame->stride()),
                      frame->format() == preview::PixelFormat::BGRA ? QImage::Format_ARGB32 : QImage::Format_RGBA8888);
    return QPixmap::fromImage(view);
}

// Lives as a child of the Visualizer window, so the preview ends with the window.
class PreviewAttachment : public QObject {
public:
    PreviewAttachment(VisualizerWindow* window, std::weak_ptr<MainViewController> controller)
        : QObject(window), window_(window), controller_(std::move(controller))
    {
        setObjectName("VisualizerPreview");
        preview_ = std::make_unique<preview::VisualizerPreview>(makeHost());
    }

    ~PreviewAttachment() override
    {
        preview_->shutdown();
        // Render steps and starts may be waiting for the main thread: let them finish (bounded).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!(preview_->drain(std::chrono::milliseconds(20)) && preview_->startsFinished()) &&
               std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        preview_.reset();
    }

    preview::VisualizerPreview& preview() { return *preview_; }

private:
    QLabel* label(const char* name) const { return window_ ? qobject_cast<QLabel*>(window_->outlet(name)) : nullptr; }

    preview::PreviewHost makeHost()
    {
        preview::PreviewHost h;
        auto withController = [weak = controller_](auto body) {
            return [weak, body](auto&&... args) {
                if (auto c = weak.lock())
                    body(*c, std::forward<decltype(args)>(args)...);
            };
        };
        h.displayPreview = [this](preview::FramePtr frame, preview::RectD) {
            if (auto* l = label("ImageView_RenderPreview_Visualizer"))
                l->setPixmap(pixmapOf(frame));
        };
        h.clearPreview = [this] {
            if (auto* l = label("ImageView_RenderPreview_Visualizer"))
                l->clear();
        };
        h.displayPIP = [this](preview::FramePtr frame) {
            if (auto* l = label("ImageView_VisualizerPIP"))
                l->setPixmap(pixmapOf(frame).scaled(l->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        };
        h.clearPIP = [this] {
            if (auto* l = label("ImageView_VisualizerPIP"))
                l->clear();
        };
        h.showWaiting = withController([](MainViewController& c) { c.display_ProgressIndicator_Waiting(); });
        h.hideWaiting = withController([](MainViewController& c) { c.hidden_ProgressIndicator_Waiting(); });
        h.tellUser = withController([](MainViewController& c, const std::string& message, const std::string& informative) {
            c.view().runWarningAlert(message, informative);
        });
        h.takeFirstRenderRequest = [weak = controller_] {
            auto c = weak.lock();
            return c && c->is1stRenderPreview.exchange(false);
        };
        h.areaSize = [weak = controller_] {
            auto c = weak.lock();
            return c ? preview::SizeI{c->nCurrent_ClipViewW_Visualizer.load(), c->nCurrent_ClipViewH_Visualizer.load()}
                     : preview::SizeI{};
        };
        h.snapshotFinish = [weak = controller_] {
            auto c = weak.lock();
            return !c || c->isSnapshotFinish.load();
        };
        h.pipOn = [weak = controller_] {
            auto c = weak.lock();
            return c && c->isVisualizerPIP_ON.load();
        };
        h.isRecording = [] { return GlobalVar::sharedInstance().isVideoRecording(); };
        h.setParseHandlerRunning = withController([](MainViewController& c, bool running) { c.isParseHandlerRunning = running; });
        h.deviceDisconnected = withController([](MainViewController& c) {
            constexpr long kDeviceWasDisconnected = -11808;
            c.funcCaptureSessionRuntimeError(std::any(kDeviceWasDisconnected));
        });
        return h;
    }

    QPointer<VisualizerWindow> window_;
    std::weak_ptr<MainViewController> controller_;
    std::unique_ptr<preview::VisualizerPreview> preview_;
};

PreviewAttachment* attachmentOf(MainViewController& controller, bool create)
{
    auto* window = dynamic_cast<VisualizerWindow*>(&controller.view());
    if (!window)
        return nullptr;
    auto* a = window->findChild<PreviewAttachment*>("VisualizerPreview", Qt::FindDirectChildrenOnly);
    if (!a && create && platform::MainThread::isCurrent())
        a = new PreviewAttachment(window, controller.weak_from_this());
    return a;
}

template <typename F>
ControllerCall onPreview(F step, bool create = true)
{
    return [step, create](MainViewController& c) {
        if (auto* a = attachmentOf(c, create))
            step(a->preview());
    };
}

} // namespace

preview::VisualizerPreview* visualizerPreview(MainViewController& controller, bool create)
{
    auto* a = attachmentOf(controller, create);
    return a ? &a->preview() : nullptr;
}

void installPreviewHooks(VisualizerHooks& hooks)
{
    using preview::VisualizerPreview;
    auto& p = hooks.preview;
    p.startRunning_AVFoundation_AfterFindDevices_Visualizer =
        onPreview([](VisualizerPreview& v) { v.startRunning_AVFoundation_AfterFindDevices_Visualizer(); });
    p.startRunning_WiFi_AfterFindDevices_Visualizer =
        onPreview([](VisualizerPreview& v) { v.startRunning_WiFi_AfterFindDevices_Visualizer(); });
    p.stopWifiParseHandlerRunning = onPreview([](VisualizerPreview& v) { v.stopWifiParseHandlerRunning(); }, false);
    p.stopCaptureSessions = onPreview([](VisualizerPreview& v) { v.stopCaptureSessions(); }, false);
    p.clearPreviewImage = onPreview([](VisualizerPreview& v) { v.clearPreviewImage(); }, false);
}
