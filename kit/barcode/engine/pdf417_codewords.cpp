// PDF417 symbol characters from measured widths. A codeword is told by the sums of adjacent
// width pairs (edge-to-similar-edge distances, which bar growth from blur or thresholding does
// not change), rounded to modules of the character's 17; the first six of them, as a decimal
// key, find the value in a hash of its cluster.
#include "pdf417.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace qbc {
namespace {

#include "pdf417_patterns.inc"

struct Tables {
    Pdf417Value values[kPdf417Values];
    int32_t hash[3][kPdf417HashBuckets][5];
};

// Module widths (bar first) of a 17-module pattern.
constexpr void module_widths(uint32_t p, int* m)
{
    int idx = 0, run = 0, prev = 1;
    for (int b = 16; b >= 0; --b) {
        const int bit = int((p >> b) & 1);
        if (b < 16 && bit != prev && idx < 7)
            m[idx++] = run, run = 0;
        prev = bit;
        ++run;
    }
    m[idx] = run;
}

constexpr Tables make_tables()
{
    Tables t{};
    for (int v = 0; v < kPdf417Values; ++v) {
        Pdf417Value& r = t.values[v];
        r.value = v;
        for (int c = 0; c < 3; ++c) {
            int m[8] = {};
            module_widths(kPdf417Patterns[c][v], m);
            int pattern = 0, key = 0;
            for (int i = 0; i < 8; ++i)
                pattern = pattern * 10 + m[i];
            for (int i = 0; i < 6; ++i)
                key = key * 10 + m[i] + m[i + 1];
            r.pattern[c] = pattern;
            r.key[c] = key;
            int32_t* bucket = t.hash[c][key % kPdf417HashBuckets];
            if (bucket[0] < 4)
                bucket[1 + bucket[0]++] = v;
        }
    }
    return t;
}

constexpr Tables kTables = make_tables();

constexpr int largest_bucket(int c)
{
    int most = 0;
    for (int b = 0; b < kPdf417HashBuckets; ++b)
        most = kTables.hash[c][b][0] > most ? kTables.hash[c][b][0] : most;
    return most;
}
// No bucket overflows its four entries (a full one would have dropped records).
static_assert(largest_bucket(0) == 2 && largest_bucket(1) == 4 && largest_bucket(2) == 3);
static_assert(kTables.values[0].pattern[0] == 31111136 && kTables.values[0].key[0] == 422224);

// Module count of a pair of widths summing to `pair` in a group of `total` width and
// `modules` modules, rounded.
inline int measure(int pair, int total, int modules)
{
    return (modules * pair + total / 2) / total;
}

// The pattern test shared by the start and stop patterns: every pair measure in 1..11 and
// the deviations from the reference adding up to less than 4.
int pattern_test(const uint16_t* w, int widths, int modules, const int* reference, int pairs)
{
    int total = 0;
    for (int i = 0; i < widths; ++i)
        total += w[i];
    if (total <= 0)
        return kRejected;
    int deviation = 0;
    for (int i = 0; i < pairs; ++i) {
        const int m = measure(w[i] + w[i + 1], total, modules);
        if (m < 1 || m > 11)
            return kRejected;
        deviation += std::abs(m - reference[i]);
    }
    return deviation < 4 ? 0 : kRejected;
}

} // namespace

const Pdf417Value* pdf417values()
{
    return kTables.values;
}

const int32_t (*pdf417_key_hash(int cluster_index))[5]
{
    return kTables.hash[cluster_index < 0 || cluster_index > 2 ? 0 : cluster_index];
}

void pdf417values_initialize() {}

int cluster_character_start(const uint16_t* w)
{
    static constexpr int kRef[6] = {9, 2, 2, 2, 2, 2};
    return pattern_test(w, 8, 17, kRef, 6);
}

int cluster_character_end(const uint16_t* w)
{
    static constexpr int kRef[7] = {8, 2, 4, 4, 2, 2, 3};
    return pattern_test(w, 9, 18, kRef, 7);
}

