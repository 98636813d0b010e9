// The letters and words of a reading as the rules see them (words.cpp).
#pragma once

#include "reading/reading.h"

#include "base/median.h"
#include "text/EditDistance.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace rereading
{

// A letter of the Latin, Greek or Cyrillic alphabets and their kin, as words are spelled with.
bool is_letter(char16_t c);

// Where the word's letters begin and end, the marks at its ends aside; and the word so cut.
std::pair<size_t, size_t> span_between_marks(const std::u16string& word);

std::u16string trimmed_of_marks(const std::u16string& word);

// The log-likelihood of a text under a line's activations: the log of the sum over every
// alignment of its characters to the frames (blanks between, a character held over frames, a
// blank between two equal ones) of the product of the labels' probabilities. -infinity where
// the text holds a character the alphabet lacks or cannot fit the frames.
double ctc_log_likelihood(const LineActivations& view, const std::u16string& text);

// Of the readings of one line, the one its views support best together: the highest sum over the
// views of its log-likelihood under each, plus its own `prior` (the lexicon's say; none: 0 each).
// The first on a tie, and the first where any reading cannot be weighed under some view.
size_t best_supported_reading(const std::vector<std::u16string>& readings, const std::vector<LineActivations>& views,
    const std::vector<double>& prior = {});

SplicedReading spliced_reading(const std::vector<const RnnReading*>& readings,
    const std::vector<std::pair<int, int>>& origin, const std::vector<LineActivations>& views,
    double knownLetterGain, const KnownWord& known = {});

// One word's part of it, `knownLetterGain` a letter after its first where it was read through them.
double word_lexicon_say(const RnnWord& word, double knownLetterGain);

// Its part in the splice of a line's views: where `known` knows its letters between their marks,
// `knownLetterGain` each after the first of those letters, however its view's search read it;
// else word_lexicon_say.
double spliced_word_say(const RnnWord& word, double knownLetterGain, const KnownWord& known);

// Ordinary characters inside a word: letters, digits, ' - . and anything outside printable ASCII.
bool is_consistent_word(const std::u16string& text);

// A word of small letters, a capital first at most, three letters or more, the punctuation around
// it aside.
bool is_plain_small_word(const std::u16string& text);

LexiconCount lexicon_count(const VekError* error, const void* lexicon, const std::u16string& text);

// Three letters or more, all capitals but a final small s: a plural of a word in capitals
// (FICHIERs, SOURCEs, URLs), which lexicon_count looks up as the word in capitals.
bool is_capitals_plural(const std::u16string& word);

// A word of capitals ending in S (punctuation around it aside) that may be such a plural: the
// classic shapes of s and S differ by their size alone, which the word's capitals around it
// decide. Doubtful: the reader sees the s beside the capitals' height.
bool has_plural_s_twin(const std::u16string& word);

// A word with both letters and digits: doubtful when the lexicon does not know it.
bool mixes_letters_and_digits(const std::u16string& text);

// The letter without its diacritic (é: e, Ç: C; a Greek small vowel without its tonos, ё: е); any
// other character is itself.
char16_t bare_letter(char16_t c);// A classic word with one letter foreign to `languages` whose mark is one stroke over it (Û, Ù, î

// A word of Greek capitals, two letters or more, without the tonos of its letters: print sets
// words in capitals without accents, and the lexicon beam, whose lexicon capitalizes its accented
// words letter by letter, reads "ΠΗΓΉ" for "ΠΗΓΗ". Any other word is kept as it is.
std::u16string drop_tonos_of_capitals(const std::u16string& word);

// The look-alike letters of old-style figures in a number made digits: in each run of letters and
// digits, the letters between two digits, all look-alikes ("1o39", "3s1"), and a run's last letters
// after its digits when all are o ("1o", "40o": a small 0). The letters a number is written with
// stay (the plural "1870s", the ordinal "1st", a page's side "619b", the format "4to"), as do
// letters before a run's first digit ("M5s", "A4"): there the word, not the number, is misread;
// unless they are small look-alikes before a run that is a number without them ("s64", "g1").
// Capitals before the digits stay ("O2").
std::u16string figures_of_number(const std::u16string& word);

// The text with its superscript figures one to three (m², 10³) written as the plain ones: the
// re-reading's rules take a raised figure from the classic text as the figure the shapes read and
// judge by its place what it is (keep_classic_raised_figures).
std::u16string with_plain_powers(std::u16string text);

// The text with each ellipsis glyph (U+2026) written as three periods: the reader spells the
// glyph's dots as periods, so a line is judged on its letters as before the classic decision
// told the glyph from three periods; keep_classic_ellipses puts the glyph back.
std::u16string with_periods_for_ellipses(const std::u16string& text);

// A word of one letter, at most a clause's marks after it ("a", "и,"): no quote, bracket or dash
// about it that would make it a name or an option, no period that would make it an abbreviation
// (p., v.), which mixed text writes in its other alphabet as often as not.
bool is_lone_letter(const std::u16string& word);

// All three over every word of a reading, its characters and its text; a lone letter's look-alike
// is folded to the line's alphabet (the reader's own gives no alphabet to one letter).
void fold_look_alikes(RnnReading& reading);

// The reading's text spelled again from its words' characters, one space between words.
void spell_from_words(RnnReading& reading);

// A rule's count of changes, the reading spelled anew from its words when it changed anything:
// what the rule runner does after each rule, for a rule that another calls.
int respelled(RnnReading& reading, int changed);

// The text spell_from_words gives the reading.
std::u16string spelled_text(const RnnReading& reading);

// Word k of the reading joined with the word after it (its characters after k's, its box taken in);
// the reading's text is not spelled again.
void join_with_next_word(RnnReading& reading, size_t k);


// Each run of lone letters (four at least, marks after them aside) whose whole the lexicon does
// not know, split into words where the gap between two letters is over 3/2 of the run's median
// gap, or after a letter's marks: every word of two letters or more joined where `known` knows
// them all, the small letters drawn as their capitals (v, o, s...) among two capitals or more
// made capitals. Capitals letter-spaced over a heading ("N O T A v E R R À" for "NOTA VERRÀ"): the
// reader reads them one by one, the letter gaps against the run's word gaps tell the words. The
// count of runs joined.
int join_tracked_words(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);

// `text`, as long as the word's letters, written back into its characters letter by letter:
// each character keeps its number of letters.
void set_letters(RnnWord& w, const std::u16string& text);

std::u16string without_spaces(const std::u16string& t);

bool same_text(const std::u16string& a, const std::u16string& b);

// The same words in the same order, breaks of several spaces alike to one.
bool same_words(const std::u16string& a, const std::u16string& b);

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

// The middle of the values (the upper of the two middles of an even count), T() of none: the
// one median the rules and the ink take of widths, heights, gaps and tones.
template <typename T>
T median_of(std::vector<T> v)
{
    return common::upper_median_or(std::move(v), T());
}

// The least number of letters put in, taken out or changed that make `a` into `b`.
inline size_t letter_changes(const std::u16string& a, const std::u16string& b) { return common::edit_distance(a, b); }

void respell_word(RnnWord& w, const std::u16string& text);

std::u16string joined(const std::vector<std::u16string>& words, size_t from, size_t to);

} // namespace rereading
