// The line normalizer against a plain reference kept here: pixel by pixel through the virtual
// accessors, the matrix smoothed across with the generic box filter. Any bit of the normalized
// picture, of the centre line or of the measured height that differs fails.
#include "line_normalizer.h"
#include "smoothing.h"

#include "engines.h"

#include "image/convolution.h"
#include "image/scaling.h"
#include "image/directional_morphology.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

using common::BasicImage;
using common::ImageSize;

int clamp_byte(double v)
{
    const auto t = static_cast<int64_t>(std::max(-1.0, std::min(v, 256.0)));
    return int(std::clamp<int64_t>(t, 0, 255));
}

bool is_black(const common::Image& binary, int x, int y) { return binary.get_pixel(x, y) != 0; }

common::DoubleMatrix reference_smooth_2D(const common::DoubleMatrix& matrix, double sigma_across,
                                         double sigma_along, bool mirror = false)
{
    const auto a = common::gaussian_box_widths(sigma_across);
    const auto b = common::gaussian_box_widths(sigma_along);
    const size_t rows = matrix.size(), columns = matrix[0].size();
    const size_t pad_r = mirror ? 0 : size_t(a[2]), pad_c = mirror ? 0 : size_t(b[2]);
    const size_t R = rows + 2 * pad_r, C = columns + 2 * pad_c;
    common::DoubleMatrix work(R, std::vector<double>(C, 0.0)), temp(R, std::vector<double>(C, 0.0));
    for (size_t r = 0; r < rows; ++r)
        std::copy(matrix[r].begin(), matrix[r].end(), work[r + pad_r].begin() + std::ptrdiff_t(pad_c));
    const std::vector<double> zeros(C, 0.0);
    for (int i = 0; i < 3; ++i) {
        for (size_t r = 0; r < R; ++r)
            common::uniform_blur(work[r].begin(), int(C), temp[r].begin(), 0.0, b[size_t(i)], mirror);
        common::uniform_blur(temp.begin(), int(R), work.begin(), zeros, a[size_t(i)], mirror);
    }
    common::DoubleMatrix out(rows, std::vector<double>(columns));
    for (size_t r = 0; r < rows; ++r)
        std::copy(work[r + pad_r].begin() + std::ptrdiff_t(pad_c),
                  work[r + pad_r].begin() + std::ptrdiff_t(pad_c + columns), out[r].begin());
    return out;
}

struct Reference {
    std::vector<int> center_line;
    int height_before_rescale = 0;
    int enlargement = 1;
    boost::shared_ptr<BasicImage> normalized;
};

// Whether `under_ink`, the given ink among the grey values `around`, leaves out no more than a
// quarter as many pixels as dark as its median as it holds (a fixed level's cut).
bool reference_is_cut(const std::vector<int>& around, std::vector<int> under_ink)
{
    if (under_ink.empty())
        return false;
    std::sort(under_ink.begin(), under_ink.end());
    const int median = under_ink[under_ink.size() / 2];
    const auto as_dark = std::count_if(around.begin(), around.end(), [&](int g) { return g <= median; });
    const auto as_dark_held = std::count_if(under_ink.begin(), under_ink.end(), [&](int g) { return g <= median; });
    return double(as_dark - as_dark_held) <= 0.25 * double(as_dark_held);
}

