// Box borders and box filters: the contrast tests of a small component against the grey page
// (is it darker than the paper around it, and is its texture not a patch of photograph), and the
// list filters that remove rules, frames and boxes enclosing graphics.
#include "zn_boxes.h"

#include "gr_internal.h"
#include "underline_cut.h"
#include "zn_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

constexpr int RING = 2;              // the ring is the border of the 5 x 5 window
constexpr int SAFE_MARGIN = 3;       // pixels of a safe-area run away from every edge
constexpr int DEEP_COUNT = 65;       // deep interior pixels that make the deep variance count
constexpr int INTERIOR_COUNT = 5;
constexpr double DEEP_WEIGHT = 0.8, INK_WEIGHT = 0.25, INTERIOR_WEIGHT = 0.5;
constexpr int GRADIENT_SCALE = 32, BACKGROUND_WEIGHT = 128, PHOTO_SCALE = 750;
constexpr int DIAGNOSTICS_BIT = 0x10; // logger flag of the box diagnostics
constexpr int ENCLOSED_MIN = 9;       // enclosed boxes that make a frame of a thin long box
constexpr int FRAME_LETTER = 12;      // the smallest letter cut from a frame, in pixels at 300 dpi

bool bit(const uint8_t* row, int x) { return gr::pixel(row, x); }

// All in-image neighbours of (x, y) set, for the row pointer of row y.
bool neighbours_set(int x, int y, const uint8_t* row, int height, int width, int bpl)
{
    for (int dy = -1; dy <= 1; ++dy) {
        if (y + dy < 0 || y + dy >= height)
            continue;
        const uint8_t* r = row + dy * bpl;
        for (int dx = -1; dx <= 1; ++dx)
            if ((dx || dy) && x + dx >= 0 && x + dx < width && !bit(r, x + dx))
                return false;
    }
    return true;
}

// Row r's pixels x - 3 .. x + 3 as bits 6 .. 0 (column x - 3 + i at bit 6 - i), clear where the
// column or the row lies outside the image: two bytes hold them, however they fall.
unsigned window_of_row(const uint8_t* bitmap, int r, int x, int height, int width, int bpl)
{
    if (r < 0 || r >= height)
        return 0;
    const uint8_t* row = bitmap + size_t(r) * bpl;
    const int from = x - 3;
    const int first = from >= 0 ? from >> 3 : -1; // the byte of column `from` (-1 left of the row)
    const unsigned high = first >= 0 && first < bpl ? row[first] : 0u;
    const unsigned low = first + 1 >= 0 && first + 1 < bpl ? row[first + 1] : 0u;
    const int k = from - 8 * first; // column `from` is bit 15 - k of the two bytes
    unsigned bits = (((high << 8) | low) >> (9 - k)) & 0x7Fu;
    // Columns i inside the image: [in0, in1), bits 6 - in0 down to 7 - in1 (x lies inside, so
    // in0 <= 3 < in1).
    const int in0 = std::max(0, -from), in1 = std::min(7, width - from);
    const unsigned inside = ((1u << (7 - in0)) - 1) & ~((1u << (7 - in1)) - 1);
    return bits & inside;
}

