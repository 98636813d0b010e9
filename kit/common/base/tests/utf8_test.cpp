#include "base/Utf8.h"
#include "base/basic_exception.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace common;

namespace {

std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int x : b)
        s.push_back(static_cast<char>(x));
    return s;
}

} // namespace

TEST(Utf8, EncodesTheBoundariesOfEachLength)
{
    struct Case {
        wchar_t c;
        std::string expected;
    } cases[] = {
        { 0x7F, bytes({ 0x7F }) },
        { 0x80, bytes({ 0xC2, 0x80 }) },
        { 0x7FF, bytes({ 0xDF, 0xBF }) },
        { 0x800, bytes({ 0xE0, 0xA0, 0x80 }) },
        { 0xFFFF, bytes({ 0xEF, 0xBF, 0xBF }) },
        { 0xD800, bytes({ 0xED, 0xA0, 0x80 }) },      // surrogates are ordinary 3-byte values
        { 0x1F600, bytes({ 0xEF, 0x98, 0x80 }) },     // only the low 16 bits are encoded
    };
    for (auto& c : cases) {
        EXPECT_EQ(encode_utf8(c.c), c.expected) << std::hex << static_cast<int>(c.c);
        char buf[4];
        EXPECT_EQ(encode_utf8(c.c, buf), static_cast<int>(c.expected.size()));
        EXPECT_EQ(buf[c.expected.size()], 0);
    }
    EXPECT_EQ(decode_utf8(bytes({ 0xED, 0xA0, 0x80 })), std::wstring(1, 0xD800));
}

TEST(Utf8, SixteenBitTextEncodesAsUtf8LikeItsWideText)
{
    struct Case {
        std::vector<unsigned short> codes; // zero-terminated
        std::string expected;
    } cases[] = {
        { { 0 }, "" }, // empty
        { { 'a', 'b', 0 }, "ab" },
        { { 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0 },
            bytes({ 0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF }) },
        { { 'x', 0, 'y', 0 }, "x" }, // stops at the first zero
    };
    for (auto& c : cases)
        EXPECT_EQ(encode_utf8(c.codes.data()), c.expected);
    EXPECT_EQ(encode_utf8(static_cast<const unsigned short*>(nullptr)), "");

    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<unsigned short> codes(random() % 20);
        std::wstring wide;
        for (auto& u : codes) {
            u = static_cast<unsigned short>(1 + random() % 0xFFFF);
            wide.push_back(static_cast<wchar_t>(u));
        }
        codes.push_back(0);
        EXPECT_EQ(encode_utf8(codes.data()), encode_utf8(wide));
    }
}

// UTF-16 text comes out well-formed whatever its surrogates: a pair is one four-byte character,
// a half without its partner the replacement character, and the output checks as UTF-8.
TEST(Utf8, Utf16TextEncodesItsPairsAndReplacesLoneHalves)
{
    struct Case {
        const char* what;
        std::u16string text;
        std::string expected;
    } cases[] = {
        { "plain text", u"caf\u00e9 \u20ac", "caf\xC3\xA9 \xE2\x82\xAC" },
        { "a pair", u"a\U0001D49Cb", "a\xF0\x9D\x92\x9C" "b" },
        { "the last pair of the planes", std::u16string{ char16_t(0xDBFF), char16_t(0xDFFF) }, "\xF4\x8F\xBF\xBF" },
        { "a high half alone", std::u16string(u"zq") + char16_t(0xD800), "zq\xEF\xBF\xBD" },
        { "a low half first", std::u16string{ char16_t(0xDC00), u'x' }, "\xEF\xBF\xBDx" },
        { "two high halves", std::u16string{ char16_t(0xD800), char16_t(0xD801), char16_t(0xDC00) },
            "\xEF\xBF\xBD\xF0\x90\x90\x80" },
        { "empty", u"", "" },
    };
    for (const Case& c : cases) {
        const std::string out = encode_utf8(c.text);
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_TRUE(check_is_utf_8(out.c_str())) << c.what;
    }
}

