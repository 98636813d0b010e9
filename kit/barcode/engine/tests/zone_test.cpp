// Run lines, runs of a zone, bars, features and bar suites on small drawn pages.
#include "qunebarcode.h"
#include "scan.h"
#include "zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using qbc::RunRecord;

std::vector<uint16_t> runs_of_row(const std::vector<uint8_t>& row, int start, int n)
{
    std::vector<uint16_t> out(size_t(n) + 2);
    out.resize(size_t(qbc::arunlen(row.data(), start, n, out.data())));
    return out;
}

TEST(RunLines, CodingDrawingAndCombining)
{
    EXPECT_EQ(runs_of_row({0xFF}, 0, 8), (std::vector<uint16_t>{0, 8}));
    EXPECT_EQ(runs_of_row({0x00}, 0, 8), (std::vector<uint16_t>{8}));
    EXPECT_EQ(runs_of_row({0x1F}, 3, 5), (std::vector<uint16_t>{0, 5}));
    EXPECT_EQ(runs_of_row({0x0F, 0x00, 0x01}, 0, 24), (std::vector<uint16_t>{4, 4, 15, 1}));
    EXPECT_TRUE(runs_of_row({0x0F}, 0, 0).empty());

    uint8_t row[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    const uint16_t r[] = {3, 5};
    qbc::arl2bf(row, 0, r, 2);
    EXPECT_EQ(row[0], 0x1F);
    EXPECT_EQ(row[1], 0xAA); // bits beyond the runs keep their values
    const uint16_t long_runs[] = {2, 20, 3};
    qbc::arl2bf(row, 0, long_runs, 3);
    EXPECT_EQ(row[0], 0x3F);
    EXPECT_EQ(row[1], 0xFF);
    EXPECT_EQ(row[2], 0xFC); // pixels 16-21 black

    struct Rev {
        std::vector<uint16_t> in, out;
    };
    for (const Rev& c : {Rev{{2, 3, 4}, {4, 3, 2}}, Rev{{0, 3, 4, 5}, {0, 5, 4, 3}}, Rev{{2, 3}, {0, 3, 2}}}) {
        std::vector<uint16_t> v = c.in;
        const int n = qbc::reverse_runs(v, int(v.size()));
        v.resize(size_t(n));
        EXPECT_EQ(v, c.out);
    }

    const uint16_t a[] = {2, 4, 2}, b[] = {4, 4};
    uint16_t out[8];
    auto pick = [&](int n) { return std::vector<uint16_t>(out, out + n); };
    EXPECT_EQ(pick(qbc::runs_and(a, 3, b, 2, out)), (std::vector<uint16_t>{4, 2, 2}));
    EXPECT_EQ(pick(qbc::runs_or(a, 3, b, 2, out)), (std::vector<uint16_t>{2, 6}));
    EXPECT_EQ(pick(qbc::runs_xor(a, 3, b, 2, out)), (std::vector<uint16_t>{2, 2, 2, 2}));

    const uint16_t e1[] = {10, 2, 3, 2, 10}, e2[] = {1, 2, 10}, e3[] = {10};
    EXPECT_EQ(pick(qbc::enlarge_runs(e1, 5, out, 1)), (std::vector<uint16_t>{9, 4, 1, 4, 9}));
    EXPECT_EQ(pick(qbc::enlarge_runs(e2, 3, out, 1)), (std::vector<uint16_t>{0, 4, 9}));
    EXPECT_EQ(pick(qbc::enlarge_runs(e3, 1, out, 1)), (std::vector<uint16_t>{10}));

    const uint16_t line[] = {3, 5, 4};
    EXPECT_EQ(pick(qbc::sub_runs(line, 3, 4, 6, out)), (std::vector<uint16_t>{0, 4, 2}));
    EXPECT_EQ(pick(qbc::sub_runs(line, 3, 0, 5, out)), (std::vector<uint16_t>{3, 2}));
    EXPECT_EQ(qbc::sub_runs(line, 0, 0, 5, out), 0);
}

// Rows longer than a machine word, cut at every alignment: the run line must equal the one
// counted pixel by pixel, and drawing it back must give the same pixels.
TEST(RunLines, LongRowsAtEveryAlignment)
{
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<uint8_t> row(40);
        // runs of 1 to 90 pixels, so that both short bars and long stretches occur
        int p = 0, colour = int(next() >> 30) & 1;
        while (p < 320) {
            const int len = 1 + int((next() >> 16) % (trial % 2 ? 9u : 90u));
            for (int k = p; k < std::min(p + len, 320); ++k)
                if (colour)
                    row[size_t(k >> 3)] |= uint8_t(0x80 >> (k & 7));
            p += len, colour ^= 1;
        }
        const int start = int((next() >> 16) % 70), n = int((next() >> 16) % (320u - 70u)) + 1;
        std::vector<uint16_t> expected{0};
        int c = 0;
        for (int k = start; k < start + n; ++k) {
            const int b = (row[size_t(k >> 3)] >> (7 - (k & 7))) & 1;
            if (b != c)
                expected.push_back(0), c = b;
            expected.back()++;
        }
        ASSERT_EQ(runs_of_row(row, start, n), expected) << "trial " << trial;
        std::vector<uint8_t> drawn(40, 0);
        qbc::arl2bf(drawn.data(), start, expected.data(), int(expected.size()));
        for (int k = start; k < start + n; ++k)
            ASSERT_EQ((drawn[size_t(k >> 3)] >> (7 - (k & 7))) & 1, (row[size_t(k >> 3)] >> (7 - (k & 7))) & 1);
    }
}

