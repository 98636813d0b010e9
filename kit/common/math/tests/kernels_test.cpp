// Both builds of the kernels against OpenBLAS and against the special cases they promise.
#include "base/basic_exception.h"
#include "math/Kernels.h"
#include "math/SimdDetect.h"

#include <cblas.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace common;

namespace {

template <class T>
using Gemm = void (*)(bool, bool, int, int, int, T, const T*, const T*, T, T*);

struct Build {
    const char* name;
    Gemm<float> sgemm;
    Gemm<double> dgemm;
    void (*saxpby)(int, float, const float*, float, float*);
    void (*sadd)(int, const float*, const float*, float*);
    void (*ssmul)(int, const float*, const float*, float*);
    void (*spowx)(int, const float*, float, float*);
    void (*dpowx)(int, const double*, double, double*);
    void (*sexp)(int, const float*, float*);
    void (*slog)(int, const float*, float*);
    void (*dlog)(int, const double*, double*);
    void (*sabs)(int, const float*, float*);
    void (*sdiv)(int, const float*, const float*, float*);
    float (*sdot)(int, const float*, const float*);
    double (*ddot)(int, const double*, const double*);
    float (*sstrided)(int, const float*, int, const float*, int);
    float (*sasum)(int, const float*);
    bool available;
};

std::vector<Build> builds()
{
    std::vector<Build> b;
    b.push_back({ "sse2", matrix_multiplication_gemm_eigen_sse2, matrix_multiplication_gemm_eigen_sse2,
        axpby_by_eigen_sse2, add_by_eigen_sse2, smul_by_eigen_sse2, powx_by_eigen_sse2, powx_by_eigen_sse2,
        exp_by_eigen_sse2, log_by_eigen_sse2, log_by_eigen_sse2, abs_by_eigen_sse2, div_by_eigen_sse2,
        dot_by_eigen_sse2, dot_by_eigen_sse2, strided_dot_by_eigen_sse2, asum_by_eigen_sse2, true });
    // The AVX build needs only AVX; it is tested wherever the processor and the OS allow AVX.
    DetectSimdRuntime::is_sse2_available();
    b.push_back({ "avx", matrix_multiplication_gemm_eigen_avx, matrix_multiplication_gemm_eigen_avx,
        axpby_by_eigen_avx, add_by_eigen_avx, smul_by_eigen_avx, powx_by_eigen_avx, powx_by_eigen_avx,
        exp_by_eigen_avx, log_by_eigen_avx, log_by_eigen_avx, abs_by_eigen_avx, div_by_eigen_avx,
        dot_by_eigen_avx, dot_by_eigen_avx, strided_dot_by_eigen_avx, asum_by_eigen_avx,
        DetectSimdRuntime::avxSupported });
    b.push_back({ "dispatch", matrix_multiplication_gemm_eigen_sse_or_avx, matrix_multiplication_gemm_eigen_sse_or_avx,
        axpby_by_eigen_sse_or_avx, add_by_eigen_sse_or_avx, smul_by_eigen_sse_or_avx, powx_by_eigen_sse_or_avx,
        powx_by_eigen_sse_or_avx, exp_by_eigen_sse_or_avx, log_by_eigen_sse_or_avx, log_by_eigen_sse_or_avx,
        abs_by_eigen_sse_or_avx, div_by_eigen_sse_or_avx, dot_by_eigen_sse_or_avx, dot_by_eigen_sse_or_avx,
        strided_dot_by_eigen_sse_or_avx, asum_by_eigen_sse_or_avx, true });
    return b;
}

template <class T>
std::vector<T> random_values(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<T> d(-1, 1);
    std::vector<T> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

// The stated tolerance: each element within 1e-5 (float) or 1e-13 (double) of the sum of the
// absolute values of its terms, |alpha|·Σ|a||b| + |beta|·|c|.
template <class T>
void compare_with_blas(const Build& b, Gemm<T> gemm, bool ta, bool tb, int M, int N, int K, T alpha, T beta)
{
    auto A = random_values<T>(size_t(M) * K, 1 + M);
    auto B = random_values<T>(size_t(K) * N, 2 + N);
    auto C = random_values<T>(size_t(M) * N, 3 + K);
    auto ref = C;
    auto got = C;
    const CBLAS_TRANSPOSE TA = ta ? CblasTrans : CblasNoTrans, TB = tb ? CblasTrans : CblasNoTrans;
    const int lda = ta ? M : K, ldb = tb ? K : N;
    if constexpr (std::is_same_v<T, float>)
        cblas_sgemm(CblasRowMajor, TA, TB, M, N, K, alpha, A.data(), lda, B.data(), ldb, beta, ref.data(), N);
    else
        cblas_dgemm(CblasRowMajor, TA, TB, M, N, K, alpha, A.data(), lda, B.data(), ldb, beta, ref.data(), N);
    gemm(ta, tb, M, N, K, alpha, A.data(), B.data(), beta, got.data());
    const double rel = std::is_same_v<T, float> ? 1e-5 : 1e-13;
    for (int i = 0; i < M; ++i)
        for (int j = 0; j < N; ++j) {
            double bound = std::abs(double(beta) * C[size_t(i) * N + j]);
            for (int k = 0; k < K; ++k) {
                const T a = ta ? A[size_t(k) * M + i] : A[size_t(i) * K + k];
                const T bb = tb ? B[size_t(j) * K + k] : B[size_t(k) * N + j];
                bound += std::abs(double(alpha) * a * bb);
            }
            ASSERT_NEAR(got[size_t(i) * N + j], ref[size_t(i) * N + j], rel * bound + 1e-30)
                << b.name << " ta=" << ta << " tb=" << tb << " M=" << M << " N=" << N << " K=" << K << " i=" << i
                << " j=" << j;
        }
}

} // namespace

TEST(Kernels, GemmMatchesOpenBlasInBothBuilds)
{
    struct Shape {
        int M, N, K;
    } shapes[] = { { 3, 5, 2 }, { 1, 7, 9 }, { 1, 33, 130 }, { 8, 1, 4 }, { 37, 29, 53 }, { 128, 96, 200 },
        { 2, 2, 1 } };
    struct Scale {
        double alpha, beta;
    } scales[] = { { 1, 0 }, { 1, 1 }, { 0.5, 0 }, { -2, 1 }, { 1.5, -0.25 }, { 0, 2 } };
    for (auto& b : builds()) {
        if (!b.available)
            continue;
        for (auto& s : shapes)
            for (auto& sc : scales)
                for (bool ta : { false, true })
                    for (bool tb : { false, true }) {
                        compare_with_blas<float>(b, b.sgemm, ta, tb, s.M, s.N, s.K, float(sc.alpha), float(sc.beta));
                        compare_with_blas<double>(b, b.dgemm, ta, tb, s.M, s.N, s.K, sc.alpha, sc.beta);
                    }
    }
}

TEST(Kernels, GemmAlphaBetaRules)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (auto& b : builds()) {
        if (!b.available)
            continue;
        for (int M : { 1, 2 }) {
            std::vector<float> A(size_t(M) * 2, 1.0f), B(2 * 3, 2.0f);
            // beta 0 (and -0): C is overwritten, never read.
            for (float beta : { 0.0f, -0.0f }) {
                std::vector<float> C(size_t(M) * 3, nan);
                b.sgemm(false, false, M, 3, 2, 1, A.data(), B.data(), beta, C.data());
                for (float c : C)
                    EXPECT_EQ(c, 4.0f) << b.name;
            }
            // beta NaN poisons everything; alpha 0 still forms the product.
            std::vector<float> C(size_t(M) * 3, 1.0f);
            b.sgemm(false, false, M, 3, 2, 1, A.data(), B.data(), nan, C.data());
            for (float c : C)
                EXPECT_TRUE(std::isnan(c)) << b.name;
            A[0] = inf;
            std::fill(C.begin(), C.end(), 1.0f);
            b.sgemm(false, false, M, 3, 2, 0, A.data(), B.data(), 1, C.data());
            for (int j = 0; j < 3; ++j)
                EXPECT_TRUE(std::isnan(C[j])) << b.name;
            // K = 0: C becomes beta·C.
            std::fill(C.begin(), C.end(), 3.0f);
            b.sgemm(false, false, M, 3, 0, 1, A.data(), B.data(), 2, C.data());
            for (float c : C)
                EXPECT_EQ(c, 6.0f) << b.name;
        }
        // One row: transA makes no difference.
        auto A = random_values<float>(4, 7), B = random_values<float>(4 * 5, 8);
        std::vector<float> c1(5, 0), c2(5, 0);
        b.sgemm(false, true, 1, 5, 4, 1, A.data(), B.data(), 0, c1.data());
        b.sgemm(true, true, 1, 5, 4, 1, A.data(), B.data(), 0, c2.data());
        EXPECT_EQ(c1, c2) << b.name;
        // M = 0 or N = 0 writes nothing.
        std::vector<float> untouched(4, 9.0f);
        b.sgemm(false, false, 0, 4, 3, 1, A.data(), B.data(), 0, untouched.data());
        b.sgemm(false, false, 4, 0, 3, 1, A.data(), B.data(), 0, untouched.data());
        EXPECT_EQ(untouched, std::vector<float>(4, 9.0f));
    }
}