// The ink of a grey line: the given binary's, except around a column (the columns within a line
// height) where more than 30 % of it is lighter than the midpoint of the 90th and the 2nd
// percentiles of the grey there, where it is a cut (a stretch it leaves empty is one where the
// whole line's given ink is) holding less than half of the pixels at or below the core level
// (midway between the 2nd percentile and that midpoint), and on a line where it has no ink:
// there the pixels at or below that midpoint, where the two percentiles lie 24 levels apart. An
// enlarged line takes the columns where the given ink is a cut from the line before its
// enlargement (`cut_before`, `scale`); `cut` receives this line's.
BasicImage reference_ink(const BasicImage& grey, const BasicImage& given, const std::vector<bool>* cut_before = nullptr,
    int scale = 1, std::vector<bool>* cut = nullptr)
{
    const int W = grey.width(), H = grey.height();
    bool faint = true;
    std::vector<int> line_grey, line_ink;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            faint = faint && !is_black(given, x, y);
            line_grey.push_back(int(grey.get_pixel(x, y)));
            if (is_black(given, x, y))
                line_ink.push_back(int(grey.get_pixel(x, y)));
        }
    const bool line_cut = reference_is_cut(line_grey, line_ink);
    BasicImage ink(ImageSize { W, H }, common::IMAGE_TYPE_BINARY, 300, 300);
    ink.set_all_pixels_to_white();
    for (int x = 0; x < W; ++x) {
        std::vector<int> around, under_ink;
        for (int c = std::max(0, x - H); c <= std::min(W - 1, x + H); ++c)
            for (int y = 0; y < H; ++y) {
                around.push_back(int(grey.get_pixel(c, y)));
                if (is_black(given, c, y))
                    under_ink.push_back(int(grey.get_pixel(c, y)));
            }
        std::sort(around.begin(), around.end());
        const int paper = around[size_t(0.9 * double(around.size()))];
        const int dark = around[size_t(0.02 * double(around.size()))];
        const int middle = (paper + dark) / 2;
        const bool contrast = paper - dark >= 24;
        const auto pale = std::count_if(under_ink.begin(), under_ink.end(), [&](int g) { return g > middle; });
        const bool a_cut = cut_before ? bool((*cut_before)[size_t(x / scale)])
            : under_ink.empty()       ? line_cut
                                      : reference_is_cut(around, under_ink);
        if (cut)
            cut->push_back(a_cut);
        const int core = (dark + middle) / 2;
        const auto dark_all = std::count_if(around.begin(), around.end(), [&](int g) { return g <= core; });
        const auto dark_held = std::count_if(under_ink.begin(), under_ink.end(), [&](int g) { return g <= core; });
        const bool lost_dark = a_cut && double(dark_held) < 0.5 * double(dark_all);
        const bool given_kept = !faint && !(contrast && (double(pale) > 0.3 * double(under_ink.size()) || lost_dark));
        for (int y = 0; y < H; ++y)
            if (given_kept ? is_black(given, x, y) : contrast && int(grey.get_pixel(x, y)) <= middle)
                ink.set_pixel(x, y, 1);
    }
    return ink;
}

bool reference_has_ink(const BasicImage& binary)
{
    for (int y = 0; y < binary.height(); ++y)
        for (int x = 0; x < binary.width(); ++x)
            if (is_black(binary, x, y))
                return true;
    return false;
}

void reference_measure(const BasicImage& binary, Reference& r)
{
    const int H = binary.height(), W = binary.width();
    const int full_blocks = W / 8, rest = W % 8;
    const int blocks = full_blocks + (rest ? 1 : 0);
    common::DoubleMatrix D(size_t(blocks), std::vector<double>(size_t(H), 0.0));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (is_black(binary, x, y))
                D[size_t(x / 8)][size_t(y)] += 1.0;
    for (int b = 0; b < blocks; ++b)
        for (double& v : D[size_t(b)])
            v /= b < full_blocks ? 8.0 : double(rest);
    const auto S = reference_smooth_2D(D, H / 8, H / 2.0);
    std::vector<int> rows;
    for (int b = 0; b < blocks; ++b) {
        double best = 0.0;
        int row = 0;
        for (int y = 0; y < H; ++y)
            if (S[size_t(b)][size_t(y)] > best) {
                best = S[size_t(b)][size_t(y)];
                row = y;
            }
        rows.insert(rows.end(), size_t(b < full_blocks ? 8 : rest), row);
    }
    r.center_line = *common::fast_gaussian_smooth(rows, 0.3 * H, true);
    int64_t sum = 0, n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (is_black(binary, x, y)) {
                sum += std::abs(y - r.center_line[size_t(x)]);
                ++n;
            }
    r.height_before_rescale = n == 0 ? H : int(8 * sum / n + 1);
}

