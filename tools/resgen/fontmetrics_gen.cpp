// Builds "fontmetrics.bin", the default font-metrics catalogue, from Debian fonts rendered with
// FreeType at the intrinsic size of 244 points. Metric-compatible Liberation faces stand in for
// the Times New Roman, Arial and Courier New families, DejaVu faces for Tahoma, Verdana and
// Georgia; each record keeps the font and family names the engine asks for.
//
// usage: qune_fontmetrics_gen output.bin [fonts-folder-root]
#include "serial/Load.h"
#include "text/FontMetrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int RESOLUTION = 72; // 244 points at 72 dpi: an em of 244 pixels
constexpr int POINTS = 244;

struct Face {
    const char* file;
    const wchar_t* name;
    const wchar_t* family;
    bool serif, fix;
};

const Face FACES[] = {
    { "liberation/LiberationSerif-Regular.ttf", L"TimesNewRomanPSMT", L"Times New Roman", true, false },
    { "liberation/LiberationSerif-Bold.ttf", L"TimesNewRomanPS-BoldMT", L"Times New Roman", true, false },
    { "liberation/LiberationSerif-Italic.ttf", L"TimesNewRomanPS-ItalicMT", L"Times New Roman", true, false },
    { "liberation/LiberationSerif-BoldItalic.ttf", L"TimesNewRomanPS-BoldItalicMT", L"Times New Roman", true, false },
    { "liberation/LiberationSans-Regular.ttf", L"ArialMT", L"Arial", false, false },
    { "liberation/LiberationSans-Bold.ttf", L"Arial-BoldMT", L"Arial", false, false },
    { "liberation/LiberationSans-Italic.ttf", L"Arial-ItalicMT", L"Arial", false, false },
    { "liberation/LiberationSans-BoldItalic.ttf", L"Arial-BoldItalicMT", L"Arial", false, false },
    { "liberation/LiberationMono-Regular.ttf", L"CourierNewPSMT", L"Courier New", true, true },
    { "liberation/LiberationMono-Bold.ttf", L"CourierNewPS-BoldMT", L"Courier New", true, true },
    { "dejavu/DejaVuSans.ttf", L"Tahoma", L"Tahoma", false, false },
    { "dejavu/DejaVuSans-Bold.ttf", L"Tahoma-Bold", L"Tahoma", false, false },
    { "dejavu/DejaVuSans.ttf", L"Verdana", L"Verdana", false, false },
    { "dejavu/DejaVuSerif.ttf", L"Georgia", L"Georgia", true, false },
};

// Characters kept: Latin, Greek, Cyrillic, Hebrew, Thai, and the common punctuation and symbols.
bool kept(unsigned long c)
{
    return c < 0x0600 || (c >= 0x0E00 && c < 0x0E80) || (c >= 0x1E00 && c < 0x2200) || (c >= 0xFB00 && c < 0xFB50);
}

int px(FT_Pos v) { return static_cast<int>((v + (v >= 0 ? 32 : -32)) / 64); }
short units(FT_Face face, FT_Short v) { return static_cast<short>(FT_MulFix(v, face->size->metrics.y_scale) / 64); }

common::FontMetrics measure(FT_Library lib, const std::string& root, const Face& f)
{
    FT_Face face;
    const std::string path = root + "/" + f.file;
    if (FT_New_Face(lib, path.c_str(), 0, &face))
        throw std::runtime_error("cannot open font " + path);
    FT_Set_Char_Size(face, 0, POINTS * 64, RESOLUTION, RESOLUTION);
    std::unordered_map<wchar_t, common::GlyphMetrics> glyphs;
    FT_UInt index;
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
        if (!kept(c) || FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
            continue;
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        glyphs[static_cast<wchar_t>(c)] = common::GlyphMetrics(px(face->glyph->advance.x), px(m.horiBearingX),
            px(m.horiBearingY), px(m.width), px(m.height));
    }
    common::FontMetrics fm(f.name, f.family, 0, RESOLUTION, glyphs);
    auto has = [&](wchar_t c) { return FT_Get_Char_Index(face, c) != 0; };
    fm.max_ascender = units(face, static_cast<FT_Short>(face->bbox.yMax));
    fm.max_descender = units(face, static_cast<FT_Short>(face->bbox.yMin));
    fm.ascender = units(face, face->ascender);
    fm.descender = units(face, face->descender);
    fm.underline_position = units(face, face->underline_position);
    fm.underline_thickness = units(face, face->underline_thickness);
    fm.bbox_xmin = units(face, static_cast<FT_Short>(face->bbox.xMin));
    fm.bbox_ymin = units(face, static_cast<FT_Short>(face->bbox.yMin));
    fm.bbox_xmax = units(face, static_cast<FT_Short>(face->bbox.xMax));
    fm.bbox_ymax = units(face, static_cast<FT_Short>(face->bbox.yMax));
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version >= 2) {
        fm.cap_height = units(face, os2->sCapHeight);
        fm.X_height = units(face, os2->sxHeight);
    }
    if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
        fm.italic_angle = static_cast<short>(post->italicAngle >> 16);
    fm.bold = face->style_flags & FT_STYLE_FLAG_BOLD;
    fm.italic = face->style_flags & FT_STYLE_FLAG_ITALIC;
    fm.fix = f.fix;
    fm.serif = f.serif;
    fm.scripts = (has(L'A') ? 1 : 0) | (has(0x3B1) ? 2 : 0) | (has(0x430) ? 4 : 0) | (has(0x5D0) ? 8 : 0)
        | (has(0xE01) ? 32 : 0);
    fm.no_latin_schwa = !has(0x18F) || !has(0x259);
    fm.no_kazakh_mongolian_cyr = !has(0x4D8) || !has(0x4E8) || !has(0x4AE) || !has(0x492);
    fm.no_baltic_code_page = !has(0x100) || !has(0x116) || !has(0x122) || !has(0x136) || !has(0x172);
    FT_Done_Face(face);
    return fm;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s output.bin [fonts-root]\n", argv[0]);
        return 2;
    }
    const std::string root = argc > 2 ? argv[2] : "/usr/share/fonts/truetype";
    try {
        FT_Library lib;
        if (FT_Init_FreeType(&lib))
            throw std::runtime_error("FreeType cannot start");
        std::unordered_map<std::wstring, common::FontMetrics> fonts;
        for (const Face& f : FACES)
            fonts.emplace(f.name, measure(lib, root, f));
        FT_Done_FreeType(lib);
        common::FastReadOnlyHashMap<std::wstring, common::FontMetrics> map;
        map.initialize(fonts.begin(), fonts.end(), static_cast<int>(fonts.size() * 2 + 1));
        zelk_serialization::save(map, "font_metrics", argv[1]);
        std::printf("%zu fonts written to %s\n", fonts.size(), argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
