// The acceptance test: whether a recurrent reading of a line or of its words replaces the classic
// one. It weighs what the reading changes (characters doubled or dropped, marks, brackets, its
// spacing against the ink), the look-alikes it mends, Latin words on a Greek or Cyrillic page and
// the lexicon's counts; where the whole is refused, the stretches of it that may be taken alone.
#include "rereading.h"
#include "receipt_choice_weights.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/figures.h"
#include "rules/lookalikes.h"
#include "rules/marks_accents.h"
#include "rules/periods_commas.h"
#include "rules/words.h"

#include "dec_numbers.h"
#include "dec_post.h"
#include "text/LanguageLetters.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

namespace rereading
{

namespace
{

// The reader's least confidence in the characters it reads otherwise than the classic shapes (a
// letter both read the same needs none: "y" of "yoll" read "you"); in every character where that
// was not measured.
double least_asked(const AcceptanceInput& in)
{
    return in.leastReadOtherwise <= 1 ? in.leastReadOtherwise : in.min_proba;
}

// A reading that the lexicon cannot tell from the classic one must be confident throughout.
constexpr double TIE_MEAN = 0.95;

constexpr double TIE_LEAST = 0.5;

// A tie over a classic reading its weights are sure of, that only reads small letters as others:
// the reader's letters there must be surer than that (it read t as f at three chances in four).
constexpr double SURE_TIE_LEAST = 0.9;

// A tie asked only of the characters the reader reads otherwise: each near certain, the reader on
// the mean as sure as a tie asks, or, where it reads only letters otherwise in unknown words, not
// far from it.
constexpr double CHANGED_LEAST = 0.95, LETTERS_OTHERWISE_MEAN = 0.9;

// A page of a dozen lines at least, three quarters of them at four times the classic weights'
// threshold of doubt or more, is misread throughout.
constexpr size_t DOUBTFUL_PAGE_LINES = 12, DOUBTFUL_PAGE_NUM = 3, DOUBTFUL_PAGE_DEN = 4;

constexpr double FAR_IN_DOUBT = 4;

// A reading that only joins the classic engine's c and l into d, confident on the mean.
constexpr double SPLIT_LETTERS_MEAN = 0.9;

// A reading that only reads letters of one body as the twins their ink shows, confident on the
// mean.
constexpr double INK_TWINS_MEAN = 0.9;

// A reading that only spells as lexicon words the classic words spelled as no word is, likely
// enough on the mean: the floor a doubted classic line asks of any reading.
constexpr double GARBLED_WORDS_MEAN = 0.6;

// Ink half a line's height tall is letters (small letters are over half of it), not marks.
constexpr int LETTER_HEIGHT_IN_LINE = 2;

// A short reading with more known words still needs every character better than a guess.
constexpr double LEXICON_LEAST = 0.2;

// The reader's least confidence in an abbreviation's capital it reads otherwise than the classic.
constexpr double ABBREVIATION_LEAST = 0.8;

// A reading of a doubtful line whose words the lexicon knows where it knew the classic ones
// little, likely enough on the mean to be read at all.
constexpr double LEXICON_SETTLES_MEAN = 0.75;

// A reading that only spells in Latin letters the words a Greek or Cyrillic page's templates
// could not read, confident on the mean.
constexpr double LATIN_WORDS_MEAN = 0.8;

// A Latin stretch taken alone from a refused reading: each of its characters better than a guess.
constexpr double LATIN_STRETCH_LEAST = 0.2;

// A camera's reading mostly of letters replaces a classic one of fragments when its characters
// are at least this likely on the mean.
constexpr double CAMERA_FRAGMENTS_MEAN = 0.5;

// A reading mostly of letters replaces a classic one mostly of marks when its characters are at
// least this likely on the mean (the floor of a line not in doubt).
constexpr double FRAGMENTS_MEAN = 0.8;

// The most languages a lexicon environment is asked for.
constexpr int LEXICON_LANGUAGES_MAX = 20;

} // namespace

bool is_vek_string_to_be_replaced_by_rnn_string(const std::u16string& classic, const std::u16string& recurrent)
{
    if (classic.size() >= 4)
        return true;
    const size_t pieces = size_t(std::count(classic.begin(), classic.end(), u' ')) + 1;
    const std::u16string a = without_spaces(classic), b = without_spaces(recurrent);
    return !(a == b && a.size() <= pieces);
}

namespace
{



bool is_swapped_accent(char16_t a, char16_t b)
{
    return std::any_of(kSwapped.begin(), kSwapped.end(),
                       [&](const auto& p) { return (a == p.first && b == p.second) || (a == p.second && b == p.first); });
}

} // namespace

bool misread_throughout(size_t lines, const std::vector<double>& doubts)
{
    const size_t far = size_t(std::count_if(doubts.begin(), doubts.end(), [](double d) { return d >= FAR_IN_DOUBT; }));
    return lines >= DOUBTFUL_PAGE_LINES && DOUBTFUL_PAGE_DEN * far >= DOUBTFUL_PAGE_NUM * lines;
}

bool mostly_unknown(const LexiconCount& n)
{
    return n.words > 0 && 2 * n.known < n.words;
}

bool changes_only_context_marks(const std::u16string& classic, const std::u16string& recurrent, bool left, bool right)
{
    return each_changed_word(
        classic, recurrent, [&](const std::u16string& cw, const std::u16string& rw, size_t k, size_t n) {
            const bool context = (k == 0 && left) || (k + 1 == n && right);
            return context && without_end_marks(cw) == without_end_marks(rw) && !without_end_marks(cw).empty();
        });
}

namespace
{

// The brackets of a text: the pairs it closes, and the closing brackets that end a word's letters
// or digits with no opening bracket before them ("printfl1)"). A bracket alone, or one closing a
// remark opened lines before, is no sign of a lost opening one.
struct BracketCount {
    int paired = 0, unopened = 0;
};

BracketCount count_brackets(const std::u16string& text)
{
    constexpr std::u16string_view OPENING = u"([{", CLOSING = u")]}";
    const auto wordly = [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); };
    std::u16string open;
    BracketCount n;
    bool afterText = false; // the word so far holds letters or digits
    for (char16_t c : text) {
        if (c == u' ') {
            afterText = false;
        } else if (OPENING.find(c) != std::u16string_view::npos) {
            open += c;
        } else if (const size_t k = CLOSING.find(c); k != std::u16string_view::npos) {
            if (!open.empty() && open.back() == OPENING[k])
                open.pop_back(), ++n.paired;
            else if (afterText && open.empty())
                ++n.unopened;
        } else if (wordly(c)) {
            afterText = true;
        }
    }
    return n;
}

} // namespace

bool unpairs_brackets(const std::u16string& classic, const std::u16string& recurrent)
{
    const BracketCount c = count_brackets(classic), r = count_brackets(recurrent);
    if (!(r.unopened > c.unopened && r.paired < c.paired))
        return false;
    // Only a reading that is the classic text but for a few letters speaks for the classic
    // brackets: where the two differ throughout, the classic line is no reading to keep, and its
    // pair may be any two arcs of its misread letters.
    return 5 * letter_changes(classic, recurrent) <= classic.size();
}

bool loses_edge_characters(const std::u16string& classic, const std::u16string& recurrent)
{
    const auto word_char = [](char16_t c) { return is_letter(c) || (c >= u'0' && c <= u'9'); };
    // Marks that close or part what stands before them, which no word opens with: before a word's
    // first letter they are a speck read as a mark (":Er" for "Er").
    constexpr std::u16string_view NO_OPENING = u":;,!?)]}";
    // The classic text without spaces, each character marked when losing it loses text: a
    // letter, a digit, or a mark in a word that has a letter or digit.
    std::u16string c;
    std::vector<bool> text;
    for (size_t i = 0; i < classic.size();) {
        size_t j = classic.find(u' ', i);
        if (j == std::u16string::npos)
            j = classic.size();
        const bool wordly = std::any_of(classic.begin() + ptrdiff_t(i), classic.begin() + ptrdiff_t(j), word_char);
        for (size_t k = i; k < j; ++k) {
            const bool speck = k == i && k + 1 < j && NO_OPENING.find(classic[k]) != std::u16string_view::npos
                && word_char(classic[k + 1]);
            c += classic[k];
            text.push_back(wordly && !speck);
        }
        i = j + 1;
    }
    const std::u16string r = without_spaces(recurrent);
    if (r.empty() || r.size() >= c.size())
        return false;
    for (size_t at = c.find(r); at != std::u16string::npos; at = c.find(r, at + 1)) {
        bool lost = true;
        for (size_t k = 0; k < c.size() && lost; ++k)
            if ((k < at || k >= at + r.size()) && !text[k])
                lost = false;
        if (lost)
            return true;
    }
    return false;
}

namespace
{


} // namespace

bool doubles_a_character(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string r = without_spaces(recurrent);
    const size_t k = repeated_addition(without_spaces(classic), r);
    if (k == std::u16string::npos)
        return false;
    const bool mark = !is_letter(r[k]) && !(r[k] >= u'0' && r[k] <= u'9');
    size_t first = k, last = k;
    while (first > 0 && r[first - 1] == r[k])
        --first;
    while (last + 1 < r.size() && r[last + 1] == r[k])
        ++last;
    return mark || first == 0 || last + 1 == r.size();
}


bool drops_a_letter(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string c = without_spaces(classic);
    const size_t k = one_put_in_at(c, without_spaces(recurrent));
    return k != std::u16string::npos && is_letter(c[k]);
}

bool only_reads_letters_as_marks(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string c = without_spaces(classic), r = without_spaces(recurrent);
    const auto is_mark = [](char16_t ch) { return !is_letter(ch) && !(ch >= u'0' && ch <= u'9'); };
    if (c == r || r.size() != c.size())
        return false;
    for (size_t k = 0; k < c.size(); ++k)
        if (c[k] != r[k] && (is_mark(c[k]) || !is_mark(r[k])))
            return false;
    return true;
}

bool only_swaps_small_letters(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string c = without_spaces(classic), r = without_spaces(recurrent);
    // Marked letters aside: the classic shapes lose a mark more often than the reader invents one.
    const auto small = [](char16_t ch) { return ch >= u'a' && ch <= u'z'; };
    if (c == r || r.size() != c.size())
        return false;
    for (size_t k = 0; k < c.size(); ++k)
        if (c[k] != r[k] && !(small(c[k]) && small(r[k])))
            return false;
    return true;
}

bool drops_marks_inside_words(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::u16string r = without_spaces(recurrent);
    const auto alnum = [](char16_t ch) { return is_letter(ch) || (ch >= u'0' && ch <= u'9'); };
    size_t k = 0;
    bool dropped = false;
    for (const std::u16string& w : split_words(classic))
        for (size_t i = 0; i < w.size(); ++i) {
            if (k < r.size() && r[k] == w[i]) {
                ++k;
                continue;
            }
            const bool inside = (w[i] == u'.' || w[i] == u'-') && i > 0 && alnum(w[i - 1])
                && std::any_of(w.begin() + ptrdiff_t(i) + 1, w.end(), alnum);
            if (!inside)
                return false;
            dropped = true;
        }
    return dropped && k == r.size();
}

bool drops_stray_marks(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& stray)
{
    return drops_marks_inside_words(classic, recurrent)
        && each_changed_word(classic, recurrent, [&](const std::u16string& c, const std::u16string&, size_t, size_t) {
               return stray(c);
           });
}

bool swaps_symbols_inside_words(const std::u16string& classic, const std::u16string& recurrent)
{
    // Marks of their own shape, never a piece of a letter the classic cuts made.
    constexpr std::u16string_view SYMBOLS = u"+*=#%&/\\<>^@$";
    const auto symbol = [&](char16_t c) { return SYMBOLS.find(c) != std::u16string_view::npos; };
    const auto alnum = [](char16_t c) { return is_letter(c) || is_ascii_digit(c); };
    return each_changed_word(classic, recurrent, [&](const std::u16string& c, const std::u16string& r, size_t, size_t) {
        if (c.size() != r.size())
            return false;
        bool swapped = false;
        for (size_t i = 0; i < c.size(); ++i) {
            if (c[i] == r[i])
                continue;
            const bool inside = i > 0 && i + 1 < c.size() && alnum(c[i - 1]) && alnum(c[i + 1]);
            if (!inside || !symbol(c[i]) || !symbol(r[i]))
                return false;
            swapped = true;
        }
        return swapped;
    });
}

