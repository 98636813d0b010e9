#include "visualizer/DocumentOcr.h"

#include "visualizer/PictureRotation.h"
#include "visualizer/ResolutionMarks.h"

#include <opencv2/imgcodecs.hpp>

#include <pthread.h>

#include <thread>

namespace fs = std::filesystem;

namespace visualizer {

using namespace Qune;

namespace {

constexpr int kOcrJpegQuality = 100;
constexpr size_t kExportThreads = 4;

// The road's own hold on the pipeline: its set-up is released and its page files removed
// however the road ends.
class Road {
public:
    explicit Road(OcrPipeline& p) : p_(p), lock_(p.road()) {}
    ~Road()
    {
        try {
            p_.OcrPipelineRelease();
        } catch (...) {
        }
        p_.state().cameraPicture = false;
        p_.removeTemporaryFiles();
    }
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

private:
    OcrPipeline& p_;
    std::lock_guard<std::mutex> lock_;
};

// A file in the output folder that is removed unless it was published.
struct PendingOutput {
    fs::path path;
    ~PendingOutput()
    {
        std::error_code ec;
        if (!path.empty())
            fs::remove(path, ec);
    }
};

std::string recognitionFailure(const CQUNEException& e)
{
    return std::string("The document could not be recognized: ") + e.what() + ". Nothing was saved.";
}

// The document's file could not be written (the kit's file error: a full disk, most often);
// any other failure of the save is one of recognition.
std::string saveFailure(const fs::path& folder, const CQUNEException& e)
{
    if (e.GetErrorCode() != QUNE_ERR_FILE)
        return recognitionFailure(e);
    return "The document could not be saved in " + folder.string() + ": " + e.what() + ". Nothing was saved.";
}

void setLanguage(OcrPipeline& p, const OcrRoadSettings& road)
{
    getLanguage_to_QUNELanguage(p.state().language, int32_t(settingsInt(road.ocrLanguage)), road.collatorIdentifier, road.log);
}

} // namespace

OcrRoadSettings ocrRoadSettings(const GlobalVar& gv, const fs::path& temporaryFolder)
{
    OcrRoadSettings s;
    s.ocrLanguage = gv.strSettings_Document_OCRLanguage_Current();
    s.searchableCompression = gv.nPDFSearchableCompression();
    s.collatorIdentifier = currentCollatorIdentifier();
    s.temporaryFolder = temporaryFolder;
    return s;
}

DocumentWriteResult saveDocumentThroughOcr(OcrPipeline& p, const cv::Mat& document, const DocumentOutputSettings& s,
                                           const OcrRoadSettings& road, std::chrono::system_clock::time_point when)
{
    DocumentWriteResult r;
    const int format = int(settingsInt(s.outputFormat));
    const std::string extension = funcGetDocumentSubFileTypeFromOutputFormat(s.outputFormat);
    const OutputNameRequest request{s.outputFolder, s.prefix, namedByForPicture(s.namedBy), format >= kOcrSearchablePdf && format <= kOcrWord ? extension : ".pdf"};
    std::error_code ec;
    if (!fs::is_directory(s.outputFolder, ec)) {
        r.error = "The output folder " + s.outputFolder.string() + " does not exist.";
        return r;
    }
    // The OCR picture lives in a folder of this road's own inside the temporary folder.
    PrivateTempFolder temp(road.temporaryFolder);
    if (!temp.ok()) {
        r.error = "No temporary folder could be made in " + road.temporaryFolder.string() + ".";
        return r;
    }
    const fs::path ocrTemp = temp.path() / "OCRTemp.jpg";
    std::vector<uint8_t> jpeg;
    std::string why;
    if (!encodeDocumentJpeg(document, int(settingsInt(s.colorMode)), kOcrJpegQuality, jpeg, why) ||
        !writeDocumentFile(jpeg, ocrTemp).ok) {
        r.error = "The document could not be prepared for recognition" + (why.empty() ? std::string(".") : ": " + why + ".");
        return r;
    }
    Road hold(p);
    PendingOutput pending;
    try {
        setLanguage(p, road);
        p.OcrPipelineSetup();
        const uint32_t angle = p.OcrDetectPageOrientation(ocrTemp.string());
        if (angle != 0 && !funcUseTaskToRotateImageFile(ocrTemp, angle, &why)) {
            r.error = "The document could not be turned upright: " + why + ".";
            return r;
        }
        p.OcrPipelineRelease();
        funcChangeJpegWith300dpi(ocrTemp);
        setLanguage(p, road);
        p.OcrPipelineSetup();
        p.state().documentWorkerThreadCount = 0;
        p.state().cameraPicture = road.cameraPicture;
        p.prepareOutputFormat(format, road.searchableCompression);
        p.OcrCreateExportObjects();
        p.OcrAddPagesToPageSet(ocrTemp.string());
        pending.path = temporaryPathIn(s.outputFolder, request.extension);
        try {
            p.OcrSaveDocument(pending.path.string());
        } catch (const CQUNEException& e) {
            r.error = saveFailure(s.outputFolder, e);
            return r;
        }
        p.OcrPipelineRelease();
    } catch (const CQUNEException& e) {
        r.error = recognitionFailure(e);
        return r;
    }
    PublishResult published = publishWithoutOverwrite(pending.path, request, when);
    if (!published.path) {
        r.error = "The document could not be saved: " + published.error + ".";
        return r;
    }
    pending.path.clear();
    r.ok = true;
    r.path = *published.path;
    return r;
}

std::array<std::vector<size_t>, 4> dealPages(size_t count)
{
    std::array<std::vector<size_t>, 4> lists;
    for (size_t i = 0; i < count; ++i)
        lists[i % 4].push_back(i);
    return lists;
}

namespace {

template <class F, class... Args>
void callHook(const F& f, Args... args)
{
    if (f)
        f(args...);
}

bool saveCancelled(const MultiPageOcrHooks& hooks) { return hooks.cancelled && hooks.cancelled->load(); }

// The pages recognised by kExportThreads threads at once, thread k (1 to 4) taking the pages of
// the (k - 1)th list: each page written as a JPEG of 300 dpi in the temporary folder and exported
// into a pair of temporary files, kept in the page list's order. Every thread stops at the first
// failure of any of them, or when the save is cancelled.
class PageExport {
public:
    PageExport(OcrPipeline& p, const std::vector<fs::path>& pages, const std::array<std::vector<size_t>, 4>& lists,
               const fs::path& folder, const MultiPageOcrHooks& hooks)
        : p_(p), pages_(pages), lists_(lists), folder_(folder), hooks_(hooks), pairs_(pages.size()),
          errors_(kExportThreads)
    {
    }

