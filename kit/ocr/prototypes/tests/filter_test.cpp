// Bitmap filters, measures and the light reliability rule.
#include "al_filters.h"
#include "al_test_util.h"

#include <gtest/gtest.h>

using namespace altest;

namespace {

// A bitmap without margins from a picture ('#' black).
struct Rows {
    int rows = 0, width = 0;
    std::vector<uint32_t> words;
    explicit Rows(const std::vector<std::string>& p, int w = -1)
    {
        rows = int(p.size());
        width = w > 0 ? w : int(p.empty() ? 1 : p[0].size());
        const int n = (width + 31) / 32;
        words.assign(size_t(rows) * n * 2 + 8, 0u);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < int(p[size_t(r)].size()) && c < width; ++c)
                if (p[size_t(r)][size_t(c)] == '#')
                    words[size_t(r) * n + c / 32] |= 0x80000000u >> (c % 32);
    }
    std::string row(int r, const uint32_t* w = nullptr, int width_ = -1) const
    {
        const int wd = width_ > 0 ? width_ : width, n = (wd + 31) / 32;
        const uint32_t* b = w ? w : words.data();
        std::string s;
        for (int c = 0; c < wd; ++c)
            s += (b[size_t(r) * n + c / 32] >> (31 - c % 32)) & 1u ? '#' : '.';
        return s;
    }
};

std::vector<std::string> blank(int rows, int width) { return std::vector<std::string>(size_t(rows), std::string(size_t(width), ' ')); }

} // namespace

TEST(BitmapFilters, SpecksAreGroupsOfFewPixels)
{
    // Two pixels, two blank rows, two pixels: one group of four.
    EXPECT_EQ(alfilter(Rows({ "##  ", "    ", "    ", "##  " }).words.data(), 4, 4, 2, 3), 0);
    // With three blank rows between them: two groups of two.
    EXPECT_EQ(alfilter(Rows({ "##  ", "    ", "    ", "    ", "##  " }).words.data(), 5, 4, 2, 3), 1);
    EXPECT_EQ(alfilter(nullptr, 0, 4, 2, 3), 1);
}

TEST(BitmapFilters, NoiseRowsAboveAndBelow)
{
    // A body of 20 rows of 8 pixels with a two-pixel speck three blank rows above (limit 24 / 8 = 3).
    auto make = [](int gapRows) {
        std::vector<std::string> p = { "  ##    " };
        for (int i = 0; i < gapRows; ++i)
            p.push_back("        ");
        for (int i = 0; i < 20; ++i)
            p.push_back("########");
        return Rows(p);
    };
    Rows far = make(3);
    ASSERT_EQ(alnoises(far.words.data(), far.rows, far.width, 2, 8), 0);
    EXPECT_EQ(far.row(0), "........");
    EXPECT_EQ(far.row(4), "########");
    Rows near = make(1);
    ASSERT_EQ(alnoises(near.words.data(), near.rows, near.width, 2, 8), 0);
    EXPECT_EQ(near.row(0), "..##....");
    // The same speck below the body, upside down.
    auto upside_down = [](int gapRows) {
        std::vector<std::string> p(20, "########");
        for (int i = 0; i < gapRows; ++i)
            p.push_back("        ");
        p.push_back("  ##    ");
        return Rows(p);
    };
    Rows far_below = upside_down(3);
    ASSERT_EQ(alnoises(far_below.words.data(), far_below.rows, far_below.width, 2, 8), 0);
    EXPECT_EQ(far_below.row(far_below.rows - 1), "........");
    EXPECT_EQ(far_below.row(19), "########");
    Rows near_below = upside_down(1);
    ASSERT_EQ(alnoises(near_below.words.data(), near_below.rows, near_below.width, 2, 8), 0);
    EXPECT_EQ(near_below.row(near_below.rows - 1), "..##....");
    Rows empty(blank(6, 8));
    EXPECT_EQ(alnoises(empty.words.data(), 6, 8, 2, 8), -1);
    EXPECT_EQ(alnoiseb(empty.words.data(), 6, 8, 2, 4), -1);
    // Below: a dot two rows under a tall body goes; a second body as large as the first stays.
    std::vector<std::string> p(16, "####");
    p.push_back("    ");
    p.push_back("    ");
    p.push_back(" #  ");
    Rows dot(p);
    ASSERT_EQ(alnoiseb(dot.words.data(), dot.rows, dot.width, 2, 4), 0);
    EXPECT_EQ(dot.row(18), "....");
    EXPECT_EQ(dot.row(15), "####");
}

