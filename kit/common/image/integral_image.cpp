#include "image/integral_image.h"

#include <cmath>
#include <sstream>

namespace common {

namespace {

constexpr std::array<uint8_t, 256> make_transitions()
{
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int b = 0; b < 7; ++b)
            t[v] += ((v >> b) & 1) != ((v >> (b + 1)) & 1);
    return t;
}

// Table of a measure given per pixel: T[y][x] = T[y-1][x] + running row sum.
template <class Measure>
std::vector<int> integrate(int w, int h, Measure m)
{
    std::vector<int> t(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        int run = 0;
        int* row = t.data() + size_t(y) * w;
        const int* above = y ? row - w : nullptr;
        for (int x = 0; x < w; ++x) {
            run += m(x, y);
            row[x] = run + (above ? above[x] : 0);
        }
    }
    return t;
}

// Pixel values as a plain grid; binary rows are unpacked once (with any indent).
std::vector<uint8_t> grid_of(const Image& image)
{
    const int w = image.width(), h = image.height();
    std::vector<uint8_t> g(size_t(w) * size_t(h));
    const ImageType t = image.type();
    for (int y = 0; y < h; ++y) {
        uint8_t* out = g.data() + size_t(y) * w;
        const unsigned char* row = image.get_nth_line(y);
        if (t == IMAGE_TYPE_BINARY) {
            const int64_t i = image.get_indent();
            for (int x = 0; x < w; ++x)
                out[x] = (row[(i + x) >> 3] >> (7 - ((i + x) & 7))) & 1;
        } else if (t == IMAGE_TYPE_GREY) {
            std::copy_n(row, w, out);
        }
    }
    return g;
}

} // namespace

const std::array<uint8_t, 256> nb_transitions_one_byte = make_transitions();

