#include "smoothing.h"

#include <boost/make_shared.hpp>

#include "base/basic_exception.h"

#include <algorithm>
#include <cmath>

namespace common {

boost::shared_ptr<std::vector<int>> fast_uniform_blur(const std::vector<int>& signal, int w, bool mirror)
{
    auto out = boost::make_shared<std::vector<int>>(signal.size());
    uniform_blur(signal.begin(), int(signal.size()), out->begin(), 0, w, mirror);
    return out;
}

boost::shared_ptr<std::vector<double>> fast_uniform_blur(const std::vector<double>& signal, int w, bool mirror)
{
    auto out = boost::make_shared<std::vector<double>>(signal.size());
    uniform_blur(signal.begin(), int(signal.size()), out->begin(), 0.0, w, mirror);
    return out;
}

boost::shared_ptr<std::vector<int>> fast_window_sum(const std::vector<int>& signal, int w)
{
    auto out = boost::make_shared<std::vector<int>>(signal.size());
    if (signal.empty())
        return out;
    if (w < 1)
        w = 1;
    const int n = int(signal.size());
    const int after = w / 2, before = w - after - 1;
    auto sample = [&](int64_t i) -> int64_t { return i >= 0 && i < n ? signal[size_t(i)] : 0; };
    int64_t sum = 0;
    for (int64_t i = -before; i <= after; ++i)
        sum += sample(i);
    for (int k = 0; k < n; ++k) {
        (*out)[size_t(k)] = static_cast<int>(sum);
        sum += sample(int64_t(k) + 1 + after) - sample(int64_t(k) - before);
    }
    return out;
}

std::array<int, 3> gaussian_box_widths(double sigma)
{
    const float s = 12.0f * float(sigma) * float(sigma);
    // A non-finite or absurd sigma would make the casts below undefined.
    if (!(s < 1e12f))
        return {1, 1, 1};
    const int ideal = static_cast<int>(std::sqrt(s / 3.0f + 1.0f));
    const int wl = ideal % 2 == 1 ? ideal : ideal - 1;
    const int wu = wl + 2;
    const float fwl = float(wl);
    const int m = static_cast<int>((s - 3.0f * fwl * fwl - 12.0f * fwl - 9.0f) / (-4.0f * fwl - 4.0f));
    std::array<int, 3> widths{};
    for (int i = 0; i < 3; ++i)
        widths[size_t(i)] = m > i ? wl : wu;
    return widths;
}

namespace {

template <class T>
boost::shared_ptr<std::vector<T>> gaussian(const std::vector<T>& signal, double sigma, bool mirror)
{
    const auto widths = gaussian_box_widths(sigma);
    std::vector<T> a(signal), b(signal.size());
    for (int w : widths) {
        uniform_blur(a.begin(), int(a.size()), b.begin(), T(0), w, mirror);
        a.swap(b);
    }
    return boost::make_shared<std::vector<T>>(std::move(a));
}

// The box filter of uniform_blur along one row of doubles into another row, with the same
// additions in the same order, reading the row in place instead of copying it first.
void blur_along(const double* in, int64_t n, double* out, int w, bool mirror)
{
    if (n <= 0)
        return;
    if (w < 1)
        w = 1;
    const int after = w / 2, before = w - after - 1;
    auto sample = [&](int64_t i) -> double {
        if (i >= 0 && i < n)
            return in[i];
        return mirror ? in[mirrored_index(i, n)] : 0.0;
    };
    double sum = 0;
    for (int64_t i = -before; i <= after; ++i)
        sum += sample(i);
    auto step = [&](int64_t k) {
        out[k] = sum / w;
        sum += sample(k + 1 + after);
        sum -= sample(k - before);
    };
    // Between the ends, both samples a step lie inside the row and are read without a test.
    const int64_t inner_begin = std::min<int64_t>(before, n);
    const int64_t inner_end = std::max(inner_begin, n - 1 - after);
    int64_t k = 0;
    for (; k < inner_begin; ++k)
        step(k);
    for (; k < inner_end; ++k) {
        out[k] = sum / w;
        sum += in[k + 1 + after];
        sum -= in[k - before];
    }
    for (; k < n; ++k)
        step(k);
}

// The box filter of uniform_blur across the rows of a matrix, each column on its own, with the
// same additions in the same order, but summing into one buffer instead of a vector a step.
void blur_across(const DoubleMatrix& in, DoubleMatrix& out, const std::vector<double>& zeros,
                 std::vector<double>& sum, int w, bool mirror)
{
    const int64_t n = int64_t(in.size());
    const size_t C = zeros.size();
    if (w < 1)
        w = 1;
    const int after = w / 2, before = w - after - 1;
    auto row = [&](int64_t i) -> const double* {
        if (i >= 0 && i < n)
            return in[size_t(i)].data();
        return mirror ? in[size_t(mirrored_index(i, n))].data() : zeros.data();
    };
    std::fill(sum.begin(), sum.end(), 0.0);
    double* s = sum.data();
    for (int64_t i = -before; i <= after; ++i) {
        const double* v = row(i);
        for (size_t j = 0; j < C; ++j)
            s[j] += v[j];
    }
    for (int64_t k = 0; k < n; ++k) {
        double* o = out[size_t(k)].data();
        for (size_t j = 0; j < C; ++j)
            o[j] = s[j] / w;
        const double* in_row = row(k + 1 + after);
        const double* out_row = row(k - before);
        for (size_t j = 0; j < C; ++j) {
            s[j] += in_row[j];
            s[j] -= out_row[j];
        }
    }
}

} // namespace

boost::shared_ptr<std::vector<int>> fast_gaussian_smooth(const std::vector<int>& signal, double sigma, bool mirror)
{
    return gaussian(signal, sigma, mirror);
}

boost::shared_ptr<std::vector<double>> fast_gaussian_smooth(const std::vector<double>& signal, double sigma,
                                                            bool mirror)
{
    return gaussian(signal, sigma, mirror);
}

boost::shared_ptr<DoubleMatrix> fast_gaussian_smooth_2D(const DoubleMatrix& matrix, double sigma_across,
                                                        double sigma_along, bool mirror)
{
    const auto a = gaussian_box_widths(sigma_across);
    const auto b = gaussian_box_widths(sigma_along);
    const size_t rows = matrix.size();
    const size_t columns = rows ? matrix[0].size() : 0;
    for (const auto& row : matrix)
        if (row.size() != columns)
            throw KitError("fast_gaussian_smooth_2D needs equally long inner vectors");
    if (rows == 0 || columns == 0)
        return boost::make_shared<DoubleMatrix>(matrix);
    const size_t pad_r = mirror ? 0 : size_t(a[2]), pad_c = mirror ? 0 : size_t(b[2]);
    const size_t R = rows + 2 * pad_r, C = columns + 2 * pad_c;
    DoubleMatrix work(R, std::vector<double>(C, 0.0));
    for (size_t r = 0; r < rows; ++r)
        std::copy(matrix[r].begin(), matrix[r].end(), work[r + pad_r].begin() + std::ptrdiff_t(pad_c));
    DoubleMatrix temp(R, std::vector<double>(C, 0.0));
    const std::vector<double> zeros(C, 0.0);
    std::vector<double> sum(C);
    for (int i = 0; i < 3; ++i) {
        for (size_t r = 0; r < R; ++r)
            blur_along(work[r].data(), int64_t(C), temp[r].data(), b[size_t(i)], mirror);
        blur_across(temp, work, zeros, sum, a[size_t(i)], mirror);
    }
    if (mirror)
        return boost::make_shared<DoubleMatrix>(std::move(work));
    auto out = boost::make_shared<DoubleMatrix>(rows, std::vector<double>(columns));
    for (size_t r = 0; r < rows; ++r)
        std::copy(work[r + pad_r].begin() + std::ptrdiff_t(pad_c),
                  work[r + pad_r].begin() + std::ptrdiff_t(pad_c + columns), (*out)[r].begin());
    return out;
}

} // namespace common
