// Black runs followed from line to line. A pillar is a chain of runs on consecutive lines,
// each overlapping the one before; where runs split or merge the pillars end and new ones
// begin, all keeping one connex number, so that every connected black structure of the image
// (a start or stop bar, a group of touching codeword bars) becomes one numbered group.
#include "pdf417.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qbc {

namespace {
constexpr int kBuckets = 4093;
constexpr int kPoolBlock = 1024;
constexpr int kMaxPoolBlocks = 2048;
constexpr int kNodeBlock = 8192;
} // namespace

// Items in an array (null entries until compacted), pillars owned by a block pool, and a
// hash from serial number to pillar whose nodes are chained per bucket.
struct PillarCollection {
    struct Node {
        int serial;
        Pillar* pillar;
        int next;
    };
    std::vector<Pillar*> items;
    std::vector<std::unique_ptr<Pillar[]>> pool;
    int pool_used = 0; // pillars taken from the last block
    std::vector<int> buckets = std::vector<int>(kBuckets, -1);
    std::vector<Node> nodes;
    int free_node = -1;

    void hash(Pillar* p)
    {
        int n = free_node;
        if (n >= 0) {
            free_node = nodes[size_t(n)].next;
        } else {
            if (nodes.size() == nodes.capacity())
                nodes.reserve(nodes.size() + kNodeBlock);
            nodes.push_back({});
            n = int(nodes.size()) - 1;
        }
        const size_t b = size_t(unsigned(p->serial) % kBuckets);
        nodes[size_t(n)] = {p->serial, p, buckets[b]};
        buckets[b] = n;
    }
    void unhash(const Pillar* p)
    {
        const size_t b = size_t(unsigned(p->serial) % kBuckets);
        for (int* link = &buckets[b]; *link >= 0; link = &nodes[size_t(*link)].next)
            if (nodes[size_t(*link)].pillar == p) {
                const int n = *link;
                *link = nodes[size_t(n)].next;
                nodes[size_t(n)].next = free_node;
                free_node = n;
                return;
            }
    }
    Pillar* lookup(int serial) const
    {
        for (int n = buckets[size_t(unsigned(serial) % kBuckets)]; n >= 0; n = nodes[size_t(n)].next)
            if (nodes[size_t(n)].serial == serial)
                return nodes[size_t(n)].pillar;
        return nullptr;
    }
};

PillarCollection* pillar_collection_new(int capacity)
{
    auto* c = new PillarCollection;
    c->items.reserve(size_t(std::max(capacity, 0)));
    return c;
}

void pillar_collection_destroy(PillarCollection* c)
{
    delete c;
}

Pillar* pillar_collection_reserve(PillarCollection* c, int serial)
{
    if (c->pool.empty() || c->pool_used == kPoolBlock) {
        if (int(c->pool.size()) >= kMaxPoolBlocks)
            return nullptr;
        c->pool.emplace_back(new Pillar[kPoolBlock]);
        c->pool_used = 0;
    }
    Pillar* p = &c->pool.back()[size_t(c->pool_used++)];
    p->serial = serial;
    p->parent = p->first_child = p->next_sibling = -1;
    pillar_collection_insert(c, p);
    return p;
}

void pillar_collection_insert(PillarCollection* c, Pillar* p)
{
    if (c->items.size() == c->items.capacity())
        c->items.reserve(c->items.size() + 32);
    p->index = int(c->items.size());
    c->items.push_back(p);
    c->hash(p);
}

Pillar* pillar_collection_remove_at(PillarCollection* c, int index)
{
    if (index < 0 || size_t(index) >= c->items.size() || !c->items[size_t(index)])
        return nullptr;
    Pillar* p = c->items[size_t(index)];
    c->unhash(p);
    c->items[size_t(index)] = nullptr;
    return p;
}

