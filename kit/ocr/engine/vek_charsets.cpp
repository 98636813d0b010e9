// The engine's catalogue: the characters each language may produce, the classifier and
// sub-engine resources of alphabets, text types and Asian languages, script classes, and the
// module's version texts. Constant tables; nothing here logs or keeps state.
#include "vek_charsets.h"
#include "quneocr.h"
#include "vek_alphabets.h"

#include "vek_env.h"
#include "vek_export.h"
#include "vek_stages.h"

#include "base/basic_exception.h"
#include "text/CharacterSet.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#ifndef QUNEOCR_GIT_BRANCH
#define QUNEOCR_GIT_BRANCH "unknown"
#endif
#ifndef QUNEOCR_GIT_SHA
#define QUNEOCR_GIT_SHA "0000000000000000000000000000000000000000"
#endif

namespace {

constexpr int LANGUAGE_COUNT = 175; // identifiers 0 to 174
constexpr int AUTOMATIC = 14;
constexpr int GREEK = 17, HEBREW = 79, RUSSIAN = 32, ARABIC = 58, FARSI = 78, THAI = 173, VIETNAMESE = 174;
constexpr int JAPANESE = 37, KOREAN = 55, SCHINESE = 56, TCHINESE = 57;

const char16_t* const DIGITS = u"0123456789";
const char16_t* const CAPITALS = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char16_t* const SMALL = u"abcdefghijklmnopqrstuvwxyz";
const char16_t* const SYMBOLS =
    u"!\"#%&'()*+,-./:;<=>?@[\\]_{}~\u00A7\u00A9\u00AB\u00AD\u00AE\u00B0\u00B1\u00B7\u00BB\u00BC\u00BD\u00BE"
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
    {{0, 1, 37, 55, 56, 57}, u"¢£¥"}, // NOLANGUAGE (0), ENGLISH (1), JAPANESE (37), KOREAN (55), SCHINESE (56), TCHINESE (57)
    {{2}, u"ÄÖÜßäöü„“"}, // GERMAN (2)
    {{3}, u"ÀÂÇÈÉÊËÎÏÔÙÛÜàâçèéêëîïôùûüŒœ"}, // FRENCH (3)
    {{4, 77, 160}, u"¡¿ÁÉÍÑÓÚÜáéíñóúüªº"}, // SPANISH (4), MEXICAN (77), ASTURIAN (160)
    {{5}, u"ÀÈÉÌÒÙàçèéìòù"}, // ITALIAN (5)
    {{6}, u"£¥"}, // ENGLISH_UK (6)
    {{7, 29}, u"ÄÅÖäåö"}, // SWEDISH (7), FINNISH (29)
    {{8, 9, 50}, u"ÅÆØåæø"}, // DANISH (8), NORWEGIAN (9), NYNORSK (50)
    {{10}, u"ÀÁÄÇÈÉÊËÎÏÓÖÛÜàáäçèéêëïîóöûü"}, // DUTCH (10)
    {{11, 12, 169}, u"ÀÁÂÃÇÉÊÍÓÔÕÚÜàáâãçéêíóôõúüªº"}, // PORTUGUESE (11), BRAZILIAN (12), TETUM (169)
    {{13}, u"¡¿ÀÁÂÃÇÉÊÍÑÓÔÕÚàáâãçéêíñóôõúªº"}, // GALICIAN (13)
    {{15}, u"ÁÆÉÍÐÓÖÚÝÞáæéíðóöúýþ„“"}, // ICELANDIC (15)
    {{17}, u"ΆΈΉΊΌΎΏΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩΪΫάέήίαβγδεζηθικλμνξοπρςστυφχψωϊϋόύώ"}, // GREEK (17)
    {{18}, u"ÁÉÍÓÚÝáéíóúýČčĎďĚěŇňŘřŠšŤťŮůŽž„“"}, // CZECH_REPUBLIC (18)
    {{19}, u"ÁÉÍÓÖÚÜáéíóöúüŐőŰű„“"}, // HUNGARIAN (19)
    {{20}, u"ÓóĄąĆćĘęŁłŃńŚśŹźŻż„“"}, // POLISH (20)
    {{21, 168}, u"ÂÎâîĂăŞşŢţ„“"}, // ROMANIAN (21), MOLDOVAN (168)
    {{22}, u"ÁÄÉÍÓÔÚÝáäéíóôúýČčĎďĽľŇňŔŕŠšŤťŽž„“"}, // SLOVAK (22)
    {{23, 155, 166}, u"ĆćČčĐđŠšŽž„“"}, // CROATIAN (23), SERBIAN_LATIN (155), BOSNIAN_LAT (166)
    {{24, 167}, u"ЁЂЈЉЊЋЏАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяёђјљњћџ"}, // SERBIAN (24), BOSNIAN_CYR (167)
    {{25}, u"ČčŠšŽž„“"}, // SLOVENIAN (25)
    {{28}, u"ÀÂÄÇÈÉÊËÌÍÎÏÔÖÙÛÜàâäçèéêëîïôöùûü"}, // LUXEMB (28)
    {{30}, u"ÇÔÖÜçôöüĞğİıŞş"}, // TURKISH (30)
    {{31}, u"ÆæŒœ"}, // LATIN (31)
    {{32}, u"ЁАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяё№"}, // RUSSIAN (32)
    {{33}, u"ЁІЎАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяёіў№"}, // BYELORUSSIAN (33)
    {{34}, u"ЁЄІЇАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЮЯабвгдежзийклмнопрстуфхцчшщьюяёєії№"}, // UKRAINIAN (34)
    {{35}, u"ЃЅЈЉЊЌЏАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШабвгдежзиклмнопрстуфхцчшѓѕјљњќџ„“"}, // MACEDONIAN (35)
    {{36}, u"ЁАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяё„“№"}, // BULGARIAN (36)
    {{38}, u"ÄÕÖÜäõöü„“"}, // ESTONIAN (38)
    {{39}, u"ĄąČčĖėĘęĮįŠšŪūŲųŽž„“"}, // LITHUANIAN (39)
    {{40}, u"ĀāČčĒēĢģĪīĶķĻļŅņŖŗŠšÜüŪūŽž„“"}, // LATVIAN (40)
    {{41}, u"ÁÉÊËÏÓáéêëïó"}, // AFRIKAANS (41)
    {{42}, u"ÇËçë„“"}, // ALBANIAN (42)
    {{43}, u"¡¿ÀÇÈÉÍÏÑÒÓÚÜàçèéêíïñòóúüŀªº"}, // CATALAN (43)
    {{44}, u"ÁÉÍÓÚáéíóú"}, // the Gaelic of Ireland (44)
    {{45}, u"ÀÁÈÌÒÓÙàáèìòóù"}, // SCOTTISH_GAELIC (45)
    {{47}, u"ÀÂÉÊÑÔÙÚÛÜàâéêñôùúûü"}, // BRETON (47)
    {{48}, u"ÀÈÌÒÙàèìòù"}, // CORSE (48)
    {{49}, u"ÂÊËÔÚÛâêëôúû"}, // FRISIAN (49)
    {{54}, u"ÀÁÂÉÊÍÎÒÓÔÚÛàáâéêíîòóôúû"}, // TAGALOG (54)
    {{59}, u"Ññ"}, // QUECHA (59)
    {{60}, u"¡¿ÁÄÉÍÏÑÓÚÜáäéíïñóúü"}, // AYMARA (60)
    {{61}, u"ÁÆÐÍÓØÚÝáæðíóøúý"}, // FAROESE (61)
    {{62}, u"ÀÂÈÊÌÎÒÔÛàâèêìîòôû"}, // FRIULIAN (62)
    {{65}, u"ÈÉÒèéò"}, // HAITIAN_CREOLE (65)
    {{66}, u"ÀÂÈÊÒÖÜàâèêòöü"}, // RHAETO_ROMAN (66)
    {{67}, u"ÀÈÉÌÍÒÓÙÚàèéìíòóùú"}, // SARDINIAN (67)
    {{68}, u"ÇÊÎÛçêîûŞş"}, // KURDISH (68)
    {{79}, u"אבגדהוזחטיךכלםמןנסעףפץצקרשת"}, // HEBREW (79)
    {{106}, u"ÄÅÑäåñ"}, // CHAMORRO (106)
    {{107}, u"ĈĉĜĝĤĥĴĵŜŝŬŭ"}, // ESPERANTO (107)
    {{116}, u"ÀàĊċĠġĦħŻż"}, // MALTESE (116)
    {{117}, u"ĀāĒēĪīŌōŪū"}, // MAORI (117)
    {{118}, u"ÁÂÉÍÎÔÛáâéíîôû"}, // MAYAN (118)
    {{119}, u"Ēē"}, // MINANGKABAU (119)
    {{124}, u"ĀĪŌŪāīōū"}, // SAMOA (124)
    {{125}, u"ÀÁÈÉÌÍÒÓÙÚàáèéìíòóùú"}, // SHONA (125)
    {{127, 131}, u"Šš"}, // SOTHO (127), TSWANA (131)
    {{128}, u"Ěě"}, // SUNDANESE (128)
    {{129}, u"ÂÊÏÔâêïô"}, // TAHITIAN (129)
    {{132}, u"ÁÂÉËÓÔŴÝŶáâéëóôŵýŷ"}, // WELSH (132)
    {{133}, u"ÀÂÈÉÊËÑÓÔÛàâèéêëñóôû"}, // WOLOF (133)
    {{134}, u"ÄËÏÖÜäëïöü"}, // XHOSA (134)
    {{135}, u"¡¿ÁÉÍÑÓÚáéíñóú"}, // ZAPOTECO (135)
    {{139}, u"ÀÈÉàèé"}, // JAVANESE (139)
    {{143}, u"ÀÁÇÈÉÍÒÓÚàáçèéíòóú"}, // OCCITAN (143)
    {{144}, u"Çç"}, // MANX (144)
    {{157}, u"ÀÁÈÉÌÍÑÒÓÙÚàáèéìíñòóùú"}, // PAPAMIENTO (157)
    {{161}, u"ÄÇÑÔÖÜäçñôöüĞğİıŞşƏə"}, // TATAR (161)
    {{162}, u"ÄÇÖÜÝäçöüýŇňŞşŽž"}, // TURKMEN (162)
    {{163}, u"ÇÔÖÜçôöüĞğİıŞşƏə"}, // AZERI_LAT (163)
    {{170}, u"ÄÖÜßäöü"}, // SWISS_GERMAN (170)
    {{171}, u"ЁІАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяёіҒғҚқҢңҮүҰұҺһӘәӨө"}, // KAZAKH (171)
    {{172}, u"ЁІАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяёіҮүӨө"}, // MONGOLIAN_CYR (172)
    };
    return rows;
}

