#include "visualizer/DocumentFiles.h"

#include "visualizer/DocumentEnhancement.h"
#include "visualizer/ResolutionMarks.h"

#include <hpdf.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace fs = std::filesystem;

namespace visualizer {

long long settingsInt(std::string_view value)
{
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == '\n'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    long long n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        if (n > (1LL << 60))
            break; // far beyond any setting; stop before overflowing
        n = n * 10 + (value[i] - '0');
    }
    return negative ? -n : n;
}

int documentJpegQuality(std::string_view s)
{
    switch (settingsInt(s)) {
    case 0: return 50;
    case 1: return 75;
    default: return 95;
    }
}

int documentPdfImageQuality(std::string_view s)
{
    switch (settingsInt(s)) {
    case 0: return 75;
    case 1: return 50;
    default: return 95;
    }
}

int multipagePdfImageQuality(std::string_view s)
{
    switch (settingsInt(s)) {
    case 0: return 75;
    case 1: return 50;
    case 2: return 95;
    default: return -1;
    }
}

static cv::Mat asBgr(const cv::Mat& picture)
{
    if (picture.channels() == 4) {
        cv::Mat bgr;
        cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
        return bgr;
    }
    if (picture.channels() == 1) {
        cv::Mat bgr;
        cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
        return bgr;
    }
    return picture;
}

cv::Mat applyColorMode(const cv::Mat& picture, int colorMode)
{
    cv::Mat bgr = asBgr(picture);
    if (colorMode < kColorEnhanced || colorMode > kColorGreyEnhanced)
        return bgr;
    // The enhancements have always been given what a best-quality JPEG of the picture reads back as.
    std::vector<uint8_t> best;
    cv::imencode(".jpg", bgr, best, {cv::IMWRITE_JPEG_QUALITY, 100});
    cv::Mat source = cv::imdecode(best, cv::IMREAD_COLOR);
    if (source.empty())
        return {};
    cv::Mat grey;
    switch (colorMode) {
    case kColorEnhanced: return enhanceColorDocument(source);
    case kColorGrey:
        cv::cvtColor(source, grey, cv::COLOR_BGR2GRAY);
        return grey;
    case kColorBlackWhite:
        cv::cvtColor(source, grey, cv::COLOR_BGR2GRAY);
        cv::threshold(grey, grey, 127, 255, cv::THRESH_BINARY);
        return grey;
    default: return enhanceGrayDocument(source);
    }
}

bool encodeDocumentJpeg(const cv::Mat& picture, int colorMode, int quality, std::vector<uint8_t>& jpeg, std::string& error)
{
    if (picture.empty() || picture.depth() != CV_8U) {
        error = "the document picture is empty";
        return false;
    }
    try {
        const cv::Mat out = applyColorMode(picture, colorMode);
        if (out.empty()) {
            error = "the document picture could not be processed";
            return false;
        }
        std::vector<int> params;
        if (quality >= 0)
            params = {cv::IMWRITE_JPEG_QUALITY, std::min(quality, 100)};
        if (!cv::imencode(".jpg", out, jpeg, params)) {
            error = "the JPEG encoder refused the picture";
            return false;
        }
    } catch (const cv::Exception& e) {
        error = std::string("the picture could not be encoded: ") + e.what();
        return false;
    }
    if (markJpegDensity(jpeg, kDocumentDpi) != MarkResult::Marked) {
        error = "the JPEG has no place for its resolution";
        return false;
    }
    return true;
}

DocumentWriteResult publishDocumentBytes(const std::vector<uint8_t>& bytes, const OutputNameRequest& request,
                                         std::chrono::system_clock::time_point when)
{
    DocumentWriteResult r;
    std::error_code ec;
    if (!fs::is_directory(request.folder, ec)) {
        r.error = "The output folder " + request.folder.string() + " does not exist.";
        return r;
    }
    const fs::path tmp = temporaryPathIn(request.folder, request.extension);
    std::string why;
    if (!writeNewFile(tmp, bytes, &why)) {
        fs::remove(tmp, ec);
        r.error = "The document could not be written into " + request.folder.string() + ": " + why + ".";
        return r;
    }
    PublishResult published = publishWithoutOverwrite(tmp, request, when);
    if (!published.path) {
        fs::remove(tmp, ec);
        r.error = "The document could not be saved: " + published.error + ".";
        return r;
    }
    r.ok = true;
    r.path = *published.path;
    return r;
}

