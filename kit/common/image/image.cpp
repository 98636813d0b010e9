#include "image/image.h"
#include "base/basic_exception.h"

#include "alloc/alloc_hooks.h"
#include "image/wide_paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace common {

const char* const IMAGE_TOO_LARGE = "error, image size out of range: negative or too large for one buffer";

namespace {
const char* const ERR_CONSTRUCT = "error while constructing image, could not allocate enough memory";
const char* const ERR_COPY = "error while copying image, could not allocate enough memory";
const char* const ERR_RESET = "error while reseting image, could not allocate enough memory";
const char* const ERR_COPY_CONSTRUCT = "error while copy-constructing image, could not allocate enough memory";
const char* const ERR_ALLOCATE = "error while allocating image, could not allocate enough memory";

// Bits indent .. indent + count - 1 of a row (MSB first) set to 1 in a byte mask, per byte.
int count_bits(const unsigned char* row, int64_t first, int64_t count)
{
    if (count <= 0)
        return 0;
    int64_t last = first + count - 1;
    int64_t fb = first >> 3, lb = last >> 3;
    uint8_t head = mask_n_zeros_left[first & 7];
    uint8_t tail = mask_n_zeros_right[7 - (last & 7)];
    if (fb == lb)
        return nb_black_pixels_one_byte[row[fb] & head & tail];
    int n = nb_black_pixels_one_byte[row[fb] & head] + nb_black_pixels_one_byte[row[lb] & tail];
    for (int64_t b = fb + 1; b < lb; ++b)
        n += nb_black_pixels_one_byte[row[b]];
    return n;
}

inline int bit_at(const unsigned char* row, int64_t pos) { return (row[pos >> 3] >> (7 - (pos & 7))) & 1; }

// The width of a table of values (its first row's); a shorter row is refused.
template <class T> int table_width(const std::vector<std::vector<T>>& rows)
{
    const int w = rows.empty() ? 0 : int(rows[0].size());
    for (const auto& r : rows)
        if (int(r.size()) < w)
            throw common::KitError("error while constructing image, rows of different lengths");
    return w;
}

// The least and the greatest value of a table's first w columns.
template <class T> std::pair<T, T> table_range(const std::vector<std::vector<T>>& rows, int w)
{
    T lo = std::numeric_limits<T>::max(), hi = std::numeric_limits<T>::lowest();
    for (const auto& r : rows)
        for (int x = 0; x < w; ++x) {
            lo = std::min(lo, r[x]);
            hi = std::max(hi, r[x]);
        }
    return { lo, hi };
}
} // namespace

int64_t row_bytes(ImageType type, int64_t width)
{
    if (width <= 0)
        return 0;
    switch (type) {
    case IMAGE_TYPE_BINARY:
        return 4 * ((width + 31) / 32);
    case IMAGE_TYPE_GREY:
        return width;
    case IMAGE_TYPE_RGB:
        return 3 * width;
    case IMAGE_TYPE_FOUR:
        return 4 * width;
    default:
        return 0;
    }
}

int32_t checked_buffer_size(int64_t height, int64_t byte_width)
{
    if (height < 0 || byte_width < 0 || byte_width > std::numeric_limits<int32_t>::max())
        throw common::KitError(IMAGE_TOO_LARGE);
    int64_t size = height * byte_width;
    if (size > std::numeric_limits<int32_t>::max())
        throw common::KitError(IMAGE_TOO_LARGE);
    return int32_t(size);
}

// ---- Image ---------------------------------------------------------------------------------

bool Image::get_number_of_bands(int& bands) const
{
    switch (type()) {
    case IMAGE_TYPE_GREY:
        bands = 1;
        return true;
    case IMAGE_TYPE_RGB:
        bands = 3;
        return true;
    case IMAGE_TYPE_FOUR:
        bands = 4;
        return true;
    default:
        return false;
    }
}

void Image::swap(Image&)
{
    throw common::KitError("Function Swap can not works on image of type different from BasicImage.");
}

void Image::force_resolution_in_range(int, int)
{
    throw common::KitError("force_resolution_in_range not implemented for generic type");
}

int Image::nb_black_pixels() const
{
    const int h = height(), w = width();
    int n = 0;
    if (type() == IMAGE_TYPE_BINARY) {
        const int indent = get_indent();
        for (int y = 0; y < h; ++y)
            n += count_bits(get_nth_line(y), indent, w);
    } else if (type() == IMAGE_TYPE_GREY) {
        for (int y = 0; y < h; ++y) {
            const unsigned char* row = get_nth_line(y);
            n += int(std::count(row, row + w, 0));
        }
    }
    return n;
}

