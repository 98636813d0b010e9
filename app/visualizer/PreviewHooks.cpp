#include "visualizer/PreviewHooks.h"

#include "core/GlobalVar.h"
#include "core/VisualizerHooks.h"
#include "devices/DeviceRecords.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "settings/KlemAnswerButton.h"
#include "visualizer/MainViewController.h"
#include "visualizer/VisualizerCapture.h"
#include "visualizer/VisualizerPreview.h"
#include "visualizer/VisualizerWindow.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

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
        // Snapshots, stop motion and recordings take their pictures and sound from this preview.
        link_ = window->capture().previewLink();
        link_->attachPreview(&preview_->pipeline());
        preview_->setRecordingVideoSink([link = link_](preview::FramePtr f) { link->recordingFrame(std::move(f)); });
        preview_->recordingAudio().setSink([link = link_](preview::AudioSampleQueue::Chunk c) { link->cameraSound(std::move(c)); });
        link_->setMicrophoneSource([p = preview_.get()] { return p->microphoneSource(); });
        if (auto* pip = qobject_cast<KlemAnswerButton*>(window->outlet("Button_PIP"))) {
            pip->setCanSelected(true);
            connect(pip, &QAbstractButton::clicked, this, [this] { Button_LSide_PIP_click(); });
        }
    }

    ~PreviewAttachment() override
    {
        link_->attachPreview(nullptr);
        link_->setMicrophoneSource({});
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

    // The PIP display off (main thread): its view hidden, the PIP button back to normal.
    void clearPIP(const std::shared_ptr<MainViewController>& c)
    {
        if (auto* l = label("ImageView_VisualizerPIP")) {
            l->clear();
            l->hide();
        }
        if (c) {
            c->isVisualizerPIP_ON = false;
            c->view().setButtonState("Button_PIP", 0);
        }
    }

    // The PIP button, after it toggled its own state: the view shows or hides at once, the PIP
    // camera starts or stops on its session queue, which then sets the PIP flag.
    void Button_LSide_PIP_click()
    {
        auto c = controller_.lock();
        if (!c || !preview_)
            return;
        const bool on = c->view().buttonState("Button_PIP") == AnswerButtonStateSelected;
        c->view().setHidden("ImageView_VisualizerPIP", !on);
        c->view().setHidden("Button_ChangeDevicePIP", !on);
        preview_->switchPIP(on);
    }

    // The PIP view is kept inside the preview area (its size kept) and its camera button rides on
    // its upper left corner; then it shows the PIP camera's picture, which the view scales.
    void displayPIP(const preview::FramePtr& frame)
    {
        auto c = controller_.lock();
        auto* l = label("ImageView_VisualizerPIP");
        if (!c || !l)
            return;
        VisualizerView& v = c->view();
        const platform::CGRect area = v.frame("ScrollView_RenderPreview_Visualizer");
        const platform::CGRect f = v.frame("ImageView_VisualizerPIP");
        const preview::RectD inArea = preview::pipViewFrame(
            {f.origin.x - area.origin.x, f.origin.y - area.origin.y, f.size.width, f.size.height},
            c->nCurrent_ClipViewW_Visualizer.load(), c->nCurrent_ClipViewH_Visualizer.load());
        v.setFrameOrigin("ImageView_VisualizerPIP", {area.origin.x + inArea.x, area.origin.y + inArea.y});
        const platform::CGRect button = v.frame("Button_ChangeDevicePIP");
        const preview::PointD at = preview::pipDeviceButtonOrigin(inArea, button.size.height);
        v.setFrameOrigin("Button_ChangeDevicePIP", {area.origin.x + at.x, area.origin.y + at.y});
        l->setPixmap(pixmapOf(frame).scaled(l->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

    // First frames after a change: the picture view takes the picture's size (never less than the
    // area, where the picture sits in the middle) and the area scrolls to the given point, so a
    // one-to-one picture larger than the area opens at its centre and can be scrolled.
    void layoutCentre(const preview::FramePtr& frame, int64_t previewStatus)
    {
        auto* image = label("ImageView_RenderPreview_Visualizer");
        auto* area = window_ ? qobject_cast<QScrollArea*>(window_->outlet("ScrollView_RenderPreview_Visualizer")) : nullptr;
        if (!image || !area || !frame)
            return;
        image->setMinimumSize(frame->width(), frame->height());
        area->setWidgetResizable(true); // the document takes its new size before the scroll
        // The centre of what the area shows now, scroll bars taken off; the scroll point is in
        // picture coordinates (y up) and the scroll bar counts from the top.
        const QSize shown = area->viewport()->size();
        const preview::PointD scroll =
            preview::centreScrollPoint(previewStatus, frame->width(), frame->height(), shown.width(), shown.height());
        QScrollBar* h = area->horizontalScrollBar();
        QScrollBar* v = area->verticalScrollBar();
        h->setValue(int(scroll.x));
        v->setValue(v->maximum() - int(scroll.y));
    }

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
        h.displayPIP = [this](preview::FramePtr frame) { displayPIP(frame); };
        h.trackDocument = [this](const preview::PicturePtr& display, preview::RectD placement) {
            if (auto link = link_)
                link->trackDocument(display, placement);
        };
        // The annotation layer follows the picture: objects re-mapped, overlays laid out again.
        auto annotationCall = [weak = controller_](ControllerCall AnnotationHooks::*call) {
            return [weak, call] {
                if (auto c = weak.lock(); c && c->hooks().annotation.*call)
                    (c->hooks().annotation.*call)(*c);
            };
        };
        h.updateAnnotations1stRender = annotationCall(&AnnotationHooks::func_Update_MyVMObjs_1stRenderPreview);
        h.updateDocCrop1stRender = annotationCall(&AnnotationHooks::func_Update_MyVMDocCrop_1stRender);
        h.updateMask = annotationCall(&AnnotationHooks::update_MaskDisplay);
        h.updateHighlight = annotationCall(&AnnotationHooks::update_HighlightDisplay);
        h.layoutCentre = [this](preview::FramePtr frame, int64_t status, preview::PointD) { layoutCentre(frame, status); };
        h.setPIPOn = [weak = controller_](bool on) {
            if (auto c = weak.lock())
                c->isVisualizerPIP_ON = on;
        };
        h.clearPIP = [this, weak = controller_] { clearPIP(weak.lock()); };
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
        h.deviceDisconnected = [this, weak = controller_] {
            auto c = weak.lock();
            if (!c)
                return;
            constexpr long kDeviceWasDisconnected = -11808;
            const bool pipWasOn = c->isVisualizerPIP_ON;
            c->funcCaptureSessionRuntimeError(std::any(kDeviceWasDisconnected));
            if (pipWasOn)
                c->runOnMainThread([this, c] { clearPIP(c); });
            // The picture is cleared and the search for a camera runs again: say why.
            c->runOnMainThread([this] {
                if (auto* l = label("ImageView_RenderPreview_Visualizer"))
                    l->setText(QString::fromStdString(platform::tr("The camera was disconnected. Connect it again to go on.")));
            });
        };
        h.cameraLost = [this, weak = controller_] {
            auto c = weak.lock();
            if (!c)
                return;
            c->isParseHandlerRunning = false;
            c->runOnMainThread([this, c] { tellCameraLost(*c); });
        };
        h.cameraBack = [this, weak = controller_] {
            if (auto c = weak.lock(); c && window_) {
                c->display_LSide_DeviceConnect();
                window_->hideStatus();
            }
        };
        return h;
    }

    // The Wi-Fi camera stopped sending pictures: the last one stays, the left panel shows no
    // camera, and a notice over the picture offers the connection chooser to reconnect.
    void tellCameraLost(MainViewController& c)
    {
        if (!window_)
            return;
        c.display_LSide_DeviceDisconnect();
        std::string name;
        if (auto camera = GlobalVar::sharedInstance().mySelectedWiFiDev_Visualizer())
            name = camera->str_devname;
        using platform::tr;
        const std::string message = tr("Device") + ": " + name + " — " + tr("Connection Error!") + " " +
                                    tr("The camera stopped sending pictures.") + " " +
                                    tr("Its picture comes back by itself when it answers again.");
        QPointer<VisualizerWindow> window = window_;
        window_->showStatus(message, tr("Reconnect"), [window] {
            if (window)
                window->openConnectionChooser();
        });
    }

    QPointer<VisualizerWindow> window_;
    std::weak_ptr<MainViewController> controller_;
    std::shared_ptr<visualizer::CapturePreviewLink> link_;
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

namespace {

void presentation(MainViewController& c, int64_t status)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setNPreviewStatus_Visualizer(status);
    c.is1stRenderPreview = true;
    // The stop-motion overlay follows the picture.
    const auto& capture = c.hooks().capture;
    if (gv.nFuncExpandSelected() == kStopMotion && capture.stopMotionFrameCount && capture.stopMotionFrameCount(c) > 0 &&
        capture.func_1by1DisplayTransparentLayer)
        c.runOnMainThread([&c, &capture] { capture.func_1by1DisplayTransparentLayer(c); });
}

void changeDevice(MainViewController& c)
{
    auto* v = visualizerPreview(c);
    if (!v)
        return;
    auto& gv = GlobalVar::sharedInstance();
    if (gv.nConnectionType() != kConnectionUSB) {
        v->startRunning_WiFi_AfterFindDevices_Visualizer();
        c.enable_ButtonInViewBSide();
        c.enable_Most_Button_LSide();
        return;
    }
    v->restartMainCamera();
    const auto camera = gv.mySelectedVideo_Visualizer();
    if (camera && (camera->nDeviceType == kDeviceTypeSupported || camera->nDeviceType == kDeviceTypeBuiltIn)) {
        c.enable_ButtonInViewBSide();
        c.enable_Most_Button_LSide();
    } else {
        c.disable_ButtonInViewBSide();
        c.disable_Most_Button_LSide();
    }
}

void changePIPFormat(MainViewController& c)
{
    auto* v = visualizerPreview(c);
    if (!v)
        return;
    auto& gv = GlobalVar::sharedInstance();
    v->changePIPFormat(c.isVisualizerPIP_ON);
    if (gv.indexOfSelectedVideo_VisualizerPIP() != gv.indexOfSelectedVideo_Visualizer())
        return;
    // The PIP camera is the main camera: the main format follows.
    const int64_t index = gv.indexOfSelectedVideoFormat_VisualizerPIP();
    auto formats = gv.arrayMySelectedVideoFormats_Visualizer();
    if (auto f = formats ? formats->at(index) : nullptr) {
        gv.setIndexOfSelectedVideoFormat_Visualizer(index);
        gv.setMySelectedVideoFormat_Visualizer(f);
    }
    v->changeDeviceFormat();
}

// Selections refreshed from their lists; an index outside its list keeps the previous record.
void refreshSelections()
{
    auto& gv = GlobalVar::sharedInstance();
    if (auto list = gv.arrayVideo_Visualizer())
        if (auto v = list->at(gv.indexOfSelectedVideo_Visualizer()))
            gv.setMySelectedVideo_Visualizer(v);
    if (auto list = gv.arrayMySelectedVideoFormats_Visualizer())
        if (auto f = list->at(gv.indexOfSelectedVideoFormat_Visualizer()))
            gv.setMySelectedVideoFormat_Visualizer(f);
    if (auto list = gv.arrayAudio_Visualizer())
        if (auto a = list->at(gv.indexOfSelectedAudio()))
            gv.setMySelectedAudio(a);
}

} // namespace

void installPreviewHooks(VisualizerHooks& hooks)
{
    using preview::VisualizerPreview;
    auto& p = hooks.preview;
    p.func_ChangeDevice_Visualizer = changeDevice;
    p.func_ChangeDeviceFormat_Visualizer = onPreview([](VisualizerPreview& v) { v.changeDeviceFormat(); });
    p.func_ChangeDevice_VisualizerPIP = [](MainViewController& c) {
        if (auto* v = visualizerPreview(c))
            v->changePIPDevice(c.isVisualizerPIP_ON);
        platform::NotificationCenter::defaultCenter().post("event_Update_PIPResolutionContent");
    };
    p.func_ChangeDeviceFormat_VisualizerPIP = changePIPFormat;
    p.func_Update_MicrophoneDevice = [](MainViewController& c) {
        refreshSelections();
        if (auto* v = visualizerPreview(c))
            v->restartMainCamera();
    };
    p.func_MenuV_1by1 = [](MainViewController& c) { presentation(c, 1); };
    p.func_MenuV_Fit = [](MainViewController& c) { presentation(c, 0); };
    p.startRunning_AVFoundation_AfterFindDevices_Visualizer =
        onPreview([](VisualizerPreview& v) { v.startRunning_AVFoundation_AfterFindDevices_Visualizer(); });
    p.startRunning_WiFi_AfterFindDevices_Visualizer =
        onPreview([](VisualizerPreview& v) { v.startRunning_WiFi_AfterFindDevices_Visualizer(); });
    p.stopWifiParseHandlerRunning = onPreview([](VisualizerPreview& v) { v.stopWifiParseHandlerRunning(); }, false);
    p.stopCaptureSessions = onPreview([](VisualizerPreview& v) { v.stopCaptureSessions(); }, false);
    p.clearPreviewImage = onPreview([](VisualizerPreview& v) { v.clearPreviewImage(); }, false);
}
