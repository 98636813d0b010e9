#include "preview/PictureFile.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace preview {

namespace {

bool fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }
uint32_t le16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t le32(const uint8_t* p) { return le16(p + 2) << 16 | le16(p); }

// Sizes are kept only when they fit an int; anything larger is beyond every limit anyway.
bool setSize(PictureHeader& h, uint64_t width, uint64_t height, std::string* error)
{
    if (width == 0 || height == 0)
        return fail(error, "the picture declares no pixels");
    h.width = int(std::min<uint64_t>(width, INT32_MAX));
    h.height = int(std::min<uint64_t>(height, INT32_MAX));
    return true;
}

// PNG: the signature, then the IHDR chunk with the width and height, big-endian.
// Every chunk's length must stay inside the file: the PNG library trusts it and would allocate
// and clear gigabytes for one bogus length.
bool pngHeader(const uint8_t* d, size_t n, PictureHeader& h, std::string* error)
{
    if (n < 24 || std::memcmp(d + 12, "IHDR", 4) != 0)
        return fail(error, "PNG without its header chunk");
    constexpr size_t kChunkFrame = 12; // length, type and CRC around the data
    for (size_t at = 8; at + 8 <= n;) {
        const uint64_t length = be32(d + at);
        if (at + kChunkFrame > n || length > n - at - kChunkFrame)
            return fail(error, "PNG chunk longer than the file");
        const bool end = std::memcmp(d + at + 4, "IEND", 4) == 0;
        at += kChunkFrame + size_t(length);
        if (end)
            break;
    }
    return setSize(h, be32(d + 16), be32(d + 20), error);
}

// JPEG: markers up to the first frame header (SOF0 to SOF15 but DHT, JPG and DAC), which gives
// the height and width; a scan or the end before it means there is no frame.
bool jpegHeader(const uint8_t* d, size_t n, PictureHeader& h, std::string* error)
{
    constexpr uint8_t kDht = 0xC4, kJpg = 0xC8, kDac = 0xCC, kSos = 0xDA, kEoi = 0xD9, kTem = 0x01;
    size_t at = 2;
    while (at + 1 < n) {
        if (d[at] != 0xFF)
            return fail(error, "JPEG marker expected");
        while (at < n && d[at] == 0xFF) // fill bytes
            ++at;
        if (at >= n)
            break;
        const uint8_t marker = d[at++];
        if (marker == kTem || (marker >= 0xD0 && marker <= 0xD8)) // no length field
            continue;
        if (marker == kSos || marker == kEoi)
            return fail(error, "JPEG without a frame header");
        if (at + 2 > n)
            break;
        const size_t length = be16(d + at);
        if (length < 2)
            return fail(error, "JPEG segment too short");
        if (marker >= 0xC0 && marker <= 0xCF && marker != kDht && marker != kJpg && marker != kDac) {
            if (length < 7 || at + 7 > n)
                break;
            return setSize(h, be16(d + at + 5), be16(d + at + 3), error);
        }
        at += length;
    }
    return fail(error, "JPEG cut off before its frame header");
}

// BMP: the file header, then the information header: OS/2's 12-byte one with 16-bit sizes, or
// a later one with signed 32-bit sizes (a negative height is a top-down picture).
bool bmpHeader(const uint8_t* d, size_t n, PictureHeader& h, std::string* error)
{
    if (n < 26)
        return fail(error, "BMP cut off in its header");
    const uint32_t info = le32(d + 14);
    if (info == 12)
        return setSize(h, le16(d + 18), le16(d + 20), error);
    if (info < 16)
        return fail(error, "BMP information header of unknown size");
    const int64_t width = int32_t(le32(d + 18));
    const int64_t height = int32_t(le32(d + 22));
    if (width < 0)
        return fail(error, "BMP with a negative width");
    return setSize(h, uint64_t(width), uint64_t(height < 0 ? -height : height), error);
}

// TIFF: the first image directory's ImageWidth (256) and ImageLength (257), SHORT or LONG.
bool tiffHeader(const uint8_t* d, size_t n, PictureHeader& h, std::string* error)
{
    const bool little = d[0] == 'I';
    auto u16 = [&](size_t at) { return little ? le16(d + at) : be16(d + at); };
    auto u32 = [&](size_t at) { return little ? le32(d + at) : be32(d + at); };
    constexpr uint32_t kClassicMagic = 42, kShort = 3, kLong = 4, kImageWidth = 256, kImageLength = 257;
    if (n < 8 || u16(2) != kClassicMagic)
        return fail(error, "TIFF of an unsupported kind");
    const uint64_t ifd = u32(4);
    if (ifd + 2 > n)
        return fail(error, "TIFF directory beyond the end of the file");
    const uint64_t entries = u16(size_t(ifd));
    uint64_t width = 0, height = 0;
    for (uint64_t i = 0; i < entries; ++i) {
        const uint64_t e = ifd + 2 + i * 12;
        if (e + 12 > n)
            return fail(error, "TIFF directory cut off");
        const uint32_t tag = u16(size_t(e)), type = u16(size_t(e + 2));
        if (tag != kImageWidth && tag != kImageLength)
            continue;
        if ((type != kShort && type != kLong) || u32(size_t(e + 4)) < 1)
            return fail(error, "TIFF size of an unexpected type");
        const uint64_t value = type == kShort ? u16(size_t(e + 8)) : u32(size_t(e + 8));
        (tag == kImageWidth ? width : height) = value;
    }
    return setSize(h, width, height, error);
}

