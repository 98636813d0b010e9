#include "line_normalizer.h"
#include "rnn_error.h"

#include "smoothing.h"

#include "base/basic_exception.h"
#include "base/median.h"
#include "image/boxed_image.h"
#include "image/byte_kernels.h"
#include "image/convolution.h"
#include "image/directional_morphology.h"
#include "image/image_file.h"
#include "image/scaling.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using common::BasicImage;
using common::ImageSize;

int clamp_byte(double v)
{
    const auto t = static_cast<int64_t>(std::max(-1.0, std::min(v, 256.0))); // truncates toward zero
    return int(std::clamp<int64_t>(t, 0, 255));
}

bool is_black(const common::Image& binary, int x, int y) { return binary.get_pixel(x, y) != 0; }

// Bit x of a binary BasicImage row, most significant bit first, as BasicImage stores it.
inline bool bit(const unsigned char* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// The row pointers of a BasicImage of the given type, so the loops over every pixel of a line
// read bytes instead of a virtual call a pixel; null for any other image.
const BasicImage* basic_of_type(const common::Image& image, common::ImageType type)
{
    const auto* basic = dynamic_cast<const BasicImage*>(&image);
    return basic && basic->type() == type ? basic : nullptr;
}

// The grey of a binary row: 0 under ink, 255 on paper, a byte of bits at a time.
void grey_of_bits(const unsigned char* bits, int n, unsigned char* out)
{
    const auto& grey = common::convert_black_and_white_to_gray;
    int x = 0;
    for (; x + 8 <= n; x += 8)
        std::memcpy(out + x, grey[bits[x >> 3]].data(), 8);
    if (x < n)
        std::memcpy(out + x, grey[bits[x >> 3]].data(), size_t(n - x));
}

// Sets to white every pixel of `out` whose bit in the binary row is paper: a pixel ORed with
// the row's grey (255 on paper, 0 under ink) is white on paper and kept under ink.
void whiten_paper(const unsigned char* bits, int n, unsigned char* out)
{
    const auto& grey = common::convert_black_and_white_to_gray;
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        uint64_t pixels, paper;
        std::memcpy(&pixels, out + x, sizeof pixels);
        std::memcpy(&paper, grey[bits[x >> 3]].data(), sizeof paper);
        pixels |= paper;
        std::memcpy(out + x, &pixels, sizeof pixels);
    }
    for (; x < n; ++x)
        if (!bit(bits, x))
            out[x] = 255;
}

// A binary image's pixels one byte each (1 ink, 0 paper), row after row: eight pixels a byte
// of the row at once, from the grey of its bits (0 under ink).
std::vector<unsigned char> unpacked(const BasicImage& ink)
{
    const int W = ink.width(), H = ink.height();
    std::vector<unsigned char> out(size_t(std::max(0, W)) * size_t(std::max(0, H)));
    const auto& grey = common::convert_black_and_white_to_gray;
    for (int y = 0; y < H; ++y) {
        const unsigned char* row = ink.get_nth_line(y);
        unsigned char* o = out.data() + size_t(y) * size_t(W);
        int x = 0;
        for (; x + 8 <= W; x += 8) {
            const auto& g = grey[row[x >> 3]];
            for (int i = 0; i < 8; ++i)
                o[x + i] = static_cast<unsigned char>(g[size_t(i)] == 0);
        }
        for (; x < W; ++x)
            o[x] = bit(row, x);
    }
    return out;
}

// Calls f(begin, end) for each run of non-zero bytes in row[0, n).
template <class F> void for_each_run(const unsigned char* row, int n, F&& f)
{
    for (int c = 0; c < n;) {
        if (!row[c]) {
            ++c;
            continue;
        }
        int end = c;
        while (end < n && row[end])
            ++end;
        f(c, end);
        c = end;
    }
}

// The widths of the runs along the rows of the pixels whose run of ink down their column is at
// least `tall` long: a pixel's run is the ink above it (counted going down) and below it (counted
// going up first). Count is wide enough for the image's height.
template <class Count>
void add_stem_runs(const std::vector<unsigned char>& ink, int W, int H, int tall, std::vector<int>& runs)
{
    // Each row's counts from the row's below it (none under the last), a row at a time.
    std::vector<Count> below(ink.size() + size_t(std::max(0, W)), 0);
    for (int y = H - 1; y >= 0; --y) {
        const unsigned char* __restrict row = ink.data() + size_t(y) * size_t(W);
        Count* __restrict b = below.data() + size_t(y) * size_t(W);
        const Count* __restrict next = b + W; // zeros under the last row
        for (int x = 0; x < W; ++x)
            b[x] = Count((next[x] + 1) * Count(row[x] != 0));
    }
    // Each row's stem pixels are marked first, a column at a time with no branch, then their runs
    // read off the marks eight at a time where the eight are all paper or all stem.
    std::vector<Count> above(size_t(std::max(0, W)), 0);
    std::vector<unsigned char> stem(size_t(std::max(0, W)) + 8, 0);
    for (int y = 0; y < H; ++y) {
        const Count* b = below.data() + size_t(y) * size_t(W);
        for (int x = 0; x < W; ++x) {
            const Count a = Count((above[size_t(x)] + 1) * Count(b[x] != 0));
            above[size_t(x)] = a;
            stem[size_t(x)] = static_cast<unsigned char>((b[x] != 0) & (int(a) + int(b[x]) - 1 >= tall));
        }
        int start = -1;
        for (int x = 0; x < W;) {
            if (x + 8 <= W) {
                uint64_t eight;
                std::memcpy(&eight, stem.data() + x, sizeof eight);
                if (eight == (start < 0 ? 0 : 0x0101010101010101ULL)) {
                    x += 8;
                    continue;
                }
            }
            if (stem[size_t(x)] && start < 0)
                start = x;
            else if (!stem[size_t(x)] && start >= 0) {
                runs.push_back(x - start);
                start = -1;
            }
            ++x;
        }
        if (start >= 0)
            runs.push_back(W - start);
    }
}

