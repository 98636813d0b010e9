// Rendered pages of known layout zoned through the engine's interface: every text block whole in
// one zone, no zone across two columns, the zones in reading order, the picture a graphic zone and
// the ruled table a table zone with its cells.
#include "page_zones.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using layout::Design;

struct PageCase {
    Design design;
    int dpi;
};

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

class RenderedPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(RenderedPage, ZonesAgreeWithTheLayout)
{
    const PageCase c = GetParam();
    const layout::Page page = layout::render(c.design, c.dpi);
    const layout::Zoning z = layout::zone_page(page);
    ASSERT_EQ(z.status, 0) << z.messages;
    const layout::Score s = layout::score(page.truth, z.areas);
    EXPECT_TRUE(s.perfect()) << layout::name(c.design) << " at " << c.dpi << " dpi: " << describe(s) << "\n"
                             << describe(z.areas);
}

const PageCase PAGES[] = {
    {Design::OneColumn, 200},    {Design::OneColumn, 300},    {Design::OneColumn, 400},
    {Design::TwoColumns, 200},   {Design::TwoColumns, 300},   {Design::TwoColumns, 400},
    {Design::ThreeColumns, 200}, {Design::ThreeColumns, 300}, {Design::ThreeColumns, 400},
    {Design::Picture, 200},      {Design::Picture, 300},      {Design::Picture, 400},
    {Design::Table, 200},        {Design::Table, 300},        {Design::Table, 400},
    {Design::Sidebar, 200},      {Design::Sidebar, 300},      {Design::Sidebar, 400},
};

std::string case_name(const ::testing::TestParamInfo<PageCase>& info)
{
    std::string n = layout::name(info.param.design);
    for (char& ch : n)
        if (ch == ' ')
            ch = '_';
    return n + "_" + std::to_string(info.param.dpi) + "dpi";
}

INSTANTIATE_TEST_SUITE_P(Layouts, RenderedPage, ::testing::ValuesIn(PAGES), case_name);

} // namespace
