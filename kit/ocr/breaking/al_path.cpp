// The shortest path over a word's break graph: a beam search, one part a layer, at most twelve
// chains kept a layer and eight readings a chain; each junction weighed by the topology of the
// two texts; the final chains re-ranked with the lexicons.
#include "al_graph.h"

#include "al_solutions.h"
#include "dec_chars.h"
#include "dec_lexenv.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace al {

namespace {

constexpr int BEAM = 12;
constexpr int LONGEST_WORD = 64;
constexpr int MAX_PATH_FACTOR = 5;
constexpr int NO_ALTERNATIVE_WEIGHT = 32767;

struct Alt {
    std::u16string text;
    // Per part: its text length + 1 (held in place for chains of the usual few parts; an
    // alternative is made for every pair of readings a chain is extended by).
    boost::container::small_vector<int, 8> sizes;
    int last_start = 0;
    int weight = NO_READING;
    int height = 0, flag = 0, dy_top = 0, dy_bottom = 0;
};

struct Chain {
    std::vector<int> parts;
    int brk_end = -1;
    int top = 0, bottom = 0;
    int scale = 1;
    int weight = NO_READING;
    int empty_weight = NO_READING; // the weight of a chain without readings
    std::vector<Alt> alts;
    int order = 0; // creation order: the tie-break of the ranking
};

std::vector<Alt> alts_of(const stt_alblob& s)
{
    std::vector<Alt> out;
    for (int k = 0; k < std::min(s.nb_sol, MAX_SOL); ++k) {
        Alt a;
        a.text = s.solution(k);
        a.sizes = {int(a.text.size()) + 1};
        a.weight = s.sol_weight[k];
        a.height = s.sol_height[k], a.flag = s.sol_flag[k];
        a.dy_top = s.sol_dy_top[k], a.dy_bottom = s.sol_dy_bottom[k];
        out.push_back(std::move(a));
    }
    return out;
}

// Inserts in rank order (after entries of the same weight); the ninth falls off.
void ranked_insert(std::vector<Alt>& list, Alt a)
{
    auto at = std::upper_bound(list.begin(), list.end(), a.weight, [](int w, const Alt& e) { return w < e.weight; });
    if (at == list.end() && list.size() >= size_t(MAX_SOL))
        return;
    list.insert(at, std::move(a));
    if (list.size() > size_t(MAX_SOL))
        list.pop_back();
}

// The topology of a junction depends on the two texts and the geometry alone; within a word
// the same junction is weighed for every chain that ends in the same part with the same text,
// so each is scored once a search. The texts are kept as the topology left them.
struct Junction {
    int part, reading, height, dtop, dbottom;
    std::u16string previous;
    bool operator==(const Junction& o) const
    {
        return part == o.part && reading == o.reading && height == o.height && dtop == o.dtop &&
               dbottom == o.dbottom && previous == o.previous;
    }
};
struct JunctionHash {
    size_t operator()(const Junction& j) const
    {
        size_t h = std::hash<std::u16string>{}(j.previous);
        for (int v : {j.part, j.reading, j.height, j.dtop, j.dbottom})
            h = h * 1000003u ^ size_t(unsigned(v));
        return h;
    }
};
struct Scored {
    int topology;
    std::u16string previous, next;
};
using Junctions = std::unordered_map<Junction, Scored, JunctionHash>;

// A reading of an extended chain before its text is put together: the two readings it joins
// and the last two parts' texts as the topology left them. The list of a chain is made in one
// of these arrays, kept from one extension to the next, so that a chain that falls out of the
// beam puts no text together and the texts keep their room.
struct Pending {
    int weight = NO_READING;
    const Alt* head = nullptr;
    const Alt* part = nullptr;
    std::u16string previous, next;
};
using PendingList = std::array<Pending, size_t(MAX_SOL) + 1>;

// The chain made new, its lists and its readings' texts keeping their room for what it is
// made into next.
void renew(Chain& c)
{
    c.parts.clear();
    c.brk_end = -1;
    c.top = c.bottom = 0;
    c.scale = 1;
    c.weight = c.empty_weight = NO_READING;
    c.order = 0;
}

// The head extended by part F into `H`, unless its weight is `bound` or more (it then ranks
// after every chain that made the bound, and is dropped by the beam): false then.
bool extend(const Recognizers& rec, const BreakPool& breaks, const Chain& head, const stt_part& last,
            const stt_part& F, int part, const std::vector<Alt>& fa, int bound, PendingList& pending,
            Junctions& junctions, Chain& H)
{
    const bool touching = breaks.live(F.brk_start) && breaks[F.brk_start].x_left >= breaks[F.brk_start].x_right;
    const int headScale = head.scale ? head.scale : 1, fScale = F.sols.scale ? F.sols.scale : 1;
    renew(H);
    if (!head.alts.empty() && !fa.empty()) {
        // A pair weighs at least its two readings' weights (no junction weighs less than 0): when
        // the lightest pair cannot come under the bound, nor can the chain; a pair that cannot
        // come under the last of a full list would fall off. Neither is scored.
        const auto lighter = [](const Alt& a, const Alt& b) { return a.weight < b.weight; };
        const auto lightest = [&](const std::vector<Alt>& alts) {
            return std::min_element(alts.begin(), alts.end(), lighter)->weight;
        };
        if (lightest(head.alts) + lightest(fa) >= bound)
            return false;
        // Ranked as ranked_insert ranks: after entries of the same weight, the ninth falls off;
        // the slot past the list is where the next pair is scored.
        size_t n = 0;
        Junction key;
        for (const Alt& ha : head.alts)
            for (const Alt& f : fa) {
                if (n >= size_t(MAX_SOL) && ha.weight + f.weight >= pending[n - 1].weight)
                    continue;
                Pending& s = pending[n];
                const int pTop = last.top + ha.dy_top * headScale, pBottom = last.bottom - ha.dy_bottom * headScale;
                const int nTop = F.top + f.dy_top * fScale, nBottom = F.bottom - f.dy_bottom * fScale;
                const int height = std::max(pBottom, nBottom) - std::min(pTop, nTop);
                key.part = part, key.reading = int(&f - fa.data());
                key.height = height, key.dtop = pTop - nTop, key.dbottom = nBottom - pBottom;
                key.previous.assign(ha.text, std::min(size_t(ha.last_start), ha.text.size()));
                auto known = junctions.find(key);
                if (known == junctions.end()) {
                    s.previous = key.previous;
                    s.next.assign(f.text);
                    const int t = vek_al_topolo(rec, s.previous, s.next, height, key.dtop, key.dbottom);
                    known = junctions.emplace(key, Scored{t, s.previous, s.next}).first;
                } else {
                    s.previous.assign(known->second.previous);
                    s.next.assign(known->second.next);
                }
                const int T = known->second.topology;
                const int weight = ha.weight + f.weight + 3 * T +
                                   (touching && marks_only(s.previous) && marks_only(s.next) ? MARKS_TOUCHING : 0);
                const auto at = std::upper_bound(pending.begin(), pending.begin() + std::ptrdiff_t(n), weight,
                                                 [](int w, const Pending& e) { return w < e.weight; });
                if (at == pending.begin() + std::ptrdiff_t(n) && n >= size_t(MAX_SOL))
                    continue;
                s.weight = weight, s.head = &ha, s.part = &f;
                std::rotate(at, pending.begin() + std::ptrdiff_t(n), pending.begin() + std::ptrdiff_t(n) + 1);
                n = std::min(n + 1, size_t(MAX_SOL));
            }
        if (n > 0 && pending[0].weight >= bound)
            return false;
        // Every field of a reading written over the one in its place.
        H.alts.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const Pending& s = pending[i];
            const Alt& ha = *s.head;
            Alt& a = H.alts[i];
            a.weight = s.weight;
            // The head's text up to its last part, then the two parts as the topology left them.
            const size_t kept = std::min(size_t(ha.last_start), ha.text.size());
            a.text.reserve(kept + s.previous.size() + s.next.size());
            a.text.assign(ha.text, 0, kept).append(s.previous).append(s.next);
            a.sizes.reserve(ha.sizes.size() + 1);
            a.sizes.assign(ha.sizes.begin(), ha.sizes.end());
            a.sizes.push_back(int(s.next.size()) + 1);
            a.last_start = int(kept + s.previous.size());
            const Alt& f = *s.part;
            a.height = f.height, a.flag = f.flag, a.dy_top = f.dy_top, a.dy_bottom = f.dy_bottom;
        }
        H.scale = fScale;
    } else if (!head.alts.empty()) {
        H.alts.clear();
        for (Alt a : head.alts) {
            a.weight += NO_READING;
            a.sizes.push_back(1);
            ranked_insert(H.alts, std::move(a));
        }
        H.scale = headScale;
    } else if (!fa.empty()) {
        H.alts.clear();
        for (Alt f : fa) {
            f.weight += head.empty_weight;
            f.sizes.insert(f.sizes.begin(), int(head.parts.size()), 1);
            ranked_insert(H.alts, std::move(f));
        }
        H.scale = fScale;
    } else {
        H.alts.clear();
        H.empty_weight = head.empty_weight + NO_READING;
        H.scale = headScale;
    }
    H.weight = H.alts.empty() ? H.empty_weight : H.alts[0].weight;
    if (H.weight >= bound)
        return false;
    H.parts.reserve(head.parts.size() + 1);
    H.parts.assign(head.parts.begin(), head.parts.end());
    H.parts.push_back(part);
    H.brk_end = F.brk_end;
    H.top = std::min<int>(head.top, F.top), H.bottom = std::max<int>(head.bottom, F.bottom);
    return true;
}

