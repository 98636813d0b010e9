#include "image/grid_image.h"
#include "base/basic_exception.h"

#include "image/image_file.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace common {

namespace {
template <int N>
constexpr std::array<uint8_t, N> all_white()
{
    std::array<uint8_t, N> a{};
    for (auto& v : a)
        v = 255;
    return a;
}
const char* const ERR_ALLOC = "error while copy-constructing image, could not allocate enough memory";
} // namespace

template <int N>
const std::array<uint8_t, N> GridImage<N>::white_row = all_white<N>();
template <>
const char* GridImage<32>::format_error() { return "Image format not managed yet in 32 x 32 images"; }
template <>
const char* GridImage<64>::format_error() { return "Image format not managed yet in 64 x 64 images"; }
template <>
const char* GridImage<32>::swap_error() { return "can not swap BasicImage and Image32_32"; }
template <>
const char* GridImage<64>::swap_error() { return "can not swap BasicImage and Image64_64"; }
template <>
const char* GridImage<32>::resize_error() { return "can not resize Image32_32"; }
template <>
const char* GridImage<64>::resize_error() { return "can not resize Image64_64"; }

const std::array<uint8_t, 32>& Image32_32::thirtyTwoWhitePixels_ = GridImage<32>::white_row;
const std::array<uint8_t, 64>& Image64_64::sixtyFourWhitePixels_ = GridImage<64>::white_row;

template <int N>
void GridImage<N>::initialize()
{
    try {
        BasicImage::reset({ N, N }, IMAGE_TYPE_GREY, x_resolution(), y_resolution());
    } catch (const KitError&) {
        throw common::KitError(ERR_ALLOC);
    }
}

template <int N>
GridImage<N>::GridImage()
{
    initialize();
}

template <int N>
GridImage<N>::GridImage(const BasicImage& source)
{
    initialize();
    fill_from(source, false, 0, 0, 0, 0);
}

template <int N>
GridImage<N>::GridImage(const BasicImage& source, double left, double right, double top, double bottom)
{
    initialize();
    fill_from(source, true, left, right, top, bottom);
}

template <int N>
void GridImage<N>::fill_from(const BasicImage& source, bool box, double left, double right, double top, double bottom)
{
    if (source.type() == IMAGE_TYPE_BINARY) {
        BasicImage grey;
        grey.create_grey_level_from_binary(source);
        box ? resized_image_bilinear(grey, left, right, top, bottom) : resized_image_bilinear(grey);
    } else if (source.type() == IMAGE_TYPE_GREY) {
        box ? resized_image_bilinear(source, left, right, top, bottom) : resized_image_bilinear(source);
    } else {
        throw common::KitError(format_error());
    }
}

namespace {
template <int N>
inline uint8_t bilinear(int a, int b, int c, int d, int fx, int fy)
{
    return uint8_t((((N - fx) * a + fx * b) * (N - fy) + fy * ((N - fx) * c + fx * d)) / (N * N));
}
} // namespace

template <int N>
void GridImage<N>::resized_image_bilinear(const BasicImage& source)
{
    const int W = source.width(), H = source.height();
    unsigned char* grid = image();
    if (W == 0 || H == 0) {
        std::memset(grid, 255, N * N);
        return;
    }
    int xs[N], fxs[N];
    for (int j = 0; j < N; ++j) {
        const int p = j * (W - 1);
        xs[j] = p / N;
        fxs[j] = p % N;
    }
    const unsigned char* src = source.image();
    int64_t q = 0;
    for (int i = 0; i < N; ++i, q += H - 1) {
        const int y = int(q / N), fy = int(q % N);
        const unsigned char* upper = src + int64_t(y) * W;
        const unsigned char* lower = fy && y + 1 < H ? upper + W : nullptr;
        unsigned char* out = grid + i * N;
        for (int j = 0; j < N; ++j) {
            const int x = xs[j], fx = fxs[j];
            const int a = upper[x], b = x + 1 < W ? upper[x + 1] : 255;
            const int c = lower ? lower[x] : 0, d = lower && x + 1 < W ? lower[x + 1] : (lower ? 255 : 0);
            out[j] = bilinear<N>(a, fx ? b : 0, c, fx ? d : 0, fx, fy);
        }
    }
}