bool lexicon_prefers_rereading(const LexiconCount& classic, const LexiconCount& recurrent)
{
    return recurrent.known > classic.known && recurrent.words - recurrent.known <= classic.words - classic.known;
}

bool respaces_into_known_words(const std::u16string& classic, const std::u16string& recurrent,
    const LexiconCount& classicLex, const LexiconCount& recurrentLex)
{
    const int classicUnknown = classicLex.words - classicLex.known;
    const int recurrentUnknown = recurrentLex.words - recurrentLex.known;
    return classic != recurrent && same_text(classic, recurrent) && recurrentLex.known >= classicLex.known
        && recurrentUnknown <= classicUnknown
        && (recurrentLex.known > classicLex.known || recurrentUnknown < classicUnknown);
}

namespace
{

// Whether the reader's text is the classic one with some of its spaces passed over, each one that
// `may_join(i)` allows at classic[i], and at least one so.
template <typename MayJoin>
bool joins_classic_spaces(const std::u16string& classic, const std::u16string& recurrent, MayJoin may_join)
{
    if (classic == recurrent || !same_text(classic, recurrent))
        return false;
    // Walk both texts together, their characters alike but for the spaces.
    size_t i = 0, j = 0;
    bool joined = false;
    while (i < classic.size() || j < recurrent.size()) {
        const bool cs = i < classic.size() && classic[i] == u' ', rs = j < recurrent.size() && recurrent[j] == u' ';
        if (cs && rs) {
            ++i, ++j;
        } else if (cs) {
            if (!may_join(i))
                return false;
            joined = true;
            ++i;
        } else if (rs) {
            return false; // a space the reader adds
        } else {
            ++i, ++j;
        }
    }
    return joined;
}


} // namespace

bool joins_like_marks(const std::u16string& classic, const std::u16string& recurrent)
{
    const auto mark = [](char16_t c) { return c != u' ' && !is_letter(c) && !is_figure_char(c); };
    // A classic space the reader passes over: between two like marks alone.
    return joins_classic_spaces(classic, recurrent, [&](size_t i) {
        return i > 0 && i + 1 < classic.size() && mark(classic[i - 1]) && classic[i + 1] == classic[i - 1];
    });
}

namespace
{

// The text with each run of spaces one space: the classic words are joined by a space for each
// gap the word break saw, two where a mark stood apart between them.
std::u16string single_spaced(const std::u16string& text)
{
    std::u16string out;
    for (char16_t ch : text)
        if (ch != u' ' || (!out.empty() && out.back() != u' '))
            out += ch;
    while (!out.empty() && out.back() == u' ')
        out.pop_back();
    return out;
}

} // namespace

namespace
{

// Whether `recurrentText` is `classicText` with spaces put in and nothing else, one at least, and
// `parts(classic, i)` takes each space put in before the classic text's character i (never at an
// end, never a space the reader leaves out).
bool parts_only_where(const std::u16string& classicText, const std::u16string& recurrentText,
    const std::function<bool(const std::u16string&, size_t)>& parts)
{
    const std::u16string classic = single_spaced(classicText), recurrent = single_spaced(recurrentText);
    if (classic == recurrent || !same_text(classic, recurrent))
        return false;
    // Walk both texts together, their characters alike but for the spaces the reader puts in.
    size_t i = 0, j = 0;
    bool parted = false;
    while (i < classic.size() || j < recurrent.size()) {
        const bool cs = i < classic.size() && classic[i] == u' ', rs = j < recurrent.size() && recurrent[j] == u' ';
        if (cs == rs) {
            ++i, ++j;
            continue;
        }
        if (cs || i == 0 || i >= classic.size() || !parts(classic, i))
            return false;
        parted = true;
        ++j;
    }
    return parted;
}

} // namespace

bool sets_quotes_apart(const std::u16string& classicText, const std::u16string& recurrentText)
{
    static constexpr std::u16string_view QUOTES = u"\u00AB\u00BB\u2039\u203A\u201C\u201D\u201E\"";
    const auto quote = [](char16_t c) { return QUOTES.find(c) != std::u16string_view::npos; };
    const auto wordly = [](char16_t c) { return is_letter(c) || is_figure_char(c); };
    return parts_only_where(classicText, recurrentText, [&](const std::u16string& classic, size_t i) {
        const char16_t before = classic[i - 1], after = classic[i];
        return (wordly(before) && quote(after)) || (quote(before) && wordly(after));
    });
}

bool sets_number_apart(const std::u16string& classicText, const std::u16string& recurrentText)
{
    // A word after a number: three letters at least, an ordinal's or a unit's ending having fewer
    // (10th, 5km, 3D), which the number keeps.
    constexpr size_t WORD_LETTERS = 3;
    return parts_only_where(classicText, recurrentText, [&](const std::u16string& classic, size_t i) {
        if (!is_figure_char(classic[i - 1]))
            return false;
        size_t letters = 0;
        while (i + letters < classic.size() && is_letter(classic[i + letters]))
            ++letters;
        return letters >= WORD_LETTERS;
    });
}

bool sets_dash_apart(const std::u16string& classicText, const std::u16string& recurrentText)
{
    const auto dash = [](char16_t c) { return c == u'-' || c == u'\u2013' || c == u'\u2014'; };
    // A space put in after a dash that opens a word, before a letter or a figure.
    return parts_only_where(classicText, recurrentText, [&](const std::u16string& classic, size_t i) {
        return dash(classic[i - 1]) && (i < 2 || classic[i - 2] == u' ')
            && (is_letter(classic[i]) || is_figure_char(classic[i]));
    });
}

bool parted_gaps_fit_ink(
    const std::vector<std::vector<std::pair<int, int>>>& classicWords, const std::vector<int>& readerSpaces)
{
    constexpr int KEPT_OVER_PARTED = 2;
    const std::vector<std::vector<std::pair<int, int>>> words = words_ink_runs(classicWords);
    int narrowestKept = INT_MAX, narrowestParted = INT_MAX;
    for (size_t w = 0; w < words.size(); ++w) {
        const std::vector<std::pair<int, int>>& runs = words[w];
        for (int x : readerSpaces) {
            if (x <= runs.front().first || x >= runs.back().second)
                continue;
            const auto at = std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r.first > x; });
            if (x < std::prev(at)->second)
                return false; // on a letter's ink
            narrowestParted = std::min(narrowestParted, at->first - std::prev(at)->second);
        }
        if (w + 1 < words.size()) {
            const int x0 = runs.back().second, x1 = words[w + 1].front().first;
            if (std::any_of(readerSpaces.begin(), readerSpaces.end(), [&](int x) { return x >= x0 - 1 && x <= x1 + 1; }))
                narrowestKept = std::min(narrowestKept, x1 - x0);
        }
    }
    return narrowestParted != INT_MAX && narrowestKept != INT_MAX
        && KEPT_OVER_PARTED * narrowestParted >= narrowestKept;
}

bool respaces_into_known_words_by_ink(const AcceptanceInput& in,
    const std::vector<std::vector<std::pair<int, int>>>& classicWords, const std::vector<int>& readerSpaces)
{
    return respaces_into_known_words(in.classic, in.recurrent, in.classicLex, in.recurrentLex)
        && (joins_like_marks(in.classic, in.recurrent) || reader_spacing_fits_ink(classicWords, readerSpaces)
            || parted_gaps_fit_ink(classicWords, readerSpaces));
}

namespace
{

// Whether text[p] is a point or comma with figures on both sides, spaces passed over.
bool point_between_figures(const std::u16string& text, size_t p)
{
    if (text[p] != u'.' && text[p] != u',')
        return false;
    const auto next = [&](int step) -> char16_t {
        for (ptrdiff_t k = ptrdiff_t(p) + step; k >= 0 && k < ptrdiff_t(text.size()); k += step)
            if (text[size_t(k)] != u' ')
                return text[size_t(k)];
        return u' ';
    };
    return is_figure_char(next(-1)) && is_figure_char(next(+1));
}

} // namespace

bool parts_points_between_figures(const std::u16string& classicText, const std::u16string& recurrentText)
{
    const std::u16string classic = single_spaced(classicText), recurrent = single_spaced(recurrentText);
    // Walk both texts together, their characters alike but for the spaces.
    size_t i = 0, j = 0;
    while (i < classic.size() && j < recurrent.size()) {
        const bool cs = classic[i] == u' ', rs = recurrent[j] == u' ';
        if (cs == rs) {
            if (!cs && classic[i] != recurrent[j])
                return false;
            ++i, ++j;
        } else if (cs) {
            ++i;
        } else {
            if ((j > 0 && point_between_figures(recurrent, j - 1))
                || (j + 1 < recurrent.size() && point_between_figures(recurrent, j + 1)))
                return true;
            ++j;
        }
    }
    return false;
}

bool closes_points_between_figures(const std::u16string& classic, const std::u16string& recurrent)
{
    return joins_classic_spaces(classic, recurrent, [&](size_t i) {
        size_t before = i, after = i;
        while (before > 0 && classic[before] == u' ')
            --before;
        while (after + 1 < classic.size() && classic[after] == u' ')
            ++after;
        return point_between_figures(classic, before) || point_between_figures(classic, after);
    });
}

bool joins_point_to_figure(const std::u16string& classic, const std::u16string& recurrent)
{
    // A classic space the reader passes over: after a figure, before a point and what it parts.
    return joins_classic_spaces(classic, recurrent, [&](size_t i) {
        const bool point = i + 2 < classic.size() && (classic[i + 1] == u'.' || classic[i + 1] == u',')
            && (is_letter(classic[i + 2]) || is_figure_char(classic[i + 2]));
        return i > 0 && is_figure_char(classic[i - 1]) && point;
    });
}




namespace
{

bool spacing_fits_ink(const std::vector<std::vector<std::pair<int, int>>>& classicWords,
    const std::vector<int>& readerSpaces, bool partsNeedWideGaps)
{
    constexpr int SPACE_OVER_LETTER_GAP = 2;
    const std::vector<std::vector<std::pair<int, int>>> words = words_ink_runs(classicWords);
    for (size_t w = 0; w < words.size(); ++w) {
        const std::vector<std::pair<int, int>>& runs = words[w];
        const int letterGap = median_letter_gap({&runs});
        for (int x : readerSpaces) {
            if (x <= runs.front().first || x >= runs.back().second)
                continue;
            const auto at = std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r.first > x; });
            if (x < std::prev(at)->second)
                return false; // on a letter's ink
            if (partsNeedWideGaps
                && (letterGap == 0 || at->first - std::prev(at)->second < SPACE_OVER_LETTER_GAP * letterGap))
                return false;
        }
        if (w + 1 == words.size())
            continue;
        // The classic space to the next word, where the reader set none: its gap must be one of
        // the letters' of the two words.
        const int x0 = runs.back().second, x1 = words[w + 1].front().first;
        const int pairGap = median_letter_gap({&runs, &words[w + 1]});
        const bool kept = std::any_of(readerSpaces.begin(), readerSpaces.end(),
            [&](int x) { return x >= x0 - pairGap && x <= x1 + pairGap; });
        if (!kept && (pairGap == 0 || x1 - x0 >= SPACE_OVER_LETTER_GAP * pairGap))
            return false;
    }
    return true;
}

} // namespace

bool reader_spacing_fits_ink(
    const std::vector<std::vector<std::pair<int, int>>>& classicWords, const std::vector<int>& readerSpaces)
{
    return spacing_fits_ink(classicWords, readerSpaces, true);
}

bool reader_breaks_fit_ink(
    const std::vector<std::vector<std::pair<int, int>>>& classicWords, const std::vector<int>& readerSpaces)
{
    return spacing_fits_ink(classicWords, readerSpaces, false);
}

bool joined_gaps_fit_ink(
    const std::vector<std::vector<std::pair<int, int>>>& classicWords, const std::vector<int>& readerSpaces)
{
    constexpr int KEPT_OVER_JOINED = 2;
    const std::vector<std::vector<std::pair<int, int>>> words = words_ink_runs(classicWords);
    int narrowestKept = INT_MAX, widestJoined = -1;
    for (size_t w = 0; w + 1 < words.size(); ++w) {
        const int x0 = words[w].back().second, x1 = words[w + 1].front().first;
        const bool kept = std::any_of(
            readerSpaces.begin(), readerSpaces.end(), [&](int x) { return x >= x0 - 1 && x <= x1 + 1; });
        if (kept)
            narrowestKept = std::min(narrowestKept, x1 - x0);
        else
            widestJoined = std::max(widestJoined, x1 - x0);
    }
    return widestJoined >= 0 && narrowestKept != INT_MAX
        && KEPT_OVER_JOINED * widestJoined < narrowestKept;
}

