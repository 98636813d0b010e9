// The prototype tree's search and charset flags. Loading lives with the container reader.
#include "nn_dictionary.h"
#include "vek_logger.h"

#include <algorithm>
#include <new>

namespace {
constexpr uint8_t TEST_PAGE = 254;
constexpr uint8_t TEST_END = 255;
} // namespace

uint8_t* nntrgset(stt_tree* tree)
{
    std::fill(tree->enabled.begin(), tree->enabled.end(), uint8_t(0));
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

// The walk over the test bytes, for any cost table.
void search_bytes(stt_tree* tree, const int* costs, int budget, int* result)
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
        int base = 0;
        bool pruned = false;
        for (const uint8_t* t = tests + node.test_off; *t != TEST_END; ++t) {
            if (*t == TEST_PAGE) {
                base += TEST_PAGE;
                continue;
            }
            remaining -= costs[base + *t];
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
            d = node.skip;
        }
    }
}

// The same walk over the decoded entries. With no negative cost the remainder only falls, so
// it went below zero within a block of entries exactly when it is below zero after the block:
// the costs are added eight at a time and tested once.
void search_entries(stt_tree* tree, const stt_tree_entries& decoded, const int* costs, int budget, int* result)
{
    constexpr int BLOCK = 8;
    const stt_tree_entries::Node* nodes = decoded.node.data();
    const uint16_t* entries = decoded.entry.data();
    const int root = tree->nb_node - 1;
    int d = nodes[root].child;
    while (d != -1) {
        const stt_tree_entries::Node& node = nodes[d];
        if (!tree->enabled[size_t(d)]) {
            d = node.skip;
            continue;
        }
        // The next node is the child or the one after the subtree: their records and entries are
        // fetched while this one's are added (the larger tables are far bigger than the caches).
        if (node.child >= 0) {
            __builtin_prefetch(nodes + node.child);
            __builtin_prefetch(entries + node.child_begin);
            __builtin_prefetch(entries + node.child_begin + 32);
        }
        if (node.skip >= 0) {
            __builtin_prefetch(nodes + node.skip);
            __builtin_prefetch(entries + node.skip_begin);
            __builtin_prefetch(entries + node.skip_begin + 32);
        }
        int remaining = budget - (node.parent >= 0 ? tree->partial[size_t(node.parent)] : 0);
        const uint16_t* e = entries + node.begin;
        const uint16_t* const end = entries + node.end;
        const bool tested = e != end;
        while (end - e >= BLOCK) {
            remaining -= (costs[e[0]] + costs[e[1]]) + (costs[e[2]] + costs[e[3]]) + (costs[e[4]] + costs[e[5]]) +
                         (costs[e[6]] + costs[e[7]]);
            e += BLOCK;
            if (remaining < 0)
                break;
        }
        if (remaining >= 0)
            for (; e != end; ++e) {
                remaining -= costs[*e];
                if (remaining < 0)
                    break;
            }
        if (tested && remaining < 0) {
            d = node.skip;
            continue;
        }
        tree->partial[size_t(d)] = int16_t(budget - remaining);
        if (node.child != -1) {
            d = node.child;
        } else {
            nnodeprz(d, budget - remaining, result);
            d = node.skip;
        }
    }
}

} // namespace

int nntredis(stt_tree* tree, const int* costs, int, int budget, int* result)
{
    const int root = tree->nb_node - 1;
    tree->partial[size_t(root)] = 0;
    const stt_tree_entries* decoded = tree->decoded.get();
    if (decoded && std::all_of(costs, costs + decoded->max_entry + 1, [](int c) { return c >= 0; }))
        search_entries(tree, *decoded, costs, budget, result);
    else
        search_bytes(tree, costs, budget, result);
    return 0;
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

std::shared_ptr<const stt_tree_entries> nn_tree_decode(const stt_tree& tree)
{
    constexpr int LARGEST_ENTRY = 0xFFFF;
    try {
        auto out = std::make_shared<stt_tree_entries>();
        const auto& tests = *tree.test;
        out->node.reserve(tree.node->size());
        for (const stt_node& node : *tree.node) {
            out->node.push_back({int32_t(out->entry.size()), 0, 0, 0, node.child, node.skip, node.parent});
            int base = 0;
            for (size_t i = size_t(node.test_off); i < tests.size() && tests[i] != TEST_END; ++i) {
                if (tests[i] == TEST_PAGE) {
                    base += TEST_PAGE;
                    continue;
                }
                const int entry = base + tests[i];
                if (entry > LARGEST_ENTRY)
                    return nullptr;
                out->entry.push_back(uint16_t(entry));
                out->max_entry = std::max(out->max_entry, entry);
            }
            out->node.back().end = int32_t(out->entry.size());
        }
        const auto inside = [&](int n) { return n >= 0 && size_t(n) < out->node.size(); };
        for (auto& n : out->node) {
            n.child_begin = inside(n.child) ? out->node[size_t(n.child)].begin : 0;
            n.skip_begin = inside(n.skip) ? out->node[size_t(n.skip)].begin : 0;
        }
        return out;
    } catch (const std::bad_alloc&) {
        return nullptr; // the search walks the bytes instead
    }
}
