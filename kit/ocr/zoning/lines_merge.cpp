// Line rebuilding after block merges, and the final central bands of the lines of a region.
#include "zn_merge.h"

#include "zn_lines.h"
#include "zn_segment.h"

namespace {

constexpr int PEAK_NUM = 8, PEAK_DEN = 10; // a band holds the rows of 80 % of the peak
constexpr int WINDOW_NUM = 8, WINDOW_DEN = 10; // the central window holds 80 % of the ink

class Rebuild {
public:
    Rebuild(const VekError* e, stt_param* param, int block, BlockList& blocks, LineList& lines, CBoxList& boxes,
            BlockList* graphics, stt_image* mask)
        : e_(e), param_(param), block_(block), blocks_(blocks), lines_(lines), boxes_(boxes), graphics_(graphics),
          mask_(mask)
    {
    }
    int run();

private:
    int u(int k) const { return zn::U(param_, k); }
    line& L(int l) { return lines_[l]; }
    int height(int l) { return L(l).rect.y1 - L(l).rect.y0; }
    int repair_bands();
    int band_loop();
    void order();
    int overlapping();
    int small_below();
    int tall_lines();
    void higher_line_boxes();
    void crossing_counts();
    int graphic_lines();

    const VekError* e_;
    stt_param* param_;
    int block_;
    BlockList& blocks_;
    LineList& lines_;
    CBoxList& boxes_;
    BlockList* graphics_;
    stt_image* mask_;
    std::vector<int> chain_;
};

int Rebuild::repair_bands()
{
    for (int l : chain_) {
        line& X = L(l);
        const int y0 = X.rect.y0, y1 = X.rect.y1;
        int top = std::clamp<int>(X.band_top, y0, y1);
        int bottom = std::clamp<int>(X.band_bottom, y0, y1);
        if (top == bottom) {
            if (top < y1)
                bottom = top + 1;
            else if (y0 < top)
                top = top - 1;
            else
                return -1;
        }
        if (top > bottom)
            return -1;
        zn_set_band(X, top, bottom);
    }
    return 0;
}

int Rebuild::band_loop()
{
    int ymin = 32767, ymax = -32768;
    for (int l : chain_)
        ymin = std::min<int>(ymin, L(l).rect.y0), ymax = std::max<int>(ymax, L(l).rect.y1);
    if (ymax <= ymin)
        return zn::no_memory(e_);
    const int rows = ymax - ymin;
    std::vector<int> P(size_t(rows), 0);
    auto add = [&](int l, int sign) {
        for (int y = std::max<int>(L(l).band_top, ymin); y < std::min<int>(L(l).band_bottom, ymax); ++y)
            P[size_t(y - ymin)] += sign * L(l).nb_items;
    };
    for (int l : chain_) {
        add(l, +1);
        L(l).parent = -1;
    }
    const bool hand = zn::settings(param_).text_type_8_9 != 0;
    std::vector<int> taken;
    for (long guard = long(chain_.size()) + 1; guard-- > 0;) {
        const auto peak = std::max_element(P.begin(), P.end());
        if (peak == P.end() || *peak <= 0)
            break;
        const int p = int(peak - P.begin()), v = *peak;
        auto in_band = [&](int r) { return hand ? P[size_t(r)] != 0 : P[size_t(r)] * PEAK_DEN >= v * PEAK_NUM; };
        int s = p, e = p;
        while (s > 0 && in_band(s - 1))
            --s;
        while (e + 1 < rows && in_band(e + 1))
            ++e;
        const int start = ymin + s, end = ymin + e; // end inclusive
        auto meets = [&](int l) { return L(l).parent == -1 && L(l).band_top <= end && L(l).band_bottom > start; };
        const auto first = std::find_if(chain_.begin(), chain_.end(), meets);
        if (first == chain_.end())
            return -1;
        const int t = *first;
        add(t, -1);
        zn_set_band(L(t), start, end + 1);
        L(t).parent = block_;
        taken.push_back(t);
        bool poured = false;
        for (size_t i = size_t(first - chain_.begin()) + 1; i < chain_.size() && P[size_t(p)] != 0;) {
            const int o = chain_[i];
            if (!meets(o)) {
                ++i;
                continue;
            }
            add(o, -1);
            L(t).rect.x0 = std::min(L(t).rect.x0, L(o).rect.x0), L(t).rect.x1 = std::max(L(t).rect.x1, L(o).rect.x1);
            L(t).rect.y0 = std::min(L(t).rect.y0, L(o).rect.y0), L(t).rect.y1 = std::max(L(t).rect.y1, L(o).rect.y1);
            if (zn_pour_line(e_, lines_, boxes_, chain_, t, o) < 0)
                return -1;
            poured = true;
        }
        if (poured)
            vek_zn_line_hmean(param_, L(t), boxes_);
    }
    // Lines that took no band (no box) stay in the chain as they are.
    for (int l : chain_)
        L(l).parent = block_;
    return 0;
}

void Rebuild::order()
{
    std::vector<std::array<int, 2>> keys;
    for (int l : chain_)
        keys.push_back({L(l).band_top + L(l).band_bottom, l});
    std::sort(keys.begin(), keys.end());
    chain_.clear();
    for (const auto& k : keys)
        chain_.push_back(k[1]);
    for (int l : chain_) {
        int tallest = 0;
        for (int b : zn_chain_boxes(L(l).first_box, boxes_))
            tallest = std::max(tallest, boxes_[b].y1 - boxes_[b].y0);
        L(l).max_box_height = zn::s16(tallest);
    }
}

int Rebuild::overlapping()
{
    for (size_t i = 0; i + 1 < chain_.size();) {
        const int A = chain_[i], B = chain_[i + 1];
        const line &a = L(A), &b = L(B);
        if (b.rect.y1 - a.rect.y0 < u(48) && a.max_box_height < u(40) && b.max_box_height < u(40) &&
            (b.band_top < a.rect.y1 || b.rect.y0 < a.band_bottom)) {
            const int top = std::min(a.band_top, b.band_top), bottom = std::max(a.band_bottom, b.band_bottom);
            const int16_t tallest = std::max(a.max_box_height, b.max_box_height);
            if (zn_pour_line(e_, lines_, boxes_, chain_, A, B) < 0)
                return -1;
            zn_set_band(L(A), top, bottom);
            L(A).max_box_height = tallest;
            continue;
        }
        ++i;
    }
    return 0;
}

int Rebuild::small_below()
{
    for (size_t i = 1; i < chain_.size();) {
        const int A = chain_[i - 1], B = chain_[i];
        if (height(A) > u(10) && height(B) <= u(10) && L(B).rect.y0 - L(A).rect.y1 < u(5)) {
            if (zn_pour_line(e_, lines_, boxes_, chain_, A, B) < 0)
                return -1;
            vek_zn_line_hmean(param_, L(A), boxes_);
            continue;
        }
        ++i;
    }
    return 0;
}

int Rebuild::tall_lines()
{
    const int limit = zn::max_line_height(param_), scale = zn::mask_scale(param_);
    for (size_t i = 0; i < chain_.size();) {
        const int l = chain_[i];
        if (height(l) <= limit) {
            ++i;
            continue;
        }
        const vek_rect r = L(l).rect;
        for (int b : zn_chain_boxes(L(l).first_box, boxes_)) {
            if (mask_)
                vek_zn_lines_fill_box(mask_, scale, b, boxes_);
            vek_sg_free_box(boxes_, b);
        }
        lines_.remove(l);
        chain_.erase(chain_.begin() + long(i));
        if (graphics_ && vek_gr_blocks_new_one(zn::mut(e_), *graphics_, r.x0, r.x1, r.y0, r.y1) < 0)
            return -1;
    }
    return 0;
}

void Rebuild::higher_line_boxes()
{
    for (size_t t = chain_.size(); t-- > 0;) {
        const int T = chain_[t];
        for (long guard = long(L(T).nb_items) + 1; guard-- > 0;) {
            size_t v = t;
            while (v > 0 && L(chain_[v - 1]).band_centre >= L(T).rect.y0 && L(chain_[v - 1]).band_centre < L(T).rect.y1)
                --v;
            if (v == t)
                break;
            const int V = chain_[v], c = L(V).band_centre;
            int previous = -1;
            bool moved = false;
            for (int b : zn_chain_boxes(L(T).first_box, boxes_)) {
                if (boxes_[b].y0 <= c) {
                    vek_zn_remove_box_from_line(lines_, boxes_, T, previous, b);
                    vek_zn_add_box_in_line(lines_, boxes_, V, b);
                    moved = true;
                } else {
                    previous = b;
                }
            }
            if (!moved)
                break;
        }
        if (L(T).nb_items == 0) {
            lines_.remove(T);
            chain_.erase(chain_.begin() + long(t));
        }
    }
}

void Rebuild::crossing_counts() { zn_crossing_counts(lines_, boxes_, chain_, false); }

int Rebuild::graphic_lines()
{
    const int limit = zn::max_char_height(param_);
    return zn_chain_lines_to_graphics(e_, param_, lines_, boxes_, chain_, graphics_, mask_,
                                      [&](int l) { return zn_line_has_box_taller(lines_, boxes_, l, limit); });
}

int Rebuild::run()
{
    if (block_ < 0 || !blocks_.live(block_))
        return -1;
    chain_ = zn_chain_lines(blocks_[block_].first_child, lines_);
    if (chain_.empty())
        return 0;
    if (repair_bands() < 0 || band_loop() < 0)
        return -1;
    order();
    zn_relink_block_lines(blocks_, block_, lines_, chain_);
    if (overlapping() < 0)
        return -1;
    if (zn_height_agreement(e_, param_, lines_, boxes_, chain_, u(16), true, true) < 0)
        return -1;
    if (small_below() < 0 || tall_lines() < 0)
        return -1;
    higher_line_boxes();
    crossing_counts();
    if (graphic_lines() < 0)
        return -1;
    zn_relink_block_lines(blocks_, block_, lines_, chain_);
    return 0;
}

} // namespace

