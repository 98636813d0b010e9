// The page-wide passes after the decision: lone digits that are letters, low quotation marks,
// degree signs, languages and the fixed-pitch bit.
#include "dec_chars.h"
#include "dec_decide.h"
#include "dec_merge.h"
#include "dec_post.h"
#include "dec_test_util.h"

#include "dec_page.h"
#include "vek_logger.h"
#include "vek_stages.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using dectest::Env;
using dectest::Lexicon;
using dectest::Page;

// The shapes' alternatives the passes read: key -> texts in order.
std::map<int, std::vector<std::u16string>>& shape_texts()
{
    static std::map<int, std::vector<std::u16string>> texts;
    return texts;
}

int fake_altn(const VekError*, stt_al*, int key, int* count)
{
    const auto it = shape_texts().find(key);
    *count = it == shape_texts().end() ? 0 : int(it->second.size());
    return 0;
}

int fake_alt(const VekError*, stt_al*, int key, int n, uint16_t* text, uint8_t* weight)
{
    const std::u16string& t = shape_texts().at(key).at(size_t(n));
    std::copy(t.begin(), t.end(), text);
    text[t.size()] = 0;
    *weight = 10;
    return 0;
}

// The italic weight of alternative n of a shape: the key's own number times n + 1.
int fake_witalic(const VekError*, stt_al*, int key, int n, int* weight)
{
    *weight = key * (n + 1);
    return 0;
}

class PostProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = vek_stages();
        VekStages t = saved_;
        t.alproaltn = fake_altn;
        t.alproalt = fake_alt;
        t.alproalt_get_witalic = fake_witalic;
        vek_stages_install(t);
        shape_texts().clear();
    }
    void TearDown() override { vek_stages_install(saved_); }

    // Gives the lone blob of word `w` the shape `key` with the texts, read as alternative `alt`.
    static void shape_of(Page& p, int w, int key, std::vector<std::u16string> texts, int alt)
    {
        shape_texts()[key] = std::move(texts);
        sblob& b = p.blobs[p.words[w].leftmost_blob];
        b.shape = key;
        b.alt() = alt;
    }

    // A non-null shape library handle; the fake entries never look at it.
    stt_al* library() { return reinterpret_cast<stt_al*>(&dummy_); }

    VekStages saved_;
    int dummy_ = 0;
};

TEST_F(PostProcess, LoneDigitBetweenLettersBecomesTheLetterItsShapeWasReadAs)
{
    const std::u16string strokes2(2, char16_t(DEC_STROKE));
    struct Case {
        const char* name;
        std::u16string before, digit, after;
        std::vector<std::u16string> shape;
        int alt;
        std::string expected;
    };
    const Case cases[] = {
        {"0 read as o between letters", u"cat", u"0", u"dog", {u"0", u"o"}, 1, "O"},
        {"0 between a letter and a symbol", u"cat", u"0", u"-", {u"o"}, 0, "O"},
        {"0 after a letter, ending the line", u"cat", u"0", u"", {u"o"}, 0, "0"},
        {"0 after a digit stays", u"12", u"0", u"dog", {u"0", u"o"}, 1, "0"},
        {"0 whose shape was read as 0", u"cat", u"0", u"dog", {u"0", u"o"}, 0, "0"},
        {"1 of two strokes between letters", u"cat", u"1", u"dog", {u"1", strokes2}, 1, "II"},
        {"1 before a digit stays", u"cat", u"1", u"42", {u"1", strokes2}, 1, "1"},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::u16string, int>> line{{c.before, 0}, {c.digit, 25}};
        if (!c.after.empty())
            line.emplace_back(c.after, 25);
        Page p(line);
        const int w = p.words_of()[1];
        shape_of(p, w, 7, c.shape, c.alt);
        p.words[w].lexicon = DEC_NUMB;
        ASSERT_EQ(vek_dec_single_blob(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, library(), nullptr), 0);
        EXPECT_EQ(p.texts()[1], c.expected) << c.name;
        EXPECT_EQ(p.words[w].lexicon, c.expected == "0" || c.expected == "1" ? DEC_NUMB : DEC_UNKW) << c.name;
    }
}

TEST_F(PostProcess, LoneDigitStaysWhenTheLetterIsNotPermitted)
{
    Page p({{u"cat", 0}, {u"0", 25}, {u"dog", 25}});
    shape_of(p, p.words_of()[1], 7, {u"o"}, 0);
    std::vector<uint8_t> charset(DEC_CHARSET_EXTENT, 1);
    charset[u'O'] = 0;
    ASSERT_EQ(vek_dec_single_blob(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, library(), charset.data()), 0);
    EXPECT_EQ(p.texts()[1], "0");
}

// Alternatives (text, wocr, wlint, wtypo) written into a blob, and read back.
struct Weighed {
    std::u16string text;
    int ocr, lic, typ;
    bool operator==(const Weighed& o) const
    {
        return text == o.text && ocr == o.ocr && lic == o.lic && typ == o.typ;
    }
};

void put(sblob& b, const std::vector<Weighed>& list)
{
    std::fill(std::begin(b.alternatives), std::end(b.alternatives), uint16_t(0));
    int at = 0, k = 0;
    for (const Weighed& a : list) {
        for (char16_t c : a.text)
            b.alternatives[at++] = c;
        b.alternatives[at++] = 0;
        b.weight_ocr[k] = uint16_t(a.ocr), b.weight_lic[k] = uint16_t(a.lic), b.weight_typ[k] = uint16_t(a.typ);
        ++k;
    }
    b.nb_alternatives = uint8_t(list.size());
}

std::vector<Weighed> get(const sblob& b)
{
    std::vector<Weighed> out;
    int at = 0;
    for (int k = 0; k < b.nb_alternatives; ++k) {
        Weighed a{u"", b.weight_ocr[k], b.weight_lic[k], b.weight_typ[k]};
        while (b.alternatives[at])
            a.text += char16_t(b.alternatives[at++]);
        ++at;
        out.push_back(a);
    }
    return out;
}

TEST_F(PostProcess, ForcedReadingKeepsItsWeightsAndNoneWeighsLess)
{
    struct Case {
        const char* name;
        std::vector<Weighed> before;
        std::u16string forced;
        std::vector<Weighed> after;
    };
    const Case cases[] = {
        // The forced reading's own weights; the first gives up none (it has no typographic weight),
        // the others take on the difference as typographic weight.
        {"forced reading among the alternatives",
         {{u"0", 10, 100, 0}, {u"O", 30, 100, 0}, {u"o", 50, 100, 0}},
         u"o",
         {{u"o", 50, 100, 0}, {u"0", 10, 100, 40}, {u"O", 30, 100, 40}}},
        // The first's typographic weight covers the difference: it comes down to the other's.
        {"the first gives up typographic weight", {{u"x", 20, 0, 0}, {u"o", 15, 0, 15}}, u"o",
         {{u"o", 15, 0, 5}, {u"x", 20, 0, 0}}},
        {"the first gives up all it has, the others take the rest", {{u"x", 20, 0, 0}, {u"o", 26, 0, 4}}, u"o",
         {{u"o", 26, 0, 0}, {u"x", 20, 0, 6}}},
        // Typographic weight above 255 goes over to the linguistic weight.
        {"typographic weight capped", {{u"x", 0, 10, 250}, {u"o", 300, 0, 0}}, u"o",
         {{u"o", 300, 0, 0}, {u"x", 0, 45, 255}}},
        // A reading no alternative holds takes the weights of the first.
        {"new reading", {{u",,", 40, 30, 0}, {u"\"", 60, 30, 0}}, u"\u201E",
         {{u"\u201E", 40, 30, 0}, {u",,", 40, 30, 0}, {u"\"", 60, 30, 0}}},
    };
    for (const Case& c : cases) {
        sblob b;
        put(b, c.before);
        ASSERT_EQ(vek_dec_pproc_update_blob(c.forced, "Test", b, nullptr), 0) << c.name;
        EXPECT_EQ(get(b), c.after) << c.name;
    }
}

TEST_F(PostProcess, TwoCommasOpenAQuotationOnlyInLanguagesWithLowMarks)
{
    Lexicon german({"Haus"}, 2), english({"house"}, 1);
    for (const auto& [lexicon, expected] : {std::pair{&german, u'\u201E'}, std::pair{&english, u','}}) {
        const Env env(vek_lex_set_env(lexicon->get()));
        ASSERT_TRUE(env);
        Page p({{u"er", 0}, {u"s", 25}, {u"Haus", 0}});
        // The second word: two commas in one blob.
        sblob& q = p.blobs[p.words[p.words_of()[1]].leftmost_blob];
        q.alternatives[0] = u',', q.alternatives[1] = u',', q.alternatives[2] = 0;
        ASSERT_EQ(
            vek_dec_convert_quotation(nullptr, nullptr, env.get(), p.lines, p.words, p.blobs, p.cells, p.zones), 0);
        EXPECT_EQ(q.alternatives[0], uint16_t(expected));
    }
}

// The words split into lines at "|"; each line's first word at column 0, the others 25 after it.
Page page_of_words(const std::vector<std::u16string>& words)
{
    std::vector<std::vector<std::pair<std::u16string, int>>> rows(1);
    for (const std::u16string& w : words)
        if (w == u"|")
            rows.emplace_back();
        else
            rows.back().push_back({ w, rows.back().empty() ? 0 : 25 });
    Page p(rows[0]);
    for (size_t r = 1; r < rows.size(); ++r)
        p.add_line(rows[r]);
    return p;
}

// The page's lines, top to bottom.
std::vector<int> lines_of(const Page& p)
{
    std::vector<int> out;
    for (int l = p.zones[p.zone].first_child; p.lines.live(l); l = p.lines[l].next_in_parent)
        out.push_back(l);
    return out;
}

// The words of `lines`, blob after blob (each blob's text as `text` gives it), words apart by a
// space and lines by " | ".
template <class Text> std::u16string read_lines(const Page& p, const std::vector<int>& lines, Text text)
{
    std::u16string read;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k > 0)
            read += u" | ";
        for (int w : p.words_of(lines[k])) {
            if (w != p.words_of(lines[k]).front())
                read += u' ';
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                read += text(vek_dec_blob_text(p.blobs[b]));
        }
    }
    return read;
}

// The words of the last line made, one blob after another (each blob's text as `text` gives it),
// words apart by a space.
template <class Text> std::u16string read_line(const Page& p, Text text)
{
    std::u16string read;
    for (int w : p.words_of()) {
        if (!read.empty())
            read += u' ';
        for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
            read += text(vek_dec_blob_text(p.blobs[b]));
    }
    return read;
}

std::u16string read_line(const Page& p)
{
    return read_line(p, [](const std::u16string& t) { return t; });
}

TEST_F(PostProcess, ALowQuotationClosesWithTheHighMarkOnItsLine)
{
    // '%' stands for one blob read as two commas; '|' starts a further line.
    struct Case {
        const char* name;
        std::vector<std::u16string> words;
        bool german, permitted;
        std::u16string expected;
    };
    const Case cases[] = {
        { "two commas open, a straight mark closes", { u"Anhang:", u"%s\"", u"für" }, true, true,
            u"Anhang: \u201Es\u201C für" },
        { "each of two quotations", { u"\u201Eforce\"", u"und", u"\u201Ebackup\"" }, true, true,
            u"\u201Eforce\u201C und \u201Ebackup\u201C" },
        { "a low mark read for the closing one", { u"oder", u"\u201Ed\u201E" }, true, true, u"oder \u201Ed\u201C" },
        { "a guillemet read for the closing one", { u"\u201Ex\u00AB." }, true, true, u"\u201Ex\u201C." },
        { "nothing opened", { u"sagte\"", u"er" }, true, true, u"sagte\" er" },
        { "opened on the line before", { u"\u201EHaus", u"|", u"sagte\"" }, true, true, u"\u201EHaus | sagte\"" },
        { "a language with high opening marks", { u"%s\"", u"for" }, false, true, u"%s\" for" },
        { "the high mark not on the page", { u"\u201Eforce\"" }, true, false, u"\u201Eforce\"" },
    };
    Lexicon german({ "Haus" }, 2), english({ "house" }, 1);
    for (const Case& c : cases) {
        const Env env(vek_lex_set_env((c.german ? german : english).get()));
        ASSERT_TRUE(env) << c.name;
        Page p = page_of_words(c.words);
        const std::vector<int> lineIndices = lines_of(p);
        for (int l : lineIndices)
            for (int w : p.words_of(l))
                for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                    if (p.blobs[b].alternatives[0] == u'%')
                        p.blobs[b].alternatives[0] = u',', p.blobs[b].alternatives[1] = u',',
                        p.blobs[b].alternatives[2] = 0;
        std::vector<uint8_t> charset(DEC_CHARSET_EXTENT, 1);
        charset[0x201C] = c.permitted;
        ASSERT_EQ(
            vek_dec_pair_low_quotation(charset.data(), nullptr, env.get(), p.lines, p.words, p.blobs, p.cells, p.zones),
            0)
            << c.name;
        const std::u16string read = read_lines(p, lineIndices, [](const std::u16string& t) {
            return t == u",," ? std::u16string(u"%") : t;
        });
        EXPECT_EQ(read, c.expected) << c.name;
    }
}

// The templates tell round brackets from square ones by their ends: a remark's pair read as two
// kinds over its words and lines ("(la chiave di | presente].") is round; pairs of one kind and
// brackets left open stay as read. Lines are split at "|".
TEST_F(PostProcess, ABracketPairReadAsTwoKindsIsRound)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> words;
        std::u16string expected;
    };
    const Case cases[] = {
        { "opened round, closed square a line on", { u"(la", u"chiave", u"|", u"presente]." },
            u"(la chiave | presente)." },
        { "opened square, closed round", { u"[SCRIVERE", u"SULLA", u"|", u"DISCHI)", u"DURANTE" },
            u"(SCRIVERE SULLA | DISCHI) DURANTE" },
        { "within one word", { u"f[x)", u"y" }, u"f(x) y" },
        { "square pairs stay", { u"[a]", u"(b)", u"[c", u"d]" }, u"[a] (b) [c d]" },
        { "nested pairs", { u"(a", u"[b]", u"c]" }, u"(a [b] c)" },
        { "neither is round", { u"[a", u"b}" }, u"[a b}" },
        { "closed too many lines on", { u"(a", u"|", u"b", u"|", u"c", u"|", u"d]" }, u"(a | b | c | d]" },
        { "nothing opened", { u"a]", u"b)" }, u"a] b)" },
    };
    Lexicon english({ "house" }, 1);
    const Env env(vek_lex_set_env(english.get()));
    ASSERT_TRUE(env);
    for (const Case& c : cases) {
        Page p = page_of_words(c.words);
        const std::vector<int> lineIndices = lines_of(p);
        std::vector<uint8_t> charset(DEC_CHARSET_EXTENT, 1);
        ASSERT_EQ(vek_dec_pair_brackets(charset.data(), nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0)
            << c.name;
        const std::u16string read = read_lines(p, lineIndices, [](const std::u16string& t) { return t; });
        EXPECT_EQ(read, c.expected) << c.name;
    }
}

TEST_F(PostProcess, SwedishQuotationsOpenAndCloseWithTheRightMark)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> words;
        int language;
        std::u16string expected;
    };
    const Case cases[] = {
        { "both marks read as the left one", { u"suffix:", u"\u201Cs\u201C", u"f\u00f6r" }, 7,
            u"suffix: \u201Ds\u201D f\u00f6r" },
        { "the right one stays", { u"\u201Dh\u201D" }, 7, u"\u201Dh\u201D" },
        { "Finnish alike", { u"\u201Cx\u201D" }, 29, u"\u201Dx\u201D" },
        { "a straight mark stays", { u"\"s\"" }, 7, u"\"s\"" },
        { "English opens with the left mark", { u"\u201Cs\u201D" }, 1, u"\u201Cs\u201D" },
        { "German closes with it", { u"\u201Es\u201C" }, 2, u"\u201Es\u201C" },
        // '%' stands for one blob read as two commas.
        { "two commas around a word", { u"%dpkg-", u"dev%" }, 7, u"\u201Ddpkg- dev\u201D" },
        { "the low mark around a word", { u"\u201Ex\u201E" }, 7, u"\u201Dx\u201D" },
        { "two commas inside a word", { u"a%b" }, 7, u"a%b" },
        { "two commas alone", { u"x", u"%" }, 7, u"x %" },
        { "two commas after a mark", { u"x.%" }, 7, u"x.%" },
        { "German keeps them", { u"%dpkg-", u"dev%" }, 2, u"%dpkg- dev%" },
    };
    for (const Case& c : cases) {
        Lexicon lexicon({ "hus" }, c.language);
        const Env env(vek_lex_set_env(lexicon.get()));
        ASSERT_TRUE(env) << c.name;
        Page p = page_of_words(c.words);
        for (int w : p.words_of())
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                if (p.blobs[b].alternatives[0] == u'%')
                    p.blobs[b].alternatives[0] = u',', p.blobs[b].alternatives[1] = u',',
                    p.blobs[b].alternatives[2] = 0;
        ASSERT_EQ(vek_dec_right_quotation(nullptr, env.get(), p.lines, p.words, p.blobs, p.cells, p.zones), 0)
            << c.name;
        const std::u16string read
            = read_line(p, [](const std::u16string& t) { return t == u",," ? std::u16string(u"%") : t; });
        EXPECT_EQ(read, c.expected) << c.name;
    }
}

TEST_F(PostProcess, ARoundDotOnTheBaseLineIsThePeriod)
{
    // The letters stand 30 rows tall on the line's base line (row 30); '*' is a dot of 4 rows
    // whose bottom row is given, '+' one blob of two such dots; a p hangs 6 rows below the base
    // line.
    struct Case {
        const char* name;
        std::vector<std::u16string> words;
        char16_t dot;
        int bottom;
        std::u16string expected;
        int rows = 4;    // the dot's height
        int xheight = 0; // the line's, 0 unmeasured
    };
    const Case cases[] = {
        { "a bullet after a digit", { u"1*", u"Η" }, u'\u2022', 30, u"1. Η" },
        { "a middle dot set apart", { u"2", u"*", u"Η" }, u'\u00B7', 29, u"2 . Η" },
        { "a descender beside", { u"p*", u"Η" }, u'\u2022', 30, u"p. Η" },
        { "two dots in one blob, one more after them", { u"abp", u"+", u"*" }, u'\u00B7', 30, u"abp .. ." },
        { "a descender the only letter beside", { u"p*" }, u'\u2022', 30, u"p\u2022" },
        { "the raised ano teleia", { u"ab*", u"Η" }, u'\u00B7', 18, u"ab\u00B7 Η" },
        { "a bullet at the letters' middle", { u"*", u"Item" }, u'\u2022', 20, u"\u2022 Item" },
        { "nothing beside", { u"*" }, u'\u2022', 30, u"\u2022" },
        // A fixed-pitch face's bullet fills most of its small letters' height (20 rows).
        { "a large bullet at the small letters' middle", { u"*", u"Nota" }, u'\u2022', 26, u"\u2022 Nota", 13, 20 },
        { "a large bullet, the x-height unmeasured", { u"*", u"Nota" }, u'\u2022', 26, u". Nota", 13, 0 },
        { "a heavy period, the x-height measured", { u"Nota*", u"Η" }, u'\u2022', 30, u"Nota. Η", 6, 20 },
        { "a period a little above the base line", { u"Nota*", u"Η" }, u'\u2022', 28, u"Nota. Η", 5, 20 },
    };
    for (const Case& c : cases) {
        Page p = page_of_words(c.words);
        p.lines[p.line_index].xheight = int16_t(c.xheight);
        for (int w : p.words_of())
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                sblob& B = p.blobs[b];
                if (B.alternatives[0] == u'*' || B.alternatives[0] == u'+')
                    B.alternatives[1] = B.alternatives[0] == u'+' ? c.dot : 0, B.alternatives[0] = c.dot,
                    B.rect.y1 = int16_t(c.bottom), B.rect.y0 = int16_t(c.bottom - c.rows);
                else if (B.alternatives[0] == u'p')
                    B.rect.y1 = int16_t(B.rect.y1 + 6);
            }
        ASSERT_EQ(vek_dec_dots_on_the_base_line(nullptr, nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0)
            << c.name;
        EXPECT_EQ(read_line(p), c.expected) << c.name;
    }
}

TEST_F(PostProcess, AShortUprightStrokeOnTheBaseLineIsALeadersDot)
{
    // The letters stand 30 rows tall on the base line (row 30), small letters 24; '*' is a mark
    // read as `reading`, `rows` tall and `width` wide, its bottom at `bottom`.
    struct Case {
        const char* name;
        std::vector<std::u16string> words;
        std::u16string reading;
        std::u16string expected;
        int rows = 6, width = 3, bottom = 30, xheight = 24;
    };
    const Case cases[] = {
        { "a leader's dots read as 1, each a word", { u"Requis", u"*", u"*", u"*", u"*", u"5" }, u"1",
          u"Requis . . . . 5" },
        { "read as apostrophes, one word", { u"Requis", u"****", u"5" }, u"'", u"Requis .... 5" },
        { "read as l", { u"Requis", u"**", u"5" }, u"l", u"Requis .. 5" },
        { "a curly apostrophe", { u"Requis", u"*" }, u"\u2019", u"Requis ." },
        { "a third of the x-height tall", { u"Requis", u"*" }, u"1", u"Requis .", 8 },
        { "a 1 of the small letters' height stays", { u"Requis", u"*" }, u"1", u"Requis 1", 20, 6 },
        { "a stroke of half the x-height stays", { u"Requis", u"*" }, u"l", u"Requis l", 12 },
        { "a mark wider than tall stays", { u"Requis", u"*" }, u"1", u"Requis 1", 6, 10 },
        { "two dots in one blob read as li", { u"Requis", u"*", u"5" }, u"li", u"Requis .. 5", 6, 17 },
        { "an apostrophe over the base line stays", { u"Requis", u"*" }, u"'", u"Requis '", 6, 3, 12 },
        { "the x-height unmeasured", { u"Requis", u"*" }, u"1", u"Requis 1", 6, 3, 30, 0 },
        { "a letter no stroke stays", { u"Requis", u"*" }, u"o", u"Requis o" },
    };
    for (const Case& c : cases) {
        Page p = page_of_words(c.words);
        p.lines[p.line_index].xheight = int16_t(c.xheight);
        for (int w : p.words_of())
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                sblob& B = p.blobs[b];
                if (B.alternatives[0] == u'*')
                    std::copy(c.reading.begin(), c.reading.end(), B.alternatives), B.rect.y1 = int16_t(c.bottom),
                    B.rect.y0 = int16_t(c.bottom - c.rows), B.rect.x1 = int16_t(B.rect.x0 + c.width);
            }
        ASSERT_EQ(vek_dec_dots_on_the_base_line(nullptr, nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0)
            << c.name;
        EXPECT_EQ(read_line(p), c.expected) << c.name;
    }
}

