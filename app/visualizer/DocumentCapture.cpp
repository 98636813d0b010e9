#include "visualizer/DocumentCapture.h"

#include "preview/Picture.h"
#include "visualizer/DocumentOcr.h"
#include "visualizer/ResolutionMarks.h"
#include "visualizer/Snapshot.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;
using preview::PointD;

namespace visualizer {

namespace {

fs::path temporaryFolderOr(const std::string& folder)
{
    return folder.empty() ? fs::temp_directory_path() : fs::path(folder);
}

OcrRoadSettings roadOf(const std::string& language, int compression, const fs::path& folder, bool cameraPicture)
{
    OcrRoadSettings road;
    road.cameraPicture = cameraPicture;
    road.ocrLanguage = language;
    road.searchableCompression = compression;
    road.collatorIdentifier = currentCollatorIdentifier();
    road.temporaryFolder = folder.empty() ? fs::temp_directory_path() : folder;
    road.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    return road;
}

} // namespace

PointD viewToFramePixel(platform::CGPoint p, const preview::RectD& render, float scale)
{
    const double rx = std::trunc(render.x), ry = std::trunc(render.y);
    const double s = scale > 0 ? double(scale) : 1.0;
    return {(p.x - rx) / s, (p.y - ry) / s};
}

std::vector<DocumentCorners> chooseDocuments(const DocumentCaptureState& s)
{
    std::vector<DocumentCorners> docs;
    auto map = [&](platform::CGPoint p) { return viewToFramePixel(p, s.renderRect, s.scale); };
    if (s.manualCrop) {
        docs.push_back({map(s.handles[0]), map(s.handles[1]), map(s.handles[2]), map(s.handles[3])});
        return docs;
    }
    // Corners of found rectangles go through single precision, as they always have.
    auto mapF = [&](platform::CGPoint p) {
        const PointD q = map(p);
        return PointD{double(float(q.x)), double(float(q.y))};
    };
    const size_t n = s.multipleCropping ? s.rectangles.size() : std::min<size_t>(1, s.rectangles.size());
    for (size_t i = 0; i < n; ++i) {
        const VNRectangleObservation& r = s.rectangles[i];
        docs.push_back({mapF(r.bottomLeft), mapF(r.bottomRight), mapF(r.topRight), mapF(r.topLeft)});
    }
    return docs;
}

cv::Mat turnedFrame(const preview::FramePtr& still, int wi, int hi, float zoom, int64_t rotateIndex)
{
    if (!still || still->empty() || wi <= 0 || hi <= 0)
        return {};
    using preview::Picture;
    preview::PicturePtr zoomed = Picture::fromFrame(still);
    if (zoom != 1.f)
        zoomed = zoomed->scaled(zoom);
    const int x = int(zoomed->width() - wi) / 2;
    const int y = int(zoomed->height() - hi) / 2;
    preview::PicturePtr turned = zoomed->cropped({x, y, wi, hi});
    if (rotateIndex >= 1 && rotateIndex <= 5)
        turned = turned->transformed(preview::rotationTransform(wi, hi, rotateIndex), preview::rotatedSize(wi, hi, rotateIndex));
    preview::FramePtr rendered = turned->render();
    if (!rendered || rendered->empty())
        return {};
    cv::Mat view(rendered->height(), rendered->width(), CV_8UC4, const_cast<uint8_t*>(rendered->data()), rendered->stride());
    cv::Mat bgr;
    cv::cvtColor(view, bgr, rendered->format() == preview::PixelFormat::RGBA ? cv::COLOR_RGBA2BGR : cv::COLOR_BGRA2BGR);
    return bgr;
}

namespace {

constexpr int kSmallPageSide = 2000;
constexpr double kSmallPageEnlargement = 2.0;

cv::Mat straightened(const cv::Mat& base, const DocumentCorners& c, double enlargement, int interpolation)
{
    if (base.empty())
        return {};
    const double H = base.rows;
    // Frame pixels count from the lower left; the matrix's rows from the top.
    auto at = [&](PointD p) { return cv::Point2f(float(p.x), float(H - p.y)); };
    const cv::Point2f tl = at(c.topLeft), tr = at(c.topRight), br = at(c.bottomRight), bl = at(c.bottomLeft);
    const double w = std::max(cv::norm(tr - tl), cv::norm(br - bl));
    const double h = std::max(cv::norm(bl - tl), cv::norm(br - tr));
    if (enlargement > 1.0 && std::max(w, h) >= kSmallPageSide)
        enlargement = 1.0;
    const int W = int(std::lround(w * enlargement)), Hh = int(std::lround(h * enlargement));
    if (W < 1 || Hh < 1 || W > 4 * 16384 || Hh > 4 * 16384)
        return {};
    const cv::Point2f src[4] = {tl, tr, br, bl};
    const cv::Point2f dst[4] = {{0, 0}, {float(W), 0}, {float(W), float(Hh)}, {0, float(Hh)}};
    const cv::Mat m = cv::getPerspectiveTransform(src, dst);
    cv::Mat out;
    cv::warpPerspective(base, out, m, cv::Size(W, Hh), enlargement > 1.0 ? interpolation : cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0));
    return out;
}

} // namespace

