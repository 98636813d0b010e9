// The agglomerative segmentor: merges the nearest top-level clusters of its tree bottom-up until
// one tree is left, then dissolves clusters from the root down while the tree's cut rule says
// so; the line-merging rules then repair the cut (accents, split lines, drop capitals, noise).
// The segmentor is its tree, so it is also the distance object handed to the quad tree.
#pragma once

#include "cutting_trees.h"

#include <algorithm>
#include <iostream>
#include <utility>

namespace ocr_rnn {

template <class Tree>
struct NearestPair {
    using Id = typename Tree::Id;
    double dist = 0;
    Id cluster;
    Id nearest;

    // Farther pairs are "less", so that a max-heap yields the nearest pair first.
    bool operator<(const NearestPair& o) const
    {
        if (dist != o.dist)
            return dist > o.dist;
        if (cluster.id != o.cluster.id)
            return cluster.id > o.cluster.id;
        return nearest.id > o.nearest.id;
    }
};

template <class Tree>
class GenericOneLevelSegmentor;

template <class Tree>
struct ClusterReadingOrder {
    const GenericOneLevelSegmentor<Tree>& segmentor;
    bool operator()(typename Tree::Id a, typename Tree::Id b) const { return segmentor.are_in_reading_order(a, b); }
};

// In-place quicksort with the middle element as pivot. The reading order is not a strict weak
// order, so the standard sorts may not be given it. Ranges wait on an explicit stack.
template <class It, class Less>
void quick_sort(It first, It last, Less less)
{
    std::vector<std::pair<It, It>> ranges{{first, last}};
    while (!ranges.empty()) {
        auto [f, l] = ranges.back();
        ranges.pop_back();
        const auto n = l - f;
        if (n < 2)
            continue;
        const It last_place = l - 1;
        const auto v = *(f + n / 2);
        *(f + n / 2) = *last_place;
        *last_place = v;
        It p = f;
        for (It q = f; q != last_place; ++q)
            if (less(*q, v)) {
                std::iter_swap(q, p);
                ++p;
            }
        *last_place = *p;
        *p = v;
        ranges.emplace_back(p + 1, l);
        ranges.emplace_back(f, p);
    }
}

template <class Tree>
class GenericOneLevelSegmentor : public Tree {
public:
    using Id = typename Tree::Id;
    using Index = common::QuadTree<GenericOneLevelSegmentor, Id>;

    mutable bool top_level_up_to_date = false;
    mutable std::vector<Id> top_level_clusters;
    bool do_not_cut_noise = false;
    int32_t reading_direction = 2;
    bool simple_reading_order = false;
    LanguageTag segmentor_language = 0;
    // Searches that returned a distance without a neighbour and were answered by brute force.
    int brute_force_fallbacks = 0;

    GenericOneLevelSegmentor() = default;
    explicit GenericOneLevelSegmentor(LanguageTag lang) : Tree(lang), segmentor_language(lang) {}
    GenericOneLevelSegmentor(const Tree& tree, LanguageTag lang) : Tree(tree, lang), segmentor_language(lang) {}

    typename std::vector<Id>::const_iterator begin_top_level() const
    {
        if (!top_level_up_to_date)
            update_top_level_clusters();
        return top_level_clusters.begin();
    }
    typename std::vector<Id>::const_iterator end_top_level() const
    {
        if (!top_level_up_to_date)
            update_top_level_clusters();
        return top_level_clusters.end();
    }
    void update_top_level_clusters() const
    {
        top_level_clusters = this->top_level_ids();
        quick_sort(top_level_clusters.begin(), top_level_clusters.end(), ClusterReadingOrder<Tree>{*this});
        top_level_up_to_date = true;
    }

    Id add_atom(common::ID<BasicSegmentedAtom> atom, const Box& box, const common::Image& image)
    {
        top_level_up_to_date = false;
        return Tree::add_atom(atom, box, image);
    }
    Id add_node(Id a, Id b)
    {
        top_level_up_to_date = false;
        return Tree::add_node(a, b);
    }
    void remove_top_level_cluster(Id n)
    {
        Tree::remove_top_level_cluster(n);
        top_level_up_to_date = false;
    }

