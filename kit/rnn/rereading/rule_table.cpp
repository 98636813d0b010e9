// The rule table, its runner and its switches. Each entry adapts one rule to RuleInput: what the
// rule reads, and the conditions it runs under at its stage (an image, a lexicon, the span's
// kind). A rule running at several stages has an entry at each, all under its one name.
#include "rule_table.h"

#include "rereading.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/case.h"
#include "rules/dashes.h"
#include "rules/figures.h"
#include "rules/long_s.h"
#include "rules/lookalikes.h"
#include "rules/marks_accents.h"
#include "rules/periods_commas.h"
#include "rules/quotes.h"
#include "rules/words.h"

#include "base/basic_exception.h"
#include "dec_chars.h"
#include "dec_numbers.h"
#include "dec_post.h"
#include "text/LanguageLetters.h"
#include "text/Languages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

namespace rereading
{

// The table's adapters: friends of the step, so that a rule over the step's lists and lexicon
// reads them as the step does.
struct RuleTableAccess {
    using Step = PosprocessWithROVIV;
    using Known = std::function<bool(const std::u16string&)>;

    static const std::vector<Rule>& table();
    // The table's parts, one a road or a stretch of the step, in the step's order.
    static std::vector<Rule> line_picture_rules();
    static std::vector<Rule> page_picture_rules();
    static std::vector<Rule> before_judgement_rules();
    static std::vector<Rule> accepted_rules();
    static std::vector<Rule> lexicon_rules();
    static std::vector<Rule> lexicon_face_rules();
    static std::vector<Rule> lexicon_ink_rules();
    static std::vector<Rule> last_rules();
    static std::vector<Rule> refused_rules();
    static std::vector<Rule> page_last_rules();

