#include "quad_tree_of_lines.h"
#include <functional>

namespace ocr_rnn {

QuadTreeOfLines::QuadTreeOfLines(const common::BasicBox<double>& region_, std::string name_)
    : tree(static_cast<const TextElementCandidateContainer*>(this), region_), region(region_), name(std::move(name_))
{
}

TextElementCandidate& QuadTreeOfLines::create_element(common::ConnectedComponent& component)
{
    elements.emplace_back(component, int(elements.size()), slope);
    return elements.back();
}

void QuadTreeOfLines::level(float new_slope)
{
    slope = new_slope;
    for (TextElementCandidate& e : elements)
        e.set_slope(new_slope);
}

void QuadTreeOfLines::insert_line(TextElementCandidate* e)
{
    lines.insert(e);
    tree.insert(e);
}

void QuadTreeOfLines::remove_line(TextElementCandidate* e)
{
    tree.remove(e);
    lines.erase(e);
}

TextElementCandidate* QuadTreeOfLines::merge_in_reading_order(TextElementCandidate* a, TextElementCandidate* b, int direction)
{
    for (TextElementCandidate* x : {a, b}) {
        if (lines.count(x)) {
            tree.remove(x);
        } else {
            x->sort_in_reading_order(direction);
            if (!images.erase(x))
                borders.erase(x);
            lines.insert(x);
        }
    }
    // Sorting may have moved another element to the front of a chain.
    TextElementCandidate* ha = a->get_first_in_line();
    TextElementCandidate* hb = b->get_first_in_line();
    if (ha != a) {
        lines.erase(a);
        lines.insert(ha);
    }
    if (hb != b) {
        lines.erase(b);
        lines.insert(hb);
    }
    TextElementCandidate* survivor = ha->merge_in_reading_order(hb, direction);
    lines.erase(survivor == ha ? hb : ha);
    lines.insert(survivor);
    tree.insert(survivor);
    return survivor;
}

void QuadTreeOfLines::disconnect_from_line(TextElementCandidate* e, TextElementCandidate* head)
{
    const bool stored = lines.count(head) != 0;
    if (stored)
        tree.remove(head); // its line box changes with the chain
    TextElementCandidate* rest = e->disconnect_from_line(head);
    if (!stored)
        return;
    if (rest == head) {
        tree.insert(head);
        return;
    }
    lines.erase(head);
    if (rest)
        insert_line(rest);
}

void QuadTreeOfLines::disconnect_from_any(TextElementCandidate* e, TextElementCandidate* head)
{
    if (lines.count(head)) {
        disconnect_from_line(e, head);
        return;
    }
    HeadSet* set = images.count(head) ? &images : borders.count(head) ? &borders : nullptr;
    if (!set)
        return;
    TextElementCandidate* rest = e->disconnect_from_line(head);
    if (rest != head) {
        set->erase(head);
        if (rest)
            set->insert(rest);
    }
}

void QuadTreeOfLines::switch_mode(QuadTreeMode m)
{
    const QuadTreeMode old = mode;
    mode = m;
    if (old == LOCAL_BOUNDING_BOX)
        clean_tree_following_unsafe_mode_change(tree, true);
}

void QuadTreeOfLines::clean_tree_following_unsafe_mode_change(CandidateTree& node, bool root)
{
    if (!root) {
        std::vector<TextElementCandidate*> moved;
        for (size_t i = node.elements.size(); i-- > 0;) {
            if (!common::box_fits_in(node.element_box(node.elements[i]), node.box)) {
                moved.push_back(node.elements[i]);
                node.elements.erase(node.elements.begin() + long(i));
            }
        }
        for (TextElementCandidate* e : moved)
            tree.insert(e);
    }
    for (std::unique_ptr<CandidateTree>* slot : {&node.low_child, &node.high_child}) {
        if (!*slot)
            continue;
        clean_tree_following_unsafe_mode_change(**slot, false);
        if ((*slot)->elements.empty() && !(*slot)->low_child && !(*slot)->high_child)
            slot->reset();
    }
}

bool QuadTreeOfLines::check_consistency(int direction) const
{
    std::multiset<const TextElementCandidate*> stored;
    bool placed = true;
    std::function<void(const CandidateTree&, bool)> walk = [&](const CandidateTree& n, bool root) {
        for (TextElementCandidate* e : n.elements) {
            stored.insert(e);
            if (!root && !common::box_fits_in(n.element_box(e), n.box))
                placed = false;
        }
        if (n.low_child)
            walk(*n.low_child, false);
        if (n.high_child)
            walk(*n.high_child, false);
    };
    walk(tree, true);
    if (!placed || stored.size() != lines.size())
        return false;
    for (TextElementCandidate* e : lines)
        if (stored.count(e) != 1 || images.count(e) || borders.count(e))
            return false;
    for (TextElementCandidate* e : images)
        if (borders.count(e))
            return false;
    for (const HeadSet* set : {&lines, &images, &borders})
        for (TextElementCandidate* e : *set)
            if (!e->is_first_in_line() || e->has_loop() || !e->check_line_stats())
                return false;
    for (TextElementCandidate* e : lines)
        if (!e->is_in_reading_order(direction))
            return false;
    return true;
}

} // namespace ocr_rnn
