#include "nn_search.h"

#include "nn_dictionary.h"
#include "nn_distance.h"
#include "nn_planes.h"
#include "vek_logger.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int OWNER = vek::OWNER_TEMPLATES;
constexpr int CODE_NO_RECORD = 20;
constexpr int CODE_BUSY = 21;
constexpr int CODE_LIMITS = 22;
constexpr int LIMIT_START = 32;
constexpr int LIMIT_MARGIN = 16;
constexpr int SCORE_STEP = 8;
constexpr int WEIGHT_SPAN = 128;
constexpr int PRINTED_FACTOR = 4;
constexpr int PLANES = 4;
constexpr double PRINTED_SPREAD = 8192.0;
constexpr double HAND_SPREAD = 32768.0;
constexpr int LOG_FLAG_TEMPLATES = 0x40;

// The eight one-pixel displacements after "none", as (row, column).
constexpr int SHIFT_NS[9] = {0, -1, 1, 0, 0, -1, -1, 1, 1};
constexpr int SHIFT_WE[9] = {0, 0, 0, -1, 1, -1, 1, -1, 1};

std::array<uint32_t, NN_PARZEN_SIZE> parzen(double spread)
{
    std::array<uint32_t, NN_PARZEN_SIZE> t{};
    for (int x = 0; x < NN_PARZEN_SIZE; ++x)
        t[size_t(x)] = uint32_t(1000000.0 / (1.0 + x / 4.0) * std::exp(-double(x) * x / spread));
    return t;
}

const std::array<uint32_t, NN_PARZEN_SIZE>& printed_table()
{
    static const auto t = parzen(PRINTED_SPREAD);
    return t;
}

const std::array<uint32_t, NN_PARZEN_SIZE>& hand_table()
{
    static const auto t = parzen(HAND_SPREAD);
    return t;
}

// Accumulators a prototype adds to: bits 0 and 1 its style groups (neither set: both), bits 2
// and 3 two further groups.
void accumulate(uint32_t* acc, uint8_t attr, uint32_t score, bool replace)
{
    const bool neither = (attr & 3) == 0;
    auto apply = [&](int k) { acc[k] = replace ? score : acc[k] + score; };
    if ((attr & 1) || neither)
        apply(0);
    if ((attr & 2) || neither)
        apply(1);
    if (attr & 4)
        apply(2);
    if (attr & 8)
        apply(3);
}

// A class's score added (or put in place) for the prototype's styles; the class noted as given
// one when its entries were all zero before.
void add_score(stt_ocrdata* store, int klass, uint8_t attr, uint32_t score, bool replace)
{
    uint32_t* acc = &store->class_acc[size_t(4 * klass)];
    if ((acc[0] | acc[1] | acc[2] | acc[3]) == 0 && store->class_best[size_t(klass)] == 0)
        store->class_touched.push_back(int16_t(klass));
    accumulate(acc, attr, score, replace);
}

// The scores of the last search back to zero: its classes' entries alone (clearing the whole
// tables took as long as a search's ranking).
void clear_scores(stt_ocrdata* store)
{
    for (int16_t c : store->class_touched) {
        store->class_best[size_t(c)] = 0;
        std::fill_n(store->class_acc.begin() + 4 * c, 4, 0u);
    }
    store->class_touched.clear();
}

struct Search {
    const VekError* error;
    stt_ocrdata* store;
    const uint32_t* planes; // the sample's four planes
    int rows, width;
    int factor;             // weight of the pre-distance
    const uint32_t* table;

    int count() const { return store->cand[0]; }
    int proto(int i) const { return store->cand[size_t(2 * i + 1)]; }
    int pre(int i) const { return store->cand[size_t(2 * i + 2)]; }
    int distance(const uint32_t* p, int shift, int bound) const
    {
        int d = 0;
        nnbmpdis(planes, p, rows, width, SHIFT_NS[shift], SHIFT_WE[shift], bound, &d);
        return d;
    }
};

// The sample's pixels and its planes 2 and 3, cleared under the mask.
void neighbourhood_planes(const uint32_t* sample, const uint32_t* mask, int rows, int width, uint32_t* planes)
{
    std::copy(sample, sample + rows, planes);
    nnrelia5(planes, rows, width, planes + 2 * rows);
    nnrelia3(planes, rows, width, planes + 3 * rows);
    if (mask)
        for (int r = 0; r < rows; ++r) {
            planes[2 * rows + r] &= ~mask[r];
            planes[3 * rows + r] &= ~mask[r];
        }
}

