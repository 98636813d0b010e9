#include "image/boxed_image.h"

#include <algorithm>
#include <cstring>

namespace common {

BoxedImage::BoxedImage(Image& image, const BasicBox<double>& box) : image_(&image), box_(box) {}

BoxedImage::BoxedImage(Image& image, const BasicBox<double>& box, bool fit) : image_(&image), box_(box)
{
    if (fit)
        fit_box_in_original_image();
}

BoxedImage::BoxedImage(Image& image, const double& right, const double& bottom, const double& left,
                       const double& top)
    : image_(&image), box_(right, bottom, left, top)
{
}

unsigned char* BoxedImage::get_nth_line(int n) const
{
    const int r = int(n + box_.top());
    unsigned char* row = image_->get_nth_line(r);
    if (!row)
        return nullptr;
    switch (image_->type()) {
    case IMAGE_TYPE_BINARY:
        return row + 4 * (int(box_.left()) >> 5);
    case IMAGE_TYPE_GREY:
        return row + int(box_.left());
    case IMAGE_TYPE_RGB:
        return row + int(3 * box_.left());
    default:
        return nullptr;
    }
}

int BoxedImage::get_indent() const
{
    if (!image_ || image_->type() != IMAGE_TYPE_BINARY)
        return 0;
    return (int(box_.left()) & 31) + image_->get_indent();
}

unsigned int BoxedImage::get_pixel(int x, int y) const
{
    const unsigned char* p = get_nth_line(y);
    switch (type()) {
    case IMAGE_TYPE_BINARY:
        return fast_get_pixel_binary_image(p, x, get_indent());
    case IMAGE_TYPE_GREY:
        return p[x];
    case IMAGE_TYPE_RGB:
        return unsigned(p[3 * x]) << 16 | unsigned(p[3 * x + 1]) << 8 | p[3 * x + 2];
    default:
        return 0;
    }
}

void BoxedImage::set_pixel(int x, int y, unsigned int value)
{
    unsigned char* p = get_nth_line(y);
    switch (type()) {
    case IMAGE_TYPE_BINARY: {
        const int pos = x + get_indent();
        if (value)
            p[pos >> 3] |= one_at_nth_position_in_byte[pos & 7];
        else
            p[pos >> 3] &= zero_at_nth_position_in_byte[pos & 7];
        break;
    }
    case IMAGE_TYPE_GREY:
        p[x] = uint8_t(value);
        break;
    case IMAGE_TYPE_RGB:
        p[3 * x] = uint8_t(value >> 16);
        p[3 * x + 1] = uint8_t(value >> 8);
        p[3 * x + 2] = uint8_t(value);
        break;
    default:
        break;
    }
}

bool BoxedImage::fit_box_in_original_image()
{
    const BasicBox<double> before = box_;
    box_.left() = std::max(box_.left(), 0.0);
    box_.top() = std::max(box_.top(), 0.0);
    box_.right() = std::min(box_.right(), double(image_->width()));
    box_.bottom() = std::min(box_.bottom(), double(image_->height()));
    if (box_.right() < box_.left())
        box_.right() = box_.left() = std::max(box_.right(), 0.0);
    if (box_.bottom() < box_.top())
        box_.bottom() = box_.top() = std::max(box_.bottom(), 0.0);
    return !(before == box_);
}

int get_line_of_image(void* context, int next, unsigned char* destination)
{
    auto* c = static_cast<LineOfImageContext*>(context);
    c->row = next == 0 ? 0 : c->row + 1;
    // A view's rows are its own pixels' bytes; its byte width is its parent's stride.
    const int64_t n = std::min<int64_t>(c->image->byte_width(), row_bytes(c->image->type(), c->image->width()));
    std::memcpy(destination, c->image->get_nth_line(c->row), size_t(n));
    return 0;
}

GreyLevelImage::GreyLevelImage(const Image& source)
    : BasicImage({ source.width(), source.height() }, IMAGE_TYPE_GREY, source.x_resolution(), source.y_resolution())
{
    const int xr = source.x_resolution(), yr = source.y_resolution();
    switch (source.type()) {
    case IMAGE_TYPE_RGB:
        create_grey_level_from_rgb(source);
        break;
    case IMAGE_TYPE_BINARY:
        create_grey_level_from_binary(source);
        break;
    case IMAGE_TYPE_GREY:
        reset(source);
        break;
    default:
        break;
    }
    set_resolution(xr, yr);
}

} // namespace common