    // The page's lexicons: null without one. Read under the step's lexicon lock.
    static const void* lexicon(const RuleInput& in) { return in.step->lexicon_set(); }
    static std::mutex& lexicon_lock(const RuleInput& in) { return in.step->lexiconMutex_; }
    static const VekError* error(const RuleInput& in) { return in.step->error_; }
    static auto allowed(const RuleInput& in) -> decltype(in.step->param_->context->allowed)
    {
        return in.step->param_ && in.step->param_->context ? in.step->param_->context->allowed : nullptr;
    }
    // Whether the lexicon counts `word` a known word (the lexicon's lock held).
    static bool counted_known(const RuleInput& in, const void* lex, const std::u16string& word)
    {
        return lexicon_count(error(in), lex, word).known > 0;
    }
    static bool writes_letter(const std::vector<int>& languages, char16_t letter)
    {
        return common::count_letters_foreign_to(std::u16string(1, letter), languages) == 0;
    }
    static bool german(const std::vector<int>& languages)
    {
        return std::find(languages.begin(), languages.end(), int(common::GERMAN)) != languages.end();
    }
    // The texts of line `l`'s classic words, in order; of every text line's, for the page.
    static std::vector<std::u16string> line_words(Step& step, int l)
    {
        std::vector<std::u16string> out;
        std::shared_lock<std::shared_mutex> lock(step.resultsMutex_);
        if (!step.lines_.live(l))
            return out;
        int guard = step.words_.slots() + 1;
        for (int w = step.lines_[l].leftmost_word(); w != -1 && step.words_.live(w) && guard-- > 0;
             w = step.words_[w].right_in_line)
            out.push_back(step.word_text(w));
        return out;
    }
    static std::vector<std::u16string> page_words(Step& step)
    {
        std::vector<int> lines;
        step.lines_of_text_zones([&](int, int l) { lines.push_back(l); });
        std::vector<std::u16string> out;
        for (int l : lines) {
            const std::vector<std::u16string> words = line_words(step, l);
            out.insert(out.end(), words.begin(), words.end());
            out.emplace_back(); // the line's end
        }
        return out;
    }
    // A rule over the lists, which counts no changes of its own: the words whose text it changed.
    template <typename F>
    static int words_changed_by(const std::function<std::vector<std::u16string>()>& words, F&& f)
    {
        const std::vector<std::u16string> before = words();
        f();
        const std::vector<std::u16string> after = words();
        int n = before.size() == after.size() ? 0 : 1;
        for (size_t k = 0; k < std::min(before.size(), after.size()); ++k)
            n += before[k] != after[k];
        return n;
    }
    static int page_rule(RuleInput& in, void (Step::*rule)())
    {
        return words_changed_by([&] { return page_words(*in.step); }, [&] { (in.step->*rule)(); });
    }
    template <typename F>
    static int span_rule(RuleInput& in, F&& f)
    {
        return words_changed_by([&] { return line_words(*in.step, in.span->line); }, f);
    }
    // The lexicon's look-ups of a word: whether it holds the word, whether it counts it a known
    // word (lexicon_count); the `_if_any` ones answer no without a lexicon. The lexicon's lock is
    // held by the caller.
    static Known known_if_any(const RuleInput& in, const void* lex)
    {
        return [&in, lex](const std::u16string& word) { return lex && in_lexicon(error(in), lex, word); };
    }
    static Known counted(const RuleInput& in, const void* lex)
    {
        return [&in, lex](const std::u16string& word) { return counted_known(in, lex, word); };
    }
    static Known counted_if_any(const RuleInput& in, const void* lex)
    {
        return [&in, lex](const std::u16string& word) { return lex && counted_known(in, lex, word); };
    }
    // `f` with the page's lexicons (null: none), their lock held.
    template <typename F>
    static int with_lexicon(RuleInput& in, F&& f)
    {
        std::lock_guard<std::mutex> lock(lexicon_lock(in));
        return f(lexicon(in));
    }
    // `f` with the lexicon's count of a word as known, the lexicon's lock held; 0 without a lexicon.
    template <typename F>
    static int with_counted(RuleInput& in, F&& f)
    {
        return with_lexicon(in, [&](const void* lex) { return lex ? f(counted(in, lex)) : 0; });
    }
    // `f` with a reader of the step's pool and the lexicon's look-up, which takes the lexicon's
    // lock for each word (the reader reads between); 0 without a lexicon or an image.
    template <typename F>
    static int read_alone(RuleInput& in, F&& f)
    {
        const void* lex = lexicon(in);
        if (!in.image || !lex)
            return 0;
        const Step::BorrowedReader reader(*in.step);
        const Known known = [&](const std::u16string& word) {
            std::lock_guard<std::mutex> lock(lexicon_lock(in));
            return in_lexicon(error(in), lex, word);
        };
        return f(*reader, known);
    }
    // `f` with the lexicon's look-up of a word, the lexicon's lock held; 0 without a lexicon.
    template <typename F>
    static int with_known(RuleInput& in, F&& f)
    {
        std::lock_guard<std::mutex> lock(lexicon_lock(in));
        const void* lex = lexicon(in);
        if (!lex)
            return 0;
        const std::function<bool(const std::u16string&)> known
            = [&](const std::u16string& word) { return in_lexicon(error(in), lex, word); };
        return f(known);
    }
};

namespace
{

using Access = RuleTableAccess;
using Known = std::function<bool(const std::u16string&)>;

// The changes between a reading before a rule that does not count them and after it.
int characters_changed(const RnnReading& before, const RnnReading& after)
{
    if (before.words.size() != after.words.size())
        return 1;
    int n = 0;
    for (size_t w = 0; w < before.words.size(); ++w)
        n += before.words[w].text() != after.words[w].text();
    return n + (n == 0 && before.text != after.text);
}

} // namespace

// The line-picture road: a line read alone, settled by its ink, its words' marks by the words its
// lexicon knows, its last mends.
std::vector<Rule> RuleTableAccess::line_picture_rules()
{
    using S = RuleStage;
    constexpr RuleScope L = RuleScope::Line;
    return {
        { "fold_look_alikes", L, S::LinePicture,
            [](RuleInput& in) {
                const RnnReading before = *in.reading;
                fold_look_alikes(*in.reading);
                return characters_changed(before, *in.reading);
            } },
        { "settle_commas", L, S::LinePicture, [](RuleInput& in) { return settle_commas(*in.reading, *in.image); } },
        { "settle_commas_between_figures", L, S::LinePicture,
            [](RuleInput& in) { return settle_commas_between_figures(*in.reading, *in.image); } },
        // On a clean line, too, the network reads a comma's short tail as a period's dot ("padro.
        // o", "PREDEFINIO. O"); a period ending the line or beside a figure is most often right.
        { "settle_periods_inside_line", L, S::LinePicture,
            [](RuleInput& in) { return settle_periods_inside_line(*in.reading, *in.image); } },
        { "settle_line_end_comma", L, S::LinePicture,
            [](RuleInput& in) { return settle_line_end_comma(*in.reading, *in.image); } },
        { "settle_commas_by_views", L, S::LinePicture,
            [](RuleInput& in) { return settle_commas_by_views(*in.reading, *in.image, *in.views); } },
        { "drop_strokes_read_as_marks", L, S::LinePicture,
            [](RuleInput& in) { return drop_strokes_read_as_marks(*in.reading, *in.image); } },
        { "put_back_faint_underscores", L, S::LinePicture,
            [](RuleInput& in) {
                return put_back_faint_underscores(*in.reading, *in.image, in.pictureTop, in.pictureBottom);
            } },
        { "settle_dashes", L, S::LinePicture, [](RuleInput& in) { return settle_dashes(*in.reading, *in.image); } },
        { "settle_dotted_hyphens", L, S::LinePicture,
            [](RuleInput& in) { return settle_dotted_hyphens(*in.reading, *in.image); } },
        { "put_back_dashes", L, S::LinePicture, [](RuleInput& in) { return put_back_dashes(*in.reading, *in.image); } },
        { "settle_mixed_dot_runs", L, S::LinePicture,
            [](RuleInput& in) { return settle_mixed_dot_runs(*in.reading, *in.image); } },
        { "settle_spaced_dot_runs", L, S::LinePicture,
            [](RuleInput& in) { return settle_spaced_dot_runs(*in.reading, *in.image); } },
        { "settle_quote_shapes", L, S::LinePicture,
            [](RuleInput& in) { return settle_quote_shapes(*in.reading, *in.image); } },
        { "settle_curly_quotes_by_wedges", L, S::LinePicture,
            [](RuleInput& in) { return settle_curly_quotes_by_wedges(*in.reading, *in.image); } },
        { "settle_raised_ones", L, S::LinePicture,
            [](RuleInput& in) { return settle_raised_ones(*in.reading, *in.image); } },
        { "settle_opening_capital_i", L, S::LinePicture,
            [](RuleInput& in) { return settle_opening_capital_i(*in.reading, *in.image); } },
        { "settle_long_s", L, S::LinePicture, [](RuleInput& in) { return settle_long_s(*in.reading, *in.image); } },
        { "settle_leaning_i_marks", L, S::LineWordMarks,
            [](RuleInput& in) {
                return settle_leaning_i_marks(*in.reading, *in.image, in.words->known, in.words->writes);
            } },
        { "settle_ring_marks", L, S::LineWordMarks,
            [](RuleInput& in) { return settle_ring_marks(*in.reading, *in.image, in.words->known, in.words->writes); } },
        // The page road's figure rules that need no classic reading: a blackletter z's tail read
        // as a figure beside it, a small z read as a 2 amid small letters.
        { "settle_small_z_read_as_figure", L, S::LinePictureEnd,
            [](RuleInput& in) { return settle_small_z_read_as_figure(*in.reading, *in.image); } },
        { "drop_figures_read_with_their_letters", L, S::LinePictureEnd,
            [](RuleInput& in) { return drop_figures_read_with_their_letters(*in.reading); } },
        { "hyphen_at_reading_end", L, S::LinePictureEnd,
            [](RuleInput& in) { return hyphen_at_reading_end(*in.reading); } },
    };
}

// The page road's picture of one line read whole, and the page before any line is read.
std::vector<Rule> RuleTableAccess::page_picture_rules()
{
    using S = RuleStage;
    constexpr RuleScope L = RuleScope::Line, P = RuleScope::Page;
    return {
        { "fold_look_alikes", L, S::PagePicture,
            [](RuleInput& in) {
                const RnnReading before = *in.reading;
                fold_look_alikes(*in.reading);
                return characters_changed(before, *in.reading);
            } },
        { "settle_commas", L, S::PagePicture, [](RuleInput& in) { return settle_commas(*in.reading, *in.image); } },
        { "drop_strokes_read_as_marks", L, S::PagePicture,
            [](RuleInput& in) { return drop_strokes_read_as_marks(*in.reading, *in.image); } },
        { "settle_dashes", L, S::PagePicture, [](RuleInput& in) { return settle_dashes(*in.reading, *in.image); } },
        { "settle_dotted_hyphens", L, S::PagePicture,
            [](RuleInput& in) { return settle_dotted_hyphens(*in.reading, *in.image); } },
        { "put_back_dashes", L, S::PagePicture, [](RuleInput& in) { return put_back_dashes(*in.reading, *in.image); } },
        { "settle_mixed_dot_runs", L, S::PagePicture,
            [](RuleInput& in) { return settle_mixed_dot_runs(*in.reading, *in.image); } },
        { "settle_quote_shapes", L, S::PagePicture,
            [](RuleInput& in) { return settle_quote_shapes(*in.reading, *in.image); } },
        { "settle_raised_ones", L, S::PagePicture,
            [](RuleInput& in) { return settle_raised_ones(*in.reading, *in.image); } },
        { "settle_opening_capital_i", L, S::PagePicture,
            [](RuleInput& in) { return settle_opening_capital_i(*in.reading, *in.image); } },
        { "settle_long_s", L, S::PagePicture, [](RuleInput& in) { return settle_long_s(*in.reading, *in.image); } },
        { "curl_classic_quotes", P, S::PageFirst,
            [](RuleInput& in) { return Access::page_rule(in, &Step::curl_classic_quotes); } },
    };
}

// A span's reading before the acceptance test: folded to its alphabets, settled by its ink, mended
// by the lexicon and the classic text.
std::vector<Rule> RuleTableAccess::before_judgement_rules()
{
    using S = RuleStage;
    constexpr RuleScope L = RuleScope::Line;
    return {
        { "fold_look_alikes", L, S::Unfold,
            [](RuleInput& in) {
                const RnnReading before = *in.reading;
                fold_look_alikes(*in.reading);
                return characters_changed(before, *in.reading);
            } },
        { "settle_periods", L, S::MarksByInk, [](RuleInput& in) { return settle_periods(*in.reading, *in.image); } },
        { "settle_hooked_commas", L, S::MarksByInk,
            [](RuleInput& in) { return settle_hooked_commas(*in.reading, *in.image); } },
        { "settle_hooked_commas_read_as_s", L, S::MarksByInk,
            [](RuleInput& in) { return settle_hooked_commas_read_as_s(*in.reading, *in.image); } },
        { "settle_raised_ones", L, S::MarksByInk,
            [](RuleInput& in) { return settle_raised_ones(*in.reading, *in.image); } },
        { "settle_dotted_hyphens", L, S::MarksByInk,
            [](RuleInput& in) { return settle_dotted_hyphens(*in.reading, *in.image); } },
        { "settle_asterisks_between_letters", L, S::MarksByInk,
            [](RuleInput& in) { return settle_asterisks_between_letters(*in.reading, *in.image); } },
        // The reader takes a dash for a hyphen where the lexicon's words hold none (a dash
        // opening a line, "— När"): its bar is two small letters' height long, a hyphen's under one.
        { "settle_dashes", L, S::MarksByInk, [](RuleInput& in) { return settle_dashes(*in.reading, *in.image); } },
        // The strokes of script letters the reader took for marks, and the marks it passed over.
        { "drop_strokes_read_as_marks", L, S::MarksByInk,
            [](RuleInput& in) { return drop_strokes_read_as_marks(*in.reading, *in.image); } },
        { "drop_dashes_read_from_plus_bars", L, S::MarksByInk,
            [](RuleInput& in) { return drop_dashes_read_from_plus_bars(*in.reading, *in.image); } },
        { "put_back_raised_points", L, S::MarksByInk,
            [](RuleInput& in) {
                return put_back_raised_points(*in.reading, *in.image, begins_with_capital, *in.following);
            } },
        { "settle_short_en_dashes", L, S::MarksByInk,
            [](RuleInput& in) { return settle_short_en_dashes(*in.reading, *in.image); } },
        // Mended before it is judged and told, so the report says what the page keeps.
        { "hyphen_at_reading_end", L, S::BeforeJudgement,
            [](RuleInput& in) { return in.span->stop < 0 ? hyphen_at_reading_end(*in.reading) : 0; } },
        { "put_back_line_end_hyphen", L, S::BeforeJudgement,
            [](RuleInput& in) {
                return in.span->stop < 0 && in.image ? put_back_line_end_hyphen(*in.reading, *in.image) : 0;
            } },
        // The speck of a broken letter read as a period inside a word ("FIL.E2" for FILE2).
        { "drop_specks_read_inside_words", L, S::BeforeJudgement,
            [](RuleInput& in) {
                return Access::with_lexicon(in, [&](const void* lexicon) { return drop_specks_read_inside_words(*in.reading, Access::known_if_any(in, lexicon), *in.classic); });
            } },
        { "keep_classic_case", L, S::BeforeJudgement,
            [](RuleInput& in) { return keep_classic_case(*in.reading, *in.classic); } },
        { "settle_lone_twin_capitals_by_ink", L, S::BeforeJudgement,
            [](RuleInput& in) { return in.image ? settle_lone_twin_capitals_by_ink(*in.reading, *in.image) : 0; } },
        { "join_tracked_words", L, S::BeforeJudgement,
            [](RuleInput& in) {
                return Access::with_known(in, [&](const Known& known) { return join_tracked_words(*in.reading, known); });
            } },
    };
}

// Once accepted: the classic characters the reader loses put back, the figures and capitals read
// again alone, the numbers and signs, the letters of the page's languages, the letters and marks.
std::vector<Rule> RuleTableAccess::accepted_rules()
{
    using S = RuleStage;
    constexpr RuleScope L = RuleScope::Line;
    return {
        { "keep_classic_bullets", L, S::AfterJudgement,
            [](RuleInput& in) { return keep_classic_bullets(*in.reading, *in.classicBoxes); } },
        { "keep_classic_leaders", L, S::AfterJudgement,
            [](RuleInput& in) { return keep_classic_leaders(*in.reading, *in.classicBoxes); } },
        { "keep_classic_ellipses", L, S::AfterJudgement,
            [](RuleInput& in) { return keep_classic_ellipses(*in.reading, *in.classicBoxes); } },
        { "keep_classic_periods", L, S::AfterJudgement,
            [](RuleInput& in) { return keep_classic_periods(*in.reading, *in.classicBoxes, *in.following, in.image); } },
        { "keep_classic_marks_between_digits", L, S::AfterJudgement,
            [](RuleInput& in) { return keep_classic_marks_between_digits(*in.reading, *in.classic); } },
        { "keep_classic_marks_of_numbered_capitals", L, S::AfterJudgement,
            [](RuleInput& in) {
                return keep_classic_marks_of_numbered_capitals(*in.reading, *in.classic, in.judged->languages);
            } },
        { "keep_classic_section_numbers", L, S::AfterJudgement,
            [](RuleInput& in) { return keep_classic_section_numbers(*in.reading, *in.classic); } },
        { "keep_classic_note_numbers", L, S::AfterJudgement,
            [](RuleInput& in) { return keep_classic_note_numbers(*in.reading, *in.classic); } },
        { "keep_classic_list_number", L, S::AfterJudgement,
            [](RuleInput& in) { return in.span->isLine ? keep_classic_list_number(*in.reading, *in.classic) : 0; } },
        { "keep_classic_option_letters", L, S::AfterJudgement,
            [](RuleInput& in) { return keep_classic_option_letters(*in.reading, *in.classic); } },
        { "keep_classic_raised_figures", L, S::FiguresAndCapitals,
            [](RuleInput& in) {
                const int n = keep_classic_raised_figures(*in.reading, *in.classic, in.image);
                in.figuresGiven += n;
                return n;
            } },
        { "read_raised_figures_alone", L, S::FiguresAndCapitals,
            [](RuleInput& in) {
                if (!in.image)
                    return 0;
                const Step::BorrowedReader reader(*in.step);
                const int n = read_raised_figures_alone(*in.reading, *in.image, *reader);
                in.figuresGiven += n;
                return n;
            } },
        { "read_lost_figures_before_marks_alone", L, S::FiguresAndCapitals,
            [](RuleInput& in) {
                if (!in.image)
                    return 0;
                const Step::BorrowedReader reader(*in.step);
                const int n = read_lost_figures_before_marks_alone(*in.reading, *in.image, *reader);
                in.figuresGiven += n;
                return n;
            } },
        { "keep_classic_periods_under_read_figures", L, S::FiguresAndCapitals,
            [](RuleInput& in) {
                return in.image ? keep_classic_periods_under_read_figures(*in.reading, *in.classic) : 0;
            } },
        { "read_capital_words_alone", L, S::FiguresAndCapitals,
            [](RuleInput& in) {
                return Access::read_alone(in, [&](LineReader& reader, const Known& known) { return read_capital_words_alone(*in.reading, *in.image, reader, known); });
            } },
        { "read_figures_after_capitals_alone", L, S::FiguresAndCapitals,
            [](RuleInput& in) {
                if (!in.image || !Access::lexicon(in))
                    return 0;
                const Step::BorrowedReader reader(*in.step);
                return read_figures_after_capitals_alone(*in.reading, *in.image, *reader);
            } },
        { "read_capitals_read_as_stem_marks_alone", L, S::FiguresAndCapitals,
            [](RuleInput& in) {
                return Access::read_alone(in, [&](LineReader& reader, const Known& known) { return read_capitals_read_as_stem_marks_alone(*in.reading, *in.image, reader, known); });
            } },
        { "read_opening_capitals_alone", L, S::FiguresAndCapitals,
            [](RuleInput& in) {
                return Access::read_alone(in, [&](LineReader& reader, const Known& known) { return read_opening_capitals_alone(*in.reading, *in.image, reader, known); });
            } },
        { "keep_classic_unlike_figures", L, S::NumbersAndSigns,
            [](RuleInput& in) { return keep_classic_unlike_figures(*in.reading, *in.classic); } },
        { "keep_classic_numbering_one", L, S::NumbersAndSigns,
            [](RuleInput& in) {
                return Access::with_lexicon(in, [&](const void* lexicon) { return keep_classic_numbering_one(*in.reading, *in.classic, Access::known_if_any(in, lexicon)); });
            } },
        { "keep_classic_final_sharp_s", L, S::LanguageLetters,
            [](RuleInput& in) { return keep_classic_final_sharp_s(*in.reading, *in.classic); } },
        { "keep_classic_letters_for_reader_marks", L, S::LettersAndMarks,
            [](RuleInput& in) { return keep_classic_letters_for_reader_marks(*in.reading, *in.classic, in.tailFirst); } },
        { "keep_classic_letters_for_reader_digits", L, S::LettersAndMarks,
            [](RuleInput& in) {
                return Access::with_counted(in, [&](const Known& counted) { return keep_classic_letters_for_reader_digits(*in.reading, *in.classic, counted, in.tailFirst); });
            } },
        { "keep_letter_the_reader_dropped", L, S::LettersAndMarks,
            [](RuleInput& in) {
                return Access::with_counted(in, [&](const Known& counted) { return keep_letter_the_reader_dropped(*in.reading, *in.classic, counted, in.tailFirst); });
            } },
        { "keep_classic_known_word", L, S::LettersAndMarks,
            [](RuleInput& in) {
                return Access::with_counted(in, [&](const Known& counted) { return keep_classic_known_word(*in.reading, *in.classic, counted, in.tailFirst); });
            } },
        { "keep_classic_marks", L, S::LettersAndMarks,
            [](RuleInput& in) {
                return Access::with_lexicon(in, [&](const void* lexicon) { return keep_classic_marks(*in.reading, *in.classic, Access::counted(in, lexicon), *in.following); });
            } },
        { "drop_marks_without_ink", L, S::LettersAndMarks,
            [](RuleInput& in) { return in.image ? drop_marks_without_ink(*in.reading, *in.taken, *in.image) : 0; } },
        { "drop_classic_end_marks_on_specks", L, S::LettersAndMarks,
            [](RuleInput& in) {
                return in.image ? drop_classic_end_marks_on_specks(*in.reading, *in.taken, *in.image) : 0;
            } },
        { "drop_accents_on_specks", L, S::LettersAndMarks,
            [](RuleInput& in) {
                return in.image ? Access::with_counted(in, [&](const Known& counted) { return drop_accents_on_specks(*in.reading, *in.image, counted); }) : 0;
            } },
        { "settle_diaeresis_circumflex", L, S::LettersAndMarks,
            [](RuleInput& in) {
                return in.image ? Access::with_lexicon(in, [&](const void* lexicon) {
                    return settle_diaeresis_circumflex(*in.reading, *in.image, Access::counted_if_any(in, lexicon));
                })
                                : 0;
            } },
        { "settle_flat_topped_a", L, S::LettersAndMarks,
            [](RuleInput& in) {
                return in.image ? Access::with_counted(in, [&](const Known& counted) { return settle_flat_topped_a(*in.reading, *in.image, counted); }) : 0;
            } },
        // Heavy ink runs a comma's tail into its head, and the classic shapes read a period: the
        // ink of a period kept from them judges it again.
        { "settle_periods", L, S::LettersAndMarks,
            [](RuleInput& in) { return in.image ? settle_periods(*in.reading, *in.image) : 0; } },
        { "settle_sentence_commas_by_page", L, S::LettersAndMarks,
            [](RuleInput& in) {
                return in.image ? settle_sentence_commas_by_page(*in.reading, *in.image, in.step->pageStops_,
                                      begins_with_capital, *in.following)
                                : 0;
            } },
        { "settle_semicolons_by_page", L, S::LettersAndMarks,
            [](RuleInput& in) {
                return in.image ? settle_semicolons_by_page(*in.reading, *in.image, in.step->pageStops_) : 0;
            } },
    };
}

// The letters the lexicon settles.
std::vector<Rule> RuleTableAccess::lexicon_rules()
{
    using S = RuleStage;
    constexpr RuleScope L = RuleScope::Line;
    return {
        // The lexicon holds few of German's compounds: there a mended run may be one of two words
        // it knows ("Tellgröße" for Teil|größe).
        { "settle_heavy_lookalikes", L, S::Lexicon,
            [](RuleInput& in) {
                return Access::with_known(in, [&](const Known& known) {
                    const void* lexicon = Access::lexicon(in);
                    const bool germanPage = Access::german(in.judged->languages);
                    return settle_heavy_lookalikes(
                        *in.reading,
                        [&](const std::u16string& word) {
                            return germanPage ? known_or_compound(Access::error(in), lexicon, word) : known(word);
                        },
                        known);
                });
            } },
        { "settle_f_read_as_i", L, S::Lexicon,
            [](RuleInput& in) {
                return Access::with_known(in, [&](const Known& known) { return settle_f_read_as_i(*in.reading, known); });
            } },
        { "settle_f_t_lookalikes", L, S::Lexicon,
            [](RuleInput& in) {
                return Access::with_known(
                    in, [&](const Known& known) { return settle_f_t_lookalikes(*in.reading, known, in.tailFirst); });
            } },
        { "settle_short_l_read_for_t", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return settle_short_l_read_for_t(*in.reading, *in.image, known);
                })
                                : 0;
            } },
        { "settle_low_t_read_for_r", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return settle_low_t_read_for_r(*in.reading, *in.image, known);
                })
                                : 0;
            } },
        // A blackletter's round s drawn as an 8, read as ss, passed over or read as the a; the
        // last is often in a word whose broken capital is misread too ("Xuarichtung" for
        // "Ausrichtung"), settled next.
        { "settle_round_s_read_twice", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image
                    ? Access::with_known(in, [&](const Known&) { return settle_round_s_read_twice(*in.reading, *in.image); })
                    : 0;
            } },
        { "put_back_round_s_passed_over", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return put_back_round_s_passed_over(*in.reading, *in.image, known);
                })
                                : 0;
            } },
        { "settle_round_s_read_as_a", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return settle_round_s_read_as_a(*in.reading, *in.image, [&](const std::u16string& word) {
                        return known(word) || broken_capital_spelling(word, known).has_value()
                            || known_after_passed_over_a(word, known);
                    });
                })
                                : 0;
            } },
    };
}

