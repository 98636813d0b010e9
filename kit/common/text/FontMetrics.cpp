#include "text/FontMetrics.h"

namespace common {

const std::wstring FontMetrics::TimesNewRoman_FontName = L"TimesNewRomanPSMT";
const std::wstring FontMetrics::TimesNewRoman_FamilyName = L"Times New Roman";
const std::wstring FontMetrics::Tahoma_FontName = L"Tahoma";
const std::wstring FontMetrics::Tahoma_FamilyName = L"Tahoma";

void GlyphMetrics::scale_from_intrisic_to_pointSize(int pointSize)
{
    const float s = static_cast<float>(pointSize) / 244.0f;
    auto scale = [s](int32_t& field, bool atLeastOne) {
        if (field == 0)
            return;
        const float v = static_cast<float>(field) * s;
        const double d = static_cast<double>(v);
        field = static_cast<int32_t>(v < 0 ? d - 0.5 : d + 0.5);
        if (atLeastOne && field == 0)
            field = 1;
    };
    scale(horizontal_advance, true);
    scale(horizontal_bearing, false);
    scale(vertical_bearing, false);
    scale(width, true);
    scale(descender, false);
}

FontMetrics::FontMetrics(std::wstring name, std::wstring familyName, int size, int resolution,
    const std::unordered_map<wchar_t, GlyphMetrics>& glyphs)
    : font_name(std::move(name)), family_name(std::move(familyName)), size(size), resolution(resolution),
      scale_divisor(static_cast<int32_t>(static_cast<int64_t>(resolution) * 244))
{
    glyph_metrics.initialize(glyphs.begin(), glyphs.end(), static_cast<int>(glyphs.size() * 1.5));
    family_tag = FontFamily::getGlobal()->enumValue(encode_utf8(family_name));
}

void FontMetrics::derive_fields()
{
    scale_divisor = static_cast<int32_t>(static_cast<int64_t>(resolution) * 244);
    family_tag = FontFamily::getGlobal()->enumValue(encode_utf8(family_name));
}

GlyphMetrics FontMetrics::get_character_metrics(wchar_t c, int pointSize) const
{
    const GlyphMetrics* g = glyph_metrics.find(c);
    GlyphMetrics m = g ? *g : GlyphMetrics();
    m.scale_from_intrisic_to_pointSize(pointSize);
    return m;
}

namespace {

struct Substitute {
    const wchar_t* font;
    const wchar_t* name;
    const wchar_t* family;
};
// East Asian fonts whose metrics the system takes from another font.
constexpr Substitute SUBSTITUTES[] = {
    { L"MS-PMincho", L"HiraMinPro-W3", L"Hiragino Mincho Pro W3" },
    { L"SimSun", L"SIL-Kai-Reg-Jian", L"Kai" },
    { L"PMingLiU", L"DFKaiShu-SB-Estd-BF", L"BiauKai" },
    { L"Batang", L"AppleMyungjo", L"AppleMyungjo" },
};

} // namespace

std::wstring FontMetrics::name() const
{
    for (auto& s : SUBSTITUTES)
        if (font_name == s.font)
            return s.name;
    return font_name;
}

std::wstring FontMetrics::familyName() const
{
    for (auto& s : SUBSTITUTES)
        if (font_name == s.font)
            return s.family;
    return family_name;
}

} // namespace common
