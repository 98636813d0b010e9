// Figures: raised figures and note numbers, figures and letters read for each other, codes,
// ordinals and Roman numbers, a number and its unit.
#pragma once

#include "reading/reading.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace rereading
{

// The reader's least and mean probability over the reading's characters but those `figured`
// (the reading after keep_classic_raised_figures and read_raised_figures_alone) gave a figure's
// place to: a figure read as a mark, given back after the reading is taken, asks no confidence of
// the reader ("Maschinenwörter°." for "Maschinenwörter2."). The reading's own where none was.
struct ReaderConfidence {
    double least = 1, mean = 1;
};


// The decision's rules for codes and ordinals in the reading's words (letter by letter) and its
// text: a code's tilde or en dash between its parts is the hyphen and a part of capitals takes I
// for the one at its start (vek_dec_code_parts); a number before an ordinal suffix or a time's h
// takes 1 and 0 for l, I and O (vek_dec_ordinal_digits); a version's v read as the Greek nu is
// the v (vek_dec_version_v); a stroke alone after a decimal quantity is the litre's l
// (vek_dec_litre_sign) and a mark before C or F after a number the degree sign
// (vek_dec_degree_sign); an account number's country code takes I for a one (vek_dec_country_code).
// Returns how many words changed.
int settle_codes_and_ordinals(RnnReading& reading, const uint8_t* charset);

// A Roman number of the classic line (VI, XIV: an I and a letter besides, as its value is
// written) that the reader reads with a one or an l for its I ("V1") keeps the classic I: the
// reader, knowing figures beside letters, takes the stroke after a capital for the one. The
// count of words changed.
int keep_classic_roman_numbers(RnnReading& reading, const std::u16string& classic);

// A comma or period the classic text holds between two digits ("4,7", "8.5") that the reading
// left out between the same two digits of one word, put back between them: the reader loses a
// small mark between figures (its tail at the picture's foot, a number alone in a table's cell),
// which the classic engine reads as a blob of its own. The texts are matched as by
// keep_classic_doubled_marks.
// Returns how many went back.
int keep_classic_marks_between_digits(RnnReading& reading, const std::u16string& classic);

// A manual's section number in brackets after a name ("printf(1)") that the reader read as the
// letter it looks like ("printf(l)"), where the classic word in its place has the figure: the
// classic figure. The reader, trained on words, takes the stroke between brackets for a letter.
// Returns how many words were kept.
int keep_classic_section_numbers(RnnReading& reading, const std::u16string& classic);

// A note's number 1 after a word's period that the classic engine read as the digit or as a
// stroke letter (t, l, I) where the reader read a quote, the word otherwise the same: the digit
// ("fichier.l" and "fichier.'" for "fichier.1"). The reader, trained on quotes after sentences,
// takes the raised stroke for one; the classic shapes see its foot. Returns how many were kept.
int keep_classic_note_numbers(RnnReading& reading, const std::u16string& classic);

// A line's first word that the classic engine read as the figure one alone or before a period or
// a closing bracket (a list's number, "1." before "Exit status"), where the reader read a small l
// or a bracket or bar in its place, the marks after it the same ("l.", "["): the classic figure.
// A lone stroke opens no line's words but a number; the reader, trained on words, takes it for a
// letter, and on a fax's broken print for a bracket. Only on a line read whole, the classic's
// words after it. Returns 1 where it was kept.
int keep_classic_list_number(RnnReading& reading, const std::u16string& classic);

// An option's stroke letter the classic engine read (the l of "-l", the I of "-I") where the
// reader read the digit 1 or a mark of a stroke ("-1", "-!", "-]"), the option otherwise the same:
// the letter. The reader's steps see a stroke either way; the classic shapes saw the letter's
// foot and serifs. Returns how many were kept.
int keep_classic_option_letters(RnnReading& reading, const std::u16string& classic);

// A note's raised figure (1 to 9) that the classic engine read after a word's letters (three, or
// two before a sentence's mark), before its sentence marks, where the reader read a quote, a degree
// sign or another mark in its place or passed over it, the word otherwise the same ("gesandt'."
// and "sollen?." for "gesandt4.", "sollen2."): the classic word. The reader, reading the line at
// its letters' scale, takes the small raised figure for the mark it looks like; the classic shapes
// read it at its own size. With the image read, only where its ink there is a raised figure's
// (holds_raised_figure): a quote the classic shapes took for a 9 or a 1 stays. A figure after a
// unit's symbol of one or two letters with no sentence mark after it, or after a number ("m2",
// "km2", "103" in the classic text; "is5." is a note's) is a power: where the image holds a raised
// figure there, read as a mark, passed over or read as the figure, it is written as the
// superscript figure ("m²", "10³"); without the image it is left as read. A note's period under
// its figure that the reader read as a comma or question mark (the figure's tail or a 2's curve
// over it), the figure read as a mark or as itself, is the classic period ("bereit2?" and
// "aktiviert>," for "bereit2.", "aktiviert5."). Returns how many words changed.
int keep_classic_raised_figures(RnnReading& reading, const std::u16string& classic, const LineImage* image = nullptr);

ReaderConfidence confidence_beside_given_figures(const RnnReading& reading, const RnnReading& figured);

// Each word of the reading that ends in a note's figure (one the reader's line passed over or read
// as a mark, read alone by read_raised_figures_alone) and a comma or question mark where the
// classic word of the same letters and length ends in a period: the period, which the reader took
// for another mark under the figure's foot ("werden8," for the classic "werden&."). So is a word
// of letters ending in a small one and a note's figure right after them where the classic word
// holds those letters, a period and one character more: the note set after the sentence's period
// ("fichier1" for the classic "fichier.l"; "FICHIER1" is a numbered word). Returns how many
// words changed.
int keep_classic_periods_under_read_figures(RnnReading& reading, const std::u16string& classic);

// The figures `give` gives a copy of the classic words (one character a blob, as
// settle_classic_letters gives them) taken into the words whose blobs hold them, one for one: a
// figure put in where the classic shapes read nothing has no blob and is left out. Returns how
// many words changed.
int take_figures_in_blobs(RnnReading& classic, const std::function<int(RnnReading&)>& give);

// Each classic word (one character a blob, as settle_classic_letters gives it) that ends in a
// power's figure as keep_classic_raised_figures tells it (10³, km²), the figure's blob the ink of
// a raised figure (holds_raised_figure) and the one before it not: the figure written as the
// superscript one, where the classic shapes read its shape alone and not its place ("103" for
// 10³). Its text follows. Returns how many words changed.
int settle_classic_raised_powers(RnnReading& classic, const LineImage& image);

// Each raised figure of a note's number or a power (as keep_classic_raised_figures tells them)
// that the reading holds as one or two marks, or passed over before a sentence's mark, with the
// image's ink there a raised figure's (holds_raised_figure) that `reader` reads alone, at its own
// size, as one figure 1 to 9 and surely (each character at one half or more): that figure in its
// place ("werden°." for "werden8."), a power's written as the superscript figure. The reader,
// reading the whole line at its letters' scale, sees too little of so small a figure. So is a
// lowered figure (holds_lowered_figure) the reader passed over after a capital of a word of two to
// four capitals, a formula's (H₂O, CO₂), or between two of them a face's subscript set on the line
// (holds_small_figure_on_line), or one it took for a comma or period between two capitals (H,O):
// written as the subscript figure. Returns how many words changed.
int read_raised_figures_alone(RnnReading& reading, const LineImage& image, LineReader& reader);

// Each word of two capitals or more whose character after its capitals the reader read unsurely
// (under 0.8), its picture read alone as it is: where that reading gives a figure after the
// capitals in the place of an unsure character, and changes no other character but unsure capitals
// for capitals, it is taken (a name's figure the reader took for a mark or a letter, "FILE)" read
// alone "FILE1", "KÉPI" read alone "RÉP1"). Returns how many words changed.
int read_figures_after_capitals_alone(RnnReading& reading, const LineImage& image, LineReader& reader);

// Each comma or period the reader read as a word of its own after a word's letter or figure,
// where the first ink after that word (in the blank, or in the mark's box, which the reader
// stretches over the ink it passed over) is half as tall as the word's last character at least,
// read alone from that ink on as read_capital_words_alone reads one: where the first reading so
// is one to three figures and the mark, the figures go before it ("ist ," read alone "0," for
// "ist 0,"): no print sets a space before either, and the reader, reading the whole line, passes
// over an old style zero beside a blackletter's o's. Returns how many words changed.
int read_lost_figures_before_marks_alone(RnnReading& reading, const LineImage& image, LineReader& reader);



// A figure and a letter the two readings of a word put in one place, where no print draws the
// two alike (the T of "PT1091" read as a one, the 4 of "4e" read as the d of "de"): the classic
// word, where it is an ordinal (its figures' place) or a code of two capitals or more before its
// figures (its letters' place), the rest of the two words the same. The classic shapes do not
// take a T for a one; the reader, trained on words and numbers, reads its neighbours into it.
// Look-alikes (0 and O, 1 and l, 5 and S) are left to the rules that know them. Returns how
// many were kept.
int keep_classic_unlike_figures(RnnReading& reading, const std::u16string& classic);


// A name of capitals the lexicon knows (`known`), two at least, that the reader closes with an
// exclamation mark where the classic shapes read one stroke there (a one, I, l, a bar or a
// bracket: "FICHIER!" against "FICHIERI"), the rest of the word alike: the name numbered by a one
// ("FICHIER1"). The classic shapes cut an exclamation mark's dot apart from its stem; one stroke
// to the foot is the figure, which the reader, trained on words, takes for the mark. Returns how
// many were kept.
int keep_classic_numbering_one(
    RnnReading& reading, const std::u16string& classic, const std::function<bool(const std::u16string&)>& known);

// A web address's scheme (before ://) and its path's ending (after its last dot) one letter from
// one of the common ones, and from no other, made that one ("hftps://" for "https://", "ch3.htrml"
// for "ch3.html"): the reader, trained on words, takes an address's letters for a word's, while
// addresses open and end with these few. The host's own ending stays (.ph is no .php). The
// count of letters respelt.
int settle_web_address_words(RnnReading& reading);



// A word of one small o, marks aside, whose ink rises a sixth of the small letters' height over
// them, twice as far as the line's o's inside words at least, and stands on the baseline made the
// figure 0: the reader takes a face's round zero for the letter ("o, 1" for "0, 1"), and no small
// o rises so. Its text follows. The count changed.
int settle_lone_o_read_as_zero(RnnReading& reading, const LineImage& image);

// A word of one figure 0, marks aside, after a word of letters and before one or the line's end, whose ink is as tall and as
// wide as the line's o's inside words and rises no higher, made the letter o where the lexicon
// holds o as a word, or between two letters alone (a list of letters: „d“, „0“, „u“): the reader
// takes a face's small round o for the zero ("firma, 0" for "firma, o" in OCR-A, whose zero stands
// as tall as its capitals). Its text follows. The count changed.
int settle_lone_zero_read_as_o(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// A word of one capital O, marks aside (no hyphen: an option's letter), between words holding
// small letters, where the classic word at its place (both edges within half its height) is a
// lone 0 and the O's ink is four fifths of its height wide or narrower, made the figure 0: the
// reader takes a zero alone in a sentence for the letter ("är O om" for "är 0 om", an exit
// status), where the classic shapes and the narrow ink tell the figure. Its text follows. The
// count changed.
int settle_lone_capital_o_read_as_zero(
    RnnReading& reading, const LineImage& image, const std::vector<ClassicWordBox>& classic);


// A 2, a 3 or an 8, the one figure of a word of letters, beside a small letter ("x2", "p8") or,
// amid words of small letters, before the period or hyphen joining it to a letter of its word
// ("(2.B." for "(z.B.", "2-suffix"; there at the top of the line's round small letters too, three
// at least), whose ink's top stands at the small letters' top made the small z, or for the 8 the
// s: a figure rises over them, where a roman z stands at their height, a blackletter's, hanging
// under the baseline, reads as a 3, and a blackletter's round s drawn as an 8 (Jessen's) stands
// within them. Only on a line whose words of figures alone show figures rising over the small
// letters (a face's figures set at their height leave it). Its text follows. The count of letters
// changed.
int settle_small_z_read_as_figure(RnnReading& reading, const LineImage& image);

// The figure the reader read in one step with a letter, on that letter's one blob of ink, made
// nothing where it is the one figure of a word of letters (two at least) and looks like one of
// the letter's own strokes: a 3 or a 2 for a blackletter z's tail under the baseline or an ß's
// closing bow ("3zu" for "zu", "xz2", "daß3"), or the figure the letter itself looks like. Its
// text follows. The count of figures dropped.
int drop_figures_read_with_their_letters(RnnReading& reading);

// Each quote, apostrophe or asterisk of a reading that ends its word after a letter, a period or a
// bracket, whose ink in the image read stands wholly above the small letters' middle, at least four
// fifths of their height tall and no more than two thirds as wide as tall, made the digit one: a
// footnote's raised mark ("file.1"), which the reader, at its line's scale, reads as the apostrophe
// it looks like (as an asterisk when heavy ink runs its flag into its stem); an apostrophe or a quote
// is half the small letters' height, an asterisk as wide as tall. So is the reading's first
// character, a tick of its own or before the first word's letters, with such ink: the raised number
// a footnote opens with ("¹ Exit with"), made a word of its own. Its text follows. The count changed.
int settle_raised_ones(RnnReading& reading, const LineImage& image);

// Whether the columns left..right of the image read hold, wholly in the upper half of the small
// letters' rows and above, ink standing alone that is two thirds of their height tall or more: a
// raised figure, not a quote's tick or an apostrophe. Its ink's box into `figure` when given.
bool holds_raised_figure(const LineImage& image, int left, int right, RnnBox* figure = nullptr);

// Whether the columns left..right of the image read hold, below the small letters' upper quarter
// and down past their line, ink standing alone that is half their height tall or more: a lowered
// figure (a formula's H₂O), not a comma. Its ink's box into `figure` when given.
bool holds_lowered_figure(const LineImage& image, int left, int right, RnnBox* figure = nullptr);

// Whether the columns left..right of the image read hold ink standing alone whose top stays a
// sixth of the small letters' height below theirs, that stands on their line (or below it) and
// is half their height tall or more: a face's subscript figure set on the line (H₂O).
bool holds_small_figure_on_line(const LineImage& image, int left, int right, RnnBox* figure = nullptr);

// Each zero of a code's part of figures and look-alike capitals (9582-6533-B, ZIB2-O00O) whose
// ink in the image read is a fifth wider than the code's other figures (2 to 9, two at least)
// or more, and of their height, made the capital O where the page permits it; and, in a code that
// then holds such an O, each O no wider than those figures made the zero. Faces set their
// figures to one width and draw the O as wide as a circle, where the reader, seeing figures
// around it, reads the round letter as the zero; a fixed pitch face draws the two alike, and its
// code keeps what was read. Its text follows. The count of characters changed.
int settle_round_letters_in_codes(RnnReading& reading, const LineImage& image, const uint8_t* charset);


std::vector<std::pair<int, int>> ink_runs(std::vector<std::pair<int, int>> blobs);

// Each word's blobs as runs of ink (ink_runs), the words without blobs left out.
std::vector<std::vector<std::pair<int, int>>> words_ink_runs(const std::vector<std::vector<std::pair<int, int>>>& words);

int median_letter_gap(const std::vector<const std::vector<std::pair<int, int>>*>& words);

std::u16string with_note_number(const std::u16string& under);

} // namespace rereading
