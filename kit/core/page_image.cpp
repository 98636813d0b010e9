#include "page_image.h"

#include "internal.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

namespace Qune::detail {

namespace {

constexpr int64_t kMaxFileBytes = int64_t(1) << 30;

void checkFile(const std::string& path)
{
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        fail(QUNE_ERR_FILE, "The picture " + path + " is a folder, not a picture");
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        fail(QUNE_ERR_FILE, "The picture " + path + " cannot be found");
    if (st.st_size == 0)
        fail(QUNE_ERR_IMAGE, "The picture " + path + " is empty: it holds no picture");
    if (st.st_size > kMaxFileBytes)
        fail(QUNE_ERR_IMAGE, "The picture " + path + " is too large");
}

std::vector<uint8_t> head(const std::string& path, size_t bytes)
{
    std::vector<uint8_t> data(bytes);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    data.resize(std::fread(data.data(), 1, bytes, f));
    std::fclose(f);
    return data;
}

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The picture's declared size, read from its header where the format is known, so that a
// picture too large is refused before the decoder allocates it.
// libtiff's complaints stay out of the host's output; its verdict is what counts.
int quietTiff(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A TIFF's size as libtiff, the decoder, reads it from the directory of the page: a directory
// may repeat its size tags, and only the decoder's reading of them counts. The decoder also takes
// a whole strip (or tile) at a time, as many rows as the directory says a strip has whatever the
// picture's height, so the strip's size is told too (one strip, "all rows", is the picture).
struct TiffSize {
    int64_t width = 0, height = 0, strip_width = 0, strip_rows = 0;
    int across = 0, down = 0; // the declared resolutions in dots per inch, 0 for none
    bool bilevel = false;     // one 1-bit sample a pixel, black and white
    bool alpha = false;       // a sample beyond the colours: an alpha channel
};

int tiffDpi(float value, uint16_t unit)
{
    const double dpi = unit == RESUNIT_INCH ? value : unit == RESUNIT_CENTIMETER ? value * 2.54 : 0.0;
    return dpi >= 1 && dpi <= 100000 ? int(dpi + 0.5) : 0;
}
bool tiffDeclaredSize(const std::string& path, uint32_t index, TiffSize& size)
{
    constexpr tmsize_t kDirectoryAlloc = tmsize_t(64) << 20;
    constexpr uint32_t kAllRows = UINT32_MAX;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kDirectoryAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(options, quietTiff, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietTiff, nullptr);
    TIFF* tiff = TIFFOpenExt(path.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return false;
    uint32_t w = 0, h = 0, sw = 0, rows = 0;
    const bool known = TIFFSetDirectory(tiff, tdir_t(index)) && TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w) &&
                       TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
    if (known && TIFFIsTiled(tiff)) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &sw);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
    } else if (known) {
        sw = w;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        if (rows == kAllRows)
            rows = h;
    }
    float across = 0, down = 0;
    uint16_t unit = RESUNIT_INCH, bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, extra = 0;
    uint16_t* extraKinds = nullptr;
    if (known) {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &across) || !TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &down))
            across = down = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra, &extraKinds);
    }
    TIFFClose(tiff);
    if (known)
        size = TiffSize{w, h, sw, rows, tiffDpi(across, unit), tiffDpi(down, unit),
                        bits == 1 && samples == 1 && photometric <= PHOTOMETRIC_MINISBLACK, extra > 0};
    return known;
}

// Whether a declared size of at least one pixel a side is larger than a page can be. Declared
// sides reach 2^32, whose product passes 63 bits: the size is compared side by side.
bool largerThanAPage(int64_t width, int64_t height) { return width > kMaxPagePixels / height; }

// A TIFF whose strips (or tiles) are larger than a page: the decoder would set aside memory for
// more rows than the picture has (gigabytes for a file of a hundred bytes).
bool stripLargerThanAPage(const TiffSize& t)
{
    return t.strip_rows >= 1 && largerThanAPage(t.strip_width, t.strip_rows);
}

