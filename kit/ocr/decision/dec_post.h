// The page-wide passes after the decision's iterations: lone digits that are the letters O or I,
// two commas or periods that are a low opening quotation mark, a raised o that is a degree sign,
// the language and lexicon status of every blob, the fixed-pitch style of the lines set in a
// fixed pitch and the italic style of words whose shapes lean. They walk the text zones' lines
// and the table zones' cells' lines in order, on the caller's thread. Each returns 0, or -1 when
// a lookup fails.
#pragma once

#include "dec_lexenv.h"
#include "vek_page_records.h"

#include <cstdint>
#include <string>
#include <vector>

class VekError;
struct stt_al;

// 1 when the language's texts open quotations with a low mark, else 0.
int vek_dec_has_quotation_mark_low(int language);
// 1 when the language's texts open and close quotations with the same high mark ” (Swedish,
// Finnish), else 0.
int vek_dec_has_right_quotation_marks(int language);

// Makes `text` the blob's solution: with the weights of the alternative that reads it (else of
// the current first), the other alternatives sorted behind it and none weighing less than it.
// With the error context's logger asking for post-processing sections, logs the change under
// `tag` (its word, the solution it replaced, the new one).
int vek_dec_pproc_update_blob(const std::u16string& text, const char* tag, sblob& b, const VekError* error);

// A word of one blob read as 0 or 1 whose shape's reading was the letter o or strokes becomes O
// or I (as many as the strokes) between letters; its word's type becomes unknown.
int vek_dec_single_blob(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                        const CellList& cells, const ZoneList& zones, stt_al* shapes, const uint8_t* charset);
// The ink of a letter's mark: the rows above the first blank row under the blob's top, when
// ink goes on below it. A ring is one piece round a hole; a diaeresis two pieces side by side;
// an acute, grave, circumflex, tilde or macron one piece without a hole.
enum class MarkInk { None, Ring, TwoDots, OnePiece, Other };
MarkInk vek_dec_mark_ink(const uint32_t* bits, int height, int width);

// Whether a letter's top is a diaeresis run into it: two dots side by side on its top rows (a
// third of its height at most, each about as wide as tall), joined to it below by a single run
// of ink, over its middle and narrower than two-thirds of its width (a U's or an H's stems
// span it).
bool vek_dec_diaeresis_joined(const uint32_t* bits, int height, int width);

// The shape of a mark of one piece without a hole: its box, how far longer than thick its ink is
// (its second moments' axes), the angle of its long axis over the horizontal (rows counted
// upwards: an acute rises to the right, positive; a grave falls, negative), and whether its
// bottom row parts into two arms under a single top (a circumflex) or its top into two over a
// single bottom (a caron). All zero where the mark is not one such piece parted from its letter
// by a blank row.
struct MarkShape {
    int width = 0, height = 0, pixels = 0;
    double elongation = 0, degrees = 0;
    bool armsBelow = false, armsAbove = false;
};
MarkShape vek_dec_mark_shape(const uint32_t* bits, int height, int width);
// What a mark of one piece is by its shape: a round dot, a slanting acute or grave, a
// circumflex; unknown where its shape says none of them surely.
enum class MarkStroke { Unknown, Dot, Acute, Grave, Circumflex };
MarkStroke vek_dec_mark_stroke(const MarkShape& shape);

// A vowel read with a mark whose ink says another: a, A, u or U read with a diaeresis,
// circumflex, grave, acute or tilde whose mark is one piece round a hole is the one with the
// ring ("länga" for "långa", "häl" for "hål"); one read with the ring whose mark is two pieces
// side by side, the one with the diaeresis. The lexicons cannot tell: both are often words.
// Likewise a small vowel read with a dot, acute, grave, circumflex or diaeresis whose mark's
// shape says another of these ("virgula" for "vírgula", "finché" for "finchè", a round dot
// read as a circumflex, "Acquîre"): a plain i's dot is its mark, so that a slanting stroke over
// an i read bare is the acute or grave, unless more than a fifth of the page's bare i's stand
// under such a stroke (a blackletter's slanting dot). In a blob of several letters the rule
// reads the one marked letter among letters of the x-height ("rî"). An r under an accent
// standing apart is the i under it ("sarda" for "saída"): an r's arm joins its stem.
int vek_dec_marks_by_their_ink(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
    const CellList& cells, const ZoneList& zones, stt_al* shapes, const uint8_t* charset);

