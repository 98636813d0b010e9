// Orientation and alphabet by recognition: samples of a zone are recognised in the four page
// orientations and the summed costs decide which orientation makes the text readable and which
// alphabet it is written in. The same scoring serves the graphics checks: single boxes in four
// orientations, the cost of one block, the score of a drop capital. The recognizers are reached
// through the stage table; without them every scoring fails with a report.
#include "zn_blocks.h"

#include "graphics.h"
#include "masks.h"
#include "zn_codes.h"
#include "zn_segment.h"

#include <cmath>

namespace {

constexpr int COSTS = 10;            // the reading's cost, then alphabets 1 to 9
constexpr int NOT_SCORED = 255;
constexpr int HALF_SCALE_LIMIT = 128; // samples taller (or wider) than this are read at half scale
constexpr int MAX_VISITS = 512;
constexpr int KOREAN = 55;
constexpr int MARGIN_KOREAN = 2508, SMALL_MARGIN_KOREAN = 418;
constexpr int MARGIN = 3584, SMALL_MARGIN = 597;
constexpr int FINAL_RATE = 24;
constexpr double FEW_CANDIDATE_FACTOR = 1.3;
constexpr int FEW_CANDIDATES = 32;
constexpr int ALPHABETS = 4;          // alphabets 1 to 4 take part in the decision

// Score arrays by orientation 0..3.
using Scores = std::array<std::array<long, COSTS>, 4>;

struct Instances {
    stt_al* a[4] = {}; // scoring orientations 0, 2, 1 and 3
};

const stt_segmset& S(const stt_param* p) { return zn::settings(p); }

int page_language(const stt_param* param)
{
    const auto f = vek_stages().vek_get_page_language;
    int language = 0;
    if (f && param && param->context && param->context->environment && f(param->context->environment, &language) != 0)
        language = 0;
    return language;
}

void not_scored(Scores& s, int orientation)
{
    for (long& v : s[size_t(orientation)])
        v += NOT_SCORED;
}

int weigh(const VekError* e, stt_param* param, stt_al* instance, stt_image* image, Scores& s, int orientation)
{
    const auto weigh = vek_stages().vek_sg_blobs_ocr_weight;
    if (!weigh)
        return zn::fail(e, zn::CODE_SCORE);
    stt_segocr copy = param && param->context ? *param->context : stt_segocr{};
    copy.shapes = instance;
    int w[COSTS] = {};
    if (weigh(e, param, &copy, image, w) < 0)
        return zn::fail(e, zn::CODE_SCORE);
    for (int i = 0; i < COSTS; ++i)
        s[size_t(orientation)][size_t(i)] += w[i];
    return 0;
}

int sample(const VekError* e, int scale, const uint8_t* bitmap, int bpl, const zn::Rect& r, int first, CBoxList& boxes,
           boost::shared_ptr<stt_image>& out)
{
    const auto bits = vek_stages().vek_sg_blobs_bitmap;
    if (!bits || bits(e, 0, scale, bitmap, bpl, r.x0, r.x1, r.y0, r.y1, first, boxes, out) < 0 || !out)
        return zn::fail(e, zn::CODE_SAMPLE);
    return 0;
}

// Scores one candidate block in the four orientations into the arrays.
int score_block(const VekError* e, stt_param* param, const Instances& in, const uint8_t* bitmap, int bpl,
                const zn::Rect& r, int first, CBoxList& boxes, Scores& s)
{
    const bool script1 = S(param).asian != 0, auto_orientation = S(param).auto_orientation != 0;
    const int T = script1 ? 32767 : zn::max_char_height(param);
    const int h = r.y1 - r.y0, w = r.x1 - r.x0;
    boost::shared_ptr<stt_image> full, half;
    if (h < T) {
        if (sample(e, !script1 && h > HALF_SCALE_LIMIT ? 2 : 1, bitmap, bpl, r, first, boxes, full) < 0)
            return -1;
        if (weigh(e, param, in.a[0], full.get(), s, 0) < 0)
            return -1;
        if (!auto_orientation) {
            for (int o : {2, 3, 1})
                not_scored(s, o);
            return 0;
        }
        if (!vek_gr_rotate_180(zn::mut(e), full.get(), half))
            return zn::fail(e, zn::CODE_HALF_TURN);
        if (weigh(e, param, in.a[1], half.get(), s, 2) < 0)
            return -1;
    } else {
        not_scored(s, 0), not_scored(s, 2);
        if (!auto_orientation) {
            not_scored(s, 3), not_scored(s, 1);
            return 0;
        }
    }
    if (w >= T) {
        not_scored(s, 3), not_scored(s, 1);
        return 0;
    }
    if (!script1 && (w > HALF_SCALE_LIMIT || h > HALF_SCALE_LIMIT)) {
        if (sample(e, w > HALF_SCALE_LIMIT ? 2 : 1, bitmap, bpl, r, first, boxes, full) < 0)
            return -1;
        if (!vek_gr_rotate_180(zn::mut(e), full.get(), half))
            return zn::fail(e, zn::CODE_HALF_TURN);
    }
    if (!half) {
        not_scored(s, 3), not_scored(s, 1);
        return 0;
    }
    boost::shared_ptr<stt_image> quarter, other;
    if (!vek_gr_rotate_270(zn::mut(e), half.get(), quarter))
        return zn::fail(e, zn::CODE_QUARTER_TURN);
    if (weigh(e, param, in.a[3], quarter.get(), s, 3) < 0)
        return -1;
    if (!vek_gr_rotate_180(zn::mut(e), quarter.get(), other))
        return zn::fail(e, zn::CODE_HALF_TURN);
    return weigh(e, param, in.a[2], other.get(), s, 1);
}

struct Candidate {
    zn::Rect rect;
    int first;
};

// Groups the boxes and keeps the blocks that look like words.
int candidates(const VekError* e, stt_param* param, const uint8_t* bitmap, int height, int bpl, CBoxList& boxes,
               std::vector<Candidate>& out)
{
    const bool script1 = S(param).asian != 0;
    const int g = zn::max_char_height(param);
    BlockList groups;
    if (script1 && page_language(param) == KOREAN) {
        std::vector<uint8_t> fences;
        try {
            fences.assign(size_t(height) * bpl, 0);
        } catch (const std::bad_alloc&) {
            return zn::no_memory(e);
        }
        if (vek_gr_image_fence(zn::mut(e), zn::U(param, 10), zn::U(param, 10), zn::U(param, 128), zn::U(param, 128),
                               boxes, bitmap, height, bpl, fences.data()) < 0)
            return -1;
        if (vek_sgblocks_fence(e, fences.data(), height, bpl, boxes, zn::U(param, 10), zn::U(param, 10), g, g, groups) < 0)
            return zn::fail(e, zn::CODE_GROUPING);
    } else {
        const int d = script1 ? zn::U(param, 2) : 0;
        if (vek_sgblock0(e, boxes, d, d, g, g, groups) < 0)
            return zn::fail(e, zn::CODE_GROUPING);
    }
    const int T = script1 ? 32767 : g, u8 = zn::U(param, 8), u10 = zn::U(param, 10);
    for (int k : zn::members(groups)) {
        const stt_block& K = groups[k];
        const int h = K.y1 - K.y0, w = K.x1 - K.x0;
        if (h < T && w < T && ((h > u10 && w > u8) || (h > u8 && w > u10)))
            out.push_back({zn::rect_of(K), K.first_child});
    }
    return 0;
}

// The orientations ordered by the sums of element `index`: the smallest and second smallest.
void best_two(const Scores& s, int index, int* best, long* b, long* second)
{
    std::array<std::pair<long, int>, 4> pairs;
    for (int o = 0; o < 4; ++o)
        pairs[size_t(o)] = {s[size_t(o)][size_t(index)], o};
    std::stable_sort(pairs.begin(), pairs.end(), [](auto x, auto y) { return x.first < y.first; });
    *best = pairs[0].second, *b = pairs[0].first, *second = pairs[1].first;
}

int best_alphabet(const Scores& s, int orientation, long* a1, long* a2)
{
    std::array<std::pair<long, int>, ALPHABETS> pairs;
    for (int a = 1; a <= ALPHABETS; ++a)
        pairs[size_t(a - 1)] = {s[size_t(orientation)][size_t(a)], a};
    std::stable_sort(pairs.begin(), pairs.end(), [](auto x, auto y) { return x.first < y.first; });
    *a1 = pairs[0].first, *a2 = pairs[1].first;
    return pairs[0].second;
}

} // namespace