bool isTiff(const std::vector<uint8_t>& h)
{
    return h.size() >= 4 && ((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M'));
}

bool declaredSize(const std::vector<uint8_t>& h, int64_t& width, int64_t& height)
{
    static constexpr std::array<uint8_t, 8> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (h.size() >= 24 && std::equal(kPng.begin(), kPng.end(), h.begin())) {
        width = be32(&h[16]), height = be32(&h[20]);
        return true;
    }
    if (h.size() >= 4 && h[0] == 0xff && h[1] == 0xd8) {
        for (size_t i = 2; i + 9 < h.size();) {
            if (h[i] != 0xff)
                return false;
            const uint8_t marker = h[i + 1];
            const size_t length = size_t(h[i + 2]) << 8 | h[i + 3];
            if ((marker >= 0xc0 && marker <= 0xcf) && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
                height = int64_t(h[i + 5]) << 8 | h[i + 6];
                width = int64_t(h[i + 7]) << 8 | h[i + 8];
                return true;
            }
            i += 2 + length;
        }
    }
    return false;
}

// Walks a JPEG's marker segments up to the scan: `visit(marker, i, length)` for each, i the
// offset of its 0xff, until it returns true (then true) or the segments end (false).
template <class Visit>
bool walkJpegSegments(const std::vector<uint8_t>& h, Visit visit)
{
    for (size_t i = 2; i + 4 < h.size();) {
        if (h[i] != 0xff)
            break;
        const uint8_t marker = h[i + 1];
        const size_t length = size_t(h[i + 2]) << 8 | h[i + 3];
        if (marker == 0xda || length < 2)
            break;
        if (visit(marker, i, length))
            return true;
        i += 2 + length;
    }
    return false;
}

} // namespace

int pictureResolution(const std::string& path)
{
    const std::vector<uint8_t> h = head(path, 1 << 16);
    // JPEG: the JFIF segment's density (units 1 per inch, 2 per centimetre).
    if (h.size() > 20 && h[0] == 0xff && h[1] == 0xd8) {
        int dpi = 0;
        walkJpegSegments(h, [&](uint8_t marker, size_t i, size_t) {
            if (marker != 0xe0 || i + 18 > h.size() || !std::equal(h.begin() + i + 4, h.begin() + i + 9, "JFIF"))
                return false;
            const int units = h[i + 11];
            const int x = h[i + 12] << 8 | h[i + 13];
            dpi = units == 1 ? x : units == 2 ? int(x * 2.54 + 0.5) : 0;
            return true;
        });
        return dpi;
    }
    // PNG: the pHYs chunk in pixels per metre.
    if (h.size() > 8 && h[0] == 0x89 && h[1] == 'P') {
        for (size_t i = 8; i + 8 <= h.size();) {
            const uint32_t length = be32(&h[i]);
            if (std::equal(h.begin() + i + 4, h.begin() + i + 8, "pHYs") && i + 17 <= h.size() && h[i + 16] == 1)
                return int(be32(&h[i + 8]) * 0.0254 + 0.5);
            if (std::equal(h.begin() + i + 4, h.begin() + i + 8, "IDAT") || length > h.size())
                break;
            i += 12 + length;
        }
    }
    return 0;
}

void pictureResolutions(const std::string& path, int& across, int& down)
{
    across = down = 0;
    const std::vector<uint8_t> h = head(path, 1 << 16);
    if (h.size() > 20 && h[0] == 0xff && h[1] == 0xd8) {
        walkJpegSegments(h, [&](uint8_t marker, size_t i, size_t) {
            if (marker != 0xe0 || i + 18 > h.size() || !std::equal(h.begin() + i + 4, h.begin() + i + 9, "JFIF"))
                return false;
            const int units = h[i + 11];
            const int x = h[i + 12] << 8 | h[i + 13], y = h[i + 14] << 8 | h[i + 15];
            across = units == 1 ? x : units == 2 ? int(x * 2.54 + 0.5) : 0;
            down = units == 1 ? y : units == 2 ? int(y * 2.54 + 0.5) : 0;
            return true;
        });
        return;
    }
    if (h.size() > 8 && h[0] == 0x89 && h[1] == 'P') {
        for (size_t i = 8; i + 8 <= h.size();) {
            const uint32_t length = be32(&h[i]);
            if (std::equal(h.begin() + i + 4, h.begin() + i + 8, "pHYs") && i + 17 <= h.size() && h[i + 16] == 1) {
                across = int(be32(&h[i + 8]) * 0.0254 + 0.5), down = int(be32(&h[i + 12]) * 0.0254 + 0.5);
                return;
            }
            if (std::equal(h.begin() + i + 4, h.begin() + i + 8, "IDAT") || length > h.size())
                break;
            i += 12 + length;
        }
    }
}

namespace {

// Whether the TIFF structure of an EXIF block (bytes [0, n)) holds a non-empty make or model in
// its first directory. Every offset is checked against the block.
bool namesCamera(const uint8_t* t, size_t n)
{
    if (n < 8 || !((t[0] == 'I' && t[1] == 'I') || (t[0] == 'M' && t[1] == 'M')))
        return false;
    const bool little = t[0] == 'I';
    auto u16 = [&](size_t at) { return little ? uint32_t(t[at] | t[at + 1] << 8) : uint32_t(t[at] << 8 | t[at + 1]); };
    auto u32 = [&](size_t at) { return little ? uint32_t(u16(at) | u16(at + 2) << 16) : uint32_t(u16(at) << 16 | u16(at + 2)); };
    const size_t ifd = u32(4);
    if (ifd + 2 > n)
        return false;
    const size_t entries = u16(ifd);
    for (size_t k = 0; k < entries && ifd + 2 + 12 * (k + 1) <= n; ++k) {
        const size_t e = ifd + 2 + 12 * k;
        const uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
        if ((tag != 0x010f && tag != 0x0110) || type != 2 || count < 2)
            continue;
        // ASCII: in the entry itself up to 4 bytes, else at the offset it gives.
        const size_t at = count <= 4 ? e + 8 : u32(e + 8);
        if (at >= n || count > n - at)
            continue;
        for (size_t i = at; i < at + count && t[i]; ++i)
            if (t[i] != ' ')
                return true;
    }
    return false;
}

} // namespace

bool takenByCamera(const std::string& path)
{
    const std::vector<uint8_t> h = head(path, 1 << 16);
    if (h.size() > 4 && h[0] == 0xff && h[1] == 0xd8)
        return walkJpegSegments(h, [&](uint8_t marker, size_t i, size_t length) {
            if (marker != 0xe1 || length < 8 || i + 10 > h.size()
                || !std::equal(h.begin() + i + 4, h.begin() + i + 10, "Exif\0\0"))
                return false;
            const size_t start = i + 10, end = std::min(h.size(), i + 2 + length);
            return end > start && namesCamera(&h[start], end - start);
        });
    if (h.size() > 8 && h[0] == 0x89 && h[1] == 'P') {
        for (size_t i = 8; i + 8 <= h.size();) {
            const uint32_t length = be32(&h[i]);
            if (length > h.size() - i - 8)
                break;
            if (std::equal(h.begin() + i + 4, h.begin() + i + 8, "eXIf"))
                return namesCamera(&h[i + 8], length);
            if (std::equal(h.begin() + i + 4, h.begin() + i + 8, "IDAT"))
                break;
            i += 12 + length;
        }
    }
    return false;
}

namespace {

// Whether the dark border on `side` (0 top, 1 bottom, 2 left, 3 right) of the shrunk grey picture
// ends at an edge: along most of its lines inward from that side, wherever the line starts dark,
// it rises from the dark of its start half way to the paper's level within a few pixels (a page's
// edge, blurred by the lens; the page itself may lie in a shadow), not over a fifth of the page
// as a shadow or a vignette does. `grey` is closed over the letters first, so that the paper
// between strokes is no edge.
bool endsAtAnEdge(const cv::Mat& grey, int side, int paper)
{
    const bool across = side >= 2; // lines run across the picture from its left or right side
    const int lines = across ? grey.rows : grey.cols, depth = (across ? grey.cols : grey.rows) / 2;
    const int steepest = std::max(3, (across ? grey.cols : grey.rows) / 50);
    const auto at = [&](int line, int i) {
        const int x = across ? (side == 2 ? i : grey.cols - 1 - i) : line;
        const int y = across ? line : (side == 0 ? i : grey.rows - 1 - i);
        return int(grey.at<uint8_t>(y, x));
    };
    int darkLines = 0, edges = 0;
    for (int line = 0; line < lines; ++line) {
        const int start = (at(line, 0) + at(line, 1)) / 2;
        const int contrast = paper - start;
        if (5 * contrast < paper) // starts near the paper's level
            continue;
        ++darkLines;
        // The last pixel still dark before the line first comes near the paper.
        int lastDark = 0;
        for (int i = 0; i < depth; ++i) {
            const int v = at(line, i);
            if (4 * (v - start) <= contrast)
                lastDark = i;
            if (2 * (v - start) >= contrast) {
                edges += i - lastDark <= steepest;
                break;
            }
        }
    }
    return darkLines > 0 && 2 * edges >= darkLines;
}

} // namespace

bool paperAllAround(const cv::Mat& pixels)
{
    if (pixels.empty())
        return false;
    cv::Mat grey = toGrey(pixels);
    // A few hundred pixels a side say as much as the whole picture.
    const double shrink = std::min(1.0, 512.0 / std::max(grey.cols, grey.rows));
    // A side under 8 pixels once shrunk (as the resize rounds it) leaves too little to judge;
    // a long strip's short side would shrink to none, which the resize refuses.
    if (cvRound(grey.cols * shrink) < 8 || cvRound(grey.rows * shrink) < 8)
        return true;
    if (shrink < 1.0)
        cv::resize(grey, grey, cv::Size(), shrink, shrink, cv::INTER_AREA);
    // The paper: the bright end of the picture's levels.
    int histogram[256] = {};
    for (int y = 0; y < grey.rows; ++y)
        for (const uint8_t* p = grey.ptr<uint8_t>(y), *e = p + grey.cols; p < e; ++p)
            ++histogram[*p];
    const long total = long(grey.rows) * grey.cols;
    int paper = 255;
    for (long above = 0; paper > 0 && (above += histogram[paper]) < total / 20;)
        --paper;
    // Each side's outer band (3 % of the picture) is paper when most of it is near the paper's
    // level: a desk, a table or a hand around the page is darker; a thin dark seam left by a
    // crop is outweighed. A dark side is something else than paper only where the page's edge
    // ends it: a shadow or a vignette darkens a scanned page's margins too, but fades in.
    // Two sides that are not paper make a photograph.
    const int bx = std::max(2, grey.cols * 3 / 100), by = std::max(2, grey.rows * 3 / 100);
    const cv::Rect sides[4] = {{0, 0, grey.cols, by}, {0, grey.rows - by, grey.cols, by}, {0, 0, bx, grey.rows},
                               {grey.cols - bx, 0, bx, grey.rows}};
    cv::Mat paperOnly;
    constexpr int kLetterCells = 9; // wider than a line of letters once shrunk
    cv::morphologyEx(grey, paperOnly, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, {kLetterCells, kLetterCells}));
    int dark = 0;
    for (int side = 0; side < 4; ++side) {
        const cv::Mat band = grey(sides[side]);
        long near = 0;
        for (int y = 0; y < band.rows; ++y)
            for (const uint8_t* p = band.ptr<uint8_t>(y), *e = p + band.cols; p < e; ++p)
                near += 5 * int(*p) >= 4 * paper;
        dark += 4 * near < 3 * long(band.total()) && endsAtAnEdge(paperOnly, side, paper);
    }
    return dark < 2;
}