// The median width of a line's strokes that run one way, its ink unpacked (W x H): with
// `upright`, its stems', the runs of ink along the rows of pixels whose column of ink is at least
// `tall` long, so that dots (an i's, a leader's) and bars do not count; else its bars' (an e's, a
// t's, the tops and feet of bowls), the runs down the columns of pixels whose row of ink is that
// long. 0 when fewer than `fewest` such runs tell.
int median_stroke_width(const std::vector<unsigned char>& ink, int W, int H, bool upright, int tall, size_t fewest)
{
    std::vector<int> runs;
    if (upright) {
        if (H < 65535)
            add_stem_runs<uint16_t>(ink, W, H, tall, runs);
        else
            add_stem_runs<int>(ink, W, H, tall, runs);
    } else {
        // A run down a column ends where the pixel below is paper: its count down is its length.
        std::vector<unsigned char> stroke(size_t(std::max(0, W)));
        std::vector<int> down(size_t(std::max(0, W)), 0);
        for (int y = 0; y < H; ++y) {
            std::fill(stroke.begin(), stroke.end(), 0);
            for_each_run(ink.data() + size_t(y) * size_t(W), W, [&](int a, int e) {
                if (e - a >= tall)
                    std::fill(stroke.begin() + a, stroke.begin() + e, 1);
            });
            for (int x = 0; x < W; ++x) {
                if (stroke[size_t(x)])
                    ++down[size_t(x)];
                else if (down[size_t(x)]) {
                    runs.push_back(down[size_t(x)]);
                    down[size_t(x)] = 0;
                }
            }
        }
        for (const int d : down)
            if (d)
                runs.push_back(d);
    }
    if (runs.size() < fewest)
        return 0;
    return common::upper_median(std::move(runs));
}

// Stems wider than this part of the line's measured height are heavy ink (a worn type's spread, a
// dark copy, which closes the gap of an i's dot and its stem and the eyes of a and e) or a bold
// face's; a regular face's stay under it.
constexpr double kHeavyStem = 0.095;
// Spread ink adds as much to a bar as to a stem, and brings a face's stems under twice its bars;
// a bold face's (and a blackletter's) stay at twice or more, as the network learnt them.
constexpr double kBoldContrast = 2.0;
// A heavy line is thinned down to stems of this part of its height, a regular face's.
constexpr double kRegularStem = 0.075;

} // namespace

int heavy_ink_excess(const BasicImage& ink, int measured_height)
{
    if (measured_height <= 0)
        return 0;
    const int W = ink.width(), H = ink.height();
    const std::vector<unsigned char> bytes = unpacked(ink);
    // A stroke is at least a quarter of the measured height long (about half the x-height); a few
    // letters' rows tell.
    const int tall = std::max(2, measured_height / 4);
    constexpr size_t FEWEST_RUNS = 50;
    const int stem = median_stroke_width(bytes, W, H, true, tall, FEWEST_RUNS);
    if (stem == 0 || stem <= kHeavyStem * measured_height)
        return 0;
    // Spread ink thickens a face's bars as much as its stems; a bold face keeps its bars thin. A
    // bar runs longer than twice a stem's width, so that rows across the stems do not count.
    const int bar = median_stroke_width(bytes, W, H, false, std::max(tall, 2 * stem + 1), FEWEST_RUNS);
    if (bar == 0 || stem >= kBoldContrast * bar)
        return 0;
    return int(std::lround((stem - kRegularStem * measured_height) / 2));
}

void thin_grey_ink(BasicImage& grey, int n)
{
    const int W = grey.width(), H = grey.height();
    if (n <= 0 || W <= 0 || H <= 0)
        return;
    // The lightest of the square is the lightest down the column of the lightest along each row;
    // the windows are cut at the edges either way. Both passes run along the rows.
    std::vector<unsigned char> across(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y) {
        const unsigned char* row = grey.get_nth_line(y);
        unsigned char* a = across.data() + size_t(y) * size_t(W);
        std::copy(row, row + W, a);
        for (int k = 1; k <= n && k < W; ++k)
            for (int x = 0; x + k < W; ++x) {
                a[x] = std::max(a[x], row[x + k]);
                a[x + k] = std::max(a[x + k], row[x]);
            }
    }
    for (int y = 0; y < H; ++y) {
        unsigned char* row = grey.get_nth_line(y);
        std::copy_n(across.data() + size_t(y) * size_t(W), W, row);
        for (int v = std::max(0, y - n); v <= std::min(H - 1, y + n); ++v) {
            const unsigned char* a = across.data() + size_t(v) * size_t(W);
            for (int x = 0; x < W; ++x)
                row[x] = std::max(row[x], a[x]);
        }
    }
}

void thin_binary_ink(BasicImage& ink, int n)
{
    const int W = ink.width(), H = ink.height();
    if (n <= 0 || W <= 0 || H <= 0)
        return;
    // The whole square is ink when each of its rows' runs is: a pixel keeps its ink when the run
    // along its row covers the window there, and the run of such pixels down its column covers
    // the window down. The windows are cut at the edges.
    const std::vector<unsigned char> bytes = unpacked(ink);
    std::vector<unsigned char> along(bytes.size(), 0);
    for (int y = 0; y < H; ++y) {
        unsigned char* a = along.data() + size_t(y) * size_t(W);
        for_each_run(bytes.data() + size_t(y) * size_t(W), W, [&](int b, int e) {
            for (int x = b; x < e; ++x)
                a[x] = std::max(0, x - n) >= b && std::min(W - 1, x + n) < e;
        });
    }
    std::vector<int> above(size_t(W), 0), below(bytes.size(), 0);
    for (int y = H - 1; y >= 0; --y) {
        const unsigned char* a = along.data() + size_t(y) * size_t(W);
        int* b = below.data() + size_t(y) * size_t(W);
        for (int x = 0; x < W; ++x)
            b[x] = a[x] ? (y + 1 < H ? b[x + W] : 0) + 1 : 0;
    }
    for (int y = 0; y < H; ++y) {
        const unsigned char* a = along.data() + size_t(y) * size_t(W);
        const unsigned char* was = bytes.data() + size_t(y) * size_t(W);
        const int* b = below.data() + size_t(y) * size_t(W);
        unsigned char* row = ink.get_nth_line(y);
        const int up = std::min(n, y) + 1, down = std::min(n, H - 1 - y) + 1;
        for (int x = 0; x < W; ++x) {
            above[size_t(x)] = a[x] ? above[size_t(x)] + 1 : 0;
            if (was[x] && !(above[size_t(x)] >= up && b[x] >= down))
                row[x >> 3] &= static_cast<unsigned char>(~(0x80u >> (x & 7)));
        }
    }
}

