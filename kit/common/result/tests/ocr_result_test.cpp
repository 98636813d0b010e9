// Text assembly, spacing, fonts, consistency checks and the dump of the result interface,
// exercised through results built record by record.
#include "result_builder.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ocr;
using namespace ocr::testing;
using common::ID;

namespace {

const std::wstring kDashes = std::wstring(41, L'-') + L"\n";

TEST(ResultText, PageTextSeparatesZonesAndSkipsGraphics)
{
    BasicOCRResult r;
    const ID<BasicLine> text = chain_lines(r, {add_line(r, {L"ab"}), add_line(r, {L"cd"})});
    const ID<BasicZone> zt = add_zone(r, OCRResult::ZONE_TEXT, text);
    const ID<BasicZone> zg = add_zone(r, OCRResult::ZONE_GRAPHIC);
    const ID<BasicZone> table = add_table(r, {{{0, 0, 1, 1, {{L"x"}}}, {0, 1, 1, 1, {{L"y"}}}}});
    set_zones(r, {zt, zg, table});
    EXPECT_EQ(r.get_value(r.get_first_page()), L"ab\ncd\n" + kDashes + kDashes + L"x y \n");
    EXPECT_EQ(r.get_value(ID<Zone>(zg)), L"");
    EXPECT_EQ(r.get_value(ID<Zone>(table)), L"x y \n");

    BasicOCRResult empty;
    EXPECT_EQ(empty.get_value(empty.get_first_page()), L"");
}

TEST(ResultText, LevelsJoinTheirLinesDifferently)
{
    BasicOCRResult r;
    const ID<BasicLine> first = chain_lines(r, {add_line(r, {L"ab"}), add_line(r, {L"cd"})});
    const ID<BasicZone> zone = add_zone(r, OCRResult::ZONE_TEXT, first);
    set_zones(r, {zone});
    EXPECT_EQ(r.get_value(ID<TextZone>(zone)), L"ab\ncd\n");

    // The same two lines as one cell spanning two rows, and then read across the rows.
    BasicOCRResult t;
    const ID<BasicZone> table = add_table(t, {{{0, 0, 1, 1, {{L"ab"}, {L"cd"}}}}});
    set_zones(t, {table});
    const ID<Row> row = t.get_first_row(ID<Table>(table));
    const ID<Cell> cell = t.get_first_cell(row);
    EXPECT_EQ(t.get_value(cell), L"abcd");
    // Row text walks next-line-in-row: chain both lines across the row by hand.
    t.set_first_line_in_row(row, t.get_first_line(cell));
    t.set_next_line_in_row(t.get_first_line(cell), t.get_next_line(t.get_first_line(cell)));
    EXPECT_EQ(t.get_value(row), L"ab cd ");
}

TEST(ResultText, SpacesBetweenWords)
{
    struct Case {
        std::vector<std::wstring> words;
        bool filter;
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {{L"Hello", L"world"}, false, L"Hello world"},
        {{L"(", L"a"}, false, L"(a"},
        {{L"a", L","}, false, L"a,"},
        {{L"a", L"."}, false, L"a."},
        {{L"a", L")"}, false, L"a)"},
        {{L"a", L""}, false, L"a"},
        {{L"a", L"", L"b"}, false, L"a b"},
        {{L"\x2018", L"x"}, false, L"\x2018x"},
        {{L"\xFF08", L"x"}, false, L"\xFF08x"},
        {{L"x", L"\xFF0C"}, false, L"x\xFF0C"},
        {{L"abc", L"\x4E2D\x6587"}, true, L"abc\x4E2D\x6587"},
        {{L"abc", L"\x4E2D\x6587"}, false, L"abc \x4E2D\x6587"},
        {{L"\x30AB", L"abc"}, true, L"\x30AB" L"abc"},
    };
    for (const Case& c : cases) {
        BasicOCRResult r;
        r.set_filter_spaces_between_asian_chars(c.filter);
        const ID<BasicLine> line = add_line(r, c.words);
        EXPECT_EQ(r.get_value(ID<Line>(line)), c.expected);
    }
}

TEST(ResultText, WordTextStopsAfter1001Blobs)
{
    const std::wstring marker = L"...(reached maximum number of blobs in a single word)";
    ASSERT_EQ(marker.size(), 53u);
    for (size_t n : {1000u, 1001u, 1500u}) {
        BasicOCRResult r;
        const ID<BasicWord> w = add_word(r, std::wstring(n, L'x'));
        const std::wstring text = r.get_value(ID<Word>(w));
        if (n <= 1000)
            EXPECT_EQ(text, std::wstring(n, L'x'));
        else
            EXPECT_EQ(text, std::wstring(1001, L'x') + marker);
    }
}

TEST(ResultText, WordFollowedBySpace)
{
    BasicOCRResult r;
    const ID<BasicLine> line = add_line(r, {L"left", L"(", L"x", L","});
    ID<Word> w = r.get_first_word(ID<Line>(line));
    std::vector<bool> answers;
    for (; !w.is_null(); w = r.get_next_word(w))
        answers.push_back(r.word_is_followed_by_space(w));
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false, true}));
}

