#include "qr_encoding.h"

#include "engine_exception.h"
#include "qune_barcode_plugin.h"

#include <algorithm>
#include <string>
#include <memory>
#include <vector>

#include "sjis_table.h"

namespace {

struct Range {
    uint32_t first, last;
};
// Never counted: punctuation and symbols, and the Latin, Latin-1 and extended Latin letters.
constexpr std::array<Range, 3> COMMON_CHARACTERS = {{{0x2000, 0x27FF}, {0x2900, 0x2BFF}, {0x0000, 0x02FE}}};

struct GroupRange {
    int group;
    uint32_t first, last;
};
constexpr std::array<GroupRange, 50> CHARACTER_TYPE_RANGES = {{
    {0, 0x3000, 0x9FFF},   {0, 0x20000, 0x2A6DF}, {0, 0xF900, 0xFAFF},   {0, 0x2F800, 0x2FA1F}, {0, 0x1100, 0x11FF},
    {0, 0xFF66, 0xFFEF},   {1, 0x0370, 0x03FF},   {1, 0x1F00, 0x1FFF},   {2, 0x0400, 0x04FF},   {2, 0x0500, 0x052F},
    {2, 0x2DE0, 0x2DFF},   {2, 0xA640, 0xA69F},   {2, 0x1D2B, 0x1D78},   {3, 0x0590, 0x05FF},   {3, 0xFB1D, 0xFB4F},
    {4, 0x0600, 0x06FF},   {4, 0x0750, 0x077F},   {4, 0x08A0, 0x08FF},   {4, 0xFB50, 0xFDFF},   {4, 0xFE70, 0xFEFF},
    {4, 0x10E60, 0x10E7F}, {4, 0x1EE00, 0x1EEFF}, {5, 0x1E00, 0x1EFF},   {6, 0x0530, 0x058F},   {6, 0xFB10, 0xFB1F},
    {7, 0x0700, 0x0747},   {8, 0x0780, 0x07B1},   {9, 0x07C0, 0x07FA},   {10, 0x0800, 0x083E}, {11, 0x0840, 0x085F},
    {12, 0x0900, 0x0DFF},  {13, 0x0E00, 0x0E5B},  {14, 0x0E80, 0x0EDF},  {15, 0x0F00, 0x0FDA},  {16, 0x1000, 0x109F},
    {16, 0xAA60, 0xAA7F},  {17, 0x10A0, 0x10FF},  {18, 0x1200, 0x139F},  {18, 0x2D80, 0x2DDF},  {18, 0xAB00, 0xAB2F},
    {19, 0x13A0, 0x13FF},  {20, 0x1400, 0x167F},  {20, 0x18B0, 0x18FF},  {21, 0x1780, 0x17FF},  {21, 0x19E0, 0x19FF},
    {22, 0x1800, 0x18AF},  {23, 0x2800, 0x28FF},  {0, 0, 0},             {0, 0, 0},             {0, 0, 0},
}};
static_assert(CHARACTER_TYPE_RANGES.size() == 50);

int continuationsOfLead(uint8_t b)
{
    if (b >= 0xC0 && b <= 0xDF)
        return 1;
    if (b >= 0xE0 && b <= 0xEF)
        return 2;
    if (b >= 0xF0 && b <= 0xF7)
        return 3;
    return 0;
}

// The byte test shared by both input forms: a unit's low byte.
template <typename T>
uint8_t byteOf(const T* p, size_t i)
{
    return uint8_t(p[i] & 0xFF);
}

template <typename T>
int validUtf8(const T* in, size_t n)
{
    size_t i = 0;
    while (i < n) {
        const uint8_t b = byteOf(in, i);
        int c;
        if (b < 0x80)
            c = 0;
        else if (b >= 0xC0 && b <= 0xDF)
            c = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            c = 2;
        else if (b >= 0xF0 && b <= 0xF7)
            c = 3;
        else
            return 0;
        for (int k = 1; k <= c; ++k) {
            if (i + size_t(k) >= n)
                return 0;
            const uint8_t t = byteOf(in, i + size_t(k));
            if (t < 0x80 || t > 0xBF)
                return 0;
        }
        i += size_t(c) + 1;
    }
    return 1;
}

template <typename T>
int validSjis(const T* in, size_t n)
{
    bool expect_trail = false, seen_double = false;
    uint8_t lead = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t d = byteOf(in, i);
        if (!expect_trail) {
            if (d <= 0x08 || (d >= 0x0E && d <= 0x1A) || d == 0x80 || (d >= 0x85 && d <= 0x87) || d == 0xA0 || d > 0xEB)
                return 0;
            if ((d >= 0x81 && d <= 0x9F) || (d >= 0xE0 && d <= 0xEB)) {
                lead = d;
                expect_trail = true;
            }
        } else {
            if (d < 0x40 || d == 0x7F || d > 0xFC || !CSJISConversion::HasJSISCode(uint16_t(lead << 8 | d)))
                return 0;
            seen_double = true;
            expect_trail = false;
        }
    }
    return !expect_trail && seen_double;
}