bool reads_as_fragments(const std::u16string& text)
{
    int letters = 0, marks = 0;
    for (char16_t c : text)
        if (c != u' ')
            ++(is_letter(c) ? letters : marks);
    return letters < marks;
}

bool reads_as_marks(const std::u16string& text)
{
    int text_characters = 0, marks = 0;
    for (char16_t c : text)
        if (c != u' ')
            ++(is_letter(c) || (c >= u'0' && c <= u'9') ? text_characters : marks);
    return text_characters < marks;
}

bool marks_of_letter_height(const std::u16string& text, int lineHeight, int pageLineHeight)
{
    int letters = 0, marks = 0;
    for (char16_t c : text)
        if (c != u' ')
            ++(is_letter(c) || (c >= u'0' && c <= u'9') ? letters : marks);
    return marks > letters && pageLineHeight > 0 && LETTER_HEIGHT_IN_LINE * lineHeight >= pageLineHeight;
}

bool reads_split_letters_whole(const std::u16string& classic, const std::u16string& recurrent)
{
    // Spaces aside, and a comma read for an apostrophe (the elision's d, read "cl,").
    const auto plain = [](const std::u16string& t) {
        std::u16string out;
        for (char16_t c : t)
            if (c != u' ')
                out += c == u',' || c == 0x2019 ? u'\'' : c;
        return out;
    };
    std::u16string c = plain(classic);
    const std::u16string r = plain(recurrent);
    bool mended = false;
    for (std::u16string_view pieces : kSplitD)
        for (size_t k = c.find(pieces); k != std::u16string::npos; k = c.find(pieces, k + 1)) {
            c = c.substr(0, k) + u'd' + c.substr(k + 2);
            mended = true;
        }
    return c == r ? mended : differ_only_where(c, r, is_swapped_accent);
}

int split_letters_read_alone(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    if (c.size() != r.size())
        return 0;
    int n = 0;
    for (size_t k = 0; k < c.size(); ++k)
        if (without_end_marks(r[k]) == u"d"
            && std::find(kSplitD.begin(), kSplitD.end(), std::u16string_view(without_end_marks(c[k]))) != kSplitD.end())
            ++n;
    return n;
}

namespace
{


} // namespace


namespace
{

// The recurrent word is the classic one with its digits that stand before a letter read as
// their look-alike letters, and no digit left ("55H!" for "SSH!", "f1lsystem"); a number at a
// word's end stays one (FICHERO1), and so does an ordinal's number of two digits or more (10th
// read Ioth, 10e read lOe: the reader, trained on words, takes the suffix for a word's end; a
// lone 1 before one may be the l of a word, 1e for le).
bool reads_digits_as_letters(const std::u16string& classic, const std::u16string& recurrent)
{
    constexpr size_t ORDINAL_DIGITS = 2;
    if (classic.size() != recurrent.size() || !mixes_letters_and_digits(classic) ||
        vek_dec_is_ordinal(classic, ORDINAL_DIGITS) ||
        std::any_of(recurrent.begin(), recurrent.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool mended = false;
    for (size_t k = 0; k < classic.size(); ++k) {
        if (classic[k] == recurrent[k])
            continue;
        if (!is_digit_lookalike(classic[k], recurrent[k]) ||
            std::none_of(classic.begin() + ptrdiff_t(k) + 1, classic.end(), is_letter))
            return false;
        mended = true;
    }
    return mended;
}

// Both words are an option's name, the recurrent one with another letter or digit ("-e" for -c).
bool reads_option_letter(const std::u16string& classic, const std::u16string& recurrent)
{
    if (classic.size() != recurrent.size() || classic == recurrent || !is_option_name(classic) ||
        !is_option_name(recurrent))
        return false;
    // The reader's 1 for the classic l or I is minus one as often as the option: its steps see a
    // stroke either way, and the classic shapes saw the letter's serifs.
    const char16_t r = recurrent[1];
    if (r == u'1' && (classic[1] == u'l' || classic[1] == u'I'))
        return false;
    // In a list of options the classic shapes lose a comma's tail and read a period ("-b." for
    // "-b,"): the reader's mark after the option's letter is taken as its letter is.
    const auto end_mark = [](char16_t c) { return c == u'.' || c == u','; };
    const bool endMarkOtherwise = classic.size() == 3 && end_mark(classic[2]) && end_mark(recurrent[2]);
    return (is_letter(r) || (r >= u'0' && r <= u'9')) && (classic.substr(2) == recurrent.substr(2) || endMarkOtherwise);
}




} // namespace


bool is_round_capital_abbreviation(const std::u16string& previous, const std::u16string& word, const std::u16string& next)
{
    // The classic templates' O, D and Q are the capitals they read for one another; a C or G
    // ("GNU", "GPG") they tell apart.
    constexpr std::u16string_view BOWLS = u"ODQ";
    const std::u16string c = abbreviation_capitals(word);
    return c.find_first_of(BOWLS.data(), 0, BOWLS.size()) != std::u16string::npos
        && (holds_small_letter(previous) || holds_small_letter(next));
}


namespace
{

// The recurrent word is the classic one with its angle marks in pairs ("<<", ">>"), or a word of
// two brackets alone ("({", "})"), read as the guillemets they stand for ("<<PIPE" for "«PIPE",
// ">>," for "»,"), nothing else read otherwise.
bool reads_guillemets_whole(const std::u16string& classic, const std::u16string& recurrent)
{
    // A guillemet's two chevrons read apart: as two angles, or, where they are drawn round, as
    // two brackets opening (or closing) the same way, a word's pair alone ("({ PIPE »").
    constexpr std::u16string_view OPENING = u"({[", CLOSING = u")}]";
    const bool bracketsAlone = classic.size() == 2 && recurrent.size() == 1;
    const auto pair_of = [&](size_t k, std::u16string_view brackets, char16_t angle) {
        if (k + 1 >= classic.size())
            return false;
        if (classic[k] == angle && classic[k + 1] == angle)
            return true;
        return bracketsAlone && brackets.find(classic[k]) != std::u16string_view::npos
            && brackets.find(classic[k + 1]) != std::u16string_view::npos;
    };
    std::u16string mended;
    for (size_t k = 0; k < classic.size(); ++k) {
        if (pair_of(k, OPENING, u'<'))
            mended += u'\u00AB', ++k;
        else if (pair_of(k, CLOSING, u'>'))
            mended += u'\u00BB', ++k;
        else
            mended += classic[k];
    }
    return mended != classic && mended == recurrent;
}

// The recurrent word is the classic one with its last character, a 1 after a figure, read as the
// comma or period it is ("FILE1," for "FILE11"): set tight after a figure, a comma's tail stands
// where a 1's stem would, and the classic shapes take the pair for a number.
bool reads_figures_comma(const std::u16string& classic, const std::u16string& recurrent)
{
    const size_t n = classic.size();
    return n >= 2 && recurrent.size() == n && classic.back() == u'1' && is_ascii_digit(classic[n - 2])
        && (recurrent.back() == u',' || recurrent.back() == u'.') && classic.compare(0, n - 1, recurrent, 0, n - 1) == 0;
}

// The recurrent word is the classic one with a currency sign before its figures where the classic
// one reads a mark and a letter ("£77" for ":E77", "€5" for "(E5"): the pieces the classic cuts
// make of a sign its shapes do not hold, each read as sure as a letter.
bool reads_currency_whole(const std::u16string& classic, const std::u16string& recurrent)
{
    constexpr std::u16string_view SIGNS = u"\u00A3\u20AC$\u00A5\u20BD";
    constexpr size_t PIECES = 2;
    if (classic.size() != recurrent.size() + PIECES - 1 || recurrent.size() < 2
        || SIGNS.find(recurrent[0]) == std::u16string_view::npos || !is_ascii_digit(recurrent[1]))
        return false;
    const bool pieces = !is_letter(classic[0]) && !is_ascii_digit(classic[0]) && is_letter(classic[1]);
    return pieces && classic.compare(PIECES, std::u16string::npos, recurrent, 1, std::u16string::npos) == 0;
}

} // namespace

bool mends_word_lookalikes(const std::u16string& classic, const std::u16string& recurrent)
{
    return each_changed_word(
        classic, recurrent, [](const std::u16string& cw, const std::u16string& rw, size_t, size_t) {
            return reads_digits_as_letters(cw, rw) || reads_option_letter(cw, rw) || reads_guillemets_whole(cw, rw)
                || reads_figures_comma(cw, rw) || reads_currency_whole(cw, rw);
        });
}

bool reads_split_one_whole(const std::u16string& classic, const std::u16string& recurrent)
{
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    bool mended = false;
    size_t i = 0, j = 0;
    while (i < c.size() && j < r.size()) {
        if (c[i] == r[j]) {
            ++i, ++j;
            continue;
        }
        const bool one = c[i] == u"1" && i + 1 < c.size() && is_letter(c[i + 1].front());
        if (!one || r[j].size() != c[i + 1].size() + 1 || (r[j].front() != u'I' && r[j].front() != u'l')
            || r[j].compare(1, std::u16string::npos, c[i + 1]) != 0)
            return false;
        mended = true;
        i += 2, ++j;
    }
    return mended && i == c.size() && j == r.size();
}

namespace
{


// A word with a letter, all its letters Latin.
bool spelled_in_latin(const std::u16string& w)
{
    bool letter = false;
    for (char16_t c : w) {
        const common::AlphabetE a = common::alphabet_of(c);
        if (a != common::UNKNOWN_ALPHABET && a != common::LATIN_ALPHABET)
            return false;
        letter = letter || a == common::LATIN_ALPHABET;
    }
    return letter;
}

// A word spelled as a word of `line` is: letters of that alphabet alone, the punctuation around
// them aside. The templates read digits, marks and strokes for the letters they do not hold.
bool spelled_in(const std::u16string& w, common::AlphabetE line)
{
    const std::u16string inner = inner_word(w);
    return !inner.empty()
        && std::all_of(inner.begin(), inner.end(), [&](char16_t c) { return common::alphabet_of(c) == line; });
}

// The letters of `text` in `line`'s alphabet, in order.
std::u16string letters_in(const std::u16string& text, common::AlphabetE line)
{
    std::u16string out;
    for (char16_t c : text)
        if (common::alphabet_of(c) == line)
            out += c;
    return out;
}

// Every character of `part` in `whole`, in order.
bool is_subsequence(const std::u16string& part, const std::u16string& whole)
{
    size_t at = 0;
    for (char16_t c : whole)
        if (at < part.size() && part[at] == c)
            ++at;
    return at == part.size();
}

} // namespace


namespace
{

int digits_in(const std::u16string& text)
{
    return int(std::count_if(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }));
}

// The letters of `text`, its look-alikes made Latin and the Latin capitals small.
std::u16string small_latin_letters(const std::u16string& text)
{
    std::u16string out;
    for (char16_t c : common::fold_to(text, common::LATIN_ALPHABET))
        if (common::alphabet_of(c) != common::UNKNOWN_ALPHABET)
            out += c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
    return out;
}

// The reader's words are a code of small letters and digits ("xx00") where the classic words hold
// its letters alone, in either case and any alphabet that draws them so, and fewer of its
// digits: the templates read the digits as marks ("ХХ◊◊"). A word of look-alikes that keeps its
// digits ("ТЕМА1") is no such code, nor is one of capitals alone: the line's own placeholders
// are written so ("ΑΡΧΕΙΟ1"), and the letters cannot tell its alphabet.
bool reads_code_of_lost_digits(const std::u16string& classic, const std::u16string& recurrent,
                               const std::vector<std::u16string>& r)
{
    const bool smallLetter
        = std::any_of(recurrent.begin(), recurrent.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; });
    return smallLetter && std::any_of(r.begin(), r.end(), mixes_letters_and_digits)
        && digits_in(classic) < digits_in(recurrent) && small_latin_letters(classic) == small_latin_letters(recurrent);
}

// One stretch of classic words read otherwise (`classic`) and the reader's words in its place
// (`recurrent`): Latin words, one with a letter the line's alphabet has no form of, where the
// classic words are no words of that alphabet, or are the Latin ones without those letters
// ("ТЕМ" for TERM: the templates keep the look-alikes and lose the rest); or a Latin code whose
// digits the classic words lost.
bool reads_latin_stretch(const std::u16string& classic, const std::u16string& recurrent, common::AlphabetE line)
{
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    if (c.empty() || r.empty() || !std::all_of(r.begin(), r.end(), spelled_in_latin))
        return false;
    if (reads_code_of_lost_digits(classic, recurrent, r))
        return true;
    const bool noWordOfLine
        = std::any_of(c.begin(), c.end(), [&](const std::u16string& w) { return !spelled_in(w, line); });
    const std::u16string kept = letters_in(common::fold_to(recurrent, line), line);
    const std::u16string classicLetters = letters_in(classic, line);
    if (common::major_letter_alphabet(recurrent, true) != common::LATIN_ALPHABET) {
        // Latin capitals that all have twins in the line's alphabet ("PIPE": Р, І, Р, Е) tell no
        // alphabet; the classic words in their place tell it where the templates kept the twins
        // they hold and lost one they do not ("Р:1:РЕ"): the line's own word of twins they
        // would have read whole ("Т:ЕМА" is ТЕМА with a speck).
        return std::none_of(c.begin(), c.end(), [&](const std::u16string& w) { return spelled_in(w, line); })
            && classicLetters.size() < kept.size() && is_subsequence(classicLetters, kept);
    }
    if (noWordOfLine)
        return true;
    return !kept.empty() && kept == classicLetters;
}

// The stretches between the words both readings hold, in order (the longest such sequence):
// the words read otherwise.
std::vector<WordStretch> stretches_read_otherwise(
    const std::vector<std::u16string>& c, const std::vector<std::u16string>& r)
{
    const size_t n = c.size(), m = r.size();
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] = c[i] == r[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    std::vector<WordStretch> out;
    size_t i = 0, j = 0, ci = 0, rj = 0;
    while (i <= n && j <= m) {
        const bool end = i == n || j == m;
        if (!end && c[i] != r[j]) {
            (common[i + 1][j] >= common[i][j + 1] ? i : j)++;
            continue;
        }
        if (end)
            i = n, j = m;
        if (i > ci || j > rj)
            out.push_back({ ci, i, rj, j });
        ci = ++i, rj = ++j;
    }
    return out;
}

// The reader's words of `reading` [from, to): each character's probability, on the mean and the
// least.
void confidence_of(const RnnReading& reading, size_t from, size_t to, double& mean, double& least)
{
    double sum = 0;
    size_t n = 0;
    least = 1;
    for (size_t k = from; k < to; ++k)
        for (const RnnChar& ch : reading.words[k].chars)
            sum += ch.proba, ++n, least = std::min(least, ch.proba);
    mean = n ? sum / double(n) : 0;
}

// The reader's Latin word `rw` over the classic word `cw` of the line's alphabet, letter for
// letter: each letter the line has a twin of read as that twin (case aside), and at least one it
// has no form of read as a letter of the line ("ΙΟ." for "ID."): the templates hold no D and
// read the nearest shape they hold, however known the word they make.
bool reads_untwinned_in_nearest_shapes(const std::u16string& cw, const std::u16string& rw, common::AlphabetE line)
{
    const std::u16string ci = inner_word(cw), ri = inner_word(rw);
    if (ci.empty() || ci.size() != ri.size() || !spelled_in_latin(ri) || !spelled_in(ci, line))
        return false;
    const std::u16string folded = common::fold_to(ri, line);
    const auto small = [](char16_t ch) {
        const bool capital = (ch >= 0x391 && ch <= 0x3A9 && ch != 0x3A2) || (ch >= 0x410 && ch <= 0x42F);
        return capital ? char16_t(ch + 0x20) : ch;
    };
    bool untwinned = false;
    for (size_t i = 0; i < ri.size(); ++i) {
        if (!is_letter(ri[i]) || !is_letter(ci[i]))
            return false;
        if (common::alphabet_of(folded[i]) != line)
            untwinned = true;
        else if (small(folded[i]) != small(ci[i]))
            return false;
    }
    return untwinned;
}

// The reader's text lost a quote or a bracket that opens the classic text before its letters or
// closes it after them ("«Н\x1FР»" read "HUP»"): it misread the word's ends. Marks that open or
// close no word among them ("(;ρ") are pieces of a letter, no ends.
bool loses_quotes_at_ends(const std::u16string& classic, const std::u16string& read)
{
    constexpr std::u16string_view CLOSING = u")]}\"\u00BB\u201D\u203A";
    constexpr std::u16string_view AFTER_WORDS = u")]}\"'\u00BB\u2019\u201D\u203A.,;:!?";
    const auto first = std::find_if(classic.begin(), classic.end(), is_letter);
    const auto last = std::find_if(classic.rbegin(), classic.rend(), is_letter).base();
    const auto in = [](std::u16string_view set) { return [set](char16_t ch) { return set.find(ch) != set.npos; }; };
    const auto count = [](auto from, auto to, char16_t ch) { return std::count(from, to, ch); };
    const auto lost = [&](auto from, auto to, std::u16string_view quotes) {
        return std::any_of(from, to, [&](char16_t ch) {
            return in(quotes)(ch) && count(read.begin(), read.end(), ch) < count(classic.begin(), classic.end(), ch);
        });
    };
    if (first == classic.end())
        return false;
    return (std::all_of(classic.begin(), first, in(OPENING_MARKS)) && lost(classic.begin(), first, OPENING_MARKS))
        || (std::all_of(last, classic.end(), in(AFTER_WORDS)) && lost(last, classic.end(), CLOSING));
}

// The classic text holds a digit or a mark (a reject too) that the reader's text in its place does
// not ("«ар':»" against "«apt»"): the templates read a letter they hold no shape of as its pieces;
// unless the reader lost a quote at its ends.
bool holds_marks_against(const std::u16string& classic, const std::u16string& read)
{
    if (loses_quotes_at_ends(classic, read))
        return false;
    std::u16string marks = read;
    for (char16_t ch : classic) {
        if (is_letter(ch) || ch == u' ')
            continue;
        const size_t at = marks.find(ch);
        if (at == std::u16string::npos)
            return true;
        marks.erase(at, 1);
    }
    return false;
}

// The classic text `classic` holds the twins of the reader's Latin text `read` in the line's
// alphabet and no other letter, in order, and besides them marks `read` does not hold or nothing
// for its other letters: the templates kept the twins and broke the other letters into marks or
// lost them.
bool keeps_twins_alone(const std::u16string& classic, const std::u16string& read, common::AlphabetE line)
{
    const std::u16string kept = letters_in(common::fold_to(read, line), line), twins = letters_in(classic, line);
    const auto letters = [](const std::u16string& t) { return size_t(std::count_if(t.begin(), t.end(), is_letter)); };
    if (twins.empty() || twins != kept || letters(classic) != twins.size())
        return false;
    return holds_marks_against(classic, read) || (twins.size() < letters(read) && !loses_quotes_at_ends(classic, read));
}

// The reader's words [r0, r1) stand alone for the classic words [c0, c1): Latin words with a
// letter the line's alphabet has no form of, in the place of classic words none of which is a
// word of that alphabet, read confidently on their own characters.
bool stands_alone_as_latin(const std::vector<std::u16string>& c, const std::vector<std::u16string>& r,
    const RnnReading& reading, const WordStretch& s, common::AlphabetE line,
    const std::function<bool(const std::u16string&)>& noWord)
{
    if (s.classicFrom == s.classicTo || s.readFrom == s.readTo)
        return false;
    for (size_t k = s.readFrom; k < s.readTo; ++k)
        if (!spelled_in_latin(r[k]))
            return false;
    for (size_t k = s.classicFrom; k < s.classicTo; ++k)
        if (!noWord(c[k]))
            return false;
    // A Latin letter the line's alphabet has no form of ("c" in a Greek line, though Cyrillic
    // has one): the templates could not have read it.
    const std::u16string read = joined(r, s.readFrom, s.readTo), folded = common::fold_to(read, line);
    bool untwinned = false;
    for (size_t k = 0; k < read.size() && !untwinned; ++k)
        untwinned = common::alphabet_of(read[k]) == common::LATIN_ALPHABET && common::alphabet_of(folded[k]) != line;
    if (!untwinned)
        return false;
    double mean = 0, least = 0;
    confidence_of(reading, s.readFrom, s.readTo, mean, least);
    if (mean >= LATIN_WORDS_MEAN && least >= LATIN_STRETCH_LEAST)
        return true;
    // The classic words are the Latin words' twins alone, the letters the templates have no
    // form of lost or read as marks ("€ρ", "ρ" for "cp"): the ink tells the word Latin, and the
    // reader's unsure letter of a short word weighs on its mean; each character better than
    // even does.
    return least >= UNKNOWN_PLACE_LEAST && keeps_twins_alone(joined(c, s.classicFrom, s.classicTo), read, line);
}

} // namespace

