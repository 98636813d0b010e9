#include "binarization/pixel_tools.h"
#include "components/connected_components.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "image/wide_paths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace geometric {

namespace {

constexpr int kWorkResolution = 300;
constexpr std::array<int, 7> kLevelUnits = {1, 2, 4, 8, 16, 32, 64};

// Block means of n × n blocks into a fresh grey picture (300 dpi).
void block_mean(const common::Image& source, common::BasicImage& destination, int n)
{
    const int w = source.width(), h = source.height();
    const int ow = n > 0 ? w / n : 0, oh = n > 0 ? h / n : 0;
    // Every pixel is written below.
    common::BasicImage out =
        common::BasicImage::unfilled({ow, oh}, common::IMAGE_TYPE_GREY, kWorkResolution, kWorkResolution);
    const unsigned char* p = source.get_nth_line(0);
    // The n rows of a block row summed down each column first (a loop the compiler vectorizes),
    // then n columns of those sums across: the same sums as block by block.
    std::vector<uint32_t> columns(size_t(std::max(ow, 0)) * size_t(std::max(n, 0)));
    const size_t used = columns.size();
    for (int y = 0; y < oh; ++y) {
        std::fill(columns.begin(), columns.end(), 0);
        for (int r = 0; r < n; ++r) {
            const unsigned char* __restrict row = p + ptrdiff_t(y * n + r) * w;
            uint32_t* __restrict c = columns.data();
            for (size_t x = 0; x < used; ++x)
                c[x] += row[x];
        }
        unsigned char* o = out.get_nth_line(y);
        for (int x = 0; x < ow; ++x) {
            const uint32_t* b = columns.data() + size_t(x) * size_t(n);
            uint32_t sum = 0;
            for (int c = 0; c < n; ++c)
                sum += b[c];
            o[x] = uint8_t(sum / uint32_t(n * n));
        }
    }
    destination = std::move(out);
}

#if defined(__x86_64__)
// The means of 2 x 2 blocks of rows a and b, 32 at a time, the plain loop's sums and shift (the
// pairs' sums in 16 bits, no rounding): how many of the `n` it wrote.
__attribute__((target("avx2"))) int halved_row_avx2(const unsigned char* a, const unsigned char* b, unsigned char* o,
                                                    int n)
{
    const __m256i ones = _mm256_set1_epi8(1);
    const auto pair_sums = [&](const unsigned char* at) __attribute__((target("avx2"))) {
        const __m256i upper = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i lower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + (b - a)));
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(upper, ones), _mm256_maddubs_epi16(lower, ones)), 2);
    };
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i means = _mm256_packus_epi16(pair_sums(a + 2 * i), pair_sums(a + 2 * i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i), _mm256_permute4x64_epi64(means, 0xD8));
    }
    return i;
}
#endif

} // namespace

int determine_level_units(int level) { return kLevelUnits[size_t(std::clamp(level, 0, 6))]; }

// ---- down-sampling -------------------------------------------------------------------------

void ImageIntegerDownSampling::change_image_dimension(common::BasicImage& image, int width, int height)
{
    common::BasicImage resized({width, height}, common::IMAGE_TYPE_GREY, image.x_resolution(), image.y_resolution());
    const size_t bytes = std::min(size_t(resized.buffer_size()), size_t(std::max(0, image.buffer_size())));
    if (bytes && image.image())
        std::memcpy(resized.image(), image.image(), bytes);
    image = std::move(resized);
}

void ImageIntegerDownSampling::DownSampling2(const common::Image& source, common::BasicImage& destination)
{
    const int w = source.width(), h = source.height();
    const bool had_buffer = destination.image() != nullptr;
    const int xr = had_buffer ? destination.x_resolution() : kWorkResolution;
    const int yr = had_buffer ? destination.y_resolution() : kWorkResolution;
    // Every pixel is written below.
    common::BasicImage out = common::BasicImage::unfilled({w / 2, h / 2}, common::IMAGE_TYPE_GREY, xr, yr);
    const unsigned char* p = source.get_nth_line(0);
    unsigned char* o = out.image();
#if defined(__x86_64__)
    const bool wide = common::wide_paths();
#endif
    for (int y = 0; y + 1 < h; y += 2) {
        const unsigned char* a = p + ptrdiff_t(y) * w;
        const unsigned char* b = a + w;
        int x = 0;
#if defined(__x86_64__)
        if (wide) {
            const int done = 2 * halved_row_avx2(a, b, o, w / 2);
            x += done;
            o += done / 2;
        }
#endif
        for (; x + 1 < w; x += 2)
            *o++ = uint8_t((a[x] + a[x + 1] + b[x] + b[x + 1]) >> 2);
    }
    destination = std::move(out);
}