// A small vowel read under a mark (a, e, o, u under an acute, grave, circumflex, tilde,
// diaeresis or ring) whose blob stands no taller than its line's short small letters (a c e m n
// o r s u v w x z, their median height, three of them at least) has no mark: the shapes read a
// face's a with a mark it lacks ("pará", "là"). Its bare letter is the reading.
int vek_dec_marks_without_their_ink(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
    const CellList& cells, const ZoneList& zones, const uint8_t* charset);

// The pieces of ink of a bitmap (8-connected), up to `most` + 1.
int vek_dec_ink_pieces(const uint32_t* bits, int height, int width, int most);

// A blob read as an empty pair of round brackets whose ink is one piece, round on both sides, is a
// round letter (o, O, Cyrillic о, Greek ο of the script and case of its word's other letters):
// brackets are two strokes apart, and a heavy O thin at its top and bottom cuts there into two
// such strokes.
int vek_dec_round_letters_read_as_brackets(const VekError* error, WordList& words, BlobList& blobs,
    const LineList& lines, const CellList& cells, const ZoneList& zones, stt_al* shapes, const uint8_t* charset);

// A blob read as a letter and a colon whose ink is one piece is the letter alone: a colon is two
// dots of their own, apart from each other and from the letter. An early roman's e, its eye
// closed by a slanting bar, read "e:" ("estese:", "anche:").
int vek_dec_colons_without_their_dots(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
    const CellList& cells, const ZoneList& zones, stt_al* shapes, const uint8_t* charset);

// A blob read "_" in the lower half of its line that stands just above a letter of the zone's
// next line, as close as an accent stands to its letter, is that letter's mark (the tilde of Ã,
// the acute of É under "0,"), which the line above took in: it is dropped, with its word when it
// was the word's only blob. An underscore of the line's own stands a line's leading above the
// next line's letters, and stays.
int vek_dec_marks_of_the_line_below(const VekError* error, LineList& lines, WordList& words, BlobList& blobs,
                                    const CellList& cells, const ZoneList& zones);
// An i whose stem joins the n or the t's bar after it is read on one blob as m, rn or rt, and where
// its dot stands apart it is a blob of its own beside it in the word, read as a mark ("m*"). No m, r
// or n carries a dot: a small blob of the word standing wholly above the joined blob's top, over
// its first stem, is the i's dot; the blob reads in or it and the dot is dropped.
int vek_dec_dot_beside_joined_stem(const VekError* error, LineList& lines, WordList& words, BlobList& blobs,
                                   const CellList& cells, const ZoneList& zones, const uint8_t* charset);
// An i whose stem joins the letter beside it (a t's bar, an f's hook) is read right on one blob
// ("ti", "if"), but where its dot stands apart the dot is a blob of its own read as a mark, most
// often an apostrophe after the word ("punti'", "if'"). A small square blob of the word wholly
// above the line's small letters, its middle over the i's share of the joined blob, is the i's
// dot: the blob takes in its box and the dot is dropped, where the lexicon knows the word so read.
// An apostrophe is twice as tall as it is wide and stands past its letter; a word the lexicon does
// not know keeps its mark, and the doubt the re-reading reads it again for.
int vek_dec_dot_of_joined_i(const VekError* error, const stt_lexenv* env, LineList& lines, WordList& words,
                            BlobList& blobs, const CellList& cells, const ZoneList& zones);
// A stroke read I or l beside a small letter of its word whose top it does not pass is an i that
// lost its dot (a tight leading leaves the dot to the line above, a light print drops it): a
// capital I and an l reach a third above the small letters. Read i where the lexicon knows the
// word so spelled.
int vek_dec_stem_at_small_height(const VekError* error, const stt_lexenv* env, WordList& words, BlobList& blobs,
                                 const LineList& lines, const CellList& cells, const ZoneList& zones,
                                 const uint8_t* charset);
