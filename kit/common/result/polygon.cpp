#include "result/polygon.h"
#include "base/basic_exception.h"

namespace common {

PolygonFromVekSides::PolygonFromVekSides(const BasicBox<double>& box)
{
    if (box.right() - box.left() == 0 || box.bottom() - box.top() == 0)
        throw common::KitError("Invalid bounding box in PolygonFromVekSides parameter constructor");
    top = static_cast<int>(box.top());
    bottom = static_cast<int>(box.bottom());
    top_left = bottom_left = static_cast<int>(box.left());
    top_right = bottom_right = static_cast<int>(box.right());
}

std::vector<std::pair<int, int>> PolygonFromVekSides::vertices() const
{
    return {{top_left, top}, {top_right, top}, {bottom_right, bottom}, {bottom_left, bottom}};
}

} // namespace common
