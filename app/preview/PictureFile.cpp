#include "preview/PictureFile.h"

#include "preview/BoundedTiff.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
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

// TIFF is read by libtiff itself, for its size as for its pixels: a directory can repeat its
// width and length tags or hide them in forms a hand-written reader takes differently, so the
// size that is checked must come from the reader that decodes.
struct MemoryTiff {
    const uint8_t* data;
    uint64_t size;
    uint64_t at = 0;
};

tmsize_t tiffRead(thandle_t h, void* out, tmsize_t n)
{
    auto* m = static_cast<MemoryTiff*>(h);
    if (n <= 0 || m->at >= m->size)
        return 0;
    const uint64_t take = std::min<uint64_t>(uint64_t(n), m->size - m->at);
    std::memcpy(out, m->data + m->at, size_t(take));
    m->at += take;
    return tmsize_t(take);
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t tiffSeek(thandle_t h, toff_t offset, int whence)
{
    auto* m = static_cast<MemoryTiff*>(h);
    uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->size : 0;
    if (offset > UINT64_MAX - base)
        return toff_t(-1);
    m->at = base + offset;
    return m->at;
}

int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<MemoryTiff*>(h)->size; }
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

// Opens the first directory; libtiff allocates no single block beyond `maxAlloc`.
TiffPtr openTiff(MemoryTiff& memory, tmsize_t maxAlloc)
{
    const TiffOpenOptions options(maxAlloc);
    return TiffPtr(TIFFClientOpenExt("picture", "rm", &memory, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                     tiffMap, tiffUnmap, options.get()));
}

bool tiffHeader(const uint8_t* d, size_t n, PictureHeader& h, std::string* error)
{
    MemoryTiff memory{d, n};
    TiffPtr t = openTiff(memory, kTiffDirectoryAlloc);
    if (!t)
        return fail(error, "TIFF whose first directory cannot be read");
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &height))
        return fail(error, "TIFF without its width or length");
    return setSize(h, width, height, error);
}

// The first directory's pixels as BGR, at the size libtiff reports, within the limits.
cv::Mat decodeTiff(const uint8_t* d, size_t n, const PictureLimits& limits, std::string* error)
{
    MemoryTiff memory{d, n};
    const tmsize_t maxAlloc = tmsize_t(std::max<int64_t>(limits.maxPixels * 4, kTiffDirectoryAlloc));
    TiffPtr t = openTiff(memory, maxAlloc);
    uint32_t width = 0, height = 0;
    if (!t || !TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &height) ||
        width == 0 || height == 0) {
        fail(error, "the picture could not be decoded");
        return {};
    }
    if (width > uint32_t(limits.maxSide) || height > uint32_t(limits.maxSide) ||
        int64_t(width) * height > limits.maxPixels) {
        fail(error, "the picture is too large");
        return {};
    }
    cv::Mat rgba(int(height), int(width), CV_8UC4);
    if (!TIFFReadRGBAImageOriented(t.get(), width, height, reinterpret_cast<uint32_t*>(rgba.data), ORIENTATION_TOPLEFT,
                                   1)) {
        fail(error, "the picture could not be decoded");
        return {};
    }
    // libtiff packs each pixel as ABGR in a native word: R G B A in memory on little-endian, the
    // colours multiplied by their alpha: laid over white paper, what is transparent is the paper's.
    std::vector<cv::Mat> planes;
    cv::split(rgba, planes);
    cv::Mat paper;
    cv::subtract(cv::Scalar(255), planes[3], paper);
    for (int c = 0; c < 3; ++c)
        cv::add(planes[size_t(c)], paper, planes[size_t(c)]);
    cv::Mat bgr;
    cv::merge(std::vector<cv::Mat>{planes[2], planes[1], planes[0]}, bgr);
    return bgr;
}

// A decoded picture with an alpha channel (8 or 16 bits, grey or colour) laid over white paper,
// as BGR: screenshots and exported figures draw their ink in the alpha alone.
cv::Mat overWhite(cv::Mat m)
{
    if (m.depth() != CV_8U)
        m.convertTo(m, CV_8U, m.depth() == CV_16U ? 1.0 / 257 : 1.0);
    if (m.channels() == 1) {
        cv::cvtColor(m, m, cv::COLOR_GRAY2BGR);
        return m;
    }
    if (m.channels() == 3)
        return m;
    std::vector<cv::Mat> planes;
    cv::split(m, planes);
    const cv::Mat alpha = planes.back();
    planes.pop_back();
    cv::Mat paper;
    cv::subtract(cv::Scalar(255), alpha, paper);
    for (cv::Mat& plane : planes) {
        cv::multiply(plane, alpha, plane, 1.0 / 255);
        cv::add(plane, paper, plane);
    }
    cv::Mat bgr;
    if (planes.size() == 1)
        cv::cvtColor(planes[0], bgr, cv::COLOR_GRAY2BGR);
    else
        cv::merge(planes, bgr);
    return bgr;
}

