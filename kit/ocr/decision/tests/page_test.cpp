// The page decision's driver: its two iterations over the lines (on the calling thread or a pool
// of line jobs, with the same result), words hyphenated at a line's end decided with the next
// line's first word, leader dots and rules confirmed in a real shape library, the line measures,
// the italic history, progress and stop requests, the debug sections and the refused flags.
#include "dec_page.h"

#include "al_library.h"
#include "dec_test_util.h"
#include "library_stages.h"
#include "nn_chrset.h"
#include "vek_logger.h"
#include "vek_stages.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using dectest::Env;
using dectest::Lexicon;
using dectest::Page;
using Library = std::unique_ptr<stt_al, void (*)(stt_al*)>;

Library new_library()
{
    return Library(alshinit(nullptr), [](stt_al* p) { alshquit(nullptr, p); });
}

// A distinct bitmap for every n: a frame of 6 + n rows and 3 + 3n columns around a bar, with the
// two blank rows above and below.
struct Bitmap {
    std::vector<uint32_t> rows;
    int width = 0;
};
Bitmap bitmap(int n)
{
    Bitmap b;
    const int height = 6 + n;
    b.width = 3 + 3 * n;
    b.rows.assign(size_t(height + 4), 0u);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < b.width; ++c)
            if (r == 0 || r == height - 1 || c == 0 || c == b.width - 1 || c == b.width / 2)
                b.rows[size_t(r + 2)] |= 0x80000000u >> c;
    return b;
}

// A prototype of one-character readings, all of weight 10.
int learn(stt_al* shapes, int n, const std::u16string& readings)
{
    const Bitmap b = bitmap(n);
    std::vector<uint8_t> weights(readings.size(), 10);
    int key = -1;
    EXPECT_EQ(alpradap_s(nullptr, shapes, b.rows.data(), int(b.rows.size()), b.width, 0, int(readings.size()),
                  reinterpret_cast<const uint16_t*>(readings.data()), weights.data(), &key),
        0);
    return key;
}

int confirmed(stt_al* shapes, int key)
{
    int index = -2;
    EXPECT_EQ(alproalt_get_confirmed(nullptr, shapes, key, &index), 0);
    return index;
}

// Gives a blob a second reading behind its own.
void second_reading(Page& p, int b, char16_t other, int own, int weight)
{
    p.blobs[b].alternatives[1] = 0, p.blobs[b].alternatives[2] = uint16_t(other);
    p.blobs[b].nb_alternatives = 2;
    p.blobs[b].weight_ocr[0] = uint16_t(own), p.blobs[b].weight_ocr[1] = uint16_t(weight);
}

std::vector<int> all_blobs(const Page& p)
{
    std::vector<int> out;
    for (int l = p.lines.first; p.lines.live(l); l = p.lines.next(l))
        for (int w : p.words_of(l))
            for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                out.push_back(b);
    return out;
}

int blob_of(const Page& p, int line, size_t word, size_t k)
{
    int b = p.words[p.words_of(line)[word]].leftmost_blob;
    for (size_t i = 0; i < k; ++i)
        b = p.blobs[b].right_in_word;
    return b;
}

// Counts the progress reports and asks to stop once the position reaches `stop_at` (-1 never).
struct Progress {
    int calls = 0;
    int stop_at = -1;
    static int report(void* context, int, int current, int)
    {
        auto* self = static_cast<Progress*>(context);
        ++self->calls;
        return self->stop_at >= 0 && current >= self->stop_at ? -1 : 0;
    }
};

// The run's records around a page: context, progress and parameters.
struct PageRun {
    stt_segocr context;
    stt_advance progress;
    stt_param param;
    Progress counter;
    explicit PageRun(const stt_lexenv* env, stt_al* shapes = nullptr, int threads = 1)
    {
        context.lexicon_set = const_cast<stt_lexenv*>(env);
        context.shapes = shapes;
        context.threads_decision = threads;
        progress.callback = Progress::report;
        progress.context = &counter;
        param.context = &context;
        param.progress = &progress;
    }
    int decide(Page& p, const VekError* error = nullptr)
    {
        return vek_dec_text(error, &param, 0, nullptr, nullptr, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs);
    }
};

// Decides with a real shape library.
class DecisionDriver : public dectest::LibraryStagesTest
{
};

