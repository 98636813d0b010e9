// The cut search of a blob against a straightforward reference: the path of least cost over the
// whole table, the ink counted pixel by pixel.
#include "al_graph.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int INK_COST = 8;
constexpr int MOVE_COST = 2;

struct Cut {
    bool found = false;
    int x1 = 0, x2 = 0;
    std::vector<int> Lc, Rc;
    bool operator==(const Cut&) const = default;
};

Cut reference(const al::Bits& ink, int margin, int leftBase, const std::vector<int>& lo, int rightBase,
              const std::vector<int>& hi)
{
    Cut out;
    const int rows = ink.rows;
    const int cmin = std::max(leftBase + margin, 0), cmax = std::min(rightBase - margin, ink.width - 1);
    if (rows <= 0 || cmax < cmin || lo.size() < size_t(rows) || hi.size() < size_t(rows))
        return out;
    std::vector<int> profile(size_t(ink.width), 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < ink.width; ++x)
            profile[size_t(x)] += ink.at(x, y);
    const int W = cmax - cmin + 1;
    constexpr int INF = std::numeric_limits<int>::max() / 4;
    std::vector<std::vector<int>> cost(size_t(rows), std::vector<int>(size_t(W), INF));
    std::vector<std::vector<int>> from(size_t(rows), std::vector<int>(size_t(W), 0));
    const auto cell = [&](int y, int x) { return INK_COST * ink.at(x, y) + profile[size_t(x)] / 2; };
    for (int x = 0; x < W; ++x)
        cost[0][size_t(x)] = cell(0, cmin + x);
    for (int y = 1; y < rows; ++y)
        for (int x = 0; x < W; ++x) {
            int best = INF, move = 0;
            for (int d = -1; d <= 1; ++d)
                if (x + d >= 0 && x + d < W && cost[size_t(y - 1)][size_t(x + d)] + (d ? MOVE_COST : 0) < best)
                    best = cost[size_t(y - 1)][size_t(x + d)] + (d ? MOVE_COST : 0), move = d;
            cost[size_t(y)][size_t(x)] = best + cell(y, cmin + x);
            from[size_t(y)][size_t(x)] = move;
        }
    int end = 0;
    for (int x = 1; x < W; ++x)
        if (cost[size_t(rows - 1)][size_t(x)] < cost[size_t(rows - 1)][size_t(end)])
            end = x;
    std::vector<int> path(static_cast<size_t>(rows));
    for (int y = rows - 1, x = end; y >= 0; --y) {
        path[size_t(y)] = cmin + x;
        x += from[size_t(y)][size_t(x)];
    }
    int crossed = 0, left = 0, right = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < ink.width; ++x)
            if (ink.at(x, y)) {
                crossed += x == path[size_t(y)];
                (x < path[size_t(y)] ? left : right)++;
            }
    if (left == 0 || right == 0 || 3 * crossed > rows)
        return out;
    out.Lc.assign(size_t(rows), 0), out.Rc.assign(size_t(rows), 0);
    out.x1 = std::numeric_limits<int>::min(), out.x2 = std::numeric_limits<int>::max();
    for (int y = 0; y < rows; ++y) {
        const int c = std::clamp(path[size_t(y)], std::min(lo[size_t(y)], hi[size_t(y)]),
                                 std::max(lo[size_t(y)], hi[size_t(y)]));
        out.Lc[size_t(y)] = out.Rc[size_t(y)] = c;
        out.x1 = std::max(out.x1, c), out.x2 = std::min(out.x2, c);
    }
    out.found = out.x1 > leftBase && out.x1 < rightBase;
    return out;
}

} // namespace

TEST(CutSearch, FindsTheReferencePathOnRandomBlobs)
{
    // Blobs of two or three strokes joined by bridges and noise, each searched several times
    // with other bounds on one search (its rows kept from one search to the next).
    std::mt19937 random(5);
    int found = 0, searches = 0;
    for (int i = 0; i < 400; ++i) {
        const int rows = 1 + int(random() % 40), width = 1 + int(random() % 90);
        al::Bits ink(rows, width);
        const int strokes = 2 + int(random() % 2);
        for (int s = 0; s < strokes; ++s) {
            const int x0 = int(random() % unsigned(width)), w = 1 + int(random() % 6);
            for (int y = 0; y < rows; ++y)
                for (int x = x0; x < std::min(width, x0 + w); ++x)
                    if (random() % 8 != 0)
                        ink.set(x, y);
        }
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                if (random() % 12 == 0)
                    ink.set(x, y);
        const int margin = int(random() % 6);
        const al::CutSearch search(ink, margin);
        for (int t = 0; t < 6; ++t) {
            const int leftBase = int(random() % unsigned(width + 4)) - 4;
            const int rightBase = leftBase + int(random() % unsigned(width + 8));
            const size_t limits = random() % 8 == 0 ? size_t(rows / 2) : size_t(rows);
            std::vector<int> lo(limits), hi(limits);
            for (size_t y = 0; y < limits; ++y)
                lo[y] = leftBase + int(random() % 5), hi[y] = rightBase - int(random() % 5);
            Cut got;
            got.found = search.find(leftBase, lo, rightBase, hi, &got.x1, got.Lc, &got.x2, got.Rc);
            const Cut expected = reference(ink, margin, leftBase, lo, rightBase, hi);
            ++searches, found += expected.found;
            EXPECT_EQ(got.found, expected.found) << i << " " << t;
            // What a failed search leaves in the outputs is not part of its answer.
            if (expected.found) {
                EXPECT_EQ(got, expected) << i << " " << t;
            }
        }
    }
    EXPECT_GT(found, searches / 10);
    EXPECT_LT(found, searches - searches / 10);
}

TEST(CutSearch, InkOnThePathIsCountedWithTheRightSide)
{
    // A stroke down column 0 and one pixel on the top row of column 1, the path forced down
    // column 1: that pixel is the right side's only ink, so the cut stands.
    al::Bits ink(3, 2);
    for (int y = 0; y < 3; ++y)
        ink.set(0, y);
    ink.set(1, 0);
    const std::vector<int> one(3, 1);
    Cut got;
    got.found = al::CutSearch(ink, 0).find(1, one, 1, one, &got.x1, got.Lc, &got.x2, got.Rc);
    EXPECT_EQ(got, reference(ink, 0, 1, one, 1, one));
    EXPECT_EQ(got.Lc, one);
}
