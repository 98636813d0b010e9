#include "line_finder.h"
#include "base/basic_exception.h"
#include "base/median.h"
#include "line_slope.h"
#include <boost/filesystem/operations.hpp>
#include <algorithm>
#include <atomic>
#include <boost/filesystem/fstream.hpp>
#include <boost/make_shared.hpp>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace ocr_rnn {

using Box = common::BasicBox<double>;

namespace {

Box make_box(double x0, double y0, double x1, double y1) { return Box(x1, y1, x0, y0); }
double box_height(const Box& b) { return b.max_corner.y - b.min_corner.y; }
double box_width(const Box& b) { return b.max_corner.x - b.min_corner.x; }
double box_area(const Box& b) { return box_width(b) * box_height(b); }

struct SimpleQuadTreeVisitor : CandidateVisitor {
    std::vector<TextElementCandidate*> visited;
    void visit_element(TextElementCandidate* const& e) override { visited.push_back(e); }
};

struct PossibleNeighborVisitor : CandidateVisitor {
    TextElementCandidate* line_end = nullptr;
    int direction = 2;
    std::vector<TextElementCandidate*> absorbed_heads;
    void visit_element(TextElementCandidate* const& e) override
    {
        TextElementCandidate* first = line_end->get_first_in_line();
        if (e == first || !line_end->is_likely_next_in_line(*e, direction))
            return;
        // A head absorbed earlier in this walk is no longer a head.
        if (!e->is_first_in_line() || std::find(absorbed_heads.begin(), absorbed_heads.end(), e) != absorbed_heads.end())
            return;
        TextElementCandidate* survivor = first->merge_in_reading_order(e, direction);
        absorbed_heads.push_back(survivor == first ? e : first);
    }
};

struct BorderVisitor : CandidateVisitor {
    TextElementCandidate* border_candidate = nullptr;
    int contained_score = 0;
    Box border_box;
    void visit_element(TextElementCandidate* const& e) override
    {
        if (e == border_candidate || !e->is_first_in_line())
            return;
        const Box s = e->get_line_stats().box;
        const Box& b = border_box;
        if (!(s.min_corner.x >= b.min_corner.x && s.min_corner.y >= b.min_corner.y && b.max_corner.x >= s.max_corner.x &&
              b.max_corner.y >= s.max_corner.y))
            return;
        if (box_area(s) * 1.5 > box_area(b))
            return;
        const int k = e->nb_elems_in_line();
        if (k >= 4)
            contained_score += k * k;
    }
};

// A log of one step in the debug folder, or nothing.
struct StepLog {
    std::unique_ptr<boost::filesystem::ofstream> file;
    StepLog(const LineFinderSettings& s, const std::string& name)
    {
        if (!s.debug || s.debug_log_dir.empty())
            return; // never beside the input: only into the folder the settings name
        file = std::make_unique<boost::filesystem::ofstream>(s.debug_log_dir / name);
        if (!*file)
            throw common::KitError("cannot write the line finder log " + (s.debug_log_dir / name).string());
    }
    std::ostream* get() const { return file.get(); }
};

// A debug picture of a set of lines, when the settings ask for them.
void picture(const LineFinderSettings& s, const QuadTreeOfLines& tree, const std::string& name, int direction)
{
    if (!s.debug || s.debug_log_dir.empty())
        return;
    // Like the logs, into the folder the settings name: the image writer would make it.
    if (!boost::filesystem::is_directory(s.debug_log_dir))
        throw common::KitError("cannot write the line finder picture " + (s.debug_log_dir / name).string());
    tree.print_lines(s.debug_log_dir / name, direction, false);
}

} // namespace

void run_jobs(const std::vector<std::function<void()>>& jobs, int max_threads)
{
    std::vector<std::exception_ptr> failures(jobs.size());
    const size_t threads = std::min(jobs.size(), size_t(std::max(1, max_threads)));
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            try {
                jobs[i]();
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    if (threads <= 1) {
        worker();
    } else {
        std::vector<std::thread> pool;
        try {
            for (size_t t = 0; t < threads; ++t)
                pool.emplace_back(worker);
        } catch (...) {
            // Fewer threads than asked: the started ones and this one finish the jobs.
            worker();
        }
        for (auto& t : pool)
            t.join();
    }
    for (const auto& f : failures) {
        if (!f)
            continue;
        try {
            std::rethrow_exception(f);
        } catch (const common::KitError&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw; // memory, which the caller may act on
        } catch (const std::exception& e) {
            throw common::KitError(std::string("line finding failed: ") + e.what());
        } catch (...) {
            throw common::KitError("line finding failed");
        }
    }
}

std::vector<TextElementCandidate*> heads_in_reading_order(const HeadSet& heads, int direction)
{
    struct Item {
        TextElementCandidate* head;
        Box box;
    };
    std::vector<Item> items;
    for (TextElementCandidate* h : heads) {
        Box u = h->get_local_bounding_box();
        for (TextElementCandidate* e = h->next; e; e = e->next) {
            const Box& b = e->get_local_bounding_box();
            u.min_corner.x = std::min(u.min_corner.x, b.min_corner.x), u.min_corner.y = std::min(u.min_corner.y, b.min_corner.y);
            u.max_corner.x = std::max(u.max_corner.x, b.max_corner.x), u.max_corner.y = std::max(u.max_corner.y, b.max_corner.y);
        }
        items.push_back({h, u});
    }
    const bool vertical = direction == 1;
    // Primary axis: down the page (across columns right to left for vertical text); lines that
    // share most of their extent on it sit side by side and go by the other axis.
    const auto lo = [vertical](const Box& b) { return vertical ? -b.max_corner.x : b.min_corner.y; };
    const auto hi = [vertical](const Box& b) { return vertical ? -b.min_corner.x : b.max_corner.y; };
    const auto across = [vertical](const Box& b) { return vertical ? b.min_corner.y : b.min_corner.x; };
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (lo(a.box) != lo(b.box))
            return lo(a.box) < lo(b.box);
        if (across(a.box) != across(b.box))
            return across(a.box) < across(b.box);
        return a.head->id < b.head->id;
    });
    const auto side_by_side = [&](const Box& a, const Box& b) {
        const double overlap = std::min(hi(a), hi(b)) - std::max(lo(a), lo(b));
        return overlap > 0.5 * std::min(hi(a) - lo(a), hi(b) - lo(b));
    };
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < items.size(); ++i)
            if (side_by_side(items[i].box, items[i + 1].box) && across(items[i + 1].box) < across(items[i].box)) {
                std::swap(items[i], items[i + 1]);
                swapped = true;
            }
    }
    std::vector<TextElementCandidate*> out;
    for (const Item& it : items)
        out.push_back(it.head);
    return out;
}