    void run()
    {
        std::vector<std::thread> threads;
        for (size_t k = 1; k <= kExportThreads; ++k)
            threads.emplace_back([this, k] { exportPages(k); });
        for (std::thread& t : threads)
            t.join();
    }
    // Each page's export file and picture file.
    const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }
    // The first failure of a thread, or empty.
    std::string error() const
    {
        for (const std::string& e : errors_)
            if (!e.empty())
                return e;
        return {};
    }

private:
    void exportPages(size_t k)
    {
        const std::string name = "DocMultiExp_0" + std::to_string(k);
        pthread_setname_np(pthread_self(), name.c_str());
        std::error_code ec;
        try {
            for (size_t index : lists_[k - 1]) {
                if (saveCancelled(hooks_) || failed_)
                    return;
                cv::Mat picture = cv::imread(pages_[index].string(), cv::IMREAD_COLOR);
                if (picture.empty())
                    throw CQUNEException(QUNE_ERR_IMAGE, "the page " + pages_[index].filename().string() + " cannot be read");
                const fs::path jpeg = folder_ / pages_[index].filename();
                if (!cv::imwrite(jpeg.string(), picture, {cv::IMWRITE_JPEG_QUALITY, kOcrJpegQuality}))
                    throw CQUNEException(QUNE_ERR_FILE, "the page " + pages_[index].filename().string() + " cannot be prepared");
                funcChangeJpegWith300dpi(jpeg);
                auto& exportFile = p_.state().ocrThreadExportFile[k];
                auto& pictureFile = p_.state().ocrThreadPictureFile[k];
                exportFile.fill(0), pictureFile.fill(0);
                if (!p_.OcrMakeTempFile(exportFile) || !p_.OcrMakeTempFile(pictureFile))
                    throw CQUNEException(QUNE_ERR_FILE, "no temporary file can be made");
                pairs_[index] = {exportFile.data(), pictureFile.data()};
                p_.OcrExportThreadPages(k, jpeg.string());
                fs::remove(jpeg, ec);
                if (saveCancelled(hooks_))
                    return;
                callHook(hooks_.stepProgress, int(k));
            }
        } catch (const CQUNEException& e) {
            errors_[k - 1] = e.what();
            failed_ = true;
        } catch (const std::exception& e) {
            errors_[k - 1] = e.what();
            failed_ = true;
        }
    }

