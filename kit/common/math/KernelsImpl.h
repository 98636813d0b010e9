// The kernels, written once over Eigen and compiled twice. The including source defines
// KERNEL_NS (the build's namespace), KERNEL_SUFFIX (the ending of its entry points) and renames
// Eigen's namespace, so that no template instance is shared between the builds.
#include "base/basic_exception.h"
#include "math/Kernels.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <immintrin.h>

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

// ---- the recurrent step ---------------------------------------------------------------------

// Eigen's packet types carry alignment attributes that a template argument drops; only the
// packets' values pass through these templates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"

namespace step {

using Packet = Eigen::internal::packet_traits<float>::type;
using HalfPacket = Eigen::internal::unpacket_traits<Packet>::half;
constexpr int P = Eigen::internal::unpacket_traits<Packet>::size;
constexpr int PH = Eigen::internal::unpacket_traits<HalfPacket>::size;
static_assert(P == 4 || P == 8, "the reduction below mirrors predux for 4 and 8 lanes");

// Eigen's predux of each packet, for P packets at once: transposed, lane l of every row sits in
// packet l; predux adds the halves (lanes m and m + 4), then lanes 0 and 2, 1 and 3, then those
// two sums, each with the same operands in the same order.
inline Packet predux_rows(Eigen::internal::PacketBlock<Packet, P>& block)
{
    using namespace Eigen::internal;
    ptranspose(block);
    Packet* t = block.packet;
    if constexpr (P == 8)
        for (int m = 0; m < 4; ++m)
            t[m] = padd(t[m], t[m + 4]);
    return padd(padd(t[0], t[2]), padd(t[1], t[3]));
}

// One row's dot product as Eigen's row-major matrix-vector product sums it: a packet of
// partial sums, reduced, then (for the odd last row only) half packets, then the columns left.
inline float row_dot(const float* a, const float* x, int cols, bool odd_last_row)
{
    using namespace Eigen::internal;
    Packet c = pset1<Packet>(0.f);
    int j = 0;
    for (; j + P <= cols; j += P)
        c = pmadd(ploadu<Packet>(a + j), ploadu<Packet>(x + j), c);
    float cc = predux(c);
    if constexpr (PH < P) {
        if (odd_last_row) {
            HalfPacket h = pset1<HalfPacket>(0.f);
            for (; j + PH <= cols; j += PH)
                h = pmadd(ploadu<HalfPacket>(a + j), ploadu<HalfPacket>(x + j), h);
            cc += predux(h);
        }
    }
    for (; j < cols; ++j)
        cc += a[j] * x[j];
    return cc;
}

// y + (0 + A x) on the rows that fill whole groups of P; returns the first row left. P rows at
// a time share each load of x, as in Eigen's product, and their sums are reduced together.
// Cols, when not 0, is the width known when compiling: the loads then take fixed offsets from
// one pointer and the rounds unroll, which is most of the recurrent step's cost.
template <int Cols> inline int gemv_add_row_groups(int rows, int dynamic_cols, const float* A, const float* x, float* y)
{
    using namespace Eigen::internal;
    const int cols = Cols != 0 ? Cols : dynamic_cols;
    const Packet zero = pset1<Packet>(0.f);
    const int full = cols / P * P;
    int r = 0;
    for (; r + P <= rows; r += P) {
        const float* a = A + ptrdiff_t(r) * cols;
        PacketBlock<Packet, P> block;
        for (int m = 0; m < P; ++m)
            block.packet[m] = zero;
        // Two packets of x a round: each sum still takes its packets in order.
        int j = 0;
#pragma GCC unroll 16
        for (; j + 2 * P <= full; j += 2 * P) {
            const Packet x0 = ploadu<Packet>(x + j), x1 = ploadu<Packet>(x + j + P);
            for (int m = 0; m < P; ++m) {
                const float* row = a + ptrdiff_t(m) * cols + j;
                block.packet[m] = pmadd(ploadu<Packet>(row + P), x1, pmadd(ploadu<Packet>(row), x0, block.packet[m]));
            }
        }
        for (; j < full; j += P) {
            const Packet xv = ploadu<Packet>(x + j);
            for (int m = 0; m < P; ++m)
                block.packet[m] = pmadd(ploadu<Packet>(a + ptrdiff_t(m) * cols + j), xv, block.packet[m]);
        }
        const Packet sums = predux_rows(block);
        if (full == cols) {
            pstoreu(y + r, padd(ploadu<Packet>(y + r), padd(zero, sums)));
            continue;
        }
        float s[P];
        pstoreu(s, sums);
        for (int m = 0; m < P; ++m) {
            float cc = s[m];
            for (int j = full; j < cols; ++j)
                cc += a[ptrdiff_t(m) * cols + j] * x[j];
            y[r + m] = y[r + m] + (0.f + cc);
        }
    }
    return r;
}

// y + (0 + A x), summed as Eigen's row-major matrix-vector product sums it.
inline void gemv_add(int rows, int cols, const float* A, const float* x, float* y)
{
    if (rows == 1) {
        // Eigen takes a one-row product as a dot product, summed in an order of its own.
        float product = 0.f;
        matrix_multiplication_gemm_eigen<float>(false, true, 1, 1, cols, 1.f, x, A, 0.f, &product);
        y[0] = y[0] + product;
        return;
    }
    // The recurrent layers' usual widths get a build of their own.
    int r = 0;
    switch (cols) {
    case 64:
        r = gemv_add_row_groups<64>(rows, cols, A, x, y);
        break;
    case 128:
        r = gemv_add_row_groups<128>(rows, cols, A, x, y);
        break;
    case 256:
        r = gemv_add_row_groups<256>(rows, cols, A, x, y);
        break;
    default:
        r = gemv_add_row_groups<0>(rows, cols, A, x, y);
    }
    for (; r < rows; ++r)
        y[r] = y[r] + (0.f + row_dot(A + ptrdiff_t(r) * cols, x, cols, rows % 2 == 1 && r == rows - 1));
}

// The recurrent weights as gemv_add_packed reads them: each whole group of P rows in one
// stretch of P cols floats, its packets of columns in turn (for each, the P rows' packets side
// by side), then the columns past the last whole packet of its rows, row by row; the rows past
// the groups as they are. A group's step then reads one stream of memory instead of P rows far
// apart, which is what bounds the product: the matrix is read from the L2 cache at every step.
inline void pack_recurrent_weights(int rows, int cols, const float* A, float* packed)
{
    const int full = cols / P * P, rest = cols - full;
    int r = 0;
    for (; r + P <= rows; r += P) {
        const float* a = A + ptrdiff_t(r) * cols;
        float* g = packed + ptrdiff_t(r) * cols;
        for (int q = 0; q < full; q += P)
            for (int m = 0; m < P; ++m)
                for (int l = 0; l < P; ++l)
                    g[ptrdiff_t(q) * P + m * P + l] = a[ptrdiff_t(m) * cols + q + l];
        for (int m = 0; m < P; ++m)
            for (int i = 0; i < rest; ++i)
                g[ptrdiff_t(full) * P + m * rest + i] = a[ptrdiff_t(m) * cols + full + i];
    }
    std::copy(A + ptrdiff_t(r) * cols, A + ptrdiff_t(rows) * cols, packed + ptrdiff_t(r) * cols);
}

// gemv_add_row_groups over weights packed by pack_recurrent_weights: each sum takes the same
// packets in the same order, and is reduced and added to y the same way.
template <int Cols>
inline int gemv_add_packed_row_groups(int rows, int dynamic_cols, const float* packed, const float* x, float* y)
{
    using namespace Eigen::internal;
    const int cols = Cols != 0 ? Cols : dynamic_cols;
    const Packet zero = pset1<Packet>(0.f);
    const int full = cols / P * P, rest = cols - full;
    int r = 0;
    for (; r + P <= rows; r += P) {
        const float* g = packed + ptrdiff_t(r) * cols;
        PacketBlock<Packet, P> block;
        for (int m = 0; m < P; ++m)
            block.packet[m] = zero;
#pragma GCC unroll 4
        for (int q = 0; q < full; q += P) {
            const Packet xv = ploadu<Packet>(x + q);
            const float* w = g + ptrdiff_t(q) * P;
            for (int m = 0; m < P; ++m)
                block.packet[m] = pmadd(ploadu<Packet>(w + m * P), xv, block.packet[m]);
        }
        const Packet sums = predux_rows(block);
        if (rest == 0) {
            pstoreu(y + r, padd(ploadu<Packet>(y + r), padd(zero, sums)));
            continue;
        }
        float s[P];
        pstoreu(s, sums);
        const float* tail = g + ptrdiff_t(full) * P;
        for (int m = 0; m < P; ++m) {
            float cc = s[m];
            for (int i = 0; i < rest; ++i)
                cc += tail[m * rest + i] * x[full + i];
            y[r + m] = y[r + m] + (0.f + cc);
        }
    }
    return r;
}

// y + (0 + A x) as gemv_add sums it, A packed by pack_recurrent_weights.
inline void gemv_add_packed(int rows, int cols, const float* packed, const float* x, float* y)
{
    if (rows == 1) {
        // A single row is packed as it is.
        gemv_add(rows, cols, packed, x, y);
        return;
    }
    int r = 0;
    switch (cols) {
    case 64:
        r = gemv_add_packed_row_groups<64>(rows, cols, packed, x, y);
        break;
    case 128:
        r = gemv_add_packed_row_groups<128>(rows, cols, packed, x, y);
        break;
    case 256:
        r = gemv_add_packed_row_groups<256>(rows, cols, packed, x, y);
        break;
    default:
        r = gemv_add_packed_row_groups<0>(rows, cols, packed, x, y);
    }
    for (; r < rows; ++r)
        y[r] = y[r] + (0.f + row_dot(packed + ptrdiff_t(r) * cols, x, cols, rows % 2 == 1 && r == rows - 1));
}

// ---- products over all time steps ----------------------------------------------------------

// Whether the M x N product of a K-deep row-major A and a weight matrix (N x K, row-major) is
// summed as biased_product sums it. The product reaches Eigen's kernel transposed (N lhs rows,
// M rhs columns). Its rows go two packets at a time, each accumulator starting at zero and
// taking k in order; the rows left over (whole groups of four here) go a packet or half a
// packet at a time, summed differently (biased_product_leftover). All this holds when the
// whole depth fits one block; a single row or a tiny product takes routes of their own.
inline bool product_sums_in_order(int M, int N, int K)
{
    constexpr int kCoefficientProductBelow = 20; // Eigen's threshold for its lazy product
    if (M < 2 || K < 1 || N % 4 != 0 || M + N + K < kCoefficientProductBelow)
        return false;
    Eigen::Index kc = K, mc = N, nc = M;
    Eigen::internal::computeProductBlockingSizes<float, float, 1, Eigen::Index>(kc, mc, nc, 1);
    return kc >= K;
}

constexpr int kWidest = 2;       // packets a block, taken for four rows at a time: Eigen's register block
constexpr int kDepthChunk = 256; // rows of a block's weights taken at a time
constexpr int kQuad = 4; // the width of the columns past the last pair of packets

// The width of the block of C's columns that starts at n0: kWidest packets over the columns of
// whole pairs of packets, then fours.
inline int block_width(int N, int n0)
{
    const int paired = N / (2 * P) * (2 * P);
    return n0 < paired ? kWidest * P : kQuad;
}

// The weights W (N x K) as biased_product reads them: each block of columns in turn, its K rows
// of the block's width side by side, so that a chunk of depth lies in one stretch of memory.
// Block b starts at n0 K, n0 being its first column.
inline void pack_biased_weights(int N, int K, const float* W, float* packed)
{
    for (int n0 = 0; n0 < N;) {
        const int w = block_width(N, n0);
        float* panel = packed + ptrdiff_t(n0) * K;
        for (int k = 0; k < K; ++k)
            for (int j = 0; j < w; ++j)
                panel[ptrdiff_t(k) * w + j] = W[ptrdiff_t(n0 + j) * K + k];
        n0 += w;
    }
}

// J packets of C's columns n0 .. n0 + J P for R rows from m, over the depth k0 .. k1; the sums
// carry from one depth chunk to the next through C, which a float keeps exactly. Each load of
// the weights serves R rows: the sums, not the loads, then set the pace.
template <int J, int R>
inline void biased_product_rows(int N, int K, int m, int n0, int k0, int k1, const float* A, const float* panel,
    const Packet* zero_plus_bias, float* C)
{
    using namespace Eigen::internal;
    const Packet zero = pset1<Packet>(0.f);
    const bool last = k1 == K;
    Packet acc[R][J];
    for (int r = 0; r < R; ++r)
        for (int j = 0; j < J; ++j)
            acc[r][j] = k0 == 0 ? zero : ploadu<Packet>(C + ptrdiff_t(m + r) * N + n0 + j * P);
    const float* a = A + ptrdiff_t(m) * K;
#pragma GCC unroll 2
    for (int k = k0; k < k1; ++k) {
        Packet av[R];
        for (int r = 0; r < R; ++r)
            av[r] = pset1<Packet>(a[ptrdiff_t(r) * K + k]);
        const float* b = panel + ptrdiff_t(k) * (J * P);
        for (int j = 0; j < J; ++j) {
            const Packet w = ploadu<Packet>(b + j * P);
            for (int r = 0; r < R; ++r)
                acc[r][j] = padd(acc[r][j], pmul(w, av[r]));
        }
    }
    for (int r = 0; r < R; ++r)
        for (int j = 0; j < J; ++j)
            pstoreu(C + ptrdiff_t(m + r) * N + n0 + j * P,
                last ? padd(zero_plus_bias[j], padd(zero, acc[r][j])) : acc[r][j]);
}

// J packets of C's columns n0 .. n0 + J P for every row, four rows at a time (as Eigen's kernel
// takes them with its two packets), then one at a time.
template <int J>
inline void biased_product_columns(
    int M, int N, int K, int n0, int k0, int k1, const float* A, const float* panel, const float* bias, float* C)
{
    using namespace Eigen::internal;
    const Packet zero = pset1<Packet>(0.f);
    Packet zero_plus_bias[J];
    for (int j = 0; j < J; ++j)
        zero_plus_bias[j] = padd(zero, ploadu<Packet>(bias + n0 + j * P));
    int m = 0;
    for (; m + 4 <= M; m += 4)
        biased_product_rows<J, 4>(N, K, m, n0, k0, k1, A, panel, zero_plus_bias, C);
    for (; m < M; ++m)
        biased_product_rows<J, 1>(N, K, m, n0, k0, k1, A, panel, zero_plus_bias, C);
}

// Four columns n0 .. n0 + 4 past the last pair of packets, as Eigen sums them: for the rhs
// columns (rows of C) in whole groups of four, even and odd k in two sums up to the last
// multiple of eight, then their sum and the rest of k in order; for the rows past the groups,
// all k in order.
inline void biased_product_leftover(
    int M, int N, int K, int n0, const float* A, const float* panel, const float* bias, float* C)
{
    using namespace Eigen::internal;
    using Quad = Packet4f;
    constexpr int kPeeling = 8; // Eigen's peeling of the depth loop
    const int peeled = K & ~(kPeeling - 1);
    const int grouped_rows = M / 4 * 4;
    const Quad zero = pset1<Quad>(0.f);
    const Quad zero_plus_bias = padd(zero, ploadu<Quad>(bias + n0));
    for (int m = 0; m < M; ++m) {
        const float* a = A + ptrdiff_t(m) * K;
        Quad even = zero;
        int k = 0;
        if (m < grouped_rows) {
            Quad odd = zero;
            for (; k < peeled; k += 2) {
                even = padd(even, pmul(ploadu<Quad>(panel + ptrdiff_t(k) * kQuad), pset1<Quad>(a[k])));
                odd = padd(odd, pmul(ploadu<Quad>(panel + ptrdiff_t(k + 1) * kQuad), pset1<Quad>(a[k + 1])));
            }
            even = padd(even, odd);
        }
        for (; k < K; ++k)
            even = padd(even, pmul(ploadu<Quad>(panel + ptrdiff_t(k) * kQuad), pset1<Quad>(a[k])));
        pstoreu(C + ptrdiff_t(m) * N + n0, padd(zero_plus_bias, padd(zero, even)));
    }
}

// The columns of C past the last pair of packets, four at a time.
inline void biased_product_past_pairs(int M, int N, int K, const float* A, const float* packed, const float* bias,
    float* C)
{
    for (int n0 = N / (2 * P) * (2 * P); n0 < N; n0 += kQuad)
        biased_product_leftover(M, N, K, n0, A, packed + ptrdiff_t(n0) * K, bias, C);
}

// C = (0 + bias) + (0 + A W^T) with A row-major (M x K) and the weights W (N x K) packed by
// pack_biased_weights; the caller checks product_sums_in_order.
inline void biased_product(int M, int N, int K, const float* A, const float* packed, const float* bias, float* C)
{
    const int paired = N / (2 * P) * (2 * P);
    for (int k0 = 0; k0 < K; k0 += kDepthChunk) {
        const int k1 = std::min(K, k0 + kDepthChunk);
        for (int n0 = 0; n0 < paired; n0 += kWidest * P)
            biased_product_columns<kWidest>(M, N, K, n0, k0, k1, A, packed + ptrdiff_t(n0) * K, bias, C);
    }
    biased_product_past_pairs(M, N, K, A, packed, bias, C);
}

// Units d .. d + width of one step of an LSTM layer: gates i, f, o, g (f is 0 when the sequence
// restarts), the cell g i + f c_prev and the output o tanh(cell), with the activations given.
template <class Ops, class Sigmoid, class Tanh>
inline void lstm_units(int H, int d, const float* x, const float* c_prev, bool keep, float* gt, float* cell,
    float* out, Sigmoid sigmoid, Tanh tanh)
{
    using V = typename Ops::V;
    const V i = sigmoid(Ops::load(x + d));
    const V f = keep ? sigmoid(Ops::load(x + H + d)) : Ops::zero();
    const V o = sigmoid(Ops::load(x + 2 * H + d));
    const V g = tanh(Ops::load(x + 3 * H + d));
    Ops::store(gt + d, i);
    Ops::store(gt + H + d, f);
    Ops::store(gt + 2 * H + d, o);
    Ops::store(gt + 3 * H + d, g);
    const V cv = Ops::add(Ops::mul(i, g), Ops::mul(f, Ops::load(c_prev + d)));
    Ops::store(cell + d, cv);
    Ops::store(out + d, Ops::mul(o, tanh(cv)));
}

// The LSTM layer's fast activations in four or eight lanes, each lane the same operations as
// the layer's scalar forms: tanh x ~ sign(x) p / (1 + p), p = x^2 + |x| + x^4; the logistic
// function ~ 1 / (1 + (1 - x/256)^256), x clamped at 256.
template <class Ops> struct Lanes {
    using V = typename Ops::V;
    static V approx_tanh(V x)
    {
        const V mask_abs = Ops::castsi(Ops::set1i(0x7fffffff));
        const V a = Ops::and_(x, mask_abs);
        const V q = Ops::mul(x, x);
        const V p = Ops::add(Ops::add(q, a), Ops::mul(q, q));
        const V r = Ops::div(p, Ops::add(Ops::set1(1.0f), p));
        return Ops::or_(r, Ops::andnot(mask_abs, x));
    }
    static V fast_sigmoid(V x)
    {
        const V one = Ops::set1(1.0f);
        x = Ops::min(x, Ops::set1(256.0f));
        V b = Ops::add(Ops::mul(Ops::sub(Ops::zero(), x), Ops::set1(0.00390625f)), one);
        for (int i = 0; i < 8; ++i)
            b = Ops::mul(b, b);
        return Ops::div(one, Ops::add(one, b));
    }
    // One step's units with the fast activations.
    static void units(int H, int d, const float* x, const float* c_prev, bool keep, float* gt, float* cell,
        float* out)
    {
        lstm_units<Ops>(H, d, x, c_prev, keep, gt, cell, out, fast_sigmoid, approx_tanh);
    }
};

struct Ops4 {
    using V = __m128;
    static __m128 load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, __m128 v) { _mm_storeu_ps(p, v); }
    static __m128 set1(float v) { return _mm_set1_ps(v); }
    static __m128i set1i(int v) { return _mm_set1_epi32(v); }
    static __m128 castsi(__m128i v) { return _mm_castsi128_ps(v); }
    static __m128 zero() { return _mm_setzero_ps(); }
    static __m128 add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
    static __m128 sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
    static __m128 mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
    static __m128 div(__m128 a, __m128 b) { return _mm_div_ps(a, b); }
    static __m128 min(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
    static __m128 and_(__m128 a, __m128 b) { return _mm_and_ps(a, b); }
    static __m128 andnot(__m128 a, __m128 b) { return _mm_andnot_ps(a, b); }
    static __m128 or_(__m128 a, __m128 b) { return _mm_or_ps(a, b); }
    static __m128 max(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
    static __m128 greater(__m128 a, __m128 b) { return _mm_cmpgt_ps(a, b); }
    static __m128 less(__m128 a, __m128 b) { return _mm_cmplt_ps(a, b); }
    static __m128 truncated(__m128 v) { return _mm_cvtepi32_ps(_mm_cvttps_epi32(v)); }
    // 2^n for whole numbers n, built in the exponent bits of n's nearest integer.
    static __m128 power_of_two(__m128 n)
    {
        return _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(_mm_cvtps_epi32(n), _mm_set1_epi32(127)), 23));
    }
};

