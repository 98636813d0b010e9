// Reading a picture file the user chose: the format is decided from the file's content (not its
// name), the size is read from the header and checked before anything is decoded, and a file
// that does not decode whole is refused. Shared by the modes that open pictures.
#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>

namespace core {

struct PictureLimits {
    int maxSide = 16384;                   // either side, in pixels
    int64_t maxPixels = int64_t(100) << 20; // width x height (400 MB at 4 bytes a pixel)
};

struct PictureRead {
    QImage image; // null when refused
    std::string error; // why, in the user's words; empty on success
    // What the user should know of a picture opened: only the first of its pages is (a TIFF of
    // several pages). Empty for most pictures.
    std::string note;
    explicit operator bool() const { return !image.isNull(); }
};

// Formats accepted by content: TIFF, JPEG, BMP, PNG. A folder, an empty file and a file cut short
// are told as such.
PictureRead readPictureFile(const std::filesystem::path& path, const PictureLimits& limits = {});
// The same for bytes in memory (the fuzz target reads through it).
PictureRead readPictureBytes(const QByteArray& bytes, const PictureLimits& limits = {});

} // namespace core
