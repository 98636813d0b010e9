// Reliability planes (1 where a pixel's neighbourhood is uniform, so a disagreement there says
// something about the shape rather than about scanning noise) and the boldness class.
#include "al_library.h"
#include "al_rows.h"

#include "vek_logger.h"

#include <algorithm>
#include <boost/container/small_vector.hpp>
#include <new>

using namespace al;

namespace {

enum class Rule { Cross, Square, Vertical, Horizontal, AnyLine, Light };

constexpr int SHIFTED_WORDS = 4; // row words whose shifted rows need no allocation

// Plane row r of a bitmap by one rule, from bitmap rows r - 1, r and r + 1.
void ruleRow(Rule rule, const Plane& b, int r, uint32_t* out)
{
    const int n = b.words;
    // The six shifted rows in one piece, held in place for the usual one-word rows (a row is
    // made for every row of every sample).
    boost::container::small_vector<uint32_t, 6 * SHIFTED_WORDS> shifted(size_t(6) * size_t(n));
    uint32_t* const lu = shifted.data();
    uint32_t* const ru = lu + n;
    uint32_t* const lc = ru + n;
    uint32_t* const rc = lc + n;
    uint32_t* const ld = rc + n;
    uint32_t* const rd = ld + n;
    const uint32_t* u = b.row(r - 1);
    const uint32_t* c = b.row(r);
    const uint32_t* d = b.row(r + 1);
    shl(u, n, lu); // right neighbours
    shr(u, n, ru); // left neighbours
    shl(c, n, lc);
    shr(c, n, rc);
    shl(d, n, ld);
    shr(d, n, rd);
    for (int i = 0; i < n; ++i) {
        uint32_t black = 0, white = 0;
        switch (rule) {
        case Rule::Cross:
            black = c[i] & lc[i] & rc[i] & u[i] & d[i];
            white = ~(c[i] | lc[i] | rc[i] | u[i] | d[i]);
            break;
        case Rule::Square:
            black = c[i] & lc[i] & rc[i] & u[i] & d[i] & lu[i] & ru[i] & ld[i] & rd[i];
            white = ~(c[i] | lc[i] | rc[i] | u[i] | d[i] | lu[i] | ru[i] | ld[i] | rd[i]);
            break;
        case Rule::Vertical:
            black = u[i] & c[i] & d[i];
            white = ~(u[i] | c[i] | d[i]);
            break;
        case Rule::Horizontal:
            black = rc[i] & c[i] & lc[i];
            white = ~(rc[i] | c[i] | lc[i]);
            break;
        case Rule::Light: {
            // A black line of three through the pixel, or the pixel and its four neighbours white.
            const uint32_t lines[4][3] = { { rc[i], c[i], lc[i] }, { u[i], c[i], d[i] }, { rd[i], c[i], lu[i] },
                                           { ru[i], c[i], ld[i] } };
            for (const auto& l : lines)
                black |= l[0] & l[1] & l[2];
            white = ~(c[i] | lc[i] | rc[i] | u[i] | d[i]);
            break;
        }
        case Rule::AnyLine: {
            const uint32_t lines[4][3] = { { rc[i], c[i], lc[i] }, { u[i], c[i], d[i] }, { rd[i], c[i], lu[i] },
                                           { ru[i], c[i], ld[i] } };
            for (const auto& l : lines) {
                black |= l[0] & l[1] & l[2];
                white |= ~(l[0] | l[1] | l[2]);
            }
            break;
        }
        }
        out[i] = black | white;
    }
}

Plane planeOf(const uint32_t* bitmap, const typ_feat& f)
{
    Plane b(f.height, f.row_words);
    for (size_t i = 0; i < b.bits.size(); ++i)
        b.bits[i] = bitmap[i];
    return b;
}

void ones(uint32_t* row, int n)
{
    for (int i = 0; i < n; ++i)
        row[i] = 0xFFFFFFFFu;
}

} // namespace

