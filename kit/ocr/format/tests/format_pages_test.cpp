// Pages with known formatting, from their set text through formatting and the XML page
// document: every document passes xmllint, and the sections, columns, styles, lists, tab stops,
// colours and table cells read back from it with libxml2 are what was set.
#include "page_builder.h"

#include "vek_env.h"
#include "vek_logger.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
int vekFormat(stt_infos* env);
int do_xml_output(stt_infos* env, const char* path);
int do_xml_output_alts(stt_infos* env, const char* path);
stt_infos* vekE_create_vek(VekLogger* logger);
void vekD_destroy_vek(stt_infos* env);
VekLogger* vekE_logger_create(int (*callback)(void*, int, int, int, const char*), void* context);
void vekE_logger_destroy(VekLogger* logger);
}

namespace {

using pages::Builder;
using pages::Face;
using pages::Style;

int keep_log(void* context, int, int, int, const char* text)
{
    static_cast<std::string*>(context)->append(text ? text : "").append("\n");
    return 0;
}

// An XML document read back with libxml2, queried by XPath.
struct Document {
    xmlDocPtr doc = nullptr;
    explicit Document(const std::string& path) { doc = xmlReadFile(path.c_str(), "UTF-8", XML_PARSE_NONET); }
    ~Document() { xmlFreeDoc(doc); }
    std::vector<xmlNodePtr> nodes(const char* xpath) const
    {
        std::vector<xmlNodePtr> out;
        xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
        xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), ctx);
        if (r && r->nodesetval)
            for (int i = 0; i < r->nodesetval->nodeNr; ++i)
                out.push_back(r->nodesetval->nodeTab[i]);
        xmlXPathFreeObject(r);
        xmlXPathFreeContext(ctx);
        return out;
    }
    std::string value(const char* xpath) const
    {
        xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
        xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath), ctx);
        std::string out;
        if (r) {
            xmlChar* s = xmlXPathCastToString(r);
            out = reinterpret_cast<const char*>(s);
            xmlFree(s);
        }
        xmlXPathFreeObject(r);
        xmlXPathFreeContext(ctx);
        return out;
    }
    int number(const char* xpath) const { return std::atoi(value(xpath).c_str()); }
};

std::string attr(xmlNodePtr n, const char* name)
{
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string out = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return out;
}
int iattr(xmlNodePtr n, const char* name) { return std::atoi(attr(n, name).c_str()); }

// Formats a built page and writes both documents; both must pass xmllint.
struct Formatted {
    std::string log;
    VekLogger* logger = nullptr;
    stt_infos* env = nullptr;
    std::string path, alts;
    std::unique_ptr<Document> doc;

    Formatted(Builder& page, bool colour, const char* name, const std::function<void(stt_infos*)>& edit = {})
    {
        logger = vekE_logger_create(keep_log, &log);
        env = vekE_create_vek(logger);
        page.install(env, colour);
        env->allowed.fill(1);
        if (edit)
            edit(env);
        const auto folder = std::filesystem::temp_directory_path() / "quneocr_format_tests";
        std::filesystem::create_directories(folder);
        path = (folder / (std::string(name) + ".xml")).string();
        alts = (folder / (std::string(name) + "_alts.xml")).string();
        EXPECT_EQ(vekFormat(env), 0) << log;
        EXPECT_EQ(do_xml_output(env, path.c_str()), 0) << log;
        EXPECT_EQ(do_xml_output_alts(env, alts.c_str()), 0) << log;
        for (const std::string& p : {path, alts})
            EXPECT_EQ(std::system((std::string(XMLLINT) + " --noout " + p).c_str()), 0) << p;
        doc = std::make_unique<Document>(path);
        EXPECT_NE(doc->doc, nullptr);
    }
    ~Formatted()
    {
        vekD_destroy_vek(env);
        vekE_logger_destroy(logger);
    }
    // The text of a paragraph's blobs, words joined by one space.
    std::string text(xmlNodePtr p) const
    {
        std::string out;
        xmlXPathContextPtr ctx = xmlXPathNewContext(doc->doc);
        ctx->node = p;
        xmlXPathObjectPtr words = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>("L/W"), ctx);
        for (int i = 0; words && words->nodesetval && i < words->nodesetval->nodeNr; ++i) {
            ctx->node = words->nodesetval->nodeTab[i];
            xmlXPathObjectPtr s = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>("BLOBS/B/S"), ctx);
            if (!out.empty())
                out += ' ';
            for (int j = 0; s && s->nodesetval && j < s->nodesetval->nodeNr; ++j) {
                xmlChar* t = xmlNodeGetContent(s->nodesetval->nodeTab[j]);
                out += reinterpret_cast<const char*>(t);
                xmlFree(t);
            }
            xmlXPathFreeObject(s);
        }
        xmlXPathFreeObject(words);
        xmlXPathFreeContext(ctx);
        return out;
    }
};

