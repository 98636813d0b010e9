// The interactive-learning walk with a scripted host: which characters are shown, what teaching,
// typing, deleting, going back and stopping leave on the page and in the shape library.
#include "dec_inter.h"
#include "dec_test_util.h"

#include "vek_stages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using dectest::Page;

// The shapes' readings (key -> texts), and what the walk confirmed.
struct Shapes {
    std::map<int, std::vector<std::u16string>> texts;
    std::vector<std::pair<int, int>> confirmed;
};
Shapes& shapes()
{
    static Shapes s;
    return s;
}

int altn(const VekError*, stt_al*, int key, int* count)
{
    const auto it = shapes().texts.find(key);
    *count = it == shapes().texts.end() ? 0 : int(it->second.size());
    return 0;
}
int alt(const VekError*, stt_al*, int key, int n, uint16_t* text, uint8_t* weight)
{
    const auto it = shapes().texts.find(key);
    if (it == shapes().texts.end() || n < 0 || n >= int(it->second.size()))
        return -1;
    const std::u16string& t = it->second[size_t(n)];
    std::copy(t.begin(), t.end(), text);
    text[t.size()] = 0;
    *weight = 10;
    return 0;
}
int confirm(const VekError*, stt_al*, int key, int n)
{
    shapes().confirmed.emplace_back(key, n);
    return 0;
}
int confirm_user(const VekError*, stt_al*, int key, const uint16_t* text, int* n)
{
    std::u16string t;
    for (int i = 0; text[i]; ++i)
        t += char16_t(text[i]);
    auto& list = shapes().texts[key];
    list.push_back(t);
    *n = int(list.size()) - 1;
    shapes().confirmed.emplace_back(key, *n);
    return 0;
}

// The host: answers in order, each with its text; what it was shown.
struct Host {
    std::vector<std::pair<int, std::u16string>> script;
    size_t next = 0;
    int column = 0;
    std::vector<std::pair<int, int>> asked; // word, position
    std::vector<int> codes;
};

int host(void* context, stt_decdisplay* display, int code, void* data)
{
    Host& h = *static_cast<Host*>(context);
    h.codes.push_back(code);
    switch (code) {
    case DEC_DISPLAY_GET_ANSWER: {
        h.asked.emplace_back(display->word_index, display->suspect);
        if (h.next >= h.script.size())
            return vek_fyx_lrn_set_solution(display, display->suspect, nullptr, 0, DEC_ANSWER_NEXT_LINE) < 0 ? -1 : 0;
        const auto& [answer, text] = h.script[h.next++];
        std::vector<uint16_t> units(text.begin(), text.end());
        units.push_back(0);
        vek_fyx_lrn_set_solution(display, display->suspect, units.data(), 0, answer);
        return 0;
    }
    case DEC_DISPLAY_GET_CURSOR:
        static_cast<int16_t*>(data)[0] = int16_t(h.column), static_cast<int16_t*>(data)[1] = 0;
        return 0;
    case DEC_DISPLAY_PRINT: {
        const uint16_t* t = *static_cast<const uint16_t* const*>(data);
        while (*t++)
            ++h.column;
        return 0;
    }
    case DEC_DISPLAY_CLEAR_TEXT:
        h.column = std::max(0, int(static_cast<int16_t*>(data)[0]));
        return 0;
    default:
        return 0;
    }
}

class InteractiveLearning : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = vek_stages();
        VekStages t = saved_;
        t.alproaltn = altn, t.alproalt = alt, t.alproalt_set_confirmed = confirm;
        t.alproalt_set_confirmed_user = confirm_user;
        vek_stages_install(t);
        shapes() = Shapes{};
    }
    void TearDown() override { vek_stages_install(saved_); }

    // Every blob gets the shape of its character (key = the code) read as alternative 0 and
    // decided; the shapes read their own character, except those given.
    static void shapes_of(Page& p, const std::map<char16_t, std::u16string>& misread = {})
    {
        for (int b = 0; b < p.blobs.slots(); ++b) {
            if (!p.blobs.live(b))
                continue;
            sblob& B = p.blobs[b];
            const char16_t c = char16_t(B.alternatives[0]);
            B.shape = c, B.alt() = 0, B.status = DEC_STATE_DECIDED;
            const auto m = misread.find(c);
            shapes().texts[c] = {m == misread.end() ? std::u16string(1, c) : m->second};
        }
    }

    int walk(Page& p, Host& h)
    {
        return vek_dec_inter(nullptr, nullptr, library(), &h, host, p.zones, p.cells, p.lines, p.words, p.blobs);
    }
    stt_al* library() { return reinterpret_cast<stt_al*>(&dummy_); }

    VekStages saved_;
    int dummy_ = 0;
};

