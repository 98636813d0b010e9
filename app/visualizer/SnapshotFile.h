// The snapshot's picture file: name, format and quality from the Snapshot settings, a
// resolution mark of 300 dots per inch, written without replacing any file.
#pragma once

#include "visualizer/OutputNaming.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace visualizer {

struct SnapshotFileSettings {
    std::filesystem::path outputFolder;
    std::string outputFormat = "0"; // 0 JPEG, 1 BMP, 2 PNG, 3 TIFF
    std::string quality = "2";      // 0, 1, 2
    std::string prefix;
    std::string namedBy = "0"; // 0 serial, other date and time
};

struct SnapshotFileResult {
    enum class Status { Saved, NoFormat, Failed } status = Status::Failed;
    std::filesystem::path path; // the written file when Saved
    std::string error;          // what went wrong when not Saved, in the user's words
};

// Quality of the intermediate JPEG every snapshot passes through (JPEG and BMP follow the
// setting, PNG and TIFF always 95).
int snapshotIntermediateJpegQuality(std::string_view outputFormat, std::string_view quality);
// The output encoder's parameter pairs. A quality outside 0..2 gives the encoder's default
// (an empty list), never a parameter without its value.
std::vector<int> snapshotEncoderParameters(std::string_view outputFormat, std::string_view quality);

// Encodes an 8-bit BGR (or BGRA, whose alpha is dropped) picture as the settings say, marks it
// 300 dpi and publishes it in the output folder. An OutputFormat outside 0..3 writes nothing
// and says why.
SnapshotFileResult writeSnapshotFile(const cv::Mat& picture, const SnapshotFileSettings& settings,
                                     std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

// Encodes to bytes in the given format (".jpg", ".bmp", ".png", ".tiff") with the parameter
// pairs and a 300 dpi mark (JPEG, BMP, PNG in memory; TIFF needs a file, see markTiff).
bool encodeMarkedPicture(const cv::Mat& bgr, const std::string& extension, const std::vector<int>& params, unsigned dpi,
                         std::vector<uint8_t>& bytes, std::string& error);

} // namespace visualizer
