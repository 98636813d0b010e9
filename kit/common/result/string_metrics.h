// Pixel measures of a text in one font from its glyph metrics: height, width, ascent and
// descent of a zero-terminated 16-bit string, and the smallest box of a wide string, at a given
// size and image resolution.
#pragma once

#include "image/basic_box.h"
#include "text/FontMetrics.h"

#include <cstdint>
#include <string>

namespace common {

class StringMetricsFromGlyphMetrics {
public:
    // Size unit of the box: 0 uses 244, 1 uses 250, any other value 1.
    enum E_Mode { MODE_244 = 0, MODE_250 = 1, MODE_UNIT = 2 };

    StringMetricsFromGlyphMetrics() = default;
    StringMetricsFromGlyphMetrics(const FontMetrics* font, double resolution, bool report_missing = false)
        : font_metrics(font), image_resolution(resolution), report_missing_glyphs(report_missing)
    {
    }

    // 0 for an empty text, -1 when a code has no metrics (or there is no font).
    int32_t compute_string_height(const char16_t* text, int32_t size) const;
    int32_t compute_string_width(const char16_t* text, int32_t size) const;
    int32_t compute_string_ascent(const char16_t* text, int32_t size) const;
    int32_t compute_string_descent(const char16_t* text, int32_t size) const;
    static int32_t d2i_round(double v);
    // y grows upward from the baseline; the zero box when the text is empty or the box would be.
    BasicBox<double> get_mimimal_box_for_given_fontsize(const std::wstring& text, int32_t size, int mode) const;

    const FontMetrics* font_metrics = nullptr;
    double image_resolution = 0;
    bool report_missing_glyphs = false;

private:
    const GlyphMetrics* glyph(wchar_t code) const;
    void report_missing(wchar_t code, bool with_x) const;
};

} // namespace common
