// The re-reading step over pages built by hand and a scripted reader: the acceptance rules, the
// writing of a reading into a line, the selection by depth, the threads (same page on 1 and 4),
// and failures on the caller's thread and on pool threads (the step's error, no task left
// running, nothing read through a dead map).
#include "rereading.h"
#include "hand_page.h"

#include "dec_lexenv.h"
#include "lexicon.h"
#include "text/ProgressMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

using namespace rereading;

namespace
{

// ---- A page built by hand -----------------------------------------------------------------------

struct Page : rereading_test::HandPage {
    Page() : HandPage(1200, 400) {}
};

// A reading of an image: one word a run of inked columns, one character a 12-pixel step of it,
// each character 'a' + (its width mod 26). The same image gives the same reading.
RnnReading reading_of(const LineImage& image, double proba = 0.99)
{
    RnnReading r;
    r.has_line = true;
    auto inked = [&](int x) {
        for (int y = 0; y < image.height; ++y)
            if (image.bits[size_t(y) * image.bytes_per_row + size_t(x / 8)] & (0x80 >> (x % 8)))
                return true;
        return false;
    };
    int x = 0;
    while (x < image.width) {
        while (x < image.width && !inked(x))
            ++x;
        if (x >= image.width)
            break;
        int end = x;
        // Gaps under 6 pixels are inside a word.
        auto near_ink = [&](int at) {
            for (int k = at; k < std::min(image.width, at + 6); ++k)
                if (inked(k))
                    return true;
            return false;
        };
        while (end < image.width && near_ink(end))
            ++end;
        while (end > x && !inked(end - 1))
            --end;
        RnnWord w;
        w.box = {x, end, 0, image.height};
        for (int c = x; c < end; c += 12) {
            RnnChar ch;
            ch.box = {c, std::min(end, c + 10), 0, image.height};
            ch.text = std::u16string(1, char16_t(u'a' + (ch.box.right - ch.box.left + end) % 26));
            ch.proba = proba;
            w.chars.push_back(ch);
        }
        r.words.push_back(w);
        x = end;
    }
    for (const RnnWord& w : r.words) {
        if (!r.text.empty())
            r.text += u' ';
        for (const RnnChar& c : w.chars)
            r.text += c.text;
    }
    r.mean_proba = r.min_proba = proba;
    return r;
}

class ScriptedReader : public LineReader
{
public:
    struct Shared {
        std::atomic<int> active{0}, reads{0};
        std::atomic<bool> cloneFails{false};
        std::function<void(int n)> during; // called inside each read, with its number
    };
    explicit ScriptedReader(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    int read(const LineImage& image, RnnReading& out) override
    {
        ++s_->active;
        struct Leave {
            Shared& s;
            ~Leave() { --s.active; }
        } leave{*s_};
        const int n = s_->reads++;
        if (s_->during)
            s_->during(n);
        out = reading_of(image);
        return 0;
    }
    std::unique_ptr<LineReader> clone() override
    {
        if (s_->cloneFails)
            return nullptr;
        return std::make_unique<ScriptedReader>(s_);
    }

private:
    std::shared_ptr<Shared> s_;
};

// A page of `n` lines of three doubtful words each (weights far above the classic threshold).
void doubtful_lines(Page& p, int n)
{
    for (int i = 0; i < n; ++i) {
        const int l = p.add_line();
        const int y = 10 + 36 * i;
        p.add_word(l, 10, y, u"qzx", 200);
        p.add_word(l, 70, y, u"vvkq", 200);
        p.add_word(l, 140, y, u"jj", 200);
    }
}

std::string text_of_exception(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const char* t) {
        return t;
    } catch (const std::exception& x) {
        return x.what();
    } catch (const std::string& s) {
        return s;
    } catch (...) {
        return "?";
    }
}

// The shipped English lexicon, loaded once.
stt_lexenv* english()
{
    static stt_lexenv* env = [] {
        lex_handle h = nullptr;
        if (!lex_load(QUNE_LEXICON_DIR "/eng.zlex", 0, &h) || !h) {
            ADD_FAILURE() << lex_getLastError();
            return static_cast<stt_lexenv*>(nullptr);
        }
        return vek_lex_set_env(h);
    }();
    return env;
}

} // namespace

// ---- Rules --------------------------------------------------------------------------------------