// Whether a PNG draws on an alpha channel: grey or colour with alpha, or a transparent colour.
bool pngHoldsAlpha(const uint8_t* d, size_t n)
{
    constexpr size_t kColourType = 25;
    constexpr uint8_t kGreyAlpha = 4, kColourAlpha = 6;
    if (n <= kColourType || d[kColourType] == kGreyAlpha || d[kColourType] == kColourAlpha)
        return n > kColourType;
    for (size_t at = 8; at + 8 <= n;) {
        if (std::memcmp(d + at + 4, "tRNS", 4) == 0)
            return true;
        if (std::memcmp(d + at + 4, "IDAT", 4) == 0)
            return false;
        at += 12 + be32(d + at);
    }
    return false;
}

// Whether a PNG or JPEG ends before its picture does (its end chunk or end marker missing).
bool cutShort(const uint8_t* d, size_t n, PictureFormat format)
{
    if (format == PictureFormat::Jpeg)
        return n < 4 || d[n - 2] != 0xFF || d[n - 1] != 0xD9;
    if (format != PictureFormat::Png)
        return false;
    for (size_t at = 8; at + 8 <= n;) {
        if (std::memcmp(d + at + 4, "IEND", 4) == 0)
            return false;
        at += 12 + be32(d + at);
    }
    return true;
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

int picturePages(const uint8_t* data, size_t size)
{
    PictureHeader header;
    if (!readPictureHeader(data, size, header, nullptr))
        return 0;
    if (header.format != PictureFormat::Tiff)
        return 1;
    MemoryTiff memory{data, size};
    TiffPtr t = openTiff(memory, kTiffDirectoryAlloc);
    return t ? std::max(1, int(TIFFNumberOfDirectories(t.get()))) : 0;
}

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
    if (header.format == PictureFormat::Tiff) {
        cv::Mat bgr = decodeTiff(data, size, limits, error);
        if (!bgr.empty() && reduction > 1)
            cv::resize(bgr, bgr, cv::Size((bgr.cols + reduction - 1) / reduction, (bgr.rows + reduction - 1) / reduction),
                       0, 0, cv::INTER_AREA);
        return bgr;
    }
    // A PNG on a transparent ground is decoded with its alpha, to be laid over white.
    const bool alpha = header.format == PictureFormat::Png && pngHoldsAlpha(data, size);
    const int flags = alpha ? cv::IMREAD_UNCHANGED : kReducedFlags[reduction == 8 ? 3 : reduction == 4 ? 2 : reduction == 2 ? 1 : 0];
    cv::Mat bgr;
    try {
        const cv::Mat bytes(1, int(size), CV_8UC1, const_cast<uint8_t*>(data));
        bgr = cv::imdecode(bytes, flags);
        if (alpha && !bgr.empty())
            bgr = overWhite(bgr);
    } catch (const cv::Exception&) {
        bgr.release();
    }
    if (bgr.empty() || bgr.type() != CV_8UC3) {
        fail(error, cutShort(data, size, header.format) ? "the picture file is cut short"
                                                        : "the picture could not be decoded");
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
                           int fitWidth, int fitHeight, int* pages)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        fail(error, "it is a folder, not a picture file");
        return {};
    }
    const uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        fail(error, "the picture file cannot be read");
        return {};
    }
    if (size > limits.maxFileBytes) {
        fail(error, "the picture file is too large");
        return {};
    }
    if (size == 0) {
        fail(error, "the picture file is empty");
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A file that grows while it is read is taken at the size it had.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        fail(error, "the picture file cannot be read");
        return {};
    }
    if (pages)
        *pages = picturePages(bytes.data(), bytes.size());
    return decodePictureBgr(bytes.data(), bytes.size(), error, limits, fitWidth, fitHeight);
}

FramePtr readPictureFile(const std::filesystem::path& path, std::string* error, const PictureLimits& limits,
                         int fitWidth, int fitHeight, int* pages)
{
    return frameOf(readPictureFileBgr(path, error, limits, fitWidth, fitHeight, pages));
}

} // namespace preview
