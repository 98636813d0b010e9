// The character-set and language catalogue, the version texts, and the allowed-character table
// that the character-set setting builds from it, on the classic, Asian and recurrent-network
// paths.
#include "fake_stages.h"
#include "quneocr.h"
#include "vek_charsets.h"

#include <gtest/gtest.h>

#include <cwchar>

#include <dlfcn.h>
#include <libgen.h>
#include <regex>
#include <string>
#include <vector>

struct vek_asian_library;
extern "C" {
vek_asian_library* vekD_load_asian_library_v2(const char* name, const char* folder);
int vekD_free_asian_library(vek_asian_library* library);
void* vekD_load_asian_ocr_v2(vek_asian_library* library, const char* path);
int vekD_destroy_asian_ocr(vek_asian_library* library, void* engine);
int vekD_set_env_asianocr(stt_infos* env, vek_asian_library* library, void* engine);
const char* vek_asian_get_version_number(vek_asian_library* library);
const char* vek_asian_get_sha(vek_asian_library* library);
int vek_set_languages_roviv(stt_infos* env, const int* languages, int count);
}

namespace {

std::u16string charset(int language, int capacity = 400, int* status = nullptr)
{
    std::vector<uint16_t> buffer(size_t(std::max(capacity, 1)) + 8, 0xFFFF);
    const int s = vek_get_charset_lang(language, capacity, buffer.data());
    if (status)
        *status = s;
    std::u16string out;
    for (size_t i = 0; i < buffer.size() && buffer[i] != 0 && buffer[i] != 0xFFFF; ++i)
        out.push_back(char16_t(buffer[i]));
    return out;
}

bool ends_with(const std::u16string& s, const std::u16string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST(Charsets, SizesOfTheLanguageSets)
{
    const struct {
        int language, size;
    } cases[] = {{1, 121},  {2, 127},   {17, 184}, {24, 196}, {79, 145}, {46, 118}, {14, 282}, {58, 1},
                 {78, 1},   {173, 1},   {174, 1},  {37, 1},   {55, 1},   {56, 1},   {57, 1},   {16, -3},
                 {122, -3}, {175, -3},  {500, -3}, {-1, -3},  {171, 202}, {0, 121}};
    for (const auto& c : cases) {
        EXPECT_EQ(vek_get_charset_lang_size(c.language), c.size) << c.language;
        if (c.size > 1) {
            int status = 0;
            EXPECT_EQ(charset(c.language, c.size, &status).size(), size_t(c.size - 1)) << c.language;
            EXPECT_EQ(status, 0) << c.language;
        }
    }
}

TEST(Charsets, PiecesAndTheirOrder)
{
    const std::u16string english = charset(1);
    EXPECT_EQ(english.substr(0, 10), u"0123456789");
    EXPECT_EQ(english.substr(10, 26), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_TRUE(ends_with(english, u"\u00B5$\u20AC\u00A2\u00A3\u00A5"));
    EXPECT_TRUE(ends_with(charset(2), u"\u00B5$\u20AC\u00C4\u00D6\u00DC\u00DF\u00E4\u00F6\u00FC\u201E\u201C"));
    const std::u16string greek = charset(17);
    EXPECT_EQ(greek.find(u'\u00B5'), std::u16string::npos);
    EXPECT_TRUE(ends_with(greek, u"$\u20AC\u0386"
                                 u"\u0388\u0389\u038A\u038C\u038E\u038F\u0391\u0392\u0393\u0394\u0395\u0396\u0397\u0398"
                                 u"\u0399\u039A\u039B\u039C\u039D\u039E\u039F\u03A0\u03A1\u03A3\u03A4\u03A5\u03A6\u03A7"
                                 u"\u03A8\u03A9\u03AA\u03AB\u03AC\u03AD\u03AE\u03AF\u03B1\u03B2\u03B3\u03B4\u03B5\u03B6"
                                 u"\u03B7\u03B8\u03B9\u03BA\u03BB\u03BC\u03BD\u03BE\u03BF\u03C0\u03C1\u03C2\u03C3\u03C4"
                                 u"\u03C5\u03C6\u03C7\u03C8\u03C9\u03CA\u03CB\u03CC\u03CD\u03CE"));
    // The automatic language: Hebrew, Greek and Russian letters, then the English ones.
    const std::u16string automatic = charset(14);
    EXPECT_EQ(automatic.substr(117, 1), u"\u05D0");
    EXPECT_TRUE(ends_with(automatic, u"\u044F\u0451\u2116\u00A2\u00A3\u00A5"));
    // An Asian language fills the English set although its size is 1.
    EXPECT_EQ(charset(37), english);
}

TEST(Charsets, CapacityChecksPieceByPiece)
{
    int status = 0;
    EXPECT_EQ(charset(1, 11, &status), u"0123456789");
    EXPECT_EQ(status, -4);
    EXPECT_EQ(charset(1, 10, &status), u"");
    EXPECT_EQ(status, -4);
    EXPECT_EQ(charset(1, 120, &status).size(), 117u); // the last piece no longer fits
    EXPECT_EQ(status, -4);
    // The empty set needs no room; a null buffer only checks.
    uint16_t unit = 0xFFFF;
    EXPECT_EQ(vek_get_charset_lang(58, 0, &unit), 0);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(vek_get_charset_lang(1, 121, nullptr), 0);
    EXPECT_EQ(vek_get_charset_lang(1, 20, nullptr), -4);
    // Outside the catalogue: the common part, then -3.
    EXPECT_EQ(charset(16, 400, &status).size(), 117u);
    EXPECT_EQ(status, -3);
}

TEST(Charsets, ResourcesOfAlphabetsTextTypesAndAsianLanguages)
{
    const struct {
        int alphabet;
        const char* resource;
    } alphabets[] = {{17, "greek.ocr"}, {24, "cyrillic.ocr"}, {172, "cyrillic.ocr"}, {79, "hebrew.ocr"},
                     {14, "autolang.ocr"}, {31, "latin.ocr"}, {0, "latin.ocr"}, {165, "latin.ocr"},
                     {122, nullptr}, {75, nullptr}, {104, nullptr}, {173, nullptr}, {-1, nullptr}, {37, nullptr}};
    for (const auto& a : alphabets) {
        const char* got = vek_get_alphabet_lang(a.alphabet);
        EXPECT_EQ(got ? std::string(got) : "null", a.resource ? a.resource : "null") << a.alphabet;
    }
    EXPECT_STREQ(vek_get_ocrtype(8), "handpr.ocr");
    EXPECT_STREQ(vek_get_ocrtype(15), "cmc7.ocr");
    EXPECT_EQ(vek_get_ocrtype(13), nullptr);
    EXPECT_EQ(vek_get_ocrtype(16), nullptr);

    const char* name = "x";
    EXPECT_EQ(vekD_get_asiandic(55, &name), 0);
    EXPECT_STREQ(name, "korparam.dic");
    EXPECT_EQ(vekD_get_asiandic(14, &name), -3);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(vekD_get_asiandic_v2(57, 1, &name), 0);
    EXPECT_STREQ(name, "chinese_traditional_fast.bin");
    int language = -7, fast = -7;
    EXPECT_EQ(vekD_get_language_from_dic(name, &language, &fast), -3); // not recognised under that spelling
    EXPECT_EQ(language, -7);
    EXPECT_EQ(vekD_get_language_from_dic("chinese_traditiona_fast.bin", &language, &fast), 0);
    EXPECT_EQ(language, 57);
    EXPECT_EQ(fast, 1);
    EXPECT_EQ(vekD_get_language_from_dic("japanese_duo.bin", &language, &fast), 0);
    EXPECT_EQ(language, 37);
    EXPECT_EQ(fast, 0);
    EXPECT_EQ(vekD_get_language_from_dic("Japanese.bin", &language, &fast), -3);
    EXPECT_EQ(vekD_get_language_from_dic("chinese_generic.bin", &language, &fast), -3);
    EXPECT_EQ(vekD_get_asiandic_v2(14, 1, &name), 0);
    EXPECT_STREQ(name, "chinese_generic.bin");
    EXPECT_EQ(vekD_get_arabicdic(&name), 0);
    EXPECT_STREQ(name, "arabic_engine.xml");
    EXPECT_EQ(vekD_get_english_rnn_dic(&name), 0);
    EXPECT_STREQ(name, "latin_1_engine.xml");
}

TEST(Charsets, ScriptsAndAlphabetPredicates)
{
    for (int l : {37, 55, 56, 57})
        EXPECT_EQ(vek_get_langscript(l), 1);
    EXPECT_EQ(vek_get_langscript(79), 2);
    EXPECT_EQ(vek_get_langscript(78), 3);
    EXPECT_EQ(vek_get_langscript(174), 4);
    EXPECT_EQ(vek_get_langscript(1), 0);
    const int scripts[] = {0, 0, 0, 0, 2, 1, 1, 4, 1, 3, 0};
    for (int a = 0; a <= 10; ++a)
        EXPECT_EQ(vek_get_script_of_alphabet(a), scripts[a]) << a;
    for (int a : {17, 79, 24, 32, 33, 34, 35, 36, 167, 171, 172})
        EXPECT_EQ(vek_alphabet_is_latin(a), 0) << a;
    for (int a : {-3, 1, 37, 58, 173})
        EXPECT_EQ(vek_alphabet_is_latin(a), 1) << a;
    EXPECT_EQ(vek_alphabet_is_cyrillic(167), 1);
    EXPECT_EQ(vek_alphabet_is_greek(17), 1);
    EXPECT_EQ(vek_alphabet_is_hebrew(79), 1);
    EXPECT_EQ(vek_alphabet_with_schwa(161), 1);
    EXPECT_EQ(vek_alphabet_with_schwa(30), 0);
}

TEST(Charsets, VersionTexts)
{
    EXPECT_STREQ(vek_get_version_number(), "version of library: 15.3.44.8");
    EXPECT_TRUE(std::regex_match(vek_get_sha(), std::regex("git sha: [0-9a-f]{40}")));
    EXPECT_EQ(std::string(vek_get_branch_name()).rfind("git branch: ", 0), 0u);
}

TEST(Charsets, TheLanguagesOfOneAlphabetShareADictionaryAndItsCharacters)
{
    const struct {
        std::vector<int64_t> languages;
        int status;
        const char* file;
        int64_t index;
    } cases[] = {{{1, 2, 3}, 0, "latin.ocr", 2},      {{17}, 0, "greek.ocr", 0},   {{32, 34}, 0, "cyrillic.ocr", 1},
                 {{1, 32}, -3, nullptr, 1},           {{32, 17, 1}, -3, nullptr, 1}, {{1, 122}, -2, nullptr, 1},
                 {{}, -1, nullptr, 0}};
    for (const auto& c : cases) {
        const char* file = "x";
        int64_t index = 0;
        const int64_t count = int64_t(c.languages.size());
        EXPECT_EQ(vek_get_alphabet_langs(c.languages.data(), count, &file, &index), c.status) << c.languages.size();
        if (c.status == -1)
            continue;
        EXPECT_EQ(file ? std::string(file) : "null", c.file ? c.file : "null");
        EXPECT_EQ(index, c.index);
    }
    EXPECT_EQ(vek_get_alphabet_langs(nullptr, 1, nullptr, nullptr), -1);

    stt_infos* env = vekD_create_vek(nullptr, nullptr);
    ASSERT_NE(env, nullptr);
    ASSERT_EQ(vek_set_full_charset(env), 0);
    const int64_t english[] = {1}, greek[] = {17}, mixed[] = {1, 17};
    ASSERT_EQ(vek_set_limit_charset_langs(env, english, 1), 0);
    EXPECT_TRUE(env->allowed['A']);
    EXPECT_FALSE(env->allowed[0x3B1]) << "the Latin languages keep the default characters";
    ASSERT_EQ(vek_set_limit_charset_langs(env, greek, 1), 0);
    EXPECT_TRUE(env->allowed[0x3B1]);
    EXPECT_TRUE(env->allowed[0x3A9]);
    EXPECT_FALSE(env->allowed[0xE4]) << "a Greek page holds no Latin accented letters";
    EXPECT_EQ(vek_set_limit_charset_langs(env, mixed, 2), -1);
    EXPECT_EQ(vek_set_limit_charset_langs(nullptr, greek, 1), -1);
    vekD_destroy_vek(env);
}

TEST(Charsets, ClassicAllowedTableFromTheCatalogue)
{
    stt_infos* env = vekD_create_vek(nullptr, nullptr);
    ASSERT_NE(env, nullptr);
    ASSERT_EQ(vek_set_full_charset(env), 0);
    for (int c : {int('A'), int('z'), int('0'), 0xF1 /* Spanish */, 0x201E /* German */, 0xA2, 0x20AC})
        EXPECT_TRUE(env->allowed[size_t(c)]) << c;
    for (int c = 192; c <= 255; ++c)
        EXPECT_TRUE(env->allowed[size_t(c)]) << c;
    for (int c : {0xB9, 0xB2, 0xB3}) // the powers of units and numbers (m², 10³)
        EXPECT_TRUE(env->allowed[size_t(c)]) << c;
    EXPECT_FALSE(env->allowed[0x3B1]); // Greek is not in the default set
    const uint16_t list[] = {'a', 'b', 10144, 0};
    ASSERT_EQ(vek_set_limit_charset(env, list), 0);
    int allowed = 0;
    for (uint8_t a : env->allowed)
        allowed += a != 0;
    EXPECT_EQ(allowed, 2);
    // The Asian script without an Asian engine leaves the table empty.
    ASSERT_EQ(vek_set_script(env, 1), 0);
    ASSERT_EQ(vek_set_full_charset(env), 0);
    for (uint8_t a : env->allowed)
        ASSERT_EQ(a, 0);
    vekD_destroy_vek(env);
}

namespace {
std::string folder_of(const char* path)
{
    std::string copy = path;
    return dirname(copy.data());
}
} // namespace

TEST(Charsets, AsianEngineReceivesTheListAndGivesItsDefaultSet)
{
    fakes::Installed stages;
    // The character set is the second interface's.
    const std::string folder = folder_of(FAKE_ASIAN_V2);
    const std::string name = std::string(FAKE_ASIAN_V2).substr(folder.size() + 1);
    vek_asian_library* library = vekD_load_asian_library_v2(name.c_str(), folder.c_str());
    ASSERT_NE(library, nullptr);
    void* engine = vekD_load_asian_ocr_v2(library, "/res/asian/asian.desc");
    stt_infos* env = vekD_create_vek(nullptr, nullptr);
    ASSERT_EQ(vekD_set_env_asianocr(env, library, engine), 0);
    ASSERT_EQ(vek_set_script(env, 1), 0);

    // The whole list goes to the engine; the classic table keeps the English letters of it.
    const uint16_t list[] = {'a', 0x4E00, 0x00F1, 'Q', 0};
    ASSERT_EQ(vek_set_limit_charset(env, list), 0);
    EXPECT_TRUE(env->allowed['a']);
    EXPECT_TRUE(env->allowed['Q']);
    EXPECT_FALSE(env->allowed[0xF1]); // not an English character
    EXPECT_FALSE(env->allowed['b']);
    void* bundle = dlopen(FAKE_ASIAN_V2, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(bundle, nullptr);
    auto lastList = reinterpret_cast<const wchar_t* (*)()>(dlsym(bundle, "asian_fake_last_list"));
    ASSERT_NE(lastList, nullptr);
    EXPECT_EQ(std::wstring(lastList()), L"a\u4E00\u00F1Q");
    dlclose(bundle);

    // The engine's default set, with the lexicon languages' letters added, in code order.
    const int size = vek_get_default_charset_size_asian_or_full_roviv(env);
    ASSERT_GT(size, 0);
    std::vector<uint16_t> set(size_t(size) + 1, 0xFFFF);
    EXPECT_EQ(vek_get_default_charset_asian_or_full_roviv(env, size, set.data()), -1); // no room for the terminator
    EXPECT_EQ(set[0], 0xFFFF);
    ASSERT_EQ(vek_get_default_charset_asian_or_full_roviv(env, size + 1, set.data()), 0);
    EXPECT_EQ(std::u16string(set.begin(), set.end() - 1), u"AB\u4E00\u4E8C");
    EXPECT_EQ(set[size_t(size)], 0);

    EXPECT_STREQ(vek_asian_get_version_number(library), "asian 2.1");
    EXPECT_EQ(vek_asian_get_sha(library), nullptr); // the bundle has no such entry
    vekD_destroy_vek(env);
    vekD_destroy_asian_ocr(library, engine);
    vekD_free_asian_library(library);
}

namespace {
struct FakeRoviv {
    std::u16string characters;
    std::vector<int> languages;
};
int roviv_default(roviv_engine*, wchar_t* buffer, int size)
{
    const wchar_t* set = L"\u0627\u0628 \u0629";
    if (size < 5)
        return -1;
    std::wcscpy(buffer, set);
    return 0;
}
int roviv_first_language(roviv_engine*, int) { return 58; }
int roviv_no_latin(roviv_engine*) { return 0; }
int roviv_languages(roviv_engine* e, const int* languages, int count)
{
    reinterpret_cast<FakeRoviv*>(e)->languages.assign(languages, languages + count);
    return count == 0 ? -1 : 0;
}
int roviv_characters(roviv_engine* e, const char16_t* list)
{
    reinterpret_cast<FakeRoviv*>(e)->characters = list;
    return 0;
}
} // namespace

TEST(Charsets, RecurrentNetworkEngineSetsAndLanguages)
{
    VekStages table = fakes::all();
    table.roviv_get_default_character_set = roviv_default;
    table.roviv_get_nth_language = roviv_first_language;
    table.roviv_has_latin_reprocessing = roviv_no_latin;
    table.vek_rnnocr_set_languages = roviv_languages;
    table.vek_rnnocr_set_character_set = roviv_characters;
    table.vek_rnnocr_close = [](roviv_engine*) {};
    fakes::Installed stages(table);
    stt_infos* env = vekD_create_vek(nullptr, nullptr);
    const int languages[] = {58, 78};
    // No engine attached: refused without a message.
    EXPECT_EQ(vek_set_languages_roviv(env, languages, 2), -3);
    EXPECT_EQ(vek_get_default_charset_size_asian_or_full_roviv(env), -1);

    FakeRoviv engine;
    env->roviv = reinterpret_cast<roviv_engine*>(&engine);
    ASSERT_EQ(vek_set_script(env, 3), 0);
    EXPECT_EQ(vek_set_languages_roviv(env, languages, 2), 0);
    EXPECT_EQ(engine.languages, (std::vector<int>{58, 78}));
    EXPECT_EQ(vek_set_languages_roviv(env, languages, 0), -1); // the engine's own answer

    const uint16_t list[] = {0x627, 'x', 0};
    ASSERT_EQ(vek_set_limit_charset(env, list), 0);
    EXPECT_EQ(engine.characters, u"\u0627x");
    std::vector<uint16_t> set(16, 0);
    ASSERT_EQ(vek_get_default_charset_asian_or_full_roviv(env, 16, set.data()), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(set.data())), u"\u0627\u0628\u0629");
    // On the classic script the engine does not count as loaded.
    ASSERT_EQ(vek_set_script(env, 0), 0);
    EXPECT_EQ(vek_get_default_charset_size_asian_or_full_roviv(env), -1);
    env->roviv = nullptr;
    vekD_destroy_vek(env);
}
