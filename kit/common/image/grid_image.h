// Grey images on a fixed N x N grid (N = 32 or 64), filled by bilinear resampling of a whole
// image or of a box of it. One design at two sizes.
#pragma once

#include "image/image.h"

#include <boost/filesystem/path.hpp>

#include <array>

namespace common {

template <int N>
class GridImage : public BasicImage {
public:
    GridImage();
    explicit GridImage(const BasicImage& source);
    GridImage(const BasicImage& source, double left, double right, double top, double bottom);

    void initialize();
    void resized_image_bilinear(const BasicImage& source);
    void resized_image_bilinear(const BasicImage& source, double left, double right, double top, double bottom);
    void binarize_and_write_to_tiff(const boost::filesystem::path& path) const;
    void swap(GridImage& other) { BasicImage::swap(static_cast<Image&>(other)); }
    void swap(Image& other) override;
    void reset(int height, int width, ImageType type);
    void reset(const Image& other);

    static const std::array<uint8_t, N> white_row;

protected:
    void make_binary(BasicImage& target, int threshold, int x_res, int y_res) const;
    static const char* format_error();
    static const char* swap_error();
    static const char* resize_error();

private:
    void fill_from(const BasicImage& source, bool box, double left, double right, double top, double bottom);
};

class Image32_32 : public GridImage<32> {
public:
    using GridImage<32>::GridImage;
    static const std::array<uint8_t, 32>& thirtyTwoWhitePixels_;
    void create_binary_from_current_image(BasicImage& target, int threshold) const
    {
        make_binary(target, threshold, x_resolution(), y_resolution());
    }
    void binarize_in_grey_level(int threshold);
};

class Image64_64 : public GridImage<64> {
public:
    using GridImage<64>::GridImage;
    static const std::array<uint8_t, 64>& sixtyFourWhitePixels_;
    void create_binary_from_current_image(BasicImage& target, int threshold) const
    {
        make_binary(target, threshold, target.x_resolution(), target.y_resolution());
    }
    // The flag is ignored: the grid's thresholding is never inverted (every caller passes false).
    virtual void binarize_in_grey_level(unsigned char threshold, bool inverted);
};

} // namespace common
