// Pages with known formatting, from their set text through formatting and the XML page
// document: every document passes xmllint, and the sections, columns, styles, lists, tab stops,
// colours and table cells read back from it with libxml2 are what was set.
#include "dec_decide.h"
#include "page_builder.h"

#include "result/string_metrics.h"
#include "text/AllFontMetrics.h"
#include "vek_env.h"
#include "vek_logger.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vek_stages.h"

extern "C" {
int vekFormat(stt_infos* env);
int do_xml_output(stt_infos* env, const char* path);
int do_xml_output_alts(stt_infos* env, const char* path);
stt_infos* vekE_create_vek(VekLogger* logger);
void vekD_destroy_vek(stt_infos* env);
VekLogger* vekE_logger_create(int (*callback)(void*, int, int, int, const char*), void* context);
void vekE_logger_destroy(VekLogger* logger);
int vek_set_logger(stt_infos* env, int64_t severity, int64_t flags, int64_t verbosity);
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
    // Per line, the tab stop with a leader that one of its words starts (null when none).
    std::vector<xmlNodePtr> leader_stops() const
    {
        std::vector<xmlNodePtr> out;
        for (size_t i = 1; i <= doc->nodes("//L").size(); ++i) {
            xmlNodePtr found = nullptr;
            for (xmlNodePtr w : doc->nodes(("(//L)[" + std::to_string(i) + "]/W").c_str())) {
                const auto t = doc->nodes(("(//TAB[@id='" + attr(w, "tab") + "'])[1]").c_str());
                if (!t.empty() && attr(t[0], "leader") != "0")
                    found = t[0];
            }
            if (found)
                out.push_back(found);
        }
        return out;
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
        double points = 11; // roman markers of small type differ in width by less than the list's tolerance
    };
    const Case cases[] = {
        {"bulleted", {u"\u2022", u"\u2022", u"\u2022"}, 1, 1, 0, "0"},
        {"numbered", {u"1.", u"2.", u"3."}, 2, 4, 1, "."},
        {"numbered_from_4", {u"4)", u"5)", u"6)"}, 2, 4, 4, ")"},
        // i could be a letter; the next item decides for the roman numeral.
        {"roman", {u"i.", u"ii.", u"iii."}, 2, 6, 1, ".", 6},
        {"letters", {u"a)", u"b)", u"c)"}, 2, 8, 1, ")"},
        {"capital_roman", {u"IV.", u"V.", u"VI."}, 2, 7, 4, ".", 6},
    };
    for (const Case& c : cases) {
        Builder page(2400, 1200);
        page.text_zone(150, 2200, 100, 900);
        page.line(180, 150, u"Things to bring along on the trip", body);
        // Markers end at one x, their text starts at another.
        const Style item{Face::Serif, c.points};
        for (size_t i = 0; i < c.markers.size(); ++i)
            page.line(280 + int(i) * 70, 200, {{c.markers[i], -1, 260}, {u"Item", 280}, {u"number", -1}, {u"here", -1}}, item);
        Formatted f(page, false, c.name);
        // One list of paragraph frames and one of paragraphs, alike.
        const auto lists = f.doc->nodes("//LIST");
        ASSERT_EQ(lists.size(), 2u) << c.name << "\n" << f.log;
        for (xmlNodePtr list : lists) {
            EXPECT_EQ(iattr(list, "type"), c.type) << c.name;
            EXPECT_EQ(iattr(list, "style"), c.style) << c.name;
            EXPECT_EQ(iattr(list, "start"), c.start) << c.name;
            EXPECT_EQ(attr(list, "post"), c.post) << c.name;
        }
        for (const char* items : {"//P[@type='2']", "//FP[@type='2']"}) {
            const auto nodes = f.doc->nodes(items);
            ASSERT_EQ(nodes.size(), c.markers.size()) << c.name << " " << items;
            for (xmlNodePtr p : nodes)
                EXPECT_EQ(attr(p, "list"), attr(nodes[0], "list")) << c.name;
        }
        EXPECT_NE(f.doc->value("(//P[@type='2'])[1]/@list"), f.doc->value("(//FP[@type='2'])[1]/@list")) << c.name;
        EXPECT_EQ(f.doc->number("count(//P[@list='-1'])"), 1) << c.name;
    }
}

TEST(FormatPages, PriceListWithDotLeaders)
{
    // Without the keep setting the leaders leave the page; with it they stay between the item
    // and its price. Either way the price starts a tab with a dot leader.
    for (int keep : {0, 1}) {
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
        Formatted f(page, false, keep ? "price_list_kept" : "price_list",
                    [&](stt_infos* env) { env->keep_tab_leaders = int16_t(keep); });
        const auto lines = f.doc->nodes("//L");
        ASSERT_EQ(lines.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            EXPECT_EQ(f.doc->number(("count((//L)[" + n + "]/W)").c_str()), keep ? 3 : 2) << keep;
            if (keep) {
                EXPECT_EQ(f.doc->number(("count((//L)[" + n + "]/W[2]/BLOBS/B)").c_str()), 30) << "the dots stay";
            }
        }
        // Each price starts a right-aligned tab with a dot leader at the prices' right edge; the
        // four lines' layouts are alike and share the first line's stops.
        const auto stops = f.leader_stops();
        ASSERT_EQ(stops.size(), rows.size()) << f.log;
        for (xmlNodePtr t : stops) {
            EXPECT_EQ(iattr(t, "align"), 2) << keep;
            EXPECT_NEAR(iattr(t, "value"), 1500, 3) << keep;
            EXPECT_EQ(attr(t, "id"), attr(stops[0], "id")) << keep;
        }
    }
}

