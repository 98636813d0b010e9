#include "smoothing.h"

#include <boost/make_shared.hpp>

#include "base/basic_exception.h"

#include <algorithm>
#include <cmath>
#include <memory>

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

// The steps of uniform_blur's box filter that one pass over a matrix takes along one line of
// n positions: the window, the steps whose outputs are kept ([keep, end); no step from end on is
// taken), and the positions [first, last) that hold samples. Unmirrored, the positions outside
// hold zeros; adding or taking away a zero leaves a sum as it is (a sum starts at +0 and so can
// never become -0), so those samples are neither stored nor read. Mirrored, every position holds
// one (first = 0, last = n).
struct BoxSteps {
    int w, before, after;
    int64_t n, keep, end, first, last;
    bool mirror;

    BoxSteps(int64_t n_, int w_, bool mirror_, int64_t keep_, int64_t end_, int64_t first_, int64_t last_)
        : w(std::max(w_, 1))
        , before(w - w / 2 - 1)
        , after(w / 2)
        , n(n_)
        , keep(keep_)
        , end(end_)
        , first(first_)
        , last(last_)
        , mirror(mirror_)
    {
    }
    // The steps k whose entering sample (at k + 1 + after) holds one, and whose leaving sample (at
    // k - before) does.
    int64_t adds_begin() const { return bounded(first - 1 - after); }
    int64_t adds_end() const { return bounded(last - 1 - after); }
    int64_t takes_begin() const { return bounded(first + before); }
    int64_t takes_end() const { return bounded(last + before); }
    int64_t bounded(int64_t k) const { return std::clamp<int64_t>(k, 0, end); }
};

// Steps [from, to) along a row whose first sample is at `in`: out = sum / w (when kept), then the
// sample entering the window added and the one leaving it taken away (when they hold samples).
template <bool Store, bool Add, bool Take>
void along_steps(
    const double* in, double* out, double& sum, double w, int64_t from, int64_t to, int64_t ahead, int64_t behind)
{
    for (int64_t k = from; k < to; ++k) {
        if constexpr (Store)
            out[k] = sum / w;
        if constexpr (Add)
            sum += in[k + ahead];
        if constexpr (Take)
            sum -= in[k - behind];
    }
}

template <bool Store>
void along_steps(const double* in, double* out, double& sum, double w, int64_t from, int64_t to, int64_t ahead,
    int64_t behind, bool add, bool take)
{
    if (add && take)
        along_steps<Store, true, true>(in, out, sum, w, from, to, ahead, behind);
    else if (add)
        along_steps<Store, true, false>(in, out, sum, w, from, to, ahead, behind);
    else if (take)
        along_steps<Store, false, true>(in, out, sum, w, from, to, ahead, behind);
    else
        along_steps<Store, false, false>(in, out, sum, w, from, to, ahead, behind);
}

// The box filter of uniform_blur along one row into another (positions [0, n)), with the same
// additions in the same order; `in` holds the samples of positions [first, last).
// The steps split where storing starts and where either end of the window enters or leaves the
// samples: f(from, to, store, add, take) for each stretch between those, which runs without a test.
template <class F>
void for_each_stretch(const BoxSteps& box, F f)
{
    std::array<int64_t, 7> bounds { 0, box.bounded(box.keep), box.adds_begin(), box.adds_end(), box.takes_begin(),
        box.takes_end(), box.end };
    std::sort(bounds.begin(), bounds.end());
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const int64_t from = bounds[i], to = bounds[i + 1];
        if (from >= to)
            continue;
        f(from, to, from >= box.keep, from >= box.adds_begin() && from < box.adds_end(),
          from >= box.takes_begin() && from < box.takes_end());
    }
}

