#include "paper_shape.h"

#include <algorithm>
#include <cmath>

namespace qune_ocr {

bool shaped_as_paper(const int x[4], const int y[4])
{
    constexpr double kPi = 3.14159265358979323846;
    const double least_cosine = std::cos(kLeastCornerDegrees * kPi / 180.0);
    double side[4];
    for (int i = 0; i < 4; ++i) {
        const int next = (i + 1) % 4, last = (i + 3) % 4;
        const double ux = x[next] - x[i], uy = y[next] - y[i], vx = x[last] - x[i], vy = y[last] - y[i];
        const double u = std::hypot(ux, uy), v = std::hypot(vx, vy);
        if (u <= 0.0 || v <= 0.0)
            return false;
        // Between the least angle and its supplement: the other angles of a convex quadrilateral.
        if (std::fabs(ux * vx + uy * vy) / (u * v) > least_cosine)
            return false;
        side[i] = u;
    }
    const double across = 0.5 * (side[0] + side[2]), down = 0.5 * (side[1] + side[3]);
    return std::min(across, down) >= kLeastPaperSide;
}

} // namespace qune_ocr