TEST(BitmapFilters, LightAndBold)
{
    EXPECT_EQ(allight(Rows({ "###", "###", "###" }).words.data(), 3, 3), 1); // under 12 rows
    std::vector<std::string> p = blank(12, 12);
    int n = 0;
    for (int r = 0; r < 12 && n < 73; ++r)
        for (int c = 0; c < 12 && n < 73; ++c)
            p[size_t(r)][size_t(c)] = '#', ++n;
    EXPECT_EQ(allight(Rows(p).words.data(), 12, 12), 0); // 73 of 144
    // A one-pixel stroke has no interior; a solid 10 x 10 square has 64 of its 100.
    uint8_t bold = 99;
    std::vector<std::string> stroke = blank(14, 10);
    for (int r = 2; r < 12; ++r)
        stroke[size_t(r)][4] = '#';
    ASSERT_EQ(albold(Rows(stroke).words.data(), 14, 10, &bold), 0);
    EXPECT_EQ(bold, 0);
    std::vector<std::string> solid = blank(14, 10);
    for (int r = 2; r < 12; ++r)
        solid[size_t(r)] = std::string(10, '#');
    ASSERT_EQ(albold(Rows(solid).words.data(), 14, 10, &bold), 0);
    EXPECT_EQ(bold, 163);
    EXPECT_EQ(albold(Rows(blank(4, 10)).words.data(), 4, 10, &bold), -1);
}

TEST(BitmapFilters, ThicknessInQuarterPixels)
{
    // A bar three pixels wide: every pixel's smaller run is 3, so 12 quarter pixels.
    std::vector<std::string> p = blank(20, 10);
    for (int r = 2; r < 18; ++r)
        p[size_t(r)].replace(3, 3, "###");
    Rows bar(p);
    std::vector<uint8_t> pixels(200), vertical(200), horizontal(200);
    uint8_t thickness = 0, mean = 0;
    ASSERT_EQ(althickness(bar.words.data(), 20, 10, &thickness, pixels.data(), &mean, vertical.data(),
                          horizontal.data()),
              0);
    EXPECT_EQ(thickness, 12);
    EXPECT_EQ(mean, 12);
    EXPECT_EQ(pixels[size_t(5 * 10 + 4)], 3);
    EXPECT_EQ(vertical[size_t(5 * 10 + 4)], 16);
    int count = 0;
    EXPECT_EQ(alblackn(bar.words.data(), 20, 10, &count), 1);
    EXPECT_EQ(count, 48);
    int ratio = -1;
    EXPECT_EQ(althickn(bar.words.data(), bar.words.data(), 20, 10, &ratio), 0);
    EXPECT_EQ(ratio, 0); // every pixel of A is in B
}

TEST(BitmapFilters, DilationsAndClosing)
{
    Rows one({ "     ", "     ", "  #  ", "     ", "     " });
    std::vector<uint32_t> out(one.words.size());
    ASSERT_EQ(alblurre(one.words.data(), out.data(), 5, 5), 0);
    EXPECT_EQ(one.row(1, out.data()), ".#.#.");
    EXPECT_EQ(one.row(2, out.data()), ".###.");
    EXPECT_EQ(one.row(3, out.data()), ".#.#.");
    ASSERT_EQ(vek_al_darker(one.words.data(), 5, 1, out.data()), 0);
    EXPECT_EQ(one.row(1, out.data()), ".###.");
    EXPECT_EQ(one.row(3, out.data()), ".###.");
    // Two single pixels at columns 2 and 5: widened to two each, then the gap closed.
    Rows gaps({ "  #  #      " });
    ASSERT_EQ(alclosed(gaps.words.data(), out.data(), 1, 1, 12), 0);
    EXPECT_EQ(gaps.row(0, out.data()), "..#####.....");
    // Across a word: columns 30 and 33 of a 40-column row.
    std::string wide(40, ' ');
    wide[30] = wide[33] = '#';
    Rows across({ wide });
    ASSERT_EQ(alclosed(across.words.data(), out.data(), 1, 1, 40), 0);
    EXPECT_EQ(across.row(0, out.data()).substr(28, 10), "..#####...");
}

