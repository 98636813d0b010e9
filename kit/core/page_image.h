// Page pictures: reading one page of a picture file (JPEG, PNG, TIFF with several pages, BMP,
// the netpbm formats) as 8-bit grey or BGR with its resolution mark, and writing PNG. Files and
// pictures beyond the size limits are refused before they are decoded.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>

namespace Qune::detail {

constexpr int64_t kMaxPagePixels = int64_t(1) << 28;
constexpr int kDefaultDpi = 300; // pictures without a resolution mark

struct PagePicture {
    cv::Mat pixels; // CV_8UC1 or CV_8UC3 (BGR)
    int dpi = kDefaultDpi;
};

// Pages of the file; 0 when it is not a picture that can be read.
uint32_t picturePageCount(const std::string& path);
// Throws CQUNEException (file or image error).
PagePicture readPicturePage(const std::string& path, uint32_t index, bool keepColour);
// The resolution mark of a JPEG (JFIF) or PNG (pHYs) file in dots per inch; 0 when none.
int pictureResolution(const std::string& path);
void writePng(const cv::Mat& pixels, const std::string& path);

// True when almost every pixel is black or white: a page of the black-and-white colour mode.
bool isBiLevel(const cv::Mat& pixels);
cv::Mat toGrey(const cv::Mat& pixels);

} // namespace Qune::detail
