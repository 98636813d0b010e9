#include "line_normalizer.h"

#include "smoothing.h"

#include "base/basic_exception.h"
#include "image/boxed_image.h"
#include "image/convolution.h"
#include "image/directional_morphology.h"
#include "image/image_file.h"
#include "image/scaling.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>

namespace {

using common::BasicImage;
using common::ImageSize;

int clamp_byte(double v)
{
    const auto t = static_cast<int64_t>(std::max(-1.0, std::min(v, 256.0))); // truncates toward zero
    return int(std::clamp<int64_t>(t, 0, 255));
}

bool is_black(const common::Image& binary, int x, int y) { return binary.get_pixel(x, y) != 0; }

// Bit x of a binary BasicImage row, most significant bit first, as BasicImage stores it.
inline bool bit(const unsigned char* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// The row pointers of a BasicImage of the given type, so the loops over every pixel of a line
// read bytes instead of a virtual call a pixel; null for any other image.
const BasicImage* basic_of_type(const common::Image& image, common::ImageType type)
{
    const auto* basic = dynamic_cast<const BasicImage*>(&image);
    return basic && basic->type() == type ? basic : nullptr;
}

} // namespace

LineNormalizer::LineNormalizer(int normalized_height_, int max_width_)
    : normalized_height(normalized_height_), max_width(max_width_)
{
}

void LineNormalizer::set_debug(bool on, const boost::filesystem::path& directory)
{
    debug = on;
    debug_directory = directory;
}

LineNormalizer::ImagePtr LineNormalizer::normalize_line(const BasicImage& binary, const common::Image* grey)
{
    if (normalized_height < 1)
        throw common::KitError("line normalization needs a target height of at least one row");
    ImagePtr G;
    if (!grey) {
        if (binary.height() <= 0 || binary.width() <= 0)
            return {};
        measure(binary);
        const auto D = dewrap(binary);
        G = boost::make_shared<BasicImage>();
        G->create_grey_level_from_binary(*D);
    } else {
        if (grey->height() <= 0 || grey->width() <= 0)
            return {};
        if (binary.width() != grey->width() || binary.height() != grey->height())
            throw common::KitError("the binary and grey line images differ in size");
        if (grey->type() != common::IMAGE_TYPE_GREY)
            throw common::KitError("the grey line image must hold grey levels");
        auto N = normalize_contrast(binary, *grey);
        if (!N)
            return {};
        BasicImage M = binary.copy();
        const int n = binary.height() / 5 + 1;
        common::dilate_n_pixels_hor(M, n);
        common::dilate_n_pixels_vert(M, n);
        // Grey far from any ink is paper: it would only add noise to the features.
        if (N->type() == common::IMAGE_TYPE_GREY && M.type() == common::IMAGE_TYPE_BINARY) {
            for (int y = 0; y < N->height(); ++y) {
                const unsigned char* m = M.get_nth_line(y);
                unsigned char* out = N->get_nth_line(y);
                for (int x = 0; x < N->width(); ++x)
                    if (!bit(m, x))
                        out[x] = 255;
            }
        } else {
            for (int y = 0; y < N->height(); ++y)
                for (int x = 0; x < N->width(); ++x)
                    if (!is_black(M, x, y))
                        N->set_pixel(x, y, 255);
        }
        measure(binary);
        G = dewrap(*N);
    }
    x_offset = 0;
    x_scale = 0;
    const auto B = add_white_borders(*G);
    return scale(*B);
}

LineNormalizer::ImagePtr LineNormalizer::normalize_contrast(const common::Image& binary,
                                                            const common::Image& grey) const
{
    if (binary.type() != common::IMAGE_TYPE_BINARY)
        throw common::KitError("contrast normalization needs a binary ink image");
    const int W = grey.width(), H = grey.height();
    if (binary.width() < W || binary.height() < H)
        throw common::KitError("the binary and grey line images differ in size");
    std::vector<int> ink_sum(size_t(W), 0), ink_count(size_t(W), 0), paper_sum(size_t(W), 0),
        paper_count(size_t(W), 0);
    const BasicImage* basic_binary = basic_of_type(binary, common::IMAGE_TYPE_BINARY);
    const BasicImage* basic_grey = basic_of_type(grey, common::IMAGE_TYPE_GREY);
    if (basic_binary && basic_grey) {
        for (int y = 0; y < H; ++y) {
            const unsigned char* b = basic_binary->get_nth_line(y);
            const unsigned char* g = basic_grey->get_nth_line(y);
            for (int x = 0; x < W; ++x)
                if (bit(b, x)) {
                    ink_sum[size_t(x)] += g[x];
                    ++ink_count[size_t(x)];
                } else {
                    paper_sum[size_t(x)] += g[x];
                    ++paper_count[size_t(x)];
                }
        }
    } else
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int g = int(grey.get_pixel(x, y));
            if (is_black(binary, x, y)) {
                ink_sum[size_t(x)] += g;
                ++ink_count[size_t(x)];
            } else {
                paper_sum[size_t(x)] += g;
                ++paper_count[size_t(x)];
            }
        }
    const int window = 3 * H;
    ink_sum = *common::fast_window_sum(ink_sum, window);
    ink_count = *common::fast_window_sum(ink_count, window);
    paper_sum = *common::fast_window_sum(paper_sum, window);
    paper_count = *common::fast_window_sum(paper_count, window);
    if (!propagate_if_below_threshold(ink_sum, ink_count, 5))
        return {};
    if (!propagate_if_below_threshold(paper_sum, paper_count, 5))
        return {};
    std::vector<int> dark(static_cast<size_t>(W)), light(static_cast<size_t>(W));
    for (size_t x = 0; x < size_t(W); ++x) {
        dark[x] = ink_sum[x] / ink_count[x];
        light[x] = paper_sum[x] / paper_count[x];
    }
    return normalize_contrast(grey, dark, light, 50, -50);
}

