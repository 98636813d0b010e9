// ECI character sets through the C library's converters (iconv): the assignment numbers of
// the AIM ECI register that symbols carry in practice.
#include "eci.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace qbc {
namespace {

struct EciCharset {
    int eci;
    const char* name;
};

// ECI 0 and 2 name code page 437 (the 1994 and 2000 default), 1 and 3 ISO 8859-1, 4 to 18
// the other parts of ISO 8859 (14 is not assigned), 20 Shift JIS, 21 to 24 Windows code pages,
// 25 UTF-16, 26 UTF-8, 27 and 170 ASCII, 28 to 32 the Chinese and Korean sets, 33 to 35 the
// remaining Unicode forms.
constexpr EciCharset kCharsets[] = {
    {0, "CP437"},       {1, "ISO-8859-1"},  {2, "CP437"},       {3, "ISO-8859-1"},   {4, "ISO-8859-2"},
    {5, "ISO-8859-3"},  {6, "ISO-8859-4"},  {7, "ISO-8859-5"},  {8, "ISO-8859-6"},   {9, "ISO-8859-7"},
    {10, "ISO-8859-8"}, {11, "ISO-8859-9"}, {12, "ISO-8859-10"}, {13, "ISO-8859-11"}, {15, "ISO-8859-13"},
    {16, "ISO-8859-14"}, {17, "ISO-8859-15"}, {18, "ISO-8859-16"}, {20, "CP932"},     {21, "CP1250"},
    {22, "CP1251"},     {23, "CP1252"},     {24, "CP1256"},     {25, "UTF-16BE"},    {26, "UTF-8"},
    {27, "ASCII"},      {28, "BIG5"},       {29, "GB2312"},     {30, "EUC-KR"},      {31, "GBK"},
    {32, "GB18030"},    {33, "UTF-16LE"},   {34, "UTF-32BE"},   {35, "UTF-32LE"},    {170, "ASCII"},
};

} // namespace

const char* eci_charset(int eci)
{
    for (const EciCharset& c : kCharsets)
        if (c.eci == eci)
            return c.name;
    return nullptr;
}

int eci_decode(int eci, uint32_t* units, int n)
{
    const char* name = eci_charset(eci);
    if (!name || n <= 0)
        return n;
    std::vector<char> in(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (units[i] > 0xFF)
            return n;
        in[size_t(i)] = char(units[i]);
    }
    iconv_t cd = iconv_open("UTF-32LE", name);
    if (cd == iconv_t(-1))
        return n;
    std::vector<uint32_t> out(static_cast<size_t>(n) + 1);
    char* src = in.data();
    char* dst = reinterpret_cast<char*>(out.data());
    size_t in_left = in.size(), out_left = out.size() * sizeof(uint32_t);
    const size_t done = iconv(cd, &src, &in_left, &dst, &out_left);
    iconv_close(cd);
    if (done == size_t(-1) || in_left != 0)
        return n;
    const int count = int((out.size() * sizeof(uint32_t) - out_left) / sizeof(uint32_t));
    for (int i = 0; i < count; ++i) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&out[size_t(i)]);
        units[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    return count;
}

} // namespace qbc