void ImageIntegerDownSampling::DownSampling2(common::BasicImage& image) { DownSampling2(image, image); }

void ImageIntegerDownSampling::DownSamplingN(const common::Image& source, common::BasicImage& destination, int n)
{
    block_mean(source, destination, n);
}

void ImageIntegerDownSampling::DownSamplingCombined(const common::Image& source, common::BasicImage& destination,
                                                   int n)
{
    if (n == 2)
        DownSampling2(source, destination);
    else
        block_mean(source, destination, n);
}

void ImageIntegerDownSampling::DownSamplingSummedAreaTable(const common::Image& source,
                                                          common::BasicImage& destination, int n)
{
    block_mean(source, destination, n);
}

// ---- pyramid -------------------------------------------------------------------------------

int ImagePyramid::compute_levels(int m, int b, int s)
{
    int level = 6;
    for (int l = 0; l < 6; ++l)
        if (m <= (b << l)) {
            level = l;
            break;
        }
    if (m / determine_level_units(level) < s)
        --level;
    return std::max(level, 0);
}

ImagePyramid::ImagePyramidPara::ImagePyramidPara(int base_size, int min_size, int a, int b)
    : levels(compute_levels(std::max(a, b), base_size, min_size))
{
}

ImagePyramid::ImagePyramid(const common::Image& page, int base_size, int min_size)
    : levels(compute_levels(std::max(page.width(), page.height()), base_size, min_size))
{
    for (int i = 0; i < levels; ++i) {
        boost::shared_ptr<common::BasicImage> next(new common::BasicImage());
        ImageIntegerDownSampling::DownSampling2(i == 0 ? page : *images.back(), *next);
        images.push_back(next);
    }
}

void ImagePyramid::increase_pyramid(const common::Image& source)
{
    boost::shared_ptr<common::BasicImage> next(new common::BasicImage());
    ImageIntegerDownSampling::DownSampling2(source, *next);
    images.push_back(next);
}

// ---- sampling ------------------------------------------------------------------------------

Sampling::Sampling(common::ImageType type, int width, InterpolationType method)
{
    bytes_per_pixel = type == common::IMAGE_TYPE_RGB ? 3 : 1;
    row_stride = bytes_per_pixel * width;
    switch (method) {
    case NEAREST_INTERPOLATION:
        interpolation_order = 0;
        sampling_function = &Sampling::sampling_nearest;
        break;
    case LINEAR_INTERPOLATION:
        interpolation_order = 1;
        sampling_function = &Sampling::sampling_linear;
        break;
    case BICUBIC_INTERPOLATION:
        interpolation_order = 2;
        sampling_function = &Sampling::sampling_bicubic;
        break;
    case COLOR_INTERPOLATION:
        interpolation_order = 2;
        sampling_function = &Sampling::sampling_color;
        break;
    case COLOR_LINEAR_INTERPOLATION:
        interpolation_order = 1;
        sampling_function = &Sampling::color_linear;
        break;
    default:
        break;
    }
}

void Sampling::sampling_nearest(const unsigned char* base, float, float, unsigned char* out) { out[0] = base[0]; }

unsigned char Sampling::bilinear(const unsigned char* base, float fx, float fy) const
{
    const float a = base[0], b = base[bytes_per_pixel], c = base[row_stride], d = base[row_stride + bytes_per_pixel];
    const int top = int(b * fx + a * (1.0f - fx)) & 0xFF;
    const int bottom = int(d * fx + c * (1.0f - fx)) & 0xFF;
    return uint8_t(int(float(bottom) * fy + float(top) * (1.0f - fy)));
}

void Sampling::sampling_linear(const unsigned char* base, float fx, float fy, unsigned char* out)
{
    out[0] = bilinear(base, fx, fy);
}

void Sampling::color_linear(const unsigned char* base, float fx, float fy, unsigned char* out)
{
    for (int k = 0; k < 3; ++k)
        out[k] = bilinear(base + k, fx, fy);
}

static int catmull_rom(int pm, int p0, int p1, int p2, float t)
{
    const int c1 = p1 - pm, c2 = 2 * pm - 5 * p0 + 4 * p1 - p2, c3 = p2 - pm + 3 * (p0 - p1);
    const float inner = float(2 * p0) + t * (float(c1) + t * (float(c2) + t * float(c3)));
    return int(0.5 * double(inner));
}

