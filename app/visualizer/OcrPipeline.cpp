#include "visualizer/OcrPipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace visualizer {

using namespace Qune;
using namespace Qune::DOCUMENT_OUTPUT;

namespace {

// Settings of the set-up, as numbers of the kit's enumerations.
constexpr uint8_t kWorkDepth = 100, kWordWorkDepth = 255;
constexpr int kPdfTypeImageOnText = 0, kPdfTypeJpeg = 2, kPdfTypeCompressed = 3, kPdfVersion15 = 5;
constexpr int kSearchableCompressionImage = 3; // the searchable-PDF setting's last choice
constexpr int kLoadKeepColour = 1;
constexpr int kRecognizeKeepLayout = 1;
constexpr uint32_t kDocumentWorkers = 4;

// A lap of a stopwatch that ends however the scope is left.
class Lap {
public:
    Lap(CStopwatch& watch, int resume) : watch_(watch) { watch_.Start(resume); }
    ~Lap()
    {
        try {
            watch_.Stop();
        } catch (...) {
        }
    }
    Lap(const Lap&) = delete;
    Lap& operator=(const Lap&) = delete;

private:
    CStopwatch& watch_;
};

CLanguageSet languageSetOf(const OcrLanguageState& l)
{
    return CLanguageSet::Create(l.ocrLanguages.data(), l.ocrLanguageCount);
}

} // namespace

OcrPipeline& ocrPipeline()
{
    static OcrPipeline pipeline;
    return pipeline;
}

void OcrPipeline::print(const char* format, ...)
{
    std::lock_guard lock(printMutex_);
    va_list args;
    va_start(args, format);
    std::vfprintf(out_, format, args);
    va_end(args);
    std::fflush(out_);
}

bool OcrPipeline::OcrPipelineSetup()
{
    OcrPipelineState& s = state_;
    s.ocrReady = true;
    s.documentWorkerThreadCount = kDocumentWorkers;
    try {
        s.ocrEngine = CQUNE::Create();
        s.ocrContext = COcrContext::Create(s.language.ocrLanguages.data(), s.language.ocrLanguageCount, TEXT_TYPE(0),
                                           TEXT_SPACING(2), 0, TEXT_DIRECTION(0));
        s.ocrContext.SetWorkDepth(kWorkDepth);
        s.ocrContext.SetLanguageSet(languageSetOf(s.language));
        s.ocrBinarizeOptions = CBinarizeOptions::Create(1, 0, 1, 0);
        auto recognizer = [&](size_t slot) {
            s.ocrPageRecognition[slot] = CPageRecognition::Create(s.ocrEngine);
            if (s.language.ocrLanguageIndex == kOcrLanguageAuto)
                s.ocrPageRecognition[slot].SetLanguageDetection(1);
            s.ocrPageRecognition[slot].SetContext(s.ocrContext);
            s.ocrPageRecognition[slot].SetBinarizationOptions(s.ocrBinarizeOptions);
            s.ocrPageRecognition[slot].SetOrientationDetection(1, 1);
        };
        recognizer(0);
        s.ocrDeskew[0] = CDeskew::Create(s.ocrEngine);
        for (size_t slot = 1; slot < kOcrSlots; ++slot)
            recognizer(slot);
        for (size_t slot = 1; slot < kOcrSlots; ++slot)
            s.ocrDeskew[slot] = CDeskew::Create(s.ocrEngine);
        s.ocrOutputParameters = CPdfOutputParameters::Create(ePdfType(kPdfTypeImageOnText), ePdfVersion(kPdfVersion15));
        return true;
    } catch (const CQUNEException&) {
        for (size_t slot = 0; slot < kOcrSlots; ++slot) {
            s.ocrPageRecognition[slot].Release();
            s.ocrDeskew[slot].Release();
        }
        s.ocrReady = false;
        CQUNESetup::Unload();
        return false;
    }
}

