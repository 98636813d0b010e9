// The recurrent-step kernels of both builds against the general entry points they stand for,
// bit for bit: gemv_add against a zeroed one-row product added to y, lstm_fast_gates against
// the fast activations written four lanes at a time.
#include "math/Kernels.h"
#include "math/SimdDetect.h"
#include "math/tests/fast_activations_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <limits>
#include <emmintrin.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace common;

namespace
{

using test_reference::reference_sigmoid;
using test_reference::reference_tanh;

struct StepBuild {
    const char* name;
    void (*gemm)(bool, bool, int, int, int, float, const float*, const float*, float, float*);
    void (*add)(int, const float*, const float*, float*);
    void (*gemv_add)(int, int, const float*, const float*, float*);
    void (*pack_recurrent)(int, int, const float*, float*);
    void (*gemv_add_packed)(int, int, const float*, const float*, float*);
    int (*gates)(int, const float*, const float*, bool, float*, float*, float*);
    void (*pack)(int, int, const float*, float*);
    bool (*biased_product)(int, int, int, const float*, const float*, const float*, float*);
    bool available;
};

std::vector<StepBuild> step_builds()
{
    DetectSimdRuntime::is_sse2_available();
    return {
        { "sse2", matrix_multiplication_gemm_eigen_sse2, add_by_eigen_sse2, gemv_add_by_eigen_sse2,
            pack_recurrent_weights_by_eigen_sse2, gemv_add_packed_by_eigen_sse2, lstm_fast_gates_by_eigen_sse2,
            pack_biased_weights_by_eigen_sse2, biased_product_by_eigen_sse2, true },
        { "avx", matrix_multiplication_gemm_eigen_avx, add_by_eigen_avx, gemv_add_by_eigen_avx,
            pack_recurrent_weights_by_eigen_avx, gemv_add_packed_by_eigen_avx, lstm_fast_gates_by_eigen_avx,
            pack_biased_weights_by_eigen_avx, biased_product_by_eigen_avx, DetectSimdRuntime::avxSupported },
        { "dispatch", matrix_multiplication_gemm_eigen_sse_or_avx, add_by_eigen_sse_or_avx,
            gemv_add_by_eigen_sse_or_avx, pack_recurrent_weights_by_eigen_sse_or_avx,
            gemv_add_packed_by_eigen_sse_or_avx, lstm_fast_gates_by_eigen_sse_or_avx,
            pack_biased_weights_by_eigen_sse_or_avx, biased_product_by_eigen_sse_or_avx, true },
    };
}

// The builds of the biased product: each step build's, and the AVX-512 product over the AVX
// build's packed weights, held to the AVX build's bits.
std::vector<StepBuild> biased_product_builds()
{
    std::vector<StepBuild> builds = step_builds();
    StepBuild wide = builds[1];
    wide.name = "avx512";
    wide.biased_product = biased_product_by_avx512;
    wide.available = DetectSimdRuntime::is_avx512f_available();
    builds.push_back(wide);
    return builds;
}

// The builds of the packed recurrent product: each step build's, and the AVX-512 product over the
// AVX build's packed weights, held to the AVX build's bits.
std::vector<StepBuild> gemv_add_packed_builds()
{
    std::vector<StepBuild> builds = step_builds();
    StepBuild wide = builds[1];
    wide.name = "avx512";
    wide.gemv_add_packed = gemv_add_packed_by_avx512;
    wide.available = DetectSimdRuntime::is_avx512f_available();
    builds.push_back(wide);
    return builds;
}

// Values over many binades, so that a sum taken in any other order rounds differently somewhere.
std::vector<float> spread_values(size_t n, std::mt19937& rng, float scale)
{
    std::uniform_real_distribution<float> mantissa(-1.f, 1.f);
    std::uniform_int_distribution<int> exponent(-8, 3);
    std::vector<float> v(n);
    for (auto& x : v)
        x = scale * std::ldexp(mantissa(rng), exponent(rng));
    return v;
}

bool same_bits(const float* a, const float* b, size_t n) { return std::memcmp(a, b, sizeof(float) * n) == 0; }

// The zeroed product of A (M x K) and W^T (W: N x K) through the gemm entry point, then the bias
// added to every row as the framework's bias rows add it: (0 + bias) + product.
std::vector<float> zeroed_product_with_bias_rows(const StepBuild& b, int M, int N, int K, const std::vector<float>& A,
    const std::vector<float>& W, const std::vector<float>& bias)
{
    std::vector<float> C(size_t(M) * size_t(N), 7.f), zero_plus_bias(bias);
    b.gemm(false, true, M, N, K, 1.f, A.data(), W.data(), 0.f, C.data());
    for (float& v : zero_plus_bias)
        v = 0.f + v;
    for (int m = 0; m < M; ++m)
        b.add(N, zero_plus_bias.data(), &C[size_t(m) * size_t(N)], &C[size_t(m) * size_t(N)]);
    return C;
}

std::vector<float> packed(const StepBuild& b, const std::vector<float>& W, int N, int K)
{
    std::vector<float> p(W.size() + 1, 3.f);
    b.pack(N, K, W.data(), p.data());
    EXPECT_EQ(p.back(), 3.f) << b.name << ": the packed weights take N K floats";
    return p;
}

} // namespace

