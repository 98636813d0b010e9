// Reference-point fits, fit references and their files, form matching, bar-list matching.
#include "fit.h"
#include "qunebarcode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

struct Ctx {
    dtct_handle* c = dtct_initialize();
    ~Ctx() { dtct_destroy_handle(c); }
};

TEST(Fits, TranslationRemovesTheOutlierUnlessAtTheBound)
{
    Ctx ctx;
    dtct_set_option(ctx.c, 12, 2);
    // five points moved by (10, 0), one by (70, 0): the last is removed
    int x[6] = {0, 100, 200, 300, 400, 500}, y[6] = {0, 50, 100, 150, 200, 250}, X[6], Y[6], flags[6];
    for (int i = 0; i < 6; ++i)
        X[i] = x[i] + (i == 5 ? 70 : 10), Y[i] = y[i];
    EXPECT_EQ(qbc::translation_fit(ctx.c, 6, X, x, Y, y, flags), 5);
    EXPECT_EQ(flags[5], -1);
    EXPECT_DOUBLE_EQ(ctx.c->t[4], 10);
    EXPECT_DOUBLE_EQ(ctx.c->t[5], 0);
    // four at (10, 0), one at (70, 0): its residual is exactly 4 T / 5, nothing is removed
    int X5[5], flags5[5];
    for (int i = 0; i < 5; ++i)
        X5[i] = x[i] + (i == 4 ? 70 : 10);
    EXPECT_EQ(qbc::translation_fit(ctx.c, 5, X5, x, Y, y, flags5), 5);
    EXPECT_EQ(flags5[4], 1);
}

TEST(Fits, SimilarityMapsIdealToRealAndBack)
{
    Ctx ctx;
    dtct_set_option(ctx.c, 12, 0);
    // rotation by 0.1 rad, scale 1.2, moved by (30, -20)
    const double a = 1.2 * std::cos(0.1), b = 1.2 * std::sin(0.1);
    int x[5] = {100, 900, 100, 900, 500}, y[5] = {100, 100, 700, 700, 400}, X[5], Y[5], flags[5];
    for (int i = 0; i < 5; ++i)
        X[i] = int(std::lround(a * x[i] - b * y[i] + 30)), Y[i] = int(std::lround(b * x[i] + a * y[i] - 20));
    EXPECT_EQ(qbc::simple_fit(ctx.c, 5, X, x, Y, y, flags), 5);
    EXPECT_NEAR(qbc::get_fit_rotation(ctx.c), 0.1, 1e-3);
    EXPECT_NEAR(qbc::get_fit_scale(ctx.c), 1.2, 1e-3);
    int rx, ry, ix, iy;
    ASSERT_EQ(qbc::xform_to_real(ctx.c, 500, 400, &rx, &ry), 0);
    EXPECT_NEAR(rx, X[4], 1);
    EXPECT_NEAR(ry, Y[4], 1);
    ASSERT_EQ(qbc::xform_to_ideal(ctx.c, rx, ry, &ix, &iy), 0);
    EXPECT_NEAR(ix, 500, 2);
    EXPECT_NEAR(iy, 400, 2);
    // two points: one pass, both mapped onto their real places
    int flags2[2];
    EXPECT_EQ(qbc::simple_fit(ctx.c, 2, X, x, Y, y, flags2), 2);
    ASSERT_EQ(qbc::xform_to_real(ctx.c, x[1], y[1], &rx, &ry), 0);
    EXPECT_NEAR(rx, X[1], 1);
    EXPECT_NEAR(ry, Y[1], 1);
    char* text = qbc::fit_serialize(ctx.c);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text).substr(0, 8), "54722745");
    qbc::zfree(text);
    ctx.c->transform_mode = 7;
    EXPECT_EQ(qbc::xform_to_real(ctx.c, 1, 1, &rx, &ry), -2);
    EXPECT_EQ(qbc::get_fit_residual(ctx.c), 1.7976931348623157e308);
}