// A hyphen is about a third of an em long, an en dash half an em: a bar read as a hyphen with no
// letter beside it in its word ("10-40", "- 3 -") that is half again as long as the page's
// hyphens (the bars beside letters: compounds, options, broken words) is an en dash; where a
// word space's gap parts it from its digit (a page number between dashes), the space is kept.
// A dash joined in one blob with the figure after or before it, between figures, is measured
// without the figure (the line's figures' width).
// On a page set in a fixed pitch (more than half of its lines of ten characters or more), where
// the en dash is the hyphen's length, a bar a fifth longer than the page's hyphens is an em dash.
// A page without such a hyphen takes five ninths of the small letters' height of its lines of ten
// characters or more for it, unless set in a fixed pitch; without that either, it keeps its bars.
int vek_dec_en_dashes(const VekError* error, const WordList& words, BlobList& blobs, const LineList& lines,
                      const CellList& cells, const ZoneList& zones, const uint8_t* charset);
// A blob read as the degree sign beside a figure of its word, four fifths of the figure's height
// or taller and its foot on the figure's (within an eighth of its height), is a zero: a degree
// sign is a small ring raised to the figures' tops ("3°" for 30, "1°2" for 102).
int vek_dec_figures_read_as_rings(const VekError* error, const WordList& words, BlobList& blobs,
                                  const LineList& lines, const CellList& cells, const ZoneList& zones,
                                  const uint8_t* charset);
// So is one beside a letter of its word, its foot on that letter's (within an eighth of its
// height; none of g j p q y, which hang below) and a third of its height or taller, under nine
// tenths of it beside a capital or an ascender, is the small o: a degree sign stands raised to
// the letters' tops ("°r)." for "or).", "I°-" for "lo-").
int vek_dec_letters_read_as_rings(const VekError* error, const WordList& words, BlobList& blobs,
                                  const LineList& lines, const CellList& cells, const ZoneList& zones,
                                  const uint8_t* charset);
// A word that is one look-alike of a digit (the O of the three alphabets, I or l, a parenthesis or
// an opening quotation mark before it and . , ; : ) _ after it aside) among numbers is the digit:
// the lists, exit statuses and enumerations of print ("0, 1 or 2", "1. Please"). A lone l, which no word of the Latin
// alphabets is, becomes 1 unless a number stands before it (5 l), and where the master language
// is English and its lexicon knows I, the pronoun I unless a number is on its line or the line
// before or after ("today l can't", "l wish"); I and O need such a number (as the word decision
// read them), or for I, a sentence it begins before a capital (a note's number: "impresión. 1
// Un"); they stay letters where they are words: I in such English (the pronoun; other lexicons
// hold I as a letter or a numeral), O at a sentence's start (the Portuguese article). An O
// inside a sentence is a zero without a number where it is drawn as one: narrower than the O
// read in words of its line and the lines beside it, else than their square capitals (D, H, N,
// U), or with none there, narrower than tall as no O of a proportional font is ("status is 0
// if"); followed by a period (an initial), it stays. In Italian and Swedish a lone I or l that
// begins a sentence before a word of small letters is their word i's capital I (I campi, I filen),
// and a lone I after a number the unit l (8,7 l) that their word i made I. With the shapes, a
// stroke whose top reaches out both ways (the serifs of an I, which no one has) stays the I, or
// becomes it where it was read l ("S pour sizeof(short), I pour").
int vek_dec_lone_digits_among_numbers(const VekError* error, const stt_lexenv* env, WordList& words, BlobList& blobs,
                                      const LineList& lines, const CellList& cells, const ZoneList& zones,
                                      const uint8_t* charset, const std::vector<bool>& numbersRead,
                                      stt_al* shapes = nullptr);

// A lone capital drawn like a figure (S, Z, B, G), closing marks after it at most but no period,
// right after a number of figures and its comma or semicolon, is the list's next figure (5, 2,
// 8, 6) where the page permits it: a list of numbers goes on in numbers ("1, 5 und"), and a
// letter alone after one is an abbreviation's (1, S. 5).
int vek_dec_listed_capital_figures(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                                   const CellList& cells, const ZoneList& zones, const uint8_t* charset);

// A word that is a lone 0 after a word of letters, with no number on its line or the lines beside
// it, drawn as an O beyond doubt (as wide as the O or the square capitals read on those lines,
// or without them as wide as tall) is the letter O ("o O per").
int vek_dec_lone_zeros_drawn_as_o(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
    const CellList& cells, const ZoneList& zones, const uint8_t* charset, const std::vector<bool>& numbersRead);

