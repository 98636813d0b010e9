// Symbol matching: the connected components of a 1-bit page are grouped into symbols, components
// whose bitmaps agree after one pixel of shift and one pixel of dilation; each symbol has a
// representative instance, chosen by majority among its instances, and symbols whose
// representatives match are merged. Bitmap comparisons work 32 pixels at a time.
#include "base/basic_exception.h"
#include "bits.h"
#include "box_finder.h"
#include "mrc_ops.h"
#include "prepro.h"
#include "quneprepro.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace prepro {

struct symbol {
    int32_t first = -1, last = -1, count = 0;
};
using SymbolList = VekListT<symbol>;

} // namespace prepro

struct stt_tm {
    std::shared_ptr<prepro::SymbolList> symbols;
    std::shared_ptr<prepro::BoxList> boxes;
    std::shared_ptr<prepro::RunList> runs;
    int16_t threshold = 75;
    uint16_t min_pixels = 1;
    uint16_t max_dim = 32767;
    int16_t no_singleton = 0;
    int16_t instances_removal = 0;
};

namespace prepro {

namespace {

constexpr int kMargin = 2;          // white pixels around every instance bitmap
constexpr int kLargeSide = 128;     // below it, the erosion inclusions are checked too
constexpr int kMajorityInstances = 3;
constexpr int kLowestOffset = -2;
constexpr int16_t kLargestSide = 32767;

// Match percentages derived from the similarity threshold.
struct Percentages {
    int64_t match, size, mismatch;
    explicit Percentages(int threshold)
    {
        const int64_t f = (28 * int64_t(threshold) - 1400) / 50;
        match = f + 72;
        size = (20 * int64_t(threshold) - 1000) / 50 + 80;
        mismatch = 28 - f;
    }
};

// A bitmap with its dilations and erosions, rows of 32-bit words, leftmost pixel in bit 31.
struct Glyph {
    int w = 0, h = 0, words = 0;
    int box_w = 0, box_h = 0;
    int64_t pixels = 0, edges = 0;
    enum Plane { Bits, Dilated, ErodedX, ErodedY, DilatedX, DilatedY, Planes };
    std::array<std::vector<uint32_t>, Planes> planes;

    uint32_t word(Plane p, int row, int index, int shift) const
    {
        const std::vector<uint32_t>& v = planes[p];
        const size_t base = size_t(row) * size_t(words);
        const uint32_t a = index < words ? v[base + size_t(index)] : 0;
        if (!shift)
            return a;
        const uint32_t b = index + 1 < words ? v[base + size_t(index) + 1] : 0;
        return (a << shift) | (b >> (32 - shift));
    }
    bool at(const std::vector<uint32_t>& v, int x, int y) const
    {
        return x >= 0 && x < w && y >= 0 && y < h && ((v[size_t(y) * words + size_t(x / 32)] >> (31 - x % 32)) & 1);
    }

