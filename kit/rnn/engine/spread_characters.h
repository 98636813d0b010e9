// A decision on a line's activations before they are decoded: a character that the network spreads
// over a few frames, each held by the blank, while the sum over the alignments of the line's labels
// reads it.
#pragma once

#include <string>

namespace ocr
{

// Where the best path of the activations (`frames` rows of `labels`, the alphabet's characters then the
// blank) reads a run of blank frames, and the labelling with one character in that run is likelier than
// the labelling with none (the probabilities of every alignment summed: a mark the network gives 0.3 and
// 0.3 in two frames, the blank 0.6 and 0.7, is read by the sum and lost by each frame), the blank's
// probability is handed to that character in the frame where it stands highest against the blank. The
// likeliest such character of a run is taken; one the same as the character before or after the run
// counts only with a blank between them (else it would be read as the same character). The best path
// and the lexicon beam take one alignment each and would lose it. The reject placeholder (label 0 when it
// is the alphabet's first character) is never handed anything.
void hand_blanks_to_spread_characters(float* data, int frames, int labels, const std::wstring& alphabet);

} // namespace ocr