// A lone 0 or O beside a word of letters, no number on its line or the lines beside it, that
// stands no taller than the small letters of its line is the small letter o: the digit and the
// capital stand well above them ("stub o on-card", "NOMEUTENTE o, se"). A number whose 0, 1 or 2
// stands well above the small letters (lining figures, not old-style ones) does not count.
int vek_dec_lone_small_o(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
    const CellList& cells, const ZoneList& zones, const uint8_t* charset, const std::vector<bool>& numbersRead);

// An O (Latin, Greek or Cyrillic) after a letter of its word and beside a digit, drawn as a
// zero (as a lone O is, by the capitals of its lines or its own proportions), is the zero of a
// code ("XX01" read "XXO1"); an O as wide as an O stays a letter of the word ("CO2", "ΑΡΧΕΙΟ1").
int vek_dec_zeros_in_codes(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
    const CellList& cells, const ZoneList& zones, const uint8_t* charset);

// Which words (by slot) read as numbers: digits and no letter.
std::vector<bool> vek_dec_number_words(const WordList& words, const BlobList& blobs);
// A word read "-I", a command's option, is "-l" on a page whose other options are read in small
// letters: options are small letters far more often, and the sans faces draw I and l alike.
int vek_dec_option_stroke(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                          const CellList& cells, const ZoneList& zones, const uint8_t* charset);
// A word read "li" or "ll" that begins a sentence (after a word ending in . ! or ?, on its line or
// ending the line before, or first on the zone's first line) is "Il" where the lexicons know
// it (the Italian and French article and pronoun): the capital I and the small l are one stroke
// in many faces, and no sentence begins with a small letter.
int vek_dec_sentence_start_Il(const VekError* error, const stt_lexenv* env, WordList& words, BlobList& blobs,
                              const LineList& lines, const CellList& cells, const ZoneList& zones,
                              const uint8_t* charset);
// Every word of two letters or more read in small letters whose capitals have their shape (su, ox,
// cow), standing as tall as the line's capitals beside a word in capitals, takes the capitals
// ("ARCHIVIATE SU SCHEDA"): in a line of capitals there are no small letters to weigh its case
// against. Only where the line's capitals are measured (three read surely at least) and its small
// letters, if any, stand clearly lower.
int vek_dec_twin_words_in_capitals(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                                   const CellList& cells, const ZoneList& zones, const uint8_t* charset);
// A letter of a word of capitals whose capital has its small form's shape (Latin c o s v w x z)
// takes the case its height tells against the word's own capitals (two read surely at least, and
// no small letter of another shape): as tall as they are, a capital (FICHIERS for FICHIERs); clearly
// lower, a small letter (NÚMERO(s), PDFs).
int vek_dec_twin_letters_in_capitals(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                                     const CellList& cells, const ZoneList& zones, const uint8_t* charset);
// A line of capitals drawn as their small letters are (Cyrillic Т О Л Ь К, Latin C O S V W X Z),
// standing as tall as the small letters of the line before or after it in its zone (whose capitals,
// where it has any, stand clearly taller), is in small letters: a word of a heading broken over
// lines, alone on its line, has nothing else to tell its case by.
int vek_dec_twin_lines_at_the_small_height(const VekError* error, WordList& words, BlobList& blobs,
                                           const LineList& lines, const CellList& cells, const ZoneList& zones,
                                           const uint8_t* charset);
// A word's first letter read as a capital drawn as its small letter is (C O S V W X Z, most of the
// Cyrillic ones) inside a sentence (the word before ends in a small letter or a comma), standing
// at the height of its line's small letters (whose capitals, where it has any, stand clearly
// taller), is that small letter: the shapes cannot tell the case, the ink and the sentence can.
// So is a word of such capitals alone, two at least, each at that height, its opening quotes or
// bracket aside («или» read «ИЛИ»).
int vek_dec_twin_capitals_inside_sentences(const VekError* error, WordList& words, BlobList& blobs,
                                           const LineList& lines, const CellList& cells, const ZoneList& zones,
                                           const uint8_t* charset);
// A capital letter standing at the height of its line's small letters (and clearly under the
// line's capitals, where it has any) in a word that also holds a small letter of its own shape
// (a, é, h; not o, s, nor a stroke) is that small letter: faces that draw some small letters as small capitals (La for
// la, cHaQue, DéBUT). A word of small capitals alone keeps them; nothing tells their case.
int vek_dec_small_capitals_among_small_letters(const VekError* error, WordList& words, BlobList& blobs,
                                                const LineList& lines, const CellList& cells, const ZoneList& zones,
                                                const uint8_t* charset);
