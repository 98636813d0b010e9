#include "text/LanguageLetters.h"

#include "text/Classification.h"
#include "text/Languages.h"

#include <algorithm>
#include <array>
#include <utility>

namespace common
{

namespace
{

const char16_t* const DIGITS = u"0123456789";
const char16_t* const CAPITALS = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char16_t* const SMALL = u"abcdefghijklmnopqrstuvwxyz";
const char16_t* const SYMBOLS
    = u"!\"#%&'()*+,-./:;<=>?@[\\]_{}~\u00A7\u00A9\u00AB\u00AD\u00AE\u00B0\u00B1\u00B7\u00BB\u00BC\u00BD\u00BE"
      u"\u2022\u2122\u21D2\u25A0\u25A1\u25BA\u25C4\u25CA\u2666\u2713\u2756\u2794";
const char16_t* const MICRO = u"\u00B5";
const char16_t* const MONETARY = u"$\u20AC";

struct Letters {
    std::vector<int> languages;
    const char16_t* letters;
};

// The letters each language adds to the common part.
const std::vector<Letters>& letter_rows()
{
    static const std::vector<Letters> rows = {
        { { 0, 1, 37, 55, 56, 57 },
            u"¢£¥" }, // NOLANGUAGE (0), ENGLISH (1), JAPANESE (37), KOREAN (55), SCHINESE (56), TCHINESE (57)
        { { 2 }, u"ÄÖÜßäöü„“" }, // GERMAN (2)
        { { 3 }, u"ÀÂÇÈÉÊËÎÏÔÙÛÜàâçèéêëîïôùûüŒœ" }, // FRENCH (3)
        { { 4, 77, 160 }, u"¡¿ÁÉÍÑÓÚÜáéíñóúüªº" }, // SPANISH (4), MEXICAN (77), ASTURIAN (160)
        { { 5 }, u"ÀÈÉÌÒÙàçèéìòùªº" }, // ITALIAN (5)
        { { 6 }, u"£¥" }, // ENGLISH_UK (6)
        { { 7, 29 }, u"ÄÅÖäåö" }, // SWEDISH (7), FINNISH (29)
        { { 8, 9, 50 }, u"ÅÆØåæø" }, // DANISH (8), NORWEGIAN (9), NYNORSK (50)
        { { 10 }, u"ÀÁÄÇÈÉÊËÎÏÓÖÛÜàáäçèéêëïîóöûü" }, // DUTCH (10)
        { { 11, 12, 169 }, u"ÀÁÂÃÇÉÊÍÓÔÕÚÜàáâãçéêíóôõúüªº" }, // PORTUGUESE (11), BRAZILIAN (12), TETUM (169)
        { { 13 }, u"¡¿ÀÁÂÃÇÉÊÍÑÓÔÕÚàáâãçéêíñóôõúªº" }, // GALICIAN (13)
        { { 15 }, u"ÁÆÉÍÐÓÖÚÝÞáæéíðóöúýþ„“" }, // ICELANDIC (15)
        { { 17 }, u"ΆΈΉΊΌΎΏΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩΪΫάέήίαβγδεζηθικλμνξοπρςστυφχψωϊϋόύώ" }, // GREEK (17)
        { { 18 }, u"ÁÉÍÓÚÝáéíóúýČčĎďĚěŇňŘřŠšŤťŮůŽž„“" }, // CZECH_REPUBLIC (18)
        { { 19 }, u"ÁÉÍÓÖÚÜáéíóöúüŐőŰű„“" }, // HUNGARIAN (19)
        { { 20 }, u"ÓóĄąĆćĘęŁłŃńŚśŹźŻż„“" }, // POLISH (20)
        { { 21, 168 }, u"ÂÎâîĂăŞşŢţ„“" }, // ROMANIAN (21), MOLDOVAN (168)
        { { 22 }, u"ÁÄÉÍÓÔÚÝáäéíóôúýČčĎďĽľŇňŔŕŠšŤťŽž„“" }, // SLOVAK (22)
        { { 23, 155, 166 }, u"ĆćČčĐđŠšŽž„“" }, // CROATIAN (23), SERBIAN_LATIN (155), BOSNIAN_LAT (166)
        { { 24, 167 },
            u"ЁЂЈЉЊЋЏАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяёђјљњћџ" }, // SERBIAN (24),
                                                                                                 // BOSNIAN_CYR (167)
        { { 25 }, u"ČčŠšŽž„“" }, // SLOVENIAN (25)
        { { 28 }, u"ÀÂÄÇÈÉÊËÌÍÎÏÔÖÙÛÜàâäçèéêëîïôöùûü" }, // LUXEMB (28)
        { { 30 }, u"ÇÔÖÜçôöüĞğİıŞş" }, // TURKISH (30)
        { { 31 }, u"ÆæŒœ" }, // LATIN (31)
        { { 32 }, u"ЁАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяё№" }, // RUSSIAN (32)
        { { 33 }, u"ЁІЎАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяёіў№" }, // BYELORUSSIAN (33)
        { { 34 }, u"ЁЄІЇАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЮЯабвгдежзийклмнопрстуфхцчшщьюяёєії№" }, // UKRAINIAN (34)
        { { 35 }, u"ЃЅЈЉЊЌЏАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШабвгдежзиклмнопрстуфхцчшѓѕјљњќџ„“" }, // MACEDONIAN (35)
        { { 36 }, u"ЁАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяё„“№" }, // BULGARIAN (36)
        { { 38 }, u"ÄÕÖÜäõöü„“" }, // ESTONIAN (38)
        { { 39 }, u"ĄąČčĖėĘęĮįŠšŪūŲųŽž„“" }, // LITHUANIAN (39)
        { { 40 }, u"ĀāČčĒēĢģĪīĶķĻļŅņŖŗŠšÜüŪūŽž„“" }, // LATVIAN (40)
        { { 41 }, u"ÁÉÊËÏÓáéêëïó" }, // AFRIKAANS (41)
        { { 42 }, u"ÇËçë„“" }, // ALBANIAN (42)
        { { 43 }, u"¡¿ÀÇÈÉÍÏÑÒÓÚÜàçèéêíïñòóúüŀªº" }, // CATALAN (43)
        { { 44 }, u"ÁÉÍÓÚáéíóú" }, // the Gaelic of Ireland (44)
        { { 45 }, u"ÀÁÈÌÒÓÙàáèìòóù" }, // SCOTTISH_GAELIC (45)
        { { 47 }, u"ÀÂÉÊÑÔÙÚÛÜàâéêñôùúûü" }, // BRETON (47)
        { { 48 }, u"ÀÈÌÒÙàèìòù" }, // CORSE (48)
        { { 49 }, u"ÂÊËÔÚÛâêëôúû" }, // FRISIAN (49)
        { { 54 }, u"ÀÁÂÉÊÍÎÒÓÔÚÛàáâéêíîòóôúû" }, // TAGALOG (54)
        { { 59 }, u"Ññ" }, // QUECHA (59)
        { { 60 }, u"¡¿ÁÄÉÍÏÑÓÚÜáäéíïñóúü" }, // AYMARA (60)
        { { 61 }, u"ÁÆÐÍÓØÚÝáæðíóøúý" }, // FAROESE (61)
        { { 62 }, u"ÀÂÈÊÌÎÒÔÛàâèêìîòôû" }, // FRIULIAN (62)
        { { 65 }, u"ÈÉÒèéò" }, // HAITIAN_CREOLE (65)
        { { 66 }, u"ÀÂÈÊÒÖÜàâèêòöü" }, // RHAETO_ROMAN (66)
        { { 67 }, u"ÀÈÉÌÍÒÓÙÚàèéìíòóùú" }, // SARDINIAN (67)
        { { 68 }, u"ÇÊÎÛçêîûŞş" }, // KURDISH (68)
        { { 79 }, u"אבגדהוזחטיךכלםמןנסעףפץצקרשת" }, // HEBREW (79)
        { { 106 }, u"ÄÅÑäåñ" }, // CHAMORRO (106)
        { { 107 }, u"ĈĉĜĝĤĥĴĵŜŝŬŭ" }, // ESPERANTO (107)
        { { 116 }, u"ÀàĊċĠġĦħŻż" }, // MALTESE (116)
        { { 117 }, u"ĀāĒēĪīŌōŪū" }, // MAORI (117)
        { { 118 }, u"ÁÂÉÍÎÔÛáâéíîôû" }, // MAYAN (118)
        { { 119 }, u"Ēē" }, // MINANGKABAU (119)
        { { 124 }, u"ĀĪŌŪāīōū" }, // SAMOA (124)
        { { 125 }, u"ÀÁÈÉÌÍÒÓÙÚàáèéìíòóùú" }, // SHONA (125)
        { { 127, 131 }, u"Šš" }, // SOTHO (127), TSWANA (131)
        { { 128 }, u"Ěě" }, // SUNDANESE (128)
        { { 129 }, u"ÂÊÏÔâêïô" }, // TAHITIAN (129)
        { { 132 }, u"ÁÂÉËÓÔŴÝŶáâéëóôŵýŷ" }, // WELSH (132)
        { { 133 }, u"ÀÂÈÉÊËÑÓÔÛàâèéêëñóôû" }, // WOLOF (133)
        { { 134 }, u"ÄËÏÖÜäëïöü" }, // XHOSA (134)
        { { 135 }, u"¡¿ÁÉÍÑÓÚáéíñóú" }, // ZAPOTECO (135)
        { { 139 }, u"ÀÈÉàèé" }, // JAVANESE (139)
        { { 143 }, u"ÀÁÇÈÉÍÒÓÚàáçèéíòóú" }, // OCCITAN (143)
        { { 144 }, u"Çç" }, // MANX (144)
        { { 157 }, u"ÀÁÈÉÌÍÑÒÓÙÚàáèéìíñòóùú" }, // PAPAMIENTO (157)
        { { 161 }, u"ÄÇÑÔÖÜäçñôöüĞğİıŞşƏə" }, // TATAR (161)
        { { 162 }, u"ÄÇÖÜÝäçöüýŇňŞşŽž" }, // TURKMEN (162)
        { { 163 }, u"ÇÔÖÜçôöüĞğİıŞşƏə" }, // AZERI_LAT (163)
        { { 170 }, u"ÄÖÜßäöü" }, // SWISS_GERMAN (170)
        { { 171 },
            u"ЁІАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяёіҒғҚқҢңҮүҰұҺһӘәӨө" }, // KAZAKH (171)
        { { 172 }, u"ЁІАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяёіҮүӨө" }, // MONGOLIAN_CYR (172)
    };
    return rows;
}

// Languages that add no letters of their own.
constexpr int COMMON_ONLY[] = { 46, 51, 52, 53, 63, 69, 105, 108, 109, 110, 111, 112, 113, 114, 115, 120, 121, 123, 126,
    130, 136, 142, 145, 146, 147, 149, 150, 151, 152, 153, 154, 158, 159, 165 };

// Each identifier's own letters; null for an identifier outside the catalogue.
const std::array<const char16_t*, LANGUAGE_CATALOGUE_SIZE>& own_letters()
{
    static const std::array<const char16_t*, LANGUAGE_CATALOGUE_SIZE> table = [] {
        std::array<const char16_t*, LANGUAGE_CATALOGUE_SIZE> t {};
        for (const Letters& row : letter_rows())
            for (int language : row.languages)
                t[size_t(language)] = row.letters;
        for (int language : COMMON_ONLY)
            t[size_t(language)] = u"";
        return t;
    }();
    return table;
}

bool in_catalogue(int language)
{
    return language >= 0 && language < LANGUAGE_CATALOGUE_SIZE && own_letters()[size_t(language)];
}

enum class LetterAlphabet { None, Latin, Greek, Cyrillic, Hebrew };

LetterAlphabet alphabet_of_letter(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7)
        || (c >= 0x1E00 && c <= 0x1EFF))
        return LetterAlphabet::Latin;
    if (is_greek(c))
        return LetterAlphabet::Greek;
    if (is_cyrillic(c))
        return LetterAlphabet::Cyrillic;
    if (is_hebrew(c))
        return LetterAlphabet::Hebrew;
    return LetterAlphabet::None;
}

