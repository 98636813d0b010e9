// Pattern matching and symbol matching on drawn 1-bit pages, and the page enhancement.
#include "quneprepro.h"
#include "test_pages.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>

using namespace preprotest;

namespace {

// A letter-like shape of 14 x 18 pixels.
const char* kGlyph[] = {"..##########..", ".############.", "###........###", "###........###", "###...........",
                        "###...........", "###...........", "###...........", "###...........", "###...........",
                        "###...........", "###...........", "###...........", "###........###", "###........###",
                        ".############.", "..##########..", ".............."};
constexpr int kGlyphW = 14, kGlyphH = 18;

void draw(Bitonal& b, int x0, int y0, unsigned noise_seed = 0)
{
    std::mt19937 rng(noise_seed);
    for (int y = 0; y < kGlyphH; ++y)
        for (int x = 0; x < kGlyphW; ++x)
            if (kGlyph[y][x] == '#' && !(noise_seed && rng() % 40 == 0))
                b.set(x0 + x, y0 + y);
}

Bitonal glyph_pattern()
{
    Bitonal p(kGlyphW, kGlyphH);
    draw(p, 0, 0);
    return p;
}

using Patm = std::unique_ptr<stt_patm, int (*)(stt_patm*)>;
using Tm = std::unique_ptr<stt_tm, int (*)(stt_tm*)>;

std::vector<std::array<uint16_t, 4>> matches(stt_patm* c)
{
    uint16_t n = 0;
    EXPECT_EQ(patm_get_nb_match(c, &n), 0);
    std::vector<std::array<uint16_t, 4>> out;
    for (int i = 0; i < n; ++i) {
        std::array<uint16_t, 4> r{};
        EXPECT_EQ(patm_get_match(c, i, &r[0], &r[1], &r[2], &r[3]), 0);
        out.push_back(r);
    }
    return out;
}

} // namespace

TEST(PatternMatch, SettingsAndRefusals)
{
    Bitonal page(100, 60);
    Patm c(patm_init(page.bits.data(), 60, 100, page.bpl), patm_exit);
    ASSERT_TRUE(c);
    EXPECT_EQ(patm_set_forward_match(c.get(), 101), -1);
    EXPECT_EQ(patm_set_forward_match(c.get(), 100), 0);
    EXPECT_EQ(patm_set_backward_match(c.get(), 356), 0); // 100 in its low byte
    EXPECT_EQ(patm_set_zone(c.get(), 10, 101, 0, 60), -1);
    EXPECT_EQ(patm_set_zone(c.get(), 10, 10, 0, 60), -1);
    EXPECT_EQ(patm_do(c.get()), -1); // no pattern yet
    uint16_t n = 0;
    EXPECT_EQ(patm_get_nb_match(c.get(), &n), -1); // no search ran
    Bitonal big(120, 10);
    EXPECT_EQ(patm_set_pattern(c.get(), big.bits.data(), 10, 120, big.bpl), -1);
    EXPECT_EQ(patm_set_pattern(c.get(), big.bits.data(), 10, 50, 6), -1);
    EXPECT_EQ(patm_set_pattern(c.get(), big.bits.data(), 10, 0, 4), -1); // empty
    EXPECT_EQ(patm_init(page.bits.data(), 60, 100, 14), nullptr);
    EXPECT_EQ(patm_init(page.bits.data(), 60, 100, 12), nullptr); // one word short
    EXPECT_EQ(patm_exit(nullptr), -1);
}