int alrelias(const VekError* error, uint8_t neighbourhood, uint8_t sizeRule, const uint32_t* bitmap, uint32_t* plane,
             const typ_feat* feat)
{
    if (neighbourhood == 0)
        return 0;
    const int rows = feat->height, width = feat->width;
    if (width > 32) {
        if (alrelial(error, neighbourhood, bitmap, plane, feat) < 0)
            return fail(error, 41);
        return 0;
    }
    if (rows <= 0)
        return 0;
    plane[0] = plane[rows - 1] = 0xFFFFFFFFu;
    Rule rule;
    if (sizeRule != 4 && width <= 6 && rows <= 10)
        rule = Rule::AnyLine;
    else if (sizeRule != 4 && width <= 6)
        rule = Rule::Vertical;
    else if (sizeRule != 4 && rows <= 10)
        rule = Rule::Horizontal;
    else if (neighbourhood == 1)
        rule = Rule::Cross;
    else if (neighbourhood == 2)
        rule = Rule::Square;
    else
        return -1;
    if (rows < 3)
        return 0;
    typ_feat one = *feat;
    one.row_words = 1;
    const Plane b = planeOf(bitmap, one);
    for (int r = 1; r < rows - 1; ++r)
        ruleRow(rule, b, r, plane + r);
    return 0;
}

int alrelial(const VekError* error, uint8_t neighbourhood, const uint32_t* bitmap, uint32_t* plane,
             const typ_feat* feat)
{
    if (neighbourhood == 0)
        return 0;
    const int rows = feat->height, words = feat->row_words;
    if (rows <= 0 || words <= 0)
        return 0;
    try {
        ones(plane, words);
        if (neighbourhood < 1 || neighbourhood > 3)
            return -1;
        const Plane b = planeOf(bitmap, *feat);
        if (neighbourhood == 3) {
            Plane s(rows, words);
            ones(s.row(0), words);
            ones(s.row(rows - 1), words);
            for (int r = 1; r < rows - 1; ++r)
                ruleRow(Rule::Square, b, r, s.row(r));
            if (rows > 1)
                for (int i = 0; i < words; ++i)
                    plane[words + i] = 0;
            std::vector<uint32_t> l(words), rr(words);
            for (int r = 2; r < rows - 1; ++r) {
                shl(s.row(r), words, l.data());
                shr(s.row(r), words, rr.data());
                for (int i = 0; i < words; ++i)
                    plane[r * words + i] = s.row(r)[i] & s.row(r - 1)[i] & s.row(r + 1)[i] & l[i] & rr[i];
            }
        } else {
            for (int r = 1; r < rows - 1; ++r)
                ruleRow(neighbourhood == 1 ? Rule::Cross : Rule::Square, b, r, plane + size_t(r) * words);
        }
        ones(plane + size_t(rows - 1) * words, words);
    } catch (const std::bad_alloc&) {
        return no_memory(error);
    }
    return 0;
}

int alrelias_light(const uint32_t* bitmap, uint32_t* plane, const typ_feat* feat)
{
    const int rows = feat->height;
    if (feat->width > 32)
        return 1;
    if (rows <= 0)
        return 0;
    plane[0] = plane[rows - 1] = 0xFFFFFFFFu;
    if (rows < 3)
        return 0;
    typ_feat one = *feat;
    one.row_words = 1;
    const Plane b = planeOf(bitmap, one);
    for (int r = 1; r < rows - 1; ++r)
        ruleRow(Rule::Light, b, r, plane + r);
    return 0;
}

int albold(const uint32_t* bitmap, const typ_feat* feat)
{
    const int rows = feat->height, words = feat->row_words;
    if (rows <= 4 || feat->width <= 0)
        return -1;
    long s = 0, e = 0;
    for (int r = 2; r <= rows - 3; ++r)
        for (int i = 0; i < words; ++i)
            s += bits(bitmap[size_t(r) * words + i]);
    if (s == 0)
        return 0;
    std::vector<uint32_t> all(words), l(words), rr(words);
    for (int r = 3; r <= rows - 4; ++r) {
        for (int i = 0; i < words; ++i)
            all[i] = bitmap[size_t(r - 1) * words + i] & bitmap[size_t(r) * words + i] & bitmap[size_t(r + 1) * words + i];
        shl(all.data(), words, l.data());
        shr(all.data(), words, rr.data());
        for (int i = 0; i < words; ++i)
            e += bits(all[i] & l[i] & rr[i]);
    }
    return int(std::min<long>(e * 256 / s, 255));
}
