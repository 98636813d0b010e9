#include "image/neighbour_pieces.h"
#include "image/row_bands.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <vector>

namespace common {

namespace {

// The paper and the darkest ink: these percentiles of the picture's greys.
constexpr double PAPER_SHARE = 0.9;
constexpr double DARK_SHARE = 0.02;
// A picture whose ink lies fewer grey levels under its paper is left as it is (no ink to part).
// Its rows' bands are told apart lower down: faded thermal print lies some 30 to 45 levels under
// its paper, and a camera's grain, which makes pieces at the edges at that contrast, makes no band
// of rows as long and tall as a line.
constexpr int MIN_CONTRAST = 48;
constexpr int MIN_LINES_CONTRAST = 24;
// Ink: darker than this share of the way from the paper to the darkest ink.
constexpr double INK_LEVEL = 0.5;
// An edge's pieces are a neighbour's when they cover this share of the columns of the line's own
// ink, or when at least NEIGHBOUR_PIECES of them reach from one to the other along that share (a
// neighbouring line runs along the edge, its descenders and feet thin and apart; a line's own
// accents or underscore cut by a tight crop lie over a letter or two).
constexpr double NEIGHBOUR_SPAN = 0.3;
constexpr size_t NEIGHBOUR_PIECES = 3;
// Pieces that count as a neighbour's: at least this many pixels, and at least a square of an
// eighth of the line's letters' height (grain and specks of the paper are smaller).
constexpr size_t MIN_PIECE_PIXELS = 4;
constexpr size_t PIECE_SIDE_PER_LETTER = 8;
// The letters' top and foot beside a piece: these shares into their sorted tops and feet (a
// tall bracket or a capital reaches higher, a descender lower).
constexpr double LETTER_EDGE_SHARE = 0.2;
// A piece is judged against the letters within a letter's height of it, or its few nearest ones.
constexpr size_t LETTERS_BESIDE = 2;
// A band of rows is a line of its own when its ink reaches along this many times its height (as
// the line road takes a band for a line).
constexpr int LINE_LENGTH_IN_ROWS = 2;
// Lines stand this many rows of little ink apart at least (a band parted by one such row is a
// line whose letters' middles hold little ink, a bold face's hollows), and their tallest band is
// at least this part of the picture's height (bands of a few rows in a tall picture are a faint
// or dotted line's strokes, not lines).
constexpr int LEAST_ROWS_BETWEEN_LINES = 2;
constexpr int PICTURE_ROWS_PER_LINE_ROW = 5;

int grey_at_share(const uint8_t* grey, size_t n, double share)
{
    std::array<size_t, 256> counts {};
    for (size_t i = 0; i < n; ++i)
        ++counts[grey[i]];
    const size_t wanted = size_t(share * double(n));
    size_t seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += counts[size_t(v)];
        if (seen > wanted)
            return v;
    }
    return 255;
}

struct Piece {
    int left = 0, right = 0, top = 0, bottom = 0; // inclusive
    std::vector<size_t> pixels;
};

std::vector<Piece> ink_pieces(const std::vector<char>& ink, int width, int height, std::vector<int>& label)
{
    std::vector<Piece> pieces;
    label.assign(ink.size(), -1);
    std::vector<std::pair<int, int>> todo;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            if (!ink[at] || label[at] >= 0)
                continue;
            Piece p;
            p.left = p.right = x, p.top = p.bottom = y;
            const int id = int(pieces.size());
            label[at] = id;
            todo.assign(1, { x, y });
            while (!todo.empty()) {
                const auto [cx, cy] = todo.back();
                todo.pop_back();
                p.pixels.push_back(size_t(cy) * size_t(width) + size_t(cx));
                p.left = std::min(p.left, cx), p.right = std::max(p.right, cx);
                p.top = std::min(p.top, cy), p.bottom = std::max(p.bottom, cy);
                for (int ny = std::max(0, cy - 1); ny <= std::min(height - 1, cy + 1); ++ny)
                    for (int nx = std::max(0, cx - 1); nx <= std::min(width - 1, cx + 1); ++nx) {
                        const size_t n = size_t(ny) * size_t(width) + size_t(nx);
                        if (ink[n] && label[n] < 0) {
                            label[n] = id;
                            todo.push_back({ nx, ny });
                        }
                    }
            }
            pieces.push_back(std::move(p));
        }
    return pieces;
}

// Whether the pieces along an edge are a neighbouring line's, by the columns [from, to] of the
// line's own ink, counting the pieces of fewest_pixels or more.
bool neighbours_along(const std::vector<const Piece*>& all, int from, int to, size_t fewest_pixels)
{
    // The paper's grain and specks are no neighbour: only pieces of some size count.
    std::vector<const Piece*> pieces;
    for (const Piece* p : all)
        if (p->pixels.size() >= fewest_pixels)
            pieces.push_back(p);
    if (pieces.empty())
        return false;
    const double span = NEIGHBOUR_SPAN * double(to - from + 1);
    std::vector<char> covered(size_t(std::max(0, to - from + 1)), 0);
    int first = to + 1, last = from - 1;
    for (const Piece* p : pieces) {
        for (int x = std::max(from, p->left); x <= std::min(to, p->right); ++x)
            covered[size_t(x - from)] = 1;
        first = std::min(first, std::max(from, p->left)), last = std::max(last, std::min(to, p->right));
    }
    if (double(std::count(covered.begin(), covered.end(), 1)) >= span)
        return true;
    return pieces.size() >= NEIGHBOUR_PIECES && double(last - first + 1) >= span;
}