int Image::slow_nb_black_pixels() const
{
    const ImageType t = type();
    if (t != IMAGE_TYPE_BINARY && t != IMAGE_TYPE_GREY)
        return 0;
    const unsigned int black = t == IMAGE_TYPE_BINARY ? 1 : 0;
    int n = 0;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            n += get_pixel(x, y) == black;
    return n;
}

// ---- BasicImage: construction and ownership ------------------------------------------------

void BasicImage::release()
{
    if (owns_)
        free_with_hook(buffer_);
    buffer_ = nullptr;
    buffer_size_ = 0;
    owns_ = true;
}

void BasicImage::allocate(int64_t bytes, const char* failure)
{
    release();
    int32_t size = checked_buffer_size(1, bytes);
    buffer_ = static_cast<unsigned char*>(malloc_with_hook(uint64_t(size)));
    if (!buffer_)
        throw KitError(failure);
    buffer_size_ = size;
}

void BasicImage::set_geometry(ImageSize size, ImageType type)
{
    const int height = size.height, width = size.width;
    if (height < 0 || width < 0)
        throw common::KitError(IMAGE_TOO_LARGE);
    int64_t bw = row_bytes(type, width);
    checked_buffer_size(height, bw);
    height_ = height;
    width_ = width;
    type_ = type;
    byte_width_ = int32_t(bw);
}

int BasicImage::compute_byte_width(int width) const
{
    int64_t bw = row_bytes(type_, width);
    if (bw > std::numeric_limits<int32_t>::max())
        throw common::KitError(IMAGE_TOO_LARGE);
    return int(bw);
}

BasicImage::BasicImage() = default;

BasicImage::BasicImage(ImageSize size, ImageType type, int x_res, int y_res)
    : x_res_(x_res)
    , y_res_(y_res)
{
    set_geometry(size, type);
    allocate(int64_t(height_) * byte_width_, ERR_CONSTRUCT);
    std::memset(buffer_, 0, size_t(buffer_size_));
}

BasicImage BasicImage::unfilled(ImageSize size, ImageType type, int x_res, int y_res)
{
    BasicImage image;
    image.x_res_ = x_res;
    image.y_res_ = y_res;
    image.set_geometry(size, type);
    image.allocate(int64_t(image.height_) * image.byte_width_, ERR_CONSTRUCT);
    return image;
}

BasicImage::BasicImage(unsigned char* buffer, ImageSize size, ImageType type, int x_res, int y_res)
    : x_res_(x_res)
    , y_res_(y_res)
{
    set_geometry(size, type);
    buffer_ = buffer;
    buffer_size_ = checked_buffer_size(height_, byte_width_);
    owns_ = false;
}

BasicImage::BasicImage(unsigned char* buffer, ImageSize size, int byte_width, ImageType type, int x_res, int y_res)
    : x_res_(x_res)
    , y_res_(y_res)
{
    set_geometry(size, type);
    // A stride shorter than the bytes of a row's pixels would make every row reach into the
    // next and the last past the buffer.
    const int64_t pixel_bytes = type_ == IMAGE_TYPE_BINARY ? (int64_t(width_) + 7) / 8
        : type_ == IMAGE_TYPE_RGB                          ? 3 * int64_t(width_)
        : type_ == IMAGE_TYPE_FOUR                         ? 4 * int64_t(width_)
                                                           : int64_t(width_);
    if (byte_width < pixel_bytes)
        throw common::KitError(IMAGE_TOO_LARGE);
    byte_width_ = byte_width;
    buffer_ = buffer;
    buffer_size_ = checked_buffer_size(height_, byte_width_);
    owns_ = false;
}

BasicImage::BasicImage(const BasicImage& other)
    : Image(), height_(other.height_), width_(other.width_), byte_width_(other.byte_width_), x_res_(other.x_res_),
      y_res_(other.y_res_), type_(other.type_)
{
    if (!other.buffer_)
        return;
    allocate(other.buffer_size_, ERR_COPY);
    std::memcpy(buffer_, other.buffer_, size_t(buffer_size_));
}

BasicImage::BasicImage(BasicImage&& other) noexcept : BasicImage() { swap(other); }

BasicImage BasicImage::copy() const { return BasicImage(*this); }

void BasicImage::copy_from(const BasicImage& other)
{
    if (this == &other)
        return;
    if (!other.buffer_) {
        release();
    } else {
        if (buffer_size_ != other.buffer_size_ || !buffer_)
            allocate(other.buffer_size_, ERR_COPY);
        if (buffer_ != other.buffer_)
            std::memcpy(buffer_, other.buffer_, size_t(buffer_size_));
    }
    height_ = other.height_;
    width_ = other.width_;
    byte_width_ = other.byte_width_;
    x_res_ = other.x_res_;
    y_res_ = other.y_res_;
    type_ = other.type_;
}

