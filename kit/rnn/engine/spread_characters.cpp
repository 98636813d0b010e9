#include "spread_characters.h"

#include "alphabets.h"
#include "decoding.h"

#include <algorithm>
#include <vector>

namespace ocr
{

namespace
{

// The likeliest character of a run of blank frames and where it stands highest against the blank.
struct SpreadCharacter {
    int label = -1;
    int frame = -1;
    double odds = 0; // of one such character in the run against none
};

// Of the frames [begin, end), all read as the blank by the best path: the odds of the labelling with
// one `label` (held over any stretch of consecutive frames, blanks either side) against the labelling
// with none. With r_t the frame's odds of the label against the blank, the stretches ending at t sum to
// S_t = r_t (1 + S_{t-1}), and the odds are the sum of the S_t.
SpreadCharacter odds_of(const ActivationMatrix& activations, int label, int begin, int end)
{
    const int blank = activations.labels - 1;
    SpreadCharacter best { label, -1, 0.0 };
    double ending_here = 0, highest = 0;
    for (int t = begin; t < end; ++t) {
        const double r = double(activations.at(t, label)) / double(activations.at(t, blank));
        ending_here = r * (1.0 + ending_here);
        best.odds += ending_here;
        if (r > highest) {
            highest = r;
            best.frame = t;
        }
    }
    return best;
}

} // namespace

void hand_blanks_to_spread_characters(float* data, int frames, int labels, const std::wstring& alphabet)
{
    const auto activations = ActivationMatrix::from_count(data, int64_t(std::max(0, frames)) * labels, labels);
    check_output_matches_alphabet(activations, alphabet);
    const int blank = labels - 1;
    const int first = !alphabet.empty() && alphabet[0] == kRejectPlaceholder ? 1 : 0;
    std::vector<LabelAndDico> path;
    create_best_path_from_activations_no_decision(activations, path, -1); // the placeholder keeps its label
    const int T = activations.frames;
    for (int a = 0; a < T;) {
        auto blank_frame = [&](int t) { return path[size_t(t)].label == -1; };
        if (!blank_frame(a)) {
            ++a;
            continue;
        }
        int b = a;
        while (b < T && blank_frame(b))
            ++b;
        const int before = a > 0 ? path[size_t(a - 1)].label : -1;
        const int after = b < T ? path[size_t(b)].label : -1;
        SpreadCharacter best;
        for (int k = first; k < blank; ++k) {
            const SpreadCharacter c = odds_of(activations, k, a + (k == before), b - (k == after));
            if (c.odds > best.odds)
                best = c;
        }
        if (best.odds > 1.0 && best.frame >= 0) {
            float* frame = data + int64_t(best.frame) * labels;
            frame[best.label] += frame[blank];
            frame[blank] = 0.0f;
        }
        a = b;
    }
}

void hand_blanks_to_third_periods(float* data, int frames, int labels, const std::wstring& alphabet, double odds)
{
    const auto activations = ActivationMatrix::from_count(data, int64_t(std::max(0, frames)) * labels, labels);
    check_output_matches_alphabet(activations, alphabet);
    const size_t found = alphabet.find(L'.');
    if (found == std::wstring::npos)
        return;
    const int period = int(found);
    std::vector<LabelAndDico> path;
    create_best_path_from_activations_no_decision(activations, path, -1);
    const int T = activations.frames;
    for (int a = 1; a < T;) {
        if (path[size_t(a)].label != -1 || path[size_t(a - 1)].label != period) {
            ++a;
            continue;
        }
        int b = a;
        while (b < T && path[size_t(b)].label == -1)
            ++b;
        // The frames beside the two periods would read one of them longer, not a third.
        if (b < T && path[size_t(b)].label == period && b - a > 2) {
            const SpreadCharacter c = odds_of(activations, period, a + 1, b - 1);
            if (c.odds >= odds && c.frame >= 0) {
                float* frame = data + int64_t(c.frame) * labels;
                frame[period] += frame[labels - 1];
                frame[labels - 1] = 0.0f;
            }
        }
        a = b;
    }
}

} // namespace ocr
