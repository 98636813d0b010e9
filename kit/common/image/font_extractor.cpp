#include "image/font_extractor.h"
#include "base/basic_exception.h"

#include "text/Arabic.h"
#include "base/Utf8.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <memory>
#include <mutex>

namespace fs = boost::filesystem;

namespace common {

namespace {

const char* arabic_feature(PresentationType type)
{
    switch (type) {
    case ISOLATED: return "isol";
    case INITIAL: return "init";
    case MEDIAL: return "medi";
    case FINAL: return "fina";
    }
    return nullptr;
}

std::string open_failure(const std::string& path)
{
    return "error in file " + path + "\n" + "error in free type library: " + "\n" +
        "the font file could not be opened or read, or is simply broken " + "\n" +
        "note that we do not support unicode path names on windows";
}

} // namespace

bool GSUB_driver_FaceInfo::check_table(const std::string&) const { return false; }

GSUB_driver_FaceInfo::iterator GSUB_driver_FaceInfo::drive_gsub(iterator first, iterator, const std::string&)
{
    return first;
}

GSUB_driver_FaceInfo::iterator GSUB_driver_FaceInfo::drive_cmap(iterator first, iterator) { return first; }

boost::shared_ptr<GSUB_driver_FaceInfo> GSUB_driver::open_ft_face(FT_Face) const
{
    return boost::make_shared<GSUB_driver_FaceInfo>();
}

FaceInfo::FaceInfo(FT_Library library, const GSUB_driver& driver, const std::pair<fs::path, int>& file,
                   int point_size, unsigned resolution)
{
    load_face(library, file, point_size, resolution);
    try {
        load_tables(driver);
    } catch (...) {
        FT_Done_Face(face);
        throw;
    }
}

FaceInfo::~FaceInfo()
{
    if (face)
        FT_Done_Face(face);
    tables.reset();
}

void FaceInfo::load_face(FT_Library library, const std::pair<fs::path, int>& file, int point_size,
                         unsigned resolution)
{
    const std::string path = encode_utf8(file.first.string());
    const FT_Error error = FT_New_Face(library, path.c_str(), file.second, &face);
    if (error == FT_Err_Unknown_File_Format)
        throw common::KitError("error in file " + path + "\n" + "error in free type library: " + "\n"
            + "the font file could be opened and read, but it appearsthat its font format is unsupported");
    if (error) {
        face = nullptr;
        throw common::KitError(open_failure(path));
    }
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(point_size) * 64, resolution, resolution)) {
        FT_Done_Face(face);
        face = nullptr;
        throw common::KitError("error in free type library: \nproblem setting font size");
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE)) {
        FT_Done_Face(face);
        face = nullptr;
        throw common::KitError("error in free type library: \nproblem selecting unicode char map \nfont name: " + path);
    }
}

void FaceInfo::load_tables(const GSUB_driver& driver) { tables = driver.open_ft_face(face); }

int FaceInfo::get_number_of_faces_in_font_file(FT_Library library, const fs::path& file)
{
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.string().c_str(), 0, &face))
        throw common::KitError("Could not load the font: " + file.string());
    const int n = int(face->num_faces);
    FT_Done_Face(face);
    return n;
}

bool FaceInfo::get_ttheader_infos(int16_t& units_per_em, int16_t& x_min, int16_t& y_min, int16_t& x_max,
                                  int16_t& y_max) const
{
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    units_per_em = head ? int16_t(head->Units_Per_EM) : 0;
    x_min = head ? int16_t(head->xMin) : 0;
    y_min = head ? int16_t(head->yMin) : 0;
    x_max = head ? int16_t(head->xMax) : 0;
    y_max = head ? int16_t(head->yMax) : 0;
    return head != nullptr;
}

bool FaceInfo::get_ttpostcript_infos(int16_t& italic_angle, int16_t& underline_position,
                                     int16_t& underline_thickness) const
{
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    // The angle is 16.16; its whole degrees are the upper half.
    italic_angle = post ? int16_t(uint32_t(post->italicAngle) >> 16) : 0;
    underline_position = post ? int16_t(post->underlinePosition) : 0;
    underline_thickness = post ? int16_t(post->underlineThickness) : 0;
    return post != nullptr;
}