boost::shared_ptr<BasicImage> reference_dewrap(const BasicImage& image, const Reference& r)
{
    const int hb = r.height_before_rescale, half = hb / 2;
    auto out = boost::make_shared<BasicImage>(ImageSize{image.width(), hb}, image.type(), 300, 300);
    out->set_all_pixels_to_white();
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < hb; ++y) {
            const int s = r.center_line[size_t(x)] - half + y;
            if (s >= 0 && s < image.height())
                out->set_pixel(x, y, image.get_pixel(x, s));
        }
    return out;
}

// Null when the reference finds no ink or no paper to stretch between.
boost::shared_ptr<BasicImage> reference_contrast(const BasicImage& binary, const BasicImage& grey,
                                                 const LineNormalizer& helper)
{
    const int W = grey.width(), H = grey.height();
    std::vector<int> ink_sum(size_t(W), 0), ink_count(size_t(W), 0), paper_sum(size_t(W), 0),
        paper_count(size_t(W), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int g = int(grey.get_pixel(x, y));
            if (is_black(binary, x, y)) {
                ink_sum[size_t(x)] += g;
                ++ink_count[size_t(x)];
            } else {
                paper_sum[size_t(x)] += g;
                ++paper_count[size_t(x)];
            }
        }
    ink_sum = *common::fast_window_sum(ink_sum, 3 * H);
    ink_count = *common::fast_window_sum(ink_count, 3 * H);
    paper_sum = *common::fast_window_sum(paper_sum, 3 * H);
    paper_count = *common::fast_window_sum(paper_count, 3 * H);
    if (!helper.propagate_if_below_threshold(ink_sum, ink_count, 5) ||
        !helper.propagate_if_below_threshold(paper_sum, paper_count, 5))
        return {};
    std::vector<double> gain(static_cast<size_t>(W)), offset(static_cast<size_t>(W));
    for (size_t x = 0; x < size_t(W); ++x) {
        const int dark = ink_sum[x] / ink_count[x], light = paper_sum[x] / paper_count[x];
        gain[x] = light == dark ? 1.0 : double(255 + 50 - 50) / double(light - dark);
        offset[x] = light == dark ? 0.0 : double(255 + 50) - light * gain[x];
    }
    auto out = boost::make_shared<BasicImage>(ImageSize{W, H}, grey.type(), 300, 300);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            out->set_pixel(x, y, unsigned(clamp_byte(grey.get_pixel(x, y) * gain[size_t(x)] + offset[size_t(x)])));
    return out;
}

Reference reference_normalize(const BasicImage& binary, const BasicImage* grey, bool paper_after_cut_end)
{
    Reference r;
    LineNormalizer helper(32, 10000);
    boost::shared_ptr<BasicImage> G;
    if (!grey) {
        reference_measure(binary, r);
        const auto D = reference_dewrap(binary, r);
        G = boost::make_shared<BasicImage>();
        G->create_grey_level_from_binary(*D);
    } else {
        std::vector<bool> cut;
        BasicImage ink = reference_ink(*grey, binary, nullptr, 1, &cut);
        if (!reference_has_ink(ink))
            ink = binary.copy();
        reference_measure(ink, r);
        BasicImage line = grey->copy();
        // A line measured lower than the 32 rows is enlarged (bicubic, shared), at most 4 times.
        const int enlarge = std::min(4, (32 + r.height_before_rescale - 1) / r.height_before_rescale);
        if (enlarge > 1) {
            line = common::ImageNormalization::resize_bicubic(line, enlarge * line.width(), enlarge * line.height())
                       ->copy();
            const BasicImage given
                = common::ImageNormalization::resize_bicubic(binary, line.width(), line.height())->copy();
            BasicImage enlarged_ink = reference_ink(line, given, &cut, enlarge);
            ink = reference_has_ink(enlarged_ink)
                ? std::move(enlarged_ink)
                : common::ImageNormalization::resize_bicubic(ink, line.width(), line.height())->copy();
            reference_measure(ink, r);
            r.enlargement = enlarge;
        }
        auto N = reference_contrast(ink, line, helper);
        if (!N)
            return r;
        BasicImage M = ink.copy();
        const int n = ink.height() / 5 + 1;
        common::dilate_n_pixels_hor(M, n);
        common::dilate_n_pixels_vert(M, n);
        for (int y = 0; y < N->height(); ++y)
            for (int x = 0; x < N->width(); ++x)
                if (!is_black(M, x, y))
                    N->set_pixel(x, y, 255);
        G = reference_dewrap(*N, r);
    }
    // Borders and scaling are shared, untouched by the faster paths.
    const auto B = helper.add_white_borders(*G, paper_after_cut_end && r.enlargement == 1);
    r.normalized = helper.scale(*B);
    return r;
}