uint32_t OcrPipeline::OcrDetectPageOrientation(const std::string& path)
{
    OcrPipelineState& s = state_;
    CQUNE engine = CQUNE::Create(); // an engine of this call's own
    CPage page = CPage::Create(engine);
    page.LoadSourceImage(path.c_str(), kLoadKeepColour, 0);
    if (s.language.ocrLanguageIndex == kOcrLanguageAuto)
        s.ocrPageRecognition[0].SetLanguageDetection(1);
    s.ocrContext.SetLanguageSet(languageSetOf(s.language));
    const uint32_t angle = s.ocrPageRecognition[0].AnalyzeLayoutEx(page, QUNE_ENGINE_DEFAULT, nullptr).GetPageOrientationAngle();
    print("TexdtDetectionResults uiPageOrientationAngle=%u\n", angle);
    return angle;
}

void OcrPipeline::OcrCreateExportObjects()
{
    OcrPipelineState& s = state_;
    s.ocrStopwatchTotal = CStopwatch::Create();
    s.ocrStopwatchLoading = CStopwatch::Create();
    s.ocrStopwatchReading = CStopwatch::Create();
    s.ocrStopwatchFormatting = CStopwatch::Create();
    for (CExport& e : s.ocrExport)
        e = CExport::Create(QUNE_EXPORT_TYPE_PAGE);
    s.ocrDocumentOutput = CDocumentOutput::Create(s.ocrEngine);
    s.ocrDocumentOutput.SetWorkerThreadCount(s.documentWorkerThreadCount);
    s.ocrPageSet = CPersistentPageSet::Create();
}

CPage OcrPipeline::OcrLoadAndRecognizePage(size_t slot, const std::string& path, uint32_t pageIndex)
{
    OcrPipelineState& s = state_;
    CPage page = CPage::Create(s.ocrEngine);
    Lap total(s.ocrStopwatchTotal, 0);
    {
        Lap loading(s.ocrStopwatchLoading, 0);
        page.LoadSourceImage(path.c_str(), kLoadKeepColour, pageIndex);
        s.ocrDeskew[slot].Deskew(page);
        CImageSource source = CImageSource::Create(s.ocrEngine);
        if (source.GetSourceType(path.c_str()) != QUNE_SOURCE_FLAT_PAGE) {
            CPerspective perspective = CPerspective::Create(s.ocrEngine, page);
            QUNE_PERSPECTIVE_CORNERS corners;
            perspective.GetCorners(corners);
            perspective.Correct(corners);
        }
    }
    Lap reading(s.ocrStopwatchReading, 1);
    s.ocrPageRecognition[slot].SetCameraPicture(s.cameraPicture ? 1 : 0);
    if (s.language.ocrLanguageIndex != kOcrLanguageAuto) {
        s.ocrPageRecognition[slot].RecognizePage(page, QUNE_ENGINE_DEFAULT, nullptr, kRecognizeKeepLayout);
    } else {
        s.ocrPageRecognition[slot].SetLanguageDetection(1);
        s.ocrPageRecognition[slot].RecognizePageEx(page, QUNE_ENGINE_DEFAULT, nullptr, kRecognizeKeepLayout);
    }
    return page;
}

void OcrPipeline::OcrAddPagesToPageSet(const std::string& path)
{
    OcrPipelineState& s = state_;
    try {
        const uint32_t count = CImage::GetPageCount(s.ocrEngine, path.c_str());
        if (count == 0)
            return;
        std::array<char, kOcrPathBuffer> exportFile{}, pictureFile{};
        for (uint32_t i = 0; i < count; ++i) {
            CPage page = OcrLoadAndRecognizePage(0, path, i);
            if (!OcrMakeTempFile(exportFile))
                throw CQUNEException(QUNE_ERR_FILE, "No temporary file can be made for the recognized page");
            s.ocrExport[0].Export(page, exportFile.data());
            print("strTemporaryExportFile:%s\n", exportFile.data());
            if (!OcrMakeTempFile(pictureFile))
                throw CQUNEException(QUNE_ERR_FILE, "No temporary file can be made for the page picture");
            page.SaveSourceImage(pictureFile.data(), QUNE_IMAGE_FILE_FORMAT_PNG, CImageOptions());
            print("strTemporaryImageFile:%s\n", pictureFile.data());
            s.ocrPageSet.Add(exportFile.data(), pictureFile.data());
            if (i > 0)
                print(".");
        }
        if (count != 1)
            print("%d pages loaded.\n", int(count));
    } catch (const CQUNEException& e) {
        throw CQUNEException(e);
    }
}