    // The derived planes from the bits.
    void derive()
    {
        const std::vector<uint32_t>& b = planes[Bits];
        for (int p = Dilated; p < Planes; ++p)
            planes[size_t(p)].assign(b.size(), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                auto set = [&](Plane p) { planes[p][size_t(y) * words + size_t(x / 32)] |= 0x80000000u >> (x % 32); };
                const bool self = at(b, x, y);
                const bool left = at(b, x - 1, y), right = at(b, x + 1, y), up = at(b, x, y - 1), down = at(b, x, y + 1);
                bool any = false;
                for (int dy = -1; dy <= 1 && !any; ++dy)
                    for (int dx = -1; dx <= 1 && !any; ++dx)
                        any = at(b, x + dx, y + dy);
                if (any)
                    set(Dilated);
                if (self && left && right)
                    set(ErodedX);
                if (self && up && down && y > 0 && y + 1 < h)
                    set(ErodedY);
                if (self || left || right)
                    set(DilatedX);
                if (self || up || down)
                    set(DilatedY);
            }
    }
};

Glyph glyph_of_runs(const stt_box& box, const RunList& runs)
{
    Glyph g;
    g.box_w = box.x2 - box.x1, g.box_h = box.y2 - box.y1;
    g.w = g.box_w + 2 * kMargin, g.h = g.box_h + 2 * kMargin, g.words = (g.w + 31) / 32;
    g.pixels = box.npix, g.edges = box.edges;
    g.planes[Glyph::Bits].assign(size_t(g.h) * size_t(g.words), 0);
    int guard = runs.slots();
    for (int r = box.first_run; runs.live(r) && guard-- > 0; r = runs[r].next) {
        const run& rr = runs[r];
        for (int x = rr.x0; x < rr.x1; ++x) {
            const int gx = x - box.x1 + kMargin, gy = rr.y - box.y1 + kMargin;
            g.planes[Glyph::Bits][size_t(gy) * g.words + size_t(gx / 32)] |= 0x80000000u >> (gx % 32);
        }
    }
    g.derive();
    return g;
}

struct Shift {
    int dx, dy;
};
constexpr std::array<Shift, 9> kShifts = {
    {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {-1, -1}, {-1, 1}, {1, 0}, {1, -1}, {1, 1}}};

// Pixels black in both when A and B agree at the shift, else 0. dx -1 moves A one pixel left, +1
// moves B; dy likewise drops the first row of A or B.
int64_t score_at(const Glyph& a, const Glyph& b, Shift s)
{
    const int ax = s.dx == -1, bx = s.dx == 1, ay = s.dy == -1, by = s.dy == 1;
    const int rows = std::min(a.h - ay, b.h - by), cols = std::min(a.w - ax, b.w - bx);
    const int words = (cols + 31) / 32;
    const bool erosions = std::min({a.w, a.h, b.w, b.h}) < kLargeSide;
    int64_t q = 0;
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < words; ++i) {
            const int used = std::min(32, cols - 32 * i);
            const uint32_t mask = used == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> used);
            auto A = [&](Glyph::Plane p) { return a.word(p, r + ay, i, ax) & mask; };
            auto B = [&](Glyph::Plane p) { return b.word(p, r + by, i, bx) & mask; };
            const uint32_t pa = A(Glyph::Bits), pb = B(Glyph::Bits);
            if ((pa & ~B(Glyph::Dilated)) || (pb & ~A(Glyph::Dilated)))
                return 0;
            if (erosions && ((A(Glyph::ErodedX) & ~B(Glyph::DilatedY)) || (A(Glyph::ErodedY) & ~B(Glyph::DilatedX)) ||
                             (B(Glyph::ErodedX) & ~A(Glyph::DilatedY)) || (B(Glyph::ErodedY) & ~A(Glyph::DilatedX))))
                return 0;
            q += __builtin_popcount(pa & pb);
        }
    return q;
}

bool shift_allowed(int d, int size_a, int size_b)
{
    return d == 0 ? std::abs(size_a - size_b) <= 1 : d < 0 ? size_a >= size_b : size_b >= size_a;
}

// The best shift's score; `best` receives the shift.
int64_t score(const Glyph& a, const Glyph& b, Shift* best)
{
    int64_t top = 0;
    *best = {0, 0};
    for (const Shift& s : kShifts) {
        if (!shift_allowed(s.dx, a.w, b.w) || !shift_allowed(s.dy, a.h, b.h))
            continue;
        const int64_t q = score_at(a, b, s);
        if (q > top)
            top = q, *best = s;
    }
    return top;
}

// Sizes may differ by 2 only between glyphs this large: the candidate's bitmap (with its margins)
// and the representative's box.
constexpr int kLargestSizeDifference = 2, kBitmapForDifference = 17, kBoxForDifference = 13;

bool size_allowed(int dn, int dr, int n_bitmap, int r_box)
{
    const int diff = std::abs(dn - dr);
    return diff < kLargestSizeDifference ||
           (diff == kLargestSizeDifference && n_bitmap >= kBitmapForDifference && r_box >= kBoxForDifference);
}