TEST(RereadingRules, Acceptance)
{
    struct Case {
        const char16_t *classic, *recurrent;
        double average, mean, least;
        int words;
        LexiconCount classicLex, recurrentLex;
        bool accepted;
        const char* why;
        bool camera = false; // the page is a camera's picture of small soft letters
    };
    // A line a 720p capture's classic reading broke into fragments, and its recurrent reading.
    const char16_t* fragments = u"l]'r''''I' f''' I' o l'' of I' t It It l I";
    const char16_t* reread = u"Docuent aweros sh o xhesl of popser o o clgss or eating it fie on";
    const Case cases[] = {
        {u"c4t sat", u"cat sat", 60, 0.9, 0.7, 2, {1, 2}, {2, 2}, true, "more known words"},
        {u"c4t sat", u"", 60, 0.9, 0.7, 2, {1, 2}, {0, 0}, false, "nothing read"},
        {u"c4t sat", u"cat sat", 50, 0.8, 0.7, 2, {1, 2}, {2, 2}, false, "weight 50 and mean 0.8 are not enough"},
        {u"c4t sat", u"cat sat", 50, 0.81, 0.7, 2, {1, 2}, {2, 2}, true, "mean above 0.8"},
        {u"c4t sat", u"cat sat", 51, 0.3, 0.7, 2, {1, 2}, {2, 2}, true, "weight above 50"},
        {u"c4t sat", u"cat sat", 60, 0.9, 0.59, 3, {1, 2}, {2, 2}, false, "three words need a least of 0.6"},
        {u"c4t sat x y", u"cat sat x y", 60, 0.9, 0.1, 4, {1, 2}, {2, 2}, true, "four words need no least"},
        {u"the sat", u"tho sat", 60, 0.99, 0.9, 2, {2, 2}, {1, 2}, false, "fewer known words"},
        {u"WhatKids", u"W/bat Kils", 60, 0.99, 0.9, 1, {0, 1}, {0, 2}, false, "more unknown words"},
        {u"Zigl4r", u"Ziglar", 60, 0.96, 0.6, 1, {0, 1}, {0, 1}, true, "a tie read confidently"},
        {u"Zigl4r", u"Ziglar", 60, 0.94, 0.6, 1, {0, 1}, {0, 1}, false, "a tie read without confidence"},
        {u"Zigl4r", u"Ziglar", 60, 0.96, 0.4, 1, {0, 1}, {0, 1}, false, "a tie with a doubtful character"},
        {u"a b", u"ab", 60, 0.99, 0.9, 2, {0, 0}, {1, 1}, false, "short pieces read the same"},
        {fragments, reread, 60, 0.9, 0.2, 12, {1, 2}, {5, 11}, true, "camera: more known words decide", true},
        {fragments, reread, 60, 0.9, 0.2, 12, {1, 2}, {5, 11}, false, "a scan: more unknown words refuse"},
        {fragments, reread, 40, 0.7, 0.2, 12, {1, 2}, {5, 11}, false, "camera: an unlikely reading", true},
        {u"c4t sat", u"cxt sxt", 60, 0.9, 0.7, 2, {1, 2}, {1, 2}, false, "camera: a tie read without confidence", true},
        {u"the sat", u"tho sxt", 60, 0.99, 0.9, 2, {2, 2}, {1, 2}, false, "camera: fewer known words", true},
    };
    for (const Case& c : cases) {
        AcceptanceInput in;
        in.classic = c.classic, in.recurrent = c.recurrent, in.averageWeight = c.average;
        in.mean_proba = c.mean, in.min_proba = c.least, in.classicWords = c.words;
        in.classicLex = c.classicLex, in.recurrentLex = c.recurrentLex, in.cameraPicture = c.camera;
        EXPECT_EQ(accept_rereading(in), c.accepted) << c.why;
    }
}