BasicImage& BasicImage::operator=(BasicImage&& other) noexcept
{
    if (this != &other) {
        BasicImage gone(std::move(other));
        swap(gone);
    }
    return *this;
}

BasicImage::~BasicImage() { release(); }

BasicImage::BasicImage(const std::vector<std::vector<double>>& rows)
{
    const int h = int(rows.size());
    const int w = table_width(rows);
    set_geometry({ w, h }, IMAGE_TYPE_GREY);
    allocate(int64_t(h) * w, ERR_CONSTRUCT);
    const auto [lo, hi] = table_range(rows, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = 0;
            if (hi > lo)
                v = int(std::clamp((rows[y][x] - lo) / (hi - lo), 0.0, 1.0) * 255);
            buffer_[int64_t(y) * w + x] = uint8_t(v);
        }
}

BasicImage::BasicImage(const std::vector<std::vector<int>>& rows)
{
    const int h = int(rows.size());
    const int w = table_width(rows);
    set_geometry({ w, h }, IMAGE_TYPE_GREY);
    allocate(int64_t(h) * w, ERR_CONSTRUCT);
    const auto [lo, hi] = table_range(rows, w);
    int64_t range = h && w && hi > lo ? int64_t(hi) - lo : 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            buffer_[int64_t(y) * w + x] = uint8_t((int64_t(rows[y][x]) - lo) * 255 / range);
}

BasicImage::BasicImage(ImageSize size, const std::vector<double>& values)
{
    set_geometry(size, IMAGE_TYPE_GREY);
    const size_t n = size_t(height_) * size_t(width_);
    if (values.size() < n)
        throw common::KitError("error while constructing image, fewer values than pixels");
    allocate(int64_t(n), ERR_CONSTRUCT);
    double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
    for (size_t i = 0; i < n; ++i) {
        lo = std::min(lo, values[i]);
        hi = std::max(hi, values[i]);
    }
    for (size_t i = 0; i < n; ++i)
        buffer_[i] = hi > lo ? uint8_t(int(std::clamp((values[i] - lo) / (hi - lo), 0.0, 1.0) * 255)) : 0;
}

BasicImage::BasicImage(ImageSize size, const std::vector<int>& values, int minimum, int maximum)
{
    set_geometry(size, IMAGE_TYPE_GREY);
    const size_t n = size_t(height_) * size_t(width_);
    if (values.size() < n)
        throw common::KitError("error while constructing image, fewer values than pixels");
    allocate(int64_t(n), ERR_CONSTRUCT);
    for (size_t i = 0; i < n; ++i) {
        int v = 0;
        if (maximum != minimum) {
            // Values outside the range are the caller's fault; clamp so the cast stays defined.
            double d = (double(values[i]) - minimum) / (double(maximum) - minimum) * 255;
            v = int(std::clamp(d, -2147483648.0, 2147483647.0));
        }
        buffer_[i] = uint8_t(v & 0xFF);
    }
}

BasicImage::BasicImage(const Image& other) : x_res_(other.x_resolution()), y_res_(other.y_resolution())
{
    set_geometry({ other.width(), other.height() }, other.type());
    if (byte_width_ == 0)
        return;
    allocate(int64_t(height_) * byte_width_, ERR_COPY_CONSTRUCT);
    copy_pixels_of(other);
}

void BasicImage::copy_pixels_of(const Image& other)
{
    const int indent = other.get_indent();
    // Only the bytes holding this image's pixels are the source's to give: a boxed binary picture's
    // rows padded to whole words run past its parent's last row when the parent's rows are not.
    const int64_t used = type_ == IMAGE_TYPE_BINARY ? (int64_t(width_) + 7) / 8 : byte_width_;
    const int n = int(std::min<int64_t>({ int64_t(byte_width_), int64_t(other.byte_width()), used }));
    for (int y = 0; y < height_; ++y) {
        unsigned char* dst = buffer_ + int64_t(y) * byte_width_;
        if (indent == 0) {
            std::memcpy(dst, other.get_nth_line(y), size_t(n));
            std::memset(dst + n, 0, size_t(byte_width_ - n));
        } else {
            std::memset(dst, 0, size_t(byte_width_));
            for (int x = 0; x < width_; ++x)
                set_pixel(x, y, other.get_pixel(x, y));
        }
    }
}

