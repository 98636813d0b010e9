#include "preview/PreviewPipeline.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

namespace preview {

namespace {

// A stop lets the render steps already queued finish within this bound.
constexpr auto kStopDrainBound = std::chrono::seconds(5);
// The longest a render step waits for its main-thread work.
constexpr auto kMainThreadStepBound = std::chrono::seconds(2);
// After a re-layout trigger, this many frames lay the picture out and centre it again.
constexpr uint64_t kFirstRenderFrames = 10;
// Recording buffers kept per size; a writer this far behind makes the next frame be skipped.
constexpr size_t kRecordingBuffersPerSize = 8;

} // namespace

PreviewPipeline::PreviewPipeline(SettingsSource settings, PreviewHooks hooks, bool hopToMainThread)
    : settings_(std::move(settings)), hooks_(std::move(hooks)), hopToMainThread_(hopToMainThread)
{
}

PreviewPipeline::~PreviewPipeline()
{
    stopping_ = true;
    renderQueue_.drain(kStopDrainBound);
    pipQueue_.drain(kStopDrainBound);
}

void PreviewPipeline::resetBackups()
{
    renderQueue_.async([this] {
        rotateBackup_ = -1;
        previewStatusBackup_ = -1;
        areaWBackup_ = areaHBackup_ = 0;
    });
}

void PreviewPipeline::deliverFrame(FramePtr frame, FeedKind kind)
{
    if (!frame || stopping_)
        return;
    if (mailbox_.put(std::move(frame)))
        ++dropped_;
    renderQueue_.async([this, kind] { renderStep(kind); });
}

void PreviewPipeline::deliverPipFrame(FramePtr frame)
{
    if (!frame || stopping_)
        return;
    pipMailbox_.put(std::move(frame));
    pipQueue_.async([this] { renderStepPIP(); });
}

bool PreviewPipeline::drain(std::chrono::milliseconds bound) { return renderQueue_.drain(bound) && pipQueue_.drain(bound); }

PicturePtr PreviewPipeline::ring(int slot) const
{
    if (slot < 1 || slot > kRingSize)
        return nullptr;
    return ring_[size_t(slot - 1)].load();
}

RectD PreviewPipeline::renderRect() const
{
    std::lock_guard lock(rectMutex_);
    return renderRect_;
}

void PreviewPipeline::onMain(const std::function<void()>& work)
{
    if (!work || stopping_)
        return;
    if (hopToMainThread_)
        platform::MainThread::runAndWait(work, kMainThreadStepBound);
    else
        work();
}

void PreviewPipeline::renderStep(FeedKind kind)
{
    FramePtr frame = mailbox_.take();
    if (!frame || stopping_)
        return;
    const PreviewSettings st = settings_();
    if (!st.mainModeVisualizer)
        return;
    const int W = frame->width(), H = frame->height();
    if (kind == FeedKind::WiFi && (W != st.mainFormatWidth || H != st.mainFormatHeight))
        return; // a stream of another size than the chosen format is not shown

    // Re-layout triggers.
    if (st.rotateIndex != rotateBackup_) {
        rotateBackup_ = st.rotateIndex;
        firstRender_ = true;
    }
    if (st.areaWidth != areaWBackup_ || st.areaHeight != areaHBackup_) {
        areaWBackup_ = st.areaWidth;
        areaHBackup_ = st.areaHeight;
        firstRender_ = true;
    }
    if (st.previewStatus != previewStatusBackup_) {
        previewStatusBackup_ = st.previewStatus;
        firstRender_ = true;
    }

    // Live picture and ring, unless frozen.
    PicturePtr live = live_.load();
    if (!st.freeze || !live) {
        live = Picture::fromFrame(frame);
        live_.store(live);
        const int64_t idx = nextRingIndex(ringIndex_);
        ring_[size_t(idx - 1)].store(live);
        ringIndex_ = idx;
    }

    // Zoom, crop, rotation and the move back to the origin.
    PicturePtr zoomed = live->scaled(st.zoom);
    zoom_.store(zoomed);
    const RectI cropRect = zoomCropRect(W, H, st.zoom);
    PicturePtr crop = zoomed->cropped(cropRect);
    crop_.store(crop);
    PicturePtr rotated = crop->transformed(rotationTransform(W, H, rotateBackup_), rotatedSize(W, H, rotateBackup_));
    rotate_.store(rotated);
    if (!st.colour.isDefault())
        rotated = rotated->withColour(st.colour);
    rotateMove_.store(rotated);

    if (kind == FeedKind::USB) {
        PicturePtr pip = pipResize_.load();
        if (st.pipOn && st.pipCaptureWithMerge == kCaptureWithMergeOn && pip) {
            const PointD at = pipMergeOffset(rotated->width(), rotated->height(), pip->width(), pip->height(), st.pipMergePosition);
            combinePIP_.store(rotated->composited(pip, at));
        } else {
            combinePIP_.store(rotated);
        }
    } else {
        wifiRecording_.store(rotated);
    }

    // Window scale and placement.
    const float s = windowScale(st.previewStatus, st.areaWidth, st.areaHeight, rotated->width(), rotated->height());
    docScale_ = s;
    if (st.previewStatus == kPreviewFit)
        docFitScale_ = s;
    PicturePtr disp = rotated->scaled(s);
    display_.store(disp);
    const RectD rect = displayPlacement(st.areaWidth, st.areaHeight, disp->width(), disp->height());
    {
        std::lock_guard lock(rectMutex_);
        renderRect_ = rect;
    }
    if (st.previewStatus == kPreviewFit) {
        docFitDiffX_ = int(rect.x);
        docFitDiffY_ = int(rect.y);
    }

    FramePtr pixels = disp->render();
    if (hooks_.displayPreview)
        onMain([h = hooks_.displayPreview, pixels, rect] { h(pixels, rect); });
    ++rendered_;

    if (st.funcExpandSelected == kDocumentCrop && hooks_.trackDocument)
        hooks_.trackDocument(disp, rect);

    if (firstRender_ || (st.funcExpandSelected == kDocumentCrop && st.previewStatus == kPreviewFit)) {
        if (st.snapshotFinish && hooks_.hideWaitingIndicator)
            onMain(hooks_.hideWaitingIndicator);
        if (hooks_.layoutCentre) {
            const PointD scroll = centreScrollPoint(st.previewStatus, disp->width(), disp->height(), st.areaWidth, st.areaHeight);
            onMain([h = hooks_.layoutCentre, pixels, status = st.previewStatus, scroll] { h(pixels, status, scroll); });
        }
        if (++count1stRender_ >= kFirstRenderFrames) {
            firstRender_ = false;
            count1stRender_ = 0;
        }
        onMain(hooks_.updateAnnotations1stRender);
        if (st.funcExpandSelected == kDocumentCrop)
            onMain(hooks_.updateDocCrop1stRender);
        if (st.maskOn)
            onMain(hooks_.updateMask);
        if (st.highlightOn)
            onMain(hooks_.updateHighlight);
    }
}

void PreviewPipeline::renderStepPIP()
{
    FramePtr frame = pipMailbox_.take();
    if (!frame || stopping_)
        return;
    const PreviewSettings st = settings_();
    PicturePtr pip = Picture::fromFrame(frame);
    pipLive_.store(pip);
    const float s = pipMergeScale(st.mainFormatHeight, frame->width(), frame->height());
    pipResize_.store(pip->scaled(s));
    if (hooks_.displayPIP)
        onMain([h = hooks_.displayPIP, frame] { h(frame); });
}

std::shared_ptr<Frame> PreviewPipeline::recordingBuffer(SizeI size, PixelFormat format)
{
    std::lock_guard lock(poolMutex_);
    auto& pool = pools_[{size.width, size.height}];
    for (auto& buf : pool)
        if (buf.use_count() == 1 && buf->format() == format) // no earlier frame holds it any more
            return buf;
    if (pool.size() >= kRecordingBuffersPerSize)
        return nullptr; // the writer is far behind: skip this frame instead of growing without bound
    pool.push_back(std::make_shared<Frame>(size.width, size.height, format));
    return pool.back();
}

FramePtr PreviewPipeline::convertForRecording(const FrameTiming& timing, int formatW, int formatH, bool softwareRotation,
                                              int64_t rotateIndex, FeedKind kind)
{
    const auto rs = kind == FeedKind::USB ? usbRecordingSize(formatW, formatH, softwareRotation, rotateIndex)
                                          : wifiRecordingSize(formatW, formatH, rotateIndex);
    if (!rs)
        return nullptr;
    PicturePtr picture = kind == FeedKind::USB ? combinePIP_.load() : wifiRecording_.load();
    if (!picture)
        return nullptr;
    FramePtr pixels = picture->render();
    if (!pixels)
        return nullptr;
    const PixelFormat fmt = rs->format == RecordPixelFormat::RGBA ? PixelFormat::RGBA : PixelFormat::BGRA;
    std::shared_ptr<Frame> buf = recordingBuffer(rs->size, fmt);
    if (!buf)
        return nullptr;

    // The picture's origin (bottom left) at the buffer's origin, one unit per pixel.
    cv::Mat dst(buf->height(), buf->width(), CV_8UC4, buf->data(), buf->stride());
    cv::Mat src(pixels->height(), pixels->width(), CV_8UC4, const_cast<uint8_t*>(pixels->data()), pixels->stride());
    const int w = std::min(src.cols, dst.cols);
    const int h = std::min(src.rows, dst.rows);
    if (w < dst.cols || h < dst.rows)
        dst.setTo(cv::Scalar::all(0));
    if (w > 0 && h > 0) {
        cv::Mat from = src(cv::Rect(0, src.rows - h, w, h));
        cv::Mat to = dst(cv::Rect(0, dst.rows - h, w, h));
        if (fmt == PixelFormat::RGBA)
            cv::cvtColor(from, to, cv::COLOR_BGRA2RGBA);
        else
            from.copyTo(to);
    }
    buf->timing = timing;
    buf->sequence = pixels->sequence;
    return buf;
}

} // namespace preview
