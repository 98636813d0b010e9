// Drawing the objects: each object's body (stroked or filled in its colour and thickness, round
// joins and caps), its frame when it is selected or marked (black solid, then white dashed 5
// on 5 off, 2 points wide) and the white handles of a selected shape. Drawing an object also
// refreshes the geometry that hit tests read: its path, its tight bounding box, the frame path
// around that box and the box's corners.
//
// Records are y up; the painter handed to these functions draws in record coordinates (the
// layer below sets the one flip to Qt's rows).
#pragma once

#include "drawing/DrawRecord.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdint>
#include <utility>
#include <vector>

namespace drawing
{

constexpr double kFrameLineWidth = 2;
constexpr double kFrameDashLength = 5; // on and off, in points
// A dotted line's dashes and gaps are twice its thickness.
constexpr double kDottedLineDashFactor = 2;

// One object of a drawing pass and the opacity it is drawn with (a disappearing-ink stroke's
// own fade); a negative opacity takes the alpha of the object's colour.
struct DrawItem {
    DrawRecord* record = nullptr;
    double opacity = -1;
};

// The inputs of an object's derived geometry (kind and key points) as one number: the same
// number means the same path.
uint64_t geometryKey(const DrawRecord& o);
// The inputs of an object's look (geometry, colour, thickness, opacity, frame and handles).
uint64_t appearanceKey(const DrawRecord& o, double opacity);

// Builds the object's path, bounding box, frame path and box corners again when its kind or
// key points changed since they were last built. A text object keeps its box corners; a kind
// without a drawing rule and a stroke too short to draw keep what they had. Returns whether the
// object has something to draw.
bool refreshGeometry(DrawRecord& o);

// Paints a body path of the kind: filled for the filled shapes, else stroked at the thickness
// (dashed for a dotted line), in the colour (a negative opacity takes the colour's alpha).
void paintBody(QPainter& painter, int64_t type, const QPainterPath& path, const RGBA& colour, int64_t thickness,
    double opacity = -1);
// Strokes a frame path: black and solid, then white and dashed.
void strokeFrame(QPainter& painter, const QPainterPath& frame);
// Paints one object whose geometry is fresh: its body (text has none), then its frame, then its
// handles.
void paintObject(QPainter& painter, const DrawRecord& o, double opacity = -1);

// Draws items in order, each refreshed and then painted: later items cover earlier ones.
void drawItems(QPainter& painter, const std::vector<DrawItem>& items);

// The flip from record coordinates (y up) to the rows of a target `height` points high.
QTransform flipTransform(double height);

// A layer that keeps the picture of all its items but the last between draws, so that a pass in
// which nothing changed, or only the last item (the object being drawn), costs one copy of the
// picture and one object. Any other change draws the layer again.
class LayerCache
{
public:
    // Draws the items onto the painter, whose device is `size` pixels (one per point), with
    // record y measured from the bottom of that size.
    void paint(QPainter& target, QSize size, const std::vector<DrawItem>& items);
    void clear();
    // How many of the last paint's items were taken from the kept picture (tests, benchmark).
    size_t lastReused() const { return lastReused_; }

private:
    void rebuild(QSize size, const std::vector<DrawItem>& items, size_t count);

    QImage prefix_; // the items [0, n - 1)
    std::vector<std::pair<const void*, uint64_t>> keys_; // the identity and look of each of them
    size_t lastReused_ = 0;
};

} // namespace drawing
