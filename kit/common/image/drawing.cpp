#include "image/drawing.h"

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace common {

namespace {
void put(Image& image, int x, int y, unsigned color)
{
    if (x >= 0 && x < image.width() && y >= 0 && y < image.height())
        image.set_pixel(x, y, color);
}

void bresenham(Image& image, int x0, int y0, int x1, int y1, unsigned color)
{
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx - dy, x = x0, y = y0;
    while (x != x1 || y != y1) {
        put(image, x, y, color);
        const int e2 = 2 * err;
        bool moved_x = false, moved_y = false;
        if (e2 > -dy) {
            x += sx;
            moved_x = true;
            if (x == x1 && y == y1)
                break;
        }
        if (e2 < dx) {
            y += sy;
            moved_y = true;
        }
        err = err - (moved_x ? dy : 0) + (moved_y ? dx : 0);
    }
    put(image, x1, y1, color);
}
} // namespace

void draw(Image& image, const BasicBox<double>& box, unsigned int color)
{
    const int w = image.width(), h = image.height();
    const int left = int(box.left()), top = int(box.top()), right = int(box.right()), bottom = int(box.bottom());
    if (left >= 0 && left < w)
        for (int y = std::max(top, 0); y <= std::min(h - 1, bottom); ++y)
            image.set_pixel(left, y, color);
    if (top >= 0 && top < h)
        for (int x = std::max(left, 0); x <= std::min(w - 1, right); ++x)
            image.set_pixel(x, top, color);
    if (right < w && right >= 0 && bottom >= 0)
        for (int y = std::max(top, 0); y <= std::min(h - 1, bottom); ++y)
            image.set_pixel(right, y, color);
    if (bottom < h && bottom >= 0 && right >= 0)
        for (int x = std::max(left, 0); x <= std::min(w - 1, right); ++x)
            image.set_pixel(x, bottom, color);
}

void draw_and_paint_background(Image& image, const BasicBox<double>& box, unsigned int outline, unsigned int old_color,
                               unsigned int new_color)
{
    const int w = image.width(), h = image.height();
    const int left = int(box.left()), top = int(box.top()), right = int(box.right()), bottom = int(box.bottom());
    for (int x = std::max(left, 0); x < std::min(right, w); ++x)
        for (int y = std::max(top, 0); y < std::min(bottom, h); ++y)
            if (image.get_pixel(x, y) == old_color)
                image.set_pixel(x, y, new_color);
    if (left >= 0 && left < w)
        for (int y = std::max(top, 0); y < std::min(h, bottom); ++y)
            image.set_pixel(left, y, outline);
    if (top >= 0 && top < h)
        for (int x = std::max(left, 0); x < std::min(w, right); ++x)
            image.set_pixel(x, top, outline);
    if (right < w && right >= 0 && bottom >= 0)
        for (int y = std::max(top, 0); y < std::min(h, bottom); ++y)
            image.set_pixel(right, y, outline);
    if (bottom < h && bottom >= 0 && right >= 0)
        for (int x = std::max(left, 0); x < std::min(w, right); ++x)
            image.set_pixel(x, bottom, outline);
}

void draw_segment(Image& image, const BasicCoordinate<double>& from, const BasicCoordinate<double>& to,
                  unsigned int color)
{
    bresenham(image, int(from.x), int(from.y), int(to.x), int(to.y), color);
}

void draw_segment(Image& image, const BasicCoordinate<double>& from, const BasicCoordinate<double>& to,
                  unsigned int color, int thickness)
{
    if (thickness == 1) {
        draw_segment(image, from, to, color);
        return;
    }
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    if (length == 0)
        return; // no normal: nothing to draw across
    const double nx = (to.y - from.y) * thickness / length, ny = -(to.x - from.x) * thickness / length;
    int ox = int(nx * 0.5), oy = int(ny * 0.5);
    const int ex = int(ox - nx), ey = int(oy - ny);
    const int dx = std::abs(ox - ex), dy = std::abs(oy - ey);
    const int sx = ox < ex ? 1 : -1, sy = oy < ey ? 1 : -1;
    int err = dx - dy;
    auto line = [&] {
        bresenham(image, int(from.x) + ox, int(from.y) + oy, int(to.x) + ox, int(to.y) + oy, color);
    };
    while (ox != ex || oy != ey) {
        if (2 * err > -dy) {
            line();
            err -= dy;
            ox += sx;
            if (ox == ex && oy == ey)
                break;
        }
        if (2 * err < dx) {
            line();
            err += dx;
            oy += sy;
        }
    }
}

boost::shared_ptr<BasicImage> rotate_clockwise(const Image& image)
{
    const int w = image.width(), h = image.height();
    boost::shared_ptr<BasicImage> out(
        new BasicImage({ h, w }, image.type(), image.x_resolution(), image.y_resolution()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out->set_pixel(h - 1 - y, x, image.get_pixel(x, y));
    return out;
}

boost::shared_ptr<BasicImage> rotate_counter_clockwise(const Image& image)
{
    const int w = image.width(), h = image.height();
    boost::shared_ptr<BasicImage> out(
        new BasicImage({ h, w }, image.type(), image.x_resolution(), image.y_resolution()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out->set_pixel(y, w - 1 - x, image.get_pixel(x, y));
    return out;
}

boost::shared_ptr<BasicImage> change_orientation(Image& image, PageOrientation orientation)
{
    switch (orientation) {
    case ORIENTATION_QUARTER:
        return rotate_counter_clockwise(image);
    case ORIENTATION_HALF:
        return rotate_counter_clockwise(*rotate_counter_clockwise(image));
    case ORIENTATION_THREE_QUARTERS:
        return rotate_clockwise(image);
    default:
        return boost::shared_ptr<BasicImage>(new BasicImage(image));
    }
}

void set_to_black_x_percent_of_pixels(Image& image, int percentage)
{
    boost::random::mt19937 generator; // default seed 5489, every call
    boost::random::uniform_int_distribution<int> draw_value(0, 10000);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (draw_value(generator) % 100 < percentage)
                image.set_pixel(x, y, 1);
}

} // namespace common
