// Run-length images and one-pass labelling of 8-connected components. A component is a
// chain of strokes (vertical sequences of runs) held in a pool that never moves its objects.
#pragma once

#include "image/basic_box.h"
#include "image/image.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace common {

struct Run {
    int32_t start = 0;
    int32_t end = 0; // inclusive
    Run() = default;
    Run(int s, int e) : start(s), end(e) {}
    bool operator==(const Run&) const = default;
    bool operator<(const Run& o) const { return start != o.start ? start < o.start : end < o.end; }
};

class LineOfRuns {
public:
    LineOfRuns() { runs.reserve(10); }
    void clear() { runs.clear(); }
    void init(const Image& image, int row);
    void init(const void* row, int indent, int width);
    void write_line(BasicImage& image, int row) const;
    void invert(int width, LineOfRuns& out) const;
    std::vector<Run> runs;
};

class ImageAsRuns {
public:
    explicit ImageAsRuns(const Image& image);
    ImageAsRuns(int width, int height);
    boost::shared_ptr<BasicImage> make_image() const;
    void add_runs(const std::vector<std::pair<const Run*, int>>& runs, const BasicCoordinate<double>& offset);
    boost::shared_ptr<ImageAsRuns> invert() const;
    std::vector<LineOfRuns> lines;
    int width = 0;
    int height = 0;
};

class Stroke {
public:
    using RunAt = std::pair<const Run*, int>;
    void init(const Run* run, int row, bool keep_runs);
    void update(const Run* run, int row, bool keep_runs);
    int nb_pixels() const;
    boost::shared_ptr<BasicImage> get_image() const;
    int L1_distance(const Stroke& other) const;
    void recompute_bounding_box();
    void push_all_runs_below_y_into_other_stroke(Stroke& other, int y);
    void split_stroke_horizontally(Stroke& upper, Stroke& lower, int y) const;

    BasicBox<int> box; // right + 1, bottom + 1, left, top
    std::vector<RunAt> runs;
};

class ConnectedComponent : public Stroke {
public:
    ConnectedComponent* get_first_element();
    ConnectedComponent* get_last_element();
    bool check_cache_consistency() const;
    BasicBox<int> get_bounding_box() const;
    int nb_pixels() const;
    int count_strokes() const;
    void get_runs(std::vector<RunAt>& out) const;
    boost::shared_ptr<BasicImage> get_image() const;
    int L1_distance(const Stroke& other) const;
    int L1_distance(const ConnectedComponent& other) const;

    ConnectedComponent* previous = nullptr;
    ConnectedComponent* next = nullptr;
    ConnectedComponent* cached_last = nullptr;
    ConnectedComponent* cached_first = nullptr;
};

// Hands out objects from fixed blocks; objects never move and are freed only with the pool.
template <class T>
class NoDeletePoolAllocator {
public:
    explicit NoDeletePoolAllocator(size_t block_size) : block_size_(block_size ? block_size : 1) {}
    NoDeletePoolAllocator(const NoDeletePoolAllocator&) = delete;
    NoDeletePoolAllocator& operator=(const NoDeletePoolAllocator&) = delete;
    T* new_empty_object()
    {
        if (blocks_.empty() || blocks_.back().size() == block_size_) {
            blocks_.emplace_back();
            blocks_.back().reserve(block_size_);
        }
        blocks_.back().emplace_back();
        return &blocks_.back().back();
    }
    size_t nb_blocks() const { return blocks_.size(); }
    template <class F>
    void for_each(F f) const
    {
        for (const auto& b : blocks_)
            for (const auto& o : b)
                f(const_cast<T*>(&o));
    }

private:
    size_t block_size_;
    std::vector<std::vector<T>> blocks_;
};

class ConnectedComponentsOfImage {
public:
    // Pixels touching at a corner join with `connectivity` 8 (the default); with 4 only pixels
    // sharing an edge do.
    ConnectedComponentsOfImage(const Image& image, bool keep_runs, int connectivity = 8);
    explicit ConnectedComponentsOfImage(boost::shared_ptr<ImageAsRuns> runs);
    void process_image(const Image& image);

    // The components: the pool's elements that have no previous element, in pool order.
    std::vector<ConnectedComponent*> components() const;
    std::vector<ConnectedComponent*>::const_iterator begin();
    std::vector<ConnectedComponent*>::const_iterator end();

    std::pair<ConnectedComponent*, ConnectedComponent*> cut_CC_horizontally(ConnectedComponent& component, int y);
    boost::shared_ptr<std::vector<int>> get_labeled_image(int height, int width) const;
    boost::shared_ptr<BasicImage> print_components(int height, int width) const;
    boost::shared_ptr<BasicImage> print_strokes(int height, int width) const;
    const NoDeletePoolAllocator<ConnectedComponent>& pool() const { return pool_; }

private:
    void process_binary_image(const Image* image);
    ConnectedComponent* fresh(const Run* run, int row);

    NoDeletePoolAllocator<ConnectedComponent> pool_{10};
    bool keep_runs_ = true;
    int reach_ = 1; // how far beyond a run's end a run of the next row still touches it
    boost::shared_ptr<ImageAsRuns> runs_;
    std::vector<ConnectedComponent*> iteration_;
};

} // namespace common
