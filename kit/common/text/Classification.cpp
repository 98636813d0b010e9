#include "text/Classification.h"

#include "text/CharacterLists.h"

#include <algorithm>
#include <ostream>

namespace common {

namespace {

#include "text/tables/Classification.inc"

template <size_t N>
wchar_t lookup(const std::pair<wchar_t, wchar_t> (&table)[N], wchar_t c)
{
    auto it = std::lower_bound(std::begin(table), std::end(table), c,
        [](const std::pair<wchar_t, wchar_t>& e, wchar_t k) { return e.first < k; });
    return it != std::end(table) && it->first == c ? it->second : c;
}

} // namespace

bool is_asian_CJK_unified_ideographs(wchar_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF);
}

bool is_in_kanji_unicode_range(wchar_t c)
{
    return (c >= 0x4E00 && c <= 0x9FAF);
}

bool is_japanese_hiragana(wchar_t c)
{
    return (c >= 0x3041 && c <= 0x3093) || c == 0x309C || c == 0x309E || (c >= 0x30FC && c <= 0x30FD);
}

bool is_japanese_katakana(wchar_t c)
{
    return (c >= 0x30A1 && c <= 0x30F6) || (c >= 0x30FB && c <= 0x30FD) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x32D0 && c <= 0x32FE) || (c >= 0xFF65 && c <= 0xFF9F);
}

bool is_japanese_frequently_used_symbol(wchar_t c)
{
    return c == 0x2103 || (c >= 0x2190 && c <= 0x2193) || c == 0x21D2 || c == 0x21D4 || (c >= 0x25A0 && c <= 0x25A1) || (c >= 0x25B2 && c <= 0x25B3) || (c >= 0x25BC && c <= 0x25BD) || (c >= 0x25C6 && c <= 0x25C7) || (c >= 0x25CE && c <= 0x25CF);
}

bool is_thai(wchar_t c)
{
    return (c >= 0x0E01 && c <= 0x0E3A) || (c >= 0x0E3F && c <= 0x0E4C) || (c >= 0x0E4E && c <= 0x0E5B);
}

bool is_thai_letter(wchar_t c)
{
    return (c >= 0x0E01 && c <= 0x0E3A) || (c >= 0x0E40 && c <= 0x0E44) || (c >= 0x0E47 && c <= 0x0E4C) || c == 0x0E4E || (c >= 0x0E50 && c <= 0x0E59);
}

bool is_thai_symbol(wchar_t c)
{
    return c == 0x0E3F || (c >= 0x0E45 && c <= 0x0E46) || c == 0x0E4F || (c >= 0x0E5A && c <= 0x0E5B);
}

bool is_greek(wchar_t c)
{
    return c == 0x0386 || (c >= 0x0388 && c <= 0x038A) || c == 0x038C || (c >= 0x038E && c <= 0x03CE) || c == 0x03D0 || c == 0x03D5 || (c >= 0x03F8 && c <= 0x03FA);
}

bool is_cyrillic(wchar_t c)
{
    return (c >= 0x0401 && c <= 0x044F) || (c >= 0x0451 && c <= 0x045C) || (c >= 0x045E && c <= 0x045F) || (c >= 0x0490 && c <= 0x0493) || (c >= 0x0496 && c <= 0x0497) || (c >= 0x049A && c <= 0x049D) || (c >= 0x04A2 && c <= 0x04B3) || (c >= 0x04B8 && c <= 0x04BB) || (c >= 0x04D8 && c <= 0x04D9) || (c >= 0x04E8 && c <= 0x04E9);
}

bool is_hebrew(wchar_t c)
{
    return (c >= 0x05D0 && c <= 0x05EA) || (c >= 0x05F0 && c <= 0x05F2);
}

bool is_control_char_in_latin_table(wchar_t c)
{
    return c <= 0x001F || (c >= 0x0080 && c <= 0x009F);
}

bool is_in_arabic_or_latin_dictionary(wchar_t c)
{
    return c == 0x0027 || c == 0x002D || (c >= 0x0041 && c <= 0x005A) || (c >= 0x0061 && c <= 0x007A) || (c >= 0x00C0 && c <= 0x00DC) || (c >= 0x00DF && c <= 0x00FC) || (c >= 0x0152 && c <= 0x0153) || (c >= 0x0621 && c <= 0x064B) || c == 0xFE70 || (c >= 0xFE80 && c <= 0xFEFC);
}

