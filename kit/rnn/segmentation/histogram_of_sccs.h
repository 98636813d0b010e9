// The vertical projection profile of a page's connected components: one cell per row at which
// a component begins or ends, each with the pixel count of the components open on the rows
// from it to the next cell. Components use the labelling's half-open boxes (rows top to
// bottom - 1), so a component one row tall begins at top and ends at top + 1 and counts in
// the profile like any other. The histogram does not own its components.
#pragma once

#include "image/connected_components.h"
#include "result/id.h"
#include "result/pool.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <unordered_set>
#include <vector>

namespace ocr
{

using SCC = common::ConnectedComponent;

class HistogramCell
{
public:
    int32_t delta = 0; // pixels of the components starting here minus those ending here
    int32_t nb_pixels = 0; // running sum, valid after a sum update
    std::vector<SCC*> sccs_starting_here;
    std::vector<SCC*> sccs_ending_here;

    void push_cell_starting_here(SCC* c);
    void push_cell_ending_here(SCC* c);
    void erase_sccs(const std::unordered_set<SCC*>& gone);
    bool empty() const { return sccs_starting_here.empty() && sccs_ending_here.empty(); }
    // Top row of the first starting component, else end row of the first ending one.
    double get_coordinate() const;
    bool check_consistency() const { return true; }
};

// Ascending tops.
struct SortConnectedComponentsTopToBottomMinCoord {
    bool operator()(const SCC* a, const SCC* b) const;
};
// Heap order: the component with the smallest end row first.
struct ReverseSortConnectedComponentsTopToBottomMaxCoord {
    bool operator()(const SCC* a, const SCC* b) const;
};

class HistogramOfSCCs
{
public:
    using CellId = common::ID<HistogramCell>;
    using Iterator = std::vector<SCC*>::const_iterator;

    // Every component must be added before the first query: later cells would not be in
    // coordinate order.
    void add(SCC* c) { pending_additions.push_back(c); }
    void remove(SCC* c) { pending_removals.insert(c); }
    void update();
    bool empty();
    CellId get_max();

    double get_coordinate(CellId c) const { return cells.data.at(c.id).first.get_coordinate(); }
    int nb_pixels(CellId c) const { return cells.data.at(c.id).first.nb_pixels; }
    Iterator begin_scc_starting_here(CellId c) const { return cell(c).sccs_starting_here.begin(); }
    Iterator end_scc_starting_here(CellId c) const { return cell(c).sccs_starting_here.end(); }
    Iterator begin_scc_ending_here(CellId c) const { return cell(c).sccs_ending_here.begin(); }
    Iterator end_scc_ending_here(CellId c) const { return cell(c).sccs_ending_here.end(); }
    CellId get_previous_cell(CellId c) const;
    CellId get_next_cell(CellId c) const;
    size_t nb_live_cells() const { return cells.nb_in_use(); }

    void make_histogram();
    void erase_pending();
    void update_sums();
    CellId push_new_histogram_cell() { return cells.add(HistogramCell()); }
    bool check_consistency() const { return true; }

    boost::shared_ptr<common::BasicImage> make_image() const;
    void print_image(const boost::filesystem::path& path) const;

    std::unordered_set<SCC*> pending_removals;
    std::vector<SCC*> pending_additions;
    common::Pool<HistogramCell> cells;

private:
    const HistogramCell& cell(CellId c) const { return cells.data.at(c.id).first; }
    bool live(int32_t i) const { return i >= 0 && size_t(i) < cells.data.size() && cells.data[i].second; }
};

} // namespace ocr
