// Bitonal pattern matching: the positions of a page zone where a small 1-bit pattern occurs. A match
// needs the pattern's (thinned) black pixels on black pixels of the dilated page (forward test)
// and, optionally, the page's (thinned) black pixels under the pattern on the dilated pattern
// (backward test), each within a tolerance. Adjacent matching positions are grouped; each group is
// reported as a rectangle of positions of the pattern's top-left corner.
#include "bits.h"
#include "graphics.h"
#include "mrc_ops.h"
#include "prepro.h"
#include "quneprepro.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

struct PositionRect {
    int left, right, top, bottom; // inclusive
};

} // namespace

struct stt_patm {
    uint8_t* page = nullptr;
    int page_height = 0, page_width = 0, page_words = 0;
    int zone_left = 0, zone_right = 0, zone_top = 0, zone_bottom = 0;
    int forward_dilate = 1, backward_dilate = 1, forward_thin = 1, backward_thin = 1;
    int forward_match = 0, backward_match = 0;
    uint16_t tile_rows = 0;
    int tile_columns = 0;
    const uint8_t* pattern = nullptr;
    int kerning = 0;
    int pattern_height = 0, pattern_width = 0, pattern_words = 0;
    int max = 2;
    int weights[3] = {0, 0, 0};
    int match_count = 0;
    bool searched = false;
    std::vector<PositionRect> matches;
};

namespace prepro {

namespace {

constexpr int kWord = 32;
constexpr int kPercent = 100;
constexpr int64_t kLargestSide = 65535;
// Repeated dilations or thinnings beyond this change nothing more on a page the module takes.
constexpr int kMostPasses = 1 << 16;

// The 3 x 3 neighbourhood codes a thinning sub-pass may delete: bits 8..6 the row above at x - 1, x,
// x + 1, bits 5..3 the pixel's row, bits 2..0 the row below.
constexpr std::array<uint16_t, 124> kDeletable = {
    19,  22,  23,  25,  26,  27,  30,  31,  50,  51,  52,  54,  55,  58,  59,  62,  63,  88,  89,  90,  91,
    94,  95,  122, 123, 126, 127, 152, 153, 154, 155, 158, 159, 176, 178, 179, 180, 182, 183, 184, 185, 186,
    187, 188, 189, 190, 191, 208, 216, 217, 218, 219, 222, 223, 240, 242, 243, 244, 246, 247, 248, 249, 250,
    251, 252, 253, 254, 255, 304, 306, 307, 308, 310, 311, 314, 315, 318, 319, 378, 379, 382, 383, 400, 408,
    409, 410, 411, 414, 415, 432, 434, 435, 436, 438, 439, 440, 441, 442, 443, 444, 445, 446, 447, 464, 472,
    473, 474, 475, 478, 479, 496, 498, 499, 500, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511};
static_assert(kDeletable.size() == 124);

constexpr std::array<bool, 512> make_deletable()
{
    std::array<bool, 512> t{};
    for (uint16_t c : kDeletable)
        t[c] = true;
    return t;
}
constexpr auto kDeletableCode = make_deletable();

// The neighbour that must be white for each sub-pass: north, south, west, east.
constexpr std::array<int, 4> kDirectionBit = {7, 1, 5, 3};

bool at(const Bits& b, int x, int y) { return x >= 0 && y >= 0 && x < b.width && y < b.height && pixel(b.row(y), x); }

// Thinning passes of four sub-passes each; stops early after a pass that deletes nothing.
void thin(Bits& b, int passes)
{
    std::vector<uint16_t> codes(size_t(b.width) * size_t(b.height));
    for (int pass = 0; pass < passes; ++pass) {
        bool deleted = false;
        for (int bit : kDirectionBit) {
            for (int y = 0; y < b.height; ++y)
                for (int x = 0; x < b.width; ++x) {
                    int code = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            code = (code << 1) | (at(b, x + dx, y + dy) ? 1 : 0);
                    codes[size_t(y) * size_t(b.width) + size_t(x)] = uint16_t(code);
                }
            for (int y = 0; y < b.height; ++y)
                for (int x = 0; x < b.width; ++x) {
                    const int code = codes[size_t(y) * size_t(b.width) + size_t(x)];
                    if ((code & 16) && !((code >> bit) & 1) && kDeletableCode[size_t(code)]) {
                        clear_pixel(b.row(y), x);
                        deleted = true;
                    }
                }
        }
        if (!deleted)
            break;
    }
}

// `times` 3 x 3 dilations at once: a (2 times + 1)-pixel square, by runs along x and then y.
void dilate(Bits& b, int times)
{
    if (times <= 0)
        return;
    if (vek_gr_dilating_x(nullptr, times, b.data.data(), b.bpl, 0, b.width, 0, b.height) ||
        vek_gr_dilating_y(nullptr, times, b.data.data(), b.bpl, 0, b.width, 0, b.height))
        throw std::bad_alloc();
}

// 32 pixels of a row from column x on; pixels past the row's width read white.
uint32_t bits32(const Bits& b, int y, int64_t x)
{
    const int64_t first = x >> 3;
    if (x >= 0 && first + 5 <= b.bpl && b.width - x >= kWord) {
        // Well inside the row, as at most positions: its five bytes without a check each.
        const uint8_t* p = b.row(y) + first;
        const uint64_t five =
            uint64_t(p[0]) << 32 | uint64_t(p[1]) << 24 | uint64_t(p[2]) << 16 | uint64_t(p[3]) << 8 | p[4];
        return uint32_t((five << (x & 7)) >> 8);
    }
    uint32_t v = 0;
    for (int k = 0; k < 5; ++k) {
        const int64_t byte = (x >> 3) + k;
        const uint32_t value = byte >= 0 && byte < b.bpl ? b.row(y)[byte] : 0;
        const int shift = 24 - 8 * k + int(x & 7);
        v |= shift >= 0 ? value << shift : value >> -shift;
    }
    const int64_t left = b.width - x;
    if (left <= 0)
        return 0;
    return left >= kWord ? v : v & ~(0xFFFFFFFFu >> left);
}

struct Tile {
    int row, col, rows, cols; // inside the pattern
};

class Search {
public:
    explicit Search(stt_patm& c) : c_(c) {}

