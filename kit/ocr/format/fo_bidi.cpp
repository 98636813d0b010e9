// Bidirectional reordering of one paragraph without explicit embeddings: the weak-type rules,
// the neutral rules, the implicit levels, the reset of separators and trailing white space and
// the reordering of runs, over classes the caller supplies; and the engine's own class table of
// 16-bit codes. The table follows an early assignment of the classes (plus and minus are number
// terminators, the slash a number separator) and classifies whole ranges coarsely.
#include "fo_bidi.h"

#include "vek_logger.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

namespace {

using namespace fo_bidi;

struct Range {
    uint16_t first, last;
    int cls;
};

// Every code not listed is L.
constexpr Range kRanges[] = {
    {0x0000, 0x0008, BN},
    {0x0009, 0x0009, S},
    {0x000A, 0x000A, B},
    {0x000B, 0x000B, S},
    {0x000C, 0x000C, WS},
    {0x000D, 0x000D, B},
    {0x000E, 0x001B, BN},
    {0x001C, 0x001E, B},
    {0x001F, 0x001F, S},
    {0x0020, 0x0020, WS},
    {0x0021, 0x0022, ON},
    {0x0023, 0x0025, ET},
    {0x0026, 0x002A, ON},
    {0x002B, 0x002B, ET},
    {0x002C, 0x002C, CS},
    {0x002D, 0x002D, ET},
    {0x002E, 0x002E, CS},
    {0x002F, 0x002F, ES},
    {0x0030, 0x0039, EN},
    {0x003A, 0x003A, CS},
    {0x003B, 0x0040, ON},
    {0x005B, 0x0060, ON},
    {0x007B, 0x007E, ON},
    {0x007F, 0x0084, BN},
    {0x0085, 0x0085, B},
    {0x0086, 0x009F, BN},
    {0x00A0, 0x00A0, CS},
    {0x00A1, 0x00A1, ON},
    {0x00A2, 0x00A5, ET},
    {0x00A6, 0x00A9, ON},
    {0x00AB, 0x00AF, ON},
    {0x00B0, 0x00B1, ET},
    {0x00B2, 0x00B3, EN},
    {0x00B4, 0x00B4, ON},
    {0x00B6, 0x00B8, ON},
    {0x00B9, 0x00B9, EN},
    {0x00BB, 0x00BF, ON},
    {0x00D7, 0x00D7, ON},
    {0x00F7, 0x00F7, ON},
    {0x02B9, 0x02BA, ON},
    {0x02C2, 0x02CF, ON},
    {0x02D2, 0x02DF, ON},
    {0x02E5, 0x02ED, ON},
    {0x0300, 0x0373, NSM},
    {0x0374, 0x0379, ON},
    {0x037E, 0x0385, ON},
    {0x0387, 0x0387, ON},
    {0x03F6, 0x03FF, ON},
    {0x0483, 0x0489, NSM},
    {0x058A, 0x0590, ON},
    {0x0591, 0x05BD, NSM},
    {0x05BE, 0x05BE, R},
    {0x05BF, 0x05BF, NSM},
    {0x05C0, 0x05C0, R},
    {0x05C1, 0x05C2, NSM},
    {0x05C3, 0x05C3, R},
    {0x05C4, 0x05CF, NSM},
    {0x05D0, 0x060B, R},
    {0x060C, 0x061A, CS},
    {0x061B, 0x064A, AL},
    {0x064B, 0x065F, NSM},
    {0x0660, 0x0669, AN},
    {0x066A, 0x066A, ET},
    {0x066B, 0x066C, AN},
    {0x066D, 0x066F, AL},
    {0x0670, 0x0670, NSM},
    {0x0671, 0x06D5, AL},
    {0x06D6, 0x06DC, NSM},
    {0x06DD, 0x06DD, AL},
    {0x06DE, 0x06E4, NSM},
    {0x06E5, 0x06E6, AL},
    {0x06E7, 0x06E8, NSM},
    {0x06E9, 0x06E9, ON},
    {0x06EA, 0x06EF, NSM},
    {0x06F0, 0x06F9, EN},
    {0x06FA, 0x070E, AL},
    {0x070F, 0x070F, BN},
    {0x0710, 0x0710, AL},
    {0x0711, 0x0711, NSM},
    {0x0712, 0x072F, AL},
    {0x0730, 0x077F, NSM},
    {0x0780, 0x07A5, AL},
    {0x07A6, 0x07B0, NSM},
    {0x07B1, 0x0900, AL},
    {0x0901, 0x0902, NSM},
    {0x093C, 0x093C, NSM},
    {0x0941, 0x0948, NSM},
    {0x094D, 0x094F, NSM},
    {0x0951, 0x0957, NSM},
    {0x0962, 0x0963, NSM},
    {0x0981, 0x0981, NSM},
    {0x09BC, 0x09BD, NSM},
    {0x09C1, 0x09C6, NSM},
    {0x09CD, 0x09D6, NSM},
    {0x09E2, 0x09E5, NSM},
    {0x09F2, 0x09F3, ET},
    {0x0A02, 0x0A04, NSM},
    {0x0A3C, 0x0A3D, NSM},
    {0x0A41, 0x0A58, NSM},
    {0x0A70, 0x0A71, NSM},
    {0x0A81, 0x0A82, NSM},
    {0x0ABC, 0x0ABC, NSM},
    {0x0AC1, 0x0AC8, NSM},
    {0x0ACD, 0x0ACF, NSM},
    {0x0B01, 0x0B01, NSM},
    {0x0B3C, 0x0B3C, NSM},
    {0x0B3F, 0x0B3F, NSM},
    {0x0B41, 0x0B46, NSM},
    {0x0B4D, 0x0B56, NSM},
    {0x0B82, 0x0B82, NSM},
    {0x0BC0, 0x0BC0, NSM},
    {0x0BCD, 0x0BD6, NSM},
    {0x0C3E, 0x0C40, NSM},
    {0x0C46, 0x0C5F, NSM},
    {0x0CBF, 0x0CBF, NSM},
    {0x0CC6, 0x0CC6, NSM},
    {0x0CCC, 0x0CD4, NSM},
    {0x0D41, 0x0D45, NSM},
    {0x0D4D, 0x0D56, NSM},
    {0x0DCA, 0x0DCE, NSM},
    {0x0DD2, 0x0DD7, NSM},
    {0x0E31, 0x0E31, NSM},
    {0x0E34, 0x0E3E, NSM},
    {0x0E3F, 0x0E3F, ET},
    {0x0E47, 0x0E4E, NSM},
    {0x0EB1, 0x0EB1, NSM},
    {0x0EB4, 0x0EBC, NSM},
    {0x0EC8, 0x0ECF, NSM},
    {0x0F18, 0x0F19, NSM},
    {0x0F35, 0x0F35, NSM},
    {0x0F37, 0x0F37, NSM},
    {0x0F39, 0x0F39, NSM},
    {0x0F3A, 0x0F3D, ON},
    {0x0F71, 0x0F7E, NSM},
    {0x0F80, 0x0F84, NSM},
    {0x0F86, 0x0F87, NSM},
    {0x0F90, 0x0FBD, NSM},
    {0x0FC6, 0x0FC6, NSM},
    {0x102D, 0x1030, NSM},
    {0x1032, 0x1037, NSM},
    {0x1039, 0x103F, NSM},
    {0x1058, 0x109F, NSM},
    {0x1680, 0x1680, WS},
    {0x169B, 0x169F, ON},
    {0x1712, 0x171F, NSM},
    {0x1732, 0x1734, NSM},
    {0x1752, 0x175F, NSM},
    {0x1772, 0x177F, NSM},
    {0x17B7, 0x17BD, NSM},
    {0x17C6, 0x17C6, NSM},
    {0x17C9, 0x17D3, NSM},
    {0x17DB, 0x17DB, ET},
    {0x1800, 0x180A, ON},
    {0x180B, 0x180D, NSM},
    {0x180E, 0x180F, BN},
    {0x18A9, 0x1DFF, NSM},
    {0x1FBD, 0x1FBD, ON},
    {0x1FBF, 0x1FC1, ON},
    {0x1FCD, 0x1FCF, ON},
    {0x1FDD, 0x1FDF, ON},
    {0x1FED, 0x1FF1, ON},
    {0x1FFD, 0x1FFF, ON},
    {0x2000, 0x200A, WS},
    {0x200B, 0x200D, BN},
    {0x200F, 0x200F, R},
    {0x2010, 0x2027, ON},
    {0x2028, 0x2028, WS},
    {0x2029, 0x2029, B},
    {0x202A, 0x202A, LRE},
    {0x202B, 0x202B, RLE},
    {0x202C, 0x202C, PDF},
    {0x202D, 0x202D, LRO},
    {0x202E, 0x202E, RLO},
    {0x202F, 0x202F, WS},
    {0x2030, 0x2034, ET},
    {0x2035, 0x205E, ON},
    {0x205F, 0x205F, WS},
    {0x2060, 0x206F, BN},
    {0x2070, 0x2070, EN},
    {0x2074, 0x2079, EN},
    {0x207A, 0x207B, ET},
    {0x207C, 0x207E, ON},
    {0x2080, 0x2089, EN},
    {0x208A, 0x208B, ET},
    {0x208C, 0x209F, ON},
    {0x20A0, 0x20CF, ET},
    {0x20D0, 0x20FF, NSM},
    {0x2100, 0x2101, ON},
    {0x2103, 0x2106, ON},
    {0x2108, 0x2109, ON},
    {0x2114, 0x2114, ON},
    {0x2116, 0x2118, ON},
    {0x211E, 0x2123, ON},
    {0x2125, 0x2125, ON},
    {0x2127, 0x2127, ON},
    {0x2129, 0x2129, ON},
    {0x212E, 0x212E, ET},
    {0x2132, 0x2132, ON},
    {0x213A, 0x213C, ON},
    {0x2140, 0x2144, ON},
    {0x214A, 0x215F, ON},
    {0x2190, 0x2211, ON},
    {0x2212, 0x2213, ET},
    {0x2214, 0x2335, ON},
    {0x237B, 0x2394, ON},
    {0x2396, 0x245F, ON},
    {0x2460, 0x249B, EN},
    {0x24EA, 0x24EA, EN},
    {0x24EB, 0x2FFF, ON},
    {0x3000, 0x3000, WS},
    {0x3001, 0x3004, ON},
    {0x3008, 0x3020, ON},
    {0x302A, 0x302F, NSM},
    {0x3030, 0x3030, ON},
    {0x3036, 0x3037, ON},
    {0x303D, 0x3040, ON},
    {0x3099, 0x309A, NSM},
    {0x309B, 0x309C, ON},
    {0x30A0, 0x30A0, ON},
    {0x30FB, 0x30FB, ON},
    {0x3251, 0x325F, ON},
    {0x32B1, 0x32BF, ON},
    {0xA490, 0xABFF, ON},
    {0xFB1D, 0xFB1D, R},
    {0xFB1E, 0xFB1E, NSM},
    {0xFB1F, 0xFB28, R},
    {0xFB29, 0xFB29, ET},
    {0xFB2A, 0xFB4F, R},
    {0xFB50, 0xFD3D, AL},
    {0xFD3E, 0xFD4F, ON},
    {0xFD50, 0xFDFF, AL},
    {0xFE00, 0xFE2F, NSM},
    {0xFE30, 0xFE4F, ON},
    {0xFE50, 0xFE50, CS},
    {0xFE51, 0xFE51, ON},
    {0xFE52, 0xFE53, CS},
    {0xFE54, 0xFE54, ON},
    {0xFE55, 0xFE55, CS},
    {0xFE56, 0xFE5E, ON},
    {0xFE5F, 0xFE5F, ET},
    {0xFE60, 0xFE61, ON},
    {0xFE62, 0xFE63, ET},
    {0xFE64, 0xFE68, ON},
    {0xFE69, 0xFE6A, ET},
    {0xFE6B, 0xFE6F, ON},
    {0xFE70, 0xFEFE, AL},
    {0xFEFF, 0xFF00, BN},
    {0xFF01, 0xFF02, ON},
    {0xFF03, 0xFF05, ET},
    {0xFF06, 0xFF0A, ON},
    {0xFF0B, 0xFF0B, ET},
    {0xFF0C, 0xFF0C, CS},
    {0xFF0D, 0xFF0D, ET},
    {0xFF0E, 0xFF0E, CS},
    {0xFF0F, 0xFF0F, ES},
    {0xFF10, 0xFF19, EN},
    {0xFF1A, 0xFF1A, CS},
    {0xFF1B, 0xFF20, ON},
    {0xFF3B, 0xFF40, ON},
    {0xFF5B, 0xFF65, ON},
    {0xFFE0, 0xFFE1, ET},
    {0xFFE2, 0xFFE4, ON},
    {0xFFE5, 0xFFE7, ET},
    {0xFFE8, 0xFFF8, ON},
    {0xFFF9, 0xFFFB, BN},
    {0xFFFC, 0xFFFF, ON},
};
static_assert(std::size(kRanges) == 266);

constexpr bool sorted_and_disjoint()
{
    for (size_t i = 1; i < std::size(kRanges); ++i)
        if (kRanges[i].first <= kRanges[i - 1].last)
            return false;
    return true;
}
static_assert(sorted_and_disjoint());

bool strong(int c) { return c == L || c == R; }
bool right_to_left_like(int c) { return c == R || c == EN || c == AN; }
bool neutral_run(int c) { return c == S || c == WS || c == ON; }

constexpr int CODE_NO_BUFFER = 145; // "Cannot allocate memory."

int no_memory(const VekError* error)
{
    if (error)
        error->logging(vek::OWNER_LAYOUT, vek::SEV_ERROR, CODE_NO_BUFFER, "Cannot allocate memory.");
    return -1;
}

// The index of logical position p (0 = the logical start) in a paragraph of n held in visual
// order, reversed or not.
struct Logical {
    int n;
    bool reversed;
    int operator()(int p) const { return reversed ? n - 1 - p : p; }
};

// The weak types: marks, numbers after Arabic letters, separators and terminators of numbers,
// European numbers in left-to-right text; e is the paragraph's direction.
void resolve_weak(std::vector<int>& t, int e, const Logical& at)
{
    const int n = int(t.size());
    // Non-spacing marks take the class of what logically precedes them.
    for (int p = 0; p < n; ++p)
        if (t[size_t(at(p))] == NSM)
            t[size_t(at(p))] = p == 0 ? e : t[size_t(at(p - 1))];
    // European numbers after an Arabic letter are Arabic numbers.
    for (int p = 0; p < n; ++p) {
        if (t[size_t(at(p))] != EN)
            continue;
        for (int q = p - 1; q >= 0; --q) {
            const int c = t[size_t(at(q))];
            if (c == L || c == R)
                break;
            if (c == AL) {
                t[size_t(at(p))] = AN;
                break;
            }
        }
    }
    for (int& c : t)
        if (c == AL)
            c = R;
    // Single separators between two numbers of one kind.
    for (int i = 1; i + 1 < n; ++i) {
        const int a = t[size_t(i - 1)], b = t[size_t(i + 1)];
        int& c = t[size_t(i)];
        if ((c == CS || c == ES) && a == EN && b == EN)
            c = EN;
        else if (c == CS && a == AN && b == AN)
            c = AN;
    }
    // Terminators touching a European number.
    for (int i = 1; i < n; ++i)
        if (t[size_t(i)] == ET && t[size_t(i - 1)] == EN)
            t[size_t(i)] = EN;
    for (int i = n - 2; i >= 0; --i)
        if (t[size_t(i)] == ET && t[size_t(i + 1)] == EN)
            t[size_t(i)] = EN;
    for (int& c : t)
        if (c == ES || c == ET || c == CS)
            c = ON;
    // European numbers in left-to-right text.
    for (int p = 0; p < n; ++p) {
        if (t[size_t(at(p))] != EN)
            continue;
        int found = -1;
        for (int q = p - 1; q >= 0 && found < 0; --q)
            if (strong(t[size_t(at(q))]))
                found = t[size_t(at(q))];
        if (found == L || (found < 0 && e == 0))
            t[size_t(at(p))] = L;
    }
}

// Neutral runs between two strong neighbours of one direction take it; the other neutrals take
// the paragraph's direction e.
void resolve_neutrals(std::vector<int>& t, int e)
{
    const int n = int(t.size());
    for (int i = 0; i < n;) {
        if (!neutral_run(t[size_t(i)])) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && neutral_run(t[size_t(j)]))
            ++j;
        if (j < n) {
            const int before = i > 0 ? t[size_t(i - 1)] : e, after = t[size_t(j)];
            int to = -1;
            if (before == L && after == L)
                to = L;
            else if (right_to_left_like(before) && right_to_left_like(after))
                to = R;
            if (to >= 0)
                for (int k = i; k < j; ++k)
                    t[size_t(k)] = to;
        }
        i = j;
    }
    for (int& c : t)
        if (c == B || c == S || c == WS || c == ON)
            c = e;
}

