// The Visualizer preview's switches: another main camera, format or microphone, the
// picture-in-picture camera and its format, and the Wi-Fi camera's resolution.
#include "visualizer/VisualizerPreview.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "devices/FindMyDevice2.h"
#include "devices/KestalCOM.h"
#include "preview/WifiFormatChoice.h"

namespace preview {

namespace {

int fpsOf(const devices::MediaTime& frameDuration)
{
    if (frameDuration.value <= 0 || frameDuration.timescale <= 0)
        return 30;
    const int64_t fps = (int64_t(frameDuration.timescale) + frameDuration.value / 2) / frameDuration.value;
    return fps > 0 && fps <= 240 ? int(fps) : 30;
}

// The capture format of a format record; nothing when there is no record.
std::optional<CaptureFormat> captureFormatOf(const std::shared_ptr<MyVideoFormat2>& f)
{
    if (!f)
        return std::nullopt;
    CaptureFormat c;
    c.width = f->width;
    c.height = f->height;
    if (f->format && f->format->v4l2PixelFormat)
        c.fourcc = f->format->v4l2PixelFormat;
    c.fps = fpsOf(f->minFrameDuration);
    return c;
}

} // namespace

std::vector<std::shared_ptr<MyVideoFormat2>> VisualizerPreview::formatsOf(const MyVideo2& camera, bool supportedTableRule)
{
    if (listFormats)
        return listFormats(camera, supportedTableRule);
    auto& finder = devices::FindMyDevice2::sharedInstance();
    if (!camera.device)
        return {};
    // Software interpolation sizes only for cameras of the supported-camera table (the PIP rule)
    // or whenever the camera offers them (the main camera).
    const bool interpolate = camera.isSupportSWInterpolation && (!supportedTableRule || camera.nDeviceType == kDeviceTypeSupported);
    return interpolate ? finder.findDeviceFormats(*camera.device, true, camera.nSWInterpolationWidth, camera.nSWInterpolationHeight,
                                                  camera.strSWInterpolationMP)
                       : finder.findDeviceFormats(*camera.device);
}

std::optional<CaptureFormat> VisualizerPreview::chosenCaptureFormat(bool pip)
{
    auto& gv = GlobalVar::sharedInstance();
    return captureFormatOf(pip ? gv.mySelectedVideoFormat_VisualizerPIP() : gv.mySelectedVideoFormat_Visualizer());
}

std::unique_ptr<CaptureSource> VisualizerPreview::openSource(const MyVideo2& camera, const std::optional<CaptureFormat>& format, bool pip)
{
    if (!camera.device)
        return nullptr;
    std::unique_ptr<CaptureSource> source =
        makeCaptureSource ? makeCaptureSource(camera.device->devNode) : std::make_unique<V4l2CaptureSource>(camera.device->devNode);
    if (!source)
        return nullptr;
    if (format && !source->setFormat(*format))
        platformLog("< the camera did not take the chosen format; it runs with its own >");
    if (pip) {
        source->setFrameHandler([this](FramePtr frame) {
            if (!closing_)
                pipeline_.deliverPipFrame(std::move(frame));
        });
    } else {
        source->setFrameHandler([this](FramePtr frame) {
            if (closing_)
                return;
            if (pipFollowsMain_)
                pipeline_.deliverPipFrame(frame);
            if (host_.isRecording && host_.isRecording())
                recordFrame(frame, FeedKind::USB);
            pipeline_.deliverFrame(std::move(frame), FeedKind::USB);
        });
    }
    // The notice goes out from a session queue: the capture thread itself is stopped by it.
    source->setErrorHandler([this, pip](CaptureError error, const std::string& message) {
        platformLog("< capture error: " + message + " >");
        if (error != CaptureError::DeviceWasDisconnected || closing_)
            return;
        (pip ? pipSessionQueue_ : sessionQueue_).async([this] {
            if (!closing_ && host_.deviceDisconnected)
                host_.deviceDisconnected();
        });
    });
    return source;
}

void VisualizerPreview::restartMainCamera()
{
    auto& gv = GlobalVar::sharedInstance();
    if (closing_)
        return;
    stopMainSession();
    auto camera = gv.mySelectedVideo_Visualizer();
    if (!camera || !camera->device || gv.indexOfSelectedVideo_Visualizer() < 0)
        return;
    initializeUvc(*camera);
    chooseMicrophone();
    auto source = openSource(*camera, chosenCaptureFormat(false), false);
    if (!source)
        return;
    {
        std::lock_guard lock(captureMutex_);
        capture_ = std::move(source);
        mainFeedActive_ = true;
    }
    sessionQueue_.async([this] {
        std::lock_guard lock(captureMutex_);
        if (capture_ && !capture_->isRunning() && !closing_) {
            if (!capture_->startRunning())
                platformLog("< the camera could not be started >");
            pipeline_.requestFirstRender();
        }
    });
}

void VisualizerPreview::changeDeviceFormat()
{
    auto& gv = GlobalVar::sharedInstance();
    if (closing_)
        return;
    std::shared_ptr<MyVideoFormat2> format;
    if (gv.nConnectionType() != kConnectionUSB) {
        format = gv.mySelectedWiFiDevFormat_Visualizer();
        startWifiWork([this](uint64_t generation) { wifiFormatSwitch(generation); });
    } else {
        format = gv.mySelectedVideoFormat_Visualizer();
        // A V4L2 device takes a new format only while it does not stream: stop, set, start.
        const auto want = chosenCaptureFormat(false);
        sessionQueue_.async([this, want] {
            std::lock_guard lock(captureMutex_);
            if (!capture_ || closing_)
                return;
            const bool wasRunning = capture_->isRunning();
            capture_->stopRunning();
            if (want && !capture_->setFormat(*want))
                platformLog("< the camera did not take the chosen format >");
            if (wasRunning && !capture_->startRunning())
                platformLog("< the camera could not be started >");
        });
        pipeline_.requestFirstRender();
    }
    if (format) {
        const std::string text = resolutionText(format->width, format->height);
        gv.updatePlistSettings({"App", "Visualizer", "Resolution"}, platform::PValue(text));
        gv.setStrApp_Visualizer_Resolution(text);
    }
}

void VisualizerPreview::wifiFormatSwitch(uint64_t generation)
{
    auto& gv = GlobalVar::sharedInstance();
    if (wifi_.isParseHandlerRunning() || !wifi_.address().empty()) {
        platformLog("< stop parseHandler running first... >");
        wifi_.stopWifiParseHandlerRunning();
        if (host_.setParseHandlerRunning)
            host_.setParseHandlerRunning(false);
    }
    onMain(host_.showWaiting);
    resetVariables();
    auto& kestal = devices::KestalCOM::sharedInstance();
    if (auto format = gv.mySelectedWiFiDevFormat_Visualizer())
        kestal.SetResolution(format->nCGIValue);
    kestal.GetFrameRate();
    kestal.GetPowerLineFrequency();
    kestal.GetFPS_withPLF(kestal.nPowerLineFrequency, kestal.nFrameRate);
    if (cancelled(generation))
        return;
    pipeline_.requestFirstRender();
    openWifiStream(generation, false);
}

// ---------------------------------------------------------------------------------------------
// Microphone

void VisualizerPreview::chooseMicrophone()
{
    // The sound server is asked off the main thread, within the list's bound.
    sessionQueue_.async([this, mic = GlobalVar::sharedInstance().mySelectedAudio(), sources = soundSources] {
        if (closing_ || !sources)
            return;
        const MicrophoneChoice choice = chooseMicrophoneSource(mic.get(), *sources);
        if (choice.source.empty())
            platformLog("< microphone: " + choice.error + " >");
        std::lock_guard lock(micMutex_);
        microphoneSource_ = choice.source;
    });
}

std::string VisualizerPreview::microphoneSource() const
{
    std::lock_guard lock(micMutex_);
    return microphoneSource_;
}

// ---------------------------------------------------------------------------------------------
// Picture in picture

void VisualizerPreview::changePIPDevice(bool pipOn)
{
    auto& gv = GlobalVar::sharedInstance();
    if (closing_)
        return;
    if (pipOn)
        stopPIPSession();
    auto list = gv.arrayVideo_VisualizerPIP();
    const int64_t index = gv.indexOfSelectedVideo_VisualizerPIP();
    auto camera = list ? list->at(index) : nullptr;
    if (!camera)
        camera = gv.mySelectedVideo_VisualizerPIP(); // an index outside the list keeps the previous camera
    gv.setMySelectedVideo_VisualizerPIP(camera);
    if (!camera)
        return;
    const auto formats = formatsOf(*camera, true);
    auto pipFormats = gv.arrayMySelectedVideoFormats_VisualizerPIP_ensure();
    pipFormats->removeAll();
    for (auto& f : formats)
        pipFormats->append(f);
    int64_t formatIndex = 0;
    if (index == gv.indexOfSelectedVideo_Visualizer())
        formatIndex = gv.indexOfSelectedVideoFormat_Visualizer();
    if (formatIndex >= 0 && size_t(formatIndex) < formats.size()) {
        gv.setIndexOfSelectedVideoFormat_VisualizerPIP(formatIndex);
        gv.setMySelectedVideoFormat_VisualizerPIP(formats[size_t(formatIndex)]);
    } else if (!formats.empty()) {
        gv.setIndexOfSelectedVideoFormat_VisualizerPIP(0);
        gv.setMySelectedVideoFormat_VisualizerPIP(formats.front());
    }
    if (pipOn)
        startPIPSession();
}

void VisualizerPreview::changePIPFormat(bool pipOn)
{
    auto& gv = GlobalVar::sharedInstance();
    if (closing_)
        return;
    if (pipOn)
        stopPIPSession();
    if (auto list = gv.arrayMySelectedVideoFormats_VisualizerPIP())
        if (auto f = list->at(gv.indexOfSelectedVideoFormat_VisualizerPIP()))
            gv.setMySelectedVideoFormat_VisualizerPIP(f);
    if (pipOn)
        startPIPSession();
}

bool VisualizerPreview::preparePIP()
{
    auto& gv = GlobalVar::sharedInstance();
    if (closing_)
        return false;
    auto camera = gv.mySelectedVideo_VisualizerPIP();
    if (!camera || gv.indexOfSelectedVideo_VisualizerPIP() < 0)
        return false;
    stopPIPSession();
    // The same camera as the main picture: one device cannot stream twice, so the PIP view
    // shows the main camera's frames.
    auto main = gv.mySelectedVideo_Visualizer();
    if (main && main->device && camera->device && main->device->devNode == camera->device->devNode) {
        pipFollowsMain_ = true;
        return true;
    }
    auto source = openSource(*camera, chosenCaptureFormat(true), true);
    if (!source)
        return false;
    std::lock_guard lock(pipMutex_);
    pip_ = std::move(source);
    return true;
}

bool VisualizerPreview::startPreparedPIP()
{
    if (pipFollowsMain_)
        return true;
    std::lock_guard lock(pipMutex_);
    if (!pip_ || closing_)
        return false;
    if (!pip_->isRunning() && !pip_->startRunning()) {
        platformLog("< the picture-in-picture camera could not be started >");
        return false;
    }
    return true;
}

void VisualizerPreview::startPIPSession()
{
    if (!preparePIP() || pipFollowsMain_)
        return;
    pipSessionQueue_.async([this] { startPreparedPIP(); });
}

bool VisualizerPreview::pipRunning()
{
    if (pipFollowsMain_)
        return true;
    std::lock_guard lock(pipMutex_);
    return pip_ && pip_->isRunning();
}

void VisualizerPreview::switchPIP(bool on)
{
    if (closing_)
        return;
    if (on) {
        pipSessionQueue_.async([this] {
            if (closing_ || pipRunning())
                return; // already running: the flag is left as it is
            if (preparePIP() && startPreparedPIP() && host_.setPIPOn && !closing_)
                host_.setPIPOn(true);
        });
    } else {
        pipSessionQueue_.async([this] {
            if (!pipRunning())
                return;
            stopPIPSession();
            if (host_.setPIPOn && !closing_)
                host_.setPIPOn(false);
        });
    }
}

void VisualizerPreview::stopPIPSession()
{
    pipFollowsMain_ = false;
    std::unique_ptr<CaptureSource> source;
    {
        std::lock_guard lock(pipMutex_);
        source = std::move(pip_);
    }
    if (source)
        source->stopRunning();
}

} // namespace preview