void LineFinder::segment(const common::Image& grey, const common::Image& binarized, BasicSegmentedText& horizontal,
                         BasicSegmentedText& vertical) const
{
    if (binarized.type() != common::IMAGE_TYPE_BINARY)
        throw common::KitError("the line finder needs a binary image");
    auto runs = boost::make_shared<common::ImageAsRuns>(binarized);
    common::ConnectedComponentsOfImage page(runs);
    common::ConnectedComponentsOfImage inverse(runs->invert());
    const Box region = make_box(0, 0, binarized.width(), binarized.height());
    QuadTreeOfLines regular(region, "regular"), inverted(region, "inverted");
    QuadTreeOfLines regular_vertical(region, "regular_vertical"), inverted_vertical(region, "inverted_vertical");
    const bool both = settings_.text_direction == 3;
    const int n = settings_.nb_threads;

    if (both)
        run_jobs({[&] { create_text_element_candidates_from_ccs(page, regular, regular_vertical); },
                  [&] { create_text_element_candidates_from_ccs(inverse, inverted, inverted_vertical); }},
                 std::min(n, 2));
    else
        run_jobs({[&] { create_text_element_candidates_from_ccs(page, regular); },
                  [&] { create_text_element_candidates_from_ccs(inverse, inverted); }},
                 std::min(n, 2));

    level_horizontal_trees(regular, inverted);
    picture(settings_, regular, "before_merge.png", 2);
    picture(settings_, inverted, "before_merge_inverted.png", 2);
    if (both) {
        picture(settings_, regular_vertical, "before_merge_vertical.png", 1);
        picture(settings_, inverted_vertical, "before_merge_inverted_vertical.png", 1);
    }

    std::vector<std::function<void()>> lines{[&] { create_lines_from_text_element_candidates(regular, page, 2); },
                                             [&] { create_lines_from_text_element_candidates(inverted, inverse, 2); }};
    if (both) {
        lines.push_back([&] { create_lines_from_text_element_candidates(regular_vertical, page, 1); });
        lines.push_back([&] { create_lines_from_text_element_candidates(inverted_vertical, inverse, 1); });
    }
    run_jobs(lines, std::min(n, 4));
    // Black marks on white paper only: the inverse's small pieces are mostly the counters of
    // letters and the paper between a table's rules.
    attach_small_marks(regular, 2);

    std::vector<std::function<void()>> merges{[&] { merge_inverted_to_lines(regular, inverted); }};
    if (both)
        merges.push_back([&] { merge_inverted_to_lines(regular_vertical, inverted_vertical); });
    run_jobs(merges, std::min(n, 2));
    picture(settings_, regular, "after_filtering.png", 2);
    if (both)
        picture(settings_, regular_vertical, "after_filtering_vertical.png", 1);
    // After the merge, which weighs a row of a ruled table whole against the paper of its cells.
    cut_lines_at_rules(regular, binarized);

    create_basic_segmented_text(grey, binarized, 2, horizontal);
    add_to_basic_segmented_text(regular.lines, horizontal, 2, false);
    add_to_basic_segmented_text(inverted.lines, horizontal, 2, true);
    if (both) {
        create_basic_segmented_text(grey, binarized, 1, vertical);
        add_to_basic_segmented_text(regular_vertical.lines, vertical, 1, false);
        add_to_basic_segmented_text(inverted_vertical.lines, vertical, 1, true);
    }
}

void LineFinder::level_horizontal_trees(QuadTreeOfLines& regular, QuadTreeOfLines& inverted) const
{
    // On a page turned a few degrees the spread of a line's rows along its slope makes it look
    // as tall as two or three lines, and the inside tests then join neighbouring lines. Both
    // trees take one slope, so their lines stay comparable; the letters of the page are the
    // text-like candidates of the tree that holds more of them (white letters on black are
    // candidates of the inverse).
    const QuadTreeOfLines& letters = inverted.lines.size() > regular.lines.size() ? inverted : regular;
    std::vector<Box> boxes;
    boxes.reserve(letters.lines.size());
    for (const TextElementCandidate* e : letters.lines)
        boxes.push_back(e->get_local_bounding_box());
    const float slope = float(estimate_line_slope(boxes));
    if (slope == 0)
        return;
    regular.level(slope);
    inverted.level(slope);
}

void LineFinder::create_text_element_candidates_from_ccs(common::ConnectedComponentsOfImage& ccs, QuadTreeOfLines& tree) const
{
    for (common::ConnectedComponent* c : ccs.components()) {
        TextElementCandidate& e = tree.create_element(*c);
        if (e.is_likely_text_element())
            tree.insert_line(&e);
        else
            tree.insert_image(&e);
    }
}

void LineFinder::create_text_element_candidates_from_ccs(common::ConnectedComponentsOfImage& ccs, QuadTreeOfLines& h,
                                                         QuadTreeOfLines& v) const
{
    for (common::ConnectedComponent* c : ccs.components()) {
        TextElementCandidate& eh = h.create_element(*c);
        TextElementCandidate& ev = v.create_element(*c);
        if (eh.is_likely_text_element()) {
            h.insert_line(&eh);
            v.insert_line(&ev);
        } else {
            h.insert_image(&eh);
            v.insert_image(&ev);
        }
    }
}

void LineFinder::create_lines_from_text_element_candidates(QuadTreeOfLines& tree, common::ConnectedComponentsOfImage& ccs,
                                                           int direction) const
{
    merge_lines(tree, direction);
    // The four jobs draw this one picture in turn, each over the last: the tree's name keeps the
    // later pictures apart.
    {
        static std::mutex drawing;
        std::lock_guard lock(drawing);
        picture(settings_, tree, "after_merge.png", direction);
    }
    remove_sccs_of_borders(tree);
    cut_big_sccs_that_cross_a_line(tree, ccs, direction);
    picture(settings_, tree, "after_cutting_" + tree.name + ".png", direction);
    merge_sccs_close_enough(tree, direction);
    attach_marks(tree, direction);
    join_line_pieces(tree, direction);
    cut_lines_at_gutters(tree, direction);
    join_pieces_across_word_spaces(tree, direction);
    remove_lines_not_text(tree);
}

void LineFinder::merge_lines(QuadTreeOfLines& tree, int direction) const
{
    const int d = direction == 1 ? 1 : 2;
    for (bool changed = !tree.elements.empty(); changed;) {
        changed = false;
        for (TextElementCandidate& p : tree.elements) {
            if (!tree.is_line(&p))
                continue;
            TextElementCandidate* last = p.get_last_in_line();
            const Box& l = last->get_local_bounding_box();
            Box q;
            if (d == 2) {
                const int h = int(l.max_corner.y - l.min_corner.y), k = h / 4;
                q = make_box(l.max_corner.x, l.min_corner.y + k, l.max_corner.x + 3 * h, l.max_corner.y - k);
            } else {
                const int w = int(l.max_corner.x - l.min_corner.x), k = w / 4;
                q = make_box(l.min_corner.x + k, l.max_corner.y, l.max_corner.x - k, l.max_corner.y + 3 * w);
            }
            PossibleNeighborVisitor visitor;
            visitor.line_end = last;
            visitor.direction = d;
            tree.visit_intersecting_elements(q, visitor);
            for (TextElementCandidate* a : visitor.absorbed_heads)
                tree.remove_line(a);
            changed = changed || !visitor.absorbed_heads.empty();
        }
    }
}

void LineFinder::remove_sccs_of_borders(QuadTreeOfLines& tree) const
{
    StepLog log(settings_, "remove_sccs_of_borders_" + tree.name + ".log");
    for (TextElementCandidate& p : tree.elements) {
        if (!tree.is_line(&p))
            continue;
        const int n = p.nb_elems_in_line();
        if (n > 3)
            continue;
        BorderVisitor visitor;
        visitor.border_candidate = &p;
        visitor.border_box = p.get_global_bounding_box();
        tree.visit_intersecting_elements(visitor.border_box, visitor);
        static const int needed[] = {15, 15, 20, 25};
        if (visitor.contained_score <= needed[n])
            continue;
        float mean = 0;
        int count = 0;
        const float variance = p.compute_stroke_width_variance_of_full_line(mean, count);
        const float ratio = variance / (mean * mean);
        if (log.get())
            *log.get() << "found a potential border : " << p.id << " with " << visitor.contained_score
                       << " elems inside; ratio : " << ratio << std::endl;
        if (ratio > 0.7f)
            continue;
        const float r2 = mean * mean / float(count);
        const Box& g = visitor.border_box;
        if (!(r2 <= 0.05f) && tree.region.max_corner.y * 0.9 > box_height(g) && tree.region.max_corner.x * 0.9 > box_width(g))
            continue;
        tree.remove_line(&p);
        tree.insert_border(&p);
    }
}