TEST(RereadingRules, LexiconCountsWordsWithoutTheirPunctuationOrLoneLetters)
{
    struct Case {
        const char16_t* text;
        int known, words;
    };
    const Case cases[] = {
        {u"the cat sat", 3, 3},
        {u"the, (cat).", 2, 2},
        {u"qzx the", 1, 2},
        {u"\u00abL\u00bb, the cat", 2, 2}, // the option's letter restored is no unknown word
        {u"x y z", 0, 0},
        {u"(((__)) 42 ...", 0, 0},
    };
    ASSERT_NE(english(), nullptr);
    for (const Case& c : cases) {
        const LexiconCount n = lexicon_count(nullptr, english(), c.text);
        const std::u16string t(c.text);
        EXPECT_EQ(n.known, c.known) << std::string(t.begin(), t.end());
        EXPECT_EQ(n.words, c.words) << std::string(t.begin(), t.end());
    }
    EXPECT_EQ(lexicon_count(nullptr, nullptr, u"the cat").known, 0);
}

TEST(RereadingRules, ShortReadingsAndOrdinaryWords)
{
    EXPECT_FALSE(is_vek_string_to_be_replaced_by_rnn_string(u"a b", u"ab"));
    EXPECT_TRUE(is_vek_string_to_be_replaced_by_rnn_string(u"ab", u"ab"));
    EXPECT_TRUE(is_vek_string_to_be_replaced_by_rnn_string(u"abcd", u"abcd"));
    EXPECT_TRUE(is_vek_string_to_be_replaced_by_rnn_string(u"a b", u"ac"));
    const std::pair<const char16_t*, bool> words[] = {{u"", false},  {u"/", true},      {u"a/", true},
                                                      {u"cat", true}, {u"c/t", false},   {u"it's", true},
                                                      {u"e.g.", true}, {u"x_y", false}, {u"caf\u00e9s", true}};
    for (auto [w, ok] : words)
        EXPECT_EQ(is_consistent_word(w), ok) << std::string(w, w + std::char_traits<char16_t>::length(w));
}

TEST(RereadingRules, WorkDepth)
{
    for (int depth : {-1, 101, 999, 1001}) {
        Page p;
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        try {
            reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words,
                        &p.blobs, depth, nullptr, 1);
            ADD_FAILURE() << depth;
        } catch (const char* t) {
            EXPECT_STREQ(t, "workDepth is not in the range [0, 100] or equal to 1000");
        }
    }
    for (int depth : {0, 100, 1000}) {
        Page p;
        doubtful_lines(p, 2);
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        EXPECT_NO_THROW(reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines,
                                    &p.words, &p.blobs, depth, nullptr, 1));
    }
}

// ---- Writing a reading into a line --------------------------------------------------------------

TEST(RereadingLinks, ReplacesASpanBetweenItsNeighbours)
{
    Page p;
    const int l = p.add_line();
    const int w0 = p.add_word(l, 10, 10, u"The", 0), w1 = p.add_word(l, 60, 10, u"c4t", 200),
              w2 = p.add_word(l, 110, 10, u"sat", 0);
    const int oldBlob = p.words[w1].leftmost_blob;
    RnnReading r;
    r.has_line = true;
    RnnWord w;
    w.box = {0, 34, 0, 20};
    for (int i = 0; i < 3; ++i)
        w.chars.push_back({std::u16string(1, u"cat"[i]), {12 * i, 12 * i + 10, 0, 20}, 0.9});
    r.words.push_back(w);
    const BlobPropertyMap empty;
    const int first = link_reading_into_line({p.lines, p.words, p.blobs}, empty, r, 60, 10, w0, w2, l, false);
    ASSERT_GE(first, 0);
    EXPECT_EQ(p.line_text(l), u"The cat sat");
    EXPECT_EQ(p.lines[l].leftmost_word(), w0);
    EXPECT_EQ(p.lines[l].rightmost_word(), w2);
    EXPECT_EQ(p.words[w0].right_in_line, first);
    EXPECT_EQ(p.words[w2].left_in_line, first);
    EXPECT_EQ(p.words[first].rect.x0, 60);
    EXPECT_EQ(p.words[first].rect.x1, 94);
    EXPECT_EQ(p.blobs[p.words[first].leftmost_blob].rect.x0, 60);
    EXPECT_EQ(p.blobs[p.words[first].leftmost_blob].fcolor, 0);
    EXPECT_EQ(p.blobs[p.words[first].leftmost_blob].bcolor, 1);
    EXPECT_EQ(p.blobs[p.words[first].leftmost_blob].weight_ocr[0], uint16_t(int((1 - 0.9) * 255)));
    EXPECT_FALSE(p.words.live(w1) && p.words[w1].line == l && first != w1) << "the old word is removed";
    EXPECT_TRUE(!p.blobs.live(oldBlob) || p.blobs[oldBlob].word == first);
    p.check_links();
}

