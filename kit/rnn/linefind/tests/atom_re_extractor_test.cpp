#include "atom_re_extractor.h"

#include "base/basic_exception.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace ocr_rnn;
using Box = common::BasicBox<double>;
using Id = common::ID<BasicSegmentedAtom>;

namespace {

int g_speck = -1;
int32_t keep_pixels(unsigned char*, int32_t, int32_t, int32_t, int32_t speck, int32_t)
{
    g_speck = speck;
    return 0;
}

prepro_functions keeping_table()
{
    prepro_functions t{};
    t.despeckl_c_mem = keep_pixels;
    return t;
}

common::BasicImage filled(int w, int h)
{
    common::BasicImage img(common::ImageSize{w, h}, common::IMAGE_TYPE_BINARY, 300, 300);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.set_pixel(x, y, 1);
    return img;
}

// An atom of w x h black pixels with its box (maximum one past the last pixel) at (x, y).
Id add_block(common::Pool<BasicSegmentedAtom>& pool, int x, int y, int w, int h)
{
    return pool.add(BasicSegmentedAtom(Box(x + w, y + h, x, y), filled(w, h), w * h));
}

} // namespace

TEST(AtomReExtractor, BoxOrder)
{
    struct Case {
        Box a, b;
        bool a_first, b_first;
    } cases[] = {
        {Box(20, 10, 5, 0), Box(12, 10, 5, 0), true, false},  // same start: the wider first
        {Box(20, 10, 5, 0), Box(20, 12, 5, 2), true, false},  // same x range: the higher first
        {Box(20, 12, 5, 0), Box(20, 10, 5, 0), true, false},  // same start row: the taller first
        {Box(20, 10, 5, 0), Box(20, 10, 5, 0), false, false}, // equal boxes
        {Box(9, 10, 6, 0), Box(40, 10, 5, 0), false, true},   // by min x first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(order_boxes_minx_left_to_right_bigger_boxes_first({c.a, Id(0)}, {c.b, Id(1)}), c.a_first);
        EXPECT_EQ(order_boxes_minx_left_to_right_bigger_boxes_first({c.b, Id(1)}, {c.a, Id(0)}), c.b_first);
    }
}

TEST(AtomReExtractor, OneAtomComesBackWithItsPixelsAndBox)
{
    common::Pool<BasicSegmentedAtom> pool;
    const prepro_functions table = keeping_table();
    std::vector<Id> in{add_block(pool, 100, 40, 12, 20)}, out;
    AtomReExtractor r(pool, pool, out, in, 0, table, false, 0, 40);
    r.re_extract_atoms_from_image();
    EXPECT_EQ(r.get_work_image()->width(), 13);
    EXPECT_EQ(r.get_work_image()->height(), 21);
    ASSERT_EQ(out.size(), 1u);
    const BasicSegmentedAtom& a = pool[out[0]];
    EXPECT_EQ(a.box.min_corner.x, 100);
    EXPECT_EQ(a.box.min_corner.y, 40);
    EXPECT_EQ(a.box.max_corner.x, 112);
    EXPECT_EQ(a.box.max_corner.y, 60);
    EXPECT_EQ(a.image.nb_black_pixels(), 12 * 20);
}

TEST(AtomReExtractor, ADotJoinsTheLetterBelowIt)
{
    common::Pool<BasicSegmentedAtom> pool;
    const prepro_functions table = keeping_table();
    // An i: a stem and, four rows above it, a dot within its columns; a second letter apart.
    std::vector<Id> in{add_block(pool, 10, 20, 6, 24), add_block(pool, 11, 10, 4, 5), add_block(pool, 40, 20, 8, 24)};
    std::vector<Id> out;
    AtomReExtractor r(pool, pool, out, in, 0, table, false, 0, 40);
    r.re_extract_atoms_from_image();
    ASSERT_EQ(out.size(), 2u);
    int with_dot = -1;
    for (size_t i = 0; i < out.size(); ++i)
        if (pool[out[i]].box.min_corner.x < 20)
            with_dot = int(i);
    ASSERT_GE(with_dot, 0);
    const BasicSegmentedAtom& i_atom = pool[out[size_t(with_dot)]];
    EXPECT_EQ(i_atom.box.min_corner.y, 10);
    EXPECT_EQ(i_atom.box.max_corner.y, 44);
    EXPECT_EQ(i_atom.nb_pixels, 6 * 24 + 4 * 5); // the bridge is in the grouping image only
}

