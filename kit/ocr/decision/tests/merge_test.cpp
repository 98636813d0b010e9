// The word merge over one line: what is joined, what is left apart.
#include "dec_merge.h"
#include "dec_page.h"
#include "dec_decide.h"
#include "dec_test_util.h"
#include "vek_stages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dectest::Env;
using dectest::Lexicon;

using dectest::Page;
constexpr int WORD_BREAK = dectest::WORD_BREAK;

struct Case {
    const char* name;
    std::vector<std::pair<std::u16string, int>> line;
    std::vector<std::string> expected;
};

// The word merge over the page's one line with the default flags; its status.
int merge_line(const Env& env, Page& p)
{
    return vek_dec_merge_word(env.get(), DEC_MERGE_GROUP, p.words, p.blobs, p.lines, p.cells, p.zones, DEC_FLAGS_DEFAULT);
}

// Each case's line merged: its words' texts as expected, and the line holding that many words.
template <size_t N> void expect_merged(const Env& env, const Case (&cases)[N])
{
    for (const Case& c : cases) {
        Page p(c.line);
        ASSERT_EQ(merge_line(env, p), 0) << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
        EXPECT_EQ(p.lines[p.line_index].nb_items, int(c.expected.size())) << c.name;
    }
}

TEST(WordMerge, JoinsWhatTheLexiconRulesAndPunctuationCallFor)
{
    Lexicon words({"cat", "in", "to", "into", "word", "house"});
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    const Case cases[] = {
        {"a word cut in two", {{u"ca", 0}, {u"t", 12}}, {"cat"}},
        {"every part a word", {{u"in", 0}, {u"to", 12}}, {"in", "to"}},
        {"too far apart", {{u"ca", 0}, {u"t", 2 * WORD_BREAK}}, {"ca", "t"}},
        {"split number", {{u"12", 0}, {u"345", WORD_BREAK - 1}}, {"12345"}},
        {"number gap of the break", {{u"12", 0}, {u"345", WORD_BREAK}}, {"12", "345"}},
        {"split number after short words", {{u"house", 0}, {u"a", 25}, {u"1", 25}, {u"975", WORD_BREAK - 1}},
         {"house", "a", "1975"}},
        {"closing mark", {{u"word", 0}, {u")", 25}}, {"word)"}},
        {"comma", {{u"house", 0}, {u",", 25}, {u"cat", 25}}, {"house,", "cat"}},
        {"opening mark", {{u"(", 0}, {u"word", 12}}, {"(", "word"}},
        {"opening mark after a word", {{u"word", 0}, {u"(", 12}}, {"word", "("}},
        {"date in two", {{u"12/05", 0}, {u"/2003", 25}}, {"12/05/2003"}},
        {"nothing to join", {{u"house", 0}, {u"cat", 25}}, {"house", "cat"}},
    };
    expect_merged(env, cases);
}

// A web address cut after its scheme: no address holds a space, so the scheme and the rest join
// at any gap under twice the break value; a scheme's word before a word of a sentence, or a whole
// address before the next word, stays apart.
TEST(WordMerge, AWebAddressCutAfterItsSchemeIsJoined)
{
    Lexicon words({"see", "is", "files", "https"});
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    const int gap = WORD_BREAK + 2;
    const Case cases[] = {
        {"before its colon", {{u"https", 0}, {u"://www.example.org/faq", gap}}, {"https://www.example.org/faq"}},
        {"after its colon", {{u"https:", 0}, {u"//www.example.org", gap}}, {"https://www.example.org"}},
        {"the scheme alone at a line's end", {{u"see", 0}, {u"http", gap + 4}, {u"://", gap}}, {"see", "http://"}},
        {"in brackets", {{u"(https", 0}, {u"://example.com)", gap}}, {"(https://example.com)"}},
        {"a word after the scheme's name", {{u"https", 0}, {u"is", gap}}, {"https", "is"}},
        {"a whole address and a word", {{u"https://example.com/", 0}, {u"files", gap}},
         {"https://example.com/", "files"}},
        {"no scheme before the slashes", {{u"see", 0}, {u"://example.com", gap}}, {"see", "://example.com"}},
        {"too far apart", {{u"https", 0}, {u"://example.com", 2 * WORD_BREAK}}, {"https", "://example.com"}},
    };
    expect_merged(env, cases);
}

// A list's number at a line's start whose period the segmentation set apart: a narrow 1 in a
// wide advance, or a monospaced face's cells, put the gap before the period past twice the break.
TEST(WordMerge, AListNumbersPeriodSetApartAtTheLinesStartJoinsIt)
{
    Lexicon words({ "house", "cat" });
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    const int far = 2 * WORD_BREAK + 4;
    const Case cases[] = {
        { "the period nearer its number", { { u"1", 0 }, { u".", far }, { u"house", far + 6 } }, { "1.", "house" } },
        { "a number of two digits", { { u"12", 0 }, { u".", far }, { u"house", far + 1 } }, { "12.", "house" } },
        { "the period nearer the word", { { u"1", 0 }, { u".", far }, { u"house", far - 1 } }, { "1", ".", "house" } },
        { "no word after it", { { u"1", 0 }, { u".", far } }, { "1", "." } },
        { "a word, not a number", { { u"cat", 0 }, { u".", far }, { u"house", far + 6 } }, { "cat", ".", "house" } },
        { "not at the line's start", { { u"cat", 0 }, { u"1", 25 }, { u".", far }, { u"house", far + 6 } },
            { "cat", "1", ".", "house" } },
        { "another mark", { { u"1", 0 }, { u":", far }, { u"house", far + 6 } }, { "1", ":", "house" } },
    };
    expect_merged(env, cases);
}

