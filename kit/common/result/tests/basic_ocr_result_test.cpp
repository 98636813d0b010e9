// Navigation, attributes, copying and the link builders of the in-memory result.
#include "base/basic_exception.h"
#include "result_builder.h"

#include <gtest/gtest.h>

using namespace ocr;
using namespace ocr::testing;
using common::ID;

namespace {

TEST(ResultNavigation, TypeFilteredZoneWalks)
{
    BasicOCRResult r;
    const ID<BasicZone> g1 = add_zone(r, OCRResult::ZONE_GRAPHIC);
    const ID<BasicZone> t = add_zone(r, OCRResult::ZONE_TEXT, add_line(r, {L"a"}));
    const ID<BasicZone> g2 = add_zone(r, OCRResult::ZONE_GRAPHIC);
    const ID<BasicZone> table = add_table(r, {{{0, 0, 1, 1, {{L"b"}}}}});
    set_zones(r, {g1, t, g2, table});
    const ID<Page> page = r.get_first_page();
    EXPECT_EQ(r.get_first_text_zone(page).id, t.id);
    EXPECT_TRUE(r.get_next_text_zone(r.get_first_text_zone(page)).is_null());
    EXPECT_EQ(r.get_first_table(page).id, table.id);
    EXPECT_EQ(r.get_first_graphic_zone(page).id, g1.id);
    EXPECT_EQ(r.get_next_graphic_zone(ID<GraphicZone>(g1)).id, g2.id);
    EXPECT_TRUE(r.get_next_graphic_zone(ID<GraphicZone>(g2)).is_null());
    EXPECT_TRUE(r.get_next_page(page).is_null());
}

TEST(ResultNavigation, FirstLineOfThePageStopsAtTheFirstTextOrTable)
{
    BasicOCRResult r;
    const ID<BasicZone> g = add_zone(r, OCRResult::ZONE_GRAPHIC);
    const ID<BasicZone> empty_text = add_zone(r, OCRResult::ZONE_TEXT);
    const ID<BasicZone> full_text = add_zone(r, OCRResult::ZONE_TEXT, add_line(r, {L"a"}));
    set_zones(r, {g, empty_text, full_text});
    EXPECT_TRUE(r.get_first_line(r.get_first_page()).is_null());

    BasicOCRResult t;
    const ID<BasicZone> table = add_table(t, {{{0, 0, 1, 1, {{L"x"}}}}});
    set_zones(t, {add_zone(t, OCRResult::ZONE_GRAPHIC), table});
    EXPECT_EQ(t.get_value(t.get_first_line(t.get_first_page())), L"x");
    EXPECT_TRUE(t.get_first_line(ID<Page>(-1)).is_null());
}

TEST(ResultGeometry, RowBoxIsTheUnionOfItsLinesAndGlobalBoxesMoveByThePageOrigin)
{
    BasicOCRResult r;
    const ID<BasicZone> table =
        add_table(r, {{{0, 0, 1, 1, {{L"a"}}}, {0, 1, 1, 1, {{L"b"}}}}});
    set_zones(r, {table});
    const ID<Row> row = r.get_first_row(ID<Table>(table));
    const ID<Line> l1 = r.get_first_line(row);
    const ID<Line> l2 = r.get_next_line_in_row(l1);
    ASSERT_FALSE(l2.is_null());
    r.set_coordinates(l1, Box(30, 40, 10, 20));
    r.set_coordinates(l2, Box(60, 35, 40, 15));
    EXPECT_EQ(r.get_coordinates(row), Box(60, 40, 10, 15));

    r.set_page_bounding_box(Box(1000, 1000, 100, 200));
    r.set_coordinates(l1, Box(150, 240, 110, 220));
    EXPECT_EQ(r.get_global_coordinates(l1), Box(50, 40, 10, 20));
    EXPECT_EQ(r.get_global_coordinates(r.get_first_page()), Box(900, 800, 0, 0));

    BasicOCRResult empty_row;
    const ID<BasicRow> bare = empty_row.rows.add(BasicRow(-1, -1));
    EXPECT_EQ(empty_row.get_coordinates(ID<Row>(bare)), Box());
}

TEST(ResultAttributes, FixedAnswersNullsAndEngineLists)
{
    BasicOCRResult r;
    const ID<BasicLine> line = add_line(r, {L"ab"});
    set_zones(r, {add_zone(r, OCRResult::ZONE_TEXT, line)});
    const ID<Line> l(line);
    const ID<Blob> b = r.get_first_blob(r.get_first_word(l));
    EXPECT_DOUBLE_EQ(r.get_local_proba(l), 1.0);
    EXPECT_DOUBLE_EQ(r.get_global_proba(l), 0.9);
    EXPECT_TRUE(r.get_next_alternate(l).is_null());
    EXPECT_TRUE(r.get_next_cell_in_column(ID<Cell>(0)).is_null());
    EXPECT_EQ(r.get_coordinates(ID<TextZone>(-1)), Box());
    EXPECT_TRUE(r.get_first_row(ID<Table>(-1)).is_null());
    try {
        r.is_bold(ID<Blob>(-1));
        FAIL() << "no refusal";
    } catch (const common::KitError& kit_error) {
        const char* text = kit_error.what();
        EXPECT_STREQ(text, "Invalid blob");
    }
    EXPECT_THROW(r.is_italic(ID<Blob>(-1)), common::KitError);
    EXPECT_FALSE(r.is_subscript(b) || r.is_supercript(b) || r.is_underline(b));

    r.add_engine_that_have_current_value_as_best_solution(b, ENGINE_RNN);
    r.add_engine_that_have_current_value_as_best_solution(b, ENGINE_RNN);
    EXPECT_EQ(r.get_list_engines_that_have_same_best_solution(b), (std::vector<EngineName>{ENGINE_RNN, ENGINE_RNN}));

    int first = 7, extent = 8;
    r.get_cell_rows(ID<Cell>(-1), first, extent);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(extent, 8);

    r.set_last_word_continues_on_next_line(l, true);
    EXPECT_TRUE(r.last_word_continues_on_next_line(l));
    r.set_point_size(b, 14);
    r.set_rotated(b, true);
    EXPECT_EQ(r.get_point_size(b), 14);
    EXPECT_TRUE(r.is_rotated(b));
}

TEST(ResultAttributes, IdentifiersOutsideThePoolsAreRefused)
{
    BasicOCRResult r;
    const ID<BasicLine> line = add_line(r, {L"ab"});
    set_zones(r, {add_zone(r, OCRResult::ZONE_TEXT, line)});
    EXPECT_THROW(r.get_value(ID<Blob>(2)), common::KitError);
    EXPECT_THROW(r.get_next_word(ID<Word>(1)), common::KitError);
    EXPECT_THROW(r.get_zone_type(ID<Zone>(5)), common::KitError);
    EXPECT_THROW(r.get_first_word(ID<Line>(-1)), common::KitError);
    EXPECT_THROW(r.set_next_blob(ID<Blob>(9), ID<Blob>(0)), common::KitError);
    // A removed zone still reachable reads as the default zone.
    const ID<BasicZone> second = add_zone(r, OCRResult::ZONE_GRAPHIC);
    r.zones[r.first_zone].next_zone = second;
    r.zones.remove(second);
    EXPECT_EQ(r.get_zone_type(ID<Zone>(second)), OCRResult::ZONE_TEXT);
    EXPECT_TRUE(r.get_first_line(ID<TextZone>(second)).is_null());
}

// ---- copying -------------------------------------------------------------------------------

TEST(ResultCopy, ZonesKeepTheirOrderWhileIdsRunBackwards)
{
    BasicOCRResult src;
    const ID<BasicZone> a = add_zone(src, OCRResult::ZONE_TEXT, add_line(src, {L"Hello", L"world"}));
    const ID<BasicZone> b = add_zone(src, OCRResult::ZONE_GRAPHIC);
    const ID<BasicZone> c = add_table(src, {{{0, 0, 1, 1, {{L"t1"}}}, {0, 1, 1, 1, {{L"t2"}}}}});
    set_zones(src, {a, b, c});
    src.set_page_bounding_box(Box(500, 600, 0, 0));
    src.set_filter_spaces_between_asian_chars(true);

    const BasicOCRResult copy(src);
    std::vector<int> types;
    std::vector<int> ids;
    for (ID<Zone> z = copy.get_first_zone(copy.get_first_page()); !z.is_null(); z = copy.get_next_zone(z)) {
        types.push_back(copy.get_zone_type(z));
        ids.push_back(z.id);
    }
    EXPECT_EQ(types, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ids, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(copy.zones.nb_in_use(), 3u);
    EXPECT_EQ(copy.get_value(copy.get_first_page()), src.get_value(src.get_first_page()));
    EXPECT_EQ(copy.get_coordinates(copy.get_first_page()), Box(500, 600, 0, 0));
    EXPECT_FALSE(copy.get_filter_spaces_between_asian_chars());
    EXPECT_TRUE(copy.check_consistency());

    // Page order: the text line, then the table's lines.
    std::vector<std::wstring> order;
    for (ID<Line> l = copy.get_first_line(copy.get_first_page()); !l.is_null(); l = copy.get_next_line_in_page(l))
        order.push_back(copy.get_value(l));
    EXPECT_EQ(order, (std::vector<std::wstring>{L"Hello world", L"t1", L"t2"}));
}

TEST(ResultCopy, SharedBlobsOnceSharedWordsTwiceOriginalIsNext)
{
    BasicOCRResult src;
    // Word 0: blobs x, with alternates y and z that both continue into w.
    const ID<BasicBlob> w = src.blobs.add(BasicBlob(-1, -1, -1, 0.1, 0.2, 0, L"w", Box(), 10, 100, 1, ENGINE_RNN, 1));
    const ID<BasicBlob> z = src.blobs.add(BasicBlob(w, -1, -1, 0.1, 0.2, 0, L"z", Box(), 10, 100, 1, ENGINE_RNN, 1));
    const ID<BasicBlob> y = src.blobs.add(BasicBlob(w, z, -1, 0.1, 0.2, 0, L"y", Box(), 10, 100, 1, ENGINE_RNN, 1));
    const ID<BasicBlob> x = src.blobs.add(BasicBlob(w, y, -1, 0.1, 0.2, 0, L"x", Box(), 10, 100, 1, ENGINE_RNN, 1));
    src.blobs[x].engines_with_same_best_solution = {ENGINE_RNN};
    // Words: first and its alternate both continue into "end".
    const ID<BasicWord> end = add_word(src, L"end");
    const ID<BasicWord> alt = src.words.add(BasicWord(end, src.words[add_word(src, L"q")].first_blob, -1, 0, 0, Box(),
                                                      false, true));
    const ID<BasicWord> first = src.words.add(BasicWord(end, x, alt, 0.3, 0.4, Box(), true, false));
    const ID<BasicLine> line = src.lines.add(BasicLine(-1, first, 0.8, Box(), true, true, nullptr));
    set_zones(src, {add_zone(src, OCRResult::ZONE_TEXT, line)});
    ASSERT_TRUE(src.check_consistency());

    const BasicOCRResult copy(src);
    EXPECT_EQ(copy.blobs.nb_in_use(), 4u + 3u + 3u + 1u); // x y z w once; "end" twice; q once
    EXPECT_EQ(copy.words.nb_in_use(), 4u);
    const ID<Line> l = copy.get_first_line(copy.get_first_page());
    EXPECT_TRUE(copy.last_word_continues_on_next_line(l));
    EXPECT_FALSE(copy.is_dropcap(l));
    const ID<Word> cw = copy.get_first_word(l);
    EXPECT_TRUE(copy.is_in_dictionary(cw));
    EXPECT_TRUE(copy.can_have_following_space(cw));
    const ID<Blob> cx = copy.get_first_blob(cw);
    EXPECT_EQ(copy.get_original_blob(cx), copy.get_next_blob(cx));
    EXPECT_EQ(copy.get_next_blob(copy.get_next_alternate(cx)), copy.get_next_blob(cx));
    EXPECT_EQ(copy.get_engine_that_recognized_blob(cx), ENGINE_UNKNOWN);
    EXPECT_TRUE(copy.get_list_engines_that_have_same_best_solution(cx).empty());
    EXPECT_TRUE(copy.check_consistency());
}

TEST(ResultCopy, TableRowLinks)
{
    struct Case {
        const char* name;
        std::vector<std::vector<CellSpec>> rows;
        std::vector<std::wstring> row_texts;
    };
    const std::vector<Case> cases = {
        {"2 x 2 without spans",
         {{{0, 0, 1, 1, {{L"a"}}}, {0, 1, 1, 1, {{L"b"}}}}, {{1, 0, 1, 1, {{L"c"}}}, {1, 1, 1, 1, {{L"d"}}}}},
         {L"a b ", L"c d "}},
        {"first column spanning two rows",
         {{{0, 0, 2, 1, {{L"a"}, {L"b"}}}, {0, 1, 1, 1, {{L"x"}}}}, {{1, 1, 1, 1, {{L"y"}}}}},
         {L"a x ", L"b y "}},
        {"empty first cell",
         {{{0, 0, 1, 1, {}}, {0, 1, 1, 1, {{L"x"}}}}},
         {L"x "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BasicOCRResult src;
        set_zones(src, {add_table(src, c.rows)});
        const BasicOCRResult copy(src);
        for (const BasicOCRResult* r : {static_cast<const BasicOCRResult*>(&src), &copy}) {
            std::vector<std::wstring> texts;
            const ID<Table> t = r->get_first_table(r->get_first_page());
            for (ID<Row> row = r->get_first_row(t); !row.is_null(); row = r->get_next_row(row))
                texts.push_back(r->get_value(row));
            EXPECT_EQ(texts, c.row_texts);
        }
    }
}

TEST(ResultCopy, LastLineOfEachRowEndsTheRow)
{
    BasicOCRResult r;
    set_zones(r, {add_table(r, {{{0, 0, 1, 1, {{L"a"}}}, {0, 1, 1, 1, {{L"b"}}}},
                                {{1, 0, 1, 1, {{L"c"}}}, {1, 1, 1, 1, {{L"d"}}}}})});
    const ID<Table> t = r.get_first_table(r.get_first_page());
    for (ID<Row> row = r.get_first_row(t); !row.is_null(); row = r.get_next_row(row)) {
        const ID<Line> second = r.get_next_line_in_row(r.get_first_line(row));
        ASSERT_FALSE(second.is_null());
        EXPECT_TRUE(r.get_next_line_in_row(second).is_null());
    }
    EXPECT_EQ(r.get_nbr_of_lines_in_cell(r.get_first_cell(r.get_first_row(t))), 1);
}

TEST(ResultCopy, EmptyResultAndLineImages)
{
    BasicOCRResult src;
    src.set_page_bounding_box(Box(10, 20, 1, 2));
    const BasicOCRResult copy(src);
    EXPECT_TRUE(copy.first_zone.is_null());
    EXPECT_EQ(copy.get_coordinates(copy.get_first_page()), Box(10, 20, 1, 2));

    BasicOCRResult with_image;
    const ID<BasicLine> line = add_line(with_image, {L"a"});
    with_image.lines[line].line_image
        = std::make_shared<common::BasicImage>(common::ImageSize { 4, 4 }, common::IMAGE_TYPE_BINARY, 300, 300);
    set_zones(with_image, {add_zone(with_image, OCRResult::ZONE_TEXT, line)});
    const BasicOCRResult copied(with_image);
    const ID<Line> l = copied.get_first_line(copied.get_first_page());
    EXPECT_EQ(copied.get_binarized_image_with_line_removal(l), with_image.lines[line].line_image);
    EXPECT_EQ(copied.get_binarized_image_with_line_removal(ID<Line>(-1)), nullptr);
}

TEST(ResultCopy, CyclesInTheSourceAreRefused)
{
    struct Case {
        const char* name;
        void (*spoil)(BasicOCRResult&, ID<BasicLine>);
    };
    const std::vector<Case> cases = {
        {"word is its own alternate",
         [](BasicOCRResult& r, ID<BasicLine> l) { r.words[r.lines[l].first_word].first_alternate = r.lines[l].first_word; }},
        {"blob chain loops",
         [](BasicOCRResult& r, ID<BasicLine> l) {
             const ID<BasicBlob> b = r.words[r.lines[l].first_word].first_blob;
             r.blobs[r.blobs[b].next_blob].next_blob = b;
         }},
        {"line chain loops", [](BasicOCRResult& r, ID<BasicLine> l) { r.lines[l].next_line = l; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BasicOCRResult src;
        const ID<BasicLine> line = add_line(src, {L"abc"});
        set_zones(src, {add_zone(src, OCRResult::ZONE_TEXT, line)});
        c.spoil(src, line);
        EXPECT_THROW(BasicOCRResult copy(src), common::KitError);
    }
}

struct OneCharacter : SingleBlobResult {
    std::vector<std::wstring> values; // the character and its alternates
    Box box = Box(30, 50, 10, 20);
    ID<Blob> get_blob() const override { return values.empty() ? ID<Blob>() : ID<Blob>(0); }
    ID<Blob> get_next_alternate(ID<Blob> b) const override
    {
        return b.id + 1 < static_cast<int>(values.size()) ? ID<Blob>(b.id + 1) : ID<Blob>();
    }
    Box get_coordinates(ID<Blob>) const override { return box; }
    std::wstring get_value(ID<Blob> b) const override { return values.at(static_cast<size_t>(b.id)); }
    int get_point_size(ID<Blob>) const override { return 12; }
    double get_local_proba(ID<Blob> b) const override { return 0.9 - 0.1 * b.id; }
    double get_distance_to_model(ID<Blob>) const override { return 3.5; }
    FontFamilyValue get_font_family(ID<Blob>) const override { return 4; }
    bool is_bold(ID<Blob>) const override { return true; }
    bool is_italic(ID<Blob>) const override { return false; }
    bool is_dropcap(ID<Blob>) const override { return true; }
};

TEST(ResultCopy, SingleCharacterResult)
{
    OneCharacter one;
    one.values = {L"e", L"c"};
    const BasicOCRResult r(one);
    const ID<Line> l = r.get_first_line(r.get_first_page());
    ASSERT_FALSE(l.is_null());
    EXPECT_TRUE(r.is_dropcap(l));
    const ID<Blob> b = r.get_first_blob(r.get_first_word(l));
    EXPECT_EQ(r.get_value(b), L"e");
    EXPECT_EQ(r.nb_pixels(b), 600);
    EXPECT_EQ(r.get_streching_factor(b), 100);
    EXPECT_DOUBLE_EQ(r.get_global_proba(b), 0.9);
    EXPECT_TRUE(r.is_bold(b));
    EXPECT_EQ(r.get_font_family(b), 4);
    EXPECT_TRUE(r.get_next_blob(b).is_null());
    EXPECT_TRUE(r.get_original_blob(b).is_null());
    EXPECT_EQ(r.get_value(r.get_next_alternate(b)), L"c");
    EXPECT_NE(r.get_zone_boundary(r.get_first_zone(r.get_first_page())), nullptr);
    EXPECT_EQ(r.get_coordinates(r.get_first_page()), Box());

    OneCharacter none;
    const BasicOCRResult empty(none);
    EXPECT_TRUE(empty.get_first_line(empty.get_first_page()).is_null());

    OneCharacter flat;
    flat.values = {L"-"};
    flat.box = Box(30, 20, 10, 20);
    try {
        BasicOCRResult refused(flat);
        FAIL() << "a flat box was accepted";
    } catch (const common::KitError& kit_error) {
        const char* text = kit_error.what();
        EXPECT_STREQ(text, "Invalid bounding box in PolygonFromVekSides parameter constructor");
    }
}

} // namespace

namespace {

TEST(ResultCopy, LongChainsCopy)
{
    BasicOCRResult src;
    std::vector<std::wstring> many_words(3000, L"w");
    std::vector<ID<BasicLine>> many_lines;
    many_lines.push_back(add_line(src, many_words));
    many_lines.push_back(add_line(src, {std::wstring(5000, L'x')}));
    for (int i = 0; i < 3000; ++i)
        many_lines.push_back(add_line(src, {L"l"}));
    set_zones(src, {add_zone(src, OCRResult::ZONE_TEXT, chain_lines(src, many_lines))});
    const BasicOCRResult copy(src);
    EXPECT_EQ(copy.blobs.nb_in_use(), src.blobs.nb_in_use());
    EXPECT_EQ(copy.lines.nb_in_use(), src.lines.nb_in_use());
    EXPECT_EQ(copy.get_value(copy.get_first_page()), src.get_value(src.get_first_page()));
}

} // namespace
