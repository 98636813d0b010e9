// Document capture: one frame of the camera, zoomed, cropped and turned as the preview shows
// it, straightened by perspective correction for each document found in the live picture (or
// for the user's manual crop), and written in the chosen output format, or stored as a page of
// the multi-page scan. The sequence runs on a worker thread; what it needs of the window comes
// through hooks that hop to the main thread themselves (bounded).
#pragma once

#include "core/GlobalVar.h"
#include "preview/Frame.h"
#include "preview/PreviewGeometry.h"
#include "visualizer/DocumentFiles.h"
#include "visualizer/StillSources.h"

#include <opencv2/core.hpp>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace visualizer {

// A document's corners in frame pixels of the turned frame (origin lower left, y up).
struct DocumentCorners {
    preview::PointD bottomLeft, bottomRight, topRight, topLeft;
};

// What the capture reads of the preview and the settings after the frame is taken.
struct DocumentCaptureState {
    float zoom = 1.f;
    int64_t rotateIndex = 0;
    bool manualCrop = false;
    std::array<platform::CGPoint, 4> handles{}; // bottom left, bottom right, top right, top left (view points)
    std::vector<VNRectangleObservation> rectangles; // view points, as the preview placed them
    preview::RectD renderRect;                      // where the displayed picture lies
    float scale = 1.f;                              // displayed size / frame size
    bool multipleCropping = false;
    // Software interpolation of the selected format: the camera sends dependW x dependH.
    bool swInterpolation = false;
    int formatWidth = 0, formatHeight = 0;
    int64_t dependWidth = 0, dependHeight = 0;
};

// View point to frame pixel: (P - render origin truncated) / scale.
preview::PointD viewToFramePixel(platform::CGPoint p, const preview::RectD& render, float scale);

// The documents of a capture: the manual handles, or the first (every, with multiple cropping)
// rectangle of the list.
std::vector<DocumentCorners> chooseDocuments(const DocumentCaptureState& s);

// The turned frame: the still zoomed about its origin, cut to the live picture's size around its
// centre, turned and moved by the rotation; 8-bit BGR, rows from the top. Empty without a still
// or a live size.
cv::Mat turnedFrame(const preview::FramePtr& still, int liveWidth, int liveHeight, float zoom, int64_t rotateIndex);

// The straightened document: the quadrilateral of the corners mapped onto a rectangle as wide as
// its longer horizontal side and as high as its longer vertical side.
cv::Mat straightenDocument(const cv::Mat& base, const DocumentCorners& corners);
// The straightened document as the recognized outputs read it. A page a 720p or 1080p camera sees
// whole straightens to well under 100 pixels an inch (a 4K camera's to about 150), and a warp at
// that size blurs its strokes by up to half a pixel, past what recognition can restore: a page
// whose longer side is under 2000 pixels is straightened at twice the size, in one cubic warp
// from the camera's picture.
cv::Mat straightenDocumentForReading(const cv::Mat& base, const DocumentCorners& corners);
// Software-interpolated formats scale each document as the preview scales the picture.
cv::Mat finishByFormat(const cv::Mat& document, const DocumentCaptureState& s);

// Document settings of one output.
struct DocumentOutputSettings {
    std::filesystem::path outputFolder;
    std::string outputFormat = "0"; // 0 JPEG, 1 picture PDF, 2..6 recognised documents
    std::string colorMode = "0";
    std::string quality = "2";
    std::string pdfImage = "0";
    std::string prefix;
    std::string namedBy = "0";
    // The recognized formats' road.
    std::string ocrLanguage = "0";
    int searchableCompression = 0;
    std::filesystem::path temporaryFolder; // empty: the system's
    bool cameraPicture = false; // a camera's capture, not a page brought in
};
DocumentOutputSettings documentOutputSettings(const GlobalVar& gv);

// Document OutputFormat values.
enum DocumentOutputFormat : int { kDocJpeg = 0, kDocPicturePdf = 1, kDocSearchablePdf = 2, kDocJpegPdf = 3, kDocText = 4,
                                  kDocExcel = 5, kDocWord = 6 };