void OcrPipeline::OcrExportThreadPages(size_t thread, const std::string& path)
{
    OcrPipelineState& s = state_;
    try {
        const uint32_t count = CImage::GetPageCount(s.ocrEngine, path.c_str());
        if (count == 0)
            throw CQUNEException(QUNE_ERR_IMAGE, "The page picture " + path + " cannot be read");
        for (uint32_t i = 0; i < count; ++i) {
            CPage page = OcrLoadAndRecognizePage(thread, path, i);
            s.ocrExport[thread].Export(page, s.ocrThreadExportFile[thread].data());
            page.SaveSourceImage(s.ocrThreadPictureFile[thread].data(), QUNE_IMAGE_FILE_FORMAT_PNG, CImageOptions());
            if (i > 0)
                print(".");
        }
        if (count != 1)
            print("%d pages loaded.\n", int(count));
    } catch (const CQUNEException& e) {
        throw CQUNEException(e);
    }
}

void OcrPipeline::printElapsed(const char* format, const CStopwatch& watch)
{
    uint32_t total = 0, minutes = 0, seconds = 0, milliseconds = 0;
    watch.GetElapsedTime(total, minutes, seconds, milliseconds);
    print(format, minutes, seconds, milliseconds);
}

void OcrPipeline::OcrSaveDocument(const std::string& outputPath)
{
    OcrPipelineState& s = state_;
    // The page files go whether or not the document could be written.
    struct Cleanup {
        OcrPipelineState& s;
        ~Cleanup()
        {
            try {
                const uint32_t n = s.ocrPageSet.GetPageCount();
                for (uint32_t i = 0; i < n; ++i) {
                    char exportFile[kOcrPathBuffer], pictureFile[kOcrPathBuffer];
                    s.ocrPageSet.GetPage(i, exportFile, pictureFile, kOcrPathBuffer);
                    ::unlink(exportFile);
                    ::unlink(pictureFile);
                }
            } catch (...) {
            }
        }
    } cleanup{s};
    {
        Lap total(s.ocrStopwatchTotal, 0);
        Lap formatting(s.ocrStopwatchFormatting, 1);
        s.ocrDocumentOutput.Save(outputPath.c_str(), s.ocrOutputParameters, s.ocrPageSet);
    }
    printElapsed("\nTotal elapsed time: %um %us %ums\n", s.ocrStopwatchTotal);
    printElapsed("File loading: %um %us %ums\n", s.ocrStopwatchLoading);
    printElapsed("Reading: %um %us %ums\n", s.ocrStopwatchReading);
    printElapsed("Formatting: %um %us %ums\n\n", s.ocrStopwatchFormatting);
}

void OcrPipeline::OcrPipelineRelease()
{
    OcrPipelineState& s = state_;
    if (!s.ocrReady)
        return;
    for (size_t slot = 0; slot < kOcrSlots; ++slot) {
        s.ocrPageRecognition[slot].Release();
        s.ocrDeskew[slot].Release();
    }
    CQUNESetup::Unload();
    s.ocrReady = false;
}

bool OcrPipeline::OcrMakeTempFile(std::array<char, kOcrPathBuffer>& buffer)
{
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder)
        folder = "/tmp";
    std::array<char, kOcrPathBuffer> name{};
    int fd = -1;
    if (qune_sntprintf(name.data(), name.size(), "%s%s%s", folder, "/", "qune_temp_XXXXXX") > 0)
        fd = ::mkstemp(name.data());
    if (fd < 0) {
        std::fputs("ERROR - Cannot create temporary file", err_);
        std::fflush(err_);
        return false;
    }
    ::close(fd);
    buffer = name;
    remember(name.data());
    return true;
}

void OcrPipeline::remember(const std::string& path)
{
    std::lock_guard lock(filesMutex_);
    temporaryFiles_.push_back(path);
}

void OcrPipeline::removeTemporaryFiles()
{
    std::vector<std::string> files;
    {
        std::lock_guard lock(filesMutex_);
        files.swap(temporaryFiles_);
    }
    for (const std::string& f : files)
        ::unlink(f.c_str());
}

// ---- Output parameters -----------------------------------------------------------------------

