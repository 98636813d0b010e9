// Document rectangle tracking in the preview: while the document-crop panel is open, every
// rendered frame keeps the document outline up to date. Manual corners follow a switch between
// Fit and one-to-one; detected rectangles are placed into preview-area coordinates, and the
// capture button follows whether a document is seen (cleared after five frames without one).
#pragma once

#include "preview/Frame.h"
#include "preview/PreviewGeometry.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace preview {

// A found rectangle: corners normalised to 0..1 of the picture (origin bottom left), or in
// preview-area points once placed.
struct RectangleObservation {
    PointD topLeft, bottomLeft, bottomRight, topRight;
    float confidence = 1.f;
    bool operator==(const RectangleObservation&) const = default;
};

// Rectangle detection in a frame.
class RectangleDetector {
public:
    virtual ~RectangleDetector() = default;
    // At most one rectangle unless `multiple`; aspect 0.2 .. 1.0; at least 0.2 of the picture.
    virtual std::vector<RectangleObservation> detect(const Frame& picture, bool multiple) = 0;
};

// Contours of a Canny edge map reduced to convex four-point outlines.
class OpenCvRectangleDetector final : public RectangleDetector {
public:
    std::vector<RectangleObservation> detect(const Frame& picture, bool multiple) override;
};

// Where the image-geometry module is loaded from: the absolute path of the module built with
// the program.
std::string quneimpModulePath();

// The page corner search of the kit's image-geometry module, loaded from an absolute path. It
// finds one page; for several pages, when it finds none, or when the module cannot be loaded,
// the fallback detector answers.
class ImpRectangleDetector final : public RectangleDetector {
public:
    explicit ImpRectangleDetector(std::shared_ptr<RectangleDetector> fallback = std::make_shared<OpenCvRectangleDetector>(),
                                  const std::string& modulePath = quneimpModulePath());
    ~ImpRectangleDetector() override;
    std::vector<RectangleObservation> detect(const Frame& picture, bool multiple) override;
    bool moduleLoaded() const { return search_ != nullptr; }

private:
    struct Functions;
    std::shared_ptr<RectangleDetector> fallback_;
    void* module_ = nullptr;
    const Functions* search_ = nullptr;
    std::unique_ptr<Functions> functions_;
};

// The detector the document-crop panel uses.
std::shared_ptr<RectangleDetector> makeDocumentRectangleDetector();

// The tracking state kept between frames, and what a frame changes of the window.
struct DocumentTrackingState {
    bool manualCrop = false;
    std::array<PointD, 4> manualCorners{}; // lower left, lower right, upper right, upper left
    int64_t cornersPreviewStatus = 0;      // presentation the manual corners are in
    std::vector<RectangleObservation> withPrevOffset; // rectangles in preview-area points
    uint64_t misses = 0;                   // frames in a row without a rectangle
    bool perspectiveCorrection = false;
};

struct DocumentTrackingActions {
    std::function<void()> enableCapture;
    std::function<void()> disableCapture;
    std::function<void()> redrawOverlay;
};

struct DocumentFrameInputs {
    int64_t previewStatus = 0;
    float fitScale = 1.f;
    int fitDiffX = 0, fitDiffY = 0;
    RectD renderRect;         // where the displayed picture lies
    bool multiPageSaving = false;
    bool snapshotFinish = true;
    bool multipleCropping = false;
};

class DocumentTracker {
public:
    explicit DocumentTracker(std::shared_ptr<RectangleDetector> detector);
    // One rendered frame (render queue). The state is replaced whole, so readers on other
    // threads see either the previous or the new rectangles.
    void onFrame(const Frame& display, const DocumentFrameInputs& in, const DocumentTrackingActions& actions);

    DocumentTrackingState state() const;
    void setManualCrop(bool on, std::array<PointD, 4> corners, int64_t status);

private:
    std::shared_ptr<RectangleDetector> detector_;
    mutable std::mutex mutex_;
    DocumentTrackingState state_;
};

} // namespace preview
