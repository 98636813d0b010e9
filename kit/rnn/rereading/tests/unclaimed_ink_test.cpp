// The unclaimed-ink search against a plain one: the page's bits read one pixel at a time through
// a function, every unclaimed ink pixel of the region grown into its 4-connected piece by a
// breadth-first search, on random pages, claimed boxes and regions (some off the page, some in
// reverse video).
#include "rereading.h"
#include "ink/ink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <random>
#include <set>

using namespace rereading;

namespace
{

struct RandomPage {
    int width = 0, height = 0;
    size_t bytesPerRow = 0;
    std::vector<uint8_t> bits;

    bool at(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height
            && (bits[size_t(y) * bytesPerRow + size_t(x / 8)] & (0x80 >> (x % 8)));
    }
};

// Blotches of ink (letters, specks, rules; solid or speckled) on paper, with stray bits in the
// padding past the last column, which no reading may take for ink.
RandomPage random_page(std::mt19937& rng)
{
    RandomPage p;
    p.width = std::uniform_int_distribution<int>(20, 90)(rng);
    p.height = std::uniform_int_distribution<int>(12, 60)(rng);
    p.bytesPerRow = size_t((p.width + 7) / 8 + std::uniform_int_distribution<int>(0, 2)(rng));
    p.bits.assign(p.bytesPerRow * size_t(p.height), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = p.width; x < int(p.bytesPerRow) * 8; ++x)
            if (rng() % 2)
                p.bits[size_t(y) * p.bytesPerRow + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    const int blotches = std::uniform_int_distribution<int>(1, 12)(rng);
    for (int k = 0; k < blotches; ++k) {
        const int bw = std::uniform_int_distribution<int>(1, 14)(rng),
                  bh = std::uniform_int_distribution<int>(1, 30)(rng);
        const bool solid = rng() % 2; // whole bytes of ink, paper in reverse video
        const int bx = std::uniform_int_distribution<int>(0, p.width - 1)(rng);
        const int by = std::uniform_int_distribution<int>(0, p.height - 1)(rng);
        for (int y = by; y < std::min(p.height, by + bh); ++y)
            for (int x = bx; x < std::min(p.width, bx + bw); ++x)
                if (solid || rng() % 5)
                    p.bits[size_t(y) * p.bytesPerRow + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
    return p;
}

vek_rect random_rect(std::mt19937& rng, int width, int height)
{
    std::uniform_int_distribution<int> xs(-6, width + 6), ys(-6, height + 6);
    int a = xs(rng), b = xs(rng), c = ys(rng), d = ys(rng);
    return { int16_t(std::min(a, b)), int16_t(std::max(a, b)), int16_t(std::min(c, d)), int16_t(std::max(c, d)) };
}

// What the search should find, the plain way.
std::vector<InkPiece> plain_pieces(
    const std::function<bool(int, int)>& ink, const std::vector<vek_rect>& claimed, const vek_rect& region)
{
    const int w = region.x1 - region.x0, h = region.y1 - region.y0;
    std::vector<InkPiece> pieces;
    if (w <= 0 || h <= 0)
        return pieces;
    const auto free_ink = [&](int x, int y) {
        if (x < region.x0 || y < region.y0 || x >= region.x1 || y >= region.y1 || !ink(x, y))
            return false;
        for (const vek_rect& b : claimed)
            if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1)
                return false;
        return true;
    };
    std::set<std::pair<int, int>> seen;
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x) {
            if (!free_ink(x, y) || seen.count({ x, y }))
                continue;
            InkPiece piece;
            bool middle = false;
            std::deque<std::pair<int, int>> queue { { x, y } };
            seen.insert({ x, y });
            piece.x0 = x, piece.x1 = x + 1;
            while (!queue.empty()) {
                const auto [px, py] = queue.front();
                queue.pop_front();
                piece.pixels.push_back({ px, py });
                middle = middle || py - region.y0 == h / 2;
                piece.passesAbove = piece.passesAbove || (py == region.y0 && ink(px, py - 1));
                piece.passesBelow = piece.passesBelow || (py == region.y1 - 1 && ink(px, py + 1));
                piece.x0 = std::min(piece.x0, px), piece.x1 = std::max(piece.x1, px + 1);
                for (const auto& [nx, ny] :
                    { std::pair { px + 1, py }, { px - 1, py }, { px, py + 1 }, { px, py - 1 } })
                    if (free_ink(nx, ny) && seen.insert({ nx, ny }).second)
                        queue.push_back({ nx, ny });
            }
            int top = h, bottom = 0;
            for (const auto& [px, py] : piece.pixels)
                top = std::min(top, py - region.y0), bottom = std::max(bottom, py - region.y0 + 1);
            const int least = std::max(1, h * h / 16), size = int(piece.pixels.size());
            const bool letterPiece = 3 * (bottom - top) >= h && 5 * (piece.x1 - piece.x0) >= h && 4 * size >= least;
            if (middle && (size >= least || letterPiece))
                pieces.push_back(std::move(piece));
        }
    return pieces;
}

void expect_same(const std::vector<InkPiece>& got, const std::vector<InkPiece>& want, int trial)
{
    ASSERT_EQ(got.size(), want.size()) << "trial " << trial;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x0, want[i].x0) << "trial " << trial << " piece " << i;
        EXPECT_EQ(got[i].x1, want[i].x1) << "trial " << trial << " piece " << i;
        EXPECT_EQ(got[i].passesAbove, want[i].passesAbove) << "trial " << trial << " piece " << i;
        EXPECT_EQ(got[i].passesBelow, want[i].passesBelow) << "trial " << trial << " piece " << i;
        auto a = got[i].pixels, b = want[i].pixels;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << "trial " << trial << " piece " << i;
    }
}