bool reads_latin_words_whole(const std::u16string& classic, const std::u16string& recurrent,
    const std::u16string& reference, common::AlphabetE page)
{
    common::AlphabetE line = common::major_letter_alphabet(classic, true);
    if (line == common::UNKNOWN_ALPHABET)
        line = common::major_letter_alphabet(reference, true);
    if (line == common::UNKNOWN_ALPHABET)
        line = page;
    if (line != common::GREEK_ALPHABET && line != common::CYRILLIC_ALPHABET)
        return false;
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    const std::vector<WordStretch> stretches = stretches_read_otherwise(c, r);
    return !stretches.empty() && std::all_of(stretches.begin(), stretches.end(), [&](const WordStretch& s) {
        return reads_latin_stretch(joined(c, s.classicFrom, s.classicTo), joined(r, s.readFrom, s.readTo), line);
    });
}

bool reads_latin_words_over_pieces(const std::u16string& classic, const std::u16string& recurrent,
    const std::u16string& reference, common::AlphabetE page)
{
    if (!reads_latin_words_whole(classic, recurrent, reference, page))
        return false;
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    const std::vector<WordStretch> stretches = stretches_read_otherwise(c, r);
    return std::all_of(stretches.begin(), stretches.end(), [&](const WordStretch& s) {
        const size_t n = s.classicTo - s.classicFrom;
        if (n > s.readTo - s.readFrom)
            return true;
        if (n < s.readTo - s.readFrom)
            return false;
        for (size_t k = 0; k < n; ++k) {
            const std::u16string& cw = c[s.classicFrom + k];
            if (!std::any_of(cw.begin(), cw.end(), is_letter) || !holds_marks_against(cw, r[s.readFrom + k]))
                return false;
        }
        return true;
    });
}


namespace
{

// A word's inner characters (the punctuation around it aside) no word is spelled with: a mark
// other than ' - . among them, or a digit with letters on both sides ("1<λειδί", "ΑΡΧΕ!01",
// "συμμετρ11<ό"). The classic templates read the pieces of a letter they hold no shape of so; a
// number before or after a word's letters (3D, FICHERO1) spells a word.
bool is_garbled_word(const std::u16string& w)
{
    const std::u16string inner = inner_word(w);
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto firstLetter = std::find_if(inner.begin(), inner.end(), is_letter);
    const auto lastLetter = std::find_if(inner.rbegin(), inner.rend(), is_letter).base();
    if (firstLetter == inner.end() || !stem_before_bracketed_ending(w).empty())
        return false;
    const bool mark = std::any_of(inner.begin(), inner.end(),
        [&](char16_t c) { return !is_letter(c) && !digit(c) && c != u'\'' && c != u'-' && c != u'.' && c != 0x2019; });
    return mark || std::any_of(firstLetter, lastLetter, digit);
}



} // namespace


