// A decision on a line's activations before they are decoded: the space the network reads between the
// two slashes of an address.
#pragma once

#include <string>
#include <vector>

namespace ocr
{

// Where the best path of the activations (`frames` rows of `labels`, the alphabet's characters then the
// blank) reads a space with a slash on either side (blank frames aside), the space's probability in its
// frames is handed to the blank: every decoder then reads the slashes together. Text sets no space between
// two slashes, while an address's "//" in a slanted or wide face leaves a gap the network, taught that a
// gap that wide is a space, reads as one ("https:/ /example.org"): every "/ /" read on the tuning
// and the held-back lines stood for "//".
void hand_spaces_between_slashes_to_blanks(float* data, int frames, int labels, const std::wstring& alphabet);
struct LabelAndDico;
// The same given the activations' best path (no reject label), kept the best path of what it leaves.
void hand_spaces_between_slashes_to_blanks(
    float* data, int frames, int labels, const std::wstring& alphabet, std::vector<LabelAndDico>& path);

} // namespace ocr