const Style body{Face::Serif, 11};

TEST(FormatPages, TwoColumnsMakeOneSectionOfTwoColumns)
{
    Builder page(2400, 1600);
    for (int column = 0; column < 2; ++column) {
        const int x = 150 + column * 1100;
        page.text_zone(x, x + 950, 150, 800);
        for (int i = 0; i < 5; ++i)
            page.line(200 + i * 60, x, u"Column text runs here across the line", body);
    }
    Formatted f(page, false, "two_columns");
    EXPECT_EQ(f.doc->number("count(//SECT)"), 1);
    EXPECT_EQ(f.doc->number("count(//SECT/COL)"), 2);
    EXPECT_EQ(f.doc->number("count(//SECT/COL/ZONE)"), 2);
    EXPECT_EQ(f.doc->value("//SECT/@first"), "0");
    // The left column comes first and lies left of the right one.
    const auto cols = f.doc->nodes("//SECT/COL/R");
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_LT(iattr(cols[0], "x") + iattr(cols[0], "w"), iattr(cols[1], "x"));
}

TEST(FormatPages, StylesOfLines)
{
    struct Case {
        const char* name;
        Face face;
        double points;
        int bold, italic, type; // of the first paragraph
    };
    const Case cases[] = {
        {"bold_heading", Face::SerifBold, 16, 1, 0, 1},
        {"italic_line", Face::SerifItalic, 11, 0, 1, 0},
        {"plain_line", Face::Serif, 11, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Builder page(2400, 1400);
        page.text_zone(150, 2200, 100, 900);
        page.line(200, 150, u"Harbour Report of the Year", Style{c.face, c.points});
        for (int i = 0; i < 4; ++i)
            page.line(330 + i * 55, 150, u"The body of the report follows in plain type and runs across", body);
        Formatted f(page, false, c.name);
        const auto paragraphs = f.doc->nodes("//P");
        ASSERT_GE(paragraphs.size(), 2u) << c.name;
        EXPECT_EQ(f.text(paragraphs[0]), "Harbour Report of the Year") << c.name;
        EXPECT_EQ(iattr(paragraphs[0], "type"), c.type) << c.name;
        for (xmlNodePtr b : f.doc->nodes("(//P)[1]//B")) {
            EXPECT_EQ(iattr(b, "b"), c.bold) << c.name;
            EXPECT_EQ(iattr(b, "i"), c.italic) << c.name;
        }
        // The first line's font: its typeface carries the weight and style, its size the points.
        const int font = iattr(f.doc->nodes("(//P)[1]//B")[0], "font");
        const std::string fontPath = "//FONT[@id='" + std::to_string(font) + "']";
        const auto fonts = f.doc->nodes(fontPath.c_str());
        ASSERT_EQ(fonts.size(), 1u) << c.name;
        EXPECT_NEAR(iattr(fonts[0], "ps"), int(c.points * 10), 15) << c.name;
        const std::string facePath = "//TYPEFACE[@id='" + attr(fonts[0], "tface") + "']";
        const auto faces = f.doc->nodes(facePath.c_str());
        ASSERT_EQ(faces.size(), 1u) << c.name;
        EXPECT_EQ(iattr(faces[0], "weight"), c.bold) << c.name;
        EXPECT_EQ(iattr(faces[0], "style"), c.italic) << c.name;
        EXPECT_EQ(attr(faces[0], "familyName"), "Times New Roman") << c.name;
        // The body is one paragraph of four lines.
        EXPECT_EQ(f.doc->number("count((//P)[2]/L)"), 4) << c.name;
    }
}

TEST(FormatPages, BulletedAndNumberedLists)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> markers;
        int type, style, start;
        const char* post;
    };
    const Case cases[] = {
        {"bulleted", {u"\u2022", u"\u2022", u"\u2022"}, 1, 1, 0, "0"},
        {"numbered", {u"1.", u"2.", u"3."}, 2, 4, 1, "."},
        {"numbered_from_4", {u"4)", u"5)", u"6)"}, 2, 4, 4, ")"},
    };
    for (const Case& c : cases) {
        Builder page(2400, 1200);
        page.text_zone(150, 2200, 100, 900);
        page.line(180, 150, u"Things to bring along on the trip", body);
        for (size_t i = 0; i < c.markers.size(); ++i)
            page.line(280 + int(i) * 70, 200, {{c.markers[i], 200}, {u"Item", 280}, {u"number", -1}, {u"here", -1}}, body);
        Formatted f(page, false, c.name);
        const auto lists = f.doc->nodes("//LIST");
        ASSERT_EQ(lists.size(), 1u) << c.name << "\n" << f.log;
        EXPECT_EQ(iattr(lists[0], "type"), c.type) << c.name;
        EXPECT_EQ(iattr(lists[0], "style"), c.style) << c.name;
        EXPECT_EQ(iattr(lists[0], "start"), c.start) << c.name;
        EXPECT_EQ(attr(lists[0], "post"), c.post) << c.name;
        const auto items = f.doc->nodes("//P[@type='2']");
        ASSERT_EQ(items.size(), c.markers.size()) << c.name;
        for (xmlNodePtr p : items)
            EXPECT_EQ(attr(p, "list"), attr(lists[0], "id")) << c.name;
        EXPECT_EQ(f.doc->number("count(//P[@list='-1'])"), 1) << c.name;
    }
}