bool mends_garbled_words(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& known)
{
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    if (c.size() != r.size())
        return false;
    // A Latin word of a Greek or Cyrillic line, which its templates could not read either, may
    // stand beside the mended ones.
    const common::AlphabetE line = common::major_letter_alphabet(classic, true);
    const bool latinWords = line == common::GREEK_ALPHABET || line == common::CYRILLIC_ALPHABET;
    bool mended = false;
    for (size_t k = 0; k < c.size(); ++k) {
        if (c[k] == r[k])
            continue;
        const bool mends
            = is_garbled_word(c[k]) && !is_garbled_word(r[k]) && !known(c[k]) && known_with_its_number(r[k], known);
        if (!mends && !(latinWords && reads_latin_stretch(c[k], r[k], line)))
            return false;
        mended = mended || mends;
    }
    return mended;
}

std::u16string classic_pieces_joined(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& known)
{
    const auto wordly = [](char16_t c) { return is_letter(c) || is_ascii_digit(c); };
    const auto letters = [&](const std::u16string& w) {
        std::u16string out;
        std::copy_if(w.begin(), w.end(), std::back_inserter(out), wordly);
        return out;
    };
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    // The words side by side, a pair of classic words taken for one reader's word where they
    // join into it; a word read otherwise is passed over on both sides.
    std::vector<bool> joinNext(c.size(), false);
    bool any = false;
    for (size_t i = 0, j = 0; i < c.size() && j < r.size(); ++i, ++j) {
        if (c[i] == r[j] || i + 1 >= c.size())
            continue;
        const std::u16string& a = c[i];
        const std::u16string& b = c[i + 1];
        const bool markAtCut = !wordly(a.back()) || !wordly(b.front());
        if (!markAtCut || !std::any_of(a.begin(), a.end(), is_letter) || !std::any_of(b.begin(), b.end(), is_letter))
            continue;
        const std::u16string whole = letters(r[j]);
        if (whole.size() < 2 || letters(a + b) != whole || !known(inner_word(r[j])))
            continue;
        joinNext[i] = any = true;
        ++i;
    }
    if (!any)
        return classic;
    std::u16string out;
    for (size_t i = 0; i < c.size(); ++i) {
        out += c[i];
        if (i + 1 < c.size() && !joinNext[i])
            out += u' ';
    }
    return out;
}

bool mends_capital_pieces(const std::u16string& classic, const std::u16string& recurrent)
{
    return each_changed_word(
        classic, recurrent, [](const std::u16string& cw, const std::u16string& rw, size_t, size_t) {
            return small_between_capitals(cw) && !small_between_capitals(rw) && !is_garbled_word(rw);
        });
}

bool reads_latin_twins(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& known)
{
    const common::AlphabetE line = common::major_letter_alphabet(classic, true);
    if (line != common::GREEK_ALPHABET && line != common::CYRILLIC_ALPHABET)
        return false;
    const std::vector<std::u16string> c = split_words(classic), r = split_words(recurrent);
    if (c.size() != r.size())
        return false;
    // The small form of a Latin, Greek or Cyrillic capital: the classic shapes of twins of one
    // shape (Х х, Р р) differ by their size alone.
    const auto small = [](char16_t ch) {
        const bool capital
            = (ch >= u'A' && ch <= u'Z') || (ch >= 0x391 && ch <= 0x3A9 && ch != 0x3A2) || (ch >= 0x410 && ch <= 0x42F);
        return capital ? char16_t(ch + 0x20) : ch;
    };
    // Quotes around a word or an option's dash before it set it apart as a literal ("«xx01»", "-E").
    const auto quotedOrOption = [](const std::u16string& w) {
        const bool option = w.size() > 1 && (w[0] == u'-' || w[0] == 0x2013 || w[0] == 0x2014);
        return option || std::any_of(w.begin(), w.end(), [](char16_t ch) {
            return ch == u'"' || ch == u'\'' || ch == 0x00AB || ch == 0x00BB || ch == 0x201C || ch == 0x201D
                || ch == 0x201E || ch == 0x2018 || ch == 0x2019;
        });
    };
    bool mended = false;
    for (size_t k = 0; k < c.size(); ++k) {
        if (c[k] == r[k])
            continue;
        const std::u16string inner = inner_word(c[k]);
        // Letters and their number ("Н1" of a heading) are as much the line's own code as a
        // Latin one, and the line shows no Latin the templates could read: only quotes or an
        // option's dash around the word tell it is a Latin literal. A letter between digits
        // ("240x288") is no word of the line.
        const auto digits = std::find_if(inner.begin(), inner.end(), is_ascii_digit);
        const bool lettersThenNumber = digits != inner.end() && digits != inner.begin()
            && std::all_of(inner.begin(), digits, is_letter) && std::all_of(digits, inner.end(), is_ascii_digit);
        if (lettersThenNumber && !quotedOrOption(c[k]))
            return false;
        const bool ofLine = std::any_of(inner.begin(), inner.end(), is_letter)
            && std::all_of(inner.begin(), inner.end(),
                [&](char16_t ch) { return common::alphabet_of(ch) == line || (ch >= u'0' && ch <= u'9'); });
        const std::u16string folded = common::fold_to(r[k], line);
        if (!spelled_in_latin(r[k]) || !ofLine || folded.size() != c[k].size())
            return false;
        for (size_t i = 0; i < folded.size(); ++i)
            if (small(folded[i]) != small(c[k][i]))
                return false;
        // An option's letter is a literal however the page writes that letter ("-с" read "-c").
        const bool option = c[k].size() > 1 && c[k][0] == u'-' && is_letter(c[k][1]);
        if (known_with_its_number(inner, known) && !option)
            return false;
        mended = true;
    }
    return mended;
}

std::vector<WordStretch> latin_stretches_alone(
    const std::u16string& classic, const RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    const common::AlphabetE line = common::major_letter_alphabet(classic, true);
    if (line != common::GREEK_ALPHABET && line != common::CYRILLIC_ALPHABET)
        return {};
    // Digits or marks among the letters, or the line's letters in a word the lexicon does not know.
    const auto noWord = [&](const std::u16string& w) { return !spelled_in(w, line) || !known(w); };
    // One letter, of the line's alphabet when `ofLine`, with opening marks before it and closing
    // ones after it (a bracket after it is a piece: "с(" for d).
    const auto loneLetter = [&](const std::u16string& w, bool ofLine) {
        static constexpr std::u16string_view OPENING = u"(\u00AB\"'", CLOSING = u".,;:!?)\u00BB\"'";
        const auto letter = std::find_if(w.begin(), w.end(), is_letter);
        const auto of = [](std::u16string_view marks) {
            return [marks](char16_t c) { return marks.find(c) != std::u16string_view::npos; };
        };
        return letter != w.end() && (!ofLine || common::alphabet_of(*letter) == line)
            && std::all_of(w.begin(), letter, of(OPENING)) && std::all_of(letter + 1, w.end(), of(CLOSING));
    };
    std::vector<std::u16string> r;
    for (const RnnWord& w : reading.words)
        r.push_back(w.text());
    const std::vector<std::u16string> c = split_words(classic);
    std::vector<WordStretch> out;
    for (const WordStretch& s : stretches_read_otherwise(c, r)) {
        // As many words on both sides: word for word, the runs of Latin words over classic
        // non-words are judged apart (the reader's other misreadings beside them not taken).
        const size_t n = s.classicTo - s.classicFrom;
        if (n == s.readTo - s.readFrom) {
            // A lone letter of the line read as a lone Latin one is the line's abbreviation or word,
            // in a look-alike's Latin letter ("r)" for the "г.)" of a year).
            const auto latinPair = [&](size_t k) {
                return spelled_in_latin(r[s.readFrom + k]) && noWord(c[s.classicFrom + k])
                    && !(loneLetter(c[s.classicFrom + k], true) && loneLetter(r[s.readFrom + k], false));
            };
            for (size_t k = 0; k < n;) {
                size_t end = k;
                while (end < n && latinPair(end))
                    ++end;
                WordStretch run { s.classicFrom + k, s.classicFrom + end, s.readFrom + k, s.readFrom + end };
                if (end > k && stands_alone_as_latin(c, r, reading, run, line, noWord)) {
                    // A known word of the line beside the Latin run, read in Latin letters its
                    // templates have no form of, is of that run ("user ID" over "υ5 ΙΟ"): the run
                    // is the line's witness of Latin.
                    const auto nearest = [&](size_t at) {
                        double mean = 0, least = 0;
                        confidence_of(reading, s.readFrom + at, s.readFrom + at + 1, mean, least);
                        return reads_untwinned_in_nearest_shapes(c[s.classicFrom + at], r[s.readFrom + at], line)
                            && mean >= LATIN_WORDS_MEAN && least >= LATIN_STRETCH_LEAST;
                    };
                    const size_t before = out.empty() || out.back().classicTo <= s.classicFrom
                        ? 0
                        : out.back().classicTo - s.classicFrom;
                    while (k > before && nearest(k - 1))
                        --k, --run.classicFrom, --run.readFrom;
                    while (end < n && !latinPair(end) && nearest(end))
                        ++end, ++run.classicTo, ++run.readTo;
                    out.push_back(run);
                }
                k = std::max(end, k + 1);
            }
        } else if (stands_alone_as_latin(c, r, reading, s, line, noWord)) {
            out.push_back(s);
        }
    }
    return out;
}

namespace
{

// A character between a word's first and last letters that no word is spelled with: a mark
// (quotes too) or a digit; the hyphen of a compound and the parentheses of a plural ("FILE(s)")
// aside. The classic templates read a letter of a face they hold no shape of as its pieces
// ("DIREC'I''ORY", "Ren1ove", "ina.[ ktiverat.").
bool is_stray_between_letters(char16_t c) { return !is_letter(c) && c != u'-' && c != u'(' && c != u')'; }

// So is a capital after a small letter: the strokes of an m or an n read as capital I's
// ("DobbiaIIto" for "Dobbiamo").
size_t strays_between_letters(const std::u16string& w)
{
    const auto first = std::find_if(w.begin(), w.end(), is_letter);
    if (first == w.end())
        return 0;
    const auto last = std::find_if(w.rbegin(), w.rend(), is_letter).base();
    const auto small = [](char16_t c) { return bare_letter(c) >= u'a' && bare_letter(c) <= u'z'; };
    size_t n = 0;
    for (auto it = first; it != last; ++it)
        n += is_stray_between_letters(*it) || (it != first && is_capital(*it) && small(*(it - 1)));
    return n;
}

// The word's letters, bare of their accents: the classic engine reads an accent it has no shape
// of as a mark beside the letter ("NUM' EROs" for "NÚMEROs").
std::u16string bare_letters(const std::u16string& w)
{
    std::u16string out;
    for (char16_t c : w)
        if (is_letter(c))
            out += bare_letter(c);
    return out;
}

// The parts of a compound between its hyphens.
std::vector<std::u16string> hyphen_parts(const std::u16string& w)
{
    std::vector<std::u16string> out(1);
    for (char16_t c : w)
        if (c == u'-')
            out.emplace_back();
        else
            out.back() += c;
    return out;
}

// A compound the reader read (`read`) for the classic one (`classic`): as many parts, each the
// classic one or a word `known` knows ("diff-Typ" for "diff-'I'yp": the lexicon knows Typ, and
// diff is the classic engine's own reading). The lexicon holds few compounds.
bool known_by_parts(
    const std::u16string& read, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known)
{
    const std::vector<std::u16string> r = hyphen_parts(read), c = hyphen_parts(classic);
    if (r.size() < 2 || r.size() != c.size())
        return false;
    bool changed = false;
    for (size_t k = 0; k < r.size(); ++k) {
        if (r[k] == c[k])
            continue;
        if (!known(r[k]))
            return false;
        changed = true;
    }
    return changed;
}

} // namespace