void reliability_plane(const uint32_t* mask, int rows, int width, bool hand, uint32_t* planes)
{
    if (hand)
        nnreliah(planes, rows, width, planes + rows);
    else
        nnreliab(planes, rows, width, planes + rows);
    if (mask)
        for (int r = 0; r < rows; ++r)
            planes[rows + r] &= ~mask[r];
}

} // namespace

void nn_sure_costs(const uint32_t* planes, int rows, int width, uint16_t* costs)
{
    // Row by row, every entry of the four segments written (no clearing first, no division a
    // pixel): the black segments cost where the sample is black, the white ones where it is not.
    // Eight pixels at a time in 16-bit lanes, the byte of the row's word that holds them spread
    // over the lanes; the pixels past the last eight one by one.
    constexpr uint16_t SURE = 4, LIKELY = 1;
    static_assert(NN_MAX_WIDTH <= 32, "a row's pixels are the bits of one word");
    const size_t c = size_t(rows) * size_t(width);
    uint16_t *white = costs, *black = costs + c, *whiteSure = costs + 2 * c, *blackSure = costs + 3 * c;
#if defined(__SSE2__)
    constexpr int LANES = 8;
    const __m128i lane = _mm_setr_epi16(0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01);
    const __m128i sure = _mm_set1_epi16(SURE), likely = _mm_set1_epi16(LIKELY);
    const auto set = [&](uint32_t word, int x) {
        const __m128i spread = _mm_and_si128(_mm_set1_epi16(short((word >> (24 - x)) & 0xFF)), lane);
        return _mm_cmpeq_epi16(spread, lane);
    };
    const auto store = [](uint16_t*& to, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
        to += LANES;
    };
#endif
    for (int y = 0; y < rows; ++y) {
        const uint32_t ink = planes[y], n2 = planes[2 * rows + y], n3 = planes[3 * rows + y];
        int x = 0;
#if defined(__SSE2__)
        for (; x + LANES <= width; x += LANES) {
            const __m128i isBlack = set(ink, x), in2 = set(n2, x), in3 = set(n3, x);
            const __m128i cost
                = _mm_or_si128(_mm_and_si128(in2, sure), _mm_and_si128(_mm_andnot_si128(in2, in3), likely));
            const __m128i sureCost = _mm_and_si128(in2, likely);
            store(white, _mm_andnot_si128(isBlack, cost));
            store(black, _mm_and_si128(isBlack, cost));
            store(whiteSure, _mm_andnot_si128(isBlack, sureCost));
            store(blackSure, _mm_and_si128(isBlack, sureCost));
        }
#endif
        for (; x < width; ++x) {
            const uint32_t bit = 0x80000000u >> x;
            const uint16_t cost = (n2 & bit) ? SURE : (n3 & bit) ? LIKELY : 0;
            const uint16_t sureCost = (n2 & bit) ? LIKELY : 0;
            const bool isBlack = ink & bit;
            *white++ = isBlack ? 0 : cost;
            *black++ = isBlack ? cost : 0;
            *whiteSure++ = isBlack ? 0 : sureCost;
            *blackSure++ = isBlack ? sureCost : 0;
        }
    }
}

namespace {

int chain_candidates(const Search& s, const stt_oper* oper)
{
    stt_ocrdata* store = s.store;
    const bool fourPlanes = store->words >= PLANES * s.rows;
    store->cand[0] = 0;
    nnfstpro(store);
    int index = 0;
    while (nnextpro(store, &index)) {
        const uint32_t* p = nngetpro(s.error, store, index, nullptr, nullptr);
        if (!p)
            return -1;
        // The coarse distance reads the neighbourhood planes; a store that keeps only two planes
        // takes every prototype of its chain with no pre-distance instead of reading past them.
        int d = 0;
        if (fourPlanes)
            nnbmpdi23(s.planes, p, s.rows, s.width, oper->nn_bound, &d);
        if (d <= oper->nn_bound) {
            const int k = store->cand[0]++;
            store->cand[size_t(2 * k + 1)] = index;
            store->cand[size_t(2 * k + 2)] = d;
        }
    }
    return 0;
}

// The first pass over the candidates, one at a time in their order: each one's fine distance,
// the best total and the limit, which starts at LIMIT_START and falls to LIMIT_MARGIN above the
// best. A distance is never negative, so a candidate whose penalty alone reaches the limit can
// change nothing in this pass nor in the later ones: its total stays at or above the limit, the
// best and the edge. Its distance is not counted then; the penalty stands for its total.
class FirstPass
{
public:
    explicit FirstPass(const Search& s)
        : s_(s)
    {
    }

