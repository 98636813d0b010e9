// Runs of foreground pixels and their grouping into 8- or 4-connected blobs by one top-to-bottom
// pass. A blob is a chain of vertical strokes kept in a pool that never frees single elements,
// so pointers to blobs stay valid while the calculator lives. On top: blob measures, drawing,
// label images, outlines, and the grey-level statistics that tell ink from pictures.
//
// Threads: a calculator and its blobs belong to one thread at a time.
#pragma once

#include "geometry/geo_types.h"
#include "image/image.h"

#include <boost/shared_ptr.hpp>

#include <list>
#include <memory>
#include <vector>

namespace geometric {

struct BinaryRun {
    int32_t start;
    int32_t end; // inclusive
};

class RunsInLine : public std::vector<BinaryRun> {
public:
    // Runs of 1-bits among `width` bits from `offset`, most significant bit first.
    void formulate_runs(const unsigned char* row, int offset, int width);
    // Runs of bytes other than 255 among `width` bytes from `offset`.
    void formulate_gray_runs(const unsigned char* row, int offset, int width);
};

class RunsInImage : public std::vector<RunsInLine> {
public:
    RunsInImage() = default;
    explicit RunsInImage(const common::Image& image);
};

class ConnectedComponentCalculator;
struct TextBlob;

// One recorded run of a stroke: the run in the calculator's table, its row and the next entry
// of the same stroke (-1 at the end).
struct StrokeRun {
    const BinaryRun* run;
    int32_t row;
    int32_t next;
};

struct BinaryStroke {
    int32_t pixel_count = 0;
    int32_t first_run = -1;
    int32_t last_run = -1;
    Geobox<int> box;
};

class BinaryConnectedComponent {
public:
    struct BlobNeighborForeBack {
        int32_t foreground = 0;
        int32_t average = 0;
        int32_t background = 0;
    };
    struct BlobNeighborCost {
        double edge_cost = 0.0;
        double foreground_cost = 0.0;
        double background_cost = 0.0;
        double background_samples = 0.0;
    };

    BinaryConnectedComponent* get_first_element();
    BinaryConnectedComponent* get_last_element();
    Geobox<int> get_bounding_box();
    int count_pixel();
    int count_stroke() const;
    void get_top_point(Geocoordinate<int>& point) const;
    void get_element_coordinates(std::vector<int>& xs, std::vector<int>& ys) const;
    void draw_blob_image(common::BasicImage& binary) const;
    void undraw_blob_image(common::BasicImage& binary) const;
    void draw_blob_image(common::BasicImage& grey, int value, int factor) const;

    void get_boundary(std::vector<int>& xs, std::vector<int>& ys, bool keep_all);
    bool is_thick_blob(const common::Image& binary) const;
    void fore_back_neighbor(const common::Image& binary, const common::Image& background_mask,
                            const common::Image& grey, int window, BlobNeighborForeBack& result) const;
    void compression_cost(const common::Image& binary, const common::Image& background_mask,
                          const common::Image& grey, int window, const BlobNeighborForeBack& averages,
                          BlobNeighborCost& cost) const;

    // Calls f(run, row) for every recorded run of this element and of the elements after it.
    template <class F>
    void for_each_run(F&& f) const;

    BinaryConnectedComponent* previous = nullptr;
    BinaryConnectedComponent* next = nullptr;
    BinaryConnectedComponent* last_cache = nullptr;
    BinaryConnectedComponent* first_cache = nullptr;
    BinaryStroke stroke;
    const ConnectedComponentCalculator* owner = nullptr;
};

// A pool whose blocks never move: 10, 20, 40 ... elements.
template <class T>
class NoDeletePoolAllocator {
public:
    explicit NoDeletePoolAllocator(int initial_capacity) : initial(std::max(1, initial_capacity)) {}
    T* new_empty_object()
    {
        if (blocks.empty() || blocks.back().used == blocks.back().capacity) {
            const int capacity = blocks.empty() ? initial : 2 * blocks.back().capacity;
            blocks.push_back({std::unique_ptr<T[]>(new T[size_t(capacity)]), capacity, 0});
        }
        Block& b = blocks.back();
        return &b.items[size_t(b.used++)];
    }
    bool first_block_empty() const { return blocks.empty() || blocks.front().used == 0; }
    void release_all() { blocks.clear(); }
    template <class F>
    void for_each(F&& f) const
    {
        for (auto& b : blocks)
            for (int i = 0; i < b.used; ++i)
                f(&b.items[size_t(i)]);
    }

private:
    struct Block {
        std::unique_ptr<T[]> items;
        int capacity;
        int used;
    };
    int initial;
    std::vector<Block> blocks;
};

class ConnectedComponentCalculator {
public:
    ConnectedComponentCalculator(bool keep_runs = true, bool eight_connected = true, int pool_capacity = 10);
    ConnectedComponentCalculator(const ConnectedComponentCalculator&) = delete;
    ConnectedComponentCalculator& operator=(const ConnectedComponentCalculator&) = delete;

