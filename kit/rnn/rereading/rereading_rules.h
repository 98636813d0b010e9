// The helpers that the re-reading rules' files (rereading.cpp and rereading_*.cpp, apart from the
// ink's own files) share: letters and words, the lexicon's look-ups, a word's letters spelt anew,
// and the look-alike tables more than one rule walks. Internal to the step: nothing outside the
// rules includes it.
#pragma once

#include "rereading.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rereading
{

// ---- Letters, words and the lexicon (rereading_words.cpp) ---------------------------------------

constexpr char16_t CYRILLIC_YO = u'\u0451', CYRILLIC_CAPITAL_YO = u'\u0401';
constexpr char16_t LONG_S = u'\u017F';

std::u16string without_spaces(const std::u16string& t);
bool same_text(const std::u16string& a, const std::u16string& b);
size_t one_put_in_at(const std::u16string& longer, const std::u16string& shorter);
bool ends_broken_at_line_end(const std::u16string& word);
bool is_capital(char16_t c);
std::vector<std::pair<size_t, size_t>> letter_runs(const std::u16string& text);
// The places [begin, end) of the text widened to the run of letters they stand in, as the lexicon
// holds words ("NÚMERO" of "NÚMERO(s)").
std::pair<size_t, size_t> letter_run_around(const std::u16string& text, size_t begin, size_t end);
std::u16string letters_between_marks(const std::u16string& word);
bool in_lexicon(const VekError* error, const void* lexicon, const std::u16string& w);
// Whether a lexicon holds the word as it is spelled, its capitals included: none of the rules that
// take "The" for "the".
bool in_lexicon_as_spelled(const VekError* error, const void* lexicon, const std::u16string& w);
bool lexicon_knows(const VekError* error, const void* lexicon, const std::u16string& w);
// A word of Greek capitals the lexicon knows in small letters, as they are or with a tonos on one
// vowel (ΠΗΓΗΣ for πηγής: print sets capitals without it, the lexicon's capitals miss some).
bool known_in_small_letters(const VekError* error, const void* lexicon, const std::u16string& w);
bool is_closing_mark(char16_t c);
void insert_letter(RnnWord& w, size_t at, char16_t letter);
void remove_letter(RnnWord& w, size_t at);
bool is_ascii_digit(char16_t c);
bool is_greek_or_cyrillic_capital(char16_t c);
bool begins_with_capital(const std::u16string& w);
std::vector<std::u16string> split_words(const std::u16string& text);
bool begins_with_small(const std::u16string& w);
int median_of(std::vector<int> v);
size_t letter_changes(const std::u16string& a, const std::u16string& b);
// How many dots a classic word of dots alone holds (0 for any other word).
int leader_dots(const std::u16string& text);
void respell_word(RnnWord& w, const std::u16string& text);

// ---- Marks between and around words (rereading_punctuation.cpp) ---------------------------------

std::u16string without_end_marks(std::u16string w);

constexpr char16_t LEFT_DOUBLE_QUOTE = u'\u201C', RIGHT_DOUBLE_QUOTE = u'\u201D', LOW_DOUBLE_QUOTE = u'\u201E';

// ---- Case and the letters of the page's languages (rereading_case.cpp) --------------------------

int walk_classic_words(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(RnnWord&, const std::u16string&, const std::u16string&)>& change);
int take_from_classic_words(RnnReading& reading, const std::u16string& classic,
    const std::function<std::optional<std::u16string>(const std::u16string&, const std::u16string&)>& taken);

// The reader's word and the classic one are letter for letter alike but where `may_differ` lets the
// two letters differ, and differ somewhere.
template <typename MayDiffer>
bool differ_only_where(const std::u16string& read, const std::u16string& word, MayDiffer may_differ)
{
    if (read.size() != word.size())
        return false;
    bool any = false;
    for (size_t k = 0; k < read.size(); ++k) {
        if (read[k] == word[k])
            continue;
        if (!may_differ(read[k], word[k]))
            return false;
        any = true;
    }
    return any;
}

// A letter put in at a place of a word: one of the changes a rule tries.
struct LetterChange {
    size_t at;
    char16_t letter;
};

std::optional<LetterChange> sole_known_change(
    std::u16string word, const std::vector<LetterChange>& tries, const std::function<bool(const std::u16string&)>& known);

// ---- Look-alike letters the lexicon settles (rereading_lookalikes.cpp) --------------------------

// What opens a word before its first letter: quotation marks and brackets.
constexpr std::u16string_view OPENING_MARKS = u"\"'([{\u00AB\u00BB\u2018\u2019\u201A\u201C\u201D\u201E\u2039\u203A";

bool ends_sentence(const std::u16string& word);

// ---- The classic word kept where the lexicon knows it (rereading_known_words.cpp) ---------------

std::vector<size_t> common_sequence_places(const std::u16string& a, const std::u16string& b);

// A reader's word beside the classic word in its place, each with the span between its marks.
struct PairedWord {
    std::u16string text, classic;
    size_t a, b, ca, cb;
};

int keep_from_paired_words(RnnReading& reading, const std::u16string& classic, bool tailFirst,
    const std::function<bool(RnnWord&, const PairedWord&)>& keep);

// ---- The tests that put a classic word in doubt (rereading_doubt.cpp) ---------------------------

// The pieces the classic engine cuts a d into: its bowl and its stem, read c and l or c and j.
constexpr std::array<std::u16string_view, 2> kSplitD = {u"cl", u"cj"};

// Marked letters the classic shapes take for each other in small print: an a and an e under one
// accent, and an a under a ring or a diaeresis (the ring's hole closes into two dots).
constexpr std::array<std::pair<char16_t, char16_t>, 5> kSwapped = {{
    {u'\u00E1', u'\u00E9'}, {u'\u00E0', u'\u00E8'}, {u'\u00E2', u'\u00EA'}, {u'\u00E5', u'\u00E4'},
    {u'\u00C5', u'\u00C4'},
}};

// ---- The acceptance test (rereading_acceptance.cpp) ---------------------------------------------

// The classic weight a character above which a reading doubts itself.
constexpr double DOUBT_WEIGHT = 50;

// The reader's character in the place of a classic reject or tilde: better than even.
constexpr double UNKNOWN_PLACE_LEAST = 0.5;

std::vector<std::pair<int, int>> ink_runs(std::vector<std::pair<int, int>> blobs);
// Each word's blobs as runs of ink (ink_runs), the words without blobs left out.
std::vector<std::vector<std::pair<int, int>>> words_ink_runs(const std::vector<std::vector<std::pair<int, int>>>& words);
int median_letter_gap(const std::vector<const std::vector<std::pair<int, int>>*>& words);
bool is_digit_lookalike(char16_t digit, char16_t letter);
std::u16string joined(const std::vector<std::u16string>& words, size_t from, size_t to);
std::u16string stem_before_bracketed_ending(const std::u16string& w);
std::u16string with_note_number(const std::u16string& under);

} // namespace rereading
