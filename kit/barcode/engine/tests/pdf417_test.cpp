// PDF417 from run lines: codeword recognition, scan rows, the vote matrix, pillar tracking,
// fits, column run lines, and whole symbols drawn here from their codewords (upright, turned,
// sheared, read along columns) through the decoder's entry points.
#include "gf.h"
#include "pdf417.h"
#include "qunebarcode.h"
#include "runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace qbc;

std::vector<uint16_t> widths_of(int pattern, int digits, int scale)
{
    std::vector<uint16_t> w(static_cast<size_t>(digits));
    for (int i = digits - 1; i >= 0; --i, pattern /= 10)
        w[size_t(i)] = uint16_t(pattern % 10 * scale);
    return w;
}

TEST(Pdf417Codewords, EveryPatternAtAnyScaleDecodesToItsValueAndCluster)
{
    const Pdf417Value* t = pdf417values();
    for (int scale : {1, 2, 3, 5})
        for (int v = 0; v < kPdf417Values; ++v)
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(t[v].value, v);
                const auto w = widths_of(t[v].pattern[c], 8, scale);
                int cluster = -5;
                ASSERT_EQ(cluster_character_decode(w.data(), &cluster), v) << v << "/" << c << " x" << scale;
                ASSERT_EQ(cluster, 3 * c);
            }
}

TEST(Pdf417Codewords, MeasuresAndPatterns)
{
    struct Case {
        std::vector<uint16_t> w;
        int value, cluster;
    };
    const Case cases[] = {
        {{3, 1, 1, 1, 1, 1, 3, 6}, 0, 0},
        {{10, 3, 3, 3, 3, 3, 9, 18}, 0, 0},       // measures need no correction
        {{31, 10, 10, 10, 10, 11, 30, 60}, 0, 0}, // uneven widths of value 0
        {{1, 0, 1, 1, 1, 1, 1, 30}, -14, 1},      // pair measures of 0 and 1
        {{0, 0, 0, 0, 0, 0, 0, 0}, -14, 1},
        {{1, 1, 1, 1, 1, 1, 1, 10}, -1, 0},       // measures in range, key not in the table
        {{2, 2, 1, 1, 1, 1, 3, 6}, -1, 8},        // cluster 8
    };
    for (const Case& c : cases) {
        int cluster = -5;
        const int v = cluster_character_decode(c.w.data(), &cluster);
        EXPECT_EQ(v, c.value);
        if (v != -14) {
            EXPECT_EQ(cluster, c.cluster);
        }
    }
    // A valid set of measures whose cluster is not 0, 3 or 6 returns -1 with that cluster.
    const uint16_t odd[8] = {4, 1, 1, 1, 1, 1, 2, 6}; // measures 5 2 2 2 2 3 8 10
    int cluster = -5;
    EXPECT_EQ(cluster_character_decode(odd, &cluster), -1);
    EXPECT_EQ(cluster, (5 - 2 + 2 - 3 + 9) % 9);

    for (int scale : {1, 2, 4, 7}) {
        EXPECT_EQ(cluster_character_start(widths_of(81111113, 8, scale).data()), 0);
        EXPECT_EQ(cluster_character_end(widths_of(711311121, 9, scale).data()), 0);
        EXPECT_EQ(cluster_character_start(widths_of(31111136, 8, scale).data()), -14);
        EXPECT_EQ(cluster_character_end(widths_of(811111131, 9, scale).data()), -14);
    }
}