// The window [x - 2, x + 2] x [y - 2, y + 2] cut to the image; its border is the ring. A ring pixel
// counts where it is clean paper: no ink in the in-image 3 x 3 square round it. Those squares all
// lie in the 7 x 7 window round (x, y), read once as seven rows of seven bits (each ring pixel's
// nine pixels were read one by one, 144 reads a border pixel).
int ring_estimate(int x, int y, const uint8_t* row, const uint8_t* grey_row, int height, int width, int bpl)
{
    const uint8_t* bitmap = row - size_t(y) * bpl;
    const uint8_t* grey = grey_row - size_t(y) * width;
    const int c0 = std::max(0, x - RING), c1 = std::min(width, x + RING + 1) - 1;
    const int r0 = std::max(0, y - RING), r1 = std::min(height, y + RING + 1) - 1;
    unsigned window[7];
    for (int j = 0; j < 7; ++j)
        window[j] = window_of_row(bitmap, y - 3 + j, x, height, width, bpl);
    // Ink in rows cy - 1 .. cy + 1, for cy = y - 2 .. y + 2.
    unsigned near[5];
    for (int q = 0; q < 5; ++q)
        near[q] = window[q] | window[q + 1] | window[q + 2];
    long sum = 0;
    int count = 0;
    auto visit = [&](int cx, int cy) {
        // Columns cx - 1 .. cx + 1 are bits 4 - p .. 2 - p, p = cx - x.
        if ((near[cy - y + RING] & (7u << (2 - (cx - x)))) == 0)
            sum += grey[size_t(cy) * width + cx], ++count;
    };
    for (int cx = c0; cx <= c1; ++cx) {
        visit(cx, r0);
        if (r1 != r0)
            visit(cx, r1);
    }
    for (int cy = r0 + 1; cy < r1; ++cy) {
        visit(c0, cy);
        if (c1 != c0)
            visit(c1, cy);
    }
    return count ? int(sum / count) : -1;
}

struct PixelClass {
    bool border = false;
    int estimate = -1;
};

// The classification and sums of one component's pixels (first pass of the intensity test).
struct Component {
    const uint8_t* bitmap;
    int bpl;
    const uint8_t* grey;
    int height, width;
    std::vector<PixelClass> classes;
    long ink = 0, background = 0, interior = 0;
    int background_count = 0, interior_count = 0;
    int ink_level = 0, background_level = 0, interior_level = 0;
};

bool safe_run(const stt_run& r, int height, int width)
{
    return r.y >= SAFE_MARGIN && r.x0 >= SAFE_MARGIN && r.y + SAFE_MARGIN < height - 1 &&
           r.x1 + SAFE_MARGIN < width - 1;
}

void first_pass(Component& c, int first_run, const RunList& runs, int nb_pixels)
{
    int guard = runs.slots();
    for (int r = first_run; runs.live(r) && guard-- > 0; r = runs[r].next) {
        const stt_run& run = runs[r];
        const uint8_t* row = c.bitmap + size_t(run.y) * c.bpl;
        const uint8_t* grey_row = c.grey + size_t(run.y) * c.width;
        const bool safe = safe_run(run, c.height, c.width);
        for (int x = run.x0; x < run.x1; ++x) {
            PixelClass p;
            p.border = vek_zn_boxes_border(x, run.y, row, c.height, c.width, c.bpl) != 0;
            const int g = grey_row[x];
            c.ink += g;
            if (p.border) {
                p.estimate = safe ? vek_zn_boxes_max3_x_mod(x, run.y, row, grey_row, c.height, c.width, c.bpl)
                                  : vek_zn_boxes_max3_optimized(x, run.y, row, grey_row, c.height, c.width, c.bpl);
                if (p.estimate != -1)
                    c.background += p.estimate, ++c.background_count;
            } else {
                c.interior += g, ++c.interior_count;
            }
            c.classes.push_back(p);
        }
    }
    c.ink_level = nb_pixels > 0 ? int(c.ink / nb_pixels) : 0;
    c.background_level = c.background_count ? int(c.background / c.background_count) : 0;
    c.interior_level = c.interior_count ? int(c.interior / c.interior_count) : 0;
}

bool deep_interior(const Component& c, int x, int y)
{
    for (int cy = std::max(0, y - RING); cy <= std::min(c.height - 1, y + RING); ++cy)
        for (int cx = std::max(0, x - RING); cx <= std::min(c.width - 1, x + RING); ++cx)
            if (!bit(c.bitmap + size_t(cy) * c.bpl, cx))
                return false;
    return true;
}

// The integer mean of the in-image neighbours before (left, upper, upper-left) or after (right,
// lower, lower-right) the pixel; false when it has none.
bool neighbour_mean(const Component& c, int x, int y, int step, int* mean)
{
    int sum = 0, n = 0;
    auto add = [&](int cx, int cy) {
        if (cx >= 0 && cx < c.width && cy >= 0 && cy < c.height)
            sum += c.grey[size_t(cy) * c.width + cx], ++n;
    };
    add(x + step, y);
    add(x, y + step);
    if (x + step >= 0 && x + step < c.width && y + step >= 0 && y + step < c.height)
        add(x + step, y + step);
    if (n == 0)
        return false;
    *mean = sum / n;
    return true;
}