namespace
{

// The grey sums and pixel counts of each column under ink and on paper. Every row adds its
// grey under ink (masked by the row's ink bytes) and its whole grey; the paper's sums are the
// differences, the same whole numbers as adding each pixel to one side.
void add_ink_and_paper(const BasicImage& binary, const BasicImage& grey, std::vector<int>& ink_sum,
    std::vector<int>& ink_count, std::vector<int>& paper_sum, std::vector<int>& paper_count)
{
    const int W = grey.width(), H = grey.height();
    std::vector<unsigned char> paper(static_cast<size_t>(W));
    std::vector<int> grey_sum(size_t(W), 0);
    int* is = ink_sum.data();
    int* ic = ink_count.data();
    int* gs = grey_sum.data();
    for (int y = 0; y < H; ++y) {
        grey_of_bits(binary.get_nth_line(y), W, paper.data());
        const unsigned char* g = grey.get_nth_line(y);
        const unsigned char* p = paper.data();
        for (int x = 0; x < W; ++x) {
            const int ink = p[x] ^ 0xFF;
            is[x] += g[x] & ink;
            ic[x] += ink & 1;
            gs[x] += g[x];
        }
    }
    for (size_t x = 0; x < size_t(W); ++x) {
        paper_sum[x] += grey_sum[x] - ink_sum[x];
        paper_count[x] += H - ink_count[x];
    }
}

// One row of the contrast stretch: each pixel times its column's gain plus its offset, in
// doubles, clamped to [-1, 256], truncated toward zero and clamped to a byte.
void stretch_row(const unsigned char* g, int n, const double* gain, const double* offset, unsigned char* out)
{
    int x = 0;
#if defined(__SSE2__)
    // Four pixels a step, each lane the same multiplication, addition, clamps and truncation as
    // one pixel alone (the operands of min and max in the order that keeps std::min's and
    // std::max's answers); the packs saturate [-1, 256] to [0, 255] as the last clamp does.
    const __m128d low = _mm_set1_pd(-1.0), high = _mm_set1_pd(256.0);
    const __m128i zero = _mm_setzero_si128();
    auto two = [&](__m128i pixels, int at) {
        const __m128d v
            = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(pixels), _mm_loadu_pd(gain + at)), _mm_loadu_pd(offset + at));
        return _mm_cvttpd_epi32(_mm_max_pd(_mm_min_pd(high, v), low));
    };
    for (; x + 4 <= n; x += 4) {
        int32_t four;
        std::memcpy(&four, g + x, sizeof four);
        const __m128i pixels = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
        const __m128i values = _mm_unpacklo_epi64(two(pixels, x), two(_mm_shuffle_epi32(pixels, 0xEE), x + 2));
        four = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(values, zero), zero));
        std::memcpy(out + x, &four, sizeof four);
    }
#endif
    for (; x < n; ++x)
        out[x] = uint8_t(clamp_byte(unsigned(g[x]) * gain[x] + offset[x]));
}

// A stretch [begin, end) of a signal where it keeps one value.
struct Run {
    int begin, end, value;
};

std::vector<Run> runs_of_equal_values(const std::vector<int>& signal)
{
    std::vector<Run> runs;
    const int n = int(signal.size());
    for (int begin = 0; begin < n;) {
        int end = begin + 1;
        while (end < n && signal[size_t(end)] == signal[size_t(begin)])
            ++end;
        runs.push_back({ begin, end, signal[size_t(begin)] });
        begin = end;
    }
    return runs;
}

// Short copies byte by byte: a call to memcpy costs more than the few bytes of a short run.
inline void copy_bytes(const unsigned char* from, int n, unsigned char* to)
{
    constexpr int kCallWorthIt = 16;
    if (n >= kCallWorthIt) {
        std::memcpy(to, from, size_t(n));
        return;
    }
    for (int i = 0; i < n; ++i)
        to[i] = from[i];
}

// The ink of a grey line picture: the binary image given with it, except around a column where
// more than a share of its ink is lighter than the midpoint between the paper's level and the
// ink's level there (a fixed level took the paper of a dark or unevenly lit camera line for ink,
// which then sizes and centres the line by its paper), where it is a fixed level's cut of the
// grey that holds less than a share of the darkest pixels (the level lies below a faint or
// soft line's ink and keeps the cores of its strokes, which then size the line as a sliver),
// and on a line where it marks no ink at all (a faint one): there the ink is the grey at or
// below that midpoint. A binary that leaves out pixels as dark as its own (the ink of the lines
// above and below, on a page) is no fixed level's cut and is kept; a stretch where it marks
// nothing is judged by the whole line's.
constexpr double kMostPaleInk = 0.3; // of the given ink around a column, lighter than the midpoint
constexpr double kLeastDarkHeld = 0.5; // of the pixels around a column darker than the ink's core level
constexpr double kMostDarkLeftOut = 0.25; // of the given ink at most as dark as its median: a cut
constexpr double kPaperQuantile = 0.9; // of the grey around a column: its paper
constexpr double kInkQuantile = 0.02; // its ink, a few of the darkest pixels
constexpr int kLeastInkContrast = 24; // between the two, or the stretch of line holds no ink
constexpr int kGreyLevels = 256;

// A histogram of grey levels with the sum of every run of kRun levels beside it: a quantile or
// a count up to a level reads the sums and one run's levels instead of all 256. The counts are
// never negative, so the first run whose sum passes a rank holds the quantile.
class Levels
{
public:
    // n pixels of level g (taken away when n is negative).
    void add(unsigned char g, int n)
    {
        level_[g] += n;
        run_[g / kRun] += n;
    }
    // The histogram of these counts of every level.
    static Levels of(const std::array<int, kGreyLevels>& counts)
    {
        Levels l;
        l.level_ = counts;
        for (int v = 0; v < kGreyLevels; ++v)
            l.run_[size_t(v / kRun)] += counts[size_t(v)];
        return l;
    }
    // The lowest level whose count with the levels below it passes q times `count`.
    int quantile(int count, double q) const
    {
        const int64_t rank = int64_t(q * count);
        int64_t below = 0;
        for (int r = 0; r < kRuns; ++r) {
            if (below + run_[size_t(r)] <= rank) {
                below += run_[size_t(r)];
                continue;
            }
            for (int v = r * kRun; v < kGreyLevels; ++v) {
                below += level_[size_t(v)];
                if (below > rank)
                    return v;
            }
            break;
        }
        return kGreyLevels - 1;
    }
    // The pixels at or below a grey level.
    int at_most(int level) const
    {
        if (level < 0)
            return 0;
        level = std::min(level, kGreyLevels - 1);
        int n = 0;
        const int r = level / kRun;
        for (int k = 0; k < r; ++k)
            n += run_[size_t(k)];
        for (int v = r * kRun; v <= level; ++v)
            n += level_[size_t(v)];
        return n;
    }

private:
    static constexpr int kRun = 16;
    static constexpr int kRuns = kGreyLevels / kRun;
    static_assert(kRuns * kRun == kGreyLevels);
    std::array<int, kGreyLevels> level_ {};
    std::array<int, kRuns> run_ {};
};

