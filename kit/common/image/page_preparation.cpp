#include "image/page_preparation.h"

#include "base/basic_exception.h"
#include "image/byte_kernels.h"
#include "image/row_bands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace common {

int bilevel_bytes_per_row(int width) { return (width + 31) / 32 * 4; }

bool black_at(const std::vector<uint8_t>& bits, int bytes_per_row, int x, int y)
{
    return bits[size_t(y) * size_t(bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8));
}

void set_black(std::vector<uint8_t>& bits, int bytes_per_row, int x, int y)
{
    bits[size_t(y) * size_t(bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
}

namespace {

// The picture made anew, `width` x `height`, each pixel that of the old picture at source(x, y).
template <class Source>
void remap_picture(PagePixels& p, int width, int height, Source source)
{
    std::vector<uint8_t> out;
    if (p.bilevel) {
        const int bytes_per_row = bilevel_bytes_per_row(width);
        out.assign(size_t(bytes_per_row) * size_t(height), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto [sx, sy] = source(x, y);
                if (black_at(p.pixels, p.bytes_per_row, sx, sy))
                    set_black(out, bytes_per_row, x, y);
            }
        p.bytes_per_row = bytes_per_row;
    } else {
        out.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto [sx, sy] = source(x, y);
                out[size_t(y) * size_t(width) + size_t(x)] = p.pixels[size_t(sy) * size_t(p.width) + size_t(sx)];
            }
    }
    p.pixels = std::move(out);
    p.width = width, p.height = height;
}

bool fits(const PageLimits& limits, int64_t width, int64_t height)
{
    return width <= limits.side && height <= limits.side && width * height <= limits.area;
}

} // namespace

// Each new row (or column) is the nearest old one. Declared resolutions within a twentieth of
// each other are taken as square.
SquarePixels make_pixels_square(PagePixels& p, int x_dpi, int y_dpi, const PageLimits& limits)
{
    if (x_dpi < 50 || y_dpi < 50 || x_dpi > 1200 || y_dpi > 1200 || std::abs(x_dpi - y_dpi) * 20 <= std::max(x_dpi, y_dpi))
        return SquarePixels::AlreadySquare;
    const int dpi = std::max(x_dpi, y_dpi);
    const int64_t width = int64_t(p.width) * dpi / x_dpi, height = int64_t(p.height) * dpi / y_dpi;
    if (!fits(limits, width, height))
        return SquarePixels::TooLarge;
    remap_picture(p, int(width), int(height), [&](int x, int y) {
        return std::pair{std::min(p.width - 1, int(int64_t(x) * x_dpi / dpi)),
                         std::min(p.height - 1, int(int64_t(y) * y_dpi / dpi))};
    });
    p.dpi = dpi;
    p.stretched = true;
    return SquarePixels::Stretched;
}

// A scanner's dithered black and white draws grey as scattered single dots, on the paper and in
// the letters; the engine's zoning takes such a page for a picture and finds no text in it. Most
// of a dithered page's black pixels have no black neighbour, where a page of type has hardly any
// such pixel (a speck now and then).
bool dithered(const PagePixels& p)
{
    if (!p.bilevel || p.width < 3 || p.height < 3)
        return false;
    int64_t black = 0, alone = 0;
    for (int y = 1; y + 1 < p.height; ++y)
        for (int x = 1; x + 1 < p.width; ++x) {
            if (!black_at(p.pixels, p.bytes_per_row, x, y))
                continue;
            ++black;
            bool neighbour = false;
            for (int dy = -1; dy <= 1 && !neighbour; ++dy)
                for (int dx = -1; dx <= 1 && !neighbour; ++dx)
                    neighbour = (dx || dy) && black_at(p.pixels, p.bytes_per_row, x + dx, y + dy);
            alone += !neighbour;
        }
    constexpr int kAloneShare = 5; // a fifth of the black pixels, where type has under a hundredth
    return black > 0 && alone * kAloneShare >= black;
}

namespace {

// A page's grey smoothed by a binomial kernel across and then down, its edge pixels repeated
// beyond it, rounded; `at(x, y)` is the grey of a pixel of the page.
template <size_t N, typename Grey>
std::vector<uint8_t> binomial_smoothed(int w, int h, const std::array<int, N>& taps, const Grey& at)
{
    constexpr int half = int(N / 2);
    int total = 0;
    for (const int t : taps)
        total += t;
    total *= total;
    std::vector<int> across(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int k = 0; k < int(N); ++k)
                sum += taps[size_t(k)] * at(std::clamp(x + k - half, 0, w - 1), y);
            across[size_t(y) * size_t(w) + size_t(x)] = sum;
        }
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int k = 0; k < int(N); ++k)
                sum += taps[size_t(k)] * across[size_t(std::clamp(y + k - half, 0, h - 1)) * size_t(w) + size_t(x)];
            out[size_t(y) * size_t(w) + size_t(x)] = uint8_t((sum + total / 2) / total);
        }
    return out;
}

} // namespace

// The dots smoothed over about a pixel and a half (a binomial kernel of five taps, across and
// down), which the engine then binarizes as any grey page.
void smooth_dither_to_grey(PagePixels& p)
{
    p.pixels = binomial_smoothed(p.width, p.height, std::array{1, 4, 6, 4, 1},
                                 [&](int x, int y) { return black_at(p.pixels, p.bytes_per_row, x, y) ? 0 : 255; });
    p.bilevel = false;
    p.bytes_per_row = 0;
}

bool read_bits_as_grey(bool bilevel, bool stretched, int dpi)
{
    return bilevel && !stretched && dpi > 0 && dpi < kBitsReadAsGreyBelowDpi;
}

bool read_bits_as_grey(const PagePixels& p)
{
    return read_bits_as_grey(p.bilevel, p.stretched, p.dpi) && p.width > 0 && p.height > 0;
}

namespace {

// Paper (255) or ink (0) rows softened: the weights sum to 20, a row's ends and the page's
// first and last rows repeated beyond the edge.
std::vector<uint8_t> softened(const std::vector<uint8_t>& hard, int w, int h)
{
    std::vector<uint8_t> out(hard.size());
    for (int y = 0; y < h; ++y) {
        const uint8_t* up = hard.data() + size_t(std::max(0, y - 1)) * size_t(w);
        const uint8_t* row = hard.data() + size_t(y) * size_t(w);
        const uint8_t* down = hard.data() + size_t(std::min(h - 1, y + 1)) * size_t(w);
        uint8_t* to = out.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const int l = std::max(0, x - 1), r = std::min(w - 1, x + 1);
            const int sum = up[l] + 2 * up[x] + up[r] + 2 * row[l] + 8 * row[x] + 2 * row[r] + down[l] + 2 * down[x] +
                down[r];
            to[x] = uint8_t((sum + 10) / 20);
        }
    }
    return out;
}

} // namespace