// One code point of any plane, appended well-formed: what text files, logs and the C interface
// write, where a surrogate or a value past the last plane must not reach a reader.
TEST(Utf8, CodePointAppendsWellFormedUtf8OfAnyPlane)
{
    struct Case {
        char32_t code;
        std::string expected;
    } cases[] = {
        { 0x41, "A" },
        { 0x7FF, bytes({ 0xDF, 0xBF }) },
        { 0xFFFF, bytes({ 0xEF, 0xBF, 0xBF }) },
        { 0x10000, bytes({ 0xF0, 0x90, 0x80, 0x80 }) },
        { 0x10FFFF, bytes({ 0xF4, 0x8F, 0xBF, 0xBF }) },
        { 0xD800, "\xEF\xBF\xBD" },  // a surrogate alone is no character
        { 0xDFFF, "\xEF\xBF\xBD" },
        { 0x110000, "\xEF\xBF\xBD" }, // past the last plane
    };
    for (const Case& c : cases) {
        std::string out = "x";
        append_utf8(c.code, out);
        EXPECT_EQ(out, "x" + c.expected) << std::hex << static_cast<unsigned>(c.code);
        EXPECT_TRUE(check_is_utf_8(out.c_str()));
    }
}

TEST(Utf8, StringDecoderRefusesMalformedInputAndKeepsWhatCameBefore)
{
    struct Case {
        std::string in;
        bool throws;
        std::wstring out;
    } cases[] = {
        { "abc", false, L"abc" },
        { bytes({ 0xC0, 0x80 }), true, L"" },                   // overlong NUL
        { bytes({ 0xE0, 0x80, 0x80 }), true, L"" },             // overlong 3-byte
        { bytes({ 0xF0, 0x9F, 0x98, 0x80 }), false, L"\xFFFD" },
        { bytes({ 0xF0, 0x41, 0x41, 0x41 }), false, L"\xFFFD" }, // following bytes not inspected
        { bytes({ 0xF0, 0x41 }), false, L"\xFFFD" },             // never past the end
        { "x" + bytes({ 0xE2, 0x82 }), true, L"x" },             // truncated at the end
        { bytes({ 0x80 }), true, L"" },
        { bytes({ 0xC3, 0xA9 }), false, L"\xE9" },
    };
    for (auto& c : cases) {
        std::wstring out;
        if (c.throws) {
            try {
                decode_utf8(c.in, out);
                ADD_FAILURE() << "no error";
            } catch (const common::DocumentError& e) {
                EXPECT_STREQ(e.what(), "The string you want to decode does not fit with utf8 norm");
            }
        } else {
            EXPECT_NO_THROW(decode_utf8(c.in, out));
        }
        EXPECT_EQ(out, c.out);
    }
}

TEST(Utf8, BufferDecoderNeverReadsBeyondItsCount)
{
    // The bytes after the count are poisoned; with 2 available a 3-byte lead is truncated.
    const std::string s = bytes({ 0xE2, 0x82, 0xAC });
    wchar_t c = 0;
    EXPECT_EQ(decode_utf8(s.data(), c, 2), 0);
    EXPECT_EQ(decode_utf8(s.data(), c, 3), 3);
    EXPECT_EQ(c, 0x20AC);
    EXPECT_EQ(decode_utf8(s.data(), c, 0), 0);
    const std::string overlong = bytes({ 0xC0, 0x80 });
    EXPECT_EQ(decode_utf8(overlong.data(), c, 2), 0);
}

TEST(Utf8, StructureCheck)
{
    EXPECT_TRUE(check_is_utf_8(""));
    EXPECT_FALSE(check_is_utf_8(bytes({ 0x80 }).c_str()));
    EXPECT_FALSE(check_is_utf_8(("a" + bytes({ 0xE2 })).c_str()));
    EXPECT_TRUE(check_is_utf_8(bytes({ 0xC0, 0x80 }).c_str())); // overlong passes the structure check
    EXPECT_FALSE(check_is_utf_8(bytes({ 0xF8 }).c_str()));
}

TEST(Utf8, EncodeAppendsToExistingOutput)
{
    std::string out = "abc";
    encode_utf8(std::wstring(L"\xE9"), out);
    EXPECT_EQ(out, "abc" + bytes({ 0xC3, 0xA9 }));
}