cv::Mat straightenDocument(const cv::Mat& base, const DocumentCorners& c) { return straightened(base, c, 1.0, cv::INTER_LINEAR); }

cv::Mat straightenDocumentForReading(const cv::Mat& base, const DocumentCorners& c)
{
    return straightened(base, c, kSmallPageEnlargement, cv::INTER_CUBIC);
}

cv::Mat finishByFormat(const cv::Mat& document, const DocumentCaptureState& s)
{
    if (document.empty() || !s.swInterpolation || s.dependWidth <= 0 || s.dependHeight <= 0)
        return document;
    const double fx = double(float(s.formatWidth) / float(s.dependWidth));
    const double fy = double(float(s.formatHeight) / float(s.dependHeight));
    if (!(fx > 0) || !(fy > 0))
        return document;
    cv::Mat out;
    cv::resize(document, out, cv::Size(), fx, fy, cv::INTER_LINEAR);
    return out;
}

DocumentOutputSettings documentOutputSettings(const GlobalVar& gv)
{
    DocumentOutputSettings s;
    s.outputFolder = gv.stringOfPath_Output();
    s.outputFormat = gv.strSettings_Document_OutputFormat_Current();
    s.colorMode = gv.strSettings_Document_ColorMode_Current();
    s.quality = gv.strSettings_Document_Quality_Current();
    s.pdfImage = gv.strSettings_Document_PDFUlvo_Image_Current();
    s.prefix = gv.strSettings_Document_FileNameSettings_Prefix_Current();
    s.namedBy = gv.strSettings_Document_FileNameSettings_NamedBy_Current();
    s.ocrLanguage = gv.strSettings_Document_OCRLanguage_Current();
    s.searchableCompression = gv.nPDFSearchableCompression();
    s.temporaryFolder = temporaryFolderOr(gv.stringOfPath_SharedPublicTemp());
    return s;
}

DocumentWriteResult saveDocumentOutput(const cv::Mat& document, const DocumentOutputSettings& s,
                                       std::chrono::system_clock::time_point when)
{
    DocumentWriteResult r;
    const long long format = settingsInt(s.outputFormat);
    if (format >= kDocSearchablePdf && format <= kDocWord)
        return saveDocumentThroughOcr(ocrPipeline(), document, s, roadOf(s.ocrLanguage, s.searchableCompression, s.temporaryFolder, s.cameraPicture),
                                      when);
    const int colorMode = int(settingsInt(s.colorMode));
    const bool pdf = format == kDocPicturePdf;
    // Values outside the table take the JPEG road, as their extension says.
    OutputNameRequest request{s.outputFolder, s.prefix, namedByForPicture(s.namedBy), pdf ? ".pdf" : ".jpg"};
    std::vector<uint8_t> jpeg;
    std::string error;
    const int quality = pdf ? documentPdfImageQuality(s.pdfImage) : documentJpegQuality(s.quality);
    if (!encodeDocumentJpeg(document, colorMode, quality, jpeg, error)) {
        r.error = "The document could not be saved: " + error + ".";
        return r;
    }
    if (!pdf)
        return publishDocumentBytes(jpeg, request, when);
    std::vector<uint8_t> bytes;
    if (!buildJpegPdf({jpeg}, bytes, error)) {
        r.error = "The PDF could not be made: " + error + ".";
        return r;
    }
    return publishDocumentBytes(bytes, request, when);
}

std::string pageFileName(const std::string& stem, size_t index)
{
    char text[32];
    std::snprintf(text, sizeof text, "_%02lu.jpg", static_cast<unsigned long>(index));
    return stem + text;
}

std::string freePageStem(const fs::path& folder, const std::string& stem)
{
    std::error_code ec;
    std::string candidate = stem;
    for (int n = 2; n < 10000 && fs::exists(folder / pageFileName(candidate, 0), ec); ++n)
        candidate = stem + "_r" + std::to_string(n);
    return candidate;
}

