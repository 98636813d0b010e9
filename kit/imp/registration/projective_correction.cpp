#include "registration/projective_correction.h"
#include "registration/warp_rows.h"
#include "corners/corner_preprocessing.h"
#include "geometry/sorting.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace geometric {

namespace {
constexpr int kWorkResolution = 300;
constexpr int kBinaryThreshold = 128;
constexpr int kBandDivisor = 100;
constexpr int kMinimumBand = 5;
constexpr int kSamplesPerEdge = 8;

float edge_length(const Geocoordinate<float>& p, const Geocoordinate<float>& q)
{
    const float dx = p.x - q.x, dy = p.y - q.y;
    return float(std::sqrt(double(dx * dx) + double(dy * dy)));
}

} // namespace

CorrectionPara::CorrectionPara(const common::Image* image)
{
    switch (image ? image->type() : common::IMAGE_TYPE_NONE) {
    case common::IMAGE_TYPE_BINARY:
        interpolation = NEAREST_INTERPOLATION;
        chosen = true;
        break;
    case common::IMAGE_TYPE_GREY:
    case common::IMAGE_TYPE_FOUR:
        interpolation = LINEAR_INTERPOLATION;
        chosen = true;
        break;
    case common::IMAGE_TYPE_RGB:
        interpolation = COLOR_LINEAR_INTERPOLATION;
        chosen = true;
        break;
    default:
        break;
    }
}

Correction::Correction(common::BasicImage* input, common::BasicImage* output)
    : para(input), output_owns_buffer(output && output->owns_buffer()),
      input_type(input ? input->type() : common::IMAGE_TYPE_NONE), input_image(input), output_image(output)
{
    if (input && input_type == common::IMAGE_TYPE_BINARY)
        input->from_binary_to_grey();
}

void ProjectiveCorrection::set_control_points(const std::vector<Geocoordinate<float>>& corners)
{
    if (&corners != &control_points)
        control_points = corners;
}

void ProjectiveCorrection::obtain_output_img_dimension(int& width, int& height) const
{
    width = height = 0;
    if (control_points.size() < 4)
        return;
    const auto& p = control_points;
    const double top = edge_length(p[1], p[0]), bottom = edge_length(p[3], p[2]);
    const double left = edge_length(p[3], p[0]), right = edge_length(p[2], p[1]);
    const double w = (top + bottom) / 2.0 + 1.0 + 0.5, h = (left + right) / 2.0 + 1.5;
    width = std::isfinite(w) && w < 2147483647.0 ? int(w) : 0;
    height = std::isfinite(h) && h < 2147483647.0 ? int(h) : 0;
}

bool ProjectiveCorrection::run_correction()
{
    if (!input_image || !output_image || is_degenerate_quadrangle(control_points) || !para.chosen ||
        input_type == common::IMAGE_TYPE_FOUR || input_image->type() == common::IMAGE_TYPE_FOUR)
        return false;
    int W = 0, H = 0;
    obtain_output_img_dimension(W, H);
    if (W <= 0 || H <= 0)
        return false;
    const bool binary = input_type == common::IMAGE_TYPE_BINARY;
    std::vector<unsigned char> scratch;
    unsigned char* target = nullptr;
    if (output_owns_buffer) {
        output_image->reset({W, H}, binary ? common::IMAGE_TYPE_GREY : input_type, kWorkResolution, kWorkResolution);
        target = output_image->image();
    } else {
        // A caller's buffer must be exactly the page's size and the input's pixel type.
        if (output_image->width() != W || output_image->height() != H || output_image->type() != input_type)
            return false;
        if (binary) {
            scratch.resize(size_t(W) * size_t(H));
            target = scratch.data();
        } else {
            target = output_image->image();
        }
    }
    if (!perspective_transformation_general(input_image->image(), target, input_image->width(),
                                            input_image->height(), W, H, control_points))
        return false;
    if (binary) {
        if (output_owns_buffer) {
            output_image->from_grey_to_binary(kBinaryThreshold);
        } else {
            std::memset(output_image->image(), 0, size_t(output_image->buffer_size()));
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (scratch[size_t(y) * size_t(W) + size_t(x)] < kBinaryThreshold + 1)
                        output_image->set_pixel(x, y, 1);
        }
    }
    return true;
}