// A row read word by word gives the same bars, to the sixteenth of a pixel, as the same row
// sampled pixel by pixel along a general reading line; rows at the view's edges included.
TEST(ReadingLines, RowsMatchTheSampledLine)
{
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    const int w = 203, h = 7, stride = 27; // a stride wider than the row, padded with black
    std::vector<uint8_t> pixels(size_t(stride) * size_t(h), 0xFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (((next() >> 16) % 5u) < 2u || (x / 6) % 2)
                pixels[size_t(y) * size_t(stride) + size_t(x >> 3)] &= uint8_t(~(0x80 >> (x & 7)));
            else
                pixels[size_t(y) * size_t(stride) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    const qbc::BitView view{pixels.data(), w, h, stride};
    std::vector<find_ha_bar> fast, slow;
    std::vector<uint8_t> scratch;
    for (int y = 0; y < h; ++y)
        for (int n : {w, w - 1, 64, 65, 1}) {
            qbc::line_bars(view, {0, double(y), 1, 0, 0, 1, n}, fast, scratch);
            qbc::line_bars(view, {0, double(y), 1, 1e-12, 0, 1, n}, slow, scratch); // not a plain row
            ASSERT_EQ(fast.size(), slow.size()) << "row " << y << " length " << n;
            for (size_t i = 0; i < fast.size(); ++i) {
                EXPECT_EQ(fast[i].start, slow[i].start) << "row " << y << " bar " << i;
                EXPECT_EQ(fast[i].width, slow[i].width) << "row " << y << " bar " << i;
            }
        }
}

// A white page of w x h with black rectangles drawn into it.
struct Page {
    int w, h, stride;
    std::vector<uint8_t> bits;
    Page(int width, int height) : w(width), h(height), stride((width + 7) / 8), bits(size_t(stride) * size_t(height)) {}
    void fill(int x0, int y0, int x1, int y1) // inclusive
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                bits[size_t(y) * size_t(stride) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    }
};

struct Ctx {
    dtct_handle* c = dtct_initialize();
    ~Ctx() { dtct_destroy_handle(c); }
    void bind(Page& p) { ASSERT_EQ(dtct_set_image(c, p.bits.data(), p.w, p.h, p.stride, 300), 0); }
};

TEST(ZoneRuns, RowRunsOfEveryMinimumLength)
{
    // Rows of random runs, some long, most short, read through windows that start and end
    // inside bytes: exactly the runs of at least the minimum length, cut at the window.
    const int w = 230, h = 12;
    Page p(w, h);
    uint32_t seed = 3;
    auto rnd = [&](int n) { return int(((seed = seed * 1103515245u + 12345u) >> 16) % uint32_t(n)); };
    for (int y = 0; y < h; ++y)
        for (int x = rnd(4); x < w;) {
            const int len = rnd(5) == 0 ? 1 + rnd(90) : 1 + rnd(9);
            p.fill(x, y, std::min(x + len - 1, w - 1), y);
            x += len + 1 + rnd(6);
        }
    Ctx ctx;
    ctx.bind(p);
    auto black = [&](int x, int y) { return (p.bits[size_t(y) * size_t(p.stride) + size_t(x >> 3)] >> (7 - (x & 7))) & 1; };
    for (int min_len : {1, 2, 7, 8, 9, 33, 64, 65}) {
        for (auto [left, right] : {std::pair{0, w}, std::pair{3, 229}, std::pair{61, 200}, std::pair{70, 140}}) {
            dtct_set_option(ctx.c, 1, min_len);
            std::vector<RunRecord> runs;
            const int n = qbc::compute_hruns(ctx.c, 0, h, left, right, runs);
            std::vector<std::tuple<int, int, int>> got, want;
            for (int i = 0; i < n; ++i)
                got.emplace_back(runs[size_t(i)].line, runs[size_t(i)].start, runs[size_t(i)].end);
            for (int y = 0; y < h; ++y)
                for (int x = left; x < right;) {
                    if (!black(x, y)) {
                        ++x;
                        continue;
                    }
                    int e = x;
                    while (e + 1 < right && black(e + 1, y))
                        ++e;
                    if (e - x + 1 >= min_len)
                        want.emplace_back(y, x - left, e - left);
                    x = e + 1;
                }
            EXPECT_EQ(got, want) << "min " << min_len << " window " << left << "-" << right;
        }
    }
}

TEST(ZoneRuns, LengthsGapsAndTheCache)
{
    Page p(64, 48);
    p.fill(3, 2, 3, 10);   // vertical line of 9 rows
    p.fill(6, 2, 6, 9);    // of 8 rows
    p.fill(10, 10, 10, 20); // rows 10-20 and 23-30: bridged with a gap of 2
    p.fill(10, 23, 10, 30);
    p.fill(12, 10, 12, 20); // gap of 3: two runs
    p.fill(12, 24, 12, 38);
    p.fill(5, 40, 9, 40); // row 40: 5-9 and 13-20
    p.fill(13, 40, 20, 40);
    Ctx ctx;
    ctx.bind(p);
    dtct_set_option(ctx.c, 1, 8);
    std::vector<RunRecord> runs;
    int n = qbc::compute_vruns(ctx.c, 0, 48, 0, 64, runs);
    auto column = [&](int col) {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < n; ++i)
            if (runs[size_t(i)].line == col)
                out.push_back({runs[size_t(i)].start, runs[size_t(i)].end});
        return out;
    };
    EXPECT_EQ(column(3), (std::vector<std::pair<int, int>>{{2, 10}}));
    EXPECT_TRUE(column(6).empty());
    dtct_set_option(ctx.c, 17, 2);
    n = qbc::compute_vruns(ctx.c, 0, 48, 0, 64, runs);
    EXPECT_EQ(column(10), (std::vector<std::pair<int, int>>{{10, 30}}));
    EXPECT_EQ(column(12), (std::vector<std::pair<int, int>>{{10, 20}, {24, 38}}));

    n = qbc::compute_hruns(ctx.c, 40, 41, 0, 64, runs);
    EXPECT_EQ(n, 1); // 13-20 only: 5-9 is shorter than 8
    dtct_set_option(ctx.c, 16, 3);
    n = qbc::compute_hruns(ctx.c, 40, 41, 0, 64, runs);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(runs[0].start, 5);
    EXPECT_EQ(runs[0].end, 20);

    // The cache: too many runs for option 25 leaves no cache.
    dtct_set_option(ctx.c, 25, 3);
    EXPECT_EQ(qbc::compute_image_runs(ctx.c), -5);
    EXPECT_FALSE(ctx.c->run_cache_built);
    uint16_t out[80];
    EXPECT_EQ(qbc::extract_runs(ctx.c, 40, 0, 64, out), -1);
    dtct_set_option(ctx.c, 25, 100000);
    EXPECT_EQ(qbc::compute_image_runs(ctx.c), 0);
    ASSERT_TRUE(ctx.c->run_cache_built);
    // row 40 cut from column 5 begins black: a white run of 0 first
    ASSERT_EQ(qbc::extract_runs(ctx.c, 40, 5, 20, out), 5);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], 8);
    EXPECT_EQ(out[4], 4); // cut at the window's end
    // the cached rows give the same runs as the bit rows
    n = qbc::compute_hruns(ctx.c, 40, 41, 0, 64, runs);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(runs[0].end, 20);
}

