// Geometry in points, origin at the bottom left (y up), as the program's models keep it.
// Qt and OpenCV (y down) convert once, where they draw.
#pragma once

namespace platform {

struct CGPoint {
    double x = 0, y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    double width = 0, height = 0;
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    bool operator==(const CGRect&) const = default;
};

} // namespace platform
