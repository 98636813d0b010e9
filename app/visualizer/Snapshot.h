// The snapshot: a fresh still of the camera, zoomed, cropped and turned as the preview shows
// it, with the picture-in-picture still set into a corner and the annotation layer over it,
// written as a picture file. The sequence runs on its own worker thread; everything it needs
// of the window comes through hooks that run on the main thread and are waited for (bounded).
#pragma once

#include "preview/Frame.h"
#include "preview/Picture.h"
#include "visualizer/SnapshotFile.h"
#include "visualizer/StillSources.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

namespace visualizer {

struct SnapshotGeometry {
    int liveWidth = 0; // extent of the live picture when the still was taken
    int liveHeight = 0;
    float zoom = 1.f;
    int64_t rotateIndex = 0;
    bool mergePip = false;
    int mergePosition = 1;
    // Software interpolation: the camera sends dependW x dependH, the format is offered at
    // formatW x formatH and the snapshot is scaled up to it.
    bool swInterpolation = false;
    int formatWidth = 0, formatHeight = 0, dependWidth = 0, dependHeight = 0;
};

// The composed picture; null (with the reason) when a still is missing or there is no live
// picture to size it by.
preview::PicturePtr composeSnapshot(const preview::FramePtr& mainStill, const preview::FramePtr& pipStill,
                                    const preview::FramePtr& annotationLayer, const SnapshotGeometry& g,
                                    std::string* error = nullptr,
                                    const std::function<void(const std::string&)>& log = {});

// The PIP's size in the snapshot: a quarter of the live height, the live picture's aspect.
preview::SizeI snapshotPipSize(int liveW, int liveH);

// Reads a still JPEG into a frame (null when missing or unreadable).
preview::FramePtr readStill(const std::filesystem::path& path);

// Hooks are called on the snapshot's worker thread; those that touch the window hop to the
// main thread themselves and wait (bounded).
struct SnapshotHooks {
    std::function<void()> disableComponentWhenSnapshotStart;
    std::function<void()> enableComponentWhenSnapshotFinish;
    // The annotation layer of the given size (transparent BGRA), or null for none; also says
    // through `drawnUnderFit` whether the preview must return to fit afterwards.
    std::function<preview::FramePtr(int w, int h, bool& drawnUnderFit)> annotationLayer;
    // Empties the output list of annotation objects; returns the preview to fit when an object
    // was drawn under fit.
    std::function<void(bool drawnUnderFit)> afterAnnotations;
    std::function<void()> playCaptureSound;
    std::function<void()> updateTableViewOutput;
    std::function<void(const std::string& message)> tellUser;
    // Any thread: the state read once per snapshot.
    std::function<SnapshotGeometry()> geometry;
    std::function<preview::SizeI()> rotateMoveSize; // size of the annotation layer
    std::function<SnapshotFileSettings()> fileSettings;
    std::function<bool()> annotationsOn; // Snapshot / Annotations is 1
    std::function<bool()> pipShown;
    std::function<void(bool)> setDisappearInkUpdate; // false while the snapshot copies the strokes
    std::function<void(const std::string&)> log;
};

class SnapshotSequence {
public:
    SnapshotSequence(StillSources& stills, SnapshotHooks hooks, std::filesystem::path temporaryFolder)
        : stills_(stills), hooks_(std::move(hooks)), temp_(std::move(temporaryFolder))
    {
    }
    // isSnapshotFinish: no snapshot is running.
    bool isSnapshotFinish() const { return finished_.load(); }

    // threadFunc_Snapshot: / threadFunc_WifiSnapshot: (run on the caller's worker thread).
    SnapshotFileResult threadFunc_Snapshot(const std::string& stamp) { return run(stamp, false); }
    SnapshotFileResult threadFunc_WifiSnapshot(const std::string& stamp) { return run(stamp, true); }

private:
    SnapshotFileResult run(const std::string& stamp, bool wifi);

    StillSources& stills_;
    SnapshotHooks hooks_;
    std::filesystem::path temp_;
    std::atomic<bool> finished_{true};
};

} // namespace visualizer
