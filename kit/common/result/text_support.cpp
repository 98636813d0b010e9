#include "result/text_support.h"

#include <cmath>

namespace ocr::text {

bool is_asian_CJK_unified_ideographs(wchar_t c) { return c >= 0x4E00 && c <= 0x9FFF; }
bool is_japanese_katakana(wchar_t c) { return (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x30FC && c <= 0x30FE); }
bool is_japanese_hiragana(wchar_t c) { return (c >= 0x3041 && c <= 0x3093) || c == 0x309D || c == 0x309E; }

bool is_puctuation_used_in_asian_languages(wchar_t c)
{
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) ||
           (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65) || c == 0x30FB || c == 0x2018 ||
           c == 0x2019 || c == 0x201C || c == 0x201D || c == 0x2026;
}

bool character_is_used_in_english(wchar_t c)
{
    return (c >= 0x20 && c <= 0x7E) || c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D || c == 0x2026;
}

wchar_t get_latin_form_if_asian_form_of_latin_letter(wchar_t c)
{
    if ((c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A))
        return static_cast<wchar_t>(c - 0xFEE0);
    return c;
}

std::string encode_utf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string font_family_name(FontFamilyValue family)
{
    if (family == kUnknownFontFamily)
        return "Unknown font family";
    return "Font family " + std::to_string(family);
}

int FontInstancesMap::add(FontFamilyValue family, bool bold, bool italic, int size, int stretch, int count)
{
    int id = fontId(family, bold, italic, size, stretch, true, 0.0);
    if (id < 0) {
        fonts_.push_back({family, bold, italic, size, stretch, 0});
        id = static_cast<int>(fonts_.size() - 1);
    }
    fonts_[static_cast<size_t>(id)].count += count;
    return id;
}

int FontInstancesMap::fontId(FontFamilyValue family, bool bold, bool italic, int size, int stretch, bool exact,
                             double tolerance) const
{
    for (size_t i = 0; i < fonts_.size(); ++i) {
        const Font& f = fonts_[i];
        if (f.family != family || f.bold != bold || f.italic != italic)
            continue;
        if (exact ? (f.size == size && f.stretch == stretch)
                  : (std::abs(f.size - size) <= tolerance && std::abs(f.stretch - stretch) <= stretch_tolerance))
            return static_cast<int>(i);
    }
    return -1;
}

void FontsInLines::add(size_t line, int id)
{
    if (lines_.size() < line + 1)
        lines_.resize(line + 1);
    lines_[line].insert(id);
}

} // namespace ocr::text
