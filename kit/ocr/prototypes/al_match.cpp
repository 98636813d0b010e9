// The bitmap matchers: how far apart two character bitmaps are at one relative position, under
// one of four matching types, counting only differences their reliability planes call
// significant and stopping once the count passes the caller's limit; and the several-shift
// matcher that tries up to nine one-pixel positions.
#include "al_library.h"
#include "al_match_rows.h"
#include "al_rows.h"

#include "vek_logger.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <cstdlib>
#include <new>

using namespace al;

namespace {

constexpr int CODE_BAD_H = 0x0149;
constexpr int CODE_BAD_V = 0x0145;

// Adds masked words to the distance as the matchers count: stops once past the limit.
struct Counter {
    int limit;
    int distance = 0;
    bool stopped = false;
    void add(uint32_t w)
    {
        if (stopped || w == 0)
            return;
        if (distance >= limit) {
            ++distance;
            stopped = true;
            return;
        }
        distance += bits(w);
        if (distance > limit)
            stopped = true;
    }
};

using Frame = MatchRows;
using Src = MatchRows::Source;

// A row's words: a few a row for the characters of a page, held in place (rows are made by the
// thousand for each trial match).
using Words = boost::container::small_vector<uint32_t, 8>;

struct Shifted {
    Words l, r; // right and left neighbours of every pixel
};
Shifted shifted(const uint32_t* row, int n)
{
    Shifted s { Words(n), Words(n) };
    shl(row, n, s.l.data());
    shr(row, n, s.r.data());
    return s;
}

// Runs of three of a plane through every pixel of row r: horizontal, vertical, rising, falling.
struct Runs {
    Words h, v, rise, fall;
};
Runs runs(const Frame& f, Src p, int r, int words)
{
    const uint32_t* u = f.row(p, r - 1);
    const uint32_t* c = f.row(p, r);
    const uint32_t* d = f.row(p, r + 1);
    const Shifted su = shifted(u, words), sc = shifted(c, words), sd = shifted(d, words);
    Runs out { Words(words), Words(words), Words(words),
               Words(words) };
    for (int i = 0; i < words; ++i) {
        out.h[i] = c[i] & sc.l[i] & sc.r[i];
        out.v[i] = u[i] & c[i] & d[i];
        out.rise[i] = sd.r[i] & c[i] & su.l[i];
        out.fall[i] = su.r[i] & c[i] & sd.l[i];
    }
    return out;
}

// Pixels of row r where the plane is white at the pixel and across each direction.
Runs whiteAcross(const Frame& f, Src p, int r, int words)
{
    const uint32_t* u = f.row(p, r - 1);
    const uint32_t* c = f.row(p, r);
    const uint32_t* d = f.row(p, r + 1);
    const Shifted su = shifted(u, words), sc = shifted(c, words), sd = shifted(d, words);
    Runs out { Words(words), Words(words), Words(words),
               Words(words) };
    for (int i = 0; i < words; ++i) {
        out.h[i] = ~(u[i] | c[i] | d[i]);
        out.v[i] = ~(sc.r[i] | c[i] | sc.l[i]);
        out.rise[i] = ~(su.r[i] | c[i] | sd.l[i]);
        out.fall[i] = ~(su.l[i] | c[i] | sd.r[i]);
    }
    return out;
}

void moveRight(Words& w)
{
    Words out(w.size());
    shr(w.data(), int(w.size()), out.data());
    w.swap(out);
}

// Wide type 1: horizontal or vertical runs of three differences; the plane condition holds
// in the common words only.
void countType1(const Frame& f, Counter& c)
{
    for (int r = 1; r <= f.n - 2 && !c.stopped; ++r) {
        const Runs x = runs(f, MatchRows::X, r, f.W);
        const uint32_t* xr = f.row(MatchRows::X, r);
        for (int i = 0; i < f.W && !c.stopped; ++i) {
            const uint32_t run = xr[i] & (x.h[i] | x.v[i]);
            c.add(i < f.Wc ? run & (f.row(MatchRows::P1, r)[i] | f.row(MatchRows::P2, r)[i]) : run);
        }
    }
}

} // namespace

