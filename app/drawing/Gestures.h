// The steps of drawing with the pointer that every mode's annotation layer takes alike: the
// object kind of a tool choice, the handles of a shape from its drag, the rubber band, the resize
// of a shape by its handles, the eraser's marks, and the disappearing-ink fade.
#pragma once

#include "drawing/DrawRecord.h"
#include "drawing/HitTests.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace drawing {

// Tool choice codes (high hexadecimal digit the tool, low digit the item) as every mode keeps
// them.
enum ToolChoice : int64_t {
    kChoiceShapeFirst = 0x61, // SquareLine .. DoubleArrow = 0x61 .. 0x6A
    kChoiceShapeLast = 0x6A,
    kChoiceSmoothPen = 0x71,
    kChoiceHighlighterPen = 0x72,
    kChoiceDisappearInk = 0x73,
};

// A shape code 0x61 .. 0x6A gives 0 .. 9 (anything else 0); a pen code 0x71 .. 0x73 gives 10 ..
// 12 (anything else 10).
int64_t objTypeForShapeCode(int64_t code);
int64_t objTypeForPenCode(int64_t code);
// Fade ticks of the disappearing-ink delays "3", "5", "10", "20 Seconds" (index 0 .. 3); any other
// index fades over 15.
int fadeTicksForDelayIndex(int64_t index);
// The delay pop-up's items, in index order.
inline constexpr std::array<const char*, 4> kInkDelayTitles = {"3 Seconds", "5 Seconds", "10 Seconds", "20 Seconds"};
// The opacity the drawing colour takes with each pen: 1, 0.5, and 0.6 held in single precision.
double penOpacity(int64_t penCode);

// The handles of a shape from its press and latest drag points (pt_mouseDown, pt_mouseUp):
// rectangles and ellipses the four box corners from the lower left clockwise, triangles the
// base corners and the top's middle, lines and arrows the two points.
void setShapeApexes(DrawRecord& o);
// The rubber band stretched to `up`: its path is the rectangle from its press point (negative
// sizes kept), its box that rectangle made positive.
void stretchBand(DrawRecord& band, platform::CGPoint up);
// A shape's flagged handles put under the point: a rectangle or ellipse keeps its box (the
// neighbours of the moved corner follow in one coordinate), a triangle or line moves the vertex.
void scaleByHandles(DrawRecord& o, platform::CGPoint p);

// Drops the selection of every object; returns whether any was selected.
template <class T>
bool deselectAll(const std::vector<std::shared_ptr<T>>& items)
{
    bool changed = false;
    for (const auto& o : items)
        if (o && o->isObjSelected) {
            o->isObjSelected = false;
            changed = true;
        }
    return changed;
}
// Selects exactly the objects whose box lies wholly in the band's rectangle; returns whether any
// is selected. `each` hears of every object selected.
template <class T>
bool selectInBand(const std::vector<std::shared_ptr<T>>& items, const platform::CGRect& band,
                  const std::function<void(T&)>& each = {})
{
    bool any = false;
    for (const auto& o : items) {
        if (!o)
            continue;
        o->isObjSelected = rectContainsRect(band, o->rectBoundingBox);
        if (o->isObjSelected && each)
            each(*o);
        any |= o->isObjSelected;
    }
    return any;
}

// Marks every object whose frame path holds the point; returns whether any does.
template <class T>
bool markUnderEraser(const std::vector<std::shared_ptr<T>>& items, platform::CGPoint p)
{
    bool any = false;
    for (const auto& o : items)
        if (o) {
            o->isDrawBoundingBox = pathContains(o->mutablePathRef_BoundingBox, p);
            any |= o->isDrawBoundingBox;
        }
    return any;
}
// Removes the marked objects, last first, calling `leaving` on each before; returns how many.
template <class T>
size_t eraseMarked(std::vector<std::shared_ptr<T>>& items, const std::function<void(T&)>& leaving = {})
{
    size_t removed = 0;
    for (size_t i = items.size(); i-- > 0;) {
        if (!items[i] || !items[i]->isDrawBoundingBox)
            continue;
        if (leaving)
            leaving(*items[i]);
        items.erase(items.begin() + ptrdiff_t(i));
        ++removed;
    }
    return removed;
}
// One fade tick: each stroke loses its own step; those at or below 0 are dropped (kept at 0).
template <class T>
void fadeInkStrokes(std::vector<std::shared_ptr<T>>& strokes)
{
    std::vector<std::shared_ptr<T>> kept;
    for (auto& stroke : strokes) {
        if (!stroke)
            continue;
        stroke->fDisappearInk_AlphaValue -= stroke->fDisappearInk_AlphaInterval;
        if (stroke->fDisappearInk_AlphaValue <= 0)
            stroke->fDisappearInk_AlphaValue = 0;
        else
            kept.push_back(stroke);
    }
    strokes = std::move(kept);
}

} // namespace drawing
