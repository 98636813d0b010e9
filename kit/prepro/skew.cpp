// Skew measurement of 1-bit and grey or colour pages. The page is reduced to two grids of ink
// amounts (cells 16 pixels wide and 2 rows high for text lines, 2 wide and 16 high for vertical
// structures); each grid is sheared by candidate slopes and projected, coarsely on a grid of 2 x 2
// cells and then finely around the winner, and the sharpest projection gives the slope.
//
// A skew s (tangent x 512) is positive when text lines rise to the right: a line starting at row y
// on the left edge reaches row y - s * X / 512 at column X.
#include "prepro.h"
#include "quneprepro.h"
#include "skew.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace prepro {

namespace {

constexpr int kSlopeUnit = 64; // grid slopes are in 64ths of a cell per cell
constexpr int kCoarseStep = 4, kCoarseLimit = 92;
constexpr int kFineReach = 3;
constexpr int kSmallestSide = 256; // the decision weighs each measurement by the side, at least this
// A cell of 32 grey pixels holds 8160 minus their sum: 0 for white paper, up to 8160 for ink.
constexpr int kWhiteCell = 32 * 255;
// Module weighting of colour to grey.
constexpr int kWeightR = 299, kWeightG = 587, kWeightB = 114, kWeightSum = 1000;

// Coarse list: 0, 4, ..., 92, then -4, ..., -92.
std::vector<int> coarse_candidates()
{
    std::vector<int> c;
    for (int v = 0; v <= kCoarseLimit; v += kCoarseStep)
        c.push_back(v);
    for (int v = kCoarseStep; v <= kCoarseLimit; v += kCoarseStep)
        c.push_back(-v);
    return c;
}

// Fine list around the coarse winner: c, c+1, c+2, c+3, c-1, c-2, c-3.
std::vector<int> fine_candidates(int c)
{
    std::vector<int> f{c};
    for (int d = 1; d <= kFineReach; ++d)
        f.push_back(c + d);
    for (int d = 1; d <= kFineReach; ++d)
        f.push_back(c - d);
    return f;
}

// Sum of 2 x 2 cells; an odd last row or column is dropped.
Grid coarse(const Grid& g)
{
    Grid c(g.rows / 2, g.cols / 2);
    for (int y = 0; y < c.rows; ++y)
        for (int x = 0; x < c.cols; ++x)
            c.at(y, x) = g.at(2 * y, 2 * x) + g.at(2 * y, 2 * x + 1) + g.at(2 * y + 1, 2 * x) + g.at(2 * y + 1, 2 * x + 1);
    return c;
}

// Scores the candidates of `list` on grid `g`. For rows, cell (y, x) goes to bin M + y + x v / 64;
// for columns, to bin M + x + y v / 64. Returns the winner and writes its score.
// The score of one profile over [lo, last]: the sum of squared steps between neighbouring bins.
template <typename Bin>
double sharpness(const std::vector<Bin>& profile, int64_t lo, int64_t last)
{
    double score = 0;
    for (int64_t i = lo; i + 1 <= last; ++i) {
        const double d = double(profile[size_t(i + 1)]) - double(profile[size_t(i)]);
        score += d * d;
    }
    return score;
}

// Scores the candidates of `list` on grid `g`. For rows, cell (y, x) goes to bin M + y + x v / 64;
// for columns, to bin M + x + y v / 64. Each cell row (of the grid, or of its transpose for rows)
// adds to a run of neighbouring bins. Returns the winner and writes its score.
template <typename Bin>
int project_with(const Grid& g, bool columns, const std::vector<int>& list, double* best_score)
{
    const int along = columns ? g.cols : g.rows;  // the axis the bins follow
    const int across = columns ? g.rows : g.cols; // the axis the slope runs over
    int largest = 0;
    for (int v : list)
        largest = std::max(largest, std::abs(v));
    const int64_t margin = int64_t(largest) * across / kSlopeUnit;
    std::vector<Bin> profile(size_t(std::max<int64_t>(along + 2 * margin, 1)));
    // Lines of cells along the bins: the grid's rows for columns, its columns for rows.
    std::vector<int32_t> lines(g.cells.size());
    if (columns)
        lines = g.cells;
    else
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.cols; ++x)
                lines[size_t(x) * size_t(g.rows) + size_t(y)] = g.at(y, x);
    int winner = list.front();
    double best = -1;
    for (int v : list) {
        std::fill(profile.begin(), profile.end(), Bin(0));
        int64_t lo = INT64_MAX, hi = INT64_MIN;
        for (int a = 0; a < across; ++a) {
            const int64_t offset = margin + int64_t(a) * v / kSlopeUnit;
            Bin* bin = profile.data() + offset;
            const int32_t* cells = lines.data() + size_t(a) * size_t(along);
            for (int b = 0; b < along; ++b)
                bin[b] += Bin(cells[b]);
            if (along > 0)
                lo = std::min(lo, offset), hi = std::max(hi, offset + along - 1);
        }
        double score = 0;
        if (lo <= hi) {
            if (2 * margin < along) {
                lo += across / 8;
                hi -= across / 8;
            }
            // Column profiles stop one bin before the largest touched bin.
            score = sharpness(profile, lo, columns ? hi - 1 : hi);
        }
        if (score > best) {
            best = score;
            winner = v;
        }
    }
    *best_score = best;
    return winner;
}

