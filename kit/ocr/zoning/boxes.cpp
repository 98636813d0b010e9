// Connected boxes from runs: one pass from the zone's top row to its bottom row, each row cut into
// the spans inside the outline, coded into runs and joined to the runs above; a component whose
// last row has passed becomes a box at once (or is dropped).
#include "zn_boxes.h"

#include "gr_internal.h"
#include "zn_codes.h"
#include "zn_zones.h"

#include <algorithm>

namespace {

constexpr int PRUNE_FIRST = 31999;  // from this many boxes on, one-pixel boxes go
constexpr int PRUNE_AGAIN = 99999;  // from this many on, the pixel floor rises
constexpr int MAX_BOX_INDEX = 100000;
constexpr int MAX_COMPONENT_INDEX = 99999;
constexpr int NO_BOUND = 32767;     // a cancelled span bound
constexpr int MASK_PIXEL = 4;       // a mask pixel stands for 4 x 4 page pixels

struct Stroke {
    int16_t yend = 0;
    int32_t connect = -1, next = -1, first_run = -1, last_run = -1, nb_runs = 0;
};
struct Connect {
    int16_t x0 = 0, x1 = 0, y0 = 0, yend = 0;
    int16_t border = 0;
    int32_t nb_runs = 0, nb_splits = 0, nb_pixels = 0, edges = 0;
    int32_t first_stroke = -1, last_stroke = -1, nb_strokes = 0;
};

// First pixel of `colour` (0 set, 1 clear) in [a, b), or b.
int first_of(const uint8_t* row, int a, int b, int colour)
{
    if (a >= b)
        return b;
    const int k0 = a >> 3, k1 = (b - 1) >> 3;
    for (int k = k0; k <= k1; ++k) {
        const uint8_t m = (k == k0 || k == k1) ? gr::span_mask(k, a, b) : 0xFF;
        const unsigned v = (colour ? uint8_t(~row[k]) : row[k]) & m;
        if (v)
            return 8 * k + __builtin_clz(v) - 24;
    }
    return b;
}

struct Side {
    int row, lo, hi;
};

class Builder {
public:
    Builder(const VekError* e, stt_param* param, int colour, int drop_border, const uint8_t* bitmap, int bpl,
            const uint8_t* grey, int height, int width, const uint8_t* mask, CBoxList& boxes, RunList* runs)
        : e_(e), param_(param), colour_(colour), drop_border_(drop_border), bitmap_(bitmap), bpl_(bpl), grey_(grey),
          height_(height), width_(width), mask_(mask), boxes_(boxes), caller_runs_(runs)
    {
        runs_ = runs ? runs : (grey ? &private_runs_ : nullptr);
        keep_runs_ = runs != nullptr;
        floor_ = zn::settings(param).fixed0;
        hmax_ = zn::max_char_height(param);
        const stt_segmset& s = zn::settings(param);
        contrast_ = grey && runs_ && s.photo_contrast != 0;
    }

    int run(int y0, int y1, std::vector<Side> sides);

private:
    bool spans_of_row(int y, std::vector<Side>& sides, size_t& next_side);
    int code_row(int y, int zone_y0, int zone_y1);
    int join_row(int y);
    int new_component(int y, int j);
    int merge_into(int c, int d, int overlap);
    int emit(int current);
    int finish(int c);
    void prune();
    int chain_runs(int c);
    void drop_runs(int first);
    void drop_component(int c);
    void empty_all();
    int no_memory()
    {
        zn::no_memory(e_, zn::CODE_NO_ELEMENT);
        return zn::fail(e_, zn::CODE_RUN_INSERT);
    }

    const VekError* e_;
    stt_param* param_;
    int colour_, drop_border_;
    const uint8_t* bitmap_;
    int bpl_;
    const uint8_t* grey_;
    int height_, width_;
    const uint8_t* mask_;
    CBoxList& boxes_;
    RunList* caller_runs_;
    RunList private_runs_;
    RunList* runs_ = nullptr;
    bool keep_runs_ = false, contrast_ = false;
    int floor_ = 0, hmax_ = 0;
    bool overflow_ = false;