// The pair test of a candidate N against a representative R.
bool pair_test(const Glyph& n, const Glyph& r, const Percentages& p, Shift* shift)
{
    if (!size_allowed(n.h, r.h, n.h, r.box_h) || !size_allowed(n.w, r.w, n.w, r.box_w))
        return false;
    const int64_t least = std::min(n.pixels, r.pixels);
    if (n.pixels * p.size >= least * 100 || r.pixels * p.size >= least * 100)
        return false;
    const int64_t q = score(n, r, shift);
    return n.pixels * p.match < 100 * q && r.pixels * p.match < 100 * q && 100 * (n.pixels - q) < n.edges * p.mismatch &&
           100 * (r.pixels - q) < r.edges * p.mismatch;
}


class Matcher {
public:
    Matcher(stt_tm& tm, uint8_t* page, int h, int w, int bpl)
        : tm_(tm), page_(page), h_(h), w_(w), bpl_(bpl), pct_(tm.threshold)
    {
    }

    void run()
    {
        if (tm_.min_pixels > 0)
            mrc_remove_isolated(page_, h_, bpl_, page_);
        tm_.symbols = std::make_shared<SymbolList>();
        tm_.boxes = std::make_shared<BoxList>();
        tm_.runs = std::make_shared<RunList>();
        stt_param param;
        param.min_pixels = tm_.min_pixels;
        param.max_width = param.max_height = int16_t(std::min<int>(tm_.max_dim, kLargestSide));
        if (vek_zn_boxes_rect(nullptr, param, 0, 0, page_, bpl_, 0, w_, 0, h_, boxes(), &runs()) != 0)
            throw common::KitError("symbol matching: the page's components cannot be listed");
        glyphs_.resize(size_t(boxes().slots()));
        assign();
        choose_representatives();
        merge_symbols();
        choose_representatives();
        if (tm_.no_singleton)
            drop_singletons();
        clamp_placements();
        if (tm_.instances_removal)
            remove_instances();
    }

private:
    SymbolList& symbols() { return *tm_.symbols; }
    BoxList& boxes() { return *tm_.boxes; }
    RunList& runs() { return *tm_.runs; }

    const Glyph& glyph(int box)
    {
        std::optional<Glyph>& g = glyphs_[size_t(box)];
        if (!g)
            g = glyph_of_runs(boxes()[box], runs());
        return *g;
    }

    template <typename List>
    static std::vector<int> chain_of(const List& list)
    {
        std::vector<int> out;
        int guard = list.slots();
        for (int s = list.first; list.live(s) && guard-- > 0; s = list.next(s))
            out.push_back(s);
        return out;
    }

    std::vector<int> instances(int s)
    {
        std::vector<int> out;
        int guard = boxes().slots();
        for (int b = symbols()[s].first; boxes().live(b) && guard-- > 0; b = boxes()[b].next_instance)
            out.push_back(b);
        return out;
    }

    void append_instance(int s, int b, Shift offset)
    {
        symbol& sym = symbols()[s];
        stt_box& box = boxes()[b];
        box.symbol = s, box.next_instance = -1;
        box.hoff = int16_t(offset.dx), box.voff = int16_t(offset.dy);
        if (sym.last >= 0)
            boxes()[sym.last].next_instance = b;
        else
            sym.first = b;
        sym.last = b;
        ++sym.count;
    }