TEST(PatternMatch, FindsCopiesGroupsThemAndStopsAtTheMost)
{
    const Bitonal pattern = glyph_pattern();
    Bitonal page(300, 120);
    draw(page, 37, 20);  // an odd column
    draw(page, 120, 60); // an even one
    draw(page, 250, 30);
    Patm c(patm_init(page.bits.data(), 120, 300, page.bpl), patm_exit);
    ASSERT_EQ(patm_set_pattern(c.get(), pattern.bits.data(), kGlyphH, kGlyphW, pattern.bpl), 0);
    ASSERT_EQ(patm_set_max(c.get(), 5), 0);
    ASSERT_EQ(patm_do(c.get()), 0);
    auto found = matches(c.get());
    ASSERT_EQ(found.size(), 3u);
    const std::array<int, 2> expected[] = {{37, 20}, {250, 30}, {120, 60}};
    for (size_t i = 0; i < 3; ++i) {
        // A group holds the exact place, perhaps widened by a neighbouring position.
        EXPECT_LE(found[i][0], expected[i][0]);
        EXPECT_GE(found[i][1], expected[i][0]);
        EXPECT_LE(found[i][2], expected[i][1]);
        EXPECT_GE(found[i][3], expected[i][1]);
        EXPECT_LE(found[i][1] - found[i][0], 4); // within two pixels of a dilated page
    }
    ASSERT_EQ(patm_set_max(c.get(), 2), 0);
    ASSERT_EQ(patm_do(c.get()), 0);
    EXPECT_EQ(matches(c.get()).size(), 2u);
    // A zone whose left edge is not on a word boundary still reports page positions.
    ASSERT_EQ(patm_set_max(c.get(), 5), 0);
    ASSERT_EQ(patm_set_zone(c.get(), 45, 300, 0, 120), 0);
    ASSERT_EQ(patm_do(c.get()), 0);
    found = matches(c.get());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_LE(found[1][0], 120);
    EXPECT_GE(found[1][1], 120);
}

TEST(PatternMatch, NeedsRoomToTheRightAndTolerance)
{
    const Bitonal pattern = glyph_pattern();
    Bitonal page(kGlyphW, 40);
    draw(page, 0, 5);
    Patm c(patm_init(page.bits.data(), 40, kGlyphW, page.bpl), patm_exit);
    ASSERT_EQ(patm_set_pattern(c.get(), pattern.bits.data(), kGlyphH, kGlyphW, pattern.bpl), 0);
    ASSERT_EQ(patm_do(c.get()), 0);
    EXPECT_TRUE(matches(c.get()).empty()); // as wide as the zone: never a position
    // A damaged copy is found only with some tolerance.
    Bitonal noisy(200, 60);
    draw(noisy, 60, 20, 3);
    Patm d(patm_init(noisy.bits.data(), 60, 200, noisy.bpl), patm_exit);
    ASSERT_EQ(patm_set_pattern(d.get(), pattern.bits.data(), kGlyphH, kGlyphW, pattern.bpl), 0);
    ASSERT_EQ(patm_set_forward_dilate(d.get(), 0), 0);
    ASSERT_EQ(patm_set_forward_thin(d.get(), 0), 0);
    ASSERT_EQ(patm_do(d.get()), 0);
    EXPECT_TRUE(matches(d.get()).empty());
    ASSERT_EQ(patm_set_forward_match(d.get(), 10), 0);
    ASSERT_EQ(patm_do(d.get()), 0);
    EXPECT_EQ(matches(d.get()).size(), 1u);
}

TEST(SymbolMatch, ThresholdsSingletonsAndPositions)
{
    Bitonal page(400, 100);
    draw(page, 20, 10);
    draw(page, 200, 50);
    draw(page, 330, 30, 7); // a damaged copy
    {
        Tm tm(tm_setup_mem(), tm_upset);
        int n = -1;
        EXPECT_EQ(tm_get_nsymbols(tm.get(), &n), -1); // no search yet
        Bitonal work = page;
        ASSERT_EQ(tm_do(tm.get(), work.bits.data(), 100, 400, work.bpl), 0);
        ASSERT_EQ(tm_get_nsymbols(tm.get(), &n), 0);
        EXPECT_EQ(n, 1);
        ASSERT_EQ(tm_get_ninstances(tm.get(), &n), 0);
        EXPECT_EQ(n, 3);
        const int s = tm_get_symbol_first(tm.get());
        int h = 0, w = 0;
        ASSERT_EQ(tm_get_symbol_dim(tm.get(), s, &h, &w), 0);
        EXPECT_EQ(h, kGlyphH - 1);
        EXPECT_EQ(w, kGlyphW);
        // The clean copies are placed at their own corners, the damaged one within a pixel of its own.
        std::vector<std::pair<int, int>> at;
        for (int b = tm_get_symbol_first_instance(tm.get(), s); b >= 0; b = tm_get_instance_next_in_symbol(tm.get(), b)) {
            int x = 0, y = 0;
            ASSERT_EQ(tm_get_instance_position(tm.get(), b, &x, &y), 0);
            at.push_back({x, y});
        }
        std::sort(at.begin(), at.end());
        ASSERT_EQ(at.size(), 3u);
        EXPECT_EQ(at[0], std::make_pair(20, 10));
        EXPECT_EQ(at[1], std::make_pair(200, 50));
        EXPECT_LE(std::abs(at[2].first - 330) + std::abs(at[2].second - 30), 2);
        EXPECT_EQ(work.bits, page.bits); // instances stay without removal
    }
    {
        Tm tm(tm_setup_mem(), tm_upset);
        tm_set_threshold(tm.get(), 100); // a 100 % match: nothing is ever grouped
        Bitonal work = page;
        ASSERT_EQ(tm_do(tm.get(), work.bits.data(), 100, 400, work.bpl), 0);
        int n = 0;
        ASSERT_EQ(tm_get_nsymbols(tm.get(), &n), 0);
        EXPECT_EQ(n, 3);
        tm_set_no_singleton(tm.get(), 1);
        tm_set_instances_removal(tm.get(), 1);
        ASSERT_EQ(tm_do(tm.get(), work.bits.data(), 100, 400, work.bpl), 0);
        ASSERT_EQ(tm_get_nsymbols(tm.get(), &n), 0);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(work.bits, page.bits); // singletons dropped, nothing removed
    }
}

