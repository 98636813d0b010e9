// One-pixel morphology, black-proportion normalization, distances, projections, the Hough
// accumulator, segment images and statistics of common::Image.
#include "base/basic_exception.h"
#include "image/convolution.h"
#include "image/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace common {

// ---- one-pixel morphology ------------------------------------------------------------------

namespace {
// The eight neighbour terms of byte k of row r of a copy (rows of bw bytes); outside is white.
struct Neighbours {
    const BasicImage& copy;
    int bw, h;
    uint8_t byte(int r, int k) const
    {
        if (r < 0 || r >= h || k < 0 || k >= bw)
            return 0;
        return copy.get_nth_line(r)[k];
    }
    uint8_t left(int r, int k) const { return uint8_t(byte(r, k) >> 1 | byte(r, k - 1) << 7); }
    uint8_t right(int r, int k) const { return uint8_t(byte(r, k) << 1 | byte(r, k + 1) >> 7); }
};
} // namespace

void Image::dilate_in_place()
{
    const int w = width(), h = height();
    if (w == 0 || h == 0)
        return;
    BasicImage copy(*this);
    const int bw = copy.byte_width();
    if (w / 8 < bw)
        for (int y = 0; y < h; ++y)
            copy.get_nth_line(y)[w / 8] &= zero_at_nth_position_in_byte[w % 8];
    const Neighbours n{copy, bw, h};
    for (int y = 0; y < h; ++y) {
        unsigned char* row = get_nth_line(y);
        for (int k = 0; k < bw; ++k)
            row[k] |= n.byte(y - 1, k) | n.byte(y + 1, k) | n.left(y - 1, k) | n.right(y - 1, k) | n.left(y, k) |
                      n.right(y, k) | n.left(y + 1, k) | n.right(y + 1, k);
    }
}

void Image::dilate()
{
    BasicImage grown({ width() + 2, height() + 2 }, type(), x_resolution(), y_resolution());
    grown.add(*this, BasicCoordinate<double>(1, 1));
    grown.dilate_in_place();
    swap(grown);
}

void Image::erode()
{
    const int h = height();
    if (h <= 0)
        return;
    BasicImage copy(*this);
    const int bw = copy.byte_width();
    for (int y = 0; y < h; ++y)
        std::memcpy(get_nth_line(y), copy.get_nth_line(y), size_t(bw));
    std::memset(get_nth_line(0), 0, size_t(bw));
    const Neighbours n{copy, bw, h};
    for (int y = 1; y < h - 1; ++y) {
        unsigned char* row = get_nth_line(y);
        for (int k = 0; k < bw; ++k)
            row[k] &= n.byte(y - 1, k) & n.byte(y + 1, k) & n.left(y - 1, k) & n.right(y - 1, k) & n.left(y, k) &
                      n.right(y, k) & n.left(y + 1, k) & n.right(y + 1, k);
    }
    if (h >= 2)
        std::memset(get_nth_line(h - 1), 0, size_t(bw));
}

bool Image::normalize_image_with_given_proportion_of_black_pixels(double target, double tolerance, int blur_size)
{
    // Each round removes or adds a ring of pixels, so the loop ends.
    for (;;) {
        const int n = nb_black_pixels();
        if (n == 0)
            return false;
        const double area = double(width()) * height();
        const double p = n / area;
        if (p - tolerance > target) {
            BasicImage eroded(*this);
            eroded.erode();
            const double q = eroded.nb_black_pixels() / area;
            if (target > q - tolerance) {
                blur_and_threshold_to_approach_given_proportion_of_black_pixels(blur_size, target);
                return true;
            }
            swap(eroded);
        } else if (target > p + tolerance) {
            BasicImage dilated(*this);
            dilated.dilate_in_place();
            const double q = dilated.nb_black_pixels() / area;
            if (q + tolerance > target) {
                blur_and_threshold_to_approach_given_proportion_of_black_pixels(blur_size, target);
                return true;
            }
            swap(dilated);
        } else {
            return true;
        }
    }
}

void Image::blur_and_threshold_to_approach_given_proportion_of_black_pixels(int blur_size, double target)
{
    auto blurred = blur(*this, double(blur_size));
    const uint8_t t = blurred->find_best_threshold_to_reach_given_proportion_of_black_pixel(0, target);
    blurred->from_grey_to_binary(t);
    swap(*blurred);
}