void LineFinder::cut_big_sccs_that_cross_a_line(QuadTreeOfLines& tree, common::ConnectedComponentsOfImage& ccs,
                                                int direction) const
{
    StepLog log(settings_, "cut_big_sccs_that_cross_a_line_" + tree.name + ".log");
    std::ostream* out = log.get();
    tree.switch_mode(LINE_BOUNDING_BOX);
    std::vector<TextElementCandidate*> candidates;
    for (TextElementCandidate& e : tree.elements) {
        if (tree.is_border(&e))
            continue;
        int strokes = 0;
        {
            std::shared_lock lock(mutex_);
            strokes = e.component->count_strokes();
        }
        if (strokes <= 100)
            candidates.push_back(&e);
    }
    while (!candidates.empty()) {
        TextElementCandidate* c = candidates.back();
        candidates.pop_back();
        const Box& l = c->get_local_bounding_box();
        const double h = box_height(l);
        SimpleQuadTreeVisitor found;
        tree.visit_intersecting_elements(make_box(l.min_corner.x - h, l.min_corner.y, l.max_corner.x + h, l.max_corner.y), found);
        std::vector<TextElementCandidate*>& list = found.visited;
        if (out && !list.empty()) {
            *out << "\nfound elements intersecting candidate " << c->id << " : ";
            for (const TextElementCandidate* f : list)
                *out << f->id << " ";
            *out << "\n";
        }
        while (!list.empty()) {
            TextElementCandidate* x = list.back();
            if (out)
                *out << "searching lines colinear to : " << x->id << "\n";
            TextElementCandidate* own = c->get_first_in_line();
            if (x == own || c->get_line_stats().is_same_line(x->get_line_stats())) {
                if (out)
                    *out << x->id << " is found to be the same line, removing\n";
                list.pop_back();
                continue;
            }
            const bool above = c->get_line_stats().is_above(x->get_line_stats());
            const bool below = c->get_line_stats().is_below(x->get_line_stats());
            if (!above && !below) {
                if (out)
                    *out << x->id << " is found to be neither above or below : we do not takle this case\n";
                list.pop_back();
                continue;
            }
            if (out)
                *out << c->id << (above ? " is found to be above " : " is found to be below ") << x->id << "\n";
            list.pop_back();
            std::vector<TextElementCandidate*> group;
            for (size_t i = 0; i < list.size();) {
                if (list[i] != own && list[i]->get_line_stats().is_same_line(x->get_line_stats())) {
                    if (out)
                        *out << list[i]->id << " is found to be colinear to : " << x->id << "\n";
                    group.insert(group.begin(), list[i]);
                    list.erase(list.begin() + long(i));
                } else {
                    ++i;
                }
            }
            group.push_back(x);
            int s = 0;
            for (TextElementCandidate* g : group)
                s += g->nb_elems_in_line();
            if (out) {
                *out << "found " << group.size() << " colinear elems that amount to " << s << " sccs  ids are : ";
                for (const TextElementCandidate* g : group)
                    *out << g->id << " ";
                *out << "\n";
            }
            if (s > 3 && cut_candidate_that_belong_to_these_lines(c, group, !above, tree, ccs, candidates, out, direction))
                break; // c changed: its remaining neighbours are looked at again through its pieces
        }
    }
}

bool LineFinder::cut_candidate_that_belong_to_these_lines(TextElementCandidate* c, const std::vector<TextElementCandidate*>& group,
                                                          bool u, QuadTreeOfLines& tree, common::ConnectedComponentsOfImage& ccs,
                                                          std::vector<TextElementCandidate*>& candidates, std::ostream* out,
                                                          int direction) const
{
    if (out) {
        *out << "cutting " << c->id << " with these lines : ";
        for (const TextElementCandidate* g : group)
            *out << g->id << ", ";
        *out << "\n";
    }
    for (TextElementCandidate* g : group) {
        // A group head may have stopped heading a line through an earlier cut.
        if (!tree.is_line(g))
            continue;
        if (out)
            *out << "looking at  transition from " << c->id << " to " << g->id << "\n";
        const Box l = c->get_local_bounding_box();
        const LineStatistics& gs = g->get_line_stats();
        const float my = gs.mean.y + g->get_slope() * gs.mean.x; // on the picture's rows
        if (u ? l.max_corner.y <= my : l.min_corner.y > my) {
            if (out)
                *out << "no cut needed acording to position of first char of line (" << g->id
                     << (u ? " is too low)" : " is too high)") << "\n";
            continue;
        }
        if (g->get_line_stats().line_height_estimation() > box_height(l)) {
            if (out)
                *out << "height ratios not compatible with cut, height of piece to cut: " << box_height(l)
                     << " other height : " << g->get_line_stats().line_height_estimation() << "\n";
            continue;
        }
        const float r = c->get_local__average_stroke_width() / g->get_local__average_stroke_width();
        if (r > 2 || r < 0.5f) {
            if (out)
                *out << "stroke width ratios not compatible with cut\n";
            continue;
        }
        TextElementCandidate* own = c->get_first_in_line();
        for (TextElementCandidate* e = g; e; e = e->next) {
            if (own->contains_element(e))
                continue;
            const Box& eb = e->get_local_bounding_box();
            const float gx = float(std::max({0.0, l.min_corner.x - eb.max_corner.x, eb.min_corner.x - l.max_corner.x}));
            const float gy = float(std::max({0.0, l.min_corner.y - eb.max_corner.y, eb.min_corner.y - l.max_corner.y}));
            const double limit = box_height(eb) * 0.5;
            if (gx + gy > limit) {
                if (out)
                    *out << "distance=" << gx + gy << " between line (" << e->id << ") and bigCC (" << c->id
                         << ") is too large. Max was : " << limit << "\n";
                continue;
            }
            int dx = 0;
            {
                std::shared_lock lock(mutex_);
                dx = distance_in_x(*c->component, *e->component);
            }
            if (dx > limit) {
                if (out)
                    *out << "distance in  x=" << dx << " between line (" << e->id << ") and bigCC (" << c->id
                         << ") is too large. Max was : " << limit << "\n";
                continue;
            }
            if (out)
                *out << "distance in x =" << dx << " between line (" << e->id << ") and bigCC (" << c->id
                     << ") is OK. Max was : " << limit << "\nfound a cut from " << c->id << " to " << e->id
                     << " cutting " << c->id << " !\n(" << e->id
                     << (u ? " is considered to be above " : " is considered to be below ") << c->id << ")\n";
            cut_candidate_and_put_into_other_line(c, e, u, tree, ccs, candidates, out, direction);
            return true;
        }
    }
    return false;
}