// Vertical runs of a window that starts and ends inside bytes and spans several machine
// words, for several minimum lengths: the same as walking each column pixel by pixel, stored in
// the order the rows' colour changes give them.
TEST(ZoneRuns, VerticalRunsOfAnUnalignedWindow)
{
    Page p(200, 40);
    uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int x = 0; x < p.w; ++x)
        for (int y = 0; y < p.h;) {
            const int len = 1 + int((next() >> 16) % 30u);
            if ((next() >> 20) & 1)
                p.fill(x, y, x, std::min(y + len, p.h) - 1);
            y += len;
        }
    Ctx ctx;
    ctx.bind(p);
    auto black = [&](int x, int y) { return (p.bits[size_t(y) * size_t(p.stride) + size_t(x >> 3)] >> (7 - (x & 7))) & 1; };
    struct Window {
        int top, bottom, left, right;
    };
    for (const Window& w : {Window{3, 37, 5, 171}, Window{0, 40, 0, 200}, Window{10, 12, 64, 65}, Window{0, 9, 7, 130}})
        for (int min_len : {0, 1, 4, 8, 9, 30}) {
            SCOPED_TRACE(testing::Message() << "window " << w.top << "-" << w.bottom << " x " << w.left << "-"
                                            << w.right << " min " << min_len);
            dtct_set_option(ctx.c, 1, min_len);
            std::vector<RunRecord> runs;
            const int n = qbc::compute_vruns(ctx.c, w.top, w.bottom, w.left, w.right, runs);
            std::vector<std::tuple<int, int, int>> got, expected;
            for (int i = 0; i < n; ++i)
                got.emplace_back(runs[size_t(i)].line, runs[size_t(i)].start, runs[size_t(i)].end);
            for (int x = w.left; x < w.right; ++x)
                for (int y = w.top; y < w.bottom;) {
                    if (!black(x, y)) {
                        ++y;
                        continue;
                    }
                    int e = y;
                    while (e + 1 < w.bottom && black(x, e + 1))
                        ++e;
                    if (e - y >= min_len)
                        expected.emplace_back(x - w.left, y, e);
                    y = e + 1;
                }
            // Stored as the rows' colour changes come: by last row, then column; the runs that
            // end on the window's last two rows word by word (64 columns from the window's
            // first byte), those ending on the row before the last first.
            auto order = [&](const std::tuple<int, int, int>& r) {
                const int col = std::get<0>(r), e = std::get<2>(r);
                const int word = (w.left + col - (w.left & ~7)) / 64;
                return e >= w.bottom - 2 ? std::tuple{w.bottom - 2, word, e, col} : std::tuple{e, 0, 0, col};
            };
            auto by_end = expected;
            std::stable_sort(by_end.begin(), by_end.end(), [&](const auto& a, const auto& b) { return order(a) < order(b); });
            EXPECT_EQ(got, by_end);
            qbc::sort_extrun_top_down(runs, n);
            got.clear();
            for (int i = 0; i < n; ++i)
                got.emplace_back(runs[size_t(i)].line, runs[size_t(i)].start, runs[size_t(i)].end);
            EXPECT_EQ(got, expected);
        }
}