bool is_regular_latin_letter(wchar_t c)
{
    return (c >= 0x0030 && c <= 0x0039) || (c >= 0x0041 && c <= 0x005A) || (c >= 0x0061 && c <= 0x007A) || (c >= 0x00C0 && c <= 0x00DC) || (c >= 0x00DF && c <= 0x00FC) || (c >= 0x0152 && c <= 0x0153) || c == 0x1E9E;
}

bool is_asian_form_of_latin_letter(wchar_t c)
{
    return (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
}

bool is_narrow_character(wchar_t c)
{
    return (c >= 0x0027 && c <= 0x0029) || c == 0x002C || c == 0x002E || (c >= 0x003A && c <= 0x003B) || c == 0x0049 || c == 0x005B || c == 0x005D || c == 0x0066 || (c >= 0x0069 && c <= 0x006A) || c == 0x006C || (c >= 0x007B && c <= 0x007D) || (c >= 0x00CC && c <= 0x00CF) || (c >= 0x00EC && c <= 0x00EF);
}

bool character_is_used_in_english(wchar_t c)
{
    return (c >= 0x0020 && c <= 0x007E) || (c >= 0x00A2 && c <= 0x00A3) || c == 0x00A5 || c == 0x00A7 || c == 0x00A9 || c == 0x00AB || c == 0x00AE || c == 0x00B0 || c == 0x00B5 || c == 0x00B7 || c == 0x00BB || c == 0x2022 || c == 0x20AC || c == 0x2122;
}

bool is_character_can_follow_asian_character(wchar_t c)
{
    return c == 0x0022 || (c >= 0x0027 && c <= 0x0028) || (c >= 0x0030 && c <= 0x0039) || c == 0x003C || (c >= 0x0041 && c <= 0x005B) || (c >= 0x0061 && c <= 0x007B) || (c >= 0x00C0 && c <= 0x00DC) || (c >= 0x00DF && c <= 0x00FC) || (c >= 0x0152 && c <= 0x0153) || c >= 0x0250;
}

bool is_character_can_precede_asian_character(wchar_t c)
{
    return c == 0x0022 || c == 0x0027 || c == 0x0029 || (c >= 0x0030 && c <= 0x0039) || c == 0x003E || (c >= 0x0041 && c <= 0x005A) || c == 0x005D || (c >= 0x0061 && c <= 0x007A) || c == 0x007D || (c >= 0x00C0 && c <= 0x00DC) || (c >= 0x00DF && c <= 0x00FC) || (c >= 0x0152 && c <= 0x0153) || c >= 0x0250;
}

bool can_be_rotated_in_vertical_layout(wchar_t c)
{
    return c <= 0x024F;
}

bool is_digit(wchar_t c)
{
    return (c >= 0x0030 && c <= 0x0039);
}

bool is_digit_circled_character(wchar_t c)
{
    return (c >= 0x2460 && c <= 0x2473);
}

bool is_CJK_numeric(wchar_t c)
{
    return c == 0x3007 || c == 0x4E00 || c == 0x4E8C || c == 0x4E09 || c == 0x56DB || c == 0x4E94 || c == 0x516D || c == 0x4E03 || c == 0x516B || c == 0x4E5D;
}

bool is_horizontal_bar(wchar_t c)
{
    return c == 0x002D || c == 0x005F || c == 0x2015 || c == 0x30FC || c == 0x4E00;
}

bool is_punctuation(wchar_t c)
{
    return (c >= 0x0021 && c <= 0x002F) || (c >= 0x003A && c <= 0x0040) || (c >= 0x005B && c <= 0x0060) || (c >= 0x007B && c <= 0x007E) || c == 0x060C || c == 0x061B || c == 0x061F || (c >= 0x2010 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || c == 0x30FB || (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF5E);
}

bool is_arabic_punctuation(wchar_t c)
{
    return c == 0x060C || c == 0x061B || c == 0x061F;
}

bool is_general_punctuation(wchar_t c)
{
    return (c >= 0x2010 && c <= 0x206F);
}

bool is_puctuation_used_in_asian_languages(wchar_t c)
{
    return (c >= 0x0021 && c <= 0x002F) || (c >= 0x003A && c <= 0x0040) || (c >= 0x005B && c <= 0x0060) || (c >= 0x007B && c <= 0x007E) || (c >= 0x2014 && c <= 0x2015) || (c >= 0x2018 && c <= 0x2019) || (c >= 0x201C && c <= 0x201D) || c == 0x2026 || c == 0x203B || (c >= 0x3001 && c <= 0x3002) || c == 0x3005 || (c >= 0x3007 && c <= 0x3012) || (c >= 0x3014 && c <= 0x3017) || c == 0x3036;
}

bool is_currency_symbol(wchar_t c)
{
    return (c >= 0x20A0 && c <= 0x20BA);
}

bool is_bullet_like_symbol(wchar_t c)
{
    return c == 0x002A || c == 0x007E || c == 0x2022 || c == 0x21D2 || (c >= 0x25A0 && c <= 0x25A1) || c == 0x25BA || c == 0x25C4 || c == 0x2666 || c == 0x2713 || c == 0x2756 || c == 0x2794;
}

bool is_rotated_presentation_character(wchar_t c)
{
    return (c >= 0xFE17 && c <= 0xFE1F) || (c >= 0xFE2A && c <= 0xFE48);
}

bool is_horizontal_form_of_rotated_presentation_character(wchar_t c)
{
    return (c >= 0x0028 && c <= 0x0029) || c == 0x005B || c == 0x005D || c == 0x005F || c == 0x007B || c == 0x007D || (c >= 0x2013 && c <= 0x2014) || (c >= 0x2025 && c <= 0x2026) || (c >= 0x3008 && c <= 0x3011) || (c >= 0x3014 && c <= 0x3017) || c == 0x30FC || (c >= 0xFE59 && c <= 0xFE5A) || (c >= 0xFF08 && c <= 0xFF09) || c == 0xFF3B || c == 0xFF3D || c == 0xFF5B || c == 0xFF5D;
}

bool is_small_letter_japanese(wchar_t c)
{
    return c == 0x3041 || c == 0x3043 || c == 0x3045 || c == 0x3047 || c == 0x3049 || c == 0x3063 || c == 0x3083 || c == 0x3085 || c == 0x3087 || c == 0x308E || c == 0x30A1 || c == 0x30A3 || c == 0x30A5 || c == 0x30A7 || c == 0x30A9 || c == 0x30C3 || c == 0x30E3 || c == 0x30E5 || c == 0x30E7 || c == 0x30EE;
}

bool is_big_letter_japanese(wchar_t c)
{
    return c == 0x3042 || c == 0x3044 || c == 0x3046 || c == 0x3048 || c == 0x304A || c == 0x3064 || c == 0x3084 || c == 0x3086 || c == 0x3088 || c == 0x308F || c == 0x30A2 || c == 0x30A4 || c == 0x30A6 || c == 0x30A8 || c == 0x30AA || c == 0x30C4 || c == 0x30E4 || c == 0x30E6 || c == 0x30E8 || c == 0x30EF;
}

bool same_shape_exists_in_other_alphabet(wchar_t c)
{
    return c == 0x25A1 || (c >= 0x30AA && c <= 0x30AB) || c == 0x30B1 || c == 0x30ED || (c >= 0x30F5 && c <= 0x30F6) || c == 0x529B || c == 0x53E3 || c == 0x624D;
}
bool is_pure_japanese(wchar_t c) { return is_japanese_hiragana(c) || is_japanese_katakana(c); }
bool is_numeric(wchar_t c) { return is_digit(c) || is_digit_circled_character(c) || is_CJK_numeric(c); }
bool letter_with_same_shape_exists(wchar_t c)
{
    return is_small_letter_japanese(c) || is_big_letter_japanese(c) || same_shape_exists_in_other_alphabet(c);
}
bool is_vertical_layout_character(const ExtendedUnicode& c) { return c.rotated || (c.code >= 0xFE10 && c.code <= 0xFE12); }

int is_comma(wchar_t c) { return c == 0x002C ? 0 : c == 0xFF0C ? 1 : 2; }
wchar_t get_latin_comma() { return 0x002C; }
wchar_t get_asian_comma() { return 0xFF0C; }

int get_character_category(wchar_t c)
{
    if (c <= 0x024F)
        return 1;
    if ((c >= 0x2012 && c <= 0x2015) || (c >= 0x2018 && c <= 0x201F) || c == 0x2022 || (c >= 0x2032 && c <= 0x2036)
        || (c >= 0x2039 && c <= 0x203A))
        return 1;
    if (is_digit_circled_character(c))
        return 2;
    if (is_japanese_frequently_used_symbol(c))
        return 3;
    if ((c >= 0x3041 && c <= 0x3093) || c == 0x309C || c == 0x309E || (c >= 0x30A1 && c <= 0x30F6)
        || (c >= 0x30FB && c <= 0x30FD) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x32D0 && c <= 0x32FE)
        || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xFF65 && c <= 0xFF9F))
        return 0;
    return 4;
}

