#include "tp_reduce.h"

#include "vek_logger.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int OWNER_SPLIT = 0x1A50;
constexpr int CODE_STEP = 7;
constexpr int BLANK = 2;           // blank rows kept above and below the content
constexpr int WIDE_BLOB = 34;      // from this width the first window ends near the middle
constexpr int MIDDLE_SLACK = 3;

int words(int width) { return (width + 31) / 32; }

bool empty_row(const uint32_t* row, int width)
{
    const int n = words(width);
    for (int w = 0; w < n; ++w) {
        uint32_t v = row[w];
        const int bits = width - 32 * w;
        if (bits < 32)
            v &= ~(~0u >> bits);
        if (v)
            return false;
    }
    return true;
}

} // namespace

uint32_t* tpnarrow(int width, uint32_t* sample, typ_feat* feat)
{
    const int d = words(width);
    if (d < feat->row_words) {
        for (int r = 0; r < 2 * feat->height; ++r)
            std::memmove(sample + size_t(r) * size_t(d), sample + size_t(r) * feat->row_words, size_t(d) * 4);
        feat->row_words = uint16_t(d);
        feat->size = uint32_t(8 * feat->height * d);
    }
    feat->width = uint16_t(width);
    return sample;
}

uint32_t* tpredhei(uint32_t* sample, typ_feat* feat, int* above, int* below)
{
    const int h = feat->height, rw = feat->row_words;
    auto row = [&](int r) { return sample + size_t(r) * size_t(rw); };
    int j = BLANK;
    while (j < h && empty_row(row(j), feat->width))
        ++j;
    if (j >= h)
        return nullptr;
    // Content found: the rows above it go, even when the upward scan then finds nothing.
    *above += j - BLANK;
    feat->height = uint16_t(h - j + BLANK);
    int v = BLANK;
    while (v < h && empty_row(row(h - 1 - v), feat->width))
        ++v;
    if (v >= h)
        return nullptr;
    *below += v - BLANK;
    const int kept = h - j - v + 2 * BLANK;
    feat->height = uint16_t(kept);
    uint32_t* first = row(j - BLANK);
    if (kept != h) {
        // The reliability rows follow the kept bitmap rows directly.
        std::memmove(first + size_t(kept) * size_t(rw), sample + size_t(h + j - BLANK) * size_t(rw),
                     size_t(kept) * size_t(rw) * 4);
        feat->size = uint32_t(8 * kept * rw);
    }
    return first;
}

uint32_t* tpreduce(int columns, const uint32_t* sample, const typ_feat* feat, uint32_t* out, typ_feat* outFeat)
{
    const int w2 = feat->width - columns, n = words(w2), rw = feat->row_words, h = feat->height;
    const int skip = columns / 32, shift = columns % 32;
    const uint32_t* planes[2] = {sample, sample + feat->size / 8};
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < h; ++r) {
            const uint32_t* src = planes[p] + size_t(r) * size_t(rw);
            uint32_t* dst = out + size_t(p) * size_t(n) * size_t(h) + size_t(r) * size_t(n);
            for (int i = 0; i < n; ++i) {
                const int k = skip + i;
                uint32_t v = k < rw ? src[k] : 0u;
                if (shift) {
                    v <<= shift;
                    if (k + 1 < rw)
                        v |= src[k + 1] >> (32 - shift);
                }
                dst[i] = v;
            }
        }
    outFeat->height = uint16_t(h);
    outFeat->width = uint16_t(w2);
    outFeat->row_words = uint16_t(n);
    outFeat->size = uint32_t(8 * n * h);
    return out;
}

int tprmatch(const VekError* error, const tp_split_step& step, int depth, int tries, int characters, uint32_t* sample,
             typ_feat* feat, const tp_split_results& results)
{
    const int W = feat->width;
    auto run = [&](int nextDepth, int first, int last) {
        if (step(nextDepth, first, last, tries, characters, sample, feat, results) < 0) {
            errorpath(error, OWNER_SPLIT, vek::SEV_ERROR, CODE_STEP);
            return false;
        }
        return true;
    };
    if (W < TP_MIN_WIDTH || depth > TP_MAX_DEPTH) {
        *results.found = 0;
        return 0;
    }
    if (depth != 0)
        return run(depth + 1, TP_MIN_WIDTH, W) ? 0 : -1;
    const int g = W < WIDE_BLOB ? W - TP_MIN_WIDTH : W / 2 + MIDDLE_SLACK;
    if (!run(1, TP_MIN_WIDTH, g))
        return -1;
    if (g == W - TP_MIN_WIDTH || *results.found > 0)
        return 0;
    return run(1, g, W - TP_MIN_WIDTH) ? 0 : -1;
}