TEST(RereadingLinks, TakesBackIdenticalWordsAndBlobs)
{
    Page p;
    const int l = p.add_line();
    const int w0 = p.add_word(l, 10, 10, u"ab", 0), w1 = p.add_word(l, 60, 10, u"cd", 0);
    const int b1 = p.words[w1].leftmost_blob;
    p.blobs[b1].style = BLOB_BOLD;
    p.blobs[p.blobs[b1].right_in_word].style = BLOB_ITALIC;
    // The classic blobs as the step records them.
    BlobPropertyMap map;
    for (int w : {w0, w1})
        for (int b = p.words[w].leftmost_blob; b != -1; b = p.blobs[b].right_in_word) {
            VEKBlobProperties e;
            e.left = p.blobs[b].rect.x0, e.right = p.blobs[b].rect.x1, e.top = p.blobs[b].rect.y0,
            e.bottom = p.blobs[b].rect.y1, e.blob_index = b, e.is_bold = p.blobs[b].style & BLOB_BOLD;
            e.is_italic = p.blobs[b].style & BLOB_ITALIC;
            map[l].push_back(e);
        }
    RnnReading r;
    r.has_line = true;
    RnnWord same; // identical to "ab": taken back whole
    same.box = {0, 22, 0, 20};
    same.chars = {{u"a", {0, 10, 0, 20}, 1}, {u"b", {12, 22, 0, 20}, 1}};
    RnnWord other; // "ce" over "cd": its first blob is taken back, its second is new, italic as "d"
    other.box = {50, 72, 0, 20};
    other.chars = {{u"c", {50, 60, 0, 20}, 1}, {u"e", {62, 72, 0, 20}, 1}};
    r.words = {same, other};
    const int first = link_reading_into_line({p.lines, p.words, p.blobs}, map, r, 10, 10, -1, -1, l, false);
    EXPECT_EQ(first, w0);
    EXPECT_EQ(p.line_text(l), u"ab ce");
    const int nw = p.words[w0].right_in_line;
    EXPECT_NE(nw, w1);
    EXPECT_EQ(p.words[nw].leftmost_blob, b1);
    EXPECT_EQ(p.blobs[b1].style, BLOB_BOLD);
    const int nb = p.blobs[b1].right_in_word;
    EXPECT_EQ(p.blobs[nb].style, BLOB_ITALIC) << "a new blob takes the closest classic blob's style";
    EXPECT_FALSE(p.words.live(w1));
    p.check_links();
}

TEST(RereadingLinks, FailuresLeaveTheLineAsItWas)
{
    Page p;
    const int l = p.add_line();
    const int w0 = p.add_word(l, 10, 10, u"ab", 0);
    p.add_word(l, 60, 10, u"cd", 0);
    const std::vector<int> before = p.layout();
    RnnReading none;
    none.has_line = true;
    EXPECT_EQ(link_reading_into_line({p.lines, p.words, p.blobs}, {}, none, 0, 0, -1, -1, l, false), -1);
    EXPECT_EQ(p.layout(), before);

    RnnReading one = none;
    RnnWord w;
    w.box = {0, 10, 0, 20};
    w.chars = {{u"x", {0, 10, 0, 20}, 1}};
    one.words = {w};
    // A bound that is not a word of the lists.
    EXPECT_EQ(link_reading_into_line({p.lines, p.words, p.blobs}, {}, one, 0, 0, w0, 12345, l, false), -1);
    EXPECT_EQ(p.layout(), before);
    // A map without the line's entry: the step's text, the line restored.
    BlobPropertyMap map{{l + 1, {}}};
    try {
        link_reading_into_line({p.lines, p.words, p.blobs}, map, one, 0, 0, -1, -1, l, false);
        ADD_FAILURE() << "no exception";
    } catch (const char* t) {
        EXPECT_STREQ(t, "VEK line has not been registered in roviv reprocessing.");
    }
    EXPECT_EQ(p.layout(), before);
    p.check_links();
}

// ---- The step -----------------------------------------------------------------------------------

