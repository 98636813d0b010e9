// The program's OCR pipeline: the one process-wide set of the kit's objects (engine, OCR
// context, five recognizer and deskew slots, exporters, stopwatches, document writer, page set)
// and the operations that set it up, recognize the pages of a picture file into the page set,
// save the set as one document and release the set-up. Slot 0 serves the single-document road,
// slots 1 to 4 the multi-page export threads, which run at the same time over the one engine
// and context. Progress and timing lines go to standard output, as the kit's tools print them.
//
// One road uses the pipeline at a time: a road holds `road()` from its first set-up to its
// last release.
#pragma once

#include "visualizer/OcrLanguage.h"

#include "Qune15/Qune15.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace visualizer {

constexpr size_t kOcrSlots = 5;          // slot 0 and the four export threads
constexpr size_t kOcrPathBuffer = 260;   // the file-pair buffers of the export threads

// Document OutputFormat values that reach the kit (the others are pictures).
enum OcrOutputFormat : int { kOcrSearchablePdf = 2, kOcrJpegPdf = 3, kOcrText = 4, kOcrExcel = 5, kOcrWord = 6 };

struct OcrPipelineState {
    bool ocrReady = false;
    OcrLanguageState language;
    Qune::CQUNE ocrEngine;
    Qune::COcrContext ocrContext;
    Qune::CBinarizeOptions ocrBinarizeOptions;
    std::array<Qune::CPageRecognition, kOcrSlots> ocrPageRecognition;
    std::array<Qune::CDeskew, kOcrSlots> ocrDeskew;
    Qune::DOCUMENT_OUTPUT::COutputParameters ocrOutputParameters;
    Qune::CStopwatch ocrStopwatchTotal, ocrStopwatchLoading, ocrStopwatchReading, ocrStopwatchFormatting;
    std::array<Qune::CExport, kOcrSlots> ocrExport;
    Qune::DOCUMENT_OUTPUT::CDocumentOutput ocrDocumentOutput;
    Qune::CPersistentPageSet ocrPageSet;
    uint32_t documentWorkerThreadCount = 4;
    bool cameraPicture = false; // the pages are a camera's captures (CPageRecognition::SetCameraPicture)
    std::array<std::array<char, kOcrPathBuffer>, kOcrSlots> ocrThreadExportFile{}, ocrThreadPictureFile{};
};

class OcrPipeline {
public:
    // Where the progress lines go (standard output unless a test asks otherwise) and the error.
    explicit OcrPipeline(std::FILE* out = stdout, std::FILE* err = stderr) : out_(out), err_(err) {}

    OcrPipelineState& state() { return state_; }
    std::mutex& road() { return road_; }

    bool OcrPipelineSetup();
    uint32_t OcrDetectPageOrientation(const std::string& path);
    void OcrCreateExportObjects();
    Qune::CPage OcrLoadAndRecognizePage(size_t slot, const std::string& path, uint32_t pageIndex);
    void OcrAddPagesToPageSet(const std::string& path);
    void OcrExportThreadPages(size_t thread, const std::string& path);
    void OcrSaveDocument(const std::string& outputPath);
    void OcrPipelineRelease();
    // A new empty file "qune_temp_XXXXXX" in TMPDIR (or /tmp), its path in the buffer; false
    // (and the buffer unchanged) when none could be made.
    bool OcrMakeTempFile(std::array<char, kOcrPathBuffer>& buffer);

    // Output parameters (the compression index is the searchable-PDF setting's).
    void OcrSetCompressedPdfParameters(int compression);
    void OcrSetJpegPdfParameters();
    void OcrSetTextParameters();
    void OcrSetExcelParameters();
    void OcrPrepareWordOutput();
    // The builder of a Document OutputFormat value; the set-up's PDF stays for other values.
    void prepareOutputFormat(int outputFormat, int compression);

    // The page files every page set of this pipeline used, removed on every path of a road.
    void removeTemporaryFiles();

private:
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void printElapsed(const char* format, const Qune::CStopwatch& watch);
    void remember(const std::string& path);

    OcrPipelineState state_;
    std::mutex road_;
    std::mutex printMutex_, filesMutex_;
    std::vector<std::string> temporaryFiles_;
    std::FILE* out_;
    std::FILE* err_;
};

// The program's one pipeline.
OcrPipeline& ocrPipeline();

} // namespace visualizer