    // Step 4: every box in reading order joins the first symbol whose representative accepts it.
    void assign()
    {
        std::vector<int> order = chain_of(boxes());
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const stt_box &p = boxes()[a], &q = boxes()[b];
            return p.y1 != q.y1 ? p.y1 < q.y1 : p.x1 != q.x1 ? p.x1 < q.x1 : a < b;
        });
        for (int b : order) {
            int target = -1;
            Shift shift{0, 0};
            for (int s : chain_of(symbols()))
                if (pair_test(glyph(b), glyph(symbols()[s].first), pct_, &shift)) {
                    target = s;
                    break;
                }
            if (target < 0) {
                target = symbols().insert(-2);
                if (target < 0)
                    throw std::bad_alloc();
                symbols()[target] = symbol{};
                shift = {0, 0};
            }
            append_instance(target, b, shift);
        }
    }

    // Step 5: the instance closest to the majority of a symbol's instances represents it.
    void choose_representatives()
    {
        for (int s : chain_of(symbols())) {
            if (symbols()[s].count < kMajorityInstances)
                continue;
            const std::vector<int> members = instances(s);
            const Glyph majority = majority_of(s, members);
            int64_t best = 0;
            int chosen = -1;
            Shift shift{0, 0};
            for (int b : members) {
                Shift unused{0, 0};
                const int64_t q = score(glyph(b), majority, &unused);
                if (q > best)
                    best = q, chosen = b;
            }
            if (chosen < 0 || chosen == symbols()[s].first)
                continue;
            shift = {boxes()[chosen].hoff, boxes()[chosen].voff};
            for (int b : members)
                boxes()[b].hoff = int16_t(boxes()[b].hoff - shift.dx), boxes()[b].voff = int16_t(boxes()[b].voff - shift.dy);
            // The chosen instance moves to the front of the chain.
            symbol& sym = symbols()[s];
            int before = -1;
            for (int b : members) {
                if (b == chosen)
                    break;
                before = b;
            }
            boxes()[before].next_instance = boxes()[chosen].next_instance;
            if (sym.last == chosen)
                sym.last = before;
            boxes()[chosen].next_instance = sym.first;
            sym.first = chosen;
        }
    }

    Glyph majority_of(int s, const std::vector<int>& members)
    {
        const Glyph& rep = glyph(symbols()[s].first);
        std::vector<int> counts(size_t(rep.w) * size_t(rep.h), 0);
        for (int b : members) {
            const Glyph& g = glyph(b);
            const int hoff = boxes()[b].hoff, voff = boxes()[b].voff;
            if (hoff < kLowestOffset || voff < kLowestOffset)
                throw common::KitError("symbol matching: an instance lies too far left or above its symbol");
            for (int y = 0; y < g.h; ++y)
                for (int x = 0; x < g.w; ++x) {
                    if (!g.at(g.planes[Glyph::Bits], x, y))
                        continue;
                    const int gx = x + hoff, gy = y + voff;
                    if (gx < 0 || gy < 0 || gx >= rep.w || gy >= rep.h)
                        throw common::KitError("symbol matching: an instance does not fit its symbol");
                    ++counts[size_t(gy) * rep.w + gx];
                }
        }
        const int half = int(members.size()) / 2;
        int x0 = rep.w, x1 = -1, y0 = rep.h, y1 = -1;
        for (int y = 0; y < rep.h; ++y)
            for (int x = 0; x < rep.w; ++x)
                if (counts[size_t(y) * rep.w + x] > half)
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        if (x1 < 0)
            throw common::KitError("symbol matching: a symbol has no majority shape");
        Glyph m;
        m.box_w = x1 - x0 + 1, m.box_h = y1 - y0 + 1;
        m.w = m.box_w + 2 * kMargin, m.h = m.box_h + 2 * kMargin, m.words = (m.w + 31) / 32;
        m.planes[Glyph::Bits].assign(size_t(m.h) * m.words, 0);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (counts[size_t(y) * rep.w + x] > half) {
                    const int gx = x - x0 + kMargin, gy = y - y0 + kMargin;
                    m.planes[Glyph::Bits][size_t(gy) * m.words + size_t(gx / 32)] |= 0x80000000u >> (gx % 32);
                    ++m.pixels;
                }
        m.derive();
        return m;
    }

    // Step 6: symbols by decreasing instance count; from the last back, a symbol whose
    // representative an earlier one accepts moves all its instances there.
    void merge_symbols()
    {
        std::vector<int> order = chain_of(symbols());
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return symbols()[a].count > symbols()[b].count; });
        symbols().resetLinks();
        for (int s : order)
            symbols().setLink(s);
        for (size_t k = order.size(); k-- > 1;) {
            const int s = order[k];
            for (size_t t = 0; t < k; ++t) {
                const int target = order[t];
                if (!symbols().live(target))
                    continue;
                Shift unused{0, 0};
                if (!pair_test(glyph(symbols()[s].first), glyph(symbols()[target].first), pct_, &unused))
                    continue;
                const stt_box& rep = boxes()[symbols()[target].first];
                for (int b : instances(s)) {
                    const stt_box& box = boxes()[b];
                    append_instance(target, b,
                                    {((rep.x2 - rep.x1) - (box.x2 - box.x1)) / 2, ((rep.y2 - rep.y1) - (box.y2 - box.y1)) / 2});
                }
                symbols().remove(s);
                break;
            }
        }
    }

    void drop_singletons()
    {
        for (int s : chain_of(symbols()))
            if (symbols()[s].count == 1) {
                boxes().remove(symbols()[s].first);
                symbols().remove(s);
            }
    }

    // Step 9: every placement inside the page.
    void clamp_placements()
    {
        for (int s : chain_of(symbols())) {
            const stt_box& rep = boxes()[symbols()[s].first];
            const int rw = rep.x2 - rep.x1, rh = rep.y2 - rep.y1;
            for (int b : instances(s)) {
                stt_box& box = boxes()[b];
                int h = std::min<int>(box.hoff, box.x1), v = std::min<int>(box.voff, box.y1);
                if (box.x1 - h + rw > w_)
                    h = box.x1 + rw - w_;
                if (box.y1 - v + rh > h_)
                    v = box.y1 + rh - h_;
                box.hoff = int16_t(h), box.voff = int16_t(v);
            }
        }
    }

    void remove_instances()
    {
        for (int s : chain_of(symbols()))
            for (int b : instances(s)) {
                int guard = runs().slots();
                for (int r = boxes()[b].first_run; runs().live(r) && guard-- > 0; r = runs()[r].next)
                    fill_span(page_ + int64_t(runs()[r].y) * bpl_, runs()[r].x0, runs()[r].x1, false);
            }
    }

    stt_tm& tm_;
    uint8_t* page_;
    int h_, w_, bpl_;
    Percentages pct_;
    std::vector<std::optional<Glyph>> glyphs_;
};

