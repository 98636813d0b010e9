#include "sentence_ends.h"

#include "decoding.h"

#include "lex_text.h"

#include "base/basic_exception.h"

#include <algorithm>

namespace ocr
{

namespace
{

int label_of(const std::wstring& alphabet, wchar_t c)
{
    const size_t k = alphabet.find(c);
    return k == std::wstring::npos ? -1 : int(k);
}

// The peak probability of `label` in frames [begin, end), clipped to the line.
float peak(const ActivationMatrix& activations, int label, int64_t begin, int64_t end)
{
    float best = 0.0f;
    for (int64_t t = std::max<int64_t>(begin, 0); t < std::min<int64_t>(end, activations.frames); ++t)
        best = std::max(best, activations.at(int(t), label));
    return best;
}

// The first frame at or after t that reads neither a blank nor, where `spaces`, a space.
size_t past(const std::vector<LabelAndDico>& path, size_t t, bool spaces, int space)
{
    while (t < path.size() && (path[t].label == -1 || (spaces && path[t].label == space)))
        ++t;
    return t;
}

wchar_t character_at(const std::vector<LabelAndDico>& path, size_t t, const std::wstring& alphabet)
{
    const int label = t < path.size() ? path[t].label : -1;
    return label >= 0 && size_t(label) < alphabet.size() ? alphabet[size_t(label)] : wchar_t(0);
}

// From frame `from` on, past blanks and at least one space, a word of a capital and small
// letters: a line or a word in capitals tells nothing of where a sentence begins.
bool sentence_follows(const std::vector<LabelAndDico>& path, size_t from, const std::wstring& alphabet, int space)
{
    const size_t word = past(path, from, true, space);
    if (word >= path.size() || !Commom::is_capital(uint32_t(character_at(path, word, alphabet))))
        return false;
    const bool spaced = std::any_of(path.begin() + std::ptrdiff_t(from), path.begin() + std::ptrdiff_t(word),
        [&](const LabelAndDico& p) { return p.label == space; });
    size_t second = word;
    while (second < path.size() && path[second].label == path[word].label)
        ++second;
    return spaced && Commom::is_small_letter(uint32_t(character_at(path, past(path, second, false, space), alphabet)));
}

} // namespace

void hand_commas_before_capitals_to_periods(
    float* data, int frames, int labels, const std::wstring& alphabet, double share)
{
    std::vector<LabelAndDico> path = best_path_of(data, frames, labels);
    hand_commas_before_capitals_to_periods(data, frames, labels, alphabet, path, share);
}

void hand_commas_before_capitals_to_periods(float* data, int frames, int labels, const std::wstring& alphabet,
    std::vector<LabelAndDico>& path, double share)
{
    const auto activations = ActivationMatrix::from_count(data, int64_t(std::max(0, frames)) * labels, labels);
    check_output_matches_alphabet(activations, alphabet);
    const int comma = label_of(alphabet, L','), period = label_of(alphabet, L'.'), space = label_of(alphabet, L' ');
    if (comma < 0 || period < 0 || space < 0)
        return;
    if (path.size() != size_t(activations.frames))
        throw common::KitError("the best path given is not of the activations' frames");
    std::vector<int> changed;
    for (size_t k = 0; k < path.size();) {
        if (path[k].label != comma) {
            ++k;
            continue;
        }
        size_t end = k + 1;
        while (end < path.size() && path[end].label == comma)
            ++end;
        if (sentence_follows(path, end, alphabet, space)
            && peak(activations, period, int64_t(k) - 1, int64_t(end) + 1)
                >= share * peak(activations, comma, int64_t(k), int64_t(end)))
            for (size_t t = k; t < end; ++t) {
                float* frame = data + int64_t(t) * labels;
                frame[period] += frame[comma];
                frame[comma] = 0.0f;
                changed.push_back(int(t));
            }
        k = end;
    }
    refresh_best_path(activations, changed, path, -1);
}

} // namespace ocr