// Languages that add no letters of their own.
constexpr int COMMON_ONLY[] = {46,  51,  52,  53,  63,  69,  105, 108, 109, 110, 111, 112, 113, 114, 115, 120, 121,
                               123, 126, 130, 136, 142, 145, 146, 147, 149, 150, 151, 152, 153, 154, 158, 159, 165};

// Each identifier's own letters; null for an identifier outside the catalogue.
const std::array<const char16_t*, LANGUAGE_COUNT>& own_letters()
{
    static const std::array<const char16_t*, LANGUAGE_COUNT> table = [] {
        std::array<const char16_t*, LANGUAGE_COUNT> t{};
        for (const Letters& row : letter_rows())
            for (int language : row.languages)
                t[size_t(language)] = row.letters;
        for (int language : COMMON_ONLY)
            t[size_t(language)] = u"";
        return t;
    }();
    return table;
}

bool empty_set(int64_t language)
{
    return language == ARABIC || language == FARSI || language == THAI || language == VIETNAMESE;
}

bool asian(int64_t language)
{
    return language == JAPANESE || language == KOREAN || language == SCHINESE || language == TCHINESE;
}

size_t length(const char16_t* s) { return std::char_traits<char16_t>::length(s); }

// The pieces of a language's set in order; false for an identifier outside the catalogue
// (the common part is still given).
bool pieces(int64_t language, std::vector<const char16_t*>& out)
{
    out = {DIGITS, CAPITALS, SMALL, SYMBOLS};
    if (language != GREEK)
        out.push_back(MICRO);
    out.push_back(MONETARY);
    if (language == AUTOMATIC) {
        const auto& own = own_letters();
        out.insert(out.end(), {own[HEBREW], own[GREEK], own[RUSSIAN], own[0]});
        return true;
    }
    if (language < 0 || language >= LANGUAGE_COUNT || !own_letters()[size_t(language)])
        return false;
    out.push_back(own_letters()[size_t(language)]);
    return true;
}