TEST(Pdf417Codewords, RowsOfSummedWidths)
{
    // Start, left indicator, 3 data codewords, right indicator, stop: cluster 0 throughout.
    const Pdf417Value* t = pdf417values();
    std::vector<uint16_t> w = widths_of(81111113, 8, 2);
    for (int v : {120, 7, 8, 9, 122}) {
        const auto x = widths_of(t[v].pattern[0], 8, 2);
        w.insert(w.end(), x.begin(), x.end());
    }
    const auto stop = widths_of(711311121, 9, 2);
    w.insert(w.end(), stop.begin(), stop.end());
    RowCluster* c = cluster_new(int(w.size()));
    std::copy(w.begin(), w.end(), c->widths.begin());
    c->width_count = int(w.size());
    ASSERT_EQ(cluster_decode(c), 0);
    EXPECT_EQ(c->codewords, (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(c->left_indicator, 120);
    EXPECT_EQ(c->right_indicator, 122);
    // A broken data slot: the row decodes with -1 there, the line form reports the failure.
    w[30] = 40;
    EXPECT_EQ(cluster_line_decode(c, w.data(), int(w.size())), -14);
    EXPECT_EQ(c->codewords[1], -1);
    EXPECT_EQ(cluster_line_decode(c, w.data(), 40), -14); // too short
    cluster_destroy(c);
}

// ---- scan rows ----

std::vector<uint16_t> cumulate(const std::vector<uint16_t>& runs)
{
    std::vector<uint16_t> c(runs.size());
    int s = 0;
    for (size_t i = 0; i < runs.size(); ++i)
        c[i] = uint16_t(s += runs[i]);
    return c;
}

TEST(Pdf417ScanRows, WindowsAndStraightLines)
{
    uint16_t out[64];
    // Window inside one line, from white and from black.
    const std::vector<uint16_t> runs{3, 4, 5, 6, 2}; // 0-2 white, 3-6 black, 7-11 white, 12-17 black, 18-19 white
    const auto c = cumulate(runs);
    EXPECT_EQ(scancol_values(c.data(), 5, 4, 10, out, 1), 3);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 3), (std::vector<uint16_t>{3, 5, 2}));
    EXPECT_EQ(scancol_values(c.data(), 5, 4, 10, out, 0), 4); // starts black: a 0 first
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(scancol_values(c.data(), 5, 8, 3, out, 0), 1); // inside one white run
    EXPECT_EQ(out[0], 3);
    const std::vector<uint16_t> white{20};
    EXPECT_EQ(scancol_values(cumulate(white).data(), 1, 5, 5, out, 1), 2);

    // Slope 0: the line's runs, a leading 0 when the line starts black; more than 8 runs
    // (binary search) give the same as fewer.
    std::vector<uint16_t> many{0, 2, 1, 3, 1, 1, 2, 2, 3, 1, 4, 1, 2};
    const auto cm = cumulate(many);
    const uint16_t* lines[1] = {cm.data()};
    const int counts[1] = {int(many.size())};
    const int n = scanrow(lines, counts, 0, 23, 1, out, 0, 64);
    EXPECT_EQ(std::vector<uint16_t>(out, out + n), many);
    for (int start = 0; start < 23; ++start)
        for (int len = 1; start + len <= 23; ++len) {
            uint16_t a[32], b[32];
            const int na = scancol_values(cm.data(), int(many.size()), start, len, a, 0);
            // the same window over the first 8 runs only takes the short path when inside them
            if (start + len <= cm[6]) {
                const int nb = scancol_values(cm.data(), 7, start, len, b, 0);
                ASSERT_EQ(std::vector<uint16_t>(a, a + na), std::vector<uint16_t>(b, b + nb)) << start << "+" << len;
            }
        }
    // A capacity bounds what is written.
    EXPECT_EQ(scanrow(lines, counts, 0, 23, 1, out, 0, 5), 5);
}

TEST(Pdf417ScanRows, SlopeReadsSegmentsFromSuccessiveLines)
{
    // 256 positions, 4 lines; lines 0 to 2 are black exactly on [64k, 64k + 32), line 3 is white.
    std::vector<std::vector<uint16_t>> cums(4);
    for (int k = 0; k < 4; ++k)
        cums[size_t(k)] = cumulate(k < 3 ? std::vector<uint16_t>{uint16_t(64 * k), 32, uint16_t(224 - 64 * k)}
                                         : std::vector<uint16_t>{256});
    const uint16_t* lines[4] = {cums[0].data(), cums[1].data(), cums[2].data(), cums[3].data()};
    const int counts[4] = {3, 3, 3, 1};
    uint16_t out[16];
    // slope 1/64: segments of 64 from lines 0, 1, 2, 3.
    int n = scanrow(lines, counts, 0, 256, 4, out, 1.0 / 64, 16);
    EXPECT_EQ(std::vector<uint16_t>(out, out + n), (std::vector<uint16_t>{0, 32, 32, 32, 32, 32, 96}));
    // One line higher up, every segment misses the black of its line; the first is outside.
    n = scanrow(lines, counts, -1, 256, 4, out, 1.0 / 64, 16);
    EXPECT_EQ(std::vector<uint16_t>(out, out + n), (std::vector<uint16_t>{256}));
    // A slope whose reciprocal exceeds the line reads one line.
    n = scanrow(lines, counts, 1, 256, 4, out, 1.0 / 512, 16);
    EXPECT_EQ(std::vector<uint16_t>(out, out + n), (std::vector<uint16_t>{64, 32, 160}));
    // A steep slope (segments below 2) reads nothing.
    EXPECT_EQ(scanrow(lines, counts, 0, 256, 4, out, 0.75, 16), 0);
}

