#include "alphabets.h"

#include "base/basic_exception.h"
#include "base/resource_paths.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <algorithm>

namespace
{

using namespace ocr;
using common::LanguageE;
using Langs = std::vector<LanguageE>;

bool has(const std::wstring& text, wchar_t c) { return text.find(c) != std::wstring::npos; }

bool sorted_unique(const std::wstring& t)
{
    return std::adjacent_find(t.begin(), t.end(), [](wchar_t a, wchar_t b) { return a >= b; }) == t.end();
}

TEST(Alphabets, TableSizes)
{
    struct Case {
        LanguageE language;
        size_t size;
    };
    EXPECT_EQ(get_latin_alphabet().size(), 103u);
    EXPECT_FALSE(has(get_latin_alphabet(), L' '));
    EXPECT_TRUE(sorted_unique(get_alphabet(Langs { common::ENGLISH }, CHARSET_PLAIN)));
    EXPECT_EQ(get_alphabet(Langs { common::ENGLISH }, CHARSET_PLAIN).size(), 103u);
    for (const Case& c : std::vector<Case> { { common::GREEK, 74 }, { common::RUSSIAN, 118 }, { common::GERMAN, 113 },
             { common::FRENCH, 103 + 30 }, { common::HEBREW, 103 + 30 }, { common::SWEDISH, 0 },
             { common::NOLANGUAGE, 0 } })
        EXPECT_EQ(get_alphabet(Langs { c.language }, CHARSET_PLAIN).size(), c.size) << int(c.language);
    EXPECT_EQ(get_arabic_or_farsi_alphabet(common::ARABIC).size(), 138u);
    EXPECT_EQ(get_arabic_or_farsi_alphabet(common::FARSI).size(), 152u);
    EXPECT_EQ(get_arabic_or_farsi_alphabet(common::ENGLISH).size(), 128u);
    EXPECT_EQ(get_vietnamese_alphabet().size(), 179u);
    EXPECT_EQ(get_vietnamese_charset().size(), 64u);
    EXPECT_EQ(get_alphabet(common::THAI).size(), 103u + 77u);
}

TEST(Alphabets, DecorationsAndLists)
{
    EXPECT_EQ(get_alphabet(std::vector<LanguageE> {}, CHARSET_WITH_SPACE), L" ");
    EXPECT_EQ(get_alphabet(std::vector<LanguageE> {}, CHARSET_WITH_SEPARATOR_AND_SPACE), L"\x1F ");
    EXPECT_EQ(get_alphabet(std::vector<LanguageE> {}, CHARSET_PLAIN), L"");
    const auto plain = get_alphabet(Langs { common::ENGLISH, common::GERMAN }, CHARSET_PLAIN);
    EXPECT_EQ(plain.size(), 113u);
    EXPECT_TRUE(sorted_unique(plain));
    EXPECT_EQ(get_alphabet(Langs { common::ENGLISH, common::GERMAN }, CHARSET_WITH_SPACE), plain + L" ");
    EXPECT_EQ(get_alphabet(Langs { common::FRENCH, common::FRENCH }, 2), get_alphabet(Langs { common::FRENCH }, 2));
    EXPECT_EQ(get_alphabet(
                  std::vector<std::pair<LanguageE, float>> { { common::GERMAN, 0.1f }, { common::FRENCH, 5.0f } }, 2),
        get_alphabet(Langs { common::GERMAN, common::FRENCH }, 2));
    EXPECT_EQ(get_alphabet(Langs { common::ENGLISH }, 7), get_alphabet(Langs { common::ENGLISH }, CHARSET_PLAIN));
}

// A page's alphabets take the other alphabets' letters away and keep everything else: digits,
// punctuation, symbols, the Greek question mark and the Cyrillic thousands sign.
TEST(Alphabets, PageAlphabetsKeepTheirLettersAndEveryNonLetter)
{
    const std::wstring model = L"Ae\u00E9\u1EA1\u0435\u0416\u03BF\u03A9" L"09.,;?\u00AB\u20AC\u00D7\u037E\u0482";
    struct Case {
        std::vector<common::AlphabetE> alphabets;
        std::wstring kept;
    };
    const std::wstring marks = L"09.,;?\u00AB\u20AC\u00D7\u037E\u0482";
    const Case cases[] = {
        { {}, model },
        { { common::LATIN_ALPHABET }, L"Ae\u00E9\u1EA1" + marks },
        { { common::CYRILLIC_ALPHABET }, L"\u0435\u0416" + marks },
        { { common::GREEK_ALPHABET }, L"\u03BF\u03A9" + marks },
        { { common::LATIN_ALPHABET, common::GREEK_ALPHABET }, L"Ae\u00E9\u1EA1\u03BF\u03A9" + marks },
    };
    for (const Case& c : cases)
        EXPECT_EQ(keep_letters_of_alphabets(model, c.alphabets), c.kept) << c.alphabets.size();
}

TEST(Alphabets, RecognitionSetsOfArabicAndVietnamese)
{
    const auto arabic_set = get_charset(Langs { common::ARABIC }, 2);
    const auto arabic_alphabet = get_alphabet(Langs { common::ARABIC }, 2);
    EXPECT_TRUE(has(arabic_set, L'a'));
    for (wchar_t c = 0x660; c <= 0x669; ++c)
        EXPECT_TRUE(has(arabic_set, c));
    EXPECT_TRUE(has(arabic_alphabet, L'7'));
    EXPECT_FALSE(has(arabic_alphabet, L'a'));
    const auto vn_set = get_charset(Langs { common::VIETNAMESE }, 2);
    const auto vn_alphabet = get_alphabet(Langs { common::VIETNAMESE }, 2);
    EXPECT_TRUE(has(vn_set, 0x300));
    EXPECT_TRUE(has(vn_set, L'A'));
    EXPECT_FALSE(has(vn_set, 0xC0));
    EXPECT_TRUE(has(vn_alphabet, 0xC0)); // A with grave, precomposed
    EXPECT_FALSE(has(vn_alphabet, 0x300));
    const auto greek = get_alphabet(Langs { common::GREEK }, 2);
    EXPECT_FALSE(std::any_of(greek.begin(), greek.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }));
}