struct Shape {
    int width, height;
    int ink_percent; // of the pixels near the writing's middle
    bool wavy;       // a baseline that drifts, so the centre line bends
};

// A line of random glyph-like ink on paper with grey noise, from a fixed seed.
void make_line(const Shape& s, unsigned seed, BasicImage& binary, BasicImage& grey)
{
    std::mt19937 gen(seed);
    binary = BasicImage(ImageSize{s.width, s.height}, common::IMAGE_TYPE_BINARY, 300, 300);
    binary.set_all_pixels_to_white();
    grey = BasicImage(ImageSize{s.width, s.height}, common::IMAGE_TYPE_GREY, 300, 300);
    for (int x = 0; x < s.width; ++x) {
        const double middle = s.height / 2.0 + (s.wavy ? s.height / 4.0 * std::sin(x / 37.0) : 0.0);
        for (int y = 0; y < s.height; ++y) {
            const bool near = std::abs(y - middle) <= s.height / 3.0 + 0.5;
            const bool ink = near && int(gen() % 100) < s.ink_percent;
            if (ink)
                binary.set_pixel(x, y, 1);
            grey.set_pixel(x, y, ink ? unsigned(gen() % 90) : unsigned(150 + gen() % 106));
        }
    }
}

// The paper of the line's right half in shadow, and the binary image the grey at or below 128:
// there it takes much of the paper for ink.
void dim_right_half(BasicImage& grey, BasicImage& binary)
{
    constexpr int kShadow = 100, kFixedLevel = 128;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            int g = int(grey.get_pixel(x, y));
            if (2 * x >= grey.width())
                g = std::max(0, g - kShadow);
            grey.set_pixel(x, y, unsigned(g));
            binary.set_pixel(x, y, g <= kFixedLevel ? 1 : 0);
        }
}

class LineNormalizerEquivalence : public ::testing::TestWithParam<Shape> {};

