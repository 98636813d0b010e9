#include "binarization/binarization.h"
#include "binarization/morphology.h"
#include "geometry/geo_types.h"
#include "image/byte_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace geometric {

namespace {
inline void set_black(unsigned char* row, int x) { row[x >> 3] |= common::one_at_nth_position_in_byte[size_t(x & 7)]; }

// Square root truncated to three decimals, as the tables hold it.
float truncated_root(double v) { return float(std::floor(std::sqrt(v) * 1000.0) / 1000.0); }

constexpr size_t kLowEntries = 1001, kMidEntries = 451, kHighEntries = 1540;
constexpr float kLastHighEntry = 128.0f;
} // namespace

// ---- the template run ----------------------------------------------------------------------

Binarization::Binarization(const common::Image* input, common::BasicImage* output)
    : input_image(input), output_image(output)
{
    if (!output)
        throw Geometricexception("the output image is empty");
}

bool Binarization::run_binarization()
{
    // Four-sample pictures are buffers without rows: nothing to binarize.
    if (!input_image || !output_image || input_image->type() == common::IMAGE_TYPE_FOUR)
        return false;
    grey_image.reset(new common::BasicImage());
    grey_image->reset(*input_image);
    if (input_image->type() == common::IMAGE_TYPE_BINARY) {
        output_image->reset(*input_image);
        return true;
    }
    output_image->reset({input_image->width(), input_image->height()}, common::IMAGE_TYPE_BINARY,
                        input_image->x_resolution(), input_image->y_resolution());
    if (!convert_image_to_grey_level(grey_image))
        return false;
    if (!run_binarization_imp(grey_image.get()))
        return false;
    perform_despeckling();
    return true;
}

void Binarization::perform_despeckling()
{
    if (despeckle)
        GeoDespeckle::removeIsolatedPixel(*output_image, *output_image);
}

bool Binarization::convert_image_to_grey_level(boost::shared_ptr<common::BasicImage> image)
{
    if (image->type() == common::IMAGE_TYPE_GREY)
        return true;
    if (image->type() == common::IMAGE_TYPE_RGB) {
        image->from_color_to_grey(true);
        return true;
    }
    return false;
}

void Binarization::obtain_grayscale_img(common::BasicImage** out)
{
    *out = grey_image ? grey_image.get()
                      : const_cast<common::BasicImage*>(dynamic_cast<const common::BasicImage*>(input_image));
}

// ---- local statistics ----------------------------------------------------------------------

void integral_with_square(const common::Image& grey, double* sums, double* squares)
{
    const int w = grey.width(), h = grey.height();
    const unsigned char* p = grey.get_nth_line(0);
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = p + ptrdiff_t(y) * w;
        double run = 0, run2 = 0;
        for (int x = 0; x < w; ++x) {
            const int v = row[x];
            run += v;
            run2 += double(v * v);
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            sums[i] = run + (y > 0 ? sums[i - size_t(w)] : 0.0);
            squares[i] = run2 + (y > 0 ? squares[i - size_t(w)] : 0.0);
        }
    }
}

void calculate_mean_derivation(const common::Image& grey, Image<double>& mean, Image<double>& deviation)
{
    const int w = grey.width(), h = grey.height();
    if (w <= 0 || h <= 0)
        return;
    const int hx = mean.window_width / 2, hy = mean.window_height / 2;
    std::vector<double> sums(size_t(w) * size_t(h)), squares(size_t(w) * size_t(h));
    integral_with_square(grey, sums.data(), squares.data());
    auto at = [&](const std::vector<double>& t, int x, int y) {
        return (x < 0 || y < 0) ? 0.0 : t[size_t(y) * size_t(w) + size_t(x)];
    };
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(0, y - hy) - 1, y1 = std::min(h - 1, y + hy);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(0, x - hx) - 1, x1 = std::min(w - 1, x + hx);
            const double n = double(x1 - x0) * double(y1 - y0);
            const double s = at(sums, x1, y1) - at(sums, x0, y1) - at(sums, x1, y0) + at(sums, x0, y0);
            const double q = at(squares, x1, y1) - at(squares, x0, y1) - at(squares, x1, y0) + at(squares, x0, y0);
            const double m = s / n;
            mean.data[ptrdiff_t(y) * mean.width + x] = m;
            deviation.data[ptrdiff_t(y) * deviation.width + x] = std::sqrt(std::max(0.0, q / n - m * m));
        }
    }
}