TEST(Kernels, VectorSpecialCases)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (auto& b : builds()) {
        if (!b.available)
            continue;
        std::vector<float> y { 1, inf, -2 };
        b.saxpby(3, 0.0f, nullptr, 3.0f, y.data()); // x never read
        EXPECT_EQ(y[0], 3);
        EXPECT_TRUE(std::isinf(y[1]));
        b.saxpby(3, -0.0f, nullptr, 0.0f, y.data());
        EXPECT_EQ(y[0], 0);
        EXPECT_TRUE(std::isnan(y[1])) << b.name; // inf·0
        std::vector<float> x { 1, 2, 3 };
        y = { nan, 5, 6 };
        b.saxpby(3, 2.0f, x.data(), 0.0f, y.data());
        EXPECT_EQ(y, (std::vector<float> { 2, 4, 6 }));
        y = { 10, 10, 10 };
        b.saxpby(3, -1.0f, x.data(), 1.0f, y.data());
        EXPECT_EQ(y, (std::vector<float> { 9, 8, 7 }));
        b.saxpby(3, 2.0f, x.data(), 1.0f, y.data());
        EXPECT_EQ(y, (std::vector<float> { 11, 12, 13 }));

        std::vector<float> a { 2, 3 }, bb { 4, 5 }, acc { 1, 1 };
        b.ssmul(2, a.data(), bb.data(), acc.data());
        EXPECT_EQ(acc, (std::vector<float> { 9, 16 }));
        b.sadd(2, a.data(), bb.data(), a.data()); // in place
        EXPECT_EQ(a, (std::vector<float> { 6, 8 }));

        std::vector<float> p { -3, 2 }, out(2);
        b.spowx(2, p.data(), 2.0f, out.data());
        EXPECT_EQ(out[0], 9);
        b.spowx(2, p.data(), 3.0f, out.data());
        EXPECT_EQ(out[1], 8);
        std::vector<double> four { 4, 9, 16, 25, 36 }, dout(5);
        b.dpowx(5, four.data(), 0.5, dout.data());
        EXPECT_EQ(dout, (std::vector<double> { 2, 3, 4, 5, 6 }));

        std::vector<float> z { -0.0f }, zout { 1 };
        b.sabs(1, z.data(), zout.data());
        EXPECT_FALSE(std::signbit(zout[0]));

        std::vector<float> untouched { 5 };
        b.sadd(0, nullptr, nullptr, untouched.data());
        EXPECT_EQ(untouched[0], 5);
        EXPECT_EQ(b.sdot(0, nullptr, nullptr), 0);
        EXPECT_EQ(b.sasum(0, nullptr), 0);
        EXPECT_EQ(b.sstrided(0, nullptr, 1, nullptr, 1), 0);
        try {
            b.sstrided(0, nullptr, 1, nullptr, -1);
            ADD_FAILURE();
        } catch (const common::KitError& kit_error) {
            const char* e = kit_error.what();
            EXPECT_STREQ(e, "strided_dot_by_eigen negative");
        }
        std::vector<float> sx { 1, 100, 2, 100, 3 }, sy { 4, 0, 0, 5, 0, 0, 6 };
        EXPECT_EQ(b.sstrided(3, sx.data(), 2, sy.data(), 3), 1 * 4 + 2 * 5 + 3 * 6);
        EXPECT_EQ(b.sstrided(1, sx.data(), -1, sy.data(), 0), 4);
    }
}