TEST(RunFilters, JoinBrokenRunsAndDropSpurs)
{
    Ctx ctx;
    auto make = [](std::initializer_list<RunRecord> l) { return std::vector<RunRecord>(l); };
    // Two runs on the next line 7 apart, under one run: joined. 8 apart: kept.
    for (int gap : {7, 8}) {
        auto runs = make({{10, 0, 40, qbc::kNoBar, 0}, {11, 0, 10, qbc::kNoBar, 0},
                          {11, int16_t(10 + gap), 40, qbc::kNoBar, 0}});
        const int n = qbc::filter_1_runs(ctx.c, runs, 3);
        EXPECT_EQ(n, gap == 7 ? 2 : 3) << gap;
        if (gap == 7) {
            EXPECT_EQ(runs[1].start, 0);
        }
    }
    // A short run under a long one overhanging it by 16 on both sides, nothing below: removed.
    for (int over : {16, 15}) {
        auto runs = make({{10, 0, 100, qbc::kNoBar, 0}, {11, int16_t(over), int16_t(100 - over), qbc::kNoBar, 0}});
        EXPECT_EQ(qbc::filter_2_runs(ctx.c, runs, 2), over == 16 ? 1 : 2) << over;
    }
}

// The run filters walked the plain way: every run against every run of its neighbouring lines.
std::vector<std::vector<int>> runs_by_line(const std::vector<RunRecord>& runs, int count, int lines)
{
    std::vector<std::vector<int>> by(size_t(lines) + 2);
    for (int i = 0; i < count; ++i)
        by[size_t(runs[size_t(i)].line + 1)].push_back(i); // line -1 and line `lines` stay empty
    return by;
}

