// Atom extraction: the area, elongation and large-piece rules, and atoms rebuilt from a
// grouping image with the pixels of the first.
#include "atom_extractor.h"
#include <gtest/gtest.h>

namespace {
using namespace ocr_rnn;
using Box = common::BasicBox<double>;

common::BasicImage blank(int w, int h)
{
    common::BasicImage img(common::ImageSize{w, h}, common::IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.set_pixel(x, y, 0);
    return img;
}

// Draws a w x h component at (x, y): solid, or a frame of the given number of black pixels
// spread as full rows (so that its box stays w x h).
void draw(common::BasicImage& img, int x, int y, int w, int h, int black = -1)
{
    if (black < 0)
        black = w * h;
    int left = black;
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            const bool edge = yy == 0 || yy == h - 1 || xx == 0;
            const bool on = edge || left > 0;
            if (on) {
                img.set_pixel(x + xx, y + yy, 1);
                if (!edge)
                    --left;
            }
        }
}

struct ShapeCase {
    const char* name;
    int w, h, black; // black -1: solid
    bool accepted;
    int pixel_count; // when accepted; -1 for all its black pixels
};

class FirstExtraction : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(FirstExtraction, AreaElongationAndLargePieces)
{
    const ShapeCase c = GetParam();
    // A solid block next to the piece keeps the page's average component far above 75 pixels,
    // so the smallest accepted area is 5.
    common::BasicImage page = blank(1400, 1500);
    draw(page, 10, 10, 40, 40);
    draw(page, 100, 100, c.w, c.h, c.black);
    common::Pool<BasicSegmentedAtom> pool;
    std::vector<common::ID<BasicSegmentedAtom>> ids;
    AtomExtractor(page, page, pool, ids).extract_atoms_from_image(true);
    EXPECT_EQ(pool.size(), 2u); // rejected atoms keep their slot
    const Box piece(100 + c.w, 100 + c.h, 100, 100);
    bool found = false;
    for (auto id : ids) {
        const BasicSegmentedAtom& a = pool.data[size_t(id.id)].first;
        if (a.box == piece) {
            found = true;
            const int black = a.image.nb_black_pixels();
            EXPECT_EQ(a.nb_pixels, c.pixel_count < 0 ? black : c.pixel_count) << c.name;
            EXPECT_EQ(a.image.width(), c.w);
        }
    }
    EXPECT_EQ(found, c.accepted) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Shapes, FirstExtraction,
    ::testing::Values(ShapeCase{"two_by_two", 2, 2, -1, false, 0}, ShapeCase{"one_by_five", 1, 5, -1, true, -1},
                      ShapeCase{"rule_600x100", 600, 100, -1, true, -1}, ShapeCase{"block_600x200", 600, 200, -1, false, 0},
                      ShapeCase{"too_thin_40x1300", 40, 1300, -1, false, 0},
                      ShapeCase{"sparse_600x20", 600, 20, 2000 - (600 + 600 + 18), true, 0},
                      ShapeCase{"dense_600x20", 600, 20, 4000 - (600 + 600 + 18), true, 4000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirstExtraction, SmallAverageLetsEveryPieceThrough)
{
    common::BasicImage page = blank(100, 100);
    draw(page, 10, 10, 1, 1);
    draw(page, 20, 20, 2, 2);
    common::Pool<BasicSegmentedAtom> pool;
    std::vector<common::ID<BasicSegmentedAtom>> ids;
    AtomExtractor(page, page, pool, ids).extract_atoms_from_image(true);
    EXPECT_EQ(ids.size(), 2u);
}

TEST(FirstExtraction, EmptyPageAddsNothing)
{
    const common::BasicImage page = blank(50, 50);
    common::Pool<BasicSegmentedAtom> pool;
    std::vector<common::ID<BasicSegmentedAtom>> ids;
    AtomExtractor(page, page, pool, ids).extract_atoms_from_image(true);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(pool.size(), 0u);
}

TEST(GroupedExtraction, PixelsComeFromThePixelImageInsideTheGroup)
{
    // Two dots of the pixel image joined by a bridge in the grouping image: one atom holding
    // only the two dots, boxed by them.
    common::BasicImage pixels = blank(60, 30), grouping = blank(60, 30);
    draw(pixels, 10, 10, 4, 4);
    draw(pixels, 30, 12, 4, 4);
    draw(grouping, 10, 10, 4, 4);
    draw(grouping, 30, 12, 4, 4);
    draw(grouping, 14, 11, 16, 1);
    draw(grouping, 44, 20, 3, 3); // grouping ink with no pixel under it
    common::Pool<BasicSegmentedAtom> pool;
    std::vector<common::ID<BasicSegmentedAtom>> ids;
    AtomExtractor(pixels, grouping, pool, ids).extract_atoms_from_image(false);
    ASSERT_EQ(ids.size(), 2u);
    const BasicSegmentedAtom& joined = pool.data[size_t(ids[0].id)].first;
    EXPECT_EQ(joined.box, Box(34, 16, 10, 10));
    EXPECT_EQ(joined.nb_pixels, 32);
    EXPECT_EQ(joined.image.get_pixel(0, 0), 1u);
    EXPECT_EQ(joined.image.get_pixel(10, 1), 0u); // the bridge is not a pixel of the atom
    const BasicSegmentedAtom& empty = pool.data[size_t(ids[1].id)].first;
    EXPECT_EQ(empty.box, Box(0, 0, 0, 0));
    EXPECT_EQ(empty.nb_pixels, 0);
}
} // namespace