    OcrPipeline& p_;
    const std::vector<fs::path>& pages_;
    const std::array<std::vector<size_t>, 4>& lists_;
    const fs::path folder_;
    const MultiPageOcrHooks& hooks_;
    std::vector<std::pair<std::string, std::string>> pairs_;
    std::vector<std::string> errors_;
    std::atomic<bool> failed_{false};
};

// The pipeline set up for the document format, its export objects made; the user's words for a
// failure, or empty.
std::string prepareMultiPageExport(OcrPipeline& p, const std::string& documentOutputFormat, const OcrRoadSettings& road,
                                   const MultiPageOcrHooks& hooks)
{
    setLanguage(p, road);
    p.OcrPipelineSetup();
    p.state().documentWorkerThreadCount = 4;
    const int format = int(settingsInt(documentOutputFormat));
    try {
        if (format == kOcrSearchablePdf || format == kOcrJpegPdf)
            p.prepareOutputFormat(format, road.searchableCompression);
        callHook(hooks.enableCancel, true);
        p.OcrCreateExportObjects();
    } catch (const CQUNEException& e) {
        return recognitionFailure(e) + " The pages are kept.";
    }
    return {};
}

// The exported pages gathered into one document, saved to a temporary file of the output
// folder (its path into `pending`); the user's words for a failure, or empty.
std::string saveExportedPages(OcrPipeline& p, const PageExport& exported, const fs::path& outputFolder,
                              PendingOutput& pending)
{
    try {
        for (const auto& [exportFile, pictureFile] : exported.pairs())
            p.state().ocrPageSet.Add(exportFile.c_str(), pictureFile.c_str());
        pending.path = temporaryPathIn(outputFolder, ".pdf");
    } catch (const CQUNEException& e) {
        return recognitionFailure(e) + " The pages are kept.";
    }
    try {
        p.OcrSaveDocument(pending.path.string());
    } catch (const CQUNEException& e) {
        return saveFailure(outputFolder, e) + " The pages are kept.";
    }
    return {};
}

} // namespace

MultiPageSaveResult saveMultiPageScanThroughOcr(OcrPipeline& p, const std::vector<fs::path>& pages, const MultiPageSaveSettings& s,
                                                const std::string& documentOutputFormat, const OcrRoadSettings& road,
                                                const MultiPageOcrHooks& hooks, std::chrono::system_clock::time_point when)
{
    MultiPageSaveResult r;
    std::error_code ec;
    if (!fs::is_directory(s.outputFolder, ec)) {
        r.error = "The output folder " + s.outputFolder.string() + " does not exist; the pages are kept.";
        return r;
    }
    PrivateTempFolder temp(road.temporaryFolder);
    if (!temp.ok()) {
        r.error = "No temporary folder could be made in " + road.temporaryFolder.string() + "; the pages are kept.";
        return r;
    }
    callHook(hooks.showPanel);
    callHook(hooks.enableCancel, false);
    const auto lists = dealPages(pages.size());
    for (size_t k = 0; k < kExportThreads; ++k)
        callHook(hooks.initialProgress, int(k + 1), int(lists[k].size()));

    const OutputNameRequest request{s.outputFolder, s.prefix, namedByForPicture(s.namedBy), ".pdf"};
    PendingOutput pending;
    {
        Road hold(p);
        r.error = prepareMultiPageExport(p, documentOutputFormat, road, hooks);
        if (!r.error.empty()) {
            callHook(hooks.hidePanel);
            return r;
        }
        PageExport exported(p, pages, lists, temp.path(), hooks);
        exported.run();
        if (saveCancelled(hooks)) {
            callHook(hooks.hidePanel);
            r.error = "The save was cancelled; the pages are kept.";
            return r;
        }
        if (const std::string e = exported.error(); !e.empty()) {
            callHook(hooks.hidePanel);
            r.error = "The pages could not be recognized: " + e + ". Nothing was saved; the pages are kept.";
            return r;
        }
        r.error = saveExportedPages(p, exported, s.outputFolder, pending);
        if (!r.error.empty()) {
            callHook(hooks.hidePanel);
            return r;
        }
    }
    callHook(hooks.hidePanel);
    if (saveCancelled(hooks)) {
        r.error = "The save was cancelled; the pages are kept.";
        return r; // the finished document goes with `pending`
    }
    PublishResult published = publishWithoutOverwrite(pending.path, request, when);
    if (!published.path) {
        r.error = "The document could not be saved in " + s.outputFolder.string() + ": " + published.error + ". The pages are kept.";
        return r;
    }
    pending.path.clear();
    r.ok = true;
    r.path = *published.path;
    if (settingsInt(s.deleteAfterSaving) == 1) {
        for (const fs::path& page : pages)
            fs::remove(page, ec);
        r.pagesDeleted = true;
    }
    return r;
}

} // namespace visualizer