#ifdef __AVX__
struct Ops8 {
    using V = __m256;
    static __m256 load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, __m256 v) { _mm256_storeu_ps(p, v); }
    static __m256 set1(float v) { return _mm256_set1_ps(v); }
    static __m256i set1i(int v) { return _mm256_set1_epi32(v); }
    static __m256 castsi(__m256i v) { return _mm256_castsi256_ps(v); }
    static __m256 zero() { return _mm256_setzero_ps(); }
    static __m256 add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
    static __m256 sub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
    static __m256 mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
    static __m256 div(__m256 a, __m256 b) { return _mm256_div_ps(a, b); }
    static __m256 min(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
    static __m256 and_(__m256 a, __m256 b) { return _mm256_and_ps(a, b); }
    static __m256 andnot(__m256 a, __m256 b) { return _mm256_andnot_ps(a, b); }
    static __m256 or_(__m256 a, __m256 b) { return _mm256_or_ps(a, b); }
    static __m256 max(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
    static __m256 greater(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
    static __m256 less(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
    static __m256 truncated(__m256 v) { return _mm256_cvtepi32_ps(_mm256_cvttps_epi32(v)); }
    // AVX has no eight-lane integer arithmetic: the exponent bits are made in two halves.
    static __m256 power_of_two(__m256 n)
    {
        const __m256i whole = _mm256_cvtps_epi32(n);
        const __m128i bias = _mm_set1_epi32(127);
        const __m128i low = _mm_slli_epi32(_mm_add_epi32(_mm256_castsi256_si128(whole), bias), 23);
        const __m128i high = _mm_slli_epi32(_mm_add_epi32(_mm256_extractf128_si256(whole, 1), bias), 23);
        return _mm256_castsi256_ps(_mm256_insertf128_si256(_mm256_castsi128_si256(low), high, 1));
    }
};
#endif

// The LSTM layer's exact activations in four or eight lanes, each lane the operations of the
// layer's four-lane forms: e^x within 2 ulp (x = n ln 2 + r, ln 2 in two parts, e^r by its
// minimax polynomial of degree 6, times 2^n), the logistic function 1 / (1 + e^-x), and tanh by
// an odd polynomial below |x| = 0.625, 1 - 2 / (e^2|x| + 1) above.
template <class Ops> struct ExactLanes {
    using V = typename Ops::V;
    static V exp(V x)
    {
        x = Ops::min(Ops::max(x, Ops::set1(-87.3f)), Ops::set1(88.3f));
        const V fx = Ops::add(Ops::mul(x, Ops::set1(1.44269504088896341f)), Ops::set1(0.5f));
        V n = Ops::truncated(fx);
        n = Ops::sub(n, Ops::and_(Ops::greater(n, fx), Ops::set1(1.0f))); // floor
        x = Ops::sub(x, Ops::mul(n, Ops::set1(0.693359375f)));
        x = Ops::sub(x, Ops::mul(n, Ops::set1(-2.12194440e-4f)));
        const V z = Ops::mul(x, x);
        V y = Ops::set1(1.9875691500e-4f);
        y = Ops::add(Ops::mul(y, x), Ops::set1(1.3981999507e-3f));
        y = Ops::add(Ops::mul(y, x), Ops::set1(8.3334519073e-3f));
        y = Ops::add(Ops::mul(y, x), Ops::set1(4.1665795894e-2f));
        y = Ops::add(Ops::mul(y, x), Ops::set1(1.6666665459e-1f));
        y = Ops::add(Ops::mul(y, x), Ops::set1(5.0000001201e-1f));
        y = Ops::add(Ops::add(Ops::mul(y, z), x), Ops::set1(1.0f));
        return Ops::mul(y, Ops::power_of_two(n));
    }
    static V sigmoid(V x)
    {
        const V one = Ops::set1(1.0f);
        return Ops::div(one, Ops::add(one, exp(Ops::sub(Ops::zero(), x))));
    }
    static V tanh(V x)
    {
        const V mask_abs = Ops::castsi(Ops::set1i(0x7fffffff));
        const V one = Ops::set1(1.0f);
        const V a = Ops::and_(x, mask_abs);
        const V sign = Ops::andnot(mask_abs, x);
        const V e = exp(Ops::add(a, a));
        const V large = Ops::sub(one, Ops::div(Ops::set1(2.0f), Ops::add(e, one)));
        const V z = Ops::mul(a, a);
        V p = Ops::set1(-5.70498872745e-3f);
        p = Ops::add(Ops::mul(p, z), Ops::set1(2.06390887954e-2f));
        p = Ops::add(Ops::mul(p, z), Ops::set1(-5.37397155531e-2f));
        p = Ops::add(Ops::mul(p, z), Ops::set1(1.33314422036e-1f));
        p = Ops::add(Ops::mul(p, z), Ops::set1(-3.33332819422e-1f));
        const V small = Ops::add(Ops::mul(Ops::mul(p, z), a), a);
        const V use_small = Ops::less(a, Ops::set1(0.625f));
        return Ops::or_(Ops::or_(Ops::and_(use_small, small), Ops::andnot(use_small, large)), sign);
    }
    // One step's units with the exact activations, laid out as the fast ones.
    static void units(int H, int d, const float* x, const float* c_prev, bool keep, float* gt, float* cell,
        float* out)
    {
        lstm_units<Ops>(H, d, x, c_prev, keep, gt, cell, out, sigmoid, tanh);
    }
};

inline int lstm_exact_gates(int H, const float* x, const float* c_prev, bool keep, float* gt, float* cell, float* out)
{
    int d = 0;
#ifdef __AVX__
    for (; d + 8 <= H; d += 8)
        ExactLanes<Ops8>::units(H, d, x, c_prev, keep, gt, cell, out);
#endif
    for (; d + 4 <= H; d += 4)
        ExactLanes<Ops4>::units(H, d, x, c_prev, keep, gt, cell, out);
    return d;
}

inline int lstm_fast_gates(int H, const float* x, const float* c_prev, bool keep, float* gt, float* cell, float* out)
{
    int d = 0;
#ifdef __AVX__
    for (; d + 8 <= H; d += 8)
        Lanes<Ops8>::units(H, d, x, c_prev, keep, gt, cell, out);
#endif
    for (; d + 4 <= H; d += 4)
        Lanes<Ops4>::units(H, d, x, c_prev, keep, gt, cell, out);
    return d;
}

} // namespace step

#pragma GCC diagnostic pop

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

void KERNEL_ENTRY(gemv_add)(int rows, int cols, const float* A, const float* x, float* y)
{
    KERNEL_NS::step::gemv_add(rows, cols, A, x, y);
}
void KERNEL_ENTRY(pack_recurrent_weights)(int rows, int cols, const float* A, float* packed)
{
    KERNEL_NS::step::pack_recurrent_weights(rows, cols, A, packed);
}
void KERNEL_ENTRY(gemv_add_packed)(int rows, int cols, const float* packed, const float* x, float* y)
{
    KERNEL_NS::step::gemv_add_packed(rows, cols, packed, x, y);
}
void KERNEL_ENTRY(pack_biased_weights)(int N, int K, const float* W, float* packed)
{
    KERNEL_NS::step::pack_biased_weights(N, K, W, packed);
}
bool KERNEL_ENTRY(biased_product)(int M, int N, int K, const float* A, const float* packed, const float* bias, float* C)
{
    if (!KERNEL_NS::step::product_sums_in_order(M, N, K))
        return false;
    KERNEL_NS::step::biased_product(M, N, K, A, packed, bias, C);
    return true;
}
bool KERNEL_ENTRY(biased_product_in_order)(int M, int N, int K)
{
    return KERNEL_NS::step::product_sums_in_order(M, N, K);
}
void KERNEL_ENTRY(biased_product_past_pairs)(int M, int N, int K, const float* A, const float* packed,
    const float* bias, float* C)
{
    KERNEL_NS::step::biased_product_past_pairs(M, N, K, A, packed, bias, C);
}
int KERNEL_ENTRY(lstm_fast_gates)(int H, const float* x, const float* c_prev, bool keep, float* gates, float* cell,
    float* out)
{
    return KERNEL_NS::step::lstm_fast_gates(H, x, c_prev, keep, gates, cell, out);
}
int KERNEL_ENTRY(lstm_exact_gates)(int H, const float* x, const float* c_prev, bool keep, float* gates, float* cell,
    float* out)
{
    return KERNEL_NS::step::lstm_exact_gates(H, x, c_prev, keep, gates, cell, out);
}
void KERNEL_ENTRY(fast_exp)(int n, float* values)
{
    int j = 0;
    while (j < n && (reinterpret_cast<uintptr_t>(values + j) & 15) != 0) {
        values[j] = std::exp(values[j]);
        ++j;
    }
    const int end = n - (n - j) % 4;
    const __m128 scale = _mm_set1_ps(0.00390625f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 low = _mm_set1_ps(-256.0f);
    for (; j < end; j += 4) {
        __m128 s = _mm_max_ps(_mm_load_ps(values + j), low);
        s = _mm_add_ps(_mm_mul_ps(s, scale), one);
        for (int k = 0; k < 8; ++k)
            s = _mm_mul_ps(s, s);
        _mm_store_ps(values + j, s);
    }
    for (; j < n; ++j)
        values[j] = std::exp(values[j]);
}
} // namespace common
