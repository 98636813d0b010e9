// A picture that holds one text line read whole by the recurrent reader. Page analysis cuts a
// short tight picture badly (no line at all when the picture is mostly line, a speckle band made
// a line of its own, a line split into zones); the line reader, given the picture as its training
// lines were made (grey, its own margins, ink the grey at the model's threshold), reads it far
// better than the classic line boxes cut out piece by piece. Runs on the caller's thread before
// the line and word phases, which it replaces when its reading is accepted; otherwise they run
// as on any page.
#include "rereading.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/lookalikes.h"
#include "rule_table.h"
#include "rereading_debug.h"

#include "image/image.h"
#include "image/row_bands.h"
#include "image/scaling.h"
#include "vek_logger.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rereading
{

namespace
{

constexpr uint8_t WHITE = 255;
// Taller than half an inch of ink, a picture holds more than one line of body text.
constexpr int INK_HEIGHTS_PER_INCH = 2;
// A line crop has little margin: a picture over three ink heights tall is a page with one line.
constexpr int PICTURE_HEIGHT_IN_INK_HEIGHTS = 3;
// Where the lexicon cannot tell the readings apart, the reader's mean character probability
// must reach this; with no classic line at all, the lower one (the picture could hold no text).
constexpr double LINE_MEAN_PROBA = 0.75;
constexpr double LINE_MEAN_PROBA_NO_CLASSIC = 0.5;
// The classic weight a character above which the classic reading doubts itself (as the line
// phase's acceptance takes it), and what a whole reading must reach then: over a line of as
// many known words, and over one of more.
constexpr double CLASSIC_DOUBT = 50;
constexpr double LINE_MEAN_PROBA_OVER_DOUBT = 0.6;
constexpr double LINE_MEAN_PROBA_OVER_KNOWN = 0.9;
// The tips of the next line's letters that a line picture's foot cuts are at most a quarter of its
// band tall (a descender's loop come apart from its letter is taller).
constexpr int NEIGHBOUR_TIPS_IN_BAND = 4;
// A neighbour line's fragments at a picture's top or foot (the line above's descenders, the next
// line's tops, grey on a camera's picture as often as black) are measured by their darkness under
// the picture's paper: grey at least this much darker than it.
constexpr int NEIGHBOUR_DARKER_THAN_PAPER = 40;
// Past the row of least darkness between the line's band and the edge, a neighbour's fragments
// darken the rows again toward the edge: their darkest row twice the least one's and a twentieth
// of the band's darkest, the edge row itself a third as dark as it (cut there by the picture's
// edge), and ink over at least four of ten parts of the line's length (a line's own accents,
// underscores and comma tails lie over a few of its letters).
constexpr int NEIGHBOUR_PEAK_OVER_VALLEY = 2, NEIGHBOUR_PEAK_PARTS_OF_BAND = 20, NEIGHBOUR_EDGE_TENTHS_OF_PEAK = 3;
constexpr int NEIGHBOUR_LINE_PARTS = 10, NEIGHBOUR_LEAST_PARTS = 4;
// The line above's fragments at the top span at least a quarter of the band's rows.
constexpr int NEIGHBOUR_ABOVE_IN_BAND = 4;
// A line cut from a page with generous margins is up to four lines of its band tall.
constexpr int LINE_PICTURE_HEIGHT_IN_BANDS = 4;
// A picture given as one line may have any margin, but a band of fewer rows is a speck or a
// rule's stroke: no letters the reader can read.
constexpr int LEAST_GIVEN_LINE_ROWS = 5;
// The reader scales every line to a few dozen rows: a band taller than this (a poster's one
// letter, a column of noise given as a line) is shrunk to it first, or its views, grown by half
// the band on every side, take gigabytes and minutes to make and to normalize.
constexpr int TALLEST_READ_BAND_ROWS = 400;
// The reader reads at most 10000 of its columns, a line's band scaled to 32 rows: a line over
// about 300 bands long reads as nothing at all. One over 250 bands long (no book's or screen's
// line is half that) is read in stretches of at most 200 bands, cut at the widest paper between
// 100 and 200 bands from the last cut.
constexpr int LONGEST_LINE_IN_BANDS = 250, LONGEST_STRETCH_IN_BANDS = 200;
// What the reader's lexicon search gains on each letter after a word's first read through its
// lexicons (a scan's line): ln 2.
constexpr double KNOWN_LETTER_GAIN = 0.6931471805599453;
// What the splice of a line's views gives each letter after a known word's first, under each
// view: ln 3. The search's ln 2 lets a view's sharper likelihood take an unknown reading over a
// known word ("retum" for "return"); on the tuning lines ln 3 read 29 lines better and 12 worse
// (5553 edits to 5528); ln 4 read 5536, nearly twice as many worse.
constexpr double SPLICE_KNOWN_LETTER_GAIN = 1.0986122886681098;
// The re-reading step's lines in the engine's log.
constexpr int OWNER = 0x1AA0, CODE_LINE_PICTURE = 2094;


int16_t s16(int v) { return int16_t(std::clamp(v, 0, 32767)); }

// A line picture's ink box grown by half the ink's height on every side: a tight crop is taken
// whole, margins and all, as the model's training lines were cut. Where the picture's edge cuts
// into that margin (a line cut tight from its page, its descenders on the edge), the crop runs
// past the edge and is the picture's paper there (paper_tone): read without paper under its
// descenders, a line's periods read as commas.
struct Crop {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool inside(int x, int y, int width, int height) const
    {
        return x0 + x >= 0 && y0 + y >= 0 && x0 + x < width && y0 + y < height;
    }
};
// The tone of a picture's paper: the middle grey of its edge pixels lighter than ink, white
// where its edges are all ink. The margin put past a grey camera line's edge is that paper: a
// white band beside grey paper is no margin any training line had, and its letters read as noise.
// `measure`: the grey that tells ink from paper where it is not the picture's own (tone_measure).
uint8_t paper_tone(const uint8_t* grey, int width, int height, size_t stride, const uint8_t* measure = nullptr)
{
    std::vector<uint8_t> edge;
    auto take = [&](int x, int y) {
        const size_t i = size_t(y) * stride + size_t(x);
        const uint8_t g = grey[i];
        if ((measure ? measure[i] : g) > RNN_INK_THRESHOLD)
            edge.push_back(g);
    };
    for (int x = 0; x < width; ++x)
        take(x, 0), take(x, height - 1);
    for (int y = 1; y + 1 < height; ++y)
        take(0, y), take(width - 1, y);
    if (edge.empty())
        return WHITE;
    return median_of(std::move(edge));
}

// Whether any pixel of the picture's edge is lighter than ink.
bool has_paper_edge(const uint8_t* grey, int width, int height)
{
    for (int x = 0; x < width; ++x)
        if (grey[x] > RNN_INK_THRESHOLD || grey[size_t(height - 1) * size_t(width) + size_t(x)] > RNN_INK_THRESHOLD)
            return true;
    for (int y = 0; y < height; ++y)
        if (grey[size_t(y) * size_t(width)] > RNN_INK_THRESHOLD
            || grey[size_t(y) * size_t(width) + size_t(width - 1)] > RNN_INK_THRESHOLD)
            return true;
    return false;
}

// The paper's tone of a stretch of columns three picture heights wide (a camera's light changes
// over a few letters' widths at least; one height wide, the tuning lines read 5328 edits against
// 5321): the grey lighter than this share of its pixels (a line's ink covers far less of it).
constexpr int PAPER_STRETCH_IN_HEIGHTS = 3;
constexpr int PAPER_SHARE_PERCENT = 80;
// The ink's depth below the paper: that of the darkest hundredth of the picture's pixels.
constexpr int INK_DEPTH_PER_MILLE = 10;
// A picture whose darkest pixels lie less than this below its paper holds no ink to measure.
constexpr int LEAST_INK_DEPTH = 32;
// The fixed threshold stands while it lies at least this part of the ink's depth inside it from
// both ends: from the middle half on, lines of browned paper under black ink, which 128 cuts
// well, were cut anew and lost strokes (Fraktur tuning lines 259 -> 268 edits, here 260).
constexpr int TONE_MARGIN_PARTS = 8;

// The least grey at or below which `k` of a histogram's pixels lie.
int histogram_level(const int* counts, int k)
{
    int seen = 0;
    for (int v = 0; v < 256; ++v)
        if ((seen += counts[v]) >= k)
            return v;
    return 255;
}

} // namespace

std::vector<uint8_t> tone_measure(const uint8_t* grey, int width, int height)
{
    std::vector<uint8_t> out;
    if (!grey || width <= 0 || height <= 0)
        return out;
    const int span = std::max(8, PAPER_STRETCH_IN_HEIGHTS * height), stretches = (width + span - 1) / span;
    std::vector<int> paper(static_cast<size_t>(stretches));
    for (int i = 0; i < stretches; ++i) {
        int counts[256] = {};
        const int x0 = i * span, x1 = std::min(width, x0 + span);
        for (int y = 0; y < height; ++y)
            for (int x = x0; x < x1; ++x)
                ++counts[grey[size_t(y) * size_t(width) + size_t(x)]];
        const int n = (x1 - x0) * height;
        paper[size_t(i)] = histogram_level(counts, std::max(1, n * PAPER_SHARE_PERCENT / 100));
    }
    // Each column's paper, straight between the stretches' middles.
    std::vector<int> columnPaper(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        const double at = (double(x) + 0.5) / double(span) - 0.5;
        const int i = std::clamp(int(std::floor(at)), 0, stretches - 1), j = std::min(stretches - 1, i + 1);
        const double t = std::clamp(at - double(i), 0.0, 1.0);
        columnPaper[size_t(x)] = int(std::lround(double(paper[size_t(i)]) * (1 - t) + double(paper[size_t(j)]) * t));
    }
    int depths[256] = {};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ++depths[std::max(0, columnPaper[size_t(x)] - grey[size_t(y) * size_t(width) + size_t(x)])];
    const int n = width * height;
    // The depth at or above which the darkest thousandths lie: counted from the deep end.
    int reversed[256];
    for (int v = 0; v < 256; ++v)
        reversed[v] = depths[255 - v];
    const int depth = 255 - histogram_level(reversed, std::max(1, int(int64_t(n) * INK_DEPTH_PER_MILLE / 1000)));
    if (depth < LEAST_INK_DEPTH)
        return out;
    // The fixed threshold well between the ink's level and the paper along the whole line: it is
    // the picture's cut.
    bool fits = true;
    for (int p : paper)
        fits = fits && p - depth + depth / TONE_MARGIN_PARTS <= RNN_INK_THRESHOLD && RNN_INK_THRESHOLD <= p - depth / TONE_MARGIN_PARTS;
    if (fits)
        return out;
    out.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const int cut = columnPaper[size_t(x)] - depth / 2;
            out[i] = uint8_t(std::clamp(RNN_INK_THRESHOLD + int(grey[i]) - cut, 0, 255));
        }
    return out;
}