void blur_along(const double* in, double* out, const BoxSteps& box)
{
    const int64_t n = box.n;
    if (n <= 0)
        return;
    const int w = box.w, before = box.before, after = box.after;
    double sum = 0;
    if (box.mirror) {
        auto sample = [&](int64_t i) { return in[i >= 0 && i < n ? i : mirrored_index(i, n)]; };
        for (int64_t i = -before; i <= after; ++i)
            sum += sample(i);
        for (int64_t k = 0; k < box.end; ++k) {
            if (k >= box.keep)
                out[k] = sum / w;
            sum += sample(k + 1 + after);
            sum -= sample(k - before);
        }
        return;
    }
    for (int64_t i = std::max<int64_t>(-before, box.first); i <= after && i < box.last; ++i)
        sum += in[i - box.first];
    const double* at = in - box.first; // position k's sample at at[k], read only inside [first, last)
    for_each_stretch(box, [&](int64_t from, int64_t to, bool store, bool add, bool take) {
        if (store)
            along_steps<true>(at, out, sum, w, from, to, 1 + after, before, add, take);
        else
            along_steps<false>(at, out, sum, w, from, to, 1 + after, before, add, take);
    });
}

// The unmirrored box filter of blur_along over kRows rows at once (each row's samples from
// in[g], its output into out[g], all of one BoxSteps): each row takes exactly its own steps in
// its own order, but the rows' running sums are independent, so the processor adds kRows of them
// at a time instead of waiting on one chain of additions a row.
constexpr int kRows = 8;

template <bool Store, bool Add, bool Take>
void along_steps_rows(const double* const* at, double* const* out, double* sum, double w, int64_t from, int64_t to,
    int64_t ahead, int64_t behind)
{
    double s[kRows];
    for (int g = 0; g < kRows; ++g)
        s[g] = sum[g];
    for (int64_t k = from; k < to; ++k)
        for (int g = 0; g < kRows; ++g) {
            if constexpr (Store)
                out[g][k] = s[g] / w;
            if constexpr (Add)
                s[g] += at[g][k + ahead];
            if constexpr (Take)
                s[g] -= at[g][k - behind];
        }
    for (int g = 0; g < kRows; ++g)
        sum[g] = s[g];
}

template <bool Store>
void along_steps_rows(const double* const* at, double* const* out, double* sum, double w, int64_t from, int64_t to,
    int64_t ahead, int64_t behind, bool add, bool take)
{
    if (add && take)
        along_steps_rows<Store, true, true>(at, out, sum, w, from, to, ahead, behind);
    else if (add)
        along_steps_rows<Store, true, false>(at, out, sum, w, from, to, ahead, behind);
    else if (take)
        along_steps_rows<Store, false, true>(at, out, sum, w, from, to, ahead, behind);
    else
        along_steps_rows<Store, false, false>(at, out, sum, w, from, to, ahead, behind);
}

void blur_along_rows(const double* const* in, double* const* out, const BoxSteps& box)
{
    const int64_t n = box.n;
    if (n <= 0)
        return;
    const int w = box.w, before = box.before, after = box.after;
    double sum[kRows] = {};
    for (int64_t i = std::max<int64_t>(-before, box.first); i <= after && i < box.last; ++i)
        for (int g = 0; g < kRows; ++g)
            sum[g] += in[g][i - box.first];
    const double* at[kRows];
    for (int g = 0; g < kRows; ++g)
        at[g] = in[g] - box.first;
    for_each_stretch(box, [&](int64_t from, int64_t to, bool store, bool add, bool take) {
        if (store)
            along_steps_rows<true>(at, out, sum, w, from, to, 1 + after, before, add, take);
        else
            along_steps_rows<false>(at, out, sum, w, from, to, 1 + after, before, add, take);
    });
}

