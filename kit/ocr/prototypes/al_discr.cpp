// Discrimination tests: the pixel that best tells a new bitmap from a prototype, found by a
// cascade of conditions from the strictest (differences inside solid strokes, reliable in both
// planes) to the weakest; row 0 and column 0 when none does.
#include "al_library.h"
#include "al_rows.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <functional>
#include <new>

using namespace al;

namespace {

// A row's words, held in place for the rows of characters (the tests below make a handful of
// rows for every row of every pair of shapes they compare).
using Row = boost::container::small_vector<uint32_t, 4>;

Row operator&(const Row& a, const Row& b)
{
    Row o(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        o[i] = a[i] & b[i];
    return o;
}
Row operator|(const Row& a, const Row& b)
{
    Row o(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        o[i] = a[i] | b[i];
    return o;
}
Row operator~(const Row& a)
{
    Row o(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        o[i] = ~a[i];
    return o;
}


struct View {
    int W = 0, Wc = 0, W1 = 0, W2 = 0, n = 0, T = 0, taller = 0;
    Plane b1, p1, b2, p2, x;
    std::vector<uint32_t> zero;

    const uint32_t* at(const Plane& p, int r) const { return p.at(r, zero); }
    Row get(const Plane& p, int r) const { return Row(at(p, r), at(p, r) + W); }
    Row left(const Plane& p, int r) const // left neighbours
    {
        Row o(W);
        shr(at(p, r), W, o.data());
        return o;
    }
    Row right(const Plane& p, int r) const
    {
        Row o(W);
        shl(at(p, r), W, o.data());
        return o;
    }
    static Row move(const Row& x, bool toRight)
    {
        Row o(x.size());
        if (toRight)
            shr(x.data(), int(x.size()), o.data());
        else
            shl(x.data(), int(x.size()), o.data());
        return o;
    }
    Row vt(const Plane& p, int r) const { return get(p, r - 1) & get(p, r) & get(p, r + 1); }
    Row plus(const Plane& p, int r) const { return vt(p, r) & left(p, r) & right(p, r); }
    Row block(const Plane& p, int r) const
    {
        Row o = plus(p, r);
        for (int d : { -1, 1 })
            o = o & left(p, r + d) & right(p, r + d);
        return o;
    }
    Row anyPlus(const Plane& p, int r) const { return get(p, r - 1) | get(p, r) | get(p, r + 1) | left(p, r) | right(p, r); }
    Row anyBlock(const Plane& p, int r) const
    {
        Row o = anyPlus(p, r);
        for (int d : { -1, 1 })
            o = o | left(p, r + d) | right(p, r + d);
        return o;
    }
    Row uniformPlus(const Plane& p, int r) const { return plus(p, r) | ~anyPlus(p, r); }
    Row uniformBlock(const Plane& p, int r) const { return block(p, r) | ~anyBlock(p, r); }

};

bool build(View& v, bool wide, const VekError* error, uint8_t type, uint8_t attached, uint8_t neighbourhood,
           const uint32_t* bitmap1, const typ_feat* feat1, const uint32_t* bitmap2, const typ_feat* feat2,
           std::vector<uint32_t>& plane2)
{
    v.W1 = wide ? wordsOf(feat1->width) : 1;
    v.W2 = wide ? wordsOf(feat2->width) : 1;
    v.W = std::max(v.W1, v.W2);
    v.Wc = std::min(v.W1, v.W2);
    v.n = std::min<int>(feat1->height, feat2->height);
    v.T = std::max<int>(feat1->height, feat2->height);
    v.taller = feat1->height > feat2->height ? 1 : (feat2->height > feat1->height ? 2 : 0);
    const size_t words1 = size_t(feat1->height) * size_t(wordsOf(feat1->width));
    const size_t words2 = size_t(feat2->height) * size_t(wordsOf(feat2->width));
    const uint32_t* p2 = bitmap2 + words2;
    if (!attached) {
        plane2.assign(words2, 0u);
        typ_feat f2 = *feat2;
        f2.row_words = uint16_t(wordsOf(f2.width));
        if (alrelias(error, neighbourhood, type, bitmap2, plane2.data(), &f2) < 0)
            return false;
        p2 = plane2.data();
    }
    auto place = [&](const uint32_t* bm, int words, int rows) {
        Plane out(v.T, v.W);
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < words; ++i)
                out.row(r)[i] = bm[size_t(r) * words + i];
        return out;
    };
    v.b1 = place(bitmap1, v.W1, feat1->height);
    v.p1 = place(bitmap1 + words1, v.W1, feat1->height);
    v.b2 = place(bitmap2, v.W2, feat2->height);
    v.p2 = place(p2, v.W2, feat2->height);
    v.zero.assign(size_t(v.W), 0u);
    v.x = Plane(v.T, v.W);
    for (int r = 0; r < v.T; ++r)
        for (int i = 0; i < v.W; ++i) {
            if (r < v.n)
                v.x.row(r)[i] = i < v.Wc ? v.b1.row(r)[i] ^ v.b2.row(r)[i] : (v.W1 > v.W2 ? v.b1 : v.b2).row(r)[i];
            else
                v.x.row(r)[i] = (v.taller == 1 ? v.b1 : v.b2).row(r)[i];
        }
    return true;
}

using Cond = std::function<Row(int r)>;

struct Search {
    const View& v;
    uint8_t* row;
    uint8_t* column;

    // Rows a..b of a condition: the first word with a satisfying pixel gives the answer. In the
    // wide variant, `extraWords` serves the words of the wider bitmap beyond the common ones.
    bool scan(int a, int b, const Cond& common, const Cond& extraWords = nullptr)
    {
        for (int r = std::max(a, 1); r <= b && r + 1 < v.T + 1; ++r) {
            if (r >= v.T)
                break;
            const Row c = common(r);
            const Row e = extraWords ? extraWords(r) : Row();
            for (int i = 0; i < v.W; ++i) {
                const uint32_t w = i < v.Wc || !extraWords ? c[size_t(i)] : e[size_t(i)];
                if (w) {
                    uint8_t col = 0;
                    alcolumn(w, &col);
                    *row = uint8_t(r);
                    *column = uint8_t(32 * i + col);
                    return true;
                }
            }
        }
        return false;
    }
    bool extra(int a, int b, const Cond& cond)
    {
        if (!v.taller)
            return false;
        return scan(a, b, cond);
    }
};

} // namespace

int alcolumn(uint32_t word, uint8_t* column)
{
    if (!word)
        return 0;
    int lo = 0, hi = 31;
    while (hi >= lo) {
        const int mid = (lo + hi) / 2;
        const uint32_t fromMid = word & (0xFFFFFFFFu >> mid);
        if (!fromMid) {
            hi = mid - 1;
        } else if ((word >> (31 - mid)) & 1u) {
            *column = uint8_t(mid);
            return 0;
        } else {
            lo = mid + 1;
        }
    }
    return 0;
}

namespace
{

// The narrow tests' rows, one word each: the View's conditions on plain words, without the
// row objects and calls of the wide tests (they run for every new shape against its nearest
// prototypes).
struct Narrow {
    const View& v;
    uint8_t* row;
    uint8_t* column;

    uint32_t get(const Plane& p, int r) const { return v.at(p, r)[0]; }
    uint32_t left(const Plane& p, int r) const { return get(p, r) >> 1; } // left neighbours
    uint32_t right(const Plane& p, int r) const { return get(p, r) << 1; }
    uint32_t vt(const Plane& p, int r) const { return get(p, r - 1) & get(p, r) & get(p, r + 1); }
    uint32_t ht(const Plane& p, int r) const { return get(p, r) & left(p, r) & right(p, r); }
    uint32_t plus(const Plane& p, int r) const { return vt(p, r) & left(p, r) & right(p, r); }
    uint32_t block(const Plane& p, int r) const
    {
        return plus(p, r) & left(p, r - 1) & right(p, r - 1) & left(p, r + 1) & right(p, r + 1);
    }
    uint32_t anyPlus(const Plane& p, int r) const
    {
        return get(p, r - 1) | get(p, r) | get(p, r + 1) | left(p, r) | right(p, r);
    }
    uint32_t anyBlock(const Plane& p, int r) const
    {
        return anyPlus(p, r) | left(p, r - 1) | right(p, r - 1) | left(p, r + 1) | right(p, r + 1);
    }
    uint32_t uniformPlus(const Plane& p, int r) const { return plus(p, r) | ~anyPlus(p, r); }
    uint32_t uniformBlock(const Plane& p, int r) const { return block(p, r) | ~anyBlock(p, r); }

    // Rows a..b of a condition (within the frame): the first pixel that satisfies it.
    template <class Cond> bool scan(int a, int b, const Cond& cond)
    {
        for (int r = std::max(a, 1); r <= b && r < v.T; ++r)
            if (const uint32_t w = cond(r)) {
                uint8_t col = 0;
                alcolumn(w, &col);
                *row = uint8_t(r);
                *column = col;
                return true;
            }
        return false;
    }
    template <class Cond> bool extra(int a, int b, const Cond& cond) { return v.taller && scan(a, b, cond); }
};

// Pixels of row r of p with a run of three through them: across, down, rising, falling.
uint32_t runsOf(const Narrow& s, const Plane& p, int r, int dir)
{
    const uint32_t c = s.get(p, r), u = s.get(p, r - 1), d = s.get(p, r + 1);
    switch (dir) {
    case 0:
        return c & (c >> 1) & (c << 1);
    case 1:
        return u & c & d;
    case 2:
        return (d >> 1) & c & (u << 1);
    default:
        return (u >> 1) & c & (d << 1);
    }
}

// Pixels of row r of p white with the pixels across them in a direction.
uint32_t whiteAcross(const Narrow& s, const Plane& p, int r, int dir)
{
    const uint32_t c = s.get(p, r), u = s.get(p, r - 1), d = s.get(p, r + 1);
    switch (dir) {
    case 0:
        return ~(u | c | d);
    case 1:
        return ~((c >> 1) | c | (c << 1));
    case 2:
        return ~((u >> 1) | c | (d << 1));
    default:
        return ~((u << 1) | c | (d >> 1));
    }
}

// The cascade of the narrow tests on a built view; true once a test found its pixel.
bool discriminateNarrow(Narrow& s, uint8_t strict, uint8_t type, uint8_t neighbourhood)
{
    const View& v = s.v;
    const Plane& tp = v.taller == 1 ? v.p1 : v.p2;
    const Plane& tb = v.taller == 1 ? v.b1 : v.b2;
    const int n = v.n, T = v.T;
    const auto X = [&](int r) { return s.get(v.x, r); };
    const auto sideways2 = [&](const Plane& p, int r) { return (s.get(p, r) >> 2) & (s.get(p, r) << 2); };
    const auto extraVt = [&](int r) { return X(r) & s.vt(tp, r); };
    if (strict == 1) {
        if (s.scan(1, n - 2,
                [&](int r) { return X(r) & s.vt(v.p1, r) & s.vt(v.p2, r) & (sideways2(v.p1, r) | sideways2(v.p2, r)); })
            || s.extra(n - 1, T - 2, extraVt))
            return true;
        if (s.scan(1, n - 2, [&](int r) {
                const uint32_t a = s.get(v.p1, r - 1) & s.get(v.p1, r + 1), b = s.get(v.p2, r - 1) & s.get(v.p2, r + 1);
                return X(r) & s.ht(v.p1, r) & s.ht(v.p2, r) & (a | b);
            }))
            return true;
    }
    if (s.scan(1, n - 2, [&](int r) { return X(r) & s.vt(v.p1, r) & s.vt(v.p2, r); }) || s.extra(n - 1, T - 2, extraVt))
        return true;
    if (neighbourhood == 1 && (s.scan(1, n - 2, [&](int r) {
            return s.block(v.x, r) & s.uniformBlock(v.b1, r);
        }) || s.extra(n - 1, T - 2, [&](int r) { return s.block(v.x, r); })))
        return true;
    if (s.scan(2, n - 1, [&](int r) { return X(r) & s.get(v.p1, r) & s.get(v.p2, r); })
        || s.extra(n, T - 3, [&](int r) { return s.get(tb, r) & s.get(tp, r); }))
        return true;
    if (type != 1 && type != 3 && type != 4)
        return true; // no further test: the answer stays row 0, column 0
    if (neighbourhood == 2 && (s.scan(1, n - 2, [&](int r) {
            return s.plus(v.x, r) & s.uniformPlus(v.b1, r);
        }) || s.extra(n - 1, T - 2, [&](int r) { return s.plus(v.x, r); })))
        return true;
    if (neighbourhood == 3) {
        const auto reliable = [&](int r) { return s.get(v.p1, r) | s.get(v.p2, r); };
        const auto wide35 = [&](int r) {
            uint32_t o = s.ht(v.x, r);
            for (int d : { -1, 1 }) {
                const uint32_t m = s.get(v.x, r + d);
                o &= m & (m >> 1) & (m << 1);
            }
            uint32_t two = s.get(v.x, r);
            for (int d : { -1, 0, 1 }) {
                const uint32_t m = s.get(v.x, r + d);
                two &= (m >> 2) & (m << 2);
            }
            return o & two;
        };
        const auto tall53 = [&](int r) {
            uint32_t o = s.get(v.x, r);
            for (int d = -2; d <= 2; ++d) {
                const uint32_t m = s.get(v.x, r + d);
                o &= m & (m >> 1) & (m << 1);
            }
            return o;
        };
        if (s.scan(1, n - 3, [&](int r) { return reliable(r) & (wide35(r) | (r >= 2 ? tall53(r) : 0u)); }))
            return true;
        if (s.scan(1, n - 2, [&](int r) { return reliable(r) & s.block(v.x, r); })
            || s.extra(n - 1, T - 2, [&](int r) { return s.block(v.x, r); }))
            return true;
        if (s.scan(1, n - 2, [&](int r) { return reliable(r) & s.plus(v.x, r); })
            || s.extra(n - 1, T - 2, [&](int r) { return s.plus(v.x, r); }))
            return true;
    }
    const auto anyRun = [&](int r) {
        const uint32_t c = X(r), u = X(r - 1), d = X(r + 1);
        return (c & (c >> 1) & (c << 1)) | (u & c & d) | ((d >> 1) & c & (u << 1)) | ((u >> 1) & c & (d << 1));
    };
    if (s.scan(1, n - 2, [&](int r) { return anyRun(r) & (s.get(v.p1, r) | s.get(v.p2, r)); })
        || s.extra(n - 1, T - 2, anyRun))
        return true;
    if (type != 3 && type != 4)
        return true;
    static constexpr int TERMS[8][2]
        = { { 2, 0 }, { 1, 0 }, { 2, 1 }, { 1, 1 }, { 1, 2 }, { 1, 3 }, { 2, 2 }, { 2, 3 } };
    for (int r = 1; r <= n - 2; ++r)
        for (const auto& t : TERMS) {
            const Plane& P = t[0] == 1 ? v.b1 : v.b2;
            const Plane& Q = t[0] == 1 ? v.b2 : v.b1;
            if (s.scan(r, r, [&](int rr) { return runsOf(s, P, rr, t[1]) & whiteAcross(s, Q, rr, t[1]); }))
                return true;
        }
    for (int r = n - 1; v.taller && r <= T - 2; ++r)
        for (int dir = 0; dir < 4; ++dir)
            if (s.scan(r, r, [&](int rr) { return runsOf(s, tb, rr, dir); }))
                return true;
    return type == 4 && (s.scan(2, n - 1, [&](int r) {
        return X(r) & (s.get(v.p1, r) | s.get(v.p2, r));
    }) || s.extra(n, T - 3, [&](int r) { return s.get(tb, r) & s.get(tp, r); }));
}

} // namespace

int aldiscrs(const VekError* error, uint8_t strict, uint8_t type, uint8_t attached, uint8_t neighbourhood,
    const uint32_t* bitmap1, const typ_feat* feat1, const uint32_t* bitmap2, const typ_feat* feat2, uint8_t* row,
    uint8_t* column)
{
    *row = 0;
    *column = 0;
    try {
        View v;
        std::vector<uint32_t> local;
        if (!build(v, false, error, type, attached, neighbourhood, bitmap1, feat1, bitmap2, feat2, local))
            return fail(error, 0x0029);
        if (v.n < 3)
            return 0;
        Narrow s { v, row, column };
        if (!discriminateNarrow(s, strict, type, neighbourhood)) {
            *row = 0;
            *column = 0;
        }
    } catch (const std::bad_alloc&) {
        return no_memory(error);
    }
    return 0;
}

int aldiscrl(const VekError* error, uint8_t strict, uint8_t type, uint8_t attached, uint8_t neighbourhood,
    const uint32_t* bitmap1, const typ_feat* feat1, const uint32_t* bitmap2, const typ_feat* feat2, uint8_t* row,
    uint8_t* column)
{
    *row = 0;
    *column = 0;
    try {
        View v;
        std::vector<uint32_t> local;
        if (!build(v, true, error, type, attached, neighbourhood, bitmap1, feat1, bitmap2, feat2, local))
            return fail(error, 0x0029);
        if (v.n < 3)
            return 0;
        Search s { v, row, column };
        const Plane& wp = v.W1 > v.W2 ? v.p1 : v.p2; // the wider's plane
        const Plane& tp = v.taller == 1 ? v.p1 : v.p2;
        const int n = v.n, T = v.T;
        auto X = [&](int r) { return v.get(v.x, r); };
        auto vtWider = [&](int r) { return X(r) & v.vt(wp, r); };
        auto vtTaller = [&](int r) { return X(r) & v.vt(tp, r); };
        if (strict == 1
            && (s.scan(1, n - 2, [&](int r) { return X(r) & v.plus(v.p1, r) & v.plus(v.p2, r); }, vtWider)
                || s.extra(n - 1, T - 2, vtTaller)))
            return 0;
        if (s.scan(1, n - 2, [&](int r) { return X(r) & v.vt(v.p1, r) & v.vt(v.p2, r); }, vtWider)
            || s.extra(n - 1, T - 2, vtTaller))
            return 0;
        auto xBlock = [&](int r) { return v.block(v.x, r); };
        if (neighbourhood == 1
            && (s.scan(1, n - 2, [&](int r) { return v.block(v.x, r) & v.uniformBlock(v.b1, r); }, xBlock)
                || s.extra(n - 1, T - 2, xBlock)))
            return 0;
        auto xWider = [&](int r) { return X(r) & v.get(wp, r); };
        if (s.scan(2, n - 1, [&](int r) { return X(r) & v.get(v.p1, r) & v.get(v.p2, r); }, xWider)
            || s.extra(n, T - 3, [&](int r) { return X(r) & v.get(tp, r); }))
            return 0;
        auto xPlus = [&](int r) { return v.plus(v.x, r); };
        if (neighbourhood == 2
            && (s.scan(1, n - 2, [&](int r) { return v.plus(v.x, r) & v.uniformPlus(v.b1, r); }, xPlus)
                || s.extra(n - 1, T - 2, xPlus)))
            return 0;
        auto run = [&](int r) {
            const Row c = X(r);
            return (c & View::move(c, true) & View::move(c, false)) | (X(r - 1) & c & X(r + 1));
        };
        if ((type == 1 || type == 3 || type == 4)
            && (s.scan(1, n - 2, [&](int r) { return run(r) & (v.get(v.p1, r) | v.get(v.p2, r)); }, run)
                || s.extra(n - 1, T - 2, run)))
            return 0;
        if (type == 4
            && (s.scan(2, n - 1, [&](int r) { return X(r) & (v.get(v.p1, r) | v.get(v.p2, r)); }, xWider)
                || s.extra(n, T - 3, [&](int r) { return X(r) & v.get(tp, r); })))
            return 0;
    } catch (const std::bad_alloc&) {
        return no_memory(error);
    }
    *row = 0;
    *column = 0;
    return 0;
}