// Shift_JIS bytes without a two-byte code: valid only when they hold a run of at least three
// half-width katakana (0xA1-0xDF). Latin-1 capitals fall in the same range, but three of them
// in a row are rare, while katakana words are at least that long.
constexpr int kKatakanaRun = 3;

template <typename T>
int singleByteSjis(const T* in, size_t n)
{
    int run = 0, longest = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t d = byteOf(in, i);
        if (d <= 0x08 || (d >= 0x0E && d <= 0x1A) || (d >= 0x7F && d <= 0xA0) || d > 0xDF)
            return 0;
        run = d >= 0xA1 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest >= kKatakanaRun;
}

} // namespace

// ---- Shift_JIS table ------------------------------------------------------------------------

static const CSJISConversion::SJIS2Unicode* findCode(uint16_t code)
{
    const CSJISConversion::SJIS2Unicode key{code, 0};
    auto it = std::lower_bound(SJIS_TABLE.begin(), SJIS_TABLE.end(), key, CSJISConversion::SJIS2UnicodeCompare);
    return it != SJIS_TABLE.end() && it->code == code ? &*it : nullptr;
}

int CSJISConversion::HasJSISCode(uint16_t code) { return findCode(code) != nullptr; }

uint16_t CSJISConversion::GetUnicodeForJSIS(uint16_t code)
{
    const SJIS2Unicode* row = findCode(code);
    return row ? row->unicode : 0;
}

size_t CSJISConversion::TableSize() { return SJIS_TABLE.size(); }

// ---- detection and conversion -----------------------------------------------------------------

int CQRCodeEncodingDetection::CharacterGroup(uint32_t cp)
{
    for (const GroupRange& r : CHARACTER_TYPE_RANGES)
        if (r.last != 0 && cp >= r.first && cp <= r.last)
            return r.group;
    return 24;
}

int CQRCodeEncodingDetection::IsValidUTF8(const uint8_t* input, size_t n) { return validUtf8(input, n); }
int CQRCodeEncodingDetection::IsValidUTF8(const char16_t* input, size_t n) { return validUtf8(input, n); }
int CQRCodeEncodingDetection::IsValidSJIS(const uint8_t* input, size_t n) { return validSjis(input, n); }
int CQRCodeEncodingDetection::IsValidSJIS(const char16_t* input, size_t n) { return validSjis(input, n); }

int CQRCodeEncodingDetection::AnalyzeUTF8Character(const uint8_t* in, size_t p, int c, std::array<int, 25>& counts)
{
    uint32_t cp;
    switch (c) {
    case 1:
        cp = uint32_t(in[p] & 0x1F) << 6 | (in[p + 1] & 0x3F);
        break;
    case 2:
        cp = uint32_t(in[p] & 0x0F) << 12 | uint32_t(in[p + 1] & 0x3F) << 6 | (in[p + 2] & 0x3F);
        break;
    case 3:
        cp = uint32_t(in[p] & 0x07) << 18 | uint32_t(in[p + 1] & 0x3F) << 12 | uint32_t(in[p + 2] & 0x3F) << 6 |
             (in[p + 3] & 0x3F);
        break;
    default:
        QUNE_BARCODE_THROW(QUNE_BARCODE_INVALID_ARGUMENT);
    }
    if (cp <= 128)
        return 0;
    for (const Range& r : COMMON_CHARACTERS)
        if (cp >= r.first && cp <= r.last)
            return 1;
    ++counts[size_t(CharacterGroup(cp))];
    return 1;
}

int CQRCodeEncodingDetection::AnalyzeUTF8String(const uint8_t* in, size_t n)
{
    std::array<int, 25> counts{};
    size_t p = 0;
    while (p < n) {
        const int c = continuationsOfLead(in[p]);
        // Only called on texts that passed IsValidUTF8; a cut-off sequence is refused all the same.
        if (c > 0 && (p + size_t(c) >= n || !AnalyzeUTF8Character(in, p, c, counts)))
            return 0;
        p += size_t(c) + 1;
    }
    int groups = 0;
    for (size_t g = 0; g < 24; ++g)
        groups += counts[g] != 0;
    return groups <= 1;
}

size_t CQRCodeEncodingDetection::ConvertUt8ToUtf16(const uint8_t* b, size_t n, char16_t* out, size_t)
{
    size_t i = 0, k = 0;
    while (i < n && b[i] != 0) {
        const uint8_t c = b[i];
        if (c < 0x80) {
            out[k++] = c;
            i += 1;
        } else if ((c & 0xE0) == 0xE0) {
            if (n - i < 3)
                QUNE_BARCODE_THROW(QUNE_BARCODE_FAILED);
            if (b[i + 1] == 0 || b[i + 2] == 0)
                QUNE_BARCODE_THROW(QUNE_BARCODE_INVALID_ARGUMENT);
            out[k++] = char16_t((c & 0x0F) << 12 | (b[i + 1] & 0x3F) << 6 | (b[i + 2] & 0x3F));
            i += 3;
        } else if (c >= 0xC0) {
            if (n - i < 2 || b[i + 1] == 0)
                QUNE_BARCODE_THROW(QUNE_BARCODE_INVALID_ARGUMENT);
            out[k++] = char16_t((c & 0x1F) << 6 | (b[i + 1] & 0x3F));
            i += 2;
        } else {
            QUNE_BARCODE_THROW(QUNE_BARCODE_INVALID_ARGUMENT);
        }
    }
    return k;
}