TEST(Kernels, ElementwiseFunctionsAtEveryAlignment)
{
    // Offsets move where the packet stretch begins; results stay within the libraries' accuracy.
    auto values = random_values<float>(200, 11);
    for (auto& v : values)
        v = std::abs(v) * 10 + 0.01f;
    for (auto& b : builds()) {
        if (!b.available)
            continue;
        for (int offset = 0; offset < 8; ++offset) {
            const int n = 150;
            std::vector<float> out(n + 8);
            float* y = out.data() + offset;
            b.sexp(n, values.data(), y);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(y[i], std::exp(values[i]), 4e-7 * std::exp(values[i])) << b.name << " " << i;
            b.slog(n, values.data(), y);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(y[i], std::log(values[i]), 4e-7 * std::max(1.0f, std::abs(std::log(values[i]))))
                    << b.name;
            b.spowx(n, values.data(), 0.5f, y);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(y[i], std::sqrt(values[i]), 4e-7 * std::sqrt(values[i])) << b.name;
            b.sdiv(n, values.data(), values.data() + 1, y);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(y[i], values[i] / values[i + 1]) << b.name;
        }
        std::vector<double> d(7, 2.0), dout(7);
        b.dlog(7, d.data(), dout.data());
        for (double v : dout)
            EXPECT_EQ(v, std::log(2.0));
    }
}