struct Gradient {
    double photo = 0, foreground = 0, background = 0;
    bool keep = true;
};

Gradient second_pass(const Component& c, int first_run, const RunList& runs, int nb_pixels, int dforeback,
                     int factor_photo)
{
    double background_var = 0, interior_var = 0, deep_var = 0, ink_var = 0, gradient = 0;
    int deep_count = 0;
    size_t k = 0;
    int guard = runs.slots();
    for (int r = first_run; runs.live(r) && guard-- > 0; r = runs[r].next) {
        const stt_run& run = runs[r];
        for (int x = run.x0; x < run.x1 && k < c.classes.size(); ++x, ++k) {
            const PixelClass& p = c.classes[k];
            const int g = c.grey[size_t(run.y) * c.width + x];
            if (p.border) {
                if (p.estimate != -1)
                    background_var += double(p.estimate - c.background_level) * (p.estimate - c.background_level);
            } else {
                const double d = double(g - c.interior_level) * (g - c.interior_level);
                interior_var += d;
                if (deep_interior(c, x, run.y))
                    deep_var += d, ++deep_count;
            }
            ink_var += double(g - c.ink_level) * (g - c.ink_level);
            int mean = 0;
            if (neighbour_mean(c, x, run.y, -1, &mean))
                gradient += double(mean - g) * (mean - g);
            if (neighbour_mean(c, x, run.y, +1, &mean))
                gradient += double(mean - g) * (mean - g);
        }
    }
    Gradient out;
    if (deep_count >= DEEP_COUNT)
        out.foreground = deep_var * nb_pixels / deep_count * DEEP_WEIGHT;
    else if (c.interior_count >= INTERIOR_COUNT)
        out.foreground = interior_var * nb_pixels / c.interior_count;
    else if (c.interior_count == 0)
        out.foreground = ink_var * INK_WEIGHT;
    else
        out.foreground = interior_var * INTERIOR_WEIGHT;
    out.background = c.background_count >= 1
                         ? background_var * std::min(nb_pixels, 4 * c.background_count) / c.background_count
                         : background_var;
    out.photo = gradient * GRADIENT_SCALE / dforeback;
    out.keep = !(out.photo * factor_photo <
                 (out.foreground + out.background + double(BACKGROUND_WEIGHT) * c.background_count) * PHOTO_SCALE);
    return out;
}

void diagnose(VekLogger* log, const char* tag, const Component& c, const stt_cbox& box, const std::string& values)
{
    std::ostringstream& s = log->stream();
    s << tag;
    log->printBitmap(c.bitmap, box.x0, box.x1, box.y0, box.y1, c.bpl);
    s << values << "</ZN_BOXES>\n";
    log->flushSS(0, vek::SEV_DUMP, 0);
}

template <int K>
int max3_member(int x, int y, const uint8_t* row, const uint8_t* grey_row, int height, int width, int bpl)
{
    // The ring's columns x - 3 .. x + 3 fall into the byte of x and, for K outside 3..4, one byte
    // before or after it; the estimate is the same in every member.
    return ring_estimate(x, y, row, grey_row, height, width, bpl);
}

} // namespace

int vek_zn_boxes_border(int x, int y, const uint8_t* row, int height, int width, int bpl)
{
    return neighbours_set(x, y, row, height, width, bpl) ? 0 : 1;
}

int vek_zn_boxes_border_w(int x, int y, const uint8_t* row, int height, int width, int bpl)
{
    for (int dy = -1; dy <= 1; ++dy) {
        if (y + dy < 0 || y + dy >= height)
            continue;
        const uint8_t* r = row + dy * bpl;
        for (int dx = -1; dx <= 1; ++dx)
            if ((dx || dy) && x + dx >= 0 && x + dx < width && bit(r, x + dx))
                return 1;
    }
    return 0;
}

