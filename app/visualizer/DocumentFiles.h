// Document pictures and picture PDFs: the colour-mode JPEG writer (five colour modes, a
// 300-dpi JFIF mark, sRGB pixels as captured), and one-page and multi-page PDFs that embed
// such JPEGs unchanged (libharu, DCT images). Everything is encoded in memory and written to a
// new file of its own beside the target, which then takes its name: a failed write leaves no
// half file under the final name and replaces nothing.
#pragma once

#include "visualizer/OutputNaming.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace visualizer {

// Document ColorMode: 0 as captured (and any value outside 1..4), 1 colour enhancement, 2 grey,
// 3 black and white, 4 grey enhancement.
enum DocumentColorMode : int { kColorAsCaptured = 0, kColorEnhanced = 1, kColorGrey = 2, kColorBlackWhite = 3, kColorGreyEnhanced = 4 };
constexpr unsigned kDocumentDpi = 300;

// The picture in the colour mode: modes 1 to 4 work on what a JPEG of quality 100 decodes to,
// as every enhancement has always seen it; 2 and 3 give one grey channel.
cv::Mat applyColorMode(const cv::Mat& bgr, int colorMode);

// The JPEG bytes of an 8-bit BGR (or BGRA, or grey) picture in the colour mode at the quality
// (0..100, or -1 for the encoder's default), marked 300 dpi. False with the reason.
bool encodeDocumentJpeg(const cv::Mat& picture, int colorMode, int quality, std::vector<uint8_t>& jpeg, std::string& error);

// Where a document goes: the naming request (folder, prefix, serial or date and time, extension).
struct DocumentWriteResult {
    bool ok = false;
    std::filesystem::path path; // the written file
    std::string error;          // in the user's words
};

// Writes bytes under a name of the request, never replacing a file.
DocumentWriteResult publishDocumentBytes(const std::vector<uint8_t>& bytes, const OutputNameRequest& request,
                                         std::chrono::system_clock::time_point when = std::chrono::system_clock::now());
// Writes bytes to exactly this path (a page file): atomically, never following a link.
DocumentWriteResult writeDocumentFile(const std::vector<uint8_t>& bytes, const std::filesystem::path& path);

// saveCIImage:toJpegFile:withColorMode:Quality: for a page path.
DocumentWriteResult saveDocumentJpeg(const cv::Mat& picture, const std::filesystem::path& path, int colorMode, int quality);

// A PDF of JPEG pages, each embedded as it is; a page's size in points is its pixel size at
// the JPEG's own resolution mark (300 dpi gives 72/300 of the pixels). False with the reason.
bool buildJpegPdf(const std::vector<std::vector<uint8_t>>& pages, std::vector<uint8_t>& pdf, std::string& error);

// Document quality settings to JPEG quality (a value that is not an integer reads as 0).
int documentJpegQuality(std::string_view qualitySetting);      // 0 -> 50, 1 -> 75, other -> 95
int documentPdfImageQuality(std::string_view pdfImageSetting); // 0 -> 75, 1 -> 50, other -> 95
// The multi-page picture PDF: 0 -> 75, 1 -> 50, 2 -> 95, other -> the encoder's default (-1).
int multipagePdfImageQuality(std::string_view pdfImageSetting);
// A settings string read as the settings always were: leading blanks, a sign, digits; else 0.
long long settingsInt(std::string_view value);

} // namespace visualizer
