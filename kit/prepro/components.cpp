#include "components.h"

#include <algorithm>

namespace prepro {

namespace {

int64_t overlap(int a0, int a1, int b0, int b1) { return std::max(0, std::min(a1, b1) - std::max(a0, b0)); }

} // namespace

void ComponentTracker::add_row(int y, const std::vector<Span>& spans)
{
    current_.clear();
    size_t p = 0;
    for (const Span& sp : spans) {
        // Runs above that end left of this one touch no later run either.
        while (p < previous_.size() && previous_[p].x1 < sp.x0)
            ++p;
        int label = -1;
        const int64_t length = sp.x1 - sp.x0;
        for (size_t q = p; q < previous_.size() && previous_[q].x0 <= sp.x1; ++q) {
            const Labelled& above = previous_[q];
            const int64_t common = overlap(sp.x0, sp.x1, above.x0, above.x1);
            const int other = find(above.label);
            if (label < 0) {
                label = other;
                comps_[size_t(label)].edges += 2 * length + 4 - 2 * common;
            } else if (other != label) {
                merge(label, other, common);
            }
        }
        if (label < 0) {
            label = open(sp, y);
            comps_[size_t(label)].edges = 2 * length + 2;
        }
        TrackedComponent& c = comps_[size_t(label)];
        c.x0 = std::min(c.x0, sp.x0), c.x1 = std::max(c.x1, sp.x1), c.y1 = y + 1;
        c.pixels += length;
        c.touched = true;
        c.runs.push_back({y, sp.x0, sp.x1});
        current_.push_back({sp.x0, sp.x1, label});
    }
    previous_.swap(current_);
}

int ComponentTracker::open(const Span& sp, int y)
{
    int id;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        id = int(comps_.size());
        comps_.emplace_back();
        parent_.push_back(id);
    }
    parent_[size_t(id)] = id;
    // A reused slot keeps its run list's room: the list was emptied when the slot was released.
    TrackedComponent& c = comps_[size_t(id)];
    std::vector<TrackedRun> runs = std::move(c.runs);
    c = TrackedComponent{};
    c.runs = std::move(runs);
    c.x0 = sp.x0, c.x1 = sp.x1, c.y0 = y, c.y1 = y + 1;
    c.alive = true;
    open_.push_back(id);
    return id;
}

// Component `from` joins `into`, and its label points there from now on. The freed label is
// reused only after the next visit, once no list names it.
void ComponentTracker::merge(int into, int from, int64_t joining_overlap)
{
    TrackedComponent &a = comps_[size_t(into)], &b = comps_[size_t(from)];
    a.x0 = std::min(a.x0, b.x0), a.x1 = std::max(a.x1, b.x1);
    a.y0 = std::min(a.y0, b.y0), a.y1 = std::max(a.y1, b.y1);
    a.pixels += b.pixels;
    a.edges += b.edges - 2 * joining_overlap;
    a.touched = a.touched || b.touched;
    if (a.runs.size() < b.runs.size())
        a.runs.swap(b.runs);
    a.runs.insert(a.runs.end(), b.runs.begin(), b.runs.end());
    parent_[size_t(from)] = into;
    release(from, merged_);
}

void ComponentTracker::release(int id, std::vector<int>& into)
{
    TrackedComponent& c = comps_[size_t(id)];
    c.alive = false;
    c.runs.clear();
    into.push_back(id);
}

} // namespace prepro
