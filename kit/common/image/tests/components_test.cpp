// Connected components compared exactly with OpenCV's labelling.
#include "image/connected_components.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <map>
#include <random>
#include <set>
#include <tuple>

using namespace common;

namespace {

BasicImage from_rows(const std::vector<std::string>& rows)
{
    BasicImage image({ int(rows[0].size()), int(rows.size()) }, IMAGE_TYPE_BINARY, 300, 300);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            image.set_pixel(int(x), int(y), rows[y][x] == '#');
    return image;
}

// Random noise at several densities and a page-like picture: text-sized blobs, rules, a frame.
BasicImage random_page(int h, int w, unsigned seed, int kind)
{
    BasicImage image({ w, h }, IMAGE_TYPE_BINARY, 300, 300);
    std::mt19937 rng(seed);
    if (kind < 3) {
        const int density[] = {2, 4, 9};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.set_pixel(x, y, rng() % density[kind] == 0);
        return image;
    }
    for (int x = 5; x < w - 5; ++x) { // frame and a rule
        image.set_pixel(x, 2, 1);
        image.set_pixel(x, h - 3, 1);
        image.set_pixel(x, h / 2, 1);
    }
    for (int y = 2; y < h - 2; ++y) {
        image.set_pixel(5, y, 1);
        image.set_pixel(w - 6, y, 1);
    }
    for (int line = 8; line + 12 < h - 4; line += 16)
        for (int x = 10; x + 8 < w - 8; x += 9) {
            const int gh = 5 + int(rng() % 7), gw = 3 + int(rng() % 5);
            for (int k = 0; k < gh * gw / 2; ++k)
                image.set_pixel(x + int(rng() % gw), line + int(rng() % gh), 1);
        }
    return image;
}

cv::Mat to_mat(const BasicImage& image)
{
    cv::Mat m(image.height(), image.width(), CV_8U);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            m.at<uint8_t>(y, x) = image.get_pixel(x, y) ? 255 : 0;
    return m;
}

using Stats = std::tuple<int, int, int, int, int>; // left, top, width, height, area

TEST(ConnectedComponents, AgreeExactlyWithOpenCV)
{
    struct Case {
        int h, w, kind;
        unsigned seed;
    } cases[] = {{40, 50, 0, 1}, {64, 100, 1, 2}, {33, 71, 2, 3}, {120, 200, 3, 4}, {1, 90, 1, 5}, {90, 1, 1, 6},
                 {300, 257, 1, 7}, {200, 333, 3, 8}, {400, 500, 0, 9}};
    for (int connectivity : {8, 4})
    for (const auto& c : cases) {
        const BasicImage image = random_page(c.h, c.w, c.seed, c.kind);
        ConnectedComponentsOfImage components(image, true, connectivity);
        auto labels = components.get_labeled_image(c.h, c.w);
        std::multiset<Stats> ours;
        for (ConnectedComponent* cc : components) {
            const auto b = cc->get_bounding_box();
            ours.emplace(b.left(), b.top(), b.right() - b.left(), b.bottom() - b.top(), cc->nb_pixels());
        }
        cv::Mat cv_labels, stats, centroids;
        const int n = cv::connectedComponentsWithStats(to_mat(image), cv_labels, stats, centroids, connectivity, CV_32S);
        std::multiset<Stats> theirs;
        for (int i = 1; i < n; ++i)
            theirs.emplace(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                           stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT),
                           stats.at<int>(i, cv::CC_STAT_AREA));
        EXPECT_EQ(ours, theirs) << c.h << "x" << c.w << " kind " << c.kind << " connectivity " << connectivity;
        // The two labellings are the same partition of the pixels.
        std::map<int, int> ours_to_cv, cv_to_ours;
        bool same = true;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const int a = (*labels)[size_t(y) * c.w + x], b = cv_labels.at<int>(y, x);
                if ((a == 0) != (b == 0))
                    same = false;
                if (a && (ours_to_cv.emplace(a, b).first->second != b || cv_to_ours.emplace(b, a).first->second != a))
                    same = false;
            }
        EXPECT_TRUE(same) << c.h << "x" << c.w;
    }
}

TEST(ConnectedComponents, RunsOfRows)
{
    unsigned char row[4] = {0x3C, 0xF0, 0, 0};
    LineOfRuns line;
    line.init(row, 0, 16);
    EXPECT_EQ(line.runs, (std::vector<common::Run>{{2, 5}, {8, 11}}));
    LineOfRuns shifted;
    shifted.init(row, 2, 14);
    EXPECT_EQ(shifted.runs, (std::vector<common::Run>{{0, 3}, {6, 9}}));
    LineOfRuns white;
    line.invert(16, white);
    EXPECT_EQ(white.runs, (std::vector<common::Run>{{0, 1}, {6, 7}, {12, 15}}));
    std::vector<unsigned char> blank(128, 0), full(128, 0xFF);
    LineOfRuns none, all;
    none.init(blank.data(), 0, 1000);
    all.init(full.data(), 0, 1000);
    EXPECT_TRUE(none.runs.empty());
    EXPECT_EQ(all.runs, (std::vector<common::Run>{{0, 999}}));
    LineOfRuns inverted;
    none.invert(16, inverted);
    EXPECT_EQ(inverted.runs, (std::vector<common::Run>{{0, 15}}));

    BasicImage image = from_rows({"..##..#", "#.....#"});
    ImageAsRuns runs(image);
    EXPECT_TRUE(*runs.make_image() == image);
    EXPECT_TRUE(*runs.invert()->invert()->make_image() == image);
}

