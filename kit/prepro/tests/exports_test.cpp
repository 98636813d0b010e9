// The geometry checks of the exports that forward to the engine: a size, a line length, a zone or a
// count the caller's buffers cannot hold is refused with -1 before anything is touched.
#include "bits.h"
#include "cleanup.h"
#include "components.h"
#include "quneprepro.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

int rows_of_ten(void*, int, uint8_t* row)
{
    for (int x = 0; x < 10; ++x)
        row[x] = uint8_t(x * 25);
    return 0;
}

} // namespace

TEST(ExportChecks, ScalingLinesAndCounts)
{
    std::vector<uint8_t> src(20 * 20, 100), dst(40 * 40, 7);
    struct Case {
        const char* what;
        int src_bpl, dst_h, dst_bpl, threads, expected;
    };
    for (const Case& c : {Case{"source line one short", 19, 40, 40, 1, -1}, Case{"destination line short", 20, 40, 39, 1, -1},
                          Case{"empty destination", 20, 0, 40, 1, -1}, Case{"no worker", 20, 40, 40, 0, -1},
                          Case{"a million workers, bounded", 20, 40, 40, 1000000, 0}}) {
        EXPECT_EQ(bicubic_grey_with_threads(src.data(), 20, 20, c.src_bpl, dst.data(), c.dst_h, 40, c.dst_bpl, c.threads),
                  c.expected)
            << c.what;
        if (c.expected != 0) {
            EXPECT_EQ(dst[0], 7) << c.what;
        }
    }
    // 1-bit scaling needs rows padded to 32-bit words.
    std::vector<uint8_t> bits(16 * 8), out(16 * 8);
    EXPECT_EQ(bilinear_bitonal(bits.data(), 16, 33, 7, out.data(), 16, 33, 8), -1);
    EXPECT_EQ(bilinear_bitonal(bits.data(), 16, 33, 8, out.data(), 16, 33, 8), 0);
}

TEST(ExportChecks, RuleRemovalAndUnderlines)
{
    std::vector<uint8_t> page(40 * 8, 0);
    EXPECT_EQ(linerm_h(page.data(), 40, 64, 8, -1, 10, 1, 1, 1, 1), -1);
    EXPECT_EQ(linerm_v(page.data(), 40, 64, 7, 3, 10, 1, 1, 1, 1), -1);
    EXPECT_EQ(linerm_h(page.data(), 40, 64, 8, 3, 10, 1, 1, 1, 1), 0);
    std::vector<uint8_t> out(page.size());
    EXPECT_EQ(extract_underline(300, 0, 10, 20, 3, 1, page.data(), out.data(), 40, 8, 0, 65), -1);
    EXPECT_GE(extract_underline(300, 0, 10, 20, 3, 1, page.data(), out.data(), 40, 8, 0, 64), 0);
    // A host writes the context's settings in place: out-of-range values are refused at the run.
    stt_lrm* c = lrm_init_mem(page.data(), 40, 64, 8);
    ASSERT_NE(c, nullptr);
    c->zone_x1 = 65;
    EXPECT_EQ(lrm_do_horz(c), -1);
    c->zone_x1 = 64;
    c->vert_max_gap = -5;
    EXPECT_EQ(lrm_do_vert(c), -1);
    c->vert_max_gap = 2;
    EXPECT_EQ(lrm_do_vert(c), 0);
    EXPECT_EQ(lrm_exit(c), 0);
    EXPECT_EQ(lrm_init_mem(page.data(), 40, 64, 7), nullptr);
}

TEST(ExportChecks, DespeckleAndGreyCopies)
{
    std::vector<uint8_t> page(8 * 8, 0);
    EXPECT_EQ(despeckl_mem(page.data(), 8, 70000, 8, 4), -1);
    EXPECT_EQ(despeckl_mem(page.data(), 8, 65, 8, 4), -1);
    EXPECT_EQ(despeckl_mem(page.data(), 8, 64, 8, 4), 0);
    std::vector<uint8_t> grey(10 * 4, 9);
    // The zone holds 10 x 4 bytes: asking for one more is refused, nothing copied.
    EXPECT_EQ(bi_color2greybuf(0, rows_of_ten, nullptr, nullptr, 1, 10, 300, 0, 10, 0, 4, grey.data(), 41, 1, 0), -1);
    EXPECT_EQ(grey[0], 9);
    EXPECT_EQ(bi_color2greybuf(0, rows_of_ten, nullptr, nullptr, 1, 10, 300, 0, 10, 0, 4, grey.data(), 40, 1, 0), 0);
    EXPECT_EQ(grey[39], 225);
    EXPECT_EQ(bi_color2greybuf(0, rows_of_ten, nullptr, nullptr, 1, 10, 300, 0, 11, 0, 4, grey.data(), 40, 1, 0), -1);
}

TEST(RowRuns, AsThePixelsSay)
{
    std::mt19937 rng(5);
    std::vector<prepro::Span> runs;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> row(24);
        for (uint8_t& b : row)
            b = uint8_t(trial % 3 == 0 ? rng() : (rng() % 4 ? 0x00 : 0xFF) ^ (rng() % 8 ? 0 : 1u << (rng() % 8)));
        const int first = int(rng() % 100), count = int(rng() % (192 - first + 1));
        for (int colour : {0, 1}) {
            std::vector<prepro::Span> expected;
            for (int x = first; x < first + count; ++x) {
                const bool in = prepro::pixel(row.data(), x) == (colour == 0);
                if (!in)
                    continue;
                if (expected.empty() || expected.back().x1 != x)
                    expected.push_back({x, x + 1});
                else
                    expected.back().x1 = x + 1;
            }
            prepro::row_runs(row.data(), first, count, runs, colour);
            ASSERT_EQ(runs.size(), expected.size()) << trial << " " << colour;
            for (size_t i = 0; i < runs.size(); ++i) {
                EXPECT_EQ(runs[i].x0, expected[i].x0);
                EXPECT_EQ(runs[i].x1, expected[i].x1);
            }
        }
    }
}

// Teeth joined by a bar below them, and a diagonal chain: each closes as one component, whatever
// the number of joins on one row.
TEST(ComponentTracking, ManyJoinsOnOneRow)
{
    const int w = 4000, bpl = w / 8;
    std::vector<uint8_t> page(size_t(bpl) * 7, 0);
    for (int x = 0; x < w; x += 2)
        for (int y = 0; y < 3; ++y)
            prepro::set_pixel(page.data() + size_t(y) * bpl, x);
    prepro::fill_span(page.data() + size_t(3) * bpl, 0, w);
    for (int y = 5; y < 7; ++y) // a second component below, apart from the bar
        prepro::set_pixel(page.data() + size_t(y) * bpl, y);
    std::vector<std::pair<int64_t, int>> found; // pixels, height
    prepro::ComponentTracker tracker;
    tracker.scan(page.data(), bpl, 0, w, 0, 7, 0, [&](prepro::TrackedComponent& c, bool finished) {
        if (finished)
            found.push_back({c.pixels, c.y1 - c.y0});
        return finished;
    });
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], std::make_pair(int64_t(2), 2));
    EXPECT_EQ(found[1], std::make_pair(int64_t(w / 2 * 3 + w), 4));
}
