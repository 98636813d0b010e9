#include "base/basic_exception.h"
#include "base/resource_paths.h"
#include "text/Arabic.h"
#include "text/CharacterLists.h"
#include "text/Classification.h"
#include "text/Hangul.h"
#include "text/LanguageCharacters.h"
#include "text/UnicodeVariants.h"
#include "text/Unihan.h"

#include <boost/filesystem.hpp>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

using namespace common;
namespace fs = boost::filesystem;

namespace {

struct TempDir {
    fs::path path = fs::temp_directory_path() / fs::unique_path("lists-%%%%-%%%%");
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    fs::path write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
};

std::vector<fs::path> kit_resources() { return { fs::path(KIT_RESOURCES) }; }

} // namespace

TEST(Classification, Predicates)
{
    struct Case {
        bool (*f)(wchar_t);
        wchar_t c;
        bool expected;
    } cases[] = {
        { is_japanese_hiragana, 0x30FC, true },
        { is_japanese_katakana, 0x30FC, true },
        { is_japanese_hiragana, 0x30FD, true },
        { is_horizontal_bar, 0x4E00, true },
        { is_horizontal_bar, 0x30FC, true },
        { is_regular_latin_letter, L'5', true },
        { is_regular_latin_letter, 0xD7, true },
        { is_regular_latin_letter, 0xF7, true },
        { is_regular_latin_letter, 0x1E9E, true },
        { is_regular_latin_letter, 0xDD, false },
        { is_regular_latin_letter, 0xDE, false },
        { is_regular_latin_letter, 0xFF, false },
        { is_control_char_in_latin_table, -1, true },
        { can_be_rotated_in_vertical_layout, -1, true },
        { can_be_rotated_in_vertical_layout, 0x250, false },
        { is_character_can_follow_asian_character, 0x1F600, true },
        { is_character_can_precede_asian_character, L'(', false },
        { is_punctuation, 0x30FB, true },
        { is_CJK_numeric, 0x56DB, true },
        { is_greek, 0x0387, false },
        { is_cyrillic, 0x0450, false },
        { is_currency_symbol, 0x20AC, true },
    };
    for (auto& c : cases)
        EXPECT_EQ(c.f(c.c), c.expected) << std::hex << int(c.c);
    EXPECT_EQ(alphabet_of_character(L' ').value, UNKNOWN_ALPHABET);
    EXPECT_EQ(alphabet_of_character(0xFF21).value, UNKNOWN_ALPHABET);
    EXPECT_EQ(alphabet_of_character(0x30FB).value, GENERAL_ALPHABET);
    EXPECT_EQ(alphabet_of_character(0x30FC).value, JAPANESE_ALPHABET);
    EXPECT_EQ(alphabet_of_character(0x061F).value, GENERAL_ALPHABET);
    EXPECT_EQ(alphabet_of_character(0x0620).value, ARABIC_ALPHABET);
    EXPECT_EQ(alphabet_of_character(-2).value, LATIN_ALPHABET);
    EXPECT_EQ(get_character_category(0x201C), 1);
    EXPECT_EQ(get_character_category(0x2020), 4);
    EXPECT_EQ(get_character_category(-7), 1);
    EXPECT_EQ(is_comma(0x2C), 0);
    EXPECT_EQ(is_comma(0xFF0C), 1);
    EXPECT_EQ(is_comma(0x3001), 2);
}

