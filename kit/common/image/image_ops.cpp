// Whole-image arithmetic, masks, bounding boxes, shifts and comparisons on any common::Image.
#include "base/basic_exception.h"
#include "image/image.h"

#include <algorithm>
#include <cmath>

namespace common {

RGBTriplet RGBTriplet::operator+(const RGBTriplet& o) const
{
    return {uint8_t(std::min(255, red + o.red)), uint8_t(std::min(255, green + o.green)),
            uint8_t(std::min(255, blue + o.blue))};
}

namespace {
unsigned int white_of(ImageType t) { return t == IMAGE_TYPE_BINARY ? 0 : t == IMAGE_TYPE_GREY ? 255 : 0xFFFFFF; }

unsigned int saturating_channels(unsigned int a, unsigned int b)
{
    unsigned int r = 0;
    for (int shift : {16, 8, 0})
        r |= std::min(255u, ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) << shift;
    return r;
}
} // namespace

Image::Overlap Image::overlap_with(const Image& other, const BasicCoordinate<double>& offset) const
{
    const int dx = int(std::trunc(offset.x)), dy = int(std::trunc(offset.y));
    Overlap o;
    o.x0 = std::max(0, dx);
    o.y0 = std::max(0, dy);
    o.sx0 = std::max(0, -dx);
    o.sy0 = std::max(0, -dy);
    o.columns = std::max(0, std::min(width(), dx + other.width()) - o.x0);
    o.rows = std::max(0, std::min(height(), dy + other.height()) - o.y0);
    return o;
}

template <class Op>
void Image::pixelwise(const Image& other, const BasicCoordinate<double>& offset, Op op)
{
    const Overlap o = overlap_with(other, offset);
    for (int r = 0; r < o.rows; ++r)
        for (int c = 0; c < o.columns; ++c) {
            const int x = o.x0 + c, y = o.y0 + r;
            set_pixel(x, y, op(get_pixel(x, y), other.get_pixel(o.sx0 + c, o.sy0 + r)));
        }
}

// Combines whole bytes of binary rows; the first and last byte under a mask so that bits
// outside the overlap keep their values. op(destination, source, mask) gives the new byte.
template <class Op>
void Image::bytewise(const Image& other, const BasicCoordinate<double>& offset, Op op)
{
    const Overlap o = overlap_with(other, offset);
    if (o.rows <= 0 || o.columns <= 0)
        return;
    const int64_t c = o.columns;
    const int64_t di = int64_t(get_indent()) + o.x0, si = int64_t(other.get_indent()) + o.sx0;
    const int64_t db = di >> 3, de = (di + c - 1) >> 3;
    const bool aligned = ((di - si) & 7) == 0;
    for (int r = 0; r < o.rows; ++r) {
        unsigned char* d = get_nth_line(o.y0 + r);
        const unsigned char* s = other.get_nth_line(o.sy0 + r);
        for (int64_t k = db; k <= de; ++k) {
            const int64_t q = k * 8 - di + si; // source bit under destination bit 0 of byte k
            uint8_t val;
            if (aligned) {
                val = s[q >> 3];
            } else {
                // Read only the source bytes that hold bits of the overlap.
                const int64_t first = std::max(q, si), last = std::min(q + 7, si + c - 1);
                const int64_t b0 = first >> 3, b1 = last >> 3;
                uint32_t window = uint32_t(s[b0]) << 24 | (b1 > b0 ? uint32_t(s[b1]) << 16 : 0);
                const int64_t off = q - b0 * 8;
                val = uint8_t(off >= 0 ? (window << off) >> 24 : (window >> -off) >> 24);
            }
            uint8_t m = 0xFF;
            if (k == db)
                m &= mask_n_zeros_left[di & 7];
            if (k == de)
                m &= mask_n_zeros_right[7 - ((di + c - 1) & 7)];
            d[k] = op(d[k], val, m);
        }
    }
}

void Image::add(const Image& other, const BasicCoordinate<double>& offset)
{
    bytewise(other, offset, [](uint8_t d, uint8_t s, uint8_t m) { return uint8_t(d | (s & m)); });
}

void Image::mask(const Image& other, const BasicCoordinate<double>& offset)
{
    bytewise(other, offset, [](uint8_t d, uint8_t s, uint8_t m) { return uint8_t(d & (s | ~m)); });
}

void Image::slow_add(const Image& other, const BasicCoordinate<double>& offset)
{
    const ImageType t = type();
    pixelwise(other, offset, [t](unsigned a, unsigned b) {
        if (t == IMAGE_TYPE_BINARY)
            return a | b;
        if (t == IMAGE_TYPE_GREY)
            return std::min(a + b, 255u);
        return saturating_channels(a, b);
    });
}

void Image::slow_add(const Image& other, const BasicCoordinate<double>& offset, unsigned int color)
{
    pixelwise(other, offset, [color](unsigned a, unsigned b) { return b ? color : a; });
}

void Image::slow_mask(const Image& other, const BasicCoordinate<double>& offset)
{
    const ImageType t = type();
    pixelwise(other, offset, [t](unsigned a, unsigned b) {
        return t == IMAGE_TYPE_BINARY ? a & b : std::min(std::max(a, b), 255u);
    });
}

void Image::slow_sub(const Image& other, const BasicCoordinate<double>& offset)
{
    const ImageType t = type();
    pixelwise(other, offset, [t](unsigned a, unsigned b) {
        return t == IMAGE_TYPE_BINARY ? a & ~b & 1u : (a > b ? a - b : 0u);
    });
}

void Image::slow_xor(const Image& other, const BasicCoordinate<double>& offset)
{
    const ImageType t = type();
    if (t == IMAGE_TYPE_BINARY)
        pixelwise(other, offset, [](unsigned a, unsigned b) { return a != b ? 1u : 0u; });
    else if (t == IMAGE_TYPE_GREY)
        pixelwise(other, offset, [](unsigned a, unsigned b) { return a == b ? 255u : 0u; });
}

void Image::insert(const Image& other, const BasicCoordinate<double>& offset)
{
    const Overlap o = overlap_with(other, offset);
    const int bytes = type() == IMAGE_TYPE_GREY ? 1 : 3;
    for (int r = 0; r < o.rows; ++r)
        std::copy_n(other.get_nth_line(o.sy0 + r) + int64_t(bytes) * o.sx0, int64_t(bytes) * o.columns,
                    get_nth_line(o.y0 + r) + int64_t(bytes) * o.x0);
}

void Image::slow_insert(const Image& other, const BasicCoordinate<double>& offset)
{
    pixelwise(other, offset, [](unsigned, unsigned b) { return b; });
}

// ---- bounding boxes ------------------------------------------------------------------------

bool Image::box_rows(int& top, int& bottom) const
{
    const int h = height(), w = width();
    if (w <= 0)
        return false;
    const int64_t i = get_indent();
    const int64_t first = i >> 3, last = (i + w - 1) >> 3;
    const uint8_t head = mask_n_zeros_left[i & 7];
    const uint8_t tail = mask_n_zeros_right[7 - ((i + w - 1) & 7)];
    auto black_row = [&](int y) {
        const unsigned char* row = get_nth_line(y);
        if (first == last)
            return (row[first] & head & tail) != 0;
        if ((row[first] & head) || (row[last] & tail))
            return true;
        for (int64_t b = first + 1; b < last; ++b)
            if (row[b])
                return true;
        return false;
    };
    int y = 0;
    while (y < h && !black_row(y))
        ++y;
    if (y == h)
        return false;
    top = y;
    y = h - 1;
    while (!black_row(y))
        --y;
    bottom = y + 1;
    return true;
}

bool Image::box_columns(int top, int bottom, int& left, int& right) const
{
    const int w = width();
    if (w <= 0 || top >= bottom)
        return false;
    const int64_t i = get_indent();
    const int64_t first = i >> 3, last = (i + w - 1) >> 3;
    const int shift = int(i & 7);
    auto masked = [&](const unsigned char* row, int64_t k) {
        uint8_t v = row[first + k];
        if (k == 0)
            v &= mask_n_zeros_left[shift];
        if (first + k == last)
            v &= mask_n_zeros_right[7 - ((i + w - 1) & 7)];
        return v;
    };
    const int64_t columns = last - first + 1;
    int best = -1;
    for (int64_t k = 0; k < columns && best < 0; ++k)
        for (int y = top; y < bottom; ++y) {
            uint8_t v = masked(get_nth_line(y), k);
            if (v) {
                int col = int(8 * k + index_first_black_bit[v] - shift);
                if (best < 0 || col < best)
                    best = col;
            }
        }
    if (best < 0)
        return false;
    left = best;
    best = -1;
    for (int64_t k = columns - 1; k >= 0 && best < 0; --k)
        for (int y = top; y < bottom; ++y) {
            uint8_t v = masked(get_nth_line(y), k);
            if (v)
                best = std::max(best, int(8 * k + index_last_black_bit[v] - shift));
        }
    right = best + 1;
    return true;
}

bool Image::minimal_box_surround_black_pixels(BasicBox<double>& box) const
{
    int top, bottom, left, right;
    if (!box_rows(top, bottom) || !box_columns(top, bottom, left, right))
        return false;
    box = BasicBox<double>(right, bottom, left, top);
    return true;
}

bool Image::minimal_box_surround_black_pixels_only_x_axis(BasicBox<double>& box) const
{
    int left, right;
    if (!box_columns(0, height(), left, right))
        return false;
    box.left() = left;
    box.right() = right;
    return true;
}

bool Image::minimal_box_surround_black_pixels_only_y_axis(BasicBox<double>& box) const
{
    int top, bottom;
    if (!box_rows(top, bottom))
        return false;
    box.top() = top;
    box.bottom() = bottom;
    return true;
}

namespace {
bool slow_rows(const Image& im, int& top, int& bottom)
{
    auto black = [&](int y) {
        for (int x = 0; x < im.width(); ++x)
            if (im.get_pixel(x, y) == 1)
                return true;
        return false;
    };
    int y = 0;
    while (y < im.height() && !black(y))
        ++y;
    if (y == im.height())
        return false;
    top = y;
    y = im.height() - 1;
    while (!black(y))
        --y;
    bottom = y + 1;
    return true;
}
bool slow_columns(const Image& im, int top, int bottom, int& left, int& right)
{
    auto black = [&](int x) {
        for (int y = top; y < bottom; ++y)
            if (im.get_pixel(x, y) == 1)
                return true;
        return false;
    };
    int x = 0;
    while (x < im.width() && !black(x))
        ++x;
    if (x == im.width())
        return false;
    left = x;
    x = im.width() - 1;
    while (!black(x))
        --x;
    right = x + 1;
    return true;
}
} // namespace

bool Image::slow_minimal_box_surround_black_pixels(BasicBox<double>& box) const
{
    int top, bottom, left, right;
    if (!slow_rows(*this, top, bottom) || !slow_columns(*this, top, bottom, left, right))
        return false;
    box = BasicBox<double>(right, bottom, left, top);
    return true;
}

bool Image::slow_minimal_box_surround_black_pixels_only_x_axis(BasicBox<double>& box) const
{
    int left, right;
    if (!slow_columns(*this, 0, height(), left, right))
        return false;
    box.left() = left;
    box.right() = right;
    return true;
}

bool Image::slow_minimal_box_surround_black_pixels_only_y_axis(BasicBox<double>& box) const
{
    int top, bottom;
    if (!slow_rows(*this, top, bottom))
        return false;
    box.top() = top;
    box.bottom() = bottom;
    return true;
}

// ---- shifts, comparisons, recolouring ------------------------------------------------------

void Image::slow_shift(Direction direction, int n)
{
    if (direction < 0 || direction > 4)
        throw common::KitError("direction: wrong parameter.");
    if (direction == DIRECTION_NONE)
        return;
    const int w = width(), h = height();
    const unsigned white = white_of(type());
    BasicImage result({ w, h }, type(), x_resolution(), y_resolution());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sx = x, sy = y;
            switch (direction) {
            case DIRECTION_LEFT:
                sx = x + n;
                break;
            case DIRECTION_RIGHT:
                sx = x - n;
                break;
            case DIRECTION_UP:
                sy = y + n;
                break;
            default:
                sy = y - n;
                break;
            }
            const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
            result.set_pixel(x, y, inside ? get_pixel(sx, sy) : white);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            set_pixel(x, y, result.get_pixel(x, y));
}

bool Image::operator==(const Image& other) const
{
    if (width() != other.width() || height() != other.height())
        return false;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            if (get_pixel(x, y) != other.get_pixel(x, y))
                return false;
    return true;
}

bool Image::almost_equals(const Image& other, int tolerance) const
{
    if (width() != other.width() || height() != other.height())
        return false;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            if (int(get_pixel(x, y) != other.get_pixel(x, y)) > tolerance)
                return false;
    return true;
}

bool Image::not_more_than_x_percent_of_pixels_different(const Image& other, double x) const
{
    if (width() != other.width() || height() != other.height())
        return false;
    const double total = double(width()) * height();
    if (total == 0)
        return true;
    double different = 0;
    for (int yy = 0; yy < height(); ++yy)
        for (int xx = 0; xx < width(); ++xx)
            different += get_pixel(xx, yy) != other.get_pixel(xx, yy);
    return different / total <= x / 100;
}

void Image::invert()
{
    const unsigned flip = type() == IMAGE_TYPE_BINARY ? 1u : type() == IMAGE_TYPE_GREY ? 255u : 0xFFFFFFu;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            set_pixel(x, y, get_pixel(x, y) ^ flip);
}

void Image::slow_replace_color(int old_color, int new_color)
{
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            if (get_pixel(x, y) == unsigned(old_color))
                set_pixel(x, y, unsigned(new_color));
}

void Image::create_n_parts_along_x_axis(std::vector<boost::shared_ptr<Image>>& parts, int n) const
{
    parts.resize(size_t(n));
    const int q = width() / n, r = width() % n;
    for (int k = 0; k < n; ++k)
        parts[size_t(k)].reset(new BasicImage({ k < r ? q + 1 : q, height() }, type(), x_resolution(), y_resolution()));
    for (int y = 0; y < height(); ++y) {
        int x = 0;
        for (auto& part : parts)
            for (int px = 0; px < part->width(); ++px, ++x)
                part->set_pixel(px, y, get_pixel(x, y));
    }
}

void Image::create_n_parts_along_y_axis(std::vector<boost::shared_ptr<Image>>& parts, int n) const
{
    parts.resize(size_t(n));
    const int q = height() / n, r = height() % n;
    for (int k = 0; k < n; ++k)
        parts[size_t(k)].reset(new BasicImage({ width(), k < r ? q + 1 : q }, type(), x_resolution(), y_resolution()));
    int y = 0;
    for (auto& part : parts)
        for (int py = 0; py < part->height(); ++py, ++y)
            for (int x = 0; x < width(); ++x)
                part->set_pixel(x, py, get_pixel(x, y));
}

void Image::extend_horizontal_segment_to_border(int length)
{
    const int w = width();
    if (w - length <= 0)
        return;
    for (int y = 0; y < height(); ++y)
        for (int s = 0; s < w - length; ++s) {
            bool run = get_pixel(s, y) == 1;
            for (int k = 1; run && k < length; ++k)
                run = get_pixel(s + k, y) != 0;
            if (run) {
                for (int x = 0; x < w; ++x)
                    set_pixel(x, y, 1);
                break;
            }
        }
}

void Image::extend_vertical_segment_to_border(int length)
{
    const int h = height();
    if (h - length <= 0)
        return;
    for (int x = 0; x < width(); ++x)
        for (int s = 0; s < h - length; ++s) {
            bool run = get_pixel(x, s) == 1;
            for (int k = 1; run && k < length; ++k)
                run = get_pixel(x, s + k) != 0;
            if (run) {
                for (int y = 0; y < h; ++y)
                    set_pixel(x, y, 1);
                break;
            }
        }
}

} // namespace common
