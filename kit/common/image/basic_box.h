// Points and axis-parallel boxes of the image library. A box keeps its maximum corner
// (right, bottom) first and its minimum corner (left, top) second; which corner is exclusive
// depends on the user (views cover left..right-1, component boxes hold right+1, bottom+1).
#pragma once

#include "base/basic_exception.h"

#include <algorithm>
#include <cstdint>

namespace common {

// The four page orientations (image/drawing.h lists them): 0 upright, 1 a counter-clockwise
// quarter turn, 2 a half turn, 3 a clockwise quarter turn.
enum PageOrientation : int32_t;

constexpr int32_t ERROR_UNDEFINED_ROTATION = -20;

template <class T>
struct BasicCoordinate {
    T x{};
    T y{};
    BasicCoordinate() = default;
    BasicCoordinate(T x_, T y_) : x(x_), y(y_) {}
    bool operator==(const BasicCoordinate&) const = default;
};

template <class T>
struct BasicBox {
    BasicCoordinate<T> max_corner; // right, bottom
    BasicCoordinate<T> min_corner; // left, top
    BasicBox() = default;
    BasicBox(T right, T bottom, T left, T top) : max_corner(right, bottom), min_corner(left, top) {}
    T& right() { return max_corner.x; }
    T& bottom() { return max_corner.y; }
    T& left() { return min_corner.x; }
    T& top() { return min_corner.y; }
    const T& right() const { return max_corner.x; }
    const T& bottom() const { return max_corner.y; }
    const T& left() const { return min_corner.x; }
    const T& top() const { return min_corner.y; }
    bool operator==(const BasicBox&) const = default;

    // Turns `box` in place into the frame of `orientation` of the page this box describes (its
    // corners put back in order afterwards); an orientation above 3 throws.
    void change_orientation(const PageOrientation& orientation, BasicBox<T>& box) const
    {
        const T px0 = left(), py0 = top(), px1 = right(), py1 = bottom();
        T xa = box.left(), xb = box.right(), ya = box.top(), yb = box.bottom();
        switch (int32_t(orientation)) {
        case 0:
            return;
        case 1: {
            const T nxa = ya - py0 + px0, nxb = yb - py0 + px0, nya = px1 + py0 - xa, nyb = px1 + py0 - xb;
            xa = nxa, xb = nxb, ya = nya, yb = nyb;
            break;
        }
        case 2:
            xa = px0 + px1 - xa, xb = px0 + px1 - xb, ya = py0 + py1 - ya, yb = py0 + py1 - yb;
            break;
        case 3: {
            const T nxa = px0 + py1 - ya, nxb = px0 + py1 - yb, nya = xa - px0 + py0, nyb = xb - px0 + py0;
            xa = nxa, xb = nxb, ya = nya, yb = nyb;
            break;
        }
        default:
            throw BasicException("error, undefined rotation", ERROR_UNDEFINED_ROTATION);
        }
        box.left() = std::min(xa, xb), box.right() = std::max(xa, xb);
        box.top() = std::min(ya, yb), box.bottom() = std::max(ya, yb);
    }
};

} // namespace common