uint32_t picturePageCount(const std::string& path)
{
    try {
        checkFile(path);
        int64_t w = 0, h = 0;
        const std::vector<uint8_t> start = head(path, 1 << 16);
        TiffSize tiff;
        const bool declared = isTiff(start) ? tiffDeclaredSize(path, 0, tiff) : declaredSize(start, w, h);
        if (isTiff(start))
            w = tiff.width, h = tiff.height;
        if (declared && (w < 1 || h < 1 || largerThanAPage(w, h) || stripLargerThanAPage(tiff)))
            return 0;
        if (!cv::haveImageReader(path))
            return 0;
        const size_t n = cv::imcount(path, cv::IMREAD_UNCHANGED);
        return uint32_t(std::min<size_t>(n, 100000));
    } catch (...) {
        return 0;
    }
}

namespace {

// True when every pixel's three channels agree.
bool channelsAgree(const cv::Mat& bgr)
{
    for (int y = 0; y < bgr.rows; ++y) {
        const uint8_t* p = bgr.ptr<uint8_t>(y);
        for (int x = 0; x < bgr.cols; ++x, p += 3)
            if (p[0] != p[1] || p[1] != p[2])
                return false;
    }
    return true;
}

// A decoded picture as pages hold it: 8 bits, grey or BGR, and grey when its colours are all
// grey (found at the first coloured pixel instead of after splitting the whole picture).
cv::Mat settled(cv::Mat m, bool keepColour)
{
    if (m.depth() != CV_8U) {
        cv::Mat eight;
        m.convertTo(eight, CV_8U, m.depth() == CV_16U ? 1.0 / 257 : 1.0);
        m = eight;
    }
    if (m.channels() == 4 || m.channels() == 2) {
        // Laid over white paper: what is transparent is the paper's.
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
        cv::merge(planes, m);
    }
    if (!keepColour && m.channels() != 1)
        cv::cvtColor(m, m, cv::COLOR_BGR2GRAY);
    if (m.channels() == 3 && channelsAgree(m))
        cv::extractChannel(m, m, 0);
    return m;
}

// The one page picture that is read again soon after it was decoded or written: the picture
// decoded for a page's orientation and loaded again for its recognition, or the page picture
// of a page set, read back by the document output. It is handed over once, to a reader of the
// same file as it was then (same device, inode, size and modification time), and forgotten.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    int64_t modified = 0; // nanoseconds
    bool operator==(const FileIdentity&) const = default;
};

