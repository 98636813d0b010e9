// The see-through layers laid over a live picture, one 8-bit RGBA pixel per point, rows from the
// top: the grid of lines, and the cover of a mask (a dark rectangle) or of a spotlight (dark all
// over but for a clear ellipse or rectangle). Drawing writes pixel values; it does not blend.
#pragma once

#include <QImage>

#include <opencv2/core.hpp>

#include <cstdint>

namespace drawing {

// Grid lines: white at half opacity, one pixel wide.
inline const cv::Scalar kGridLineColour(255, 255, 255, 128);
// The two covers: black, and black at about 70 percent.
constexpr uint8_t kCoverAlphaBlack = 255;
constexpr uint8_t kCoverAlphaSeeThrough = 179;

struct GridLines {
    enum Kind { None, Horizontal, Vertical, Cells };
    Kind kind = None;
    int cells = 0; // Cells: N x N
};

// The grid of a grid tool choice: 0x31 horizontal, 0x32 vertical, 0x33 .. 0x37 3, 4, 8, 16 and
// 32 cells; anything else (0x30 among them) none.
GridLines gridLinesForChoice(int64_t code);

// A W x H layer, clear, with the grid drawn: one line across the middle (Horizontal), one down
// the middle (Vertical), or for N x N cells, for i = 1 .. N a vertical line at i * (W / N) and a
// horizontal one at i * (H / N) (the N-th ones fall on or past the last column and row). An
// empty matrix for an empty size.
cv::Mat gridLinesLayer(int W, int H, GridLines grid);

// A rectangle in layer coordinates (y down from the top), corner pixels included.
struct LayerRect {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// The mask: a clear W x H layer with the rectangle filled black at `alpha`.
cv::Mat maskLayer(int W, int H, const LayerRect& r, uint8_t alpha);
// The spotlight: a W x H layer black at `alpha` with a clear opening, the rectangle or the
// ellipse of centre (cx, cy) and half axes (al, as).
enum class Opening { Ellipse, Rectangle };
cv::Mat spotlightLayer(
    int W, int H, const LayerRect& r, float cx, float cy, float al, float as, Opening opening, uint8_t alpha);
// A clear layer, and one black all over at `alpha`.
cv::Mat clearLayer(int W, int H);
cv::Mat coverLayer(int W, int H, uint8_t alpha);

// The layer as a picture (straight alpha, a copy of the pixels); a null picture for an empty
// layer.
QImage layerImage(const cv::Mat& layer);

} // namespace drawing
