// One connected component as the line finder sees it: its statistics, its stroke width from
// the erosion profile, the shape and compatibility tests, and its place in a chain (a line, an
// image zone or a border) kept in reading order.
#pragma once
#include "line_statistics.h"
#include <iosfwd>
#include <vector>

namespace ocr_rnn {

class TextElementCandidate {
public:
    // slope: the page's line slope; the statistics are taken on the page levelled by it.
    TextElementCandidate(common::ConnectedComponent& component, int id, float slope = 0);
    // Copies the measurements, never the chain links.
    TextElementCandidate(const TextElementCandidate& other);
    TextElementCandidate& operator=(const TextElementCandidate&) = delete;

    int id;
    TextElementCandidate* next = nullptr;
    TextElementCandidate* previous = nullptr;
    common::ConnectedComponent* component;

    const common::BasicBox<double>& get_local_bounding_box() const { return local_statistics.box; }
    const LineStatistics& get_line_stats() const;
    common::BasicBox<double> get_global_bounding_box() const { return get_line_stats().box; }
    const LineStatistics& get_local_stats() const { return local_statistics; }
    // A cut replaced the component: statistics from the new one, the line's marked stale.
    void replace_component(common::ConnectedComponent& replacement);
    // The slope the statistics are levelled by; a point (x, y) of the statistics lies on the
    // picture's row y + slope * x.
    float get_slope() const { return slope_; }
    // Re-levels the statistics of this element and of its line by another slope.
    void set_slope(float slope);

    // Chain.
    TextElementCandidate* get_first_in_line() const;
    TextElementCandidate* get_last_in_line() const;
    bool is_first_in_line() const { return !previous; }
    bool is_last_in_line() const { return !next; }
    int nb_elems_in_line() const;
    bool contains_element(const TextElementCandidate* other) const;
    void connect(TextElementCandidate* other);
    TextElementCandidate* merge_in_reading_order(TextElementCandidate* other, int direction);
    TextElementCandidate* sort_in_reading_order(int direction);
    bool is_in_reading_order(int direction) const;
    // Unlinks this element from the chain headed by first; the chain's head afterwards (null
    // when this element was alone).
    TextElementCandidate* disconnect_from_line(TextElementCandidate* first);
    void set_line_stats_not_up_to_date();
    bool has_loop() const;
    // Whether the cached line statistics agree with statistics rebuilt from the chain.
    bool check_line_stats() const;

    // Stroke width.
    float get_local__average_stroke_width() const;
    float get_stroke_width_variance() const;
    float compute_average_stroke_width_of_full_line() const;
    float compute_stroke_width_variance_of_full_line(float& mean, int& count) const;
    int total_pixels_eroded() const { return total_eroded; }

    // Shape tests.
    bool is_not_too_big_or_too_small() const;
    bool has_acceptable_width_height_ratio() const;
    bool has_acceptable_width_height_ratio_strict() const;
    bool has_acceptable_stoke_width_variance() const;
    bool has_acceptable_stoke_width_variance_strict() const;
    bool is_likely_text_element() const;
    bool is_not_too_big_or_too_small_strict(float reference_height) const;
    bool is_likely_text_element_strict(float reference_height) const;

    // Compatibility tests.
    bool is_likely_next_in_line(const TextElementCandidate& other, int direction) const;
    bool has_compatible_stroke_width(const TextElementCandidate& other, std::ostream* log) const;
    bool has_compatible_stroke_width_or_smaller(const TextElementCandidate& other, std::ostream* log) const;
    bool contains_fully_compatible(const TextElementCandidate& other, std::ostream* log, bool one_way) const;

private:
    void compute_average_stroke_width() const;
    void measure_if_needed() const;
    void invalidate_from();
    static void relink(const std::vector<TextElementCandidate*>& order);

    float slope_ = 0;
    LineStatistics local_statistics;
    mutable LineStatistics line_statistics;
    mutable bool line_statistics_up_to_date = true;
    mutable float average_stroke_width_ = 0;
    mutable float stroke_width_variance_ = 0;
    mutable int total_eroded = 0;
    mutable int64_t weighted_depth_sum = 0;
    mutable int64_t weighted_square_depth_sum = 0;
};

} // namespace ocr_rnn
