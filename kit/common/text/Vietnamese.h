// Vietnamese letters with tone marks, split into base vowel and combining mark and composed
// back, in texts and in character sets. Other languages have no composed characters here.
#pragma once

#include "text/CharacterSet.h"
#include "text/Languages.h"

#include <map>
#include <string>

namespace common {

extern const int VietnameseCombinations[120][3];
extern const int circumflexCombinations[8][3];

class VietnameseToneMarksReplacement {
public:
    static const VietnameseToneMarksReplacement& Instance();

    std::wstring string_with_combined_tone_marks(const std::wstring& text, bool drop, const CharacterSet& allowed) const;
    std::wstring string_with_split_tone_marks(const std::wstring& text) const;
    CharacterSet create_set_with_combined_tone_marks(const CharacterSet& set) const;
    CharacterSet create_set_with_split_tone_marks(const CharacterSet& set) const;
    bool set_is_complete_wrt_composed_characters(const CharacterSet& set) const;
    void complete_charset_wrt_composed_characters(CharacterSet& set) const;

    VietnameseToneMarksReplacement();

private:
    int mark_table(wchar_t mark) const;
    std::map<wchar_t, std::pair<wchar_t, wchar_t>> split_;
    std::map<wchar_t, wchar_t> combine_[8];
};

std::wstring add_composed_characters(
    const std::wstring& text, Language language, bool drop, const CharacterSet& allowed);
CharacterSet add_composed_characters(const CharacterSet& set, Language language);
std::wstring remove_composed_characters(const std::wstring& text, Language language);
CharacterSet remove_composed_characters(const CharacterSet& set, Language language);
bool set_is_complete_wrt_composed_characters(const CharacterSet& set, Language language);
void complete_charset_wrt_composed_characters(CharacterSet& set, Language language);

} // namespace common
