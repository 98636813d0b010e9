// Per-character questions of the engine: scripts, digits, punctuation, look-alikes, vertical
// forms, kana sizes. Pure functions of the code point (negative values count as below U+0000).
#pragma once

#include "text/Languages.h"
#include "base/Utf8.h"

#include <boost/filesystem/path.hpp>
#include <iosfwd>
#include <string>
#include <vector>

namespace common {

bool is_asian_CJK_unified_ideographs(wchar_t c);
bool is_in_kanji_unicode_range(wchar_t c);
bool is_japanese_hiragana(wchar_t c);
bool is_japanese_katakana(wchar_t c);
bool is_japanese_frequently_used_symbol(wchar_t c);
bool is_thai(wchar_t c);
bool is_thai_letter(wchar_t c);
bool is_thai_symbol(wchar_t c);
bool is_greek(wchar_t c);
bool is_cyrillic(wchar_t c);
bool is_hebrew(wchar_t c);
bool is_control_char_in_latin_table(wchar_t c);
bool is_in_arabic_or_latin_dictionary(wchar_t c);
bool is_regular_latin_letter(wchar_t c);
bool is_asian_form_of_latin_letter(wchar_t c);
bool is_narrow_character(wchar_t c);
bool character_is_used_in_english(wchar_t c);
bool is_character_can_follow_asian_character(wchar_t c);
bool is_character_can_precede_asian_character(wchar_t c);
bool can_be_rotated_in_vertical_layout(wchar_t c);
bool is_digit(wchar_t c);
bool is_digit_circled_character(wchar_t c);
bool is_CJK_numeric(wchar_t c);
bool is_horizontal_bar(wchar_t c);
bool is_punctuation(wchar_t c);
bool is_arabic_punctuation(wchar_t c);
bool is_general_punctuation(wchar_t c);
bool is_puctuation_used_in_asian_languages(wchar_t c);
bool is_currency_symbol(wchar_t c);
bool is_bullet_like_symbol(wchar_t c);
bool is_rotated_presentation_character(wchar_t c);
bool is_horizontal_form_of_rotated_presentation_character(wchar_t c);
bool is_small_letter_japanese(wchar_t c);
bool is_big_letter_japanese(wchar_t c);
bool same_shape_exists_in_other_alphabet(wchar_t c);
bool is_pure_japanese(wchar_t c);
bool is_numeric(wchar_t c);
bool letter_with_same_shape_exists(wchar_t c);
bool is_vertical_layout_character(const ExtendedUnicode& c);
int is_comma(wchar_t c);
wchar_t get_latin_comma();
wchar_t get_asian_comma();
int get_character_category(wchar_t c);   // 0 Asian, 1 Latin, 2 circled digit, 3 Japanese symbol, 4 other
int is_multiple_encoding(wchar_t c);     // 0 narrow, 1 wide, 2 vertical, 3 single form
int which_latin_letter_form(wchar_t c);  // 0 regular, 1 Asian form, 2 other
Alphabet alphabet_of_character(wchar_t c);

wchar_t get_latin_form(wchar_t c);
wchar_t get_asian_form(wchar_t c);
wchar_t get_latin_form_if_asian_form_of_latin_letter(wchar_t c);
wchar_t get_latin_form_of_cyrillic_character(wchar_t c);
wchar_t get_latin_form_of_greek_character(wchar_t c);
wchar_t get_letter_without_diacritic_latin(wchar_t c);
std::wstring normalize_cyrillic_to_latin_and_greek(const std::wstring& text);
std::wstring normalize_greek_to_latin(const std::wstring& text);
wchar_t get_equivalent_rotated_presentation_character(wchar_t c);
wchar_t get_equivalent_horizontal_character_from_rotated_presentation_character(wchar_t c);
ExtendedUnicode get_vertical_layout_form(wchar_t c);
wchar_t get_small_letter_japanese_from_big_and_inversely(wchar_t c);

bool is_latin(const std::wstring& text);
bool is_number(const std::wstring& text);
bool is_latin_letters(const std::wstring& text);
bool is_arabic(const std::wstring& text);

// These consult the process-wide character lists (built on first use from resource files).
bool is_japanese_kanji(wchar_t c, const std::vector<boost::filesystem::path>& folders);
bool is_pure_simplified_chinese(wchar_t c);
bool is_pure_traditional_chinese(wchar_t c);
bool is_not_simplified_traditional_japanese_korean(wchar_t c);

bool check_special_char_consistency(const std::wstring& text, std::ostream* log);

} // namespace common