TEST(FormatPages, PriceListWithDotLeaders)
{
    Builder page(2400, 1200);
    page.text_zone(150, 2200, 100, 900);
    const std::vector<std::pair<std::u16string, std::u16string>> rows = {
        {u"Coffee", u"2.50"}, {u"Tea", u"1.80"}, {u"Hot chocolate", u"3.20"}, {u"Lemonade", u"12.00"}};
    int y = 200;
    for (const auto& [item, price] : rows) {
        // Dots between the item and the price; the prices end at x = 1500.
        page.line(y, 150, {{item, 150}, {u"..............................", 700}, {price, -1, 1500}}, body);
        y += 70;
    }
    Formatted f(page, false, "price_list");
    const auto tabs = f.doc->nodes("//TAB[@leader='1']");
    ASSERT_GE(tabs.size(), rows.size()) << f.log;
    for (xmlNodePtr t : tabs)
        EXPECT_EQ(iattr(t, "align"), 2);
    // The leaders are not text of the page: every line reads item, then price.
    const auto lines = f.doc->nodes("//L");
    ASSERT_EQ(lines.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(f.doc->number(("count((//L)[" + std::to_string(i + 1) + "]/W)").c_str()), 2);
        // The price's word starts a tab.
        const auto words = f.doc->nodes(("(//L)[" + std::to_string(i + 1) + "]/W").c_str());
        EXPECT_GE(iattr(words.back(), "tab"), 0);
    }
}

TEST(FormatPages, ColouredTextOnAColouredBand)
{
    Builder page(2400, 900);
    page.band(100, 2300, 120, 420, {250, 230, 40}); // a yellow band
    page.text_zone(150, 2200, 100, 800);
    page.line(300, 200, u"Warning signs are red on yellow", Style{Face::SansBold, 20, {200, 20, 20}});
    page.line(600, 200, u"Plain black text on white paper", body);
    Formatted f(page, true, "colours");
    auto colour = [&](int id) {
        const auto c = f.doc->nodes(("//COLOR[@id='" + std::to_string(id) + "']").c_str());
        EXPECT_EQ(c.size(), 1u);
        return c.empty() ? std::array<int, 3>{-1, -1, -1}
                         : std::array<int, 3>{iattr(c[0], "red"), iattr(c[0], "green"), iattr(c[0], "blue")};
    };
    auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
        return std::abs(a[0] - b[0]) <= 30 && std::abs(a[1] - b[1]) <= 30 && std::abs(a[2] - b[2]) <= 30;
    };
    const auto firstLine = f.doc->nodes("(//L)[1]//B");
    const auto secondLine = f.doc->nodes("(//L)[2]//B");
    ASSERT_FALSE(firstLine.empty());
    ASSERT_FALSE(secondLine.empty());
    for (xmlNodePtr b : firstLine) {
        EXPECT_TRUE(near(colour(iattr(b, "fcolor")), {200, 20, 20})) << attr(b, "fcolor");
        EXPECT_TRUE(near(colour(iattr(b, "bcolor")), {250, 230, 40})) << attr(b, "bcolor");
    }
    for (xmlNodePtr b : secondLine) {
        EXPECT_TRUE(near(colour(iattr(b, "fcolor")), {0, 0, 0}));
        EXPECT_TRUE(near(colour(iattr(b, "bcolor")), {255, 255, 255}));
    }
    // Close samples share entries: a handful of colours, not one per character.
    EXPECT_LE(f.doc->number("count(//COLOR)"), 8);
}