MultiPageSaveSettings multiPageSaveSettings(const GlobalVar& gv)
{
    MultiPageSaveSettings s;
    s.outputFolder = gv.stringOfPath_Output();
    s.outputFormat = gv.strSettings_Document_Multipage_OutputFormat_Current();
    s.deleteAfterSaving = gv.strSettings_Document_Multipage_DeleteImagesAfterSaving_Current();
    s.pdfImage = gv.strSettings_Document_PDFUlvo_Image_Current();
    s.prefix = gv.strSettings_Document_FileNameSettings_Prefix_Current();
    s.namedBy = gv.strSettings_Document_FileNameSettings_NamedBy_Current();
    s.documentOutputFormat = gv.strSettings_Document_OutputFormat_Current();
    s.ocrLanguage = gv.strSettings_Document_OCRLanguage_Current();
    s.searchableCompression = gv.nPDFSearchableCompression();
    s.temporaryFolder = temporaryFolderOr(gv.stringOfPath_SharedPublicTemp());
    return s;
}

MultiPageSaveResult saveMultiPageScan(const std::vector<fs::path>& pages, const MultiPageSaveSettings& s,
                                      std::chrono::system_clock::time_point when, const MultiPageOcrHooks* hooks)
{
    MultiPageSaveResult r;
    if (pages.empty()) {
        r.ok = true; // nothing to save
        return r;
    }
    if (settingsInt(s.outputFormat) != 0)
        return saveMultiPageScanThroughOcr(ocrPipeline(), pages, s, s.documentOutputFormat,
                                           roadOf(s.ocrLanguage, s.searchableCompression, s.temporaryFolder, false),
                                           hooks ? *hooks : MultiPageOcrHooks{}, when);
    const int quality = multipagePdfImageQuality(s.pdfImage);
    std::vector<std::vector<uint8_t>> jpegs;
    for (const fs::path& page : pages) {
        funcChangeJpegWith72dpi(page);
        cv::Mat picture;
        try {
            picture = cv::imread(page.string(), cv::IMREAD_COLOR);
        } catch (const cv::Exception&) {
        }
        std::vector<uint8_t> jpeg;
        std::string error;
        if (picture.empty() || !encodeDocumentJpeg(picture, kColorAsCaptured, quality, jpeg, error)) {
            r.error = "The page " + page.filename().string() + " cannot be read; nothing was saved and the pages are kept.";
            return r;
        }
        jpegs.push_back(std::move(jpeg));
    }
    std::vector<uint8_t> pdf;
    std::string error;
    if (!buildJpegPdf(jpegs, pdf, error)) {
        r.error = "The PDF could not be made (" + error + "); the pages are kept.";
        return r;
    }
    const DocumentWriteResult w = publishDocumentBytes(pdf, {s.outputFolder, s.prefix, namedByForPicture(s.namedBy), ".pdf"}, when);
    if (!w.ok) {
        r.error = w.error + " The pages are kept.";
        return r;
    }
    r.ok = true;
    r.path = w.path;
    if (settingsInt(s.deleteAfterSaving) == 1) {
        std::error_code ec;
        for (const fs::path& page : pages)
            fs::remove(page, ec);
        r.pagesDeleted = true;
    }
    return r;
}

PrivateTempFolder::PrivateTempFolder(const fs::path& parent)
{
    std::error_code ec;
    fs::create_directories(parent, ec);
    std::string tmpl = (parent / ".solvik-capture-XXXXXX").string();
    if (::mkdtemp(tmpl.data()))
        path_ = tmpl;
}