    void segment()
    {
        clusterize();
        cut();
    }

    void clusterize()
    {
        if (this->debug) {
            detail::open_log(true, this->debug_log_path, this->debug_log);
            if (this->debug_log)
                *this->debug_log << "clustering ......." << std::endl;
        }
        if (!top_level_up_to_date)
            update_top_level_clusters();
        const std::vector<Id> start = top_level_clusters;
        Box region(0, 0, 0, 0);
        for (size_t i = 0; i < start.size(); ++i) {
            const Box& r = this->node(start[i]).representative_box;
            region = i == 0 ? r : union_box(region, r);
        }
        Index index(*this, region);
        std::vector<NearestPair<Tree>> heap;
        heap.reserve(start.size());
        for (size_t i = 0; i < start.size(); ++i) {
            if (i > 0)
                push_nearest_pair(start[i], heap, index);
            index.insert(start[i]);
        }
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end());
            const NearestPair<Tree> pair = heap.back();
            heap.pop_back();
            if (this->debug_log)
                *this->debug_log << "poping pair : " << "(dist = " << pair.dist << " ids = " << pair.cluster.id << ","
                                 << pair.nearest.id << ")" << std::endl;
            const bool nearest_top = this->is_top_level(pair.nearest);
            const bool cluster_top = this->is_top_level(pair.cluster);
            if (nearest_top && cluster_top) {
                top_level_up_to_date = false;
                const bool in_order = are_in_reading_order(pair.cluster, pair.nearest);
                const Id first = in_order ? pair.cluster : pair.nearest;
                const Id second = in_order ? pair.nearest : pair.cluster;
                const Id merged = Tree::add_node(first, second);
                if (this->debug_log)
                    *this->debug_log << "creating cluster " << merged.id << " from " << first.id << " and " << second.id
                                     << std::endl;
                index.remove(pair.cluster);
                index.remove(pair.nearest);
                push_nearest_pair(merged, heap, index);
                index.insert(merged);
            } else if (!nearest_top && cluster_top) {
                index.remove(pair.cluster);
                push_nearest_pair(pair.cluster, heap, index);
                index.insert(pair.cluster);
            }
        }
        if (this->debug_log)
            *this->debug_log << "done clustering ......." << std::endl << std::endl << std::endl;
    }

    void push_nearest_pair(Id id, std::vector<NearestPair<Tree>>& heap, const Index& index)
    {
        NearestPair<Tree> pair;
        pair.cluster = id;
        pair.dist = index.find_nearest(id, pair.nearest, *this);
        if (pair.dist == -1.0)
            return;
        if (pair.nearest.id < 0) {
            // The search lowered its bound on a cell whose elements are all farther: take the
            // exhaustive answer instead of a pair without a neighbour.
            ++brute_force_fallbacks;
            Id found;
            const double d = index.find_nearest_brute_force(id, found, *this);
            if (d == -1.0 || found.id < 0)
                return;
            pair.dist = d;
            pair.nearest = found;
        }
        heap.push_back(pair);
        std::push_heap(heap.begin(), heap.end());
    }

    void cut()
    {
        if (!top_level_up_to_date)
            update_top_level_clusters();
        const std::vector<Id> roots = top_level_clusters;
        for (Id r : roots)
            recursive_cut(r);
    }

    // Depth first, first child before second, only below nodes that were cut.
    void recursive_cut(Id root)
    {
        std::vector<Id> stack{root};
        while (!stack.empty()) {
            const Id n = stack.back();
            stack.pop_back();
            if (this->is_atomic(n))
                continue;
            if (this->get_cut_proba(n) != 1.0)
                continue;
            const Id c1 = this->get_first_child(n), c2 = this->get_second_child(n);
            const bool skip1 = this->is_noise(c1) && do_not_cut_noise;
            const bool skip2 = this->is_noise(c2) && do_not_cut_noise;
            remove_top_level_cluster(n);
            if (!skip2)
                stack.push_back(c2);
            if (!skip1)
                stack.push_back(c1);
        }
    }

    bool are_in_reading_order(Id a, Id b) const
    {
        const Box& A = this->node(a).representative_box;
        const Box& B = this->node(b).representative_box;
        const double xa = (A.max_corner.x + A.min_corner.x) * 0.5, ya = (A.max_corner.y + A.min_corner.y) * 0.5;
        const double xb = (B.max_corner.x + B.min_corner.x) * 0.5, yb = (B.max_corner.y + B.min_corner.y) * 0.5;
        const int32_t dir = reading_direction;
        if (dir != 0 && dir != 1 && dir != 2)
            return false;
        const bool horizontal = dir == 0 ? xa > xb : xa < xb;
        const bool vertical = dir == 0 ? ya > yb : ya < yb;
        if (simple_reading_order)
            return dir == 1 ? vertical : horizontal;
        const double ta_row = dir == 1 ? box_height(A) / 5 : 0, tb_row = dir == 1 ? box_height(B) / 5 : 0;
        const double ta_col = dir == 1 ? 0 : box_width(A) / 5, tb_col = dir == 1 ? 0 : box_width(B) / 5;
        const bool same_row = (yb > A.min_corner.y - ta_row && yb < A.max_corner.y + ta_row) ||
            (ya > B.min_corner.y - tb_row && ya < B.max_corner.y + tb_row);
        const bool same_column = (xb > A.min_corner.x - ta_col && xb < A.max_corner.x + ta_col) ||
            (xa > B.min_corner.x - tb_col && xa < B.max_corner.x + tb_col);
        if (dir == 1) {
            if (same_column)
                return vertical;
            if (same_row)
                return horizontal;
            if (B.min_corner.y <= A.max_corner.y && A.min_corner.y <= B.max_corner.y)
                return horizontal;
            return vertical;
        }
        if (same_row)
            return horizontal;
        if (same_column)
            return vertical;
        if (B.min_corner.x > A.max_corner.x || A.min_corner.x > B.max_corner.x)
            return horizontal;
        return vertical;
    }

    // ---- line merging rules ---------------------------------------------------------------

    const Box& rbox(Id n) const { return this->node(n).representative_box; }
    static double vgap(const Box& a, const Box& b)
    {
        if (b.min_corner.y > a.max_corner.y)
            return b.min_corner.y - a.max_corner.y;
        if (a.min_corner.y > b.max_corner.y)
            return a.min_corner.y - b.max_corner.y;
        return 0;
    }
    static double hgap(const Box& a, const Box& b)
    {
        if (b.min_corner.x > a.max_corner.x)
            return b.min_corner.x - a.max_corner.x;
        if (a.min_corner.x > b.max_corner.x)
            return a.min_corner.x - b.max_corner.x;
        return 0;
    }

    Id join(Id a, Id b)
    {
        const Id j = add_node(a, b);
        this->set_cut_proba(j, 0.0);
        return j;
    }

    bool is_two_parts_of_a_same_line(double g, const Box& a, const Box& b) const
    {
        return g > 0 && 3 * box_height(a) > box_width(a) && 3 * box_height(b) > box_width(b) &&
            (box_height(a) + box_height(b)) / 2 / 2.5 > g;
    }

    bool is_same_line_korean(double g, const Box& a, const Box& b, Id ia, Id ib) const
    {
        if (!(g > 0))
            return false;
        double wa = 0, ha = 0, wb = 0, hb = 0;
        int na = 0, nb = 0;
        this->atom_statistics(ia, wa, ha, na);
        this->atom_statistics(ib, wb, hb, nb);
        return na <= 7 && nb <= 7 && wa > 1.2 * box_height(a) && wb > 1.2 * box_height(b) &&
            (box_height(a) + box_height(b)) / 2 / 3 > g;
    }

    bool are_same_line(Id a, Id b) const
    {
        const Box& A = rbox(a);
        const Box& B = rbox(b);
        if (reading_direction == 0 || reading_direction == 2) {
            const double cb = (B.min_corner.x + B.max_corner.x) / 2, ca = (A.min_corner.x + A.max_corner.x) / 2;
            return (cb > A.min_corner.x && cb < A.max_corner.x) || (ca > B.min_corner.x && ca < B.max_corner.x);
        }
        if (reading_direction != 1)
            return false;
        const double g = vgap(A, B);
        if (g > 0) {
            if (is_two_parts_of_a_same_line(g, A, B))
                return true;
            if (segmentor_language == KOREAN_LANGUAGE && is_same_line_korean(g, A, B, a, b))
                return true;
        }
        const double cb = (B.min_corner.y + B.max_corner.y) / 2, ca = (A.min_corner.y + A.max_corner.y) / 2;
        return (cb > A.min_corner.y && cb < A.max_corner.y) || (ca > B.min_corner.y && ca < B.max_corner.y);
    }

    bool are_same_line_collinear_and_close_enough(Id a, Id b)
    {
        const Box& A = rbox(a);
        const Box& B = rbox(b);
        const bool vertical_lines = reading_direction == 1;
        if (!vertical_lines && reading_direction != 0 && reading_direction != 2)
            return false;
        if (vertical_lines) {
            const double g0 = vgap(A, B);
            if (g0 > 0 && (is_two_parts_of_a_same_line(g0, A, B) ||
                           (segmentor_language == KOREAN_LANGUAGE && is_same_line_korean(g0, A, B, a, b))))
                return true;
        }
        // Along the thickness axis (vertical for lines, horizontal for columns).
        const auto lo = [&](const Box& x) { return vertical_lines ? x.min_corner.y : x.min_corner.x; };
        const auto hi = [&](const Box& x) { return vertical_lines ? x.max_corner.y : x.max_corner.x; };
        const long ta = static_cast<long>(hi(A) - lo(A)), tb = static_cast<long>(hi(B) - lo(B));
        const long H = std::max(ta, tb), Hmin = std::min(ta, tb);
        const double ca = (lo(A) + hi(A)) / 2, cb = (lo(B) + hi(B)) / 2;
        const bool C = (cb > lo(A) && cb < hi(A)) || (ca > lo(B) && ca < hi(B));
        const double g = vertical_lines ? vgap(A, B) : hgap(A, B);
        if (double(H) / 20 > g) {
            if (!(C || Hmin < H / 4))
                return false;
        } else if (!C) {
            return false;
        }
        const double W = vertical_lines ? std::max(box_width(A), box_width(B)) : std::max(box_height(A), box_height(B));
        const double d = vertical_lines ? hgap(A, B) : vgap(A, B);
        if (d > W || d > 3 * double(H)) {
            this->node(a).kept_apart = true;
            this->node(b).kept_apart = true;
            return false;
        }
        return true;
    }

    // Two pieces of one row further apart than three line heights lie in two columns of text
    // (a word space is well under one height): they stay two lines.
    bool across_gutter(Id a, Id b) const
    {
        const Box& A = rbox(a);
        const Box& B = rbox(b);
        if (reading_direction == 1)
            return hgap(A, B) > 3 * std::max(box_height(A), box_height(B));
        if (reading_direction == 0 || reading_direction == 2)
            return vgap(A, B) > 3 * std::max(box_width(A), box_width(B));
        return false;
    }

    // Splits every top-level cluster whose atoms leave a gap of more than three times its
    // thickness along the reading direction: the line score favours long clusters and may pick
    // a row that runs over two columns of text. Each side is joined again, atom by atom.
    void cut_across_gutters()
    {
        const bool lines = reading_direction == 1;
        if (!lines && reading_direction != 0 && reading_direction != 2)
            return;
        const std::vector<Id> roots = this->top_level_ids();
        for (const Id root : roots) {
            if (this->is_atomic(root))
                continue;
            const Box& whole = this->node(root).box;
            const double thickness = lines ? box_height(whole) : box_width(whole);
            std::vector<Id> leaves;
            this->for_each_preorder(root, [&](Id n) {
                if (this->is_atomic(n))
                    leaves.push_back(n);
            });
            const auto low = [&](Id n) { return lines ? this->node(n).box.min_corner.x : this->node(n).box.min_corner.y; };
            const auto high = [&](Id n) { return lines ? this->node(n).box.max_corner.x : this->node(n).box.max_corner.y; };
            std::sort(leaves.begin(), leaves.end(), [&](Id a, Id b) { return low(a) < low(b) || (low(a) == low(b) && a.id < b.id); });
            std::vector<size_t> starts{0};
            double reach = high(leaves[0]);
            for (size_t i = 1; i < leaves.size(); ++i) {
                if (low(leaves[i]) - reach > 3 * thickness)
                    starts.push_back(i);
                reach = std::max(reach, high(leaves[i]));
            }
            if (starts.size() == 1)
                continue;
            std::vector<Id> stack{root};
            while (!stack.empty()) {
                const Id n = stack.back();
                stack.pop_back();
                if (this->is_atomic(n))
                    continue;
                const Id c1 = this->get_first_child(n), c2 = this->get_second_child(n);
                remove_top_level_cluster(n);
                stack.push_back(c2);
                stack.push_back(c1);
            }
            starts.push_back(leaves.size());
            for (size_t g = 0; g + 1 < starts.size(); ++g) {
                Id joined = leaves[starts[g]];
                this->set_cut_proba(joined, 0.0);
                for (size_t i = starts[g] + 1; i < starts[g + 1]; ++i)
                    joined = join(joined, leaves[i]);
            }
        }
    }

    bool is_drop_capital(Id p, size_t position) const
    {
        if (reading_direction != 1)
            return false;
        const std::vector<Id>& list = top_level_clusters;
        if (position >= list.size())
            return false;
        const Box& P = this->node(p).box;
        const Box& C0 = this->node(list[position]).box;
        const double h0 = box_height(C0), hp = box_height(P), wp = box_width(P);
        if (2.5 * h0 > hp || wp > 1.5 * hp)
            return false;
        int j = 1, k = 0;
        for (size_t e = position; e < list.size(); ++e) {
            const Box& E = this->node(list[e]).box;
            if (3 * wp > box_width(E))
                return false;
            if (are_same_line(list[e], p)) {
                if (std::abs(E.min_corner.x - C0.min_corner.x) > 0.1 * wp)
                    return false;
                ++j;
            } else if (E.min_corner.x - P.min_corner.x <= 0.1 * wp) {
                return P.min_corner.x - E.min_corner.x <= 0.1 * wp && j > 1 && k < 2;
            } else {
                if (std::abs(E.min_corner.x - C0.min_corner.x) > 0.1 * wp)
                    return false;
                ++k;
            }
            if (e + 1 == list.size())
                return false;
            const double hn = box_height(this->node(list[e + 1]).box);
            if (hn < 0.5 * h0 || hn > 2 * h0)
                return false;
        }
        return false;
    }

    void set_as_dropcap(Id n) { Tree::set_as_dropcap(n); }

    bool is_accent_line(Id l, Id a) const
    {
        if (reading_direction != 1)
            return false;
        const int pa = this->nb_pixels(a), pl = this->nb_pixels(l);
        if (3 * int64_t(pa) > int64_t(pl))
            return false;
        const Box& bl = this->node(l).box;
        const Box& ba = this->node(a).box;
        if (!(bl.min_corner.x <= ba.min_corner.x && ba.max_corner.x <= bl.max_corner.x))
            return false;
        if (hgap(rbox(l), rbox(a)) + vgap(rbox(l), rbox(a)) > box_height(rbox(l)))
            return false;
        double wa = 0, ha = 0, wl = 0, hl = 0;
        int na = 0, nl = 0;
        this->atom_statistics(a, wa, ha, na);
        this->atom_statistics(l, wl, hl, nl);
        if (2.5 * ha > hl)
            return false;
        return 1.5 * (double(pa) / na) <= double(pl) / nl;
    }

    // Joins the accent (or, part by part, a composite accent) with the nearer of the two lines;
    // returns the lines as they stand afterwards. Parts wait on a stack, first child first.
    std::pair<Id, Id> merge_accent_line_with_previous_or_next_line_recursive(Id accent, Id previous, Id next)
    {
        std::vector<Id> parts{accent};
        while (!parts.empty()) {
            const Id x = parts.back();
            parts.pop_back();
            if (previous.id < 0) {
                next = join(x, next);
            } else if (next.id < 0) {
                previous = join(x, previous);
            } else if (this->is_atomic(x)) {
                if (this->distance(x, next) > this->distance(x, previous))
                    previous = join(x, previous);
                else
                    next = join(x, next);
            } else {
                const Id c1 = this->get_first_child(x), c2 = this->get_second_child(x);
                remove_top_level_cluster(x);
                parts.push_back(c2);
                parts.push_back(c1);
            }
        }
        return {previous, next};
    }

    void merge_lines_of_accents()
    {
        // Each pass that joins shrinks the list, so the passes are bounded by its length.
        for (size_t guard = 0;; ++guard) {
            if (!top_level_up_to_date)
                update_top_level_clusters();
            const std::vector<Id> list = top_level_clusters;
            if (list.empty() || guard > list.size() + 1)
                return;
            bool merged = false;
            for (int step : {-1, +1}) {
                std::vector<Id> order = list;
                if (step < 0)
                    std::reverse(order.begin(), order.end());
                for (size_t i = 0; i + 1 < order.size(); ++i) {
                    const Id main = order[i];
                    if (!this->is_top_level(main))
                        continue;
                    const double mc = (rbox(main).min_corner.y + rbox(main).max_corner.y) / 2;
                    for (size_t j = i + 1; j < order.size(); ++j) {
                        const Id cand = order[j];
                        if (!this->is_top_level(cand))
                            continue;
                        if (!this->is_top_level(main))
                            break;
                        if (is_accent_line(main, cand)) {
                            Id k;
                            for (size_t m = j + 1; m < order.size(); ++m)
                                if (is_accent_line(order[m], cand)) {
                                    k = order[m];
                                    break;
                                }
                            if (k.id < 0 || this->is_top_level(k))
                                merge_accent_line_with_previous_or_next_line_recursive(cand, main, k);
                            merged = true;
                            break;
                        }
                        const double cc = (rbox(cand).min_corner.y + rbox(cand).max_corner.y) / 2;
                        if (std::abs(cc - mc) > box_height(rbox(main)))
                            break;
                    }
                }
            }
            if (!merged)
                return;
        }
    }

    void merge_lines() { merge_pass(false); }
    void merge_collinear_lines_that_are_close_enough() { merge_pass(true); }

    void merge_pass(bool collinear_only)
    {
        for (;;) {
            if (!top_level_up_to_date)
                update_top_level_clusters();
            const std::vector<Id> list = top_level_clusters;
            if (list.size() < 2)
                return;
            Id prev = list[0];
            bool merged = false;
            for (size_t i = 1; i < list.size(); ++i) {
                const Id cur = list[i];
                if (!collinear_only && !this->is_top_level(cur))
                    continue;
                const bool both_noise = this->is_noise(cur) && this->is_noise(prev);
                const bool dropcap = is_drop_capital(prev, i);
                if (dropcap)
                    set_as_dropcap(prev);
                const bool same = collinear_only || this->is_noise(cur) || this->is_noise(prev)
                    ? are_same_line_collinear_and_close_enough(cur, prev)
                    : are_same_line(cur, prev) && !across_gutter(cur, prev);
                if (dropcap || !same || !this->is_top_level(cur) || !this->is_top_level(prev)) {
                    prev = cur;
                    continue;
                }
                const Id j = join(prev, cur);
                prev = j;
                merged = true;
                if (both_noise)
                    this->add_cluster_to_noise_list(j);
            }
            if (!merged)
                return;
        }
    }

    void remove_noisy_top_level_clusters()
    {
        if (!top_level_up_to_date)
            update_top_level_clusters();
        const std::vector<Id> list = top_level_clusters;
        if (list.empty())
            return;
        for (Id c : list)
            if (this->is_noise(c))
                recursive_remove(c);
        if (!top_level_up_to_date)
            update_top_level_clusters();
    }

    void recursive_remove(Id root)
    {
        std::vector<Id> stack{root};
        while (!stack.empty()) {
            const Id c = stack.back();
            stack.pop_back();
            if (!this->is_atomic(c)) {
                const Id c1 = this->get_first_child(c), c2 = this->get_second_child(c);
                remove_top_level_cluster(c);
                stack.push_back(c2);
                stack.push_back(c1);
            } else {
                remove_top_level_cluster(c);
            }
        }
    }
};

} // namespace ocr_rnn