bool in(int64_t v, std::initializer_list<int> list)
{
    for (int x : list)
        if (v == x)
            return true;
    return false;
}

bool cyrillic(int64_t alphabet) { return vek_language_is_cyrillic(alphabet); }

} // namespace

namespace
{

int charset_lang_size(int64_t language)
{
    if (empty_set(language) || asian(language))
        return 1;
    std::vector<const char16_t*> list;
    if (!pieces(language, list))
        return -3;
    size_t n = 1;
    for (const char16_t* piece : list)
        n += length(piece);
    return int(n);
}

int charset_lang(int64_t language, int64_t capacity, uint16_t* buffer)
{
    if (empty_set(language)) {
        if (buffer)
            buffer[0] = 0;
        return 0;
    }
    std::vector<const char16_t*> list;
    const bool known = pieces(language, list);
    int64_t free = capacity;
    size_t at = 0;
    for (const char16_t* piece : list) {
        const size_t n = length(piece);
        if (int64_t(n) >= free)
            return -4;
        if (buffer) {
            for (size_t i = 0; i < n; ++i)
                buffer[at + i] = piece[i];
            buffer[at + n] = 0;
        }
        at += n;
        free -= int64_t(n);
    }
    return known ? 0 : -3;
}

} // namespace

VEK_EXPORT int vek_get_charset_lang_size(int64_t language)
{
    try {
        return charset_lang_size(language);
    } catch (...) {
        return -1; // no memory for the list of pieces
    }
}