bool FaceInfo::get_ttos2_infos(int16_t& x_height, int16_t& cap_height, int16_t& win_ascent,
                               int16_t& win_descent) const
{
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const bool ok = os2 && os2->version != 0xFFFF;
    x_height = ok ? int16_t(os2->sxHeight) : 0;
    cap_height = ok ? int16_t(os2->sCapHeight) : 0;
    win_ascent = ok ? int16_t(os2->usWinAscent) : 0;
    win_descent = ok ? int16_t(os2->usWinDescent) : 0;
    return ok;
}

GlyphLayoutEngine* GlyphLayoutEngine::sInstance_ = nullptr;

GlyphLayoutEngine* GlyphLayoutEngine::Instance()
{
    static std::mutex m;
    std::lock_guard lock(m);
    if (!sInstance_)
        sInstance_ = new GlyphLayoutEngine;
    return sInstance_;
}

GlyphsIndexAndOffsetsData GlyphLayoutEngine::get_glyph_indexes_and_offsets(const std::wstring&, int, bool,
                                                                         SampleFromFontsExtractor&,
                                                                         const std::wstring&, Language, int)
{
    throw common::KitError(
        "Default GlyphLayoutEngine is not implementing the glyph layout. An actual engine must be instantiated.");
}

size_t SampleFromFontsExtractor::FontKeyHash::operator()(const FontKey& key) const
{
    return uint32_t(std::hash<std::wstring>()(key.first)) + 65599u * uint32_t(key.second);
}

SampleFromFontsExtractor::SampleFromFontsExtractor() : gsub_driver(boost::make_shared<GSUB_driver>())
{
    if (FT_Init_FreeType(&library))
        throw common::KitError("error while initializing free-type library");
}

SampleFromFontsExtractor::~SampleFromFontsExtractor()
{
    faces.clear();
    FT_Done_FreeType(library);
}

boost::shared_ptr<SampleFromFontsExtractor> SampleFromFontsExtractor::clone(bool) const
{
    auto copy = boost::make_shared<SampleFromFontsExtractor>();
    copy->blur_matrices = blur_matrices;
    copy->declared_fonts = declared_fonts;
    copy->index_to_unicode_maps = index_to_unicode_maps;
    copy->resolution = resolution;
    copy->randomizer = randomizer;
    return copy;
}

void SampleFromFontsExtractor::setResolution(int dpi)
{
    if (unsigned(dpi) == resolution)
        return;
    faces.clear();
    resolution = unsigned(dpi);
}

std::string SampleFromFontsExtractor::create_unique_key_name(const std::string& file_name, int face_index)
{
    return file_name + "." + std::to_string(face_index);
}

std::wstring SampleFromFontsExtractor::declare_font(const fs::path& file, int face_index)
{
    const std::wstring name = decode_utf8(create_unique_key_name(file.filename().string(), face_index));
    declared_fonts[name] = {file, face_index};
    return name;
}

std::wstring SampleFromFontsExtractor::declare_font(const fs::path& file, const std::string& family,
                                                    const std::string& style)
{
    const int n = FaceInfo::get_number_of_faces_in_font_file(library, file);
    for (int i = 0; i < n; ++i) {
        const std::wstring name = declare_font(file, i);
        FT_Face face = get_or_load_face(name, 10);
        const std::string face_family = face->family_name ? face->family_name : "";
        const std::string face_style = face->style_name ? face->style_name : "";
        if (face_family == family && (style.empty() || face_style == style))
            return name;
    }
    return std::wstring();
}

bool SampleFromFontsExtractor::get_and_load_specific_font(FT_Face& face, const fs::path& file,
                                                          const std::wstring* family, const std::wstring* style)
{
    const int n = FaceInfo::get_number_of_faces_in_font_file(library, file);
    auto widen = [](const char* text) {
        std::wstring out;
        for (const char* p = text ? text : ""; *p; ++p)
            out += wchar_t(static_cast<signed char>(*p));
        return out;
    };
    for (int i = 0; i < n; ++i) {
        face = get_or_load_face(declare_font(file, i), 10);
        if ((!family || *family == widen(face->family_name)) && (!style || *style == widen(face->style_name)))
            return true;
    }
    return false;
}

FaceInfo& SampleFromFontsExtractor::get_or_load_face_info(const std::wstring& font, int point_size)
{
    const FontKey key(font, point_size);
    auto it = faces.find(key);
    if (it != faces.end())
        return *it->second;
    std::pair<fs::path, int> file;
    auto declared = declared_fonts.find(font);
    if (declared != declared_fonts.end())
        file = declared->second;
    file.first = fs::absolute(file.first, fs::initial_path());
    if (declared == declared_fonts.end()) // never declared: the start folder is no font file
        throw common::KitError(open_failure(encode_utf8(file.first.string())));
    auto info = boost::make_shared<FaceInfo>(library, *gsub_driver, file, point_size, resolution);
    return *faces.emplace(key, std::move(info)).first->second;
}

