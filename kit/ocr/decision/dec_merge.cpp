#include "dec_merge.h"

#include "dec_numbers.h"

#include "dec_chars.h"
#include "dec_page.h"
#include "dec_post.h"
#include "dec_decide.h"
#include "vek_stages.h"
#include "figure_gaps.h"
#include "letter_reach.h"

#include "text/Languages.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr std::array<char16_t, 12> NO_TRIM_RIGHT = {u'!', u'%', u'&', u')', u',', u'-', u'.', u':', u';', u'?', u']', u'}'};
constexpr std::array<char16_t, 2> NO_TENDENCY = {u'"', u'\''};
constexpr std::array<char16_t, 5> NO_TRIM_LEFT = {u'&', u'(', u'-', u'[', u'{'};
constexpr std::array<char16_t, 10> FORCE_LEFT = {u'!', u')', u',', u'.', u':', u';', u'?', u'@', u']', u'}'};
// The inverted marks that open a Spanish exclamation or question: they belong to the word after
// them, as no text sets a space there.
constexpr std::array<char16_t, 2> OPENING_INVERTED = {u'\u00A1', u'\u00BF'};
// The marks French typography sets apart from the word before them (with a no-break space).
constexpr std::array<char16_t, 4> SPACED_IN_FRENCH = {u'!', u':', u';', u'?'};
constexpr int LANGUAGE_FRENCH = 3; // the lexicon number of French
constexpr char16_t EM_DASH = 0x2014;
// What closes a clause after a dash that stands for a file ("FILE is -, read standard input").
constexpr std::array<char16_t, 5> CLOSING_AFTER_DASH = {u')', u',', u'.', u':', u';'};
// all_in looks the marks up by binary search.
static_assert(std::is_sorted(NO_TRIM_RIGHT.begin(), NO_TRIM_RIGHT.end()) &&
              std::is_sorted(NO_TRIM_LEFT.begin(), NO_TRIM_LEFT.end()) &&
              std::is_sorted(FORCE_LEFT.begin(), FORCE_LEFT.end()) &&
              std::is_sorted(OPENING_INVERTED.begin(), OPENING_INVERTED.end()) &&
              std::is_sorted(SPACED_IN_FRENCH.begin(), SPACED_IN_FRENCH.end()) &&
              std::is_sorted(CLOSING_AFTER_DASH.begin(), CLOSING_AFTER_DASH.end()));
// A joined amount must sit closer than this share of the break value: 5 x gap <= 8 x break.
constexpr int AMOUNT_GAP_NUM = 8, AMOUNT_GAP_DEN = 5;

template <size_t N>
bool all_in(const std::u16string& t, const std::array<char16_t, N>& table)
{
    static_assert(N >= 1);
    return !t.empty() && std::all_of(t.begin(), t.end(), [&](char16_t c) {
        return std::binary_search(table.begin(), table.end(), c);
    });
}

bool ends_with_digit(const std::u16string& t) { return !t.empty() && dec_is_digit(t.back()); }

// The marks that close a quotation the mark `open` opens: the low marks close high (German „“,
// Polish and Dutch „”), English “ closes with ”, Swedish ” with itself, guillemets either way
// round (German »«, Russian «») where `guillemets`; a double mark's closing one may be read
// straight ("), which the page's quotes settle later. None for any other character.
std::u16string_view closing_marks_of(char16_t open, bool guillemets)
{
    switch (open) {
    case u'\u00BB':
        return guillemets ? u"\u00AB" : u"";
    case u'\u00AB':
        return guillemets ? u"\u00BB" : u"";
    case u'\u201E':
        return u"\u201C\u201D\"";
    case u'\u201A':
        return u"\u2018\u2019";
    case u'\u201C':
    case u'\u201D':
        return u"\u201D\"";
    case u'\u2018':
        return u"\u2019";
    default:
        return {};
    }
}

constexpr std::u16string_view QUOTATION_MARKS = u"\"'\u00AB\u00BB\u2018\u2019\u201A\u201B\u201C\u201D\u201E\u201F\u2039\u203A";
bool is_quotation_mark(char16_t c) { return QUOTATION_MARKS.find(c) != std::u16string_view::npos; }

// The length of t without the clause's marks that end it (the period or comma after a
// quotation's closing mark).
size_t without_closing_clause(const std::u16string& t, const std::array<char16_t, 10>& clause)
{
    size_t end = t.size();
    while (end > 0 && std::binary_search(clause.begin(), clause.end(), t[end - 1]))
        --end;
    return end;
}

// Whether `first`, a word of one opening quotation mark, and `next` are one quoted word the
// segmentation cut at the mark's side bearing (”s”, ”-”): next ends in the mark's closing one (a
// clause's marks after it aside), holds something before it and no other quotation mark.
// Print sets no space inside a quotation's marks.
bool opening_mark_of_quoted_word(const std::u16string& first, const std::u16string& next,
                                 const std::array<char16_t, 10>& clause, bool guillemets)
{
    if (first.size() != 1)
        return false;
    const std::u16string_view closing = closing_marks_of(first[0], guillemets);
    const size_t end = without_closing_clause(next, clause);
    if (closing.empty() || end < 2 || closing.find(next[end - 1]) == std::u16string_view::npos)
        return false;
    return std::none_of(next.begin(), next.begin() + ptrdiff_t(end - 1), is_quotation_mark);
}

// The same cut before the closing mark („xx02 “,): `next` is the mark alone (a clause's marks
// after it aside) that closes the quotation `first` opens, and first holds something after its
// opening mark besides a clause's marks (a closing mark's comma is no quoted word: ”, “) and no
// other quotation mark.
bool closing_mark_of_quoted_word(const std::u16string& first, const std::u16string& next,
                                 const std::array<char16_t, 10>& clause, bool guillemets)
{
    if (first.size() < 2 || without_closing_clause(next, clause) != 1 || without_closing_clause(first, clause) < 2)
        return false;
    const std::u16string_view closing = closing_marks_of(first[0], guillemets);
    return !closing.empty() && closing.find(next[0]) != std::u16string_view::npos
        && std::none_of(first.begin() + 1, first.end(), is_quotation_mark);
}

// The bracket of a word that is a closing bracket alone, a clause's marks after it aside (")",
// "],", ")."), or 0.
constexpr std::u16string_view CLAUSE_AFTER_BRACKET = u"!,.:;?";
char16_t lone_closing_bracket(const std::u16string& t)
{
    if (t.empty() || (t[0] != u')' && t[0] != u']'))
        return 0;
    const bool clause = std::all_of(t.begin() + 1, t.end(), [](char16_t c) {
        return CLAUSE_AFTER_BRACKET.find(c) != std::u16string_view::npos;
    });
    return clause ? t[0] : 0;
}

} // namespace

void DecOpenBrackets::read(const std::u16string& t)
{
    for (char16_t c : t) {
        if (c == u'(')
            ++round;
        else if (c == u')' && round > 0)
            --round;
        else if (c == u'[')
            ++square;
        else if (c == u']' && square > 0)
            --square;
    }
}

bool DecOpenBrackets::opens(char16_t close) const { return close == u')' ? round > 0 : close == u']' && square > 0; }

namespace {

// Two capitals or more and nothing else: a name in capitals that a digit may number (FILE1).
constexpr size_t MIN_NAME_CAPITALS = 2;
bool is_capitals_name(const std::u16string& t)
{
    return t.size() >= MIN_NAME_CAPITALS
        && std::all_of(t.begin(), t.end(), [](char16_t c) { return dec_is_capital(c); });
}

// A web address cut after its scheme ("https ://", "https: //www.example.org"): no address holds a
// space, and a scheme alone is no word of a sentence. `first` is the scheme, after any opening
// marks, with or without its colon; the two joined begin the address.
bool scheme_cut(const std::u16string& first, const std::u16string& second)
{
    const std::u16string opening = u"([{<\"'\u00AB\u201C\u2018";
    size_t k = 0;
    while (k < first.size() && opening.find(first[k]) != std::u16string::npos)
        ++k;
    std::u16string head = first.substr(k);
    if (!head.empty() && head.back() == u':')
        head.pop_back();
    if (head != u"http" && head != u"https" && head != u"HTTP" && head != u"HTTPS")
        return false;
    const std::u16string joined = first.substr(k) + second;
    const size_t slashes = head.size() + 1;
    return joined.size() >= slashes + 2 && joined[head.size()] == u':' && joined[slashes] == u'/'
        && joined[slashes + 1] == u'/';
}

// Digits, then at most the marks that close a word ("1", "12,", "2)").
bool is_number_word(const std::u16string& t)
{
    size_t k = 0;
    while (k < t.size() && dec_is_digit(t[k]))
        ++k;
    return k > 0 && (k == t.size() || all_in(t.substr(k), FORCE_LEFT));
}
// A number's inner mark (the point of 1.619, the colon of 06:15, a decimal comma) with a digit
// on either side of it, the mark ending the first word or starting the second.
bool is_number_mark(char16_t c) { return c == u'.' || c == u',' || c == u':'; }
bool digits_across_mark(const std::u16string& first, const std::u16string& second)
{
    const size_t n = first.size();
    if (n >= 2 && is_number_mark(first[n - 1]) && dec_is_digit(first[n - 2]) && !second.empty()
        && dec_is_digit(second[0]))
        return true;
    return n >= 1 && dec_is_digit(first[n - 1]) && second.size() >= 2 && is_number_mark(second[0])
        && dec_is_digit(second[1]);
}
bool all_symbols(const std::u16string& t)
{
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char16_t c) { return dec_is_symbol(c); });
}