namespace
{

Crop grown_ink_box(int left, int top, int right, int bottom)
{
    const int grow = std::max(1, (bottom - top) / 2);
    return { left - grow, top - grow, right + grow, bottom + grow };
}

// A picture's own margins around its ink, cut to about the widest the model's training lines had
// (up to once and a half the ink band's height on every side, the band of a line without
// descenders being well under its type's height): a wider paper margin read whole begins or ends
// the line with a dash or a speck read from nothing.
Crop own_margins_box(int left, int top, int right, int bottom, int width, int height)
{
    const int h = std::max(1, bottom - top);
    const int above = (h * 3 + 1) / 2, beside = above;
    return { std::max(0, left - beside), std::max(0, top - above), std::min(width, right + beside),
        std::min(height, bottom + above) };
}

// Every word's and character's box of a reading, handed to `f`.
template <class F>
void for_each_box(RnnReading& reading, F f)
{
    for (RnnWord& w : reading.words) {
        f(w.box);
        for (RnnChar& c : w.chars)
            f(c.box);
    }
}

// A reading of a line image enlarged `times` over, its boxes in the image's own pixels.
void boxes_shrunk(RnnReading& reading, int times)
{
    for_each_box(reading, [&](RnnBox& b) { b.left /= times, b.right /= times, b.top /= times, b.bottom /= times; });
}

// A reading of a line image shrunk `times` over, its boxes in the picture's own pixels.
void boxes_grown(RnnReading& reading, int times)
{
    for_each_box(reading, [&](RnnBox& b) { b.left *= times, b.right *= times, b.top *= times, b.bottom *= times; });
}

} // namespace