uint8_t Image::find_best_threshold_to_reach_given_proportion_of_black_pixel(int, double target) const
{
    const double total = double(width()) * height();
    int low = 0, high = 255, t = 127, best = 127;
    double best_error = 256.0;
    const BasicImage grey(*this);
    for (;;) {
        BasicImage binary = grey.copy();
        binary.from_grey_to_binary(t);
        const double d = binary.nb_black_pixels() / total - target;
        if (d > 0)
            high = t;
        else
            low = t;
        if (best_error > std::fabs(d)) {
            best = t;
            best_error = std::fabs(d);
        }
        t = low + (high - low) / 2;
        if (high - low <= 1)
            return uint8_t(best);
    }
}

// ---- counts and distances ------------------------------------------------------------------

namespace {
// Σ popcount(op(a, b)) over the bits indent .. indent + width - 1 of every row.
template <class Op>
int count_pairs(const Image& a, const Image& b, Op op)
{
    const int w = a.width();
    if (w <= 0)
        return 0;
    const int64_t i = a.get_indent(), last = i + w - 1;
    const int64_t fb = i >> 3, lb = last >> 3;
    const uint8_t head = mask_n_zeros_left[i & 7], tail = mask_n_zeros_right[7 - (last & 7)];
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const unsigned char* p = a.get_nth_line(y);
        const unsigned char* q = b.get_nth_line(y);
        for (int64_t k = fb; k <= lb; ++k) {
            uint8_t m = 0xFF;
            if (k == fb)
                m &= head;
            if (k == lb)
                m &= tail;
            n += nb_black_pixels_one_byte[uint8_t(op(p[k], q[k]) & m)];
        }
    }
    return n;
}

int dilations_to_cover(const Image& covered, const Image& grown_from, int limit)
{
    BasicImage grown(grown_from);
    int a = 0;
    while (a < limit && covered.nb_black_pixels_no_match(grown) != 0) {
        grown.dilate_in_place();
        ++a;
    }
    return a;
}
} // namespace

int Image::nb_black_pixels_no_match(const Image& other) const
{
    return count_pairs(*this, other, [](uint8_t p, uint8_t q) { return uint8_t(p & ~q); });
}

int Image::nb_black_pixels_no_match_slow(const Image& other) const
{
    int n = 0;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            n += get_pixel(x, y) == 1 && other.get_pixel(x, y) == 0;
    return n;
}

int Image::get_nb_pixels_different(const Image& other) const
{
    return count_pairs(*this, other, [](uint8_t p, uint8_t q) { return uint8_t(p ^ q); });
}

int Image::hausdorff_distance(const Image& other, int limit) const
{
    return std::max(dilations_to_cover(*this, other, limit), dilations_to_cover(other, *this, limit));
}

int Image::hausdorff_distance_with_modified_image_to_dilate(const Image& first, const Image& second,
                                                            const Image& third, int limit) const
{
    return std::max(dilations_to_cover(*this, third, limit), dilations_to_cover(second, first, limit));
}

bool Image::hausdorff_distance_lower_or_equals_to(const Image& other, int distance) const
{
    BasicImage grown_other(other);
    for (int k = 0; k < distance; ++k)
        grown_other.dilate_in_place();
    if (nb_black_pixels_no_match(grown_other) != 0)
        return false;
    BasicImage grown_this(*this);
    for (int k = 0; k < distance; ++k)
        grown_this.dilate_in_place();
    return other.nb_black_pixels_no_match(grown_this) == 0;
}

int Image::fast_distance_based_on_hausdorff(const Image& other, const Image* this_to_dilate,
                                            const Image* other_to_dilate) const
{
    BasicImage a(this_to_dilate ? *this_to_dilate : *this);
    BasicImage b(other_to_dilate ? *other_to_dilate : other);
    a.dilate_in_place();
    b.dilate_in_place();
    return nb_black_pixels_no_match(b) + other.nb_black_pixels_no_match(a);
}

int Image::find_smallest_distance_to_black_pixel(int x, int y, int limit) const
{
    if (get_pixel(x, y) == 1)
        return 0;
    const int w = width(), h = height();
    for (int d = 1; d <= limit; ++d) {
        for (int row : {y - d, y + d}) {
            if (row < 0 || row >= h)
                continue;
            for (int c = std::max(0, x - d); c <= std::min(w - 1, x + d); ++c)
                if (get_pixel(c, row) == 1)
                    return d;
        }
        for (int col : {x - d, x + d}) {
            if (col < 0 || col >= w)
                continue;
            for (int r = std::max(0, y - d + 1); r < std::min(y + d, h); ++r)
                if (get_pixel(col, r) == 1)
                    return d;
        }
    }
    return limit;
}