// Typography by language: an opening inverted mark belongs to the word after it everywhere;
// French sets : ; ! ? apart from the word before them, other languages join them to it.
TEST(WordMerge, MarksAreJoinedOrKeptApartAsTheLanguageSetsThem)
{
    const std::vector<std::string> texts = {"Remarque", "les", "Esta", "clave", "cette"};
    Lexicon french(texts, 3), spanish(texts, 4);
    const Env fr(vek_lex_set_env(french.get())), es(vek_lex_set_env(spanish.get()));
    ASSERT_TRUE(fr && es);
    struct LanguageCase {
        const char* name;
        const Env& env;
        std::vector<std::pair<std::u16string, int>> line;
        std::vector<std::u16string> expected;
        bool commaInDashBlob = false; // the second word's one blob reads "-,"
    };
    const LanguageCase cases[] = {
        {"a French colon after a space", fr, {{u"Remarque", 0}, {u":", 25}, {u"les", 25}}, {u"Remarque", u":", u"les"}},
        {"a French semicolon", fr, {{u"Remarque", 0}, {u";", 25}, {u"les", 25}}, {u"Remarque", u";", u"les"}},
        {"a French comma still joins", fr, {{u"Remarque", 0}, {u",", 25}, {u"les", 25}}, {u"Remarque,", u"les"}},
        {"a Spanish colon joins", es, {{u"Esta", 0}, {u":", 25}, {u"clave", 25}}, {u"Esta:", u"clave"}},
        {"a Spanish exclamation mark joins", es, {{u"SSH", 0}, {u"!", 25}, {u"clave", 25}}, {u"SSH!", u"clave"}},
        {"a French exclamation mark stays apart", fr, {{u"les", 0}, {u"!", 25}, {u"cette", 25}}, {u"les", u"!", u"cette"}},
        {"an inverted exclamation", es, {{u"clave", 0}, {u"\u00a1", 25}, {u"Esta", 12}}, {u"clave", u"\u00a1Esta"}},
        {"an inverted question", fr, {{u"\u00bf", 0}, {u"Esta", 12}}, {u"\u00bfEsta"}},
        {"an inverted mark before an opening mark", es, {{u"\u00a1", 0}, {u"(", 12}}, {u"\u00a1", u"("}},
        // A dash for a file: the word before it is a word the lexicon knows.
        {"a dash and a comma after a word", fr, {{u"les", 0}, {u"-,", 25}, {u"cette", 25}}, {u"les", u"-,", u"cette"}},
        {"a dash and a comma in one blob", fr, {{u"les", 0}, {u"-", 25}, {u"cette", 25}}, {u"les", u"-,", u"cette"},
         true},
    };
    for (const LanguageCase& c : cases) {
        Page p(c.line);
        if (c.commaInDashBlob)
            p.blobs[p.words[p.words_of()[1]].leftmost_blob].alternatives[1] = u',';
        ASSERT_EQ(merge_line(c.env, p), 0)
            << c.name;
        std::vector<std::u16string> got;
        for (int w : p.words_of())
            got.push_back(vek_dec_mergew_sol(p.blobs, p.words[w]));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// A quotation of one word that the segmentation cut at a side bearing of its marks (a wide
// Swedish ”, a low mark's closing one) is one word, whatever the lexicon says, up to twice the
// line's word space, guillemets too outside French; quotations of several words, French
// guillemets (spaced inside as French sets them) and a word holding other marks stay apart.
TEST(WordMerge, AQuotedWordCutAtItsMarksSideBearingIsJoined)
{
    const std::vector<std::string> texts = {"suffix", "eller", "mot", "schreiben"};
    Lexicon words(texts), french(texts, 3);
    const Env env(vek_lex_set_env(words.get())), fr(vek_lex_set_env(french.get()));
    ASSERT_TRUE(env && fr);
    constexpr int S = 2 * WORD_BREAK + 5; // the line's word spaces, wide as a face's spaces beside a mark
    struct QuoteCase {
        const char* name;
        std::vector<std::pair<std::u16string, int>> line;
        std::vector<std::u16string> expected;
        bool french = false;
    };
    const QuoteCase cases[] = {
        {"a letter in Swedish marks", {{u"suffix", 0}, {u"\u201D", S}, {u"s\u201D", S}, {u"eller", S}},
         {u"suffix", u"\u201Ds\u201D", u"eller"}},
        {"its closing mark read straight", {{u"suffix", 0}, {u"\u201D", S}, {u"m\"", S}, {u"eller", S}},
         {u"suffix", u"\u201Dm\"", u"eller"}},
        {"a hyphen quoted, a comma after it", {{u"suffix", 0}, {u"\u201D", S}, {u"-\u201D,", S}, {u"eller", S}},
         {u"suffix", u"\u201D-\u201D,", u"eller"}},
        {"the closing mark cut off", {{u"mot", 0}, {u"\u201Exx02", S}, {u"\u201C,", S}, {u"schreiben", S}},
         {u"mot", u"\u201Exx02\u201C,", u"schreiben"}},
        {"at twice the word space", {{u"suffix", 0}, {u"\u201D", S}, {u"s\u201D", 2 * S}, {u"eller", S}},
         {u"suffix", u"\u201D", u"s\u201D", u"eller"}},
        {"a quotation of two words", {{u"\u201D", 0}, {u"eller", S}, {u"s\u201D", S}},
         {u"\u201D", u"eller", u"s\u201D"}},
        {"French guillemets spaced", {{u"\u00AB", 0}, {u"mot", S}, {u"\u00BB", S}, {u"eller", S}},
         {u"\u00AB", u"mot", u"\u00BB", u"eller"}, true},
        {"guillemets outside French", {{u"mot", 0}, {u"\u00ABxx01", S}, {u"\u00BB,", S}, {u"eller", S}},
         {u"mot", u"\u00ABxx01\u00BB,", u"eller"}},
        {"a closing mark and its comma before an opening one", {{u"mot", 0}, {u"\u201D,", S}, {u"\u201D", S}, {u"eller", S}},
         {u"mot", u"\u201D,", u"\u201D", u"eller"}},
        {"French guillemets, a space lost before the closing one", {{u"\u00AB", 0}, {u"y\u00BB.", S}, {u"eller", S}},
         {u"\u00AB", u"y\u00BB.", u"eller"}, true},
        {"another mark inside", {{u"suffix", 0}, {u"\u201D", S}, {u"a\u201Db\u201D", S}, {u"eller", S}},
         {u"suffix", u"\u201D", u"a\u201Db\u201D", u"eller"}},
    };
    for (const QuoteCase& c : cases) {
        Page p(c.line);
        ASSERT_EQ(merge_line(c.french ? fr : env, p), 0) << c.name;
        std::vector<std::u16string> got;
        for (int w : p.words_of())
            got.push_back(vek_dec_mergew_sol(p.blobs, p.words[w]));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// A closing bracket set apart from its word by its side bearing ("input ),") joins the word where
// a bracket of its kind is open before it on the line or was left open by the line above; not
// where none is, nor at a gap twice the line's word spaces (a character lost between them).
TEST(WordMerge, AClosingBracketCutAtItsSideBearingJoinsTheWordWhereOneIsOpen)
{
    Lexicon words(std::vector<std::string>{"or", "standard", "input", "output", "writing", "to", "see"});
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    constexpr int S = 2 * WORD_BREAK + 5; // the line's word spaces, wider than the break value
    using Line = std::vector<std::pair<std::u16string, int>>;
    struct BracketCase {
        const char* name;
        std::vector<Line> lines;
        std::vector<std::u16string> expected; // the last line's words
    };
    const BracketCase cases[] = {
        {"opened on the line", {{{u"(or", 0}, {u"standard", S}, {u"input", S}, {u"),", S}, {u"writing", S}}},
         {u"(or", u"standard", u"input),", u"writing"}},
        {"a square one", {{{u"[see", 0}, {u"standard", S}, {u"input", S}, {u"].", S}, {u"writing", S}}},
         {u"[see", u"standard", u"input].", u"writing"}},
        {"opened on the line above",
         {{{u"writing", 0}, {u"to", S}, {u"output", S}, {u"(or", S}}, {{u"standard", 0}, {u"output", S}, {u").", S}, {u"writing", S}}},
         {u"standard", u"output).", u"writing"}},
        {"closed on the line above",
         {{{u"writing", 0}, {u"to", S}, {u"(or)", S}, {u"see", S}}, {{u"standard", 0}, {u"output", S}, {u").", S}, {u"writing", S}}},
         {u"standard", u"output", u").", u"writing"}},
        {"none open", {{{u"or", 0}, {u"standard", S}, {u"input", S}, {u"),", S}, {u"writing", S}}},
         {u"or", u"standard", u"input", u"),", u"writing"}},
        {"closed before it", {{{u"(or)", 0}, {u"standard", S}, {u"input", S}, {u")", S}, {u"writing", S}}},
         {u"(or)", u"standard", u"input", u")", u"writing"}},
        {"the other kind open", {{{u"[see", 0}, {u"standard", S}, {u"input", S}, {u")", S}, {u"writing", S}}},
         {u"[see", u"standard", u"input", u")", u"writing"}},
        {"at twice the word space", {{{u"(or", 0}, {u"standard", S}, {u"input", S}, {u")", 2 * S}, {u"writing", S}}},
         {u"(or", u"standard", u"input", u")", u"writing"}},
    };
    for (const BracketCase& c : cases) {
        Page p(c.lines.front());
        for (size_t l = 1; l < c.lines.size(); ++l)
            p.add_line(c.lines[l]);
        ASSERT_EQ(merge_line(env, p), 0) << c.name;
        std::vector<std::u16string> got;
        for (int w : p.words_of())
            got.push_back(vek_dec_mergew_sol(p.blobs, p.words[w]));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// An em dash the segmentation set apart from the word before it, or from the word after it, at a
// gap the break value takes for a space is a word of its own ("output — Create"), though the
// lexicon knows the word with it; set close, it joins the word.
TEST(WordMerge, AnEmDashAtASpaceBesideAWordIsAWordOfItsOwn)
{
    Lexicon words({"output", "create", "the"});
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    struct DashCase {
        const char* name;
        std::vector<std::pair<std::u16string, int>> line;
        std::vector<std::u16string> expected;
    };
    const DashCase cases[] = {
        {"at the break value", {{u"output", 0}, {u"—", WORD_BREAK}, {u"Create", 25}},
         {u"output", u"—", u"Create"}},
        {"past it", {{u"output", 0}, {u"—", WORD_BREAK + 6}, {u"Create", 25}},
         {u"output", u"—", u"Create"}},
        {"set close", {{u"output", 0}, {u"—", WORD_BREAK - 1}, {u"Create", 25}},
         {u"output—", u"Create"}},
        // Its colon set apart as well, the lexicon judges "—the:" without its marks and knows it.
        {"before a word and its colon", {{u"output", 0}, {u"—", 25}, {u"the", WORD_BREAK + 2}, {u":", WORD_BREAK + 2}},
         {u"output", u"—", u"the:"}},
        {"before a word at a line's start", {{u"—", 0}, {u"the", WORD_BREAK}, {u":", WORD_BREAK + 2}},
         {u"—", u"the:"}},
    };
    for (const DashCase& c : cases) {
        Page p(c.line);
        ASSERT_EQ(merge_line(env, p), 0) << c.name;
        std::vector<std::u16string> got;
        for (int w : p.words_of())
            got.push_back(vek_dec_mergew_sol(p.blobs, p.words[w]));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// "20." of a serif font whose digits share a wide advance: the gaps inside the number pass the
// line's break value, so the segmentation left "2", "0" and "." apart, and the lone 0 was decided
// as the letter O, which the lexicon knows.
TEST(WordMerge, NumberSplitAtItsWideDigitGapsIsJoinedWithItsDigits)
{
    Lexicon words({"O", "la", "sortie", "of"});
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    struct DigitCase {
        const char* name;
        std::vector<std::pair<std::u16string, int>> line;
        int digit_margin;
        std::vector<std::string> expected;
    };
    const DigitCase cases[] = {
        {"O with a digit reading", {{u"2", 0}, {u"O", 10}, {u".", 9}, {u"la", 22}, {u"sortie", 22}}, 0, {"20.", "la", "sortie"}},
        {"digit at a word space", {{u"2", 0}, {u"O", 21}, {u"la", 22}, {u"sortie", 22}}, 0, {"2", "O", "la", "sortie"}},
        {"digit reading far behind", {{u"2", 0}, {u"O", 10}, {u"la", 22}, {u"sortie", 22}}, 40, {"2", "O", "la", "sortie"}},
        {"a word after the number", {{u"2", 0}, {u"of", 10}, {u"la", 22}, {u"sortie", 22}}, 0, {"2", "of", "la", "sortie"}},
        {"two digits", {{u"1", 0}, {u"6", 10}, {u"la", 22}, {u"sortie", 22}}, 0, {"16", "la", "sortie"}},
    };
    for (const DigitCase& c : cases) {
        Page p(c.line);
        p.lines[p.line_index].break_value = 7;
        // The second word's first blob may read as o or 0 too.
        sblob& b = p.blobs[p.words[p.words[p.lines[p.line_index].leftmost_word()].right_in_line].leftmost_blob];
        if (b.alternatives[0] == u'O' || b.alternatives[0] == u'o') {
            const char16_t others[] = {b.alternatives[0] == u'O' ? u'o' : u'O', u'0'};
            b.alternatives[2] = others[0], b.alternatives[4] = others[1];
            b.nb_alternatives = 3;
            b.weight_ocr[0] = 0, b.weight_ocr[1] = 24, b.weight_ocr[2] = uint16_t(c.digit_margin);
        }
        ASSERT_EQ(merge_line(env, p), 0)
            << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
    }
}

TEST(WordMerge, ANumbersRaisedOrdinalIndicatorSetApartIsJoined)
{
    Lexicon words({"or", "la", "is", "o"});
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    struct Raised {
        const char* name;
        std::vector<std::pair<std::u16string, int>> line;
        int foot; // the second word's blob's bottom row; the digits stand on row 30
        std::vector<std::string> expected;
    };
    const Raised cases[] = {
        {"raised o", {{u"1", 0}, {u"o", 16}, {u"la", 22}, {u"is", 22}}, 18, {"1o", "la", "is"}},
        {"raised a", {{u"20", 0}, {u"a", 16}, {u"la", 22}, {u"is", 22}}, 18, {"20a", "la", "is"}},
        {"an o on the base line is a word", {{u"1", 0}, {u"o", 16}, {u"la", 22}, {u"is", 22}}, 30, {"1", "o", "la", "is"}},
        {"raised at a word space", {{u"1", 0}, {u"o", 22}, {u"la", 22}, {u"is", 22}}, 18, {"1", "o", "la", "is"}},
        {"after a word", {{u"la", 0}, {u"o", 16}, {u"or", 22}, {u"is", 22}}, 18, {"la", "o", "or", "is"}},
    };
    for (const Raised& c : cases) {
        Page p(c.line);
        p.lines[p.line_index].break_value = 9;
        sblob& b = p.blobs[p.words[p.words[p.lines[p.line_index].leftmost_word()].right_in_line].leftmost_blob];
        b.rect.y0 = int16_t(c.foot - 12), b.rect.y1 = int16_t(c.foot);
        ASSERT_EQ(merge_line(env, p), 0) << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
    }
}

TEST(WordMerge, JoinedWordHoldsEveryBlobOnce)
{
    Lexicon words({"cat"});
    const Env env(vek_lex_set_env(words.get()));
    Page p({{u"ca", 0}, {u"t", 12}, {u"x", 30}});
    ASSERT_EQ(merge_line(env, p), 0);
    const int w = p.lines[p.line_index].leftmost_word();
    EXPECT_EQ(p.words[w].nb_blobs, 3);
    EXPECT_EQ(p.words[w].rect.x1, 42);
    int count = 0;
    for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
        EXPECT_EQ(p.blobs[b].word, w);
        ++count;
    }
    EXPECT_EQ(count, 3);
    EXPECT_EQ(p.blobs[p.words[w].rightmost_blob].left_in_word, p.words[w].leftmost_blob + 1);
    EXPECT_EQ(p.words[w].lexicon, DEC_WORD);
    // Without a lexicon nothing vouches for "cat".
    Page q({{u"ca", 0}, {u"t", 12}});
    ASSERT_EQ(vek_dec_merge_word(nullptr, DEC_MERGE_GROUP, q.words, q.blobs, q.lines, q.cells, q.zones,
                                 DEC_FLAGS_DEFAULT),
              0);
    EXPECT_EQ(q.texts(), (std::vector<std::string>{"ca", "t"}));
}

TEST(PageDecision, DecidesEveryWordThenMergesCutWords)
{
    Lexicon words({"cat", "house"});
    const Env env(vek_lex_set_env(words.get()));
    // "hcuse" whose second blob may read 'o', and "ca" "t" cut apart.
    Page p({{u"hcuse", 0}, {u"ca", 30}, {u"t", 12}});
    const int second = p.blobs.next(p.words[p.lines[p.line_index].leftmost_word()].leftmost_blob);
    p.blobs[second].alternatives[1] = 0, p.blobs[second].alternatives[2] = u'o';
    p.blobs[second].nb_alternatives = 2;
    p.blobs[second].weight_ocr[0] = 10, p.blobs[second].weight_ocr[1] = 30;

    stt_segocr context;
    context.lexicon_set = env.get();
    stt_advance progress;
    stt_param param;
    param.context = &context;
    param.progress = &progress;
    ASSERT_EQ(vek_dec_text(nullptr, &param, 0, nullptr, nullptr, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs), 0);
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"house", "cat"}));
    // Each line counts once in each iteration.
    EXPECT_EQ(progress.phase, 4);
    EXPECT_EQ(progress.total, 2);
    EXPECT_EQ(progress.current, 2);

    // Flags without a path budget are refused.
    param.tuning = DEC_FLAG_MARGIN_64;
    EXPECT_EQ(vek_dec_text(nullptr, &param, 0, nullptr, nullptr, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs), -1);
}

} // namespace

// "FILE1" of a serif font: the digit's advance is wider than its ink, so the gap before it passed
// the line's break value and the segmentation set the number apart from the name it numbers.
TEST(WordMerge, NameInCapitalsNumberedByADigitAtANarrowGapIsJoined)
{
    Lexicon words({ "or", "la", "is" });
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    struct NameCase {
        const char* name;
        std::vector<std::pair<std::u16string, int>> line;
        std::vector<std::string> expected;
    };
    const NameCase cases[] = {
        { "name and digit", { { u"FILE", 0 }, { u"1", 10 }, { u"or", 22 }, { u"is", 22 } }, { "FILE1", "or", "is" } },
        { "digit and comma", { { u"FICHERO", 0 }, { u"1,", 10 }, { u"la", 22 }, { u"is", 22 } },
            { "FICHERO1,", "la", "is" } },
        { "two digits", { { u"SKIP", 0 }, { u"12", 10 }, { u"or", 22 }, { u"is", 22 } }, { "SKIP12", "or", "is" } },
        { "digit at a word space", { { u"PGP", 0 }, { u"2", 16 }, { u"or", 22 }, { u"is", 22 } },
            { "PGP", "2", "or", "is" } },
        { "small letters", { { u"File", 0 }, { u"1", 10 }, { u"or", 22 }, { u"is", 22 } },
            { "File", "1", "or", "is" } },
        { "one capital", { { u"A", 0 }, { u"1", 10 }, { u"or", 22 }, { u"is", 22 } }, { "A", "1", "or", "is" } },
        { "no number", { { u"FILE", 0 }, { u"1a", 10 }, { u"or", 22 }, { u"is", 22 } }, { "FILE", "1a", "or", "is" } },
    };
    for (const NameCase& c : cases) {
        Page p(c.line);
        p.lines[p.line_index].break_value = 9;
        ASSERT_EQ(merge_line(env, p), 0)
            << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
    }
}

// A word in capitals cut at a letter gap is one word, lexicon or not: a capital or a stroke read l
// after a capital or a hyphen ends the first part, a capital not before a small letter begins
// the second. At the line's word space, or with small letters at the cut, the words stay apart.
TEST(WordMerge, AWordInCapitalsCutAtALetterGapIsJoined)
{
    Lexicon words({ "or", "is", "the" });
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    constexpr int SPACE = 2 * WORD_BREAK; // the line's word space
    constexpr int CUT = WORD_BREAK + 2; // past the break value, under two thirds of the word space
    const auto line = [&](std::u16string a, std::u16string b, int gap) {
        return std::vector<std::pair<std::u16string, int>>{
            { u"or", 0 }, { u"is", SPACE }, { a, SPACE }, { b, gap }, { u"the", SPACE } };
    };
    const Case cases[] = {
        { "a capital and capitals", line(u"N", u"UMBER(s),", CUT), { "or", "is", "NUMBER(s),", "the" } },
        { "capitals and capitals", line(u"BEN", u"UTZERNAME", CUT), { "or", "is", "BENUTZERNAME", "the" } },
        { "capitals and a capital before a digit", line(u"PG", u"P2-style", CUT), { "or", "is", "PGP2-style", "the" } },
        { "a stroke after a capital", line(u"Fl", u"LEs,", CUT), { "or", "is", "FlLEs,", "the" } },
        { "a stroke after a hyphen, a lone capital", line(u"User-l", u"D", CUT), { "or", "is", "User-lD", "the" } },
        { "at the word space", line(u"PG", u"P2-style", SPACE), { "or", "is", "PG", "P2-style", "the" } },
        { "a small letter before the cut", line(u"Use", u"DATA", CUT), { "or", "is", "Use", "DATA", "the" } },
        { "a stroke after a small letter", line(u"all", u"FILE", CUT), { "or", "is", "all", "FILE", "the" } },
        { "a capital before a small letter", line(u"PG", u"Pst", CUT), { "or", "is", "PG", "Pst", "the" } },
        { "a lone stroke", line(u"l", u"DATA", CUT), { "or", "is", "l", "DATA", "the" } },
        { "a lone I after capitals", line(u"FILE", u"I", CUT), { "or", "is", "FILE", "I", "the" } },
        { "a lone I and a comma", line(u"FILE", u"I,", CUT), { "or", "is", "FILE", "I,", "the" } },
    };
    expect_merged(env, cases);
}

// A lone letter after a word at the line's word space is a word of its own, even where the two
// together are a lexicon word ("per i", "spazi o"); a gap that only just passed the break value is
// a wide letter gap, which the lexicon closes.
TEST(WordMerge, LexiconJoinsNoWordsAtTheLinesWordSpace)
{
    Lexicon words({ "per", "peri", "il", "lo", "la", "cat", "so", "vidare", "revocato", "re", "revocatore" });
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    constexpr int SPACE = 2 * WORD_BREAK - 4; // the line's word space: well over its break value
    const Case cases[] = {
        { "lone letter at the word space",
            { { u"il", 0 }, { u"lo", SPACE }, { u"per", SPACE }, { u"i", SPACE }, { u"la", SPACE } },
            { "il", "lo", "per", "i", "la" } },
        { "letter gap just past the break value",
            { { u"il", 0 }, { u"lo", SPACE }, { u"per", SPACE }, { u"i", WORD_BREAK + 1 }, { u"la", SPACE } },
            { "il", "lo", "peri", "la" } },
        { "wide letter gaps throughout",
            { { u"ca", 0 }, { u"t", WORD_BREAK + 2 }, { u"so", SPACE }, { u"ca", SPACE }, { u"t", WORD_BREAK + 2 } },
            { "cat", "so", "cat" } },
        { "a word's pieces make the line's middle gap",
            { { u"vida", 0 }, { u"re", WORD_BREAK + 8 }, { u"di", WORD_BREAK + 2 }, { u"st", WORD_BREAK + 2 },
                { u"ri", WORD_BREAK + 2 } },
            { "vidare", "di", "st", "ri" } },
        { "compound of two words at a letter gap",
            { { u"il", 0 }, { u"lo", SPACE }, { u"revocato", SPACE }, { u"re", WORD_BREAK + 2 }, { u"la", SPACE } },
            { "il", "lo", "revocatore", "la" } },
        { "two words between a letter gap and the word space",
            { { u"il", 0 }, { u"lo", SPACE }, { u"revocato", SPACE }, { u"re", WORD_BREAK + 8 }, { u"la", SPACE } },
            { "il", "lo", "revocato", "re", "la" } },
        { "too few gaps to tell the word space", { { u"per", 0 }, { u"i", SPACE }, { u"la", SPACE } },
            { "peri", "la" } },
    };
    expect_merged(env, cases);
}

// A fixed-pitch face sets a period or a comma in the middle of its cell, wider apart from the word
// before it than the break value: under two thirds of the line's word space it is that word's.
TEST(WordMerge, AClosingMarkAtALetterGapOfAFixedPitchLineIsTheWordBefores)
{
    Lexicon words({ "or", "is", "so" });
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    constexpr int SPACE = 4 * WORD_BREAK; // a fixed-pitch line's word space
    constexpr int CELL_GAP = 2 * WORD_BREAK + 1; // a period's gap in its cell: past twice the break value
    const Case cases[] = {
        { "a period in its cell", { { u"2", 0 }, { u".", CELL_GAP }, { u"or", SPACE }, { u"is", SPACE } },
            { "2.", "or", "is" } },
        { "a comma in its cell", { { u"so", 0 }, { u",", CELL_GAP }, { u"or", SPACE }, { u"is", SPACE } },
            { "so,", "or", "is" } },
        { "a period at the word space", { { u"2", 0 }, { u".", SPACE }, { u"or", SPACE }, { u"is", SPACE } },
            { "2", ".", "or", "is" } },
        { "a spaced ellipsis", { { u"so", 0 }, { u".", SPACE }, { u".", SPACE }, { u".", SPACE } },
            { "so", ".", ".", "." } },
        // (not a number: a list's number at a line's start takes its period by another rule)
        { "too few gaps to tell the word space", { { u"so", 0 }, { u".", CELL_GAP }, { u"or", SPACE } },
            { "so", ".", "or" } },
        { "an opening mark stays", { { u"so", 0 }, { u"(", CELL_GAP }, { u"or", SPACE }, { u"is", SPACE } },
            { "so", "(", "or", "is" } },
        // A word of marks alone takes them too (a smiley after a French space: "encore :).").
        { "marks after marks", { { u"so", 0 }, { u":", SPACE }, { u")", CELL_GAP }, { u".", CELL_GAP }, { u"or", SPACE },
            { u"is", SPACE } },
            { "so", ":).", "or", "is" } },
        { "marks after marks at the word space", { { u"so", 0 }, { u":", SPACE }, { u")", SPACE }, { u"or", SPACE },
            { u"is", SPACE } },
            { "so", ":", ")", "or", "is" } },
        { "a letter after marks stays", { { u"so", 0 }, { u")", SPACE }, { u"a", CELL_GAP }, { u"or", SPACE },
            { u"is", SPACE } },
            { "so", ")", "a", "or", "is" } },
    };
    expect_merged(env, cases);
}

// Dutch, German or Swedish write a compound as one word, which no word list holds whole: two words
// of the lexicon at a gap under the break value are one word there, and two words elsewhere.
TEST(WordMerge, TwoWordsAtALetterGapAreOneCompoundWhereTheLanguageWritesCompounds)
{
    const std::vector<std::string> texts = { "standaard", "uitvoer", "naar", "e", "bestand" };
    constexpr int DUTCH = 10, ENGLISH = 1; // the lexicons' language numbers
    Lexicon dutch(texts, DUTCH), english(texts, ENGLISH);
    const Env nl(vek_lex_set_env(dutch.get())), en(vek_lex_set_env(english.get()));
    ASSERT_TRUE(nl && en);
    struct CompoundCase {
        const char* name;
        const Env& env;
        std::vector<std::pair<std::u16string, int>> line;
        std::vector<std::string> expected;
    };
    constexpr int LETTER_GAP = WORD_BREAK - 4, SPACE = 2 * WORD_BREAK - 4;
    const CompoundCase cases[] = {
        { "compound at a letter gap", nl, { { u"naar", 0 }, { u"standaard", SPACE }, { u"uitvoer.", LETTER_GAP } },
            { "naar", "standaarduitvoer." } },
        { "compound at the break value", nl, { { u"standaard", 0 }, { u"uitvoer", WORD_BREAK } },
            { "standaard", "uitvoer" } },
        { "no compounds in English", en, { { u"standaard", 0 }, { u"uitvoer", LETTER_GAP } },
            { "standaard", "uitvoer" } },
        { "a lone letter is no part", nl, { { u"e", 0 }, { u"bestand", LETTER_GAP } }, { "e", "bestand" } },
        { "a part the lexicon lacks", nl, { { u"standaard", 0 }, { u"xq", LETTER_GAP } }, { "standaard", "xq" } },
    };
    for (const CompoundCase& c : cases) {
        Page p(c.line);
        ASSERT_EQ(merge_line(c.env, p), 0)
            << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
    }
}

// A j's hook reaches left under the letter before it, so a word space before the j measured box
// to box passes for a letter gap, and a compounding language's two words would be joined there
// ("Daten jenseits"). The hook's reach is the j's width less its stem's (two strokes): the gap to
// the stem is measured. A blob without a stroke keeps the box's gap.
TEST(WordMerge, AWordSpaceBeforeAJsHookIsMeasuredToItsStem)
{
    constexpr int GERMAN = 2; // the lexicon's language number
    Lexicon german({ "Daten", "jenseits" }, GERMAN);
    const Env env(vek_lex_set_env(german.get()));
    ASSERT_TRUE(env);
    struct HookCase {
        const char* name;
        std::vector<std::pair<std::u16string, int>> line;
        uint8_t stroke; // the j's, as the classifier measured it; its box is GLYPH_WIDTH wide
        std::vector<std::string> expected;
    };
    const HookCase cases[] = {
        // The stem stands 6 columns past the box's edge (10 less 2 strokes of 2).
        { "a word space to the stem", { { u"Daten", 0 }, { u"jenseits", WORD_BREAK - 4 } }, 2,
            { "Daten", "jenseits" } },
        { "a letter gap to the stem", { { u"Daten", 0 }, { u"jenseits", WORD_BREAK - 8 } }, 2, { "Datenjenseits" } },
        { "a stem as wide as the box", { { u"Daten", 0 }, { u"jenseits", WORD_BREAK - 4 } }, 5, { "Datenjenseits" } },
        { "no stroke measured", { { u"Daten", 0 }, { u"jenseits", WORD_BREAK - 4 } }, 0, { "Datenjenseits" } },
    };
    for (const HookCase& c : cases) {
        Page p(c.line);
        p.blobs[p.words[p.words_of()[1]].leftmost_blob].stroke[0] = c.stroke;
        ASSERT_EQ(merge_line(env, p), 0) << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
    }
}

// Justified print stretches a line's only word over the column: its letters stand apart at even
// gaps, each a word of the segmentation.
TEST(WordMerge, ALineOfLettersSpacedEvenlyIsTheWordTheLexiconKnows)
{
    Lexicon words({ "einige", "abc", "ab", "abcd" });
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    constexpr int SPACED = 3 * WORD_BREAK; // past any join of the group
    const Case cases[] = {
        { "letter-spaced word",
            { { u"e", 0 }, { u"i", SPACED }, { u"n", SPACED }, { u"i", SPACED }, { u"g", SPACED }, { u"e", SPACED } },
            { "einige" } },
        { "no lexicon word", { { u"x", 0 }, { u"y", SPACED }, { u"z", SPACED } }, { "x", "y", "z" } },
        { "uneven gaps", { { u"a", 0 }, { u"b", SPACED }, { u"c", 2 * SPACED } }, { "a", "b", "c" } },
        { "two letters", { { u"a", 0 }, { u"b", SPACED } }, { "a", "b" } },
        { "a word among the letters", { { u"a", 0 }, { u"bc", SPACED }, { u"d", SPACED } }, { "a", "bc", "d" } },
    };
    expect_merged(env, cases);
}

// Tracking sets a word's letters apart inside a line of ordinary words (or a heading's words of
// capitals): each letter a word of the segmentation, at even gaps, the gaps to the words around
// the run wider by the word space.
TEST(WordMerge, LettersSetApartInsideALineAreTheWordTheLexiconKnows)
{
    Lexicon words({ "house", "cat", "chiave", "solo", "the", "word", "abc", "xyz", "scheda" });
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    constexpr int LETTER = 2 * WORD_BREAK, SPACE = 3 * WORD_BREAK;
    const auto spaced = [LETTER](const std::u16string& letters, int first) {
        std::vector<std::pair<std::u16string, int>> out;
        for (size_t k = 0; k < letters.size(); ++k)
            out.push_back({ letters.substr(k, 1), k == 0 ? first : LETTER });
        return out;
    };
    // Letters tracked a little past the words beside them: a word space's gap to each of those
    // (45), the line's own word space far narrower (24).
    const auto tracked = [](const std::u16string& letters, int first) {
        std::vector<std::pair<std::u16string, int>> out;
        for (size_t k = 0; k < letters.size(); ++k)
            out.push_back({ letters.substr(k, 1), k == 0 ? first : 48 });
        return out;
    };
    // Letters tracked as wide as the line's word spaces: no gap tells them from lone words.
    const auto atSpaces = [SPACE](const std::u16string& letters) {
        std::vector<std::pair<std::u16string, int>> out;
        for (size_t k = 0; k < letters.size(); ++k)
            out.push_back({ letters.substr(k, 1), SPACE });
        return out;
    };
    const auto line = [](std::initializer_list<std::vector<std::pair<std::u16string, int>>> parts) {
        std::vector<std::pair<std::u16string, int>> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Case cases[] = {
        { "a word set apart", line({ { { u"house", 0 } }, spaced(u"chiave", SPACE), { { u"cat", SPACE } } }),
            { "house", "chiave", "cat" } },
        { "at the line's end", line({ { { u"house", 0 } }, spaced(u"chiave", SPACE) }), { "house", "chiave" } },
        { "look-alike digits", line({ { { u"house", 0 } }, spaced(u"s010", SPACE) }), { "house", "solo" } },
        { "an s read as 8", line({ { { u"house", 0 } }, spaced(u"8ol0", SPACE) }), { "house", "solo" } },
        { "two words set apart, a line alone", line({ spaced(u"the", 0), spaced(u"word", SPACE) }), { "the", "word" } },
        { "tracked letters alone, the word space as the line's",
            line({ { { u"house", 0 }, { u"word", 25 }, { u"cat", 25 } }, spaced(u"chiave", LETTER),
                { { u"house", LETTER }, { u"cat", 25 } } }),
            { "house", "word", "cat", "chiave", "house", "cat" } },
        { "two tracked runs, the word space between the other words",
            line({ { { u"house", 0 }, { u"word", 24 } }, tracked(u"chiave", 45),
                { { u"house", 45 }, { u"cat", 24 }, { u"word", 24 } }, tracked(u"solo", 44), { { u"cat", 47 } } }),
            { "house", "word", "chiave", "house", "cat", "word", "solo", "cat" } },
        { "side bearings vary the gaps about their middle",
            { { u"house", 0 }, { u"c", SPACE }, { u"h", 27 }, { u"i", 36 }, { u"a", 45 }, { u"v", 36 }, { u"e", 36 },
                { u"cat", SPACE } },
            { "house", "chiave", "cat" } },
        { "a lone word beside it", line({ { { u"house", 0 } }, spaced(u"chiavea", SPACE), { { u"cat", SPACE } } }),
            { "house", "chiave", "a", "cat" } },
        { "letters at word spaces",
            line({ { { u"house", 0 } }, spaced(u"abc", SPACE), { { u"cat", LETTER } } }), { "house", "a", "b", "c", "cat" } },
        { "no lexicon word", line({ { { u"house", 0 } }, spaced(u"qzv", SPACE) }), { "house", "q", "z", "v" } },
        { "uneven gaps", { { u"house", 0 }, { u"x", 4 * WORD_BREAK }, { u"y", WORD_BREAK }, { u"z", 3 * WORD_BREAK } },
            { "house", "x", "y", "z" } },
        { "two letters", line({ { { u"house", 0 } }, spaced(u"ab", SPACE) }), { "house", "a", "b" } },
        { "a long run at the word spaces, a word", line({ { { u"house", 0 } }, atSpaces(u"8cheda"), { { u"cat", SPACE } } }),
            { "house", "scheda", "cat" } },
        { "a long run at the word spaces, no word",
            line({ { { u"house", 0 } }, atSpaces(u"qzvxk"), { { u"cat", SPACE } } }),
            { "house", "q", "z", "v", "x", "k", "cat" } },
    };
    expect_merged(env, cases);
}

// A word tracked among untracked ones is bounded by gaps wider than its letters' (the tracking
// widens its word spaces too): where it holds five letters or more (four, tracked half as far
// again as the line's word spaces) it is a word though the lexicon lacks it (a name, a word of another language), its look-alike digits read as letters,
// a hyphen set apart among its letters kept. One pair of its letters may stand closer than the
// others (an f's hook, a kerned pair).
TEST(WordMerge, LettersSetApartClearlyAreAWordTheLexiconLacks)
{
    Lexicon words({ "house", "cat", "chiave", "word", "FILE", "on" });
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    constexpr int LETTER = 2 * WORD_BREAK, SPACE = 3 * WORD_BREAK;
    // The letters at `gap` after a first one at `first`.
    const auto run = [](const std::u16string& letters, int first, int gap) {
        std::vector<std::pair<std::u16string, int>> out;
        for (size_t k = 0; k < letters.size(); ++k)
            out.push_back({ letters.substr(k, 1), k == 0 ? first : gap });
        return out;
    };
    const auto line = [](std::initializer_list<std::vector<std::pair<std::u16string, int>>> parts) {
        std::vector<std::pair<std::u16string, int>> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<std::pair<std::u16string, int>> house = { { u"house", 0 } }, cat = { { u"cat", SPACE } };
    const Case cases[] = {
        { "a word of another language", line({ house, run(u"passphrase", SPACE, LETTER), cat }),
            { "house", "passphrase", "cat" } },
        { "its s and o read as digits", line({ house, run(u"pa88phra8e", SPACE, LETTER), cat }),
            { "house", "passphrase", "cat" } },
        { "at the line's start", line({ run(u"sottochiavi", 0, LETTER), cat }), { "sottochiavi", "cat" } },
        { "a hyphen among its letters", line({ house, run(u"on-card", SPACE, LETTER), cat }),
            { "house", "on-card", "cat" } },
        { "a hyphen after it is no letter of it", line({ house, run(u"qzvxk", SPACE, LETTER), { { u"-", SPACE } }, cat }),
            { "house", "qzvxk", "-", "cat" } },
        { "one kerned pair in a word the lexicon knows",
            { { u"house", 0 }, { u"c", SPACE }, { u"h", LETTER }, { u"i", 3 * LETTER / 5 }, { u"a", LETTER },
                { u"v", LETTER }, { u"e", LETTER }, { u"cat", SPACE } },
            { "house", "chiave", "cat" } },
        { "two pairs that close: no even run",
            { { u"house", 0 }, { u"c", SPACE }, { u"h", LETTER / 2 }, { u"i", LETTER }, { u"a", LETTER / 2 },
                { u"v", LETTER }, { u"e", LETTER }, { u"cat", SPACE } },
            { "house", "c", "h", "i", "a", "v", "e", "cat" } },
        { "four letters: too few", line({ house, run(u"qzvx", SPACE, LETTER), cat }), { "house", "q", "z", "v", "x", "cat" } },
        { "digits set apart stay a number's", line({ house, run(u"10058", SPACE, LETTER), cat }),
            { "house", "1", "0", "0", "5", "8", "cat" } },
        { "as many digits as letters", line({ house, run(u"8o0s1l", SPACE, LETTER), cat }),
            { "house", "8", "o", "0", "s", "1", "l", "cat" } },
        { "bounded by gaps hardly wider", line({ house, run(u"qzvxk", LETTER + 2, LETTER), { { u"cat", LETTER + 2 } } }),
            { "house", "q", "z", "v", "x", "k", "cat" } },
        { "tracked far past the line's word spaces, whatever bounds it",
            line({ house, { { u"word", 24 }, { u"cat", 24 } }, run(u"qzvxkw", 45, 48), { { u"house", 45 }, { u"cat", 24 } } }),
            { "house", "word", "cat", "qzvxkw", "house", "cat" } },
        { "four letters tracked far past them (b y t e)",
            line({ house, { { u"word", 24 }, { u"cat", 24 } }, run(u"qzvx", 35, 48), { { u"house", 35 }, { u"cat", 24 } } }),
            { "house", "word", "cat", "qzvx", "house", "cat" } },
        { "three letters tracked so: too few",
            line({ house, { { u"word", 24 }, { u"cat", 24 } }, run(u"qzv", 35, 48), { { u"house", 35 }, { u"cat", 24 } } }),
            { "house", "word", "cat", "q", "z", "v", "house", "cat" } },
        { "tracked a little past them, bounded as wide",
            line({ house, { { u"word", 24 }, { u"cat", 24 } }, run(u"qzvxkw", 30, 30), { { u"house", 30 }, { u"cat", 24 } } }),
            { "house", "word", "cat", "q", "z", "v", "x", "k", "w", "house", "cat" } },
        { "a stroke among capitals is their I, a lone word beside them",
            line({ house, run(u"AFlLE", SPACE, LETTER), cat }), { "house", "A", "FILE", "cat" } },
        { "a leader's dots read as strokes", line({ house, { { u"word", 24 }, { u"cat", 24 } }, run(u"lllllll", 45, 48), { { u"cat", 45 } } }),
            { "house", "word", "cat", "l", "l", "l", "l", "l", "l", "l", "cat" } },
        { "two letters the lexicon knows together", line({ house, run(u"on", SPACE, LETTER), cat }), { "house", "on", "cat" } },
        { "two such letters at the word spaces", line({ house, run(u"on", SPACE, SPACE), cat }),
            { "house", "o", "n", "cat" } },
        { "two letters the lexicon lacks", line({ house, run(u"qz", SPACE, LETTER), cat }), { "house", "q", "z", "cat" } },
        { "its period at its letters' gap", line({ house, run(u"passphrase", SPACE, LETTER), { { u".", LETTER } }, cat }),
            { "house", "passphrase.", "cat" } },
        { "a period far off", line({ house, run(u"passphrase", SPACE, LETTER), { { u".", 3 * SPACE } }, cat }),
            { "house", "passphrase", ".", "cat" } },
    };
    expect_merged(env, cases);
}

// A word set apart by tracking takes its bracketed ending set apart as its letters are
// ("DIRECTORY(ies),"): the opening bracket, lone letters and the last letter with the closing
// bracket, at the word's own letter gaps. A word whose letters stand close, and an ending a word
// space away, keep it apart.
TEST(WordMerge, ATrackedWordTakesItsBracketedEnding)
{
    Lexicon words({ "the", "if", "they", "are" });
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    struct Part {
        std::u16string text;
        int gap, inner; // before the word, between its blobs
    };
    struct TrackedCase {
        const char* name;
        int tracked, opening; // the word's letter gaps, the gap before its opening bracket
        std::vector<std::string> expected;
    };
    const TrackedCase cases[] = {
        { "tracked", 30, 30, { "the", "DIR(ies),", "if", "they", "are" } },
        { "a word space before the bracket", 30, 60, { "the", "DIR", "(", "i", "e", "s)", ",", "if", "they", "are" } },
    };
    for (const TrackedCase& c : cases) {
        const std::vector<Part> parts = { { u"the", 0, 2 }, { u"DIR", 30, c.tracked }, { u"(", c.opening, 0 },
            { u"i", 30, 0 }, { u"e", 30, 0 }, { u"s)", 30, 30 }, { u",", 30, 0 }, { u"if", 30, 2 },
            { u"they", 15, 2 }, { u"are", 15, 2 } };
        std::vector<std::pair<std::u16string, int>> line;
        for (const Part& part : parts)
            line.push_back({ part.text, part.gap });
        Page p(line);
        p.lines[p.line_index].break_value = 8;
        // The blobs laid out at the parts' gaps.
        const std::vector<int> ws = p.words_of();
        int x = 0;
        for (size_t k = 0; k < ws.size(); ++k) {
            x += parts[k].gap;
            word& W = p.words[ws[k]];
            W.rect.x0 = int16_t(x);
            for (int b = W.leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                p.blobs[b].rect.x0 = int16_t(x), p.blobs[b].rect.x1 = int16_t(x + dectest::GLYPH_WIDTH);
                x += dectest::GLYPH_WIDTH + (p.blobs[b].right_in_word >= 0 ? parts[k].inner : 0);
            }
            W.rect.x1 = int16_t(x);
        }
        ASSERT_EQ(merge_line(env, p), 0) << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
    }
}

// The segmentation keeps a few letters of a word set apart together where their gaps fall under
// the break value ("m o di fi c a re"): such a piece is part of the run where its letters stand
// at about the run's gaps, and a word of its own where they stand as a word's do.
TEST(WordMerge, PiecesOfAWordSetApartAreItsLetters)
{
    Lexicon words({ "house", "cat", "modificare", "of", "caofcat" });
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    constexpr int LETTER = 2 * WORD_BREAK, SPACE = 3 * WORD_BREAK;
    struct PieceCase {
        const char* name;
        std::vector<std::pair<std::u16string, int>> line;
        int inner; // the gap between the letters of each word of two letters or more
        std::vector<std::string> expected;
    };
    const PieceCase cases[] = {
        { "pieces at the run's gaps",
            { { u"house", 0 }, { u"m", SPACE }, { u"o", LETTER }, { u"di", LETTER }, { u"fi", LETTER }, { u"c", LETTER },
                { u"a", LETTER }, { u"re", LETTER }, { u"cat", SPACE } },
            LETTER - 4, { "house", "modificare", "cat" } },
        { "the same piece at a word's letter gap: a word of its own",
            { { u"house", 0 }, { u"c", SPACE }, { u"a", LETTER }, { u"of", LETTER }, { u"c", LETTER }, { u"a", LETTER },
                { u"t", LETTER }, { u"cat", SPACE } },
            2, { "house", "c", "a", "of", "c", "a", "t", "cat" } },
        { "the same piece at the run's gaps",
            { { u"house", 0 }, { u"c", SPACE }, { u"a", LETTER }, { u"of", LETTER }, { u"c", LETTER }, { u"a", LETTER },
                { u"t", LETTER }, { u"cat", SPACE } },
            LETTER - 4, { "house", "caofcat", "cat" } },
        { "pieces alone are words", { { u"house", 0 }, { u"of", SPACE }, { u"of", LETTER }, { u"of", LETTER }, { u"cat", SPACE } },
            LETTER - 4, { "house", "of", "of", "of", "cat" } },
    };
    for (const PieceCase& c : cases) {
        Page p(c.line);
        // The letters of the longer words set `inner` apart, the words after them moved along.
        int shift = 0;
        for (int w : p.words_of()) {
            word& W = p.words[w];
            W.rect.x0 = int16_t(W.rect.x0 + shift);
            int k = 0;
            for (int b = W.leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word, ++k) {
                if (k > 0 && W.nb_blobs > 1)
                    shift += c.inner;
                p.blobs[b].rect.x0 = int16_t(p.blobs[b].rect.x0 + shift);
                p.blobs[b].rect.x1 = int16_t(p.blobs[b].rect.x1 + shift);
            }
            W.rect.x1 = int16_t(W.rect.x1 + shift);
        }
        ASSERT_EQ(merge_line(env, p), 0) << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
    }
}

// Justified print stretches a line's only word over the column by spacing its letters: the word
// falls into pieces whose gaps are as wide as the letter gaps inside them.
TEST(WordMerge, ALineOfPiecesAtTheirOwnLetterGapsIsOneWord)
{
    Lexicon words({ "house" });
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    struct PiecesCase {
        const char* name;
        std::vector<std::pair<std::u16string, int>> line; // each piece and the gap before it
        int inside; // the gap between the letters of a piece
        std::vector<std::string> expected;
    };
    constexpr int LETTER = 6, PIECES = 8; // the pieces' gaps: within half again of the letter gap
    const PiecesCase cases[] = {
        { "a word's pieces", { { u"vi", 0 }, { u"da", PIECES }, { u"re", PIECES }, { u"st", PIECES } }, LETTER,
            { "vidarest" } },
        { "word spaces", { { u"vi", 0 }, { u"da", WORD_BREAK }, { u"re", WORD_BREAK }, { u"st", WORD_BREAK } }, LETTER,
            { "vi", "da", "re", "st" } },
        { "uneven gaps", { { u"vi", 0 }, { u"da", LETTER - 1 }, { u"re", PIECES }, { u"st", PIECES } }, LETTER,
            { "vi", "da", "re", "st" } },
        { "two pieces", { { u"vida", 0 }, { u"re", PIECES } }, LETTER, { "vida", "re" } },
        { "letters that touch", { { u"vi", 0 }, { u"da", PIECES }, { u"re", PIECES }, { u"st", PIECES } }, 0,
            { "vi", "da", "re", "st" } },
    };
    for (const PiecesCase& c : cases) {
        Page p(c.line);
        // The letters of each piece at the case's letter gap, the pieces at their own gaps.
        const std::vector<int> ws = p.words_of();
        int x = 0;
        for (size_t k = 0; k < ws.size(); ++k) {
            word& W = p.words[ws[k]];
            x += c.line[k].second;
            W.rect.x0 = int16_t(x);
            for (int b = W.leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                p.blobs[b].rect.x0 = int16_t(x);
                p.blobs[b].rect.x1 = int16_t(x + dectest::GLYPH_WIDTH);
                x += dectest::GLYPH_WIDTH + c.inside;
            }
            x -= c.inside;
            W.rect.x1 = int16_t(x);
        }
        ASSERT_EQ(merge_line(env, p), 0)
            << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
    }
}

// A code's capitals cut on a line of too few word gaps to tell its word space (a heading of one
// code) are one word where the cut is no wider than twice the gaps inside the line's words; a
// wider cut, or a second word that is no code, stays apart.
TEST(WordMerge, ACodesCapitalsCutOnAHeadingAreJoined)
{
    Lexicon words({ "house" });
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    constexpr int LETTER = 12; // the gap inside the words
    struct CodeCase {
        const char* name;
        std::u16string first, second;
        int cut;
        std::vector<std::string> expected;
    };
    const CodeCase cases[] = {
        { "a code's prefix cut", u"RE", u"F-2026-1376", 2 * LETTER, { "REF-2026-1376" } },
        { "a cut wider than two letter gaps", u"RE", u"F-2026-1376", 2 * LETTER + 1, { "RE", "F-2026-1376" } },
        { "no code after the cut", u"RE", u"FORMAT", 2 * LETTER, { "RE", "FORMAT" } },
        { "figures after the cut", u"ISBN", u"978-0-29-124516-8", 2 * LETTER, { "ISBN", "978-0-29-124516-8" } },
    };
    for (const CodeCase& c : cases) {
        Page p({ { c.first, 0 }, { c.second, c.cut } });
        const std::vector<int> ws = p.words_of();
        const int cuts[] = { 0, c.cut };
        int x = 0;
        for (size_t k = 0; k < ws.size(); ++k) {
            word& W = p.words[ws[k]];
            x += cuts[k];
            W.rect.x0 = int16_t(x);
            for (int b = W.leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                p.blobs[b].rect.x0 = int16_t(x);
                p.blobs[b].rect.x1 = int16_t(x + dectest::GLYPH_WIDTH);
                x += dectest::GLYPH_WIDTH + LETTER;
            }
            x -= LETTER;
            W.rect.x1 = int16_t(x);
        }
        ASSERT_EQ(merge_line(env, p), 0) << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
    }
}

// A number cut beside its point, comma or colon, where the mark's and a narrow one's side
// bearings open a gap past the break value: a gap well under the line's word spaces joins it; a
// word space, a word or a mark without a digit beyond it keeps the words apart.
TEST(WordMerge, NumberCutAtItsPointCommaOrColonIsJoined)
{
    Lexicon words({"or", "la", "is"});
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    const Case cases[] = {
        {"the colon of a time", {{u"06:", 0}, {u"15", 10}, {u"or", 22}, {u"is", 22}}, {"06:15", "or", "is"}},
        {"the point of a version", {{u"v1", 0}, {u".11.13", 10}, {u"or", 22}, {u"is", 22}}, {"v1.11.13", "or", "is"}},
        {"a decimal comma", {{u"114,", 0}, {u"18", 10}, {u"la", 22}, {u"is", 22}}, {"114,18", "la", "is"}},
        {"a point of thousands", {{u"1", 0}, {u".619.264", 10}, {u"la", 22}, {u"is", 22}}, {"1.619.264", "la", "is"}},
        {"numbers at a word space", {{u"1994,", 0}, {u"1995", 20}, {u"or", 22}, {u"is", 22}},
         {"1994,", "1995", "or", "is"}},
        {"a word after the comma", {{u"12,", 0}, {u"la", 10}, {u"or", 22}, {u"is", 22}}, {"12,", "la", "or", "is"}},
        {"a word before the colon", {{u"la:", 0}, {u"15", 10}, {u"or", 22}, {u"is", 22}}, {"la:", "15", "or", "is"}},
        {"a point ending the sentence", {{u"12", 0}, {u".", 10}, {u"or", 22}, {u"is", 22}}, {"12.", "or", "is"}},
        // A time joins at a wider gap, up to the line's word spaces.
        {"a time's colon at a wide gap", {{u"8:", 0}, {u"15", 16}, {u"pm", 22}, {u"is", 22}}, {"8:15", "pm", "is"}},
        {"a colon alone", {{u"01", 0}, {u":", 16}, {u"15", 16}, {u"or", 22}, {u"is", 22}}, {"01:15", "or", "is"}},
        {"a time at a word space", {{u"3:", 0}, {u"15", 22}, {u"or", 22}, {u"is", 22}}, {"3:", "15", "or", "is"}},
        {"no such hour", {{u"25:", 0}, {u"15", 16}, {u"or", 22}, {u"is", 22}}, {"25:", "15", "or", "is"}},
        {"a word's colon at a wide gap", {{u"la:", 0}, {u"15", 16}, {u"or", 22}, {u"is", 22}}, {"la:", "15", "or", "is"}},
        // Before am or pm a time joins at a word space too (every gap of these lines is one).
        {"a time before pm at a word space", {{u"8:", 0}, {u"15", 16}, {u"pm", 16}, {u"is", 16}}, {"8:15", "pm", "is"}},
        {"a time before A.M., at a word space", {{u"3:", 0}, {u"15", 16}, {u"A.M.,", 16}, {u"is", 16}},
         {"3:15", "A.M.,", "is"}},
        {"a time before a word at a word space", {{u"3:", 0}, {u"15", 16}, {u"or", 16}, {u"is", 16}},
         {"3:", "15", "or", "is"}},
        {"a word's colon before pm", {{u"la:", 0}, {u"15", 16}, {u"pm", 16}, {u"is", 16}}, {"la:", "15", "pm", "is"}},
        {"no such hour before pm", {{u"25:", 0}, {u"15", 16}, {u"pm", 16}, {u"is", 16}}, {"25:", "15", "pm", "is"}},
    };
    for (const Case& c : cases) {
        Page p(c.line);
        p.lines[p.line_index].break_value = 9;
        ASSERT_EQ(merge_line(env, p), 0) << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
    }
    // A mark whose ink stands as far from the digit before it as from the one after it (a fixed
    // pitch face's point in the middle of its cell) joins them at a gap the line's word spaces
    // would not; a mark set close before a word space stays apart.
    struct Balance {
        const char* name;
        std::vector<std::pair<std::u16string, int>> line;
        int inner; // the gap between the first word's digit and its mark
        std::vector<std::string> expected;
    };
    const Balance balances[] = {
        {"a point in the middle of its cell", {{u"4.", 0}, {u"65", 16}, {u"or", 22}, {u"is", 22}}, 8, {"4.65", "or", "is"}},
        {"a point against its digit", {{u"4.", 0}, {u"65", 16}, {u"or", 22}, {u"is", 22}}, 2, {"4.", "65", "or", "is"}},
        {"a comma in the middle of its cell", {{u"114,", 0}, {u"18", 16}, {u"la", 22}, {u"is", 22}}, 8, {"114,18", "la", "is"}},
        {"a word after the point", {{u"4.", 0}, {u"la", 16}, {u"or", 22}, {u"is", 22}}, 8, {"4.", "la", "or", "is"}},
    };
    for (const Balance& c : balances) {
        Page p(c.line);
        p.lines[p.line_index].break_value = 9;
        int mark = p.words[p.lines[p.line_index].leftmost_word()].leftmost_blob;
        while (p.blobs[mark].right_in_word >= 0)
            mark = p.blobs[mark].right_in_word;
        p.blobs[mark].spacing[0] = int16_t(c.inner);
        ASSERT_EQ(merge_line(env, p), 0) << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
    }
}

// On a page set in a fixed pitch a number's mark and the digit after it with no blank cell between
// them (a gap under three quarters of the page's pitch) are one number, however the short line of
// a table's cell fitted its own pitch to its few characters; a blank cell, a word after the mark
// or a proportional page keeps them apart.
TEST(WordMerge, ANumbersMarkInTheCellNextToItsDigitsJoinsThemOnAFixedPitchPage)
{
    Lexicon words({"or", "la", "is"});
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    struct Pitched {
        const char* name;
        std::vector<std::pair<std::u16string, int>> line;
        int pagePitch; // the long line's pitch, 0 proportional
        std::vector<std::string> expected;
    };
    const Pitched cases[] = {
        {"a comma in the next cell", {{u"9,", 0}, {u"6", 17}}, 28, {"9,6"}},
        {"a point in the next cell", {{u"12", 0}, {u".5", 17}}, 28, {"12.5"}},
        {"a blank cell between", {{u"9,", 0}, {u"6", 30}}, 28, {"9,", "6"}},
        {"a word after the comma", {{u"9,", 0}, {u"la", 17}}, 28, {"9,", "la"}},
        {"a proportional page", {{u"9,", 0}, {u"6", 17}}, 0, {"9,", "6"}},
    };
    for (const Pitched& c : cases) {
        Page p({{u"abcdefghijkl", 0}});
        p.lines[p.line_index].pitch = int16_t(c.pagePitch);
        p.lines[p.line_index].break_value = int16_t(c.pagePitch > 0 ? 0 : WORD_BREAK);
        const int l = p.add_line(c.line);
        p.lines[l].pitch = int16_t(c.pagePitch > 0 ? 16 : 0);
        p.lines[l].break_value = int16_t(c.pagePitch > 0 ? 0 : 9);
        ASSERT_EQ(merge_line(env, p), 0) << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
    }
}

namespace {

// The page's line laid out again with `letterGap` columns between the blobs inside each word (the
// fixtures' blobs touch otherwise); the gaps between words stay as given.
void spread_letters(Page& p, int letterGap)
{
    int x = 0;
    for (int w : p.words_of()) {
        const int b0 = p.words[w].leftmost_blob;
        x += p.blobs[b0].spacing[0];
        p.words[w].rect.x0 = int16_t(x);
        int guard = 1000;
        for (int b = b0; p.blobs.live(b) && guard-- > 0; b = p.blobs[b].right_in_word) {
            if (b != b0)
                x += letterGap, p.blobs[b].spacing[0] = int16_t(letterGap);
            p.blobs[b].rect.x0 = int16_t(x);
            p.blobs[b].rect.x1 = int16_t(x + dectest::GLYPH_WIDTH);
            x += dectest::GLYPH_WIDTH;
        }
        p.words[w].rect.x1 = int16_t(x);
    }
}

// The segmentation's pair correction as far as the cases need it: an f's overhang, whose ink gap
// understates the space after it by a sixteenth of its height.
int f_overhang_correction(uint16_t previous, uint16_t, int previousTop, int previousBottom, int, int)
{
    return previous == u'f' ? -(previousBottom - previousTop) * 16 / 256 : 0;
}

} // namespace

// Two letters closer than the break value and well under the line's word spaces, or no further
// apart than its letters inside their words, are one word whatever the lexicon knows: names,
// identifiers and compounds it lacks. A lone letter, a mark or a digit on either side is left to
// the rules of their own; a gap at the line's word spaces stays a space.
TEST(WordMerge, LettersAsNearAsTheLinesLetterGapsAreOneWord)
{
    Lexicon words({ "or", "is", "the", "arch" });
    const Env env(vek_lex_set_env(words.get()));
    ASSERT_TRUE(env);
    constexpr int SPACE = 2 * WORD_BREAK; // the line's word space
    constexpr int UNDER_BREAK = WORD_BREAK - 2; // under the break value, under two thirds of SPACE
    const auto line = [&](std::u16string a, std::u16string b, int gap) {
        return std::vector<std::pair<std::u16string, int>>{
            { u"or", 0 }, { u"is", SPACE }, { a, SPACE }, { b, gap }, { u"the", SPACE } };
    };
    struct SpreadCase {
        const char* name;
        std::vector<std::pair<std::u16string, int>> line;
        int letterGap; // between the blobs inside the words
        std::vector<std::string> expected;
    };
    const SpreadCase cases[] = {
        { "an identifier under the break value", line(u"arch", u"name,", UNDER_BREAK), 0,
            { "or", "is", "archname,", "the" } },
        { "capitals after small letters", line(u"Install", u"Packages", UNDER_BREAK), 0,
            { "or", "is", "InstallPackages", "the" } },
        { "at the word space", line(u"arch", u"name,", SPACE), 0, { "or", "is", "arch", "name,", "the" } },
        { "a lone letter after the word", line(u"arch", u"n", UNDER_BREAK), 0, { "or", "is", "arch", "n", "the" } },
        { "a digit after the word", line(u"arch", u"2x", UNDER_BREAK), 0, { "or", "is", "arch", "2x", "the" } },
        { "a mark before the word", line(u"arch", u"(name", UNDER_BREAK), 0, { "or", "is", "arch", "(name", "the" } },
        // An f's overhang narrows the ink's gap, which the pair's correction widens again.
        { "after an f", line(u"of", u"these", UNDER_BREAK), 0, { "or", "is", "of", "these", "the" } },
        // A heading's letters as far apart as its break value: a gap past it, at its letters' own.
        { "past the break value at the letter gap", line(u"Schrei", u"boperationen", WORD_BREAK + 2),
            WORD_BREAK, { "or", "is", "Schreiboperationen", "the" } },
        { "past the letter gap by a quarter", line(u"Schrei", u"boperationen", WORD_BREAK + 6), WORD_BREAK,
            { "or", "is", "Schrei", "boperationen", "the" } },
        // Tracked print: word spaces under twice the letter gap tell no letter gap from a space.
        { "a tracked line", { { u"or", 0 }, { u"is", 30 }, { u"current", 30 }, { u"working", WORD_BREAK },
            { u"the", 30 } }, WORD_BREAK - 4, { "or", "is", "current", "working", "the" } },
    };
    const VekStages saved = vek_stages();
    VekStages stages = saved;
    stages.vek_sg_dec_corr_dx = f_overhang_correction;
    vek_stages_install(stages);
    for (const SpreadCase& c : cases) {
        Page p(c.line);
        if (c.letterGap > 0)
            spread_letters(p, c.letterGap);
        EXPECT_EQ(merge_line(env, p), 0) << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
    }
    vek_stages_install(saved);
}
