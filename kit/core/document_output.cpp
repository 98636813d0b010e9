// The document output: its parameter sets, the page preparation on worker threads, and the save
// that writes the document under a temporary name in the target's folder and renames it there
// when it is complete.
#include "document_writers.h"
#include "engine.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

namespace Qune::DOCUMENT_OUTPUT {

using namespace Qune::detail;

namespace {

enum class Format { Pdf, Text, Xlsx, Docx };

struct OutputParameters : Object {
    Format format = Format::Pdf;
    // PDF
    int pdfType = PDF_IMAGE_ON_TEXT, pdfVersion = PDF_VERSION_15, bookmarks = BOOKMARKS_NONE;
    bool embedFonts = true;
    uint32_t outputDpi = 0;
    int jpegQuality = 75;       // picture quality of the JPEG pages
    bool compressed = false;    // branded compression: pictures by quality factor
    int ulvoQuality = 0;        // 1..10, 0 not set
    // Text and layout documents
    int textFormat = TEXT_FORMAT_UTF8;
    bool mergeLines = true;
    int layout = LAYOUT_FLOWING, retainColour = RETAIN_COLOR_NONE;
    bool ignoreOutsideTables = false, figuresAsNumbers = false, sheetPerTable = false;
    bool imageBackground = false, includeGraphics = false;
    int docxJpegQuality = 75;
    int columnMode = COLUMN_AUTO, documentSize = DOCUMENT_SIZE_A4;
};

struct Encryption : Object {
    int level = ENCRYPTION_NONE;
};
struct Ulvo : Object {
    int level = -1, quality = 0;
    int method = 1, threshold = 1;
    uint8_t brightness = 0;
};
struct ImageCompression : Object {
    int quality = 0; // 0: the kit's default
};

struct DocumentOutput : Object {
    CQUNE engine;
    std::atomic<uint32_t> workers{0};
};

constexpr uint32_t kMaxWorkers = 64;
constexpr int kDefaultJpegQuality = 75;

// JPEG quality of a branded-compression quality factor (1 smallest .. 10 best).
int qualityOfFactor(int factor) { return factor <= 0 ? 60 : std::clamp(30 + factor * 6, 30, 95); }

mode_t fileModeByUmask()
{
    mode_t mask = 022;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
                break;
        std::fclose(f);
    }
    return 0666 & ~mask;
}

// A new file beside the target: filled by a writer, then renamed onto the target's name (never
// over an existing file); removed on every other path.
class StagedFile {
public:
    explicit StagedFile(const std::string& target) : target_(target)
    {
        const size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        if (name.empty())
            fail(QUNE_ERR_INVALID_ARGUMENT, "Save: the output path names no file");
        std::string pattern = folder + "/." + name + ".XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            fail(QUNE_ERR_OUTPUT, "The document cannot be written in " + folder + ": " + std::strerror(errno));
        ::fchmod(fd, fileModeByUmask());
        ::close(fd);
        temp_ = pattern;
    }
    ~StagedFile()
    {
        if (!temp_.empty())
            ::unlink(temp_.c_str());
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    const std::string& path() const { return temp_; }
    void commit()
    {
        struct stat st {};
        if (::stat(temp_.c_str(), &st) != 0 || st.st_size == 0)
            fail(QUNE_ERR_OUTPUT, "The document writer left no file for " + target_);
        // A hard link gives the name only when it is free; then the temporary name goes.
        if (::link(temp_.c_str(), target_.c_str()) != 0)
            fail(QUNE_ERR_OUTPUT, "The document cannot be saved as " + target_ + ": " + std::strerror(errno));
        ::unlink(temp_.c_str());
        temp_.clear();
    }

private:
    std::string target_, temp_;
};

std::vector<uint8_t> packBits(const cv::Mat& grey)
{
    const size_t bpl = (size_t(grey.cols) + 7) / 8;
    std::vector<uint8_t> bits(bpl * size_t(grey.rows), 0);
    for (int y = 0; y < grey.rows; ++y) {
        const uint8_t* row = grey.ptr<uint8_t>(y);
        uint8_t* out = bits.data() + size_t(y) * bpl;
        for (int x = 0; x < grey.cols; ++x)
            if (row[x] >= 128)
                out[x >> 3] |= uint8_t(0x80 >> (x & 7)); // PDF grey: 1 white
    }
    return bits;
}

// The JBIG2 module's memory handles are plain blocks of ours.
uintptr_t jbigAlloc(void*, uint32_t size) { return reinterpret_cast<uintptr_t>(std::malloc(std::max<uint32_t>(size, 1))); }
void jbigFree(void*, uintptr_t handle) { std::free(reinterpret_cast<void*>(handle)); }
uintptr_t jbigRealloc(void*, uintptr_t handle, uint32_t size)
{
    return reinterpret_cast<uintptr_t>(std::realloc(reinterpret_cast<void*>(handle), std::max<uint32_t>(size, 1)));
}
void* jbigLock(void*, uintptr_t handle) { return reinterpret_cast<void*>(handle); }
void jbigUnlock(void*, uintptr_t) {}

constexpr uint8_t kJbig2Generic = 0, kJbig2Embedded = 1;

// The bi-level page as a JBIG2 generic region for a PDF stream; empty when the module cannot.
std::vector<uint8_t> jbig2Of(const Jbig2Functions& f, const cv::Mat& grey, int dpi)
{
    const uint32_t bpl = uint32_t((grey.cols + 31) / 32 * 4);
    std::vector<uint8_t> bits(size_t(bpl) * grey.rows, 0);
    for (int y = 0; y < grey.rows; ++y) {
        const uint8_t* row = grey.ptr<uint8_t>(y);
        uint8_t* out = bits.data() + size_t(y) * bpl;
        for (int x = 0; x < grey.cols; ++x)
            if (row[x] < 128)
                out[x >> 3] |= uint8_t(0x80 >> (x & 7)); // 1 black
    }
    void* encoder = f.create(nullptr, jbigAlloc, jbigFree, jbigRealloc, jbigLock, jbigUnlock, nullptr, nullptr, nullptr, nullptr);
    if (!encoder)
        return {};
    f.set_compression_mode(encoder, kJbig2Generic);
    f.set_output_mode(encoder, kJbig2Embedded);
    uintptr_t handle = 0;
    uint32_t size = 0;
    std::vector<uint8_t> out;
    if (f.compress(encoder, uint32_t(grey.rows), uint32_t(grey.cols), bpl, uint32_t(dpi), 1, bits.data(), &handle, &size) == 0 &&
        handle && size)
        out.assign(reinterpret_cast<uint8_t*>(handle), reinterpret_cast<uint8_t*>(handle) + size);
    if (handle)
        jbigFree(nullptr, handle);
    f.destroy(encoder);
    return out;
}

PreparedPage preparePage(const std::string& exportFile, const std::string& pictureFile, const OutputParameters& p,
                         const Modules& modules)
{
    PreparedPage page;
    page.layout = readPageFileAt(exportFile);
    page.width = page.layout.width, page.height = page.layout.height, page.dpi = page.layout.dpi;
    if (p.format != Format::Pdf)
        return page;
    PagePicture picture = readPicturePage(pictureFile, 0, true);
    const cv::Mat& m = picture.pixels;
    if (m.cols != page.width || m.rows != page.height)
        fail(QUNE_ERR_FILE, "The page picture " + pictureFile + " does not match its page file " + exportFile);
    if (p.outputDpi && int(p.outputDpi) < page.dpi) {
        // Pictures reduced to the asked resolution; the page keeps its size in points.
        const double s = double(p.outputDpi) / page.dpi;
        cv::Mat reduced;
        cv::resize(m, reduced, cv::Size(), s, s, cv::INTER_AREA);
        picture.pixels = reduced;
    }
    const cv::Mat& pixels = picture.pixels;
    const int pictureDpi = p.outputDpi && int(p.outputDpi) < page.dpi ? int(p.outputDpi) : page.dpi;
    if (isBiLevel(pixels)) {
        if (const Jbig2Functions* jbig2 = modules.jbig2()) {
            page.data = jbig2Of(*jbig2, pixels, pictureDpi);
            if (!page.data.empty())
                page.picture = PreparedPage::Jbig2;
        }
        if (page.picture == PreparedPage::None) {
            page.data = packBits(pixels);
            page.picture = PreparedPage::Bits;
        }
    } else {
        const int quality = p.compressed ? qualityOfFactor(p.ulvoQuality) : p.jpegQuality;
        if (!cv::imencode(".jpg", pixels, page.data, {cv::IMWRITE_JPEG_QUALITY, quality}))
            fail(QUNE_ERR_IMAGE, "The page picture " + pictureFile + " cannot be encoded");
        page.picture = PreparedPage::Jpeg;
        page.colour = pixels.channels() == 3;
    }
    // The picture's own size, which the PDF page scales to the page's size.
    page.layout.width = page.width, page.layout.height = page.height;
    page.width = pixels.cols, page.height = pixels.rows;
    page.dpi = pictureDpi;
    return page;
}

} // namespace

// ---- Parameters ------------------------------------------------------------------------------

CEncryptionParameters CEncryptionParameters::Create(eEncryptionLevel level)
{
    if (level != ENCRYPTION_NONE)
        fail(QUNE_ERR_INVALID_ARGUMENT, "CEncryptionParameters::Create: only documents without encryption are written");
    return Access::make<CEncryptionParameters, Encryption>();
}

CPdfUlvoParameters CPdfUlvoParameters::Create() { return Access::make<CPdfUlvoParameters, Ulvo>(); }

void CUlvoParameters::SetCompressionParameters(eCompressionLevel level, eQualityFactor quality)
{
    if (quality < 1 || quality > 10)
        fail(QUNE_ERR_INVALID_ARGUMENT, "SetCompressionParameters: the quality factor lies outside 1..10");
    auto& u = Access::get<Ulvo>(*this, "SetCompressionParameters");
    u.level = level, u.quality = quality;
}

void CUlvoParameters::SetBinarizationParameters(int method, int threshold, uint8_t brightness)
{
    auto& u = Access::get<Ulvo>(*this, "SetBinarizationParameters");
    u.method = method, u.threshold = threshold, u.brightness = brightness;
}

CPdfImageCompressionParameters CPdfImageCompressionParameters::Create()
{
    return Access::make<CPdfImageCompressionParameters, ImageCompression>();
}

void CPdfImageCompressionParameters::SetUseJpeg2000(int use)
{
    Access::get<ImageCompression>(*this, "SetUseJpeg2000");
    if (use)
        fail(QUNE_ERR_INVALID_ARGUMENT, "SetUseJpeg2000: pictures are written as JPEG");
}

void CImageCompressionParameters::SetQualityFactor(uint8_t quality)
{
    if (quality < 1 || quality > 100)
        fail(QUNE_ERR_INVALID_ARGUMENT, "SetQualityFactor: the quality lies outside 1..100");
    Access::get<ImageCompression>(*this, "SetQualityFactor").quality = quality;
}

void CUlvoEnabledOutputParameters::SetBookmarksMode(eBookmarksMode mode)
{
    Access::get<OutputParameters>(*this, "SetBookmarksMode").bookmarks = mode;
}

void CUlvoEnabledOutputParameters::SetOutputImageResolution(uint32_t dpi)
{
    if (dpi != 0 && (dpi < 50 || dpi > 2400))
        fail(QUNE_ERR_INVALID_ARGUMENT, "SetOutputImageResolution: the resolution lies outside 50..2400");
    Access::get<OutputParameters>(*this, "SetOutputImageResolution").outputDpi = dpi;
}

CPdfOutputParameters CPdfOutputParameters::Create(ePdfType type, ePdfVersion version)
{
    if (type < PDF_IMAGE_ON_TEXT || type > PDF_COMPRESSED)
        fail(QUNE_ERR_INVALID_ARGUMENT, "CPdfOutputParameters::Create: unknown PDF type " + std::to_string(int(type)));
    if (version < PDF_VERSION_14 || version > PDF_VERSION_17)
        fail(QUNE_ERR_INVALID_ARGUMENT, "CPdfOutputParameters::Create: unknown PDF version " + std::to_string(int(version)));
    CPdfOutputParameters parameters = Access::make<CPdfOutputParameters, OutputParameters>();
    auto& p = Access::get<OutputParameters>(parameters, "");
    p.pdfType = type, p.pdfVersion = version;
    p.compressed = type == PDF_COMPRESSED;
    return parameters;
}

void CPdfOutputParameters::SetEmbedFonts(int embed) { Access::get<OutputParameters>(*this, "SetEmbedFonts").embedFonts = embed != 0; }

void CPdfOutputParameters::SetEncryptionParameters(const CEncryptionParameters& parameters)
{
    Access::get<Encryption>(parameters, "SetEncryptionParameters");
    Access::get<OutputParameters>(*this, "SetEncryptionParameters");
}

void CPdfOutputParameters::SetUlvoParameters(const CPdfUlvoParameters& parameters)
{
    const auto& u = Access::get<Ulvo>(parameters, "SetUlvoParameters");
    auto& p = Access::get<OutputParameters>(*this, "SetUlvoParameters");
    p.compressed = true;
    p.ulvoQuality = u.quality;
}

void CPdfOutputParameters::SetImageCompressionParameters(const CPdfImageCompressionParameters& parameters)
{
    const auto& c = Access::get<ImageCompression>(parameters, "SetImageCompressionParameters");
    auto& p = Access::get<OutputParameters>(*this, "SetImageCompressionParameters");
    p.jpegQuality = c.quality ? c.quality : kDefaultJpegQuality;
    p.compressed = false;
}

CTextOutputParameters CTextOutputParameters::Create(eTextFormat format)
{
    if (format != TEXT_FORMAT_PLAIN && format != TEXT_FORMAT_UTF8)
        fail(QUNE_ERR_INVALID_ARGUMENT, "CTextOutputParameters::Create: unknown text format");
    CTextOutputParameters parameters = Access::make<CTextOutputParameters, OutputParameters>();
    auto& p = Access::get<OutputParameters>(parameters, "");
    p.format = Format::Text, p.textFormat = format;
    return parameters;
}

void CTextOutputParameters::SetMergeLinesIntoParagraphs(int merge)
{
    Access::get<OutputParameters>(*this, "SetMergeLinesIntoParagraphs").mergeLines = merge != 0;
}

void CLayoutDocumentOutputParameters::SetMergeLinesIntoParagraphs(int merge)
{
    Access::get<OutputParameters>(*this, "SetMergeLinesIntoParagraphs").mergeLines = merge != 0;
}

void CLayoutDocumentOutputParameters::SetRetainColorMode(eRetainColorMode mode)
{
    Access::get<OutputParameters>(*this, "SetRetainColorMode").retainColour = mode;
}

void CExcelMLOutputParameters::SetIgnoreAllTextOutsideTables(int ignore)
{
    Access::get<OutputParameters>(*this, "SetIgnoreAllTextOutsideTables").ignoreOutsideTables = ignore != 0;
}

void CExcelMLOutputParameters::SetConvertFiguresIntoNumbers(int convert)
{
    Access::get<OutputParameters>(*this, "SetConvertFiguresIntoNumbers").figuresAsNumbers = convert != 0;
}

void CExcelMLOutputParameters::SetCreateOneWorksheetPerTable(int one)
{
    Access::get<OutputParameters>(*this, "SetCreateOneWorksheetPerTable").sheetPerTable = one != 0;
}

CXlsxOutputParameters CXlsxOutputParameters::Create(eLayoutType layout)
{
    CXlsxOutputParameters parameters = Access::make<CXlsxOutputParameters, OutputParameters>();
    auto& p = Access::get<OutputParameters>(parameters, "");
    p.format = Format::Xlsx, p.layout = layout, p.mergeLines = false;
    return parameters;
}

void CHtmlOutputParameters::SetAddImageAsPageBackground(int add)
{
    Access::get<OutputParameters>(*this, "SetAddImageAsPageBackground").imageBackground = add != 0;
}

void CHtmlOutputParameters::SetIncludeGraphics(int include)
{
    Access::get<OutputParameters>(*this, "SetIncludeGraphics").includeGraphics = include != 0;
}

void CHtmlOutputParameters::SetJpegQualityFactor(uint8_t quality)
{
    if (quality < 1 || quality > 100)
        fail(QUNE_ERR_INVALID_ARGUMENT, "SetJpegQualityFactor: the quality lies outside 1..100");
    Access::get<OutputParameters>(*this, "SetJpegQualityFactor").docxJpegQuality = quality;
}

void CHtmlOutputParameters::SetOutputImageResolution(uint32_t dpi)
{
    if (dpi != 0 && (dpi < 50 || dpi > 2400))
        fail(QUNE_ERR_INVALID_ARGUMENT, "SetOutputImageResolution: the resolution lies outside 50..2400");
    Access::get<OutputParameters>(*this, "SetOutputImageResolution").outputDpi = dpi;
}

void CWordProcessorOutputParameters::SetColumnMode(eColumnMode mode)
{
    Access::get<OutputParameters>(*this, "SetColumnMode").columnMode = mode;
}

void CWordProcessorOutputParameters::SetPreferredDocumentSize(eDocumentSize size)
{
    if (size != DOCUMENT_SIZE_PAGE && size != DOCUMENT_SIZE_LETTER && size != DOCUMENT_SIZE_LEGAL &&
        size != DOCUMENT_SIZE_A4 && size != DOCUMENT_SIZE_A5)
        fail(QUNE_ERR_INVALID_ARGUMENT, "SetPreferredDocumentSize: unknown size " + std::to_string(int(size)));
    Access::get<OutputParameters>(*this, "SetPreferredDocumentSize").documentSize = size;
}

CDocxOutputParameters CDocxOutputParameters::Create(eLayoutType layout)
{
    CDocxOutputParameters parameters = Access::make<CDocxOutputParameters, OutputParameters>();
    auto& p = Access::get<OutputParameters>(parameters, "");
    p.format = Format::Docx, p.layout = layout;
    return parameters;
}

// ---- Document output -------------------------------------------------------------------------

CDocumentOutput CDocumentOutput::Create(const CQUNE& engine)
{
    Access::get<Engine>(engine, "CDocumentOutput::Create");
    CDocumentOutput output = Access::make<CDocumentOutput, DocumentOutput>();
    Access::get<DocumentOutput>(output, "").engine = engine;
    return output;
}

void CDocumentOutput::SetWorkerThreadCount(uint32_t count)
{
    if (count > kMaxWorkers)
        fail(QUNE_ERR_INVALID_ARGUMENT, "SetWorkerThreadCount: at most 64 worker threads");
    Access::get<DocumentOutput>(*this, "SetWorkerThreadCount").workers = count;
}

void CDocumentOutput::Save(const char* path, const COutputParameters& parameters, const CPersistentPageSet& set)
{
    auto& output = Access::get<DocumentOutput>(*this, "Save");
    const auto& p = Access::get<OutputParameters>(parameters, "Save");
    if (!path || !*path)
        fail(QUNE_ERR_INVALID_ARGUMENT, "Save: no output path");
    const uint32_t count = set.GetPageCount();
    if (count == 0)
        fail(QUNE_ERR_INVALID_ARGUMENT, "Save: the page set holds no page");
    const Engine& engine = Access::get<Engine>(output.engine, "Save");

    std::vector<std::pair<std::string, std::string>> files(count);
    for (uint32_t i = 0; i < count; ++i) {
        char e[4096], q[4096];
        set.GetPage(i, e, q, sizeof e);
        files[i] = {e, q};
    }

    // Pages are prepared by index on the workers and written in order: the document is the same
    // whatever the number of workers.
    std::vector<PreparedPage> pages(count);
    std::vector<std::string> errors(count);
    std::vector<int32_t> codes(count, QUNE_ERR_NONE);
    std::atomic<uint32_t> next{0};
    auto work = [&] {
        for (uint32_t i; (i = next.fetch_add(1)) < count;) {
            try {
                pages[i] = preparePage(files[i].first, files[i].second, p, *engine.modules);
            } catch (const CQUNEException& e) {
                codes[i] = e.GetErrorCode(), errors[i] = e.GetErrorMessage();
            } catch (const std::bad_alloc&) {
                codes[i] = QUNE_ERR_MEMORY, errors[i] = "Out of memory while preparing page " + std::to_string(i + 1);
            } catch (const std::exception& e) {
                codes[i] = QUNE_ERR_OUTPUT, errors[i] = e.what();
            }
        }
    };
    const uint32_t workers = std::min<uint32_t>(output.workers, count);
    if (workers <= 1) {
        work();
    } else {
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < workers; ++t)
            threads.emplace_back(work);
        for (std::thread& t : threads)
            t.join();
    }
    for (uint32_t i = 0; i < count; ++i)
        if (codes[i] != QUNE_ERR_NONE)
            fail(QUNE_ERROR(codes[i]), "Page " + std::to_string(i + 1) + ": " + errors[i]);

    StagedFile file(path);
    switch (p.format) {
    case Format::Pdf:
        writePdf(pages, {p.pdfType != PDF_IMAGE_ONLY, p.bookmarks != BOOKMARKS_NONE}, file.path());
        break;
    case Format::Text:
        writeText(pages, p.mergeLines, file.path());
        break;
    case Format::Docx:
        writeDocx(pages, {p.mergeLines, p.documentSize}, file.path());
        break;
    case Format::Xlsx:
        writeXlsx(pages, {p.ignoreOutsideTables, p.figuresAsNumbers, p.sheetPerTable}, file.path());
        break;
    }
    file.commit();
}

} // namespace Qune::DOCUMENT_OUTPUT
