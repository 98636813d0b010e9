// Case: capitals and small letters of one shape, small capitals, the capital I, a sentence's
// opening capital, and capitals read again alone.
#pragma once

#include "reading/reading.h"

#include <functional>
#include <string>

namespace rereading
{

// A lone letter between marks read as the capital of a small letter of its shape («S» for «s»),
// on a line mostly of small letters, whose ink tops out at the small letters' height: the
// reader, with no letter beside it in its word, loses its size. Returns how many changed.
int settle_lone_twin_capitals_by_ink(RnnReading& reading, const LineImage& image);

// Whether the reading differs from the classic words (`classic`) only where it reads a small
// letter for the classic capital of its shape (x for Х, in its own alphabet too), in words that
// hold figures, each such letter's ink topping out well below the figures' beside it: a code's
// small letters the classic templates read as capitals («ХХ01» for «xx01»), which the ink's
// height tells where the lexicon knows neither.
bool reads_small_twins_below_figures(const RnnReading& reading, const LineImage& image, const std::u16string& classic);

// Each word of the reading that is a classic word but for capitals the classic engine read as
// small letters of the same shape (и И, с С, o O) takes the classic word's small letters: the
// reader, scaling the line to its rows, loses the letters' size ("ИЛИ" for "или" beside
// capitals), which the classic engine measures against the line's baseline. So does a capital
// whose small twin has a look-alike in the classic letter's alphabet (C over с), in the reader's
// alphabet: the classic templates of a Greek or Cyrillic page hold no Latin letter. Its capitals
// of such letters are not taken: its decision makes them capitals beside capitals ("AUto",
// "SOURCES").
// Classic words matched in order, each once, a few on at most. Its text follows. Returns how many
// words changed.
int keep_classic_case(RnnReading& reading, const std::u16string& classic);







// The capital that opens a word of a capital and small Latin letters, four letters or more, that
// `known` does not know, made the one other Latin capital (A to Z, Latin-1's with a mark) that
// makes it a word `known` knows, where only one does and the reader was unsure of the capital:
// the swash and blackletter capitals of faces it never saw read as others ("Xusgabe" for
// "Ausgabe", "Gxit" for "Exit", a Greek "Άrgument" for "Argument"). A capital the reader was sure
// of is settled too where the classic text, read in as many words, opens the word in its place
// (quotes and brackets aside) with another letter ("Dlease" beside the classic "l)tas" for
// "Please"; not pieces, "/\/\eep" for "Meep", but in a sentence's first word whose small letters
// the reader read sure: ":rit" for "Exit"): the reader reads a face it never saw as confidently
// wrong as right, and only the two readings agreeing confirm it. The reading's first word opens a
// sentence where `firstOpensSentence` says so, any other where the word before ends with a
// period, a question or an exclamation mark. A known word the classic text, in as many words, spells alike but for another capital, a
// known word too, takes the classic capital where the reader was unsure of its own ("Hingabe"
// beside the classic "Eingabe"): the lexicon cannot tell them apart. Returns how many words changed.
int settle_opening_capitals(RnnReading& reading, const std::function<bool(const std::u16string&)>& known,
    const std::u16string& classic = {}, bool firstOpensSentence = false);



// Each word of capitals (four or more, figures after them at most: FILE2) that the lexicon does
// not know, its capitals alone neither, and that the reader read unsurely (a character under 0.8),
// read alone: the image's columns under its characters, then those with half the blank to each
// neighbour word, each as it is, a quarter wider and, where the line's stems stand sharper in
// columns so (an italic's), made upright from two slants, in turn. The first reading of one word of
// capitals whose capitals the lexicon knows, as long as the word or up to three characters longer
// and holding half its characters in their order, is taken, the word's marks kept ("GXATTE," read
// alone "GARANTIE"). A script face's swash capitals run their tails under their neighbours, which
// the reader, reading the whole line, takes for other letters; a word of capitals with a figure
// among them is so re-read too ("BE9T1D2"). Returns how many words changed.
int read_capital_words_alone(
    RnnReading& reading, const LineImage& image, LineReader& reader, const std::function<bool(const std::u16string&)>& known);

// Each word of capitals (two or more, figures after them at most) with square brackets or bars among
// them, one read unsurely (under 0.8), and periods at most besides, read alone as
// read_capital_words_alone reads one: the first reading of a word of three capitals or more that
// the lexicon knows, figures after them at most, as long as the word or shorter by two characters
// at most, is taken, the word's marks kept: the reader takes a blurred capital's plain stem for a
// bracket, an L's foot for a period after it ("F[[.E1" for FILE1, read alone "FILE1"). Returns how
// many words changed.
int read_capitals_read_as_stem_marks_alone(
    RnnReading& reading, const LineImage& image, LineReader& reader, const std::function<bool(const std::u16string&)>& known);

// Each word of a capital and small letters that the lexicon does not know, its capital read unsurely
// (under 0.8), read alone as read_capital_words_alone reads one: the first reading that changes
// only that capital and makes a word the lexicon knows gives its capital ("Wo" read alone "No"):
// a swash capital reads as another, and of a short word the lexicon knows several twins, which
// its ink alone tells apart. Returns how many words changed.
int read_opening_capitals_alone(
    RnnReading& reading, const LineImage& image, LineReader& reader, const std::function<bool(const std::u16string&)>& known);


// Each capital I opening a word's first run of letters (three at least, the second small) with a
// dot over it, a blot of its own over the small letters in the I's share of its character's
// columns (no capital I has one), made the i where the lexicon (`known`) knows the word so: the
// reader, at its line's scale, takes a heavy face's i, its dot close over a serifed stem, for the
// capital ("»dpkg-dev« Installiert" for "installiert"). Its text follows. The count of words
// changed.
int settle_dotted_capital_i_by_ink(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// Each L opening a run of small letters (three at least) of a reading's word, not its first nor
// one after a sentence's end, that the lexicon (`known`) knows with an l, whose foot curls out to
// the right (its two lowest rows starting right of the stem by half the stem's width and two
// columns at least), made the l: a sans face whose l's tail curls out as an L's bar reads L to the
// classic shapes at a word's start ("Linhas" for "linhas"), where an L's bar meets its stem
// square. Its text follows. The count of words changed.
int settle_curled_capital_l(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// The reading's first character read as a one, a bracket or a bar, before letters: within its word
// before the letters of a short word a capital I opens (It, Il, Ils, In, Is, If, Im, Ich), or a word
// of its own before a word of two small letters or more (I de); whose ink in the image read is a
// capital I's plain stem (no one's flag, no bracket's bars, no bar's descent), made the capital I.
// Its text follows. The count changed (0 or 1).
int settle_opening_capital_i(RnnReading& reading, const LineImage& image);


// The letters of a word whose ink, a blot of its own, stands within the small letters' rows (no
// stem rising over them nor descending under them) shaped as the small capital of another made
// that letter, where one such spelling alone makes a word the lexicon (`known`) knows, even
// where it knows the word as read: a b or a p closing one counter down its height is a small D,
// the d ("pe" and "be" for "de", "stanbarb" for "standard"); an r whose top reaches as far to
// both sides of its stem is a small T, the t, and one with an arm apart from its top bar about its
// middle a small F, the f, and a d or an a whose round bowl holds a tail across its lower half a
// small Q, the q, in a word not known as read ("sranbard" for "standard", "spécirié" for
// "spécifié", "chaaue" for "chaque"). A face of small capitals
// draws those letters so, which the reader takes for the ones it knows without their stems, or
// with a flag for a bar. Its text follows. The count of words changed.
int settle_small_capitals_read_as_letters(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

} // namespace rereading