void soften_bits_to_grey(PagePixels& p)
{
    if (!p.bilevel || p.width <= 0 || p.height <= 0)
        return;
    std::vector<uint8_t> hard(size_t(p.width) * size_t(p.height), 255);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (black_at(p.pixels, p.bytes_per_row, x, y))
                hard[size_t(y) * size_t(p.width) + size_t(x)] = 0;
    p.pixels = softened(hard, p.width, p.height);
    p.bilevel = false;
    p.bytes_per_row = 0;
}

std::vector<uint8_t> softened_black_and_white(const uint8_t* grey, int width, int height, size_t stride)
{
    if (!grey || width <= 0 || height <= 0 || stride < size_t(width))
        return {};
    std::vector<uint8_t> hard(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            hard[size_t(y) * size_t(width) + size_t(x)] = grey[size_t(y) * stride + size_t(x)] < 128 ? 0 : 255;
    return softened(hard, width, height);
}

// A dithered page made smaller in grey (a scanner's own reduction, a copy scaled down) keeps its
// dots' pattern: each pixel the mean of a few dots, the paper and the letters alternate between
// greys from one pixel to the next. The engine's binarization cuts that pattern into specks that
// its zoning takes for pictures. A pixel of such a page stands by 32 levels or more beyond each
// of its four neighbours, lighter or darker, at a fifth of its pixels; on a page of type, even a
// noisy one or one of letters a pixel thin, at under a fortieth. Every other row is looked at.
bool grey_dither_pattern(const PagePixels& p)
{
    constexpr int kStandOut = 32;
    constexpr int kPatternShare = 10; // a tenth of the pixels looked at
    if (p.bilevel || p.width < 3 || p.height < 3 || p.pixels.size() < size_t(p.width) * size_t(p.height))
        return false;
    int64_t looked = 0, standing = 0;
    const size_t w = size_t(p.width);
    for (int y = 1; y + 1 < p.height; y += 2) {
        const uint8_t* row = p.pixels.data() + size_t(y) * w;
        const uint8_t* up = row - w;
        const uint8_t* down = row + w;
        for (int x = 1; x + 1 < p.width; ++x) {
            const int v = row[x];
            const int lo = std::min({int(up[x]), int(down[x]), int(row[x - 1]), int(row[x + 1])});
            const int hi = std::max({int(up[x]), int(down[x]), int(row[x - 1]), int(row[x + 1])});
            standing += v + kStandOut <= lo || v >= hi + kStandOut;
        }
        looked += p.width - 2;
    }
    return looked > 0 && standing * kPatternShare >= looked;
}

// The pattern smoothed over its neighbours (a binomial kernel of three taps, across and down):
// a reduced page's letters are a few pixels thick, which a wider kernel would blur together.
void smooth_grey_pattern(PagePixels& p)
{
    const int w = p.width, h = p.height;
    if (p.bilevel || w <= 0 || h <= 0 || p.pixels.size() < size_t(w) * size_t(h))
        return;
    p.pixels = binomial_smoothed(w, h, std::array{1, 2, 1}, [&](int x, int y) { return int(p.pixels[size_t(y) * size_t(w) + size_t(x)]); });
}

// A page of light letters on a dark ground (a slide, a page printed in negative) is read as its
// negative: the engine finds light text on dark only in a block of a light page, and of a whole
// dark page it loses words. A page of dark type on paper has under a third of its pixels on the
// dark side of its Otsu level, a photograph of a page on a dark desk under two fifths, a negative
// page over nine tenths.
bool stretch_faint_ink(PagePixels& p)
{
    if (p.bilevel || p.width <= 0 || p.height <= 0 || p.pixels.size() < size_t(p.width) * size_t(p.height))
        return false;
    uint64_t histogram[256] = {};
    const size_t n = size_t(p.width) * size_t(p.height);
    add_byte_histogram(p.pixels.data(), n, histogram);
    // The grey below which `share` of the pixels darker than `below` lie.
    const auto level_below = [&](double share, int below) {
        uint64_t total = 0;
        for (int v = 0; v < below; ++v)
            total += histogram[v];
        const double wanted = share * double(total);
        double seen = 0;
        for (int v = 0; v < below; ++v) {
            seen += double(histogram[v]);
            if (seen >= wanted && seen > 0)
                return v;
        }
        return below;
    };
    const int paper = level_below(0.5, 256);
    const int marked = paper - kInkBelowPaper;
    if (marked <= 0)
        return false;
    uint64_t ink_pixels = 0;
    for (int v = 0; v < marked; ++v)
        ink_pixels += histogram[v];
    // The ink's typical grey and its darkest (of the pixels clearly darker than the paper: a strip
    // on a larger white sheet has as little ink as a page of a few words).
    if (double(ink_pixels) < kLeastInkShare * double(n) || level_below(kTypicalInk, marked) < kFaintInkGrey)
        return false;
    const int dark = level_below(kDarkestInk, marked);
    if (paper - dark < kFaintInkContrast)
        return false;
    uint8_t map[256];
    for (int v = 0; v < 256; ++v)
        map[v] = uint8_t(std::clamp((v - dark) * 255 / (paper - dark), 0, 255));
    for (size_t i = 0; i < n; ++i)
        p.pixels[i] = map[p.pixels[i]];
    return true;
}

bool invert_dark_ground(PagePixels& p, bool one_line)
{
    constexpr double kDarkGroundShare = 0.7, kDarkLineGroundShare = 0.5, kDarkLineEdgeShare = 0.5;
    const int w = p.width, h = p.height;
    int64_t dark = 0;
    uint8_t level = 0;
    if (p.bilevel) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                dark += black_at(p.pixels, p.bytes_per_row, x, y);
    } else {
        uint32_t histogram[256] = {};
        add_byte_histogram(p.pixels.data(), p.pixels.size(), histogram);
        bool separable = false;
        level = otsu_level(histogram, &separable);
        if (!separable)
            return false;
        for (int v = 0; v <= level; ++v)
            dark += histogram[v];
    }
    if (one_line) {
        if (w <= 0 || h <= 0 || double(dark) < kDarkLineGroundShare * double(w) * double(h))
            return false;
        const auto dark_at = [&](int x, int y) {
            return p.bilevel ? black_at(p.pixels, p.bytes_per_row, x, y)
                             : p.pixels[size_t(y) * size_t(w) + size_t(x)] <= level;
        };
        int64_t edge = 0, edgeDark = 0;
        for (int x = 0; x < w; ++x)
            for (const int y : {0, h - 1}) {
                ++edge;
                edgeDark += dark_at(x, y);
            }
        for (int y = 1; y + 1 < h; ++y)
            for (const int x : {0, w - 1}) {
                ++edge;
                edgeDark += dark_at(x, y);
            }
        if (double(edgeDark) < kDarkLineEdgeShare * double(edge))
            return false;
    } else if (double(dark) < kDarkGroundShare * double(w) * double(h)) {
        return false;
    }
    if (!p.bilevel) {
        for (uint8_t& v : p.pixels)
            v = uint8_t(255 - v);
        return true;
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* row = p.pixels.data() + size_t(y) * size_t(p.bytes_per_row);
        for (int i = 0; i < w / 8; ++i)
            row[i] = uint8_t(~row[i]);
        if (w % 8) // the bits past the row's last pixel stay white
            row[w / 8] = uint8_t(~row[w / 8] & (0xFF << (8 - w % 8)));
    }
    return true;
}

