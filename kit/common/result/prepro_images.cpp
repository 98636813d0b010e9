#include "result/prepro_images.h"
#include "base/basic_exception.h"

#include <algorithm>
#include <cstring>

namespace ocr {

namespace {

constexpr const char* kDeskewUnavailable =
    "error, deskew in vek should be perfromed by vek an is not available in RNN engine. change your settings";
constexpr const char* kMissingEntry = "pre-processing function not available";

int32_t step(ImageWrapperForDeskewFunction& w, int32_t next)
{
    w.row = next == 0 ? 0 : w.row + 1;
    return w.row;
}

} // namespace

int32_t get_line_of_image(void* user, int32_t next, unsigned char* destination)
{
    auto& w = *static_cast<ImageWrapperForDeskewFunction*>(user);
    const int32_t row = step(w, next);
    // The pixels of one row of the image as it is seen: a view of a wider page has rows of the
    // page's length behind it, and the reader's rows are as long as the view is wide.
    const common::Image& image = *w.image;
    const size_t bytes = image.type() == common::IMAGE_TYPE_BINARY
        ? static_cast<size_t>(image.byte_width())
        : static_cast<size_t>(image.width()) * (image.type() == common::IMAGE_TYPE_RGB ? 3 : 1);
    // Rows past the end are handed out blank rather than read beyond the image.
    if (row < 0 || row >= image.height()) {
        std::memset(destination, 0, bytes);
        return 0;
    }
    std::memcpy(destination, image.get_nth_line(row), bytes);
    return 0;
}

int32_t ImageWrapperForDeskewFunction::static_get_nth_line(void* user, int32_t next, unsigned char* destination)
{
    auto& w = *static_cast<ImageWrapperForDeskewFunction*>(user);
    const int32_t row = step(w, next);
    const size_t bytes = static_cast<size_t>(w.image->width()) * (w.image->type() == common::IMAGE_TYPE_RGB ? 3 : 1);
    if (row < 0 || row >= w.image->height()) {
        std::memset(destination, 0, bytes);
        return 0;
    }
    std::memcpy(destination, w.image->get_nth_line(row), bytes);
    return 0;
}

BinarizedImage::BinarizedImage(const common::Image& source, const prepro_functions& t, int32_t contrast,
    int32_t threshold, int32_t smoothing, bool undithering, bool normalize, const char*)
    : common::BasicImage(
        { source.width(), source.height() }, common::IMAGE_TYPE_BINARY, source.x_resolution(), source.y_resolution())
{
    if (!t.bi_setup || !t.bi_set_thresh || !t.bi_set_smooth || !t.bi_set_contrast || !t.bi_set_undithering ||
        !t.bi_gradl_do_with_resolution || !t.bi_upset ||
        (normalize && (!t.bi_set_internal_gaussian_smoothing || !t.bi_set_normalize_magnitude)))
        throw common::KitError(kMissingEntry);
    ImageWrapperForDeskewFunction user{&source, 0};
    stt_biparam* block = t.bi_setup(get_line_of_image);
    if (!block)
        throw common::KitError("Allocation problem in BinarizedImage class");
    t.bi_set_thresh(block, static_cast<uint8_t>(threshold));
    t.bi_set_smooth(block, static_cast<uint8_t>(smoothing));
    t.bi_set_contrast(block, static_cast<uint8_t>(contrast));
    t.bi_set_undithering(block, undithering);
    if (normalize) {
        t.bi_set_internal_gaussian_smoothing(block, true);
        t.bi_set_normalize_magnitude(block, 1);
    }
    const int32_t bands = source.type() == common::IMAGE_TYPE_RGB ? 3 : 1;
    t.bi_gradl_do_with_resolution(block, &user, bands, source.height(), source.width(),
                                  std::min(source.x_resolution(), source.y_resolution()), image());
    t.bi_upset(block);
}

DeskewedImage::DeskewedImage(const common::Image& source, const prepro_functions& t) : common::BasicImage(source)
{
    int32_t numerator = 0, denominator = 0, new_height = 0, new_width = 0;
    if (type() == common::IMAGE_TYPE_BINARY) {
        if (!t.skbitmap_mem || !t.skrotbmp_mem)
            throw common::KitError(kDeskewUnavailable);
        if (t.skbitmap_mem(image(), height(), width(), byte_width(), &numerator, &denominator, &new_height,
                           &new_width) != 0 ||
            new_height <= 0 || new_width <= 0)
            throw common::KitError("error while measuring the skew of an image");
        common::BasicImage rotated(
            { new_width, new_height }, common::IMAGE_TYPE_BINARY, x_resolution(), y_resolution());
        t.skrotbmp_mem(numerator, denominator, image(), height(), width(), byte_width(), rotated.image(),
                       rotated.height(), rotated.width(), rotated.byte_width(), nullptr);
        swap(rotated);
        return;
    }
    if (!t.sk_color_mem || !t.skrotdim || !t.skrotimg_bg_mem)
        throw common::KitError(kDeskewUnavailable);
    ImageWrapperForDeskewFunction user{&source, 0};
    const int32_t bands = type() == common::IMAGE_TYPE_RGB ? 3 : 1;
    if (t.sk_color_mem(ImageWrapperForDeskewFunction::static_get_nth_line, &user, bands, height(), width(),
                       &numerator, &denominator) != 0)
        throw common::KitError("error while measuring the skew of an image");
    // A failed size (skew out of range) gives 0 x 0: the source rows would not fit the new buffer.
    if (t.skrotdim(numerator, denominator, height(), width(), &new_height, &new_width) != 0 ||
        new_height < height() || new_width < width())
        throw common::KitError("error while measuring the skew of an image");
    common::BasicImage rotated({ new_width, new_height }, type(), x_resolution(), y_resolution());
    std::memcpy(rotated.image(), image(), static_cast<size_t>(byte_width()) * static_cast<size_t>(height()));
    const int32_t old_height = height(), old_width = width();
    swap(rotated);
    static const unsigned char background[3] = {255, 255, 255};
    t.skrotimg_bg_mem(numerator, denominator, bands, image(), old_height, old_width, background, height(), width(),
                      nullptr);
}

DespeckledImage::DespeckledImage(const common::Image& source, const prepro_functions& t, int32_t speck,
                                 int32_t dilation)
    : common::BasicImage(source)
{
    if (dilation != 0) {
        if (!t.despeckl_c_mem)
            throw common::KitError(kMissingEntry);
        t.despeckl_c_mem(image(), height(), width(), byte_width(), speck, dilation);
    } else {
        if (!t.despeckl_mem)
            throw common::KitError(kMissingEntry);
        t.despeckl_mem(image(), height(), width(), byte_width(), speck);
    }
}

LineRemovalImage::LineRemovalImage(const common::Image& source, const prepro_functions& table, bool horizontal,
                                   bool vertical)
    : common::BasicImage(source)
{
    remove(table, horizontal, vertical, false, 0, 0);
}

LineRemovalImage::LineRemovalImage(const common::Image& source, const prepro_functions& table, bool horizontal,
                                   bool vertical, int32_t size, E_ContextType context)
    : common::BasicImage(source)
{
    remove(table, horizontal, vertical, true, size, context);
}

void LineRemovalImage::rule_sizes(int32_t size, int32_t context, int32_t& min_length, int32_t& max_thickness)
{
    min_length = 3 * size;
    max_thickness = size / 5;
    if (context == CONTEXT_1 && size <= 19)
        max_thickness = 4;
    else if (context == CONTEXT_0 && size <= 39)
        max_thickness = 8;
}

void LineRemovalImage::remove(const prepro_functions& t, bool horizontal, bool vertical, bool sized, int32_t size,
                              int32_t context)
{
    if (!t.lrm_init_mem || !t.lrm_exit || (horizontal && !t.lrm_do_horz) || (vertical && !t.lrm_do_vert))
        throw common::KitError(kMissingEntry);
    // The module takes 16-bit sizes: larger images would be cut short, so they are refused.
    if (height() > 0xFFFF || width() > 0xFFFF || byte_width() > 0xFFFF)
        throw common::KitError("image too large for line removal");
    stt_lrmcontext* context_block = t.lrm_init_mem(image(), height(), width(), byte_width());
    if (!context_block)
        throw common::KitError("Allocation problem in LineRemovalImage class");
    struct Release {
        const prepro_functions& t;
        stt_lrmcontext* c;
        ~Release() { t.lrm_exit(c); }
    } release{t, context_block};
    int32_t min_length = 0, max_thickness = 0;
    if (sized)
        rule_sizes(size, context, min_length, max_thickness);
    if (horizontal) {
        if (sized) {
            context_block->horz_min_length = min_length;
            context_block->horz_max_thickness = max_thickness;
        }
        if (t.lrm_do_horz(context_block) != 0)
            throw common::KitError("An error occurs during horizontal lines removal");
    }
    if (vertical) {
        if (sized) {
            context_block->vert_min_length = min_length;
            context_block->vert_max_thickness = max_thickness;
        }
        if (t.lrm_do_vert(context_block) != 0)
            throw common::KitError("An error occurs during vertical lines removal");
    }
}

ResizedImage::ResizedImage(const common::BasicImage& source, const prepro_functions& table, int32_t width,
    int32_t height, InterpolateMethod method)
    : common::BasicImage({ width, height }, source.type(), source.x_resolution(), source.y_resolution())
{
    resize(source, *this, table, method);
}

ResizedImage::ResizedImage(
    const common::Image& source, const prepro_functions& table, int32_t width, int32_t height, InterpolateMethod method)
    : common::BasicImage({ width, height }, source.type(), source.x_resolution(), source.y_resolution())
{
    const common::BasicImage copy(source);
    resize(copy, *this, table, method);
}

void ResizedImage::resize(const common::BasicImage& source, common::BasicImage& destination,
                          const prepro_functions& t, InterpolateMethod method)
{
    using Entry = int32_t (*)(unsigned char*, int32_t, int32_t, int32_t, unsigned char*, int32_t, int32_t, int32_t);
    Entry entry = nullptr;
    if (method != BILINEAR && method != BICUBIC)
        throw common::KitError("problem while resizing an image");
    switch (source.type()) {
    case common::IMAGE_TYPE_BINARY:
        entry = method == BILINEAR ? t.bilinear_bitonal : t.bicubic_bitonal;
        break;
    case common::IMAGE_TYPE_GREY:
        entry = method == BILINEAR ? t.bilinear_grey : t.bicubic_grey;
        break;
    case common::IMAGE_TYPE_RGB:
        entry = method == BILINEAR ? t.bilinear_rgb : t.bicubic_rgb;
        break;
    default:
        throw common::KitError("problem while resizing an image");
    }
    // The destination must be of the source's type: its rows are written at the source's layout.
    if (destination.type() != source.type())
        throw common::KitError("problem while resizing an image");
    if (source.width() == 0 || source.height() == 0)
        return;
    if (!entry)
        throw common::KitError(kMissingEntry);
    if (entry(source.image(), source.height(), source.width(), source.byte_width(), destination.image(),
              destination.height(), destination.width(), destination.byte_width()) == -1)
        throw common::KitError("problem while resizing an image");
}

} // namespace ocr