TEST(StepKernels, GemvAddIsTheZeroedOneRowProductAddedToY)
{
    std::mt19937 rng(31);
    const int rows_cases[] = { 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 33, 512 };
    const int cols_cases[] = { 1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 16, 17, 31, 64, 100, 128, 131, 256 };
    int orders_told_apart = 0;
    for (const auto& b : step_builds()) {
        if (!b.available)
            continue;
        for (int rows : rows_cases)
            for (int cols : cols_cases) {
                const auto A = spread_values(size_t(rows) * size_t(cols), rng, 1.f);
                const auto x = spread_values(size_t(cols), rng, 1.f);
                const auto y = spread_values(size_t(rows), rng, 2.f);
                std::vector<float> product(size_t(rows), 7.f), expected(size_t(rows), 0.f), got = y;
                b.gemm(false, true, 1, rows, cols, 1.f, x.data(), A.data(), 0.f, product.data());
                b.add(rows, y.data(), product.data(), expected.data());
                b.gemv_add(rows, cols, A.data(), x.data(), got.data());
                EXPECT_TRUE(same_bits(got.data(), expected.data(), size_t(rows)))
                    << b.name << " rows " << rows << " cols " << cols;
                // The values are such that summing each row in plain order gives other bits.
                for (int r = 0; r < rows; ++r) {
                    float plain = 0.f;
                    for (int j = 0; j < cols; ++j)
                        plain += A[size_t(r) * size_t(cols) + size_t(j)] * x[size_t(j)];
                    orders_told_apart += y[size_t(r)] + plain != expected[size_t(r)];
                }
            }
    }
    EXPECT_GT(orders_told_apart, 100);
}

TEST(StepKernels, GemvAddPackedIsTheZeroedOneRowProductAddedToY)
{
    std::mt19937 rng(37);
    // Rows in whole groups of either build's packet, with rows and columns left over, a single
    // row; the line model's recurrent widths (four gates of 128 units over 128).
    const int rows_cases[] = { 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 24, 33, 40, 512, 515 };
    const int cols_cases[] = { 1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 16, 17, 24, 31, 64, 100, 128, 131, 256 };
    for (const auto& b : gemv_add_packed_builds()) {
        if (!b.available)
            continue;
        for (int rows : rows_cases)
            for (int cols : cols_cases) {
                const size_t count = size_t(rows) * size_t(cols);
                const auto A = spread_values(count, rng, 1.f);
                const auto x = spread_values(size_t(cols), rng, 1.f);
                const auto y = spread_values(size_t(rows), rng, 2.f);
                std::vector<float> product(size_t(rows), 7.f), expected(size_t(rows), 0.f), got = y;
                b.gemm(false, true, 1, rows, cols, 1.f, x.data(), A.data(), 0.f, product.data());
                b.add(rows, y.data(), product.data(), expected.data());
                std::vector<float> packed_rows(count + 1, 3.f);
                b.pack_recurrent(rows, cols, A.data(), packed_rows.data());
                const std::string where
                    = std::string(b.name) + " rows " + std::to_string(rows) + " cols " + std::to_string(cols);
                EXPECT_EQ(packed_rows.back(), 3.f) << where << ": the packed weights take rows cols floats";
                b.gemv_add_packed(rows, cols, packed_rows.data(), x.data(), got.data());
                EXPECT_TRUE(same_bits(got.data(), expected.data(), size_t(rows))) << where;
            }
    }
}