TEST(RereadingStep, DepthBoundsTheLinesReadAgain)
{
    struct Case {
        int lines, depth, read;
    };
    for (const Case c : {Case{10, 25, 3}, Case{10, 100, 10}, Case{4, 1000, 4}, Case{10, 1, 1}}) {
        Page p;
        doubtful_lines(p, c.lines);
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, c.depth, nullptr, 1);
        EXPECT_EQ(n.lines, c.lines);
        EXPECT_EQ(n.linesRead, c.read) << c.lines << " lines at depth " << c.depth;
        EXPECT_EQ(n.linesReplaced, c.read);
        p.check_links();
    }
}

TEST(RereadingStep, TrustedLinesAreNotReadAgain)
{
    Page p;
    for (int i = 0; i < 3; ++i) {
        const int l = p.add_line();
        p.add_word(l, 10, 10 + 36 * i, u"good", 2);
        p.add_word(l, 80, 10 + 36 * i, u"text", 2);
    }
    const std::vector<int> before = p.layout();
    auto s = std::make_shared<ScriptedReader::Shared>();
    ScriptedReader reader(s);
    const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                          &p.lines, &p.words, &p.blobs, 100, nullptr, 1);
    EXPECT_EQ(n.linesRead, 0);
    EXPECT_EQ(p.layout(), before);
}

TEST(RereadingStep, LinesMostlyUnknownToTheLexiconAreReadWhateverTheDepth)
{
    struct Case {
        std::vector<std::u16string> words;
        int depth;
        bool read;
    };
    const std::vector<Case> cases = {
        {{u"qzx", u"vvkq", u"jjw"}, 20, true},   // confident classic weights, no word known
        {{u"qzx", u"good", u"jjw"}, 20, true},   // one of three known
        {{u"qzx", u"good", u"text"}, 20, false}, // two of three known
        {{u"the", u"good", u"text"}, 20, false},
        {{u"qzx", u"vvkq", u"jjw"}, 0, false},   // depth 0 reads nothing
    };
    ASSERT_NE(english(), nullptr);
    for (const Case& c : cases) {
        Page p;
        p.context.lexicon_set = english();
        // Five doubtful lines of known words (the depth takes the first of them) and the case's
        // line, whose classic weights are confident.
        for (int i = 0; i < 5; ++i) {
            const int l = p.add_line();
            p.add_word(l, 10, 10 + 36 * i, u"the", 200);
            p.add_word(l, 70, 10 + 36 * i, u"good", 200);
        }
        const int l = p.add_line();
        int x = 10;
        for (const std::u16string& w : c.words)
            p.add_word(l, x, 10 + 36 * 5, w, 2), x += 12 * int(w.size()) + 20;
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, c.depth, nullptr, 1);
        const int doubtfulRead = c.depth == 0 ? 0 : 2; // 2 of 6 lines pass 20 %
        EXPECT_EQ(n.linesRead, doubtfulRead + (c.read ? 1 : 0))
            << std::string(c.words[0].begin(), c.words[0].end()) << " " << std::string(c.words[1].begin(), c.words[1].end())
            << " at depth " << c.depth;
        p.check_links();
    }
}

TEST(RereadingStep, UnknownWordsMixingLettersAndDigitsAreReadAgain)
{
    struct Case {
        const char16_t* middle;
        bool read;
    };
    // The middle word of a line of confident known words; the line itself is trusted.
    const Case cases[] = {{u"c4t", true}, {u"opci6n", true}, {u"cat", false}, {u"1994", false}, {u"qzx", false}};
    ASSERT_NE(english(), nullptr);
    for (const Case& c : cases) {
        Page p;
        p.context.lexicon_set = english();
        const int l = p.add_line();
        int x = 10;
        for (const char16_t* w : {u"the", u"good", c.middle, u"text", u"was"}) {
            const std::u16string t(w);
            p.add_word(l, x, 10, t, 2);
            x += 12 * int(t.size()) + 20;
        }
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        const RereadingCounts n = reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells,
                                              &p.lines, &p.words, &p.blobs, 40, nullptr, 1);
        const std::u16string t(c.middle);
        EXPECT_EQ(n.linesRead, 0) << std::string(t.begin(), t.end());
        EXPECT_EQ(n.wordsRead > 0, c.read) << std::string(t.begin(), t.end());
        p.check_links();
    }
    EXPECT_TRUE(mixes_letters_and_digits(u"DATEl1"));
    EXPECT_FALSE(mixes_letters_and_digits(u"(1994),"));
}

