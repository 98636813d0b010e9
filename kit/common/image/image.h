// The image interface of the kit and its concrete buffer. Failures are thrown as
// common::KitError with their text.
#pragma once

#include "base/basic_exception.h"
#include "image/basic_box.h"

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace common {

enum ImageType : int32_t {
    IMAGE_TYPE_NONE = 0,
    IMAGE_TYPE_BINARY = 1, // 1 bit a pixel, MSB first, 1 is black, rows padded to 32 bits
    IMAGE_TYPE_GREY = 2,   // 1 byte a pixel, 0 is black
    IMAGE_TYPE_RGB = 3,    // red, green, blue bytes
    IMAGE_TYPE_FOUR = 4,   // 4 bytes a pixel, buffer only
};

// Bit tables of the library; bit positions count from the most significant bit.
extern const std::array<uint8_t, 8> one_at_nth_position_in_byte;
extern const std::array<uint8_t, 8> zero_at_nth_position_in_byte;
extern const std::array<uint8_t, 256> nb_black_pixels_one_byte;
extern const std::array<uint8_t, 9> mask_n_zeros_left;
extern const std::array<uint8_t, 9> mask_n_zeros_right;
extern const std::array<uint8_t, 9> mask_n_ones_left;
extern const std::array<uint8_t, 9> mask_n_ones_right;
extern const std::array<std::array<uint8_t, 8>, 256> convert_black_and_white_to_gray;
extern const std::array<int32_t, 256> index_first_black_bit;
extern const std::array<int32_t, 256> index_last_black_bit;
extern const std::array<int32_t, 256> index_first_white_bit;

enum Direction : int32_t {
    DIRECTION_LEFT = 0,  // result (x, y) from (x + n, y)
    DIRECTION_RIGHT = 1, // from (x - n, y)
    DIRECTION_UP = 2,    // from (x, y + n)
    DIRECTION_DOWN = 3,  // from (x, y - n)
    DIRECTION_NONE = 4,
};

struct RGBTriplet {
    uint8_t red = 0, green = 0, blue = 0;
    RGBTriplet operator+(const RGBTriplet& other) const;
    unsigned int to_int() const { return unsigned(red) << 16 | unsigned(green) << 8 | blue; }
};

// Sums of column numbers (and of their squares) of the black bits of byte value v at byte
// index k of a row (k < 100), shared between calls of fast_image_stats.
struct ImageStatsMappingTables {
    ImageStatsMappingTables();
    std::vector<int32_t> position_sums; // [k * 256 + v]
    std::vector<int32_t> square_sums;
};

// Grey level of a stroke of length min + m for lengths min..max (darker when longer).
std::vector<uint8_t> segment_levels(int min, int max);

class Image;
bool current_pixel_has_at_least_one_intern_pixel_in_neighborhood(const std::vector<std::vector<int>>& labels, int row,
                                                                 int column);

// Byte width of a row of w pixels of the given type, in 64 bits (never overflows).
int64_t row_bytes(ImageType type, int64_t width);

class Image {
public:
    virtual ~Image() = default;
    virtual int height() const = 0;
    virtual int width() const = 0;
    virtual int byte_width() const = 0;
    virtual int x_resolution() const = 0;
    virtual int y_resolution() const = 0;
    virtual ImageType type() const = 0;
    virtual unsigned char* get_nth_line(int n) const = 0;
    virtual int get_indent() const { return 0; }
    virtual bool get_number_of_bands(int& bands) const;
    virtual unsigned int get_pixel(int x, int y) const = 0;
    virtual void set_pixel(int x, int y, unsigned int value) = 0;
    virtual void swap(Image& other);
    virtual void force_resolution_in_range(int low, int high);

    int nb_black_pixels() const;
    int slow_nb_black_pixels() const;

    // Placing another image at an offset (truncated toward zero); only the overlap changes.
    void add(const Image& other, const BasicCoordinate<double>& offset);
    void slow_add(const Image& other, const BasicCoordinate<double>& offset);
    void slow_add(const Image& other, const BasicCoordinate<double>& offset, unsigned int color);
    void mask(const Image& other, const BasicCoordinate<double>& offset);
    void slow_mask(const Image& other, const BasicCoordinate<double>& offset);
    void slow_sub(const Image& other, const BasicCoordinate<double>& offset);
    void slow_xor(const Image& other, const BasicCoordinate<double>& offset);
    void insert(const Image& other, const BasicCoordinate<double>& offset);
    void slow_insert(const Image& other, const BasicCoordinate<double>& offset);

    bool minimal_box_surround_black_pixels(BasicBox<double>& box) const;
    bool minimal_box_surround_black_pixels_only_x_axis(BasicBox<double>& box) const;
    bool minimal_box_surround_black_pixels_only_y_axis(BasicBox<double>& box) const;
    bool slow_minimal_box_surround_black_pixels(BasicBox<double>& box) const;
    bool slow_minimal_box_surround_black_pixels_only_x_axis(BasicBox<double>& box) const;
    bool slow_minimal_box_surround_black_pixels_only_y_axis(BasicBox<double>& box) const;

    void slow_shift(Direction direction, int n);
    bool operator==(const Image& other) const;
    bool almost_equals(const Image& other, int tolerance) const;
    bool not_more_than_x_percent_of_pixels_different(const Image& other, double x) const;
    void invert();
    void slow_replace_color(int old_color, int new_color);
    void create_n_parts_along_x_axis(std::vector<boost::shared_ptr<Image>>& parts, int n) const;
    void create_n_parts_along_y_axis(std::vector<boost::shared_ptr<Image>>& parts, int n) const;
    void extend_horizontal_segment_to_border(int length);
    void extend_vertical_segment_to_border(int length);

    // One-pixel 3 x 3 morphology and black-proportion normalization.
    void dilate_in_place();
    void dilate();
    void erode();
    bool normalize_image_with_given_proportion_of_black_pixels(double target, double tolerance, int blur_size);
    void blur_and_threshold_to_approach_given_proportion_of_black_pixels(int blur_size, double target);
    uint8_t find_best_threshold_to_reach_given_proportion_of_black_pixel(int ignored, double target) const;

    // Distances and measures between images of one size.
    int nb_black_pixels_no_match(const Image& other) const;
    int nb_black_pixels_no_match_slow(const Image& other) const;
    int get_nb_pixels_different(const Image& other) const;
    int hausdorff_distance(const Image& other, int limit) const;
    int hausdorff_distance_with_modified_image_to_dilate(const Image& first, const Image& second, const Image& third,
                                                         int limit) const;
    bool hausdorff_distance_lower_or_equals_to(const Image& other, int distance) const;
    int fast_distance_based_on_hausdorff(const Image& other, const Image* this_to_dilate,
                                         const Image* other_to_dilate) const;
    double precise_distance_with_coefs(const Image& other) const;
    int find_smallest_distance_to_black_pixel(int x, int y, int limit) const;
    void find_additional_black_pixels(const Image& first, const Image& second);
    void horizontal_projection(std::vector<int>& counts) const;
    void vertical_projection(std::vector<int>& counts) const;
    void fill_accumulator_hough_transform(std::vector<int>& accumulator, int& angles, int& distances) const;
    void fill_accumulator_hough_transform_with_given_accumulator_sizes(std::vector<int>& accumulator, int angles,
                                                                       int distances) const;
    void create_image_only_horizontal_segment(Image& result, int min, int max) const;
    void create_image_only_vertical_segment(Image& result, int min, int max) const;
    void fast_image_stats(double& mean_x, double& mean_y, double& dev_x, double& dev_y,
                          const boost::shared_ptr<ImageStatsMappingTables>* tables) const;
    Image& operator*=(double factor);

private:
    struct Overlap {
        int x0, y0, sx0, sy0, columns, rows;
    };
    Overlap overlap_with(const Image& other, const BasicCoordinate<double>& offset) const;
    template <class Op>
    void bytewise(const Image& other, const BasicCoordinate<double>& offset, Op op);
    template <class Op>
    void pixelwise(const Image& other, const BasicCoordinate<double>& offset, Op op);
    bool box_rows(int& top, int& bottom) const;
    bool box_columns(int top, int bottom, int& left, int& right) const;
};

// Width and height of an image in pixels, in this order everywhere (as OpenCV's Size): every
// constructor and reset of BasicImage takes its dimensions as one ImageSize, so a call written
// with the two numbers in the other order does not compile.
struct ImageSize {
    int width = 0;
    int height = 0;
};

// An image in one buffer, owned or borrowed. A page is megabytes: it is moved, and copied only
// by an explicit copy(). Sizes are checked where an image is built (KitError when negative, too
// large for one buffer, or a row stride shorter than a row).
class BasicImage : public Image {
public:
    BasicImage();
    BasicImage(ImageSize size, ImageType type, int x_res, int y_res);
    // An image of the size and type in a buffer of its own whose pixels are not cleared: for a
    // caller that writes every one (a picture of a photo's size cleared first costs its pages twice).
    static BasicImage unfilled(ImageSize size, ImageType type, int x_res, int y_res);
    // Borrows `buffer` (rows of the type's natural width, or of `byte_width` bytes).
    BasicImage(unsigned char* buffer, ImageSize size, ImageType type, int x_res, int y_res);
    BasicImage(unsigned char* buffer, ImageSize size, int byte_width, ImageType type, int x_res, int y_res);
    BasicImage(BasicImage&& other) noexcept;
    explicit BasicImage(const std::vector<std::vector<double>>& rows);
    explicit BasicImage(const std::vector<std::vector<int>>& rows);
    BasicImage(ImageSize size, const std::vector<double>& values);
    BasicImage(ImageSize size, const std::vector<int>& values, int minimum, int maximum);
    // A deep copy of any image, in a buffer of its own.
    explicit BasicImage(const Image& other);
    ~BasicImage() override;

    BasicImage& operator=(BasicImage&& other) noexcept;

    // A deep copy in a buffer of its own (also of a borrowed buffer).
    BasicImage copy() const;
    // Copies the pixels and geometry of `other` into this image, into its own buffer (also a
    // borrowed one) when the sizes match, else into a new buffer of its own.
    void copy_from(const BasicImage& other);

    void reset(ImageSize size, ImageType type, int x_res, int y_res);
    void reset(unsigned char* buffer, ImageSize size, ImageType type, int x_res, int y_res);
    void reset(const Image& other);
    void delete_buffer();
    int compute_byte_width(int width) const;

    int height() const override { return height_; }
    int width() const override { return width_; }
    int byte_width() const override { return byte_width_; }
    int x_resolution() const override { return x_res_; }
    int y_resolution() const override { return y_res_; }
    ImageType type() const override { return type_; }
    unsigned char* get_nth_line(int n) const override;
    unsigned int get_pixel(int x, int y) const override;
    void set_pixel(int x, int y, unsigned int value) override;
    void swap(Image& other) override;
    void force_resolution_in_range(int low, int high) override;
    virtual unsigned char* image() const { return buffer_; }

    int buffer_size() const { return buffer_size_; }
    bool owns_buffer() const { return owns_; }
    void set_resolution(int x_res, int y_res)
    {
        x_res_ = x_res;
        y_res_ = y_res;
    }

    void* get_first_line(void* destination);
    void* get_next_line(void* destination);

    void set_all_pixels_to_white();
    void set_all_pixels_to_black();
    void fast_invert_binary();
    unsigned char get_max_value() const;
    unsigned int get_max_value_rgb() const;
    void apply_offset(unsigned char offset);
    void replace_with_mask(const BasicImage& source, const BasicImage& mask);
    void mask_coincidental(const BasicImage& other);
    void binarize_in_grey_level(unsigned char threshold, bool inverted);
    void vertical_projection(std::vector<int>& counts) const;
    void horizontal_projection(std::vector<int>& counts) const;
    void slow_image_stats(double& mean_x, double& mean_y, double& dev_x, double& dev_y) const;

    void create_grey_level_from_binary(const Image& source);
    void create_grey_level_from_rgb(const Image& source);
    void create_normalized_grey_level_from_rgb(const Image& source);
    void create_rgb_from_grey_level(const Image& source);

    void from_color_to_grey(bool normalized);
    void from_grey_to_color();
    void from_binary_to_grey();
    void from_grey_to_binary(int threshold);
    void from_gray_to_binary_by_setting_non_zero_values();

    using Points = std::vector<std::pair<int, int>>;
    int process_horizontal_segment_left_to_right_from_point(int min_length, int& y, int& x, int& shifts,
                                                            Points& points, int& straight_length) const;
    int process_horizontal_segment_right_to_left_from_point(int min_length, int& y, int& x, int& shifts,
                                                            Points& points, int limit, int& straight_length) const;
    int process_vertical_segment_from_point_downward(int min_length, int& y, int& x, int& shifts, Points& points,
                                                     int& straight_length) const;
    int process_vertical_segment_from_point_upward(int min_length, int& y, int& x, int& shifts, Points& points,
                                                   int limit, int& straight_length) const;

private:
    BasicImage(const BasicImage& other);
    BasicImage& operator=(const BasicImage& other) = delete;

    // Releases the buffer (frees it when owned) and allocates an owned one of `bytes` bytes.
    void allocate(int64_t bytes, const char* failure);
    void copy_pixels_of(const Image& other);
    void release();
    void set_geometry(ImageSize size, ImageType type);
    // Becomes a `type` image of the source's size, each row made from the source's by `row`.
    void convert_rows(const Image& source, ImageType type,
        void (*row)(const unsigned char* source, unsigned char* destination, int width));
    int walk(int dir_x, int dir_y, int min_length, int& y, int& x, int& shifts, Points& points, int limit,
             int straight_start, int& straight_length) const;

    unsigned char* buffer_ = nullptr;
    int32_t buffer_size_ = 0;
    unsigned char* cursor_ = nullptr;
    int32_t height_ = 0;
    int32_t width_ = 0;
    int32_t byte_width_ = 0;
    int32_t x_res_ = 300;
    int32_t y_res_ = 300;
    ImageType type_ = IMAGE_TYPE_NONE;
    bool owns_ = true;
};

// Checked 64-bit size of height rows of byte_width bytes; throws when it does not fit the
// 32-bit buffer size of an image or a dimension is negative.
int32_t checked_buffer_size(int64_t height, int64_t byte_width);

extern const char* const IMAGE_TOO_LARGE;

} // namespace common
