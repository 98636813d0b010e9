// Spatial index of element handles by their axis-parallel boxes: overlap walks and a
// branch-and-bound nearest search. A node halves its box along the longer side (two halves,
// not four, despite the name). Shared by the line finder and the clustering segmentors.
#pragma once
#include "image/basic_box.h"
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace common {

template <class T>
class QuadTreeVisitor {
public:
    virtual ~QuadTreeVisitor() = default;
    virtual void visit_element(const T& element) = 0;
};

// A directed distance from a query element to a candidate element or to any element of a box.
template <class T>
class DirectedDistance {
public:
    virtual bool distance_exists(const T& query, const T& candidate) const = 0;
    virtual bool upper_bound_exist(const T& query, const BasicBox<double>& box) const = 0;
    virtual bool lower_bound_exist(const T& query, const BasicBox<double>& box) const = 0;
    virtual double distance(const T& query, const T& candidate) const = 0;
    virtual double lower_bound(const T& query, const BasicBox<double>& box) const = 0;
    virtual double upper_bound(const T& query, const BasicBox<double>& box) const = 0;

protected:
    ~DirectedDistance() = default;
};

// How the tree learns an element's box; containers with another accessor specialize it.
template <class Container, class T>
struct QuadTreeElementBox {
    static BasicBox<double> get(const Container* data, const T& element) { return Container::get_element_box(data, element); }
};

inline bool box_fits_in(const BasicBox<double>& e, const BasicBox<double>& n)
{
    return e.min_corner.x >= n.min_corner.x && e.min_corner.y >= n.min_corner.y && e.max_corner.x <= n.max_corner.x &&
           e.max_corner.y <= n.max_corner.y;
}

template <class Container, class T>
class QuadTree {
public:
    // A node holds at most this many of its own elements before it tries to split.
    static constexpr size_t max_elements = 10;
    // Nodes this deep never split: identical boxes can never be told apart by halving, and
    // 64 halvings of any page are far below a pixel.
    static constexpr int max_depth = 64;
    static constexpr double no_bound = 3.4028234663852886e38;

    QuadTree(const Container* data_, const BasicBox<double>& box_) : data(data_), box(box_) {}
    QuadTree(const Container& data_, const BasicBox<double>& box_) : data(&data_), box(box_) {}
    QuadTree(const QuadTree&) = delete;
    QuadTree& operator=(const QuadTree&) = delete;

    const Container* data;
    BasicBox<double> box;
    std::unique_ptr<QuadTree> low_child;  // left half, or top half when split along y
    std::unique_ptr<QuadTree> high_child; // right half, or bottom half
    std::vector<T> elements;

    // The same node under the clustering segmentors' names.
    const Container& container() const { return *data; }
    const BasicBox<double>& cell_box() const { return box; }
    QuadTree* first_sub_tree() const { return low_child.get(); }
    QuadTree* second_sub_tree() const { return high_child.get(); }

    BasicBox<double> element_box(const T& e) const { return QuadTreeElementBox<Container, T>::get(data, e); }

    void insert(const T& element)
    {
        const BasicBox<double> e = element_box(element);
        QuadTree* node = this;
        for (;;) {
            if (node->low_child && box_fits_in(e, node->low_child->box))
                node = node->low_child.get();
            else if (node->high_child && box_fits_in(e, node->high_child->box))
                node = node->high_child.get();
            else
                break;
        }
        node->elements.push_back(element);
        node->split_if_needed();
    }

    // 1 when the element was found and removed, 0 otherwise.
    int remove(const T& element)
    {
        const BasicBox<double> e = element_box(element);
        return remove_with_box(element, e) ? 1 : 0;
    }

    void visit_intersecting_elements(const BasicBox<double>& query, QuadTreeVisitor<T>& visitor) const
    {
        const QuadTree* node = this;
        while (node) {
            if (!(query.max_corner.x > node->box.min_corner.x && query.max_corner.y > node->box.min_corner.y &&
                  node->box.max_corner.x > query.min_corner.x && node->box.max_corner.y > query.min_corner.y))
                return;
            for (const T& el : node->elements) {
                const BasicBox<double> e = element_box(el);
                if (e.max_corner.x > query.min_corner.x && e.max_corner.y > query.min_corner.y &&
                    e.min_corner.x < query.max_corner.x && e.min_corner.y < query.max_corner.y)
                    visitor.visit_element(el);
            }
            if (node->low_child)
                node->low_child->visit_intersecting_elements(query, visitor);
            node = node->high_child.get();
        }
    }

    // Best distance from query, or -1 when nothing was found; nearest is written only when an
    // element is taken. The query itself is not excluded.
    double find_nearest(const T& query, T& nearest, const DirectedDistance<T>& dist) const
    {
        double best = no_bound;
        std::vector<const QuadTree*> stack{this};
        while (!stack.empty()) {
            const QuadTree* node = stack.back();
            stack.pop_back();
            for (const T& r : node->elements) {
                if (!dist.distance_exists(query, r))
                    continue;
                if (!(best >= dist.lower_bound(query, element_box(r))))
                    continue;
                const double d = dist.distance(query, r);
                if (d <= best || best < 0) {
                    best = d;
                    nearest = r;
                }
            }
            if (!node->low_child || !node->high_child) {
                push_if_needed(node->low_child ? node->low_child.get() : node->high_child.get(), stack, dist, query, best);
                continue;
            }
            const QuadTree* lo = node->low_child.get();
            const QuadTree* hi = node->high_child.get();
            const double lb_lo = dist.lower_bound_exist(query, lo->box) ? dist.lower_bound(query, lo->box) : no_bound;
            const double lb_hi = dist.lower_bound_exist(query, hi->box) ? dist.lower_bound(query, hi->box) : no_bound;
            // The nearer half goes on the stack last so that it is searched first.
            if (lb_hi >= lb_lo) {
                try_push(hi, lb_hi, stack, dist, query, best);
                try_push(lo, lb_lo, stack, dist, query, best);
            } else {
                try_push(lo, lb_lo, stack, dist, query, best);
                try_push(hi, lb_hi, stack, dist, query, best);
            }
        }
        return best == no_bound ? -1.0 : best;
    }

    // Exhaustive search, the check of find_nearest: on equal distances the earlier wins.
    double find_nearest_brute_force(const T& query, T& nearest, const DirectedDistance<T>& dist) const
    {
        double best = -1;
        for (const T& c : elements) {
            if (!dist.distance_exists(query, c))
                continue;
            const double d = dist.distance(query, c);
            if (best == -1 || d < best) {
                best = d;
                nearest = c;
            }
        }
        for (const QuadTree* half : {low_child.get(), high_child.get()}) {
            if (!half)
                continue;
            T found = nearest;
            const double d = half->find_nearest_brute_force(query, found, dist);
            if (d != -1 && (best == -1 || d < best)) {
                best = d;
                nearest = found;
            }
        }
        return best;
    }

    // Total number of stored handles, for checks.
    size_t size() const
    {
        size_t n = elements.size();
        if (low_child)
            n += low_child->size();
        if (high_child)
            n += high_child->size();
        return n;
    }

    int depth() const { return depth_; }

private:
    QuadTree(const Container* data_, const BasicBox<double>& box_, int depth) : data(data_), box(box_), depth_(depth) {}

    void split_if_needed()
    {
        if (elements.size() <= max_elements || (low_child && high_child) || depth_ >= max_depth)
            return;
        const double w = box.max_corner.x - box.min_corner.x;
        const double h = box.max_corner.y - box.min_corner.y;
        BasicBox<double> low = box, high = box;
        if (w >= h) {
            const double m = box.min_corner.x + w * 0.5;
            low.max_corner.x = m;
            high.min_corner.x = m;
        } else {
            const double m = box.min_corner.y + h * 0.5;
            low.max_corner.y = m;
            high.min_corner.y = m;
        }
        if (!low_child)
            create_and_populate_sub_tree(low, low_child);
        if (!high_child)
            create_and_populate_sub_tree(high, high_child);
    }

    void create_and_populate_sub_tree(const BasicBox<double>& half, std::unique_ptr<QuadTree>& slot)
    {
        if (std::none_of(elements.begin(), elements.end(), [&](const T& e) { return box_fits_in(element_box(e), half); }))
            return;
        slot.reset(new QuadTree(data, half, depth_ + 1));
        for (size_t i = 0; i < elements.size();) {
            if (box_fits_in(element_box(elements[i]), half)) {
                slot->insert(elements[i]);
                elements[i] = elements.back();
                elements.pop_back();
            } else {
                ++i;
            }
        }
    }

    bool remove_with_box(const T& element, const BasicBox<double>& e)
    {
        if (low_child && box_fits_in(e, low_child->box) && low_child->remove_with_box(element, e)) {
            unsplit();
            return true;
        }
        if (high_child && box_fits_in(e, high_child->box) && high_child->remove_with_box(element, e)) {
            unsplit();
            return true;
        }
        auto it = std::find(elements.begin(), elements.end(), element);
        if (it == elements.end())
            return false;
        *it = elements.back();
        elements.pop_back();
        return true;
    }

    void unsplit()
    {
        const size_t n = elements.size();
        for (std::unique_ptr<QuadTree>* slot : {&low_child, &high_child}) {
            QuadTree* child = slot->get();
            if (!child || child->low_child || child->high_child)
                continue;
            if (child->elements.empty() || child->elements.size() + n <= max_elements) {
                elements.insert(elements.end(), child->elements.begin(), child->elements.end());
                slot->reset();
            }
        }
    }

    void try_push(const QuadTree* child, double lb, std::vector<const QuadTree*>& stack, const DirectedDistance<T>& dist,
                  const T& query, double& best) const
    {
        if (!(lb < no_bound && lb <= best))
            return;
        stack.push_back(child);
        if (dist.upper_bound_exist(query, child->box))
            best = std::min(best, dist.upper_bound(query, child->box));
    }

    void push_if_needed(const QuadTree* child, std::vector<const QuadTree*>& stack, const DirectedDistance<T>& dist,
                        const T& query, double& best) const
    {
        if (!child || !dist.lower_bound_exist(query, child->box))
            return;
        if (best != no_bound && dist.lower_bound(query, child->box) > best)
            return;
        stack.push_back(child);
        if (dist.upper_bound_exist(query, child->box))
            best = std::min(best, dist.upper_bound(query, child->box));
    }

    int depth_ = 0;
};

// Gap sum between boxes (0 when they touch or overlap); boxes come from the container, so
// they follow whatever the container says an element's box is.
template <class T, class Container>
class L1 : public DirectedDistance<T> {
public:
    explicit L1(const Container* c = nullptr) : container(c) {}
    const Container* container;

    BasicBox<double> box_of(const T& e) const { return QuadTreeElementBox<Container, T>::get(container, e); }
    static double gap(const BasicBox<double>& q, const BasicBox<double>& e)
    {
        const double gx = std::max({0.0, q.min_corner.x - e.max_corner.x, e.min_corner.x - q.max_corner.x});
        const double gy = std::max({0.0, q.min_corner.y - e.max_corner.y, e.min_corner.y - q.max_corner.y});
        return gx + gy;
    }
    bool distance_exists(const T&, const T&) const override { return true; }
    bool upper_bound_exist(const T&, const BasicBox<double>&) const override { return true; }
    bool lower_bound_exist(const T&, const BasicBox<double>&) const override { return true; }
    double distance(const T& q, const T& e) const override { return gap(box_of(q), box_of(e)); }
    double lower_bound(const T& q, const BasicBox<double>& n) const override { return gap(box_of(q), n); }
    double upper_bound(const T& q, const BasicBox<double>& n) const override
    {
        const BasicBox<double> b = box_of(q);
        return std::max({0.0, b.min_corner.x - n.min_corner.x, n.max_corner.x - b.max_corner.x}) +
               std::max({0.0, b.min_corner.y - n.min_corner.y, n.max_corner.y - b.max_corner.y});
    }
};

} // namespace common
