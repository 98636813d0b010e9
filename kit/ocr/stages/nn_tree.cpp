// The prototype tree's search and charset flags. Loading lives with the container reader.
#include "nn_dictionary.h"
#include "vek_logger.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr uint8_t TEST_PAGE = 254;
constexpr uint8_t TEST_END = 255;

// The entries of a page's bytes [from, to) over `base`, from `out` on; the end of what it wrote.
// A plain loop of its own, so that the compiler widens the bytes many at a time (written through
// a reference to the side's pointer, it stored the pointer at every entry).
uint16_t* page_entries(const uint8_t* from, const uint8_t* to, int base, uint16_t* out)
{
    const size_t n = size_t(to - from);
    for (size_t i = 0; i < n; ++i)
        out[i] = uint16_t(base + from[i]);
    return out + n;
}

// The first page or end mark (254 or 255) from `p` on, or `end` when there is none before it;
// sixteen bytes at a time where they lie before `end` (a node's pages were sought once for their
// end and once for each page's, through twice as many calls).
const uint8_t* next_mark(const uint8_t* p, const uint8_t* end)
{
    static_assert(TEST_PAGE == 254 && TEST_END == 255); // a mark is a byte that saturates at + 1
#if defined(__SSE2__)
    const __m128i one = _mm_set1_epi8(1), full = _mm_set1_epi8(-1);
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const int marks = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_adds_epu8(v, one), full)))
            return p + __builtin_ctz(unsigned(marks));
    }
#endif
    while (p != end && *p < TEST_PAGE)
        ++p;
    return p;
}
} // namespace

uint8_t* nntrgset(stt_tree* tree)
{
    std::fill(tree->enabled.begin(), tree->enabled.end(), uint8_t(0));
    tree->walk_enabled.clear();
    tree->flags_id = -1; // until the flags are set
    return tree->enabled.data();
}

int nntrpset(stt_tree* tree, uint8_t* flags)
{
    const auto& nodes = *tree->node;
    for (int j = 0; j + 1 < tree->nb_node; ++j)
        if (flags[j] && nodes[size_t(j)].parent >= 0)
            flags[nodes[size_t(j)].parent] = 1;
    if (tree->nb_node > 0)
        flags[tree->nb_node - 1] = 1;
    tree->flags_id = tree->memo && flags == tree->enabled.data() ? tree->memo->flags_id(tree->enabled) : -1;
    tree->walk_enabled.clear();
    const stt_tree_entries* decoded = tree->decoded.get();
    if (decoded && !decoded->walk.empty() && flags == tree->enabled.data()) {
        try {
            const auto& walk = decoded->walk;
            tree->walk_enabled.resize(walk.size(), 0);
            for (size_t k = 0; k + 1 < walk.size(); ++k)
                tree->walk_enabled[k] = flags[walk[k].orig] & flags[walk[k].gate];
        } catch (const std::bad_alloc&) {
            tree->walk_enabled.clear(); // the walk reads the flags themselves
        }
    }
    return 0;
}

int nnodeprz(int node, int value, int* result)
{
    const int k = result[0]++;
    result[2 * k + 1] = node;
    result[2 * k + 2] = value;
    return 0;
}

namespace {

// The walk over the test bytes, for any cost table; with leaves, the budget is theirs once the
// first is found.
template <typename Cost>
void search_bytes(stt_tree* tree, const Cost* costs, int budget, int* result, nn_tree_leaves* leaves = nullptr)
{
    const auto& nodes = *tree->node;
    const uint8_t* tests = tree->test->data();
    const int root = tree->nb_node - 1;
    int d = nodes[size_t(root)].child;
    while (d != -1) {
        const stt_node& node = nodes[size_t(d)];
        if (!tree->enabled[size_t(d)]) {
            d = node.skip;
            continue;
        }
        int remaining = budget - (node.parent >= 0 ? tree->partial[size_t(node.parent)] : 0);
        if (leaves && remaining < 0) { // the budget fell below the parent's cost
            d = node.skip;
            continue;
        }
        int base = 0;
        bool pruned = false;
        for (const uint8_t* t = tests + node.test_off; *t != TEST_END; ++t) {
            if (*t == TEST_PAGE) {
                base += TEST_PAGE;
                continue;
            }
            remaining -= int(costs[base + *t]);
            if (remaining < 0) {
                pruned = true;
                break;
            }
        }
        if (pruned) {
            d = node.skip;
            continue;
        }
        tree->partial[size_t(d)] = int16_t(budget - remaining);
        if (node.child != -1) {
            d = node.child;
        } else {
            nnodeprz(d, budget - remaining, result);
            if (leaves && (budget = std::min(budget, leaves->found(result[0] - 1))) < 0)
                return;
            d = node.skip;
        }
    }
}

// A hint to fetch base[index], reckoned in integers: an index outside the table fetches nothing
// of use, but is neither a fault nor a pointer outside it.
template <typename T> void fetch_ahead(const T* base, int64_t index)
{
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) +
                                                     uintptr_t(index * int64_t(sizeof(T)))));
}