bool ProjectiveCorrection::perspective_transformation_general(const unsigned char* source, unsigned char* target,
                                                              int sw, int sh, int W, int H,
                                                              const std::vector<Geocoordinate<float>>& c)
{
    if (c.size() < 4 || W <= 0 || H <= 0)
        return false;
    const float x0 = c[0].x, y0 = c[0].y, x1 = c[1].x, y1 = c[1].y, x2 = c[2].x, y2 = c[2].y, x3 = c[3].x, y3 = c[3].y;
    const float sx = (x0 - x1) + (x2 - x3), sy = (y0 - y1) + (y2 - y3);
    double g, h, a, b, d, e;
    if (sx == 0.0f && sy == 0.0f) {
        g = h = 0.0;
        a = x1 - x0;
        b = x2 - x1;
        d = y1 - y0;
        e = y2 - y1;
    } else {
        const float dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        const double den = double(dx1) * dy2 - double(dy1) * dx2;
        if (den == 0.0)
            return false;
        g = (double(sx) * dy2 - double(sy) * dx2) / den;
        h = (double(dx1) * sy - double(sx) * dy1) / den;
        a = double(x1 - x0) + g * x1;
        b = double(x3 - x0) + h * x3;
        d = double(y1 - y0) + g * y1;
        e = double(y3 - y0) + h * y3;
    }
    const common::ImageType target_type =
        input_type == common::IMAGE_TYPE_BINARY ? common::IMAGE_TYPE_GREY : input_type;
    if (target_type != common::IMAGE_TYPE_GREY && target_type != common::IMAGE_TYPE_RGB)
        return false;
    WarpSource from;
    from.pixels = source;
    from.width = sw;
    from.height = sh;
    from.channels = target_type == common::IMAGE_TYPE_RGB ? 3 : 1;
    from.stride = size_t(from.channels) * size_t(sw);
    from.nearest = para.interpolation == NEAREST_INTERPOLATION;
    filling_estimated = false;
    const auto fill = [this]() -> const unsigned char* {
        if (filling_mode == 1 && !filling_estimated) {
            calculate_filling_pixel();
            filling_estimated = true;
        }
        return filling_color.data();
    };
    const size_t row_bytes = size_t(from.channels) * size_t(W);
    for (int r = 0; r < H; ++r) {
        const WarpRow row{x0 + r * (b / H), y0 + r * (e / H), 1.0 + r * (h / H), a / W, d / W, g / W};
        warp_row(from, row, W, target + size_t(r) * row_bytes, fill);
    }
    return true;
}

// ---- filling colour ------------------------------------------------------------------------

