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
// Blank paper: a window that reads only this value gives its window's paper value. Eight bytes
// of paper read as one word are all ones.
constexpr unsigned char kPaper = 255;
constexpr uint64_t kPaperWord = ~uint64_t(0);
static_assert(kPaper == 0xFF);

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

// A window's weighted sum, its samples taken in order from zero: every path of the scaling adds
// in this order, so that they all give the same bits.
inline double window_sum(const double* weights, const double* samples, int n)
{
    double v = 0;
    for (int j = 0; j < n; ++j)
        v += weights[j] * samples[j];
    return v;
}

inline double paper_sum(const double* weights, int n, double paper)
{
    double v = 0;
    for (int j = 0; j < n; ++j)
        v += weights[j] * paper;
    return v;
}

// The windows of one axis: target t reads count[t] source samples from lo[t] with the weights at
// weight(t), the normalised kernel when the window is whole, else the taps inside renormalised.
// Each window has room for `stride` = 2a + 1 weights, zero past its count.
struct Windows {
    int stride = 0;
    std::vector<int> lo, count;
    std::vector<double> weights;
    const double* weight(int t) const { return weights.data() + size_t(t) * size_t(stride); }
};

Windows windows_of(int a, int n_target, int n_source)
{
    const auto k = lanczos_taps(a, double(n_target) / n_source);
    const double total = kernel_total(k, a);
    Windows out;
    out.stride = 2 * a + 1;
    out.lo.resize(size_t(n_target));
    out.count.resize(size_t(n_target));
    out.weights.assign(size_t(n_target) * size_t(out.stride), 0.0);
    for (int t = 0; t < n_target; ++t) {
        const double s0 = double(t) * n_source / n_target, s1 = double(t + 1) * n_source / n_target;
        const int c = int(s0 + 0.5 * (s1 - s0));
        const int lo = std::max(c - a, 0), hi = std::min(c + a, n_source - 1);
        out.lo[size_t(t)] = lo;
        out.count[size_t(t)] = std::max(hi - lo + 1, 0);
        const bool whole = c - a >= 0 && c + a <= n_source - 1;
        double sum = 0;
        for (int x = lo; x <= hi; ++x)
            sum += k[size_t(x - c + a)];
        double* w = out.weights.data() + size_t(t) * size_t(out.stride);
        for (int x = lo; x <= hi; ++x)
            w[x - lo] = k[size_t(x - c + a)] / (whole ? total : sum);
    }
    return out;
}

// The horizontal pass, one source row at a time, into a ring of 2a + 1 intermediate rows (w
// doubles each, made when a vertical window first needs them: the windows only move down), with
// for each value whether its window read paper only.
class LanczosRows
{
public:
    LanczosRows(const Image& source, int a, int w)
        : columns(windows_of(a, w, source.width()))
        , W(source.width())
        , w(w)
        , ring_size(2 * a + 1)
        , first(source.height() > 0 ? source.get_nth_line(0) : nullptr)
        , stride(source.byte_width())
        , ring(size_t(w) * size_t(ring_size))
        , ring_paper(size_t(w) * size_t(ring_size))
        , ring_row(size_t(ring_size), -1)
        , samples(size_t(W))
        , bytes(size_t(W) + sizeof(uint64_t), kPaper)
        , pair_weights(size_t(w / 2) * 2 * size_t(columns.stride))
    {
        paper.resize(size_t(w));
        for (int i = 0; i < w; ++i)
            paper[size_t(i)] = clamp255(paper_sum(columns.weight(i), columns.count[size_t(i)], kPaper));
        fill_pair_weights();
    }

    // The clamped sums of every column at source row y, and which of them read paper only.
    const double* values(int y) { return slot(y).first; }
    const unsigned char* paper_only(int y) { return slot(y).second; }
    // The value a column takes when its window reads paper only.
    double paper_value(int i) const { return paper[size_t(i)]; }

private:
    // Two neighbouring columns' weights side by side, tap by tap, for the two-lane pass.
    void fill_pair_weights()
    {
        const size_t n = size_t(columns.stride);
        for (int i = 0; i + 1 < w; i += 2)
            for (size_t j = 0; j < n; ++j)
                for (int lane = 0; lane < 2; ++lane)
                    pair_weights[size_t(i) * n + 2 * j + size_t(lane)] = columns.weight(i + lane)[j];
    }

    std::pair<const double*, const unsigned char*> slot(int y)
    {
        const size_t s = size_t(y % ring_size);
        double* out = ring.data() + s * size_t(w);
        unsigned char* flags = ring_paper.data() + s * size_t(w);
        if (ring_row[s] != y) {
            ring_row[s] = y;
            make_row(first + y * stride, out, flags);
        }
        return { out, flags };
    }

    void make_row(const unsigned char* row, double* out, unsigned char* flags);