// One step of the box filter across rows for the columns [begin, end): out = sum / w (when
// kept), then the row entering the window added and the one leaving it taken away (when given).
void across_step(double* __restrict sum, double* __restrict out, const double* __restrict in_row,
    const double* __restrict out_row, double w, size_t begin, size_t end)
{
    if (out) {
        if (in_row && out_row)
            for (size_t j = begin; j < end; ++j) {
                out[j] = sum[j] / w;
                sum[j] = sum[j] + in_row[j] - out_row[j];
            }
        else
            for (size_t j = begin; j < end; ++j) {
                out[j] = sum[j] / w;
                if (in_row)
                    sum[j] += in_row[j];
                if (out_row)
                    sum[j] -= out_row[j];
            }
        return;
    }
    if (in_row)
        for (size_t j = begin; j < end; ++j)
            sum[j] += in_row[j];
    if (out_row)
        for (size_t j = begin; j < end; ++j)
            sum[j] -= out_row[j];
}

// The box filter of uniform_blur across the rows of a matrix (rows of `stride` doubles, one
// after another; `in` is the row at position first), each column on its own, with the same
// additions in the same order, but summing into one buffer instead of a vector a step. Only
// the columns [column_begin, column_end) are filtered.
void blur_across(const double* in, double* out, size_t stride, double* sum, const BoxSteps& box, size_t column_begin,
    size_t column_end)
{
    const int64_t n = box.n;
    const int before = box.before, after = box.after;
    auto row = [&](int64_t i) -> const double* {
        if (i >= box.first && i < box.last)
            return in + size_t(i - box.first) * stride;
        return box.mirror ? in + size_t(mirrored_index(i, n)) * stride : nullptr;
    };
    std::fill(sum + column_begin, sum + column_end, 0.0);
    for (int64_t i = -before; i <= after; ++i)
        if (const double* v = row(i))
            across_step(sum, nullptr, v, nullptr, box.w, column_begin, column_end);
    for (int64_t k = 0; k < box.end; ++k)
        across_step(sum, k >= box.keep ? out + size_t(k) * stride : nullptr, row(k + 1 + after), row(k - before), box.w,
            column_begin, column_end);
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
    // The matrix as if padded with zeros, in two flat buffers that the passes take turns at
    // filling: the first pass reads the matrix's rows and the zeros around them are never
    // stored, every other element is written before it is read.
    const std::unique_ptr<double[]> work(new double[R * C]), temp(new double[R * C]);
    std::vector<double> sum(C);
    for (int i = 0; i < 3; ++i) {
        // The first passes see samples only inside the matrix, the last ones need only its own
        // rows and columns.
        const bool first = i == 0, last = i == 2;
        const size_t keep_c = last ? pad_c : 0, end_c = last ? pad_c + columns : C;
        const size_t keep_r = last ? pad_r : 0, end_r = last ? pad_r + rows : R;
        const size_t first_c = first ? pad_c : 0, last_c = first ? pad_c + columns : C;
        const size_t first_r = first ? pad_r : 0, last_r = first ? pad_r + rows : R;
        const BoxSteps along(
            int64_t(C), b[size_t(i)], mirror, int64_t(keep_c), int64_t(end_c), int64_t(first_c), int64_t(last_c));
        const auto row_in = [&](size_t r) { return first ? matrix[r - pad_r].data() : work.get() + r * C; };
        size_t r = first_r;
        if (!mirror)
            for (; r + kRows <= last_r; r += kRows) {
                const double* in[kRows];
                double* out[kRows];
                for (int g = 0; g < kRows; ++g)
                    in[g] = row_in(r + size_t(g)), out[g] = temp.get() + (r + size_t(g)) * C;
                blur_along_rows(in, out, along);
            }
        for (; r < last_r; ++r)
            blur_along(row_in(r), temp.get() + r * C, along);
        const BoxSteps across(
            int64_t(R), a[size_t(i)], mirror, int64_t(keep_r), int64_t(end_r), int64_t(first_r), int64_t(last_r));
        blur_across(temp.get() + first_r * C, work.get(), C, sum.data(), across, keep_c, end_c);
    }
    auto out = boost::make_shared<DoubleMatrix>(rows);
    for (size_t r = 0; r < rows; ++r) {
        const double* from = work.get() + (r + pad_r) * C + pad_c;
        (*out)[r].assign(from, from + columns);
    }
    return out;
}

} // namespace common
