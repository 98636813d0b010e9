// What the lexicons say of a word in the splice of a line's views, asked of the lexicons
// themselves rather than of the one view's search that read it.
#include "reading/reading.h"
#include "reading/words.h"

namespace rereading
{

double spliced_word_say(const RnnWord& word, double knownLetterGain, const KnownWord& known)
{
    // A view's search marks a word known only where its path went through the lexicons: the same
    // word read by another view off its letters alone ("Его." against a view's "E0."), or with
    // a mark at its end, got nothing and lost to a sharper view's unknown reading. The word's
    // letters between its marks are asked, and only they are counted: a mark read beside a known
    // word is the network's to weigh, not the lexicons'.
    if (known) {
        const std::u16string core = trimmed_of_marks(word.text());
        if (!core.empty() && known(core))
            return knownLetterGain * double(core.size() - 1);
    }
    return word_lexicon_say(word, knownLetterGain);
}

} // namespace rereading
