// The quad tree against brute force over random boxes, and its splitting and folding rules.
#include "image/quad_tree.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <set>

namespace {
using common::BasicBox;

struct Boxes {
    std::vector<BasicBox<double>> boxes;
    static BasicBox<double> get_element_box(const Boxes* b, const int& id) { return b->boxes[size_t(id)]; }
};
using Tree = common::QuadTree<Boxes, int>;
using Dist = common::L1<int, Boxes>;

BasicBox<double> box(double x0, double y0, double x1, double y1) { return BasicBox<double>(x1, y1, x0, y0); }

struct Collect : common::QuadTreeVisitor<int> {
    std::vector<int> seen;
    void visit_element(const int& e) override { seen.push_back(e); }
};

// Every node's own elements fit its box, the root excepted.
void expect_placed(const Tree& node, bool root)
{
    if (!root) {
        for (int e : node.elements) {
            EXPECT_TRUE(common::box_fits_in(node.element_box(e), node.box));
        }
    }
    EXPECT_LE(node.depth(), Tree::max_depth);
    if (node.low_child)
        expect_placed(*node.low_child, false);
    if (node.high_child)
        expect_placed(*node.high_child, false);
}

struct RandomCase {
    const char* name;
    int count;
    double max_size;     // largest box side
    bool points;         // zero-size boxes
    bool outside;        // some boxes leave the root box
};

class QuadTreeRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(QuadTreeRandom, MatchesBruteForceThroughInsertsAndRemovals)
{
    const RandomCase c = GetParam();
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> pos(c.outside ? -200 : 0, c.outside ? 1200 : 1000);
    std::uniform_real_distribution<double> size(0, c.max_size);
    Boxes data;
    for (int i = 0; i < c.count; ++i) {
        const double x = std::floor(pos(rng)), y = std::floor(pos(rng));
        const double w = c.points ? 0 : std::floor(size(rng)), h = c.points ? 0 : std::floor(size(rng));
        data.boxes.push_back(box(x, y, x + w, y + h));
    }
    Tree tree(&data, box(0, 0, 1000, 1000));
    std::set<int> stored;
    for (int i = 0; i < c.count; ++i) {
        tree.insert(i);
        stored.insert(i);
    }
    // Take out every third, and check removals of absent handles change nothing.
    for (int i = 0; i < c.count; i += 3) {
        EXPECT_EQ(tree.remove(i), 1);
        EXPECT_EQ(tree.remove(i), 0);
        stored.erase(i);
    }
    EXPECT_EQ(tree.size(), stored.size());
    expect_placed(tree, true);

