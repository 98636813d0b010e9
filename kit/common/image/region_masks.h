// Masks of speckled regions (binary pages) and dithered regions (grey pages), found from the
// counts of integral images over windows.
#pragma once

#include "image/basic_box.h"
#include "image/image.h"
#include "image/integral_image.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace common {

class SpeckleDetector {
public:
    bool is_window_containing_only_speckles(int area, int black, int inner_black, int horizontal, int vertical);
    bool is_window_part_of_speckles_region(int area, int horizontal, int vertical) const;
    void print_counters() const;

    bool debug = false;
    int32_t min_black_failures = 0;
    int32_t little_black_failures = 0;
    int32_t surrounded_by_white_failures = 0;
    int32_t speckles_only_failures = 0;
};

std::vector<BasicBox<double>> locate_speckles(const Image& page, int wx, int wy);
boost::shared_ptr<BasicImage> create_speckled_region_mask_slow(const Image& page, int wx, int wy);
boost::shared_ptr<BasicImage> create_speckled_region_mask(const Image& page, int wx, int wy);
// One decision per block of 8 x 8 pixels, with the sensitivity p (the limit is a * 2p / 300).
boost::shared_ptr<BasicImage> create_speckled_region_mask_with_subsampling(const Image& page, int p, int wx, int wy);
boost::shared_ptr<BasicImage> create_speckled_region_mask_with_subsampling(unsigned char* buffer, int width,
                                                                          int height, int byte_width, int p, int wx,
                                                                          int wy);

boost::shared_ptr<BasicImage> create_dithered_region_mask(const BasicImage& page, int& average_edge_length, int wx,
                                                          int wy, bool improve);
boost::shared_ptr<BasicImage> create_dithered_region_mask_fast(const BasicImage& page, int& average_edge_length,
                                                               int wx, int wy, int column_step, int row_step,
                                                               bool improve);
void construct_dithering_mask_circular_buffer(boost::shared_ptr<BasicImage>& mask, int wx, int wy,
                                              const BasicImage& full, const BasicImage& work, int factor, bool fine,
                                              int& average_edge_length, int column_step, int row_step);
void construct_dithering_mask(boost::shared_ptr<BasicImage>& mask, int wx, int wy, const BasicImage& work,
                              const IntegralImage& full, const IntegralImage& work_transitions,
                              const IntegralImage& work_segments, int factor, bool fine, int& average_edge_length);
void calculate_average_edge_length(const BasicImage& image, int width, int height, int& edges, int& average);
void calculate_average_edge_length(const IntegralImage& integral, int width, int height, int& edges, int& average);
void apply_automatic_downsampling(const BasicImage& image, int edges, int average, IntegralImage& integral,
                                  BasicImage& work, int& factor, bool& fine);
void scale_down_window_size(int& wx, int& wy, int factor);
void improve_mask_via_morphological_operators(boost::shared_ptr<BasicImage>& mask);
unsigned upper_power_of_2(unsigned n);

} // namespace common
