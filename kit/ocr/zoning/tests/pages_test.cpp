// Rendered pages of known layout zoned through the engine's interface: every text block whole in
// one zone, no zone across two columns, the zones in reading order, the picture a graphic zone and
// the ruled table a table zone with its cells.
#include "page_zones.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string describe(const layout::Score& s)
{
    std::ostringstream out;
    out << s.whole << "/" << s.blocks << " blocks whole, " << s.mixed_areas << " mixed zones, order "
        << (s.order ? "kept" : "broken") << ", picture " << (s.picture ? "found" : "missed") << ", table "
        << (s.table ? "found" : "missed");
    return out.str();
}

std::string describe(const std::vector<layout::Area>& areas)
{
    std::ostringstream out;
    for (const layout::Area& a : areas)
        out << "  type " << a.type << " [" << a.rect.x0 << "," << a.rect.x1 << ")x[" << a.rect.y0 << "," << a.rect.y1
            << ") sides " << a.sides.size() << " cells " << a.cells << "\n";
    return out.str();
}

class RenderedPage : public ::testing::TestWithParam<layout::PageCase> {};

TEST_P(RenderedPage, ZonesAgreeWithTheLayout)
{
    const layout::PageCase c = GetParam();
    const layout::Page page = layout::render(c.design, c.dpi);
    const layout::Zoning z = layout::zone_page(page);
    ASSERT_EQ(z.status, 0) << z.messages;
    const layout::Score s = layout::score(page.truth, z.areas);
    EXPECT_TRUE(s.perfect()) << layout::name(c.design) << " at " << c.dpi << " dpi: " << describe(s) << "\n"
                             << describe(z.areas);
}

// Two headlines on one baseline, each over its own column, stand a gutter apart: each stays a zone
// of its own, never one line across both columns.
TEST(RenderedPage, TwinHeadlinesStayApart)
{
    for (int dpi : { 200, 300, 400 }) {
        const layout::Page page = layout::render(layout::Design::TwinHeadlines, dpi);
        const layout::Zoning z = layout::zone_page(page);
        ASSERT_EQ(z.status, 0) << z.messages;
        const layout::Score s = layout::score(page.truth, z.areas);
        EXPECT_TRUE(s.whole == s.blocks && s.mixed_areas == 0) << "at " << dpi << " dpi: " << describe(s) << "\n"
                                                               << describe(z.areas);
    }
}

// A heading in white on a black bar over the edge of a small picture, a figure lower than the
// tallest letter: the figure is zoned again as white on black and its heading is a text zone.
TEST(RenderedPage, WhiteHeadingOnABarIsText)
{
    for (int dpi : { 200, 300, 400 }) {
        const layout::Page page = layout::render(layout::Design::Banner, dpi);
        const layout::Zoning z = layout::zone_page(page);
        ASSERT_EQ(z.status, 0) << z.messages;
        const layout::Rect& heading = page.truth.blocks.front().rect;
        bool as_text = false;
        for (const layout::Area& a : z.areas)
            as_text |= a.type == 0 && a.contains(heading.cx(), heading.cy());
        EXPECT_TRUE(as_text) << "at " << dpi << " dpi:\n" << describe(z.areas);
        const layout::Score s = layout::score(page.truth, z.areas);
        EXPECT_TRUE(s.whole == s.blocks && s.mixed_areas == 0 && s.order) << "at " << dpi << " dpi: " << describe(s)
                                                                           << "\n" << describe(z.areas);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RenderedPage, ::testing::ValuesIn(layout::page_cases()),
                         [](const ::testing::TestParamInfo<layout::PageCase>& i) { return layout::case_name(i.param); });

} // namespace
