// Zone outlines held by results through shared pointers.
#pragma once

#include "image/basic_box.h"

#include <utility>
#include <vector>

namespace common {

class Polygon {
public:
    virtual ~Polygon() = default;
    // The outline's vertices, in order.
    virtual std::vector<std::pair<int, int>> vertices() const = 0;
};

// The outline of a box as its top and bottom sides with their horizontal extents, coordinates
// truncated to integers. A box of zero width or height is refused.
class PolygonFromVekSides : public Polygon {
public:
    explicit PolygonFromVekSides(const BasicBox<double>& box);
    std::vector<std::pair<int, int>> vertices() const override;

    int top = 0, bottom = 0, top_left = 0, top_right = 0, bottom_left = 0, bottom_right = 0;
};

} // namespace common
