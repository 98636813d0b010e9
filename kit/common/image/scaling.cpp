#include "image/scaling.h"
#include "base/basic_exception.h"

#include "image/boxed_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using common::BasicImage;
using common::Image;

namespace {

inline uint8_t cubic(double p0, double p1, double p2, double p3, double t)
{
    const double v =
        0.5 * (2 * p1 + t * ((p2 - p0) + t * ((2 * p0 - 5 * p1 + 4 * p2 - p3) + t * (3 * p1 - 3 * p2 - p0 + p3))));
    const int i = int(v);
    return uint8_t(i >= 256 ? 255 : i < 0 ? 0 : i);
}

// Where each output sample of a line falls: base index D = floor(pos) and fraction t.
struct Sample {
    int64_t d;
    double t;
};

std::vector<Sample> samples(int n_out, double begin, double end)
{
    // A target of one sample has no step; it takes the sample at `begin`.
    const double step = n_out > 1 ? (end - begin - 1) / (n_out - 1) : 0.0;
    std::vector<Sample> out(static_cast<size_t>(std::max(n_out, 0)));
    for (int c = 0; c < n_out; ++c) {
        const double pos = c * step + begin;
        const double fl = std::floor(pos);
        out[size_t(c)] = {int64_t(fl), pos - fl};
    }
    return out;
}

} // namespace

namespace {

// The passes evaluate the cubic sixteen or four pixels at a time in single precision. The single
// precision value is within 2^-10 of the double one (bytes as samples, t in [0, 1)); a pixel whose
// value lies within 2^-9 of an integer is computed again by cubic() in doubles, so that every
// truncation is the double one, unless its samples are flat and the value exact in both.
constexpr float kNearInteger = 1.0f / 512;

#if defined(__SSE2__)
// Truncated values of four pixels from their integer terms, and the lanes to compute again.
struct CubicLanes {
    __m128i truncated;
    int recompute; // bit i for lane i
};

inline CubicLanes cubic_lanes(__m128 t, __m128i p, __m128i a, __m128i b, __m128i c)
{
    const __m128 v = _mm_mul_ps(
        _mm_set1_ps(0.5f),
        _mm_add_ps(_mm_cvtepi32_ps(p),
                   _mm_mul_ps(t, _mm_add_ps(_mm_cvtepi32_ps(a),
                                            _mm_mul_ps(t, _mm_add_ps(_mm_cvtepi32_ps(b),
                                                                     _mm_mul_ps(t, _mm_cvtepi32_ps(c))))))));
    const __m128i truncated = _mm_cvttps_epi32(v);
    const __m128 fraction = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(v, _mm_cvtepi32_ps(truncated)));
    const __m128 near = _mm_or_ps(_mm_cmple_ps(fraction, _mm_set1_ps(kNearInteger)),
                                  _mm_cmpge_ps(fraction, _mm_set1_ps(1.0f - kNearInteger)));
    // Flat neighbourhoods (a = b = c = 0) give p / 2 exactly in both precisions.
    const __m128i flat = _mm_cmpeq_epi32(_mm_or_si128(_mm_or_si128(a, b), c), _mm_setzero_si128());
    return {truncated, _mm_movemask_ps(_mm_andnot_ps(_mm_castsi128_ps(flat), near))};
}

// Sign-extended 32-bit lanes of the low (high) four 16-bit lanes.
inline __m128i low32(__m128i x) { return _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16); }
inline __m128i high32(__m128i x) { return _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16); }

// Eight pixels of a vertical pass: the four source rows at x, t shared.
void cubic_8_rows(const unsigned char* r0, const unsigned char* r1, const unsigned char* r2, const unsigned char* r3,
                  int x, double t, __m128 tf, unsigned char* out)
{
    const __m128i z = _mm_setzero_si128();
    auto row = [&](const unsigned char* r) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + x)), z);
    };
    const __m128i q0 = row(r0), q1 = row(r1), q2 = row(r2), q3 = row(r3);
    const __m128i a = _mm_sub_epi16(q2, q0);
    const __m128i b = _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(q0, 1), _mm_slli_epi16(q2, 2)),
                                    _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(q1, 2), q1), q3));
    const __m128i d = _mm_sub_epi16(q1, q2);
    const __m128i c = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(d, d), d), _mm_sub_epi16(q3, q0));
    const __m128i p = _mm_add_epi16(q1, q1);
    const CubicLanes lo = cubic_lanes(tf, low32(p), low32(a), low32(b), low32(c));
    const CubicLanes hi = cubic_lanes(tf, high32(p), high32(a), high32(b), high32(c));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(lo.truncated, hi.truncated), z);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), bytes);
    for (int m = lo.recompute | hi.recompute << 4; m; m &= m - 1) {
        const int i = x + __builtin_ctz(unsigned(m));
        out[i] = cubic(r0[i], r1[i], r2[i], r3[i], t);
    }
}