void BasicImage::reset(ImageSize size, ImageType type, int x_res, int y_res)
{
    set_geometry(size, type);
    x_res_ = x_res;
    y_res_ = y_res;
    cursor_ = nullptr;
    const int64_t bytes = int64_t(height_) * byte_width_;
    if (bytes != buffer_size_ || !buffer_)
        allocate(bytes, ERR_RESET);
    std::memset(buffer_, 0, size_t(buffer_size_));
}

void BasicImage::reset(unsigned char* buffer, ImageSize size, ImageType type, int x_res, int y_res)
{
    set_geometry(size, type);
    release();
    buffer_ = buffer;
    buffer_size_ = checked_buffer_size(height_, byte_width_);
    owns_ = false;
    x_res_ = x_res;
    y_res_ = y_res;
    cursor_ = nullptr;
}

void BasicImage::reset(const Image& other)
{
    if (this == &other)
        return;
    set_geometry({ other.width(), other.height() }, other.type());
    x_res_ = other.x_resolution();
    y_res_ = other.y_resolution();
    cursor_ = nullptr;
    int64_t size = int64_t(height_) * byte_width_;
    if (size != buffer_size_ || !buffer_)
        allocate(size, ERR_RESET);
    if (byte_width_ == 0)
        return;
    copy_pixels_of(other);
}

void BasicImage::delete_buffer()
{
    if (owns_) {
        free_with_hook(buffer_);
        buffer_ = nullptr;
        buffer_size_ = 0;
    }
}

// ---- pixel and row access ------------------------------------------------------------------

unsigned char* BasicImage::get_nth_line(int n) const
{
    switch (type_) {
    case IMAGE_TYPE_BINARY:
        return buffer_ + int64_t(n) * byte_width_;
    case IMAGE_TYPE_GREY:
        return buffer_ + int64_t(n) * width_;
    case IMAGE_TYPE_RGB:
        return buffer_ + 3 * int64_t(n) * width_;
    default:
        return nullptr;
    }
}

unsigned int BasicImage::get_pixel(int x, int y) const
{
    switch (type_) {
    case IMAGE_TYPE_BINARY:
        return (buffer_[int64_t(y) * byte_width_ + x / 8] >> (7 - x % 8)) & 1;
    case IMAGE_TYPE_GREY:
        return buffer_[int64_t(y) * width_ + x];
    case IMAGE_TYPE_RGB: {
        const unsigned char* p = buffer_ + 3 * (int64_t(y) * width_ + x);
        return unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2];
    }
    default:
        return 0;
    }
}

void BasicImage::set_pixel(int x, int y, unsigned int value)
{
    switch (type_) {
    case IMAGE_TYPE_BINARY: {
        unsigned char& b = buffer_[int64_t(y) * byte_width_ + x / 8];
        if (value)
            b |= one_at_nth_position_in_byte[x % 8];
        else
            b &= zero_at_nth_position_in_byte[x % 8];
        break;
    }
    case IMAGE_TYPE_GREY:
        buffer_[int64_t(y) * width_ + x] = uint8_t(value);
        break;
    case IMAGE_TYPE_RGB: {
        unsigned char* p = buffer_ + 3 * (int64_t(y) * width_ + x);
        p[0] = uint8_t(value >> 16);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value);
        break;
    }
    default:
        break;
    }
}

void* BasicImage::get_first_line(void* destination)
{
    cursor_ = get_nth_line(0);
    int64_t n = type_ == IMAGE_TYPE_GREY ? width_ : type_ == IMAGE_TYPE_RGB ? 3 * int64_t(width_) : 0;
    if (n && cursor_)
        std::memcpy(destination, cursor_, size_t(n));
    return destination;
}

void* BasicImage::get_next_line(void* destination)
{
    int64_t n = type_ == IMAGE_TYPE_GREY ? width_ : type_ == IMAGE_TYPE_RGB ? 3 * int64_t(width_) : 0;
    if (cursor_)
        cursor_ += n;
    if (n && cursor_)
        std::memcpy(destination, cursor_, size_t(n));
    return destination;
}

// ---- whole-image operations ----------------------------------------------------------------

void BasicImage::set_all_pixels_to_white()
{
    if (!buffer_)
        return;
    if (type_ == IMAGE_TYPE_BINARY)
        std::memset(buffer_, 0, size_t(buffer_size_));
    else if (type_ == IMAGE_TYPE_GREY || type_ == IMAGE_TYPE_RGB)
        std::memset(buffer_, 255, size_t(buffer_size_));
}

