// Text encoding detection of symbol contents: UTF-8, Shift_JIS or the bytes as they are.
#include "engine_exception.h"
#include "qr_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
    std::u16string text;
    int error = 0;
};

Outcome convert8(std::vector<uint8_t> bytes, uint32_t utf8, uint32_t sjis)
{
    std::u16string out(bytes.size() + 1, u'\0');
    try {
        CQRCodeEncodingDetection::ConvertQRCodeResult(bytes.data(), bytes.size(), out.data(), utf8, sjis);
    } catch (const CBarcodeEngineException& e) {
        return {{}, int(e.GetErrorCode())};
    }
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    return {out, 0};
}

Outcome convert16(std::vector<uint8_t> bytes, uint32_t utf8, uint32_t sjis)
{
    // The engine's form: one byte value a unit, converted in place.
    std::u16string units(bytes.begin(), bytes.end());
    units.push_back(0);
    try {
        CQRCodeEncodingDetection::ConvertQRCodeResult(units.data(), bytes.size(), units.data(), utf8, sjis);
    } catch (const CBarcodeEngineException& e) {
        return {{}, int(e.GetErrorCode())};
    }
    units.resize(std::char_traits<char16_t>::length(units.c_str()));
    return {units, 0};
}

} // namespace

TEST(QrTextEncoding, ChoosesBetweenUtf8ShiftJisAndBytes)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t utf8, sjis;
        std::u16string expected;
        int error;
    };
    const Case cases[] = {
        {"ascii is copied", {0x41, 0x42, 0x43}, 1, 1, u"ABC", 0},
        {"utf-8 e acute", {0xC3, 0xA9}, 1, 0, u"\u00E9", 0},
        {"utf-8 refused, not shift_jis either", {0xC3, 0xA9}, 0, 1, u"\u00C3\u00A9", 0},
        {"greek and cyrillic are two scripts", {0xCE, 0xB1, 0xD0, 0xB6}, 1, 0, u"\u00CE\u00B1\u00D0\u00B6", 0},
        {"one script", {0xCE, 0xB1, 0xCE, 0xB2, 0x20, 0x41}, 1, 0, u"\u03B1\u03B2 A", 0},
        {"U+0080 is not counted as text", {0xC2, 0x80}, 1, 0, u"\u00C2\u0080", 0},
        {"shift_jis hiragana a", {0x82, 0xA0}, 0, 1, u"\u3042", 0},
        {"shift_jis kanji", {0x88, 0x9F}, 0, 1, u"\u4E9C", 0},
        {"shift_jis reverse solidus", {0x81, 0x5F, 0x5C}, 0, 1, u"\u005C\u00A5", 0},
        {"lone lead byte is not shift_jis", {0x82, 0xA0, 0x82}, 0, 1, u"\u0082\u00A0\u0082", 0},
        {"japanese utf-8", {0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC}, 1, 1, u"\u65E5\u672C", 0},
        {"four-byte utf-8 cannot be converted", {0xF0, 0x9F, 0x98, 0x80}, 1, 0, u"", 1101},
        {"conversion stops at a zero byte", {0x41, 0x00, 0xC3, 0xA9}, 1, 0, u"A", 0},
        {"both refused", {0x82, 0xA0}, 0, 0, u"\u0082\u00A0", 0},
        // single-byte Shift_JIS: a run of three half-width katakana, not fewer
        {"half-width katakana word", {0xC3, 0xDE, 0xBB, 0xDE, 0x51, 0x0D, 0x0A}, 1, 1, u"\uFF83\uFF9E\uFF7B\uFF9E\u0051\r\n", 0},
        {"two latin-1 capitals stay", {0x41, 0xC4, 0xD6, 0x20, 0x42}, 1, 1, u"A\u00C4\u00D6 B", 0},
        {"katakana refused without shift_jis", {0xC3, 0xDE, 0xBB}, 1, 0, u"\u00C3\u00DE\u00BB", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto* convert : {convert8, convert16}) {
            const Outcome o = convert(c.bytes, c.utf8, c.sjis);
            EXPECT_EQ(o.error, c.error);
            if (!c.error) {
                EXPECT_EQ(o.text, c.expected);
            }
        }
    }
}