// Whether the given ink of a stretch of line is a fixed level's cut of the grey: it leaves out
// few pixels as dark as its median.
bool is_cut(const Levels& all, const Levels& under_given_ink, int given_ink)
{
    if (given_ink <= 0)
        return false;
    const int median = under_given_ink.quantile(given_ink, 0.5);
    const int as_dark = all.at_most(median), as_dark_given = under_given_ink.at_most(median);
    return as_dark - as_dark_given <= kMostDarkLeftOut * as_dark_given;
}

// Whether the given ink of a stretch of line holds less than a share of its darkest pixels:
// those at or below `core`.
bool lost_dark_ink(const Levels& all, const Levels& under_given_ink, int core)
{
    return under_given_ink.at_most(core) < kLeastDarkHeld * all.at_most(core);
}

// A column's grey levels as runs of one level, down the column: a line's paper is long runs of
// one grey, which its window of levels then counts at once.
struct LevelRuns {
    std::vector<unsigned char> level;
    std::vector<int> count;
    std::vector<int> from; // column x's runs are from[x] .. from[x + 1]
};

// Each column's grey of a line and its grey under the given ink (where it marks a pixel), from
// top to bottom, as runs of one level. The columns are read down the rows in place: a copy of the
// line turned on its side took a fifth of the time its ink was found in, for one pass down it.
struct Columns {
    LevelRuns all, inked;
};

// A run of one level goes on down a column, never into the next column.
void add_to_run(LevelRuns& runs, int& last, unsigned char v)
{
    if (last == v) {
        ++runs.count.back();
        return;
    }
    runs.level.push_back(v);
    runs.count.push_back(1);
    last = v;
}

Columns columns_of(const BasicImage& grey, const BasicImage& given)
{
    const int W = grey.width(), H = grey.height();
    Columns c;
    const bool bits = given.type() == common::IMAGE_TYPE_BINARY;
    std::vector<const unsigned char*> greyRows(static_cast<size_t>(H)), inkRows(static_cast<size_t>(H));
    for (int y = 0; y < H; ++y) {
        greyRows[size_t(y)] = grey.get_nth_line(y);
        inkRows[size_t(y)] = bits ? given.get_nth_line(y) : nullptr;
    }
    c.all.from.reserve(size_t(W) + 1);
    c.inked.from.reserve(size_t(W) + 1);
    c.all.from.push_back(0);
    c.inked.from.push_back(0);
    for (int x = 0; x < W; ++x) {
        int lastAll = -1, lastInked = -1; // no run yet in this column
        for (int y = 0; y < H; ++y) {
            const unsigned char g = greyRows[size_t(y)][x];
            add_to_run(c.all, lastAll, g);
            if (bits ? bit(inkRows[size_t(y)], x) : is_black(given, x, y))
                add_to_run(c.inked, lastInked, g);
        }
        c.all.from.push_back(int(c.all.level.size()));
        c.inked.from.push_back(int(c.inked.level.size()));
    }
    return c;
}

// The ink of a line whose given ink is a binary, into `out` (all paper, of the line's size): a
// column of level kGiven takes the given ink's bits, a column of a level 0 to 255 the grey at or
// below it, any other column stays paper. A column's choice is the same all the way down, so
// each row is made a byte of eight columns at a time: the given bits under their columns' mask,
// with the columns at level 255 (all ink) set, then the grey compared with each column's limit
// (its level + 1, 0 for none) by the binarizations' packing.
void write_ink_rows(const BasicImage& grey, const BasicImage& given, const std::vector<int>& level, int given_level,
    BasicImage& out)
{
    const int W = grey.width(), H = grey.height();
    const int bytes = (W + 7) / 8;
    std::vector<unsigned char> givenMask(size_t(bytes), 0), allInk(size_t(bytes), 0), limit(size_t(W), 0);
    for (int x = 0; x < W; ++x) {
        const int l = level[size_t(x)];
        const auto b = static_cast<unsigned char>(0x80u >> (x & 7));
        if (l == given_level)
            givenMask[size_t(x >> 3)] |= b;
        else if (l == 255)
            allInk[size_t(x >> 3)] |= b;
        else if (l >= 0 && l < 255)
            limit[size_t(x)] = static_cast<unsigned char>(l + 1);
    }
    for (int y = 0; y < H; ++y) {
        const unsigned char* b = given.get_nth_line(y);
        unsigned char* row = out.get_nth_line(y);
        for (int k = 0; k < bytes; ++k)
            row[k] = static_cast<unsigned char>((b[k] & givenMask[size_t(k)]) | allInk[size_t(k)]);
        common::or_bits_below_each(grey.get_nth_line(y), W, limit.data(), row);
    }
}

