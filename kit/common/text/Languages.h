// The languages the engine can be asked to read and the scripts it tells apart, with the
// fixed mappings around them. Values are stored by name (see Enums.h).
#pragma once

#include "text/Enums.h"

#include <string>

namespace common {

enum LanguageE : int {
    NOLANGUAGE = 0,
    ENGLISH = 1,
    GERMAN = 2,
    FRENCH = 3,
    SPANISH = 4,
    ITALIAN = 5,
    ENGLISH_UK = 6,
    SWEDISH = 7,
    DANISH = 8,
    NORWEGIAN = 9,
    DUTCH = 10,
    PORTUGUESE = 11,
    BRAZILIAN = 12,
    GALICIAN = 13,
    ICELANDIC = 15,
    GREEK = 17,
    CZECH_REPUBLIC = 18,
    HUNGARIAN = 19,
    POLISH = 20,
    ROMANIAN = 21,
    SLOVAK = 22,
    CROATIAN = 23,
    SERBIAN = 24,
    SLOVENIAN = 25,
    LUXEMB = 28,
    FINNISH = 29,
    TURKISH = 30,
    LATIN = 31,
    RUSSIAN = 32,
    BYELORUSSIAN = 33,
    UKRAINIAN = 34,
    MACEDONIAN = 35,
    BULGARIAN = 36,
    JAPANESE = 37,
    ESTONIAN = 38,
    LITHUANIAN = 39,
    LATVIAN = 40,
    AFRIKAANS = 41,
    ALBANIAN = 42,
    CATALAN = 43,
    IRISH_GAELIC = 44,
    SCOTTISH_GAELIC = 45,
    BASQUE = 46,
    BRETON = 47,
    CORSE = 48,
    FRISIAN = 49,
    NYNORSK = 50,
    INDONESIAN = 51,
    MALAY = 52,
    SWAHILI = 53,
    TAGALOG = 54,
    KOREAN = 55,
    SCHINESE = 56,
    TCHINESE = 57,
    ARABIC = 58,
    QUECHA = 59,
    AYMARA = 60,
    FAROESE = 61,
    FRIULIAN = 62,
    GREENLANDIC = 63,
    HAITIAN_CREOLE = 65,
    RHAETO_ROMAN = 66,
    SARDINIAN = 67,
    KURDISH = 68,
    CEBUANO = 69,
    MEXICAN = 77,
    FARSI = 78,
    HEBREW = 79,
    BEMBA = 105,
    CHAMORRO = 106,
    ESPERANTO = 107,
    FIJAN = 108,
    GANDA = 109,
    HANI = 110,
    IDO = 111,
    INTERLINGUA = 112,
    KICONGO = 113,
    KINYARWANDA = 114,
    MALAGASY = 115,
    MALTESE = 116,
    MAORI = 117,
    MAYAN = 118,
    MINANGKABAU = 119,
    NAHUATL = 120,
    NYANJA = 121,
    ROMANI = 122,
    RUNDI = 123,
    SAMOA = 124,
    SHONA = 125,
    SOMALI = 126,
    SOTHO = 127,
    SUNDANESE = 128,
    TAHITIAN = 129,
    TONGA = 130,
    TSWANA = 131,
    WELSH = 132,
    WOLOF = 133,
    XHOSA = 134,
    ZAPOTECO = 135,
    ZULU = 136,
    JAVANESE = 139,
    PIDGIN_NIGERIA = 142,
    OCCITAN = 143,
    MANX = 144,
    TOK_PISIN = 145,
    BISLAMA = 146,
    HILIGAYNON = 147,
    KAPAMPANGAN = 149,
    BALINESE = 150,
    BIKOL = 151,
    ILOCANO = 152,
    MADURESE = 153,
    WARAY = 154,
    SERBIAN_LATIN = 155,
    PAPAMIENTO = 157,
    LUBA = 158,
    AFAAN = 159,
    ASTURIAN = 160,
    TATAR = 161,
    TURKMEN = 162,
    AZERI_LAT = 163,
    UZBEK = 165,
    BOSNIAN_LAT = 166,
    BOSNIAN_CYR = 167,
    MOLDOVAN = 168,
    TETUM = 169,
    SWISS_GERMAN = 170,
    KAZAKH = 171,
    MONGOLIAN_CYR = 172,
    THAI = 173,
    VIETNAMESE = 174,
    CHINESE_GENERIC = 175,
};

struct LanguageTag {
    using type = LanguageE;
};

enum AlphabetE : int {
    UNKNOWN_ALPHABET = 0,
    ARABIC_ALPHABET = 1,
    CHINESE_ALPHABET = 2,
    JAPANESE_ALPHABET = 3,
    KOREAN_ALPHABET = 4,
    LATIN_ALPHABET = 5,
    THAI_ALPHABET = 6,
    GREEK_ALPHABET = 7,
    CYRILLIC_ALPHABET = 8,
    HEBREW_ALPHABET = 9,
    GENERAL_ALPHABET = 10,
};

struct AlphabetTag {
    using type = AlphabetE;
};

using Language = enums::Enum<LanguageTag, std::string>;
using Alphabet = enums::Enum<AlphabetTag, std::string>;

extern const enums::pair<LanguageE, char> languagesStringsArray[132];
extern const enums::pair<LanguageE, wchar_t> languagesWideStringsArray[132];
extern const enums::pair<Alphabet, char> alphabetStringsArray[11];

boost::shared_ptr<enums::EnumToString<Language, std::string>> languages();
Alphabet get_alphabet_of_language(Language language);
bool is_far_east(Language language);
const char* get_open_type_script_tag(Language language);
const char* get_open_type_language_tag(Language language);
// Writes number with the digits of Arabic or Farsi text; other languages keep ASCII digits.
void int_to_string(Language language, int number, std::wstring& out);

} // namespace common

namespace enums {
void init(boost::shared_ptr<EnumToString<common::Language, std::string>>& target);
void init(boost::shared_ptr<EnumToString<Enum<common::LanguageTag, std::wstring>, std::wstring>>& target);
void init(boost::shared_ptr<EnumToString<common::Alphabet, std::string>>& target);
} // namespace enums