// The engine delivers Kanji-mode and ECI characters already decoded: such a text is kept as
// it stands, whatever its units' low bytes would read as in Shift_JIS.
TEST(QrTextEncoding, DecodedCharactersAreKept)
{
    struct Case {
        const char* name;
        std::u16string units;
    };
    const Case cases[] = {
        // low bytes 88 9F: the Shift_JIS code of U+4E9C
        {"kanji whose low bytes are a Shift_JIS pair", {char16_t(0x6F88), char16_t(0x5C9F)}},
        {"kanji mode text", u"\u6F22\u5B57\u30C6\u30B9\u30C8"},
        {"cyrillic from an ECI", u"\u0416\u0414 ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string buffer = c.units;
        buffer.push_back(0);
        CQRCodeEncodingDetection::ConvertQRCodeResult(buffer.data(), c.units.size(), buffer.data(), 1, 1);
        EXPECT_EQ(buffer.substr(0, c.units.size()), c.units);
    }
}

// Beside Kanji-mode characters, byte segments are Shift_JIS: each run of bytes converted on
// its own, the decoded characters kept; a run that is no Shift_JIS leaves the text unchanged.
TEST(QrTextEncoding, BytesBesideKanjiAreShiftJis)
{
    struct Case {
        const char* name;
        std::u16string units, expected;
        uint32_t sjis;
    };
    const Case cases[] = {
        {"half-width katakana after kanji", u"\u5916*\u00C0\u00DEQR", u"\u5916*\uFF80\uFF9EQR", 1},
        {"a two-byte code between kanji", u"\u5916\u0082\u00A0\u5074", u"\u5916\u3042\u5074", 1},
        {"not allowed", u"\u5916\u00C0\u00DE", u"\u5916\u00C0\u00DE", 0},
        {"a lone lead byte is no shift_jis", u"\u5916\u0082", u"\u5916\u0082", 1},
        {"a latin-1 letter beyond the katakana", u"\u5916\u00E9", u"\u5916\u00E9", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string buffer = c.units;
        buffer.push_back(0);
        CQRCodeEncodingDetection::ConvertQRCodeResult(buffer.data(), c.units.size(), buffer.data(), 1, c.sjis);
        EXPECT_EQ(std::u16string(buffer.c_str()), c.expected);
    }
}

TEST(QrTextEncoding, ShiftJisTableIsJisX0208)
{
    EXPECT_EQ(CSJISConversion::TableSize(), 7069u);
    struct Case {
        uint16_t code, unicode;
    };
    const Case cases[] = {{0x815F, 0x005C}, {0x8160, 0x301C}, {0x8161, 0x2016}, {0x817C, 0x2212}, {0x8191, 0x00A2},
                          {0x81CA, 0x00AC}, {0x5C, 0x00A5},   {0x7E, 0x203E},   {0xA1, 0xFF61},   {0xDF, 0xFF9F},
                          {0x41, 0x41},     {0x7F, 0},        {0x8740, 0},      {0xEB40, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CSJISConversion::GetUnicodeForJSIS(c.code), c.unicode) << std::hex << c.code;
        EXPECT_EQ(CSJISConversion::HasJSISCode(c.code), c.unicode != 0 || c.code == 0) << std::hex << c.code;
    }
}

TEST(QrTextEncoding, ByteTests)
{
    const uint8_t cut[] = {0xE6, 0x97};
    EXPECT_EQ(CQRCodeEncodingDetection::IsValidUTF8(cut, 2), 0);
    const uint8_t stray[] = {0x41, 0x80};
    EXPECT_EQ(CQRCodeEncodingDetection::IsValidUTF8(stray, 2), 0);
    const uint8_t single[] = {0x41, 0xB1, 0xC3};
    EXPECT_EQ(CQRCodeEncodingDetection::IsValidSJIS(single, 3), 0); // single bytes only
    const uint8_t bad_trail[] = {0x82, 0x3F};
    EXPECT_EQ(CQRCodeEncodingDetection::IsValidSJIS(bad_trail, 2), 0);
    EXPECT_EQ(CQRCodeEncodingDetection::CharacterGroup(0xFB1E), 3);
    EXPECT_EQ(CQRCodeEncodingDetection::CharacterGroup(0x10000), 24);
}