bool page_ok(const uint8_t* page, int h, int w, int bpl)
{
    return page && h <= kLargestSide && w <= kLargestSide && bitonal_fits(h, w, bpl);
}

} // namespace

} // namespace prepro

using namespace prepro;

QUNE_EXPORT stt_tm* tm_setup_mem()
{
    return guarded(static_cast<stt_tm*>(nullptr), [] { return new stt_tm(); });
}

QUNE_EXPORT stt_tm* tm_setup() { return tm_setup_mem(); }

QUNE_EXPORT int tm_upset(stt_tm* tm)
{
    if (!tm)
        return kRefused;
    delete tm;
    return kDone;
}

#define QUNE_TM_SETTER(name, type)                                                                                     \
    QUNE_EXPORT int tm_set_##name(stt_tm* tm, int value)                                                              \
    {                                                                                                                  \
        if (!tm)                                                                                                       \
            return kRefused;                                                                                           \
        tm->name = type(value);                                                                                        \
        return kDone;                                                                                                  \
    }
QUNE_TM_SETTER(threshold, int16_t)
QUNE_TM_SETTER(min_pixels, uint16_t)
QUNE_TM_SETTER(max_dim, uint16_t)
QUNE_TM_SETTER(no_singleton, int16_t)
QUNE_TM_SETTER(instances_removal, int16_t)
#undef QUNE_TM_SETTER

QUNE_EXPORT int tm_do(stt_tm* tm, uint8_t* page, int h, int w, int bpl)
{
    if (!tm || !page_ok(page, h, w, bpl))
        return kRefused;
    return guarded(kRefused, [&] {
        Matcher(*tm, page, h, w, bpl).run();
        return kDone;
    });
}

namespace {

bool searched(const stt_tm* tm) { return tm && tm->symbols && tm->boxes && tm->runs; }

bool symbol_of(const stt_tm* tm, int s) { return searched(tm) && tm->symbols->live(s); }

bool instance_of(const stt_tm* tm, int b) { return searched(tm) && tm->boxes->live(b) && (*tm->boxes)[b].symbol >= 0; }

} // namespace

QUNE_EXPORT int tm_get_nsymbols(stt_tm* tm, int* count)
{
    if (!searched(tm) || !count)
        return kRefused;
    *count = tm->symbols->count;
    return kDone;
}