TEST(Utf8, WideCharCoveringAByte)
{
    const std::string s = "xa" + bytes({ 0xC3, 0xA9 }) + bytes({ 0x80 }) + "yz";
    const char* p = s.c_str() + 3; // second byte of é
    EXPECT_EQ(get_wide_char(p), 0xE9);
    EXPECT_EQ(get_wide_char(s.c_str() + 2), 0xE9);
    const std::string stray = "xa" + bytes({ 0x80 }) + "q";
    EXPECT_EQ(get_wide_char(stray.c_str() + 2), L'a');

    EXPECT_EQ(get_wide_char(s.cbegin() + 2, s.cend()), 0xE9);
    EXPECT_THROW(get_wide_char(s.cend(), s.cend()), common::KitError);
    const std::string bad = bytes({ 0xC3 });
    EXPECT_THROW(get_wide_char(bad.cbegin(), bad.cend()), common::KitError);
}

TEST(Utf8, SixteenBitText)
{
    const unsigned short units[] = { 0x41, 0xD83D, 0xDE00, 0 };
    std::wstring out = L"old";
    to_wstring(units, out);
    EXPECT_EQ(out, (std::wstring { 0x41, 0xD83D, 0xDE00 }));
}

TEST(Utf8, RotatedKeywordForm)
{
    ExtendedUnicode minus(L'-', true);
    EXPECT_EQ(minus.wstring(), L"rotated(-)");
    EXPECT_EQ(minus.string(), "rotated(-)");
    EXPECT_EQ(ExtendedUnicode(0xE9).string(), bytes({ 0xC3, 0xA9 }));

    auto v = to_extended_string(L"arotated(b)c");
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], ExtendedUnicode(L'a'));
    EXPECT_EQ(v[1], ExtendedUnicode(L'b', true));
    EXPECT_EQ(v[2], ExtendedUnicode(L'c'));
    EXPECT_EQ(to_extended_string(minus.wstring()), std::vector<ExtendedUnicode> { minus });
    EXPECT_EQ(to_extended_string(L"rotated(").size(), 8u);
    try {
        to_extended_string(L"arotated(bc");
        ADD_FAILURE();
    } catch (const common::DocumentError& e) {
        EXPECT_STREQ(e.what(), "error : unmatched parenthesis while reading string : arotated(bc");
    }
    EXPECT_THROW(to_extended_string(L"rotated(b"), common::DocumentError);
}

// One character of any plane, held to the standard's well-formed sequences: every length at its
// bounds, and each way a sequence can be ill-formed.
TEST(Utf8, CharacterOfAnyPlaneOrNoneWhenIllFormed)
{
    struct Case {
        const char* bytes;
        size_t available;
        int length;
        uint32_t code;
    } cases[] = {
        { "A", 1, 1, 0x41 },
        { "\xC2\x80", 2, 2, 0x80 },
        { "\xDF\xBF", 2, 2, 0x7FF },
        { "\xE0\xA0\x80", 3, 3, 0x800 },
        { "\xEF\xBF\xBD", 3, 3, 0xFFFD },
        { "\xF0\x90\x80\x80", 4, 4, 0x10000 },
        { "\xF4\x8F\xBF\xBF", 4, 4, 0x10FFFF },
        { "\xC1\xBF", 2, 0, 0 }, // overlong
        { "\xE0\x9F\xBF", 3, 0, 0 }, // overlong
        { "\xF0\x8F\xBF\xBF", 4, 0, 0 }, // overlong
        { "\xED\xA0\x80", 3, 0, 0 }, // a surrogate
        { "\xF4\x90\x80\x80", 4, 0, 0 }, // past U+10FFFF
        { "\xE2\x82", 2, 0, 0 }, // truncated
        { "\xE2\x82\xAC", 2, 0, 0 }, // more than the bytes available
        { "\xE2\x41\xAC", 3, 0, 0 }, // not a continuation
        { "\x80", 1, 0, 0 }, // a continuation alone
        { "\xF8\x88\x80\x80\x80", 5, 0, 0 },
        { "", 0, 0, 0 },
    };
    for (const Case& c : cases) {
        uint32_t code = 0;
        EXPECT_EQ(common::utf8_character(c.bytes, c.available, code), c.length) << testing::PrintToString(c.bytes);
        if (c.length > 0) {
            EXPECT_EQ(code, c.code) << testing::PrintToString(c.bytes);
        }
    }
}