// A timetable: a column of names and three columns of figures ending at one x each, across
// the lines; one line has no departure. Each column's stops align as the column does, and the
// missing departure gets an empty column whose stop the next figure carries first.
TEST(FormatPages, TimetableColumnsAcrossLines)
{
    Builder page(2400, 1200);
    page.text_zone(150, 2200, 100, 900);
    const std::vector<std::array<std::u16string, 4>> rows = {{u"Route", u"Depart", u"Arrive", u"Fare"},
                                                             {u"North", u"8.15", u"9.40", u"4.50"},
                                                             {u"South", u"10.05", u"11.30", u"12.75"},
                                                             {u"West", u"", u"15.10", u"2.00"},
                                                             {u"East", u"13.20", u"14.45", u"3.00"}};
    const int rights[4] = {-1, 900, 1300, 1700};
    int y = 200;
    for (const auto& row : rows) {
        std::vector<Builder::Word> words{{row[0], 150}};
        for (int k = 1; k < 4; ++k)
            if (!row[size_t(k)].empty())
                words.push_back({row[size_t(k)], -1, rights[k]});
        page.line(y, 150, words, body);
        y += 70;
    }
    Formatted f(page, false, "timetable");
    ASSERT_EQ(f.doc->number("count(//L)"), int(rows.size())) << f.log;
    // The stops a word carries, from its first along the style's chain.
    auto stops_of = [&](xmlNodePtr w) {
        std::vector<xmlNodePtr> out;
        std::string id = attr(w, "tab");
        for (int n = iattr(w, "ntabs"); n > 0 && id != "-1"; --n) {
            const auto t = f.doc->nodes(("(//TAB[@id='" + id + "'])[1]").c_str());
            if (t.empty())
                break;
            out.push_back(t[0]);
            const auto next = f.doc->nodes(("(//TAB[@id='" + id + "'])[1]/following-sibling::TAB[1]").c_str());
            id = next.empty() ? "-1" : attr(next[0], "id");
        }
        return out;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto words = f.doc->nodes(("(//L)[" + std::to_string(i + 1) + "]/W").c_str());
        ASSERT_EQ(words.size(), rows[i][1].empty() ? 3u : 4u) << i;
        // Every figure column ends where it was set: right-aligned stops at its right edge.
        std::vector<xmlNodePtr> stops;
        for (xmlNodePtr w : words)
            for (xmlNodePtr t : stops_of(w))
                stops.push_back(t);
        ASSERT_EQ(stops.size(), 4u) << i << "\n" << f.log;
        EXPECT_EQ(iattr(stops[0], "align"), 1) << i;
        EXPECT_EQ(iattr(stops[0], "value"), f.doc->number("//ZONE/TEXT/R/@x")) << i;
        for (int k = 1; k < 4; ++k) {
            EXPECT_EQ(iattr(stops[size_t(k)], "align"), 2) << i << " column " << k;
            EXPECT_NEAR(iattr(stops[size_t(k)], "value"), rights[k], 3) << i << " column " << k;
        }
        if (rows[i][1].empty()) {
            EXPECT_EQ(iattr(words[1], "ntabs"), 2) << "the arrival carries the empty departure's stop too";
        }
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

// The decision's alternatives as the alternatives document shows them: each blob whose shape
// also reads as another letter lists that reading behind the chosen one, with the weights of its
// own path (no lexicon here: no context, the largest linguistic weight on the word context's
// scale), never lighter than the chosen reading.
TEST(FormatPages, AlternativesDocumentCarriesTheDecisionsWeights)
{
    Builder page(2400, 600);
    page.text_zone(150, 2200, 100, 500);
    page.line(200, 150, u"house cat", body);
    int doubled = 0;
    Formatted f(page, false, "decided_alts", [&](stt_infos* env) {
        for (int b = env->blobs->first; b >= 0; b = env->blobs->next(b)) {
            sblob& blob = (*env->blobs)[b];
            if (blob.alternatives[0] != u'o' && blob.alternatives[0] != u'c')
                continue;
            // The classifier's second reading of the round letters.
            blob.alternatives[1] = 0;
            blob.alternatives[2] = blob.alternatives[0] == u'o' ? u'c' : u'o';
            blob.alternatives[3] = 0;
            blob.nb_alternatives = 2;
            blob.weight_ocr[0] = 10;
            blob.weight_ocr[1] = 30;
            ++doubled;
        }
        for (int w = env->words->first; w >= 0; w = env->words->next(w))
            ASSERT_EQ(vek_dec_word_blobs(nullptr, nullptr, nullptr, nullptr, nullptr, *env->words, w, *env->blobs,
                                         DecWeights{}, DEC_FLAGS_DEFAULT),
                      0);
    });
    ASSERT_EQ(doubled, 2);
    Document alts(f.alts);
    ASSERT_NE(alts.doc, nullptr);
    int listed = 0;
    for (xmlNodePtr b : alts.nodes("//B")) {
        std::vector<xmlNodePtr> readings;
        for (xmlNodePtr a = b->children; a; a = a->next)
            if (a->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(a->name)) == "A")
                readings.push_back(a);
        if (readings.size() < 2)
            continue;
        ++listed;
        const std::string first = attr(b, "FirstSol");
        EXPECT_TRUE(first == "o" || first == "c") << first;
        EXPECT_LE(iattr(readings[0], "wsum"), iattr(readings[1], "wsum")) << first;
        EXPECT_EQ(iattr(readings[1], "wlic"), DecWeights{}.word_context) << first;
        EXPECT_EQ(iattr(readings[1], "wsum"),
                  iattr(readings[1], "wocr") + iattr(readings[1], "wtyp") + iattr(readings[1], "wlic"));
    }
    EXPECT_EQ(listed, 2);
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


// Words of a text set from x, or, for a mirrored page, at their mirror image across the width.
std::vector<Builder::Word> words_at(const Builder& page, int x, const std::u16string& text, const Style& style, int mirror = 0)
{
    std::vector<Builder::Word> out;
    const int space = page.measure(u" ", style);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(u' ', at);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string w = text.substr(at, end - at);
        const int width = page.measure(w, style);
        if (mirror)
            out.push_back({w, -1, mirror - x});
        else
            out.push_back({w, x});
        x += width + space;
        at = end + 1;
    }
    return out;
}

std::string style_attr(const Formatted& f, xmlNodePtr p, const char* name)
{
    const auto s = f.doc->nodes(("//STYLE[@id='" + attr(p, "style") + "']").c_str());
    return s.empty() ? "" : attr(s[0], name);
}

const std::u16string kBody = u"the ferry crossed the bay in the morning and came back before the evening";

TEST(FormatPages, ParagraphRules)
{
    struct Line {
        int baseline;
        int x; // -1: centred on 1175; -2: ending at 2000
        std::u16string text;
        double points = 11;
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
        std::vector<int> lineCounts;
        std::vector<int> aligns; // of each paragraph's style; 0: not checked
    };
    const std::u16string title1 = u"The Timetable of the Harbour Ferry and its Boats on", title2 = u"The Summer Season Runs from June on";
    const Case cases[] = {
        {"an indented first line after a short last line",
         {{200, 150, kBody}, {255, 150, kBody}, {310, 150, u"and so it ended."}, {365, 250, kBody}, {420, 150, kBody}},
         {3, 2},
         {3, 1}},
        {"a taller line", {{200, 150, kBody}, {330, 150, u"A Large Heading Line", 24}}, {1, 1}, {}},
        {"a wider gap", {{200, 150, kBody}, {255, 150, kBody}, {310, 150, kBody}, {420, 150, kBody}}, {3, 1}, {3, 1}},
        {"lines that begin with dashes",
         {{200, 150, u"- apples and pears from the market"}, {255, 150, u"- bread and butter for the trip"}, {310, 150, u"- cheese"}},
         {1, 1, 1},
         {}},
        {"centred lines", {{200, -1, title1}, {255, -1, title2}}, {2}, {4}},
        {"lines ending at one x", {{200, -2, kBody}, {255, -2, u"and came back before the evening"}, {310, -2, u"wind rose over the hills"}},
         {3},
         {2}},
        // A lone line centred under centred paragraphs is centred; one flush left stays left.
        {"a lone centred line between centred paragraphs",
         {{200, -1, title1}, {255, -1, title2}, {400, -1, u"The Lone Line on"}, {600, -1, title1}, {655, -1, title2}},
         {2, 1, 2},
         {4, 4, 4}},
        {"a lone left line between centred paragraphs",
         {{200, -1, title1}, {255, -1, title2}, {400, 150, u"The Lone Line on"}, {600, -1, title1}, {655, -1, title2}},
         {2, 1, 2},
         {4, 1, 4}},
    };
    for (const Case& c : cases) {
        Builder page(2400, 1200);
        page.text_zone(150, 2200, 100, 1000);
        for (const Line& l : c.lines) {
            const Style style{Face::Serif, l.points};
            const int width = page.measure(l.text, style);
            const int x = l.x == -1 ? 1175 - width / 2 : l.x == -2 ? 2000 - width : l.x;
            page.line(l.baseline, x, words_at(page, x, l.text, style), style);
        }
        Formatted f(page, false, "paragraph_rules");
        const auto paragraphs = f.doc->nodes("//P");
        ASSERT_EQ(paragraphs.size(), c.lineCounts.size()) << c.name << "\n" << f.log;
        for (size_t i = 0; i < paragraphs.size(); ++i) {
            EXPECT_EQ(f.doc->number(("count((//P)[" + std::to_string(i + 1) + "]/L)").c_str()), c.lineCounts[i])
                << c.name << " paragraph " << i;
            if (i < c.aligns.size() && c.aligns[i]) {
                EXPECT_EQ(style_attr(f, paragraphs[i], "align"), std::to_string(c.aligns[i])) << c.name << " paragraph " << i;
            }
        }
        // Every paragraph lies in one frame, every frame in the zone: no line is lost or doubled.
        EXPECT_EQ(f.doc->number("count(//FP/P/L)"), int(c.lines.size())) << c.name;
    }
}

TEST(FormatPages, IndentedFirstLineIsTheStylesIndent)
{
    Builder page(2400, 1200);
    page.text_zone(150, 2200, 100, 1000);
    // The first line is set 100 pixels in and ends where the others do, as in justified text.
    const int right = 150 + page.measure(kBody, body);
    auto first = words_at(page, 250, kBody.substr(0, kBody.rfind(u' ')), body);
    first.push_back({u"evening", -1, right});
    page.line(200, 250, first, body);
    for (int baseline : {255, 310})
        page.line(baseline, 150, words_at(page, 150, kBody, body), body);
    Formatted f(page, false, "indent");
    const auto paragraphs = f.doc->nodes("//P");
    ASSERT_EQ(paragraphs.size(), 1u);
    EXPECT_NEAR(std::atoi(style_attr(f, paragraphs[0], "indent").c_str()), 100, 3);
    EXPECT_EQ(style_attr(f, paragraphs[0], "align"), "3"); // all three lines end at one x
}

// A right-to-left zone gives the paragraphs of its mirror image, with left and right exchanged in
// its styles.
TEST(FormatPages, RightToLeftZoneReadsLikeItsMirrorImage)
{
    const int W = 2400;
    auto build = [&](Builder& page, int mirror) {
        page.text_zone(150, 2200, 100, 1000);
        page.line(200, 150, words_at(page, 150, u"Harbour Report of the Year", body, mirror), body);
        for (int i = 0; i < 3; ++i)
            page.line(330 + 55 * i, 400, words_at(page, 400, kBody, body, mirror), body);
        page.line(495, 400, words_at(page, 400, u"and home again.", body, mirror), body);
    };
    Builder ltr(W, 1200), rtl(W, 1200);
    build(ltr, 0);
    build(rtl, W);
    Formatted a(ltr, false, "left_to_right");
    Formatted b(rtl, false, "right_to_left", [](stt_infos* env) {
        for (int z = env->zones->first; z >= 0; z = env->zones->next(z))
            (*env->zones)[z].text_direction = 2;
    });
    const auto pa = a.doc->nodes("//P"), pb = b.doc->nodes("//P");
    ASSERT_EQ(pa.size(), 2u) << a.log;
    ASSERT_EQ(pb.size(), pa.size()) << b.log;
    for (size_t i = 0; i < pa.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        EXPECT_EQ(a.doc->number(("count((//P)[" + n + "]/L)").c_str()), b.doc->number(("count((//P)[" + n + "]/L)").c_str()));
        const int alignA = std::atoi(style_attr(a, pa[i], "align").c_str());
        const int alignB = std::atoi(style_attr(b, pb[i], "align").c_str());
        EXPECT_EQ(alignB, alignA == 1 ? 2 : alignA == 2 ? 1 : alignA) << i;
        EXPECT_NEAR(std::atoi(style_attr(b, pb[i], "lmargin").c_str()), std::atoi(style_attr(a, pa[i], "rmargin").c_str()), 12) << i;
        EXPECT_NEAR(std::atoi(style_attr(b, pb[i], "rmargin").c_str()), std::atoi(style_attr(a, pa[i], "lmargin").c_str()), 12) << i;
        // The paragraph's box is the mirror image too, in page coordinates.
        const auto ra = a.doc->nodes(("(//P)[" + n + "]/R").c_str()), rb = b.doc->nodes(("(//P)[" + n + "]/R").c_str());
        ASSERT_EQ(ra.size(), 1u);
        ASSERT_EQ(rb.size(), 1u);
        EXPECT_NEAR(iattr(rb[0], "x"), W - iattr(ra[0], "x") - iattr(ra[0], "w"), 12) << i;
    }
    // The body has the left margin 250 past the heading in the left-to-right page.
    EXPECT_NEAR(std::atoi(style_attr(a, pa[1], "lmargin").c_str()), 250, 12);
}

// A vertical zone is grouped into paragraphs too, and its records come back in page coordinates.
TEST(FormatPages, VerticalZoneParagraphsInPageCoordinates)
{
    Builder page(2400, 1400);
    page.text_zone(150, 2200, 100, 1200);
    for (int i = 0; i < 4; ++i)
        page.line(200 + 55 * i, 150, words_at(page, 150, kBody, body), body);
    std::vector<std::array<int, 4>> before;
    Formatted f(page, false, "vertical", [&](stt_infos* env) {
        for (int z = env->zones->first; z >= 0; z = env->zones->next(z))
            (*env->zones)[z].text_direction = 1;
        for (int l = env->lines->first; l >= 0; l = env->lines->next(l)) {
            const vek_rect& r = (*env->lines)[l].rect;
            before.push_back({r.x0, r.x1, r.y0, r.y1});
        }
    });
    const auto paragraphs = f.doc->nodes("//P");
    ASSERT_FALSE(paragraphs.empty()) << f.log;
    EXPECT_EQ(f.doc->number("count(//FP/P/L)"), 4);
    // Lines keep their rectangles; each paragraph's box is the union of its lines' boxes.
    const auto lines = f.doc->nodes("//L/R");
    ASSERT_EQ(lines.size(), before.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(iattr(lines[i], "x"), before[i][0]);
        EXPECT_EQ(iattr(lines[i], "x") + iattr(lines[i], "w"), before[i][1]);
    }
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const std::string n = "(//P)[" + std::to_string(i + 1) + "]";
        const int x = f.doc->number((n + "/R/@x").c_str()), y = f.doc->number((n + "/R/@y").c_str());
        int lx = INT32_MAX, ly = INT32_MAX;
        for (xmlNodePtr r : f.doc->nodes((n + "/L/R").c_str()))
            lx = std::min(lx, iattr(r, "x")), ly = std::min(ly, iattr(r, "y"));
        EXPECT_EQ(x, lx) << i;
        EXPECT_EQ(y, ly) << i;
    }
}