size_t CQRCodeEncodingDetection::ConvertJSISToUtf16(const uint8_t* b, size_t n, char16_t* out, size_t)
{
    std::fill(out, out + n, char16_t(0));
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        uint16_t code = b[i];
        if ((b[i] >= 0x81 && b[i] <= 0x9F) || (b[i] >= 0xE0 && b[i] <= 0xEF)) {
            if (i + 1 >= n)
                QUNE_BARCODE_THROW(QUNE_BARCODE_FAILED);
            code = uint16_t(b[i] << 8 | b[i + 1]);
            ++i;
        }
        out[k++] = char16_t(CSJISConversion::GetUnicodeForJSIS(code));
    }
    return k;
}

void CQRCodeEncodingDetection::ConvertQRCodeResult(const uint8_t* in, size_t n, char16_t* out, uint32_t utf8,
                                                   uint32_t sjis)
{
    bool ascii = true;
    for (size_t i = 0; i < n; ++i)
        ascii = ascii && in[i] <= 126;
    if (!ascii && IsValidUTF8(in, n) && utf8 == 1 && AnalyzeUTF8String(in, n)) {
        const size_t k = ConvertUt8ToUtf16(in, n, out, n + 1);
        if (k > 0) {
            out[k] = 0;
            return;
        }
    }
    if (!ascii && (IsValidSJIS(in, n) || singleByteSjis(in, n)) && sjis == 1) {
        const size_t k = ConvertJSISToUtf16(in, n, out, n + 1);
        if (k > 0) {
            out[k] = 0;
            return;
        }
    }
    for (size_t i = 0; i < n; ++i)
        out[i] = in[i];
}

void CQRCodeEncodingDetection::ConvertQRCodeResult(const char16_t* in, size_t n, char16_t* out, uint32_t utf8,
                                                   uint32_t sjis)
{
    bool ascii = true, bytes = true;
    for (size_t i = 0; i < n; ++i) {
        ascii = ascii && in[i] <= 126;
        bytes = bytes && in[i] <= 255;
    }
    auto lowBytes = [&] {
        std::vector<uint8_t> copy(n + 1, 0);
        for (size_t i = 0; i < n; ++i)
            copy[i] = uint8_t(in[i] & 0xFF);
        return copy;
    };
    if (!ascii && bytes && IsValidUTF8(in, n) && utf8 == 1) {
        const auto copy = lowBytes();
        if (AnalyzeUTF8String(copy.data(), n)) {
            const size_t k = ConvertUt8ToUtf16(copy.data(), n, out, n + 1);
            if (k > 0) {
                out[k] = 0;
                return;
            }
        }
    }
    // Units beyond a byte are characters the engine has already decoded (Kanji mode, an ECI):
    // read as Shift_JIS bytes, their low bytes would turn into other characters.
    if (!ascii && bytes && (IsValidSJIS(in, n) || singleByteSjis(in, n)) && sjis == 1) {
        const auto copy = lowBytes();
        const size_t k = ConvertJSISToUtf16(copy.data(), n, out, n + 1);
        if (k > 0) {
            out[k] = 0;
            return;
        }
    }
    // Kanji-mode characters mark a Japanese symbol: its byte segments between them are
    // Shift_JIS too (half-width katakana, JIS X 0201 Roman), each run converted on its own.
    if (!bytes && sjis == 1) {
        std::u16string text;
        bool converted = true;
        for (size_t i = 0; i < n && converted;) {
            if (in[i] > 255) {
                text.push_back(in[i++]);
                continue;
            }
            size_t end = i;
            bool plain = true;
            for (; end < n && in[end] <= 255; ++end)
                plain = plain && in[end] <= 126;
            if (plain) {
                text.append(in + i, in + end);
            } else {
                std::vector<uint8_t> run(end - i + 1, 0);
                for (size_t k = i; k < end; ++k)
                    run[k - i] = uint8_t(in[k]);
                const size_t len = end - i;
                bool valid = validSjis(run.data(), len) == 1;
                if (!valid) { // single bytes only: any half-width katakana will do beside Kanji
                    valid = true;
                    for (size_t k = 0; k < len && valid; ++k)
                        valid = run[k] != 0 && run[k] != 0x7F && (run[k] < 0x80 || (run[k] >= 0xA1 && run[k] <= 0xDF));
                }
                if (!valid) {
                    converted = false;
                    break;
                }
                std::u16string part(len + 1, 0);
                part.resize(ConvertJSISToUtf16(run.data(), len, part.data(), len + 1));
                text += part;
            }
            i = end;
        }
        if (converted && text.size() <= n) {
            std::copy(text.begin(), text.end(), out);
            out[text.size()] = 0;
            return;
        }
    }
    if (out != in)
        for (size_t i = 0; i < n; ++i)
            out[i] = in[i];
}
