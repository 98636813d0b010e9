#include "image/region_masks.h"

#include "image/circular_integral.h"
#include "image/directional_morphology.h"
#include "image/scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace common {

using P = BasicCoordinate<int>;

bool SpeckleDetector::is_window_containing_only_speckles(int area, int black, int inner_black, int horizontal,
                                                         int vertical)
{
    const bool enough = inner_black >= 2;
    const bool little = black <= area * 15 / 100;
    const bool surrounded = black - inner_black < 3;
    const bool only = std::abs(horizontal - vertical) < 3;
    if (debug) {
        min_black_failures += !enough;
        little_black_failures += !little;
        surrounded_by_white_failures += !surrounded;
        speckles_only_failures += !only;
    }
    return enough && little && surrounded && only;
}

bool SpeckleDetector::is_window_part_of_speckles_region(int area, int horizontal, int vertical) const
{
    const int t = area * 30 / 300;
    return t < horizontal && t < vertical;
}

void SpeckleDetector::print_counters() const
{
    std::cout << "\n";
    if (debug) {
        std::cout << "minBlackPixelsCheckFailed " << min_black_failures << "\n"
                  << "littleAmountOfBlackCheckFailed " << little_black_failures << "\n"
                  << "surroundedByWhiteCheckFailed " << surrounded_by_white_failures << "\n"
                  << "specklesOnlyCheckFailed " << speckles_only_failures << "\n";
    } else {
        std::cout << "Not counting - debug disabled \n";
    }
    std::cout.flush();
}

std::vector<BasicBox<double>> locate_speckles(const Image& page, int wx, int wy)
{
    std::vector<BasicBox<double>> found;
    const int W = page.width(), H = page.height();
    if (wx <= 0 || wy <= 0)
        return found;
    const IntegralImage black(page, IntegralImage::SUM_OF_BLACK_PIXELS, IntegralImage::FAST, 1);
    const IntegralImage transitions(page, IntegralImage::SUM_OF_HORIZONTAL_AND_VERTICAL_TRANSITIONS,
                                    IntegralImage::FAST, 1);
    auto consider = [&](int x0, int y0, int x1, int y1, int q) {
        const int b = black.get_black_pixel_sum_in_window(P(x0, y0), P(x1, y1));
        const int i = x1 - x0 >= 2 && y1 - y0 >= 2 ? black.get_black_pixel_sum_in_window(P(x0 + 1, y0 + 1), P(x1 - 1, y1 - 1)) : 0;
        const int h = transitions.get_horizontal_edges_sum_in_window(P(x0, y0), P(x1, y1));
        const int v = transitions.get_vertical_edges_sum_in_window(P(x0, y0), P(x1, y1));
        if (b <= q && i >= 2 && b - i < 3 && std::abs(h - v) < 3)
            found.emplace_back(x1, y1, x0, y0);
    };
    const int nx = W / wx, ny = H / wy, rx = W % wx, ry = H % wy;
    const int sx = int(0.5 * wx), sy = int(0.5 * wy);
    if (sx <= 0 || sy <= 0)
        return found;
    const int C = (W - sx) / wx + nx, R = (H - sy) / wy + ny;
    // Windows lie inside the page: skip any the half steps would push past its edge.
    auto inside = [&](int x1, int y1) { return x1 < W && y1 < H; };
    for (int r = 0; r < R; ++r) {
        const int y0 = r * sy, y1 = y0 + wy - 1;
        for (int c = 0; c < C; ++c)
            if (inside(c * sx + wx - 1, y1))
                consider(c * sx, y0, c * sx + wx - 1, y1, wx * wy * 15 / 100);
        if (rx > 2 && inside(nx * wx + rx - 1, y1))
            consider(nx * wx, y0, nx * wx + rx - 1, y1, wy * rx * 15 / 100);
    }
    if (ry > 2) {
        const int y0 = ny * wy, y1 = y0 + ry - 1;
        for (int c = 0; c < C; ++c)
            if (inside(c * sx + wx - 1, y1))
                consider(c * sx, y0, c * sx + wx - 1, y1, wx * ry * 15 / 100);
        if (rx > 2)
            consider(nx * wx, y0, nx * wx + rx - 1, y1, rx * ry * 15 / 100);
    }
    return found;
}