    // Candidate i, the next in order; false (logged) when its prototype is missing.
    bool take(int i)
    {
        const uint32_t* p = nngetpro(s_.error, s_.store, s_.proto(i), nullptr, nullptr);
        if (!p) {
            errorpath(s_.error, OWNER, vek::SEV_ERROR, CODE_NO_RECORD);
            return false;
        }
        protos_.push_back(p);
        const int penalty = s_.factor * s_.pre(i);
        if (penalty >= limit_) {
            s_.store->cand_dist[size_t(i)] = penalty;
            return true;
        }
        const int total = penalty + s_.distance(p, 0, limit_ - penalty);
        s_.store->cand_dist[size_t(i)] = total;
        if (total < best_)
            best_ = total, bestIndex_ = s_.proto(i);
        limit_ = std::min(limit_, total + LIMIT_MARGIN);
        return true;
    }

    int limit() const { return limit_; }
    int best() const { return best_; }
    int bestIndex() const { return bestIndex_; }
    const uint32_t* proto(int i) const { return protos_[size_t(i)]; }

private:
    const Search& s_;
    std::vector<const uint32_t*> protos_;
    int limit_ = LIMIT_START, best_ = LIMIT_START, bestIndex_ = -1;
};

// What the passes found: the best total, its prototype, and the edge below which a
// candidate's total is scored.
struct Passes {
    int best = LIMIT_START;
    int bestIndex = -1;
    int edge = LIMIT_START;
};

// The displacement passes after the first: the best of the eight one-pixel shifts, and every
// candidate measured again at the winning one.
Passes shifted_passes(const Search& s, const FirstPass& first)
{
    stt_ocrdata* store = s.store;
    const int n = s.count();
    int best = first.best(), bestIndex = first.bestIndex(), winning = 0;
    if (s.width < 2 * s.rows && s.rows < 2 * s.width)
        for (int j = 1; j <= 8; ++j)
            for (int i = 0; i < n; ++i) {
                const int penalty = s.factor * s.pre(i) + 1;
                if (penalty >= best)
                    continue;
                const int total = penalty + s.distance(first.proto(i), j, best - penalty);
                if (total < best)
                    best = total, bestIndex = s.proto(i), winning = j;
            }
    int edge = first.limit();
    if (winning) {
        edge = std::min(edge, best + LIMIT_MARGIN);
        for (int i = 0; i < n; ++i) {
            const int penalty = s.factor * s.pre(i) + 1;
            if (penalty >= edge)
                continue; // its total stays at or above the edge either way
            const int total = penalty + s.distance(first.proto(i), winning, edge - penalty);
            store->cand_dist[size_t(i)] = std::min(store->cand_dist[size_t(i)], total);
        }
    }
    return { best, bestIndex, edge };
}

// Fine distances of every candidate found, in all passes.
int measure_candidates(const Search& s, Passes* out)
{
    FirstPass first(s);
    for (int i = 0; i < s.count(); ++i)
        if (!first.take(i))
            return -1;
    *out = shifted_passes(s, first);
    return 0;
}

// The Parzen accumulation of the candidates whose totals lie below the edge.
void score_candidates(const Search& s, int edge)
{
    stt_ocrdata* store = s.store;
    for (int i = 0; i < s.count(); ++i) {
        const int d = store->cand_dist[size_t(i)];
        const nn_proto_head* head = nnptrpro(store, s.proto(i));
        if (d < edge && d >= 0 && head->klass >= 0)
            add_score(store, head->klass, head->attr, s.table[SCORE_STEP * d], false);
    }
}

// The tree's leaves put through the first pass as the walk finds them. A leaf whose penalty
// reaches the limit changes nothing in any pass, so the walk goes on only to the largest
// pre-distance whose penalty lies below the limit of the moment: the candidates it leaves out
// are those the first pass would pass over, and the passes find what they find after the walk
// to the whole budget.
class MeasuredLeaves : public nn_tree_leaves
{
public:
    MeasuredLeaves(FirstPass& first, int budget, int factor)
        : first_(first)
        , budget_(budget)
        , factor_(factor)
    {
    }