bool identityOf(const std::string& path, FileIdentity& out)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out = {st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return true;
}

struct Remembered {
    std::string path;
    FileIdentity identity;
    uint32_t index = 0;
    bool keepColour = true;
    PagePicture picture;
};

std::mutex rememberedMutex;
std::optional<Remembered> remembered;

void remember(const std::string& path, uint32_t index, bool keepColour, const PagePicture& picture)
{
    Remembered r{path, {}, index, keepColour, picture};
    if (!identityOf(path, r.identity))
        return;
    std::lock_guard lock(rememberedMutex);
    remembered = std::move(r);
}

std::optional<PagePicture> recalled(const std::string& path, uint32_t index, bool keepColour)
{
    FileIdentity now;
    std::lock_guard lock(rememberedMutex);
    if (!remembered || remembered->path != path || remembered->index != index || remembered->keepColour != keepColour ||
        !identityOf(path, now) || !(now == remembered->identity))
        return std::nullopt;
    PagePicture picture = std::move(remembered->picture);
    remembered.reset();
    return picture;
}

// Whether a PNG or JPEG file ends before its picture does: a PNG's chunks run past its end or
// stop before its end chunk, a JPEG lacks its end marker. Other files are taken as whole.
bool cutShort(const std::string& path, const std::vector<uint8_t>& start)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool cut = false;
    if (start.size() >= 8 && start[0] == 0x89 && start[1] == 'P') {
        constexpr long kChunkFrame = 12; // length, type and CRC around a chunk's data
        long at = 8;
        uint8_t chunk[8];
        cut = true;
        while (std::fseek(f, at, SEEK_SET) == 0 && std::fread(chunk, 1, sizeof chunk, f) == sizeof chunk) {
            if (std::equal(chunk + 4, chunk + 8, "IEND")) {
                cut = false;
                break;
            }
            at += kChunkFrame + long(be32(chunk));
        }
    } else if (start.size() >= 2 && start[0] == 0xff && start[1] == 0xd8) {
        uint8_t end[2] = {};
        cut = std::fseek(f, -2, SEEK_END) != 0 || std::fread(end, 1, 2, f) != 2 || end[0] != 0xff || end[1] != 0xd9;
    }
    std::fclose(f);
    return cut;
}