template <int N>
void GridImage<N>::resized_image_bilinear(const BasicImage& source, double left, double right, double top,
                                          double bottom)
{
    const int W = source.width(), H = source.height(), B = source.byte_width();
    unsigned char* grid = image();
    if (W == 0 || H == 0) {
        std::memset(grid, 255, N * N);
        return;
    }
    const double sx = right - left - 1, sy = bottom - top - 1;
    int64_t xs[N];
    int fxs[N];
    for (int j = 0; j < N; ++j) {
        const double X = (j + 0.5) * sx + N * left;
        xs[j] = int64_t(std::floor(X / N));
        fxs[j] = int(X - double(N) * double(xs[j]));
    }
    std::vector<unsigned char> white;
    auto white_line = [&]() -> const unsigned char* {
        if (white.empty())
            white.assign(size_t(B), 255);
        return white.data();
    };
    const unsigned char* src = source.image();
    double Y = 0.5 * sy + N * top;
    for (int i = 0; i < N; ++i, Y += sy) {
        const int64_t y = int64_t(std::floor(Y / N));
        const int fy = int(Y - double(N) * double(y));
        unsigned char* out = grid + i * N;
        if (y < -1 || y > H) {
            std::memcpy(out, white_row.data(), N);
            continue;
        }
        const unsigned char* upper = y >= 0 && y < H ? src + y * B : white_line();
        const unsigned char* lower = y + 1 >= 0 && y + 1 < H ? src + (y + 1) * B : white_line();
        for (int j = 0; j < N; ++j) {
            const int64_t x = xs[j];
            int a = 255, b = 255, c = 255, d = 255;
            if (x >= 0 && x <= B - 1) {
                a = upper[x];
                c = lower[x];
            }
            if (x + 1 >= 0 && x + 1 <= B - 1) {
                b = upper[x + 1];
                d = lower[x + 1];
            }
            out[j] = bilinear<N>(a, b, c, d, fxs[j], fy);
        }
    }
}

template <int N>
void GridImage<N>::make_binary(BasicImage& target, int threshold, int x_res, int y_res) const
{
    BasicImage binary({ N, N }, IMAGE_TYPE_BINARY, x_res, y_res);
    const unsigned char* grid = image();
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            if (int(grid[y * N + x]) < threshold)
                binary.set_pixel(x, y, 1);
    target.swap(binary);
}

template <int N>
void GridImage<N>::binarize_and_write_to_tiff(const boost::filesystem::path& path) const
{
    BasicImage binary;
    make_binary(binary, 128, x_resolution(), y_resolution());
    write_tiff(binary, path);
}

template <int N> void GridImage<N>::swap(Image&) { throw common::KitError(swap_error()); }

template <int N>
void GridImage<N>::reset(int height, int width, ImageType type)
{
    if (height != N || width != N || type != IMAGE_TYPE_GREY)
        throw common::KitError(resize_error());
}

template <int N>
void GridImage<N>::reset(const Image& other)
{
    reset(other.height(), other.width(), other.type());
}

void Image32_32::binarize_in_grey_level(int threshold)
{
    unsigned char* grid = image();
    for (int i = 0; i < 32 * 32; ++i)
        grid[i] = int(grid[i]) >= threshold ? 255 : 0;
}

void Image64_64::binarize_in_grey_level(unsigned char threshold, bool)
{
    unsigned char* grid = image();
    for (int i = 0; i < 64 * 64; ++i)
        grid[i] = grid[i] >= threshold ? 255 : 0;
}

template class GridImage<32>;
template class GridImage<64>;

} // namespace common