// The top and the foot of the letters beside a piece (LETTER_EDGE_SHARE into their tops and feet):
// the letters whose columns reach within a letter's height of its own, or, where fewer are, the
// LETTERS_BESIDE nearest it.
std::pair<int, int> letters_beside(const std::vector<const Piece*>& letters, const Piece& piece, int letter_height)
{
    const auto gap = [&](const Piece* p) { return std::max({ 0, p->left - piece.right, piece.left - p->right }); };
    std::vector<const Piece*> beside;
    for (const Piece* p : letters)
        if (gap(p) <= letter_height)
            beside.push_back(p);
    if (beside.size() < LETTERS_BESIDE) {
        beside = letters;
        const size_t n = std::min(LETTERS_BESIDE, beside.size());
        std::partial_sort(beside.begin(), beside.begin() + ptrdiff_t(n), beside.end(),
                          [&](const Piece* x, const Piece* y) { return gap(x) < gap(y); });
        beside.resize(n);
    }
    std::vector<int> tops, feet;
    for (const Piece* p : beside)
        tops.push_back(p->top), feet.push_back(p->bottom);
    std::sort(tops.begin(), tops.end());
    std::sort(feet.begin(), feet.end());
    return { tops[size_t(LETTER_EDGE_SHARE * double(tops.size() - 1))],
             feet[size_t((1.0 - LETTER_EDGE_SHARE) * double(feet.size() - 1))] };
}

// The paper, and the grey under which a pixel is ink; false when the picture's ink lies fewer than
// least_contrast grey levels under its paper.
bool paper_and_ink_level(const uint8_t* grey, size_t n, int least_contrast, int& paper, double& level)
{
    paper = grey_at_share(grey, n, PAPER_SHARE);
    const int dark = grey_at_share(grey, n, DARK_SHARE);
    if (paper - dark < least_contrast)
        return false;
    level = double(paper) - INK_LEVEL * double(paper - dark);
    return true;
}

} // namespace

