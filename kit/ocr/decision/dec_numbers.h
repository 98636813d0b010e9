#pragma once
// Look-alike marks and letters settled in the text of a chosen word that is no lexicon word and
// holds digits: codes of parts between hyphens (INV-2027-9795), ordinals (21e, 10th, 3-й) and
// times written with an h (9h15). Texts are UTF-16 and changed in place, one character for one;
// a character is written only where the page's characters permit it (no character set: all are).
#include "vek_page_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class VekError;
struct stt_al;

// One text a blob's shape may stand for, with its weight against the shape (0 best).
struct DecShapeText {
    std::u16string text;
    int weight = 0;
};

extern "C++" {
// In a piece of alphanumeric parts joined by hyphens, tildes or en dashes, one part with a digit
// at least: a tilde between two parts is the hyphen (the shapes read a blurred hyphen's wave);
// an en dash is the hyphen when the piece has two joints or more or a part with a letter (an en
// dash between two numbers alone is a range: 1990–2000). A part of capitals, two at least, after a
// 1, l or stroke is a word of capitals whose I the shapes read as the one (1NV-2027-9795). 1 when
// the text changed, else 0.
int vek_dec_code_parts(std::u16string& text, const uint8_t* charset);
// A piece made of a number and an ordinal suffix of the kit's languages (21e, 3le read for 31e,
// 1Oe for 10e, 2lst), or a time with an h between its hours and minutes (9hl5): the small l, the
// capital I and the stroke in the number are the one, the capital O the zero. 1 when the text
// changed, else 0.
int vek_dec_ordinal_digits(std::u16string& text, const uint8_t* charset);
// Whether the word is a number of `digits` digits or more and an ordinal suffix of the kit's
// languages (10th, 1er, 2e, 3º, 2:a, 1ος, 3-й), with marks around it (closing marks after).
bool vek_dec_is_ordinal(const std::u16string& text, size_t digits = 1);
// A version number's v read as the Greek small nu (\u03BD2.7.15): a piece of a nu and then digits
// and points only is the Latin v, where the page permits it. Greek writes no digit against a
// letter, and the shapes of the two are one. 1 when the text changed, else 0.
int vek_dec_version_v(std::u16string& text, const uint8_t* charset);
// A dash standing for a file before a clause's end ("FILE is ~, read") that the shapes read as a
// tilde, a blurred hyphen's wave: a word of a tilde and closing marks only is the hyphen there, as
// no text sets a tilde alone before a comma. So is a tilde alone between quotation marks („~“, the
// dash named as a file), and one ending the last word of a line (`lineEnd`) after a letter or a
// quotation mark, the hyphen of a word broken over the lines. 1 when the text changed, else 0.
int vek_dec_lone_dash(std::u16string& text, const uint8_t* charset, bool lineEnd = false);
// The ordinal indicator of a number (3º, 20ª) the shapes read as a letter: after the word's
// digits, its last character but closing marks, set raised (its foot above the digits' feet by a
// third of their height or more) and read as a round letter or digit (o, O, 0, Q: º) or an a (ª),
// where the page permits the indicator. With `rings`, where the page's languages write the
// indicators and no unit of temperature follows, the degree sign read there is the masculine
// indicator as well: their shapes are both a raised ring, and set close after a number without
// a unit these languages mean the ordinal (1º, 18º). Its position in `texts` and the indicator,
// or -1.
std::pair<int, char16_t> vek_dec_raised_ordinal(const std::vector<std::u16string>& texts,
                                                const std::vector<vek_rect>& rects, const uint8_t* charset,
                                                bool rings = false);
// The power of a unit of length (m², km³) the shapes read as the figure: a word of a unit's
// symbol (m, cm, mm, km, dm, and their Cyrillic forms) and a 2 or a 3, then closing marks only,
// its figure set raised (its foot above the letters' feet by a third of the small letters' height
// or more), where the page permits the superscript figure. Its position in `texts` and the
// superscript figure, or -1. A figure on the line after a unit is a code's (M2 screws, A3 paper).
std::pair<int, char16_t> vek_dec_raised_power(const std::vector<std::u16string>& texts,
                                              const std::vector<vek_rect>& rects, const uint8_t* charset);
// Whether one of the languages of the lexicons writes the ordinal indicators (º, ª).
bool vek_dec_writes_ordinal_indicators(const std::vector<int>& languages);
// An account number's country code whose I the shapes read as a one (1T60 for IT60, as an IBAN
// opens): a piece of a one, l or stroke, a capital that follows I in a country code (E, L, Q, S,
// T), two check digits and then digits and capitals only takes the I, where the page permits it.
// 1 when the text changed, else 0.
int vek_dec_country_code(std::u16string& text, const uint8_t* charset);
// Whether the word is a decimal quantity: digits, a decimal comma or point and one to three
// digits, an opening bracket before them at most (16,8, (4,7, 0.75).
bool vek_dec_decimal_quantity(const std::u16string& text);
// A litre's l set apart after its quantity ("16,8 l") that the shapes read as another stroke (a
// one, a capital I, a bar, a bracket, the Greek or Cyrillic capital I): a word of one stroke and
// closing marks after a decimal quantity is the l, where the page permits it. A decimal number
// is seldom followed by a lone one, which a list of numbers parts with commas. 1 when the text
// changed, else 0.
int vek_dec_litre_sign(const std::u16string& before, std::u16string& text, const uint8_t* charset);
// A temperature's degree sign set apart after its number ("85 \u201CC") that the shapes read as a
// quotation mark or a prime: a word of such a mark and C or F, closing marks after them, after a
// number (figures, a decimal part, a sign or a bracket before them at most) takes the degree
// sign, where the page permits it. 1 when the text changed, else 0.
int vek_dec_degree_sign(const std::u16string& before, std::u16string& text, const uint8_t* charset);
// Whether the text holds a code: alphanumeric parts joined by hyphens, tildes or en dashes, two
// at least, one with a digit (9582-6533-B, BZ05-218Z, 978-0-29-124516-8).
bool vek_dec_is_code(const std::u16string& text);
// Whether the text holds a code whose figures may all have been read as the capitals drawn like
// them: parts of two characters or more joined by hyphens, tildes or en dashes, each character a
// figure or one of O, I, S, Z, B, G and the stroke l (ZIZS-OSIZ for Z1Z5-O5lZ). Its strokes are
// settled by their ink as a code's are; the words of these capitals alone are few.
bool vek_dec_is_lookalike_code(const std::u16string& text);
// A character of a code's part with a figure (5002, 6533-B), read as a digit whose shape the
// page's templates list after a capital drawn like it (S for 5 or 8, B for 8, Z for 2, G for 6,
// and with `round` O for 0), or read as such a capital listed after its digit: the text the
// shape lists first, where the page permits it, else 0. The figures around a code's letter made
// the word's decision take the digit; the templates of one shape list the texts it matched best
// first, though their weights tie where a face draws the two almost alike.
char16_t vek_dec_code_shape_choice(char16_t read, const std::vector<DecShapeText>& shape, bool round,
                                   const uint8_t* charset);
// The rule above on each blob of a word (its text, the texts of its shape) in a code's part with
// a figure, the zero and the O only where the code then holds a letter (not in 978-0-45): what
// each blob takes, or 0 where it keeps its text.
std::vector<char16_t> vek_dec_code_shape_texts(const std::vector<std::u16string>& texts,
                                               const std::vector<std::vector<DecShapeText>>& shapes,
                                               const uint8_t* charset);
// How the top of a stroke's ink (a bitmap of rows of 32-pixel words, the first pixel in the high
// bit) reaches beside its stem, measured in its middle rows: not a pixel (a bar: a sans I or l),
// both ways alike (the serifs of an I), or to the left alone (the flag of a 1, the serif of a
// serif l). Unknown for anything else: no single upright stem, too few rows.
enum class DecStrokeTop { Unknown, Bar, Serifs, Flag };
// `topShare`: the top measured over the first 1/topShare of the rows.
DecStrokeTop vek_dec_stroke_top(const uint32_t* bits, int height, int width, int topShare = 6);
// What a stroke of a code's part of figures and look-alikes read `read` (1, I, l or the stroke glyph) is by its
// top: serifs both ways are the I's; a bar read as the one is the I, as every face draws its one
// with a flag; a flag is no I, and is the l's where the stroke stands taller than the code's
// figures (an ascender over their height), else the one's. The text, where the page permits it
// and it differs from what was read, else 0. The shapes and the decision read the three alike in
// codes, where no word tells them.
char16_t vek_dec_stroke_choice(char16_t read, DecStrokeTop top, bool tallerThanFigures, const uint8_t* charset);
// Whether a stroke's flag (its ink reaching left of its stem over its top quarter) is a serif's
// slab, farthest left on its first two rows, where a one's flag slopes down to the left over
// several rows from a tip on the stem. 24 rows at least (rows of 32-pixel words, the first pixel
// in the high bit).
bool vek_dec_flag_is_slab(const uint32_t* bits, int height, int width);
// Whether a stroke's top stands a pixel over the code's other capitals and figures (their tops,
// flat and round apart): over the highest flat top, or with none over the round tops' median.
bool vek_dec_stroke_stands_over(int top, const std::vector<int>& flatTops, const std::vector<int>& roundTops);
// Whether a capital or a figure's top is flat (E, Z, 7), where a round one's overshoots the
// capitals' height (O, S, 8) and so does an A's apex.
bool vek_dec_flat_topped(char16_t c);
// Whether a code's stroke (its top and height, in pixels) rises as an l's ascender over the code's
// other capitals and figures (their tops, flat and round apart): two flat tops at least, the
// stroke standing over the highest by two pixels and a twentieth of its height at least, and
// over every round top. A sans face's l and I are both bars, a serif face's l and 1 both flagged;
// the l alone rises over the capitals, where the figures of a Times face rise a pixel at most
// (O8SZ-lZ1Z).
bool vek_dec_stroke_rises_as_l(int top, int height, const std::vector<int>& flatTops, const std::vector<int>& roundTops);
// Whether a character bitmap read as the 2 (rows of 32-pixel words, the first pixel in the high bit)
// shows a Z's diagonal under its bar: over the rows from a fifth to two fifths of its height the
// right edge of its ink recedes row after row, by a seventh of the width, to inside four fifths
// of it, where a 2's bowl keeps its right side upright there. The shapes read a code's Z among
// figures as the 2.
bool vek_dec_z_diagonal(const uint32_t* bits, int height, int width);
// Whether a character bitmap read as the S (rows of 32-pixel words, the first pixel in the high
// bit) shows a 5's flat bar over a stem at its left: its first rows one run across three fifths
// of its width at least, alike to a pixel over a twelfth of its height and two rows at least, and
// under them down to a third of its height a stem at the bar's left end, in the left half. An
// S's top is a curve. The shapes read a bold heading's 5 in a code as the S.
bool vek_dec_five_bar(const uint32_t* bits, int height, int width);
// The blob of a word (its blobs' texts) that may be the one numbering a name: the I that ends it
// after two capitals at least, or after letters and figures that end in a figure, marks around
// them at most (SKIPI, FICHIERI, «xx0I»). -1 where there is none. Its top tells
// (vek_dec_stroke_top): a flag is the one's.
int vek_dec_numbered_name_stroke(const std::vector<std::u16string>& texts);
// The rules above on every blob of a code on the page, with the texts of its shape in `shapes`;
// on a word of capitals that is no code, the one numbering it. 0, or -1 when out of memory.
int vek_dec_code_shapes(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                        const CellList& cells, const ZoneList& zones, stt_al* shapes, const uint8_t* charset);
// Whether a word's zero is the small letter o by its height: a word of one blob read 0 (marks of
// a clause after it at most) standing on the baseline no taller than a tenth over its line's
// small letters (x-height), on a page that sets three zeros or more a fifth taller than its small
// letters (lining figures: old-style ones set every zero at the small letters' height). All
// heights in 64ths of the small letters'; `zeros` those of the page's blobs read 0. The shapes of
// an o and a zero differ by their height alone, which the classifier normalises away ("null 0 0"
// for "null o 0").
bool vek_dec_zero_is_small_o(int height64, int foot64, const std::vector<int>& zeros);
// Whether a word read "10" is "to" by its heights: its zero the small o by the rule above (its
// foot measured from the one's), its one risen over the small letters clearly less than the
// line's ascenders (b d h k l, rising a third over the small letters at least), as a t rises.
// Heights in 64ths of the small letters'.
bool vek_dec_ten_is_to(int one64, int zero64, int foot64, int tall64, const std::vector<int>& zeros);
// The rules above on every word of the page. 0, or -1 when out of memory.
int vek_dec_small_round_zeros(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                              const CellList& cells, const ZoneList& zones, const uint8_t* charset);
// The rules above on every word of the page as the merges left it (a code cut at its hyphens
// and joined again is settled whole), each changed blob taking its new text. 0, or -1 when out
// of memory.
// Whether a character bitmap (rows of 32-pixel words, the first pixel in the high bit) closes paper
// in, its hole all in its lower half: a small a's bowl under its arc, where a ring's or an o's hole
// reaches up into the upper half and a quotation mark closes none. Six rows at least.
bool vek_dec_hole_in_lower_half(const uint32_t* bits, int height, int width);
// A small raised a after a number's digits, that the shapes read as a quotation mark, a prime or a
// ring, is the feminine ordinal indicator where its ink closes a bowl in its lower half and the
// page permits it (20ª). 0, or -1 when out of memory.
int vek_dec_raised_feminine_ordinals(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                                     const CellList& cells, const ZoneList& zones, stt_al* shapes,
                                     const uint8_t* charset);
int vek_dec_codes_and_ordinals(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                               const CellList& cells, const ZoneList& zones, const uint8_t* charset);
// The Roman number a word's letters stand for where the shapes read its I strokes as the small l
// ("lll" for III, "Xll", "lV"): two letters at least, one l at least and no capital I, the other
// letters V and X, and the text with the l's taken as I a Roman number as its value is written.
// No word of the kit's languages is such a run; a capital I with l's ("Il", "Ill") is one. The
// number, or empty.
std::u16string vek_dec_roman_of_strokes(std::u16string_view letters);
// The V a blob the shapes read as a backslash and a slash ("\/") stands for: the small v where
// it stands lower than four fifths of the line's figures (or, with none, its capitals), else the
// capital, as where the line tells no such height (0).
char16_t vek_dec_v_of_strokes(int height, int figureHeight);
// The two rules above on every word of the page, where the page permits the letters. 0, or -1
// when out of memory.
int vek_dec_roman_strokes(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                          const CellList& cells, const ZoneList& zones, const uint8_t* charset);
// The currency sign a blob's ink draws, told between the pound and the euro (rows of `width`
// bits, the first the highest, in 32-bit words from the most significant bit): the pound where
// a row of its lowest fifth is one run of ink from its left fifth to past three quarters of its
// width, its flat foot; the euro where no such foot stands and its middle rows hold two bands of
// ink over half its width, the bars across its C. 0 where the ink tells neither, or too few rows.
char16_t vek_dec_currency_sign_of_ink(const uint32_t* bits, int height, int width);
// Each blob of the page read as the pound or the euro takes the sign its ink draws, where the
// page permits it. 0, or -1 when out of memory.
int vek_dec_currency_signs(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                           const CellList& cells, const ZoneList& zones, stt_al* shapes, const uint8_t* charset);
// The degree signs of the page read set raised after a number's digits, with no unit of
// temperature after them, become the masculine ordinal indicator where the page's `languages`
// write the indicators (vek_dec_raised_ordinal with rings). Run once the page's words are
// final: the indicator weighs more against the shapes than the ring they matched, and a word
// changed earlier would be doubted for it. How many changed, or -1 when out of memory.
int vek_dec_ordinal_rings(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                          const CellList& cells, const ZoneList& zones, const uint8_t* charset,
                          const std::vector<int>& languages);
}