int project(const Grid& g, bool columns, const std::vector<int>& list, double* best_score)
{
    // A bin sums at most one cell of each line across; 32-bit bins when that cannot overflow.
    int64_t largest_cell = 0;
    for (int32_t c : g.cells)
        largest_cell = std::max<int64_t>(largest_cell, c);
    const int64_t across = columns ? g.rows : g.cols;
    return largest_cell * across < INT32_MAX ? project_with<int32_t>(g, columns, list, best_score)
                                             : project_with<int64_t>(g, columns, list, best_score);
}

// The fine winner of one grid: coarse candidates on the 2 x 2 reduction, then fine ones.
int measure_grid(const Grid& g, bool columns, double* score)
{
    double coarse_score = 0;
    const int c = project(coarse(g), columns, coarse_candidates(), &coarse_score);
    return project(g, columns, fine_candidates(c), score);
}

// Black pixels of each 2-pixel pair of a byte, packed one count a byte.
constexpr std::array<uint32_t, 256> make_pair_counts()
{
    std::array<uint32_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int k = 0; k < 4; ++k) {
            const int pair = (v >> (6 - 2 * k)) & 3;
            t[size_t(v)] |= uint32_t((pair & 1) + (pair >> 1)) << (8 * k);
        }
    return t;
}
constexpr auto kPairCounts = make_pair_counts();

constexpr std::array<uint8_t, 256> make_bit_counts()
{
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int b = 0; b < 8; ++b)
            t[size_t(v)] = uint8_t(t[size_t(v)] + ((v >> b) & 1));
    return t;
}
constexpr auto kBitCounts = make_bit_counts();

} // namespace

Grid::Grid(int rows_, int cols_) : rows(std::max(rows_, 0)), cols(std::max(cols_, 0))
{
    cells.assign(size_t(rows) * size_t(cols), 0);
}

// Cells of 16 pixels x 2 rows (text lines) of a 1-bit page; only the first width / 8 bytes of a
// row count, and the grid covers the whole line length.
Grid bitonal_row_grid(const uint8_t* bits, int height, int width, int bpl)
{
    Grid g(height / 2, bpl / 2);
    const int counted = width / 8;
    for (int y = 0; y < g.rows; ++y)
        for (int r = 0; r < 2; ++r) {
            const uint8_t* row = bits + size_t(2 * y + r) * bpl;
            for (int b = 0; b < counted; ++b)
                g.at(y, b / 2) += kBitCounts[row[b]];
        }
    return g;
}

// Cells of 2 pixels x 16 rows (vertical structures) of a 1-bit page.
Grid bitonal_column_grid(const uint8_t* bits, int height, int width, int bpl)
{
    Grid g(height / 16, bpl * 4);
    const int counted = width / 8;
    std::vector<uint32_t> packed(size_t(std::max(counted, 0)));
    for (int y = 0; y < g.rows; ++y) {
        std::fill(packed.begin(), packed.end(), 0);
        for (int r = 0; r < 16; ++r) {
            const uint8_t* row = bits + size_t(16 * y + r) * bpl;
            for (int b = 0; b < counted; ++b)
                packed[size_t(b)] += kPairCounts[row[b]]; // at most 32 a lane
        }
        for (int b = 0; b < counted; ++b)
            for (int k = 0; k < 4; ++k)
                g.at(y, 4 * b + k) = int32_t((packed[size_t(b)] >> (8 * k)) & 0xFF);
    }
    return g;
}