FT_Face SampleFromFontsExtractor::get_or_load_face(const std::wstring& font, int point_size)
{
    return get_or_load_face_info(font, point_size).face;
}

GSUB_driver_FaceInfo* SampleFromFontsExtractor::get_or_load_tables(const std::wstring& font, int point_size)
{
    return get_or_load_face_info(font, point_size).tables.get();
}

SampleFromFontsExtractor::GlyphsIndexAndOffsets SampleFromFontsExtractor::get_glyph_indexes(
    const std::wstring& text, int point_size, bool use_ligatures, const std::wstring& font, Language language,
    int glyphs_per_space)
{
    if (language.value == THAI)
        return GlyphLayoutEngine::Instance()->get_glyph_indexes_and_offsets(text, point_size, use_ligatures, *this,
                                                                            font, language, glyphs_per_space);
    static std::mutex m;
    static std::unique_ptr<ArabicPresentationFormConverter> conv;
    {
        std::lock_guard lock(m);
        if (!conv)
            conv = std::make_unique<ArabicPresentationFormConverter>();
    }
    FT_Face face = get_or_load_face(font, point_size);
    GlyphsIndexAndOffsets result;
    GlyphIndexes& list = result.indexes;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        wchar_t c = *it;
        const char* feature = nullptr;
        if (ArabicPresentationFormConverter::is_arabic_presentation_character_form(c)) {
            const PresentationType type = conv->get_presentation_type(c);
            const std::wstring regular = conv->get_regular_form(c);
            if (regular.size() == 1) {
                c = regular[0];
                feature = arabic_feature(type);
            }
        }
        list.push_back(FT_Get_Char_Index(face, FT_ULong(c)));
        if (feature)
            get_or_load_tables(font, 10)->drive_gsub(list.end() - 1, list.end(), feature);
        if (glyphs_per_space >= 2 && c == L' ')
            list.insert(list.end(), size_t(glyphs_per_space - 1), list.back());
    }
    if (use_ligatures) {
        auto end = get_or_load_tables(font, 10)->drive_gsub(list.begin(), list.end(), "liga");
        if (end != list.begin() && end != list.end())
            list.erase(end, list.end());
    }
    std::reverse(list.begin(), list.end());
    return result;
}

SampleFromFontsExtractor::GlyphsIndexAndOffsets SampleFromFontsExtractor::get_glyph_indexes_and_offsets_from_hb(
    const std::wstring& text, int point_size, bool use_ligatures, const std::wstring& font, Language language,
    int glyphs_per_space)
{
    return GlyphLayoutEngine::Instance()->get_glyph_indexes_and_offsets(text, point_size, use_ligatures, *this, font,
                                                                        language, glyphs_per_space);
}

GSUB_driver_FaceInfo::iterator SampleFromFontsExtractor::drive_gsub(GSUB_driver_FaceInfo::iterator first,
                                                                    GSUB_driver_FaceInfo::iterator last,
                                                                    const std::string& feature,
                                                                    const std::wstring& font)
{
    return get_or_load_tables(font, 10)->drive_gsub(first, last, feature);
}

const std::unordered_map<uint32_t, wchar_t>& SampleFromFontsExtractor::get_or_create_index_to_unicode_map(
    int point_size, const std::wstring& font)
{
    auto& map = index_to_unicode_maps[FontKey(font, point_size)];
    if (!map.empty())
        return map;
    FT_Face face = get_or_load_face(font, point_size);
    FT_UInt glyph = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph))
        map[glyph] = wchar_t(c);
    return map;
}

std::wstring SampleFromFontsExtractor::get_charcodes(const GlyphIndexes& indexes, int point_size,
                                                     const std::wstring& font)
{
    const auto& map = get_or_create_index_to_unicode_map(point_size, font);
    std::wstring out;
    for (uint32_t index : indexes) {
        auto it = map.find(index);
        out += it == map.end() ? L'\0' : it->second;
    }
    return out;
}

bool SampleFromFontsExtractor::is_character_in_font(wchar_t c, FT_Face face) const
{
    return FT_Get_Char_Index(face, FT_ULong(c)) != 0;
}

} // namespace common
