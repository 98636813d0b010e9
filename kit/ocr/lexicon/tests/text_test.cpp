// The lexicon's text services: number and UTF-8 conversions, list clean-ups, line reading and
// the regular-expression wrapper.
#include "lex_text.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(LexiconText, ConvertStringToIntTakesDigitsOnly)
{
    struct Case {
        const char* text;
        int value;
    };
    for (const Case& c : { Case { "255", 255 }, Case { "", 0 }, Case { "007", 7 }, Case { "-1", -1 }, Case { "1a", -1 },
             Case { " 7", -1 } })
        EXPECT_EQ(Commom::Utility::ConvertStringToInt(c.text), c.value) << c.text;
}

TEST(LexiconText, WideToUtf8LeavesOutCharactersAboveTheBasicPlane)
{
    const wchar_t in[] = { 0x41, 0xE9, 0x20AC, 0x1F600, 0 };
    std::string out;
    Commom::Utility::EncodeWideCharToUtf8(in, out, 4);
    EXPECT_EQ(out, "\x41\xC3\xA9\xE2\x82\xAC");
    uint8_t b[3];
    EXPECT_EQ(zelklex_common::encode_utf8(0x1F600, b), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 3), "\xEF\x98\x80");
}

TEST(LexiconText, DecodeGivesLengthZeroForWhatOpensNoSequence)
{
    uint32_t c = 0;
    const uint8_t e[] = { 0xC3, 0xA9 };
    EXPECT_EQ(zelklex_common::decode_utf8(e, c), 2);
    EXPECT_EQ(c, 0xE9u);
    c = 7;
    const uint8_t cont[] = { 0x80, 0 };
    EXPECT_EQ(zelklex_common::decode_utf8(cont, c), 0);
    const uint8_t four[] = { 0xF0, 0x9F, 0x98, 0x80 };
    EXPECT_EQ(zelklex_common::decode_utf8(four, c), 0);
    EXPECT_EQ(c, 7u);
    // The text form drops such bytes and never reads past the end of a cut sequence.
    std::wstring w;
    zelklex_common::decode_utf8(std::string("a\x80\xC3"), w);
    EXPECT_EQ(w, L"a");
}

TEST(LexiconText, CheckIsUtf8LooksAtStructureOnly)
{
    EXPECT_TRUE(zelklex_common::check_is_utf_8("A\xC3\xA9"));
    EXPECT_TRUE(zelklex_common::check_is_utf_8(""));
    EXPECT_FALSE(zelklex_common::check_is_utf_8("\xC3"));
    EXPECT_FALSE(zelklex_common::check_is_utf_8("\x80"));
    EXPECT_FALSE(zelklex_common::check_is_utf_8("\xF8"));
}

TEST(LexiconText, RemoveMultipleLetters)
{
    uint16_t a[7] = { 'a', 'a', 'b', 'b', 'b', 'a', 9 };
    EXPECT_EQ(Commom::Utility::removeMultipleLetters_unsignedShort(a, 6), 3);
    EXPECT_EQ(a[0], 'a');
    EXPECT_EQ(a[1], 'b');
    EXPECT_EQ(a[2], 'a');
    EXPECT_EQ(a[3], 0);
    std::vector<std::string> v { "x", "x", "y" };
    EXPECT_EQ(Commom::Utility::removeMultipleLetters_string_vector(v), 2);
    EXPECT_EQ(v, (std::vector<std::string> { "x", "y" }));
}

TEST(LexiconText, GetLineFormsDifferOnTheLastLine)
{
    std::string line;
    std::istringstream crlf("ab\r\n");
    EXPECT_EQ(Commom::Utility::myGetLine(line, crlf), 4);
    EXPECT_EQ(line, "ab");
    std::istringstream bare("ab");
    EXPECT_EQ(Commom::Utility::myGetLine(line, bare), 0);
    FILE* f = tmpfile();
    fputs("ab", f);
    rewind(f);
    EXPECT_EQ(Commom::Utility::myGetLine(line, f), 2);
    EXPECT_EQ(line, "ab");
    fclose(f);
}

TEST(LexiconText, RegexKeepsItsLastFailure)
{
    CMyRegex r;
    r.Reset();
    EXPECT_FALSE(r.Match("x"));
    EXPECT_EQ(r.GetLastError(), "Regular expression is empty");
    EXPECT_FALSE(r.SetRegex("(ab"));
    EXPECT_EQ(r.GetLastError().rfind("Invalid regular expression (", 0), 0u);
    EXPECT_TRUE(r.pattern().empty());

    std::vector<std::wstring> groups;
    ASSERT_TRUE(r.SetRegex("[0-9]+"));
    EXPECT_TRUE(r.Match("123", groups));
    EXPECT_EQ(groups, (std::vector<std::wstring> { L"123" }));
    EXPECT_FALSE(r.Match("12a")); // whole-text matching
    ASSERT_TRUE(r.SetRegex("([0-9]+)-([0-9]+)"));
    EXPECT_TRUE(r.Match("12-34", groups));
    EXPECT_EQ(groups, (std::vector<std::wstring> { L"12-34", L"12", L"34" }));
}

TEST(LexiconText, CaseTablesStopBelowArabic)
{
    EXPECT_EQ(Commom::uppercase_to_lowercase['A'], uint32_t('a'));
    EXPECT_EQ(Commom::uppercase_to_lowercase[0x130], uint32_t('i'));
    EXPECT_EQ(Commom::lowercase_to_uppercase[0xB5], 0xB5u); // micro sign: no capital here
    EXPECT_EQ(Commom::lowercase_to_uppercase[0x3C2], 0x3A3u);
    EXPECT_EQ(Commom::lowercase_to_uppercase[0x3F3], 0x3F3u); // its capital came after Unicode 5.2
}
