#include "slashes.h"

#include "alphabets.h"
#include "decoding.h"

#include "base/basic_exception.h"

#include <algorithm>
#include <vector>

namespace ocr
{

void hand_spaces_between_slashes_to_blanks(float* data, int frames, int labels, const std::wstring& alphabet)
{
    std::vector<LabelAndDico> path = best_path_of(data, frames, labels);
    hand_spaces_between_slashes_to_blanks(data, frames, labels, alphabet, path);
}

void hand_spaces_between_slashes_to_blanks(
    float* data, int frames, int labels, const std::wstring& alphabet, std::vector<LabelAndDico>& path)
{
    const auto activations = ActivationMatrix::from_count(data, int64_t(std::max(0, frames)) * labels, labels);
    check_output_matches_alphabet(activations, alphabet);
    const size_t slash_at = alphabet.find(L'/'), space_at = alphabet.find(L' ');
    if (slash_at == std::wstring::npos || space_at == std::wstring::npos)
        return;
    const int slash = int(slash_at), space = int(space_at), blank = labels - 1;
    const int T = activations.frames;
    if (path.size() != size_t(T))
        throw common::KitError("the best path given is not of the activations' frames");
    std::vector<int> changed;
    // The label read before frame t, blank frames skipped: -1 at the line's start.
    int before = -1;
    for (int t = 0; t < T;) {
        const int label = path[size_t(t)].label;
        if (label != space) {
            if (label != -1)
                before = label;
            ++t;
            continue;
        }
        int end = t;
        while (end < T && (path[size_t(end)].label == space || path[size_t(end)].label == -1))
            ++end;
        const int after = end < T ? path[size_t(end)].label : -1;
        if (before == slash && after == slash)
            for (int u = t; u < end; ++u) {
                float* frame = data + int64_t(u) * labels;
                frame[blank] += frame[space];
                frame[space] = 0.0f;
                changed.push_back(u);
            }
        before = space;
        t = end;
    }
    refresh_best_path(activations, changed, path, -1);
}

} // namespace ocr