// Two columns of three stacked paragraph zones: a paragraph narrower than its column is widened
// to the column's main text range.
TEST(FormatPages, NarrowZoneWidenedToItsColumn)
{
    Builder page(2400, 2000);
    const std::u16string longLine = u"the ferry crossed the bay in the morning and";
    const std::u16string shortLine = u"came back in the evening";
    for (int column = 0; column < 2; ++column) {
        const int x = 150 + column * 1150;
        for (int row = 0; row < 3; ++row) {
            const int top = 150 + row * 500;
            page.text_zone(x, x + 1000, top, top + 350);
            for (int i = 0; i < 5; ++i) {
                const std::u16string& text = column == 0 && row == 1 ? shortLine : longLine;
                page.line(top + 60 + i * 55, x, words_at(page, x, text, body), body);
            }
        }
    }
    Formatted f(page, false, "widened");
    const auto zones = f.doc->nodes("//ZONE/TEXT/R");
    ASSERT_EQ(zones.size(), 6u);
    std::vector<int> widths;
    for (xmlNodePtr r : zones)
        widths.push_back(iattr(r, "w"));
    const int full = page.measure(longLine, body), narrow = page.measure(shortLine, body);
    ASSERT_LT(narrow + 100, full);
    for (int w : widths)
        EXPECT_GE(w, full - 20) << "every zone spans its column's text";
}

