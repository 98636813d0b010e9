// Row-by-row labelling of the 8-connected components of a 1-bit page, keeping only the components
// still open: each row's runs join the components of the runs above that they touch, and after
// every row the caller visits the open components, finishing those that received no run.
#pragma once

#include "bits.h"

#include <cstdint>
#include <vector>

namespace prepro {

struct TrackedRun {
    int y, x0, x1;
};

struct TrackedComponent {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0; // x1 and y1 one past the last column and row
    int64_t pixels = 0;
    // Border length: 2 l + 2 for the first run of l pixels, 2 l + 4 less twice the overlap with the
    // run above for every further run; a merge adds the other count less twice the joining overlap.
    int64_t edges = 0;
    std::vector<TrackedRun> runs; // the runs gathered since the caller last took them
    bool touched = false;         // received a run in the row just added
    bool alive = false;
};

class ComponentTracker {
public:
    // Labels the runs of row y (sorted, disjoint).
    void add_row(int y, const std::vector<Span>& spans);

    // Visits every open component after a row: visit(component, finished) is told whether the
    // component received no run in the row just added (or `last` is set) and answers true to
    // release it. Components left open are visited again after the next row.
    template <typename Visit>
    void after_row(bool last, Visit visit)
    {
        // The labels of the row just added name roots only: the components merged into others are
        // no longer named anywhere and their slots can be reused.
        for (Labelled& r : previous_)
            r.label = find(r.label);
        size_t kept = 0;
        for (int id : open_) {
            TrackedComponent& c = comps_[size_t(id)];
            if (!c.alive)
                continue;
            const bool finished = last || !c.touched;
            if (visit(c, finished)) {
                release(id, free_);
            } else {
                c.touched = false;
                open_[kept++] = id;
            }
        }
        open_.resize(kept);
        free_.insert(free_.end(), merged_.begin(), merged_.end());
        merged_.clear();
    }

    // Every row of a page's columns [x0, x1) and rows [y0, y1) through add_row and after_row.
    template <typename Visit>
    void scan(const uint8_t* page, int64_t bpl, int x0, int x1, int y0, int y1, int colour, Visit visit)
    {
        std::vector<Span> spans;
        for (int y = y0; y < y1; ++y) {
            row_runs(page + int64_t(y) * bpl, x0, x1 - x0, spans, colour);
            add_row(y, spans);
            after_row(false, visit);
        }
        after_row(true, visit);
    }

private:
    struct Labelled {
        int x0, x1, label;
    };
    int open(const Span& sp, int y);
    // The component a label stands for now: merged components point at the one they joined.
    int find(int id)
    {
        while (parent_[size_t(id)] != id)
            id = parent_[size_t(id)] = parent_[size_t(parent_[size_t(id)])];
        return id;
    }
    void merge(int into, int from, int64_t joining_overlap);
    void release(int id, std::vector<int>& into);

    std::vector<TrackedComponent> comps_;
    std::vector<int> parent_;
    std::vector<int> free_, merged_, open_;
    std::vector<Labelled> previous_, current_;
};

} // namespace prepro