// `cut_before`, when given, marks the columns of the line `scale` times narrower where the
// given ink is a fixed level's cut: an enlarged line's given ink is the enlargement of a
// binary, no cut of the enlarged grey, and keeps what was found of it. `cut`, when given,
// receives this line's marks.
BasicImage ink_of_line(const BasicImage& grey, const BasicImage& given, const std::vector<char>* cut_before = nullptr,
    int scale = 1, std::vector<char>* cut = nullptr)
{
    const int W = grey.width(), H = grey.height();
    const bool faint = given.nb_black_pixels() == 0;
    // The levels are taken over the columns within a line height on either side: wide enough to
    // hold paper and ink, narrow enough to follow uneven light.
    const int reach = std::max(1, H);
    constexpr int kNoInk = -1, kGiven = -2; // levels that say where the ink comes from instead
    std::vector<int> level(static_cast<size_t>(W), kNoInk);
    const Columns columns = columns_of(grey, given);
    Levels all, under_given_ink;
    int count = 0, given_ink = 0;
    auto add_column = [&](int x, int sign) {
        for (int i = columns.all.from[size_t(x)]; i < columns.all.from[size_t(x) + 1]; ++i)
            all.add(columns.all.level[size_t(i)], sign * columns.all.count[size_t(i)]);
        int marked = 0;
        for (int i = columns.inked.from[size_t(x)]; i < columns.inked.from[size_t(x) + 1]; ++i) {
            under_given_ink.add(columns.inked.level[size_t(i)], sign * columns.inked.count[size_t(i)]);
            marked += columns.inked.count[size_t(i)];
        }
        given_ink += sign * marked;
        count += sign * H;
    };
    // A stretch where the given ink marks nothing is a cut where the whole line's given ink is.
    // The whole line's levels are counted run by run into two histograms by turns, so that a
    // run need not wait on the one before it at the same level, and their runs summed once.
    bool line_cut = false;
    if (!cut_before) {
        std::array<std::array<int, kGreyLevels>, 2> every {}, inked {};
        for (size_t i = 0; i < columns.all.level.size(); ++i)
            every[i & 1][columns.all.level[i]] += columns.all.count[i];
        int marked = 0;
        for (size_t i = 0; i < columns.inked.level.size(); ++i) {
            inked[i & 1][columns.inked.level[i]] += columns.inked.count[i];
            marked += columns.inked.count[i];
        }
        for (int v = 0; v < kGreyLevels; ++v) {
            every[0][size_t(v)] += every[1][size_t(v)];
            inked[0][size_t(v)] += inked[1][size_t(v)];
        }
        line_cut = is_cut(Levels::of(every[0]), Levels::of(inked[0]), marked);
    }
    for (int x = 0, first = 0, end = 0; x < W; ++x) {
        for (; end < std::min(W, x + reach + 1); ++end)
            add_column(end, 1);
        for (; first < x - reach; ++first)
            add_column(first, -1);
        const int paper = all.quantile(count, kPaperQuantile);
        const int ink = all.quantile(count, kInkQuantile);
        const bool contrast = paper - ink >= kLeastInkContrast;
        const int middle = (paper + ink) / 2;
        const int pale = given_ink - under_given_ink.at_most(middle);
        bool a_cut = line_cut;
        if (cut_before)
            a_cut = (*cut_before)[size_t(x / scale)] != 0;
        else if (given_ink > 0)
            a_cut = is_cut(all, under_given_ink, given_ink);
        if (cut)
            cut->push_back(char(a_cut));
        const bool lost_dark = a_cut && lost_dark_ink(all, under_given_ink, (ink + middle) / 2);
        if (!faint && !(contrast && (pale > kMostPaleInk * given_ink || lost_dark)))
            level[size_t(x)] = kGiven;
        else if (contrast)
            level[size_t(x)] = middle;
    }
    BasicImage out(ImageSize { W, H }, common::IMAGE_TYPE_BINARY, grey.x_resolution(), grey.y_resolution());
    out.set_all_pixels_to_white();
    const bool bits = given.type() == common::IMAGE_TYPE_BINARY;
    if (bits) {
        write_ink_rows(grey, given, level, kGiven, out);
        return out;
    }
    for (int y = 0; y < H; ++y) {
        const unsigned char* g = grey.get_nth_line(y);
        unsigned char* row = out.get_nth_line(y);
        for (int x = 0; x < W; ++x) {
            const int at = level[size_t(x)];
            // No ink's level lies below every grey: such a column stays paper.
            if (at == kGiven ? is_black(given, x, y) : int(g[x]) <= at)
                row[x >> 3] |= static_cast<unsigned char>(0x80u >> (x & 7));
        }
    }
    return out;
}

// The rows of a grey line between the white rows of the paper given above and below it (at most
// `above` and `below` rows of it): a reader that gives a line paper of its own gives it as rows of
// white, not the page's. Rows of white that belong to the picture itself stay.
std::pair<int, int> rows_within_white(const BasicImage& grey, int above, int below)
{
    const int W = grey.width(), H = grey.height();
    const auto white = [&](int y) {
        const unsigned char* row = grey.get_nth_line(y);
        return std::all_of(row, row + W, [](unsigned char g) { return g == 255; });
    };
    int from = 0, to = H;
    while (from < std::min(above, H) && white(from))
        ++from;
    while (to > std::max(from, H - below) && white(to - 1))
        --to;
    if (to - from < 2)
        return { 0, H };
    return { from, to };
}

BasicImage rows_of(const BasicImage& image, int from, int to)
{
    BasicImage out(ImageSize { image.width(), to - from }, image.type(), image.x_resolution(), image.y_resolution());
    for (int y = from; y < to; ++y)
        std::memcpy(out.get_nth_line(y - from), image.get_nth_line(y), size_t(image.byte_width()));
    return out;
}

// The ink of a line (as ink_of_line's) found on the rows that hold it: the white rows given above
// and below would count as the paper around every column, which lifts the midpoint between its
// paper and its ink and widens the stretch its levels are taken over, and so thickens soft
// letters (those of a page read enlarged lose their narrow letters and counters to it).
BasicImage ink_within_white_rows(const BasicImage& grey, const BasicImage& given, int above, int below,
    const std::vector<char>* cut_before = nullptr, int scale = 1, std::vector<char>* cut = nullptr)
{
    const auto [from, to] = rows_within_white(grey, above, below);
    if (from == 0 && to == grey.height())
        return ink_of_line(grey, given, cut_before, scale, cut);
    const BasicImage part = ink_of_line(rows_of(grey, from, to), rows_of(given, from, to), cut_before, scale, cut);
    BasicImage out(ImageSize { grey.width(), grey.height() }, common::IMAGE_TYPE_BINARY, grey.x_resolution(),
        grey.y_resolution());
    out.set_all_pixels_to_white();
    for (int y = from; y < to; ++y)
        std::memcpy(out.get_nth_line(y), part.get_nth_line(y - from), size_t(part.byte_width()));
    return out;
}

// A line measured lower than the rows it is normalized to is enlarged by a whole factor before
// it is measured again, straightened and stretched: at four or five pixels of x-height, a row
// of shift in the straightening or of error in the measured height is a tenth of the letters.
constexpr int kMostEnlargement = 4;

// White columns added on either side of the straightened line, in normalized columns.
constexpr int kBorderColumns = 8;

// The models learnt on lines that end with paper after their last mark (a line's logical box ends
// past its last letter's ink), or on a camera's small letters cut tight: a scanned line cut at its
// last ink loses a final period there. A line whose last mark lies nearer its end than
// kCutAtInkColumns is cut at its ink, and gets paper up to kLeastInkMarginColumns after it, border
// included; a line with a margin keeps the border it always had. Its start is left as it is: the
// logical box begins at the first letter's ink, so the models learnt lines cut there.
constexpr double kCutAtInkColumns = 2;
constexpr int kLeastInkMarginColumns = 16;

// A mark is a run down a column of pixels darker than the middle grey at least the line's height
// over this long: ink, not the paper beside it nor the specks of a noisy paper.
constexpr int kLineHeightOverLeastMark = 12;

