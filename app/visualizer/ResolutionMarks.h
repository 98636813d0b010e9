// Resolution marks written into picture files in place, without any outside tool: the JFIF
// density of a JPEG, the pixels-per-metre fields of a BMP header, the pHYs chunk of a PNG and
// the resolution tags of a TIFF.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace visualizer {

enum class MarkResult {
    Marked,      // the file now declares the resolution
    NoField,     // the file has no place for the mark (a JPEG without a JFIF segment): unchanged
    Unreadable,  // the file cannot be read or is not of that format: unchanged
    WriteFailed, // the marked file could not be written back: the old file stays
};
const char* toString(MarkResult r);

// In-memory forms; each returns the changed bytes or leaves `bytes` as they were.
MarkResult markJpegDensity(std::vector<uint8_t>& bytes, unsigned dpi);
MarkResult markBmpDensity(std::vector<uint8_t>& bytes, unsigned dpi);
MarkResult markPngDensity(std::vector<uint8_t>& bytes, unsigned dpi);

// File forms: the file is rewritten atomically (a new file replaces the old one).
MarkResult funcChangeJpeg(const std::filesystem::path& path, unsigned dpi);
MarkResult funcChangeJpegWith300dpi(const std::filesystem::path& path);
MarkResult funcChangeJpegWith72dpi(const std::filesystem::path& path);
MarkResult funcChangeBMP(const std::filesystem::path& path, unsigned dpi);
MarkResult funcChangePNG(const std::filesystem::path& path, unsigned dpi);
MarkResult funcChangeTIFF(const std::filesystem::path& path, unsigned dpi); // first directory, through libtiff

// The resolution a JPEG (JFIF), PNG (pHYs) or BMP file declares, in dots per inch (rounded);
// nothing when it declares none or is not such a file.
std::optional<unsigned> readResolutionMark(const std::vector<uint8_t>& bytes);
// The horizontal resolution of a TIFF file's first directory, in dots per inch.
std::optional<unsigned> readTiffResolution(const std::filesystem::path& path);

// Pixels per metre for a resolution in dots per inch, rounded (300 -> 11811).
uint32_t pixelsPerMetre(unsigned dpi);

// Whole-file helpers shared with the picture writers.
bool readWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes);
bool writeFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

} // namespace visualizer