TEST(BitmapFilters, HalvingAndCropping)
{
    // Ten rows (two margins each side): nine rows out, two blank, five halved (the last two
    // blank: margins and rows beyond), two blank.
    std::vector<std::string> p = blank(10, 8);
    p[2] = "##  ##  ";
    p[3] = "  ##    ";
    p[7] = "       #";
    Rows src(p);
    std::vector<uint32_t> out(16, 0xFFFFFFFFu);
    ASSERT_EQ(alscale(src.words.data(), 10, 8, out.data()), 0);
    for (int r : { 0, 1, 7, 8 })
        EXPECT_EQ(src.row(r, out.data(), 4), "....") << r;
    EXPECT_EQ(src.row(2, out.data(), 4), "###.");
    EXPECT_EQ(src.row(4, out.data(), 4), "...#");
    EXPECT_EQ(src.row(5, out.data(), 4), "....");
    // Cropping to the black columns.
    Rows crop({ "   ##  ", "    #  " });
    int left = -1, right = -1;
    ASSERT_EQ(alredwid(crop.words.data(), 2, 7, &left, &right), 0);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(right, 2);
    EXPECT_EQ(crop.row(0, nullptr, 2), "##");
    EXPECT_EQ(crop.row(1, nullptr, 2), ".#");
    Rows whole({ "#  #" });
    ASSERT_EQ(alredwid(whole.words.data(), 1, 4, &left, &right), 0);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
}

TEST(BitmapFilters, ThinningShortensLongStrokes)
{
    // A vertical bar of 16 rows: k = max(3, 16 / 8) = 3, so it loses its top and bottom pixels.
    std::vector<std::string> p = blank(16, 6);
    for (int r = 0; r < 16; ++r)
        p[size_t(r)][2] = '#';
    Rows bar(p);
    std::vector<uint32_t> out(bar.words.size());
    ASSERT_EQ(alstrip1(bar.words.data(), 16, 6, out.data()), 0);
    EXPECT_EQ(bar.row(0, out.data()), "......");
    EXPECT_EQ(bar.row(1, out.data()), "..#...");
    EXPECT_EQ(bar.row(15, out.data()), "......");
    // Along a row: a run of 5 with k = 3 loses both ends; a run of 4 only its left pixel.
    Rows rows({ "#####  ####", "           " });
    ASSERT_EQ(alstrip2(rows.words.data(), 2, 11, out.data()), 0);
    EXPECT_EQ(rows.row(0, out.data()), ".###....###");
    EXPECT_EQ(alstrip1(bar.words.data(), 0, 6, out.data()), -1);
    // Two blank columns at each side are cut off.
    Rows framed({ "  ##  ", "  ##  " });
    int r = 2, w = 6;
    uint32_t* first = alstrip3(framed.words.data(), &r, &w);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(framed.row(0, first, 2), "##");
}

TEST(ReliabilityPlanes, LightRule)
{
    // A vertical bar one pixel wide in a small bitmap: its inner pixels lie on a black line of
    // three; the white pixels beside it are not all white with their neighbours.
    Bitmap b = draw({ "     ", "  #  ", "  #  ", "  #  ", "     " });
    typ_feat f = b.feat();
    std::vector<uint32_t> plane(size_t(b.rows), 0u);
    ASSERT_EQ(alrelias_light(b.words.data(), plane.data(), &f), 0);
    auto at = [&](int r, int c) { return (plane[size_t(r)] >> (31 - c)) & 1u; };
    EXPECT_EQ(at(0, 0), 1u);
    EXPECT_EQ(at(4, 2), 1u); // the middle of the bar
    EXPECT_EQ(at(3, 2), 0u); // its top end
    EXPECT_EQ(at(4, 1), 0u); // white beside the bar
    EXPECT_EQ(at(4, 0), 1u); // white with white around
    Bitmap wideOne = draw({ "#" }, 40);
    f = wideOne.feat();
    EXPECT_EQ(alrelias_light(wideOne.words.data(), plane.data(), &f), 1);
}