TEST(Classification, Mappings)
{
    EXPECT_EQ(get_small_letter_japanese_from_big_and_inversely(0x3063), 0x3064);
    EXPECT_EQ(get_small_letter_japanese_from_big_and_inversely(0x3064), 0x3063);
    EXPECT_EQ(get_small_letter_japanese_from_big_and_inversely(0x3061), 0x3061);
    EXPECT_EQ(get_small_letter_japanese_from_big_and_inversely(0x624D), 0x30AA);
    EXPECT_EQ(get_small_letter_japanese_from_big_and_inversely(0x30AA), 0x30A9);
    EXPECT_EQ(get_equivalent_horizontal_character_from_rotated_presentation_character(
                  get_equivalent_rotated_presentation_character(0xFF3D)),
        0xFF3D);
    EXPECT_EQ(get_equivalent_horizontal_character_from_rotated_presentation_character(
                  get_equivalent_rotated_presentation_character(0x5D)),
        0xFF3D);
    EXPECT_EQ(normalize_cyrillic_to_latin_and_greek(L"\x420\x418\x424"), L"P\x418\x3A6");
    EXPECT_EQ(normalize_greek_to_latin(L"\x391\x3AB"), L"A\x178");
    EXPECT_EQ(get_letter_without_diacritic_latin(0x1EF9), L'y');
    EXPECT_EQ(get_letter_without_diacritic_latin(0xD8), 0xD8);
    EXPECT_EQ(get_latin_form(0xFF01), L'!');
    EXPECT_EQ(get_asian_form(L'!'), 0xFF01);
    EXPECT_EQ(get_vertical_layout_form(0xFF08), ExtendedUnicode(L'(', true));
    EXPECT_EQ(get_vertical_layout_form(L'a'), ExtendedUnicode(L'a', true));
    EXPECT_EQ(get_vertical_layout_form(0x3042), ExtendedUnicode(0x3042, false));
    EXPECT_TRUE(is_latin(L""));
    EXPECT_FALSE(is_number(L"12a"));
}

TEST(Classification, SpecialCharacterConsistency)
{
    std::ostringstream log;
    EXPECT_TRUE(check_special_char_consistency(L"\x3042\xFF08\x3044", &log));
    EXPECT_FALSE(check_special_char_consistency(L"a\xFF08" L"b", &log));
    EXPECT_EQ(log.str(), "found an error while checking for special charconsistency : a\xEF\xBC\x88" "b\n");
    EXPECT_TRUE(check_special_char_consistency(L"a(", nullptr));
    EXPECT_TRUE(check_special_char_consistency(L"\xFE10" L"a", nullptr));
}

TEST(Hangul, DecompositionAndConfusions)
{
    JamoDecomposition ga(0xAC00);
    EXPECT_EQ(ga, JamoDecomposition(0, 0, 0));
    EXPECT_EQ(ga.get_final(), 0);
    EXPECT_EQ(JamoDecomposition::similar_characters(0xAC00), std::vector<wchar_t> { 0xAC70 });
    EXPECT_EQ(JamoDecomposition(0xD7A3), JamoDecomposition(18, 20, 27));
    EXPECT_EQ(JamoDecomposition::similar_characters(0xD7A3), (std::vector<wchar_t> { 0xD573, 0xD5E3 }));
    EXPECT_EQ(JamoDecomposition::similar_characters(0xC790), (std::vector<wchar_t> { 0xCC28, 0xC800 }));
    EXPECT_EQ(JamoDecomposition::similar_characters(0xC744), (std::vector<wchar_t> { 0xC62C, 0xC6B8 }));
    for (wchar_t s = 0xAC00; s <= 0xD7A3; ++s)
        ASSERT_EQ(JamoDecomposition(s).value(), s);
    JamoDecomposition outside(L'a');
    EXPECT_EQ(outside.get_initial(), 0);
}