TEST_P(LineNormalizerEquivalence, SameBitsAsTheReference)
{
    const Shape s = GetParam();
    enum class Kind { Grey, Binary, DimmedGrey };
    for (unsigned seed = 1; seed <= 3; ++seed)
        for (const Kind kind : { Kind::Grey, Kind::Binary, Kind::DimmedGrey }) {
            const bool use_grey = kind != Kind::Binary;
            const bool alone = seed % 2 == 1; // paper after a cut end on lines read alone
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " ink " << s.ink_percent << "% seed "
                                            << seed << " kind " << int(kind) << " alone " << alone);
            BasicImage binary, grey;
            make_line(s, seed * 7919u + unsigned(s.width), binary, grey);
            if (kind == Kind::DimmedGrey)
                dim_right_half(grey, binary);
            const Reference want = reference_normalize(binary, use_grey ? &grey : nullptr, alone);
            LineNormalizer normalizer(32, 10000);
            normalizer.set_paper_after_cut_end(alone);
            const auto got = normalizer.normalize_line(binary, use_grey ? &grey : nullptr);
            ASSERT_EQ(bool(want.normalized), bool(got));
            if (!got)
                continue;
            ASSERT_NE(normalizer.get_center_line(), nullptr);
            EXPECT_EQ(*normalizer.get_center_line(), want.center_line);
            EXPECT_EQ(
                normalizer.get_normalized_image_height_before_rescale(), want.height_before_rescale / want.enlargement);
            ASSERT_EQ(got->width(), want.normalized->width());
            ASSERT_EQ(got->height(), want.normalized->height());
            ASSERT_EQ(got->type(), want.normalized->type());
            for (int y = 0; y < got->height(); ++y)
                ASSERT_TRUE(std::equal(got->get_nth_line(y), got->get_nth_line(y) + got->width(),
                                       want.normalized->get_nth_line(y)))
                    << "row " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(LineShapes, LineNormalizerEquivalence,
                         ::testing::Values(Shape{1, 1, 100, false}, Shape{1, 40, 50, false}, Shape{40, 1, 50, false},
                                           Shape{2, 3, 60, false}, Shape{7, 12, 40, false}, Shape{8, 16, 40, true},
                                           Shape{9, 16, 40, true}, Shape{17, 5, 30, false},
                                           Shape{333, 31, 25, true}, Shape{640, 48, 20, true},
                                           Shape{1203, 64, 15, true}, Shape{4999, 20, 25, true},
                                           Shape{60, 200, 30, true}, Shape{300, 40, 0, false},
                                           Shape{300, 40, 100, false}));

// The matrix smoothing alone, zero-padded and mirrored, on sizes down to one sample and
// windows wider than the matrix; rows a whole number of the rows filtered together and rows
// left over past them.
TEST(SmoothingEquivalence, MatrixSameBitsAsTheGenericBoxFilter)
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    for (const auto& [rows, columns] : std::vector<std::pair<int, int>> {
             { 1, 1 }, { 1, 9 }, { 9, 1 }, { 2, 2 }, { 3, 40 }, { 5, 121 }, { 40, 3 }, { 150, 32 }, { 640, 7 },
             { 8, 64 }, { 16, 1 }, { 17, 90 }, { 23, 200 }, { 460, 96 } })
        for (const double sigma_across : {0.0, 1.0, 4.0, 30.0})
            for (const double sigma_along : { 0.0, 0.7, 2.5, 16.0, 45.0 })
                for (const bool mirror : {false, true}) {
                    SCOPED_TRACE(testing::Message() << rows << "x" << columns << " sigmas " << sigma_across << ","
                                                    << sigma_along << (mirror ? " mirrored" : " padded"));
                    common::DoubleMatrix m(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(columns)));
                    for (auto& row : m)
                        for (double& v : row)
                            v = value(gen);
                    const auto got = common::fast_gaussian_smooth_2D(m, sigma_across, sigma_along, mirror);
                    const auto want = reference_smooth_2D(m, sigma_across, sigma_along, mirror);
                    ASSERT_EQ(got->size(), want.size());
                    for (size_t r = 0; r < want.size(); ++r) {
                        ASSERT_EQ((*got)[r].size(), want[r].size());
                        // Every bit, the sign of a zero too.
                        EXPECT_EQ(std::memcmp((*got)[r].data(), want[r].data(), want[r].size() * sizeof(double)), 0)
                            << "row " << r;
                    }
                }
}

