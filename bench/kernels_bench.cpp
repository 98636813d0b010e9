// The matrix product and the one-row product of the kernels (both builds and the dispatcher)
// against OpenBLAS and plain Eigen, measured in one run and printed as ratios at the end.
#include "math/Kernels.h"

#include <Eigen/Core>
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<float> random_values(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

struct Problem {
    int M, N, K;
    std::vector<float> A, B, C;
    Problem(int m, int n, int k)
        : M(m), N(n), K(k), A(random_values(size_t(m) * k, 1)), B(random_values(size_t(k) * n, 2)),
          C(size_t(m) * n, 0)
    {
    }
};

// Square products, and the one-row product of a 512-wide layer (M = 1).
Problem make(const benchmark::State& state)
{
    const int size = int(state.range(0));
    return state.range(1) ? Problem(1, size, size) : Problem(size, size, size);
}

void BM_Kernel(benchmark::State& state, void (*gemm)(bool, bool, int, int, int, float, const float*, const float*,
                                            float, float*))
{
    Problem p = make(state);
    for (auto _ : state) {
        gemm(false, true, p.M, p.N, p.K, 1.0f, p.A.data(), p.B.data(), 0.0f, p.C.data());
        benchmark::DoNotOptimize(p.C.data());
    }
}

void BM_OpenBlas(benchmark::State& state)
{
    Problem p = make(state);
    for (auto _ : state) {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, p.M, p.N, p.K, 1.0f, p.A.data(), p.K, p.B.data(), p.K,
            0.0f, p.C.data(), p.N);
        benchmark::DoNotOptimize(p.C.data());
    }
}

void BM_PlainEigen(benchmark::State& state)
{
    Problem p = make(state);
    using RowMajor = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    Eigen::Map<const RowMajor> A(p.A.data(), p.M, p.K), B(p.B.data(), p.N, p.K);
    Eigen::Map<RowMajor> C(p.C.data(), p.M, p.N);
    for (auto _ : state) {
        C.noalias() = A * B.transpose();
        benchmark::DoNotOptimize(p.C.data());
    }
}

void shapes(benchmark::internal::Benchmark* b)
{
    for (int size : { 64, 256, 512 })
        b->Args({ size, 0 });
    for (int size : { 512, 2048 })
        b->Args({ size, 1 });
}

BENCHMARK_CAPTURE(BM_Kernel, sse2, common::matrix_multiplication_gemm_eigen_sse2)->Apply(shapes);
BENCHMARK_CAPTURE(BM_Kernel, avx, common::matrix_multiplication_gemm_eigen_avx)->Apply(shapes);
BENCHMARK_CAPTURE(BM_Kernel, dispatch, common::matrix_multiplication_gemm_eigen_sse_or_avx)->Apply(shapes);
BENCHMARK(BM_OpenBlas)->Apply(shapes);
BENCHMARK(BM_PlainEigen)->Apply(shapes);

// Collects the times so that the ratios can be printed once every benchmark has run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (auto& r : runs)
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio of time (kernel / peer; below 1 is faster than the peer)\n");
    for (const char* shape : { "64/0", "256/0", "512/0", "512/1", "2048/1" }) {
        const double blas = reporter.times["BM_OpenBlas/" + std::string(shape)];
        const double eigen = reporter.times["BM_PlainEigen/" + std::string(shape)];
        for (const char* build : { "sse2", "avx", "dispatch" }) {
            const double t = reporter.times["BM_Kernel/" + std::string(build) + "/" + shape];
            if (t > 0 && blas > 0 && eigen > 0)
                std::printf("%-8s %-7s vs OpenBLAS %6.2f   vs plain Eigen %6.2f\n", shape, build, t / blas, t / eigen);
        }
    }
    return 0;
}