// The 0/O and 1/I confusions of a recogniser that read every round character as O and every
// upright stroke as 1, undone by the widths inside the font.
int round_or_stroke(const VekError*, stt_al*, int key, int n, uint16_t* text, uint8_t* weight)
{
    if (key == 7 && n == 0) {
        text[0] = 'o', text[1] = 0, *weight = 10;
        return 0;
    }
    if ((key == 9 || key == 10) && (n == 0 || n == 1)) {
        text[0] = n == 0 ? '1' : 1, text[1] = 0, *weight = n == 0 ? 5 : 10;
        return 0;
    }
    return -1;
}
int confirmed_digit(const VekError*, stt_al*, int key, int* index)
{
    *index = key == 10 ? 1 : -1;
    return 0;
}
int confirmed_none(const VekError*, stt_al*, int, int* index)
{
    *index = -1;
    return 0;
}

TEST(FormatPages, ZeroOhOneAndIReadByWidth)
{
    // Words read right first, so that the font is measured as what it is.
    const std::u16string truth = u"Harbour Road Station O0O0OO0 0OO0O00 I1I1II1 1I1I1I1";
    Builder page(2400, 800);
    page.text_zone(150, 2200, 100, 700);
    const Style sans{Face::Sans, 12};
    page.line(300, 150, words_at(page, 150, truth, sans), sans);
    VekStages saved = vek_stages();
    VekStages fake = saved;
    fake.alproalt = round_or_stroke;
    fake.alproalt_get_confirmed_digit = confirmed_digit;
    fake.alproalt_get_confirmed = confirmed_none;
    vek_stages_install(fake);
    Formatted f(page, false, "ambiguity", [](stt_infos* env) {
        ASSERT_NE(env->shapes, nullptr); // opaque to the check, which reads it through the stand-ins
        for (int b = env->blobs->first; b >= 0; b = env->blobs->next(b)) {
            sblob& blob = (*env->blobs)[b];
            const uint16_t c = blob.alternatives[0];
            if (c == '0' || c == 'O') {
                blob.alternatives[0] = 'O', blob.shape = 7, blob.alt() = 0;
            } else if (c == '1' || c == 'I') {
                // The decision marked the strokes it doubted; the library confirmed the digits.
                blob.alternatives[0] = '1', blob.shape = c == '1' ? 10 : 9, blob.alt() = 1;
                blob.status = c == 'I' ? 1 : 0;
            }
        }
    });
    vek_stages_install(saved);
    std::string read;
    for (xmlNodePtr w : f.doc->nodes("//W")) {
        if (!read.empty())
            read += ' ';
        for (xmlNodePtr s : f.doc->nodes(("//W[@id='" + attr(w, "id") + "']/BLOBS/B/S").c_str())) {
            xmlChar* t = xmlNodeGetContent(s);
            read += reinterpret_cast<const char*>(t);
            xmlFree(t);
        }
    }
    EXPECT_EQ(read, std::string(truth.begin(), truth.end())) << f.log;
}