// Sixteen pixels of a vertical pass whose four samples are equal in every column: the cubic of
// equal samples is the sample itself, exactly.
inline bool flat_16_columns(const unsigned char* r0, const unsigned char* r1, const unsigned char* r2,
                            const unsigned char* r3, int x, unsigned char* out)
{
    auto load = [x](const unsigned char* r) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x)); };
    const __m128i q1 = load(r1);
    const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(r0), q1), _mm_cmpeq_epi8(load(r2), q1)),
                                       _mm_cmpeq_epi8(load(r3), q1));
    if (_mm_movemask_epi8(same) != 0xFFFF)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), q1);
    return true;
}

// Whether the bytes from .. to (both included, at most 64 of them) are all equal.
inline bool flat_span(const unsigned char* from, const unsigned char* to)
{
    const int64_t n = to - from + 1;
    if (n > 64)
        return false;
    const __m128i v = _mm_set1_epi8(char(*from));
    int64_t i = 0;
    for (; i + 16 <= n; i += 16)
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), v)) != 0xFFFF)
            return false;
    for (; i < n; ++i)
        if (from[i] != *from)
            return false;
    return true;
}

// Four pixels of a horizontal pass whose four samples lie inside the row: p0 .. p3 of column k
// are the bytes at in + d[k] - 1.
void cubic_4_columns(const unsigned char* in, const Sample* at, const float* t, unsigned char* out)
{
    auto quad = [&](int k) {
        int32_t v;
        std::memcpy(&v, in + at[k].d - 1, sizeof v);
        return v;
    };
    const __m128i x = _mm_setr_epi32(quad(0), quad(1), quad(2), quad(3));
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(x, z), hi = _mm_unpackhi_epi8(x, z);
    // A term of each column: the products of p0 .. p3 with the coefficients, summed.
    auto term = [&](__m128i coefficients) {
        const __m128 m0 = _mm_castsi128_ps(_mm_madd_epi16(lo, coefficients));
        const __m128 m1 = _mm_castsi128_ps(_mm_madd_epi16(hi, coefficients));
        return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(m0, m1, _MM_SHUFFLE(2, 0, 2, 0))),
                             _mm_castps_si128(_mm_shuffle_ps(m0, m1, _MM_SHUFFLE(3, 1, 3, 1))));
    };
    const __m128i a = term(_mm_setr_epi16(-1, 0, 1, 0, -1, 0, 1, 0));
    const __m128i b = term(_mm_setr_epi16(2, -5, 4, -1, 2, -5, 4, -1));
    const __m128i c = term(_mm_setr_epi16(-1, 3, -3, 1, -1, 3, -3, 1));
    const __m128i p = term(_mm_setr_epi16(0, 2, 0, 0, 0, 2, 0, 0));
    const CubicLanes v = cubic_lanes(_mm_loadu_ps(t), p, a, b, c);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v.truncated, z), z);
    const int32_t four = _mm_cvtsi128_si32(bytes);
    std::memcpy(out, &four, sizeof four);
    for (int m = v.recompute; m; m &= m - 1) {
        const int k = __builtin_ctz(unsigned(m));
        const unsigned char* s = in + at[k].d - 1;
        out[k] = cubic(s[0], s[1], s[2], s[3], at[k].t);
    }
}
#endif

} // namespace