// The paper of each cell of k x k pixels of a grey page (cw x ch cells): the lightest pixel of the
// cells around it.
static std::vector<uint8_t> paper_of_cells(const PagePixels& p, int k, int cw, int ch)
{
    const int w = p.width, h = p.height;
    // A row of cells is taken k rows of pixels at once: each column of pixels first (a pass along
    // the rows that needs no cell), then each cell's k columns.
    std::vector<uint8_t> lightest(size_t(cw) * size_t(ch), 0), paper(size_t(cw) * size_t(ch), 0);
    std::vector<uint8_t> column(size_t(cw) * size_t(k), 0); // the row's pixels, then cells' padding
    const auto cell_rows = [&](int cy) { return std::min(h, (cy + 1) * k) - cy * k; };
    for (int cy = 0; cy < ch; ++cy) {
        std::fill(column.begin(), column.end(), 0);
        for (int y = cy * k, end = y + cell_rows(cy); y < end; ++y) {
            const uint8_t* g = p.pixels.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                column[size_t(x)] = std::max(column[size_t(x)], g[x]);
        }
        uint8_t* row = lightest.data() + size_t(cy) * size_t(cw);
        for (int c = 0; c < cw; ++c) {
            const uint8_t* q = column.data() + size_t(c) * size_t(k);
            uint8_t l = 0;
            for (int j = 0; j < k; ++j) // past the row's last pixel the padding's 0 changes no maximum
                l = std::max(l, q[j]);
            row[c] = l;
        }
    }
    // The lightest of the cells around: across the row, then down (a maximum over the
    // neighbours the map holds).
    std::vector<uint8_t> across(size_t(cw) * size_t(ch), 0);
    for (int y = 0; y < ch; ++y) {
        const uint8_t* l = lightest.data() + size_t(y) * size_t(cw);
        uint8_t* a = across.data() + size_t(y) * size_t(cw);
        for (int x = 0; x < cw; ++x)
            a[x] = std::max({l[std::max(0, x - 1)], l[x], l[std::min(cw - 1, x + 1)]});
    }
    for (int y = 0; y < ch; ++y) {
        const uint8_t* above = across.data() + size_t(std::max(0, y - 1)) * size_t(cw);
        const uint8_t* at = across.data() + size_t(y) * size_t(cw);
        const uint8_t* below = across.data() + size_t(std::min(ch - 1, y + 1)) * size_t(cw);
        uint8_t* m = paper.data() + size_t(y) * size_t(cw);
        for (int x = 0; x < cw; ++x)
            m[x] = std::max({above[x], at[x], below[x]});
    }
    return paper;
}

std::vector<int> skew_ink_map(const PagePixels& p, int& cw, int& ch)
{
    constexpr int kInkContrast = 50; // grey levels under the paper around
    // A grey page's cells are two pixels at least: the paper around a cell is looked for within a
    // cell of it, and a page declaring under 150 dpi may hold letters at twice that (a camera's
    // page straightened, a screenshot), whose blurred strokes are wider than a pixel each side.
    // A cell of one pixel then finds its paper inside the stroke, and the map only stray cells.
    const int k = p.bilevel ? std::max(1, p.dpi / 75) : std::max(2, p.dpi / 75);
    const int w = p.width, h = p.height;
    cw = (w + k - 1) / k, ch = (h + k - 1) / k;
    std::vector<int> cells(size_t(cw) * size_t(ch), 0);
    // Each row is walked a cell of k pixels at a time, the row of cells it falls in found once.
    const auto each_cell_of_row = [&](auto&& visit) {
        for (int c = 0, x = 0; c < cw; ++c, x += k)
            visit(c, x, std::min(w, x + k));
    };
    if (p.bilevel) {
        for (int y = 0; y < h; ++y) {
            int* row = cells.data() + size_t(y / k) * size_t(cw);
            each_cell_of_row([&](int c, int from, int to) {
                for (int x = from; x < to; ++x)
                    row[c] += black_at(p.pixels, p.bytes_per_row, x, y);
            });
        }
    } else {
        const std::vector<uint8_t> paper = paper_of_cells(p, k, cw, ch);
        const auto cell_rows = [&](int cy) { return std::min(h, (cy + 1) * k) - cy * k; };
        // Ink is darker than the paper under it by more than the contrast: g + contrast < paper,
        // that is g < paper - contrast, never where the paper is no lighter than the contrast.
        // The bounds a pixel is held to are laid along the row once a row of cells; each column
        // counts its ink over the k rows, then each cell its k columns.
        std::vector<uint8_t> bound(size_t(cw) * size_t(k), 0);
        std::vector<uint16_t> inked(size_t(cw) * size_t(k), 0);
        for (int cy = 0; cy < ch; ++cy) {
            const uint8_t* under = paper.data() + size_t(cy) * size_t(cw);
            for (int c = 0; c < cw; ++c)
                std::fill_n(bound.begin() + ptrdiff_t(c) * k, k, uint8_t(std::max(0, under[c] - kInkContrast)));
            std::fill(inked.begin(), inked.end(), 0);
            for (int y = cy * k, end = y + cell_rows(cy); y < end; ++y) {
                const uint8_t* g = p.pixels.data() + size_t(y) * size_t(w);
                for (int x = 0; x < w; ++x)
                    inked[size_t(x)] = uint16_t(inked[size_t(x)] + (g[x] < bound[size_t(x)]));
            }
            int* row = cells.data() + size_t(cy) * size_t(cw);
            for (int c = 0; c < cw; ++c) {
                const uint16_t* q = inked.data() + size_t(c) * size_t(k);
                int n = 0;
                for (int j = 0; j < k; ++j) // past the row's last pixel nothing was counted
                    n += q[j];
                row[c] = n;
            }
        }
    }
    return cells;
}

