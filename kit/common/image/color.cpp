#include "image/color.h"

#include <algorithm>

namespace common {

ColorRGB ColorRGB::lighter() const
{
    auto l = [](int c) { return int(c * 1.5 - 125) & 0xFF; };
    return ColorRGB(l(red), l(green), l(blue));
}

ColorRGB ColorRGB::darker() const
{
    auto d = [](int c) { return int(c * 0.5); };
    return ColorRGB(d(red), d(green), d(blue));
}

ColorHSV to_HSV(const ColorRGB& c)
{
    const int r = c.red, g = c.green, b = c.blue;
    const int value = std::max(std::max(r, b), g);
    if (value == 0)
        return ColorHSV(0, 0, 0);
    const int minimum = std::min(std::min(r, b), g);
    const int delta = value - minimum;
    const int saturation = delta * 255 / value;
    if (saturation == 0)
        return ColorHSV(0, 0, value);
    int hue;
    if (r == value)
        hue = 43 * (g - b) / delta;
    else if (std::max(r, b) > g)
        hue = 171 + 43 * (r - g) / delta;
    else
        hue = 85 + 43 * (b - r) / delta;
    return ColorHSV(hue & 0xFF, saturation, value);
}

ColorRGB to_RGB(const ColorHSV& c)
{
    const int h = c.hue, s = c.saturation, v = c.value;
    if (s == 0)
        return ColorRGB(v, v, v);
    const int region = h / 43;
    const int remainder = (h - 43 * region) * 6;
    const int p = (v * (255 - s)) >> 8;
    const int q = (v * (255 - ((s * remainder) >> 8))) >> 8;
    const int t = (v * (255 - ((s * (255 - remainder)) >> 8))) >> 8;
    switch (region) {
    case 0:
        return ColorRGB(v, t, p);
    case 1:
        return ColorRGB(q, v, p);
    case 2:
        return ColorRGB(p, v, t);
    case 3:
        return ColorRGB(p, q, v);
    case 4:
        return ColorRGB(t, p, v);
    default:
        return ColorRGB(v, p, q);
    }
}

ColorHSV ColorHSV::choose_color_randomly(int& seed)
{
    seed = (seed + 1582) % 2560;
    return ColorHSV((seed / 10) & 255, 128, 243);
}

ColorRGB ColorRGB::choose_color_randomly(int& seed) { return to_RGB(ColorHSV::choose_color_randomly(seed)); }

} // namespace common