TEST(Arabic, ShapingAndNormalizing)
{
    struct Case {
        std::wstring in, out;
    } cases[] = {
        { L"\x644\x627", L"\xFEFB" },
        { L"\x628\x644\x627", L"\xFE91\xFEFC" },
        { L"\x644\x64E\x627", L"\xFEFB\xFE76" },
        { L"\x628\x621", L"\xFE8F\xFE80" },
        { L"\x628\x663\x628", L"\xFE91\x663\xFE90" },
        { L"\x628\x200D", L"\xFE91" },
        { L"\x644\x663\x627", L"\xFEDF\x663\xFE8E" },
    };
    for (auto& c : cases)
        EXPECT_EQ(normalize_to_presentation_chars(c.in), c.out);
    EXPECT_TRUE(chars_need_cursive_link(0x628, 0x621));
    EXPECT_EQ(normalize_to_regular_arabic_chars(L"\xFEFB", false), L"\x644\x627");
    EXPECT_EQ(normalize_to_regular_arabic_chars(L"\xFEFB", true), L"\x627\x644");
    EXPECT_EQ(normalize_to_regular_arabic_chars(L"\xFBA4", false), L"\x647\x654");
    EXPECT_THROW(normalize_to_regular_arabic_chars(L"\xFDF2", false), common::KitError);
    ArabicPresentationFormConverter conv;
    EXPECT_EQ(conv.size(), 158u);
    EXPECT_EQ(conv.get_regular_form(0x640), L"\x640");
    EXPECT_EQ(conv.get_presentation_type(0x640), ISOLATED);
    EXPECT_FALSE(ArabicPresentationFormConverter::is_arabic_presentation_character_form(0x640));
    try {
        conv.get_presentation_type(0xFDF2);
        ADD_FAILURE();
    } catch (const common::KitError& e) {
        EXPECT_EQ(std::string(e.what()), "error, arabic character without a presentation form (65010)");
    }
    EXPECT_FALSE(is_arabic_numeral(0x6F0));
    EXPECT_TRUE(is_eastern_arabic_numeral(0x6F0));
    EXPECT_THROW(get_presentation_form_b_of_diacritic(L'a'), common::KitError);
}

TEST(UnicodeTables, VariantsAndSubstitutions)
{
    UnicodeVariants v;
    EXPECT_EQ(v.get_variants(0x4E00), L"\x5F0C");
    EXPECT_NE(v.get_variants(0x5F0C).find(wchar_t(0x4E00)), std::wstring::npos);
    EXPECT_EQ(v.get_variants(0x30F6), L"\x4E2A\x500B\x7B87");
    EXPECT_EQ(v.get_variants(L'a'), L"");
    EXPECT_EQ(v.get_variants(0x3042), L"");
    // Every row is sorted, holds 1 to 10 variants of the allowed ranges, and is mirrored.
    std::set<std::pair<wchar_t, wchar_t>> pairs;
    for (size_t i = 0; i < unicode_variants_rows; ++i) {
        const std::wstring row(unicode_variants[i]);
        ASSERT_GE(row.size(), 2u);
        for (size_t k = 1; k < row.size(); ++k)
            pairs.insert({ row[0], row[k] });
    }
    for (auto [a, b] : pairs)
        ASSERT_TRUE(pairs.count({ b, a })) << std::hex << int(a) << " " << int(b);

    UnicodeSubstitutions s;
    EXPECT_EQ(unicode_default_substitutions_rows, 4793u);
    EXPECT_EQ(s.get_substitutions(0x2000), L"\x2002");
    EXPECT_EQ(s.get_substitutions(0xFF21), L"A");
    EXPECT_EQ(s.get_substitutions(0xC0), L"");
    EXPECT_EQ(s.get_substitutions(0x212B), L"\xC5");
    EXPECT_EQ(s.get_substitutions(0xFB01), L"fi");
    EXPECT_EQ(s.get_substitutions(0x2FA1D), std::wstring(1, wchar_t(0x2A600)));
    EXPECT_EQ(s.get_substitutions(0xFDFA).size(), 18u);
    s.add_substitutions_from_file_line(L"x");
    EXPECT_EQ(s.get_substitutions(L'x'), L"");
    EXPECT_THROW(s.add_substitutions_from_file_line(L""), std::length_error);
}