int plain_filter_1(std::vector<RunRecord>& runs, int count, int lines)
{
    const auto by = runs_by_line(runs, count, lines);
    int merges = 0;
    auto merge = [&](const std::vector<int>& c) {
        for (size_t k = 0; k + 1 < c.size(); ++k)
            if (runs[size_t(c[k + 1])].start - runs[size_t(c[k])].end <= 7) {
                runs[size_t(c[k])].flags |= 2;
                runs[size_t(c[k + 1])].start = runs[size_t(c[k])].start;
                ++merges;
            }
    };
    for (int i = 0; i + 1 < count; ++i) {
        const RunRecord& r = runs[size_t(i)];
        if (r.flags & 2)
            continue;
        std::vector<int> c;
        for (int j : by[size_t(r.line + 2)])
            if (runs[size_t(j)].end >= r.start && runs[size_t(j)].start <= r.end && c.size() < 32)
                c.push_back(j);
        if (c.size() >= 2)
            merge(c);
    }
    for (int i = count - 1; i >= 1; --i) {
        const RunRecord& r = runs[size_t(i)];
        if (r.flags & 2)
            continue;
        std::vector<int> c;
        for (int j : by[size_t(r.line)])
            if (!(runs[size_t(j)].flags & 2) && runs[size_t(j)].end >= r.start && runs[size_t(j)].start <= r.end)
                c.push_back(j);
        if (c.size() > 32) // collected downward from R: the 32 nearest it
            c.erase(c.begin(), c.end() - 32);
        if (c.size() >= 2)
            merge(c);
    }
    if (!merges) // runs marked before stay
        return count;
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (!(runs[size_t(i)].flags & 2))
            runs[size_t(n++)] = runs[size_t(i)];
    return n;
}

int plain_filter_2(std::vector<RunRecord>& runs, int count, int lines)
{
    const auto by = runs_by_line(runs, count, lines);
    int removed = 0;
    for (int i = 0; i < count; ++i) {
        RunRecord& r = runs[size_t(i)];
        int n[2] = {0, 0}, over[2] = {0, 0}; // above, below
        for (int side = 0; side < 2; ++side)
            for (int j : by[size_t(r.line + 2 * side)]) {
                const RunRecord& o = runs[size_t(j)];
                if (o.end >= r.start && o.start <= r.end) {
                    ++n[side];
                    over[side] += o.end - 16 >= r.end && r.start >= o.start + 16;
                }
            }
        if ((n[0] == 0 && over[1] > 0) || (over[0] > 0 && n[1] == 0))
            r.flags |= 1, ++removed;
    }
    if (!removed)
        return count;
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (!(runs[size_t(i)].flags & 1))
            runs[size_t(n++)] = runs[size_t(i)];
    return n;
}

// Forty close runs over one long run: the forward pass collects at most 32 of the runs below a
// run, the backward pass the 32 above it nearest in index order, so the first eight stay apart.
TEST(RunFilters, TheBackwardPassJoinsTheThirtyTwoRunsNearestAbove)
{
    Ctx ctx;
    std::vector<RunRecord> runs;
    for (int k = 0; k < 40; ++k)
        runs.push_back({0, int16_t(8 * k), int16_t(8 * k + 2), qbc::kNoBar, 0});
    runs.push_back({1, 0, 400, qbc::kNoBar, 0});
    const int n = qbc::filter_1_runs(ctx.c, runs, int(runs.size()));
    ASSERT_EQ(n, 10);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(std::tie(runs[size_t(k)].start, runs[size_t(k)].end), std::make_tuple(int16_t(8 * k), int16_t(8 * k + 2)));
    EXPECT_EQ(std::tie(runs[8].line, runs[8].start, runs[8].end), std::make_tuple(int16_t(0), int16_t(64), int16_t(314)));
    EXPECT_EQ(std::tie(runs[9].line, runs[9].start, runs[9].end), std::make_tuple(int16_t(1), int16_t(0), int16_t(400)));
}

