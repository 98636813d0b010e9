// Metrics of known fonts. Measures are intrinsic units: pixels of the font rendered at 244
// points at the record's resolution; m at point size P is m * P / 244 pixels.
#pragma once

#include "text/FastReadOnlyHashMap.h"
#include "text/FontFamilies.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace common {

struct GlyphMetrics {
    int32_t horizontal_advance = 0;
    int32_t horizontal_bearing = 0;
    int32_t vertical_bearing = 0;
    int32_t width = 0;
    int32_t descender = 0; // vertical_bearing minus the ink height

    GlyphMetrics() = default;
    GlyphMetrics(int advance, int hBearing, int vBearing, int width, int height)
        : horizontal_advance(advance), horizontal_bearing(hBearing), vertical_bearing(vBearing), width(width),
          descender(vBearing - height)
    {
    }

    bool operator<(const GlyphMetrics& o) const { return horizontal_advance < o.horizontal_advance; }
    bool operator==(const GlyphMetrics& o) const
    {
        return horizontal_advance == o.horizontal_advance && horizontal_bearing == o.horizontal_bearing
            && vertical_bearing == o.vertical_bearing && width == o.width && descender == o.descender;
    }

    void scale_from_intrisic_to_pointSize(int pointSize);

    template <class Archive>
    void serialize(Archive& ar, unsigned)
    {
        ar.serialize("horizontal_advance", horizontal_advance)
            .serialize("horizontal_bearing", horizontal_bearing)
            .serialize("vertical_bearing", vertical_bearing)
            .serialize("width", width)
            .serialize("descender", descender);
    }
};

class FontMetrics {
public:
    static constexpr unsigned serialization_version = 2;
    static constexpr int INTRINSIC_POINT_SIZE = 244;
    static const std::wstring TimesNewRoman_FontName;
    static const std::wstring TimesNewRoman_FamilyName;
    static const std::wstring Tahoma_FontName;
    static const std::wstring Tahoma_FamilyName;

    FontMetrics() = default;
    FontMetrics(std::wstring name, std::wstring familyName, int size, int resolution,
        const std::unordered_map<wchar_t, GlyphMetrics>& glyphs);

    GlyphMetrics get_character_metrics(wchar_t c, int pointSize) const;
    int get_max_ascender(int pointSize) const { return pointSize * max_ascender / INTRINSIC_POINT_SIZE; }
    int get_max_descender(int pointSize) const { return pointSize * max_descender / INTRINSIC_POINT_SIZE; }
    std::wstring name() const;
    std::wstring familyName() const;

    template <class Archive>
    void serialize(Archive& ar, unsigned version);

    std::wstring font_name;
    std::wstring family_name;
    FontFamily family_tag { enums_def::FF_UNKNOWN_FONT_FAMILY };
    int32_t size = 0;
    int32_t resolution = 0;
    int32_t scale_divisor = 0;
    FastReadOnlyHashMap<wchar_t, GlyphMetrics> glyph_metrics;
    int16_t max_ascender = 0;
    int16_t max_descender = 0;
    bool bold = false, italic = false, fix = false, serif = false, wingdings = false, asian = false;
    int32_t scripts = 0; // 1 Latin, 2 Greek, 4 Cyrillic, 8 Hebrew, 32 Thai
    bool no_latin_schwa = false;
    bool no_kazakh_mongolian_cyr = false;
    bool no_baltic_code_page = false;
    int16_t italic_angle = 0, underline_position = 0, underline_thickness = 0, bbox_xmin = 0, bbox_ymin = 0,
            bbox_xmax = 0, bbox_ymax = 0, cap_height = 0, X_height = 0, ascender = 0, descender = 0;

private:
    void derive_fields();
};

// The documents store 16-bit integers as short.
template <class Archive>
void FontMetrics::serialize(Archive& ar, unsigned version)
{
    ar.serialize("name", font_name).serialize("size", size).serialize("resolution", resolution);
    ar.serialize("glyph_metrics", glyph_metrics);
    if (version >= 1) {
        ar.serialize("family_name", family_name);
        short* shorts[] = { &italic_angle, &underline_position, &underline_thickness, &bbox_xmin, &bbox_ymin,
            &bbox_xmax, &bbox_ymax, &cap_height, &X_height, &ascender, &descender, &max_ascender, &max_descender };
        const char* names[] = { "italic_angle", "underline_position", "underline_thickness", "bbox_xmin", "bbox_ymin",
            "bbox_xmax", "bbox_ymax", "cap_height", "X_height", "ascender", "descender", "max_ascender",
            "max_descender" };
        for (size_t i = 0; i < std::size(shorts); ++i)
            ar.serialize(names[i], *shorts[i]);
        ar.serialize("bold", bold).serialize("italic", italic).serialize("fix", fix).serialize("serif", serif);
        ar.serialize("wingdings", wingdings).serialize("asian", asian).serialize("scripts", scripts);
    }
    if (version >= 2) {
        ar.serialize("no_latin_schwa", no_latin_schwa)
            .serialize("no_kazakh_mongolian_cyr", no_kazakh_mongolian_cyr)
            .serialize("no_baltic_code_page", no_baltic_code_page);
    }
    if constexpr (Archive::is_reader)
        derive_fields();
}

} // namespace common