TEST(StepKernels, LstmFastGatesAreTheFourLaneActivations)
{
    std::mt19937 rng(5);
    for (const auto& b : step_builds()) {
        if (!b.available)
            continue;
        for (int H = 1; H <= 40; ++H)
            for (bool keep : { true, false }) {
                auto x = spread_values(size_t(4 * H), rng, 64.f);
                // The clamp of the logistic function, both zeros and the far ends.
                const float specials[] = { 300.f, -300.f, 0.f, -0.f, 256.f, 1e30f, -1e30f };
                for (size_t i = 0; i < std::size(specials) && i < x.size(); ++i)
                    x[(i * 7) % x.size()] = specials[i];
                const auto c_prev = spread_values(size_t(H), rng, 4.f);
                std::vector<float> gates(size_t(4 * H), 9.f), cell(size_t(H), 9.f), out(size_t(H), 9.f);
                const int done = b.gates(H, x.data(), c_prev.data(), keep, gates.data(), cell.data(), out.data());
                ASSERT_EQ(done, H / 4 * 4) << b.name << " H " << H;
                std::vector<float> eg(size_t(4 * H), 9.f), ec(size_t(H), 9.f), eo(size_t(H), 9.f);
                for (int d = 0; d < done; d += 4) {
                    const __m128 g = reference_tanh(_mm_loadu_ps(&x[size_t(3 * H + d)]));
                    const __m128 i = reference_sigmoid(_mm_loadu_ps(&x[size_t(d)]));
                    const __m128 f = keep ? reference_sigmoid(_mm_loadu_ps(&x[size_t(H + d)])) : _mm_setzero_ps();
                    const __m128 o = reference_sigmoid(_mm_loadu_ps(&x[size_t(2 * H + d)]));
                    _mm_storeu_ps(&eg[size_t(d)], i);
                    _mm_storeu_ps(&eg[size_t(H + d)], f);
                    _mm_storeu_ps(&eg[size_t(2 * H + d)], o);
                    _mm_storeu_ps(&eg[size_t(3 * H + d)], g);
                    const __m128 cv = _mm_add_ps(_mm_mul_ps(g, i), _mm_mul_ps(f, _mm_loadu_ps(&c_prev[size_t(d)])));
                    _mm_storeu_ps(&ec[size_t(d)], cv);
                    _mm_storeu_ps(&eo[size_t(d)], _mm_mul_ps(o, reference_tanh(cv)));
                }
                const std::string where
                    = std::string(b.name) + " H " + std::to_string(H) + " keep " + std::to_string(keep);
                EXPECT_TRUE(same_bits(gates.data(), eg.data(), gates.size())) << where;
                EXPECT_TRUE(same_bits(cell.data(), ec.data(), cell.size())) << where;
                EXPECT_TRUE(same_bits(out.data(), eo.data(), out.size())) << where;
            }
    }
}

// The exact gates of every build, eight lanes or four, the same bits as the baseline build's
// four lanes (which the layer's tests hold to its accurate four-lane functions), over the
// clamps of e^x, both zeros, infinities and both sides of tanh's switch at 0.625.
TEST(StepKernels, LstmExactGatesAreTheSameInEveryBuild)
{
    using Gates = int (*)(int, const float*, const float*, bool, float*, float*, float*);
    const std::pair<const char*, Gates> builds[] = { { "avx", lstm_exact_gates_by_eigen_avx },
        { "dispatch", lstm_exact_gates_by_eigen_sse_or_avx } };
    if (!DetectSimdRuntime::avxSupported)
        GTEST_SKIP() << "no AVX build to compare";
    std::mt19937 rng(43);
    for (int H = 1; H <= 40; ++H)
        for (bool keep : { true, false }) {
            auto x = spread_values(size_t(4 * H), rng, 64.f);
            const float specials[] = { 100.f, -100.f, 88.3f, -87.3f, 0.f, -0.f, 0.625f, -0.625f, 0.62f,
                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
            for (size_t i = 0; i < std::size(specials) && i < x.size(); ++i)
                x[(i * 5) % x.size()] = specials[i];
            const auto c_prev = spread_values(size_t(H), rng, 4.f);
            std::vector<float> eg(size_t(4 * H), 9.f), ec(size_t(H), 9.f), eo(size_t(H), 9.f);
            const int done = lstm_exact_gates_by_eigen_sse2(H, x.data(), c_prev.data(), keep, eg.data(), ec.data(), eo.data());
            ASSERT_EQ(done, H / 4 * 4) << "H " << H;
            for (const auto& [name, gates] : builds) {
                std::vector<float> g(eg.size(), 9.f), c(ec.size(), 9.f), o(eo.size(), 9.f);
                ASSERT_EQ(gates(H, x.data(), c_prev.data(), keep, g.data(), c.data(), o.data()), done) << name;
                const std::string where = std::string(name) + " H " + std::to_string(H) + " keep " + std::to_string(keep);
                EXPECT_TRUE(same_bits(g.data(), eg.data(), g.size())) << where;
                EXPECT_TRUE(same_bits(c.data(), ec.data(), c.size())) << where;
                EXPECT_TRUE(same_bits(o.data(), eo.data(), o.size())) << where;
            }
        }
}

TEST(StepKernels, BiasedProductIsTheZeroedProductWithTheBiasRows)
{
    std::mt19937 rng(47);
    const int rows_cases[] = { 2, 3, 4, 5, 9, 33, 130 };
    // Widths of whole blocks, of each kind of block left over and of columns past the last
    // pair of packets, in both builds; the line model's gates and labels.
    const int width_cases[] = { 16, 20, 32, 36, 40, 44, 48, 64, 80, 96, 112, 308, 512 };
    // Depths short and long, the line model's own, and one past a chunk of depth.
    const int depth_cases[] = { 1, 3, 8, 9, 63, 64, 65, 129, 256, 300 };
    for (const auto& b : biased_product_builds()) {
        if (!b.available)
            continue;
        int taken = 0, orders_told_apart = 0;
        for (int M : rows_cases)
            for (int N : width_cases)
                for (int K : depth_cases) {
                    const auto A = spread_values(size_t(M) * size_t(K), rng, 1.f);
                    const auto W = spread_values(size_t(N) * size_t(K), rng, 1.f);
                    const auto bias = spread_values(size_t(N), rng, 4.f);
                    const auto expected = zeroed_product_with_bias_rows(b, M, N, K, A, W, bias);
                    std::vector<float> got(expected.size(), 5.f);
                    const std::string where = std::string(b.name) + " M " + std::to_string(M) + " N "
                        + std::to_string(N) + " K " + std::to_string(K);
                    // Taken on past the size where Eigen takes a product coefficient by
                    // coefficient.
                    const bool must_take = M + N + K >= 20;
                    if (!b.biased_product(M, N, K, A.data(), packed(b, W, N, K).data(), bias.data(), got.data())) {
                        EXPECT_FALSE(must_take) << where;
                        EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](float v) { return v == 5.f; })) << where;
                        continue;
                    }
                    ++taken;
                    EXPECT_TRUE(same_bits(got.data(), expected.data(), got.size())) << where;
                    // Summing pairs of products first would give other bits: the order is seen.
                    for (int m = 0; m < M && K >= 2; ++m)
                        for (int n = 0; n < N; ++n) {
                            float pairs = 0.f;
                            for (int k = 0; k + 1 < K; k += 2)
                                pairs += A[size_t(m * K + k)] * W[size_t(n * K + k)]
                                    + A[size_t(m * K + k + 1)] * W[size_t(n * K + k + 1)];
                            if (K % 2 == 1)
                                pairs += A[size_t(m * K + K - 1)] * W[size_t(n * K + K - 1)];
                            orders_told_apart += (0.f + bias[size_t(n)]) + pairs != expected[size_t(m * N + n)];
                        }
                }
        EXPECT_GT(taken, 800) << b.name;
        EXPECT_GT(orders_told_apart, 1000) << b.name;
    }
}