    int found(int index) override
    {
        if (!first_.take(index)) {
            failed_ = true;
            return -1;
        }
        return std::min(budget_, (first_.limit() - 1) / factor_);
    }
    bool failed() const { return failed_; }

private:
    FirstPass& first_;
    const int budget_, factor_;
    bool failed_ = false;
};

// The tree's candidates to the budget and what the passes over them found; when `bounded`
// (a pre-distance factor), the first pass measures each leaf as the walk finds it.
int tree_search(const Search& s, const uint16_t* costs, int budget, bool bounded, Passes* out)
{
    stt_ocrdata* store = s.store;
    store->cand[0] = 0;
    if (!bounded || s.factor <= 0) {
        nntredis16(store->tree.get(), costs, budget, store->cand.data());
        return measure_candidates(s, out);
    }
    FirstPass first(s);
    MeasuredLeaves leaves(first, budget, s.factor);
    nntredis16_bounded(store->tree.get(), costs, budget, store->cand.data(), leaves);
    if (leaves.failed())
        return -1;
    *out = shifted_passes(s, first);
    return 0;
}

// Tree-less dictionaries with direct scoring: each class keeps its best prototype's score.
int direct_scores(const Search& s, int* bestProto)
{
    stt_ocrdata* store = s.store;
    int limit = LIMIT_START, best = LIMIT_START;
    for (int i = 0; i < s.count(); ++i) {
        const uint32_t* p = nngetpro(s.error, store, s.proto(i), nullptr, nullptr);
        if (!p) {
            errorpath(s.error, OWNER, vek::SEV_ERROR, CODE_NO_RECORD);
            return -1;
        }
        const int penalty = s.factor * s.pre(i);
        if (penalty >= limit)
            continue; // its total could only reach the limit
        const int total = penalty + s.distance(p, 0, limit - penalty);
        if (total >= limit)
            continue;
        const nn_proto_head* head = nnptrpro(store, s.proto(i));
        if (head->klass >= 0) {
            const uint32_t score = s.table[SCORE_STEP * total];
            if (score > store->class_best[size_t(head->klass)]) {
                add_score(store, head->klass, head->attr, score, true);
                store->class_best[size_t(head->klass)] = score;
            }
        }
        if (total < best)
            best = total, *bestProto = s.proto(i);
        limit = std::min(limit, total + LIMIT_MARGIN);
    }
    return 0;
}

int compare_rank(const void* a, const void* b)
{
    const uint32_t* x = static_cast<const uint32_t*>(a);
    const uint32_t* y = static_cast<const uint32_t*>(b);
    if (x[1] != y[1])
        return x[1] > y[1] ? -1 : 1;
    return x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0;
}

void rank_classes(const Search& s, stt_nnblob* blob)
{
    stt_ocrdata* store = s.store;
    int ranked = 0;
    // In class order, as the walk over every class met them (a class given a zero score may be
    // noted twice).
    auto& touched = store->class_touched;
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (const int c : touched) {
        const uint32_t score = std::max(store->class_acc[size_t(4 * c)], store->class_acc[size_t(4 * c + 1)]);
        if (!score)
            continue;
        store->class_rank[size_t(2 * ranked)] = uint32_t(c);
        store->class_rank[size_t(2 * ranked + 1)] = score;
        ++ranked;
    }
    if (ranked > 0)
        std::qsort(store->class_rank.data(), size_t(ranked), 2 * sizeof(uint32_t), compare_rank);
    const int wanted = std::min(std::min(blob->nb_sol, NN_MAX_SOL), ranked);
    blob->nb_sol = 0;
    blob->weight[0] = NN_NO_SOLUTION;
    int first = 0;
    for (int k = 0; k < wanted; ++k) {
        const int c = int(store->class_rank[size_t(2 * k)]);
        const int w = nn_parzen_weight(s.table, store->class_rank[size_t(2 * k + 1)]);
        if (k == 0)
            first = w;
        if (w >= first + WEIGHT_SPAN)
            break;
        const int style = (nn_parzen_weight(s.table, store->class_acc[size_t(4 * c)]) -
                           nn_parzen_weight(s.table, store->class_acc[size_t(4 * c + 1)])) / 2;
        char16_t code[NN_CODE_UNITS + 1] = {};
        nnsclass(store, c, code);
        if (!nn_blob_append(blob, code, w, style))
            break;
    }
}

void trace(const VekError* error, const stt_nnblob& blob, const uint32_t* sample, int rows, int width)
{
    if (!error || !error->logger() || !(error->logger()->dumpFlags() & LOG_FLAG_TEMPLATES))
        return;
    VekLogger& log = *error->logger();
    log.stream() << "<LOG_NN_RECO NormalizedSegWidth=\"" << width << "\" NormalizedSegHeight=\"" << rows << "\">\n";
    log.printBitmap(sample, rows, width);
    log.stream() << "Hypotheses: ";
    for (int i = 0; i < blob.nb_sol; ++i) {
        if (i)
            log.stream() << ", ";
        const std::u16string text = blob.solution(i);
        log.logUnicode(text.c_str());
        log.stream() << "(" << blob.weight[i] << ")";
    }
    log.stream() << "</LOG_NN_RECO>\n";
    log.flushSS(0, vek::SEV_DUMP, 0);
}

// What a tree search's reading is computed from, for the tree's memo: empty when nothing is
// kept (no tree or memo, charset flags being written or past the memo's count).
std::string memo_key(const stt_ocrdata* store, const stt_oper* oper, const uint32_t* sample, const uint32_t* mask,
                     int rows, int width, int wanted)
{
    const stt_tree* tree = store->tree.get();
    if (!tree || !tree->memo || tree->flags_id < 0)
        return {};
    const int32_t head[] = {tree->flags_id, oper->hand, oper->nn_bound, oper->nn_direct, wanted, rows, width,
                            store->nb_class, store->us ? int32_t(store->us->count) : -1, store->words, mask ? 1 : 0};
    std::string key(reinterpret_cast<const char*>(head), sizeof head);
    key.append(reinterpret_cast<const char*>(sample), size_t(rows) * sizeof(uint32_t));
    if (mask)
        key.append(reinterpret_cast<const char*>(mask), size_t(rows) * sizeof(uint32_t));
    return key;
}

// A kept reading: the list, then whether the search had a best prototype and which.
struct MemoValue {
    stt_nnblob blob;
    int has_best = 0;
    int best = -1;
};
static_assert(std::is_trivially_copyable_v<MemoValue>, "kept readings are copied as bytes");

} // namespace

