// Pages in two and three columns set by Pango in fonts the kit's dictionaries were not built from,
// turned by 1 to 3 degrees either way: each column is one zone, no zone holds lines of two
// columns, and the columns are read left to right. Tesseract's layout of the same pages is
// reported beside.
#include "page_zones.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    double angle;
    const char* font;
    double points;
    int dpi;
    int columns;
    double gutter; // inches
};

// Gutters of a fifth to a third of an inch: over a column's height a turn of 1 degree moves the
// text by more than the gutter's width.
constexpr Case CASES[] = {
    {"OpenSans10_plus1", 1.0, "Open Sans", 10, 300, 2, 0.2},
    {"OpenSans10_minus1", -1.0, "Open Sans", 10, 300, 2, 0.2},
    {"OpenSans10_plus2", 2.0, "Open Sans", 10, 300, 2, 0.2},
    {"OpenSans10_minus2", -2.0, "Open Sans", 10, 300, 2, 0.2},
    {"OpenSans10_plus3", 3.0, "Open Sans", 10, 300, 2, 0.25},
    {"OpenSans10_minus3", -3.0, "Open Sans", 10, 300, 2, 0.25},
    {"Gentium11_plus1_5_200dpi", 1.5, "Gentium Basic", 11, 200, 2, 0.25},
    {"Gentium11_minus2_5_200dpi", -2.5, "Gentium Basic", 11, 200, 2, 0.25},
    {"Pagella12_plus3", 3.0, "TeX Gyre Pagella", 12, 300, 2, 0.3},
    {"Pagella12_minus1_5", -1.5, "TeX Gyre Pagella", 12, 300, 2, 0.3},
    {"C059_9_three_plus1", 1.0, "C059", 9, 300, 3, 0.2},
    {"C059_9_three_minus2", -2.0, "C059", 9, 300, 3, 0.2},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct Rendered {
    layout::Page page;
    std::string error;
};

// Renders the case with the Pango script and reads the page back as a 1-bit page with its truth.
Rendered render(const Case& c, const fs::path& dir)
{
    Rendered r;
    const fs::path pgm = dir / (std::string(c.name) + ".pgm");
    std::ostringstream command;
    command << "/usr/bin/python3 '" << PANGO_COLUMNS << "' '" << pgm.string() << "' " << c.angle << " '" << c.font
            << "' " << c.points << " " << c.dpi << " " << c.columns << " " << c.gutter;
    if (std::system(command.str().c_str()) != 0) {
        r.error = "the Pango renderer failed: " + command.str();
        return r;
    }
    layout::Page& p = r.page;
    if (!layout::read_grey_pgm(pgm.string(), c.dpi, p, r.error))
        return r;
    std::ifstream truth(pgm.string() + ".truth");
    int column;
    layout::Rect line;
    while (truth >> column >> line.x0 >> line.x1 >> line.y0 >> line.y1) {
        if (p.truth.blocks.empty() || p.truth.blocks.back().column != column)
            p.truth.blocks.push_back(layout::TextBlock{{}, column, {}});
        p.truth.blocks.back().lines.push_back(line);
    }
    if (int(p.truth.blocks.size()) != c.columns)
        r.error = "the truth does not hold the page's columns";
    return r;
}

std::string describe(const layout::Score& s)
{
    std::ostringstream out;
    out << s.whole << "/" << s.blocks << " columns whole, " << s.mixed_areas << " zones across columns, order "
        << (s.order ? "kept" : "broken");
    return out.str();
}

class SkewedColumns : public ::testing::TestWithParam<Case> {};

TEST_P(SkewedColumns, ColumnsStayApartAndInOrder)
{
    const Case& c = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("quneocr_skewed_columns_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const Rendered r = render(c, dir);
    fs::remove_all(dir);
    ASSERT_TRUE(r.error.empty()) << r.error;
    const layout::Zoning z = layout::zone_page(r.page);
    ASSERT_EQ(z.status, 0) << z.messages;
    const layout::Score ours = layout::score(r.page.truth, z.areas);
    static layout::TesseractLayout tesseract;
    if (tesseract.ready())
        std::cout << c.name << ": ours " << describe(ours) << "; Tesseract "
                  << describe(layout::score(r.page.truth, tesseract.layout(r.page))) << "\n";
    EXPECT_EQ(ours.whole, ours.blocks) << describe(ours);
    EXPECT_EQ(ours.mixed_areas, 0) << describe(ours);
    EXPECT_TRUE(ours.order) << describe(ours);
}

INSTANTIATE_TEST_SUITE_P(Pango, SkewedColumns, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