TEST(ResultText, BlobListsCarryValuesAndBoxes)
{
    BasicOCRResult r;
    const ID<BasicLine> line = add_line(r, {L"ab", L"c"}, Box(9, 8, 7, 6));
    BlobTextList list{{L"keep", Box()}};
    r.get_value(ID<Line>(line), list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].first, L"keep");
    EXPECT_EQ(list[3].first, L"c");
    EXPECT_EQ(list[3].second, Box(9, 8, 7, 6));
}

TEST(ResultFonts, OnlyTextZonesOfTheFirstPageAreCounted)
{
    BasicOCRResult r;
    const ID<BasicZone> table = add_table(r, {{{0, 0, 1, 1, {{L"only"}}}}});
    set_zones(r, {table});
    EXPECT_EQ(r.get_fonts().fonts.size(), 0u);

    BasicOCRResult t;
    const ID<BasicLine> first = chain_lines(t, {add_line(t, {L"ab"}), add_line(t, {L"cde"})});
    const ID<BasicZone> zone = add_zone(t, OCRResult::ZONE_TEXT, first);
    set_zones(t, {zone});
    // Make the second line bold.
    for (ID<Blob> b = t.get_first_blob(t.get_first_word(t.get_next_line(ID<Line>(first)))); !b.is_null();
         b = t.get_next_blob(b))
        t.blobs[b.id].bold = true;
    const common::FontInstancesMap fonts = t.get_fonts();
    ASSERT_EQ(fonts.fonts.size(), 2u);
    EXPECT_EQ(fonts.fontWithId(0).count.charactersCount, 2);
    EXPECT_EQ(fonts.fontWithId(1).count.charactersCount, 3);
    const common::FontsInLines per_line = t.get_fonts_in_lines(fonts, ID<TextZone>(zone));
    ASSERT_EQ(per_line.lines.size(), 2u);
    EXPECT_EQ(per_line.lines[0].ids, std::set<int>{0});
    EXPECT_EQ(per_line.lines[1].ids, std::set<int>{1});
}

// ---- consistency ---------------------------------------------------------------------------

// Blobs and words are linked by hand here: each case lays out one graph.
struct Graph {
    BasicOCRResult r;
    std::vector<ID<BasicBlob>> b;
    std::vector<ID<BasicWord>> w;
    ID<BasicLine> line;

    Graph(int nb_blobs, int nb_words)
    {
        for (int i = 0; i < nb_blobs; ++i)
            b.push_back(r.blobs.add(BasicBlob(-1, -1, -1, 0, 0, 0, std::wstring(1, L'a' + i), Box(), 10, 100, 1,
                                              ENGINE_RNN, true)));
        for (int i = 0; i < nb_words; ++i)
            w.push_back(r.words.add(BasicWord(-1, -1, -1, 0, 0, Box(), false, true)));
        line = r.lines.add(BasicLine(-1, nb_words ? w[0] : ID<BasicWord>(), 1, Box(), false, false, nullptr));
        set_zones(r, {add_zone(r, OCRResult::ZONE_TEXT, line)});
    }
    void next_blob(int a, int c) { r.blobs[b[a]].next_blob = b[c]; }
    void alt_blob(int a, int c) { r.blobs[b[a]].first_alternate = b[c]; }
    void next_word(int a, int c) { r.words[w[a]].next_word = w[c]; }
    void alt_word(int a, int c) { r.words[w[a]].first_alternate = w[c]; }
    void first_blob(int word, int blob) { r.words[w[word]].first_blob = b[blob]; }
};