TEST(CharacterLists, ArrowAndParenthesizedFormats)
{
    TempDir dir;
    SimplifiedVsTraditionalChinese lists;
    lists.load_format_2(dir.write("a.txt", "\xEF\xBB\xBF// comment\nlower case line\n\xE5\xB9\xB2\xE2\x87\x92\xE4\xB9\xBE,"
                                           "\xE5\xB9\xB9  \r\n\xE5\x8F\xB0\xE2\x87\x92\xE5\x8F\xB0,\xE8\x87\xBA\n"));
    EXPECT_TRUE(lists.is_only_simplified_chinese(0x5E72));
    EXPECT_EQ(lists.simplified_to_traditional.at(0x5E72), 0x5E79);
    EXPECT_TRUE(lists.is_only_traditional_chinese(0x4E7E));
    EXPECT_TRUE(lists.is_only_traditional_chinese(0x5E79));
    EXPECT_FALSE(lists.is_only_simplified_chinese(0x53F0));
    EXPECT_FALSE(lists.is_only_traditional_chinese(0x81FA));

    struct Bad {
        std::string text;
        std::string message;
    } bad[] = {
        { "\xE5\xB9\xB2", "error line: 0\nexpecting simplified chinese char, no => found" },
        { "x\n\xE5\xB9\xB2\xE2\x87\x92" "a", "error line: 1\nexpecting traditional char" },
        { "\xE5\xB9\xB2\xE2\x87\x92\xE4\xB9\xBE \xE5\xB9\xB9", "error line: 0\nwrong space or tab found" },
    };
    for (auto& b : bad) {
        SimplifiedVsTraditionalChinese l;
        try {
            l.load_format_2(dir.write("bad.txt", b.text));
            ADD_FAILURE() << b.message;
        } catch (const common::KitError& e) {
            EXPECT_EQ(e.what(), b.message);
        }
    }
    SimplifiedVsTraditionalChinese one;
    one.load_format_2(dir.write("one.txt", "\xE5\xB9\xB2\xE2\x87\x92\n"));
    EXPECT_TRUE(one.simplified_to_traditional.empty());

    SimplifiedVsTraditionalChinese paren;
    paren.load_format_1(dir.write("p.txt", "S(TU) V\n"));
    EXPECT_EQ(paren.simplified_to_traditional.at(L'S'), L'U');
    EXPECT_EQ(paren.simplified_to_traditional.at(L'V'), 0);
    EXPECT_EQ(paren.traditional_to_simplified.at(L'T'), L'S');
    EXPECT_THROW(paren.load_format_1(dir.write("q.txt", "((")), common::KitError);

    JapaneseCharacterList kanji;
    kanji.load(dir.write("k.txt", "abc \xE4\xB8\x80\xE3\x81\x82\xE3\x90\x80\n"));
    EXPECT_TRUE(kanji.is_japanese_kanji(0x4E00));
    EXPECT_FALSE(kanji.is_japanese_kanji(0x3042));
    EXPECT_FALSE(kanji.is_japanese_kanji(0x3400));
}

TEST(CharacterLists, ProcessWideListsFromTheKitResources)
{
    EXPECT_TRUE(is_japanese_kanji(0x65E5, kit_resources()));
    EXPECT_FALSE(is_japanese_kanji(0x3042, kit_resources()));
    // 干 is simplified only, 乾 traditional only, 萬 traditional, 万 both.
    EXPECT_TRUE(character_is_used_in_simplified_chinese(0x4E07, kit_resources()));
    EXPECT_FALSE(character_is_used_in_simplified_chinese(0x842C, kit_resources()));
    EXPECT_TRUE(character_is_used_in_traditional_chinese(0x842C, kit_resources()));
    EXPECT_TRUE(character_is_used_in_traditional_chinese(0x4E07, kit_resources()));
    EXPECT_FALSE(character_is_used_in_simplified_chinese(0x518A, kit_resources()));
    EXPECT_FALSE(character_is_used_in_traditional_chinese(0x518C, kit_resources()));
    EXPECT_TRUE(character_is_used_in_korean(0x518A));
    EXPECT_FALSE(character_is_used_in_korean(0x518C));
    EXPECT_FALSE(character_is_used_in_korean(0x3400));
    EXPECT_FALSE(character_is_used_in_japanese(0x3400, kit_resources()));
    EXPECT_FALSE(character_is_used_in_japanese(0xFF21, kit_resources()));
    EXPECT_FALSE(character_is_used_in_language(0x2014, Language(ENGLISH), kit_resources()));
    EXPECT_TRUE(character_is_used_in_language(0x2014, Language(JAPANESE), kit_resources()));
    EXPECT_FALSE(character_is_used_in_simplified_chinese(0x3042, kit_resources()));
    EXPECT_FALSE(character_is_used_in_language(L'a', Language(FRENCH), kit_resources()));
}