// Table rules measured on the ink: a border width the segmentation got wrong is replaced by the
// rules' real thickness.
TEST(FormatPages, TableBordersMeasuredOnTheInk)
{
    Builder page(2400, 1400);
    page.table(150, 2151, 300, 720, 3, 3,
               {u"Route", u"Adult", u"Child", u"North Harbour", u"4.50", u"2.00", u"South", u"112.75", u"Family of four"}, body,
               {1, 2, 4});
    Formatted f(page, false, "table_ink", [](stt_infos* env) {
        int k = 0;
        for (int c = env->cells->first; c >= 0; c = env->cells->next(c), ++k)
            for (uint8_t& w : (*env->cells)[c].border_width)
                w = uint8_t(k % 2 ? 7 : 5);
    });
    const auto styles = f.doc->nodes("//CSTYLE");
    ASSERT_FALSE(styles.empty());
    for (xmlNodePtr s : styles)
        for (const char* side : {"lw", "rw", "tw", "bw"})
            EXPECT_EQ(iattr(s, side), 3) << side;
}

// A word of a few letters alone on its line, set a little smaller than the body in the same
// face, measures as a font of its own; the small-family pass gives it the body's font.
TEST(FormatPages, ShortWordJoinsTheBodyFontOfItsFamily)
{
    struct Case {
        const char* name;
        std::u16string word;
        double points;
        bool joins;
    };
    const Case cases[] = {
        {"same face, a little smaller", u"ok", 10.5, true},
        {"same face, same size", u"ok", 11, true},
        {"much larger", u"ok", 22, false},
    };
    for (const Case& c : cases) {
        Builder page(2400, 1200);
        page.text_zone(150, 2200, 100, 1000);
        for (int i = 0; i < 4; ++i)
            page.line(200 + 55 * i, 150, words_at(page, 150, kBody, body), body);
        const Style small{Face::Serif, c.points};
        page.line(500, 150, words_at(page, 150, c.word, small), small);
        Formatted f(page, false, "small_family");
        const std::string bodyFont = attr(f.doc->nodes("(//L)[1]//B")[0], "font");
        const auto wordBlobs = f.doc->nodes("(//L)[5]//B");
        ASSERT_EQ(wordBlobs.size(), c.word.size()) << c.name;
        for (xmlNodePtr b : wordBlobs)
            EXPECT_EQ(attr(b, "font") == bodyFont, c.joins) << c.name;
    }
}

