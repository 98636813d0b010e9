// The erosion-profile line finder: groups the connected components of a page and of its
// inverse into text lines by stroke width and position, and writes them as segmented texts.
#pragma once
#include "quad_tree_of_lines.h"
#include "segmented_text.h"
#include <boost/filesystem/path.hpp>
#include <shared_mutex>

namespace ocr_rnn {

struct LineFinderSettings {
    int32_t text_direction = 2; // 3 also finds vertical lines
    bool debug = false;
    boost::filesystem::path debug_log_dir;
    int nb_threads = 1;
};

class LineFinder {
public:
    LineFinder(const LineFinderSettings& settings, std::shared_mutex& components_mutex)
        : settings_(settings), mutex_(components_mutex)
    {
    }

    // Fills horizontal (and vertical when the direction is 3; left untouched otherwise).
    void segment(const common::Image& grey, const common::Image& binarized, BasicSegmentedText& horizontal,
                 BasicSegmentedText& vertical) const;

    // The steps, public for their tests.
    void create_text_element_candidates_from_ccs(common::ConnectedComponentsOfImage& ccs, QuadTreeOfLines& tree) const;
    void create_text_element_candidates_from_ccs(common::ConnectedComponentsOfImage& ccs, QuadTreeOfLines& h,
                                                 QuadTreeOfLines& v) const;
    void create_lines_from_text_element_candidates(QuadTreeOfLines& tree, common::ConnectedComponentsOfImage& ccs,
                                                   int direction) const;
    // Levels the statistics of both horizontal trees by the page's line slope (none on a
    // straight page).
    void level_horizontal_trees(QuadTreeOfLines& regular, QuadTreeOfLines& inverted) const;
    void merge_lines(QuadTreeOfLines& tree, int direction) const;
    void remove_sccs_of_borders(QuadTreeOfLines& tree) const;
    void cut_big_sccs_that_cross_a_line(QuadTreeOfLines& tree, common::ConnectedComponentsOfImage& ccs, int direction) const;
    void merge_sccs_close_enough(QuadTreeOfLines& tree, int direction) const;
    // Joins a line to the line that goes on right after it on the same baseline: a piece that
    // falls outside the probe strip (a comma below the middle of the last letter) or a wide word
    // space otherwise cuts a line in two.
    void join_line_pieces(QuadTreeOfLines& tree, int direction) const;
    // Joins marks left alone (full stops, commas, the dot of a semicolon: too small and too solid
    // for the stroke-width tests) to the line on whose band they sit, so that they neither stand
    // as lines of their own nor widen the space that join_line_pieces bridges.
    void attach_marks(QuadTreeOfLines& tree, int direction) const;
    // Cuts a line where it crosses a column gutter: a gap in the line through which a white
    // stripe runs down the page, past lines above and below that have text on both sides of it.
    // The probes that build lines reach a few letter heights to the right, further than a
    // narrow gutter is wide.
    void cut_lines_at_gutters(QuadTreeOfLines& tree, int direction) const;
    // Joins the pieces of a line of justified type cut at its wide word spaces: two lines on
    // one row a few letter heights apart at most, with nothing between them, and no gutter.
    void join_pieces_across_word_spaces(QuadTreeOfLines& tree, int direction) const;
    void remove_lines_not_text(QuadTreeOfLines& tree) const;
    // Joins the small marks that the tests of text set aside as not text (a full stop, a hyphen
    // or a dash a few pixels tall, an accent apart from its capital, a list item's bullet) to
    // the line whose end, letters or start they stand by on its rows, so that the line's box
    // holds its last full stop and its accents.
    void attach_small_marks(QuadTreeOfLines& tree, int direction) const;
    // Cuts a line where a vertical rule runs through it (a ruled table's row taken across its
    // cells): a dark stroke in a gap between its letters through the line's rows, two and a
    // half times as long as the line is high (a bracket is hardly longer than the line), which
    // the recognizer would read as a bracket.
    void cut_lines_at_rules(QuadTreeOfLines& tree, const common::Image& binarized) const;
    void merge_inverted_to_lines(QuadTreeOfLines& regular, QuadTreeOfLines& inverted) const;
    void create_basic_segmented_text(const common::Image& grey, const common::Image& binarized, int direction,
                                     BasicSegmentedText& text) const;
    // Appends the lines of a set in reading order: top to bottom, lines side by side left to
    // right (top to bottom, then right to left for vertical text).
    void add_to_basic_segmented_text(const HeadSet& heads, BasicSegmentedText& text, int direction, bool inverted) const;

private:
    bool cut_candidate_that_belong_to_these_lines(TextElementCandidate* c, const std::vector<TextElementCandidate*>& group,
                                                  bool cut_upper_piece, QuadTreeOfLines& tree,
                                                  common::ConnectedComponentsOfImage& ccs,
                                                  std::vector<TextElementCandidate*>& candidates, std::ostream* log,
                                                  int direction) const;
    void cut_candidate_and_put_into_other_line(TextElementCandidate* c, TextElementCandidate* e, bool cut_upper_piece,
                                               QuadTreeOfLines& tree, common::ConnectedComponentsOfImage& ccs,
                                               std::vector<TextElementCandidate*>& candidates, std::ostream* log,
                                               int direction) const;

    LineFinderSettings settings_;
    std::shared_mutex& mutex_;
};

// Runs jobs on at most max_threads threads and waits for all; the first failing job's error
// (in posting order) is raised on the calling thread as a KitError.
void run_jobs(const std::vector<std::function<void()>>& jobs, int max_threads);

// Whether picture column x is black on every row from y0 to y1 and on a run through them at
// least min_length long (a one-pixel break, as a compressed page leaves in a thin rule, holds).
bool rule_at(const common::Image& page, int x, int y0, int y1, int min_length);

// The line heads of a set in reading order.
std::vector<TextElementCandidate*> heads_in_reading_order(const HeadSet& heads, int direction);

} // namespace ocr_rnn
