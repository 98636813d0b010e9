// The recognized-document roads: one captured document written as a searchable PDF, text,
// Excel or Word file, and the pages of a multi-page scan recognized by four export threads into
// one searchable PDF. Both run on the caller's (worker) thread over the program's one OCR
// pipeline, which they hold for the whole road; every temporary file is removed on every path,
// and a failure is told in the user's words with nothing left under the output name.
#pragma once

#include "visualizer/DocumentCapture.h"
#include "visualizer/OcrPipeline.h"

#include <atomic>
#include <functional>

namespace visualizer {

struct OcrRoadSettings {
    std::string ocrLanguage = "0";  // Document OCRLanguage
    int searchableCompression = 0;  // the searchable-PDF compression choice
    std::string collatorIdentifier; // of the user's locale
    std::filesystem::path temporaryFolder;
    std::function<void(const std::string&)> log; // the platform log
    bool cameraPicture = false; // the document is a camera's capture
};
OcrRoadSettings ocrRoadSettings(const GlobalVar& gv, const std::filesystem::path& temporaryFolder);

// Document OutputFormat 2 to 6 (and values outside the table: the set-up's PDF).
DocumentWriteResult saveDocumentThroughOcr(OcrPipeline& pipeline, const cv::Mat& document,
                                           const DocumentOutputSettings& settings, const OcrRoadSettings& road,
                                           std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

// The saving panel's side of a multi-page export: progress of export thread k (1 to 4), the
// cancel button, and whether the user cancelled.
struct MultiPageOcrHooks {
    std::function<void()> showPanel, hidePanel;
    std::function<void(bool)> enableCancel;
    std::function<void(int thread, int total)> initialProgress;
    std::function<void(int thread)> stepProgress;
    const std::atomic<bool>* cancelled = nullptr;
};

// The export's share of pages: page i goes to thread (i mod 4) + 1.
std::array<std::vector<size_t>, 4> dealPages(size_t pageCount);

// The OCR road of the multi-page save; `documentOutputFormat` (Document OutputFormat) picks
// the PDF's parameters.
MultiPageSaveResult saveMultiPageScanThroughOcr(OcrPipeline& pipeline, const std::vector<std::filesystem::path>& pages,
                                                const MultiPageSaveSettings& settings, const std::string& documentOutputFormat,
                                                const OcrRoadSettings& road, const MultiPageOcrHooks& hooks,
                                                std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

} // namespace visualizer