LineImage line_image_enlarged_twice(const LineImage& a)
{
    LineImage out = a;
    if (a.width <= 0 || a.height <= 0 || a.grey.size() != size_t(a.width) * size_t(a.height))
        return out;
    const int W = 2 * a.width, H = 2 * a.height;
    out.width = W, out.height = H, out.bytes_per_row = (W + 7) / 8;
    out.resolution = 2 * a.resolution;
    out.period_x0 = 2 * a.period_x0, out.period_x1 = 2 * a.period_x1;
    out.paper_above = 2 * a.paper_above, out.paper_below = 2 * a.paper_below;
    // A new pixel's centre lies a quarter of an old pixel from the nearest old centre: weights 3 and
    // 1, rows first, then columns (the edge pixels held past the edge).
    std::vector<int> rows(size_t(W) * size_t(a.height));
    for (int y = 0; y < a.height; ++y) {
        const uint8_t* g = a.grey.data() + size_t(y) * size_t(a.width);
        int* r = rows.data() + size_t(y) * size_t(W);
        for (int x = 0; x < a.width; ++x) {
            const int left = g[std::max(0, x - 1)], right = g[std::min(a.width - 1, x + 1)];
            r[2 * x] = 3 * g[x] + left, r[2 * x + 1] = 3 * g[x] + right;
        }
    }
    out.grey.assign(size_t(W) * size_t(H), 0);
    out.bits.assign(size_t(out.bytes_per_row) * size_t(H), 0);
    for (int y = 0; y < H; ++y) {
        const int near = y / 2, far = y % 2 == 0 ? std::max(0, near - 1) : std::min(a.height - 1, near + 1);
        const int* n = rows.data() + size_t(near) * size_t(W);
        const int* f = rows.data() + size_t(far) * size_t(W);
        uint8_t* o = out.grey.data() + size_t(y) * size_t(W);
        uint8_t* bits = out.bits.data() + size_t(y) * size_t(out.bytes_per_row);
        for (int x = 0; x < W; ++x) {
            o[x] = uint8_t((3 * n[x] + f[x] + 8) / 16);
            if (o[x] <= RNN_INK_THRESHOLD)
                bits[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return out;
}

LineBand line_picture_rows(const uint8_t* grey, int width, int height, bool given_as_line)
{
    if (!grey || width <= 0 || height <= 0)
        return {};
    std::vector<int> counts(size_t(height), 0);
    int most = 0, left = width, right = -1;
    // Each row's ink counted in a loop without branches (a page's every pixel passes through it);
    // its ends sought only on rows that hold ink.
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = grey + size_t(y) * size_t(width);
        int count = 0;
        for (int x = 0; x < width; ++x)
            count += row[x] <= RNN_INK_THRESHOLD;
        counts[size_t(y)] = count;
        if (count == 0)
            continue;
        int first = 0, last = width - 1;
        while (row[first] > RNN_INK_THRESHOLD)
            ++first;
        while (row[last] > RNN_INK_THRESHOLD)
            --last;
        left = std::min(left, first), right = std::max(right, last);
        most = std::max(most, count);
    }
    if (most == 0)
        return {};
    const std::vector<std::pair<int, int>> merged = common::bands_of_rows(counts, most);
    LineBand band;
    for (const auto& r : merged)
        if (r.second - r.first + 1 > band.rows())
            band = { r.first, r.second };
    int bands = 0;
    for (const auto& r : merged)
        bands += 2 * (r.second - r.first + 1) >= band.rows(); // half a line or more: another line's
    if (bands != 1)
        return {};
    const bool fits = height <= LINE_PICTURE_HEIGHT_IN_BANDS * band.rows() && right - left + 1 >= 2 * band.rows();
    return fits || (given_as_line && band.rows() >= LEAST_GIVEN_LINE_ROWS) ? band : LineBand {};
}

std::vector<bool> neighbour_edge_ink(const uint8_t* grey, int width, int height, const LineBand& band)
{
    std::vector<bool> edge(size_t(std::max(0, width)) * size_t(std::max(0, height)), false);
    if (!grey || width <= 0 || height <= 0 || band.rows() <= 0)
        return edge;
    auto at = [&](int x, int y) { return size_t(y) * size_t(width) + size_t(x); };
    std::vector<bool> seen(edge.size(), false);
    std::vector<std::pair<int, int>> todo, blot;
    for (int sx = 0; sx < width; ++sx) {
        if (grey[at(sx, height - 1)] > RNN_INK_THRESHOLD || seen[at(sx, height - 1)])
            continue;
        // The ink joined to this pixel of the bottom row, eight ways.
        todo.assign(1, { sx, height - 1 });
        blot.clear();
        seen[at(sx, height - 1)] = true;
        int top = height - 1;
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            blot.push_back({ x, y });
            top = std::min(top, y);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height || seen[at(nx, ny)]
                        || grey[at(nx, ny)] > RNN_INK_THRESHOLD)
                        continue;
                    seen[at(nx, ny)] = true;
                    todo.push_back({ nx, ny });
                }
        }
        if (top > band.last && NEIGHBOUR_TIPS_IN_BAND * (height - top) <= band.rows())
            for (const auto& [x, y] : blot)
                edge[at(x, y)] = true;
    }
    return edge;
}