// The contrast stretch of every pixel against the plain formula, on levels of every kind: ink
// darker or lighter than paper, equal levels, the extremes, row widths around the four-pixel
// steps.
TEST(ContrastEquivalence, StretchSameBytesAsThePlainFormula)
{
    std::mt19937 gen(23);
    LineNormalizer normalizer(32, 10000);
    for (const int width : { 1, 3, 4, 5, 8, 13, 64, 301 })
        for (const auto& [above, below] : std::vector<std::pair<int, int>> { { 50, -50 }, { 20, -100 }, { 0, 0 } }) {
            SCOPED_TRACE(testing::Message() << "width " << width << " above " << above << " below " << below);
            BasicImage grey(ImageSize { width, 7 }, common::IMAGE_TYPE_GREY, 300, 300);
            for (int y = 0; y < grey.height(); ++y)
                for (int x = 0; x < width; ++x)
                    grey.set_pixel(x, y, unsigned(gen() % 256));
            std::vector<int> dark(static_cast<size_t>(width)), light(static_cast<size_t>(width));
            for (int x = 0; x < width; ++x) {
                const int kind = int(gen() % 4);
                dark[size_t(x)] = kind == 0 ? 0 : int(gen() % 256);
                light[size_t(x)] = kind == 1 ? dark[size_t(x)] : kind == 2 ? 255 : int(gen() % 256);
            }
            const auto got = normalizer.normalize_contrast(grey, dark, light, above, below);
            for (int y = 0; y < grey.height(); ++y)
                for (int x = 0; x < width; ++x) {
                    const int d = dark[size_t(x)], l = light[size_t(x)];
                    const double gain = l == d ? 1.0 : double(255 + above + below) / double(l - d);
                    const double offset = l == d ? 0.0 : double(255 + above) - l * gain;
                    ASSERT_EQ(got->get_pixel(x, y), unsigned(clamp_byte(grey.get_pixel(x, y) * gain + offset)))
                        << x << "," << y;
                }
        }
}

// The features of each normalized line against the column-by-column reading of the same
// Lanczos-scaled picture through the virtual accessor.
TEST(FeatureEquivalence, SameValuesAsTheColumnReference)
{
    for (const Shape s : {Shape{9, 16, 40, true}, Shape{640, 48, 20, true}, Shape{1203, 64, 15, true}}) {
        BasicImage binary, grey;
        make_line(s, 5u, binary, grey);
        LineNormalizer normalizer(32, 10000);
        const auto line = normalizer.normalize_line(binary, &grey);
        ASSERT_TRUE(line);
        for (const int column : {32, 20, 48}) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " column " << column);
            std::vector<double> want;
            const auto scaled = common::scale_image_lanczos_algorithm(
                *line, int(int64_t(line->width()) * column / line->height()), column);
            for (int x = 0; x < scaled->width(); ++x)
                for (int y = 0; y < scaled->height(); ++y)
                    want.push_back(1.0 - double(scaled->get_pixel(x, y)) / 128.0);
            std::vector<double> got;
            SimpleFeatureExtractor3(column).extract(*line, got, nullptr);
            EXPECT_EQ(got, want);
        }
    }
}

// ---- heavy ink -------------------------------------------------------------------------------