VEK_EXPORT int vek_get_charset_lang(int64_t language, int64_t capacity, uint16_t* buffer)
{
    try {
        return charset_lang(language, capacity, buffer);
    } catch (...) {
        return -1;
    }
}

VEK_EXPORT const char* vek_get_lexicon_lang(int64_t language)
{
    if (language < 0 || language >= LANGUAGE_COUNT)
        return nullptr;
    const auto& st = vek_stages();
    return st.vek_lex_lang ? st.vek_lex_lang(int(language)) : nullptr;
}

VEK_EXPORT const char* vek_get_alphabet_lang(int64_t alphabet)
{
    if (alphabet < 0 || alphabet > 172)
        return nullptr;
    if (alphabet == GREEK)
        return "greek.ocr";
    if (cyrillic(alphabet))
        return "cyrillic.ocr";
    if (alphabet == HEBREW)
        return "hebrew.ocr";
    if (alphabet == AUTOMATIC)
        return "autolang.ocr";
    if (in(alphabet, {16, 26, 27, 37, 55, 56, 57, 58, 64, 78, 122, 137, 138, 140, 141, 148, 156, 164}) ||
        (alphabet >= 70 && alphabet <= 76) || (alphabet >= 80 && alphabet <= 104))
        return nullptr;
    return "latin.ocr";
}

VEK_EXPORT int vek_get_alphabet_langs(const int64_t* languages, int64_t count, const char** file, int64_t* index)
{
    if (!languages || count < 1 || !file)
        return -1;
    *file = nullptr;
    for (int64_t i = 0; i < count; ++i) {
        if (index)
            *index = i;
        const char* mine = vek_get_alphabet_lang(languages[i]);
        if (!mine) {
            *file = nullptr;
            return -2;
        }
        if (*file && std::strcmp(*file, mine) != 0) {
            *file = nullptr;
            return -3;
        }
        *file = mine;
    }
    return 0;
}

VEK_EXPORT int vek_set_limit_charset_langs(stt_infos* env, const int64_t* languages, int64_t count)
{
    const char* file = nullptr;
    if (!env || vek_get_alphabet_langs(languages, count, &file, nullptr) != 0)
        return -1;
    // The engine's default characters are the Latin languages'; another alphabet's dictionary
    // answers with the characters of its languages.
    if (std::strcmp(file, "latin.ocr") == 0)
        return 0;
    try {
        std::vector<uint16_t> out;
        for (int64_t i = 0; i < count; ++i) {
            std::vector<uint16_t> set(size_t(std::max(vek_get_charset_lang_size(languages[i]), 1)) + 16, 0);
            if (vek_get_charset_lang(languages[i], int64_t(set.size()), set.data()) != 0)
                return -2;
            for (uint16_t u : set)
                if (u)
                    out.push_back(u);
        }
        out.push_back(0);
        return vek_set_limit_charset(env, out.data()) == 0 ? 0 : -4;
    } catch (...) {
        return -1; // no memory for the list
    }
}