    VekListT<Stroke> strokes_;
    VekListT<Connect> connects_;
    std::vector<int> bounds_;
    std::vector<int> cur_, prev_;        // x0, x1 pairs
    std::vector<int> cur_s_, prev_s_;    // the stroke of each run
    std::vector<int> flags_;
    std::vector<uint8_t> scratch_;
    int ncur_ = 0, nprev_ = 0;
};

bool Builder::spans_of_row(int y, std::vector<Side>& sides, size_t& next)
{
    bool changed = false;
    while (next < sides.size() && sides[next].row <= y) {
        bounds_.push_back(sides[next].lo);
        bounds_.push_back(sides[next].hi);
        ++next;
        changed = true;
    }
    if (!changed)
        return false;
    std::sort(bounds_.begin(), bounds_.end());
    for (size_t i = 0; i + 1 < bounds_.size();) {
        if (bounds_[i] == bounds_[i + 1] && bounds_[i] != NO_BOUND) {
            bounds_[i] = bounds_[i + 1] = NO_BOUND;
            i += 2;
        } else {
            ++i;
        }
    }
    std::sort(bounds_.begin(), bounds_.end());
    while (!bounds_.empty() && bounds_.back() == NO_BOUND)
        bounds_.pop_back();
    return true;
}

int Builder::code_row(int y, int zone_y0, int zone_y1)
{
    const uint8_t* row = bitmap_ + size_t(y) * bpl_;
    const int limit = width_ > 0 ? std::min(width_, 8 * bpl_) : 8 * bpl_;
    ncur_ = 0;
    int first_start = -1, last_end = -1;
    for (size_t i = 0; i + 1 < bounds_.size(); i += 2) {
        const int a = std::max(0, bounds_[i]), b = std::min(limit, bounds_[i + 1]);
        if (first_start < 0)
            first_start = bounds_[i];
        last_end = bounds_[i + 1];
        if (a >= b)
            continue;
        const uint8_t* src = row;
        if (mask_) {
            // The mask's ink counts in all the pixels it stands for.
            const int mbpl = 4 * ((((bpl_ + 3) / 4) + 3) / 4);
            const uint8_t* mrow = mask_ + size_t(y / MASK_PIXEL) * mbpl;
            for (int w = a / 32; w < (b + 31) / 32; ++w) {
                const uint8_t m = mrow[w];
                for (int j = 0; j < 4 && 4 * w + j < bpl_; ++j) {
                    const uint8_t expanded = uint8_t(((m >> (7 - 2 * j)) & 1 ? 0xF0 : 0) | ((m >> (6 - 2 * j)) & 1 ? 0x0F : 0));
                    scratch_[size_t(4 * w + j)] = uint8_t(row[4 * w + j] | expanded);
                }
            }
            src = scratch_.data();
        }
        ncur_ += vek_sgrunlen(colour_, src, a, b - a, cur_.data() + 2 * ncur_) / 2;
    }
    for (int j = 0; j < ncur_; ++j) {
        int f = 0;
        if (drop_border_) {
            if (y == zone_y0 || y == zone_y1 - 1)
                f = 1;
            else if ((j == 0 && cur_[0] == first_start) || (j == ncur_ - 1 && cur_[2 * j + 1] == last_end))
                f = 1;
        }
        flags_[size_t(j)] = f;
    }
    return 0;
}

int Builder::new_component(int y, int j)
{
    const int s = strokes_.insert(-2);
    if (s < 0)
        return no_memory();
    const int c = connects_.insert(-2);
    if (c < 0)
        return no_memory();
    if (c > MAX_COMPONENT_INDEX) {
        overflow_ = true;
        return -1;
    }
    const int x0 = cur_[2 * j], x1 = cur_[2 * j + 1];
    Stroke& st = strokes_[s];
    st = Stroke{};
    st.yend = int16_t(y + 1);
    st.connect = c;
    Connect& k = connects_[c];
    k = Connect{};
    k.x0 = int16_t(x0), k.x1 = int16_t(x1), k.y0 = int16_t(y), k.yend = int16_t(y + 1);
    k.nb_runs = 1, k.nb_splits = 1, k.nb_pixels = x1 - x0, k.edges = 2 * (x1 - x0) + 2;
    k.border = int16_t(flags_[size_t(j)]);
    k.first_stroke = k.last_stroke = s, k.nb_strokes = 1;
    cur_s_[size_t(j)] = s;
    if (runs_) {
        const int r = runs_->insert(-2);
        if (r < 0)
            return no_memory();
        (*runs_)[r] = stt_run{int16_t(y), int16_t(x0), int16_t(x1), -1};
        strokes_[s].first_run = strokes_[s].last_run = r;
        strokes_[s].nb_runs = 1;
    }
    return 0;
}

int Builder::merge_into(int c, int d, int overlap)
{
    Connect& C = connects_[c];
    const Connect D = connects_[d];
    C.x0 = std::min(C.x0, D.x0), C.x1 = std::max(C.x1, D.x1), C.y0 = std::min(C.y0, D.y0);
    C.yend = std::max(C.yend, D.yend);
    C.nb_runs += D.nb_runs, C.nb_splits += D.nb_splits, C.nb_pixels += D.nb_pixels, C.edges += D.edges;
    C.edges -= 2 * overlap;
    C.border = int16_t(C.border | D.border);
    C.nb_strokes += D.nb_strokes;
    int guard = strokes_.slots();
    for (int s = D.first_stroke; strokes_.live(s) && guard-- > 0; s = strokes_[s].next)
        strokes_[s].connect = c;
    if (strokes_.live(C.last_stroke))
        strokes_[C.last_stroke].next = D.first_stroke;
    else
        C.first_stroke = D.first_stroke;
    C.last_stroke = D.last_stroke;
    connects_.remove(d);
    return 0;
}

int Builder::join_row(int y)
{
    if (nprev_ == 0) {
        for (int j = 0; j < ncur_; ++j)
            if (new_component(y, j) < 0)
                return -1;
        return 0;
    }
    int k = 0, last_first = -1;
    for (int j = 0; j < ncur_; ++j) {
        const int rx0 = cur_[2 * j], rx1 = cur_[2 * j + 1];
        while (k < nprev_ && rx0 > prev_[2 * k + 1])
            ++k;
        if (k == nprev_ || rx1 < prev_[2 * k]) {
            if (new_component(y, j) < 0)
                return -1;
            continue;
        }
        const int s = prev_s_[size_t(k)];
        const int c = strokes_[s].connect;
        Stroke& st = strokes_[s];
        st.yend = int16_t(y + 1);
        if (runs_) {
            const int r = runs_->insert(-2);
            if (r < 0)
                return no_memory();
            (*runs_)[r] = stt_run{int16_t(y), int16_t(rx0), int16_t(rx1), -1};
            Stroke& st2 = strokes_[s];
            if (runs_->live(st2.last_run))
                (*runs_)[st2.last_run].next = r;
            else
                st2.first_run = r;
            st2.last_run = r;
        }
        ++strokes_[s].nb_runs;
        cur_s_[size_t(j)] = s;
        Connect& C = connects_[c];
        const int overlap = std::min(rx1, prev_[2 * k + 1]) - std::max(rx0, prev_[2 * k]);
        C.x0 = int16_t(std::min<int>(C.x0, rx0)), C.x1 = int16_t(std::max<int>(C.x1, rx1));
        C.yend = int16_t(y + 1);
        ++C.nb_runs;
        C.nb_pixels += rx1 - rx0;
        C.edges += 2 * (rx1 - rx0) + 4 - 2 * overlap;
        C.border = int16_t(C.border | flags_[size_t(j)]);
        if (k == last_first)
            ++C.nb_splits;
        last_first = k;
        // Further runs above that touch this one join their components to it.
        int touched = k;
        for (int q = k + 1; q < nprev_ && rx1 >= prev_[2 * q] && rx0 <= prev_[2 * q + 1]; ++q) {
            touched = q;
            const int d = strokes_[prev_s_[size_t(q)]].connect;
            if (d != c)
                merge_into(c, d, std::min(rx1, prev_[2 * q + 1]) - std::max(rx0, prev_[2 * q]));
        }
        k = touched;
    }
    return 0;
}

void Builder::empty_all()
{
    boxes_.clear();
    if (caller_runs_)
        caller_runs_->clear();
    overflow_ = true;
}

void Builder::prune()
{
    if (boxes_.count >= PRUNE_FIRST && floor_ == 0) {
        floor_ = 1;
        for (int b : zn::members(boxes_))
            if (boxes_[b].npix <= 1)
                boxes_.remove(b);
    }
    while (floor_ > 0 && boxes_.count >= PRUNE_AGAIN) {
        ++floor_;
        for (int b : zn::members(boxes_))
            if (boxes_[b].npix <= floor_)
                boxes_.remove(b);
    }
}

int Builder::chain_runs(int c)
{
    int first = -1, previous_last = -1, guard = strokes_.slots();
    for (int s = connects_[c].first_stroke; strokes_.live(s) && guard-- > 0; s = strokes_[s].next) {
        const Stroke& st = strokes_[s];
        if (!runs_->live(st.first_run))
            continue;
        if (first == -1)
            first = st.first_run;
        if (runs_->live(previous_last))
            (*runs_)[previous_last].next = st.first_run;
        previous_last = st.last_run;
    }
    if (runs_->live(previous_last))
        (*runs_)[previous_last].next = -1;
    return first;
}

void Builder::drop_runs(int first)
{
    int guard = runs_->slots();
    for (int r = first; runs_->live(r) && guard-- > 0;) {
        const int next = (*runs_)[r].next;
        runs_->remove(r);
        r = next;
    }
}

void Builder::drop_component(int c)
{
    int guard = strokes_.slots();
    for (int s = connects_[c].first_stroke; strokes_.live(s) && guard-- > 0;) {
        const int next = strokes_[s].next;
        strokes_.remove(s);
        s = next;
    }
    connects_.remove(c);
}

int Builder::finish(int c)
{
    prune();
    const Connect C = connects_[c];
    const int h = C.yend - C.y0, w = C.x1 - C.x0;
    bool keep = C.border == 0 && C.nb_pixels > floor_ && (w < hmax_ || h < hmax_);
    stt_cbox box;
    box.x0 = C.x0, box.x1 = C.x1, box.y0 = C.y0, box.y1 = C.yend, box.y1_moved = C.yend;
    box.nruns = C.nb_runs, box.nforks = C.nb_splits, box.npix = C.nb_pixels, box.perimeter = C.edges;
    box.polarity = uint8_t(colour_);
    if (runs_) {
        int total = 0, guard = strokes_.slots();
        for (int s = C.first_stroke; strokes_.live(s) && guard-- > 0; s = strokes_[s].next)
            total += strokes_[s].nb_runs;
        box.first_run = chain_runs(c);
        box.run_total = total;
        if (keep && contrast_ &&
            !vek_zn_boxes_contrast_keeps(e_, param_, bitmap_, bpl_, grey_, height_, width_, colour_, box,
                                         box.first_run, *runs_))
            keep = false;
        if (!keep || !keep_runs_) {
            drop_runs(box.first_run);
            box.first_run = -1, box.run_total = 0;
        }
    }
    drop_component(c);
    if (!keep)
        return 0;
    const int b = boxes_.insert(-1);
    if (b < 0) {
        zn::no_memory(e_, zn::CODE_NO_ELEMENT);
        return -2;
    }
    if (b >= MAX_BOX_INDEX) {
        empty_all();
        return -1;
    }
    boxes_[b] = box;
    return 0;
}

int Builder::emit(int current)
{
    for (int c : zn::members(connects_)) {
        if (connects_[c].yend <= current) {
            const int r = finish(c);
            if (r == -2)
                return zn::fail(e_, zn::CODE_BOX_INSERT);
            if (r < 0)
                return -1;
        } else if (!runs_) {
            // Strokes that ended are no longer needed.
            Connect& C = connects_[c];
            int kept_last = -1, guard = strokes_.slots();
            for (int s = C.first_stroke; strokes_.live(s) && guard-- > 0;) {
                const int next = strokes_[s].next;
                if (strokes_[s].yend <= current) {
                    if (kept_last == -1)
                        C.first_stroke = next;
                    else
                        strokes_[kept_last].next = next;
                    strokes_.remove(s);
                    --C.nb_strokes;
                } else {
                    kept_last = s;
                }
                s = next;
            }
            C.last_stroke = kept_last;
        }
    }
    return 0;
}

int Builder::run(int y0, int y1, std::vector<Side> sides)
{
    if (y0 >= y1)
        return 0;
    try {
        const size_t n = size_t(8) * size_t(bpl_) + 1;
        cur_.assign(n + 1, 0), prev_.assign(n + 1, 0), cur_s_.assign(n, -1), prev_s_.assign(n, -1);
        flags_.assign(n, 0);
        if (mask_)
            scratch_.assign(size_t(bpl_) + 4, 0);
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e_);
    }
    std::stable_sort(sides.begin(), sides.end(), [](const Side& a, const Side& b) { return a.row < b.row; });
    size_t next_side = 0;
    const int first = std::max(0, y0), end = height_ > 0 ? std::min(y1, height_) : y1;
    // Sides above the first row read still open or close spans.
    if (first > y0)
        spans_of_row(first - 1, sides, next_side);
    for (int y = first; y < end; ++y) {
        spans_of_row(y, sides, next_side);
        code_row(y, y0, y1);
        if (join_row(y) < 0)
            return overflow_ ? (empty_all(), -1) : -1;
        std::swap(cur_, prev_);
        std::swap(cur_s_, prev_s_);
        nprev_ = ncur_;
        if (emit(y) < 0)
            return -1;
    }
    return emit(y1) < 0 ? -1 : 0;
}