TEST(Pdf417Votes, CellsAndReadOuts)
{
    VoteMatrix m(Pdf417Shape{2, 3, 0});
    for (int i = 0; i < 3; ++i)
        m.vote(0, 0, 100);
    for (int i = 0; i < 3; ++i)
        m.vote(0, 0, 200);
    m.vote(0, 1, 5);
    m.vote(0, 1, 5);
    m.vote(0, 1, 6);
    m.vote(1, 1, 9);
    for (int v = 0; v < 9; ++v) // the ninth distinct value is lost
        m.vote(2, 0, 10 + v);
    m.vote(2, 0, 18);
    m.vote(2, 0, 17);
    m.vote(5, 0, 1); // outside: ignored
    struct Expect {
        int rule, cell, value;
    };
    const Expect e[] = {{0, 0, 100}, {1, 0, 100}, {2, 0, -1}, {3, 0, -1}, {0, 1, 5},  {1, 1, 5},
                        {2, 1, 5},   {3, 1, -1},  {0, 3, 9},  {1, 3, -1}, {3, 3, 9},  {0, 4, 17},
                        {0, 5, -1},  {0, 2, -1}};
    std::vector<int> cw;
    for (const Expect& x : e) {
        m.read_out(x.rule, cw);
        ASSERT_EQ(cw.size(), 6u);
        EXPECT_EQ(cw[size_t(x.cell)], x.value) << "rule " << x.rule << " cell " << x.cell;
    }
}

// ---- pillars ----

struct Lines {
    std::vector<std::vector<uint16_t>> cum;
    // Black intervals [a, b) of one line of length n.
    void add(std::vector<std::pair<int, int>> black, int n = 100)
    {
        std::vector<uint16_t> runs;
        int at = 0;
        for (auto [a, b] : black) {
            runs.push_back(uint16_t(a - at));
            runs.push_back(uint16_t(b - a));
            at = b;
        }
        runs.push_back(uint16_t(n - at));
        cum.push_back(cumulate(runs));
    }
    bool track(PillarTracker& t) const
    {
        for (size_t l = 0; l < cum.size(); ++l)
            if (!t.track_line(int(l), cum[l].data(), int(cum[l].size())))
                return false;
        t.finish();
        return true;
    }
};

std::vector<Pillar*> pillars(const PillarTracker& t)
{
    std::vector<Pillar*> v;
    for (int i = 0; i < pillar_collection_count(t.closed()); ++i)
        if (Pillar* p = pillar_collection_at(t.closed(), i))
            v.push_back(p);
    std::sort(v.begin(), v.end(), [](const Pillar* a, const Pillar* b) { return sort_pillars_serial(a, b) < 0; });
    return v;
}

TEST(Pdf417Pillars, BarsForksJoinsAndGaps)
{
    {
        Lines l; // one bar over 100 lines
        for (int i = 0; i < 100; ++i)
            l.add({{10, 14}});
        PillarTracker t;
        ASSERT_TRUE(l.track(t));
        const auto p = pillars(t);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0]->runs.size(), 100u);
        EXPECT_EQ(p[0]->area, 400);
        EXPECT_EQ(t.next_connex(), 2);
        EXPECT_EQ(p[0]->first_line, 0);
        EXPECT_EQ(p[0]->last_line, 99);
    }
    {
        Lines l; // a fork
        for (int i = 0; i < 5; ++i)
            l.add({{10, 30}});
        for (int i = 0; i < 5; ++i)
            l.add({{10, 15}, {25, 30}});
        PillarTracker t;
        ASSERT_TRUE(l.track(t));
        const auto p = pillars(t);
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[1]->parent, p[0]->serial);
        EXPECT_EQ(p[2]->parent, p[0]->serial);
        EXPECT_EQ(p[0]->first_child, p[1]->serial);
        EXPECT_EQ(p[1]->next_sibling, p[2]->serial);
        for (const Pillar* q : p)
            EXPECT_EQ(q->connex, p[0]->connex);
    }
    {
        Lines l; // two bars that join, and a third that stays apart
        for (int i = 0; i < 5; ++i)
            l.add({{10, 15}, {25, 30}, {60, 62}});
        for (int i = 0; i < 5; ++i)
            l.add({{10, 30}, {60, 62}});
        l.add({}); // a line without black closes everything
        l.add({{60, 62}});
        PillarTracker t;
        ASSERT_TRUE(l.track(t));
        const auto p = pillars(t);
        ASSERT_EQ(p.size(), 5u); // two bars, the third, the joint, the third again
        std::vector<int> left_connex, right_connex;
        for (const Pillar* q : p)
            (q->left < 50 ? left_connex : right_connex).push_back(q->connex);
        ASSERT_EQ(left_connex.size(), 3u);
        EXPECT_EQ(left_connex[0], left_connex[1]);
        EXPECT_EQ(left_connex[1], left_connex[2]);
        EXPECT_NE(left_connex[0], right_connex[0]);
        EXPECT_NE(right_connex[0], right_connex[1]); // the gap line parted them
    }
    {
        // More than 511 separate bars fail.
        Lines l;
        for (int row = 0; row < 3; ++row) {
            std::vector<std::pair<int, int>> bars;
            for (int b = 0; b < 200; ++b)
                bars.push_back({3 * b + 1, 3 * b + 2});
            l.add(bars, 600);
            l.add({}, 600);
        }
        PillarTracker t;
        EXPECT_FALSE(l.track(t));
    }
}