    void run()
    {
        prepare_page();
        prepare_pattern();
        positions();
        const std::vector<Tile> tiles = cut_tiles();
        for (size_t t = 0; t < tiles.size(); ++t) {
            if (t == 0) {
                Bits page_more = dilated_page_.copy(), pattern_more = dilated_pattern_.copy();
                dilate(page_more, 1);
                dilate(pattern_more, 1);
                test(tiles[t], page_more, pattern_more);
            }
            spread_candidates();
            test(tiles[t], dilated_page_, dilated_pattern_);
        }
        group();
    }

private:
    // The zone in whole 32-pixel words from the word holding its left edge.
    void prepare_page()
    {
        map_x0_ = c_.zone_left / kWord * kWord;
        const int map_x1 = std::min<int64_t>((int64_t(c_.zone_right) + kWord - 1) / kWord * kWord, c_.page_width);
        zone_ = Bits(c_.zone_bottom - c_.zone_top, map_x1 - map_x0_, int(padded_line_bytes(map_x1 - map_x0_)));
        const int64_t page_bpl = int64_t(c_.page_words) * 4;
        for (int y = 0; y < zone_.height; ++y) {
            const uint8_t* src = c_.page + int64_t(c_.zone_top + y) * page_bpl + map_x0_ / 8;
            std::copy(src, src + packed_line_bytes(zone_.width), zone_.row(y));
            clear_padding(zone_.row(y), zone_.width, zone_.bpl);
        }
        dilated_page_ = zone_.copy();
        dilate(dilated_page_, c_.forward_dilate);
        thinned_page_ = zone_.copy();
        if (c_.backward_thin > 0)
            thin(thinned_page_, c_.backward_thin);
    }

