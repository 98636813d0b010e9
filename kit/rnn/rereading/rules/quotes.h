// Quotation marks and apostrophes: straight or curly by their ink, paired and set as the page's
// language sets them, kept from the classic reading.
#pragma once

#include "ink/ink.h"
#include "reading/reading.h"

#include <string>
#include <vector>

namespace rereading
{

// The path of a quote mark's middle down its rows, from the grey copy (rereading_quote_ink.cpp):
// its rows of ink, how far its top third's middle stands right of its foot third's (as drawn, and
// made upright by the line's slant), how far the middles stray from a straight path (its bend), each
// as a share of its widest row's ink, and the share of its ink in its half-dark fringe.
struct QuoteInk {
    bool measured = false;
    int rows = 0;
    double lean = 0, lean_upright = 0, bend = 0, fringe = 0;
};

constexpr char16_t LEFT_DOUBLE_QUOTE = u'\u201C', RIGHT_DOUBLE_QUOTE = u'\u201D', LOW_DOUBLE_QUOTE = u'\u201E';

// Each straight quote (" or ') at a reader's word's start or end (marks after it aside) made the
// curly quote the classic word at that edge of the image (its box within half its height of the
// reader's word's) reads there: the reader, trained mostly on straight quotes, reads a curly one
// straight, where the classic quotes were judged on the page's ink (curl_classic_quotes). Returns
// how many words changed.
// The quotation mark that opens a reader's word (»exec«) or closes it, where the reader left it out
// and the classic word in its place reads it with the rest of the word the same, when the reader
// read the other of its pair (exec« beside the classic »exec«): a quotation opens and closes in
// one print, and the reader loses a thin mark at its image's edge. So is the mark opening a word of
// letters or figures that a later word of the reading closes („La … de“). Returns how many were
// kept.
int keep_classic_quote_pairs(RnnReading& reading, const std::u16string& classic);





// In a language whose quotations open with the low mark „ (German): the first closing double mark
// after a „ of the reading (”, “ or a straight ") made “, as the classic pairing of quotations
// makes it: the reader, trained mostly on English quotes, closes with ”. `openBefore`: a
// quotation the lines before opened with „ is still open at the line's start (a quotation runs on
// over a line break), so the line's first closing mark closes it. With `classic` (the classic
// words, in the image's pixels): a comma ending a word of letters while the quotation is open
// closes it as well where the classic word ending there (its right edge within half its height of
// the reader's word's) ends with two strokes low or high (",,", „ or “): the reader took one
// stroke of the closing mark, which some faces draw low, for a comma. Where the language closes
// with “ (`closesLeft`), whether a quotation is open or not: a ” closing a word of letters is
// made “, unless a “ opened a word before it on the line (an English quotation “…”), for the
// opening „ may stand lines before, where the classic text lost it; and with `image` (the image read) so is a comma ending a word of letters
// whose own ink is two strokes (ends_with_two_low_strokes). A comma opening a word before a
// capital is the „ that opens a quotation: no comma opens a word. Returns how many changed.
int settle_low_quotation_marks(RnnReading& reading, bool openBefore = false,
    const std::vector<ClassicWordBox>* classic = nullptr, bool closesLeft = false, const LineImage* image = nullptr);

// Whether a quotation opened with the low mark „ (or the two commas the classic cuts read for it,
// at a word's start before a letter; a period and a comma, two periods or one comma before a
// capital) is still open at the end of `text`, `openBefore` telling whether one was at
// its start: a closing double mark (“, ” or ") closes it.
bool low_quotation_left_open(const std::u16string& text, bool openBefore);

// The second of two low quotes opening a word ("„„Générer" for "„Générer"): the reader's steps
// over the wide mark read it twice, and print opens a quotation with one. Nothing changes where
// the classic text has two in a row. Returns how many were dropped.
int drop_doubled_low_quotes(RnnReading& reading, const std::u16string& classic);

// The guillemets of a quotation that the classic text reads as pairs of angles ("<<", ">>") and
// the reader as one angle each ("< bashbug >" for "« bashbug »"): a face drawing its guillemets'
// chevrons thin and apart reads to the reader as the less-than sign it saw, while the classic
// engine reads each chevron as its own blob. Only where the words are the same otherwise and the
// line holds both an opening and a closing pair. Returns how many words were mended.
int keep_classic_guillemets(RnnReading& reading, const std::u16string& classic);

// Each straight single quote of a reading whose ink in the image read is shaped as a curly one's
// (leaning, its top right of its foot, on a line whose letters stand upright; or a round head over
// a thin tail) made that curly quote: closing (U+2019) where its heavier half is above, opening
// (U+2018) where below. A quote closing a stretch that a quote straight by its ink opens is
// straight, as read or made curly (a pair is set alike). Its text follows. The count changed.
int settle_quote_shapes(RnnReading& reading, const LineImage& image);




// The mark's measure; not measured without a grey copy, on a mark without contrast, or one of
// fewer than three rows.
QuoteInk quote_ink(const LineImage& image, const InkBlot& mark, double slant);

// A straight quote's wedge: five rows or more, sharp enough for a curl to show, its middle running
// straight, upright or (on a slanted line) along the slant.
bool quote_ink_is_wedge(const QuoteInk& ink, bool slanted);

// Each single curly quote (U+2018, U+2019) whose mark above the small letters is a wedge becomes a
// straight one; the text follows. The count changed.
int settle_curly_quotes_by_wedges(RnnReading& reading, const LineImage& image);

// The curly quote whose ink `mark` holds (a picture of the mark alone: the box of a classic blob
// read as a quote), or 0 for a straight or untold one. Each of its one or two ticks (grain aside)
// must curl the same way (see tick_curl in the source); two ticks, or a mark read as doubled, give
// the double quote (U+201C, U+201D), one tick the single (U+2018, U+2019).
char16_t curly_quote_of_mark(const LineImage& mark, bool doubled);


// Whether the ink of the mark ending word `w` (its last character's box; the box's last columns,
// a small letter's height wide, where the character holds letters too) in the image read is two
// strokes side by side below the small letters' middle, each hanging under the baseline as a
// comma does, as tall as each other and closer than a word space: a double mark set low. Two
// blots, or one with two runs of ink across a third of its rows (the gap filled at places), or
// with a lighter ridge down its grey between two valleys (a blurred scan's, filled throughout);
// with `quotationOpen`, a fainter ridge where the blot hangs a quarter of the small letters'
// height under the baseline or more.
bool ends_with_two_low_strokes(const LineImage& image, const RnnWord& w, bool quotationOpen = false);

} // namespace rereading