TEST(FormatPages, RuledTableCellsAndTheirAlignment)
{
    Builder page(2400, 1400);
    page.text_zone(150, 2200, 100, 260);
    page.line(200, 150, u"Fares of the harbour ferry", body);
    page.table(150, 2151, 300, 720, 3, 3,
               {u"Route", u"Adult", u"Child", u"North Harbour", u"4.50", u"2.00", u"South", u"112.75", u"Family of four"}, body,
               {1, 2, 4});
    Formatted f(page, false, "table");
    EXPECT_EQ(f.doc->value("//TABLE/@nc"), "3");
    EXPECT_EQ(f.doc->value("//TABLE/@nr"), "3");
    const auto cells = f.doc->nodes("//TABLE/CELL");
    ASSERT_EQ(cells.size(), 9u);
    const int expected[3] = {1, 2, 4};
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(iattr(cells[i], "cIndex"), int(i % 3));
        EXPECT_EQ(iattr(cells[i], "rIndex"), int(i / 3));
        EXPECT_EQ(iattr(cells[i], "cSpan"), 0);
        const std::string stylePath = "//CSTYLE[@id='" + attr(cells[i], "cstyle") + "']";
        const auto style = f.doc->nodes(stylePath.c_str());
        ASSERT_EQ(style.size(), 1u);
        EXPECT_EQ(iattr(style[0], "align"), expected[i % 3]) << "cell " << i;
        EXPECT_EQ(iattr(style[0], "cb"), 15);
        EXPECT_EQ(iattr(style[0], "lw"), 3);
    }
    // Cells of one column share their style.
    EXPECT_EQ(f.doc->number("count(//CSTYLE)"), 3);
}

TEST(FormatPages, MarkupEmojiAndControlsRoundTripThroughAnXmlParser)
{
    Builder page(2400, 600);
    page.text_zone(150, 2200, 100, 500);
    page.line(200, 150, u"Fish <&> \"Chips\" 'n' peas", body);
    // The recogniser's readings may hold anything, also characters no face of the catalogue
    // has: some blobs read so before formatting, which must keep every reading as it is.
    struct Reading {
        std::u16string text;
        std::string expected;
    };
    const std::vector<Reading> readings = {{u"\U0001F41F", "\xF0\x9F\x90\x9F"},
                                           {std::u16string(1, char16_t(1)), "~"},
                                           {std::u16string(1, char16_t(0xFFFF)), "\xEF\xBF\xBD"},
                                           {u"\u00E9", "\xC3\xA9"},
                                           {u"\u20AC", "\xE2\x82\xAC"}};
    std::string expected;
    Formatted f(page, false, "round_trip", [&](stt_infos* env) {
        size_t replaced = 0;
        for (int b = env->blobs->first; b >= 0; b = env->blobs->next(b)) {
            sblob& blob = (*env->blobs)[b];
            if (replaced < readings.size() && b % 3 == 2) {
                std::fill(std::begin(blob.alternatives), std::end(blob.alternatives), 0);
                std::copy(readings[replaced].text.begin(), readings[replaced].text.end(), blob.alternatives);
                expected += readings[replaced].expected;
                ++replaced;
            } else {
                expected += char(blob.alternatives[0]);
            }
        }
        ASSERT_EQ(replaced, readings.size());
    });
    std::string read;
    for (xmlNodePtr s : f.doc->nodes("//B/S")) {
        xmlChar* t = xmlNodeGetContent(s);
        read += reinterpret_cast<const char*>(t);
        xmlFree(t);
    }
    EXPECT_EQ(read, expected);
    // The alternatives document carries the same readings in its attributes.
    Document alts(f.alts);
    ASSERT_NE(alts.doc, nullptr);
    std::string first;
    for (xmlNodePtr b : alts.nodes("//B"))
        first += attr(b, "FirstSol");
    EXPECT_EQ(first, expected);
}

} // namespace

namespace {

// Every end tag and every empty element ends its line; nothing else does.
TEST(FormatPages, DocumentLayoutAndAnEmptyPage)
{
    Builder page(800, 600);
    Formatted f(page, false, "empty_page");
    EXPECT_EQ(f.doc->number("count(//SECT)"), 1);
    EXPECT_EQ(f.doc->value("//SECT/@first"), "0");
    EXPECT_EQ(f.doc->number("count(//SECT/R[@w='0'][@h='0'])"), 1);
    // The four colours of a page without a colour source.
    EXPECT_EQ(f.doc->number("count(//COLOR)"), 4);

    Builder one(1200, 600);
    one.text_zone(100, 1100, 100, 500);
    one.line(300, 150, u"A", Style{Face::Serif, 24});
    Formatted g(one, false, "one_blob");
    std::FILE* file = std::fopen(g.path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;)
        text.push_back(char(c));
    std::fclose(file);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PAGE ", 0), 0u);
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        EXPECT_EQ(text[at - 1], '>') << at;
    for (size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 2))
        EXPECT_EQ(text.compare(text.find('>', at) + 1, 2, "\r\n"), 0) << at;
    EXPECT_EQ(text.substr(text.size() - 9), "</PAGE>\r\n");
    EXPECT_EQ(g.doc->value("/PAGE/SECT/COL/ZONE/TEXT/FP/P/L/W/BLOBS/B/S"), "A");
}

} // namespace
