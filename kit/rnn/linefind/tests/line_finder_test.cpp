// Line statistics, stroke widths, chains and the tree of lines on small fixtures; the whole
// line finder on pages stamped from a font no dictionary builder uses, judged by the ink
// boxes of the stamped lines.
#include "line_finder.h"
#include "line_statistics.h"
#include "text_element_candidate.h"
#include "segmentors.h"
#include "image/image.h"
#include "image/image_file.h"
#include "image/text_stamping.h"
#include "quad_tree_of_lines.h"
#include <boost/make_shared.hpp>
#include <boost/filesystem.hpp>
#include <fstream>
#include <unistd.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>

namespace fs = boost::filesystem;

namespace {
using namespace ocr_rnn;
using common::BasicBox;
using common::BasicImage;

BasicImage blank(int w, int h)
{
    BasicImage img(common::ImageSize{w, h}, common::IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.set_pixel(x, y, 0);
    return img;
}

void fill(BasicImage& img, int x0, int y0, int x1, int y1, unsigned v)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            img.set_pixel(x, y, v);
}

TEST(LineStatistics, RunAndSquareValues)
{
    const LineStatistics run(common::Run(3, 12), 5);
    EXPECT_EQ(run.box, BasicBox<double>(13, 6, 3, 5));
    EXPECT_FLOAT_EQ(run.sxx, 82.5f);
    EXPECT_FLOAT_EQ(run.syy, 0.0f);
    EXPECT_FLOAT_EQ(run.line_height_estimation(), 0.0f);

    BasicImage img = blank(20, 20);
    fill(img, 0, 0, 10, 10, 1);
    common::ConnectedComponentsOfImage ccs(img, true);
    ASSERT_EQ(ccs.components().size(), 1u);
    const LineStatistics sq(*ccs.components()[0], true);
    EXPECT_FLOAT_EQ(sq.mean.x, 4.0f);
    EXPECT_FLOAT_EQ(sq.mean.y, 4.0f);
    EXPECT_NEAR(sq.sxx, 825, 1e-3);
    EXPECT_NEAR(sq.syy, 825, 1e-3);
    EXPECT_NEAR(sq.line_height_estimation(), 7.1807, 1e-3);
    EXPECT_NEAR(sq.get_cut_height(4.5f, false), 9.0265, 1e-3);
    EXPECT_NEAR(sq.get_cut_height(4.5f, true), -1.0265, 1e-3);
    float score = 0;
    EXPECT_FALSE(run.is_likely_inside_line({5, 5}, score)); // no vertical spread
}

TEST(LineStatistics, PageSizedComponentKeepsItsSpread)
{
    // The background of an inverted A4 page: its squared coordinate sums pass 64 bits.
    const int w = 2480, h = 3508;
    BasicImage img = blank(w, h);
    fill(img, 0, 0, w, h, 1);
    common::ConnectedComponentsOfImage ccs(img, true);
    ASSERT_EQ(ccs.components().size(), 1u);
    const LineStatistics s(*ccs.components()[0], true);
    const double n = double(w) * h;
    EXPECT_NEAR(s.sxx / (n * (double(w) * w - 1) / 12), 1.0, 1e-3);
    EXPECT_NEAR(s.syy / (n * (double(h) * h - 1) / 12), 1.0, 1e-3);
    EXPECT_NEAR(s.line_height_estimation(), 2.5 * std::sqrt((double(h) * h - 1) / 12), 2.0);
}

// A bar 400 pixels long and 8 rows thick, rising or falling by slope; levelled by its own slope
// it is as thin as a level bar, and a point on it far from its centre is inside it.
class LevelledStatistics : public ::testing::TestWithParam<double> {};

TEST_P(LevelledStatistics, ABarLevelledByItsSlopeIsAsThinAsALevelOne)
{
    const double k = GetParam();
    BasicImage img = blank(440, 120);
    for (int x = 20; x < 420; ++x)
        for (int y = 0; y < 8; ++y)
            img.set_pixel(x, int(std::lround(60 + k * (x - 220))) + y - 4, 1);
    common::ConnectedComponentsOfImage ccs(img, true);
    ASSERT_EQ(ccs.components().size(), 1u);
    const LineStatistics raw(*ccs.components()[0], true);
    LineStatistics levelled = raw;
    levelled.level(float(k));
    EXPECT_EQ(levelled.box, raw.box) << "the box stays in picture pixels";
    EXPECT_EQ(levelled.nb_pixels, raw.nb_pixels);
    // Eight rows: about 2.5 x their spread of 2.3 rows, whatever the slope.
    EXPECT_NEAR(levelled.line_height_estimation(), 2.5 * std::sqrt((64.0 - 1) / 12), 1.0) << k;
    EXPECT_NEAR(levelled.skew_estimation(), 0.0, 2e-3) << k;
    // The bar's end, 190 pixels from its centre, on the levelled page.
    float score = 0;
    EXPECT_TRUE(levelled.is_likely_inside_line({410, float(60 + k * 190 - k * 410)}, score)) << score;
    // One bar height above the end is another line.
    EXPECT_FALSE(levelled.is_likely_inside_line({410, float(60 + k * 190 - k * 410 - 8)}, score)) << score;
    // Levelling back gives the picture's statistics again.
    levelled.level(float(-k));
    EXPECT_NEAR(levelled.syy, raw.syy, 1e-3 * std::max(1.0f, raw.syy));
    EXPECT_NEAR(levelled.sxy, raw.sxy, 1e-3 * std::max(1.0f, std::abs(raw.sxy)));
    EXPECT_NEAR(levelled.mean.y, raw.mean.y, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Slopes, LevelledStatistics, ::testing::Values(0.0, 0.0524, -0.0524, 0.0175, -0.0349, 0.1));

struct WidthCase {
    int h, w;
    float width, variance;
    int eroded;
};
class StrokeWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(StrokeWidth, SolidRectangles)
{
    const WidthCase c = GetParam();
    BasicImage img = blank(c.w + 4, c.h + 4);
    fill(img, 2, 2, 2 + c.w, 2 + c.h, 1);
    common::ConnectedComponentsOfImage ccs(img, true);
    TextElementCandidate e(*ccs.components()[0], 0);
    EXPECT_NEAR(e.get_local__average_stroke_width(), c.width, 1e-3);
    EXPECT_NEAR(e.get_stroke_width_variance(), c.variance, 1e-3);
    EXPECT_EQ(e.total_pixels_eroded(), c.eroded);
}
INSTANTIATE_TEST_SUITE_P(Rectangles, StrokeWidth,
    ::testing::Values(WidthCase{1, 10, 2, 0, 10}, WidthCase{2, 10, 2, 0, 20}, WidthCase{3, 10, 92.0f / 30, 312.0f / 30 - (92.0f / 30) * (92.0f / 30), 30},
                      WidthCase{4, 10, 3.6f, 0.64f, 40}, WidthCase{5, 10, 4.4f, 1.92f, 50}));

// The measure by erosion written plainly: a grid of the component's box from its runs, each
// step a new 3 x 3 erosion counting the pixels before and after, a halving every third step.
struct PlainWidth {
    float width = 0, variance = 0;
    int eroded = 0;
};

PlainWidth plain_stroke_width(const TextElementCandidate& e, const common::ConnectedComponent& component)
{
    const auto& b = e.get_local_bounding_box();
    int w = int(b.max_corner.x - b.min_corner.x), h = int(b.max_corner.y - b.min_corner.y);
    std::vector<uint8_t> px(size_t(w) * size_t(h), 0);
    const auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h ? px[size_t(y * w + x)] : 0; };
    for (const auto& r : runs_in_reading_order(component))
        for (int x = r.run.start; x <= r.run.end; ++x) {
            const int gx = x - int(b.min_corner.x), gy = r.line_coord - int(b.min_corner.y);
            if (gx >= 0 && gx < w && gy >= 0 && gy < h)
                px[size_t(gy * w + gx)] = 1;
        }
    int black = int(std::count(px.begin(), px.end(), uint8_t(1)));
    int zoom = 1, previous = 0, total = 0;
    int64_t d = 0, weight_total = 0, depth_sum = 0, square_sum = 0;
    for (int step = 1; black > 0; ++step) {
        std::vector<uint8_t> next(px.size(), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool all = y > 0 && y + 1 < h && x > 0 && x + 1 < w;
                for (int dy = -1; all && dy <= 1; ++dy)
                    for (int dx = -1; all && dx <= 1; ++dx)
                        all = at(x + dx, y + dy) != 0;
                next[size_t(y * w + x)] = all;
            }
        const int nb = int(std::count(px.begin(), px.end(), uint8_t(1)) - std::count(next.begin(), next.end(), uint8_t(1)));
        px = next;
        black -= nb;
        const int z = zoom, zn = z * z * nb;
        total += zn;
        const int64_t weight = std::max<int64_t>(0, int64_t(previous - zn) * d);
        depth_sum += weight * d;
        square_sum += d * weight * d;
        previous = zn;
        if (step % 3 == 0) {
            zoom *= 2;
            const int hw = std::max(1, (w + 1) / 2), hh = std::max(1, h / 2);
            std::vector<uint8_t> half(size_t(hw) * size_t(hh), 0);
            for (int y = 0; y < hh; ++y)
                for (int x = 0; x < hw; ++x)
                    half[size_t(y * hw + x)] = at(2 * x, 2 * y + 1) | at(2 * x + 1, 2 * y + 1);
            px = half, w = hw, h = hh;
            black = int(std::count(px.begin(), px.end(), uint8_t(1)));
        }
        d += z;
        weight_total += weight;
    }
    const int64_t last = int64_t(previous) * d;
    depth_sum += last * d;
    square_sum += d * last * d;
    const float denom = float(weight_total + last);
    PlainWidth out;
    out.width = 2 * float(depth_sum) / denom;
    out.variance = 4 * float(square_sum) / denom - out.width * out.width;
    out.eroded = total;
    return out;
}

// A picture of W x H of random pieces: rectangles, rings, ragged edges and specks.
BasicImage random_shapes(std::mt19937& rng, int W, int H)
{
    BasicImage img = blank(W, H);
    const int pieces = 1 + int(rng() % 6);
    for (int k = 0; k < pieces; ++k) {
        const int x0 = int(rng() % unsigned(W)), y0 = int(rng() % unsigned(H));
        const int x1 = std::min(W, x0 + 1 + int(rng() % unsigned(W))), y1 = std::min(H, y0 + 1 + int(rng() % unsigned(H)));
        fill(img, x0, y0, x1, y1, 1);
        if (rng() % 3 == 0 && x1 - x0 > 4 && y1 - y0 > 4)
            fill(img, x0 + 2, y0 + 2, x1 - 2, y1 - 2, 0); // a ring
    }
    for (int n = int(rng() % 200); n > 0; --n) // ragged edges and specks
        img.set_pixel(int(rng() % unsigned(W)), int(rng() % unsigned(H)), rng() % 2);
    return img;
}

// Every component of the picture measures as the plain erosion measures it, to the bit; the
// number of components measured.
int expect_plain_measures(const BasicImage& img, const std::string& what)
{
    common::ConnectedComponentsOfImage ccs(img, true);
    int measured = 0;
    for (const auto& c : ccs.components()) {
        TextElementCandidate e(*c, 0);
        const PlainWidth want = plain_stroke_width(e, *c);
        EXPECT_EQ(e.get_local__average_stroke_width(), want.width) << what;
        EXPECT_EQ(e.get_stroke_width_variance(), want.variance) << what;
        EXPECT_EQ(e.total_pixels_eroded(), want.eroded) << what;
        ++measured;
    }
    return measured;
}

// Shapes of every kind (strokes one pixel wide, blobs deep enough to be halved twice, rings,
// ragged edges, single pixels): the measure is the plain one to the bit.
TEST(StrokeWidth, RandomShapesMeasureAsThePlainErosion)
{
    std::mt19937 rng(87);
    int measured = 0;
    for (int round = 0; round < 60; ++round) {
        const int W = 8 + int(rng() % 90), H = 8 + int(rng() % 70);
        measured += expect_plain_measures(random_shapes(rng, W, H), "round " + std::to_string(round));
    }
    EXPECT_GT(measured, 300);
}

// The measure keeps a row's pixels 32 to a word: boxes whose widths end on either side of a
// word's edge, and solid bars that fill whole words, where a pixel's neighbours lie in the next
// word or past the box.
TEST(StrokeWidth, BoxesAcrossWordEdgesMeasureAsThePlainErosion)
{
    std::mt19937 rng(311);
    for (const int W : {31, 32, 33, 34, 63, 64, 65, 66, 95, 96, 97, 129}) {
        for (int round = 0; round < 4; ++round)
            expect_plain_measures(random_shapes(rng, W, 12 + int(rng() % 40)), "width " + std::to_string(W));
        BasicImage bar = blank(W, 30);
        fill(bar, 0, 4, W, 26, 1);
        EXPECT_EQ(expect_plain_measures(bar, "bar " + std::to_string(W)), 1);
    }
}

// Components of a row of small squares, left to right, with ids in creation order.
struct Row {
    BasicImage img = blank(200, 60);
    std::unique_ptr<common::ConnectedComponentsOfImage> ccs;
    explicit Row(int n)
    {
        for (int i = 0; i < n; ++i)
            fill(img, 10 + 20 * i, 10, 20 + 20 * i, 22, 1);
        ccs = std::make_unique<common::ConnectedComponentsOfImage>(img, true);
    }
};

TEST(Chains, MergeSortDisconnectKeepOrderAndStatistics)
{
    Row row(5);
    QuadTreeOfLines tree(BasicBox<double>(200, 60, 0, 0), "t");
    std::vector<TextElementCandidate*> e;
    for (auto* c : row.ccs->components())
        e.push_back(&tree.create_element(*c));
    std::sort(e.begin(), e.end(), [](auto* a, auto* b) { return a->get_local_stats().mean.x < b->get_local_stats().mean.x; });
    for (auto* x : e)
        tree.insert_line(x);
    // Merge right to left: the leftmost always survives.
    TextElementCandidate* head = e[4];
    for (int i = 3; i >= 0; --i)
        head = tree.merge_in_reading_order(e[size_t(i)], head, 2);
    EXPECT_EQ(head, e[0]);
    EXPECT_EQ(head->nb_elems_in_line(), 5);
    EXPECT_TRUE(head->is_in_reading_order(2));
    EXPECT_TRUE(head->check_line_stats());
    EXPECT_EQ(head->get_line_stats().nb_pixels, 5 * 120);
    EXPECT_TRUE(tree.check_consistency(2));
    EXPECT_EQ(tree.lines.size(), 1u);
    // Taking the head out makes the second element the head, in the index too.
    tree.disconnect_from_line(e[0], e[0]);
    EXPECT_TRUE(tree.is_line(e[1]));
    EXPECT_FALSE(tree.is_line(e[0]));
    EXPECT_EQ(e[1]->nb_elems_in_line(), 4);
    EXPECT_TRUE(tree.check_consistency(2));
    tree.switch_mode(LINE_BOUNDING_BOX);
    EXPECT_TRUE(tree.check_consistency(2));
}

TEST(Chains, ChecksCatchBrokenState)
{
    Row row(3);
    QuadTreeOfLines tree(BasicBox<double>(200, 60, 0, 0), "t");
    std::vector<TextElementCandidate*> e;
    for (auto* c : row.ccs->components()) {
        e.push_back(&tree.create_element(*c));
        tree.insert_line(e.back());
    }
    ASSERT_TRUE(tree.check_consistency(2));
    // A head in the index but also among the images.
    tree.images.insert(e[0]);
    EXPECT_FALSE(tree.check_consistency(2));
    tree.images.erase(e[0]);
    // A head that left the index but not the set of lines.
    tree.tree.remove(e[1]);
    EXPECT_FALSE(tree.check_consistency(2));
    tree.tree.insert(e[1]);
    EXPECT_TRUE(tree.check_consistency(2));
    // A chain out of reading order.
    e[2]->connect(e[1]);
    tree.remove_line(e[1]);
    EXPECT_FALSE(e[2]->is_in_reading_order(2));
    EXPECT_FALSE(tree.check_consistency(2));
    // A link that points back at itself.
    TextElementCandidate* saved = e[0]->next;
    e[0]->next = e[0];
    EXPECT_TRUE(e[0]->has_loop());
    EXPECT_FALSE(e[0]->check_line_stats());
    e[0]->next = saved;
}

TEST(Jobs, EveryFailureReachesTheCallerAsKitError)
{
    for (int threads : {1, 2, 4}) {
        std::atomic<int> ran{0};
        std::vector<std::function<void()>> jobs{[&] { ++ran; }, [&] { ++ran; throw std::runtime_error("disk full"); },
                                                [&] { ++ran; throw std::bad_alloc(); }, [&] { ++ran; }};
        try {
            run_jobs(jobs, threads);
            ADD_FAILURE() << "no error with " << threads << " threads";
        } catch (const common::KitError& e) {
            EXPECT_NE(std::string(e.what()).find("disk full"), std::string::npos) << e.what();
        }
        EXPECT_EQ(ran.load(), 4); // the other jobs still ran: no thread was left behind
    }
}

// ---- whole pages ----

struct Stamped {
    BasicImage page;
    std::vector<BasicBox<double>> truth; // ink box of each stamped line
};

BasicBox<double> ink_box(const BasicImage& img, int x0, int y0, int x1, int y1, unsigned ink)
{
    int a = x1, b = y1, c = x0 - 1, d = y0 - 1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (img.get_pixel(x, y) == ink)
                a = std::min(a, x), b = std::min(b, y), c = std::max(c, x), d = std::max(d, y);
    return BasicBox<double>(c + 1, d + 1, a, b);
}

void init_font()
{
    static bool done = [] {
        common::set_text_stamping_font_candidates({"/usr/share/fonts/truetype/gentium-basic/GenBasR.ttf",
                                                   "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"});
        return true;
    }();
    (void)done;
}

const char* const sentences[] = {
    "Quietly the harbour lights were fading over",
    "seven grey ships that waited for the morning",
    "tide, while bakers opened their warm shops",
    "and the first trams rang along the avenue.",
    "Nobody spoke of the storm that had passed;",
    "children gathered shells by the broken pier",
};

// Lines of text at the given size, one column or two, with an optional inverted band.
Stamped stamp_page(int columns, int size, bool inverted_band)
{
    init_font();
    Stamped s{blank(2400, 1400), {}};
    const int pitch = size * 300 / 72 * 17 / 10;
    const int col_w = 2400 / columns;
    for (int c = 0; c < columns; ++c)
        for (int i = 0; i < 5; ++i) {
            const int x = c * col_w + 60, y = 60 + i * pitch;
            std::string text = sentences[(i + c) % 6];
            if (columns == 2)
                text = text.substr(0, 22);
            common::print_text(s.page, text, {double(x), double(y)}, size, 0, "");
            s.truth.push_back(ink_box(s.page, c * col_w, y - pitch / 4, (c + 1) * col_w, y + pitch * 3 / 4, 1));
        }
    if (inverted_band) {
        const int y = 60 + 5 * pitch + 40;
        fill(s.page, 40, y - 30, 2360, y + pitch, 1);
        BasicImage line = blank(2200, pitch);
        common::print_text(line, sentences[5], {10.0, 10.0}, size, 0, "");
        for (int yy = 0; yy < pitch; ++yy)
            for (int xx = 0; xx < 2200; ++xx)
                if (line.get_pixel(xx, yy))
                    s.page.set_pixel(100 + xx, y + yy, 0);
        s.truth.push_back(ink_box(s.page, 100, y, 2300, y + pitch, 0));
    }
    return s;
}

double iou(const BasicBox<double>& a, const BasicBox<double>& b)
{
    const double w = std::min(a.max_corner.x, b.max_corner.x) - std::max(a.min_corner.x, b.min_corner.x);
    const double h = std::min(a.max_corner.y, b.max_corner.y) - std::max(a.min_corner.y, b.min_corner.y);
    if (w <= 0 || h <= 0)
        return 0;
    const auto area = [](const BasicBox<double>& x) { return (x.max_corner.x - x.min_corner.x) * (x.max_corner.y - x.min_corner.y); };
    return w * h / (area(a) + area(b) - w * h);
}

std::vector<BasicBox<double>> found_lines(const BasicSegmentedText& t)
{
    std::vector<BasicBox<double>> out;
    for (LineId l = t.get_first_line(); !l.is_null(); l = t.get_next_line(l))
        out.push_back(t.get_bounding_box(l));
    // Inverted lines form a chain of their own after the black lines.
    for (size_t i = 0; i < t.lines.size(); ++i)
        if (t.lines[i].is_inverted && (i == 0 || !t.lines[i - 1].is_inverted))
            for (LineId l{int32_t(i)}; !l.is_null(); l = t.get_next_line(l))
                out.push_back(t.get_bounding_box(l));
    return out;
}

struct PageCase {
    const char* name;
    int columns, size;
    bool inverted;
};
class Pages : public ::testing::TestWithParam<PageCase> {};

TEST_P(Pages, EveryStampedLineFoundOnceInReadingOrderWithAnyThreadCount)
{
    const PageCase c = GetParam();
    const Stamped s = stamp_page(c.columns, c.size, c.inverted);
    std::vector<BasicBox<double>> first;
    for (int threads : {1, 2, 4}) {
        BasicSegmentedText h, v;
        v.global_text_direction = common::TextDirection(3); // must stay as it is
        LineFinderSettings settings;
        settings.nb_threads = threads;
        std::shared_mutex mutex;
        LineFinder(settings, mutex).segment(s.page, s.page, h, v);
        EXPECT_TRUE(v.lines.empty());
        EXPECT_EQ(int(v.global_text_direction), 3);
        const auto lines = found_lines(h);
        if (threads == 1) {
            first = lines;
            ASSERT_EQ(lines.size(), s.truth.size()) << c.name;
            // Black lines in reading order (top to bottom, columns side by side left to right),
            // then the inverted line.
            for (size_t i = 0; i < s.truth.size(); ++i) {
                size_t expect = i;
                if (c.columns == 2 && i < 10)
                    expect = (i % 2) * 5 + i / 2;
                EXPECT_GE(iou(lines[i], s.truth[expect]), 0.75) << c.name << " line " << i;
            }
        } else {
            EXPECT_EQ(lines, first) << c.name << " with " << threads << " threads";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stamped, Pages,
    ::testing::Values(PageCase{"one_column", 1, 12, false}, PageCase{"two_columns", 2, 12, false},
                      PageCase{"large_type", 1, 16, false}, PageCase{"small_type", 1, 9, false},
                      PageCase{"white_on_black", 1, 12, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A ruled table under a line of text: each cell's words are a line of their own, none lost to
// the paper of its cell, none reaching over a rule (a row taken across its cells reads the
// rules as brackets).
struct TableCase {
    const char* name;
    int rows, size;
};
class RuledTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(RuledTables, CellsAreLinesOfTheirOwnAndNoLineCrossesARule)
{
    init_font();
    const TableCase c = GetParam();
    BasicImage page = blank(2000, 1200);
    common::print_text(page, sentences[0], {200.0, 60.0}, c.size, 0, "");
    const char* const words[][3] = {{"harbour", "Nr.", "rate"}, {"ships", "15", "3,1"}, {"bakers", "221", "6,9"},
                                    {"trams", "736", "8,7"}};
    const int pitch = c.size * 300 / 72 * 14 / 10, rule = 3, top = 60 + 2 * pitch;
    const int edges[] = {200, 700, 1000, 1300};
    for (int x : edges)
        fill(page, x, top, x + rule, top + c.rows * pitch + rule, 1);
    for (int r = 0; r <= c.rows; ++r)
        fill(page, edges[0], top + r * pitch, edges[3] + rule, top + r * pitch + rule, 1);
    std::vector<BasicBox<double>> cells;
    for (int r = 0; r < c.rows; ++r)
        for (int k = 0; k < 3; ++k) {
            const int x0 = edges[k] + rule, y0 = top + r * pitch + rule;
            common::print_text(page, words[r][k], {double(x0 + 30), double(y0 + pitch / 8)}, c.size, 0, "");
            cells.push_back(ink_box(page, x0 + 2, y0 + 2, edges[k + 1] - 2, y0 + pitch - rule - 2, 1));
        }
    BasicSegmentedText h, v;
    LineFinderSettings settings;
    std::shared_mutex mutex;
    LineFinder(settings, mutex).segment(page, page, h, v);
    const auto lines = found_lines(h);
    for (const BasicBox<double>& cell : cells) {
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const BasicBox<double>& l) { return iou(l, cell) >= 0.6; });
        EXPECT_TRUE(found) << c.name << " cell at " << cell.min_corner.x << "," << cell.min_corner.y;
    }
    for (const BasicBox<double>& l : lines)
        for (int x : {edges[1], edges[2]})
            if (l.min_corner.y > top)
                EXPECT_FALSE(l.min_corner.x < x && l.max_corner.x > x + rule)
                    << c.name << " line " << l.min_corner.x << "," << l.min_corner.y << " crosses the rule at " << x;
}

INSTANTIATE_TEST_SUITE_P(Stamped, RuledTables,
    ::testing::Values(TableCase{"four_rows", 4, 10}, TableCase{"two_rows_large_type", 2, 14},
                      TableCase{"four_rows_small_type", 4, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pages, BothDirectionsFillTheVerticalTextTooTheSameWithAnyThreadCount)
{
    const Stamped s = stamp_page(1, 12, true);
    std::shared_mutex mutex;
    LineFinderSettings only_h;
    BasicSegmentedText h0, v0;
    LineFinder(only_h, mutex).segment(s.page, s.page, h0, v0);
    std::vector<BasicBox<double>> vertical_first;
    for (int threads : {1, 4}) {
        LineFinderSettings both;
        both.text_direction = 3;
        both.nb_threads = threads;
        BasicSegmentedText h, v;
        LineFinder(both, mutex).segment(s.page, s.page, h, v);
        EXPECT_EQ(found_lines(h), found_lines(h0)) << threads << " threads";
        EXPECT_EQ(int(v.global_text_direction), 1);
        EXPECT_EQ(v.binarized_image, &s.page);
        const auto vertical = found_lines(v);
        if (threads == 1)
            vertical_first = vertical;
        else
            EXPECT_EQ(vertical, vertical_first);
        // Every line record of the vertical text is a chain of blobs ending in -1.
        for (const auto& line : v.lines) {
            int blobs = 0;
            for (BlobId b = v.get_first_blob(WordId(line.first_word.id)); !b.is_null(); b = v.get_next_blob(b))
                ASSERT_LT(++blobs, 10000);
            EXPECT_GT(blobs, 0);
        }
    }
}

TEST(Pages, NarrowGutterKeepsColumnsApart)
{
    init_font();
    Stamped s{blank(2400, 340), {}};
    // Left column, then a right column one line height (and a bit) further on the same rows.
    for (int row = 0; row < 3; ++row) {
        const int y = 40 + row * 100;
        common::print_text(s.page, sentences[row], {40.0, double(y)}, 12, 0, "");
        const BasicBox<double> left = ink_box(s.page, 0, y - 20, 1300, y + 80, 1);
        const int gutter = int((left.max_corner.y - left.min_corner.y) * 1.15);
        const int x = int(left.max_corner.x) + gutter;
        common::print_text(s.page, sentences[row + 3], {double(x), double(y)}, 12, 0, "");
        s.truth.push_back(left);
        s.truth.push_back(ink_box(s.page, x - 5, y - 20, 2400, y + 80, 1));
    }
    BasicSegmentedText h, v;
    std::shared_mutex mutex;
    LineFinder(LineFinderSettings{}, mutex).segment(s.page, s.page, h, v);
    const auto lines = found_lines(h);
    ASSERT_EQ(lines.size(), s.truth.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_GE(iou(lines[i], s.truth[i]), 0.75) << "line " << i;
}

// Two columns a narrow gutter apart: every row's line of each column is found on its own,
// however close the columns stand (the line probes reach across a gutter narrower than a
// letter or two). One column whose rows leave a space as wide at one place for a few rows
// only (a river of justified type) keeps its lines whole.
TEST(Pages, LinesStopAtAColumnGutterAndCrossARiver)
{
    init_font();
    const int size = 10, rows = 10, pitch = 72;
    struct Case {
        const char* name;
        double gutter;  // in letter heights (the stamped rows' ink height)
        int river_rows; // one column: rows with the gap, the others run across it; 0: two columns
    };
    const Case cases[] = {
        {"gutter of 0.6 letter heights", 0.6, 0},
        {"gutter of 0.9 letter heights", 0.9, 0},
        {"gutter of 1.2 letter heights", 1.2, 0},
        {"river over three rows", 0.6, 3},
        {"river over five rows", 0.6, 5},
    };
    // The column: as wide as the widest sentence.
    double column = 0, letter = 0;
    for (const char* text : sentences) {
        BasicImage probe = blank(2400, 200);
        common::print_text(probe, text, {40.0, 60.0}, size, 0, "");
        const BasicBox<double> ink = ink_box(probe, 0, 0, 2400, 200, 1);
        column = std::max(column, ink.max_corner.x - 40);
        letter = std::max(letter, ink.max_corner.y - ink.min_corner.y);
    }
    for (const Case& c : cases) {
        Stamped s{blank(2400, rows * pitch + 120), {}};
        const double right_x0 = 40 + column + c.gutter * letter;
        for (int r = 0; r < rows; ++r) {
            const int y = 60 + r * pitch;
            // The rows of a river: the widest sentence on the left, so that the gap is as narrow
            // as the gutter on each of them.
            const int k = c.river_rows ? 1 : r % 6;
            const std::string left = sentences[k], right = sentences[(k + 1) % 6];
            if (c.river_rows && !(r >= 3 && r < 3 + c.river_rows)) {
                common::print_text(s.page, left + " " + right, {40.0, double(y)}, size, 0, "");
                s.truth.push_back(ink_box(s.page, 0, y - pitch / 3, 2400, y + pitch * 2 / 3, 1));
                continue;
            }
            common::print_text(s.page, left, {40.0, double(y)}, size, 0, "");
            const BasicBox<double> l = ink_box(s.page, 0, y - pitch / 3, int(right_x0) - 2, y + pitch * 2 / 3, 1);
            common::print_text(s.page, right, {right_x0, double(y)}, size, 0, "");
            const BasicBox<double> rb = ink_box(s.page, int(right_x0) - 2, y - pitch / 3, 2400, y + pitch * 2 / 3, 1);
            if (c.river_rows) {
                s.truth.push_back(BasicBox<double>(rb.max_corner.x, std::max(l.max_corner.y, rb.max_corner.y), l.min_corner.x,
                                                   std::min(l.min_corner.y, rb.min_corner.y)));
            } else {
                s.truth.push_back(l);
                s.truth.push_back(rb);
            }
        }
        BasicSegmentedText h, v;
        std::shared_mutex mutex;
        LineFinder(LineFinderSettings{}, mutex).segment(s.page, s.page, h, v);
        const auto lines = found_lines(h);
        EXPECT_EQ(lines.size(), s.truth.size()) << c.name;
        for (size_t i = 0; i < std::min(lines.size(), s.truth.size()); ++i)
            EXPECT_GE(iou(lines[i], s.truth[i]), 0.75) << c.name << ", line " << i;
    }
}

// A row of justified type whose word spaces are a letter height or two wide, amid rows of
// ordinary spacing that run across its spaces, is one line, not one line a word.
TEST(Pages, AJustifiedRowOfWideSpacesIsOneLine)
{
    init_font();
    const int size = 10, rows = 9, pitch = 72, wide_row = 4;
    for (int spaces : {1, 3, 5}) {
        Stamped s{blank(2400, rows * pitch + 120), {}};
        for (int r = 0; r < rows; ++r) {
            const int y = 60 + r * pitch;
            std::string text = std::string(sentences[r % 6]) + " " + sentences[(r + 1) % 6];
            if (r == wide_row) {
                text = sentences[r % 6];
                for (size_t at = 0; (at = text.find(' ', at)) != std::string::npos; at += size_t(spaces))
                    text.replace(at, 1, std::string(size_t(spaces), ' '));
            }
            common::print_text(s.page, text, {40.0, double(y)}, size, 0, "");
            s.truth.push_back(ink_box(s.page, 0, y - pitch / 3, 2400, y + pitch * 2 / 3, 1));
        }
        BasicSegmentedText h, v;
        std::shared_mutex mutex;
        LineFinder(LineFinderSettings{}, mutex).segment(s.page, s.page, h, v);
        const auto lines = found_lines(h);
        EXPECT_EQ(lines.size(), s.truth.size()) << spaces << " spaces";
        for (size_t i = 0; i < std::min(lines.size(), s.truth.size()); ++i)
            EXPECT_GE(iou(lines[i], s.truth[i]), 0.75) << spaces << " spaces, line " << i;
    }
}

// The small marks that the tests of text set aside (a full stop or a hyphen a few pixels tall,
// a dash, an accent stamped apart from its capital, a list item's bullet) belong to the box of
// their line: a reader that cuts the line at its box otherwise loses them.
TEST(Pages, ALineBoxHoldsItsEndMarksAndAccents)
{
    init_font();
    struct Case {
        const char* name;
        const char* row; // the row of the mark, between rows of plain text
        int size;
    };
    const Case cases[] = {
        {"full stop at 9 pt", "and the first trams rang along the avenue.", 9},
        {"full stop at 7 pt", "and the first trams rang along the avenue.", 7},
        {"three dots", "and the first trams rang along the avenue...", 8},
        {"hyphen at the end", "and the first trams rang along the ave-", 8},
        {"spaced dash at the end", "and the first trams rang along the avenue \u2014", 9},
        {"dash after a justified line's wide space", "and the first trams rang along the avenue   \u2014", 10},
        {"dash after a wide space at 12 pt", "and the first trams rang along the avenue   \u2014", 12},
        {"a page's number between dashes", "\u2013 57 \u2013", 10},
        {"one figure between dashes", "\u2013 3 \u2013", 9},
        {"accent over the first capital", "\u00c9lan of the first trams along the avenue", 12},
        {"bullet before a list item", "\u2022    and the first trams rang along the avenue", 9},
        {"dash before a list item", "\u2013  and the first trams rang along the avenue", 8},
    };
    for (const Case& c : cases) {
        const int pitch = c.size * 300 / 72 * 17 / 10, rows = 5, marked = 2;
        Stamped s{blank(2400, rows * pitch + 120), {}};
        for (int r = 0; r < rows; ++r) {
            const int y = 60 + r * pitch;
            common::print_text(s.page, r == marked ? c.row : sentences[r], {40.0, double(y)}, c.size, 0, "");
            s.truth.push_back(ink_box(s.page, 0, y - pitch / 3, 2400, y + pitch * 2 / 3, 1));
        }
        BasicSegmentedText h, v;
        std::shared_mutex mutex;
        LineFinder(LineFinderSettings{}, mutex).segment(s.page, s.page, h, v);
        const auto lines = found_lines(h);
        ASSERT_EQ(lines.size(), s.truth.size()) << c.name;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(lines[i].min_corner.x, s.truth[i].min_corner.x) << c.name << ", line " << i;
            EXPECT_GE(lines[i].max_corner.x, s.truth[i].max_corner.x) << c.name << ", line " << i;
            EXPECT_LE(lines[i].min_corner.y, s.truth[i].min_corner.y) << c.name << ", line " << i;
            EXPECT_GE(iou(lines[i], s.truth[i]), 0.75) << c.name << ", line " << i;
        }
    }
}

TEST(Pages, BlankPageGivesClearedTextWithImagesAndDirection)
{
    const BasicImage page = blank(300, 200);
    BasicSegmentedText h;
    h.lines.emplace_back();
    LineFinderSettings settings;
    std::shared_mutex mutex;
    BasicSegmentedText v;
    LineFinder(settings, mutex).segment(page, page, h, v);
    EXPECT_TRUE(h.lines.empty());
    EXPECT_EQ(h.binarized_image, &page);
    EXPECT_EQ(int(h.global_text_direction), 2);
}

TEST(Segmentor, CloneKeepsSettingsWithOneThread)
{
    SimilarityOfErosionProfileSegmentor seg;
    seg.set_nb_threads(4);
    seg.set_text_direction(common::TextDirection(3));
    seg.set_debug_mode(true);
    auto copy = boost::dynamic_pointer_cast<SimilarityOfErosionProfileSegmentor>(seg.clone(false));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->nb_threads, 1);
    EXPECT_EQ(copy->text_direction, 3);
    EXPECT_TRUE(copy->debug);
}

TEST(Pages, AJobThatCannotWriteItsLogFailsTheCallWithAKitError)
{
    const Stamped s = stamp_page(1, 12, false);
    for (int threads : {1, 4}) {
        LineFinderSettings settings;
        settings.debug = true;
        settings.debug_log_dir = "/nonexistent-folder/linefind";
        settings.nb_threads = threads;
        settings.text_direction = 3;
        BasicSegmentedText h, v;
        std::shared_mutex mutex;
        try {
            LineFinder(settings, mutex).segment(s.page, s.page, h, v);
            ADD_FAILURE() << "no error with " << threads << " threads";
        } catch (const common::KitError& e) {
            EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/linefind"), std::string::npos) << e.what();
        }
    }
}

TEST(Pages, GreyInputIsRefusedClearly)
{
    BasicImage grey(common::ImageSize{20, 20}, common::IMAGE_TYPE_GREY, 300, 300);
    BasicSegmentedText h, v;
    LineFinderSettings settings;
    std::shared_mutex mutex;
    EXPECT_THROW(LineFinder(settings, mutex).segment(grey, grey, h, v), common::KitError);
}
} // namespace

// In debug mode the line finder leaves its pictures and logs in the folder its settings name,
// the same whether one thread or four build the lines; without a folder it writes nothing
// anywhere (never beside the input), and out of debug mode nothing at all.
TEST(Pages, DebugPicturesAndLogsGoToTheDebugFolderOnly)
{
    const Stamped s = stamp_page(1, 12, true);
    const fs::path root = fs::temp_directory_path() / ("linefind-debug-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "cwd");
    struct Cwd { // back where the test started, however it ends
        fs::path before = fs::current_path();
        ~Cwd() { fs::current_path(before); }
    } cwd;
    fs::current_path(root / "cwd");
    const std::vector<std::string> pictures = {"before_merge.png", "before_merge_inverted.png",
        "before_merge_vertical.png", "before_merge_inverted_vertical.png", "after_merge.png",
        "after_cutting_regular.png", "after_cutting_inverted.png", "after_cutting_regular_vertical.png",
        "after_filtering.png", "after_filtering_vertical.png"};
    const std::vector<std::string> logs = {"cut_big_sccs_that_cross_a_line_regular.log",
        "merge_inverted_to_linesregular.log", "merge_inverted_to_linesregular_vertical.log"};
    for (int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        LineFinderSettings settings;
        settings.text_direction = 3;
        settings.nb_threads = threads;
        settings.debug = true;
        settings.debug_log_dir = root / ("dbg" + std::to_string(threads));
        fs::create_directories(settings.debug_log_dir);
        std::shared_mutex mutex;
        BasicSegmentedText h, v;
        LineFinder(settings, mutex).segment(s.page, s.page, h, v);
        for (const auto& name : pictures) {
            const fs::path p = settings.debug_log_dir / name;
            ASSERT_TRUE(fs::exists(p)) << name;
            const auto picture = common::read_image(p);
            EXPECT_EQ(picture.width(), s.page.width()) << name;
            EXPECT_EQ(picture.height(), s.page.height()) << name;
        }
        for (const auto& name : logs)
            EXPECT_TRUE(fs::exists(settings.debug_log_dir / name)) << name;
        // The inverted line overlaps nothing of the page's own lines here: its log holds no
        // decision, the cutting log says what it looked at.
        std::ifstream cut((settings.debug_log_dir / logs[0]).string());
        const std::string text((std::istreambuf_iterator<char>(cut)), {});
        EXPECT_NE(text.find("found elements intersecting candidate "), std::string::npos);
    }
    // Debug on without a folder, and debug off: nothing written, here or anywhere else.
    for (const bool debug : {true, false}) {
        LineFinderSettings settings;
        settings.debug = debug;
        if (!debug)
            settings.debug_log_dir = root / "off";
        std::shared_mutex mutex;
        BasicSegmentedText h, v;
        LineFinder(settings, mutex).segment(s.page, s.page, h, v);
    }
    EXPECT_TRUE(fs::is_empty(root / "cwd")) << "written beside the input";
    EXPECT_FALSE(fs::exists(root / "off"));
    fs::remove_all(root / "dbg1");
    fs::remove_all(root / "dbg4");
}

// A set's picture: an empty set is the white page; a line's pixels and box are drawn in its
// colour, the paper outside its box stays white.
TEST(QuadTreePictures, ASetIsDrawnOverItsBoxes)
{
    const fs::path dir = fs::temp_directory_path() / ("quad-pictures-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    common::BasicImage page(common::ImageSize{120, 80}, common::IMAGE_TYPE_BINARY, 300, 300);
    page.set_all_pixels_to_white();
    for (int y = 30; y < 50; ++y)
        for (int x = 40; x < 44; ++x)
            page.set_pixel(x, y, 1);
    auto runs = boost::make_shared<common::ImageAsRuns>(page);
    common::ConnectedComponentsOfImage ccs(runs);
    QuadTreeOfLines tree(BasicBox<double>(120, 80, 0, 0), "regular");
    tree.print_lines(dir / "empty.png", 2, true);
    ASSERT_EQ(ccs.components().size(), 1u);
    tree.insert_line(&tree.create_element(*ccs.components().front()));
    tree.print_lines(dir / "one.png", 2, true);
    auto count = [](const common::Image& picture, int x0, int x1, int y0, int y1) {
        // The file reader gives a picture without colours back as grey, or bilevel.
        const unsigned white = picture.type() == common::IMAGE_TYPE_RGB    ? 0xFFFFFFu
                               : picture.type() == common::IMAGE_TYPE_GREY ? 255u
                                                                           : 0u;
        int marked = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                marked += picture.get_pixel(x, y) != white;
        return marked;
    };
    const auto white = common::read_image(dir / "empty.png");
    ASSERT_EQ(white.width(), 120);
    ASSERT_EQ(white.height(), 80);
    EXPECT_EQ(count(white, 0, 120, 0, 80), 0);
    const auto one = common::read_image(dir / "one.png");
    EXPECT_GT(count(one, 40, 44, 30, 50), 4 * 20 / 2) << "the line's pixels and box (its id over a corner)";
    EXPECT_EQ(count(one, 60, 120, 0, 80), 0) << "nothing beside its box but its id";
    fs::remove_all(dir);
}