TEST(ResultConsistency, WordAndBlobGraphs)
{
    struct Case {
        const char* name;
        int blobs, words;
        void (*build)(Graph&);
        bool expected;
    };
    const std::vector<Case> cases = {
        {"alternate of the first word rejoins its next word", 3, 3,
         [](Graph& g) {
             g.first_blob(0, 0), g.first_blob(1, 1), g.first_blob(2, 2);
             g.next_word(0, 1), g.alt_word(0, 2), g.next_word(2, 1);
         },
         true},
        {"alternate of a later word is its next word", 3, 3,
         [](Graph& g) {
             g.first_blob(0, 0), g.first_blob(1, 1), g.first_blob(2, 2);
             g.next_word(0, 1), g.next_word(1, 2), g.alt_word(1, 2);
         },
         false},
        {"alternate blob continues into the following main blob", 3, 1,
         [](Graph& g) { g.first_blob(0, 0), g.next_blob(0, 1), g.alt_blob(0, 2), g.next_blob(2, 1); }, true},
        {"main blob continues into a blob already met", 3, 1,
         [](Graph& g) { g.first_blob(0, 0), g.next_blob(0, 1), g.next_blob(1, 2), g.next_blob(2, 1); }, false},
        {"main blob loops onto itself", 1, 1, [](Graph& g) { g.first_blob(0, 0), g.next_blob(0, 0); }, false},
        {"continuation into an alternate", 3, 1,
         [](Graph& g) { g.first_blob(0, 0), g.alt_blob(0, 1), g.next_blob(1, 2), g.next_blob(2, 1); }, false},
        {"two words continue into the same blob", 3, 2,
         [](Graph& g) {
             g.first_blob(0, 0), g.first_blob(1, 1), g.next_word(0, 1);
             g.next_blob(0, 2), g.next_blob(1, 2);
         },
         false},
        {"alternate chain of blobs", 3, 1, [](Graph& g) { g.first_blob(0, 0), g.alt_blob(0, 1), g.alt_blob(1, 2); },
         true},
        {"line without words", 0, 0, [](Graph&) {}, true},
        {"word without blobs", 0, 1, [](Graph&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Graph g(c.blobs, c.words);
        c.build(g);
        EXPECT_EQ(g.r.check_line_consistency_recursive(ID<Line>(g.line)), c.expected);
        EXPECT_EQ(g.r.check_consistency(), c.expected);
    }
}

TEST(ResultConsistency, WordCheckAndOnlyFirstLineOfAZone)
{
    Graph g(3, 1);
    g.first_blob(0, 0), g.next_blob(0, 1), g.next_blob(1, 2), g.next_blob(2, 1);
    EXPECT_FALSE(g.r.check_word_consistency(ID<Word>(g.w[0])));

    // A zone whose second line is broken still passes: only first lines are checked.
    BasicOCRResult& r = g.r;
    const ID<BasicLine> good = add_line(r, {L"fine"});
    r.lines[good].next_line = g.line;
    r.zones[r.first_zone].first_line = good;
    EXPECT_TRUE(r.check_consistency());
    r.zones[r.first_zone].first_line = g.line;
    EXPECT_FALSE(r.check_consistency());
}

TEST(ResultConsistency, EmptyAlternates)
{
    struct Case {
        const wchar_t* main;
        const wchar_t* alternate; // null: no alternate
        bool expected;
    };
    const std::vector<Case> cases = {
        {L"", nullptr, true},
        {L"", L"x", false},
        {L"a", L"", false},
        {L"a", L"b", true},
    };
    for (const Case& c : cases) {
        BasicOCRResult r;
        const ID<BasicLine> line = add_line(r, {L"q"});
        set_zones(r, {add_zone(r, OCRResult::ZONE_TEXT, line)});
        const ID<Blob> blob = r.get_first_blob(r.get_first_word(ID<Line>(line)));
        r.blobs[blob.id].value = c.main;
        if (c.alternate) {
            const ID<BasicBlob> alt = r.blobs.add(BasicBlob(-1, -1, -1, 0, 0, 0, c.alternate, Box(), 10, 100, 1,
                                                            ENGINE_RNN, false));
            r.set_next_alternate(blob, ID<Blob>(alt));
        }
        EXPECT_EQ(r.check_alternates_consistency(), c.expected);
    }
}

// ---- dump ----------------------------------------------------------------------------------

TEST(ResultDump, FontHeadersWordsAndZones)
{
    BasicOCRResult r;
    const ID<BasicZone> z1 = add_zone(r, OCRResult::ZONE_TEXT, add_line(r, {L"ab", L"c\x00E9"}));
    const ID<BasicZone> z2 = add_zone(r, OCRResult::ZONE_TEXT, add_line(r, {L"d"}));
    set_zones(r, {z1, z2});
    for (auto& slot : r.blobs.data) {
        slot.first.font_size = 10;
        slot.first.stretch = 100;
    }
    r.blobs[r.get_first_blob(r.get_first_word(r.get_first_line(ID<TextZone>(z2)))).id].bold = true;
    r.blobs[r.get_first_blob(r.get_first_word(r.get_first_line(ID<TextZone>(z2)))).id].stretch = 90;

    std::ostringstream with;
    OCRResult::print_all_lines(with, &r, true);
    EXPECT_EQ(with.str(), "<Unknown font family 10 / 0>ab c\xC3\xA9 \n\n<Unknown font family 10 / -10 bold>d \n\n");
    std::ostringstream without;
    OCRResult::print_all_lines(without, &r, false);
    EXPECT_EQ(without.str(), "ab c\xC3\xA9 \n\nd \n\n");

    BasicOCRResult empty;
    std::ostringstream nothing;
    OCRResult::print_all_lines(nothing, &empty, true);
    EXPECT_EQ(nothing.str(), "");
}

} // namespace