// A large symbol has more separate bars than the least limits allow: beside a start or stop
// bar (straight, wide, tall) the limits grow with the lines' area, up to what the largest
// symbol holds; without one (text, specks) they stay.
TEST(Pdf417Pillars, LimitsGrowBesideAStartBar)
{
    struct Case {
        const char* name;
        int rows_of_bars, bars_a_row, line_length, blank_lines;
        std::pair<int, int> tall; // a bar on every line, {0, 0} none
        bool tracked;
    };
    const Case cases[] = {
        {"750 bars beside a start bar on a small page", 3, 250, 1100, 0, {10, 26}, false},
        {"750 bars beside a start bar on a page a large symbol fills", 3, 250, 1100, 400, {10, 26}, true},
        {"750 bars on the same page, no start bar", 3, 250, 1100, 400, {0, 0}, false},
        {"750 bars beside a thin rule", 3, 250, 1100, 400, {10, 12}, false},
        {"6000 bars beside a start bar on a huge page", 6, 1000, 4200, 4000, {10, 26}, false},
    };
    for (const Case& c : cases) {
        Lines l;
        auto line = [&](std::vector<std::pair<int, int>> bars) {
            if (c.tall.second > 0)
                bars.insert(bars.begin(), c.tall);
            l.add(bars, c.line_length);
        };
        for (int k = 0; k < c.blank_lines / 2; ++k)
            line({});
        for (int row = 0; row < c.rows_of_bars; ++row) {
            std::vector<std::pair<int, int>> bars;
            for (int b = 0; b < c.bars_a_row; ++b)
                bars.push_back({40 + 4 * b, 42 + 4 * b});
            line(bars);
            line({});
        }
        for (int k = 0; k < c.blank_lines / 2; ++k)
            line({});
        PillarTracker t(int64_t(l.cum.size()) * c.line_length);
        EXPECT_EQ(l.track(t), c.tracked) << c.name;
        EXPECT_LE(t.max_connex(), PillarTracker::kMostConnex);
    }
}

// ---- scan rows missing their start or stop pattern ----

// Scan rows across a symbol of three codewords a row at 2 pixels a module: white, start,
// codewords, stop, white.
struct RowSet {
    static constexpr int kModule = 2;
    std::vector<std::vector<uint16_t>> rows;
    static void put(std::vector<uint16_t>& row, int pattern, int digits)
    {
        for (uint16_t w : widths_of(pattern, digits, kModule))
            row.push_back(w);
    }
    static std::vector<uint16_t> full(int r)
    {
        const Pdf417Value* t = pdf417values();
        std::vector<uint16_t> row{20};
        put(row, 81111113, 8);
        for (int c = 0; c < 3; ++c)
            put(row, t[(37 * r + 101 * c + 5) % 929].pattern[0], 8);
        put(row, 711311121, 9);
        row.push_back(20);
        return row;
    }
    ScanRows scan() const
    {
        ScanRows s;
        for (const auto& r : rows) {
            s.widths.insert(s.widths.end(), r.begin(), r.end());
            s.starts.push_back(s.widths.size());
        }
        return s;
    }
};

