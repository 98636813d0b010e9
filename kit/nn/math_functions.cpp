#include "math_functions.h"

#include "math/Kernels.h"
#include "nn_common.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace caffe
{

template <typename Dtype>
void caffe_cpu_gemm(CAFFE_TRANSPOSE TransA, CAFFE_TRANSPOSE TransB, int M, int N, int K, Dtype alpha, const Dtype* A,
    const Dtype* B, Dtype beta, Dtype* C)
{
    common::matrix_multiplication_gemm_eigen_sse_or_avx(
        TransA == CaffeTrans, TransB == CaffeTrans, M, N, K, alpha, A, B, beta, C);
}

// y^T = alpha x^T op(A)^T + beta y^T as a one-row product.
template <typename Dtype>
void caffe_cpu_gemv(
    CAFFE_TRANSPOSE TransA, int M, int N, Dtype alpha, const Dtype* A, const Dtype* x, Dtype beta, Dtype* y)
{
    const bool noTrans = TransA == CaffeNoTrans;
    common::matrix_multiplication_gemm_eigen_sse_or_avx(
        false, noTrans, 1, noTrans ? M : N, noTrans ? N : M, alpha, x, A, beta, y);
}

// Eigen multiplies coefficient by coefficient below 20 rows, columns and depth together, takes
// one row as a vector product and rows past its four-row panels as dot products; in its panels
// every sum starts from zero, so 0 + b becomes the bias and is added to C.
template <typename Dtype> void caffe_add_bias_rows(int M, int N, const Dtype* ones, const Dtype* bias, Dtype* C)
{
    if (!bias_rows_added_directly<Dtype>(M, N)) {
        caffe_cpu_gemm<Dtype>(CaffeNoTrans, CaffeNoTrans, M, N, 1, Dtype(1), ones, bias, Dtype(1), C);
        return;
    }
    std::vector<Dtype> zero_plus_bias(bias, bias + N);
    for (Dtype& b : zero_plus_bias)
        b = Dtype(0) + b;
    for (int t = 0; t < M; ++t, C += N)
        caffe_add(N, zero_plus_bias.data(), C, C);
}

template <typename Dtype> void caffe_axpy(int N, Dtype alpha, const Dtype* X, Dtype* Y)
{
    common::axpby_by_eigen_sse_or_avx(N, alpha, X, Dtype(1), Y);
}
template <typename Dtype> void caffe_scal(int N, Dtype alpha, Dtype* X)
{
    common::axpby_by_eigen_sse_or_avx(N, Dtype(0), static_cast<const Dtype*>(nullptr), alpha, X);
}
template <typename Dtype> void caffe_cpu_axpby(int N, Dtype alpha, const Dtype* X, Dtype beta, Dtype* Y)
{
    common::axpby_by_eigen_sse_or_avx(N, alpha, X, beta, Y);
}
template <typename Dtype> void caffe_cpu_scale(int N, Dtype alpha, const Dtype* X, Dtype* Y)
{
    common::axpby_by_eigen_sse_or_avx(N, alpha, X, Dtype(0), Y);
}
template <typename Dtype> void caffe_add(int N, const Dtype* a, const Dtype* b, Dtype* y)
{
    common::add_by_eigen_sse_or_avx(N, a, b, y);
}
template <typename Dtype> void caffe_sub(int N, const Dtype* a, const Dtype* b, Dtype* y)
{
    common::sub_by_eigen_sse_or_avx(N, a, b, y);
}
template <typename Dtype> void caffe_mul(int N, const Dtype* a, const Dtype* b, Dtype* y)
{
    common::mul_by_eigen_sse_or_avx(N, a, b, y);
}
void caffe_smul(int N, const double* a, const double* b, double* y) { common::smul_by_eigen_sse_or_avx(N, a, b, y); }
template <typename Dtype> void caffe_div(int N, const Dtype* a, const Dtype* b, Dtype* y)
{
    common::div_by_eigen_sse_or_avx(N, a, b, y);
}
template <typename Dtype> void caffe_powx(int N, const Dtype* a, Dtype b, Dtype* y)
{
    common::powx_by_eigen_sse_or_avx(N, a, b, y);
}
template <typename Dtype> void caffe_sqr(int N, const Dtype* a, Dtype* y)
{
    common::powx_by_eigen_sse_or_avx(N, a, Dtype(2), y);
}
template <typename Dtype> void caffe_sqrt(int N, const Dtype* a, Dtype* y)
{
    common::powx_by_eigen_sse_or_avx(N, a, Dtype(0.5), y);
}
template <typename Dtype> void caffe_exp(int N, const Dtype* a, Dtype* y) { common::exp_by_eigen_sse_or_avx(N, a, y); }
template <typename Dtype> void caffe_exp_in_place(Activations activations, int N, Dtype* values)
{
    if constexpr (std::is_same_v<Dtype, float>) {
        if (activations == Activations::Fast) {
            common::fast_exp_by_eigen_sse_or_avx(N, values);
            return;
        }
    }
    for (int i = 0; i < N; ++i)
        values[i] = std::exp(values[i]);
}
template <typename Dtype> void caffe_log(int N, const Dtype* a, Dtype* y) { common::log_by_eigen_sse_or_avx(N, a, y); }
template <typename Dtype> void caffe_abs(int N, const Dtype* a, Dtype* y) { common::abs_by_eigen_sse_or_avx(N, a, y); }
template <typename Dtype> Dtype caffe_cpu_dot(int N, const Dtype* x, const Dtype* y)
{
    return N <= 0 ? Dtype(0) : common::dot_by_eigen_sse_or_avx(N, x, y);
}
template <typename Dtype> Dtype caffe_cpu_strided_dot(int N, const Dtype* x, int incx, const Dtype* y, int incy)
{
    return common::strided_dot_by_eigen_sse_or_avx(N, x, incx, y, incy);
}
template <typename Dtype> Dtype caffe_cpu_asum(int N, const Dtype* x)
{
    return N <= 0 ? Dtype(0) : common::asum_by_eigen_sse_or_avx(N, x);
}
template <typename Dtype> void caffe_add_scalar(int N, Dtype alpha, Dtype* Y)
{
    for (int i = 0; i < N; ++i)
        Y[i] += alpha;
}
template <typename Dtype> void caffe_bound(int N, const Dtype* a, Dtype min, Dtype max, Dtype* y)
{
    for (int i = 0; i < N; ++i) {
        const Dtype v = min > a[i] ? min : a[i];
        y[i] = max < v ? max : v;
    }
}

unsigned int caffe_rng_rand() { return static_cast<unsigned int>(Caffe::rng()()); }

template <typename Dtype> Dtype caffe_nextafter(Dtype b)
{
    return std::nextafter(b, std::numeric_limits<Dtype>::max());
}

template <typename Dtype> void caffe_rng_uniform(int n, Dtype a, Dtype b, Dtype* r)
{
    NN_CHECK_GE(n, 0, "");
    NN_CHECK_LE(a, b, "");
    std::uniform_real_distribution<Dtype> dist(a, caffe_nextafter<Dtype>(b));
    for (int i = 0; i < n; ++i)
        r[i] = dist(Caffe::rng());
}
template <typename Dtype> void caffe_rng_gaussian(int n, Dtype mu, Dtype sigma, Dtype* r)
{
    NN_CHECK_GE(n, 0, "");
    NN_CHECK_GT(sigma, 0, "");
    std::normal_distribution<Dtype> dist(mu, sigma);
    for (int i = 0; i < n; ++i)
        r[i] = dist(Caffe::rng());
}
template <typename Dtype> void caffe_rng_bernoulli(int n, Dtype p, int* r)
{
    NN_CHECK(p >= 0 && p <= 1, "");
    std::bernoulli_distribution dist(p);
    for (int i = 0; i < n; ++i)
        r[i] = dist(Caffe::rng());
}
template <typename Dtype> void caffe_rng_bernoulli(int n, Dtype p, unsigned int* r)
{
    NN_CHECK(p >= 0 && p <= 1, "");
    std::bernoulli_distribution dist(p);
    for (int i = 0; i < n; ++i)
        r[i] = dist(Caffe::rng());
}

#define NN_MATH_INSTANTIATE(T)                                                                                         \
    template void caffe_cpu_gemm<T>(CAFFE_TRANSPOSE, CAFFE_TRANSPOSE, int, int, int, T, const T*, const T*, T, T*);    \
    template void caffe_cpu_gemv<T>(CAFFE_TRANSPOSE, int, int, T, const T*, const T*, T, T*);                          \
    template void caffe_axpy<T>(int, T, const T*, T*);                                                                 \
    template void caffe_add_bias_rows<T>(int, int, const T*, const T*, T*);                                            \
    template void caffe_scal<T>(int, T, T*);                                                                           \
    template void caffe_cpu_axpby<T>(int, T, const T*, T, T*);                                                         \
    template void caffe_cpu_scale<T>(int, T, const T*, T*);                                                            \
    template void caffe_add<T>(int, const T*, const T*, T*);                                                           \
    template void caffe_sub<T>(int, const T*, const T*, T*);                                                           \
    template void caffe_mul<T>(int, const T*, const T*, T*);                                                           \
    template void caffe_div<T>(int, const T*, const T*, T*);                                                           \
    template void caffe_powx<T>(int, const T*, T, T*);                                                                 \
    template void caffe_sqr<T>(int, const T*, T*);                                                                     \
    template void caffe_sqrt<T>(int, const T*, T*);                                                                    \
    template void caffe_exp<T>(int, const T*, T*);                                                                     \
    template void caffe_exp_in_place<T>(Activations, int, T*);                                                         \
    template void caffe_log<T>(int, const T*, T*);                                                                     \
    template void caffe_abs<T>(int, const T*, T*);                                                                     \
    template T caffe_cpu_dot<T>(int, const T*, const T*);                                                              \
    template T caffe_cpu_strided_dot<T>(int, const T*, int, const T*, int);                                            \
    template T caffe_cpu_asum<T>(int, const T*);                                                                       \
    template void caffe_add_scalar<T>(int, T, T*);                                                                     \
    template void caffe_bound<T>(int, const T*, T, T, T*);                                                             \
    template T caffe_nextafter<T>(T);                                                                                  \
    template void caffe_rng_uniform<T>(int, T, T, T*);                                                                 \
    template void caffe_rng_gaussian<T>(int, T, T, T*);                                                                \
    template void caffe_rng_bernoulli<T>(int, T, int*);                                                                \
    template void caffe_rng_bernoulli<T>(int, T, unsigned int*);

NN_MATH_INSTANTIATE(float)
NN_MATH_INSTANTIATE(double)

} // namespace caffe