// Whether the file's pixels hold one bit each (a 1-bit PNG of grey or of a palette, a 1-bit TIFF,
// a PBM), as the kit's image reader takes them: a 1-bit palette's two colours are black and
// white as scanners write them.
bool oneBitPicture(const std::vector<uint8_t>& start, const TiffSize& tiff)
{
    constexpr int kPngDepth = 24, kPngColourType = 25, kPngGrey = 0, kPngPalette = 3;
    if (isTiff(start))
        return tiff.bilevel;
    if (start.size() > kPngColourType && start[0] == 0x89 && start[1] == 'P')
        return start[kPngDepth] == 1 && (start[kPngColourType] == kPngGrey || start[kPngColourType] == kPngPalette);
    return start.size() >= 2 && start[0] == 'P' && (start[1] == '1' || start[1] == '4');
}

// Whether the file draws on an alpha channel: a PNG of grey or colour with alpha, or with a
// transparent colour (tRNS), a TIFF with a sample beyond its colours.
bool holdsAlpha(const std::vector<uint8_t>& start, const TiffSize& tiff)
{
    constexpr int kPngColourType = 25, kPngGreyAlpha = 4, kPngColourAlpha = 6;
    if (isTiff(start))
        return tiff.alpha;
    if (start.size() <= kPngColourType || start[0] != 0x89 || start[1] != 'P')
        return false;
    if (start[kPngColourType] == kPngGreyAlpha || start[kPngColourType] == kPngColourAlpha)
        return true;
    for (size_t i = 8; i + 8 <= start.size();) {
        if (std::equal(start.begin() + long(i) + 4, start.begin() + long(i) + 8, "tRNS"))
            return true;
        if (std::equal(start.begin() + long(i) + 4, start.begin() + long(i) + 8, "IDAT"))
            break;
        i += 12 + be32(&start[i]);
    }
    return false;
}

} // namespace

