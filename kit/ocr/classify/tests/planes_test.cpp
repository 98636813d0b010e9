// The planes beside classifier bitmaps, the two distances and the scaling to template sizes.
#include "nn_distance.h"
#include "nn_normalise.h"
#include "nn_planes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using Rows = std::vector<uint32_t>;
constexpr uint32_t COL0 = 0x80000000u;

uint32_t cols(int from, int to) // columns from .. to - 1
{
    uint32_t w = 0;
    for (int x = from; x < to; ++x)
        w |= COL0 >> x;
    return w;
}

bool bit(uint32_t w, int x) { return (w >> (31 - x)) & 1u; }

} // namespace

TEST(Planes, WhiteBitmapIsReliableEverywhereButTheFieldEdges)
{
    struct Case {
        int n, w;
        uint32_t reliab, relia5;
    };
    // small: column 31 never reliable; neighbourhood plane loses columns 0 and 31;
    // large: the first neighbourhood plane loses columns 0, 30 and 31.
    for (Case c : {Case{10, 10, 0xFFFFFFFEu, 0x7FFFFFFEu}, Case{30, 24, 0xFFFFFFFEu, 0x7FFFFFFCu}}) {
        Rows s(size_t(c.n), 0), r(size_t(c.n)), five(size_t(c.n));
        ASSERT_EQ(nnreliab(s.data(), c.n, c.w, r.data()), 0);
        nnrelia5(s.data(), c.n, c.w, five.data());
        for (int y = 0; y < c.n; ++y) {
            EXPECT_EQ(r[size_t(y)], c.reliab) << c.n << " row " << y;
            EXPECT_EQ(five[size_t(y)], c.relia5) << c.n << " row " << y;
        }
    }
}

TEST(Planes, SquareCentreIsUniformButItsEdgesAreNot)
{
    Rows s{0, cols(1, 4), cols(1, 4), cols(1, 4), 0};
    Rows five(5), three(5);
    nnrelia5(s.data(), 5, 5, five.data());
    nnrelia3(s.data(), 5, 5, three.data());
    for (const Rows* p : {&five, &three}) {
        EXPECT_TRUE(bit((*p)[2], 2));
        EXPECT_FALSE(bit((*p)[1], 2));
        EXPECT_FALSE(bit((*p)[2], 1));
        EXPECT_FALSE(bit((*p)[3], 3));
    }
}

TEST(Planes, GapRulesAndArgumentChecks)
{
    // A two-pixel horizontal gap loses only the border pixel right of it.
    Rows gap{cols(2, 4) | cols(6, 8)}, out(1, 0xDEADu);
    Rows three{0, gap[0], 0};
    Rows white(3);
    nnawhite(three.data(), 3, 0, white.data());
    EXPECT_EQ(white[1], cols(2, 4) | cols(7, 8));
    // One-pixel gap (medium class rule): the left border pixel goes.
    Rows one{cols(2, 4) | cols(5, 7)}, q(1);
    nnawhit2(one.data(), 1, 0, q.data());
    EXPECT_EQ(q[0], cols(2, 3) | cols(5, 7));
    // Width 0: nothing written.
    EXPECT_EQ(nnreliab(gap.data(), 1, 0, out.data()), -1);
    EXPECT_EQ(out[0], 0xDEADu);
    EXPECT_EQ(nnrelia3(gap.data(), 0, 5, out.data()), -1);
    // One row: the line rule keeps the plane, the erosion only erodes sideways.
    Rows plane{cols(3, 8)}, lr(1), e3(1);
    nnrelrel3(plane.data(), 1, 0, lr.data());
    nnrelrel5(plane.data(), 1, 0, e3.data());
    EXPECT_EQ(lr[0], plane[0]);
    EXPECT_EQ(e3[0], cols(4, 7));
}

TEST(Planes, ThinStrokesAreWidened)
{
    Rows s{0, 0, cols(4, 5), 0, 0};
    Rows out(5);
    nnablack(s.data(), 5, 0, out.data());
    EXPECT_EQ(out[1], cols(4, 5));
    EXPECT_EQ(out[2], cols(3, 6));
    EXPECT_EQ(out[3], cols(4, 5));
}