TEST(ConnectedComponents, ShapesAndChains)
{
    // Corner contact joins; a gap of one column separates.
    ConnectedComponentsOfImage corner(from_rows({"#..", ".#.", "..."}), true);
    EXPECT_EQ(corner.components().size(), 1u);
    ConnectedComponentsOfImage apart(from_rows({"#.#"}), true);
    EXPECT_EQ(apart.components().size(), 2u);

    ConnectedComponentsOfImage v(from_rows({"#...#", ".#.#.", "..#.."}), true);
    auto vs = v.components();
    ASSERT_EQ(vs.size(), 1u);
    EXPECT_EQ(vs[0]->count_strokes(), 2);
    EXPECT_EQ(vs[0]->box.left(), 0); // the left stroke heads the chain
    EXPECT_TRUE(vs[0]->check_cache_consistency());

    ConnectedComponentsOfImage fork(from_rows({"..#..", ".#.#.", "#...#"}), true);
    auto fs = fork.components();
    ASSERT_EQ(fs.size(), 1u);
    EXPECT_EQ(fs[0]->count_strokes(), 2);
    EXPECT_EQ(fs[0]->box.top(), 1); // the branch's new stroke is joined in front
    EXPECT_EQ(fs[0]->nb_pixels(), 5);

    BasicImage grey({ 3, 1 }, IMAGE_TYPE_GREY, 300, 300);
    grey.set_pixel(0, 0, 128);
    grey.set_pixel(1, 0, 129);
    grey.set_pixel(2, 0, 0);
    ConnectedComponentsOfImage from_grey(grey, true);
    EXPECT_EQ(from_grey.components().size(), 2u);

    ConnectedComponentsOfImage three(from_rows({"#.#.#"}), true);
    auto labels = three.get_labeled_image(1, 5);
    EXPECT_EQ(*labels, (std::vector<int>{1, 0, 2, 0, 3}));
}

TEST(ConnectedComponents, DistancesAndCuts)
{
    common::Run a(0, 2), b(5, 6), c(3, 4);
    Stroke s1, s2, s3;
    s1.init(&a, 0, true);
    s2.init(&b, 3, true);
    s3.init(&c, 0, true);
    EXPECT_EQ(s1.L1_distance(s2), 6);
    EXPECT_EQ(s1.L1_distance(s3), 1);
    Stroke empty;
    EXPECT_EQ(s1.L1_distance(empty), 2147483647);

    std::vector<std::string> rows(25, "....");
    for (int y = 10; y <= 20; ++y)
        rows[size_t(y)] = ".##.";
    ConnectedComponentsOfImage bar(from_rows(rows), true);
    ConnectedComponent* cc = bar.components()[0];
    auto [up, down] = bar.cut_CC_horizontally(*cc, 14);
    ASSERT_TRUE(up && down);
    EXPECT_EQ(up->get_bounding_box(), BasicBox<int>(3, 15, 1, 10));
    EXPECT_EQ(down->get_bounding_box(), BasicBox<int>(3, 21, 1, 15));
    auto [all, none] = bar.cut_CC_horizontally(*cc, 25);
    EXPECT_TRUE(all && !none);
    auto [nothing, whole] = bar.cut_CC_horizontally(*cc, 5);
    EXPECT_TRUE(!nothing && whole);
    EXPECT_EQ(cc->get_bounding_box(), BasicBox<int>(3, 21, 1, 10)); // the component itself is unchanged
}

TEST(ConnectedComponents, PoolNeverMovesObjects)
{
    NoDeletePoolAllocator<ConnectedComponent> pool(10);
    std::vector<ConnectedComponent*> first;
    for (int i = 0; i < 10; ++i)
        first.push_back(pool.new_empty_object());
    ConnectedComponent* eleventh = pool.new_empty_object();
    EXPECT_EQ(pool.nb_blocks(), 2u);
    EXPECT_NE(eleventh, nullptr);
    for (int i = 0; i < 100; ++i)
        pool.new_empty_object();
    int k = 0;
    pool.for_each([&](ConnectedComponent* c) {
        if (k < 10) {
            EXPECT_EQ(c, first[size_t(k)]);
        }
        ++k;
    });
}

TEST(ConnectedComponents, PaintedComponents)
{
    ConnectedComponentsOfImage cc(from_rows({"##..#", "##..#"}), true);
    auto picture = cc.print_components(2, 5);
    EXPECT_EQ(picture->type(), IMAGE_TYPE_RGB);
    EXPECT_EQ(picture->get_pixel(2, 0), 0xFFFFFFu);
    EXPECT_NE(picture->get_pixel(0, 0), picture->get_pixel(4, 0));
    EXPECT_EQ(picture->get_pixel(0, 0), picture->get_pixel(1, 1));
}

} // namespace
