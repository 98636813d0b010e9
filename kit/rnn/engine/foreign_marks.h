// A decision on a line's activations before they are decoded: a letter bearing a mark that none
// of the line's languages writes is read as one of the letters they write of its bare letter, and a
// quotation mark they set only the other way round (“ on a Swedish line) as the one they set.
#pragma once

#include "text/Languages.h"

#include <string>
#include <vector>

namespace ocr
{

// For each label whose letter none of the languages writes (common::count_letters_foreign_to:
// á on a Swedish line, ê on an Italian one) while they write its bare letter: the labels of the
// languages' letters of the same bare letter and case, the bare letter among them (a, ä and å for
// á). The network, trained on the marks of every language at once, reads a mark of another
// language where the marks are alike in a face (rings and dots drawn as one blob, an acute and a
// grave nearly upright); the line's language tells which letters it may be. Letters with no bare
// letter of the languages (ß, ø on a Swedish line) and letters of another alphabet than the
// languages' are not listed: a name or a quotation may carry them. Empty where the languages'
// letters are not listed (LanguageLetters). The opening quotation marks of languages that open with
// the closing ones (Swedish, Finnish: ”så”) are listed with the closing ones as kin.
struct ForeignMark {
    int label = -1;
    std::vector<int> kin;
    // A label (a straight quotation mark) in whose frames the network holds likelier than both the
    // foreign mark and its kin nothing is handed over; -1 for none.
    int unless_leading = -1;
};
struct ForeignMarks {
    std::vector<ForeignMark> labels;
    bool empty() const { return labels.empty(); }
};
ForeignMarks foreign_marks(const std::wstring& alphabet, const std::vector<int>& languages);

// How many times surer of a foreign letter than of all its kin together the network must be for
// the letter to stay: a name the network reads clearly ("Inés" in a German text, 700 times) keeps
// its letter, while the marks it doubts (an á read beside å, ä and a, at most eighteen times their
// sum on the tuning lines) are the languages'.
constexpr double kSureForeignLetter = 100.0;

// For each label of a Greek or Cyrillic capital drawn as a Latin one (Χ and X, Κ and K: LookAlikes)
// where every one of the line's languages is written in Latin letters (`languages`, the alphabet
// they name), that Latin capital as its kin. A Latin page allows Greek letters, which learned books
// quote; but the picture cannot tell a look-alike's alphabet, and the network, trained on all
// three, reads a run of Latin capitals (a masked card number's XXXX) as Greek as readily as not.
// The small look-alikes (ο, ν, ρ) stay the network's: books quote Greek in small letters, and a
// word of them is made one alphabet by its telling letters afterwards (handed to Latin, the
// scanned books' lines with Greek read worse, 13.37 to 13.73 % CER). Empty for languages of
// another or of no one alphabet.
ForeignMarks quoted_twins(const std::wstring& alphabet, common::AlphabetE languages);

// How many times surer of a quoted letter than of its Latin twin the network must be for it to
// stay: a capital Χ read alone in a Latin line's XXXX is some ten times likelier than X, a clear
// reading stays.
constexpr double kSureQuotedLetter = 100.0;

// In each frame of the activations (`frames` rows of `labels`, the alphabet's characters then the
// blank), every foreign label's probability is spread over its kin in the proportions the network
// gives them there, unless the network is `sure` times surer of the foreign letter than of its
// kin together: the letter is not read, and of the letters the languages write the one the
// network holds likeliest stays the likeliest. The frame's sum stays.
void hand_foreign_marks_to_languages(
    float* data, int frames, int labels, const ForeignMarks& marks, double sure = kSureForeignLetter);

} // namespace ocr