int vek_zn_orient_arinit(const VekError* e, stt_param* param, stt_al** a0, stt_al** a1, stt_al** a2, stt_al** a3)
{
    stt_al** out[4] = {a0, a1, a2, a3};
    for (stt_al** o : out)
        *o = nullptr;
    if (S(param).asian || S(param).arabic)
        return 0;
    const auto init = vek_stages().alarinit;
    const int count = S(param).auto_orientation ? 4 : 1;
    for (int i = 0; i < count; ++i) {
        *out[i] = init ? init(e) : nullptr;
        if (!*out[i]) {
            vek_zn_orient_arquit(e, param, *a0, *a1, *a2, *a3);
            for (stt_al** o : out)
                *o = nullptr;
            return zn::fail(e, zn::CODE_RECOGNIZER);
        }
    }
    return 0;
}

void vek_zn_orient_arquit(const VekError* e, stt_param*, stt_al* a0, stt_al* a1, stt_al* a2, stt_al* a3)
{
    const auto quit = vek_stages().alarquit;
    for (stt_al* a : {a0, a1, a2, a3})
        if (a && quit)
            quit(e, a);
}

int vek_zn_orient(const VekError* e, stt_param* param, int inverted, uint8_t* bitmap, int height, int, int bpl,
                  CBoxList& boxes, int* orientation, int* alphabet)
{
    *orientation = *alphabet = 0;
    if (param && param->settings && (param->settings->asian || param->settings->arabic))
        param->settings->auto_alphabet = 0;
    const bool auto_orientation = S(param).auto_orientation, auto_alphabet = S(param).auto_alphabet;
    if (!auto_orientation && !auto_alphabet)
        return 0;
    // A reverse-video zone is read as dark text on light paper for the call.
    struct Invert {
        uint8_t* b;
        int n;
        bool on;
        Invert(uint8_t* bitmap, int bytes, bool active) : b(bitmap), n(bytes), on(active)
        {
            if (on)
                vek_gr_invert(b, 1, n);
        }
        ~Invert()
        {
            if (on)
                vek_gr_invert(b, 1, n);
        }
    } flip(bitmap, height * bpl, inverted != 0);
    if (boxes.count == 0)
        return 0;
    std::vector<Candidate> found;
    if (candidates(e, param, bitmap, height, bpl, boxes, found) < 0)
        return -1;
    if (found.empty())
        return 0;
    Instances in;
    if (vek_zn_orient_arinit(e, param, &in.a[0], &in.a[1], &in.a[2], &in.a[3]) < 0)
        return -1;
    struct Quit {
        const VekError* e;
        stt_param* p;
        Instances& in;
        ~Quit() { vek_zn_orient_arquit(e, p, in.a[0], in.a[1], in.a[2], in.a[3]); }
    } quit{e, param, in};
    const bool korean = page_language(param) == KOREAN;
    const long M = korean ? MARGIN_KOREAN : MARGIN, m = korean ? SMALL_MARGIN_KOREAN : SMALL_MARGIN;
    const int n = int(found.size());
    const int v = std::max(1, int(std::sqrt(double(n))));
    const int F = n / v, G = std::max(1, std::min(n, MAX_VISITS) / v);
    Scores s{};
    int best = 0;
    long b = 0, second = 0;
    bool decided = false;
    for (int i = 0; i < G && !decided; ++i)
        for (int k = 0; k <= v && !decided; ++k) {
            const int j = i + k * F;
            if (j >= n)
                continue;
            if (score_block(e, param, in, bitmap, bpl, found[size_t(j)].rect, found[size_t(j)].first, boxes, s) < 0)
                return -1;
            best_two(s, 0, &best, &b, &second);
            if (b + M < second) {
                *orientation = best;
                if (!auto_alphabet) {
                    decided = true;
                    break;
                }
                long a1, a2;
                const int a = best_alphabet(s, best, &a1, &a2);
                if (a1 + M < a2 || (a1 + m < a2 && 2 * a1 < a2)) {
                    *alphabet = a;
                    decided = true;
                }
            }
        }
    if (!decided) {
        const double f = n < FEW_CANDIDATES ? FEW_CANDIDATE_FACTOR : 1.0;
        if (double(second) > double(b) + FINAL_RATE * n * f)
            *orientation = best;
        if (auto_alphabet) {
            long a1, a2;
            *alphabet = best_alphabet(s, *orientation, &a1, &a2);
        }
    }
    for (int k : zn::members(boxes))
        boxes[k].block = -1, boxes[k].next_in_block = -1;
    return 0;
}