LineNormalizer::ImagePtr LineNormalizer::normalize_contrast(const common::Image& grey, const std::vector<int>& dark,
                                                            const std::vector<int>& light, int above,
                                                            int below) const
{
    const int W = grey.width(), H = grey.height();
    if (dark.size() < size_t(W) || light.size() < size_t(W))
        throw common::KitError("contrast levels are needed for every column of the line");
    auto out = boost::make_shared<BasicImage>(ImageSize{W, H}, grey.type(), 300, 300);
    std::vector<double> gain(static_cast<size_t>(W)), offset(static_cast<size_t>(W));
    for (size_t x = 0; x < size_t(W); ++x) {
        if (light[x] == dark[x]) {
            // A flat column has no contrast to stretch: it is kept as it is.
            gain[x] = 1.0;
            offset[x] = 0.0;
            continue;
        }
        gain[x] = double(255 + above + below) / double(light[x] - dark[x]);
        offset[x] = double(255 + above) - light[x] * gain[x];
    }
    if (const BasicImage* basic = basic_of_type(grey, common::IMAGE_TYPE_GREY)) {
        for (int y = 0; y < H; ++y) {
            const unsigned char* g = basic->get_nth_line(y);
            unsigned char* o = out->get_nth_line(y);
            for (int x = 0; x < W; ++x)
                o[x] = uint8_t(clamp_byte(unsigned(g[x]) * gain[size_t(x)] + offset[size_t(x)]));
        }
        return out;
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            out->set_pixel(x, y, unsigned(clamp_byte(grey.get_pixel(x, y) * gain[size_t(x)] + offset[size_t(x)])));
    return out;
}

LineNormalizer::ImagePtr LineNormalizer::normalize_contrast_average_by_bands(const common::Image& grey) const
{
    const int W = grey.width(), H = grey.height();
    if (H < 1)
        throw common::KitError("contrast normalization by bands needs at least one row");
    std::vector<int> dark(size_t(W), 255), light(size_t(W), 0), sums(size_t(W), 0);
    int count = 0;
    const int band = H < 5 ? 1 : H / 5;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x)
            sums[size_t(x)] += int(grey.get_pixel(x, y));
        ++count;
        if (y % band != band - 1)
            continue;
        for (size_t x = 0; x < size_t(W); ++x) {
            const int average = sums[x] / count;
            dark[x] = std::min(dark[x], average);
            light[x] = std::max(light[x], average);
            dark[x] = std::min(dark[x], light[x] - 60);
            sums[x] = 0;
        }
        count = 0;
    }
    const auto d = common::fast_uniform_blur(dark, 3 * H, true);
    const auto l = common::fast_uniform_blur(light, 3 * H, true);
    return normalize_contrast(grey, *d, *l, 20, -100);
}

