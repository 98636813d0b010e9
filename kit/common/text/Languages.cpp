#include "text/Languages.h"

#include <sstream>

namespace common {

const enums::pair<LanguageE, char> languagesStringsArray[132] = {
    {NOLANGUAGE, "NOLANGUAGE"},
    {ENGLISH, "ENGLISH"},
    {GERMAN, "GERMAN"},
    {FRENCH, "FRENCH"},
    {SPANISH, "SPANISH"},
    {ITALIAN, "ITALIAN"},
    {ENGLISH_UK, "ENGLISH_UK"},
    {SWEDISH, "SWEDISH"},
    {DANISH, "DANISH"},
    {NORWEGIAN, "NORWEGIAN"},
    {DUTCH, "DUTCH"},
    {PORTUGUESE, "PORTUGUESE"},
    {BRAZILIAN, "BRAZILIAN"},
    {GALICIAN, "GALICIAN"},
    {ICELANDIC, "ICELANDIC"},
    {GREEK, "GREEK"},
    {CZECH_REPUBLIC, "CZECH_REPUBLIC"},
    {HUNGARIAN, "HUNGARIAN"},
    {POLISH, "POLISH"},
    {ROMANIAN, "ROMANIAN"},
    {SLOVAK, "SLOVAK"},
    {CROATIAN, "CROATIAN"},
    {SERBIAN, "SERBIAN"},
    {SLOVENIAN, "SLOVENIAN"},
    {LUXEMB, "LUXEMB"},
    {FINNISH, "FINNISH"},
    {TURKISH, "TURKISH"},
    {LATIN, "LATIN"},
    {RUSSIAN, "RUSSIAN"},
    {BYELORUSSIAN, "BYELORUSSIAN"},
    {UKRAINIAN, "UKRAINIAN"},
    {MACEDONIAN, "MACEDONIAN"},
    {BULGARIAN, "BULGARIAN"},
    {JAPANESE, "JAPANESE"},
    {ESTONIAN, "ESTONIAN"},
    {LITHUANIAN, "LITHUANIAN"},
    {LATVIAN, "LATVIAN"},
    {AFRIKAANS, "AFRIKAANS"},
    {ALBANIAN, "ALBANIAN"},
    {CATALAN, "CATALAN"},
    {IRISH_GAELIC, "IRISH_GAELIC"},
    {SCOTTISH_GAELIC, "SCOTTISH_GAELIC"},
    {BASQUE, "BASQUE"},
    {BRETON, "BRETON"},
    {CORSE, "CORSE"},
    {FRISIAN, "FRISIAN"},
    {NYNORSK, "NYNORSK"},
    {INDONESIAN, "INDONESIAN"},
    {MALAY, "MALAY"},
    {SWAHILI, "SWAHILI"},
    {TAGALOG, "TAGALOG"},
    {KOREAN, "KOREAN"},
    {SCHINESE, "SCHINESE"},
    {TCHINESE, "TCHINESE"},
    {ARABIC, "ARABIC"},
    {QUECHA, "QUECHA"},
    {AYMARA, "AYMARA"},
    {FAROESE, "FAROESE"},
    {FRIULIAN, "FRIULIAN"},
    {GREENLANDIC, "GREENLANDIC"},
    {HAITIAN_CREOLE, "HAITIAN_CREOLE"},
    {RHAETO_ROMAN, "RHAETO_ROMAN"},
    {SARDINIAN, "SARDINIAN"},
    {KURDISH, "KURDISH"},
    {CEBUANO, "CEBUANO"},
    {MEXICAN, "MEXICAN"},
    {FARSI, "FARSI"},
    {HEBREW, "HEBREW"},
    {BEMBA, "BEMBA"},
    {CHAMORRO, "CHAMORRO"},
    {ESPERANTO, "ESPERANTO"},
    {FIJAN, "FIJAN"},
    {GANDA, "GANDA"},
    {HANI, "HANI"},
    {IDO, "IDO"},
    {INTERLINGUA, "INTERLINGUA"},
    {KICONGO, "KICONGO"},
    {KINYARWANDA, "KINYARWANDA"},
    {MALAGASY, "MALAGASY"},
    {MALTESE, "MALTESE"},
    {MAORI, "MAORI"},
    {MAYAN, "MAYAN"},
    {MINANGKABAU, "MINANGKABAU"},
    {NAHUATL, "NAHUATL"},
    {NYANJA, "NYANJA"},
    {ROMANI, "ROMANI"},
    {RUNDI, "RUNDI"},
    {SAMOA, "SAMOA"},
    {SHONA, "SHONA"},
    {SOMALI, "SOMALI"},
    {SOTHO, "SOTHO"},
    {SUNDANESE, "SUNDANESE"},
    {TAHITIAN, "TAHITIAN"},
    {TONGA, "TONGA"},
    {TSWANA, "TSWANA"},
    {WELSH, "WELSH"},
    {WOLOF, "WOLOF"},
    {XHOSA, "XHOSA"},
    {ZAPOTECO, "ZAPOTECO"},
    {ZULU, "ZULU"},
    {JAVANESE, "JAVANESE"},
    {PIDGIN_NIGERIA, "PIDGIN_NIGERIA"},
    {OCCITAN, "OCCITAN"},
    {MANX, "MANX"},
    {TOK_PISIN, "TOK_PISIN"},
    {BISLAMA, "BISLAMA"},
    {HILIGAYNON, "HILIGAYNON"},
    {KAPAMPANGAN, "KAPAMPANGAN"},
    {BALINESE, "BALINESE"},
    {BIKOL, "BIKOL"},
    {ILOCANO, "ILOCANO"},
    {MADURESE, "MADURESE"},
    {WARAY, "WARAY"},
    {SERBIAN_LATIN, "SERBIAN_LATIN"},
    {PAPAMIENTO, "PAPAMIENTO"},
    {LUBA, "LUBA"},
    {AFAAN, "AFAAN"},
    {ASTURIAN, "ASTURIAN"},
    {TATAR, "TATAR"},
    {TURKMEN, "TURKMEN"},
    {AZERI_LAT, "AZERI_LAT"},
    {UZBEK, "UZBEK"},
    {BOSNIAN_LAT, "BOSNIAN_LAT"},
    {BOSNIAN_CYR, "BOSNIAN_CYR"},
    {MOLDOVAN, "MOLDOVAN"},
    {TETUM, "TETUM"},
    {SWISS_GERMAN, "SWISS_GERMAN"},
    {KAZAKH, "KAZAKH"},
    {MONGOLIAN_CYR, "MONGOLIAN_CYR"},
    {THAI, "THAI"},
    {VIETNAMESE, "VIETNAMESE"},
    {CHINESE_GENERIC, "CHINESE_GENERIC"},
};

const enums::pair<LanguageE, wchar_t> languagesWideStringsArray[132] = {
    {NOLANGUAGE, L"NOLANGUAGE"},
    {ENGLISH, L"ENGLISH"},
    {GERMAN, L"GERMAN"},
    {FRENCH, L"FRENCH"},
    {SPANISH, L"SPANISH"},
    {ITALIAN, L"ITALIAN"},
    {ENGLISH_UK, L"ENGLISH_UK"},
    {SWEDISH, L"SWEDISH"},
    {DANISH, L"DANISH"},
    {NORWEGIAN, L"NORWEGIAN"},
    {DUTCH, L"DUTCH"},
    {PORTUGUESE, L"PORTUGUESE"},
    {BRAZILIAN, L"BRAZILIAN"},
    {GALICIAN, L"GALICIAN"},
    {ICELANDIC, L"ICELANDIC"},
    {GREEK, L"GREEK"},
    {CZECH_REPUBLIC, L"CZECH_REPUBLIC"},
    {HUNGARIAN, L"HUNGARIAN"},
    {POLISH, L"POLISH"},
    {ROMANIAN, L"ROMANIAN"},
    {SLOVAK, L"SLOVAK"},
    {CROATIAN, L"CROATIAN"},
    {SERBIAN, L"SERBIAN"},
    {SLOVENIAN, L"SLOVENIAN"},
    {LUXEMB, L"LUXEMB"},
    {FINNISH, L"FINNISH"},
    {TURKISH, L"TURKISH"},
    {LATIN, L"LATIN"},
    {RUSSIAN, L"RUSSIAN"},
    {BYELORUSSIAN, L"BYELORUSSIAN"},
    {UKRAINIAN, L"UKRAINIAN"},
    {MACEDONIAN, L"MACEDONIAN"},
    {BULGARIAN, L"BULGARIAN"},
    {JAPANESE, L"JAPANESE"},
    {ESTONIAN, L"ESTONIAN"},
    {LITHUANIAN, L"LITHUANIAN"},
    {LATVIAN, L"LATVIAN"},
    {AFRIKAANS, L"AFRIKAANS"},
    {ALBANIAN, L"ALBANIAN"},
    {CATALAN, L"CATALAN"},
    {IRISH_GAELIC, L"IRISH_GAELIC"},
    {SCOTTISH_GAELIC, L"SCOTTISH_GAELIC"},
    {BASQUE, L"BASQUE"},
    {BRETON, L"BRETON"},
    {CORSE, L"CORSE"},
    {FRISIAN, L"FRISIAN"},
    {NYNORSK, L"NYNORSK"},
    {INDONESIAN, L"INDONESIAN"},
    {MALAY, L"MALAY"},
    {SWAHILI, L"SWAHILI"},
    {TAGALOG, L"TAGALOG"},
    {KOREAN, L"KOREAN"},
    {SCHINESE, L"SCHINESE"},
    {TCHINESE, L"TCHINESE"},
    {ARABIC, L"ARABIC"},
    {QUECHA, L"QUECHA"},
    {AYMARA, L"AYMARA"},
    {FAROESE, L"FAROESE"},
    {FRIULIAN, L"FRIULIAN"},
    {GREENLANDIC, L"GREENLANDIC"},
    {HAITIAN_CREOLE, L"HAITIAN_CREOLE"},
    {RHAETO_ROMAN, L"RHAETO_ROMAN"},
    {SARDINIAN, L"SARDINIAN"},
    {KURDISH, L"KURDISH"},
    {CEBUANO, L"CEBUANO"},
    {MEXICAN, L"MEXICAN"},
    {FARSI, L"FARSI"},
    {HEBREW, L"HEBREW"},
    {BEMBA, L"BEMBA"},
    {CHAMORRO, L"CHAMORRO"},
    {ESPERANTO, L"ESPERANTO"},
    {FIJAN, L"FIJAN"},
    {GANDA, L"GANDA"},
    {HANI, L"HANI"},
    {IDO, L"IDO"},
    {INTERLINGUA, L"INTERLINGUA"},
    {KICONGO, L"KICONGO"},
    {KINYARWANDA, L"KINYARWANDA"},
    {MALAGASY, L"MALAGASY"},
    {MALTESE, L"MALTESE"},
    {MAORI, L"MAORI"},
    {MAYAN, L"MAYAN"},
    {MINANGKABAU, L"MINANGKABAU"},
    {NAHUATL, L"NAHUATL"},
    {NYANJA, L"NYANJA"},
    {ROMANI, L"ROMANI"},
    {RUNDI, L"RUNDI"},
    {SAMOA, L"SAMOA"},
    {SHONA, L"SHONA"},
    {SOMALI, L"SOMALI"},
    {SOTHO, L"SOTHO"},
    {SUNDANESE, L"SUNDANESE"},
    {TAHITIAN, L"TAHITIAN"},
    {TONGA, L"TONGA"},
    {TSWANA, L"TSWANA"},
    {WELSH, L"WELSH"},
    {WOLOF, L"WOLOF"},
    {XHOSA, L"XHOSA"},
    {ZAPOTECO, L"ZAPOTECO"},
    {ZULU, L"ZULU"},
    {JAVANESE, L"JAVANESE"},
    {PIDGIN_NIGERIA, L"PIDGIN_NIGERIA"},
    {OCCITAN, L"OCCITAN"},
    {MANX, L"MANX"},
    {TOK_PISIN, L"TOK_PISIN"},
    {BISLAMA, L"BISLAMA"},
    {HILIGAYNON, L"HILIGAYNON"},
    {KAPAMPANGAN, L"KAPAMPANGAN"},
    {BALINESE, L"BALINESE"},
    {BIKOL, L"BIKOL"},
    {ILOCANO, L"ILOCANO"},
    {MADURESE, L"MADURESE"},
    {WARAY, L"WARAY"},
    {SERBIAN_LATIN, L"SERBIAN_LATIN"},
    {PAPAMIENTO, L"PAPAMIENTO"},
    {LUBA, L"LUBA"},
    {AFAAN, L"AFAAN"},
    {ASTURIAN, L"ASTURIAN"},
    {TATAR, L"TATAR"},
    {TURKMEN, L"TURKMEN"},
    {AZERI_LAT, L"AZERI_LAT"},
    {UZBEK, L"UZBEK"},
    {BOSNIAN_LAT, L"BOSNIAN_LAT"},
    {BOSNIAN_CYR, L"BOSNIAN_CYR"},
    {MOLDOVAN, L"MOLDOVAN"},
    {TETUM, L"TETUM"},
    {SWISS_GERMAN, L"SWISS_GERMAN"},
    {KAZAKH, L"KAZAKH"},
    {MONGOLIAN_CYR, L"MONGOLIAN_CYR"},
    {THAI, L"THAI"},
    {VIETNAMESE, L"VIETNAMESE"},
    {CHINESE_GENERIC, L"CHINESE_GENERIC"},
};

const enums::pair<Alphabet, char> alphabetStringsArray[11] = {
    {Alphabet(UNKNOWN_ALPHABET), "UNKNOWN_ALPHABET"},
    {Alphabet(ARABIC_ALPHABET), "ARABIC_ALPHABET"},
    {Alphabet(CHINESE_ALPHABET), "CHINESE_ALPHABET"},
    {Alphabet(JAPANESE_ALPHABET), "JAPANESE_ALPHABET"},
    {Alphabet(KOREAN_ALPHABET), "KOREAN_ALPHABET"},
    {Alphabet(LATIN_ALPHABET), "LATIN_ALPHABET"},
    {Alphabet(THAI_ALPHABET), "THAI_ALPHABET"},
    {Alphabet(GREEK_ALPHABET), "GREEK_ALPHABET"},
    {Alphabet(CYRILLIC_ALPHABET), "CYRILLIC_ALPHABET"},
    {Alphabet(HEBREW_ALPHABET), "HEBREW_ALPHABET"},
    {Alphabet(GENERAL_ALPHABET), "GENERAL_ALPHABET"},
};

boost::shared_ptr<enums::EnumToString<Language, std::string>> languages()
{
    auto table = boost::make_shared<enums::EnumToString<Language, std::string>>();
    table->populate(std::begin(languagesStringsArray), std::end(languagesStringsArray));
    return table;
}

Alphabet get_alphabet_of_language(Language language)
{
    switch (language.value) {
    case ENGLISH:
    case GERMAN:
    case FRENCH:
    case SPANISH:
    case ITALIAN:
    case PORTUGUESE:
        return LATIN_ALPHABET;
    case GREEK:
        return GREEK_ALPHABET;
    case SERBIAN:
    case RUSSIAN:
    case BULGARIAN:
        return CYRILLIC_ALPHABET;
    case JAPANESE:
        return JAPANESE_ALPHABET;
    case KOREAN:
        return KOREAN_ALPHABET;
    case SCHINESE:
    case TCHINESE:
        return CHINESE_ALPHABET;
    case ARABIC:
        return ARABIC_ALPHABET;
    case HEBREW:
        return HEBREW_ALPHABET;
    case THAI:
        return THAI_ALPHABET;
    default:
        return UNKNOWN_ALPHABET;
    }
}

bool is_far_east(Language language)
{
    switch (language.value) {
    case JAPANESE:
    case MALAY:
    case KOREAN:
    case SCHINESE:
    case TCHINESE:
        return true;
    default:
        return false;
    }
}

const char* get_open_type_script_tag(Language language)
{
    switch (language.value) {
    case SCHINESE:
    case TCHINESE:
        return "hani";
    case JAPANESE:
        return "kana";
    case KOREAN:
        return "hang";
    default:
        return "latn";
    }
}

const char* get_open_type_language_tag(Language language)
{
    switch (language.value) {
    case NOLANGUAGE:
        return "";
    case ENGLISH:
        return "ENG";
    case GERMAN:
        return "DEU";
    case FRENCH:
        return "FRA";
    case SPANISH:
        return "ESP";
    case ITALIAN:
        return "ITA";
    case JAPANESE:
        return "JAN";
    case KOREAN:
        return "KOR";
    case SCHINESE:
        return "ZHS";
    case TCHINESE:
        return "ZHT";
    default:
        return "not supported";
    }
}

void int_to_string(Language language, int number, std::wstring& out)
{
    out.clear();
    std::wostringstream s;
    s << number;
    std::wstring text = s.str();
    const wchar_t offset = language.value == ARABIC ? 0x630 : language.value == FARSI ? 0x6C0 : 0;
    // The sign stays an ASCII hyphen-minus: shifting it would give an unrelated Arabic mark.
    for (wchar_t& c : text)
        if (c >= L'0' && c <= L'9')
            c += offset;
    out += text;
}

} // namespace common

namespace enums {

void init(boost::shared_ptr<EnumToString<common::Language, std::string>>& target)
{
    auto table = boost::make_shared<EnumToString<common::Language, std::string>>();
    table->populate(std::begin(common::languagesStringsArray), std::end(common::languagesStringsArray));
    target = std::move(table);
}

void init(boost::shared_ptr<EnumToString<Enum<common::LanguageTag, std::wstring>, std::wstring>>& target)
{
    auto table = boost::make_shared<EnumToString<Enum<common::LanguageTag, std::wstring>, std::wstring>>();
    table->populate(std::begin(common::languagesWideStringsArray), std::end(common::languagesWideStringsArray));
    target = std::move(table);
}

void init(boost::shared_ptr<EnumToString<common::Alphabet, std::string>>& target)
{
    auto table = boost::make_shared<EnumToString<common::Alphabet, std::string>>();
    table->populate(std::begin(common::alphabetStringsArray), std::end(common::alphabetStringsArray));
    target = std::move(table);
}

} // namespace enums