template <class T>
void set_binary_pixels_line(common::BasicImage& output, const unsigned char** cursor, const ImageLine<T>& line,
                            int row, Image<T>* thresholds)
{
    unsigned char* out = output.get_nth_line(row);
    const unsigned char* grey = *cursor;
    T* map = thresholds ? thresholds->data + ptrdiff_t(row) * thresholds->width : nullptr;
    for (int x = 0; x < line.width; ++x) {
        int i = 0;
        if (line.first <= line.last)
            i = x < line.first ? 0 : (x > line.last ? line.last - line.first : x - line.first);
        const T t = line.values[i];
        if (T(grey[x]) < t)
            set_black(out, x);
        if (map)
            map[x] = t;
    }
    *cursor += line.width;
}

template void set_binary_pixels_line<unsigned char>(common::BasicImage&, const unsigned char**,
                                                    const ImageLine<unsigned char>&, int, Image<unsigned char>*);
template void set_binary_pixels_line<double>(common::BasicImage&, const unsigned char**, const ImageLine<double>&,
                                             int, Image<double>*);

// ---- Otsu ----------------------------------------------------------------------------------

void OtsuBinarization::obtain_threshold(const common::Image& grey, unsigned char& threshold)
{
    uint32_t histogram[256] = {};
    const unsigned char* p = grey.get_nth_line(0);
    const size_t n = size_t(std::max(0, grey.height())) * size_t(std::max(0, grey.width()));
    if (n > 0)
        common::add_byte_histogram(p, n, histogram);
    threshold = common::otsu_level(histogram);
}

bool OtsuBinarization::run_binarization_imp(common::Image* grey)
{
    unsigned char t = 0;
    obtain_threshold(*grey, t);
    const int h = grey->height(), w = grey->width();
    // Pixels above the threshold are those not below threshold + 1: the packed comparison of a
    // whole row, turned round and kept to the columns 1 .. w - 2 (the frame stays white).
    if (t < 255 && w > 2) {
        const int bytes = (w + 7) / 8;
        std::vector<uint8_t> below(static_cast<size_t>(bytes));
        std::vector<uint8_t> inside(static_cast<size_t>(bytes), 0xFF);
        inside[0] &= 0x7F;
        for (int x = w - 1; x < bytes * 8; ++x)
            inside[size_t(x >> 3)] &= uint8_t(~(0x80 >> (x & 7)));
        for (int y = 1; y < h - 1; ++y) {
            common::store_bits_below(grey->get_nth_line(y), w, uint8_t(t + 1), below.data());
            unsigned char* out = output_image->get_nth_line(y);
            for (int i = 0; i < bytes; ++i)
                out[i] = uint8_t(out[i] | (~below[size_t(i)] & inside[size_t(i)]));
        }
    }
    if (invert_output)
        output_image->fast_invert_binary();
    return true;
}

// ---- textbook Sauvola and Wolf -------------------------------------------------------------

namespace {

// Thresholds every output row from the computed band of rows: rows above and below the band take
// the nearest computed line.
template <class Threshold>
void threshold_rows(common::BasicImage& output, const common::Image& grey, int hw, int hh, Threshold&& threshold_of,
                    Image<double>* map)
{
    const int w = grey.width(), h = grey.height();
    if (h <= 2 * hh)
        return;
    std::vector<double> values(size_t(std::max(1, w - 2 * hw)), 0.0);
    ImageLine<double> line{values.data(), hw, w - hw - 1, w};
    const unsigned char* cursor = grey.get_nth_line(0);
    auto compute = [&](int y) {
        for (int x = hw; x <= w - hw - 1; ++x)
            values[size_t(x - hw)] = threshold_of(x, y);
    };
    compute(hh);
    for (int y = 0; y < hh; ++y)
        set_binary_pixels_line(output, &cursor, line, y, map);
    for (int y = hh; y <= h - hh - 1; ++y) {
        if (y > hh)
            compute(y);
        set_binary_pixels_line(output, &cursor, line, y, map);
    }
    for (int y = h - hh; y < h; ++y)
        set_binary_pixels_line(output, &cursor, line, y, map);
}

constexpr double kSauvolaRange = 0.0078;

} // namespace