namespace {
boost::shared_ptr<BasicImage> speckle_mask(const Image& page, int wx, int wy, bool slow)
{
    const int W = page.width(), H = page.height();
    boost::shared_ptr<BasicImage> mask(new BasicImage({ W, H }, IMAGE_TYPE_BINARY, 300, 300));
    const int hx = (wx - 1) / 2, hy = (wy - 1) / 2;
    if (!slow && (hx >= W || hy >= H))
        return mask;
    const IntegralImage t = slow ? IntegralImage(page, IntegralImage::SUM_OF_TRANSITIONS, IntegralImage::SLOW, 1)
                                 : IntegralImage(page, IntegralImage::SUM_OF_HORIZONTAL_AND_VERTICAL_TRANSITIONS,
                                                 IntegralImage::FAST, 1);
    for (int y = 0; y < H; ++y) {
        const int y0 = std::max(0, y - hy), y1 = std::min(H - 1, y + hy);
        unsigned char* row = mask->get_nth_line(y);
        for (int x = 0; x < W; ++x) {
            const int x0 = std::max(0, x - hx), x1 = std::min(W - 1, x + hx);
            const int a = (x1 - x0 + 1) * (y1 - y0 + 1);
            const int limit = a * 30 / 300;
            if (t.get_horizontal_edges_sum_in_window(P(x0, y0), P(x1, y1)) > limit &&
                t.get_vertical_edges_sum_in_window(P(x0, y0), P(x1, y1)) > limit)
                row[x >> 3] |= one_at_nth_position_in_byte[x & 7];
        }
    }
    erode_n_pixels_hor(*mask, 4);
    erode_n_pixels_vert(*mask, 4);
    dilate_n_pixels_hor(*mask, 9);
    dilate_n_pixels_vert(*mask, 9);
    return mask;
}
} // namespace

boost::shared_ptr<BasicImage> create_speckled_region_mask_slow(const Image& page, int wx, int wy)
{
    return speckle_mask(page, wx, wy, true);
}

boost::shared_ptr<BasicImage> create_speckled_region_mask(const Image& page, int wx, int wy)
{
    return speckle_mask(page, wx, wy, false);
}

// Windows are read at their exact pixel positions, which are the positions of the subsampled
// tables for half-sizes that are multiples of 8 (the 65 x 65 windows of the despeckle step).
boost::shared_ptr<BasicImage> create_speckled_region_mask_with_subsampling(const Image& page, int p, int wx, int wy)
{
    const int W = page.width(), H = page.height();
    boost::shared_ptr<BasicImage> mask(new BasicImage({ W, H }, IMAGE_TYPE_BINARY, 300, 300));
    const int hx = (wx - 1) / 2, hy = (wy - 1) / 2;
    if (hx >= W || hy >= H)
        return mask;
    const float c = float(2.0 * p / 300);
    const IntegralImage t(page, IntegralImage::SUM_OF_HORIZONTAL_AND_VERTICAL_TRANSITIONS, IntegralImage::FAST, 1);
    const int bytes = (W + 7) / 8;
    for (int y = 0; y < H; y += 8) {
        const int y0 = std::max(0, y - hy), y1 = std::min(H - 1, y + hy);
        unsigned char* row = mask->get_nth_line(y);
        bool previous_marked = false;
        for (int k = 0; k < bytes; ++k) {
            const int x = 8 * k;
            const int x0 = std::max(0, x - hx), x1 = std::min(W - 1, x + hx);
            const int a = (x1 - x0 + 1) * (y1 - y0 + 1);
            const int limit = int(float(a) * c);
            const bool marked = t.get_horizontal_edges_sum_in_window(P(x0, y0), P(x1, y1)) > limit &&
                                t.get_vertical_edges_sum_in_window(P(x0, y0), P(x1, y1)) > limit;
            if (marked)
                row[k] = 0xFF;
            else if (previous_marked)
                row[k - 1] &= 0x80; // a run of marked bytes ends on its last byte's first pixel
            previous_marked = marked;
        }
        for (int r = y + 1; r < std::min(H, y + 8); ++r)
            std::memcpy(mask->get_nth_line(r), row, size_t(mask->byte_width()));
    }
    erode_n_pixels_hor(*mask, 4);
    erode_n_pixels_vert(*mask, 4);
    dilate_n_pixels_hor(*mask, 16);
    dilate_n_pixels_vert(*mask, 16);
    return mask;
}

