// The word decoder: three decoding runs of a word image with slightly different top and base
// lines, each a level-1 graph on the first set and a level-2 re-reading on the second; the best
// run's segments in image coordinates. The engine record gathers the same inputs.
#include "dtw.h"

#include "alloc/alloc_hooks.h"
#include "base/Utf8.h"
#include "vek_logger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int CODE_FRESH = 145;
constexpr int CODE_RUN = 0x0813, CODE_LEVEL1 = 0x0831, CODE_LEVEL1P = 0x0832, CODE_LEVEL2 = 0x0833,
              CODE_NORM = 0x0881;

struct Freer {
    void operator()(void* p) const { free_with_hook(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Freer>;

// A normalised word on one set: its planes, the window of the levels and the underline column.
struct Normalised {
    Owned<uint8_t> ink, tol, ul;
    int x0 = 0, x1 = 0, colbytes = 0;
    int ncols() const { return x1 - x0 + 4; }
    const uint8_t* windowInk() const { return ink.get() + size_t(x0 - 2) * size_t(colbytes); }
    const uint8_t* windowTol() const { return tol.get() + size_t(x0 - 2) * size_t(colbytes); }
};

int normalise(const VekError* error, const stt_wpat* set, int underline, const uint8_t* image, int stride, int width,
              int height, int yt, int yb, Normalised& n)
{
    uint8_t *ink = nullptr, *tol = nullptr;
    if (vek_dtw_norm(error, image, stride, width, height, yt, yb, set->hsmall, set->height, set->base, &ink, &tol,
                     &n.x0, &n.x1) != 0)
        return dtw_fail(error, CODE_NORM);
    n.ink.reset(ink);
    n.tol.reset(tol);
    const int H = set->height;
    n.colbytes = 4 * ((H + 31) / 32);
    if (H <= 0)
        return dtw_no_memory(error, CODE_FRESH);
    n.ul.reset(static_cast<uint8_t*>(malloc_with_hook(size_t(n.colbytes))));
    if (!n.ul)
        return dtw_no_memory(error, CODE_FRESH);
    std::memset(n.ul.get(), 0, size_t(n.colbytes));
    if (underline)
        for (int j = std::max<int>(set->ultop, 0); j < set->ulend && j < 8 * n.colbytes; ++j) {
            const int index = 32 * (n.colbytes / 4) - 1 - j;
            if (index >= 0)
                n.ul.get()[index / 8] |= uint8_t(0x80 >> (index % 8));
        }
    return 0;
}

void trace_window(const VekError* error, const Normalised& n, int H)
{
    if (!dtw_tracing(error))
        return;
    dtw_trace(error, "Normalized word bitmap " + std::to_string(H) + "\n");
    error->logger()->printBitmap(n.windowInk(), n.ncols(), 8 * n.colbytes);
}

// Whether the image holds a black pixel in columns [x0, x1) of rows [y0, y1).
bool has_ink(const uint8_t* image, int stride, int width, int height, int x0, int x1, int y0, int y1)
{
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if ((image[size_t(y) * size_t(stride) + size_t(x / 8)] >> (7 - x % 8)) & 1)
                return true;
    return false;
}

} // namespace

stt_dtw* vek_dtw_init0(const VekError* error)
{
    auto* d = static_cast<stt_dtw*>(malloc_with_hook(sizeof(stt_dtw)));
    if (!d) {
        dtw_no_memory(error, CODE_FRESH);
        return nullptr;
    }
    new (d) stt_dtw;
    return d;
}

stt_dtw* vek_dtw_init(const VekError* error) { return vek_dtw_init0(error); }

int vek_dtw_set_fnct_lexicon(stt_dtw* d, void* lexdata, dtw_lexicon_t lexicon, dtw_next_t next)
{
    if (!d)
        return -1;
    d->lexdata = lexdata, d->fnct_lexicon = lexicon, d->fnct_next = next;
    return 0;
}
int vek_dtw_set_fnct_digram(stt_dtw* d, void* digdata, dtw_digram_t digram, dtw_digram_t digrami)
{
    if (!d)
        return -1;
    d->digdata = digdata, d->fnct_digram = digram, d->fnct_digrami = digrami;
    return 0;
}
int vek_dtw_set_underline(stt_dtw* d, uint16_t underline)
{
    if (!d)
        return -1;
    d->underline = underline;
    return 0;
}
int vek_dtw_set_pwat1(stt_dtw* d, const stt_wpat* set, uint16_t bound, uint16_t param)
{
    if (!d)
        return -1;
    d->pwat1 = set, d->bound1 = bound, d->param1 = param;
    return 0;
}
int vek_dtw_set_pwat2(stt_dtw* d, const stt_wpat* set, uint16_t bound, uint16_t param)
{
    if (!d)
        return -1;
    d->pwat2 = set, d->bound2 = bound, d->param2 = param;
    return 0;
}
int vek_dtw_set_image(stt_dtw* d, const uint8_t* image, uint16_t stride, uint16_t width, uint16_t height)
{
    if (!d)
        return -1;
    d->image = image, d->stride = stride, d->width = width, d->height = height;
    return 0;
}
int vek_dtw_set_baseline(stt_dtw* d, uint16_t yt, uint16_t yb)
{
    if (!d)
        return -1;
    d->yt = yt, d->yb = yb;
    return 0;
}

int vek_dtw_do(const VekError* error, const uint8_t* charset, stt_dtw* d, int* language, int* score, int* lexresult,
               stt_lobjects** segments)
{
    if (!d || !d->pwat1 || !d->pwat2 || !d->image)
        return -1;
    return vek_dtw_decode(error, charset, d->lexdata, d->fnct_lexicon, d->fnct_next, d->fnct_digram, d->fnct_digrami,
                          int(d->underline), d->pwat1, d->pwat2, d->bound1, d->bound2, d->param1, d->param2, d->image,
                          d->stride, d->width, d->height, d->yt, d->yb, language, score, lexresult, segments);
}

int vek_dtw_exit(stt_dtw* d)
{
    if (!d)
        return -1;
    free_with_hook(d);
    return 0;
}

int vek_dtw_decode1(const VekError* error, const uint8_t* charset, void* lexdata, dtw_lexicon_t lexicon,
                    dtw_next_t next, dtw_digram_t digram, dtw_digram_t digrami, int underline, const stt_wpat* pwat1,
                    const stt_wpat* pwat2, int bound1, int bound2, int param1, int param2, const uint8_t* image,
                    int stride, int width, int height, int yt, int yb, int* language, int* score, int* lexresult,
                    stt_lobjects** segments, int* cost1, int* cost2)
{
    dtw_trace(error, "<DTW_DECODE1>\n[yb=" + std::to_string(height - yb) + ", yt=" + std::to_string(height - yt) +
                         "]\n");
    *segments = nullptr;
    *score = DTW_REJECT;
    *lexresult = 0;
    *cost1 = *cost2 = DTW_REJECT;
    *language = vek_lex_master_language_of(lexdata);
    if (*language < 0)
        return -1;
    Normalised n1;
    if (normalise(error, pwat1, underline, image, stride, width, height, yt, yb, n1) != 0)
        return -1;
    int bound = bound1;
    if (next) {
        trace_window(error, n1, pwat1->height);
        uint16_t* w = nullptr;
        const int c = vek_dtw_level1p(error, charset, lexdata, next, digram, digrami, bound, param1, n1.ncols(),
                                      pwat1->height, n1.windowInk(), n1.windowTol(), n1.ul.get(), pwat1->protos.data(),
                                      pwat1->nproto, &w);
        free_with_hook(w);
        if (c < 0)
            return dtw_fail(error, CODE_LEVEL1P);
        if (c != DTW_REJECT) {
            *cost1 = std::max(c, 1);
            bound = std::min(bound, *cost1 * 1280 / (3 * n1.ncols()));
        }
    }
    uint16_t* w1 = nullptr;
    stt_dtwstack* stack = nullptr;
    const int c1 = vek_dtw_level1(error, charset, nullptr, next, digram, digrami, bound, param1, n1.ncols(),
                                  pwat1->height, n1.windowInk(), n1.windowTol(), n1.ul.get(), pwat1->protos.data(),
                                  pwat1->nproto, &w1, &stack);
    free_with_hook(w1);
    std::unique_ptr<stt_dtwstack, int (*)(stt_dtwstack*)> owned(stack, vek_dtw_stack_upset);
    if (c1 < 0)
        return dtw_fail(error, CODE_LEVEL1);
    *cost1 = c1;
    if (c1 == DTW_REJECT) {
        *cost2 = DTW_REJECT;
        dtw_trace(error, "</DTW_DECODE1 Ret=\"d1 Reject\">\n");
        return 0;
    }
    Normalised n2;
    if (normalise(error, pwat2, underline, image, stride, width, height, yt, yb, n2) != 0)
        return -1;
    trace_window(error, n2, pwat2->height);
    uint16_t* w2 = nullptr;
    const int c2 = vek_dtw_level2(error, charset, lexdata, lexicon, stack, bound2, param2, n2.ncols(), pwat2->height,
                                  n2.windowInk(), n2.windowTol(), n2.ul.get(), pwat2->protos.data(), pwat2->nproto, &w2,
                                  segments, language, score, lexresult);
    free_with_hook(w2);
    if (c2 < 0)
        return dtw_fail(error, CODE_LEVEL2);
    *cost2 = c2;
    if (c2 == DTW_REJECT || !*segments) {
        dtw_trace(error, "</DTW_DECODE1 Ret=\"d2 Reject\">\n");
        return 0;
    }
    for (int s = vek_dtw_get_segment_first(*segments); s >= 0; s = vek_dtw_get_segment_next(*segments, s))
        vek_dtw_denormalize_segment(*segments, s, width, height, yb, yb - yt + 1, 2, pwat2->base,
                                    pwat2->hsmall);
    for (int s = vek_dtw_get_segment_first(*segments); s >= 0; s = vek_dtw_get_segment_next(*segments, s)) {
        const stt_dtwseg& g = dtw_seg(*segments, s);
        if (!has_ink(image, stride, width, height, g.x0, g.x1, g.y0, g.y1)) {
            *score = DTW_REJECT;
            *lexresult = 0;
            break;
        }
    }
    if (dtw_tracing(error)) {
        uint16_t* word = vek_dtw_segment_get_word(error, *segments);
        if (!word)
            return -1;
        char number[16];
        std::snprintf(number, sizeof number, "%05d", *score);
        dtw_trace(error, std::string("level2 best score=") + number + ", \"" + common::encode_utf8(word) + "\"\n");
        free_with_hook(word);
        dtw_trace(error, "</DTW_DECODE1 Ret=\"Normal exit\">\n");
    }
    return 0;
}

int vek_dtw_decode(const VekError* error, const uint8_t* charset, void* lexdata, dtw_lexicon_t lexicon, dtw_next_t next,
                   dtw_digram_t digram, dtw_digram_t digrami, int underline, const stt_wpat* pwat1,
                   const stt_wpat* pwat2, int bound1, int bound2, int param1, int param2, const uint8_t* image,
                   int stride, int width, int height, int yt, int yb, int* language, int* score, int* lexresult,
                   stt_lobjects** segments)
{
    *segments = nullptr;
    *score = DTW_REJECT;
    *lexresult = 0;
    if (!pwat1 || !pwat2 || !image || width <= 0 || height <= 0 || stride <= 0 || yt < 0 || yb <= yt ||
        yb >= height)
        return -1; // a base line on or above the top line has no x-height to scale by
    if (dtw_tracing(error)) {
        dtw_trace(error, "<DTW_DECODE Description=\"vek_dtw_decode()\">\n");
        dtw_trace(error, "Original word bitmap: height=" + std::to_string(height) + ", width=" + std::to_string(width) +
                             "\n");
        error->logger()->printBitmap(image, height, 8 * stride);
    }
    const int hs1 = vek_dtw_get_wpat_hsmall(pwat1), hs2 = vek_dtw_get_wpat_hsmall(pwat2);
    int L1 = 0, L2 = 0;
    auto run = [&](int t, int b, int b1, int b2, int* c1, int* c2) {
        int lang = 0, sc = DTW_REJECT, lr = 0;
        stt_lobjects* seg = nullptr;
        if (vek_dtw_decode1(error, charset, lexdata, lexicon, next, digram, digrami, underline, pwat1, pwat2, b1, b2,
                            param1, param2, image, stride, width, height, t, b, &lang, &sc, &lr, &seg, c1, c2) != 0) {
            vek_upset_object(seg);
            return false;
        }
        if (sc < *score) {
            vek_upset_object(*segments);
            *segments = seg;
            *language = lang;
            *score = sc;
            *lexresult = lr;
        } else {
            vek_upset_object(seg);
        }
        return true;
    };
    if (!run(yt, yb, bound1, bound2, &L1, &L2))
        return dtw_fail(error, CODE_RUN);
    const int x = yb - yt;
    const int W1 = width * hs1 / (x + 1), W2 = width * hs2 / (x + 1);
    if (W1 == 0 || W2 == 0)
        return -1;
    int b1 = std::min(bound1, int(int64_t(L1) * 1280 / (3 * int64_t(W1))));
    int b2 = std::min(bound2, int(int64_t(L2) * 1280 / (3 * int64_t(W2))));
    int L1b = 0, L2b = 0;
    if (!run(yt + 1, yb, b1, b2, &L1b, &L2b))
        return dtw_fail(error, CODE_RUN);
    const int V1 = width * hs1 / x, V2 = width * hs2 / x;
    if ((L1b < L1 && V1 == 0) || (L2b < L2 && V2 == 0))
        return -1;
    if (L1b < L1)
        b1 = std::min(bound1, int(int64_t(L1b) * 1280 / (3 * int64_t(V1))));
    if (L2b < L2)
        b2 = std::min(bound2, int(int64_t(L2b) * 1280 / (3 * int64_t(V2))));
    int t3 = yt - 1, y3 = yb;
    if (yt <= 0) {
        t3 = yt + 1;
        y3 = yb + 1 < height ? yb + 1 : yb - 1;
    }
    int L1c = 0, L2c = 0;
    if (y3 > t3 && !run(t3, y3, b1, b2, &L1c, &L2c))
        return dtw_fail(error, CODE_RUN);
    dtw_trace(error, "</DTW_DECODE>\n");
    return 0;
}