TEST(UnclaimedInk, PiecesAreThoseOfThePlainSearchOnRandomPages)
{
    std::mt19937 rng(20261229);
    int found = 0, reversed = 0, passing = 0;
    for (int trial = 0; trial < 600; ++trial) {
        const RandomPage page = random_page(rng);
        const bool reverse = trial % 4 == 3;
        const PageInk ink { page.bits.data(), page.width, page.height, page.bytesPerRow, reverse };
        std::vector<vek_rect> claimed(size_t(std::uniform_int_distribution<int>(0, 6)(rng)));
        for (vek_rect& r : claimed)
            r = random_rect(rng, page.width, page.height);
        const vek_rect region = random_rect(rng, page.width, page.height);
        const auto plain = [&](int x, int y) {
            const bool on = x >= 0 && y >= 0 && x < page.width && y < page.height;
            return on && page.at(x, y) != reverse;
        };
        const std::vector<InkPiece> want = plain_pieces(plain, claimed, region);
        expect_same(unclaimed_pieces(ink, claimed, region), want, trial);
        found += int(want.size());
        reversed += reverse && !want.empty();
        for (const InkPiece& p : want)
            passing += p.passesAbove || p.passesBelow;
    }
    // The cases hold pieces, in reverse video too, and pieces that run on past the region.
    EXPECT_GT(found, 100);
    EXPECT_GT(reversed, 10);
    EXPECT_GT(passing, 10);
}

TEST(UnclaimedInk, PageInkIsPaperOffThePageAndPastTheLastColumn)
{
    RandomPage page;
    page.width = 10, page.height = 3, page.bytesPerRow = 3;
    page.bits.assign(9, 0xFF); // every bit set, the padding's too
    const struct Case {
        int x, y;
        bool ink;
    } cases[] = { { 0, 0, true }, { 9, 2, true }, { 10, 0, false }, { 15, 1, false }, { -1, 0, false },
        { 0, -1, false }, { 0, 3, false } };
    for (const Case& c : cases) {
        EXPECT_EQ(PageInk({ page.bits.data(), page.width, page.height, page.bytesPerRow, false })(c.x, c.y), c.ink)
            << c.x << "," << c.y;
        EXPECT_EQ(PageInk({ page.bits.data(), page.width, page.height, page.bytesPerRow, true })(c.x, c.y),
            !c.ink && c.x >= 0 && c.y >= 0 && c.x < page.width && c.y < page.height)
            << c.x << "," << c.y << " reversed";
    }
    EXPECT_FALSE(PageInk {}(0, 0));
}

} // namespace

// A thin face's letter thresholded to bits comes apart at its hairlines: the bowl of an "a"
// stands alone beside the stem the classic blob holds, a third of the rows high with little ink.
// It is the line's; a speck and a rule's broken end a stroke wide are not.
TEST(UnclaimedInk, ALettersBowlCutFromItsStemIsTheLines)
{
    const int W = 80, H = 50;
    RandomPage page;
    page.width = W, page.height = H, page.bytesPerRow = size_t((W + 7) / 8);
    page.bits.assign(page.bytesPerRow * size_t(H), 0);
    const auto set = [&](int x, int y) { page.bits[size_t(y) * page.bytesPerRow + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8)); };
    // The bowl: an ellipse's outline two pixels thick, 15 wide and 28 high, across the middle row.
    const double cx = 20, cy = 30, rx = 7.5, ry = 14;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double d = ((x - cx) / rx) * ((x - cx) / rx) + ((y - cy) / ry) * ((y - cy) / ry);
            if (d <= 1.0 && d >= 0.62)
                set(x, y);
        }
    for (int y = 28; y < 31; ++y) // a speck
        for (int x = 50; x < 53; ++x)
            set(x, y);
    for (int y = 15; y < 45; ++y) // a rule's broken end
        for (int x = 70; x < 72; ++x)
            set(x, y);
    const PageInk ink { page.bits.data(), page.width, page.height, page.bytesPerRow, false };
    const std::vector<vek_rect> claimed { { 29, 35, 10, 45 } }; // the stem's blob
    const std::vector<InkPiece> pieces = unclaimed_pieces(ink, claimed, { 0, int16_t(W), 0, int16_t(H) });
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].x0, 13);
    EXPECT_LT(int(pieces[0].pixels.size()), H * H / 16); // less ink than a whole letter's least
}