boost::shared_ptr<BasicImage> create_speckled_region_mask_with_subsampling(unsigned char* buffer, int width,
                                                                          int height, int byte_width, int p, int wx,
                                                                          int wy)
{
    const BasicImage page(buffer, { width, height }, byte_width, IMAGE_TYPE_BINARY, 300, 300);
    return create_speckled_region_mask_with_subsampling(page, p, wx, wy);
}

// ---- dither masks --------------------------------------------------------------------------

void calculate_average_edge_length(const BasicImage& image, int width, int height, int& edges, int& average)
{
    const unsigned char* p = image.image();
    int direction = 0; // 1 rising, -1 falling; carried from one row to the next
    int64_t sum = 0;
    auto count = [&](int contrast, int length) {
        if (contrast >= 40 && length <= 8) {
            ++edges;
            sum += length;
        }
    };
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = p + int64_t(y) * width;
        int peak = row[0], valley = row[0], start = 0;
        for (int k = 1; k < width; ++k) {
            const int prev = row[k - 1], cur = row[k];
            if (cur > prev) {
                if (direction == -1) {
                    count(peak - prev, k - start);
                    valley = prev;
                    start = k;
                }
                direction = 1;
            } else if (cur < prev) {
                if (direction == 1) {
                    count(prev - valley, k - start);
                    peak = prev;
                    start = k;
                }
                direction = -1;
            } else if (direction != 0) {
                count(direction == 1 ? prev - valley : peak - prev, k - start);
                peak = valley = prev;
                start = k;
                direction = 0;
            }
        }
    }
    if (edges > 0)
        average = int(float(sum) / float(edges) + 0.5f);
}

void calculate_average_edge_length(const IntegralImage& integral, int width, int height, int& edges, int& average)
{
    edges = integral.get_horizontal_edges_sum_in_window(P(0, 0), P(width - 1, height - 1));
    const int lengths = integral.get_horizontal_edges_length_sum_in_window(P(0, 0), P(width - 1, height - 1));
    if (edges > 0)
        average = int(float(lengths) / float(edges) + 0.5f);
}

void apply_automatic_downsampling(const BasicImage& image, int edges, int average, IntegralImage& integral,
                                  BasicImage& work, int& factor, bool& fine)
{
    if (edges > 50 && average >= 3 && average <= 7) {
        work = downsample_image(image, average);
        integral = IntegralImage(work, IntegralImage::SUM_OF_TRANSITIONS, IntegralImage::FAST, 1);
        factor = average;
    } else if (average == 2) {
        fine = true;
    }
}

void scale_down_window_size(int& wx, int& wy, int factor)
{
    auto scale = [factor](int s) {
        s /= factor;
        if (s <= 16)
            s = 17;
        if (s % 2 == 0)
            ++s;
        return s;
    };
    wx = scale(wx);
    wy = scale(wy);
}

namespace
{

// The rounded mean length of `edges` edges of total length `length`; 0 without edges.
int mean_edge_length(int length, int edges) { return edges < 1 ? 0 : int(float(length) / float(edges) + 0.5f); }

// Whether a window N pixels wide holds dithering: more than `least` horizontal and vertical edges
// (fewer for a fine dither of short edges), about as many of each, and little length of
// segments.
bool dithered_window(int N, int least, int horizontal, int vertical, int segments, int edge_length, bool fine)
{
    const int e = edge_length;
    int g = N * N / 20;
    if (fine) {
        g = e * e * (N * N / 20);
        if (horizontal > 50 && e >= 2 && e <= 8)
            least /= e * e;
    }
    const bool balanced = vertical < horizontal ? 2 * horizontal <= 3 * vertical : 2 * vertical < 3 * horizontal;
    return segments < g && least < vertical && least < horizontal && balanced;
}

} // namespace