// A stroke read as a small l that begins a word or a part of it (after a hyphen or a capital)
// and stands before a capital that begins a run of capitals or ends the word is the capital I:
// User-lD, lD, FlLEs, also where one blob reads the stroke and the capital together. No word
// sets a small l before capitals; AlCl3 (a small letter after the capital) keeps its l. So is an
// l or i after two capitals in a word with no other small letter, before no small letter (TEl,
// ASClI, TEi).
int vek_dec_stroke_before_capitals(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                                   const CellList& cells, const ZoneList& zones, const uint8_t* charset);
// A bracket read at the end of a word in capitals (FILE[, HOPP}) that stands on the capitals'
// base line and no higher than their tops is the digit one: a bracket reaches below the base line
// and over the capitals. The I where the shapes rank it before the one.
int vek_dec_bracket_ending_capitals(const VekError* error, WordList& words, BlobList& blobs, const LineList& lines,
                                    const CellList& cells, const ZoneList& zones, const uint8_t* charset);
// Every word in capitals, one character a blob, that lost the mark of one capital takes it back
// where its small-letter form tells (vek_dec_capital_lost_mark) and the shapes saw a mark on the
// letter: EXPRESSAO becomes EXPRESSÃO; ФАИЛ becomes ФАЙЛ whatever the shapes saw.
int vek_dec_capitals_lost_mark(const VekError* error, const stt_lexenv* env, WordList& words, BlobList& blobs,
                               const LineList& lines, const CellList& cells, const ZoneList& zones,
                               const uint8_t* charset);
// In a master language that opens exclamations with ¡ (Spanish), a word of one blob read "i",
// which is no word of its lexicons, that begins a sentence (first on the zone's first line, or
// after a word ending in . ! ? or :, on its line or ending the line before) before a word that
// begins with a letter, is the inverted exclamation mark: its dot and stroke are an i's upside
// down, and no sentence begins with a small letter.
int vek_dec_inverted_exclamation(const VekError* error, const stt_lexenv* env, WordList& words, BlobList& blobs,
                                 const LineList& lines, const CellList& cells, const ZoneList& zones,
                                 const uint8_t* charset);
// In a master language with low opening quotation marks, a blob of two commas or periods between
// a blob that does not end in a symbol and one that is not all symbols becomes U+201E (else ").
// So do two blobs read as one comma each that open a word (or follow its opening bracket) before
// more than a comma or period, of one height, no further apart than a stroke is wide and hanging
// below the letters (a guillemet's chevrons stand on the base line); they become one blob.
int vek_dec_convert_quotation(const uint8_t* charset, const VekError* error, const stt_lexenv* env,
                              LineList& lines, WordList& words, BlobList& blobs, const CellList& cells,
                              const ZoneList& zones);
// In a master language with low opening quotation marks, a quotation opened on the line by a
// low mark (or two commas read in one blob) first in its word closes with the high mark U+201C:
// the first quotation-like blob after it that is not first in its word ('"', two commas, a low
// mark, a guillemet or ” read for it) becomes U+201C, when that is permitted; the
// two commas that opened it become the low mark.
int vek_dec_pair_low_quotation(const uint8_t* charset, const VekError* error, const stt_lexenv* env,
                               const LineList& lines, WordList& words, BlobList& blobs, const CellList& cells,
                               const ZoneList& zones);
// A round bracket opening a word's remark, whose arc the templates read as a stroke and a colon
// ("sizeofl:short)", often in one blob with the letter before it), is "(": a word that closes a
// bracket it never opened and holds a stroke and a colon before letters spells no prose.
int vek_dec_bracket_read_as_colon(const uint8_t* charset, const VekError* error, const LineList& lines, WordList& words,
    BlobList& blobs, const CellList& cells, const ZoneList& zones);
// Two strokes in one blob ("II", "ll") at the start or end of a word, or two commas anywhere in
// it, whose foot stands high over the base line of the letters beside them, are a double
// quotation mark: letters and digits stand on the base line, and commas hang from it. Closing
// (U+201D) after a word's first blob or a word before it, else opening (U+201C).
int vek_dec_raised_strokes_quotation(const uint8_t* charset, const VekError* error, const LineList& lines,
    WordList& words, BlobList& blobs, const CellList& cells, const ZoneList& zones);
