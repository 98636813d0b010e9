#include "result/string_metrics.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

namespace common {

namespace {

int32_t truncated(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// A zero-terminated text, at most as long as an int can count.
std::vector<char16_t> codes_of(const char16_t* text)
{
    std::vector<char16_t> codes;
    if (text)
        for (; *text; ++text)
            codes.push_back(*text);
    return codes;
}

} // namespace

const GlyphMetrics* StringMetricsFromGlyphMetrics::glyph(wchar_t code) const
{
    return font_metrics ? font_metrics->glyph_metrics.find(code) : nullptr;
}

void StringMetricsFromGlyphMetrics::report_missing(wchar_t code, bool with_x) const
{
    if (!report_missing_glyphs)
        return;
    std::cout << "Glypmetrics not found for charcode: " << (with_x ? "Ox" : "") << std::hex
              << static_cast<uint32_t>(code) << std::dec << std::endl;
}

int32_t StringMetricsFromGlyphMetrics::d2i_round(double v)
{
    return truncated(v < 0 ? v - 0.5 : v + 0.5);
}

int32_t StringMetricsFromGlyphMetrics::compute_string_height(const char16_t* text, int32_t size) const
{
    const std::vector<char16_t> codes = codes_of(text);
    if (codes.empty())
        return 0;
    int32_t top = std::numeric_limits<int32_t>::min(), bottom = std::numeric_limits<int32_t>::max();
    for (char16_t c : codes) {
        const GlyphMetrics* g = glyph(c);
        if (!g)
            return -1;
        top = std::max(top, g->vertical_bearing);
        bottom = std::min(bottom, g->descender);
    }
    const double r = font_metrics->resolution;
    return truncated(size * ((static_cast<double>(top) - bottom) * image_resolution) / (r * 244));
}

int32_t StringMetricsFromGlyphMetrics::compute_string_ascent(const char16_t* text, int32_t size) const
{
    const std::vector<char16_t> codes = codes_of(text);
    if (codes.empty())
        return 0;
    int32_t top = std::numeric_limits<int32_t>::min();
    for (char16_t c : codes) {
        const GlyphMetrics* g = glyph(c);
        if (!g)
            return -1;
        top = std::max(top, g->vertical_bearing);
    }
    return truncated(size * ((image_resolution / font_metrics->resolution) * top) / 244);
}

int32_t StringMetricsFromGlyphMetrics::compute_string_descent(const char16_t* text, int32_t size) const
{
    const std::vector<char16_t> codes = codes_of(text);
    if (codes.empty())
        return 0;
    int32_t bottom = std::numeric_limits<int32_t>::max();
    for (char16_t c : codes) {
        const GlyphMetrics* g = glyph(c);
        if (!g)
            return -1;
        bottom = std::min(bottom, g->descender);
    }
    return truncated(size * ((image_resolution / font_metrics->resolution) * bottom) / 244);
}

int32_t StringMetricsFromGlyphMetrics::compute_string_width(const char16_t* text, int32_t size) const
{
    const std::vector<char16_t> codes = codes_of(text);
    if (codes.empty())
        return 0;
    double pen = 0;
    const GlyphMetrics* last = nullptr;
    for (size_t i = 0; i < codes.size(); ++i) {
        const GlyphMetrics* g = glyph(codes[i]);
        if (!g) {
            report_missing(codes[i], true);
            return -1;
        }
        if (i == 0)
            pen -= g->horizontal_bearing;
        pen += g->horizontal_advance;
        last = g;
    }
    const double ink = pen - (static_cast<double>(last->horizontal_advance) - last->horizontal_bearing - last->width);
    return truncated(size * (ink * image_resolution) / (font_metrics->resolution * 244.0));
}

BasicBox<double> StringMetricsFromGlyphMetrics::get_mimimal_box_for_given_fontsize(const std::wstring& text,
                                                                                  int32_t size, int mode) const
{
    if (text.empty() || !font_metrics)
        return {};
    const double r = font_metrics->resolution;
    double left = 0, pen = 0, top = 0, bottom = 0, right = 0;
    if (const GlyphMetrics* g = glyph(text.front())) {
        left = g->horizontal_bearing;
        pen = g->horizontal_advance;
        top = g->vertical_bearing;
        bottom = g->descender;
    } else {
        report_missing(text.front(), true);
    }
    if (text.size() == 1) {
        const GlyphMetrics* g = glyph(text.front());
        right = g ? static_cast<double>(g->horizontal_bearing) + g->width : 0;
    } else {
        const double k = image_resolution * size / (r * 244);
        for (size_t i = 1; i + 1 < text.size(); ++i) {
            const GlyphMetrics* g = glyph(text[i]);
            if (!g) {
                report_missing(text[i], false);
                continue;
            }
            pen += d2i_round(g->horizontal_advance * k) / k;
            top = std::max(top, static_cast<double>(g->vertical_bearing));
            bottom = std::min(bottom, static_cast<double>(g->descender));
        }
        if (const GlyphMetrics* g = glyph(text.back())) {
            top = std::max(top, static_cast<double>(g->vertical_bearing));
            bottom = std::min(bottom, static_cast<double>(g->descender));
            right = pen + g->horizontal_bearing + g->width;
        } else {
            report_missing(text.back(), false);
            right = 0;
        }
    }
    const double unit = mode == MODE_244 ? 244 : mode == MODE_250 ? 250 : 1;
    const auto scaled = [&](double v) { return static_cast<double>(d2i_round(v * size * image_resolution / (unit * r))); };
    const double sl = scaled(left), sr = scaled(right), st = scaled(top), sb = scaled(bottom);
    if (sr - sl <= 0 || st - sb <= 0)
        return {};
    return BasicBox<double>(sr, st, sl, sb);
}

} // namespace common