void BasicImage::set_all_pixels_to_black()
{
    if (!buffer_)
        return;
    if (type_ == IMAGE_TYPE_BINARY)
        std::memset(buffer_, 255, size_t(buffer_size_));
    else if (type_ == IMAGE_TYPE_GREY || type_ == IMAGE_TYPE_RGB)
        std::memset(buffer_, 0, size_t(buffer_size_));
}

void BasicImage::fast_invert_binary()
{
    for (int32_t i = 0; i < buffer_size_; ++i)
        buffer_[i] = uint8_t(~buffer_[i]);
}

void BasicImage::force_resolution_in_range(int low, int high)
{
    x_res_ = std::min(high, std::max(x_res_, low));
    y_res_ = std::min(high, std::max(y_res_, low));
}

void BasicImage::swap(Image& other_image)
{
    auto* other = dynamic_cast<BasicImage*>(&other_image);
    if (!other)
        throw common::KitError("The images you want to swap must be both of type BasicImage.");
    std::swap(buffer_, other->buffer_);
    std::swap(buffer_size_, other->buffer_size_);
    std::swap(cursor_, other->cursor_);
    std::swap(height_, other->height_);
    std::swap(width_, other->width_);
    std::swap(byte_width_, other->byte_width_);
    std::swap(x_res_, other->x_res_);
    std::swap(y_res_, other->y_res_);
    std::swap(type_, other->type_);
    std::swap(owns_, other->owns_);
}

unsigned char BasicImage::get_max_value() const
{
    unsigned char best = 0;
    for (int y = 0; y < height(); ++y) {
        const unsigned char* row = get_nth_line(y);
        if (!row)
            return best;
        for (int x = 0; x < byte_width(); ++x) {
            best = std::max(best, row[x]);
            if (best == 255)
                return best;
        }
    }
    return best;
}