// The weights of the best BEAM chains of a layer so far: a chain that weighs the last of them or
// more ranks after all of them (it comes later), and would be cut by rank().
class BeamBound {
public:
    int bound() const { return n_ == size_t(BEAM) ? best_[size_t(BEAM) - 1] : std::numeric_limits<int>::max(); }
    void add(int weight)
    {
        if (weight >= bound())
            return;
        size_t i = std::min(n_, size_t(BEAM) - 1);
        for (; i > 0 && best_[i - 1] > weight; --i)
            best_[i] = best_[i - 1];
        best_[i] = weight;
        n_ = std::min(n_ + 1, size_t(BEAM));
    }

private:
    std::array<int, size_t(BEAM)> best_{};
    size_t n_ = 0;
};

// Chains kept for their room, no more than a few beams' worth.
class SpareChains
{
public:
    void keep(Chain&& c)
    {
        if (spare_.size() < size_t(MOST) && (c.alts.capacity() > 0 || c.parts.capacity() > 0))
            spare_.push_back(std::move(c));
    }
    // The chain given a spare one's room, when there is one.
    void fill(Chain& c)
    {
        if (spare_.empty())
            return;
        c = std::move(spare_.back());
        spare_.pop_back();
    }

private:
    static constexpr int MOST = 4 * BEAM;
    std::vector<Chain> spare_;
};