void LineFinder::cut_candidate_and_put_into_other_line(TextElementCandidate* c, TextElementCandidate* e, bool u,
                                                       QuadTreeOfLines& tree, common::ConnectedComponentsOfImage& ccs,
                                                       std::vector<TextElementCandidate*>& candidates, std::ostream* out,
                                                       int direction) const
{
    const Box l = c->get_local_bounding_box();
    const float x = float((l.min_corner.x + l.max_corner.x) * 0.5);
    const int y = int(e->get_line_stats().get_cut_height(x, !u) + e->get_slope() * x); // on the picture's rows
    if (out)
        *out << "cutHeight = " << y << "\n";
    std::pair<common::ConnectedComponent*, common::ConnectedComponent*> parts;
    {
        std::unique_lock lock(mutex_);
        parts = ccs.cut_CC_horizontally(*c->component, y);
    }
    common::ConnectedComponent* moved = u ? parts.first : parts.second;
    common::ConnectedComponent* kept = u ? parts.second : parts.first;
    if (!moved) {
        if (out)
            *out << "cc was found to be fully outisde other line : nothing to do\n";
        return;
    }
    if (!kept) {
        if (out)
            *out << "cc fully in other image (" << e->id << ")\n";
        tree.disconnect_from_any(c, c->get_first_in_line());
        if (tree.is_line(c)) // c was alone: it leaves its line for the other one
            tree.remove_line(c);
        tree.images.erase(c);
        tree.borders.erase(c);
        tree.merge_in_reading_order(e->get_first_in_line(), c, direction);
        return;
    }
    TextElementCandidate* const old_head = c->get_first_in_line();
    const bool stored = tree.is_line(old_head);
    if (stored)
        tree.remove_line(old_head); // its box changes with c's
    {
        std::shared_lock lock(mutex_);
        c->replace_component(*kept);
    }
    TextElementCandidate* head = old_head;
    if (!head->is_in_reading_order(direction))
        head = head->sort_in_reading_order(direction);
    if (stored) {
        tree.insert_line(head);
    } else if (head != old_head) {
        for (HeadSet* set : {&tree.images, &tree.borders})
            if (set->erase(old_head))
                set->insert(head);
    }
    TextElementCandidate& n = tree.create_element(*moved);
    const float ratio = float(box_height(e->get_local_bounding_box()) / box_height(n.get_local_bounding_box()));
    if (ratio < 0.5f) {
        tree.insert_line(&n);
        candidates.push_back(&n);
    } else {
        tree.merge_in_reading_order(e->get_first_in_line(), &n, direction);
    }
}

void LineFinder::merge_sccs_close_enough(QuadTreeOfLines& tree, int direction) const
{
    tree.switch_mode(LINE_BOUNDING_BOX);
    StepLog log(settings_, "merge_sccs_close_enough_" + tree.name + ".log");
    const int d = direction == 1 ? 1 : 2;
    for (bool merged = true; merged;) {
        merged = false;
        for (TextElementCandidate& p : tree.elements) {
            if (!tree.is_line(&p) || p.nb_elems_in_line() == 1)
                continue;
            const Box g = p.get_global_bounding_box();
            Box q;
            if (d == 2) {
                const double h = box_height(g);
                q = make_box(g.min_corner.x - h, g.min_corner.y, g.max_corner.x + h, g.max_corner.y);
            } else {
                const double w = box_width(g);
                q = make_box(g.min_corner.x, g.min_corner.y - w, g.max_corner.x, g.max_corner.y + w);
            }
            SimpleQuadTreeVisitor found;
            tree.visit_intersecting_elements(q, found);
            for (TextElementCandidate* other : found.visited) {
                if (other == &p || !tree.is_line(other) || !tree.is_line(&p))
                    continue;
                if (p.contains_fully_compatible(*other, log.get(), false) || other->contains_fully_compatible(p, log.get(), false)) {
                    TextElementCandidate* m = tree.merge_in_reading_order(other, &p, d);
                    merged = true;
                    if (m != &p)
                        break;
                }
            }
        }
    }
}

namespace {
double widest_space(const TextElementCandidate* head)
{
    double widest = 0;
    for (const TextElementCandidate* e = head; e->next; e = e->next)
        widest = std::max(widest, e->next->get_local_bounding_box().min_corner.x - e->get_local_bounding_box().max_corner.x);
    return widest;
}

// The rows of a line on the levelled page: its elements' highest top and lowest foot once the
// line's slope is taken out.
std::pair<double, double> levelled_rows(const TextElementCandidate* head)
{
    const float k = head->get_slope();
    double lo = 0, hi = 0;
    for (const TextElementCandidate* e = head; e; e = e->next) {
        const Box& b = e->get_local_bounding_box();
        const double shift = k * (b.min_corner.x + b.max_corner.x) * 0.5;
        lo = e == head ? b.min_corner.y - shift : std::min(lo, b.min_corner.y - shift);
        hi = e == head ? b.max_corner.y - shift : std::max(hi, b.max_corner.y - shift);
    }
    return {lo, hi};
}

// The height of a line's box on the levelled page: a line of a turned page spans more rows
// than its letters are tall.
double levelled_height(const TextElementCandidate* head)
{
    const auto [lo, hi] = levelled_rows(head);
    return hi - lo;
}

// The space in front of a line's last element when that element is a mark (far smaller than the
// line's letters); 0 otherwise.
double space_before_last_mark(const TextElementCandidate* head)
{
    const TextElementCandidate* last = head->get_last_in_line();
    if (!last->previous)
        return 0;
    const Box& b = last->get_local_bounding_box();
    const double size = std::max(box_width(b), box_height(b));
    if (!(size <= 0.8 * head->get_line_stats().line_height_estimation()))
        return 0;
    return std::max(0.0, b.min_corner.x - last->previous->get_local_bounding_box().max_corner.x);
}

// Whether two lines' pieces may be one line: the shorter piece's middle lies on the longer one's
// line, in strokes as thick.
bool one_line_of_print(const TextElementCandidate& p, const TextElementCandidate& q)
{
    const bool p_longer = p.nb_elems_in_line() >= q.nb_elems_in_line();
    const TextElementCandidate& longer = p_longer ? p : q;
    const TextElementCandidate& shorter = p_longer ? q : p;
    float score = 0;
    return longer.get_line_stats().is_likely_inside_line(shorter.get_line_stats().mean, score) &&
        longer.has_compatible_stroke_width(shorter, nullptr);
}
} // namespace

void LineFinder::attach_marks(QuadTreeOfLines& tree, int direction) const
{
    if (direction == 1)
        return;
    // A mark is no larger than the line's height estimate (about its letters' x-height and a
    // half) and stands at most about a space away from the line.
    constexpr double mark_size = 1.0, reach = 1.0;
    tree.switch_mode(LINE_BOUNDING_BOX);
    std::vector<TextElementCandidate*> marks;
    for (TextElementCandidate* h : tree.lines)
        if (h->nb_elems_in_line() == 1)
            marks.push_back(h);
    for (TextElementCandidate* m : marks) {
        if (!tree.is_line(m))
            continue;
        const Box b = m->get_local_bounding_box();
        const double size = std::max(box_width(b), box_height(b));
        SimpleQuadTreeVisitor found;
        // Lines within reach of a mark are at most a few of its sizes away.
        tree.visit_intersecting_elements(make_box(b.min_corner.x - 8 * size, b.min_corner.y - 2 * size,
                                                  b.max_corner.x + 8 * size, b.max_corner.y + 2 * size), found);
        TextElementCandidate* best = nullptr;
        float best_score = 0;
        for (TextElementCandidate* p : found.visited) {
            if (p == m || !tree.is_line(p) || p->nb_elems_in_line() < 3)
                continue;
            const LineStatistics& ls = p->get_line_stats();
            const double h = ls.line_height_estimation();
            if (!(size <= mark_size * h))
                continue;
            const Box& g = ls.box;
            const double gap = std::max({0.0, g.min_corner.x - b.max_corner.x, b.min_corner.x - g.max_corner.x});
            if (gap > reach * h)
                continue;
            float score = 0;
            if (!ls.is_likely_inside_line(m->get_local_stats().mean, score))
                continue;
            if (!best || score < best_score)
                best = p, best_score = score;
        }
        if (best)
            tree.merge_in_reading_order(best, m, 2);
    }
}