VEK_EXPORT const char* vek_get_ocrtype(int64_t type)
{
    switch (type) {
    case 8:
    case 9:
        return "handpr.ocr";
    case 10:
        return "ocra1.ocr";
    case 11:
        return "ocrb1.ocr";
    case 12:
        return "e13b.ocr";
    case 15:
        return "cmc7.ocr";
    default:
        return nullptr;
    }
}

namespace {

struct AsianFiles {
    int language;
    const char* parameters;
    const char* model;
    const char* fast;
};
constexpr AsianFiles ASIAN_FILES[] = {
    {JAPANESE, "japparam.dic", "japanese.bin", "japanese_fast.bin"},
    {KOREAN, "korparam.dic", "korean.bin", "korean_fast.bin"},
    {SCHINESE, "schparam.dic", "chinese.bin", "chinese_fast.bin"},
    {TCHINESE, "tchparam.dic", "chinese_traditional.bin", "chinese_traditional_fast.bin"},
    {AUTOMATIC, nullptr, "chinese_generic.bin", "chinese_generic.bin"},
};

// Names a resource file stands for. The fast traditional-Chinese model is known under the
// shorter spelling only.
struct DicName {
    const char* name;
    int language;
    int fast;
};
constexpr DicName DIC_NAMES[] = {
    {"japanese.bin", JAPANESE, 0},         {"japanese_duo.bin", JAPANESE, 0},
    {"japparam.dic", JAPANESE, 0},         {"korean.bin", KOREAN, 0},
    {"korparam.dic", KOREAN, 0},           {"chinese.bin", SCHINESE, 0},
    {"schparam.dic", SCHINESE, 0},         {"chinese_traditional.bin", TCHINESE, 0},
    {"tchparam.dic", TCHINESE, 0},         {"japanese_fast.bin", JAPANESE, 1},
    {"korean_fast.bin", KOREAN, 1},        {"chinese_fast.bin", SCHINESE, 1},
    {"chinese_traditiona_fast.bin", TCHINESE, 1},
};

} // namespace

VEK_EXPORT int vekD_get_asiandic(int64_t language, const char** name)
{
    if (!name)
        return -3;
    *name = nullptr;
    for (const auto& f : ASIAN_FILES)
        if (f.language == language && f.parameters) {
            *name = f.parameters;
            return 0;
        }
    return -3;
}

VEK_EXPORT int vekD_get_asiandic_v2(int64_t language, int64_t fast, const char** name)
{
    if (!name)
        return -3;
    *name = nullptr;
    for (const auto& f : ASIAN_FILES)
        if (f.language == language) {
            *name = fast ? f.fast : f.model;
            return 0;
        }
    return -3;
}

VEK_EXPORT int vekD_get_language_from_dic(const char* file, int* language, int* fast)
{
    if (!file || !language || !fast)
        return -3;
    for (const auto& d : DIC_NAMES)
        if (std::strcmp(file, d.name) == 0) {
            *language = d.language;
            *fast = d.fast;
            return 0;
        }
    return -3;
}

VEK_EXPORT int vekD_get_arabicdic(const char** name)
{
    if (!name)
        return -3;
    *name = "arabic_engine.xml";
    return 0;
}

VEK_EXPORT int vekD_get_english_rnn_dic(const char** name)
{
    if (!name)
        return -3;
    *name = "latin_1_engine.xml";
    return 0;
}

VEK_EXPORT int vek_get_langscript(int64_t language)
{
    if (asian(language))
        return 1;
    if (language == HEBREW)
        return 2;
    if (language == ARABIC || language == FARSI)
        return 3;
    if (language == THAI || language == VIETNAMESE)
        return 4;
    return 0;
}

VEK_EXPORT int vek_get_script_of_alphabet(int64_t alphabet)
{
    switch (alphabet) {
    case 4:
        return 2;
    case 5:
    case 6:
    case 8:
        return 1;
    case 7:
        return 4;
    case 9:
        return 3;
    default:
        return 0;
    }
}

VEK_EXPORT int vek_alphabet_is_greek(int64_t alphabet) { return alphabet == GREEK; }
VEK_EXPORT int vek_alphabet_is_cyrillic(int64_t alphabet) { return cyrillic(alphabet); }
VEK_EXPORT int vek_alphabet_is_hebrew(int64_t alphabet) { return alphabet == HEBREW; }
VEK_EXPORT int vek_alphabet_is_latin(int64_t alphabet)
{
    return !(alphabet == GREEK || alphabet == HEBREW || cyrillic(alphabet));
}
VEK_EXPORT int vek_alphabet_with_schwa(int64_t alphabet) { return alphabet == 161 || alphabet == 163; }

