// Editing the in-memory result: normalization, ordering of alternates, merging and pruning.
#include "base/basic_exception.h"
#include "result_builder.h"
#include "text/Languages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ocr;
using namespace ocr::testing;
using common::ID;

namespace {

// A blob with the fields these operations read.
ID<BasicBlob> blob(BasicOCRResult& r, const std::wstring& text, const Box& box = Box(10, 10, 0, 0),
                   double global = 0.5, double local = 0.5)
{
    return r.blobs.add(BasicBlob(-1, -1, -1, local, global, 0.0, text, box, 10, 100, 4, ENGINE_RNN, false));
}

// Blobs chained along next_blob; returns the word holding them.
ID<BasicWord> word_of(BasicOCRResult& r, const std::vector<ID<BasicBlob>>& bs, const Box& box = Box(10, 10, 0, 0))
{
    for (size_t i = 0; i + 1 < bs.size(); ++i)
        r.blobs[bs[i]].next_blob = bs[i + 1];
    return r.words.add(BasicWord(-1, bs.empty() ? ID<BasicBlob>() : bs.front(), -1, 0.5, 0.5, box, false, true));
}

ID<BasicLine> line_of(BasicOCRResult& r, const std::vector<ID<BasicWord>>& ws, bool dropcap = false)
{
    for (size_t i = 0; i + 1 < ws.size(); ++i)
        r.words[ws[i]].next_word = ws[i + 1];
    return r.lines.add(BasicLine(-1, ws.empty() ? ID<BasicWord>() : ws.front(), 0.9, Box(), false, dropcap, nullptr));
}

void one_zone(BasicOCRResult& r, ID<BasicLine> first, TextDirectionValue direction = kLeftToRight)
{
    const ID<BasicZone> z = add_zone(r, OCRResult::ZONE_TEXT, first);
    r.zones[z].text_direction = direction;
    set_zones(r, {z});
}

std::vector<std::wstring> blob_path(const BasicOCRResult& r, ID<Word> w)
{
    std::vector<std::wstring> out;
    for (ID<Blob> b = r.get_first_blob(w); !b.is_null() && out.size() < 50; b = r.get_next_blob(b))
        out.push_back(r.get_value(b));
    return out;
}

std::vector<int> alternates(const BasicOCRResult& r, ID<Blob> head)
{
    std::vector<int> out;
    for (ID<Blob> b = head; !b.is_null() && out.size() < 50; b = r.get_next_alternate(b))
        out.push_back(b.id);
    return out;
}

std::vector<std::wstring> line_words(const BasicOCRResult& r, ID<Line> l)
{
    std::vector<std::wstring> out;
    for (ID<Word> w = r.get_first_word(l); !w.is_null() && out.size() < 50; w = r.get_next_word(w))
        out.push_back(r.get_value(w));
    return out;
}

common::CharacterSet with_chars(const std::wstring& chars)
{
    common::CharacterSet set;
    for (wchar_t c : chars)
        set.push(common::ExtendedUnicode(c));
    return set;
}

// ---- normalization ------------------------------------------------------------------------------

TEST(CombineMarks, JoinsMarksToTheirBaseByLanguage)
{
    const common::Language vi(common::VIETNAMESE), th(common::THAI);
    struct Case {
        const char* what;
        common::Language language;
        std::vector<std::wstring> blobs;
        common::CharacterSet set;
        std::vector<std::wstring> expected_path;
        std::wstring expected_first;
    };
    const std::vector<Case> cases = {
        {"vietnamese composes", vi, {L"e", L"\u0301"}, with_chars(L"e\u00E9"), {L"\u00E9"}, L"\u00E9"},
        {"vietnamese drops what the set lacks", vi, {L"e", L"\u0301"}, with_chars(L"e"), {L"e"}, L"e"},
        {"thai keeps the mark after its base", th, {L"e", L"\u0301"}, with_chars(L""), {L"e\u0301"}, L"e\u0301"},
        {"a lone mark empties its blob", th, {L"\u0E48"}, with_chars(L""), {L""}, L""},
        {"U+0E32 is not a mark", th, {L"\u0E01", L"\u0E32"}, with_chars(L""), {L"\u0E01", L"\u0E32"}, L"\u0E01"},
        {"U+0E33 is a mark", th, {L"\u0E01", L"\u0E33"}, with_chars(L""), {L"\u0E01\u0E33"}, L"\u0E01\u0E33"},
        {"two marks in a row", th, {L"\u0E01", L"\u0E48", L"\u0E49", L"x"}, with_chars(L""),
         {L"\u0E01\u0E48\u0E49", L"x"}, L"\u0E01\u0E48\u0E49"},
        {"an empty base takes the mark without its leading marks", th, {L"a", L"", L"\u0E48b"}, with_chars(L""),
         {L"a\u0E48b"}, L"a\u0E48b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BasicOCRResult r;
        std::vector<ID<BasicBlob>> bs;
        for (const auto& t : c.blobs)
            bs.push_back(blob(r, t));
        const ID<BasicWord> w = word_of(r, bs);
        const ID<BasicLine> l = line_of(r, {w});
        one_zone(r, l);
        r.combine_diacritical_marks(c.language, c.set);
        EXPECT_EQ(blob_path(r, ID<Word>(w)), c.expected_path);
        EXPECT_EQ(r.blobs[bs.front()].value, c.expected_first);
        if (c.expected_path.size() < c.blobs.size()) {
            EXPECT_EQ(r.blobs[bs[1]].value, L""); // the joined mark blob is emptied
        }
    }
}

TEST(CombineMarks, BoxUnionIsTakenInWholeNumbersAndTablesAreVisited)
{
    BasicOCRResult r;
    const ID<BasicBlob> base = blob(r, L"e", Box(20.9, 30.5, 10.7, 5.2));
    const ID<BasicBlob> mark = blob(r, L"\u0301", Box(25.3, 31.9, 11.2, 2.8));
    const ID<BasicWord> w = word_of(r, {base, mark});
    one_zone(r, line_of(r, {w}));
    r.combine_diacritical_marks(common::Language(common::THAI), ID<Line>(), common::CharacterSet()); // null: nothing
    EXPECT_EQ(r.blobs[base].value, L"e");
    r.combine_diacritical_marks(common::Language(common::THAI), common::CharacterSet());
    EXPECT_EQ(r.blobs[base].coordinates, Box(25, 31, 10, 2));

    // Lines of table cells are joined too.
    BasicOCRResult t;
    const ID<BasicZone> table = add_table(t, {{{0, 0, 1, 1, {{L"a"}}}}});
    set_zones(t, {table});
    const ID<Line> cell_line = t.get_first_line(t.get_first_page());
    const ID<Word> cw = t.get_first_word(cell_line);
    const ID<BasicBlob> extra = blob(t, L"\u0E48");
    t.blobs[t.words[cw.id].first_blob].next_blob = extra;
    t.combine_diacritical_marks(common::Language(common::THAI), common::CharacterSet());
    EXPECT_EQ(blob_path(t, cw), (std::vector<std::wstring>{L"a\u0E48"}));
}

TEST(Normalization, PresentationFormsBecomeRegularLettersInEveryBlobInUse)
{
    BasicOCRResult r;
    const ID<BasicBlob> a = blob(r, L"\uFE8D\uFEDF"); // alef isolated, lam initial
    const ID<BasicBlob> unreached = blob(r, L"x\uFE91");
    const ID<BasicBlob> freed = blob(r, L"\uFE8D");
    r.blobs.remove(freed);
    r.normalize_presentation_to_regular_all_blobs();
    EXPECT_EQ(r.blobs[a].value, L"\u0627\u0644");
    EXPECT_EQ(r.blobs[unreached].value, L"x\u0628");
    EXPECT_EQ(r.blobs[freed].value, L"");
}

// ---- ordering of alternates -----------------------------------------------------------------------

TEST(SortAlternates, MergeSortOrdersByGlobalThenLocalAndIsStable)
{
    struct Case {
        std::vector<std::pair<double, double>> probas; // global, local
        std::vector<int> expected;                    // positions in the input chain
    };
    const double nan = std::nan("");
    const std::vector<Case> cases = {
        {{{0.5, 0}, {0.9, 0.1}, {0.9, 0.2}}, {2, 1, 0}},
        {{{0.5, 0.5}, {0.5, 0.5}, {0.7, 0}}, {2, 0, 1}},
        {{{0.3, 0}}, {0}},
        {{{0.1, 0}, {0.2, 0}, {0.3, 0}, {0.4, 0}, {0.5, 0}}, {4, 3, 2, 1, 0}},
        {{{nan, 0}, {0.5, 0}}, {1, 0}},
    };
    for (const Case& c : cases) {
        BasicOCRResult r;
        std::vector<ID<BasicBlob>> bs;
        for (auto [g, l] : c.probas)
            bs.push_back(blob(r, L"x", Box(), g, l));
        for (size_t i = 0; i + 1 < bs.size(); ++i)
            r.blobs[bs[i]].first_alternate = bs[i + 1];
        ID<Blob> head(bs.front());
        r.merge_sort_alternates(head);
        std::vector<int> expected;
        for (int i : c.expected)
            expected.push_back(bs[i].id);
        EXPECT_EQ(alternates(r, head), expected);
    }
    BasicOCRResult r;
    ID<Word> none;
    r.merge_sort_alternates(none);
    EXPECT_TRUE(none.is_null());
}

TEST(SortAlternates, SharedNextWordIsSortedOnceAndBothLinkToItsHead)
{
    BasicOCRResult r;
    // Line: (w1 | w2) -> (n1 | n2), both alternates linking to n1; n2 is the better next word.
    const ID<BasicWord> n1 = word_of(r, {blob(r, L"n1")});
    const ID<BasicWord> n2 = word_of(r, {blob(r, L"n2")});
    r.words[n1].global_proba = 0.2;
    r.words[n2].global_proba = 0.8;
    r.words[n1].first_alternate = n2;
    const ID<BasicWord> w1 = word_of(r, {blob(r, L"w1")});
    const ID<BasicWord> w2 = word_of(r, {blob(r, L"w2")});
    r.words[w1].global_proba = 0.4;
    r.words[w2].global_proba = 0.6;
    r.words[w1].first_alternate = w2;
    r.words[w1].next_word = n1;
    r.words[w2].next_word = n1;
    // Blob alternates inside w2's first position: worse first.
    const ID<BasicBlob> better = blob(r, L"b", Box(), 0.9);
    r.blobs[r.words[w2].first_blob].first_alternate = better;
    const ID<BasicLine> l = line_of(r, {w1});
    one_zone(r, l);

    r.sort_alternates();
    EXPECT_EQ(r.lines[l].first_word.id, w2.id);
    EXPECT_EQ(r.words[w2].next_word.id, n2.id);
    EXPECT_EQ(r.words[w1].next_word.id, n2.id);
    EXPECT_EQ(r.words[n2].first_alternate.id, n1.id);
    EXPECT_TRUE(r.words[n1].first_alternate.is_null());
    EXPECT_EQ(r.words[w2].first_blob.id, better.id);
}

TEST(SortAlternates, TableCellLinesAreLeftAlone)
{
    BasicOCRResult r;
    const ID<BasicZone> table = add_table(r, {{{0, 0, 1, 1, {{L"a"}}}}});
    set_zones(r, {table});
    const ID<Line> cl = r.get_first_line(r.get_first_page());
    const ID<BasicWord> better = word_of(r, {blob(r, L"z")});
    r.words[better].global_proba = 0.99;
    const ID<Word> first = r.get_first_word(cl);
    r.words[first.id].first_alternate = better;
    r.sort_alternates();
    EXPECT_EQ(r.get_first_word(cl), first);
}

// ---- word and line merging --------------------------------------------------------------------------

TEST(InsertOneLine, InsertsTheOtherReadingBetweenTwoWords)
{
    BasicOCRResult other;
    one_zone(other, add_line(other, {L"ab", L"cd"}, Box(30, 10, 20, 5)));

    for (bool with_first_kept : {false, true}) {
        BasicOCRResult r;
        const ID<BasicWord> x = word_of(r, {blob(r, L"X")});
        const ID<BasicBlob> kept = blob(r, L"k");
        const ID<BasicWord> y = word_of(r, {blob(r, L"Y")});
        const ID<BasicLine> l = line_of(r, {x, y});
        one_zone(r, l);
        const ID<Word> last = r.insert_one_line(other, ID<Line>(l), ID<Word>(x), ID<Word>(y), ID<Blob>(),
                                                with_first_kept ? ID<Blob>(kept) : ID<Blob>(),
                                                common::BasicCoordinate<double>(100, 200), true);
        EXPECT_EQ(r.get_value(last), L"cd");
        std::vector<std::wstring> expected{L"X", L"ab", L"cd"};
        if (with_first_kept)
            expected.push_back(L"k");
        expected.push_back(L"Y");
        EXPECT_EQ(line_words(r, ID<Line>(l)), expected);
        EXPECT_EQ(r.can_have_following_space(last), !with_first_kept);
        const ID<Blob> nb = r.get_first_blob(last);
        EXPECT_EQ(r.get_engine_that_recognized_blob(nb), ENGINE_UNKNOWN);
        EXPECT_EQ(r.get_font_family(nb), kUnknownFontFamily);
        EXPECT_EQ(r.get_streching_factor(nb), 100);
        EXPECT_EQ(r.nb_pixels(nb), 10);
        EXPECT_EQ(r.get_coordinates(nb), Box(110, 230, 105, 220));
        EXPECT_EQ(r.get_coordinates(last), Box(110, 230, 105, 220));
    }
}

TEST(InsertOneLine, NothingToInsertChangesNothing)
{
    BasicOCRResult r;
    const ID<BasicWord> x = word_of(r, {blob(r, L"X")});
    const ID<BasicLine> l = line_of(r, {x});
    one_zone(r, l);
    BasicOCRResult empty;
    BasicOCRResult wordless;
    one_zone(wordless, line_of(wordless, {}));
    for (const BasicOCRResult* other : {&empty, &wordless}) {
        const ID<Word> got = r.insert_one_line(*other, ID<Line>(l), ID<Word>(x), ID<Word>(7), ID<Blob>(0), ID<Blob>(),
                                               {}, false);
        EXPECT_EQ(got.id, 7);
        EXPECT_EQ(r.blobs.size(), 1u);
        EXPECT_TRUE(r.words[x].next_word.is_null());
    }
}

TEST(InsertOneLine, CutsTheLastKeptBlobAndCleansThePreviousWord)
{
    BasicOCRResult other;
    one_zone(other, add_line(other, {L"n"}));
    BasicOCRResult r;
    const ID<BasicBlob> a = blob(r, L"a", Box(10, 10, 0, 0));
    const ID<BasicBlob> b = blob(r, L"b", Box(30, 10, 20, 0));
    const ID<BasicBlob> alt = blob(r, L"q", Box(40, 10, 20, 0)); // leaves the shrunk box
    r.blobs[a].first_alternate = alt;
    const ID<BasicWord> x = word_of(r, {a, b}, Box(30, 10, 0, 0));
    const ID<BasicLine> l = line_of(r, {x});
    one_zone(r, l);
    r.insert_one_line(other, ID<Line>(l), ID<Word>(x), ID<Word>(), ID<Blob>(a), ID<Blob>(b), {}, false);
    EXPECT_EQ(r.get_coordinates(ID<Word>(x)), Box(10, 10, 0, 0));
    EXPECT_TRUE(r.blobs[a].next_blob.is_null());
    EXPECT_TRUE(r.blobs[a].first_alternate.is_null());
    EXPECT_FALSE(r.can_have_following_space(ID<Word>(x)));
    EXPECT_EQ(line_words(r, ID<Line>(l)), (std::vector<std::wstring>{L"a", L"n", L"b"}));
}

TEST(RemoveAlternatesOutOfBox, CutsWhatLeavesTheWordsBox)
{
    BasicOCRResult r;
    const ID<BasicBlob> first = blob(r, L"a", Box(10, 10, 0, 0));
    const ID<BasicBlob> sticking = blob(r, L"b", Box(21, 10, 10, 0));
    const ID<BasicBlob> out_alt = blob(r, L"c", Box(10, 11, 0, 0));
    const ID<BasicBlob> border_alt = blob(r, L"d", Box(20, 10, 0, 0));
    r.blobs[first].first_alternate = out_alt;
    r.blobs[out_alt].first_alternate = border_alt;
    const ID<BasicWord> w = word_of(r, {first, sticking}, Box(20, 10, 0, 0));
    r.remove_alternates_out_of_box(ID<Word>(w));
    EXPECT_TRUE(r.blobs[first].next_blob.is_null());
    EXPECT_EQ(r.blobs[first].first_alternate.id, border_alt.id);
}

TEST(MergeWords, WordsWithoutSpaceBecomeOneWord)
{
    BasicOCRResult r;
    const ID<BasicLine> l = add_line(r, {L"a", L"b", L"c"});
    std::vector<ID<Word>> ws;
    for (ID<Word> w = r.get_first_word(ID<Line>(l)); !w.is_null(); w = r.get_next_word(w)) {
        r.set_can_have_following_space(w, false);
        ws.push_back(w);
    }
    r.set_coordinates(ws[0], Box(10, 10, 0, 0));
    r.set_coordinates(ws[1], Box(20, 12, 10, 0));
    r.set_coordinates(ws[2], Box(30, 10, 20, -1));
    one_zone(r, l);
    r.merge_words_without_space();
    EXPECT_EQ(line_words(r, ID<Line>(l)), (std::vector<std::wstring>{L"abc"}));
    EXPECT_EQ(r.get_coordinates(ws[0]), Box(30, 12, 0, -1));

    // A space between words keeps them apart.
    BasicOCRResult s;
    const ID<BasicLine> sl = add_line(s, {L"a", L"b"});
    one_zone(s, sl);
    s.merge_words_without_space();
    EXPECT_EQ(line_words(s, ID<Line>(sl)), (std::vector<std::wstring>{L"a", L"b"}));
}

TEST(MergeWords, OverlappingBlobGraphsAreMergedOncePerLine)
{
    BasicOCRResult r;
    const ID<BasicBlob> shared = blob(r, L"s");
    const ID<BasicWord> w1 = word_of(r, {blob(r, L"a"), shared});
    const ID<BasicWord> mid = word_of(r, {blob(r, L"m")});
    const ID<BasicWord> w2 = word_of(r, {blob(r, L"b")});
    r.blobs[r.words[w2].first_blob].first_alternate = shared;
    const ID<BasicWord> after = word_of(r, {blob(r, L"z")});
    const ID<BasicLine> l = line_of(r, {w1, mid, w2, after});
    one_zone(r, l);

    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(r.check_that_blobs_belong_to_only_one_word(ID<Line>(l)));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "The blob number " + std::to_string(shared.id) + " in word " + std::to_string(w2.id) +
                  " is already part of the word " + std::to_string(w1.id) + "\n");
    BasicOCRResult::BlobOwners owners;
    BasicOCRResult::WordOverlaps overlaps;
    for (ID<BasicWord> w : {w1, mid, w2, after})
        r.get_list_words_per_blobs(r.get_first_blob(ID<Word>(w)), ID<Word>(w), owners, overlaps);
    EXPECT_EQ(overlaps, (BasicOCRResult::WordOverlaps{{ID<Word>(w1), ID<Word>(w2)}}));

    r.merge_words_if_needed();
    EXPECT_EQ(r.get_next_word(ID<Word>(w1)).id, after.id);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(r.check_that_blobs_belong_to_only_one_word(ID<Line>(l)));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(MergeLines, AllLinesForwardOrBackwardsByDirection)
{
    struct Case {
        TextDirectionValue direction;
        std::vector<std::wstring> expected;
    };
    for (const Case& c : std::vector<Case>{{2, {L"ab", L"cd"}}, {0, {L"ab", L"cd"}}, {1, {L"cd", L"ab"}}}) {
        BasicOCRResult r;
        const ID<BasicLine> first = add_line(r, {L"ab"}, Box(10, 10, 0, 0));
        chain_lines(r, {first, add_line(r, {L"cd"}, Box(10, 30, 0, 20))});
        one_zone(r, first, c.direction);
        const ID<TextZone> z = r.get_first_text_zone(r.get_first_page());
        EXPECT_TRUE(r.merge_all_lines(z));
        EXPECT_EQ(line_words(r, ID<Line>(first)), c.expected);
        EXPECT_EQ(r.get_coordinates(ID<Line>(first)), Box(10, 30, 0, 0));
        EXPECT_TRUE(r.get_next_line(ID<Line>(first)).is_null());
        EXPECT_FALSE(r.merge_all_lines(z)); // one line left
    }
}

TEST(MergeLines, OneCharacterPerLineZonesTurnVertical)
{
    BasicOCRResult r;
    const ID<BasicLine> first = add_line(r, {L"a"});
    chain_lines(r, {first, add_line(r, {L"b"}), add_line(r, {L"c"})});
    one_zone(r, first, 2);
    const ID<TextZone> z = r.get_first_text_zone(r.get_first_page());
    EXPECT_TRUE(r.has_only_one_char_per_line(z));
    r.merge_lines_if_only_one_char_per_line();
    EXPECT_EQ(line_words(r, ID<Line>(first)), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(r.get_text_direction(z), 1);
    EXPECT_FALSE(r.has_only_one_char_per_line(z));

    BasicOCRResult two;
    one_zone(two, add_line(two, {L"ab"}));
    EXPECT_FALSE(two.has_only_one_char_per_line(two.get_first_text_zone(0)));
    BasicOCRResult none;
    one_zone(none, -1);
    EXPECT_TRUE(none.has_only_one_char_per_line(none.get_first_text_zone(0)));
}

TEST(MergeLines, DropCapitalJoinsTheFollowingLine)
{
    BasicOCRResult r;
    const ID<BasicLine> drop = add_line(r, {L"T"});
    r.lines[drop].dropcap = true;
    const ID<BasicLine> first = add_line(r, {L"he", L"cat"});
    const ID<BasicLine> second = add_line(r, {L"sat"});
    chain_lines(r, {drop, first, second});
    r.lines[first].next_line_in_page = second;
    one_zone(r, drop);
    r.merge_dropcap_lines_to_following_line(r.get_first_text_zone(0));
    EXPECT_EQ(line_words(r, ID<Line>(drop)), (std::vector<std::wstring>{L"T", L"he", L"cat"}));
    EXPECT_EQ(r.get_next_line(ID<Line>(drop)).id, second.id);
    EXPECT_EQ(r.get_next_line_in_page(ID<Line>(drop)).id, second.id);
    EXPECT_TRUE(r.get_next_line(ID<Line>(second)).is_null());

    // A drop capital with nothing after it ends the chain.
    BasicOCRResult alone;
    const ID<BasicLine> d = add_line(alone, {L"A"});
    alone.lines[d].dropcap = true;
    one_zone(alone, d);
    alone.merge_dropcap_lines_to_following_line(alone.get_first_text_zone(0));
    EXPECT_TRUE(alone.get_next_line(ID<Line>(d)).is_null());
}

TEST(ResultAccessors, NullArgumentsAndZoneCount)
{
    BasicOCRResult r;
    const ID<BasicZone> a = add_zone(r, OCRResult::ZONE_TEXT);
    add_zone(r, OCRResult::ZONE_TEXT);
    add_zone(r, OCRResult::ZONE_GRAPHIC);
    r.zones.remove(a);
    EXPECT_EQ(r.get_nbr_of_zones(), 2);
    EXPECT_EQ(r.get_text_direction(ID<TextZone>()), 2);
    r.set_text_direction(ID<TextZone>(), 0); // nothing
    auto thrown = [](auto f) {
        try {
            f();
        } catch (const common::KitError& kit_error) {
            const char* text = kit_error.what();
            return std::string(text);
        }
        return std::string();
    };
    EXPECT_EQ(thrown([&] { r.get_font_family(ID<Blob>()); }), "Invalid blob");
    EXPECT_EQ(thrown([&] { r.get_text_direction(ID<Blob>()); }), "Invalid blob");
    EXPECT_EQ(thrown([&] { r.set_text_direction(ID<Blob>(), 0); }), "Invalid blob");
    EXPECT_EQ(r.name(), "BasicOcrResult");
    EXPECT_EQ(ZoneType(OCRResult::ZONE_TABLE).string(), "ZONE_TABLE");
    EXPECT_EQ(ZoneType::getGlobal()->enumValue("ZONE_BARCODE"), ZoneType(OCRResult::ZONE_BARCODE));
    EXPECT_EQ(ZoneType::getGlobal()->values.size(), 4u);
    EXPECT_TRUE(r.get_following_word_if_not_null(ID<Word>()).is_null());
}

// ---- pruning --------------------------------------------------------------------------------------------

TEST(Pruning, RemovingABlobAndWhatFollowsIt)
{
    BasicOCRResult r;
    const ID<BasicBlob> b1 = blob(r, L"1"), b2 = blob(r, L"2"), b3 = blob(r, L"3");
    const ID<BasicWord> w = word_of(r, {b1, b2, b3});
    r.remove_all_paths_to_blob_and_blobs_reachable_from_blob(ID<Blob>(b2), ID<Word>(w));
    EXPECT_TRUE(r.blobs[b1].next_blob.is_null());
    r.remove_all_paths_to_blob_and_blobs_reachable_from_blob(ID<Blob>(b1), ID<Word>(w));
    EXPECT_TRUE(r.words[w].first_blob.is_null());

    // An alternate in the middle of a chain: the link into it is cut with every later alternate,
    // and a kept candidate that led past it loses that link too.
    BasicOCRResult m;
    const ID<BasicBlob> h = blob(m, L"h"), x = blob(m, L"x"), later = blob(m, L"l"), after = blob(m, L"a");
    const ID<BasicBlob> first = blob(m, L"f");
    m.blobs[first].next_blob = h;
    m.blobs[h].first_alternate = x;
    m.blobs[x].first_alternate = later;
    m.blobs[x].next_blob = after;
    m.blobs[h].next_blob = after;
    const ID<BasicWord> mw = m.words.add(BasicWord(-1, first, -1, 0.5, 0.5, Box(), false, true));
    m.remove_all_paths_to_blob_and_blobs_reachable_from_blob(ID<Blob>(x), ID<Word>(mw));
    EXPECT_TRUE(m.blobs[h].first_alternate.is_null());
    EXPECT_TRUE(m.blobs[h].next_blob.is_null());
    EXPECT_EQ(m.blobs[first].next_blob.id, h.id);
}

struct Candidate {
    double local;
    int pixels;
    wchar_t first;
    EngineName engine;
};

// One position whose alternate chain is reached from a previous blob; returns the chain's blobs.
std::vector<ID<BasicBlob>> chain_after_previous(BasicOCRResult& r, ID<BasicBlob>& previous,
                                                const std::vector<Candidate>& cs)
{
    std::vector<ID<BasicBlob>> bs;
    for (const Candidate& c : cs) {
        const ID<BasicBlob> b = blob(r, std::wstring(1, c.first), Box(), 0.5, c.local);
        r.blobs[b].nb_pixels = c.pixels;
        r.blobs[b].engine_that_recognized_blob = c.engine;
        bs.push_back(b);
    }
    for (size_t i = 0; i + 1 < bs.size(); ++i)
        r.blobs[bs[i]].first_alternate = bs[i + 1];
    previous = blob(r, L"p");
    r.blobs[previous].next_blob = bs.front();
    const ID<BasicWord> w = word_of(r, {previous});
    one_zone(r, line_of(r, {w}));
    return bs;
}

TEST(Pruning, ImprobableCandidatesLeaveEveryChain)
{
    struct Case {
        const char* what;
        std::vector<Candidate> chain;
        std::vector<int> kept; // positions, in chain order
    };
    const std::vector<Case> cases = {
        {"under a third of the best", {{0.9, 4, 'a', ENGINE_RNN}, {0.4, 4, 'b', ENGINE_RNN}, {0.2, 4, 'c', ENGINE_RNN}},
         {0, 1}},
        {"exactly a third stays", {{0.75, 4, 'a', ENGINE_RNN}, {0.25, 4, 'b', ENGINE_RNN}}, {0, 1}},
        {"other pixel counts compare apart", {{0.9, 4, 'a', ENGINE_RNN}, {0.2, 5, 'b', ENGINE_RNN}}, {0, 1}},
        {"classic loses to asian", {{0.7, 4, 'a', ENGINE_CLASSIC}, {0.8, 4, 'a', ENGINE_ASIAN}}, {1}},
        {"asian loses to classic", {{0.7, 4, 'a', ENGINE_ASIAN}, {0.8, 4, 'a', ENGINE_CLASSIC}}, {1}},
        {"classic and rnn both stay", {{0.7, 4, 'a', ENGINE_CLASSIC}, {0.8, 4, 'a', ENGINE_RNN}}, {0, 1}},
        {"different first characters both stay", {{0.7, 4, 'a', ENGINE_CLASSIC}, {0.8, 4, 'b', ENGINE_ASIAN}},
         {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BasicOCRResult r;
        ID<BasicBlob> previous;
        const std::vector<ID<BasicBlob>> bs = chain_after_previous(r, previous, c.chain);
        r.prune_graph();
        std::vector<int> expected;
        for (int i : c.kept)
            expected.push_back(bs[i].id);
        EXPECT_EQ(alternates(r, ID<Blob>(r.blobs[previous].next_blob)), expected);
    }
}

TEST(Pruning, AWordsFirstChainIsPrunedThroughTheWord)
{
    BasicOCRResult r;
    const ID<BasicBlob> weak = blob(r, L"w", Box(), 0.5, 0.1);
    const ID<BasicBlob> strong = blob(r, L"s", Box(), 0.5, 0.9);
    r.blobs[weak].first_alternate = strong;
    const ID<BasicWord> w = word_of(r, {weak});
    one_zone(r, line_of(r, {w}));
    r.prune_graph();
    EXPECT_EQ(r.words[w].first_blob.id, strong.id);
}

TEST(Pruning, EnginesWithTheSameBestReading)
{
    BasicOCRResult r;
    const ID<BasicBlob> a1 = blob(r, L"a"), a3 = blob(r, L"a"), a1b = blob(r, L"a");
    r.blobs[a1].engine_that_recognized_blob = EngineName(1);
    r.blobs[a1].is_best_candidate_current_engine = true;
    r.blobs[a3].engine_that_recognized_blob = EngineName(3);
    r.blobs[a3].is_best_candidate_current_engine = true;
    r.blobs[a1b].engine_that_recognized_blob = EngineName(1);
    r.blobs[a1].first_alternate = a3;
    r.blobs[a3].first_alternate = a1b;
    const ID<BasicWord> w = word_of(r, {a1});
    one_zone(r, line_of(r, {w}));
    r.set_engines_that_have_blob_as_best_solution();
    using V = std::vector<EngineName>;
    EXPECT_EQ(r.blobs[a1].engines_with_same_best_solution, V{EngineName(3)});
    EXPECT_EQ(r.blobs[a3].engines_with_same_best_solution, V{EngineName(1)});
    EXPECT_EQ(r.blobs[a1b].engines_with_same_best_solution, V{EngineName(3)});
}

TEST(Pruning, BlobAndPreviousBlobHash)
{
    const BlobAndPreviousBlob k{3, 5, 7};
    EXPECT_EQ(BlobAndPreviousBlobHash()(k), static_cast<size_t>(uint32_t(3u + 65599u * 5u + 8261505u * 7u)));
}

TEST(Editing, CyclicChainsAreRefusedInsteadOfLooping)
{
    BasicOCRResult r;
    const ID<BasicBlob> a = blob(r, L"a"), b = blob(r, L"b");
    r.blobs[a].first_alternate = b;
    r.blobs[b].first_alternate = a;
    ID<Blob> head(a);
    EXPECT_THROW(r.merge_sort_alternates(head), common::KitError);

    BasicOCRResult c;
    const ID<BasicBlob> x = blob(c, L"x"), y = blob(c, L"\u0E48");
    c.blobs[x].next_blob = y;
    c.blobs[y].next_blob = x;
    const ID<BasicWord> w = word_of(c, {x});
    c.blobs[y].next_blob = x;
    one_zone(c, line_of(c, {w}));
    EXPECT_THROW(c.combine_diacritical_marks(common::Language(common::THAI), common::CharacterSet()), common::KitError);
}

} // namespace