bool SauvolaBinarizationOriginal::run_binarization_imp(common::Image* grey_image_pointer)
{
    const auto& grey = dynamic_cast<const common::BasicImage&>(*grey_image_pointer);
    const int n = std::min(input_image->height(), input_image->width());
    int window;
    if (n > 203) {
        window = 51;
    } else {
        window = n / 4;
        if (window % 2 == 0)
            ++window;
        window = std::max(window, 3);
    }
    window_width = window_height = window;
    const int w = grey.width(), h = grey.height();
    if (keep_threshold_map)
        threshold_map.reset(new Image<double>(w, h, window_width, window_height));
    Image<double> mean(w, h, window_width, window_height), deviation(w, h, window_width, window_height);
    calculate_mean_derivation(grey, mean, deviation);
    const int hw = window_width / 2, hh = window_height / 2;
    threshold_rows(
        *output_image, grey, hw, hh,
        [&](int x, int y) {
            const double m = mean.row(y)[x], s = deviation.row(y)[x];
            return m * k * kSauvolaRange * s + (1.0 - k) * m;
        },
        keep_threshold_map ? threshold_map.get() : nullptr);
    return true;
}

bool WolfBinarizationOriginal::run_binarization_imp(common::Image* grey_image_pointer)
{
    const auto& grey = dynamic_cast<const common::BasicImage&>(*grey_image_pointer);
    const int w = grey.width(), h = grey.height();
    Image<double> mean(w, h, window_width, window_height), deviation(w, h, window_width, window_height);
    calculate_mean_derivation(grey, mean, deviation);
    const unsigned char* p = grey.get_nth_line(0);
    const size_t count = size_t(w) * size_t(h);
    const double smallest = count ? double(*std::min_element(p, p + count)) : 0.0;
    const double largest_deviation =
        count ? *std::max_element(deviation.storage.begin(), deviation.storage.end()) : 0.0;
    threshold_rows(
        *output_image, grey, window_width / 2, window_height / 2,
        [&](int x, int y) {
            const double m = mean.row(y)[x], s = deviation.row(y)[x];
            return (m - smallest) * ((s / largest_deviation - 1.0) * k) + m;
        },
        nullptr);
    return true;
}

// ---- fast banded Sauvola -------------------------------------------------------------------

SauvolaImpQuick::SauvolaImpQuick(common::Image* input, common::BasicImage* output)
    : input_image(input), output_image(output)
{
    initializeFastTables();
}

void SauvolaImpQuick::initializeFastTables()
{
    std::vector<unsigned char> masks;
    for (int n = 0; n < 8; ++n)
        masks.push_back(uint8_t(0x80u >> n));
    std::vector<float> low(kLowEntries), mid(kMidEntries), high(kHighEntries);
    for (size_t i = 0; i < kLowEntries; ++i)
        low[i] = truncated_root(0.1 * double(i));
    for (size_t j = 0; j < kMidEntries; ++j)
        mid[j] = truncated_root(100.0 + 2.0 * double(j));
    for (size_t m = 0; m < kHighEntries; ++m)
        high[m] = truncated_root(1000.0 + 10.0 * double(m));
    high.back() = kLastHighEntry;
    bit_masks.insert(bit_masks.begin(), masks.begin(), masks.end());
    sqrt_table_low.insert(sqrt_table_low.begin(), low.begin(), low.end());
    sqrt_table_mid.insert(sqrt_table_mid.begin(), mid.begin(), mid.end());
    sqrt_table_high.insert(sqrt_table_high.begin(), high.begin(), high.end());
}

float SauvolaImpQuick::table_deviation(float v) const
{
    if (!(v > 0.0f))
        v = 0.0f;
    if (v <= 100.0f)
        return sqrt_table_low[std::min(kLowEntries - 1, size_t(10.0f * v))];
    if (v <= 1000.0f)
        return sqrt_table_mid[std::min(kMidEntries - 1, size_t((double(v) - 100.0) * 0.5))];
    return sqrt_table_high[std::min(kHighEntries - 1, size_t((double(v) - 1000.0) / 10.0 + 0.5))];
}