double Image::precise_distance_with_coefs(const Image& other) const
{
    double sum = 0;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) {
            const unsigned a = get_pixel(x, y), b = other.get_pixel(x, y);
            if (a == b)
                continue;
            const int d = a == 1 ? other.find_smallest_distance_to_black_pixel(x, y, 10)
                                 : find_smallest_distance_to_black_pixel(x, y, 10);
            sum += double(d) * d;
        }
    return sum;
}

void Image::find_additional_black_pixels(const Image& first, const Image& second)
{
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            set_pixel(x, y, first.get_pixel(x, y) == 1 && second.get_pixel(x, y) == 0 ? 1 : 0);
}

bool current_pixel_has_at_least_one_intern_pixel_in_neighborhood(const std::vector<std::vector<int>>& labels, int row,
                                                                 int column)
{
    static constexpr int offsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (const auto& o : offsets)
        if (labels[size_t(row + o[0])][size_t(column + o[1])] == 2)
            return true;
    return false;
}

void Image::horizontal_projection(std::vector<int>&) const
{
    throw common::KitError(
        "Function horizontal_and_vertical_projection does not work for now on image of type different from "
        "BasicImage.");
}

void Image::vertical_projection(std::vector<int>&) const
{
    throw common::KitError(
        "Function horizontal_and_vertical_projection does not work for now on image of type different from "
        "BasicImage.");
}

// ---- Hough accumulator ---------------------------------------------------------------------

void Image::fill_accumulator_hough_transform_with_given_accumulator_sizes(std::vector<int>& accumulator, int angles,
                                                                          int distances) const
{
    accumulator.resize(size_t(std::max(angles, 0)) * size_t(std::max(distances, 0)));
    if (angles <= 0)
        return;
    std::vector<double> sines(static_cast<size_t>(angles)), cosines(static_cast<size_t>(angles));
    for (int k = 0; k < angles; ++k) {
        const double theta = double(k) / angles * 3.1415926;
        sines[size_t(k)] = std::sin(theta);
        cosines[size_t(k)] = std::cos(theta);
    }
    const double diagonal = std::sqrt(double(width()) * width() + double(height()) * height());
    const int cx = width() / 2, cy = height() / 2;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) {
            if (get_pixel(x, y) == 0)
                continue;
            for (int k = 0; k < angles; ++k) {
                const double rho = cosines[size_t(k)] * (x - cx) + sines[size_t(k)] * (y - cy);
                const int j = int((rho / diagonal + 0.5) * distances + 0.5);
                if (j >= 0 && j < distances)
                    ++accumulator[size_t(k) * size_t(distances) + size_t(j)];
            }
        }
}

void Image::fill_accumulator_hough_transform(std::vector<int>& accumulator, int& angles, int& distances) const
{
    angles = 360;
    distances = int(std::sqrt(double(width()) * width() + double(height()) * height()));
    fill_accumulator_hough_transform_with_given_accumulator_sizes(accumulator, angles, distances);
}

// ---- segment images ------------------------------------------------------------------------

std::vector<uint8_t> segment_levels(int min, int max)
{
    const int n = max - min + 1;
    std::vector<uint8_t> levels(size_t(std::max(n, 1)), 0);
    double v = 255;
    for (int m = 0; m + 1 < n; ++m) {
        v -= 256.0 / n;
        levels[size_t(m)] = uint8_t(int(v));
    }
    return levels;
}

namespace {
void segment_image(const Image& self, Image& result, int min, int max, bool horizontal)
{
    BasicImage g;
    if (self.type() == IMAGE_TYPE_BINARY)
        g.create_grey_level_from_binary(self);
    else
        g = BasicImage(self);
    const auto levels = segment_levels(min, max);
    auto level = [&](int length) { return levels[size_t(std::min(length - min, int(levels.size()) - 1))]; };
    BasicImage r({ self.width(), self.height() }, IMAGE_TYPE_GREY, self.x_resolution(), self.y_resolution());
    r.set_all_pixels_to_white();
    auto darken = [&](const std::pair<int, int>& p, uint8_t v) {
        if (r.get_pixel(p.first, p.second) > v)
            r.set_pixel(p.first, p.second, v);
    };
    const int outer = horizontal ? self.height() : self.width();
    const int inner = horizontal ? self.width() : self.height();
    BasicImage::Points points, kept;
    for (int o = 0; o < outer; ++o)
        for (int i = 0; i + min < inner; ++i) {
            int x = horizontal ? i : o, y = horizontal ? o : i;
            if (g.get_pixel(x, y) != 0)
                continue;
            int to_beat = horizontal ? self.width() : self.height();
            kept.clear();
            bool forward = true;
            for (;;) {
                int shifts = 0, straight = 0, length;
                if (horizontal)
                    length = forward
                                 ? g.process_horizontal_segment_left_to_right_from_point(min, y, x, shifts, points, straight)
                                 : g.process_horizontal_segment_right_to_left_from_point(min, y, x, shifts, points, i,
                                                                                          straight);
                else
                    length = forward ? g.process_vertical_segment_from_point_downward(min, y, x, shifts, points, straight)
                                     : g.process_vertical_segment_from_point_upward(min, y, x, shifts, points, i,
                                                                                     straight);
                if (straight >= min && straight > 0)
                    for (int k = 0; k < straight && k < int(points.size()); ++k)
                        darken(points[size_t(k)], level(straight));
                if (length > 0 && shifts < to_beat && shifts < length / 3) {
                    kept.assign(points.begin(), points.begin() + length);
                    to_beat = shifts;
                    forward = !forward;
                } else {
                    break;
                }
            }
            if (!kept.empty() && int(kept.size()) >= min)
                for (const auto& p : kept)
                    darken(p, level(int(kept.size())));
        }
    result.swap(r);
}
} // namespace