TEST(SymbolMatch, RemovalAndRedrawingGiveThePageBack)
{
    Bitonal page(600, 200);
    for (int i = 0; i < 8; ++i)
        draw(page, 20 + 70 * i, 30 + (i % 3) * 50);
    Tm tm(tm_setup_mem(), tm_upset);
    tm_set_instances_removal(tm.get(), 1);
    Bitonal work = page;
    ASSERT_EQ(tm_do(tm.get(), work.bits.data(), 200, 600, work.bpl), 0);
    EXPECT_EQ(work.black(), 0);
    for (int s = tm_get_symbol_first(tm.get()); s >= 0; s = tm_get_symbol_next(tm.get(), s))
        for (int b = tm_get_symbol_first_instance(tm.get(), s); b >= 0; b = tm_get_instance_next_in_symbol(tm.get(), b)) {
            int x = 0, y = 0;
            ASSERT_EQ(tm_get_instance_position(tm.get(), b, &x, &y), 0);
            ASSERT_EQ(tm_add_symbol_bitmap(tm.get(), s, x, y, work.bits.data(), 200, 600, work.bpl), 0);
        }
    EXPECT_EQ(work.bits, page.bits);
    // Drawing past the page's edge is clipped, not written outside.
    const int s = tm_get_symbol_first(tm.get());
    EXPECT_EQ(tm_add_symbol_bitmap(tm.get(), s, 595, 195, work.bits.data(), 200, 600, work.bpl), 0);
    EXPECT_EQ(tm_add_symbol_bitmap(tm.get(), s, 0, 0, work.bits.data(), 200, 600, 70), -1);
    // So is drawing at the far ends of the coordinates, where the columns pass 32 bits.
    const Bitonal drawn = work;
    for (const int x : {INT_MAX, INT_MAX - 5, INT_MIN})
        EXPECT_EQ(tm_add_symbol_bitmap(tm.get(), s, x, 10, work.bits.data(), 200, 600, work.bpl), 0) << x;
    EXPECT_EQ(work.bits, drawn.bits);
}

TEST(SymbolMatch, EnhancementRedrawsRepeatedShapes)
{
    Bitonal page(500, 100);
    draw(page, 20, 20);
    for (int i = 1; i < 6; ++i)
        draw(page, 20 + 70 * i, 20, unsigned(i)); // damaged copies
    page.set(490, 90);                            // an isolated pixel
    Bitonal work = page;
    ASSERT_EQ(ienhance(work.bits.data(), 100, 500, work.bpl), 0);
    EXPECT_FALSE(work.at(490, 90));
    // Every copy is redrawn whole from the majority shape.
    const Bitonal clean = [] {
        Bitonal b(500, 100);
        for (int i = 0; i < 6; ++i)
            draw(b, 20 + 70 * i, 20);
        return b;
    }();
    long long off = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 500; ++x)
            off += work.at(x, y) != clean.at(x, y);
    EXPECT_LT(off, 12);
    // A page without repeated shapes keeps them, less their isolated pixels.
    Bitonal single(100, 60);
    draw(single, 10, 10);
    const Bitonal before = single;
    ASSERT_EQ(ienhance(single.bits.data(), 60, 100, single.bpl), 0);
    EXPECT_EQ(single.bits, before.bits);
}
