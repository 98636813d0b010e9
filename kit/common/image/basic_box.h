// Points and axis-parallel boxes of the image library. A box keeps its maximum corner
// (right, bottom) first and its minimum corner (left, top) second; which corner is exclusive
// depends on the user (views cover left..right-1, component boxes hold right+1, bottom+1).
#pragma once

namespace common {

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
};

} // namespace common