void Sampling::sampling_bicubic(const unsigned char* base, float fx, float fy, unsigned char* out)
{
    int q[4];
    for (int r = -1; r <= 2; ++r) {
        const unsigned char* row = base + ptrdiff_t(r) * row_stride;
        q[r + 1] = catmull_rom(row[-1], row[0], row[1], row[2], fx);
    }
    // Catmull-Rom overshoots next to sharp edges: the result is brought back into a byte.
    out[0] = uint8_t(std::clamp(catmull_rom(q[0], q[1], q[2], q[3], fy), 0, 255));
}

void Sampling::sampling_color(const unsigned char* base, float fx, float fy, unsigned char* out)
{
    const int y = bilinear(base, fx, fy), cr = bilinear(base + 1, fx, fy), cb = bilinear(base + 2, fx, fy);
    const int u = cb - 128, v = cr - 128;
    out[0] = uint8_t(std::clamp(y + (91881 * v) / 65536, 0, 255));
    out[1] = uint8_t(std::clamp(y + (-22553 * u - 46802 * v) / 65536, 0, 255));
    out[2] = uint8_t(std::clamp(y + (116130 * u) / 65536, 0, 255));
}

// ---- colour transform ----------------------------------------------------------------------

void ColorTransform::trans_RGB2YUV(common::BasicImage& image) const
{
    unsigned char* p = image.image();
    const size_t n = size_t(std::max(0, image.height())) * size_t(std::max(0, image.width()));
    for (size_t i = 0; i < n; ++i, p += 3) {
        const int r = p[0], g = p[1], b = p[2];
        p[0] = uint8_t((19595 * r + 38470 * g + 7471 * b) >> 16);
        p[1] = uint8_t((32768 * r - 27440 * g - 5328 * b) / 65536 + 128);
        p[2] = uint8_t((-11056 * r - 21712 * g + 32768 * b) / 65536 + 128);
    }
}

void ColorTransform::trans_YUV2RGB(common::BasicImage& image) const
{
    unsigned char* p = image.image();
    const size_t n = size_t(std::max(0, image.height())) * size_t(std::max(0, image.width()));
    for (size_t i = 0; i < n; ++i, p += 3) {
        const int y = p[0], v = p[1] - 128, u = p[2] - 128;
        p[0] = uint8_t(std::clamp(y + (91881 * v) / 65536, 0, 255));
        p[1] = uint8_t(std::clamp(y + (-22553 * u - 46802 * v) / 65536, 0, 255));
        p[2] = uint8_t(std::clamp(y + (116130 * u) / 65536, 0, 255));
    }
}

void ColorTransform::color_transform(common::BasicImage& image) const
{
    if (image.type() != common::IMAGE_TYPE_RGB)
        return;
    if (transform_direction == 0)
        trans_RGB2YUV(image);
    else if (transform_direction == 1)
        trans_YUV2RGB(image);
}

// ---- image operators -----------------------------------------------------------------------

void ImageOperator::fetch_image_patch_central(const common::BasicImage& image, double fraction,
                                              common::BasicImage& patch)
{
    const int w = image.width(), h = image.height();
    const double root = std::sqrt(fraction);
    const int mx = int((w - root * w) * 0.5), my = int((h - root * h) * 0.5);
    // The patch keeps one row and column past the margins, but never past the picture.
    const int rows = std::min(h - 2 * my + 1, h - my), columns = std::min(w - 2 * mx + 1, w - mx);
    patch.reset({std::max(columns, 0), std::max(rows, 0)}, common::IMAGE_TYPE_GREY, kWorkResolution, kWorkResolution);
    const int start = image.type() == common::IMAGE_TYPE_RGB ? 3 * mx : mx;
    const int copy = std::min(columns, image.byte_width() - start);
    for (int i = 0; i < rows && copy > 0; ++i) {
        const unsigned char* src = image.image() + ptrdiff_t(my + i) * image.byte_width() + start;
        std::memcpy(patch.get_nth_line(i), src, size_t(copy));
    }
}

void ImageOperator::substract(const common::BasicImage& a, common::BasicImage& b)
{
    const size_t n = size_t(std::min(a.buffer_size(), b.buffer_size()));
    const unsigned char* pa = a.image();
    unsigned char* pb = b.image();
    for (size_t i = 0; i < n; ++i)
        pb[i] = pa[i] > pb[i] ? uint8_t(pa[i] - pb[i]) : 0;
}