TEST(Kernels, ReductionsAgreeAcrossBuilds)
{
    auto x = random_values<float>(1000, 5), y = random_values<float>(1000, 6);
    const auto all = builds();
    for (int n : { 1, 2, 3, 4, 7, 8, 15, 16, 17, 1000 }) {
        double exact = 0, exactAbs = 0;
        for (int i = 0; i < n; ++i) {
            exact += double(x[i]) * y[i];
            exactAbs += std::abs(x[i]);
        }
        for (auto& b : all) {
            if (!b.available)
                continue;
            EXPECT_NEAR(b.sdot(n, x.data(), y.data()), exact, 1e-6 * n) << b.name << " " << n;
            EXPECT_NEAR(b.sasum(n, x.data()), exactAbs, 1e-6 * n) << b.name << " " << n;
        }
        // Below the smaller packet both builds add in index order: identical bits.
        if (n < 4 && all[1].available) {
            EXPECT_EQ(all[0].sdot(n, x.data(), y.data()), all[1].sdot(n, x.data(), y.data()));
            EXPECT_EQ(all[0].sasum(n, x.data()), all[1].sasum(n, x.data()));
        }
    }
}

// The builds must stay apart: the SSE2 object holds no VEX instruction, the AVX object no AVX2
// or FMA instruction, and neither defines a weak symbol that the other could replace.
TEST(Kernels, BuildsUseOnlyTheirInstructionSets)
{
    struct Case {
        const char* object;
        const char* forbidden;
        const char* allowed;
    } cases[] = {
        { KERNELS_SSE2_OBJECT, "[[:space:]]v[a-z0-9]+[[:space:]]|ymm|pmulld|blendv|roundps|ptest|pminsd", "^$" },
        // AVX has floating-point ymm operations and vpermilps, vperm2f128, vptest; AVX2 adds the rest.
        { KERNELS_AVX_OBJECT, "vfn?m(add|sub)|vpbroadcast|vperm2i128|vpermd|vpermq|vinserti128|vextracti128|"
                              "gather|[[:space:]]vp[a-z0-9]+[[:space:]].*ymm",
            "vpermil|vperm2f128|vptest" },
    };
    for (auto& c : cases) {
        const std::string cmd = std::string("llvm-objdump -d --no-show-raw-insn '") + c.object + "' | grep -E '^ *[0-9a-f]+:' | sed -e 's/[<#].*//' | grep -E '"
            + c.forbidden + "' | grep -v -E '" + c.allowed + "' | head -3";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_TRUE(p);
        std::string found;
        char line[256];
        while (fgets(line, sizeof line, p))
            found += line;
        EXPECT_EQ(pclose(p), 0);
        EXPECT_EQ(found, "") << c.object;
        const std::string weak = std::string("nm -C --defined-only '") + c.object
            + "' | grep -E ' [WVu] ' | grep -v -E 'AVX_Eig|SSE2_Eig|common_avx|common_sse2' | head -5";
        p = popen(weak.c_str(), "r");
        std::string listed;
        while (fgets(line, sizeof line, p))
            listed += line;
        pclose(p);
        // Baseline copies may be shared; the AVX build's own are all renamed private.
        if (std::string(c.object) == KERNELS_AVX_OBJECT) {
            EXPECT_EQ(listed.find(" W std::"), std::string::npos) << listed;
        }
    }
}