// The letters the lexicon settles in broken faces and blackletter: capitals, ligatures, the
// ampersand, the Greek theta and pi, the hooked long s and brackets read for letters.
std::vector<Rule> RuleTableAccess::lexicon_face_rules()
{
    using S = RuleStage;
    constexpr RuleScope L = RuleScope::Line;
    return {
        // The lexicon holds few compounds: one of two words it knows counts too ("Xusgabegerät"
        // for "Ausgabegerät").
        { "settle_broken_capitals", L, S::Lexicon,
            [](RuleInput& in) {
                return Access::with_known(in, [&](const Known&) {
                    const void* lexicon = Access::lexicon(in);
                    return settle_broken_capitals(*in.reading, [&](const std::u16string& word) {
                        return known_or_compound(Access::error(in), lexicon, word);
                    });
                });
            } },
        { "settle_ligatures_read_as_capitals", L, S::Lexicon,
            [](RuleInput& in) {
                return Access::with_known(
                    in, [&](const Known& known) { return settle_ligatures_read_as_capitals(*in.reading, known); });
            } },
        { "settle_ampersands_read_for_letters", L, S::Lexicon,
            [](RuleInput& in) {
                return Access::with_known(in, [&](const Known&) {
                    const void* lexicon = Access::lexicon(in);
                    return settle_ampersands_read_for_letters(*in.reading, [&](const std::u16string& word) {
                        return known_or_compound(Access::error(in), lexicon, word);
                    });
                });
            } },
        { "settle_broken_capital_pairs", L, S::Lexicon,
            [](RuleInput& in) {
                return Access::with_known(
                    in, [&](const Known& known) { return settle_broken_capital_pairs(*in.reading, known); });
            } },
        { "settle_theta_read_as_omicron", L, S::Lexicon,
            [](RuleInput& in) {
                return Access::with_known(
                    in, [&](const Known& known) { return settle_theta_read_as_omicron(*in.reading, known); });
            } },
        // (A word of capitals as the lexicon knows it in small letters too: ΠΗΓΗΣ.)
        { "settle_broken_pi", L, S::Lexicon,
            [](RuleInput& in) {
                return Access::with_known(in, [&](const Known&) {
                    const void* lexicon = Access::lexicon(in);
                    return settle_broken_pi(*in.reading, [&](const std::u16string& word) {
                        return lexicon_knows(Access::error(in), lexicon, word)
                            || known_in_small_letters(Access::error(in), lexicon, word);
                    });
                });
            } },
        { "settle_hooked_long_s", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return settle_hooked_long_s(*in.reading, *in.image, known);
                })
                                : 0;
            } },
        { "settle_brackets_read_for_long_s", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return settle_brackets_read_for_long_s(*in.reading, *in.image, known);
                })
                                : 0;
            } },
        // The hooked l's this line leaves to the page (the page rule of this name settles them):
        // noted here, as the line reads now.
        { "settle_page_hooked_ls", L, S::Lexicon,
            [](RuleInput& in) {
                if (!in.image)
                    return 0;
                Access::with_known(in, [&](const Known& known) {
                    const std::vector<HookedL> hooked = hooked_ls_left_to_the_page(*in.reading, *in.image, known);
                    std::lock_guard<std::mutex> counts(in.step->countsMutex_);
                    for (const HookedL& h : hooked)
                        in.step->hookedLs_.push_back({ in.span->line, in.reading->words[h.word].text(), h.at });
                    return 0;
                });
                return 0;
            } },
        { "settle_brackets_read_for_l_after_capitals", L, S::Lexicon,
            [](RuleInput& in) {
                return Access::with_known(
                    in, [&](const Known& known) { return settle_brackets_read_for_l_after_capitals(*in.reading, known); });
            } },
    };
}