// The best BEAM chains, best first; those that fall off to `dropped` when it is given.
void rank(std::vector<Chain>& chains, SpareChains* dropped = nullptr)
{
    std::stable_sort(chains.begin(), chains.end(), [](const Chain& a, const Chain& b) {
        return a.weight != b.weight ? a.weight < b.weight : a.order < b.order;
    });
    if (chains.size() <= size_t(BEAM))
        return;
    if (dropped)
        for (size_t i = size_t(BEAM); i < chains.size(); ++i)
            dropped->keep(std::move(chains[i]));
    chains.resize(BEAM);
}

using Layers = std::vector<std::vector<PathEntry>>;

void record(const std::vector<Chain>& chains, Layers& layers)
{
    std::vector<PathEntry>& layer = layers.emplace_back();
    for (const Chain& c : chains) {
        PathEntry& e = layer.emplace_back();
        e.parts = c.parts;
        e.weight = c.weight;
        for (const Alt& a : c.alts)
            e.readings.push_back({ a.text, std::vector<int>(a.sizes.begin(), a.sizes.end()), a.weight });
    }
}

// The beam search: the surviving chains, best first; each layer's kept chains into `layers`
// when it is given.
std::vector<Chain> search(
    const Recognizers& rec, const BreakPool& breaks, int first, const PartPool& parts, Layers* layers = nullptr)
{
    std::vector<Chain> current;
    int order = 0;
    for (int p = breaks.live(first) ? breaks[first].first_part : -1; p >= 0; p = parts[p].next_part) {
        const stt_part& P = parts[p];
        Chain c;
        c.parts = {p};
        c.brk_end = P.brk_end;
        c.top = P.top, c.bottom = P.bottom;
        c.scale = P.sols.scale ? P.sols.scale : 1;
        c.alts = alts_of(P.sols);
        c.empty_weight = P.sols.nb_sol > 0 ? P.sols.sol_weight[0] : NO_READING;
        c.weight = c.alts.empty() ? c.empty_weight : c.alts[0].weight;
        c.order = order++;
        current.push_back(std::move(c));
    }
    if (layers)
        record(current, *layers);
    // Each layer moves every extended chain at least one break to the right: no more layers
    // than breaks, whatever the graph holds.
    // A part's readings, made once a search: it extends every chain that ends where it starts.
    std::unordered_map<int, std::vector<Alt>> readings;
    const auto readings_of = [&](int F) -> const std::vector<Alt>& {
        auto at = readings.find(F);
        if (at == readings.end())
            at = readings.emplace(F, alts_of(parts[F].sols)).first;
        return at->second;
    };
    PendingList pending;
    Junctions junctions;
    // The chain each extension is made in; once kept, it takes the room of a chain dropped.
    Chain made;
    SpareChains spare;
    for (int layer = 0; layer <= breaks.count(); ++layer) {
        std::vector<Chain> next;
        BeamBound beam;
        int extensions = 0;
        for (Chain& head : current) {
            const int E = breaks.live(head.brk_end) ? breaks[head.brk_end].first_part : -1;
            if (E < 0) {
                beam.add(head.weight);
                next.push_back(std::move(head));
                next.back().order = order++;
                continue;
            }
            for (int F = E; F >= 0; F = parts[F].next_part) {
                ++extensions;
                const int o = order++;
                if (!extend(rec, breaks, head, parts[head.parts.back()], parts[F], F, readings_of(F), beam.bound(),
                            pending, junctions, made))
                    continue;
                made.order = o;
                beam.add(made.weight);
                next.push_back(std::move(made));
                spare.fill(made);
            }
        }
        rank(next, &spare);
        for (Chain& c : current)
            spare.keep(std::move(c));
        current = std::move(next);
        if (extensions == 0)
            break;
        if (layers)
            record(current, *layers);
    }
    return current;
}