TEST(Pdf417ScanRows, PatternsPutWhereTheOtherRowsHaveThem)
{
    const int m = RowSet::kModule;
    // The damage done to some of 8 rows, the others whole; whether the damaged rows are completed.
    struct Case {
        const char* name;
        std::vector<int> damaged;
        std::function<std::vector<uint16_t>(std::vector<uint16_t>)> damage;
        bool completed;
    };
    const Case cases[] = {
        {"start rubbed out", {5},
         [](std::vector<uint16_t> w) {
             w.erase(w.begin() + 1, w.begin() + 9);
             w[0] = uint16_t(20 + 17 * m);
             return w;
         },
         true},
        {"stop rubbed out, paper beyond", {5},
         [](std::vector<uint16_t> w) {
             w.resize(w.size() - 10);
             w.back() = uint16_t(w.back() + 18 * m + 20);
             return w;
         },
         true},
        {"both rubbed out", {0, 5, 7},
         [](std::vector<uint16_t> w) {
             w.erase(w.begin() + 1, w.begin() + 9);
             w[0] = uint16_t(20 + 17 * m);
             w.resize(w.size() - 10);
             w.back() = uint16_t(w.back() + 18 * m + 20);
             return w;
         },
         true},
        {"stop pattern blotted into one bar", {5},
         [](std::vector<uint16_t> w) {
             w.resize(w.size() - 10);
             w.push_back(uint16_t(18 * m));
             w.push_back(20);
             return w;
         },
         true},
        {"start rubbed out, too few whole rows to place it", {2, 3, 4, 5, 6, 7},
         [](std::vector<uint16_t> w) {
             w.erase(w.begin() + 1, w.begin() + 9);
             w[0] = uint16_t(20 + 17 * m);
             return w;
         },
         false},
        {"a white row", {5}, [](std::vector<uint16_t> w) { return std::vector<uint16_t>{uint16_t(std::accumulate(w.begin(), w.end(), 0))}; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowSet set;
        for (int r = 0; r < 8; ++r) {
            const bool damaged = std::find(c.damaged.begin(), c.damaged.end(), r) != c.damaged.end();
            set.rows.push_back(damaged ? c.damage(RowSet::full(r)) : RowSet::full(r));
        }
        ScanRows rows = set.scan();
        std::vector<char> flags;
        const int n = complete_scan_rows(rows, &flags);
        ASSERT_EQ(rows.size(), 8u);
        EXPECT_EQ(n, c.completed ? int(c.damaged.size()) : 0);
        for (size_t r = 0; r < 8; ++r) {
            const std::vector<uint16_t> got(rows.row(r), rows.row(r) + rows.count(r));
            const bool damaged = std::find(c.damaged.begin(), c.damaged.end(), int(r)) != c.damaged.end();
            EXPECT_EQ(flags[r] != 0, damaged && c.completed) << "row " << r;
            if (!flags[r]) {
                EXPECT_EQ(got, set.rows[r]) << "row " << r << " left as it was";
                continue;
            }
            // The whole row back, but for the white before and after the symbol.
            std::vector<uint16_t> want = RowSet::full(int(r));
            ASSERT_EQ(got.size(), want.size()) << "row " << r;
            EXPECT_EQ(std::vector<uint16_t>(got.begin() + 1, got.end() - 1), std::vector<uint16_t>(want.begin() + 1, want.end() - 1))
                << "row " << r;
            EXPECT_EQ(got.front(), want.front()) << "row " << r; // the start where the others have it
        }
    }
}

// ---- fits ----

TEST(Pdf417Fits, RunsAsPixelsAndShortFits)
{
    LstSqr a, b;
    // A run added whole equals its pixels added one by one.
    lstsqr_add_run_for_xy(&a, 3, 20, 5);
    lstsqr_add_run_for_xy(&a, 4, 22, 5);
    lstsqr_add_run_for_xy(&a, 5, 24, 6);
    lstsqr_add_run_for_xy(&a, 6, 26, 6);
    for (auto [line, end, width] : {std::tuple{3, 20, 5}, {4, 22, 5}, {5, 24, 6}, {6, 26, 6}})
        for (int p = end - width; p < end; ++p) {
            b.sx += line, b.sy += p, b.sxx += line * line, b.sxy += line * p, b.syy += p * p, b.w += 1;
        }
    EXPECT_DOUBLE_EQ(a.sy, b.sy);
    EXPECT_DOUBLE_EQ(a.syy, b.syy);
    EXPECT_DOUBLE_EQ(a.sxy, b.sxy);
    EXPECT_DOUBLE_EQ(a.w, b.w);
    ASSERT_EQ(lstsqr_make_fit(&a), 0);
    EXPECT_NEAR(a.slope, 2.0, 0.3); // the runs move two positions a line

    LstSqr c; // three runs or fewer: slope 0 and the mean position
    lstsqr_add_run_for_xy(&c, 0, 10, 2);
    lstsqr_add_run_for_xy(&c, 1, 14, 2);
    ASSERT_EQ(lstsqr_make_fit(&c), 0);
    EXPECT_EQ(c.slope, 0);
    EXPECT_DOUBLE_EQ(c.intercept, (8 + 9 + 12 + 13) / 4.0);
    LstSqr d;
    lstsqr_add_point_for_yx(&d, 1, 1);
    EXPECT_EQ(lstsqr_make_fit(&d), -1);
}

// ---- column run lines ----

TEST(Pdf417ColumnRuns, OneLinePerColumnInReverseOrder)
{
    // 10 rows, 12 columns (stride 2): column 2 has one pixel on row 5, column 11 is all black.
    std::vector<uint8_t> px(20, 0);
    px[5 * 2] |= 0x20;
    for (int y = 0; y < 10; ++y)
        px[size_t(y) * 2 + 1] |= 0x10;
    const BitView v{px.data(), 12, 10, 2};
    std::vector<std::vector<uint16_t>> lines;
    EXPECT_EQ(pdfc_compute_vruns(v, 0, 10, 0, 12, lines), 2);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[9], (std::vector<uint16_t>{5, 1, 4}));  // column 2
    EXPECT_EQ(lines[0], (std::vector<uint16_t>{0, 10, 0})); // column 11
    EXPECT_EQ(lines[11], (std::vector<uint16_t>{10}));      // column 0
    std::vector<uint8_t> white(20, 0);
    EXPECT_EQ(pdfc_compute_vruns(BitView{white.data(), 12, 10, 2}, 0, 10, 0, 12, lines), 0);
    for (const auto& l : lines)
        EXPECT_EQ(l, (std::vector<uint16_t>{10}));
}

// Pixel majority of each line and its neighbours: a speck one line high goes, a hole in a bar
// one line high is filled, bars and a one-line bar edge step stay; the outer lines are kept.
TEST(Pdf417ColumnRuns, MajorityOfNeighbouringLinesRemovesSpecks)
{
    // 20 pixels a line: a bar at 4..7 and one at 12..15 on every line
    const std::vector<uint16_t> bars{4, 4, 4, 4, 4};
    std::vector<std::vector<uint16_t>> lines(7, bars);
    lines[0] = {4, 4, 4, 4, 2, 1, 1}; // outer line with a speck at 18: kept as it is
    lines[2] = {4, 4, 2, 1, 1, 4, 4}; // speck at 10
    lines[3] = {4, 1, 1, 2, 4, 4, 4}; // hole at 5 in the first bar
    lines[5] = {3, 5, 4, 4, 4};       // the first bar one pixel wider on lines 5 and 6
    lines[6] = {3, 5, 4, 4, 4};
    const auto before = lines;
    pdf417_majority_lines(lines);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], before[0]);
    EXPECT_EQ(lines[6], before[6]);
    for (int l = 1; l <= 4; ++l)
        EXPECT_EQ(lines[size_t(l)], bars) << "line " << l;
    EXPECT_EQ(lines[5], before[5]); // two of three lines have the wider bar
    // fewer than three lines: nothing to compare with
    std::vector<std::vector<uint16_t>> two{{0, 2, 18}, {20}};
    const auto two_before = two;
    pdf417_majority_lines(two);
    EXPECT_EQ(two, two_before);
}