LineNormalizer::ImagePtr LineNormalizer::normalize_contrast_using_mean_and_variance(const common::Image& grey) const
{
    const int W = grey.width(), H = grey.height();
    if (H < 1)
        throw common::KitError("contrast normalization by mean and variance needs at least one row");
    std::vector<double> gain(static_cast<size_t>(W)), offset(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x) {
        int64_t sum = 0, squares = 0;
        for (int y = 0; y < H; ++y) {
            const int64_t p = grey.get_pixel(x, y);
            sum += p;
            squares += p * p;
        }
        const double mean = double(sum) / H;
        const double sd = std::sqrt(std::max(0.0, (double(squares) - double(sum) * double(sum) / H) / H));
        const double spread = sd < 10 ? 20 - sd : sd;
        gain[size_t(x)] = 500.0 / (8.0 * spread);
        offset[size_t(x)] = (4.0 * spread - mean) * gain[size_t(x)];
    }
    const auto g = common::fast_gaussian_smooth(gain, 3.0 * H, true);
    const auto o = common::fast_gaussian_smooth(offset, 3.0 * H, true);
    auto out = boost::make_shared<BasicImage>(ImageSize{W, H}, grey.type(), 300, 300);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            out->set_pixel(x, y, unsigned(clamp_byte(grey.get_pixel(x, y) * (*g)[size_t(x)] + (*o)[size_t(x)])));
    return out;
}

bool LineNormalizer::propagate_if_below_threshold(std::vector<int>& values, std::vector<int>& counts,
                                                  int threshold) const
{
    const size_t n = std::min(values.size(), counts.size());
    size_t first = n;
    int s = threshold;
    for (; s >= 1; --s) {
        for (size_t i = 0; i < n; ++i)
            if (counts[i] >= s) {
                first = i;
                break;
            }
        if (first < n)
            break;
    }
    if (first == n)
        return false;
    for (size_t i = first; i-- > 0;) {
        counts[i] = counts[i + 1];
        values[i] = values[i + 1];
    }
    for (size_t i = first + 1; i < n; ++i)
        if (counts[i] < s) {
            counts[i] = counts[i - 1];
            values[i] = values[i - 1];
        }
    return true;
}