int vek_zn_orient_box_ocr(const VekError* e, stt_param* param, stt_al* a0, stt_al* a1, stt_al* a2, stt_al* a3,
                          const uint8_t* bitmap, int, int, int bpl, int box, CBoxList& boxes, int* cost0, int* cost2,
                          int* cost1, int* cost3)
{
    if (!boxes.live(box))
        return -1;
    boxes[box].next_in_block = -1;
    Instances in;
    in.a[0] = a0, in.a[1] = a1, in.a[2] = a2, in.a[3] = a3;
    Scores s{};
    if (score_block(e, param, in, bitmap, bpl, zn::rect_of(boxes[box]), box, boxes, s) < 0)
        return -1;
    *cost0 += int(s[0][0]), *cost2 += int(s[2][0]), *cost1 += int(s[1][0]), *cost3 += int(s[3][0]);
    return 0;
}

int vek_zn_orient_block_ocr(const VekError* e, stt_param* param, int orientation, int skew, const uint8_t* bitmap,
                            int height, int width, int bpl, stt_block* block, CBoxList& boxes, int* cost)
{
    if (orientation != 0)
        return 0;
    const std::vector<int> chain = [&] {
        std::vector<int> v;
        int guard = boxes.slots();
        for (int b = block->first_child; boxes.live(b) && guard-- > 0; b = boxes[b].next_in_block)
            v.push_back(b);
        return v;
    }();
    zn::Rect u{width, 0, height, 0};
    for (int b : chain) {
        vek_sg_reskew_box(skew, height, width, bpl, boxes[b]);
        u.grow(boxes[b]);
    }
    boost::shared_ptr<stt_image> image;
    const int status =
        sample(e, u.y1 - u.y0 <= HALF_SCALE_LIMIT ? 1 : 2, bitmap, bpl, u, block->first_child, boxes, image);
    for (int b : chain)
        vek_sg_deskew_box(skew, height, bpl, boxes[b]);
    if (status < 0)
        return -1;
    const auto init = vek_stages().alarinit;
    stt_al* instance = init ? init(e) : nullptr;
    if (!instance)
        return zn::fail(e, zn::CODE_RECOGNIZER);
    Scores s{};
    const int r = weigh(e, param, instance, image.get(), s, 0);
    if (vek_stages().alarquit)
        vek_stages().alarquit(e, instance);
    if (r < 0)
        return -1;
    *cost = int(s[0][0]);
    return 0;
}

