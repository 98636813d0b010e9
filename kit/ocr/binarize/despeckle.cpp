// Connected-component despeckle: runs of consecutive rows that overlap or touch diagonally are
// joined (union-find over runs); a component is judged as soon as a row passes without it.
#include "cleanup.h"

#include "graphics.h"
#include "image/region_masks.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <numeric>
#include <tuple>
#include <vector>

namespace {

struct Run {
    int x0, x1, y; // [x0, x1) of row y
    int parent;    // union-find
    int next;      // next run of the same component (a chain from its root)
};

struct Component {
    int first = -1, last = -1;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    long long pixels = 0;
    int last_row = -1;
};

inline bool pixel(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// The first pixel from x on, before W, of the other colour than the pixels of `whole` (a byte of
// one colour), or W. The row is crossed a byte at a time, the first pixel of the other colour in
// a byte found from its leading bits; bits past W (a row's padding) count for nothing.
inline int pass_whole_bytes(const uint8_t* row, int x, int W, uint8_t whole)
{
    while (x < W) {
        // The pixels of the byte from x on that are not of the colour, as set bits.
        const unsigned other = unsigned(uint8_t(row[x >> 3] ^ whole)) & (0xFFu >> (x & 7));
        if (other)
            return std::min(W, (x & ~7) + __builtin_clz(other) - 24);
        x = (x & ~7) + 8;
    }
    return W;
}

// The start of the next run of the `wanted` colour (a byte of it) from x on, or W.
inline int next_run_start(const uint8_t* row, int x, int W, uint8_t wanted)
{
    return pass_whole_bytes(row, x, W, uint8_t(~wanted));
}

// The end of the run of the `wanted` colour going on at x, or W.
inline int run_end(const uint8_t* row, int x, int W, uint8_t wanted)
{
    return pass_whole_bytes(row, x, W, wanted);
}

// Hands every complete component of the image to `done(component, runs)` as its rows end.
int track_components(stt_image* image, int colour,
                     const std::function<void(const Component&, const std::vector<Run>&)>& done)
{
    if (!image || image->height == 0 || image->width == 0)
        return 0;
    const int H = image->height, W = image->width, bpl = image->bytes_per_row;
    const uint8_t wanted = colour == 0 ? 0xFF : 0x00; // a whole byte of the colour the runs are of
    try {
        std::vector<Run> runs;
        std::vector<Component> comps; // indexed by root run
        std::vector<int> prev, cur;   // runs of the row above and of this row
        auto find = [&](int r) {
            while (runs[r].parent != r)
                r = runs[r].parent = runs[runs[r].parent].parent;
            return r;
        };
        std::vector<int> open; // roots of components still growing
        auto finish = [&](int root) { done(comps[root], runs); };
        for (int y = 0; y <= H; ++y) {
            cur.clear();
            if (y < H) {
                const uint8_t* row = image->data + size_t(y) * bpl;
                for (int x = 0; x < W;) {
                    if (pixel(row, x) != (colour == 0)) {
                        x = next_run_start(row, x + 1, W, wanted);
                        continue;
                    }
                    const int s = x;
                    x = run_end(row, x + 1, W, wanted);
                    const int id = int(runs.size());
                    runs.push_back({s, x, y, id, -1});
                    comps.push_back({id, id, s, x, y, y + 1, x - s, y});
                    cur.push_back(id);
                }
                // Join with the runs above that overlap or touch diagonally.
                size_t p = 0;
                for (int r : cur) {
                    while (p < prev.size() && runs[prev[p]].x1 < runs[r].x0)
                        ++p;
                    for (size_t q = p; q < prev.size() && runs[prev[q]].x0 <= runs[r].x1; ++q) {
                        int a = find(r), b = find(prev[q]);
                        if (a == b)
                            continue;
                        if (a < b)
                            std::swap(a, b); // the older root stays
                        runs[a].parent = b;
                        Component &cb = comps[b], &ca = comps[a];
                        runs[cb.last].next = ca.first;
                        cb.last = ca.last;
                        cb.x0 = std::min(cb.x0, ca.x0), cb.x1 = std::max(cb.x1, ca.x1);
                        cb.y0 = std::min(cb.y0, ca.y0), cb.y1 = std::max(cb.y1, ca.y1);
                        cb.pixels += ca.pixels;
                        cb.last_row = std::max(cb.last_row, ca.last_row);
                    }
                }
                for (int r : cur)
                    comps[find(r)].last_row = y;
            }
            // Components of the row above that gained nothing on this row are complete.
            for (int r : prev) {
                const int root = find(r);
                if (comps[root].last_row >= 0 && comps[root].last_row != y) {
                    comps[root].last_row = -2; // judged once
                    finish(root);
                }
            }
            prev.swap(cur);
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

// Paints a component's runs white (black false) or black.
void paint(stt_image* image, const Component& c, const std::vector<Run>& runs, bool black)
{
    for (int r = c.first; r != -1; r = runs[r].next) {
        uint8_t* row = image->data + size_t(runs[r].y) * image->bytes_per_row;
        for (int x = runs[r].x0; x < runs[r].x1; ++x)
            row[x >> 3] = black ? uint8_t(row[x >> 3] | (0x80 >> (x & 7))) : uint8_t(row[x >> 3] & ~(0x80 >> (x & 7)));
    }
}

// Judges every complete component of the image; `erase(height, width, pixels)` decides.
int track(stt_image* image, int colour, const std::function<bool(int, int, long long)>& erase)
{
    return track_components(image, colour, [&](const Component& c, const std::vector<Run>& runs) {
        if (erase(c.y1 - c.y0, c.x1 - c.x0, c.pixels))
            paint(image, c, runs, colour != 0);
    });
}

struct Wrapped {
    stt_image image;
    Wrapped(uint8_t* bitmap, int height, int width, int bpl)
    {
        image.data = bitmap;
        image.height = uint16_t(height), image.width = uint16_t(width), image.bytes_per_row = uint16_t(bpl);
    }
};

bool bad_geometry(int height, int width, int bpl)
{
    return height < 0 || width < 0 || bpl < 0 || height > 65535 || width > 65535 || bpl > 65535 ||
           int64_t(bpl) * 8 < width;
}

int proximity(uint8_t* bitmap, int height, int width, int bpl, int distance, const std::function<int()>& pass)
{
    if (distance == 0)
        return pass();
    std::vector<uint8_t> saved;
    try {
        saved.assign(bitmap, bitmap + size_t(height) * bpl);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (pass() != 0)
        return -1;
    if (vek_gr_dilating_x(nullptr, distance, bitmap, bpl, 0, width, 0, height) != 0 ||
        vek_gr_dilating_y(nullptr, distance, bitmap, bpl, 0, width, 0, height) != 0)
        return -1;
    vek_gr_or(bitmap, saved.data(), height, bpl);
    if (pass() != 0)
        return -1;
    vek_gr_and(bitmap, saved.data(), height, bpl);
    return 0;
}

} // namespace

int sp_boxes(VekError*, int limit, int colour, stt_image* image)
{
    return track(image, colour, [limit](int, int, long long pixels) { return pixels <= limit; });
}

int sp_boxes_seed(VekError*, int value, const uint8_t* seed, stt_image* image)
{
    if (!image || !image->data || !seed)
        return -1;
    // A component's pixels change only once it is complete, after every run of it was read.
    bool written = false;
    const int bpl = image->bytes_per_row;
    const int r = track_components(image, 0, [&](const Component& c, const std::vector<Run>& runs) {
        for (int k = c.first; k != -1; k = runs[k].next) {
            const uint8_t* row = seed + size_t(runs[k].y) * bpl;
            for (int x = runs[k].x0; x < runs[k].x1; ++x)
                if (pixel(row, x)) {
                    paint(image, c, runs, value != 0);
                    written = true;
                    return;
                }
        }
    });
    return r < 0 ? -1 : written ? 1 : 0;
}

int sp_boxes_cb(VekError*, SpeckleTest test, void* context, int colour, stt_image* image)
{
    if (!test)
        return -1;
    return track(image, colour, [&](int h, int w, long long pixels) {
        return test(context, h, w, int(std::min<long long>(pixels, INT32_MAX))) == 1;
    });
}

int vek_despeckl_mem(uint8_t* bitmap, int height, int width, int bpl, int limit)
{
    if (bad_geometry(height, width, bpl))
        return -1;
    Wrapped w(bitmap, height, width, bpl);
    return sp_boxes(nullptr, limit, 0, &w.image) < 0 ? -1 : 0;
}

int vek_despeckl_cb_mem(uint8_t* bitmap, int height, int width, int bpl, SpeckleTest test, void* context)
{
    if (bad_geometry(height, width, bpl))
        return -1;
    Wrapped w(bitmap, height, width, bpl);
    return sp_boxes_cb(nullptr, test, context, 0, &w.image) < 0 ? -1 : 0;
}

int vek_despeckl_c_mem(uint8_t* bitmap, int height, int width, int bpl, int limit, int distance)
{
    if (bad_geometry(height, width, bpl))
        return -1;
    Wrapped w(bitmap, height, width, bpl);
    return proximity(bitmap, height, width, bpl, distance,
                     [&] { return sp_boxes(nullptr, limit, 0, &w.image) < 0 ? -1 : 0; });
}

int vek_despeckl_ccb_mem(uint8_t* bitmap, int height, int width, int bpl, SpeckleTest test, void* context,
                         int distance)
{
    if (bad_geometry(height, width, bpl))
        return -1;
    Wrapped w(bitmap, height, width, bpl);
    return proximity(bitmap, height, width, bpl, distance,
                     [&] { return sp_boxes_cb(nullptr, test, context, 0, &w.image) < 0 ? -1 : 0; });
}

namespace {

struct InkBox {
    int x0, x1, y0, y1;
    long long pixels;
    int darkest = 0; // the darkest grey under the component (0 without a grey page)
};

// The darkest grey under a component's runs.
int darkest_grey(const Component& c, const std::vector<Run>& runs, const uint8_t* grey, int width)
{
    int darkest = 255;
    for (int r = c.first; r != -1; r = runs[r].next) {
        const uint8_t* row = grey + size_t(runs[r].y) * width;
        for (int x = runs[r].x0; x < runs[r].x1; ++x)
            darkest = std::min<int>(darkest, row[x]);
    }
    return darkest;
}

// The paper's grey: the median of a sample of the page.
int paper_grey(const uint8_t* grey, int width, int height)
{
    std::array<long long, 256> counts{};
    long long n = 0;
    for (int y = 0; y < height; y += 3)
        for (int x = y % 7; x < width; x += 7, ++n)
            ++counts[grey[size_t(y) * width + x]];
    long long seen = 0;
    for (int g = 0; g < 256; ++g)
        if ((seen += counts[g]) * 2 >= n)
            return g;
    return 255;
}

// The page's letters: the median height and ink of the components that may be letters (0.5 to
// 6 mm high at the page's resolution, 300 dpi when it declares none); none when fewer than
// kMinLetters are.
constexpr int kMinLetters = 50;
constexpr int kGrainShare = 4; // lone specks erased from one in kGrainShare letters up
constexpr int kMinContrast = 64; // grey levels between letters and paper below which ink is not judged by its grey
struct Letters {
    int height = 0;
    long long pixels = 0;
};
Letters page_letters(const std::vector<InkBox>& boxes, int resolution)
{
    const int dpi = resolution > 0 ? resolution : 300;
    const int lo = std::max(4, dpi / 50), hi = dpi / 4;
    std::vector<int> heights;
    std::vector<long long> inks;
    for (const InkBox& b : boxes)
        if (const int h = b.y1 - b.y0; h >= lo && h <= hi && b.x1 - b.x0 >= 2) {
            heights.push_back(h);
            inks.push_back(b.pixels);
        }
    if (heights.size() < size_t(kMinLetters))
        return {};
    const size_t m = heights.size() / 2;
    std::nth_element(heights.begin(), heights.begin() + m, heights.end());
    std::nth_element(inks.begin(), inks.begin() + m, inks.end());
    return {heights[m], inks[m]};
}

// A leader (the dots or dashes from a table of contents' entry to its number, a form's dotted
// fill-in line) is print: a row of at least kLeaderMarks marks of one size, each within
// kLeaderReach letters' heights of the next, on one row and at one step. Each mark is lone, far
// from any letter, and on a page of many entries they are as many as grain; grain falls at any
// height, in any size and at any spacing, and gives no such row.
constexpr int kLeaderMarks = 5;
constexpr int kLeaderReach = 2;
constexpr int kLeaderSlack = 5; // a fifth of a mark's size or step (a pixel at least) apart

bool within_share(int a, int b) { return std::abs(a - b) <= std::max(1, std::max(a, b) / kLeaderSlack); }

// Whether two marks are alike: their heights and widths within a fifth of each other.
bool alike(const InkBox& a, const InkBox& b)
{
    return within_share(a.y1 - a.y0, b.y1 - b.y0) && within_share(a.x1 - a.x0, b.x1 - b.x0);
}

// Flags the marks (`mark` true) among `boxes` that make leaders: chains of like marks left to right,
// each standing on the row of the one before (bottoms a pixel apart at most), at a gap of at most
// kLeaderReach times `letter` from it, every step within a fifth of the chain's middle step or of
// twice it (a dot lost to the threshold, or joined to its neighbour on a copy).
std::vector<char> leader_marks(const std::vector<InkBox>& boxes, const std::vector<char>& mark, int letter)
{
    std::vector<int> order;
    for (int i = 0; i < int(boxes.size()); ++i)
        if (mark[size_t(i)])
            order.push_back(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return boxes[a].x0 < boxes[b].x0; });
    std::vector<char> taken(boxes.size(), 0), leader(boxes.size(), 0);
    const int reach = kLeaderReach * letter;
    for (size_t k = 0; k < order.size(); ++k) {
        if (taken[size_t(order[k])])
            continue;
        std::vector<int> chain{order[k]};
        taken[size_t(order[k])] = 1;
        for (size_t at = k;;) {
            const InkBox& last = boxes[chain.back()];
            size_t next = order.size();
            for (size_t j = at + 1; j < order.size() && boxes[order[j]].x0 <= last.x1 + reach; ++j) {
                const InkBox& b = boxes[order[j]];
                if (!taken[size_t(order[j])] && b.x0 > last.x1 && std::abs(b.y1 - last.y1) <= 1 && alike(b, last)) {
                    next = j;
                    break;
                }
            }
            if (next == order.size())
                break;
            chain.push_back(order[next]);
            taken[size_t(order[next])] = 1;
            at = next;
        }
        if (chain.size() < size_t(kLeaderMarks))
            continue;
        std::vector<int> steps;
        for (size_t c = 1; c < chain.size(); ++c)
            steps.push_back(boxes[chain[c]].x0 - boxes[chain[c - 1]].x0);
        std::vector<int> sorted = steps;
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
        const int middle = sorted[sorted.size() / 2];
        if (std::all_of(steps.begin(), steps.end(), [&](int s) { return within_share(s, middle) || within_share(s, 2 * middle); }))
            for (int c : chain)
                leader[size_t(c)] = 1;
    }
    return leader;
}

// An ellipsis, or a sentence's three periods, is print too: kEllipsisDots like marks on one row
// at one step, each within a letter's height of the next, sitting on the base line of a letter
// within two letters' height of them (its bottom within an eighth of a letter, a pixel at least,
// of theirs). At 150 dpi its dots are as small as grain and stand further from the letters than a
// period does; grain falls at any height and step, and seldom in three like specks on a letter's
// base line.
constexpr int kEllipsisDots = 3;
constexpr int kEllipsisReach = 2;

bool on_a_base_line(const InkBox& first, const InkBox& last, const std::vector<InkBox>& letters, int letter)
{
    const int reach = kEllipsisReach * letter, slack = std::max(1, letter / 8);
    return std::any_of(letters.begin(), letters.end(), [&](const InkBox& b) {
        const bool near = b.x1 <= first.x0 ? first.x0 - b.x1 <= reach : b.x0 >= last.x1 && b.x0 - last.x1 <= reach;
        return near && b.y0 < first.y0 && std::abs(b.y1 - last.y1) <= slack && std::abs(b.y1 - first.y1) <= slack;
    });
}

// The marks' indices (`mark` true) among `boxes` left to right, and the letters (`letter_box` true).
struct MarksAndLetters {
    std::vector<int> order;
    std::vector<InkBox> letters;
};
MarksAndLetters marks_and_letters(const std::vector<InkBox>& boxes, const std::vector<char>& mark,
                                  const std::vector<char>& letter_box)
{
    MarksAndLetters m;
    for (int i = 0; i < int(boxes.size()); ++i) {
        if (mark[size_t(i)])
            m.order.push_back(i);
        if (letter_box[size_t(i)])
            m.letters.push_back(boxes[size_t(i)]);
    }
    std::sort(m.order.begin(), m.order.end(), [&](int a, int b) { return boxes[a].x0 < boxes[b].x0; });
    return m;
}

// Flags the marks (`mark` true) among `boxes` that make an ellipsis; `letter_box` flags the letters.
std::vector<char> ellipsis_marks(const std::vector<InkBox>& boxes, const std::vector<char>& mark,
                                 const std::vector<char>& letter_box, int letter)
{
    const MarksAndLetters found = marks_and_letters(boxes, mark, letter_box);
    const std::vector<int>& order = found.order;
    const std::vector<InkBox>& letters = found.letters;
    std::vector<char> dots(boxes.size(), 0);
    // The like mark nearest right of `last` on its row, within a letter's height; order.size() if none.
    const auto next_of = [&](size_t at) {
        const InkBox& last = boxes[order[at]];
        for (size_t j = at + 1; j < order.size() && boxes[order[j]].x0 <= last.x1 + letter; ++j) {
            const InkBox& b = boxes[order[j]];
            if (b.x0 > last.x1 && std::abs(b.y1 - last.y1) <= 1 && alike(b, last))
                return j;
        }
        return order.size();
    };
    std::vector<size_t> next(order.size());
    for (size_t k = 0; k < order.size(); ++k)
        next[k] = next_of(k);
    std::vector<char> follows(order.size(), 0);
    for (size_t k = 0; k < order.size(); ++k)
        if (next[k] < order.size())
            follows[next[k]] = 1;
    for (size_t k = 0; k < order.size(); ++k) {
        if (follows[k])
            continue; // not a chain's first mark
        std::vector<size_t> chain{k};
        while (chain.size() <= size_t(kEllipsisDots) && next[chain.back()] < order.size())
            chain.push_back(next[chain.back()]);
        if (chain.size() != size_t(kEllipsisDots))
            continue;
        const InkBox &a = boxes[order[chain[0]]], &b = boxes[order[chain[1]]], &c = boxes[order[chain[2]]];
        if (!within_share(b.x0 - a.x0, c.x0 - b.x0) || !on_a_base_line(a, c, letters, letter))
            continue;
        for (size_t m : chain)
            dots[size_t(order[m])] = 1;
    }
    return dots;
}

// A colon is print as well: two like marks one over the other in one column, apart by more than
// a mark's height, spanning a third of a letter's height to a letter's, the lower on the base line
// of a letter at least as tall before it on its row, within a letter's height or, where the colon
// stands in a column of its own, within kColonReach letters' heights of a letter on each side (a
// label and its value), and no letter within half a letter's height after it. At 150 dpi and
// below its dots are as small as grain and, blurred, as faint; grain seldom stacks two like
// specks over a letter's base line after a letter.
constexpr int kColonReach = 3;

std::vector<char> colon_marks(const std::vector<InkBox>& boxes, const std::vector<char>& mark,
                              const std::vector<char>& letter_box, int letter)
{
    const MarksAndLetters found = marks_and_letters(boxes, mark, letter_box);
    const std::vector<int>& order = found.order;
    const std::vector<InkBox>& letters = found.letters;
    const int reach = kColonReach * letter, slack = std::max(1, letter / 8);
    // A letter on the colon's base line, at least as tall, to its left (`left`) or right within
    // `within` of it.
    const auto letter_beside = [&](const InkBox& upper, const InkBox& lower, bool left, int within) {
        return std::any_of(letters.begin(), letters.end(), [&](const InkBox& b) {
            const bool near = left ? b.x1 <= lower.x0 && lower.x0 - b.x1 <= within
                                   : b.x0 >= lower.x1 && b.x0 - lower.x1 <= within;
            return near && b.y0 <= upper.y0 + slack && std::abs(b.y1 - lower.y1) <= slack;
        });
    };
    // A label's colon: after it, clear of the next letter (grain falls inside words too), and where
    // it stands apart, before its value.
    const auto on_a_base_line = [&](const InkBox& upper, const InkBox& lower) {
        return letter_beside(upper, lower, true, reach) && !letter_beside(upper, lower, false, letter / 2)
            && (letter_beside(upper, lower, true, letter) || letter_beside(upper, lower, false, reach));
    };
    std::vector<char> dots(boxes.size(), 0);
    for (size_t k = 0; k < order.size(); ++k) {
        const InkBox& a = boxes[order[k]];
        for (size_t j = k + 1; j < order.size() && boxes[order[j]].x0 < a.x1; ++j) {
            const InkBox& b = boxes[order[j]];
            const InkBox &upper = a.y0 < b.y0 ? a : b, &lower = a.y0 < b.y0 ? b : a;
            const int span = lower.y1 - upper.y0, apart = lower.y0 - upper.y1;
            if (alike(a, b) && apart > upper.y1 - upper.y0 && 3 * span >= letter && span <= letter + slack
                && on_a_base_line(upper, lower))
                dots[size_t(order[k])] = dots[size_t(order[j])] = 1;
        }
    }
    return dots;
}

} // namespace

int sp_lone_specks(VekError*, stt_image* image, bool grain_known, const uint8_t* grey)
{
    if (!image || !image->data || image->height == 0 || image->width == 0)
        return 0;
    try {
        std::vector<InkBox> boxes;
        const auto box_of = [&](const Component& c, const std::vector<Run>& runs) {
            return InkBox{c.x0, c.x1, c.y0, c.y1, c.pixels, grey ? darkest_grey(c, runs, grey, image->width) : 0};
        };
        if (track_components(image, 0, [&](const Component& c, const std::vector<Run>& runs) {
                boxes.push_back(box_of(c, runs));
            }) < 0)
            return -1;
        const Letters letters = page_letters(boxes, image->resolution);
        if (letters.height == 0)
            return 0;
        // A speck is at most half a letter high and wide with under a quarter of a letter's ink; a
        // letter is half a letter high with more. Every dot and mark of the text stands near one
        // (the dot of an i, an accent: within half a letter's height), or within the height of a
        // letter and a letter's height from it (a period of a wide face), or two from it for a
        // dash (a hyphen between spaces); grain need not, but neither need every mark, so lone
        // specks go only where they are grain: as many as a quarter of the page's letters (a
        // clean page has under a tenth).
        const int half = std::max(2, letters.height / 2), across = std::max(4, letters.height);
        const int slack = letters.height / 8;
        const long long ink = std::max(2LL, letters.pixels / 4);
        const auto is_letter = [&](const InkBox& b) {
            return (b.y1 - b.y0 >= half || b.x1 - b.x0 >= half) && b.pixels >= ink;
        };
        const int cell = std::max(8, letters.height), gw = image->width / cell + 1, gh = image->height / cell + 1;
        std::vector<std::vector<int>> grid(size_t(gw) * gh);
        int letter_count = 0;
        for (int i = 0; i < int(boxes.size()); ++i) {
            const InkBox& b = boxes[i];
            if (!is_letter(b))
                continue;
            ++letter_count;
            for (int gy = b.y0 / cell; gy <= (b.y1 - 1) / cell; ++gy)
                for (int gx = b.x0 / cell; gx <= (b.x1 - 1) / cell; ++gx)
                    grid[size_t(gy) * gw + gx].push_back(i);
        }
        const auto reach = [&](const InkBox& c) {
            const int w = c.x1 - c.x0, h = c.y1 - c.y0;
            return w >= 2 * h && 4 * w >= letters.height ? 2 * across : across;
        };
        const auto beside = [&](const InkBox& c, const InkBox& b, int r) {
            const bool near = b.x0 < c.x1 + half && b.x1 > c.x0 - half && b.y0 < c.y1 + half && b.y1 > c.y0 - half;
            const bool in_row = b.x0 < c.x1 + r && b.x1 > c.x0 - r && c.y0 >= b.y0 - slack && c.y1 <= b.y1 + slack;
            // A comma after its word: taller than wide, from the letter's base line down by half
            // a letter at most.
            const bool comma = c.y1 - c.y0 > c.x1 - c.x0 && b.x1 <= c.x0 && c.x0 - b.x1 < r && c.y0 <= b.y1
                && c.y0 >= b.y1 - half && c.y1 <= b.y1 + half;
            return near || in_row || comma;
        };
        const auto lone = [&](const InkBox& c) {
            const int r = reach(c);
            const int ax0 = c.x0 - r, ax1 = c.x1 + r, ay0 = c.y0 - half, ay1 = c.y1 + half;
            for (int gy = std::max(0, ay0 / cell); gy <= std::min(gh - 1, ay1 / cell); ++gy)
                for (int gx = std::max(0, ax0 / cell); gx <= std::min(gw - 1, ax1 / cell); ++gx)
                    for (int i : grid[size_t(gy) * gw + gx])
                        if (beside(c, boxes[i], r))
                            return false;
            return true;
        };
        const auto speck_sized = [&](const InkBox& c) { return c.x1 - c.x0 <= half && c.y1 - c.y0 <= half && c.pixels < ink; };
        // The marks of leaders, ellipses and colons are neither counted as grain nor erased; boxes
        // are matched by their place, which the pass that erases finds again as the first pass did.
        std::vector<char> small(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i)
            small[i] = speck_sized(boxes[i]);
        std::vector<char> leader = leader_marks(boxes, small, letters.height);
        std::vector<char> letter_box(boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i)
            letter_box[i] = is_letter(boxes[i]);
        const std::vector<char> ellipsis = ellipsis_marks(boxes, small, letter_box, letters.height);
        const std::vector<char> colon = colon_marks(boxes, small, letter_box, letters.height);
        for (size_t i = 0; i < boxes.size(); ++i)
            leader[i] = leader[i] || ellipsis[i] || colon[i];
        std::vector<InkBox> leaders;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (leader[i])
                leaders.push_back(boxes[i]);
        std::sort(leaders.begin(), leaders.end(),
                  [](const InkBox& a, const InkBox& b) { return std::tie(a.y0, a.x0) < std::tie(b.y0, b.x0); });
        const auto in_leader = [&](const InkBox& c) {
            const auto at = std::lower_bound(leaders.begin(), leaders.end(), c, [](const InkBox& a, const InkBox& b) {
                return std::tie(a.y0, a.x0) < std::tie(b.y0, b.x0);
            });
            return at != leaders.end() && at->y0 == c.y0 && at->x0 == c.x0 && at->x1 == c.x1 && at->y1 == c.y1;
        };
        const auto is_speck = [&](const InkBox& c) { return speck_sized(c) && lone(c) && !in_leader(c); };
        const long long specks = std::count_if(boxes.begin(), boxes.end(), is_speck);
        if (!grain_known && specks * kGrainShare < letter_count)
            return 0;
        // Grain falls beside letters too, where it is read as a hyphen or a quote, and there it is
        // as large as a dot of the text; but a mark of the print is as dark as its letters, and
        // grain is noise that only just passed the threshold. A small component whose darkest grey
        // stays in the lighter half between the letters' cores and the paper is grain.
        int faint = -1; // a speck's darkest grey above this is grain; -1: not judged so
        if (grey) {
            std::vector<int> cores;
            for (const InkBox& b : boxes)
                if (is_letter(b))
                    cores.push_back(b.darkest);
            if (!cores.empty()) {
                std::nth_element(cores.begin(), cores.begin() + cores.size() / 2, cores.end());
                const int core = cores[cores.size() / 2];
                const int paper = paper_grey(grey, image->width, image->height);
                if (paper - core >= kMinContrast)
                    faint = core + (paper - core) / 2;
            }
        }
        const auto is_faint_speck = [&](const InkBox& c) {
            return faint >= 0 && speck_sized(c) && c.darkest > faint && !in_leader(c);
        };
        // Erasing specks changes no letter: the second pass judges every component as the first.
        int erased = 0;
        if (track_components(image, 0, [&](const Component& c, const std::vector<Run>& runs) {
                const InkBox b = box_of(c, runs);
                if (is_speck(b) || is_faint_speck(b)) {
                    paint(image, c, runs, false);
                    ++erased;
                }
            }) < 0)
            return -1;
        return erased;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int vek_despeckl_selective(uint8_t* bitmap, int height, int width, int bpl, int resolution, int limit, int density)
{
    if (bad_geometry(height, width, bpl))
        return -1;
    if (height == 0 || width == 0)
        return 0;
    boost::shared_ptr<stt_image> work_holder;
    stt_image* work = vek_alloc_image(work_holder, height, width, bpl, resolution);
    if (!work)
        return -1;
    std::memcpy(work->data, bitmap, size_t(height) * bpl);
    boost::shared_ptr<common::BasicImage> mask;
    try {
        mask = common::create_speckled_region_mask_with_subsampling(bitmap, width, height, bpl, density, 65, 65);
    } catch (...) {
        return -1; // the image library throws its allocation failure as a text
    }
    const int bytes = (width + 7) / 8;
    for (int y = 0; y < height; ++y) {
        const uint8_t* m = mask->get_nth_line(y);
        uint8_t* r = work->data + size_t(y) * bpl;
        for (int i = 0; i < bytes; ++i)
            r[i] &= m[i];
    }
    if (sp_boxes(nullptr, limit, 0, work) < 0)
        return -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* m = mask->get_nth_line(y);
        const uint8_t* r = work->data + size_t(y) * bpl;
        uint8_t* s = bitmap + size_t(y) * bpl;
        for (int i = 0; i < bytes; ++i)
            s[i] = uint8_t((s[i] & ~m[i]) | (r[i] & m[i]));
    }
    return 0;
}
