// The framework's CPU math entry points. Products and element-wise work forward to the kit's
// SIMD kernels (AVX or SSE2 chosen per call); a few small helpers do their work themselves.
#pragma once

#include "nn_common.h"

#include <cstring>
#include <type_traits>
#include <vector>

namespace caffe
{

enum CAFFE_TRANSPOSE { CaffeNoTrans = 111, CaffeTrans = 112 };

template <typename Dtype>
void caffe_cpu_gemm(CAFFE_TRANSPOSE TransA, CAFFE_TRANSPOSE TransB, int M, int N, int K, Dtype alpha, const Dtype* A,
    const Dtype* B, Dtype beta, Dtype* C);
template <typename Dtype>
void caffe_cpu_gemv(
    CAFFE_TRANSPOSE TransA, int M, int N, Dtype alpha, const Dtype* A, const Dtype* x, Dtype beta, Dtype* y);
template <typename Dtype> void caffe_axpy(int N, Dtype alpha, const Dtype* X, Dtype* Y);
// C (M x N) plus the bias row in every row, bit for bit caffe_cpu_gemm(NoTrans, NoTrans, M, N, 1,
// 1, ones, bias, 1, C): where that one-deep product takes Eigen's blocked path each element is
// (0 + bias) + C, added directly; elsewhere the product runs.
template <typename Dtype> void caffe_add_bias_rows(int M, int N, const Dtype* ones, const Dtype* bias, Dtype* C);

// Whether caffe_add_bias_rows adds (0 + bias) to C (M x N) directly: where the one-deep product
// it stands for takes Eigen's blocked path (single precision, two rows or more, whole panels of
// four columns, past the sizes multiplied coefficient by coefficient).
template <typename Dtype> bool bias_rows_added_directly(int M, int N)
{
    constexpr int kCoefficientProducts = 20, kPanelRows = 4;
    return std::is_same_v<Dtype, float> && M >= 2 && N % kPanelRows == 0 && M + N + 1 >= kCoefficientProducts;
}

template <typename Dtype> void caffe_scal(int N, Dtype alpha, Dtype* X);
template <typename Dtype> void caffe_cpu_axpby(int N, Dtype alpha, const Dtype* X, Dtype beta, Dtype* Y);
template <typename Dtype> void caffe_cpu_scale(int N, Dtype alpha, const Dtype* X, Dtype* Y);
template <typename Dtype> void caffe_add(int N, const Dtype* a, const Dtype* b, Dtype* y);
template <typename Dtype> void caffe_sub(int N, const Dtype* a, const Dtype* b, Dtype* y);
template <typename Dtype> void caffe_mul(int N, const Dtype* a, const Dtype* b, Dtype* y);
void caffe_smul(int N, const double* a, const double* b, double* y);
template <typename Dtype> void caffe_div(int N, const Dtype* a, const Dtype* b, Dtype* y);
template <typename Dtype> void caffe_powx(int N, const Dtype* a, Dtype b, Dtype* y);
template <typename Dtype> void caffe_sqr(int N, const Dtype* a, Dtype* y);
template <typename Dtype> void caffe_sqrt(int N, const Dtype* a, Dtype* y);
template <typename Dtype> void caffe_exp(int N, const Dtype* a, Dtype* y);
// values[i] = e^values[i], in single precision under `activations`: Fast takes the softmax's
// approximation (1 + v/256)^256 from the first 16-byte boundary on, e^v elsewhere.
template <typename Dtype> void caffe_exp_in_place(Activations activations, int N, Dtype* values);
template <typename Dtype> void caffe_log(int N, const Dtype* a, Dtype* y);
template <typename Dtype> void caffe_abs(int N, const Dtype* a, Dtype* y);
template <typename Dtype> Dtype caffe_cpu_dot(int N, const Dtype* x, const Dtype* y);
template <typename Dtype> Dtype caffe_cpu_strided_dot(int N, const Dtype* x, int incx, const Dtype* y, int incy);
template <typename Dtype> Dtype caffe_cpu_asum(int N, const Dtype* x);
template <typename Dtype> void caffe_add_scalar(int N, Dtype alpha, Dtype* Y);
template <typename Dtype> void caffe_bound(int N, const Dtype* a, Dtype min, Dtype max, Dtype* y);
unsigned int caffe_rng_rand();

template <typename Dtype> void caffe_set(int N, Dtype alpha, Dtype* Y)
{
    if (alpha == 0) {
        if (N > 0)
            std::memset(static_cast<void*>(Y), 0, sizeof(Dtype) * size_t(N));
        return;
    }
    for (int i = 0; i < N; ++i)
        Y[i] = alpha;
}

template <typename Dtype> void caffe_copy(int N, const Dtype* X, Dtype* Y)
{
    if (X != Y && N > 0)
        std::memcpy(static_cast<void*>(Y), X, sizeof(Dtype) * size_t(N));
}

template <typename Dtype> void caffe_rng_uniform(int n, Dtype a, Dtype b, Dtype* r);
template <typename Dtype> void caffe_rng_gaussian(int n, Dtype mu, Dtype sigma, Dtype* r);
template <typename Dtype> void caffe_rng_bernoulli(int n, Dtype p, int* r);
template <typename Dtype> void caffe_rng_bernoulli(int n, Dtype p, unsigned int* r);
template <typename Dtype> Dtype caffe_nextafter(Dtype b);

} // namespace caffe