bool SauvolaImpQuick::run_sauvola_quick()
{
    try {
        const int w = input_image->width(), h = input_image->height();
        const int n = std::min(w, h);
        int window = sauvola_para.window_size;
        if (11 * window > n)
            window = std::max(2, n / 11);
        unsigned char* pixels = input_image->get_nth_line(0);
        if (sauvola_para.smoothing) {
            if (sauvola_para.smoothing_weight < 0)
                throw Geometricexception("Wrong weighting parameter for smoothing");
            smoothing(pixels, w, h, sauvola_para.smoothing_weight);
        }
        binarization(pixels, output_image->get_nth_line(0), w, h, window, sauvola_para.k, sauvola_para.dark_limit,
                     sauvola_para.bright_limit, sauvola_para.wide_bands);
    } catch (const std::exception&) {
        // The output keeps what was written: a failed run leaves a white page.
    }
    return true;
}

void SauvolaImpQuick::smoothing(unsigned char* p, int w, int h, int c)
{
    if (w < 2 || h < 2)
        return;
    std::vector<unsigned char> above(static_cast<size_t>(w)), current(static_cast<size_t>(w)); // rows before smoothing
    auto px = [&](int x, int y) -> int { return p[ptrdiff_t(y) * w + x]; };
    std::memcpy(current.data(), p, size_t(w));
    // The weighted sums of the inner pixels, (9 + c) x 255 at most, divided once for each value
    // in a table rather than at every pixel (a weight out of the table's reach divides as ever).
    constexpr int kMostTabledWeight = 64;
    std::vector<uint8_t> quotients;
    if (c >= 0 && c <= kMostTabledWeight) {
        quotients.resize(size_t((9 + c) * 255 + 1));
        for (size_t n = 0; n < quotients.size(); ++n)
            quotients[n] = uint8_t(int(n) / (9 + c));
    }
#if defined(__SSE2__)
    // The quotient as the high half of a 16-bit product, where that gives every quotient of the
    // table (it does for the weights in use): eight pixels' means are then taken at once.
    uint16_t magic = 0;
    if (!quotients.empty()) {
        magic = uint16_t((65536 + 9 + c - 1) / (9 + c));
        for (size_t n = 0; n < quotients.size() && magic; ++n)
            if (((n * magic) >> 16) != quotients[n])
                magic = 0;
    }
#endif
    // Row 0.
    {
        unsigned char* r = p;
        const unsigned char* o = current.data();
        const unsigned char* below = p + w;
        r[0] = uint8_t((3 * o[0] + o[1] + below[0] + below[1]) / 6);
        for (int x = 1; x <= w - 2; ++x) {
            const int h0 = o[x - 1] + o[x] + o[x + 1], h1 = below[x - 1] + below[x] + below[x + 1];
            r[x] = uint8_t((h0 + h1 + 4 * o[x]) / 10);
        }
        r[w - 1] = uint8_t((3 * o[w - 1] + r[w - 2] + below[w - 1] + below[w - 2]) / 6);
    }
    for (int y = 1; y <= h - 2; ++y) {
        std::swap(above, current);
        std::memcpy(current.data(), p + ptrdiff_t(y) * w, size_t(w));
        unsigned char* r = p + ptrdiff_t(y) * w;
        const unsigned char* up = p + ptrdiff_t(y - 1) * w; // already smoothed
        const unsigned char* o = current.data();
        const unsigned char* u = above.data();
        const unsigned char* d = p + ptrdiff_t(y + 1) * w; // not yet smoothed
        r[0] = uint8_t((5 * o[0] + up[0] + up[1] + o[1] + d[0] + d[1]) / 10);
        const auto mean = [&](int x) {
            const int s = u[x - 1] + u[x] + u[x + 1] + o[x - 1] + o[x] + o[x + 1] + d[x - 1] + d[x] + d[x + 1];
            r[x] = quotients.empty() ? uint8_t((s + c * o[x]) / (9 + c)) : quotients[size_t(s + c * o[x])];
        };
        int x = 1;
#if defined(__SSE2__)
        // A pixel whose neighbours are all of its grey (a page's paper) keeps it: (9 + c) v / (9 + c).
        // Sixteen pixels of one grey, with the columns on either side of them, are kept at once.
        const auto load = [](const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
        for (; x + 17 <= w; x += 16) {
            const __m128i v = _mm_set1_epi8(char(o[x]));
            __m128i same = _mm_set1_epi8(char(0xFF));
            for (const unsigned char* row : {u, o, d})
                same = _mm_and_si128(same, _mm_and_si128(_mm_cmpeq_epi8(load(row + x - 1), v),
                                                         _mm_cmpeq_epi8(load(row + x + 1), v)));
            if (_mm_movemask_epi8(same) == 0xFFFF) {
                std::memset(r + x, o[x], 16);
                continue;
            }
            if (!magic) {
                for (int j = x; j < x + 16; ++j)
                    mean(j);
                continue;
            }
            const __m128i zero = _mm_setzero_si128(), weight = _mm_set1_epi16(int16_t(c)),
                          by = _mm_set1_epi16(int16_t(magic));
            const auto bytes = [&](const unsigned char* at) {
                return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), zero);
            };
            for (int j = x; j < x + 16; j += 8) {
                __m128i sum = _mm_mullo_epi16(bytes(o + j), weight);
                for (const unsigned char* row : {u, o, d})
                    sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_add_epi16(bytes(row + j - 1), bytes(row + j)),
                                                           bytes(row + j + 1)));
                const __m128i q = _mm_mulhi_epu16(sum, by);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(r + j), _mm_packus_epi16(q, q));
            }
        }