TEST(Fits, AffineAndTheZoneBookkeeping)
{
    Ctx ctx;
    dtct_set_option(ctx.c, 12, 1);
    // data-point zones: property = expected kind, one result each
    const int ideal[6][2] = {{100, 100}, {800, 120}, {120, 900}, {820, 880}, {450, 500}, {300, 700}};
    for (auto& p : ideal) {
        const int e = qbc::new_entry(ctx.c, 4);
        qbc::set_zone(ctx.c, e, p[0], p[1], 100, 100);
        qbc::set_zone_property(ctx.c, e, 1, 2);
        qbc::ZoneResult r;
        r.kind = 2;
        r.a = int16_t(p[0] + p[1] / 10 + 5); // a shear and a shift
        r.b = int16_t(p[1] + 7);
        qbc::push_zone_result(qbc::entry_at(ctx.c, e), r);
    }
    // a zone whose two results both have the kind takes no part
    const int e2 = qbc::new_entry(ctx.c, 4);
    qbc::set_zone(ctx.c, e2, 600, 600, 50, 50);
    qbc::set_zone_property(ctx.c, e2, 1, 2);
    qbc::ZoneResult r;
    r.kind = 2;
    qbc::push_zone_result(qbc::entry_at(ctx.c, e2), r);
    qbc::push_zone_result(qbc::entry_at(ctx.c, e2), r);
    EXPECT_EQ(qbc::optional_find_and_fit(ctx.c, 0), 6);
    EXPECT_EQ(qbc::get_fit_zone_status(ctx.c, 0), 1);
    EXPECT_EQ(qbc::get_fit_zone_status(ctx.c, e2), 2);
    int zx, zy;
    EXPECT_EQ(qbc::get_fit_zone_coords(ctx.c, 0, &zx, &zy), 0);
    EXPECT_EQ(zx, 115);
    EXPECT_NEAR(ctx.c->t[1], 0.1, 1e-6);
    EXPECT_NEAR(ctx.c->t[8], 5, 1e-6);
    int rx, ry;
    qbc::xform_to_real(ctx.c, 450, 500, &rx, &ry);
    EXPECT_NEAR(rx, 505, 1);
    EXPECT_NEAR(ry, 507, 1);
}

TEST(Fits, TooFewOrTooNarrowPoints)
{
    Ctx ctx;
    EXPECT_EQ(qbc::optional_find_and_fit(ctx.c, 0), -2); // no zones at all
    dtct_set_option(ctx.c, 12, 1);
    for (int i = 0; i < 4; ++i) {
        const int e = qbc::new_entry(ctx.c, 2);
        qbc::set_zone(ctx.c, e, 100 * i, 300, 40, 40);
        qbc::set_zone_property(ctx.c, e, 1, 9);
        qbc::ZoneResult r;
        r.kind = 9, r.a = int16_t(100 * i), r.b = 300; // all on one row
        qbc::push_zone_result(qbc::entry_at(ctx.c, e), r);
    }
    const double before = ctx.c->t[0];
    EXPECT_EQ(qbc::optional_find_and_fit(ctx.c, 0), -4);
    EXPECT_EQ(ctx.c->t[0], before); // the fit state is kept
    dtct_set_option(ctx.c, 12, 3);
    EXPECT_EQ(qbc::optional_find_and_fit(ctx.c, 0), 0);
}

std::filesystem::path temp_file(const char* name)
{
    return std::filesystem::temp_directory_path() / (std::string("qbc_fit_") + std::to_string(getpid()) + "_" + name);
}

TEST(FitReferenceFiles, RoundTripLowBitsAndBadFiles)
{
    qbc::FitReference ref;
    ref.threshold = 8, ref.bar_dimension = 40, ref.resolution = 300;
    const auto empty = temp_file("empty");
    ASSERT_EQ(qbc::save_fit_reference(&ref, empty.c_str()), 0);
    EXPECT_EQ(std::filesystem::file_size(empty), 28u);
    qbc::FitReference* back = qbc::load_fit_reference(empty.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->points.empty());
    EXPECT_EQ(back->separation_count, 0);
    EXPECT_EQ(back->resolution, 300u);
    qbc::single_data_match_destroy(back);

    ref.points = {{1, 70000, 20, 5, 6}, {2, 30, 40, 7, 8}};
    const auto two = temp_file("two");
    ASSERT_EQ(qbc::save_fit_reference(&ref, two.c_str()), 0);
    back = qbc::load_fit_reference(two.c_str());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->points.size(), 2u);
    EXPECT_EQ(back->points[0].x, 4464); // the low 16 bits
    EXPECT_EQ(back->separation_count, 4);
    qbc::single_data_match_destroy(back);

    // a zero separation: the boxes are to be computed again
    ref.points[1].sy = 0;
    ASSERT_EQ(qbc::save_fit_reference(&ref, two.c_str()), 0);
    back = qbc::load_fit_reference(two.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->separation_count, 0);
    qbc::single_data_match_destroy(back);

    // truncated after the header: the count is more than the file holds
    std::filesystem::resize_file(two, 28 + 15);
    EXPECT_EQ(qbc::load_fit_reference(two.c_str()), nullptr);
    std::filesystem::resize_file(two, 20);
    EXPECT_EQ(qbc::load_fit_reference(two.c_str()), nullptr);
    std::ofstream(two, std::ios::binary) << "not a reference file at all, but long enough";
    EXPECT_EQ(qbc::load_fit_reference(two.c_str()), nullptr);
    EXPECT_EQ(qbc::load_fit_reference(temp_file("missing").c_str()), nullptr);

    // the dump lists the points with the largest separations first
    ref.points = {{1, 10, 10, 5, 5}, {1, 20, 20, 50, 60}, {1, 30, 30, 9, 9}};
    ASSERT_EQ(qbc::save_fit_reference(&ref, two.c_str()), 0);
    char* text = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&text, &len);
    qbc::dump_fit_reference(two.c_str(), out, 1);
    qbc::dump_fit_reference(temp_file("missing").c_str(), out, -1);
    std::fclose(out);
    const std::string s(text, len);
    free(text);
    EXPECT_NE(s.find("3 points, threshold 8, bar dimension 40, scan resolution 300"), std::string::npos);
    EXPECT_NE(s.find("           1      20      20      50      60\n"), std::string::npos);
    EXPECT_EQ(s.find("      10      10       5       5"), std::string::npos); // beyond the limit
    EXPECT_NE(s.find("Impossible to load file"), std::string::npos);
    std::filesystem::remove(empty);
    std::filesystem::remove(two);
}

