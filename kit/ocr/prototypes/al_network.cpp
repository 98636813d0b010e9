// The discrimination network of a library block: a graph of one-pixel, size and reduction tests
// whose leaves name prototypes. A walk leads a bitmap to the one prototype worth confirming;
// learning a new prototype splits every leaf the bitmap could reach, also through tests it
// passes only narrowly.
#include "al_library.h"
#include "al_bytes.h"

#include <algorithm>
#include <new>

using namespace al;

namespace {

constexpr int CODE_PIECE_MISSING = 0x025D;
constexpr int CODE_NOT_ALLOCATED = 0x0259;
constexpr int CODE_NOT_FREED = 0x0265;
constexpr int CODE_VISIT = 0x0071;
constexpr int CODE_NO_PROTOTYPE = 0x009D;
constexpr int CODE_DISCRIMINATION = 0x008D;
constexpr int STAMP_WRAP = 65000;

enum : uint8_t { T_PIXEL = 1, T_ROWS = 2, T_WIDTH = 3, T_LEAF = 4, T_REDUCTION = 5 };

struct Network {
    uint8_t* head;
    uint8_t* type;
    uint8_t* a;
    uint8_t* b;
    uint16_t* otherwise;
    uint16_t* then;
    int16_t* leaf;
    uint16_t* mark;
    uint16_t* parents;
    int capacity; // elements of every array

    int count() const { return get16(head, 0); }
    void setCount(int n) { put16(head, 0, uint16_t(n)); }
    int root() const { return get16(head, 2); }
    int stamp() const { return get16(head, 8); }
    void setStamp(int s) { put16(head, 8, uint16_t(s)); }
    int nodes() const { return get16(head, 10); }
};

bool network(stt_al* shapes, int block, Network* out)
{
    if (!shapes || block < 0 || block >= MAX_BLOCKS || !shapes->blocks[block])
        return false;
    stt_aldico* t = shapes->blocks[block];
    out->head = static_cast<uint8_t*>(aludlock(t, E_NET_HEAD));
    out->type = static_cast<uint8_t*>(aludlock(t, E_NET_TYPE));
    out->a = static_cast<uint8_t*>(aludlock(t, E_NET_A));
    out->b = static_cast<uint8_t*>(aludlock(t, E_NET_B));
    out->otherwise = static_cast<uint16_t*>(aludlock(t, E_NET_ELSE));
    out->then = static_cast<uint16_t*>(aludlock(t, E_NET_THEN));
    out->leaf = static_cast<int16_t*>(aludlock(t, E_NET_LEAF));
    out->mark = static_cast<uint16_t*>(aludlock(t, E_NET_MARK));
    out->parents = static_cast<uint16_t*>(aludlock(t, E_NET_PARENTS));
    if (!out->head || !out->type || !out->a || !out->b || !out->otherwise || !out->then || !out->leaf || !out->mark
        || !out->parents)
        return false;
    // Every array holds as many elements as the smallest piece allows.
    int c = aludsize(t, E_NET_TYPE);
    for (int e : { E_NET_A, E_NET_B })
        c = std::min(c, aludsize(t, e));
    for (int e : { E_NET_ELSE, E_NET_THEN, E_NET_LEAF, E_NET_MARK, E_NET_PARENTS })
        c = std::min(c, aludsize(t, e) / 2);
    out->capacity = c;
    return true;
}

bool pixel(const uint32_t* bitmap, int words, int r, int c)
{
    return (bitmap[size_t(r) * size_t(words) + size_t(c / 32)] >> (31 - c % 32)) & 1u;
}

// Left, right, upper and lower neighbours of a pixel as the visit reads them.
struct Neighbours {
    bool left, right, up, down;
    bool leftKnown; // column 0 has none
};

Neighbours neighbours(const uint32_t* bitmap, const typ_feat& f, int r, int c)
{
    const int words = f.row_words;
    Neighbours n {};
    n.leftKnown = c > 0;
    n.left = c > 0 && pixel(bitmap, words, r, c - 1);
    n.right = c + 1 < f.width && pixel(bitmap, words, r, c + 1);
    n.up = r > 0 && pixel(bitmap, words, r - 1, c);
    n.down = r + 1 < f.height && pixel(bitmap, words, r + 1, c);
    return n;
}

bool interior(const Neighbours& n) { return n.leftKnown && n.left && n.right && n.up && n.down; }
bool touching(const Neighbours& n) { return n.left || n.right || n.up || n.down; }

bool test(const Network& net, int node, const uint32_t* bitmap, const typ_feat& f, int* column)
{
    const int a = net.a[node], b = net.b[node];
    switch (net.type[node]) {
    case T_PIXEL:
        if (a + 1 < f.height && b < f.width && pixel(bitmap, f.row_words, a, b)) {
            *column = std::max(*column, b);
            return true;
        }
        return false;
    case T_ROWS:
        return f.height > a;
    case T_WIDTH:
        if (f.width > a) {
            *column = std::max(*column, a);
            return true;
        }
        return false;
    case T_REDUCTION:
    default:
        return f.reduction != a;
    }
}

} // namespace