TEST_F(InteractiveLearning, TeachingOneCharacterReadsEveryBlobOfItsShapeAndConfirmsIt)
{
    // "c" stands for a shape the decision doubts: its reading is not its shape's.
    Page p({{u"ac", 0}, {u"bc", 25}});
    shapes_of(p, {{u'c', u"o"}});
    Host h;
    h.script = {{DEC_ANSWER_TEACH, u"e"}};
    ASSERT_EQ(walk(p, h), 0);
    ASSERT_EQ(h.asked.size(), 1u); // the second c is not asked
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"ae", "be"}));
    ASSERT_EQ(shapes().confirmed.size(), 1u);
    EXPECT_EQ(shapes().confirmed[0].first, int(u'c'));
    EXPECT_EQ(shapes().texts[u'c'][size_t(shapes().confirmed[0].second)], u"e");
    EXPECT_EQ(h.codes.front(), DEC_DISPLAY_START);
    EXPECT_EQ(h.codes.back(), DEC_DISPLAY_END);
}

TEST_F(InteractiveLearning, DeletedCharactersLeaveTheirWordAndTypedTextsAreCut)
{
    Page p({{u"axb", 0}, {u"cyd", 25}});
    shapes_of(p, {{u'x', u"o"}, {u'y', u"o2"}});
    Host h;
    h.script = {{DEC_ANSWER_DELETE, u""}, {DEC_ANSWER_TYPED, u"0123456789abcdefghij"}};
    ASSERT_EQ(walk(p, h), 0);
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"ab", "c0123456789abcded"}));
    EXPECT_EQ(p.words[p.words_of()[0]].nb_blobs, 2);
    EXPECT_TRUE(shapes().confirmed.empty());
}

TEST_F(InteractiveLearning, BackOnAWordsFirstCharacterAsksThePreviousWordsLast)
{
    Page p({{u"ax", 0}, {u"yb", 25}});
    shapes_of(p, {{u'x', u"o"}, {u'y', u"o"}});
    const std::vector<int> ws = p.words_of();
    Host h;
    h.script = {{DEC_ANSWER_TYPED, u"n"}, {DEC_ANSWER_BACK, u""}, {DEC_ANSWER_TYPED, u"m"}, {DEC_ANSWER_TYPED, u"p"}};
    ASSERT_EQ(walk(p, h), 0);
    const std::vector<std::pair<int, int>> expected = {{ws[0], 1}, {ws[1], 0}, {ws[0], 1}, {ws[1], 0}};
    EXPECT_EQ(h.asked, expected);
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"am", "pb"}));
}

TEST_F(InteractiveLearning, StoppingAppliesNothingAndABadAnswerFails)
{
    Page p({{u"ac", 0}, {u"bc", 25}});
    shapes_of(p, {{u'c', u"o"}});
    Host h;
    h.script = {{DEC_ANSWER_TEACH, u"e"}, {DEC_ANSWER_STOP, u""}};
    // The teaching makes the second c sure: stopping comes on no other question, the walk ends.
    ASSERT_EQ(walk(p, h), 0);
    Page q({{u"ax", 0}, {u"yb", 25}});
    shapes_of(q, {{u'x', u"o"}, {u'y', u"o"}});
    shapes().confirmed.clear();
    Host stop;
    stop.script = {{DEC_ANSWER_TEACH, u"e"}, {DEC_ANSWER_STOP, u""}};
    EXPECT_EQ(walk(q, stop), 1);
    EXPECT_TRUE(shapes().confirmed.empty());
    EXPECT_EQ(stop.codes.back(), DEC_DISPLAY_END);
    Page r({{u"ax", 0}});
    shapes_of(r, {{u'x', u"o"}});
    Host bad;
    bad.script = {{8, u""}};
    EXPECT_EQ(walk(r, bad), -1);
    EXPECT_EQ(r.texts(), (std::vector<std::string>{"ax"}));
}

} // namespace
