#include "dia_export.h"
#include "base/basic_exception.h"
#include "image/image.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using common::BasicBox;
using common::BasicCoordinate;
using common::ExportToDia;

namespace {

namespace fs = std::filesystem;

using bridge_test::scratch;
using bridge_test::scratch_dir;
std::string read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DiaExport, DiagramIsValidXmlWithAwkwardTexts)
{
    const fs::path file = scratch_dir() / "out" / "page1.dia";
    {
        ExportToDia dia(file.string());
        dia.start_page();
        dia.start_layer("a<b", false);
        const std::vector<std::string> texts = {
            "say \"hi\" & 'bye'", "{braces} <tag>", "back\\slash\\", std::string("ctl\x01\x02\x1f\x7f", 7),
            "bad \xff\xfe utf8 \xc3", "cut \xe2\x82", "]]> --> <!--",
        };
        int id = 0;
        for (const std::string& t : texts) {
            id = dia.new_id();
            dia.print_element(id, BasicBox<double>(100 + id * 10, 50, id * 10, 0), "80FF80", t, 0.2);
        }
        dia.print_transition(dia.new_id(), 1, ExportToDia::get_from_connection_point(BasicBox<double>(110, 50, 10, 0)),
                             2, ExportToDia::get_to_connection_point(BasicBox<double>(120, 50, 20, 0)), texts[0]);
        common::BasicImage image(common::ImageSize{4, 3}, common::IMAGE_TYPE_GREY, 300, 300);
        dia.print_image(6, BasicBox<double>(40, 30, 0, 0), image);
        dia.end_layer("a<b");
        dia.end_page();
    }
    EXPECT_EQ(std::system(("xmllint --noout " + file.string() + " 2>/dev/null").c_str()), 0);
    const std::string text = read(file);
    EXPECT_NE(text.find("  <dia:layer name=\"a&lt;b\" visible=\"false\">\n"), std::string::npos);
    EXPECT_NE(text.find("<dia:string>#page1/12.tif#</dia:string>"), std::string::npos);
    EXPECT_TRUE(fs::exists(file.parent_path() / "page1" / "12.tif"));
}

TEST(DiaExport, ScaledGeometry)
{
    const fs::path file = scratch_dir() / "geometry.dia";
    {
        ExportToDia dia(file.string());
        dia.zoom_factor = 0.1;
        dia.print_element(1, BasicBox<double>(300, 260, 100, 200), "000000", "x", 0.2);
        dia.print_element(2, BasicBox<double>(300, 202, 100, 200), "000001", "y", 0.2);
        dia.zoom_factor = 1;
        dia.print_transition(3, 1, BasicCoordinate<double>(10, 10), 2, BasicCoordinate<double>(5, 30), "t");
    }
    const std::string t = read(file);
    EXPECT_NE(t.find("      <dia:point val=\"10,20\"/>\n"), std::string::npos);
    EXPECT_NE(t.find("      <dia:real val=\"20\"/>\n"), std::string::npos);
    EXPECT_NE(t.find("      <dia:real val=\"6\"/>\n"), std::string::npos);
    EXPECT_NE(t.find("<dia:color val=\"#FFFFFF\"/>"), std::string::npos);
    EXPECT_NE(t.find("<dia:color val=\"#000000\"/>"), std::string::npos);
    EXPECT_NE(t.find("          <dia:real val=\"0.5\"/>\n"), std::string::npos); // the label height floor
    EXPECT_NE(t.find("    <dia:point val=\"5,10\"/>\n"), std::string::npos);
    EXPECT_NE(t.find("   <dia:rectangle val=\"5,10;10.1,30.1\"/>\n"), std::string::npos);
    EXPECT_NE(t.find("<dia:point val=\"7.5,20\"/>"), std::string::npos);
    EXPECT_NE(t.find("to=\"O3\" connection=\"4\""), std::string::npos);
    EXPECT_NE(t.find("to=\"O5\" connection=\"3\""), std::string::npos);
}

TEST(DiaExport, ColoursAndZoom)
{
    const std::vector<std::pair<std::vector<double>, std::string>> colours = {
        {{0.75, 1, 1}, "BFFFFF"}, {{0.5, 1, 1}, "7FFFFF"}, {{1, 0.1, 0}, "FF1900"}, {{1, 1, 1}, "FFFFFF"},
        {{0, 0, 0}, "000000"},    {{2, -1, 0.5}, "FF007F"},
    };
    for (const auto& [c, hex] : colours)
        EXPECT_EQ(ExportToDia::color(c[0], c[1], c[2]), hex);

    const fs::path file = scratch_dir() / "zoom.dia";
    ExportToDia dia(file.string());
    const std::vector<std::pair<BasicBox<double>, double>> zooms = {
        {BasicBox<double>(0, 0, 0, 0), 100}, {BasicBox<double>(2480, 3508, 0, 0), 0.1},
        {BasicBox<double>(42, 59.4, 0, 0), 1}, {BasicBox<double>(4.2, 5.94, 0, 0), 10},
    };
    for (const auto& [box, zoom] : zooms) {
        dia.adjust_zoom_factor(box);
        EXPECT_DOUBLE_EQ(dia.zoom_factor, zoom);
    }
    EXPECT_EQ(dia.new_id(), 1);
    EXPECT_EQ(dia.new_id(), 2);
}

TEST(DiaExport, FailuresAreReported)
{
    EXPECT_THROW(ExportToDia("/proc/version/x.dia"), common::KitError);
    if (fs::exists("/dev/full")) {
        ExportToDia dia("/dev/full");
        EXPECT_THROW(dia.start_page(), common::KitError);
    }
}

} // namespace