TEST(Distances, CountOnlyReliableDifferencesWithinTheBound)
{
    const int n = 4;
    // Sample and prototype plane sets: pixels, then reliability (all set).
    Rows a{cols(0, 4), cols(0, 4), cols(0, 4), cols(0, 4), ~0u, ~0u, ~0u, ~0u};
    Rows b = a;
    int d = -1;
    nnbmpdis(a.data(), b.data(), n, 8, 0, 0, 100, &d);
    EXPECT_EQ(d, 0);
    b[1] = cols(0, 2); // two pixels differ in row 1
    nnbmpdis(a.data(), b.data(), n, 8, 0, 0, 100, &d);
    EXPECT_EQ(d, 2);
    b[n + 1] = ~cols(2, 3); // one of them unreliable on the prototype's side
    nnbmpdis(a.data(), b.data(), n, 8, 0, 0, 100, &d);
    EXPECT_EQ(d, 1);
    b = a;
    b[3] = 0; // the last row never counts without a row shift
    nnbmpdis(a.data(), b.data(), n, 8, 0, 0, 100, &d);
    EXPECT_EQ(d, 0);
    // Bound 0 stops after the first row.
    b = a;
    b[2] = 0;
    nnbmpdis(a.data(), b.data(), n, 8, 0, 0, 0, &d);
    EXPECT_EQ(d, 0);
    // A one-column shift of the prototype lines up a sample that sits one column further right.
    Rows right = a;
    for (int r = 0; r < n; ++r)
        right[size_t(r)] = cols(1, 5);
    nnbmpdis(right.data(), a.data(), n, 8, 0, 1, 100, &d);
    EXPECT_EQ(d, 0);
    nnbmpdis(right.data(), a.data(), n, 8, 0, 0, 100, &d);
    EXPECT_EQ(d, 6);
}

TEST(Distances, CoarseDistanceCountsWhereNeighbourhoodsCross)
{
    const int n = 4;
    Rows a(4 * n, 0), b(4 * n, 0);
    a[0] = cols(0, 3);
    for (int r = 0; r < n; ++r)
        a[size_t(2 * n + r)] = b[size_t(3 * n + r)] = ~0u;
    int d = -1;
    nnbmpdi23(a.data(), b.data(), n, 8, 10, &d);
    EXPECT_EQ(d, 3);
    nnbmpdi23(a.data(), b.data(), 2, 8, 10, &d); // fewer than three rows: nothing compared
    EXPECT_EQ(d, 0);
}

TEST(Scaling, GroupsThresholdsAndLimits)
{
    int sizes[4];
    nn_distribute(7, 3, sizes);
    EXPECT_EQ(std::vector<int>(sizes, sizes + 3), (std::vector<int>{2, 3, 2}));
    nn_distribute(6, 4, sizes);
    EXPECT_EQ(std::vector<int>(sizes, sizes + 4), (std::vector<int>{1, 2, 1, 2}));

    Rows one{COL0 >> 1, 0, 0, 0}; // a single black pixel at (0, 1) of 4 x 4
    Rows out(3, 0xFFFFFFFFu);
    ASSERT_EQ(expnavv(one.data(), 4, 4, out.data(), 2, 2), 0);
    EXPECT_EQ(out[0], 0u); // one pixel of a 2 x 2 block is below the threshold of 2
    Rows corner{cols(0, 2), cols(0, 2), 0, 0};
    expnavv(corner.data(), 4, 4, out.data(), 2, 2);
    EXPECT_EQ(out[0], cols(0, 1));
    EXPECT_EQ(out[1], 0u);
    Rows centre{0, COL0 >> 1, 0, 0}; // 4 x 4 to 3 x 3: (1, 1) lands on the centre
    expnavv(centre.data(), 4, 4, out.data(), 3, 3);
    EXPECT_EQ(out[1], COL0 >> 1);
    EXPECT_EQ(out[0] | out[2], 0u);
    Rows dot{COL0};
    expnavv(dot.data(), 1, 1, out.data(), 1, 9);
    EXPECT_EQ(out[0], cols(0, 9));
    Rows untouched{0x1234u};
    EXPECT_EQ(expnavv(dot.data(), 0, 1, untouched.data(), 1, 2), -1);
    EXPECT_EQ(expnavv(dot.data(), 256, 1, untouched.data(), 1, 2), -1);
    EXPECT_EQ(untouched[0], 0x1234u);
    EXPECT_EQ(nnprepro(nullptr, 0, dot.data(), 0, 1, untouched.data(), 3, 3), -1);
}