Pillar* pillar_collection_remove(PillarCollection* c, Pillar* p)
{
    if (!p || p->index < 0 || size_t(p->index) >= c->items.size() || c->items[size_t(p->index)] != p)
        return nullptr;
    return pillar_collection_remove_at(c, p->index);
}

int pillar_collection_find_index(const PillarCollection* c, int serial)
{
    const Pillar* p = c->lookup(serial);
    return p ? p->index : -1;
}

void pillar_collection_rewrite_indices(PillarCollection* c)
{
    for (size_t i = 0; i < c->items.size(); ++i)
        if (c->items[i])
            c->items[i]->index = int(i);
}

int pillar_collection_count(const PillarCollection* c)
{
    return int(c->items.size());
}

Pillar* pillar_collection_at(const PillarCollection* c, int index)
{
    return index >= 0 && size_t(index) < c->items.size() ? c->items[size_t(index)] : nullptr;
}

void pillar_addrun(Pillar* p, int line, int end, int width)
{
    // Runs grow geometrically: most pillars are short, a fixed step would be mostly unused.
    p->runs.push_back({uint16_t(end), uint16_t(width)});
    const int start = end - width;
    if (p->runs.size() == 1) {
        p->first_line = p->last_line = line;
        p->left = start;
        p->right = end - 1;
        p->area = width;
        return;
    }
    if (line > p->last_line)
        p->last_line = line;
    else if (line < p->first_line)
        p->first_line = line;
    p->left = std::min(p->left, start);
    p->right = std::max(p->right, end - 1);
    p->area += width;
}

int pillar_touches(const Pillar* p, int position, int length)
{
    if (p->runs.empty())
        return 0;
    const PillarRun& r = p->runs.back();
    return position - length < r.end && r.end - r.width < position ? 1 : 0;
}

int last_child_index(const PillarCollection* c, int index)
{
    const Pillar* p = pillar_collection_at(c, index);
    if (!p || p->first_child < 0)
        return -1;
    const Pillar* q = c->lookup(p->first_child);
    // The chain is finite (serials only grow along it), but a bound costs nothing.
    for (size_t guard = 0; q && q->next_sibling >= 0 && guard <= c->nodes.size(); ++guard)
        q = c->lookup(q->next_sibling);
    return q ? q->index : -1;
}

int sort_pillars_left_right(const Pillar* a, const Pillar* b)
{
    const PillarRun& ra = a->runs.back();
    const PillarRun& rb = b->runs.back();
    if (ra.end - ra.width >= rb.end)
        return 1;
    if (ra.end <= rb.end - rb.width)
        return -1;
    return a->index - b->index;
}

int sort_pillars_serial(const Pillar* a, const Pillar* b)
{
    return a->serial < b->serial ? -1 : a->serial > b->serial ? 1 : 0;
}

// ---- tracking ----

PillarTracker::PillarTracker(int64_t area)
    : open_(pillar_collection_new(16384)), closed_(pillar_collection_new(16384)),
      max_connex_(int(std::clamp<int64_t>(area / kAreaPerConnex, kMaxConnex, kMostConnex))),
      max_pillars_(int(std::clamp<int64_t>(area / kAreaPerPillar, kMaxPillars, kMostPillars))), connex_map_{0}
{
    pairs_.reserve(256);
}

int PillarTracker::connex_of(const Pillar* p) const
{
    return connex_map_[size_t(p->connex)];
}

void PillarTracker::recurse_connex(int index, int connex, int depth)
{
    const Pillar* p = pillar_collection_at(open_.get(), index);
    if (!p || depth > 48)
        return;
    const int old = connex_of(p);
    if (old == connex)
        return;
    // Every number that stood for the old connex now stands for the new one.
    for (int& m : connex_map_)
        if (m == old)
            m = connex;
}

void PillarTracker::close(Pillar* p)
{
    pillar_collection_remove_at(open_.get(), p->index);
    pillar_collection_insert(closed_.get(), p);
}