// The page's skew in degrees (its lines rising to the right positive), 0 when it has too little
// ink to tell: the angle at which the ink's rows, projected along it, are most unequal (lines
// and the gaps between them sharpest). Measured on a map of about 75 dpi, in steps of a fifth of
// a degree up to 15 degrees. Ink is what is clearly darker than the lightest paper around it, so
// that a shadow or a gradient across the page is no line of its own.
double page_skew_degrees(const PagePixels& p)
{
    int cw = 0, ch = 0;
    const std::vector<int> cells = skew_ink_map(p, cw, ch);
    std::vector<InkCell> ink;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            if (const int n = cells[size_t(y) * size_t(cw) + size_t(x)])
                ink.push_back({x, y, n});
    // A page of type inks under a third of its cells; a picture says nothing.
    if (ink.size() < 200 || ink.size() * 3 > cells.size())
        return 0.0;
    const std::vector<double> angles = skew_angles(), scores = skew_scores(ink, cw, ch);
    double best = 0.0, best_score = -1.0;
    for (size_t i = 0; i < scores.size(); ++i)
        if (scores[i] > best_score)
            best_score = scores[i], best = angles[i];
    // Sharpest at the end of the range: no lines at any angle of it.
    return std::abs(best) > kMostSkewDegrees - kSkewStepDegrees ? 0.0 : best;
}

std::vector<double> skew_angles()
{
    std::vector<double> angles;
    for (double a = -kMostSkewDegrees; a <= kMostSkewDegrees + 1e-9; a += kSkewStepDegrees)
        angles.push_back(a);
    return angles;
}

std::vector<double> skew_scores(const std::vector<InkCell>& ink, int columns, int rows)
{
    // The cells by columns (rows in order within each): at an angle all the cells of a column
    // move by the same number of rows, x tan rounded, found once for the column. That holds
    // wherever x tan lies clearly off a half: y + x tan, a double under 2^17, is then within
    // 2^-37 of its true value and rounds as x tan does. Within a hair of a half each cell is
    // rounded as it stands.
    constexpr double kHair = 1e-6;
    if (columns < 0 || rows < 0)
        throw KitError("skew scores of a map of negative size");
    std::vector<int> first(size_t(columns) + 1, 0);
    for (const InkCell& i : ink) {
        if (i.x < 0 || i.x >= columns || i.y < 0 || i.y >= rows)
            throw KitError("skew scores of an ink cell outside the map");
        ++first[size_t(i.x) + 1];
    }
    for (size_t x = 0; x < size_t(columns); ++x)
        first[x + 1] += first[x];
    std::vector<InkCell> by_column(ink.size());
    {
        std::vector<int> next(first.begin(), first.end() - 1);
        for (const InkCell& i : ink)
            by_column[size_t(next[size_t(i.x)]++)] = i;
    }
    // Each column's first and last row of ink.
    std::vector<int> top(size_t(columns), rows), bottom(size_t(columns), -1);
    for (const InkCell& i : ink) {
        top[size_t(i.x)] = std::min(top[size_t(i.x)], i.y);
        bottom[size_t(i.x)] = std::max(bottom[size_t(i.x)], i.y);
    }
    const int span = columns + rows + 2;
    std::vector<int64_t> projected(size_t(2 * span));
    std::vector<double> scores;
    // Only the rows the ink was projected to are cleared and summed: the others hold zeros, whose
    // squares add nothing to a sum that starts at zero and never falls below it, and they were
    // most of the rows (a third of the map's width and height on either side).
    ptrdiff_t lo = 0, hi = ptrdiff_t(projected.size()) - 1;
    for (const double a : skew_angles()) {
        const double t = std::tan(a * M_PI / 180.0);
        if (lo <= hi)
            std::fill(projected.begin() + lo, projected.begin() + hi + 1, 0);
        lo = ptrdiff_t(projected.size()), hi = -1;
        for (int x = 0; x < columns; ++x) {
            const InkCell* i = by_column.data() + first[size_t(x)];
            const InkCell* const end = by_column.data() + first[size_t(x) + 1];
            if (i == end)
                continue;
            const double shift = x * t;
            if (std::abs(shift - std::floor(shift) - 0.5) > kHair) {
                const ptrdiff_t at = ptrdiff_t(span) + ptrdiff_t(round_half_away(shift));
                lo = std::min(lo, at + top[size_t(x)]), hi = std::max(hi, at + bottom[size_t(x)]);
                int64_t* const row = projected.data() + at;
                for (; i != end; ++i)
                    row[i->y] += i->n;
            } else {
                for (; i != end; ++i) {
                    const ptrdiff_t at = ptrdiff_t(span) + ptrdiff_t(round_half_away(i->y + i->x * t));
                    lo = std::min(lo, at), hi = std::max(hi, at);
                    projected[size_t(at)] += i->n;
                }
            }
        }
        double score = 0.0;
        for (ptrdiff_t r = lo; r <= hi; ++r)
            score += double(projected[size_t(r)]) * double(projected[size_t(r)]);
        scores.push_back(score);
    }
    return scores;
}

// A page scanned or photographed at a slant of several degrees is levelled before it is read:
// the engine follows a slanted line, but reads its letters as they stand, and letters leaning
// by five degrees and more it misreads. A slant under four degrees it reads well and is left.
// The levelled page is larger, its new corners white.
double level_large_skew(PagePixels& p, const PageLimits& limits)
{
    constexpr double kLeastDegrees = 4.0;
    const double degrees = page_skew_degrees(p);
    if (std::abs(degrees) < kLeastDegrees)
        return 0.0;
    return level_by(p, degrees, limits) ? degrees : 0.0;
}

