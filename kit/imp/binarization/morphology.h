// Binary-image morphology on 1-bit pictures (MSB first, 1 black, rows padded to 32 bits):
// removal of isolated pixels and the 8-neighbour dilation, both a byte at a time; run-based
// opening, erosion and dilation along rows and columns; pixel-wise combination; repeated
// dilation.
#pragma once

#include "components/connected_components.h"

namespace geometric {

class GeoDespeckle {
public:
    static bool removeIsolatedPixel(const common::BasicImage& source, common::BasicImage& destination);
    static bool removeIsolatedPixel(const unsigned char* source, int height, int width, int byte_width,
                                    unsigned char* destination);
};

class GeoMorphological {
public:
    static void dilate_xy(const common::Image& source, common::BasicImage& destination);
    static void dilate_xy(const unsigned char* source, unsigned char* destination, int height, int byte_width);

    static void open_x(common::Image& image, int length);
    static void open_y(common::Image& image, int length);
    static void erode_x(common::Image& image, int length);
    static void erode_y(common::Image& image, int length);
    static void dilate_x(common::Image& image, int length);
    static void dilate_y(common::Image& image, int length);

    // Raw forms: end column and end row exclusive.
    static void open_x(int length, unsigned char* pixels, int byte_width, int first_column, int end_column,
                       int first_row, int end_row);
    static void erode_x(int length, unsigned char* pixels, int byte_width, int first_column, int end_column,
                        int first_row, int end_row);
    static void dilate_x(int length, unsigned char* pixels, int byte_width, int first_column, int end_column,
                         int first_row, int end_row);
    static void open_y(int length, unsigned char* pixels, int byte_width, int first_column, int end_column,
                       int first_row, int end_row);
    static void erode_y(int length, unsigned char* pixels, int byte_width, int first_column, int end_column,
                        int first_row, int end_row);
    static void dilate_y(int length, unsigned char* pixels, int byte_width, int first_column, int end_column,
                         int first_row, int end_row);

    static void set_pixel_based_on_runs_for_open(int length, int byte_width, unsigned char* pixels, int row,
                                                 const RunsInLine& changes, std::vector<int>& state);
    static void set_pixel_based_on_runs_for_erode(int length, int byte_width, unsigned char* pixels, int row,
                                                  const RunsInLine& changes, std::vector<int>& state);
    static void set_pixel_based_on_runs_for_dilate(int length, int byte_width, unsigned char* pixels, int first_row,
                                                   int end_row, int row, const RunsInLine& changes,
                                                   std::vector<int>& state);

    static void or2(common::Image& a, const common::Image& b);
    static void xor2(common::Image& a, const common::Image& b);
    static void remove_denotation(common::Image& a, const common::Image& b);
};

class GeoMorphIterativeDilation {
public:
    void dilate_image_iterative(const common::BasicImage& image) const;
    int iterations = 0;
    bool clear_padding = false;
};

} // namespace geometric
