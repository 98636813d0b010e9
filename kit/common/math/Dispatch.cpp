// Every call asks which build to run; one process always gets the same answer.
#include "math/Kernels.h"
#include "math/SimdDetect.h"

namespace common {

void matrix_multiplication_gemm_eigen_sse_or_avx(bool transA, bool transB, int M, int N, int K, float alpha, const float* A, const float* B, float beta, float* C)
{
    if (DetectSimdRuntime::is_avx2_available())
        matrix_multiplication_gemm_eigen_avx(transA, transB, M, N, K, alpha, A, B, beta, C);
    else
        matrix_multiplication_gemm_eigen_sse2(transA, transB, M, N, K, alpha, A, B, beta, C);
}

void axpby_by_eigen_sse_or_avx(int n, float alpha, const float* x, float beta, float* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        axpby_by_eigen_avx(n, alpha, x, beta, y);
    else
        axpby_by_eigen_sse2(n, alpha, x, beta, y);
}

void add_by_eigen_sse_or_avx(int n, const float* a, const float* b, float* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        add_by_eigen_avx(n, a, b, y);
    else
        add_by_eigen_sse2(n, a, b, y);
}

void sub_by_eigen_sse_or_avx(int n, const float* a, const float* b, float* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        sub_by_eigen_avx(n, a, b, y);
    else
        sub_by_eigen_sse2(n, a, b, y);
}

void mul_by_eigen_sse_or_avx(int n, const float* a, const float* b, float* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        mul_by_eigen_avx(n, a, b, y);
    else
        mul_by_eigen_sse2(n, a, b, y);
}

void smul_by_eigen_sse_or_avx(int n, const float* a, const float* b, float* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        smul_by_eigen_avx(n, a, b, y);
    else
        smul_by_eigen_sse2(n, a, b, y);
}

void div_by_eigen_sse_or_avx(int n, const float* a, const float* b, float* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        div_by_eigen_avx(n, a, b, y);
    else
        div_by_eigen_sse2(n, a, b, y);
}

void powx_by_eigen_sse_or_avx(int n, const float* a, float power, float* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        powx_by_eigen_avx(n, a, power, y);
    else
        powx_by_eigen_sse2(n, a, power, y);
}

void exp_by_eigen_sse_or_avx(int n, const float* a, float* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        exp_by_eigen_avx(n, a, y);
    else
        exp_by_eigen_sse2(n, a, y);
}

void log_by_eigen_sse_or_avx(int n, const float* a, float* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        log_by_eigen_avx(n, a, y);
    else
        log_by_eigen_sse2(n, a, y);
}

void abs_by_eigen_sse_or_avx(int n, const float* a, float* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        abs_by_eigen_avx(n, a, y);
    else
        abs_by_eigen_sse2(n, a, y);
}

float dot_by_eigen_sse_or_avx(int n, const float* x, const float* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        return dot_by_eigen_avx(n, x, y);
    else
        return dot_by_eigen_sse2(n, x, y);
}

float strided_dot_by_eigen_sse_or_avx(int n, const float* x, int incx, const float* y, int incy)
{
    if (DetectSimdRuntime::is_avx2_available())
        return strided_dot_by_eigen_avx(n, x, incx, y, incy);
    else
        return strided_dot_by_eigen_sse2(n, x, incx, y, incy);
}

float asum_by_eigen_sse_or_avx(int n, const float* x)
{
    if (DetectSimdRuntime::is_avx2_available())
        return asum_by_eigen_avx(n, x);
    else
        return asum_by_eigen_sse2(n, x);
}

void matrix_multiplication_gemm_eigen_sse_or_avx(bool transA, bool transB, int M, int N, int K, double alpha, const double* A, const double* B, double beta, double* C)
{
    if (DetectSimdRuntime::is_avx2_available())
        matrix_multiplication_gemm_eigen_avx(transA, transB, M, N, K, alpha, A, B, beta, C);
    else
        matrix_multiplication_gemm_eigen_sse2(transA, transB, M, N, K, alpha, A, B, beta, C);
}

void axpby_by_eigen_sse_or_avx(int n, double alpha, const double* x, double beta, double* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        axpby_by_eigen_avx(n, alpha, x, beta, y);
    else
        axpby_by_eigen_sse2(n, alpha, x, beta, y);
}

void add_by_eigen_sse_or_avx(int n, const double* a, const double* b, double* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        add_by_eigen_avx(n, a, b, y);
    else
        add_by_eigen_sse2(n, a, b, y);
}

void sub_by_eigen_sse_or_avx(int n, const double* a, const double* b, double* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        sub_by_eigen_avx(n, a, b, y);
    else
        sub_by_eigen_sse2(n, a, b, y);
}

void mul_by_eigen_sse_or_avx(int n, const double* a, const double* b, double* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        mul_by_eigen_avx(n, a, b, y);
    else
        mul_by_eigen_sse2(n, a, b, y);
}

void smul_by_eigen_sse_or_avx(int n, const double* a, const double* b, double* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        smul_by_eigen_avx(n, a, b, y);
    else
        smul_by_eigen_sse2(n, a, b, y);
}

void div_by_eigen_sse_or_avx(int n, const double* a, const double* b, double* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        div_by_eigen_avx(n, a, b, y);
    else
        div_by_eigen_sse2(n, a, b, y);
}

void powx_by_eigen_sse_or_avx(int n, const double* a, double power, double* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        powx_by_eigen_avx(n, a, power, y);
    else
        powx_by_eigen_sse2(n, a, power, y);
}

void exp_by_eigen_sse_or_avx(int n, const double* a, double* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        exp_by_eigen_avx(n, a, y);
    else
        exp_by_eigen_sse2(n, a, y);
}

void log_by_eigen_sse_or_avx(int n, const double* a, double* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        log_by_eigen_avx(n, a, y);
    else
        log_by_eigen_sse2(n, a, y);
}

void abs_by_eigen_sse_or_avx(int n, const double* a, double* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        abs_by_eigen_avx(n, a, y);
    else
        abs_by_eigen_sse2(n, a, y);
}

double dot_by_eigen_sse_or_avx(int n, const double* x, const double* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        return dot_by_eigen_avx(n, x, y);
    else
        return dot_by_eigen_sse2(n, x, y);
}

double strided_dot_by_eigen_sse_or_avx(int n, const double* x, int incx, const double* y, int incy)
{
    if (DetectSimdRuntime::is_avx2_available())
        return strided_dot_by_eigen_avx(n, x, incx, y, incy);
    else
        return strided_dot_by_eigen_sse2(n, x, incx, y, incy);
}

double asum_by_eigen_sse_or_avx(int n, const double* x)
{
    if (DetectSimdRuntime::is_avx2_available())
        return asum_by_eigen_avx(n, x);
    else
        return asum_by_eigen_sse2(n, x);
}

void gemv_add_by_eigen_sse_or_avx(int rows, int cols, const float* A, const float* x, float* y)
{
    if (DetectSimdRuntime::is_avx2_available())
        gemv_add_by_eigen_avx(rows, cols, A, x, y);
    else
        gemv_add_by_eigen_sse2(rows, cols, A, x, y);
}

void pack_recurrent_weights_by_eigen_sse_or_avx(int rows, int cols, const float* A, float* packed)
{
    if (DetectSimdRuntime::is_avx2_available())
        pack_recurrent_weights_by_eigen_avx(rows, cols, A, packed);
    else
        pack_recurrent_weights_by_eigen_sse2(rows, cols, A, packed);
}

void gemv_add_packed_by_eigen_sse_or_avx(int rows, int cols, const float* packed, const float* x, float* y)
{
    if (DetectSimdRuntime::is_avx2_available()) {
        if (DetectSimdRuntime::is_avx512f_available())
            gemv_add_packed_by_avx512(rows, cols, packed, x, y);
        else
            gemv_add_packed_by_eigen_avx(rows, cols, packed, x, y);
    }
    else
        gemv_add_packed_by_eigen_sse2(rows, cols, packed, x, y);
}

int lstm_fast_gates_by_eigen_sse_or_avx(
    int H, const float* x, const float* c_prev, bool keep, float* gates, float* cell, float* out)
{
    if (DetectSimdRuntime::is_avx2_available())
        return lstm_fast_gates_by_eigen_avx(H, x, c_prev, keep, gates, cell, out);
    return lstm_fast_gates_by_eigen_sse2(H, x, c_prev, keep, gates, cell, out);
}

int lstm_exact_gates_by_eigen_sse_or_avx(
    int H, const float* x, const float* c_prev, bool keep, float* gates, float* cell, float* out)
{
    if (DetectSimdRuntime::is_avx2_available())
        return lstm_exact_gates_by_eigen_avx(H, x, c_prev, keep, gates, cell, out);
    return lstm_exact_gates_by_eigen_sse2(H, x, c_prev, keep, gates, cell, out);
}

void fast_exp_by_eigen_sse_or_avx(int n, float* values)
{
    if (DetectSimdRuntime::is_avx2_available())
        fast_exp_by_eigen_avx(n, values);
    else
        fast_exp_by_eigen_sse2(n, values);
}

void pack_biased_weights_by_eigen_sse_or_avx(int N, int K, const float* W, float* packed)
{
    if (DetectSimdRuntime::is_avx2_available())
        pack_biased_weights_by_eigen_avx(N, K, W, packed);
    else
        pack_biased_weights_by_eigen_sse2(N, K, W, packed);
}

bool biased_product_by_eigen_sse_or_avx(
    int M, int N, int K, const float* A, const float* packed, const float* bias, float* C)
{
    // The AVX-512 build reads the AVX build's packed weights and gives its bits.
    if (DetectSimdRuntime::is_avx2_available())
        return DetectSimdRuntime::is_avx512f_available() ? biased_product_by_avx512(M, N, K, A, packed, bias, C)
                                                         : biased_product_by_eigen_avx(M, N, K, A, packed, bias, C);
    return biased_product_by_eigen_sse2(M, N, K, A, packed, bias, C);
}

} // namespace common