bool level_by(PagePixels& p, double degrees, const PageLimits& limits)
{
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const int w = p.width, h = p.height;
    const int width = int(std::ceil(w * c + h * std::abs(s))), height = int(std::ceil(w * std::abs(s) + h * c));
    if (!fits(limits, width, height))
        return false;
    const double cx = 0.5 * w, cy = 0.5 * h, ox = 0.5 * width, oy = 0.5 * height;
    // Each levelled pixel from the skewed page, turned back by the skew about the centres.
    const auto from = [&](int x, int y, double& sx, double& sy) {
        const double dx = x + 0.5 - ox, dy = y + 0.5 - oy;
        sx = cx + dx * c + dy * s - 0.5, sy = cy - dx * s + dy * c - 0.5;
    };
    std::vector<uint8_t> out;
    if (p.bilevel) {
        const int bytes_per_row = (width + 31) / 32 * 4;
        out.assign(size_t(bytes_per_row) * size_t(height), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double sx, sy;
                from(x, y, sx, sy);
                const int ix = int(std::lround(sx)), iy = int(std::lround(sy));
                if (ix >= 0 && iy >= 0 && ix < w && iy < h && black_at(p.pixels, p.bytes_per_row, ix, iy))
                    set_black(out, bytes_per_row, x, y);
            }
        p.bytes_per_row = bytes_per_row;
    } else {
        out.assign(size_t(width) * size_t(height), 255);
        const auto at = [&](int x, int y) {
            return x < 0 || y < 0 || x >= w || y >= h ? 255.0 : double(p.pixels[size_t(y) * size_t(w) + size_t(x)]);
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double sx, sy;
                from(x, y, sx, sy);
                const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
                if (x0 < -1 || y0 < -1 || x0 >= w || y0 >= h)
                    continue;
                const double fx = sx - x0, fy = sy - y0;
                const double v = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                                 (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
                out[size_t(y) * size_t(width) + size_t(x)] = uint8_t(std::lround(v));
            }
    }
    p.pixels = std::move(out);
    p.width = width, p.height = height;
    return true;
}


bool even_out_light(PagePixels& p)
{
    // Grey levels between the darkest and the lightest paper: a page lit a little unevenly reads
    // as it is; one with a shadow across it does not.
    constexpr int kLeastSpread = 100;
    // A shadow or a lamp's fall-off changes the paper's grey gently, by a few levels from one cell
    // to the next; a picture on the page, or the desk around a photographed sheet, changes it at
    // once, and evening it out would turn a picture's texture into specks of ink.
    constexpr int kMostStep = 48;
    if (p.bilevel || p.width <= 0 || p.height <= 0)
        return false;
    // Cells of a sixth of an inch; the paper of a cell the lightest grey of the cells around it,
    // so that a window of half an inch holds paper beside the largest letters of running text.
    const int k = std::max(8, (p.dpi > 0 ? p.dpi : 300) / 6);
    const int w = p.width, h = p.height, cw = (w + k - 1) / k, ch = (h + k - 1) / k;
    const std::vector<uint8_t> paper = paper_of_cells(p, k, cw, ch);
    const auto [darkest, brightest] = std::minmax_element(paper.begin(), paper.end());
    if (*brightest - *darkest < kLeastSpread)
        return false;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const int here = paper[size_t(y) * size_t(cw) + size_t(x)];
            if ((x + 1 < cw && std::abs(here - paper[size_t(y) * size_t(cw) + size_t(x + 1)]) > kMostStep) ||
                (y + 1 < ch && std::abs(here - paper[size_t(y + 1) * size_t(cw) + size_t(x)]) > kMostStep))
                return false;
        }
    // The paper between cell centres taken linearly, so that no cell's edge shows on the page.
    auto at = [&](int cx, int cy) {
        cx = std::clamp(cx, 0, cw - 1), cy = std::clamp(cy, 0, ch - 1);
        return double(std::max<uint8_t>(1, paper[size_t(cy) * size_t(cw) + size_t(cx)]));
    };
    for (int y = 0; y < h; ++y) {
        const double fy = (y + 0.5) / k - 0.5;
        const int y0 = int(std::floor(fy));
        const double ty = fy - y0;
        uint8_t* g = p.pixels.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const double fx = (x + 0.5) / k - 0.5;
            const int x0 = int(std::floor(fx));
            const double tx = fx - x0;
            const double under = (at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx) * (1 - ty) +
                                 (at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx) * ty;
            g[x] = uint8_t(std::min(255.0, std::round(255.0 * g[x] / under)));
        }
    }
    return true;
}

void turn_clockwise(PagePixels& p, int quarters)
{
    const int w = p.width, h = p.height;
    if (quarters == 2)
        remap_picture(p, w, h, [&](int x, int y) { return std::pair{w - 1 - x, h - 1 - y}; });
    else if (quarters == 1)
        remap_picture(p, h, w, [&](int x, int y) { return std::pair{y, h - 1 - x}; });
    else if (quarters == 3)
        remap_picture(p, h, w, [&](int x, int y) { return std::pair{w - 1 - y, x}; });
}

std::vector<uint8_t> cut_at_otsu_level(const PagePixels& p, int& bytes_per_row)
{
    bytes_per_row = bilevel_bytes_per_row(p.width);
    std::vector<uint8_t> bits(size_t(bytes_per_row) * size_t(p.height), 0);
    uint32_t histogram[256] = {};
    add_byte_histogram(p.pixels.data(), p.pixels.size(), histogram);
    bool separable = false;
    const uint8_t level = otsu_level(histogram, &separable);
    if (!separable)
        return bits;
    // A level under 255 (Otsu's always is: its upper class is never empty) is a limit of one more.
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = p.pixels.data() + size_t(y) * size_t(p.width);
        if (level < 255) {
            store_bits_below(row, p.width, uint8_t(level + 1), bits.data() + size_t(y) * size_t(bytes_per_row));
            continue;
        }
        for (int x = 0; x < p.width; ++x)
            set_black(bits, bytes_per_row, x, y);
    }
    return bits;
}

