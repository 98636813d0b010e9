#include "graphviz_export.h"
#include "base/basic_exception.h"
#include "result_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace ocr;
using namespace ocr::testing;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

std::string graph_of(const OCRResult& r)
{
    std::ostringstream os;
    ExportOCRResultToGraphViz::run(os, r);
    return os.str();
}

// dot must accept the graph, and the SVG it draws must be well-formed XML.
void expect_dot_and_xmllint_accept(const std::string& graph, const std::string& label)
{
    const fs::path dir = fs::temp_directory_path() / ("qune_graphviz_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "g.dot", std::ios::binary) << graph;
    const std::string svg = (dir / "g.svg").string();
    EXPECT_EQ(std::system(("dot -Tsvg " + (dir / "g.dot").string() + " -o " + svg + " 2>/dev/null").c_str()), 0) << label;
    EXPECT_EQ(std::system(("xmllint --noout " + svg + " 2>/dev/null").c_str()), 0) << label;
    fs::remove_all(dir);
}

TEST(GraphViz, Filter)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {std::string(61, 'a'), std::string(61, 'a')},
        {std::string(62, 'a'), std::string(61, 'a') + "\\na"},
        {"\n" + std::string(61, 'b'), "\\n" + std::string(60, 'b') + "\\nb"},
        {"\xff", "chr(255)"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"\x7f", "\x7f"},
        {"\x01", "1 or l"},
        {"\x1f", "(rc)"},
        {"a\"b\\c{d}", "a\\\"b\\\\c\\{d\\}"},
        {"\x02\r", "chr(2)chr(13)"},
        {"\xf0\x9f", "chr(240)chr(159)"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xe2\x82", "chr(226)chr(130)"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(common::filter_for_graphViz(in), out) << in;
}

TEST(GraphViz, FilteredLabelsMakeValidDrawings)
{
    const std::vector<std::string> texts = {
        "say \"hi\" & 'bye' <tag>", "{braces} [brackets]", "back\\slash\\", std::string("ctl\x01\x02\x1f\x7f\r\x0b", 10),
        "bad \xff\xfe utf8 \xc3", "cut \xe2\x82", "\xf0\x9f\x98\x80 \xf0\x9f", std::string(200, 'w') + "\n\n" + "end\\",
    };
    std::string graph = "digraph G {\n";
    int n = 1;
    for (const std::string& t : texts)
        graph += std::to_string(n++) + " [label = \"" + common::filter_for_graphViz(t) + "\" ];\n";
    graph += "}\n";
    expect_dot_and_xmllint_accept(graph, "labels");
}

TEST(GraphViz, EmptyAndSmallResults)
{
    BasicOCRResult empty;
    const auto e = lines_of(graph_of(empty));
    const std::vector<std::string> head = {"digraph G {", "node [width=.025,height=.0375,fontsize=3];", "edge [fontsize=3];"};
    // A result without text zones still has its page.
    ASSERT_GE(e.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(e.begin(), e.begin() + 3), head);
    EXPECT_EQ(e.back(), "}");

    BasicOCRResult r;
    set_zones(r, {add_zone(r, OCRResult::ZONE_TEXT, add_line(r, {L"x"}))});
    const auto l = lines_of(graph_of(r));
    ASSERT_EQ(l.size(), 13u);
    EXPECT_EQ(l[3].rfind("1 [label = \"PAGE = ", 0), 0u);
    EXPECT_EQ(l[4].rfind("2 [label = \"ZONE = ", 0), 0u);
    EXPECT_EQ(l[5], "1 -> 2[label = \"first zone\" ]");
    EXPECT_EQ(l[6].rfind("3 [label = \"LINE = x", 0), 0u);
    EXPECT_EQ(l[7].rfind("4 [label = \"WORD = x\\nlocal proba= ", 0), 0u);
    EXPECT_EQ(l[8].rfind("5 [label = \"BLOB (id=", 0), 0u);
    EXPECT_EQ(l[9], "4 -> 5[label = \"first blob\" ]");
    EXPECT_EQ(l[10], "3 -> 4[label = \"first word\" ]");
    EXPECT_EQ(l[11], "2 -> 3[label = \"first line\" ]");
    EXPECT_EQ(l[12], "}");
}

TEST(GraphViz, LinesAreWrittenBeforeTheirEdges)
{
    BasicOCRResult r;
    const auto first = chain_lines(r, {add_line(r, {L"ab"}), add_line(r, {L"c"})});
    set_zones(r, {add_zone(r, OCRResult::ZONE_TEXT, first), add_zone(r, OCRResult::ZONE_TEXT, add_line(r, {L"z"}))});
    const std::string g = graph_of(r);
    const auto l = lines_of(g);
    EXPECT_EQ(l[6].rfind("3 [label = \"LINE = ab", 0), 0u);
    EXPECT_EQ(l[7].rfind("4 [label = \"LINE = c", 0), 0u);
    const size_t red = g.find("3 -> 4[label = \"next line\", color = red ]");
    ASSERT_NE(red, std::string::npos);
    EXPECT_GT(g.find("3 -> 5[label = \"first word\""), red) << g;
    EXPECT_NE(g.find("[label = \"next zone\" ]"), std::string::npos);
    expect_dot_and_xmllint_accept(g, "two zones");
}

TEST(GraphViz, AwkwardTextsMakeValidDrawings)
{
    BasicOCRResult r;
    set_zones(r, {add_zone(r, OCRResult::ZONE_TEXT,
                           add_line(r, {L"\"quoted\"", L"{brace}", L"back\\slash", std::wstring(L"c\x01t\x02l\x1f"),
                                        L"<&>", std::wstring(1, wchar_t(0xFFFD)), L"\x7f"}))});
    expect_dot_and_xmllint_accept(graph_of(r), "awkward words");
}

// A chain as long as a long page's characters, walked without descending the call stack.
TEST(GraphViz, LongChainsAreWalkedIteratively)
{
    BasicOCRResult r;
    set_zones(r, {add_zone(r, OCRResult::ZONE_TEXT, add_line(r, {std::wstring(300000, L'x')}))});
    const std::string g = graph_of(r);
    size_t red = 0;
    for (size_t p = g.find("next blob"); p != std::string::npos; p = g.find("next blob", p + 1))
        ++red;
    EXPECT_EQ(red, 299999u);
}

TEST(GraphViz, WriteErrorsAreReported)
{
    BasicOCRResult r;
    set_zones(r, {add_zone(r, OCRResult::ZONE_TEXT, add_line(r, {L"x"}))});
    std::ostringstream failed;
    failed.setstate(std::ios::badbit);
    EXPECT_THROW(ExportOCRResultToGraphViz::run(failed, r), common::KitError);
    if (fs::exists("/dev/full")) {
        EXPECT_THROW(ExportOCRResultToGraphViz::run(boost::filesystem::path("/dev/full"), r), common::KitError);
    }
    EXPECT_THROW(ExportOCRResultToGraphViz::run(boost::filesystem::path("/proc/version/g.dot"), r), common::KitError);
}

} // namespace