// Old print's forms of a letter, which write the letter itself.
constexpr std::array<std::pair<char16_t, char16_t>, 1> LETTER_FORMS = { {
    { u'\u017F', u's' }, // the long s
} };

char16_t letter_of_form(char16_t c)
{
    for (const auto& [form, letter] : LETTER_FORMS)
        if (c == form)
            return letter;
    return c;
}

// The alphabet a language is written in: that of the letters it adds, Latin where it adds none.
LetterAlphabet alphabet_of_language(int language)
{
    for (const char16_t* c = own_letters()[size_t(language)]; *c; ++c)
        if (alphabet_of_letter(*c) != LetterAlphabet::None)
            return alphabet_of_letter(*c);
    return LetterAlphabet::Latin;
}

} // namespace

bool language_set_is_empty(int language)
{
    return language == ARABIC || language == FARSI || language == THAI || language == VIETNAMESE;
}

bool language_set_is_asian(int language)
{
    return language == JAPANESE || language == KOREAN || language == SCHINESE || language == TCHINESE;
}

bool language_set_pieces(int language, std::vector<const char16_t*>& out)
{
    out = { DIGITS, CAPITALS, SMALL, SYMBOLS };
    if (language != GREEK)
        out.push_back(MICRO);
    out.push_back(MONETARY);
    if (language == AUTOMATIC_LANGUAGE) {
        const auto& own = own_letters();
        out.insert(out.end(), { own[HEBREW], own[GREEK], own[RUSSIAN], own[NOLANGUAGE] });
        return true;
    }
    if (!in_catalogue(language))
        return false;
    out.push_back(own_letters()[size_t(language)]);
    return true;
}

