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
    // The resolutions the file declares across and down the page (dots per inch, 0 for none):
    // a fax's differ.
    int dpiAcross = 0, dpiDown = 0;
    // The file holds one bit a pixel (a 1-bit PNG, TIFF or PBM): its black and white is the
    // page's own, not a grey cut.
    bool bilevel = false;
};

// Pages of the file; 0 when it is not a picture that can be read. A picture drawn on a
// transparent ground (an alpha channel: screenshots, exported figures) is read laid over white
// paper.
uint32_t picturePageCount(const std::string& path);
// Throws CQUNEException (file or image error). `remembered`: kept for the next reader of the
// same file (a look at the picture that no reading follows leaves it out).
PagePicture readPicturePage(const std::string& path, uint32_t index, bool keepColour, bool remembered = true);
// The resolution mark of a JPEG (JFIF) or PNG (pHYs) file in dots per inch; 0 when none.
int pictureResolution(const std::string& path);
// Both resolutions a JPEG or PNG file declares, across and down; 0 for none.
void pictureResolutions(const std::string& path, int& across, int& down);
// True when the file's EXIF block (JPEG APP1 or PNG eXIf) names the camera that took it (its make
// or model): phones and cameras write them, scanners' and programs' pictures seldom do.
bool takenByCamera(const std::string& path);
// True when the picture's edges are the page's paper all around: a scan, a screenshot, an export
// or a page already cut out and straightened, rather than a page photographed lying on something.
bool paperAllAround(const cv::Mat& pixels);
void writePng(const cv::Mat& pixels, const std::string& path);

// True when almost every pixel is black or white: a page of the black-and-white colour mode.
bool isBiLevel(const cv::Mat& pixels);
cv::Mat toGrey(const cv::Mat& pixels);

} // namespace Qune::detail
