// A view on a rectangle of another image, and the grey copy of an image.
#pragma once

#include "image/basic_box.h"
#include "image/image.h"

namespace common {

class BoxedImage : public Image {
public:
    BoxedImage() = default;
    BoxedImage(Image& image, const BasicBox<double>& box);
    BoxedImage(Image& image, const BasicBox<double>& box, bool fit);
    BoxedImage(Image& image, const double& right, const double& bottom, const double& left, const double& top);

    int height() const override { return int(box_.bottom() - box_.top()); }
    int width() const override { return int(box_.right() - box_.left()); }
    int byte_width() const override { return image_->byte_width(); }
    int x_resolution() const override { return image_->x_resolution(); }
    int y_resolution() const override { return image_->y_resolution(); }
    ImageType type() const override { return image_ ? image_->type() : IMAGE_TYPE_NONE; }
    unsigned char* get_nth_line(int n) const override;
    int get_indent() const override;
    unsigned int get_pixel(int x, int y) const override;
    void set_pixel(int x, int y, unsigned int value) override;
    void force_resolution_in_range(int low, int high) override { image_->force_resolution_in_range(low, high); }

    bool fit_box_in_original_image();
    const BasicBox<double>& box() const { return box_; }
    Image* underlying() const { return image_; }

    static unsigned int fast_get_pixel_binary_image(const unsigned char* row, int x, int indent)
    {
        return (row[(x + indent) >> 3] >> (7 - (x + indent) % 8)) & 1;
    }

private:
    Image* image_ = nullptr;
    BasicBox<double> box_{0, 0, 0, 0};
};

class GreyLevelImage : public BasicImage {
public:
    explicit GreyLevelImage(const Image& source);

    // Grey copy of an RGB image made by the pre-processing module's colour-to-grey conversion;
    // `Table` is the module's function table, of which `bi_color2greybuf` is used.
    template <class Table>
    GreyLevelImage(const Image& source, const Table& functions, int smoothing, bool selective);
    ~GreyLevelImage() override = default;
};

struct LineOfImageContext {
    const Image* image;
    int row;
};
// Row callback handed to the pre-processing module: flag 0 restarts at row 0.
int get_line_of_image(void* context, int next, unsigned char* destination);

template <class Table>
GreyLevelImage::GreyLevelImage(const Image& source, const Table& functions, int smoothing, bool selective)
    : BasicImage({ source.width(), source.height() }, IMAGE_TYPE_GREY, source.x_resolution(), source.y_resolution())
{
    LineOfImageContext context{&source, 0};
    const int w = source.width(), h = source.height();
    functions.bi_color2greybuf(smoothing & 0xFF, get_line_of_image, &context, nullptr, 3, w,
                               std::min(source.x_resolution(), source.y_resolution()), 0, w, 0, h, image(),
                               buffer_size(), 1, selective);
}

} // namespace common
