#include "road_turn.h"

#include "page_road.h"
#include "road_resolution.h"

#include "image/row_bands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace road {

using common::bilevel_bytes_per_row;
using common::cut_at_otsu_level;
using common::black_at;
using common::inked_band_end;
using common::PagePixels;
using common::set_black;
using common::turn_clockwise;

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

// The engine's finding on the page. A grey page is cut at its Otsu level; a camera's capture
// halfway between its ink and its paper (as the engine's training lines were cut), where that is
// lower: Otsu's level of a soft capture lies near the paper and thickens its letters into blots
// (an A4 page of 12-point type photographed upside down at 4K by a desk camera, cut at its Otsu
// level, grey 200 of paper 237 and ink 110, was found upright Cyrillic at 0.62; cut at 150 or
// 170, upside-down Latin at 0.97 and 0.81). A scan's faint ink is stretched before the turn and
// stays cut at Otsu's level: the real receipts cut halfway were read upright less often.
bool orientation_of(const PagePixels& p, const OrientationFinder& find, bool camera, FoundOrientation& found)
{
    if (p.bilevel || !camera)
        return asked_of_bits(p, [&](const std::vector<uint8_t>& bits, int w, int h, int bpr) {
            return find(bits, w, h, bpr, found);
        });
    int bytes_per_row = 0;
    const std::vector<uint8_t> cut = common::cut_between_ink_and_paper(p, bytes_per_row);
    return find(cut, p.width, p.height, bytes_per_row, found);
}

} // namespace

// A picture of any size but one line is turned, from a strip of two lines to a page: a strip of
// three lines the engine found turned surely both ways was once read as it lay, and on the page
// corpus's tuning part no picture of two or three lines is turned wrongly by the rule below. A turn is taken only where
// the engine finds a script the kit reads (of a page it takes for Hebrew or Arabic it tells the
// turn wrongly; between Latin and Cyrillic it errs, and that is no matter here), and only where
// the page turned so is upright to the engine too. An unsure finding is taken only where the
// page turned so plainly stands upright by its lines: the engine is less sure of a page's 1-bit
// copy than of its grey cut at Otsu's level (a Latin page turned a quarter found Cyrillic at 0.07
// where its grey's cut gave 0.32), and the lines tell an upright page from one on its side or
// head without it. Without the model the page is read as it is.
bool trusted_orientation(const FoundOrientation& found)
{
    constexpr double kLeastConfidence = 0.25;
    return kit_script(found.alphabet) && found.confidence >= kLeastConfidence;
}

namespace {

// A page of 200 dpi or less, its pixels doubled each way: the engine judges letters of a page
// scanned at 150 dpi less surely than the same letters at twice the size.
constexpr int kSmallPageDpi = 200;

// Each bit of a byte twice, in the sixteen bits of two bytes (the first byte high).
constexpr std::array<uint16_t, 256> TWICE_EACH_BIT = [] {
    std::array<uint16_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int b = 0; b < 8; ++b)
            if (v & (0x80 >> b))
                t[size_t(v)] = uint16_t(t[size_t(v)] | (0xC000 >> (2 * b)));
    return t;
}();
static_assert(TWICE_EACH_BIT.size() == 256);

// 1-bit rows (`width` pixels, `bytes_per_row` bytes a row) doubled each way, in rows of
// bilevel_bytes_per_row(2 * width); the bits past a row's width (padding) stay clear.
PagePixels doubled_bits(const std::vector<uint8_t>& bits, int width, int height, int bytes_per_row, int dpi)
{
    PagePixels out;
    out.width = 2 * width, out.height = 2 * height, out.dpi = 2 * dpi, out.bilevel = true;
    out.bytes_per_row = bilevel_bytes_per_row(out.width);
    const size_t to_row = size_t(out.bytes_per_row);
    out.pixels.assign(to_row * size_t(out.height), 0);
    const int used = (width + 7) / 8; // the bytes holding a row's pixels
    const uint8_t last = width % 8 ? uint8_t(0xFF << (8 - width % 8)) : uint8_t(0xFF);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bits.data() + size_t(y) * size_t(bytes_per_row);
        uint8_t* to = out.pixels.data() + 2 * size_t(y) * to_row;
        for (int k = 0; k < used; ++k) {
            const uint16_t twice = TWICE_EACH_BIT[k + 1 < used ? row[k] : uint8_t(row[k] & last)];
            to[2 * k] = uint8_t(twice >> 8);
            to[2 * k + 1] = uint8_t(twice);
        }
        std::memcpy(to + to_row, to, to_row);
    }
    return out;
}

