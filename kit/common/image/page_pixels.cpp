#include "image/page_pixels.h"

#include "base/basic_exception.h"
#include "image/byte_kernels.h"
#include "image/row_bands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

} // namespace

bool fits(const PageLimits& limits, int64_t width, int64_t height)
{
    return width <= limits.side && height <= limits.side && width * height <= limits.area;
}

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
        standing += count_standing_out(row - w, row, row + w, p.width, kStandOut);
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

// A page's negative: grey levels turned over, a 1-bit page's bits (those past a row's last pixel
// stay white).
void invert(PagePixels& p)
{
    const int w = p.width, h = p.height;
    if (!p.bilevel) {
        for (uint8_t& v : p.pixels)
            v = uint8_t(255 - v);
        return;
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* row = p.pixels.data() + size_t(y) * size_t(p.bytes_per_row);
        for (int i = 0; i < w / 8; ++i)
            row[i] = uint8_t(~row[i]);
        if (w % 8)
            row[w / 8] = uint8_t(~row[w / 8] & (0xFF << (8 - w % 8)));
    }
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
        // A cell of 8 pixels or fewer has its bounds written as one word of eight, the next cell's
        // writing over what lies past it (the last one's into 8 bytes to spare): a call to fill
        // each cell cost more than the count of its ink on a page of 600 dpi.
        constexpr size_t kWord = 8;
        std::vector<uint8_t> bound(size_t(cw) * size_t(k) + kWord, 0);
        std::vector<uint16_t> inked(size_t(cw) * size_t(k), 0);
        for (int cy = 0; cy < ch; ++cy) {
            const uint8_t* under = paper.data() + size_t(cy) * size_t(cw);
            for (int c = 0; c < cw; ++c) {
                const uint8_t b = uint8_t(std::max(0, under[c] - kInkContrast));
                uint8_t* at = bound.data() + size_t(c) * size_t(k);
                if (size_t(k) <= kWord) {
                    const uint64_t word = 0x0101010101010101ull * b;
                    std::memcpy(at, &word, kWord);
                } else {
                    std::fill_n(at, k, b);
                }
            }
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

namespace {

// The grey rows at or under `level` as 1-bit rows.
std::vector<uint8_t> cut_at(const PagePixels& p, uint8_t level, int& bytes_per_row)
{
    bytes_per_row = bilevel_bytes_per_row(p.width);
    std::vector<uint8_t> bits(size_t(bytes_per_row) * size_t(p.height), 0);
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

// The grey of levels [from, to] below which `share` of their pixels lie (`from` when none).
int histogram_quantile(const uint32_t histogram[256], int from, int to, double share)
{
    uint64_t n = 0;
    for (int k = from; k <= to; ++k)
        n += histogram[k];
    if (n == 0)
        return from;
    const double wanted = share * double(n);
    uint64_t seen = 0;
    for (int k = from; k <= to; ++k) {
        seen += histogram[k];
        if (double(seen) >= wanted)
            return k;
    }
    return to;
}

// The grey rows cut at the level `level_of` finds in their histogram (all white where it finds the
// page of one grey).
template <typename Level>
std::vector<uint8_t> cut_at_level_of(const PagePixels& p, Level level_of, int& bytes_per_row)
{
    uint32_t histogram[256] = {};
    add_byte_histogram(p.pixels.data(), p.pixels.size(), histogram);
    bool separable = false;
    const uint8_t level = level_of(histogram, &separable);
    if (!separable) {
        bytes_per_row = bilevel_bytes_per_row(p.width);
        return std::vector<uint8_t>(size_t(bytes_per_row) * size_t(p.height), 0);
    }
    return cut_at(p, level, bytes_per_row);
}

} // namespace

std::vector<uint8_t> cut_at_otsu_level(const PagePixels& p, int& bytes_per_row)
{
    return cut_at_level_of(p, [](const uint32_t* h, bool* s) { return otsu_level(h, s); }, bytes_per_row);
}

uint8_t ink_and_paper_middle(const uint32_t histogram[256], bool* separable)
{
    constexpr double kInkQuantile = 0.05, kPaperQuantile = 0.5;
    bool split = false;
    const uint8_t otsu = otsu_level(histogram, &split);
    if (separable)
        *separable = split;
    if (!split)
        return otsu;
    const int ink = histogram_quantile(histogram, 0, otsu, kInkQuantile);
    const int paper = histogram_quantile(histogram, otsu + 1, 255, kPaperQuantile);
    return uint8_t(std::min<int>(otsu, (ink + paper) / 2));
}

std::vector<uint8_t> cut_between_ink_and_paper(const PagePixels& p, int& bytes_per_row)
{
    return cut_at_level_of(p, [](const uint32_t* h, bool* s) { return ink_and_paper_middle(h, s); }, bytes_per_row);
}

} // namespace common