float ImageOperator::calculate_background_std(const common::BasicImage& grey, float* smallest)
{
    const int h = grey.height(), w = grey.width();
    constexpr int kSmallPatch = 7, kLargeImage = 700, kPatchDivisor = 100;
    int n = kSmallPatch;
    if (std::min(h, w) >= kLargeImage)
        n = std::min(h, w) / kPatchDivisor;
    n = std::min({n, h, w});
    if (n <= 0) {
        if (smallest)
            *smallest = 0.0f;
        return 0.0f;
    }
    const int rows[6] = {0, 0, h / 2 - n / 2, h / 2 - n / 2, h - n, h - n};
    const int cols[6] = {0, w - n, 0, w - n, 0, w - n};
    std::vector<float> sigma;
    for (int k = 0; k < 6; ++k) {
        float sum = 0.0f, squares = 0.0f;
        for (int y = rows[k]; y < rows[k] + n; ++y) {
            const unsigned char* row = grey.get_nth_line(y);
            for (int x = cols[k]; x < cols[k] + n; ++x) {
                sum += row[x];
                squares += float(row[x]) * float(row[x]);
            }
        }
        const float area = float(n * n), e = sum / area;
        sigma.push_back(std::sqrt(std::max(0.0f, squares / area - e * e)));
    }
    std::sort(sigma.begin(), sigma.end());
    if (smallest)
        *smallest = sigma[0];
    return sigma[2];
}

float ImageOperator::mean(const common::BasicImage& image)
{
    const size_t n = size_t(std::max(0, image.buffer_size()));
    if (n == 0)
        return 0.0f;
    // Summed as integers: exact, as the sum of doubles was (below 2^53), and free of its chain of
    // dependent additions.
    uint64_t sum = 0;
    const unsigned char* p = image.image();
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time, each half summed into its own 64-bit lane.
    __m128i lanes = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16)
        lanes = _mm_add_epi64(lanes, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), _mm_setzero_si128()));
    sum = uint64_t(_mm_cvtsi128_si64(lanes)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
#endif
    for (; i < n; ++i)
        sum += p[i];
    return float(double(sum) / double(n));
}

bool ImageOperator::is_complete_background(const common::BasicImage& image)
{
    const long long n = (long long)image.height() * image.byte_width();
    if (n <= 0)
        return true;
    const unsigned char* p = image.image();
    return std::all_of(p, p + n, [](unsigned char v) { return v == 0; });
}

bool ImageOperator::image_border_contains_text(const common::BasicImage& binary)
{
    const int h = binary.height(), w = binary.width();
    if (h <= 0 || w <= 0)
        return false;
    if (BinaryImageOperator::check_black_run(binary.get_nth_line(0), 0, w) ||
        BinaryImageOperator::check_black_run(binary.get_nth_line(h - 1), 0, w))
        return true;
    for (int y = 1; y < h - 1; ++y) {
        const unsigned char* row = binary.get_nth_line(y);
        if ((row[0] & 0x80) || (row[(w - 1) >> 3] & (0x80 >> ((w - 1) & 7))))
            return true;
    }
    return false;
}

void ImageOperator::obtain_object_coordinates(const common::BasicImage& binary, std::vector<int>& columns,
                                              std::vector<int>& rows)
{
    const size_t capacity = size_t(double(binary.width()) * double(binary.height()) * 0.01);
    columns.reserve(std::max(columns.capacity(), capacity));
    rows.reserve(std::max(rows.capacity(), capacity));
    for (int y = 0; y < binary.height(); ++y) {
        const unsigned char* row = binary.get_nth_line(y);
        for (int x = 0; x < binary.width(); ++x)
            if (row[x >> 3] & (0x80 >> (x & 7))) {
                columns.push_back(x);
                rows.push_back(y);
            }
    }
}

} // namespace geometric

namespace common {

void uniform_blur(const float* source, int count, float* destination, float fill, int window, bool mirror)
{
    if (count <= 0 || window <= 0)
        return;
    const int h = window / 2;
    auto sample = [&](int i) -> float {
        if (i >= 0 && i < count)
            return source[i];
        if (!mirror)
            return fill;
        // Half-sample symmetric extension, reflected as often as a short signal needs.
        const int period = 2 * count;
        int m = ((i % period) + period) % period;
        if (m >= count)
            m = period - 1 - m;
        return source[m];
    };
    float sum = 0.0f;
    for (int p = h - window + 1; p <= h; ++p)
        sum += sample(p);
    for (int j = 0; j < count; ++j) {
        if (j > 0)
            sum += sample(j + h) - sample(j + h - window);
        destination[j] = sum / float(window);
    }
}

boost::shared_ptr<std::vector<float>> fast_uniform_blur(const std::vector<float>& signal, int window, bool mirror)
{
    boost::shared_ptr<std::vector<float>> out(new std::vector<float>(signal.size()));
    uniform_blur(signal.data(), int(signal.size()), out->data(), 0.0f, window, mirror);
    return out;
}

} // namespace common
