// The zone list services: turns, resolution conversions, extraction and cuts of zone outlines,
// the bounded walks over malformed outlines, and user zones through the engine's interface.
#include "quneocr.h"
#include "zn_extract.h"
#include "zn_records.h"
#include "zn_zones.h"

#include "alloc/alloc_hooks.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

extern "C" {
int vek_rotate_zones(stt_infos* env, uint64_t orientation);
}

namespace {

using Outline = std::vector<std::array<int, 3>>; // row, start x, end x

int add_zone(ZoneList& zones, SideList& sides, const Outline& outline, int type = ZONE_TEXT)
{
    int z = -1;
    EXPECT_EQ(vek_zn_zone_add(nullptr, &zones, type, zones.count, &z), 0);
    for (const auto& s : outline)
        EXPECT_GE(zn_zone_add_one_side(zones[z], sides, s[0], s[1], s[2]), 0);
    zn_zone_sort_sides(zones[z], sides);
    return z;
}

Outline outline_of(const ZoneList& zones, const SideList& sides, int z, bool external = false)
{
    Outline out;
    for (int s : zn_zone_chain(zones[z], sides)) {
        const stt_side& d = sides[s];
        out.push_back(external ? std::array<int, 3>{d.ext_y, d.ext_x0, d.ext_x1} : std::array<int, 3>{d.y, d.x0, d.x1});
    }
    return out;
}

const Outline RECTANGLE{{10, 20, 80}, {40, 80, 20}};
const Outline L_SHAPE{{10, 20, 50}, {30, 50, 90}, {60, 90, 20}};
const Outline STEPS{{5, 10, 30}, {15, 30, 60}, {25, 60, 90}, {45, 90, 10}};

// ---- Turns -------------------------------------------------------------------------------------------------

struct TurnCase {
    const char* name;
    Outline outline;
    int there, back; // the turn kinds (1: a quarter, 2: a half, 3: three quarters) that undo each other
};

class ZoneTurns : public ::testing::TestWithParam<TurnCase> {};

TEST_P(ZoneTurns, ATurnAndItsInverseGiveTheOutlineBack)
{
    constexpr int H = 120, W = 100;
    const TurnCase& c = GetParam();
    ZoneList zones;
    SideList sides;
    const int z = add_zone(zones, sides, c.outline);
    const vek_rect before = zones[z].rect;
    ASSERT_EQ(vek_zn_zones_rotate(nullptr, c.there, zones, sides, H, W), 0);
    // A quarter turn exchanges the page's height and width.
    const bool quarter = c.there % 2 == 1;
    ASSERT_EQ(vek_zn_zones_rotate(nullptr, c.back, zones, sides, quarter ? W : H, quarter ? H : W), 0);
    EXPECT_EQ(outline_of(zones, sides, z), c.outline);
    EXPECT_EQ(zones[z].rect.x0, before.x0);
    EXPECT_EQ(zones[z].rect.x1, before.x1);
    EXPECT_EQ(zones[z].rect.y0, before.y0);
    EXPECT_EQ(zones[z].rect.y1, before.y1);
}

INSTANTIATE_TEST_SUITE_P(Tables, ZoneTurns,
                         ::testing::Values(TurnCase{"rectangle_quarter", RECTANGLE, 1, 3},
                                           TurnCase{"rectangle_half", RECTANGLE, 2, 2},
                                           TurnCase{"l_shape_quarter", L_SHAPE, 1, 3},
                                           TurnCase{"l_shape_three_quarters", L_SHAPE, 3, 1},
                                           TurnCase{"steps_half", STEPS, 2, 2},
                                           TurnCase{"steps_quarter", STEPS, 1, 3}),
                         [](const ::testing::TestParamInfo<TurnCase>& i) { return std::string(i.param.name); });

TEST(ZoneTurns, AHalfTurnMirrorsTheRectangleInThePage)
{
    ZoneList zones;
    SideList sides;
    const int z = add_zone(zones, sides, RECTANGLE);
    ASSERT_EQ(vek_zn_zones_rotate(nullptr, 2, zones, sides, 120, 100), 0);
    EXPECT_EQ(zones[z].rect.x0, 100 - 80);
    EXPECT_EQ(zones[z].rect.x1, 100 - 20);
    EXPECT_EQ(zones[z].rect.y0, 120 - 40);
    EXPECT_EQ(zones[z].rect.y1, 120 - 10);
}

// ---- Resolutions -----------------------------------------------------------------------------------------

struct ResolutionCase {
    int working, input;
    Outline external; // the rectangle at the input resolution
};

class ZoneResolutions : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(ZoneResolutions, TheCallersCopyIsScaledToTheInputResolution)
{
    const ResolutionCase& c = GetParam();
    ZoneList zones;
    SideList sides;
    const int z = add_zone(zones, sides, RECTANGLE);
    ASSERT_EQ(vek_zn_zones_in2ext(nullptr, &zones, &sides, nullptr, nullptr, nullptr, nullptr, c.working, c.input), 0);
    EXPECT_EQ(outline_of(zones, sides, z, true), c.external);
}

INSTANTIATE_TEST_SUITE_P(Tables, ZoneResolutions,
                         ::testing::Values(ResolutionCase{300, 300, {{10, 20, 80}, {40, 80, 20}}},
                                           ResolutionCase{300, 150, {{5, 10, 40}, {20, 40, 10}}},
                                           ResolutionCase{200, 400, {{20, 40, 160}, {80, 160, 40}}},
                                           ResolutionCase{300, 100, {{3, 6, 27}, {14, 27, 6}}}));

// ---- Extraction --------------------------------------------------------------------------------------------

TEST(ZoneExtraction, OnlyThePixelsInsideTheOutlineAreCopied)
{
    constexpr int H = 100, BPL = 16; // 128 columns, all black
    const std::vector<uint8_t> page(size_t(H) * BPL, 0xFF);
    ZoneList zones;
    SideList sides;
    const int z = add_zone(zones, sides, L_SHAPE);
    int rows = 0, bpl = 0;
    std::unique_ptr<uint8_t, void (*)(void*)> out(
        vek_zn_extract_1zone(nullptr, 0, zones, z, sides, page.data(), H, BPL, &rows, &bpl), free_with_hook);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(rows, 50);
    EXPECT_EQ(bpl, 12); // bytes 2 to 11 of the page's rows, rounded up to a multiple of 4
    // The frame starts on the byte that holds the zone's first column (16) and at its top row.
    auto black = [&](int x, int y) {
        const int fx = x - 16, fy = y - 10;
        return (out.get()[size_t(fy) * bpl + fx / 8] & (0x80 >> (fx % 8))) != 0;
    };
    const struct {
        int x, y;
        bool inside;
    } probes[] = {{25, 15, true}, {45, 25, true}, {60, 20, false}, {85, 20, false}, {60, 45, true}, {85, 55, true},
                  {21, 59, true}, {18, 30, false}};
    for (const auto& p : probes)
        EXPECT_EQ(black(p.x, p.y), p.inside) << p.x << "," << p.y;
}

// ---- Malformed outlines: every walk ends ----------------------------------------------------------------

TEST(MalformedOutlines, AChainThatLoopsBehindItsFirstSideIsWalkedOnce)
{
    ZoneList zones;
    SideList sides;
    const int z = add_zone(zones, sides, STEPS);
    const std::vector<int> chain = zn_zone_chain(zones[z], sides);
    ASSERT_EQ(chain.size(), 4u);
    sides[chain[3]].next_in_zone = chain[1]; // the last side leads back into the chain, not to its start
    EXPECT_LE(zn_zone_chain(zones[z], sides).size(), 4u);
    zn_zone_sort_sides(zones[z], sides);
    int a = -1, b = -1;
    zn_zone_sides_follow(zones[z], sides, false, &a, &b);
    EXPECT_EQ(vek_zn_zone_sides_sort(nullptr, z, &zones, &sides), 0);
    const std::vector<uint8_t> page(size_t(64) * 16, 0xFF);
    int rows = 0, size = 0;
    free_with_hook(vek_zn_extract_1zone(nullptr, 0, zones, z, sides, page.data(), 64, 16, &rows, &size));
    vek_zn_zones_rotate(nullptr, 1, zones, sides, 64, 128);
    SUCCEED();
}

TEST(MalformedOutlines, TwoOverlappingSidesOnOneRowCutTheZoneInTwo)
{
    ZoneList zones;
    SideList sides;
    // Two rectangles drawn as one outline: the sides at row 10 overlap in x.
    add_zone(zones, sides, {{10, 0, 50}, {30, 50, 30}, {10, 30, 80}, {40, 80, 0}});
    int a = -1, b = -1;
    EXPECT_TRUE(zn_zone_null_or_overlapping_sides(zones[zones.first], sides, false, &a, &b));
    cut_zones_with_ovelapping_sides(zones, sides, nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(zones.count, 2);
    for (int z : zn::members(zones)) {
        EXPECT_FALSE(zn_zone_null_or_overlapping_sides(zones[z], sides, false, &a, &b));
        EXPECT_TRUE(zn_zone_sides_follow(zones[z], sides, false, &a, &b));
    }
}

// ---- User zones through the interface ----------------------------------------------------------------

struct EnvDeleter {
    void operator()(stt_infos* env) const { vekD_destroy_vek(env); }
};

TEST(UserZones, ZonesAndSidesComeBackAsTheyWereGiven)
{
    std::unique_ptr<stt_infos, EnvDeleter> env(vekD_create_vek(nullptr, nullptr));
    std::vector<uint8_t> bitmap(size_t(16) * 200, 0);
    ASSERT_EQ(vek_set_image(env.get(), bitmap.data(), 128, 200, 16), 0);
    uint16_t z = 0;
    ASSERT_EQ(vek_set_add_zone(env.get(), ZONE_TABLE, 0, &z), 0);
    for (const auto& s : L_SHAPE)
        ASSERT_EQ(vek_set_add_side(env.get(), z, uint64_t(s[0]), uint64_t(s[1]), uint64_t(s[2])), 0);
    uint16_t count = 0, x0, x1, y0, y1, order, nsides, y, s0, s1;
    uint64_t type = 0;
    ASSERT_EQ(vek_get_nb_zones(env.get(), &count), 0);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(vek_get_zone(env.get(), z, &x0, &x1, &y0, &y1, &order, &nsides, &type), 0);
    EXPECT_EQ(type, uint64_t(ZONE_TABLE));
    EXPECT_EQ(nsides, 3);
    Outline back;
    for (int r = vek_get_first_side(env.get(), z, &y, &s0, &s1); r == 0 && back.size() < 8;
         r = vek_get_next_side(env.get(), z, &y, &s0, &s1))
        back.push_back({y, s0, s1});
    EXPECT_EQ(back, L_SHAPE);
}

TEST(UserZones, AnOpenOutlineIsTurnedWithoutHanging)
{
    std::unique_ptr<stt_infos, EnvDeleter> env(vekD_create_vek(nullptr, nullptr));
    std::vector<uint8_t> bitmap(size_t(16) * 200, 0);
    ASSERT_EQ(vek_set_image(env.get(), bitmap.data(), 128, 200, 16), 0);
    uint16_t z = 0;
    ASSERT_EQ(vek_set_add_zone(env.get(), ZONE_TEXT, 0, &z), 0);
    // Sides that do not close: each starts where no side ended.
    ASSERT_EQ(vek_set_add_side(env.get(), z, 10, 5, 40), 0);
    ASSERT_EQ(vek_set_add_side(env.get(), z, 10, 60, 90), 0);
    ASSERT_EQ(vek_set_add_side(env.get(), z, 50, 20, 20), 0);
    for (uint64_t turn : {1, 2, 3})
        vek_rotate_zones(env.get(), turn);
    uint16_t count = 0;
    EXPECT_EQ(vek_get_nb_zones(env.get(), &count), 0);
}

// Pages past the 16-bit coordinates of the layout records are refused where they come in.
TEST(UserZones, APageWiderThanTheLargestCoordinateIsRefused)
{
    struct Log {
        std::string text;
    } log;
    auto keep = [](void* context, int, int, int, const char* text) {
        static_cast<Log*>(context)->text += text ? text : "";
        return 0;
    };
    std::unique_ptr<VekLogger, void (*)(VekLogger*)> logger(vekE_logger_create(keep, &log), vekE_logger_destroy);
    std::unique_ptr<stt_infos, EnvDeleter> env(vekE_create_vek(logger.get()));
    std::vector<uint8_t> bitmap(size_t(4100) * 2, 0);
    EXPECT_EQ(vek_set_image(env.get(), bitmap.data(), 32768, 2, 4100), -3);
    EXPECT_NE(log.text.find("beyond the maximum"), std::string::npos) << log.text;
    EXPECT_EQ(vek_set_image(env.get(), bitmap.data(), 32767, 2, 4096), 0);
}

} // namespace