// save_VMDocCropOutput_withCIImage: one document into the output folder by the format.
DocumentWriteResult saveDocumentOutput(const cv::Mat& document, const DocumentOutputSettings& s,
                                       std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

// The page file of document i of a multi-page run: "stem_00.jpg" (manual) or "stem_%02ld.jpg".
std::string pageFileName(const std::string& stem, size_t index);
// A stem no page of the folder uses yet: the capture stem, else the stem with "_r2", "_r3", …
// (sorted after the earlier run's pages).
std::string freePageStem(const std::filesystem::path& folder, const std::string& stem);

// The multi-page save's settings.
struct MultiPageSaveSettings {
    std::filesystem::path outputFolder;
    std::string outputFormat = "0"; // Multipage_OutputFormat: 0 picture PDF, other a searchable PDF
    std::string deleteAfterSaving = "0";
    std::string pdfImage = "0";
    std::string prefix;
    std::string namedBy = "0";
    // The searchable PDF's road: Document OutputFormat picks its parameters.
    std::string documentOutputFormat = "2";
    std::string ocrLanguage = "0";
    int searchableCompression = 0;
    std::filesystem::path temporaryFolder; // empty: the system's
};
MultiPageSaveSettings multiPageSaveSettings(const GlobalVar& gv);

struct MultiPageSaveResult {
    bool ok = false;
    std::filesystem::path path; // the PDF
    std::string error;          // in the user's words; the pages are then kept
    bool pagesDeleted = false;
};
// All pages, in order, as one PDF in the output folder; each page picture is embedded as a JPEG
// of the PDF image quality at 300 dpi (the page file itself is left marked 72 dpi). The pages
// are deleted only after the PDF is saved, and only when the setting asks for it; a page that
// cannot be read ends the save with its name, and nothing is lost.
// Multipage_OutputFormat other than 0 recognizes the pages into one searchable PDF; the hooks
// show the saving panel's progress and carry its cancel.
struct MultiPageOcrHooks;
MultiPageSaveResult saveMultiPageScan(const std::vector<std::filesystem::path>& pages, const MultiPageSaveSettings& s,
                                      std::chrono::system_clock::time_point when = std::chrono::system_clock::now(),
                                      const MultiPageOcrHooks* hooks = nullptr);

// A folder of the caller's own, created readable by the user only in the parent folder, removed
// with everything in it when the object goes.
class PrivateTempFolder {
public:
    explicit PrivateTempFolder(const std::filesystem::path& parent);
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
    bool ok() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct DocumentCaptureHooks {
    std::function<void()> disableControls, enableControls; // main thread, waited for
    std::function<void()> showWaiting, hideWaiting;
    std::function<void()> playCaptureSound;
    std::function<void()> updateOutputList;   // single documents
    std::function<void()> updatePageList;     // multi-page scan
    std::function<void(const std::string&)> tellUser;
    std::function<void(const std::string&)> log; // the platform log
    std::function<void(bool)> setSnapshotFinish;
    std::function<preview::SizeI()> liveSize;      // read before the frame is taken
    std::function<DocumentCaptureState()> state;   // read after it
    std::function<DocumentOutputSettings()> outputSettings; // read for each document
    std::function<std::filesystem::path()> temporaryFolder;
    std::function<std::filesystem::path()> pageFolder; // the DocMulti folder
};

struct DocumentCaptureResult {
    size_t documents = 0;                     // straightened documents
    std::vector<std::filesystem::path> saved; // files or pages written
    std::vector<std::string> errors;          // told to the user
};

class DocumentCaptureSequence {
public:
    DocumentCaptureSequence(StillSources& stills, DocumentCaptureHooks hooks) : stills_(stills), hooks_(std::move(hooks)) {}
    // The four capture threads' work: USB or Wi-Fi, single documents or pages.
    DocumentCaptureResult run(const std::string& stamp, bool wifi, bool multiPage);
    bool running() const { return running_.load(); }

private:
    preview::FramePtr grabFrame(const std::filesystem::path& path, bool wifi);

    StillSources& stills_;
    DocumentCaptureHooks hooks_;
    std::atomic<bool> running_{false};
};

} // namespace visualizer