PrivateTempFolder::~PrivateTempFolder()
{
    if (path_.empty())
        return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

preview::FramePtr DocumentCaptureSequence::grabFrame(const fs::path& path, bool wifi)
{
    bool got;
    if (!wifi)
        got = stills_.useRing() ? stills_.funcUSBCaptureNew_Visualizer(path, stills_.currentRingIndex())
                                : stills_.funcCapturePhotoOutput_Visualizer(path);
    else
        got = stills_.useRing() ? stills_.funcWiFiCaptureNew_Visualizer(path, stills_.currentRingIndex())
                                : stills_.captureLivePicture(path);
    return got ? readStill(path) : nullptr;
}

DocumentCaptureResult DocumentCaptureSequence::run(const std::string& stamp, bool wifi, bool multiPage)
{
    auto call = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    auto log = [&](const std::string& line) {
        if (hooks_.log)
            hooks_.log(line);
    };
    DocumentCaptureResult result;
    running_.store(true);
    if (hooks_.setSnapshotFinish)
        hooks_.setSnapshotFinish(false);
    call(hooks_.disableControls);
    call(hooks_.showWaiting);

    const preview::SizeI live = hooks_.liveSize ? hooks_.liveSize() : preview::SizeI{};
    // The frame goes into a folder of this run's own: no other user or run can plant or share it.
    const fs::path tempParent = hooks_.temporaryFolder ? hooks_.temporaryFolder() : fs::temp_directory_path();
    PrivateTempFolder temp(tempParent);
    preview::FramePtr still;
    if (temp.ok())
        still = grabFrame(temp.path() / (stamp + ".jpg"), wifi);
    else
        result.errors.push_back("No temporary folder could be made in " + tempParent.string() + ".");

    const DocumentCaptureState st = hooks_.state ? hooks_.state() : DocumentCaptureState{};
    const cv::Mat base = turnedFrame(still, live.width, live.height, st.zoom, st.rotateIndex);
    if (base.empty() && temp.ok())
        result.errors.push_back("No picture came from the camera.");
    std::vector<DocumentCorners> docs = base.empty() ? std::vector<DocumentCorners>{} : chooseDocuments(st);

    const fs::path pageFolder = multiPage && hooks_.pageFolder ? hooks_.pageFolder() : fs::path();
    const std::string pageStem = multiPage ? freePageStem(pageFolder, stamp) : std::string();
    for (size_t i = 0; i < docs.size(); ++i) {
        const DocumentCorners& c = docs[i];
        if (wifi && !multiPage && !st.manualCrop && i < st.rectangles.size()) {
            const VNRectangleObservation& o = st.rectangles[i];
            char before[320];
            std::snprintf(before, sizeof before, "< O:BL(%d,%d), BR(%d,%d), TR(%d,%d), TL(%d,%d), Scale(%f), nDiff(%d,%d) >",
                          int(o.bottomLeft.x), int(o.bottomLeft.y), int(o.bottomRight.x), int(o.bottomRight.y), int(o.topRight.x),
                          int(o.topRight.y), int(o.topLeft.x), int(o.topLeft.y), double(st.scale), int(st.renderRect.x),
                          int(st.renderRect.y));
            log(before);
            char line[256];
            std::snprintf(line, sizeof line, "< N:BL(%d,%d), BR(%d,%d), TR(%d,%d), TL(%d,%d) >", int(c.bottomLeft.x),
                          int(c.bottomLeft.y), int(c.bottomRight.x), int(c.bottomRight.y), int(c.topRight.x), int(c.topRight.y),
                          int(c.topLeft.x), int(c.topLeft.y));
            log(line);
        }
        const DocumentOutputSettings s = hooks_.outputSettings ? hooks_.outputSettings() : DocumentOutputSettings{};
        const long long format = settingsInt(s.outputFormat);
        const bool read = !multiPage && format >= kDocSearchablePdf && format <= kDocWord;
        const cv::Mat doc = finishByFormat(read ? straightenDocumentForReading(base, c) : straightenDocument(base, c), st);
        if (doc.empty()) {
            result.errors.push_back("A document's corners do not make a picture.");
            continue;
        }
        ++result.documents;
        DocumentWriteResult w;
        if (multiPage) {
            w = saveDocumentJpeg(doc, pageFolder / pageFileName(pageStem, i), int(settingsInt(s.colorMode)), 100);
        } else {
            DocumentOutputSettings captured = s;
            captured.cameraPicture = true; // straightened from the camera's picture
            w = saveDocumentOutput(doc, captured);
            if (w.ok)
                log("< Output:" + w.path.string() + " >");
        }
        if (w.ok)
            result.saved.push_back(w.path);
        else
            result.errors.push_back(w.error);
    }

    if (!result.saved.empty())
        call(hooks_.playCaptureSound);
    call(multiPage ? hooks_.updatePageList : hooks_.updateOutputList);
    if (!result.errors.empty() && hooks_.tellUser) {
        // One message for the run; the same reason for several documents is said once.
        std::string text;
        for (const auto& e : result.errors)
            if (text.find(e) == std::string::npos)
                text += (text.empty() ? "" : "\n") + e;
        hooks_.tellUser(text);
    }
    if (hooks_.setSnapshotFinish)
        hooks_.setSnapshotFinish(true);
    call(hooks_.enableControls);
    call(hooks_.hideWaiting);
    running_.store(false);
    return result;
}

} // namespace visualizer