namespace {

// Narrow type 1 with both widths at least 3 adds diagonal runs; with either below 3, a pixel
// counts when a horizontal neighbour differs or both vertical neighbours do.
void countType1Narrow(const Frame& f, Counter& c, int width1, int width2)
{
    const bool unmoved = f.h == 1 && f.v == 1;
    const int first = unmoved ? 2 : 1;
    const bool tiny = width1 < 3 || width2 < 3;
    auto X = [&](int r) -> uint32_t { return (unmoved && r == 1) ? 0u : f.row(MatchRows::X, r)[0]; };
    for (int r = first; r <= f.n - 2 && !c.stopped; ++r) {
        const uint32_t u = X(r - 1), m = X(r), d = X(r + 1);
        uint32_t cond;
        if (tiny) {
            cond = (m >> 1) | (m << 1) | (u & d);
        } else {
            cond = (m & (m >> 1) & (m << 1)) | (u & m & d) | ((d >> 1) & m & (u << 1)) | ((u >> 1) & m & (d << 1));
        }
        c.add(m & cond & (f.row(MatchRows::P1, r)[0] | f.row(MatchRows::P2, r)[0]));
    }
}

void countExtraRuns(const Frame& f, Counter& c, bool diagonals)
{
    if (!f.taller)
        return;
    for (int r = f.n - 1; r <= f.T - 2 && !c.stopped; ++r) {
        if (r < 1)
            continue;
        const Runs x = runs(f, MatchRows::X, r, f.W);
        const uint32_t* xr = f.row(MatchRows::X, r);
        for (int i = 0; i < f.W && !c.stopped; ++i)
            c.add(xr[i] & (x.h[i] | x.v[i] | (diagonals ? (x.rise[i] | x.fall[i]) : 0u)));
    }
}

// Types 2 and 4: differences reliable in both planes (type 2) or in either (type 4).
void countReliable(const Frame& f, Counter& c, bool both)
{
    const bool unmoved = !f.wide && f.h == 1 && f.v == 1;
    const int first = unmoved ? 2 : 1;
    const int last = f.wide ? f.n - 1 : f.n - 2;
    const Src widerPlane = f.W1 > f.W2 ? MatchRows::P1 : MatchRows::P2;
    for (int r = first; r <= last && !c.stopped; ++r) {
        const uint32_t* x = f.row(MatchRows::X, r);
        for (int i = 0; i < f.W && !c.stopped; ++i) {
            if (i < f.Wc) {
                const uint32_t a = f.row(MatchRows::P1, r)[i], b = f.row(MatchRows::P2, r)[i];
                c.add(x[i] & (both ? (a & b) : (a | b)));
            } else {
                c.add(x[i] & f.row(widerPlane, r)[i]);
            }
        }
    }
    if (!f.taller)
        return;
    const Src tb = f.taller == 1 ? MatchRows::B1 : MatchRows::B2;
    const Src tp = f.taller == 1 ? MatchRows::P1 : MatchRows::P2;
    const int from = f.wide ? f.n : f.n - 1, to = f.wide ? f.T - 1 : f.T - 2;
    for (int r = std::max(from, 1); r <= to && !c.stopped; ++r)
        for (int i = 0; i < f.W && !c.stopped; ++i)
            c.add(f.row(tb, r)[i] & f.row(tp, r)[i]);
}

// Narrow type 3: strokes of one bitmap lying on white of the other.
void countStrokesNarrow(const Frame& f, Counter& c)
{
    const bool unmoved = f.h == 1 && f.v == 1;
    for (int r = 1; r <= f.n - 2 && !c.stopped; ++r) {
        if (unmoved) {
            const Runs r1 = runs(f, MatchRows::B1, r, 1), r2 = runs(f, MatchRows::B2, r, 1);
            const Runs w1 = whiteAcross(f, MatchRows::B1, r, 1), w2 = whiteAcross(f, MatchRows::B2, r, 1);
            const uint32_t terms[8] = { r2.h[0] & w1.h[0],       r1.h[0] & w2.h[0],      r2.v[0] & w1.v[0],
                                        r1.v[0] & w2.v[0],       r1.rise[0] & w2.rise[0], r1.fall[0] & w2.fall[0],
                                        r2.rise[0] & w1.rise[0], r2.fall[0] & w1.fall[0] };
            for (uint32_t t : terms)
                c.add(t);
        } else {
            // The moved bitmap's runs and surroundings are taken before its move, then moved.
            const bool firstMoved = f.h == 0, secondMoved = f.h == 2;
            Runs r1 = runs(f, firstMoved ? f.u1() : MatchRows::B1, r, 1),
                 r2 = runs(f, secondMoved ? f.u2() : MatchRows::B2, r, 1);
            Runs w1 = whiteAcross(f, firstMoved ? f.u1() : MatchRows::B1, r, 1);
            Runs w2 = whiteAcross(f, secondMoved ? f.u2() : MatchRows::B2, r, 1);
            auto move = [](Runs& x, Runs& w) {
                moveRight(x.h);
                moveRight(x.v);
                for (auto* v : { &w.h, &w.v }) {
                    (*v)[0] = ~(*v)[0];
                    moveRight(*v);
                    (*v)[0] = ~(*v)[0];
                }
            };
            if (firstMoved)
                move(r1, w1);
            if (secondMoved)
                move(r2, w2);
            const bool mIsFirst = f.h == 0;
            const Runs& rm = mIsFirst ? r1 : r2;
            const Runs& rn = mIsFirst ? r2 : r1;
            const Runs& wm = mIsFirst ? w1 : w2; // white of M
            const Runs& wn = mIsFirst ? w2 : w1;
            const uint32_t terms[4] = { rm.h[0] & wn.h[0], rn.h[0] & wm.h[0], rm.v[0] & wn.v[0], rn.v[0] & wm.v[0] };
            for (uint32_t t : terms)
                c.add(t);
        }
    }
    if (!f.taller)
        return;
    const Src t = f.taller == 1 ? f.u1() : f.u2();
    for (int r = std::max(f.n - 1, 1); r <= f.T - 2 && !c.stopped; ++r) {
        const Runs x = runs(f, t, r, 1);
        if (unmoved) {
            for (uint32_t w : { x.h[0], x.v[0], x.rise[0], x.fall[0] })
                c.add(w);
        } else {
            c.add(x.h[0]);
            c.add(x.v[0]);
        }
    }
}

// Wide type 3: differences closed in by the other bitmap's reliable pixels.
void countClosureWide(const Frame& f, Counter& c)
{
    const int W = f.W;
    auto closed = [&](Src p, int r) {
        Words out(W);
        const uint32_t* u = f.row(p, r - 1);
        const uint32_t* m = f.row(p, r);
        const uint32_t* d = f.row(p, r + 1);
        const Shifted s = shifted(m, W);
        for (int i = 0; i < W; ++i)
            out[i] = (u[i] & d[i]) | (s.l[i] & s.r[i]);
        return out;
    };
    for (int r = 1; r <= f.n - 2 && !c.stopped; ++r) {
        const uint32_t* x = f.row(MatchRows::X, r);
        const Words c1 = closed(MatchRows::P1, r), c2 = closed(MatchRows::P2, r);
        for (int i = 0; i < f.Wc; ++i)
            c.add(x[i] & f.row(MatchRows::P2, r)[i] & c1[i]);
        if (f.W1 > f.W2)
            for (int i = f.Wc; i < f.W1; ++i)
                c.add(f.row(MatchRows::B1, r)[i] & c1[i]);
        for (int i = 0; i < f.Wc; ++i)
            c.add(x[i] & f.row(MatchRows::P1, r)[i] & c2[i]);
        if (f.W2 > f.W1)
            for (int i = f.Wc; i < f.W2; ++i)
                c.add(f.row(MatchRows::B2, r)[i] & c2[i]);
    }
    if (!f.taller)
        return;
    const Src tb = f.taller == 1 ? f.u1() : f.u2();
    const Src tp = f.taller == 1 ? f.q1() : f.q2();
    for (int r = std::max(f.n - 1, 1); r <= f.T - 2 && !c.stopped; ++r) {
        const Words cl = closed(tp, r);
        for (int i = 0; i < W; ++i)
            c.add(f.row(tb, r)[i] & cl[i]);
    }
}

// The calling thread's frame, looked up once a match: in a shared library every use of a
// thread-local variable asks the loader for its address.
[[gnu::noinline]] Frame& thread_frame()
{
    thread_local Frame frame;
    return frame;
}

int match(const VekError* error, bool wide, uint8_t type, int limit, int h, int v, const uint32_t* bitmap1,
          const uint32_t* plane1, const typ_feat* feat1, const uint32_t* bitmap2, const uint32_t* plane2,
          const typ_feat* feat2, int* distance)
{
    if (h < 0 || h > 2)
        return fail(error, CODE_BAD_H);
    if (v < 0 || v > 2)
        return fail(error, CODE_BAD_V);
    if (type < 1 || type > 4) {
        *distance = 0;
        return 0;
    }
    try {
        Frame& f = thread_frame();
        const int words1 = wide ? wordsOf(feat1->width) : 1, words2 = wide ? wordsOf(feat2->width) : 1;
        f.align(wide, h, v, bitmap1, plane1, feat1->height, words1, bitmap2, plane2, feat2->height, words2);
        Counter c { limit };
        switch (type) {
        case 1:
            if (wide)
                countType1(f, c);
            else
                countType1Narrow(f, c, feat1->width, feat2->width);
            countExtraRuns(f, c, !wide);
            break;
        case 2:
            countReliable(f, c, true);
            break;
        case 3:
            if (wide)
                countClosureWide(f, c);
            else
                countStrokesNarrow(f, c);
            break;
        case 4:
            countReliable(f, c, false);
            if (!c.stopped) {
                if (wide)
                    countClosureWide(f, c);
                else
                    countStrokesNarrow(f, c);
            }
            break;
        }
        *distance = c.distance;
    } catch (const std::bad_alloc&) {
        *distance = 0;
        return no_memory(error);
    }
    return 0;
}

} // namespace