TEST(DecisionDriverRules, ItalicHistory)
{
    struct Case {
        int history, score, expected;
    };
    const Case cases[] = {
        { 0, 17, 17 },
        { 0, -9, -9 }, // no history yet: the word's score
        { 20, 10, 20 },
        { 20, 20, 20 },
        { 20, 40, 40 },
        { 20, -5, -5 },
        { 20, 25, 25 },
        { 40, 35, 35 },
        { -20, -10, -20 },
        { -20, -40, -40 },
        { -20, 5, 5 },
        { -40, -35, -35 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineDecision::calculate_italic_weight_with_history(c.history, c.score), c.expected)
            << c.history << " " << c.score;
}

TEST(DecisionDriverRules, FlagsGiveTheBudgetAndTheMargin)
{
    EXPECT_EQ(dec_path_budget(DEC_FLAGS_DEFAULT), 64);
    EXPECT_EQ(dec_alternative_margin(DEC_FLAGS_DEFAULT), 128);
    EXPECT_EQ(vek_dec_weights(DEC_FLAGS_DEFAULT, 0).margin, 128);
    EXPECT_EQ(vek_dec_weights(DEC_FLAGS_DEFAULT, 0).typo, 128);
    EXPECT_EQ(vek_dec_weights(DEC_FLAGS_DEFAULT, 8).typo, 8);
    EXPECT_EQ(vek_dec_weights(DEC_FLAGS_DEFAULT, 9).typo, 8);

    Page p({ { u"cat", 0 } });
    PageRun run(nullptr);
    run.param.tuning = 15; // no budget bit
    EXPECT_EQ(run.decide(p), -1);
    run.param.tuning = DEC_FLAG_BUDGET_16 | DEC_FLAG_SPACES; // a budget, no margin
    EXPECT_EQ(run.decide(p), -1);
    EXPECT_EQ(
        vek_dec_lines_one_iteration(nullptr, &run.param, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs, 16, 1), -1);
    // Without a progress record nothing is decided.
    run.param.tuning = DEC_FLAGS_DEFAULT;
    run.param.progress = nullptr;
    EXPECT_EQ(run.decide(p), -1);
    EXPECT_EQ(vek_dec_lines(nullptr, &run.param, &p.zones, &p.cells, &p.lines, &p.words, &p.blobs), -1);
}

TEST(DecisionDriverRules, RefinedBreakOfALineOfOneWord)
{
    // At most 8 blobs: the line's break value; more: the widest gap inside the word plus one.
    Page p({ { u"house", 0 } });
    LineDecision d;
    d.lines = &p.lines, d.words = &p.words, d.blobs = &p.blobs;
    EXPECT_EQ(d.refine_break_value_between_words(p.line_index), dectest::WORD_BREAK);
    const int nine = p.add_line({ { u"abcdefghi", 0 } });
    p.blobs[blob_of(p, nine, 0, 4)].spacing[0] = 6;
    EXPECT_EQ(d.refine_break_value_between_words(nine), 7);
    // Two words: the gap between them against the widest inside one.
    const int two = p.add_line({ { u"ab", 0 }, { u"cd", 12 } });
    p.blobs[blob_of(p, two, 0, 1)].spacing[0] = 4;
    EXPECT_EQ(d.refine_break_value_between_words(two), (12 + 1 + 4) / 2);
}

TEST(DecisionDriverRules, ALineOfTwinsOnlyTakesTheSmallHeightOfItsNeighbour)
{
    // Each line's text and the height of its small letters' blobs; the heights each line is
    // decided with. A line of letters whose capitals share their shape ("вывод.", "ou") has no
    // height of its own: without the neighbour's its twins fall to the classifier's case.
    struct Case {
        const char* name;
        std::vector<std::pair<std::u16string, int>> lines;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { "the line before lends",
            { { u"\u0441\u0442\u0430\u043D", 20 }, { u"\u0432\u044B\u0432\u043E\u0434.", 19 }, { u"ma", 22 } },
            { 20, 20, 22 } },
        { "the first line borrows from the next", { { u"ou", 19 }, { u"name", 21 } }, { 21, 21 } },
        { "a line with its own height keeps it", { { u"an", 20 }, { u"me", 24 } }, { 20, 24 } },
        { "no neighbour has one", { { u"OU", 30 }, { u"xov", 20 } }, { 0, 0 } },
        { "a lent height is not lent on", { { u"an", 20 }, { u"ou", 19 }, { u"sox", 19 }, { u"ma", 23 } },
            { 20, 20, 23, 23 } },
    };
    for (const Case& c : cases) {
        Page p({ { c.lines[0].first, 0 } });
        std::vector<int> ids { p.line_index };
        for (size_t k = 1; k < c.lines.size(); ++k)
            ids.push_back(p.add_line({ { c.lines[k].first, 0 } }));
        for (size_t k = 0; k < ids.size(); ++k)
            for (int w : p.words_of(ids[k]))
                for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word)
                    p.blobs[b].rect.y1 = int16_t(p.blobs[b].rect.y0 + c.lines[k].second);
        const std::vector<int> heights = vek_dec_page_small_heights(p.zones, p.cells, p.lines, p.words, p.blobs);
        std::vector<int> got;
        for (int l : ids)
            got.push_back(heights.at(size_t(l)));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// "inler-" whose third blob may read t, then "national" on the next line: alone neither reading
// of the first word is a word of the lexicon and the classifier's l wins; decided together with
// its continuation "inter-" + "national" is.
TEST(DecisionDriverRules, AWordHyphenatedAtTheLinesEndIsDecidedWithItsContinuation)
{
    Lexicon words({ "international", "the" });
    const Env env(vek_lex_set_env(words.get()));
    struct Case {
        const char* name;
        std::vector<std::pair<std::u16string, int>> first, second;
        size_t doubtful; // the word whose third blob may read t
        std::vector<std::string> expected_first;
        bool hyphenated;
    };
    const Case cases[] = {
        { "pair", { { u"the", 0 }, { u"inler-", 20 } }, { { u"national", 0 } }, 1, { "the", "inter-" }, true },
        // A lone hyphen at the line's end is no hyphenated word.
        { "lone_hyphen", { { u"inler", 0 }, { u"-", 20 } }, { { u"national", 0 } }, 0, { "inler", "-" }, false },
        // A hyphen inside the line ends no line.
        { "not_last", { { u"inler-", 0 }, { u"x", 20 } }, { { u"national", 0 } }, 0, { "inler-", "x" }, false },
    };
    for (const Case& c : cases) {
        Page p(c.first);
        const int firstLine = p.line_index;
        second_reading(p, blob_of(p, firstLine, c.doubtful, 2), u't', 10, 30);
        const int next = p.add_line(c.second);
        PageRun run(env.get());
        ASSERT_EQ(run.decide(p), 0) << c.name;
        EXPECT_EQ(p.texts(firstLine), c.expected_first) << c.name;
        EXPECT_EQ(p.texts(next), (std::vector<std::string> { "national" })) << c.name;
        const int last = p.words_of(firstLine).back();
        EXPECT_EQ(p.words[last].hyphen_mark != DEC_NOT_HYPHENATED, c.hyphenated) << c.name;
        if (c.hyphenated) {
            EXPECT_EQ(p.words[last].lexicon, DEC_WORD) << c.name;
            EXPECT_EQ(p.words[p.words_of(next).front()].lexicon, DEC_WORD) << c.name;
        }
    }
    // On the page's last line the word has no continuation.
    Page alone({ { u"inler-", 0 } });
    second_reading(alone, blob_of(alone, alone.line_index, 0, 2), u't', 10, 30);
    PageRun run(env.get());
    ASSERT_EQ(run.decide(alone), 0);
    EXPECT_EQ(alone.texts(), (std::vector<std::string> { "inler-" }));
    EXPECT_EQ(alone.words[alone.words_of().front()].hyphen_mark, DEC_NOT_HYPHENATED);
}

TEST_F(DecisionDriver, LeaderDotsBeforeAnotherBlobConfirmTheirShapesDot)
{
    Library shapes = new_library();
    struct Case {
        const char* name;
        std::u16string text;
        bool confirms;
    };
    const Case cases[] = {
        { "seven_dots_then_digit", u".......5", true },
        { "six_dots_then_digit", u"......5", true },
        { "five_dots_then_digit", u".....5", false },
        { "word_ends_with_dots", u"5......", false },
        { "dots_then_dots_of_another_word", u"ab......", false },
    };
    int n = 1;
    for (const Case& c : cases) {
        const int dot = learn(shapes.get(), n++, u",.");
        ASSERT_GE(dot, 0) << c.name;
        Page p({ { c.text, 0 } });
        for (int b : all_blobs(p))
            if (p.blobs[b].alternatives[0] == u'.')
                p.blobs[b].shape = dot;
        ASSERT_EQ(vek_dec_confirm_leaders(nullptr, shapes.get(), p.zones, p.lines, p.words, p.blobs), 0);
        EXPECT_EQ(confirmed(shapes.get(), dot), c.confirms ? 1 : -1) << c.name;
    }
}

// A page of many lines for the thread tests: words whose blobs stand on prototypes of the shape
// library ("hcuse" whose c may be an o, "cat", a rule of dashes before a digit), and words
// hyphenated at a line's end with their continuation on the next.
struct LibraryPage {
    Library shapes = new_library();
    std::map<char16_t, int> keys;
    std::unique_ptr<Page> page;

    explicit LibraryPage(int lineCount)
    {
        const std::pair<char16_t, std::u16string> readings[] = {
            { u'h', u"h" },
            { u'c', u"co" },
            { u'u', u"u" },
            { u's', u"s" },
            { u'e', u"e" },
            { u'a', u"a" },
            { u't', u"t" },
            { u'-', u"-_" },
            { u'5', u"5s" },
        };
        int n = 1;
        std::set<int> distinct;
        for (const auto& [c, r] : readings) {
            keys[c] = learn(shapes.get(), n++, r);
            distinct.insert(keys[c]);
        }
        EXPECT_EQ(distinct.size(), keys.size()) << "a prototype for every shape";
        for (int i = 0; i < lineCount; ++i) {
            std::vector<std::pair<std::u16string, int>> line;
            if (i % 4 == 1)
                line.push_back({ u"national", 0 });
            line.push_back({ u"hcuse", line.empty() ? 0 : 20 });
            line.push_back({ u"cat", 20 });
            line.push_back({ u"------5", 20 });
            if (i % 4 == 0)
                line.push_back({ u"inler-", 20 });
            if (!page)
                page = std::make_unique<Page>(line);
            else
                page->add_line(line);
            const std::vector<int> words = page->words_of();
            for (size_t k = 0; k < words.size(); ++k) {
                const bool shaped = page->texts()[k] != "national" && page->texts()[k] != "inler-";
                for (int b = page->words[words[k]].leftmost_blob; page->blobs.live(b); b = page->blobs[b].right_in_word)
                    if (shaped)
                        page->blobs[b].shape = keys.at(char16_t(page->blobs[b].alternatives[0]));
                if (page->texts()[k] == "inler-")
                    second_reading(*page, blob_of(*page, page->line_index, k, 2), u't', 10, 30);
            }
        }
    }

    // Everything the decision writes, as text.
    std::string state() const
    {
        const Page& p = *page;
        std::ostringstream out;
        for (int l = p.lines.first; p.lines.live(l); l = p.lines.next(l)) {
            const ::line& L = p.lines[l];
            out << "L" << l << ' ' << L.xheight << ' ' << L.capheight << ' ' << L.digit_height << ' ' << L.baseline
                << ' ' << L.skew << ' ' << L.refined_break << '\n';
            for (int w : p.words_of(l)) {
                out << " W" << w << ' ' << p.words[w].lexicon << ' ' << p.words[w].lexicon_weight() << ' '
                    << p.words[w].hyphen_mark << '\n';
                for (int b = p.words[w].leftmost_blob; p.blobs.live(b); b = p.blobs[b].right_in_word) {
                    const sblob& B = p.blobs[b];
                    out << "  B" << b << ' ' << int(B.nb_alternatives) << ' ' << B.lexicon << ' ' << int(B.language)
                        << ' ' << B.style << ' ' << B.alt() << ' ' << B.confirmed() << ':';
                    for (uint16_t u : B.alternatives)
                        out << ' ' << u;
                    for (int k = 0; k < BLOB_MAX_ALTERNATIVES; ++k)
                        out << ' ' << B.weight_ocr[k] << '/' << B.weight_lic[k] << '/' << B.weight_typ[k];
                    out << '\n';
                }
            }
        }
        for (const auto& [c, key] : keys) {
            int index = -2;
            alproalt_get_confirmed(nullptr, shapes.get(), key, &index);
            out << "K" << int(c) << ' ' << index << '\n';
        }
        return out.str();
    }
};

TEST_F(DecisionDriver, OneThreadAndAPoolOfFourDecideThePageAlike)
{
    Lexicon words({ "house", "cat", "international", "national" });
    const Env env(vek_lex_set_env(words.get()));
    constexpr int LINES = 24;
    std::string reference;
    for (const int threads : { 1, 4, 64 }) {
        LibraryPage page(LINES);
        PageRun run(env.get(), page.shapes.get(), threads);
        ASSERT_EQ(run.decide(*page.page), 0) << threads;
        EXPECT_EQ(run.progress.phase, DEC_PROGRESS_PHASE);
        EXPECT_EQ(run.progress.total, 2 * LINES);
        EXPECT_EQ(run.progress.current, 2 * LINES);
        // A report at the start, one a line in each iteration, one at the end.
        EXPECT_EQ(run.counter.calls, 2 * LINES + 2) << threads;
        const Page& p = *page.page;
        const int first = p.lines.first, second = p.lines[first].next_in_parent;
        EXPECT_EQ(p.texts(first), (std::vector<std::string> { "house", "cat", "------5", "inter-" })) << threads;
        EXPECT_EQ(p.texts(second), (std::vector<std::string> { "national", "house", "cat", "------5" })) << threads;
        // The rule of dashes: its shape confirmed as the dash by the line jobs.
        EXPECT_EQ(confirmed(page.shapes.get(), page.keys.at(u'-')), 0) << threads;
        const std::string state = page.state();
        if (reference.empty())
            reference = state;
        else
            EXPECT_EQ(state, reference) << threads << " threads";
    }
}

// The first iteration's word decision: a run of at least 5 blobs of one shape read as dots or
// dashes, in a word of more than 6, confirms the shape's reading and leaves each blob that one.
TEST_F(DecisionDriver, RulesAndLeadersOfOneShapeAreConfirmedInTheFirstIteration)
{
    struct Case {
        const char* name;
        std::u16string text;
        int mode;
        bool confirms;
    };
    const Case cases[] = {
        { "dashes_then_digit", u"------5", 1, true },
        { "digit_then_dashes", u"5-----", 1, false }, // a word of 6
        { "four_dashes", u"ab----cd", 1, false },
        { "second_iteration", u"------5", 2, false },
    };
    for (const Case& c : cases) {
        Library shapes = new_library();
        const int dash = learn(shapes.get(), 1, u"-_"), digit = learn(shapes.get(), 2, u"5s");
        Page p({ { c.text, 0 } });
        for (int b : all_blobs(p))
            p.blobs[b].shape = p.blobs[b].alternatives[0] == u'-' ? dash
                : p.blobs[b].alternatives[0] == u'5'              ? digit
                                                                  : -1;
        DecWordCall call;
        call.mode = c.mode;
        std::u16string text;
        call.text = &text;
        ASSERT_EQ(vek_dec_word(nullptr, shapes.get(), nullptr, nullptr, nullptr, p.words, p.words_of().front(), p.blobs,
                      vek_dec_weights(DEC_FLAGS_DEFAULT, 0), DEC_FLAGS_DEFAULT, call),
            0)
            << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_EQ(confirmed(shapes.get(), dash), c.confirms ? 0 : -1) << c.name;
        for (int b : all_blobs(p)) {
            if (p.blobs[b].shape == dash) {
                EXPECT_EQ(p.blobs[b].nb_alternatives, c.confirms ? 1 : 2) << c.name;
            }
        }
    }
}

TEST_F(DecisionDriver, AStopAskedHalfwayEndsTheDecisionWithOne)
{
    Lexicon words({ "house", "cat" });
    const Env env(vek_lex_set_env(words.get()));
    constexpr int LINES = 24;
    for (const int threads : { 1, 4 }) {
        // The position at which the callback answers stop, and the reports it gets: the first at
        // the start, one for each line handed out, the one at the end.
        const std::pair<int, int> stops[]
            = { { 0, 1 }, { LINES / 2, LINES / 2 + 2 }, { LINES + 3, LINES + 5 }, { 2 * LINES, 2 * LINES + 2 } };
        for (const auto& [stopAt, calls] : stops) {
            LibraryPage page(LINES);
            PageRun run(env.get(), page.shapes.get(), threads);
            run.counter.stop_at = stopAt;
            EXPECT_EQ(run.decide(*page.page), 1) << threads << " " << stopAt;
            EXPECT_EQ(run.counter.calls, calls) << threads << " " << stopAt;
        }
    }
}

TEST_F(DecisionDriver, DebugSectionsOfThePageItsIterationsLinesAndPasses)
{
    Lexicon words({ "house", "cat" });
    const Env env(vek_lex_set_env(words.get()));
    const auto logged = [&](int flags, int threads) {
        const VekError error(std::make_shared<VekLoggerFomrString>(vek::SEV_DUMP, flags, 1));
        Page p({ { u"hcuse", 0 }, { u"cat", 20 } });
        p.add_line({ { u"cat", 0 } });
        PageRun run(env.get(), nullptr, threads);
        EXPECT_EQ(run.decide(p, &error), 0);
        return error.logger()->get_last_line();
    };
    for (const int threads : { 1, 4 }) {
        const std::string all = logged(DEC_LOG_PAGE | DEC_LOG_POST, threads);
        size_t at = 0;
        for (const char* element : { "<DEC_TEXT Description=\"Logging vek_dec_text() result\">", "<FirstIteration>",
                 "<ZONE ID=\"0\" Type=\"0\" NbCilds=\"2\">", "<LINE ID=\"0\" NbCilds=\"2\">", "</LINE>",
                 "<LINE ID=\"1\" NbCilds=\"1\">", "</ZONE>", "</FirstIteration>", "<SecondIteration>",
                 "</SecondIteration>", "<PostProcess>",
                 "<DEC_MERGE_WORD Descrption=\"Logging vek_dec_merge_word() result\">", "</DEC_MERGE_WORD>",
                 "</PostProcess>", "</DEC_TEXT>" }) {
            const size_t found = all.find(element, at);
            ASSERT_NE(found, std::string::npos) << element << " with " << threads << " threads in\n" << all;
            at = found;
        }
        // Each flag its own sections.
        const std::string page = logged(DEC_LOG_PAGE, threads), post = logged(DEC_LOG_POST, threads);
        EXPECT_NE(page.find("<SecondIteration>"), std::string::npos);
        EXPECT_EQ(page.find("<PostProcess>"), std::string::npos);
        EXPECT_EQ(post.find("<FirstIteration>"), std::string::npos);
        EXPECT_NE(post.find("<PostProcess>"), std::string::npos);
        EXPECT_EQ(logged(0, threads).find('<'), std::string::npos);
    }
}

// A table zone's lines are decided cell by cell, a graphic zone's not at all.
TEST(DecisionDriverRules, TablesAreDecidedCellByCellGraphicsNot)
{
    Lexicon words({ "house" });
    const Env env(vek_lex_set_env(words.get()));
    struct Case {
        const char* name;
        int16_t type;
        std::vector<std::string> expected;
        const char* element; // in the log
    };
    const Case cases[] = {
        { "text", ZONE_TEXT, { "house" }, "<LINE ID=\"0\" NbCilds=\"1\">" },
        { "table", ZONE_TABLE, { "house" }, "<CELL ID=\"0\" NbChilds=\"1\">" },
        { "graphic", ZONE_GRAPHIC, { "hcuse" }, nullptr },
    };
    for (const Case& c : cases) {
        Page p({ { u"hcuse", 0 } });
        second_reading(p, blob_of(p, p.line_index, 0, 1), u'o', 10, 30);
        p.zones[p.zone].type = c.type;
        if (c.type == ZONE_TABLE) {
            const int cell = p.cells.insert(-2);
            p.cells[cell] = ::cell {};
            p.cells[cell].first_line = p.cells[cell].last_line = p.line_index;
            p.cells[cell].zone = p.zone;
            p.cells[cell].nb_lines = 1;
            p.zones[p.zone].first_child = cell;
            p.lines[p.line_index].in_cell = 1;
        }
        const VekError error(std::make_shared<VekLoggerFomrString>(vek::SEV_DUMP, DEC_LOG_PAGE, 1));
        PageRun run(env.get());
        ASSERT_EQ(run.decide(p, &error), 0) << c.name;
        EXPECT_EQ(p.texts(), c.expected) << c.name;
        const std::string log = error.logger()->get_last_line();
        if (c.element)
            EXPECT_NE(log.find(c.element), std::string::npos) << c.name << "\n" << log;
        else
            EXPECT_EQ(log.find("<ZONE"), std::string::npos) << c.name << "\n" << log;
    }
}

TEST_F(DecisionDriver, TheSecondIterationMeasuresTheLines)
{
    Lexicon words({ "house", "cat" });
    const Env env(vek_lex_set_env(words.get()));
    Page p({ { u"house", 0 }, { u"cat", 20 } });
    PageRun run(env.get());
    ASSERT_EQ(run.decide(p), 0);
    const ::line& L = p.lines[p.line_index];
    LineDecision d;
    d.iteration = 2;
    d.lines = &p.lines, d.words = &p.words, d.blobs = &p.blobs, d.param = &run.param;
    const DecLineParameters m = d.calculate_line_parameters(p.line_index, 0);
    EXPECT_EQ(L.xheight, m.reliable ? m.xheight : 0);
    EXPECT_EQ(L.capheight, m.reliable ? 0 : m.capheight);
    EXPECT_EQ(L.baseline, m.baseline);
    EXPECT_EQ(L.skew, m.skew);
    EXPECT_EQ(L.refined_break, d.refine_break_value_between_words(p.line_index));
    EXPECT_GT(L.refined_break, 0);
    // The first iteration measures no heights.
    d.iteration = 1;
    const DecLineParameters first = d.calculate_line_parameters(p.line_index, 7);
    EXPECT_EQ(first.xheight + first.capheight + first.baseline + first.digit_height, 0);
    EXPECT_EQ(first.skew, 7);
}

} // namespace

// A blob's texts and weights as the decision reads and rewrites them: a text with no count is one
// alternative, a rewrite keeps texts in order while each and its terminator fit and holds the
// weights to 16 bits.
TEST(BlobAlternatives, ReadAndRewritten)
{
    const auto written = [](const std::vector<DecBlobAlternative>& list) {
        sblob b;
        vek_dec_blob_write_alternatives(b, list);
        return b;
    };
    const auto texts = [](const std::vector<DecBlobAlternative>& list) {
        std::vector<std::u16string> t;
        for (const DecBlobAlternative& a : list)
            t.push_back(a.text);
        return t;
    };
    // Texts of 15 units and their terminators: two fill the blob's 32, a third no longer fits,
    // and the short one behind it stays out with it.
    const std::u16string fifteen(15, u'm');
    struct Case {
        const char* what;
        std::vector<DecBlobAlternative> list;
        std::vector<std::u16string> expected;
    };
    const std::vector<Case> cases {
        { "in order", { { u"rn", 10, 20, 1 }, { u"m", 12, 0, 0 } }, { u"rn", u"m" } },
        { "the first that does not fit ends the list",
            { { fifteen, 1, 0, 0 }, { fifteen, 2, 0, 0 }, { u"x", 3, 0, 0 } }, { fifteen, fifteen } },
        { "nothing", {}, {} },
    };
    for (const Case& c : cases) {
        const sblob b = written(c.list);
        EXPECT_EQ(b.nb_alternatives, c.expected.size()) << c.what;
        EXPECT_EQ(texts(vek_dec_blob_alternatives(b)), c.expected) << c.what;
    }
    // Weights come back as written, held to 16 bits.
    const std::vector<DecBlobAlternative> back
        = vek_dec_blob_alternatives(written({ { u"a", 70000, -5, 300 }, { u"b", 1, 2, 3 } }));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(std::vector<int>({ back[0].ocr, back[0].lic, back[0].typ, back[1].ocr, back[1].lic, back[1].typ }),
        std::vector<int>({ 0xFFFF, 0, 300, 1, 2, 3 }));
    // A shorter rewrite leaves no weight of the longer list behind it.
    sblob shrunk = written({ { u"a", 5, 6, 7 }, { u"b", 8, 9, 10 }, { u"c", 11, 12, 13 } });
    vek_dec_blob_write_alternatives(shrunk, { { u"a", 5, 6, 7 } });
    for (int k = 1; k < BLOB_MAX_ALTERNATIVES; ++k)
        EXPECT_EQ(shrunk.weight_ocr[k] + shrunk.weight_lic[k] + shrunk.weight_typ[k], 0) << "slot " << k;
    // A text set without a count is the blob's one alternative.
    sblob bare;
    bare.alternatives[0] = u'e';
    bare.weight_ocr[0] = 40;
    const std::vector<DecBlobAlternative> one = vek_dec_blob_alternatives(bare);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].text, u"e");
    EXPECT_EQ(one[0].ocr, 40);
}