DocumentWriteResult writeDocumentFile(const std::vector<uint8_t>& bytes, const fs::path& path)
{
    DocumentWriteResult r;
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const fs::path tmp = temporaryPathIn(folder, path.extension().string());
    std::error_code ec;
    std::string why;
    if (!writeNewFile(tmp, bytes, &why)) {
        fs::remove(tmp, ec);
        r.error = "The page " + path.filename().string() + " could not be written: " + why + ".";
        return r;
    }
    // rename(2) replaces a link at the target itself, never the file it points to.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        fs::remove(tmp, ec);
        r.error = "The page " + path.filename().string() + " could not be saved: " + std::strerror(err) + ".";
        return r;
    }
    r.ok = true;
    r.path = path;
    return r;
}

DocumentWriteResult saveDocumentJpeg(const cv::Mat& picture, const fs::path& path, int colorMode, int quality)
{
    std::vector<uint8_t> jpeg;
    std::string error;
    if (!encodeDocumentJpeg(picture, colorMode, quality, jpeg, error)) {
        DocumentWriteResult r;
        r.error = "The page could not be saved: " + error + ".";
        return r;
    }
    return writeDocumentFile(jpeg, path);
}

namespace {

struct HaruErrors {
    HPDF_STATUS code = HPDF_OK;
    HPDF_STATUS detail = 0;
};

void haruError(HPDF_STATUS code, HPDF_STATUS detail, void* user)
{
    auto* e = static_cast<HaruErrors*>(user);
    if (e->code == HPDF_OK) {
        e->code = code;
        e->detail = detail;
    }
}

std::string haruText(const HaruErrors& e)
{
    char text[64];
    std::snprintf(text, sizeof text, "PDF library error 0x%04X (%u)", unsigned(e.code), unsigned(e.detail));
    return text;
}

} // namespace

bool buildJpegPdf(const std::vector<std::vector<uint8_t>>& pages, std::vector<uint8_t>& pdf, std::string& error)
{
    if (pages.empty()) {
        error = "there is no page";
        return false;
    }
    HaruErrors errors;
    std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)> doc(HPDF_New(haruError, &errors), HPDF_Free);
    if (!doc) {
        error = "the PDF library could not start";
        return false;
    }
    for (size_t i = 0; i < pages.size() && errors.code == HPDF_OK; ++i) {
        const auto& jpeg = pages[i];
        if (jpeg.empty()) {
            error = "page " + std::to_string(i + 1) + " is empty";
            return false;
        }
        HPDF_Image image = HPDF_LoadJpegImageFromMem(doc.get(), jpeg.data(), HPDF_UINT(jpeg.size()));
        if (!image || errors.code != HPDF_OK) {
            error = "page " + std::to_string(i + 1) + " is not a JPEG the PDF can hold (" + haruText(errors) + ")";
            return false;
        }
        const unsigned dpi = readResolutionMark(jpeg).value_or(72);
        const double scale = 72.0 / double(dpi ? dpi : 72);
        // A page is 3 to 14400 points a side in this library.
        const HPDF_REAL w = HPDF_REAL(std::clamp(HPDF_Image_GetWidth(image) * scale, 3.0, 14400.0));
        const HPDF_REAL h = HPDF_REAL(std::clamp(HPDF_Image_GetHeight(image) * scale, 3.0, 14400.0));
        HPDF_Page page = HPDF_AddPage(doc.get());
        if (!page)
            break;
        HPDF_Page_SetWidth(page, w);
        HPDF_Page_SetHeight(page, h);
        HPDF_Page_DrawImage(page, image, 0, 0, w, h);
    }
    if (errors.code == HPDF_OK)
        HPDF_SaveToStream(doc.get());
    if (errors.code != HPDF_OK) {
        error = haruText(errors);
        return false;
    }
    const HPDF_UINT32 size = HPDF_GetStreamSize(doc.get());
    pdf.resize(size);
    HPDF_UINT32 read = size;
    HPDF_ResetStream(doc.get());
    if (size == 0 || (HPDF_ReadFromStream(doc.get(), pdf.data(), &read) != HPDF_OK && read != size)) {
        error = "the PDF could not be written out";
        return false;
    }
    pdf.resize(read);
    return true;
}

} // namespace visualizer