namespace
{

// The marks a word may stand between or end with: quotes, brackets, a sentence's marks, a hyphen.
bool is_edge_mark(char16_t c)
{
    return std::u16string_view(u"\"'\u201C\u201D\u2018\u2019\u201E\u00AB\u00BB()[]{}.,;:!?-").find(c)
        != std::u16string_view::npos;
}

// The reader's word, in Latin letters, is the classic one with one run of pieces read as letters, the
// rest read the same, with as many marks around the letters: the run holds a digit or a mark (a
// degree sign, a quote inside the letters) and at most one letter, and is no shorter than what the
// reader read for it; at least as many letters around it stand as the reader read anew. The
// classic templates broke one letter of a face they hold no shape of into pieces ("Ren1ove" for
// "Remove", "°b-" for "ob-", "«0pt-mark" for "«apt-mark"), and the letters around them stand.
bool reads_pieces_as_letters(const std::u16string& classic, const std::u16string& read)
{
    const auto inner = [](const std::u16string& w) {
        size_t a = 0, b = w.size();
        while (a < b && is_edge_mark(w[a]))
            ++a;
        while (b > a && is_edge_mark(w[b - 1]))
            --b;
        return std::tuple(a, b, w.size() - b);
    };
    const auto [ca, cb, ce] = inner(classic);
    const auto [ra, rb, re] = inner(read);
    if (ca != ra || ce != re)
        return false;
    const std::u16string x = classic.substr(ca, cb - ca), y = read.substr(ra, rb - ra);
    // A Greek or Cyrillic page's templates read its Latin words as digits and twins: those words
    // are judged as Latin stretches.
    if (!spelled_in_latin(y))
        return false;
    size_t before = 0;
    while (before < x.size() && before < y.size() && x[before] == y[before])
        ++before;
    size_t after = 0;
    while (after < x.size() - before && after < y.size() - before && x[x.size() - 1 - after] == y[y.size() - 1 - after])
        ++after;
    const std::u16string_view run = std::u16string_view(x).substr(before, x.size() - before - after);
    const std::u16string_view anew = std::u16string_view(y).substr(before, y.size() - before - after);
    // A run of two letters' pieces (".î.r\3" for "ire") may hold a letter of each, among two
    // pieces of its own at least.
    constexpr size_t RUN_MAX = 3;
    const auto letters = size_t(std::count_if(run.begin(), run.end(), is_letter));
    const bool pieces = run.size() <= RUN_MAX ? letters <= 1 : run.size() <= 2 * RUN_MAX && 3 * letters <= run.size();
    return !anew.empty() && std::all_of(anew.begin(), anew.end(), is_letter) && anew.size() <= run.size()
        && pieces && letters < run.size() && before + after >= anew.size();
}

// The word's one figure stands between two small letters, and every other character of it, the
// marks around it aside, is a letter ("m6s", "fotogr6fico"): no number is written so.
bool figure_between_small_letters(const std::u16string& w)
{
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto small = [](char16_t c) { return is_letter(c) && !is_capital(c); };
    size_t a = 0, b = w.size();
    while (a < b && is_edge_mark(w[a]))
        ++a;
    while (b > a && is_edge_mark(w[b - 1]))
        --b;
    size_t figures = 0, at = 0;
    for (size_t k = a; k < b; ++k) {
        if (digit(w[k]))
            ++figures, at = k;
        else if (!is_letter(w[k]))
            return false;
    }
    return figures == 1 && at > a && at + 1 < b && small(w[at - 1]) && small(w[at + 1]);
}

// The strays of the reader's word (as strays_between_letters counts them) but for a word's own
// marks that both readings hold around the letters it read anew ("Acquire::ftp::ProxyLogin" for
// "Acqu.î.r\3::ftp::ProxyLogin"), and the capitals of the parts those marks set apart: such a
// word is the parts of a path or a name, and only the part read anew is the reader's. A word it
// read no letter of anew, or a capital in the part it read anew ("JavaScript" for "JavaScrlpt"),
// is judged whole.
size_t strays_read_anew(const std::u16string& read, const std::u16string& classic)
{
    size_t before = 0;
    while (before < read.size() && before < classic.size() && read[before] == classic[before])
        ++before;
    size_t after = 0;
    while (after < read.size() - before && after < classic.size() - before
        && read[read.size() - 1 - after] == classic[classic.size() - 1 - after])
        ++after;
    const size_t end = read.size() - after;
    if (std::none_of(read.begin() + ptrdiff_t(before), read.begin() + ptrdiff_t(end), is_letter))
        return strays_between_letters(read);
    const auto first = std::find_if(read.begin(), read.end(), is_letter);
    const auto last = std::find_if(read.rbegin(), read.rend(), is_letter).base();
    const auto small = [](char16_t c) { return bare_letter(c) >= u'a' && bare_letter(c) <= u'z'; };
    // The shared marks nearest the part read anew, on each side.
    size_t markBefore = std::u16string::npos, markAfter = std::u16string::npos;
    for (auto it = first; it != last; ++it) {
        const auto at = size_t(it - read.begin());
        if (!is_stray_between_letters(*it))
            continue;
        if (at < before)
            markBefore = at;
        else if (at >= end && markAfter == std::u16string::npos)
            markAfter = at;
    }
    size_t n = 0;
    for (auto it = first; it != last; ++it) {
        const auto at = size_t(it - read.begin());
        const bool shared = at < before || at >= end;
        if (is_stray_between_letters(*it))
            n += !shared;
        else if (it != first && is_capital(*it) && small(*(it - 1)))
            n += !((at < before && markBefore != std::u16string::npos && at < markBefore)
                || (at >= end && markAfter != std::u16string::npos && at > markAfter));
    }
    return n;
}

// The reader's one word is the classic word with its number 1 after it, which the classic engine
// set apart as a stroke read I or l ("FILE I" for FILE1, "HOPP l," for HOPP1,): the segmentation
// cut the digit off the word of capitals, and the shapes took it for the letter.
bool reads_number_of_word(
    const std::vector<std::u16string>& c, const std::vector<std::u16string>& r, const WordStretch& s)
{
    if (s.classicTo - s.classicFrom != 2 || s.readTo - s.readFrom != 1)
        return false;
    const std::u16string& word = c[s.classicFrom];
    std::u16string stroke = c[s.classicFrom + 1];
    if (!is_lone_stroke(stroke) || word.empty() || !is_letter(word.back()))
        return false;
    for (char16_t& ch : stroke)
        if (ch == u'I' || ch == u'l')
            ch = u'1';
    return r[s.readFrom] == word + stroke;
}

} // namespace

std::vector<WordStretch> mended_stretches_alone(
    const std::u16string& classic, const RnnReading& reading, const std::function<bool(const std::u16string&)>& known)
{
    // At most this many classic pieces stand for the reader's words in one stretch.
    constexpr size_t PIECES_MAX = 3;
    std::vector<std::u16string> r;
    for (const RnnWord& w : reading.words)
        r.push_back(w.text());
    const std::vector<std::u16string> c = split_words(classic);
    std::vector<WordStretch> out;
    // As many words on both sides: word for word, each judged apart; one classic word more, with a
    // word's number set apart in it: word for word around the number.
    std::vector<WordStretch> stretches;
    const auto word_for_word = [&](size_t cf, size_t rf, size_t count) {
        for (size_t k = 0; k < count; ++k)
            stretches.push_back({ cf + k, cf + k + 1, rf + k, rf + k + 1 });
    };
    for (const WordStretch& s : stretches_read_otherwise(c, r)) {
        const size_t n = s.classicTo - s.classicFrom, m = s.readTo - s.readFrom;
        if (n == m) {
            word_for_word(s.classicFrom, s.readFrom, n);
            continue;
        }
        size_t k = 0;
        while (n == m + 1 && k < m
            && !reads_number_of_word(
                c, r, { s.classicFrom + k, s.classicFrom + k + 2, s.readFrom + k, s.readFrom + k + 1 }))
            ++k;
        if (n != m + 1 || k == m) {
            stretches.push_back(s);
            continue;
        }
        word_for_word(s.classicFrom, s.readFrom, k);
        stretches.push_back({ s.classicFrom + k, s.classicFrom + k + 2, s.readFrom + k, s.readFrom + k + 1 });
        word_for_word(s.classicFrom + k + 2, s.readFrom + k + 1, m - k - 1);
    }
    for (const WordStretch& s : stretches) {
        const size_t n = s.classicTo - s.classicFrom, m = s.readTo - s.readFrom;
        if (n == 0 || m == 0 || n > PIECES_MAX || m > n)
            continue;
        const std::u16string under = without_spaces(joined(c, s.classicFrom, s.classicTo));
        // The word's letters are the classic ones: only the digit is the reader's, which must
        // be better than a guess.
        if (reads_number_of_word(c, r, s)) {
            double mean = 0, least = 0;
            confidence_of(reading, s.readFrom, s.readTo, mean, least);
            if (least >= LATIN_STRETCH_LEAST)
                out.push_back(s);
            continue;
        }
        // Pieces the reader reads as one word are judged as one: the lexicon knows many a piece
        // ("NUM' EROs": num, eros).
        bool classicKnown
            = n > 1 ? known_with_its_number(under, known) : known_with_its_number(c[s.classicFrom], known);
        bool readKnown = true, readClean = true;
        for (size_t k = s.readFrom; k < s.readTo; ++k) {
            readKnown = readKnown
                && (known_with_its_number(r[k], known) || (n == 1 && known_by_parts(r[k], c[s.classicFrom], known)));
            readClean = readClean && strays_read_anew(r[k], n == 1 ? c[s.classicFrom] : under) == 0;
        }
        const std::u16string read = without_spaces(joined(r, s.readFrom, s.readTo));
        // The note number the reader read where the classic shapes read a stroke is the page's
        // digit, no letter read as one.
        const std::u16string numbered = with_note_number(under);
        const bool noteNumber = numbered != under && !read.empty() && read.back() == u'1';
        const std::u16string& digitsUnder = noteNumber ? numbered : under;
        // Each piece holds letters: a word of marks alone ("quieres ... ATENCION") is a word of
        // its own, no piece of a letter; nor does the note's number.
        const bool piecesOfLetters = std::all_of(c.begin() + long(s.classicFrom),
            c.begin() + long(s.classicTo - (noteNumber && n > 1 ? 1 : 0)),
            [](const std::u16string& w) { return std::any_of(w.begin(), w.end(), is_letter); });
        const bool piecesRead = n == 1 && m == 1 && reads_pieces_as_letters(under, read);
        // Nor may the reader read a letter as a digit ("FILE(5)"): the lexicon knows the word
        // without it.
        if (classicKnown || !readClean || !piecesOfLetters
            || (strays_between_letters(under) == 0 && !noteNumber && !piecesRead)
            || digits_in(read) > digits_in(digitsUnder))
            continue;
        const std::u16string a = bare_letters(digitsUnder), b = bare_letters(read);
        if (b.empty())
            continue;
        // The reader's letters are the classic ones without the pieces, or a word the lexicon
        // knows that keeps two thirds of them: the pieces read wrong, the letters around read
        // right; or one word whose pieces alone it read as letters.
        const std::vector<size_t> places = common_sequence_places(a, b);
        const size_t kept
            = size_t(std::count_if(places.begin(), places.end(), [](size_t p) { return p != std::u16string::npos; }));
        const bool sameLetters = a == b;
        if (!sameLetters && !piecesRead && !(readKnown && 3 * kept >= 2 * std::max(a.size(), b.size())))
            continue;
        double mean = 0, least = 0;
        confidence_of(reading, s.readFrom, s.readTo, mean, least);
        // A word the lexicon knows settles the reader's unsure letter, as the lexicon beam chose
        // it; the classic letters without the pieces must each be better than a guess. A figure
        // standing alone between small letters is no word's own: where the reader reads it as
        // the letter that makes a word the lexicon knows, each of its letters better than a guess
        // is enough (a face whose accented or round letters the templates take for figures).
        const bool figureAmongLetters = piecesRead && readKnown && figure_between_small_letters(under);
        if ((mean >= LATIN_WORDS_MEAN && (readKnown || least >= LATIN_STRETCH_LEAST))
            || (figureAmongLetters && least >= LATIN_STRETCH_LEAST))
            out.push_back(s);
    }
    return out;
}