// The last column of a grey line that holds a mark; -1 for a line with none.
int last_marked_column(const BasicImage& line)
{
    constexpr unsigned kMiddleGrey = 128;
    const int W = line.width(), H = line.height();
    const int least_run = std::max(2, H / kLineHeightOverLeastMark);
    auto marked = [&](int x) {
        int run = 0;
        for (int y = 0; y < H; ++y) {
            run = line.get_pixel(x, y) < kMiddleGrey ? run + 1 : 0;
            if (run >= least_run)
                return true;
        }
        return false;
    };
    int last = W - 1;
    while (last >= 0 && !marked(last))
        --last;
    return last;
}

} // namespace

BasicImage ink_of_grey_line(const BasicImage& grey, const BasicImage& given, int paper_above, int paper_below)
{
    if (grey.width() != given.width() || grey.height() != given.height())
        throw common::KitError("the grey line and its ink differ in size");
    return ink_within_white_rows(grey, given, paper_above, paper_below);
}

LineNormalizer::LineNormalizer(int normalized_height_, int max_width_)
    : normalized_height(normalized_height_), max_width(max_width_)
{
}

void LineNormalizer::set_debug(bool on, const boost::filesystem::path& directory)
{
    debug = on;
    debug_directory = directory;
}

LineNormalizer::ImagePtr LineNormalizer::normalize_line(const BasicImage& binary, const common::Image* grey)
{
    if (normalized_height < 1)
        throw common::KitError("line normalization needs a target height of at least one row");
    enlargement = 1;
    thinned_ = false;
    unthinned.reset();
    ImagePtr G;
    if (!grey) {
        if (binary.height() <= 0 || binary.width() <= 0)
            return {};
        measure(binary);
        const auto D = dewrap(binary);
        G = boost::make_shared<BasicImage>();
        G->create_grey_level_from_binary(*D);
    } else {
        if (grey->height() <= 0 || grey->width() <= 0)
            return {};
        if (binary.width() != grey->width() || binary.height() != grey->height())
            throw ocr::RnnError(ocr::RnnFailure::InputRefused, "the binary and grey line images differ in size");
        if (grey->type() != common::IMAGE_TYPE_GREY)
            throw ocr::RnnError(ocr::RnnFailure::InputRefused, "the grey line image must hold grey levels");
        if (binary.type() != common::IMAGE_TYPE_BINARY)
            throw ocr::RnnError(ocr::RnnFailure::InputRefused, "the ink of a grey line must be a binary image");
        G = normalize_grey_line(binary, BasicImage(*grey));
        if (!G)
            return {};
    }
    return finish_line(*G);
}

LineNormalizer::ImagePtr LineNormalizer::finish_line(const BasicImage& straightened)
{
    x_offset = 0;
    x_scale = 0;
    // An enlarged line has a camera's small letters, which the models learnt cut tight at its end.
    const auto B = add_white_borders(straightened, paper_after_cut_end && enlargement == 1);
    return scale(*B);
}

LineNormalizer::ImagePtr LineNormalizer::normalize_unthinned()
{
    if (!thinned_ || !unthinned)
        return {};
    const auto before = unthinned;
    thinned_ = false;
    unthinned.reset();
    height_before_rescale = before->height_before_rescale;
    center_line = before->center_line;
    const auto G = finish_grey_line(before->ink, before->grey);
    if (!G)
        return {};
    return finish_line(*G);
}

LineNormalizer::ImagePtr LineNormalizer::normalize_grey_line(const BasicImage& binary, BasicImage grey)
{
    std::vector<char> cut;
    BasicImage ink = ink_within_white_rows(grey, binary, paper_above, paper_below, nullptr, 1, &cut);
    if (ink.nb_black_pixels() == 0)
        ink = binary.copy();
    measure(ink);
    const int enlarge = std::min(
        kMostEnlargement, (normalized_height + height_before_rescale - 1) / std::max(1, height_before_rescale));
    if (enlarge > 1) {
        grey
            = common::ImageNormalization::resize_bicubic(grey, enlarge * grey.width(), enlarge * grey.height())->copy();
        const BasicImage enlarged_given
            = common::ImageNormalization::resize_bicubic(binary, grey.width(), grey.height())->copy();
        BasicImage enlarged_ink
            = ink_within_white_rows(grey, enlarged_given, enlarge * paper_above, enlarge * paper_below, &cut, enlarge);
        ink = enlarged_ink.nb_black_pixels() > 0
            ? std::move(enlarged_ink)
            : common::ImageNormalization::resize_bicubic(ink, grey.width(), grey.height())->copy();
        enlargement = enlarge;
        measure(ink);
    } else if (const int n = heavy_ink_thinning ? heavy_ink_excess(ink, height_before_rescale) : 0; n > 0) {
        BasicImage thin = ink.copy();
        thin_binary_ink(thin, n);
        if (thin.nb_black_pixels() > 0) {
            auto kept = boost::make_shared<Unthinned>(Unthinned { std::move(ink), grey.copy(), height_before_rescale, center_line });
            unthinned = std::move(kept);
            thin_grey_ink(grey, n);
            ink = std::move(thin);
            thinned_ = true;
            measure(ink);
        }
    }
    return finish_grey_line(ink, grey);
}

LineNormalizer::ImagePtr LineNormalizer::finish_grey_line(const BasicImage& ink, const BasicImage& grey)
{
    auto N = normalize_contrast(ink, grey);
    if (!N)
        return {};
    BasicImage M = ink.copy();
    const int n = ink.height() / 5 + 1;
    common::dilate_n_pixels_hor(M, n);
    common::dilate_n_pixels_vert(M, n);
    // Grey far from any ink is paper: it would only add noise to the features.
    for (int y = 0; y < N->height(); ++y)
        whiten_paper(M.get_nth_line(y), N->width(), N->get_nth_line(y));
    return dewrap(*N);
}

