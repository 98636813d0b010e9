// The word merge over one line: what is joined, what is left apart.
#include "dec_merge.h"
#include "dec_page.h"
#include "dec_decide.h"
#include "dec_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dectest::Env;
using dectest::Lexicon;

constexpr int WORD_BREAK = 20; // the line's word-break value
constexpr int GLYPH_WIDTH = 10;

// One text zone with one line of words; each word given by its text (one blob a character) and
// the gap before it.
struct Page {
    ZoneList zones;
    CellList cells;
    LineList lines;
    WordList words;
    BlobList blobs;
    int line_index = -1;

    explicit Page(const std::vector<std::pair<std::u16string, int>>& line)
    {
        const int z = zones.insert(-2);
        zones[z] = stt_zone{};
        zones[z].type = ZONE_TEXT;
        line_index = lines.insert(-2);
        lines[line_index] = ::line{};
        lines[line_index].break_value = WORD_BREAK;
        zones[z].first_child = line_index;
        int x = 0, previousWord = -1;
        for (const auto& [text, gap] : line) {
            x += gap;
            const int w = words.insert(-2);
            words[w] = word{};
            words[w].rect = {int16_t(x), int16_t(x + GLYPH_WIDTH * int(text.size())), 0, 30};
            words[w].left_in_line = previousWord;
            if (previousWord < 0)
                lines[line_index].leftmost_word() = w;
            else
                words[previousWord].right_in_line = words[previousWord].next_in_line = w;
            int previousBlob = -1;
            for (size_t k = 0; k < text.size(); ++k) {
                const int b = blobs.insert(-2);
                blobs[b] = sblob{};
                blobs[b].rect = {int16_t(x), int16_t(x + GLYPH_WIDTH), 0, 30};
                blobs[b].alternatives[0] = text[k];
                blobs[b].nb_alternatives = 1;
                blobs[b].spacing[0] = int16_t(k == 0 ? gap : 0);
                blobs[b].word = w;
                if (previousBlob < 0)
                    words[w].leftmost_blob = b;
                else
                    blobs[previousBlob].right_in_word = b, blobs[b].left_in_word = previousBlob;
                previousBlob = b;
                x += GLYPH_WIDTH;
            }
            words[w].rightmost_blob = previousBlob;
            words[w].nb_blobs = int(text.size());
            lines[line_index].rightmost_word() = w;
            ++lines[line_index].nb_items;
            previousWord = w;
        }
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        int guard = 100;
        for (int w = lines[line_index].leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line) {
            const std::u16string t = vek_dec_mergew_sol(blobs, words[w]);
            out.emplace_back(t.begin(), t.end());
        }
        return out;
    }
};

struct Case {
    const char* name;
    std::vector<std::pair<std::u16string, int>> line;
    std::vector<std::string> expected;
};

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
        {"closing mark", {{u"word", 0}, {u")", 25}}, {"word)"}},
        {"comma", {{u"house", 0}, {u",", 25}, {u"cat", 25}}, {"house,", "cat"}},
        {"opening mark", {{u"(", 0}, {u"word", 12}}, {"(", "word"}},
        {"opening mark after a word", {{u"word", 0}, {u"(", 12}}, {"word", "("}},
        {"date in two", {{u"12/05", 0}, {u"/2003", 25}}, {"12/05/2003"}},
        {"nothing to join", {{u"house", 0}, {u"cat", 25}}, {"house", "cat"}},
    };
    for (const Case& c : cases) {
        Page p(c.line);
        ASSERT_EQ(vek_dec_merge_word(env.get(), DEC_MERGE_GROUP, p.words, p.blobs, p.lines, p.cells, p.zones,
                                     DEC_FLAGS_DEFAULT),
                  0)
            << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
        EXPECT_EQ(p.lines[p.line_index].nb_items, int(c.expected.size())) << c.name;
    }
}

TEST(WordMerge, JoinedWordHoldsEveryBlobOnce)
{
    Lexicon words({"cat"});
    const Env env(vek_lex_set_env(words.get()));
    Page p({{u"ca", 0}, {u"t", 12}, {u"x", 30}});
    ASSERT_EQ(vek_dec_merge_word(env.get(), DEC_MERGE_GROUP, p.words, p.blobs, p.lines, p.cells, p.zones,
                                 DEC_FLAGS_DEFAULT),
              0);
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
    ASSERT_EQ(vek_dec_text(&param, 0, nullptr, nullptr, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs), 0);
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"house", "cat"}));
    EXPECT_EQ(progress.current, 1);

    // Flags without a path budget are refused.
    param.tuning = DEC_FLAG_MARGIN_64;
    EXPECT_EQ(vek_dec_text(&param, 0, nullptr, nullptr, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs), -1);
}

} // namespace