bool withinLimits(int width, int height, const PictureLimits& limits, std::string* error)
{
    if (width > limits.maxSide || height > limits.maxSide || int64_t(width) * height > limits.maxPixels)
        return fail(error, "the picture is too large");
    return true;
}

// The reduced decode (1, 2, 4 or 8) that still covers the picture scaled to fit the box.
int reductionFor(const PictureHeader& h, int fitWidth, int fitHeight)
{
    if (fitWidth <= 0 || fitHeight <= 0)
        return 1;
    const double scale = std::min(double(fitWidth) / h.width, double(fitHeight) / h.height);
    int r = 1;
    while (r < 8 && scale * (r * 2) <= 1.0)
        r *= 2;
    return r;
}

FramePtr frameOf(const cv::Mat& bgr)
{
    if (bgr.empty())
        return nullptr;
    auto frame = std::make_shared<Frame>(bgr.cols, bgr.rows, PixelFormat::BGRA, Uninitialized{});
    cv::Mat view(frame->height(), frame->width(), CV_8UC4, frame->data(), frame->stride());
    cv::cvtColor(bgr, view, cv::COLOR_BGR2BGRA);
    return frame;
}

} // namespace

bool readPictureHeader(const uint8_t* data, size_t size, PictureHeader& header, std::string* error)
{
    header = {};
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!data || size < 4)
        return fail(error, "not a picture file");
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) {
        header.format = PictureFormat::Png;
        return pngHeader(data, size, header, error);
    }
    if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        header.format = PictureFormat::Jpeg;
        return jpegHeader(data, size, header, error);
    }
    if (data[0] == 'B' && data[1] == 'M') {
        header.format = PictureFormat::Bmp;
        return bmpHeader(data, size, header, error);
    }
    if ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')) {
        header.format = PictureFormat::Tiff;
        return tiffHeader(data, size, header, error);
    }
    return fail(error, "not a PNG, JPEG, BMP or TIFF picture");
}

cv::Mat decodePictureBgr(const uint8_t* data, size_t size, std::string* error, const PictureLimits& limits,
                         int fitWidth, int fitHeight)
{
    PictureHeader header;
    if (size > limits.maxFileBytes) {
        fail(error, "the picture file is too large");
        return {};
    }
    if (!readPictureHeader(data, size, header, error) || !withinLimits(header.width, header.height, limits, error))
        return {};
    static constexpr int kReducedFlags[] = {cv::IMREAD_COLOR, cv::IMREAD_REDUCED_COLOR_2, cv::IMREAD_REDUCED_COLOR_4,
                                            cv::IMREAD_REDUCED_COLOR_8};
    const int reduction = reductionFor(header, fitWidth, fitHeight);
    const int flags = kReducedFlags[reduction == 8 ? 3 : reduction == 4 ? 2 : reduction == 2 ? 1 : 0];
    cv::Mat bgr;
    try {
        const cv::Mat bytes(1, int(size), CV_8UC1, const_cast<uint8_t*>(data));
        bgr = cv::imdecode(bytes, flags);
    } catch (const cv::Exception&) {
        bgr.release();
    }
    if (bgr.empty() || bgr.type() != CV_8UC3) {
        fail(error, "the picture could not be decoded");
        return {};
    }
    // The decoder may turn the picture (EXIF orientation): the limits hold for what it made.
    if (!withinLimits(bgr.cols, bgr.rows, limits, error))
        return {};
    return bgr;
}

FramePtr decodePicture(const uint8_t* data, size_t size, std::string* error, const PictureLimits& limits,
                       int fitWidth, int fitHeight)
{
    return frameOf(decodePictureBgr(data, size, error, limits, fitWidth, fitHeight));
}

cv::Mat readPictureFileBgr(const std::filesystem::path& path, std::string* error, const PictureLimits& limits,
                           int fitWidth, int fitHeight)
{
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        fail(error, "the picture file cannot be read");
        return {};
    }
    if (size > limits.maxFileBytes) {
        fail(error, "the picture file is too large");
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A file that grows while it is read is taken at the size it had.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        fail(error, "the picture file cannot be read");
        return {};
    }
    return decodePictureBgr(bytes.data(), bytes.size(), error, limits, fitWidth, fitHeight);
}

FramePtr readPictureFile(const std::filesystem::path& path, std::string* error, const PictureLimits& limits,
                         int fitWidth, int fitHeight)
{
    return frameOf(readPictureFileBgr(path, error, limits, fitWidth, fitHeight));
}

} // namespace preview