unsigned int BasicImage::get_max_value_rgb() const
{
    int best = -1;
    unsigned int packed = 0;
    if (type_ != IMAGE_TYPE_RGB || !buffer_)
        return 0;
    for (int y = 0; y < height_; ++y) {
        const unsigned char* row = get_nth_line(y);
        for (int x = 0; x < width_ && best < 255; ++x) {
            const unsigned char* p = row + 3 * x;
            int v = (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
            if (v > best) {
                best = v;
                packed = unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16;
            }
        }
    }
    return packed;
}

void BasicImage::apply_offset(unsigned char offset)
{
    for (int y = 0; y < height(); ++y) {
        unsigned char* row = get_nth_line(y);
        if (!row)
            return;
        for (int x = 0; x < byte_width(); ++x)
            row[x] = uint8_t(std::min(255, row[x] + offset));
    }
}

void BasicImage::replace_with_mask(const BasicImage& source, const BasicImage& mask)
{
    if (type_ != IMAGE_TYPE_BINARY && type_ != IMAGE_TYPE_GREY)
        return;
    for (int y = 0; y < height_; ++y) {
        unsigned char* d = get_nth_line(y);
        const unsigned char* s = source.get_nth_line(y);
        const unsigned char* m = mask.get_nth_line(y);
        for (int x = 0; x < byte_width_; ++x)
            d[x] = type_ == IMAGE_TYPE_BINARY ? uint8_t((m[x] & s[x]) | (d[x] & ~m[x]))
                                              : uint8_t((d[x] & m[x]) | (s[x] & ~m[x]));
    }
}

void BasicImage::mask_coincidental(const BasicImage& other)
{
    if (type_ != IMAGE_TYPE_BINARY && type_ != IMAGE_TYPE_GREY)
        return;
    for (int y = 0; y < height_; ++y) {
        unsigned char* d = get_nth_line(y);
        const unsigned char* s = other.get_nth_line(y);
        for (int x = 0; x < byte_width_; ++x)
            d[x] = type_ == IMAGE_TYPE_BINARY ? uint8_t(d[x] & s[x]) : uint8_t(d[x] | s[x]);
    }
}

void BasicImage::binarize_in_grey_level(unsigned char threshold, bool inverted)
{
    const int64_t n = int64_t(height_) * width_;
    for (int64_t i = 0; i < n; ++i) {
        bool above = buffer_[i] >= threshold;
        buffer_[i] = (above != inverted) ? 255 : 0;
    }
}

void BasicImage::vertical_projection(std::vector<int>& counts) const
{
    counts.assign(size_t(std::max(width_, 0)), 0);
    for (int y = 0; y < height_; ++y) {
        const unsigned char* row = buffer_ + int64_t(y) * byte_width_;
        for (int x = 0; x < width_; ++x)
            counts[size_t(x)] += bit_at(row, x);
    }
}

void BasicImage::horizontal_projection(std::vector<int>& counts) const
{
    counts.resize(size_t(std::max(height_, 0)));
    for (int y = 0; y < height_; ++y) {
        const unsigned char* row = buffer_ + int64_t(y) * byte_width_;
        int n = 0;
        for (int x = 0; x < byte_width_; ++x)
            n += nb_black_pixels_one_byte[row[x]];
        counts[size_t(y)] = n;
    }
}

void BasicImage::slow_image_stats(double& mean_x, double& mean_y, double& dev_x, double& dev_y) const
{
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
    for (int y = 0; y < height_ && buffer_; ++y) {
        const unsigned char* row = buffer_ + int64_t(y) * byte_width_;
        for (int x = 0; x < width_; ++x)
            if (bit_at(row, x)) {
                n += 1;
                sx += x;
                sy += y;
                sxx += double(x) * x;
                syy += double(y) * y;
            }
    }
    if (n == 0) {
        mean_x = mean_y = dev_x = dev_y = 0;
        return;
    }
    mean_x = sx / n;
    mean_y = sy / n;
    dev_x = std::sqrt(std::max(0.0, (sxx - sx * sx / n) / n)) + 0.25;
    dev_y = std::sqrt(std::max(0.0, (syy - sy * sy / n) / n)) + 0.25;
}

// ---- conversions ---------------------------------------------------------------------------

void BasicImage::create_grey_level_from_binary(const Image& source_image)
{
    if (&source_image == this) {
        BasicImage copy = this->copy();
        create_grey_level_from_binary(copy);
        return;
    }
    const Image& src = source_image;
    const int h = src.height(), w = src.width();
    set_geometry({ w, h }, IMAGE_TYPE_GREY);
    allocate(int64_t(h) * w, ERR_COPY_CONSTRUCT);
    const int64_t indent = src.get_indent();
    for (int y = 0; y < h; ++y) {
        const unsigned char* s = src.get_nth_line(y);
        unsigned char* d = buffer_ + int64_t(y) * w;
        int x = 0;
        // Pixels before the first byte boundary one by one, then whole bytes through the table.
        while (x < w && ((indent + x) & 7) != 0) {
            d[x] = bit_at(s, indent + x) ? 0 : 255;
            ++x;
        }
        const unsigned char* sb = s + ((indent + x) >> 3);
        for (; x + 8 <= w; x += 8, ++sb)
            std::memcpy(d + x, convert_black_and_white_to_gray[*sb].data(), 8);
        if (x < w)
            std::memcpy(d + x, convert_black_and_white_to_gray[*sb].data(), size_t(w - x));
    }
}

namespace
{

using RowConversion = void (*)(const unsigned char* source, unsigned char* destination, int width);

void mean_row(const unsigned char* s, unsigned char* d, int w)
{
    for (int x = 0; x < w; ++x)
        d[x] = uint8_t((s[3 * x] + s[3 * x + 1] + s[3 * x + 2]) / 3);
}

// Luma in thousandths, truncated. The processor's 256-bit vectors take sixteen pixels a step;
// both paths give the same bytes.
__attribute__((always_inline)) inline void luma_row_plain(
    const unsigned char* __restrict s, unsigned char* __restrict d, int w)
{
    for (int x = 0; x < w; ++x)
        d[x] = uint8_t((299 * s[3 * x] + 587 * s[3 * x + 1] + 114 * s[3 * x + 2]) / 1000);
}

#if defined(__x86_64__)
// The weighted sums of eight pixels in 32 bits: two 16-byte loads of four pixels each (and four
// bytes beyond them), red and green paired into 16 bits, blue beside a zero, two multiply-adds.
__attribute__((target("avx2"))) inline __m256i luma_sums_avx2(const unsigned char* p)
{
    const __m256i red_green = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1, 0, -1, 1, -1,
                                               3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
    const __m256i blue = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 2, -1, -1, -1,
                                          5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    const __m256i red_green_weights = _mm256_setr_epi16(299, 587, 299, 587, 299, 587, 299, 587, 299, 587, 299, 587,
                                                        299, 587, 299, 587);
    const __m256i blue_weight = _mm256_setr_epi16(114, 0, 114, 0, 114, 0, 114, 0, 114, 0, 114, 0, 114, 0, 114, 0);
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    return _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, red_green), red_green_weights),
                            _mm256_madd_epi16(_mm256_shuffle_epi8(v, blue), blue_weight));
}

