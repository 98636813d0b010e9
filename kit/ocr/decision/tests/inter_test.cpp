// The interactive-learning walk with a scripted host: which characters are shown, what teaching,
// typing, deleting, going back and stopping leave on the page and in the shape library.
#include "dec_inter.h"
#include "dec_test_util.h"

#include "vek_stages.h"

#include <gtest/gtest.h>

#include <functional>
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

// The host: answers in order, each with its text (answer 0: it returns without answering); what
// it was shown.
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
        if (answer == 0)
            return 0; // the host gives no answer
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

TEST_F(InteractiveLearning, AHostReturningWithoutAnAnswerFailsTheWalk)
{
    Page p({{u"axy", 0}});
    shapes_of(p, {{u'x', u"o"}, {u'y', u"o"}});
    Host h;
    h.script = {{DEC_ANSWER_TYPED, u"n"}, {0, u""}};
    EXPECT_EQ(walk(p, h), -1);
    EXPECT_EQ(h.asked.size(), 2u);
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"any"})) << "the answer given stays on its blob";
}

// The chain of a line list from its first element.
std::vector<int> chain(const LineList& lines)
{
    std::vector<int> out;
    for (int l = lines.first; lines.live(l) && out.size() <= size_t(lines.slots()); l = lines.next(l))
        out.push_back(l);
    return out;
}

// Two text zones around a table of two cells and a graphic zone, their lines made in an order
// that is not the reading order.
struct Layout {
    ZoneList zones;
    CellList cells;
    LineList lines;
    int a1, a2, t1, t2, t3, b1, stray, c1, c2;

    Layout()
    {
        const auto zone = [&](int16_t type) {
            const int z = zones.insert(-2);
            zones[z] = stt_zone{};
            zones[z].type = type;
            return z;
        };
        const int a = zone(ZONE_TEXT), t = zone(ZONE_TABLE), g = zone(ZONE_GRAPHIC), b = zone(ZONE_TEXT);
        (void)g;
        const auto line = [&] {
            const int l = lines.insert(-2);
            lines[l] = ::line{};
            return l;
        };
        b1 = line(), t3 = line(), stray = line(), a2 = line(), t1 = line(), a1 = line(), t2 = line();
        const auto cell = [&] {
            const int c = cells.insert(-2);
            cells[c] = ::cell{};
            return c;
        };
        c2 = cell(), c1 = cell();
        zones[a].first_child = a1, lines[a1].next_in_parent = a2;
        zones[t].first_child = c1, cells[c1].right_in_zone = c2;
        cells[c1].first_line = t1;
        cells[c2].first_line = t2, lines[t2].next_in_parent = t3;
        zones[b].first_child = b1;
    }
};

TEST(InteractiveLines, LinesAreRelinkedInReadingOrder)
{
    Layout page;
    int ordered = 0;
    ASSERT_EQ(vek_dec_inter_sort_lines(nullptr, page.zones, page.cells, page.lines, &ordered), 0);
    EXPECT_EQ(ordered, 6);
    // The line of no text or table zone stays in the list, behind the others.
    EXPECT_EQ(chain(page.lines), (std::vector<int>{page.a1, page.a2, page.t1, page.t2, page.t3, page.b1, page.stray}));
    EXPECT_EQ(page.lines.count, 7);
    EXPECT_EQ(page.lines.last, page.stray);
    EXPECT_EQ(page.lines.prev(page.a2), page.a1);
}

TEST(InteractiveLines, BrokenLinksFailWithoutTouchingTheList)
{
    struct Case {
        const char* name;
        std::function<void(Layout&)> breakIt;
    };
    const Case cases[] = {
        {"a line's next line is the one before it", [](Layout& p) { p.lines[p.a2].next_in_parent = p.a1; }},
        {"a line is its own next line", [](Layout& p) { p.lines[p.b1].next_in_parent = p.b1; }},
        {"a cell's next cell is the first", [](Layout& p) { p.cells[p.c2].right_in_zone = p.c1; }},
        {"two cells share a line", [](Layout& p) { p.cells[p.c2].first_line = p.t1; }},
        {"more lines met than the list holds", [](Layout& p) { p.lines.count = 4; }},
    };
    for (const Case& c : cases) {
        Layout page;
        c.breakIt(page);
        const std::vector<int> before = chain(page.lines);
        EXPECT_EQ(vek_dec_inter_sort_lines(nullptr, page.zones, page.cells, page.lines), -1) << c.name;
        EXPECT_EQ(chain(page.lines), before) << c.name;
    }
}

TEST_F(InteractiveLearning, TheWalkGoesInReadingOrderAndLeavesTheLinesSo)
{
    Page p({{u"ax", 0}});
    const int first = p.line_index;
    p.add_line({{u"bx", 0}});
    const int second = p.line_index;
    // The list holds the lines the other way round.
    p.lines.resetLinks();
    p.lines.setLink(second);
    p.lines.setLink(first);
    shapes_of(p, {{u'x', u"o"}});
    Host h;
    h.script = {{DEC_ANSWER_TYPED, u"n"}, {DEC_ANSWER_TYPED, u"m"}};
    ASSERT_EQ(walk(p, h), 0);
    const std::vector<std::pair<int, int>> asked = {{p.words_of(first)[0], 1}, {p.words_of(second)[0], 1}};
    EXPECT_EQ(h.asked, asked);
    EXPECT_EQ(chain(p.lines), (std::vector<int>{first, second}));
    EXPECT_EQ(p.texts(first), (std::vector<std::string>{"an"}));
    EXPECT_EQ(p.texts(second), (std::vector<std::string>{"bm"}));

    // A loop in the lines' links fails the walk before the host is shown anything.
    Page q({{u"ax", 0}});
    q.add_line({{u"bx", 0}});
    q.lines[q.line_index].next_in_parent = q.zones[q.zone].first_child;
    shapes_of(q, {{u'x', u"o"}});
    Host none;
    EXPECT_EQ(walk(q, none), -1);
    EXPECT_TRUE(none.codes.empty());
}

} // namespace
