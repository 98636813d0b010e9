// The kernels, written once over Eigen and compiled twice. The including source defines
// KERNEL_NS (the build's namespace), KERNEL_SUFFIX (the ending of its entry points) and renames
// Eigen's namespace, so that no template instance is shared between the builds.
#include "base/basic_exception.h"
#include "math/Kernels.h"

#include <Eigen/Core>
#include <cmath>

#define KERNEL_CAT2(a, b) a##b
#define KERNEL_CAT(a, b) KERNEL_CAT2(a, b)
#define KERNEL_ENTRY(stem) KERNEL_CAT(stem##_by_eigen, KERNEL_SUFFIX)

namespace KERNEL_NS {

template <class T>
using Vec = Eigen::Map<Eigen::Array<T, Eigen::Dynamic, 1>>;
template <class T>
using CVec = Eigen::Map<const Eigen::Array<T, Eigen::Dynamic, 1>>;
template <class T>
using RowMajorMap = Eigen::Map<Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>;
template <class T, int Order>
using ConstMap = Eigen::Map<const Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Order>>;

template <class T, int OrderA, int OrderB>
void apply_alpha_a_mult_b_plus_beta_c(RowMajorMap<T>& C, const ConstMap<T, OrderA>& A, const ConstMap<T, OrderB>& B,
    T alpha, T beta)
{
    if (beta != T(1) && beta != T(0))
        C *= beta;
    if (alpha != T(1)) {
        if (beta != T(0))
            C.noalias() += (alpha * A) * B;
        else
            C.noalias() = (alpha * A) * B;
    } else {
        if (beta != T(0))
            C.noalias() += A * B;
        else
            C.noalias() = A * B;
    }
}

template <class T>
void matrix_multiplication_gemm_eigen(bool transA, bool transB, int M, int N, int K, T alpha, const T* A, const T* B,
    T beta, T* C)
{
    if (M == 1) {
        // The framework's matrix-vector products arrive as one-row products.
        Eigen::Map<Eigen::Matrix<T, Eigen::Dynamic, 1>> c(C, N);
        Eigen::Map<const Eigen::Matrix<T, Eigen::Dynamic, 1>> a(A, K);
        if (beta == T(0))
            c.setZero();
        else if (beta != T(1))
            c *= beta;
        if (!transB) {
            ConstMap<T, Eigen::ColMajor> b(B, N, K);
            if (alpha == T(1))
                c.noalias() += b * a;
            else
                c.noalias() += (alpha * b) * a;
        } else {
            ConstMap<T, Eigen::RowMajor> b(B, N, K);
            if (alpha == T(1))
                c.noalias() += b * a;
            else
                c.noalias() += b * (alpha * a);
        }
        return;
    }
    RowMajorMap<T> c(C, M, N);
    if (!transA && !transB)
        apply_alpha_a_mult_b_plus_beta_c<T, Eigen::RowMajor, Eigen::RowMajor>(
            c, ConstMap<T, Eigen::RowMajor>(A, M, K), ConstMap<T, Eigen::RowMajor>(B, K, N), alpha, beta);
    else if (transA && !transB)
        apply_alpha_a_mult_b_plus_beta_c<T, Eigen::ColMajor, Eigen::RowMajor>(
            c, ConstMap<T, Eigen::ColMajor>(A, M, K), ConstMap<T, Eigen::RowMajor>(B, K, N), alpha, beta);
    else if (!transA && transB)
        apply_alpha_a_mult_b_plus_beta_c<T, Eigen::RowMajor, Eigen::ColMajor>(
            c, ConstMap<T, Eigen::RowMajor>(A, M, K), ConstMap<T, Eigen::ColMajor>(B, K, N), alpha, beta);
    else
        apply_alpha_a_mult_b_plus_beta_c<T, Eigen::ColMajor, Eigen::ColMajor>(
            c, ConstMap<T, Eigen::ColMajor>(A, M, K), ConstMap<T, Eigen::ColMajor>(B, K, N), alpha, beta);
}

template <class T>
void axpby_by_eigen(int n, T alpha, const T* x, T beta, T* y)
{
    if (n <= 0)
        return;
    Vec<T> Y(y, n);
    if (alpha == T(0)) {
        Y = beta * Y; // x is not read; an infinite y becomes NaN even with beta 0
        return;
    }
    CVec<T> X(x, n);
    if (beta == T(1)) {
        if (alpha == T(1))
            Y = X + Y;
        else if (alpha == T(-1))
            Y = Y - X;
        else
            Y = alpha * X + Y;
    } else if (beta == T(0)) {
        Y = alpha * X;
    } else {
        Y = alpha * X + beta * Y;
    }
}

#define BINARY_KERNEL(stem, expression)                                                                        \
    template <class T>                                                                                         \
    void stem##_by_eigen(int n, const T* a, const T* b, T* y)                                                  \
    {                                                                                                          \
        if (n <= 0)                                                                                            \
            return;                                                                                            \
        CVec<T> A(a, n), B(b, n);                                                                              \
        Vec<T> Y(y, n);                                                                                        \
        expression;                                                                                            \
    }

BINARY_KERNEL(add, Y = A + B)
BINARY_KERNEL(sub, Y = A - B)
BINARY_KERNEL(mul, Y = A * B)
BINARY_KERNEL(smul, Y = A * B + Y)
BINARY_KERNEL(div, Y = A / B)

template <class T>
void powx_by_eigen(int n, const T* a, T p, T* y)
{
    if (n <= 0)
        return;
    CVec<T> A(a, n);
    Vec<T> Y(y, n);
    if (p == T(2))
        Y = A * A;
    else if (p == T(0.5))
        Y = A.sqrt();
    else
        for (int i = 0; i < n; ++i)
            y[i] = std::pow(a[i], p);
}

template <class T>
void exp_by_eigen(int n, const T* a, T* y)
{
    if (n <= 0)
        return;
    Vec<T>(y, n) = CVec<T>(a, n).exp();
}

template <class T>
void log_by_eigen(int n, const T* a, T* y)
{
    if (n <= 0)
        return;
    if constexpr (std::is_same_v<T, float>) {
        Vec<T>(y, n) = CVec<T>(a, n).log();
    } else {
        for (int i = 0; i < n; ++i)
            y[i] = std::log(a[i]);
    }
}

template <class T>
void abs_by_eigen(int n, const T* a, T* y)
{
    if (n <= 0)
        return;
    Vec<T>(y, n) = CVec<T>(a, n).abs();
}

template <class T>
T dot_by_eigen(int n, const T* x, const T* y)
{
    if (n <= 0)
        return T(0);
    return (CVec<T>(x, n) * CVec<T>(y, n)).sum();
}

template <class T>
T strided_dot_by_eigen(int n, const T* x, int incx, const T* y, int incy)
{
    if (incy < 0)
        throw common::KitError("strided_dot_by_eigen negative");
    if (n <= 0)
        return T(0);
    T s = x[0] * y[0];
    for (long long k = 1; k < n; ++k)
        s = s + x[k * incx] * y[k * incy];
    return s;
}

template <class T>
T asum_by_eigen(int n, const T* x)
{
    if (n <= 0)
        return T(0);
    Eigen::Array<T, Eigen::Dynamic, 1> absolute = CVec<T>(x, n).abs();
    return absolute.sum();
}

} // namespace KERNEL_NS

