// A decision on the decoded path of a line: the period the network holds for nearly as likely as the
// comma it reads, before a capitalized word.
#pragma once

#include "decoding.h"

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

// Reads a period for each comma of `path` followed, past blanks and at least one space, by a capital and
// a small letter, where the period's probability (its peak in the comma's frames and one frame either
// side: the two marks' peaks may fall a frame apart) reaches `share` of the comma's (its peak in the
// comma's frames). Blanks are -1.
void read_periods_before_capitals(std::vector<LabelAndDico>& path, const ActivationMatrix& activations,
    const std::wstring& alphabet, double share = kPeriodBeforeCapitalShare);

} // namespace ocr