TEST(AtomReExtractor, DespeckleSizeFollowsTheTextAcrossTheLine)
{
    const prepro_functions table = keeping_table();
    struct Case {
        int width, height, max_pixels, expected;
    } cases[] = {
        {40, 30, 40, 31}, // narrower than 51: the work image's height alone (one more than the box)
        {40, 30, 20, 15}, // scaled by max_pixels / 40
        {90, 30, 40, 30}, // three bands, each of the text's 30 rows
    };
    for (const Case& c : cases) {
        common::Pool<BasicSegmentedAtom> pool;
        std::vector<Id> in{add_block(pool, 0, 0, c.width, c.height)}, out;
        AtomReExtractor r(pool, pool, out, in, 0, table, false, 0, c.max_pixels);
        g_speck = -1;
        r.generate_work_images();
        EXPECT_EQ(r.get_despeckle_size(), c.expected) << c.width;
        EXPECT_EQ(g_speck, r.get_despeckle_size());
    }
    // A band of low text: a wide line whose right third holds only a short piece.
    common::Pool<BasicSegmentedAtom> pool;
    std::vector<Id> in{add_block(pool, 0, 0, 60, 60), add_block(pool, 130, 50, 20, 10)}, out;
    AtomReExtractor r(pool, pool, out, in, 0, table, false, 0, 40);
    r.generate_work_images();
    EXPECT_EQ(r.get_despeckle_size(), 61 / 3); // never below a third of the line's height
}

TEST(AtomReExtractor, NoAtomsGiveNoOutputAndForeignIdsAreRefused)
{
    common::Pool<BasicSegmentedAtom> pool;
    const prepro_functions table = keeping_table();
    std::vector<Id> in, out;
    AtomReExtractor empty(pool, pool, out, in, 0, table, false, 0, 40);
    empty.re_extract_atoms_from_image();
    EXPECT_TRUE(out.empty());
    std::vector<Id> foreign{Id(7)};
    AtomReExtractor bad(pool, pool, out, foreign, 0, table, false, 0, 40);
    EXPECT_THROW(bad.re_extract_atoms_from_image(), common::KitError);
    EXPECT_THROW(AtomReExtractor(pool, pool, out, in, 2, table, false, 0, 40), common::KitError);
}

TEST(AtomReExtractor, ColourDumpLeavesTheProcessGeneratorAlone)
{
    const boost::filesystem::path dump =
        boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("atoms-%%%%%%.ppm");
    common::Pool<BasicSegmentedAtom> pool;
    const prepro_functions table = keeping_table();
    std::vector<Id> in{add_block(pool, 0, 0, 10, 10), add_block(pool, 20, 0, 10, 10)}, out;
    AtomReExtractor r(pool, pool, out, in, 0, table, false, 0, 40);
    r.set_print_binary_blobs_in_color(dump.string());
    std::srand(1234);
    const int expected = std::rand();
    std::srand(1234);
    r.re_extract_atoms_from_image();
    EXPECT_EQ(std::rand(), expected);
    std::ifstream in_file(dump.string(), std::ios::binary);
    std::string magic(2, ' ');
    in_file.read(&magic[0], 2);
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(r.get_colour_image().get_pixel(25, 5) == 0xFFFFFFu, false); // the second atom is coloured
    EXPECT_EQ(r.get_colour_image().get_pixel(15, 5), 0xFFFFFFu);          // the gap stays white
    boost::filesystem::remove(dump);
}

TEST(AtomReExtractor, ConcaveGapsFillFromTheRowThatBridgesThem)
{
    // Row above: one run over both runs of the row below; the gap between them is filled.
    std::vector<common::Run> above{{0, 20}}, row{{0, 4}, {10, 14}};
    AtomReExtractor::connect_one_line(above, row);
    ASSERT_EQ(row.size(), 2u);
    EXPECT_LT(row[0].end, row[0].start); // left empty
    EXPECT_EQ(row[1].start, 0);
    EXPECT_EQ(row[1].end, 14);
    // A bridge that reaches only the first run fills nothing.
    std::vector<common::Run> short_above{{0, 6}}, row2{{0, 4}, {10, 14}};
    AtomReExtractor::connect_one_line(short_above, row2);
    EXPECT_EQ(row2[1].start, 10);
}