namespace {

// Black pixels a row of 1-bit rows, the bits past the row's width left out; a byte's from a
// table (without a population-count instruction in the baseline the builtin is a library call a
// byte).
std::vector<int> ink_of_rows(const std::vector<uint8_t>& bits, int width, int height, int bytes_per_row)
{
    static constexpr auto kBits = [] {
        std::array<uint8_t, 256> t{};
        for (int v = 1; v < 256; ++v)
            t[size_t(v)] = uint8_t(t[size_t(v >> 1)] + (v & 1));
        return t;
    }();
    const int whole = width / 8;
    const uint8_t tail = uint8_t(0xFF00u >> (width % 8));
    std::vector<int> ink(size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bits.data() + size_t(y) * size_t(bytes_per_row);
        int n = 0;
        for (int b = 0; b < whole; ++b)
            n += kBits[row[b]];
        if (width % 8)
            n += kBits[row[whole] & tail];
        ink[size_t(y)] = n;
    }
    return ink;
}

// A run of inked rows: a line of text, or marks of one split off it by blank rows.
struct RowBand {
    int from = 0, end = 0, peak = 0;
    // The band of small letters: the rows holding at least half the inkiest row's ink.
    int core_from = 0, core_to = 0;
};

constexpr double kCoreShare = 0.5;
// A line thinner than small letters or taller than a large heading is no line of text.
constexpr int kThinnestLine = 6, kTallestLine = 400;

RowBand row_band(const std::vector<int>& ink, int from, int end)
{
    RowBand b;
    b.from = from, b.end = end;
    b.peak = *std::max_element(ink.begin() + from, ink.begin() + end);
    b.core_from = from, b.core_to = end - 1;
    while (ink[size_t(b.core_from)] < kCoreShare * b.peak)
        ++b.core_from;
    while (ink[size_t(b.core_to)] < kCoreShare * b.peak)
        --b.core_to;
    return b;
}

// Whether `marks` is a piece of the line `line` split off by blank rows: the accents over a
// large heading's letters, or the tops of a script face's tall letters (Ζά, Cl). It is as thick
// as a line, and would count as one, but thinner than half the line's small letters; its inkiest
// row holds under half the line's, and the white between them is under half the small letters'
// height. A line of small print, or a rule under a line, is none; thinner specks are left out
// of the vote as they were (the tails of a low resolution's descenders, cut off by the blur).
bool split_off(const RowBand& marks, const RowBand& line)
{
    const int core = line.core_to - line.core_from + 1, thick = marks.end - marks.from;
    const int gap = marks.from >= line.end ? marks.from - line.end : line.from - marks.end;
    return thick >= kThinnestLine && 2 * thick < core && marks.peak < kCoreShare * line.peak && 2 * gap < core;
}

// The page's runs of inked rows (a blank row within one bridged: a dot over its i), each piece
// split off a line joined to it: to the nearer of the lines over and under it where it could be
// a piece of both, to neither where they are as near (the page judged the same upside down).
std::vector<RowBand> page_bands(const std::vector<int>& ink, int floor)
{
    std::vector<RowBand> runs;
    for (int y = 0; y < int(ink.size());) {
        if (ink[size_t(y)] < floor) {
            ++y;
            continue;
        }
        const int end = inked_band_end(ink, y, floor);
        runs.push_back(row_band(ink, y, end));
        y = end;
    }
    const int n = int(runs.size());
    std::vector<int> joins(size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        const bool over = i + 1 < n && split_off(runs[size_t(i)], runs[size_t(i + 1)]);
        const bool under = i > 0 && split_off(runs[size_t(i)], runs[size_t(i - 1)]);
        const int to_next = over ? runs[size_t(i + 1)].from - runs[size_t(i)].end : 0;
        const int to_last = under ? runs[size_t(i)].from - runs[size_t(i - 1)].end : 0;
        if (over && (!under || to_next < to_last))
            joins[size_t(i)] = i + 1;
        else if (under && (!over || to_last < to_next))
            joins[size_t(i)] = i - 1;
    }
    // A piece of a piece joins what that joins (a line's accents over the tops of its capitals).
    std::vector<std::pair<int, int>> rows;
    for (const RowBand& r : runs)
        rows.emplace_back(r.from, r.end);
    for (int i = 0; i < n; ++i) {
        int root = i;
        for (int steps = 0; joins[size_t(root)] >= 0 && steps < n; ++steps)
            root = joins[size_t(root)];
        rows[size_t(root)].first = std::min(rows[size_t(root)].first, runs[size_t(i)].from);
        rows[size_t(root)].second = std::max(rows[size_t(root)].second, runs[size_t(i)].end);
    }
    std::vector<RowBand> bands;
    for (int i = 0; i < n; ++i)
        if (joins[size_t(i)] < 0)
            bands.push_back(row_band(ink, rows[size_t(i)].first, rows[size_t(i)].second));
    return bands;
}

} // namespace

namespace {

// A line votes where what lies beyond its small letters' band on one side outweighs the other
// side by half again. The lines vote twice: with every row beyond the band, and with only the
// rows beyond it holding under three tenths of the inkiest row's ink. On a blurred capture or at
// a low resolution the rows along the band's edges are half inked by the blur of the band itself,
// and drown the ascenders; at its finest they are the ascenders' and descenders' own.
constexpr double kFaint = 0.3, kSideOver = 1.5;
// Enough lines, and four upright for every one upside down, in either vote; or, with every row
// beyond the band, four lines upright and none upside down (a page of few lines in a script face,
// whose flourishes leave some lines telling nothing). Lines are counted, not their ink: a shadow
// cut as ink or a rule under a line weighs as one line. The faint rows alone do not settle four
// lines: on a fixed-pitch page turned a quarter they may.
constexpr int kLeastLines = 5, kLeastUncontested = 4, kUprightPerDown = 4;

struct Votes {
    int up = 0, down = 0;
    void add(int64_t above, int64_t below)
    {
        up += above > kSideOver * below;
        down += below > kSideOver * above;
    }
    static bool settles(int one, int other, bool few_uncontested)
    {
        return (one >= kLeastLines && one >= kUprightPerDown * other) ||
               (few_uncontested && one >= kLeastUncontested && other == 0);
    }
    bool upright(bool few_uncontested) const { return settles(up, down, few_uncontested); }
    bool upside_down(bool few_uncontested) const { return settles(down, up, few_uncontested); }
};

struct LineVotes {
    Votes every, faint;
    bool upright() const { return every.upright(true) || faint.upright(false); }
    bool upside_down() const { return every.upside_down(true) || faint.upside_down(false); }
};

// The votes of the lines of a profile of inked rows; `floor`: the ink of a row no fuller than
// blank.
LineVotes line_votes(const std::vector<int>& ink, int floor)
{
    LineVotes v;
    for (const RowBand& b : page_bands(ink, floor)) {
        const int thick = b.end - b.from;
        if (thick < kThinnestLine || thick > kTallestLine)
            continue;
        int64_t above = 0, below = 0, faint_above = 0, faint_below = 0;
        for (int r = b.from; r < b.core_from; ++r) {
            above += ink[size_t(r)];
            faint_above += ink[size_t(r)] < kFaint * b.peak ? ink[size_t(r)] : 0;
        }
        for (int r = b.core_to + 1; r < b.end; ++r) {
            below += ink[size_t(r)];
            faint_below += ink[size_t(r)] < kFaint * b.peak ? ink[size_t(r)] : 0;
        }
        v.every.add(above, below);
        v.faint.add(faint_above, faint_below);
    }
    return v;
}

// Calls visit(y, x) for each black pixel of the page's 1-bit rows, skipping blank bytes whole.
template <class Visit>
void each_black(const std::vector<uint8_t>& bits, int width, int height, int bytes_per_row, Visit visit)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bits.data() + size_t(y) * size_t(bytes_per_row);
        for (int b = 0; b * 8 < width; ++b) {
            if (!row[b])
                continue;
            for (int k = 0; k < 8 && b * 8 + k < width; ++k)
                if ((row[b] >> (7 - k)) & 1)
                    visit(y, b * 8 + k);
        }
    }
}

// Each column's count of black pixels: the rows of the page turned a quarter.
std::vector<int> ink_of_columns(const std::vector<uint8_t>& bits, int width, int height, int bytes_per_row)
{
    std::vector<int> ink(size_t(width), 0);
    each_black(bits, width, height, bytes_per_row, [&](int, int x) { ++ink[size_t(x)]; });
    return ink;
}

} // namespace

bool plainly_upright_latin(const std::vector<uint8_t>& bits, int width, int height, int bytes_per_row)
{
    if (width <= 0 || height <= 0 || bytes_per_row * 8 < width || bits.size() < size_t(bytes_per_row) * size_t(height))
        return false;
    // A row inked across under a hundredth of the page is blank: specks, and the dark edges of a
    // scanned or photographed sheet down its sides, do not join the lines into one.
    if (!line_votes(ink_of_rows(bits, width, height, bytes_per_row), std::max(1, width / 100)).upright())
        return false;
    // Turned a quarter, a fixed-pitch page's columns of letters stand in bands as lines do, and
    // may vote as upright lines: where the page's columns vote as plainly as its rows (either way
    // up), the page is no plain case.
    const LineVotes columns = line_votes(ink_of_columns(bits, width, height, bytes_per_row), std::max(1, height / 100));
    return !columns.upright() && !columns.upside_down();
}