IntegralImage::IntegralImage(const Image& image, Mode mode, Version version, int distance)
    : width_(image.width()), height_(image.height())
{
    const int w = width_, h = height_;
    const ImageType type = image.type();
    const bool binary = type == IMAGE_TYPE_BINARY, grey = type == IMAGE_TYPE_GREY;
    switch (mode) {
    case SUM_OF_BLACK_PIXELS: {
        if (!binary && !grey)
            break;
        const auto g = grid_of(image);
        black_ = integrate(w, h, [&](int x, int y) {
            const uint8_t v = g[size_t(y) * w + x];
            return binary ? int(v) : int(v < 129);
        });
        break;
    }
    case SUM_OF_TRANSITIONS:
    case SUM_OF_HORIZONTAL_AND_VERTICAL_TRANSITIONS: {
        if (!binary && !grey)
            break;
        const auto g = grid_of(image);
        auto v = [&](int x, int y) { return int(g[size_t(y) * w + x]); };
        if (binary || mode == SUM_OF_HORIZONTAL_AND_VERTICAL_TRANSITIONS) {
            const int threshold = binary ? 0 : 39;
            horizontal_ = integrate(w, h, [&](int x, int y) { return x >= 1 && std::abs(v(x, y) - v(x - 1, y)) > threshold; });
            vertical_ = integrate(w, h, [&](int x, int y) { return y >= 1 && std::abs(v(x, y) - v(x, y - 1)) > threshold; });
            if (binary && mode == SUM_OF_HORIZONTAL_AND_VERTICAL_TRANSITIONS && version == FROM_BINARY_SUBSAMPLE_FACTOR_8) {
                // Two samples per band of eight: its first and its last column (row).
                auto samples = [](int n) {
                    std::vector<int> s;
                    for (int g0 = 0; g0 < n; g0 += 8) {
                        s.push_back(g0);
                        const int last = std::min(g0 + 7, n - 1);
                        if (last != g0)
                            s.push_back(last);
                    }
                    return s;
                };
                const auto cols = samples(w), rows = samples(h);
                auto sub = [&](const std::vector<int>& full) {
                    std::vector<int> t(rows.size() * cols.size());
                    for (size_t j = 0; j < rows.size(); ++j)
                        for (size_t i = 0; i < cols.size(); ++i)
                            t[j * cols.size() + i] = full[size_t(rows[j]) * w + size_t(cols[i])];
                    return t;
                };
                horizontal_ = sub(horizontal_);
                vertical_ = sub(vertical_);
                width_ = int(cols.size());
                height_ = int(rows.size());
            }
            break;
        }
        // Grey edge runs: horizontal with the length rule, vertical per column across rows.
        std::vector<int> hmark(size_t(w) * size_t(h)), hlen(size_t(w) * size_t(h)), vmark(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            EdgeRun run;
            for (int x = 1; x < w; ++x)
                run.step(x, v(x - 1, y), v(x, y), true, [&](int k, int length) {
                    if (length < 9) {
                        hmark[size_t(y) * w + k] = 1;
                        hlen[size_t(y) * w + k] = length;
                    }
                });
        }
        for (int x = 0; x < w; ++x) {
            EdgeRun run;
            for (int y = 1; y < h; ++y)
                run.step(y, v(x, y - 1), v(x, y), true, [&](int k, int) { vmark[size_t(k) * w + x] = 1; });
        }
        horizontal_ = integrate(w, h, [&](int x, int y) { return hmark[size_t(y) * w + x]; });
        vertical_ = integrate(w, h, [&](int x, int y) { return vmark[size_t(y) * w + x]; });
        if (version != SLOW)
            edge_lengths_ = integrate(w, h, [&](int x, int y) { return hlen[size_t(y) * w + x]; });
        break;
    }
    case SUM_OF_TRANSITIONS_WITH_FIXED_NEIGHBOUR_DISTANCE: {
        if (!grey || distance < 1)
            break;
        width_ = int(std::ceil(float(w) / float(distance)));
        height_ = int(std::ceil(float(h) / float(distance)));
        const int d = distance;
        auto s = [&](int k, int j) { return int(image.get_nth_line(j * d)[k * d]); };
        horizontal_ = integrate(width_, height_, [&](int k, int j) { return k >= 1 && std::abs(s(k, j) - s(k - 1, j)) > 39; });
        vertical_ = integrate(width_, height_, [&](int k, int j) { return j >= 1 && std::abs(s(k, j) - s(k, j - 1)) > 39; });
        break;
    }
    case NO_TABLE:
        break;
    case HORIZONTAL_SUM_OF_SEGMENTS: {
        if (!grey)
            break;
        std::vector<int> m(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            const unsigned char* row = image.get_nth_line(y);
            int c = 0;
            for (int x = 0; x < w; ++x) {
                const int prev = x ? row[x - 1] : row[0];
                if (std::abs(row[x] - prev) > 20) {
                    c = 0;
                } else {
                    ++c;
                    if (c > 10)
                        m[size_t(y) * w + x] = c / 10;
                }
            }
        }
        segments_ = integrate(w, h, [&](int x, int y) { return m[size_t(y) * w + x]; });
        break;
    }
    default: // white pixels, also for unknown modes
        white_ = integrate(w, h, [&](int x, int y) { return image.get_pixel(x, y) > 244; });
        break;
    }
}

int IntegralImage::window(const std::vector<int>& t, const Point& a, const Point& b) const
{
    const int w = width_;
    auto at = [&](int x, int y) { return t[size_t(y) * w + x]; };
    int sum = at(b.x, b.y);
    if (a.y - 1 >= 0)
        sum -= at(b.x, a.y - 1);
    if (a.x - 1 >= 0)
        sum -= at(a.x - 1, b.y);
    if (a.x - 1 >= 0 && a.y - 1 >= 0)
        sum += at(a.x - 1, a.y - 1);
    return sum;
}

bool IntegralImage::operator==(const IntegralImage& other) const
{
    if (horizontal_ != other.horizontal_ || vertical_ != other.vertical_)
        return false;
    return black_.empty() || black_ == other.black_;
}

void IntegralImage::print_table(std::ostream& out, const std::vector<int>& table) const
{
    std::ostringstream text;
    for (int y = 0; y < height_; ++y) {
        text << "\n[ ";
        for (int x = 0; x < width_; ++x)
            text << table[size_t(y) * width_ + x] << " ";
        text << "]\n";
    }
    text << "\n";
    out << text.str();
}

} // namespace common