LineNormalizer::ImagePtr LineNormalizer::normalize_contrast(const common::Image& binary,
                                                            const common::Image& grey) const
{
    if (binary.type() != common::IMAGE_TYPE_BINARY)
        throw common::KitError("contrast normalization needs a binary ink image");
    const int W = grey.width(), H = grey.height();
    if (binary.width() < W || binary.height() < H)
        throw common::KitError("the binary and grey line images differ in size");
    std::vector<int> ink_sum(size_t(W), 0), ink_count(size_t(W), 0), paper_sum(size_t(W), 0),
        paper_count(size_t(W), 0);
    const BasicImage* basic_binary = basic_of_type(binary, common::IMAGE_TYPE_BINARY);
    const BasicImage* basic_grey = basic_of_type(grey, common::IMAGE_TYPE_GREY);
    if (basic_binary && basic_grey)
        add_ink_and_paper(*basic_binary, *basic_grey, ink_sum, ink_count, paper_sum, paper_count);
    else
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
    const int window = 3 * H;
    ink_sum = *common::fast_window_sum(ink_sum, window);
    ink_count = *common::fast_window_sum(ink_count, window);
    paper_sum = *common::fast_window_sum(paper_sum, window);
    paper_count = *common::fast_window_sum(paper_count, window);
    if (!propagate_if_below_threshold(ink_sum, ink_count, 5))
        return {};
    if (!propagate_if_below_threshold(paper_sum, paper_count, 5))
        return {};
    std::vector<int> dark(static_cast<size_t>(W)), light(static_cast<size_t>(W));
    for (size_t x = 0; x < size_t(W); ++x) {
        dark[x] = ink_sum[x] / ink_count[x];
        light[x] = paper_sum[x] / paper_count[x];
    }
    return normalize_contrast(grey, dark, light, 50, -50);
}

LineNormalizer::ImagePtr LineNormalizer::normalize_contrast(const common::Image& grey, const std::vector<int>& dark,
                                                            const std::vector<int>& light, int above,
                                                            int below) const
{
    const int W = grey.width(), H = grey.height();
    if (dark.size() < size_t(W) || light.size() < size_t(W))
        throw common::KitError("contrast levels are needed for every column of the line");
    auto out = boost::make_shared<BasicImage>(ImageSize{W, H}, grey.type(), 300, 300);
    std::vector<double> gain(static_cast<size_t>(W)), offset(static_cast<size_t>(W));
    for (size_t x = 0; x < size_t(W); ++x) {
        if (light[x] == dark[x]) {
            // A flat column has no contrast to stretch: it is kept as it is.
            gain[x] = 1.0;
            offset[x] = 0.0;
            continue;
        }
        gain[x] = double(255 + above + below) / double(light[x] - dark[x]);
        offset[x] = double(255 + above) - light[x] * gain[x];
    }
    if (const BasicImage* basic = basic_of_type(grey, common::IMAGE_TYPE_GREY)) {
        for (int y = 0; y < H; ++y)
            stretch_row(basic->get_nth_line(y), W, gain.data(), offset.data(), out->get_nth_line(y));
        return out;
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            out->set_pixel(x, y, unsigned(clamp_byte(grey.get_pixel(x, y) * gain[size_t(x)] + offset[size_t(x)])));
    return out;
}

LineNormalizer::ImagePtr LineNormalizer::normalize_contrast_average_by_bands(const common::Image& grey) const
{
    const int W = grey.width(), H = grey.height();
    if (H < 1)
        throw common::KitError("contrast normalization by bands needs at least one row");
    std::vector<int> dark(size_t(W), 255), light(size_t(W), 0), sums(size_t(W), 0);
    int count = 0;
    const int band = H < 5 ? 1 : H / 5;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x)
            sums[size_t(x)] += int(grey.get_pixel(x, y));
        ++count;
        if (y % band != band - 1)
            continue;
        for (size_t x = 0; x < size_t(W); ++x) {
            const int average = sums[x] / count;
            dark[x] = std::min(dark[x], average);
            light[x] = std::max(light[x], average);
            dark[x] = std::min(dark[x], light[x] - 60);
            sums[x] = 0;
        }
        count = 0;
    }
    const auto d = common::fast_uniform_blur(dark, 3 * H, true);
    const auto l = common::fast_uniform_blur(light, 3 * H, true);
    return normalize_contrast(grey, *d, *l, 20, -100);
}

LineNormalizer::ImagePtr LineNormalizer::normalize_contrast_using_mean_and_variance(const common::Image& grey) const
{
    const int W = grey.width(), H = grey.height();
    if (H < 1)
        throw common::KitError("contrast normalization by mean and variance needs at least one row");
    std::vector<double> gain(static_cast<size_t>(W)), offset(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x) {
        int64_t sum = 0, squares = 0;
        for (int y = 0; y < H; ++y) {
            const int64_t p = grey.get_pixel(x, y);
            sum += p;
            squares += p * p;
        }
        const double mean = double(sum) / H;
        const double sd = std::sqrt(std::max(0.0, (double(squares) - double(sum) * double(sum) / H) / H));
        const double spread = sd < 10 ? 20 - sd : sd;
        gain[size_t(x)] = 500.0 / (8.0 * spread);
        offset[size_t(x)] = (4.0 * spread - mean) * gain[size_t(x)];
    }
    const auto g = common::fast_gaussian_smooth(gain, 3.0 * H, true);
    const auto o = common::fast_gaussian_smooth(offset, 3.0 * H, true);
    auto out = boost::make_shared<BasicImage>(ImageSize{W, H}, grey.type(), 300, 300);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            out->set_pixel(x, y, unsigned(clamp_byte(grey.get_pixel(x, y) * (*g)[size_t(x)] + (*o)[size_t(x)])));
    return out;
}

bool LineNormalizer::propagate_if_below_threshold(std::vector<int>& values, std::vector<int>& counts,
                                                  int threshold) const
{
    const size_t n = std::min(values.size(), counts.size());
    size_t first = n;
    int s = threshold;
    for (; s >= 1; --s) {
        for (size_t i = 0; i < n; ++i)
            if (counts[i] >= s) {
                first = i;
                break;
            }
        if (first < n)
            break;
    }
    if (first == n)
        return false;
    for (size_t i = first; i-- > 0;) {
        counts[i] = counts[i + 1];
        values[i] = values[i + 1];
    }
    for (size_t i = first + 1; i < n; ++i)
        if (counts[i] < s) {
            counts[i] = counts[i - 1];
            values[i] = values[i - 1];
        }
    return true;
}

