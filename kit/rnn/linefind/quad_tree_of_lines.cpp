#include "quad_tree_of_lines.h"

#include "image/color.h"
#include "image/drawing.h"
#include "image/image_file.h"
#include "image/text_stamping.h"

#include <algorithm>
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

void QuadTreeOfLines::print_elems(const HeadSet& set, const boost::filesystem::path& path, int direction,
                                  bool draw_inside) const
{
    constexpr int kDpi = 300;
    constexpr unsigned kWhite = 0xFFFFFF;
    constexpr int kIdSizeDivisor = 10, kIdSizeMin = 3, kInsideStep = 4;
    const int width = int(region.max_corner.x - region.min_corner.x);
    const int height = int(region.max_corner.y - region.min_corner.y);
    common::BasicImage picture(common::ImageSize{std::max(width, 1), std::max(height, 1)}, common::IMAGE_TYPE_RGB, kDpi,
                               kDpi);
    picture.set_all_pixels_to_white();
    int seed = 0;
    for (const TextElementCandidate* e : set) {
        const common::ColorRGB c = common::ColorRGB::choose_color_randomly(seed);
        const common::BasicBox<double> g = e->get_global_bounding_box();
        for (const TextElementCandidate* k = e->get_first_in_line(); k; k = k->next) {
            const auto pixels = k->component->get_image();
            if (pixels)
                picture.slow_add(*pixels, k->get_local_bounding_box().min_corner, c.darker().to_int());
        }
        if (draw_inside) {
            const LineStatistics& stats = e->get_line_stats();
            const unsigned inside = c.lighter().lighter().to_int();
            for (int x = std::max(int(g.min_corner.x), 0); x < std::min(int(g.max_corner.x), picture.width()); ++x)
                for (int y = std::max(int(g.min_corner.y), 0); y < std::min(int(g.max_corner.y), picture.height()); ++y) {
                    float score = 0;
                    if ((x + y) % kInsideStep == 0 && picture.get_pixel(x, y) == kWhite &&
                        stats.is_likely_inside_line(Point2f{float(x), float(y)}, score))
                        picture.set_pixel(x, y, inside);
                }
            const int mx = int(stats.mean.x), my = int(stats.mean.y);
            const auto mark = [&](int x, int y) {
                if (x >= 0 && y >= 0 && x < picture.width() && y < picture.height())
                    picture.set_pixel(x, y, c.to_int());
            };
            mark(std::min(mx + 1, picture.width() - 1), my);
            mark(mx, std::min(my + 1, picture.height() - 1));
            mark(mx, my);
            mark(mx, std::max(my - 1, 0));
            mark(std::max(mx - 1, 0), my);
        }
        common::draw_and_paint_background(picture, g, c.darker().to_int(), kWhite,
                                          c.lighter().lighter().lighter().to_int());
        const double extent = direction == 1 ? g.max_corner.x - g.min_corner.x : g.max_corner.y - g.min_corner.y;
        common::print_text(picture, std::to_string(e->id), g.min_corner,
                           std::max(int(extent) / kIdSizeDivisor, kIdSizeMin), int(c.to_int()), {});
    }
    common::write_image(picture, path);
}

} // namespace ocr_rnn