// A line without characters (a rule the segmentation kept as a line, say) stands alone between
// the paragraphs around it; formatting goes on and the line keeps its place.
TEST(FormatPages, LineWithoutWordsStandsAlone)
{
    Builder page(2400, 1200);
    page.text_zone(150, 2200, 100, 1000);
    for (int baseline : {200, 255})
        page.line(baseline, 150, words_at(page, 150, kBody, body), body);
    const int empty = page.line(310, 150, std::vector<Builder::Word>{}, body);
    for (int baseline : {365, 420})
        page.line(baseline, 150, words_at(page, 150, kBody, body), body);
    Formatted f(page, false, "empty_line", [&](stt_infos* env) {
        int k = 0;
        for (int l = env->lines->first; l >= 0; l = env->lines->next(l), ++k)
            if (k == empty) {
                (*env->lines)[l].rect = {150, 1500, 275, 310}; // its bottom is its baseline
                (*env->lines)[l].height = 35;
            }
    });
    EXPECT_EQ(f.doc->number("count(//FP)"), 3) << f.log;
    const auto paragraphs = f.doc->nodes("//P");
    ASSERT_EQ(paragraphs.size(), 3u);
    for (auto [i, lines] : {std::pair{1, 2}, {2, 1}, {3, 2}})
        EXPECT_EQ(f.doc->number(("count((//P)[" + std::to_string(i) + "]/L)").c_str()), lines) << i;
    EXPECT_EQ(f.doc->number("count((//P)[2]/L/W)"), 0);
    // Its style takes the page's body font, and the page's ordinary colours.
    EXPECT_EQ(style_attr(f, paragraphs[1], "font"), style_attr(f, paragraphs[0], "font"));
    EXPECT_EQ(style_attr(f, paragraphs[1], "fcolor"), style_attr(f, paragraphs[0], "fcolor"));
}

// The tab stops of a right-to-left price list are its mirror image's, reflected once: a stop
// that both a frame's and a paragraph's style name is not reflected twice.
TEST(FormatPages, RightToLeftTabStopsAreReflectedOnce)
{
    const int W = 2400;
    auto build = [&](Builder& page, bool mirror) {
        page.text_zone(150, 2200, 100, 900);
        const std::vector<std::pair<std::u16string, std::u16string>> rows = {
            {u"Coffee", u"2.50"}, {u"Tea", u"1.80"}, {u"Hot chocolate", u"3.20"}, {u"Lemonade", u"12.00"}};
        int y = 200;
        for (const auto& [item, price] : rows) {
            const int itemWidth = page.measure(item, body), dotsWidth = page.measure(u"..............................", body);
            const int priceWidth = page.measure(price, body);
            if (!mirror)
                page.line(y, 150, {{item, 150}, {u"..............................", 700}, {price, 1500 - priceWidth}}, body);
            else
                page.line(y, W - 150 - itemWidth,
                          {{price, W - 1500}, {u"..............................", W - 700 - dotsWidth}, {item, W - 150 - itemWidth}},
                          body);
            y += 70;
        }
    };
    Builder ltr(W, 1200), rtl(W, 1200);
    build(ltr, false);
    build(rtl, true);
    Formatted a(ltr, false, "tabs_ltr");
    Formatted b(rtl, false, "tabs_rtl", [](stt_infos* env) {
        for (int z = env->zones->first; z >= 0; z = env->zones->next(z))
            (*env->zones)[z].text_direction = 2;
    });
    // The price's stop of each line: right-aligned at its right edge in the page read left to
    // right, left-aligned at its left edge (the mirror of that) in the page read right to left.
    const auto ta = a.leader_stops(), tb = b.leader_stops();
    ASSERT_EQ(ta.size(), 4u) << a.log;
    ASSERT_EQ(tb.size(), ta.size()) << b.log;
    for (size_t i = 0; i < ta.size(); ++i) {
        EXPECT_EQ(iattr(ta[i], "align"), 2);
        EXPECT_EQ(iattr(tb[i], "align"), 1);
        EXPECT_NEAR(iattr(tb[i], "value"), W - iattr(ta[i], "value"), 12) << i;
    }
}