std::vector<Side> zone_sides(const stt_zone& zone, const SideList& sides)
{
    std::vector<Side> out;
    for (int s : zn_zone_chain(zone, sides))
        out.push_back({sides[s].y, std::min(sides[s].x0, sides[s].x1), std::max(sides[s].x0, sides[s].x1)});
    return out;
}

} // namespace

int vek_sgrunlen(int colour, const uint8_t* row, int x, int length, int* out)
{
    int n = 0;
    const int end = x + length;
    for (int p = x; p < end;) {
        const int a = first_of(row, p, end, colour);
        if (a >= end)
            break;
        const int b = first_of(row, a, end, 1 - colour);
        out[n++] = a;
        out[n++] = b;
        p = b;
    }
    return n;
}

int vek_zn_boxes(const VekError* e, stt_param* param, int colour, int drop_border, const uint8_t* bitmap, int bpl,
                 const uint8_t* grey, int height, int width, stt_zone* zone, SideList& sides, const uint8_t* mask,
                 CBoxList& boxes, RunList* runs)
{
    if (!zone || !bitmap || bpl <= 0)
        return -1;
    try {
        Builder b(e, param, colour, drop_border, bitmap, bpl, grey, height, width, mask, boxes, runs);
        return b.run(zone->rect.y0, zone->rect.y1, zone_sides(*zone, sides));
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
}

int vek_zn_boxes_rect(const VekError* e, stt_param* param, int colour, int drop_border, const uint8_t* bitmap,
                      int bpl, int x0, int x1, int y0, int y1, CBoxList& boxes, RunList* runs)
{
    if (!bitmap || bpl <= 0)
        return -1;
    try {
        Builder b(e, param, colour, drop_border, bitmap, bpl, nullptr, 0, 0, nullptr, boxes, runs);
        const std::vector<Side> two{{y0, std::min(x0, x1), std::max(x0, x1)}, {y1, std::min(x0, x1), std::max(x0, x1)}};
        if (b.run(y0, y1, two) < 0)
            return zn::fail(e, zn::CODE_BOXES);
        return 0;
    } catch (const std::bad_alloc&) {
        zn::no_memory(e, zn::CODE_NO_ELEMENT);
        return -1;
    }
}

int vek_zn_boxes_merge(CBoxList& boxes, int dx, int dy)
{
    int guard = boxes.slots() + 1;
    for (int a = boxes.first; boxes.live(a) && guard-- > 0; a = boxes.next(a)) {
        if (boxes[a].kind != zn::KIND_PLAIN)
            continue;
        for (bool merged = true; merged;) {
            merged = false;
            for (int b = boxes.next(a); boxes.live(b);) {
                const int next = boxes.next(b);
                stt_cbox& A = boxes[a];
                const stt_cbox& B = boxes[b];
                if (A.y0 - B.y1 >= dy)
                    break;
                if (B.kind == zn::KIND_PLAIN && zn::gap(B.x0, B.x1, A.x0, A.x1) < dx) {
                    A.x0 = std::min(A.x0, B.x0), A.x1 = std::max(A.x1, B.x1);
                    A.y0 = std::min(A.y0, B.y0), A.y1 = std::max(A.y1, B.y1);
                    A.y1_moved = std::max(A.y1_moved, B.y1_moved);
                    A.nruns += B.nruns, A.nforks += B.nforks, A.npix += B.npix, A.perimeter += B.perimeter;
                    boxes.remove(b);
                    merged = true;
                }
                b = next;
            }
        }
    }
    return 0;
}

int vek_zn_boxes_sort_y1(const VekError* e, CBoxList& boxes)
{
    if (boxes.count == 0)
        return 0;
    std::vector<std::array<int, 3>> keys;
    if (!zn::collect_keys<3>(boxes, keys, [&](int b) {
            boxes[b].block = -1;
            return std::array<int, 3>{-boxes[b].y1, -b, 0};
        }))
        return zn::no_memory(e);
    std::sort(keys.begin(), keys.end());
    boxes.resetLinks();
    for (const auto& k : keys)
        boxes.setLink(k[2]);
    return 0;
}

int vek_zn_boxes_sort_runs(const VekError* e, CBoxList& boxes, RunList& runs)
{
    for (int b : zn::members(boxes)) {
        stt_cbox& B = boxes[b];
        if (!runs.live(B.first_run))
            continue;
        std::vector<std::array<int, 3>> keys;
        try {
            int guard = B.run_total;
            for (int r = B.first_run; runs.live(r) && guard-- > 0; r = runs[r].next)
                keys.push_back({runs[r].y, runs[r].x0, r});
        } catch (const std::bad_alloc&) {
            return zn::no_memory(e);
        }
        std::sort(keys.begin(), keys.end());
        for (size_t k = 0; k < keys.size(); ++k)
            runs[keys[k][2]].next = k + 1 < keys.size() ? keys[k + 1][2] : -1;
        B.first_run = keys.empty() ? -1 : keys.front()[2];
    }
    return 0;
}

int vek_zn_box2bmp(int erase, uint8_t* bitmap, int bpl, int first_run, const RunList& runs)
{
    int guard = runs.slots();
    for (int r = first_run; runs.live(r) && guard-- > 0; r = runs[r].next) {
        const stt_run& run = runs[r];
        if (run.y < 0 || run.x0 >= run.x1)
            continue;
        gr::fill_span(bitmap + size_t(run.y) * bpl, std::max<int>(0, run.x0), std::min<int>(8 * bpl, run.x1),
                      erase == 0);
    }
    return 0;
}