int aldninit(const VekError* error, stt_al* shapes, int block, int capacity)
{
    stt_aldico* t = shapes->blocks[block];
    if (capacity <= 0 || aludallo(error, t, E_NET_HEAD, 12) < 0)
        return fail(error, CODE_NOT_ALLOCATED);
    for (int e : { E_NET_TYPE, E_NET_A, E_NET_B })
        if (aludallo(error, t, e, capacity) < 0)
            return fail(error, CODE_NOT_ALLOCATED);
    for (int e : { E_NET_ELSE, E_NET_THEN, E_NET_MARK, E_NET_LEAF, E_NET_PARENTS })
        if (aludallo(error, t, e, 2 * capacity) < 0)
            return fail(error, CODE_NOT_ALLOCATED);
    uint8_t* head = static_cast<uint8_t*>(aludlock(t, E_NET_HEAD));
    put16(head, 0, 0);
    put16(head, 2, 0);
    put16(head, 4, 1);
    put16(head, 6, 0);
    put16(head, 8, 1);
    put16(head, 10, uint16_t(capacity));
    return 0;
}

int aldnnew(const VekError* error, stt_al* shapes, int block)
{
    Network net;
    if (!network(shapes, block, &net))
        return fail(error, CODE_PIECE_MISSING);
    put16(net.head, 0, 0);
    put16(net.head, 2, 0);
    put16(net.head, 4, 1);
    put16(net.head, 6, 0);
    put16(net.head, 8, 1);
    return 0;
}

int al_network_size(const VekError*, stt_al* shapes, int block)
{
    Network net;
    if (!network(shapes, block, &net))
        return -1;
    return net.count();
}

int al_network_check(stt_al* shapes, int block)
{
    Network net;
    if (!network(shapes, block, &net))
        return -1;
    const int n = net.count();
    int prototypes = 0;
    if (n >= net.capacity || n > net.nodes() || (n > 0 && net.root() >= n) || alusnbpr(shapes, block, &prototypes) < 0)
        return -1;
    for (int i = 0; i < n; ++i) {
        const uint8_t t = net.type[i];
        if (t == T_LEAF) {
            if (net.leaf[i] < 0 || net.leaf[i] >= prototypes)
                return -1;
        } else if (t < T_PIXEL || t > T_REDUCTION || net.otherwise[i] >= n || net.then[i] >= n) {
            return -1;
        }
    }
    return 0;
}

int alnwseek(const VekError*, stt_al* shapes, int block, const uint32_t* bitmap, const typ_feat* feat,
             int* prototype, int* column)
{
    Network net;
    if (!network(shapes, block, &net))
        return -1;
    const int n = std::min(net.count(), net.capacity);
    *prototype = -1;
    if (n == 0)
        return 0;
    *column = 0;
    int node = net.root();
    // A walk longer than the network has nodes can only be a loop.
    for (int steps = 0; steps <= n; ++steps) {
        if (node < 0 || node >= n)
            return -1;
        const uint8_t t = net.type[node];
        if (t == T_LEAF) {
            *prototype = net.leaf[node];
            return 0;
        }
        if (t < T_PIXEL || t > T_REDUCTION)
            return -1;
        node = test(net, node, bitmap, *feat, column) ? net.then[node] : net.otherwise[node];
    }
    return -1;
}