    void prepare_pattern()
    {
        Bits p(c_.pattern_height, c_.pattern_width, int(padded_line_bytes(c_.pattern_width)));
        const int64_t bpl = int64_t(c_.pattern_words) * 4;
        for (int y = 0; y < p.height; ++y) {
            std::copy(c_.pattern + y * bpl, c_.pattern + y * bpl + packed_line_bytes(p.width), p.row(y));
            clear_padding(p.row(y), p.width, p.bpl);
            black_ += count_black(p.row(y), 0, p.width);
        }
        // The backward test's pattern: dilated, everything past its width covered, and with kerning
        // its first and last columns too.
        dilated_pattern_ = p.copy();
        dilate(dilated_pattern_, c_.backward_dilate);
        dilated_pattern_.width = p.bpl * 8;
        for (int y = 0; y < p.height; ++y) {
            fill_span(dilated_pattern_.row(y), p.width, p.bpl * 8);
            if (c_.kerning)
                set_pixel(dilated_pattern_.row(y), 0), set_pixel(dilated_pattern_.row(y), p.width - 1);
        }
        thinned_pattern_ = std::move(p);
        thin(thinned_pattern_, c_.forward_thin);
        forward_tolerance_ = black_ * c_.forward_match / kPercent;
        backward_tolerance_ = black_ * c_.backward_match / kPercent;
    }

    // Candidate positions (the pattern's top-left corner, zone coordinates): the pattern must end at
    // least one pixel before the zone's right and bottom edges; at first every second column.
    void positions()
    {
        valid_.assign(size_t(zone_.width) * size_t(zone_.height), 0);
        for (int y = 0; y < zone_.height; ++y)
            for (int x = c_.zone_left - map_x0_; x < zone_.width; ++x)
                if (int64_t(map_x0_) + x + c_.pattern_width < c_.zone_right &&
                    int64_t(c_.zone_top) + y + c_.pattern_height < c_.zone_bottom)
                    valid_[index(x, y)] = 1;
        candidates_.assign(valid_.size(), 0);
        for (size_t i = 0; i < valid_.size(); ++i)
            candidates_[i] = valid_[i] && (i % size_t(zone_.width)) % 2 == 0;
    }

    std::vector<Tile> cut_tiles() const
    {
        const int rows = c_.tile_rows ? c_.tile_rows : c_.pattern_height;
        const int cols = c_.tile_columns >= kWord ? c_.tile_columns : c_.pattern_width;
        std::vector<Tile> tiles;
        for (int r = 0; r < c_.pattern_height; r += rows)
            for (int col = 0; col < c_.pattern_width; col += cols)
                tiles.push_back({r, col, std::min(rows, c_.pattern_height - r), std::min(cols, c_.pattern_width - col)});
        return tiles;
    }

    size_t index(int x, int y) const { return size_t(y) * size_t(zone_.width) + size_t(x); }

    // A tile's pattern words, masked to the tile's columns: the same at every position, so read once.
    static std::vector<uint32_t> tile_words(const Tile& t, const Bits& pattern)
    {
        std::vector<uint32_t> words;
        for (int r = t.row; r < t.row + t.rows; ++r)
            for (int k = t.col; k < t.col + t.cols; k += kWord)
                words.push_back(bits32(pattern, r, k) & column_mask(t, k));
        return words;
    }

    static uint32_t column_mask(const Tile& t, int k)
    {
        const int used = std::min(kWord, t.col + t.cols - k);
        return used == kWord ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> used);
    }

    // Failing pixels of one test at position (x, y) over a tile, counted word by word; stops past the
    // tolerance. The forward test needs the pattern's pixels on the page, the backward one the page's
    // pixels on the pattern.
    static int64_t failing(const Tile& t, int x, int y, const std::vector<uint32_t>& pattern_words, const Bits& page,
                           bool pattern_needs, int64_t tolerance)
    {
        int64_t count = 0;
        size_t w = 0;
        for (int r = t.row; r < t.row + t.rows; ++r)
            for (int k = t.col; k < t.col + t.cols; k += kWord, ++w) {
                const uint32_t pat = pattern_words[w];
                const uint32_t pg = bits32(page, y + r, int64_t(x) + k) & column_mask(t, k);
                count += __builtin_popcount(pattern_needs ? pat & ~pg : pg & ~pat);
                if (count > tolerance)
                    return count;
            }
        return count;
    }