void LineFinder::attach_small_marks(QuadTreeOfLines& tree, int direction) const
{
    if (direction == 1)
        return;
    // Sizes in the line's height estimate (about its letters' x-height): a full stop, a comma,
    // a hyphen, a dash or an accent is at most half of it tall and a dash about two of it wide;
    // a speck of a noisy paper is a tenth of it or less. A mark stands within a word space of
    // the line's end or over its letters, on the line's rows or just above them (an accent over
    // a capital), the rows taken on the levelled page: on a turned page a line's box reaches
    // into the next's.
    constexpr double most_height = 0.5, most_width = 2.5, least_size = 0.12, reach = 1.0, above = 0.5, below = 0.25;
    // A dash set after a word space (a flat mark at least a letter height wide) stands where
    // the line's next word would: a justified line's space reaches further than a letter height.
    constexpr double dash_width = 1.0, dash_reach = 2.0;
    // A list item's bullet or dash: up to three letter heights before a line of the page's
    // type, within its rows.
    constexpr double most_leading_height = 0.8, leading_reach = 3.0, most_leading_line = 1.5;
    // A table or a picture that the line finder kept as a line has a height estimate many
    // times the text's, and no text line is taller than its ascenders and descenders.
    constexpr double largest = 3.0, tallest = 3.5;
    tree.switch_mode(LINE_BOUNDING_BOX);
    std::vector<double> heights;
    for (const TextElementCandidate* p : tree.lines)
        if (p->nb_elems_in_line() >= 3)
            heights.push_back(p->get_line_stats().line_height_estimation());
    if (heights.empty())
        return;
    const double text_height = common::upper_median(std::move(heights));
    std::map<const TextElementCandidate*, std::pair<double, double>> rows;
    const std::vector<TextElementCandidate*> marks(tree.images.begin(), tree.images.end());
    for (TextElementCandidate* m : marks) {
        if (!tree.is_image(m) || m->nb_elems_in_line() != 1)
            continue;
        const Box b = m->get_local_bounding_box();
        const double w = box_width(b), h = box_height(b);
        if (!(w > 0 && h > 0))
            continue;
        // The lines whose height would admit the mark are at least twice its height; a list
        // item's text stands a few of the page's letter heights after its bullet.
        const double probe = std::max({w, 4 * h / most_height, leading_reach * text_height});
        SimpleQuadTreeVisitor found;
        tree.visit_intersecting_elements(make_box(b.min_corner.x - probe, b.min_corner.y - probe,
                                                  b.max_corner.x + probe, b.max_corner.y + probe), found);
        TextElementCandidate* best = nullptr;
        double best_distance = 0;
        bool best_leads = false, within_a_line = false;
        for (TextElementCandidate* p : found.visited) {
            if (!tree.is_line(p))
                continue;
            // A line of one or two pieces (a page's number between dashes, "– 57 –") has no
            // height estimate of its own to speak of: it takes the page's.
            const double lh = p->nb_elems_in_line() >= 3 ? p->get_line_stats().line_height_estimation() : text_height;
            {
                // A mark amid another line's letters or at its end leads no line: it is that
                // line's, even where its rows do not admit it.
                const Box& g = p->get_line_stats().box;
                const double x = 0.5 * (b.min_corner.x + b.max_corner.x), y = 0.5 * (b.min_corner.y + b.max_corner.y);
                within_a_line = within_a_line || (x >= g.min_corner.x && x <= g.max_corner.x + reach * lh &&
                                                  y >= g.min_corner.y && y <= g.max_corner.y);
            }
            if (!(lh <= largest * text_height))
                continue;
            const Box& g = p->get_line_stats().box;
            const bool leading = b.max_corner.x <= g.min_corner.x;
            if (leading && !(lh <= most_leading_line * text_height))
                continue;
            if (!(h <= (leading ? most_leading_height : most_height) * lh && w <= most_width * lh &&
                  std::max(w, h) >= least_size * lh))
                continue;
            const double gap = std::max({0.0, g.min_corner.x - b.max_corner.x, b.min_corner.x - g.max_corner.x});
            const bool dash = w >= dash_width * lh && w >= 3 * h;
            if (gap > (leading ? leading_reach : dash ? dash_reach : reach) * lh)
                continue;
            auto at = rows.find(p);
            if (at == rows.end())
                at = rows.emplace(p, levelled_rows(p)).first;
            const auto [top, foot] = at->second;
            if (foot - top > tallest * lh)
                continue;
            const double shift = p->get_slope() * (b.min_corner.x + b.max_corner.x) * 0.5;
            const double mark_top = b.min_corner.y - shift, mark_foot = b.max_corner.y - shift;
            if (mark_top < top - (leading ? 0 : above) * lh || mark_foot > foot + (leading ? 0 : below) * lh)
                continue;
            // The nearest line by rows: the full stop of the line above sits on that line's rows.
            const double middle = 0.5 * (mark_top + mark_foot);
            const double distance = std::max({0.0, top - middle, middle - foot}) + gap;
            if (!best || distance < best_distance)
                best = p, best_distance = distance, best_leads = leading;
        }
        if (!best || (best_leads && within_a_line))
            continue;
        rows.erase(best);
        const TextElementCandidate* head = tree.merge_in_reading_order(best, m, 2);
        rows.erase(head);
    }
}

void LineFinder::join_line_pieces(QuadTreeOfLines& tree, int direction) const
{
    if (direction == 1)
        return;
    // Wide word spaces of large or justified type reach past the probe strip; a column gutter
    // is wider than this in all but the largest type.
    constexpr double max_gap = 1.3;
    tree.switch_mode(LINE_BOUNDING_BOX);
    for (bool joined = true; joined;) {
        joined = false;
        for (TextElementCandidate& p : tree.elements) {
            if (!tree.is_line(&p))
                continue;
            const Box g = p.get_global_bounding_box();
            const double h = levelled_height(&p);
            SimpleQuadTreeVisitor found;
            // A taller neighbour (up to twice as tall) reaches further.
            tree.visit_intersecting_elements(make_box(g.max_corner.x - h * 0.5, g.min_corner.y, g.max_corner.x + 2 * h * max_gap, g.max_corner.y), found);
            for (TextElementCandidate* q : found.visited) {
                if (q == &p || !tree.is_line(q))
                    continue;
                const Box b = q->get_global_bounding_box();
                const double gap = b.min_corner.x - g.max_corner.x;
                const double hq = levelled_height(q);
                const double hmin = std::min(h, hq), hmax = std::max(h, hq);
                // The taller piece sets the reach: a short piece of x-height letters ("bu") is
                // as far from the rest of its line as a tall one.
                if (b.min_corner.x < g.max_corner.x - hmin * 0.5 || gap > max_gap * hmax || hmax > 2 * hmin)
                    continue;
                // Past a short gap, only as wide as the widest word space of the two lines: a
                // column gutter is wider than the spaces of the lines on either side of it.
                // A line that ends in a full stop of typewriter type has the empty half of the
                // stop's cell on top of the space.
                if (gap > 0.6 * hmin && gap > 1.2 * std::max(widest_space(&p), widest_space(q)) + space_before_last_mark(&p))
                    continue;
                if (!one_line_of_print(p, *q))
                    continue;
                tree.merge_in_reading_order(&p, q, 2);
                joined = true;
                break;
            }
        }
    }
}