void ProjectiveCorrection::edge_samples(const Geocoordinate<float>& pa, const Geocoordinate<float>& pb,
                                        std::vector<unsigned char>& bytes, bool toward_larger, bool horizontal) const
{
    const common::BasicImage& img = *input_image;
    const int W = img.width(), H = img.height();
    const int offset = std::max((horizontal ? H : W) / kBandDivisor, kMinimumBand);
    double A, B, C;
    if (std::fabs(pa.x - pb.x) <= float(kFloatEpsilon)) {
        A = 1;
        B = 0;
        C = -pa.x;
    } else {
        A = double(pa.y - pb.y) / double(pa.x - pb.x);
        B = -1;
        C = pb.y - pb.x * A;
    }
    // Along the edge's main axis u (x for a horizontal edge, y for a vertical one), the other
    // coordinate v on the edge.
    auto other = [&](int u) { return horizontal ? -(A * u + C) / B : -(B * u + C) / A; };
    auto inside = [&](int u) {
        const double v = other(u);
        if (!std::isfinite(v))
            return false;
        const double x = horizontal ? u : v, y = horizontal ? v : u;
        return x >= 0 && y >= 0 && x < W && y < H;
    };
    int s = int(horizontal ? pa.x : pa.y), t = int(horizontal ? pb.x : pb.y);
    if (s > t)
        std::swap(s, t);
    const int far_side = horizontal ? W : H;
    while (!inside(s) && s < far_side)
        ++s;
    while (!inside(t) && t > s)
        --t;
    if (t - s <= 0)
        return;
    const int step = std::max(1, (t - s) / kSamplesPerEdge);
    const int bands = img.type() == common::IMAGE_TYPE_RGB ? 3 : (img.type() == common::IMAGE_TYPE_GREY ? 1 : 0);
    if (bands == 0)
        return;
    for (int u = s; u <= t; u += step) {
        const double v = other(u);
        if (!std::isfinite(v))
            continue;
        int vi = int(v);
        vi = toward_larger ? std::min(vi + offset, (horizontal ? H : W) - 1) : std::max(vi - offset, 0);
        const int x = horizontal ? u : vi, y = horizontal ? vi : u;
        if (x < 0 || y < 0 || x >= W || y >= H)
            continue;
        if (bands == 1) {
            bytes.push_back(img.image()[size_t(y) * size_t(W) + size_t(x)]);
        } else {
            const unsigned char* p = img.image() + size_t(y) * size_t(img.byte_width()) + 3 * size_t(x);
            bytes.insert(bytes.end(), p, p + 3);
        }
    }
}

void ProjectiveCorrection::get_pixels_on_hor_line(const Geocoordinate<float>& a, const Geocoordinate<float>& b,
                                                  std::vector<unsigned char>& bytes, bool below) const
{
    edge_samples(a, b, bytes, below, true);
}

void ProjectiveCorrection::get_pixels_on_ver_line(const Geocoordinate<float>& a, const Geocoordinate<float>& b,
                                                  std::vector<unsigned char>& bytes, bool right) const
{
    edge_samples(a, b, bytes, right, false);
}

void ProjectiveCorrection::find_above_median_color(int count, const unsigned char* rgb, unsigned char* color)
{
    std::vector<unsigned> luminance;
    for (int i = 0; i < count; ++i)
        luminance.push_back((299u * rgb[3 * i] + 587u * rgb[3 * i + 1] + 114u * rgb[3 * i + 2]) / 1000u);
    std::vector<int> brighter;
    fundamental::sort_with_index(luminance, brighter, count / 2, fundamental::comparator_large_first<unsigned, int>);
    color[0] = color[1] = color[2] = 0;
    if (count < 2)
        return;
    for (int k = 0; k < 3; ++k) {
        unsigned sum = 0;
        for (int i : brighter)
            sum += rgb[3 * i + k];
        color[k] = uint8_t(sum / unsigned(count / 2));
    }
}

void ProjectiveCorrection::calculate_filling_pixel()
{
    if (control_points.size() < 4)
        return;
    const auto& p = control_points;
    std::vector<unsigned char> bytes;
    get_pixels_on_hor_line(p[0], p[1], bytes, true);
    get_pixels_on_hor_line(p[3], p[2], bytes, false);
    get_pixels_on_ver_line(p[1], p[2], bytes, false);
    get_pixels_on_ver_line(p[0], p[3], bytes, true);
    if (bytes.empty())
        return;
    if (input_image->type() == common::IMAGE_TYPE_RGB) {
        find_above_median_color(int(bytes.size() / 3), bytes.data(), filling_color.data());
        return;
    }
    std::sort(bytes.begin(), bytes.end(), std::greater<>());
    const size_t n = bytes.size() / 2;
    float sum = 0.0f;
    for (size_t i = 0; i < n; ++i)
        sum += bytes[i];
    filling_color[0] = n ? uint8_t(int(sum / float(n))) : 0;
}

} // namespace geometric