const uint32_t* nn_parzen_table(bool hand) { return hand ? hand_table().data() : printed_table().data(); }

int nn_parzen_weight(const uint32_t* t, uint32_t s)
{
    if (s > t[0])
        return 0;
    if (s < t[NN_PARZEN_SIZE - 1])
        return NN_PARZEN_SIZE - 1;
    int lo = 0, hi = NN_PARZEN_SIZE - 1; // t[lo] >= s >= t[hi]
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (t[mid] == s)
            return mid;
        if (t[mid] > s)
            lo = mid;
        else
            hi = mid;
    }
    if (t[lo] == s)
        return lo;
    if (t[hi] == s)
        return hi;
    return (t[lo] - s) < (s - t[hi]) ? lo : hi;
}

namespace {

// The first pass's limit starts at LIMIT_START and only falls, and the later passes stop below
// its best; a candidate whose weighted pre-distance alone reaches LIMIT_START is passed over in
// every pass and weighs nothing. Printed text (a pre-distance factor) therefore walks the tree no
// further than the largest pre-distance that can still count: the same reading, far fewer
// entries summed.
int walk_budget(const stt_oper* oper)
{
    const int factor = oper->hand ? 0 : PRINTED_FACTOR;
    return factor > 0 ? std::min(int(oper->nn_bound), (LIMIT_START - 1) / factor) : int(oper->nn_bound);
}

int recognise(const VekError* error, stt_ocrdata* store, const stt_oper* oper, const uint32_t* sample,
    const uint32_t* mask, int rows, int width, int* best, stt_nnblob* blob, int walkBudget, bool bounded)
{
    blob->text[0] = 0;
    if (rows < 1 || rows > NN_MAX_ROWS || width < 1 || width > NN_MAX_WIDTH) {
        errorpath(error, OWNER, vek::SEV_ERROR, CODE_LIMITS);
        return -1;
    }
    // The same sample searched again (the same letter on another line) reads as it read.
    const int wanted = blob->nb_sol;
    const std::string key = bounded ? memo_key(store, oper, sample, mask, rows, width, wanted) : std::string();
    if (!key.empty()) {
        std::string kept;
        if (store->tree->memo->find(key, kept) && kept.size() == sizeof(MemoValue)) {
            MemoValue v;
            std::memcpy(&v, kept.data(), sizeof v);
            // Written as the ranking writes it, into what the caller gave.
            blob->nb_sol = 0;
            blob->weight[0] = NN_NO_SOLUTION;
            for (int i = 0; i < v.blob.nb_sol; ++i)
                nn_blob_append(blob, v.blob.solution(i).c_str(), v.blob.weight[i], v.blob.style[i]);
            if (v.has_best)
                *best = v.best;
            trace(error, *blob, sample, rows, width);
            return 0;
        }
    }
    nn_store_claim claim(store);
    if (!claim) {
        errorpath(error, OWNER, vek::SEV_ERROR, CODE_BUSY);
        return -1;
    }
    if (nn_search_room(error, store) != 0)
        return -1;
    // The ranking writes the rank list up to its count before reading it: only the scores start
    // again. The candidate list is read up to its count and each candidate's distance is written
    // before it is read: only the count starts again (the lists are as long as the prototypes,
    // clearing them took a search's time on its own).
    clear_scores(store);
    const bool hand = oper->hand != 0;
    std::array<uint32_t, PLANES * NN_MAX_ROWS> planes{};
    Search s{error, store, planes.data(), rows, width, hand ? 0 : PRINTED_FACTOR, nn_parzen_table(hand)};
    neighbourhood_planes(sample, mask, rows, width, planes.data());
    Passes passes;
    if (store->tree) {
        std::array<uint16_t, NN_SURE_COST_SEGMENTS * NN_MAX_ROWS * NN_MAX_WIDTH> costs;
        nn_sure_costs(planes.data(), rows, width, costs.data());
        reliability_plane(mask, rows, width, hand, planes.data());
        if (tree_search(s, costs.data(), walkBudget, bounded, &passes) != 0)
            return -1;
    } else {
        reliability_plane(mask, rows, width, hand, planes.data());
        if (chain_candidates(s, oper) != 0)
            return -1;
    }
    int bestProto = -1;
    if (store->tree || !oper->nn_direct) {
        if (!store->tree && measure_candidates(s, &passes) != 0)
            return -1;
        score_candidates(s, passes.edge);
        if (passes.bestIndex >= 0 && passes.best < LIMIT_START)
            bestProto = passes.bestIndex;
    } else if (direct_scores(s, &bestProto) != 0) {
        return -1;
    }
    if (bestProto >= 0)
        *best = bestProto;
    rank_classes(s, blob);
    if (!key.empty()) {
        MemoValue v;
        v.blob = *blob;
        v.has_best = bestProto >= 0;
        v.best = bestProto;
        store->tree->memo->keep(key, std::string(reinterpret_cast<const char*>(&v), sizeof v));
    }
    trace(error, *blob, sample, rows, width);
    return 0;
}

} // namespace

