#include "visualizer/PictureRotation.h"

#include "visualizer/ResolutionMarks.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstring>

namespace fs = std::filesystem;

namespace visualizer {

namespace {

enum class Kind { Jpeg, Png, Bmp, Tiff, Other };

Kind kindOf(const std::vector<uint8_t>& b)
{
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return Kind::Jpeg;
    if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
        return Kind::Png;
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M')
        return Kind::Bmp;
    if (b.size() >= 4 && (std::memcmp(b.data(), "II*\0", 4) == 0 || std::memcmp(b.data(), "MM\0*", 4) == 0))
        return Kind::Tiff;
    return Kind::Other;
}

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool funcUseTaskToRotateImageFile(const fs::path& path, unsigned angle, std::string* error)
{
    int code;
    switch (angle) {
    case 90: code = cv::ROTATE_90_CLOCKWISE; break;
    case 180: code = cv::ROTATE_180; break;
    case 270: code = cv::ROTATE_90_COUNTERCLOCKWISE; break;
    default: return true; // nothing to turn
    }
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes) || bytes.empty())
        return fail(error, "the picture file could not be read");
    const Kind kind = kindOf(bytes);
    if (kind == Kind::Other)
        return fail(error, "the file is not a JPEG, PNG, BMP or TIFF picture");
    // OpenCV refuses pictures above its pixel limit; a broken file throws or gives nothing.
    cv::Mat picture;
    try {
        picture = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
        picture.release();
    }
    if (picture.empty())
        return fail(error, "the picture could not be decoded");
    cv::Mat turned;
    cv::rotate(picture, turned, code);

    const std::optional<unsigned> dpi = kind == Kind::Tiff ? readTiffResolution(path) : readResolutionMark(bytes);
    static const char* const EXT[] = {".jpg", ".png", ".bmp", ".tiff"};
    std::vector<int> params;
    if (kind == Kind::Jpeg)
        params = {cv::IMWRITE_JPEG_QUALITY, 95};
    std::vector<uint8_t> out;
    try {
        if (!cv::imencode(EXT[int(kind)], turned, out, params))
            out.clear();
    } catch (const cv::Exception&) {
        out.clear();
    }
    if (out.empty())
        return fail(error, "the turned picture could not be encoded");
    if (dpi && kind != Kind::Tiff) {
        if (kind == Kind::Jpeg)
            markJpegDensity(out, *dpi);
        else if (kind == Kind::Png)
            markPngDensity(out, *dpi);
        else
            markBmpDensity(out, *dpi);
    }
    if (!writeFileAtomically(path, out))
        return fail(error, "the turned picture could not be written");
    if (dpi && kind == Kind::Tiff)
        funcChangeTIFF(path, *dpi);
    return true;
}

} // namespace visualizer