// ---- whole symbols ----

struct Symbol {
    int rows, columns, level;
    std::vector<int> codewords; // rows x columns, row-major
};

// "HELLO WORLD" in text compaction, padded, with its error correction.
Symbol make_symbol(int rows, int columns, int level)
{
    Symbol s{rows, columns, level, {}};
    const int ec = 1 << (level + 1);
    std::vector<int> data{0, 7 * 30 + 4, 11 * 30 + 11, 14 * 30 + 26, 22 * 30 + 14, 17 * 30 + 11, 3 * 30 + 29};
    while (int(data.size()) < rows * columns - ec)
        data.push_back(900);
    data[0] = int(data.size());
    const auto e = rs929_encode(data, ec);
    s.codewords = data;
    s.codewords.insert(s.codewords.end(), e.begin(), e.end());
    return s;
}

struct Page {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bits;
    bool black(int x, int y) const { return (bits[size_t(y) * size_t(stride) + size_t(x >> 3)] >> (7 - (x & 7))) & 1; }
    void set(int x, int y) { bits[size_t(y) * size_t(stride) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7)); }
};

// The symbol at `module` pixels a module and 3 modules a row, sheared so that its rows drop
// `shear` lines per position, optionally turned by 180 degrees.
Page draw(const Symbol& s, int module, double shear, bool turned)
{
    const Pdf417Value* t = pdf417values();
    std::vector<int> modules; // one row's module colours
    std::vector<std::vector<int>> grid;
    auto put = [&](std::vector<int>& row, int pattern, int digits) {
        const auto w = widths_of(pattern, digits, 1);
        for (size_t i = 0; i < w.size(); ++i)
            for (int k = 0; k < w[i]; ++k)
                row.push_back(i % 2 == 0);
    };
    for (int r = 0; r < s.rows; ++r) {
        const int k = r % 3, g = 30 * (r / 3);
        const int left = k == 0 ? g + (s.rows - 1) / 3 : k == 1 ? g + 3 * s.level + (s.rows - 1) % 3 : g + s.columns - 1;
        const int right = k == 0 ? g + s.columns - 1 : k == 1 ? g + (s.rows - 1) / 3 : g + 3 * s.level + (s.rows - 1) % 3;
        std::vector<int> row;
        put(row, 81111113, 8);
        put(row, t[left].pattern[k], 8);
        for (int c = 0; c < s.columns; ++c)
            put(row, t[s.codewords[size_t(r * s.columns + c)]].pattern[k], 8);
        put(row, t[right].pattern[k], 8);
        put(row, 711311121, 9);
        grid.push_back(row);
    }
    const int quiet = 6 * module, row_h = 3 * module;
    const int sw = int(grid[0].size()) * module, sh = s.rows * row_h;
    const int drop = int(std::ceil(std::fabs(shear) * sw));
    Page p;
    p.width = sw + 2 * quiet;
    p.height = sh + 2 * quiet + drop;
    p.stride = (p.width + 7) / 8;
    p.bits.assign(size_t(p.stride) * size_t(p.height), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int sx = x - quiet;
            const int sy = int(std::floor(y - quiet - (shear >= 0 ? 0 : drop) - shear * sx));
            if (sx < 0 || sy < 0 || sx >= sw || sy >= sh || !grid[size_t(sy / row_h)][size_t(sx / module)])
                continue;
            if (turned)
                p.set(p.width - 1 - x, p.height - 1 - y);
            else
                p.set(x, y);
        }
    return p;
}