void construct_dithering_mask(boost::shared_ptr<BasicImage>& mask, int wx, int wy, const BasicImage& work,
                              const IntegralImage& full, const IntegralImage& work_transitions,
                              const IntegralImage& work_segments, int factor, bool fine, int& average_edge_length)
{
    const int W = work.width(), H = work.height();
    const int hx = (wx - 1) / 2, hy = (wy - 1) / 2;
    int64_t count = 0, sum = 0;
    for (int y = 0; y < H; ++y) {
        const int y0 = std::max(0, y - hy), y1 = std::min(H - 1, y + hy);
        unsigned char* row = mask->get_nth_line(y);
        for (int x = 0; x < W; ++x) {
            const int x0 = std::max(0, x - hx), x1 = std::min(W - 1, x + hx);
            const int a = (x1 - x0 + 1) * (y1 - y0 + 1), N = x1 - x0 + 1;
            const int h = work_transitions.get_horizontal_edges_sum_in_window(P(x0, y0), P(x1, y1));
            const int v = work_transitions.get_vertical_edges_sum_in_window(P(x0, y0), P(x1, y1));
            const int l = work_segments.get_segment_length_sum_in_window(P(x0, y0), P(x1, y1));
            const P f0(int(x0 * factor), int(y0 * factor)), f1(int(x1 * factor), int(y1 * factor));
            const int E = full.get_horizontal_edges_sum_in_window(f0, f1);
            const int S = full.get_horizontal_edges_length_sum_in_window(f0, f1);
            const int e = mean_edge_length(S, E);
            if (dithered_window(N, a / 20, h, v, l, e, fine)) {
                row[x] = 0;
                ++count;
                sum += e;
            }
        }
    }
    if (count > 0)
        average_edge_length = int(sum / count);
}

boost::shared_ptr<BasicImage> create_dithered_region_mask(const BasicImage& page, int& average_edge_length, int wx,
                                                          int wy, bool improve)
{
    const int W = page.width(), H = page.height();
    const IntegralImage full(page, IntegralImage::SUM_OF_TRANSITIONS, IntegralImage::FAST, 1);
    int edges = 0, average = 0;
    calculate_average_edge_length(full, W, H, edges, average);
    if (edges < 1)
        average = 0;
    BasicImage work = page.copy();
    IntegralImage work_transitions = full;
    int factor = 1;
    bool fine = false;
    apply_automatic_downsampling(page, edges, average, work_transitions, work, factor, fine);
    if (factor > 1)
        scale_down_window_size(wx, wy, factor);
    const IntegralImage segments(work, IntegralImage::HORIZONTAL_SUM_OF_SEGMENTS, IntegralImage::FAST, 1);
    boost::shared_ptr<BasicImage> mask(new BasicImage({ work.width(), work.height() }, IMAGE_TYPE_GREY, 300, 300));
    mask->set_all_pixels_to_white();
    construct_dithering_mask(mask, wx, wy, work, full, work_transitions, segments, factor, fine, average_edge_length);
    if (factor > 1)
        mask.reset(new BasicImage(upsample_image(*mask, factor, H, W)));
    if (improve)
        improve_mask_via_morphological_operators(mask);
    return mask;
}

namespace {
// Sum over the columns x0..x1 of the rows a ring holds for the window: the last row minus the
// row before the window (the ring's first row once the window has left the top).
int ring_sum(const CircularBuffer2D<int>& ring, bool below_top, int x0, int x1)
{
    const int* last = ring.last_row();
    if (!last)
        return 0;
    auto row_sum = [&](const int* r) { return r[x1] - (x0 > 0 ? r[x0 - 1] : 0); };
    return row_sum(last) - (below_top ? row_sum(ring.first_row()) : 0);
}
} // namespace