// The letters the lexicon settles by the ink of the line image: stems, bowls, dots and bars.
std::vector<Rule> RuleTableAccess::lexicon_ink_rules()
{
    using S = RuleStage;
    constexpr RuleScope L = RuleScope::Line;
    return {
        { "settle_descender_v", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return settle_descender_v(*in.reading, *in.image, known);
                })
                                : 0;
            } },
        { "settle_twin_letters_by_ink", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return settle_twin_letters_by_ink(*in.reading, *in.image, known, *in.classic);
                })
                                : 0;
            } },
        { "settle_dotted_capital_i_by_ink", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return settle_dotted_capital_i_by_ink(*in.reading, *in.image, known);
                })
                                : 0;
            } },
        { "settle_k_read_for_f_by_ink", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return settle_k_read_for_f_by_ink(*in.reading, *in.image, known);
                })
                                : 0;
            } },
        { "settle_t_read_for_f_stems", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return settle_t_read_for_f_stems(*in.reading, *in.image, known);
                })
                                : 0;
            } },
        { "settle_small_capitals_read_as_letters", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return settle_small_capitals_read_as_letters(*in.reading, *in.image, known);
                })
                                : 0;
            } },
        { "put_back_passed_over_r", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return put_back_passed_over_r(*in.reading, *in.image, known);
                })
                                : 0;
            } },
        // A letter the ink settled may leave a broken capital the word's one doubt
        // ("Grlorderliche", its f read l, for "Erforderliche").
        { "settle_broken_capitals_after_ink", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image
                    ? Access::with_known(in, [&](const Known& known) { return settle_broken_capitals(*in.reading, known); })
                    : 0;
            } },
        { "settle_small_z_read_as_figure", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(
                                      in, [&](const Known&) { return settle_small_z_read_as_figure(*in.reading, *in.image); })
                                : 0;
            } },
        { "drop_figures_read_with_their_letters", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(
                                      in, [&](const Known&) { return drop_figures_read_with_their_letters(*in.reading); })
                                : 0;
            } },
        { "settle_lone_o_read_as_zero", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image
                    ? Access::with_known(in, [&](const Known&) { return settle_lone_o_read_as_zero(*in.reading, *in.image); })
                    : 0;
            } },
        { "settle_lone_zero_read_as_o", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return settle_lone_zero_read_as_o(*in.reading, *in.image, known);
                })
                                : 0;
            } },
        { "settle_lone_capital_o_read_as_zero", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known&) {
                    return settle_lone_capital_o_read_as_zero(*in.reading, *in.image, *in.classicBoxes);
                })
                                : 0;
            } },
        { "settle_leaning_i_marks", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    const std::vector<int>& languages = in.judged->languages;
                    return settle_leaning_i_marks(*in.reading, *in.image, known,
                        [&](char16_t letter) { return Access::writes_letter(languages, letter); });
                })
                                : 0;
            } },
        { "settle_ring_marks", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    const std::vector<int>& languages = in.judged->languages;
                    return settle_ring_marks(*in.reading, *in.image, known,
                        [&](char16_t letter) { return Access::writes_letter(languages, letter); });
                })
                                : 0;
            } },
        { "put_back_passed_over_a", L, S::Lexicon,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return put_back_passed_over_a(*in.reading, *in.image, known);
                })
                                : 0;
            } },
    };
}