void LineNormalizer::measure(const BasicImage& binary)
{
    if (binary.type() != common::IMAGE_TYPE_BINARY)
        throw common::KitError("the line is measured on a binary image");
    const int H = binary.height(), W = binary.width();
    const int full_blocks = W / 8, rest = W % 8;
    const int blocks = full_blocks + (rest ? 1 : 0);
    common::DoubleMatrix D(size_t(blocks), std::vector<double>(size_t(H), 0.0));
    // A block of eight columns is one byte of the row: its ink is the byte's bit count (the
    // bits past the last column masked off), the same whole number the sum of ones gives.
    const unsigned last_mask = rest ? (0xFFu << (8 - rest)) & 0xFFu : 0xFFu;
    for (int y = 0; y < H; ++y) {
        const unsigned char* row = binary.get_nth_line(y);
        for (int b = 0; b < blocks; ++b) {
            const unsigned byte = b == blocks - 1 ? row[b] & last_mask : row[b];
            if (byte)
                D[size_t(b)][size_t(y)] = double(common::nb_black_pixels_one_byte[byte]);
        }
    }
    for (int b = 0; b < blocks; ++b) {
        const double width = b < full_blocks ? 8.0 : double(rest);
        for (double& v : D[size_t(b)])
            v /= width;
    }
    // The ink is blurred by the line's own height, not the picture's: paper a reader added above
    // and below would widen the blur across the columns and draw a neighbouring word's rows into
    // a column's centre (a raised price beside its item).
    const int added = enlargement * (paper_above + paper_below);
    const int own = added > 0 && added < H ? H - added : H;
    const auto S = common::fast_gaussian_smooth_2D(D, own / 8, own / 2.0, false);
    if (debug)
        common::write_image(BasicImage(*S), debug_directory / "original_blured.png");
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(W));
    for (int b = 0; b < blocks; ++b) {
        double best = 0.0;
        int row = 0;
        for (int y = 0; y < H; ++y)
            if ((*S)[size_t(b)][size_t(y)] > best) {
                best = (*S)[size_t(b)][size_t(y)];
                row = y;
            }
        rows.insert(rows.end(), size_t(b < full_blocks ? 8 : rest), row);
    }
    center_line = common::fast_gaussian_smooth(rows, 0.3 * H, true);
    if (debug) {
        BasicImage picture;
        picture.create_grey_level_from_binary(binary);
        for (int x = 0; x < W; ++x)
            picture.set_pixel(x, (*center_line)[size_t(x)], 125);
        common::write_image(picture, debug_directory / "center_line.png");
    }
    // A block whose eight columns share one centre row adds its ink's distance to that row as
    // the bit count times the distance, the same whole number as bit by bit.
    const int* centre = center_line->data();
    constexpr int kNoSharedCentre = -1; // centre rows are rows of the line, never negative
    std::vector<int> block_centre(size_t(blocks), kNoSharedCentre);
    for (int b = 0; b < full_blocks; ++b)
        if (std::all_of(centre + 8 * b + 1, centre + 8 * b + 8, [&](int c) { return c == centre[8 * b]; }))
            block_centre[size_t(b)] = centre[8 * b];
    int64_t sum = 0, n = 0;
    for (int y = 0; y < H; ++y) {
        const unsigned char* row = binary.get_nth_line(y);
        for (int b = 0; b < blocks; ++b) {
            const unsigned byte = b == blocks - 1 ? row[b] & last_mask : row[b];
            if (!byte)
                continue;
            if (const int c = block_centre[size_t(b)]; c != kNoSharedCentre) {
                const int bits = common::nb_black_pixels_one_byte[byte];
                sum += int64_t(bits) * std::abs(y - c);
                n += bits;
                continue;
            }
            for (int k = 0; k < 8; ++k)
                if (byte & (0x80u >> k)) {
                    sum += std::abs(y - centre[8 * b + k]);
                    ++n;
                }
        }
    }
    height_before_rescale = n == 0 ? H : int(8 * sum / n + 1);
}

LineNormalizer::ImagePtr LineNormalizer::dewrap(const BasicImage& image)
{
    if (!center_line || center_line->size() != size_t(image.width()))
        throw common::KitError("dewrapping needs the centre line of a line of the same width");
    const int hb = height_before_rescale, half = hb / 2;
    auto out = boost::make_shared<BasicImage>(ImageSize{image.width(), hb}, image.type(), image.x_resolution(),
                                              image.y_resolution());
    out->set_all_pixels_to_white();
    // Each run of columns of one centre row is copied from its source row into the white output,
    // where each column is written once.
    const auto copy_runs = [&](auto&& copy) {
        const int H = image.height();
        const auto runs = runs_of_equal_values(*center_line);
        for (int y = 0; y < hb; ++y) {
            unsigned char* o = out->get_nth_line(y);
            for (const Run& r : runs) {
                const int64_t s = int64_t(r.value) - half + y;
                if (s >= 0 && s < H)
                    copy(image.get_nth_line(int(s)), r, o);
            }
        }
    };
    if (image.type() == common::IMAGE_TYPE_GREY) {
        copy_runs([](const unsigned char* from, const Run& r, unsigned char* o) {
            copy_bytes(from + r.begin, r.end - r.begin, o + r.begin);
        });
        return out;
    }
    if (image.type() == common::IMAGE_TYPE_BINARY) {
        // Bit by bit into the clear output.
        copy_runs([](const unsigned char* from, const Run& r, unsigned char* o) {
            for (int x = r.begin; x < r.end; ++x)
                o[x >> 3] |= uint8_t(from[x >> 3] & (0x80u >> (x & 7)));
        });
        return out;
    }
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < hb; ++y) {
            const int s = (*center_line)[size_t(x)] - half + y;
            if (s >= 0 && s < image.height())
                out->set_pixel(x, y, image.get_pixel(x, s));
        }
    return out;
}

LineNormalizer::ImagePtr LineNormalizer::add_white_borders(const BasicImage& image, bool widen_cut_end) const
{
    const double column = double(image.height()) / normalized_height; // one normalized column
    const int b = static_cast<int>(column * kBorderColumns + 0.5);
    int right = b;
    if (widen_cut_end) {
        const int last = last_marked_column(image);
        const int margin = image.width() - 1 - last;
        if (last >= 0 && margin < column * kCutAtInkColumns)
            right = std::max(b, static_cast<int>(column * kLeastInkMarginColumns + 0.5) - margin);
    }
    x_offset += b;
    auto out = boost::make_shared<BasicImage>(
        ImageSize { image.width() + b + right, image.height() }, image.type(), 300, 300);
    out->set_all_pixels_to_white();
    out->insert(image, common::BasicCoordinate<double>(b, 0));
    return out;
}

LineNormalizer::ImagePtr LineNormalizer::scale(const BasicImage& image)
{
    const auto S = common::fast_smooth_image(image);
    if (S->height() <= 0)
        return {};
    const int64_t width = widening == 1.0 ? int64_t(normalized_height) * S->width() / S->height()
                                          : int64_t(widening * normalized_height * S->width() / S->height());
    if (width > max_width || width < 1)
        return {};
    auto R = common::ImageNormalization::resize_bicubic(*S, int(width), normalized_height);
    x_scale = double(S->width()) / R->width();
    return R;
}