QUNE_EXPORT int tm_get_ninstances(stt_tm* tm, int* count)
{
    if (!searched(tm) || !count)
        return kRefused;
    int n = 0;
    int guard = tm->symbols->slots();
    for (int s = tm->symbols->first; tm->symbols->live(s) && guard-- > 0; s = tm->symbols->next(s))
        n += (*tm->symbols)[s].count;
    *count = n;
    return kDone;
}

QUNE_EXPORT int tm_get_symbol_first(stt_tm* tm) { return searched(tm) ? tm->symbols->first : -1; }

QUNE_EXPORT int tm_get_symbol_next(stt_tm* tm, int s) { return symbol_of(tm, s) ? tm->symbols->next(s) : -1; }

QUNE_EXPORT int tm_get_symbol_dim(stt_tm* tm, int s, int* height, int* width)
{
    if (!symbol_of(tm, s) || !height || !width)
        return kRefused;
    const stt_box& rep = (*tm->boxes)[(*tm->symbols)[s].first];
    *height = rep.y2 - rep.y1, *width = rep.x2 - rep.x1;
    return kDone;
}

QUNE_EXPORT int tm_get_symbol_first_instance(stt_tm* tm, int s)
{
    return symbol_of(tm, s) ? (*tm->symbols)[s].first : -1;
}

QUNE_EXPORT int tm_get_instance_next_in_symbol(stt_tm* tm, int b)
{
    return instance_of(tm, b) ? (*tm->boxes)[b].next_instance : -1;
}

QUNE_EXPORT int tm_get_instance_position(stt_tm* tm, int b, int* x, int* y)
{
    if (!instance_of(tm, b) || !x || !y)
        return kRefused;
    const stt_box& box = (*tm->boxes)[b];
    *x = box.x1 - box.hoff, *y = box.y1 - box.voff;
    return kDone;
}

// The representative's runs ORed into the page with its top-left corner at (x, y); pixels that
// would fall outside the page are left out.
QUNE_EXPORT int tm_add_symbol_bitmap(stt_tm* tm, int s, int x, int y, uint8_t* page, int h, int w, int bpl)
{
    if (!symbol_of(tm, s) || !page_ok(page, h, w, bpl))
        return kRefused;
    const RunList& runs = *tm->runs;
    const stt_box& rep = (*tm->boxes)[(*tm->symbols)[s].first];
    int guard = runs.slots();
    for (int r = rep.first_run; runs.live(r) && guard-- > 0; r = runs[r].next) {
        const int64_t py = int64_t(y) + runs[r].y - rep.y1;
        if (py < 0 || py >= h)
            continue;
        const int64_t a = std::max<int64_t>(int64_t(x) + runs[r].x0 - rep.x1, 0);
        const int64_t b = std::min<int64_t>(int64_t(x) + runs[r].x1 - rep.x1, w);
        fill_span(page + py * bpl, a, b);
    }
    return kDone;
}

namespace {
constexpr int kEnhanceMaxDim = 300, kEnhanceMinPixels = 2;
}

QUNE_EXPORT int ienhance(uint8_t* page, int h, int w, int bpl)
{
    if (!page_ok(page, h, w, bpl))
        return kRefused;
    std::unique_ptr<stt_tm, int (*)(stt_tm*)> tm(tm_setup_mem(), tm_upset);
    if (!tm)
        return kRefused;
    tm_set_max_dim(tm.get(), kEnhanceMaxDim);
    tm_set_min_pixels(tm.get(), kEnhanceMinPixels);
    tm_set_instances_removal(tm.get(), 1);
    if (tm_do(tm.get(), page, h, w, bpl) != kDone)
        return kRefused;
    for (int s = tm_get_symbol_first(tm.get()); s >= 0; s = tm_get_symbol_next(tm.get(), s))
        for (int b = tm_get_symbol_first_instance(tm.get(), s); b >= 0;
             b = tm_get_instance_next_in_symbol(tm.get(), b)) {
            int x = 0, y = 0;
            if (tm_get_instance_position(tm.get(), b, &x, &y) == kDone)
                tm_add_symbol_bitmap(tm.get(), s, x, y, page, h, w, bpl);
        }
    return kDone;
}