PagePicture readPicturePage(const std::string& path, uint32_t index, bool keepColour, bool remembered)
{
    checkFile(path);
    int64_t w = 0, h = 0;
    const std::vector<uint8_t> start = head(path, 1 << 16);
    TiffSize tiff;
    const bool declared = isTiff(start) ? tiffDeclaredSize(path, index, tiff) : declaredSize(start, w, h);
    if (isTiff(start))
        w = tiff.width, h = tiff.height;
    if (declared) {
        if (w < 1 || h < 1)
            fail(QUNE_ERR_IMAGE, "The picture " + path + " declares no pixels");
        if (largerThanAPage(w, h))
            fail(QUNE_ERR_IMAGE, "The picture " + path + " is " + std::to_string(w) + " x " + std::to_string(h) +
                                     " pixels, larger than a page can be (at most " + std::to_string(kMaxPagePixels) +
                                     " pixels)");
        if (stripLargerThanAPage(tiff))
            fail(QUNE_ERR_IMAGE,
                "The picture " + path + " is read in strips of " + std::to_string(tiff.strip_width) + " x "
                    + std::to_string(tiff.strip_rows) + " pixels, larger than a page can be (at most "
                    + std::to_string(kMaxPagePixels) + " pixels)");
    }
    if (std::optional<PagePicture> known = remembered ? recalled(path, index, keepColour) : std::nullopt)
        return std::move(*known);
    PagePicture page;
    try {
        std::vector<cv::Mat> pages;
        // A picture on a transparent ground is decoded with its alpha, to be laid over white.
        const int flags = holdsAlpha(start, tiff) ? cv::IMREAD_UNCHANGED
                          : keepColour            ? cv::IMREAD_ANYCOLOR
                                                  : cv::IMREAD_GRAYSCALE;
        if (index == 0) {
            page.pixels = cv::imread(path, flags);
        } else if (cv::imreadmulti(path, pages, int(index), 1, flags) && !pages.empty()) {
            page.pixels = pages.front();
        }
    } catch (const cv::Exception& e) {
        fail(QUNE_ERR_IMAGE, "The picture " + path + " cannot be decoded: " + e.what());
    }
    if (page.pixels.empty() && cutShort(path, start))
        fail(QUNE_ERR_IMAGE, "The picture " + path + " is cut short: the file ends before its picture does");
    if (page.pixels.empty() && index > 0 && index >= picturePageCount(path))
        fail(QUNE_ERR_IMAGE, "The picture " + path + " has no page " + std::to_string(index + 1));
    if (page.pixels.empty())
        fail(QUNE_ERR_IMAGE, "The picture " + path + " (page " + std::to_string(index + 1) + ") cannot be decoded");
    if (int64_t(page.pixels.cols) * page.pixels.rows > kMaxPagePixels)
        fail(QUNE_ERR_IMAGE, "The picture " + path + " is too large");
    page.pixels = settled(page.pixels, keepColour);
    page.bilevel = oneBitPicture(start, tiff) && page.pixels.channels() == 1;
    const int dpi = pictureResolution(path);
    page.dpi = dpi >= 50 && dpi <= 2400 ? dpi : kDefaultDpi;
    if (isTiff(start))
        page.dpiAcross = tiff.across, page.dpiDown = tiff.down;
    else
        pictureResolutions(path, page.dpiAcross, page.dpiDown);
    if (remembered)
        remember(path, index, keepColour, page);
    return page;
}

