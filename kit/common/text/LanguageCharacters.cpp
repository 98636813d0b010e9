#include "text/LanguageCharacters.h"

#include "text/CharacterLists.h"
#include "text/Classification.h"

#include <algorithm>

namespace common {

namespace {

bool latin_base(wchar_t c) { return character_is_used_in_english(c); }

bool cjk_punctuation(wchar_t c)
{
    return c == 0x2014 || c == 0x2015 || c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D || c == 0x2026
        || c == 0x203B || c == 0x3001 || c == 0x3002 || c == 0x3005 || (c >= 0x3007 && c <= 0x3012)
        || (c >= 0x3014 && c <= 0x3017) || c == 0x3036;
}

bool ideograph(wchar_t c) { return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF); }

template <size_t N>
bool listed(const wchar_t (&list)[N], wchar_t c)
{
    return std::find(std::begin(list), std::end(list), c) != std::end(list);
}

} // namespace

bool character_is_used_in_simplified_chinese(wchar_t c, const ResourceFolders& folders)
{
    static constexpr wchar_t REFUSED[] = { 0x5024, 0x518A, 0x543F, 0x5897, 0x5C80, 0x6085, 0x63DB, 0x69D8, 0x6A23,
        0x7725, 0x9AD9 };
    if (latin_base(c) || cjk_punctuation(c))
        return true;
    if (!ideograph(c) || listed(REFUSED, c))
        return false;
    return !SimplifiedVsTraditionalChinese::get_global(folders)->is_only_traditional_chinese(c);
}

bool character_is_used_in_traditional_chinese(wchar_t c, const ResourceFolders& folders)
{
    static constexpr wchar_t REFUSED[] = { 0x5024, 0x518C, 0x543F, 0x5897, 0x5C80, 0x60A6, 0x6669, 0x69D8, 0x9332,
        0x9AD9 };
    if (latin_base(c) || cjk_punctuation(c))
        return true;
    if (!ideograph(c) || listed(REFUSED, c))
        return false;
    return !SimplifiedVsTraditionalChinese::get_global(folders)->is_only_simplified_chinese(c);
}

bool character_is_used_in_japanese(wchar_t c, const ResourceFolders& folders)
{
    if (latin_base(c) || cjk_punctuation(c))
        return true;
    if (c == 0x2103 || (c >= 0x2190 && c <= 0x2193) || c == 0x21D2 || c == 0x21D4 || (c >= 0x2460 && c <= 0x2473)
        || c == 0x25A0 || c == 0x25A1 || c == 0x25B2 || c == 0x25B3 || c == 0x25BC || c == 0x25BD || c == 0x25C6
        || c == 0x25C7 || c == 0x25CE || c == 0x25CF || (c >= 0x3041 && c <= 0x3093) || c == 0x309C || c == 0x309E
        || (c >= 0x30A1 && c <= 0x30F6) || (c >= 0x30FB && c <= 0x30FD) || (c >= 0x31F0 && c <= 0x31FF)
        || (c >= 0x32D0 && c <= 0x32FE) || (c >= 0xFF65 && c <= 0xFF9F))
        return true;
    return is_japanese_kanji(c, folders);
}

bool character_is_used_in_korean(wchar_t c)
{
    static constexpr wchar_t REFUSED[] = { 0x518C, 0x543F, 0x5897, 0x5C80, 0x5DFF, 0x60A6, 0x9AD9 };
    if (latin_base(c) || cjk_punctuation(c) || (c >= 0xAC00 && c <= 0xD7A3))
        return true;
    return c >= 0x4E00 && c <= 0x9FFF && !listed(REFUSED, c);
}

bool character_is_used_in_language(wchar_t c, Language language, const ResourceFolders& folders)
{
    switch (language.value) {
    case ENGLISH:
        return latin_base(c);
    case JAPANESE:
        return character_is_used_in_japanese(c, folders);
    case KOREAN:
        return character_is_used_in_korean(c);
    case SCHINESE:
        return character_is_used_in_simplified_chinese(c, folders);
    case TCHINESE:
        return character_is_used_in_traditional_chinese(c, folders);
    default:
        return false;
    }
}

} // namespace common
