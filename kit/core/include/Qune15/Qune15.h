// Qune15: the kit's core framework as the program links it. Engine and module set-up, OCR
// contexts and language sets, pages loaded from picture files, deskew, perspective correction,
// page recognition and layout analysis, page export, persistent page sets and the document
// output (searchable and picture PDF, Word, Excel, text).
//
// Every kit object is a reference-counted handle made by a static Create: a copy shares the
// object, the last release destroys it; counts are atomic, so handles may be copied and released
// on any thread. An empty handle (default constructed) refuses every operation with
// CQUNEException. Failures are thrown as CQUNEException, which can be copied and thrown again.
//
// Threads: one engine (CQUNE) and one OCR context may serve several threads at once, each with
// its own page recognizer, deskew object, exporter and pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#define QUNE15_API __attribute__((visibility("default")))

namespace qune {
// Version of the framework, "major.minor.patch".
QUNE15_API const char* frameworkVersion();
} // namespace qune

namespace Qune {

// Counts of the handles: atomic, returning the new value.
QUNE15_API long qune_atomic_increment(volatile long* value);
QUNE15_API long qune_atomic_decrement(volatile long* value);
// snprintf into a buffer of `count` bytes: always terminated, never past the buffer. Returns the
// length written, or -1 when the text was cut (or the buffer or format is missing).
QUNE15_API int qune_sntprintf(char* buffer, size_t count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Language codes of the recognition (0 English, 1 German, 2 French, 4 Italian, 9 Dutch,
// 14 Greek, 18 Portuguese, 45 Spanish, 47 Japanese, 49 simplified Chinese, 50 traditional
// Chinese, 77 Russian, 123 Swedish, …). One context reads one alphabet: Latin, Greek or Cyrillic.
using QUNE_LANGUAGE = int32_t;
enum QUNE_ENGINE : int32_t { QUNE_ENGINE_DEFAULT = 0 };
enum TEXT_TYPE : int32_t { TEXT_TYPE_NORMAL = 0 };
enum TEXT_SPACING : int32_t { TEXT_SPACING_AUTO = 2 };
enum TEXT_DIRECTION : int32_t { TEXT_DIRECTION_LEFT_TO_RIGHT = 0 };
// The exported page file: 2 is the kit's recognized-page file that the document output reads.
enum QUNE_EXPORT_TYPE : int32_t { QUNE_EXPORT_TYPE_PAGE = 2 };
enum QUNE_IMAGE_FILE_FORMAT : int32_t { QUNE_IMAGE_FILE_FORMAT_JPEG = 0, QUNE_IMAGE_FILE_FORMAT_PNG = 1 };
using FileFormat = QUNE_IMAGE_FILE_FORMAT;
// CImageSource::GetSourceType: a flat page (a scan, a screenshot or an already straightened
// document: paper up to its edges, whatever resolution it declares; any picture of one bit a
// pixel, which no camera takes) or a photograph (taken by a camera, or a page with something else
// around it) that may need its corners.
enum QUNE_SOURCE_TYPE : int32_t { QUNE_SOURCE_PHOTO = 0, QUNE_SOURCE_FLAT_PAGE = 1 };

// A rectangle in pixels of the page, y downwards; right and bottom excluded.
struct QUNE_RECT {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct QUNE_POINT {
    int32_t x = 0, y = 0;
};
// A page's corners in pixels of its picture, y downwards.
struct QUNE_PERSPECTIVE_CORNERS {
    QUNE_POINT topLeft, topRight, bottomRight, bottomLeft;
};

// Error codes of CQUNEException.
enum QUNE_ERROR : int32_t {
    QUNE_ERR_NONE = 0,
    QUNE_ERR_INVALID_ARGUMENT = 1, // also: an empty handle
    QUNE_ERR_MODULE = 2,           // a kit module is missing or lacks a function
    QUNE_ERR_FILE = 3,             // a file cannot be read or written
    QUNE_ERR_IMAGE = 4,            // a picture that cannot be decoded or is too large
    QUNE_ERR_RECOGNITION = 5,      // the engine failed to recognize the page
    QUNE_ERR_RESOURCES = 6,        // the recognition resources are missing or damaged
    QUNE_ERR_NOT_RECOGNIZED = 7,   // an operation needs a recognized page
    QUNE_ERR_OUTPUT = 8,           // the document cannot be written
    QUNE_ERR_MEMORY = 9,
};

class QUNE15_API CQUNEException : public std::exception {
public:
    CQUNEException(int32_t code, std::string message) : code_(code), message_(std::move(message)) {}
    int32_t GetErrorCode() const noexcept { return code_; }
    const char* GetErrorMessage() const noexcept { return message_.c_str(); }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    int32_t code_;
    std::string message_;
};

namespace detail {
struct Object; // the counted object behind every handle
struct Access; // how the framework makes and reads handles
} // namespace detail

// Every handle class adopts its object through this constructor, reached only by the framework.
#define QUNE15_HANDLE(Class, Base)                                                                 \
protected:                                                                                         \
    explicit Class(Qune::detail::Object* adopted) noexcept : Base(adopted) {}                      \
    friend struct Qune::detail::Access;                                                            \
                                                                                                   \
public:

// The handle every kit object shares: a copy shares the object; the last release destroys it.
class QUNE15_API CHandle {
public:
    CHandle() noexcept = default;
    CHandle(const CHandle& other) noexcept;
    CHandle(CHandle&& other) noexcept;
    CHandle& operator=(const CHandle& other) noexcept;
    CHandle& operator=(CHandle&& other) noexcept;
    ~CHandle();
    bool IsNull() const noexcept { return object_ == nullptr; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    void Release() noexcept; // this handle lets go; the object lives while others hold it
    detail::Object* object() const noexcept { return object_; }

protected:
    explicit CHandle(detail::Object* adopted) noexcept : object_(adopted) {}
    detail::Object* object_ = nullptr;
    friend struct detail::Access;
};

class CQUNE;
class CPage;

// The kit's modules: loaded at the first engine, released when the last engine (and every
// object made on it) is gone after Unload was asked for.
class QUNE15_API CQUNESetup {
public:
    // The folder of the recognition resources (OCR dictionaries and "lexicons/"); empty for the
    // kit's own places.
    static void SetResourceFolder(const char* folder);
    // The folder holding the kit's modules; empty for the folder of this library.
    static void SetModuleFolder(const char* folder);
    static void Unload();
    // True while the modules are loaded (some engine or object made on one still lives).
    static bool IsLoaded();
};

class QUNE15_API CQUNE : public CHandle {
    QUNE15_HANDLE(CQUNE, CHandle)
    CQUNE() = default;
    static CQUNE Create();

};

class QUNE15_API CBaseContext : public CHandle {
    QUNE15_HANDLE(CBaseContext, CHandle)
    CBaseContext() = default;
    void SetWorkDepth(uint8_t depth); // 0..255: effort of the recognition

};

class QUNE15_API CLanguageSet : public CHandle {
    QUNE15_HANDLE(CLanguageSet, CHandle)
    CLanguageSet() = default;
    static CLanguageSet Create(const QUNE_LANGUAGE* languages, uint32_t count);
    uint32_t GetCount() const;
    QUNE_LANGUAGE GetLanguage(uint32_t index) const;

};

class QUNE15_API COcrContextAdvancedParameters : public CHandle {
    QUNE15_HANDLE(COcrContextAdvancedParameters, CHandle)
    COcrContextAdvancedParameters() = default;
    static COcrContextAdvancedParameters Create();
    void SetFavorTextOverLayout(int favor);

};

class QUNE15_API COcrContext : public CBaseContext {
    QUNE15_HANDLE(COcrContext, CBaseContext)
    COcrContext() = default;
    static COcrContext Create(const QUNE_LANGUAGE* languages, uint32_t count, TEXT_TYPE type, TEXT_SPACING spacing,
                              uint32_t reserved, TEXT_DIRECTION direction);
    void SetLanguageSet(const CLanguageSet& set);
    void SetAdvancedParameters(const COcrContextAdvancedParameters& parameters);

};

// Binarization of colour and grey pages before recognition: (method, threshold, smoothing,
// brightness); method 1 adaptive, 0 a fixed threshold.
class QUNE15_API CBinarizeOptions : public CHandle {
    QUNE15_HANDLE(CBinarizeOptions, CHandle)
    CBinarizeOptions() = default;
    static CBinarizeOptions Create(int method, int threshold, int smoothing, uint8_t brightness);

};

// What the layout analysis found: the angle (clockwise, 0, 90, 180 or 270) by which the page
// must be turned to stand upright.
class QUNE15_API CLayoutAnalysisResult : public CHandle {
    QUNE15_HANDLE(CLayoutAnalysisResult, CHandle)
    CLayoutAnalysisResult() = default;
    uint32_t GetPageOrientationAngle() const;

};
using CLayoutAnalysisResultEx = CLayoutAnalysisResult;

class QUNE15_API CPageRecognition : public CHandle {
    QUNE15_HANDLE(CPageRecognition, CHandle)
    CPageRecognition() = default;
    static CPageRecognition Create(const CQUNE& engine);
    void SetContext(const COcrContext& context);
    void SetBinarizationOptions(const CBinarizeOptions& options);
    void SetLanguageDetection(int on);
    // Both 1: a page fed sideways or upside down is turned upright before it is read, where the
    // script-and-orientation engine finds it turned and upright once turned (without the engine's
    // model the page is read as it lies). Off by default.
    void SetOrientationDetection(int on, int turnPage);
    // 1: the pages are a camera's pictures (a document camera's capture, straightened): where
    // their letters measure under 200 dpi, the recurrent re-reading of a line is taken whenever it holds more
    // of the lexicon's words, and searches its readings through the lexicons. 0 (the default):
    // scans, where only letters under 150 dpi are read so.
    void SetCameraPicture(int on);
    // Recognizes the page (within the zone rectangle when given); the page then holds its text.
    // The page is first made readable by the kit's page road, as the command-line reader makes
    // it: a fax's rows stretched to square pixels, a dithered 1-bit page smoothed to grey, a page
    // of light letters on a dark ground made its negative, a page skewed by four degrees or more
    // levelled (and turned upright, as above). A page so made stands so (its picture and its
    // text's boxes alike); a page only turned keeps its colour. A picture of one text line is read
    // whole by the recurrent reader first, its line's words sharing the picture's width.
    void RecognizePage(CPage& page, QUNE_ENGINE engine, const QUNE_RECT* zone, int keepLayout);
    // As RecognizePage, with language detection when it is on; returns the layout result.
    CLayoutAnalysisResult RecognizePageEx(CPage& page, QUNE_ENGINE engine, const QUNE_RECT* zone, int keepLayout);
    CLayoutAnalysisResultEx AnalyzeLayoutEx(CPage& page, QUNE_ENGINE engine, const QUNE_RECT* zone);

};

class QUNE15_API CImage {
public:
    // Pages of a picture file (a TIFF may hold several; other pictures one). 0 when the file is
    // not a picture the kit reads.
    static uint32_t GetPageCount(const CQUNE& engine, const char* path);
};

class QUNE15_API CImageSource : public CHandle {
    QUNE15_HANDLE(CImageSource, CHandle)
    CImageSource() = default;
    static CImageSource Create(const CQUNE& engine);
    QUNE_SOURCE_TYPE GetSourceType(const char* path) const;

};

class QUNE15_API CImageOptions : public CHandle {
    QUNE15_HANDLE(CImageOptions, CHandle)
    CImageOptions() = default;

};

class QUNE15_API CImageOptionsPng : public CImageOptions {
    QUNE15_HANDLE(CImageOptionsPng, CImageOptions)
    CImageOptionsPng() = default;
    static CImageOptionsPng Create(QUNE_IMAGE_FILE_FORMAT format = QUNE_IMAGE_FILE_FORMAT_PNG);

};

class QUNE15_API CPage : public CHandle {
    QUNE15_HANDLE(CPage, CHandle)
    CPage() = default;
    static CPage Create(const CQUNE& engine);
    // Loads page `index` of the picture file. `mode` 1 keeps the picture's colours (grey or
    // colour); 0 loads it grey.
    void LoadSourceImage(const char* path, int mode, uint32_t index);
    void SaveSourceImage(const char* path, FileFormat format, const CImageOptions& options) const;
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    uint32_t GetResolution() const;
    bool IsRecognized() const;
    // The recognized text in reading order, UTF-8: lines end with '\n', paragraphs with a blank line.
    std::string GetText() const;
    // Turns the picture (and any recognized layout) clockwise by 90, 180 or 270 degrees.
    void Rotate(uint32_t angle);

};

class QUNE15_API CDeskew : public CHandle {
    QUNE15_HANDLE(CDeskew, CHandle)
    CDeskew() = default;
    static CDeskew Create(const CQUNE& engine);
    // Straightens the page in place as the page road levels a page: a skew of four degrees or more
    // is taken out, a smaller one left to the engine, which follows a slanted line. Returns the
    // skew corrected, in 1/512 of the tangent (0 when the page was left as it is).
    int Deskew(CPage& page);

};

class QUNE15_API CPerspective : public CHandle {
    QUNE15_HANDLE(CPerspective, CHandle)
    CPerspective() = default;
    static CPerspective Create(const CQUNE& engine, const CPage& page);
    // The corners of the page the picture shows (the picture's own corners when none is found).
    void GetCorners(QUNE_PERSPECTIVE_CORNERS& corners);
    // Maps the quadrilateral onto an upright rectangle, in place.
    void Correct(const QUNE_PERSPECTIVE_CORNERS& corners);

};

class QUNE15_API CExport : public CHandle {
    QUNE15_HANDLE(CExport, CHandle)
    CExport() = default;
    static CExport Create(QUNE_EXPORT_TYPE type);
    // Writes the recognized page (its text, boxes and layout) to the file.
    void Export(const CPage& page, const char* path);

};

// Pages kept on disk as (exported page file, page picture file) pairs, in the order added.
class QUNE15_API CPersistentPageSet : public CHandle {
    QUNE15_HANDLE(CPersistentPageSet, CHandle)
    CPersistentPageSet() = default;
    static CPersistentPageSet Create();
    void Add(const char* exportFile, const char* pictureFile);
    uint32_t GetPageCount() const;
    // Copies page i's two paths into the caller's buffers of `capacity` bytes each.
    void GetPage(uint32_t index, char* exportFile, char* pictureFile, size_t capacity) const;

};

class QUNE15_API CStopwatch : public CHandle {
    QUNE15_HANDLE(CStopwatch, CHandle)
    CStopwatch() = default;
    static CStopwatch Create();
    // Starts a lap; `resume` 1 adds to the time measured so far, 0 starts from zero.
    void Start(int resume);
    void Stop();
    // Elapsed time: total milliseconds, then minutes, seconds and milliseconds.
    void GetElapsedTime(uint32_t& totalMilliseconds, uint32_t& minutes, uint32_t& seconds, uint32_t& milliseconds) const;

};

namespace DOCUMENT_OUTPUT {

// Enumerations as numbers: PDF types 0 picture over its invisible text, 1 picture only,
// 2 JPEG pictures with text, 3 compressed pictures with text; PDF version 4 (1.4) to 7 (1.7).
enum ePdfType : int32_t { PDF_IMAGE_ON_TEXT = 0, PDF_IMAGE_ONLY = 1, PDF_JPEG = 2, PDF_COMPRESSED = 3 };
enum ePdfVersion : int32_t { PDF_VERSION_14 = 4, PDF_VERSION_15 = 5, PDF_VERSION_16 = 6, PDF_VERSION_17 = 7 };
enum eBookmarksMode : int32_t { BOOKMARKS_NONE = 0, BOOKMARKS_PAGES = 1 };
enum eEncryptionLevel : int32_t { ENCRYPTION_NONE = 0 };
enum eCompressionLevel : int32_t { COMPRESSION_LEVEL_DEFAULT = 3 };
using eQualityFactor = int32_t; // 1 (smallest) to 10 (best)
enum eTextFormat : int32_t { TEXT_FORMAT_PLAIN = 0, TEXT_FORMAT_UTF8 = 1 };
enum eLayoutType : int32_t { LAYOUT_FLOWING = 0, LAYOUT_RETAIN = 1, LAYOUT_TRUE_PAGE = 2 };
enum eRetainColorMode : int32_t { RETAIN_COLOR_NONE = 0 };
enum eColumnMode : int32_t { COLUMN_NONE = 0, COLUMN_SINGLE = 1, COLUMN_AUTO = 2 };
// Preferred document sizes: 0 as the page, 1 Letter, 2 Legal, 10 A4, 11 A5.
enum eDocumentSize : int32_t { DOCUMENT_SIZE_PAGE = 0, DOCUMENT_SIZE_LETTER = 1, DOCUMENT_SIZE_LEGAL = 2,
                               DOCUMENT_SIZE_A4 = 10, DOCUMENT_SIZE_A5 = 11 };

class QUNE15_API COutputParameters : public CHandle {
    QUNE15_HANDLE(COutputParameters, CHandle)
    COutputParameters() = default;

};

class QUNE15_API CEncryptionParameters : public CHandle {
    QUNE15_HANDLE(CEncryptionParameters, CHandle)
    CEncryptionParameters() = default;
    static CEncryptionParameters Create(eEncryptionLevel level);

};

class QUNE15_API CUlvoParameters : public CHandle {
    QUNE15_HANDLE(CUlvoParameters, CHandle)
    CUlvoParameters() = default;
    void SetCompressionParameters(eCompressionLevel level, eQualityFactor quality);
    void SetBinarizationParameters(int method, int threshold, uint8_t brightness);

};

class QUNE15_API CPdfUlvoParameters : public CUlvoParameters {
    QUNE15_HANDLE(CPdfUlvoParameters, CUlvoParameters)
    CPdfUlvoParameters() = default;
    static CPdfUlvoParameters Create();

};

class QUNE15_API CImageCompressionParameters : public CHandle {
    QUNE15_HANDLE(CImageCompressionParameters, CHandle)
    CImageCompressionParameters() = default;
    void SetQualityFactor(uint8_t quality); // JPEG quality 1..100

};

class QUNE15_API CPdfImageCompressionParameters : public CImageCompressionParameters {
    QUNE15_HANDLE(CPdfImageCompressionParameters, CImageCompressionParameters)
    CPdfImageCompressionParameters() = default;
    static CPdfImageCompressionParameters Create();
    void SetUseJpeg2000(int use); // refused: pictures are JPEG (or JBIG2 for black-and-white pages)

};

class QUNE15_API CUlvoEnabledOutputParameters : public COutputParameters {
    QUNE15_HANDLE(CUlvoEnabledOutputParameters, COutputParameters)
    CUlvoEnabledOutputParameters() = default;
    void SetBookmarksMode(eBookmarksMode mode);
    void SetOutputImageResolution(uint32_t dpi); // 0 keeps the page's own

};

class QUNE15_API CPdfOutputParameters : public CUlvoEnabledOutputParameters {
    QUNE15_HANDLE(CPdfOutputParameters, CUlvoEnabledOutputParameters)
    CPdfOutputParameters() = default;
    static CPdfOutputParameters Create(ePdfType type, ePdfVersion version);
    void SetEmbedFonts(int embed);
    void SetEncryptionParameters(const CEncryptionParameters& parameters);
    void SetUlvoParameters(const CPdfUlvoParameters& parameters);
    void SetImageCompressionParameters(const CPdfImageCompressionParameters& parameters);

};

class QUNE15_API CTextOutputParameters : public COutputParameters {
    QUNE15_HANDLE(CTextOutputParameters, COutputParameters)
    CTextOutputParameters() = default;
    static CTextOutputParameters Create(eTextFormat format);
    void SetMergeLinesIntoParagraphs(int merge);

};

class QUNE15_API CLayoutDocumentOutputParameters : public COutputParameters {
    QUNE15_HANDLE(CLayoutDocumentOutputParameters, COutputParameters)
    CLayoutDocumentOutputParameters() = default;
    void SetMergeLinesIntoParagraphs(int merge);
    void SetRetainColorMode(eRetainColorMode mode);

};

class QUNE15_API CExcelMLOutputParameters : public CLayoutDocumentOutputParameters {
    QUNE15_HANDLE(CExcelMLOutputParameters, CLayoutDocumentOutputParameters)
    CExcelMLOutputParameters() = default;
    void SetIgnoreAllTextOutsideTables(int ignore);
    void SetConvertFiguresIntoNumbers(int convert);
    void SetCreateOneWorksheetPerTable(int one);

};

class QUNE15_API CXlsxOutputParameters : public CExcelMLOutputParameters {
    QUNE15_HANDLE(CXlsxOutputParameters, CExcelMLOutputParameters)
    CXlsxOutputParameters() = default;
    static CXlsxOutputParameters Create(eLayoutType layout);

};

class QUNE15_API CHtmlOutputParameters : public CLayoutDocumentOutputParameters {
    QUNE15_HANDLE(CHtmlOutputParameters, CLayoutDocumentOutputParameters)
    CHtmlOutputParameters() = default;
    void SetAddImageAsPageBackground(int add);
    void SetIncludeGraphics(int include);
    void SetJpegQualityFactor(uint8_t quality);
    void SetOutputImageResolution(uint32_t dpi);

};

class QUNE15_API CWordProcessorOutputParameters : public CHtmlOutputParameters {
    QUNE15_HANDLE(CWordProcessorOutputParameters, CHtmlOutputParameters)
    CWordProcessorOutputParameters() = default;
    void SetColumnMode(eColumnMode mode);
    void SetPreferredDocumentSize(eDocumentSize size);

};

class QUNE15_API CDocxOutputParameters : public CWordProcessorOutputParameters {
    QUNE15_HANDLE(CDocxOutputParameters, CWordProcessorOutputParameters)
    CDocxOutputParameters() = default;
    static CDocxOutputParameters Create(eLayoutType layout);

};

class QUNE15_API CDocumentOutput : public CHandle {
    QUNE15_HANDLE(CDocumentOutput, CHandle)
    CDocumentOutput() = default;
    static CDocumentOutput Create(const CQUNE& engine);
    // Threads that prepare pages during Save; 0 prepares them on the calling thread. The
    // document is the same whatever the count.
    void SetWorkerThreadCount(uint32_t count);
    // Writes one document of all pages of the set in the parameters' format. The file appears
    // under its name only when complete; a failure leaves no file there (and replaces nothing).
    void Save(const char* path, const COutputParameters& parameters, const CPersistentPageSet& pages);

};

} // namespace DOCUMENT_OUTPUT
} // namespace Qune