void Image::create_image_only_horizontal_segment(Image& result, int min, int max) const
{
    segment_image(*this, result, min, max, true);
}

void Image::create_image_only_vertical_segment(Image& result, int min, int max) const
{
    segment_image(*this, result, min, max, false);
}

// ---- statistics ----------------------------------------------------------------------------

ImageStatsMappingTables::ImageStatsMappingTables()
    : position_sums(100 * 256), square_sums(100 * 256)
{
    for (int k = 0; k < 100; ++k)
        for (int v = 0; v < 256; ++v) {
            int s = 0, q = 0;
            for (int b = 0; b < 8; ++b)
                if ((v >> (7 - b)) & 1) {
                    s += 8 * k + b;
                    q += (8 * k + b) * (8 * k + b);
                }
            position_sums[size_t(k) * 256 + size_t(v)] = s;
            square_sums[size_t(k) * 256 + size_t(v)] = q;
        }
}

void Image::fast_image_stats(double& mean_x, double& mean_y, double& dev_x, double& dev_y,
                             const boost::shared_ptr<ImageStatsMappingTables>* tables) const
{
    boost::shared_ptr<ImageStatsMappingTables> own;
    const ImageStatsMappingTables* t = tables && *tables ? tables->get() : nullptr;
    if (!t) {
        own.reset(new ImageStatsMappingTables());
        t = own.get();
    }
    double n = 0, sx = 0, sxx = 0, sy = 0, syy = 0;
    const int w = width();
    const int64_t i = get_indent();
    if (w > 0) {
        const int64_t last = i + w - 1, fb = i >> 3, lb = last >> 3;
        const uint8_t head = mask_n_zeros_left[i & 7], tail = mask_n_zeros_right[7 - (last & 7)];
        for (int y = 0; y < height(); ++y) {
            const unsigned char* row = get_nth_line(y);
            double c = 0;
            for (int64_t k = fb; k <= lb; ++k) {
                uint8_t v = row[k];
                if (k == fb)
                    v &= head;
                if (k == lb)
                    v &= tail;
                if (!v)
                    continue;
                const int count = nb_black_pixels_one_byte[v];
                c += count;
                if (i == 0 && k < 100) {
                    sx += t->position_sums[size_t(k) * 256 + v];
                    sxx += t->square_sums[size_t(k) * 256 + v];
                } else {
                    for (int b = 0; b < 8; ++b)
                        if ((v >> (7 - b)) & 1) {
                            const double col = double(8 * k + b - i);
                            sx += col;
                            sxx += col * col;
                        }
                }
            }
            n += c;
            sy += c * y;
            syy += c * double(y) * y;
        }
    }
    mean_x = mean_y = dev_x = dev_y = 0;
    if (n == 0)
        return;
    const double vx = (sxx - sx * sx / n) / n, vy = (syy - sy * sy / n) / n;
    if (vx < 0 || vy < 0)
        return;
    mean_x = sx / n;
    mean_y = sy / n;
    dev_x = std::sqrt(vx) + 0.25;
    dev_y = std::sqrt(vy) + 0.25;
}

Image& Image::operator*=(double factor)
{
    for (int y = 0; y < height(); ++y) {
        unsigned char* row = get_nth_line(y);
        for (int x = 0; x < width(); ++x)
            row[x] = uint8_t(int64_t(row[x] * factor) & 0xFF);
    }
    return *this;
}

} // namespace common
