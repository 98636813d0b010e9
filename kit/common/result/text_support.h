// The few character and font helpers the result model needs: Asian character classes, the
// full-width to Latin mapping, UTF-8 encoding, font-family names and a small font registry.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace ocr {

// Reading direction values: 2 left to right, 0 right to left.
using TextDirectionValue = int32_t;
constexpr TextDirectionValue kLeftToRight = 2;
constexpr TextDirectionValue kRightToLeft = 0;

// Font-family values; 33 is the unknown family.
using FontFamilyValue = int32_t;
constexpr FontFamilyValue kUnknownFontFamily = 33;

namespace text {

bool is_asian_CJK_unified_ideographs(wchar_t c);
bool is_japanese_katakana(wchar_t c);
bool is_japanese_hiragana(wchar_t c);
bool is_puctuation_used_in_asian_languages(wchar_t c);
bool character_is_used_in_english(wchar_t c);
wchar_t get_latin_form_if_asian_form_of_latin_letter(wchar_t c);
std::string encode_utf8(const std::wstring& text);
std::string font_family_name(FontFamilyValue family);

// Font instances (family, bold, italic, point size, stretching factor) numbered in the order
// they were first registered, with their character counts.
class FontInstancesMap {
public:
    int add(FontFamilyValue family, bool bold, bool italic, int size, int stretch, int count);
    int fontId(FontFamilyValue family, bool bold, bool italic, int size, int stretch, bool exact,
               double size_tolerance) const;
    size_t size() const { return fonts_.size(); }
    int count(int id) const { return fonts_.at(static_cast<size_t>(id)).count; }

    double size_tolerance = 2.0;
    double stretch_tolerance = 2.0;

private:
    struct Font {
        FontFamilyValue family;
        bool bold, italic;
        int size, stretch, count;
    };
    std::vector<Font> fonts_;
};

class FontsInLines {
public:
    void add(size_t line, int id);
    const std::vector<std::set<int>>& lines() const { return lines_; }

private:
    std::vector<std::set<int>> lines_;
};

} // namespace text
} // namespace ocr
