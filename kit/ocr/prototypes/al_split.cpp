// Template segmentation of wide blobs: the block's network names the prototype the left part of
// the blob resembles, the several-shift matcher confirms it at its own width or within two
// columns of it, and the columns it covers are cut off for the rest to be split again.
#include "al_split.h"

#include "al_rows.h"
#include "tp_reduce.h"
#include "vek_logger.h"

#include <algorithm>
#include <array>
#include <cstring>

using namespace al;

namespace {

constexpr int CODE_STRATEGY = 0x0005;
constexpr int CODE_RECURSION = 0x0007;
constexpr int CODE_FIRST_PIXEL = 0x0008;
constexpr int CODE_TRIM = 0x0009;
constexpr int CODE_WALK = 0x0069;
constexpr int CODE_NO_PROTOTYPE = 0x009D;
constexpr int CODE_CONFIRM = 0x0031;
constexpr int CODE_SEGM_STRATEGY = 0x0015;
constexpr int CODE_SEGM_PLANE = 0x0029;
constexpr int CODE_SEGM_SOLUTIONS = 0x00B6;

constexpr int SAMPLE_WORDS = ADAPT_LIMIT / 4; // a bitmap with its plane, at most 2048 bytes
constexpr int MATCH_THRESHOLD = 100;
constexpr int LEAST_PROTOTYPE_ROWS = 10;
constexpr int DEEPEST = 7;          // characters already found beyond which a step gives up
constexpr int WIDTH_SLACK = 2;      // a match this close to the whole width is the whole blob
constexpr int LEAST_SPLIT_WIDTH = 15;
constexpr int LEAST_NODES = 2;
// Candidate widths around the prototype's own, nearest first.
constexpr std::array WIDTH_OFFSETS = { 0, 1, -1, 2, -2 };

int split_fail(const VekError* error, int code)
{
    errorpath(error, SPLIT_OWNER, SEVERITY, code);
    return -1;
}

int first_black(const uint32_t* row, int words)
{
    for (int w = 0; w < words; ++w)
        if (row[w])
            return 32 * w + __builtin_clz(row[w]);
    return -1;
}

} // namespace

int tpfstpix(const uint32_t* sample, const typ_feat* feat, int* column)
{
    const int words = feat->row_words, rows = feat->height;
    if (words <= 0 || rows < 5)
        return -1;
    const int top = first_black(sample + size_t(2) * size_t(words), words);
    const int bottom = first_black(sample + size_t(rows - 3) * size_t(words), words);
    if (top < 0 || bottom < 0)
        return -1;
    *column = std::max(top, bottom);
    return 0;
}