int vek_zn_lines_merge(const VekError* e, stt_param* param, int block, BlockList& blocks, LineList& lines,
                       CBoxList& boxes, BlockList* graphics, stt_image* mask)
{
    try {
        Rebuild r(e, param, block, blocks, lines, boxes, graphics, mask);
        return r.run();
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
}

int vek_zn_lines_ycentral(const VekError* e, stt_param* param, BlockList& blocks, LineList& lines, CBoxList& boxes)
{
    if (zn::settings(param).asian)
        return 0;
    const int first_size = (zn::resolution(param) * zn::max_line_height(param) + 299) / 300;
    if (first_size <= 0)
        return zn::no_memory(e);
    std::vector<long> q;
    try {
        q.assign(size_t(first_size), 0);
    } catch (const std::bad_alloc&) {
        return zn::no_memory(e);
    }
    for (int k : zn::members(blocks)) {
        if ((blocks[k].flags & zn::KB_TABLE) || blocks[k].child_count < 1)
            continue;
        for (int l : zn_chain_lines(blocks[k].first_child, lines)) {
            line& T = lines[l];
            const int rows = T.rect.y1 - T.rect.y0;
            if (rows <= 0) {
                zn_set_band(T, T.rect.y0, T.rect.y0 + 1);
                T.band_centre = T.rect.y0;
                continue;
            }
            if (size_t(rows) > q.size())
                q.resize(size_t(rows));
            std::fill(q.begin(), q.begin() + rows, 0);
            long G = 0;
            for (int b : zn_chain_boxes(T.first_box, boxes)) {
                const stt_cbox& B = boxes[b];
                for (int y = std::max<int>(B.y0, T.rect.y0); y < std::min<int>(B.y1, T.rect.y1); ++y)
                    q[size_t(y - T.rect.y0)] += B.x1 - B.x0, G += B.x1 - B.x0;
            }
            int r = 0;
            long run = 0;
            for (int y = 0; y < rows; ++y) {
                run += q[size_t(y)];
                if (2 * run > G) {
                    r = y;
                    break;
                }
            }
            int s = 1;
            if (rows > 1) {
                long sum = q[size_t(r)];
                bool reached = WINDOW_DEN * sum > WINDOW_NUM * G;
                int steps = 0;
                while (!reached && (r - steps > 0 || r + steps + 1 < rows)) {
                    ++steps;
                    if (r - steps >= 0)
                        sum += q[size_t(r - steps)];
                    if (r + steps < rows)
                        sum += q[size_t(r + steps)];
                    reached = WINDOW_DEN * sum > WINDOW_NUM * G;
                }
                s = reached ? steps : 1;
            }
            const int centre = T.rect.y0 + r;
            int top = std::max<int>(T.rect.y0, centre - s), bottom = std::min<int>(T.rect.y1, centre + s);
            if (bottom == top)
                ++bottom;
            T.band_top = zn::s16(top), T.band_bottom = zn::s16(bottom), T.band_centre = zn::s16(centre);
        }
    }
    return 0;
}