bool leave_out_neighbour_lines(uint8_t* grey, int width, int height)
{
    if (!grey || width < 3 || height < 3)
        return false;
    const size_t n = size_t(width) * size_t(height);
    int paper = 255;
    double level = 0;
    if (!paper_and_ink_level(grey, n, MIN_LINES_CONTRAST, paper, level))
        return false;
    std::vector<int> ink(size_t(height), 0), first(size_t(height), width), last(size_t(height), -1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (double(grey[size_t(y) * size_t(width) + size_t(x)]) < level) {
                ++ink[size_t(y)];
                first[size_t(y)] = std::min(first[size_t(y)], x), last[size_t(y)] = x;
            }
    const int most = *std::max_element(ink.begin(), ink.end());
    if (most == 0)
        return false;
    const std::vector<std::pair<int, int>> bands = bands_of_rows(ink, most);
    int tallest = 0;
    for (const auto& b : bands)
        tallest = std::max(tallest, b.second - b.first + 1);
    // Bands half a line tall or more and twice as long as they are tall are lines; shorter ones
    // are a neighbour's tips or the line's own marks, and stay with the line they lie beside, and
    // narrower ones are a mark's parts (a colon's two dots) or a word or two of little use apart.
    const auto long_enough = [&](const std::pair<int, int>& b) {
        int left = width, right = -1;
        for (int y = b.first; y <= b.second; ++y)
            left = std::min(left, first[size_t(y)]), right = std::max(right, last[size_t(y)]);
        return right - left + 1 >= LINE_LENGTH_IN_ROWS * (b.second - b.first + 1);
    };
    std::vector<std::pair<int, int>> lines;
    for (const auto& b : bands)
        if (2 * (b.second - b.first + 1) >= tallest)
            lines.push_back(b);
    if (lines.size() < 2 || !std::all_of(lines.begin(), lines.end(), long_enough) ||
        PICTURE_ROWS_PER_LINE_ROW * tallest < height)
        return false;
    for (size_t k = 1; k < lines.size(); ++k)
        if (lines[k].first - lines[k - 1].second - 1 < LEAST_ROWS_BETWEEN_LINES)
            return false;
    // The caller's line is the one its box was drawn round: whole inside the picture (a
    // neighbour's is cut by an edge) and, of those, the nearest the middle.
    std::vector<size_t> inside;
    for (size_t k = 0; k < lines.size(); ++k)
        if (lines[k].first > 0 && lines[k].second < height - 1)
            inside.push_back(k);
    if (inside.empty())
        for (size_t k = 0; k < lines.size(); ++k)
            inside.push_back(k);
    size_t kept = inside.front();
    const auto off_middle = [&](size_t k) { return std::abs(lines[k].first + lines[k].second - (height - 1)); };
    for (const size_t k : inside)
        if (off_middle(k) < off_middle(kept))
            kept = k;
    // Everything from the valley between the line and a neighbour outward is the neighbour's:
    // the rows of least ink between their bands (the middle of the longest run of them), so that
    // the neighbour's ascenders or descenders go with it and the line's own stay.
    const auto valley = [&](int after, int before) {
        int least = ink[size_t(after)], best = -1, best_run = 0, run = 0;
        for (int y = after; y <= before; ++y)
            least = std::min(least, ink[size_t(y)]);
        for (int y = after; y <= before; ++y) {
            run = ink[size_t(y)] == least ? run + 1 : 0;
            if (run > best_run)
                best_run = run, best = y - run / 2;
        }
        return best;
    };
    const int from = kept > 0 ? valley(lines[kept - 1].second + 1, lines[kept].first - 1) + 1 : 0;
    const int to = kept + 1 < lines.size() ? valley(lines[kept].second + 1, lines[kept + 1].first - 1) : height;
    for (int y = 0; y < height; ++y)
        if (y < from || y >= to)
            for (int x = 0; x < width; ++x) {
                uint8_t& g = grey[size_t(y) * size_t(width) + size_t(x)];
                g = uint8_t(std::max(int(g), paper));
            }
    return true;
}

bool leave_out_neighbour_pieces(uint8_t* grey, int width, int height)
{
    if (!grey || width < 3 || height < 3)
        return false;
    const size_t n = size_t(width) * size_t(height);
    int paper = 255;
    double level = 0;
    if (!paper_and_ink_level(grey, n, MIN_CONTRAST, paper, level))
        return false;
    std::vector<char> ink(n);
    for (size_t i = 0; i < n; ++i)
        ink[i] = double(grey[i]) < level;
    std::vector<int> label;
    const std::vector<Piece> pieces = ink_pieces(ink, width, height, label);
    std::vector<const Piece*> top, bottom, own;
    for (const Piece& p : pieces) {
        if (p.top == 0 && 2 * (p.bottom + 1) <= height)
            top.push_back(&p);
        else if (p.bottom == height - 1 && 2 * p.top >= height)
            bottom.push_back(&p);
        else if (p.pixels.size() >= 2)
            own.push_back(&p);
    }
    if (own.empty())
        return false; // nothing of the line's own between the edges
    int own_left = width, own_right = -1;
    for (const Piece* p : own)
        own_left = std::min(own_left, p->left), own_right = std::max(own_right, p->right);
    // The line's letters: its pieces at least as tall as their median (the dots, accents and
    // stops are shorter), their tops and their feet.
    std::vector<int> heights;
    for (const Piece* p : own)
        heights.push_back(p->bottom - p->top + 1);
    std::nth_element(heights.begin(), heights.begin() + ptrdiff_t(heights.size() / 2), heights.end());
    const int letter_height = heights[heights.size() / 2];
    std::vector<const Piece*> tall;
    for (const Piece* p : own)
        if (p->bottom - p->top + 1 >= letter_height)
            tall.push_back(p);
    // A neighbour's pieces lie wholly outside the line's letters beside them: above their tops,
    // below their feet (a line's own i dots, accents and commas reach into them). Beside them, not
    // over the whole line: a line cut from a tilted scan slopes across its picture, the
    // neighbours' pieces with it, so that at one end the line above's feet lie lower than the
    // line's own tops at the other.
    const auto outside = [&](std::vector<const Piece*>& side, bool above) {
        side.erase(std::remove_if(side.begin(), side.end(), [&](const Piece* p) {
            const auto [top, foot] = letters_beside(tall, *p, letter_height);
            return above ? p->bottom >= top : p->top <= foot;
        }), side.end());
    };
    outside(top, true);
    outside(bottom, false);
    const size_t fewest = std::max(MIN_PIECE_PIXELS, size_t(letter_height * letter_height) / PIECE_SIDE_PER_LETTER /
        PIECE_SIDE_PER_LETTER);
    std::vector<const Piece*> leave;
    for (const auto* side : { &top, &bottom })
        if (neighbours_along(*side, own_left, own_right, fewest))
            leave.insert(leave.end(), side->begin(), side->end());
    if (leave.empty())
        return false;
    // The pieces and their rims: the pixels around them that belong to no other piece.
    std::vector<char> gone(pieces.size(), 0);
    for (const Piece* p : leave)
        gone[size_t(p - pieces.data())] = 1;
    for (const Piece* p : leave)
        for (const size_t at : p->pixels) {
            const int x = int(at % size_t(width)), y = int(at / size_t(width));
            for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny)
                for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
                    const size_t m = size_t(ny) * size_t(width) + size_t(nx);
                    if (label[m] < 0 || gone[size_t(label[m])])
                        grey[m] = uint8_t(std::max(int(grey[m]), paper));
                }
        }
    return true;
}

} // namespace common
