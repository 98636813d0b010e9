// A decision on a line's activations before they are decoded: a character that the network spreads
// over a few frames, each held by the blank, while the sum over the alignments of the line's labels
// reads it.
#pragma once

#include <string>
#include <vector>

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
struct LabelAndDico;
// The same given the activations' best path (create_best_path_from_activations_no_decision, no reject
// label), which it keeps the best path of what it leaves: the decisions made one after another share one.
void hand_blanks_to_spread_characters(
    float* data, int frames, int labels, const std::wstring& alphabet, std::vector<LabelAndDico>& path);

// The odds against none that a third period between two must reach to be read. Two periods in a row
// are rare in text (a range "0..9", a parent folder "../") and three common (an ellipsis set in
// periods, "FILE..."), while the network, its periods a few frames apart, holds the middle one of three
// for a blank about as often as not: on the tuning lines the middle periods it lost stood at odds of 0.2
// to 1 (one at 0.03), the true two-period runs at none (below 0.001); 0.15 lies between, about the share
// of two-period runs among the period pairs of the tuning texts.
constexpr double kThirdPeriodOdds = 0.15;

// Where the best path reads two periods with only blank frames between them and the labelling with a
// period in those frames (summed over its alignments, as above) reaches `odds` against the one with
// none, the blank's probability is handed to the period in the frame where it stands highest against
// the blank: every decoder then reads three periods.
void hand_blanks_to_third_periods(
    float* data, int frames, int labels, const std::wstring& alphabet, double odds = kThirdPeriodOdds);
void hand_blanks_to_third_periods(float* data, int frames, int labels, const std::wstring& alphabet,
    std::vector<LabelAndDico>& path, double odds = kThirdPeriodOdds);

} // namespace ocr