// Sixteen pixels a step. A sum's thousandths are its eighth's 125ths (1000 = 8 x 125), and an
// eighth, at most 31875, fits 16 bits: its 125ths are the high half of its product with 33555,
// shifted by 6 more, exact for every eighth (33555 / 2^22 exceeds 1/125 by less than a 31875th
// of the 1/125 that parts a quotient from the next).
__attribute__((target("avx2"))) void luma_row_avx2(const unsigned char* s, unsigned char* d, int w)
{
    constexpr int kPixels = 16;
    constexpr int kOverread = 4; // bytes the last load reads past its four pixels
    constexpr int kEighth = 3, kReciprocal = 33555, kShift = 6;
    const __m256i reciprocal = _mm256_set1_epi16(short(kReciprocal));
    int x = 0;
    for (; (x + kPixels) * 3 + kOverread <= w * 3; x += kPixels) {
        const unsigned char* p = s + 3 * x;
        const __m256i first = _mm256_srli_epi32(luma_sums_avx2(p), kEighth);
        const __m256i second = _mm256_srli_epi32(luma_sums_avx2(p + 24), kEighth);
        // 16-bit eighths, the lanes' halves put back in the pixels' order.
        const __m256i eighths = _mm256_permute4x64_epi64(_mm256_packus_epi32(first, second), 0xD8);
        const __m256i luma = _mm256_srli_epi16(_mm256_mulhi_epu16(eighths, reciprocal), kShift);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(luma, luma), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm256_castsi256_si128(bytes));
    }
    luma_row_plain(s + 3 * x, d + x, w - x);
}
#endif

void luma_row(const unsigned char* s, unsigned char* d, int w)
{
#if defined(__x86_64__)
    if (wide_paths()) {
        luma_row_avx2(s, d, w);
        return;
    }
#endif
    luma_row_plain(s, d, w);
}

void grey_to_rgb_row(const unsigned char* s, unsigned char* d, int w)
{
    for (int x = 0; x < w; ++x)
        d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x];
}

} // namespace

void BasicImage::convert_rows(const Image& source_image, ImageType type, RowConversion row)
{
    if (&source_image == this) {
        BasicImage copy = this->copy();
        convert_rows(copy, type, row);
        return;
    }
    const int h = source_image.height(), w = source_image.width();
    set_geometry({ w, h }, type);
    allocate(int64_t(h) * byte_width_, ERR_ALLOCATE);
    for (int y = 0; y < h; ++y)
        row(source_image.get_nth_line(y), buffer_ + int64_t(y) * byte_width_, w);
    cursor_ = buffer_;
}

void BasicImage::create_grey_level_from_rgb(const Image& source_image)
{
    convert_rows(source_image, IMAGE_TYPE_GREY, mean_row);
}

void BasicImage::create_normalized_grey_level_from_rgb(const Image& source_image)
{
    convert_rows(source_image, IMAGE_TYPE_GREY, luma_row);
}

void BasicImage::create_rgb_from_grey_level(const Image& source_image)
{
    convert_rows(source_image, IMAGE_TYPE_RGB, grey_to_rgb_row);
}

void BasicImage::from_color_to_grey(bool normalized)
{
    BasicImage t;
    if (normalized)
        t.create_normalized_grey_level_from_rgb(*this);
    else
        t.create_grey_level_from_rgb(*this);
    swap(t);
}

void BasicImage::from_grey_to_color()
{
    BasicImage t;
    t.create_rgb_from_grey_level(*this);
    swap(t);
}

void BasicImage::from_binary_to_grey()
{
    BasicImage t;
    t.create_grey_level_from_binary(*this);
    swap(t);
}

void BasicImage::from_grey_to_binary(int threshold)
{
    BasicImage t({ width_, height_ }, IMAGE_TYPE_BINARY, x_res_, y_res_);
    for (int y = 0; y < height_; ++y) {
        const unsigned char* s = get_nth_line(y);
        unsigned char* d = t.get_nth_line(y);
        for (int x = 0; x < width_; ++x)
            if (s[x] <= threshold)
                d[x >> 3] |= one_at_nth_position_in_byte[x & 7];
    }
    swap(t);
}

namespace {

// The byte with its bits in the other order: a mask of sixteen pixels has the first one lowest, a
// packed row the first one highest.
constexpr std::array<uint8_t, 256> make_reversed_bits()
{
    std::array<uint8_t, 256> t{};
    for (int n = 0; n < 256; ++n)
        for (int b = 0; b < 8; ++b)
            t[size_t(n)] = uint8_t(t[size_t(n)] | (((n >> b) & 1) << (7 - b)));
    return t;
}
constexpr std::array<uint8_t, 256> reversed_bits = make_reversed_bits();

} // namespace

