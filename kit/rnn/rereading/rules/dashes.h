// Dashes, hyphens and underscores: a bar's length tells a dash from a hyphen, the ink between two
// words an underscore from a space.
#pragma once

#include "reading/reading.h"

#include <climits>
#include <string>
#include <vector>

namespace rereading
{

// Whether a line's last word ends in a character read as an en dash or a tilde right after a
// letter: the hyphen of a word broken at the line's end. Heavy ink lengthens a hyphen, or runs it
// into its letter, until the reader takes it for an en dash (the classic shapes for a tilde); an
// en dash set against a word joins a range ("1990–2000") and no line breaks after it.
bool ends_in_bar_for_hyphen(const std::u16string& lastWord);

// The reading of a line read whole, its last word so ended, takes a hyphen. Its text follows.
// Returns the number changed (0 or 1).
int hyphen_at_reading_end(RnnReading& reading);

// For a line set in a fixed pitch: each en dash of the reading made the hyphen the classic word
// at the same place (both edges within half its height, as many characters) reads there. A
// fixed-pitch face draws its en dash as long as its hyphen, within one cell, and the classic
// decision measured the bars against the page's hyphens; the reader takes a hyphen between
// spaces for a dash. Returns how many changed.
int keep_classic_hyphens(RnnReading& reading, const std::vector<ClassicWordBox>& classic);


// Each dash a reading holds beside a plus in its word, in one character or the next, dropped where
// one blot alone stands under the dash's columns, as tall as half its width at least and reaching
// on into the plus's: the reader takes a wide plus's bar for a dash of its own ("u—+rw" for
// "u+rw"), where a dash of its own is flat ink apart. Its text follows. The count dropped.
int drop_dashes_read_from_plus_bars(RnnReading& reading, const LineImage& image);



// The same where the bar is too light or blurred for the image's bits (a camera's grey, a worn
// copy): looked for in its grey against the picture's own paper and ink, a period read on it taken
// for it ("NT. VMS"); and the line's first word opened by one where such a bar before it reaches to
// its first letter ("init" for "_init"). Its text follows. The count of underscores put back.
// `pictureTop`..`pictureBottom`: the image's rows that hold the picture it was cut from (a view
// puts paper past the picture's edges); a bar on an edge row is a neighbouring line's letters cut
// there, not a mark of this line's.
int put_back_faint_underscores(RnnReading& reading, const LineImage& image, int pictureTop = INT_MIN,
                               int pictureBottom = INT_MAX);

// Each hyphen of a reading whose ink in the image read is a thin bar half again the small
// letters' height long or longer made a dash (U+2014): the reader reads a dash's bar as the hyphen it looks
// like at its line's scale. Its text follows. The count of hyphens made dashes.
int settle_dashes(RnnReading& reading, const LineImage& image);

// Each hyphen ending a word after a letter whose ink in the image read is a dot in the small
// letters' rows (no more than a quarter wider than tall, three rows or more, a sixth of their
// height wide at least, as a period is) made a period: a
// raised period the reader takes for the hyphen at its height. Its text follows. The count made.
int settle_dotted_hyphens(RnnReading& reading, const LineImage& image);

// Each such bar in the image read that no character of the reading stands on (the reader passes
// over a dash between a word's marks as often as it reads it: "chief,subject" for "chief,—subject")
// put into the reading as a dash, in its word before the character right of it, between words at
// the end of the word before. Its text follows. The count of dashes put in.
int put_back_dashes(RnnReading& reading, const LineImage& image);



// The hyphen that ends a line's reading put back after its last word's last letter where the
// reader passed over it: one stroke alone right of the letter, within a small letters' height of
// it, in their rows and off the base line, a hyphen's length, flat or rising to the right (a face
// that slants its hyphen, "big-" read "big"). The count put back (0 or 1).
int put_back_line_end_hyphen(RnnReading& reading, const LineImage& image);

// Each en dash of a reading whose ink in the image read is one thin bar in the middle of the small
// letters' rows, shorter than four fifths of their height, made a hyphen: an en dash is about their
// height long or more, and the reader takes a hyphen quoted alone („-“) for the dash. The count made.
int settle_short_en_dashes(RnnReading& reading, const LineImage& image);

} // namespace rereading