namespace {

// A mark is at least two pixels high and wide, and an eighth of the small letters' height; it is
// twice as near the band it stands by as the band on its other side. Three lines marked over
// their small letters and none under them settle a page of few lines.
constexpr int kLeastMark = 2, kMarkNearer = 2, kLeastMarkedLines = 3, kFar = 1 << 30;

// A piece of ink off the lines' bands of small letters: its rows and columns, and whether it
// touches a band's ink (a letter's ascender, a capital's top) rather than standing clear of it.
struct Piece {
    int top = 0, bottom = 0, left = 0, right = 0;
    bool touches_band = false;
};

// The pieces of ink in the rows outside the bands [from, to] (sorted, apart), by runs of black
// pixels joined row to row where they overlap or touch at a corner.
std::vector<Piece> pieces_off_bands(const std::vector<uint8_t>& bits, int width, int height, int bytes_per_row,
                                    const std::vector<std::pair<int, int>>& bands)
{
    std::vector<char> in_band(size_t(height), 0);
    for (const auto& [from, to] : bands)
        for (int y = std::max(0, from); y <= std::min(height - 1, to); ++y)
            in_band[size_t(y)] = 1;
    struct Run {
        int from, end, piece;
    };
    std::vector<int> parent;
    std::vector<Piece> pieces;
    const auto root = [&](int i) {
        while (parent[size_t(i)] != i)
            i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    };
    const auto runs_of = [&](int y) {
        std::vector<Run> runs;
        const uint8_t* row = bits.data() + size_t(y) * size_t(bytes_per_row);
        for (int x = 0; x < width;) {
            if (!row[x / 8] && x % 8 == 0) {
                x += 8;
                continue;
            }
            if (!(row[x / 8] & (0x80 >> (x % 8)))) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < width && (row[x / 8] & (0x80 >> (x % 8))))
                ++x;
            runs.push_back({from, x, -1});
        }
        return runs;
    };
    const auto overlaps = [](const Run& a, const Run& b) { return a.from <= b.end && b.from <= a.end; };
    std::vector<Run> above; // the runs of the row above, when it is off the bands
    for (int y = 0; y < height; ++y) {
        std::vector<Run> runs = runs_of(y);
        if (in_band[size_t(y)]) {
            // A piece whose runs touch the band's first row belongs to its letters.
            for (const Run& a : above)
                for (const Run& r : runs)
                    if (a.piece >= 0 && overlaps(a, r))
                        pieces[size_t(root(a.piece))].touches_band = true;
            above = std::move(runs);
            for (Run& r : above)
                r.piece = -1;
            continue;
        }
        for (Run& r : runs) {
            for (const Run& a : above) {
                if (!overlaps(a, r))
                    continue;
                if (a.piece < 0) { // the band's last row over it
                    if (r.piece < 0) {
                        r.piece = int(pieces.size());
                        parent.push_back(r.piece);
                        pieces.push_back({y, y, r.from, r.end - 1, false});
                    }
                    pieces[size_t(root(r.piece))].touches_band = true;
                    continue;
                }
                if (r.piece < 0) {
                    r.piece = root(a.piece);
                } else if (root(r.piece) != root(a.piece)) {
                    const int keep = root(r.piece), gone = root(a.piece);
                    parent[size_t(gone)] = keep;
                    Piece& k = pieces[size_t(keep)];
                    const Piece& g = pieces[size_t(gone)];
                    k.top = std::min(k.top, g.top), k.bottom = std::max(k.bottom, g.bottom);
                    k.left = std::min(k.left, g.left), k.right = std::max(k.right, g.right);
                    k.touches_band = k.touches_band || g.touches_band;
                }
            }
            if (r.piece < 0) {
                r.piece = int(pieces.size());
                parent.push_back(r.piece);
                pieces.push_back({y, y, r.from, r.end - 1, false});
            }
            Piece& p = pieces[size_t(root(r.piece))];
            p.bottom = std::max(p.bottom, y), p.left = std::min(p.left, r.from), p.right = std::max(p.right, r.end - 1);
        }
        above = std::move(runs);
    }
    std::vector<Piece> whole;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (root(int(i)) == int(i))
            whole.push_back(pieces[i]);
    return whole;
}

// The lines' votes by their marks: a line votes upright where marks stand clear over its small
// letters and none under them, upside down where they stand under and none over.
Votes mark_votes(const std::vector<uint8_t>& bits, int width, int height, int bytes_per_row)
{
    const std::vector<int> ink = ink_of_rows(bits, width, height, bytes_per_row);
    std::vector<RowBand> lines;
    for (const RowBand& b : page_bands(ink, std::max(1, width / 100)))
        if (b.end - b.from >= kThinnestLine && b.end - b.from <= kTallestLine)
            lines.push_back(b);
    std::vector<std::pair<int, int>> cores;
    for (const RowBand& b : lines)
        cores.emplace_back(b.core_from, b.core_to);
    std::vector<int> over(lines.size(), 0), under(lines.size(), 0);
    for (const Piece& p : pieces_off_bands(bits, width, height, bytes_per_row, cores)) {
        // The nearest band over the piece and the nearest under it.
        const auto next = std::upper_bound(cores.begin(), cores.end(), std::pair{p.bottom, p.bottom});
        const int i = int(next - cores.begin()); // the band under the piece; i - 1 the band over it
        const int gap_down = i < int(cores.size()) ? cores[size_t(i)].first - p.bottom : kFar;
        const int gap_up = i > 0 ? p.top - cores[size_t(i - 1)].second : kFar;
        if (p.touches_band || std::min(gap_down, gap_up) == kFar)
            continue;
        // A mark is nearer one band by far, within the band's height of it, no larger than its
        // small letters and not a speck.
        const bool down = gap_down < gap_up;
        const RowBand& line = lines[size_t(down ? i : i - 1)];
        const int core = line.core_to - line.core_from + 1, gap = down ? gap_down : gap_up;
        const int high = p.bottom - p.top + 1, wide = p.right - p.left + 1, least = std::max(kLeastMark, core / 8);
        if (kMarkNearer * gap > std::max(gap_down, gap_up) || gap > core || high > core || wide > core ||
            high < least || wide < least)
            continue;
        ++(down ? over : under)[size_t(down ? i : i - 1)];
    }
    Votes v;
    for (size_t l = 0; l < lines.size(); ++l) {
        v.up += over[l] > 0 && under[l] == 0;
        v.down += under[l] > 0 && over[l] == 0;
    }
    return v;
}