void implicit_levels(const std::vector<int>& t, int* levels)
{
    for (size_t i = 0; i < t.size(); ++i) {
        const int c = t[i];
        if ((levels[i] & 1) == 0) {
            if (c == R)
                levels[i] += 1;
            else if (c == EN || c == AN)
                levels[i] += 2;
        } else if (c == L || c == EN || c == AN) {
            levels[i] += 1;
        }
    }
}

// Separators, the white space before them and at the logical end take the paragraph level.
void reset_separators(const int* classes, int level, const Logical& at, int* levels)
{
    const int n = at.n;
    for (int p = 0; p < n; ++p) {
        const int c = classes[at(p)];
        if (c != B && c != S)
            continue;
        levels[at(p)] = level;
        for (int q = p - 1; q >= 0 && classes[at(q)] == WS; --q)
            levels[at(q)] = level;
    }
    for (int p = n - 1; p >= 0 && classes[at(p)] == WS; --p)
        levels[at(p)] = level;
}

// From the highest level down, every run at that level or above is reversed.
void reorder(int n, const int* levels, int* order)
{
    int top = 1;
    for (int i = 0; i < n; ++i) {
        order[i] = i;
        top = std::max(top, levels[i]);
    }
    for (int k = top; k >= 1; --k)
        for (int p = 0; p < n;) {
            if (levels[order[p]] < k) {
                ++p;
                continue;
            }
            int q = p;
            while (q < n && levels[order[q]] >= k)
                ++q;
            std::reverse(order + p, order + q);
            p = q;
        }
}

} // namespace

