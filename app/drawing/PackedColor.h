// Colours written as packed hexadecimal constants: 0xRRGGBB (opaque, or with an alpha given
// apart) and 0xAARRGGBB, the alpha byte being the most significant one. Each component is its
// byte over 255, kept at single precision.
#pragma once

#include "drawing/DrawRecord.h"

#include <QColor>

#include <cstdint>

namespace drawing {

constexpr double byteComponent(uint32_t packed, int shift)
{
    return double(float(double((packed >> shift) & 0xFFu) / 255.0));
}

// Bits 24 to 31 are ignored.
constexpr RGBA colorWithRGB(uint32_t rgb, double alpha = 1.0)
{
    return {byteComponent(rgb, 16), byteComponent(rgb, 8), byteComponent(rgb, 0), alpha};
}
constexpr RGBA colorWithRGBA(uint32_t argb)
{
    return {byteComponent(argb, 16), byteComponent(argb, 8), byteComponent(argb, 0), byteComponent(argb, 24)};
}

inline QColor toQColor(const RGBA& c)
{
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}
inline RGBA fromQColor(const QColor& c) { return {c.redF(), c.greenF(), c.blueF(), c.alphaF()}; }
// 0xAARRGGBB, each component rounded to its byte.
uint32_t packedARGB(const RGBA& c);

} // namespace drawing
