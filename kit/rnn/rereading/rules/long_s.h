// The long s and the sharp s of blackletter and early roman print: by their stems and tails in
// the ink and by the lexicon.
#pragma once

#include "reading/reading.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace rereading
{

// Each s inside a word of a reading whose ink in the image read is one stem in its middle columns
// (of its half of the box when the character holds two joined letters, "sb"), from well above the
// small letters down into their lowest quarter, made a long s (U+017F): the reader, trained on
// round s, reads a book's long s (in Fraktur and italics it descends, in a Schwabacher or a roman
// it stands on the baseline) as an s. Where more of the line's word-ending s's are such stems than
// not, the face draws every s long (an early roman, a chancery script) and no spelling is shown:
// every long s of the reading, the reader's own too, is made round. Its text follows. The count
// changed. The line's word-ending s's, stems and round, are added to `tally` where it is given: a
// line with none of them is judged by its page's (settle_page_long_s). So are the words' last s's
// that stand as stems after their letters where the line's endings tell neither a face that ends
// its words round nor one that draws every s long (its one ending a stem: "das" for "daß"), each
// as its word's place in the reading and its own in the word's text, for the page to judge
// (settle_page_final_stems).
struct WordEndingS {
    int stems = 0, round = 0;
    std::vector<std::pair<size_t, size_t>> undecided;
};

// An l of a reading's word (its place in reading.words, and in the word's text) that
// settle_hooked_long_s leaves to the page: a line that shows neither a long s nor a sure l cannot
// tell a Gothic's long s from a face's l ("Diele Option kann nur").
struct HookedL {
    size_t word, at;
};

// A word's last letter the classic engine read as the sharp s where the reader read an s there,
// two or its ß and an s ("das", "Verzeichnis" for the classic "daß", "Verzeichniß"): the ß. Older
// print ends words in it where today's spelling, and so the lexicon the reader's beam goes
// through, writes s or ss; the classic shapes read the ß even where they read the word's other
// letters wrong. Returns how many were kept.
int keep_classic_final_sharp_s(RnnReading& reading, const std::u16string& classic);


// The end of a run of letters that `known` does not know read as a blackletter's ß (the long s
// joined to a z) is read again: its long s alone read as an l, the z after it as an i or an s, or
// the two as an h ("mul" or "muli" for "muß", "Prozeh" for "Prozeß"), made the ß where the word
// is then one `known` knows, so or with the newer spelling's ss ("muss"), two letters before it
// at least. Returns how many words changed.
int settle_sharp_s_lookalikes(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);

// An l and an i inside a run of letters `known` does not know, read for a blackletter's ß (the long
// s joined to a z, as settle_sharp_s_lookalikes reads it at a word's end) that the older spelling
// sets inside a word ("palite" for "paßte"): made the ß where the run is then one `known` knows, so
// or with the newer spelling's ss, at one place alone. For a German page's words alone. Returns how
// many words changed.
int settle_sharp_s_read_as_li_inside(RnnReading& reading, const std::function<bool(const std::u16string&)>& known);


// Each pair of s's read for a blackletter's ß (the long s joined to a z: "muſs" for "muß") made
// the ß where the image read shows the z: right of the long s's stem, in the second s's share of
// its box, a tail running from the small letters down under the baseline a fifth of their height,
// where a round s stands on it. The word so spelled, or with the newer spelling's ss, must be one
// `known` knows. Its text follows. Returns how many words changed.
int settle_sharp_s_by_tail(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// Whether a page's words show a print that sets no long s: ten round s's at least where a long-s
// printer sets ſ (followed by a letter of their word: at its start and inside it), ten times as
// many as the long s's read. A page that sets it shows about as many long s's as such round ones.
bool sets_no_long_s(const std::vector<std::u16string>& words);

// `word` with each long s of its runs of letters made the letter `known` knows in its place:
// round s where the round spelling is known, else the one other letter (h, f, l, ß) whose change
// alone makes a known word, else round s. A page that sets no long s never printed one: the
// reader's long s there is a misread letter.
std::u16string without_long_s(const std::u16string& word, const std::function<bool(const std::u16string&)>& known);

// Each a of a word the lexicon (`known`) does not know as read whose ink, a blot of its own,
// closes two counters one over the other made the s, where the lexicon knows the word so: a
// blackletter's round s drawn as an 8 (Jessen) is read as the a, whose bowl closes one ("Falla"
// for "Falls", "Ea" for "Es"). Not on a line where an a of a word known as read closes two. Its
// text follows. The count of words changed.
int settle_round_s_read_as_a(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// Each character read as ss whose ink, a blot of its own within the small letters' rows, closes
// two counters one over the other made one s: the reader reads a blackletter's round s drawn as
// an 8 (Jessen), as wide as two letters, as ss ("dass" for "das"); two s's close four, an ß rises
// over the small letters. The lexicon knows both spellings as often as not, so the ink alone
// decides. Its text follows. The count of words changed.
int settle_round_s_read_twice(RnnReading& reading, const LineImage& image);

// A letter's character (not an s) whose box holds two blots of letter height side by side, one
// of them, within the small letters' rows, closing two counters one over the other and the
// other not, given the s it passed over on that blot's side, where the lexicon (`known`) knows
// the word so: the reader, at its line's scale, gives a blackletter's round s drawn as an 8
// (Jessen) no character of its own beside a round letter ("e," for "es,", "ein" for "sein").
// Its text follows. The count of words changed.
int put_back_round_s_passed_over(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

int settle_long_s(RnnReading& reading, const LineImage& image, WordEndingS* tally = nullptr);

// Each round s inside a word of a reading made a long s (U+017F) where the image read holds a stem rising a third of the small letters' height over them and
// descending a sixth under the baseline, as a Fraktur long s does, nearer its share of the box
// than any other letter's that may own such a stem (f, ß, h, a capital): the reader's boxes lag a
// Fraktur's ink, and settle_long_s finds no stem in the s's own share ("Verſion" read "Version").
// A modern spelling's page, its s's round, takes its long s's back (settle_page_long_s). Its text
// follows. The count changed.
int settle_long_s_by_descent(RnnReading& reading, const LineImage& image);


// Whether word-ending s's, as counted by settle_long_s, show a face that draws every s long: two
// stems at least, and more than round ones.
bool draws_every_s_long(const WordEndingS& s);

// An l before a small letter that rises over none (an e, an o) whose ink is a stem rising over the
// small letters with a hook at its top reaching a sixth of their height right of it, in a word
// the lexicon knows spelled with an s there: a long s (U+017F) whose descender a face leaves off
// (a Gothic's), which the reader takes for the l ("Diele" for "Dieſe"); two l's so, the second's
// hook measured and the first's up to the second's box, a doubled one ("lallen" for "laſſen").
// Before an i or a j, whose dot rises where a hook would, the hook is measured up to the next
// letter's box ("palliven" for "paſſiven"). Only on a line that writes a long s already (as read, or in an s whose ink settle_long_s takes
// for a long s's stem), or whose sure l's (in words known as read and not
// with an s there, before a small letter) all show a square top, one at least. Its text follows.
// The count of words changed.
int settle_hooked_long_s(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// Each l before a small letter that rises over none, or a t (whose top, rising a little, stands in
// its own box), whose own ink (up to the next letter's box) hooks as settle_hooked_long_s
// measures, in a word the lexicon knows spelled with an s there: the long s of a page that writes
// it (PosprocessWithROVIV::settle_page_hooked_ls; "ilt" for "iſt"). An l the reader read in one
// character with the letters before it is measured in its share of the box.
std::vector<HookedL> hooked_ls_left_to_the_page(
    const RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// An opening bracket before a small letter, in a word that closes none after it, whose ink is one
// stem from well over the small letters down into their lowest quarter that goes no deeper than
// the baseline, where the word with an s in its place (and the letters after it) is one `known`
// knows: a long s standing on the baseline with a hook at its top (a Gothic's), which the reader
// takes for the bracket ("(ind" for "ſind"); a bracket goes as deep as the descenders. Known so
// with one other letter read as its lookalike too (an f, t or k as another of them, a t as an r,
// an l as a second long s, an e as a c, an a as an o), and with one such spelling alone, it takes
// that letter as well ("(ynchroniliert" for "ſynchroniſiert", "(allen" for "ſollen"). Between two
// letters, a compound of two known words joined at that s counts as known ("Integrität(prüfungen"),
// and so does one of more known parts, joined directly or by a linking s ("Proze((ausführung(umgebung").
// Its text follows. The count of words changed.
int settle_brackets_read_for_long_s(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// A word of letters alone that holds a long s and, spelled round, is a compound of parts `known`
// knows (four letters each at least, a later part written small, each joined to the next directly
// or by a linking s): the lexicon holds few compounds, and a blackletter book prints them long
// ("Prozeſſausführungſumgebung").
bool long_s_compound(const std::u16string& word, const std::function<bool(const std::u16string&)>& known);


} // namespace rereading