// ---- Default character set of an attached sub-engine ----------------------------------------

void asian_or_only_roviv_loaded(const stt_infos* env, int* asianLoaded, int* rovivLoaded)
{
    *asianLoaded = env && env->asian_library && env->asian_engine;
    *rovivLoaded = env && (env->script == VEK_SCRIPT_ARABIC || env->script == VEK_SCRIPT_ASIAN_RNN) && env->roviv;
}

namespace {

constexpr size_t DEFAULT_SET_UNITS = 65537;

// The sub-engine's default set with the letters of the environment's lexicon languages, in
// ascending order; false when no sub-engine is attached or it cannot answer.
bool default_set(const stt_infos* env, std::u16string& out)
{
    int asianLoaded = 0, rovivLoaded = 0;
    asian_or_only_roviv_loaded(env, &asianLoaded, &rovivLoaded);
    if (!asianLoaded && !rovivLoaded)
        return false;
    std::vector<wchar_t> text(DEFAULT_SET_UNITS, 0);
    bool addLexicons = true;
    if (asianLoaded) {
        if (vek_asian_default_character_set(env->asian_library, env->asian_engine, true, text.data(),
                                            int(text.size())) != 0)
            return false;
    } else {
        const auto& st = vek_stages();
        if (!st.roviv_get_default_character_set ||
            st.roviv_get_default_character_set(env->roviv, text.data(), int(text.size())) != 0)
            return false;
        const bool latin = st.roviv_has_latin_reprocessing && st.roviv_has_latin_reprocessing(env->roviv) == 1;
        const int first = st.roviv_get_nth_language ? st.roviv_get_nth_language(env->roviv, 0) : -1;
        if (!latin && (first == THAI || first == VIETNAMESE))
            addLexicons = false;
    }
    text.back() = 0;
    common::CharacterSet set(std::wstring(text.data()).empty());
    try {
        set.push(std::wstring(text.data()), false);
    } catch (const common::KitError&) {
        return false; // a malformed set text from the sub-engine
    }
    const auto& st = vek_stages();
    if (addLexicons && env->lexicon_set && st.vek_lex_get_all_languages) {
        int languages[20];
        const int count = st.vek_lex_get_all_languages(env->lexicon_set, languages, 20);
        for (int i = 0; i < count && i < 20; ++i) {
            const int size = vek_get_charset_lang_size(languages[i]);
            if (size <= 1)
                continue;
            std::vector<uint16_t> units(size_t(size), 0);
            vek_get_charset_lang(languages[i], size, units.data());
            for (int u = 0; u + 1 < size; ++u)
                if (units[size_t(u)])
                    set.push(common::ExtendedUnicode{wchar_t(units[size_t(u)]), false});
        }
    }
    const std::wstring wide = set.to_wstring(true, true);
    out.assign(wide.begin(), wide.end());
    return true;
}

} // namespace

VEK_EXPORT int vek_get_default_charset_size_asian_or_full_roviv(stt_infos* env)
{
    try {
        std::u16string set;
        if (!default_set(env, set))
            return -1;
        return int(std::min<size_t>(set.size(), DEFAULT_SET_UNITS - 1));
    } catch (...) {
        return -1;
    }
}

VEK_EXPORT int vek_get_default_charset_asian_or_full_roviv(stt_infos* env, int64_t capacity, uint16_t* buffer)
{
    try {
        std::u16string set;
        if (!buffer || !default_set(env, set) || int64_t(set.size()) >= capacity)
            return -1;
        std::memcpy(buffer, set.data(), set.size() * sizeof(char16_t));
        buffer[set.size()] = 0;
        return 0;
    } catch (...) {
        return -1;
    }
}

// ---- Version texts -------------------------------------------------------------------------

VEK_EXPORT const char* vek_get_version_number() { return "version of library: 15.3.44.8"; }
VEK_EXPORT const char* vek_get_branch_name() { return "git branch: " QUNEOCR_GIT_BRANCH; }
VEK_EXPORT const char* vek_get_sha() { return "git sha: " QUNEOCR_GIT_SHA; }