int vek_zn_boxes_max3_optimized(int x, int y, const uint8_t* row, const uint8_t* grey_row, int height, int width,
                                int bpl)
{
    return ring_estimate(x, y, row, grey_row, height, width, bpl);
}

int vek_zn_boxes_max3_x_mod(int x, int y, const uint8_t* row, const uint8_t* grey_row, int height, int width, int bpl)
{
    using Member = int (*)(int, int, const uint8_t*, const uint8_t*, int, int, int);
    static constexpr Member members[8] = {max3_member<0>, max3_member<1>, max3_member<2>, max3_member<3>,
                                          max3_member<4>, max3_member<5>, max3_member<6>, max3_member<7>};
    return members[x & 7](x, y, row, grey_row, height, width, bpl);
}

bool vek_zn_boxes_contrast_keeps(const VekError* e, const stt_param* param, const uint8_t* bitmap, int bpl,
                                 const uint8_t* grey, int height, int width, int, const stt_cbox& box, int first_run,
                                 const RunList& runs)
{
    const stt_segmset& s = zn::settings(param);
    const int dforeback = s.photo_contrast;
    if (!grey || dforeback == 0 || height <= 0 || width <= 0)
        return true;
    Component c{bitmap, bpl, grey, height, width, {}};
    try {
        c.classes.reserve(size_t(std::max(0, box.npix)));
        first_pass(c, first_run, runs, box.npix);
    } catch (const std::bad_alloc&) {
        return true;
    }
    VekLogger* log = e && e->logger() && (e->logger()->dumpFlags() & DIAGNOSTICS_BIT) ? e->logger() : nullptr;
    if (c.background_level - c.ink_level < dforeback) {
        if (log) {
            std::ostringstream v;
            v << "iil_backg=" << c.background_level << " - iil_foreg0=" << c.ink_level
              << " [lessThan] iia_dforeback=" << dforeback << "\n";
            diagnose(log, "<ZN_BOXES_DROP_INTENSITY>\n", c, box, v.str());
        }
        return false;
    }
    const bool gradient_on = param && param->context && param->context->gradient_check;
    if (!gradient_on)
        return true;
    const int factor = s.photo_factor;
    const Gradient g = second_pass(c, first_run, runs, box.npix, dforeback, factor);
    if (log) {
        const double rhs = (g.background + g.foreground + double(BACKGROUND_WEIGHT) * c.background_count) * PHOTO_SCALE;
        std::ostringstream v;
        v << "dbl_photo=" << g.photo << " * factor_photo=" << factor << " [lessThan] ( dbl_backg=" << g.background
          << " + dbl_foreg=" << g.foreground << " + iil_nb=" << c.background_count << " ) * 750\n"
          << "diff=" << g.photo * factor - rhs << "\n";
        diagnose(log, g.keep ? "<ZN_BOXES_GOOD>\n" : "<ZN_BOXES_DROP_GRADIENT>\n", c, box, v.str());
    }
    return g.keep;
}