int tpimatch(const VekError* error, stt_al* shapes, int block, int pass, int tries, int depth, int least, int greatest,
             const uint32_t* sample, const typ_feat* feat, uint8_t* found, int* prototypes, int* above, int* below,
             int* widths)
{
    const size_t bare = size_t(feat->height) * size_t(feat->row_words);
    if (feat->size > uint32_t(ADAPT_LIMIT) || feat->size < bare * 8 || feat->width == 0)
        return 0;
    // The working copy: only prototypes stored unreduced can match it.
    std::array<uint32_t, SAMPLE_WORDS> copyWords {};
    std::memcpy(copyWords.data(), sample, feat->size);
    uint32_t* copy = copyWords.data();
    typ_feat cf = *feat;
    cf.reduction = 0;
    int d = greatest;
    if (d < cf.width)
        tpnarrow(d, copy, &cf);
    else
        d = cf.width;
    int top = 0, bottom = 0;
    copy = tpredhei(copy, &cf, &top, &bottom);
    if (!copy)
        return split_fail(error, CODE_TRIM);
    int first = 0;
    if (tpfstpix(copy, &cf, &first) < 0)
        return split_fail(error, CODE_FIRST_PIXEL);
    if (d <= least)
        return 0;
    int p = -1, column = 0;
    if (alnwseek(error, shapes, block, copy, &cf, &p, &column) < 0)
        return fail(error, CODE_WALK);
    std::array<uint32_t, SAMPLE_WORDS> work {};
    std::array<uint32_t, SAMPLE_WORDS> rest {};
    const tp_split_step step = [&](int nextPass, int first, int last, int t, int chars, uint32_t* s, typ_feat* f,
                                   const tp_split_results& r) {
        return tpimatch(error, shapes, block, nextPass, t, chars, first, last, s, f, r.found, r.prototypes, r.above,
                        r.below, r.widths);
    };
    // Every cycle narrows d, so the walk ends once it reaches the least width.
    for (;;) {
        typ_feat pf;
        const uint32_t* proto = algetpro(shapes, block, p, &pf);
        if (!proto)
            return fail(error, CODE_NO_PROTOTYPE);
        al_strategy st;
        if (tpctlsgy(error, shapes, block, pf.height, pf.width, &st) < 0)
            return split_fail(error, CODE_STRATEGY);
        int o = std::max({ column + 1, first, least });
        if (o == d)
            o = d - 1;
        if (pf.height < LEAST_PROTOTYPE_ROWS)
            return 0;
        for (int offset : WIDTH_OFFSETS) {
            const int w = pf.width + offset;
            if (w < o || w > d)
                continue;
            cf.width = uint16_t(w);
            if (depth > DEEPEST)
                return 0;
            int distance = 0;
            if (alsevmat(error, st.mode, st.shifts, st.templ, st.attached, st.level, MATCH_THRESHOLD, copy, &cf, proto,
                         &pf, work.data(), &distance)
                < 0)
                return fail(error, CODE_CONFIRM);
            ++tries;
            if (distance > MATCH_THRESHOLD)
                continue;
            if (w >= feat->width - WIDTH_SLACK && w <= feat->width + WIDTH_SLACK) {
                prototypes[0] = p, above[0] = top, below[0] = bottom, widths[0] = feat->width;
                *found = 1;
                return 0;
            }
            // The rest is cut from the sample itself, not from the narrowed and trimmed copy.
            typ_feat rf;
            tpreduce(w, sample, feat, rest.data(), &rf);
            int restTop = 0, restBottom = 0;
            uint32_t* r = tpredhei(rest.data(), &rf, &restTop, &restBottom);
            if (!r)
                return split_fail(error, CODE_TRIM);
            uint8_t k = 0;
            if (tprmatch(error, step, pass, tries, depth + 1, r, &rf, { &k, prototypes, above, below, widths }) < 0)
                return split_fail(error, CODE_RECURSION);
            if (k == 0 || k >= MAX_PIECES)
                continue;
            prototypes[k] = p;
            for (int i = 0; i < k; ++i)
                above[i] += restTop, below[i] += restBottom;
            tpnarrow(w, copy, &cf);
            copy = tpredhei(copy, &cf, &top, &bottom);
            if (!copy)
                return split_fail(error, CODE_TRIM);
            above[k] = top, below[k] = bottom, widths[k] = w;
            *found = uint8_t(k + 1);
            return 0;
        }
        if (o <= least)
            return 0;
        tpnarrow(o, copy, &cf);
        if (o == first) {
            copy = tpredhei(copy, &cf, &top, &bottom);
            if (!copy)
                return split_fail(error, CODE_TRIM);
            if (tpfstpix(copy, &cf, &first) < 0)
                return split_fail(error, CODE_FIRST_PIXEL);
        }
        d = o;
        if (alnwseek(error, shapes, block, copy, &cf, &p, &column) < 0)
            return fail(error, CODE_WALK);
    }
}

int alprsegm(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width, uint8_t* found,
             int* prototypes, int* above, int* below, int* widths)
{
    *found = 0;
    if (!shapes || !bitmap || al_network_size(error, shapes, 0) <= LEAST_NODES || width <= LEAST_SPLIT_WIDTH
        || rows >= 2 * width)
        return 0;
    const int words = wordsOf(width);
    const int size = rows * words * 4;
    if (size > LOOKUP_LIMIT)
        return 0;
    std::array<uint32_t, SAMPLE_WORDS> sample {};
    std::memcpy(sample.data(), bitmap, size_t(size));
    typ_feat f;
    f.height = uint16_t(rows);
    f.width = uint16_t(width);
    f.row_words = uint16_t(words);
    f.size = uint32_t(size);
    al_strategy st;
    if (tpctlsgy(error, shapes, 0, rows, width, &st) < 0)
        return fail(error, CODE_SEGM_STRATEGY);
    if (alrelias(error, st.level, st.mode, sample.data(), sample.data() + size_t(rows) * size_t(words), &f) < 0)
        return fail(error, CODE_SEGM_PLANE);
    f.size *= 2;
    const tp_split_step step = [&](int pass, int first, int last, int tries, int chars, uint32_t* s, typ_feat* sf,
                                   const tp_split_results& r) {
        return tpimatch(error, shapes, 0, pass, tries, chars, first, last, s, sf, r.found, r.prototypes, r.above,
                        r.below, r.widths);
    };
    if (tprmatch(error, step, 0, 0, 0, sample.data(), &f, { found, prototypes, above, below, widths }) < 0)
        return split_fail(error, CODE_RECURSION);
    if (*found == 1)
        *found = 0;
    return 0;
}

int alprsegm_get_solution(const VekError* error, stt_al* shapes, int index, stt_alblob* solution)
{
    if (al_get_solution_of_prototype(error, shapes, 0, index, solution) < 0)
        return fail(error, CODE_SEGM_SOLUTIONS);
    return 0;
}
