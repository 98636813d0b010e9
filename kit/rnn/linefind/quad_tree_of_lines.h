// The working set of the line finder for one region: every candidate, the heads of lines,
// image zones and borders, and a spatial index of the line heads whose boxes follow a mode.
#pragma once
#include "image/quad_tree.h"
#include "text_element_candidate.h"
#include <boost/filesystem/path.hpp>
#include <deque>
#include <set>
#include <string>

namespace ocr_rnn {

enum QuadTreeMode : int32_t { LOCAL_BOUNDING_BOX = 0, LINE_BOUNDING_BOX = 1 };

class TextElementCandidateContainer {
public:
    QuadTreeMode mode = LOCAL_BOUNDING_BOX;
    static common::BasicBox<double> get_element_box(const TextElementCandidateContainer* c, TextElementCandidate* const& e)
    {
        return c->mode == LOCAL_BOUNDING_BOX ? e->get_local_bounding_box() : e->get_line_stats().box;
    }
};

struct ById {
    bool operator()(const TextElementCandidate* a, const TextElementCandidate* b) const { return a->id < b->id; }
};
// Sets walk in creation order, so every step visits heads the same way on every run.
using HeadSet = std::set<TextElementCandidate*, ById>;
using CandidateTree = common::QuadTree<TextElementCandidateContainer, TextElementCandidate*>;
using CandidateVisitor = common::QuadTreeVisitor<TextElementCandidate*>;

class QuadTreeOfLines : public TextElementCandidateContainer {
public:
    QuadTreeOfLines(const common::BasicBox<double>& region, std::string name);
    QuadTreeOfLines(const QuadTreeOfLines&) = delete;
    QuadTreeOfLines& operator=(const QuadTreeOfLines&) = delete;

    std::deque<TextElementCandidate> elements; // never moves its elements
    CandidateTree tree;
    HeadSet lines, images, borders;
    common::BasicBox<double> region;
    std::string name;
    // The slope of the region's lines; elements created from here on take their statistics on
    // the region levelled by it.
    float slope = 0;
    // Sets the slope and re-levels the statistics of every element made so far.
    void level(float new_slope);

    TextElementCandidate& create_element(common::ConnectedComponent& component);
    void insert_line(TextElementCandidate* e);
    void insert_image(TextElementCandidate* e) { images.insert(e); }
    void insert_border(TextElementCandidate* e) { borders.insert(e); }
    void remove_line(TextElementCandidate* e);
    void remove_image(TextElementCandidate* e) { images.erase(e); }
    void remove_border(TextElementCandidate* e) { borders.erase(e); }
    bool is_line(TextElementCandidate* e) const { return lines.count(e) != 0; }
    bool is_image(TextElementCandidate* e) const { return images.count(e) != 0; }
    bool is_border(TextElementCandidate* e) const { return borders.count(e) != 0; }

    TextElementCandidate* merge_in_reading_order(TextElementCandidate* a, TextElementCandidate* b, int direction);
    void disconnect_from_line(TextElementCandidate* e, TextElementCandidate* head);
    void disconnect_from_any(TextElementCandidate* e, TextElementCandidate* head);
    void visit_intersecting_elements(const common::BasicBox<double>& query, CandidateVisitor& visitor) const
    {
        tree.visit_intersecting_elements(query, visitor);
    }
    void switch_mode(QuadTreeMode m);
    // The index holds exactly the line heads, each once, each placed where its box fits; the
    // three sets are disjoint; every head starts a sound chain in reading order whose cached
    // statistics agree with its elements.
    bool check_consistency(int direction) const;

    // Debug pictures of a set on the region's page: each head's line in a colour of its own, its
    // components' pixels darker, its box outlined and lightly filled, its id at the box's corner;
    // with draw_inside, the points the line's statistics take as inside it, and its mean.
    void print_elems(const HeadSet& set, const boost::filesystem::path& path, int direction, bool draw_inside) const;
    void print_lines(const boost::filesystem::path& path, int direction, bool draw_inside) const
    {
        print_elems(lines, path, direction, draw_inside);
    }
    void print_images(const boost::filesystem::path& path, int direction, bool draw_inside) const
    {
        print_elems(images, path, direction, draw_inside);
    }
    void print_borders(const boost::filesystem::path& path, int direction, bool draw_inside) const
    {
        print_elems(borders, path, direction, draw_inside);
    }

private:
    void clean_tree_following_unsafe_mode_change(CandidateTree& node, bool root);
};

} // namespace ocr_rnn