void fill_score(const Chain& best, stt_score& score)
{
    if (best.alts.empty()) {
        score.nb_chars = 1, score.nb_digits = 0, score.nb_symbols = 1;
        return;
    }
    const std::u16string& t = best.alts[0].text;
    score.nb_chars = int(t.size());
    score.nb_digits = int(std::count_if(t.begin(), t.end(), [](char16_t c) { return dec_is_digit(c); }));
    score.nb_symbols = int(std::count_if(t.begin(), t.end(), [](char16_t c) {
        return c == REJECT || !(dec_is_digit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c > 0xBF);
    }));
}

} // namespace

std::vector<std::vector<PathEntry>> vek_al_shortest_path_layers(
    const Recognizers& rec, const BreakPool& breaks, int first, const PartPool& parts)
{
    Layers layers;
    search(rec, breaks, first, parts, &layers);
    return layers;
}

int vek_al_shortest_path_score(const VekError*, const Recognizers& rec, const BreakPool& breaks, int first,
                               const PartPool& parts, stt_score& score)
{
    score = stt_score{};
    const std::vector<Chain> chains = search(rec, breaks, first, parts);
    if (chains.empty())
        return 0;
    score.weight = chains[0].weight;
    fill_score(chains[0], score);
    return 0;
}

int vek_al_shortest_path(const VekError* error, const Recognizers& rec, BreakPool& breaks, int first,
                         PartPool& parts, stt_score& score)
{
    score = stt_score{};
    std::vector<Chain> chains = search(rec, breaks, first, parts);
    if (chains.empty())
        return 0;
    score.weight = chains[0].weight;
    const auto* lexicons = static_cast<const stt_lexenv*>(rec.lexicons);
    if (lexicons && vek_lex_is_loaded(lexicons) == 1 && chains.size() >= 2) {
        const int m0 = std::min<int>(int(chains[0].parts.size()), MAX_PATH_FACTOR);
        std::vector<uint16_t> word;
        for (Chain& c : chains) {
            for (Alt& a : c.alts) {
                int L = NO_READING;
                if (a.text.size() <= size_t(LONGEST_WORD)) {
                    word.assign(a.text.begin(), a.text.end());
                    word.push_back(0);
                    int weight = NO_READING, kind = 0, language = 0;
                    const int found = vek_lex_find(lexicons, word.data(), &weight, &kind, &language);
                    if (found < 0)
                        return step_fail(error, CODE_PATH_SEARCH);
                    if (found > 0)
                        L = weight;
                }
                a.weight += L * std::max(m0, std::min<int>(int(c.parts.size()), MAX_PATH_FACTOR));
            }
            std::stable_sort(c.alts.begin(), c.alts.end(), [](const Alt& x, const Alt& y) { return x.weight < y.weight; });
            c.weight = c.alts.empty() ? NO_ALTERNATIVE_WEIGHT : c.alts[0].weight;
        }
        rank(chains);
    }
    const Chain& best = chains[0];
    fill_score(best, score);
    int withReadings = 0;
    for (int p : best.parts) {
        breaks[parts[p].brk_start].next_on_path = parts[p].brk_end;
        breaks[parts[p].brk_end].next_on_path = -1;
        withReadings += parts[p].sols.nb_sol > 0;
    }
    for (int p : best.parts)
        std::fill(std::begin(parts[p].text), std::end(parts[p].text), 0);
    if (best.alts.empty())
        return 0;
    const Alt& a = best.alts[0];
    // Every part has a size in the chain's list (1 for a part without readings).
    if (a.sizes.size() != best.parts.size())
        return -1;
    size_t cursor = 0;
    for (size_t i = 0; i < best.parts.size(); ++i) {
        const int n = a.sizes[i];
        stt_part& P = parts[best.parts[i]];
        if (P.sols.nb_sol > 0 && n <= SOL_TEXT)
            for (int c = 0; c < n - 1 && cursor + size_t(c) < a.text.size(); ++c)
                P.text[c] = a.text[cursor + size_t(c)];
        cursor += size_t(std::max(n - 1, 0));
    }
    (void)withReadings;
    return 0;
}

} // namespace al