// The page turned so that its columns, read from right to left and down, are the rows.
Page transpose(const Page& p)
{
    Page t;
    t.width = p.height, t.height = p.width, t.stride = (t.width + 7) / 8;
    t.bits.assign(size_t(t.stride) * size_t(t.height), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.black(x, y))
                t.set(p.height - 1 - y, x);
    return t;
}

struct Reader {
    find_ha_barcode_handle* h = find_ha_barcode_handle_new(2);
    Reader()
    {
        find_ha_barcode_set_type(h, 0, 1);
        find_ha_barcode_set_type(h, 1, 17);
    }
    ~Reader() { find_ha_barcode_handle_destroy(h); }
    int read(const Page& p, bool transposed, std::string& text, int* orientation, int capacity = 256)
    {
        find_ha_idescr d;
        d.pixels = p.bits.data(), d.width = int16_t(p.width), d.height = int16_t(p.height), d.pitch = int16_t(p.stride);
        char buf[300] = {};
        const int r = find_ha_oriented_pdf417(h, &d, buf, capacity, transposed, orientation);
        text.assign(buf, size_t(std::max(r, 0)));
        return r;
    }
};

TEST(Pdf417Symbols, ReadUprightTurnedShearedAndAcrossColumns)
{
    struct Case {
        int rows, columns, level, module;
        double shear;
        bool turned, transposed;
        int depth;
        int orientation;
    };
    const Case cases[] = {
        {6, 3, 2, 2, 0, false, false, 100, 0},     {6, 3, 2, 3, 0, true, false, 100, 180},
        {9, 4, 3, 2, 0.08, false, false, 100, 0},  {9, 4, 3, 3, -0.12, false, false, 100, 0},
        {12, 2, 2, 3, 0.05, true, false, 100, 180}, {6, 3, 2, 2, 0, false, true, 100, 270},
        {6, 3, 2, 3, 0, true, true, 100, 90},      {6, 3, 2, 2, 0, false, false, 0, 0},
        {9, 5, 4, 2, 0, false, false, 30, 0},
    };
    for (const Case& c : cases) {
        const Symbol s = make_symbol(c.rows, c.columns, c.level);
        Page p = draw(s, c.module, c.shear, c.turned);
        if (c.transposed)
            p = transpose(p);
        Reader r;
        find_ha_barcode_set_work_depth(r.h, c.depth);
        std::string text;
        int orientation = -1;
        const int n = r.read(p, c.transposed, text, &orientation);
        EXPECT_EQ(n, 11) << c.rows << "x" << c.columns << " shear " << c.shear << " turned " << c.turned;
        EXPECT_EQ(text, "HELLO WORLD");
        EXPECT_EQ(orientation, c.orientation);
        // the handle's generic level is back
        EXPECT_EQ(find_ha_barcode_get_work_depth(r.h), c.depth);
        EXPECT_EQ(r.h->h.work_level, c.depth > 104 ? 14 : c.depth / 7);
    }
}

