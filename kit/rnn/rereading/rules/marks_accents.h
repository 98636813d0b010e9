// The marks over and beside letters: accents, rings and dots the ink shows or lacks, brackets,
// bullets and asterisks, and the classic reading's marks kept.
#pragma once

#include "reading/reading.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rereading
{

// A line's reader characters stand one a cell of `pitch` pixels: of the steps between the
// centres of neighbouring characters inside its words (at least PITCH_STEPS_LEAST of them), nine
// in ten or more are from 3/4 to 5/4 of the pitch. A line of a proportional face that happened to
// fit a pitch fails it: its i, l and m step by a third and by one em.
constexpr int PITCH_STEPS_LEAST = 8;

constexpr int PITCH_STEP_LOW_NUM = 3, PITCH_STEP_LOW_DEN = 4, PITCH_STEP_HIGH_NUM = 5, PITCH_STEP_HIGH_DEN = 4;

constexpr int PITCH_KEPT_NUM = 9, PITCH_KEPT_DEN = 10;

// Two characters in neighbouring cells stand less than 6/5 of the pitch apart, centre to centre
// (a slanted face's a little more than one pitch); a word space is a blank cell between them, two
// pitches. A proportional line that a pitch fitted sets its word spaces about 5/4 of it apart.
constexpr int NEIGHBOUR_STEP_NUM = 6, NEIGHBOUR_STEP_DEN = 5;

// The mark a marked letter carries.
enum class Accent { Acute, Grave, Circumflex, Tilde, Diaeresis, Ring, Breve, Unknown };

// The page columns where the reader's words part: midway between each word's box and the next's,
// the reading's image at `originX`.
std::vector<int> reader_spaces(const RnnReading& reading, int originX);


// The recurrent text, spaces aside, is the classic one with a letter doubled anywhere
// ("späärrnyckel" for "spärrnyckel", "xarggs" for "xargs").
bool doubles_a_letter(const std::u16string& classic, const std::u16string& recurrent);


// Each word of the reading that is a classic word known to the lexicon (`known`, its letters
// between the marks at its ends) but for capitals the classic word reads under a mark and the
// reader bare ("LAGE" under "LÄGE") takes the classic word: a capital's mark stands at the top
// of the line's picture, where the reader passes over it. A capital under a mark of one stroke
// foreign to `languages` (Û in Portuguese) is their one letter of that capital under such a mark
// (Ú): the classic shapes take one such mark for another. None is taken where they write none or
// several. Classic words matched in order, each once, a few on at most. Its text follows.
// Returns how many words changed.
int keep_classic_capital_marks(RnnReading& reading, const std::u16string& classic,
    const std::function<bool(const std::u16string&)>& known, const std::vector<int>& languages = {});

// Each word of the reading that is a numbered name of capitals (NUM2, ÅR3: capitals and digits,
// which no lexicon judges) takes the marks the classic word reads over its capitals where the
// reader reads them bare, up to the first letter the two read otherwise (the classic shapes break
// a capital the reader reads whole: "NÛlvl2" for NÚM2), foreign marks as keep_classic_capital_marks
// settles them. Classic words matched in order, each once, a few on at most. Its text follows.
// Returns how many words changed.
int keep_classic_marks_of_numbered_capitals(
    RnnReading& reading, const std::u16string& classic, const std::vector<int>& languages);

// The classic reading's marks kept in an accepted recurrent reading, word by word where the two
// readings hold the same word (classic words matched in order, each once):
// - a period the classic engine read at a word's end that the recurrent reader read as a comma,
//   before a word that begins with a capital (a sentence's end: the classic shapes see the
//   comma's tail below the base line, the reader at its line's scale often does not), also on a
//   word read otherwise when both readings have as many words; and a comma the classic engine
//   read there that the reader read as a period, before a word that begins with a small letter
//   (no sentence ends there: the reader loses the comma's small tail);
// - an accent the classic engine read on a letter that the recurrent reader read bare (È for E
//   at a sentence's start, distribuí-lo): the classic shapes lose a small mark more often than
//   they invent one; kept when the classic word is known to `known` or the bare one is not;
// - a marked letter the classic engine read that the recurrent reader left out, the word
//   otherwise the same ("Não" read "No"): kept when the classic word is known to `known` (both
//   often are: não, no; está, est);
// - a sentence's marks after a word's last letter (a word whose other letters the readings read
//   otherwise too, in readings of as many words): a period before a capital that the reader read
//   as a comma or left out, a comma before a small letter that it read as a period, and a mark it
//   left out at the reading's last word (`following`: the word after the reading, on its line or
//   first on the next one, where the last word's next is told).
// The reader's small plural s after a word's capitals (CHAINEs for CHAÎNES) stays its own.
// A plus inside a word (u+rwx) that the reader read as an asterisk is the classic plus.
// A character of the reader may hold several letters (those it read on one connected blob:
// "AO", "fi"): words are compared letter by letter, and each character keeps its number of
// letters but the one a left-out letter goes into. The reading's text follows its words.
// Returns how many characters changed.
int keep_classic_marks(RnnReading& reading, const std::u16string& classic,
                       const std::function<bool(const std::u16string&)>& known,
                       const std::u16string& following = {});


// Two words of the reading joined where the second is a closing bracket alone (a clause's marks
// after it aside: "input ),") and one classic word spans the blank between them, where the
// reading opened a bracket of its kind before it or that classic word ends in a closing bracket:
// the reader takes the bracket's side bearing for a word space. So where the second is a plural's
// ending in brackets ("DIRECTORY (ies),"). Returns how many joined.
int join_brackets_the_classic_joins(RnnReading& reading, const std::vector<ClassicWordBox>& classic);

bool reader_characters_keep_the_pitch(const RnnReading& reading, int pitch);

// For a line set in a fixed pitch whose reader characters keep it: two words of the reading joined
// where the last character of the first and the first of the second stand in neighbouring cells and
// one classic word spans the blank between them. A narrow letter leaves most of its cell blank, and
// the reader takes the blank beside an i or an l for a word space ("e ingegeben", "Ar chi ef"); a
// word space in a fixed pitch is a whole blank cell. Returns how many joined.
int join_words_in_neighbouring_cells(RnnReading& reading, const std::vector<ClassicWordBox>& classic, int pitch);

// Each lone bullet (U+2022) of the classic reading, which the decision took from its round dot's
// size, kept where an accepted recurrent reading has put a mark on its ink (the reader, trained
// on few bullets, reads one as a guillemet, a dot or a star) or nothing at all. A reader's word
// that begins with that mark is parted from it. Returns how many were kept.
int keep_classic_bullets(RnnReading& reading, const std::vector<ClassicWordBox>& classic);







// Each asterisk between two letters of a word (u*rwx) made a plus where the ink in the middle of
// its step's columns reaches down under the small letters' middle and has its middle row under
// their top: a fax or a photo blurs a plus's arms into an asterisk's spokes, where an asterisk is
// raised, its spokes ending over that middle. Its text follows. The count made plus.
int settle_asterisks_between_letters(RnnReading& reading, const LineImage& image);

// A quote opening a word before its letter, or a period between two letters of a word, dropped
// where the image read holds no ink of its own there (no mark standing alone above the small
// letters' middle, no dot alone under it): the reader takes a stroke of a letter for a mark, the
// lead-in flourish of a swash or script capital for an opening quote, the ball at the foot of its
// S for a period ("‘BE.STAND"). On a skewed line a mark with ink of its own against the rows at
// its place stays too ("een.nl" at a camera line's high end), and so does a period in a web or
// mail address (a word holding "@" or "://", or beginning with "www"), which holds its periods
// between letters, where a camera's blur runs the dot into them ("www.unsafe.net"). Its text
// follows. The count dropped.
int drop_strokes_read_as_marks(RnnReading& reading, const LineImage& image);


// Each i of a reading's word whose own mark in the image read (ink alone wholly over the small
// letters' top, over its share of the box) leans as an acute's stroke does, its top right of its
// foot (í), or as a grave's, left (ì), where the languages write that letter (`writes`) and the
// word's letters with it make a word `known` knows: the reader at its line's scale takes a small
// accent for the i's dot, and the lexicon knows both spellings as often as not ("linea" and
// "línea"), which the mark's slant tells apart. Its text follows. The count of words changed.
int settle_leaning_i_marks(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known, const std::function<bool(char16_t)>& writes);

// Each a or u of a reading's word under a ring or two dots (å ä, ů ü and their capitals) whose
// mark in the image read is the other (one blot alone across the letter's middle column is a
// ring; two, one each side of it, two dots), where the languages write that letter (`writes`) and
// the word's letters with it make a word `known` knows: the reader at its line's scale takes a
// small ring for two dots and the reverse, and the lexicon knows both spellings as often as not
// ("frän" and "från"), which the mark's ink tells apart. Its text follows. The count of words
// changed.
int settle_ring_marks(RnnReading& reading, const LineImage& image,
    const std::function<bool(const std::u16string&)>& known, const std::function<bool(char16_t)>& writes);


// The mark of a marked Latin vowel or capital, of Ñ and of Й; Unknown for any other character.
Accent accent_of(char16_t form);

// What the ink of a mark over a letter is by its shape (the decision's reading of a mark: pieces
// and holes, then a stroke's slant), from the image's bits in the columns left..right and rows
// top..bottom (inclusive), copied apart over a body of ink as a letter under its mark: Unknown
// where the shape says none surely.
Accent accent_in(const LineImage& img, int left, int top, int right, int bottom);

// How many words of the classic text (`classic`, word for word with the reading's, each as long)
// the reader reads with letters in place of marks whose stroke hangs under the baseline (a
// bracket, a bar, a dollar sign), and nothing else read otherwise, where the ink under each such
// letter stands on the baseline: no such mark is there ("list)" for "(ist)", "SSH!" for "$SH!").
// The lexicon may know the word the mark cut off (ist, SH), which tells nothing; 0 where any other
// change stands or the ink holds such a stroke.
int marks_the_ink_lacks(const RnnReading& reading, const LineImage& image, const std::u16string& classic);



// Each small letter of `reading` with a mark above it (à, é, ö; not å, ç, ø) where `read`, the
// same reading before the classic letters were put back, has its bare letter in the same place,
// made bare again when the image read holds no ink over the small letters' top (the median top
// of the reading's a, c, e, m, n, o ..., two of them at least) in the middle of its box: the
// classic templates read a face's own letter (a single-storey a) as a marked one, with
// confidence, and where the lexicon knows both spellings or neither it cannot tell. Ink there,
// apart or run into the letter, may be its mark: it stays. Capitals and words whose characters
// differ in number stay. Its text follows. The count made bare.
int drop_marks_without_ink(RnnReading& reading, const RnnReading& read, const LineImage& image);

// Each small letter under an acute or a grave (é, à, ò) made bare where the ink over the middle
// of its box, above the small letters' top, is specks alone (each narrower and shorter than the
// line's stroke and than a third of its small letters' height), one at least, and the lexicon
// knows the bare word: the reader takes a speck of a
// noisy copy over a letter for its accent ("sé" for "se"), where an accent is a stroke a third of
// the small letters' height long. Ink reaching down into the letter may be its mark blurred into
// it: it stays. Its text follows. The count made bare.
int drop_accents_on_specks(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);



// Each vowel of a reading under a diaeresis whose mark's ink is one caret (one piece, a narrow
// apex over two arms: vek_dec_mark_stroke's circumflex) takes the circumflex, and one under a
// circumflex whose ink is two dots apart takes the diaeresis: the reader, trained mostly on
// German blackletter, reads an Antiqua word's circumflex as the dots it sees far more often
// ("cöte" for "côte"). The ink's mark must stand apart over the small letters, a third of their
// height across; a word the lexicon (`known`) knows as read and not so spelled stays. Its text
// follows. The count changed.
int settle_diaeresis_circumflex(
    RnnReading& reading, const LineImage& image, const std::function<bool(const std::u16string&)>& known);

// Where the recurrent text, spaces aside, is the classic one with one character put in beside
// the same character, or an s beside a sharp s (the reader's steps read its two s whole and one
// again): that place in the recurrent text (no spaces), else npos.
size_t repeated_addition(const std::u16string& c, const std::u16string& r);

// The reader's word and the classic one are letter for letter alike but where `may_differ` lets the
// two letters differ, and differ somewhere.
template <typename MayDiffer>
bool differ_only_where(const std::u16string& read, const std::u16string& word, MayDiffer may_differ)
{
    if (read.size() != word.size())
        return false;
    bool any = false;
    for (size_t k = 0; k < read.size(); ++k) {
        if (read[k] == word[k])
            continue;
        if (!may_differ(read[k], word[k]))
            return false;
        any = true;
    }
    return any;
}

} // namespace rereading