    void test(const Tile& t, const Bits& page, const Bits& pattern)
    {
        const bool backward = c_.backward_match < kPercent;
        const std::vector<uint32_t> forward_words = tile_words(t, thinned_pattern_);
        const std::vector<uint32_t> backward_words = backward ? tile_words(t, pattern) : std::vector<uint32_t>();
        for (int y = 0; y < zone_.height; ++y)
            for (int x = 0; x < zone_.width; ++x) {
                uint8_t& cand = candidates_[index(x, y)];
                if (!cand)
                    continue;
                if (failing(t, x, y, forward_words, page, true, forward_tolerance_) > forward_tolerance_ ||
                    (backward &&
                     failing(t, x, y, backward_words, thinned_page_, false, backward_tolerance_) > backward_tolerance_))
                    cand = 0;
            }
    }

    // Every surviving position spreads to its eight neighbours (within the valid positions).
    void spread_candidates()
    {
        const std::vector<uint8_t> before = candidates_;
        for (int y = 0; y < zone_.height; ++y)
            for (int x = 0; x < zone_.width; ++x) {
                if (!valid_[index(x, y)])
                    continue;
                bool any = false;
                for (int dy = -1; dy <= 1 && !any; ++dy)
                    for (int dx = -1; dx <= 1 && !any; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        any = xx >= 0 && yy >= 0 && xx < zone_.width && yy < zone_.height && before[index(xx, yy)];
                    }
                candidates_[index(x, y)] = any;
            }
    }

    void group()
    {
        for (int y = 0; y < zone_.height; ++y)
            for (int x = 0; x < zone_.width; ++x) {
                if (!candidates_[index(x, y)])
                    continue;
                bool joined = false;
                for (PositionRect& g : c_.matches)
                    if (x + 1 >= g.left && g.right >= x - 1 && y + 1 >= g.top && g.bottom >= y - 1) {
                        g.left = std::min(g.left, x), g.right = std::max(g.right, x);
                        g.top = std::min(g.top, y), g.bottom = std::max(g.bottom, y);
                        joined = true;
                        break;
                    }
                if (joined)
                    continue;
                c_.matches.push_back({x, x, y, y});
                if (int(c_.matches.size()) >= c_.max)
                    return shift_to_page();
            }
        shift_to_page();
    }

    void shift_to_page()
    {
        for (PositionRect& g : c_.matches) {
            g.left += map_x0_, g.right += map_x0_;
            g.top += c_.zone_top, g.bottom += c_.zone_top;
        }
        c_.match_count = int(c_.matches.size());
    }

    stt_patm& c_;
    int map_x0_ = 0;
    int64_t black_ = 0, forward_tolerance_ = 0, backward_tolerance_ = 0;
    Bits zone_, dilated_page_, thinned_page_, dilated_pattern_, thinned_pattern_;
    std::vector<uint8_t> valid_, candidates_;
};

bool layout_ok(int64_t height, int64_t width, int64_t bpl)
{
    return bpl % 4 == 0 && height <= kLargestSide && width <= kLargestSide && padded_bitonal_fits(height, width, bpl);
}

} // namespace

} // namespace prepro

using namespace prepro;

QUNE_EXPORT stt_patm* patm_init(uint8_t* page, int height, int width, int bpl)
{
    if (!page || !layout_ok(height, width, bpl))
        return nullptr;
    return guarded(static_cast<stt_patm*>(nullptr), [&] {
        auto* c = new stt_patm();
        c->page = page, c->page_height = height, c->page_width = width, c->page_words = bpl / 4;
        c->zone_right = width, c->zone_bottom = height;
        return c;
    });
}

// An empty pattern matches nowhere and has no pixel to mark: it is refused.
QUNE_EXPORT int patm_set_pattern(stt_patm* c, const uint8_t* pattern, int height, int width, int bpl)
{
    if (!c || !pattern || height <= 0 || width <= 0 || !layout_ok(height, width, bpl) || height > c->page_height ||
        width > c->page_width)
        return kRefused;
    c->pattern = pattern, c->pattern_height = height, c->pattern_width = width, c->pattern_words = bpl / 4;
    return kDone;
}