// A barcode that was not decoded is shown in catalogue face 0 at a size that sets a reference
// text as wide as the barcode, between 6 and 12 points; a decoded one gets no font.
TEST(FormatPages, BarcodeFontsSizedByWidth)
{
    struct Case {
        int width;
        bool decoded;
    };
    const Case cases[] = {{10, false}, {5000, false}, {170, false}, {170, true}};
    for (const Case& c : cases) {
        Builder page(6000, 600);
        page.text_zone(150, 2200, 100, 300);
        page.line(200, 150, u"Parcel label", body);
        Formatted f(page, false, "barcode", [&](stt_infos* env) {
            const int b = env->barcodes->insert(-2);
            (*env->barcodes)[b] = barcode{};
            (*env->barcodes)[b].rect = {100, int16_t(100 + c.width), 400, 500};
            if (c.decoded)
                (*env->barcodes)[b].text = std::make_shared<const std::u16string>(u"4006381333931");
            const int z = env->zones->insert(-2);
            (*env->zones)[z] = stt_zone{};
            (*env->zones)[z].type = ZONE_BARCODE;
            (*env->zones)[z].rect = (*env->barcodes)[b].rect;
            (*env->zones)[z].first_child = b;
        });
        const barcode& bc = (*f.env->barcodes)[f.env->barcodes->first];
        if (c.decoded) {
            EXPECT_EQ(bc.font, -1);
            continue;
        }
        const stt_font* font = f.env->format->fonts.get(bc.font);
        ASSERT_NE(font, nullptr) << c.width;
        EXPECT_EQ(font->font_index, 0);
        EXPECT_EQ(font->stretch, 100);
        common::StringMetricsFromGlyphMetrics sm(f.env->font_metrics->fontMetrics(0), f.env->resolution, false);
        const int reference = sm.compute_string_width(u"0123456789", 140);
        ASSERT_GT(reference, 0);
        EXPECT_EQ(font->size, std::clamp(c.width * 1400 / reference, 60, 120)) << c.width;
    }
}

// With the font bit of the logger's flags, the fonts found are listed with their subwords and
// characters; without it, nothing is.
TEST(FormatPages, FontLogListsEveryFontWithItsCharacters)
{
    for (bool on : {true, false}) {
        Builder page(2400, 900);
        page.text_zone(150, 2200, 100, 800);
        page.line(200, 150, u"Harbour Report", Style{Face::SerifBold, 16});
        page.line(300, 150, u"ferry & tide <times>", body);
        Formatted f(page, false, on ? "font_log" : "font_log_off", [&](stt_infos* env) {
            if (on) {
                ASSERT_EQ(vek_set_logger(env, 140, 0x200, 1), 0);
            }
        });
        const size_t open = f.log.find("<FO_FONT Description=\"Logging vek_fo_font() result\">");
        if (!on) {
            EXPECT_EQ(open, std::string::npos);
            continue;
        }
        ASSERT_NE(open, std::string::npos) << f.log;
        EXPECT_NE(f.log.find("</FO_FONT>", open), std::string::npos);
        // Every font of the document, its size and stretch as the FONT element gives them.
        for (xmlNodePtr font : f.doc->nodes("//FONT")) {
            const std::string line = "<FONT ID=\"" + attr(font, "id") + "\" STRECH=\"" + attr(font, "stretch") +
                                     "\" PSIZE=\"" + attr(font, "ps") + "\"";
            EXPECT_NE(f.log.find(line, open), std::string::npos) << line << "\n" << f.log;
        }
        // Every character once, the markup escaped.
        std::string blobs;
        for (size_t at = f.log.find("<BLOB ID=", open); at != std::string::npos; at = f.log.find("<BLOB ID=", at + 1)) {
            const size_t text = f.log.find('>', at) + 1;
            blobs += f.log.substr(text, f.log.find("</BLOB>", text) - text);
        }
        std::sort(blobs.begin(), blobs.end());
        std::string expected = "HarbourReportferry&amp;tide&lt;times&gt;";
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(blobs, expected);
    }
}

// The lines beside a drop capital reach out to its left edge, down to the first line below it.
TEST(FormatPages, LinesBesideADropCapitalReachItsLeftEdge)
{
    Builder page(2400, 1200);
    page.text_zone(150, 2200, 100, 1000);
    page.line(200, 150, {{u"T", 150}, {u"he", 300}, {u"ferry", -1}, {u"crossed", -1}}, body);
    for (int baseline : {255, 310, 365})
        page.line(baseline, 300, u"the bay in the morning", body);
    Formatted f(page, false, "drop_capital", [](stt_infos* env) {
        // The capital reaches down through the second line.
        const int l1 = (*env->lines).next((*env->lines).first);
        const int b = (*env->words)[(*env->lines)[(*env->lines).first].leftmost_word()].leftmost_blob;
        (*env->blobs)[b].style |= BLOB_DROPCAP;
        (*env->blobs)[b].rect.y1 = (*env->lines)[l1].rect.y1;
    });
    const auto lines = f.doc->nodes("//L/R");
    ASSERT_EQ(lines.size(), 4u);
    const int capital = iattr(lines[0], "x");
    EXPECT_EQ(iattr(lines[1], "x"), capital);
    EXPECT_EQ(iattr(lines[2], "x"), capital) << "the first line below the capital reaches out too";
    EXPECT_GT(iattr(lines[3], "x"), capital + 100);
}