// The page as the engine is asked about it doubled. A grey page not a camera's is asked cut at
// its Otsu level, which the page doubled has too (every grey four times as often: the same
// weights, the same level), so its cut is doubled instead of its grey: a quarter of the pixels
// cut. A camera's grey is doubled as it is.
PagePixels doubled(const PagePixels& p, bool camera)
{
    if (p.bilevel)
        return doubled_bits(p.pixels, p.width, p.height, p.bytes_per_row, p.dpi);
    if (!camera) {
        int bytes_per_row = 0;
        const std::vector<uint8_t> cut = cut_at_otsu_level(p, bytes_per_row);
        return doubled_bits(cut, p.width, p.height, bytes_per_row, p.dpi);
    }
    PagePixels out;
    out.width = 2 * p.width, out.height = 2 * p.height, out.dpi = 2 * p.dpi, out.bilevel = false;
    out.bytes_per_row = 0; // grey rows are `width` bytes
    const size_t w = size_t(out.width);
    out.pixels.resize(w * size_t(out.height));
    // Each row is doubled along once and copied below itself.
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = p.pixels.data() + size_t(y) * size_t(p.width);
        uint8_t* to = out.pixels.data() + 2 * size_t(y) * w;
        for (int x = 0; x < p.width; ++x)
            to[2 * x] = to[2 * x + 1] = row[x];
        std::memcpy(to + w, to, w);
    }
    return out;
}

bool small_letters(int dpi)
{
    return dpi > 0 && dpi <= kSmallPageDpi;
}

// A finding the page's pixels doubled are not asked to overturn: on the tuning material (the
// drawn tune receipts, 720p captures of the page corpus's tuning pages) the doubled page
// overturned no finding surer than 0.53, and 0.7 leaves a margin.
bool sure_at_own_size(const FoundOrientation& found)
{
    constexpr double kSureUndoubled = 0.7;
    return trusted_orientation(found) && found.confidence >= kSureUndoubled;
}

// The engine's finding; on a small page (its letters at `dpi`) not found surely at its own size,
// its finding on the page's pixels doubled too, taken where the engine finds a turn at its own
// size but is unsure, or finds no script the kit reads, or where doubled it finds another turn
// surely and more surely than at its own size: at the letters of a 720p camera's page (about 120 dpi) the engine found the page lying
// on either side upright (at 0.32 and 0.38), and the same page doubled turned a quarter (at 0.84
// and 0.50), its right turn.
bool judged_as_it_lies(const PagePixels& p, int dpi, const OrientationFinder& find, bool camera,
                       FoundOrientation& found)
{
    if (!orientation_of(p, find, camera, found))
        return false;
    if (!small_letters(dpi) || sure_at_own_size(found))
        return true;
    // A large sheet of small letters (a receipt scanned on an A4 sheet at 600 dpi) doubled is
    // beyond what the engine takes: it would refuse the page, so the finding at its own size holds.
    if (!common::fits(kEngineLimits, 2 * int64_t(p.width), 2 * int64_t(p.height)))
        return true;
    const bool unsure = (found.turned != 0 && !trusted_orientation(found)) || !kit_script(found.alphabet);
    FoundOrientation larger;
    if (!orientation_of(doubled(p, camera), find, camera, larger))
        return true;
    const bool surer = larger.turned != found.turned && trusted_orientation(larger) &&
                       larger.confidence > found.confidence;
    if (unsure || surer)
        found = larger;
    return true;
}