int almatmal(const VekError* error, uint8_t type, int limit, int h, int v, const uint32_t* bitmap1,
             const uint32_t* plane1, const typ_feat* feat1, const uint32_t* bitmap2, const uint32_t* plane2,
             const typ_feat* feat2, uint32_t*, int* distance)
{
    return match(error, true, type, limit, h, v, bitmap1, plane1, feat1, bitmap2, plane2, feat2, distance);
}

int almatmas(const VekError* error, uint8_t type, int limit, int h, int v, const uint32_t* bitmap1,
             const uint32_t* plane1, const typ_feat* feat1, const uint32_t* bitmap2, const uint32_t* plane2,
             const typ_feat* feat2, uint32_t*, int* distance)
{
    return match(error, false, type, limit, h, v, bitmap1, plane1, feat1, bitmap2, plane2, feat2, distance);
}

int alonemat(const VekError* error, uint8_t type, uint8_t templ, int limit, int h, int v, const uint32_t* bitmap1,
             const uint32_t* plane1, const typ_feat* feat1, const uint32_t* bitmap2, const uint32_t* plane2,
             const typ_feat* feat2, uint32_t* work, int* distance, tp_scratch* scratch)
{
    const int words1 = feat1->row_words ? feat1->row_words : wordsOf(feat1->width);
    const bool wide = words1 > 1 || feat2->width > 32;
    if (templ) {
        if (!scratch)
            scratch = tp_thread_scratch();
        const int r = wide ? tpmatmal_on(scratch, error, type, limit, h, v, bitmap1, plane1, feat1, bitmap2, plane2,
                                         feat2, distance)
                           : tpmatmas_on(scratch, error, type, limit, h, v, bitmap1, plane1, feat1, bitmap2, plane2,
                                         feat2, distance);
        return r < 0 ? fail(error, wide ? 0x0045 : 0x0041) : 0;
    }
    const int r = wide ? almatmal(error, type, limit, h, v, bitmap1, plane1, feat1, bitmap2, plane2, feat2, work,
                                  distance)
                       : almatmas(error, type, limit, h, v, bitmap1, plane1, feat1, bitmap2, plane2, feat2, work,
                                  distance);
    return r < 0 ? fail(error, wide ? 0x003D : 0x0039) : 0;
}