void BasicImage::from_gray_to_binary_by_setting_non_zero_values()
{
    BasicImage t({ width_, height_ }, IMAGE_TYPE_BINARY, x_res_, y_res_);
    for (int y = 0; y < height_; ++y) {
        const unsigned char* s = get_nth_line(y);
        unsigned char* d = t.get_nth_line(y);
        int x = 0;
#if defined(__SSE2__)
        // Sixteen pixels at a time: their non-zero mask, two bytes of the packed row.
        const __m128i zero = _mm_setzero_si128();
        for (; x + 16 <= width_; x += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
            const unsigned set = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xFFFFu;
            d[x >> 3] = reversed_bits[set & 0xFFu];
            d[(x >> 3) + 1] = reversed_bits[set >> 8];
        }
#endif
        for (; x < width_; ++x)
            if (s[x] != 0)
                d[x >> 3] |= one_at_nth_position_in_byte[x & 7];
    }
    swap(t);
}

// ---- segment walkers -----------------------------------------------------------------------

// One walker for the four directions: (dir_x, dir_y) is the step; the sideways neighbours are
// tried first toward the smaller coordinate, then toward the larger.
int BasicImage::walk(int dir_x, int dir_y, int min_length, int& y, int& x, int& shifts, Points& points, int limit,
                     int straight_start, int& straight_length) const
{
    if (type_ == IMAGE_TYPE_BINARY) {
        BasicImage grey;
        grey.create_grey_level_from_binary(*this);
        return grey.walk(dir_x, dir_y, min_length, y, x, shifts, points, limit, straight_start, straight_length);
    }
    const int x0 = x, y0 = y;
    const bool horizontal = dir_x != 0;
    // Last position (inclusive) along the walk.
    int end;
    if (horizontal)
        end = dir_x > 0 ? width_ - 1 : limit;
    else
        end = dir_y > 0 ? height_ - 2 : limit;
    const int start_along = horizontal ? x0 : y0;
    int steps = (end - start_along) * (horizontal ? dir_x : dir_y);
    steps = std::max(steps, 0);
    if (points.size() < size_t(steps) + 1)
        points.resize(size_t(steps) + 1);
    straight_length = straight_start;
    shifts = 0;
    points[0] = {x0, y0};
    int side = horizontal ? y0 : x0; // the current row (or column)
    const int side_limit = horizontal ? height_ : width_;
    int n = steps + 1;
    for (int k = 1; k <= steps; ++k) {
        int along = start_along + k * (horizontal ? dir_x : dir_y);
        auto pixel = [&](int s) { return horizontal ? get_pixel(along, s) : get_pixel(s, along); };
        if (pixel(side) == 255) {
            if (side >= 1 && pixel(side - 1) == 0) {
                --side;
                ++shifts;
            } else if (side + 1 >= side_limit || pixel(side + 1) != 0) {
                n = k;
                break;
            } else {
                ++side;
                ++shifts;
            }
        } else if (shifts == 0) {
            ++straight_length;
        }
        points[size_t(k)] = horizontal ? std::pair{along, side} : std::pair{side, along};
    }
    for (int m = n; m >= min_length && m >= 1; --m) {
        const auto& p = points[size_t(m - 1)];
        double angle;
        if (horizontal)
            angle = p.second == y0 ? 90 : std::fabs(std::atan(double(p.first - x0) / (p.second - y0))) * 57.295779;
        else
            angle = p.first == x0 ? 90 : std::fabs(std::atan(double(p.second - y0) / (p.first - x0))) * 57.295779;
        if (angle > 80 && angle < 100) {
            x = p.first;
            y = p.second;
            return m;
        }
    }
    return 0;
}

int BasicImage::process_horizontal_segment_left_to_right_from_point(int min_length, int& y, int& x, int& shifts,
                                                                    Points& points, int& straight_length) const
{
    return walk(1, 0, min_length, y, x, shifts, points, 0, 1, straight_length);
}

int BasicImage::process_horizontal_segment_right_to_left_from_point(int min_length, int& y, int& x, int& shifts,
                                                                    Points& points, int limit,
                                                                    int& straight_length) const
{
    return walk(-1, 0, min_length, y, x, shifts, points, limit, 1, straight_length);
}

int BasicImage::process_vertical_segment_from_point_downward(int min_length, int& y, int& x, int& shifts,
                                                             Points& points, int& straight_length) const
{
    return walk(0, 1, min_length, y, x, shifts, points, 0, 1, straight_length);
}

int BasicImage::process_vertical_segment_from_point_upward(int min_length, int& y, int& x, int& shifts,
                                                           Points& points, int limit, int& straight_length) const
{
    return walk(0, -1, min_length, y, x, shifts, points, limit, 0, straight_length);
}

} // namespace common