// An underscore stands on the base line or under it: a flat bar read so whose foot stands well
// over the base line of the letters beside it (a hyphen between quotation marks, in a word with
// no letters to set its own base line) is a hyphen.
int vek_dec_raised_underscore(const uint8_t* charset, const VekError* error, const LineList& lines, WordList& words,
    BlobList& blobs, const CellList& cells, const ZoneList& zones);
// A bracket closes the one opened before it in its zone, a few lines at most before: a pair read
// as two kinds, one of them round, becomes round brackets ("(la chiave ... presente]").
int vek_dec_pair_brackets(const uint8_t* charset, const VekError* error, const LineList& lines, WordList& words,
                          BlobList& blobs, const CellList& cells, const ZoneList& zones);
// In a master language whose quotations open and close with ” (U+201D), a blob read as “ (U+201C)
// becomes ”: the templates tell the two by the small turn of their strokes alone, and the
// language has no “. So does a blob read as two commas or as „ first in its word before a
// letter, or last after one: the mark's two strokes, which the language sets high.
int vek_dec_right_quotation(const VekError* error, const stt_lexenv* env, const LineList& lines, WordList& words,
    BlobList& blobs, const CellList& cells, const ZoneList& zones);
// A blob read as two apostrophes (straight or curly) is one double quotation mark, when that is
// permitted: one shape of two strokes, which no word spells as two marks. So are two blobs side
// by side read as one apostrophe each, of one height and no further apart than a stroke is wide
// (the mark's two strokes cut apart); they become one blob.
int vek_dec_convert_double_quotation(const uint8_t* charset, const VekError* error, LineList& lines,
                                     WordList& words, BlobList& blobs, const CellList& cells, const ZoneList& zones);
// A guillemet whose two chevrons the segmentation cut apart and read as two like marks ("<<",
// "((", "}}"), no taller than the line's small letters, is one blob of the guillemet, when that
// is permitted; so is a blob read as two such marks, and two commas (or a blob of them) over
// three fifths of the small letters' height tall, which no comma is, are a closing guillemet.
// Two angle marks up to a capital's height are a guillemet only where they pair round a quotation
// on their line, against its first and last letters, the closing pair mirrored (>>exit<<).
int vek_dec_convert_guillemets(const uint8_t* charset, const VekError* error, LineList& lines, WordList& words,
    BlobList& blobs, const CellList& cells, const ZoneList& zones);
// A hyphen read at a word's end after a letter whose blob is a dot, no more than a quarter wider
// than tall, at most half the letter's height and a sixth of it wide at least, is a period: OCR-A and the early roman types set it raised, where the classifier
// reads the hyphen's place.
int vek_dec_dot_read_as_hyphen(const uint8_t* charset, const VekError* error, const LineList& lines, WordList& words,
    BlobList& blobs, const CellList& cells, const ZoneList& zones);
// A blob the classifier could not read whose ink is a hyphen's bar (twice as long as thick, a third
// of the small letters' height thick at most, shorter than they are tall, its middle in the middle
// half of their height) is a hyphen: a face the prototypes never saw, where the bar stands between
// quotes ("”-”") or alone, leaves it unread and the text would lose it.
int vek_dec_unread_bar_as_hyphen(const uint8_t* charset, const VekError* error, const LineList& lines, WordList& words,
    BlobList& blobs, const CellList& cells, const ZoneList& zones);
// A period between two figures of a word on a page whose marks between figures read commas more
// often (twice at least), as tall as the shortest of those commas or taller and taller than the
// page's periods after letters, is a decimal comma whose faint tail the shapes missed ("8.5"
// among "5,5" and "0,5" at 150 dpi): a page writes its numbers one way, and the ink of the mark
// is the commas'.
int vek_dec_decimal_commas_by_page(const VekError* error, const LineList& lines, WordList& words, BlobList& blobs,
    const CellList& cells, const ZoneList& zones);
// A period at a word's first or last place, beside a letter or digit, that is no more than half
// as wide and half as tall as the periods between two figures on its line (their median) is a
// speck of the page, and leaves its word; a word of one period after a letter or digit, a third of
// those periods or less, leaves the line. A line with no period between figures keeps its dots.
// A comma ending a word (after its letters, or a closing bracket or quote) before a word that
// opens with a capital, on a page whose commas after letters stand a third taller than its periods
// after letters (their median heights, three of each at least), is a period where its blob is
// nearer the periods' height than the commas' and its bottom reaches the letter's before it, or
// stands over it by a quarter of the periods' height at most (a round letter's overshoot): a
// fax or a grainy copy smears a period a row or two under the baseline, which the shapes read as
// a comma's tail; the page's own marks tell the two sizes, the capital that a sentence ends there.
int vek_dec_sentence_commas_by_page(const VekError* error, const LineList& lines, WordList& words, BlobList& blobs,
    const CellList& cells, const ZoneList& zones);
