// Vector and matrix kernels of the neural-network math, each built twice: for AVX (names
// ending in _by_eigen_avx) and for the SSE2 baseline (_by_eigen_sse2). The _by_eigen_sse_or_avx
// dispatchers choose per call: AVX when the processor has usable AVX and AVX2, else SSE2.
// Matrices are dense row-major; arrays belong to the caller; no argument is checked.
// The recurrent kernels (float only) come out bit for bit as the general entry points they
// stand for: gemv_add adds A x to y as a zeroed one-row product of the gemm entry point
// added to y would, and gemv_add_packed the same over A (rows x cols) packed by the same
// build's pack_recurrent_weights into rows cols floats; lstm_fast_gates runs the LSTM layer's
// fast activations on the units that fill whole groups of four and returns the first unit left,
// lstm_exact_gates its exact ones (each lane the operations of the layer's four-lane forms);
// fast_exp replaces each value v by (1 + max(v, -256)/256)^256 four at a time from the first
// 16-byte boundary on, and by e^v before it and past the last whole four (the softmax's fast
// exponential: the base reaches 0 at -256, below which the even power would grow again).
// biased_product sets C (M x N) to (0 + bias) + (0 + A W^T) for row-major A (M x K) and
// weights W (N x K, packed by the same build's pack_biased_weights into N K floats), as the
// zeroed gemm of A and W^T followed by the framework's bias rows would; it returns false,
// leaving C alone, where Eigen sums that product otherwise.
#pragma once

#define QUNE_KERNEL_DECLARATIONS(SUFFIX, T)                                                                      \
    void matrix_multiplication_gemm_eigen##SUFFIX(bool transA, bool transB, int M, int N, int K, T alpha,        \
        const T* A, const T* B, T beta, T* C);                                                                 \
    void axpby_by_eigen##SUFFIX(int n, T alpha, const T* x, T beta, T* y);                                       \
    void add_by_eigen##SUFFIX(int n, const T* a, const T* b, T* y);                                              \
    void sub_by_eigen##SUFFIX(int n, const T* a, const T* b, T* y);                                              \
    void mul_by_eigen##SUFFIX(int n, const T* a, const T* b, T* y);                                              \
    void smul_by_eigen##SUFFIX(int n, const T* a, const T* b, T* y);                                             \
    void div_by_eigen##SUFFIX(int n, const T* a, const T* b, T* y);                                              \
    void powx_by_eigen##SUFFIX(int n, const T* a, T power, T* y);                                                \
    void exp_by_eigen##SUFFIX(int n, const T* a, T* y);                                                          \
    void log_by_eigen##SUFFIX(int n, const T* a, T* y);                                                          \
    void abs_by_eigen##SUFFIX(int n, const T* a, T* y);                                                          \
    T dot_by_eigen##SUFFIX(int n, const T* x, const T* y);                                                       \
    T strided_dot_by_eigen##SUFFIX(int n, const T* x, int incx, const T* y, int incy);                           \
    T asum_by_eigen##SUFFIX(int n, const T* x);

#define QUNE_STEP_KERNEL_DECLARATIONS(SUFFIX)                                                                          \
    void gemv_add_by_eigen##SUFFIX(int rows, int cols, const float* A, const float* x, float* y);                      \
    int lstm_fast_gates_by_eigen##SUFFIX(                                                                              \
        int H, const float* x, const float* c_prev, bool keep, float* gates, float* cell, float* out);                 \
    int lstm_exact_gates_by_eigen##SUFFIX(                                                                             \
        int H, const float* x, const float* c_prev, bool keep, float* gates, float* cell, float* out);                 \
    void fast_exp_by_eigen##SUFFIX(int n, float* values);                                                              \
    void pack_recurrent_weights_by_eigen##SUFFIX(int rows, int cols, const float* A, float* packed);                   \
    void gemv_add_packed_by_eigen##SUFFIX(int rows, int cols, const float* packed, const float* x, float* y);          \
    void pack_biased_weights_by_eigen##SUFFIX(int N, int K, const float* W, float* packed);                            \
    bool biased_product_by_eigen##SUFFIX(                                                                              \
        int M, int N, int K, const float* A, const float* packed, const float* bias, float* C);                        \
    bool biased_product_in_order_by_eigen##SUFFIX(int M, int N, int K);                                                \
    void biased_product_past_pairs_by_eigen##SUFFIX(                                                                   \
        int M, int N, int K, const float* A, const float* packed, const float* bias, float* C);

namespace common {

QUNE_KERNEL_DECLARATIONS(_avx, float)
QUNE_KERNEL_DECLARATIONS(_avx, double)
QUNE_KERNEL_DECLARATIONS(_sse2, float)
QUNE_KERNEL_DECLARATIONS(_sse2, double)
QUNE_KERNEL_DECLARATIONS(_sse_or_avx, float)
QUNE_KERNEL_DECLARATIONS(_sse_or_avx, double)
QUNE_STEP_KERNEL_DECLARATIONS(_avx)
QUNE_STEP_KERNEL_DECLARATIONS(_sse2)
QUNE_STEP_KERNEL_DECLARATIONS(_sse_or_avx)

// biased_product over the AVX build's packed weights with AVX-512 (no FMA): each block of two
// AVX packets of columns is one packet of sixteen, each sum taken over k in the same order, so
// the bits are the AVX build's; the columns past the blocks and the products it turns down are
// the AVX build's own. Only where the processor has AVX-512F and the AVX build runs.
bool biased_product_by_avx512(int M, int N, int K, const float* A, const float* packed, const float* bias, float* C);

// gemv_add_packed over the AVX build's packed weights with AVX-512 (no FMA): two rows' packets
// of a group in one packet of sixteen, each lane's sum and each row's reduction taken as the
// AVX build takes them, so the bits are its own; the shapes it sums otherwise (rows past whole
// groups, columns past whole packets) go to the AVX build. Only where the processor has
// AVX-512F and the AVX build runs.
void gemv_add_packed_by_avx512(int rows, int cols, const float* packed, const float* x, float* y);

} // namespace common