QUNE_EXPORT int patm_set_zone(stt_patm* c, int left, int right, int top, int bottom)
{
    if (!c || left < 0 || left >= right || right > c->page_width || top < 0 || top >= bottom || bottom > c->page_height)
        return kRefused;
    c->zone_left = left, c->zone_right = right, c->zone_top = top, c->zone_bottom = bottom;
    return kDone;
}

#define QUNE_PATM_SETTER(name)                                                                                         \
    QUNE_EXPORT int patm_set_##name(stt_patm* c, int value)                                                           \
    {                                                                                                                  \
        if (!c)                                                                                                        \
            return kRefused;                                                                                           \
        c->name = value;                                                                                               \
        return kDone;                                                                                                  \
    }
QUNE_PATM_SETTER(kerning)
QUNE_PATM_SETTER(max)
#undef QUNE_PATM_SETTER

// Dilation and thinning counts: a negative count does nothing, a count past what can change a page
// is bounded.
#define QUNE_PATM_PASSES(name)                                                                                         \
    QUNE_EXPORT int patm_set_##name(stt_patm* c, int value)                                                           \
    {                                                                                                                  \
        if (!c)                                                                                                        \
            return kRefused;                                                                                           \
        c->name = std::clamp(value, 0, kMostPasses);                                                                   \
        return kDone;                                                                                                  \
    }
QUNE_PATM_PASSES(forward_thin)
QUNE_PATM_PASSES(forward_dilate)
QUNE_PATM_PASSES(backward_dilate)
QUNE_PATM_PASSES(backward_thin)
#undef QUNE_PATM_PASSES

QUNE_EXPORT int patm_set_forward_match(stt_patm* c, int percent)
{
    if (!c || uint8_t(percent) > kPercent)
        return kRefused;
    c->forward_match = uint8_t(percent);
    return kDone;
}

QUNE_EXPORT int patm_set_backward_match(stt_patm* c, int percent)
{
    if (!c || uint8_t(percent) > kPercent)
        return kRefused;
    c->backward_match = uint8_t(percent);
    return kDone;
}

QUNE_EXPORT int patm_set_tile(stt_patm* c, int rows, int columns)
{
    if (!c)
        return kRefused;
    c->tile_rows = uint16_t(rows);
    c->tile_columns = uint16_t((uint16_t(columns) + kWord - 1) / kWord * kWord);
    return kDone;
}

QUNE_EXPORT int patm_do(stt_patm* c)
{
    if (!c)
        return kRefused;
    c->matches.clear();
    c->match_count = 0;
    if (!c->page || !c->pattern)
        return kRefused;
    c->searched = true;
    return guarded(kRefused, [&] {
        Search(*c).run();
        return kDone;
    });
}

QUNE_EXPORT int patm_get_nb_match(stt_patm* c, uint16_t* count)
{
    if (!c || !count || !c->searched)
        return kRefused;
    *count = uint16_t(c->match_count);
    return kDone;
}

QUNE_EXPORT int patm_get_match(stt_patm* c, int index, uint16_t* left, uint16_t* right, uint16_t* top,
                               uint16_t* bottom)
{
    if (!c || !c->searched || index < 0 || index >= c->match_count || !left || !right || !top || !bottom)
        return kRefused;
    const PositionRect& g = c->matches[size_t(index)];
    *left = uint16_t(g.left), *right = uint16_t(g.right), *top = uint16_t(g.top), *bottom = uint16_t(g.bottom);
    return kDone;
}

QUNE_EXPORT int patm_get_weight(stt_patm* c, int* first, int* second, int* third)
{
    if (!c || !c->searched || !first || !second || !third)
        return kRefused;
    *first = c->weights[0], *second = c->weights[1], *third = c->weights[2];
    return kDone;
}

QUNE_EXPORT int patm_exit(stt_patm* c)
{
    if (!c)
        return kRefused;
    delete c;
    return kDone;
}