void LineNormalizer::measure(const BasicImage& binary)
{
    if (binary.type() != common::IMAGE_TYPE_BINARY)
        throw common::KitError("the line is measured on a binary image");
    const int H = binary.height(), W = binary.width();
    const int full_blocks = W / 8, rest = W % 8;
    const int blocks = full_blocks + (rest ? 1 : 0);
    common::DoubleMatrix D(size_t(blocks), std::vector<double>(size_t(H), 0.0));
    // A block of eight columns is one byte of the row: its ink is the byte's bit count (the
    // bits past the last column masked off), the same whole number the sum of ones gives.
    const unsigned last_mask = rest ? (0xFFu << (8 - rest)) & 0xFFu : 0xFFu;
    for (int y = 0; y < H; ++y) {
        const unsigned char* row = binary.get_nth_line(y);
        for (int b = 0; b < blocks; ++b) {
            const unsigned byte = b == blocks - 1 ? row[b] & last_mask : row[b];
            if (byte)
                D[size_t(b)][size_t(y)] = double(__builtin_popcount(byte));
        }
    }
    for (int b = 0; b < blocks; ++b) {
        const double width = b < full_blocks ? 8.0 : double(rest);
        for (double& v : D[size_t(b)])
            v /= width;
    }
    const auto S = common::fast_gaussian_smooth_2D(D, H / 8, H / 2.0, false);
    if (debug)
        common::write_image(BasicImage(*S), debug_directory / "original_blured.png");
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(W));
    for (int b = 0; b < blocks; ++b) {
        double best = 0.0;
        int row = 0;
        for (int y = 0; y < H; ++y)
            if ((*S)[size_t(b)][size_t(y)] > best) {
                best = (*S)[size_t(b)][size_t(y)];
                row = y;
            }
        rows.insert(rows.end(), size_t(b < full_blocks ? 8 : rest), row);
    }
    center_line = common::fast_gaussian_smooth(rows, 0.3 * H, true);
    if (debug) {
        BasicImage picture;
        picture.create_grey_level_from_binary(binary);
        for (int x = 0; x < W; ++x)
            picture.set_pixel(x, (*center_line)[size_t(x)], 125);
        common::write_image(picture, debug_directory / "center_line.png");
    }
    int64_t sum = 0, n = 0;
    const int* centre = center_line->data();
    for (int y = 0; y < H; ++y) {
        const unsigned char* row = binary.get_nth_line(y);
        for (int b = 0; b < blocks; ++b) {
            const unsigned byte = b == blocks - 1 ? row[b] & last_mask : row[b];
            if (!byte)
                continue;
            for (int k = 0; k < 8; ++k)
                if (byte & (0x80u >> k)) {
                    sum += std::abs(y - centre[8 * b + k]);
                    ++n;
                }
        }
    }
    height_before_rescale = n == 0 ? H : int(8 * sum / n + 1);
}

LineNormalizer::ImagePtr LineNormalizer::dewrap(const BasicImage& image)
{
    if (!center_line || center_line->size() != size_t(image.width()))
        throw common::KitError("dewrapping needs the centre line of a line of the same width");
    const int hb = height_before_rescale, half = hb / 2;
    auto out = boost::make_shared<BasicImage>(ImageSize{image.width(), hb}, image.type(), image.x_resolution(),
                                              image.y_resolution());
    out->set_all_pixels_to_white();
    if (image.type() == common::IMAGE_TYPE_GREY) {
        const int* centre = center_line->data();
        const int W = image.width(), H = image.height();
        const unsigned char* first = H > 0 ? image.get_nth_line(0) : nullptr;
        for (int y = 0; y < hb; ++y) {
            unsigned char* o = out->get_nth_line(y);
            for (int x = 0; x < W; ++x) {
                const int s = centre[x] - half + y;
                if (s >= 0 && s < H)
                    o[x] = first[int64_t(s) * W + x];
            }
        }
        return out;
    }
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < hb; ++y) {
            const int s = (*center_line)[size_t(x)] - half + y;
            if (s >= 0 && s < image.height())
                out->set_pixel(x, y, image.get_pixel(x, s));
        }
    return out;
}

LineNormalizer::ImagePtr LineNormalizer::add_white_borders(const BasicImage& image) const
{
    const int b = static_cast<int>(double(image.height()) / normalized_height * 8.0 + 0.5);
    x_offset += b;
    auto out =
        boost::make_shared<BasicImage>(ImageSize{image.width() + 2 * b, image.height()}, image.type(), 300, 300);
    out->set_all_pixels_to_white();
    out->insert(image, common::BasicCoordinate<double>(b, 0));
    return out;
}

LineNormalizer::ImagePtr LineNormalizer::scale(const BasicImage& image)
{
    const auto S = common::fast_smooth_image(image);
    if (S->height() <= 0)
        return {};
    const int64_t width = int64_t(normalized_height) * S->width() / S->height();
    if (width > max_width || width < 1)
        return {};
    auto R = common::ImageNormalization::resize_bicubic(*S, int(width), normalized_height);
    x_scale = double(S->width()) / R->width();
    return R;
}
