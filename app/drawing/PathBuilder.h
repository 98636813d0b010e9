// The paths of the drawing objects, built from their key points: rectangles and the ellipses
// inscribed in them, triangles, lines with their arrowheads, pen strokes as chains of cubic
// curves, and the frame of a text box. Points are y up; the paths are in the same space.
#pragma once

#include "drawing/DrawRecord.h"

#include <QPainterPath>

#include <array>
#include <cstddef>
#include <vector>

namespace drawing {

// Arrowhead strokes leave the tip at this angle on each side of the shaft: 30 degrees, with pi
// taken as 3.1415926.
constexpr double kArrowHeadHalfAngle = 30 * 3.1415926 / 180;
// An arrowhead is a fifth of the line, cut to whole points, and never longer than this.
constexpr int kArrowHeadMaxLength = 20;
constexpr int kArrowHeadLengthDivisor = 5;
// The fewest stroke points that make one curve; shorter strokes are not drawn.
constexpr size_t kLeastPenPoints = 4;

int arrowHeadLength(platform::CGPoint from, platform::CGPoint to);

// The shape of kinds 0 to 9 from its apexes (only the kind's own are read); empty for any other
// kind.
QPainterPath shapePath(int64_t type, const std::array<platform::CGPoint, 4>& apex);
// A stroke: from point 0, one cubic curve per following group of three points; the one or two
// points after the last whole group are left out. Empty below kLeastPenPoints points. Only the
// first `count` points are read (all of them by default).
QPainterPath penPath(const std::vector<PenPos>& points, size_t count = SIZE_MAX);
// A text object's drawn path: the rectangle from its outer point 1 to its outer point 3.
QPainterPath textFramePath(platform::CGPoint outer1, platform::CGPoint outer3);

// The path of a record from its live points by its kind; empty for a stroke too short to draw
// and for kinds without a drawing rule.
QPainterPath objectPath(const DrawRecord& o);

platform::CGRect toCGRect(const QRectF& r);
QRectF toQRectF(const platform::CGRect& r);

} // namespace drawing
