// Photographed pages made from a seed: a rendered text page warped by a random perspective onto
// a background (plain desk, wood-like grain, dark or light, some clutter), with a lighting
// gradient, blur and JPEG noise; the true corners come with it. Also the obvious OpenCV corner
// search that the module's own search is measured against, and the other test pictures.
#pragma once

#include "include/quneimp.h"

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace imp_test {

struct PhotographedPage {
    cv::Mat rgb;                          // frame, three bytes a pixel in RGB order
    cv::Mat page;                         // the flat page before warping (grey)
    std::array<cv::Point2f, 4> corners;   // top-left, top-right, bottom-right, bottom-left
    int background_kind = 0;
};

struct PageOptions {
    int width = 1920;
    int height = 1080;
    double max_corner_shift = 0.15; // of the frame's width and height
    double max_turn_degrees = 20.0;
    double max_side_convergence_degrees = 20.0; // between opposite sides; 180 for no limit
    bool jpeg = true;
};

PhotographedPage make_photographed_page(uint32_t seed, const PageOptions& options = {});

// A grey text page of the given size (white paper, black text lines, a heading).
cv::Mat render_text_page(int width, int height, uint32_t seed, double text_height = 0.0);

// The obvious OpenCV approach: blur, Canny, dilate, the largest contour with four corners.
bool opencv_find_page(const cv::Mat& rgb, std::array<cv::Point2f, 4>& corners);

// Largest distance between found and true corners over the page diagonal.
double corner_error(const std::array<cv::Point2f, 4>& found, const std::array<cv::Point2f, 4>& truth);
std::array<cv::Point2f, 4> corners_of(const ControlPointCorners& c);

// A record over a matrix's pixels (grey: 1 band, RGB: 3 bands).
ImageCApi record_of(cv::Mat& m);

// A grey page printed with a TrueType font at the given size and resolution: paragraphs of
// prose words, dark ink on light paper with a little noise.
cv::Mat render_printed_page(int width, int height, int dpi, double point_size, const char* font_file,
                            uint32_t seed);

// A bi-level page (non-zero = black) packed as the record's bitonal rows; the record points into
// `bits`, which must outlive it.
ImageCApi bitonal_record_of(const cv::Mat& black, std::vector<unsigned char>& bits);

// A bi-level page with a ruled table: a grid of cells, a few of them holding text, and a
// heading above. Non-zero is black.
cv::Mat render_table_page(int width, int height, uint32_t seed);

} // namespace imp_test