void mark_neighbour_lines(const uint8_t* grey, int width, int height, uint8_t paper, std::vector<bool>& edge)
{
    const int level = int(paper) - NEIGHBOUR_DARKER_THAN_PAPER;
    if (!grey || width <= 0 || height < 3 || level <= 0 || edge.size() != size_t(width) * size_t(height))
        return;
    auto at = [&](int x, int y) { return size_t(y) * size_t(width) + size_t(x); };
    auto dark = [&](int x, int y) { return int(grey[at(x, y)]) < level; };
    // Each row's darkness under the level, and the tallest band of rows a tenth as dark as the
    // darkest (bands a row or three apart one), as line_picture_rows finds a line's band of ink:
    // a camera's grey line may hold no pixel at the reader's ink level.
    std::vector<long long> rows(size_t(height), 0);
    long long most = 0;
    for (int y = 0; y < height; ++y) {
        long long d = 0;
        for (int x = 0; x < width; ++x)
            d += std::max(0, level - int(grey[at(x, y)]));
        rows[size_t(y)] = d, most = std::max(most, d);
    }
    if (most == 0)
        return;
    const std::vector<std::pair<int, int>> merged = common::bands_of_rows(rows, most);
    std::pair<int, int> band { 0, -1 };
    for (const auto& r : merged)
        if (r.second - r.first > band.second - band.first)
            band = r;
    const int bandRows = band.second - band.first + 1;
    long long bandMost = 0;
    int left = width, right = -1;
    for (int y = band.first; y <= band.second; ++y) {
        bandMost = std::max(bandMost, rows[size_t(y)]);
        for (int x = 0; x < width; ++x)
            if (dark(x, y))
                left = std::min(left, x), right = std::max(right, x);
    }
    if (right < left)
        return;
    // Whether the rows past the valley (the least dark row between the band and the edge, the one
    // nearest the edge where rows tie: a descender of the line's own runs whole down to it) darken
    // again toward the edge as a neighbour's fragments do, over much of the line's length.
    auto rises = [&](long long valley, long long peak, long long atEdge, int from, int to) {
        if (peak == 0 || peak < NEIGHBOUR_PEAK_OVER_VALLEY * valley + bandMost / NEIGHBOUR_PEAK_PARTS_OF_BAND
            || 10 * atEdge < NEIGHBOUR_EDGE_TENTHS_OF_PEAK * peak)
            return false;
        std::vector<bool> held(size_t(NEIGHBOUR_LINE_PARTS), false);
        for (int y = from; y < to; ++y)
            for (int x = 0; x < width; ++x)
                if (dark(x, y))
                    held[size_t(std::clamp((x - left) * NEIGHBOUR_LINE_PARTS / (right - left + 1), 0,
                                            NEIGHBOUR_LINE_PARTS - 1))] = true;
        return std::count(held.begin(), held.end(), true) >= NEIGHBOUR_LEAST_PARTS;
    };
    // The dark pixels joined to (sx, sy) within rows [from, to), eight ways, outside `besides`,
    // flagged in `mark`; how many.
    std::vector<std::pair<int, int>> todo;
    auto flood = [&](std::vector<bool>& mark, const std::vector<bool>* besides, int sx, int sy, int from, int to) {
        auto open = [&](int x, int y) {
            return x >= 0 && y >= from && x < width && y < to && dark(x, y) && !mark[at(x, y)]
                && !(besides && (*besides)[at(x, y)]);
        };
        if (!open(sx, sy))
            return size_t(0);
        size_t n = 0;
        todo.assign(1, { sx, sy });
        mark[at(sx, sy)] = true;
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            ++n;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (open(x + dx, y + dy)) {
                        mark[at(x + dx, y + dy)] = true;
                        todo.push_back({ x + dx, y + dy });
                    }
        }
        return n;
    };
    // The rows past the valley [from, to) that the dark ink joined to the edge row spans (the line
    // above's descenders hang from the top edge, the next line's tops rise from the foot) taken for
    // paper whole, the fragments' grey rims and lighter pieces with them; but not the line's own
    // ink there, a pixel round: at the foot what reaches past the valley from the band (a
    // descender, a comma's tail, a cedilla hang from their letters), at the top any mark apart
    // from the edge (a capital's accent). Speckles are no neighbour: of a speckled margin's dark
    // pixels, few touch the edge row.
    auto take = [&](int from, int to, int edgeRow) {
        std::vector<bool> fragment(edge.size(), false), own(edge.size(), false);
        size_t joined = 0, all = 0;
        for (int x = 0; x < width; ++x)
            joined += flood(fragment, nullptr, x, edgeRow, from, to);
        int first = to, last = from - 1;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < width; ++x) {
                all += dark(x, y);
                if (fragment[at(x, y)])
                    first = std::min(first, y), last = std::max(last, y);
            }
        if (joined == 0 || 2 * joined < all)
            return;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < width; ++x)
                if (edgeRow == 0 ? dark(x, y) && !fragment[at(x, y)] : y == from)
                    flood(own, &fragment, x, y, from, to);
        auto near_own = [&](int x, int y) {
            for (int ny = std::max(from, y - 1); ny <= std::min(to - 1, y + 1); ++ny)
                for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx)
                    if (own[at(nx, ny)])
                        return true;
            return false;
        };
        for (int y = first; y <= last; ++y)
            for (int x = 0; x < width; ++x)
                if (!near_own(x, y))
                    edge[at(x, y)] = true;
    };
    if (band.second + 2 < height) {
        int valley = band.second + 1;
        for (int y = valley; y < height - 1; ++y)
            if (rows[size_t(y)] <= rows[size_t(valley)])
                valley = y;
        long long peak = 0;
        for (int y = valley + 1; y < height; ++y)
            peak = std::max(peak, rows[size_t(y)]);
        if (rises(rows[size_t(valley)], peak, rows[size_t(height - 1)], valley + 1, height))
            take(valley + 1, height, height - 1);
    }
    // A capital's accent cut by a tight picture's top is shorter than a quarter of the band.
    if (band.first >= 2) {
        int valley = band.first - 1;
        for (int y = valley; y >= 1; --y)
            if (rows[size_t(y)] <= rows[size_t(valley)])
                valley = y;
        long long peak = 0;
        for (int y = 0; y < valley; ++y)
            peak = std::max(peak, rows[size_t(y)]);
        if (NEIGHBOUR_ABOVE_IN_BAND * valley >= bandRows && rises(rows[size_t(valley)], peak, rows[0], 0, valley))
            take(0, valley, 0);
    }
}

bool stands_without_classic_reading(const AcceptanceInput& in)
{
    // On a one-line picture the classic engine is the doubted reader (on lines of book faces it
    // never saw, it misreads a half to two thirds of the characters, the whole reading a tenth):
    // a whole reading as probable as one the acceptance takes over a doubted classic line stands
    // without it; a doubtful one is judged against the classic reading by the page road.
    // A letter foreign to the page's languages is one the reader misread as often as not: the
    // classic reading judges it.
    return !in.recurrent.empty() && in.recurrentLex.spelled == 0 && in.mean_proba >= LINE_MEAN_PROBA_OVER_DOUBT
        && misread_foreign_letters(in.recurrent, in.languages) == 0;
}

namespace
{

// What the crops of a line picture are cut by: its ink box with the next line's tips taken for
// paper, and its paper's tone. Both views of a picture are cut from one measure of it.
struct PictureInk {
    std::vector<bool> edge;
    int edgeFrom = 0; // the first row below the band that holds any of the edge's pixels (height: none)
    int edgeTo = 0; // one past the last row above the band that holds any of them (0: none)
    // The grey the picture's ink is measured on where the fixed threshold is not its own cut
    // (tone_measure; empty: the picture itself).
    std::vector<uint8_t> tones;
    uint8_t paper = 255;
    int left = 0, top = 0, right = 0, bottom = 0; // the box, one past its last column and row
};

bool measure_line_picture(const uint8_t* picture, int width, int height, bool given_as_line, PictureInk& ink)
{
    if (!picture || width <= 0 || height <= 0)
        return false;
    // Measured on the grey whose fixed threshold is the picture's own cut; cut from the picture.
    ink.tones = tone_measure(picture, width, height);
    const uint8_t* grey = ink.tones.empty() ? picture : ink.tones.data();
    const LineBand band = line_picture_rows(grey, width, height, given_as_line);
    if (band.rows() == 0)
        return false;
    if (given_as_line && !has_paper_edge(grey, width, height))
        return false; // ink to its every edge (a black patch): no line on paper
    // The tops of the next line's letters, cut at the picture's foot, read as underscores; the
    // line above's descenders at its top, and the next line's tops joined to the line's own
    // descenders, read as letters and marks of their own.
    ink.paper = paper_tone(picture, width, height, size_t(width), grey);
    ink.edge = neighbour_edge_ink(grey, width, height, band);
    // Measured on the picture's own greys against its paper, not at the threshold.
    mark_neighbour_lines(picture, width, height, ink.paper, ink.edge);
    // The rows between the edge's pixels at the top and at the foot are the picture's own.
    const int middle = (band.first + band.last) / 2;
    ink.edgeTo = 0, ink.edgeFrom = height;
    for (int y = 0; y < height; ++y) {
        const auto row = ink.edge.begin() + ptrdiff_t(size_t(y) * size_t(width));
        if (std::find(row, row + width, true) == row + width)
            continue;
        if (y < middle)
            ink.edgeTo = y + 1;
        else if (ink.edgeFrom == height)
            ink.edgeFrom = y;
    }
    const std::vector<bool>& edge = ink.edge;
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = grey + size_t(y) * size_t(width);
        const bool own = y >= ink.edgeTo && y < ink.edgeFrom;
        // The neighbouring lines' fragments are paper.
        const auto inked = [&](int x) {
            return row[x] <= RNN_INK_THRESHOLD && (own || !edge[size_t(y) * size_t(width) + size_t(x)]);
        };
        int first = 0;
        while (first < width && !inked(first))
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        while (!inked(last))
            --last;
        left = std::min(left, first), right = std::max(right, last);
        top = std::min(top, y), bottom = y;
    }
    if (right < 0)
        return false; // faint print: the classic engine's own binarization finds its ink
    ink.left = left, ink.top = top;
    ink.right = right + 1, ink.bottom = bottom + 1; // one past the ink, as the page's ink box has it
    return true;
}