namespace {

// Whether the box's ink runs down both its ends over most of its height: the sides of a frame.
// (A frame the letters of the line above touch is taller than its sides; it is cut as a line, and
// its sides are read as marks beside the letters it keeps.)
bool framed(int horizontal, int colour, const uint8_t* bitmap, int bpl, const stt_cbox& B)
{
    constexpr int SIDE = 3; // pixels in from each end where a frame's side stands
    const auto ink = [&](int x, int y) {
        const int bit = (bitmap[size_t(y) * size_t(bpl) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
        return colour == 0 ? bit == 1 : bit == 0;
    };
    const int a0 = horizontal ? B.x0 : B.y0, a1 = horizontal ? B.x1 : B.y1;
    const int c0 = horizontal ? B.y0 : B.x0, c1 = horizontal ? B.y1 : B.x1;
    for (int end : { a0, a1 - SIDE }) {
        int inked = 0;
        for (int c = c0; c < c1; ++c) {
            bool any = false;
            for (int a = std::max(a0, end); a < std::min(a1, end + SIDE) && !any; ++a)
                any = horizontal ? ink(a, c) : ink(c, a);
            inked += any;
        }
        if (4 * inked < 3 * (c1 - c0))
            return false;
    }
    return true;
}

// A tick box: a small square drawn as a frame, its four sides straight and inked out to its
// corners, hollow or crossed (a tick or a cross inside). No letter, digit or mark is: round ones
// leave their corners blank, square dots and bullets are filled.
bool tick_box(int colour, const uint8_t* bitmap, int bpl, const stt_cbox& B, int smallest, int largest)
{
    constexpr int SIDE = 3; // pixels in from each side where its stroke stands
    const int w = B.x1 - B.x0, h = B.y1 - B.y0;
    if (w < smallest || h < smallest || w > largest || h > largest || 5 * w < 4 * h || 5 * h < 4 * w
        || w < 4 * SIDE || h < 4 * SIDE)
        return false;
    const auto ink = [&](int x, int y) {
        const int bit = (bitmap[size_t(y) * size_t(bpl) + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
        return colour == 0 ? bit == 1 : bit == 0;
    };
    // A side's band inked along nearly all its length, from corner to corner, with no gap longer
    // than a speck's (a worn copy breaks a thin stroke; a letter's feet or arch leave more).
    const auto side = [&](bool across, int from) {
        const int n = across ? w : h;
        int inked = 0, gap = 0, widest = 0, first = n, last = -1;
        for (int i = 0; i < n; ++i) {
            bool any = false;
            for (int d = 0; d < SIDE && !any; ++d)
                any = across ? ink(B.x0 + i, from + d) : ink(from + d, B.y0 + i);
            if (any)
                ++inked, first = std::min(first, i), last = i;
            gap = any ? 0 : gap + 1;
            widest = std::max(widest, gap);
        }
        return 20 * inked >= 17 * n && 8 * widest <= n && first < SIDE && last >= n - SIDE;
    };
    if (!side(true, B.y0) || !side(true, B.y1 - SIDE) || !side(false, B.x0) || !side(false, B.x1 - SIDE))
        return false;
    // Its strokes are thin beside its size (a bold letter's stems are not), and inside them it is
    // paper but for a tick.
    int stroke = 0;
    for (int k = 0; k < 4; ++k) {
        const bool across = k < 2; // the top and the bottom side
        const int n = across ? w : h, m = across ? h : w;
        std::vector<int> runs;
        for (int i = n / 4; i < n - n / 4; ++i) {
            int run = 0, d = 0;
            const auto at = [&](int j) {
                const int a = k % 2 == 0 ? j : m - 1 - j;
                return across ? ink(B.x0 + i, B.y0 + a) : ink(B.x0 + a, B.y0 + i);
            };
            while (d < SIDE && !at(d))
                ++d;
            while (d < m / 2 && at(d))
                ++d, ++run;
            runs.push_back(run);
        }
        std::nth_element(runs.begin(), runs.begin() + long(runs.size() / 2), runs.end());
        stroke = std::max(stroke, runs[runs.size() / 2]);
    }
    // A box's stroke is at most a seventh of its side; a serifed n at small sizes, its stems a
    // fifth of its width, has the look of a frame otherwise.
    if (7 * stroke > std::min(w, h))
        return false;
    const int in = SIDE + stroke;
    long inside = 0, area = 0;
    for (int y = B.y0 + in; y < B.y1 - in; ++y)
        for (int x = B.x0 + in; x < B.x1 - in; ++x)
            inside += ink(x, y), ++area;
    if (area == 0 || 5 * inside >= 2 * area)
        return false;
    // A frame closes its paper in: flooded from inside, the paper reaches the box's edge only
    // through a worn stroke's breaks, not through the opening between a letter's feet.
    std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
    std::vector<int> todo;
    for (int y = in; y < h - in; ++y)
        for (int x = in; x < w - in; ++x)
            if (!ink(B.x0 + x, B.y0 + y))
                seen[size_t(y) * size_t(w) + size_t(x)] = 1, todo.push_back(y * w + x);
    int edge = 0;
    while (!todo.empty()) {
        const int at = todo.back();
        todo.pop_back();
        const int x = at % w, y = at / w;
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
            ++edge;
        const int next[4][2] = { { x - 1, y }, { x + 1, y }, { x, y - 1 }, { x, y + 1 } };
        for (const auto& n : next) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h)
                continue;
            uint8_t& s = seen[size_t(n[1]) * size_t(w) + size_t(n[0])];
            if (s || ink(B.x0 + n[0], B.y0 + n[1]))
                continue;
            s = 1;
            todo.push_back(n[1] * w + n[0]);
        }
    }
    return edge <= std::max(1, stroke);
}

// 1 when the long box is a line or a frame with characters cut free of it, 0 when not, -1 on
// failure. The cut leaves out a frame's sides; what else is cut free of a frame must hold a piece
// as tall as a letter (a descender through its bottom rule, a letter of the line above standing
// on its top), not only the specks of a worn copy. A piece as tall as the box at one of its ends
// is the side of something else than a frame, and not a letter.
int rule_holds_letters(const VekError* e, stt_param* param, int horizontal, int colour, const uint8_t* bitmap, int bpl,
                       const stt_cbox& B, int long_box)
{
    const bool frame = framed(horizontal, colour, bitmap, bpl, B);
    CBoxList pieces;
    const int r = vek_gr_underline_detect(zn::mut(e), param, colour, horizontal ? 0 : 1, long_box, long_box / 2, bitmap,
                                          bpl, B.x0, B.x1, B.y0, B.y1, pieces);
    if (r <= 0)
        return r;
    const int across = horizontal ? B.y1 - B.y0 : B.x1 - B.x0;
    bool letters = false;
    for (int k : zn::members(pieces)) {
        const stt_cbox& P = pieces[k];
        if (P.kind != BOX_CUT_TEXT)
            continue;
        const int tall = horizontal ? P.y1 - P.y0 : P.x1 - P.x0;
        const int start = horizontal ? P.x0 - B.x0 : P.y0 - B.y0, end = horizontal ? B.x1 - P.x1 : B.y1 - P.y1;
        if (4 * tall >= 3 * across && 4 * std::min(start, end) < across)
            return 0;
        letters = letters || !frame || tall >= zn::U(param, FRAME_LETTER);
    }
    return letters ? 1 : 0;
}

// A separator typed with a monospaced face's hyphens or equals signs: a row of flat bars, each
// about a character wide, one after another at gaps shorter than a bar, level with each other.
// It is a rule drawn in pieces and goes as a rule does.
void drop_dashed_rules(CBoxList& boxes, int thin, int shortest)
{
    constexpr size_t MIN_BARS = 6; // a run of a few dashes ("--", "---") is text
    std::vector<int> bars;
    for (int b : zn::members(boxes)) {
        const stt_cbox& B = boxes[b];
        const int w = B.x1 - B.x0, h = B.y1 - B.y0;
        if (h <= thin && w >= shortest && w >= 3 * h)
            bars.push_back(b);
    }
    const auto middle = [&](int b) { return boxes[b].y0 + boxes[b].y1; }; // twice the middle
    std::sort(bars.begin(), bars.end(),
        [&](int a, int b) { return boxes[a].x0 != boxes[b].x0 ? boxes[a].x0 < boxes[b].x0 : a < b; });
    std::vector<bool> taken(bars.size(), false);
    for (size_t i = 0; i < bars.size(); ++i) {
        if (taken[i])
            continue;
        std::vector<size_t> run { i };
        for (size_t j = i + 1; j < bars.size(); ++j) {
            const stt_cbox& L = boxes[bars[run.back()]];
            const stt_cbox& N = boxes[bars[j]];
            if (N.x0 - L.x1 >= std::min(L.x1 - L.x0, N.x1 - N.x0))
                break; // sorted by their left ends: every later bar starts further away
            const int h = std::max(L.y1 - L.y0, N.y1 - N.y0);
            if (!taken[j] && N.x0 >= L.x1 - 1 && std::abs(middle(bars[j]) - middle(bars[run.back()])) <= 2 * h)
                run.push_back(j);
        }
        if (run.size() < MIN_BARS)
            continue;
        for (size_t k : run)
            taken[k] = true;
    }
    for (size_t i = 0; i < bars.size(); ++i)
        if (taken[i])
            boxes.remove(bars[i]);
}

} // namespace

int vek_zn_boxes_filter(const VekError* e, stt_param* param, int horizontal, int colour, const uint8_t* bitmap,
                        int bpl, CBoxList& boxes)
{
    const stt_segmset& s = zn::settings(param);
    const int L128 = zn::U(param, 128), L32 = zn::U(param, 32), L8 = zn::U(param, 8);
    const int hmax = zn::max_char_height(param), long_box = vek_gr_min_shape_size(param);
    const int enclosed_limit = s.fixed32 > 0 ? s.fixed32 : 32;
    for (int b : zn::members(boxes)) {
        if (!boxes.live(b))
            continue;
        const stt_cbox B = boxes[b];
        const int L = horizontal ? B.x1 - B.x0 : B.y1 - B.y0, T = horizontal ? B.y1 - B.y0 : B.x1 - B.x0;
        if (L > hmax || (L > L128 && 16 * T < L)) {
            if (!s.asian) {
                // A rule with letters on it or through it (typed text on a form's fill-in line, an
                // underline through descenders), or a frame of any height the letters of its lines
                // touch, stays for the underline cut, which keeps the letters and takes the rules;
                // a bare rule or frame goes.
                const bool cut = 8 * T < L || (horizontal && framed(horizontal, colour, bitmap, bpl, B));
                const int held
                    = L > long_box && cut ? rule_holds_letters(e, param, horizontal, colour, bitmap, bpl, B, long_box) : 0;
                if (held < 0)
                    return zn::fail(e, zn::CODE_BOX_FILTER);
                if (held == 0)
                    boxes.remove(b);
                continue;
            }
            if (L > long_box && 8 * T < L) {
                CBoxList scratch;
                const int r = vek_gr_underline_detect(zn::mut(e), param, colour, horizontal ? 0 : 1, long_box,
                                                      long_box / 2, bitmap, bpl, B.x0, B.x1, B.y0, B.y1, scratch);
                if (r < 0)
                    return zn::fail(e, zn::CODE_BOX_FILTER);
                if (r == 0)
                    boxes.remove(b);
            }
            continue;
        }
        // A form's tick boxes are no text: empty or ticked, they go with the rules.
        if (!s.asian && tick_box(colour, bitmap, bpl, B, L8, std::min(hmax, L128))) {
            boxes.remove(b);
            continue;
        }
        if (L <= L32)
            continue;
        int n = 0;
        long t = 0;
        int guard = boxes.slots();
        for (int k = boxes.next(b); boxes.live(k) && guard-- > 0; k = boxes.next(k)) {
            const stt_cbox& K = boxes[k];
            if (K.y1 < B.y0)
                break;
            const int along = horizontal ? K.x1 - K.x0 : K.y1 - K.y0;
            if (K.x0 >= B.x0 && K.x1 <= B.x1 && K.y0 >= B.y0 && K.y1 <= B.y1 && along > L8) {
                ++n, t += along;
                if ((n > enclosed_limit && 3 * t < long(n) * L) || (n >= ENCLOSED_MIN && 4L * T < long(n) * L)) {
                    boxes.remove(b);
                    break;
                }
            }
        }
    }
    if (!s.asian && horizontal)
        drop_dashed_rules(boxes, L8, L8);
    return 0;
}

int vek_zn_boxes_filter_graphic(CBoxList& boxes, const CBoxList& graphics)
{
    int gg = graphics.slots();
    for (int g = graphics.first; graphics.live(g) && gg-- > 0; g = graphics.next(g)) {
        const stt_cbox& G = graphics[g];
        for (int b : zn::members(boxes)) {
            const stt_cbox& B = boxes[b];
            if (B.y1 < G.y0)
                break;
            if (B.x0 <= G.x0 && B.x1 >= G.x1 && B.y0 <= G.y0 && B.y1 >= G.y1)
                boxes.remove(b);
        }
    }
    return 0;
}