int vek_zn_orient_dropcap_ocr(const VekError* e, stt_param* param, const uint8_t* bitmap, int, int, int bpl, int box,
                              CBoxList& boxes, stt_score* score)
{
    *score = stt_score{};
    const auto init = vek_stages().alarinit;
    stt_al* instance = init ? init(e) : nullptr;
    if (!instance)
        return zn::fail(e, zn::CODE_RECOGNIZER);
    stt_segocr copy = param && param->context ? *param->context : stt_segocr{};
    copy.shapes = instance;
    stt_param own{&copy, param ? param->settings : nullptr, nullptr, param ? param->tuning : 0};
    const VekStages& st = vek_stages();
    BlobList blobs;
    stt_score inverted{};
    int r = -1;
    if (st.vek_sg_blobs_dropcap && st.vek_sg_blobs_dropcap_i &&
        st.vek_sg_blobs_dropcap(e, &own, 0, box, bitmap, nullptr, bpl, boxes, blobs, score) >= 0 &&
        st.vek_sg_blobs_dropcap_i(e, &own, 0, box, bitmap, nullptr, bpl, boxes, blobs, &inverted) >= 0)
        r = 0;
    if (st.alarquit)
        st.alarquit(e, instance);
    if (r < 0)
        return zn::fail(e, zn::CODE_SCORE);
    if (score->weight > inverted.weight)
        *score = inverted;
    return 0;
}
