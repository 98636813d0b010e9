#include "visualizer/ResolutionMarks.h"

#include "preview/BoundedTiff.h"
#include "visualizer/OutputNaming.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace visualizer {

const char* toString(MarkResult r)
{
    switch (r) {
    case MarkResult::Marked: return "marked";
    case MarkResult::NoField: return "no resolution field";
    case MarkResult::Unreadable: return "unreadable";
    case MarkResult::WriteFailed: return "write failed";
    }
    return "?";
}

uint32_t pixelsPerMetre(unsigned dpi) { return uint32_t(std::lround(double(dpi) / 0.0254)); }

static void put16be(uint8_t* p, unsigned v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
static void put32be(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
static void put32le(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
static uint32_t get32be(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
static uint32_t get32le(const uint8_t* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

MarkResult markJpegDensity(std::vector<uint8_t>& b, unsigned dpi)
{
    // Walk the marker segments from SOI up to the start of scan; the JFIF APP0 segment is
    // FF E0, length, "JFIF\0", version (2), units (1), Xdensity (2), Ydensity (2), …
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return MarkResult::Unreadable;
    size_t p = 2;
    while (p + 4 <= b.size()) {
        if (b[p] != 0xFF)
            return MarkResult::Unreadable;
        uint8_t marker = b[p + 1];
        if (marker == 0xFF) { // fill byte
            ++p;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return MarkResult::NoField; // end of image or start of scan: no JFIF header before it
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a length
            p += 2;
            continue;
        }
        size_t length = size_t(b[p + 2]) << 8 | b[p + 3];
        if (length < 2 || p + 2 + length > b.size())
            return MarkResult::Unreadable;
        if (marker == 0xE0 && length >= 16 && std::memcmp(&b[p + 4], "JFIF\0", 5) == 0) {
            const unsigned v = dpi & 0xFFFF; // the fields are 16 bits wide
            b[p + 11] = 1;                   // dots per inch
            put16be(&b[p + 12], v);
            put16be(&b[p + 14], v);
            return MarkResult::Marked;
        }
        p += 2 + length;
    }
    return MarkResult::Unreadable;
}

MarkResult markBmpDensity(std::vector<uint8_t>& b, unsigned dpi)
{
    // "BM", file header of 14 bytes, then an info header whose size is its first field; every
    // header from BITMAPINFOHEADER (40 bytes) on keeps the two densities at offsets 38 and 42.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return MarkResult::Unreadable;
    uint32_t infoSize = get32le(&b[14]);
    if (infoSize < 40 || 14 + size_t(infoSize) > b.size())
        return infoSize == 12 ? MarkResult::NoField : MarkResult::Unreadable; // OS/2 core header has none
    put32le(&b[38], pixelsPerMetre(dpi));
    put32le(&b[42], pixelsPerMetre(dpi));
    return MarkResult::Marked;
}

MarkResult markPngDensity(std::vector<uint8_t>& b, unsigned dpi)
{
    static constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() < 8 + 25 || std::memcmp(b.data(), SIGNATURE, 8) != 0)
        return MarkResult::Unreadable;
    // Walk the chunks: drop any pHYs, and put a new one right before the first IDAT (it must
    // come after IHDR and before the picture data).
    std::vector<uint8_t> out(b.begin(), b.begin() + 8);
    out.reserve(b.size() + 21);
    size_t p = 8;
    bool inserted = false, sawHeader = false;
    while (p + 12 <= b.size()) {
        uint32_t length = get32be(&b[p]);
        if (length > b.size() - p - 12)
            return MarkResult::Unreadable;
        const uint8_t* type = &b[p + 4];
        const size_t chunkSize = 12 + size_t(length);
        if (std::memcmp(type, "IHDR", 4) == 0)
            sawHeader = true;
        if (std::memcmp(type, "IDAT", 4) == 0 && !inserted) {
            if (!sawHeader)
                return MarkResult::Unreadable;
            uint8_t chunk[21];
            put32be(chunk, 9);
            std::memcpy(chunk + 4, "pHYs", 4);
            put32be(chunk + 8, pixelsPerMetre(dpi));
            put32be(chunk + 12, pixelsPerMetre(dpi));
            chunk[16] = 1; // unit: metre
            put32be(chunk + 17, uint32_t(crc32(crc32(0, nullptr, 0), chunk + 4, 13)));
            out.insert(out.end(), chunk, chunk + 21);
            inserted = true;
        }
        if (std::memcmp(type, "pHYs", 4) != 0)
            out.insert(out.end(), b.begin() + long(p), b.begin() + long(p + chunkSize));
        p += chunkSize;
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
    }
    if (!inserted)
        return MarkResult::Unreadable;
    out.insert(out.end(), b.begin() + long(p), b.end()); // anything after IEND stays as it was
    b.swap(out);
    return MarkResult::Marked;
}

static uint16_t get16be(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

static std::optional<unsigned> dpiOfPixelsPerMetre(uint32_t ppm)
{
    if (ppm == 0)
        return std::nullopt;
    return unsigned(std::lround(double(ppm) * 0.0254));
}

std::optional<unsigned> readResolutionMark(const std::vector<uint8_t>& b)
{
    static constexpr uint8_t PNG[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        size_t p = 2;
        while (p + 4 <= b.size() && b[p] == 0xFF) {
            const uint8_t marker = b[p + 1];
            if (marker == 0xFF) {
                ++p;
                continue;
            }
            if (marker == 0xD9 || marker == 0xDA)
                return std::nullopt;
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                p += 2;
                continue;
            }
            const size_t length = get16be(&b[p + 2]);
            if (length < 2 || p + 2 + length > b.size())
                return std::nullopt;
            if (marker == 0xE0 && length >= 16 && std::memcmp(&b[p + 4], "JFIF\0", 5) == 0) {
                const unsigned x = get16be(&b[p + 12]);
                if (x == 0)
                    return std::nullopt;
                if (b[p + 11] == 1)
                    return x;
                if (b[p + 11] == 2) // dots per centimetre
                    return unsigned(std::lround(x * 2.54));
                return std::nullopt;
            }
            p += 2 + length;
        }
        return std::nullopt;
    }
    if (b.size() >= 8 + 12 && std::memcmp(b.data(), PNG, 8) == 0) {
        size_t p = 8;
        while (p + 12 <= b.size()) {
            const uint32_t length = get32be(&b[p]);
            if (length > b.size() - p - 12)
                return std::nullopt;
            const uint8_t* type = &b[p + 4];
            if (std::memcmp(type, "pHYs", 4) == 0 && length == 9)
                return b[p + 16] == 1 ? dpiOfPixelsPerMetre(get32be(&b[p + 8])) : std::nullopt;
            if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0)
                return std::nullopt;
            p += 12 + size_t(length);
        }
        return std::nullopt;
    }
    if (b.size() >= 54 && b[0] == 'B' && b[1] == 'M') {
        const uint32_t infoSize = get32le(&b[14]);
        if (infoSize < 40 || 14 + size_t(infoSize) > b.size())
            return std::nullopt;
        return dpiOfPixelsPerMetre(get32le(&b[38]));
    }
    return std::nullopt;
}

std::optional<unsigned> readTiffResolution(const fs::path& path)
{
    preview::TiffPtr t = preview::openBoundedTiff(path.c_str(), "r");
    if (!t)
        return std::nullopt;
    float x = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    if (!TIFFGetField(t.get(), TIFFTAG_XRESOLUTION, &x) || !(x > 0 && x < 1e6f))
        return std::nullopt;
    if (unit == RESUNIT_INCH)
        return unsigned(std::lround(x));
    if (unit == RESUNIT_CENTIMETER)
        return unsigned(std::lround(x * 2.54));
    return std::nullopt;
}

bool readWholeFile(const fs::path& path, std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bytes.clear();
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool writeFileAtomically(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    const fs::path tmp = temporaryPathIn(path.parent_path().empty() ? fs::path(".") : path.parent_path(), "");
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += size_t(w);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // Keep the original's permission bits.
    struct ::stat st;
    if (ok && ::stat(path.c_str(), &st) == 0)
        ::chmod(tmp.c_str(), st.st_mode & 07777);
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(tmp.c_str());
    return false;
}

template <class Mark>
static MarkResult markFile(const fs::path& path, unsigned dpi, Mark mark)
{
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes) || bytes.empty())
        return MarkResult::Unreadable; // never replace a file we could not read
    const std::vector<uint8_t> before = bytes;
    MarkResult r = mark(bytes, dpi);
    if (r != MarkResult::Marked)
        return r;
    // A file that already declares the resolution stays as it is, so that a reader of it need
    // not take it for another picture.
    if (bytes == before)
        return MarkResult::Marked;
    return writeFileAtomically(path, bytes) ? MarkResult::Marked : MarkResult::WriteFailed;
}

MarkResult funcChangeJpeg(const fs::path& path, unsigned dpi) { return markFile(path, dpi, markJpegDensity); }
MarkResult funcChangeJpegWith300dpi(const fs::path& path) { return funcChangeJpeg(path, 300); }
MarkResult funcChangeJpegWith72dpi(const fs::path& path) { return funcChangeJpeg(path, 72); }
MarkResult funcChangeBMP(const fs::path& path, unsigned dpi) { return markFile(path, dpi, markBmpDensity); }
MarkResult funcChangePNG(const fs::path& path, unsigned dpi) { return markFile(path, dpi, markPngDensity); }

MarkResult funcChangeTIFF(const fs::path& path, unsigned dpi)
{
    // libtiff rewrites the directories of a copy; the copy then replaces the file.
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes) || bytes.size() < 8)
        return MarkResult::Unreadable;
    const fs::path tmp = temporaryPathIn(path.parent_path().empty() ? fs::path(".") : path.parent_path(), "");
    {
        FILE* f = std::fopen(tmp.c_str(), "wbx");
        if (!f)
            return MarkResult::WriteFailed;
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        ok = (std::fclose(f) == 0) && ok;
        if (!ok) {
            ::unlink(tmp.c_str());
            return MarkResult::WriteFailed;
        }
    }
    MarkResult result = MarkResult::Marked;
    if (preview::TiffPtr tif = preview::openBoundedTiff(tmp.c_str(), "r+"); !tif) {
        result = MarkResult::Unreadable;
    } else if (!TIFFSetField(tif.get(), TIFFTAG_XRESOLUTION, float(dpi)) ||
               !TIFFSetField(tif.get(), TIFFTAG_YRESOLUTION, float(dpi)) ||
               !TIFFSetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) || !TIFFRewriteDirectory(tif.get())) {
        result = MarkResult::WriteFailed;
    }
    if (result == MarkResult::Marked && std::rename(tmp.c_str(), path.c_str()) != 0)
        result = MarkResult::WriteFailed;
    if (result != MarkResult::Marked)
        ::unlink(tmp.c_str());
    return result;
}

} // namespace visualizer