int alnwadap_prepare(const VekError* error, stt_al* shapes, int block, const al_strategy& strategy,
                     const uint32_t* bitmap, const typ_feat* feat, al_leaves* leaves, int* equivalent)
{
    Network net;
    if (!network(shapes, block, &net))
        return fail(error, CODE_PIECE_MISSING);
    *equivalent = -1;
    leaves->clear();
    const int n = std::min(net.count(), net.capacity);
    if (n == 0)
        return 0;
    int stamp = net.stamp() + 1;
    if (stamp >= STAMP_WRAP) {
        stamp = 1;
        std::fill(net.mark, net.mark + n, uint16_t(0));
    }
    net.setStamp(stamp);
    const typ_feat& f = *feat;
    std::vector<int> stack;
    try {
        stack.push_back(net.root());
        while (!stack.empty()) {
            const int node = stack.back();
            stack.pop_back();
            if (node < 0 || node >= n)
                return fail(error, CODE_VISIT);
            if (net.mark[node] == stamp)
                continue;
            net.mark[node] = uint16_t(stamp);
            const int a = net.a[node], b = net.b[node];
            auto visit = [&](bool then, bool otherwise) {
                // The then side is walked first, as a recursive visit would.
                if (otherwise)
                    stack.push_back(net.otherwise[node]);
                if (then)
                    stack.push_back(net.then[node]);
            };
            switch (net.type[node]) {
            case T_PIXEL: {
                if (a + 1 >= f.height || b >= f.width) {
                    visit(false, true);
                } else if (pixel(bitmap, f.row_words, a, b)) {
                    visit(true, !interior(neighbours(bitmap, f, a, b)));
                } else {
                    visit(touching(neighbours(bitmap, f, a, b)), true);
                }
                break;
            }
            case T_ROWS:
                visit(f.height >= a, f.height <= a);
                break;
            case T_WIDTH:
                visit(f.width >= a, f.width <= a);
                break;
            case T_REDUCTION:
                visit(f.reduction != a, f.reduction == a);
                break;
            case T_LEAF: {
                typ_feat pf;
                const uint32_t* proto = algetpro(shapes, block, net.leaf[node], &pf);
                if (!proto)
                    return fail(error, CODE_NO_PROTOTYPE);
                al_leaf leaf { node, 0, 0, 0, 0 };
                if (pf.reduction != f.reduction) {
                    leaf = { node, T_REDUCTION, uint8_t(f.reduction), 0, 1 };
                } else if (f.width + 2 < pf.width) {
                    leaf = { node, T_WIDTH, uint8_t(f.width + (pf.width - f.width) / 2), 0, 1 };
                } else if (pf.width + 2 < f.width) {
                    leaf = { node, T_WIDTH, uint8_t(pf.width + (f.width - pf.width) / 2), 0, 0 };
                } else if (f.height + 2 < pf.height) {
                    leaf = { node, T_ROWS, uint8_t(f.height + (pf.height - f.height) / 2), 0, 1 };
                } else if (pf.height + 2 < f.height) {
                    leaf = { node, T_ROWS, uint8_t(pf.height + (f.height - pf.height) / 2), 0, 0 };
                } else {
                    uint8_t g = 0, d = 0;
                    const bool wide = f.width > 32 || pf.width > 32;
                    const int r = wide ? aldiscrl(error, strategy.option, strategy.mode, strategy.attached,
                                                  strategy.level, bitmap, feat, proto, &pf, &g, &d)
                                       : aldiscrs(error, strategy.option, strategy.mode, strategy.attached,
                                                  strategy.level, bitmap, feat, proto, &pf, &g, &d);
                    if (r < 0)
                        return fail(error, CODE_DISCRIMINATION);
                    const bool white = g == 0 || g >= f.height || d >= f.width || !pixel(bitmap, f.row_words, g, d);
                    leaf = { node, T_PIXEL, g, d, uint8_t(white ? 1 : 0) };
                }
                leaves->push_back(leaf);
                break;
            }
            default:
                return fail(error, CODE_VISIT);
            }
        }
    } catch (const std::bad_alloc&) {
        leaves->clear();
        return no_memory(error);
    }
    const bool anyEquivalent = std::any_of(leaves->begin(), leaves->end(),
                                           [](const al_leaf& l) { return l.type == T_PIXEL && l.a == 0; });
    const int need = int(leaves->size()) + (anyEquivalent ? -1 : 1);
    if (n + need >= net.capacity) {
        leaves->clear();
        return 1;
    }
    if (anyEquivalent)
        for (const al_leaf& l : *leaves)
            if (l.type == T_PIXEL && l.a == 0) {
                *equivalent = net.leaf[l.node];
                break;
            }
    return 0;
}

int alnwadap_do(const VekError* error, stt_al* shapes, int block, const al_leaves& leaves, int prototype)
{
    Network net;
    if (!network(shapes, block, &net))
        return fail(error, CODE_PIECE_MISSING);
    int n = net.count();
    if (n > 0 && leaves.empty())
        return 0;
    auto isEquivalent = [](const al_leaf& l) { return l.type == T_PIXEL && l.a == 0; };
    const auto eq = std::find_if(leaves.begin(), leaves.end(), isEquivalent);
    const int splits = int(std::count_if(leaves.begin(), leaves.end(), [&](const al_leaf& l) { return !isEquivalent(l); }));
    if (n + splits + (eq == leaves.end() ? 1 : 0) >= net.capacity)
        return -1;
    for (const al_leaf& l : leaves)
        if (l.node < 0 || l.node >= n)
            return -1;
    int target;
    if (eq != leaves.end()) {
        target = eq->node;
    } else {
        target = n;
        net.type[target] = T_LEAF;
        net.leaf[target] = int16_t(prototype);
        net.parents[target] = 0;
        net.mark[target] = uint16_t(net.stamp());
        net.setCount(++n);
        if (target == 0) {
            put16(net.head, 2, 0);
            net.mark[0] = 0;
            return 0;
        }
    }
    if (target == 0 && n == 1) {
        put16(net.head, 2, 0);
        net.mark[0] = 0;
        return 0;
    }
    for (const al_leaf& l : leaves) {
        if (isEquivalent(l) || n >= net.capacity)
            continue;
        const int p = l.node;
        const int fresh = n;
        net.type[fresh] = T_LEAF;
        net.leaf[fresh] = net.leaf[p];
        net.parents[fresh] = 1;
        net.mark[fresh] = 0;
        net.type[p] = l.type;
        net.a[p] = l.a;
        net.b[p] = l.b;
        ++net.parents[target];
        if (l.side == 1) {
            net.otherwise[p] = uint16_t(target);
            net.then[p] = uint16_t(fresh);
        } else {
            net.then[p] = uint16_t(target);
            net.otherwise[p] = uint16_t(fresh);
        }
        net.setCount(++n);
    }
    return 0;
}
