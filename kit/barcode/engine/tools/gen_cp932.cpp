// Writes the code page 932 to Unicode table of the QR Kanji mode, from glibc's iconv:
// rows for the single bytes (lead 0x00) and the lead bytes 0x81-0x9F and 0xE0-0xFC,
// 256 code points each, 0 where the code has no mapping.
#include <cerrno>
#include <cstdio>
#include <iconv.h>

static unsigned convert(iconv_t cd, const unsigned char* in, size_t len)
{
    char* src = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
    unsigned char out[16];
    char* dst = reinterpret_cast<char*>(out);
    size_t in_left = len, out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &src, &in_left, &dst, &out_left) == size_t(-1) || in_left != 0 || sizeof out - out_left != 4)
        return 0;
    return unsigned(out[0]) << 24 | unsigned(out[1]) << 16 | unsigned(out[2]) << 8 | out[3];
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    iconv_t cd = iconv_open("UTF-32BE", "CP932");
    if (cd == iconv_t(-1))
        return 1;
    FILE* f = std::fopen(argv[1], "w");
    if (!f)
        return 1;
    std::fprintf(f, "// Generated from glibc iconv (CP932); do not edit.\n");
    std::fprintf(f, "static constexpr uint16_t kCp932[61][256] = {\n");
    int mapped = 0;
    for (int row = 0; row < 61; ++row) {
        const int lead = row == 0 ? 0 : row <= 31 ? 0x80 + row : 0xE0 + (row - 32);
        std::fprintf(f, "{");
        for (int trail = 0; trail < 256; ++trail) {
            unsigned char in[2] = {static_cast<unsigned char>(lead ? lead : trail), static_cast<unsigned char>(trail)};
            unsigned u = lead ? convert(cd, in, 2) : convert(cd, in, 1);
            if (u > 0xFFFF)
                u = 0;
            mapped += u != 0 || (!lead && trail == 0);
            std::fprintf(f, "%u,", u);
        }
        std::fprintf(f, "},\n");
    }
    std::fprintf(f, "};\n// %d codes mapped\n", mapped);
    std::fclose(f);
    iconv_close(cd);
    return 0;
}