    const Windows columns;
    const int W, w, ring_size;
    const unsigned char* const first;
    const int64_t stride;
    std::vector<double> ring;
    std::vector<unsigned char> ring_paper;
    std::vector<int> ring_row;
    std::vector<double> samples; // the row's bytes as doubles
    std::vector<unsigned char> bytes; // the row, with a word of room after it
    std::vector<double> pair_weights;
    std::vector<double> paper;
};

void LanczosRows::make_row(const unsigned char* row, double* out, unsigned char* flags)
{
    std::memcpy(bytes.data(), row, size_t(W));
    for (int x = 0; x < W; ++x)
        samples[size_t(x)] = bytes[size_t(x)];
    const int* lo = columns.lo.data();
    const int* count = columns.count.data();
    // Whether the n bytes from `from` are paper, a word at a time; the room after the row lets
    // the last word read past it.
    auto paper_span = [&](int from, int n) {
        const unsigned char* p = bytes.data() + from;
        uint64_t v;
        for (; n >= 8; n -= 8, p += 8) {
            std::memcpy(&v, p, sizeof v);
            if (v != kPaperWord)
                return false;
        }
        if (n == 0)
            return true;
        std::memcpy(&v, p, sizeof v);
        return (~v & ((uint64_t(1) << (8 * n)) - 1)) == 0;
    };
    auto one = [&](int i) { out[i] = clamp255(window_sum(columns.weight(i), samples.data() + lo[i], count[i])); };
    int i = 0;
#if defined(__SSE2__)
    const size_t n = size_t(columns.stride);
    // Two columns in two lanes: the same products and sums as window_sum, lane by lane.
    auto pair = [&](int c) {
        if (count[c] != count[c + 1]) {
            one(c);
            one(c + 1);
            return;
        }
        const double* wt = pair_weights.data() + size_t(c) * n;
        const double *s0 = samples.data() + lo[c], *s1 = samples.data() + lo[c + 1];
        __m128d v = _mm_setzero_pd();
        if (s1 == s0 + 1)
            for (int j = 0; j < count[c]; ++j)
                v = _mm_add_pd(v, _mm_mul_pd(_mm_loadu_pd(wt + 2 * j), _mm_loadu_pd(s0 + j)));
        else
            for (int j = 0; j < count[c]; ++j)
                v = _mm_add_pd(v, _mm_mul_pd(_mm_loadu_pd(wt + 2 * j), _mm_loadh_pd(_mm_load_sd(s0 + j), s1 + j)));
        double both[2];
        _mm_storeu_pd(both, v);
        out[c] = clamp255(both[0]);
        out[c + 1] = clamp255(both[1]);
    };
    // Four columns a step. The windows move right, so the four read paper only when the span
    // from the first's start to the last's end is paper; otherwise the four are summed and marked
    // as not paper, which only means the vertical pass sums them too, to the same value.
    for (; i + 4 <= w; i += 4) {
        const int from = lo[i], to = lo[i + 3] + count[i + 3];
        if (paper_span(from, to - from)) {
            std::memcpy(out + i, paper.data() + i, 4 * sizeof(double));
            std::memset(flags + i, 1, 4);
            continue;
        }
        std::memset(flags + i, 0, 4);
        const int k = count[i];
        if (count[i + 3] != k || count[i + 1] != k || count[i + 2] != k || lo[i + 3] != from + 3
            || lo[i + 1] != from + 1 || lo[i + 2] != from + 2) {
            pair(i);
            pair(i + 2);
            continue;
        }
        // Four neighbouring windows of the same size: each tap's samples are contiguous.
        const double *w01 = pair_weights.data() + size_t(i) * n, *w23 = w01 + 2 * n;
        const double* s = samples.data() + from;
        __m128d v0 = _mm_setzero_pd(), v1 = _mm_setzero_pd();
        for (int j = 0; j < k; ++j) {
            v0 = _mm_add_pd(v0, _mm_mul_pd(_mm_loadu_pd(w01 + 2 * j), _mm_loadu_pd(s + j)));
            v1 = _mm_add_pd(v1, _mm_mul_pd(_mm_loadu_pd(w23 + 2 * j), _mm_loadu_pd(s + j + 2)));
        }
        double four[4];
        _mm_storeu_pd(four, v0);
        _mm_storeu_pd(four + 2, v1);
        for (int q = 0; q < 4; ++q)
            out[i + q] = clamp255(four[q]);
    }
#endif
    for (; i < w; ++i) {
        flags[i] = paper_span(lo[i], count[i]);
        if (flags[i])
            out[i] = paper[size_t(i)];
        else
            one(i);
    }
}

} // namespace

namespace
{
inline uint8_t lanczos_byte(double v) { return uint8_t(int(clamp255(v))); }
} // namespace