int is_multiple_encoding(wchar_t c)
{
    if (c >= 0x0021 && c <= 0x007E)
        return 0;
    if (c == 0x3003 || (c >= 0x3014 && c <= 0x3015) || (c >= 0x301C && c <= 0x301E) || (c >= 0xFF01 && c <= 0xFF5E))
        return 1;
    if (c == 0xE0FC || (c >= 0xFE10 && c <= 0xFE44))
        return 2;
    return 3;
}

int which_latin_letter_form(wchar_t c)
{
    if (is_regular_latin_letter(c))
        return 0;
    if (is_asian_form_of_latin_letter(c))
        return 1;
    return 2;
}

Alphabet alphabet_of_character(wchar_t c)
{
    if (c == 0x0020 || is_asian_form_of_latin_letter(c))
        return UNKNOWN_ALPHABET;
    if (is_punctuation(c))
        return GENERAL_ALPHABET;
    if (c <= 0x001F || (c >= 0x0030 && c <= 0x0039) || (c >= 0x0041 && c <= 0x005A) || (c >= 0x0061 && c <= 0x007A)
        || (c >= 0x007F && c <= 0x024F))
        return LATIN_ALPHABET;
    if ((c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF)
        || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
        return ARABIC_ALPHABET;
    if (is_thai(c))
        return THAI_ALPHABET;
    if (is_greek(c))
        return GREEK_ALPHABET;
    if (is_cyrillic(c))
        return CYRILLIC_ALPHABET;
    if (is_hebrew(c))
        return HEBREW_ALPHABET;
    if (c >= 0xAC00 && c <= 0xD7A3)
        return KOREAN_ALPHABET;
    if ((c >= 0x3041 && c <= 0x3093) || c == 0x309C || c == 0x309E || (c >= 0x30A1 && c <= 0x30F6)
        || (c >= 0x30FC && c <= 0x30FD) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x32D0 && c <= 0x32FE)
        || (c >= 0xFF65 && c <= 0xFF9F))
        return JAPANESE_ALPHABET;
    if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF))
        return CHINESE_ALPHABET;
    return UNKNOWN_ALPHABET;
}

