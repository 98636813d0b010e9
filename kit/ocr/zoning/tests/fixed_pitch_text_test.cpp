// Justified text in a fixed-pitch face, set by Pango in narrow columns: every glyph is one cell
// wide and the spaces stretch to the column's edges, so the words of neighbouring lines line up
// like the columns of a table. Such pages are text: no table zone, each paragraph in one text
// zone, no zone across the columns, the columns in reading order. A table without rules set in
// the same faces stays a table. Tesseract's layout of the text pages is reported beside.
#include "page_zones.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    const char* font;
    double points;
    int dpi;
    bool table; // a table without rules instead of the justified columns
};

constexpr Case CASES[] = {
    {"DejaVuSansMono10_300dpi", "DejaVu Sans Mono", 10, 300, false},
    {"LiberationMono11_400dpi", "Liberation Mono", 11, 400, false},
    {"FreeMono12_300dpi", "FreeMono", 12, 300, false},
    {"LiberationMono13_200dpi", "Liberation Mono", 13, 200, false},
    {"TeXGyreCursor11_300dpi", "TeX Gyre Cursor", 11, 300, false},
    {"TeXGyreCursor13_200dpi", "TeX Gyre Cursor", 13, 200, false},
    {"Table_DejaVuSansMono10_300dpi", "DejaVu Sans Mono", 10, 300, true},
    {"Table_LiberationMono11_400dpi", "Liberation Mono", 11, 400, true},
    {"Table_FreeMono12_200dpi", "FreeMono", 12, 200, true},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct Rendered {
    layout::Page page;
    std::string error;
};

// Renders the case with the Pango script and reads the page back as a 1-bit page with its truth:
// one text block a paragraph in a column, or the table.
Rendered render(const Case& c, const fs::path& dir)
{
    Rendered r;
    const fs::path pgm = dir / (std::string(c.name) + ".pgm");
    std::ostringstream command;
    command << "/usr/bin/python3 '" << PANGO_MONO_LIST << "' '" << pgm.string() << "' '" << c.font << "' " << c.points
            << " " << c.dpi << " 2" << (c.table ? " table" : "");
    if (std::system(command.str().c_str()) != 0) {
        r.error = "the Pango renderer failed: " + command.str();
        return r;
    }
    layout::Page& p = r.page;
    if (!layout::read_grey_pgm(pgm.string(), c.dpi, p, r.error))
        return r;
    std::ifstream truth(pgm.string() + ".truth");
    if (c.table) {
        std::string word;
        layout::Rect& t = p.truth.table;
        p.truth.has_table = bool(truth >> word >> p.truth.table_rows >> p.truth.table_cols >> t.x0 >> t.x1 >> t.y0 >> t.y1);
        if (!p.truth.has_table || word != "table")
            r.error = "the truth holds no table";
        return r;
    }
    // A paragraph that goes on in the next column is two blocks.
    int paragraph, column, last = -1, last_column = -1;
    layout::Rect line;
    while (truth >> paragraph >> column >> line.x0 >> line.x1 >> line.y0 >> line.y1) {
        if (paragraph != last || column != last_column)
            p.truth.blocks.push_back(layout::TextBlock{{}, column, {}});
        p.truth.blocks.back().lines.push_back(line);
        last = paragraph, last_column = column;
    }
    if (p.truth.blocks.size() < 8)
        r.error = "the truth holds too few paragraphs";
    return r;
}

std::string describe(const layout::Score& s, const std::vector<layout::Area>& areas)
{
    int tables = 0;
    for (const layout::Area& a : areas)
        tables += a.type == 2;
    std::ostringstream out;
    out << s.whole << "/" << s.blocks << " paragraphs whole, " << s.mixed_areas << " zones across columns, order "
        << (s.order ? "kept" : "broken") << ", " << tables << " table zone(s)";
    return out.str();
}

// The table zones that cover the rectangle's centre.
int tables_over(const std::vector<layout::Area>& areas, const layout::Rect& r)
{
    int n = 0;
    for (const layout::Area& a : areas)
        n += a.type == 2 && a.contains(r.cx(), r.cy());
    return n;
}

// The zones the lines of the paragraphs that are not in one text zone fall in (-1: none).
std::string split_paragraphs(const layout::Truth& truth, const std::vector<layout::Area>& areas)
{
    std::ostringstream out;
    for (const layout::TextBlock& b : truth.blocks) {
        std::ostringstream zones;
        std::set<int> found;
        for (const layout::Rect& l : b.lines) {
            int at = -1;
            for (size_t a = 0; a < areas.size() && at < 0; ++a)
                if (areas[a].type == 0 && areas[a].contains(l.cx(), l.cy()))
                    at = int(a);
            found.insert(at);
            zones << " " << at;
            if (at < 0)
                for (size_t a = 0; a < areas.size(); ++a)
                    if (areas[a].contains(l.cx(), l.cy()))
                        zones << " (in zone " << a << " of type " << areas[a].type << ")";
        }
        if (found.size() != 1 || *found.begin() < 0)
            out << "\n  the paragraph at " << b.lines.front().x0 << "," << b.lines.front().y0 << ": its lines in zones"
                << zones.str();
    }
    return out.str();
}

class FixedPitchText : public ::testing::TestWithParam<Case> {};

TEST_P(FixedPitchText, JustifiedColumnsAreTextAndTablesStayTables)
{
    const Case& c = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("quneocr_fixed_pitch_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const Rendered r = render(c, dir);
    fs::remove_all(dir);
    ASSERT_TRUE(r.error.empty()) << r.error;
    const layout::Zoning z = layout::zone_page(r.page);
    ASSERT_EQ(z.status, 0) << z.messages;
    const layout::Score ours = layout::score(r.page.truth, z.areas);
    if (c.table) {
        EXPECT_TRUE(ours.table) << "no table zone with the table's cells; "
                                << tables_over(z.areas, r.page.truth.table) << " table zone(s) over it";
        return;
    }
    static layout::TesseractLayout tesseract;
    if (tesseract.ready()) {
        const std::vector<layout::Area> theirs = tesseract.layout(r.page);
        std::cout << c.name << ": ours " << describe(ours, z.areas) << "; Tesseract "
                  << describe(layout::score(r.page.truth, theirs), theirs) << "\n";
    }
    for (const layout::TextBlock& b : r.page.truth.blocks)
        for (const layout::Rect& l : b.lines)
            EXPECT_EQ(tables_over(z.areas, l), 0) << "a line at " << l.x0 << "," << l.y0 << " is in a table zone";
    EXPECT_EQ(ours.whole, ours.blocks) << describe(ours, z.areas) << split_paragraphs(r.page.truth, z.areas);
    EXPECT_EQ(ours.mixed_areas, 0) << describe(ours, z.areas);
    EXPECT_TRUE(ours.order) << describe(ours, z.areas);
}

INSTANTIATE_TEST_SUITE_P(Pango, FixedPitchText, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