// Overlaps of the open pillars' last runs (ordered, disjoint) with the line's black runs
// (1, 3, 5, ... of its cumulative run line) into pairs_.
void PillarTracker::find_overlaps(const uint16_t* cum, int runs)
{
    const PillarCollection* open = open_.get();
    const int P = pillar_collection_count(open);
    pairs_.clear();
    for (int i = 0, k = 0; i < P && k < runs;) {
        const PillarRun& pr = open->items[size_t(i)]->runs.back();
        const int ps = pr.end - pr.width, pe = pr.end;
        const int run = 2 * k + 1;
        const int rs = cum[run - 1], re = cum[run];
        if (rs < pe && ps < re && int(pairs_.size()) < kMaxPairs)
            pairs_.emplace_back(i, run);
        if (pe <= re)
            ++i;
        if (re <= pe)
            ++k;
    }
}

// The parts of the overlap graph into indexed_, as (label, node) sorted: the P open pillars are
// nodes 0..P-1, black run 2k+1 is node P+k; a label's pillars come in node order, its runs in
// position order, and a node that overlaps nothing has a label of its own.
void PillarTracker::label_overlaps(int P, int runs)
{
    const int nodes = P + runs;
    labels_.assign(size_t(nodes), 0);
    int next_label = 1;
    for (const auto& [pi, run] : pairs_) {
        int& lp = labels_[size_t(pi)];
        int& lr = labels_[size_t(P + run / 2)];
        if (lp && lr && lp != lr) {
            const int from = lr, to = lp;
            for (int& l : labels_)
                if (l == from)
                    l = to;
        } else if (lp && !lr) {
            lr = lp;
        } else if (!lp && lr) {
            lp = lr;
        } else if (!lp && !lr) {
            lp = lr = next_label++;
        }
    }
    indexed_.clear();
    for (int n = 0; n < nodes; ++n) {
        if (!labels_[size_t(n)])
            labels_[size_t(n)] = next_label++;
        indexed_.emplace_back(labels_[size_t(n)], n);
    }
    std::sort(indexed_.begin(), indexed_.end());
}

// A pillar for each run of the group under a new connex number of its own. False when the
// open collection is full.
bool PillarTracker::start_pillars(int line, const uint16_t* cum)
{
    for (int run : group_runs_) {
        Pillar* p = pillar_collection_reserve(open_.get(), next_serial_++);
        if (!p)
            return false;
        pillar_addrun(p, line, cum[run], cum[run] - cum[run - 1]);
        p->connex = next_connex_++;
        connex_map_.push_back(p->connex);
    }
    return true;
}

// A merge or a split: one connex for all the group's pillars, a new pillar per run, the child
// of each pillar it overlaps; the group's pillars end. False when the open collection is full.
bool PillarTracker::merge_or_split(int line, const uint16_t* cum, std::vector<Pillar*>& ending)
{
    PillarCollection* open = open_.get();
    Pillar* first = open->items[size_t(group_pillars_[0])];
    const int connex = connex_of(first);
    for (size_t k = 1; k < group_pillars_.size(); ++k)
        recurse_connex(group_pillars_[k], connex, 0);
    for (int run : group_runs_) {
        Pillar* p = pillar_collection_reserve(open, next_serial_++);
        if (!p)
            return false;
        pillar_addrun(p, line, cum[run], cum[run] - cum[run - 1]);
        p->connex = connex;
        p->parent = first->serial;
        for (const auto& [pi, r] : pairs_) {
            if (r != run)
                continue;
            Pillar* old = open->items[size_t(pi)];
            if (old->first_child < 0) {
                old->first_child = p->serial;
            } else {
                const int last = last_child_index(open, pi);
                if (Pillar* q = pillar_collection_at(open, last))
                    q->next_sibling = p->serial;
            }
        }
    }
    for (int pi : group_pillars_)
        ending.push_back(open->items[size_t(pi)]);
    return true;
}