// What the walk over the decoded entries asks of a record: whether its charset flags let it be
// walked (read in the walk's order where nntrpset wrote them so, `ordered`), and whether it has
// a child (the next record).
bool switched_on(const uint8_t* enabled, const uint8_t*, const stt_tree_entries::Step& node, int)
{
    return enabled[node.orig] != 0;
}
bool switched_on(const uint8_t* enabled, const uint8_t* ordered, const stt_tree_entries::Walk& node, int d)
{
    return ordered ? ordered[d] != 0 : (enabled[node.orig] & enabled[node.gate]) != 0;
}
bool has_child(const stt_tree_entries::Step* nodes, int d) { return nodes[d].child != -1; }
bool has_child(const stt_tree_entries::Walk* nodes, int d) { return nodes[d + 1].parent == d; }

// The same walk over the decoded entries. With no negative cost the remainder only falls, so
// it went below zero within a block of entries exactly when it is below zero after the block:
// the costs are added eight at a time and tested once, then the rest together.
// Partial costs are kept by position. With leaves (Bounded), the budget is theirs once the first
// is found.
// Over the steps or the walk that leaves the empty nodes out (Record), the root first in both.
template <bool Bounded, typename Record>
void search_entries(stt_tree* tree, const stt_tree_entries& decoded, const Record* nodes, const uint16_t* costs,
    int budget, int* result, nn_tree_leaves* leaves)
{
    constexpr int BLOCK = 8;
    const uint16_t* entries = decoded.entry_data();
    const uint16_t* const entriesEnd = entries + decoded.entry_count();
    const uint8_t* enabled = tree->enabled.data();
    const uint8_t* ordered = tree->walk_enabled.size() == decoded.walk.size() ? tree->walk_enabled.data() : nullptr;
    int16_t* partial = tree->partial.data();
    partial[0] = 0;
    int d = has_child(nodes, 0) ? 1 : -1;
    while (d != -1) {
        const Record& node = nodes[d];
        if (!switched_on(enabled, ordered, node, d)) {
            d = node.skip;
            continue;
        }
        // The child's record and entries follow this node's; the skip's lie further on and are
        // fetched while this node's are added (with no skip, whatever lies at -1 and 0), and so
        // are the entries of the next record's skip, where the walk goes when the child fails:
        // fetched only once the walk was at the child, they came too late for most.
        fetch_ahead(nodes, node.skip);
        fetch_ahead(entries, node.skip_begin);
        fetch_ahead(entries, node.skip_begin + 32);
        fetch_ahead(entries, nodes[d + 1].skip_begin);
        int remaining = budget - (node.parent >= 0 ? partial[node.parent] : 0);
        const uint16_t* e = entries + node.begin;
        const uint16_t* const end = entries + nodes[d + 1].begin;
        // Only tests pass a node over, as over the test bytes; where the budget fell below the
        // parent's cost (Bounded) the node goes too, before its entries are read.
        if (Bounded && remaining < 0) {
            d = node.skip;
            continue;
        }
        if (e != end) {
            const auto block = [&] {
                remaining -= (int(costs[e[0]]) + costs[e[1]]) + (int(costs[e[2]]) + costs[e[3]]) +
                             (int(costs[e[4]]) + costs[e[5]]) + (int(costs[e[6]]) + costs[e[7]]);
                e += BLOCK;
                return remaining >= 0;
            };
            // Two blocks a turn while two are left (one test of what is left for both), then one.
            while (end - e >= 2 * BLOCK && block() && block()) {
            }
            if (remaining >= 0 && end - e >= BLOCK)
                block();
            if (remaining >= 0 && e != end) {
                if (entriesEnd - end >= BLOCK) {
                    // The last few entries (fewer than a block) without a branch on their count,
                    // which varies from node to node and was mispredicted at most nodes: seven
                    // entries are read (those past the node's end are the next nodes', entries
                    // of the table too) and the costs of those past its end masked out.
                    const int left = int(end - e);
                    int tail = 0;
                    for (int i = 0; i < BLOCK - 1; ++i)
                        tail += int(costs[e[i]]) & ((i - left) >> 31); // all ones where i < left
                    remaining -= tail;
                } else {
                    for (; e != end; ++e)
                        remaining -= costs[*e];
                }
            }
            if (remaining < 0) {
                d = node.skip;
                continue;
            }
        }
        partial[d] = int16_t(budget - remaining);
        if (has_child(nodes, d)) {
            d = d + 1;
        } else {
            nnodeprz(node.orig, budget - remaining, result);
            if (Bounded && (budget = std::min(budget, leaves->found(result[0] - 1))) < 0)
                return;
            d = node.skip;
        }
    }
}