#endif
        for (; x <= w - 2; ++x)
            mean(x);
        r[w - 1] = uint8_t((5 * o[w - 1] + up[w - 1] + up[w - 2] + r[w - 2] + d[w - 1] + d[w - 2]) / 10);
    }
    (void)px;
}

void SauvolaImpQuick::binarization(unsigned char* input, unsigned char* output, int width, int height, int window,
                                   float k, int dark_limit, int bright_limit, int wide_bands)
{
    const int n = std::min(width, height);
    if (wide_bands && 8 * window > n)
        wide_bands = 0;
    if (2 * window > n)
        throw Geometricexception(" The window size is too large");
    sauvola(input, output, width, height, window, wide_bands, k, uint8_t(dark_limit), uint8_t(bright_limit));
}

namespace {

// Whether the sums of a window of W x W pixels, of the bands' windows (up to two and a half
// windows wide) too, and of their squares stay under 2^31: the integral rows are then kept in 32
// bits, their differences taken modulo 2^32 exact, and four windows' sums turned to floats at
// once (a signed conversion, which rounds as the 64-bit one does below 2^31).
bool sums_fit_32_bits(int window)
{
    return uint64_t(3) * uint64_t(window) * uint64_t(window) * 255u * 255u < (uint64_t(1) << 31);
}

#if defined(__SSE2__)
// The middle's whole windows, four pixels at a time from x while x + 3 <= last: the same
// operations as the one-pixel decision below, in the same order and rounding (IEEE division and
// root, truncation), so each pixel is decided as it would be alone. Returns the first x left.
int middle_by_four(const unsigned char* g, unsigned char* out, int x, int last, int hw, int W, const uint32_t* s0,
                   const uint32_t* s1, const uint32_t* q0, const uint32_t* q1, float area, float kk, float one_minus_k,
                   unsigned char dark, unsigned char bright)
{
    const __m128i zero = _mm_setzero_si128(), dark_v = _mm_set1_epi32(dark), bright_v = _mm_set1_epi32(bright);
    const __m128 area_v = _mm_set1_ps(area), kk_v = _mm_set1_ps(kk), omk_v = _mm_set1_ps(one_minus_k);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const auto load = [](const uint32_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    for (; x + 3 <= last; x += 4) {
        uint32_t four;
        std::memcpy(&four, g + x, 4);
        const __m128i p = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero), zero);
        const __m128i lighter = _mm_cmpgt_epi32(p, bright_v);
        if (_mm_movemask_epi8(lighter) == 0xFFFF)
            continue; // paper, left white
        const int c0 = x - hw, c1 = x - hw + W;
        const __m128i s = _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(load(s1 + c1), load(s0 + c1)), load(s1 + c0)),
                                        load(s0 + c0));
        const __m128i q = _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(load(q1 + c1), load(q0 + c1)), load(q1 + c0)),
                                        load(q0 + c0));
        const __m128 m = _mm_div_ps(_mm_cvtepi32_ps(s), area_v);
        const __m128 v = _mm_sub_ps(_mm_div_ps(_mm_cvtepi32_ps(q), area_v), _mm_mul_ps(m, m));
        const __m128 dev = _mm_sqrt_ps(_mm_and_ps(v, magnitude));
        const __m128i t = _mm_cvttps_epi32(_mm_mul_ps(m, _mm_add_ps(_mm_mul_ps(dev, kk_v), omk_v)));
        // Black: darker than the dark limit, or within the limits and not over the threshold.
        const __m128i black = _mm_or_si128(_mm_cmplt_epi32(p, dark_v),
                                           _mm_andnot_si128(_mm_or_si128(lighter, _mm_cmpgt_epi32(p, t)),
                                                            _mm_set1_epi32(-1)));
        int bits = _mm_movemask_ps(_mm_castsi128_ps(black));
        for (int j = 0; bits; ++j, bits >>= 1)
            if (bits & 1)
                set_black(out, x + j);
    }
    return x;
}
#endif

} // namespace