namespace
{

// The characters of the languages' sets and the alphabets they are written in; false when a
// language's set is not listed.
bool listed_sets(const std::vector<int>& languages, std::u16string& letters, std::vector<LetterAlphabet>& alphabets)
{
    for (int language : languages) {
        std::vector<const char16_t*> pieces;
        if (language == AUTOMATIC_LANGUAGE || language_set_is_empty(language) || language_set_is_asian(language)
            || !language_set_pieces(language, pieces))
            return false;
        for (const char16_t* piece : pieces)
            letters += piece;
        alphabets.push_back(alphabet_of_language(language));
    }
    return true;
}

} // namespace

std::u16string characters_of_languages(const std::vector<int>& languages)
{
    std::u16string all;
    std::vector<LetterAlphabet> alphabets;
    if (!listed_sets(languages, all, alphabets))
        return {};
    std::u16string once;
    for (char16_t c : all)
        if (once.find(c) == std::u16string::npos)
            once += c;
    return once;
}

int count_letters_foreign_to(const std::u16string& text, const std::vector<int>& languages)
{
    std::u16string letters;
    std::vector<LetterAlphabet> alphabets;
    if (!listed_sets(languages, letters, alphabets))
        return 0;
    return int(std::count_if(text.begin(), text.end(), [&](char16_t c) {
        const LetterAlphabet a = alphabet_of_letter(c);
        return std::find(alphabets.begin(), alphabets.end(), a) != alphabets.end()
            && letters.find(letter_of_form(c)) == std::u16string::npos;
    }));
}

bool holds_letters_of_other_alphabets(const std::u16string& text, const std::vector<int>& languages)
{
    std::u16string letters;
    std::vector<LetterAlphabet> alphabets;
    if (!listed_sets(languages, letters, alphabets) || alphabets.empty())
        return false;
    return std::any_of(text.begin(), text.end(), [&](char16_t c) {
        const LetterAlphabet a = alphabet_of_letter(c);
        return a != LetterAlphabet::None && std::find(alphabets.begin(), alphabets.end(), a) == alphabets.end();
    });
}

} // namespace common