#define KERNEL_ENTRIES(T)                                                                                      \
    void KERNEL_CAT(matrix_multiplication_gemm_eigen, KERNEL_SUFFIX)(bool transA, bool transB, int M, int N,  \
        int K, T alpha, const T* A, const T* B, T beta, T* C)                                                  \
    {                                                                                                          \
        KERNEL_NS::matrix_multiplication_gemm_eigen<T>(transA, transB, M, N, K, alpha, A, B, beta, C);        \
    }                                                                                                          \
    void KERNEL_ENTRY(axpby)(int n, T alpha, const T* x, T beta, T* y)                                         \
    {                                                                                                          \
        KERNEL_NS::axpby_by_eigen<T>(n, alpha, x, beta, y);                                                    \
    }                                                                                                          \
    void KERNEL_ENTRY(add)(int n, const T* a, const T* b, T* y) { KERNEL_NS::add_by_eigen<T>(n, a, b, y); }    \
    void KERNEL_ENTRY(sub)(int n, const T* a, const T* b, T* y) { KERNEL_NS::sub_by_eigen<T>(n, a, b, y); }    \
    void KERNEL_ENTRY(mul)(int n, const T* a, const T* b, T* y) { KERNEL_NS::mul_by_eigen<T>(n, a, b, y); }    \
    void KERNEL_ENTRY(smul)(int n, const T* a, const T* b, T* y) { KERNEL_NS::smul_by_eigen<T>(n, a, b, y); }  \
    void KERNEL_ENTRY(div)(int n, const T* a, const T* b, T* y) { KERNEL_NS::div_by_eigen<T>(n, a, b, y); }    \
    void KERNEL_ENTRY(powx)(int n, const T* a, T p, T* y) { KERNEL_NS::powx_by_eigen<T>(n, a, p, y); }         \
    void KERNEL_ENTRY(exp)(int n, const T* a, T* y) { KERNEL_NS::exp_by_eigen<T>(n, a, y); }                   \
    void KERNEL_ENTRY(log)(int n, const T* a, T* y) { KERNEL_NS::log_by_eigen<T>(n, a, y); }                   \
    void KERNEL_ENTRY(abs)(int n, const T* a, T* y) { KERNEL_NS::abs_by_eigen<T>(n, a, y); }                   \
    T KERNEL_ENTRY(dot)(int n, const T* x, const T* y) { return KERNEL_NS::dot_by_eigen<T>(n, x, y); }         \
    T KERNEL_ENTRY(strided_dot)(int n, const T* x, int incx, const T* y, int incy)                             \
    {                                                                                                          \
        return KERNEL_NS::strided_dot_by_eigen<T>(n, x, incx, y, incy);                                        \
    }                                                                                                          \
    T KERNEL_ENTRY(asum)(int n, const T* x) { return KERNEL_NS::asum_by_eigen<T>(n, x); }

namespace common {
KERNEL_ENTRIES(float)
KERNEL_ENTRIES(double)
} // namespace common