wchar_t get_latin_form(wchar_t c)
{
    if (c == 0x2018 || c == 0x2019)
        return 0x0027;
    if (c == 0x201C || c == 0x201D)
        return 0x0022;
    if (c == 0x3000)
        return 0x0020;
    if (c >= 0xFF01 && c <= 0xFF5E)
        return c - 0xFEE0;
    return c;
}

wchar_t get_asian_form(wchar_t c) { return c >= 0x0021 && c <= 0x007E ? c + 0xFEE0 : c; }

wchar_t get_latin_form_if_asian_form_of_latin_letter(wchar_t c)
{
    return is_asian_form_of_latin_letter(c) ? c - 0xFEE0 : c;
}

wchar_t get_latin_form_of_cyrillic_character(wchar_t c) { return lookup(CYRILLIC_TO_LATIN, c); }
wchar_t get_latin_form_of_greek_character(wchar_t c) { return lookup(GREEK_TO_LATIN, c); }
wchar_t get_letter_without_diacritic_latin(wchar_t c) { return lookup(WITHOUT_DIACRITIC, c); }
wchar_t get_equivalent_rotated_presentation_character(wchar_t c) { return lookup(ROTATED_PRESENTATION, c); }
wchar_t get_equivalent_horizontal_character_from_rotated_presentation_character(wchar_t c)
{
    return lookup(HORIZONTAL_FORM, c);
}

std::wstring normalize_cyrillic_to_latin_and_greek(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        wchar_t m = get_latin_form_of_cyrillic_character(c);
        if (m == c)
            m = c == 0x0413 ? 0x0393 : c == 0x041F ? 0x03A0 : c == 0x0424 ? 0x03A6 : c;
        out.push_back(m);
    }
    return out;
}