// The engine's finding on the page, and on a camera's capture lying aslant by several degrees
// also on its levelled copy, the surer in a script the kit reads taken: the engine learned level
// lines, and of whole photos of pages 5 to 9 degrees aslant it found an upright page upside down
// (Cyrillic, 0.80) and one upside down upright; levelled, each was found as it lies (Latin, 0.98
// and 0.93). The skew of a page lying sideways may be measured wrongly (7.4 degrees where it
// stands level once turned): there the page as it lies is the surer.
bool judged_orientation(const PagePixels& p, int dpi, const OrientationFinder& find, bool camera,
                        FoundOrientation& found)
{
    if (!judged_as_it_lies(p, dpi, find, camera, found))
        return false;
    if (!camera || p.bilevel)
        return true;
    // The skew is measured before the capture is copied: most lie level.
    const double skew = large_skew_degrees(p);
    if (skew == 0.0)
        return true;
    PagePixels levelled = p;
    FoundOrientation other;
    if (!common::level_by(levelled, skew, kEngineLimits) || !judged_as_it_lies(levelled, dpi, find, camera, other))
        return true;
    if (kit_script(other.alphabet) && (!kit_script(found.alphabet) || other.confidence > found.confidence))
        found = other;
    return true;
}

// Whether the engine tells the page found upright from the same page upside down: at small letters
// it may tell only the axis of the lines, finding a page upright either way up (an A4 page seen by
// a 720p camera lying upside down was found on its side, and upright both once turned so and
// turned a half turn further: it was read turned a quarter).
bool tells_the_two_senses(const PagePixels& upright, int dpi, const OrientationFinder& find, bool camera)
{
    PagePixels upside_down = upright;
    turn_clockwise(upside_down, 2);
    FoundOrientation found;
    return judged_orientation(upside_down, dpi, find, camera, found) && !(found.turned == 0 && trusted_orientation(found));
}

} // namespace

namespace {

// Whether the picture is one line of text cut tightly, lying along its rows or down its columns
// (one_line_band). Only a picture shaped as a strip (under an inch and a half across, or over
// three times as long as it is wide) is looked at: a page's shape holds more than one line.
bool one_line_picture(const PagePixels& p)
{
    constexpr double kLeastPageSideInches = 1.5, kMostPageSideRatio = 3.0;
    const int shorter = std::min(p.width, p.height), longer = std::max(p.width, p.height);
    if (shorter >= kLeastPageSideInches * p.dpi && longer <= kMostPageSideRatio * shorter)
        return false;
    for (const int quarters : {0, 1}) {
        PagePixels q = p;
        turn_clockwise(q, quarters);
        const std::vector<uint8_t> grey = q.bilevel ? grey_of_bits(q) : std::move(q.pixels);
        if (one_line_band(grey.data(), q.width, q.height, q.width) > 0)
            return true;
    }
    return false;
}

} // namespace

int turn_upright(PagePixels& p, const OrientationFinder& find, const PlainlyUpright& plain, int letters_dpi, bool camera)
{
    // A picture of one line is never turned: the engine finds a lone line upside down too readily
    // (real lines of old books, found upside down surely), where two lines and more settle it.
    if (!find || p.width <= 0 || p.height <= 0 || one_line_picture(p))
        return 0;
    const int dpi = letters_dpi > 0 ? letters_dpi : p.dpi;
    FoundOrientation found;
    if (!judged_orientation(p, dpi, find, camera, found) || found.turned == 0 || !kit_script(found.alphabet))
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
    // Sure both ways: a turned page the engine finds upright only unsurely may lie turned still
    // (real receipts lying sideways were turned the wrong way round on such a finding).
    if (!judged_orientation(turned, dpi, find, camera, again) || again.turned != 0 || !trusted_orientation(again))
        return 0;
    if (small_letters(dpi) && !tells_the_two_senses(turned, dpi, find, camera))
        return 0;
    p = std::move(turned);
    return found.turned;
}

} // namespace road