// The walk over the decoded entries one cost at a time, for a table outside 16 bits on a tree
// that keeps no test bytes (one of a decoded dictionary): a node is passed over as soon as what
// remains falls below zero, as over the bytes, whose order differs from the entries' only in
// putting no entry first; with no cost below zero the order decides nothing.
void search_entries_each(stt_tree* tree, const stt_tree_entries& decoded, const int* costs, int budget, int* result)
{
    const stt_tree_entries::Step* nodes = decoded.step_data();
    const uint16_t* entries = decoded.entry_data();
    int16_t* partial = tree->partial.data();
    partial[decoded.root] = 0;
    int d = nodes[decoded.root].child;
    while (d != -1) {
        const stt_tree_entries::Step& node = nodes[d];
        if (!tree->enabled[size_t(node.orig)]) {
            d = node.skip;
            continue;
        }
        int remaining = budget - (node.parent >= 0 ? partial[node.parent] : 0);
        bool pruned = false;
        for (int32_t e = node.begin; e != nodes[d + 1].begin && !pruned; ++e)
            pruned = (remaining -= costs[entries[e]]) < 0;
        if (pruned) {
            d = node.skip;
            continue;
        }
        partial[d] = int16_t(budget - remaining);
        if (node.child != -1) {
            d = node.child;
        } else {
            nnodeprz(node.orig, budget - remaining, result);
            d = node.skip;
        }
    }
}

} // namespace

int nntredis(stt_tree* tree, const int* costs, int, int budget, int* result)
{
    const stt_tree_entries* decoded = tree->decoded.get();
    // The decoded walk reads the costs in 16 bits (half the cache the table takes in ints); a
    // table with a cost outside them is walked over the bytes as it is.
    if (decoded) {
        const size_t n = size_t(decoded->max_entry + 1);
        tree->narrow.resize(n);
        bool fits = true;
        for (size_t i = 0; i < n; ++i) {
            fits &= costs[i] >= 0 && costs[i] <= 0xFFFF;
            tree->narrow[i] = uint16_t(costs[i]);
        }
        if (fits) {
            nntredis16(tree, tree->narrow.data(), budget, result);
            return 0;
        }
    }
    tree->partial[size_t(tree->nb_node - 1)] = 0;
    if (!tree->test && decoded)
        search_entries_each(tree, *decoded, costs, budget, result);
    else
        search_bytes(tree, costs, budget, result);
    return 0;
}

namespace {
// The walk over the decoded entries: the walk without the empty nodes where it was made.
template <bool Bounded>
void search_decoded(stt_tree* tree, const stt_tree_entries& decoded, const uint16_t* costs, int budget, int* result,
    nn_tree_leaves* leaves)
{
    if (!decoded.walk.empty())
        search_entries<Bounded>(tree, decoded, decoded.walk.data(), costs, budget, result, leaves);
    else
        search_entries<Bounded>(tree, decoded, decoded.step_data(), costs, budget, result, leaves);
}
} // namespace

void nntredis16(stt_tree* tree, const uint16_t* costs, int budget, int* result)
{
    tree->partial[size_t(tree->nb_node - 1)] = 0;
    if (const stt_tree_entries* decoded = tree->decoded.get())
        search_decoded<false>(tree, *decoded, costs, budget, result, nullptr);
    else
        search_bytes(tree, costs, budget, result);
}

