// Box filters, window sums and three-pass Gaussian approximations over int and double
// signals and over matrices of doubles, each in time linear in the signal's size whatever
// the window. A window of width w covers w - w/2 - 1 samples before the centre and w/2
// after it.
#pragma once

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace common {

using DoubleMatrix = std::vector<std::vector<double>>;

// Index of sample i of an n-sample signal reflected at both ends (the end sample repeated).
// Reflection repeats with period 2n, so a window wider than twice the signal still reads
// samples of the signal: very narrow lines smoothed over their height stay inside it.
inline int64_t mirrored_index(int64_t i, int64_t n)
{
    const int64_t period = 2 * n;
    int64_t m = i % period;
    if (m < 0)
        m += period;
    return m < n ? m : period - 1 - m;
}

namespace smoothing_detail {

inline int64_t widen(int v) { return v; }
inline double widen(double v) { return v; }
inline std::vector<double> widen(const std::vector<double>& v) { return v; }

inline void add(int64_t& sum, int64_t v) { sum += v; }
inline void add(double& sum, double v) { sum += v; }
inline void add(std::vector<double>& sum, const std::vector<double>& v)
{
    for (size_t i = 0; i < sum.size() && i < v.size(); ++i)
        sum[i] += v[i];
}
inline void sub(int64_t& sum, int64_t v) { sum -= v; }
inline void sub(double& sum, double v) { sum -= v; }
inline void sub(std::vector<double>& sum, const std::vector<double>& v)
{
    for (size_t i = 0; i < sum.size() && i < v.size(); ++i)
        sum[i] -= v[i];
}
inline int divide(int64_t sum, int w) { return static_cast<int>(sum / w); }
inline double divide(double sum, int w) { return sum / w; }
inline std::vector<double> divide(std::vector<double> sum, int w)
{
    for (double& v : sum)
        v /= w;
    return sum;
}

} // namespace smoothing_detail

// Box filter of n samples into `out` (not overlapping the input). Outside the signal the
// samples are mirrored or take `fill`. Int sums divide truncating toward zero.
template <class In, class Out, class T>
void uniform_blur(In in, int n, Out out, T fill, int w, bool mirror)
{
    namespace d = smoothing_detail;
    if (n <= 0)
        return;
    if (w < 1)
        w = 1;
    std::vector<T> samples;
    samples.reserve(size_t(n));
    for (int i = 0; i < n; ++i, ++in)
        samples.push_back(*in);
    const int after = w / 2;
    const int before = w - after - 1;
    auto sample = [&](int64_t i) -> const T& {
        if (i >= 0 && i < n)
            return samples[size_t(i)];
        return mirror ? samples[size_t(mirrored_index(i, n))] : fill;
    };
    auto sum = d::widen(fill);
    if constexpr (!std::is_arithmetic_v<T>) {
        for (auto& v : sum)
            v = 0;
    } else {
        sum = 0;
    }
    for (int64_t i = -before; i <= after; ++i)
        d::add(sum, d::widen(sample(i)));
    for (int k = 0; k < n; ++k, ++out) {
        *out = d::divide(sum, w);
        d::add(sum, d::widen(sample(int64_t(k) + 1 + after)));
        d::sub(sum, d::widen(sample(int64_t(k) - before)));
    }
}

boost::shared_ptr<std::vector<int>> fast_uniform_blur(const std::vector<int>& signal, int w, bool mirror);
boost::shared_ptr<std::vector<double>> fast_uniform_blur(const std::vector<double>& signal, int w, bool mirror);
boost::shared_ptr<std::vector<int>> fast_window_sum(const std::vector<int>& signal, int w);

// Widths of the three box passes whose variances add up to about sigma squared.
std::array<int, 3> gaussian_box_widths(double sigma);

boost::shared_ptr<std::vector<int>> fast_gaussian_smooth(const std::vector<int>& signal, double sigma, bool mirror);
boost::shared_ptr<std::vector<double>> fast_gaussian_smooth(const std::vector<double>& signal, double sigma,
                                                            bool mirror);
// Sigma across runs from one inner vector to the next, sigma along within each inner vector.
boost::shared_ptr<DoubleMatrix> fast_gaussian_smooth_2D(const DoubleMatrix& matrix, double sigma_across,
                                                        double sigma_along, bool mirror);

} // namespace common