// The filters as zone processing runs them (one line index handed from pass to pass, the first
// filter's line comparisons answering its own backward pass and the second filter) give the
// runs of the plain walk, and bar forming on that index the bars it forms on its own: on run
// sets of repeated lines that merge nothing or lose spurs, of lines that merge, and of some runs
// already marked merged.
TEST(RunFilters, ShortCutsGiveThePlainWalksRuns)
{
    Ctx ctx;
    uint32_t seed = 23;
    auto rnd = [&](int n) { return int(((seed = seed * 1103515245u + 12345u) >> 16) % uint32_t(n)); };
    for (int set = 0; set < 400; ++set) {
        std::vector<RunRecord> runs;
        std::vector<RunRecord> line;
        if (set == 0) // two runs close together above a repeated stroke: merged in the backward pass
            runs = {{0, 10, 19, qbc::kNoBar, 0}, {0, 25, 34, qbc::kNoBar, 0}, {1, 0, 100, qbc::kNoBar, 0},
                    {2, 0, 100, qbc::kNoBar, 0}};
        const int lines = set == 0 ? 3 : 1 + rnd(40), kind = set % 4;
        for (int l = 0; l < lines && set > 0; ++l) {
            if (line.empty() || rnd(kind == 0 ? 2 : 5) == 0) { // a new line, else the last one repeated
                line.clear();
                const bool wide = rnd(3) == 0; // long strokes over short ones make spurs
                for (int x = rnd(20); x < 300;) {
                    const int len = wide ? 40 + rnd(80) : 1 + rnd(kind == 1 ? 60 : 12);
                    line.push_back({0, int16_t(x), int16_t(x + len - 1), qbc::kNoBar,
                                    uint16_t(kind == 3 && rnd(9) == 0 ? 2 : 0)});
                    // gaps of 8 or more merge nothing; fewer than 32 runs under any stroke
                    x += len + (kind == 2 ? 3 + rnd(6) : 8 + rnd(30));
                }
            }
            if (rnd(7) == 0)
                continue; // a line without runs
            for (RunRecord r : line) {
                r.line = int16_t(l);
                runs.push_back(r);
            }
        }
        const int count = int(runs.size());
        std::vector<RunRecord> plain = runs, apart = runs, shared = runs;
        const int np = plain_filter_2(plain, plain_filter_1(plain, count, lines), lines);
        int na = qbc::filter_1_runs(ctx.c, apart, count);
        na = qbc::filter_2_runs(ctx.c, apart, na);
        qbc::RunLines index;
        int ns = qbc::filter_1_runs(ctx.c, shared, count, &index);
        ns = qbc::filter_2_runs(ctx.c, shared, ns, &index);
        ASSERT_EQ(na, np) << "set " << set;
        ASSERT_EQ(ns, np) << "set " << set;
        for (int i = 0; i < np; ++i) {
            const RunRecord &p = plain[size_t(i)], &a = apart[size_t(i)], &b = shared[size_t(i)];
            ASSERT_EQ(std::tie(a.line, a.start, a.end, a.flags), std::tie(p.line, p.start, p.end, p.flags))
                << "set " << set << " run " << i;
            ASSERT_EQ(std::tie(b.line, b.start, b.end, b.flags), std::tie(p.line, p.start, p.end, p.flags))
                << "set " << set << " run " << i;
        }
        qbc::BarStore bars_apart, bars_shared;
        const int ba = qbc::form_bars(ctx.c, apart, na, bars_apart, nullptr);
        const int bs = qbc::form_bars(ctx.c, shared, ns, bars_shared, nullptr, &index);
        ASSERT_EQ(bs, ba) << "set " << set;
        for (int i = 0; i < na; ++i)
            ASSERT_EQ(apart[size_t(i)].bar, shared[size_t(i)].bar) << "set " << set << " run " << i;
        for (int i = 0; i < ba; ++i) {
            const qbc::BarRecord &a = bars_apart[i], &b = bars_shared[i];
            ASSERT_EQ(std::tie(a.first_line, a.pos_a, a.last_line, a.pos_b, a.thickness, a.first_run, a.last_run),
                      std::tie(b.first_line, b.pos_a, b.last_line, b.pos_b, b.thickness, b.first_run, b.last_run))
                << "set " << set << " bar " << i;
        }
    }
}