// The scaling or-s a band's rows into one where any black pixel makes a block black, and counts
// them by column otherwise: the same bitmaps as counting every pixel of every block, over random
// bitmaps enlarged, reduced and both at once, with blocks across word edges and rows of several
// words.
TEST(Scaling, AsCountingEveryPixelOfEveryBlock)
{
    const auto axis = [](int old, int fresh, std::vector<int>& start, std::vector<int>& end) {
        start.assign(size_t(fresh), 0);
        end.assign(size_t(fresh), 0);
        if (fresh <= old) {
            std::vector<int> sizes(static_cast<size_t>(fresh));
            nn_distribute(old, fresh, sizes.data());
            for (int k = 0, at = 0; k < fresh; ++k) {
                start[size_t(k)] = at;
                end[size_t(k)] = at += sizes[size_t(k)];
            }
            return old / fresh;
        }
        std::vector<int> sizes(static_cast<size_t>(old));
        nn_distribute(fresh, old, sizes.data());
        for (int k = 0, at = 0; k < old; ++k)
            for (int r = 0; r < sizes[size_t(k)]; ++r, ++at) {
                start[size_t(at)] = k;
                end[size_t(at)] = k + 1;
            }
        return 1;
    };
    const auto reference = [&](const Rows& src, int rows, int cols, int newRows, int newCols) {
        const int swpr = (cols + 31) / 32, dwpr = (newCols + 31) / 32;
        Rows dst(size_t(newRows * dwpr), 0);
        std::vector<int> r0, r1, c0, c1;
        const int threshold = std::max((axis(rows, newRows, r0, r1) + axis(cols, newCols, c0, c1)) / 2, 1);
        for (int y = 0; y < newRows; ++y)
            for (int x = 0; x < newCols; ++x) {
                int black = 0;
                for (int sy = r0[size_t(y)]; sy < r1[size_t(y)]; ++sy)
                    for (int sx = c0[size_t(x)]; sx < c1[size_t(x)]; ++sx)
                        black += bit(src[size_t(sy * swpr + sx / 32)], sx % 32);
                if (black >= threshold)
                    dst[size_t(y * dwpr + x / 32)] |= COL0 >> (x % 32);
            }
        return dst;
    };
    std::mt19937 rng(29);
    const auto side = [&](int most) { return 1 + int(rng() % uint32_t(most)); };
    for (int round = 0; round < 600; ++round) {
        // Mostly the classifier's sizes (blobs of up to 100 pixels to templates of up to 64 x 32).
        const bool any = round % 4 == 0;
        const int rows = side(any ? NN_SCALE_MAX_SIDE : 100), cols = side(any ? NN_SCALE_MAX_SIDE : 100);
        const int newRows = side(any ? 300 : 64), newCols = side(any ? 300 : 32);
        const int swpr = (cols + 31) / 32;
        Rows src(size_t(rows * swpr));
        const int density = int(rng() % 4);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                if (int(rng() % 4) <= density - 1 + (x + y) % 2)
                    src[size_t(y * swpr + x / 32)] |= COL0 >> (x % 32);
        const Rows want = reference(src, rows, cols, newRows, newCols);
        Rows got(want.size() + 1, 0xFEEDu);
        ASSERT_EQ(expnavv(src.data(), uint16_t(rows), uint16_t(cols), got.data(), uint16_t(newRows), uint16_t(newCols)),
                  0);
        EXPECT_EQ(got.back(), 0xFEEDu) << "written past the bitmap";
        got.pop_back();
        ASSERT_EQ(got, want) << rows << " x " << cols << " to " << newRows << " x " << newCols;
    }
}

TEST(Scaling, BlackExtents)
{
    Rows wide{0, 0, COL0 >> 31, 0, 0, 0}; // 3 rows of 40 columns (2 words a row): column 31 of row 1
    int left = -1, right = -1;
    nnwridth(wide.data(), 3, 40, &left, &right);
    EXPECT_EQ(left, 31);
    EXPECT_EQ(right, 32);
    int first = -1, end = -1;
    const uint32_t* top = nnredhei(wide.data(), 3, 40, &first, &end);
    EXPECT_EQ(top, wide.data() + 2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(end, 2);
    Rows white(4, 0);
    EXPECT_EQ(nnredhei(white.data(), 4, 8, &first, &end), nullptr);
}