void cut_line_picture(const uint8_t* grey, int width, int height, int resolution, const PictureInk& ink,
                      LineImage& img, bool whole, std::pair<int, int>* origin)
{
    img = LineImage();
    auto pixel = [&](int x, int y) {
        const size_t i = size_t(y) * size_t(width) + size_t(x);
        return ink.edge[i] ? ink.paper : grey[i];
    };
    // One band of ink is one line whatever its size: the reader scales any line to its rows, and
    // the letters' resolution guessed on a degraded line (a third of the true one) must not turn
    // a book line into display type.
    const Crop c = whole ? own_margins_box(ink.left, ink.top, ink.right, ink.bottom, width, height)
                         : grown_ink_box(ink.left, ink.top, ink.right, ink.bottom);
    if (origin)
        *origin = { c.x0, c.y0 };
    img.width = c.x1 - c.x0, img.height = c.y1 - c.y0, img.bytes_per_row = (img.width + 7) / 8;
    img.resolution = resolution > 0 ? resolution : 300;
    img.bits.assign(size_t(img.bytes_per_row) * size_t(img.height), 0);
    img.grey.assign(size_t(img.width) * size_t(img.height), ink.paper);
    // The picture's columns inside the crop; the rest of each row stays paper.
    const int from = std::max(0, -c.x0), to = std::min(img.width, width - c.x0);
    for (int y = 0; y < img.height; ++y) {
        uint8_t* out = img.grey.data() + size_t(y) * size_t(img.width);
        const int sy = c.y0 + y;
        if (sy >= 0 && sy < height) {
            if (sy >= ink.edgeFrom || sy < ink.edgeTo)
                for (int x = from; x < to; ++x)
                    out[x] = pixel(c.x0 + x, sy);
            else if (to > from)
                std::copy(grey + size_t(sy) * size_t(width) + size_t(c.x0 + from),
                          grey + size_t(sy) * size_t(width) + size_t(c.x0 + to), out + from);
        }
        uint8_t* bits = img.bits.data() + size_t(y) * size_t(img.bytes_per_row);
        for (int x = 0; x < img.width; ++x)
            if (out[x] <= RNN_INK_THRESHOLD)
                bits[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
}

// A speckled picture's views with its lone specks made paper (line_picture_without_specks): its
// ink box grown and its own margins, each reading with the activations it was read with and the
// image it was read from; none for a clean picture, or where the reader cannot tell them.
struct CleanedViews {
    std::vector<RnnReading> readings;
    std::vector<LineImage> images;
    std::vector<std::pair<int, int>> origins;
    std::vector<LineActivations> views;
};

// `measured`: the picture's own measure, whose cut and paper the specks are found by.
void read_without_specks(LineReader& reader, const uint8_t* grey, int width, int height, int resolution,
                         bool given_as_line, const PictureInk& measured, CleanedViews& out)
{
    out = CleanedViews();
    // Specks are found where the line's ink is: at the picture's own cut.
    const std::vector<uint8_t> cleaned = line_picture_without_specks(
        grey, width, height, measured.paper, measured.tones.empty() ? nullptr : measured.tones.data());
    PictureInk ink;
    if (cleaned.empty() || !measure_line_picture(cleaned.data(), width, height, given_as_line, ink))
        return;
    for (const bool whole : { false, true }) {
        LineImage image;
        std::pair<int, int> origin { 0, 0 };
        cut_line_picture(cleaned.data(), width, height, resolution, ink, image, whole, &origin);
        RnnReading reading;
        LineActivations view;
        if (reader.read(image, reading) != 0 || !reading.has_line || !reader.activations(view))
            continue;
        out.readings.push_back(std::move(reading)), out.images.push_back(std::move(image));
        out.origins.push_back(origin), out.views.push_back(std::move(view));
    }
}

} // namespace

bool line_picture_image(const uint8_t* grey, int width, int height, int resolution, bool given_as_line,
                        LineImage& img, bool whole, std::pair<int, int>* origin)
{
    img = LineImage();
    PictureInk ink;
    if (!measure_line_picture(grey, width, height, given_as_line, ink))
        return false;
    cut_line_picture(grey, width, height, resolution, ink, img, whole, origin);
    return true;
}

int settle_marks_by_words(RnnReading& reading, const LineImage& image, const LineWords& words)
{
    if (!words.known || !words.writes)
        return 0;
    RuleInput in;
    in.reading = &reading, in.image = &image, in.words = &words;
    return run_rules(RuleStage::LineWordMarks, in);
}


double lexicon_say(const RnnReading& reading)
{
    double say = 0;
    for (const RnnWord& w : reading.words)
        say += word_lexicon_say(w, KNOWN_LETTER_GAIN);
    return say;
}

std::vector<int> line_stretch_ends(const uint8_t* grey, int width, int height, int bandRows)
{
    std::vector<int> ends;
    if (!grey || width <= 0 || height <= 0 || bandRows <= 0)
        return ends;
    std::vector<int> ink(size_t(width), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ink[size_t(x)] += grey[size_t(y) * size_t(width) + size_t(x)] <= RNN_INK_THRESHOLD;
    const int longest = LONGEST_STRETCH_IN_BANDS * bandRows;
    for (int from = 0; width - from > longest;) {
        // The middle of the widest run of columns without ink, else the column of least ink.
        const int lo = from + longest / 2, hi = from + longest;
        int cut = lo, best = -1, run = 0, least = lo;
        for (int x = lo; x < hi; ++x) {
            run = ink[size_t(x)] == 0 ? run + 1 : 0;
            if (run > best && run > 0)
                best = run, cut = x - run / 2;
            if (ink[size_t(x)] < ink[size_t(least)])
                least = x;
        }
        if (best <= 0)
            cut = least;
        cut = std::clamp(cut, lo, hi - 1) + 1;
        ends.push_back(cut);
        from = cut;
    }
    ends.push_back(width);
    return ends;
}

bool read_line_picture_in_stretches(LineReader& reader, const uint8_t* grey, int width, int height, int resolution,
                                 bool given_as_line, int bandRows, RnnReading& reading, const LineWords* words)
{
    reading = RnnReading();
    double probaSum = 0;
    size_t chars = 0;
    int from = 0;
    for (int to : line_stretch_ends(grey, width, height, bandRows)) {
        const int w = to - from;
        std::vector<uint8_t> stretch(size_t(w) * size_t(height));
        for (int y = 0; y < height; ++y)
            std::copy_n(grey + size_t(y) * size_t(width) + size_t(from), size_t(w), stretch.data() + size_t(y) * size_t(w));
        RnnReading part;
        // A stretch of paper only, or of too little ink to be a line, adds nothing.
        if (read_line_picture(reader, stretch.data(), w, height, resolution, given_as_line, part, words)) {
            for_each_box(part, [&](RnnBox& b) { b.left += from, b.right += from; });
            for (RnnWord& word : part.words)
                reading.words.push_back(std::move(word));
            size_t n = 0;
            for (char16_t c : part.text)
                n += c != u' ';
            probaSum += part.mean_proba * double(n), chars += n;
            reading.min_proba = std::min(reading.min_proba, part.min_proba);
            reading.has_line = true;
            reading.language = part.language;
        }
        from = to;
    }
    if (!reading.has_line)
        return false;
    spell_from_words(reading);
    reading.mean_proba = chars > 0 ? probaSum / double(chars) : 0;
    return true;
}

bool read_line_picture(LineReader& reader, const uint8_t* grey, int width, int height, int resolution,
                       bool given_as_line, RnnReading& reading, const LineWords* words)
{
    reading = RnnReading();
    std::vector<uint8_t> shrunk;
    const int bandRows = line_picture_rows(grey, width, height, given_as_line).rows();
    if (bandRows > TALLEST_READ_BAND_ROWS) {
        const int times = (bandRows + TALLEST_READ_BAND_ROWS - 1) / TALLEST_READ_BAND_ROWS;
        int w = 0, h = 0;
        shrunk = common::grey_shrunk(grey, width, height, times, w, h);
        // Its resolution as given: a picture declared of a few dots an inch is enlarged by the reader.
        if (!read_line_picture(reader, shrunk.data(), w, h, resolution, given_as_line, reading, words))
            return false;
        boxes_grown(reading, times);
        return true;
    }
    if (bandRows > 0 && width > LONGEST_LINE_IN_BANDS * bandRows)
        return read_line_picture_in_stretches(reader, grey, width, height, resolution, given_as_line, bandRows, reading,
                                           words);
    LineImage img;
    std::pair<int, int> grownOrigin { 0, 0 };
    PictureInk ink;
    if (!measure_line_picture(grey, width, height, given_as_line, ink))
        return false;
    cut_line_picture(grey, width, height, resolution, ink, img, false, &grownOrigin);
    // Where the picture's own rows lie in the image the rules settle the reading by.
    std::pair<int, int> settledOrigin = grownOrigin;
    if (reader.read(img, reading) != 0 || !reading.has_line)
        return false;
    // The network reads some lines better cut to their ink box grown by half its height (a line cut
    // tight from a scanned page, its descenders on the edge), others whole with their own margins as
    // its training lines were cut (a camera's blurred line); no property of the picture tells which
    // (on the tuning lines, of 2397, whole pictures read 418 better and 243 worse). So both are read
    // and weighed by both outputs. Where they part in a word or two, each is often right in its
    // own: the readings are spliced word by word, each run where they differ taken from the one
    // all the outputs support.
    LineActivations grown;
    LineImage whole;
    std::pair<int, int> wholeOrigin { 0, 0 };
    const bool grownKept = reader.activations(grown);
    if (grownKept)
        cut_line_picture(grey, width, height, resolution, ink, whole, true, &wholeOrigin);
    // A speckled line is read in two more views, both crops of the picture with its lone specks made
    // paper: the network reads a speck beside a letter as a mark or a stroke of it, and specks blur
    // where the normalizer finds the line's ink. Made paper in the only picture read, they cost
    // as many lines as they gained (a Greek accent, a comma's tail taken with them); as views
    // they are spliced with the others and kept where the outputs support them (on the tuning
    // lines, 5500 edits to 5426, none worse). A clean line is read as before.
    std::vector<LineActivations> weighed; // the views the splice weighed, for the rules after it
    if (grownKept)
        weighed.push_back(grown);
    CleanedViews cleaned;
    if (grownKept)
        read_without_specks(reader, grey, width, height, resolution, given_as_line, ink, cleaned);
    bool cleanedParts = false;
    for (const RnnReading& r : cleaned.readings)
        cleanedParts = cleanedParts || r.text != reading.text;
    if (grownKept
        && (whole.width != img.width || whole.height != img.height || whole.grey != img.grey)) {
        RnnReading other;
        LineActivations own;
        // Each view's search gave a reading its lexicons' say, so each view's weighing holds it.
        if (reader.read(whole, other) == 0 && other.has_line && (other.text != reading.text || cleanedParts)
            && reader.activations(own)) {
            // Where the two views part, the whole picture enlarged twice is a third: the normalizer
            // finds its ink, height and middle line on finer pixels, and the network reads the same
            // letters otherwise placed in its frames. Its say breaks a near tie of the two and may
            // bring a reading of its own where the others' outputs allow it (on the tuning lines,
            // 5806 edits to 5592; a lone view's reading against the other two is refused). Where
            // the two agree, a third is seldom of use and not read.
            std::vector<const RnnReading*> readings { &reading, &other };
            std::vector<std::pair<int, int>> origins { grownOrigin, wholeOrigin };
            std::vector<LineActivations> views { grown, own };
            std::vector<const LineImage*> images { &img, &whole };
            RnnReading enlarged;
            LineActivations finer;
            if (other.text != reading.text && reader.read(line_image_enlarged_twice(whole), enlarged) == 0
                && enlarged.has_line && reader.activations(finer)) {
                boxes_shrunk(enlarged, 2);
                readings.push_back(&enlarged), origins.push_back(wholeOrigin), views.push_back(std::move(finer));
                images.push_back(&whole);
            }
            for (size_t k = 0; k < cleaned.readings.size(); ++k) {
                readings.push_back(&cleaned.readings[k]), origins.push_back(cleaned.origins[k]);
                views.push_back(cleaned.views[k]), images.push_back(&cleaned.images[k]);
            }
            // All images hold the same ink, one cut nearer it: a run taken from another view
            // moved into this one's frame sits on the same letters. The rules settle the splice
            // against the image of the view whose letters it mostly holds, so that a reading
            // taken whole is settled as that view read it (the enlarged view's, in the whole's
            // pixels, by the whole's; a cleaned view's by its own, specks made paper).
            SplicedReading s = spliced_reading(readings, origins, views, SPLICE_KNOWN_LETTER_GAIN, words ? words->known : KnownWord());
            weighed = views;
            if (s.from != 0) {
                LineImage settledBy = *images[s.from];
                img = std::move(settledBy);
                settledOrigin = origins[s.from];
            }
            reading = std::move(s.reading);
        }
    }
    RuleInput in;
    in.reading = &reading, in.image = &img, in.views = &weighed, in.words = words;
    in.pictureTop = -settledOrigin.second, in.pictureBottom = height - 1 - settledOrigin.second;
    run_rules(RuleStage::LinePicture, in);
    if (words)
        settle_marks_by_words(reading, img, *words);
    run_rules(RuleStage::LinePictureEnd, in);
    return true;
}

int read_line_picture_first(const VekError* error, LineReader& reader, const void* lexicon, const uint8_t* grey,
                            int width, int height, int resolution, std::u16string& text)
{
    text.clear();
    RnnReading reading;
    if (!read_line_picture(reader, grey, width, height, resolution, false, reading))
        return 0;
    AcceptanceInput in;
    in.recurrent = reading.text;
    in.mean_proba = reading.mean_proba;
    in.min_proba = reading.min_proba;
    in.recurrentLex = lexicon_count(error, lexicon, reading.text);
    in.languages = lexicon_languages(lexicon);
    const bool stands = stands_without_classic_reading(in);
    if (error)
        error->logging(OWNER, 160, CODE_LINE_PICTURE,
                       "line picture read whole: " + utf8_of(reading.text) + " \t(" +
                           std::to_string(in.recurrentLex.known) + " of " + std::to_string(in.recurrentLex.words) +
                           " words known, mean probability " + std::to_string(in.mean_proba) + "): " +
                           (stands ? "stands" : "the page road reads it"));
    if (!stands)
        return 0;
    text = reading.text;
    return 1;
}

bool is_line_picture(const PictureShape& s)
{
    if (s.inkWidth <= 0 || s.inkHeight <= 0 || s.width <= 0 || s.height <= 0)
        return false;
    const int resolution = s.resolution > 0 ? s.resolution : 300;
    if (s.inkHeight * INK_HEIGHTS_PER_INCH > resolution || s.height > PICTURE_HEIGHT_IN_INK_HEIGHTS * s.inkHeight)
        return false;
    if (s.inkWidth < s.inkHeight)
        return false; // a mark, a stamp or a column of letters: not a line
    // No room in the ink for a second line as tall as the tallest one found.
    return s.lines == 0 || 2 * s.tallestLine > s.inkHeight;
}

bool accept_line_picture_reading(const AcceptanceInput& in)
{
    if (in.recurrent.empty() || same_text(in.classic, in.recurrent))
        return false;
    if (in.classic.empty())
        return in.mean_proba >= LINE_MEAN_PROBA_NO_CLASSIC;
    if (brings_foreign_letters(in))
        return false;
    // A classic line its own weights doubt (a face or an alphabet its dictionary never saw) is
    // taken over by a confident whole reading even against a known word or two of it.
    const bool doubtful = in.averageWeight > CLASSIC_DOUBT;
    if (in.recurrentLex.known < in.classicLex.known)
        return doubtful && in.mean_proba >= LINE_MEAN_PROBA_OVER_KNOWN;
    if (in.recurrentLex.known > in.classicLex.known)
        return true;
    return in.mean_proba >= (doubtful ? LINE_MEAN_PROBA_OVER_DOUBT : LINE_MEAN_PROBA);
}

// The picture's region holding its ink, grown by half the ink's height on every side (its paper
// past the picture's edge); one bit a pixel from the grey at the model's ink level where the page has
// grey, else the page's own bits; the grey beside it.
bool PosprocessWithROVIV::line_picture_image(LineImage& img, int& ox, int& oy)
{
    if (!image_.data || image_.width == 0 || image_.height == 0 || image_.bytes_per_row < (image_.width + 7) / 8)
        return false;
    common::BasicBox<double> box(0, 0, 0, 0);
    const common::BasicImage view(image_.data, common::ImageSize{image_.width, image_.height}, image_.bytes_per_row,
                                  common::IMAGE_TYPE_BINARY, image_.resolution, image_.resolution);
    if (!view.minimal_box_surround_black_pixels(box))
        return false;
    const Crop c = grown_ink_box(int(box.left()), int(box.top()), int(box.right()), int(box.bottom()));
    const int x0 = c.x0, x1 = c.x1, y0 = c.y0, y1 = c.y1;
    const int W = x1 - x0, H = y1 - y0;
    if (W <= 0 || H <= 0)
        return false;
    ox = x0, oy = y0;
    img.width = W, img.height = H, img.bytes_per_row = (W + 7) / 8;
    img.resolution = image_.resolution > 0 ? image_.resolution : 300;
    img.bits.assign(size_t(img.bytes_per_row) * size_t(H), 0);
    const bool grey = grey_.data && grey_.width == image_.width && grey_.height == image_.height &&
                      grey_.bytes_per_row >= grey_.width;
    img.grey.assign(
        size_t(W) * size_t(H), grey ? paper_tone(grey_.data, grey_.width, grey_.height, grey_.bytes_per_row) : WHITE);
    auto page_bit = [&](int x, int y) {
        return (image_.data[size_t(y) * image_.bytes_per_row + size_t(x / 8)] & (0x80 >> (x % 8))) != 0;
    };
    bool dark = false;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!c.inside(x, y, image_.width, image_.height))
                continue;
            const uint8_t g = grey ? grey_.data[size_t(y0 + y) * size_t(grey_.bytes_per_row) + size_t(x0 + x)]
                                   : (page_bit(x0 + x, y0 + y) ? 0 : WHITE);
            img.grey[size_t(y) * size_t(W) + size_t(x)] = g;
            if (g <= RNN_INK_THRESHOLD) {
                img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                dark = true;
            }
        }
    // Faint print with no pixel that dark is read by the page's own bits rather than not at all.
    if (!dark)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (c.inside(x, y, image_.width, image_.height) && page_bit(x0 + x, y0 + y))
                    img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return true;
}

