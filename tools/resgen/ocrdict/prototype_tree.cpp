#include "prototype_tree.h"


#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace resgen
{

namespace
{

constexpr int TREE_HEAD_BYTES = 32;
constexpr int MAX_NODES = 32767;
constexpr uint8_t PAGE = 254;
constexpr uint8_t END = 255;
constexpr int SPLIT_ROUNDS = 6;

// The record's rows as the loader makes plane 0: a row's bytes in the top bytes of its word.
std::vector<uint32_t> plane_of(const CharRecord& r)
{
    const int rb = (r.width + 7) / 8;
    std::vector<uint32_t> plane(size_t(r.height), 0);
    for (int y = 0; y < r.height; ++y)
        for (int k = 0; k < rb && k < 4; ++k)
            plane[size_t(y)] |= uint32_t(r.rows[size_t(y * rb + k)]) << (24 - 8 * k);
    return plane;
}

struct Node {
    int child = -1, parent = -1, skip = -1;
    std::vector<int> entries; // its own, beyond its ancestors'
};

class Builder
{
public:
    explicit Builder(const std::vector<std::vector<int>>& leaves) : leaves_(leaves)
    {
        const size_t n = leaves.size();
        if (2 * n + 1 > size_t(MAX_NODES))
            throw std::length_error("too many prototypes for one tree");
        nodes_.resize(n);
        if (n == 0)
            return;
        for (size_t i = 0; i < n; ++i)
            members_.push_back(int(i));
    }

    // Builds the tree over all leaves; returns the root (N - 1), whose own tests are never walked:
    // its one child holds what all prototypes share.
    int build()
    {
        if (leaves_.empty()) {
            nodes_.emplace_back();
            return 0;
        }
        std::vector<int> all(members_);
        const int top = group(all);
        const int root = int(nodes_.size());
        nodes_.emplace_back();
        nodes_[size_t(root)].child = top;
        nodes_[size_t(top)].parent = root;
        nodes_[size_t(top)].skip = -1;
        return root;
    }

    std::vector<Node>& nodes() { return nodes_; }

private:
    // A node over the members: a leaf for one, else the split halves' nodes as its children. Nodes
    // are numbered after all their descendants, so every parent comes after its children.
    int group(std::vector<int>& members)
    {
        if (members.size() == 1)
            return members[0];
        std::vector<int> a, b;
        split(members, a, b);
        const int left = group(a);
        const int right = group(b);
        const int me = int(nodes_.size());
        nodes_.emplace_back();
        nodes_[size_t(me)].child = left;
        nodes_[size_t(left)].skip = right;
        nodes_[size_t(left)].parent = me;
        nodes_[size_t(right)].parent = me;
        return me;
    }

    int distance(int x, int y) const
    {
        const auto& p = leaves_[size_t(x)];
        const auto& q = leaves_[size_t(y)];
        int d = 0;
        for (size_t i = 0; i < p.size(); ++i)
            d += p[i] != q[i];
        return d;
    }

    // Two halves about the two members farthest apart (from the first, its farthest; from that,
    // its farthest), each member going to the nearer; a few rounds of moving the centres to the
    // members' medians. Never an empty half.
    void split(const std::vector<int>& members, std::vector<int>& a, std::vector<int>& b)
    {
        auto farthest = [&](int from) {
            int best = members[0], bd = -1;
            for (int m : members) {
                const int d = distance(from, m);
                if (d > bd)
                    bd = d, best = m;
            }
            return best;
        };
        int ca = farthest(members[0]);
        int cb = farthest(ca);
        if (ca == cb)
            cb = members[members.size() - 1] == ca ? members[0] : members[members.size() - 1];
        for (int round = 0; round < SPLIT_ROUNDS; ++round) {
            a.clear(), b.clear();
            for (int m : members)
                (distance(m, ca) <= distance(m, cb) ? a : b).push_back(m);
            if (a.empty() || b.empty())
                break;
            const int na = medoid(a), nb = medoid(b);
            if (na == ca && nb == cb)
                break;
            ca = na, cb = nb;
        }
        if (a.empty() || b.empty()) {
            a.assign(members.begin(), members.begin() + ptrdiff_t(members.size() / 2));
            b.assign(members.begin() + ptrdiff_t(members.size() / 2), members.end());
        }
    }

    // The member nearest to all others (of a sample of them when there are many).
    int medoid(const std::vector<int>& group) const
    {
        constexpr size_t SAMPLE = 48;
        const size_t step = std::max<size_t>(1, group.size() / SAMPLE);
        int best = group[0];
        long bd = -1;
        for (size_t i = 0; i < group.size(); i += step) {
            long sum = 0;
            for (size_t j = 0; j < group.size(); j += step)
                sum += distance(group[i], group[j]);
            if (bd < 0 || sum < bd)
                bd = sum, best = group[i];
        }
        return best;
    }

    const std::vector<std::vector<int>>& leaves_;
    std::vector<Node> nodes_;
    std::vector<int> members_;
};

// Each node's own entries: those every leaf below it has, less those of its ancestors.
void assign_entries(std::vector<Node>& nodes, const std::vector<std::vector<int>>& leaves, int root)
{
    const size_t n = leaves.size();
    // Shared entries of a subtree, as per-position values (-1 where the leaves differ).
    std::vector<std::vector<int>> shared(nodes.size());
    for (size_t i = 0; i < n; ++i)
        shared[i] = leaves[i];
    for (size_t v = n; v < nodes.size(); ++v) {
        if (int(v) == root)
            break;
        const int c1 = nodes[v].child, c2 = nodes[size_t(c1)].skip;
        shared[v] = shared[size_t(c1)];
        for (size_t p = 0; p < shared[v].size(); ++p)
            if (shared[size_t(c2)][p] != shared[v][p])
                shared[v][p] = -1;
    }
    for (size_t v = 0; v < nodes.size(); ++v) {
        if (int(v) == root)
            continue;
        const bool top = nodes[v].parent == root;
        const std::vector<int>& above = shared[size_t(nodes[v].parent)];
        for (size_t p = 0; p < shared[v].size(); ++p)
            if (shared[v][p] >= 0 && (top || above[p] < 0))
                nodes[v].entries.push_back(shared[v][p]);
        std::sort(nodes[v].entries.begin(), nodes[v].entries.end());
    }
}

// Skips lead to the next sibling or, at a last child, to the ancestors' next sibling.
void thread_skips(std::vector<Node>& nodes, int root)
{
    std::vector<int> stack{root};
    nodes[size_t(root)].skip = -1;
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        for (int c = nodes[size_t(v)].child; c != -1;) {
            const int next = nodes[size_t(c)].skip;
            if (next == -1 || nodes[size_t(next)].parent != v)
                nodes[size_t(c)].skip = nodes[size_t(v)].skip;
            stack.push_back(c);
            c = next != -1 && nodes[size_t(next)].parent == v ? next : -1;
        }
    }
}

void put_sequence(Bytes& tests, const std::vector<int>& entries)
{
    int base = 0;
    for (int e : entries) {
        while (e - base >= PAGE) {
            tests.push_back(PAGE);
            base += PAGE;
        }
        tests.push_back(uint8_t(e - base));
    }
    tests.push_back(END);
}

} // namespace