TEST(Pdf417Symbols, SlotsMasksCapacitiesAndTextForms)
{
    const Page p = draw(make_symbol(6, 3, 2), 2, 0, false);
    std::string text;
    int orientation = -1;
    {
        find_ha_barcode_handle* h = find_ha_barcode_handle_new(1);
        find_ha_barcode_set_type(h, 0, 1);
        find_ha_idescr d;
        d.pixels = p.bits.data(), d.width = int16_t(p.width), d.height = int16_t(p.height), d.pitch = int16_t(p.stride);
        char buf[16];
        EXPECT_EQ(find_ha_oriented_pdf417(h, &d, buf, 15, 0, &orientation), -32);
        EXPECT_EQ(h->h.work_level, 14);
        find_ha_barcode_handle_destroy(h);
    }
    {
        Reader r; // horizontal only: a transposed reading is refused even when decoded
        find_ha_barcode_set_orientation(r.h, 1, 5);
        EXPECT_EQ(r.read(transpose(p), true, text, &orientation), -17);
        EXPECT_EQ(r.read(p, false, text, &orientation), 11);
    }
    {
        Reader r; // capacity 1: nothing fits, the other direction is tried and reads nothing
        EXPECT_EQ(r.read(p, false, text, &orientation, 1), -14);
        EXPECT_EQ(orientation, 180);
        EXPECT_EQ(r.read(p, false, text, &orientation, 6), 5);
        EXPECT_EQ(text, "HELLO");
    }
    {
        Reader r; // 32-bit units: exactly the characters, no terminator
        find_ha_barcode_set_option(r.h, 1, 2);
        find_ha_idescr d;
        d.pixels = p.bits.data(), d.width = int16_t(p.width), d.height = int16_t(p.height), d.pitch = int16_t(p.stride);
        uint32_t units[20];
        std::fill(units, units + 20, 0xDEADu);
        EXPECT_EQ(find_ha_oriented_pdf417(r.h, &d, units, 19, 0, &orientation), 11);
        EXPECT_EQ(units[0], uint32_t('H'));
        EXPECT_EQ(units[10], uint32_t('D'));
        EXPECT_EQ(units[11], 0xDEADu);
    }
}

TEST(Pdf417Symbols, NoDataCodewordAndRunLinesFromTheCaller)
{
    // Level 3 leaves no data codeword in 4 x 4 cells: never decoded.
    Symbol s = make_symbol(6, 3, 2);
    s.rows = 4, s.columns = 4, s.level = 3;
    s.codewords.assign(16, 0);
    Reader r;
    std::string text;
    int orientation = 0;
    EXPECT_EQ(r.read(draw(s, 2, 0, false), false, text, &orientation), -14);

    // The run lines of a drawn page handed in directly.
    const Page p = draw(make_symbol(6, 3, 2), 2, 0, false);
    std::vector<std::vector<uint16_t>> lines(size_t(p.height));
    std::vector<const uint16_t*> ptrs;
    std::vector<int32_t> counts;
    for (int y = 0; y < p.height; ++y) {
        std::vector<uint16_t> tmp(size_t(p.width) + 1);
        const int n = arunlen(p.bits.data() + size_t(y) * size_t(p.stride), 0, p.width, tmp.data());
        lines[size_t(y)].assign(tmp.begin(), tmp.begin() + n);
        ptrs.push_back(lines[size_t(y)].data());
        counts.push_back(n);
    }
    char buf[64];
    find_ha_pdf417_set_work_depth(r.h, 100);
    EXPECT_EQ(r.h->h.work_level, 8);
    EXPECT_EQ(find_ha_pdf417_from_runs(r.h, &r.h->slots[1], ptrs.data(), counts.data(), p.width, p.height, buf, 64), 11);
    EXPECT_STREQ(buf, "HELLO WORLD");
    // Runs that add up past the line length are read without harm.
    for (auto& l : lines)
        for (auto& x : l)
            x = uint16_t(x * 700);
    EXPECT_LT(find_ha_pdf417_from_runs(r.h, &r.h->slots[1], ptrs.data(), counts.data(), p.width, p.height, buf, 64), 1);
    EXPECT_EQ(find_ha_pdf417_init_tables(), 0);
}

} // namespace