namespace {
struct Span {
    double x0, x1;
};

// The widest stretch of [x0, x1] that none of `blocks` covers.
Span widest_free(double x0, double x1, std::vector<Span> blocks)
{
    std::sort(blocks.begin(), blocks.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
    Span best{x0, x0};
    double from = x0;
    for (const Span& b : blocks) {
        if (b.x0 > from && std::min(b.x0, x1) - from > best.x1 - best.x0)
            best = {from, std::min(b.x0, x1)};
        from = std::max(from, b.x1);
        if (from >= x1)
            break;
    }
    if (x1 - from > best.x1 - best.x0)
        best = {from, x1};
    return best;
}

// The letter boxes of the lines other than `line` that meet a query box.
struct LetterBoxes : CandidateVisitor {
    const TextElementCandidate* line = nullptr;
    Box query;
    std::vector<Box> boxes;
    void visit_element(TextElementCandidate* const& head) override
    {
        if (head == line)
            return;
        for (const TextElementCandidate* e = head; e; e = e->next) {
            const Box& b = e->get_local_bounding_box();
            if (b.max_corner.y > query.min_corner.y && b.min_corner.y < query.max_corner.y &&
                b.max_corner.x > query.min_corner.x && b.min_corner.x < query.max_corner.x)
                boxes.push_back(b);
        }
    }
};

// How many rows (runs of overlapping spans down the page) the spans fill.
int rows_of(std::vector<std::pair<double, double>> spans)
{
    std::sort(spans.begin(), spans.end());
    int rows = 0;
    double bottom = -1e300;
    for (const auto& s : spans) {
        if (s.first >= bottom)
            ++rows;
        bottom = std::max(bottom, s.second);
    }
    return rows;
}

// What runs through a gap [x0, x1] of a line whose box is `line_box`: a gutter (a white stripe
// of the gap runs down the page past rows of text on both of its sides), text (letters of other
// lines cross the stripe within a few rows above and below: a wide word space of justified
// type), or neither (too short a stripe to tell, or one that ends in blank paper).
enum class Through { gutter, text, unknown };

Through what_runs_through(const QuadTreeOfLines& tree, const TextElementCandidate* line, const Box& line_box, Span gap,
                          double letter)
{
    // At least a few rows of a column on both sides, whatever the size of type.
    constexpr int min_rows = 6;
    const double reach = 4 * letter; // how near the stripe a row's letters end or begin
    LetterBoxes found;
    found.line = line;
    // Rows of loose leading are four letters apart.
    const double rows_reach = 4.0 * (min_rows + 1) * letter;
    found.query = make_box(gap.x0 - reach, std::max(0.0, line_box.min_corner.y - rows_reach), gap.x1 + reach,
                           line_box.max_corner.y + rows_reach);
    tree.visit_intersecting_elements(found.query, found);
    // The stripe: the widest part of the gap that the rows next to the line leave free.
    std::vector<Span> near;
    for (const Box& b : found.boxes)
        if (b.max_corner.y > line_box.min_corner.y - 3 * letter && b.min_corner.y < line_box.max_corner.y + 3 * letter &&
            b.max_corner.x > gap.x0 && b.min_corner.x < gap.x1)
            near.push_back({b.min_corner.x, b.max_corner.x});
    Span free = widest_free(gap.x0, gap.x1, near);
    const double narrowest = 0.6 * letter;
    if (free.x1 - free.x0 < narrowest)
        return Through::text;
    // The stripe runs up and down, narrowed by letters that reach into it, until it is too
    // narrow.
    const double middle = (line_box.min_corner.y + line_box.max_corner.y) / 2;
    std::vector<Box> above, below;
    for (const Box& b : found.boxes)
        ((b.min_corner.y + b.max_corner.y) / 2 < middle ? above : below).push_back(b);
    std::sort(above.begin(), above.end(), [](const Box& a, const Box& b) { return a.max_corner.y > b.max_corner.y; });
    std::sort(below.begin(), below.end(), [](const Box& a, const Box& b) { return a.min_corner.y < b.min_corner.y; });
    double top = found.query.min_corner.y, bottom = found.query.max_corner.y;
    // Crossed within a few rows (of letters twice their height apart).
    const double close = 8 * letter;
    bool crossed_above = false, crossed_below = false;
    for (int side = 0; side < 2; ++side)
        for (const Box& b : side ? below : above) {
            if (!(b.max_corner.x > free.x0 && b.min_corner.x < free.x1))
                continue;
            const Span left{free.x0, b.min_corner.x}, right{b.max_corner.x, free.x1};
            const Span& wider = left.x1 - left.x0 >= right.x1 - right.x0 ? left : right;
            if (wider.x1 - wider.x0 < narrowest) {
                (side ? bottom : top) = side ? b.min_corner.y : b.max_corner.y;
                (side ? crossed_below : crossed_above) = side ? b.min_corner.y - line_box.max_corner.y < close
                                                              : line_box.min_corner.y - b.max_corner.y < close;
                break;
            }
            free = wider;
        }
    // Rows along it with letters that end at its left, and rows with letters that begin at its right.
    std::vector<std::pair<double, double>> lefts, rights;
    for (const Box& b : found.boxes) {
        if (b.min_corner.y < top || b.max_corner.y > bottom)
            continue;
        const double c = (b.min_corner.y + b.max_corner.y) / 2;
        if (c > line_box.min_corner.y && c < line_box.max_corner.y)
            continue; // the line's own row
        if (b.max_corner.x <= free.x0 && b.max_corner.x > free.x0 - reach)
            lefts.push_back({b.min_corner.y, b.max_corner.y});
        if (b.min_corner.x >= free.x1 && b.min_corner.x < free.x1 + reach)
            rights.push_back({b.min_corner.y, b.max_corner.y});
    }
    if (rows_of(lefts) >= min_rows && rows_of(rights) >= min_rows)
        return Through::gutter;
    return crossed_above && crossed_below ? Through::text : Through::unknown;
}

// The median height of a line's elements: its letters' height, not the line's (a line joined
// across columns of offset baselines is taller).
double letter_height(const TextElementCandidate* head)
{
    std::vector<double> heights;
    for (const TextElementCandidate* e = head; e; e = e->next)
        heights.push_back(box_height(e->get_local_bounding_box()));
    return common::upper_median(std::move(heights));
}

// Whether a letter of another line stands in the stretch between a line and the line after it
// (whose letters all lie right of the stretch).
bool something_between(const QuadTreeOfLines& tree, const TextElementCandidate* line, const Box& stretch)
{
    LetterBoxes found;
    found.line = line;
    found.query = stretch;
    tree.visit_intersecting_elements(stretch, found);
    return !found.boxes.empty();
}
} // namespace

void LineFinder::join_pieces_across_word_spaces(QuadTreeOfLines& tree, int direction) const
{
    if (direction == 1)
        return;
    // Justified type in narrow columns spaces words by up to a few letter heights; a line cut at
    // such a space reads as two lines of half a sentence. Past that reach, or over a gutter,
    // the pieces stay apart.
    constexpr double max_gap = 3.0;
    tree.switch_mode(LINE_BOUNDING_BOX);
    for (bool joined = true; joined;) {
        joined = false;
        for (TextElementCandidate& p : tree.elements) {
            if (!tree.is_line(&p))
                continue;
            const Box g = p.get_global_bounding_box();
            const double h = levelled_height(&p);
            SimpleQuadTreeVisitor found;
            tree.visit_intersecting_elements(make_box(g.max_corner.x, g.min_corner.y, g.max_corner.x + max_gap * h, g.max_corner.y), found);
            TextElementCandidate* nearest = nullptr;
            double nearest_gap = 0;
            for (TextElementCandidate* q : found.visited) {
                if (q == &p || !tree.is_line(q))
                    continue;
                const Box b = q->get_global_bounding_box();
                const double gap = b.min_corner.x - g.max_corner.x;
                const double hq = levelled_height(q);
                const double hmin = std::min(h, hq), hmax = std::max(h, hq);
                if (gap <= 0 || gap > max_gap * hmin || hmax > 1.5 * hmin)
                    continue;
                // On one row: the two boxes share most of their height.
                const double shared = std::min(g.max_corner.y, b.max_corner.y) - std::max(g.min_corner.y, b.min_corner.y);
                if (shared < 0.7 * hmin)
                    continue;
                if (!nearest || gap < nearest_gap)
                    nearest = q, nearest_gap = gap;
            }
            if (!nearest)
                continue;
            TextElementCandidate* q = nearest;
            const Box b = q->get_global_bounding_box();
            // The letters on either side of the space share their row: on a turned page the
            // boxes of lines of neighbouring rows overlap.
            const Box& end = p.get_last_in_line()->get_local_bounding_box();
            const Box& start = q->get_local_bounding_box();
            if (std::min(end.max_corner.y, start.max_corner.y) - std::max(end.min_corner.y, start.min_corner.y) <
                0.5 * std::min(box_height(end), box_height(start)))
                continue;
            if (!one_line_of_print(p, *q))
                continue;
            const Box stretch = make_box(g.max_corner.x + 1, std::max(g.min_corner.y, b.min_corner.y), b.min_corner.x - 1,
                                         std::min(g.max_corner.y, b.max_corner.y));
            if (something_between(tree, &p, stretch))
                continue;
            const double letter = std::max(letter_height(&p), letter_height(q));
            // Only where other rows show the space is one of running text.
            if (what_runs_through(tree, &p, g, Span{g.max_corner.x, b.min_corner.x}, letter) != Through::text)
                continue;
            tree.merge_in_reading_order(&p, q, 2);
            joined = true;
        }
    }
}

namespace {
// Cuts a line's elements (in reading order) before element `cut`: the tail becomes a line of its
// own, and both pieces go back on `work` to be looked at again.
void split_line(QuadTreeOfLines& tree, const std::vector<TextElementCandidate*>& elems, size_t cut,
                std::vector<TextElementCandidate*>& work)
{
    const std::vector<TextElementCandidate*> tail(elems.begin() + long(cut), elems.end());
    for (TextElementCandidate* e : tail)
        tree.disconnect_from_line(e, e->get_first_in_line());
    TextElementCandidate* piece = tail[0];
    tree.insert_line(piece);
    for (size_t k = 1; k < tail.size(); ++k)
        piece = tree.merge_in_reading_order(piece, tail[k], 2);
    work.push_back(piece);
    for (TextElementCandidate* e : elems)
        if (tree.is_line(e) && e != piece)
            work.push_back(e);
}

// The next line of two elements or more on `work` (those that are no longer lines, or of one
// element, leave it); null when none is left. Each cut leaves two pieces of one element at
// least, so a walk that cuts ends.
TextElementCandidate* next_to_cut(const QuadTreeOfLines& tree, std::vector<TextElementCandidate*>& work)
{
    while (!work.empty()) {
        TextElementCandidate* head = work.back();
        work.pop_back();
        if (tree.is_line(head) && head->nb_elems_in_line() >= 2)
            return head;
    }
    return nullptr;
}
} // namespace

void LineFinder::cut_lines_at_gutters(QuadTreeOfLines& tree, int direction) const
{
    if (direction == 1)
        return;
    tree.switch_mode(LINE_BOUNDING_BOX);
    std::vector<TextElementCandidate*> work(tree.lines.begin(), tree.lines.end());
    while (TextElementCandidate* head = next_to_cut(tree, work)) {
        std::vector<TextElementCandidate*> elems;
        std::vector<double> heights;
        for (TextElementCandidate* e = head; e; e = e->next) {
            elems.push_back(e);
            heights.push_back(box_height(e->get_local_bounding_box()));
        }
        // The letters' height, not the line's: a line joined across columns of offset
        // baselines is taller.
        const double letter = common::upper_median(std::move(heights));
        std::stable_sort(elems.begin(), elems.end(), [](const TextElementCandidate* a, const TextElementCandidate* b) {
            return a->get_local_bounding_box().min_corner.x < b->get_local_bounding_box().min_corner.x;
        });
        const Box line_box = head->get_global_bounding_box();
        double reach = elems[0]->get_local_bounding_box().max_corner.x;
        size_t cut = 0;
        for (size_t k = 1; k < elems.size() && !cut; ++k) {
            const Box& b = elems[k]->get_local_bounding_box();
            const Span gap{reach, b.min_corner.x};
            reach = std::max(reach, b.max_corner.x);
            // A gutter is at least about a letter's height wide; a word space of justified type
            // can be as wide, so the stripe decides.
            if (gap.x1 - gap.x0 >= letter && what_runs_through(tree, head, line_box, gap, letter) == Through::gutter)
                cut = k;
        }
        if (!cut)
            continue;
        split_line(tree, elems, cut, work);
    }
}

bool rule_at(const common::Image& page, int x, int y0, int y1, int min_length)
{
    if (x < 0 || x >= page.width() || y0 < 0 || y1 >= page.height() || y0 > y1)
        return false;
    for (int y = y0; y <= y1; ++y)
        if (!page.get_pixel(x, y))
            return false;
    auto reach = [&](int from, int step) {
        int last = from;
        for (int y = from + step; y >= 0 && y < page.height(); y += step) {
            if (page.get_pixel(x, y))
                last = y;
            else if (std::abs(y - last) > 1)
                break;
        }
        return std::abs(last - from);
    };
    return y1 - y0 + reach(y0, -1) + reach(y1, 1) >= min_length;
}

void LineFinder::cut_lines_at_rules(QuadTreeOfLines& tree, const common::Image& binarized) const
{
    tree.switch_mode(LINE_BOUNDING_BOX);
    std::vector<TextElementCandidate*> work(tree.lines.begin(), tree.lines.end());
    while (TextElementCandidate* head = next_to_cut(tree, work)) {
        std::vector<TextElementCandidate*> elems;
        for (TextElementCandidate* e = head; e; e = e->next)
            elems.push_back(e);
        std::stable_sort(elems.begin(), elems.end(), [](const TextElementCandidate* a, const TextElementCandidate* b) {
            return a->get_local_bounding_box().min_corner.x < b->get_local_bounding_box().min_corner.x;
        });
        const Box line_box = head->get_global_bounding_box();
        const double height = box_height(line_box);
        const float slope = head->get_slope();
        // The rows the line's letters share (the middle half of its box): a rule runs through
        // them all, a letter of the rows above or below reaches into a few at most.
        const double top = line_box.min_corner.y + 0.25 * height, bottom = line_box.max_corner.y - 0.25 * height;
        double reach = elems[0]->get_local_bounding_box().max_corner.x;
        size_t cut = 0;
        for (size_t k = 1; k < elems.size() && !cut; ++k) {
            const Box& b = elems[k]->get_local_bounding_box();
            const int x0 = int(std::ceil(reach)), x1 = int(std::floor(b.min_corner.x)) - 1;
            reach = std::max(reach, b.max_corner.x);
            for (int x = x0; x <= x1 && !cut; ++x) {
                const double shift = double(slope) * x;
                if (rule_at(binarized, x, int(std::floor(top + shift)), int(std::ceil(bottom + shift)), int(2.5 * height)))
                    cut = k;
            }
        }
        if (!cut)
            continue;
        split_line(tree, elems, cut, work);
    }
}

void LineFinder::remove_lines_not_text(QuadTreeOfLines& tree) const
{
    StepLog log(settings_, "remove_lines_not_text_" + tree.name + ".txt");
    const std::vector<TextElementCandidate*> snapshot(tree.lines.begin(), tree.lines.end());
    tree.switch_mode(LINE_BOUNDING_BOX);
    int sum_h = 0, sum_n = 0;
    std::vector<TextElementCandidate*> short_lines;
    for (TextElementCandidate* h : snapshot) {
        const int n = h->nb_elems_in_line();
        if (n < 3) {
            tree.remove_line(h);
            tree.insert_image(h);
            short_lines.push_back(h);
        } else {
            sum_h = int(float(sum_h) + h->get_line_stats().line_height_estimation() * float(n));
            sum_n += n;
        }
    }
    if (sum_n == 0)
        return;
    const float average = float(sum_h / sum_n);
    common::L1<TextElementCandidate*, TextElementCandidateContainer> dist(&tree);
    for (TextElementCandidate* s : short_lines) {
        TextElementCandidate* nearest = nullptr;
        const double d = tree.tree.find_nearest(s, nearest, dist);
        if (!nearest)
            continue;
        const float hs = s->get_line_stats().line_height_estimation();
        const float hn = nearest->get_line_stats().line_height_estimation();
        if (!(2 * hs > average && hs < 2 * average))
            continue;
        const bool neighbour = nearest->has_compatible_stroke_width(*s, nullptr) && hn < 2 * hs && hs < 2 * hn;
        if (neighbour || (d > 2 * average && s->is_likely_text_element_strict(average))) {
            tree.remove_image(s);
            tree.insert_line(s);
        }
    }
}

namespace {
// Whether the whole of line r lies on one piece of the inverse line v: the paper of a box or a
// ruled table's cell round its text, no taller than a row. The counters of white letters on black never make a line
// that fits in one letter.
bool on_its_paper(const TextElementCandidate* v, const TextElementCandidate* r)
{
    const Box line = r->get_global_bounding_box();
    for (const TextElementCandidate* e = v->get_first_in_line(); e; e = e->next) {
        const Box& paper = e->get_local_bounding_box();
        // a cell's paper, a row high; not the paper of a whole page or column round its lines
        if (paper.min_corner.x <= line.min_corner.x && paper.min_corner.y <= line.min_corner.y &&
            paper.max_corner.x >= line.max_corner.x && paper.max_corner.y >= line.max_corner.y &&
            box_height(paper) <= 2.5 * box_height(line))
            return true;
    }
    return false;
}
} // namespace

void LineFinder::merge_inverted_to_lines(QuadTreeOfLines& regular, QuadTreeOfLines& inverted) const
{
    StepLog log(settings_, "merge_inverted_to_lines" + regular.name + ".log");
    std::ostream* out = log.get();
    const std::vector<TextElementCandidate*> snapshot(inverted.lines.begin(), inverted.lines.end());
    for (TextElementCandidate* v : snapshot) {
        SimpleQuadTreeVisitor found;
        regular.visit_intersecting_elements(v->get_global_bounding_box(), found);
        for (TextElementCandidate* r : found.visited) {
            if (!regular.is_line(r))
                continue;
            const LineStatistics& lv = v->get_line_stats();
            const LineStatistics& lr = r->get_line_stats();
            float score = 0;
            if (!lv.is_likely_inside_line(lr.mean, score) && !lr.is_likely_inside_line(lv.mean, score))
                continue;
            const int dv = v->nb_elems_in_line(), er = r->nb_elems_in_line();
            if (out)
                *out << "found two lines that are overlapping : inverted =" << v->id << " with regular line=" << r->id
                     << "\n";
            bool drop_inverted;
            const char* why = nullptr; // the log's reason, when a rule of one text decides
            std::ostringstream counted;
            if (dv == 1) {
                drop_inverted = true, why = "inverted line has only 1 elem : removing";
            } else if (er == 1) {
                drop_inverted = false, why = "intersecting line has only 1 elem : removing";
            } else if (on_its_paper(v, r)) {
                drop_inverted = true; // the paper of a ruled table's cell round its text
                why = "inverted line is the paper round the regular line : removing";
            } else if (dv <= 3) {
                drop_inverted = true;
                counted << "inverted line has only " << dv << "elems : removing";
            } else if (er == 2) {
                drop_inverted = false, why = "intersecting line has only 2 elems : removing";
            } else if (lr.nb_pixels > 4 * int64_t(lv.nb_pixels)) {
                drop_inverted = true; // the page's own line holds far more ink
                counted << "nbPixRegular(" << lr.nb_pixels << ") >> nbPixInverted (" << lv.nb_pixels
                        << "): removing inverted line";
            } else if (lv.nb_pixels > 4 * int64_t(lr.nb_pixels)) {
                drop_inverted = false;
                counted << "nbPixRegular(" << lr.nb_pixels << ") << nbPixInverted (" << lv.nb_pixels
                        << "): removing intersecting line";
            } else if ((drop_inverted = er >= dv)) {
                counted << "nbElemInverted(" << dv << ") <= nbElemRegularLine (" << er << "): removing inverted line";
            } else {
                counted << "nbElemInverted(" << dv << ") > nbElemRegularLine(" << er << ") : removing intersecting line";
            }
            if (out)
                *out << (why ? why : counted.str()) << "\n";
            if (drop_inverted) {
                inverted.remove_line(v);
                break;
            }
            regular.remove_line(r);
        }
    }
}

void LineFinder::create_basic_segmented_text(const common::Image& grey, const common::Image& binarized, int direction,
                                             BasicSegmentedText& text) const
{
    text.clear();
    text.binarized_image = &binarized;
    text.grey_level_image = &grey;
    text.global_text_direction = common::TextDirection(direction);
}

void LineFinder::add_to_basic_segmented_text(const HeadSet& heads, BasicSegmentedText& text, int direction, bool inverted) const
{
    const std::vector<TextElementCandidate*> order = heads_in_reading_order(heads, direction);
    for (size_t k = 0; k < order.size(); ++k) {
        TextElementCandidate* p = order[k];
        TextElementCandidate* last = p->get_last_in_line();
        Box u = last->get_local_bounding_box();
        for (TextElementCandidate* e = last; e; e = e->previous) {
            const Box& b = e->get_local_bounding_box();
            u.min_corner.x = std::min(u.min_corner.x, b.min_corner.x), u.min_corner.y = std::min(u.min_corner.y, b.min_corner.y);
            u.max_corner.x = std::max(u.max_corner.x, b.max_corner.x), u.max_corner.y = std::max(u.max_corner.y, b.max_corner.y);
        }
        int32_t previous_blob = -1;
        for (TextElementCandidate* e = last; e; e = e->previous) {
            boost::shared_ptr<common::BasicImage> image;
            int pixels = 0;
            {
                std::shared_lock lock(mutex_);
                image = e->component->get_image();
                pixels = e->component->nb_pixels();
            }
            const AtomId atom(text.atoms.add(BasicSegmentedAtom(e->get_local_bounding_box(), common::BasicImage(static_cast<const common::Image&>(*image)), pixels)).id);
            BasicSegmentedBlob blob(e->get_local_bounding_box(), *image, 1.0, {common::ID<BasicSegmentedAtom>(atom.id)},
                                    common::ID<BasicSegmentedBlob>(previous_blob), common::ID<BasicSegmentedBlob>(), pixels);
            text.blobs.push_back(blob);
            previous_blob = int32_t(text.blobs.size() - 1);
        }
        BasicSegmentedWord word;
        word.first_blob = previous_blob;
        word.box = u;
        word.proba_of_existence = 1.0;
        text.words.push_back(word);
        BasicSegmentedLine line;
        line.bounding_box = line.statistical_box = u;
        line.first_word = int32_t(text.words.size() - 1);
        line.next_line = k + 1 < order.size() ? int32_t(text.lines.size() + 1) : -1;
        const double w = box_width(u), h = box_height(u);
        line.proba_of_existence = std::atan(direction == 1 ? h / w : w / h) / 1.5708;
        line.is_inverted = inverted;
        text.lines.push_back(line);
    }
}

} // namespace ocr_rnn