// The long and sharp s, last of the letters once the lexicon has judged; the last marks; the
// mends after the judgement on the final text.
std::vector<Rule> RuleTableAccess::last_rules()
{
    using S = RuleStage;
    constexpr RuleScope L = RuleScope::Line;
    return {
        // The lexicons spell with the round s, and a book's long s is the reader's s.
        { "settle_long_s", L, S::LongSByInk,
            [](RuleInput& in) { return in.image ? settle_long_s(*in.reading, *in.image, &in.endingS) : 0; } },
        { "settle_long_s_by_descent", L, S::LongSByInk,
            [](RuleInput& in) { return in.image ? settle_long_s_by_descent(*in.reading, *in.image) : 0; } },
        { "settle_sharp_s_lookalikes", L, S::LongS,
            [](RuleInput& in) {
                return Access::with_known(
                    in, [&](const Known& known) { return settle_sharp_s_lookalikes(*in.reading, known); });
            } },
        { "settle_sharp_s_read_as_li_inside", L, S::LongS,
            [](RuleInput& in) {
                return Access::german(in.judged->languages) ? Access::with_known(in, [&](const Known& known) {
                    return settle_sharp_s_read_as_li_inside(*in.reading, known);
                })
                                                            : 0;
            } },
        { "settle_sharp_s_by_tail", L, S::LongS,
            [](RuleInput& in) {
                return in.image ? Access::with_known(in, [&](const Known& known) {
                    return settle_sharp_s_by_tail(*in.reading, *in.image, known);
                })
                                : 0;
            } },
        { "drop_doubled_low_quotes", L, S::LastMarks,
            [](RuleInput& in) { return drop_doubled_low_quotes(*in.reading, *in.classic); } },
        { "keep_classic_end_mark", L, S::LastMarks,
            [](RuleInput& in) { return keep_classic_end_mark(*in.reading, *in.classic); } },
        { "keep_classic_guillemets", L, S::LastMarks,
            [](RuleInput& in) { return keep_classic_guillemets(*in.reading, *in.classic); } },
        { "keep_classic_roman_numbers", L, S::LastMarks,
            [](RuleInput& in) { return keep_classic_roman_numbers(*in.reading, *in.classic); } },
        { "settle_codes_and_ordinals", L, S::LastMarks,
            [](RuleInput& in) { return settle_codes_and_ordinals(*in.reading, Access::allowed(in)); } },
        { "settle_round_letters_in_codes", L, S::LastMarks,
            [](RuleInput& in) {
                return in.image ? settle_round_letters_in_codes(*in.reading, *in.image, Access::allowed(in)) : 0;
            } },
        { "keep_classic_quote_pairs", L, S::LastMarks,
            [](RuleInput& in) { return keep_classic_quote_pairs(*in.reading, *in.classic); } },
        // The classic shapes read a curly apostrophe inside a word as a comma and the reader as a
        // straight one: the mark's own ink tells its shape, as on the line-picture roads.
        { "settle_quote_shapes", L, S::LastMarks,
            [](RuleInput& in) { return in.image ? settle_quote_shapes(*in.reading, *in.image) : 0; } },
        { "keep_classic_hyphens", L, S::LastMarks,
            [](RuleInput& in) { return in.pitch > 0 ? keep_classic_hyphens(*in.reading, *in.classicBoxes) : 0; } },
        { "join_words_in_neighbouring_cells", L, S::LastMarks,
            [](RuleInput& in) {
                return in.pitch > 0 ? join_words_in_neighbouring_cells(*in.reading, *in.classicBoxes, in.pitch) : 0;
            } },
        { "join_brackets_the_classic_joins", L, S::LastMarks,
            [](RuleInput& in) { return join_brackets_the_classic_joins(*in.reading, *in.classicBoxes); } },
        // The classic pairs its quotations so too, and a reading that differs from it only by its
        // quotes still brings the reader's spaces.
        { "settle_low_quotation_marks", L, S::Taken,
            [](RuleInput& in) {
                return in.step->low_quotation_marks()
                    ? settle_low_quotation_marks(*in.reading, in.span->lowQuoteOpen, in.classicBoxes,
                          in.step->low_quotations_close_left(), in.image)
                    : 0;
            } },
        // A web address's scheme and ending after the judgement too: it weighs them as read.
        { "settle_web_address_words", L, S::Taken, [](RuleInput& in) { return settle_web_address_words(*in.reading); } },
    };
}