// A hyphen at a line's end becomes a soft hyphen when the word goes on in the next line: not
// after a digit, not before one, not at the end of the zone, not where the line ends its
// paragraph and its frame, and not when it forms a subword of its own.
TEST(FormatPages, SoftHyphensAtLineEnds)
{
    struct Case {
        const char* name;
        std::u16string last;  // the first line's last word
        std::u16string next;  // the second line (empty: a line without words; none: no line)
        bool second, boldHyphen, soft;
    };
    const Case cases[] = {
        {"a word going on", u"fer-", u"ry boats", true, false, true},
        {"after a digit", u"12-", u"ry boats", true, false, false},
        {"before a digit", u"fer-", u"14 boats", true, false, false},
        {"the zone's last line", u"fer-", u"", false, false, false},
        {"before a line without words", u"fer-", u"", true, false, false},
        {"a hyphen of its own style", u"fer-", u"ry boats", true, true, false},
    };
    for (const Case& c : cases) {
        Builder page(2400, 900);
        page.text_zone(150, 2200, 100, 800);
        // The first line runs longer than the second, so that nothing but the hyphen ends it.
        std::vector<Builder::Word> first = words_at(page, 150, u"the harbour ferry crossed the wide bay at dawn with the", body);
        first.push_back({c.last, -1});
        page.line(200, 150, first, body);
        if (c.second) {
            if (c.next.empty())
                page.line(255, 150, std::vector<Builder::Word>{}, body);
            else
                page.line(255, 150, words_at(page, 150, c.next, body), body);
        }
        Formatted f(page, false, "soft_hyphen", [&](stt_infos* env) {
            const int l = (*env->lines).first;
            const int w = (*env->lines)[l].rightmost_word();
            const int b = (*env->words)[w].rightmost_blob;
            if (c.boldHyphen)
                (*env->blobs)[b].style |= BLOB_BOLD;
            if (c.second && c.next.empty()) {
                const int e = (*env->lines).next(l);
                (*env->lines)[e].rect = {150, 1500, 225, 255};
                (*env->lines)[e].height = 30;
            }
        });
        const auto texts = f.doc->nodes("(//L)[1]/W[last()]/BLOBS/B[last()]/S");
        ASSERT_EQ(texts.size(), 1u) << c.name;
        xmlChar* t = xmlNodeGetContent(texts[0]);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t)), c.soft ? "\xC2\xAD" : "-") << c.name;
        xmlFree(t);
    }
}

// Text set in the notch of an L-shaped picture: inside the picture's rectangle but clear of its
// outline. The text zone does not overlap the picture, and the rows above it are free up to
// the picture's top bar.
TEST(FormatPages, TextInThePictureOutlinesNotch)
{
    Builder page(2400, 1200);
    page.text_zone(800, 2200, 400, 700);
    for (int baseline : {500, 555, 610})
        page.line(baseline, 800, u"Text set beside the picture's leg", body);
    int text = -1;
    Formatted f(page, false, "picture_notch", [&](stt_infos* env) {
        text = env->zones->first;
        const int z = env->zones->insert(-2);
        (*env->zones)[z] = stt_zone{};
        (*env->zones)[z].type = ZONE_GRAPHIC;
        (*env->zones)[z].rect = {100, 2200, 100, 1000};
        (*env->zones)[z].order = 1;
        const std::array<std::array<int16_t, 3>, 3> outline = {{{100, 2200, 100}, {2200, 600, 300}, {600, 100, 1000}}};
        int previous = -1;
        for (const auto& [x0, x1, y] : outline) {
            const int s = env->sides->insert(-2);
            (*env->sides)[s] = stt_side{};
            (*env->sides)[s].x0 = (*env->sides)[s].ext_x0 = x0;
            (*env->sides)[s].x1 = (*env->sides)[s].ext_x1 = x1;
            (*env->sides)[s].y = (*env->sides)[s].ext_y = y;
            (*env->sides)[s].zone = z;
            if (previous >= 0)
                (*env->sides)[previous].next_in_zone = s;
            else
                (*env->zones)[z].first_side = s;
            (*env->zones)[z].last_side = s;
            ++(*env->zones)[z].nb_sides;
            previous = s;
        }
    });
    ASSERT_GE(text, 0);
    EXPECT_EQ((*f.env->zones)[text].rect_overlap, 0);
    // The zone's top as zone geometry found it: its first line's (the paragraph step then raises
    // the zone's edge for its ascenders).
    const int top = f.doc->number("(//L)[1]/R/@y");
    EXPECT_EQ(f.doc->number("//ZONE/TEXT/TDISTANCE/@y0"), top - 300) << "free rows up to the top bar's last row";
}

} // namespace
