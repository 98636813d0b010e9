// The one way a picture file the user brings in is decoded (a dropped or opened picture, the
// stop-motion strip, the output-file panel): the file's size and the picture's size, read from
// its header, are checked against limits before a single pixel is decoded, so that a small
// hostile file cannot make the program allocate gigabytes. PNG, JPEG, BMP and TIFF are read;
// anything else is refused with a reason (a folder, an empty file and a file cut short told as
// such). A picture on a transparent ground is laid over white paper; of a TIFF of several pages
// the first is read.
#pragma once

#include "preview/Frame.h"

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace preview {

struct PictureLimits {
    uint64_t maxFileBytes = uint64_t(256) << 20;
    int maxSide = 1 << 15;                 // pixels, either side
    int64_t maxPixels = int64_t(1) << 27;  // 128 megapixels: half a gigabyte as BGRA
};

enum class PictureFormat { Unknown, Png, Jpeg, Bmp, Tiff };

struct PictureHeader {
    PictureFormat format = PictureFormat::Unknown;
    int width = 0;
    int height = 0;
};

// How many pictures the bytes hold: a TIFF's pages, one for the other formats, 0 for no picture.
int picturePages(const uint8_t* data, size_t size);

// The format and size a file's first bytes declare; false with a reason when they declare no
// picture of a known format or a size that cannot be read.
bool readPictureHeader(const uint8_t* data, size_t size, PictureHeader& header, std::string* error);

// Decodes a picture held in memory to BGRA. With `fitInside` set (width and height > 0), a
// reduced decode no smaller than that box is made where the format allows (JPEG by 2, 4, 8).
// Null with a reason when the picture is refused or broken.
FramePtr decodePicture(const uint8_t* data, size_t size, std::string* error, const PictureLimits& limits = {},
                       int fitWidth = 0, int fitHeight = 0);

// The same as three-channel BGR for the OpenCV users (an empty matrix when refused).
cv::Mat decodePictureBgr(const uint8_t* data, size_t size, std::string* error, const PictureLimits& limits = {},
                         int fitWidth = 0, int fitHeight = 0);

// The same for a file: its size is checked before it is read. `pages`, where given, gets how many
// pictures the file holds (its first is read).
cv::Mat readPictureFileBgr(const std::filesystem::path& path, std::string* error = nullptr,
                           const PictureLimits& limits = {}, int fitWidth = 0, int fitHeight = 0, int* pages = nullptr);
FramePtr readPictureFile(const std::filesystem::path& path, std::string* error = nullptr,
                         const PictureLimits& limits = {}, int fitWidth = 0, int fitHeight = 0, int* pages = nullptr);

} // namespace preview