// A stretch of a refused reading taken alone; the classic words of a refused span and of a twin
// letter's; the zone road's model line.
std::vector<Rule> RuleTableAccess::refused_rules()
{
    using S = RuleStage;
    constexpr RuleScope W = RuleScope::Word, L = RuleScope::Line;
    return {
        { "keep_classic_marks_between_digits", L, S::Stretch,
            [](RuleInput& in) { return keep_classic_marks_between_digits(*in.reading, *in.classic); } },
        { "keep_classic_marks", L, S::Stretch,
            [](RuleInput& in) {
                return Access::with_lexicon(in, [&](const void* lexicon) { return keep_classic_marks(*in.reading, *in.classic, Access::counted(in, lexicon), *in.following); });
            } },
        { "keep_classic_numbering_one", L, S::Stretch,
            [](RuleInput& in) {
                return Access::with_lexicon(in, [&](const void* lexicon) { return keep_classic_numbering_one(*in.reading, *in.classic, Access::counted(in, lexicon)); });
            } },
        { "fill_rejects_from", W, S::ClassicWords,
            [](RuleInput& in) {
                if (!in.firstRead)
                    return 0;
                return Access::span_rule(in, [&] { in.step->fill_rejects_from(*in.span, *in.refused); });
            } },
        { "put_back_lost_period", W, S::ClassicWords,
            [](RuleInput& in) {
                if (!in.firstRead)
                    return 0;
                return in.step->put_back_lost_period(*in.span, *in.refused, in.refusedPeriod0, in.refusedPeriod1) ? 1 : 0;
            } },
        { "settle_classic_leaning_i", W, S::ClassicWords,
            [](RuleInput& in) {
                if (!in.firstRead && !in.readAgain)
                    return 0;
                return Access::span_rule(
                    in, [&] { in.step->settle_classic_leaning_i(*in.span, *in.image, in.originX, in.originY); });
            } },
        // A capital the sentence would not set there, read small alone.
        { "settle_twin_capital", W, S::ClassicWords,
            [](RuleInput& in) {
                if (!in.firstRead || in.span->capitalWord == -1)
                    return 0;
                return Access::span_rule(
                    in, [&] { in.step->settle_twin_letter(*in.span, in.span->capitalWord, *in.refused, true); });
            } },
        { "settle_twin_letter", W, S::TwinWord,
            [](RuleInput& in) {
                return Access::span_rule(
                    in, [&] { in.step->settle_twin_letter(*in.span, in.span->twinWord, *in.reading, false); });
            } },
        // Compared letter for letter once its look-alikes are those of its alphabet, as the
        // acceptance test compares it.
        { "fold_look_alikes", L, S::ZoneLine,
            [](RuleInput& in) {
                const RnnReading before = *in.reading;
                fold_look_alikes(*in.reading);
                return characters_changed(before, *in.reading);
            } },
    };
}