TEST(RereadingStep, OneAndFourThreadsGiveTheSamePage)
{
    auto page = [](int threads) {
        auto p = std::make_unique<Page>();
        doubtful_lines(*p, 9);
        // A line of trusted words with doubtful ones among them goes to the word phase.
        const int l = p->add_line();
        int x = 10;
        for (int i = 0; i < 12; ++i, x += 70)
            p->add_word(l, x, 340, i % 4 == 1 ? u"qqq" : u"okay", i % 4 == 1 ? 250 : 1);
        auto s = std::make_shared<ScriptedReader::Shared>();
        ScriptedReader reader(s);
        const RereadingCounts n = reread_page(nullptr, reader, &p->param, &p->image, &p->grey, &p->zones,
                                              &p->cells, &p->lines, &p->words, &p->blobs, 50, nullptr, threads);
        EXPECT_GT(n.linesReplaced, 0);
        EXPECT_GT(n.wordsRead, 0);
        p->check_links();
        return p->layout();
    };
    const std::vector<int> one = page(1);
    for (int round = 0; round < 5; ++round)
        EXPECT_EQ(page(4), one) << "round " << round;
}

TEST(RereadingStep, AFailingTaskIsTheStepsErrorAfterEveryTaskEnded)
{
    for (int threads : {1, 4}) {
        Page p;
        doubtful_lines(p, 8);
        auto s = std::make_shared<ScriptedReader::Shared>();
        s->during = [](int n) {
            if (n == 2)
                throw std::runtime_error("the reader broke");
        };
        ScriptedReader reader(s);
        try {
            reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words,
                        &p.blobs, 100, nullptr, threads);
            ADD_FAILURE() << "no exception with " << threads << " threads";
        } catch (...) {
            EXPECT_EQ(text_of_exception(std::current_exception()), "the reader broke");
        }
        EXPECT_EQ(s->active.load(), 0) << "a task still ran after the step";
        p.check_links();
    }
}

// The caller's thread is stopped (its progress callback cancels) while pool tasks are still in
// their reads; the tasks go on to write through the step's blob properties after the caller's
// exception. The step must outlive them.
TEST(RereadingStep, CancellationWaitsForRunningTasks)
{
    class CancelAtWords : public common::ProgressMonitor
    {
    public:
        std::mutex m;
        std::condition_variable cv;
        bool cancelled = false;
        void report_percent(double percent) override
        {
            if (percent >= 85 && percent < 100) {
                {
                    std::lock_guard<std::mutex> lock(m);
                    cancelled = true;
                }
                cv.notify_all();
                throw common::ProgressMonitorStop();
            }
        }
    } monitor;
    Page p;
    doubtful_lines(p, 6);
    auto s = std::make_shared<ScriptedReader::Shared>();
    std::atomic<int> waitedOut{0};
    s->during = [&](int) {
        std::unique_lock<std::mutex> lock(monitor.m);
        if (!monitor.cv.wait_for(lock, std::chrono::seconds(20), [&] { return monitor.cancelled; }))
            ++waitedOut;
    };
    ScriptedReader reader(s);
    try {
        reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs,
                    100, &monitor, 4);
        ADD_FAILURE() << "no cancellation";
    } catch (const common::ProgressMonitorStop&) {
    }
    EXPECT_EQ(waitedOut.load(), 0);
    EXPECT_EQ(s->active.load(), 0);
    EXPECT_GE(s->reads.load(), 1);
    p.check_links();
}

TEST(RereadingStep, ReadersForThreadsThatCannotBeMade)
{
    Page p;
    doubtful_lines(p, 2);
    const std::vector<int> before = p.layout();
    auto s = std::make_shared<ScriptedReader::Shared>();
    s->cloneFails = true;
    ScriptedReader reader(s);
    try {
        reread_page(nullptr, reader, &p.param, &p.image, &p.grey, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs,
                    100, nullptr, 4);
        ADD_FAILURE() << "no exception";
    } catch (const char* t) {
        EXPECT_STREQ(t, "Could not clone engines for roviv reprocessing in multi-threaded mode");
    }
    EXPECT_EQ(s->reads.load(), 0);
    EXPECT_EQ(p.layout(), before);
}