TEST(StepKernels, BiasedProductTurnsDownTheProductsEigenSumsOtherwise)
{
    struct Case {
        int M, N, K;
        const char* why;
    };
    const Case cases[] = {
        { 1, 64, 64, "one row: a matrix-vector product" },
        { 4, 64, 0, "no depth" },
        { 4, 18, 8, "a width not in whole groups of four" },
        { 2, 16, 1, "a product Eigen takes coefficient by coefficient" },
        { 4, 64, 8192, "a depth Eigen splits into blocks" },
    };
    for (const auto& b : biased_product_builds()) {
        if (!b.available)
            continue;
        for (const Case& c : cases) {
            const std::vector<float> A(size_t(c.M) * size_t(c.K) + 1, 1.f),
                packed_weights(size_t(c.N) * size_t(c.K) + 1, 1.f), bias(size_t(c.N), 1.f);
            std::vector<float> C(size_t(c.M) * size_t(c.N), 5.f);
            EXPECT_FALSE(b.biased_product(c.M, c.N, c.K, A.data(), packed_weights.data(), bias.data(), C.data()))
                << b.name << ": " << c.why;
            EXPECT_TRUE(std::all_of(C.begin(), C.end(), [](float v) { return v == 5.f; })) << b.name << ": " << c.why;
        }
    }
}

TEST(StepKernels, BiasedProductOverManyRowsAsEigenBlocksThem)
{
    // Enough rows for Eigen to take the rhs in several blocks, whose last one alone ends in a
    // part of a group of four.
    std::mt19937 rng(8);
    for (const auto& b : biased_product_builds()) {
        if (!b.available)
            continue;
        for (const int M : { 1501, 2999 }) {
            const int N = 308, K = 256;
            const auto A = spread_values(size_t(M) * size_t(K), rng, 1.f);
            const auto W = spread_values(size_t(N) * size_t(K), rng, 1.f);
            const auto bias = spread_values(size_t(N), rng, 4.f);
            const auto expected = zeroed_product_with_bias_rows(b, M, N, K, A, W, bias);
            std::vector<float> got(expected.size(), 5.f);
            ASSERT_TRUE(b.biased_product(M, N, K, A.data(), packed(b, W, N, K).data(), bias.data(), got.data()))
                << b.name << " M " << M;
            EXPECT_TRUE(same_bits(got.data(), expected.data(), got.size())) << b.name << " M " << M;
        }
    }
}
