// Text encoding of symbol contents: a QR Code (and the other plug-ins' symbols) carries bytes;
// they are read as UTF-8, as Shift_JIS or as they are, and turned into UTF-16.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CSJISConversion {
public:
    struct SJIS2Unicode {
        uint16_t code;
        uint16_t unicode;
    };
    static int HasJSISCode(uint16_t code);
    static uint16_t GetUnicodeForJSIS(uint16_t code);
    static bool SJIS2UnicodeCompare(const SJIS2Unicode& a, const SJIS2Unicode& b) { return a.code < b.code; }
    static size_t TableSize();
};

class CQRCodeEncodingDetection {
public:
    // output holds n + 1 units; in the 16-bit form it may be the input itself.
    static void ConvertQRCodeResult(const uint8_t* input, size_t n, char16_t* output, uint32_t utf8, uint32_t sjis);
    static void ConvertQRCodeResult(const char16_t* input, size_t n, char16_t* output, uint32_t utf8, uint32_t sjis);

    static int IsValidUTF8(const uint8_t* input, size_t n);
    static int IsValidUTF8(const char16_t* input, size_t n);
    static int AnalyzeUTF8String(const uint8_t* input, size_t n);
    static int AnalyzeUTF8Character(const uint8_t* input, size_t position, int continuation,
                                    std::array<int, 25>& counts);
    static size_t ConvertUt8ToUtf16(const uint8_t* bytes, size_t n, char16_t* output, size_t capacity);
    static int IsValidSJIS(const uint8_t* input, size_t n);
    static int IsValidSJIS(const char16_t* input, size_t n);
    static size_t ConvertJSISToUtf16(const uint8_t* bytes, size_t n, char16_t* output, size_t capacity);

    // Script groups of code points; 24 for a code point of no listed script.
    static int CharacterGroup(uint32_t code_point);
};
