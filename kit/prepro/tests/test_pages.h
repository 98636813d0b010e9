// Pages for the pre-processing tests and benchmarks: FreeType text at 300 dpi on noisy paper, with
// an optional picture, turned by a known angle with OpenCV; 1-bit copies in the module's layout.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

namespace preprotest {

// A 1-bit page: rows of `bpl` bytes (32-bit padded), bit 7 of byte 0 is column 0, 1 black.
struct Bitonal {
    int width = 0, height = 0, bpl = 0;
    std::vector<uint8_t> bits;
    Bitonal() = default;
    Bitonal(int w, int h, int bytes_per_row = 0);
    bool at(int x, int y) const { return (bits[size_t(y) * bpl + size_t(x / 8)] >> (7 - x % 8)) & 1; }
    void set(int x, int y, bool black = true);
    long long black() const;
};

// Grey text page (0 ink .. 255 paper) of width x height at 300 dpi; with `picture`, a photograph-like
// block of smooth colour gradients and noise covers part of it.
cv::Mat text_page(int width, int height, unsigned seed, bool picture, double point_size = 10);
// The same page in colour: text in dark blue on a light paper, the picture in colour.
cv::Mat colour_text_page(int width, int height, unsigned seed, cv::Mat* ink = nullptr);

// The page turned counter-clockwise on screen by `degrees` about its centre (text then rises to
// the right), uncovered pixels white, same size.
cv::Mat turned(const cv::Mat& page, double degrees, int interpolation);

Bitonal to_bitonal(const cv::Mat& grey, int threshold = 128);
cv::Mat to_grey(const Bitonal& b);

// Skew in 512ths of the tangent of an angle in degrees, and back.
int skew_of_degrees(double degrees);
double degrees_of_skew(double skew);

} // namespace preprotest