int cluster_character_decode(const uint16_t* w, int* cluster)
{
    *cluster = 1;
    int T = 0;
    for (int i = 0; i < 8; ++i)
        T += w[i];
    if (T <= 0)
        return kRejected;
    int P[8], m[8], sum = 0;
    for (int i = 0; i < 8; ++i) {
        P[i] = w[i] + w[(i + 1) & 7];
        m[i] = measure(P[i], T, 17);
        sum += m[i];
    }
    if (sum != 34) {
        // Residuals: positive when a pair was rounded down. The pairs nearest to rounding
        // the other way take the correction; two equally near make the character ambiguous.
        int64_t R[8];
        auto residual = [&](int i) { return int64_t(100) * P[i] - (int64_t(m[i]) * 100 * T) / 17; };
        for (int i = 0; i < 8; ++i)
            R[i] = residual(i);
        const bool raise = sum < 34;
        for (int left = raise ? 34 - sum : sum - 34; left > 0; --left) {
            int best = 0, second = -1;
            for (int i = 1; i < 8; ++i)
                if (raise ? R[i] > R[best] : R[i] < R[best])
                    best = i;
            for (int i = 0; i < 8; ++i)
                if (i != best && (second < 0 || (raise ? R[i] > R[second] : R[i] < R[second])))
                    second = i;
            if (left == 1) {
                if (raise && 3 * R[best] < 4 * R[second])
                    return -1;
                if (!raise && 4 * R[second] < 3 * R[best])
                    return -1;
            }
            m[best] += raise ? 1 : -1;
            R[best] = residual(best);
        }
    }
    for (int i = 0; i < 6; ++i)
        if (m[i] < 2 || m[i] > 9)
            return kRejected;
    const int c = (m[0] - m[1] + m[4] - m[5] + 9) % 9;
    *cluster = c;
    if (c != 0 && c != 3 && c != 6)
        return -1;
    const int key = m[0] * 100000 + m[1] * 10000 + m[2] * 1000 + m[3] * 100 + m[4] * 10 + m[5];
    const int ci = c / 3;
    const int32_t* bucket = kTables.hash[ci][key % kPdf417HashBuckets];
    for (int k = 0; k < bucket[0]; ++k)
        if (kTables.values[bucket[1 + k]].key[ci] == key)
            return bucket[1 + k];
    return -1;
}

int cluster_pattern_value(int cluster, int pattern)
{
    if (cluster != 0 && cluster != 3 && cluster != 6)
        return -1;
    // Per cluster the values ordered by their patterns, made once.
    static const auto sorted = [] {
        std::array<std::array<std::pair<int32_t, int16_t>, kPdf417Values>, 3> t{};
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < kPdf417Values; ++v)
                t[size_t(c)][size_t(v)] = {kTables.values[v].pattern[c], int16_t(v)};
            std::sort(t[size_t(c)].begin(), t[size_t(c)].end());
        }
        return t;
    }();
    const auto& t = sorted[size_t(cluster / 3)];
    const auto it = std::lower_bound(t.begin(), t.end(), std::make_pair(int32_t(pattern), int16_t(-1)));
    return it != t.end() && it->first == pattern ? it->second : -1;
}

// ---- rows from summed widths ----

RowCluster* cluster_new(int capacity)
{
    auto* c = new RowCluster;
    c->width_capacity = capacity > 0 ? capacity : 0;
    c->widths.assign(size_t(c->width_capacity), 0);
    return c;
}

void cluster_destroy(RowCluster* c)
{
    delete c;
}

namespace {

// A row of widths from the first bar of the start pattern: k slots of 8 after the start, the
// last two the right indicator and the stop pattern's first 8.
int decode_row(RowCluster* c, const uint16_t* w, int n, bool need_indicators)
{
    if (n <= 40 || (n - 1) % 8 != 0)
        return kRejected;
    const int k = (n - 1) / 8;
    int lc = 1, rc = 1;
    const int left = cluster_character_decode(w + 8, &lc);
    const int right = cluster_character_decode(w + 8 * k - 16, &rc);
    const bool indicators = left >= 0 && right >= 0 && lc == rc;
    if (need_indicators && !indicators)
        return kRejected;
    c->codewords.clear();
    c->cluster = lc;
    c->left_indicator = left;
    c->right_indicator = right;
    bool all = true;
    for (int s = 16; s < 8 * k - 16; s += 8) {
        int cl = 1;
        const int v = cluster_character_decode(w + s, &cl);
        const bool ok = v >= 0 && (cl == lc || (!need_indicators && left < 0));
        c->codewords.push_back(ok ? v : -1);
        all = all && ok;
    }
    c->codeword_count = int(c->codewords.size());
    c->state = 1;
    if (!need_indicators && (!all || lc != rc))
        return kRejected;
    return 0;
}

} // namespace

int cluster_decode(RowCluster* c)
{
    if (!c || c->width_count > c->width_capacity)
        return kRejected;
    return decode_row(c, c->widths.data(), c->width_count, true);
}

int cluster_line_decode(RowCluster* c, const uint16_t* widths, int count)
{
    if (!c || !widths)
        return kRejected;
    return decode_row(c, widths, count, false);
}

} // namespace qbc