// The open items compacted and, where the line changed them, kept ordered left to right.
void PillarTracker::compact(bool changed, bool closed_any)
{
    PillarCollection* open = open_.get();
    auto& items = open->items;
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    if (changed) {
        pillar_collection_rewrite_indices(open);
        std::sort(items.begin(), items.end(),
                  [](const Pillar* a, const Pillar* b) { return sort_pillars_left_right(a, b) < 0; });
        pillar_collection_rewrite_indices(open);
    }
    if (closed_any && pillar_collection_count(closed_.get()) > 1)
        pillar_collection_rewrite_indices(closed_.get());
}

// Whether the pillars and structures stay within the least limits, or within the wider ones
// while a start or stop bar is open.
bool PillarTracker::within_limits()
{
    const int open_count = pillar_collection_count(open_.get()), closed_count = pillar_collection_count(closed_.get());
    if (open_count <= kMaxPillars && closed_count <= kMaxPillars && next_connex_ <= kMaxConnex)
        return true;
    if (open_count > max_pillars_ || closed_count > max_pillars_ || next_connex_ > max_connex_)
        return false;
    if (tall_bar_ < 0)
        tall_bar_ = tall_bar_open();
    return tall_bar_ == 1;
}

bool PillarTracker::track_line(int line, const uint16_t* cum, int count)
{
    PillarCollection* open = open_.get();
    const int P = pillar_collection_count(open);
    const int B = count / 2; // black runs 1, 3, 5, ...
    find_overlaps(cum, B);
    label_overlaps(P, B);
    bool changed = false;
    // Each label: a continued, new, ended, merged or split pillar.
    std::vector<Pillar*> ending;
    for (size_t g = 0; g < indexed_.size();) {
        const int label = indexed_[g].first;
        group_pillars_.clear();
        group_runs_.clear();
        for (; g < indexed_.size() && indexed_[g].first == label; ++g) {
            const int n = indexed_[g].second;
            if (n < P)
                group_pillars_.push_back(n);
            else
                group_runs_.push_back(2 * (n - P) + 1);
        }
        const size_t np = group_pillars_.size(), nr = group_runs_.size();
        if (np == 1 && nr == 1) {
            const int run = group_runs_[0];
            pillar_addrun(open->items[size_t(group_pillars_[0])], line, cum[run], cum[run] - cum[run - 1]);
            continue;
        }
        changed = true;
        if (np == 0) {
            if (!start_pillars(line, cum))
                return false;
        } else if (nr == 0) {
            for (int pi : group_pillars_) {
                Pillar* p = open->items[size_t(pi)];
                p->first_child = -1;
                ending.push_back(p);
            }
        } else if (!merge_or_split(line, cum, ending)) {
            return false;
        }
    }
    const bool closed_any = !ending.empty();
    for (Pillar* p : ending)
        close(p);
    compact(changed, closed_any);
    return within_limits();
}

bool PillarTracker::tall_bar_open() const
{
    for (const Pillar* p : open_->items) {
        if (!p || int(p->runs.size()) < kTallBarLines)
            continue;
        int64_t sum = 0;
        for (const PillarRun& r : p->runs)
            sum += r.width;
        const double mean = double(sum) / double(p->runs.size());
        if (mean < kTallBarWidth || double(p->runs.size()) < kTallBarLength * mean)
            continue;
        // Straight: nine runs in ten within a quarter of the mean width of it.
        size_t near = 0;
        for (const PillarRun& r : p->runs)
            near += std::fabs(r.width - mean) <= 0.25 * mean + 1;
        if (10 * near >= 9 * p->runs.size())
            return true;
    }
    return false;
}

void PillarTracker::finish()
{
    PillarCollection* open = open_.get();
    for (Pillar* p : open->items)
        if (p)
            close(p);
    open->items.clear();
    pillar_collection_rewrite_indices(closed_.get());
    for (Pillar* p : closed_->items)
        if (p)
            p->connex = connex_of(p);
}

} // namespace qbc