int alsevmat(const VekError* error, uint8_t type, uint8_t positions, uint8_t templ, uint8_t attached,
             uint8_t neighbourhood, int threshold, const uint32_t* bitmap1, const typ_feat* feat1,
             const uint32_t* bitmap2, const typ_feat* feat2, uint32_t* work, int* distance)
{
    if (type == 0) {
        *distance = 0;
        return 0;
    }
    *distance = threshold + 1;
    if (std::abs(int(feat1->height) - int(feat2->height)) > 4 || std::abs(int(feat1->width) - int(feat2->width)) > 4
        || feat1->reduction != feat2->reduction)
        return 0;
    // A plane follows its bitmap's stored rows; a bitmap narrowed in its record keeps its stored
    // words a row, so its width does not tell where the plane starts.
    auto bareWords = [](const typ_feat* f) {
        return size_t(f->height) * size_t(f->row_words ? f->row_words : wordsOf(f->width));
    };
    const size_t words2 = bareWords(feat2);
    const size_t words1 = bareWords(feat1);
    std::vector<uint32_t> local;
    const uint32_t* plane2 = nullptr;
    if (attached) {
        plane2 = bitmap2 + words2;
    } else {
        try {
            local.assign(words2, 0u);
        } catch (const std::bad_alloc&) {
            return no_memory(error);
        }
        typ_feat f2 = *feat2;
        f2.row_words = uint16_t(wordsOf(f2.width));
        if (alrelias(error, neighbourhood, type, bitmap2, local.data(), &f2) < 0)
            return fail(error, 0x0029);
        plane2 = local.data();
    }
    const uint32_t* plane1 = bitmap1 + words1;
    if (feat2->height <= 20 && feat2->width <= 12 && feat2->boldness < 9) {
        positions = 1;
        type = 3;
    }
    static constexpr int ORDER[9][2] = { { 1, 1 }, { 1, 0 }, { 1, 2 }, { 0, 1 }, { 2, 1 },
                                         { 0, 0 }, { 0, 2 }, { 2, 0 }, { 2, 2 } };
    int count = 0;
    switch (positions) {
    case 1: count = 1; break;
    case 3: count = 3; break;
    case 5: count = 5; break;
    case 9: count = 9; break;
    default: return 0;
    }
    // No matcher reads a work area: each keeps its own rows, the template matchers in the
    // thread's scratch, taken once for every position.
    tp_scratch* scratch = templ ? tp_thread_scratch() : nullptr;
    // A matcher's count is exact up to its limit and above it past, so every position is
    // counted only as far as the threshold: what is found is the same, sooner.
    for (int p = 0; p < count; ++p) {
        if (alonemat(error, type, templ, threshold, ORDER[p][0], ORDER[p][1], bitmap1, plane1, feat1, bitmap2, plane2,
                feat2, work, distance, scratch)
            < 0)
            return fail(error, 0x0035);
        if (*distance <= threshold)
            return 0;
    }
    return 0;
}