void OcrPipeline::OcrSetCompressedPdfParameters(int c)
{
    const ePdfType type = ePdfType(c == kSearchableCompressionImage ? kPdfTypeImageOnText : kPdfTypeCompressed);
    CPdfOutputParameters p = CPdfOutputParameters::Create(type, ePdfVersion(kPdfVersion15));
    p.SetBookmarksMode(eBookmarksMode(1));
    p.SetEmbedFonts(0);
    p.SetEncryptionParameters(CEncryptionParameters::Create(eEncryptionLevel(0))); // no encryption
    if (c == kSearchableCompressionImage) {
        p.SetOutputImageResolution(0);
        CPdfImageCompressionParameters compression = CPdfImageCompressionParameters::Create();
        compression.SetUseJpeg2000(0);
        p.SetImageCompressionParameters(compression);
    } else {
        CPdfUlvoParameters ulvo = CPdfUlvoParameters::Create();
        switch (c) {
        case 0: ulvo.SetCompressionParameters(eCompressionLevel(3), 5); break;
        case 1: ulvo.SetCompressionParameters(eCompressionLevel(3), 2); break;
        case 2: ulvo.SetCompressionParameters(eCompressionLevel(3), 7); break;
        default: break;
        }
        ulvo.SetBinarizationParameters(1, 1, 0);
        p.SetUlvoParameters(ulvo);
    }
    state_.ocrOutputParameters = p;
}

void OcrPipeline::OcrSetJpegPdfParameters()
{
    CPdfOutputParameters p = CPdfOutputParameters::Create(ePdfType(kPdfTypeJpeg), ePdfVersion(kPdfVersion15));
    p.SetBookmarksMode(eBookmarksMode(1));
    p.SetEmbedFonts(0);
    p.SetEncryptionParameters(CEncryptionParameters::Create(eEncryptionLevel(0)));
    p.SetOutputImageResolution(0);
    CPdfImageCompressionParameters compression = CPdfImageCompressionParameters::Create();
    compression.SetUseJpeg2000(0);
    compression.SetQualityFactor(75);
    p.SetImageCompressionParameters(compression);
    state_.ocrOutputParameters = p;
}

void OcrPipeline::OcrSetTextParameters()
{
    CTextOutputParameters p = CTextOutputParameters::Create(eTextFormat(1));
    p.SetMergeLinesIntoParagraphs(1);
    state_.ocrOutputParameters = p;
}

void OcrPipeline::OcrSetExcelParameters()
{
    CXlsxOutputParameters p = CXlsxOutputParameters::Create(eLayoutType(0));
    p.SetMergeLinesIntoParagraphs(0);
    p.SetRetainColorMode(eRetainColorMode(0));
    p.SetIgnoreAllTextOutsideTables(0);
    p.SetConvertFiguresIntoNumbers(1);
    p.SetCreateOneWorksheetPerTable(0);
    state_.ocrOutputParameters = p;
}

void OcrPipeline::OcrPrepareWordOutput()
{
    OcrPipelineState& s = state_;
    COcrContextAdvancedParameters advanced = COcrContextAdvancedParameters::Create();
    advanced.SetFavorTextOverLayout(0);
    s.ocrContext.SetAdvancedParameters(advanced);
    s.ocrContext.SetWorkDepth(kWordWorkDepth);
    for (CPageRecognition& r : s.ocrPageRecognition)
        r.SetContext(s.ocrContext);
    CDocxOutputParameters p = CDocxOutputParameters::Create(eLayoutType(2));
    p.SetAddImageAsPageBackground(0);
    p.SetColumnMode(eColumnMode(2));
    p.SetMergeLinesIntoParagraphs(1);
    p.SetIncludeGraphics(1);
    p.SetRetainColorMode(eRetainColorMode(0));
    p.SetJpegQualityFactor(75);
    p.SetOutputImageResolution(0);
    p.SetPreferredDocumentSize(eDocumentSize(10));
    s.ocrOutputParameters = p;
}

void OcrPipeline::prepareOutputFormat(int outputFormat, int compression)
{
    switch (outputFormat) {
    case kOcrSearchablePdf: OcrSetCompressedPdfParameters(compression); break;
    case kOcrJpegPdf: OcrSetJpegPdfParameters(); break;
    case kOcrText: OcrSetTextParameters(); break;
    case kOcrExcel: OcrSetExcelParameters(); break;
    case kOcrWord: OcrPrepareWordOutput(); break;
    default: break; // the set-up's PDF
    }
}

} // namespace visualizer