TEST(Bars, StrokesSlantsAndThickness)
{
    Page p(200, 120);
    p.fill(20, 10, 23, 90);  // a vertical stroke 4 columns wide
    p.fill(40, 50, 40, 50);  // a single pixel
    for (int y = 10; y < 90; ++y) // a stroke leaning right: one column per row
        p.fill(60 + (y - 10), y, 63 + (y - 10), y);
    Ctx ctx;
    ctx.bind(p);
    dtct_set_option(ctx.c, 1, 1);
    std::vector<RunRecord> runs;
    const int n = qbc::compute_hruns(ctx.c, 0, 120, 0, 200, runs);
    qbc::BarStore bars;
    const int nb = qbc::form_bars(ctx.c, runs, n, bars, nullptr);
    ASSERT_EQ(nb, 3);
    // every run belongs to a bar
    for (int i = 0; i < n; ++i)
        EXPECT_NE(runs[size_t(i)].bar, qbc::kNoBar);
    // Horizontal runs of a vertical stroke: a bar whose lines are rows.
    const qbc::BarRecord& stroke = bars[0];
    EXPECT_EQ(stroke.first_line, 10);
    EXPECT_EQ(stroke.last_line, 90);
    const qbc::BarRecord& dot = bars[2];
    EXPECT_EQ(dot.thickness, 1);
    const qbc::BarRecord& slant = bars[1];
    EXPECT_EQ(slant.first_line, 10);
    EXPECT_EQ(slant.last_line, 89);
    EXPECT_LT(slant.pos_a, slant.pos_b); // the end on the first line lies left
}

// A zone processed with feature detection: the four corners of a drawn frame.
TEST(Features, CornersOfAFrameReachTheZoneResults)
{
    Page p(300, 240);
    p.fill(40, 40, 240, 42);   // top
    p.fill(40, 180, 240, 182); // bottom
    p.fill(40, 40, 42, 182);   // left
    p.fill(238, 40, 240, 182); // right
    Ctx ctx;
    ctx.bind(p);
    dtct_set_option(ctx.c, 28, 1);
    const int e = qbc::new_entry(ctx.c, 16);
    qbc::set_asym_zone(ctx.c, e, 150, 120, 150, 150, 120, 120);
    qbc::ZoneWork w;
    qbc::do_single_zone_processing(ctx.c, qbc::entry_at(ctx.c, e), &w);
    std::vector<int> kinds;
    for (int i = 0; i < qbc::zone_number_of_results(ctx.c, e); ++i) {
        int kind, col, row;
        qbc::get_detection_zone_results(ctx.c, e, i, &kind, &col, &row);
        kinds.push_back(kind);
        EXPECT_TRUE(std::abs(col - 40) <= 3 || std::abs(col - 240) <= 3) << col;
        EXPECT_TRUE(std::abs(row - 40) <= 3 || std::abs(row - 182) <= 3) << row;
    }
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3, 4}));
    // The corners link into one closed box.
    qbc::link_features(ctx.c, w);
    std::vector<uint16_t> vertices(65);
    qbc::BoxRecord box{};
    int found = 0;
    for (int s = 0; s < w.features.size() && !found; ++s)
        found = qbc::follow_constrained(w.features, s, vertices.data(), &box);
    EXPECT_EQ(found, 4);
    EXPECT_GT(box.area, 150 * 130);
}

TEST(Corners, ToleranceIsStrict)
{
    qbc::BarRecord h{}, v{};
    h.first_line = 10, h.last_line = 10, h.pos_a = 10, h.pos_b = 100; // row 10, columns 10-100
    v.first_line = 5, v.last_line = 5, v.pos_a = 14, v.pos_b = 90;   // column 5, rows 14-90
    // left end (10, 10) to top end (14, 5): squared distance 16 + 25 = 41
    int row = 0, col = 0;
    uint32_t d = 0;
    EXPECT_EQ(qbc::corner_between_bars(h, v, 7, &row, &col, &d), 2); // 49 > 41
    EXPECT_EQ(d, 41u);
    EXPECT_EQ(row, 10);
    EXPECT_EQ(col, 5);
    v.pos_a = 16; // 36 + 25 = 61 > 49
    EXPECT_EQ(qbc::corner_between_bars(h, v, 7, nullptr, nullptr, nullptr), 0);
}

