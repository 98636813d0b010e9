// The solution graph: nodes of prototypes matched over column spans, kept per column in lists
// ordered by path distance; node insertion with pruning; the texts, costs and segments of paths.
#include "dtw.h"

#include "alloc/alloc_hooks.h"
#include "base/Utf8.h"
#include "vek_logger.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int CODE_FRESH = 145, CODE_GROWTH = 146, CODE_ELEMENT = 34, CODE_POOL = 33;
constexpr int TEXT_STEP = 1024;

// Walks a left-to-right path from its last column back; calls f(node) for each node, false when
// a column has no node.
template <class F>
bool walk_back(int ncols, const int* path, stt_lobjects* pool, F f)
{
    for (int c = ncols - 1; c > 2;) {
        const int n = path[c];
        if (n < 0)
            return false;
        const stt_dtwnode& node = dtw_node(pool, n);
        f(node);
        if (node.width <= 0)
            return false; // a node that spans nothing would hold the walk in place
        c -= node.width;
    }
    return true;
}

// Grows a text buffer to hold n units and the terminator.
bool room(const VekError* error, uint16_t** buffer, int* capacity, int n)
{
    if (n < *capacity && *buffer)
        return true;
    const int want = ((n + TEXT_STEP) / TEXT_STEP) * TEXT_STEP;
    const bool fresh = !*buffer;
    void* p = fresh ? malloc_with_hook(size_t(want) * sizeof(uint16_t))
                    : realloc_with_hook(*buffer, size_t(want) * sizeof(uint16_t));
    if (!p) {
        dtw_no_memory(error, fresh ? CODE_FRESH : CODE_GROWTH);
        return false;
    }
    *buffer = static_cast<uint16_t*>(p);
    *capacity = want;
    return true;
}

} // namespace

bool dtw_tracing(const VekError* error)
{
    return error && error->logger() && (error->logger()->dumpFlags() & DTW_TRACE_FLAG);
}

void dtw_trace(const VekError* error, const std::string& text)
{
    if (dtw_tracing(error))
        error->logger()->logging(0, vek::SEV_DUMP, 0, 1, text);
}

int dtw_no_memory(const VekError* error, int code)
{
    if (error)
        error->logging(DTW_OWNER, vek::SEV_ERROR, code,
                       code == CODE_POOL ? "Cannot allocate memory. Fail to setup internal objects."
                                         : "Cannot allocate memory.");
    return -1;
}

int dtw_fail(const VekError* error, int code)
{
    errorpath(error, DTW_OWNER, vek::SEV_ERROR, code);
    return -1;
}

int dtw_strlen(const uint16_t* text)
{
    int n = 0;
    while (text && text[n])
        ++n;
    return n;
}

stt_lobjects* dtw_node_pool(const VekError* error, int ncols)
{
    stt_lobjects* pool = vek_setup_object(std::max(ncols, 1), int(sizeof(stt_dtwnode)));
    if (!pool)
        dtw_no_memory(error, CODE_POOL);
    return pool;
}