namespace {

// Rows written as they are (no filter) with zlib's fastest level: the page picture is a
// temporary file read back once, and choosing a filter for every row of a 300-dpi page took
// three times as long as all the rest of its writing. The C library's jumps stay inside.
bool writePngRows(const cv::Mat& pixels, std::FILE* f)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(pixels.cols), png_uint_32(pixels.rows), 8,
                 pixels.channels() == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    if (pixels.channels() == 3)
        png_set_bgr(png);
    for (int y = 0; y < pixels.rows; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.ptr<uint8_t>(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

void writePng(const cv::Mat& pixels, const std::string& path)
{
    // Written under the name given: a temporary name need not end in ".png".
    bool ok = false;
    if (pixels.depth() == CV_8U && (pixels.channels() == 1 || pixels.channels() == 3) && !pixels.empty()) {
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            ok = writePngRows(pixels, f);
            ok = std::fclose(f) == 0 && ok;
        }
    }
    if (!ok)
        fail(QUNE_ERR_FILE, "The page picture cannot be written to " + path);
    // As a reader of the file will have it: pages never change their pixels in place, so the
    // page's own picture serves.
    const int dpi = pictureResolution(path);
    remember(path, 0, true, PagePicture{settled(pixels, true), dpi >= 50 && dpi <= 2400 ? dpi : kDefaultDpi});
}

cv::Mat toGrey(const cv::Mat& pixels)
{
    if (pixels.channels() == 1)
        return pixels;
    cv::Mat grey;
    cv::cvtColor(pixels, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

bool isBiLevel(const cv::Mat& pixels)
{
    if (pixels.channels() != 1 || pixels.empty())
        return false;
    const cv::Mat middle = (pixels > 24) & (pixels < 232);
    return cv::countNonZero(middle) <= int64_t(pixels.total()) / 500;
}

} // namespace Qune::detail
