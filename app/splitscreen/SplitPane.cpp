#include "splitscreen/SplitPane.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "preview/DropImageView.h"
#include "preview/PictureFile.h"
#include "preview/WifiStream.h"

#include <cstdio>


namespace splitscreen {

using preview::Frame;
using preview::FramePtr;

namespace {

// Bound of a stop or start on the session queue, and of the drains at destruction.
constexpr auto kQueueBound = std::chrono::seconds(15);

std::string queueName(const char* stem, int number)
{
    return std::string(stem) + std::to_string(number) + "Queue";
}

PaneState& paneState(int number)
{
    return GlobalVar::sharedInstance().pane(number);
}

} // namespace

int ringSlotBefore(int64_t index)
{
    if (index < 1 || index > kRingSlots)
        return 0;
    return index == 1 ? kRingSlots : int(index - 1);
}

SplitPane::SplitPane(int number, PaneHooks hooks)
    : number_(number), hooks_(std::move(hooks)), sessionQueue_(queueName("CaptureSession", number)),
      renderQueue_(queueName("PreviewRaw2NSImage", number))
{
}

SplitPane::~SplitPane()
{
    shutDown();
}

void SplitPane::shutDown()
{
    ++generation_;
    sessionQueue_.sync([this] { stopOnQueue(); }, kQueueBound);
    renderQueue_.drain(kQueueBound);
}

int64_t SplitPane::status() const
{
    return paneState(number_).nStatus_Preview();
}

void SplitPane::setStatus(int64_t status)
{
    paneState(number_).setNStatus_Preview(status);
}

PaneView SplitPane::view() const
{
    const PaneState& p = paneState(number_);
    PaneView v;
    v.zoomTenths = p.lSSZoom() ? p.lSSZoom() : kZoomTenthsMin;
    v.rotate = p.nSSRotate();
    v.displayMode = p.nPreviewStatus();
    v.clip = p.rectSSClipView().size;
    return v;
}

void SplitPane::stopOnQueue()
{
    microphone_.stop();
    microphoneRunning_ = false;
    microphoneSource_ = {};
    if (usb_) {
        usb_->stopRunning();
        usb_.reset();
    }
    if (wifi_) {
        wifi_->stopWifiParseHandlerRunning();
        wifi_.reset();
    }
}

void SplitPane::startUsb(std::unique_ptr<preview::CaptureSource> camera, std::optional<preview::CaptureFormat> format,
                         MicrophoneSourceFn microphone)
{
    const uint64_t generation = ++generation_;
    kind_ = PaneSource::Usb;
    picturePath_.clear();
    setStatus(preview::kPaneStreaming);
    // std::function wants a copyable task: the camera travels in a shared holder.
    auto holder = std::make_shared<std::unique_ptr<preview::CaptureSource>>(std::move(camera));
    sessionQueue_.async([this, generation, holder, format, microphone = std::move(microphone)] {
        stopOnQueue();
        if (generation != generation_ || !*holder)
            return;
        usb_ = std::move(*holder);
        usb_->setFrameHandler([this, generation](FramePtr f) { deliver(generation, std::move(f)); });
        usb_->setErrorHandler([this, generation](preview::CaptureError e, const std::string& what) {
            const bool unplugged = e == preview::CaptureError::DeviceWasDisconnected;
            reportLost(generation, unplugged ? "disconnected" : what, unplugged);
        });
        if (format && !usb_->setFormat(*format))
            platformLog("< pane camera did not take the chosen format; it runs with its own >");
        if (!usb_->startRunning()) {
            reportLost(generation, "the camera could not be started");
            return;
        }
        microphoneSource_ = microphone;
        openMicrophoneOnQueue(generation);
    });
}

void SplitPane::changeMicrophone(MicrophoneSourceFn microphone)
{
    const uint64_t generation = generation_.load();
    sessionQueue_.async([this, generation, microphone = std::move(microphone)] {
        if (generation != generation_ || !usb_ || !microphoneSource_)
            return; // no camera with a microphone now: the next start asks for the choice itself
        microphone_.stop();
        microphoneRunning_ = false;
        microphoneSource_ = microphone;
        openMicrophoneOnQueue(generation);
    });
}

void SplitPane::openMicrophoneOnQueue(uint64_t generation)
{
    if (!microphoneSource_)
        return;
    const std::string source = microphoneSource_();
    microphone_.setSource(source);
    const bool ok = microphone_.start([this, generation](std::shared_ptr<const std::vector<int16_t>> samples,
                                                         int channels, int rate, int64_t pts) {
        if (generation == generation_ && hooks_.microphoneSound)
            hooks_.microphoneSound(number_, std::move(samples), channels, rate, pts);
    });
    microphoneRunning_ = ok;
    {
        std::lock_guard lock(microphoneErrorMutex_);
        microphoneError_ = ok ? std::string() : microphone_.error();
    }
    platformLog("< pane " + std::to_string(number_) + " microphone " + (source.empty() ? "default" : source) + ": " +
                (ok ? std::string("open") : microphone_.error()) + " >");
}

std::string SplitPane::microphoneError() const
{
    std::lock_guard lock(microphoneErrorMutex_);
    return microphoneError_;
}

void SplitPane::startWifi(const std::string& address, const preview::DemuxerOptions& options)
{
    const uint64_t generation = ++generation_;
    kind_ = PaneSource::Wifi;
    picturePath_.clear();
    setStatus(preview::kPaneStreaming);
    sessionQueue_.async([this, generation, address, options] {
        stopOnQueue();
        if (generation != generation_)
            return;
        preview::WifiStreamHooks h;
        h.showFrame = [this, generation](FramePtr f) { deliver(generation, std::move(f)); };
        h.isRecording = [this] { return hooks_.wantsAudio && hooks_.wantsAudio(); };
        h.recordAudio = [this, generation](const preview::DecodedAudio& a) {
            if (generation == generation_ && hooks_.audio)
                hooks_.audio(number_, a);
        };
        h.streamEnded = [this, generation] { reportLost(generation, "the stream ended"); };
        // The pane number picks the decoder set: one decoder class, an instance per pane.
        wifi_ = std::make_unique<preview::WifiStream>(number_, std::move(h));
        if (!wifi_->startWifiParseHandlerRunning(address, options)) {
            const std::string why = wifi_->lastError();
            wifi_.reset();
            if (generation == generation_ && hooks_.startFailed)
                hooks_.startFailed(number_, generation, why);
        }
    });
}

bool SplitPane::openPicture(const std::filesystem::path& path)
{
    std::string why;
    int pages = 0;
    FramePtr picture = preview::readPictureFile(path, &why, {}, 0, 0, &pages);
    if (!picture) {
        platformLog("< pane " + std::to_string(number_) + " cannot show " + path.string() + ": " + why + " >");
        return false;
    }
    if (pages > 1) // a pane shows one picture
        platformLog("< pane " + std::to_string(number_) + " shows the first of the " + std::to_string(pages) +
                    " pages of " + path.string() + " >");
    const uint64_t generation = ++generation_;
    sessionQueue_.async([this] { stopOnQueue(); });
    kind_ = PaneSource::Picture;
    picturePath_ = path;
    setStatus(preview::kPanePicture);
    lastFrame_.store(picture);
    put(generation, std::move(picture));
    return true;
}

void SplitPane::close()
{
    const uint64_t generation = ++generation_;
    kind_ = PaneSource::None;
    picturePath_.clear();
    setStatus(preview::kPaneEmpty);
    sessionQueue_.async([this] { stopOnQueue(); });
    slot_.take();
    // Queued after any render still running, so no older picture comes back afterwards.
    renderQueue_.async([this, generation] {
        display_.store(nullptr);
        lastFrame_.store(nullptr);
        if (hooks_.rendered)
            hooks_.rendered(number_, nullptr, nullptr, generation);
    });
}

void SplitPane::refresh()
{
    if (auto f = lastFrame_.load())
        put(generation_.load(), std::move(f));
}

void SplitPane::deliver(uint64_t generation, FramePtr frame)
{
    if (generation != generation_ || !frame || frame->empty())
        return;
    put(generation, std::move(frame));
}

void SplitPane::put(uint64_t generation, FramePtr frame)
{
    slot_.put(std::make_shared<const Delivery>(Delivery{std::move(frame), generation}));
    renderQueue_.async([this] { render(); });
}

void SplitPane::render()
{
    const std::shared_ptr<const Delivery> delivery = slot_.take();
    if (!delivery)
        return; // a newer job took it already
    if (hooks_.rendering)
        hooks_.rendering(number_);
    // A frame delivered before the pane was emptied or given another source is not kept: the
    // delivery may have passed its check just before the change.
    const uint64_t generation = delivery->generation;
    if (generation != generation_)
        return;
    FramePtr frame = delivery->frame;
    if (paneState(number_).isSSFreeze() && kind_ != PaneSource::Picture) {
        if (auto kept = lastFrame_.load())
            frame = kept;
    } else {
        lastFrame_.store(frame);
        if (kind_ != PaneSource::Picture) {
            std::lock_guard lock(ringMutex_);
            ringIndex_ = ringIndex_ >= kRingSlots ? 1 : ringIndex_ + 1;
            ring_[size_t(ringIndex_ - 1)] = frame; // shared, not copied: the frame is immutable
        }
    }
    FramePtr display = renderPaneDisplay(*frame, view());
    if (generation != generation_)
        return; // the pane moved on while the frame rendered; its clear is queued behind this job
    display_.store(display);
    if (hooks_.rendered)
        hooks_.rendered(number_, display, frame, generation);
}

void SplitPane::reportLost(uint64_t generation, const std::string& reason, bool unplugged)
{
    // Once per start, whichever of the source's threads reports first.
    uint64_t seen = lostGeneration_.load();
    while (seen < generation)
        if (lostGeneration_.compare_exchange_weak(seen, generation)) {
            if (generation != generation_)
                return;
            if (unplugged && hooks_.disconnected)
                hooks_.disconnected(number_, generation);
            else if (hooks_.lost)
                hooks_.lost(number_, generation, reason);
            return;
        }
}

int64_t SplitPane::ringIndex() const
{
    std::lock_guard lock(ringMutex_);
    return ringIndex_;
}

FramePtr SplitPane::ringStill() const
{
    std::lock_guard lock(ringMutex_);
    const int slot = ringSlotBefore(ringIndex_);
    platformLog("< CaptureNew_SS" + std::to_string(number_) + ": nIdx_ciImageSS_OriStream" + std::to_string(number_) +
                ": " + std::to_string(ringIndex_) + " >");
    if (slot == 0) {
        platformLog("< Using nIdx:default >");
        return lastFrame_.load();
    }
    char used[32];
    std::snprintf(used, sizeof used, "< Using nIdx:%02d >", slot);
    platformLog(used);
    return ring_[size_t(slot - 1)];
}

void SplitPane::emptyRing()
{
    std::lock_guard lock(ringMutex_);
    ring_.fill(nullptr);
}

std::optional<std::vector<uint8_t>> SplitPane::capturePhoto(std::chrono::milliseconds bound)
{
    // Shared with the task: past the bound the task may still run after this returns.
    auto photo = std::make_shared<std::optional<std::vector<uint8_t>>>();
    const uint64_t generation = generation_.load();
    const bool ran = sessionQueue_.sync(
        [this, photo, generation, bound] {
            if (usb_ && generation == generation_)
                *photo = usb_->capturePhoto(bound);
        },
        bound + std::chrono::seconds(1));
    if (!ran)
        return std::nullopt;
    return std::move(*photo);
}

bool SplitPane::drain(std::chrono::milliseconds bound)
{
    return sessionQueue_.drain(bound) && renderQueue_.drain(bound);
}

} // namespace splitscreen