void SauvolaImpQuick::sauvola(unsigned char* input, unsigned char* output, int w, int h, int window, int wide_bands,
                              float k, unsigned char dark, unsigned char bright)
{
    if (sums_fit_32_bits(window))
        banded<uint32_t>(input, output, w, h, window, wide_bands, k, dark, bright);
    else
        banded<uint64_t>(input, output, w, h, window, wide_bands, k, dark, bright);
}

template <typename Sum>
void SauvolaImpQuick::banded(unsigned char* input, unsigned char* output, int w, int h, int window, int wide_bands,
                             float k, unsigned char dark, unsigned char bright)
{
    const int W = window, hw = W / 2, B = wide_bands ? 2 * W : W / 2;
    const int out_stride = ((w + 31) / 32) * 4;
    // A ring of inclusive integral rows, long enough for every window of the rows in progress.
    const int ring = W + 2;
    std::vector<Sum> sums(size_t(ring) * size_t(w)), squares(size_t(ring) * size_t(w));
    int computed = -1;
    auto integral_row = [&](int r, std::vector<Sum>& table) -> const Sum* {
        while (computed < r) {
            const int y = ++computed;
            const unsigned char* g = input + ptrdiff_t(y) * w;
            Sum* s = &sums[size_t(y % ring) * size_t(w)];
            Sum* q = &squares[size_t(y % ring) * size_t(w)];
            const Sum* sp = y > 0 ? &sums[size_t((y - 1) % ring) * size_t(w)] : nullptr;
            const Sum* qp = y > 0 ? &squares[size_t((y - 1) % ring) * size_t(w)] : nullptr;
            // In 32 bits the running sums wrap modulo 2^32, as every difference taken of them.
            Sum rs = 0, rq = 0;
            for (int x = 0; x < w; ++x) {
                rs = Sum(rs + g[x]);
                rq = Sum(rq + Sum(g[x]) * g[x]);
                s[x] = Sum(rs + (sp ? sp[x] : 0));
                q[x] = Sum(rq + (qp ? qp[x] : 0));
            }
        }
        return &table[size_t(r % ring) * size_t(w)];
    };
    const float kk = 0.0078125f * k, one_minus_k = 1.0f - k;
    auto decide = [&](int x, int y, uint64_t s, uint64_t q, uint64_t area, bool direct_root) {
        const unsigned char p = input[ptrdiff_t(y) * w + x];
        if (p < dark) {
            output[ptrdiff_t(y) * out_stride + (x >> 3)] |= bit_masks[size_t(x & 7)];
            return;
        }
        if (p > bright)
            return;
        const float m = float(s) / float(area);
        const float v = float(q) / float(area) - m * m;
        const float dev = direct_root ? std::sqrt(std::fabs(v)) : table_deviation(v);
        const float t = m * (dev * kk + one_minus_k);
        if (int(p) <= int(t))
            output[ptrdiff_t(y) * out_stride + (x >> 3)] |= bit_masks[size_t(x & 7)];
    };
    // A pixel darker or lighter than the limits is decided without its window: true when it was.
    auto decided_alone = [&](int x, int y) {
        const unsigned char p = input[ptrdiff_t(y) * w + x];
        if (p < dark)
            output[ptrdiff_t(y) * out_stride + (x >> 3)] |= bit_masks[size_t(x & 7)];
        return p < dark || p > bright;
    };
    // A window's sum over rows (r0, r1] and columns (c0, c1] of inclusive integral rows (those of
    // r0 and r1), c0 at or past zero.
    auto box = [](const Sum* at0, const Sum* at1, int c0, int c1) {
        return uint64_t(Sum(Sum(Sum(at1[c1] - at0[c1]) - at1[c0]) + at0[c0]));
    };
    auto clipped_row = [&](int y) {
        const int r0 = std::max(y - hw, 0), r1 = std::min(y + hw, h - 1);
        const Sum *s1 = nullptr, *q1 = nullptr, *s0 = nullptr, *q0 = nullptr;
        for (int x = 0; x < w; ++x) {
            if (decided_alone(x, y))
                continue; // the paper of a page's margins needs no window (nor its integral rows)
            if (!s1) {
                s1 = integral_row(r1, sums), q1 = integral_row(r1, squares);
                s0 = integral_row(r0, sums), q0 = integral_row(r0, squares);
            }
            const int c0 = std::max(x - hw, 0), c1 = std::min(x + hw, w - 1);
            const uint64_t area = uint64_t(r1 - r0) * uint64_t(c1 - c0);
            decide(x, y, box(s0, s1, c0, c1), box(q0, q1, c0, c1), area, false);
        }
    };
    for (int y = 0; y < std::min(B, h); ++y)
        clipped_row(y);
    // The middle: whole windows, rows (y - hw, y - hw + W] and columns (x - hw, x - hw + W], both
    // starting at or past zero. An odd window reaches one column past the middle band's end:
    // that column is a band one.
    const int middle_end = std::min(w - B - 1, w - 1 - W + hw);
    const uint64_t whole = uint64_t(W) * uint64_t(W);
    for (int y = B; y <= h - B - 2; ++y) {
        const int r0 = y - hw;
        const Sum *b1 = nullptr, *p1 = nullptr, *b0 = nullptr, *p0 = nullptr; // rows (r0, y + hw]
        auto band = [&](int x) {
            if (decided_alone(x, y))
                return;
            if (!b1) {
                b1 = integral_row(y + hw, sums), p1 = integral_row(y + hw, squares);
                b0 = integral_row(r0, sums), p0 = integral_row(r0, squares);
            }
            const int c0 = x < B ? 0 : x - 1, c1 = x < B ? hw + x : w - 1;
            const uint64_t area = x < B ? uint64_t(hw + x) * uint64_t(2 * hw) : uint64_t(w - x) * uint64_t(2 * hw);
            decide(x, y, box(b0, b1, c0, c1), box(p0, p1, c0, c1), area, false);
        };
        int x = 0;
        for (; x < std::min(B, w); ++x)
            band(x);
        if (x <= middle_end) {
            // The rows are fetched once a row (the ring holds them all the row long); a pixel
            // darker or lighter than the limits is decided without its window.
            const Sum* s1 = integral_row(y - hw + W, sums);
            const Sum* q1 = integral_row(y - hw + W, squares);
            const Sum* s0 = integral_row(r0, sums);
            const Sum* q0 = integral_row(r0, squares);
            const unsigned char* g = input + ptrdiff_t(y) * w;
#if defined(__SSE2__)
            if constexpr (std::is_same_v<Sum, uint32_t>)
                x = middle_by_four(g, output + ptrdiff_t(y) * out_stride, x, middle_end, hw, W, s0, s1, q0, q1,
                                   float(whole), kk, one_minus_k, dark, bright);
#endif
            for (; x <= middle_end; ++x) {
                if (g[x] > bright)
                    continue;
                const int c0 = x - hw, c1 = x - hw + W;
                decide(x, y, Sum(Sum(Sum(s1[c1] - s0[c1]) - s1[c0]) + s0[c0]),
                       Sum(Sum(Sum(q1[c1] - q0[c1]) - q1[c0]) + q0[c0]), whole, true);
            }
        }
        for (; x < w; ++x)
            band(x);
    }
    for (int y = std::max(B, h - B - 1); y < h; ++y)
        clipped_row(y);
}

bool SauvolaBinarization::run_binarization_imp(common::Image* grey)
{
    SauvolaImpQuick quick(grey, output_image);
    quick.set_sauvola_para(sauvola_para);
    quick.run_sauvola_quick();
    return true;
}

bool SauvolaBinarization::perform_quick_sauvola_binarization(common::Image* grey)
{
    SauvolaImpQuick quick(grey, output_image);
    quick.set_sauvola_para(sauvola_para);
    return quick.run_sauvola_quick();
}

} // namespace geometric