// A new text zone holding one new, empty line with that rectangle; the line, or -1.
int PosprocessWithROVIV::new_text_zone_line(const vek_rect& rect)
{
    const int z = zones_.insert(-2);
    if (z < 0)
        return -1;
    zones_[z] = stt_zone{};
    const int l = lines_.insert(-2);
    if (l < 0) {
        zones_.remove(z);
        return -1;
    }
    lines_[l] = line{};
    line& L = lines_[l];
    stt_zone& Z = zones_[z];
    L.parent = z;
    L.leftmost_word() = L.rightmost_word() = L.first_word = -1;
    L.next_in_parent = -1;
    L.rect = rect;
    Z.type = ZONE_TEXT;
    Z.rect = rect;
    Z.first_child = Z.first_child_read = l;
    Z.nb_lines = 1;
    return l;
}

// A line's box (and its zone's, grown to hold it) made the box of its words.
void PosprocessWithROVIV::fit_line_box(int l)
{
    line& L = lines_[l];
    bool any = false;
    vek_rect box{};
    int guard = words_.slots() + 1;
    for (int w = L.leftmost_word(); words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        const vek_rect& r = words_[w].rect;
        if (r.x1 < r.x0 || r.y1 < r.y0)
            continue;
        if (!any)
            box = r, any = true;
        box = {std::min(box.x0, r.x0), std::max(box.x1, r.x1), std::min(box.y0, r.y0), std::max(box.y1, r.y1)};
    }
    if (!any)
        return;
    L.rect = box;
    if (!zones_.live(L.parent))
        return;
    vek_rect& Z = zones_[L.parent].rect;
    Z = {std::min(Z.x0, box.x0), std::max(Z.x1, box.x1), std::min(Z.y0, box.y0), std::max(Z.y1, box.y1)};
}

