#include "visualizer/SnapshotFile.h"

#include "visualizer/ResolutionMarks.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <unistd.h>

namespace fs = std::filesystem;

namespace visualizer {

static constexpr unsigned SNAPSHOT_DPI = 300;

int snapshotIntermediateJpegQuality(std::string_view outputFormat, std::string_view quality)
{
    auto f = settingInteger(outputFormat);
    if (f && (*f == 2 || *f == 3))
        return 95;
    auto q = settingInteger(quality);
    if (q && *q == 2)
        return 95;
    if (q && *q == 1)
        return 75;
    return 50;
}

std::vector<int> snapshotEncoderParameters(std::string_view outputFormat, std::string_view quality)
{
    auto f = settingInteger(outputFormat);
    auto q = settingInteger(quality);
    if (!f || !q || *q < 0 || *q > 2)
        return {};
    if (*f == 2) {
        static constexpr int LEVEL[3] = {9, 5, 1};
        return {cv::IMWRITE_PNG_COMPRESSION, LEVEL[*q]};
    }
    if (*f == 3) {
        static constexpr int COMPRESSION[3] = {5, 5, 1}; // TIFF tag 259: 5 LZW, 1 none
        return {cv::IMWRITE_TIFF_COMPRESSION, COMPRESSION[*q]};
    }
    return {};
}

bool encodeMarkedPicture(const cv::Mat& bgr, const std::string& extension, const std::vector<int>& params, unsigned dpi,
                         std::vector<uint8_t>& bytes, std::string& error)
{
    try {
        if (!cv::imencode(extension, bgr, bytes, params)) {
            error = "the picture could not be encoded as " + extension;
            return false;
        }
    } catch (const cv::Exception& e) {
        error = std::string("the picture could not be encoded: ") + e.what();
        return false;
    }
    MarkResult mark = MarkResult::Marked;
    if (extension == ".jpg")
        mark = markJpegDensity(bytes, dpi);
    else if (extension == ".bmp")
        mark = markBmpDensity(bytes, dpi);
    else if (extension == ".png")
        mark = markPngDensity(bytes, dpi);
    if (mark != MarkResult::Marked) {
        error = std::string("the resolution could not be marked: ") + toString(mark);
        return false;
    }
    return true;
}

SnapshotFileResult writeSnapshotFile(const cv::Mat& picture, const SnapshotFileSettings& s,
                                     std::chrono::system_clock::time_point when)
{
    SnapshotFileResult result;
    auto format = settingInteger(s.outputFormat);
    if (!format || *format < 0 || *format > 3) {
        result.status = SnapshotFileResult::Status::NoFormat;
        result.error = "The snapshot was not saved: its file format setting (\"" + s.outputFormat +
                       "\") is none of JPG, BMP, PNG or TIFF. Choose one in the Settings window.";
        return result;
    }
    if (picture.empty() || picture.depth() != CV_8U || (picture.channels() != 3 && picture.channels() != 4)) {
        result.error = "The snapshot has no picture to save.";
        return result;
    }
    const std::string extension = funcGetSnapshotSubFileTypeFromOutputFormat(s.outputFormat);

    // Every snapshot passes through a JPEG of the intermediate quality (the quality setting of
    // JPEG and BMP acts there); the output is encoded from what that JPEG decodes to.
    cv::Mat bgr;
    if (picture.channels() == 4)
        cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    else
        bgr = picture;
    std::vector<uint8_t> intermediate;
    cv::Mat decoded;
    try {
        cv::imencode(".jpg", bgr, intermediate,
                     {cv::IMWRITE_JPEG_QUALITY, snapshotIntermediateJpegQuality(s.outputFormat, s.quality)});
        decoded = cv::imdecode(intermediate, cv::IMREAD_COLOR);
    } catch (const cv::Exception& e) {
        result.error = std::string("The snapshot could not be encoded: ") + e.what();
        return result;
    }
    if (decoded.empty()) {
        result.error = "The snapshot could not be encoded.";
        return result;
    }

    std::vector<uint8_t> bytes;
    std::string error;
    const std::vector<int> params = snapshotEncoderParameters(s.outputFormat, s.quality);
    // TIFF is marked through libtiff on the file; the others in memory.
    if (!encodeMarkedPicture(decoded, extension == ".tiff" ? ".tiff" : extension, params, SNAPSHOT_DPI, bytes, error)) {
        result.error = "The snapshot could not be saved: " + error;
        return result;
    }
    std::error_code ec;
    if (!fs::is_directory(s.outputFolder, ec)) {
        result.error = "The output folder " + s.outputFolder.string() + " does not exist.";
        return result;
    }
    const fs::path tmp = temporaryPathIn(s.outputFolder, extension);
    if (!writeNewFile(tmp, bytes)) {
        fs::remove(tmp, ec);
        result.error = "The snapshot could not be written into " + s.outputFolder.string() + ".";
        return result;
    }
    if (extension == ".tiff") {
        MarkResult mark = funcChangeTIFF(tmp, SNAPSHOT_DPI);
        if (mark != MarkResult::Marked) {
            fs::remove(tmp, ec);
            result.error = std::string("The snapshot's resolution could not be marked: ") + toString(mark);
            return result;
        }
    }
    OutputNameRequest request{s.outputFolder, s.prefix, namedByForPicture(s.namedBy), extension};
    PublishResult published = publishWithoutOverwrite(tmp, request, when);
    if (!published.path) {
        fs::remove(tmp, ec);
        result.error = "The snapshot could not be saved: " + published.error;
        return result;
    }
    result.status = SnapshotFileResult::Status::Saved;
    result.path = *published.path;
    return result;
}

} // namespace visualizer