std::vector<WordStretch> lexicon_words_alone(const std::vector<ClassicWordBox>& classic, const RnnReading& reading,
    const std::function<bool(const std::u16string&)>& known)
{
    // At most this many classic pieces stand under the reader's one word.
    constexpr size_t PIECES_MAX = 3;
    // Shorter words the lexicon knows in numbers: a misread one is often another word.
    constexpr size_t LETTERS_MIN = 4;
    // Of the columns either covers, the share the reader's word and the classic pieces both cover.
    constexpr double BOX_AGREE = 0.75;
    std::vector<std::u16string> c, r;
    for (const ClassicWordBox& w : classic)
        c.push_back(w.text);
    for (const RnnWord& w : reading.words)
        r.push_back(w.text());
    // The reader's word's columns, from its characters' boxes (its own box where they have none).
    const auto columns = [](const RnnWord& w) {
        int left = INT_MAX, right = INT_MIN;
        for (const RnnChar& ch : w.chars)
            if (ch.box.right > ch.box.left)
                left = std::min(left, ch.box.left), right = std::max(right, ch.box.right);
        return left < right ? std::pair(left, right) : std::pair(w.box.left, w.box.right);
    };
    const auto knownWord = [&](const std::u16string& w) { return known(w) || known(inner_word(w)); };
    std::vector<WordStretch> out;
    for (const WordStretch& s : stretches_read_otherwise(c, r)) {
        for (size_t j = s.readFrom; j < s.readTo; ++j) {
            const auto [left, right] = columns(reading.words[j]);
            if (right <= left)
                continue;
            // The classic words of the stretch whose middles lie in the reader's word, side by side.
            size_t from = s.classicTo, to = s.classicFrom;
            for (size_t k = s.classicFrom; k < s.classicTo; ++k) {
                const int middle = (classic[k].box.left + classic[k].box.right) / 2;
                if (middle >= left && middle < right)
                    from = std::min(from, k), to = std::max(to, k + 1);
            }
            if (from >= to || to - from > PIECES_MAX)
                continue;
            int cl = INT_MAX, cr = INT_MIN;
            bool inside = true;
            for (size_t k = from; k < to; ++k) {
                const int middle = (classic[k].box.left + classic[k].box.right) / 2;
                inside = inside && middle >= left && middle < right;
                cl = std::min(cl, classic[k].box.left), cr = std::max(cr, classic[k].box.right);
            }
            const int both = std::min(right, cr) - std::max(left, cl),
                      either = std::max(right, cr) - std::min(left, cl);
            if (!inside || either <= 0 || both < BOX_AGREE * either)
                continue;
            // The reader's word: letters (a compound's hyphens aside) the lexicon knows.
            const std::u16string& read = r[j];
            const std::u16string inner = inner_word(read);
            const auto letters = size_t(std::count_if(inner.begin(), inner.end(), is_letter));
            if (letters < LETTERS_MIN || !knownWord(read)
                || !std::all_of(inner.begin(), inner.end(), [](char16_t ch) { return is_letter(ch) || ch == u'-'; }))
                continue;
            // The classic reading of its span no word the lexicon knows, its pieces run together
            // ("be staan" stands: the two readings differ in a space alone).
            const size_t n = to - from;
            const std::u16string under = without_spaces(joined(c, from, to));
            if (knownWord(under))
                continue;
            // The letters agree: two thirds of them kept; or of pieces, all their letters kept
            // and at least half the word's, the rest the ones the classic engine lost between them.
            const std::u16string a = bare_letters(under), b = bare_letters(read);
            const std::vector<size_t> places = common_sequence_places(a, b);
            const auto kept = size_t(
                std::count_if(places.begin(), places.end(), [](size_t p) { return p != std::u16string::npos; }));
            const bool alike = 3 * kept >= 2 * std::max(a.size(), b.size());
            const bool lostBetween = n > 1 && kept == a.size() && 2 * kept >= b.size();
            if (!alike && !lostBetween)
                continue;
            double mean = 0, least = 0;
            confidence_of(reading, j, j + 1, mean, least);
            if (mean >= LATIN_WORDS_MEAN && least >= LEXICON_LEAST)
                out.push_back({ from, to, j, j + 1 });
        }
    }
    return out;
}


bool reads_twins_alone(const std::u16string& classic, const std::u16string& recurrent)
{
    const common::AlphabetE line = common::major_letter_alphabet(classic, true);
    return (line == common::GREEK_ALPHABET || line == common::CYRILLIC_ALPHABET) && recurrent != classic
        && common::fold_to(recurrent, line) == classic;
}

bool brings_foreign_letters(const AcceptanceInput& in)
{
    return in.recurrentLex.known <= in.classicLex.known
        && misread_foreign_letters(in.recurrent, in.languages) > misread_foreign_letters(in.classic, in.languages);
}

std::vector<int> lexicon_languages(const void* lexicon)
{
    std::array<int, LEXICON_LANGUAGES_MAX> ids {};
    const int n
        = lexicon ? vek_lex_get_all_languages(static_cast<const stt_lexenv*>(lexicon), ids.data(), int(ids.size())) : 0;
    return std::vector<int>(ids.begin(), ids.begin() + std::clamp(n, 0, int(ids.size())));
}

bool reads_known_compound_apart(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& known)
{
    constexpr size_t PART_AT_LEAST = 4;
    // The word's letters, the marks at its ends aside; empty where a mark stands among them.
    const auto letters = [](const std::u16string& w) {
        const auto [a, b] = span_between_marks(w);
        const std::u16string core = w.substr(a, b - a);
        return std::all_of(core.begin(), core.end(), is_letter) ? core : std::u16string();
    };
    const auto compound = [&](const std::u16string& w) {
        if (w.size() < 2 * PART_AT_LEAST || known(w))
            return false;
        for (size_t at = PART_AT_LEAST; at + PART_AT_LEAST <= w.size(); ++at)
            if (known(w.substr(0, at)) && known(w.substr(at)))
                return true;
        return false;
    };
    return each_changed_word(classic, recurrent, [&](const std::u16string& c, const std::u16string& r, size_t, size_t) {
        const std::u16string cw = letters(c), rw = letters(r);
        return !cw.empty() && !rw.empty() && compound(cw) && !known(rw) && !compound(rw);
    });
}

bool reads_unknown_letters_otherwise(const std::u16string& classic, const std::u16string& recurrent,
    const std::function<bool(const std::u16string&)>& known)
{
    return each_changed_word(classic, recurrent, [&](const std::u16string& c, const std::u16string& r, size_t, size_t) {
        if (c.size() != r.size() || known(c) || known(r))
            return false;
        for (size_t k = 0; k < c.size(); ++k)
            if (c[k] != r[k] && !is_letter(r[k]))
                return false;
        return true;
    });
}

double least_proba_read_otherwise(const RnnReading& reading, const std::u16string& classic)
{
    std::u16string read;
    std::vector<double> proba;
    for (const RnnWord& w : reading.words)
        for (const RnnChar& c : w.chars)
            for (char16_t u : c.text)
                if (u != u' ')
                    read += u, proba.push_back(c.proba);
    const std::vector<size_t> place = common_sequence_places(read, without_spaces(classic));
    double least = 1;
    for (size_t i = 0; i < read.size(); ++i)
        if (place[i] == std::u16string::npos)
            least = std::min(least, proba[i]);
    return least;
}

