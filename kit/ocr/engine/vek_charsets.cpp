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
#include "text/LanguageLetters.h"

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

constexpr int LANGUAGE_COUNT = common::LANGUAGE_CATALOGUE_SIZE; // identifiers 0 to 174
constexpr int AUTOMATIC = common::AUTOMATIC_LANGUAGE;
constexpr int GREEK = 17, HEBREW = 79, ARABIC = 58, FARSI = 78, THAI = 173, VIETNAMESE = 174;
constexpr int JAPANESE = 37, KOREAN = 55, SCHINESE = 56, TCHINESE = 57;

bool in_catalogue(int64_t language) { return language >= 0 && language < LANGUAGE_COUNT; }

bool empty_set(int64_t language) { return in_catalogue(language) && common::language_set_is_empty(int(language)); }

bool asian(int64_t language) { return in_catalogue(language) && common::language_set_is_asian(int(language)); }

size_t length(const char16_t* s) { return std::char_traits<char16_t>::length(s); }

// The pieces of a language's set in order; false for an identifier outside the catalogue
// (the common part is still given).
bool pieces(int64_t language, std::vector<const char16_t*>& out)
{
    return common::language_set_pieces(in_catalogue(language) ? int(language) : -1, out) && in_catalogue(language);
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
