// Periods, commas, colons and semicolons, and the leaders and ellipses of dots: told apart by
// their ink, put back where the reader passed over them, kept from the classic reading.
#pragma once

#include "reading/reading.h"

#include <functional>
#include <string>
#include <vector>

namespace rereading
{

// The heights of a page's periods and commas: the middle heights of the classic blobs read as the
// one or the other right after a word's letters; 0 where the page shows too few of either.
struct PageStops {
    int period = 0, comma = 0;
};

// Each period the reading holds inside a word of one period, between two letters (a small one
// before a capital aside: Ph.D), that `known` does not know with it and knows without it (its
// number after its letters aside) dropped: the reader reads the speck of a broken or smeared
// letter as a period ("FIL.E2", "L.e"), and no word is spelled so. So is one between a letter
// and a figure ("FILE.1") where the `classic` text reads the word without it. Its text follows.
// The count dropped.
int drop_specks_read_inside_words(RnnReading& reading, const std::function<bool(const std::u16string&)>& known,
    const std::u16string& classic = {});

// A sentence's period the reader left out, put back from the classic word that ends where the
// reader's word ends, in the same letter and a period ("t." over the end of "korrekt"): in heavy
// print set close the period runs into the letter before it, and the reader at its line's scale
// passes over it, where the classic segmentation cut it off. Only before a word that begins with
// a capital (the reading's next word, or `following` after its last), and only after a letter or
// digit. A reading whose words have no boxes is left as it is. Before any other word, or at the
// reading's end before no capital, only with `image`, where a dot put_back_periods puts back
// stands at the classic period's columns: a period before a small letter is rarer, and the ink
// must show it. Returns how many were put back.
int keep_classic_periods(RnnReading& reading, const std::vector<ClassicWordBox>& classic,
    const std::u16string& following, const LineImage* image = nullptr);


// A word the reader ends with two unlike end marks (".,", ",.", ";.") where the classic word in
// its place is the same word with one of them: the classic one taken ("successful.," for
// "successful,"). Print sets such a pair only after an abbreviation, which the classic engine
// reads with its period as well. Returns how many were taken.
int keep_classic_end_mark(RnnReading& reading, const std::u16string& classic);

// A leader of the classic reading (four dots or more in a row of words of dots alone: a table of
// contents' dots to its page number, a dotted fill-in line) kept in an accepted recurrent reading:
// the reader, trained on prose, reads a long row of dots as dashes, guillemets and letters
// ("...--\u00AB\u00ABe..."). The reader's characters whose middle is over the leader give way to the
// classic dot words. Words of marks the classic decision could not read, no taller than twice the
// leader's dots and on their line, are dots of the leader, kept as periods; it ends in a dot read
// as one. A number right after a leader (figures, a decimal or group mark between two of them:
// a page's number, an amount) is the classic one too: the reader reads the figure beside the
// leader's last dot with it. Returns how many leaders were kept.
int keep_classic_leaders(RnnReading& reading, const std::vector<ClassicWordBox>& classic);

// Two or three dots of the classic reading in a word of dots alone (an ellipsis set as periods)
// kept where an accepted recurrent reading spells a word of dots over them with another count
// of dots (".\u2026" for "..."): the classic dots are the ink's pieces. An ellipsis the classic
// decision read in a word (it measured the dots' pitch against the page's three periods) is kept
// where the reader spells three periods alone in a word over it. A comma the classic word sets
// right before its dots, which the reader's word over it passes over and is otherwise alike
// ("\u00BB\u2026" for "\u00BB,\u2026"), goes back before the reader's dots. Returns how many were kept.
int keep_classic_ellipses(RnnReading& reading, const std::vector<ClassicWordBox>& classic);

// Each comma of a reading whose ink in the image read is a round dot on the baseline made a
// period (the reader loses a comma's tail as easily as it sees one), unless it leans as an italic
// comma does (as tall as wide, its top right of its foot); a speck of grain there (no side an
// eighth of the small letters' height) is no dot. Its text follows. The count of commas made
// periods.
int settle_commas(RnnReading& reading, const LineImage& image);

// Each comma ending a word (its letters, a closing bracket or quote) where a sentence ends (before
// a word `opens_sentence` takes, `following` after the reading's last word), whose ink in the
// image read reaches the baseline and is nearer the page's periods' height than its commas', made
// a period: on a fax or a grainy copy a period smears a row or two under the baseline, which no
// one line can tell from a small comma's tail, and the reader reads a comma ("TYPE, Exit" for
// "TYPE. Exit"); the page's own marks tell the two sizes, and the capital after it that a
// sentence ends there. Nothing changes on a page whose commas are not a third taller than its
// periods. Its text follows. The count made periods.
int settle_sentence_commas_by_page(RnnReading& reading, const LineImage& image, const PageStops& page,
    const std::function<bool(const std::u16string&)>& opens_sentence, const std::u16string& following);

// Each semicolon ending a word whose lower mark in the image read reaches the baseline and is
// nearer the page's periods' height than its commas', made a colon: on a fax a colon's lower dot
// smears as a period does, and the reader reads a semicolon ("WARNING; the" for "WARNING: the").
// Nothing changes on a page whose commas are not a third taller than its periods. Its text follows.
// The count made colons.
int settle_semicolons_by_page(RnnReading& reading, const LineImage& image, const PageStops& page);

// Each period of a reading whose ink in the image read has a comma's tail (a head on the
// baseline joined to a tail a sixth of the small letters' height under it) made a comma: the reader at its line's scale loses a small tail, most of all in a face it never saw
// ("connexion." for "connexion,"). So is one whose grey spreads down from its head as a comma's
// tail does, and one run into its letter's foot, cut from it at a thin join, that has a comma's
// shape. Before a word of small letters, so is one whose bits narrow from their top to a point
// on the baseline (a Gothic face's wedge of a comma). A mark that cannot be told stays. Its text
// follows. The count of periods made commas.
int settle_periods(RnnReading& reading, const LineImage& image);

// settle_periods on a line read alone, for the periods no sentence's end, number or address
// sets: one ending a word that is not the line's last, and one between two letters of a word
// whose letters a comma parts elsewhere ("[sysv.gnu,both]"). A period beside a figure or another
// dot, in a word of an address, or ending the line stays as read. The count made commas.
int settle_periods_inside_line(RnnReading& reading, const LineImage& image);

// The mark under a character's stop (its last columns, a small letter's height wide, where it
// holds letters too) is one blot with a comma's tail: no round dot on the baseline, but a head
// reaching under it as far as a comma's does (is_comma's shape).
bool hangs_as_comma(const LineImage& image, const RnnChar& c);

// The ink under a character's stop, found as hangs_as_comma finds it, is no more than a speck of
// grain (no side an eighth of the small letters' height), or there is none apart from the letters.
bool stop_ink_is_grain(const LineImage& image, const RnnChar& c);

// Each period ending a word of a line read alone, after a letter or a closing quote or bracket,
// made a comma where the views' outputs (`views`, those the splice weighed) hold the line's text
// with a comma there within 1 of its log-likelihood with the period (before another word), or
// over it by 1.5 (ending the line), or within 3 before a word of small letters where the period's
// ink in `image` is a speck of grain or none (stop_ink_is_grain): the network's own say where the
// bits' shape misleads the ink tests. A period after a word of one letter, in or before an address or a site's or file's name,
// or before a number, stays.
// The count made commas.
int settle_commas_by_views(RnnReading& reading, const LineImage& image, const std::vector<LineActivations>& views);


// The one period of a word between two of its figures ("1.50", "10.01") made a comma where its ink
// has a comma's shape (a tail under its head, a grey spreading down as a tail does, or, under a
// head too small for either, two rows of grey a quarter as dark as it) and reaches
// two rows under the baseline at least (one, where those two rows of grey lie under it: a small
// face's comma cut by the line's threshold to its head): at a line's scale the reader takes a decimal comma for the
// period it reads far more often between figures. A word with two such stops or more (a date, a
// version, thousands) keeps its periods. Its text follows. The count made commas.
int settle_commas_between_figures(RnnReading& reading, const LineImage& image);


// How many words of the classic text (word for word with the reading's) end in a colon or a
// semicolon where the reader reads a period after the same letters, the ink under the reader's
// period a period's dot with no ink over it up to the small letters' top (no upper dot): a blurred
// period's dot the classic shapes took for a colon ("standaarduitvoer:"). 0 where any other change
// stands or the ink holds an upper dot.
int colons_the_ink_lacks(const RnnReading& reading, const LineImage& image, const std::u16string& classic);

// Each hyphen of a reading whose ink is a hook (a head at the middle of the small letters over a
// stem down to the baseline, OCR-A's comma) made a comma: the reader sees the head's bar. The
// count made commas.
int settle_hooked_commas(RnnReading& reading, const LineImage& image);

// Each word's last s after a letter whose ink is such a hook made a comma: the reader reads the
// hook's head and stem as an s ("firmas" for "firma,"), whose ink rises to the small letters' top.
// The count made commas.
int settle_hooked_commas_read_as_s(RnnReading& reading, const LineImage& image);

// Each round dot on the baseline of the image read, a period's size, that no character of the
// reading stands on, put into the reading as a period after the character that ends last before
// it, when that one ends within a letter of it, holds no dot on the baseline itself and is
// followed by no letter and no period (the reader passes over a period before a mark or a number:
// "inf, its", "14 The"; a speck inside a word or a colon's lower dot is none). Between two figures,
// a dot the reader took into the second one's box, in its first columns, is that figure's foot and
// stays out. Its text follows. The count put in. With `from` < `to`, only a dot within the
// columns [from, to).
int put_back_periods(RnnReading& reading, const LineImage& image, int from = 0, int to = 0);




// The line's last stop read as a period made a comma where the ink under it hangs as a comma's
// (hangs_as_comma): settle_periods_inside_line leaves a line's end as read, most often a sentence's
// end. The count made commas.
int settle_line_end_comma(RnnReading& reading, const LineImage& image);

// The word (its marks at the end aside) ends in a period, after a letter, and a site's or a
// file's known name ending in small letters ("debian.eu", "opcodes.h"): a name whose period stays.
bool ends_as_site_or_file_name(const std::u16string& word);

// A closing quote or bracket, which may follow a word's letters and precede its stop ("\"always\".").
bool closes_word(char16_t c);

// The word holds an e-mail address, a URL or a site's name ("@", "://", "www" in any case): its
// periods are no sentence's.
bool in_address(const std::u16string& word);

// A run of periods and ellipses read mixed within a word (".\u2026", "..\u2026", ".\u2026."): the reader,
// spelling one dot as an ellipsis and the next as a period, has counted neither; nor has it always
// a leader's run of periods ("...." read "..."). Where the ink under a mixed run, or a run of two
// periods or more, holds four round dots on the baseline or more, a period's size each (for a run
// of periods, other than as many as read), the run is that many periods, one over each dot; a run over fewer is
// left as read (three dots are an ellipsis glyph or three periods alike, and a face's spacing
// tells neither). The runs settled.
int settle_mixed_dot_runs(RnnReading& reading, const LineImage& image);

// A run of three periods or more (within a word or across words) spelled as its ink spaces it:
// where every gap between its dots is four fifths of the line's median space between words or
// wider, each dot a word of its own (". . .", the figure or word beside it a space off where its
// gap is as wide); where every gap is narrower, one word. A run spaced at places only, or whose
// boxes are not a dot's each, is left as read. The runs settled.
int settle_spaced_dot_runs(RnnReading& reading, const LineImage& image);


// Each raised point of the image read (early roman print's period, a round filled dot of a
// period's size in the middle of the small letters' rows, no other ink in its columns) that no
// mark of the reading stands on, put in as a period after the word whose last letter ends within
// a letter of it, where a sentence ends there as put_back_sentence_periods tells it. The count
// put in.
int put_back_raised_points(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& opens_sentence, const std::u16string& following);



// The comma or period that the classic reading put after the reading's last word, where `read`,
// the same reading before the classic marks were put back, has none, dropped when the picture
// from that word's last letter to its end holds specks alone under the small letters' middle, as
// drop_specks_read_as_end_marks judges them: the classic shapes took a speck past the line's end
// for the mark ("per," for "per"). Its text follows. 1 when dropped, else 0.
int drop_classic_end_marks_on_specks(RnnReading& reading, const RnnReading& read, const LineImage& image);

// The word without the punctuation around it.
std::u16string inner_word(const std::u16string& w);

// The word, a number after its letters aside (ΑΡΧΕΙΟ1: ΑΡΧΕΙΟ), or its ending in brackets
// (DIRECTORY(ies): DIRECTORY), is known.
bool known_with_its_number(const std::u16string& w, const std::function<bool(const std::u16string&)>& known);

} // namespace rereading
