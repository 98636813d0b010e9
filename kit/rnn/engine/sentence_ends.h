// A decision on a line's activations before they are decoded: the period the network holds for nearly
// as likely as the comma it reads, before a capitalized word.
#pragma once

#include <string>
#include <vector>

namespace ocr
{

// The share of the comma's probability a period must reach in the comma's frames to be read instead of it,
// where the text goes on past a space with a capitalized word. The network learnt from lines that each hold
// one stretch of a sentence: a mark followed by a space and a word was nearly always a comma there, and on
// the lines of books, where sentences follow one another, it reads many a period mid-line as a comma, the
// period the runner-up. Its commas before a capital (a German noun, a name) give the period far less.
constexpr double kPeriodBeforeCapitalShare = 0.2;

// Hands the comma's probability to the period, in the frames of each comma that the best path of the
// activations (`frames` rows of `labels`, the alphabet's characters then the blank) reads before a space
// and a capital followed by a small letter, where the period's probability (its peak in the comma's
// frames and one frame either side: the two marks' peaks may fall a frame apart) reaches `share` of the
// comma's (its peak in the comma's frames). Every decoder then reads the period, as sure of it as the
// network was of the mark.
void hand_commas_before_capitals_to_periods(
    float* data, int frames, int labels, const std::wstring& alphabet, double share = kPeriodBeforeCapitalShare);
struct LabelAndDico;
// The same given the activations' best path (no reject label), kept the best path of what it leaves.
void hand_commas_before_capitals_to_periods(float* data, int frames, int labels, const std::wstring& alphabet,
    std::vector<LabelAndDico>& path, double share = kPeriodBeforeCapitalShare);

} // namespace ocr