TEST_F(PostProcess, ABracketReadAsAStrokeAndAColonOpensTheRemark)
{
    // '*' is one blob read as `reading` (the letter before the bracket often joins it).
    struct Case {
        const char* name;
        std::vector<std::u16string> words;
        std::u16string reading;
        std::u16string expected;
    };
    const Case cases[] = {
        { "joined to the f before it", { u"sizeo*short),", u"I" }, u"fl:", u"sizeof(short), I" },
        { "a blob of its own", { u"f*x)" }, u"l:", u"f(x)" },
        { "a capital stroke", { u"f*x)" }, u"I:", u"f(x)" },
        { "a digit in the brackets", { u"print*1)" }, u"fl:", u"printf(1)" },
        { "nothing closed stays", { u"a*b", u"c)" }, u"l:", u"al:b c)" },
        { "opened before stays", { u"(a*b)" }, u"l:", u"(al:b)" },
        { "nothing inside stays", { u"a*)" }, u"l:", u"al:)" },
        { "a letter and a colon stays", { u"a*b)" }, u"e:", u"ae:b)" },
        { "a colon alone stays", { u"a*b)" }, u":", u"a:b)" },
    };
    for (const Case& c : cases) {
        Page p = page_of_words(c.words);
        for (int w : p.words_of())
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                if (p.blobs[b].alternatives[0] == u'*')
                    std::copy(c.reading.begin(), c.reading.end(), p.blobs[b].alternatives);
        ASSERT_EQ(vek_dec_bracket_read_as_colon(nullptr, nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0)
            << c.name;
        EXPECT_EQ(read_line(p), c.expected) << c.name;
    }
}

TEST_F(PostProcess, TwoStrokesHighOverTheBaseLineAreAQuotationMark)
{
    // The letters stand 30 rows tall on the base line (row 30); '*' is one blob read as
    // `reading`, `rows` tall, its bottom at `bottom`; the line's x-height is 24.
    struct Case {
        const char* name;
        std::vector<std::u16string> words;
        std::u16string expected;
        std::u16string reading = u"II";
        int rows = 10, bottom = 12, xheight = 24;
        bool nine = true; // the language sets U+201D
    };
    const Case cases[] = {
        { "closing, a word of its own", { u"ist.", u"*" }, u"ist. \u201D" },
        { "closing, last in its word", { u"ist.*" }, u"ist.\u201D" },
        { "opening, first in its word", { u"*Anzeige", u"von" }, u"\u201CAnzeige von" },
        { "read as ll", { u"ist.", u"*" }, u"ist. \u201D", u"ll" },
        { "read as 11", { u"ist.", u"*" }, u"ist. \u201D", u"11" },
        { "closing where the language closes high with U+201C", { u"ist.", u"*" }, u"ist. \u201C", u"II", 10, 12, 24,
            false },
        { "two strokes on the base line stay", { u"Kapitel", u"*" }, u"Kapitel II", u"II", 24, 30 },
        { "a foot raised less than half the x-height stays", { u"Kapitel", u"*" }, u"Kapitel II", u"II", 10, 20 },
        { "taller than the small letters stays", { u"ist.", u"*" }, u"ist. II", u"II", 26, 28 },
        { "the x-height unmeasured stays", { u"ist.", u"*" }, u"ist. II", u"II", 10, 12, 0 },
        { "inside a word stays", { u"ab*cd" }, u"abIIcd" },
        { "a stroke and a letter stays", { u"ist.", u"*" }, u"ist. Io", u"Io" },
        { "one stroke stays", { u"ist.", u"*" }, u"ist. I", u"I" },
        // The ticks of a wide mark read as commas, which hang from the base line.
        { "raised commas, a word of their own", { u"\u00E4r", u"*" }, u"\u00E4r \u201D", u",," },
        { "raised commas before a full stop", { u"uniq*." }, u"uniq\u201D.", u",," },
        { "raised commas opening a word", { u"*uniq", u"och" }, u"\u201Cuniq och", u",," },
        { "commas hanging from the base line stay", { u"ord", u"*" }, u"ord ,,", u",,", 8, 34 },
        { "commas inside a word, high, close", { u"ab*cd" }, u"ab\u201Dcd", u",," },
    };
    for (const Case& c : cases) {
        Page p = page_of_words(c.words);
        p.lines[p.line_index].xheight = int16_t(c.xheight);
        for (int w : p.words_of())
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                sblob& B = p.blobs[b];
                if (B.alternatives[0] == u'*')
                    std::copy(c.reading.begin(), c.reading.end(), B.alternatives),
                        B.rect.y1 = int16_t(c.bottom), B.rect.y0 = int16_t(c.bottom - c.rows);
            }
        std::vector<uint8_t> charset(DEC_CHARSET_EXTENT, 1);
        charset[0x201D] = c.nine ? 1 : 0;
        ASSERT_EQ(
            vek_dec_raised_strokes_quotation(charset.data(), nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0)
            << c.name;
        EXPECT_EQ(read_line(p), c.expected) << c.name;
    }
}

TEST_F(PostProcess, AnUnderscoreHighOverTheBaseLineIsAHyphen)
{
    // The letters stand 30 rows tall on the base line (row 30), the x-height 24; '*' is one blob
    // read "_", `rows` tall, its bottom at `bottom`; quotation marks stand high (rows 0 to 12).
    struct Case {
        const char* name;
        std::vector<std::u16string> words;
        std::u16string expected;
        int rows = 2, bottom = 18, xheight = 24;
    };
    const Case cases[] = {
        { "between raised quotation marks", { u"\u00E4r", u"\u201D*\u201D", u"eller" }, u"\u00E4r \u201D-\u201D eller" },
        { "between low and high marks", { u"ein", u"\u201E*\u201C" }, u"ein \u201E-\u201C" },
        { "in a word", { u"sida*vid" }, u"sida-vid" },
        { "on the base line stays", { u"file*name" }, u"file_name", 2, 31 },
        { "a little over the base line stays", { u"file*name" }, u"file_name", 2, 27 },
        { "a mark as tall as half the small letters stays", { u"ab", u"*" }, u"ab _", 12, 18 },
        { "the x-height unmeasured stays", { u"ab", u"*" }, u"ab _", 2, 18, 0 },
    };
    for (const Case& c : cases) {
        Page p = page_of_words(c.words);
        p.lines[p.line_index].xheight = int16_t(c.xheight);
        for (int w : p.words_of())
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                sblob& B = p.blobs[b];
                if (B.alternatives[0] == u'*')
                    B.alternatives[0] = u'_', B.rect.y1 = int16_t(c.bottom), B.rect.y0 = int16_t(c.bottom - c.rows);
                else if (B.alternatives[0] >= 0x2018 && B.alternatives[0] <= 0x201F)
                    B.rect.y0 = 0, B.rect.y1 = 12;
            }
        std::vector<uint8_t> charset(DEC_CHARSET_EXTENT, 1);
        ASSERT_EQ(vek_dec_raised_underscore(charset.data(), nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0)
            << c.name;
        EXPECT_EQ(read_line(p), c.expected) << c.name;
    }
}

TEST_F(PostProcess, TwoApostrophesInOneBlobAreADoubleQuotationMark)
{
    struct Case {
        const char* name;
        std::u16string read;
        bool permitted;
        std::u16string expected;
    };
    const Case cases[] = {
        { "straight pair", u"''", true, u"\"" },
        { "closing curly pair", u"\u2019\u2019", true, u"\"" },
        { "opening curly pair", u"\u2018\u2018", true, u"\"" },
        { "mixed pair", u"'\u2019", true, u"\"" },
        { "one apostrophe", u"'", true, u"'" },
        { "apostrophe and letter", u"'s", true, u"'s" },
        { "two commas", u",,", true, u",," },
        { "three apostrophes", u"'''", true, u"'''" },
        { "quotation mark not on the page", u"''", false, u"''" },
    };
    for (const Case& c : cases) {
        Page p({{u"he", 0}, {u"xcome", 25}, {u"here", 25}});
        sblob& q = p.blobs[p.words[p.words_of()[1]].leftmost_blob];
        std::copy(c.read.begin(), c.read.end(), q.alternatives);
        q.alternatives[c.read.size()] = 0;
        std::vector<uint8_t> charset(DEC_CHARSET_EXTENT, 1);
        charset[u'"'] = c.permitted;
        ASSERT_EQ(vek_dec_convert_double_quotation(charset.data(), nullptr, p.lines, p.words, p.blobs, p.cells,
                                                   p.zones),
                  0)
            << c.name;
        EXPECT_EQ(vek_dec_blob_text(q), c.expected) << c.name;
    }
}

// The logger's section flags: post-processing; the decision's path and alternative sections.
constexpr int LOG_POSTPROCESS = 8, LOG_PATHS = 2, LOG_ALTERNATIVES = 0x80;

// A logger that keeps the text of every record its callback is handed.
class Capture final : public VekLogger {
public:
    explicit Capture(int flags) : VekLogger(vek::SEV_DUMP, flags, 1) {}
    std::shared_ptr<VekLogger> clone() const override { return std::make_shared<Capture>(dump_flags); }
    int callback(int, int, int, const std::string& text) override
    {
        captured += text;
        return 0;
    }
    std::string captured;
};

// A double quotation mark cut into its two strokes, each read as an apostrophe: two ticks of one
// height side by side are the mark; ticks apart by more than a stroke, or of two heights, are not.
TEST_F(PostProcess, TwoApostrophesSideBySideAreADoubleQuotationMark)
{
    constexpr int TICK = 10; // rows; the fixture's glyphs are 30 high and 10 wide
    struct Case {
        const char* name;
        std::u16string read;
        int firstHeight, secondHeight;
        int apart; // columns between the two marks
        bool permitted;
        std::u16string expected;
    };
    const Case cases[] = {
        { "straight ticks before a word", u"''s", TICK, TICK, 0, true, u"\"s" },
        { "curly ticks after a word", u"s\u2019\u2019", TICK, TICK, 0, true, u"s\"" },
        { "a stroke's width apart", u"''s", TICK, TICK, dectest::GLYPH_WIDTH, true, u"\"s" },
        { "three ticks", u"'''", TICK, TICK, 0, true, u"\"'" },
        { "more than a stroke's width apart", u"''s", TICK, TICK, dectest::GLYPH_WIDTH + 1, true, u"''s" },
        { "heights apart", u"''s", TICK, TICK / 2, 0, true, u"''s" },
        { "an apostrophe and a comma", u"',s", TICK, TICK, 0, true, u"',s" },
        { "quotation mark not on the page", u"''s", TICK, TICK, 0, false, u"''s" },
    };
    for (const Case& c : cases) {
        Page p({ { u"he", 0 }, { c.read, 25 } });
        const int w = p.words_of()[1];
        int first = p.words[w].leftmost_blob;
        while (vek_dec_blob_text(p.blobs[first]) == u"s")
            first = p.blobs[first].right_in_word;
        sblob& a = p.blobs[first];
        sblob& b = p.blobs[a.right_in_word];
        a.rect.y1 = int16_t(a.rect.y0 + c.firstHeight);
        b.rect.y1 = int16_t(b.rect.y0 + c.secondHeight);
        for (int k = a.right_in_word; p.blobs.live(k); k = p.blobs[k].right_in_word)
            p.blobs[k].rect.x0 = int16_t(p.blobs[k].rect.x0 + c.apart), p.blobs[k].rect.x1 = int16_t(p.blobs[k].rect.x1 + c.apart);
        std::vector<uint8_t> charset(DEC_CHARSET_EXTENT, 1);
        charset[u'"'] = c.permitted;
        ASSERT_EQ(vek_dec_convert_double_quotation(charset.data(), nullptr, p.lines, p.words, p.blobs, p.cells,
                                                   p.zones),
                  0)
            << c.name;
        EXPECT_EQ(vek_dec_mergew_sol(p.blobs, p.words[w]), c.expected) << c.name;
        EXPECT_EQ(p.words[w].nb_blobs, int(c.expected.size())) << c.name;
    }
}

// The low mark cut into its two strokes, each read as a comma: two commas side by side opening a
// word before its letters are the mark in a language that opens quotations low; commas after a
// word, or before nothing but a period, or apart, stay.
TEST_F(PostProcess, TwoCommasSideBySideOpeningAWordAreTheLowMark)
{
    Lexicon german({ "Haus" }, 2), english({ "house" }, 1);
    struct Case {
        const char* name;
        const Lexicon* lexicon;
        std::u16string read;
        int apart; // columns between the two commas
        std::u16string expected;
        int below = 8; // rows the commas' foot hangs below the letters'
        int dip = 0;   // rows the letter after the commas dips under the others (a round capital)
    };
    const Case cases[] = {
        { "before a word", &german, u",,Haus", 0, u"\u201EHaus" },
        { "after an opening bracket", &german, u"(,,sparse", 0, u"(\u201Esparse" },
        { "before a dash", &german, u",,-\u201C", 0, u"\u201E-\u201C" },
        { "a stroke's width apart", &german, u",,Haus", dectest::GLYPH_WIDTH, u"\u201EHaus" },
        { "more than a stroke's width apart", &german, u",,Haus", dectest::GLYPH_WIDTH + 1, u",,Haus" },
        { "after a word's letters", &german, u"Haus,,", 0, u"Haus,," },
        { "before a period", &german, u",,.", 0, u",,." },
        { "a language opening high", &english, u",,house", 0, u",,house" },
        { "on the base line (a guillemet's chevrons)", &german, u",,Haus", 0, u",,Haus", 0 },
        { "a little below the line, beside a round capital dipping under it", &german, u",,Haus", 0, u"\u201EHaus", 3, 2 },
        { "no lower than the round capital's dip", &german, u",,Haus", 0, u",,Haus", 2, 2 },
    };
    for (const Case& c : cases) {
        const Env env(vek_lex_set_env(c.lexicon->get()));
        ASSERT_TRUE(env);
        Page p({ { u"er", 0 }, { c.read, 25 } });
        const int w = p.words_of()[1];
        int first = p.words[w].leftmost_blob;
        while (vek_dec_blob_text(p.blobs[first]) != u",")
            first = p.blobs[first].right_in_word;
        for (int k = p.blobs[first].right_in_word; p.blobs.live(k); k = p.blobs[k].right_in_word)
            p.blobs[k].rect.x0 = int16_t(p.blobs[k].rect.x0 + c.apart), p.blobs[k].rect.x1 = int16_t(p.blobs[k].rect.x1 + c.apart);
        for (int k = first; p.blobs.live(k) && vek_dec_blob_text(p.blobs[k]) == u","; k = p.blobs[k].right_in_word)
            p.blobs[k].rect.y0 = int16_t(p.blobs[k].rect.y1 - 10 + c.below), p.blobs[k].rect.y1 = int16_t(p.blobs[k].rect.y1 + c.below);
        int letter = first;
        while (p.blobs.live(letter) && vek_dec_blob_text(p.blobs[letter]) == u",")
            letter = p.blobs[letter].right_in_word;
        if (p.blobs.live(letter))
            p.blobs[letter].rect.y1 = int16_t(p.blobs[letter].rect.y1 + c.dip);
        ASSERT_EQ(vek_dec_convert_quotation(nullptr, nullptr, env.get(), p.lines, p.words, p.blobs, p.cells, p.zones), 0)
            << c.name;
        EXPECT_EQ(vek_dec_mergew_sol(p.blobs, p.words[w]), c.expected) << c.name;
        EXPECT_EQ(p.words[w].nb_blobs, int(c.expected.size())) << c.name;
    }
}

// A guillemet cut into its two chevrons, each read as a mark of its own: two like marks as low as
// the small letters, of one height and side by side, are the guillemet; a bracket is taller.
TEST_F(PostProcess, TwoLowChevronsSideBySideAreOneGuillemet)
{
    constexpr int XHEIGHT = 20, CHEVRON = 16, BRACKET = 30; // rows; the fixture's glyphs are 30 high
    struct Case {
        const char* name;
        std::u16string read;
        int firstHeight, secondHeight;
        int apart; // columns between the two marks
        bool permitted;
        std::u16string expected;
        int xheight = XHEIGHT, capheight = 0; // the line's measures; without them its height counts
    };
    constexpr int CAPITALS = 24; // three quarters of it: 18 rows
    const Case cases[] = {
        { "less-than signs", u"<<y", CHEVRON, CHEVRON, 0, true, u"\u00ABy" },
        { "opening parentheses", u"((y", CHEVRON, CHEVRON, 0, true, u"\u00ABy" },
        { "closing braces", u"}}.", CHEVRON, CHEVRON, 0, true, u"\u00BB." },
        { "mixed marks of one side", u"(<y", CHEVRON, CHEVRON, 0, true, u"\u00ABy" },
        { "three marks", u"(((", CHEVRON, CHEVRON, 0, true, u"\u00AB(" },
        { "brackets as tall as the line", u"((y", BRACKET, BRACKET, 0, true, u"((y" },
        { "marks of two sides", u"<>y", CHEVRON, CHEVRON, 0, true, u"<>y" },
        { "heights apart", u"((y", CHEVRON, CHEVRON / 2, 0, true, u"((y" },
        { "a mark's width apart", u"<<y", CHEVRON, CHEVRON, 2 * dectest::GLYPH_WIDTH, true, u"<<y" },
        { "guillemets not on the page", u"<<y", CHEVRON, CHEVRON, 0, false, u"<<y" },
        { "no small letters measured", u"<<y", CHEVRON, CHEVRON, 0, true, u"\u00ABy", 0, CAPITALS },
        { "no small letters measured: taller marks", u"((y", XHEIGHT, XHEIGHT, 0, true, u"((y", 0, CAPITALS },
        { "no letters measured", u"((y", CHEVRON, CHEVRON, 0, true, u"\u00ABy", 0, 0 },
        { "no letters measured: brackets", u"((y", BRACKET, BRACKET, 0, true, u"((y", 0, 0 },
        { "commas as tall as chevrons", u",,.", CHEVRON, CHEVRON, 0, true, u"\u00BB." },
        { "commas of a comma's height", u",,y", XHEIGHT / 2, XHEIGHT / 2, 0, true, u",,y" },
    };
    for (const Case& c : cases) {
        Page p({ { u"he", 0 }, { c.read, 25 } });
        p.lines[p.line_index].xheight = int16_t(c.xheight);
        p.lines[p.line_index].capheight = int16_t(c.capheight);
        const int w = p.words_of()[1];
        sblob& first = p.blobs[p.words[w].leftmost_blob];
        sblob& second = p.blobs[first.right_in_word];
        first.rect.y0 = int16_t(first.rect.y1 - c.firstHeight);
        second.rect.y0 = int16_t(second.rect.y1 - c.secondHeight);
        second.rect.x0 = int16_t(second.rect.x0 + c.apart);
        second.rect.x1 = int16_t(second.rect.x1 + c.apart);
        std::vector<uint8_t> charset(DEC_CHARSET_EXTENT, 1);
        charset[0x00AB] = charset[0x00BB] = c.permitted;
        ASSERT_EQ(vek_dec_convert_guillemets(charset.data(), nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0)
            << c.name;
        EXPECT_EQ(vek_dec_mergew_sol(p.blobs, p.words[w]), c.expected) << c.name;
        EXPECT_EQ(p.words[w].nb_blobs, int(c.expected.size())) << c.name;
    }
}

// Both chevrons read in one blob: the blob's reading is the guillemet when it is no taller than
// the small letters (commas: over three fifths of them).
TEST_F(PostProcess, ABlobReadAsTwoLowChevronsIsOneGuillemet)
{
    constexpr int XHEIGHT = 20;
    struct Case {
        const char* name;
        std::u16string read;
        int height;
        std::u16string expected;
        int drop = 0; // rows the mark's foot stands below the letter's
    };
    const Case cases[] = {
        { "less-than signs", u"<<", 16, u"\u00AB" },
        { "commas hanging below the letter: a fixed-pitch low mark", u",,", 16, u",,", 5 },
        { "chevrons a little below the letter", u"<<", 16, u"\u00AB", 5 },
        { "braces", u"{{", 16, u"\u00AB" },
        { "greater-than signs", u">>", 16, u"\u00BB" },
        { "commas as tall as chevrons", u",,", 16, u"\u00BB" },
        { "commas of a low quotation mark", u",,", 8, u",," },
        { "braces taller than the small letters", u"{{", 30, u"{{" },
        { "marks of two sides", u"<>", 16, u"<>" },
    };
    for (const Case& c : cases) {
        Page p({ { u"he", 0 }, { u"*y", 25 } });
        p.lines[p.line_index].xheight = int16_t(XHEIGHT);
        const int w = p.words_of()[1];
        sblob& marks = p.blobs[p.words[w].leftmost_blob];
        marks.alternatives[0] = c.read[0], marks.alternatives[1] = c.read[1], marks.alternatives[2] = 0;
        marks.rect.y1 = int16_t(marks.rect.y1 + c.drop);
        marks.rect.y0 = int16_t(marks.rect.y1 - c.height);
        ASSERT_EQ(vek_dec_convert_guillemets(nullptr, nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0)
            << c.name;
        EXPECT_EQ(vek_dec_mergew_sol(p.blobs, p.words[w]), c.expected + u"y") << c.name;
    }
}

// Angle marks as tall as the capitals (a face's » drawn as ≫) are a guillemet only where two such
// pairs quote letters on their line, the closing pair mirrored; a lone pair is a sign.
TEST_F(PostProcess, TallAngleMarksPairedRoundAQuotationAreGuillemets)
{
    constexpr int XHEIGHT = 20, CAPITALS = 22, TALL = 24, TALLER_THAN_CAPITALS = 30; // rows
    struct Case {
        const char* name;
        std::vector<std::u16string> read, expected;
        int height = TALL;
    };
    const std::u16string R = u"\u00BB", L = u"\u00AB";
    const Case cases[] = {
        { "German quotes in one word", { u">>exit<<," }, { R + u"exit" + L + u"," } },
        { "French quotes in one word", { u"<<exit>>" }, { L + u"exit" + R } },
        { "over two words", { u">>ab", u"cd<<" }, { R + u"ab", u"cd" + L } },
        { "not mirrored", { u">>ab>>" }, { u">>ab>>" } },
        { "an opening pair alone", { u">>ab", u"cd" }, { u">>ab", u"cd" } },
        { "a closing pair first", { u"ab<<", u">>cd" }, { u"ab<<", u">>cd" } },
        { "signs set apart", { u"a", u">>", u"b", u"<<", u"c" }, { u"a", u">>", u"b", u"<<", u"c" } },
        { "parentheses", { u"((ab))" }, { u"((ab))" } },
        { "taller than the capitals", { u">>ab<<" }, { u">>ab<<" }, TALLER_THAN_CAPITALS },
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::u16string, int>> line;
        for (const std::u16string& w : c.read)
            line.push_back({ w, 25 });
        Page p(line);
        p.lines[p.line_index].xheight = int16_t(XHEIGHT);
        p.lines[p.line_index].capheight = int16_t(CAPITALS);
        const std::vector<int> ws = p.words_of();
        for (int w : ws)
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                sblob& blob = p.blobs[b];
                const std::u16string t = vek_dec_blob_text(blob);
                blob.rect.y0 = int16_t(blob.rect.y1 - (dec_is_letter(t[0]) ? XHEIGHT : c.height));
            }
        ASSERT_EQ(vek_dec_convert_guillemets(nullptr, nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0)
            << c.name;
        ASSERT_EQ(ws.size(), c.expected.size()) << c.name;
        for (size_t k = 0; k < ws.size(); ++k) {
            EXPECT_EQ(vek_dec_mergew_sol(p.blobs, p.words[ws[k]]), c.expected[k]) << c.name;
            EXPECT_EQ(p.words[ws[k]].nb_blobs, int(c.expected[k].size())) << c.name;
        }
    }
}

// Grain of a copied page beside a word, read as a period at its start or end, is half the line's
// periods between figures or less: it leaves the word. A dot as large as those, one on a line with
// no period between figures, one beside a mark and a word of a period alone stay.
TEST_F(PostProcess, SpecksReadAsPeriodsAtAWordsEdgesLeaveIt)
{
    struct Case {
        const char* name;
        std::u16string first, read; // the first word's periods are 8 x 8
        int side;                   // the ink of the second word's periods, side x side
        std::u16string expected;
    };
    const Case cases[] = {
        { "specks at both ends of a number", u"1.2", u".6.89.", 3, u"6.89" },
        { "specks half the period", u"1.2", u"ab.", 4, u"ab" },
        { "a period a little smaller", u"1.2", u"ab.", 5, u"ab." },
        { "periods of the line's size", u"1.2", u".ab.", 8, u".ab." },
        { "no period on the line to measure by", u"he", u"ab.", 3, u"ab." },
        { "a sentence's period is no measure (grain falls there too)", u"he.", u"ab.", 3, u"ab." },
        { "nor is one between letters (a poor scan's broken letter)", u"h.e", u"ab.", 3, u"ab." },
        { "after a bracket", u"1.2", u"(ab).", 3, u"(ab)." },
        { "a period alone", u"1.2", u".", 3, u"." },
    };
    for (const Case& c : cases) {
        Page p({ { c.first, 0 }, { c.read, 25 } });
        const std::vector<int> ws = p.words_of();
        for (int w : ws) {
            const int side = w == ws[0] ? 8 : c.side;
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                if (p.blobs[b].alternatives[0] == u'.') {
                    vek_rect& r = p.blobs[b].rect;
                    r.x1 = int16_t(r.x0 + side), r.y0 = int16_t(r.y1 - side);
                }
        }
        ASSERT_EQ(vek_dec_specks_read_as_dots(nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0) << c.name;
        EXPECT_EQ(vek_dec_mergew_sol(p.blobs, p.words[ws[1]]), c.expected) << c.name;
        EXPECT_EQ(p.words[ws[1]].nb_blobs, int(c.expected.size())) << c.name;
    }
}

// A comma after a word's letters before a capital, as tall as the page's periods rather than its
// commas (a fax's period smeared a row or two under the baseline), ends a sentence: a period. The
// page's own periods and commas (three of each at least) tell the sizes; a page whose commas are
// not a third taller than its periods, a mark that does not reach the letters' bottom, and a comma
// before a small letter stay.
TEST_F(PostProcess, ACommaBeforeACapitalAsTallAsThePagesPeriodsIsAPeriod)
{
    struct Case {
        const char* name;
        std::u16string word, next;
        int height, drop; // the word's comma: its rows, and how far its bottom passes the letters'
        int commas;       // the rows of the page's other commas (its periods have 8)
        std::u16string expected;
    };
    const Case cases[] = {
        { "a smeared period before a capital", u"ef,", u"Gh", 10, 2, 14, u"ef." },
        { "after a closing bracket", u"(ef),", u"Gh", 10, 2, 14, u"(ef)." },
        { "before a small letter", u"ef,", u"gh", 10, 2, 14, u"ef," },
        { "a comma of the page's height", u"ef,", u"Gh", 14, 4, 14, u"ef," },
        { "a page whose commas are as short as its periods", u"ef,", u"Gh", 9, 1, 9, u"ef," },
        { "a speck above the letters' bottom", u"ef,", u"Gh", 6, -10, 14, u"ef," },
        { "a row over a round letter's overshoot", u"ea,", u"Gh", 8, -1, 14, u"ea." },
        { "a quarter of a period over it", u"ea,", u"Gh", 8, -2, 14, u"ea." },
        { "more than a quarter over it", u"ea,", u"Gh", 8, -3, 14, u"ea," },
        { "after a figure", u"12,", u"Gh", 10, 2, 14, u"12," },
    };
    for (const Case& c : cases) {
        Page p({ { u"ab.", 0 }, { u"ab.", 25 }, { u"ab.", 25 }, { u"cd,", 25 }, { u"cd,", 25 }, { u"cd,", 25 },
            { c.word, 25 }, { c.next, 25 } });
        const std::vector<int> ws = p.words_of();
        for (int w : ws)
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                vek_rect& r = p.blobs[b].rect;
                const bool tested = w == ws[6];
                if (p.blobs[b].alternatives[0] == u'.')
                    r.y0 = int16_t(r.y1 - 8);
                else if (p.blobs[b].alternatives[0] == u',') {
                    const int drop = tested ? c.drop : c.commas - 10, height = tested ? c.height : c.commas;
                    r.y1 = int16_t(r.y1 + drop), r.y0 = int16_t(r.y1 - height);
                }
            }
        ASSERT_EQ(vek_dec_sentence_commas_by_page(nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0) << c.name;
        EXPECT_EQ(vek_dec_mergew_sol(p.blobs, p.words[ws[6]]), c.expected) << c.name;
        EXPECT_EQ(vek_dec_mergew_sol(p.blobs, p.words[ws[3]]), u"cd,") << c.name;
    }
}

// A page's three periods stand at their face's period advance; an ellipsis glyph's dots stand
// wider apart (a third of an em each against a quarter). A run of three dots whose pitch, to the
// line's small letters, is over 6/5 of the page's narrowest run is the glyph, up to 8/5 of it
// (periods spaced at a word space). In a fixed-pitch face the glyph is the narrow one: a run at
// 2/5 of the page's widest or less. Runs alike, a run alone and four dots keep their periods.
TEST_F(PostProcess, ThreeDotsWiderApartThanThePagesPeriodsAreAnEllipsis)
{
    struct Case {
        const char* name;
        std::u16string second; // the second run of dots (or a word)
        int pitch;             // its dots' pitch; the first run's is 10
        std::vector<std::u16string> expected;
    };
    const Case cases[] = {
        { "an ellipsis beside three periods", u"...", 13, { u"ame", u"...", u"man", u"\u2026", u"ear" } },
        { "dots alike", u"...", 11, { u"ame", u"...", u"man", u"...", u"ear" } },
        { "periods spaced apart", u"...", 20, { u"ame", u"...", u"man", u"...", u"ear" } },
        { "four dots", u"....", 13, { u"ame", u"...", u"man", u"....", u"ear" } },
        { "a run alone on the page", u"mar", 13, { u"ame", u"...", u"man", u"mar", u"ear" } },
        // A fixed-pitch face: its periods a cell apart, its glyph's dots a third of a cell.
        { "a glyph beside periods one a cell", u"...", 28, { u"ame", u"\u2026", u"man", u"...", u"ear" } },
        { "periods spaced at two word spaces", u"...", 24, { u"ame", u"...", u"man", u"...", u"ear" } },
    };
    constexpr int XHEIGHT = 20, DOT = 4;
    for (const Case& c : cases) {
        Page p({ { u"ame", 0 }, { u"...", 25 }, { u"man", 25 }, { c.second, 25 }, { u"ear", 25 } });
        const std::vector<int> ws = p.words_of();
        for (size_t k = 0; k < ws.size(); ++k) {
            const int pitch = k == 1 ? 10 : c.pitch;
            int x = p.words[ws[k]].rect.x0;
            for (int b = p.words[ws[k]].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                vek_rect& r = p.blobs[b].rect;
                if (p.blobs[b].alternatives[0] == u'.') {
                    r.x0 = int16_t(x), r.x1 = int16_t(x + DOT), r.y0 = int16_t(r.y1 - DOT);
                    x += pitch;
                } else {
                    r.y0 = int16_t(r.y1 - XHEIGHT);
                }
            }
        }
        ASSERT_EQ(vek_dec_ellipsis_glyphs(nullptr, nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0) << c.name;
        const std::vector<int> after = p.words_of();
        ASSERT_EQ(after.size(), c.expected.size()) << c.name;
        for (size_t k = 0; k < after.size(); ++k)
            EXPECT_EQ(vek_dec_mergew_sol(p.blobs, p.words[after[k]]), c.expected[k]) << c.name;
        for (size_t k : { size_t(1), size_t(3) }) {
            if (c.expected[k] != u"\u2026")
                continue;
            // The glyph's blob takes the three dots' ink.
            const vek_rect& r = p.blobs[p.words[after[k]].leftmost_blob].rect;
            EXPECT_EQ(r.x1 - r.x0, 2 * (k == 1 ? 10 : c.pitch) + DOT) << c.name;
            EXPECT_EQ(p.words[after[k]].nb_blobs, 1) << c.name;
        }
    }
}

// Beside a fixed-pitch face's ellipsis glyph, its periods one a cell read as words of their own
// (". . .") are one word: the blank between cells is no word space. Without the glyph on the
// page (periods spaced at word spaces) they stay apart.
TEST_F(PostProcess, PeriodsACellApartBesideAFixedPitchEllipsisAreOneWord)
{
    struct Case {
        const char* name;
        int pitch; // the lone periods' pitch; the run of three's is 10
        std::vector<std::u16string> expected;
    };
    const Case cases[] = {
        { "periods one a cell beside the glyph", 28, { u"ame", u"\u2026", u"man", u"...", u"ear" } },
        { "periods at word spaces beside periods", 20, { u"ame", u"...", u"man", u".", u".", u".", u"ear" } },
    };
    constexpr int XHEIGHT = 20, DOT = 4;
    for (const Case& c : cases) {
        Page p({ { u"ame", 0 }, { u"...", 25 }, { u"man", 25 }, { u".", 25 }, { u".", 5 }, { u".", 5 }, { u"ear", 60 } });
        const std::vector<int> ws = p.words_of();
        int lone = 0;
        for (size_t k = 0; k < ws.size(); ++k) {
            int x = k >= 3 && k <= 5 ? p.words[ws[3]].rect.x0 + c.pitch * lone++ : p.words[ws[k]].rect.x0;
            for (int b = p.words[ws[k]].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                vek_rect& r = p.blobs[b].rect;
                if (p.blobs[b].alternatives[0] == u'.') {
                    r.x0 = int16_t(x), r.x1 = int16_t(x + DOT), r.y0 = int16_t(r.y1 - DOT);
                    p.words[ws[k]].rect.x0 = std::min(p.words[ws[k]].rect.x0, r.x0);
                    p.words[ws[k]].rect.x1 = r.x1;
                    x += 10;
                } else {
                    r.y0 = int16_t(r.y1 - XHEIGHT);
                }
            }
        }
        ASSERT_EQ(vek_dec_ellipsis_glyphs(nullptr, nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0) << c.name;
        const std::vector<int> after = p.words_of();
        ASSERT_EQ(after.size(), c.expected.size()) << c.name;
        for (size_t k = 0; k < after.size(); ++k)
            EXPECT_EQ(vek_dec_mergew_sol(p.blobs, p.words[after[k]]), c.expected[k]) << c.name;
    }
}

// Grain set apart after a word, a word of one period a third of the line's periods between
// figures or less, leaves the line; a larger one, one after a mark and one on a line with no such
// period to measure by stay.
TEST_F(PostProcess, ASpeckReadAsAPeriodAloneAfterAWordLeavesTheLine)
{
    struct Case {
        const char* name;
        std::u16string first, before; // the first word's periods are 9 x 9
        int side;                     // the lone period's ink, side x side
        size_t words;                 // left on the line
    };
    const Case cases[] = {
        { "a speck a third of the periods", u"1.2", u"ab", 3, 3 },
        { "a dot a little larger", u"1.2", u"ab", 4, 4 },
        { "no period between figures to measure by", u"he", u"ab", 3, 4 },
        { "after a bracket", u"1.2", u"(ab)", 3, 4 },
    };
    for (const Case& c : cases) {
        Page p({ { c.first, 0 }, { c.before, 25 }, { u".", 45 }, { u"cd", 60 } });
        for (int w : p.words_of())
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                if (p.blobs[b].alternatives[0] == u'.') {
                    const int side = w == p.words_of()[0] ? 9 : c.side;
                    vek_rect& r = p.blobs[b].rect;
                    r.x1 = int16_t(r.x0 + side), r.y0 = int16_t(r.y1 - side);
                }
        ASSERT_EQ(vek_dec_specks_read_as_dots(nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0) << c.name;
        const std::vector<int> ws = p.words_of();
        ASSERT_EQ(ws.size(), c.words) << c.name;
        EXPECT_EQ(vek_dec_mergew_sol(p.blobs, p.words[ws.back()]), u"cd") << c.name;
    }
}

// A hyphen read at a word's end whose blob is a dot, about as wide as tall, is the period a face
// sets raised; a bar, a hyphen inside a word or alone, and a speck stay.
TEST_F(PostProcess, ADotReadAsAHyphenAtAWordsEndIsAPeriod)
{
    struct Case {
        const char* name;
        std::u16string read;
        int width, height; // the last blob's ink
        std::u16string expected;
    };
    const Case cases[] = {
        { "a square dot", u"ab-", 8, 8, u"ab." },
        { "a dot a quarter wider than tall", u"ab-", 10, 8, u"ab." },
        { "a hyphen's bar", u"ab-", 16, 5, u"ab-" },
        { "a short thick hyphen", u"ab-", 11, 8, u"ab-" },
        { "a speck", u"ab-", 2, 2, u"ab-" },
        { "a speck a seventh of the letter wide", u"ab-", 4, 4, u"ab-" },
        { "a block the letters' height", u"ab-", 20, 20, u"ab-" },
        { "after a digit", u"12-", 8, 8, u"12-" },
        { "a word of a hyphen alone", u"-", 8, 8, u"-" },
    };
    for (const Case& c : cases) {
        Page p({ { u"he", 0 }, { c.read, 25 } });
        const int w = p.words_of()[1];
        int last = p.words[w].leftmost_blob;
        while (p.blobs.live(p.blobs[last].right_in_word))
            last = p.blobs[last].right_in_word;
        vek_rect& r = p.blobs[last].rect;
        r.x1 = int16_t(r.x0 + c.width), r.y0 = int16_t(r.y1 - 10 - c.height), r.y1 = int16_t(r.y1 - 10);
        ASSERT_EQ(vek_dec_dot_read_as_hyphen(nullptr, nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0)
            << c.name;
        EXPECT_EQ(vek_dec_mergew_sol(p.blobs, p.words[w]), c.expected) << c.name;
    }
}

// A blob the classifier left unread whose ink is a hyphen's bar in the middle of the small
// letters' rows is a hyphen; a dot, an underscore, a mark over the letters, a dash's length, a
// thick block and a blob read as something stay.
TEST_F(PostProcess, AnUnreadBarInTheSmallLettersMiddleIsAHyphen)
{
    const char16_t R = char16_t(DEC_REJECT);
    struct Case {
        const char* name;
        std::u16string read; // the middle word: its unread blob (or its read one) takes the ink
        int width, y0, y1;   // that blob's ink, in rows of the line (small letters in 10..30)
        std::u16string expected;
    };
    const Case cases[] = {
        { "a bar between quotes", std::u16string(u"\u201D") + R + u"\u201D", 12, 18, 22, u"\u201D-\u201D" },
        { "a bar alone", std::u16string(1, R), 12, 18, 22, u"-" },
        { "a bar a little low", std::u16string(1, R), 10, 21, 24, u"-" },
        { "a dot", std::u16string(1, R), 5, 18, 23, std::u16string(1, R) },
        { "on the baseline", std::u16string(1, R), 12, 27, 30, std::u16string(1, R) },
        { "over the letters", std::u16string(1, R), 12, 4, 8, std::u16string(1, R) },
        { "a dash's length", std::u16string(1, R), 24, 18, 22, std::u16string(1, R) },
        { "a thick block", std::u16string(1, R), 16, 16, 24, std::u16string(1, R) },
        { "read as a tilde", u"~", 12, 18, 22, u"~" },
    };
    for (const Case& c : cases) {
        Page p({ { u"name", 0 }, { c.read, 25 }, { u"one", 25 } });
        const std::vector<int> ws = p.words_of();
        for (int w : ws)
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                p.blobs[b].rect.y0 = int16_t(p.blobs[b].rect.y0 + 10); // small letters' height alone
        int mark = p.words[ws[1]].leftmost_blob;
        while (p.blobs.live(p.blobs[mark].right_in_word) && p.blobs[mark].alternatives[0] != R
               && p.blobs[mark].alternatives[0] != u'~')
            mark = p.blobs[mark].right_in_word;
        vek_rect& r = p.blobs[mark].rect;
        r.x1 = int16_t(r.x0 + c.width), r.y0 = int16_t(c.y0), r.y1 = int16_t(c.y1);
        ASSERT_EQ(vek_dec_unread_bar_as_hyphen(nullptr, nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0)
            << c.name;
        EXPECT_EQ(vek_dec_mergew_sol(p.blobs, p.words[ws[1]]), c.expected) << c.name;
    }
}

TEST_F(PostProcess, ForcedReadingsAreLoggedWhenThePostProcessingFlagIsSet)
{
    const std::u16string strokes2(2, char16_t(DEC_STROKE));
    Lexicon german({"Haus"}, 2);
    const Env env(vek_lex_set_env(german.get()));
    ASSERT_TRUE(env);
    struct Case {
        const char* name;
        std::function<void(Page&, const VekError*)> pass;
        std::vector<std::pair<std::u16string, int>> line;
        std::string logged;
    };
    const auto lone = [&](std::vector<std::u16string> shape) {
        return [this, shape](Page& p, const VekError* e) {
            shape_of(p, p.words_of()[1], 7, shape, 1);
            ASSERT_EQ(vek_dec_single_blob(e, p.words, p.blobs, p.lines, p.cells, p.zones, library(), nullptr), 0);
        };
    };
    const auto raised = [](int position) {
        return [position](Page& p, const VekError* e) {
            int b = p.words[p.words_of()[0]].leftmost_blob;
            for (int k = 0; k < position; ++k)
                b = p.blobs[b].right_in_word;
            p.blobs[b].style = BLOB_SUPERSCRIPT;
            ASSERT_EQ(vek_dec_post_sscript(nullptr, e, p.words, p.blobs, p.cells, p.lines, p.zones), 0);
        };
    };
    const Case cases[] = {
        {"lone 0 read as o", lone({u"0", u"o"}), {{u"cat", 0}, {u"0", 25}, {u"dog", 25}},
         "<DEC_PPROC Description=\"SingleBlob_0_O\" WORD_ID=\"1\" FromSol=\"0\">O</DEC_PPROC>\n"},
        {"lone 1 read as two strokes", lone({u"1", strokes2}), {{u"cat", 0}, {u"1", 25}, {u"dog", 25}},
         "<DEC_PPROC Description=\"SingleBlob_1_I\" WORD_ID=\"1\" FromSol=\"1\">II</DEC_PPROC>\n"},
        {"two commas",
         [&](Page& p, const VekError* e) {
             sblob& q = p.blobs[p.words[p.words_of()[1]].leftmost_blob];
             q.alternatives[0] = u',', q.alternatives[1] = u',', q.alternatives[2] = 0;
             ASSERT_EQ(
                 vek_dec_convert_quotation(nullptr, e, env.get(), p.lines, p.words, p.blobs, p.cells, p.zones), 0);
         },
         {{u"er", 0}, {u"s", 25}, {u"Haus", 0}},
         "<DEC_PPROC Description=\"ConvertQuotationMark\" WORD_ID=\"1\" FromSol=\",,\">\xE2\x80\x9E</DEC_PPROC>\n"},
        {"raised o after N", raised(1), {{u"No", 0}},
         "<DEC_PPROC Description=\"SSCRIPT_DEGREE\" WORD_ID=\"0\" FromSol=\"o\">\xC2\xB0</DEC_PPROC>\n"},
        // Both neighbours speak for the degree sign: each test forces it on its own.
        {"raised o between a digit and C", raised(1), {{u"2oC", 0}},
         "<DEC_PPROC Description=\"SSCRIPT_DEGREE\" WORD_ID=\"0\" FromSol=\"o\">\xC2\xB0</DEC_PPROC>\n"
         "<DEC_PPROC Description=\"SSCRIPT_DEGREE\" WORD_ID=\"0\" FromSol=\"\xC2\xB0\">\xC2\xB0</DEC_PPROC>\n"},
    };
    for (const Case& c : cases) {
        for (const int flags : {LOG_POSTPROCESS, LOG_ALTERNATIVES | LOG_PATHS, 0}) {
            auto log = std::make_shared<Capture>(flags);
            const VekError error(log);
            Page p(c.line);
            c.pass(p, &error);
            EXPECT_EQ(log->captured, flags & LOG_POSTPROCESS ? c.logged : "") << c.name << ", flags " << flags;
        }
        // Without an error context the reading is forced all the same.
        Page p(c.line);
        c.pass(p, nullptr);
        Page logged(c.line);
        auto log = std::make_shared<Capture>(LOG_POSTPROCESS);
        const VekError error(log);
        c.pass(logged, &error);
        EXPECT_EQ(p.texts(), logged.texts()) << c.name;
    }
}

TEST_F(PostProcess, LoggedTextsAreEscapedAndWrittenAsUtf8)
{
    struct Case {
        std::u16string from, to;
        const char* tag;
        std::string logged;
    };
    const Case cases[] = {
        {u"\"<&\u00E9", u"\u201E", "A&B<C>",
         "<DEC_PPROC Description=\"A&amp;B&lt;C&gt;\" WORD_ID=\"5\" FromSol=\"\"&lt;&amp;\xC3\xA9\">"
         "\xE2\x80\x9E</DEC_PPROC>\n"},
        {u"", u"O", "Empty", "<DEC_PPROC Description=\"Empty\" WORD_ID=\"5\" FromSol=\"~\">O</DEC_PPROC>\n"},
        {std::u16string(1, char16_t(DEC_STROKE)), u"\u00B0>", "Stroke",
         "<DEC_PPROC Description=\"Stroke\" WORD_ID=\"5\" FromSol=\"|\">\xC2\xB0&gt;</DEC_PPROC>\n"},
    };
    for (const Case& c : cases) {
        auto log = std::make_shared<Capture>(LOG_POSTPROCESS);
        const VekError error(log);
        sblob b;
        b.word = 5;
        std::copy(c.from.begin(), c.from.end(), b.alternatives);
        b.nb_alternatives = 1;
        ASSERT_EQ(vek_dec_pproc_update_blob(c.to, c.tag, b, &error), 0);
        EXPECT_EQ(log->captured, c.logged) << c.tag;
        EXPECT_EQ(vek_dec_blob_text(b), c.to) << c.tag;
    }
}

TEST_F(PostProcess, RaisedOBecomesTheDegreeSignBesideNumbersAndUnits)
{
    struct Case {
        const char* name;
        std::u16string word;
        int raised;       // the position of the raised o
        bool raisedDigit; // the blob before it raised too
        bool degree;
    };
    const Case cases[] = {
        {"after N", u"No", 1, false, true},
        {"before C", u"oC", 0, false, true},
        {"after a digit", u"20o", 2, false, true},
        {"after a raised digit", u"2o", 1, true, false},
        {"after a letter", u"to", 1, false, false},
    };
    for (const Case& c : cases) {
        Page p({{c.word, 0}});
        const int w = p.words_of()[0];
        int b = p.words[w].leftmost_blob;
        for (int k = 0; k < c.raised; ++k)
            b = p.blobs[b].right_in_word;
        p.blobs[b].style = BLOB_SUPERSCRIPT;
        if (c.raisedDigit)
            p.blobs[p.blobs[b].left_in_word].style = BLOB_SUPERSCRIPT;
        ASSERT_EQ(vek_dec_post_sscript(nullptr, nullptr, p.words, p.blobs, p.cells, p.lines, p.zones), 0);
        EXPECT_EQ(p.blobs[b].alternatives[0] == 0x00B0, c.degree) << c.name;
        EXPECT_EQ((p.blobs[b].style & BLOB_SUPERSCRIPT) == 0, c.degree) << c.name;
    }
}

// Lines of words split at spaces; the first word of each later line follows the previous line.
Page page_of(const std::vector<std::u16string>& lines)
{
    const auto words = [](const std::u16string& line) {
        std::vector<std::pair<std::u16string, int>> out;
        size_t start = 0;
        while (start <= line.size()) {
            size_t end = line.find(u' ', start);
            if (end == std::u16string::npos)
                end = line.size();
            out.emplace_back(line.substr(start, end - start), out.empty() ? 0 : 25);
            start = end + 1;
        }
        return out;
    };
    Page p(words(lines.front()));
    for (size_t i = 1; i < lines.size(); ++i)
        p.add_line(words(lines[i]));
    return p;
}

std::string joined(const Page& p)
{
    std::string out;
    for (int l = p.zones[p.zone].first_child; p.lines.live(l); l = p.lines[l].next_in_parent) {
        for (const std::string& t : p.texts(l))
            out += (out.empty() || out.back() == '/' ? "" : " ") + t;
        out += "/";
    }
    return out;
}

// The blob read '#' on the page's first line and its mark, the blob read one of `marks` (-1 where
// there is none); the others read one of `small` (any, where it is empty) made small letters, their
// top at row 10.
std::pair<int, int> glued_and_mark(Page& p, std::u16string_view marks, std::u16string_view small = {})
{
    int glued = -1, mark = -1;
    for (int w : p.words_of(p.zones[p.zone].first_child))
        for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
            sblob& B = p.blobs[b];
            const char16_t c = char16_t(B.alternatives[0]);
            if (c == u'#')
                glued = b;
            else if (marks.find(c) != std::u16string_view::npos)
                mark = b;
            else if (small.empty() || small.find(c) != std::u16string_view::npos)
                B.rect.y0 = 10;
        }
    return {glued, mark};
}

// A page of lines and its text after a rule (as joined gives it).
struct LinesCase {
    const char* name;
    std::vector<std::u16string> lines;
    std::string expected;
};

// Each case's page through `rule` (which answers 0), then its text.
template <class Rule> void expect_texts_after(const std::vector<LinesCase>& cases, Rule&& rule)
{
    for (const LinesCase& c : cases) {
        Page p = page_of(c.lines);
        ASSERT_EQ(rule(p), 0) << c.name;
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
}

// Lines 30 rows high, 40 apart; letters 10 columns wide. The mark is the first blob reading "_"
// of the first line (its text made `markText` when given); the letter under its middle on the
// next line begins at `letterTop` (40: where the fixture draws it).
TEST_F(PostProcess, AnUnderscoreThatIsAMarkOfTheLineBelowIsDropped)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> lines;
        vek_rect mark;
        int letterTop;
        std::string expected;
        const char16_t* markText = nullptr;
    };
    const Case cases[] = {
        {"the tilde of the letter below", {u"nem O_, 1", u"EXPRESSAO"}, {65, 75, 26, 30}, 33,
         "nem O, 1/EXPRESSAO/"},
        {"a word of the mark alone", {u"ou 0, _ 2", u"se EXPRESSAO"}, {90, 100, 26, 30}, 33, "ou 0, 2/se EXPRESSAO/"},
        {"the mark first in a word", {u"ou 0, _2", u"se EXPRESSAO"}, {90, 100, 26, 30}, 33, "ou 0, 2/se EXPRESSAO/"},
        {"the mark and a comma in one blob", {u"nem O_", u"EXPRESSAO"}, {65, 75, 18, 30}, 33, "nem O,/EXPRESSAO/",
         u"_,"},
        {"an underscore a line's leading above the letters", {u"nem O_, 1", u"EXPRESSAO"}, {65, 75, 26, 30}, 40,
         "nem O_, 1/EXPRESSAO/"},
        {"wider than a letter and a half", {u"nem O_, 1", u"EXPRESSAO"}, {60, 80, 26, 30}, 33,
         "nem O_, 1/EXPRESSAO/"},
        {"too tall for a mark", {u"nem O_, 1", u"EXPRESSAO"}, {65, 75, 15, 30}, 33, "nem O_, 1/EXPRESSAO/"},
        {"over a digit", {u"nem O_, 1", u"12345678"}, {65, 75, 26, 30}, 33, "nem O_, 1/12345678/"},
        {"in the upper half of its line", {u"nem O_, 1", u"EXPRESSAO"}, {65, 75, 14, 30}, 33,
         "nem O_., 1/EXPRESSAO/", u"_."},
        {"the zone's last line", {u"nem O_, 1"}, {65, 75, 26, 30}, 33, "nem O_, 1/"},
    };
    for (const Case& c : cases) {
        Page p = page_of(c.lines);
        const int first = p.zones[p.zone].first_child;
        int mark = -1;
        for (int w : p.words_of(first))
            for (int b = p.words[w].leftmost_blob; mark < 0 && p.blobs.live(b); b = p.blobs[b].right_in_word)
                if (p.blobs[b].alternatives[0] == u'_')
                    mark = b;
        ASSERT_GE(mark, 0) << c.name;
        p.blobs[mark].rect = c.mark;
        if (c.markText)
            std::copy_n(c.markText, std::char_traits<char16_t>::length(c.markText), p.blobs[mark].alternatives);
        const int middle = (c.mark.x0 + c.mark.x1) / 2;
        if (p.lines.live(p.lines[first].next_in_parent))
            for (int w : p.words_of(p.lines[first].next_in_parent))
                for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                    if (p.blobs[b].rect.x0 <= middle && middle < p.blobs[b].rect.x1)
                        p.blobs[b].rect.y0 = int16_t(c.letterTop);
        ASSERT_EQ(vek_dec_marks_of_the_line_below(nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0) << c.name;
        EXPECT_EQ(joined(p), c.expected) << c.name;
        // The lists stay whole: every word of the line counted, each word's blobs and box its own.
        int items = 0;
        for (int w : p.words_of(first)) {
            ++items;
            int blobs = 0, x0 = 10000, x1 = -1;
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                ++blobs, x0 = std::min<int>(x0, p.blobs[b].rect.x0), x1 = std::max<int>(x1, p.blobs[b].rect.x1);
                EXPECT_EQ(p.blobs[b].word, w);
            }
            EXPECT_EQ(blobs, p.words[w].nb_blobs) << c.name;
            EXPECT_EQ(p.words[w].rect.x0, x0) << c.name;
            EXPECT_EQ(p.words[w].rect.x1, x1) << c.name;
            EXPECT_EQ(p.blobs[p.words[w].rightmost_blob].word, w) << c.name;
        }
        EXPECT_EQ(items, p.lines[first].nb_items) << c.name;
    }
}

TEST_F(PostProcess, ALoneLookAlikeOfADigitAmongNumbersIsTheDigit)
{
    const std::vector<LinesCase> cases = {
        { "statuses on the line", { u"saida O se iguais, 1 se" }, "saida 0 se iguais, 1 se/" },
        { "a speck after it", { u"nem O_, 1 se" }, "nem 0_, 1 se/" },
        { "a number on the next line", { u"saida e O se", u"nem 2 se" }, "saida e 0 se/nem 2 se/" },
        { "a number on the line before", { u"de 2 se", u"saida e O." }, "de 2 se/saida e 0./" },
        { "O starting a sentence stays", { u"iguais. O estado 2" }, "iguais. O estado 2/" },
        { "O starting the line after a sentence", { u"fim 2.", u"O estado" }, "fim 2./O estado/" },
        { "O without a number stays", { u"disponiveis, ou O", u"para usar" }, "disponiveis, ou O/para usar/" },
        { "a number two lines away is too far", { u"de 2 se", u"casa", u"e O se" }, "de 2 se/casa/e O se/" },
        { "I among numbers", { u"iguais, I se 2" }, "iguais, 1 se 2/" },
        { "I without a number stays", { u"iguais, I se" }, "iguais, I se/" },
        { "I numbering a sentence", { u"impresion. I Un simple" }, "impresion. 1 Un simple/" },
        { "I first on its line before a capital", { u"I Avviso: e" }, "1 Avviso: e/" },
        { "I inside a sentence before a capital", { u"de I Un" }, "de I Un/" },
        { "O numbering a sentence stays", { u"fin. O Un" }, "fin. O Un/" },
        { "a lone l", { u"than l allows" }, "than 1 allows/" },
        { "a list number l.", { u"allowed.", u"l. Please" }, "allowed./1. Please/" },
        { "(l) in parentheses", { u"see (l) here" }, "see (1) here/" },
        { "l after a number: a unit", { u"add 5 l water" }, "add 5 l water/" },
        { "l after a number's comma: the list's next figure", { u"nor 0, l if" }, "nor 0, 1 if/" },
        { "l after a number's semicolon", { u"is 0; l if" }, "is 0; 1 if/" },
        { "l after a decimal quantity: its unit", { u"add 2,5 l water" }, "add 2,5 l water/" },
        { "an option -l stays", { u"essere -l STRINGA" }, "essere -l STRINGA/" },
        { "an elision l' stays", { u"l'arte e 2" }, "l'arte e 2/" },
        { "a word is no look-alike", { u"Il 2 lO" }, "Il 2 lO/" },
    };
    expect_texts_after(cases, [](Page& p) {
        return vek_dec_lone_digits_among_numbers(nullptr, nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr,
            vek_dec_number_words(p.words, p.blobs));
    });
}

TEST_F(PostProcess, ALoneCapitalDrawnLikeAFigureAfterANumbersCommaIsTheListsNextFigure)
{
    const std::vector<LinesCase> cases = {
        { "an S after a number's comma", { u"letzten 1, S und 15" }, "letzten 1, 5 und 15/" },
        { "each capital its figure", { u"3; Z, 4, B oder 7, G" }, "3; 2, 4, 8 oder 7, 6/" },
        { "a closing bracket after it", { u"(1, S)" }, "(1, 5)/" },
        { "an abbreviation's period", { u"Kapitel 1, S. 5" }, "Kapitel 1, S. 5/" },
        { "no comma after the number", { u"Teil 1 S und" }, "Teil 1 S und/" },
        { "a word before it, not a number", { u"Vitamine A, B und C" }, "Vitamine A, B und C/" },
        { "a decimal number is no list's", { u"1,5, S und" }, "1,5, S und/" },
        { "a word of two capitals", { u"1, SZ und" }, "1, SZ und/" },
        { "another capital", { u"1, E und" }, "1, E und/" },
    };
    expect_texts_after(cases, [](Page& p) {
        return vek_dec_listed_capital_figures(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr);
    });
    std::vector<uint8_t> noFive(DEC_CHARSET_EXTENT, 1);
    noFive[u'5'] = 0;
    Page p = page_of({ u"1, S und" });
    ASSERT_EQ(vek_dec_listed_capital_figures(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, noFive.data()), 0);
    EXPECT_EQ(joined(p), "1, S und/") << "the page lacks the figure";
}

TEST_F(PostProcess, ALoneOInsideASentenceIsAZeroWhereItIsDrawnAsOne)
{
    // Each blob 30 rows high; the lone O given `width`, the wide capitals of the other words
    // (O, D, H, N) `capitals` (0: the fixture's own, 10), the line's x-height `xheight` (0: unknown).
    struct Case {
        const char* name;
        std::vector<std::u16string> lines;
        int width, capitals, xheight;
        std::string expected;
    };
    const Case cases[] = {
        { "narrower than tall, no capital about", { u"Exit status is O if" }, 22, 0, 0, "Exit status is 0 if/" },
        { "as wide as tall: the letter", { u"Exit status is O if" }, 30, 0, 0, "Exit status is O if/" },
        { "too narrow for a round letter", { u"Exit status is O if" }, 12, 0, 0, "Exit status is O if/" },
        { "narrower than the line's capitals", { u"Si MODE est O" }, 24, 30, 0, "Si MODE est 0/" },
        { "as wide as the capitals: a monospaced O", { u"Si MODE est O" }, 24, 25, 0, "Si MODE est O/" },
        { "round for a zero but narrower than the capitals", { u"Si MODE est O" }, 26, 30, 0, "Si MODE est 0/" },
        { "narrower than the capitals of the line before", { u"the MODE", u"is O if" }, 24, 30, 0,
            "the MODE/is 0 if/" },
        { "the capitals of a word of one letter are no measure", { u"D is O if" }, 22, 24, 0, "D is 0 if/" },
        { "another lone O and its comma are no measure", { u"is O, or O if" }, 22, 22, 0, "is 0, or 0 if/" },
        { "narrower than the square capitals", { u"HAND is O if" }, 24, 30, 0, "HAND is 0 if/" },
        { "as wide as the H of a serif font", { u"HAND is O if" }, 26, 29, 0, "HAND is O if/" },
        { "an initial keeps its letter", { u"by O. Henry" }, 22, 0, 0, "by O. Henry/" },
        { "a period after a bracket ends the sentence", { u"(default O). Then" }, 22, 0, 0, "(default 0). Then/" },
        { "starting a sentence: the article", { u"iguais. O estado" }, 22, 0, 0, "iguais. O estado/" },
        { "well above the small letters", { u"Exit status is O if" }, 22, 0, 20, "Exit status is 0 if/" },
        { "no taller than the small letters", { u"Exit status is O if" }, 22, 0, 27, "Exit status is O if/" },
        { "as wide as the line's O, a number on the line before", { u"the year 2038.", u"ODIO is O if" }, 29, 30, 0,
            "the year 2038./ODIO is O if/" },
        { "as wide as the line's O, a number on its line", { u"ODIO is O if 2" }, 29, 30, 0, "ODIO is 0 if 2/" },
        { "narrower than the line's O, a number on the line before", { u"the year 2038.", u"ODIO is O if" }, 24, 30,
            0, "the year 2038./ODIO is 0 if/" },
        { "one O on the line is too few to measure, a number on the line before", { u"the year 2038.", u"MODE is O if" },
            29, 30, 0, "the year 2038./MODE is 0 if/" },
    };
    for (const Case& c : cases) {
        Page p = page_of(c.lines);
        for (int l = p.zones[p.zone].first_child; p.lines.live(l); l = p.lines[l].next_in_parent) {
            p.lines[l].xheight = int16_t(c.xheight);
            for (int w : p.words_of(l))
                for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                    sblob& B = p.blobs[b];
                    // The word's O, alone but for marks after it.
                    int letters = 0;
                    for (int o = p.words[w].leftmost_blob; p.blobs.live(o); o = p.blobs[o].right_in_word)
                        letters += std::u16string_view(u"().,").find(char16_t(p.blobs[o].alternatives[0]))
                            == std::u16string_view::npos;
                    const bool lone = letters == 1 && (B.alternatives[0] == u'O' || B.alternatives[0] == u'\u041E');
                    const bool capital
                        = std::u16string_view(u"ODHN").find(char16_t(B.alternatives[0])) != std::u16string_view::npos;
                    if (lone || (capital && c.capitals > 0))
                        B.rect.x1 = int16_t(B.rect.x0 + (lone ? c.width : c.capitals));
                }
        }
        ASSERT_EQ(vek_dec_lone_digits_among_numbers(nullptr, nullptr, p.words, p.blobs, p.lines, p.cells, p.zones,
                      nullptr, vek_dec_number_words(p.words, p.blobs)),
            0);
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
    // The O of the Greek and Cyrillic alphabets alike; the article starting a sentence stays.
    struct Lone {
        std::u16string before, after;
        bool zero;
    };
    const Lone lones[] = {
        { u"\u03AD\u03BE\u03BF\u03B4\u03BF\u03C2 \u03B5\u03AF\u03BD\u03B1\u03B9", u"\u03B1\u03BD", true },
        { u"\u03C3\u03C6\u03AC\u03BB\u03BC\u03B1\u03C4\u03B1.", u"\u03B4\u03B9\u03B1", false },
    };
    for (const char16_t o : { u'\u039F', u'\u041E' })
        for (const Lone& c : lones) {
            Page p = page_of({ c.before + u' ' + o + u' ' + c.after });
            const int b = p.words[p.words_of()[c.before.find(u' ') == std::u16string::npos ? 1 : 2]].leftmost_blob;
            ASSERT_EQ(p.blobs[b].alternatives[0], o);
            p.blobs[b].rect.x1 = int16_t(p.blobs[b].rect.x0 + 22);
            ASSERT_EQ(vek_dec_lone_digits_among_numbers(nullptr, nullptr, p.words, p.blobs, p.lines, p.cells, p.zones,
                          nullptr, vek_dec_number_words(p.words, p.blobs)),
                0);
            EXPECT_EQ(vek_dec_blob_text(p.blobs[b]), c.zero ? u"0" : std::u16string(1, o)) << int(o) << " " << c.zero;
        }
}

// Every blob of the page read `shape` made `width` wide, and those read one of `capitals` made
// `capitalsWidth` wide (0: left as the fixture drew them).
void set_widths(Page& p, char16_t shape, int width, std::u16string_view capitals, int capitalsWidth)
{
    for (int l = p.zones[p.zone].first_child; p.lines.live(l); l = p.lines[l].next_in_parent)
        for (int w : p.words_of(l))
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                sblob& B = p.blobs[b];
                if (B.alternatives[0] == shape)
                    B.rect.x1 = int16_t(B.rect.x0 + width);
                else if (capitalsWidth > 0 && capitals.find(char16_t(B.alternatives[0])) != std::u16string_view::npos)
                    B.rect.x1 = int16_t(B.rect.x0 + capitalsWidth);
            }
}

TEST_F(PostProcess, ALoneZeroAmongWordsDrawnAsAnOIsTheLetter)
{
    // Each blob 30 rows high; the lone 0 given `width`, the capitals O, D, H, N of the other words
    // `capitals` (0: the fixture's own, 10).
    struct Case {
        const char* name;
        std::vector<std::u16string> lines;
        int width, capitals;
        std::string expected;
    };
    const Case cases[] = {
        {"as wide as tall", {u"se definite, o 0 per"}, 30, 0, "se definite, o O per/"},
        {"narrower than tall: a zero", {u"se definite, o 0 per"}, 26, 0, "se definite, o 0 per/"},
        {"a number on the line", {u"se definite, o 0 per 2"}, 30, 0, "se definite, o 0 per 2/"},
        {"a number on the next line", {u"se definite, o 0 per", u"e 2 se"}, 30, 0, "se definite, o 0 per/e 2 se/"},
        {"after no word of letters", {u"0 per"}, 30, 0, "0 per/"},
        {"as wide as the line's O", {u"ODIO o 0 per"}, 29, 30, "ODIO o O per/"},
        {"narrower than the line's O", {u"ODIO o 0 per"}, 26, 30, "ODIO o 0 per/"},
        {"in parentheses", {u"o (0) per"}, 30, 0, "o (O) per/"},
        // A number beside tells nothing against the font's own O; one on the line still may.
        {"as wide as the line's O, a number on the line before", {u"e 2038.", u"ODIO o 0 per"}, 29, 30,
         "e 2038./ODIO o O per/"},
        {"as wide as the line's O, a number on its line", {u"ODIO o 0 per 2"}, 29, 30, "ODIO o 0 per 2/"},
        {"as wide as tall, no O to measure, a number on the line before", {u"e 2038.", u"se definite, o 0 per"}, 30,
         0, "e 2038./se definite, o 0 per/"},
    };
    for (const Case& c : cases) {
        Page p = page_of(c.lines);
        set_widths(p, u'0', c.width, u"ODHN", c.capitals);
        ASSERT_EQ(vek_dec_lone_zeros_drawn_as_o(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr,
                      vek_dec_number_words(p.words, p.blobs)),
            0);
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
}

TEST_F(PostProcess, ALoneZeroOrOOfTheSmallLettersHeightAmongWordsIsTheLetterO)
{
    // Each blob 30 rows high but the lone 0 or O, `height` rows from the base line; the line's
    // x-height 30 (the small letters').
    struct Case {
        const char* name;
        std::vector<std::u16string> lines;
        int height;
        std::string expected;
    };
    const Case cases[] = {
        { "a zero of the small letters' height", { u"stub 0 on-card" }, 31, "stub o on-card/" },
        { "followed by a comma", { u"NOMEUTENTE 0, se" }, 30, "NOMEUTENTE o, se/" },
        { "a capital O of the small letters' height", { u"stub O on-card" }, 29, "stub o on-card/" },
        { "at a line's end", { u"per creare 0", u"verificare tali" }, 30, "per creare o/verificare tali/" },
        { "well above the small letters: the digit", { u"stub 0 on-card" }, 40, "stub 0 on-card/" },
        { "a capital well above them", { u"stub O on-card" }, 42, "stub O on-card/" },
        { "half their height: a raised mark", { u"stub 0 on-card" }, 15, "stub 0 on-card/" },
        { "a number on the line: an old-style figure", { u"stub 0 on 2" }, 30, "stub 0 on 2/" },
        { "a number on the next line", { u"stub 0 on", u"e 12 se" }, 30, "stub 0 on/e 12 se/" },
        { "another small o is no number", { u"stub 0 on", u"e 0 se" }, 30, "stub o on/e o se/" },
        { "no word of letters beside it", { u"2 0 3" }, 30, "2 0 3/" },
    };
    for (const Case& c : cases) {
        Page p = page_of(c.lines);
        for (int l = p.zones[p.zone].first_child; p.lines.live(l); l = p.lines[l].next_in_parent) {
            p.lines[l].xheight = 30;
            for (int w : p.words_of(l)) {
                sblob& B = p.blobs[p.words[w].leftmost_blob];
                if (p.words[w].nb_blobs <= 2 && (B.alternatives[0] == u'0' || B.alternatives[0] == u'O'))
                    B.rect.y0 = int16_t(B.rect.y1 - c.height);
            }
        }
        ASSERT_EQ(vek_dec_lone_small_o(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr,
                      vek_dec_number_words(p.words, p.blobs)),
            0);
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
    // Not where the page's characters hold no o.
    std::vector<uint8_t> noO(DEC_CHARSET_EXTENT, 1);
    noO[u'o'] = 0;
    Page p = page_of({ u"stub 0 on-card" });
    p.lines[p.zones[p.zone].first_child].xheight = 30;
    ASSERT_EQ(vek_dec_lone_small_o(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, noO.data(),
                  vek_dec_number_words(p.words, p.blobs)),
        0);
    EXPECT_EQ(joined(p), "stub 0 on-card/");
}

TEST_F(PostProcess, AnIsDotBesideTheBlobItsStemJoinedMakesTheBlobReadTheI)
{
    // The word's '#' is one blob read `joined`, `width` wide from x 75 (where the fixture draws
    // the fifth letter of the line), its top 10 where it reads small letters alone (as the line's
    // other small letters stand) and 0 where it holds a tall one; its '*' the mark, drawn at `dot`
    // (columns from the joined blob's left, rows from the line's top).
    struct Case {
        const char* name;
        std::u16string line, joined;
        int width;
        vek_rect dot;
        std::string expected;
    };
    const Case cases[] = {
        {"over an m's first stem, after it", u"so beg#* se", u"m", 18, {1, 5, 2, 7}, "so begin se/"},
        {"over an m's first stem, before it", u"so beg*# se", u"m", 18, {1, 5, 2, 7}, "so begin se/"},
        {"over an rt", u"so ba#* se", u"rt", 18, {1, 5, 2, 7}, "so bait se/"},
        {"over an rn", u"so ca#* se", u"rn", 18, {1, 5, 2, 7}, "so cain se/"},
        {"over the m ending a blob of more letters", u"so Lo#* se", u"Lem", 40, {24, 28, 2, 7}, "so LoLein se/"},
        {"over the m beginning a blob of more letters", u"so #* se", u"mus", 40, {1, 5, 2, 7}, "so inus se/"},
        {"past the m's middle: a raised mark after it", u"so beg#* se", u"m", 18, {12, 16, 2, 7}, "so begm* se/"},
        {"over the first letter of a blob ending in m", u"so Lo#* se", u"Lem", 40, {1, 5, 2, 7}, "so LoLem* se/"},
        {"as low as the small letters' top", u"so beg#* se", u"m", 18, {1, 5, 8, 13}, "so begm* se/"},
        {"as wide as a letter", u"so beg#* se", u"m", 18, {0, 9, 2, 7}, "so begm* se/"},
        {"over an n", u"so beg#* se", u"n", 10, {1, 4, 2, 7}, "so begn* se/"},
        {"a blob holding an i of its own", u"so Lo#* se", u"Lim", 40, {24, 28, 2, 7}, "so LoLim* se/"},
    };
    for (const Case& c : cases) {
        Page p = page_of({c.line});
        const auto [glued, dot] = glued_and_mark(p, u"*", u"aceos");
        ASSERT_GE(glued, 0) << c.name;
        ASSERT_GE(dot, 0) << c.name;
        std::copy_n(c.joined.data(), c.joined.size(), p.blobs[glued].alternatives);
        const bool tall = c.joined.find_first_of(u"L") != std::u16string::npos;
        const int x0 = p.blobs[glued].rect.x0;
        p.blobs[glued].rect = {int16_t(x0), int16_t(x0 + c.width), int16_t(tall ? 0 : 10), 30};
        p.blobs[dot].rect = {int16_t(x0 + c.dot.x0), int16_t(x0 + c.dot.x1), c.dot.y0, c.dot.y1};
        ASSERT_EQ(vek_dec_dot_beside_joined_stem(nullptr, p.lines, p.words, p.blobs, p.cells, p.zones, nullptr), 0)
            << c.name;
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
    // Not where the page's characters hold no i.
    std::vector<uint8_t> noI(DEC_CHARSET_EXTENT, 1);
    noI[u'i'] = 0;
    Page p = page_of({u"so m*"});
    const int m = p.words[p.words_of(p.zones[p.zone].first_child)[1]].leftmost_blob;
    p.blobs[m].rect = {45, 63, 10, 30};
    p.blobs[p.blobs[m].right_in_word].rect = {46, 50, 2, 7};
    ASSERT_EQ(vek_dec_dot_beside_joined_stem(nullptr, p.lines, p.words, p.blobs, p.cells, p.zones, noI.data()), 0);
    EXPECT_EQ(joined(p), "so m*/");
}

TEST_F(PostProcess, TheDotOfAnIJoinedToItsNeighbourIsNoMarkOfItsOwn)
{
    // The word's '#' is one blob read `joined`, 22 wide from where the fixture draws it, its top 4
    // (a t's or an f's); its mark (the second blob after the '#') drawn at `dot` (columns from the
    // joined blob's left, rows from the line's top). The line's small letters stand from row 10.
    struct Case {
        const char* name;
        std::u16string line, joined;
        vek_rect dot;
        std::string expected;
    };
    const Case cases[] = {
        {"an apostrophe over the i ending a blob", u"so cos#' se", u"ti", {15, 19, 2, 6}, "so costi se/"},
        {"an apostrophe over the i opening a blob", u"so #' no", u"if", {2, 6, 2, 6}, "so if no/"},
        {"a period over the i", u"so cos#. se", u"ti", {15, 19, 2, 6}, "so costi se/"},
        {"a blob no shape read", u"so cos#\x1f se", u"ti", {15, 19, 2, 6}, "so costi se/"},
        {"the dot before the blob", u"so cos'# se", u"ti", {15, 19, 2, 6}, "so costi se/"},
        {"an apostrophe's shape: twice as tall as wide", u"so cos#' se", u"ti", {15, 19, 0, 8}, "so costi' se/"},
        {"over the letter before the i", u"so cos#' se", u"ti", {3, 7, 2, 6}, "so costi' se/"},
        {"past the blob: a mark after it", u"so cos#' se", u"ti", {21, 25, 2, 6}, "so costi' se/"},
        {"reaching down into the small letters", u"so cos#' se", u"ti", {15, 19, 8, 12}, "so costi' se/"},
        {"a blob with no dotted letter", u"so cos#' se", u"tt", {15, 19, 2, 6}, "so costt' se/"},
        {"a mark no dot is read as", u"so cos#* se", u"ti", {15, 19, 2, 6}, "so costi* se/"},
        {"a sentence's first word", u"so Cos#' se", u"ti", {15, 19, 2, 6}, "so Costi se/"},
        {"a word the lexicon does not know", u"so ces#' se", u"ti", {15, 19, 2, 6}, "so cesti' se/"},
    };
    Lexicon italian({"costi", "if"}, 5);
    const Env env(vek_lex_set_env(italian.get()));
    for (const Case& c : cases) {
        Page p = page_of({c.line});
        const auto [glued, dot] = glued_and_mark(p, u"'.*\x1f");
        ASSERT_GE(glued, 0) << c.name;
        ASSERT_GE(dot, 0) << c.name;
        std::copy_n(c.joined.data(), c.joined.size(), p.blobs[glued].alternatives);
        const int x0 = p.blobs[glued].rect.x0;
        p.blobs[glued].rect = {int16_t(x0), int16_t(x0 + 22), 4, 30};
        p.blobs[dot].rect = {int16_t(x0 + c.dot.x0), int16_t(x0 + c.dot.x1), c.dot.y0, c.dot.y1};
        ASSERT_EQ(vek_dec_dot_of_joined_i(nullptr, env.get(), p.lines, p.words, p.blobs, p.cells, p.zones), 0)
            << c.name;
        EXPECT_EQ(joined(p), c.expected) << c.name;
        // A dropped dot's rows go to the blob: the picture of its box holds the whole letter.
        if (!p.blobs.live(dot))
            EXPECT_EQ(p.blobs[glued].rect.y0, c.dot.y0) << c.name;
    }
}

// A stroke read I or l no taller than the small letter beside it is an i that lost its dot: a
// capital I and an l reach well above the small letters.
TEST_F(PostProcess, AStrokeAtTheSmallLettersHeightIsAnIWithoutItsDot)
{
    // The small letters stand from row 10 to the line's foot at 30; the stroke from `top` to `foot`.
    struct Case {
        const char* name;
        std::u16string line;
        int top, foot;
        std::string expected;
    };
    const Case cases[] = {
        { "an I opening a word", u"so In se", 10, 30, "so in se/" },
        { "an l inside a word", u"so olne se", 10, 30, "so oine se/" },
        { "a little above the small letters' top", u"so In se", 8, 30, "so in se/" },
        { "as tall as a capital", u"so In se", 0, 30, "so In se/" },
        { "as tall as an l", u"so olne se", 0, 30, "so olne se/" },
        { "reaching below the foot", u"so In se", 10, 38, "so In se/" },
        { "a word the lexicon does not know", u"so Ix se", 10, 30, "so Ix se/" },
        { "no small letter beside it", u"so I se", 10, 30, "so I se/" },
    };
    Lexicon english({ "so", "se", "in", "oine" });
    const Env env(vek_lex_set_env(english.get()));
    ASSERT_TRUE(env);
    static constexpr std::u16string_view SMALL = u"acemnorsuvwxz";
    const auto set_rows = [](Page& p, const Case& c) {
        for (int w : p.words_of(p.zones[p.zone].first_child))
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                sblob& B = p.blobs[b];
                const char16_t t = char16_t(B.alternatives[0]);
                if (SMALL.find(t) != std::u16string_view::npos)
                    B.rect.y0 = 10;
                else if (t == u'I' || t == u'l')
                    B.rect.y0 = int16_t(c.top), B.rect.y1 = int16_t(c.foot);
            }
    };
    for (const Case& c : cases) {
        Page p = page_of({ c.line });
        set_rows(p, c);
        ASSERT_EQ(vek_dec_stem_at_small_height(nullptr, env.get(), p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0)
            << c.name;
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
    // Not where the page's characters hold no i.
    std::vector<uint8_t> noI(DEC_CHARSET_EXTENT, 1);
    noI[u'i'] = 0;
    Page p = page_of({ u"so In se" });
    set_rows(p, cases[0]);
    ASSERT_EQ(vek_dec_stem_at_small_height(nullptr, env.get(), p.words, p.blobs, p.lines, p.cells, p.zones, noI.data()), 0);
    EXPECT_EQ(joined(p), "so In se/");
}

// Numbers set in lining figures beside a lone 0 of the small letters' height leave it the letter
// o: their 0, 1 and 2 stand well above the small letters, where an old-style figure's stand.
TEST_F(PostProcess, ALoneSmallOAmongLiningFiguresIsTheLetterO)
{
    // The line's x-height 30, the lone 0 of that height; the other words' digits `digits` rows.
    struct Case {
        const char* name;
        std::vector<std::u16string> lines;
        int digits;
        std::string expected;
    };
    const Case cases[] = {
        { "a lining number on the line", { u"stub 0 on 2" }, 40, "stub o on 2/" },
        { "a lining number on the next line", { u"stub 0 on", u"e 12 se" }, 40, "stub o on/e 12 se/" },
        { "old-style figures", { u"stub 0 on 2" }, 30, "stub 0 on 2/" },
        { "no 0, 1 or 2 to tell the figures", { u"stub 0 on 7" }, 40, "stub 0 on 7/" },
        { "a lining number and an old-style one", { u"stub 0 on 2", u"e 10 se" }, 0, "stub 0 on 2/e 10 se/" },
        { "after a word and its comma, a lining zero after it", { u"se definite, 0 0 per" }, 40,
            "se definite, o 0 per/" },
    };
    for (const Case& c : cases) {
        Page p = page_of(c.lines);
        int line = 0;
        for (int l = p.zones[p.zone].first_child; p.lines.live(l); l = p.lines[l].next_in_parent, ++line) {
            p.lines[l].xheight = 30;
            bool loneSeen = false; // the first lone 0 of a line is the small one
            for (int w : p.words_of(l))
                for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                    sblob& B = p.blobs[b];
                    const bool lone = line == 0 && !loneSeen && p.words[w].nb_blobs == 1 && B.alternatives[0] == u'0';
                    loneSeen = loneSeen || lone;
                    const int digits = c.digits > 0 ? c.digits : line == 0 ? 40 : 30;
                    if (lone)
                        B.rect.y0 = int16_t(B.rect.y1 - 30);
                    else if (B.alternatives[0] >= u'0' && B.alternatives[0] <= u'9')
                        B.rect.y0 = int16_t(B.rect.y1 - digits);
                }
        }
        ASSERT_EQ(vek_dec_lone_small_o(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr,
                      vek_dec_number_words(p.words, p.blobs)),
            0);
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
}

TEST_F(PostProcess, ASmallVowelNoTallerThanItsLinesShortLettersHasNoMark)
{
    constexpr int SHORT = 30, TALL = 42;
    // joined() gives each character as one byte.
    struct Case {
        const char* name;
        std::u16string line;
        int markedHeight;
        std::string expected;
    };
    const Case cases[] = {
        { "an acute the ink lacks", u"para par\u00E1 casa", 31, "para para casa/" },
        { "a grave the ink lacks", u"come l\u00E0 sono", 30, "come la sono/" },
        { "an acute over the x-height", u"para par\u00E1 casa", TALL, "para par\xE1 casa/" },
        { "a low tilde still over it", u"n\u00E3o como", 37, "n\xE3o como/" },
        { "a ring over it", u"p\u00E5 som", 39, "p\xE5 som/" },
        { "too few short letters to tell", u"l\u00E1 ll", 30, "l\xE1 ll/" },
        { "a capitals' line: the short letters measure", u"ESPRESSIONE \u00E8 nome", 40,
            "ESPRESSIONE \xE8 nome/" },
    };
    for (const Case& c : cases) {
        Page p = page_of({ c.line });
        for (int l = p.zones[p.zone].first_child; p.lines.live(l); l = p.lines[l].next_in_parent)
            for (int w : p.words_of(l))
                for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                    sblob& B = p.blobs[b];
                    const char16_t ch = char16_t(B.alternatives[0]);
                    const bool marked = ch >= 0xC0;
                    const bool isShort = std::u16string_view(u"acemnorsuvwxz").find(ch) != std::u16string_view::npos;
                    B.rect.y0 = int16_t(B.rect.y1 - (marked ? c.markedHeight : isShort ? SHORT : TALL));
                }
        ASSERT_EQ(vek_dec_marks_without_their_ink(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0);
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
}

// A bitmap of rows drawn with '#' for ink, 32 columns a word, the first column the word's high bit.
struct Drawn {
    std::vector<uint32_t> bits;
    int height = 0, width = 0;
};

Drawn drawn(const std::vector<std::string>& rows)
{
    Drawn d;
    d.height = int(rows.size());
    d.width = rows.empty() ? 0 : int(rows[0].size());
    const int wpr = (d.width + 31) / 32;
    d.bits.assign(size_t(d.height) * size_t(wpr) + 1, 0u);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            if (rows[size_t(y)][size_t(x)] == '#')
                d.bits[size_t(y) * size_t(wpr) + size_t(x / 32)] |= 0x80000000u >> (x % 32);
    return d;
}

// The body of a small a under each mark.
const std::vector<std::string> A_BODY = {
    "..######..",
    ".#......#.",
    "........#.",
    "..#######.",
    ".#......#.",
    ".#......#.",
    "..######.#",
};

std::vector<std::string> over_a(std::vector<std::string> mark, int blankRows = 1)
{
    for (int k = 0; k < blankRows; ++k)
        mark.push_back("..........");
    mark.insert(mark.end(), A_BODY.begin(), A_BODY.end());
    return mark;
}

const std::vector<std::string> RING = { "...####...", "..#....#..", "..#....#..", "...####..." };
const std::vector<std::string> DOTS = { "..##..##..", "..##..##.." };
const std::vector<std::string> ACUTE = { ".....##...", "....##....", "...##....." };
const std::vector<std::string> CIRCUMFLEX = { "....##....", "...#..#...", "..#....#.." };
// A heavy circumflex whose right arm ends a row below its left, as a scan's edge leaves it.
const std::vector<std::string> CIRCUMFLEX_UNEVEN
    = { "....###...", "....####..", "...#####..", "..###.###.", ".###....##", ".........#" };
// A ring on a stem that joins it to the body, as a small face sets it.
const std::vector<std::string> RING_ON_A_STEM
    = { "...####...", "..#....#..", "..#....#..", "...####...", "....##....", "....##...." };

TEST(MarkInk, TheMarksPiecesAndHolesTellItsKind)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        MarkInk expected;
    };
    const Case cases[] = {
        { "a ring: one piece round a hole", over_a(RING), MarkInk::Ring },
        { "a ring set on its letter by a stem", over_a(RING_ON_A_STEM, 0), MarkInk::Ring },
        { "a diaeresis: two pieces side by side", over_a(DOTS), MarkInk::TwoDots },
        { "an acute", over_a(ACUTE), MarkInk::OnePiece },
        { "a circumflex", over_a(CIRCUMFLEX), MarkInk::OnePiece },
        { "two pieces one over the other", over_a({ "..##......", "..........", ".......##." }, 1), MarkInk::OnePiece },
        { "no mark apart: the letter alone", A_BODY, MarkInk::OnePiece },
        { "nothing but a mark", RING, MarkInk::None },
        { "a heavy diaeresis run into its letter, a narrow foot under it",
            { "..##..##..", "..##..##..", "...####...", "..######..", ".########.", ".##....##.", ".##....##.",
                ".########.", "..######..", "......##.." },
            MarkInk::None },
        { "a blank picture", { "..........", "..........", ".........." }, MarkInk::None },
    };
    for (const Case& c : cases) {
        const Drawn d = drawn(c.rows);
        EXPECT_EQ(vek_dec_mark_ink(d.bits.data(), d.height, d.width), c.expected) << c.name;
    }
    EXPECT_EQ(vek_dec_mark_ink(nullptr, 10, 10), MarkInk::None);
}

const std::vector<std::string> GRAVE = { "...##.....", "....##....", ".....##..." };
const std::vector<std::string> ROUND_DOT = { "...##...", "..####..", "...##..." };
const std::vector<std::string> DIAMOND_DOT = { "...#....", "..###...", "...#...." };
// A flat face's acute, at about 20 degrees.
const std::vector<std::string> FLAT_ACUTE = { "......###.", "...####...", "###......." };
const std::vector<std::string> TILDE = { "..##...#..", ".#..###..." };
// An upright oval dot, taller than wide: no slant.
const std::vector<std::string> UPRIGHT_DOT = { "..#..", "..#..", "..#..", "..#.." };
// A diaeresis blurred into one piece: two arms below, but wide at its top.
const std::vector<std::string> DOTS_BLURRED = { ".######.", ".##..##." };
// A double-storey a whose top arch joins its bowl by a thin stroke at the right.
const std::vector<std::string> DOUBLE_STOREY_A = { "..#####...", ".##...##..", "......##..", ".......#..",
    "..######..", ".##....##.", ".##....##.", "..######.#" };

TEST(MarkStroke, AMarksShapeTellsADotFromAnAccent)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        MarkStroke expected;
    };
    const Case cases[] = {
        { "an acute rises to the right", over_a(ACUTE), MarkStroke::Acute },
        { "a grave falls to the right", over_a(GRAVE), MarkStroke::Grave },
        { "a flat face's acute", over_a(FLAT_ACUTE), MarkStroke::Acute },
        { "a circumflex: two arms under one apex", over_a(CIRCUMFLEX), MarkStroke::Circumflex },
        { "a circumflex whose arms end a row apart", over_a(CIRCUMFLEX_UNEVEN), MarkStroke::Circumflex },
        { "a round dot", over_a(ROUND_DOT), MarkStroke::Dot },
        { "a diamond dot", over_a(DIAMOND_DOT), MarkStroke::Dot },
        { "a tilde lies flat", over_a(TILDE), MarkStroke::Unknown },
        { "an upright oval dot", over_a(UPRIGHT_DOT), MarkStroke::Unknown },
        { "a diaeresis blurred into one piece", over_a(DOTS_BLURRED), MarkStroke::Unknown },
        { "a diaeresis of two pieces", over_a(DOTS), MarkStroke::Unknown },
        { "a ring", over_a(RING), MarkStroke::Unknown },
        { "a double-storey a's arch on its stem", DOUBLE_STOREY_A, MarkStroke::Unknown },
        { "no mark", A_BODY, MarkStroke::Unknown },
    };
    for (const Case& c : cases) {
        const Drawn d = drawn(c.rows);
        EXPECT_EQ(vek_dec_mark_stroke(vek_dec_mark_shape(d.bits.data(), d.height, d.width)), c.expected) << c.name;
    }
}

// The shapes' pictures the ink rules read: key -> bitmap.
std::map<int, Drawn>& shape_pictures()
{
    static std::map<int, Drawn> pictures;
    return pictures;
}

const uint32_t* fake_bitmap(stt_al*, int key, uint16_t* height, uint16_t* width, int* status)
{
    const auto it = shape_pictures().find(key);
    *status = it == shape_pictures().end() ? -1 : 0;
    if (*status != 0)
        return nullptr;
    *height = uint16_t(it->second.height), *width = uint16_t(it->second.width);
    return it->second.bits.data();
}

TEST_F(PostProcess, AVowelsMarkIsReadByItsInk)
{
    VekStages t = vek_stages();
    t.alprobmp = fake_bitmap;
    vek_stages_install(t);
    // The word's marked letter drawn with `mark` over an a.
    struct Case {
        const char* name;
        std::u16string word;
        std::vector<std::string> mark;
        std::u16string expected;
    };
    const Case cases[] = {
        { "a ring read as a diaeresis", u"l\u00E4nga", RING, u"l\u00E5nga" },
        { "a ring on a stem read as a diaeresis", u"h\u00E4l", RING_ON_A_STEM, u"h\u00E5l" },
        { "a ring read as a circumflex", u"n\u00E2", RING, u"n\u00E5" },
        { "a ring read as a grave", u"p\u00E0", RING, u"p\u00E5" },
        { "a capital's ring", u"N\u00C4R", RING, u"N\u00C5R" },
        { "a diaeresis read as a ring", u"h\u00E5r", DOTS, u"h\u00E4r" },
        { "a diaeresis read as one", u"h\u00E4r", DOTS, u"h\u00E4r" },
        { "an acute stays", u"\u00E1s", ACUTE, u"\u00E1s" },
        { "a circumflex stays", u"p\u00E2te", CIRCUMFLEX, u"p\u00E2te" },
        { "a ring read as one", u"p\u00E5", RING, u"p\u00E5" },
        { "an acute over an i read bare", u"virgula", ACUTE, u"v\u00EDrgula" },
        { "a flat acute over an i read bare", u"virgula", FLAT_ACUTE, u"v\u00EDrgula" },
        { "a grave read as an acute", u"finch\u00E9", GRAVE, u"finch\u00E8" },
        { "an acute read as a grave", u"caf\u00E8", ACUTE, u"caf\u00E9" },
        { "a round dot read as a circumflex", u"Acqu\u00EEre", DIAMOND_DOT, u"Acquire" },
        { "a dot read as an acute", u"sa\u00EDda", ROUND_DOT, u"saida" },
        { "a circumflex read as an acute", u"p\u00F3s", CIRCUMFLEX, u"p\u00F4s" },
        { "a diaeresis read as an acute", u"essenti\u00E9le", DOTS, u"essenti\u00EBle" },
        { "an i's round dot stays", u"virgula", ROUND_DOT, u"virgula" },
        { "an i's upright dot stays", u"virgula", UPRIGHT_DOT, u"virgula" },
        { "an i under two dots read bare stays", u"naive", DOTS, u"naive" },
        { "a tilde read as a circumflex stays", u"p\u00E2o", TILDE, u"p\u00E2o" },
        { "a double-storey a read with an acute stays", u"par\u00E1", DOUBLE_STOREY_A, u"par\u00E1" },
        { "an r under an acute is the i's", u"sarda", ACUTE, u"sa\u00EDda" },
        { "an r under a grave", u"cosr", GRAVE, u"cos\u00EC" },
        { "an r under a round dot stays", u"sarda", ROUND_DOT, u"sarda" },
        { "an r with its arm joined stays", u"sarda", DOUBLE_STOREY_A, u"sarda" },
    };
    for (const Case& c : cases) {
        shape_pictures().clear();
        // Beside the word, i's of the face's own round dots.
        Page p({ { c.word, 0 }, { u"iiiii", 25 } });
        const int w = p.words_of()[0];
        for (int b = p.words[p.words_of()[1]].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
            p.blobs[b].shape = 8;
        shape_pictures()[8] = drawn(over_a(ROUND_DOT));
        // The blob of the marked letter: the word's first beyond ASCII, else its first i.
        int marked = -1;
        for (int b = p.words[w].leftmost_blob; p.blobs.live(b) && marked < 0; b = p.blobs[b].right_in_word)
            if (p.blobs[b].alternatives[0] >= 0x80)
                marked = b;
        for (int b = p.words[w].leftmost_blob; p.blobs.live(b) && marked < 0; b = p.blobs[b].right_in_word)
            if (p.blobs[b].alternatives[0] == u'i' || p.blobs[b].alternatives[0] == u'r')
                marked = b;
        ASSERT_GE(marked, 0) << c.name;
        p.blobs[marked].shape = 7;
        shape_pictures()[7] = drawn(c.mark == DOUBLE_STOREY_A ? c.mark : over_a(c.mark));
        ASSERT_EQ(vek_dec_marks_by_their_ink(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, library(), nullptr), 0);
        std::u16string read;
        for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
            read += vek_dec_blob_text(p.blobs[b]);
        EXPECT_EQ(read == c.expected, true) << c.name;
    }
    // Not an i's slanting dot where the face dots most of its i's so (a blackletter).
    for (const bool roundFace : { true, false }) {
        shape_pictures().clear();
        Page p({ { u"virgula", 0 }, { u"iiiii", 25 } });
        const int i = p.blobs[p.words[p.words_of()[0]].leftmost_blob].right_in_word;
        p.blobs[i].shape = 7;
        shape_pictures()[7] = drawn(over_a(ACUTE));
        for (int b = p.words[p.words_of()[1]].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
            p.blobs[b].shape = 8;
        shape_pictures()[8] = drawn(over_a(roundFace ? ROUND_DOT : ACUTE));
        ASSERT_EQ(vek_dec_marks_by_their_ink(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, library(), nullptr), 0);
        EXPECT_EQ(vek_dec_blob_text(p.blobs[i]) == (roundFace ? u"\u00ED" : u"i"), true) << roundFace;
    }
    // Not where the page's characters hold no ring, nor without the shapes' pictures.
    std::vector<uint8_t> noRing(DEC_CHARSET_EXTENT, 1);
    noRing[0xE5] = 0;
    for (const bool pictures : { true, false }) {
        shape_pictures().clear();
        Page p({ { u"l\u00E4nga", 0 } });
        const int b = p.blobs[p.words[p.words_of()[0]].leftmost_blob].right_in_word;
        p.blobs[b].shape = 7;
        if (pictures)
            shape_pictures()[7] = drawn(over_a(RING));
        ASSERT_EQ(vek_dec_marks_by_their_ink(
                      nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, library(), pictures ? noRing.data() : nullptr),
            0);
        EXPECT_EQ(vek_dec_blob_text(p.blobs[b]) == u"\u00E4", true) << pictures;
    }
}

// A small vowel read bare whose blob holds a mark standing apart above it is the vowel under that
// mark: a small print's mark is a few pixels the shapes read past.
TEST_F(PostProcess, ABareVowelUnderAMarkOfItsInkTakesTheMark)
{
    VekStages t = vek_stages();
    t.alprobmp = fake_bitmap;
    vek_stages_install(t);
    struct Case {
        const char* name;
        std::u16string read; // the word's second blob
        std::vector<std::string> ink;
        std::u16string expected;
    };
    const Case cases[] = {
        { "a diaeresis over an o", u"o", over_a(DOTS), u"\u00F6" },
        { "an acute over an o", u"o", over_a(ACUTE), u"\u00F3" },
        { "a grave over an e", u"e", over_a(GRAVE), u"\u00E8" },
        { "a circumflex over an a", u"a", over_a(CIRCUMFLEX), u"\u00E2" },
        { "a diaeresis over a u", u"u", over_a(DOTS), u"\u00FC" },
        { "no mark", u"o", A_BODY, u"o" },
        { "a ring is no stroke", u"a", over_a(RING), u"a" },
        { "a tilde's shape tells no stroke", u"a", over_a(TILDE), u"a" },
        { "a double-storey a's arch", u"a", DOUBLE_STOREY_A, u"a" },
        { "a consonant", u"s", over_a(DOTS), u"s" },
    };
    for (const Case& c : cases) {
        shape_pictures().clear();
        shape_pictures()[5] = drawn(c.ink);
        Page p({ { u"lxs", 0 } });
        const int b = p.blobs[p.words[p.words_of()[0]].leftmost_blob].right_in_word;
        p.blobs[b].alternatives[0] = c.read[0];
        p.blobs[b].shape = 5;
        ASSERT_EQ(vek_dec_marks_by_their_ink(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, library(), nullptr), 0);
        EXPECT_EQ(vek_dec_blob_text(p.blobs[b]) == c.expected, true) << c.name;
    }
    // Not where the page's characters hold no such letter.
    std::vector<uint8_t> noDiaeresis(DEC_CHARSET_EXTENT, 1);
    noDiaeresis[0xF6] = 0;
    shape_pictures().clear();
    shape_pictures()[5] = drawn(over_a(DOTS));
    Page p({ { u"los", 0 } });
    const int b = p.blobs[p.words[p.words_of()[0]].leftmost_blob].right_in_word;
    p.blobs[b].shape = 5;
    ASSERT_EQ(vek_dec_marks_by_their_ink(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, library(), noDiaeresis.data()), 0);
    EXPECT_EQ(vek_dec_blob_text(p.blobs[b]) == u"o", true);
}

TEST_F(PostProcess, ABlobOfSeveralLettersTakesItsMarkedLettersInk)
{
    VekStages t = vek_stages();
    t.alprobmp = fake_bitmap;
    vek_stages_install(t);
    struct Case {
        const char* name;
        std::u16string read;
        std::vector<std::string> mark;
        std::u16string expected;
    };
    const Case cases[] = {
        { "an r and an i read with a circumflex over a round dot", u"r\u00EE", ROUND_DOT, u"ri" },
        { "an acute over the i of a joined pair", u"ri", ACUTE, u"r\u00ED" },
        { "a ring among short letters", u"r\u00E4", RING, u"r\u00E5" },
        { "a tall letter beside it: the mark may be its ink", u"l\u00EE", ROUND_DOT, u"l\u00EE" },
        { "two marked letters: whose mark is unknown", u"\u00E9\u00EE", ROUND_DOT, u"\u00E9\u00EE" },
    };
    for (const Case& c : cases) {
        shape_pictures().clear();
        shape_pictures()[5] = drawn(over_a(c.mark));
        Page p({ { u"scrpt", 0 } });
        const int b = p.blobs[p.words[p.words_of()[0]].leftmost_blob].right_in_word;
        for (size_t k = 0; k < c.read.size(); ++k)
            p.blobs[b].alternatives[k] = c.read[k];
        p.blobs[b].alternatives[c.read.size()] = 0;
        p.blobs[b].shape = 5;
        ASSERT_EQ(vek_dec_marks_by_their_ink(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, library(), nullptr), 0);
        EXPECT_EQ(vek_dec_blob_text(p.blobs[b]) == c.expected, true) << c.name;
    }
}

// A heavy capital O whose diaeresis runs into its top by a neck; an O beside it, an L whose foot
// touches it (one blob "LO"); a U, whose stems are two runs down to its bowl; an H-like top of
// two runs as wide as the letter; a bare O.
const std::vector<std::string> HEAVY_O_DOTS = { "....###..###....", "....###..###....", "....###..###....",
    ".....########...", "...##########...", "..############..", ".####......####.", ".####......####.",
    ".####......####.", ".####......####.", "..############..", "....########...." };
const std::vector<std::string> HEAVY_LO_DOTS = { "...............###..###....", "...............###..###....",
    "...............###..###....", "................########...", "###...........##########...",
    "###..........############..", "###.........####......####.", "###.........####......####.",
    "###.........####......####.", "###.........####......####.", "#####.......############..",
    "########.......########...." };
const std::vector<std::string> HEAVY_U = { ".####......####.", ".####......####.", ".####......####.",
    ".####......####.", ".####......####.", ".####......####.", ".####......####.", ".####......####.",
    ".####......####.", ".####......####.", "..############..", "....########...." };
const std::vector<std::string> WIDE_TOP = { ".####......####.", ".####......####.", ".####......####.",
    ".##############.", "..############..", "..############..", ".####......####.", ".####......####.",
    ".####......####.", ".####......####.", "..############..", "....########...." };
const std::vector<std::string> HEAVY_O = { ".....######.....", "...##########...", "..############..",
    ".####......####.", ".####......####.", ".####......####.", ".####......####.", ".####......####.",
    ".####......####.", ".####......####.", "..############..", "....########...." };

TEST(DiaeresisJoined, TwoDotsRunIntoALettersTopOverItsMiddle)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool expected;
    };
    const Case cases[] = {
        { "a heavy O's dots joined by a neck", HEAVY_O_DOTS, true },
        { "the same with an L run into it", HEAVY_LO_DOTS, true },
        { "a U's stems", HEAVY_U, false },
        { "two runs as wide as the letter", WIDE_TOP, false },
        { "a bare O", HEAVY_O, false },
        { "dots standing apart (the marks' own reading)", over_a(DOTS), false },
        { "a blank picture", { "....", "....", "...." }, false },
    };
    for (const Case& c : cases) {
        const Drawn d = drawn(c.rows);
        EXPECT_EQ(vek_dec_diaeresis_joined(d.bits.data(), d.height, d.width), c.expected) << c.name;
    }
    EXPECT_FALSE(vek_dec_diaeresis_joined(nullptr, 10, 10));
}

// A capital vowel read bare, alone or in a blob of capitals, whose diaeresis a heavy face runs
// into its top is the capital under the diaeresis where the page's characters hold it.
TEST_F(PostProcess, AHeavyCapitalsJoinedDiaeresisIsReadByItsInk)
{
    VekStages t = vek_stages();
    t.alprobmp = fake_bitmap;
    vek_stages_install(t);
    std::vector<uint8_t> noDiaeresis(DEC_CHARSET_EXTENT, 1);
    noDiaeresis[0xD6] = 0;
    struct Case {
        const char* name;
        std::u16string read;
        std::vector<std::string> ink;
        const uint8_t* charset;
        std::u16string expected;
    };
    const Case cases[] = {
        { "an O", u"O", HEAVY_O_DOTS, nullptr, u"\u00D6" },
        { "an L and an O in one blob", u"LO", HEAVY_LO_DOTS, nullptr, u"L\u00D6" },
        { "a U's stems", u"U", HEAVY_U, nullptr, u"U" },
        { "a bare O", u"O", HEAVY_O, nullptr, u"O" },
        { "no such letter on the page", u"O", HEAVY_O_DOTS, noDiaeresis.data(), u"O" },
        { "two vowels in the blob: whose dots is unknown", u"OA", HEAVY_LO_DOTS, nullptr, u"OA" },
        { "a small letter in the blob", u"Lo", HEAVY_LO_DOTS, nullptr, u"Lo" },
    };
    for (const Case& c : cases) {
        shape_pictures().clear();
        shape_pictures()[5] = drawn(c.ink);
        Page p({ { u"XYZ", 0 } });
        const int b = p.blobs[p.words[p.words_of()[0]].leftmost_blob].right_in_word;
        for (size_t k = 0; k < c.read.size(); ++k)
            p.blobs[b].alternatives[k] = c.read[k];
        p.blobs[b].alternatives[c.read.size()] = 0;
        p.blobs[b].shape = 5;
        ASSERT_EQ(vek_dec_marks_by_their_ink(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, library(), c.charset), 0);
        EXPECT_EQ(vek_dec_blob_text(p.blobs[b]) == c.expected, true) << c.name;
    }
}

TEST_F(PostProcess, ALetterAndAColonInOnePieceOfInkIsTheLetter)
{
    VekStages t = vek_stages();
    t.alprobmp = fake_bitmap;
    vek_stages_install(t);
    // An e whose slanting bar and foot end at its right: one piece.
    const std::vector<std::string> E_ONE_PIECE = { "...####...", "..#....##.", ".#....##..", ".#..##....", ".###......",
        ".#........", ".#.....##.", "..#####..." };
    // The same e with a colon's two dots beside it.
    const std::vector<std::string> E_AND_COLON = { "...####.......", "..#....##.....", ".#....##...##.", ".#..##......",
        ".###..........", ".#........##..", ".#.....##.....", "..#####......." };
    struct Case {
        const char* name;
        std::u16string read;
        std::vector<std::string> ink;
        std::u16string expected;
    };
    const Case cases[] = {
        { "one piece read e and a colon", u"e:", E_ONE_PIECE, u"e" },
        { "a capital", u"E:", E_ONE_PIECE, u"E" },
        { "the colon's dots of their own", u"e:", E_AND_COLON, u"e:" },
        { "a letter and a period in one piece (heavy print)", u"e.", E_ONE_PIECE, u"e." },
        { "no letter before the colon", u"1:", E_ONE_PIECE, u"1:" },
    };
    for (const Case& c : cases) {
        shape_pictures().clear();
        std::vector<std::string> rows = c.ink;
        for (std::string& r : rows)
            r.resize(c.ink[0].size(), '.');
        shape_pictures()[5] = drawn(rows);
        Page p({ { u"estese", 0 }, { u"lo", 25 } });
        const int b = p.words[p.words_of()[0]].rightmost_blob;
        for (size_t k = 0; k < c.read.size(); ++k)
            p.blobs[b].alternatives[k] = c.read[k];
        p.blobs[b].shape = 5;
        ASSERT_EQ(vek_dec_colons_without_their_dots(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, library(), nullptr), 0);
        EXPECT_EQ(vek_dec_blob_text(p.blobs[b]) == c.expected, true) << c.name;
    }
}

TEST_F(PostProcess, APairOfBracketsInOnePieceOfInkIsARoundLetter)
{
    VekStages t = vek_stages();
    t.alprobmp = fake_bitmap;
    vek_stages_install(t);
    // A heavy O, thin at its top and bottom: one ring.
    const std::vector<std::string> RING = { "...####...", ".##....##.", "###....###", "###....###", "###....###",
        "###....###", ".##....##.", "...####..." };
    // A D: its stem straight, its bowl round.
    const std::vector<std::string> D_SHAPE = { "######....", "##....##..", "##.....##.", "##......##", "##......##",
        "##.....##.", "##....##..", "######...." };
    // Two brackets facing each other, apart.
    const std::vector<std::string> BRACKETS = { "..#....#..", ".#......#.", "#........#", "#........#", "#........#",
        "#........#", ".#......#.", "..#....#.." };
    struct Case {
        const char* name;
        std::u16string word, read;
        std::vector<std::string> ink;
        std::u16string expected;
    };
    const Case cases[] = {
        { "among small Cyrillic letters", u"\u0442\u043B\u044C\u043A\u043E", u"()", RING, u"\u043E" },
        { "among Cyrillic capitals", u"\u0422\u041B\u042C\u041A\u041E", u"()", RING, u"\u041E" },
        { "among Latin capitals", u"BOX", u"()", RING, u"O" },
        { "among small Greek letters", u"\u03BB\u03CC\u03B3\u03BF\u03C2", u"()", RING, u"\u03BF" },
        { "among small Latin letters", u"book", u"()", RING, u"o" },
        { "two strokes of their own: brackets", u"book", u"()", BRACKETS, u"()" },
        { "one bracket", u"book", u"(", RING, u"(" },
        { "a D's straight stem beside its bowl", u"CD", u"()", D_SHAPE, u"()" },
    };
    for (const Case& c : cases) {
        shape_pictures().clear();
        shape_pictures()[5] = drawn(c.ink);
        Page p({ { c.word, 0 }, { u"lo", 25 } });
        const int b = p.blobs[p.words[p.words_of()[0]].leftmost_blob].right_in_word;
        for (size_t k = 0; k < c.read.size(); ++k)
            p.blobs[b].alternatives[k] = c.read[k];
        p.blobs[b].alternatives[c.read.size()] = 0;
        p.blobs[b].shape = 5;
        ASSERT_EQ(vek_dec_round_letters_read_as_brackets(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, library(),
                      nullptr),
            0);
        EXPECT_EQ(vek_dec_blob_text(p.blobs[b]) == c.expected, true) << c.name;
    }
    // Where the charset holds no such letter, the brackets stay.
    std::vector<uint8_t> noO(DEC_CHARSET_EXTENT, 1);
    noO[u'o'] = 0;
    shape_pictures().clear();
    shape_pictures()[5] = drawn(RING);
    Page p({ { u"book", 0 } });
    const int b = p.blobs[p.words[p.words_of()[0]].leftmost_blob].right_in_word;
    p.blobs[b].alternatives[0] = u'(';
    p.blobs[b].alternatives[1] = u')';
    p.blobs[b].alternatives[2] = 0;
    p.blobs[b].shape = 5;
    ASSERT_EQ(vek_dec_round_letters_read_as_brackets(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, library(),
                  noO.data()),
        0);
    EXPECT_EQ(vek_dec_blob_text(p.blobs[b]) == u"()", true);
}

TEST_F(PostProcess, AnOBesideADigitOfACodeIsAZeroWhereItIsDrawnAsOne)
{
    // Each blob 30 rows high; every O given `width`, the wide capitals D, H and N `capitals`
    // (0: the fixture's own, 10).
    struct Case {
        const char* name;
        std::vector<std::u16string> lines;
        int width, capitals;
        std::string expected;
    };
    const Case cases[] = {
        {"a code's zero", {u"files XXO1 and"}, 20, 0, "files XX01 and/"},
        {"before a letter of the code", {u"files XXO1a and"}, 20, 0, "files XX01a and/"},
        {"an O as wide as tall", {u"files XXO1 and"}, 30, 0, "files XXO1 and/"},
        {"a chemical's O", {u"the CO2 gas"}, 30, 0, "the CO2 gas/"},
        {"no letter before it: a code's first letter", {u"the O2 gas"}, 20, 0, "the O2 gas/"},
        {"no digit beside it", {u"the XOX gas"}, 20, 0, "the XOX gas/"},
        {"narrower than the capitals about", {u"HAND XXO1"}, 24, 30, "HAND XX01/"},
        {"as wide as the capitals about: monospaced", {u"HAND XXO1"}, 26, 26, "HAND XXO1/"},
        {"as wide as the H of a serif font", {u"FICHEIRO1 e"}, 26, 29, "FICHEIRO1 e/"},
        {"narrower than the O of another word", {u"FICHEIRO1 Os"}, 26, 0, "FICHEIRO1 Os/"},
    };
    for (const Case& c : cases) {
        Page p = page_of(c.lines);
        set_widths(p, u'O', c.width, u"DHN", c.capitals);
        ASSERT_EQ(vek_dec_zeros_in_codes(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0);
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
    // A Cyrillic code's O, left a letter where the page holds no zero.
    std::vector<uint8_t> noZero(DEC_CHARSET_EXTENT, 1);
    noZero[u'0'] = 0;
    for (const bool zeroPermitted : {true, false}) {
        Page p = page_of({u"\u0444\u0430\u0439\u043B\u044B \u0425\u0425\u041E1"});
        int o = -1;
        for (int b = p.words[p.words_of()[1]].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
            if (p.blobs[b].alternatives[0] == u'\u041E')
                o = b;
        ASSERT_GE(o, 0);
        p.blobs[o].rect.x1 = int16_t(p.blobs[o].rect.x0 + 20);
        ASSERT_EQ(vek_dec_zeros_in_codes(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones,
                      zeroPermitted ? nullptr : noZero.data()),
            0);
        EXPECT_EQ(vek_dec_blob_text(p.blobs[o]), zeroPermitted ? u"0" : u"\u041E");
    }
}

TEST_F(PostProcess, ALoneDigitMadeALetterStillCountsAsANumberOfItsLine)
{
    // "0 ... 1" both made letters between letters by the single-blob rule: each is the other's number.
    Page p = page_of({u"saida 0 se iguais, 1 se"});
    const std::vector<bool> numbers = vek_dec_number_words(p.words, p.blobs);
    const std::vector<int> ws = p.words_of();
    p.blobs[p.words[ws[1]].leftmost_blob].alternatives[0] = u'O';
    p.blobs[p.words[ws[4]].leftmost_blob].alternatives[0] = u'I';
    ASSERT_EQ(joined(p), "saida O se iguais, I se/");
    ASSERT_EQ(vek_dec_lone_digits_among_numbers(nullptr, nullptr, p.words, p.blobs, p.lines, p.cells, p.zones,
                                                nullptr, numbers),
              0);
    EXPECT_EQ(joined(p), "saida 0 se iguais, 1 se/");
    EXPECT_EQ(p.words[ws[1]].lexicon, DEC_NUMB);
}

TEST_F(PostProcess, ALoneIThatTheLexiconKnowsStaysALetter)
{
    Lexicon english({"I", "have"}, 1);
    const Env env(vek_lex_set_env(english.get()));
    Page p = page_of({u"I have 2 cats"});
    const std::vector<bool> numbers = vek_dec_number_words(p.words, p.blobs);
    ASSERT_EQ(vek_dec_lone_digits_among_numbers(nullptr, env.get(), p.words, p.blobs, p.lines, p.cells, p.zones,
                                                nullptr, numbers),
              0);
    EXPECT_EQ(joined(p), "I have 2 cats/");
    // Only English has the word: another lexicon that holds I (a letter, a numeral) does not
    // keep it among numbers ("0 se tiver sucesso, I para conflitos, 2 se").
    Lexicon portuguese({"I", "i", "para"}, 7);
    const Env pt(vek_lex_set_env(portuguese.get()));
    Page r = page_of({u"sucesso, I para conflitos, 2 se"});
    ASSERT_EQ(vek_dec_lone_digits_among_numbers(nullptr, pt.get(), r.words, r.blobs, r.lines, r.cells, r.zones,
                                                nullptr, vek_dec_number_words(r.words, r.blobs)),
              0);
    EXPECT_EQ(joined(r), "sucesso, 1 para conflitos, 2 se/");
    std::vector<uint8_t> noDigits(DEC_CHARSET_EXTENT, 1);
    noDigits[u'0'] = noDigits[u'1'] = 0;
    Page q = page_of({u"than l allows 2"});
    ASSERT_EQ(vek_dec_lone_digits_among_numbers(nullptr, nullptr, q.words, q.blobs, q.lines, q.cells, q.zones,
                                                noDigits.data(), vek_dec_number_words(q.words, q.blobs)),
              0);
    EXPECT_EQ(joined(q), "than l allows 2/") << "no digits on the page";
}

TEST_F(PostProcess, ALoneLInEnglishIsThePronounUnlessNumbersStandAboutIt)
{
    Lexicon english({"I", "have", "wish", "today", "can't"}, 1);
    const Env env(vek_lex_set_env(english.get()));
    const std::vector<LinesCase> cases = {
        { "inside a sentence", { u"but today l can't" }, "but today I can't/" },
        { "after an opening quotation mark", { u"saying, \"l wish" }, "saying, \"I wish/" },
        { "first on its line", { u"deeply", u"l felt." }, "deeply/I felt./" },
        { "a number on the line", { u"than l allows 2" }, "than 1 allows 2/" },
        { "a number on the next line", { u"than l allows", u"at 2 most" }, "than 1 allows/at 2 most/" },
        { "numbering a sentence", { u"done. l As" }, "done. 1 As/" },
        { "a list number l.", { u"allowed.", u"l. Please" }, "allowed./1. Please/" },
        { "after a number: a unit", { u"add 5 l water" }, "add 5 l water/" },
        { "a quoted number among numbers", { u"say \"l 2" }, "say \"1 2/" },
    };
    expect_texts_after(cases, [&](Page& p) {
        return vek_dec_lone_digits_among_numbers(nullptr, env.get(), p.words, p.blobs, p.lines, p.cells, p.zones,
            nullptr, vek_dec_number_words(p.words, p.blobs));
    });
    // An opening quotation mark still read as two apostrophes on one blob.
    Page q = page_of({u"saying, 'l wish"});
    const int quoted = q.words_of()[1];
    q.blobs[q.words[quoted].leftmost_blob].alternatives[1] = u'\'';
    ASSERT_EQ(joined(q), "saying, ''l wish/");
    ASSERT_EQ(vek_dec_lone_digits_among_numbers(nullptr, env.get(), q.words, q.blobs, q.lines, q.cells, q.zones,
                                                nullptr, vek_dec_number_words(q.words, q.blobs)),
              0);
    EXPECT_EQ(joined(q), "saying, ''I wish/");
    // Another master language has no such pronoun: the stroke is the digit.
    Lexicon portuguese({"I", "i", "para"}, 7);
    const Env pt(vek_lex_set_env(portuguese.get()));
    Page r = page_of({u"but today l can't"});
    ASSERT_EQ(vek_dec_lone_digits_among_numbers(nullptr, pt.get(), r.words, r.blobs, r.lines, r.cells, r.zones,
                                                nullptr, vek_dec_number_words(r.words, r.blobs)),
              0);
    EXPECT_EQ(joined(r), "but today 1 can't/");
}

TEST_F(PostProcess, ALoneIBeginningASentenceIsTheWordIOfItsLanguageAmongNumbers)
{
    // Italian's article and Swedish's preposition i begin sentences as I, numbers about or not.
    struct Language {
        int number;
        const char* name;
    };
    for (const Language& language : { Language { 5, "Italian" }, Language { 7, "Swedish" } }) {
        Lexicon words({ "i", "campi", "filen", "spazi" }, language.number);
        const Env env(vek_lex_set_env(words.get()));
        const std::vector<LinesCase> cases = {
            { "after a sentence, a number on the line above", { u"fino al 2106.", u"spazi. I campi" },
                "fino al 2106./spazi. I campi/" },
            { "a stroke first in the zone", { u"l filen 2" }, "I filen 2/" },
            { "first on a line after a sentence", { u"spazi 3.", u"I campi" }, "spazi 3./I campi/" },
            { "inside a sentence: a number", { u"spazi I campi 2" }, "spazi 1 campi 2/" },
            { "before a capital: a list's number", { u"spazi. I Campi 2" }, "spazi. 1 Campi 2/" },
            { "after a number: its unit", { u"campi 8,7 I di" }, "campi 8,7 l di/" },
        };
        expect_texts_after(cases, [&](Page& p) {
            return vek_dec_lone_digits_among_numbers(nullptr, env.get(), p.words, p.blobs, p.lines, p.cells, p.zones,
                nullptr, vek_dec_number_words(p.words, p.blobs));
        });
    }
    // Portuguese has no such word: the digit among numbers.
    Lexicon portuguese({ "i", "campos" }, 11);
    const Env pt(vek_lex_set_env(portuguese.get()));
    Page r = page_of({ u"ao 2106.", u"vazios. I campos" });
    ASSERT_EQ(vek_dec_lone_digits_among_numbers(nullptr, pt.get(), r.words, r.blobs, r.lines, r.cells, r.zones, nullptr,
                  vek_dec_number_words(r.words, r.blobs)),
        0);
    EXPECT_EQ(joined(r), "ao 2106./vazios. 1 campos/");
}

TEST_F(PostProcess, LiBeginningASentenceIsIlWhereTheLexiconKnowsIt)
{
    Lexicon italian({"il", "li", "database", "sistema", "vedo"}, 5);
    const Env env(vek_lex_set_env(italian.get()));
    const std::vector<LinesCase> cases = {
        { "after a period", { u"compressione. li database" }, "compressione. Il database/" },
        { "ll after a question mark", { u"vero? ll sistema" }, "vero? Il sistema/" },
        { "first on the line after a sentence", { u"ovvio.", u"li sistema" }, "ovvio./Il sistema/" },
        { "first on the zone's first line", { u"li database" }, "Il database/" },
        { "inside a sentence: the pronoun", { u"non li vedo" }, "non li vedo/" },
        { "on a line that goes on a sentence", { u"non", u"li vedo" }, "non/li vedo/" },
        { "after a comma", { u"ecco, li vedo" }, "ecco, li vedo/" },
    };
    expect_texts_after(cases, [&](Page& p) {
        return vek_dec_sentence_start_Il(nullptr, env.get(), p.words, p.blobs, p.lines, p.cells, p.zones, nullptr);
    });
    // One blob read as the pair.
    Page one({{u"fine.", 0}, {u"x", 25}});
    sblob& pair = one.blobs[one.words[one.words_of()[1]].leftmost_blob];
    pair.alternatives[0] = u'l', pair.alternatives[1] = u'i', pair.alternatives[2] = 0;
    ASSERT_EQ(vek_dec_sentence_start_Il(nullptr, env.get(), one.words, one.blobs, one.lines, one.cells, one.zones, nullptr), 0);
    EXPECT_EQ(joined(one), "fine. Il/");
    // Without the word in the lexicons (English) it stays.
    Lexicon english({"li", "database"}, 1);
    const Env en(vek_lex_set_env(english.get()));
    Page q = page_of({u"compressione. li database"});
    ASSERT_EQ(vek_dec_sentence_start_Il(nullptr, en.get(), q.words, q.blobs, q.lines, q.cells, q.zones, nullptr), 0);
    EXPECT_EQ(joined(q), "compressione. li database/");
}

TEST_F(PostProcess, AnOptionReadAsACapitalIIsASmallLWhereTheOtherOptionsAreSmall)
{
    const std::vector<LinesCase> cases = {
        { "beside small options", { u"-h visa -I lista", u"-d katalog" }, "-h visa -l lista/-d katalog/" },
        { "before a comma", { u"flaggorna -t och -I, sedan" }, "flaggorna -t och -l, sedan/" },
        { "beside capital options only", { u"-L visa -I lista -E" }, "-L visa -I lista -E/" },
        { "no other option", { u"gcc -I katalog" }, "gcc -I katalog/" },
        { "a capital I in a word stays", { u"-h ARGUMENT -Ix" }, "-h ARGUMENT -Ix/" },
        { "a lone capital I stays", { u"-h och I" }, "-h och I/" },
    };
    expect_texts_after(cases, [&](Page& p) {
        return vek_dec_option_stroke(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr);
    });
}

TEST_F(PostProcess, BlobsTakeTheLanguageOfTheLexiconHoldingTheirWord)
{
    Lexicon english({"house"}, 1), french({"maison"}, 3);
    const Env env(vek_lex_set_env(english.get()));
    ASSERT_EQ(vek_lex_add_env(env.get(), french.get()), 0);
    Page p({{u"maison", 0}, {u"house", 25}, {u"xyzzy", 25}});
    const std::vector<int> ws = p.words_of();
    p.words[ws[0]].lexicon = DEC_WORD;
    ASSERT_EQ(vek_dec_langid(nullptr, env.get(), p.cells, p.zones, p.lines, p.words, p.blobs), 0);
    const auto first = [&](int w) -> const sblob& { return p.blobs[p.words[w].leftmost_blob]; };
    EXPECT_EQ(first(ws[0]).language, 3);
    EXPECT_EQ(first(ws[0]).lexicon, DEC_WORD);
    EXPECT_EQ(first(ws[1]).language, 1);
    EXPECT_EQ(first(ws[2]).language, 1); // not found: the master's
    // Without lexicons no language is known.
    ASSERT_EQ(vek_dec_langid(nullptr, nullptr, p.cells, p.zones, p.lines, p.words, p.blobs), 0);
    EXPECT_EQ(first(ws[0]).language, 255);
}

TEST_F(PostProcess, WordsWhoseShapesLeanMoreThanFourOnTheMeanAreItalic)
{
    // Blob weights of each word: its shapes' keys (alternative 0).
    const std::vector<std::pair<std::vector<int>, bool>> cases = {
        {{4, 4}, false}, {{5, 4}, false}, {{5, 5}, true}, {{9, 0}, false}, {{12, 0}, true}};
    for (const auto& [keys, italic] : cases) {
        Page p({{u"ab", 0}});
        const int w = p.words_of()[0];
        size_t k = 0;
        for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word, ++k)
            p.blobs[b].shape = keys[k], p.blobs[b].alt() = 0;
        ASSERT_EQ(vek_dec_italic_normal(nullptr, library(), p.words, p.blobs, p.lines, p.cells, p.zones), 0);
        EXPECT_EQ((p.blobs[p.words[w].leftmost_blob].style & BLOB_ITALIC) != 0, italic) << keys[0] << "," << keys[1];
    }
}

TEST_F(PostProcess, FixedPitchLinesMarkTheirBlobs)
{
    Page p({{u"ab", 0}});
    const int proportional = p.line_index;
    p.add_line({{u"cd", 0}});
    p.lines[p.line_index].pitch = 12;
    ASSERT_EQ(vek_dec_fixed_pitch(p.lines, p.words, p.blobs, p.cells, p.zones), 0);
    EXPECT_EQ(p.blobs[p.words[p.words_of(proportional)[0]].leftmost_blob].style & BLOB_FIX, 0);
    EXPECT_NE(p.blobs[p.words[p.words_of()[0]].leftmost_blob].style & BLOB_FIX, 0);
}

// In a line of capitals no small letter weighs the case of a word whose letters have one shape in
// both cases: its height against the capitals' does.
TEST_F(PostProcess, AWordOfTwinLettersAsTallAsTheCapitalsBesideThemIsInCapitals)
{
    constexpr int CAPITAL = 30, SMALL = 20;
    struct Case {
        const char* name;
        std::u16string line;
        int smallHeight; // the rows of the line's small letters
        std::string expected;
    };
    const Case cases[] = {
        {"as tall as the capitals", u"ARCHIVIATE su SCHEDA", CAPITAL, "ARCHIVIATE SU SCHEDA/"},
        {"at the small letters' height", u"ARCHIVIATE su SCHEDA", SMALL, "ARCHIVIATE su SCHEDA/"},
        {"a letter of its own shape", u"ARCHIVIATE sul SCHEDA", CAPITAL, "ARCHIVIATE sul SCHEDA/"},
        {"a lone letter", u"ARCHIVIATE o SCHEDA", CAPITAL, "ARCHIVIATE o SCHEDA/"},
        {"no capitals word beside it", u"ARCHIVIATE de su x SCHEDA", CAPITAL, "ARCHIVIATE de su x SCHEDA/"},
        // Small letters that tell their case stand as tall: the line's heights tell nothing.
        {"small letters as tall", u"ARCHIVIATE su SCHEDA ne", CAPITAL, "ARCHIVIATE su SCHEDA ne/"},
        {"too few capitals to measure", u"AB su", CAPITAL, "AB su/"},
    };
    for (const Case& c : cases) {
        Page p = page_of({c.line});
        for (int w : p.words_of())
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                sblob& B = p.blobs[b];
                const int rows = dec_is_small(B.alternatives[0]) ? c.smallHeight : CAPITAL;
                B.rect.y0 = int16_t(B.rect.y1 - rows);
            }
        ASSERT_EQ(vek_dec_twin_words_in_capitals(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0)
            << c.name;
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
}

// A letter whose capital has its small form's shape, in a word of capitals: its height against the
// word's own capitals tells its case, whichever the classic shapes read.
TEST_F(PostProcess, ATwinLetterInAWordOfCapitalsTakesTheCaseItsHeightTells)
{
    constexpr int CAPITAL = 30, SMALL = 20;
    struct Case {
        const char* name;
        std::u16string line;
        int lastHeight; // the rows of the word's last letter; the others stand by their case
        std::string expected;
    };
    const Case cases[] = {
        {"a capital read small", u"FICHIERs", CAPITAL, "FICHIERS/"},
        {"a small plural read as a capital", u"FICHIERS", SMALL, "FICHIERs/"},
        {"a plural in brackets", u"FICHIER(S)", SMALL, "FICHIER(s)/"},
        {"capitals as tall", u"FICHIERS", CAPITAL, "FICHIERS/"},
        {"a small plural kept", u"PDFs", SMALL, "PDFs/"},
        {"a small letter of its own shape", u"kHz", CAPITAL, "kHz/"},
        {"too few capitals to measure", u"Hs", CAPITAL, "Hs/"},
        {"a word in small letters", u"cross", CAPITAL, "cross/"},
    };
    for (const Case& c : cases) {
        Page p = page_of({c.line});
        int last = -1;
        for (int w : p.words_of())
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                sblob& B = p.blobs[b];
                B.rect.y0 = int16_t(B.rect.y1 - (dec_is_small(B.alternatives[0]) ? SMALL : CAPITAL));
                if (dec_is_letter(B.alternatives[0]))
                    last = b;
            }
        ASSERT_GE(last, 0);
        p.blobs[last].rect.y0 = int16_t(p.blobs[last].rect.y1 - c.lastHeight);
        ASSERT_EQ(vek_dec_twin_letters_in_capitals(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0)
            << c.name;
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
}

// A heading broken over lines leaves a word alone on its line; where its letters are capitals of
// their small letters' shape (Cyrillic т о л ь к, Latin c o s v w x z) their case is told by the
// small letters of the line beside it.
TEST_F(PostProcess, CapitalsOfTheSmallLettersShapeAtTheSmallLettersHeightBesideAreSmall)
{
    constexpr int SMALL = 20, CAPITAL = 28;
    struct Case {
        const char* name;
        std::u16string before, line;
        int height; // the rows of the line's letters
        std::string expected;
    };
    const Case cases[] = {
        { "at the small letters' height", u"name", u"COW", SMALL, "name/cow/" },
        { "as tall as capitals", u"name", u"COW", CAPITAL, "name/COW/" },
        { "a capital of its own shape", u"name", u"CAT", SMALL, "name/CAT/" },
        { "a lone letter", u"name", u"O", SMALL, "name/O/" },
        { "no small letters beside", u"NAME", u"COW", SMALL, "NAME/COW/" },
    };
    for (const Case& c : cases) {
        Page p = page_of({ c.before, c.line });
        const std::vector<int> first = p.words_of(p.zones[p.zone].first_child);
        for (int w : first)
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                sblob& B = p.blobs[b];
                B.rect.y0 = int16_t(B.rect.y1 - (dec_is_small(B.alternatives[0]) ? SMALL : CAPITAL));
            }
        for (int w : p.words_of())
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                p.blobs[b].rect.y0 = int16_t(p.blobs[b].rect.y1 - c.height);
        ASSERT_EQ(vek_dec_twin_lines_at_the_small_height(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0)
            << c.name;
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
    // The Cyrillic word of a heading.
    Page p = page_of({ u"\u0443\u0434\u0430\u043B\u0435\u043D\u0430", u"\u0422\u041E\u041B\u042C\u041A\u041E" });
    for (int l = p.zones[p.zone].first_child; p.lines.live(l); l = p.lines[l].next_in_parent)
        for (int w : p.words_of(l))
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                p.blobs[b].rect.y0 = int16_t(p.blobs[b].rect.y1 - SMALL);
    ASSERT_EQ(vek_dec_twin_lines_at_the_small_height(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0);
    std::u16string read;
    for (int w : p.words_of())
        for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
            read += vek_dec_blob_text(p.blobs[b]);
    EXPECT_EQ(read == u"\u0442\u043E\u043B\u044C\u043A\u043E", true);
}

// Inside a sentence, a word's first letter read as a capital of its small letter's shape (S, C,
// O, ...) takes its case from its height against the line's round small letters and capitals.
TEST_F(PostProcess, ATwinCapitalInsideASentenceAtTheSmallHeightIsSmall)
{
    constexpr int SMALL = 20, CAPITAL = 28;
    struct Case {
        const char* name;
        std::u16string before, line;
        int height; // the rows of the second line's first letter
        std::string expected;
    };
    const Case cases[] = {
        { "after a small letter, at the small height", u"revoked by", u"Son neat name", SMALL + 1, "revoked by/son neat name/" },
        { "after a comma, a mark after it", u"a rare case,", u"Coat, near", SMALL, "a rare case,/coat, near/" },
        { "as tall as capitals", u"revoked by", u"Son neat name", CAPITAL, "revoked by/Son neat name/" },
        { "well above the small height", u"read by", u"Son neat name", SMALL + 5, "read by/Son neat name/" },
        { "after a sentence's end", u"revoked.", u"Son neat name", SMALL, "revoked./Son neat name/" },
        { "after a capital", u"the RAM", u"Son neat name", SMALL, "the RAM/Son neat name/" },
        { "a capital of its own shape", u"revoked by", u"Dan neat name", SMALL, "revoked by/Dan neat name/" },
        { "a capital after it", u"revoked by", u"SOn neat name", SMALL, "revoked by/SOn neat name/" },
        { "a lone letter", u"revoked by", u"S neat name", SMALL, "revoked by/S neat name/" },
        // A word of such capitals alone, each at the small height.
        { "a word of twin capitals", u"revoked by", u"COW neat name", SMALL, "revoked by/cow neat name/" },
        { "twin capitals in guillemets", u"revoked by", u"\u00ABCOW\u00BB. neat name", SMALL, "revoked by/\xAB" "cow\xBB. neat name/" },
        { "twin capitals as tall as capitals", u"revoked by", u"COW neat name", CAPITAL, "revoked by/COW neat name/" },
        { "a capital of its own shape among them", u"revoked by", u"CAT neat name", SMALL, "revoked by/CAT neat name/" },
        { "twin capitals after a sentence's end", u"revoked.", u"COW neat name", SMALL, "revoked./COW neat name/" },
    };
    // The letters' heights by their case; the capitals of the second line's first word at `height`.
    const auto measure = [&](Page& p, int height) {
        for (int w : p.words_of())
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                sblob& B = p.blobs[b];
                B.rect.y0 = int16_t(B.rect.y1 - (dec_is_capital(B.alternatives[0]) ? CAPITAL : SMALL));
            }
        const int second = p.lines[p.zones[p.zone].first_child].next_in_parent;
        for (int b = p.words[p.words_of(second).front()].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
            if (dec_is_capital(p.blobs[b].alternatives[0]))
                p.blobs[b].rect.y0 = int16_t(p.blobs[b].rect.y1 - height);
    };
    for (const Case& c : cases) {
        Page p = page_of({ c.before, c.line });
        measure(p, c.height);
        ASSERT_EQ(vek_dec_twin_capitals_inside_sentences(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0)
            << c.name;
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
    // A Cyrillic word the templates read in capitals, its guillemets read as brackets ("{(ИЛИ>>.").
    Page p = page_of({ u"\u043E\u043F\u0435\u0440\u0430\u0446\u0438\u0435\u0439",
        u"{(\u0418\u041B\u0418>>. \u0437\u0430\u043C\u0435\u0442\u0438\u043C \u0437\u043D\u0430\u0447\u0435\u043D\u0438\u044F" });
    measure(p, SMALL);
    ASSERT_EQ(vek_dec_twin_capitals_inside_sentences(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0);
    const int second = p.lines[p.zones[p.zone].first_child].next_in_parent;
    std::u16string read;
    for (int b = p.words[p.words_of(second).front()].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
        read += vek_dec_blob_text(p.blobs[b]);
    EXPECT_EQ(read == u"{(\u0438\u043B\u0438>>.", true);
}

// A capital at the small letters' height in a word that holds small letters of their own shape is
// a small letter a face draws as a small capital; a word of such capitals alone keeps them.
TEST_F(PostProcess, ASmallCapitalAmongSmallLettersIsSmall)
{
    constexpr int SMALL = 20, CAPITAL = 28;
    struct Case {
        const char* name;
        std::u16string line;
        std::u16string atSmall; // capitals drawn at the small letters' height
        std::string expected;
    };
    const Case cases[] = {
        { "a word's first letter", u"La carte de Nemo", u"LD", "la carte de Nemo/" },
        { "inside the word", u"cHaQue nom DéBUT", u"HQBUT", "chaque nom D\xE9" "but/" },
        { "as tall as capitals", u"La carte de Nemo", u"", "La carte de Nemo/" },
        { "a word of small capitals alone", u"DU nom des PDF", u"DUPF", "DU nom des PDF/" },
        { "no small letter of its own shape", u"Hos nom des", u"H", "Hos nom des/" },
        { "too few small letters on the line", u"La ou", u"L", "La ou/" },
    };
    for (const Case& c : cases) {
        Page p = page_of({ c.line });
        for (int w : p.words_of())
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                sblob& B = p.blobs[b];
                const char16_t t = char16_t(B.alternatives[0]);
                const bool small = dec_is_small(t) || c.atSmall.find(t) != std::u16string::npos;
                B.rect.y0 = int16_t(B.rect.y1 - (small ? SMALL : CAPITAL));
            }
        ASSERT_EQ(
            vek_dec_small_capitals_among_small_letters(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0)
            << c.name;
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
}

// A small l before capitals is the capital I where it begins the word or a part of it; before a
// capital and a small letter, or after a small letter, it stays.
TEST_F(PostProcess, AStrokeReadLBeforeCapitalsIsTheCapitalI)
{
    struct Case {
        const char* name;
        std::u16string line;
        std::string expected;
    };
    const Case cases[] = {
        {"after a hyphen, before one capital", u"User-lD,", "User-ID,/"},
        {"beginning the word", u"lD lBM", "ID IBM/"},
        {"between capitals", u"FlLEs FlLE(s)", "FILEs FILE(s)/"},
        {"roman numerals", u"XlV", "XIV/"},
        {"a small letter after the capital", u"AlCl3 lDs", "AlCl3 lDs/"},
        {"after a small letter", u"htmlElement modelView", "htmlElement modelView/"},
        {"before small letters", u"Alles alle", "Alles alle/"},
        {"ending the word", u"Fl -l", "Fl -l/"},
        {"closing a word in capitals", u"TEl DATEl. SKIPl,", "TEI DATEI. SKIPI,/"},
        {"an i closing a word in capitals", u"TEi DA-TEi", "TEI DA-TEI/"},
        {"an i before capitals stays", u"iOS iPDF", "iOS iPDF/"},
        {"closing capitals beside another small letter", u"HTMLs ABcl", "HTMLs ABcl/"},
    };
    for (const Case& c : cases) {
        Page p = page_of({c.line});
        ASSERT_EQ(vek_dec_stroke_before_capitals(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0)
            << c.name;
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
    // A blob that reads the stroke and the capital together takes the I in its text; a charset
    // without I changes nothing.
    Page two = page_of({u"User-lD"});
    const int w = two.words_of()[0];
    int b = two.words[w].leftmost_blob;
    for (int k = 0; k < 5; ++k)
        b = two.blobs[b].right_in_word;
    two.blobs[b].alternatives[1] = u'D';
    two.blobs[b].alternatives[2] = 0;
    two.blobs[two.blobs[b].right_in_word].alternatives[0] = u'-';
    ASSERT_EQ(vek_dec_stroke_before_capitals(nullptr, two.words, two.blobs, two.lines, two.cells, two.zones, nullptr), 0);
    EXPECT_EQ(joined(two), "User-ID-/");
    EXPECT_EQ(vek_dec_blob_text(two.blobs[b]), u"ID");
    Page p = page_of({u"User-lD"});
    std::vector<uint8_t> charset(DEC_CHARSET_EXTENT, 1);
    charset[u'I'] = 0;
    ASSERT_EQ(vek_dec_stroke_before_capitals(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, charset.data()), 0);
    EXPECT_EQ(joined(p), "User-lD/");
}

// A bracket closing a word in capitals is the digit one where it stands on the capitals' base line
// and reaches no higher than their tops; one that reaches past them, or ends a word with small
// letters, another bracket or a single capital, stays.
TEST_F(PostProcess, ABracketEndingCapitalsWithinTheirHeightIsTheDigitOne)
{
    struct Case {
        const char* name;
        std::u16string line;
        int below, above; // rows the word's last bracket reaches past the capitals' base and tops
        std::string expected;
    };
    const Case cases[] = {
        {"square, within the capitals", u"FILE[", 0, 0, "FILE1/"},
        {"curly, before a stop", u"HOPP}.", 1, 0, "HOPP1./"},
        {"closing round, within the capitals", u"SKIP)", 0, 2, "SKIP1/"},
        {"reaching below the base line", u"FILE[", 6, 0, "FILE[/"},
        {"reaching over the capitals", u"FILE]", 0, 6, "FILE]/"},
        {"after small letters", u"Files[", 0, 0, "Files[/"},
        {"after one capital", u"F[", 0, 0, "F[/"},
        {"before more capitals", u"FI[E", 0, 0, "FI[E/"},
        {"closing a bracket of its word", u"ARG(S)", 0, 0, "ARG(S)/"},
        {"after a digit", u"FILE2]", 0, 0, "FILE2]/"},
    };
    for (const Case& c : cases) {
        Page p = page_of({c.line});
        for (int w : p.words_of()) {
            int last = -1;
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                if (std::u16string_view(u"[]{}()").find(char16_t(p.blobs[b].alternatives[0])) != std::u16string_view::npos)
                    last = b;
            if (last >= 0) {
                p.blobs[last].rect.y1 = int16_t(p.blobs[last].rect.y1 + c.below);
                p.blobs[last].rect.y0 = int16_t(p.blobs[last].rect.y0 - c.above);
            }
        }
        ASSERT_EQ(vek_dec_bracket_ending_capitals(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0)
            << c.name;
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
    // The shapes' I where they rank it before the one; a charset without the one changes nothing.
    Page ranked = page_of({u"DATE["});
    const int last = ranked.words[ranked.words_of()[0]].rightmost_blob;
    const uint16_t readings[] = {u'[', 0, u'I', 0, u'1', 0};
    std::copy(std::begin(readings), std::end(readings), ranked.blobs[last].alternatives);
    ranked.blobs[last].nb_alternatives = 3;
    ASSERT_EQ(vek_dec_bracket_ending_capitals(nullptr, ranked.words, ranked.blobs, ranked.lines, ranked.cells,
                                              ranked.zones, nullptr), 0);
    EXPECT_EQ(joined(ranked), "DATEI/");
    Page p = page_of({u"FILE["});
    std::vector<uint8_t> charset(DEC_CHARSET_EXTENT, 1);
    charset[u'1'] = 0;
    ASSERT_EQ(vek_dec_bracket_ending_capitals(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, charset.data()), 0);
    EXPECT_EQ(joined(p), "FILE[/");
}

TEST_F(PostProcess, AWordInCapitalsThatLostAMarkTakesItWhereTheShapesSawOne)
{
    Lexicon portuguese({"express\u00e3o", "regular", "esta", "aten\u00e7\u00e3o", "opci\u00f3n"}, 7);
    const Env env(vek_lex_set_env(portuguese.get()));
    Page p = page_of({u"uma EXPRESSAO regular ESTA OPCION"});
    // The shapes' alternatives of EXPRESSAO's A hold À and Â; OPCION's O has none with a mark,
    // as where print sets capitals without their accents.
    sblob& A = p.blobs[p.blobs[p.words[p.words_of()[1]].rightmost_blob].left_in_word];
    A.alternatives[0] = u'A', A.alternatives[1] = 0, A.alternatives[2] = 0xC0, A.alternatives[3] = 0;
    A.alternatives[4] = 0xC2, A.alternatives[5] = 0;
    A.nb_alternatives = 3;
    ASSERT_EQ(vek_dec_capitals_lost_mark(nullptr, env.get(), p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0);
    EXPECT_EQ(joined(p), "uma EXPRESS\xC3O regular ESTA OPCION/"); // one byte a unit
    // A blob read as two characters is left as read.
    Page two({{u"EXPRESSAO", 0}});
    sblob& pair = two.blobs[two.words[two.words_of()[0]].leftmost_blob];
    pair.alternatives[0] = u'E', pair.alternatives[1] = u'X', pair.alternatives[2] = 0;
    ASSERT_EQ(vek_dec_capitals_lost_mark(nullptr, env.get(), two.words, two.blobs, two.lines, two.cells, two.zones,
                                         nullptr),
              0);
    EXPECT_EQ(joined(two), "EXXPRESSAO/");
    // A Russian И takes the breve the lexicon asks for though the shapes saw none: Й is never
    // set without it.
    Lexicon russian({"файл", "на"}, 1);
    const Env renv(vek_lex_set_env(russian.get()));
    Page ru = page_of({u"\u0424\u0410\u0418\u041B \u043D\u0430"});
    ASSERT_EQ(vek_dec_capitals_lost_mark(nullptr, renv.get(), ru.words, ru.blobs, ru.lines, ru.cells, ru.zones, nullptr),
              0);
    const int first = ru.words_of()[0];
    const sblob& i = ru.blobs[ru.blobs[ru.words[first].rightmost_blob].left_in_word];
    EXPECT_EQ(i.alternatives[0], u'\u0419');
    EXPECT_EQ(i.alternatives[1], 0);
}

TEST_F(PostProcess, ALoneIBeginningASpanishSentenceIsTheInvertedExclamationMark)
{
    Lexicon spanish({"esta", "clave", "es", "su", "y"}, 4);
    const Env env(vek_lex_set_env(spanish.get()));
    const std::vector<LinesCase> cases = {
        { "after a period", { u"segura. i Esta clave" }, "segura. \xA1 Esta clave/" },
        { "first on the zone's first line", { u"i su clave" }, "\xA1 su clave/" },
        { "first on a line after a sentence", { u"segura.", u"i Esta clave" }, "segura./\xA1 Esta clave/" },
        { "inside a sentence", { u"clave i es" }, "clave i es/" },
        { "before no letter", { u"segura. i 2" }, "segura. i 2/" },
        { "last on its line", { u"segura. i" }, "segura. i/" },
    };
    expect_texts_after(cases, [&](Page& p) {
        return vek_dec_inverted_exclamation(nullptr, env.get(), p.words, p.blobs, p.lines, p.cells, p.zones, nullptr);
    });
    // Another language, or a lexicon that knows the word i (Catalan's and), keeps it.
    Lexicon french({"esta"}, 3);
    const Env fr(vek_lex_set_env(french.get()));
    Lexicon withI({"esta", "i"}, 4);
    const Env known(vek_lex_set_env(withI.get()));
    for (const Env* e : {&fr, &known}) {
        Page p = page_of({u"segura. i Esta"});
        ASSERT_EQ(vek_dec_inverted_exclamation(nullptr, e->get(), p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0);
        EXPECT_EQ(joined(p), "segura. i Esta/");
    }
}

} // namespace

// The text of every line, its words' blobs' solutions joined by spaces, lines ended by '/'.
std::u16string joined_solutions(const Page& p)
{
    std::u16string out;
    for (int l = p.zones[p.zone].first_child; p.lines.live(l); l = p.lines[l].next_in_parent) {
        bool first = true;
        for (int w : p.words_of(l)) {
            out += first ? u"" : u" ";
            first = false;
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                out += vek_dec_blob_text(p.blobs[b]);
        }
        out += u"/";
    }
    return out;
}

TEST_F(PostProcess, ABarAsLongAsAnEnDashBesideDigitsOrAloneIsOne)
{
    // Line 1 holds the page's hyphens, 10 columns long and 3 rows thick; each bar read '-' on
    // line 2 is `length` long, with `gap` columns of paper on each side of it in its word.
    struct Case {
        const char* name;
        std::u16string line;
        int length;
        int gap;
        bool hyphens;
        std::u16string expected;
        int fixedPitch = 0; // lines set in a fixed pitch: 1 the measured line alone, 2 both
        int xheight = 0;    // the lines' small letters' height, 0 unmeasured
    };
    const std::vector<Case> cases = {
        {"a page number between dashes", u"-3-", 18, 8, true, u"well-known re-read/\u2013 3 \u2013/"},
        {"a range of numbers", u"10-40", 18, 1, true, u"well-known re-read/10\u201340/"},
        {"a bar alone", u"a - b", 18, 0, true, u"well-known re-read/a \u2013 b/"},
        {"a bar after a mark", u"3\u00B0-", 18, 8, true, u"well-known re-read/3\u00B0 \u2013/"},
        {"a hyphen's length", u"10-40", 10, 1, true, u"well-known re-read/10-40/"},
        {"a minus sign's length", u"-3-", 13, 8, true, u"well-known re-read/-3-/"},
        {"an em dash's length", u"a - b", 30, 0, true, u"well-known re-read/a - b/"},
        {"between letters", u"co-op", 18, 0, true, u"well-known re-read/co-op/"},
        {"no hyphen to measure it by", u"-3-", 18, 8, false, u"well known words/-3-/"},
        {"no hyphen: the small letters measure it", u"-3-", 18, 8, false, u"well known words/\u2013 3 \u2013/", 0, 20},
        {"no hyphen: a hyphen's length by the small letters", u"-3-", 13, 8, false, u"well known words/-3-/", 0, 20},
        {"no hyphen, a fixed pitch", u"-3-", 18, 8, false, u"well known words/-3-/", 2, 20},
        {"fixed pitch: a fifth longer", u"a - b", 13, 0, true, u"well-known re-read/a \u2014 b/", 2},
        {"fixed pitch: between letters", u"co-op", 13, 0, true, u"well-known re-read/co\u2014op/", 2},
        {"fixed pitch: an en dash's length", u"a - b", 18, 0, true, u"well-known re-read/a \u2014 b/", 2},
        {"fixed pitch: the hyphen's length", u"10-40", 11, 1, true, u"well-known re-read/10-40/", 2},
        {"a short line evenly spaced on a page that is not", u"-3-", 18, 8, true,
         u"well-known re-read/\u2013 3 \u2013/", 1},
    };
    for (const Case& c : cases) {
        Page p = page_of({c.hyphens ? u"well-known re-read" : u"well known words", c.line});
        for (int l = p.zones[p.zone].first_child; p.lines.live(l); l = p.lines[l].next_in_parent)
            p.lines[l].pitch = int16_t(c.fixedPitch == 2 || (c.fixedPitch == 1 && l == p.line_index) ? 12 : 0),
            p.lines[l].xheight = int16_t(c.xheight);
        for (int l = p.zones[p.zone].first_child; p.lines.live(l); l = p.lines[l].next_in_parent) {
            int shift = 0;
            for (int w : p.words_of(l)) {
                int x = p.blobs[p.words[w].leftmost_blob].rect.x0 + shift;
                for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                    sblob& B = p.blobs[b];
                    const bool bar = B.alternatives[0] == u'-';
                    const bool measured = bar && l == p.line_index;
                    if (bar)
                        B.rect.y0 = int16_t(B.rect.y0 + 14), B.rect.y1 = int16_t(B.rect.y0 + 3);
                    x += measured && B.left_in_word >= 0 ? c.gap : 0;
                    B.rect.x0 = int16_t(x), B.rect.x1 = int16_t(x + (measured ? c.length : dectest::GLYPH_WIDTH));
                    x = B.rect.x1 + (measured && B.right_in_word >= 0 ? c.gap : 0);
                }
                shift = x - p.words[w].rect.x1;
                p.words[w].rect.x1 = int16_t(x);
            }
        }
        ASSERT_EQ(vek_dec_en_dashes(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0) << c.name;
        EXPECT_EQ(joined_solutions(p), c.expected) << c.name;
    }
}

// A period between figures on a page whose marks between figures read commas more often is a
// comma where it is as tall as the shortest of them and taller than the sentences' periods; a
// short one, one on a page of periods between figures, or beside a single comma stays.
TEST_F(PostProcess, APeriodBetweenFiguresAsTallAsThePagesDecimalCommasIsOne)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> lines;
        int height; // the rows of the period between figures on the last line
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"as tall as the commas", {u"5,5 und 0,5 ist.", u"8.5"}, 12, "5,5 und 0,5 ist./8,5/"},
        {"a period's height", {u"5,5 und 0,5 ist.", u"8.5"}, 5, "5,5 und 0,5 ist./8.5/"},
        {"one comma only", {u"5,5 und ist.", u"8.5"}, 12, "5,5 und ist./8.5/"},
        {"as many periods", {u"5,5 und 0,5 ist 1.5.", u"8.5"}, 12, "5,5 und 0,5 ist 1.5./8.5/"},
    };
    for (const Case& c : cases) {
        Page p = page_of(c.lines);
        // Commas 12 rows tall, periods 5, the last line's period the case's.
        for (int l = p.zones[p.zone].first_child; p.lines.live(l); l = p.lines[l].next_in_parent)
            for (int w : p.words_of(l))
                for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                    sblob& B = p.blobs[b];
                    const int h = B.alternatives[0] == u',' ? 12
                        : B.alternatives[0] != u'.'         ? 30
                        : l == p.line_index                 ? c.height
                                                            : 5;
                    B.rect.y0 = int16_t(B.rect.y1 - h);
                }
        ASSERT_EQ(vek_dec_decimal_commas_by_page(nullptr, p.lines, p.words, p.blobs, p.cells, p.zones), 0) << c.name;
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
}

// A ring read as the degree sign beside a letter, its foot on the letter's, is the small o; a
// raised one, one as tall as a capital beside it (a capital the shapes missed) and one beside a
// letter that hangs below stay.
namespace
{
// A word of one line whose rings (read as the degree sign) stand from row `top` to `bottom`, the
// word's letters or figures from row 0 to 30, and its reading after a rule.
struct RingCase {
    const char* name;
    std::u16string word;
    int top, bottom;
    std::u16string expected;
};

template <class Rule> void expect_rings_after(const std::vector<RingCase>& cases, Rule rule)
{
    for (const RingCase& c : cases) {
        Page p({ { c.word, 0 } });
        for (int w : p.words_of())
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                if (p.blobs[b].alternatives[0] == 0x00B0)
                    p.blobs[b].rect.y0 = int16_t(c.top), p.blobs[b].rect.y1 = int16_t(c.bottom);
        ASSERT_EQ(rule(p), 0) << c.name;
        EXPECT_EQ(joined_solutions(p), c.expected + u"/") << c.name;
    }
}
} // namespace

TEST_F(PostProcess, ARingOnTheLettersBaseLineIsTheSmallO)
{
    expect_rings_after(
        {
            { "before a small letter", u"\u00B0r).", 12, 30, u"or)." },
            { "after a capital, as tall as small letters", u"I\u00B0-", 8, 30, u"Io-" },
            { "a raised ring", u"n\u00B0", 0, 12, u"n\u00B0" },
            { "as tall as the capital", u"\u00B0F", 0, 30, u"\u00B0F" },
            { "beside a letter hanging below", u"p\u00B0", 12, 30, u"p\u00B0" },
        },
        [](Page& p) {
            return vek_dec_letters_read_as_rings(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr);
        });
}

// A ring read as the degree sign beside a figure, as tall as the figure and on its base line, is a
// zero; a small raised one, or one after a letter, stays the degree sign.
TEST_F(PostProcess, ARingAsTallAsTheFiguresBesideItIsAZero)
{
    expect_rings_after(
        {
            { "after a figure", u"3\u00B0", 0, 30, u"30" },
            { "between figures", u"1\u00B02", 1, 31, u"102" },
            { "a raised ring", u"18\u00B0", 0, 12, u"18\u00B0" },
            { "as tall but raised", u"18\u00B0", -10, 20, u"18\u00B0" },
            { "after a letter", u"N\u00B0", 0, 30, u"N\u00B0" },
        },
        [](Page& p) {
            return vek_dec_figures_read_as_rings(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr);
        });
}

// A dash joined in one blob with the figure after it ("-4" of 16-40) is measured without the
// figure, by the line's figures' width: an en dash's length makes it one, a hyphen's leaves it.
TEST_F(PostProcess, ADashJoinedToTheFigureAfterItIsMeasuredWithoutIt)
{
    struct Case {
        const char* name;
        std::u16string line;
        int length; // the dash's columns in the joined blob, the figure's 10 besides
        bool fixedPitch;
        std::u16string expected;
    };
    const Case cases[] = {
        { "a range of numbers", u"10-0", 18, false, u"well-known re-read/10\u201340/" },
        { "a hyphen's length", u"10-0", 11, false, u"well-known re-read/10-40/" },
        { "after a letter", u"PO-0", 18, false, u"well-known re-read/PO-40/" },
        { "a fixed pitch", u"10-0", 18, true, u"well-known re-read/10-40/" },
    };
    for (const Case& c : cases) {
        Page p = page_of({ u"well-known re-read", c.line });
        for (int l = p.zones[p.zone].first_child; p.lines.live(l); l = p.lines[l].next_in_parent) {
            p.lines[l].pitch = int16_t(c.fixedPitch ? 12 : 0);
            for (int w : p.words_of(l))
                for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                    sblob& B = p.blobs[b];
                    if (B.alternatives[0] != u'-')
                        continue;
                    if (l != p.line_index) { // the page's hyphens: 10 columns long, 3 rows thick
                        B.rect.y0 = int16_t(B.rect.y0 + 14), B.rect.y1 = int16_t(B.rect.y0 + 3);
                        continue;
                    }
                    ASSERT_EQ(vek_dec_pproc_update_blob(u"-4", "test", B, nullptr), 0);
                    B.rect.x1 = int16_t(B.rect.x0 + c.length + dectest::GLYPH_WIDTH);
                }
        }
        ASSERT_EQ(vek_dec_en_dashes(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0) << c.name;
        EXPECT_EQ(joined_solutions(p), c.expected) << c.name;
    }
}

// So is a dash joined with the figure before it ("0-" of 10-43), before a figure.
TEST_F(PostProcess, ADashJoinedToTheFigureBeforeItIsMeasuredWithoutIt)
{
    struct Case {
        const char* name;
        std::u16string line; // '#' the blob of the figure and the dash
        int length; // the dash's columns in the joined blob, the figure's 10 besides
        std::u16string expected;
    };
    const Case cases[] = {
        { "a range of numbers", u"1#43", 18, u"well-known re-read/10\u201343/" },
        { "a hyphen's length", u"1#43", 11, u"well-known re-read/10-43/" },
        { "no figure after it", u"1#ab", 18, u"well-known re-read/10-ab/" },
    };
    for (const Case& c : cases) {
        Page p = page_of({ u"well-known re-read", c.line });
        for (int l = p.zones[p.zone].first_child; p.lines.live(l); l = p.lines[l].next_in_parent)
            for (int w : p.words_of(l))
                for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                    sblob& B = p.blobs[b];
                    if (B.alternatives[0] == u'-') // the page's hyphens: 10 columns long, 3 rows thick
                        B.rect.y0 = int16_t(B.rect.y0 + 14), B.rect.y1 = int16_t(B.rect.y0 + 3);
                    if (B.alternatives[0] != u'#')
                        continue;
                    ASSERT_EQ(vek_dec_pproc_update_blob(u"0-", "test", B, nullptr), 0);
                    B.rect.x1 = int16_t(B.rect.x0 + c.length + dectest::GLYPH_WIDTH);
                }
        ASSERT_EQ(vek_dec_en_dashes(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0) << c.name;
        EXPECT_EQ(joined_solutions(p), c.expected) << c.name;
    }
}

// A lone Greek nu after a number, as tall as its figures, is the unit's V; a small one, one after
// a word, or one on a Cyrillic line stays as read.
TEST_F(PostProcess, ALoneNuAfterANumberAsTallAsItsFiguresIsTheUnitV)
{
    struct Case {
        const char* name;
        std::u16string line;
        int nuTop; // the nu's top row; its foot on the figures' (30 rows tall)
        std::u16string expected;
    };
    const Case cases[] = {
        { "a table's cell", u"24 \u03BD", 0, u"24 V" },
        { "in a Greek line", u"\u03C4\u03AC\u03C3\u03B7 12,5 \u03BD \u03BA\u03B1\u03B9", 2, u"\u03C4\u03AC\u03C3\u03B7 12,5 V \u03BA\u03B1\u03B9" },
        { "a small nu", u"24 \u03BD", 12, u"24 \u03BD" },
        { "after a word", u"\u03C4\u03B1 \u03BD", 0, u"\u03C4\u03B1 \u03BD" },
        { "a Cyrillic line", u"\u0442\u043E\u043A 24 \u03BD", 0, u"\u0442\u043E\u043A 24 \u03BD" },
    };
    for (const Case& c : cases) {
        Page p = page_of({ c.line });
        for (int w : p.words_of())
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                if (p.blobs[b].alternatives[0] == u'\u03BD')
                    p.blobs[b].rect.y0 = int16_t(p.blobs[b].rect.y0 + c.nuTop);
        ASSERT_EQ(vek_dec_look_alikes_of_word_alphabet(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0)
            << c.name;
        std::u16string read;
        for (int w : p.words_of()) {
            read += read.empty() ? u"" : u" ";
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                read += vek_dec_blob_text(p.blobs[b]);
        }
        EXPECT_TRUE(read == c.expected) << c.name;
    }
}

// On a Cyrillic or Greek line each word's look-alikes take the alphabet its own letters tell, run
// by run, and a token set as only Latin text is takes Latin ones; Latin lines stay as read.
TEST_F(PostProcess, LookAlikesTakeTheAlphabetOfTheirWord)
{
    struct Case {
        const char* name;
        std::u16string line, expected;
    };
    const Case cases[] = {
        { "a Latin run of a joined token",
            u"\u0434\u0430\u043D\u043D\u044B\u0445 sl\u043E\u0441\u0430t\u0435-\u0444\u043E\u0440\u043C\u0430\u0442\u0435",
            u"\u0434\u0430\u043D\u043D\u044B\u0445 slocate-\u0444\u043E\u0440\u043C\u0430\u0442\u0435" },
        { "a mail address", u"\u0437\u0430\u043C\u0435\u0442\u0438\u043C \u0447\u0442\u043E \u043Erd\u0435r@\u0435x\u0430mpl\u0435.\u0441\u043Em",
            u"\u0437\u0430\u043C\u0435\u0442\u0438\u043C \u0447\u0442\u043E order@example.com" },
        { "a unit after a degree sign", u"\u041D\u0443\u0436\u043D\u043E 93 \u00B0\u0421",
            u"\u041D\u0443\u0436\u043D\u043E 93 \u00B0C" },
        { "a Greek line's address", u"\u03BC\u03B5 \u03C4\u03B7\u03BD \u03B4\u03B9\u03B5\u03CD\u03B8\u03C5\u03BD\u03C3\u03B7 http://\u03BF\u03C1\u03BF.\u03B9\u03BF",
            u"\u03BC\u03B5 \u03C4\u03B7\u03BD \u03B4\u03B9\u03B5\u03CD\u03B8\u03C5\u03BD\u03C3\u03B7 http://opo.io" },
        { "a Cyrillic word of look-alikes", u"\u041D\u0443\u0436\u043D\u043E \u0415\u0421\u041B\u0418",
            u"\u041D\u0443\u0436\u043D\u043E \u0415\u0421\u041B\u0418" },
        { "a Latin line", u"see \u043Erd\u0435r@\u0435x\u0430mpl\u0435.\u0441\u043Em",
            u"see \u043Erd\u0435r@\u0435x\u0430mpl\u0435.\u0441\u043Em" },
        { "a code's label", u"\u03BC\u03AE\u03BD\u03C5\u03BC\u03B1 1992 (\u03A1/\u039D 0335-4397-\u0397) \u03B1\u03C0\u03AC",
            u"\u03BC\u03AE\u03BD\u03C5\u03BC\u03B1 1992 (P/N 0335-4397-H) \u03B1\u03C0\u03AC" },
        { "a label before a word", u"\u03BC\u03AE\u03BD\u03C5\u03BC\u03B1 \u03A1/\u039D \u03B1\u03C0\u03AC",
            u"\u03BC\u03AE\u03BD\u03C5\u03BC\u03B1 \u03A1/\u039D \u03B1\u03C0\u03AC" },
        { "a Roman number whose two I's touch, read as a pi", u"\u03BD\u03B1 \u03BD\u03A0\u0399 \u03BC\u03B5",
            u"\u03BD\u03B1 VIII \u03BC\u03B5" },
        { "a pi among capitals without a nu", u"\u03BD\u03B1 \u03A0\u0399\u039D \u03BC\u03B5",
            u"\u03BD\u03B1 \u03A0\u0399\u039D \u03BC\u03B5" },
    };
    for (const Case& c : cases) {
        Page p = page_of({ c.line });
        ASSERT_EQ(vek_dec_look_alikes_of_word_alphabet(nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr), 0)
            << c.name;
        std::u16string read;
        for (int w : p.words_of()) {
            read += read.empty() ? u"" : u" ";
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                read += vek_dec_blob_text(p.blobs[b]);
        }
        EXPECT_TRUE(read == c.expected) << c.name << ": " << [&] {
            std::string h;
            for (char16_t ch : read)
                h += std::to_string(int(ch)) + " ";
            return h;
        }();
    }
}

namespace {

// A stroke's picture, 24 rows of 16 columns: a stem of columns [6, 9) and, in its top three rows,
// ink from `left` to `right`.
Drawn stroke_picture(int left, int right)
{
    std::vector<std::string> rows(24, std::string(16, '.'));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 16; ++x)
            if ((x >= 6 && x < 9) || (y < 3 && x >= left && x <= right))
                rows[size_t(y)][size_t(x)] = '#';
    return drawn(rows);
}

} // namespace

// A lone stroke among numbers whose top reaches out both ways is drawn as an I, as no one is: it
// stays the I ("S pour sizeof(short), I pour" beside numbers) or is the I it was read l for; a
// flag, a bar or no picture leaves the figure.
TEST_F(PostProcess, ALoneStrokeAmongNumbersToppedWithSerifsIsTheI)
{
    VekStages t = vek_stages();
    t.alprobmp = fake_bitmap;
    vek_stages_install(t);
    struct Case {
        const char* name;
        std::u16string line;
        std::optional<Drawn> picture;
        std::string expected;
    };
    const Case cases[] = {
        {"I with serifs", u"iguais, I se 2", stroke_picture(2, 12), "iguais, I se 2/"},
        {"I with a flag", u"iguais, I se 2", stroke_picture(2, 8), "iguais, 1 se 2/"},
        {"I of a bare stem", u"iguais, I se 2", stroke_picture(6, 8), "iguais, 1 se 2/"},
        {"I without a picture", u"iguais, I se 2", std::nullopt, "iguais, 1 se 2/"},
        {"I numbering a sentence, with serifs", u"impresion. I Un simple", stroke_picture(2, 12), "impresion. I Un simple/"},
        {"l with serifs", u"than l allows", stroke_picture(2, 12), "than I allows/"},
        {"l with a flag", u"than l allows", stroke_picture(2, 8), "than 1 allows/"},
        // No flag, not a pixel of it, and no number about: the letter's name, never the figure.
        {"l of a bare stem", u"sizeof(short), l pour", stroke_picture(6, 8), "sizeof(short), I pour/"},
        {"l of a bare stem among numbers", u"iguais, l se 2", stroke_picture(6, 8), "iguais, 1 se 2/"},
        {"l of a bare stem after a number", u"add 5 l water", stroke_picture(6, 8), "add 5 l water/"},
        {"l without a picture", u"sizeof(short), l pour", std::nullopt, "sizeof(short), 1 pour/"},
        {"l of a bare stem before a capital", u"Facture l NV-2026", stroke_picture(6, 8), "Facture 1 NV-2026/"},
    };
    for (const Case& c : cases) {
        shape_pictures().clear();
        Page p = page_of({c.line});
        for (int w : p.words_of()) {
            const std::u16string text = vek_dec_blob_text(p.blobs[p.words[w].leftmost_blob]);
            if (p.words[w].nb_blobs == 1 && (text == u"I" || text == u"l"))
                shape_of(p, w, 9, {text}, 0);
        }
        if (c.picture)
            shape_pictures()[9] = *c.picture;
        ASSERT_EQ(vek_dec_lone_digits_among_numbers(nullptr, nullptr, p.words, p.blobs, p.lines, p.cells, p.zones, nullptr,
                                                    vek_dec_number_words(p.words, p.blobs), library()),
                  0)
            << c.name;
        EXPECT_EQ(joined(p), c.expected) << c.name;
    }
}