void cubic_x_d(const Image& source, BasicImage& target, double begin, double end)
{
    const int w = source.width(), n = target.width();
    const auto at = samples(n, begin, end);
    // The outputs whose four samples all lie inside the row form one run [inner_begin, inner_end).
    int inner_begin = 0, inner_end = n;
    while (inner_begin < n && !(at[size_t(inner_begin)].d >= 1 && at[size_t(inner_begin)].d + 2 < w))
        ++inner_begin;
    while (inner_end > inner_begin && !(at[size_t(inner_end - 1)].d >= 1 && at[size_t(inner_end - 1)].d + 2 < w))
        --inner_end;
    std::vector<float> tf(at.size());
    for (size_t c = 0; c < at.size(); ++c)
        tf[c] = float(at[c].t);
    for (int y = 0; y < source.height(); ++y) {
        const unsigned char* in = source.get_nth_line(y);
        unsigned char* out = target.get_nth_line(y);
        auto px = [&](int64_t i) -> double { return i < 0 || i >= w ? 255.0 : double(in[i]); };
        auto edge = [&](int c) {
            const int64_t d = at[size_t(c)].d;
            if (d >= 1 && d + 2 < w)
                out[c] = cubic(in[d - 1], in[d], in[d + 1], in[d + 2], at[size_t(c)].t);
            else
                out[c] = cubic(px(d - 1), px(d), px(d + 1), px(d + 2), at[size_t(c)].t);
        };
        int c = 0;
        for (; c < inner_begin; ++c)
            edge(c);
#if defined(__SSE2__)
        // Sixteen outputs whose samples all read one value are that value (blank paper).
        for (; c + 16 <= inner_end; c += 16) {
            const int64_t d0 = at[size_t(c)].d, d1 = at[size_t(c) + 15].d; // the ends of a monotone run
            if (flat_span(in + std::min(d0, d1) - 1, in + std::max(d0, d1) + 2)) {
                std::memset(out + c, in[at[size_t(c)].d], 16);
                continue;
            }
            for (int k = 0; k < 16; k += 4)
                cubic_4_columns(in, at.data() + c + k, tf.data() + c + k, out + c + k);
        }
        for (; c + 4 <= inner_end; c += 4)
            cubic_4_columns(in, at.data() + c, tf.data() + c, out + c);
#endif
        for (; c < n; ++c)
            edge(c);
    }
}

void cubic_y_d(const Image& source, BasicImage& target, double begin, double end)
{
    const int h = source.height(), m = target.height(), w = target.width();
    if (h <= 0)
        return;
    const auto at = samples(m, begin, end);
    std::vector<unsigned char> white(static_cast<size_t>(std::max(w, 0)), 255);
    auto row = [&](int64_t i) -> const unsigned char* { return i < 0 || i >= h ? white.data() : source.get_nth_line(int(i)); };
    for (int k = 0; k < m; ++k) {
        const int64_t d = at[size_t(k)].d;
        const double t = at[size_t(k)].t;
        const unsigned char *r0 = row(d - 1), *r1 = row(d), *r2 = row(d + 1), *r3 = row(d + 2);
        unsigned char* out = target.get_nth_line(k);
        int x = 0;
#if defined(__SSE2__)
        const __m128 tf = _mm_set1_ps(float(t));
        for (; x + 16 <= w; x += 16) {
            if (flat_16_columns(r0, r1, r2, r3, x, out))
                continue;
            cubic_8_rows(r0, r1, r2, r3, x, t, tf, out);
            cubic_8_rows(r0, r1, r2, r3, x + 8, t, tf, out);
        }
        for (; x + 8 <= w; x += 8)
            cubic_8_rows(r0, r1, r2, r3, x, t, tf, out);
#endif
        for (; x < w; ++x)
            out[x] = cubic(r0[x], r1[x], r2[x], r3[x], t);
    }
}