    void formulate_connected_components(const common::BasicImage& image);
    bool isemptyblob() const { return pool.first_block_empty(); }
    // Whether an image has the size of the one formulated last (any size before a formulation).
    bool matches_formulated_size(const common::Image& image) const
    {
        return formulated_width < 0 || (image.width() == formulated_width && image.height() == formulated_height);
    }
    size_t size() const { return heads.size(); }
    // The blob heads in component order (pool order).
    const std::vector<BinaryConnectedComponent*>& blobs() const { return heads; }
    std::vector<BinaryConnectedComponent*>::const_iterator begin() const { return heads.begin(); }
    std::vector<BinaryConnectedComponent*>::const_iterator end() const { return heads.end(); }

    boost::shared_ptr<RunsInImage> obtain_runs_in_image(const common::BasicImage& image);
    void obtain_blob_contours_one_by_one(const common::BasicImage& image, std::vector<Geocoordinate<int>>& points);
    void calculate_label_image(const common::BasicImage& image, std::vector<int>& labels, int border);
    void calculate_blob_dimensions(const common::BasicImage& image, std::vector<int>& heights,
                                   std::vector<int>& widths);
    void calculate_blob_widths(const common::BasicImage& image, std::vector<int>& widths);
    void calculate_blob_heights(const common::BasicImage& image, std::vector<int>& heights);
    void calculate_feature_blobs(const common::BasicImage& image, std::list<TextBlob>& blobs);
    void obtain_blob_top_points(const common::BasicImage& image, std::vector<Geocoordinate<int>>& points);
    void create_images_formulated_with_selected_blobs(std::vector<int> selection, common::BasicImage& image) const;
    int calculate_largest_blob_bounding_box(Geobox<int>& box);
    int calculate_largest_blob_bounding_box(const std::vector<int>& xs, const std::vector<int>& ys, Geobox<int>& box,
                                            std::vector<int>& blob_xs, std::vector<int>& blob_ys);

    bool keep_runs;
    bool eight_connected;
    boost::shared_ptr<RunsInImage> runs_in_image;
    int connectivity_slack = 1;
    int formulated_width = -1;
    int formulated_height = -1;
    std::vector<StrokeRun> stroke_runs; // the recorded runs of every stroke, linked per stroke

private:
    friend class BinaryConnectedComponent;
    struct BeingProcessedStroke {
        BinaryConnectedComponent* component;
        const BinaryRun* run;
    };
    void formulate_if_empty(const common::BasicImage& image);
    BinaryConnectedComponent* new_stroke(const BinaryRun& run, int row);
    void update_stroke(BinaryStroke& stroke, const BinaryRun& run, int row);
    void init_strokes_of_first_line(const RunsInLine& runs);
    void process_line(const RunsInLine& runs, int row);
    void collect_heads();

    NoDeletePoolAllocator<BinaryConnectedComponent> pool;
    std::vector<BeingProcessedStroke> previous_row, current_row;
    std::vector<BinaryConnectedComponent*> heads;
    boost::shared_ptr<RunsInImage> work_runs; // the runs of the image being labelled
};

// A text blob: box, ink pixel count and the blob (in its calculator's pool).
struct TextBlob {
    TextBlob() = default;
    TextBlob(const Geobox<int>& b, unsigned a, BinaryConnectedComponent* c) : box(b), area(a), component(c) {}
    Geobox<int> box;
    uint32_t area = 0;
    BinaryConnectedComponent* component = nullptr;
};

// Bit tests on 1-bit rows (MSB first, 1 black).
class BinaryImageOperator {
public:
    static bool check_black_run(const unsigned char* row, int x, int count);
    static bool in_the_blob_contour(const unsigned char* row, int x, int y, int height, int width, int byte_width);
    static int calculate_background_average(const unsigned char* mask_row, const unsigned char* grey_row, int x,
                                            int y, int height, int width, int byte_width, int radius);
};

template <class F>
void BinaryConnectedComponent::for_each_run(F&& f) const
{
    for (const BinaryConnectedComponent* e = this; e; e = e->next)
        for (int32_t i = e->stroke.first_run; i >= 0; i = e->owner->stroke_runs[size_t(i)].next) {
            const StrokeRun& r = e->owner->stroke_runs[size_t(i)];
            f(*r.run, r.row);
        }
}

} // namespace geometric
