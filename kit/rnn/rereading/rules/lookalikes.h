// Look-alike letters the lexicon or the ink settles: twins, heavy ink's and broken faces' letters,
// letters of the page's languages and alphabets.
#pragma once

#include "reading/reading.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rereading
{

// The letters of `text` foreign to the page's languages (common::count_letters_foreign_to: å on
// a German page) where it holds no letter of another alphabet: in a line of Greek words on a
// German page, the marked Latin letters are as often that text's, which the classic shapes,
// holding the languages' letters alone, read no better.
int misread_foreign_letters(const std::u16string& text, const std::vector<int>& languages);

// The recurrent text is the classic one, spaces aside, with a letter of `languages` for one or
// more of its letters foreign to them (common::count_letters_foreign_to: "certifikatbegäran" for
// "certifikatbegâran" on a Swedish page), and nothing else read otherwise: the classic engine
// reads a Latin page with every Latin letter, and on a face it never saw takes a mark for
// another. accept_rereading takes it as it takes a whole d.
bool mends_foreign_letters(
    const std::u16string& classic, const std::u16string& recurrent, const std::vector<int>& languages);


// Each word of the reading with one letter foreign to `languages` (misread_foreign_letters:
// "hanterás" on a Swedish page) that `known` does not know, marks at its ends aside, takes the
// one letter of theirs of the same bare letter (a, ä, å for á) that makes a word `known` knows,
// when only one does: the reader, trained on many languages, reads a speck or a serif as another
// language's mark. Not where the `classic` line holds the word letter for letter so, its mark
// too: the classic shapes saw that mark as well, and the word is another language's, quoted
// ("dispersé" in a French quotation on a German page, though German knows "disperse"). Returns
// how many words changed.
int settle_foreign_letters_by_lexicon(RnnReading& reading, const std::vector<int>& languages,
    const std::function<bool(const std::u16string&)>& known, const std::u16string& classic = {});


// on a Portuguese page) as the one letter of theirs of the same bare letter and case under a mark
// of one stroke (acute, grave, circumflex, tilde: Ú, í): the classic shapes take one such
// mark over a capital or an i for another, while the ink of a mark is there, so neither the bare
// letter nor one of two dots or a ring is meant. The letter must make the run of letters it
// stands in a word `known` knows, and only one may (a name keeps its foreign mark). Empty when
// nothing changes.
std::u16string foreign_stroke_mark_settled(
    const std::u16string& word, const std::vector<int>& languages, const std::function<bool(const std::u16string&)>& known);




// The letters heavy ink turns into others' (an i read l, or I within a word; a Ü read O) put
// back in a run of letters the lexicon does not know, where one such letter changed, and only
// one, makes it a word it knows ("Tellgröße", "exlt", "Oberprüfen"). `known` judges a run of
// letters; `knownAsRead`, where given, judges the run as read instead (a compound of two words
// the lexicon holds may be a misreading's, "Tell|größe", and count only for the mended run).
// Returns how many words changed.
int settle_heavy_lookalikes(RnnReading& reading, const std::function<bool(const std::u16string&)>& known,
    const std::function<bool(const std::u16string&)>& knownAsRead = nullptr);

// A word broken at a line's end, as its head (the letters before the hyphen) and its tail (the
// next line's first letters): neither part is a word the lexicon can judge alone, so the
// look-alikes settle_heavy_lookalikes puts back went unsettled in it, and a light face's l read
// i with them. Where the joined word is one `known` does not know and one such letter of either
// part changed, and only one, makes it a word it knows ("Optlo-" "nen" for "Optio-" "nen", "foi-"
// "genden" for "fol-" "genden"), that letter is changed in its part. Tells whether one was.
bool settle_broken_word_lookalikes(
    std::u16string& head, std::u16string& tail, const std::function<bool(const std::u16string&)>& known);

// An i (or an i under an accent) read for a blackletter's f put back in a run of letters the lexicon
// does not know, where one such letter made an f, and only one, makes it a word it knows ("Piad"
// for "Pfad"): where the f's bar runs into the letter before it (a P's bowl over it), its flag
// over the stem reads as the i's dot. `known` judges a run of letters. Returns how many words
// changed.
int settle_f_read_as_i(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);

// The small f and t read one for the other in a run of letters the lexicon does not know, where
// one way of reading them again, and only one, makes it a word it knows ("aufenficati" for
// "autenticati", "aut" for "auf", "fhe" for "the"): the two differ only by the hook over the
// stem or the bar's side, which an italic's slant and a blackletter's broken strokes blur alike.
// Where no such spelling is known, a t may be the r as well, whose flag a blackletter sets at the
// t's bar ("ettorderlich" for "erforderlich"), in a run of four letters at least.
// A run holding more than three of them is left as read; `known` judges a run of letters. A word
// ending in a hyphen is left as read, and so is the first when `tailFirst` (the reading opens a
// line after one that ends in a hyphen). Returns how many words changed.
int settle_f_t_lookalikes(
    RnnReading& reading, const std::function<bool(const std::u16string&)>& known, bool tailFirst = false);


// A capital of a broken face read as another of a like outline (an A as X, Z, R, Ä or a Greek Ά;
// an E as G; a small f as E) before a small letter, in a run of letters the lexicon does not know, put back
// where that, with the run's f's and t's read either way, its t's as r's and its k's as f's too
// (three such letters at most), makes one word it knows and only one ("Xntang" for "Anfang",
// "Gine" for "Eine", "Eüt" for "für"); where none does, its l's read as long s's and its E's as
// f's too ("Xnpallung" for "Anpaſſung", "XnEührungszeichen" for "Anführungszeichen"). `known`
// judges a run of letters. Returns how many words changed.
int settle_broken_capitals(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);

// A capital inside a word of letters the lexicon does not know, before a small letter, read for a
// blackletter's ligature (the ff as an E, the fl as an A; two in a word at most), the word's
// opening capital as read or as settle_broken_capitals reads it, put back where one such spelling
// alone makes a word `known` knows, so or with the newer spelling's ss for its ß ("GEekt" for
// "Effekt", "GinAuß" for "Einfluß"). Its text follows. Returns how many words changed.
int settle_ligatures_read_as_capitals(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);

// A capital of a broken face read as two letters (an Ü as Cl or Ul) opening a run of letters the
// lexicon does not know, before a small letter, made that capital where that, with the run's f's,
// t's and k's read as their lookalikes (three at most), makes one word it knows and only one
// ("Clbereinſtimmung" for "Übereinſtimmung"). `known` judges a run of letters. Returns how many
// words changed.
int settle_broken_capital_pairs(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);

// An ampersand before a small letter of its word, at its start or after its letters but not after
// a capital, made the blackletter letter the reader took it for, the capital A or the small f,
// where that (the run's f's, t's and k's read as their lookalikes, as broken_face_spelling does,
// and one long s as the f it looks like, or none) makes one word `known` knows and only one
// ("Hintergrund&ukträge" for "HintergrundAufträge", "&üt" for "für"). Three letters at least.
// Returns how many words changed.
int settle_ampersands_read_for_letters(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);

// A run of letters as the lexicon (`known`) knows it, or else its one spelling with its f's, t's
// and k's read as a broken face's lookalikes (an f for a t, a t for an f or an r, a k for an f;
// three such letters at most) that it knows, if any.
std::optional<std::u16string> broken_face_spelling(
    const std::u16string& letters, const std::function<bool(const std::u16string&)>& known);

// A capital pi whose bar broke over its right stem, read as a T or a gamma and a one or an I
// ("Τ1ΗΓΗΣ" for ΠΗΓΗΣ), made the pi of the word's alphabet (Greek or Cyrillic) where the lexicon
// (`known`) knows the word so spelled and not as read. Returns how many words changed.
int settle_broken_pi(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);

// A Greek theta whose bar small print lost, read as an omicron ("Οα" for "Θα"), put back in a run
// of letters the lexicon (`known`) does not know where that makes one word it knows, and only
// one of the run's omicrons does. Returns how many words changed.
int settle_theta_read_as_omicron(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);

// The one spelling of a run of letters the lexicon (`known`) does not know that
// settle_broken_capitals would give it, if any.
std::optional<std::u16string> broken_capital_spelling(
    const std::u16string& letters, const std::function<bool(const std::u16string&)>& known);




// An opening bracket, round or square, between a word's opening capital and its small letters
// (three at least), no closing bracket after it in the word, made an l where the word then is one
// `known` knows, or, its capital made the one other Latin capital that makes one, with that
// capital too ("D[ease" for "Please"): an old roman face's l, its foot serif spread, reads as a
// bracket, most of all beside a capital the reader misread too, and no word holds a bracket
// there unless it closes it ("A(B)"). Returns how many words changed.
int settle_brackets_read_for_l_after_capitals(
    RnnReading& reading, const std::function<bool(const std::u16string&)>& known);


// The one small l of a word the lexicon does not know that, read as a t, makes a word it knows,
// made a t where the ink of its stem stops short of the line's ascenders (the median top of its
// b, d, h, k and l, four of them at least), under the middle between them and the small letters'
// top: a fax or a thin copy loses the t's bar, and the reader reads its stem ("ils" for "its",
// "elwas" for "etwas"). Its text follows. The count made t.
int settle_short_l_read_for_t(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// Each t of a reading whose ink stays within the small letters (it rises over them by a tenth of
// their height at most) made an r where the word so spelled is one the lexicon knows and the
// line's other t's rise a fifth of that height over them (one at least): a blackletter's r, its
// arm's flag over its stem, is read as the t it never rises to ("nut" for "nur", "et" for "er").
// Its text follows. The count of words changed.
int settle_low_t_read_for_r(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// Each v of a reading (a character of that one letter) whose box holds a y's tail (ink a third
// of the small letters' height under the baseline that runs up into a body over their middle,
// centred within the box) read as y: the reader at its line's scale loses a y's tail in a face
// whose y has a short one ("vet" for "yet", "vou"), and the lexicon knows both spellings as often
// as not; where the word with the y is one the lexicon knows, or where the word's one wide gap
// (twice any other of its gaps, a quarter of the small letters' height at least) parts it into
// two it knows, the reader having run "you" into the word before ("ifvou"): then two words. Its
// text follows. The count of words changed.
int settle_descender_v(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// Each letter of a pair of one body (f and t, f and l, g and q, b and h, p and y, i and l, c and e)
// in a reading's word the lexicon does not know read as the other where its ink says so and a
// witness agrees: the pair's letters in the reading's known words so shaped and never the letter
// itself so, the classic word (`classic`, the classic text of the words read) with the other letter
// there, or the lexicon knowing the word with it. An f's hook reaches right of its stem over its
// bar, a t's stem rises plain; an f's bar crosses its stem at the small letters' top, an l's rises
// plain there (an f's plain stem tells nothing: a heavy f's bar may run into its flag); a g's tail
// sweeps back under its bowl, a q's goes straight down; a b's bowl closes along the baseline, an
// h's leg stands apart from its stem; a y's arms draw in to where they meet (a p's bowl, as wide
// low as high, tells nothing: so is a fraktur y's); an i's stem stands under a dot apart (an l's
// plain top tells nothing: so is a worn i's whose dot ran into its stem); an e's bar runs across
// its middle (a c's open middle tells nothing: so is an e's whose thin bar came apart). The reader
// at its line's scale takes a geometric sans's t for an f ("aufenficati", "scripfs"), a q for a g
// ("unig"), an early roman's h, its leg curving in, for a b ("passpbrase"), a blackletter y, its
// arm closing on its stem, for a p ("Onlp") and a blackletter f, its bar short, for an l
// ("Verknüplungen"), and the lexicon cannot mend a word it lacks. Its text follows. The count of
// words changed.
int settle_twin_letters_by_ink(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known, const std::u16string& classic);


// Each b of a reading's word that the lexicon (`known`) does not know, where that b alone read as
// an h makes a word it knows, whose ink stands open at the foot as an h's leg does, paper between
// the two legs at the base line (bowl_foot), takes the h: a blurred or early roman h whose leg
// curves in under its arch reads as a b to the classic shapes, sure of it ("sbort" for "short").
// Its text follows. The count of words changed.
int settle_h_read_as_b_by_ink(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// Each b of a reading's word, one to its run of letters, that the lexicon (`known`) does not hold
// to (it knows the word with an h in its place as well, or neither), whose ink stands open at the
// foot as an h's leg does (two bare columns at least between stem and leg from the small letters'
// middle down), takes the h; unless another b of the line stands open so, or an h closed: the
// classic shapes take a roman h, its serifs reaching in under the arch, for a b in words the
// lexicon cannot tell ("bole" for "hole", "bet" for "het", "passpbrase" in an Italian text). Its
// text follows. The count of words changed.
int settle_b_the_lexicon_leaves_open_by_ink(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// Whether the reading differs from the classic text of its words (`classic`) word for word in
// letters of one body alone (f and t, f and l, g and q, b and h, p and y, i and l, c and e: see
// settle_twin_letters_by_ink) or a period and a comma, or an apostrophe for a comma between two
// letters, one at least, and each such character's ink is shaped as the reader reads it (a round
// dot on the baseline a period, a tall mark hanging under it a comma, no mark low between the
// letters an apostrophe): an early roman's h whose leg curves in reads b in the classic shapes and h in the
// reader's ("Sicherbeitsstufe"), and a lexicon that lacks the word knows neither spelling, where
// the ink tells them apart. A character of several letters gives each an equal share of its box.
bool reads_twins_the_ink_tells(const RnnReading& reading, const LineImage& image, const std::u16string& classic);


// A k that stands on its stem alone in the small letters' lowest third (no leg apart from it)
// made an f, in a word the lexicon knows so spelled, even where it knows the word as read
// ("entkernte" for "entfernte"): a blackletter's f and k share the stem and the flag at its top,
// and only the k's leg tells them. Only on a line whose other known words show the measure holds
// in its face: a k or an f among them measured, every k on a leg and every f on a stem. Its text
// follows. The count of words changed.
int settle_k_read_for_f_by_ink(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// A t whose box's own ink stands on two stems or three, each crossing the small letters' middle
// and rising a fourth of their height over them (none cut by the ink's sides), made the f's of
// as many stems, with the t it may end in ("Puter" for "Puffer"; "tritt" for "trifft", the t
// before it made the ligature's first f), where one such spelling alone makes a word the
// lexicon knows, even where it knows the word as read: a blackletter's f's run into the next
// letter read as one t. Only on a line whose other known words' t's stand on one stem each, one
// at least. Its text follows. The count of words changed.
int settle_t_read_for_f_stems(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// An r put back into a word where one of its letters of plain strokes (i, n, u, m) holds in its
// box one stroke more across the small letters' middle than its own (none cut by the box's sides:
// a neighbour's stroke the box reaches into is no letter's own), beside that letter on the one
// side where the word then is one the lexicon knows, its f's, t's and k's read as their
// lookalikes too (broken_face_spelling), even where it knows the word as read ("Nu" for "Nur",
// "wid" for "wird"): a blackletter's r, a stem under a small flag, is one the reader passes over,
// its steps spent on the letter beside it. So beside an a on a line that writes the long s, its
// bowl closing on its stem, where the stroke more is a stem of its own ink apart from the a's on
// the r's side, rising over none ("getagt" for "gefragt"). Its text follows. The count of words
// changed.
int put_back_passed_over_r(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// Each Ä of a reading over which the image read holds no mark (no dots apart, none run into its
// top) and whose ink opens with a bar (one of its first four rows one run three quarters of the
// letter's width or more) made the A, where the lexicon (`known`) knows the word so: a broken face's A carries a
// flat bar over its apex, which the reader takes for the dots ("Ändere" for "Andere"). Its text
// follows. The count of words changed.
int settle_flat_topped_a(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// The capital A the reader passed over, its ink kept in the box of the word's first letter, put
// back at the word's opening where the word, all small letters and three at least, is one the
// lexicon (`known`) does not know and knows with an A before it, and the box's leftmost ink rises
// as a capital before the letter's own and is shaped as an A (its top closed, two feet apart):
// a broken face's A, a bar over its apex, is a shape the reader never saw ("nzahl" for "Anzahl",
// where "Unzahl" is a word too but for a U open at the top). The word's f's, t's and k's may be
// that face's lookalikes too (broken_face_spelling: "ufkorderung" for "Aufforderung"). A word the
// lexicon knows under an R too, of the same outline, stays. The count of words changed.
int put_back_passed_over_a(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// Whether a word of small letters, three at least, is one put_back_passed_over_a would look for
// a passed-over A before: the lexicon (`known`) knows it with an A before it (its f's, t's and
// k's read as a broken face's lookalikes if need be) and under no other capital of an A's
// outline. A rule settling a letter inside such a word counts it known ("bschnitt", the round s
// read as the a first: "bachnitt" for "Abschnitt").
bool known_after_passed_over_a(const std::u16string& letters, const std::function<bool(const std::u16string&)>& known);

std::optional<LetterChange> sole_known_change(
    std::u16string word, const std::vector<LetterChange>& tries, const std::function<bool(const std::u16string&)>& known);

bool has_stroke_mark(char16_t c);

bool foreign_letter(char16_t c, const std::vector<int>& languages);

bool foreign_letter(char16_t c, const std::vector<int>& languages);

// A Latin-1 letter whose mark is one stroke over it: an acute, a grave, a circumflex or a tilde.
bool has_stroke_mark(char16_t c);

} // namespace rereading