int nnrecogn(const VekError* error, stt_ocrdata* store, const stt_oper* oper, const uint32_t* sample,
             const uint32_t* mask, int rows, int width, int* best, stt_nnblob* blob)
{
    return recognise(error, store, oper, sample, mask, rows, width, best, blob, walk_budget(oper), true);
}

int nnrecogn_walked(const VekError* error, stt_ocrdata* store, const stt_oper* oper, const uint32_t* sample,
                    const uint32_t* mask, int rows, int width, int* best, stt_nnblob* blob, int walkBudget)
{
    return recognise(error, store, oper, sample, mask, rows, width, best, blob, walkBudget, false);
}

int nnadapt(const VekError* error, stt_ocrdata* store, const stt_oper* oper, const uint32_t* sample, int height,
            int width, const char16_t* code, uint8_t attr)
{
    // Only four-plane stores (standalone tables) learn: a container's store keeps two planes and
    // its tree knows nothing of new prototypes.
    if (height < 1 || height > NN_MAX_ROWS || store->words != PLANES * height)
        return 0;
    std::array<uint32_t, PLANES * NN_MAX_ROWS> planes{};
    std::copy(sample, sample + height, planes.begin());
    if (oper->hand)
        nnreliah(planes.data(), height, width, planes.data() + height);
    else
        nnreliab(planes.data(), height, width, planes.data() + height);
    nnrelia5(planes.data(), height, width, planes.data() + 2 * height);
    nnrelia3(planes.data(), height, width, planes.data() + 3 * height);
    if (nnputpro(error, store, planes.data(), PLANES * height, code, attr) == 0)
        nnlistadd(error, store); // the next search sizes its work by the new counts
    return 0;
}