// The height of a line's box, or of its words' boxes together when that is taller.
int PosprocessWithROVIV::line_height(int l) const
{
    int top = lines_[l].rect.y0, bottom = lines_[l].rect.y1;
    int guard = words_.slots() + 1;
    for (int w = lines_[l].leftmost_word(); words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        if (bottom <= top)
            top = words_[w].rect.y0, bottom = words_[w].rect.y1;
        top = std::min<int>(top, words_[w].rect.y0), bottom = std::max<int>(bottom, words_[w].rect.y1);
    }
    return std::max(0, bottom - top);
}

// Every word and blob of a line removed; the line is taken out of its text zone too, unless a
// paragraph or a table cell names it (it then stays there, empty).
void PosprocessWithROVIV::clear_line(int l)
{
    line& L = lines_[l];
    int guard = words_.slots() + 1;
    for (int w = L.leftmost_word(); words_.live(w) && guard-- > 0;) {
        const int next = words_[w].right_in_line;
        int bguard = blobs_.slots() + 1;
        for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0;) {
            const int nb = blobs_[b].right_in_word;
            blobs_.remove(b);
            b = nb;
        }
        words_.remove(w);
        w = next;
    }
    L.leftmost_word() = L.rightmost_word() = L.first_word = -1;
    L.nb_items = 0;
    if (L.parag != -1 || !zones_.live(L.parent) || zones_[L.parent].type != ZONE_TEXT)
        return;
    stt_zone& Z = zones_[L.parent];
    const int prev = L.prev_in_parent, next = L.next_in_parent;
    if (prev == -1 ? Z.first_child != l : !lines_.live(prev) || lines_[prev].next_in_parent != l)
        return; // not where its links say: left as it is
    if (prev == -1) {
        if (Z.first_child_read == Z.first_child)
            Z.first_child_read = next;
        Z.first_child = next;
    } else {
        lines_[prev].next_in_parent = next;
    }
    if (next != -1 && lines_.live(next))
        lines_[next].prev_in_parent = prev;
    Z.nb_lines = std::max(0, Z.nb_lines - 1);
    lines_.remove(l);
}