    Dist dist(&data);
    std::uniform_real_distribution<double> qpos(-100, 1100);
    for (int probe = 0; probe < 200; ++probe) {
        const double x = qpos(rng), y = qpos(rng);
        const BasicBox<double> q = box(x, y, x + size(rng) + 1, y + size(rng) + 1);
        Collect walk;
        tree.visit_intersecting_elements(q, walk);
        std::vector<int> expected;
        const bool root_overlaps = q.max_corner.x > 0 && q.max_corner.y > 0 && 1000 > q.min_corner.x && 1000 > q.min_corner.y;
        for (int e : stored) {
            const BasicBox<double>& b = data.boxes[size_t(e)];
            if (root_overlaps && b.max_corner.x > q.min_corner.x && b.max_corner.y > q.min_corner.y &&
                b.min_corner.x < q.max_corner.x && b.min_corner.y < q.max_corner.y)
                expected.push_back(e);
        }
        std::sort(walk.seen.begin(), walk.seen.end());
        // Elements outside the root box are only seen when the query meets the root box; the
        // brute force above applies the same rule.
        EXPECT_EQ(walk.seen, expected) << c.name << " probe " << probe;

        // Nearest stored element to a query element that is not stored.
        data.boxes.push_back(q);
        const int qid = int(data.boxes.size()) - 1;
        double best = -1;
        for (int e : stored)
            best = best < 0 ? dist.distance(qid, e) : std::min(best, dist.distance(qid, e));
        int nearest = -7;
        const double found = tree.find_nearest(qid, nearest, dist);
        EXPECT_DOUBLE_EQ(found, best) << c.name << " probe " << probe;
        if (!stored.empty()) {
            ASSERT_TRUE(stored.count(nearest));
            EXPECT_DOUBLE_EQ(dist.distance(qid, nearest), best);
        }
        int brute = -7;
        EXPECT_DOUBLE_EQ(tree.find_nearest_brute_force(qid, brute, dist), best);
        data.boxes.pop_back();
    }
    for (int e : stored)
        EXPECT_EQ(tree.remove(e), 1);
    EXPECT_EQ(tree.size(), 0u);
    EXPECT_FALSE(tree.low_child || tree.high_child);
}

INSTANTIATE_TEST_SUITE_P(Boxes, QuadTreeRandom,
    ::testing::Values(RandomCase{"small", 500, 30, false, false}, RandomCase{"large", 300, 600, false, false},
                      RandomCase{"points", 400, 0, true, false}, RandomCase{"outside", 300, 80, false, true},
                      RandomCase{"few", 7, 50, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuadTree, IdenticalPointBoxesStayBoundedAndFound)
{
    Boxes data;
    for (int i = 0; i < 40; ++i)
        data.boxes.push_back(box(250, 250, 250, 250));
    data.boxes.push_back(box(10, 10, 20, 20));
    Tree tree(&data, box(0, 0, 1000, 1000));
    for (int i = 0; i < 40; ++i)
        tree.insert(i);
    expect_placed(tree, true);
    EXPECT_EQ(tree.size(), 40u);
    Collect walk;
    tree.visit_intersecting_elements(box(249, 249, 251, 251), walk);
    EXPECT_EQ(walk.seen.size(), 40u);
    Dist dist(&data);
    int nearest = -1;
    EXPECT_DOUBLE_EQ(tree.find_nearest(40, nearest, dist), 460.0);
    EXPECT_GE(nearest, 0);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(tree.remove(i), 1);
    EXPECT_EQ(tree.size(), 0u);
}

TEST(QuadTree, EmptyTreeFindsNothingAndLeavesResult)
{
    Boxes data{{box(0, 0, 1, 1)}};
    Tree tree(&data, box(0, 0, 100, 100));
    Dist dist(&data);
    int nearest = 99;
    EXPECT_EQ(tree.find_nearest(0, nearest, dist), -1.0);
    EXPECT_EQ(nearest, 99);
    EXPECT_EQ(tree.find_nearest_brute_force(0, nearest, dist), -1.0);
    EXPECT_EQ(nearest, 99);
}

TEST(QuadTree, SplitsOnlyIntoHalvesThatReceiveElementsAndKeepsStraddlers)
{
    Boxes data;
    // Ten boxes crossing the middle line x = 50 and one in the left half.
    for (int i = 0; i < 10; ++i)
        data.boxes.push_back(box(40, i * 10, 60, i * 10 + 5));
    data.boxes.push_back(box(5, 5, 10, 10));
    Tree tree(&data, box(0, 0, 100, 100));
    for (int i = 0; i < 10; ++i)
        tree.insert(i);
    EXPECT_FALSE(tree.low_child || tree.high_child);
    tree.insert(10);
    ASSERT_TRUE(tree.low_child);
    EXPECT_FALSE(tree.high_child);
    EXPECT_EQ(tree.elements.size(), 10u);
    EXPECT_EQ(tree.low_child->elements, std::vector<int>{10});
    // Removing the only element of the leaf folds it back.
    EXPECT_EQ(tree.remove(10), 1);
    EXPECT_FALSE(tree.low_child);
}

TEST(QuadTree, EqualDistancesLaterWinsInSearchEarlierInBruteForce)
{
    Boxes data{{box(10, 10, 11, 11), box(20, 10, 21, 11), box(15, 10, 16, 11)}};
    Tree tree(&data, box(0, 0, 100, 100));
    tree.insert(0);
    tree.insert(1);
    Dist dist(&data);
    int nearest = -1;
    EXPECT_DOUBLE_EQ(tree.find_nearest(2, nearest, dist), 4.0);
    EXPECT_EQ(nearest, 1);
    EXPECT_DOUBLE_EQ(tree.find_nearest_brute_force(2, nearest, dist), 4.0);
    EXPECT_EQ(nearest, 0);
}
} // namespace