// 1 found, 0 not, -1 failure.
int in_lexicon(const stt_lexenv* env, const std::u16string& t)
{
    if (!env || !vek_lex_is_loaded(env) || t.empty() || t.size() > size_t(LEX_MAX_WORD))
        return 0;
    std::vector<uint16_t> w(t.begin(), t.end());
    w.push_back(0);
    const int r = vek_lex_find(env, w.data(), nullptr, nullptr, nullptr);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// The gap between the last blob of one word and the first of the next, less the correction for
// their characters, never below 0.
int pair_gap(const sblob& a, const sblob& b)
{
    const uint16_t p = a.alternatives[0] ? a.alternatives[std::max(0, int(vek_dec_blob_text(a).size()) - 1)] : 0;
    return vek_dec_corrected_gap(p, b.alternatives[0], a, b);
}

// A blob read as one letter that could as well be a digit (O for 0, l for 1): the first single
// digit among its alternatives whose recognition weight is within a small margin of the reading,
// or 0. The lexicon alone makes such a letter win over the digit.
constexpr int DIGIT_MARGIN = 9;
char16_t digit_alternative(const sblob& b)
{
    if (!b.alternatives[0] || b.alternatives[1] || dec_is_digit(b.alternatives[0]))
        return 0;
    int at = 0;
    const int count = std::min<int>(b.nb_alternatives, BLOB_MAX_ALTERNATIVES);
    for (int k = 0; k < count && at < BLOB_ALTERNATIVE_UNITS; ++k) {
        const int start = at;
        while (at < BLOB_ALTERNATIVE_UNITS && b.alternatives[at] != 0)
            ++at;
        if (at - start == 1 && dec_is_digit(b.alternatives[start]) && b.weight_ocr[k] <= b.weight_ocr[0] + DIGIT_MARGIN)
            return char16_t(b.alternatives[start]);
        ++at;
    }
    return 0;
}

// The gaps between the words of a line: their middle (0 for a line of one word) and count.
struct WordGaps {
    int median = 0;
    int count = 0;
};
WordGaps line_word_gaps(const WordList& words, const line& L)
{
    std::vector<int> gaps;
    int guard = words.slots();
    for (int w = L.leftmost_word(); words.live(w) && words.live(words[w].right_in_line) && guard-- > 0;
         w = words[w].right_in_line)
        gaps.push_back(words[words[w].right_in_line].rect.x0 - words[w].rect.x1);
    if (gaps.empty())
        return {};
    std::nth_element(gaps.begin(), gaps.begin() + ptrdiff_t(gaps.size() / 2), gaps.end());
    return { gaps[gaps.size() / 2], int(gaps.size()) };
}

// A gap as wide as the line's word spaces and well over its break value is a word space, whatever
// the lexicon finds in the words joined ("per i" is no "peri", "spazi o" no "spazio"); a gap that
// only just passed the break value is a wide letter gap the lexicon may close. The middle of the
// gaps tells the line's word space once the line has a few of them, unless it is itself that
// close to the break value: the line's words are then mostly pieces of words ("vidare di st ri").
constexpr int MIN_GAPS_FOR_WORD_SPACE = 3;
constexpr int WORD_SPACE_SHARE_NUM = 4, WORD_SPACE_SHARE_DEN = 5; // of the middle word gap
constexpr int OVER_BREAK_NUM = 4, OVER_BREAK_DEN = 3; // of the break value
bool is_word_space(int gap, const WordGaps& line, int breakValue)
{
    const auto overBreak = [&](int g) { return OVER_BREAK_DEN * g >= OVER_BREAK_NUM * breakValue; };
    return line.count >= MIN_GAPS_FOR_WORD_SPACE && overBreak(line.median) && overBreak(gap)
        && WORD_SPACE_SHARE_DEN * gap >= WORD_SPACE_SHARE_NUM * line.median;
}

// A gap under two thirds of such a line's word space is a letter gap: a compound whose parts are
// words of their own ("BESTEM M ING") is one word where the lexicon knows it.
constexpr int LETTER_GAP_NUM = 2, LETTER_GAP_DEN = 3; // of the middle word gap
bool is_letter_gap(int gap, const WordGaps& line, int breakValue)
{
    return line.count >= MIN_GAPS_FOR_WORD_SPACE && OVER_BREAK_DEN * line.median >= OVER_BREAK_NUM * breakValue
        && LETTER_GAP_DEN * gap < LETTER_GAP_NUM * line.median;
}

// Two letters whose gap stays under the line's break value both as the ink shows it and as their
// pair's correction measures it, and under two thirds of the line's word spaces, are inside one
// word ("arch name", "revocato re", "Install Packages"): the segmentation's cut came from letters
// read otherwise there. The lexicon need not know the word: names, identifiers and compounds.
// So are two letters no further apart than the line's letters inside its words, give or take a
// quarter: a heading's bold letters stand as far apart as a break value measured on too few gaps
// ("Schrei boperationen"), on a line whose word spaces are twice its letter gaps at least.
constexpr int NEAR_LETTERS_NUM = 5, NEAR_LETTERS_DEN = 4; // of the middle letter gap
constexpr size_t MIN_LETTER_GAPS = 8; // inside the line's words, to measure their middle
constexpr int SPACE_OVER_LETTERS = 2; // the least word space, in letter gaps, where gaps tell
// A lone letter is left to the rules of lone strokes and letters set apart (FILE l is FILE1).
constexpr size_t MIN_CLOSE_PART = 2;
bool letters_close(const std::u16string& first, const std::u16string& second, int space, int gap,
                   const WordGaps& line, int breakValue, int letterGap)
{
    if (first.size() < MIN_CLOSE_PART || second.size() < MIN_CLOSE_PART || !dec_is_letter(first.back())
        || !dec_is_letter(second.front()))
        return false;
    if (letterGap > 0 && NEAR_LETTERS_DEN * space <= NEAR_LETTERS_NUM * letterGap
        && NEAR_LETTERS_DEN * gap <= NEAR_LETTERS_NUM * letterGap)
        return true;
    return space < breakValue && gap < breakValue && is_letter_gap(space, line, breakValue);
}

// Whether `first` ends and `second` begins a word in capitals: a capital, or a stroke read l
// after a capital or a hyphen (the I of FILE, of User-ID), ends the first, after a capital, a
// hyphen or nothing; a capital begins the second, before a capital, a mark or a digit, or alone.
// A lone stroke after capitals is no capital of theirs: FILE I is as well the FILE1 of a list.
bool capitals_across(const std::u16string& first, const std::u16string& second)
{
    const size_t n = first.size();
    if (n == 0 || second.empty() || !dec_is_capital(second[0]) || (second.size() > 1 && dec_is_small(second[1])))
        return false;
    if (second[0] == u'I' && (second.size() == 1 || !dec_is_letter(second[1])))
        return false;
    const char16_t last = first[n - 1];
    const bool before = n == 1 || dec_is_capital(first[n - 2]) || first[n - 2] == u'-';
    if (dec_is_capital(last))
        return before;
    return last == u'l' && n >= 2 && before;
}

// Whether `first` and `second`, words in capitals across their gap (space: as the ink shows it,
// gap: as the pair's correction measures it), are one code cut at a letter gap: the second a code
// (vek_dec_is_code), the line too few word gaps to tell its word space, and both gaps no wider
// than twice the middle gap inside the line's words (`letterGap`, 0 where too few).
bool capitals_cut_code(const std::u16string& first, const std::u16string& second, int space, int gap,
                       const WordGaps& line, int letterGap)
{
    return line.count < MIN_GAPS_FOR_WORD_SPACE && letterGap > 0 && capitals_across(first, second)
        && vek_dec_is_code(second) && space <= SPACE_OVER_LETTERS * letterGap && gap <= SPACE_OVER_LETTERS * letterGap;
}

// Languages that write a compound as one word ("standaarduitvoer", "Standardausgabe"): two
// words of the lexicon at a gap under the line's break value are one compound there, though the
// lexicon lacks it. Each part has two letters at least: a lone letter is no part of a compound.
constexpr std::array COMPOUNDING_LANGUAGES
    = { common::GERMAN, common::SWEDISH, common::DANISH, common::NORWEGIAN, common::DUTCH, common::ICELANDIC,
          common::FINNISH, common::ESTONIAN, common::AFRIKAANS, common::FRISIAN, common::NYNORSK };
static_assert(std::is_sorted(COMPOUNDING_LANGUAGES.begin(), COMPOUNDING_LANGUAGES.end()));
constexpr size_t MIN_COMPOUND_PART = 2;

bool writes_compounds(const stt_lexenv* env)
{
    return env && vek_lex_is_loaded(env)
        && std::binary_search(COMPOUNDING_LANGUAGES.begin(), COMPOUNDING_LANGUAGES.end(), vek_lex_master_language(env));
}

size_t letter_count(const std::u16string& t)
{
    return size_t(std::count_if(t.begin(), t.end(), [](char16_t c) { return dec_is_letter(c); }));
}

// Letters spaced apart: three at least, the widest gap between them at most half as wide again
// as the narrowest.
constexpr int MIN_SPACED_LETTERS = 3;
constexpr int EVEN_GAPS_NUM = 3, EVEN_GAPS_DEN = 2;
// Inside a line, a gap a third wider than a run's middle gap ends a word set apart.
constexpr int RUN_SPLIT_NUM = 4, RUN_SPLIT_DEN = 3;
// Letters set apart at the line's word space: so many in a row, joined where the lexicon knows them.
constexpr int MIN_LEXICON_SPACED_LETTERS = 5;
// Letters tracked far past the line's word spaces: so many make a word the lexicon may lack.
constexpr int MIN_FAR_SPACED_LETTERS = 4;
// A word the lexicon lacks holds so many letters that differ.
constexpr size_t MIN_DISTINCT_LETTERS = 3;
// Two letters set apart, the shortest word set apart.
constexpr int SPACED_PAIR = 2;
// A word of the segmentation of up to so many letters may be a piece of a word set apart.
constexpr int MAX_PIECE_LETTERS = 3;
// A run with four gaps or more may hold one pair at half its middle gap.
constexpr size_t KERNED_PAIR_MIN_GAPS = 4;
constexpr int KERNED_PAIR_NUM = 1, KERNED_PAIR_DEN = 2;
// So many letters set apart and bounded by gaps this much wider than their own are a word
// whatever the lexicon says: a name, a word of another language (p a s s p h r a s e).
constexpr int BOUNDED_OVER_WIDEST_NUM = 9, BOUNDED_OVER_WIDEST_DEN = 8;
constexpr int BOUNDED_OVER_MIDDLE_NUM = 5, BOUNDED_OVER_MIDDLE_DEN = 4;
// Letter gaps a sixth wider than the line's word space are letters set apart; half as wide again,
// a word the lexicon may lack.
constexpr int WIDE_LETTERS_NUM = 7, WIDE_LETTERS_DEN = 6;
constexpr int FAR_LETTERS_NUM = 3, FAR_LETTERS_DEN = 2;
// A line of a word's pieces: three at least, with a few letter gaps inside them to measure.
constexpr int MIN_SPACED_PIECES = 3;
constexpr size_t MIN_GAPS_INSIDE_PIECES = 3;

class LineMerge {
public:
    LineMerge(const stt_lexenv* env, int maxGroup, WordList& words, BlobList& blobs, line& L, int flags,
              DecOpenBrackets above = {})
        : above_(above)
        , env_(env)
        , max_group_(maxGroup)
        , words_(words)
        , blobs_(blobs)
        , line_(L)
        , flags_(flags)
        , gaps_(line_word_gaps(words, L))
        , french_(env && vek_lex_is_loaded(env) && vek_lex_master_language(env) == LANGUAGE_FRENCH)
        , compounds_(writes_compounds(env))
        , figure_step2_(line_figure_step2(words, blobs, L))
        , letter_gap_(line_letter_gap())
    {
    }

    int run()
    {
        const int spelled = join_spaced_letters();
        if (spelled != 0)
            return spelled < 0 ? -1 : 0;
        if (join_letter_spaced_pieces())
            return 0;
        if (join_spaced_runs() < 0)
            return -1;
        join_numbering_period();
        int guard = words_.slots() + 1;
        for (int w = line_.leftmost_word(); words_.live(w) && guard-- > 0;) {
            const int r = try_group(w);
            if (r < 0)
                return -1;
            if (r == 0) // no join: go on; after a join the word is examined again
                w = words_[w].right_in_line;
        }
        join_tracked_endings();
        return 0;
    }

    // The pitch of the page's long fixed-pitch lines (page_pitch), 0 where it has none.
    void set_page_pitch(int pitch) { page_pitch_ = pitch; }

    // The brackets the line leaves open, those of the line above aside.
    DecOpenBrackets open_at_end() const
    {
        DecOpenBrackets open;
        int guard = words_.slots();
        for (int w = line_.leftmost_word(); words_.live(w) && guard-- > 0; w = words_[w].right_in_line)
            open.read(text(w));
        return open;
    }

    // The words set apart inside the line alone, before the passes that judge a word by its
    // neighbours: their letters read as digits are no numbers beside those. 0 or -1 on failure.
    int join_set_apart() { return join_spaced_runs(); }

private:
    std::u16string text(int w) const { return vek_dec_mergew_sol(blobs_, words_[w]); }

    // A line of lone letters alone, at even gaps, is one word in letter-spaced print (justified
    // text stretches a line's only word over the column): the letters are joined when the
    // lexicon knows them together ("e i n i g e"); a list of letters or initials is no word.
    // 1 when joined, 0 when not, -1 on failure.
    int join_spaced_letters()
    {
        std::u16string letters;
        int narrowest = -1, widest = 0, count = 0, last = -1;
        int guard = words_.slots();
        for (int w = line_.leftmost_word(); words_.live(w) && guard-- > 0; last = w, w = words_[w].right_in_line) {
            const std::u16string t = text(w);
            if (t.size() != 1 || !dec_is_letter(t[0]))
                return 0;
            letters += t;
            ++count;
            if (last >= 0) {
                const int gap = words_[w].rect.x0 - words_[last].rect.x1;
                narrowest = narrowest < 0 ? gap : std::min(narrowest, gap);
                widest = std::max(widest, gap);
            }
        }
        if (count < MIN_SPACED_LETTERS || EVEN_GAPS_DEN * widest > EVEN_GAPS_NUM * narrowest)
            return 0;
        const int r = in_lexicon(env_, letters);
        if (r <= 0)
            return r;
        join(line_.leftmost_word(), last, count - 1);
        return 1;
    }

    // Words set apart inside a line (tracking: a capital heading, the "d a n a c h" of old books)
    // come as runs of lone characters at even gaps, each run bounded by wider gaps than its own:
    // the tracking adds to the word space too. A run is joined where the lexicon knows it, read
    // as it stands or with its lone look-alikes (0 1 5 8 I in lower case, 0 1 5 8 in capitals) as the
    // letters they stand for there, which the joined word then takes. 0 or -1 on failure.
    int join_spaced_runs()
    {
        std::vector<int> run;
        int guard = words_.slots() + 1, last = -1; // one more for the line's end
        for (int w = line_.leftmost_word(); guard-- > 0; w = words_[w].right_in_line) {
            const bool live = words_.live(w);
            if (live && may_be_set_apart(w) && (run.empty() || gap(run.back(), w) > 0)) {
                run.push_back(w);
                continue;
            }
            // The run ends: its pieces between wider gaps are the words it may hold.
            if (run.size() >= size_t(SPACED_PAIR) && word_gap_ < 0)
                word_gap_ = middle_word_gap();
            if (join_runs_of(run, last, live ? w : -1) < 0)
                return -1;
            if (!live)
                break;
            if (may_be_set_apart(w)) { // touching the run before it: a run of its own
                last = run.back();
                run.assign(1, w);
                continue;
            }
            run.clear();
            last = w;
        }
        return 0;
    }

    // The line's word space, whatever the words set apart hold: the middle gap between words
    // that are neither of them lone characters; where the line has none, between words where
    // one of the two at least is none. The gaps beside a run of letters set apart are out
    // where they can be: tracking widens them too, and a line of two such runs has as many of
    // them as of its word spaces.
    int middle_word_gap() const
    {
        std::vector<int> gaps, beside;
        int guard = words_.slots();
        for (int w = line_.leftmost_word(); words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
            const int n = words_[w].right_in_line;
            if (!words_.live(n))
                continue;
            const bool lone = is_lone_character(w), next = is_lone_character(n);
            if (!lone && !next)
                gaps.push_back(gap(w, n));
            else if (!(lone && next))
                beside.push_back(gap(w, n));
        }
        if (gaps.empty())
            gaps = beside;
        if (gaps.empty())
            return 0;
        std::nth_element(gaps.begin(), gaps.begin() + ptrdiff_t(gaps.size() / 2), gaps.end());
        return gaps[gaps.size() / 2];
    }

    bool is_lone_character(int w) const
    {
        const std::u16string t = text(w);
        return words_[w].nb_blobs == 1 && t.size() == 1 && (dec_is_letter(t[0]) || dec_is_digit(t[0]));
    }

    bool may_be_set_apart(int w) const { return is_lone_character(w) || is_lone_hyphen(w) || is_spaced_piece(w); }

    // A hyphen set apart as the letters about it are (o n - c a r d): part of a run, never its end.
    bool is_lone_hyphen(int w) const { return words_[w].nb_blobs == 1 && text(w) == u"-"; }

    // A few letters of a word set apart that the segmentation kept together (m o di fi c a re):
    // a blob for each, apart. Whether they are set apart as the run's letters is its run's to say.
    bool is_spaced_piece(int w) const
    {
        if (words_[w].nb_blobs < 2 || words_[w].nb_blobs > MAX_PIECE_LETTERS)
            return false;
        int guard = blobs_.slots(), last = -1;
        for (int b = words_[w].leftmost_blob; blobs_.live(b) && guard-- > 0; last = b, b = blobs_[b].right_in_word) {
            const std::u16string t = vek_dec_blob_text(blobs_[b]);
            if (t.size() != 1 || !(dec_is_letter(t[0]) || dec_is_digit(t[0])))
                return false;
            if (last >= 0 && blobs_[b].rect.x0 <= blobs_[last].rect.x1)
                return false;
        }
        return true;
    }

    // The middle gap between the blobs inside the line's words, 0 where too few to tell.
    int line_letter_gap() const
    {
        std::vector<int> gaps;
        int guard = words_.slots();
        for (int w = line_.leftmost_word(); words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
            const std::vector<int> inner = inner_gaps(w);
            gaps.insert(gaps.end(), inner.begin(), inner.end());
        }
        if (gaps.size() < MIN_LETTER_GAPS)
            return 0;
        std::nth_element(gaps.begin(), gaps.begin() + ptrdiff_t(gaps.size() / 2), gaps.end());
        const int letterGap = gaps[gaps.size() / 2];
        if (letterGap <= 0)
            return 0;
        // Tracked print sets its letters nearly a word space apart: the gaps wider than its
        // letters', the line's word spaces, must be twice theirs at least for a gap to tell.
        std::vector<int> spaces;
        int spaceGuard = words_.slots();
        for (int w = line_.leftmost_word(); words_.live(w) && words_.live(words_[w].right_in_line) && spaceGuard-- > 0;
             w = words_[w].right_in_line) {
            const int g = words_[words_[w].right_in_line].rect.x0 - words_[w].rect.x1;
            if (NEAR_LETTERS_DEN * g > NEAR_LETTERS_NUM * letterGap)
                spaces.push_back(g);
        }
        if (spaces.empty())
            return 0;
        std::nth_element(spaces.begin(), spaces.begin() + ptrdiff_t(spaces.size() / 2), spaces.end());
        return spaces[spaces.size() / 2] >= SPACE_OVER_LETTERS * letterGap ? letterGap : 0;
    }

    // The gaps between the blobs of word w, in order.
    std::vector<int> inner_gaps(int w) const
    {
        std::vector<int> gaps;
        int guard = blobs_.slots(), last = -1;
        for (int b = words_[w].leftmost_blob; blobs_.live(b) && guard-- > 0; last = b, b = blobs_[b].right_in_word)
            if (last >= 0)
                gaps.push_back(blobs_[b].rect.x0 - blobs_[last].rect.x1);
        return gaps;
    }

    size_t letters_of(const std::vector<int>& run, size_t from, size_t to) const
    {
        size_t n = 0;
        for (size_t k = from; k < to; ++k)
            n += size_t(std::max<int>(1, words_[run[k]].nb_blobs));
        return n;
    }

    int gap(int a, int b) const { return words_[b].rect.x0 - words_[a].rect.x1; }

    // The run's pieces between its wider gaps, each joined where it is a spaced word. `before`
    // and `after` are the words bounding the run (-1 at the line's ends).
    int join_runs_of(const std::vector<int>& run, int before, int after)
    {
        if (run.size() < size_t(SPACED_PAIR))
            return 0;
        std::vector<int> gaps;
        for (size_t k = 1; k < run.size(); ++k)
            gaps.push_back(gap(run[k - 1], run[k]));
        std::vector<int> sorted = gaps;
        std::sort(sorted.begin(), sorted.end());
        const int usual = sorted[sorted.size() / 2];
        // A piece whose letters stand closer than half the run's gaps is a word of its own, set
        // as words are (of, an): it bounds the runs beside it. So does a run of pieces alone.
        size_t lone = 0;
        for (size_t k = 0; k < run.size(); ++k) {
            if (!is_spaced_piece(run[k])) {
                ++lone;
                continue;
            }
            const std::vector<int> inner = inner_gaps(run[k]);
            if (KERNED_PAIR_DEN * *std::min_element(inner.begin(), inner.end()) >= KERNED_PAIR_NUM * usual)
                continue;
            const std::vector<int> head(run.begin(), run.begin() + ptrdiff_t(k)), tail(run.begin() + ptrdiff_t(k) + 1, run.end());
            if (join_runs_of(head, before, run[k]) < 0)
                return -1;
            return join_runs_of(tail, run[k], after);
        }
        if (lone < size_t(MIN_SPACED_LETTERS) && !(lone == size_t(SPACED_PAIR) && run.size() == lone))
            return 0;
        size_t from = 0;
        for (size_t k = 1; k <= run.size(); ++k) {
            const bool split = k == run.size() || RUN_SPLIT_DEN * gaps[k - 1] >= RUN_SPLIT_NUM * usual;
            if (!split)
                continue;
            size_t first = from, end = k;
            while (first < end && is_lone_hyphen(run[first]))
                ++first;
            while (end > first && is_lone_hyphen(run[end - 1]))
                --end;
            const int left = first == 0 ? before : run[first - 1];
            const int right = end == run.size() ? after : run[end];
            const int r = join_spaced_word(std::vector<int>(run.begin() + ptrdiff_t(first), run.begin() + ptrdiff_t(end)),
                                           left, right, true);
            if (r < 0)
                return -1;
            from = k;
        }
        return 0;
    }

    // 1 when the letters were joined, 0 when not, -1 on failure; `trim` lets a letter at an end go.
    int join_spaced_word(const std::vector<int>& letters, int left, int right, bool trim)
    {
        if (letters.size() == size_t(SPACED_PAIR) && letters_of(letters, 0, letters.size()) == size_t(SPACED_PAIR))
            return trim ? join_spaced_pair(letters[0], letters[1], left, right) : 0;
        if (letters.empty() || letters_of(letters, 0, letters.size()) < size_t(MIN_SPACED_LETTERS))
            return 0;
        std::vector<int> gaps;
        std::u16string t;
        for (size_t k = 0; k < letters.size(); ++k) {
            t += text(letters[k]);
            if (k > 0)
                gaps.push_back(gap(letters[k - 1], letters[k]));
            if (is_spaced_piece(letters[k])) {
                const std::vector<int> inner = inner_gaps(letters[k]);
                gaps.insert(gaps.end(), inner.begin(), inner.end());
            }
        }
        // Even about their middle: a few pixels of side bearing count for much at small sizes,
        // so the narrowest and the widest are each held to the middle gap, not to each other.
        // A longer run may hold one pair closer still (an f's hook over its neighbour, a kerned
        // AV): a narrow gap is no word space.
        std::sort(gaps.begin(), gaps.end());
        const int narrowest = gaps.front(), widest = gaps.back(), middle = gaps[gaps.size() / 2];
        const bool onePairClose = gaps.size() >= KERNED_PAIR_MIN_GAPS;
        const int narrow = onePairClose ? gaps[1] : narrowest;
        if (narrowest <= 0 || EVEN_GAPS_DEN * widest > EVEN_GAPS_NUM * middle
            || EVEN_GAPS_DEN * middle > EVEN_GAPS_NUM * narrow
            || (onePairClose && KERNED_PAIR_DEN * narrowest < KERNED_PAIR_NUM * middle))
            return 0;
        // Letters at the line's word spaces are lone letters, no word set apart: a word set apart
        // is bounded by wider gaps than its own (tracking adds to the word space too), or where
        // the renderer tracks the letters alone, its letter gaps pass the line's word space.
        // A run with a letter at an end let go was measured whole.
        const bool bounded = (left < 0 || gap(left, letters.front()) > widest) && (right < 0 || gap(letters.back(), right) > widest);
        const bool wide = word_gap_ > 0 && WIDE_LETTERS_DEN * middle >= WIDE_LETTERS_NUM * word_gap_;
        // Where the renderer tracks letters by as much as its word space, no gap tells them from
        // lone letters; a long run the lexicon knows whole is a word all the same: lone words
        // that many in a row spell one only by chance.
        const bool long_run = t.size() >= size_t(MIN_LEXICON_SPACED_LETTERS);
        if (trim && !bounded && !wide && !long_run)
            return 0;
        if (left < 0 && right < 0)
            return 0; // a line of letters alone is the whole-line rule's
        std::u16string read = t;
        int r = in_lexicon(env_, read);
        if (r == 0) {
            // A stroke read l among capitals is their I (F l L E): it tells no case itself.
            const bool lower
                = std::any_of(t.begin(), t.end(), [](char16_t c) { return c >= u'a' && c <= u'z' && c != u'l'; });
            for (char16_t& c : read)
                c = c == u'0' ? (lower ? u'o' : u'O')
                    : c == u'1' ? (lower ? u'l' : u'I')
                    : (c == u'8' || c == u'5') ? (lower ? u's' : u'S')
                    : (c == u'I' && lower) ? u'l'
                    : (c == u'l' && !lower) ? u'I'
                                          : c;
            r = read == t ? 0 : in_lexicon(env_, read);
        }
        if (r < 0)
            return r;
        // A lone word beside the word set apart ("r e m o v e a trailing"): the run without it,
        // one letter off at either end, once.
        if (r == 0 && trim && letters.size() > 1 && t.size() > size_t(MIN_SPACED_LETTERS)) {
            const int shorter = join_spaced_word(std::vector<int>(letters.begin(), letters.end() - 1), left,
                                                 letters.back(), false);
            if (shorter != 0)
                return shorter;
            const int later = join_spaced_word(std::vector<int>(letters.begin() + 1, letters.end()), letters.front(), right, false);
            if (later != 0)
                return later;
        }
        if (r == 0 && !(trim && set_apart_clearly(letters, t, read, left, right, widest, middle)))
            return 0;
        size_t k = 0;
        for (int w : letters) {
            int guard = blobs_.slots();
            for (int b = words_[w].leftmost_blob; blobs_.live(b) && guard-- > 0 && k < t.size(); b = blobs_[b].right_in_word, ++k)
                if (read[k] != t[k])
                    vek_dec_pproc_update_blob(std::u16string(1, read[k]), "SpacedWord", blobs_[b], nullptr);
        }
        join(letters.front(), letters.back(), int(letters.size()) - 1);
        join_closing_mark(letters.front(), right, widest);
        return 1;
    }

    // The bracketed endings of the line's words set apart (join_bracketed_ending): a word of
    // three letters or more whose every gap passes the line's break value, as the segmentation
    // or the runs above joined it.
    void join_tracked_endings()
    {
        int guard = words_.slots();
        for (int w = line_.leftmost_word(); words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
            if (words_[w].nb_blobs < MIN_SPACED_LETTERS)
                continue;
            const std::vector<int> inner = inner_gaps(w);
            const std::u16string t = text(w);
            if (inner.empty() || *std::min_element(inner.begin(), inner.end()) <= line_.break_value
                || !std::all_of(t.begin(), t.end(), [](char16_t c) { return dec_is_letter(c); }))
                continue;
            const int widest = *std::max_element(inner.begin(), inner.end());
            if (join_bracketed_ending(w, widest))
                join_closing_mark(w, words_[w].right_in_line, widest);
        }
    }

    // A word set apart takes its bracketed ending set apart as its letters are ("DIRECTORY(ies)",
    // "FILE(s)"): an opening bracket alone, lone letters, and a last letter with the closing
    // bracket, each at a gap under a third over the word's widest. True when joined.
    bool join_bracketed_ending(int w, int widest)
    {
        int n = words_[w].right_in_line, last = w, count = 0;
        if (!words_.live(n) || words_[n].nb_blobs != 1 || text(n) != u"(")
            return false;
        for (int guard = words_.slots(); words_.live(n) && guard-- > 0; last = n, n = words_[n].right_in_line) {
            if (RUN_SPLIT_DEN * gap(last, n) >= RUN_SPLIT_NUM * widest)
                return false;
            ++count;
            if (count == 1)
                continue; // the opening bracket
            // The last letters and the bracket, a clause's marks after it ("s)", "s),").
            const std::u16string t = text(n);
            const size_t close = t.find(u')');
            const bool closes = close != std::u16string::npos && close > 0 && words_[n].nb_blobs == int(t.size())
                && std::all_of(t.begin(), t.begin() + ptrdiff_t(close), [](char16_t c) { return dec_is_letter(c); })
                && (close + 1 == t.size() || all_in(t.substr(close + 1), FORCE_LEFT));
            if (closes) {
                join(w, n, count);
                return true;
            }
            if (!is_lone_character(n) || !dec_is_letter(t[0]))
                return false;
        }
        return false;
    }

    // A closing mark after a word set apart at its letters' gap is the word's (the tracking
    // sets it apart as it sets the letters), but for the marks French sets apart.
    void join_closing_mark(int w, int mark, int widest)
    {
        if (closing_mark_of(w, mark, widest))
            join(w, mark, 1);
    }
    bool closing_mark_of(int w, int mark, int widest) const
    {
        if (mark < 0 || !words_.live(mark) || words_[mark].nb_blobs != 1)
            return false;
        const std::u16string t = text(mark);
        return all_in(t, FORCE_LEFT) && !(french_ && all_in(t, SPACED_IN_FRENCH))
            && RUN_SPLIT_DEN * gap(w, mark) < RUN_SPLIT_NUM * widest;
    }

    // Two letters set apart (o n, b y): a word where the lexicon knows them together and wider gaps
    // than theirs bound them on both sides; lone words stand at the line's even word spaces.
    // 1 when joined, 0 when not, -1 on failure.
    int join_spaced_pair(int a, int b, int left, int right)
    {
        if (left < 0 && right < 0)
            return 0;
        const int inner = gap(a, b);
        const auto wider = [&](int g) { return BOUNDED_OVER_MIDDLE_DEN * g >= BOUNDED_OVER_MIDDLE_NUM * inner; };
        const std::u16string t = text(a) + text(b);
        if (inner <= 0 || !dec_is_letter(t[0]) || !dec_is_letter(t[1]) || (left >= 0 && !wider(gap(left, a)))
            || (right >= 0 && !wider(gap(b, right))))
            return 0;
        const int r = in_lexicon(env_, t);
        if (r <= 0)
            return r;
        join(a, b, 1);
        join_closing_mark(a, right, inner);
        return 1;
    }

    // Whether letters the lexicon does not know are a word set apart all the same: many of them,
    // of three letters at least (a leader's dots read as strokes are one over and over), letters
    // all but inner hyphens once their look-alikes are read as letters (more of them read letters
    // than digits: digits set apart stay a number's), and bounded by gaps clearly wider than
    // theirs, where lone words stand at the same gaps on both sides.
    bool set_apart_clearly(const std::vector<int>& letters, const std::u16string& t, const std::u16string& read, int left,
                           int right, int widest, int middle) const
    {
        const size_t digits = size_t(std::count_if(t.begin(), t.end(), [](char16_t c) { return dec_is_digit(c); }));
        std::u16string distinct = read;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        // Letters tracked half as far again as the line's word spaces are set apart whatever
        // bounds them: lone words stand at those spaces. Four of them are a word there ("b y t e").
        const bool far = word_gap_ > 0 && gaps_.count >= MIN_GAPS_FOR_WORD_SPACE
            && FAR_LETTERS_DEN * middle >= FAR_LETTERS_NUM * word_gap_;
        const size_t least = far ? size_t(MIN_FAR_SPACED_LETTERS) : size_t(MIN_LEXICON_SPACED_LETTERS);
        if (letter_count(read) < least || letter_count(t) <= digits
            || distinct.size() < MIN_DISTINCT_LETTERS
            || !dec_is_letter(read.front()) || !dec_is_letter(read.back())
            || !std::all_of(read.begin(), read.end(), [](char16_t c) { return dec_is_letter(c) || c == u'-'; }))
            return false;
        const auto wider = [&](int g) {
            return BOUNDED_OVER_WIDEST_DEN * g >= BOUNDED_OVER_WIDEST_NUM * widest
                && BOUNDED_OVER_MIDDLE_DEN * g >= BOUNDED_OVER_MIDDLE_NUM * middle;
        };
        // Its closing mark at its letters' gap, the gap after that bounds it.
        int last = letters.back();
        if (closing_mark_of(last, right, widest)) {
            last = right;
            right = words_[right].right_in_line;
            if (!words_.live(right))
                right = -1;
        }
        if ((left < 0 || wider(gap(left, letters.front()))) && (right < 0 || wider(gap(last, right))))
            return true;
        return far;
    }

    // A list's number that begins the line with its period set apart ("1 .": a narrow 1 in its
    // wide advance, a monospaced face's cells put the gap past the break value): print sets the
    // period against its number and a space after it, so it is joined when a word follows it
    // further off than the number stands before it.
    void join_numbering_period()
    {
        const int number = line_.leftmost_word();
        const int period = words_.live(number) ? words_[number].right_in_line : -1;
        const int next = words_.live(period) ? words_[period].right_in_line : -1;
        if (!words_.live(next) || words_[period].nb_blobs != 1 || text(period) != u".")
            return;
        const std::u16string digits = text(number);
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char16_t c) { return dec_is_digit(c); }))
            return;
        if (words_[period].rect.x0 - words_[number].rect.x1 < words_[next].rect.x0 - words_[period].rect.x1)
            join(number, period, 1);
    }

    // A line of a word's pieces in letter-spaced print (justified text stretches a line's only
    // word over the column, "vi da re d i st ri b u er a"): the gaps between the pieces are even
    // and no wider than the gaps inside them, where a word space is several times a letter gap.
    // True when the pieces were joined.
    bool join_letter_spaced_pieces()
    {
        std::vector<int> inside;
        int narrowest = -1, widest = 0, count = 0, last = -1;
        int guard = words_.slots();
        for (int w = line_.leftmost_word(); words_.live(w) && guard-- > 0; last = w, w = words_[w].right_in_line) {
            ++count;
            if (last >= 0) {
                const int gap = words_[w].rect.x0 - words_[last].rect.x1;
                narrowest = narrowest < 0 ? gap : std::min(narrowest, gap);
                widest = std::max(widest, gap);
            }
            int blobGuard = blobs_.slots(), previous = -1;
            for (int b = words_[w].leftmost_blob; blobs_.live(b) && blobGuard-- > 0;
                 previous = b, b = blobs_[b].right_in_word)
                if (previous >= 0)
                    inside.push_back(blobs_[b].rect.x0 - blobs_[previous].rect.x1);
        }
        if (count < MIN_SPACED_PIECES || inside.size() < MIN_GAPS_INSIDE_PIECES
            || EVEN_GAPS_DEN * widest > EVEN_GAPS_NUM * narrowest)
            return false;
        std::nth_element(inside.begin(), inside.begin() + ptrdiff_t(inside.size() / 2), inside.end());
        const int letterGap = inside[inside.size() / 2];
        if (letterGap <= 0 || EVEN_GAPS_DEN * widest > EVEN_GAPS_NUM * letterGap)
            return false;
        join(line_.leftmost_word(), last, count - 1);
        return true;
    }

    // A word of closing marks alone takes a closing mark after it at a gap well under the line's
    // word spaces (":)." of a smiley, "?)"): the marks' wide side bearings pass the break value,
    // while print sets a space between two marks only as wide as its word spaces. The marks
    // French sets apart stay apart. 1 when joined, else 0.
    int join_marks_at_letter_gap(int w)
    {
        const int n = words_[w].right_in_line;
        if (!words_.live(n) || words_[n].nb_blobs != 1)
            return 0;
        const std::u16string t = text(n);
        const int space = words_[n].rect.x0 - words_[w].rect.x1;
        if (!closes_at_letter_gap(t, space) || (french_ && all_in(t, SPACED_IN_FRENCH)))
            return 0;
        join(w, n, 1);
        return 1;
    }

    // Whether the group ends before n, the i-th word after w (last the word before n): a space or
    // a word that no group reaches across.
    bool group_ends_before(int w, int last, int n, int i, const std::u16string& first, const std::u16string& t,
                           bool endsDigit, bool setClose, bool quotedCut, int space, int u) const
    {
        const bool single = words_[n].nb_blobs == 1;
        if (space >= 2 * u && !(i == 1 && single && closes_at_letter_gap(t, space)) && !setClose && !quotedCut
            && !(i == 1 && mark_in_next_cell(last, n, first, t)))
            return true;
        if (all_in(t, NO_TRIM_LEFT) || all_in(t, OPENING_INVERTED))
            return true;
        if (i == 1 && endsDigit && (stroke_apart(w, n) || figures_apart(last, n, space >= u)))
            return true;
        // A French colon the segmentation set apart stands where its text had the space.
        // Not between a time's hours and minutes (01 : 15), which no language spaces.
        if (i == 1 && single && french_ && all_in(t, SPACED_IN_FRENCH) && !colon_of_time(first, t, n))
            return true;
        // A lone dash before a clause's end is a word of its own (a file name: standard input
        // or output), not a hyphen of the word before it, which the lexicon then finds ("é-,").
        if (t.size() >= 2 && t[0] == u'-' && all_in(t.substr(1), CLOSING_AFTER_DASH))
            return true;
        // An em dash after a word at a gap the line's break value takes for a space is a word
        // of its own ("output — Create"): the lexicon, which judges the word without its
        // marks, would find any word before it.
        if (i == 1 && single && t == std::u16string(1, EM_DASH) && space >= u)
            return true;
        // So is one before a word at such a gap ("volta — ATTENZIONE:"): the lexicon, judging
        // the group without its marks, finds the word once its colon joins it too.
        if (i == 1 && words_[w].nb_blobs == 1 && first == std::u16string(1, EM_DASH) && space >= u)
            return true;
        return false;
    }

    // Whether n joins the group whatever the lexicon says (the number, figure, code and capital
    // rules); digit becomes the figure a letter read for one stands for (l for 1).
    bool join_forced(int w, int last, int n, int i, const std::u16string& first, const std::u16string& t,
                     bool tested, bool endsDigit, bool setClose, int space, int gap, int u, char16_t& digit)
    {
        const bool single = words_[n].nb_blobs == 1;
        // A number cut at a narrow gap joins its own parts only: the words before it in the
        // group stay apart ("как в 1 975" is "как в 1975", never "какв1975").
        if (tested && i == 1 && endsDigit && !t.empty() && dec_is_digit(t[0]) && gap < u)
            return true;
        // Digits of proportional fonts share one advance, wider than most letters, so the
        // gaps inside a number can pass the break value; a gap well under the line's word
        // spaces still joins them, with a letter read for a digit (O, l) made that digit.
        if (i == 1 && endsDigit && 3 * gap < 2 * gaps_.median) {
            sblob& b = blobs_[words_[n].leftmost_blob];
            if (!t.empty() && dec_is_digit(t[0]))
                return true;
            if (std::all_of(t.begin() + (t.empty() ? 0 : 1), t.end(),
                            [](char16_t c) { return dec_is_digit(c) || dec_is_symbol(c); }) &&
                (digit = digit_alternative(b)) != 0)
                return true;
        }
        // The same inside a number across its point, comma or colon (06: 15, 1 .619): the
        // mark's and a narrow one's side bearings open the gap.
        if (i == 1 && digits_across_mark(first, t)
            && (3 * gap < 2 * gaps_.median || mark_set_between(last, n) || mark_in_next_cell(last, n, first, t)))
            return true;
        // A figure set close after the word, measured to its advance (FILE1, X194, 4431 with
        // its one read as an l): its ink in the middle of the advance opens a gap the break
        // value takes for a space. A stroke after a figure is that figure's one.
        if (setClose) {
            const sblob& b = blobs_[words_[n].leftmost_blob];
            const uint16_t c = b.alternatives[0];
            if (b.alternatives[1] == 0 && (c == u'l' || c == u'I' || c == DEC_STROKE) && endsDigit)
                digit = u'1';
            return true;
        }
        // A name in capitals numbered by digits (FILE1, FICHERO1,): a digit's advance is wider
        // than its ink, so the gap before it can pass the break value; a gap well under the
        // line's word spaces joins it, as it joins a number's digits.
        if (i == 1 && is_capitals_name(first) && is_number_word(t) && 3 * gap < 2 * gaps_.median)
            return true;
        // A word in capitals cut at a letter gap (N UMBER, BEN UTZERNAME, Fl LEs): a capital's
        // side bearing beside a narrow one's passes the break value, while a word space
        // between capitals is as wide as the line's others.
        if (i == 1 && capitals_across(first, t) && is_letter_gap(space, gaps_, u))
            return true;
        // So is a code's word of capitals cut on a line with too few word gaps to measure its
        // spaces (a heading: RE F-2026-1376), at a gap no wider than twice its letters' gaps.
        if (i == 1 && capitals_cut_code(first, t, space, gap, gaps_, letter_gap_))
            return true;
        if (i == 1 && scheme_cut(first, t))
            return true;
        // Not where the pair's correction widens the gap (an f's overhang, a reaching capital):
        // its ink then understates a word space ("of the").
        if (i == 1 && gap <= blobs_[words_[n].leftmost_blob].spacing[0]
            && letters_close(first, t, space, gap, gaps_, u, letter_gap_))
            return true;
        // A number's ordinal indicator set apart (1 o for 1º): raised beside its digits, it
        // is no word of its own up to the line's word spaces.
        if (i == 1 && single && raised_indicator(w, n) && !is_word_space(space, gaps_, u))
            return true;
        return false;
    }

    // Whether the joined group is a word: the lexicon's, or a time, date or amount of the word
    // rules. 1 or 0, -1 on failure.
    int found_as_word(int i, int n, const std::u16string& first, const std::u16string& joined, int widest, int gap,
                      int u) const
    {
        bool found = false;
        // Symbols standing before a word are not part of it for the lexicon.
        if (i != 1 || !all_symbols(first)) {
            const int r = in_lexicon(env_, joined);
            if (r < 0)
                return -1;
            found = r > 0 && !is_word_space(widest, gaps_, u);
        }
        if (!found && (flags_ & DEC_FLAG_RULES) && env_) {
            std::vector<uint16_t> j(joined.begin(), joined.end());
            j.push_back(0);
            int weight = 0;
            const int rule = vek_lex_regex_flex_match(j.data(), env_, &weight);
            if (rule < 0)
                return -1;
            // A time cut at its colon (8: 15, 01 : 15) at a gap under the line's word
            // spaces: the colon's side bearings and a narrow digit's open it. Before a
            // twelve-hour clock's am or pm, at a word space too: faces that set the colon
            // wide open a word space after it, and a count after a label (Note: 15) is
            // no hour of the day.
            const bool time = rule == WORD_RULE_TIME && joined.find(u':') != std::u16string::npos
                && !dec_is_letter(joined.back()) && (!is_word_space(widest, gaps_, u) || meridiem_after(n));
            found = time || (rule >= WORD_RULE_DATE_DMY && rule <= WORD_RULE_DATE_YMD) ||
                    (rule == WORD_RULE_AMOUNT && AMOUNT_GAP_DEN * gap <= AMOUNT_GAP_NUM * u);
        }
        return found ? 1 : 0;
    }

    // 1 when a join was made, 0 when not, -1 on failure.
    int try_group(int w)
    {
        const std::u16string first = text(w);
        if (first.empty() || max_group_ <= 1 || !words_.live(words_[w].right_in_line))
            return 0;
        if (all_in(first, NO_TRIM_RIGHT))
            return join_marks_at_letter_gap(w);
        bool forced = words_[w].nb_blobs == 1 && (all_in(first, NO_TENDENCY) || all_in(first, OPENING_INVERTED));
        int hits = 0;
        if (!forced) {
            const int r = in_lexicon(env_, first);
            if (r < 0)
                return -1;
            hits += r;
        }
        const int u = std::max<int>(1, line_.break_value);
        int limit = max_group_, appended = 0, last = w, n = words_[w].right_in_line, widest = 0;
        std::u16string joined = first;
        bool endsDigit = ends_with_digit(first);
        for (int guard = words_.slots(); words_.live(n) && guard-- > 0; n = words_[n].right_in_line) {
            const int space = words_[n].rect.x0 - words_[last].rect.x1;
            const int i = appended + 1;
            const bool single = words_[n].nb_blobs == 1;
            const std::u16string t = text(n);
            const bool setClose = i == 1 && figure_set_close(last, n);
            // A quotation of one word cut at a mark's side bearing: a face's wide bearing beside
            // the mark opens a gap as wide as the line's word spaces, but not twice as wide.
            // French sets a space inside its guillemets (« y »).
            const bool quotedCut = (i == 1 && vek_dec_quoted_word_cut(first, t, !french_) && space < 2 * gaps_.median)
                || (i == 1 && closes_open_bracket(last, t, space));
            if (group_ends_before(w, last, n, i, first, t, endsDigit, setClose, quotedCut, space, u))
                return 0;
            widest = std::max(widest, space);
            if (single)
                limit = std::min(limit + 1, DEC_MERGE_MAX_GROUP);
            bool tested = false;
            // It joins whatever the lexicon says.
            if (quotedCut)
                forced = true;
            else if (i == 1 && single && (all_in(t, FORCE_LEFT) || (!t.empty() && t[0] == u'-'))) {
                forced = true;
            } else if (!forced) {
                const int r = in_lexicon(env_, t);
                if (r < 0)
                    return -1;
                hits += r, tested = true;
            }
            joined += t;
            const int gap = pair_gap(blobs_[words_[last].rightmost_blob], blobs_[words_[n].leftmost_blob]);
            char16_t digit = 0;
            forced = forced || join_forced(w, last, n, i, first, t, tested, endsDigit, setClose, space, gap, u, digit);
            if (digit != 0) {
                vek_dec_pproc_update_blob(std::u16string(1, digit), "MergeDigit", blobs_[words_[n].leftmost_blob],
                                          nullptr);
                joined = first + text(n);
            }
            bool found = false;
            if (!forced) {
                const int r = found_as_word(i, n, first, joined, widest, gap, u);
                if (r < 0)
                    return -1;
                found = r > 0;
            }
            // Two words the lexicon knows, both tested, at a letter gap (under the break value).
            const bool compound = !forced && !found && compounds_ && i == 1 && hits == 2 && gap < u
                && letter_count(first) >= MIN_COMPOUND_PART && letter_count(t) >= MIN_COMPOUND_PART;
            found = found || compound;
            appended = i;
            last = n;
            if (!forced && !found) {
                if (appended + 1 >= limit)
                    return 0;
                endsDigit = ends_with_digit(joined);
                continue;
            }
            if (!forced && !compound && hits > appended
                && !is_letter_gap(widest, gaps_, u)) // every part a word already
                return 0;
            join(w, n, appended);
            return 1;
        }
        return 0;
    }

    // Whether n's one blob is the raised ordinal indicator of w's digits.
    bool raised_indicator(int w, int n) const
    {
        std::vector<std::u16string> texts;
        std::vector<vek_rect> rects;
        int guard = blobs_.slots();
        for (int b = words_[w].leftmost_blob; blobs_.live(b) && guard-- > 0; b = blobs_[b].right_in_word)
            texts.push_back(vek_dec_blob_text(blobs_[b])), rects.push_back(blobs_[b].rect);
        const int b = words_[n].leftmost_blob;
        if (!blobs_.live(b))
            return false;
        texts.push_back(vek_dec_blob_text(blobs_[b])), rects.push_back(blobs_[b].rect);
        return vek_dec_raised_ordinal(texts, rects, nullptr).first == int(texts.size()) - 1;
    }

    // Whether the figure that ends `last` and the one that begins n stand a word space apart
    // against the line's figure advance (4881 1255), or a figure and a sign of money (760,57 €).
    // Two figures only where their ink gap passes the break value (`passes`), which the
    // corrections for a one's side bearings closed.
    bool figures_apart(int last, int n, bool passes) const
    {
        const int a = words_[last].rightmost_blob, b = words_[n].leftmost_blob;
        if (!blobs_.live(a) || !blobs_.live(b))
            return false;
        const bool money = vek_currency_blob(blobs_[a]) || vek_currency_blob(blobs_[b]);
        return (passes || money) && vek_figures_apart(blobs_[a], blobs_[b], figure_step2_);
    }

    // Whether n's first blob is set close after last's last one, one of them a figure
    // (vek_figure_set_close). A stroke after a figure is its one only before figures or marks: an
    // l's advance is narrower than a figure's, so a word after the number ("424 lê") looks close.
    bool figure_set_close(int last, int n) const
    {
        const int a = words_[last].rightmost_blob, b = words_[n].leftmost_blob;
        if (!blobs_.live(a) || !blobs_.live(b) || !vek_figure_set_close(blobs_[a], blobs_[b], figure_step2_))
            return false;
        const uint16_t c = blobs_[b].alternatives[0];
        if (dec_is_digit(c) || (c != u'l' && c != u'I' && c != DEC_STROKE))
            return true;
        const std::u16string t = text(n);
        return std::none_of(t.begin() + 1, t.end(), [](char16_t x) { return dec_is_letter(x) && x != DEC_STROKE; });
    }

    // Whether the point, comma or colon between last's digits and n's stands as close to the
    // digits on one side as on the other ("4. 65" in a fixed pitch face, where the mark's cell
    // centres its ink; "3. 08" on a line whose leader dots make its word spaces no measure): a
    // word space after the mark ("in 2019. 15 people") opens far more than the side before it.
    bool mark_set_between(int last, int n) const
    {
        constexpr int SLACK = 1; // a pixel either way, of the grid
        const int a = words_[last].rightmost_blob, b = words_[n].leftmost_blob;
        if (!blobs_.live(a) || !blobs_.live(b))
            return false;
        const bool markEnds = is_number_mark(char16_t(blobs_[a].alternatives[0])) && blobs_[a].alternatives[1] == 0;
        const int outer = markEnds ? blobs_[a].left_in_word : blobs_[b].right_in_word;
        if (!blobs_.live(outer))
            return false;
        const int inner = markEnds ? pair_gap(blobs_[outer], blobs_[a]) : pair_gap(blobs_[b], blobs_[outer]);
        return pair_gap(blobs_[a], blobs_[b]) <= 2 * inner + SLACK;
    }

    // Whether the point, comma or colon between last's digits and n's stands in the cell next to
    // them on a page set in a fixed pitch: the gap between the inks is under three quarters of
    // the page's pitch, where a word space leaves a whole cell blank between them. A short
    // line's own pitch is fitted to its few characters (a table's cell, "9,6": its mark's cell
    // taken for a blank one), so the page's long lines measure it.
    bool mark_in_next_cell(int last, int n, const std::u16string& first, const std::u16string& t) const
    {
        constexpr int BLANK_CELL_NUM = 3, BLANK_CELL_DEN = 4;
        if (page_pitch_ <= 0 || line_.pitch <= 0 || !digits_across_mark(first, t))
            return false;
        const int a = words_[last].rightmost_blob, b = words_[n].leftmost_blob;
        if (!blobs_.live(a) || !blobs_.live(b))
            return false;
        return BLANK_CELL_DEN * pair_gap(blobs_[a], blobs_[b]) < BLANK_CELL_NUM * page_pitch_;
    }

    // Twice the figure advance of the line's words (vek_figure_step2), 0 where too few figures.
    static int line_figure_step2(const WordList& words, const BlobList& blobs, const line& L)
    {
        std::vector<const sblob*> chain;
        int guard = words.slots();
        for (int w = L.leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line) {
            int inWord = blobs.slots();
            for (int b = words[w].leftmost_blob; blobs.live(b) && inWord-- > 0; b = blobs[b].right_in_word)
                chain.push_back(&blobs[b]);
        }
        return vek_figure_step2(chain);
    }

    // Whether n is one stroke (l, 1, I) a word space after w's number, as the segmentation sets a
    // unit apart ("16,8 l"): the number's figures and marks at w's end, with their gaps' middle.
    bool stroke_apart(int w, int n) const
    {
        const int s = words_[n].leftmost_blob;
        if (words_[n].nb_blobs != 1 || !blobs_.live(s))
            return false;
        const uint16_t c = blobs_[s].alternatives[0];
        if ((c != u'1' && c != u'l' && c != u'I' && c != DEC_STROKE) || blobs_[s].alternatives[1] != 0)
            return false;
        std::vector<const sblob*> run;
        int guard = blobs_.slots();
        for (int b = words_[w].leftmost_blob; blobs_.live(b) && guard-- > 0; b = blobs_[b].right_in_word) {
            const uint16_t a = blobs_[b].alternatives[0];
            if (blobs_[b].alternatives[1] == 0 && (dec_is_digit(a) || a == u'.' || a == u','))
                run.push_back(&blobs_[b]);
            else
                run.clear();
        }
        std::vector<int> gaps;
        for (size_t k = 1; k < run.size(); ++k)
            gaps.push_back(run[k]->rect.x0 - run[k - 1]->rect.x1);
        if (gaps.empty())
            return false;
        std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
        return vek_stroke_apart_from_figures(run, blobs_[s], gaps[gaps.size() / 2]);
    }

    // Whether the word after n is a twelve-hour clock's am or pm (pm, PM, p.m., a.m.).
    bool meridiem_after(int n) const
    {
        const int after = words_[n].right_in_line;
        if (!words_.live(after))
            return false;
        std::u16string t = text(after);
        while (!t.empty() && all_in(t.substr(t.size() - 1), FORCE_LEFT) && t.back() != u'.')
            t.pop_back(); // the clause's comma or bracket after it
        for (char16_t& c : t)
            c = c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
        return t == u"am" || t == u"pm" || t == u"a.m." || t == u"p.m." || t == u"a.m" || t == u"p.m";
    }

    // A colon alone between a number and the digits of the word after it.
    bool colon_of_time(const std::u16string& first, const std::u16string& t, int n) const
    {
        const int after = words_[n].right_in_line;
        if (t != u":" || !is_number_word(first) || !ends_with_digit(first) || !words_.live(after))
            return false;
        const std::u16string next = text(after);
        return !next.empty() && dec_is_digit(next[0]);
    }

    // A closing mark (FORCE_LEFT) at a gap well under the line's word spaces belongs to the word
    // before it, however wide the gap is against the break value: a fixed-pitch face sets a
    // period or a comma in the middle of its cell ("2 ." for "2.", "(Voreinstellung) ,").
    bool closes_at_letter_gap(const std::u16string& t, int space) const
    {
        return all_in(t, FORCE_LEFT) && gaps_.count >= MIN_GAPS_FOR_WORD_SPACE
            && LETTER_GAP_DEN * space < LETTER_GAP_NUM * gaps_.median;
    }

    // Whether the word `next`, a closing bracket alone, closes one that the line opened up to and
    // with the word `last`, or the line above left open ("(or standard input )", "(or" ending
    // the line above "standard output )."): the bracket's side bearing set it apart, as print
    // sets no space inside brackets. Its gap stays under twice the line's word spaces, which a
    // lost character between them would pass.
    bool closes_open_bracket(int last, const std::u16string& next, int space) const
    {
        const char16_t close = lone_closing_bracket(next);
        if (close == 0 || gaps_.count < MIN_GAPS_FOR_WORD_SPACE || space >= 2 * gaps_.median)
            return false;
        DecOpenBrackets open = above_;
        int guard = words_.slots();
        for (int w = line_.leftmost_word(); words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
            open.read(text(w));
            if (w == last)
                return open.opens(close);
        }
        return false;
    }

    // Moves the blobs of the words after w up to `through` into w and removes those words.
    void join(int w, int through, int count)
    {
        word& W = words_[w];
        int n = W.right_in_line;
        for (int k = 0; k < count && words_.live(n); ++k) {
            const int next = words_[n].right_in_line;
            word& N = words_[n];
            const int tail = W.rightmost_blob;
            blobs_[tail].right_in_word = N.leftmost_blob;
            blobs_[tail].next_in_word = N.leftmost_blob;
            blobs_[N.leftmost_blob].left_in_word = tail;
            int guard = blobs_.slots();
            for (int b = N.leftmost_blob; blobs_.live(b) && guard-- > 0; b = blobs_[b].right_in_word)
                blobs_[b].word = w;
            W.nb_blobs += N.nb_blobs;
            W.rightmost_blob = N.rightmost_blob;
            W.rect.x1 = std::max(W.rect.x1, N.rect.x1);
            W.rect.y0 = std::min(W.rect.y0, N.rect.y0);
            W.rect.y1 = std::max(W.rect.y1, N.rect.y1);
            W.right_in_line = next;
            W.next_in_line = next;
            if (words_.live(next))
                words_[next].left_in_line = w;
            words_.remove(n);
            --line_.nb_items;
            if (line_.rightmost_word() == n)
                line_.rightmost_word() = w;
            if (n == through)
                break;
            n = next;
        }
        W.lexicon = int16_t(DEC_WORD);
    }

    DecOpenBrackets above_; // the brackets the line above left open
    const stt_lexenv* env_;
    int max_group_;
    WordList& words_;
    BlobList& blobs_;
    line& line_;
    int flags_;
    WordGaps gaps_; // the line's word gaps
    int word_gap_ = -1; // middle_word_gap(), once a run of lone characters asks for it
    bool french_ = false; // the master language sets a space before : ; ! ?
    bool compounds_ = false; // the master language writes compounds as one word
    int figure_step2_ = 0; // twice the line's figure advance, 0 where too few figures
    int letter_gap_ = 0; // the middle gap inside the line's words, 0 where too few
    int page_pitch_ = 0; // the page's fixed pitch, 0 where it is not set in one
};

} // namespace