void nntredis16_bounded(stt_tree* tree, const uint16_t* costs, int budget, int* result, nn_tree_leaves& leaves)
{
    tree->partial[size_t(tree->nb_node - 1)] = 0;
    if (const stt_tree_entries* decoded = tree->decoded.get())
        search_decoded<true>(tree, *decoded, costs, budget, result, &leaves);
    else
        search_bytes(tree, costs, budget, result, &leaves);
}

void nn_tree_walk_order(stt_tree_entries& decoded)
{
    decoded.walk.clear();
    const stt_tree_entries::Step* step = decoded.step_data();
    const int n = int(decoded.step_count()) - 1;
    if (n < 1 || decoded.root != 0)
        return;
    try {
        // A node is left out when it has no entries and a child and its parent stays; its child
        // (the next step) and its later children then stay, so each kept node has at most one
        // parent left out. Positions in the walk follow those in the steps.
        std::vector<uint8_t> out(size_t(n), 0);
        std::vector<int16_t> at(size_t(n), -1);
        int kept = 0;
        for (int k = 0; k < n; ++k) {
            const stt_tree_entries::Step& s = step[k];
            out[size_t(k)] = k != 0 && s.begin == step[k + 1].begin && s.child != -1 && !out[size_t(s.parent)];
            if (!out[size_t(k)])
                at[size_t(k)] = int16_t(kept++);
        }
        // A link to a node left out goes to its child, where the walk would go on.
        const auto link = [&](int k) { return k < 0 ? int16_t(-1) : at[size_t(out[size_t(k)] ? k + 1 : k)]; };
        std::vector<stt_tree_entries::Walk> walk;
        walk.reserve(size_t(kept) + 1);
        for (int k = 0; k < n; ++k) {
            if (out[size_t(k)])
                continue;
            const stt_tree_entries::Step& s = step[k];
            const bool gated = s.parent >= 0 && out[size_t(s.parent)];
            const int parent = gated ? step[s.parent].parent : s.parent;
            walk.push_back({ s.begin, 0, link(s.skip), link(parent), s.orig,
                gated ? step[s.parent].orig : s.orig });
        }
        walk.push_back({ step[n].begin, 0, -1, -1, -1, -1 });
        for (size_t k = 0; k + 1 < walk.size(); ++k)
            walk[k].skip_begin = walk[k].skip >= 0 ? walk[size_t(walk[k].skip)].begin : 0;
        decoded.walk = std::move(walk);
    } catch (const std::bad_alloc&) {
        decoded.walk.clear(); // the search walks the steps
    }
}

std::shared_ptr<stt_tree> nn_tree_clone(const VekError* error, const std::shared_ptr<stt_tree>& source)
{
    try {
        return std::make_shared<stt_tree>(*source);
    } catch (const std::bad_alloc&) {
        if (error)
            error->logging(vek::OWNER_TEMPLATES, vek::SEV_ERROR, 147, "Cannot allocate memory.");
        return nullptr;
    }
}

// The largest cost-table entry any test sequence names, so that a tree whose tests reach past
// its dictionary's table is refused at load.
int nn_tree_max_entry(const stt_tree& tree)
{
    if (!tree.test)
        return tree.decoded ? tree.decoded->max_entry : -1;
    int largest = -1;
    const auto& tests = *tree.test;
    for (const stt_node& node : *tree.node) {
        int base = 0;
        for (size_t i = size_t(node.test_off); i < tests.size() && tests[i] != TEST_END; ++i) {
            if (tests[i] == TEST_PAGE)
                base += TEST_PAGE;
            else
                largest = std::max(largest, base + tests[i]);
        }
    }
    return largest;
}

