// Letters drawn alike in the Latin, Greek and Cyrillic alphabets ("o", "ο", "о"), and a word's
// look-alikes made those of the alphabet it is written in. A line reader trained on the three
// alphabets writes "Oκτωβpioυ" for "Οκτωβριου" and "ΤeX" for "TeX": the picture cannot tell
// those letters apart, the word's other letters can. Pure functions of the text.
#pragma once

#include "text/Languages.h"

#include <string>

namespace common
{

// The alphabet a character is a letter of (Latin, Greek or Cyrillic), UNKNOWN_ALPHABET for any
// other character.
AlphabetE alphabet_of(char16_t c);

// Every look-alike of `text` made that of `alphabet` where it has one; other letters as they are.
std::u16string fold_to(const std::u16string& text, AlphabetE alphabet);

// The alphabet most of a text's letters are in (Latin, Greek or Cyrillic), UNKNOWN_ALPHABET when
// none has more than each other one; only the letters no other alphabet draws alike count when
// `telling`.
AlphabetE major_letter_alphabet(const std::u16string& text, bool telling);

// The word folded to its telling letters' alphabet. A word of look-alikes only, read in two
// alphabets, is folded to `line` (the alphabet the line around it names), and where that is
// UNKNOWN_ALPHABET, to the one most of its letters were read in (to Latin where a Greek or
// Cyrillic `line`'s alphabet has no form of one and Latin has: "cρ" is cp): a word is not written in two
// alphabets ("COMMENTΑΗΙΟ" is "COMMENTARIO" misread, and a capital word often has no telling
// letter). Read in one alphabet, it is kept ("ΚΑΙ" in a Latin line is Greek). A letter with no
// look-alike in the alphabet folded to stays as read.
std::u16string fold_look_alikes(const std::u16string& word, AlphabetE line);
// The same with the alphabet of the line's telling letters (`line`: the line's text).
std::u16string fold_look_alikes(const std::u16string& word, const std::u16string& line = {});

// The same over each run of letters of a token apart: a token joined of words of two alphabets
// ("USB-устройства", "--compress-program=ПРОГ") is written so. A run with a telling letter is
// folded to its own alphabet, one without to that of the token's telling letters; a token
// without any is folded as one word, to `line` only where that alphabet has a form of each of
// its look-alikes ("ΤeX" in a Greek line is Latin: "e" has no Greek form), else in a Greek or
// Cyrillic line to Latin where Latin has a form of each ("cρ" is cp). A token or run with
// as many telling letters of two alphabets names none and is kept as read ("rών": which letter
// is misread, r or ώ, the letters cannot tell); in such a token, the runs with telling letters
// of their own are still folded to theirs ("slосаtе-формате", s l t against ф м т).
std::u16string fold_look_alikes_by_runs(const std::u16string& token, AlphabetE line);

// The token with its look-alikes made Latin where it is set as only Latin text is: a web or mail
// address (a scheme's "://", or letters, an @ and a dotted name after it) and a unit's letter
// right after a degree sign (°C); and a run of capitals with Latin twins holding a small nu
// ("ΜΜνΙ" for MMVI: Greek has no capital drawn as a v), two of its I's read as a pi where their
// serifs touch ("νΠΙ" for VIII, the one token that comes back longer); and a code of capitals with Latin twins and
// figures, its parts joined by hyphens or slashes ("ΡΟ-2020-1739", "А706/59": part numbers and
// references are written in Latin letters). A Greek or Cyrillic page's templates read
// such a token in the page's letters ("оrdеr@ехаmрlе.соm", "°С"); no Greek or Cyrillic word is
// written so. An address's small Cyrillic letters drawn in italics or small capitals as Latin
// ones are those (т m, п n, и u, к k, м m: "example.coт"). Other tokens are returned as they are.
std::u16string fold_latin_patterns(const std::u16string& token);

// A code's label made Latin: a token of capitals with Latin twins, one to three a part, joined by
// slashes ("Ρ/Ν", "(Р/N"), before `next`, a code of capitals and figures joined by hyphens or
// slashes that holds a letter ("0335-4397-H)"): a label is written in the letters of the code it
// names (fold_latin_patterns makes such a code Latin), though alone it tells no alphabet.
// Other tokens are returned as they are.
std::u16string fold_code_label(const std::u16string& token, const std::u16string& next);

} // namespace common