// The page once every line has been read.
std::vector<Rule> RuleTableAccess::page_last_rules()
{
    using S = RuleStage;
    constexpr RuleScope P = RuleScope::Page;
    return {
        { "fill_unread_letters", P, S::PageLast, [](RuleInput& in) { return Access::page_rule(in, &Step::fill_unread_letters); } },
        { "mend_bracket_pairs", P, S::PageLast, [](RuleInput& in) { return Access::page_rule(in, &Step::mend_bracket_pairs); } },
        { "settle_ordinal_rings", P, S::PageLast, [](RuleInput& in) { return Access::page_rule(in, &Step::settle_ordinal_rings); } },
        { "settle_page_long_s", P, S::PageLast, [](RuleInput& in) { return Access::page_rule(in, &Step::settle_page_long_s); } },
        { "settle_page_final_stems", P, S::PageLast,
            [](RuleInput& in) { return Access::page_rule(in, &Step::settle_page_final_stems); } },
        { "settle_page_hooked_ls", P, S::PageLast, [](RuleInput& in) { return Access::page_rule(in, &Step::settle_page_hooked_ls); } },
        { "settle_page_broken_lookalikes", P, S::PageLast,
            [](RuleInput& in) { return Access::page_rule(in, &Step::settle_page_broken_lookalikes); } },
        { "settle_page_range_dashes", P, S::PageLast,
            [](RuleInput& in) { return Access::page_rule(in, &Step::settle_page_range_dashes); } },
    };
}

