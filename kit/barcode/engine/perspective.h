// The plane-to-plane perspective map of a symbol seen at an angle: four points of the symbol
// and where they lie in the picture fix it; more points fit it in the least-squares sense.
#pragma once

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace qbc {

struct Point2 {
    double x = 0, y = 0;
};

class Perspective {
public:
    // The map taking src[i] to dst[i]; false when three of the points are in line.
    bool fit(const std::array<Point2, 4>& src, const std::array<Point2, 4>& dst)
    {
        // h11 x + h12 y + h13 - h31 x X - h32 y X = X, and the same for Y (h33 = 1).
        double a[8][9] = {};
        for (int i = 0; i < 4; ++i) {
            const double x = src[size_t(i)].x, y = src[size_t(i)].y, X = dst[size_t(i)].x, Y = dst[size_t(i)].y;
            double* r = a[2 * i];
            r[0] = x, r[1] = y, r[2] = 1, r[6] = -x * X, r[7] = -y * X, r[8] = X;
            r = a[2 * i + 1];
            r[3] = x, r[4] = y, r[5] = 1, r[6] = -x * Y, r[7] = -y * Y, r[8] = Y;
        }
        return solve(a);
    }
    // The map that fits n >= 4 pairs best in the least-squares sense of its linear form.
    bool fit_least_squares(const std::vector<Point2>& src, const std::vector<Point2>& dst)
    {
        if (src.size() < 4 || src.size() != dst.size())
            return false;
        double a[8][9] = {}; // the normal equations
        for (size_t i = 0; i < src.size(); ++i) {
            const double x = src[i].x, y = src[i].y, X = dst[i].x, Y = dst[i].y;
            const double rows[2][9] = {{x, y, 1, 0, 0, 0, -x * X, -y * X, X}, {0, 0, 0, x, y, 1, -x * Y, -y * Y, Y}};
            for (const auto& r : rows)
                for (int j = 0; j < 8; ++j)
                    for (int k = 0; k < 9; ++k)
                        a[j][k] += r[j] * r[k];
        }
        return solve(a);
    }
    // The affine map of three points (the fourth made to fit a parallelogram).
    bool fit_affine(const std::array<Point2, 3>& src, const std::array<Point2, 3>& dst)
    {
        auto fourth = [](const std::array<Point2, 3>& p) {
            return Point2{p[1].x + p[2].x - p[0].x, p[1].y + p[2].y - p[0].y};
        };
        return fit({src[0], src[1], src[2], fourth(src)}, {dst[0], dst[1], dst[2], fourth(dst)});
    }
    // The map of the square of side n (corners (0, 0), (n, 0), (n, n), (0, n)) onto the four
    // points in that order, in closed form; false when three of them are in line.
    bool fit_square(double n, const std::array<Point2, 4>& q)
    {
        const double x0 = q[0].x, y0 = q[0].y, x1 = q[1].x, y1 = q[1].y, x2 = q[2].x, y2 = q[2].y, x3 = q[3].x,
                     y3 = q[3].y;
        const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const double den = dx1 * dy2 - dx2 * dy1;
        const double area = (x1 - x0) * (y3 - y0) - (x3 - x0) * (y1 - y0);
        if (std::fabs(den) < 1e-12 || std::fabs(area) < 1e-12 || n <= 0)
            return false;
        const double g = (sx * dy2 - dx2 * sy) / den, h = (dx1 * sy - sx * dy1) / den;
        h_ = {(x1 - x0 + g * x1) / n, (x3 - x0 + h * x3) / n, x0, (y1 - y0 + g * y1) / n, (y3 - y0 + h * y3) / n, y0,
              g / n, h / n, 1};
        return true;
    }
    Point2 map(double x, double y) const
    {
        const double w = h_[6] * x + h_[7] * y + h_[8];
        return {(h_[0] * x + h_[1] * y + h_[2]) / w, (h_[3] * x + h_[4] * y + h_[5]) / w};
    }

    // h11 h12 h13 h21 h22 h23 h31 h32 h33: (X, Y) = ((h11 x + h12 y + h13), (h21 x + h22 y + h23)) / w,
    // w = h31 x + h32 y + h33.
    const std::array<double, 9>& coefficients() const { return h_; }

private:
    // Solves eight equations (columns 0-7, right side in column 8) into the map.
    bool solve(double a[8][9])
    {
        for (int c = 0; c < 8; ++c) { // elimination with partial pivoting
            int p = c;
            for (int r = c + 1; r < 8; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                    p = r;
            if (std::fabs(a[p][c]) < 1e-12)
                return false;
            for (int k = 0; k < 9; ++k)
                std::swap(a[c][k], a[p][k]);
            for (int r = 0; r < 8; ++r) {
                if (r == c)
                    continue;
                const double f = a[r][c] / a[c][c];
                for (int k = c; k < 9; ++k)
                    a[r][k] -= f * a[c][k];
            }
        }
        for (int i = 0; i < 8; ++i)
            h_[size_t(i)] = a[i][8] / a[i][i];
        h_[8] = 1;
        return true;
    }

    std::array<double, 9> h_{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

} // namespace qbc
