// Three-byte colours and a deterministic sequence of well-separated colours for debug pictures.
#pragma once

#include <cstdint>

namespace common {

struct ColorHSV;

struct ColorRGB {
    uint8_t red = 0, green = 0, blue = 0;
    ColorRGB() = default;
    ColorRGB(int r, int g, int b) : red(uint8_t(r)), green(uint8_t(g)), blue(uint8_t(b)) {}
    explicit ColorRGB(unsigned int packed)
        : red(uint8_t(packed >> 16)), green(uint8_t(packed >> 8)), blue(uint8_t(packed))
    {
    }
    unsigned int to_int() const { return unsigned(red) << 16 | unsigned(green) << 8 | blue; }
    ColorRGB lighter() const;
    ColorRGB darker() const;
    static ColorRGB choose_color_randomly(int& seed);
    bool operator==(const ColorRGB&) const = default;
};

struct ColorHSV {
    uint8_t hue = 0, saturation = 0, value = 0;
    ColorHSV() = default;
    ColorHSV(int h, int s, int v) : hue(uint8_t(h)), saturation(uint8_t(s)), value(uint8_t(v)) {}
    static ColorHSV choose_color_randomly(int& seed);
    bool operator==(const ColorHSV&) const = default;
};

ColorHSV to_HSV(const ColorRGB& rgb);
ColorRGB to_RGB(const ColorHSV& hsv);

} // namespace common