namespace {

// The shadow's copy of list c, read from the graph when it is not current.
std::vector<DtwShadow::Entry>& shadow_list(DtwShadow& s, int c, const int* heads, int ncols, stt_lobjects* pool)
{
    if (s.lists.size() != size_t(ncols) + 1) {
        s.lists.assign(size_t(ncols) + 1, {});
        s.current.assign(size_t(ncols) + 1, 0);
    }
    auto& list = s.lists[size_t(c)];
    if (!s.current[size_t(c)]) {
        list.clear();
        int16_t top = 0;
        for (int n = heads[c]; n >= 0; n = dtw_node(pool, n).link) {
            const stt_dtwnode& d = dtw_node(pool, n);
            top = list.empty() ? d.path_dist : std::max(top, d.path_dist);
            list.push_back({n, d.proto, d.width, d.path_dist, d.cost, top});
        }
        s.current[size_t(c)] = 1;
    }
    return list;
}

void shadow_tops(std::vector<DtwShadow::Entry>& list, size_t from)
{
    for (size_t i = from; i < list.size(); ++i)
        list[i].top = i == 0 ? list[i].dist : std::max(list[i - 1].top, list[i].dist);
}

// Drops a band of the nodes with the highest cost per column, never the first of a list: the
// node of the highest cost per column is found over the lists in order, then the widest band
// below it that holds fewer than a quarter of maxnodes goes. One walk of the lists reads every
// node that may go into an array, in list order; the band counts and the removal run over it.
int prune(const VekError* error, int* heads, int ncols, int maxnodes, stt_lobjects* pool, DtwShadow* shadow)
{
    struct Candidate {
        int32_t index;
        int16_t cost, width;
    };
    std::vector<Candidate> nodes;
    std::vector<int32_t> ends; // nodes of list c: [ends[c - 1], ends[c]) (from 0 for c = 0)
    try {
        nodes.reserve(size_t(std::max(vek_nb_objects(pool), 0)));
        ends.reserve(size_t(std::max(ncols, 0)));
        int worst = -1, wc = 0, ww = 0;
        auto consider = [&](int n, int16_t cost, int16_t width) {
            nodes.push_back({n, cost, width});
            if (worst < 0 || cost * ww > wc * width)
                worst = n, wc = cost, ww = width;
        };
        for (int c = 0; c < ncols; ++c) {
            if (shadow) {
                const auto& list = shadow_list(*shadow, c, heads, ncols, pool);
                for (size_t i = 1; i < list.size(); ++i)
                    consider(list[i].node, list[i].cost, list[i].width);
            } else {
                for (int n = heads[c] >= 0 ? dtw_node(pool, heads[c]).link : -1; n >= 0; n = dtw_node(pool, n).link)
                    consider(n, dtw_node(pool, n).cost, dtw_node(pool, n).width);
            }
            ends.push_back(int32_t(nodes.size()));
        }
        if (ncols <= 0 || worst < 0)
            return -1;
        const int C = wc, W = ww;
        int K = -1;
        for (int k = 7; k >= 0 && K < 0; --k) {
            int count = 0;
            for (const Candidate& a : nodes)
                count += a.cost * W >= (C - k) * a.width;
            if (4 * count < maxnodes)
                K = k;
        }
        if (K < 0)
            return 0;
        // Each list keeps its head and the nodes below the band, in order; the others are freed
        // in list order, as a walk that unlinks them one by one would free them.
        for (int c = 0, from = 0; c < ncols; from = ends[size_t(c)], ++c) {
            if (from == ends[size_t(c)])
                continue;
            // Only a node whose follower went is linked anew.
            int before = heads[c];
            bool gap = false;
            for (int i = from; i < ends[size_t(c)]; ++i) {
                const Candidate& a = nodes[size_t(i)];
                if (a.cost * W >= (C - K) * a.width) {
                    vek_free_object(pool, a.index);
                    gap = true;
                } else {
                    if (gap)
                        dtw_node(pool, before).link = a.index;
                    before = a.index;
                    gap = false;
                }
            }
            if (gap)
                dtw_node(pool, before).link = -1;
            if (shadow) { // the copy loses the same nodes
                auto& list = shadow->lists[size_t(c)];
                size_t kept = 1;
                for (size_t i = 1; i < list.size(); ++i)
                    if (!(list[i].cost * W >= (C - K) * list[i].width))
                        list[kept++] = list[i];
                list.resize(kept);
                shadow_tops(list, 1);
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return dtw_no_memory(error, CODE_ELEMENT); // before any node went
    }
}

// A new node of the list `target`, linked after node `after` (-1: at the head); its index, or
// -1 when the pool has no room (reported).
int link_new_node(const VekError* error, stt_lobjects* pool, int* heads, int target, int after, int proto, int width,
                  int dist, int cost)
{
    const int index = vek_alloc_object(pool, VEK_OBJECT_APPEND);
    if (index < 0) {
        dtw_no_memory(error, CODE_ELEMENT);
        return -1;
    }
    stt_dtwnode& node = dtw_node(pool, index);
    std::fill(node.text, node.text + DTW_SOL_UNITS, uint16_t(0));
    node.proto = int16_t(proto);
    node.width = int16_t(width);
    node.path_dist = int16_t(dist);
    node.cost = int16_t(std::min(cost, DTW_REJECT));
    node.mark = 0;
    if (after < 0) {
        node.link = heads[target];
        heads[target] = index;
    } else {
        node.link = dtw_node(pool, after).link;
        dtw_node(pool, after).link = index;
    }
    return index;
}

// The insertion with the lists' copy: the same graph as the walks below make, read from arrays.
int add_shadowed(const VekError* error, int target, int width, int dist, int cost, int proto, int* heads, int ncols,
                 int maxnodes, stt_lobjects* pool, const DtwKnown& known, int* mine, int was)
{
    DtwShadow& s = *known.shadow;
    auto* list = &shadow_list(s, target, heads, ncols, pool);
    list->reserve(list->size() + 1);
    size_t q = list->size();
    if (was >= 0) {
        for (q = 0; q < list->size() && (*list)[q].node != was; ++q) {
        }
    } else if (was == DTW_NODE_UNKNOWN) {
        for (q = 0; q < list->size() && !((*list)[q].proto == proto && (*list)[q].width == width); ++q) {
        }
    }
    if (q < list->size()) {
        DtwShadow::Entry& found = (*list)[q];
        if (mine)
            *mine = found.node;
        if (found.cost < cost)
            return 0;
        stt_dtwnode& node = dtw_node(pool, found.node);
        if (q == 0) {
            node.path_dist = found.dist = int16_t(dist);
            node.cost = found.cost = int16_t(cost);
            shadow_tops(*list, 0);
            return 0;
        }
        dtw_node(pool, (*list)[q - 1].node).link = node.link;
        vek_free_object(pool, found.node);
        list->erase(list->begin() + ptrdiff_t(q));
        shadow_tops(*list, q);
    }
    if (maxnodes > 0 && vek_nb_objects(pool) >= maxnodes) {
        known.forget();
        if (prune(error, heads, ncols, maxnodes, pool, &s) != 0)
            return -1;
        list->reserve(list->size() + 1);
    }
    // The new node goes after the run from the head of distances not above its own.
    const auto at = std::partition_point(list->begin(), list->end(),
                                         [&](const DtwShadow::Entry& e) { return e.top <= dist; });
    const int after = at == list->begin() ? -1 : (at - 1)->node;
    const int index = link_new_node(error, pool, heads, target, after, proto, width, dist, cost);
    if (index < 0)
        return -1;
    const stt_dtwnode& node = dtw_node(pool, index);
    list->insert(at, {index, node.proto, node.width, node.path_dist, node.cost, node.path_dist}); // reserved
    if (mine)
        *mine = index;
    return 0;
}

} // namespace

int vek_dtw_add_node(const VekError* error, int col, int width, int acc, int cost, int proto, int* heads, int start,
                     int ncols, int maxnodes, stt_lobjects* pool, const DtwKnown* known)
{
    const int target = start + col;
    if (target < 0 || target > ncols)
        return -1;
    const int dist = std::min(acc + cost, DTW_REJECT);
    int* const mine = known && width >= 0 && width < known->size ? known->node + width : nullptr;
    const int was = mine ? *mine : DTW_NODE_UNKNOWN;
    if (was >= 0 && dtw_node(pool, was).cost < cost)
        return 0; // the node of this prototype and span is cheaper
    if (known && known->shadow) {
        try {
            return add_shadowed(error, target, width, dist, cost, proto, heads, ncols, maxnodes, pool, *known, mine,
                                was);
        } catch (const std::bad_alloc&) {
            // Only the copy was being grown: the graph is whole, the copy is read again.
            std::fill(known->shadow->current.begin(), known->shadow->current.end(), uint8_t(0));
            return dtw_no_memory(error, CODE_ELEMENT);
        }
    }
    // A node of the same prototype and span: the cheaper one stays. The same walk finds where the
    // new node goes: after the last node of the run from the head whose distance is not above
    // its own (`after`; -1 for the head), the run ending at `open` < 0.
    int after = -1;
    bool open = true;
    int n = heads[target];
    for (int before = -1; n >= 0 && was != DTW_NODE_NONE;) {
        stt_dtwnode& node = dtw_node(pool, n);
        if (node.proto == proto && node.width == width) {
            if (mine)
                *mine = n;
            if (node.cost < cost)
                return 0;
            if (before < 0) {
                node.path_dist = int16_t(dist);
                node.cost = int16_t(cost);
                return 0;
            }
            const int following = node.link;
            dtw_node(pool, before).link = following;
            vek_free_object(pool, n);
            n = following;
            break;
        }
        if (open) {
            if (node.path_dist <= dist)
                after = n;
            else
                open = false;
        }
        before = n;
        n = node.link;
    }
    // The rest of the run after a node that went (every node of the list is read otherwise).
    for (; open && n >= 0 && dtw_node(pool, n).path_dist <= dist; n = dtw_node(pool, n).link)
        after = n;
    if (maxnodes > 0 && vek_nb_objects(pool) >= maxnodes) {
        if (known)
            known->forget();
        if (prune(error, heads, ncols, maxnodes, pool, nullptr) != 0)
            return -1;
        // Nodes of the run may have gone: the place is found again.
        after = -1;
        for (int m = heads[target]; m >= 0 && dtw_node(pool, m).path_dist <= dist; m = dtw_node(pool, m).link)
            after = m;
    }
    const int index = link_new_node(error, pool, heads, target, after, proto, width, dist, cost);
    if (index < 0)
        return -1;
    if (mine)
        *mine = index;
    return 0;
}

int vek_dtw_link_dist(int ncols, const int* path, stt_lobjects* pool)
{
    if (ncols < 4)
        return 0;
    int sum = 0;
    return walk_back(ncols, path, pool, [&](const stt_dtwnode& n) { sum += n.cost; }) ? sum : -1;
}

namespace {

template <class TextOf>
int path_text(const VekError* error, int ncols, const int* path, stt_lobjects* pool, uint16_t** buffer, int* capacity,
              TextOf textOf)
{
    std::vector<const uint16_t*> parts;
    int n = 0;
    if (ncols > 3 && !walk_back(ncols, path, pool, [&](const stt_dtwnode& node) {
            parts.push_back(textOf(node));
            n += dtw_strlen(parts.back());
        }))
        return -1;
    if (!room(error, buffer, capacity, n))
        return -1;
    int at = 0;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        for (const uint16_t* t = *it; *t; ++t)
            (*buffer)[at++] = *t;
    (*buffer)[at] = 0;
    return 0;
}

} // namespace

int vek_dtw_link_word(const VekError* error, int ncols, const int* path, stt_lobjects* pool, uint16_t** buffer,
                      int* capacity)
{
    return path_text(error, ncols, path, pool, buffer, capacity, [](const stt_dtwnode& n) { return n.text; });
}

int vek_dtw_link_wordp(const VekError* error, int ncols, const int* path, stt_lobjects* pool, const stt_wproto* protos,
                       uint16_t** buffer, int* capacity)
{
    return path_text(error, ncols, path, pool, buffer, capacity,
                     [protos](const stt_dtwnode& n) { return vek_dtw_get_proto_sol(protos, n.proto); });
}

int vek_dtw_link_word_rtl(const VekError* error, int start, int ncols, const int* heads, stt_lobjects* pool,
                          uint16_t** buffer, int* capacity)
{
    std::vector<uint16_t> text;
    for (int c = start; c < ncols - 2;) {
        const int n = heads[c];
        if (n < 0)
            return -1;
        const stt_dtwnode& node = dtw_node(pool, n);
        for (const uint16_t* t = node.text; *t; ++t)
            text.push_back(*t);
        if (node.width <= 0)
            return -1;
        c += node.width;
    }
    if (!room(error, buffer, capacity, int(text.size())))
        return -1;
    std::copy(text.begin(), text.end(), *buffer);
    (*buffer)[text.size()] = 0;
    return 0;
}

int vek_dtw_link_word_coord(const VekError* error, int ncols, const int* path, stt_lobjects* pool,
                            const stt_wproto* protos, stt_lobjects** segments)
{
    *segments = nullptr;
    stt_lobjects* list = nullptr;
    if (vek_dtw_get_segment_create(error, &list) != 0)
        return -1;
    for (int c = ncols - 1; c > 2;) {
        const int n = path[c];
        if (n < 0)
            break;
        const stt_dtwnode& node = dtw_node(pool, n);
        int ytop = 0, yend = 0;
        vek_dtw_get_proto_y(protos, node.proto, &ytop, &yend);
        if (vek_dtw_add_segment(nullptr, list, node.text, c - node.width, c + 1, ytop, yend, node.cost) != 0) {
            vek_upset_object(list);
            return dtw_no_memory(error, CODE_ELEMENT);
        }
        if (node.width <= 0)
            break;
        c -= node.width;
    }
    *segments = list;
    return 0;
}

int vek_dtw_link_print(const VekError* error, int ncols, const int* heads, stt_lobjects* pool)
{
    if (!dtw_tracing(error))
        return 0;
    std::string s = "<DTW_LINK_PRINT Description=\"Print the graph of character solutions\">\n";
    s += "x1 - x0, ' ', d, path_dist\n";
    for (int c = 0; c < ncols; ++c)
        for (int n = heads[c]; n >= 0; n = dtw_node(pool, n).link) {
            const stt_dtwnode& node = dtw_node(pool, n);
            s += std::to_string(c) + "-" + std::to_string(c - node.width) + ", '" + common::encode_utf8(node.text)
                + "', " + std::to_string(node.cost) + ", " + std::to_string(node.path_dist) + "\n";
        }
    s += "</DTW_LINK_PRINT>\n";
    dtw_trace(error, s);
    return 0;
}
