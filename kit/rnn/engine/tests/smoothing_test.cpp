#include "smoothing.h"

#include "base/basic_exception.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{

using common::fast_gaussian_smooth;
using common::fast_uniform_blur;
using common::fast_window_sum;
using common::gaussian_box_widths;

std::vector<double> blur_double(const std::vector<double>& v, int w, bool mirror, double fill = 0.0)
{
    std::vector<double> out(v.size());
    common::uniform_blur(v.begin(), int(v.size()), out.begin(), fill, w, mirror);
    return out;
}

TEST(BoxFilter, CasesOfWidthsAndEnds)
{
    struct Case {
        std::vector<int> in;
        int w;
        bool mirror;
        std::vector<int> out;
    };
    const std::vector<Case> cases = {
        { { 5, -3, 7, 2 }, 1, true, { 5, -3, 7, 2 } },
        { { 1, 2, 3 }, 3, true, { 1, 2, 2 } },
        { { 0, 0, 4, 0, 0 }, 4, true, { 1, 1, 1, 1, 0 } }, // an even window reaches one further right
        { { 3, 3, 3 }, 3, false, { 2, 3, 2 } },
        { { 7, 7, 7, 7, 7 }, 6, true, { 7, 7, 7, 7, 7 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(*fast_uniform_blur(c.in, c.w, c.mirror), c.out) << "w=" << c.w;
    const auto d = blur_double({ 1, 2, 3 }, 3, true);
    EXPECT_DOUBLE_EQ(d[0], 4.0 / 3);
    EXPECT_DOUBLE_EQ(d[1], 2.0);
    EXPECT_DOUBLE_EQ(d[2], 8.0 / 3);
}

TEST(BoxFilter, WindowsWiderThanTwiceTheSignalStayInsideIt)
{
    // A constant signal mirrored stays constant whatever the width; a window many times the
    // signal's length must not read beyond it (ASan watches this).
    for (int n : { 1, 2, 3, 5 })
        for (int w : { 1, 2, 7, 10, 33, 101 }) {
            const std::vector<int> flat(size_t(n), 9);
            EXPECT_EQ(*fast_uniform_blur(flat, w, true), flat) << n << " " << w;
        }
    // Mirrored values are averages of the signal's own samples.
    const auto out = blur_double({ 0.0, 10.0 }, 41, true);
    for (double v : out) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 10.0);
    }
}

TEST(WindowSum, Cases)
{
    EXPECT_EQ(*fast_window_sum({ 1, 1, 1, 1 }, 3), (std::vector<int> { 2, 3, 3, 2 }));
    EXPECT_EQ(*fast_window_sum({ 1, 1, 1, 1 }, 4), (std::vector<int> { 3, 4, 3, 2 }));
    EXPECT_TRUE(fast_window_sum({}, 5)->empty());
    EXPECT_EQ(*fast_window_sum({ 2, 5 }, 99), (std::vector<int> { 7, 7 }));
}

TEST(Gaussian, PassWidths)
{
    struct Case {
        double sigma;
        std::array<int, 3> widths;
    };
    for (const Case& c : std::vector<Case> { { 1, { 1, 3, 3 } }, { 4, { 7, 9, 9 } }, { 9.6, { 19, 19, 21 } },
             { 16, { 31, 33, 33 } }, { 0, { 1, 1, 1 } } })
        EXPECT_EQ(gaussian_box_widths(c.sigma), c.widths) << c.sigma;
}

TEST(Gaussian, ConstantStaysAndMassIsKeptInside)
{
    const std::vector<int> flat(50, 40);
    EXPECT_EQ(*fast_gaussian_smooth(flat, 5.0, true), flat);
    // Very narrow signal smoothed with a large sigma (a line narrower than its height).
    const std::vector<int> narrow { 3, 3 };
    EXPECT_EQ(*fast_gaussian_smooth(narrow, 30.0, true), narrow);
    std::vector<double> spike(41, 0.0);
    spike[20] = 1.0;
    const auto s = fast_gaussian_smooth(spike, 3.0, false);
    EXPECT_NEAR(std::accumulate(s->begin(), s->end(), 0.0), 1.0, 1e-9);
    EXPECT_GT((*s)[20], (*s)[17]);
    EXPECT_NEAR((*s)[17], (*s)[23], 1e-12);
}

TEST(Gaussian2D, ZerosOutsideAndConstantWithMirroring)
{
    common::DoubleMatrix m(6, std::vector<double>(9, 2.0));
    const auto mirrored = common::fast_gaussian_smooth_2D(m, 2.0, 3.0, true);
    for (const auto& row : *mirrored)
        for (double v : row)
            EXPECT_NEAR(v, 2.0, 1e-12);
    const auto padded = common::fast_gaussian_smooth_2D(m, 2.0, 3.0, false);
    ASSERT_EQ(padded->size(), 6u);
    ASSERT_EQ((*padded)[0].size(), 9u);
    EXPECT_LT((*padded)[0][0], (*padded)[3][4]); // the corner sees the zeros outside
    EXPECT_NEAR((*padded)[3][4], (*padded)[2][4], 0.3);
    common::DoubleMatrix ragged { { 1.0, 2.0 }, { 1.0 } };
    EXPECT_THROW(common::fast_gaussian_smooth_2D(ragged, 1, 1, true), common::KitError);
}

} // namespace