bool vek_dec_quoted_word_cut(const std::u16string& first, const std::u16string& next, bool guillemets)
{
    return opening_mark_of_quoted_word(first, next, FORCE_LEFT, guillemets)
        || closing_mark_of_quoted_word(first, next, FORCE_LEFT, guillemets);
}

int vek_dec_corrected_gap(uint16_t p, uint16_t q, const sblob& a, const sblob& b)
{
    int y = 0;
    const auto corr = vek_stages().vek_sg_dec_corr_dx;
    if (corr && p != 0 && q != 0 && p < DEC_CHARSET_EXTENT && q < DEC_CHARSET_EXTENT)
        y = corr(p, q, a.rect.y0, a.rect.y1, b.rect.y0, b.rect.y1);
    // The j's hook measured as the segmentation measured it, which split the words there.
    if (const int reach = vek_j_hook_reach(p, b, a.rect.y1 - a.rect.y0))
        y = std::min(y, -reach);
    return std::max(0, b.spacing[0] - y);
}

std::u16string vek_dec_mergew_sol(const BlobList& blobs, const word& w)
{
    std::u16string t;
    int guard = blobs.slots();
    for (int b = w.leftmost_blob; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
        t += vek_dec_blob_text(blobs[b]);
    return t;
}

namespace {

// `merge(line)` over the lines of the page's text zones and table cells: 0, or -1 at its first failure.
template <class Merge>
int each_line_merged(LineList& lines, CellList& cells, ZoneList& zones, Merge merge)
{
    const auto merge_lines = [&](int first) {
        int guard = lines.slots();
        for (int l = first; lines.live(l) && guard-- > 0; l = lines[l].next_in_parent)
            if (merge(lines[l]) < 0)
                return -1;
        return 0;
    };
    int guard = zones.slots();
    for (int z = zones.first; zones.live(z) && guard-- > 0; z = zones.next(z)) {
        const stt_zone& Z = zones[z];
        if (Z.type == ZONE_TEXT) {
            if (merge_lines(Z.first_child) < 0)
                return -1;
        } else if (Z.type == ZONE_TABLE) {
            int cellGuard = cells.slots();
            for (int c = Z.first_child; cells.live(c) && cellGuard-- > 0; c = cells[c].right_in_zone)
                if (merge_lines(cells[c].first_line) < 0)
                    return -1;
        }
    }
    return 0;
}

} // namespace

int vek_dec_join_set_apart(const stt_lexenv* env, WordList& words, BlobList& blobs, LineList& lines, CellList& cells,
                           ZoneList& zones, int flags)
{
    return each_line_merged(lines, cells, zones,
                            [&](line& L) { return LineMerge(env, DEC_MERGE_GROUP, words, blobs, L, flags).join_set_apart(); });
}

namespace {

// The middle pitch of the page's lines of ten characters or more set in a fixed pitch, where
// more than half of such lines are; else 0.
int page_pitch(LineList& lines, CellList& cells, ZoneList& zones, const WordList& words)
{
    constexpr int LONG_LINE_BLOBS = 10;
    int longLines = 0;
    std::vector<int> pitches;
    each_line_merged(lines, cells, zones, [&](line& L) {
        int n = 0, guard = words.slots();
        for (int w = L.leftmost_word(); words.live(w) && guard-- > 0; w = words[w].right_in_line)
            n += words[w].nb_blobs;
        if (n >= LONG_LINE_BLOBS) {
            ++longLines;
            if (L.pitch > 0)
                pitches.push_back(L.pitch);
        }
        return 0;
    });
    if (pitches.empty() || 2 * int(pitches.size()) <= longLines)
        return 0;
    std::nth_element(pitches.begin(), pitches.begin() + std::ptrdiff_t(pitches.size() / 2), pitches.end());
    return pitches[pitches.size() / 2];
}

} // namespace

int vek_dec_merge_word(const stt_lexenv* env, int maxGroup, WordList& words, BlobList& blobs, LineList& lines,
                       CellList& cells, ZoneList& zones, int flags)
{
    // A line takes the brackets its line above left open, as the zone or cell reads on.
    const line* previous = nullptr;
    DecOpenBrackets above;
    const int pitch = page_pitch(lines, cells, zones, words);
    return each_line_merged(lines, cells, zones, [&](line& L) {
        if (!(lines.live(L.prev_in_parent) && &lines[L.prev_in_parent] == previous))
            above = {};
        LineMerge merge(env, maxGroup, words, blobs, L, flags, above);
        merge.set_page_pitch(pitch);
        const int r = merge.run();
        above = merge.open_at_end();
        previous = &L;
        return r;
    });
}