namespace
{

// The readings that the ink or the reader's confidence judges, whatever the lexicon counts.
std::optional<bool> judged_by_ink(const AcceptanceInput& in, bool lexiconKnowsNoLess)
{
    if (in.recurrent.empty() || brings_foreign_letters(in))
        return false;
    // The ink draws a twin of either alphabet alike: the line's own stays unless the twins are
    // a Latin literal's (see reads_latin_twins).
    if (!in.readsLatinTwins && reads_twins_alone(in.classic, in.recurrent))
        return false;
    // An abbreviation's round capital read otherwise and nothing else: the lexicon is no judge of
    // either spelling (see reads_abbreviation_lookalike), the reader's confidence in the capital
    // it reads otherwise is.
    if (in.mean_proba >= SPLIT_LETTERS_MEAN && in.leastReadOtherwise <= 1 && in.leastReadOtherwise >= ABBREVIATION_LEAST
        && reads_abbreviation_lookalikes(in.classic, in.recurrent))
        return true;
    // Latin words of a Greek or Cyrillic line over the pieces the templates broke them into: the
    // lexicon counts no Latin word, and the pieces as the short words of the line they spell by
    // chance; it judges neither (nor can it know the Latin words more where a span was read for
    // its unknown words), nor do the classic weights, as sure of pieces as of letters. The
    // reader's confidence does, each character it reads otherwise better than a guess; unsure on
    // the mean, better than even.
    const double leastOtherwise = least_asked(in);
    const double latinLeast = in.mean_proba >= LATIN_WORDS_MEAN ? LATIN_STRETCH_LEAST : UNKNOWN_PLACE_LEAST;
    if (leastOtherwise >= latinLeast && reads_latin_words_over_pieces(in.classic, in.recurrent, in.reference, in.page))
        return true;
    // The reader's letters for the classic ones are twins of one body whose ink shows the
    // reader's ("Sicherheitsstufe" for "Sicherbeitsstufe"): the ink judges where the lexicon
    // knows neither.
    if (in.readsTwinsTheInkTells && lexiconKnowsNoLess && in.mean_proba >= INK_TWINS_MEAN)
        return true;
    // The reader's letters for classic marks that hang under the baseline where the ink stands on
    // it ("list)" for "(ist)"): the lexicon's knowing the word the mark cut off tells nothing, and
    // those words count as unknown.
    if (in.marksTheInkLacks > 0 && in.mean_proba >= INK_TWINS_MEAN
        && in.recurrentLex.known >= in.classicLex.known - in.marksTheInkLacks
        && in.recurrentLex.words - in.recurrentLex.known
            <= in.classicLex.words - in.classicLex.known + in.marksTheInkLacks)
        return true;
    // The reader's period for a classic colon or semicolon after the same letters, where the ink
    // holds no upper dot over the period's ("standaarduitvoer." for "standaarduitvoer:"): the
    // lexicon counts the word alike either way.
    if (in.colonsTheInkLacks > 0 && lexiconKnowsNoLess && in.mean_proba >= INK_TWINS_MEAN)
        return true;
    // The reader's small letters for the classic capitals of their shape in a code, whose ink
    // stands lower than its figures («xx01» for «ХХ01»): the ink judges the case.
    if (in.readsSmallTwinsBelowFigures && lexiconKnowsNoLess)
        return true;
    return std::nullopt;
}

// The readings that mend what the classic engine broke (garbled words, letters cut into pieces,
// a camera picture's fragments), where the lexicon knows no fewer of their words.
std::optional<bool> judged_as_mending(const AcceptanceInput& in, bool lexiconKnowsNoLess, bool doubted)
{
    if (in.needsKnown
        && !(in.recurrentLex.known > in.classicLex.known
            && in.recurrentLex.words - in.recurrentLex.known <= in.classicLex.words - in.classicLex.known))
        return false;
    if ((in.mendsGarbledWords || in.mendsCapitalPieces) && lexiconKnowsNoLess && in.mean_proba >= GARBLED_WORDS_MEAN)
        return true;
    if (in.readsClassicUnknowns && lexiconKnowsNoLess)
        return true;
    if (!(doubted || in.mean_proba > 0.8))
        return false;
    // On a camera's picture the classic templates read letters a few pixels high as dots,
    // quotes and strokes: such a reading holds no text to keep, and a reading mostly of letters
    // replaces it unless the lexicon knows fewer of its words.
    if (in.cameraPicture && reads_as_fragments(in.classic) && !reads_as_fragments(in.recurrent) &&
        in.recurrentLex.known >= in.classicLex.known && in.mean_proba >= CAMERA_FRAGMENTS_MEAN)
        return true;
    // The reader's d where the classic engine cut one into c and l, or its á for the classic é,
    // and nothing else read otherwise: the lexicons know both spellings as often as not (clans,
    // dans; esté, está), and the classic weights are as sure of the pieces as of any letter, so
    // the reader's confidence decides unless the lexicon knows fewer of its words.
    // So are digits read for the letters they look like inside a word, and an option's letter,
    // and the page language's letters for the classic engine's foreign ones (â for ä);
    // and Latin words in a Greek or Cyrillic line, which the page's templates read as the
    // letters, digits and marks they hold: the page's lexicon judges neither spelling.
    const bool mendsLetters
        = (reads_split_letters_whole(in.classic, in.recurrent) || reads_touching_pairs_whole(in.classic, in.recurrent)
              || mends_word_lookalikes(in.classic, in.recurrent) || reads_split_one_whole(in.classic, in.recurrent)
              || mends_foreign_letters(in.classic, in.recurrent, in.languages))
        && in.mean_proba >= SPLIT_LETTERS_MEAN;
    const bool readsLatinWords
        = (reads_latin_words_whole(in.classic, in.recurrent, in.reference, in.page) || in.readsLatinTwins)
        && in.mean_proba >= LATIN_WORDS_MEAN;
    if (lexiconKnowsNoLess && (mendsLetters || readsLatinWords))
        return true;
    // The classic pieces of a d standing as a word of their own ("est cl, o" for "est d, o"):
    // the lexicon may know them as a word (cl), and passes over the reader's lone letter, so
    // that the reader seemed to know a word less; the pieces are no word to count.
    const int piecesAlone = split_letters_read_alone(in.classic, in.recurrent);
    if (mendsLetters && piecesAlone > 0 && in.recurrentLex.known >= in.classicLex.known - piecesAlone
        && in.recurrentLex.words - in.recurrentLex.known <= in.classicLex.words - in.classicLex.known)
        return true;
    return std::nullopt;
}

// Whether the least character the reader reads otherwise is likely enough for the line.
bool least_character_likely(const AcceptanceInput& in, bool doubted, bool lettersForFragments, double leastAsked)
{
    const bool moreProbableByLexicon = lexicon_prefers_rereading(in.classicLex, in.recurrentLex);
    // The least character of a short group must be likely, unless the lexicon already settles
    // it: an accented letter the reader is unsure of ("Após" for "Ap6s") is then still taken.
    // A doubtful classic reading whose words the lexicon mostly does not know, against one whose
    // words it mostly knows: the lexicon beam chose the reader's unsure letter (a faint one, or
    // one whose mark the classic lines set apart), so its least character is not asked. A classic
    // reading with no word at all (rejected characters and a lone letter) knows least of all.
    const bool classicKnowsLittle = mostly_unknown(in.classicLex) || in.classicLex.words == 0;
    const bool lexiconSettlesLine = doubted && moreProbableByLexicon && classicKnowsLittle
        && !mostly_unknown(in.recurrentLex) && in.mean_proba >= LEXICON_SETTLES_MEAN;
    const double least = in.classicWords > 3 || lexiconSettlesLine ? 0.0 : moreProbableByLexicon ? LEXICON_LEAST : 0.6;
    // In doubt, read again with paper around it (the first reading, cut to its words, refused),
    // a reading of letters for fragments need only be better than a guess, as where the lexicon
    // settles it: before, the second reading may be the better.
    const double floor = doubted && in.readAgain && lettersForFragments ? std::min(least, LEXICON_LEAST) : least;
    return !(leastAsked < floor); // a minimum that is not a number passes
}

// Whether the reading breaks what the classic one holds whole: its edge characters, its
// brackets' pairs, its words (into letters apart, or more words spelled apart for nothing).
bool breaks_classic_text(const AcceptanceInput& in)
{
    if (!is_vek_string_to_be_replaced_by_rnn_string(in.classic, in.recurrent))
        return true;
    if (loses_edge_characters(in.classic, in.recurrent) || unpairs_brackets(in.classic, in.recurrent))
        return true;
    // Lone letters escape the lexicon: a word read as its letters apart must not win by that,
    // nor may a reading spell more words apart unless the lexicon knows more of the line for it.
    if (breaks_words_into_letters(in.classic, in.recurrent))
        return true;
    return in.recurrentLex.spelled > in.classicLex.spelled && in.recurrentLex.known <= in.classicLex.known;
}

// A reading whose words the lexicon knows exactly as well as the classic one's: what may still
// tell them apart, and the confidence the reader must have throughout.
bool wins_tie(const AcceptanceInput& in, bool doubted, double leastAsked)
{
    const int classicUnknown = in.classicLex.words - in.classicLex.known;
    const int recurrentUnknown = in.recurrentLex.words - in.recurrentLex.known;
    // As many known words but fewer unknown ones: the classic reading cut a word into pieces
    // ("a, nvä, nd,'lf" for "användar"), and the lexicon settles a doubtful character as it
    // does with more known words.
    // A tie whose only change doubles a letter the classic weights were sure of ("späärrnyckel"
    // for "spärrnyckel"): the reader's steps read a wide letter twice, the lexicon knows neither.
    // Nor one that only loses a letter ("ale" for "alle", "SELinu-" for "SELinux-"): the steps over
    // narrow letters set close emit one for two, and the lexicon knows both words as often as
    // neither.
    if (!doubted && recurrentUnknown == classicUnknown
        && (doubles_a_letter(in.classic, in.recurrent) || drops_a_letter(in.classic, in.recurrent)))
        return false;
    // Nor may one whose only change reads letters as marks ("Maakt he!" for "Maakt het"): the
    // lexicon knows the words without their marks as well, and the classic shapes were sure of
    // the letters.
    // Nor may one that only takes periods or hyphens from inside words ("2x-style" for
    // "2.x-style"): marks the classic shapes were sure of, which the reader's steps lose; unless
    // the lexicon calls each such mark a speck inside one word (see drops_stray_marks).
    // Nor one that only reads a symbol between letters as another ("u*rwx" for "u+rwx"): the
    // classic shapes of a mark of its own are as sure as of a letter, the reader sees few of them.
    if (!doubted && recurrentUnknown == classicUnknown
        && (only_reads_letters_as_marks(in.classic, in.recurrent)
            || (drops_marks_inside_words(in.classic, in.recurrent) && !in.dropsStrayMarks) || swaps_symbols_inside_words(in.classic, in.recurrent)))
        return false;
    // Nor may a tie take a compound the lexicon knows by its parts for a word it knows no way.
    if (recurrentUnknown == classicUnknown && in.readsCompoundApart)
        return false;
    const double tieLeast = recurrentUnknown < classicUnknown ? LEXICON_LEAST : TIE_LEAST;
    // The lexicon knows both readings alike and the classic weights were sure: the reader's
    // letters in place of the classic ones must be surer than a slip of its own.
    if (!doubted && recurrentUnknown == classicUnknown && leastAsked < SURE_TIE_LEAST
        && only_swaps_small_letters(in.classic, in.recurrent))
        return false;
    // The reader sure of each character it reads otherwise: its least likely one elsewhere, read
    // alike by the classic shapes, tells nothing of the change ("Acquire" for "Acqulre" beside an
    // unsure colon). Where it reads only letters for the classic characters one for one in words
    // no lexicon holds, its mean over the letters read alike tells as little.
    const bool sureOfChanges = leastAsked <= 1 && leastAsked >= CHANGED_LEAST
        && (in.mean_proba > TIE_MEAN || (in.readsUnknownLettersOtherwise && in.mean_proba > LETTERS_OTHERWISE_MEAN));
    return (in.mean_proba > TIE_MEAN && in.min_proba >= tieLeast) || sureOfChanges;
}

// Not less probable by the lexicon than the classic reading: no fewer known words, no more
// unknown ones; with as many known words, only a confident reading (every character likely).
bool wins_by_lexicon(const AcceptanceInput& in, bool doubted, bool lettersForFragments, double leastAsked)
{
    // On a camera's picture of small soft letters the classic templates break whole lines into
    // fragments (quotes, dots, lone letters) that count as no words at all, so that a recurrent
    // reading with a few misread words looked less probable than the fragments: there, more
    // known words decide.
    if (in.cameraPicture && in.recurrentLex.known > in.classicLex.known)
        return true;
    if (lettersForFragments)
        return true;
    const int classicUnknown = in.classicLex.words - in.classicLex.known;
    const int recurrentUnknown = in.recurrentLex.words - in.recurrentLex.known;
    // A classic line in doubt that read fewer words than its picture holds (letters lost to
    // pieces and marks): a reading confident throughout that knows more of its words, and a
    // larger share of them, wins though it has more words unknown.
    if (doubted && in.mean_proba > TIE_MEAN && in.min_proba >= TIE_LEAST && in.recurrentLex.known > in.classicLex.known
        && long(in.recurrentLex.known) * in.classicLex.words > long(in.classicLex.known) * in.recurrentLex.words)
        return true;
    if (in.recurrentLex.known < in.classicLex.known || recurrentUnknown > classicUnknown)
        return false;
    if (in.recurrentLex.known > in.classicLex.known)
        return true;
    return wins_tie(in, doubted, leastAsked);
}

} // namespace

namespace
{

// Of a text's characters but spaces: the shares of letters and figures, of odd marks and the
// classic engine's rejects, and of thin strokes (a dot-matrix or faded letter read as its pieces).
struct CharacterShares {
    double lettersAndFigures = 0, oddMarks = 0, thinStrokes = 0;
};

CharacterShares character_shares(const std::u16string& text)
{
    constexpr std::u16string_view ODD_MARKS = u"!|[]{}()<>;'\"`^~_\\\x1f", THIN_STROKES = u"lI1|!i";
    int counted = 0, letters = 0, odd = 0, strokes = 0;
    for (const char16_t c : text) {
        if (c == u' ' || c == u'\t')
            continue;
        ++counted;
        letters += is_letter(c) || (c >= u'0' && c <= u'9');
        odd += ODD_MARKS.find(c) != std::u16string_view::npos;
        strokes += THIN_STROKES.find(c) != std::u16string_view::npos;
    }
    const double n = std::max(1, counted);
    return { letters / n, odd / n, strokes / n };
}

} // namespace

double receipt_choice_log_odds(const AcceptanceInput& in)
{
    constexpr double WEIGHT_SCALE = 1000;
    const CharacterShares c = character_shares(in.classic), r = character_shares(in.recurrent);
    const double measures[] = { in.mean_proba, in.min_proba, least_asked(in),
        std::min(in.averageWeight, WEIGHT_SCALE) / WEIGHT_SCALE, c.lettersAndFigures, c.oddMarks, c.thinStrokes,
        r.lettersAndFigures, r.oddMarks, r.thinStrokes, double(in.classicLex.known) / std::max(1, in.classicLex.words),
        double(in.recurrentLex.known) / std::max(1, in.recurrentLex.words),
        double(in.recurrentLex.known - in.classicLex.known),
        std::log((double(in.recurrent.size()) + 1) / (double(in.classic.size()) + 1)) };
    static_assert(std::size(measures) == std::size(RECEIPT_CHOICE_WEIGHTS), "one weight a measure");
    double z = RECEIPT_CHOICE_BIAS;
    for (size_t k = 0; k < std::size(measures); ++k)
        z += RECEIPT_CHOICE_WEIGHTS[k] * measures[k];
    return z;
}

bool receipt_choice_takes_reading(const AcceptanceInput& in)
{
    return !in.recurrent.empty() && receipt_choice_log_odds(in) > RECEIPT_CHOICE_BOUND;
}

bool accept_rereading_by_rules(const AcceptanceInput& in)
{
    const bool lexiconKnowsNoLess = in.recurrentLex.known >= in.classicLex.known
        && in.recurrentLex.words - in.recurrentLex.known <= in.classicLex.words - in.classicLex.known;
    if (const std::optional<bool> verdict = judged_by_ink(in, lexiconKnowsNoLess))
        return *verdict;
    const bool doubted = in.averageWeight > DOUBT_WEIGHT || in.marksOfLetters;
    if (const std::optional<bool> verdict = judged_as_mending(in, lexiconKnowsNoLess, doubted))
        return *verdict;
    const double leastAsked = least_asked(in);
    // Letters of a heavy print blotted together, or of a script face the classic shapes never saw,
    // read as the colons, quotes and strokes their pieces look like: a classic reading mostly of
    // marks holds no text to keep, and a likely one mostly of letters replaces it unless the
    // lexicon knows fewer of its words or more unknown.
    // So a classic reading mostly of marks where the reader reads letters and figures (a price's
    // dotted figures read as colons and brackets): figures count as text on both sides, and where
    // the marks spell no word at all, a word the lexicon does not know is no loss.
    const bool lettersForFragments = ((reads_as_fragments(in.classic) && !reads_as_fragments(in.recurrent))
                                      || (reads_as_marks(in.classic) && !reads_as_marks(in.recurrent)))
        && (lexiconKnowsNoLess || (in.classicLex.words == 0 && reads_as_marks(in.classic)))
        && in.mean_proba >= FRAGMENTS_MEAN;
    if (!least_character_likely(in, doubted, lettersForFragments, leastAsked) || breaks_classic_text(in))
        return false;
    return wins_by_lexicon(in, doubted, lettersForFragments, leastAsked);
}

bool accept_rereading(const AcceptanceInput& in)
{
    // On receipt print the rules, made on book print, refuse readings of lines the classic
    // engine reads as rejects and strokes: a choice learned on drawn receipts weighs those again.
    return accept_rereading_by_rules(in) || (in.receiptPrint && receipt_choice_takes_reading(in));
}

} // namespace rereading