TEST(Suites, CompatibilityTypes)
{
    qbc::BarRecord a{}, b{};
    a.first_line = a.last_line = 10;
    b.first_line = b.last_line = 14;
    // lengths 40 and 29: not at type 3, but at 2 and 1
    EXPECT_EQ(qbc::barcode_compatible(a, 0, 40, b, 5, 34, 3), 0);
    EXPECT_EQ(qbc::barcode_compatible(a, 0, 40, b, 5, 34, 2), 1);
    EXPECT_EQ(qbc::barcode_compatible(a, 0, 40, b, 5, 34, 1), 1);
    EXPECT_EQ(qbc::barcode_compatible(a, 0, 40, b, 41, 60, 1), 0); // no overlap
}

// Drawn bars of a barcode-like suite become one candidate whose box holds them.
TEST(Suites, ParallelBarsBecomeOneCandidate)
{
    Page p(400, 200);
    int x = 60;
    for (int i = 0; i < 30; ++i) {
        const int wbar = 2 + (i * 7 % 3) * 2, wspace = 2 + (i * 5 % 3) * 2;
        p.fill(x, 50, x + wbar - 1, 150);
        x += wbar + wspace;
    }
    Ctx ctx;
    ctx.bind(p);
    find_ha_barcode_handle* h = find_ha_barcode_handle_new(1);
    find_ha_barcode_set_type(h, 0, 12); // Code 39
    ctx.c->current = h;
    dtct_set_option(ctx.c, 28, 4);
    dtct_set_option(ctx.c, 2, 20);
    dtct_set_option(ctx.c, 7, 1);
    const int e = qbc::new_entry(ctx.c, 16);
    qbc::set_asym_zone(ctx.c, e, 200, 100, 201, 201, 101, 101);
    qbc::do_single_zone_processing(ctx.c, qbc::entry_at(ctx.c, e), nullptr);
    const qbc::ZoneEntry* entry = qbc::entry_at(ctx.c, e);
    ASSERT_EQ(entry->results->used, 1);
    const qbc::ZoneResult& r = entry->results->records[0];
    EXPECT_EQ(r.kind, 14);
    EXPECT_LE(r.a, 60);
    EXPECT_GE(r.c, x - 4);
    EXPECT_LE(r.b, 50);
    EXPECT_GE(r.d, 150);
    EXPECT_EQ(r.f & 1, 1);
    ctx.c->current = nullptr;
    find_ha_barcode_handle_destroy(h);
}

} // namespace

namespace {

// Option 11 writes its files into the diagnostics folder only.
TEST(Diagnostics, FilesOnlyInTheDiagnosticsFolder)
{
    Page p(300, 240);
    p.fill(40, 40, 240, 42), p.fill(40, 180, 240, 182), p.fill(40, 40, 42, 182), p.fill(238, 40, 240, 182);
    const auto base = std::filesystem::temp_directory_path() / ("qbc_diag_" + std::to_string(getpid()));
    const auto folder = base / "diag", elsewhere = base / "cwd";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(elsewhere);
    const auto old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere);
    for (bool with_folder : {true, false}) {
        Ctx ctx;
        ctx.bind(p);
        if (with_folder)
            dtct_set_diagnostics_folder(ctx.c, folder.c_str());
        dtct_set_option(ctx.c, 28, 1);
        dtct_set_option(ctx.c, 2, 20);
        dtct_set_option(ctx.c, 8, 1);
        dtct_set_option(ctx.c, 11, 1);
        const int e = qbc::new_entry(ctx.c, 16);
        qbc::set_asym_zone(ctx.c, e, 150, 120, 150, 150, 120, 120);
        qbc::do_single_zone_processing(ctx.c, qbc::entry_at(ctx.c, e), nullptr);
        EXPECT_EQ(qbc::zone_number_of_results(ctx.c, e), 4); // results are the same either way
    }
    std::filesystem::current_path(old_cwd);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_EQ(std::filesystem::file_size(folder / "bigbars.bin"), 800u); // one zone, one set
    EXPECT_FALSE(std::filesystem::exists(folder / "bardata.bin"));
    std::ifstream doc(folder / "docdata.out");
    std::string first;
    std::getline(doc, first);
    EXPECT_EQ(first, "  { 4, {"); // the frame's four corners end long thin lines
    EXPECT_TRUE(std::filesystem::exists(folder / "level2.log"));
    std::filesystem::remove_all(base);
}

} // namespace
