// Word normalisation (the word scaled to a set's small-letter height, set on its base line and
// turned into columns with an ink and a tolerance plane) and the loops that grow the solution
// graph: left to right, guided by the lexicon or not, right to left for the word's tail, and
// along a given text.
#include "dtw.h"

#include "alloc/alloc_hooks.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int CODE_FRESH = 145;
constexpr int CODE_MATCH_LTR = 0x0839, CODE_MATCH_RTL = 0x083A, CODE_RTL = 0x0838, CODE_NODE = 0x0845,
              CODE_NEXT = 0x0826, CODE_PATH = 0x0857, CODE_END_PATH = 0x0855, CODE_SEGMENTS = 0x0858,
              CODE_SCALED = 0x0882, CODE_DILATION = 0x0884;
constexpr int64_t ONE = 16384;

struct Freer {
    void operator()(void* p) const { free_with_hook(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Freer>;

int last_unit(const uint16_t* s)
{
    const int n = dtw_strlen(s);
    return n ? s[n - 1] : 0;
}

struct Pool {
    stt_lobjects* p = nullptr;
    ~Pool() { vek_upset_object(p); }
};

} // namespace

int vek_dtw_norm(const VekError* error, const uint8_t* image, int stride, int width, int height, int top, int base,
                 int hsmall, int setheight, int setbase, uint8_t** ink, uint8_t** tolerance, int* x0, int* x1)
{
    *ink = *tolerance = nullptr;
    const int xh = base - top + 1;
    if (xh <= 0 || width <= 0 || height <= 0 || setheight <= 0 || hsmall <= 0)
        return dtw_fail(error, CODE_SCALED);
    const int yb = base * hsmall / xh;
    const int nh = (height * hsmall + xh / 2) / xh;
    const int nw = (width * hsmall + xh / 2) / xh;
    if (nh <= 0 || nw <= 0)
        return dtw_fail(error, CODE_SCALED);
    auto white = [&](int y, int x) { return ((image[size_t(y) * size_t(stride) + size_t(x / 8)] >> (7 - x % 8)) & 1) ? 0 : 1; };
    const int64_t ax = int64_t(width) * ONE / nw, ay = int64_t(height) * ONE / nh;
    // The scaled word, already placed on the set's rows: columns 16 .. 16 + nw of rows of
    // 4 x ceil(nw / 32) + 4 bytes.
    const int rowBytes = 4 * ((nw + 31) / 32) + 4;
    std::vector<uint8_t> placed;
    try {
        placed.assign(size_t(setheight) * size_t(rowBytes), 0);
    } catch (const std::bad_alloc&) {
        dtw_no_memory(error, CODE_FRESH);
        return dtw_fail(error, CODE_SCALED);
    }
    for (int j = 0; j < nh; ++j) {
        const int row = j - yb + setbase;
        if (row < 0 || row >= setheight)
            continue;
        const int64_t sy = int64_t(j) * ay;
        const int y = int(sy / ONE), y2 = std::min(y + 1, height - 1);
        const int64_t fy = sy % ONE;
        for (int k = 0; k < nw; ++k) {
            const int64_t sx = int64_t(k) * ax;
            const int x = int(sx / ONE), xr = std::min(x + 1, width - 1);
            const int64_t fx = sx % ONE;
            const int64_t t = white(y, x) * ONE + (white(y, xr) - white(y, x)) * fx;
            const int64_t b = white(y2, x) * ONE + (white(y2, xr) - white(y2, x)) * fx;
            if (t * ONE + (b - t) * fy <= (int64_t(1) << 27)) {
                const int c = 16 + k;
                placed[size_t(row) * size_t(rowBytes) + size_t(c / 8)] |= uint8_t(0x80 >> (c % 8));
            }
        }
    }
    // One column string per buffer column: pixel index p of a column is row N - 1 - p.
    const int colbytes = 4 * ((setheight + 31) / 32);
    const int N = 8 * colbytes;
    const int columns = 8 * rowBytes;
    const size_t size = size_t(columns) * size_t(colbytes);
    Owned<uint8_t> a(static_cast<uint8_t*>(malloc_with_hook(size)));
    Owned<uint8_t> t(static_cast<uint8_t*>(malloc_with_hook(size)));
    if (!a || !t)
        return dtw_no_memory(error, CODE_FRESH);
    std::memset(a.get(), 0, size);
    for (int r = 0; r < setheight; ++r) {
        const int p = N - 1 - r;
        if (p < 0)
            continue;
        const uint8_t* row = placed.data() + size_t(r) * size_t(rowBytes);
        for (int c = 0; c < columns; ++c)
            if ((row[c / 8] >> (7 - c % 8)) & 1)
                a.get()[size_t(c) * size_t(colbytes) + size_t(p / 8)] |= uint8_t(0x80 >> (p % 8));
    }
    vek_dtw_stroke_thicker_horiz(a.get(), columns, colbytes);
    std::memcpy(t.get(), a.get(), size);
    for (int c = 0; c < columns; ++c) {
        const uint8_t* s = a.get() + size_t(c) * size_t(colbytes);
        uint8_t* d = t.get() + size_t(c) * size_t(colbytes);
        for (int b = 0; b < colbytes; ++b) {
            d[b] |= uint8_t((s[b] << 1) | (b + 1 < colbytes ? s[b + 1] >> 7 : 0));
            d[b] |= uint8_t((s[b] >> 1) | (b > 0 ? s[b - 1] << 7 : 0));
        }
    }
    *ink = a.release();
    *tolerance = t.release();
    *x0 = 16;
    *x1 = 16 + nw;
    return 0;
}

namespace {

// Frees a text the path linking grew, whichever way the loop leaves.
struct TextFree {
    uint16_t** t;
    ~TextFree() { free_with_hook(*t); }
};

// What every loop shares: the work buffers, the column size, the prototype test.
struct Grow {
    const VekError* error;
    const uint8_t* charset;
    int bound, ncols, colbytes;
    const uint8_t *wink, *wtol, *ulcol;
    const stt_wproto* protos;
    int nproto;
    DtwWork work;
    DtwShadow shadow;

    Grow(const VekError* e, const uint8_t* cs, int b, int n, int H, const uint8_t* i, const uint8_t* t,
         const uint8_t* u, const stt_wproto* p, int np)
        : error(e), charset(cs), bound(b), ncols(n), colbytes(4 * ((H + 31) / 32)), wink(i), wtol(t), ulcol(u),
          protos(p), nproto(np)
    {
    }
    // A walk from the left or the right begins: no path ends at any column yet, and the work
    // buffers are made (false when they cannot be).
    bool start(int* heads)
    {
        std::fill(heads, heads + ncols + 1, -1);
        return work.make(error, colbytes, ncols);
    }
    bool allowed(int k) const { return !charset || vek_dtw_get_proto_charset(protos, k, charset); }
    int ltr(int k, int j, int acc, int* heads, stt_lobjects* pool)
    {
        return vek_dtw_match_ltr(error, bound, 0, acc, ncols, j, colbytes, wink + size_t(j) * size_t(colbytes),
                                 wtol + size_t(j) * size_t(colbytes), ulcol, work.A, work.B, protos, k, work.cost,
                                 heads, pool, work.known, true, &shadow);
    }
    // The same from the right, the match ending before column c.
    int rtl(int k, int c, int acc, int* heads, stt_lobjects* pool)
    {
        return vek_dtw_match_rtl(error, bound, 0, acc, ncols, c, colbytes, wink + size_t(c - 1) * size_t(colbytes),
                                 wtol + size_t(c - 1) * size_t(colbytes), ulcol, work.A, work.B, protos, k, work.cost,
                                 heads, pool, work.known, true, &shadow);
    }
};

} // namespace

int vek_dtw_loop_ltr_lex(const VekError* error, const uint8_t* charset, void* lexdata, dtw_next_t next,
                         dtw_digram_t digram, int bound, int ncols, int H, const uint8_t* wink, const uint8_t* wtol,
                         const uint8_t* ulcol, const stt_wproto* protos, int nproto, int* heads, stt_lobjects* pool)
{
    Grow g(error, charset, bound, ncols, H, wink, wtol, ulcol, protos, nproto);
    if (!g.start(heads))
        return -1;
    uint16_t* text = nullptr;
    int capacity = 0;
    const TextFree textFree{&text};
    uint16_t following[DTW_MAX_NEXT];
    for (int j = 0; j < ncols; ++j) {
        const int h = heads[j];
        if (h < 0 && j >= 3)
            continue;
        int before = 0, shape = 0, acc = 0, count = -1;
        if (h >= 0) {
            if (vek_dtw_link_wordp(error, j + 1, heads, pool, protos, &text, &capacity) != 0)
                return dtw_fail(error, CODE_PATH);
            before = last_unit(text);
            shape = vek_dtw_get_proto_shape(protos, dtw_node(pool, h).proto);
            acc = dtw_node(pool, h).path_dist;
            if (lexdata && next) {
                count = 0;
                if (next(lexdata, text, DTW_MAX_NEXT, &count, following) < 0)
                    return dtw_fail(error, CODE_NEXT);
                count = std::clamp(count, 0, DTW_MAX_NEXT);
            }
        }
        for (int k = 0; k < nproto; ++k) {
            const uint16_t* sol = vek_dtw_get_proto_sol(protos, k);
            if (!g.allowed(k) || !digram(before, shape, sol[0], vek_dtw_get_proto_shape(protos, k)))
                continue;
            if (count >= 0 && std::find(following, following + count, sol[0]) == following + count)
                continue;
            if (g.ltr(k, j, acc, heads, pool) != 0)
                return dtw_fail(error, CODE_MATCH_LTR);
        }
    }
    return 0;
}

int vek_dtw_loop_ltr(const VekError* error, const uint8_t* charset, dtw_digram_t digram, int bound, int ncols, int H,
                     const uint8_t* wink, const uint8_t* wtol, const uint8_t* ulcol, const stt_wproto* protos,
                     int nproto, int* heads, stt_lobjects* pool)
{
    Grow g(error, charset, bound, ncols, H, wink, wtol, ulcol, protos, nproto);
    if (!g.start(heads))
        return -1;
    for (int j = 0; j < ncols; ++j) {
        const int h = heads[j];
        if (h < 0 && j >= 3)
            continue;
        int before = 0, shape = 0, acc = 0;
        if (h >= 0) {
            const int p = dtw_node(pool, h).proto;
            before = last_unit(vek_dtw_get_proto_sol(protos, p));
            shape = vek_dtw_get_proto_shape(protos, p);
            acc = dtw_node(pool, h).path_dist;
        }
        for (int k = 0; k < nproto; ++k)
            if (g.allowed(k) && digram(before, shape, vek_dtw_get_proto_sol(protos, k)[0],
                                       vek_dtw_get_proto_shape(protos, k)) &&
                g.ltr(k, j, acc, heads, pool) != 0)
                return dtw_fail(error, CODE_MATCH_LTR);
    }
    return 0;
}

int vek_dtw_loop_rtl(const VekError* error, const uint8_t* charset, dtw_digram_t digram, int bound, int ncols, int H,
                     const uint8_t* wink, const uint8_t* wtol, const uint8_t* ulcol, const stt_wproto* protos,
                     int nproto, int* heads, stt_lobjects* pool)
{
    Grow g(error, charset, bound, ncols, H, wink, wtol, ulcol, protos, nproto);
    if (!g.start(heads))
        return -1;
    for (int c = ncols; c >= 1; --c) {
        const int h = heads[c];
        if (h < 0 && c < ncols - 2)
            continue;
        int after = 0, shape = 0, acc = 0;
        if (h >= 0) {
            const int p = dtw_node(pool, h).proto;
            after = vek_dtw_get_proto_sol(protos, p)[0];
            shape = vek_dtw_get_proto_shape(protos, p);
            acc = dtw_node(pool, h).path_dist;
        }
        for (int k = 0; k < nproto; ++k) {
            if (!g.allowed(k) ||
                !digram(after, shape, last_unit(vek_dtw_get_proto_sol(protos, k)), vek_dtw_get_proto_shape(protos, k)))
                continue;
            if (g.rtl(k, c, acc, heads, pool) != 0)
                return dtw_fail(error, CODE_MATCH_RTL);
        }
    }
    return 0;
}

int vek_dtw_loop_combine_rtl(const VekError* error, const uint8_t* charset, dtw_digram_t digram, int bound, int ncols,
                             int H, const uint8_t* wink, const uint8_t* wtol, const uint8_t* ulcol,
                             const stt_wproto* protos, int nproto, int* heads, stt_lobjects* pool)
{
    std::vector<int> rtl;
    try {
        rtl.assign(size_t(ncols) + 1, -1);
    } catch (const std::bad_alloc&) {
        return dtw_no_memory(error, CODE_FRESH);
    }
    Pool own{dtw_node_pool(error, ncols)};
    if (!own.p)
        return -1;
    if (vek_dtw_loop_rtl(error, charset, digram, bound, ncols, H, wink, wtol, ulcol, protos, nproto, rtl.data(),
                         own.p) != 0)
        return dtw_fail(error, CODE_RTL);
    for (int j = 0; j < ncols; ++j) {
        if (heads[j] < 0 || rtl[size_t(j)] < 0)
            continue;
        const int acc = dtw_node(pool, heads[j]).path_dist;
        for (int n = rtl[size_t(j)]; n >= 0; n = dtw_node(own.p, n).link) {
            const stt_dtwnode node = dtw_node(own.p, n);
            if (j + node.width > ncols)
                continue;
            if (vek_dtw_add_node(error, j + node.width, node.width, acc, node.cost, node.proto, heads, 0, ncols, 0,
                                 pool) != 0)
                return dtw_fail(error, CODE_NODE);
        }
    }
    return 0;
}

int vek_dtw_loop_word(const VekError* error, const uint8_t* charset, int bound, int ncols, int H, const uint8_t* wink,
                      const uint8_t* wtol, const uint8_t* ulcol, const stt_wproto* protos, int nproto,
                      const uint16_t* text, stt_lobjects** segments)
{
    *segments = nullptr;
    const int length = dtw_strlen(text);
    if (length == 0 || text[0] == u' ')
        return DTW_REJECT;
    std::vector<int> heads;
    try {
        heads.assign(size_t(ncols) + 1, -1);
    } catch (const std::bad_alloc&) {
        return dtw_no_memory(error, CODE_FRESH);
    }
    Pool pool{dtw_node_pool(error, ncols)};
    if (!pool.p)
        return -1;
    Grow g(error, charset, bound, ncols, H, wink, wtol, ulcol, protos, nproto);
    if (!g.work.make(error, g.colbytes, ncols))
        return -1;
    uint16_t* prefix = nullptr;
    int capacity = 0;
    const TextFree prefixFree{&prefix};
    for (int j = 0; j < ncols; ++j) {
        const int h = heads[size_t(j)];
        if (h < 0 && j >= 3)
            continue;
        const int acc = h >= 0 ? dtw_node(pool.p, h).path_dist : 0;
        if (vek_dtw_link_wordp(error, j + 1, heads.data(), pool.p, protos, &prefix, &capacity) != 0)
            return dtw_fail(error, CODE_PATH);
        const int n = dtw_strlen(prefix);
        if (n > length || !std::equal(prefix, prefix + n, text))
            return -1;
        if (n == length)
            break;
        for (int k = 0; k < nproto; ++k) {
            const uint16_t* sol = vek_dtw_get_proto_sol(protos, k);
            const int s = dtw_strlen(sol);
            if (!s || n + s > length || !std::equal(sol, sol + s, text + n) || !g.allowed(k))
                continue;
            if (g.ltr(k, j, acc, heads.data(), pool.p) != 0)
                return dtw_fail(error, CODE_MATCH_LTR);
        }
    }
    // The end: the cheapest node near the last column whose text ends the word.
    const uint16_t lastUnit = text[length - 1];
    const int from = std::max(0, ncols - (lastUnit == u'f' ? 6 : 3));
    int endCol = -1, endNode = -1;
    for (int c = from; c <= ncols; ++c)
        for (int n = heads[size_t(c)]; n >= 0; n = dtw_node(pool.p, n).link) {
            const stt_dtwnode& node = dtw_node(pool.p, n);
            if (last_unit(vek_dtw_get_proto_sol(protos, node.proto)) != lastUnit)
                continue;
            if (endNode < 0 || node.path_dist < dtw_node(pool.p, endNode).path_dist)
                endCol = c, endNode = n;
            break;
        }
    if (endNode < 0)
        return DTW_REJECT;
    heads[size_t(endCol)] = endNode;
    for (int p = pool.p->first; p >= 0; p = vek_object_links(pool.p, p).next) {
        stt_dtwnode& node = dtw_node(pool.p, p);
        std::copy(vek_dtw_get_proto_sol(protos, node.proto), vek_dtw_get_proto_sol(protos, node.proto) + DTW_SOL_UNITS,
                  node.text);
    }
    if (dtw_tracing(error)) {
        dtw_trace(error, "<DTW_LOOP_WORD xf=\"" + std::to_string(endCol) + "\">\n");
        vek_dtw_link_print(error, ncols, heads.data(), pool.p);
        dtw_trace(error, "</DTW_LOOP_WORD>\n");
    }
    uint16_t* read = nullptr;
    int readCapacity = 0;
    if (vek_dtw_link_word(error, endCol + 1, heads.data(), pool.p, &read, &readCapacity) != 0) {
        free_with_hook(read);
        return dtw_fail(error, CODE_END_PATH);
    }
    const bool same = dtw_strlen(read) == length && std::equal(read, read + length, text);
    free_with_hook(read);
    if (!same)
        return DTW_REJECT;
    if (vek_dtw_link_word_coord(error, endCol + 1, heads.data(), pool.p, protos, segments) != 0)
        return dtw_fail(error, CODE_SEGMENTS);
    return dtw_node(pool.p, endNode).path_dist;
}