// The median width of the strokes running one way, by the straightforward walk: each column's (or
// row's) runs of ink at least `tall` long marked, then the marked runs across them measured.
int reference_stroke_width(const BasicImage& ink, bool upright, int tall, size_t fewest)
{
    const int along = upright ? ink.height() : ink.width(), across = upright ? ink.width() : ink.height();
    const auto at = [&](int a, int c) { return upright ? is_black(ink, c, a) : is_black(ink, a, c); };
    std::vector<std::vector<bool>> stroke(size_t(along), std::vector<bool>(size_t(across), false));
    for (int c = 0; c < across; ++c)
        for (int a = 0; a < along;) {
            int end = a;
            while (end < along && at(end, c))
                ++end;
            if (end - a >= tall)
                for (int v = a; v < end; ++v)
                    stroke[size_t(v)][size_t(c)] = true;
            a = std::max(end, a + 1);
        }
    std::vector<int> runs;
    for (int a = 0; a < along; ++a)
        for (int c = 0; c < across;) {
            int end = c;
            while (end < across && stroke[size_t(a)][size_t(end)])
                ++end;
            if (end > c)
                runs.push_back(end - c);
            c = std::max(end, c + 1);
        }
    if (runs.size() < fewest)
        return 0;
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

int reference_heavy_ink_excess(const BasicImage& ink, int measured_height)
{
    if (measured_height <= 0)
        return 0;
    const int tall = std::max(2, measured_height / 4);
    const int stem = reference_stroke_width(ink, true, tall, 50);
    if (stem == 0 || stem <= 0.095 * measured_height)
        return 0;
    const int bar = reference_stroke_width(ink, false, std::max(tall, 2 * stem + 1), 50);
    if (bar == 0 || stem >= 2.0 * bar)
        return 0;
    return int(std::lround((stem - 0.075 * measured_height) / 2));
}

// Each pixel the lightest grey of the (2n+1)-square around it within the picture.
BasicImage reference_thin_grey(const BasicImage& grey, int n)
{
    BasicImage out = grey.copy();
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            unsigned lightest = 0;
            for (int v = std::max(0, y - n); v <= std::min(grey.height() - 1, y + n); ++v)
                for (int u = std::max(0, x - n); u <= std::min(grey.width() - 1, x + n); ++u)
                    lightest = std::max(lightest, grey.get_pixel(u, v));
            out.set_pixel(x, y, lightest);
        }
    return out;
}

// A pixel stays ink when the whole square around it within the picture is ink.
BasicImage reference_thin_binary(const BasicImage& ink, int n)
{
    BasicImage out = ink.copy();
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x) {
            bool whole = true;
            for (int v = std::max(0, y - n); whole && v <= std::min(ink.height() - 1, y + n); ++v)
                for (int u = std::max(0, x - n); whole && u <= std::min(ink.width() - 1, x + n); ++u)
                    whole = is_black(ink, u, v);
            out.set_pixel(x, y, whole ? 1 : 0);
        }
    return out;
}

// A line of letters of stems and bars of random widths and heights, their ink spread by `spread`
// pixels as heavy print spreads it, with some specks; and its grey.
void make_heavy_line(int width, int height, int spread, unsigned seed, BasicImage& binary, BasicImage& grey)
{
    std::mt19937 gen(seed);
    binary = BasicImage(ImageSize { width, height }, common::IMAGE_TYPE_BINARY, 300, 300);
    binary.set_all_pixels_to_white();
    const auto fill = [&](int x0, int y0, int x1, int y1) {
        for (int y = std::max(0, y0 - spread); y < std::min(height, y1 + spread); ++y)
            for (int x = std::max(0, x0 - spread); x < std::min(width, x1 + spread); ++x)
                binary.set_pixel(x, y, 1);
    };
    const int top = height / 4, bottom = height * 3 / 4;
    for (int x = 1; x + 12 < width; x += 8 + int(gen() % 10)) {
        const int stem = 1 + int(gen() % std::max(1, height / 12 + 1)), bar = 1 + int(gen() % 3);
        const int w = 5 + int(gen() % 6);
        const int ascender = gen() % 3 == 0 ? height / 8 : top;
        fill(x, ascender, x + stem, bottom);
        if (gen() % 2)
            fill(x + w - stem, top, x + w, bottom);
        fill(x, top, x + w, top + bar);
        if (gen() % 3 == 0)
            fill(x, bottom - bar, x + w, bottom);
    }
    for (int k = 0; k < width / 20; ++k) {
        const int x = int(gen() % unsigned(std::max(1, width))), y = int(gen() % unsigned(std::max(1, height)));
        binary.set_pixel(x, y, 1);
    }
    grey = BasicImage(ImageSize { width, height }, common::IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grey.set_pixel(x, y, is_black(binary, x, y) ? unsigned(gen() % 90) : unsigned(150 + gen() % 106));
}

bool same_pixels(const BasicImage& a, const BasicImage& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.type() != b.type())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.get_pixel(x, y) != b.get_pixel(x, y))
                return false;
    return true;
}

