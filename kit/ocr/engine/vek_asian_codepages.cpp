// The double-byte code pages of the Asian engine's results, converted to Unicode through the
// tables generated at build time (asian_codepages.inc).
#include "vek_asian_binding.h"

#include <array>
#include <cstdint>

namespace {

#include "asian_codepages.inc"

struct CodePage {
    int number;
    const std::array<uint8_t, 256>* lead;
    const uint16_t (*pages)[256];
    size_t pageCount;
};

template <size_t N>
constexpr CodePage page(int number, const std::array<uint8_t, 256>& lead, const uint16_t (&pages)[N][256])
{
    return {number, &lead, pages, N};
}

const std::array kCodePages = {page(932, kLead932, kPages932), page(936, kLeadShared, kPages936),
                               page(949, kLeadShared, kPages949), page(950, kLeadShared, kPages950)};

const CodePage* find(int codePage)
{
    for (const CodePage& c : kCodePages)
        if (c.number == codePage)
            return &c;
    return nullptr;
}

// The code page each language type's results are written in, by type 1 to 4.
constexpr std::array kTypeCodePages = {936, 950, 932, 949};

// Fullwidth forms that read as their ASCII counterparts.
constexpr uint16_t kFullwidthFirst = 0xFF01, kFullwidthLast = 0xFF5F, kFullwidthOffset = 0xFEE0;
constexpr uint16_t kFullwidthDollar = 0xFF04, kFullwidthPercent = 0xFF05;
constexpr uint16_t kFullwidthCent = 0xFFE0, kFullwidthPound = 0xFFE1, kCent = 0x00A2, kPound = 0x00A3;
constexpr uint16_t kNoType = 0xFFFF;

bool inRange(uint16_t u, uint16_t first, uint16_t last) { return u >= first && u <= last; }

} // namespace

uint16_t dbcs2uni(int codePage, uint16_t code)
{
    const CodePage* c = find(codePage);
    if (!c)
        return 0;
    const uint8_t p = (*c->lead)[code >> 8];
    if (p == 0 || size_t(p) > c->pageCount)
        return 0;
    return c->pages[p - 1][code & 0xFF];
}

int dbcs_multi(int codePage, uint8_t byte)
{
    const CodePage* c = find(codePage);
    return c && (*c->lead)[byte] != 0 ? 1 : 0;
}

uint16_t vek_asianocr_dbcs2uni(int type, uint16_t code)
{
    if (type < ZK_FE_SCHINESE || type > ZK_FE_KOREAN)
        return kNoType;
    const uint16_t u = dbcs2uni(kTypeCodePages[size_t(type - 1)], code);
    if (inRange(u, kFullwidthFirst, kFullwidthLast)) {
        // Korean text reads every fullwidth form as ASCII; the others only digits, letters, $ and %.
        const bool ascii = type == ZK_FE_KOREAN || inRange(u, 0xFF10, 0xFF19) || inRange(u, 0xFF21, 0xFF3A) ||
                           inRange(u, 0xFF41, 0xFF5A) || u == kFullwidthDollar || u == kFullwidthPercent;
        return ascii ? uint16_t(u - kFullwidthOffset) : u;
    }
    if (u == kFullwidthCent)
        return kCent;
    if (u == kFullwidthPound)
        return kPound;
    return u;
}
