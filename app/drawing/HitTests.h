// Hit tests on drawing objects against the geometry of their last drawing: the pointer on a
// handle, on the body, inside the frame path (the eraser), and an object wholly inside a
// rubber band. All points are y up.
#pragma once

#include "drawing/DrawRecord.h"

#include <QPainterPath>

namespace drawing {

// A selection handle: a square of kHandleSize points whose lower left corner lies
// kHandleOffset left of and below its apex.
constexpr double kHandleSize = 7;
constexpr double kHandleOffset = 3;
platform::CGRect handleRect(platform::CGPoint apex);

// The point-in-rectangle rule: left and bottom edges inside, right and top edges outside; a
// rectangle with a negative size is taken as the same rectangle with a positive one.
bool pointInRect(platform::CGPoint p, const platform::CGRect& r);
// Whether `inner` lies wholly inside `outer`, edges touching counting as inside; an empty
// inner rectangle (zero width or height) is never inside.
bool rectContainsRect(const platform::CGRect& outer, const platform::CGRect& inner);
platform::CGRect standardized(const platform::CGRect& r);
// Point in a path by the non-zero winding rule.
bool pathContains(const QPainterPath& path, platform::CGPoint p);

// Hover over a selected object: its body flag from the point in its bounding box, its handle
// flags from the point in each of its kind's handles (pens and text have none: all NO). Returns
// whether the point is on the body.
bool hoverSelected(DrawRecord& o, platform::CGPoint p);

} // namespace drawing