// The heavy-ink measure and the thinning of grey and binary ink against the straightforward
// walks, on lines down to one pixel, squares wider than the line and ink up to its edges.
TEST(HeavyInkEquivalence, SameMeasureAndThinningAsTheReference)
{
    struct Case {
        int width, height, spread;
    };
    const Case cases[] = { { 1, 1, 0 }, { 1, 30, 2 }, { 30, 1, 0 }, { 9, 7, 1 }, { 17, 9, 3 }, { 200, 24, 0 },
        { 333, 40, 2 }, { 640, 64, 3 }, { 1000, 120, 5 } };
    int heavy = 0;
    for (const Case& c : cases)
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " spread " << c.spread << " seed " << seed);
            BasicImage binary, grey;
            make_heavy_line(c.width, c.height, c.spread, seed * 131u + unsigned(c.width), binary, grey);
            for (const int measured : { 1, c.height / 3 + 1, c.height / 2 + 1, c.height })
                EXPECT_EQ(heavy_ink_excess(binary, measured), reference_heavy_ink_excess(binary, measured))
                    << "measured height " << measured;
            heavy += heavy_ink_excess(binary, c.height / 2 + 1) > 0;
            for (const int n : { 1, 2, 3, 7, 40 }) {
                if (n > 7 && c.width * c.height > 20000)
                    continue; // the reference walks every square: a wide one on a small line only
                SCOPED_TRACE(testing::Message() << "n " << n);
                BasicImage thin = binary.copy(), light = grey.copy();
                thin_binary_ink(thin, n);
                thin_grey_ink(light, n);
                EXPECT_TRUE(same_pixels(thin, reference_thin_binary(binary, n)));
                EXPECT_TRUE(same_pixels(light, reference_thin_grey(grey, n)));
            }
        }
    EXPECT_GT(heavy, 3) << "the lines hold heavy ink to thin";
}

// A thinned line normalized again as it is gives the picture, measures and mapping a
// normalization without thinning gives.
TEST(HeavyInkEquivalence, UnthinnedLineIsTheLineNormalizedWithoutThinning)
{
    int thinned = 0;
    for (const int spread : { 0, 2, 4 })
        for (unsigned seed = 1; seed <= 4; ++seed)
            for (const bool alone : { false, true }) {
                SCOPED_TRACE(testing::Message() << "spread " << spread << " seed " << seed << " alone " << alone);
                BasicImage binary, grey;
                make_heavy_line(900, 60, spread, seed, binary, grey);
                LineNormalizer n(32, 10000), plain(32, 10000);
                n.set_paper_after_cut_end(alone);
                plain.set_paper_after_cut_end(alone);
                n.set_heavy_ink_thinning(true);
                const auto first = n.normalize_line(binary, &grey);
                const auto want = plain.normalize_line(binary, &grey);
                if (!n.thinned()) {
                    EXPECT_FALSE(n.normalize_unthinned()) << "nothing was thinned";
                    continue;
                }
                ++thinned;
                ASSERT_TRUE(first && want);
                const auto got = n.normalize_unthinned();
                ASSERT_TRUE(got);
                EXPECT_FALSE(n.thinned());
                EXPECT_TRUE(same_pixels(*got, *want));
                ASSERT_NE(n.get_center_line(), nullptr);
                EXPECT_EQ(*n.get_center_line(), *plain.get_center_line());
                EXPECT_EQ(n.get_normalized_image_height_before_rescale(),
                    plain.get_normalized_image_height_before_rescale());
                for (const double x : { 0.0, 17.5, 640.0 })
                    EXPECT_EQ(n.get_x_normalized_from_x_original_image(x), plain.get_x_normalized_from_x_original_image(x));
                EXPECT_FALSE(n.normalize_unthinned()) << "once only";
            }
    EXPECT_GT(thinned, 3) << "the heavy lines are thinned";
}

} // namespace