TEST(UnclaimedInk, ALineEndGrowsOverALoneLowDotNoBlobHolds)
{
    // A word claimed at columns 10..59 of rows 8..31, its letters' stems `stem` pixels wide, and
    // what follows it.
    struct Dot {
        int x0, x1, y0, y1;
    };
    struct Case {
        const char* what;
        std::vector<Dot> after;
        int right;
        int stem = 2;
    };
    const Case cases[] = {
        { "a period on the baseline", { { 61, 64, 27, 30 } }, 64 },
        { "nothing after the word", {}, 60 },
        { "a thin stroke up past the rows' middle", { { 61, 63, 14, 30 } }, 60 },
        { "two specks", { { 61, 63, 27, 29 }, { 64, 66, 24, 26 } }, 60 },
        { "a dot a word space away", { { 70, 73, 27, 30 } }, 60 },
        { "a single pixel", { { 61, 62, 28, 29 } }, 60 },
        { "a mark set high (a quote)", { { 61, 64, 9, 13 } }, 60 },
        { "a blot wider than a period", { { 61, 69, 26, 30 } }, 60 },
        { "a rule running on", { { 61, 90, 29, 31 } }, 60 },
        { "a speck thinner than the stems", { { 61, 64, 27, 30 } }, 60, 4 },
    };
    for (const Case& c : cases) {
        const int width = 120, height = 40;
        const size_t bpr = (width + 7) / 8;
        std::vector<uint8_t> bits(bpr * height, 0);
        const auto put = [&](int x0, int x1, int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    bits[size_t(y) * bpr + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        };
        for (int x = 12; x + c.stem <= 58; x += 2 * c.stem + 2)
            put(x, x + c.stem, 8, 32);
        for (const Dot& d : c.after)
            put(d.x0, d.x1, d.y0, d.y1);
        const PageInk ink { bits.data(), width, height, bpr, false };
        const std::vector<vek_rect> claimed = { { 10, 60, 8, 32 } };
        std::vector<std::pair<int, int>> period;
        const auto [left, right] = grow_over_unclaimed_ink(ink, claimed, { 10, 60, 8, 32 }, 0, width, &period);
        EXPECT_EQ(left, 10) << c.what;
        EXPECT_EQ(right, c.right) << c.what;
        EXPECT_EQ(period.size(),
            c.right == 60 ? 0u : size_t((c.after[0].x1 - c.after[0].x0) * (c.after[0].y1 - c.after[0].y0)))
            << c.what;
        // Asked for no period, the end stays the word's.
        EXPECT_EQ(grow_over_unclaimed_ink(ink, claimed, { 10, 60, 8, 32 }, 0, width).second, 60) << c.what;
    }
}

TEST(UnclaimedInk, ATrackedLinesPeriodStandsAsFarAsItsLettersStandApart)
{
    // Letters 6 pixels wide (stems 2 wide) of rows 8..31, each claimed alone, `gap` apart from
    // column 10 on; a dot of rows 27..30, 4 wide, `after` pixels past the last letter.
    struct Case {
        const char* what;
        int letters, gap, after;
        bool taken;
    };
    const Case cases[] = {
        { "tracked letters, the dot a letter gap away", 6, 14, 14, true },
        { "tracked letters, the dot a little further", 6, 14, 18, true },
        { "tracked letters, the dot two letter gaps away", 6, 14, 30, false },
        { "set solid, the dot a tracked letter gap away", 6, 1, 14, false },
        { "too few letters to tell their gap", 3, 14, 14, false },
        { "letters further apart than twice the rows' height", 4, 50, 50, false },
    };
    for (const Case& c : cases) {
        const int width = 400, height = 40;
        const size_t bpr = (width + 7) / 8;
        std::vector<uint8_t> bits(bpr * height, 0);
        const auto put = [&](int x0, int x1, int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    bits[size_t(y) * bpr + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        };
        std::vector<vek_rect> claimed;
        int x = 10;
        for (int k = 0; k < c.letters; ++k, x += 6 + c.gap) {
            put(x, x + 2, 8, 32), put(x + 4, x + 6, 8, 32);
            claimed.push_back({ int16_t(x), int16_t(x + 6), 8, 32 });
        }
        const int last = x - c.gap; // one past the last letter
        const int dot = last + c.after;
        put(dot, dot + 4, 27, 31);
        const PageInk ink { bits.data(), width, height, bpr, false };
        std::vector<std::pair<int, int>> period;
        const auto [left, right] = grow_over_unclaimed_ink(ink, claimed, { 10, int16_t(last), 8, 32 }, 0, width, &period);
        EXPECT_EQ(left, 10) << c.what;
        EXPECT_EQ(right, c.taken ? dot + 4 : last) << c.what;
        EXPECT_EQ(period.size(), c.taken ? 16u : 0u) << c.what;
    }
}