bool PosprocessWithROVIV::reread_line_picture()
{
    PictureShape shape;
    shape.width = image_.width, shape.height = image_.height;
    shape.resolution = image_.resolution > 0 ? image_.resolution : 300;
    std::vector<int> lines;
    bool inverted = false;
    lines_of_text_zones([&](int, int l) {
        lines.push_back(l);
        shape.tallestLine = std::max(shape.tallestLine, line_height(l));
        inverted = inverted || lines_[l].inverted == 1;
    });
    shape.lines = int(lines.size());
    if (inverted || !image_.data)
        return false; // white on black is left to the line phase, which reads it reversed
    {
        common::BasicBox<double> box(0, 0, 0, 0);
        if (image_.bytes_per_row < (image_.width + 7) / 8)
            return false;
        const common::BasicImage view(image_.data, common::ImageSize{image_.width, image_.height},
                                      image_.bytes_per_row, common::IMAGE_TYPE_BINARY, image_.resolution,
                                      image_.resolution);
        if (!view.minimal_box_surround_black_pixels(box))
            return false;
        shape.inkWidth = int(box.right()) - int(box.left());
        shape.inkHeight = int(box.bottom()) - int(box.top());
    }
    if (!is_line_picture(shape))
        return false;

    LineImage img;
    int ox = 0, oy = 0;
    if (!line_picture_image(img, ox, oy))
        return false;
    RnnReading reading;
    int status;
    {
        const BorrowedReader reader(*this);
        status = reader->read(img, reading);
    }

    // The classic text of every line, in reading order, and the tallest line (the text, where the
    // others are speckles or the edges of the neighbouring lines), of most words among equals.
    AcceptanceInput in;
    int main = -1, words = 0;
    double chars = 0;
    std::pair<int, int> best{-1, -1};
    for (int l : lines) {
        double r1 = 0, r2 = 0, average = 0;
        std::u16string text;
        int n = 0;
        score_line(l, r1, r2, average, text, n);
        in.averageWeight += average * double(text.size());
        chars += double(text.size());
        if (!text.empty()) {
            if (!in.classic.empty())
                in.classic += u' ';
            in.classic += text;
        }
        words += n;
        if (std::pair(line_height(l), n) > best)
            best = {line_height(l), n}, main = l;
    }
    if (chars > 0)
        in.averageWeight /= chars;
    if (status != 0 || !reading.has_line)
        return false; // the line and word phases try the classic lines as usual
    RuleInput rules;
    rules.reading = &reading, rules.image = &img, rules.step = this, rules.classic = &in.classic, rules.judged = &in;
    run_rules(RuleStage::PagePicture, rules);
    in.recurrent = reading.text;
    in.mean_proba = reading.mean_proba;
    in.min_proba = reading.min_proba;
    in.classicWords = std::max(1, words);
    {
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        const void* lexicon = param_ && param_->context ? param_->context->lexicon_set : nullptr;
        in.classicLex = lexicon_count(error_, lexicon, in.classic);
        in.recurrentLex = lexicon_count(error_, lexicon, reading.text);
        in.languages = lexicon_languages(lexicon);
    }
    if (!accept_line_picture_reading(in))
        return false;

    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    const BlobPropertyMap* map = map_.get();
    BlobPropertyMap withNewLine; // the recorded blobs and a new line's empty entry
    if (main < 0) {
        // Within the picture: the crop's margin may run past its edge.
        const vek_rect rect { s16(ox), s16(std::min(ox + img.width, int(image_.width)) - 1), s16(oy),
            s16(std::min(oy + img.height, int(image_.height)) - 1) };
        main = new_text_zone_line(rect);
        if (main < 0)
            return false;
        withNewLine = *map_;
        withNewLine[main] = {};
        map = &withNewLine;
    }
    if (link_reading_into_line({lines_, words_, blobs_}, *map, reading, ox, oy, -1, -1, main, false,
                               &made_) < 0)
        return false;
    for (int l : lines)
        if (l != main)
            clear_line(l);
    fit_line_box(main);
    // Counted only when it stands: a refused reading leaves the lines to the line phase, which
    // counts those it reads (a line read twice is one line read).
    counts_.lines = std::max(1, shape.lines);
    counts_.linesRead = counts_.linesReplaced = 1;
    log_replacement(true, in.classic, reading.text);
    return true;
}

} // namespace rereading
