#include "visualizer/Snapshot.h"

#include "preview/PreviewGeometry.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

namespace fs = std::filesystem;
using preview::Affine;
using preview::Picture;
using preview::PicturePtr;

namespace visualizer {

preview::FramePtr readStill(const fs::path& path)
{
    cv::Mat bgr = cv::imread(path.string(), cv::IMREAD_COLOR);
    if (bgr.empty())
        return nullptr;
    auto frame = std::make_shared<preview::Frame>(bgr.cols, bgr.rows);
    cv::Mat view(frame->height(), frame->width(), CV_8UC4, frame->data(), frame->stride());
    cv::cvtColor(bgr, view, cv::COLOR_BGR2BGRA);
    return frame;
}

preview::SizeI snapshotPipSize(int liveW, int liveH)
{
    if (liveH <= 0)
        return {};
    const int ph = liveH / 4;
    return {int(int64_t(liveW) * ph / liveH), ph};
}

PicturePtr composeSnapshot(const preview::FramePtr& mainStill, const preview::FramePtr& pipStill,
                           const preview::FramePtr& annotationLayer, const SnapshotGeometry& g, std::string* error,
                           const std::function<void(const std::string&)>& log)
{
    auto say = [&](const char* line) {
        if (log)
            log(line);
    };
    auto fail = [&](const char* why) -> PicturePtr {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!mainStill || mainStill->empty())
        return fail("no still came from the camera");
    const int wi = g.liveWidth, hi = g.liveHeight;
    if (wi <= 0 || hi <= 0)
        return fail("there is no live picture");

    // Zoom, then the centre window of the live picture's size (picture coordinates, y up).
    PicturePtr zoomed = Picture::fromFrame(mainStill)->scaled(g.zoom);
    const int x = int(zoomed->width() - wi) / 2;
    const int y = int(zoomed->height() - hi) / 2;
    PicturePtr base = zoomed->cropped({x, y, wi, hi});
    base = base->transformed(preview::rotationTransform(wi, hi, g.rotateIndex), preview::rotatedSize(wi, hi, g.rotateIndex));
    say("< Snapshot: Capture4Main with Zoom/Crop/Rotate/Move >\n");

    if (g.mergePip && pipStill && !pipStill->empty()) {
        // The PIP follows the unturned live picture, stretched to exactly pw x ph.
        const preview::SizeI p = snapshotPipSize(wi, hi);
        if (p.width > 0 && p.height > 0) {
            Affine stretch;
            stretch.a = double(p.width) / pipStill->width();
            stretch.e = double(p.height) / pipStill->height();
            PicturePtr pip = Picture::fromFrame(pipStill)->transformed(stretch, p);
            base = base->composited(pip, preview::pipMergeOffset(base->width(), base->height(), p.width, p.height, g.mergePosition));
        }
    }
    say("< Snapshot: Capture4Main with Combine PIP >\n");
    if (annotationLayer && !annotationLayer->empty())
        base = base->composited(Picture::fromFrame(annotationLayer), {0, 0});
    say("< Snapshot: Capture4Main with Combine Annotations >\n");

    if (g.swInterpolation && g.dependWidth > 0 && g.dependHeight > 0) {
        Affine up;
        up.a = double(float(g.formatWidth) / float(g.dependWidth));
        up.e = double(float(g.formatHeight) / float(g.dependHeight));
        base = base->transformed(up, {int(std::lround(base->width() * up.a)), int(std::lround(base->height() * up.e))});
        say("< Snapshot: Capture4Main with SWInt. Final >\n");
    } else {
        say("< Snapshot: Capture4Main with Final >\n");
    }
    return base;
}

static cv::Mat toBgr(const preview::FramePtr& f)
{
    cv::Mat view(f->height(), f->width(), CV_8UC4, const_cast<uint8_t*>(f->data()), f->stride());
    cv::Mat bgr;
    cv::cvtColor(view, bgr, f->format() == preview::PixelFormat::RGBA ? cv::COLOR_RGBA2BGR : cv::COLOR_BGRA2BGR);
    return bgr;
}

SnapshotFileResult SnapshotSequence::run(const std::string& stamp, bool wifi)
{
    auto log = [&](const std::string& line) {
        if (hooks_.log)
            hooks_.log(line);
    };
    auto call = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    log("< Snapshot: Start >\n");
    finished_.store(false);
    call(hooks_.disableComponentWhenSnapshotStart);

    const SnapshotGeometry geometry = hooks_.geometry ? hooks_.geometry() : SnapshotGeometry{};
    const bool annotations = hooks_.annotationsOn && hooks_.annotationsOn();
    const bool withPip = !wifi && geometry.mergePip && hooks_.pipShown && hooks_.pipShown();

    std::error_code ec;
    const fs::path pipPath = temp_ / (stamp + "_PIP.jpg");
    const fs::path mainPath = temp_ / (stamp + ".jpg");
    preview::FramePtr pipStill;
    if (withPip) {
        log("< Snapshot: PIP >\n");
        if (stills_.funcCapturePhotoOutput_VisualizerPIP(pipPath))
            pipStill = readStill(pipPath);
        log("< Snapshot: PIP finish. >\n");
    }
    log("< Snapshot: Main >\n");
    bool gotMain;
    if (!wifi)
        gotMain = stills_.funcCapturePhotoOutput_Visualizer(mainPath);
    else if (stills_.useRing())
        gotMain = stills_.funcWiFiCaptureNew_Visualizer(mainPath, stills_.currentRingIndex());
    else
        gotMain = stills_.captureLivePicture(mainPath);
    preview::FramePtr mainStill = gotMain ? readStill(mainPath) : nullptr;
    log("< Snapshot: Main finish. >\n");

    if (hooks_.setDisappearInkUpdate)
        hooks_.setDisappearInkUpdate(false);
    preview::FramePtr layer;
    bool drawnUnderFit = false;
    if (hooks_.annotationLayer) {
        const preview::SizeI size = hooks_.rotateMoveSize ? hooks_.rotateMoveSize() : preview::SizeI{};
        layer = hooks_.annotationLayer(size.width, size.height, drawnUnderFit);
        log("< Snapshot: Generate annotations finish. >\n");
    }

    SnapshotFileResult result;
    std::string why;
    PicturePtr picture = composeSnapshot(mainStill, withPip ? pipStill : nullptr, annotations ? layer : nullptr, geometry, &why, log);
    preview::FramePtr rendered = picture ? picture->render() : nullptr;
    if (!rendered || rendered->empty()) {
        result.error = "The snapshot could not be taken: " + (why.empty() ? std::string("the picture is empty") : why) + ".";
    } else {
        SnapshotFileSettings settings = hooks_.fileSettings ? hooks_.fileSettings() : SnapshotFileSettings{};
        result = writeSnapshotFile(toBgr(rendered), settings);
        if (result.status == SnapshotFileResult::Status::Saved)
            log("< Snapshot: Outupt:" + result.path.string() + " >\n");
    }

    if (withPip)
        fs::remove(pipPath, ec);
    fs::remove(mainPath, ec);
    if (hooks_.setDisappearInkUpdate)
        hooks_.setDisappearInkUpdate(true);
    if (result.status == SnapshotFileResult::Status::Saved)
        call(hooks_.playCaptureSound);
    else if (hooks_.tellUser) // an unknown format writes nothing, which the user must learn too
        hooks_.tellUser(result.error);
    if (hooks_.afterAnnotations)
        hooks_.afterAnnotations(drawnUnderFit);
    call(hooks_.updateTableViewOutput);
    finished_.store(true);
    call(hooks_.enableComponentWhenSnapshotFinish);
    log("< Snapshot: Finish >\n\n");
    return result;
}

} // namespace visualizer
