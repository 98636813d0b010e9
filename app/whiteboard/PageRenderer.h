// Drawing a Whiteboard page: the background (a colour, or the colour with a grid), the pictures
// at their frames and turns, the objects in list order with their selection frames, the text of
// text objects and the disappearing ink at its fade. Drawing an object also rebuilds its hit
// geometry (path, bounding box, frame path and the eraser's region), which pointer input,
// selection and the eraser read between passes.
//
// Records are y up; the painter draws in rows from the top, flipped once here.
#pragma once

#include "core/WhiteboardRecords.h"

#include <QImage>
#include <QPainter>

#include <cstdint>

namespace whiteboard {

// The ten page backgrounds.
enum WhiteboardBGColor : int64_t {
    Yellow = 0,
    Green = 1,
    Red = 2,
    LightBrown = 3,
    Black = 4,
    White = 5,
    Blue = 6,
    Pattern = 7,
    Orange = 8,
    Gray = 9,
};
constexpr int kBackgroundCount = 10;

// The colour of a background value; values outside 0 to 9 get the light grey of White.
drawing::RGBA backgroundColor(int64_t index);

// Pattern pages: light lines every 10 points, stronger ones every 100.
constexpr int kGridFine = 10;
constexpr int kGridCoarse = 100;

struct PageLayers {
    bool background = true;
    bool pictures = true;
    bool objects = true;
    bool text = true; // the window's text fields draw their own text on screen
    bool ink = true;
};

// Rebuilds an object's hit geometry from its points (pens of fewer than four points keep what
// they had). Returns whether it has something to draw.
bool refreshObjectGeometry(MyWBObj& o);

// Paints a page of `size` points onto the painter (one pixel a point unless the painter scales).
void paintPage(QPainter& painter, MyWBPageObjs& page, QSizeF size, const PageLayers& layers = {});
void paintBackground(QPainter& painter, int64_t index, const drawing::RGBA& colour, QSizeF size);

// The whole page as a picture of `size` pixels, with an optional inset picture (the camera)
// laid over the pictures at `insetFrame` (y up).
QImage renderPage(MyWBPageObjs& page, QSize size, const QImage& inset = {}, const platform::CGRect& insetFrame = {});

// A record rectangle as Qt's rows from the top of a `height`-point area.
QRectF toRows(const platform::CGRect& r, double height);

} // namespace whiteboard