// The page's 1-bit rows turned a quarter (its columns as rows).
std::vector<uint8_t> columns_as_rows(const std::vector<uint8_t>& bits, int width, int height, int bytes_per_row,
                                     int& turned_bytes_per_row)
{
    turned_bytes_per_row = bilevel_bytes_per_row(height);
    std::vector<uint8_t> turned(size_t(turned_bytes_per_row) * size_t(width), 0);
    each_black(bits, width, height, bytes_per_row,
               [&](int y, int x) { set_black(turned, turned_bytes_per_row, y, x); });
    return turned;
}

} // namespace

bool plainly_upright_by_marks(const std::vector<uint8_t>& bits, int width, int height, int bytes_per_row)
{
    if (width <= 0 || height <= 0 || bytes_per_row * 8 < width || bits.size() < size_t(bytes_per_row) * size_t(height))
        return false;
    const auto settles = [](int one, int other) {
        return (one >= kLeastLines && one >= kUprightPerDown * other) || (one >= kLeastMarkedLines && other == 0);
    };
    const Votes rows = mark_votes(bits, width, height, bytes_per_row);
    if (!settles(rows.up, rows.down))
        return false;
    // Turned a quarter, a page's columns of letters may stand apart as lines do (fixed pitch):
    // where its columns vote as plainly, by their marks or their ink, the page is no plain case.
    int turned_bpr = 0;
    const std::vector<uint8_t> turned = columns_as_rows(bits, width, height, bytes_per_row, turned_bpr);
    const Votes columns = mark_votes(turned, height, width, turned_bpr);
    const LineVotes ink = line_votes(ink_of_columns(bits, width, height, bytes_per_row), std::max(1, height / 100));
    return !settles(columns.up, columns.down) && !settles(columns.down, columns.up) && !ink.upright() &&
           !ink.upside_down();
}

namespace {

// The engine's classic alphabet codes of the scripts the kit reads.
bool kit_script(int alphabet)
{
    constexpr int kLatin = 1, kGreek = 2, kCyrillic = 3;
    return alphabet == kLatin || alphabet == kGreek || alphabet == kCyrillic;
}

// A test of a page's 1-bit rows asked of the page (grey pages cut at their Otsu level).
template <typename Test>
bool asked_of_bits(const PagePixels& p, const Test& test)
{
    if (p.bilevel)
        return test(p.pixels, p.width, p.height, p.bytes_per_row);
    int bytes_per_row = 0;
    const std::vector<uint8_t> cut = cut_at_otsu_level(p, bytes_per_row);
    return test(cut, p.width, p.height, bytes_per_row);
}

// The engine's finding on the page (grey pages cut at their Otsu level).
bool orientation_of(const PagePixels& p, const OrientationFinder& find, FoundOrientation& found)
{
    return asked_of_bits(p, [&](const std::vector<uint8_t>& bits, int w, int h, int bpr) {
        return find(bits, w, h, bpr, found);
    });
}

} // namespace

// Only a page is turned, never a picture of a line or two (the engine finds a line upside down
// too readily); only where the engine finds a script the kit reads (of a page it takes for
// Hebrew or Arabic it tells the turn wrongly; between Latin and Cyrillic it errs, and that is no
// matter here), and only where the page turned so is upright to the engine too. An unsure
// finding is taken only where the page turned so plainly stands upright by its lines: the
// engine is less sure of a page's 1-bit copy than of its grey cut at Otsu's level (a Latin page
// turned a quarter found Cyrillic at 0.07 where its grey's cut gave 0.32), and the lines tell an
// upright page from one on its side or head without it. Without the model the page is read as
// it is.
bool trusted_orientation(const FoundOrientation& found)
{
    constexpr double kLeastConfidence = 0.25;
    return kit_script(found.alphabet) && found.confidence >= kLeastConfidence;
}

namespace {

// A page of 200 dpi or less, its pixels doubled each way: the engine judges letters of a page
// scanned at 150 dpi less surely than the same letters at twice the size.
constexpr int kSmallPageDpi = 200;

PagePixels doubled(const PagePixels& p)
{
    PagePixels out;
    out.width = 2 * p.width, out.height = 2 * p.height, out.dpi = 2 * p.dpi, out.bilevel = p.bilevel;
    if (p.bilevel) {
        out.bytes_per_row = bilevel_bytes_per_row(out.width);
        out.pixels.assign(size_t(out.bytes_per_row) * size_t(out.height), 0);
        each_black(p.pixels, p.width, p.height, p.bytes_per_row, [&](int y, int x) {
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    set_black(out.pixels, out.bytes_per_row, 2 * x + dx, 2 * y + dy);
        });
        return out;
    }
    out.bytes_per_row = 0; // grey rows are `width` bytes
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* row = p.pixels.data() + size_t(y / 2) * size_t(p.width);
        uint8_t* to = out.pixels.data() + size_t(y) * size_t(out.width);
        for (int x = 0; x < out.width; ++x)
            to[x] = row[x / 2];
    }
    return out;
}

// The engine's finding; on a small page where it finds a turn but is unsure, or finds no script
// the kit reads, its finding on the page's pixels doubled.
bool judged_orientation(const PagePixels& p, const OrientationFinder& find, FoundOrientation& found)
{
    if (!orientation_of(p, find, found))
        return false;
    const bool unsure = (found.turned != 0 && !trusted_orientation(found)) || !kit_script(found.alphabet);
    if (!unsure || p.dpi <= 0 || p.dpi > kSmallPageDpi)
        return true;
    FoundOrientation larger;
    if (orientation_of(doubled(p), find, larger))
        found = larger;
    return true;
}

} // namespace

int turn_upright(PagePixels& p, const OrientationFinder& find, const PlainlyUpright& plain)
{
    constexpr double kLeastSideInches = 1.5, kMostSideRatio = 3.0;
    const int shorter = std::min(p.width, p.height), longer = std::max(p.width, p.height);
    if (!find || shorter < kLeastSideInches * p.dpi || longer > kMostSideRatio * shorter)
        return 0;
    FoundOrientation found;
    if (!judged_orientation(p, find, found) || found.turned == 0 || !kit_script(found.alphabet))
        return 0;
    const bool sure = trusted_orientation(found);
    if (!sure && !plain)
        return 0;
    PagePixels turned = p; // a copy turned aside, kept where the engine finds it upright
    turn_clockwise(turned, found.turned);
    if (!sure) {
        if (!asked_of_bits(turned, plain))
            return 0;
        p = std::move(turned);
        return found.turned;
    }
    FoundOrientation again;
    if (!judged_orientation(turned, find, again) || again.turned != 0 || !kit_script(again.alphabet))
        return 0;
    p = std::move(turned);
    return found.turned;
}

} // namespace common