TEST(Alphabets, Utf8Labels)
{
    const auto utf8 = get_utf8_alphabet(L"\u00E9a");
    ASSERT_EQ(utf8.size(), 2u);
    EXPECT_EQ(utf8[0], "\xC3\xA9");
    EXPECT_EQ(utf8[1], "a");
    EXPECT_TRUE(get_utf8_alphabet(L"").empty());
    const auto map = get_utf8_target_labels({ "a", "b", "a" });
    EXPECT_EQ(map.at("a"), 2);
    EXPECT_EQ(map.at("b"), 1);
}

TEST(Alphabets, ResourceCharacterLists)
{
    const auto root = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("alphabets-%%%%%%");
    boost::filesystem::create_directories(root / "resources" / "korean_texts");
    {
        boost::filesystem::ofstream out(
            root / "resources" / "korean_texts" / "list_characters_korean.txt", std::ios::binary);
        out << "\xEA\xB0\x80\xEB\x82\x98\r\n\xEB\x8B\xA4\n";
    }
    common::TestDatasStaticPath::init("DUVIZAZivezo", root, root);
    const auto korean = get_korean_alphabet();
    EXPECT_EQ(korean, std::wstring(L"\uAC00\uB098\r\uB2E4"));
    const auto sorted = get_alphabet(Langs { common::KOREAN }, CHARSET_PLAIN);
    EXPECT_EQ(sorted.front(), L'\r');
    EXPECT_THROW(get_japanese_alphabet(), common::KitError);
    boost::filesystem::remove_all(root);
}

TEST(LabelAlphabet, PlaceholderFirstSpaceKeptBlankLast)
{
    const auto alphabet = make_label_alphabet(get_alphabet(Langs { common::ENGLISH, common::FRENCH }, CHARSET_PLAIN));
    ASSERT_FALSE(alphabet.empty());
    EXPECT_EQ(alphabet[0], kRejectPlaceholder);
    EXPECT_TRUE(has(alphabet, L' '));
    EXPECT_TRUE(sorted_unique(alphabet.substr(1)));
    EXPECT_NO_THROW(check_label_alphabet(alphabet, int(alphabet.size()) + 1));
    // The placeholder given among the characters is not repeated; spaces are not doubled.
    EXPECT_EQ(make_label_alphabet(std::wstring(L"b a\uFFFD")), std::wstring(L"\uFFFD ab"));
    struct Case {
        std::wstring alphabet;
        int outputs;
    };
    for (const Case& c : std::vector<Case> { { L"\uFFFD ab", 3 }, { L"\uFFFD ab", 6 }, { L" ab", 4 },
             { L"\uFFFDab", 4 }, { L"\uFFFD aba", 6 }, { L"", 1 } })
        EXPECT_THROW(check_label_alphabet(c.alphabet, c.outputs), common::KitError) << c.outputs;
}

} // namespace