std::shared_ptr<const stt_tree_entries> nn_tree_decode(const stt_tree& tree, int heavyBelow)
{
    constexpr int LARGEST_ENTRY = 0xFFFF;
    try {
        if (!tree.node || !tree.test)
            return nullptr;
        const auto& nodes = *tree.node;
        const auto& tests = *tree.test;
        const int n = int(nodes.size());
        if (n < 1 || n != tree.nb_node)
            return nullptr;
        // The walk with every test passed, from the root: each node once, its child next, its
        // skip further on. That order is the layout.
        std::vector<int> order, position(size_t(n), -1);
        order.reserve(size_t(n));
        for (int cur = n - 1; cur != -1;) {
            if (cur < -1 || cur >= n || position[size_t(cur)] != -1)
                return nullptr;
            position[size_t(cur)] = int(order.size());
            order.push_back(cur);
            cur = nodes[size_t(cur)].child != -1 ? nodes[size_t(cur)].child : nodes[size_t(cur)].skip;
        }
        if (int(order.size()) != n)
            return nullptr;
        const auto at = [&](int link) { return link >= 0 && link < n ? position[size_t(link)] : -1; };
        auto out = std::make_shared<stt_tree_entries>();
        out->node.reserve(size_t(n));
        // The larger trees name millions of entries: each node's test bytes are decoded a page
        // at a time in one pass up to the end mark; an entry too large for 16 bits shows in the
        // largest, checked once a node.
        common::WorkVector<uint16_t> entries, light;
        entries.reserve(tests.size());
        const uint8_t* const testsEnd = tests.data() + tests.size();
        int largest = -1;
        for (int k = 0; k < n; ++k) {
            const stt_node& node = nodes[size_t(order[size_t(k)])];
            const int child = at(node.child), skip = at(node.skip);
            if ((node.child != -1 && child != k + 1) || (node.skip != -1 && skip <= k))
                return nullptr;
            const size_t begin = entries.size();
            const size_t from = size_t(node.test_off);
            const uint8_t* t = from < tests.size() ? tests.data() + from : testsEnd;
            // The heavy entries in place from `begin` on, the light ones through one buffer for
            // all nodes, each page at once: a page's bytes (up to the next mark) share one base,
            // all of them heavy or all light but in the page where heavyBelow falls, which is
            // sorted byte by byte. Every entry of a page is below every entry of a later one, so
            // the node's largest is in its last page that holds any.
            size_t heavyEnd = begin, lightEnd = 0;
            const uint8_t* lastPage = nullptr;
            const uint8_t* lastPageEnd = nullptr;
            int lastBase = 0;
            for (int base = 0;; base += TEST_PAGE) {
                const uint8_t* const pageEnd = next_mark(t, testsEnd);
                const size_t count = size_t(pageEnd - t);
                if (count) {
                    const bool allHeavy = base + TEST_PAGE - 1 < heavyBelow, allLight = base >= heavyBelow;
                    if (!allLight)
                        entries.resize(heavyEnd + count);
                    if (!allHeavy && light.size() < lightEnd + count)
                        light.resize(lightEnd + count);
                    if (allHeavy) {
                        page_entries(t, pageEnd, base, entries.data() + heavyEnd);
                        heavyEnd += count;
                    } else if (allLight) {
                        page_entries(t, pageEnd, base, light.data() + lightEnd);
                        lightEnd += count;
                    } else {
                        uint16_t* heavy = entries.data() + heavyEnd;
                        uint16_t* waiting = light.data() + lightEnd;
                        for (const uint8_t* b = t; b != pageEnd; ++b)
                            *(base + *b < heavyBelow ? heavy : waiting)++ = uint16_t(base + *b);
                        heavyEnd = size_t(heavy - entries.data());
                        lightEnd = size_t(waiting - light.data());
                    }
                    lastPage = t, lastPageEnd = pageEnd, lastBase = base;
                }
                if (pageEnd == testsEnd)
                    return nullptr; // the node's tests run off the bytes
                if (*pageEnd == TEST_END)
                    break;
                t = pageEnd + 1;
            }
            if (lastPage)
                largest = std::max(largest, lastBase + *std::max_element(lastPage, lastPageEnd));
            if (largest > LARGEST_ENTRY)
                return nullptr;
            entries.resize(heavyEnd + lightEnd);
            std::copy(light.data(), light.data() + lightEnd, entries.data() + heavyEnd);
            out->node.push_back(
                { int32_t(begin), int32_t(entries.size()), 0, child, skip, at(node.parent), order[size_t(k)] });
        }
        out->entry = std::move(entries);
        out->max_entry = largest;
        for (auto& node : out->node)
            node.skip_begin = node.skip >= 0 ? out->node[size_t(node.skip)].begin : 0;
        out->step.reserve(size_t(n) + 1);
        for (const auto& node : out->node)
            out->step.push_back({ node.begin, node.skip_begin, int16_t(node.child), int16_t(node.skip),
                int16_t(node.parent), int16_t(node.orig) });
        out->step.push_back({ int32_t(out->entry.size()), 0, -1, -1, -1, -1 });
        out->root = 0;
        nn_tree_walk_order(*out);
        return out;
    } catch (const std::bad_alloc&) {
        return nullptr; // the search walks the bytes instead
    }
}