boost::shared_ptr<BasicImage> scale_image_lanczos_algorithm(const Image& source, int w, int h)
{
    if (w < 1 || h < 1)
        throw common::KitError("a Lanczos scaling needs a target of at least one pixel");
    const int W = source.width(), H = source.height();
    boost::shared_ptr<BasicImage> result(
        new BasicImage({ w, h }, IMAGE_TYPE_GREY, source.x_resolution(), source.y_resolution()));
    const int a = int(2.0 * W / w);
    LanczosRows rows(source, a, w);
    const Windows lines = windows_of(a, h, H);
    // A column that read paper only in every row of a window takes the vertical sum of its paper
    // value: the columns share a few distinct values, each summed once a target row.
    std::vector<double> distinct;
    std::vector<int> paper_index(static_cast<size_t>(w));
    for (int i = 0; i < w; ++i) {
        const auto at = std::find(distinct.begin(), distinct.end(), rows.paper_value(i));
        paper_index[size_t(i)] = int(at - distinct.begin());
        if (at == distinct.end())
            distinct.push_back(rows.paper_value(i));
    }
    std::vector<uint8_t> paper_byte(distinct.size());
    std::vector<unsigned char> all_paper(static_cast<size_t>(w));
    std::vector<const double*> in(size_t(lines.stride));
    for (int k = 0; k < h; ++k) {
        const int lo = lines.lo[size_t(k)], n = lines.count[size_t(k)];
        const double* wy = lines.weight(k);
        std::fill(all_paper.begin(), all_paper.end(), 1);
        for (int j = 0; j < n; ++j) {
            in[size_t(j)] = rows.values(lo + j);
            const unsigned char* flags = rows.paper_only(lo + j);
            for (int i = 0; i < w; ++i)
                all_paper[size_t(i)] &= flags[i];
        }
        for (size_t d = 0; d < distinct.size(); ++d)
            paper_byte[d] = lanczos_byte(paper_sum(wy, n, distinct[d]));
        unsigned char* out = result->get_nth_line(k);
        auto column = [&](int i) {
            double v = 0;
            for (int j = 0; j < n; ++j)
                v += wy[j] * in[size_t(j)][i];
            return v;
        };
        int i = 0;
#if defined(__SSE2__)
        // Four columns a step, in two lanes each: the same products and sums as column().
        for (; i + 4 <= w; i += 4) {
            uint32_t paper4;
            std::memcpy(&paper4, all_paper.data() + i, sizeof paper4);
            if (paper4 == 0x01010101u) {
                for (int q = i; q < i + 4; ++q)
                    out[q] = paper_byte[size_t(paper_index[size_t(q)])];
                continue;
            }
            __m128d v0 = _mm_setzero_pd(), v1 = _mm_setzero_pd();
            for (int j = 0; j < n; ++j) {
                const __m128d wt = _mm_set1_pd(wy[j]);
                v0 = _mm_add_pd(v0, _mm_mul_pd(wt, _mm_loadu_pd(in[size_t(j)] + i)));
                v1 = _mm_add_pd(v1, _mm_mul_pd(wt, _mm_loadu_pd(in[size_t(j)] + i + 2)));
            }
            // clamp255 and truncation, four at a time: max and min give 0 for -0 as clamp255
            // does, and truncating conversion is int().
            const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(255.0);
            const __m128i t0 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v0, zero), top));
            const __m128i t1 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v1, zero), top));
            const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(t0, t1), _mm_setzero_si128());
            const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, _mm_setzero_si128()));
            std::memcpy(out + i, &bytes, sizeof bytes);
        }
#endif
        for (; i < w; ++i)
            out[i] = all_paper[size_t(i)] ? paper_byte[size_t(paper_index[size_t(i)])] : lanczos_byte(column(i));
    }
    return result;
}

// ---- integer factors -----------------------------------------------------------------------

namespace {
int down_size(int n, int step) { return int(std::ceil(float(n) / float(step))); }
} // namespace

std::vector<uint8_t> grey_shrunk(const uint8_t* grey, int width, int height, int times, int& shrunkWidth,
                                 int& shrunkHeight)
{
    shrunkWidth = shrunkHeight = 0;
    if (!grey || width <= 0 || height <= 0 || times < 1)
        return {};
    const int W = (width + times - 1) / times, H = (height + times - 1) / times;
    std::vector<uint32_t> sums(size_t(W) * size_t(H), 0), counts(size_t(W) * size_t(H), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y / times) * size_t(W) + size_t(x / times);
            sums[i] += grey[size_t(y) * size_t(width) + size_t(x)];
            ++counts[i];
        }
    std::vector<uint8_t> out(sums.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint8_t((sums[i] + counts[i] / 2) / counts[i]);
    shrunkWidth = W, shrunkHeight = H;
    return out;
}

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