int vek_dec_specks_read_as_dots(const VekError* error, LineList& lines, WordList& words, BlobList& blobs,
                                const CellList& cells, const ZoneList& zones);
// Three dots in a row on a line (their blobs read as periods, one blob may hold two of them, no
// other period beside them) whose pitch, to the line's x-height, stands over 6/5 of the page's
// narrowest such run and up to 8/5 of it are one ellipsis glyph (U+2026): a face sets its
// ellipsis' dots wider apart than three periods, which the narrowest run is on the page. The
// first blob reads it and takes the others' ink. A run at 2/5 of the page's widest run's pitch or
// less is the glyph too: a fixed-pitch face sets its periods a cell apart and the glyph's three
// dots in one cell; beside it, that face's periods one a cell read as words apart (". . .") are one
// word of three periods. A page with one run, or runs all alike, keeps its periods.
int vek_dec_ellipsis_glyphs(const uint8_t* charset, const VekError* error, LineList& lines, WordList& words,
    BlobList& blobs, const CellList& cells, const ZoneList& zones);
// A blob read as middle dots or bullets whose bottom sits on the base line of the letters and
// digits about it on its line (the higher of the median bottoms of its own word's and of the
// nearest words with letters before and after it, so that descenders do not count), within half
// its own height, is as many periods: those marks stand raised, and the classifier reads the one
// round dot of them all alike. The letters counted are at least twice its height. Where the
// line's x-height is measured, a dot whose middle stands a quarter of it or more above the base
// line is raised and stays.
int vek_dec_dots_on_the_base_line(const uint8_t* charset, const VekError* error, const LineList& lines,
                                  WordList& words, BlobList& blobs, const CellList& cells, const ZoneList& zones);
// A raised 0, O or o after n, N or a digit on the line, or before C, F or K, becomes the degree
// sign and loses its superscript bit.
int vek_dec_post_sscript(const uint8_t* charset, const VekError* error, WordList& words, BlobList& blobs,
                         const CellList& cells, const LineList& lines, const ZoneList& zones);
// Every blob of a word gets the language of the lexicon that holds the word's text (the master's
// when none does, 255 without lexicons) and its word's type as lexicon status.
int vek_dec_langid(const VekError* error, const stt_lexenv* env, const CellList& cells, const ZoneList& zones,
                   const LineList& lines, WordList& words, BlobList& blobs);
int vek_dec_langid_word(const VekError* error, const stt_lexenv* env, BlobList& blobs, const word& w);
// Every blob of a word whose blobs' prototype readings lean to italic by more than 4 on the mean
// gets the italic bit; bits set before stay.
int vek_dec_italic_normal(const VekError* error, stt_al* shapes, WordList& words, BlobList& blobs,
                          const LineList& lines, const CellList& cells, const ZoneList& zones);
// Every blob of a line set in a fixed pitch gets the fixed-pitch bit.
int vek_dec_fixed_pitch(const LineList& lines, WordList& words, BlobList& blobs, const CellList& cells,
                        const ZoneList& zones);
// On a Greek or Cyrillic line (by its letters no other alphabet draws alike), each word's
// look-alikes are made those of the alphabet its own letters tell, run by run between its marks
// ("slосаtе-формате": slocate-), and a token set as only Latin text is (an address, a unit after
// a degree sign) takes Latin ones: the page's shapes hold twins of both alphabets and read each
// look-alike in either. A letter the charset does not permit stays as read; Latin lines are not
// touched. A Greek small nu alone after a number and nearly as tall as its figures is the unit's
// Latin V (24 V), on a Greek line or one with no telling letter (a table's cell): no Greek
// letter stands alone after a figure, and the nu's shape is the V's.
int vek_dec_look_alikes_of_word_alphabet(const VekError* error, WordList& words, BlobList& blobs,
                                         const LineList& lines, const CellList& cells, const ZoneList& zones,
                                         const uint8_t* charset);
