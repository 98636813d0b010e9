// Whether reading several lines in one pass over the recurrent weights pays: one step of the line
// model's recurrent product (512 gate rows x 128 hidden units) for B lines, as B calls of the
// kit's gemv_add_packed (what each line does alone) against one pass over the weights that
// takes B hidden vectors, each sum in the same order (the digests show it), in the AVX build. Prints
// processor seconds of both and their ratio; for instructions, count the two functions alone:
//   valgrind --tool=callgrind --toggle-collect='*single_lines*' nn_batched_step_bench [STEPS]
//   valgrind --tool=callgrind --toggle-collect='*one_pass*' nn_batched_step_bench [STEPS]
// The product here has no fused multiply-add (the build keeps Eigen's sums), so every lane of a
// batch still costs a multiply and an add; a batch spares loads of the weights, not arithmetic.
#include "math/Kernels.h"
#include "math/SimdDetect.h"

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{

constexpr int kGates = 512, kHidden = 128, kMaxBatch = 4, kPacket = 8;
constexpr int kRowsAPass = 4; // rows a pass over x: 4 rows x 4 lines of sums, x and the weights in 16 registers

using Lines = std::array<std::vector<float>, kMaxBatch>;

// Eigen's predux of eight lanes: the halves, then lanes 0 + 2 and 1 + 3, then their sum.
__attribute__((target("avx"))) inline float predux8(__m256 v)
{
    __m128 h = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    h = _mm_add_ps(h, _mm_movehl_ps(h, h));
    return _mm_cvtss_f32(_mm_add_ss(h, _mm_shuffle_ps(h, h, 1)));
}

// y_b + (0 + A x_b) for B lines in one pass over A, each sum taking its packets in order.
template <int B> __attribute__((target("avx"), noinline)) void one_pass(const float* A, const Lines& x, Lines& y)
{
    for (int r = 0; r < kGates; r += kRowsAPass) {
        __m256 acc[kRowsAPass][B];
        for (auto& row : acc)
            for (auto& a : row)
                a = _mm256_setzero_ps();
        for (int j = 0; j < kHidden; j += kPacket) {
            __m256 xv[B];
            for (int b = 0; b < B; ++b)
                xv[b] = _mm256_loadu_ps(x[size_t(b)].data() + j);
            for (int m = 0; m < kRowsAPass; ++m) {
                const __m256 w = _mm256_loadu_ps(A + ptrdiff_t(r + m) * kHidden + j);
                for (int b = 0; b < B; ++b)
                    acc[m][b] = _mm256_add_ps(_mm256_mul_ps(w, xv[b]), acc[m][b]);
            }
        }
        for (int m = 0; m < kRowsAPass; ++m)
            for (int b = 0; b < B; ++b)
                y[size_t(b)][size_t(r + m)] = y[size_t(b)][size_t(r + m)] + (0.f + predux8(acc[m][b]));
    }
}

__attribute__((noinline)) void single_lines(int B, const float* packed, const Lines& x, Lines& y)
{
    for (int b = 0; b < B; ++b)
        common::gemv_add_packed_by_eigen_avx(kGates, kHidden, packed, x[size_t(b)].data(), y[size_t(b)].data());
}

struct Weights {
    std::vector<float> rows, packed;
};

void pass(int B, bool batched, const Weights& w, const Lines& x, Lines& y)
{
    if (!batched)
        return single_lines(B, w.packed.data(), x, y);
    const float* A = w.rows.data();
    switch (B) {
    case 1:
        return one_pass<1>(A, x, y);
    case 2:
        return one_pass<2>(A, x, y);
    case 3:
        return one_pass<3>(A, x, y);
    default:
        return one_pass<4>(A, x, y);
    }
}

// Steps of B lines, each step's x taken from the last one's y (as a recurrence does); the
// processor seconds and a digest of the bits of every y.
std::pair<double, uint32_t> run(int B, bool batched, int steps, const Weights& w)
{
    Lines x, y;
    for (int b = 0; b < kMaxBatch; ++b) {
        x[size_t(b)].assign(kHidden, 0.01f * float(b + 1));
        y[size_t(b)].assign(kGates, 0.f);
    }
    const std::clock_t start = std::clock();
    for (int s = 0; s < steps; ++s) {
        pass(B, batched, w, x, y);
        for (int b = 0; b < B; ++b)
            for (int h = 0; h < kHidden; ++h)
                x[size_t(b)][size_t(h)] = y[size_t(b)][size_t(h)] * 1e-3f;
    }
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    uint32_t digest = 0;
    for (int b = 0; b < B; ++b)
        for (const float v : y[size_t(b)]) {
            uint32_t u;
            std::memcpy(&u, &v, sizeof u);
            digest = digest * 31u + u;
        }
    return { seconds, digest };
}

} // namespace

int main(int argc, char** argv)
{
    if (!common::DetectSimdRuntime::is_sse2_available() || !common::DetectSimdRuntime::avxSupported) {
        std::fprintf(stderr, "this bench needs AVX\n");
        return 1;
    }
    const int steps = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (steps <= 0) {
        std::fprintf(stderr, "usage: nn_batched_step_bench [STEPS > 0]\n");
        return 2;
    }
    Weights w;
    w.rows.resize(size_t(kGates) * kHidden);
    for (size_t i = 0; i < w.rows.size(); ++i)
        w.rows[i] = float(int(i * 2654435761u % 2001u) - 1000) / 4000.f;
    w.packed.resize(w.rows.size());
    common::pack_recurrent_weights_by_eigen_avx(kGates, kHidden, w.rows.data(), w.packed.data());
    std::printf("lines  single s  one pass s  ratio  same sums\n");
    for (int B = 1; B <= kMaxBatch; ++B) {
        const auto single = run(B, false, steps, w);
        const auto batched = run(B, true, steps, w);
        std::printf("%5d  %8.3f  %10.3f  %5.2f  %s\n", B, single.first, batched.first,
            single.first > 0 ? batched.first / single.first : 0.0, single.second == batched.second ? "yes" : "NO");
    }
    return 0;
}
