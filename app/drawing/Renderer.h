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
#include <unordered_map>
#include <utility>
#include <vector>

namespace drawing {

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

// The pieces of a stroke's path that can touch the clip (record coordinates) when stroked at
// half-width `halfWidth` with round caps and joins; a piece that starts after a left-out one
// starts a new subpath there, whose cap then lies outside the clip.
QPainterPath pathWithin(const QPainterPath& path, const std::vector<QRectF>& clip, double halfWidth);

// The flip from record coordinates (y up) to the rows of a target `height` points high.
QTransform flipTransform(double height);

// A layer that keeps the picture of its items but the last between draws and draws again only
// where something changed: items appended are drawn over it, and for an item changed, added or
// taken away its old and new places are cleared and every item over them is drawn there again,
// in order, so that the picture is the one a full draw gives. The last item (the object being
// drawn) is drawn over the kept picture at every paint. A change over a large part of the layer,
// a new order of the items or a new size draws the whole layer. Pen strokes, the costly bodies,
// keep their own picture (up to a memory budget), so drawing one again where something under it
// changed is one blend; a stroke without one is drawn only where it passes through the change.
class LayerCache {
public:
    // Draws the items onto the painter, whose device is `size` pixels (one per point), with
    // record y measured from the bottom of that size.
    void paint(QPainter& target, QSize size, const std::vector<DrawItem>& items);
    void clear();
    // How many items the last paint drew (the last one included), and whether it drew the whole
    // kept picture (tests, benchmark).
    size_t lastDrawn() const { return lastDrawn_; }
    bool lastWasWhole() const { return lastWasWhole_; }
    // Memory the kept pictures of pen strokes take, and the most they may take.
    size_t keptStrokeBytes() const { return spriteBytes_; }
    void setKeptStrokeBudget(size_t bytes) { spriteBudget_ = bytes; }

private:
    struct Kept {
        const void* id = nullptr;
        uint64_t key = 0;
        QRect place; // the pixels the item may touch, rows from the top
    };
    // A kept pen stroke's body: its pixels as drawn alone over nothing, blended in one step,
    // which gives the pixels drawing it gives.
    struct Sprite {
        uint64_t key = 0;
        QPoint at;
        QImage image;
    };
    // The kept pictures of pen strokes may take this much memory; strokes beyond it are drawn.
    static constexpr size_t kSpriteBudget = size_t(96) << 20;

    void drawWhole(QSize size, const std::vector<DrawItem>& items);
    bool drawChanges(const std::vector<DrawItem>& items, const std::vector<Kept>& now);
    // Draws one item into the kept picture (record coordinates, antialiased); a redraw passes its
    // clip in record coordinates. False when the item has nothing to draw.
    bool paintKept(QPainter& p, const DrawItem& item, const std::vector<QRectF>& clip);
    // The stroke's kept body, made now when it is missing or stale; null beyond the budget.
    const QImage* penBody(const DrawRecord& o, double opacity);

    QImage layer_;
    std::unordered_map<const void*, Sprite> sprites_;
    size_t spriteBytes_ = 0;
    size_t spriteBudget_ = kSpriteBudget;
    std::vector<Kept> kept_;
    size_t lastDrawn_ = 0;
    bool lastWasWhole_ = false;
};

} // namespace drawing
