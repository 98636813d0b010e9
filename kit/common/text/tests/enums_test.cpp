#include "text/Countries.h"
#include "text/FontFamilies.h"
#include "text/Languages.h"

#include <gtest/gtest.h>

using namespace common;

TEST(Enums, LanguageTableByNameAndValue)
{
    auto& table = Language::getGlobal();
    EXPECT_EQ(table->enumValue("ENGLISH"), Language(ENGLISH));
    EXPECT_EQ(table->values.size(), 132u);
    EXPECT_TRUE(std::is_sorted(table->values.begin(), table->values.end()));
    EXPECT_EQ(table->values.front().value, NOLANGUAGE);
    EXPECT_EQ(table->values.back().value, CHINESE_GENERIC);
    for (auto v : table->values)
        EXPECT_EQ(table->enumValue(v.string()), v);
    EXPECT_EQ(&Language::getGlobal(), &table);
    auto a = languages(), b = languages();
    EXPECT_NE(a, b);
    EXPECT_NE(a, table);
    EXPECT_EQ(a->valueToName, b->valueToName);

    // The wide table has the same names letter for letter.
    auto& wide = enums::Enum<LanguageTag, std::wstring>::getGlobal();
    for (auto v : table->values)
        EXPECT_EQ(encode_utf8(enums::Enum<LanguageTag, std::wstring>(v.value).string()), v.string());
    EXPECT_EQ(wide->values.size(), 132u);
}

TEST(Enums, UnknownNameErrorListsEveryName)
{
    for (std::string name : { "English", "" }) {
        try {
            Language::getGlobal()->enumValue(name);
            ADD_FAILURE();
        } catch (const common::KitError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(
                          "could not convert string to enum: bad value \ngot: " + name + "\nexpected one of: ", 0),
                0u);
        }
    }
    try {
        Alphabet::getGlobal()->enumValue("LATIN");
        ADD_FAILURE();
    } catch (const common::KitError& e) {
        EXPECT_EQ(std::string(e.what()),
            "could not convert string to enum: bad value \ngot: LATIN\nexpected one of: UNKNOWN_ALPHABET "
            "ARABIC_ALPHABET CHINESE_ALPHABET JAPANESE_ALPHABET KOREAN_ALPHABET LATIN_ALPHABET "
            "THAI_ALPHABET GREEK_ALPHABET CYRILLIC_ALPHABET HEBREW_ALPHABET GENERAL_ALPHABET ");
    }
}

TEST(Enums, LanguageMappings)
{
    struct Case {
        LanguageE l;
        AlphabetE alphabet;
        bool farEast;
        const char* script;
        const char* tag;
    } cases[] = {
        { NOLANGUAGE, UNKNOWN_ALPHABET, false, "latn", "" },
        { CHINESE_GENERIC, UNKNOWN_ALPHABET, false, "latn", "not supported" },
        { SCHINESE, CHINESE_ALPHABET, true, "hani", "ZHS" },
        { TCHINESE, CHINESE_ALPHABET, true, "hani", "ZHT" },
        { PORTUGUESE, LATIN_ALPHABET, false, "latn", "not supported" },
        { BRAZILIAN, UNKNOWN_ALPHABET, false, "latn", "not supported" },
        { SERBIAN, CYRILLIC_ALPHABET, false, "latn", "not supported" },
        { SERBIAN_LATIN, UNKNOWN_ALPHABET, false, "latn", "not supported" },
        { FARSI, UNKNOWN_ALPHABET, false, "latn", "not supported" },
        { JAPANESE, JAPANESE_ALPHABET, true, "kana", "JAN" },
        { KOREAN, KOREAN_ALPHABET, true, "hang", "KOR" },
        { MALAY, UNKNOWN_ALPHABET, true, "latn", "not supported" },
        { INDONESIAN, UNKNOWN_ALPHABET, false, "latn", "not supported" },
        { ENGLISH, LATIN_ALPHABET, false, "latn", "ENG" },
        { static_cast<LanguageE>(14), UNKNOWN_ALPHABET, false, "latn", "not supported" },
    };
    for (auto& c : cases) {
        Language l(c.l);
        EXPECT_EQ(get_alphabet_of_language(l).value, c.alphabet) << c.l;
        EXPECT_EQ(is_far_east(l), c.farEast) << c.l;
        EXPECT_STREQ(get_open_type_script_tag(l), c.script) << c.l;
        EXPECT_STREQ(get_open_type_language_tag(l), c.tag) << c.l;
    }
    std::wstring out = L"old";
    int_to_string(Language(ARABIC), 305, out);
    EXPECT_EQ(out, (std::wstring { 0x663, 0x660, 0x665 }));
    int_to_string(Language(FARSI), 305, out);
    EXPECT_EQ(out, (std::wstring { 0x6F3, 0x6F0, 0x6F5 }));
    int_to_string(Language(ENGLISH), 0, out);
    EXPECT_EQ(out, L"0");
}

TEST(Enums, CountriesAndSpokenLanguages)
{
    auto table = countries();
    ASSERT_EQ(table->values.size(), 106u);
    EXPECT_EQ(table->values.front().value, UNITED_STATES);
    EXPECT_EQ(table->values.back().value, ALL_COUNTRY);

    std::vector<Language> v { Language(ENGLISH) };
    spokenLanguages(Country(BELGIUM), v);
    std::vector<Language> expected { ENGLISH, FRENCH, DUTCH, ENGLISH, GERMAN };
    EXPECT_EQ(v, expected);

    struct Case {
        int country;
        std::vector<Language> languages;
    } cases[] = {
        { SOUTH_KOREA, {} }, { ALL_COUNTRY, {} }, { HUNGARY, {} }, { 0, {} }, { 999, {} },
        { ISRAEL, { ENGLISH } }, { TRINIDAD_Y_TOBAGO, { SPANISH } }, { TAIWAN, { SCHINESE, ENGLISH } },
        { SWITZERLAND, { GERMAN, FRENCH, ITALIAN } },
    };
    for (auto& c : cases) {
        std::vector<Language> got;
        spokenLanguages(Country(static_cast<CountryE>(c.country)), got);
        EXPECT_EQ(got, c.languages) << c.country;
    }
}

TEST(Enums, FontFamilies)
{
    auto& t = FontFamily::getGlobal();
    EXPECT_EQ(t->enumValue("Arial").value, 1);
    EXPECT_EQ(t->enumValue("Times New Roman").value, 0);
    EXPECT_EQ(t->enumValue("Unknown font family").value, 33);
    EXPECT_EQ(t->enumValue("MS PMincho").value, 4);
    EXPECT_THROW(t->enumValue("MS-PMincho"), common::KitError);
    ASSERT_EQ(t->values.size(), 34u);
    for (int i = 0; i < 34; ++i)
        EXPECT_EQ(t->values[i].value, i);
    auto a = fontFamilies(), b = fontFamilies();
    EXPECT_NE(a, b);
    EXPECT_NE(a, t);
    EXPECT_EQ(a->nameToValue, t->nameToValue);
}