namespace common {

boost::shared_ptr<BasicImage> ImageNormalization::resize_bicubic(const Image& image, int width, int height)
{
    if (image.type() == IMAGE_TYPE_BINARY) {
        BasicImage grey;
        grey.create_grey_level_from_binary(image);
        auto result = resize_bicubic(grey, width, height);
        result->from_grey_to_binary(128);
        return result;
    }
    boost::shared_ptr<BasicImage> result(
        new BasicImage({ width, height }, IMAGE_TYPE_GREY, image.x_resolution(), image.y_resolution()));
    BasicImage middle({ width, image.height() }, IMAGE_TYPE_GREY, image.x_resolution(), image.y_resolution());
    cubic_x_d(image, middle, 0, image.width());
    cubic_y_d(middle, *result, 0, image.height());
    return result;
}

boost::shared_ptr<BasicImage> ImageNormalization::resize_bicubic(const Image& image, int height)
{
    const int width = image.height() ? int(int64_t(height) * image.width() / image.height()) : 0;
    return resize_bicubic(image, width, height);
}

void ImageNormalization::create_resized_bilinear_only_height(const Image& image, BasicImage& target, int height)
{
    const int W = image.width(), H = image.height();
    target.reset({ W, std::max(height, 0) }, image.type(), 300, 300);
    if (height <= 0 || W <= 0)
        return;
    const double ratio = double(H) / height;
    for (int j = 0; j < height; ++j) {
        const double f = ratio * j;
        const int g = int(std::floor(f));
        const double t = f - g;
        for (int x = 0; x < W; ++x) {
            unsigned v;
            if (g + 1 < H)
                v = unsigned(image.get_pixel(x, g) * (1 - t) + image.get_pixel(x, g + 1) * t);
            else
                v = image.get_pixel(x, std::min(g, H - 1));
            target.set_pixel(x, j, v);
        }
    }
}

void ImageNormalization::create_resized_bilinear_only_width(const Image& image, BasicImage& target, int width)
{
    const auto* basic = dynamic_cast<const BasicImage*>(&image);
    const auto* boxed = dynamic_cast<const BoxedImage*>(&image);
    if (!basic && !boxed)
        throw common::KitError("Can not cast input image to BasicImage or BoxedImage");
    const int W = image.width(), H = image.height();
    target.reset({ std::max(width, 0), H }, image.type(), 300, 300);
    if (H < 1 || width < 1)
        return;
    const int indent = image.get_indent();
    const double step = double(W) / width;
    for (int y = 0; y < H; ++y) {
        const unsigned char* row = image.get_nth_line(y);
        auto bit = [&](int x) { return int(BoxedImage::fast_get_pixel_binary_image(row, x, indent)); };
        double position = 0;
        for (int x = 0; x < width; ++x, position += step) {
            const int d = int(std::floor(position));
            const double t = position - d;
            int v = d + 1 < W ? int(bit(d + 1) * t + bit(d) * (1 - t)) : bit(std::min(d, W - 1));
            if (v)
                target.set_pixel(x, y, 1);
        }
    }
}

// ---- Lanczos -------------------------------------------------------------------------------

namespace {
constexpr double PI_PRIME = 3.14159265358978;

std::vector<double> lanczos_taps(int a, double r)
{
    std::vector<double> k(size_t(2 * a + 1));
    k[size_t(a)] = 1;
    for (int j = 1; j <= a; ++j) {
        const double x = (j * r) * PI_PRIME;
        const double v = std::sin(x / 2) * (std::sin(x) / x) / (x / 2);
        k[size_t(a + j)] = k[size_t(a - j)] = v;
    }
    return k;
}

// 1 + 2 * (K(1) + ... + K(a)), summed in this order.
double kernel_total(const std::vector<double>& k, int a)
{
    double sum = 0;
    for (int j = 1; j <= a; ++j)
        sum += k[size_t(a + j)];
    return 1 + 2 * sum;
}

double clamp255(double v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
} // namespace

boost::shared_ptr<BasicImage> scale_image_lanczos_algorithm(const Image& source, int w, int h)
{
    const int W = source.width(), H = source.height();
    boost::shared_ptr<BasicImage> result(
        new BasicImage({ w, h }, IMAGE_TYPE_GREY, source.x_resolution(), source.y_resolution()));
    const int a = int(2.0 * W / w);
    const unsigned char* first = H > 0 ? source.get_nth_line(0) : nullptr;
    const int64_t stride = source.byte_width();

    // Weights of a window [lo, hi] around centre c: the normalised kernel when whole, else the
    // used taps renormalised.
    auto weights_for = [&](const std::vector<double>& k, double total, int c, int n, int& lo, int& hi,
                           std::vector<double>& out) {
        lo = std::max(c - a, 0);
        hi = std::min(c + a, n - 1);
        out.clear();
        if (hi < lo)
            return;
        const bool whole = c - a >= 0 && c + a <= n - 1;
        double sum = 0;
        for (int x = lo; x <= hi; ++x)
            sum += k[size_t(x - c + a)];
        for (int x = lo; x <= hi; ++x)
            out.push_back(k[size_t(x - c + a)] / (whole ? total : sum));
    };

    const auto kx = lanczos_taps(a, double(w) / W);
    const double tx = kernel_total(kx, a);
    // Windows and weights per target column, computed once.
    std::vector<int> col_lo(static_cast<size_t>(w)), col_hi(static_cast<size_t>(w));
    std::vector<std::vector<double>> col_weights(static_cast<size_t>(w));
    for (int i = 0; i < w; ++i) {
        const double s0 = double(i) * W / w, s1 = double(i + 1) * W / w;
        const int c = int(s0 + 0.5 * (s1 - s0));
        weights_for(kx, tx, c, W, col_lo[size_t(i)], col_hi[size_t(i)], col_weights[size_t(i)]);
    }
    // Intermediate rows (w doubles per source row) are made when a window first needs them and
    // kept in a ring of 2a + 1 rows: the windows only move down.
    const int ring_size = 2 * a + 1;
    std::vector<double> ring(size_t(w) * size_t(ring_size));
    std::vector<int> ring_row(static_cast<size_t>(ring_size), -1);
    auto intermediate = [&](int y) -> const double* {
        double* out = ring.data() + size_t(y % ring_size) * w;
        if (ring_row[size_t(y % ring_size)] == y)
            return out;
        ring_row[size_t(y % ring_size)] = y;
        const unsigned char* row = first + y * stride;
        for (int i = 0; i < w; ++i) {
            const int lo = col_lo[size_t(i)], hi = col_hi[size_t(i)];
            const double* wt = col_weights[size_t(i)].data();
            double v = 0;
            for (int x = lo; x <= hi; ++x)
                v += wt[x - lo] * row[x];
            out[i] = clamp255(v);
        }
        return out;
    };
    const auto ky = lanczos_taps(a, double(h) / H);
    const double ty = kernel_total(ky, a);
    std::vector<double> weights, acc(static_cast<size_t>(w));
    for (int k = 0; k < h; ++k) {
        const double t0 = double(k) * H / h, t1 = double(k + 1) * H / h;
        const int c = int(t0 + 0.5 * (t1 - t0));
        int lo, hi;
        weights_for(ky, ty, c, H, lo, hi, weights);
        std::fill(acc.begin(), acc.end(), 0.0);
        for (int y = lo; y <= hi; ++y) {
            const double wt = weights[size_t(y - lo)];
            const double* in = intermediate(y);
            for (int i = 0; i < w; ++i)
                acc[size_t(i)] += wt * in[i];
        }
        unsigned char* out = result->get_nth_line(k);
        for (int i = 0; i < w; ++i)
            out[i] = uint8_t(int(clamp255(acc[size_t(i)])));
    }
    return result;
}

// ---- integer factors -----------------------------------------------------------------------

namespace {
int down_size(int n, int step) { return int(std::ceil(float(n) / float(step))); }
} // namespace

BasicImage downsample_image(const BasicImage& source, int step)
{
    const int h = down_size(source.height(), step), w = down_size(source.width(), step);
    BasicImage result({ w, h }, source.type(), source.x_resolution(), source.y_resolution());
    const unsigned char* in = source.image();
    const int64_t W = source.width();
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = in + int64_t(y) * step * W;
        unsigned char* out = result.get_nth_line(y);
        for (int x = 0; x < w; ++x)
            out[x] = row[int64_t(x) * step];
    }
    return result;
}

BasicImage downsample_image_slow(const BasicImage& source, int step)
{
    const int h = down_size(source.height(), step), w = down_size(source.width(), step);
    BasicImage result({ w, h }, source.type(), source.x_resolution(), source.y_resolution());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            result.set_pixel(x, y, source.get_pixel(x * step, y * step));
    return result;
}

BasicImage upsample_image(const BasicImage& source, int factor, int height, int width)
{
    const int h = height ? height : source.height() * factor, w = width ? width : source.width() * factor;
    BasicImage result({ w, h }, source.type(), source.x_resolution(), source.y_resolution());
    const int64_t W = source.width();
    for (int y = 0; y < h; ++y) {
        unsigned char* out = result.image() + int64_t(y) * w;
        if (y % factor == 0) {
            const unsigned char* row = source.image() + int64_t(y / factor) * W;
            for (int x = 0; x < w; ++x)
                out[x] = row[x / factor];
        } else {
            std::memcpy(out, out - w, size_t(w));
        }
    }
    return result;
}

BasicImage upsample_image_slow(const BasicImage& source, int factor, int height, int width)
{
    const int h = height ? height : source.height() * factor, w = width ? width : source.width() * factor;
    BasicImage result({ w, h }, source.type(), source.x_resolution(), source.y_resolution());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            result.set_pixel(x, y, source.get_pixel(x / factor, y / factor));
    return result;
}

} // namespace common