std::vector<int> prototypeEntries(const std::vector<uint32_t>& pixels, int rows, int width)
{
    // A pixel inside the prototype's ink (its four neighbours black) or deep in its paper (nothing
    // black around it) costs fully when the sample surely shows the other colour there; a pixel
    // at the edge of a stroke, where fonts differ, only a little.
    auto at = [&](int y, int x) {
        return y >= 0 && y < rows && x >= 0 && x < width && ((pixels[size_t(y)] >> (31 - x)) & 1u);
    };
    auto paper = [&](int y, int x) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (at(y + dy, x + dx))
                    return false;
        return true;
    };
    const int c = rows * width;
    std::vector<int> entries(static_cast<size_t>(c));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            const bool black = at(y, x);
            const bool sure = black ? at(y - 1, x) && at(y + 1, x) && at(y, x - 1) && at(y, x + 1) : paper(y, x);
            const int segment = black ? (sure ? 0 : 2) : (sure ? 1 : 3);
            entries[size_t(y * width + x)] = segment * c + y * width + x;
        }
    return entries;
}

Bytes prunedTree(const std::vector<CharRecord>& records)
{
    std::vector<std::vector<int>> leaves;
    for (const CharRecord& r : records)
        leaves.push_back(prototypeEntries(plane_of(r), r.height, r.width));
    Builder builder(leaves);
    const int root = builder.build();
    std::vector<Node>& nodes = builder.nodes();
    if (!records.empty()) {
        thread_skips(nodes, root);
        assign_entries(nodes, leaves, root);
    }
    Bytes tests;
    std::vector<uint32_t> offsets(nodes.size());
    const uint32_t empty = 0;
    tests.push_back(END);
    for (size_t v = 0; v < nodes.size(); ++v) {
        if (nodes[v].entries.empty()) {
            offsets[v] = empty;
            continue;
        }
        offsets[v] = uint32_t(tests.size());
        put_sequence(tests, nodes[v].entries);
    }
    Bytes b(6, 0);
    put16be(b, unsigned(nodes.size()));
    b.resize(12, 0);
    put32be(b, uint32_t(tests.size()));
    b.resize(TREE_HEAD_BYTES, 0);
    constexpr unsigned NONE = 0xFFFF;
    for (size_t v = 0; v < nodes.size(); ++v) {
        const Node& n = nodes[v];
        put32be(b, offsets[v]);
        put16be(b, n.child < 0 ? NONE : unsigned(n.child));
        put16be(b, 0);
        put16be(b, n.parent < 0 ? NONE : unsigned(n.parent));
        put16be(b, n.skip < 0 ? NONE : unsigned(n.skip));
    }
    b.insert(b.end(), tests.begin(), tests.end());
    return b;
}

} // namespace resgen