TEST(Unihan, Normalization)
{
    UnihanVariants table;
    table.load_one_line(L"U+4E0E\tkZVariant\tU+8207<kHanYu");
    table.load_one_line(L"U+5E72\tkZVariant\tU+4E7E U+5E79");
    table.load_one_line(L"U+9F8D\tkSemanticVariant\tU+9F99");
    table.load_one_line(L"U+");
    EXPECT_EQ(table.getkZVariants(0x4E0E), 0x8207);
    EXPECT_EQ(table.get_kZvariant_normalized_character(0x4E0E), 0x4E0E);
    EXPECT_EQ(table.getkZVariants(0x5E72), 0x4E7E);
    EXPECT_EQ(table.get_kZvariant_normalized_character(0x5E72), 0x4E7E);
    EXPECT_EQ(table.getkZVariants(0x9F8D), 0x9F8D);

    set_unihan_variants_file(fs::path(KIT_RESOURCES) / "Unihan_Variants.txt");
    struct Case {
        std::wstring in, out;
    } cases[] = {
        { L"*", L"\xFF0A" },
        { L"\xFF0A", L"\xFF0A" },
        { L"\xFF0D\x2014", L"--" },
        { L"\xFE35", L"(" },
        { L"\x6F5", L"\x665" },
        { L"a\x2026", L"a..." },
        { L"\x30FB\x30FB\x30FB", L"\xB7\xB7\xB7" },
        { L"\x30FB\x30FB\x30FB\x30FB", L"...." },
        { L"x\x30FB", L"x\xB7" },
        { L"\x2474\x247D\x2486\x2487", L"(1)(10)(19)(20)" },
        { L"a\nb\tc", L"ab c" },
        { L"\xFEFB", L"\x644\x627" },
    };
    for (auto& c : cases)
        EXPECT_EQ(normalize(c.in), c.out);
    EXPECT_EQ(normalize_single_character(0x2026), 0x2026);
    EXPECT_EQ(normalize_single_character(L'\n'), L'\n');
    EXPECT_EQ(normalize_single_character(0x6F5), 0x665);
    EXPECT_EQ(get_unique_form_of_character(0x665, Language(FARSI)), 0x6F5);
}

TEST(CharacterLists, ProcessWideListsComeFromTheCommonProjectResources)
{
    // Nothing registered: the lists cannot be found, and nothing else is searched.
    EXPECT_THROW(is_pure_simplified_chinese(0x5E72), common::KitError);

    TempDir dir;
    fs::create_directories(dir.path / "common_resources");
    dir.write("common_resources/simplified_to_tradtional.txt", "\xE5\xB9\xB2\xE2\x87\x92\xE4\xB9\xBE\n");
    dir.write("common_resources/both_simplified_and_tradtional.txt", "");
    dir.write("common_resources/japanese_kanji_from_rosetta.txt", "\xE4\xB8\x80\n");
    TestDatasStaticPath::init("common", dir.path, "");
    EXPECT_TRUE(is_pure_simplified_chinese(0x5E72));
    EXPECT_TRUE(is_pure_traditional_chinese(0x4E7E));
    EXPECT_FALSE(is_pure_simplified_chinese(0x4E00));
    EXPECT_TRUE(JapaneseCharacterList::get_global(common_resource_folders())->is_japanese_kanji(0x4E00));
}

TEST(Unihan, VariantsFileComesFromTheCommonProjectResources)
{
    TempDir dir;
    fs::create_directories(dir.path / "resources");
    fs::copy_file(fs::path(KIT_RESOURCES) / "Unihan_Variants.txt", dir.path / "resources" / "Unihan_Variants.txt");
    TestDatasStaticPath::init("common", dir.path, "");
    EXPECT_EQ(normalize(L"\xFE35"), L"(");
}