namespace {

// One pass over the reader's rows, each turned into grey with the module weighting.
class GreyRows {
public:
    GreyRows(RowReader reader, void* context, int type, int width)
        : reader_(reader), context_(context), type_(type), width_(width),
          raw_(size_t(width) * (type == kSkewTypeGrey ? 1 : 3)), grey_(size_t(width))
    {
    }
    const uint8_t* next(bool first)
    {
        reader_(context_, first ? 0 : 1, raw_.data());
        if (type_ == kSkewTypeGrey)
            return raw_.data();
        const bool bgr = type_ == kSkewTypeBgr;
        for (int x = 0; x < width_; ++x) {
            const uint8_t* p = raw_.data() + 3 * size_t(x);
            const int r = bgr ? p[2] : p[0], b = bgr ? p[0] : p[2];
            grey_[size_t(x)] = uint8_t((kWeightR * r + kWeightG * p[1] + kWeightB * b) / kWeightSum);
        }
        return grey_.data();
    }

private:
    RowReader reader_;
    void* context_;
    int type_, width_;
    std::vector<uint8_t> raw_, grey_;
};

} // namespace

Grid grey_row_grid(RowReader reader, void* context, int type, int height, int width)
{
    Grid g(height / 2, width / 16);
    if (g.rows == 0 || g.cols == 0)
        return g; // no cell to fill: the rows are not read
    GreyRows rows(reader, context, type, width);
    for (int y = 0; y < 2 * (height / 2); ++y) {
        const uint8_t* row = rows.next(y == 0);
        for (int x = 0; x < g.cols; ++x) {
            int sum = 0;
            for (int k = 0; k < 16; ++k)
                sum += row[16 * x + k];
            g.at(y / 2, x) += sum;
        }
    }
    for (int32_t& c : g.cells)
        c = kWhiteCell - c;
    return g;
}

Grid grey_column_grid(RowReader reader, void* context, int type, int height, int width)
{
    Grid g(height / 16, width / 2);
    if (g.rows == 0 || g.cols == 0)
        return g;
    GreyRows rows(reader, context, type, width);
    for (int y = 0; y < 16 * (height / 16); ++y) {
        const uint8_t* row = rows.next(y == 0);
        for (int x = 0; x < g.cols; ++x)
            g.at(y / 16, x) += row[2 * x] + row[2 * x + 1];
    }
    for (int32_t& c : g.cells)
        c = kWhiteCell - c;
    return g;
}

int decide_skew(const Grid& rows, const Grid& columns, int height, int width)
{
    double row_score = 0, column_score = 0;
    const int r = measure_grid(rows, false, &row_score);
    const int q = measure_grid(columns, true, &column_score);
    return double(std::max(width, kSmallestSide)) * column_score > double(std::max(height, kSmallestSide)) * row_score
               ? -q
               : r;
}

void bitonal_result_size(int skew, int height, int width, int* new_height, int* new_width)
{
    const int64_t w = width + std::abs(int64_t(skew) * height) / kSkewDenominator;
    const int64_t h = height + std::abs(int64_t(skew) * padded_line_bytes(w)) / kSlopeUnit;
    *new_width = int(w);
    *new_height = int(h);
}

} // namespace prepro

using namespace prepro;

QUNE_EXPORT int skbitmap_mem(const uint8_t* bits, int height, int width, int bpl, int* skew, int* denominator,
                             int* new_height, int* new_width)
{
    if (!bits || !skew || !denominator || !new_height || !new_width || bpl % 4 != 0 ||
        !padded_bitonal_fits(height, width, bpl))
        return kRefused;
    *skew = 0;
    *denominator = kSkewDenominator;
    return guarded(kRefused, [&] {
        const int s = decide_skew(bitonal_row_grid(bits, height, width, bpl),
                                  bitonal_column_grid(bits, height, width, bpl), height, width);
        *skew = s;
        bitonal_result_size(s, height, width, new_height, new_width);
        return kDone;
    });
}

QUNE_EXPORT int sk_color_mem(RowReader reader, void* context, int type, int height, int width, int* skew,
                             int* denominator)
{
    if (!reader || !skew || !denominator || type < kSkewTypeGrey || type > kSkewTypeRgb ||
        !pixels_fit(height, width, 3, int64_t(width) * 3))
        return kRefused;
    *skew = 0;
    *denominator = kSkewDenominator;
    return guarded(kRefused, [&] {
        Grid rows = grey_row_grid(reader, context, type, height, width);
        Grid columns = grey_column_grid(reader, context, type, height, width);
        *skew = decide_skew(rows, columns, height, width);
        return kDone;
    });
}