void construct_dithering_mask_circular_buffer(boost::shared_ptr<BasicImage>& mask, int wx, int wy,
                                              const BasicImage& full, const BasicImage& work, int factor, bool fine,
                                              int& average_edge_length, int column_step, int row_step)
{
    const int W = work.width(), H = work.height(), FH = full.height();
    const int hx = (wx - 1) / 2, hy = (wy - 1) / 2, f = factor;
    if (hx >= W || hy >= H)
        return;
    using Ring = IntegralImageCircularBuffer;
    Ring h_ring(work, hy + 1, 2 * hy + 2, Ring::HORIZONTAL_SUM_OF_TRANSITIONS, column_step);
    Ring v_ring(work, hy + 1, 2 * hy + 2, Ring::VERTICAL_SUM_OF_TRANSITIONS, column_step);
    Ring s_ring(work, hy + 1, 2 * hy + 2, Ring::HORIZONTAL_SUM_OF_SEGMENT_LENGTHS, column_step);
    Ring e_ring(full, f * hy + 1, f + 2 * f * hy + 1, Ring::HORIZONTAL_SUM_OF_TRANSITIONS, column_step);
    Ring l_ring(full, f * hy + 1, f + 2 * f * hy + 1, Ring::HORIZONTAL_SUM_OF_EDGE_LENGTHS, column_step);
    int next_full_row = f * hy + 1;
    int64_t count = 0, sum = 0;
    for (int y = 0; y < H; ++y) {
        if (y > 0) {
            if (y + hy <= H - 1) {
                for (Ring* r : {&h_ring, &v_ring, &s_ring})
                    r->insertNextRowToBuffer(work.get_nth_line(y + hy));
                for (int k = 0; k < f && next_full_row < FH; ++k, ++next_full_row) {
                    e_ring.insertNextRowToBuffer(full.get_nth_line(next_full_row));
                    l_ring.insertNextRowToBuffer(full.get_nth_line(next_full_row));
                }
            } else {
                for (Ring* r : {&h_ring, &v_ring, &s_ring, &e_ring, &l_ring})
                    r->popFirstLine();
            }
        }
        unsigned char* row = mask->get_nth_line(y);
        if (row_step > 1 && y % row_step != 0) {
            std::memcpy(row, mask->get_nth_line(y - 1), size_t(W));
            continue;
        }
        const int y0 = std::max(0, y - hy), y1 = std::min(H - 1, y + hy);
        const bool below_top = y0 >= 1;
        unsigned char decided = row[0];
        for (int x = 0; x < W; ++x) {
            if (column_step > 1 && x % column_step != 0) {
                row[x] = decided;
                continue;
            }
            const int x0 = std::max(0, x - hx), x1 = std::min(W - 1, x + hx);
            const int a = (x1 - x0 + 1) * (y1 - y0 + 1), N = x1 - x0 + 1;
            const int h = ring_sum(*h_ring.getIntegralTable(), below_top, x0, x1);
            const int v = ring_sum(*v_ring.getIntegralTable(), below_top, x0, x1);
            const int l = ring_sum(*s_ring.getIntegralTable(), below_top, x0, x1);
            const int fx0 = x0 * f, fx1 = std::min(full.width() - 1, x1 * f);
            const int E = ring_sum(*e_ring.getIntegralTable(), below_top, fx0, fx1);
            const int S = ring_sum(*l_ring.getIntegralTable(), below_top, fx0, fx1);
            const int e = mean_edge_length(S, E);
            if (dithered_window(N, int(0.05f * float(a)), h, v, l, e, fine)) {
                row[x] = 0;
                ++count;
                sum += e;
            }
            decided = row[x];
        }
    }
    if (count > 0)
        average_edge_length = int(sum / count);
}

boost::shared_ptr<BasicImage> create_dithered_region_mask_fast(const BasicImage& page, int& average_edge_length,
                                                               int wx, int wy, int column_step, int row_step,
                                                               bool improve)
{
    const int W = page.width(), H = page.height();
    int edges = 0, average = 0;
    calculate_average_edge_length(page, W, H, edges, average);
    if (edges == 0)
        average = 0;
    const bool fine = average == 2;
    BasicImage work;
    int factor = 1;
    if (edges >= 51 && average >= 3 && average <= 7) {
        work = downsample_image(page, average);
        scale_down_window_size(wx, wy, average);
        factor = average;
    } else {
        work.copy_from(page);
    }
    boost::shared_ptr<BasicImage> mask(new BasicImage({ work.width(), work.height() }, IMAGE_TYPE_GREY, 300, 300));
    mask->set_all_pixels_to_white();
    construct_dithering_mask_circular_buffer(mask, wx, wy, page, work, factor, factor > 1 ? false : fine,
                                             average_edge_length, column_step, row_step);
    if (factor > 1)
        mask.reset(new BasicImage(upsample_image(*mask, factor, H, W)));
    if (improve)
        improve_mask_via_morphological_operators(mask);
    return mask;
}

void improve_mask_via_morphological_operators(boost::shared_ptr<BasicImage>& mask)
{
    mask->from_grey_to_binary(128);
    close_n_pixels_hor(*mask, 60);
    close_n_pixels_vert(*mask, 60);
    erode_n_pixels_hor(*mask, 4);
    erode_n_pixels_vert(*mask, 4);
    dilate_n_pixels_hor(*mask, 9);
    dilate_n_pixels_vert(*mask, 9);
    const int xr = mask->x_resolution(), yr = mask->y_resolution();
    mask->from_binary_to_grey();
    mask->set_resolution(xr, yr);
}

unsigned upper_power_of_2(unsigned n)
{
    --n;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

} // namespace common