std::wstring normalize_greek_to_latin(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text)
        out.push_back(get_latin_form_of_greek_character(c));
    return out;
}

ExtendedUnicode get_vertical_layout_form(wchar_t c)
{
    switch (c) {
    case 0xFE59:
    case 0xFF08:
        return { L'(', true };
    case 0xFE5A:
    case 0xFF09:
        return { L')', true };
    case 0xFF3B:
        return { L'[', true };
    case 0xFF3D:
        return { L']', true };
    case 0xFF5B:
        return { L'{', true };
    case 0xFF5D:
        return { L'}', true };
    }
    if (c == 0x0028 || c == 0x0029 || c == 0x005B || c == 0x005D || c == 0x005F || c == 0x007B || c == 0x007D
        || (c >= 0x2013 && c <= 0x2014) || (c >= 0x2025 && c <= 0x2026) || (c >= 0x3008 && c <= 0x3011)
        || (c >= 0x3014 && c <= 0x3017) || c == 0x30FC || is_regular_latin_letter(c))
        return { c, true };
    return { c, false };
}

wchar_t get_small_letter_japanese_from_big_and_inversely(wchar_t c)
{
    if (is_small_letter_japanese(c))
        return c + 1;
    if (is_big_letter_japanese(c))
        return c - 1;
    switch (c) {
    case 0x30AB:
    case 0x529B:
        return 0x30F5;
    case 0x30B1:
        return 0x30F6;
    case 0x30ED:
        return 0x53E3;
    case 0x30F5:
        return 0x30AB;
    case 0x30F6:
        return 0x30B1;
    case 0x53E3:
        return 0x30ED;
    case 0x624D:
        return 0x30AA;
    }
    return c;
}

namespace {

template <class Pred>
bool all_of(const std::wstring& text, Pred p)
{
    return std::all_of(text.begin(), text.end(), p);
}

} // namespace

bool is_latin(const std::wstring& text)
{
    return all_of(text, [](wchar_t c) { return c >= 0 && c <= 0x024F; });
}

bool is_number(const std::wstring& text) { return all_of(text, is_digit); }

bool is_latin_letters(const std::wstring& text)
{
    return all_of(text, [](wchar_t c) {
        return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0xC0 && c <= 0xDC)
            || (c >= 0xDF && c <= 0xFC) || c == 0x152 || c == 0x153 || c == 0x1E9E;
    });
}

bool is_arabic(const std::wstring& text)
{
    return all_of(text, [](wchar_t c) {
        return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF)
            || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
    });
}

bool is_japanese_kanji(wchar_t c, const std::vector<boost::filesystem::path>& folders)
{
    return JapaneseCharacterList::get_global(folders)->is_japanese_kanji(c);
}

bool is_pure_simplified_chinese(wchar_t c)
{
    return SimplifiedVsTraditionalChinese::get_global(common_resource_folders())->is_only_simplified_chinese(c);
}

bool is_pure_traditional_chinese(wchar_t c)
{
    return SimplifiedVsTraditionalChinese::get_global(common_resource_folders())->is_only_traditional_chinese(c);
}

bool is_not_simplified_traditional_japanese_korean(wchar_t c)
{
    if (is_pure_japanese(c) || (c >= 0xAC00 && c <= 0xD7A3))
        return false;
    if (is_pure_traditional_chinese(c))
        return false;
    if (is_pure_simplified_chinese(c))
        return false;
    return true;
}

bool check_special_char_consistency(const std::wstring& t, std::ostream* log)
{
    if (t.size() < 2)
        return true;
    for (size_t i = 0; i < t.size(); ++i) {
        const int form = is_multiple_encoding(t[i]);
        if (form == 3 || form == 2)
            continue;
        auto fits = [form](wchar_t neighbour) {
            const int cat = get_character_category(neighbour);
            return cat == 4 || (form == 0 && cat == 1) || (form == 1 && cat == 0);
        };
        if (i > 0 && fits(t[i - 1]))
            continue;
        if (i + 1 < t.size() && fits(t[i + 1]))
            continue;
        if (log) {
            std::wstring context;
            if (i > 0)
                context += t[i - 1];
            context += t[i];
            if (i + 1 < t.size())
                context += t[i + 1];
            *log << "found an error while checking for special charconsistency : " << encode_utf8(context)
                 << std::endl;
        }
        return false;
    }
    return true;
}

} // namespace common