const std::vector<Rule>& RuleTableAccess::table()
{
    static const std::vector<Rule> rules = [] {
        std::vector<Rule> all;
        for (const std::vector<Rule>& part : { line_picture_rules(), page_picture_rules(), before_judgement_rules(), accepted_rules(), lexicon_rules(), lexicon_face_rules(), lexicon_ink_rules(), last_rules(), refused_rules(), page_last_rules() })
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }();
    return rules;
}

const std::vector<Rule>& rule_table() { return RuleTableAccess::table(); }

namespace
{

size_t rule_index(std::string_view name)
{
    const std::vector<Rule>& rules = rule_table();
    for (size_t k = 0; k < rules.size(); ++k)
        if (rules[k].name == name)
            return k;
    return rules.size();
}

bool environment_says(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value && std::string_view(value) != "0";
}

} // namespace

RuleSwitches::RuleSwitches(std::string_view off, bool trace) : trace_(trace)
{
    const std::vector<Rule>& rules = rule_table();
    if (rules.size() > MAX_RULES)
        throw common::KitError("the re-reading holds more rules than its switches");
    while (!off.empty()) {
        const size_t comma = off.find(',');
        const std::string_view name = off.substr(0, comma);
        off = comma == std::string_view::npos ? std::string_view() : off.substr(comma + 1);
        if (name.empty())
            continue;
        if (rule_index(name) == rules.size())
            throw common::KitError("the re-reading has no rule " + std::string(name));
        // Every entry of the name: a rule running at several stages is switched off at each.
        for (size_t k = 0; k < rules.size(); ++k)
            if (rules[k].name == name)
                off_.set(k);
    }
}

const RuleSwitches& RuleSwitches::process()
{
    static const RuleSwitches switches = [] {
        const char* off = std::getenv("QUNE_REREADING_RULES_OFF");
        return RuleSwitches(off ? std::string_view(off) : std::string_view(),
                            environment_says("QUNE_REREADING_RULES_TRACE"));
    }();
    return switches;
}

bool RuleSwitches::on(std::string_view name) const
{
    const size_t k = rule_index(name);
    return k >= rule_table().size() || on(k);
}

int run_rules(RuleStage stage, RuleInput& in)
{
    const std::vector<Rule>& rules = rule_table();
    const RuleSwitches& switches = in.rule_switches();
    int changed = 0;
    for (size_t k = 0; k < rules.size(); ++k) {
        const Rule& rule = rules[k];
        if (rule.stage != stage || !switches.on(k))
            continue;
        const int n = rule.run(in);
        if (n <= 0)
            continue;
        changed += n;
        if (rule.scope == RuleScope::Line && in.reading)
            spell_from_words(*in.reading);
        if (switches.traces()) {
            const std::string line = "rereading rule " + std::string(rule.name) + ": " + std::to_string(n) + "\n";
            std::fputs(line.c_str(), stderr);
        }
    }
    return changed;
}

} // namespace rereading
