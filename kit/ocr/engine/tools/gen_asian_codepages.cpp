// Writes the four double-byte code pages of the Asian engine's results (932, 936, 949, 950) as
// lead-byte tables and pages of 256 Unicode values, from glibc's iconv: code page 932 has its own
// lead-byte table, the other three share one that gives every byte 0x81-0xFE a page. The lead
// byte 0 has page 1, the single bytes. Codes without a mapping, and those the engine's results
// never carry (932's user-defined area and its single bytes 0x80, 0xA0 and 0xFD-0xFF; 950's codes
// from 0xC6A1 on and all of lead byte 0xC7), give 0; 936's single byte 0x80 is the euro sign.
#include <cstdio>
#include <iconv.h>
#include <vector>

namespace {

unsigned convert(iconv_t cd, const unsigned char* in, size_t len)
{
    char* src = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
    unsigned char out[16];
    char* dst = reinterpret_cast<char*>(out);
    size_t inLeft = len, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &src, &inLeft, &dst, &outLeft) == size_t(-1) || inLeft != 0 || sizeof out - outLeft != 4)
        return 0;
    const unsigned u = unsigned(out[0]) << 24 | unsigned(out[1]) << 16 | unsigned(out[2]) << 8 | out[3];
    return u > 0xFFFF ? 0 : u;
}

bool lead932(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool leadShared(int b) { return b >= 0x81 && b <= 0xFE; }

unsigned particular(int page, int lead, int trail, unsigned u)
{
    if (page == 932) {
        if (lead >= 0xF0 && lead <= 0xF9)
            return 0;
        if (!lead && (trail == 0x80 || trail == 0xA0 || trail >= 0xFD))
            return 0;
    }
    if (page == 936 && !lead && trail == 0x80)
        return 0x20AC;
    if (page == 950 && ((lead == 0xC6 && trail >= 0xA1) || lead == 0xC7))
        return 0;
    return u;
}

bool writePages(FILE* f, int page, const char* iconvName, bool (*isLead)(int))
{
    iconv_t cd = iconv_open("UTF-32BE", iconvName);
    if (cd == iconv_t(-1))
        return false;
    int pages = 1;
    for (int b = 0; b < 256; ++b)
        pages += isLead(b);
    std::fprintf(f, "constexpr uint16_t kPages%d[%d][256] = {\n", page, pages);
    for (int lead = 0; lead < 256; ++lead) {
        if (lead && !isLead(lead))
            continue;
        std::fprintf(f, "{");
        for (int trail = 0; trail < 256; ++trail) {
            const unsigned char in[2] = {static_cast<unsigned char>(lead ? lead : trail), static_cast<unsigned char>(trail)};
            unsigned u = lead ? (trail ? convert(cd, in, 2) : 0) : (trail ? convert(cd, in, 1) : 0);
            u = particular(page, lead, trail, u);
            std::fprintf(f, "%u,", u);
        }
        std::fprintf(f, "},\n");
    }
    std::fprintf(f, "};\n");
    iconv_close(cd);
    return true;
}

void writeLeads(FILE* f, const char* name, bool (*isLead)(int))
{
    std::fprintf(f, "constexpr std::array<uint8_t, 256> %s = {", name);
    int page = 1;
    for (int b = 0; b < 256; ++b)
        std::fprintf(f, "%d,", b == 0 ? 1 : isLead(b) ? ++page : 0);
    std::fprintf(f, "};\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    FILE* f = std::fopen(argv[1], "w");
    if (!f)
        return 1;
    std::fprintf(f, "// Generated from glibc iconv by gen_asian_codepages; do not edit.\n");
    writeLeads(f, "kLead932", lead932);
    writeLeads(f, "kLeadShared", leadShared);
    const bool ok = writePages(f, 932, "CP932", lead932) && writePages(f, 936, "CP936", leadShared) &&
                    writePages(f, 949, "CP949", leadShared) && writePages(f, 950, "CP950", leadShared);
    std::fclose(f);
    return ok ? 0 : 1;
}