int vek_fo_bidi_class(uint16_t code)
{
    const Range* end = std::end(kRanges);
    const Range* r = std::upper_bound(std::begin(kRanges), end, code, [](uint16_t c, const Range& x) { return c < x.first; });
    if (r == std::begin(kRanges))
        return L;
    --r;
    return code <= r->last ? r->cls : L;
}

int vek_fo_bidi(const VekError* error, int reversed, int level, int count, const int* classes, int* order, int* levels)
{
    if (count < 0 || (count > 0 && (!classes || !order || !levels)))
        return no_memory(error);
    if (count == 0)
        return 0;
    std::vector<int> t;
    try {
        t.assign(classes, classes + count);
    } catch (const std::bad_alloc&) {
        return no_memory(error);
    }
    const int e = level & 1;
    for (int i = 0; i < count; ++i)
        levels[i] = level;
    const Logical at{count, reversed != 0};
    resolve_weak(t, e, at);
    resolve_neutrals(t, e);
    implicit_levels(t, levels);
    reset_separators(classes, level, at, levels);
    reorder(count, levels, order);
    return 0;
}

int vek_fo_bidi_rtl(const uint16_t* text)
{
    for (int i = 0; text && text[i]; ++i) {
        const int c = vek_fo_bidi_class(text[i]);
        if (c == R || c == AL || c == AN)
            return 1;
    }
    return 0;
}

int vek_fo_bidi_type(const uint16_t* text)
{
    static constexpr std::array kPriority = {AL, R, L, AN, EN, ES, ET, CS, NSM, BN, B, S, WS, ON};
    if (!text || !text[0])
        return -1;
    for (int c : kPriority)
        for (int i = 0; text[i]; ++i)
            if (vek_fo_bidi_class(text[i]) == c)
                return c;
    return -1;
}

double vek_sqrt(double x) { return std::sqrt(x); }
