// Arabic letters between their regular form and their presentation forms (isolated, initial,
// medial, final), with the lam-alef ligatures and the isolated forms of the short vowels.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>

namespace common {

enum PresentationType : int { ISOLATED = 0, INITIAL = 1, MEDIAL = 2, FINAL = 3 };

// Rows of U+0621..U+06CF: four forms, -1, lam-alef isolated and final, -1.
extern const int arabic_presentation_forms[175][8];

class ArabicPresentationFormConverter {
public:
    ArabicPresentationFormConverter();
    void add_all_conversions();
    // The first n characters are the regular form, the next four its forms (0: none).
    void add_conversions_from_file_line(const wchar_t* line, int n);
    static bool is_arabic_presentation_character_form(wchar_t c);
    std::wstring get_regular_form(wchar_t c) const;         // throws common::KitError when unknown
    PresentationType get_presentation_type(wchar_t c) const; // throws common::KitError when unknown
    size_t size() const { return map_.size(); }

private:
    std::unordered_map<wchar_t, std::pair<std::wstring, PresentationType>> map_;
};

std::wstring normalize_to_regular_arabic_chars(const std::wstring& s, bool reverse);
wchar_t get_presentation_form_of_char(wchar_t previous, wchar_t next, wchar_t c); // -1: emit nothing
wchar_t get_presentation_form_b_of_diacritic(wchar_t c);
std::wstring normalize_to_presentation_chars(const std::wstring& s);
bool is_arabic_diacritic(wchar_t c);
bool is_arabic_numeral(wchar_t c);
bool is_eastern_arabic_numeral(wchar_t c);
bool chars_need_cursive_link(wchar_t first, wchar_t second);

} // namespace common