TEST(FitReferences, DecisionBoxes)
{
    qbc::FitReference ref;
    ref.points = {{1, 100, 100, 0, 0}, {1, 200, 100, 0, 0}, {2, 500, 100, 0, 0}, {2, 500, 700, 0, 0}};
    qbc::find_point_decision_box(&ref);
    EXPECT_EQ(ref.points[0].sx, 75);
    EXPECT_EQ(ref.points[0].sy, 300);
    EXPECT_EQ(ref.points[2].sx, 300); // its neighbour lies 600 rows away
    EXPECT_EQ(ref.points[2].sy, 300);
    EXPECT_EQ(ref.separation_count, 8);
}

// A page of ruled frames: its reference matches itself moved by a few pixels.
struct Page {
    int w = 400, h = 400, stride = 50;
    std::vector<uint8_t> bits = std::vector<uint8_t>(50 * 400);
    void fill(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                bits[size_t(y * stride + (x >> 3))] |= uint8_t(0x80 >> (x & 7));
    }
    void frame(int x0, int y0, int x1, int y1)
    {
        fill(x0, y0, x1, y0 + 2), fill(x0, y1 - 2, x1, y1), fill(x0, y0, x0 + 2, y1), fill(x1 - 2, y0, x1, y1);
    }
};

TEST(FitReferences, AFormMatchesItsMovedPage)
{
    Page form, other, moved;
    form.frame(40, 40, 200, 150), form.frame(230, 60, 360, 300), form.frame(50, 200, 180, 360);
    other.frame(100, 100, 300, 300);
    moved.frame(45, 43, 205, 153), moved.frame(235, 63, 365, 303), moved.frame(55, 203, 185, 363);
    auto reference_of = [](Page& p) {
        dtct_handle* c = dtct_initialize();
        dtct_set_image(c, p.bits.data(), p.w, p.h, p.stride, 300);
        dtct_set_option(c, 28, 1);
        qbc::FitReference* r = qbc::create_fit_reference(c);
        dtct_destroy_handle(c);
        return r;
    };
    qbc::FitReference* refs[2] = {reference_of(other), reference_of(form)};
    ASSERT_NE(refs[1], nullptr);
    EXPECT_EQ(refs[1]->points.size(), 12u);
    qbc::DataMatch* m = qbc::data_match_initialize(refs, 2);
    Ctx page;
    dtct_set_image(page.c, moved.bits.data(), moved.w, moved.h, moved.stride, 300);
    dtct_set_option(page.c, 28, 1);
    dtct_set_option(page.c, 12, 2);
    EXPECT_EQ(qbc::match(m, page.c), 1);
    EXPECT_EQ(qbc::match_get_matching_points(m, 1), 12);
    dtct_handle* fitted = qbc::match_get_handle(m, 1);
    ASSERT_NE(fitted, nullptr);
    EXPECT_NEAR(fitted->t[4], 5, 0.5);
    EXPECT_NEAR(fitted->t[5], 3, 0.5);
    EXPECT_EQ(qbc::match_get_matching_points(m, 5), 0);
    dtct_destroy_handle(m); // a data-match handle is released like an engine handle
}

TEST(BarLists, MatchesByLengthAndPlace)
{
    std::vector<qbc::MainBar> first = {{0, 10, 20, 10, 2}, {0, 10, 21, 10, 2}, {0, 10, 39, 10, 2},
                                  {0, 10, 40, 10, 2}, {0, 12, 30, 12, 2}, {0, 0, 0, 0, 0}};
    const qbc::MainBar second[] = {{0, 10, 30, 10, 2}};
    qbc::MatchEntry table{-1, 32767, -1, 32767, -1, 32767};
    qbc::build_matches(&table, first.data(), int(first.size()), second, 1);
    EXPECT_EQ(table.best, 4);      // same length, 4 lines off
    EXPECT_EQ(table.best_cost, 4);
    EXPECT_EQ(table.second, 1);    // 21: cost 9
    EXPECT_EQ(table.third, 2);     // 39: also 9, an equal cost does not displace
    EXPECT_EQ(table.third_cost, 9);
}

} // namespace
